#include <gtest/gtest.h>
#include <libyuv.h>
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "extension/ExtensionLog.h"
#include "extension/ServerEncoderH264.h"
#include "platform/video/PlatformInfo.h"
#include "platform/video/TestPattern.h"
#include "support/LogCapture.h"
#include "support/VideoSignals.h"

using namespace zmext;
using zmmedia::PixelBuffer;
using zmmedia::SampleBuffer;

namespace {

void attachLog(bool on) { setExtensionLogSink(on ? &zmtest::LogCapture::Sink : nullptr); }

struct Frame {
    std::vector<uint8_t> nal;
    int32_t width, height, rotate;
    bool key;
    std::vector<uint8_t> parameterSets;
};

class Frames {
public:
    void install(ServerEncoderH264& encoder) {
        encoder.setEncodeCallBack([this](const std::vector<uint8_t>& nal, int32_t w, int32_t h, int32_t r, bool key,
                                         const std::vector<uint8_t>& ps) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back({nal, w, h, r, key, ps});
            m_cv.notify_all();
        });
    }
    // Frame n (from 0) once it came; the bound only guards against a hang.
    Frame wait(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool came = m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_frames.size() > n; });
        EXPECT_TRUE(came) << "no frame " << n;
        return came ? m_frames[n] : Frame{};
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Frame> m_frames;
};

std::shared_ptr<SampleBuffer> greySample(std::optional<int64_t> orientation, int w = 1080, int h = 1920) {
    auto image = PixelBuffer::Create(w, h, zmmedia::kPixelFormat32BGRA);
    image->lockBaseAddress();
    std::memset(image->baseAddress(), 100, image->dataSize());
    image->unlockBaseAddress();
    auto sample = std::make_shared<SampleBuffer>(image, 0);
    if (orientation) sample->setAttachment(kRPVideoSampleOrientationKey, *orientation);
    return sample;
}

struct EncoderTest : ::testing::Test {
    void SetUp() override { zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone); }
    void TearDown() override { zmplatform::PlatformInfo::shared().reset(); }
    Frame encodeOne(ServerEncoderH264& encoder, std::shared_ptr<SampleBuffer> sample) {
        const size_t n = frames.count();
        encoder.encode(sample);
        return frames.wait(n);
    }
    Frames frames;
};

bool startsWithStartCode(const std::vector<uint8_t>& v, size_t at, uint8_t nalType) {
    return v.size() > at + 4 && v[at] == 0 && v[at + 1] == 0 && v[at + 2] == 0 && v[at + 3] == 1 && (v[at + 4] & 0x1f) == nalType;
}

TEST_F(EncoderTest, FirstFrameIsKeyWithParameterSetsAndARequestKeysExactlyTheNextFrame) {
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    const bool requestBefore[] = {false, false, false, true, false, false};
    const bool key[] = {true, false, false, true, false, false};
    for (size_t i = 0; i < std::size(key); ++i) {
        if (requestBefore[i]) encoder->setIsNeedForceInsertKeyframe(true);
        const Frame f = encodeOne(*encoder, greySample(1));
        EXPECT_EQ(f.key, key[i]) << "frame " << i;
        EXPECT_TRUE(startsWithStartCode(f.nal, 0, key[i] ? 5 : 1)) << "frame " << i;
        if (!key[i]) {
            EXPECT_TRUE(f.parameterSets.empty()) << "frame " << i;
            continue;
        }
        // 00 00 00 01 SPS 00 00 00 01 PPS
        ASSERT_TRUE(startsWithStartCode(f.parameterSets, 0, 7));
        const uint8_t ppsStart[] = {0, 0, 0, 1, 0x68};
        auto at = std::search(f.parameterSets.begin() + 4, f.parameterSets.end(), ppsStart, ppsStart + 4);
        ASSERT_NE(at, f.parameterSets.end());
        EXPECT_EQ(at[4] & 0x1f, 8);
        EXPECT_EQ(f.width, 720);
        EXPECT_EQ(f.height, 1280);
    }
}

