// The conference message frame: flag byte, plain or zlib payload, size limits, parsing back,
// and sends through one codec from several threads.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RecordingSessionManager.h"
#include "framecore/base/WXmlParser.h"
#include "meetingcore/protocol/XmlMsgCodec.h"

namespace {

using zmtest::RecordingSessionManager;

std::vector<unsigned char> Zlib(const std::string& text) {
    std::vector<unsigned char> out(compressBound(text.size()) + 1);
    uLongf len = out.size() - 1;
    EXPECT_EQ(Z_OK, compress(out.data() + 1, &len, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    out[0] = 1;
    out.resize(len + 1);
    return out;
}

std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(0, 255);
    std::string s(n, ' ');
    for (char& c : s)
        c = static_cast<char>(dist(gen));
    return s;
}

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.AddSession(7);
        ASSERT_TRUE(codec.Init(&fake, 1));
    }

    RecordingSessionManager fake;
    CXmlMsgCodec codec;
};

TEST_F(CodecTest, InitRefusesNullSender) {
    CXmlMsgCodec other;
    EXPECT_FALSE(other.Init(nullptr, 1));
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 1);
    EXPECT_EQ(E_POINTER, other.SendCmd(cmd, 7));
}

TEST_F(CodecTest, SerialisesCompactWithAttributesInOrderAndEscaped) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 6510);
    std::string text;
    CXmlMsgCodec::Serialize(cmd, text);
    EXPECT_EQ(R"(<cmd id="6510" />)", text);

    WXmlParser_SetVersion(&cmd, "1.3");
    WXmlParser_AddFieldValue(&cmd, "A", 5);
    WXmlParser_AddFieldValue(&cmd, "B", "x<&>\"y");
    auto* group = new TiXmlElement("G");
    cmd.LinkEndChild(group);
    WXmlParser_AddFieldValue(group, "C", -1);
    WXmlParser_AddFieldValue(&cmd, "Skipped", static_cast<const char*>(nullptr));
    text.clear();
    CXmlMsgCodec::Serialize(cmd, text);
    EXPECT_EQ(R"(<cmd id="6510" ver="1.3"><A val="5" /><B val='x&lt;&amp;&gt;&quot;y' /><G><C val="-1" /></G></cmd>)",
              text);
}

// Texts of up to 256 bytes go plain, longer ones compressed; with compression off all go plain.
TEST_F(CodecTest, PlainUpToThresholdCompressedAbove) {
    struct Case {
        size_t length;
        int compress;
        uint8_t flag;
    } cases[] = {{1, 1, 0}, {256, 1, 0}, {257, 1, 1}, {4000, 1, 1}, {4000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, compress " << c.compress);
        CXmlMsgCodec local;
        ASSERT_TRUE(local.Init(&fake, c.compress));
        std::string text(c.length, 'a');
        unsigned char* frame = nullptr;
        uint32_t len = 0;
        ASSERT_TRUE(local.PackFrame(text.data(), static_cast<uint32_t>(text.size()), frame, len));
        EXPECT_EQ(c.flag, frame[0]);
        RecordingSessionManager::Frame f{7, std::vector<unsigned char>(frame, frame + len)};
        EXPECT_EQ(text, RecordingSessionManager::Text(f));
        if (c.flag == 0) {
            EXPECT_EQ(c.length + 1, len);
        } else {
            EXPECT_LT(len, c.length);
        }
    }
}

TEST_F(CodecTest, LargestPayloadFitsAndOneMoreIsRefused) {
    unsigned char* frame = nullptr;
    uint32_t len = 0;
    // Incompressible text of the largest size: zlib's output would not fit, so it goes plain
    // and fills the send buffer exactly.
    std::string noisy = RandomText(0xFFFF, 1);
    ASSERT_TRUE(codec.PackFrame(noisy.data(), 0xFFFF, frame, len));
    EXPECT_EQ(0, frame[0]);
    EXPECT_EQ(0x10000u, len);
    EXPECT_EQ(0, std::memcmp(frame + 1, noisy.data(), 0xFFFF));

    std::string big(0x10000, 'a');
    EXPECT_FALSE(codec.PackFrame(big.data(), 0x10000, frame, len));
    EXPECT_TRUE(codec.PackFrame(big.data(), 0xFFFF, frame, len));
    EXPECT_EQ(1, frame[0]);
}

TEST_F(CodecTest, OversizedElementIsNotSentAndCodecStaysUsable) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 6512);
    WXmlParser_AddFieldValue(&cmd, "Text", std::string(0x10000, 'a').c_str());
    EXPECT_EQ(E_FAIL, codec.SendCmd(cmd, 7));
    EXPECT_TRUE(fake.Frames().empty());

    TiXmlElement small("cmd");
    WXmlParser_SetCommand(&small, 6514);
    EXPECT_EQ(S_OK, codec.SendCmd(small, 7));
    ASSERT_EQ(1u, fake.Frames().size());
    EXPECT_EQ(R"(<cmd id="6514" />)", RecordingSessionManager::Text(fake.Frames()[0]));
    // The session manager's own refusal is passed back.
    EXPECT_EQ(E_FAIL, codec.SendCmd(small, 0));
}

