#include "ZODudu/rfb/Exception.h"

#include <cstdio>
#include <cstring>

namespace rdr {

Exception::Exception(const char* text) {
    str_[0] = '\0';
    append(text ? text : "Exception");
}

void Exception::append(const char* text) {
    size_t used = std::strlen(str_);
    size_t room = len - 1 - used;
    size_t n = std::strlen(text);
    if (n > room) n = room;
    std::memcpy(str_ + used, text, n);
    str_[used + n] = '\0';
}

SystemException::SystemException(const char* text, int err) : Exception(text), err(err) {
    char buf[64];
    // The GNU strerror_r gives back a pointer that need not be buf.
    const char* sys = strerror_r(err, buf, sizeof buf);
    char num[24];
    std::snprintf(num, sizeof num, "%d", err);
    append(": ");
    append(sys);
    append(" (");
    append(num);
    append(")");
}

}  // namespace rdr
