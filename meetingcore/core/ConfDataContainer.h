// The process-wide facade of the conference core. It starts and stops the component framework,
// owns every helper of the core (configuration, message writer, state controller and event
// processors, room users, call-out users, role-permission and translation engines) and keeps
// the conference state that outlives a single action: session ids, the current room with its
// servers and configuration, the room list, the room's files, the group rooms, the main room's
// state while the local user is in a group room, and the cached log-in and network parameters.
//
// Lifecycle: getInstance() builds it on first use and installs it as the protocol's core host;
// PreInit (configuration path, data folder: the configuration and the device priority list) and
// Init (framework path, data folder) start it, Release() stops it (it can be started again),
// ExitRoom() leaves the room and returns to the logged-out room state (room list, current room
// and caches stay).
//
// Threads and locks: everything runs on the main thread, except what the protocol reads through
// the host from other threads: the session manager, the session ids and the cached log-in
// parameters, which m_lock guards. m_lock is never held while calling out.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "meetingcore/core/AudioEnergy.h"
#include "meetingcore/core/CallUserManager.h"
#include "meetingcore/core/ClientUpdate.h"
#include "meetingcore/core/ConfConfig.h"
#include "meetingcore/core/ConfigChannel.h"
#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/EntranceConfig.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/core/PriorityDevice.h"
#include "meetingcore/core/RolePermissionEngine.h"
#include "meetingcore/core/TranslateEngine.h"
#include "meetingcore/core/UserManager.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/protocol/FileNotifyDispatcher.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/FileListItem.h"
#include "meetingcore/records/StepResultCollect.h"
#include "onlinemanager/IOnlineManager.h"
#include "platform/MainLoop.h"

class CommonMsgHandler;
namespace webrequest {
class IWebRequest;
}  // namespace webrequest
class ISessionManager2;
class SessionMsgHandler;
class IFileManager;
struct AudioParam;
struct CameraParam;
struct IAudioDevice;
struct IComponentFactory;
struct IMultiAVMP;
struct IVideoDevice;
struct IVideoRenderManager;
struct IVncHostMP;
struct IVncViewMP;
struct IWNetwork;
struct VNCHostConfig;
struct VNCViewConfig_S;
struct VideoParam;
namespace multiwhiteboard {
class IMultiWBGraphicsHelper;
class IMultiWhiteBoardNotify;
class IWMultiWhiteBoard;
}  // namespace multiwhiteboard

// The source of a shared media file while one is shared: the container stops and releases it.
struct IMediaShareSource : public IUnknown {
    virtual HRESULT Stop() = 0;

protected:
    virtual ~IMediaShareSource() = default;
};

// The meeting tunnel's listener: a tunnel state change goes to the main thread as message 220
// (the current action's OnJoinMeetingResult); the other events are not used. Called on the
// tunnel's thread.
//
// It also keeps the ticket of the join that waits for its result (0 none): the container takes
// one before asking the tunnel to join, any tunnel state change answers it, and the join's
// time-out (on the main thread) fails it only when it is still unanswered; after that the
// tunnel's state changes are dropped until the next join or leave. The ticket is an atomic
// (no lock); who wins a race of an answer against the time-out is decided by its exchange.
class MeetingTunnelNotify : public onlinemanager::IMeetingTunnelNotify {
public:
    void OnTunnelStateChanged(onlinemanager::ErrCode code) override;
    void OnLeaveMeetingResult(onlinemanager::ErrCode) override {}
    void OnMeetingUserJoined(uint32_t) override {}
    void OnMeetingUserLeaved(uint32_t) override {}

    // A new join waits (its ticket, never 0).
    uint32_t AwaitJoin();
    // No join waits any more.
    void ForgetJoin() { m_awaitedJoin.store(0); }
    // True, and the join marked timed out, when the join of that ticket is still unanswered.
    bool TakeUnansweredJoin(uint32_t ticket);

private:
    std::atomic<uint32_t> m_awaitedJoin{0};
    std::atomic<uint32_t> m_lastTicket{0};
};

