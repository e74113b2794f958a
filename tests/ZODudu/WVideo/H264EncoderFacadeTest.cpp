// The encoder facade: Annex B frames with parameter sets on key frames, the synchronous call's
// queue and bounds, and the whole path from raw pictures to a stream FFmpeg decodes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <libyuv.h>

#include "ZODudu/WVideo/Render/H264EncoderIOSHD.h"
#include "ZODudu/WVideo/Render/VideoDecoderEx.h"
#include "platform/media/PixelBuffer.h"
#include "tests/ZODudu/WVideo/H264TestBits.h"

namespace {

using namespace h264test;

struct Collect : H264VideoEncoderDelegate {
    std::vector<std::pair<Bytes, bool>> frames;
    void encoderOutput(H264VideoEncoderProtocol*, const NALData& frame, bool key) override {
        frames.emplace_back(frame, key);
    }
};

TEST(AnnexBOutput, KeyFramesCarryTheParameterSets) {
    MyH264VideoEncoder enc;
    Collect sink;
    enc.setDelegate(&sink);
    const Bytes sps = Sps({}), pps = Pps(false);
    const Bytes s1 = Slice(5, 3, 0, 0, 4), s2 = Slice(5, 3, 60, 0, 4), p = Slice(1, 2, 0, 2, 4);
    enc.onOutput({s1}, true);
    EXPECT_TRUE(sink.frames.empty()) << "nothing before the parameters";
    enc.onParams(AvcC(sps, pps));
    enc.onOutput({s1, s2}, true);
    enc.onOutput({p, p}, false);
    ASSERT_EQ(sink.frames.size(), 2u);
    const Bytes sc4 = {0, 0, 0, 1}, sc3 = {0, 0, 1};
    EXPECT_EQ(sink.frames[0].first, Cat({sc4, sps, sc4, pps, sc3, s1, sc3, s2}));
    EXPECT_TRUE(sink.frames[0].second);
    EXPECT_EQ(sink.frames[1].first, Cat({sc4, p, sc4, p}));
    EXPECT_FALSE(sink.frames[1].second);
    EXPECT_TRUE(enc.wantSPSAndPPSData().empty());
    EXPECT_FALSE(H264VideoEncoderProtocol::softwareAvailable());
    EXPECT_TRUE(H264VideoEncoderProtocol::deviceSupportsVideoEncoding());
    EXPECT_EQ(H264VideoEncoderProtocol::maximumFrameWidth(), 1920);
    EXPECT_EQ(H264VideoEncoderProtocol::maximumFrameHeight(), 1080);
    enc.setDelegate(nullptr);
    enc.onOutput({p}, false);
    EXPECT_EQ(sink.frames.size(), 2u);
}

TEST(CompressCall, QueueOrderCapacityAndBounds) {
    H264EncoderIOSHD enc;
    const int w = 64, h = 48;
    std::vector<uint8_t> i420(size_t(w * h * 3 / 2), 100);
    std::vector<uint8_t> out(4096);
    int outLen = int(out.size());
    bool key = false;
    EXPECT_FALSE(enc.compressWithInBuffer(i420.data(), int(i420.size()), out.data(), &outLen, &key))
        << "not started";
    ASSERT_TRUE(enc.startEncoderWithWidth(w, h, 5, 15, 200000, 30));
    EXPECT_EQ(enc.pixelFormat(), zmmedia::kPixelFormat420Planar) << "format 5 is planar 4:2:0";
    EXPECT_FALSE(enc.startEncoderWithWidth(w, h, 5, 15, 200000, 30)) << "already started";
    outLen = int(out.size());
    EXPECT_FALSE(enc.compressWithInBuffer(i420.data(), int(i420.size()), out.data(), &outLen, &key))
        << "nothing finished right after start";
    // Frames the encoder finished, oldest first.
    const Bytes a(100, 0xA1), b(300, 0xB2);
    enc.encoderOutput(enc.encoder(), a, true);
    enc.encoderOutput(enc.encoder(), b, false);
    // A frame that does not fit stays queued; its length comes back.
    outLen = 50;
    EXPECT_FALSE(enc.compressWithInBuffer(i420.data(), int(i420.size()), out.data(), &outLen, &key));
    EXPECT_EQ(outLen, 100);
    outLen = int(out.size());
    ASSERT_TRUE(enc.compressWithInBuffer(i420.data(), int(i420.size()), out.data(), &outLen, &key));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), a);
    EXPECT_TRUE(key);
    outLen = int(out.size());
    ASSERT_TRUE(enc.compressWithInBuffer(i420.data(), int(i420.size()), out.data(), &outLen, &key));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), b);
    EXPECT_FALSE(key);
    // A planar picture shorter than its planes is refused.
    outLen = int(out.size());
    EXPECT_FALSE(enc.compressWithInBuffer(i420.data(), int(i420.size()) - 1, out.data(), &outLen, &key));
    enc.stopEncoder();
    EXPECT_EQ(enc.queuedFrames(), 0u);

    // Packed: no more than the buffer holds.
    H264EncoderIOSHD packed;
    ASSERT_TRUE(packed.startEncoderWithWidth(w, h, 0, 15, 200000, 30));
    EXPECT_EQ(packed.pixelFormat(), zmmedia::kPixelFormat32BGRA);
    auto probe = zmmedia::PixelBuffer::Create(w, h, zmmedia::kPixelFormat32BGRA);
    std::vector<uint8_t> bgra(probe->dataSize() + 1, 0x40);
    outLen = int(out.size());
    EXPECT_FALSE(packed.compressWithInBuffer(bgra.data(), int(bgra.size()), out.data(), &outLen, &key));
    packed.encoderOutput(packed.encoder(), a, true);
    outLen = int(out.size());
    EXPECT_FALSE(packed.compressWithInBuffer(bgra.data(), int(bgra.size()), out.data(), &outLen, &key))
        << "refused before the queue is looked at";
    outLen = int(out.size());
    EXPECT_TRUE(packed.compressWithInBuffer(bgra.data(), int(bgra.size()) - 1, out.data(), &outLen, &key));
}

