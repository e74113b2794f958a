// The viewer's RFB connection: the handshake over the framing, the host's framed updates read back
// in every encoding, the reader's bounds, the server pixel format message, data-sink mode, the
// busy rule and the receive statistics on the test clock.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/Video.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/ROdaVU/ViewConnectionRig.h"

namespace {

using namespace viewtest;
using rfb::Rect;

class ViewConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        rfb::VideoEncoder::forceKeyFrame.setParam(false);
    }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }

    // The text of the exception one block throws, "" when none.
    static std::string Throws(Rig& rig, const std::string& block) {
        try {
            rig.viewer.conn.OnData(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
        } catch (rdr::BadDataException& e) {
            return std::string("bad data: ") + e.str();
        } catch (rdr::Exception& e) {
            return std::string("other: ") + e.str();
        }
        return "";
    }
    static std::vector<uint8_t> WindowPixels(Rig& rig) {
        auto& b = rig.memWindow()->buffer();
        return std::vector<uint8_t>(b.pixels(), b.pixels() + b.byteSize());
    }
};

TEST_F(ViewConnectionTest, HandshakeOverTheFramingMakesTheWindowOfTheMode) {
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        Rig rig(mode);
        ASSERT_TRUE(rig.inSession());
        EXPECT_EQ(rig.viewer.conn.cp.width, kW);
        EXPECT_EQ(rig.viewer.conn.cp.height, kH);
        ASSERT_NE(rig.viewer.conn.window(), nullptr);
        EXPECT_EQ(rig.memWindow() != nullptr, mode == 2);
        EXPECT_TRUE(rig.viewer.conn.window()->GetPF().equal(rig.viewer.conn.cp.pf()));
        EXPECT_TRUE(rig.viewer.conn.firstFramePending());
        // The viewer asks for nothing: after its ClientInit no message of it reaches the host.
        EXPECT_TRUE(rig.viewer.outbox.packets.empty());
    }
}

TEST_F(ViewConnectionTest, FramedUpdatesReadBackPixelForPixel) {
    for (rdr::S32 encoding : {rfb::encodingRaw, rfb::encodingRRE, rfb::encodingHextile, rfb::encodingZRLE,
                              rfb::encodingTight}) {
        SCOPED_TRACE(rfb::encodingName(unsigned(encoding)));
        Rig rig(2);
        ASSERT_TRUE(rig.inSession());
        rig.push(encoding);
        EXPECT_EQ(WindowPixels(rig), ReferencePicture(rig.viewer.conn.cp.pf()));
        EXPECT_EQ(rig.sink.frames, 1);
        EXPECT_EQ(rig.sink.lastW, uint32_t(kW));
        EXPECT_EQ(rig.sink.lastH, uint32_t(kH));
        EXPECT_FALSE(rig.viewer.conn.drawnPending());
        EXPECT_FALSE(rig.viewer.conn.firstFramePending());
        // A second update in the same encoding over the first (ZRLE and Tight keep their zlib state).
        rig.push(encoding);
        EXPECT_EQ(WindowPixels(rig), ReferencePicture(rig.viewer.conn.cp.pf()));
    }
}

TEST_F(ViewConnectionTest, VideoRectanglesAreDecodedOrHandedOnCoded) {
    // Drawn: the real codec's picture, within 30 dB of the owner's.
    {
        Rig rig(2);
        ASSERT_TRUE(rig.inSession());
        rig.push(rfb::encodingVideo);
        ASSERT_EQ(rig.sink.frames, 1);
        EXPECT_EQ(rig.sink.last.size(), size_t(kW) * kH * 3 / 2);
        const std::vector<uint8_t> ref = ReferencePicture(rig.viewer.conn.cp.pf());
        EXPECT_GE(Psnr565(WindowPixels(rig).data(), ref.data(), size_t(kW) * kH), 30.0);
        EXPECT_EQ(rig.viewer.conn.statistics().frameCount, 1u);
    }
    // Data-sink mode: the coded bytes, undecoded, with the key flag; nothing drawn.
    {
        Rig rig(1);
        ASSERT_TRUE(rig.inSession());
        rig.push(rfb::encodingVideo);
        ASSERT_EQ(rig.sink.video.size(), 1u);
        EXPECT_TRUE(rig.sink.video[0].key);
        EXPECT_EQ(rig.sink.video[0].width, uint32_t(kW));
        EXPECT_EQ(rig.sink.video[0].height, uint32_t(kH));
        ASSERT_GT(rig.sink.video[0].bytes.size(), 4u);
        // Annex B: the coded picture starts with a start code.
        EXPECT_EQ(rig.sink.video[0].bytes[0], 0);
        EXPECT_EQ(rig.sink.video[0].bytes[1], 0);
        EXPECT_EQ(rig.sink.frames, 0);
        EXPECT_EQ(rig.viewer.conn.statistics().frameCount, 0u) << "a coded frame is not counted as drawn";
    }
}

