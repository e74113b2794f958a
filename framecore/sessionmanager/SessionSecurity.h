// Payload protection of session data packets: none, a 32-bit XOR mask, or AES-128-ECB.
// The type is agreed per session in the handshake (one byte on the wire) and applies to the
// payload of data packets only; headers and control packets stay plain.
//
// The keys are a setting of the session layer (SessionSecurityKeys). Their defaults are the
// values every peer of this system speaks; change them only together with the servers.
#pragma once

#include <array>
#include <cstdint>

enum SessionSecurityType : uint8_t {
    SESSION_SECURITY_NONE = 0,
    SESSION_SECURITY_XOR = 1,
    SESSION_SECURITY_AES_ECB = 2,
};

struct SessionSecurityKeys {
    static constexpr uint32_t kDefaultXorKey = 0x3A5C96E1u;
    static constexpr std::array<uint8_t, 16> kDefaultAesKey = {0x5A, 0x4D, 0x2E, 0x53, 0x65, 0x73, 0x73, 0x69,
                                                               0x6F, 0x6E, 0x9C, 0x41, 0x37, 0xE2, 0x0B, 0xD8};

    uint32_t xorKey = kDefaultXorKey;
    std::array<uint8_t, 16> aesKey = kDefaultAesKey;

    bool operator==(const SessionSecurityKeys&) const = default;
};

// One payload transformation. Objects are shared between sessions and threads: Encrypt and
// Decrypt keep no state between calls.
class ISessionSecurity {
public:
    virtual ~ISessionSecurity() = default;
    virtual int32_t GetSecurityType() const = 0;
    // Transforms inLen bytes of in into out (capacity outCap). false when the input is
    // refused or out is too small; then produced is not meaningful and out may be untouched.
    virtual bool Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                         uint32_t& produced) const = 0;
    virtual bool Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                         uint32_t& produced) const = 0;
};

class CSessionSecurityNone final : public ISessionSecurity {
public:
    int32_t GetSecurityType() const override { return SESSION_SECURITY_NONE; }
    bool Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                 uint32_t& produced) const override;
    bool Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                 uint32_t& produced) const override;
};

// Every whole 4-byte group is XORed with the key, most significant key byte first; a tail of
// 1 to 3 bytes is copied unchanged. Decrypt is the same operation.
class CSessionSecurityXor final : public ISessionSecurity {
public:
    explicit CSessionSecurityXor(uint32_t key = SessionSecurityKeys::kDefaultXorKey) : m_dwKey(key) {}
    int32_t GetSecurityType() const override { return SESSION_SECURITY_XOR; }
    bool Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                 uint32_t& produced) const override;
    bool Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                 uint32_t& produced) const override;
    uint32_t Key() const { return m_dwKey; }

private:
    const uint32_t m_dwKey;
};

// AES-128 single-block cipher with a fixed key (Mbed TLS underneath). The expanded keys are
// derived once by SetKey and only read afterwards, so concurrent calls are safe.
class AesWrapper {
public:
    AesWrapper();
    ~AesWrapper();
    AesWrapper(const AesWrapper&) = delete;
    AesWrapper& operator=(const AesWrapper&) = delete;

    bool SetKey(const uint8_t key[16]);
    // in and out may be the same 16 bytes.
    void EncryptEcb(const uint8_t in[16], uint8_t out[16]) const;
    void DecryptEcb(const uint8_t in[16], uint8_t out[16]) const;

private:
    struct Contexts;
    Contexts* m_ctx;
};

// Output: one byte L mod 16 (0 when the last block is full or L = 0), then ceil(L / 16)
// enciphered blocks, the last one zero-filled; 1 + 16 * ceil(L / 16) bytes in all.
class CSessionSecurityAesEcb final : public ISessionSecurity {
public:
    explicit CSessionSecurityAesEcb(const std::array<uint8_t, 16>& key = SessionSecurityKeys::kDefaultAesKey);
    int32_t GetSecurityType() const override { return SESSION_SECURITY_AES_ECB; }
    bool Encrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                 uint32_t& produced) const override;
    // Refuses (false, nothing written) input that is not of the produced form: empty, a
    // length other than 1 + 16k, a first byte above 15, or a non-zero first byte with no block.
    bool Decrypt(const uint8_t* in, uint32_t inLen, uint32_t& consumed, uint8_t* out, uint32_t outCap,
                 uint32_t& produced) const override;

    // Bytes Encrypt produces for inLen input bytes.
    static uint64_t EncryptedSize(uint64_t inLen) { return 1 + 16 * ((inLen + 15) / 16); }

private:
    AesWrapper m_aes;
};

class CSessionSecurityFacroty {
public:
    // The shared object of type 0, 1 or 2 with the default keys; null for any other type.
    static ISessionSecurity* CreateSecurity(uint8_t type);
    // The same with the session layer's configured keys: the shared object when the keys are
    // the defaults (or the type has no key), otherwise a new object that FreeSecurity deletes.
    static ISessionSecurity* CreateSecurity(uint8_t type, const SessionSecurityKeys& keys);
    // Gives back an object from CreateSecurity: nothing for null or a shared object.
    static void FreeSecurity(ISessionSecurity* security);
    static bool IsSupported(uint8_t type) { return type < 3; }
    static uint32_t GetSupportCount() { return 3; }
    // Writes the supported types in the order 0, 1, 2, at most capacity of them; returns how
    // many were written (0 for a null out or capacity 0).
    static uint32_t GetSecuritys(uint8_t* out, uint32_t capacity);
};