// Test pictures: smooth and moving, so a modest bit rate keeps them well.
std::vector<uint8_t> I420Picture(int w, int h, int index) {
    std::vector<uint8_t> p(size_t(w * h + 2 * (w / 2) * (h / 2)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y * w + x)] = uint8_t(40 + (x + 2 * y + 3 * index) % 160);
    for (size_t i = size_t(w * h); i < p.size(); ++i)
        p[i] = uint8_t(110 + (i / size_t(w / 2) + size_t(index)) % 30);
    return p;
}

double Psnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int h) {
    double se = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = double(a[y * strideA + x]) - double(b[y * strideB + x]);
            se += d * d;
        }
    const double mse = se / (double(w) * h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Decodes an Annex B stream frame by frame; luma planes out.
std::vector<std::vector<uint8_t>> DecodeAnnexB(const std::vector<Bytes>& frames, int w, int h) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* pic = av_frame_alloc();
    std::vector<std::vector<uint8_t>> out;
    auto take = [&] {
        while (avcodec_receive_frame(ctx, pic) == 0) {
            std::vector<uint8_t> y(size_t(w * h));
            for (int r = 0; r < h; ++r)
                std::memcpy(&y[size_t(r * w)], pic->data[0] + r * pic->linesize[0], size_t(w));
            out.push_back(y);
        }
    };
    for (const Bytes& f : frames) {
        Bytes padded(f);
        padded.resize(f.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = padded.data();
        pkt->size = int(f.size());
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        take();
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&pic);
    pkt->data = nullptr;
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// Feeds pictures through the synchronous call until `want` frames came back.
std::vector<std::pair<Bytes, bool>> RunFacade(H264EncoderIOSHD& enc, const std::vector<std::vector<uint8_t>>& inputs,
                                              size_t want) {
    std::vector<std::pair<Bytes, bool>> got;
    std::vector<uint8_t> out(1 << 20);
    size_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        // Past the inputs the last picture goes in again, which pushes the held frames out; a
        // short pause lets the reader catch up meanwhile.
        if (next >= inputs.size() && enc.queuedFrames() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<uint8_t>& in = inputs[std::min(next, inputs.size() - 1)];
        ++next;
        int outLen = int(out.size());
        bool key = false;
        if (enc.compressWithInBuffer(in.data(), int(in.size()), out.data(), &outLen, &key))
            got.emplace_back(Bytes(out.begin(), out.begin() + outLen), key);
    }
    return got;
}

TEST(FacadePath, PlanarAndBgraPicturesComeBackAsADecodableStream) {
    const int w = 128, h = 96, count = 16;
    const struct {
        int format;
        const char* why;
    } cases[] = {{5, "planar 4:2:0"}, {0, "BGRA copied as one block"}};
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> inputs, luma;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> yuv = I420Picture(w, h, i);
            if (c.format == 5) {
                inputs.push_back(yuv);
                luma.emplace_back(yuv.begin(), yuv.begin() + w * h);
                continue;
            }
            std::vector<uint8_t> bgra(size_t(w * h * 4));
            libyuv::I420ToARGB(yuv.data(), w, yuv.data() + w * h, w / 2, yuv.data() + w * h + (w / 2) * (h / 2), w / 2,
                               bgra.data(), w * 4, w, h);
            // The luma the encoder sees from these BGRA pixels.
            std::vector<uint8_t> y(size_t(w * h)), u(size_t(w * h / 4)), v(size_t(w * h / 4));
            libyuv::ARGBToI420(bgra.data(), w * 4, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h);
            inputs.push_back(bgra);
            luma.push_back(y);
        }
        H264EncoderIOSHD enc;
        ASSERT_TRUE(enc.startEncoderWithWidth(w, h, c.format, 15, 600000, 8)) << c.why;
        // Every picture comes back, two behind the newest.
        const auto got = RunFacade(enc, inputs, size_t(count));
        ASSERT_GE(got.size(), size_t(count)) << c.why;
        EXPECT_TRUE(got[0].second) << c.why;
        EXPECT_EQ(Bytes(got[0].first.begin(), got[0].first.begin() + 5), (Bytes{0, 0, 0, 1, 0x67})) << c.why;
        int keys = 0;
        std::vector<Bytes> stream;
        for (const auto& f : got) {
            keys += f.second ? 1 : 0;
            stream.push_back(f.first);
        }
        EXPECT_GE(keys, 2) << c.why << ": key-frame interval 8";
        const auto decoded = DecodeAnnexB(stream, w, h);
        ASSERT_EQ(decoded.size(), got.size()) << c.why;
        for (size_t i = 0; i < size_t(count); ++i)
            EXPECT_GE(Psnr(decoded[i].data(), w, luma[i].data(), w, w, h), 30.0) << c.why << " picture " << i;
        enc.stopEncoder();
    }
}

TEST(CodecFactory, MakesTheEncoderAndTheDecoder) {
    auto enc = VideoCodecFactory::CreateVideoEncoder();
    ASSERT_TRUE(enc);
    EXPECT_NE(dynamic_cast<MyH264VideoEncoder*>(enc.get()), nullptr);
    auto dec = VideoCodecFactory::CreateVideoDecoder();
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->outputFormat(), 2);
}

}  // namespace
