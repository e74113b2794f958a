// Temporary: the recursive lock of the base runtime until it is available.
#pragma once
#if __has_include("framecore/base/WLock.h")
#include "framecore/base/WLock.h"
#else
#include <mutex>
namespace WBASELIB {
class WLock {
public:
    virtual ~WLock() = default;
    int Lock() { m_m.lock(); return 0; }
    int UnLock() { m_m.unlock(); return 0; }
    bool TryLock() { return m_m.try_lock(); }
private:
    std::recursive_mutex m_m;
};
class WAutoLock {
public:
    explicit WAutoLock(WLock* l) : m_l(l) { if (m_l) m_l->Lock(); }
    ~WAutoLock() { if (m_l) m_l->UnLock(); }
    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;
private:
    WLock* m_l;
};
}  // namespace WBASELIB
#endif
