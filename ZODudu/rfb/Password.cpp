#include "ZODudu/rfb/Password.h"

#include <cstring>

#include "ZODudu/rfb/Des.h"
#include "ZODudu/rfb/Exception.h"

namespace rfb {

namespace {

// The key of standard VNC password files.
const unsigned char obfuscationKey[8] = {23, 82, 107, 6, 35, 78, 88, 7};

}  // namespace

void wipeBytes(void* p, int len) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    for (int i = 0; i < len; i++) b[i] = 0;
}

PlainPasswd::PlainPasswd(const ObfuscatedPasswd& obfPwd) {
    if (obfPwd.length < 8) throw rdr::Exception("bad obfuscated password length");
    char* text = new char[9];
    DesKey ks;
    deskey(obfuscationKey, DE1, &ks);
    des(ks, reinterpret_cast<const unsigned char*>(obfPwd.buf), reinterpret_cast<unsigned char*>(text));
    text[8] = '\0';
    buf = text;
}

PlainPasswd::~PlainPasswd() { replaceBuf(nullptr); }

void PlainPasswd::replaceBuf(char* text) {
    if (buf) {
        wipeBytes(buf, int(std::strlen(buf)));
        delete[] buf;
    }
    buf = text;
}

char* PlainPasswd::takeBuf() {
    char* text = buf;
    buf = nullptr;
    return text;
}

ObfuscatedPasswd::ObfuscatedPasswd(const void* data, int len) : buf(new char[len > 0 ? len : 1]), length(len > 0 ? len : 0) {
    if (length) std::memcpy(buf, data, size_t(length));
}

ObfuscatedPasswd::ObfuscatedPasswd(const PlainPasswd& plainPwd) : buf(new char[8]), length(8) {
    unsigned char plain[8] = {};
    if (plainPwd.buf) {
        size_t n = std::strlen(plainPwd.buf);
        std::memcpy(plain, plainPwd.buf, n < 8 ? n : 8);
    }
    DesKey ks;
    deskey(obfuscationKey, EN0, &ks);
    des(ks, plain, reinterpret_cast<unsigned char*>(buf));
    wipeBytes(plain, 8);
}

ObfuscatedPasswd::~ObfuscatedPasswd() {
    wipeBytes(buf, length);
    delete[] buf;
}

}  // namespace rfb
