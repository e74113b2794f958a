// The room start-up action: takes a client that is logged in nowhere into a room. By the
// start-up mode it verifies the user at the front server (2: 30000), the room there (4:
// 30004), then opens the main session to the room's servers and logs in to the room (8:
// 6501); after the room log-in it brings up the room's components and the local audio and
// video devices and reports one final result: 0, 4098 when a module log-in failed, or the
// error code of the front or room log-in.
//
// Main thread only. The start-up state owns one instance, gives it its session-event
// processor and its callback (the notify target) and drives it with StartupMeetingRoom; the
// action then follows the replies and session events the processor delivers while the action
// is its callback, and the module results its CommonMsgHandler brings. Without a notify target
// nothing starts. A reply is taken only on the session it belongs to and only while it is
// awaited, so replies on another session, second copies and unsolicited ones change nothing;
// the room's other messages (role permissions, translations, locked-room waiting, group-room
// enter) count only on the main session; the final result is reported once per room log-in.
// Each module's log-in result is taken once and only from a module whose log-in was started
// for the current room log-in (a module reporting again, say the file manager when its
// session closes, or one that never started is ignored and logged): the final result waits
// for the presence join and the file server log-in; the media log-in result is taken but not
// awaited.
// Opening the main session leaves a main session still open.
//
// The room switch actions derive from it (SwitchRoomActions.h).
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "meetingcore/core/ActionNotify.h"
#include "meetingcore/core/IAction.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"

class SessionEventProcessor;

// The start-up mode flags.
enum StartupMode : uint32_t {
    SS_VERIFYUSER = 2,
    SS_VERIFYROOM = 4,
    SS_ENTERROOM = 8,
};

class CStartupRoomAction : public IConfEventCallback, public IAction {
public:
    // The room servers' error asking for the room password, the final result of a failed
    // module log-in and the front server's room reply without servers.
    static constexpr int kRoomPasswordNeeded = 8457;
    static constexpr int kModuleLoginFailed = 4098;
    static constexpr int kNoServiceList = 8454;

    CStartupRoomAction() = default;
    // No processor keeps the action as its callback (ForgetAction).
    virtual ~CStartupRoomAction();
    CStartupRoomAction(const CStartupRoomAction&) = delete;
    CStartupRoomAction& operator=(const CStartupRoomAction&) = delete;

    void SetNotify(IStartupRoomNotify* pNotify) { m_pNotify = pNotify; }
    IStartupRoomNotify* GetNotify() const { return m_pNotify; }
    void SetEventProcessor(SessionEventProcessor* pProcessor) { m_pProcessor = pProcessor; }
    SessionEventProcessor* GetEventProcessor() const { return m_pProcessor; }

    // Called by the start-up state: stores the mode and runs Excute; Cancel; Cancel and then
    // state None current; Done.
    int StartupMeetingRoom(uint32_t mode);
    int CancelStartup() { return Cancel(); }
    int ExitStartupMeetingRoom();
    int StartupSuccess() { return Done(); }

    uint32_t GetStartupMode() const { return m_startupMode; }
    // The module log-in results still awaited.
    int GetLoginModuleCount() const;
    bool HasEnteredGroupRoom() const { return m_bEnteredGroupRoom; }
    uint32_t GetEnteredGroupRoomID() const { return m_dwGroupRoomID; }

    // Leaves the room, then Done.
    int Cancel() override;
    // Drops the module handler and is no processor's callback any more (looked up in the
    // container's live table, not through the processor pointer, which the container's
    // Release leaves stale); sessions and room data stay.
    int Done() override;
    // Runs the steps of the mode: 1 started (or nothing to do), 0 without notify target or
    // when the first session could not be requested.
    int Excute() override;

    void OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) override;
    void OnFrontRoomLoginRep(int nResult, RoomInfo& room) override;
    void OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept, RoomInfo& room,
                    RoomConfig& roomConfig, RoomUserInfo& user, VideoParam& videoParam, RoomSrvInfo& server) override;
    void OnRolePermissionRep(const RoleInfoListPtr& roles, const RolePermissionMapPtr& permissions) override;
    void OnTranslateRep(const TranslateInfoMapPtr& translators, bool bEnd) override;
    void OnRoomLockedWaiting() override;
    void OnUserEnterGroupRoomRep(uint32_t dwSrcUserID, const GroupRoomInfo& room, uint8_t bRight) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnSessionCreated(uint16_t wSessionID) override;
    void OnAVMPLoginResult(int nResult) override;
    void OnFileServerLoginResult(int nResult) override;
    void OnJoinMeetingResult(int nResult) override;

