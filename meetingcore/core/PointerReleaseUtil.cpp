#include "meetingcore/core/PointerReleaseUtil.h"

#include <mutex>
#include <pthread.h>

#include "framecore/framework/FrameUnknown.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

std::mutex g_instanceLock;
std::atomic<int64_t> g_stopCounter{0};

// The log lines print pointers and thread ids as 32-bit numbers.
unsigned ShortNumber(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}
unsigned ThisThread() {
    return static_cast<unsigned>(pthread_self());
}

}  // namespace

PointerReleaseUtil* PointerReleaseUtil::m_instance = nullptr;

PointerReleaseUtil* PointerReleaseUtil::GetInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (m_instance == nullptr)
        m_instance = new PointerReleaseUtil;
    return m_instance;
}

void PointerReleaseUtil::Release() {
    PointerReleaseUtil* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        instance = m_instance;
        m_instance = nullptr;
    }
    delete instance;
}

PointerReleaseUtil::PointerReleaseUtil() {
    m_queue.SetAllocator(&m_pool);
}

PointerReleaseUtil::~PointerReleaseUtil() {
    Stop();
    // Nothing is left once a started worker stopped; free whatever a worker never took.
    while (WBASE_MSG* msg = m_queue.PopMsg(0)) {
        if (msg->nMsgID == MSG_RELEASE)
            delete reinterpret_cast<ReleaseInfo*>(msg->lParam);
        m_pool.Free(msg);
    }
}

int PointerReleaseUtil::Check() {
    WBASELIB::WAutoLock guard(&m_lifeLock);
    if (m_stopping)
        return 0;
    if (m_started)
        return 1;
    if (!StartThread(true, nullptr))
        return 0;
    m_started = true;
    return 1;
}

int PointerReleaseUtil::ReleaseComoponentPointerLater(IUnknown* p, std::function<void(IUnknown*)> release) {
    WBASELIB::WAutoLock guard(&m_lifeLock);
    if (!m_started || m_stopping) {
        DesktopLogPrint(2, "PointerReleaseUtil::ReleaseComoponentPointerLater thread did not start.\n");
        return 0;
    }
    if (p == nullptr) {
        DesktopLogPrint(2, "PointerReleaseUtil::ReleaseComoponentPointerLater instance invalid.\n");
        return 0;
    }
    auto* info = new ReleaseInfo;
    info->pointer = p;
    if (release)
        info->release = [release = std::move(release)](void* pointer) { release(static_cast<IUnknown*>(pointer)); };
    DesktopLogPrint(2, "PointerReleaseUtil::ReleaseComoponentPointerLater instance 0x%u.\n", ShortNumber(p));
    if (PushMessage(MSG_RELEASE, REQUEST_COMPONENT_POINTER, reinterpret_cast<int64_t>(info)) == 0) {
        delete info;
        return 0;
    }
    return 1;
}

int PointerReleaseUtil::PushMessage(uint32_t msgID, uint64_t first, int64_t second) {
    const bool request = msgID != MSG_STOP;
    // Taken again by the callers that hold it already (the lock is recursive): a request is
    // either queued before the stop message or refused, never left behind it unhandled.
    WBASELIB::WAutoLock guard(&m_lifeLock);
    if (request && m_stopping)
        return 0;
    if (request && m_waiting.fetch_add(1) >= kMaxWaiting) {
        m_waiting.fetch_sub(1);
        return 0;
    }
    WBASE_MSG* msg = m_pool.Alloc();
    if (msg != nullptr) {
        msg->nMsgID = msgID;
        msg->wParam = first;
        msg->lParam = second;
        if (m_queue.PushMsg(msg))
            return 1;
        m_pool.Free(msg);
    }
    if (request)
        m_waiting.fetch_sub(1);
    return 0;
}

void PointerReleaseUtil::Stop() {
    {
        WBASELIB::WAutoLock guard(&m_lifeLock);
        if (!m_started || m_stopping)
            return;
        DesktopLogPrint(2, "PointerReleaseUtil::OnDestroy Ready stop thread .\n");
        m_stopping = true;
        // The queue keeps a place for this message, so it is always taken.
        PushMessage(MSG_STOP, 0, g_stopCounter.fetch_add(1));
    }
    StopThread();
}

uint32_t PointerReleaseUtil::ThreadProcEx() {
    DesktopLogPrint(2, "PointerReleaseUtil::ThreadProcEx thread(%u) started.\n", ThisThread());
    for (;;) {
        WBASE_MSG* msg = m_queue.PopMsg(0xFFFFFFFF);
        if (msg == nullptr)
            continue;
        const uint32_t id = msg->nMsgID;
        const uint64_t type = msg->wParam;
        const int64_t data = msg->lParam;
        m_pool.Free(msg);
        if (id == MSG_STOP)
            break;
        m_waiting.fetch_sub(1);
        OnReleaseInstance(static_cast<uint32_t>(type), data);
    }
    DesktopLogPrint(2, "PointerReleaseUtil::ThreadProcEx thread(%u) exited.\n", ThisThread());
    return 0;
}

void PointerReleaseUtil::OnReleaseInstance(uint32_t type, int64_t data) {
    DesktopLogPrint(2, "PointerReleaseUtil::OnReleaseInstance start type:%d, data:%ld, thread(%u).\n",
                    static_cast<int>(type), static_cast<long>(data), ThisThread());
    if (type == REQUEST_COMPONENT_POINTER || type == REQUEST_UNKNOWN_POINTER) {
        ReleaseInfo* info = reinterpret_cast<ReleaseInfo*>(data);
        if (info != nullptr && info->pointer != nullptr) {
            if (type == REQUEST_COMPONENT_POINTER) {
                DesktopLogPrint(2, "PointerReleaseUtil::OnReleaseInstance Com Pointer(0x%u) use func(%d).\n",
                                ShortNumber(info->pointer), info->release ? 1 : 0);
                if (info->release)
                    info->release(info->pointer);
                else
                    static_cast<IUnknown*>(info->pointer)->Release();
            } else {
                DesktopLogPrint(2, "PointerReleaseUtil::OnReleaseInstance Unknown Pointer(0x%u).\n",
                                ShortNumber(info->pointer));
                if (info->release)
                    info->release(info->pointer);
            }
        }
        delete info;
        m_handled.fetch_add(1);
    }
    DesktopLogPrint(2, "PointerReleaseUtil::OnReleaseInstance exit type:%d, data:%ld, thread(%u) .\n",
                    static_cast<int>(type), static_cast<long>(data), ThisThread());
}
