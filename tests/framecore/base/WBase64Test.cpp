#include "framecore/base/WBase64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

std::string Encode(const std::string& in) {
    std::string out(static_cast<size_t>(CBase64::GetEncodeLen(static_cast<int>(in.size()))) + 1, '#');
    int n = CBase64::EncodeBase64(U(in.data()), static_cast<int>(in.size()), reinterpret_cast<unsigned char*>(out.data()),
                                  static_cast<int>(out.size()));
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
    return out.substr(0, static_cast<size_t>(n));
}

}  // namespace

TEST(Base64, KnownVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {
        {"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"user:pa\xFFss", "dXNlcjpwYf9zcw=="},
    };
    for (const Case& c : cases) {
        const std::string plain(c.plain);
        EXPECT_EQ(CBase64::GetEncodeLen(static_cast<int>(plain.size())), static_cast<int>(std::strlen(c.encoded)));
        EXPECT_EQ(Encode(plain), c.encoded);

        unsigned char out[32];
        std::memset(out, '#', sizeof(out));
        int n = CBase64::DecodeBase64(U(c.encoded), static_cast<int>(std::strlen(c.encoded)), out, sizeof(out));
        ASSERT_EQ(n, static_cast<int>(plain.size())) << c.encoded;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), plain);
        EXPECT_EQ(out[n], 0);
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (size_t len : {size_t(1), size_t(2), size_t(3), size_t(100), size_t(256)}) {
        const std::string in = all.substr(0, len);
        const std::string enc = Encode(in);
        std::string out(len, '\0');
        int n = CBase64::DecodeBase64(U(enc.data()), static_cast<int>(enc.size()),
                                      reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(enc.size() * 3 / 4));
        EXPECT_EQ(n, static_cast<int>(len));
        EXPECT_EQ(out, in);
    }
}

TEST(Base64, EncodeNeedsRoomForTheTerminator) {
    unsigned char out[8];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(CBase64::EncodeBase64(U("abc"), 3, out, 4), -1);  // 4 characters need 5 bytes
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(CBase64::EncodeBase64(U("abc"), 3, out, 5), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "YWJj");
    EXPECT_EQ(CBase64::EncodeBase64(U("abcd"), 4, out, 8), -1);  // 8 characters need 9 bytes
    EXPECT_EQ(CBase64::EncodeBase64(U("abc"), 0, out, 8), 0);
    EXPECT_EQ(CBase64::EncodeBase64(nullptr, 3, out, 8), -1);
    EXPECT_EQ(CBase64::EncodeBase64(U("abc"), 3, nullptr, 8), -1);
    EXPECT_EQ(CBase64::GetEncodeLen(0), 0);
}

TEST(Base64, DecodeRejectsForeignText) {
    const char* bad[] = {"Zm9v!mFy", "Zm=vYmFy", "Zg==Zm9v", "Zm9v Zg==", "=Zm9"};
    for (const char* b : bad) {
        unsigned char out[32];
        EXPECT_EQ(CBase64::DecodeBase64(U(b), static_cast<int>(std::strlen(b)), out, sizeof(out)), -1) << b;
    }
    unsigned char out[8];
    EXPECT_EQ(CBase64::DecodeBase64(U("Zm9vYmFy"), 8, out, 5), -1);  // needs 6 bytes
    EXPECT_EQ(CBase64::DecodeBase64(U("Zm9vYmFy"), 8, out, 6), 6);
    EXPECT_EQ(CBase64::DecodeBase64(U("Zm9vYg"), 6, out, 8), 3);     // partial last group ignored
    EXPECT_EQ(CBase64::DecodeBase64(U("Zm9v"), 0, out, 8), 0);
}
