#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framecore/sessionmanager/SessionSecurity.h"

namespace {

std::vector<uint8_t> Hex(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned v = 0;
        std::sscanf(hex + i, "%2x", &v);
        out.push_back(uint8_t(v));
    }
    return out;
}

std::array<uint8_t, 16> Key16(const char* hex) {
    std::array<uint8_t, 16> k{};
    auto v = Hex(hex);
    std::memcpy(k.data(), v.data(), 16);
    return k;
}

// Never a null data pointer, also for 0 bytes: the transformations refuse null input.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    v.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// Known-answer vectors of the AES standard (FIPS-197 appendices B and C.1).
struct AesVector {
    const char* key;
    const char* plain;
    const char* cipher;
};
const AesVector kFips197[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

TEST(AesWrapper, MatchesFips197KnownAnswers) {
    for (const auto& v : kFips197) {
        AesWrapper aes;
        auto key = Key16(v.key);
        ASSERT_TRUE(aes.SetKey(key.data()));
        auto plain = Hex(v.plain);
        uint8_t out[16];
        aes.EncryptEcb(plain.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex(v.cipher)) << v.key;
        uint8_t back[16];
        aes.DecryptEcb(out, back);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain) << v.key;
    }
}

TEST(SessionSecurityAesEcb, OutputIsCountByteThenZeroPaddedBlocks) {
    const auto key = Key16(kFips197[1].key);
    CSessionSecurityAesEcb sec(key);
    AesWrapper ref;
    ref.SetKey(key.data());
    // Length in, length out, first byte: the padded sizes of the format.
    struct Case {
        uint32_t in, out;
        uint8_t first;
    } cases[] = {{0, 1, 0}, {1, 17, 1}, {15, 17, 15}, {16, 17, 0}, {17, 33, 1}, {100, 113, 4}, {4096, 4097, 0}};
    for (const auto& c : cases) {
        auto in = Pattern(c.in);
        std::vector<uint8_t> out(c.out);  // exactly the produced size
        uint32_t consumed = 0, produced = 0;
        ASSERT_TRUE(sec.Encrypt(in.data(), c.in, consumed, out.data(), uint32_t(out.size()), produced)) << c.in;
        EXPECT_EQ(produced, c.out);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(CSessionSecurityAesEcb::EncryptedSize(c.in), c.out);
        // Each block is the plain AES of the zero-padded input block.
        std::vector<uint8_t> padded(in);
        padded.resize(c.out - 1, 0);
        for (uint32_t b = 0; b + 16 <= padded.size(); b += 16) {
            uint8_t expect[16];
            ref.EncryptEcb(padded.data() + b, expect);
            EXPECT_EQ(0, std::memcmp(expect, out.data() + 1 + b, 16)) << c.in << " block " << b / 16;
        }
        std::vector<uint8_t> back(c.out - 1 ? c.out - 1 : 1);
        uint32_t got = 0;
        ASSERT_TRUE(sec.Decrypt(out.data(), produced, consumed, back.data(), uint32_t(back.size()), got)) << c.in;
        ASSERT_EQ(got, c.in);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), back.begin())) << c.in;
    }
}

TEST(SessionSecurityAesEcb, EncryptIntoShortBufferFailsAndWritesNothing) {
    CSessionSecurityAesEcb sec;
    for (uint32_t len : {0u, 5u, 16u, 33u}) {
        auto in = Pattern(len);
        const uint32_t need = uint32_t(CSessionSecurityAesEcb::EncryptedSize(len));
        std::vector<uint8_t> out(need - 1, 0xEE);
        out.reserve(need);  // a real (non-null) buffer also when it is 0 bytes long
        uint32_t consumed = 0, produced = 0;
        EXPECT_FALSE(sec.Encrypt(in.data(), len, consumed, out.data(), need - 1, produced)) << len;
        EXPECT_EQ(produced, need);
        EXPECT_EQ(out, std::vector<uint8_t>(need - 1, 0xEE));
    }
}

