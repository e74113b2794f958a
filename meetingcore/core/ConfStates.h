// The nine conference states, from idle to the meeting and the room switches. The bridge
// gets each state once from the container's controller (getStateObj), gives it its callback
// and calls its operations; an operation makes its own state current where it says so, may
// call the state's action at once, and posts the state-event message 1125 (first word the
// event, second the step) through MsgMgr. The controller hands that message, on the main
// thread, to the state current when it arrives, whose handleMsg then runs its action or calls
// one of its callback's hooks. An operation returns 1 when it posted its event, 0 when it did
// nothing (guarded) or the event could not be posted.
//
// Each state with an action owns it: made with the state (the main room's per meeting), given
// the state's callback as its notify target and the state's session-event processor. The
// processors belong to the container and are made anew by each Init, so a state fetches its
// processor from the container again before every call into its action.
//
// The main room's action is never deleted while it may be on the stack (a room message read
// field by field, its listener leaving from one of the fields): an ended action is handed to
// the main loop and deleted in a later turn.
//
// A cancel or exit wins over a start still queued: the starts that run, or are told to the
// bridge, only when their event is delivered (the user log-in, the front-server log-in, query
// and "start the room", the room selection and "room selected", the room start-up) carry the
// current start number (third word), and a cancel or exit (of the start-up, of either log-in
// or of the room selection) moves the number on, so every start event posted before it,
// whichever state it reaches, is dropped when it arrives (neither run nor heard). An event that carries no number (0) is handled as it
// comes. The number is shared by the states (main thread only, like everything here).
//
// Main thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "meetingcore/core/ConfMainAction.h"
#include "meetingcore/core/ConfStateCallbacks.h"
#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/LoginActions.h"
#include "meetingcore/core/StartupRoomAction.h"
#include "meetingcore/core/SwitchRoomActions.h"
#include "meetingcore/protocol/MsgMgr.h"

class IConfMainAction;

// The events of message 1125.
enum ConfStateEvent : int {
    CONFEVENT_ACCOUNT_LOGIN = 0,
    CONFEVENT_RESERVED_LOGIN = 1,
    CONFEVENT_LOGIN_SERVER = 2,
    CONFEVENT_QUERY_ROOM_LIST = 3,
    CONFEVENT_RESERVED_CANCEL = 4,
    CONFEVENT_SELECT_ROOM = 5,
    CONFEVENT_CANCEL = 6,
    CONFEVENT_STARTUP_ROOM = 8,
    CONFEVENT_STARTUP = 9,
    CONFEVENT_STARTUP_PASSWORD = 10,
    CONFEVENT_STARTUP_UPDATE_LATER = 11,
    CONFEVENT_SUCCESS = 12,
    CONFEVENT_START_MAIN_ROOM = 13,
    CONFEVENT_RESERVED_MAIN_ROOM = 14,
    CONFEVENT_RESERVED_MAIN_ROOM2 = 15,
    CONFEVENT_SWITCH_GROUP = 16,
    CONFEVENT_SWITCH_DONE = 17,
    CONFEVENT_GROUP_ROOM = 18,
    CONFEVENT_RESERVED_GROUP_ROOM = 19,
    CONFEVENT_SWITCH_MAIN = 20,
    CONFEVENT_EXIT = 22,
};

// Shared by the states: the container's controller and processors, and the posting.
class ConfStateBase : public ConfState {
protected:
    // The state event of a message: null for a null message or another message id.
    static const MsgMgrRecord* StateEvent(void* msg);
    // The event number of a state event; -1 (no event) for a number beyond int.
    static int EventNumber(const MsgMgrRecord& event);
    // Makes this state the current one of the container's controller.
    void MakeCurrent();
    // Posts 1125 with the event and the step: 1 posted, 0 refused.
    static int Post(int nEvent, int64_t step = 0);
    // Posts a start event carrying this state's current start number.
    int PostStart(int nEvent, int64_t step = 0);
    // A cancel or exit: the start events posted so far are dropped when they arrive.
    static void Supersede();
    // A start event posted before the last cancel or exit (logged).
    bool Superseded(const MsgMgrRecord& event);
    // The container's processor of this state; null before Init.
    SessionEventProcessor* Processor();

