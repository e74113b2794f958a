// The compression session over x264: what it hands out goes through a real H.264 decoder.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <libyuv.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/videotoolbox/CompressionSession.h"
#include "tests/support/VideoSignals.h"

namespace {

using namespace zmvideotoolbox;
using zmmedia::PixelBuffer;

// The picture in a pixel buffer of the format (4:2:0 planes or 32-bit BGRA).
std::shared_ptr<PixelBuffer> ToBuffer(const zmtest::I420Picture& p, uint32_t format) {
    auto pb = PixelBuffer::Create(int(p.width), int(p.height), format);
    if (!pb || !pb->lockBaseAddress()) return nullptr;
    if (format == zmmedia::kPixelFormat420Planar) {
        libyuv::I420Copy(p.Y(), int(p.width), p.U(), int(p.ChromaWidth()), p.V(), int(p.ChromaWidth()),
                         pb->planeBaseAddress(0), int(pb->planeBytesPerRow(0)), pb->planeBaseAddress(1),
                         int(pb->planeBytesPerRow(1)), pb->planeBaseAddress(2), int(pb->planeBytesPerRow(2)),
                         int(p.width), int(p.height));
    } else {
        libyuv::I420ToARGB(p.Y(), int(p.width), p.U(), int(p.ChromaWidth()), p.V(), int(p.ChromaWidth()),
                           pb->baseAddress(), int(pb->bytesPerRow()), int(p.width), int(p.height));
    }
    pb->unlockBaseAddress();
    return pb;
}

// What the handler got, and on which thread.
struct Collector {
    std::mutex lock;
    std::vector<std::shared_ptr<EncodedSample>> samples;
    std::vector<int> statuses;
    std::vector<std::thread::id> threads;
    CompressionSession::OutputHandler Handler() {
        return [this](int status, const std::shared_ptr<EncodedSample>& s) {
            std::lock_guard<std::mutex> g(lock);
            statuses.push_back(status);
            threads.push_back(std::this_thread::get_id());
            if (s) samples.push_back(s);
        };
    }
};

// The length-prefixed units of a sample as start-coded units; false when a length runs past the
// end or leaves bytes over.
bool ToAnnexB(const std::vector<uint8_t>& avcc, std::vector<uint8_t>* out, int* units) {
    size_t at = 0;
    *units = 0;
    while (at + 4 <= avcc.size()) {
        const size_t len = (size_t(avcc[at]) << 24) | (size_t(avcc[at + 1]) << 16) | (size_t(avcc[at + 2]) << 8) |
                           avcc[at + 3];
        if (len == 0 || at + 4 + len > avcc.size()) return false;
        out->insert(out->end(), {0, 0, 0, 1});
        out->insert(out->end(), avcc.begin() + long(at) + 4, avcc.begin() + long(at + 4 + len));
        at += 4 + len;
        ++*units;
    }
    return at == avcc.size() && *units > 0;
}

// libavcodec's H.264 decoder over start-coded frames.
class Decoder {
public:
    Decoder() {
        ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        if (ctx != nullptr && avcodec_open2(ctx, avcodec_find_decoder(AV_CODEC_ID_H264), nullptr) != 0)
            avcodec_free_context(&ctx);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~Decoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    // The decoded picture, empty when none came out.
    zmtest::I420Picture Decode(std::vector<uint8_t> annexB) {
        zmtest::I420Picture out;
        if (ctx == nullptr) return out;
        annexB.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = annexB.data();
        packet->size = int(annexB.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (avcodec_send_packet(ctx, packet) != 0 || avcodec_receive_frame(ctx, frame) != 0) return out;
        out = zmtest::MakeI420(uint32_t(frame->width), uint32_t(frame->height));
        libyuv::I420Copy(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                         frame->linesize[2], out.Y(), int(out.width), out.U(), int(out.ChromaWidth()), out.V(),
                         int(out.ChromaWidth()), int(out.width), int(out.height));
        av_frame_unref(frame);
        return out;
    }

private:
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

zmtest::I420Picture Scaled(const zmtest::I420Picture& p, uint32_t w, uint32_t h) {
    if (p.width == w && p.height == h) return p;
    zmtest::I420Picture out = zmtest::MakeI420(w, h);
    libyuv::I420Scale(p.Y(), int(p.width), p.U(), int(p.ChromaWidth()), p.V(), int(p.ChromaWidth()), int(p.width),
                      int(p.height), out.Y(), int(w), out.U(), int(out.ChromaWidth()), out.V(), int(out.ChromaWidth()),
                      int(w), int(h), libyuv::kFilterBilinear);
    return out;
}

TEST(CompressionSession, FramesDecodeAtTheSessionSizeKeyedWhereAskedWithParameterSetsInTheFormat) {
    const struct {
        const char* name;
        uint32_t format;
        uint32_t srcW, srcH;
    } cases[] = {
        {"planar, session size", zmmedia::kPixelFormat420Planar, 320, 240},
        {"planar, scaled down", zmmedia::kPixelFormat420Planar, 640, 480},
        {"BGRA, scaled up", zmmedia::kPixelFormat32BGRA, 160, 120},
    };
    constexpr int kW = 320, kH = 240, kFrames = 30, kForced = 17;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collector got;
        std::shared_ptr<CompressionSession> session;
        ASSERT_EQ(kNoErr, CompressionSession::create(kW, kH, kCodecH264, got.Handler(), &session));
        ASSERT_EQ(kNoErr, session->setRealTime(true));
        ASSERT_EQ(kNoErr, session->setMaxKeyFrameInterval(1000));
        ASSERT_EQ(kNoErr, session->setExpectedFrameRate(10));
        ASSERT_EQ(kNoErr, session->setAverageBitRate(0));  // no target: the quality is what is measured
        ASSERT_EQ(kNoErr, session->prepareToEncodeFrames());
        std::vector<zmtest::I420Picture> sources;
        for (int i = 0; i < kFrames; ++i) {
            const auto buffer = ToBuffer(zmtest::GradientPicture(c.srcW, c.srcH, uint32_t(i) * 2), c.format);
            ASSERT_TRUE(buffer);
            // The reference: the picture the buffer holds, read as the session reads it.
            zmtest::I420Picture held = zmtest::MakeI420(c.srcW, c.srcH);
            buffer->convertToI420(held.Y(), int(held.width), held.U(), int(held.ChromaWidth()), held.V(),
                                  int(held.ChromaWidth()));
            sources.push_back(held);
            ASSERT_EQ(kNoErr, session->encodeFrame(buffer, i * 100000, i == kForced));
        }
        session->completeFrames();
        ASSERT_EQ(size_t(kFrames), got.samples.size()) << "every frame comes out by the time the queue is done";
        for (auto t : got.threads) EXPECT_NE(std::this_thread::get_id(), t) << "the handler runs on the session's thread";

        Decoder decoder;
        for (int i = 0; i < kFrames; ++i) {
            const EncodedSample& s = *got.samples[size_t(i)];
            EXPECT_EQ(int64_t(i) * 100000, s.presentationTimeUs);
            EXPECT_EQ(i != 0 && i != kForced, s.notSync) << "frame " << i;
            std::vector<uint8_t> annexB;
            if (!s.notSync) {
                ASSERT_TRUE(s.formatDescription);
                for (size_t set = 0; set < 2; ++set) {
                    const uint8_t* data = nullptr;
                    size_t size = 0;
                    ASSERT_EQ(kNoErr, s.formatDescription->h264ParameterSetAtIndex(set, &data, &size));
                    EXPECT_EQ(set == 0 ? 7 : 8, data[0] & 0x1F) << "SPS, then PPS, without their start codes";
                    annexB.insert(annexB.end(), {0, 0, 0, 1});
                    annexB.insert(annexB.end(), data, data + size);
                }
                EXPECT_EQ(kParamError, s.formatDescription->h264ParameterSetAtIndex(2, nullptr, nullptr));
            }
            int units = 0;
            ASSERT_TRUE(ToAnnexB(s.data, &annexB, &units)) << "frame " << i << " is whole length-prefixed units";
            const zmtest::I420Picture decoded = decoder.Decode(annexB);
            ASSERT_EQ(uint32_t(kW), decoded.width) << "frame " << i;
            ASSERT_EQ(uint32_t(kH), decoded.height);
            EXPECT_GE(zmtest::PsnrY(Scaled(sources[size_t(i)], kW, kH), decoded), 32.0) << "frame " << i;
        }
    }
}

TEST(CompressionSession, RatePropertiesReachTheEncoderAndBadOnesChangeNothing) {
    Collector got;
    std::shared_ptr<CompressionSession> session;
    ASSERT_EQ(kNoErr, CompressionSession::create(64, 64, kCodecH264, got.Handler(), &session));
    ASSERT_EQ(kNoErr, session->setAverageBitRate(75000));
    // Byte/period pairs only; the tightest pair caps the rate.
    ASSERT_EQ(kNoErr, session->setDataRateLimits({20000, 1, 2000, 0.5}));
    EXPECT_EQ(32000, session->settings().limitBitRate);
    EXPECT_EQ(16000, session->settings().limitBufferBits);
    const std::vector<std::vector<double>> refused = {{112500}, {}, {1000, 0}, {-5, 1}, {1000, 1, 7}};
    for (const auto& r : refused) EXPECT_EQ(kParamError, session->setDataRateLimits(r)) << r.size();
    EXPECT_EQ(32000, session->settings().limitBitRate) << "a refused form leaves the limit as it was";
    EXPECT_EQ(kParamError, session->setAverageBitRate(-1));
    EXPECT_EQ(kParamError, session->setExpectedFrameRate(0));
    EXPECT_EQ(75000, session->settings().averageBitRate);

    // A small rate still gives decodable frames that keep near it: 20 frames at 10 fps of noise.
    ASSERT_EQ(kNoErr, session->setExpectedFrameRate(10));
    ASSERT_EQ(kNoErr, session->setRealTime(true));
    size_t bytes = 0;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(kNoErr, session->encodeFrame(ToBuffer(zmtest::NoisePicture(64, 64, uint32_t(i)),
                                                        zmmedia::kPixelFormat420Planar),
                                               i * 100000, false));
    session->completeFrames();
    ASSERT_EQ(20u, got.samples.size());
    for (const auto& s : got.samples) bytes += s->data.size();
    EXPECT_LT(bytes * 8, 2u * 64000) << "two seconds at the 32000 bit/s cap, with room for the first key frame";
}

TEST(CompressionSession, BadArgumentsAndAnInvalidatedSessionAreRefused) {
    Collector got;
    const struct {
        int w, h;
        uint32_t codec;
        bool handler;
    } bad[] = {{0, 240, kCodecH264, true},      {320, -2, kCodecH264, true}, {16386, 240, kCodecH264, true},
               {321, 240, kCodecH264, true},    {320, 240, 0x68766331, true}, {320, 240, kCodecH264, false}};
    for (const auto& b : bad) {
        std::shared_ptr<CompressionSession> s;
        EXPECT_EQ(kParamError, CompressionSession::create(b.w, b.h, b.codec,
                                                          b.handler ? got.Handler() : CompressionSession::OutputHandler(), &s))
            << b.w << " x " << b.h;
        EXPECT_FALSE(s);
    }

    std::shared_ptr<CompressionSession> session;
    ASSERT_EQ(kNoErr, CompressionSession::create(64, 64, kCodecH264, got.Handler(), &session));
    EXPECT_EQ(kParamError, session->encodeFrame(nullptr, 0, false));
    // Frames queued before the invalidation still come out; none is taken afterwards.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(kNoErr, session->encodeFrame(ToBuffer(zmtest::GradientPicture(64, 64), zmmedia::kPixelFormat420Planar),
                                               i, false));
    session->invalidate();
    EXPECT_EQ(5u, got.samples.size());
    EXPECT_EQ(kInvalidSession,
              session->encodeFrame(ToBuffer(zmtest::GradientPicture(64, 64), zmmedia::kPixelFormat420Planar), 9, false));
    EXPECT_EQ(kInvalidSession, session->prepareToEncodeFrames());
    EXPECT_EQ(kInvalidSession, session->setAverageBitRate(1000));
    session->completeFrames();  // returns at once
    session->invalidate();