TEST_F(EncoderTest, OrientationTurnsTheSessionAndKeysTheFirstFrameAfterATurn) {
    zmtest::LogCapture log(attachLog);
    struct Step {
        zmplatform::DeviceIdiom idiom;
        std::optional<int64_t> orientation;
        int32_t rotate, width, height;
        bool rebuilt;
    };
    using I = zmplatform::DeviceIdiom;
    const Step steps[] = {
        {I::Phone, 1, 0, 720, 1280, false},   {I::Phone, 6, 270, 1280, 720, true},
        {I::Phone, 6, 270, 1280, 720, false}, {I::Phone, 1, 0, 720, 1280, true},
        {I::Phone, 3, 180, 720, 1280, true},  {I::Phone, 8, 90, 1280, 720, true},
        {I::Phone, 2, 0, 720, 1280, true},    {I::Phone, 4, 0, 720, 1280, false},
        {I::Phone, 5, 0, 720, 1280, false},   {I::Phone, 7, 0, 720, 1280, false},
        {I::Phone, std::nullopt, 0, 720, 1280, false}, {I::Phone, 99, 0, 720, 1280, false},
        {I::Pad, 8, 90, 1280, 960, true},     {I::Pad, 3, 180, 960, 1280, true},
    };
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    encodeOne(*encoder, greySample(1));
    for (const Step& s : steps) {
        zmplatform::PlatformInfo::shared().setIdiom(s.idiom);
        const int before = log.Count("初始化编解码结束");
        const Frame f = encodeOne(*encoder, greySample(s.orientation));
        const std::string what = "orientation " + (s.orientation ? std::to_string(*s.orientation) : "none");
        EXPECT_EQ(f.rotate, s.rotate) << what;
        EXPECT_EQ(f.width, s.width) << what;
        EXPECT_EQ(f.height, s.height) << what;
        EXPECT_EQ(f.key, s.rebuilt) << what;
        EXPECT_EQ(log.Count("初始化编解码结束") - before, s.rebuilt ? 1 : 0) << what;
    }
}

TEST(AnnexB, LengthPrefixedUnitsBecomeStartCodedOnesAndABadLengthEndsTheWalk) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {{0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 6, 7, 8}, {0, 0, 0, 1, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 7, 8}},
        {{0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 9, 6, 7, 8}, {0, 0, 0, 1, 1, 2, 3, 4, 5}},  // runs past the end
        {{0xff, 0xff, 0xff, 0xff, 1, 2}, {}},                                              // would wrap
        {{0, 0, 0, 1, 9, 0, 0, 0}, {0, 0, 0, 1, 9}},                                       // short tail ignored
        {{0, 0, 0, 0}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerEncoderH264::annexBFromLengthPrefixed(c.in.data(), c.in.size()), c.out) << c.in.size();
}

TEST_F(EncoderTest, RateUpdatesRebuildOnlyOnAChange) {
    zmtest::LogCapture log(attachLog);
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    encodeOne(*encoder, greySample(1));
    struct Step {
        int32_t fps, qp, bitRate;
        bool rebuilt;
    };
    const Step steps[] = {{10, 46, 102500, true}, {10, 46, 102500, false}, {10, 48, 0, true},
                          {10, 49, 0, false},     {12, 49, 0, true},       {12, 59, 75000, true},
                          {12, 58, 75250, true}};
    for (const Step& s : steps) {
        const int before = log.Count("初始化编解码结束");
        encoder->updateVideoToolBox(s.fps, s.qp);
        EXPECT_EQ(encoder->bitRate(), s.bitRate) << s.fps << "/" << s.qp;
        EXPECT_EQ(encoder->fps(), s.fps);
        EXPECT_EQ(encoder->qp(), s.qp);
        EXPECT_EQ(log.Count("初始化编解码结束") - before, s.rebuilt ? 1 : 0) << s.fps << "/" << s.qp;
        // A new session starts with a key frame of its own; the update requests none for an old one.
        EXPECT_EQ(encodeOne(*encoder, greySample(1)).key, s.rebuilt) << s.fps << "/" << s.qp;
    }
}

TEST_F(EncoderTest, ARefusedSubmissionReopensTheSessionAtTheNextSampleWithAKeyFrame) {
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    encodeOne(*encoder, greySample(1));
    encodeOne(*encoder, greySample(1));
    encoder->metalShaderResult(greySample(1), nullptr);  // the session refuses it
    EXPECT_FALSE(encoder->hasSession());
    const Frame f = encodeOne(*encoder, greySample(1));
    EXPECT_TRUE(encoder->hasSession());
    EXPECT_TRUE(f.key);
    EXPECT_FALSE(encodeOne(*encoder, greySample(1)).key);
}

