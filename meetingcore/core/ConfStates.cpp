#include "meetingcore/core/ConfStates.h"

#include <cstdint>
#include <new>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/records/DesktopLog.h"
#include "platform/MainLoop.h"

// ---- shared ----

const MsgMgrRecord* ConfStateBase::StateEvent(void* msg) {
    const auto* record = static_cast<const MsgMgrRecord*>(msg);
    if (record == nullptr || record->nMsgID != MSGMGR_CONF_STATE) return nullptr;
    return record;
}

void ConfStateBase::MakeCurrent() {
    if (ConfStateController* controller = CConfDataContainer::getInstance().GetStateController())
        controller->setCurState(getThisConfStateEnum());
}

int ConfStateBase::Post(int nEvent, int64_t step) {
    return MsgMgr::getInstance()->sendMsg(MSGMGR_CONF_STATE, static_cast<uint64_t>(nEvent), step, 0) ? 1 : 0;
}

int64_t ConfStateBase::s_startNumber = 1;

int ConfStateBase::PostStart(int nEvent, int64_t step) {
    return MsgMgr::getInstance()->sendMsg(MSGMGR_CONF_STATE, static_cast<uint64_t>(nEvent), step, s_startNumber) ? 1
                                                                                                                : 0;
}

void ConfStateBase::Supersede() {
    // Never 0, which marks an event without a number.
    if (++s_startNumber <= 0) s_startNumber = 1;
}

bool ConfStateBase::Superseded(const MsgMgrRecord& event) {
    if (event.lParam2 == 0 || event.lParam2 == s_startNumber) return false;
    DesktopLogPrint(3, "ConfState %d: event %d was cancelled before it arrived, dropped.\n",
                    static_cast<int>(getThisConfStateEnum()), EventNumber(event));
    return true;
}

int ConfStateBase::EventNumber(const MsgMgrRecord& event) {
    // The event travels in a 64-bit word: a number beyond int is none of ours, and is not
    // cut down to one that is.
    return event.wParam <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int>(event.wParam) : -1;
}

SessionEventProcessor* ConfStateBase::Processor() {
    EventProcessorMgr* processors = CConfDataContainer::getInstance().GetEventProcessorMgr();
    return processors != nullptr ? processors->GetEventProcessor(getThisConfStateEnum()) : nullptr;
}

// ---- idle ----

int NoneConfState::UseAcountLogin() {
    MakeCurrent();
    return Post(CONFEVENT_ACCOUNT_LOGIN);
}

int NoneConfState::handleMsg(void* msg) {
    static const EventHook<NoneConfStateCallBack> kHooks[] = {
        {CONFEVENT_ACCOUNT_LOGIN, &NoneConfStateCallBack::OnAccountLogin},
        {CONFEVENT_RESERVED_LOGIN, &NoneConfStateCallBack::OnReservedAccountEvent},
    };
    // Every state event is taken, listed or not.
    if (StateEvent(msg) == nullptr || m_pCallBack == nullptr) return 0;
    CallHook(msg, m_pCallBack, kHooks);
    return 1;
}

// ---- user log-in ----

int LoginConfState::LoginServer() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return PostStart(CONFEVENT_LOGIN_SERVER);
}

int LoginConfState::CancelLogin() {
    Supersede();
    return Enter(&CLoginServerAction::CancelLogin, CONFEVENT_EXIT);
}

int LoginConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || !m_pAction) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_LOGIN_SERVER:
        if (!Superseded(*event)) Follow()->LoginServer();
        return 1;
    case CONFEVENT_EXIT:
        if (m_pCallback != nullptr) m_pCallback->OnCancelLogin();
        return 1;
    case CONFEVENT_RESERVED_CANCEL:
        if (m_pCallback != nullptr) m_pCallback->OnReservedCancelEvent();
        return 1;
    default:
        return 0;
    }
}

// ---- room selection ----

int SelectRoomConfState::SelectRoom() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return PostStart(CONFEVENT_SELECT_ROOM);
}

int SelectRoomConfState::SelectedRoom() {
    return RunStart(&CSelectRoomAction::SelectedRoom, CONFEVENT_STARTUP_ROOM);
}

int SelectRoomConfState::CancelSelectRoom() {
    if (m_pAction) Supersede();
    return Run(&CSelectRoomAction::CancelSelectRoom, CONFEVENT_CANCEL);
}

int SelectRoomConfState::handleMsg(void* msg) {
    using Callback = SelectRoomConfStateCallback;
    static const EventHook<Callback> kHooks[] = {
        {CONFEVENT_SELECT_ROOM, &Callback::OnSelectRoom},
        {CONFEVENT_STARTUP_ROOM, &Callback::OnSelectedRoom},
        {CONFEVENT_CANCEL, &Callback::OnCancelSelectRoom},
    };
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    const int nEvent = EventNumber(*event);
    // A selection cancelled before its event arrived is taken, and neither heard nor run.
    if ((nEvent == CONFEVENT_SELECT_ROOM || nEvent == CONFEVENT_STARTUP_ROOM) && Superseded(*event)) return 1;
    // The room list is asked for again before the hook hears of it.
    if (m_pAction && nEvent == CONFEVENT_SELECT_ROOM) Follow()->StartSelectRoom();
    return CallHook(msg, m_pCallback, kHooks);
}

