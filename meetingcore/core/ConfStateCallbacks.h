// What the conference states tell their user (the core bridge), one interface per state. Each
// extends the notify interface of the state's action: the state hands the same object to its
// action, which reports through the base part, while the state's own hooks below are called
// from the state's handling of its events (message 1125). Every call is made on the main
// thread; a hook may call the state's operations again.
//
// Entries marked "reserved" only keep the order of the entries that follow them; those the
// core never calls have empty bodies, so a user overrides only what it listens to.
#pragma once

#include <list>

#include "meetingcore/core/ActionNotify.h"
#include "meetingcore/protocol/IConfMainNotify.h"
#include "meetingcore/records/ConfRecords.h"

// The idle state.
class NoneConfStateCallBack {
public:
    virtual ~NoneConfStateCallBack() = default;
    // Event 0: the user asked for an account log-in.
    virtual void OnAccountLogin() = 0;
    // Event 1 (never posted by the core).
    virtual void OnReservedAccountEvent() {}
    // Not called by the core.
    virtual void enterIntoLoginView() {}
    virtual void OnReserved() {}
};

// The user log-in state.
class LoginConfStateCallback : public ILoginActionNotify {
public:
    virtual ~LoginConfStateCallback() = default;
    virtual void OnReservedEntry() {}
    // Event 22: the log-in was cancelled.
    virtual void OnCancelLogin() = 0;
    // Event 4 (never posted by the core).
    virtual void OnReservedCancelEvent() {}
    virtual void OnReservedEntry2() {}
    // Not called by the core.
    virtual void OnNotNeedUpdate() {}
    virtual void OnNeedUpdate() {}
};

// The front-server log-in state.
class LoginFrontServerConfStateCallback : public ILoginFrontServerActionNotify {
public:
    // Event 8: the room start-up may begin.
    virtual void OnStartupRoom() = 0;
    // Event 22: the log-in was cancelled.
    virtual void OnCancelLogin() = 0;
    virtual ~LoginFrontServerConfStateCallback() = default;
    // Not called by the core.
    virtual void OnNotNeedUpdate() {}
    virtual void OnNeedUpdate() {}
    virtual void OnLoadRoomFailed(int) {}
};

// The room selection state.
class SelectRoomConfStateCallback : public ISelectRoomNotify {
public:
    virtual ~SelectRoomConfStateCallback() = default;
    // Event 5, after the room list was asked for again.
    virtual void OnSelectRoom() = 0;
    // Event 8: a room was chosen.
    virtual void OnSelectedRoom() = 0;
    // Event 6: the selection was cancelled.
    virtual void OnCancelSelectRoom() = 0;
    virtual void OnReservedEntry() {}
    virtual void OnReservedEntry2() {}
};

// The room start-up state. Its three hooks of IStartupRoomNotify come before the action
// runs: a fresh start (event 9), a retry after the room password was entered (10), a retry
// after the user chose to update later (11).
class StartuptRoomConfStateCallback : public IStartupRoomNotify {
public:
    virtual ~StartuptRoomConfStateCallback() = default;
    // Event 6: the start-up was cancelled.
    virtual void OnCancelStartup() = 0;
    // Event 12: the start-up succeeded.
    virtual void OnStartupSuccess() = 0;
    // Event 22: the start-up was left.
    virtual void OnExitStartup() = 0;
    virtual void OnReservedEntry() {}
    virtual void OnReservedEntry2() {}
    virtual void OnReservedEntry3() {}
    // Not called by the core.
    virtual void OnNeedUpdate() {}
};

// The switch into a group room: the three hooks of IStartupRoomNotify report started (event
// 16), cancelled (12) and succeeded (17).
class SwitchGroupConfStateCallback : public IStartupRoomNotify {
public:
    virtual ~SwitchGroupConfStateCallback() = default;
    // Not called by the core.
    virtual void enterIntoGroupRoomView() {}
    virtual void backToMainRoom() {}
    virtual void OnNeedUpdate() {}
};

// The switch back to the main room: the three hooks report started (event 20), cancelled
// (17) and succeeded (12).
class SwitchMainConfStateCallback : public IStartupRoomNotify {
public:
    virtual ~SwitchMainConfStateCallback() = default;
    // Not called by the core.
    virtual void enterIntoMainRoomView() {}
    virtual void backToGroupRoom() {}
    virtual void OnNeedUpdate() {}
};

// The main room: the in-meeting notifications of the meeting's action, and the state's hooks.
class MainRoomConfStateCallback : public IConfMainNotify {
public:
    // Event 13: the meeting started.
    virtual void OnStartMainRoom() = 0;
    // Events 14 and 15 (never posted by the core).
    virtual void OnReservedMainRoomEvent() {}
    virtual void OnReservedMainRoomEvent2() {}
    // Event 22 while the meeting's action still exists.
    virtual void OnExitMainRoom() = 0;
};
