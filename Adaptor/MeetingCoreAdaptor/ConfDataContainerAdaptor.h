// The app's single entry to the conference core's facade (CConfDataContainer): it starts the
// core from the "config.xml" the application bundle ships, keeps the four sub-adaptors through
// which the screens reach the core's configuration, user manager, message writer and presence
// manager, offers record-converting pass-throughs for rooms, breakout rooms, audio, video, the
// log-in cache and the room's files, and tells the app shell which step the conference is at.
// It keeps no conference data of its own: every read goes to the core.
//
// Start-up (initDataContainer): the bundle's "config.xml", PreInit with it and str_localDirPath,
// Init with an empty framework path, then the sub-adaptors over the container's objects and the
// first preferred language. NO, with nothing started and no sub-adaptor, without "config.xml";
// NO, with a debug line naming the step, when PreInit or Init fails: the sub-adaptors then exist
// over nothing and answer neutrally (false, 0, nothing written), but for a presence adaptor over
// the component of a core still running from an earlier start, which is kept. A second run makes new
// configuration, user-manager and writer adaptors and keeps the presence adaptor while the
// presence component is the same. releaseDataContainer releases the core; the configuration,
// user-manager and writer adaptors stay usable (the container keeps those objects); the presence
// component is torn down through its adaptor first, so that the presence adaptors made from it
// let go of its objects, and the property is replaced by an adaptor over nothing.
//
// Missing records: a setter given none does nothing (the core keeps its room, group room and
// log-in cache), a getter answers false and a list skips them.
//
// Threads: the core is driven from the main thread, and so are the pass-throughs. The properties
// may be read from any thread. Locks, in order: m_startLock (held through a start-up or a
// release, which call the core and make the sub-adaptors), then m_lock (the properties; held
// only to read or replace them, never while calling out).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/RoomRecords.h"

class ConfDataContainerAdaptor {
public:
    // The user-defaults key of the last room's node id.
    static constexpr const char* kLastRoomNodeIDKey = "configlastStrRoomNodeID";

    // The process's adaptor, made on first use (safe against concurrent first calls), never
    // destroyed.
    static ConfDataContainerAdaptor& getInstance();

    ConfDataContainerAdaptor(const ConfDataContainerAdaptor&) = delete;
    ConfDataContainerAdaptor& operator=(const ConfDataContainerAdaptor&) = delete;

    // ---- properties ----
    std::string str_localDirPath() const;
    void setStr_localDirPath(const std::string& path);
    std::string str_appLanCodeString() const;
    std::shared_ptr<ConfConfigAdaptor> config() const;
    std::shared_ptr<UserMgrAdaptor> userMgr() const;
    std::shared_ptr<ConfMsgWriterAdaptor> msgWriter() const;
    std::shared_ptr<OnlineMgrAdaptor> onlineMgr() const;
    // The folder "config.xml" is looked up in; empty (the default): the application bundle.
    void setBundlePath(const std::string& path);

    // ---- start-up and shut-down ----
    bool initDataContainer();
    void releaseDataContainer();
    void destroyComponent();
    void exitRoom();
    // 1 logging in, 2 choosing a room, 3 starting the room, 4 in the main room, 0 otherwise.
    int32_t getAppStep();
    void resetErrorCode();
    void closeLoginSession();
    void closeMainSession();
    void closeMainRoomSessionID();

    // ---- rooms and breakout rooms ----
    void addRoomListInfo(const std::vector<std::shared_ptr<RoomInfoObj>>& rooms);
    // The room becomes current; its node id is remembered in the user defaults.
    void setCurrentRoomInfoByID(uint64_t roomID, const std::string& nodeID);
    void setCurrentRoomInfo(const RoomInfoObj* room);
    bool getCurrentRoomInfo(RoomInfoObj* room);
    bool getRoomConfig(RoomConfigObj* config);
    void addGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms);
    void delGroupRoom(const std::vector<uint64_t>& roomIDs);
    // Whether the core knows the breakout room; the record is not filled. False for a missing
    // record, as the other getters.
    bool getGroupRoomInfo(uint64_t roomID, const GroupRoomInfoObj* room);
    void updateGroupRoomInfo(const GroupRoomInfoObj* room);
    bool isGroupRoomMode();
    bool readySwitchGroupRoom(uint64_t roomID);
    bool readySwitchMainRoom();
    // Appends one record per file of the room, in order (the list is not emptied).
    void getRooFilemList(std::vector<std::shared_ptr<FileListItemObj>>* files);

    // ---- audio, video and network ----
    bool applyNetParam(const NetworkParamObj* param);
    bool startRecvVideo(uint64_t userID, uint64_t renderID, uint64_t mediaID);
    void stopRecvVideo(uint64_t userID, uint64_t mediaID);
    void startRecvUserAudio(uint64_t userID);
    void stopRecvUserAudio(uint64_t userID);
    bool setVideoDeviceParam(uint8_t index);
    // Clears the record's bAutoAdjust first; NO, without asking the core, for a zero size.
    bool applyVideoParam(VideoParamObj* param);
    void enableVideoDevices(bool enable);
    bool startAudioDevices();
    bool applyAudioParam(const AudioParamObj* param);
    bool applyCameraParem(const CameraParamObj* param, uint8_t mediaID);
    void initAudioDevName() {}

    // ---- the log-in cache ----
    void getLoginParamFromCache(LoginParamObj* param);
    void getNetworkParamFromCache(NetworkParamObj* param);
    void setLoginParamToCache(const LoginParamObj* param);
    // Over the cached record: what the record does not carry (a missing proxy's user and
    // password) keeps its cached value.
    void setLoginNetworkParamToCache(const NetworkParamObj* param);
    void saveLoginInfoCacheToConfigOnLoginAction() { saveLoginInfoCacheToConfig(true); }
    void saveLoginInfoCacheToConfigOnStartupAction() { saveLoginInfoCacheToConfig(false); }
    // Stores the cached log-in and network parameters in the configuration: after an account
    // log-in (onLogin) only when it was not anonymous, after a room start-up only when it was.
    void saveLoginInfoCacheToConfig(bool onLogin);

private:
    ConfDataContainerAdaptor() = default;
    ~ConfDataContainerAdaptor() = default;

    // Sub-adaptors over the container's objects, or over nothing.
    void MakeSubAdaptors(bool overCore);

    std::mutex m_startLock;
    mutable std::mutex m_lock;
    std::string m_localDirPath;      // guarded by m_lock
    std::string m_appLanCode;        // guarded by m_lock
    std::string m_bundlePath;        // guarded by m_lock
    std::shared_ptr<ConfConfigAdaptor> m_config;         // guarded by m_lock
    std::shared_ptr<UserMgrAdaptor> m_userMgr;           // guarded by m_lock
    std::shared_ptr<ConfMsgWriterAdaptor> m_msgWriter;   // guarded by m_lock
    std::shared_ptr<OnlineMgrAdaptor> m_onlineMgr;       // guarded by m_lock
};