// ---- front-server log-in ----

int LoginFrontServerConfState::LoginServer() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return PostStart(CONFEVENT_LOGIN_SERVER);
}

int LoginFrontServerConfState::QueryRoomList() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return PostStart(CONFEVENT_QUERY_ROOM_LIST);
}

int LoginFrontServerConfState::CancelLogin() {
    if (m_pAction) Supersede();
    return Run(&LoginFrontServerAction::CancelLogin, CONFEVENT_EXIT);
}

int LoginFrontServerConfState::StartupRoom() {
    return RunStart(&LoginFrontServerAction::LoginDone, CONFEVENT_STARTUP_ROOM);
}

int LoginFrontServerConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || !m_pAction) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_LOGIN_SERVER:
        if (!Superseded(*event)) Follow()->LoginServer();
        return 1;
    case CONFEVENT_QUERY_ROOM_LIST:
        if (!Superseded(*event)) Follow()->QueryRoomList();
        return 1;
    case CONFEVENT_STARTUP_ROOM:
        if (m_pCallback != nullptr && !Superseded(*event)) m_pCallback->OnStartupRoom();
        return 1;
    case CONFEVENT_EXIT:
        if (m_pCallback != nullptr) m_pCallback->OnCancelLogin();
        return 1;
    default:
        return 0;
    }
}

// ---- room start-up ----

int StartupRoomConfState::Start(int nEvent, uint32_t mode) {
    if (!m_pAction) return 0;
    MakeCurrent();
    return PostStart(nEvent, mode);
}

int StartupRoomConfState::VeriyfyUser() { return Start(CONFEVENT_STARTUP, SS_VERIFYUSER); }

int StartupRoomConfState::StartupMeetingRoom() {
    return Start(CONFEVENT_STARTUP, SS_VERIFYUSER | SS_VERIFYROOM | SS_ENTERROOM);
}

int StartupRoomConfState::StartupMeetingRoomWhenUserSelectedRoom() {
    return Start(CONFEVENT_STARTUP, SS_VERIFYROOM | SS_ENTERROOM);
}

int StartupRoomConfState::StartupMeetingRoomWhenUpdateLater() {
    return Start(CONFEVENT_STARTUP_UPDATE_LATER, SS_VERIFYUSER | SS_VERIFYROOM | SS_ENTERROOM);
}

int StartupRoomConfState::StartupMeetingRoomWhenInputRoomPassWord(bool bAtFrontServer) {
    return Start(CONFEVENT_STARTUP_PASSWORD, bAtFrontServer ? (SS_VERIFYROOM | SS_ENTERROOM) : SS_ENTERROOM);
}

int StartupRoomConfState::CancelStartup() {
    if (m_pAction) Supersede();
    return Run(&CStartupRoomAction::CancelStartup, CONFEVENT_CANCEL);
}

int StartupRoomConfState::ExitStartupMeetingRoom() {
    if (m_pAction) Supersede();
    return Run(&CStartupRoomAction::ExitStartupMeetingRoom, CONFEVENT_EXIT);
}

int StartupRoomConfState::StartupSuccess() {
    return Run(&CStartupRoomAction::StartupSuccess, CONFEVENT_SUCCESS);
}

int StartupRoomConfState::handleMsg(void* msg) {
    using Callback = StartuptRoomConfStateCallback;
    static const EventHook<Callback> kHooks[] = {
        {CONFEVENT_STARTUP, &Callback::OnFirstStateEvent},
        {CONFEVENT_STARTUP_PASSWORD, &Callback::OnSecondStateEvent},
        {CONFEVENT_STARTUP_UPDATE_LATER, &Callback::OnThirdStateEvent},
        {CONFEVENT_CANCEL, &Callback::OnCancelStartup},
        {CONFEVENT_SUCCESS, &Callback::OnStartupSuccess},
        {CONFEVENT_EXIT, &Callback::OnExitStartup, 0},
    };
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    const int nEvent = EventNumber(*event);
    const auto mode = static_cast<uint32_t>(event->lParam);
    const bool bStart = nEvent == CONFEVENT_STARTUP || nEvent == CONFEVENT_STARTUP_PASSWORD ||
                        nEvent == CONFEVENT_STARTUP_UPDATE_LATER;
    // A start cancelled (or left) before its event arrived is taken, and neither heard nor run.
    if (bStart && Superseded(*event)) return 1;
    const int result = CallHook(msg, m_pCallback, kHooks);
    // The three start-ups run the action, in the event's mode, after their hook.
    if (bStart && m_pAction) Follow()->StartupMeetingRoom(mode);
    return result;
}

// ---- main room ----

MainRoomConfState::~MainRoomConfState() {
    // The meeting's action is not deleted here: it may be the one on the stack. It stays
    // with the main loop, or goes with the retired ones below when there is no loop.
    if (m_pAction) Retire(std::move(m_pAction));
    m_retired.clear();
}