class CConfDataContainer : public IConfCoreHost, public IConfEventCallback {
public:
    // Port of a login address link item when the network parameters set none.
    static constexpr uint32_t kDefaultServerPort = 1089;
    // Proxy type "no proxy".
    static constexpr uint32_t kNoProxyType = 0x4000;

    // The single instance, built on first use; it installs itself as the protocol's core host.
    static CConfDataContainer& getInstance();

    CConfDataContainer(const CConfDataContainer&) = delete;
    CConfDataContainer& operator=(const CConfDataContainer&) = delete;

    // Start and stop. PreInit: the configuration ("config.xml" and the data folder's stored
    // settings); 0 when the client configuration cannot be loaded. Init: the framework (its log
    // "ZMDeskTop", socket layer, session manager), the writer and the message handlers; 0 when
    // the framework does not start or lacks either service, and then nothing stays started.
    int PreInit(const char* configPath, const char* dataFolder);
    int Init(const char* frameworkPath, const char* dataFolder);
    bool IsInited() const { return m_pFactory != nullptr; }
    // Leaves the room, stops the session manager, releases the services, the engines, the
    // deferred-release worker, the log and the framework, and deletes the handlers.
    void Release();
    // Logs out of the front server and the room (and the kept main room) on the open sessions,
    // closes them, and clears the room's users, files, group rooms and user decisions.
    void ExitRoom();

    meetingcore::StepResultCollect& GetStepResultCollect() { return meetingcore::GetStepResultCollect(); }
    CConfConfig* GetConfConfig() { return m_pConfig.get(); }
    CConfMsgProcessor& GetMsgProcessor() { return m_msgProcessor; }

    // The conference state machine's controller; the session-event processors (after Init).
    ConfStateController* GetStateController() { return m_pStateController.get(); }
    EventProcessorMgr* GetEventProcessorMgr() { return m_pEventProcessors.get(); }
    SessionEventProcessor* GetSessionEventProcessor(bool entranceSession) override;
    SessionMsgHandler* GetSessionMsgHandler() { return m_pSessionMsgHandler.get(); }

    // The session manager of the core (not owned): Init's, or one set by a test; null before.
    ISessionManager2* GetSessionManager() override;
    void SetSessionManager(ISessionManager2* pManager);
    IWNetwork* GetNetwork() { return m_pNetwork; }
    // The client update check (main thread; Release stops a check under way).
    ClientUpdate& GetClientUpdate() { return *m_pClientUpdate; }
    // The entrance configuration request (main thread; Release ends a request under way).
    EntranceConfig& GetEntranceConfig() { return *m_pEntranceConfig; }
    // The framework's component factory (after Init; null before and after Release).
    IComponentFactory* GetComponentFactory() { return m_pFactory; }
    // The room's media component (not counted for the caller); null when there is none. Set
    // keeps one reference to the new one and releases the old; Release lets it go.
    IMultiAVMP* GetMultiAVMP() { return m_pMultiAVMP; }
    void SetMultiAVMP(IMultiAVMP* pMedia);
    // The audio level monitor, made with the container.
    AudioEnergy* GetAudioEnergy() { return m_pAudioEnergy.get(); }
    // The device priority list PreInit read from "DevPriorlist.xml" in the data folder.
    const PriorityDevice& GetPriorityDevice() const { return *m_pPriorityDevice; }
    // The first device of the priority list of that type that is present: the position in the
    // capture (2) or playback (3) name list, or the id of the camera (4) whose name contains
    // the item's name. -1 when none, for type 1 and without configuration.
    int32_t FindOnePriorityDevice(PriorityDevice::Type type);