// A session the platform cannot make (at creation, at a turn, at a reopening) leaves the encoder
// without one, and the samples meanwhile make no frame; the first sample after the platform gives one
// again opens it at the sample's rotation and starts with a key frame.
TEST_F(EncoderTest, ASessionThatCouldNotBeMadeIsOpenedAtTheNextSampleWithAKeyFrame) {
    struct Refusals {
        ~Refusals() { zmvideotoolbox::CompressionSession::refuseNextCreations(0); }
    } endRefusals;
    zmvideotoolbox::CompressionSession::refuseNextCreations(1);
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    EXPECT_FALSE(encoder->hasSession());
    Frame f = encodeOne(*encoder, greySample(1));
    EXPECT_TRUE(encoder->hasSession());
    EXPECT_TRUE(f.key);
    EXPECT_FALSE(encodeOne(*encoder, greySample(1)).key);

    // A turn whose session cannot be made, nor the one for the next sample: both are dropped.
    zmvideotoolbox::CompressionSession::refuseNextCreations(2);
    const size_t before = frames.count();
    encoder->encode(greySample(6));
    EXPECT_FALSE(encoder->hasSession());
    encoder->encode(greySample(6));
    EXPECT_FALSE(encoder->hasSession());
    EXPECT_EQ(frames.count(), before) << "a sample without a session made a frame";
    // A dropped sample's picture still converting may go out first in the new session: either
    // way the first frame of it is a key frame at the turned size.
    f = encodeOne(*encoder, greySample(6));
    EXPECT_TRUE(f.key);
    EXPECT_EQ(f.rotate, 270);
    EXPECT_EQ(f.width, 1280);
    EXPECT_EQ(f.height, 720);
    EXPECT_FALSE(encodeOne(*encoder, greySample(6)).key);
}

TEST_F(EncoderTest, RebuildsRacingFramesLoseNoFrameAndEveryFrameMatchesItsSession) {
    // Samples turn and rates change from other threads while frames are converted and submitted:
    // every sample comes out once, each with a size that belongs to its rotation. The rate thread
    // makes a bounded number of changes, each a rebuild: in a free loop it would take the encoder's
    // lock back at once after every rebuild and starve the samples on a loaded machine.
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    constexpr int kSamples = 24;
    std::thread rates([&] {
        for (int i = 0; i < 2 * kSamples; ++i) {
            encoder->updateVideoToolBox(10 + i % 2, i % 3 ? 46 : 59);
            encoder->setIsNeedForceInsertKeyframe(true);
            std::this_thread::yield();
        }
    });
    const int64_t orientations[] = {1, 6, 3, 8};
    for (int i = 0; i < kSamples; ++i) encoder->encode(greySample(orientations[i % 4], 64, 96));
    const Frame last = frames.wait(kSamples - 1);
    rates.join();
    EXPECT_FALSE(last.nal.empty());
    for (size_t i = 0; i < size_t(kSamples); ++i) {
        const Frame f = frames.wait(i);
        const bool sideways = f.rotate == 90 || f.rotate == 270;
        EXPECT_EQ(f.width, sideways ? 1280 : 720) << "frame " << i;
        EXPECT_EQ(f.height, sideways ? 720 : 1280) << "frame " << i;
    }
}

