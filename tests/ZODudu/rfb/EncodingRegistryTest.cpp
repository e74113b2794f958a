// The encoder and decoder tables, encoding names, and the current encoding a client's list
// selects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Exception.h"

using namespace rfb;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

class TestEncoder : public Encoder {
public:
    explicit TestEncoder(int tag) : tag(tag) {}
    bool writeRect(const Rect&, ImageGetter*, Rect*) override { return true; }
    int tag;
};

template <int Tag>
Encoder* makeEncoder(SMsgWriter*) {
    return new TestEncoder(Tag);
}

class TestDecoder : public Decoder {
public:
    void readRect(const Rect&, CMsgHandler*) override {}
};

Decoder* makeDecoder(CMsgReader*) { return new TestDecoder; }

int tagOf(unsigned int n) {
    Encoder* e = Encoder::createEncoder(n, nullptr);
    int tag = e ? static_cast<TestEncoder*>(e)->tag : -1;
    delete e;
    return tag;
}

}  // namespace

TEST(EncodingRegistry, Names) {
    struct Case {
        unsigned int n;
        const char* name;
    } cases[] = {
        {0, "raw"},   {1, "copyRect"}, {2, "RRE"},   {4, "CoRRE"}, {5, "hextile"},
        {7, "Tight"}, {8, "Video"},    {16, "ZRLE"}, {3, "[unknown encoding]"},
        {17, "[unknown encoding]"},    {unsigned(-239), "[unknown encoding]"},
    };
    for (auto& c : cases) EXPECT_STREQ(c.name, encodingName(c.n)) << c.n;
}

TEST(EncodingRegistry, TablesAnswerOnlyForRegisteredNumbers) {
    EXPECT_FALSE(Encoder::supported(1));
    EXPECT_FALSE(Encoder::supported(256));
    EXPECT_EQ(nullptr, Encoder::createEncoder(256, nullptr));
    EXPECT_EQ(nullptr, Encoder::createEncoder(1, nullptr));
    EXPECT_FALSE(Decoder::supported(256));

    for (auto reg : {+[] { Encoder::registerEncoder(256, makeEncoder<0>); },
                     +[] { Decoder::registerDecoder(256, makeDecoder); }}) {
        try {
            reg();
            FAIL() << "256 was registered";
        } catch (rdr::Exception& e) {
            EXPECT_TRUE(std::string(e.str()) == "Encoder::registerEncoder: encoding out of range" ||
                        std::string(e.str()) == "Decoder::registerDecoder: encoding out of range")
                << e.str();
        }
    }
    EXPECT_FALSE(Encoder::supported(256));

    Decoder::registerDecoder(255, makeDecoder);
    EXPECT_TRUE(Decoder::supported(255));
    Decoder* d = Decoder::createDecoder(255, nullptr);
    EXPECT_NE(nullptr, d);
    delete d;
    EXPECT_FALSE(Encoder::supported(255));  // the tables are apart
}

TEST(EncodingRegistry, ASecondFactoryReplacesTheFirstWithOneLine) {
    CaptureStderr();
    Encoder::registerEncoder(7, makeEncoder<1>);
    std::string first = GetCapturedStderr();
    EXPECT_EQ(1, tagOf(7));

    CaptureStderr();
    Encoder::registerEncoder(7, makeEncoder<2>);
    EXPECT_EQ("Replacing existing encoder for encoding Tight (7)\n", GetCapturedStderr());
    EXPECT_EQ(2, tagOf(7));
    (void)first;

    Decoder::registerDecoder(16, makeDecoder);
    CaptureStderr();
    Decoder::registerDecoder(16, makeDecoder);
    EXPECT_EQ("Replacing existing decoder for encoding ZRLE (16)\n", GetCapturedStderr());
}

TEST(EncodingRegistry, RegistrationRunsOnce) {
    // The built-in set was registered when this program started; more registrars change nothing,
    // so factories registered since stay.
    for (unsigned int n : {0u, 2u, 5u, 16u, 7u, 8u}) Encoder::registerEncoder(n, makeEncoder<3>);
    CaptureStderr();
    EncoderInit again;
    DecoderInit againToo;
    EXPECT_EQ("", GetCapturedStderr());
    for (unsigned int n : {0u, 2u, 5u, 16u, 7u, 8u}) EXPECT_EQ(3, tagOf(n)) << n;
}

TEST(ConnParams, SetEncodingsPicksTheFirstWithAnEncoder) {
    CaptureStderr();  // replacement lines of the registrations
    for (unsigned int n : {7u, 8u, 16u}) Encoder::registerEncoder(n, makeEncoder<4>);
    GetCapturedStderr();
    ASSERT_FALSE(Encoder::supported(4));
    ASSERT_FALSE(Encoder::supported(6));

    struct Case {
        const char* what;
        std::vector<rdr::S32> list;
        int current;
        bool copyRect, cursor, desktopResize;
    } cases[] = {
        {"7, 8, 16", {7, 8, 16}, 7, false, false, false},
        {"cursor and CopyRect only", {-239, 1}, encodingRaw, true, true, false},
        {"empty", {}, encodingRaw, false, false, false},
        {"no encoder for 4 and 6", {4, 6, 16}, 16, false, false, false},
        {"desktop size after the encodings", {16, 8, -223}, 16, false, false, true},
        {"beyond the table", {300, 8}, 8, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConnParams cp;
        std::vector<rdr::U32> list(c.list.begin(), c.list.end());
        cp.setEncodings(int(list.size()), list.data());
        EXPECT_EQ(c.current, cp.currentEncoding());
        EXPECT_EQ(c.copyRect, cp.useCopyRect);
        EXPECT_EQ(c.cursor, cp.supportsLocalCursor);
        EXPECT_EQ(c.desktopResize, cp.supportsDesktopResize);
        ASSERT_EQ(int(list.size()), cp.nEncodings());
        for (size_t i = 0; i < list.size(); i++) EXPECT_EQ(list[i], cp.encodings()[i]);
    }

    // A later, shorter list replaces the flags and the copy.
    ConnParams cp;
    const rdr::U32 longList[] = {rdr::U32(-239), 1, 16, rdr::U32(-223)};
    cp.setEncodings(4, longList);
    EXPECT_TRUE(cp.useCopyRect && cp.supportsLocalCursor && cp.supportsDesktopResize);
    const rdr::U32 shortList[] = {8};
    cp.setEncodings(1, shortList);
    EXPECT_EQ(8, cp.currentEncoding());
    EXPECT_FALSE(cp.useCopyRect || cp.supportsLocalCursor || cp.supportsDesktopResize);
    EXPECT_EQ(1, cp.nEncodings());
}
