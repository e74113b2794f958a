#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"

#include <cstdio>
#include <vector>

#include "clientcommon/MeetingManager/MainThreadWndProcess.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrLog.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"
#include "clientcommon/MeetingManager/RequestTaskMgr.h"
#include "framecore/base/WBase64.h"

namespace meetingmanager {

namespace {

// How often the request thread looks at a scheduled token refresh while idle.
constexpr uint32_t kIdleTickMs = 50;

CRequestTaskMgr* TaskMgr() { return CRequestTaskMgr::GetInstance(); }
CMeetingMgrTokenManager* TokenMgr() { return CMeetingMgrTokenManager::GetInstance(); }
CMeetingMgrDataContainer* Data() { return CMeetingMgrDataContainer::GetInstance(); }

}  // namespace

CMeetingMgrRequestProcess* CMeetingMgrRequestProcess::GetInstance() {
    static CMeetingMgrRequestProcess* instance = new CMeetingMgrRequestProcess();  // lives for the process
    return instance;
}

void CMeetingMgrRequestProcess::InitWithWebRequest(webrequest::IWebRequest* webRequest) { m_webRequest = webRequest; }

bool CMeetingMgrRequestProcess::Start() {
    if (IsStarted()) return true;
    m_processState = PROCESS_NOT_STARTED;
    m_interruptFlag = false;
    m_pauseRequested = false;
    ClearMsgQueue();
    return StartThread();
}

uint32_t CMeetingMgrRequestProcess::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg;
        uint32_t r = WaitForThreadMsg(kIdleTickMs, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r == WBASELIB::WTHREAD_WAIT_MSG) {
            switch (msg.nMsgID) {
            case MSG_RUN_QUEUE: RunQueue(); break;
            case MSG_PAUSE:
                if (m_processState != PROCESS_PAUSED) m_processState = PROCESS_PAUSED;
                break;
            case MSG_RESUME:
                if (m_processState == PROCESS_PAUSED) {
                    m_processState = PROCESS_RUNNING;
                    m_interruptFlag = false;
                    StartTaskProcessNotify();
                }
                break;
            case MSG_STOP: m_processState = PROCESS_STOPPED; return 0;
            default: break;
            }
        }
        // A failed refresh is retried after its back-off.
        if (m_processState != PROCESS_PAUSED && TokenMgr()->TakeDueRefresh()) RefreshToken();
    }
    return 0;
}

void CMeetingMgrRequestProcess::RunQueue() {
    const int state = m_processState;
    if (state == PROCESS_PAUSED || state == PROCESS_STOPPED) return;
    m_processState = PROCESS_RUNNING;
    WBASELIB::WAutoLock hold(TaskMgr()->GetLock());
    // One pass goes round the queue once: tasks that keep waiting for a token end it instead
    // of turning it forever. Every push and every token change asks for a new pass.
    size_t budget = TaskMgr()->WaitingCount() + 1;
    IRequestTask* task = TaskMgr()->GetFirstTaskFromQueue();
    while (task && budget-- > 0 && !IsStopRequested() && !m_interruptFlag) {
        const bool canceled = task->GetTaskState() == IRequestTask::TASK_STATE_CANCELED;
        if (canceled) {
            // Nobody wants the result any more: drop it without sending.
            TaskMgr()->FinishTask(task);
            DestroyRequestTask(task);
        } else if (task->needToken && TokenMgr()->GetState() != CMeetingMgrTokenManager::TOKEN_STATE_VALID) {
            TaskMgr()->BackToQueue(task);
        } else {
            uint32_t requestId = TaskMgr()->SendTask(task);
            if (requestId) {
                MM_LOG("Request Task : task ID:%u,request ID:%u.\n", task->taskId, requestId);
                if (task->taskId == TokenMgr()->GetRefreshTaskID()) break;
            } else {
                // The request could not be sent (unknown API key, no credentials, component
                // refused it): answer the caller with that instead of retrying for ever.
                TaskMgr()->FinishTask(task);
                task->OnFailure(webrequest::RESPOND_BAD_REQUEST, false);
                Deliver(task);
            }
        }
        task = TaskMgr()->GetFirstTaskFromQueue();
        if (TokenMgr()->GetState() == CMeetingMgrTokenManager::TOKEN_STATE_NONE) RefreshToken();
    }
    if (task && task->GetTaskState() == IRequestTask::TASK_STATE_RUNNING)
        task->SetStateUnlessCanceled(IRequestTask::TASK_STATE_NORMAL);
}

