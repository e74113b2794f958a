#include "filemanager/FileManagerLog.h"

#include <cstdarg>

namespace filemanager {

CModuleLog& FileMgr_ModuleLog() {
    static CModuleLog log(L"filemanager", 3, 3);
    return log;
}

IWLog* FileMgr_SetLog(IWLog* log) { return FileMgr_ModuleLog().Set(log); }

bool FileMgr_LogOpen() { return FileMgr_ModuleLog().IsOpen(); }

void FileMgr_LogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FileMgr_ModuleLog().PrintV(format, args);
    va_end(args);
}

}  // namespace filemanager
