#include "clientcommon/MeetingManager/RequestTask.h"

#include <cstdlib>

namespace meetingmanager {

namespace {
std::atomic<uint32_t> g_nTaskID{1};
}

uint32_t NextTaskID() {
    uint32_t id = g_nTaskID.fetch_add(1);
    if (id == 0) id = g_nTaskID.fetch_add(1);  // 0 means "no task" to callers
    return id;
}

uint32_t StatusOfHeader(const std::string& header) {
    // "HTTP/<version> <three digits>"
    if (header.compare(0, 5, "HTTP/") != 0) return 0;
    size_t space = header.find(' ');
    if (space == std::string::npos || space + 4 > header.size()) return 0;
    uint32_t status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        char c = header[i];
        if (c < '0' || c > '9') return 0;
        status = status * 10 + (uint32_t)(c - '0');
    }
    if (space + 4 < header.size() && header[space + 4] != ' ' && header[space + 4] != '\r' && header[space + 4] != '\n')
        return 0;
    return status;
}

}  // namespace meetingmanager
