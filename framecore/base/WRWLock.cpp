#include "framecore/base/WRWLock.h"

#include <cerrno>

namespace WBASELIB {

namespace {
template <typename F>
int Retry(F f) {
    int rc;
    do {
        rc = f();
    } while (rc == EINTR);
    return rc;
}
}  // namespace

WRWLock::WRWLock() { pthread_rwlock_init(&m_lock, nullptr); }
WRWLock::~WRWLock() { pthread_rwlock_destroy(&m_lock); }

int WRWLock::RDLock() { return Retry([this] { return pthread_rwlock_rdlock(&m_lock); }); }
int WRWLock::RDUnLock() { return Retry([this] { return pthread_rwlock_unlock(&m_lock); }); }
int WRWLock::WRLock() { return Retry([this] { return pthread_rwlock_wrlock(&m_lock); }); }
int WRWLock::WRUnLock() { return Retry([this] { return pthread_rwlock_unlock(&m_lock); }); }

}  // namespace WBASELIB
