// The FFmpeg decoder plug-ins: pictures out of H.264, H.265, VP8 and VP9 streams, the output
// layouts, size checks and cropping, the WMV9 framing, capacity and bad input, and concurrent
// opening and closing under the decoder lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/third/VCodecWrapper/CodecTestUtil.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/x264/VideoEncoderX264.h"
#include "tests/ZODudu/WVideo/SpsRewrite.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

using codectest::CodecLogLines;
using codectest::EncodeOne;
using codectest::EncoderParam;
using codectest::Format;
using Packets = std::vector<std::vector<uint8_t>>;

// The frames of a moving sequence through the x264 plug-in.
Packets X264Stream(int width, int height, int frames, int bitRate, std::vector<zmtest::I420Picture>* sources = nullptr) {
    Packets packets;
    const Video_Encoder_Param param = EncoderParam(1, 15, bitRate);
    const tagBITMAPINFOHEADER format = Format(width, height);
    void* enc = X264EncoderOpen_VCodecWraper(&param, &format);
    if (enc == nullptr) return packets;
    for (int i = 0; i < frames; ++i) {
        zmtest::I420Picture pic = codectest::MovingPicture(uint32_t(width), uint32_t(height), uint32_t(i));
        packets.push_back(EncodeOne(X264EncoderFrameEnc_VCodecWraper, enc, pic.bytes, i == 0));
        if (sources) sources->push_back(std::move(pic));
    }
    X264EncoderClose_VCodecWraper(enc);
    return packets;
}

