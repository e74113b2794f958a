#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"

#include <cstdint>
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
    m_passPending = false;
    ClearMsgQueue();
    return StartThread();
}

uint32_t CMeetingMgrRequestProcess::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg;
        // Asleep until asked for a pass, or until a scheduled token refresh is due. While
        // sending is paused a due refresh waits for the resume (which asks for a pass), so
        // it must not cut the sleep short.
        const uint32_t untilRefresh = Paused() ? UINT32_MAX : TokenMgr()->MsUntilDueRefresh();
        uint32_t r = WaitForThreadMsg(untilRefresh == UINT32_MAX ? 0xFFFFFFFFu : untilRefresh, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r == WBASELIB::WTHREAD_WAIT_MSG) {
            if (msg.nMsgID == MSG_STOP) {
                m_processState = PROCESS_STOPPED;
                return 0;
            }
            if (msg.nMsgID == MSG_RUN_QUEUE) {
                m_inPass = true;
                m_passPending = false;  // changes from here on ask for another pass
                RunQueue();
                m_inPass = false;
            }
        }
        if (!Paused() && TokenMgr()->TakeDueRefresh()) RefreshToken();
    }
    return 0;
}

void CMeetingMgrRequestProcess::RunQueue() {
    int state = PROCESS_NOT_STARTED;
    m_processState.compare_exchange_strong(state, PROCESS_RUNNING);
    if (state == PROCESS_PAUSED || state == PROCESS_STOPPED) return;
    // The pass holds the queue's lock throughout, so that no task it looks at can be taken
    // or destroyed meanwhile. It goes over the queue once; tasks that wait for a token stay
    // where they are until the token state changes.
    WBASELIB::WAutoLock hold(TaskMgr()->GetLock());
    bool tokenWaiters = false;
    for (IRequestTask* task : TaskMgr()->WaitingTasks()) {
        if (IsStopRequested() || m_interruptFlag || Paused()) break;
        if (task->GetTaskState() == IRequestTask::TASK_STATE_CANCELED) {
            // Nobody wants the result any more: drop it without sending.
            TaskMgr()->FinishTask(task);
            DestroyRequestTask(task);
            continue;
        }
        if (task->needToken && TokenMgr()->GetState() != CMeetingMgrTokenManager::TOKEN_STATE_VALID) {
            tokenWaiters = true;
            continue;
        }
        task->SetStateUnlessCanceled(IRequestTask::TASK_STATE_RUNNING);
        uint32_t requestId = TaskMgr()->SendTask(task);
        if (requestId) {
            MM_LOG("Request Task : task ID:%u,request ID:%u.\n", task->taskId, requestId);
        } else {
            // The request could not be sent (unknown API key, no credentials, component
            // refused it): answer the caller with that instead of retrying for ever.
            TaskMgr()->FinishTask(task);
            task->OnFailure(webrequest::RESPOND_BAD_REQUEST, false);
            Deliver(task);
        }
    }
    if (tokenWaiters && TokenMgr()->GetState() == CMeetingMgrTokenManager::TOKEN_STATE_NONE &&
        TokenMgr()->GetRefreshTaskID() == 0)
        RefreshToken();  // a stored refresh token may still get one; without it nothing happens
    ++m_passCount;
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
    // A reply that arrived is always handed on. Only a request that got none may go out
    // again: a GET while the network is paused (sending it twice is harmless), and a request
    // whose token the server refused (it did not act on it).
    if (code != webrequest::RESPOND_OK && Paused() && task->Method() == webrequest::REQUEST_GET &&
        task->tokenGeneration == 0) {
        TaskMgr()->BackToQueue(task);  // sent again once the network is back
        return;
    }
    if (code == webrequest::RESPOND_OK && task->needToken && task->IsForbidden() &&
        task->GetPreviousResponseCode() != 403) {
        // The server refused the token: refresh it once for this task and send the task again
        // with the new token. A refresh already under way serves it as well.
        task->SetPreviousResponseCode(403);
        if (TokenMgr()->GetState() == CMeetingMgrTokenManager::TOKEN_STATE_VALID) RefreshToken();
        TaskMgr()->BackToQueue(task);
        return;
    }
    task->OnRespond(code, data ? std::string(data, len) : std::string());
    const uint32_t refreshId = TokenMgr()->GetRefreshTaskID();
    if (refreshId && task->taskId == refreshId && (task->IsParseFailed() || task->IsForbidden())) {
        MM_LOG("refresh token fail!\n");
        const uint64_t generation = task->tokenGeneration;
        TaskMgr()->FinishTask(task);
        DestroyRequestTask(task);
        OnRefreshFailed(generation);
        return;
    }
    CMainThreadWndProcess::GetInstance()->RunToMainThread(task);
}

