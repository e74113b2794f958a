#include "meetingcore/protocol/CommonMsgHandler.h"

#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/MsgMgr.h"

CommonMsgHandler::CommonMsgHandler(IConfEventCallback* pCallback) : m_pCallback(pCallback) {
    MsgMgr::getInstance()->addMsgHandler(this);
}

CommonMsgHandler::~CommonMsgHandler() { MsgMgr::getInstance()->removeMsgHandler(this); }

void CommonMsgHandler::FillNotify(WBASE_NOTIFY& notify, uint32_t nMsgID) {
    notify = WBASE_NOTIFY{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &CommonMsgHandler::OnMsgCallback;
    notify.nMsgID = nMsgID;
    notify.dwUserData = reinterpret_cast<uintptr_t>(this);
}

void CommonMsgHandler::GetAVMPNotify(WBASE_NOTIFY& notify) { FillNotify(notify, MSGMGR_AVMP_NOTIFY); }
void CommonMsgHandler::GetVNCViewNotify(WBASE_NOTIFY& notify) { FillNotify(notify, MSGMGR_VNCVIEW_NOTIFY); }
void CommonMsgHandler::GetUpdateNotify(WBASE_NOTIFY& notify) { FillNotify(notify, MSGMGR_UPDATE_NOTIFY); }

int CommonMsgHandler::OnMsgCallback(uint32_t nMsgID, uint64_t event, int64_t param, uint32_t data, uint64_t) {
    return MsgMgr::getInstance()->sendMsg(nMsgID, event, param, data) ? 1 : 0;
}

int CommonMsgHandler::handleMsg(void* record) {
    MsgMgrRecord* msg = static_cast<MsgMgrRecord*>(record);
    if (!msg || !m_pCallback) return 0;
    switch (msg->nMsgID) {
    case MSGMGR_AVMP_NOTIFY:
        m_pCallback->OnAVMPLoginResult(msg->wParam == 0 ? 4097 : 0);
        return 1;
    case MSGMGR_FILESERVER_LOGIN:
        m_pCallback->OnFileServerLoginResult(static_cast<int>(msg->wParam));
        return 1;
    case MSGMGR_UPDATE_NOTIFY:
        m_pCallback->OnUpdateResult(static_cast<int>(msg->wParam));
        return 1;
    case MSGMGR_COMMON_210:
        m_pCallback->OnCommonMsg210(msg->wParam, static_cast<uint64_t>(msg->lParam));
        return 1;
    case MSGMGR_COMMON_217:
        m_pCallback->OnCommonMsg217(static_cast<uint32_t>(msg->wParam), static_cast<uint32_t>(msg->lParam));
        return 1;
    case MSGMGR_COMMON_218:
        m_pCallback->OnCommonMsg218(static_cast<uint32_t>(msg->wParam), static_cast<uint32_t>(msg->lParam));
        return 1;
    case MSGMGR_COMMON_219:
        m_pCallback->OnCommonMsg219(static_cast<uint32_t>(msg->wParam));
        return 1;
    case MSGMGR_JOIN_MEETING:
        m_pCallback->OnJoinMeetingResult(static_cast<int>(msg->wParam));
        return 1;
    case MSGMGR_TIMER:
        m_pCallback->OnTimer(static_cast<uint32_t>(msg->wParam));
        return 1;
    default:
        return 0;
    }
}