// The frames of a moving sequence through one of libavcodec's encoders, set for no delay.
Packets AvcodecStream(const char* name, int width, int height, int frames, std::vector<zmtest::I420Picture>* sources) {
    Packets packets;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return packets;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 15};
    ctx->framerate = AVRational{15, 1};
    ctx->bit_rate = 800000;
    ctx->gop_size = 60;
    ctx->max_b_frames = 0;
    if (std::strcmp(name, "libx265") == 0) {
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        // No worker threads of its own: they hand work over through atomics of an uninstrumented
        // library, which a ThreadSanitizer build reports as races inside libx265.
        av_opt_set(ctx->priv_data, "x265-params", "log-level=none:pools=none:frame-threads=1:lookahead-slices=0", 0);
    } else {
        av_opt_set(ctx->priv_data, "deadline", "realtime", 0);
        av_opt_set(ctx->priv_data, "cpu-used", "8", 0);
        av_opt_set(ctx->priv_data, "lag-in-frames", "0", 0);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (int i = 0; i <= frames; ++i) {
            zmtest::I420Picture pic = codectest::MovingPicture(uint32_t(width), uint32_t(height), uint32_t(i));
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = width;
            frame->height = height;
            frame->data[0] = pic.Y();
            frame->data[1] = pic.U();
            frame->data[2] = pic.V();
            frame->linesize[0] = width;
            frame->linesize[1] = width / 2;
            frame->linesize[2] = width / 2;
            frame->pts = i;
            if (avcodec_send_frame(ctx, i < frames ? frame : nullptr) != 0) break;
            while (avcodec_receive_packet(ctx, pkt) == 0) {
                packets.emplace_back(pkt->data, pkt->data + pkt->size);
                av_packet_unref(pkt);
            }
            if (sources && i < frames) sources->push_back(std::move(pic));
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return packets;
}

struct Decoded {
    int32_t result = 0;
    uint32_t length = 0;
    bool key = false;
    std::vector<uint8_t> picture;
};

Decoded Decode(void* dec, const std::vector<uint8_t>& coded, size_t capacity, bool output = true) {
    Decoded d;
    d.picture.assign(capacity + 64, 0xEE);
    Video_Code_Frame f{};
    f.pData = const_cast<uint8_t*>(coded.data());
    f.nDataLen = uint32_t(coded.size());
    f.pOutBuf = d.picture.data();
    f.nOutDataLen = uint32_t(capacity);
    d.result = FFSoftDecoderFrameDec(dec, &f, output);
    d.length = f.nOutDataLen;
    d.key = f.bKeyFrame != 0;
    return d;
}

TEST(FFDecoder, SelfDescriptions) {
    const struct {
        VideoCodecPluginInfoEx* (*info)(VideoCodecPluginInfoEx*);
        uint32_t codec;
        const char* name;
    } rows[] = {
        {FFSoftH264DecoderInfo, 3, "FFMPEG H264 Decoder"}, {FFSoftH265DecoderInfo, 9, "FFMPEG H265 Decoder"},
        {FFWmv9DecoderInfo, 2, "FFMPEG WMV9 Decoder"},     {FFVp8DecoderInfo, 6, "FFMPEG VP8 Decoder"},
        {FFVp9DecoderInfo, 7, "FFMPEG VP9 Decoder"},
    };
    for (const auto& row : rows) {
        VideoCodecPluginInfoEx info;
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(row.info(&info), &info);
        EXPECT_EQ(info.dwVersion, 2u);
        EXPECT_EQ(info.dwCodecID, row.codec);
        EXPECT_EQ(info.dwType, 4u);
        EXPECT_EQ(info.bDecode, 1);
        EXPECT_EQ(info.bEncode + info.bHardware + info.bTemporalSvc + info.bSpatialSvc + info.bDecoderRender, 0);
        EXPECT_STREQ(info.szName, row.name);
        EXPECT_EQ(row.info(nullptr), nullptr);
    }
}

// 60 frames of a moving 640 x 360 sequence at 600 kbit/s through the x264 plug-in come back
// through the H.264 decoder plug-in close to their source, in both output layouts.
TEST(FFDecoder, H264FromTheX264PluginKeepsThePicture) {
    std::vector<zmtest::I420Picture> sources;
    const Packets packets = X264Stream(640, 360, 60, 600000, &sources);
    ASSERT_EQ(packets.size(), 60u);
    for (bool yv12 : {false, true}) {
        const tagBITMAPINFOHEADER format = Format(640, 360, yv12 ? MakeFourCC('Y', 'V', '1', '2') : kFourCCI420);
        void* dec = FFSoftH264DecoderOpen(nullptr, &format);
        ASSERT_NE(dec, nullptr);
        double sum = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Decoded d = Decode(dec, packets[i], format.biSizeImage);
            ASSERT_EQ(d.result, 1) << i;
            ASSERT_EQ(d.length, 640u * 360 * 3 / 2);
            EXPECT_EQ(d.key, i == 0) << "the first decoded frame is marked key";
            EXPECT_EQ(d.picture[format.biSizeImage], 0xEE) << "nothing written past the picture";
            const double psnr = zmtest::PsnrI420(sources[i], codectest::FromPacked(d.picture.data(), 640, 360, yv12));
            EXPECT_GE(psnr, 30.0) << i;
            sum += psnr;
        }
        EXPECT_GE(sum / double(packets.size()), 32.0) << (yv12 ? "YV12" : "I420");
        FFDecoderClose(dec);
    }
}

TEST(FFDecoder, H265Vp8AndVp9StreamsKeepThePicture) {
    const struct {
        const char* encoder;
        void* (*open)(void*, const tagBITMAPINFOHEADER*);
    } cases[] = {
        {"libx265", FFSoftH265DecoderOpen},
        {"libvpx", FFVp8DecoderOpen},
        {"libvpx-vp9", FFVp9DecoderOpen},
    };
    for (const auto& c : cases) {
        std::vector<zmtest::I420Picture> sources;
        const Packets packets = AvcodecStream(c.encoder, 320, 240, 20, &sources);
        ASSERT_EQ(packets.size(), 20u) << c.encoder;
        const tagBITMAPINFOHEADER format = Format(320, 240);
        void* dec = c.open(nullptr, &format);
        ASSERT_NE(dec, nullptr) << c.encoder;
        double sum = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Decoded d = Decode(dec, packets[i], format.biSizeImage);
            ASSERT_EQ(d.result, 1) << c.encoder << " " << i;
            ASSERT_EQ(d.length, format.biSizeImage);
            sum += zmtest::PsnrI420(sources[i], codectest::FromPacked(d.picture.data(), 320, 240));
        }
        EXPECT_GE(sum / double(packets.size()), 30.0) << c.encoder;
        FFDecoderClose(dec);
    }
}

