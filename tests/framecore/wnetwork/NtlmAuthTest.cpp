// NTLM negotiation and authentication messages against the published worked example.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framecore/wnetwork/NtlmAuth.h"
#include "NtlmTestUtil.h"
#include "peers/proxy/FakeProxy.h"

using namespace ntlmtest;
using zmtest::Base64Decode;
using zmtest::Base64Encode;

namespace {

const std::string kPassword = "SecREt01";

TEST(NtlmAuth, HashesAndResponsesMatchThePublishedExample) {
    CNtlmAuth ntlm;
    uint8_t lm[21], nt[21];
    ASSERT_TRUE(ntlm.LmHash(kPassword.c_str(), int(kPassword.size()), lm));
    ASSERT_TRUE(ntlm.NtlmHash(kPassword.c_str(), int(kPassword.size()), nt));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(lm), 16)), kLmHash);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(nt), 16)), kNtHash);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(lm) + 16, 5)), "0000000000");
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(nt) + 16, 5)), "0000000000");

    const uint8_t chal[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    uint8_t resp[24];
    ntlm.CaculateResponse(lm, chal, resp);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(resp), 24)), kLmResponse);
    ntlm.CaculateResponse(nt, chal, resp);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(resp), 24)), kNtResponse);
}

TEST(NtlmAuth, LmHashUsesOnlyTheFirstFourteenBytesCaseInsensitively) {
    CNtlmAuth ntlm;
    uint8_t a[21], b[21];
    ASSERT_TRUE(ntlm.LmHash("secret01", 8, a));
    ASSERT_TRUE(ntlm.LmHash("SECRET01", 8, b));
    EXPECT_EQ(0, std::memcmp(a, b, 21));
    ASSERT_TRUE(ntlm.LmHash("ABCDEFGHIJKLMNxyz", 17, a));
    ASSERT_TRUE(ntlm.LmHash("abcdefghijklmn", 14, b));
    EXPECT_EQ(0, std::memcmp(a, b, 21));
}

TEST(NtlmAuth, StrtoKeySpreadsSevenBitsPerByteWithAClearLowBit) {
    CNtlmAuth ntlm;
    const uint8_t ones[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t key[8];
    ntlm.StrtoKey(ones, key);
    for (uint8_t k : key) EXPECT_EQ(k, 0xFE);
    const uint8_t one[7] = {0x80, 0, 0, 0, 0, 0, 0x01};
    ntlm.StrtoKey(one, key);
    EXPECT_EQ(key[0], 0x80);
    EXPECT_EQ(key[7], 0x02);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(key[i], 0) << i;
}

TEST(NtlmAuth, NegotiationMessageLayout) {
    CNtlmAuth ntlm;
    unsigned char out[128];
    int n = ntlm.MakeRequest("", 0, "WS1", 3, out, sizeof(out));
    ASSERT_EQ(n, 48);
    EXPECT_EQ(out[48], '\0');
    std::string m = Base64Decode(std::string(reinterpret_cast<char*>(out), n));
    ASSERT_EQ(m.size(), 35u);
    EXPECT_EQ(m.substr(0, 8), std::string("NTLMSSP\0", 8));
    EXPECT_EQ(Get32(m, 8), 1u);
    EXPECT_EQ(Get32(m, 12), 0x0000B207u);
    EXPECT_EQ(Get16(m, 16), 0u);
    EXPECT_EQ(Get32(m, 20), 0u);  // no domain: offset 0
    EXPECT_EQ(Get16(m, 24), 3u);
    EXPECT_EQ(Get16(m, 26), 3u);
    EXPECT_EQ(Get32(m, 28), 32u);
    EXPECT_EQ(m.substr(32), "WS1");

    n = ntlm.MakeRequest("DOM", 3, "WS", 2, out, sizeof(out));
    m = Base64Decode(std::string(reinterpret_cast<char*>(out), n));
    EXPECT_EQ(Get32(m, 20), 32u);
    EXPECT_EQ(Get32(m, 28), 35u);
    EXPECT_EQ(m.substr(32), "DOMWS");
}

TEST(NtlmAuth, NegotiationRefusesLongNamesAndSmallBuffers) {
    CNtlmAuth ntlm;
    unsigned char out[512];
    std::string big(225, 'A');
    EXPECT_EQ(ntlm.MakeRequest(big.c_str(), 200, "WS", 25, out, sizeof(out)), 0);   // 32 + 225 > 256
    EXPECT_GT(ntlm.MakeRequest(big.c_str(), 200, "WS", 2, out, sizeof(out)), 0);
    EXPECT_EQ(ntlm.MakeRequest("", 0, "WS1", 3, out, 48), 0);  // 48 characters need 49 bytes with the NUL
    EXPECT_EQ(ntlm.MakeRequest("", -1, "WS1", 3, out, sizeof(out)), 0);
    EXPECT_EQ(ntlm.MakeRequest(nullptr, 4, "WS1", 3, out, sizeof(out)), 0);
}

std::string Respond(const std::string& challengeB64, const std::string& domain = "", const std::string& pw = kPassword,
                    const std::string& user = "user", int outSize = 2048) {
    CNtlmAuth ntlm;
    std::string out(size_t(outSize), '\xAA');
    int n = ntlm.MakeResponse(user.c_str(), int(user.size()), pw.c_str(), int(pw.size()), domain.c_str(),
                              int(domain.size()), "WORKSTATION", 11, challengeB64.c_str(), int(challengeB64.size()),
                              reinterpret_cast<unsigned char*>(&out[0]), outSize);
    if (n <= 0) return std::string();
    EXPECT_EQ(out[size_t(n)], '\0');
    return Base64Decode(out.substr(0, size_t(n)));
}

TEST(NtlmAuth, AuthenticationMessageAnswersTheWorkedExample) {
    std::string m = Respond(Base64Encode(Challenge()));
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.substr(0, 8), std::string("NTLMSSP\0", 8));
    EXPECT_EQ(Get32(m, 8), 3u);
    // The domain comes unchanged from the challenge's target name.
    EXPECT_EQ(Field(m, 28), Utf16("DOMAIN"));
    EXPECT_EQ(Get32(m, 32), 64u);
    EXPECT_EQ(Field(m, 36), Utf16("user"));
    EXPECT_EQ(Field(m, 44), Utf16("WORKSTATION"));
    const uint32_t L = 64 + 12 + 8 + 22;
    EXPECT_EQ(Get32(m, 16), L);
    EXPECT_EQ(Get32(m, 24), L + 24);
    EXPECT_EQ(Hex(Field(m, 12)), kLmResponse);
    EXPECT_EQ(Hex(Field(m, 20)), kNtResponse);
    EXPECT_EQ(Get16(m, 52), 0u);
    EXPECT_EQ(Get32(m, 56), L + 48);
    EXPECT_EQ(Get32(m, 60), 0xA2808205u);
    EXPECT_EQ(m.size(), L + 48);

    // A given domain replaces the target name.
    m = Respond(Base64Encode(Challenge()), "OTHER");
    EXPECT_EQ(Field(m, 28), Utf16("OTHER"));
    EXPECT_EQ(Hex(Field(m, 20)), kNtResponse);
}

