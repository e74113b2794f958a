// The file manager's log "filemanager". The component allocates it from its factory and hands
// it here; lines written while no log is set are dropped. Any thread may log.
#pragma once

struct IWLog;

namespace filemanager {

// Sets the log (null: none) and returns the one set before.
IWLog* FileMgr_SetLog(IWLog* log);
// Whether a log is set (callers skip building texts nobody reads).
bool FileMgr_LogOpen();
void FileMgr_LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace filemanager

#define FM_LOG(...) ::filemanager::FileMgr_LogPrint(__VA_ARGS__)