// A decoder opened at a size whose width or height is off from the stream's: up to 7 pixels
// short (sizes travel in units of 8) the picture is cropped to the format; 8 or more, or larger
// than the stream, gives nothing.
TEST(FFDecoder, SizeMismatchesAreCroppedOrRefused) {
    std::vector<zmtest::I420Picture> sources;
    const Packets packets = X264Stream(326, 246, 1, 800000, &sources);
    ASSERT_EQ(packets.size(), 1u);
    const struct {
        int width, height;
        bool output;
        int32_t result;
    } cases[] = {
        {326, 246, true, 1}, {320, 240, true, 1}, {319, 246, true, 1},  {318, 246, true, 0}, {328, 246, true, 0},
        {326, 238, true, 0}, {326, 238, false, 0}, {326, 248, true, 0}, {326, 246, false, 1}, {320, 240, false, 1},
    };
    for (const auto& c : cases) {
        const tagBITMAPINFOHEADER format = Format(c.width, c.height);
        void* dec = FFSoftH264DecoderOpen(nullptr, &format);
        ASSERT_NE(dec, nullptr);
        const Decoded d = Decode(dec, packets[0], format.biSizeImage, c.output);
        EXPECT_EQ(d.result, c.result) << c.width << "x" << c.height << " output " << c.output;
        if (d.result && c.output) {
            ASSERT_EQ(d.length, format.biSizeImage);
            // The luma is the top-left corner of the source, row by row.
            EXPECT_GE(zmtest::PlanePsnr(sources[0].Y(), 326, d.picture.data(), size_t(c.width), uint32_t(c.width),
                                        uint32_t(c.height)),
                      35.0);
        } else {
            EXPECT_EQ(d.length, 0u);
        }
        FFDecoderClose(dec);
    }
}

// A stream whose sequence parameter set asks for 8192 x 8192 while the decoder was opened for
// 176 x 144, or codes 8192 x 4352 and crops it to 176 x 144: the decoder refuses it before
// allocating for it, and the honest stream that follows decodes.
TEST(FFDecoder, PicturesPastTheFormatAreNotAllocated) {
    const Packets honest = X264Stream(176, 144, 3, 300000);
    ASSERT_EQ(honest.size(), 3u);
    struct Case {
        const char* what;
        uint32_t width, height, shownWidth, shownHeight;
    };
    const Case cases[] = {
        {"8192 x 8192", 8192, 8192, 0, 0},
        {"8192 x 4352 cropped to the format", 8192, 4352, 176, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> hostile =
            spsrewrite::WithSpsSize(honest[0], c.width, c.height, c.shownWidth, c.shownHeight);
        ASSERT_NE(hostile, honest[0]);
        const tagBITMAPINFOHEADER format = Format(176, 144);
        void* dec = FFSoftH264DecoderOpen(nullptr, &format);
        ASSERT_NE(dec, nullptr);
        long rss = 0, peak = 0;
        const bool peakReset = spsrewrite::ResidentKb(true, &rss, &peak);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Decode(dec, hostile, format.biSizeImage).result, 0);
        long now = 0;
        if (spsrewrite::ResidentKb(false, &now, &peak) && rss > 0)
            EXPECT_LT((peakReset ? peak : now) - rss, spsrewrite::kRefusedStreamMaxKb) << "kB more than before (at the peak where known)";
        for (const std::vector<uint8_t>& frame : honest) EXPECT_EQ(Decode(dec, frame, format.biSizeImage).result, 1);
        FFDecoderClose(dec);
    }
}