    // An event a state answers with a hook of its callback, and what handleMsg returns then.
    template <class Callback>
    struct EventHook {
        int nEvent;
        void (Callback::*hook)();
        int result = 1;
    };
    // Calls the hook listed for the state event of a message: its result; 0 for no state
    // event, no callback or an event not listed.
    template <class Callback, size_t N>
    static int CallHook(void* msg, Callback* pCallback, const EventHook<Callback> (&hooks)[N]) {
        const MsgMgrRecord* event = StateEvent(msg);
        if (event == nullptr || pCallback == nullptr) return 0;
        const int nEvent = EventNumber(*event);
        for (const EventHook<Callback>& entry : hooks) {
            if (entry.nEvent != nEvent) continue;
            (pCallback->*entry.hook)();
            return entry.result;
        }
        return 0;
    }

private:
    static int64_t s_startNumber;
};

class NoneConfState : public ConfStateBase {
public:
    int handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_None; }

    int UseAcountLogin();

    // Set directly by the user (not owned).
    NoneConfStateCallBack* m_pCallBack = nullptr;
};

// A state over its own action, made with the state. The action follows the state's processor
// before every call (kOnSession), or works without a session and gets none. The callback is
// stored, and made the action's notify target, only when the state has an action.
template <ConfStateEnum kState, class Action, class Callback, bool kOnSession = true>
class ConfActionState : public ConfStateBase {
public:
    ConfStateEnum getThisConfStateEnum() override { return kState; }

    void SetCallback(Callback* pCallback) {
        if (!m_pAction) return;
        m_pCallback = pCallback;
        m_pAction->SetNotify(pCallback);
    }
    // The callback set last (null when none, or without an action).
    Callback* GetCallback() const { return m_pCallback; }
    // The action, following the container's current processor first: the container's Release
    // deletes the processors and Init makes new ones while the action lives on.
    Action* GetAction() { return Follow(); }

protected:
    ConfActionState() : m_pAction(new (std::nothrow) Action()) { Follow(); }

    // The action, given the container's processor of this state first.
    Action* Follow() {
        if constexpr (kOnSession) {
            if (m_pAction) m_pAction->SetEventProcessor(Processor());
        }
        return m_pAction.get();
    }
    // An operation of the state: nothing (0) without an action; else calls the action's
    // operation when one is given and posts the event.
    int Run(int (Action::*operation)(), int nEvent, int64_t step = 0) {
        if (!m_pAction) return 0;
        if (operation != nullptr) (Follow()->*operation)();
        return Post(nEvent, step);
    }
    // The same for an operation whose event starts something: it carries the start number.
    int RunStart(int (Action::*operation)(), int nEvent, int64_t step = 0) {
        if (!m_pAction) return 0;
        if (operation != nullptr) (Follow()->*operation)();
        return PostStart(nEvent, step);
    }
    // The same, with this state made current first (not without an action).
    int Enter(int (Action::*operation)(), int nEvent, int64_t step = 0) {
        if (!m_pAction) return 0;
        MakeCurrent();
        return Run(operation, nEvent, step);
    }

    std::unique_ptr<Action> m_pAction;
    Callback* m_pCallback = nullptr;
};

class LoginConfState : public ConfActionState<ConfState_Login, CLoginServerAction, LoginConfStateCallback> {
public:
    int handleMsg(void* msg) override;

    int LoginServer();
    int CancelLogin();
};

class SelectRoomConfState
    : public ConfActionState<ConfState_SelectRoom, CSelectRoomAction, SelectRoomConfStateCallback> {
public:
    int handleMsg(void* msg) override;

    // Does nothing without an action.
    int SelectRoom();
    int SelectedRoom();
    int CancelSelectRoom();
};

