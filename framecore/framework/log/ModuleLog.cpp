#include "framecore/framework/log/ModuleLog.h"

#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/WLogAllocator.h"

namespace {
// Moves on each time a log allocator ends; a bound log of an earlier epoch is freed.
std::atomic<uint64_t> g_epoch{1};
}  // namespace

void CModuleLog::ForgetAll() { g_epoch.fetch_add(1); }

void CModuleLog::Bind(IComponentFactory* factory) {
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (m_bound != nullptr && m_boundEpoch != g_epoch.load()) {
        // Freed with its allocator: forgotten, not released.
        IWLog* expected = m_bound;
        m_log.compare_exchange_strong(expected, nullptr);
        m_bound = nullptr;
    }
    if (m_bound != nullptr || factory == nullptr) return;
    const uint64_t epoch = g_epoch.load();
    IWLog* log = nullptr;
    if (SUCCEEDED(FWInitExLogger(factory, m_name, m_level, m_mode, &log)) && log != nullptr) {
        m_bound = log;
        m_boundEpoch = epoch;
        m_logEpoch.store(epoch);
        m_log.store(log);
    }
}

void CModuleLog::Release() {
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (m_bound == nullptr) return;
    IWLog* expected = m_bound;
    m_log.compare_exchange_strong(expected, nullptr);
    if (m_boundEpoch == g_epoch.load()) FWReleaseExLogger(m_bound);
    m_bound = nullptr;
}

void CModuleLog::PrintV(const char* format, va_list args) {
    IWLog* log = m_log.load();
    if (log == nullptr || format == nullptr) return;
    // A bound log whose allocator has ended is not written to (a log set through Set is).
    const uint64_t epoch = m_logEpoch.load();
    if (epoch != 0 && epoch != g_epoch.load()) return;
    log->RealPrintA2(format, args);
}