void MainRoomConfState::Retire(std::unique_ptr<CConfMainAction> action) {
    if (!action) return;
    // Detached from every processor and component: nothing more reaches it or its listener.
    action->Done();
    std::shared_ptr<CConfMainAction> held(action.release());
    // The current dispatch (a room message being read into it) returns before the main loop
    // runs the next task; a task dropped unrun deletes the action as well.
    if (zmplatform::MainLoop::PostToMain([held] {})) return;
    m_retired.push_back(std::move(held));
}

int MainRoomConfState::StartMainMeetingRoom() {
    MakeCurrent();
    if (m_pAction) {
        DesktopLogPrint(3, "MainRoomConfState::StartMainMeetingRoom: the earlier meeting's action ends first.\n");
        Retire(std::move(m_pAction));
    }
    m_pAction = std::make_unique<CConfMainAction>();
    m_pAction->SetNotify(m_pCallback);
    m_pAction->SetEventProcessor(Processor());
    m_pAction->StartMeetingRoom();
    return Post(CONFEVENT_START_MAIN_ROOM);
}

int MainRoomConfState::ExitMainMeetingRoom() {
    if (!m_pAction) return 0;
    std::unique_ptr<CConfMainAction> action = std::move(m_pAction);
    action->ExitMeetingRoom();
    Retire(std::move(action));
    return Post(CONFEVENT_EXIT);
}

IConfMainAction* MainRoomConfState::GetAction() { return m_pAction.get(); }

void MainRoomConfState::DetachCallBack(MainRoomConfStateCallback* pCallback) {
    if (pCallback == nullptr) return;
    if (m_pCallback == pCallback) m_pCallback = nullptr;
    if (m_pAction && m_pAction->GetNotify() == pCallback) m_pAction->SetNotify(nullptr);
}

int MainRoomConfState::handleMsg(void* msg) {
    using Callback = MainRoomConfStateCallback;
    static const EventHook<Callback> kHooks[] = {
        {CONFEVENT_START_MAIN_ROOM, &Callback::OnStartMainRoom},
        {CONFEVENT_RESERVED_MAIN_ROOM, &Callback::OnReservedMainRoomEvent},
        {CONFEVENT_RESERVED_MAIN_ROOM2, &Callback::OnReservedMainRoomEvent2},
        {CONFEVENT_EXIT, &Callback::OnExitMainRoom},
    };
    // Outside a meeting no event is heard.
    return m_pAction ? CallHook(msg, m_pCallback, kHooks) : 0;
}

// ---- group room ----

int GroupRoomConfState::handleMsg(void* msg) {
    using Callback = MainRoomConfStateCallback;
    static const EventHook<Callback> kHooks[] = {
        {CONFEVENT_GROUP_ROOM, &Callback::OnStartMainRoom},
        {CONFEVENT_RESERVED_GROUP_ROOM, &Callback::OnReservedMainRoomEvent},
        {CONFEVENT_EXIT, &Callback::OnReservedMainRoomEvent2},
    };
    return CallHook(msg, m_pCallback, kHooks);
}

// ---- switch into a group room ----

int SwitchGroupConfState::Switch() { return Enter(&CSwitchGroupRoomAction::Excute, CONFEVENT_SWITCH_GROUP); }

int SwitchGroupConfState::CancelSwitch() { return Run(&CSwitchGroupRoomAction::Cancel, CONFEVENT_SUCCESS); }

int SwitchGroupConfState::SwitchSuccess() {
    return Run(&CSwitchGroupRoomAction::StartupSuccess, CONFEVENT_SWITCH_DONE);
}

int SwitchGroupConfState::handleMsg(void* msg) {
    using Callback = SwitchGroupConfStateCallback;
    static const EventHook<Callback> kHooks[] = {
        {CONFEVENT_SWITCH_GROUP, &Callback::OnFirstStateEvent},
        {CONFEVENT_SUCCESS, &Callback::OnSecondStateEvent},
        {CONFEVENT_SWITCH_DONE, &Callback::OnThirdStateEvent},
    };
    return CallHook(msg, m_pCallback, kHooks);
}

// ---- switch back to the main room ----

int SwitchMainConfState::Switch() { return Enter(&CSwitchMainRoomAction::Excute, CONFEVENT_SWITCH_MAIN); }

int SwitchMainConfState::CancelSwitch() {
    return Run(&CSwitchMainRoomAction::CancelStartup, CONFEVENT_SWITCH_DONE);
}

int SwitchMainConfState::SwitchSuccess() {
    return Run(&CSwitchMainRoomAction::StartupSuccess, CONFEVENT_SUCCESS);
}

int SwitchMainConfState::handleMsg(void* msg) {
    using Callback = SwitchMainConfStateCallback;
    static const EventHook<Callback> kHooks[] = {
        {CONFEVENT_SWITCH_MAIN, &Callback::OnFirstStateEvent},
        {CONFEVENT_SWITCH_DONE, &Callback::OnSecondStateEvent},
        {CONFEVENT_SUCCESS, &Callback::OnThirdStateEvent},
    };
    return CallHook(msg, m_pCallback, kHooks);
}
