#include "framecore/wnetwork/NtlmAuth.h"

#include <mbedtls/des.h>
#include <mbedtls/md4.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "framecore/base/WBase64.h"
#include "framecore/base/WTextConv.h"

namespace {

const uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
const uint8_t kLmMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
constexpr uint32_t kNegotiateFlags = 0x0000B207;
constexpr uint32_t kAuthenticateFlags = 0xA2808205;

void Put16(std::vector<uint8_t>& m, size_t at, uint32_t v) {
    m[at] = uint8_t(v);
    m[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& m, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// UTF-8 text to UTF-16LE bytes; false for malformed text or more than maxUnits units.
bool Utf8ToUtf16le(const char* text, int len, int maxUnits, std::vector<uint8_t>& out) {
    out.clear();
    if (len == 0) return true;
    // Room for maxUnits units and the converter's terminator.
    std::vector<char> buf(size_t(maxUnits + 1) * 2);
    int bytes = WBASELIB::StringConvert("UTF-8", "UTF-16LE", text, len, buf.data(), int(buf.size()));
    if (bytes <= 0) return false;
    out.assign(buf.begin(), buf.begin() + bytes);
    return true;
}

// Base64 text of the message, NUL-terminated, into out; its length or 0 when it does not fit.
int EncodeInto(const std::vector<uint8_t>& msg, unsigned char* out, int outSize) {
    if (out == nullptr || outSize <= CBase64::GetEncodeLen(int(msg.size()))) return 0;
    int n = CBase64::EncodeBase64(msg.data(), int(msg.size()), out, outSize);
    return n > 0 ? n : 0;
}

void DesEncrypt(const uint8_t key7[7], const uint8_t in[8], uint8_t out[8]) {
    CNtlmAuth helper;
    uint8_t key[8];
    helper.StrtoKey(key7, key);
    mbedtls_des_context ctx;
    mbedtls_des_init(&ctx);
    mbedtls_des_setkey_enc(&ctx, key);
    mbedtls_des_crypt_ecb(&ctx, in, out);
    mbedtls_des_free(&ctx);
}

bool ValidText(const char* p, int len) { return len >= 0 && (len == 0 || p != nullptr); }

}  // namespace

void CNtlmAuth::StrtoKey(const uint8_t in[7], uint8_t key[8]) {
    key[0] = in[0] & 0xFE;
    key[1] = uint8_t((in[0] << 7) | (in[1] >> 1)) & 0xFE;
    key[2] = uint8_t((in[1] << 6) | (in[2] >> 2)) & 0xFE;
    key[3] = uint8_t((in[2] << 5) | (in[3] >> 3)) & 0xFE;
    key[4] = uint8_t((in[3] << 4) | (in[4] >> 4)) & 0xFE;
    key[5] = uint8_t((in[4] << 3) | (in[5] >> 5)) & 0xFE;
    key[6] = uint8_t((in[5] << 2) | (in[6] >> 6)) & 0xFE;
    key[7] = uint8_t(in[6] << 1) & 0xFE;
}

bool CNtlmAuth::LmHash(const char* password, int passwordLen, uint8_t hash[21]) {
    if (!ValidText(password, passwordLen)) return false;
    uint8_t pw[14] = {0};
    for (int i = 0; i < passwordLen && i < 14; ++i)
        pw[i] = uint8_t(std::toupper(static_cast<unsigned char>(password[i])));
    std::memset(hash, 0, 21);
    DesEncrypt(pw, kLmMagic, hash);
    DesEncrypt(pw + 7, kLmMagic, hash + 8);
    return true;
}

bool CNtlmAuth::NtlmHash(const char* password, int passwordLen, uint8_t hash[21]) {
    if (password == nullptr || passwordLen <= 0) return false;
    std::vector<uint8_t> unicode;
    if (!Utf8ToUtf16le(password, passwordLen, kMaxPasswordUnits, unicode)) return false;
    std::memset(hash, 0, 21);
    return mbedtls_md4_ret(unicode.data(), unicode.size(), hash) == 0;
}

void CNtlmAuth::CaculateResponse(const uint8_t hash[21], const uint8_t challenge[8], uint8_t response[24]) {
    DesEncrypt(hash, challenge, response);
    DesEncrypt(hash + 7, challenge, response + 8);
    DesEncrypt(hash + 14, challenge, response + 16);
}

int CNtlmAuth::MakeRequest(const char* domain, int domainLen, const char* workstation, int workstationLen,
                           unsigned char* out, int outSize) {
    if (!ValidText(domain, domainLen) || !ValidText(workstation, workstationLen)) return 0;
    if (domainLen + workstationLen + 32 > 256) return 0;

    std::vector<uint8_t> msg(32 + size_t(domainLen) + size_t(workstationLen), 0);
    std::memcpy(msg.data(), kSignature, 8);
    Put32(msg, 8, 1);
    Put32(msg, 12, kNegotiateFlags);
    Put16(msg, 16, uint32_t(domainLen));
    Put16(msg, 18, uint32_t(domainLen));
    Put32(msg, 20, domainLen > 0 ? 32u : 0u);
    Put16(msg, 24, uint32_t(workstationLen));
    Put16(msg, 26, uint32_t(workstationLen));
    Put32(msg, 28, workstationLen > 0 ? uint32_t(32 + domainLen) : 0u);
    if (domainLen > 0) std::memcpy(msg.data() + 32, domain, size_t(domainLen));
    if (workstationLen > 0) std::memcpy(msg.data() + 32 + domainLen, workstation, size_t(workstationLen));
    return EncodeInto(msg, out, outSize);
}

int CNtlmAuth::MakeResponse(const char* user, int userLen, const char* password, int passwordLen,
                            const char* domain, int domainLen, const char* workstation, int workstationLen,
                            const char* challenge, int challengeLen, unsigned char* out, int outSize) {
    if (!ValidText(user, userLen) || !ValidText(password, passwordLen) || !ValidText(domain, domainLen) ||
        !ValidText(workstation, workstationLen) || challenge == nullptr || challengeLen <= 0)
        return 0;

    // Decode and check the challenge before taking anything from it.
    // Only whole groups of four characters are Base64; a cut-off text is no challenge.
    if (challengeLen % 4 != 0 || challengeLen / 4 * 3 > kMaxChallengeBytes + 2) return 0;
    uint8_t decoded[kMaxChallengeBytes + 3];
    int decodedN = CBase64::DecodeBase64(reinterpret_cast<const unsigned char*>(challenge), challengeLen, decoded,
                                         int(sizeof(decoded)));
    if (decodedN <= 0 || decodedN > kMaxChallengeBytes) return 0;
    const uint32_t decodedLen = uint32_t(decodedN);
    if (decodedLen < 32 || std::memcmp(decoded, kSignature, 8) != 0 || Get32(decoded + 8) != 2) return 0;
    const uint8_t* serverChallenge = decoded + 24;

    std::vector<uint8_t> dom, usr, ws;
    if (domainLen > 0) {
        if (!Utf8ToUtf16le(domain, domainLen, kMaxNameUnits, dom)) return 0;
    } else {
        uint32_t targetLen = Get16(decoded + 12);
        uint32_t targetOff = Get32(decoded + 16);
        if (targetLen > 0) {
            if (targetOff > decodedLen || targetLen > decodedLen - targetOff) return 0;
            if (targetLen > uint32_t(2 * kMaxNameUnits)) return 0;
            dom.assign(decoded + targetOff, decoded + targetOff + targetLen);
        }
    }
    if (!Utf8ToUtf16le(user, userLen, kMaxNameUnits, usr)) return 0;
    if (!Utf8ToUtf16le(workstation, workstationLen, kMaxNameUnits, ws)) return 0;

    uint8_t lmHash[21], ntHash[21];
    if (!NtlmHash(password, passwordLen, ntHash)) return 0;
    if (!LmHash(password, passwordLen, lmHash)) return 0;
    uint8_t lmResp[24], ntResp[24];
    CaculateResponse(lmHash, serverChallenge, lmResp);
    CaculateResponse(ntHash, serverChallenge, ntResp);

    const uint32_t domOff = 64;
    const uint32_t usrOff = domOff + uint32_t(dom.size());
    const uint32_t wsOff = usrOff + uint32_t(usr.size());
    const uint32_t L = wsOff + uint32_t(ws.size());

    std::vector<uint8_t> msg(L + 48, 0);
    std::memcpy(msg.data(), kSignature, 8);
    Put32(msg, 8, 3);
    Put16(msg, 12, 24);
    Put16(msg, 14, 24);
    Put32(msg, 16, L);
    Put16(msg, 20, 24);
    Put16(msg, 22, 24);
    Put32(msg, 24, L + 24);
    Put16(msg, 28, uint32_t(dom.size()));
    Put16(msg, 30, uint32_t(dom.size()));
    Put32(msg, 32, domOff);
    Put16(msg, 36, uint32_t(usr.size()));
    Put16(msg, 38, uint32_t(usr.size()));
    Put32(msg, 40, usr.empty() ? 0u : usrOff);
    Put16(msg, 44, uint32_t(ws.size()));
    Put16(msg, 46, uint32_t(ws.size()));
    Put32(msg, 48, ws.empty() ? 0u : wsOff);
    Put16(msg, 52, 0);
    Put16(msg, 54, 0);
    Put32(msg, 56, L + 48);
    Put32(msg, 60, kAuthenticateFlags);
    if (!dom.empty()) std::memcpy(msg.data() + domOff, dom.data(), dom.size());
    if (!usr.empty()) std::memcpy(msg.data() + usrOff, usr.data(), usr.size());
    if (!ws.empty()) std::memcpy(msg.data() + wsOff, ws.data(), ws.size());
    std::memcpy(msg.data() + L, lmResp, 24);
    std::memcpy(msg.data() + L + 24, ntResp, 24);
    return EncodeInto(msg, out, outSize);
}