TEST(SessionSecurityAesEcb, DecryptRefusesMalformedInputWithoutTouchingBuffers) {
    CSessionSecurityAesEcb sec;
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
    };
    std::vector<uint8_t> valid(33);
    uint32_t c = 0, p = 0;
    auto plain = Pattern(20);
    ASSERT_TRUE(sec.Encrypt(plain.data(), 20, c, valid.data(), 33, p));
    auto withFirst = [&](uint8_t first) {
        auto v = valid;
        v[0] = first;
        return v;
    };
    const Case cases[] = {
        {"empty", {}},
        {"count byte only, non-zero", {7}},
        {"partial block", std::vector<uint8_t>(valid.begin(), valid.begin() + 20)},
        {"blocks without count byte", std::vector<uint8_t>(valid.begin() + 1, valid.end())},
        {"one byte extra", [&] { auto v = valid; v.push_back(0); return v; }()},
        {"count byte 16", withFirst(16)},
        {"count byte 255", withFirst(255)},
    };
    for (const auto& k : cases) {
        // Exact-size heap copies, so a read past the end is caught by the address sanitizer.
        std::unique_ptr<uint8_t[]> in(new uint8_t[k.in.size()]);
        if (!k.in.empty()) std::memcpy(in.get(), k.in.data(), k.in.size());
        std::vector<uint8_t> out(64, 0xEE);
        uint32_t consumed = 0, produced = 12345;
        EXPECT_FALSE(sec.Decrypt(in.get(), uint32_t(k.in.size()), consumed, out.data(), uint32_t(out.size()), produced))
            << k.what;
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << k.what;
    }
    // Valid form but the output buffer cannot take the blocks.
    std::vector<uint8_t> small(31);
    uint32_t consumed = 0, produced = 0;
    EXPECT_FALSE(sec.Decrypt(valid.data(), 33, consumed, small.data(), 31, produced));
    uint8_t out1[1];
    EXPECT_FALSE(sec.Decrypt(nullptr, 33, consumed, small.data(), 31, produced));
    EXPECT_FALSE(sec.Decrypt(valid.data(), 33, consumed, nullptr, 31, produced));
    // The single byte 0 is the encryption of nothing.
    const uint8_t zero = 0;
    ASSERT_TRUE(sec.Decrypt(&zero, 1, consumed, out1, 0, produced));
    EXPECT_EQ(produced, 0u);
}

TEST(SessionSecurityXor, MasksWholeGroupsMostSignificantKeyByteFirst) {
    CSessionSecurityXor sec(0x11223344);
    const std::vector<uint8_t> in = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3, 0xC0};
    std::vector<uint8_t> out(in.size());
    uint32_t consumed = 0, produced = 0;
    ASSERT_TRUE(sec.Encrypt(in.data(), 9, consumed, out.data(), 9, produced));
    EXPECT_EQ(produced, 9u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xA0 ^ 0x11, 0xA1 ^ 0x22, 0xA2 ^ 0x33, 0xA3 ^ 0x44, 0xB0 ^ 0x11, 0xB1 ^ 0x22,
                                         0xB2 ^ 0x33, 0xB3 ^ 0x44, 0xC0}));
    std::vector<uint8_t> back(9);
    ASSERT_TRUE(sec.Decrypt(out.data(), 9, consumed, back.data(), 9, produced));
    EXPECT_EQ(back, in);
    // A tail shorter than a group stays as it is.
    ASSERT_TRUE(sec.Encrypt(in.data(), 3, consumed, out.data(), 3, produced));
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 3, out.begin()));
}

TEST(SessionSecurity, NoneAndXorRefuseShortOutputAndNullPointers) {
    CSessionSecurityNone none;
    CSessionSecurityXor xr;
    for (const ISessionSecurity* sec : {static_cast<const ISessionSecurity*>(&none), static_cast<const ISessionSecurity*>(&xr)}) {
        auto in = Pattern(10);
        std::vector<uint8_t> out(10, 0xEE);
        uint32_t consumed = 0, produced = 0;
        EXPECT_FALSE(sec->Encrypt(in.data(), 10, consumed, out.data(), 9, produced));
        EXPECT_FALSE(sec->Decrypt(in.data(), 10, consumed, out.data(), 9, produced));
        EXPECT_FALSE(sec->Encrypt(nullptr, 10, consumed, out.data(), 10, produced));
        EXPECT_FALSE(sec->Encrypt(in.data(), 10, consumed, nullptr, 10, produced));
        EXPECT_EQ(out, std::vector<uint8_t>(10, 0xEE));
    }
    auto in = Pattern(10);
    std::vector<uint8_t> out(10);
    uint32_t consumed = 0, produced = 0;
    ASSERT_TRUE(none.Encrypt(in.data(), 10, consumed, out.data(), 10, produced));
    EXPECT_EQ(out, in);
}