protected:
    // Reports the final result once every awaited module result (and the role permissions)
    // are in.
    virtual void OnInitCompleteNotifyServer();
    // A failed room log-in.
    virtual void OnLoginFailed(int nResult);

    // The client configuration as stored now.
    static ClientConfig ReadClient();
    int CreateLoginSession();
    int CreateMainSession();
    void LoginFrontUser();
    int LoginFrontRoom();
    int LoginMeetingRoom();
    // Writes 6501 on the main session with that short number and device id.
    void WriteRoomLogin(uint32_t dwShortNumber, const char* szDeviceID);
    // Whether the message being delivered came on the room's (main) session.
    bool OnRoomSession() const;
    // Takes a room log-in reply when one is awaited and it came on the main session (the
    // room then counts as answered); a failed one goes to OnLoginFailed. True for a successful
    // reply taken.
    bool TakeRoomLoginReply(int nResult);
    // The room log-in reply's name, start time and the switches every room takes (mode, lock,
    // private chat to watermark, server AV settings, voice motivation, multi-language).
    static void CopyRoomSwitches(RoomInfo& room, const RoomInfo& reply);
    void UpdateMeetingRoomInfo(const RoomInfo& room, RoomConfig& roomConfig, const RoomSrvInfo& server);
    // The local user from the room log-in reply, given to the user manager. The user name is
    // the cached last user name, or for an unregistered log-in the reply's nick name unless
    // bLastUserName.
    void UpdateMeetingUserInfo(RoomUserInfo& local, const RoomUserInfo& reply, const std::list<DeptNodeInfo>& nodes,
                               const std::list<DeptNodeInfo>& depts, bool bLastUserName = false);
    int InitRoomComponent();
    void UpdateMeetingVideoConfig(const RoomUserInfo& local, const VideoParam& roomVideo);
    void UpdateMeetingVideoConfigtoFile(const RoomUserInfo& local, bool bSameNoServer, bool bWrite);
    void InitAudioDevice(RoomUserInfo& local);
    void InitVideoDevice(RoomUserInfo& local);
    // One video channel per video device index; has-video from applying the device's
    // parameters, or always when bAlwaysHasVideo.
    void LoadVideoDevice(RoomUserInfo& local, const ClientConfig& client, bool bAlwaysHasVideo);
    // Replaces the module handler by one bound to this action and gives its media notify record.
    void RenewCommonHandler(WBASE_NOTIFY& avmpNotify);
    // Reports the final result (once per room log-in).
    void ReportResult(int nResult);
    // The modules whose log-in result the start-up awaits (bits of 1 << StartupModule).
    static constexpr uint32_t ModuleBit(int nModule) { return 1u << nModule; }
    // Takes a module's result when its log-in was started and its result not yet taken;
    // otherwise logs it and returns false.
    bool TakeModuleResult(int nModule, int nResult);
    void NotifyState(int nProgress);

    uint32_t m_startupMode = 0;
    bool m_bWasLogined = false;
    bool m_bRolePermissionReceived = false;
    // The module log-ins started for this room log-in whose result is not taken yet
    // (ModuleBit); those also in m_awaitedModules hold the final result back.
    uint32_t m_pendingModules = 0;
    uint32_t m_awaitedModules = 0;
    int m_nAVMPResult = 0;
    int m_nFileServerResult = 0;
    int m_nJoinMeetingResult = 0;
    IStartupRoomNotify* m_pNotify = nullptr;
    bool m_bEnteredGroupRoom = false;
    uint32_t m_dwGroupRoomID = 0;
    SessionEventProcessor* m_pProcessor = nullptr;
    std::unique_ptr<CommonMsgHandler> m_pCommonHandler;

    // Replies awaited (a request sent, its reply not yet taken).
    bool m_bAwaitingFrontUser = false;
    bool m_bAwaitingFrontRoom = false;
    bool m_bAwaitingRoomLogin = false;
    // The final result of the current room log-in was reported.
    bool m_bResultReported = false;
};
