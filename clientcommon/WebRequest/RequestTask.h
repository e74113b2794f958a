// A request task: one thread per request that runs up to four attempts and reports the
// reply's header, body and completion to its manager, then asks the manager to release it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clientcommon/WebRequest/RequestOperate.h"
#include "clientcommon/WebRequest/WebRequestDefine.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WThread.h"

namespace webrequest {

// Message of a manager thread: the task whose id is wParam has ended.
constexpr uint32_t MSG_TASK_OVER = 3;
// Message id of the manager's own notification record.
constexpr uint32_t MSG_TASK_EVENT = 10241;
// Attempts per request.
constexpr uint32_t kMaxAttempts = 4;

// Settings of the component that every task copies.
struct TaskSettings {
    std::string caBundle;
    std::vector<std::string> resolves;  // "host:port:address"
};

class CRequestTask : public WBASELIB::WThread, public IRequestTaskSink {
public:
    // Makes a task for a URL beginning with "http://" or "https://" (case-sensitive) and a
    // method 1 to 4; null otherwise. Takes the next id and deep-copies the request.
    static CRequestTask* CreateTask(const Request& request, const TaskSettings& settings);
    // Where the id counter continues (0 is skipped); lets tests cross the 16-bit boundary.
    static void SetNextId(uint32_t next);
    ~CRequestTask() override;

    uint32_t GetId() const { return m_id; }
    uint32_t GetProtocol() const { return m_request.protocol; }
    uint32_t GetTimeoutMs() const { return m_request.timeoutMs; }

    // Where events go (the manager's record, called directly on this thread) and which thread
    // receives the task-over message.
    void SetManager(const WBASE_NOTIFY& notify, WBASELIB::WThread* manager);

    // The result (0 reply, else a failure code), the reply body and its length.
    void GetRespondData(uint32_t* result, const char** data, uint32_t* length) const;
    uint32_t GetHttpStatus() const;

    uint32_t ThreadProcEx() override;

    void Header_Respond_Data(const char* text, uint32_t size) override;
    void Respond_Data(const char* text, uint32_t size) override;
    bool IsStopping() const override { return IsStopRequested(); }

protected:
    CRequestTask(uint32_t id, const Request& request, const TaskSettings& settings, uint32_t protocol);

private:
    void Notify(uint32_t kind, const char* data, uint32_t length);

    uint32_t m_id;
    RequestCopy m_request;
    std::unique_ptr<CRequestOperateImp> m_operate;
    uint32_t m_result = RESPOND_NO_REPLY;
    WBASE_NOTIFY m_notify{};
    WBASELIB::WThread* m_manager = nullptr;
};

class CUrlHttpRequestTask : public CRequestTask {
public:
    CUrlHttpRequestTask(uint32_t id, const Request& request, const TaskSettings& settings)
        : CRequestTask(id, request, settings, 1) {}
};

class CUrlHttpsRequestTask : public CRequestTask {
public:
    CUrlHttpsRequestTask(uint32_t id, const Request& request, const TaskSettings& settings)
        : CRequestTask(id, request, settings, 2) {}
};

// The name-lookup overrides registered for the URL's host and port ("host:port:address").
std::vector<std::string> ResolvesFor(const char* url);

// Task events reach the manager as ((uint64)id << 16) | kind, so ids keep all 32 bits.
inline uint64_t MakeTaskEvent(uint32_t id, uint32_t kind) { return ((uint64_t)id << 16) | (kind & 0xFFFF); }

}  // namespace webrequest