void CMeetingMgrRequestProcess::Deliver(IRequestTask* task) {
    TaskMgr()->HoldForDelivery(task);
    CMainThreadWndProcess::GetInstance()->RunToMainThread(task);
}

void CMeetingMgrRequestProcess::OnHeaderRespond(uint32_t requestId, char* text, uint32_t len) {
    if (!text || !len) return;
    IRequestTask* task = TaskMgr()->GetTaskByRequestID(requestId);
    if (task) task->OnHeader(std::string(text, len));
}

void CMeetingMgrRequestProcess::OnDataRespond(uint32_t, char*, uint32_t) {}

void CMeetingMgrRequestProcess::OnCompleteRespond(uint32_t requestId, uint32_t code, char* data, uint32_t len) {
    MM_LOG("CMeetingMgrRequestProcess::OnCompleteRespond:ID:%u,size:%u.\n", requestId, len);
    IRequestTask* task = TaskMgr()->GetTaskByRequestID(requestId);
    if (!task || task->GetTaskState() == IRequestTask::TASK_STATE_CANCELED) {
        TaskMgr()->FinishTask(task);
        DestroyRequestTask(task);
        return;
    }
    if (m_processState == PROCESS_PAUSED || m_pauseRequested) {
        TaskMgr()->BackToQueue(task);  // sent again once the network is back
        return;
    }
    const bool tokenValid = TokenMgr()->GetState() == CMeetingMgrTokenManager::TOKEN_STATE_VALID;
    if (task->needToken && !tokenValid) {
        TaskMgr()->BackToQueue(task);
        return;
    }
    if (task->needToken && task->IsForbidden() && task->GetPreviousResponseCode() != 403) {
        // The server refused the token: refresh it once for this task and send the task again.
        task->SetPreviousResponseCode(403);
        RefreshToken();
        TaskMgr()->BackToQueue(task);
        return;
    }
    task->OnRespond(code, data ? std::string(data, len) : std::string());
    const uint32_t refreshId = TokenMgr()->GetRefreshTaskID();
    if (refreshId && task->taskId == refreshId && (task->IsParseFailed() || task->IsForbidden())) {
        std::printf("refresh token fail!\n");
        TaskMgr()->FinishTask(task);
        DestroyRequestTask(task);
        OnRefreshFailed();
        return;
    }
    CMainThreadWndProcess::GetInstance()->RunToMainThread(task);
}

void CMeetingMgrRequestProcess::OnRefreshFailed() {
    if (TokenMgr()->NoteRefreshFailure()) return;  // the request thread retries after the back-off
    WBASELIB::WAutoLock hold(TaskMgr()->GetLock());
    // Out of retries: the token is useless. Tasks waiting for it fail with an authorisation
    // error; later ones wait for the next login.
    MM_LOG("token refresh failed for good; failing the tasks that wait for a token\n");
    Data()->ResetRespondToken();
    TokenMgr()->SetState(CMeetingMgrTokenManager::TOKEN_STATE_NONE);
    for (IRequestTask* task : TaskMgr()->TakeTokenWaitingTasks()) {
        if (task->GetTaskState() == IRequestTask::TASK_STATE_CANCELED) {
            DestroyRequestTask(task);
            continue;
        }
        task->OnFailure(webrequest::RESPOND_OK, true);
        Deliver(task);
    }
    StartTaskProcessNotify();
}

bool CMeetingMgrRequestProcess::StartTaskProcessNotify() { return PostThreadMessage(MSG_RUN_QUEUE, 0, 0); }

bool CMeetingMgrRequestProcess::PaustTaskProcessNotify(bool pause) {
    // Noted at once, so that a reply arriving before the request thread has seen the message
    // is already held back.
    m_pauseRequested = pause;
    if (pause) {
        if (m_processState != PROCESS_PAUSED) m_interruptFlag = true;
        return PostThreadMessage(MSG_PAUSE, 0, 0);
    }
    return PostThreadMessage(MSG_RESUME, 0, 0);
}

bool CMeetingMgrRequestProcess::StopTaskProcessNotify() {
    m_interruptFlag = true;
    return PostThreadMessage(MSG_STOP, 0, 0);
}