class LoginFrontServerConfState : public ConfActionState<ConfState_LoginFrontServer, LoginFrontServerAction,
                                                         LoginFrontServerConfStateCallback> {
public:
    int handleMsg(void* msg) override;

    int LoginServer();
    int QueryRoomList();
    // Neither makes this state current: their event goes to the state current at delivery.
    int CancelLogin();
    int StartupRoom();
};

class StartupRoomConfState
    : public ConfActionState<ConfState_StartupRoom, CStartupRoomAction, StartuptRoomConfStateCallback> {
public:
    int handleMsg(void* msg) override;

    // The start-up with a mode (StartupMode flags), run by the event's handling.
    int VeriyfyUser();
    int StartupMeetingRoom();
    int StartupMeetingRoomWhenUserSelectedRoom();
    int StartupMeetingRoomWhenUpdateLater();
    // At the front server the room is verified again, else only the room log-in is repeated.
    int StartupMeetingRoomWhenInputRoomPassWord(bool bAtFrontServer);
    int CancelStartup();
    // The action makes the idle state current.
    int ExitStartupMeetingRoom();
    int StartupSuccess();

private:
    int Start(int nEvent, uint32_t mode);
};

class MainRoomConfState : public ConfStateBase {
public:
    ~MainRoomConfState() override;
    int handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_MainRoom; }

    // Only stored: the meeting's action gets it when the meeting starts.
    void SetCallBack(MainRoomConfStateCallback* pCallback) { m_pCallback = pCallback; }
    MainRoomConfStateCallback* GetCallBack() const { return m_pCallback; }
    // A listener going away: the stored callback and the running meeting's listener are
    // cleared, each only when it is that listener; the meeting goes on telling nobody.
    void DetachCallBack(MainRoomConfStateCallback* pCallback);
    // A new meeting's action with the callback as listener, on the main room's processor,
    // started. An action left from an earlier meeting is ended (Done) first.
    int StartMainMeetingRoom();
    // Leaves the room through the action and lets it go; nothing without an action.
    int ExitMainMeetingRoom();
    // The meeting's commands; null outside a meeting.
    IConfMainAction* GetAction();

private:
    // Ends the action and deletes it once nothing of it can be on the stack.
    void Retire(std::unique_ptr<CConfMainAction> action);
    std::unique_ptr<CConfMainAction> m_pAction;
    MainRoomConfStateCallback* m_pCallback = nullptr;
    // Ended actions that could not be handed to the main loop (there is none).
    std::vector<std::shared_ptr<CConfMainAction>> m_retired;
};

// The group room: no action, and no callback (nothing sets it), so its events do nothing.
class GroupRoomConfState : public ConfStateBase {
public:
    int handleMsg(void* msg) override;
    ConfStateEnum getThisConfStateEnum() override { return ConfState_GroupRoom; }

private:
    MainRoomConfStateCallback* m_pCallback = nullptr;
};

class SwitchGroupConfState
    : public ConfActionState<ConfState_SwitchGroup, CSwitchGroupRoomAction, SwitchGroupConfStateCallback> {
public:
    int handleMsg(void* msg) override;

    // Runs the switch at once (after the container's ReadySwitchGroupRoom); nothing without an
    // action.
    int Switch();
    int CancelSwitch();
    int SwitchSuccess();
};

// The main room's switch works without a session, so its action gets no processor.
class SwitchMainConfState : public ConfActionState<ConfState_SwitchMain, CSwitchMainRoomAction,
                                                   SwitchMainConfStateCallback, false> {
public:
    int handleMsg(void* msg) override;

    // Runs the switch at once (after the container's ReadySwitchMainRoom); nothing without an
    // action.
    int Switch();
    // Cancels the start-up: the room is left.
    int CancelSwitch();
    int SwitchSuccess();
};
