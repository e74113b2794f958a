// The file manager's log "filemanager" (level 3, mode 3), bound from the factory when the
// component is made and released when the module unloads; lines written while no log is set are
// dropped. Any thread may log.
#pragma once

#include "framecore/framework/log/ModuleLog.h"

namespace filemanager {

CModuleLog& FileMgr_ModuleLog();

// Sets the log (null: none) and returns the one set before.
IWLog* FileMgr_SetLog(IWLog* log);
// Whether a log is set (callers skip building texts nobody reads).
bool FileMgr_LogOpen();
void FileMgr_LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace filemanager

#define FM_LOG(...) ::filemanager::FileMgr_LogPrint(__VA_ARGS__)
