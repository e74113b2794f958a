#include "framecore/sessionmanager/SessionSecurity.h"

#include <cstring>

#include <mbedtls/aes.h>

#include "framecore/framework/FrameLog.h"

bool CSessionSecurityNone::Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out,
                                   uint32_t outCap, uint32_t& produced) const {
    if (!in || !out || outCap < inLen) return false;
    if (inLen) std::memmove(out, in, inLen);
    consumed = produced = inLen;
    return true;
}

bool CSessionSecurityNone::Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out,
                                   uint32_t outCap, uint32_t& produced) const {
    return Encrypt(in, inLen, consumed, out, outCap, produced);
}

bool CSessionSecurityXor::Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out,
                                  uint32_t outCap, uint32_t& produced) const {
    if (!in || !out || outCap < inLen) return false;
    const uint8_t k[4] = {uint8_t(m_dwKey >> 24), uint8_t(m_dwKey >> 16), uint8_t(m_dwKey >> 8), uint8_t(m_dwKey)};
    const uint32_t whole = inLen & ~3u;
    for (uint32_t i = 0; i < whole; ++i) out[i] = in[i] ^ k[i & 3];
    for (uint32_t i = whole; i < inLen; ++i) out[i] = in[i];
    consumed = produced = inLen;
    return true;
}

bool CSessionSecurityXor::Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out,
                                  uint32_t outCap, uint32_t& produced) const {
    return Encrypt(in, inLen, consumed, out, outCap, produced);
}

struct AesWrapper::Contexts {
    // Mbed TLS keeps a pointer into the context itself, so the contexts never move.
    mbedtls_aes_context enc;
    mbedtls_aes_context dec;
};

AesWrapper::AesWrapper() : m_ctx(new Contexts) {
    mbedtls_aes_init(&m_ctx->enc);
    mbedtls_aes_init(&m_ctx->dec);
}

AesWrapper::~AesWrapper() {
    mbedtls_aes_free(&m_ctx->enc);
    mbedtls_aes_free(&m_ctx->dec);
    delete m_ctx;
}

bool AesWrapper::SetKey(const uint8_t key[16]) {
    return mbedtls_aes_setkey_enc(&m_ctx->enc, key, 128) == 0 && mbedtls_aes_setkey_dec(&m_ctx->dec, key, 128) == 0;
}

void AesWrapper::EncryptEcb(const uint8_t in[16], uint8_t out[16]) const {
    mbedtls_aes_crypt_ecb(&m_ctx->enc, MBEDTLS_AES_ENCRYPT, in, out);
}

void AesWrapper::DecryptEcb(const uint8_t in[16], uint8_t out[16]) const {
    mbedtls_aes_crypt_ecb(&m_ctx->dec, MBEDTLS_AES_DECRYPT, in, out);
}

CSessionSecurityAesEcb::CSessionSecurityAesEcb(const std::array<uint8_t, 16>& key) { m_aes.SetKey(key.data()); }

bool CSessionSecurityAesEcb::Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out,
                                     uint32_t outCap, uint32_t& produced) const {
    if (!in || !out) {
        FRAME_LOG(4, "AES-ECB encrypt invalid pointer, pbIn = %p, pbOut = %p\n",
                       static_cast<const void*>(in), static_cast<const void*>(out));
        return false;
    }
    const uint64_t need = EncryptedSize(inLen);
    produced = need > UINT32_MAX ? UINT32_MAX : uint32_t(need);
    if (outCap < need) {
        FRAME_LOG(3, "AES-ECB: dwOutLen = %u is less than dwOutUsed = %u.\n", outCap,
                       produced);
        return false;
    }
    const uint32_t whole = inLen / 16;
    const uint32_t tail = inLen % 16;
    out[0] = uint8_t(tail);
    for (uint32_t i = 0; i < whole; ++i) m_aes.EncryptEcb(in + 16 * i, out + 1 + 16 * i);
    if (tail) {
        uint8_t block[16] = {};
        std::memcpy(block, in + 16 * whole, tail);
        m_aes.EncryptEcb(block, out + 1 + 16 * whole);
    }
    consumed = inLen;
    return true;
}

bool CSessionSecurityAesEcb::Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out,
                                     uint32_t outCap, uint32_t& produced) const {
    if (!in || !out) {
        FRAME_LOG(4, "AES-ECB decrypt invalid pointer, pbIn = %p, pbOut = %p.\n",
                       static_cast<const void*>(in), static_cast<const void*>(out));
        return false;
    }
    // Only the produced form is accepted: a count byte 0..15 followed by whole blocks, and a
    // non-zero count only when there is a block for it to describe.
    if (inLen == 0 || (inLen - 1) % 16 != 0 || in[0] > 15 || (inLen == 1 && in[0] != 0)) {
        FRAME_LOG(4, "AES-ECB: malformed input, dwInLen = %u, first byte = %u.\n", inLen,
                       inLen ? unsigned(in[0]) : 0u);
        return false;
    }
    if (uint64_t(outCap) + 1 < inLen) {
        FRAME_LOG(4, "AES-ECB: dwOutLen = %u is too little, dwInLen = %u.\n", outCap,
                       inLen);
        return false;
    }
    const uint8_t t = in[0];
    const uint32_t blocks = (inLen - 1) / 16;
    for (uint32_t i = 0; i < blocks; ++i) m_aes.DecryptEcb(in + 1 + 16 * i, out + 16 * i);
    produced = t == 0 ? inLen - 1 : inLen - 17 + t;
    consumed = inLen;
    return true;
}

namespace {
struct SharedSecurities {
    CSessionSecurityNone none;
    CSessionSecurityXor xorMask;
    CSessionSecurityAesEcb aes;
};
SharedSecurities& Shared() {
    static SharedSecurities shared;
    return shared;
}
// Built while the program starts, so the first session does not pay for the key expansion.
[[maybe_unused]] const SharedSecurities& g_sharedAtStart = Shared();
}  // namespace

ISessionSecurity* CSessionSecurityFacroty::CreateSecurity(uint8_t type) {
    switch (type) {
        case SESSION_SECURITY_NONE: return &Shared().none;
        case SESSION_SECURITY_XOR: return &Shared().xorMask;
        case SESSION_SECURITY_AES_ECB: return &Shared().aes;
        default: return nullptr;
    }
}

ISessionSecurity* CSessionSecurityFacroty::CreateSecurity(uint8_t type, const SessionSecurityKeys& keys) {
    switch (type) {
        case SESSION_SECURITY_XOR:
            if (keys.xorKey != SessionSecurityKeys::kDefaultXorKey) return new CSessionSecurityXor(keys.xorKey);
            break;
        case SESSION_SECURITY_AES_ECB:
            if (keys.aesKey != SessionSecurityKeys::kDefaultAesKey) return new CSessionSecurityAesEcb(keys.aesKey);
            break;
        default: break;
    }
    return CreateSecurity(type);
}

void CSessionSecurityFacroty::FreeSecurity(ISessionSecurity* security) {
    if (!security) return;
    SharedSecurities& s = Shared();
    if (security == &s.none || security == &s.xorMask || security == &s.aes) return;
    delete security;
}

uint32_t CSessionSecurityFacroty::GetSecuritys(uint8_t* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    const uint32_t n = capacity < GetSupportCount() ? capacity : GetSupportCount();
    for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(i);
    return n;
}