    // Cached log-in and network parameters of the running log-in.
    void GetLoginInfoFromCache(LoginParam* pParam);
    void SetLoginInfoToCache(const LoginParam& param);
    void GetLoginNetworkParamFromCache(NetworkParam* pParam);
    // Caches the record. A changed server port (or its switch) empties the cached address link,
    // which must be rebuilt; without bUserProxy the proxy type becomes 0x4000; the proxy goes to
    // the socket layer.
    void SetLoginNetworkParamToCache(const NetworkParam& param);
    // As SetLoginNetworkParamToCache, with the proxy's server name resolved to an address first.
    // 0, and nothing changed, when the name does not resolve or the address does not fit; else
    // whether the socket layer took the proxy.
    bool SetProxy(const NetworkParam& param);
    // Gives the session manager the address of the server the login session reached as the
    // preferred address (bPreferLoginIP), else none. Always 1.
    int ApplyNetParam(const NetworkParam& param);
    // Build LoginParam::strLoginAddrLink of "TCP:<address>:<port>;" items (port dwServerPort when
    // bSetServerPort, else 1089): the last server, unresolved or resolved, or every default
    // server of the configuration (MakeLoginAddrLink as named, MakeDefaultLoginDomain resolved,
    // skipping servers that do not resolve). Whether the link is non-empty (MakeLoginDomain: 0
    // for a last server that does not resolve).
    bool MakeLoginAddrLink(LoginParam* pLogin, NetworkParam* pNetwork);
    bool MakeLoginDomain(LoginParam* pLogin, NetworkParam* pNetwork);
    bool MakeDefaultLoginDomain(LoginParam* pLogin, NetworkParam* pNetwork);
    // The same two from a given list of default servers, for callers off the main thread.
    static bool MakeLoginDomainFrom(LoginParam* pLogin, const NetworkParam& network,
                                    const std::list<std::string>& defaultServers);
    static bool MakeDefaultLoginDomainFrom(LoginParam* pLogin, const NetworkParam& network,
                                           const std::list<std::string>& defaultServers);
    // The join type of the cached log-in parameters, sent with the room login.
    int GetJoinRoomType() override;

    // The local user's id, kept by the room users (main thread).
    uint32_t GetLocalUserID() override;
    void SetLocalUserID(uint32_t dwUserID);

    // The users of the current room; the main room's users while the local user is in a group
    // room; the telephone calls out of the meeting.
    CUserManager& GetUserManager() { return m_userManager; }
    CUserManager& GetMainRoomUserManager() { return m_mainRoomUserManager; }
    CCallUserManager& GetCallUserManager() { return m_callUserManager; }
    void* GetCallUserDBManager() { return nullptr; }
    // The engines of the current room (the main room's wait aside while in a group room). The
    // role engine is made with the container; the translation engine with the first table.
    RolePermissionEngine* GetRolePermissionEngine() { return m_pRolePermissionEngine.get(); }
    TranslateEngine* GetTranslateEngine() { return m_pTranslateEngine.get(); }
    // The room's roles and permission tree (an engine is made first when there is none).
    void InitRolePermission(const RoleInfoListPtr& roles, const RolePermissionMapPtr& tree);
    // The room's interpreters (an engine is made first when there is none).
    void InitTranslate(const TranslateInfoMap& table, bool completed);

