#include "framecore/base/WLock.h"

#include "framecore/base/WRetryEintr.h"

namespace WBASELIB {

WLock::WLock() {
    pthread_mutexattr_init(&m_attr);
    pthread_mutexattr_settype(&m_attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &m_attr);
}

WLock::~WLock() {
    pthread_mutex_destroy(&m_mutex);
    pthread_mutexattr_destroy(&m_attr);
}

int WLock::Lock() { return RetryOnEintr([this] { return pthread_mutex_lock(&m_mutex); }); }

int WLock::UnLock() { return RetryOnEintr([this] { return pthread_mutex_unlock(&m_mutex); }); }

bool WLock::TryLock() { return RetryOnEintr([this] { return pthread_mutex_trylock(&m_mutex); }) == 0; }

}  // namespace WBASELIB