TEST_F(ViewConnectionTest, TightRectanglesGoToTheSinkWithTheirHeaderInDataSinkMode) {
    Rig rig(1);
    ASSERT_TRUE(rig.inSession());
    rig.push(rfb::encodingTight);
    ASSERT_FALSE(rig.sink.rects.empty());
    size_t pixels = 0;
    for (const auto& r : rig.sink.rects) {
        ASSERT_GE(r.size(), 18u);
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[9]), 4), "RGBA");
        EXPECT_EQ(r[17], 0);
        uint16_t w, h;
        std::memcpy(&w, &r[5], 2);
        std::memcpy(&h, &r[7], 2);
        EXPECT_EQ(r.size(), 18u + size_t(w) * h * 4);
        pixels += size_t(w) * h;
    }
    EXPECT_EQ(pixels, size_t(kW) * kH);
}

TEST_F(ViewConnectionTest, CopyRectMovesPixelsWithinTheWindow) {
    Rig rig(2);
    ASSERT_TRUE(rig.inSession());
    rig.push(rfb::encodingRaw);
    std::string block = updateStart(1) + rectHeader(0, 0, 16, 16, rfb::encodingCopyRect);
    be32(block, 4);
    be16(block, 32);
    be16(block, 16);
    ASSERT_EQ(Throws(rig, block), "");
    const std::vector<uint8_t> ref = ReferencePicture(rig.viewer.conn.cp.pf());
    const std::vector<uint8_t> got = WindowPixels(rig);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(std::memcmp(&got[(size_t(y) * kW + x) * 2], &ref[(size_t(y + 16) * kW + x + 32) * 2], 2), 0)
                << x << "," << y;
    EXPECT_EQ(rig.sink.frames, 2);
}

