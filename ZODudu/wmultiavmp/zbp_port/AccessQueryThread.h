// The access-server query: before the signalling connection opens its session it asks one or
// more access servers over HTTP for the address of a signalling server and takes the first
// usable answer. AccessQueryThread runs one query: one HttpClientRunner per access URL does a
// blocking GET through the connection's HTTP client on a thread of its own, and the query's
// own thread collects their answers and hands the chosen address (empty when none) to the
// completion function. The query object is reused for every login and reconnection.
//
// Threads: Start and Stop run on the connection's callers' threads; each runner on its own
// thread; the collection and the completion on the query thread.
// Locks: AccessQueryThread::m_controlLock makes Start and Stop one at a time (the connection
// calls them from its callers' threads and from its executor thread); it is taken before
// m_lock. AccessQueryThread::m_lock guards the runner vector only. Stop holds it while it stops
// the runners (which wait for their threads; a runner's done function only posts a message,
// taking no lock); the query thread takes it to read a runner's result. The completion is
// called without any lock held; it may do its own work but must not call Start or Stop on its
// own query (they wait for the very thread the completion runs on).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/IZbpHttpClient.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

namespace zbp_port {

// One access server's request: a single GET on the runner's own thread.
class HttpClientRunner : public WBASELIB::WThread {
public:
    HttpClientRunner(int index, avcore::IZbpHttpClient* client, std::string requestUrl,
                     std::function<void(int)> done);
    ~HttpClientRunner() override;

    // The GET, then the answer's address into Result, then done(index); runs once.
    uint32_t ThreadProcEx() override;
    // Closes the pending GET (repeatedly, until the thread has left it) and waits for the thread.
    void Stop();

    int Index() const { return m_index; }
    // The address found, empty when none. Read it only after done has been called.
    const std::string& Result() const { return m_result; }

    // The address an access server's answer gives: "result" of a JSON object whose "code" is
    // the integer 0 and whose "result" is a non-empty string; empty for anything else.
    static std::string ParseAnswer(std::string_view body);

private:
    const int m_index;
    avcore::IZbpHttpClient* const m_client;
    const std::string m_requestUrl;
    const std::function<void(int)> m_done;
    std::string m_result;  // written by the runner thread before done
    std::mutex m_finishLock;
    std::condition_variable m_finishCond;
    bool m_finished = false;  // under m_finishLock: done has been called
};

class AccessQueryThread : public WBASELIB::WThread {
public:
    // Message of a runner that has finished: first parameter its index, second the query's
    // generation (a message of an earlier query is ignored).
    static constexpr uint32_t kMsgRunnerResult = 450;
    // The query gives up this long after its start, whatever the HTTP client's time-outs are.
    static constexpr uint32_t kQueryTimeoutMs = 5200;
    static constexpr uint32_t kPollMs = 100;

    using Completion = std::function<void(const std::string& address)>;
    explicit AccessQueryThread(Completion completion);
    // Stops the query without calling the completion, then deletes the runners.
    ~AccessQueryThread() override;

    // True when the text holds "http://", "https://", "HTTP://" or "HTTPS://" anywhere.
    static bool IsAccessUrlAddress(const std::string& address);
    // The GET of one access URL: the URL, then the query text with the token form-encoded.
    static std::string BuildRequestUrl(const std::string& accessUrl, const std::string& appId,
                                       const std::string& companyId, const std::string& token);

    // Ends any earlier query, then asks every access URL of the ";"-separated list (pieces
    // without a URL scheme are skipped). False, with nothing started and no completion to
    // come, when the list has no piece at all; true otherwise, also when every piece was
    // skipped (the query then ends by its time-out). Null texts read as empty.
    bool Start(avcore::IZbpHttpClient* client, const char* urlList, const char* appId, const char* userId,
               const char* companyId, const char* token);
    // Stops the runners and the query thread; a query still running has called its
    // completion (with an empty address, unless an answer came first) when Stop returns.
    void Stop();

    // A runner's done function: posts its result message to the query thread.
    void OnHttpRunnerResult(int index, uint32_t generation);

    uint32_t ThreadProcEx() override;

private:
    void StopRunners();
    void DeleteRunners();

    const Completion m_completion;
    WBASELIB::WLock m_controlLock;
    std::string m_appId, m_userId, m_companyId, m_token;  // under m_controlLock
    WBASELIB::WLock m_lock;
    std::vector<HttpClientRunner*> m_runners;  // under m_lock
    uint32_t m_generation = 0;                 // of the query started last; set before its thread starts
    uint64_t m_startTick = 0;                  // likewise
    std::atomic<bool> m_quiet{false};          // being destroyed: no completion
};

}  // namespace zbp_port
