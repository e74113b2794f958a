// What the log-in, room-selection, start-up and switch actions tell their listener (the
// state's callback, set by the state). Every call is made on the main thread, from inside an
// action operation or a delivered session event; a listener may call back into the action.
#pragma once

#include <list>

#include "meetingcore/protocol/IActionNotify.h"
#include "meetingcore/records/ConfRecords.h"

class ILoginActionNotify : public IActionNotify {
public:
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
};

class ILoginFrontServerActionNotify : public IActionNotify {
public:
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    // The front server's room list (possibly empty).
    virtual void OnLoadRoomList(const std::list<RoomInfo>& rooms, bool bTopNode) = 0;
};

class ISelectRoomNotify : public IActionNotify {
public:
    virtual void OnSessionClosed() = 0;
    virtual void LoadRoomList(const std::list<RoomInfo>& rooms, bool bTopNode) = 0;
    // Not called by the core.
    virtual void ResetRoomList() = 0;
};

// Progress values of OnState.
enum StartupProgress : int {
    STARTUP_SESSION_REQUESTED = 2,
    STARTUP_MAIN_SESSION_CREATED = 3,
    STARTUP_ROOM_LOCKED_WAITING = 4,
    STARTUP_ROOM_LOGGED_IN = 5,
    STARTUP_AUDIO_DEVICES = 6,
    STARTUP_VIDEO_DEVICES = 7,
    STARTUP_DEVICES_READY = 8,
    STARTUP_GROUP_SWITCH = 9,
    STARTUP_MAIN_SWITCH = 10,
    STARTUP_FRONT_USER_LOGGED_IN = 11,
    STARTUP_FRONT_ROOM_LOGGED_IN = 12,
};

// Module numbers of OnModuleLoginFailed.
enum StartupModule : int {
    STARTUP_MODULE_JOIN = 0,
    STARTUP_MODULE_MEDIA = 1,
    STARTUP_MODULE_FILE = 2,
    STARTUP_MODULE_JOIN_NOT_STARTED = 3,
};

class IStartupRoomNotify : public IActionNotify {
public:
    // Not called by the actions.
    virtual void OnUserCancel() = 0;
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    // A StartupProgress value.
    virtual void OnState(int nProgress) = 0;
    // A StartupModule number and its result (-1 when it could not start).
    virtual void OnModuleLoginFailed(int nModule, int nResult) = 0;
    // The room password is needed: 1 asked by the front server, 0 by the room server.
    virtual void InputRoomPassword(int nAtFrontServer) = 0;
    // The state's hooks, called from its event handling, not by the actions.
    virtual void OnFirstStateEvent() = 0;
    virtual void OnSecondStateEvent() = 0;
    virtual void OnThirdStateEvent() = 0;
};