TEST(FFDecoder, OutputCapacityIsChecked) {
    CodecLogLines log;
    const Packets packets = X264Stream(320, 240, 2, 400000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* dec = FFSoftH264DecoderOpen(nullptr, &format);
    ASSERT_NE(dec, nullptr);
    const Decoded small = Decode(dec, packets[0], format.biSizeImage - 1);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.length, 0u);
    EXPECT_EQ(small.picture[0], 0xEE) << "nothing written";
    EXPECT_EQ(log.Count("does not fit the output of 115199"), 1) << log.All();
    const Decoded ok = Decode(dec, packets[1], format.biSizeImage);
    EXPECT_EQ(ok.result, 1);
    FFDecoderClose(dec);
}

TEST(FFDecoder, BadOpensAndBadInput) {
    CodecLogLines log;
    EXPECT_EQ(_DllDecOpen2_VCodecWraper(nullptr, 3), nullptr);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    for (int id : {0, 1, 4, 5, 8, 10, -3})
        EXPECT_EQ(_DllDecOpen2_VCodecWraper(&format, id), nullptr) << id;
    const tagBITMAPINFOHEADER rgb = Format(320, 240, MakeFourCC('B', 'G', 'R', 'A'), 32);
    EXPECT_EQ(FFSoftH264DecoderOpen(nullptr, &rgb), nullptr);
    EXPECT_EQ(log.Count("Not support csp converter."), 1) << log.All();

    Video_Code_Frame f{};
    EXPECT_EQ(FFSoftDecoderFrameDec(nullptr, &f, true), 0);
    void* dec = FFSoftH264DecoderOpen(nullptr, &format);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(FFSoftDecoderFrameDec(dec, nullptr, true), 0);
    EXPECT_EQ(FFSoftDecoderFrameDec(dec, &f, true), 0) << "no data";

    // Truncated and corrupted frames of a real stream, then noise: no picture or a picture, never
    // a write past the output.
    const Packets packets = X264Stream(320, 240, 3, 400000);
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> bad;
    bad.emplace_back(packets[0].begin(), packets[0].begin() + long(packets[0].size() / 2));
    bad.emplace_back(packets[0].begin(), packets[0].begin() + 5);
    std::vector<uint8_t> flipped = packets[1];
    for (size_t i = 20; i < flipped.size(); i += 7)
        flipped[i] ^= uint8_t(rng());
    bad.push_back(flipped);
    std::vector<uint8_t> noise(3000);
    for (uint8_t& b : noise)
        b = uint8_t(rng());
    bad.push_back(noise);
    for (const auto& frame : bad) {
        const Decoded d = Decode(dec, frame, format.biSizeImage);
        EXPECT_EQ(d.picture[format.biSizeImage], 0xEE);
        if (d.result == 0) EXPECT_EQ(d.length, 0u);
    }
    FFDecoderClose(dec);
    FFDecoderClose(nullptr);
}

std::vector<uint8_t> Wmv9Frame(const std::vector<uint8_t>& header, const std::vector<uint8_t>& payload,
                               int32_t declared) {
    std::vector<uint8_t> f;
    f.push_back('I');
    const uint32_t v = uint32_t(declared);
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(v >> (8 * i)));
    f.insert(f.end(), header.begin(), header.end());
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

bool CodecOpen(void* dec) {
    const AVCodecContext* ctx = FFDecoderCodecContext(dec);
    return ctx != nullptr && avcodec_is_open(const_cast<AVCodecContext*>(ctx));
}

std::vector<uint8_t> Extradata(void* dec) {
    const AVCodecContext* ctx = FFDecoderCodecContext(dec);
    return std::vector<uint8_t>(ctx->extradata, ctx->extradata + ctx->extradata_size);
}

