// The room switch actions, run after the container prepared the switch
// (ReadySwitchGroupRoom, ReadySwitchMainRoom):
// - CSwitchGroupRoomAction opens a main session to the group room's servers, logs in there
//   (6501) and rebuilds the local user for the group room;
// - CSwitchMainRoomAction needs no session: it restores the main room's local user.
//
// Both take the media log-in as done with result 0 at once: the container's switch
// operations hand the media notify record to no component, so no media result would ever
// come. With a media component the main-room switch therefore adds the media sources
// (InitAudioSource) as for a successful media log-in.
//
// Main thread only; everything not overridden is the start-up action's.
#pragma once

#include "meetingcore/core/StartupRoomAction.h"

class CSwitchGroupRoomAction : public CStartupRoomAction {
public:
    // Done: the group room is not left.
    int Cancel() override;
    // Drops the module handler and is no processor's callback any more.
    int Done() override;
    // Opens the group room's main session and reports the switch under way (OnState 9): 1, or
    // 0 without notify target. A session that could not be requested is reported first
    // (OnSessionCreateFailed).
    int Excute() override;

    void OnSessionCreated(uint16_t wSessionID) override;
    // The group room's session or the main room's kept session closed: reported, the room is
    // not left.
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept, RoomInfo& room,
                    RoomConfig& roomConfig, RoomUserInfo& user, VideoParam& videoParam, RoomSrvInfo& server) override;

protected:
    // The result once no module result is awaited: 4098 after a failed media log-in, else 0.
    void OnInitCompleteNotifyServer() override;
};

class CSwitchMainRoomAction : public CStartupRoomAction {
public:
    // Restores the main room's local user and reports 0: 1, or 0 without notify target.
    int Excute() override;
    // A late media result changes nothing: the switch was reported already.
    void OnAVMPLoginResult(int nResult) override;
};