TEST(SessionSecurityFacroty, HandsOutSharedObjectsByType) {
    for (uint8_t t = 0; t < 3; ++t) {
        ISessionSecurity* s = CSessionSecurityFacroty::CreateSecurity(t);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetSecurityType(), t);
        EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(t), s);
        CSessionSecurityFacroty::FreeSecurity(s);  // shared: stays usable
        EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(t)->GetSecurityType(), t);
        EXPECT_TRUE(CSessionSecurityFacroty::IsSupported(t));
    }
    for (int t : {3, 15, 255}) {
        EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(uint8_t(t)), nullptr);
        EXPECT_FALSE(CSessionSecurityFacroty::IsSupported(uint8_t(t)));
    }
    CSessionSecurityFacroty::FreeSecurity(nullptr);
    EXPECT_EQ(CSessionSecurityFacroty::GetSupportCount(), 3u);

    uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(out, 2), 2u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0, 1, 9, 9, 9}));
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(out, 5), 3u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(out, 0), 0u);
    EXPECT_EQ(CSessionSecurityFacroty::GetSecuritys(nullptr, 3), 0u);
}

TEST(SessionSecurityFacroty, ConfiguredKeysReplaceTheDefaults) {
    SessionSecurityKeys defaults;
    EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(1, defaults), CSessionSecurityFacroty::CreateSecurity(1));
    EXPECT_EQ(CSessionSecurityFacroty::CreateSecurity(2, defaults), CSessionSecurityFacroty::CreateSecurity(2));

    SessionSecurityKeys custom;
    custom.xorKey = 0x01020304;
    custom.aesKey = Key16(kFips197[0].key);
    auto in = Pattern(40);
    for (uint8_t t : {uint8_t(1), uint8_t(2)}) {
        ISessionSecurity* mine = CSessionSecurityFacroty::CreateSecurity(t, custom);
        ISessionSecurity* shared = CSessionSecurityFacroty::CreateSecurity(t);
        ASSERT_NE(mine, shared);
        ASSERT_EQ(mine->GetSecurityType(), t);
        std::vector<uint8_t> a(49), b(49), back(48);
        uint32_t c = 0, pa = 0, pb = 0, pr = 0;
        ASSERT_TRUE(mine->Encrypt(in.data(), 40, c, a.data(), 49, pa));
        ASSERT_TRUE(shared->Encrypt(in.data(), 40, c, b.data(), 49, pb));
        EXPECT_NE(a, b) << int(t);
        ASSERT_TRUE(mine->Decrypt(a.data(), pa, c, back.data(), 48, pr));
        EXPECT_TRUE(std::equal(in.begin(), in.end(), back.begin()));
        CSessionSecurityFacroty::FreeSecurity(mine);  // owned: deleted (the leak checker watches)
    }
}

TEST(SessionSecurityAesEcb, SharedObjectServesConcurrentCallers) {
    ISessionSecurity* aes = CSessionSecurityFacroty::CreateSecurity(2);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto in = Pattern(size_t(i % 70), uint8_t(t * 31 + i));
                std::vector<uint8_t> enc(CSessionSecurityAesEcb::EncryptedSize(in.size())), dec(enc.size());
                uint32_t c = 0, p = 0, q = 0;
                if (!aes->Encrypt(in.data(), uint32_t(in.size()), c, enc.data(), uint32_t(enc.size()), p) ||
                    !aes->Decrypt(enc.data(), p, c, dec.data(), uint32_t(dec.size()), q) || q != in.size() ||
                    !std::equal(in.begin(), in.end(), dec.begin()))
                    failures++;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