// The WMV9 framing: the codec opens on the first frame with a sequence header, reopens when the
// header changes, and frames that break the framing are refused without touching the stored one.
TEST(FFDecoder, Wmv9FramingOpensAndReopensTheCodec) {
    CodecLogLines log;
    const std::vector<uint8_t> headerA = {0x4E, 0xF9, 0x1A, 0x01};
    const std::vector<uint8_t> headerB = {0x46, 0x01, 0x00, 0x01};
    const std::vector<uint8_t> payload(40, 0x55);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* dec = FFWmv9DecoderOpen(nullptr, &format);
    ASSERT_NE(dec, nullptr);
    EXPECT_FALSE(CodecOpen(dec)) << "opened on the first frame with a header";

    std::vector<uint8_t> plain = {0x00};
    plain.insert(plain.end(), payload.begin(), payload.end());
    const struct {
        std::vector<uint8_t> frame;
        const char* why;
    } refused[] = {
        {plain, "no header yet"},
        {Wmv9Frame(std::vector<uint8_t>(17, 1), payload, 17), "header of 17 bytes"},
        {Wmv9Frame(headerA, payload, -1), "negative header length"},
        {Wmv9Frame(headerA, {}, 8), "frame shorter than its framing"},
        {{'I', 4, 0}, "length cut short"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Decode(dec, c.frame, format.biSizeImage).result, 0) << c.why;
        EXPECT_FALSE(CodecOpen(dec)) << c.why;
    }

    Decode(dec, Wmv9Frame(headerA, payload, 4), format.biSizeImage);
    ASSERT_TRUE(CodecOpen(dec));
    EXPECT_EQ(Extradata(dec), headerA);
    Decode(dec, Wmv9Frame(headerA, payload, 4), format.biSizeImage);
    Decode(dec, plain, format.biSizeImage);
    EXPECT_EQ(log.Count("wmv9 codec private data changed."), 0) << "a repeated header keeps the codec";
    // A refused header leaves the stored one as it was.
    EXPECT_EQ(Decode(dec, Wmv9Frame(std::vector<uint8_t>(17, 1), payload, 17), format.biSizeImage).result, 0);
    Decode(dec, Wmv9Frame(headerA, payload, 4), format.biSizeImage);
    EXPECT_EQ(log.Count("wmv9 codec private data changed."), 0);

    Decode(dec, Wmv9Frame(headerB, payload, 4), format.biSizeImage);
    EXPECT_EQ(log.Count("wmv9 codec private data changed."), 1);
    ASSERT_TRUE(CodecOpen(dec));
    EXPECT_EQ(Extradata(dec), headerB);

    // A header the codec cannot open with closes it; frames without a header are refused, the
    // same bad header fails again, and the next good header opens the codec again.
    Decode(dec, Wmv9Frame({0, 0, 0, 0}, payload, 4), format.biSizeImage);
    EXPECT_EQ(log.Count("Failed to open wmv9 codec."), 1) << log.All();
    EXPECT_EQ(FFDecoderCodecContext(dec), nullptr);
    EXPECT_EQ(Decode(dec, plain, format.biSizeImage).result, 0);
    EXPECT_EQ(FFDecoderCodecContext(dec), nullptr);
    Decode(dec, Wmv9Frame({0, 0, 0, 0}, payload, 4), format.biSizeImage);
    EXPECT_EQ(log.Count("Failed to open wmv9 codec."), 2);
    Decode(dec, Wmv9Frame(headerA, payload, 4), format.biSizeImage);
    ASSERT_TRUE(CodecOpen(dec)) << "the good header reopens the codec";
    EXPECT_EQ(Extradata(dec), headerA);
    Decode(dec, plain, format.biSizeImage);
    EXPECT_TRUE(CodecOpen(dec)) << "and frames without a header keep it";
    FFDecoderClose(dec);
}

// Decoders opened, used and closed on several threads at once (the decoder lock serialises the
// opens and closes; ThreadSanitizer watches the rest).
TEST(FFDecoder, ConcurrentOpenDecodeClose) {
    const Packets packets = X264Stream(320, 240, 4, 400000);
    ASSERT_EQ(packets.size(), 4u);
    std::atomic<int> pictures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const tagBITMAPINFOHEADER format = Format(320, 240, t % 2 ? MakeFourCC('Y', 'V', '1', '2') : kFourCCI420);
            for (int round = 0; round < 3; ++round) {
                void* dec = FFSoftH264DecoderOpen(nullptr, &format);
                if (dec == nullptr) continue;
                for (const auto& p : packets)
                    pictures += Decode(dec, p, format.biSizeImage).result;
                FFDecoderClose(dec);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(pictures.load(), 4 * 3 * 4);
}

}  // namespace
