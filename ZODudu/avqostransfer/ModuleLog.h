// A media module's binding to its logger: a log manager and a logger id, set at run time by
// whoever registers the logger and read by every thread that writes a line. A line is written
// only while both are set and the logger's level admits it.
//
// The QoS layer's binding (g_qosLog, the logger "AVQuality") is shared by every class of the
// layer and by the bandwidth estimation's log hook; the QoS manager binds it when it registers
// the logger. Every line of the layer is an information line (level 1): with the logger at its
// default level 2 the layer writes nothing.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "framecore/framework/log/ZbLog.h"

namespace avqos_transfer {

class LogBinding {
public:
    constexpr LogBinding() = default;
    LogBinding(const LogBinding&) = delete;
    LogBinding& operator=(const LogBinding&) = delete;

    // Binds (or, with null and 0, unbinds) the logger; from any thread.
    void Bind(ZbMeeting::ILogMgr* mgr, int64_t loggerId) {
        m_id.store(loggerId, std::memory_order_release);
        m_mgr.store(mgr, std::memory_order_release);
    }
    ZbMeeting::ILogMgr* Mgr() const { return m_mgr.load(std::memory_order_acquire); }
    int64_t Id() const { return m_id.load(std::memory_order_acquire); }

    void WriteV(int level, const char* file, int line, const char* format, va_list args) const {
        ZbMeeting::LogWriteV(Mgr(), Id(), level, file, line, format, args);
    }
    void Write(int level, const char* file, int line, const char* format, ...) const
        __attribute__((format(printf, 5, 6))) {
        va_list args;
        va_start(args, format);
        WriteV(level, file, line, format, args);
        va_end(args);
    }

private:
    std::atomic<ZbMeeting::ILogMgr*> m_mgr{nullptr};
    std::atomic<int64_t> m_id{0};
};

// The QoS layer's logger.
extern LogBinding g_qosLog;

}  // namespace avqos_transfer

// One information line of the QoS layer.
#define AVQOS_LOG(...) ::avqos_transfer::g_qosLog.Write(::ZbMeeting::ZBLOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
