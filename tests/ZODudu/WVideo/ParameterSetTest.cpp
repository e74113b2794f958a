// Picture sizes and key pictures read from streams that libx264 and libx265 (through libavcodec)
// produce here, and from parameter sets written bit by bit at the readers' limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <x264.h>
}

#include "ZODudu/WVideo/H264Bitstream.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

// libx265 keeps some of what an encoder's opening allocates after the encoder is freed; that is
// the library's own and no fault of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace {

using Bytes = std::vector<unsigned char>;

struct Stream {
    Bytes headers;              // the parameter sets
    std::vector<Bytes> frames;  // one coded picture each
};

struct X264Options {
    int width, height;
    bool interlaced = false;
    int csp = X264_CSP_I420;  // chroma format of the stream
};

Stream X264Stream(const X264Options& o, int frames) {
    x264_param_t p;
    x264_param_default_preset(&p, "ultrafast", "zerolatency");
    p.i_width = o.width;
    p.i_height = o.height;
    p.i_csp = o.csp;
    p.i_threads = 1;
    p.i_log_level = X264_LOG_NONE;
    p.b_annexb = 1;
    p.b_repeat_headers = 0;
    p.i_keyint_max = 250;
    p.b_interlaced = o.interlaced;
    Stream out;
    x264_t* enc = x264_encoder_open(&p);
    if (enc == nullptr) return out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(enc, &nals, &count) > 0)
        for (int i = 0; i < count; ++i) out.headers.insert(out.headers.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    x264_picture_t pic, coded;
    x264_picture_alloc(&pic, X264_CSP_I420, o.width, o.height);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x) pic.img.plane[0][y * pic.img.i_stride[0] + x] = uint8_t(x + y + 8 * f);
        std::memset(pic.img.plane[1], 128, size_t(pic.img.i_stride[1]) * o.height / 2);
        std::memset(pic.img.plane[2], 128, size_t(pic.img.i_stride[2]) * o.height / 2);
        pic.i_pts = f;
        if (x264_encoder_encode(enc, &nals, &count, &pic, &coded) > 0) {
            Bytes frame;
            for (int i = 0; i < count; ++i) frame.insert(frame.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
            out.frames.push_back(frame);
        }
    }
    x264_picture_clean(&pic);
    x264_encoder_close(enc);
    return out;
}

Stream X265Stream(int width, int height, int frames, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    Stream out;
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (codec == nullptr) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = 250;
    ctx->max_b_frames = 0;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "x265-params", "log-level=none:pools=none:frame-threads=1:lookahead-slices=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        out.headers.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
        AVFrame* pic = av_frame_alloc();
        pic->format = AV_PIX_FMT_YUV420P;
        pic->width = width;
        pic->height = height;
        AVPacket* pkt = av_packet_alloc();
        if (av_frame_get_buffer(pic, 0) == 0) {
            for (int f = 0; f <= frames; ++f) {
                if (f < frames) {
                    av_frame_make_writable(pic);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) pic->data[0][y * pic->linesize[0] + x] = uint8_t(x + y + 8 * f);
                    std::memset(pic->data[1], 128, size_t(pic->linesize[1]) * height / 2);
                    std::memset(pic->data[2], 128, size_t(pic->linesize[2]) * height / 2);
                    pic->pts = f;
                }
                if (avcodec_send_frame(ctx, f < frames ? pic : nullptr) != 0) break;
                while (avcodec_receive_packet(ctx, pkt) == 0) {
                    out.frames.emplace_back(pkt->data, pkt->data + pkt->size);
                    av_packet_unref(pkt);
                }
            }
        }
        av_packet_free(&pkt);
        av_frame_free(&pic);
    }
    avcodec_free_context(&ctx);
    return out;
}

unsigned SizeOf(bool h265, Bytes bytes, unsigned* w, unsigned* h) {
    return h265 ? h265_read_video_size(bytes.data(), int(bytes.size()), w, h)
                : h264_read_video_size(bytes.data(), int(bytes.size()), w, h);
}