    // Invalidated from its own handler: the frame at hand is the last, nothing waits forever.
    std::shared_ptr<CompressionSession> inner;
    int handled = 0;
    CompressionSession* raw = nullptr;
    ASSERT_EQ(kNoErr, CompressionSession::create(64, 64, kCodecH264,
                                                 [&](int, const std::shared_ptr<EncodedSample>&) {
                                                     ++handled;
                                                     raw->completeFrames();
                                                     raw->invalidate();
                                                 },
                                                 &inner));
    raw = inner.get();
    for (int i = 0; i < 3; ++i)
        inner->encodeFrame(ToBuffer(zmtest::GradientPicture(64, 64), zmmedia::kPixelFormat420Planar), i, false);
    inner->completeFrames();
    inner->invalidate();
    EXPECT_GE(handled, 1);
    EXPECT_EQ(kInvalidSession, inner->prepareToEncodeFrames());
    inner.reset();
    EXPECT_EQ(1, handled) << "frames queued behind the one that invalidated are dropped";
}

TEST(CompressionSession, InvalidatedFromSeveralThreadsAtOnceStopsOnce) {
    // A session closed by its owner while another thread closes it too (or lets it go).
    for (int round = 0; round < 20; ++round) {
        Collector got;
        std::shared_ptr<CompressionSession> session;
        ASSERT_EQ(kNoErr, CompressionSession::create(64, 64, kCodecH264, got.Handler(), &session));
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(kNoErr, session->encodeFrame(ToBuffer(zmtest::NoisePicture(64, 64, uint32_t(i)),
                                                            zmmedia::kPixelFormat420Planar),
                                                   i, false));
        std::vector<std::thread> closers;
        for (int t = 0; t < 3; ++t) closers.emplace_back([&] { session->invalidate(); });
        for (auto& t : closers) t.join();
        EXPECT_EQ(4u, got.samples.size());
        EXPECT_EQ(kInvalidSession, session->prepareToEncodeFrames());
    }
}

}  // namespace