TEST_F(CodecTest, UnpackFrames) {
    std::string full = std::string("<") + std::string(0x10000 - 1, 'b');
    std::string tooLong = full + "c";
    std::vector<unsigned char> plainFull(1, 0), plainTooLong(1, 0);
    plainFull.insert(plainFull.end(), full.begin(), full.end());
    plainTooLong.insert(plainTooLong.end(), tooLong.begin(), tooLong.end());
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool ok;
        std::string text;
        bool terminated;
    } cases[] = {
        {"flag only", {0}, false, "", false},
        {"one plain byte", {0, 'x'}, true, "x", true},
        {"unknown flag", {2, 'x', 'y'}, false, "", false},
        {"flag 1 not zlib", {1, 'n', 'o', 't', 'z'}, false, "", false},
        {"zlib", Zlib("<cmd id=\"1\" />"), true, "<cmd id=\"1\" />", true},
        {"zlib of exactly 64 KB", Zlib(full), true, full, false},
        {"zlib above 64 KB", Zlib(tooLong), false, "", false},
        {"plain of exactly 64 KB", plainFull, true, full, false},
        {"plain above 64 KB", plainTooLong, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* text = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(c.ok, codec.UnpackFrame(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), text, len));
        if (!c.ok)
            continue;
        ASSERT_EQ(c.text.size(), len);
        EXPECT_EQ(c.text, std::string(text, len));
        if (c.terminated) {
            EXPECT_EQ('\0', text[len]);
        }
    }
    char* text = nullptr;
    uint32_t len = 0;
    EXPECT_FALSE(codec.UnpackFrame(nullptr, 5, text, len));
}

TEST_F(CodecTest, DecodeAcceptsOnlyCmdElements) {
    TiXmlElement sent("cmd");
    WXmlParser_SetCommand(&sent, 30002);
    WXmlParser_SetVersion(&sent, "1.3");
    WXmlParser_AddFieldValue(&sent, "Text", std::string(600, 'z').c_str());
    ASSERT_EQ(S_OK, codec.SendCmd(sent, 7));
    RecordingSessionManager::Frame frame = fake.Frames().at(0);
    ASSERT_EQ(1, frame.bytes[0]);

    CXmlMsgCodec reader;
    ASSERT_TRUE(reader.Init(&fake, 1));
    TiXmlElement got("x");
    ASSERT_TRUE(reader.DecodeCmd(frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size()), got));
    uint16_t id = 0;
    WXmlParser_GetCommand(&got, id);
    EXPECT_EQ(30002, id);
    EXPECT_EQ(std::string(600, 'z'), WXmlParser_GetFieldValue(&got, "Text"));

    for (const char* text : {"<msg id=\"1\" />", "<cmd id=\"1\"><open></cmd>"}) {
        SCOPED_TRACE(text);
        std::vector<unsigned char> bytes(1, 0);
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        EXPECT_FALSE(reader.DecodeCmd(bytes.data(), static_cast<uint32_t>(bytes.size()), got));
    }
}

TEST_F(CodecTest, ConcurrentSendsProduceWholeSeparateFrames) {
    constexpr int kPerThread = 200;
    auto sender = [this](int thread) {
        for (int i = 0; i < kPerThread; ++i) {
            TiXmlElement cmd("cmd");
            WXmlParser_SetCommand(&cmd, static_cast<uint16_t>(6500 + thread));
            WXmlParser_AddFieldValue(&cmd, "N", i);
            // Alternate between plain and compressed frames.
            WXmlParser_AddFieldValue(&cmd, "Pad", std::string((i % 2) * 400 + thread, 'p').c_str());
            EXPECT_EQ(S_OK, codec.SendCmd(cmd, 7));
        }
    };
    std::thread a(sender, 1), b(sender, 2);
    a.join();
    b.join();
    std::vector<RecordingSessionManager::Frame> frames = fake.Frames();
    ASSERT_EQ(2u * kPerThread, frames.size());
    int next[3] = {0, 0, 0};
    for (const auto& frame : frames) {
        TiXmlElement got("x");
        std::string text = RecordingSessionManager::Text(frame);
        ASSERT_NE(nullptr, WXmlParser_LoadCommand(got, text.data(), static_cast<int>(text.size()))) << text;
        uint16_t id = 0;
        WXmlParser_GetCommand(&got, id);
        int thread = id - 6500;
        ASSERT_TRUE(thread == 1 || thread == 2);
        int n = -1;
        WXmlParser_GetFieldValue(&got, "N", n);
        EXPECT_EQ(next[thread]++, n);
        EXPECT_EQ(std::string((n % 2) * 400 + thread, 'p'), WXmlParser_GetFieldValue(&got, "Pad"));
    }
}

}  // namespace
