#include "onlinemanager/PresenceRecords.h"

namespace onlinemanager {

uint32_t ParseDecimalU32(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX) return 0;
    }
    return uint32_t(value);
}

}  // namespace onlinemanager
