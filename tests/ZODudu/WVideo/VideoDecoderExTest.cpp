// The software decoder: H.264 pictures converted to the output formats exactly as libswscale
// converts FFmpeg's own decoded picture, the WMV9 framing, and restarts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

#include "ZODudu/WVideo/Render/VideoDecoderEx.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Annex B frames from libx264, parameter sets in front of the first.
std::vector<Bytes> H264Stream(int w, int h, int frames) {
    x264_param_t p;
    x264_param_default_preset(&p, "ultrafast", "zerolatency");
    p.i_width = w;
    p.i_height = h;
    p.i_threads = 1;
    p.i_log_level = X264_LOG_NONE;
    p.rc.i_rc_method = X264_RC_CQP;
    p.rc.i_qp_constant = 24;
    x264_param_apply_profile(&p, "high");
    x264_t* enc = x264_encoder_open(&p);
    x264_picture_t pic;
    x264_picture_alloc(&pic, X264_CSP_I420, w, h);
    std::vector<Bytes> out;
    for (int i = 0; i < frames; ++i) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pic.img.plane[0][y * pic.img.i_stride[0] + x] = uint8_t((x * 3 + y + i * 7) % 220 + 16);
        for (int c = 1; c < 3; ++c)
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x)
                    pic.img.plane[c][y * pic.img.i_stride[c] + x] = uint8_t(c == 1 ? 90 + x % 60 : 170 - y % 50);
        pic.i_pts = i;
        x264_nal_t* nals;
        int n;
        x264_picture_t outPic;
        const int size = x264_encoder_encode(enc, &nals, &n, &pic, &outPic);
        if (size > 0) out.emplace_back(nals[0].p_payload, nals[0].p_payload + size);
    }
    x264_picture_clean(&pic);
    x264_encoder_close(enc);
    return out;
}

// Every picture FFmpeg decodes from the stream, converted by libswscale as the decoder does.
std::vector<Bytes> Reference(const std::vector<Bytes>& stream, int w, int h, AVPixelFormat fmt) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* pic = av_frame_alloc();
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, fmt, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<Bytes> out;
    for (const Bytes& f : stream) {
        Bytes padded(f);
        padded.resize(f.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = padded.data();
        pkt->size = int(f.size());
        avcodec_send_packet(ctx, pkt);
        while (avcodec_receive_frame(ctx, pic) == 0) {
            Bytes conv(size_t(av_image_get_buffer_size(fmt, w, h, 1)));
            uint8_t* data[4];
            int lines[4];
            av_image_fill_arrays(data, lines, conv.data(), fmt, w, h, 1);
            sws_scale(sws, pic->data, pic->linesize, 0, h, data, lines);
            out.push_back(conv);
        }
    }
    pkt->data = nullptr;
    sws_freeContext(sws);
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

struct Pictures : VideoDecoderDelegateEx {
    std::vector<Bytes> got;
    void decoderOutput(VideoDecoderEx*, const uint8_t* data, size_t length) override {
        got.emplace_back(data, data + length);
    }
};

TEST(VideoDecoderExH264, PicturesEqualSwscaleOfFFmpegsDecodedPicture) {
    const int w = 160, h = 120;
    const std::vector<Bytes> stream = H264Stream(w, h, 6);
    ASSERT_EQ(stream.size(), 6u);
    const struct {
        int format;
        AVPixelFormat fmt;
        size_t bytes;
    } cases[] = {
        {0, AV_PIX_FMT_BGRA, size_t(w * h * 4)},
        {1, AV_PIX_FMT_RGB24, size_t(w * h * 3)},
        {2, AV_PIX_FMT_RGB565LE, size_t(w * h * 2)},
        {3, AV_PIX_FMT_YUV420P, size_t(w * h * 3 / 2)},
        {9, AV_PIX_FMT_RGB565LE, size_t(w * h * 2)},
    };
    for (const auto& c : cases) {
        Pictures sink;
        VideoDecoderEx dec(&sink);
        dec.setInPicWidth(w);
        dec.setInPicHeight(h);
        dec.setOutputFormat(c.format);
        ASSERT_TRUE(dec.startDecoder()) << c.format;
        EXPECT_TRUE(dec.codecOpened());
        for (const Bytes& f : stream)
            dec.decodeBuffer(f.data(), f.size());
        const std::vector<Bytes> ref = Reference(stream, w, h, c.fmt);
        ASSERT_EQ(sink.got.size(), ref.size()) << c.format;
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_EQ(sink.got[i].size(), c.bytes) << c.format;
            EXPECT_TRUE(sink.got[i] == ref[i]) << "format " << c.format << " picture " << i;
        }
        EXPECT_TRUE(dec.frameReady());
    }
}