TEST(ParameterSets, EncoderStreamsGiveTheirPictureSize) {
    struct Case {
        const char* name;
        bool h265;
        Stream stream;
        unsigned width, height;
        const char* printed;
    };
    const Case cases[] = {
        {"x264 1920 x 1080", false, X264Stream({1920, 1080}, 0), 1920, 1080, "H.264 SPS: cropping 0 0 0 4\n"},
        {"x264 1366 x 768", false, X264Stream({1366, 768}, 0), 1366, 768, "H.264 SPS: cropping 0 0 5 0\n"},
        {"x264 640 x 360", false, X264Stream({640, 360}, 0), 640, 360,
         "H.264 SPS: cropping 0 0 0 4\n"},
        {"x264 1920 x 1080 interlaced", false, X264Stream({1920, 1080, true}, 0), 1920, 1080,
         "H.264 SPS: cropping 0 0 0 2\n"},
        {"x264 320 x 240", false, X264Stream({320, 240}, 0), 320, 240, ""},
        {"x265 1280 x 720", true, X265Stream(1280, 720, 0), 1280, 720, ""},
        {"x265 1366 x 768", true, X265Stream(1366, 768, 0), 1366, 768, ""},
        // The window counts in chroma samples: one luma sample a unit where the chroma is not
        // subsampled that way, and where there is no chroma.
        {"x264 1920 x 1080 4:2:2", false, X264Stream({1920, 1080, false, X264_CSP_I422}, 0), 1920, 1080,
         "H.264 SPS: cropping 0 0 0 8\n"},
        {"x264 1366 x 768 4:4:4", false, X264Stream({1366, 768, false, X264_CSP_I444}, 0), 1366, 768,
         "H.264 SPS: cropping 0 0 10 0\n"},
        {"x264 1920 x 1080 4:4:4 interlaced", false, X264Stream({1920, 1080, true, X264_CSP_I444}, 0), 1920, 1080,
         "H.264 SPS: cropping 0 0 0 4\n"},
        {"x264 1366 x 768 monochrome", false, X264Stream({1366, 768, false, X264_CSP_I400}, 0), 1366, 768,
         "H.264 SPS: cropping 0 0 10 0\n"},
        {"x265 1366 x 768 monochrome", true, X265Stream(1366, 768, 0, AV_PIX_FMT_GRAY8), 1366, 768, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.stream.headers.empty());
        unsigned w = 0, h = 0;
        wvideotest::VideoLogCapture log;
        testing::internal::CaptureStdout();
        const unsigned r = SizeOf(c.h265, c.stream.headers, &w, &h);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the cropping goes to the video log";
        EXPECT_EQ(log.All(), c.printed);
        EXPECT_EQ(r, 1u);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(ParameterSets, EncoderKeyPicturesAreFound) {
    Stream avc = X264Stream({320, 240}, 2);
    ASSERT_EQ(avc.frames.size(), 2u);
    EXPECT_EQ(h264_search_idr(avc.frames[0].data(), int(avc.frames[0].size())), 1);
    EXPECT_EQ(h264_search_idr(avc.frames[1].data(), int(avc.frames[1].size())), 0);
    // Parameter sets ahead of the picture are walked over.
    Bytes withHeaders = avc.headers;
    withHeaders.insert(withHeaders.end(), avc.frames[0].begin(), avc.frames[0].end());
    EXPECT_EQ(h264_search_idr(withHeaders.data(), int(withHeaders.size())), 1);

    Stream hevc = X265Stream(320, 240, 2);
    ASSERT_EQ(hevc.frames.size(), 2u);
    EXPECT_EQ(h265_search_irap(hevc.frames[0].data(), int(hevc.frames[0].size())), 1);
    EXPECT_EQ(h265_search_irap(hevc.frames[1].data(), int(hevc.frames[1].size())), 0);
    EXPECT_EQ(h265_search_irap(hevc.headers.data(), int(hevc.headers.size())), 0);
}

// A parameter set cut anywhere reads only its own bytes; whenever it is refused the outputs stay.
TEST(ParameterSets, CutSetsReadOnlyTheirBytes) {
    const Bytes sets[2] = {X264Stream({1920, 1080, true}, 0).headers, X265Stream(1366, 768, 0).headers};
    for (int k = 0; k < 2; ++k) {
        ASSERT_FALSE(sets[k].empty());
        testing::internal::CaptureStdout();
        for (size_t n = 0; n <= sets[k].size(); ++n) {
            SCOPED_TRACE(n);
            Bytes cut(sets[k].begin(), sets[k].begin() + n);  // exactly sized: an overrun is an ASan error
            unsigned w = 7, h = 9;
            const unsigned r = SizeOf(k == 1, cut, &w, &h);
            if (r == 0) {
                EXPECT_EQ(w, 7u);
                EXPECT_EQ(h, 9u);
            } else {
                EXPECT_GT(w, 0u);
                EXPECT_GT(h, 0u);
            }
        }
        testing::internal::GetCapturedStdout();
    }
}

// Writes bits most significant first, and Exp-Golomb codes.
class BitWriter {
public:
    void Put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bit_ == 0) bytes_.push_back(0);
            if ((v >> i) & 1) bytes_.back() |= uint8_t(0x80 >> bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }
    void Ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        const int len = 64 - __builtin_clzll(x);
        Put(0, len - 1);
        Put(x, len);
    }
    void Se(int v) { Ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }
    // The unit behind a 4-byte start code and its header bytes, with the stop bit and an
    // emulation-prevention byte after every two zeros that a byte of 0 to 3 follows.
    Bytes Unit(const Bytes& header) {
        Put(1, 1);
        Bytes out{0, 0, 0, 1};
        out.insert(out.end(), header.begin(), header.end());
        int zeros = 0;
        for (unsigned char c : bytes_) {
            if (zeros == 2 && c <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(c);
            zeros = c == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    Bytes bytes_;
    int bit_ = 0;
};

struct AvcSps {
    uint32_t profile = 66;
    uint32_t chroma = 1;
    std::vector<int> scalingDeltas;  // high profiles: one list (the first) with these deltas
    uint32_t pocType = 2;
    uint32_t pocCycle = 0;
    uint32_t widthMbs = 80, heightMapUnits = 45;
    bool frameMbsOnly = true;
    bool crop = false;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

Bytes Build(const AvcSps& s) {
    BitWriter b;
    b.Put(s.profile, 8);
    b.Put(0, 8);
    b.Put(31, 8);
    b.Ue(0);
    if (s.profile == 100) {
        b.Ue(s.chroma);
        if (s.chroma == 3) b.Put(0, 1);
        b.Ue(0);
        b.Ue(0);
        b.Put(0, 1);
        b.Put(!s.scalingDeltas.empty(), 1);
        if (!s.scalingDeltas.empty()) {
            for (int i = 0; i < (s.chroma == 3 ? 12 : 8); ++i) {
                b.Put(i == 0, 1);
                if (i == 0)
                    for (int d : s.scalingDeltas) b.Se(d);
            }
        }
    }
    b.Ue(0);
    b.Ue(s.pocType);
    if (s.pocType == 0) b.Ue(2);
    if (s.pocType == 1) {
        b.Put(0, 1);
        b.Se(-3);
        b.Se(5);
        b.Ue(s.pocCycle);
        for (uint32_t i = 0; i < s.pocCycle && i < 300; ++i) b.Se(int(i) % 5 - 2);
    }
    b.Ue(1);
    b.Put(0, 1);
    b.Ue(s.widthMbs - 1);
    b.Ue(s.heightMapUnits - 1);
    b.Put(s.frameMbsOnly, 1);
    if (!s.frameMbsOnly) b.Put(1, 1);
    b.Put(1, 1);
    b.Put(s.crop, 1);
    if (s.crop) {
        b.Ue(s.left);
        b.Ue(s.right);
        b.Ue(s.top);
        b.Ue(s.bottom);
    }
    b.Put(0, 1);  // vui_parameters_present_flag
    return b.Unit({0x67});
}

struct HevcSps {
    uint32_t maxSubLayersMinus1 = 0;
    uint32_t spsId = 0;
    uint32_t chroma = 1;
    uint32_t width = 1280, height = 720;
    bool window = false;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

Bytes Build(const HevcSps& s) {
    BitWriter b;
    b.Put(0, 4);
    b.Put(s.maxSubLayersMinus1, 3);
    b.Put(1, 1);
    if (s.maxSubLayersMinus1 <= 6) {
        b.Put(0x01, 8);                       // profile space, tier, profile idc 1
        b.Put(0x60000000, 32);                // compatibility flags
        b.Put(0x9, 4);                        // source flags
        b.Put(0, 44);
        b.Put(93, 8);                         // level 3.1
        for (uint32_t i = 0; i < s.maxSubLayersMinus1; ++i) {
            b.Put(i == 0, 1);                 // profile present for sub-layer 0 only
            b.Put(1, 1);                      // level present
        }
        if (s.maxSubLayersMinus1 > 0)
            for (uint32_t i = s.maxSubLayersMinus1; i < 8; ++i) b.Put(0, 2);
        for (uint32_t i = 0; i < s.maxSubLayersMinus1; ++i) {
            if (i == 0) {
                b.Put(0x01, 8);
                b.Put(0x60000000, 32);
                b.Put(0x9, 4);
                b.Put(0, 44);
            }
            b.Put(90, 8);
        }
        b.Ue(s.spsId);
        b.Ue(s.chroma);
        if (s.chroma == 3) b.Put(0, 1);
        b.Ue(s.width);
        b.Ue(s.height);
        b.Put(s.window, 1);
        if (s.window) {
            b.Ue(s.left);
            b.Ue(s.right);
            b.Ue(s.top);
            b.Ue(s.bottom);
        }
        b.Put(0, 1);
    }
    return b.Unit({0x42, 0x01});
}

TEST(ParameterSets, WrittenSetsAtTheReadersLimits) {
    struct Case {
        const char* name;
        bool h265;
        Bytes set;
        unsigned result, width, height;
    };
    AvcSps pocCycle;
    pocCycle.pocType = 1;
    pocCycle.pocCycle = 3;
    AvcSps longCycle = pocCycle;
    longCycle.pocCycle = 256;
    AvcSps poc0;
    poc0.pocType = 0;
    AvcSps matrix;
    matrix.profile = 100;
    matrix.scalingDeltas = {2, -1, 3, -12};  // 10, 9, 12, then 0: the list ends after four deltas
    AvcSps matrix444 = matrix;
    matrix444.chroma = 3;
    matrix444.scalingDeltas = {-8};  // 8 - 8 = 0 ends the list at once
    AvcSps cropAll;
    cropAll.crop = true;
    cropAll.left = 300;
    cropAll.right = 340;  // 2 x 640 = the whole 1280
    AvcSps cropOver = cropAll;
    cropOver.right = 4000;
    AvcSps cropTall;
    cropTall.crop = true;
    cropTall.bottom = 400;
    AvcSps field;
    field.frameMbsOnly = false;
    field.heightMapUnits = 23;  // 23 macroblock pairs: 736 lines, less 4 x 4
    field.crop = true;
    field.bottom = 4;
    HevcSps subLayers;
    subLayers.maxSubLayersMinus1 = 2;
    subLayers.chroma = 3;
    subLayers.window = true;
    subLayers.left = 1;
    subLayers.right = 2;
    subLayers.top = 3;
    subLayers.bottom = 4;
    HevcSps mono = subLayers;
    mono.maxSubLayersMinus1 = 6;
    mono.chroma = 0;
    HevcSps tooManySubLayers;
    tooManySubLayers.maxSubLayersMinus1 = 7;
    HevcSps spsId16;
    spsId16.spsId = 16;
    HevcSps chroma4;
    chroma4.chroma = 4;
    HevcSps windowOver;
    windowOver.window = true;
    windowOver.top = 180;
    windowOver.bottom = 180;  // (180 + 180) x 2 = 720
    HevcSps zeroWidth;
    zeroWidth.width = 0;

    const Case cases[] = {
        {"baseline, no cropping", false, Build(AvcSps{}), 1, 1280, 720},
        {"picture order type 0", false, Build(poc0), 1, 1280, 720},
        {"picture order cycle of 3", false, Build(pocCycle), 1, 1280, 720},
        {"picture order cycle of 256", false, Build(longCycle), 0, 0, 0},
        {"scaling list ended by a zero", false, Build(matrix), 1, 1280, 720},
        {"4:4:4 with twelve list flags", false, Build(matrix444), 1, 1280, 720},
        {"cropping the whole width", false, Build(cropAll), 0, 0, 0},
        {"cropping past the width", false, Build(cropOver), 0, 0, 0},
        {"cropping past the height", false, Build(cropTall), 0, 0, 0},
        {"field coding: map units are macroblock pairs", false, Build(field), 1, 1280, 720},
        {"profile and level only", false, {0, 0, 1, 0x67, 0x42, 0x00, 0x1F}, 0, 0, 0},
        {"slices only", false, {0, 0, 1, 0x65, 0x88, 0x84, 0, 0, 1, 0x41, 0x9A}, 0, 0, 0},
        {"h.265, sub-layers, 4:4:4 window", true, Build(subLayers), 1, 1277, 713},
        {"h.265, six sub-layers, 4:0:0 window: offsets in luma samples", true, Build(mono), 1, 1277, 713},
        {"h.265, seven sub-layers", true, Build(tooManySubLayers), 0, 0, 0},
        {"h.265, set id 16", true, Build(spsId16), 0, 0, 0},
        {"h.265, chroma format 4", true, Build(chroma4), 0, 0, 0},
        {"h.265, window of the whole height", true, Build(windowOver), 0, 0, 0},
        {"h.265, zero width", true, Build(zeroWidth), 0, 0, 0},
        {"h.265, header byte only", true, {0, 0, 1, 0x42}, 0, 0, 0},
        {"h.265, no parameter set", true, {0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1, 0x26, 0x01}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned w = 0xAAAA, h = 0xBBBB;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SizeOf(c.h265, c.set, &w, &h), c.result);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w, c.result ? c.width : 0xAAAAu);
        EXPECT_EQ(h, c.result ? c.height : 0xBBBBu);
    }

    Bytes ok = Build(AvcSps{});
    unsigned w = 1, h = 1;
    EXPECT_EQ(h264_read_video_size(nullptr, 10, &w, &h), 0);
    EXPECT_EQ(h264_read_video_size(ok.data(), 0, &w, &h), 0);
    EXPECT_EQ(h264_read_video_size(ok.data(), int(ok.size()), nullptr, &h), 0);
    EXPECT_EQ(h265_read_video_size(ok.data(), int(ok.size()), &w, nullptr), 0);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
}

// The checked reader gives the coded and the shown size, tells a buffer without a set (0) from a
// set that declares no usable picture (-1): one the readers refuse, or past the highest levels'
// 35,651,584 samples or 16,888 a side.
TEST(ParameterSets, CheckedReaderRefusesPicturesPastTheLimits) {
    struct Case {
        const char* name;
        bool h265;
        Bytes data;
        int result;
        unsigned codedWidth, codedHeight, width, height;
    };
    AvcSps cropped;
    cropped.widthMbs = 120;
    cropped.heightMapUnits = 68;
    cropped.crop = true;
    cropped.bottom = 4;
    AvcSps huge;
    huge.widthMbs = huge.heightMapUnits = 512;  // 8192 x 8192
    AvcSps atLimit;
    atLimit.widthMbs = 1055;                    // 16880 x 2112: 139,260 macroblocks
    atLimit.heightMapUnits = 132;
    AvcSps wide;
    wide.widthMbs = 1056;                       // 16896 x 16
    wide.heightMapUnits = 1;
    AvcSps cropAll;
    cropAll.crop = true;
    cropAll.left = 300;
    cropAll.right = 340;
    HevcSps hevcHuge;
    hevcHuge.width = hevcHuge.height = 8192;
    HevcSps hevcZero;
    hevcZero.width = 0;
    HevcSps hevcWindow;
    hevcWindow.width = 1376;
    hevcWindow.height = 768;
    hevcWindow.window = true;
    hevcWindow.right = 5;
    const Case cases[] = {
        {"1280 x 720", false, Build(AvcSps{}), 1, 1280, 720, 1280, 720},
        {"1920 x 1088 cropped to 1080", false, Build(cropped), 1, 1920, 1088, 1920, 1080},
        {"8192 x 8192", false, Build(huge), -1, 0, 0, 0, 0},
        {"16880 x 2112, just within", false, Build(atLimit), 1, 16880, 2112, 16880, 2112},
        {"16896 x 16, a side too long", false, Build(wide), -1, 0, 0, 0, 0},
        {"cropped to nothing", false, Build(cropAll), -1, 0, 0, 0, 0},
        {"slices only", false, {0, 0, 1, 0x65, 0x88, 0x84}, 0, 0, 0, 0, 0},
        {"h.265 8192 x 8192", true, Build(hevcHuge), -1, 0, 0, 0, 0},
        {"h.265 of zero width", true, Build(hevcZero), -1, 0, 0, 0, 0},
        {"h.265 1376 x 768 windowed to 1366", true, Build(hevcWindow), 1, 1376, 768, 1366, 768},
        {"h.265 without a set", true, {0, 0, 1, 0x26, 0x01, 0xAF}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpsPictureSize size{1, 2, 3, 4};
        Bytes data = c.data;
        EXPECT_EQ(read_sps_picture_size(c.h265, data.data(), int(data.size()), &size), c.result);
        if (c.result == 1) {
            EXPECT_EQ(size.codedWidth, c.codedWidth);
            EXPECT_EQ(size.codedHeight, c.codedHeight);
            EXPECT_EQ(size.width, c.width);
            EXPECT_EQ(size.height, c.height);
        } else {
            EXPECT_EQ(size.codedWidth, 1u) << "untouched";
        }
    }
}

}  // namespace
