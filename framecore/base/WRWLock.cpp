#include "framecore/base/WRWLock.h"

#include "framecore/base/WRetryEintr.h"

namespace WBASELIB {

WRWLock::WRWLock() { pthread_rwlock_init(&m_lock, nullptr); }
WRWLock::~WRWLock() { pthread_rwlock_destroy(&m_lock); }

int WRWLock::RDLock() { return RetryOnEintr([this] { return pthread_rwlock_rdlock(&m_lock); }); }
int WRWLock::RDUnLock() { return RetryOnEintr([this] { return pthread_rwlock_unlock(&m_lock); }); }
int WRWLock::WRLock() { return RetryOnEintr([this] { return pthread_rwlock_wrlock(&m_lock); }); }
int WRWLock::WRUnLock() { return RetryOnEintr([this] { return pthread_rwlock_unlock(&m_lock); }); }

}  // namespace WBASELIB