// libavcodec's H.264 decoder over start-coded frames.
class Decoder {
public:
    Decoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx = avcodec_alloc_context3(codec);
        if (ctx && avcodec_open2(ctx, codec, nullptr) != 0) avcodec_free_context(&ctx);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~Decoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    // The decoded picture turned back top row first; empty when none came out.
    zmtest::I420Picture decodeFlipped(std::vector<uint8_t> annexB) {
        zmtest::I420Picture out;
        if (!ctx) return out;
        annexB.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = annexB.data();
        packet->size = int(annexB.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (avcodec_send_packet(ctx, packet) != 0 || avcodec_receive_frame(ctx, frame) != 0) return out;
        out = zmtest::MakeI420(uint32_t(frame->width), uint32_t(frame->height));
        libyuv::I420Copy(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                         frame->linesize[2], out.Y(), int(out.width), out.U(), int(out.ChromaWidth()), out.V(),
                         int(out.ChromaWidth()), int(out.width), -int(out.height));
        av_frame_unref(frame);
        return out;
    }

private:
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

// Picture n, w x h upright (into `bgra`), as a screen sample of the format stored the way the
// device hands it over for the broadcast orientation (6: turned a quarter counterclockwise, 8:
// clockwise, 3: upside down): BGRA as drawn, YCbCr as full-range BT.601.
std::shared_ptr<SampleBuffer> patternSample(uint32_t format, int w, int h, uint32_t n, std::vector<uint8_t>& bgra,
                                            int64_t orientation = 1) {
    bgra.resize(zmplatform::PictureBytes(zmplatform::PixelFormat::BGRA, w, h));
    zmplatform::DrawTestPattern(zmplatform::PixelFormat::BGRA, w, h, n, bgra.data());
    const libyuv::RotationMode turn = orientation == 6   ? libyuv::kRotate270
                                      : orientation == 8 ? libyuv::kRotate90
                                      : orientation == 3 ? libyuv::kRotate180
                                                         : libyuv::kRotate0;
    const bool sideways = turn == libyuv::kRotate90 || turn == libyuv::kRotate270;
    const int sw = sideways ? h : w, sh = sideways ? w : h;
    std::vector<uint8_t> stored(size_t(sw) * sh * 4);
    libyuv::ARGBRotate(bgra.data(), w * 4, stored.data(), sw * 4, w, h, turn);
    auto image = PixelBuffer::Create(sw, sh, format);
    image->lockBaseAddress();
    if (format == zmmedia::kPixelFormat32BGRA) {
        libyuv::ARGBCopy(stored.data(), sw * 4, image->baseAddress(), int(image->bytesPerRow()), sw, sh);
    } else if (format == zmmedia::kPixelFormat420PlanarFullRange) {
        libyuv::ARGBToJ420(stored.data(), sw * 4, image->planeBaseAddress(0), int(image->planeBytesPerRow(0)),
                           image->planeBaseAddress(1), int(image->planeBytesPerRow(1)), image->planeBaseAddress(2),
                           int(image->planeBytesPerRow(2)), sw, sh);
    } else {
        std::vector<uint8_t> u(size_t(sw / 2) * (sh / 2)), v(u.size());
        libyuv::ARGBToJ420(stored.data(), sw * 4, image->planeBaseAddress(0), int(image->planeBytesPerRow(0)), u.data(),
                           sw / 2, v.data(), sw / 2, sw, sh);
        libyuv::MergeUVPlane(u.data(), sw / 2, v.data(), sw / 2, image->planeBaseAddress(1),
                             int(image->planeBytesPerRow(1)), sw / 2, sh / 2);
    }
    image->unlockBaseAddress();
    image->setAttachment(zmmedia::kYCbCrMatrixKey, zmmedia::kYCbCrMatrix601);
    auto sample = std::make_shared<SampleBuffer>(image, int64_t(n) * 100000);
    sample->setAttachment(kRPVideoSampleOrientationKey, orientation);
    return sample;
}

// The upright picture scaled to the session size, as the encoder's own input reads it.
zmtest::I420Picture scaledReference(const std::vector<uint8_t>& bgra, int w, int h, int sw, int sh) {
    std::vector<uint8_t> scaled(size_t(sw) * sh * 4);
    libyuv::ARGBScale(bgra.data(), w * 4, w, h, scaled.data(), sw * 4, sw, sh, libyuv::kFilterBilinear);
    zmtest::I420Picture ref = zmtest::MakeI420(uint32_t(sw), uint32_t(sh));
    libyuv::ARGBToI420(scaled.data(), sw * 4, ref.Y(), sw, ref.U(), sw / 2, ref.V(), sw / 2, sw, sh);
    return ref;
}

TEST_F(EncoderTest, FramesOfEveryFormatDecodeUprightAtTheSessionSizeInOrder) {
    for (uint32_t format : {zmmedia::kPixelFormat32BGRA, zmmedia::kPixelFormat420BiPlanarFullRange,
                            zmmedia::kPixelFormat420PlanarFullRange}) {
        Frames got;
        auto encoder = ServerEncoderH264::create();
        got.install(*encoder);
        Decoder decoder;
        for (uint32_t n = 1; n <= 30; ++n) {
            std::vector<uint8_t> bgra;
            encoder->encode(patternSample(format, 1080, 1920, n, bgra));
            const Frame f = got.wait(n - 1);
            std::vector<uint8_t> stream = f.parameterSets;
            stream.insert(stream.end(), f.nal.begin(), f.nal.end());
            const zmtest::I420Picture out = decoder.decodeFlipped(stream);
            ASSERT_EQ(out.width, 720u) << std::hex << format << std::dec << " frame " << n;
            ASSERT_EQ(out.height, 1280u);
            EXPECT_EQ(zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, 720, 1280, out.Y()), n)
                << std::hex << format << std::dec << " frame " << n;
            EXPECT_GE(zmtest::PsnrY(scaledReference(bgra, 1080, 1920, 720, 1280), out), 32.0) << std::hex << format << std::dec << " frame " << n;
        }
    }
}

TEST_F(EncoderTest, TurnedSamplesOfEveryFormatDecodeUpright) {
    // The screen as the device hands it over for each orientation; the viewer must see it upright
    // at the session size of the turn.
    struct Case {
        int64_t orientation;
        int w, h;  // upright
    };
    const Case cases[] = {{3, 1080, 1920}, {6, 1920, 1080}, {8, 1920, 1080}, {1, 1080, 1920}};
    for (uint32_t format : {zmmedia::kPixelFormat32BGRA, zmmedia::kPixelFormat420BiPlanarFullRange,
                            zmmedia::kPixelFormat420PlanarFullRange}) {
        Frames got;
        auto encoder = ServerEncoderH264::create();
        got.install(*encoder);
        Decoder decoder;
        uint32_t n = 0;
        for (const Case& c : cases) {
            ++n;
            std::vector<uint8_t> bgra;
            encoder->encode(patternSample(format, c.w, c.h, n, bgra, c.orientation));
            const Frame f = got.wait(n - 1);
            EXPECT_TRUE(f.key);
            std::vector<uint8_t> stream = f.parameterSets;
            stream.insert(stream.end(), f.nal.begin(), f.nal.end());
            const zmtest::I420Picture out = decoder.decodeFlipped(stream);
            const uint32_t sw = c.w > c.h ? 1280 : 720, sh = c.w > c.h ? 720 : 1280;
            const std::string what = "format " + std::to_string(format) + " orientation " + std::to_string(c.orientation);
            ASSERT_EQ(out.width, sw) << what;
            ASSERT_EQ(out.height, sh) << what;
            EXPECT_EQ(zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, sw, sh, out.Y()), n) << what;
            EXPECT_GE(zmtest::PsnrY(scaledReference(bgra, c.w, c.h, int(sw), int(sh)), out), 32.0) << what;
        }
    }
}

