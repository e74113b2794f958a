#include "clientcommon/WebRequest/WebRequestLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace webrequest {

void WebRequestLog(const char* file, int line, const char* fmt, ...) {
    static const bool enabled = std::getenv("ZM_WEBREQUEST_LOG") != nullptr;
    if (!enabled) return;
    std::fprintf(stderr, "[WebRequest] %s:%d ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

}  // namespace webrequest
