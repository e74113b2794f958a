#include "framecore/base/WSemaphore.h"

#include "framecore/base/WRetryEintr.h"
#include "framecore/base/WTime.h"

#include <cerrno>
#include <ctime>

namespace WBASELIB {

namespace {

int LockRetry(pthread_mutex_t* m) {
    return RetryOnEintr([m] { return pthread_mutex_lock(m); });
}

int UnlockRetry(pthread_mutex_t* m) {
    return RetryOnEintr([m] { return pthread_mutex_unlock(m); });
}

// Absolute CLOCK_MONOTONIC instant ms from now.
timespec MonotonicDeadline(uint32_t ms) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec > 999999999L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

}  // namespace

WSemaphore::WSemaphore(int32_t initialCount, int32_t maximumCount) : m_count(initialCount), m_max(maximumCount) {
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

WSemaphore::~WSemaphore() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

uint32_t WSemaphore::WaitSemaphore(uint32_t timeoutMs) { return Wait(timeoutMs, false, 0); }

uint32_t WSemaphore::WaitSemaphoreFrom(uint32_t startTick, uint32_t timeoutMs) {
    return Wait(timeoutMs, true, startTick);
}

uint32_t WSemaphore::Wait(uint32_t timeoutMs, bool fromStart, uint32_t startTick) {
    const bool unlimited = timeoutMs == WSEM_WAIT_INFINITE;
    if (LockRetry(&m_mutex) != 0) return WSEM_WAIT_TIMEOUT;
    uint32_t result = 0;
    bool timing = fromStart;
    uint32_t start = startTick;
    while (m_count <= 0) {
        int rc;
        if (unlimited) {
            rc = pthread_cond_wait(&m_cond, &m_mutex);
        } else {
            // The clock is read only once waiting is needed; a free count costs no reading.
            if (!timing) {
                timing = true;
                start = GetTickCount();
            }
            uint32_t elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs) {
                result = WSEM_WAIT_TIMEOUT;
                break;
            }
            // Sleep at most one real slice, then read the drivable clock again.
            timespec deadline = MonotonicDeadline(RealWaitSlice(timeoutMs - elapsed));
            rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
            if (rc == ETIMEDOUT) rc = 0;
        }
        if (rc != 0 && rc != EINTR) {
            result = WSEM_WAIT_TIMEOUT;
            break;
        }
    }
    if (result == 0) --m_count;
    UnlockRetry(&m_mutex);
    return result;
}

int WSemaphore::ReleaseSemaphore(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (LockRetry(&m_mutex) != 0) break;
        if (m_count >= m_max) {
            UnlockRetry(&m_mutex);
            break;
        }
        ++m_count;
        pthread_cond_signal(&m_cond);
        UnlockRetry(&m_mutex);
    }
    return 1;
}

}  // namespace WBASELIB
