// NTLM messages for HTTP proxy authentication: the negotiation message (type 1) and the
// authentication message (type 3) answering a proxy's challenge (type 2), with LM and NTLM
// (version 1) responses. Messages travel as Base64 text.
#pragma once

#include <cstdint>

class CNtlmAuth {
public:
    CNtlmAuth() = default;
    virtual ~CNtlmAuth() = default;

    // Largest decoded challenge accepted.
    static constexpr int kMaxChallengeBytes = 512;
    // Largest user, domain or workstation in UTF-16 units, and password for the NT hash.
    static constexpr int kMaxNameUnits = 200;
    static constexpr int kMaxPasswordUnits = 256;

    // Builds the negotiation message for the given domain and workstation (8-bit text, may
    // be empty) and writes its Base64 text, NUL-terminated, into out. Returns the text
    // length, 0 when the names are too long or the text (with its NUL) does not fit.
    int MakeRequest(const char* domain, int domainLen, const char* workstation, int workstationLen,
                    unsigned char* out, int outSize);

    // Answers the Base64 challenge: builds the authentication message for user and
    // password (UTF-8), domain (UTF-8; when empty the challenge's target name is used) and
    // workstation, and writes its Base64 text, NUL-terminated, into out. Returns the text
    // length; 0 when the challenge is not Base64, not a challenge message, or its fields
    // point outside it; when the password is empty; when a name is too long; or when the
    // text does not fit.
    int MakeResponse(const char* user, int userLen, const char* password, int passwordLen,
                     const char* domain, int domainLen, const char* workstation, int workstationLen,
                     const char* challenge, int challengeLen, unsigned char* out, int outSize);

    // LM hash: the password's first 14 bytes upper-cased and zero-padded, each 7-byte half
    // used as a DES key on the constant "KGS!@#$%"; 16 bytes, zero-padded to 21.
    bool LmHash(const char* password, int passwordLen, uint8_t hash[21]);
    // NT hash: MD4 of the UTF-16LE password, zero-padded to 21 bytes. False for an empty or
    // over-long password or one that is not UTF-8.
    bool NtlmHash(const char* password, int passwordLen, uint8_t hash[21]);
    // The 24-byte response: the 8-byte challenge DES-encrypted with each 7-byte third of the
    // 21-byte hash.
    void CaculateResponse(const uint8_t hash[21], const uint8_t challenge[8], uint8_t response[24]);
    // Spreads 7 key bytes over 8, seven bits each, the lowest bit of each byte 0.
    void StrtoKey(const uint8_t in[7], uint8_t key[8]);
};
