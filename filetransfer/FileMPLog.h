// The file-transfer module's log "FileMP". The component that owns a transfer allocates the log
// from its factory and hands it here; lines written while no log is set are dropped. Any thread
// may log: the pointer is atomic and the log itself is thread-safe.
#pragma once

#include "framecore/framework/log/ModuleLog.h"

namespace filetransfer {

// The module log "FileMP" (level 3, mode 3).
CModuleLog& FileMP_ModuleLog();

// Sets the module log (null: none) and returns the one set before.
IWLog* FileMP_SetLog(IWLog* log);
void FileMP_LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace filetransfer

#define FILEMP_LOG(...) ::filetransfer::FileMP_LogPrint(__VA_ARGS__)
