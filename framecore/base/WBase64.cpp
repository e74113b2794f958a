#include "framecore/base/WBase64.h"

#include <climits>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

int CBase64::GetEncodeLen(int n) {
    if (n <= 0 || n > INT_MAX / 4 * 3 - 3)
        return 0;
    return (n / 3) * 4 + (n % 3 != 0 ? 4 : 0);
}

int CBase64::EncodeBase64(const unsigned char* in, int n, unsigned char* out, int size) {
    if (n < 1)
        return 0;
    const int len = GetEncodeLen(n);
    if (in == nullptr || out == nullptr || len == 0 || size <= len)
        return -1;
    int o = 0;
    int i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    const int rest = n - i;
    if (rest > 0) {
        unsigned v = unsigned(in[i]) << 16;
        if (rest == 2)
            v |= unsigned(in[i + 1]) << 8;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = 0;
    return o;
}

int CBase64::DecodeBase64(const unsigned char* in, int n, unsigned char* out, int size) {
    if (n < 1)
        return 0;
    if (in == nullptr || out == nullptr || size < static_cast<int>(static_cast<long long>(n) * 3 / 4))
        return -1;
    const int groups = n / 4;
    int o = 0;
    for (int g = 0; g < groups; ++g) {
        const unsigned char* p = in + g * 4;
        const bool last = g == groups - 1;
        // Padding may only end the last group: "xx==" or "xxx=".
        int pads = 0;
        if (last && p[3] == '=') {
            pads = p[2] == '=' ? 2 : 1;
        }
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = k >= 4 - pads ? 0 : DecodeChar(p[k]);
            if (d < 0)
                return -1;
            v = (v << 6) | static_cast<unsigned>(d);
        }
        out[o++] = static_cast<unsigned char>(v >> 16);
        if (pads < 2)
            out[o++] = static_cast<unsigned char>(v >> 8);
        if (pads < 1)
            out[o++] = static_cast<unsigned char>(v);
    }
    if (o < size)
        out[o] = 0;
    return o;
}
