// A read-write lock: many readers or one writer.
#pragma once

#include <pthread.h>

namespace WBASELIB {

class WRWLock {
public:
    WRWLock();
    virtual ~WRWLock();
    WRWLock(const WRWLock&) = delete;
    WRWLock& operator=(const WRWLock&) = delete;

    // Each returns the POSIX error code (0 = done); interrupted calls are retried.
    int RDLock();
    int RDUnLock();
    int WRLock();
    int WRUnLock();

private:
    pthread_rwlock_t m_lock;
};

}  // namespace WBASELIB
