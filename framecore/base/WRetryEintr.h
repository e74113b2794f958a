// Internal to the base library's lock and semaphore sources.
#pragma once

#include <cerrno>

namespace WBASELIB {

// Calls a pthread function again as long as it answers EINTR; returns its last answer.
template <typename F>
inline int RetryOnEintr(F call) {
    int rc;
    do {
        rc = call();
    } while (rc == EINTR);
    return rc;
}

}  // namespace WBASELIB
