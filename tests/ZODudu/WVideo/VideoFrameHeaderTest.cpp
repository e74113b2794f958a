#include <gtest/gtest.h>

#include <algorithm>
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

// Header bytes of a frame whose word says 640 x 360 (80 x 45), codec 3, key, stamp 0, with the
// given extension length.
std::vector<uint8_t> Word640x360(unsigned ext) {
    VideoFrameHeaderV1 h;
    h.SetCodecId(3);
    h.SetKeyFrame(true);
    h.SetMarker(true);
    h.SetWidthDiv8(80);
    h.SetHeightDiv8(45);
    h.SetExtLength(ext);
    std::vector<uint8_t> out(8);
    h.Write(out.data());
    return out;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(VideoFrameHeader, EncoderLayersAndPassthroughFramesAreWrittenByteForByte) {
    std::vector<uint8_t> out(16, 0xEE);
    // The base layer of a single-layer 1280 x 720 key frame at 1,000 ms carries the SVC item.
    const uint32_t svc = VideoFrameExtSvcInfo::Make(1, 1, 1280, 720);
    ASSERT_EQ(VideoFrameHeaderV1::WriteEncoderLayer(out.data(), 3, true, 0, 1280, 720, 1000, svc), 13u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 14),
              (std::vector<uint8_t>{0x33, 0xA0, 0xA0, 0x05, 0xE8, 0x03, 0x00, 0xA0, 0xA0, 0x11, 0xA0, 0xA0, 0x05,
                                    0xEE}));

    // Layer 2 of a three-layer key frame: no key flag, no extension, its own size.
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(VideoFrameHeaderV1::WriteEncoderLayer(out.data(), 3, true, 2, 1280, 720, 1000,
                                                    VideoFrameExtSvcInfo::Make(1, 3, 1280, 720)),
              8u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<uint8_t>{0x23, 0xA0, 0xA0, 0x05, 0xE8, 0x03, 0x00, 0x00, 0xEE}));

    // A passthrough 640 x 360 frame that is not a key frame, at 123,456 ms.
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(VideoFrameHeaderV1::WritePassthrough(out.data(), 3, false, 640, 360, 123456), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<uint8_t>{0x23, 0x50, 0xD0, 0x02, 0x40, 0xE2, 0x01, 0x00, 0xEE}));

    // 1,366 is sent as 170 and read back as 1,360; the stamp wraps after 134,217,727 ms.
    std::vector<uint8_t> frame(9, 0);
    VideoFrameHeaderV1::WritePassthrough(frame.data(), 9, true, 1366, 768, 134217728u + 5);
    VideoFrameInfo info;
    ASSERT_TRUE(ReadVideoFrame(frame.data(), frame.size(), &info));
    EXPECT_EQ(info.codecId, 9u);
    EXPECT_TRUE(info.keyFrame);
    EXPECT_EQ(info.width, 1360u);
    EXPECT_EQ(info.height, 768u);
    EXPECT_EQ(info.timeStamp, 5u);
    EXPECT_EQ(info.payloadOffset, 8u);
    EXPECT_EQ(info.payloadLength, 1u);
}

struct ReadCase {
    const char* name;
    std::vector<uint8_t> frame;
    bool valid;
    uint32_t width, height;
    unsigned temporal, spatial;
    bool svc, badItem;
    size_t payloadOffset;
};

TEST(VideoFrameHeader, ReaderTakesSizeLayersAndPayloadWithinTheFrame) {
    const std::vector<uint8_t> svc3x2 = {0xA0, 0x23, 0xA0, 0xA0, 0x05};  // 3 temporal, 2 spatial, 1280 x 720
    const ReadCase cases[] = {
        {"no extension", Cat(Word640x360(0), {1, 2, 3}), true, 640, 360, 1, 1, false, false, 8},
        {"svc item gives the top layer's size and the counts", Cat(Cat(Word640x360(5), svc3x2), {9}), true, 1280,
         720, 3, 2, true, false, 13},
        {"unknown item skipped by its length", Cat(Cat(Word640x360(7), {0x41, 0x00}), svc3x2), true, 1280, 720, 3,
         2, true, false, 15},
        {"item of length 0: one layer", Cat(Word640x360(3), {0x00, 0xA0, 0xA0}), true, 640, 360, 1, 1, false, true,
         11},
        {"item past the extension area", Cat(Cat(Word640x360(5), {0xE0, 0x23, 0xA0, 0xA0, 0x05}), {7, 7}), true,
         640, 360, 1, 1, false, true, 13},
        // The payload's first bytes would complete the word.
        {"svc item too short for its word", Cat(Word640x360(3), {0x60, 0x23, 0xA0, 0xA0, 0x05}), true, 640, 360, 1,
         1, false, true, 11},
        {"svc item with no size", Cat(Word640x360(5), {0xA0, 0x23, 0x00, 0x00, 0x00}), true, 640, 360, 1, 1,
         false, true, 13},
        {"extension exactly at the frame's end", Cat(Word640x360(5), svc3x2), true, 1280, 720, 3, 2, true, false,
         13},
        {"extension past the frame's end", Cat(Word640x360(7), svc3x2), false, 0, 0, 0, 0, false, false, 0},
        {"zero width", {0x33, 0x00, 0xA0, 0x05, 0, 0, 0, 0, 1}, false, 0, 0, 0, 0, false, false, 0},
        {"zero height", {0x33, 0xA0, 0x00, 0x00, 0, 0, 0, 0, 1}, false, 0, 0, 0, 0, false, false, 0},
        {"seven bytes", {0x33, 0xA0, 0xA0, 0x05, 0, 0, 0}, false, 0, 0, 0, 0, false, false, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized, so a read past the frame is an ASan error.
        std::vector<uint8_t> frame(c.frame);
        VideoFrameInfo info;
        info.width = 4242;
        ASSERT_EQ(ReadVideoFrame(frame.data(), frame.size(), &info), c.valid);
        if (!c.valid) {
            EXPECT_EQ(info.width, 4242u);  // untouched
            continue;
        }
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.temporalLayers, c.temporal);
        EXPECT_EQ(info.spatialLayers, c.spatial);
        EXPECT_EQ(info.hasSvcInfo, c.svc);
        EXPECT_EQ(info.badItem, c.badItem);
        EXPECT_EQ(info.payloadOffset, c.payloadOffset);
        EXPECT_EQ(info.payloadLength, frame.size() - c.payloadOffset);
    }
    VideoFrameInfo info;
    EXPECT_FALSE(ReadVideoFrame(nullptr, 20, &info));
    const std::vector<uint8_t> ok = Word640x360(0);
    EXPECT_FALSE(ReadVideoFrame(ok.data(), ok.size(), nullptr));
}

}  // namespace