// Hand-made blocks after the handshake: what is accepted, skipped by its length, or refused.
TEST_F(ViewConnectionTest, BlocksAreReadWithinTheirBoundsAndLengths) {
    const std::string bell(1, char(2));
    std::string rawEdge = updateStart(1) + rectHeader(48, 32, 16, 16, rfb::encodingRaw);
    be32(rawEdge, 16 * 16 * 4);
    rawEdge += std::string(16 * 16 * 4, char(0x55));
    std::string rawOver = updateStart(1) + rectHeader(49, 32, 16, 16, rfb::encodingRaw);
    be32(rawOver, 16 * 16 * 4);
    rawOver += std::string(16 * 16 * 4, char(0x55));
    std::string videoL1 = updateStart(1) + rectHeader(0, 0, 16, 16, rfb::encodingVideo);
    be32(videoL1, 5);
    be32(videoL1, 1);
    videoL1 += char(0x31);
    std::string zeroSize = updateStart(1) + rectHeader(0, 0, 0, 10, rfb::encodingRaw);
    be32(zeroSize, 7);
    zeroSize += "garbage";
    std::string badEncoding = updateStart(1) + rectHeader(0, 0, 4, 4, 256);
    be32(badEncoding, 0);
    std::string pastBlock = updateStart(1) + rectHeader(0, 0, 4, 4, rfb::encodingRaw);
    be32(pastBlock, 4 * 4 * 4 + 1);
    pastBlock += std::string(4 * 4 * 4, char(1));
    const std::string cutInHeader = updateStart(1) + rectHeader(0, 0, 4, 4, rfb::encodingRaw).substr(0, 6);
    const std::string cutBeforeLength = updateStart(1) + rectHeader(0, 0, 4, 4, rfb::encodingRaw);
    std::string shortRaw = updateStart(1) + rectHeader(0, 0, 4, 4, rfb::encodingRaw);
    be32(shortRaw, 10);
    shortRaw += std::string(10, char(1));
    std::string shortVideo = updateStart(1) + rectHeader(0, 0, 16, 16, rfb::encodingVideo);
    be32(shortVideo, 9);
    be32(shortVideo, 100);
    shortVideo += "abcde";

    struct Case {
        const char* name;
        std::string block;
        std::string error;  // "" accepted
        int frames;         // updates drawn
    };
    const Case cases[] = {
        {"rectangle to the framebuffer's edge", rawEdge + bell, "", 1},
        {"one pixel more", rawOver, "bad data: Rect too big", 0},
        {"video with L = 1, then a bell", videoL1 + bell, "", 0},
        {"zero-size rectangle skipped by its length", zeroSize + bell, "", 0},
        {"encoding 256", badEncoding, "bad data: Invalid encoding", 0},
        {"unknown message type", std::string(1, char(99)), "bad data: unknown message type", 0},
        {"length beyond the block", pastBlock, "bad data: rectangle length beyond the block", 0},
        {"cut inside the rectangle header", cutInHeader, "bad data: ", 0},
        {"cut before the length", cutBeforeLength, "bad data: rectangle length cut at the block's end", 0},
        {"raw pixels short of the rectangle", shortRaw, "bad data: ", 0},
        {"video bytes beyond the block", shortVideo, "bad data: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(2);
        ASSERT_TRUE(rig.inSession());
        const std::string got = Throws(rig, c.block);
        if (c.error == "bad data: ")
            EXPECT_EQ(got.rfind("bad data: ", 0), 0u) << got;
        else
            EXPECT_EQ(got, c.error);
        EXPECT_EQ(rig.sink.frames, c.frames);
        EXPECT_TRUE(rig.sink.video.empty());
        EXPECT_EQ(rig.viewer.conn.firstFramePending(), c.frames == 0) << "a picture came or not";
    }
}

TEST_F(ViewConnectionTest, VideoFramesStayWithinTheirRectangle) {
    // A video length n past the rectangle's L (the next message follows in the same block), and
    // an L too short to hold n: refused in both modes; nothing reaches the sink.
    const std::string bell(1, char(2));
    std::string pastL = updateStart(1) + rectHeader(0, 0, 16, 16, rfb::encodingVideo);
    be32(pastL, 9);
    be32(pastL, 40);
    pastL += char(0x01);
    pastL += "abcd";
    pastL += std::string(60, char(2));
    std::string shortL = updateStart(1) + rectHeader(0, 0, 16, 16, rfb::encodingVideo);
    be32(shortL, 2);
    shortL += std::string(2, char(0));
    shortL += bell + bell;
    for (uint32_t mode : {1u, 2u}) {
        for (const auto& [name, block, error] :
             {std::tuple{"n past L", pastL, "bad data: video rectangle beyond its length"},
              std::tuple{"L shorter than n", shortL, "bad data: video rectangle cut at its length"}}) {
            SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(mode));
            Rig rig(mode);
            ASSERT_TRUE(rig.inSession());
            EXPECT_EQ(Throws(rig, block), error);
            EXPECT_TRUE(rig.sink.video.empty());
            EXPECT_EQ(rig.sink.frames, 0);
            EXPECT_TRUE(rig.viewer.conn.firstFramePending());
        }
    }
}

