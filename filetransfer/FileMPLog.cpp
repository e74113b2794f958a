#include "filetransfer/FileMPLog.h"

#include <cstdarg>

namespace filetransfer {

CModuleLog& FileMP_ModuleLog() {
    static CModuleLog log(L"FileMP", 3, 3);
    return log;
}

IWLog* FileMP_SetLog(IWLog* log) { return FileMP_ModuleLog().Set(log); }

void FileMP_LogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FileMP_ModuleLog().PrintV(format, args);
    va_end(args);
}

}  // namespace filetransfer
