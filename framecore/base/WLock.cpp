#include "framecore/base/WLock.h"

#include <cerrno>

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

int WLock::Lock() {
    int rc;
    do {
        rc = pthread_mutex_lock(&m_mutex);
    } while (rc == EINTR);
    return rc;
}

int WLock::UnLock() {
    int rc;
    do {
        rc = pthread_mutex_unlock(&m_mutex);
    } while (rc == EINTR);
    return rc;
}

bool WLock::TryLock() {
    int rc;
    do {
        rc = pthread_mutex_trylock(&m_mutex);
    } while (rc == EINTR);
    return rc == 0;
}

}  // namespace WBASELIB