uint32_t CMeetingMgrRequestProcess::Send(webrequest::RequestType type, const std::string& apiKey,
                                         const std::string& urlSuffix, const std::string& body, uint32_t bodyKind,
                                         bool bearer) {
    webrequest::IWebRequest* web = m_webRequest;
    if (!web) return 0;
    std::string url;
    if (!Data()->GetApiUrl(apiKey, &url) || url.empty()) {
        // Never send credentials or the token to a bare suffix.
        MM_LOG("no address for API key %s; request refused\n", apiKey.c_str());
        return 0;
    }
    url += urlSuffix;
    RequestTokenParam cred;
    Data()->GetRequestTokenParam(&cred);
    std::vector<std::string> lines;
    if (bearer) {
        RespondTokenInfo token;
        Data()->GetRespondTokenInfo(&token);
        lines.push_back("Client-Id:" + cred.oauthKey);
        lines.push_back("Authorization:bearer " + token.accessToken);
    } else {
        if (cred.oauthKey.empty() || cred.oauthSecret.empty()) return 0;
        std::string plain = cred.oauthKey + ":" + cred.oauthSecret;
        std::string encoded(CBase64::GetEncodeLen((int)plain.size()) + 1, '\0');
        int n = CBase64::EncodeBase64((const unsigned char*)plain.data(), (int)plain.size(),
                                      (unsigned char*)encoded.data(), (int)encoded.size());
        if (n <= 0) return 0;
        encoded.resize((size_t)n);
        lines.push_back("Authorization:Basic " + encoded);
    }
    lines.push_back(bodyKind == webrequest::BODY_JSON ? "Content-Type: application/json"
                                                      : "Content-Type: application/x-www-form-urlencoded");
    std::string language;
    Data()->GetAcceptLanguage(&language);
    lines.push_back("Accept-Language:" + language);

    std::vector<webrequest::HeaderItem> items;
    for (std::string& line : lines) {
        if (line.size() > 255) return 0;  // a header item holds at most 255 characters
        webrequest::HeaderItem item;
        item.length = (uint8_t)line.size();
        item.text = line.data();
        items.push_back(item);
    }
    webrequest::RequestHeader header;
    header.count = (uint8_t)items.size();
    header.items = items.data();

    webrequest::Request request;
    request.type = type;
    request.protocol = 2;
    request.replyKind = 1;
    request.header = &header;
    request.timeout = Data()->GetTimeOut();
    request.timeoutMs = Data()->GetTimeOutMs();
    request.url = url.c_str();
    request.param = (bearer && body.empty()) ? nullptr : body.c_str();
    request.bodyKind = bodyKind;
    return web->AsynRequest(&request, static_cast<webrequest::IRespondNotify*>(this));
}

uint32_t CMeetingMgrRequestProcess::NotNeedToken(webrequest::RequestType type, const std::string& apiKey,
                                                 const std::string& urlSuffix, const std::string& body,
                                                 uint32_t bodyKind) {
    return Send(type, apiKey, urlSuffix, body, bodyKind, false);
}

uint32_t CMeetingMgrRequestProcess::NeedToken(webrequest::RequestType type, const std::string& apiKey,
                                              const std::string& urlSuffix, const std::string& body,
                                              uint32_t bodyKind) {
    return Send(type, apiKey, urlSuffix, body, bodyKind, true);
}

uint32_t CMeetingMgrRequestProcess::QueryToken(webrequest::RequestType type, const std::string& apiKey,
                                               const std::string& urlSuffix, const std::string& body,
                                               uint32_t bodyKind) {
    uint32_t id = Send(type, apiKey, urlSuffix, body, bodyKind, false);
    if (id) TokenMgr()->SetState(CMeetingMgrTokenManager::TOKEN_STATE_QUERYING);
    return id;
}

uint32_t CMeetingMgrRequestProcess::RefreshToken() {
    RespondTokenInfo token;
    Data()->GetRespondTokenInfo(&token);
    if (token.refreshToken.empty()) return 0;
    RequestParam param;
    param.BuildForRefreshToken(token.refreshToken);
    CMeetingMgrRespondProcess* rp = CMeetingMgrRespondProcess::GetInstance();
    IRequestTask* task = AllocRequestTask<RespondTokenInfo>(
        [this](webrequest::RequestType t, const std::string& k, const std::string& s, const std::string& b,
               uint32_t bk) { return QueryToken(t, k, s, b, bk); },
        webrequest::REQUEST_POST, RequestApiUrl::QUERY_TOKEN, std::string(), param.formText, webrequest::BODY_FORM,
        [rp](const std::string& reply, RespondTokenInfo* info, RespondErrorInfo* err) {
            return rp->OnRefreshToken(reply, info, err);
        },
        nullptr, false);
    TokenMgr()->SetRefreshTaskID(task->taskId);
    TaskMgr()->InsertTask(task, 0);
    return task->taskId;
}

}  // namespace meetingmanager
