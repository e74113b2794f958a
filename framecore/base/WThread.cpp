#include "framecore/base/WThread.h"

#include "framecore/base/WTime.h"

#include <algorithm>

namespace WBASELIB {

namespace {
constexpr uint32_t kMsgWaitSlice = 50;   // a waiting body notices the stop flag this often
constexpr uint32_t kExitWaitSlice = 10;
}  // namespace

WThread::WThread() : m_msgQueue(WTHREAD_QUEUE_CAPACITY) {}

WThread::~WThread() {
    pthread_t h = m_hThread.load();
    if (h) {
        if (pthread_equal(h, pthread_self())) {
            pthread_detach(h);
        } else {
            // The thread must not delete the object we are destroying.
            m_bAutoDelete.store(false);
            m_bStop.store(true, std::memory_order_release);
            PostQuit();
            pthread_join(h, nullptr);
        }
        m_hThread.store(0);
    }
    ClearMsgQueue();
}

void* WThread::ThreadEntry(void* arg) {
    WThread* self = static_cast<WThread*>(arg);
    // Wait until StartThread has stored the handle.
    self->m_startLock.Lock();
    self->m_startLock.UnLock();
    self->m_dwExitCode.store(self->ThreadProcEx());
    if (self->m_bAutoDelete.load()) delete self;
    return nullptr;
}

bool WThread::StartThread(bool, void*) {
    WAutoLock guard(&m_startLock);
    if (m_hThread.load()) return true;
    m_bStop.store(false, std::memory_order_release);
    pthread_t h;
    if (pthread_create(&h, nullptr, &WThread::ThreadEntry, this) != 0) return false;
    m_hThread.store(h);
    return true;
}

void WThread::SetAutoDelete(bool autoDelete) { m_bAutoDelete.store(autoDelete); }
int WThread::Suspend() { return 0; }
int WThread::Resume() { return 0; }
int WThread::SetPriority(int) { return 0; }

int WThread::GetExitCode(uint32_t* exitCode) {
    if (exitCode) *exitCode = m_dwExitCode.load();
    return 1;
}

void WThread::PostQuit() { PostThreadMessage(this, WBASE_MSG_QUIT, 0, 0); }

void WThread::SetStop() {
    if (!m_hThread.load()) return;
    m_bStop.store(true, std::memory_order_release);
    PostQuit();
}

void WThread::StopThread() {
    SetStop();
    pthread_t h = m_hThread.load();
    if (h) {
        if (pthread_equal(h, pthread_self())) return;
        pthread_join(h, nullptr);
    }
    ClearMsgQueue();
    m_hThread.store(0);
}

uint32_t WThread::ThreadProcEx() { return 0; }
pthread_t WThread::GetThreadID() { return m_hThread.load(); }
bool WThread::IsStarted() { return m_hThread.load() != 0; }

bool WThread::PostThreadMessage(WThread* target, uint32_t msgID, uint64_t wParam, int64_t lParam) {
    if (!target) return false;
    WBASE_MSG m{};
    m.nMsgID = msgID;
    m.wParam = wParam;
    m.lParam = lParam;
    return target->m_msgQueue.Push(m);
}

uint32_t WThread::PostThreadMessages(WThread* target, const WBASE_MSG* msgs, uint32_t n) {
    if (!target || !msgs) return 0;
    return target->m_msgQueue.PushSome(msgs, n);
}

uint32_t WThread::WaitForThreadMsg(uint32_t timeoutMs, WBASE_MSG* out) {
    const bool unlimited = timeoutMs == WTHREAD_WAIT_INFINITE;
    // A message already waiting is taken without reading the clock; a wait without limit
    // looks and goes to sleep with one take of the queue's lock.
    uint32_t wait = unlimited ? kMsgWaitSlice : 0;
    uint32_t start = 0;
    for (;;) {
        WBASE_MSG m;
        const bool got = m_msgQueue.Pop(&m, wait);
        if (m_bStop.load(std::memory_order_acquire)) return WTHREAD_WAIT_STOP;
        if (got) {
            if (out) *out = m;
            return WTHREAD_WAIT_MSG;
        }
        if (timeoutMs == 0) return WTHREAD_WAIT_TIMEOUT;
        if (unlimited) {
            wait = kMsgWaitSlice;
            continue;
        }
        if (wait == 0) {
            start = GetTickCount();
            wait = std::min(timeoutMs, kMsgWaitSlice);
            continue;
        }
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return WTHREAD_WAIT_TIMEOUT;
        wait = std::min(timeoutMs - elapsed, kMsgWaitSlice);
    }
}

bool WThread::PeekMessage(WBASE_MSG* out, void*, uint32_t, uint32_t, uint32_t) {
    WBASE_MSG m;
    if (!m_msgQueue.Pop(&m, 0)) return false;
    if (out) *out = m;
    return true;
}

uint32_t WThread::WaitForThreadExit(uint32_t timeoutMs) {
    if (m_bStop.load(std::memory_order_acquire)) return WTHREAD_WAIT_STOP;
    const bool unlimited = timeoutMs == WTHREAD_WAIT_INFINITE;
    if (timeoutMs == 0) {
        // Look once more after about a millisecond.
        Sleep(1);
        return m_bStop.load(std::memory_order_acquire) ? WTHREAD_WAIT_STOP : WTHREAD_WAIT_TIMEOUT;
    }
    const uint32_t start = GetTickCount();
    uint32_t slice = unlimited ? kExitWaitSlice : std::min(timeoutMs, kExitWaitSlice);
    for (;;) {
        Sleep(RealWaitSlice(slice));
        if (m_bStop.load(std::memory_order_acquire)) return WTHREAD_WAIT_STOP;
        if (unlimited) continue;
        uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return WTHREAD_WAIT_TIMEOUT;
        slice = std::min(timeoutMs - elapsed, kExitWaitSlice);
    }
}

void WThread::ClearMsgQueue() {
    m_msgQueue.Drain([](const WBASE_MSG&) {});
}

void WThread::GetThreadMsgNotify(WBASE_NOTIFY& out, uint32_t msgID) {
    out.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out.pCallback = &WThread::ThreadMsgCallback;
    out.nMsgID = msgID;
    out.dwUserData = reinterpret_cast<uint64_t>(this);
}

int WThread::ThreadMsgCallback(uint32_t msgID, uint64_t event, int64_t source, uint32_t, uint64_t userData) {
    return PostThreadMessage(reinterpret_cast<WThread*>(userData), msgID, event, source) ? 1 : 0;
}

}  // namespace WBASELIB