void CMeetingMgrRequestProcess::OnRefreshFailed(uint64_t generation) {
    switch (TokenMgr()->NoteRefreshFailure(generation)) {
    case CMeetingMgrTokenManager::RefreshFailure::Stale: return;
    case CMeetingMgrTokenManager::RefreshFailure::Retry:
        // Wakes the request thread, which then sleeps until the retry is due.
        StartTaskProcessNotify();
        return;
    case CMeetingMgrTokenManager::RefreshFailure::GiveUp: break;
    }
    WBASELIB::WAutoLock hold(TaskMgr()->GetLock());
    // Out of retries: the token is useless. Tasks waiting for it fail with an authorisation
    // error; later ones wait for the next login.
    MM_LOG("token refresh failed for good; failing the tasks that wait for a token\n");
    for (IRequestTask* task : TaskMgr()->TakeTokenWaitingTasks()) {
        if (task->GetTaskState() == IRequestTask::TASK_STATE_CANCELED) {
            DestroyRequestTask(task);
            continue;
        }
        task->OnFailure(webrequest::RESPOND_OK, true);
        Deliver(task);
    }
}

bool CMeetingMgrRequestProcess::StartTaskProcessNotify() {
    if (m_passPending.exchange(true)) return true;  // one is pending already
    if (PostThreadMessage(MSG_RUN_QUEUE, 0, 0)) return true;
    m_passPending = false;
    return false;
}

bool CMeetingMgrRequestProcess::PaustTaskProcessNotify(bool pause) {
    if (pause) {
        int state = m_processState.load();
        while (state != PROCESS_STOPPED && state != PROCESS_PAUSED &&
               !m_processState.compare_exchange_weak(state, PROCESS_PAUSED)) {
        }
        if (state != PROCESS_STOPPED) m_interruptFlag = true;  // a pass under way stops
        return state != PROCESS_STOPPED;
    }
    int paused = PROCESS_PAUSED;
    if (!m_processState.compare_exchange_strong(paused, PROCESS_RUNNING)) return paused != PROCESS_STOPPED;
    m_interruptFlag = false;
    return StartTaskProcessNotify();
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
        if (line.size() > webrequest::kMaxHeaderLine) return 0;  // no server would take it
        webrequest::HeaderItem item;
        item.length = (uint16_t)line.size();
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
    return QueryToken(type, apiKey, urlSuffix, body, bodyKind, TokenMgr()->Generation());
}

uint32_t CMeetingMgrRequestProcess::QueryToken(webrequest::RequestType type, const std::string& apiKey,
                                               const std::string& urlSuffix, const std::string& body,
                                               uint32_t bodyKind, uint64_t generation) {
    uint32_t id = Send(type, apiKey, urlSuffix, body, bodyKind, false);
    if (id) TokenMgr()->MarkQuerying(generation);
    return id;
}

uint32_t CMeetingMgrRequestProcess::RefreshToken() {
    // One refresh at a time: requests whose token was refused together share it (a refresh
    // token may be good for one use only). The queue's lock makes look-up and insert one step.
    WBASELIB::WAutoLock hold(TaskMgr()->GetLock());
    const uint32_t pending = TokenMgr()->GetRefreshTaskID();
    if (pending && TaskMgr()->GetTask(pending)) return pending;
    const uint64_t generation = TokenMgr()->Generation();
    RespondTokenInfo token;
    Data()->GetRespondTokenInfo(&token);
    if (token.refreshToken.empty()) return 0;
    RequestParam param;
    param.BuildForRefreshToken(token.refreshToken);
    CMeetingMgrRespondProcess* rp = CMeetingMgrRespondProcess::GetInstance();
    IRequestTask* task = AllocRequestTask<RespondTokenInfo>(
        [this, generation](webrequest::RequestType t, const std::string& k, const std::string& s,
                           const std::string& b, uint32_t bk) { return QueryToken(t, k, s, b, bk, generation); },
        webrequest::REQUEST_POST, RequestApiUrl::QUERY_TOKEN, std::string(), param.formText, webrequest::BODY_FORM,
        [rp, generation](const std::string& reply, RespondTokenInfo* info, RespondErrorInfo* err) {
            return rp->OnRefreshToken(reply, info, err, generation);
        },
        nullptr, false);
    task->tokenGeneration = generation;
    TokenMgr()->SetRefreshTaskID(task->taskId);
    TaskMgr()->InsertTask(task, 0);
    return task->taskId;
}

}  // namespace meetingmanager
