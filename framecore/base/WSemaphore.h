// A counting semaphore with a maximum count, made of a mutex and a condition variable.
// Timed waits run on the monotonic drivable clock (WTime.h): a wall-clock step changes
// nothing, and an advanced test clock ends a wait promptly.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace WBASELIB {

constexpr uint32_t WSEM_WAIT_INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WSEM_WAIT_TIMEOUT = 258;

class WSemaphore {
public:
    WSemaphore(int32_t initialCount, int32_t maximumCount);
    virtual ~WSemaphore();
    WSemaphore(const WSemaphore&) = delete;
    WSemaphore& operator=(const WSemaphore&) = delete;

    // 0 when a count was taken; 258 (WSEM_WAIT_TIMEOUT) when the time-out passed or the
    // mutex or condition failed. 0xFFFFFFFF waits without limit, 0 only looks.
    uint32_t WaitSemaphore(uint32_t timeoutMs);
    // The same with the time-out counted from startTick (a GetTickCount reading) instead of
    // from the call: a wait for a deadline worked out before the call ends at that deadline
    // however late the call comes, at once when it has passed.
    uint32_t WaitSemaphoreFrom(uint32_t startTick, uint32_t timeoutMs);
    // Adds n counts, one at a time, stopping silently at the maximum. Always 1.
    int ReleaseSemaphore(int32_t n);

private:
    uint32_t Wait(uint32_t timeoutMs, bool fromStart, uint32_t startTick);

    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    int32_t m_count;
    int32_t m_max;
};

}  // namespace WBASELIB
