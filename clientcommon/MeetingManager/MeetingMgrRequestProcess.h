// The request thread of the web client: it sends waiting tasks through the HTTP component,
// receives the component's events on the component's thread, and starts token refreshes.
//
// The thread runs a pass over the queue only when asked, and asking again while a pass is
// pending costs nothing: a push, a token that became valid, a resume, a task that came back
// to the queue. Between passes it sleeps without a time-out (or until a scheduled token
// refresh is due). Pausing and resuming change one atomic state at once; no message carries
// them, so none can be lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "clientcommon/WebRequest/WebRequest.h"
#include "framecore/base/WThread.h"

namespace meetingmanager {

class IRequestTask;

class CMeetingMgrRequestProcess : public WBASELIB::WThread, public webrequest::IRespondNotify {
public:
    enum : uint32_t {
        MSG_RUN_QUEUE = 1,
        MSG_STOP = 4,
    };
    enum ProcessState { PROCESS_NOT_STARTED = 0, PROCESS_RUNNING = 1, PROCESS_PAUSED = 2, PROCESS_STOPPED = 3 };

    static CMeetingMgrRequestProcess* GetInstance();

    void InitWithWebRequest(webrequest::IWebRequest* webRequest);
    // Starts the request thread when it is not running (again after a stop).
    bool Start();

    uint32_t ThreadProcEx() override;

    void OnHeaderRespond(uint32_t requestId, char* text, uint32_t len) override;
    void OnDataRespond(uint32_t requestId, char* data, uint32_t len) override;
    void OnCompleteRespond(uint32_t requestId, uint32_t code, char* data, uint32_t len) override;

    // Asks for a pass (merged with one already pending). False only when it could not be
    // posted at all (the thread is stopping).
    bool StartTaskProcessNotify();
    // Pauses (true) or resumes (false) sending; a resume asks for a pass.
    bool PaustTaskProcessNotify(bool pause);
    bool StopTaskProcessNotify();

    // Senders. NotNeedToken and QueryToken carry the client's Basic credentials, NeedToken the
    // stored bearer token. Nothing is sent (0) for an API key the address file does not name.
    uint32_t NotNeedToken(webrequest::RequestType type, const std::string& apiKey, const std::string& urlSuffix,
                          const std::string& body, uint32_t bodyKind);
    uint32_t NeedToken(webrequest::RequestType type, const std::string& apiKey, const std::string& urlSuffix,
                       const std::string& body, uint32_t bodyKind);
    uint32_t QueryToken(webrequest::RequestType type, const std::string& apiKey, const std::string& urlSuffix,
                        const std::string& body, uint32_t bodyKind);
    // QueryToken for a login or refresh of a token generation: once sent, the state becomes
    // QUERYING only while that generation lasts (a Logout meanwhile leaves it NONE).
    uint32_t QueryToken(webrequest::RequestType type, const std::string& apiKey, const std::string& urlSuffix,
                        const std::string& body, uint32_t bodyKind, uint64_t generation);

    // Puts a refresh task for the stored refresh token at the head of the queue; its task id,
    // or 0 when there is no refresh token. While a refresh task is queued or out, that one
    // serves and its id is returned.
    uint32_t RefreshToken();

    int GetProcessState() const { return m_processState.load(); }
    // Passes over the queue completed since the process started.
    uint64_t PassCount() const { return m_passCount.load(); }
    // True when no pass is running or asked for: every push made before has been looked at.
    bool Idle() const { return !m_passPending.load() && !m_inPass.load(); }

private:
    CMeetingMgrRequestProcess() = default;
    uint32_t Send(webrequest::RequestType type, const std::string& apiKey, const std::string& urlSuffix,
                  const std::string& body, uint32_t bodyKind, bool bearer);
    void RunQueue();
    void OnRefreshFailed(uint64_t generation);
    void Deliver(IRequestTask* task);
    bool Paused() const { return m_processState.load() == PROCESS_PAUSED; }

    std::atomic<webrequest::IWebRequest*> m_webRequest{nullptr};
    std::atomic<int> m_processState{PROCESS_NOT_STARTED};
    std::atomic<bool> m_interruptFlag{false};
    std::atomic<bool> m_passPending{false};
    std::atomic<bool> m_inPass{false};  // set before m_passPending is cleared
    std::atomic<uint64_t> m_passCount{0};
};

}  // namespace meetingmanager
