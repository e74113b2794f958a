#include "framecore/framework/log/ModuleLog.h"

#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/WLogAllocator.h"

void CModuleLog::Bind(IComponentFactory* factory) {
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (m_bound != nullptr || factory == nullptr) return;
    IWLog* log = nullptr;
    if (SUCCEEDED(FWInitExLogger(factory, m_name, m_level, m_mode, &log)) && log != nullptr) {
        m_bound = log;
        m_log.store(log);
    }
}

void CModuleLog::Release() {
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (m_bound == nullptr) return;
    IWLog* expected = m_bound;
    m_log.compare_exchange_strong(expected, nullptr);
    FWReleaseExLogger(m_bound);
    m_bound = nullptr;
}

void CModuleLog::PrintV(const char* format, va_list args) {
    IWLog* log = m_log.load();
    if (log == nullptr || format == nullptr) return;
    log->RealPrintA2(format, args);
}
