#include "framecore/framework/log/LogBindings.h"

#include <mutex>

#include "framecore/framework/FrameLog.h"
#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/WLogAllocator.h"

std::atomic<ZbMeeting::ILogMgr*> g_zb_log_mgr{nullptr};
std::atomic<int64_t> g_zb_logger_id{0};
ILogCenter* g_zb_log_center = nullptr;
int64_t g_zb_logger_id_count = 0;
IWLog* g_pFrameLog = nullptr;

namespace {
// Guards g_zb_log_center, g_zb_logger_id_count and g_pFrameLog, and makes binding the
// framework's own logger one step.
std::recursive_mutex g_bindLock;
}  // namespace

HRESULT FWInitZBLogger2(IComponentFactory* factory, const char* name, int32_t mode, ZbMeeting::ILogMgr** outMgr,
                        int64_t* outId) {
    if (factory == nullptr || name == nullptr || outMgr == nullptr || outId == nullptr) return E_FAIL;
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    if (g_zb_log_center == nullptr) {
        HRESULT hr = factory->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&g_zb_log_center));
        if (FAILED(hr)) {
            g_zb_log_center = nullptr;
            return hr;
        }
        if (g_zb_log_center == nullptr) return E_FAIL;
    }
    *outMgr = g_zb_log_center->GetLogMgr();
    *outId = g_zb_log_center->RegisterLogger(name, mode, ZbMeeting::ZBLOG_TRACE, nullptr);
    if (*outId != 0) {
        ++g_zb_logger_id_count;
        return S_OK;
    }
    *outMgr = nullptr;
    if (g_zb_logger_id_count <= 0) {
        g_zb_log_center->Release();
        g_zb_log_center = nullptr;
        g_zb_logger_id_count = 0;
    }
    return E_INVALIDARG;
}

namespace {
// Lines of the framework code written with FRAME_LOG go to the framework's own logger.
void FrameCoreSink(int level, const char* file, int line, const char* text) {
    const ZbMeeting::LogLevel lv = static_cast<ZbMeeting::LogLevel>(level);
    ZbMeeting::ILogMgr* mgr = g_zb_log_mgr.load(std::memory_order_acquire);
    const int64_t id = g_zb_logger_id.load(std::memory_order_acquire);
    if (mgr == nullptr || id == 0 || mgr->GetLogLevel(id) > lv) return;
    ZbMeeting::ILogMessage* msg = mgr->CreateLogMsg(id, lv, file, static_cast<uint32_t>(line));
    ZbMeeting::LogMessageFormat(msg, "%s", text);
    delete msg;
}
}  // namespace

HRESULT FWInitZBLogger(IComponentFactory* factory, const char* name, int32_t mode) {
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    if (factory == nullptr || name == nullptr || g_zb_log_mgr.load() != nullptr) return E_FAIL;
    ZbMeeting::ILogMgr* mgr = nullptr;
    int64_t id = 0;
    HRESULT hr = FWInitZBLogger2(factory, name, mode, &mgr, &id);
    if (SUCCEEDED(hr)) {
        // The id first: a reader that sees the manager sees its id.
        g_zb_logger_id.store(id, std::memory_order_release);
        g_zb_log_mgr.store(mgr, std::memory_order_release);
        FRAMEWORKSDK::SetFrameLogSink(&FrameCoreSink);
    }
    return hr;
}

HRESULT FWReleaseZBLogger2(int64_t id) {
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    if (g_zb_log_center == nullptr) return S_OK;
    if (id != 0) {
        g_zb_log_center->UnregisterLogger(id);
        --g_zb_logger_id_count;
    }
    if (g_zb_logger_id_count <= 0) {
        g_zb_log_center->Release();
        g_zb_log_center = nullptr;
        g_zb_logger_id_count = 0;
    }
    return S_OK;
}

HRESULT FWReleaseZBLogger() {
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    FRAMEWORKSDK::PFN_FrameLogSink previous = FRAMEWORKSDK::SetFrameLogSink(nullptr);
    if (previous != &FrameCoreSink) FRAMEWORKSDK::SetFrameLogSink(previous);   // not ours: keep it
    // Cleared before the logger goes, so a line written meanwhile finds no binding.
    g_zb_log_mgr.store(nullptr, std::memory_order_release);
    const int64_t id = g_zb_logger_id.exchange(0);
    FWReleaseZBLogger2(id);
    return S_OK;
}

void FWForgetLogCenter(ILogCenter* center) {
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    if (center == nullptr || g_zb_log_center != center) return;
    g_zb_log_center = nullptr;
    g_zb_logger_id_count = 0;
}

HRESULT FWInitExLogger(IUnknown* factory, const wchar_t* name, int32_t level, int32_t mode, IWLog** out) {
    if (factory == nullptr || name == nullptr) return E_FAIL;
    IWLogAllocator* allocator = nullptr;
    HRESULT hr = factory->QueryInterface(IID_IWLogAllocator, reinterpret_cast<void**>(&allocator));
    if (FAILED(hr)) return hr;
    if (allocator == nullptr) return E_FAIL;
    hr = allocator->Alloc(name, level, mode, out);
    allocator->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT FWReleaseExLogger(IWLog* log) {
    if (log) log->Release();
    return S_OK;
}

HRESULT FWInitLogger(IUnknown* factory, const wchar_t* name, int32_t level, int32_t mode) {
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    if (g_pFrameLog != nullptr) return S_OK;
    return FWInitExLogger(factory, name, level, mode, &g_pFrameLog);
}

HRESULT FWReleaseLogger() {
    std::lock_guard<std::recursive_mutex> guard(g_bindLock);
    if (g_pFrameLog) {
        g_pFrameLog->Release();
        g_pFrameLog = nullptr;
    }
    return S_OK;
}
