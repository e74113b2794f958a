// How modules reach logging through the component factory.
//
// Level-filtered loggers: a module keeps an ILogMgr* and a logger id in two globals of its own
// (in its own namespace), binds them once with FWInitZBLogger2(factory, "ModuleName", 1, ...)
// and writes with ZBLOG (ZbLog.h). The framework module's own pair is g_zb_log_mgr and
// g_zb_logger_id ("FrameCore"), written through FWLOG.
//
// Simple logs (IWLog): FWInitExLogger allocates one named log from the factory's log allocator.
//
// Lifetime: the log manager a binding points at is never freed (framecore/framework/log/LogMgr.h),
// so a line written through a binding that outlived the framework is dropped, not a fault. Still,
// whoever starts a thread that logs stops it before releasing its binding, and the framework stops
// its own threads before its log centre ends logging.
//
// The bind and release calls below serialise on one lock of their own, taken before the log
// centre's lock (LogCenter.h); they may be called from any thread.
#pragma once

#include <atomic>

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/log/ZbLog.h"

struct ILogCenter;
struct IWLog;

// The framework module's own binding, read by every thread that writes a framework line.
extern std::atomic<ZbMeeting::ILogMgr*> g_zb_log_mgr;
extern std::atomic<int64_t> g_zb_logger_id;
// The log centre shared by the bindings of FWInitZBLogger2 and the number of loggers bound
// through it; read them only while no binding is made or released.
extern ILogCenter* g_zb_log_center;
extern int64_t g_zb_logger_id_count;
extern IWLog* g_pFrameLog;

// Registers `name` (level 2) with the factory's log centre. E_FAIL for a null argument, the
// query's error when the factory has no log centre, E_INVALIDARG when the logger is refused.
HRESULT FWInitZBLogger2(IComponentFactory* factory, const char* name, int32_t mode, ZbMeeting::ILogMgr** outMgr,
                        int64_t* outId);
// Binds the framework module's own logger once; E_FAIL when it is bound already.
HRESULT FWInitZBLogger(IComponentFactory* factory, const char* name, int32_t mode);
HRESULT FWReleaseZBLogger2(int64_t id);
HRESULT FWReleaseZBLogger();
// Called by a log centre that ends logging: bindings made through it are forgotten (the next
// FWInitZBLogger2 queries a log centre again) without touching the centre.
void FWForgetLogCenter(ILogCenter* center);

HRESULT FWInitExLogger(IUnknown* factory, const wchar_t* name, int32_t level, int32_t mode, IWLog** out);
HRESULT FWReleaseExLogger(IWLog* log);
HRESULT FWInitLogger(IUnknown* factory, const wchar_t* name, int32_t level, int32_t mode);
HRESULT FWReleaseLogger();

// A line through the framework module's logger.
#define FWLOG(level, ...) ZBLOG(g_zb_log_mgr, g_zb_logger_id, (level), __VA_ARGS__)