// The screen size a host announces is bounded: every real screen (and wall of screens) is taken,
// a size that would make a window of gigabytes is bad data and leaves the size as it was.
TEST_F(ViewConnectionTest, AnnouncedScreenSizesAreBounded) {
    struct Case {
        int w, h;
        bool taken;
    };
    const Case cases[] = {
        {1920, 1080, true},  {7680, 4320, true},  {23040, 4320, true}, {32768, 4096, true},
        {16384, 8192, true}, {65535, 65535, false}, {32769, 2, false}, {2, 32769, false},
        {16384, 8193, false}, {65535, 1, false},
    };
    const std::string bell(1, char(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Mode 1 keeps no pixels, so the large sizes that are taken cost nothing here.
        Rig rig(1);
        ASSERT_TRUE(rig.inSession());
        std::string block = updateStart(1) + rectHeader(0, 0, c.w, c.h, rfb::pseudoEncodingDesktopSize);
        be32(block, 0);
        const std::string got = Throws(rig, block + bell);
        if (c.taken) {
            EXPECT_EQ(got, "");
            EXPECT_EQ(rig.viewer.conn.cp.width, c.w);
            EXPECT_EQ(rig.viewer.conn.cp.height, c.h);
        } else {
            EXPECT_EQ(got, "bad data: screen size " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                               " beyond the viewer's bound");
            EXPECT_EQ(rig.viewer.conn.cp.width, kW);
            EXPECT_EQ(rig.viewer.conn.cp.height, kH);
        }
    }
    // In mode 2 the window follows a size that is taken.
    Rig rig(2);
    ASSERT_TRUE(rig.inSession());
    std::string block = updateStart(1) + rectHeader(0, 0, 640, 360, rfb::pseudoEncodingDesktopSize);
    be32(block, 0);
    EXPECT_EQ(Throws(rig, block), "");
    EXPECT_EQ(rig.memWindow()->buffer().width(), 640);
    block = updateStart(1) + rectHeader(0, 0, 32769, 2, rfb::pseudoEncodingDesktopSize);
    be32(block, 0);
    EXPECT_NE(Throws(rig, block), "");
    EXPECT_EQ(rig.memWindow()->buffer().width(), 640);
}

TEST_F(ViewConnectionTest, ServerPixelFormatRemakesZrleAndTightDecoders) {
    Rig rig(2);
    ASSERT_TRUE(rig.inSession());
    rig.push(rfb::encodingZRLE);
    rig.push(rfb::encodingTight);
    rig.push(rfb::encodingRaw);
    auto* reader = rig.viewer.conn.viewReader();
    ASSERT_TRUE(reader->hasDecoder(rfb::encodingZRLE));
    ASSERT_TRUE(reader->hasDecoder(rfb::encodingTight));
    const rfb::PixelFormat before = rig.viewer.conn.cp.pf();

    const auto message10 = [](const rfb::PixelFormat& pf) {
        rdr::MemOutStream os;
        pf.write(&os);
        return std::string{10, 0, 0, 0} + std::string(static_cast<const char*>(os.data()), size_t(os.length()));
    };
    // A blue maximum of 0 is ignored.
    rfb::PixelFormat noBlue(32, 24, false, true, 255, 255, 0, 16, 8, 0);
    ASSERT_EQ(Throws(rig, message10(noBlue)), "");
    EXPECT_TRUE(rig.viewer.conn.cp.pf().equal(before));
    EXPECT_TRUE(reader->hasDecoder(rfb::encodingZRLE));

    // A real one is taken: the ZRLE and Tight decoders (and their zlib streams) go, the others
    // stay, and the next update in the new format is drawn as the owner's picture.
    const rfb::PixelFormat bgr(32, 24, false, true, 255, 255, 255, 0, 8, 16);
    ASSERT_EQ(Throws(rig, message10(bgr)), "");
    EXPECT_TRUE(rig.viewer.conn.cp.pf().equal(bgr));
    EXPECT_TRUE(rig.viewer.conn.window()->GetPF().equal(bgr));
    EXPECT_FALSE(reader->hasDecoder(rfb::encodingZRLE));
    EXPECT_FALSE(reader->hasDecoder(rfb::encodingTight));
    EXPECT_TRUE(reader->hasDecoder(rfb::encodingRaw));
    rig.host.conn->setPixelFormat(bgr);
    rig.push(rfb::encodingHextile);
    EXPECT_EQ(WindowPixels(rig), ReferencePicture(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0)));
}