TEST(VideoDecoderExH264, RestartsBadTypesAndBadInput) {
    const int w = 160, h = 120;
    const std::vector<Bytes> stream = H264Stream(w, h, 2);
    Pictures sink;
    VideoDecoderEx dec(&sink);
    dec.setInPicWidth(w);
    dec.setInPicHeight(h);
    EXPECT_FALSE(dec.startDecoder(7)) << "no such codec type";
    EXPECT_EQ(dec.codecContext(), nullptr);
    dec.decodeBuffer(stream[0].data(), stream[0].size());
    EXPECT_TRUE(sink.got.empty()) << "an idle decoder decodes nothing";
    ASSERT_TRUE(dec.startDecoder(3));
    // Starting again stops the running decoder first (the sanitizer builds see a leak otherwise).
    ASSERT_TRUE(dec.startDecoder(3));
    const Bytes noise(500, 0x5A);
    dec.decodeBuffer(noise.data(), noise.size());
    dec.decodeBuffer(stream[0].data(), 10);
    dec.decodeBuffer(nullptr, 10);
    for (const Bytes& f : stream)
        dec.decodeBuffer(f.data(), f.size());
    EXPECT_EQ(sink.got.size(), 2u);
    dec.stopDecoder();
    dec.decodeBuffer(stream[1].data(), stream[1].size());
    EXPECT_EQ(sink.got.size(), 2u);
    // A picture larger than the output is scaled to the output's size.
    const std::vector<Bytes> big = H264Stream(320, 240, 1);
    Pictures scaled;
    VideoDecoderEx small(&scaled);
    small.setInPicWidth(w);
    small.setInPicHeight(h);
    small.setOutputFormat(0);
    ASSERT_TRUE(small.startDecoder());
    small.decodeBuffer(big[0].data(), big[0].size());
    ASSERT_EQ(scaled.got.size(), 1u);
    EXPECT_EQ(scaled.got[0].size(), size_t(w * h * 4));
    // No output size: nothing to start.
    VideoDecoderEx sizeless;
    EXPECT_FALSE(sizeless.startDecoder());
}

// The output size and format are those the buffer was made for at start: changing the
// properties of a running decoder to a wider format or a larger picture must not make the
// scaler write past that buffer; they count from the next start.
TEST(VideoDecoderExH264, OutputPropertiesChangedWhileRunningWaitForTheNextStart) {
    const int w = 160, h = 120;
    const std::vector<Bytes> stream = H264Stream(w, h, 2);
    const std::vector<Bytes> ref565 = Reference(stream, w, h, AV_PIX_FMT_RGB565LE);
    ASSERT_EQ(ref565.size(), 2u);
    Pictures sink;
    VideoDecoderEx dec(&sink);
    dec.setInPicWidth(w);
    dec.setInPicHeight(h);
    dec.setOutputFormat(2);
    ASSERT_TRUE(dec.startDecoder());
    dec.decodeBuffer(stream[0].data(), stream[0].size());
    dec.setOutputFormat(0);
    dec.setInPicWidth(w * 2);
    dec.setInPicHeight(h * 2);
    dec.decodeBuffer(stream[1].data(), stream[1].size());
    ASSERT_EQ(sink.got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(sink.got[i].size(), size_t(w * h * 2)) << i;
        EXPECT_TRUE(sink.got[i] == ref565[i]) << "picture " << i;
    }
    // A new start takes the new shape.
    ASSERT_TRUE(dec.startDecoder());
    dec.decodeBuffer(stream[0].data(), stream[0].size());
    ASSERT_EQ(sink.got.size(), 3u);
    EXPECT_EQ(sink.got[2].size(), size_t(w * 2 * h * 2 * 4));
}

Bytes Wmv9Frame(const Bytes& header, const Bytes& payload, int32_t declared) {
    Bytes f = {'I'};
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(uint32_t(declared) >> (8 * i)));
    f.insert(f.end(), header.begin(), header.end());
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

TEST(VideoDecoderExWmv9, FramingOpensKeepsAndReopensTheCodec) {
    wvideotest::VideoLogCapture log;
    const Bytes headerA = {0x4E, 0xF9, 0x1A, 0x01};
    const Bytes headerB = {0x46, 0x01, 0x00, 0x01};
    const Bytes payload(40, 0x55);
    VideoDecoderEx dec;
    dec.setInPicWidth(320);
    dec.setInPicHeight(240);
    ASSERT_TRUE(dec.startDecoder(2));
    EXPECT_FALSE(dec.codecOpened()) << "WMV9 opens with its first sequence header";
    Bytes plain = {0x00};
    plain.insert(plain.end(), payload.begin(), payload.end());
    const struct {
        Bytes frame;
        const char* why;
    } refused[] = {
        {plain, "no header yet"},
        {Wmv9Frame(Bytes(17, 1), payload, 17), "header of 17 bytes"},
        {Wmv9Frame(headerA, payload, -1), "negative length"},
        {Bytes{'I', 4, 0}, "length cut short"},
    };
    for (const auto& c : refused) {
        dec.decodeBuffer(c.frame.data(), c.frame.size());
        EXPECT_FALSE(dec.codecOpened()) << c.why;
    }
    Bytes f = Wmv9Frame(headerA, payload, 4);
    dec.decodeBuffer(f.data(), f.size());
    ASSERT_TRUE(dec.codecOpened());
    const AVCodecContext* first = dec.codecContext();
    ASSERT_EQ(first->extradata_size, 4);
    EXPECT_EQ(Bytes(first->extradata, first->extradata + 4), headerA);
    dec.decodeBuffer(f.data(), f.size());
    dec.decodeBuffer(plain.data(), plain.size());
    EXPECT_EQ(log.Count("wmv9 codec private data changed."), 0) << "the same header keeps the codec";
    f = Wmv9Frame(headerB, payload, 4);
    dec.decodeBuffer(f.data(), f.size());
    EXPECT_EQ(log.Count("wmv9 codec private data changed."), 1);
    ASSERT_TRUE(dec.codecOpened());
    EXPECT_EQ(Bytes(dec.codecContext()->extradata, dec.codecContext()->extradata + 4), headerB);
    // A header the codec cannot open with: logged, and the decoder decodes nothing more.
    f = Wmv9Frame({0, 0, 0, 0}, payload, 4);
    dec.decodeBuffer(f.data(), f.size());
    EXPECT_EQ(log.Count("Failed to open wmv9 codec."), 1) << log.All();
    EXPECT_EQ(dec.codecContext(), nullptr);
    f = Wmv9Frame(headerA, payload, 4);
    dec.decodeBuffer(f.data(), f.size());
    EXPECT_FALSE(dec.codecOpened());
}

}  // namespace
