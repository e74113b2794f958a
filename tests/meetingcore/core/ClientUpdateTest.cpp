#include <gtest/gtest.h>

#include "meetingcore/core/ClientUpdate.h"

namespace {

TEST(ClientUpdateVersions, CompareByFourNumericParts) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"2.0", "2.0.0.0", false},         {"2.0.0.0", "2.0", false},
        {"10.0", "9.9", true},             {"9.9", "10.0", false},
        {"1..2", "1.2", false},            {"1.2", "1..2", false},
        {".1.2.", "1.2", false},           {"1.2.3.4.5", "1.2.3.4", false},
        {"1.2.3.5.0", "1.2.3.4.9", true},  {"2.x", "2.0", false},
        {"2.1x", "2.1", false},            {"", "0.0.0.0", false},
        {"0.0.0.1", "", true},             {nullptr, "0", false},
        {"3.2.1", "3.2.0.9", true},        {"3.2.0.9", "3.2.1", false},
        {"99999999999", "2147483647", false},  // saturates instead of wrapping
        {"99999999999", "2147483646", true},
        {"1.-1", "1.0", false},            {"1.0", "1.-1", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.a ? k.a : "(null)") + " vs " + (k.b ? k.b : "(null)"));
        EXPECT_EQ(ClientUpdate::ContrastVersion(k.a, k.b), k.newer);
    }
}

TEST(ClientUpdateVersions, LongTextsAreSentWhole) {
    const std::string product(3000, 'p');
    const std::string frame = ClientUpdate::MakeVersionReq(product, "1.0");
    ASSERT_GT(frame.size(), 3008u);
    const uint32_t length = uint8_t(frame[4]) | uint8_t(frame[5]) << 8 | uint8_t(frame[6]) << 16 | uint8_t(frame[7]) << 24;
    EXPECT_EQ(length, frame.size());
    EXPECT_NE(frame.find("<ProductID val=\"" + product + "\" />"), std::string::npos);
}

// The reply comes off a TCP stream cut anywhere: whatever the cut, the reader waits until the
// frame is whole and then decides once, with or without bytes trailing in the last piece.
TEST(ClientUpdateReplyReader, WaitsForTheWholeFrameWhereverTheStreamIsCut) {
    const std::string text = "<cmd id=\"10010\" ver=\"0\"><NewVersion val=\"4.0\" /><MinVersion val=\"1.0\" /></cmd>";
    const uint32_t length = static_cast<uint32_t>(text.size() + 8);
    std::string frame = "UPDT";
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((length >> shift) & 0xFF);
    frame += text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    for (const std::string trailing : {"", "\0\0UPDT"}) {
        for (size_t cut = 0; cut <= frame.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", trailing " + std::to_string(trailing.size()));
            ClientUpdate reader;
            int result = -1;
            const bool early = reader.OnRecvComplete(bytes, static_cast<uint32_t>(cut), result);
            ASSERT_EQ(early, cut == frame.size());
            if (!early) {
                const std::string rest = frame.substr(cut) + trailing;
                ASSERT_TRUE(reader.OnRecvComplete(reinterpret_cast<const unsigned char*>(rest.data()),
                                                  static_cast<uint32_t>(rest.size()), result));
            }
            EXPECT_EQ(result, 4);  // the client's version (none) is older than the minimum
        }
    }
}

}  // namespace

