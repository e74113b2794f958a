// DES for VNC authentication and stored passwords, on Mbed TLS. The one difference from the
// standard's DES is the key loading: the bits of each key byte are taken least significant bit
// first, as VNC authentication requires.
//
// Each DesKey holds a key schedule of its own (no process-wide state), so any number of threads
// may encrypt at once with keys of their own. The schedule is wiped when the key is destroyed.
#pragma once

#include <mbedtls/des.h>

namespace rfb {

enum { EN0 = 0, DE1 = 1 };  // deskey modes: encrypt, decrypt

class DesKey {
public:
    DesKey();
    ~DesKey();
    DesKey(const DesKey&) = delete;
    DesKey& operator=(const DesKey&) = delete;

private:
    friend void deskey(const unsigned char* key, int mode, DesKey* ks);
    friend void des(const DesKey& ks, const unsigned char* in, unsigned char* out);
    mbedtls_des_context ctx;
};

// Loads the 8-byte key into ks for encryption (EN0) or decryption (DE1).
void deskey(const unsigned char* key, int mode, DesKey* ks);
// One 8-byte block (ECB); in and out may be the same buffer.
void des(const DesKey& ks, const unsigned char* in, unsigned char* out);

}  // namespace rfb
