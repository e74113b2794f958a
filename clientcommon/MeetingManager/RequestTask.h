// Request tasks of the web client: one per call of the web API, carrying the request (method,
// API key, URL suffix, body), the sender that hands it to the HTTP component, the parser of
// its reply, the result record and the caller's callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "clientcommon/WebRequest/WebRequestDefine.h"

namespace meetingmanager {

// Sender: (method, API key, URL suffix, body, body kind) -> request id of the HTTP component,
// 0 when nothing was sent.
using RequestSender = std::function<uint32_t(webrequest::RequestType, const std::string&, const std::string&,
                                             const std::string&, uint32_t)>;

// The next task id; ids start at 1 and grow by one per task of any result type.
uint32_t NextTaskID();

// The HTTP status of a reply's header text ("HTTP/1.1 403 Forbidden ..."), 0 when the text
// does not begin with a status line.
uint32_t StatusOfHeader(const std::string& header);

class IRequestTask {
public:
    enum TaskState {
        TASK_STATE_NORMAL = 0,    // waiting, or answered and ready for delivery
        TASK_STATE_RUNNING = 1,   // taken from the queue for sending
        TASK_STATE_CANCELED = 2,  // its result is never delivered
    };

    IRequestTask(bool needToken) : needToken(needToken), taskId(NextTaskID()) {}
    virtual ~IRequestTask() = default;

    void SetTaskSate(TaskState state) { taskState.store(state); }
    TaskState GetTaskState() const { return taskState.load(); }
    // Cancels unless already cancelled; never moves a cancelled task back.
    void Cancel() { taskState.store(TASK_STATE_CANCELED); }
    // Moves RUNNING or NORMAL to the given state; a cancelled task stays cancelled.
    void SetStateUnlessCanceled(TaskState state) {
        TaskState cur = taskState.load();
        while (cur != TASK_STATE_CANCELED && !taskState.compare_exchange_weak(cur, state)) {
        }
    }
    void SetPreviousResponseCode(uint32_t code) { previousResponseCode = code; }
    uint32_t GetPreviousResponseCode() const { return previousResponseCode; }

    virtual uint32_t DoRequest() = 0;
    // The reply's status line and header lines; notes the status and whether it is 401 or 403.
    virtual void OnHeader(const std::string& text) = 0;
    // The completion: the HTTP component's code and the reply body; runs the parser.
    virtual void OnRespond(uint32_t code, const std::string& reply) = 0;
    // Ends the task without a reply to parse (not sent, or no token could be had).
    virtual void OnFailure(uint32_t code, bool authFailed) = 0;
    virtual bool IsForbidden() = 0;
    virtual bool IsParseFailed() = 0;
    virtual void DoCallback() = 0;
    // A copy of the error record as it stands (the HTTP thread may still be writing it).
    RespondErrorInfo GetRespondErrorInfo() const {
        std::lock_guard<std::mutex> g(m_errorLock);
        return errorInfo;
    }
    // The HTTP method, so that the engine knows whether sending again is harmless.
    virtual webrequest::RequestType Method() const = 0;

    const bool needToken;
    const uint32_t taskId;
    // For the login and refresh requests: the token generation they belong to (Logout starts
    // a new one, which makes them stale); 0 for every other request.
    std::atomic<uint64_t> tokenGeneration{0};

protected:
    void SetErrorInfo(const RespondErrorInfo& info) {
        std::lock_guard<std::mutex> g(m_errorLock);
        errorInfo = info;
    }

    std::atomic<TaskState> taskState{TASK_STATE_NORMAL};
    std::atomic<uint32_t> previousResponseCode{0};
    mutable std::mutex m_errorLock;  // guards errorInfo; a leaf lock
    RespondErrorInfo errorInfo;
};

template <class T>
class CRequestTaskImp : public IRequestTask {
public:
    using Parser = std::function<bool(const std::string&, T*, RespondErrorInfo*)>;
    using Callback = std::function<void(uint32_t, T)>;

    CRequestTaskImp(RequestSender sender, webrequest::RequestType type, const std::string& apiKey,
                    const std::string& urlSuffix, const std::string& body, uint32_t bodyKind, Parser parser,
                    Callback callback, bool needToken)
        : IRequestTask(needToken),
          requestType(type),
          apiKey(apiKey),
          urlSuffix(urlSuffix),
          body(body),
          bodyKind(bodyKind),
          sender(std::move(sender)),
          parser(std::move(parser)),
          result(),
          callback(std::move(callback)) {}

    uint32_t DoRequest() override {
        if (!sender) return 0;
        forbidden = false;
        return sender(requestType, apiKey, urlSuffix, body, bodyKind);
    }

    void OnHeader(const std::string& text) override {
        uint32_t status = StatusOfHeader(text);
        RespondErrorInfo info = GetRespondErrorInfo();
        info.httpStatus = status;
        SetErrorInfo(info);
        forbidden = status == 401 || status == 403;
    }

    void OnRespond(uint32_t code, const std::string& reply) override {
        if (taskState.load() == TASK_STATE_RUNNING) SetStateUnlessCanceled(TASK_STATE_NORMAL);
        RespondErrorInfo info = GetRespondErrorInfo();
        info.curlCode = code;
        info.timedOut = code == webrequest::RESPOND_TIMED_OUT;
        parseFailed = !parser || !parser(reply, &result, &info);
        SetErrorInfo(info);
    }

    void OnFailure(uint32_t code, bool authFailed) override {
        if (taskState.load() == TASK_STATE_RUNNING) SetStateUnlessCanceled(TASK_STATE_NORMAL);
        RespondErrorInfo info = GetRespondErrorInfo();
        info.curlCode = code;
        info.authFailed = authFailed;
        SetErrorInfo(info);
        parseFailed = true;
    }

    bool IsForbidden() override { return forbidden; }
    bool IsParseFailed() override { return parseFailed; }

    void DoCallback() override {
        if (callback) callback(taskId, result);
    }

    webrequest::RequestType Method() const override { return requestType; }

    std::atomic<bool> forbidden{false};
    std::atomic<bool> parseFailed{false};
    const webrequest::RequestType requestType;
    const std::string apiKey;
    const std::string urlSuffix;
    const std::string body;
    const uint32_t bodyKind;
    RequestSender sender;
    Parser parser;
    T result;
    Callback callback;
};

// Makes a task in state NORMAL with both flags clear.
template <class T>
IRequestTask* AllocRequestTask(RequestSender sender, webrequest::RequestType type, const std::string& apiKey,
                               const std::string& urlSuffix, const std::string& body, uint32_t bodyKind,
                               typename CRequestTaskImp<T>::Parser parser,
                               typename CRequestTaskImp<T>::Callback callback, bool needToken) {
    return new CRequestTaskImp<T>(std::move(sender), type, apiKey, urlSuffix, body, bodyKind, std::move(parser),
                                  std::move(callback), needToken);
}

inline void DestroyRequestTask(IRequestTask* task) { delete task; }

}  // namespace meetingmanager
