// H.264 rectangles through the real codec: our server's writer with the video encoder, our
// client's reader with the video decoder, one encoder and one decoder kept across rectangles as a
// connection keeps them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/Video.h"
#include "framecore/base/WTime.h"
#include "tests/peers/vnc/VncPeers.h"
#include "tests/peers/vnc/VncViewer.h"

namespace {

using namespace rfb;

const PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat rgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat rgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);

rdr::U32 readU32At(const std::string& s, size_t at) {
    return rdr::U32(rdr::U8(s[at])) << 24 | rdr::U32(rdr::U8(s[at + 1])) << 16 | rdr::U32(rdr::U8(s[at + 2])) << 8 |
           rdr::U8(s[at + 3]);
}
int readU16At(const std::string& s, size_t at) { return rdr::U8(s[at]) << 8 | rdr::U8(s[at + 1]); }

// One rectangle as the writer put it: its header and its payload.
struct SentRect {
    Rect r;
    rdr::S32 encoding = 0;
    std::string payload;  // from the U32 length on
    rdr::U32 length() const { return readU32At(payload, 0); }
    int header() const { return rdr::U8(payload[4]); }
};

// The parameters are process-wide: every test starts from the defaults and a frozen clock (the
// 15 s key-frame rule must not fire on its own).
class VideoTest : public testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        VideoEncoder::codecID.setParam(3);
        VideoEncoder::qualityLevel.setParam(35);
        VideoEncoder::frameRate.setParam(16);
        VideoEncoder::forceKeyFrame.setParam(false);
        VideoEncoder::enableSVC.setParam(true);
        VideoEncoder::isNetImageUpright.setParam(false);
        VideoDecoder::isNetImageUpright.setParam(false);
    }
    void TearDown() override {
        SetUp();
        WBASELIB::TestClock::Uninstall();
    }
};

// Our server's writer and one video encoder for a client of pf.
struct Sender {
    explicit Sender(const PixelFormat& pf, int w = 320, int h = 240) : writer(&cp, &os) {
        cp.setPF(pf);
        cp.width = w;
        cp.height = h;
        encoder.reset(static_cast<VideoEncoder*>(Encoder::createEncoder(encodingVideo, &writer)));
    }
    // The rectangle written for r (nothing when the encoder refused it).
    bool send(const Rect& r, ImageGetter* ig, SentRect* sent, Rect* actual = nullptr) {
        os.clear();
        Rect a;
        if (!encoder->writeRect(r, ig, &a)) return false;
        std::string wire(static_cast<const char*>(os.data()), size_t(os.length()));
        sent->r = Rect(readU16At(wire, 0), readU16At(wire, 2), readU16At(wire, 0) + readU16At(wire, 4),
                       readU16At(wire, 2) + readU16At(wire, 6));
        sent->encoding = rdr::S32(readU32At(wire, 8));
        sent->payload = wire.substr(12);
        if (actual) *actual = a;
        return true;
    }
    ConnParams cp;
    rdr::MemOutStream os;
    SMsgWriterV3 writer;
    std::unique_ptr<VideoEncoder> encoder;
};

// Our client's reader with one video decoder, reading payloads fed to it.
struct Receiver {
    Receiver(const PixelFormat& pf, int w, int h) : handler(pf, w, h), reader(&handler, &in) {
        handler.cp.setPF(pf);
        handler.cp.width = w;
        handler.cp.height = h;
        handler.pic.reset(pf, w, h);
        decoder.reset(Decoder::createDecoder(encodingVideo, &reader));
    }
    // Reads one rectangle of r from payload (followed by trailing bytes that must stay unread);
    // returns the bytes consumed.
    size_t receive(const Rect& r, const std::string& payload, const std::string& trailing = "") {
        const size_t before = in.available();
        in.feed(payload + trailing);
        decoder->readRect(r, &handler);
        return before + payload.size() + trailing.size() - in.available();
    }
    vncpeer::PictureHandler handler;
    vncpeer::FeedInStream in;
    CMsgReaderV3 reader;
    std::unique_ptr<Decoder> decoder;
};