    // The room's decisions, handed to the role-permission engine when there is one.
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) override;
    void OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                bool bGranted) override;

    uint16_t GetLoginSessionID();
    void SetLoginSessionID(uint16_t wSessionID);
    uint16_t GetMainSessionID();
    void SetMainSessionID(uint16_t wSessionID);
    // The main-room session kept open while the user is in a group room; 0 when none.
    uint16_t GetMainRoomSessionID() override;
    void SetMainRoomSessionID(uint16_t wSessionID);
    // Close the session when one is open (the id becomes 0).
    void CloseLoginSession();
    void CloseMainSession();
    void CloseMainRoomSessionID();

    // Rooms. The room list grows until a new list is requested (ClearRoomList). SetCurrentRoomID copies the listed room with that id and
    // node id, or sets only those two fields; SetCurrentRoomInfo copies the record (0 for room
    // id 0). Both take the configuration's room application id when the room has none.
    void AddRoomListInfo(const std::list<RoomInfo>& rooms);
    void ClearRoomList() { m_lsRoom.clear(); }
    const std::list<RoomInfo>& GetRoomList() const { return m_lsRoom; }
    int SetCurrentRoomID(uint32_t dwRoomID, const std::string& strRoomNodeID);
    int SetCurrentRoomInfo(const RoomInfo& room);
    RoomInfo& GetCurrentRoomInfo() { return m_curRoom; }
    RoomSrvInfo& GetCurrentRoomSrvInfo() { return m_curSrv; }
    RoomConfig& GetCurrentRoomConfig() { return m_curRoomConfig; }
    LocalDoMainInfo& GetLocalDomainInfo() { return m_localDomain; }

    // The room's files: an identifier already listed is not added again; the others act on the
    // first item with the identifier.
    void AddRoomFile(const WFILELISTITEM& item) override;
    void DelRoomFile(const _GUID& guid) override;
    void RenameRoomFile(const _GUID& guid, const wchar_t* name) override;
    void MoveFile(const _GUID& guid, const _GUID& parent) override;
    const std::list<WFILELISTITEM>& GetRoomFileList() const { return m_lsRoomFile; }

    // Group rooms announced in the meeting.
    void AddGroupRoom(const std::list<GroupRoomInfo>& rooms);
    void DelGroupRoom(const std::list<uint32_t>& roomIDs);
    bool GetGroupRoomInfo(uint32_t dwRoomID, GroupRoomInfo* pRoom);
    // A known group room takes the record's token, server address and server node id; an
    // unknown one is appended.
    void UpdateGroupRoomInfo(const GroupRoomInfo& room);
    const std::list<GroupRoomInfo>& GetGroupRoomList() const { return m_lsGroupRoom; }

    // Into a group room: logs out of the front server, tells the room the local user went to a
    // group room, keeps the main session open as the main-room session, saves the main room's
    // fields, users and engines, and makes the group room current. 0 while in a group room,
    // without main session, or for an unknown group room or one without server node or address.
    int ReadySwitchGroupRoom(uint32_t dwGroupRoomID);
    // Back to the main room: closes the group room's session, drops its engines and users, and
    // restores the main room's fields, engines and session (the kept session becomes the main
    // session again). 0 unless in a group room.
    int ReadySwitchMainRoom();
    void CommonReadySwitchRoom();
    int SwitchGroupRoom(WBASE_NOTIFY* pNotify);
    int SwitchMainRoom(WBASE_NOTIFY* pNotify);
    bool IsInGroupRoom() const { return m_bInGroupRoom; }
    // The main room's fields saved while in a group room.
    const RoomInfo& GetSavedMainRoomInfo() const { return m_savedRoom; }
    const RoomSrvInfo& GetSavedMainRoomSrvInfo() const { return m_savedSrv; }

    // The last AV device error (written by the AV device manager); the received-audio state.
    uint32_t GetErrorCode() const { return m_dwErrorCode; }
    void SetErrorCode(uint32_t code) { m_dwErrorCode = code; }
    uint32_t GetRecvAudioState() const { return m_dwRecvAudioState; }
    void SetRecvAudioState(uint32_t state) { m_dwRecvAudioState = state; }

    // ---- components (main thread) ----
    // The configuration centre's channel (initialised by Init).
    ConfigChannel& GetConfigChannel() { return m_configChannel; }
    // The file manager's listener: keeps the room file list and hands changes to the listeners.
    FileNotifyDispatcher& GetFileNotifyDispatcher() { return m_fileNotifyDispatcher; }

    // "WebRequest" and "OnlineManager", made by Init: 1 made, 0 not (no factory, creation or
    // initialisation failed, or the online manager exists already).
    int InitWebRequestComponent();
    int InitOnlineManagerComponent();
    // Destroys and releases the online manager; InitOnlineManagerComponent may make it again.
    void ReleaseOnlineManagerComponent();
    // Room start-up: the audio component, the video components with both render managers and
    // the media component; the user lists' tree flag from the stored system settings. 1.
    int CreateComponent();
    // 0 when the room configuration disables video; else the result of the last creation.
    int CreateVideoComponent(const ClientConfig& config);
    // The media component, initialised with the tunnel's connection, the audio device and both
    // render managers; 0 (and none kept) unless audio, video or terminal type 6, or when its
    // creation or Initialize fails.
    int CreateAVMPComponent(const ClientConfig& config);
    // The cameras and, with audio on, the audio device as sources of the media component; 0
    // when the media component refuses the audio device.
    int InitAudioSource();
    // Whether the media component exists (it logged in through its connection already).
    int LoginMediaAVMP(WBASE_NOTIFY* pNotify);
    // The file manager, initialised with the session manager and the folder "~zmf.tmp/" of the
    // data folder, then logged in. 0 when it cannot be made or does not initialise.
    int InitFileComponent();
    // Logs the file manager in to the room's file server; 1 without file manager, 0 without
    // local user or when Login fails.
    int LoginFileSvr();
    // The whiteboard and its graphics helper; 1 and nothing made without factory or file
    // manager or with the whiteboard off; 0 when the whiteboard cannot be made.
    int InitWBComponent();
    bool LoadWBComponent(const std::string& folder);
    // Creates the room's shared document on the whiteboard; the whiteboard, or null when Create
    // fails (without notify or whiteboard the whiteboard as it is).
    multiwhiteboard::IWMultiWhiteBoard* CreateWhiteBoard(multiwhiteboard::IMultiWhiteBoardNotify* pNotify);
    // The local user's whiteboard access: presenter 0xFFFF; else 4 for the chair or a room that
    // lets boards be saved, plus 1 with annotation.
    void UpdateWBAccessMode();
    // Enters (true) or leaves the meeting tunnel. Entering picks the tunnel type: 1 when
    // "zbp.login.enable", "zbp.ss.enable" and the servers' platform support, else 2. False
    // without online manager or tunnel (the type becomes 0). Entering over another tunnel than
    // the one joined leaves that one first, so that its join results stop coming.
    // A join the tunnel never answers ends after kMeetingJoinTimeoutMs (test clock) as a join
    // result kErrNotOnline, the tunnel left, as if the tunnel had said so.
    bool UpdateMeetingOnlineStatus(bool inMeeting);
    static constexpr uint32_t kMeetingJoinTimeoutMs = 30000;
    int32_t GetTunnelType() const { return m_tunnel_type; }
    bool IsSupportZbp();
    MeetingTunnelNotify& GetMeetingTunnelNotify() { return m_tunnelNotify; }

    // Screen sharing: the host (null when it cannot be made), the viewer in own-session mode
    // (null in tunnel mode, where the screen-share render manager shows it), the viewer of a
    // user with its audio (audio id 0: none).
    IVncHostMP* StartVncHostEx(VNCHostConfig* pConfig, WBASE_NOTIFY* pNotify);
    void StopVncHost();
    IVncViewMP* StartVncViewEx(uint32_t dwUserID, VNCViewConfig_S* pConfig, WBASE_NOTIFY* pNotify);
    IVncViewMP* StartVncView(uint32_t dwUserID, uint32_t dwAudioID, VNCViewConfig_S* pConfig);
    // Stops viewing; an own-session viewer is stopped and released on the deferred-release
    // thread when it runs.
    void StopVncView();
    // Viewer event 6 (the viewer must restart): restarts viewing the user with audio id 253.
    // Ignored unless an own-session viewer of that user runs: a late event of a viewer already
    // stopped (its configuration pointer goes with it) starts nothing.
    void OnVNCViewChangeNotify(uint32_t dwUserID, const VNCViewConfig_S* pConfig, uint16_t kind) override;
    uint32_t GetVncViewUserID() const { return m_dwVncViewUserID; }
    IVncViewMP* GetVncView() { return m_pVncView; }
    IVncHostMP* GetVncHost() { return m_pVncHost; }

    // The shared media file's source (one reference kept); StopMediaShare stops and drops it.
    void SetMediaShareSource(IMediaShareSource* pSource, uint16_t state);
    void StopMediaShare();
    uint16_t GetMediaShareState() const { return m_wMediaShareState; }

    // Releases the room's components; the graphics helper, the host and the web and online
    // components stay.
    void DestroyComponent();

    webrequest::IWebRequest* GetWebRequest() { return m_pWebRequest; }
    onlinemanager::IOnlineManager* GetOnlineManager() { return m_pOnlineManager; }
    IVideoRenderManager* GetRemoteVideoRenderManager() { return m_pVideoRenderManager; }
    IVideoRenderManager* GetVNCRenderManager() { return m_pVNCRenderManager; }
    IFileManager* GetFileManager() { return m_pFileManager; }
    multiwhiteboard::IWMultiWhiteBoard* GetWhiteBoard() { return m_pWhiteBoard; }
    // Changes each time the whiteboard is made or let go of, so a holder of an earlier one tells
    // it from a new whiteboard at the same address.
    uint64_t GetWhiteBoardSerial() const { return m_wbSerial; }
    multiwhiteboard::IMultiWBGraphicsHelper* GetWBGraphicsHelper() { return m_pWBGraphicsHelper; }

    // AV settings, forwarded to the AV device manager.
    IAudioDevice* GetAudioDevice();
    void UpdateAudioDevice();
    bool StartAudioCapture();
    bool StartAudioPlayer();
    int UpdateAudioDeviceParam();
    bool SetVideoDeviceParam(uint8_t id);
    bool StartRecvVideo(uint32_t dwUserID, uint32_t dwRenderID, uint8_t mediaID);
    bool StopRecvVideo(uint32_t dwUserID, uint8_t mediaID);
    uint32_t StartRecvUserAudio(uint32_t dwUserID);
    uint32_t StopRecvUserAudio(uint32_t dwUserID);
    bool ApplyAudioParam(AudioParam* pParam, uint32_t dwUserID);
    bool ApplyVideoParam(VideoParam* pParam, uint32_t dwUserID);
    bool ApplyRemoteVideoParam(VideoParam* pParam, uint32_t dwUserID);
    void EnableVideoDevices(bool enable);
    int ApplyCameraParem(const CameraParam& param, uint8_t id);
    IVideoRenderManager* GetLocalRenderManager(int32_t index);
    IVideoDevice* GetVideoDevice(int32_t index);
    // The camera of GetVideoDevice with a reference for the caller, who releases it; none without
    // one. The one lookup a capture queue may make, while the main thread may release the cameras.
    IVideoDevice* HoldVideoDevice(int32_t index);
    int32_t GetVideoDevCount();
    // How many audio devices were released: tells a device from a later one at the same address.
    uint64_t GetAudioReleaseCount();

