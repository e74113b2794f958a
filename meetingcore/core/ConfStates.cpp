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
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallBack == nullptr) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_ACCOUNT_LOGIN:
        m_pCallBack->OnAccountLogin();
        break;
    case CONFEVENT_RESERVED_LOGIN:
        m_pCallBack->OnReservedAccountEvent();
        break;
    default:
        break;
    }
    return 1;
}

// ---- user log-in ----

LoginConfState::LoginConfState() : m_pAction(new (std::nothrow) CLoginServerAction()) { Follow(); }

CLoginServerAction* LoginConfState::Follow() {
    if (m_pAction) m_pAction->SetEventProcessor(Processor());
    return m_pAction.get();
}

void LoginConfState::SetCallback(LoginConfStateCallback* pCallback) {
    if (!m_pAction) return;
    m_pCallback = pCallback;
    m_pAction->SetNotify(pCallback);
}

int LoginConfState::LoginServer() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return Post(CONFEVENT_LOGIN_SERVER);
}

int LoginConfState::CancelLogin() {
    if (!m_pAction) return 0;
    MakeCurrent();
    Follow()->CancelLogin();
    return Post(CONFEVENT_EXIT);
}

int LoginConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || !m_pAction) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_LOGIN_SERVER:
        Follow()->LoginServer();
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

SelectRoomConfState::SelectRoomConfState() : m_pAction(new (std::nothrow) CSelectRoomAction()) { Follow(); }

CSelectRoomAction* SelectRoomConfState::Follow() {
    if (m_pAction) m_pAction->SetEventProcessor(Processor());
    return m_pAction.get();
}

void SelectRoomConfState::SetCallback(SelectRoomConfStateCallback* pCallback) {
    if (!m_pAction) return;
    m_pCallback = pCallback;
    m_pAction->SetNotify(pCallback);
}

int SelectRoomConfState::SelectRoom() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return Post(CONFEVENT_SELECT_ROOM);
}

int SelectRoomConfState::SelectedRoom() {
    if (!m_pAction) return 0;
    Follow()->SelectedRoom();
    return Post(CONFEVENT_STARTUP_ROOM);
}

int SelectRoomConfState::CancelSelectRoom() {
    if (!m_pAction) return 0;
    Follow()->CancelSelectRoom();
    return Post(CONFEVENT_CANCEL);
}

int SelectRoomConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_SELECT_ROOM:
        if (m_pAction) Follow()->StartSelectRoom();
        m_pCallback->OnSelectRoom();
        return 1;
    case CONFEVENT_STARTUP_ROOM:
        m_pCallback->OnSelectedRoom();
        return 1;
    case CONFEVENT_CANCEL:
        m_pCallback->OnCancelSelectRoom();
        return 1;
    default:
        return 0;
    }
}

// ---- front-server log-in ----

LoginFrontServerConfState::LoginFrontServerConfState() : m_pAction(new (std::nothrow) LoginFrontServerAction()) {
    Follow();
}

LoginFrontServerAction* LoginFrontServerConfState::Follow() {
    if (m_pAction) m_pAction->SetEventProcessor(Processor());
    return m_pAction.get();
}

void LoginFrontServerConfState::SetCallback(LoginFrontServerConfStateCallback* pCallback) {
    if (!m_pAction) return;
    m_pCallback = pCallback;
    m_pAction->SetNotify(pCallback);
}

int LoginFrontServerConfState::LoginServer() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return Post(CONFEVENT_LOGIN_SERVER);
}

int LoginFrontServerConfState::QueryRoomList() {
    if (!m_pAction) return 0;
    MakeCurrent();
    return Post(CONFEVENT_QUERY_ROOM_LIST);
}

int LoginFrontServerConfState::CancelLogin() {
    if (!m_pAction) return 0;
    Follow()->CancelLogin();
    return Post(CONFEVENT_EXIT);
}

int LoginFrontServerConfState::StartupRoom() {
    if (!m_pAction) return 0;
    Follow()->LoginDone();
    return Post(CONFEVENT_STARTUP_ROOM);
}

int LoginFrontServerConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || !m_pAction) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_LOGIN_SERVER:
        Follow()->LoginServer();
        return 1;
    case CONFEVENT_QUERY_ROOM_LIST:
        Follow()->QueryRoomList();
        return 1;
    case CONFEVENT_STARTUP_ROOM:
        if (m_pCallback != nullptr) m_pCallback->OnStartupRoom();
        return 1;
    case CONFEVENT_EXIT:
        if (m_pCallback != nullptr) m_pCallback->OnCancelLogin();
        return 1;
    default:
        return 0;
    }
}

// ---- room start-up ----

StartupRoomConfState::StartupRoomConfState() : m_pAction(new (std::nothrow) CStartupRoomAction()) { Follow(); }

CStartupRoomAction* StartupRoomConfState::Follow() {
    if (m_pAction) m_pAction->SetEventProcessor(Processor());
    return m_pAction.get();
}

void StartupRoomConfState::SetCallback(StartuptRoomConfStateCallback* pCallback) {
    if (!m_pAction) return;
    m_pCallback = pCallback;
    m_pAction->SetNotify(pCallback);
}

int StartupRoomConfState::Start(int nEvent, uint32_t mode) {
    if (!m_pAction) return 0;
    MakeCurrent();
    return Post(nEvent, mode);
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
    if (!m_pAction) return 0;
    Follow()->CancelStartup();
    return Post(CONFEVENT_CANCEL);
}

int StartupRoomConfState::ExitStartupMeetingRoom() {
    if (!m_pAction) return 0;
    Follow()->ExitStartupMeetingRoom();
    return Post(CONFEVENT_EXIT);
}