// A photo-like picture of w x h in pf.
struct Photo : ManagedPixelBuffer {
    Photo(const PixelFormat& pf, int w, int h, unsigned seed) : ManagedPixelBuffer(pf, w, h) {
        vncpeer::drawPhoto(*this, seed);
    }
};

TEST_F(VideoTest, PictureSurvivesEncoderAndDecoder) {
    // 16-bit pixels lose what their 5- and 6-bit steps cannot hold on both ends of the colour
    // conversion, so they are held to less.
    struct Case {
        const char* name;
        PixelFormat pf;
        double minSnr;
    };
    for (const Case& c : {Case{"32 bpp", rgb888, 30.0}, Case{"16 bpp 5-6-5", rgb565, 26.0},
                          Case{"16 bpp 5-5-5", rgb555, 25.0}}) {
        SCOPED_TRACE(c.name);
        Photo src(c.pf, 320, 240, 7);
        Sender s(c.pf);
        Receiver v(c.pf, 320, 240);
        SentRect sent;
        ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
        EXPECT_EQ(sent.encoding, encodingVideo);
        EXPECT_EQ(sent.length() + 4, sent.payload.size());
        EXPECT_EQ(sent.header(), 0x31);  // H.264, the first frame a key frame
        EXPECT_EQ(v.receive(sent.r, sent.payload), sent.payload.size());
        ASSERT_EQ(v.handler.pic.images.size(), 1u);
        EXPECT_EQ(v.handler.pic.images[0].second.encoding, encodingVideo);
        EXPECT_EQ(v.handler.pic.images[0].second.length, sent.length());
        int stride = 0;
        const uint8_t* pixels = v.handler.pic.fb.getPixels(v.handler.pic.fb.getRect(), &stride);
        EXPECT_GE(vncpeer::pictureSnr(src, c.pf, pixels, stride * c.pf.bpp / 8), c.minSnr);

        // Later frames are not key frames and still decode.
        Photo next(c.pf, 320, 240, 8);
        const std::string keyPayload = sent.payload;
        ASSERT_TRUE(s.send(next.getRect(), &next, &sent));
        // ZM_RFB_VIDEO_SEEDS names a folder for the video fuzz target's seeds: these two rectangles.
        if (const char* dir = std::getenv("ZM_RFB_VIDEO_SEEDS")) {
            const char flags = c.pf.bpp == 16 ? (c.pf.greenMax == 31 ? 3 : 1) : 0;
            std::string seed{flags, char(159), char(119), 1};
            seed += keyPayload;
            seed += std::string{0, 0, 0, 0, char(320 >> 8), char(320 & 0xFF), 0, char(240), 0, 0, 0, 8};
            seed += sent.payload;
            std::ofstream(std::string(dir) + "/video" + std::to_string(c.pf.bpp) + (flags == 3 ? "_555" : ""),
                          std::ios::binary)
                << seed;
        }
        EXPECT_EQ(sent.header(), 0x30);
        v.receive(sent.r, sent.payload);
        ASSERT_EQ(v.handler.pic.images.size(), 2u);
        pixels = v.handler.pic.fb.getPixels(v.handler.pic.fb.getRect(), &stride);
        EXPECT_GE(vncpeer::pictureSnr(next, c.pf, pixels, stride * c.pf.bpp / 8), c.minSnr);
    }
}

TEST_F(VideoTest, OrientationFollowsBothEnds) {
    // Red in the top half, blue in the bottom half: a picture turned over swaps them.
    struct Case {
        bool senderUpright, receiverUpright, arrivesFlipped;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true},
                          Case{false, true, true}}) {
        SCOPED_TRACE(testing::Message() << "sender " << c.senderUpright << " receiver " << c.receiverUpright);
        VideoEncoder::isNetImageUpright.setParam(c.senderUpright);
        VideoDecoder::isNetImageUpright.setParam(c.receiverUpright);
        ManagedPixelBuffer src(rgb888, 64, 48);
        src.fillRect(Rect(0, 0, 64, 24), 0xFF0000);
        src.fillRect(Rect(0, 24, 64, 48), 0x0000FF);
        Sender s(rgb888, 64, 48);
        Receiver v(rgb888, 64, 48);
        SentRect sent;
        ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
        v.receive(sent.r, sent.payload);
        ASSERT_EQ(v.handler.pic.images.size(), 1u);
        int stride = 0;
        const rdr::U32* px = reinterpret_cast<const rdr::U32*>(v.handler.pic.fb.getPixels(Rect(0, 0, 64, 48), &stride));
        const rdr::U32 top = px[size_t(4) * stride + 32], bottom = px[size_t(43) * stride + 32];
        const bool topRed = (top >> 16 & 0xFF) > 200 && (top & 0xFF) < 60;
        const bool bottomBlue = (bottom & 0xFF) > 200 && (bottom >> 16 & 0xFF) < 60;
        const bool topBlue = (top & 0xFF) > 200 && (top >> 16 & 0xFF) < 60;
        const bool bottomRed = (bottom >> 16 & 0xFF) > 200 && (bottom & 0xFF) < 60;
        if (c.arrivesFlipped) {
            EXPECT_TRUE(topBlue && bottomRed) << std::hex << top << " " << bottom;
        } else {
            EXPECT_TRUE(topRed && bottomBlue) << std::hex << top << " " << bottom;
        }
    }
}

