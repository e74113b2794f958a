// Locks shared by every native core: a recursive mutex and its scope guard.
#pragma once

#include <pthread.h>

namespace WBASELIB {

// A recursive POSIX mutex: the thread that holds it may take it again; every Lock needs
// its UnLock.
class WLock {
public:
    WLock();
    virtual ~WLock();
    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

    // The POSIX error code, 0 when done. Interrupted calls are retried.
    int Lock();
    int UnLock();
    // True when the lock was taken without waiting (also when this thread already holds it).
    bool TryLock();

private:
    pthread_mutexattr_t m_attr;
    pthread_mutex_t m_mutex;
};

// Takes the lock for the lifetime of the scope; a null lock is allowed and does nothing.
class WAutoLock {
public:
    explicit WAutoLock(WLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->Lock();
    }
    virtual ~WAutoLock() {
        if (m_lock) m_lock->UnLock();
    }
    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;

private:
    WLock* m_lock;
};

}  // namespace WBASELIB