// A server pixel format the viewer cannot draw is bad data from the host (the viewer then reports
// it as such before it ends), and the format in use stays: the window's and the parameters'.
TEST_F(ViewConnectionTest, AServerPixelFormatTheViewerCannotDrawIsBadData) {
    struct Case {
        const char* what;
        rfb::PixelFormat pf;
    };
    const Case cases[] = {
        {"24 bits per pixel", rfb::PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0)},
        {"0 bits per pixel", rfb::PixelFormat(0, 0, false, true, 7, 7, 3, 0, 3, 6)},
        {"1 bit per pixel", rfb::PixelFormat(1, 1, false, true, 1, 1, 1, 0, 0, 0)},
        {"64 bits per pixel", rfb::PixelFormat(64, 48, false, true, 65535, 65535, 65535, 32, 16, 0)},
        {"255 bits per pixel", rfb::PixelFormat(255, 24, false, true, 255, 255, 255, 16, 8, 0)},
        {"big-endian 32 bits", rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0)},
        {"a colour map of 16 bits", rfb::PixelFormat(16, 16, false, false, 31, 63, 31, 11, 5, 0)},
        {"a shift beyond the pixel", rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 17, 5, 0)},
    };
    const auto message10 = [](const rfb::PixelFormat& pf) {
        rdr::MemOutStream os;
        pf.write(&os);
        return std::string{10, 0, 0, 0} + std::string(static_cast<const char*>(os.data()), size_t(os.length()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(2);
        ASSERT_TRUE(rig.inSession());
        const rfb::PixelFormat before = rig.viewer.conn.cp.pf();
        const rfb::PixelFormat windowBefore = rig.viewer.conn.window()->GetPF();
        const std::string got = Throws(rig, message10(c.pf));
        EXPECT_EQ(got.rfind("bad data: ", 0), 0u) << got;
        EXPECT_TRUE(rig.viewer.conn.cp.pf().equal(before));
        EXPECT_TRUE(rig.viewer.conn.window()->GetPF().equal(windowBefore));
    }
}

TEST_F(ViewConnectionTest, BusyUpdatesAreDecodedButNotDrawn) {
    Rig rig(2);
    ASSERT_TRUE(rig.inSession());
    rig.viewer.conn.SetBusyFlag(true);
    rig.push(rfb::encodingVideo);
    EXPECT_EQ(rig.sink.frames, 0);
    EXPECT_TRUE(rig.viewer.conn.drawnPending());
    EXPECT_TRUE(rig.viewer.conn.firstFramePending());
    EXPECT_EQ(rig.viewer.conn.statistics().frameCount, 0u);
    rig.viewer.conn.SetBusyFlag(false);
    rig.push(rfb::encodingVideo, true);
    rig.push(rfb::encodingRaw);
    EXPECT_GE(rig.sink.frames, 1);
    EXPECT_FALSE(rig.viewer.conn.drawnPending());
    EXPECT_FALSE(rig.viewer.conn.firstFramePending());
}

// One update every 100 ms: after 5 s the report says about 10 frames a second, variation near 0;
// the receive statistics say 10 frames and the bit rate of the bytes received.
TEST_F(ViewConnectionTest, FrameReportAndStatisticsOnTheTestClock) {
    Rig rig(2);
    ASSERT_TRUE(rig.inSession());
    std::string empty = updateStart(1) + rectHeader(0, 0, 0, 0, rfb::encodingRaw);
    be32(empty, 0);
    for (int i = 0; i <= 50 && rig.viewer.conn.reports() == 0; i++) {
        ASSERT_EQ(Throws(rig, empty), "");
        WBASELIB::TestClock::Advance(100);
    }
    ASSERT_EQ(rig.viewer.conn.reports(), 1);
    EXPECT_NEAR(rig.viewer.conn.lastReportRate(), 10.0, 0.3);
    EXPECT_NEAR(rig.viewer.conn.lastReportVariation(), 0.0, 0.01);

    vncview::VideoInfoStatistics stats;
    for (int i = 0; i <= 20; i++) {
        stats.OnRecvVideo(640, 360, 1000);
        if (i < 20) WBASELIB::TestClock::Advance(100);
    }
    EXPECT_EQ(stats.frameRate, 21u * 1000 / 2000);
    EXPECT_EQ(stats.bitRate, 21000u * 8000 / 2000);
    EXPECT_EQ(stats.width, 640u);
    EXPECT_EQ(stats.height, 360u);
    EXPECT_EQ(stats.frameCount, 0u) << "a new window starts";
}

TEST_F(ViewConnectionTest, InputIsSentOnlyInSessionAndWhenTheConfigurationAllowsIt) {
    Rig rig(2);
    ASSERT_TRUE(rig.inSession());
    rig.viewer.conn.keyEvent(0x61, true);
    rig.viewer.conn.pointerEvent(rfb::Point(3, 4), 1);
    EXPECT_TRUE(rig.viewer.outbox.packets.empty());
    VNCViewConfig_S c;
    c.bSendKeyboardEvent = true;
    c.bSendPointerEvent = true;
    rig.viewer.conn.SetConfig(c, 2, &rig.sink);
    rig.viewer.conn.keyEvent(0x61, true);
    rig.viewer.conn.pointerEvent(rfb::Point(3, 4), 1);
    EXPECT_EQ(rig.viewer.outbox.packets.size(), 2u);
    rig.viewer.conn.ChangeToInvalidState();
    rig.viewer.conn.keyEvent(0x62, true);
    EXPECT_EQ(rig.viewer.outbox.packets.size(), 2u);
    EXPECT_EQ(Throws(rig, std::string(1, char(2))), "other: CConnection::processMsg: invalid state");
}

}  // namespace