TEST_F(VideoTest, OddRectangleIsSentEvenFromItsCorner) {
    Photo src(rgb888, 320, 240, 3);
    Sender s(rgb888);
    SentRect sent;
    Rect actual;
    ASSERT_TRUE(s.send(Rect(10, 20, 111, 71), &src, &sent, &actual));
    EXPECT_TRUE(sent.r.equals(Rect(10, 20, 110, 70)));
    EXPECT_TRUE(actual.equals(Rect(10, 20, 110, 70)));
    // The picture is that of the even rectangle, not of the screen's corner.
    Receiver v(rgb888, 320, 240);
    v.receive(sent.r, sent.payload);
    ASSERT_EQ(v.handler.pic.images.size(), 1u);
    ManagedPixelBuffer part(rgb888, 100, 50);
    int partStride = 0;
    src.getImage(part.getPixelsRW(part.getRect(), &partStride), Rect(10, 20, 110, 70));
    int stride = 0;
    const uint8_t* pixels = v.handler.pic.fb.getPixels(Rect(10, 20, 110, 70), &stride);
    EXPECT_GE(vncpeer::pictureSnr(part, rgb888, pixels, stride * 4), 30.0);
}

TEST_F(VideoTest, FormatsWithoutVideoGetNothing) {
    const PixelFormat bgr233(8, 8, false, true, 7, 7, 3, 0, 3, 6);
    const PixelFormat colourMap(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    const PixelFormat colourMap16(16, 16, false, false, 0, 0, 0, 0, 0, 0);
    for (const PixelFormat& pf : {bgr233, colourMap, colourMap16}) {
        ManagedPixelBuffer src(pf, 32, 32);
        src.fillRect(src.getRect(), 1);
        Sender s(pf, 32, 32);
        SentRect sent;
        EXPECT_FALSE(s.send(src.getRect(), &src, &sent));
        EXPECT_EQ(s.os.length(), 0);
    }
}

TEST_F(VideoTest, OnlySettingsOfTheCodecReopenIt) {
    Photo src(rgb888, 320, 240, 5);
    Sender s(rgb888);
    SentRect sent;
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(s.encoder->openParams().nFrameRate, 16);

    VideoEncoder::frameRate.setParam(25);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(s.encoder->openParams().nFrameRate, 16);  // the codec made at 16 goes on
    EXPECT_EQ(sent.header(), 0x30);

    VideoEncoder::qualityLevel.setParam(40);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(s.encoder->openParams().nVBRQuality, 40);
    EXPECT_EQ(s.encoder->openParams().nFrameRate, 25);
    EXPECT_EQ(sent.header(), 0x31);  // a new codec starts with a key frame

    // So does a new size.
    ASSERT_TRUE(s.send(Rect(0, 0, 160, 120), &src, &sent));
    EXPECT_EQ(s.encoder->openParams().svcInfo.wWidth[0], 160);
    EXPECT_EQ(sent.header(), 0x31);
}

TEST_F(VideoTest, OpenSettingsFollowTheBitRateFormula) {
    vncpeer::RecordingLogger log("VideoEncLog");
    ASSERT_TRUE(LogWriter::setLogParams("VideoEncoder:VideoEncLog:100"));
    Photo src(rgb888, 320, 240, 1);
    Sender s(rgb888);
    SentRect sent;
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    const Video_Encoder_Param& p = s.encoder->openParams();
    EXPECT_EQ(p.nBitRate, int(20000 * 0.58 * 16));
    EXPECT_EQ(p.nKeyFrameInterval, 240);
    EXPECT_EQ(p.nEncoderID, 3);
    EXPECT_EQ(p.cSvc, 1);
    EXPECT_EQ(p.cTemporalLayerNum, 4);
    EXPECT_EQ(p.svcInfo.dwBitrate[0], 185600u);
    EXPECT_TRUE(log.has("param.nFrameRate 16, param.nVBRQuality 35, param.nBitRate 185600")) << log.lines().size();
    EXPECT_TRUE(log.has("create video encoder,width = 320,height = 240,bitcount = 32,codec = 3,quality = 35.\n"));
    LogWriter::setLogParams("VideoEncoder::0");

    // The area rule: 27 times the area is 2^3 times the bit rate; quality 50 is the base.
    struct Case {
        int w, h, quality, rate;
        int32_t want;
    };
    for (const Case& c : {Case{1920, 1080, 35, 16, 8 * 185600}, Case{320, 240, 50, 10, 200000},
                          Case{320, 240, 85, 1, 39600}}) {
        const int32_t got = VideoEncoder::bitRate(c.w, c.h, c.quality, c.rate);
        EXPECT_NEAR(got, c.want, 1) << c.w << "x" << c.h << " q" << c.quality;
    }
}

TEST_F(VideoTest, KeyFramesEveryFifteenSecondsOrOnRequest) {
    Photo src(rgb888, 64, 48, 2);
    Sender s(rgb888, 64, 48);
    SentRect sent;
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(sent.header() & 0x0F, 1);
    WBASELIB::TestClock::Advance(14999);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(sent.header() & 0x0F, 0);
    WBASELIB::TestClock::Advance(1);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(sent.header() & 0x0F, 1);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(sent.header() & 0x0F, 0);
    VideoEncoder::forceKeyFrame.setParam(true);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    EXPECT_EQ(sent.header() & 0x0F, 1);
    EXPECT_FALSE(VideoEncoder::forceKeyFrame);
}

TEST_F(VideoTest, ForcedKeyFrameIsTakenByOneEncoderOnly) {
    // Two connections' encoders on their own threads, both past their first frame.
    Photo src(rgb888, 64, 48, 4);
    Sender a(rgb888, 64, 48), b(rgb888, 64, 48);
    SentRect sent;
    ASSERT_TRUE(a.send(src.getRect(), &src, &sent));
    ASSERT_TRUE(b.send(src.getRect(), &src, &sent));
    for (int round = 0; round < 20; round++) {
        VideoEncoder::forceKeyFrame.setParam(true);
        std::atomic<int> ready{0};
        SentRect sa, sb;
        bool oka = false, okb = false;
        auto run = [&](Sender* s, SentRect* out, bool* ok) {
            ready++;
            while (ready.load() < 2) {
            }
            *ok = s->send(src.getRect(), &src, out);
        };
        std::thread ta(run, &a, &sa, &oka), tb(run, &b, &sb, &okb);
        ta.join();
        tb.join();
        ASSERT_TRUE(oka && okb);
        EXPECT_EQ((sa.header() & 1) + (sb.header() & 1), 1) << "round " << round;
        EXPECT_FALSE(VideoEncoder::forceKeyFrame);
    }
}

TEST_F(VideoTest, DecoderWaitsForAKeyFrameAfterASizeChange) {
    Photo src(rgb888, 320, 240, 9);
    Sender s(rgb888);
    Receiver v(rgb888, 320, 240);
    SentRect sent;
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    v.receive(sent.r, sent.payload);
    ASSERT_TRUE(s.send(src.getRect(), &src, &sent));
    v.receive(sent.r, sent.payload);
    ASSERT_EQ(v.handler.pic.images.size(), 2u);

    // A frame that is not a key frame, for a new size: nothing drawn, exactly 4 + L read.
    ASSERT_TRUE(s.send(Rect(0, 0, 160, 120), &src, &sent));  // a key frame of the new size
    SentRect later;
    ASSERT_TRUE(s.send(Rect(0, 0, 160, 120), &src, &later));
    ASSERT_EQ(later.header(), 0x30);
    EXPECT_EQ(v.receive(later.r, later.payload, "tail"), later.payload.size());
    EXPECT_EQ(v.in.available(), 4u);
    EXPECT_EQ(v.handler.pic.images.size(), 2u);
    EXPECT_FALSE(static_cast<VideoDecoder*>(v.decoder.get())->isOpen());
    v.in.skip(4);
    // The key frame then opens it again.
    v.receive(sent.r, sent.payload);
    EXPECT_EQ(v.handler.pic.images.size(), 3u);
}

TEST_F(VideoTest, BadPayloadsDrawNothingAndTheStreamGoesOn) {
    vncpeer::RecordingLogger log("VideoDecLog");
    ASSERT_TRUE(LogWriter::setLogParams("VideoDecoder:VideoDecLog:100"));
    Photo src(rgb888, 64, 48, 6);
    Sender s(rgb888, 64, 48);
    SentRect key;
    ASSERT_TRUE(s.send(src.getRect(), &src, &key));
    const Rect r(0, 0, 64, 48);
    auto u32 = [](rdr::U32 v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    struct Case {
        const char* name;
        std::string payload;
        const char* logged;  // null: nothing to look for
    };
    const std::string garbage(200, '\x5a');
    const Case cases[] = {
        {"length 0", u32(0), nullptr},
        {"length 1", u32(1) + std::string(1, '\x31'), nullptr},
        {"codec refuses the bytes", u32(201) + std::string(1, '\x31') + garbage, "VIDEO_Decode_Decompress failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver v(rgb888, 64, 48);
        // L below 2 leaves the header byte and anything after it unread.
        const size_t consumed = v.receive(r, c.payload, "tail");
        EXPECT_EQ(v.in.available(), c.payload.size() - consumed + 4);
        EXPECT_TRUE(v.handler.pic.images.empty());
        if (c.logged) EXPECT_TRUE(log.has(c.logged));
        v.in.skip(int(v.in.available()));
        // A key frame after it is drawn.
        v.receive(r, key.payload);
        EXPECT_EQ(v.handler.pic.images.size(), 1u);
    }
    LogWriter::setLogParams("VideoDecoder::0");
}

TEST_F(VideoTest, CodecBytesBeyondTheReceivedDataAreRefused) {
    Photo src(rgb888, 64, 48, 6);
    Sender s(rgb888, 64, 48);
    SentRect key;
    ASSERT_TRUE(s.send(src.getRect(), &src, &key));
    // The length claims more than arrived: the codec must never read past what is there.
    std::string cut = key.payload.substr(0, key.payload.size() - 10);
    Receiver v(rgb888, 64, 48);
    EXPECT_THROW(v.receive(Rect(0, 0, 64, 48), cut), rdr::BadDataException);
    EXPECT_TRUE(v.handler.pic.images.empty());
}

TEST_F(VideoTest, ReadyFrameRectangle) {
    // A 1000-byte key frame: header, length 1001, 0x31, the frame; and one that is not a key.
    ConnParams cp;
    cp.setPF(rgb888);
    rdr::MemOutStream os;
    SMsgWriterV3 writer(&cp, &os);
    std::string frame(1000, '\x07');
    for (bool keyFrame : {true, false}) {
        os.clear();
        writer.writeH264Rect(Rect(0, 0, 1080, 1920), frame.data(), int(frame.size()), keyFrame);
        std::string wire(static_cast<const char*>(os.data()), size_t(os.length()));
        ASSERT_EQ(wire.size(), 12u + 4 + 1 + 1000);
        EXPECT_EQ(readU16At(wire, 4), 1080);
        EXPECT_EQ(readU16At(wire, 6), 1920);
        EXPECT_EQ(rdr::S32(readU32At(wire, 8)), encodingVideo);
        EXPECT_EQ(readU32At(wire, 12), 1001u);
        EXPECT_EQ(rdr::U8(wire[16]), keyFrame ? 0x31 : 0x30);
        EXPECT_EQ(wire.substr(17), frame);
    }
}

}  // namespace
