#include "ZODudu/rfb/StringUtil.h"

#include <cstring>

namespace rfb {

char* strDup(const char* s) {
    if (!s) return nullptr;
    size_t l = std::strlen(s);
    char* r = new char[l + 1];
    std::memcpy(r, s, l + 1);
    return r;
}

void strFree(char* s) { delete[] s; }

namespace {

char* copyPart(const char* s, size_t n) {
    char* r = new char[n + 1];
    std::memcpy(r, s, n);
    r[n] = '\0';
    return r;
}

}  // namespace

bool strSplit(const char* src, char limiter, char** out1, char** out2, bool fromEnd) {
    char* old1 = out1 ? *out1 : nullptr;
    char* old2 = out2 ? *out2 : nullptr;
    const char* at = fromEnd ? std::strrchr(src, limiter) : std::strchr(src, limiter);
    // strchr finds the terminating NUL for a limiter of 0.
    if (at && *at == '\0') at = nullptr;
    if (at) {
        if (out1) *out1 = copyPart(src, size_t(at - src));
        if (out2) *out2 = strDup(at + 1);
    } else {
        if (out1) *out1 = strDup(src);
        if (out2) *out2 = nullptr;
    }
    strFree(old1);
    strFree(old2);
    return at != nullptr;
}

}  // namespace rfb