TEST(NtlmAuth, BadChallengesAreRefusedBeforeAnythingIsCopied) {
    std::string good = Challenge();
    std::string shortMsg = good.substr(0, 31);
    std::string badSig = good;
    badSig[0] = 'X';
    std::string targetPastEnd = good;
    Put32(targetPastEnd, 16, uint32_t(good.size()) - 4);  // 12 bytes from 4 before the end
    std::string hugeOffset = good;
    Put32(hugeOffset, 16, 0xFFFFFFF0u);
    std::string hugeLength = good;
    Put16(hugeLength, 12, 0xFFFF);
    std::string oversize = Challenge(Utf16(std::string(300, 'D')));  // decodes to more than 512 bytes

    struct Case {
        const char* name;
        std::string b64;
    } cases[] = {
        {"empty", ""},
        {"not base64", "TlRM!!!!TVNTUAACAAAA"},
        {"partial group", Base64Encode(good).substr(0, 10)},
        {"shorter than a challenge", Base64Encode(shortMsg)},
        {"wrong signature", Base64Encode(badSig)},
        {"negotiation instead of challenge", Base64Encode(Challenge(Utf16("DOMAIN"), 1))},
        {"target name past the end", Base64Encode(targetPastEnd)},
        {"target offset wraps", Base64Encode(hugeOffset)},
        {"target length past the end", Base64Encode(hugeLength)},
        {"larger than accepted", Base64Encode(oversize)},
    };
    for (const auto& c : cases) EXPECT_TRUE(Respond(c.b64).empty()) << c.name;
}

TEST(NtlmAuth, BadCredentialsAndSmallBuffersFail) {
    std::string chal = Base64Encode(Challenge());
    EXPECT_TRUE(Respond(chal, "", "").empty()) << "empty password";
    EXPECT_TRUE(Respond(chal, "", kPassword, std::string(201, 'u')).empty()) << "user too long";
    EXPECT_FALSE(Respond(chal, "", kPassword, std::string(200, 'u')).empty()) << "longest user";
    EXPECT_TRUE(Respond(chal, "", std::string(257, 'p')).empty()) << "password too long";
    EXPECT_TRUE(Respond(chal, "", "\xC3", "user").empty()) << "password not UTF-8";
    EXPECT_TRUE(Respond(chal, "", kPassword, "user", 100).empty()) << "text larger than out";

    // Non-ASCII names travel as UTF-16LE.
    std::string m = Respond(chal, "", kPassword, "J\xC3\xBCrgen");
    EXPECT_EQ(Field(m, 36), std::string("J\0\xFC\0r\0g\0e\0n\0", 12));
}

}  // namespace
