// How modules reach logging through the component factory.
//
// Level-filtered loggers: a module keeps an ILogMgr* and a logger id in two globals of its own
// (in its own namespace), binds them once with FWInitZBLogger2(factory, "ModuleName", 1, ...)
// and writes with ZBLOG (ZbLog.h). The framework module's own pair is g_zb_log_mgr and
// g_zb_logger_id ("FrameCore"), written through FWLOG.
//
// Simple logs (IWLog): FWInitExLogger allocates one named log from the factory's log allocator.
#pragma once

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/log/ZbLog.h"

struct ILogCenter;
struct IWLog;

extern ZbMeeting::ILogMgr* g_zb_log_mgr;
extern int64_t g_zb_logger_id;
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

HRESULT FWInitExLogger(IUnknown* factory, const wchar_t* name, int32_t level, int32_t mode, IWLog** out);
HRESULT FWReleaseExLogger(IWLog* log);
HRESULT FWInitLogger(IUnknown* factory, const wchar_t* name, int32_t level, int32_t mode);
HRESULT FWReleaseLogger();

// A line through the framework module's logger.
#define FWLOG(level, ...) ZBLOG(g_zb_log_mgr, g_zb_logger_id, (level), __VA_ARGS__)
