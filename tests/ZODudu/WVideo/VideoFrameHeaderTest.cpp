#include <gtest/gtest.h>

#include <vector>

#include "ZODudu/WVideo/VideoFrameHeader.h"

namespace {

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    unsigned codec;
    bool key;
    unsigned w8, h8;
    uint32_t stamp;
    unsigned ext;
};

TEST(VideoFrameHeader, FieldsReadAndWrittenAsTheWordLaysThemOut) {
    const HeaderCase cases[] = {
        // 1280 x 720 H.264 key frame at 1,000 ms with a 5-byte extension.
        {"key frame", {0x33, 0xA0, 0xA0, 0x05, 0xE8, 0x03, 0x00, 0xA0}, 3, true, 160, 90, 1000, 5},
        // 640 x 360, not a key frame, at 123,456 ms, no extension.
        {"delta frame", {0x23, 0x50, 0xD0, 0x02, 0x40, 0xE2, 0x01, 0x00}, 3, false, 80, 45, 123456, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFrameHeaderV1 h;
        ASSERT_TRUE(VideoFrameHeaderV1::Read(c.bytes.data(), c.bytes.size(), &h));
        EXPECT_EQ(h.CodecId(), c.codec);
        EXPECT_EQ(h.KeyFrame(), c.key);
        EXPECT_TRUE(h.Marker());
        EXPECT_EQ(h.WidthDiv8(), c.w8);
        EXPECT_EQ(h.HeightDiv8(), c.h8);
        EXPECT_EQ(h.TimeStamp(), c.stamp);
        EXPECT_EQ(h.ExtLength(), c.ext);
        EXPECT_EQ(h.PayloadOffset(), 8 + c.ext);

        VideoFrameHeaderV1 w;
        w.SetCodecId(c.codec);
        w.SetKeyFrame(c.key);
        w.SetMarker(true);
        w.SetWidthDiv8(c.w8);
        w.SetHeightDiv8(c.h8);
        w.SetTimeStamp(c.stamp);
        w.SetExtLength(c.ext);
        std::vector<uint8_t> out(8);
        w.Write(out.data());
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(VideoFrameHeader, TimeStampWrapsAndShortInputIsRefused) {
    VideoFrameHeaderV1 h;
    h.SetTimeStamp(134217727u);
    EXPECT_EQ(h.TimeStamp(), 134217727u);
    h.SetTimeStamp(134217728u);
    EXPECT_EQ(h.TimeStamp(), 0u);
    EXPECT_EQ(h.ExtLength(), 0u);  // a stamp never spills into the fields above it

    const uint8_t seven[7] = {0x33, 0xA0, 0xA0, 0x05, 0xE8, 0x03, 0x00};
    VideoFrameHeaderV1 untouched;
    untouched.word = 42;
    EXPECT_FALSE(VideoFrameHeaderV1::Read(seven, sizeof seven, &untouched));
    EXPECT_EQ(untouched.word, 42u);
}

}  // namespace