// A key frame whose block loses its last packet: the viewer notices when the next block
// begins and asks the host for the whole screen, so the host's next video frame, although the
// host itself asks for an incremental update, is a key frame again.
TEST_F(ViewConnectionTest, ALostBlockAsksTheHostForAKeyFrame) {
    Rig rig(1);
    ASSERT_TRUE(rig.inSession());
    rig.push(rfb::encodingVideo);
    ASSERT_EQ(rig.sink.video.size(), 1u);
    EXPECT_TRUE(rig.sink.video[0].key);

    // A new key frame, cut in two packets of one block on the way; the second is lost.
    rfb::VideoEncoder::forceKeyFrame.setParam(true);
    rig.host.conn->framebufferUpdateRequest(rfb::Rect(0, 0, kW, kH), false, false);
    ASSERT_EQ(rig.host.outbox.packets.size(), 1u);
    std::vector<uint8_t> block = rig.host.outbox.packets.front();
    rig.host.outbox.packets.clear();
    ASSERT_GT(block.size(), vncmp::VNCMP_DATA_HEADER + 2);
    ASSERT_EQ(block[4], 1);  // one packet
    std::vector<uint8_t> firstHalf(block.begin(), block.begin() + vncmp::VNCMP_DATA_HEADER + 2);
    firstHalf[4] = 2;  // count 2, index 0
    rig.viewer.processor.ProcessMsg(firstHalf.data(), uint32_t(firstHalf.size()));
    const size_t before = rig.sink.video.size();

    // The host goes on with incremental updates (coded against the lost key frame).
    rig.push(rfb::encodingVideo, true);
    rig.push(rfb::encodingVideo, true);
    ASSERT_GT(rig.sink.video.size(), before);
    bool key = false;
    for (size_t i = before; i < rig.sink.video.size(); i++) key = key || rig.sink.video[i].key;
    EXPECT_TRUE(key) << "no key frame after the lost block";
}

// Losses close together bring one key-frame request; a loss after the spacing (tick clock)
// another, sent with the first block that follows it.
TEST_F(ViewConnectionTest, KeyFrameRequestsAreSpacedOnTheTestClock) {
    struct ClockScope {
        ClockScope() { WBASELIB::TestClock::Install(true); }
        ~ClockScope() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    Rig rig(1);
    ASSERT_TRUE(rig.inSession());
    auto requests = [&] {
        size_t n = 0;
        for (const auto& p : rig.viewer.outbox.packets)
            n += p.size() == vncmp::VNCMP_DATA_HEADER + 10 && p[vncmp::VNCMP_DATA_HEADER] == 3 &&
                 p[vncmp::VNCMP_DATA_HEADER + 1] == 0;
        return n;
    };
    rig.viewer.conn.OnDataLost(1);
    rig.viewer.conn.OnDataLost(2);
    EXPECT_EQ(requests(), 1u);
    WBASELIB::TestClock::Advance(vncview::CVNCViewConnection::kKeyRequestSpacingMs - 1);
    rig.viewer.conn.OnDataLost(3);
    EXPECT_EQ(requests(), 1u);
    WBASELIB::TestClock::Advance(1);
    const std::string empty;
    rig.viewer.conn.OnData(reinterpret_cast<const uint8_t*>(empty.data()), 0);
    EXPECT_EQ(requests(), 2u) << "the loss held back was asked for with the next block";
}