private:
    CConfDataContainer();
    ~CConfDataContainer();

    void InitData();
    // Undoes a start that failed half-way, and the start itself in Release.
    void ReleaseFramework();
    // Logs out of the room on a session and closes it.
    void LogoutRoomOn(uint16_t wSessionID, const RoomInfo& room);
    // Takes the configuration's room application id when the current room has none.
    void FillRoomAppID();
    // The "TCP:<address>:<port>;" item of one server.
    static std::string AddrLinkItem(const std::string& address, const NetworkParam& network);

    mutable WBASELIB::WLock m_lock;
    ISessionManager2* m_pSessionManager = nullptr;   // guarded by m_lock
    LoginParam m_loginParam;                         // guarded by m_lock
    uint16_t m_wLoginSessionID = 0;                  // guarded by m_lock
    uint16_t m_wMainSessionID = 0;                   // guarded by m_lock
    uint16_t m_wMainRoomSessionID = 0;               // guarded by m_lock

    IComponentFactory* m_pFactory = nullptr;
    IWNetwork* m_pNetwork = nullptr;
    IMultiAVMP* m_pMultiAVMP = nullptr;
    bool m_bOpenedLog = false;
    std::unique_ptr<PriorityDevice> m_pPriorityDevice = std::make_unique<PriorityDevice>();
    std::unique_ptr<AudioEnergy> m_pAudioEnergy = std::make_unique<AudioEnergy>();
    CCallUserManager m_callUserManager;
    CConfMsgProcessor m_msgProcessor;
    CUserManager m_userManager;
    CUserManager m_mainRoomUserManager;
    NetworkParam m_networkParam;
    uint32_t m_dwErrorCode = 0;
    uint32_t m_dwRecvAudioState = 0;
    RoomInfo m_curRoom;
    RoomSrvInfo m_curSrv;
    RoomConfig m_curRoomConfig;
    LocalDoMainInfo m_localDomain;
    std::list<RoomInfo> m_lsRoom;
    std::list<WFILELISTITEM> m_lsRoomFile;
    std::list<GroupRoomInfo> m_lsGroupRoom;
    bool m_bInGroupRoom = false;
    RoomInfo m_savedRoom;
    RoomSrvInfo m_savedSrv;
    std::unique_ptr<RolePermissionEngine> m_pRolePermissionEngine;
    std::unique_ptr<RolePermissionEngine> m_pSavedRolePermissionEngine;
    std::unique_ptr<TranslateEngine> m_pTranslateEngine;
    std::unique_ptr<TranslateEngine> m_pSavedTranslateEngine;
    std::unique_ptr<CConfConfig> m_pConfig;
    std::unique_ptr<ConfStateController> m_pStateController;
    std::unique_ptr<EventProcessorMgr> m_pEventProcessors;
    std::unique_ptr<SessionMsgHandler> m_pSessionMsgHandler;
    std::unique_ptr<CommonMsgHandler> m_pCommonMsgHandler;
    std::unique_ptr<ClientUpdate> m_pClientUpdate = std::make_unique<ClientUpdate>();
    std::unique_ptr<EntranceConfig> m_pEntranceConfig = std::make_unique<EntranceConfig>();

    // Components: each holds one reference, none when not made or dropped.
    ConfigChannel m_configChannel;
    FileNotifyDispatcher m_fileNotifyDispatcher;
    MeetingTunnelNotify m_tunnelNotify;
    webrequest::IWebRequest* m_pWebRequest = nullptr;
    onlinemanager::IOnlineManager* m_pOnlineManager = nullptr;
    IVideoRenderManager* m_pVideoRenderManager = nullptr;
    IVideoRenderManager* m_pVNCRenderManager = nullptr;
    IFileManager* m_pFileManager = nullptr;
    multiwhiteboard::IWMultiWhiteBoard* m_pWhiteBoard = nullptr;
    uint64_t m_wbSerial = 0;
    multiwhiteboard::IMultiWBGraphicsHelper* m_pWBGraphicsHelper = nullptr;
    IVncHostMP* m_pVncHost = nullptr;
    IVncViewMP* m_pVncView = nullptr;
    IMediaShareSource* m_pMediaShareSource = nullptr;
    uint16_t m_wMediaShareState = 0;
    int32_t m_tunnel_type = 0;        // 0 none, 1 platform tunnel, 2 gateway tunnel
    zmplatform::LoopRef m_joinLoop;   // the loop that holds the waiting join's time-out
    zmplatform::LoopTimerId m_joinTimer = 0;  // that time-out (0 none)
    uint32_t m_dwVncViewUserID = 0;   // the user whose shared screen is viewed
    uint32_t m_dwVncRenderID = 0;     // the screen-share render in tunnel mode
    IAudioDevice* m_pHostAudioDevice = nullptr;   // borrowed from the AV device manager
    std::string m_strWBFolder;
    WBASE_NOTIFY m_vncRenderNotify{};   // the copy the screen-share render manager was given
    uint32_t m_dwVncAudioSource = 0;    // mixer source of the viewed screen's audio
    uint32_t m_dwVncViewerUserID = 0;   // the user the own-session viewer shows (0 none)

    // Stops the host and releases the graphics helper, the online manager and the web request.
    void ReleaseServiceComponents();
    // A viewer on its own session, initialised, started and kept; null when it cannot be
    // made or does not initialise.
    IVncViewMP* OpenOwnViewer(uint32_t dwUserID, const WBASE_NOTIFY* pNotify, const VNCViewConfig_S* pConfig);
    // Leaves the joined tunnel of that type: the notify object unregistered, LeaveMeeting's result.
    bool LeaveMeetingTunnel(int32_t type);
    // Arms (or ends) the time-out of the join of that ticket; main thread.
    void ArmMeetingJoinTimeout(uint32_t ticket);
    void EndMeetingJoinWait();
    // The join of that ticket had no answer in time: the tunnel is left and the join fails.
    void OnMeetingJoinTimedOut(uint32_t ticket);

    // Releases a component pointer and sets it to none.
    template <typename T>
    static void Drop(T*& p);
    // Makes a component of the factory; none without factory or on failure.
    template <typename T>
    T* Make(const _GUID& clsid, const _GUID& iid);
};
