#include "framecore/base/WGuid.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "framecore/base/WTextConv.h"

namespace WBASELIB {

namespace {

template <typename Ch>
void Format(const _GUID& g, Ch* out) {
    char text[GUID_STRING_LEN + 1];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    for (int i = 0; i <= GUID_STRING_LEN; ++i)
        out[i] = static_cast<Ch>(text[i]);
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-hex character.
bool ReadHex(const wchar_t* text, int pos, int digits, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexValue(text[pos + i]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

bool FillRandom(void* buf, size_t len) {
    auto* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = getrandom(p + done, len - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (done == len)
        return true;
    // Kernels without getrandom: the random device gives the same quality.
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (done < len) {
        ssize_t n = ::read(fd, p + done, len - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    ::close(fd);
    return done == len;
}

}  // namespace

int StringFromGUID2(const _GUID& guid, char* out, int size) {
    if (out == nullptr || size <= GUID_STRING_LEN)
        return 0;
    Format(guid, out);
    return GUID_STRING_LEN;
}

int StringFromGUID2(const _GUID& guid, wchar_t* out, int size) {
    if (out == nullptr || size <= GUID_STRING_LEN)
        return 0;
    Format(guid, out);
    return GUID_STRING_LEN;
}

HRESULT GUIDFromString(wchar_t* text, _GUID* out) {
    if (text == nullptr || out == nullptr)
        return E_INVALIDARG;
    if (std::wcslen(text) != GUID_STRING_LEN)
        return 1;
    _wcslwr(text);
    if (text[0] != L'{' || text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-' ||
        text[37] != L'}')
        return 1;
    _GUID g{};
    uint32_t v = 0;
    if (!ReadHex(text, 1, 8, &v))
        return 1;
    g.Data1 = v;
    if (!ReadHex(text, 10, 4, &v))
        return 1;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 15, 4, &v))
        return 1;
    g.Data3 = static_cast<uint16_t>(v);
    static const int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, &v))
            return 1;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *out = g;
    return 0;
}

HRESULT CoCreateGuid(_GUID* out) {
    if (out == nullptr)
        return E_POINTER;
    _GUID g;
    if (!FillRandom(&g, sizeof(g)))
        return E_FAIL;
    *out = g;
    return S_OK;
}

}  // namespace WBASELIB
