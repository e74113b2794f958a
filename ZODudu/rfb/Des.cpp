#include "ZODudu/rfb/Des.h"

namespace rfb {

DesKey::DesKey() { mbedtls_des_init(&ctx); }

DesKey::~DesKey() { mbedtls_des_free(&ctx); }  // zeroes the schedule

void deskey(const unsigned char* key, int mode, DesKey* ks) {
    unsigned char k[8];
    for (int i = 0; i < 8; i++) {
        unsigned char b = key[i], r = 0;
        for (int bit = 0; bit < 8; bit++)
            if (b & (1 << bit)) r |= static_cast<unsigned char>(0x80 >> bit);
        k[i] = r;
    }
    if (mode == EN0)
        mbedtls_des_setkey_enc(&ks->ctx, k);
    else
        mbedtls_des_setkey_dec(&ks->ctx, k);
    volatile unsigned char* wipe = k;
    for (int i = 0; i < 8; i++) wipe[i] = 0;
}

void des(const DesKey& ks, const unsigned char* in, unsigned char* out) {
    unsigned char block[8];
    for (int i = 0; i < 8; i++) block[i] = in[i];
    mbedtls_des_crypt_ecb(const_cast<mbedtls_des_context*>(&ks.ctx), block, out);
}

}  // namespace rfb
