#include "ZODudu/WAVDevice/AVDeviceLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "framecore/framework/log/LogBindings.h"

namespace av_device {

std::atomic<ZbMeeting::ILogMgr*> g_avdev_log_mgr{nullptr};
std::atomic<int64_t> g_avdev_logger_id{0};

namespace {
std::mutex g_bindLock;   // makes binding and releasing one step each
}

HRESULT AVDevice_InitLog(IComponentFactory* factory) {
    std::lock_guard<std::mutex> guard(g_bindLock);
    if (g_avdev_log_mgr.load() != nullptr) return S_OK;
    ZbMeeting::ILogMgr* mgr = nullptr;
    int64_t id = 0;
    const HRESULT hr = FWInitZBLogger2(factory, "ZMAVDev", ZbMeeting::ZBLOG_MODE_FILE, &mgr, &id);
    if (SUCCEEDED(hr) && mgr != nullptr && id != 0) {
        // The id first: a writer that sees the manager sees its id.
        g_avdev_logger_id.store(id, std::memory_order_release);
        g_avdev_log_mgr.store(mgr, std::memory_order_release);
    }
    return hr;
}

void AVDevice_ReleaseLog() {
    std::lock_guard<std::mutex> guard(g_bindLock);
    if (g_avdev_log_mgr.load() == nullptr) return;
    // Cleared before the logger goes, so a line written meanwhile finds no binding.
    g_avdev_log_mgr.store(nullptr, std::memory_order_release);
    FWReleaseZBLogger2(g_avdev_logger_id.exchange(0));
}

}  // namespace av_device

void AVDevice_LogPrint(const char* file, int line, const char* format, ...) {
    ZbMeeting::ILogMgr* mgr = av_device::g_avdev_log_mgr.load(std::memory_order_acquire);
    const int64_t id = av_device::g_avdev_logger_id.load(std::memory_order_acquire);
    if (mgr == nullptr || id == 0 || format == nullptr || mgr->GetLogLevel(id) > ZbMeeting::ZBLOG_TRACE) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZbMeeting::ILogMessage* msg = mgr->CreateLogMsg(id, ZbMeeting::ZBLOG_TRACE, file, static_cast<uint32_t>(line));
    if (msg == nullptr) return;
    ZbMeeting::LogMessageFormat(msg, "%s", text);
    delete msg;   // hands the line to the logger
}
