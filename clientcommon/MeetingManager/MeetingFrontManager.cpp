#include "clientcommon/MeetingManager/MeetingFrontManager.h"

#include "clientcommon/MeetingManager/MainThreadWndProcess.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"
#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"
#include "clientcommon/MeetingManager/RequestTaskMgr.h"

namespace meetingmanager {

const std::string CMeetingFrontManager::kEmpty;

namespace {
const RequestSpec kAccessUser = {&RequestApiUrl::QUERY_TOKEN, webrequest::REQUEST_POST, false,
                                 BodySource::Form,            SenderKind::QueryToken,  false};
}

bool CMeetingFrontManager::Init(webrequest::IWebRequest* component, const std::string& configPath,
                                uint32_t language) {
    if (!component || !CMainThreadWndProcess::GetInstance()->IsWindow()) return false;
    CMeetingMgrRequestProcess* rp = CMeetingMgrRequestProcess::GetInstance();
    rp->InitWithWebRequest(component);
    if (!rp->Start()) return false;
    CMeetingMgrDataContainer* data = CMeetingMgrDataContainer::GetInstance();
    if (!data->InitWithConfig(configPath)) return false;
    data->SetAcceptLanguage((int32_t)language);
    m_requestProcess = rp;
    m_respondProcess = CMeetingMgrRespondProcess::GetInstance();
    return true;
}

void CMeetingFrontManager::Exit() {
    CMeetingMgrRequestProcess* rp = CMeetingMgrRequestProcess::GetInstance();
    rp->StopTaskProcessNotify();
    rp->StopThread();
    for (IRequestTask* task : CRequestTaskMgr::GetInstance()->TakeAllWaitingTasks()) DestroyRequestTask(task);
    m_requestProcess = nullptr;
    m_respondProcess = nullptr;
}

int CMeetingFrontManager::Logout() {
    // A new token generation first: a login or refresh reply being parsed right now can no
    // longer store its token; then the tasks of the old session are cancelled.
    CMeetingMgrTokenManager::GetInstance()->Logout();
    CRequestTaskMgr::GetInstance()->DisableAllTask();
    return 0;
}

void CMeetingFrontManager::SetNetState(bool networkUp) {
    CMeetingMgrRequestProcess::GetInstance()->PaustTaskProcessNotify(!networkUp);
}

std::optional<RespondErrorInfo> CMeetingFrontManager::GetErrorInfo(uint32_t taskId) {
    CRequestTaskMgr* mgr = CRequestTaskMgr::GetInstance();
    WBASELIB::WAutoLock g(mgr->GetLock());  // keeps the task alive while it is copied
    IRequestTask* task = mgr->GetTask(taskId);
    if (!task) return std::nullopt;
    return task->GetRespondErrorInfo();
}

void CMeetingFrontManager::CancelTask(uint32_t taskId) {
    CRequestTaskMgr::GetInstance()->CancelTask(taskId);
}

uint32_t CMeetingFrontManager::AccessUser(const RequestParam& param, std::function<void(uint32_t, bool)> callback) {
    CMeetingMgrRespondProcess* rp = m_respondProcess;
    const uint64_t generation = CMeetingMgrTokenManager::GetInstance()->Generation();
    return MakeRequestWith<bool>(
        kAccessUser, param,
        [rp, generation](const std::string& reply, bool* ok, RespondErrorInfo* error) {
            return rp->OnAccessUser(reply, ok, error, generation);
        },
        std::move(callback), generation);
}

RequestSender CMeetingFrontManager::SenderFor(SenderKind kind, uint64_t generation) {
    CMeetingMgrRequestProcess* rp = m_requestProcess;
    switch (kind) {
    case SenderKind::NeedToken:
        return [rp](webrequest::RequestType t, const std::string& k, const std::string& s, const std::string& b,
                    uint32_t bk) { return rp->NeedToken(t, k, s, b, bk); };
    case SenderKind::QueryToken:
        if (generation)
            return [rp, generation](webrequest::RequestType t, const std::string& k, const std::string& s,
                                    const std::string& b, uint32_t bk) {
                return rp->QueryToken(t, k, s, b, bk, generation);
            };
        return [rp](webrequest::RequestType t, const std::string& k, const std::string& s, const std::string& b,
                    uint32_t bk) { return rp->QueryToken(t, k, s, b, bk); };
    case SenderKind::NotNeedToken:
    default:
        return [rp](webrequest::RequestType t, const std::string& k, const std::string& s, const std::string& b,
                    uint32_t bk) { return rp->NotNeedToken(t, k, s, b, bk); };
    }
}

uint32_t CMeetingFrontManager::Queue(IRequestTask* task) {
    if (!task) return 0;
    uint32_t id = task->taskId;
    CRequestTaskMgr::GetInstance()->PushTask(task);
    return id;
}

}  // namespace meetingmanager
