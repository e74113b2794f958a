#include "ZODudu/rfb/HexStream.h"

#include <cctype>
#include <cstring>

#include "ZODudu/rfb/Exception.h"

namespace rdr {

char HexOutStream::intToHex(int i) {
    if (i >= 0 && i <= 9) return char('0' + i);
    if (i >= 10 && i <= 15) return char('a' + i - 10);
    throw Exception("intToHex failed");
}

char* HexOutStream::binToHexStr(const char* data, int length) {
    if (length < 0) length = 0;
    char* s = new char[size_t(length) * 2 + 1];
    for (int i = 0; i < length; i++) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        s[i * 2] = intToHex(b >> 4);
        s[i * 2 + 1] = intToHex(b & 15);
    }
    s[length * 2] = '\0';
    return s;
}

bool HexInStream::readHexAndShift(char c, int* v) {
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= '0' && c <= '9')
        *v = (*v << 4) + (c - '0');
    else if (c >= 'a' && c <= 'f')
        *v = (*v << 4) + (c - 'a' + 10);
    else
        return false;
    return true;
}

bool HexInStream::hexStrToBin(const char* s, char** data, int* length) {
    size_t l = s ? std::strlen(s) : 1;
    delete[] *data;
    *data = nullptr;
    *length = 0;
    if (l % 2) return false;
    if (l == 0) return true;
    char* out = new char[l / 2];
    for (size_t i = 0; i < l / 2; i++) {
        int byte = 0;
        if (!readHexAndShift(s[i * 2], &byte) || !readHexAndShift(s[i * 2 + 1], &byte)) {
            delete[] out;
            return false;
        }
        out[i] = char(byte);
    }
    *data = out;
    *length = int(l / 2);
    return true;
}

}  // namespace rdr