int StartupRoomConfState::StartupSuccess() {
    if (!m_pAction) return 0;
    Follow()->StartupSuccess();
    return Post(CONFEVENT_SUCCESS);
}

int StartupRoomConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    const auto mode = static_cast<uint32_t>(event->lParam);
    switch (EventNumber(*event)) {
    case CONFEVENT_STARTUP:
        m_pCallback->OnFirstStateEvent();
        if (m_pAction) Follow()->StartupMeetingRoom(mode);
        return 1;
    case CONFEVENT_STARTUP_PASSWORD:
        m_pCallback->OnSecondStateEvent();
        if (m_pAction) Follow()->StartupMeetingRoom(mode);
        return 1;
    case CONFEVENT_STARTUP_UPDATE_LATER:
        m_pCallback->OnThirdStateEvent();
        if (m_pAction) Follow()->StartupMeetingRoom(mode);
        return 1;
    case CONFEVENT_CANCEL:
        m_pCallback->OnCancelStartup();
        return 1;
    case CONFEVENT_SUCCESS:
        m_pCallback->OnStartupSuccess();
        return 1;
    case CONFEVENT_EXIT:
        m_pCallback->OnExitStartup();
        return 0;
    default:
        return 0;
    }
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

int MainRoomConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || !m_pAction || m_pCallback == nullptr) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_START_MAIN_ROOM:
        m_pCallback->OnStartMainRoom();
        return 1;
    case CONFEVENT_RESERVED_MAIN_ROOM:
        m_pCallback->OnReservedMainRoomEvent();
        return 1;
    case CONFEVENT_RESERVED_MAIN_ROOM2:
        m_pCallback->OnReservedMainRoomEvent2();
        return 1;
    case CONFEVENT_EXIT:
        m_pCallback->OnExitMainRoom();
        return 1;
    default:
        return 0;
    }
}

// ---- group room ----

int GroupRoomConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_GROUP_ROOM:
        m_pCallback->OnStartMainRoom();
        return 1;
    case CONFEVENT_RESERVED_GROUP_ROOM:
        m_pCallback->OnReservedMainRoomEvent();
        return 1;
    case CONFEVENT_EXIT:
        m_pCallback->OnReservedMainRoomEvent2();
        return 1;
    default:
        return 0;
    }
}

// ---- switch into a group room ----

SwitchGroupConfState::SwitchGroupConfState() : m_pAction(new (std::nothrow) CSwitchGroupRoomAction()) { Follow(); }

CSwitchGroupRoomAction* SwitchGroupConfState::Follow() {
    if (m_pAction) m_pAction->SetEventProcessor(Processor());
    return m_pAction.get();
}

void SwitchGroupConfState::SetCallback(SwitchGroupConfStateCallback* pCallback) {
    if (!m_pAction) return;
    m_pCallback = pCallback;
    m_pAction->SetNotify(pCallback);
}

int SwitchGroupConfState::Switch() {
    if (!m_pAction) return 0;
    MakeCurrent();
    Follow()->Excute();
    return Post(CONFEVENT_SWITCH_GROUP);
}

int SwitchGroupConfState::CancelSwitch() {
    if (!m_pAction) return 0;
    Follow()->Cancel();
    return Post(CONFEVENT_SUCCESS);
}

int SwitchGroupConfState::SwitchSuccess() {
    if (!m_pAction) return 0;
    Follow()->StartupSuccess();
    return Post(CONFEVENT_SWITCH_DONE);
}

int SwitchGroupConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_SWITCH_GROUP:
        m_pCallback->OnFirstStateEvent();
        return 1;
    case CONFEVENT_SUCCESS:
        m_pCallback->OnSecondStateEvent();
        return 1;
    case CONFEVENT_SWITCH_DONE:
        m_pCallback->OnThirdStateEvent();
        return 1;
    default:
        return 0;
    }
}

// ---- switch back to the main room ----

// The main room's switch works without a session, so its action gets no processor.
SwitchMainConfState::SwitchMainConfState() : m_pAction(new (std::nothrow) CSwitchMainRoomAction()) {}

void SwitchMainConfState::SetCallback(SwitchMainConfStateCallback* pCallback) {
    if (!m_pAction) return;
    m_pCallback = pCallback;
    m_pAction->SetNotify(pCallback);
}

int SwitchMainConfState::Switch() {
    if (!m_pAction) return 0;
    MakeCurrent();
    m_pAction->Excute();
    return Post(CONFEVENT_SWITCH_MAIN);
}

int SwitchMainConfState::CancelSwitch() {
    if (!m_pAction) return 0;
    m_pAction->CancelStartup();
    return Post(CONFEVENT_SWITCH_DONE);
}

int SwitchMainConfState::SwitchSuccess() {
    if (!m_pAction) return 0;
    m_pAction->StartupSuccess();
    return Post(CONFEVENT_SUCCESS);
}

int SwitchMainConfState::handleMsg(void* msg) {
    const MsgMgrRecord* event = StateEvent(msg);
    if (event == nullptr || m_pCallback == nullptr) return 0;
    switch (EventNumber(*event)) {
    case CONFEVENT_SWITCH_MAIN:
        m_pCallback->OnFirstStateEvent();
        return 1;
    case CONFEVENT_SWITCH_DONE:
        m_pCallback->OnSecondStateEvent();
        return 1;
    case CONFEVENT_SUCCESS:
        m_pCallback->OnThirdStateEvent();
        return 1;
    default:
        return 0;
    }
}
