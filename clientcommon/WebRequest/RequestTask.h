// A request task: the component's copy of one request and its attempts. The task itself runs
// nothing: its manager's transfer loop drives every attempt on the loop's thread, asks the
// task how an attempt ended and reports the reply's header, body and completion.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clientcommon/WebRequest/RequestOperate.h"
#include "clientcommon/WebRequest/WebRequestDefine.h"

namespace webrequest {

// Attempts per request. Only a GET, or an attempt that failed before anything was sent, is
// tried again.
constexpr uint32_t kMaxAttempts = 4;

// Settings of the component that every task copies.
struct TaskSettings {
    std::string caBundle;
    std::vector<std::string> resolves;  // "host:port:address"
};

// The component's libcurl share handle: name lookups and TLS sessions are shared by every
// transfer of the component (connections are pooled per transfer loop, see
// RequestTaskManager.h). Locks: one mutex per kind of shared data, taken and released by
// libcurl around its own use only.
class CurlShare {
public:
    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;
    void* Handle() const { return m_share; }

private:
    static void Lock(void* handle, int data, int access, void* self);
    static void Unlock(void* handle, int data, void* self);
    void* m_share = nullptr;
    std::mutex m_locks[8];
};

class CRequestTask {
public:
    // Makes a task for a URL beginning with "http://" or "https://" (case-sensitive), a
    // method 1 to 4 and header lines of at most kMaxHeaderLine characters; null otherwise.
    // Takes the next id and deep-copies the request.
    static CRequestTask* CreateTask(const Request& request, const TaskSettings& settings);
    // Where the id counter continues (0 is skipped); lets tests cross the 16-bit boundary.
    static void SetNextId(uint32_t next);
    virtual ~CRequestTask();

    uint32_t GetId() const { return m_id; }
    uint32_t GetProtocol() const { return m_request.protocol; }
    uint32_t GetTimeoutMs() const { return m_request.timeoutMs; }

    // Prepares the next attempt on the easy handle `easy`; false when it cannot be made.
    bool StartAttempt(void* easy, void* share);
    // Judges the attempt that ended with `code` (a CURLcode) and logs it.
    AttemptEnd EndAttempt(int code);
    // The handle of the attempt under way (null between attempts).
    void* Handle() const { return m_operate->Handle(); }
    // Gives up the handle of the attempt that ended (another attempt follows).
    void ReleaseHandle();
    // Ends the last attempt: the handle is given up and the name-lookup overrides reset.
    void Finish();

    // The result (0 reply, else a failure code), the reply body and its length.
    void GetRespondData(uint32_t* result, const char** data, uint32_t* length) const;
    uint32_t GetHttpStatus() const;
    const std::string& ReplyHeader() const { return m_operate->ReplyHeader(); }

protected:
    CRequestTask(uint32_t id, const RequestCopy& request, const TaskSettings& settings, uint32_t protocol);

private:
    uint32_t m_id;
    RequestCopy m_request;
    std::unique_ptr<CRequestOperateImp> m_operate;
    uint32_t m_attempt = 0;
};

class CUrlHttpRequestTask : public CRequestTask {
public:
    CUrlHttpRequestTask(uint32_t id, const RequestCopy& request, const TaskSettings& settings)
        : CRequestTask(id, request, settings, 1) {}
};

class CUrlHttpsRequestTask : public CRequestTask {
public:
    CUrlHttpsRequestTask(uint32_t id, const RequestCopy& request, const TaskSettings& settings)
        : CRequestTask(id, request, settings, 2) {}
};

// The name-lookup overrides registered for the URL's host and port ("host:port:address").
std::vector<std::string> ResolvesFor(const char* url);

// libcurl's process-wide set-up, done once before the first handle is made.
void CurlGlobalInit();

}  // namespace webrequest