TEST_F(EncoderTest, APictureStillConvertingAtATurnGoesOutInItsOwnSessionBeforeTheTurn) {
    // The conversion of an upright sample is held on the compute device while the next sample
    // turns the screen; the held picture must not be scaled into the sideways session.
    zmtest::LogCapture log(attachLog);
    auto encoder = ServerEncoderH264::create();
    frames.install(*encoder);
    Decoder decoder;
    std::vector<uint8_t> bgra;
    auto decodeNumber = [&](const Frame& f) {
        std::vector<uint8_t> stream = f.parameterSets;
        stream.insert(stream.end(), f.nal.begin(), f.nal.end());
        const zmtest::I420Picture out = decoder.decodeFlipped(stream);
        return out.width ? zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, out.width, out.height, out.Y())
                         : 0u;
    };
    encoder->encode(patternSample(zmmedia::kPixelFormat32BGRA, 1080, 1920, 1, bgra, 1));
    EXPECT_EQ(decodeNumber(frames.wait(0)), 1u);

    std::promise<void> release, holding;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    zmmetal::Device::systemDefault()->setDispatchObserver([&, released](const zmmetal::DispatchRecord&) {
        if (held.exchange(true)) return;
        holding.set_value();
        released.wait();
    });
    encoder->encode(patternSample(zmmedia::kPixelFormat32BGRA, 1080, 1920, 2, bgra, 1));
    holding.get_future().wait();
    std::thread turn([&] {
        std::vector<uint8_t> turned;
        encoder->encode(patternSample(zmmedia::kPixelFormat32BGRA, 1920, 1080, 3, turned, 6));
    });
    // Released once the turn has either begun to wait for the held picture or rebuilt the
    // session without waiting (the bound only guards against a hang).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log.Count("waiting for the pictures being converted") + log.Count("横竖屏切换时") == 0 &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    release.set_value();
    turn.join();
    encoder->encode(patternSample(zmmedia::kPixelFormat32BGRA, 1920, 1080, 4, bgra, 6));
    frames.wait(3);
    zmmetal::Device::systemDefault()->setDispatchObserver(nullptr);
    struct Expected {
        uint32_t number;
        int32_t rotate, width;
        bool key;
    };
    const Expected expected[] = {{2, 0, 720, false}, {3, 270, 1280, true}, {4, 270, 1280, false}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Frame f = frames.wait(i + 1);
        EXPECT_EQ(decodeNumber(f), expected[i].number) << "frame " << i + 1;
        EXPECT_EQ(f.rotate, expected[i].rotate) << "frame " << i + 1;
        EXPECT_EQ(f.width, expected[i].width) << "frame " << i + 1;
        EXPECT_EQ(f.key, expected[i].key) << "frame " << i + 1;
    }
}

}  // namespace
