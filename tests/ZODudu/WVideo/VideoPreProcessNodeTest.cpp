// The pre-process nodes: the pixel node's format decisions, its pictures against libyuv called
// directly, the beauty filter on Mesa's software rasteriser, what it refuses; the coded node's
// key-picture scan.
#include <gtest/gtest.h>

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil.h"
#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeH264.h"
#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeYuv.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/VideoSignals.h"

namespace {

using namespace WVideo;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kNV12 = MakeFourCC('N', 'V', '1', '2');
constexpr uint32_t kYV12 = MakeFourCC('Y', 'V', '1', '2');

tagBITMAPINFOHEADER Format(uint32_t fourcc, int32_t w, int32_t h, uint16_t bits) {
    tagBITMAPINFOHEADER f{};
    f.biSize = sizeof f;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = bits;
    f.biCompression = fourcc;
    f.biSizeImage = uint32_t(uint64_t(w < 0 ? -w : w) * uint64_t(h < 0 ? -h : h) * bits / 8);
    return f;
}

tagBITMAPINFOHEADER I420Format(int32_t w, int32_t h) { return Format(kFourCCI420, w, h, 12); }

VideoPreProcossPara Para(const tagBITMAPINFOHEADER& cap, int rotation = 0, bool vflip = false, bool mirror = false,
                         int beauty = 0) {
    VideoPreProcossPara p{};
    p.capFormat = cap;
    p.rotation = rotation;
    p.vflip = vflip ? 1 : 0;
    p.mirror = mirror ? 1 : 0;
    p.beautyLevel = beauty;
    return p;
}

Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& v : b) {
        x = x * 1664525u + 1013904223u;
        v = uint8_t(x >> 24);
    }
    return b;
}

// A camera frame record over bytes.
VideoFrame Frame(Bytes& bytes, uint32_t w, uint32_t h, uint32_t fourcc) {
    VideoFrame f{};
    f.width = w;
    f.height = h;
    f.fourcc = fourcc;
    f.data = bytes.data();
    f.length = uint32_t(bytes.size());
    return f;
}

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int ys, cs;
};
Planes Split(Bytes& b, int w, int h) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    return Planes{b.data(), b.data() + w * h, b.data() + w * h + cw * ch, w, cw};
}
Bytes I420Bytes(int w, int h) { return Bytes(size_t(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2))); }

Bytes Picture(const VideoFrame& f) { return Bytes(f.data, f.data + f.length); }

// What the raw-data callback saw.
struct RawSeen {
    int calls = 0;
    VideoFrame last{};
    Bytes bytes;
    static void Callback(void* user, VideoFrame* frame) {
        auto* self = static_cast<RawSeen*>(user);
        self->calls++;
        self->last = *frame;
        self->bytes.assign(frame->data, frame->data + frame->length);
    }
};

TEST(PixelNodeConfig, FormatDecisions) {
    struct Case {
        const char* what;
        tagBITMAPINFOHEADER cap;
        int rotation;
        bool vflip;
        bool converter;
        bool flip;            // what the converter is asked
        uint32_t outFourcc;
        int outW, outH;       // output format (before rotation)
        int procW, procH;     // processed format, also handed back in the parameter
    };
    const Case cases[] = {
        {"I420 camera as it is", I420Format(640, 480), 0, false, false, false, kFourCCI420, 640, 480, 640, 480},
        {"YV12 stays planar", Format(kYV12, 640, 480, 12), 0, false, false, false, kYV12, 640, 480, 640, 480},
        {"NV12 rotated 90", Format(kNV12, 640, 480, 12), 90, false, true, false, kFourCCI420, 640, 480, 480, 640},
        {"I420 rotated 270", I420Format(640, 480), 270, false, true, false, kFourCCI420, 640, 480, 480, 640},
        {"I420 rotated 180 keeps its size", I420Format(640, 480), 180, false, true, false, kFourCCI420, 640, 480,
         640, 480},
        {"YV12 rotated becomes I420", Format(kYV12, 320, 240, 12), 90, false, true, false, kFourCCI420, 320, 240,
         240, 320},
        {"rotation 45 counts as none", I420Format(640, 480), 45, false, false, false, kFourCCI420, 640, 480, 640,
         480},
        {"I420 flipped", I420Format(640, 480), 0, true, true, true, kFourCCI420, 640, 480, 640, 480},
        {"I420 of negative height", I420Format(640, -480), 0, false, true, true, kFourCCI420, 640, 480, 640, 480},
        {"NV21 converted", Format(kFourCCNV21, 320, 240, 12), 0, false, true, false, kFourCCI420, 320, 240, 320,
         240},
        {"RGB: the node's RGB term", Format(kFourCCRGB, 320, 240, 32), 0, false, true, true, kFourCCI420, 320, 240,
         320, 240},
        {"RGB flipped: terms cancel", Format(kFourCCRGB, 320, 240, 32), 0, true, true, false, kFourCCI420, 320, 240,
         320, 240},
        {"RGB of negative height", Format(kFourCCRGB, 320, -240, 32), 0, false, true, false, kFourCCI420, 320, 240,
         320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVideoPreProcessBaseYuv node(7);
        VideoPreProcossPara p = Para(c.cap, c.rotation, c.vflip);
        ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
        EXPECT_EQ(node.NeedsConverter(), c.converter);
        EXPECT_EQ(node.HasConverter(), c.converter);
        if (c.converter) EXPECT_EQ(node.ConverterFlip(), c.flip);
        EXPECT_EQ(node.OutputFormat().biCompression, c.outFourcc);
        EXPECT_EQ(node.OutputFormat().biWidth, c.outW);
        EXPECT_EQ(node.OutputFormat().biHeight, c.outH);
        if (c.outFourcc == kFourCCI420 && c.converter) {
            EXPECT_EQ(node.OutputFormat().biBitCount, 12);
            EXPECT_EQ(node.OutputFormat().biSizeImage, uint32_t(c.outW * c.outH * 12 / 8));
        }
        EXPECT_EQ(node.ProcessedFormat().biWidth, c.procW);
        EXPECT_EQ(node.ProcessedFormat().biHeight, c.procH);
        EXPECT_EQ(p.capFormat.biWidth, c.procW);
        EXPECT_EQ(p.capFormat.biHeight, c.procH);
        EXPECT_EQ(p.capFormat.biCompression, c.outFourcc);
        EXPECT_EQ(node.InputFormat().biHeight, c.outH) << "the input size is made absolute";
        EXPECT_EQ(node.WorkBufferSize(), uint32_t(c.outW * c.outH * 3));
    }
}

TEST(PixelNodeConfig, ReconfigurationKeepsOrDropsTheConverterAndBeautyLevel) {
    CVideoPreProcessBaseYuv node(1);
    VideoPreProcossPara p = Para(Format(kNV12, 320, 240, 12), 0, false, false, 3);
    ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
    EXPECT_TRUE(node.HasConverter());
    EXPECT_EQ(node.BeautyLevel(), 3);

    p = Para(I420Format(320, 240), 0, false, false, 6);
    ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
    EXPECT_FALSE(node.HasConverter()) << "a configuration without conversion destroys the converter";
    EXPECT_EQ(node.BeautyLevel(), 3) << "level 6 is ignored";
    p = Para(I420Format(320, 240), 0, false, false, -1);
    node.SetPreProcessNodePreviewParam(&p);
    EXPECT_EQ(node.BeautyLevel(), 3);
    p = Para(I420Format(320, 240), 0, false, false, 0);
    node.SetPreProcessNodePreviewParam(&p);
    EXPECT_EQ(node.BeautyLevel(), 0);

    // A smaller camera keeps the larger buffers; a larger one replaces them.
    p = Para(I420Format(160, 120));
    node.SetPreProcessNodePreviewParam(&p);
    EXPECT_EQ(node.WorkBufferSize(), 320u * 240 * 3);
    p = Para(I420Format(640, 480));
    node.SetPreProcessNodePreviewParam(&p);
    EXPECT_EQ(node.WorkBufferSize(), 640u * 480 * 3);

    EXPECT_EQ(node.SetPreProcessNodePreviewParam(nullptr), 0);
    p = Para(I420Format(0, 480));
    EXPECT_EQ(node.SetPreProcessNodePreviewParam(&p), 0);
    EXPECT_EQ(node.InputFormat().biWidth, 640) << "a refused configuration changes nothing";
}

// NV12 camera pictures through every rotation, with and without mirror, scaled or not: the node's
// output byte-equals libyuv's NV12ToI420, I420Rotate, I420Mirror and I420Scale (box) called in turn,
// and the raw-data callback sees the picture before scaling.
TEST(PixelNodeFrames, RotateMirrorScaleMatchLibyuv) {
    const int w = 64, h = 48;
    for (int rotation : {0, 90, 180, 270}) {
        for (bool mirror : {false, true}) {
            for (bool scaled : {false, true}) {
                SCOPED_TRACE("rotation " + std::to_string(rotation) + (mirror ? " mirror" : "") +
                             (scaled ? " scaled" : ""));
                const bool swap = rotation == 90 || rotation == 270;
                const int pw = swap ? h : w, ph = swap ? w : h;
                const int ew = scaled ? pw / 2 + 6 : pw, eh = scaled ? ph / 2 - 2 : ph;
                Bytes camera = Noise(size_t(w * h * 3 / 2), uint32_t(rotation + mirror * 7 + scaled * 13));

                // libyuv directly.
                Bytes i420 = I420Bytes(w, h), rotated = I420Bytes(pw, ph), mirrored = I420Bytes(pw, ph),
                      scaledPic = I420Bytes(ew, eh);
                Planes a = Split(i420, w, h);
                ASSERT_EQ(libyuv::NV12ToI420(camera.data(), w, camera.data() + w * h, w, a.y, a.ys, a.u, a.cs, a.v,
                                             a.cs, w, h), 0);
                Bytes* cur = &i420;
                if (rotation != 0) {
                    Planes s = Split(*cur, w, h), d = Split(rotated, pw, ph);
                    ASSERT_EQ(libyuv::I420Rotate(s.y, s.ys, s.u, s.cs, s.v, s.cs, d.y, d.ys, d.u, d.cs, d.v, d.cs, w,
                                                 h, libyuv::RotationMode(rotation)), 0);
                    cur = &rotated;
                }
                if (mirror) {
                    Planes s = Split(*cur, pw, ph), d = Split(mirrored, pw, ph);
                    ASSERT_EQ(libyuv::I420Mirror(s.y, s.ys, s.u, s.cs, s.v, s.cs, d.y, d.ys, d.u, d.cs, d.v, d.cs,
                                                 pw, ph), 0);
                    cur = &mirrored;
                }
                const Bytes beforeScale = *cur;
                if (scaled) {
                    Planes s = Split(*cur, pw, ph), d = Split(scaledPic, ew, eh);
                    ASSERT_EQ(libyuv::I420Scale(s.y, s.ys, s.u, s.cs, s.v, s.cs, pw, ph, d.y, d.ys, d.u, d.cs, d.v,
                                                d.cs, ew, eh, libyuv::kFilterBox), 0);
                    cur = &scaledPic;
                }

                CVideoPreProcessBaseYuv node(2);
                RawSeen raw;
                node.SetRawDataCallback(&RawSeen::Callback, &raw);
                VideoPreProcossPara p = Para(Format(kNV12, w, h, 12), rotation, false, mirror);
                ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
                Video_Encoder_Param enc{};
                ASSERT_EQ(node.SetPreProcessNodeEncodeParam(I420Format(ew, eh), enc, false), 1);
                Bytes cameraCopy = camera;
                VideoFrame in = Frame(cameraCopy, w, h, kNV12);
                VideoFrame out{};
                ASSERT_EQ(node.RunPreprocess(&in, &out), 1);
                EXPECT_EQ(out.width, uint32_t(ew));
                EXPECT_EQ(out.height, uint32_t(eh));
                EXPECT_EQ(out.fourcc, kFourCCI420);
                ASSERT_EQ(out.length, cur->size());
                EXPECT_TRUE(Picture(out) == *cur);
                EXPECT_EQ(raw.calls, 1);
                EXPECT_EQ(raw.last.width, uint32_t(pw));
                EXPECT_EQ(raw.last.height, uint32_t(ph));
                EXPECT_EQ(raw.last.keyFrame, 1);
                EXPECT_TRUE(raw.bytes == beforeScale);
                EXPECT_EQ(camera, cameraCopy) << "the camera's bytes are left alone";
            }
        }
    }
}

TEST(PixelNodeFrames, I420CameraPassesWithoutCopy) {
    CVideoPreProcessBaseYuv node(3);
    VideoPreProcossPara p = Para(I420Format(640, 480));
    ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
    node.SetPreProcessNodeEncodeParam(I420Format(640, 480), Video_Encoder_Param{}, false);
    EXPECT_FALSE(node.NeedsConverter());
    zmtest::I420Picture pic = zmtest::GradientPicture(640, 480);
    VideoFrame in = Frame(pic.bytes, 640, 480, kFourCCI420);
    VideoFrame out{};
    ASSERT_EQ(node.RunPreprocess(&in, &out), 1);
    EXPECT_EQ(out.data, pic.bytes.data()) << "the camera's buffer goes on";
    EXPECT_EQ(out.length, 640u * 480 * 3 / 2);
    EXPECT_EQ(out.width, 640u);
    EXPECT_EQ(out.height, 480u);
}

// A planar camera buffer longer than its picture (a capture size with padding): once the picture
// was mirrored into a work buffer, what goes on is that buffer's picture, not the camera's length.
TEST(PixelNodeFrames, MirroredPictureCarriesItsOwnLength) {
    const int w = 64, h = 48;
    const uint32_t picture = uint32_t(w * h * 3 / 2);
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "not scaled");
        CVideoPreProcessBaseYuv node(4);
        RawSeen raw;
        node.SetRawDataCallback(&RawSeen::Callback, &raw);
        VideoPreProcossPara p = Para(I420Format(w, h), 0, false, true);
        ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
        const int ew = scaled ? w / 2 : w, eh = scaled ? h / 2 : h;
        node.SetPreProcessNodeEncodeParam(I420Format(ew, eh), Video_Encoder_Param{}, false);
        ASSERT_FALSE(node.NeedsConverter());
        // Four times the picture: longer than either work buffer.
        Bytes camera = Noise(size_t(picture) * 4, 21);
        Bytes expected = I420Bytes(w, h);
        Planes s = Split(camera, w, h), d = Split(expected, w, h);
        ASSERT_EQ(libyuv::I420Mirror(s.y, s.ys, s.u, s.cs, s.v, s.cs, d.y, d.ys, d.u, d.cs, d.v, d.cs, w, h), 0);
        VideoFrame in = Frame(camera, w, h, kFourCCI420);
        VideoFrame out{};
        ASSERT_EQ(node.RunPreprocess(&in, &out), 1);
        ASSERT_EQ(raw.calls, 1);
        EXPECT_EQ(raw.last.length, picture);
        EXPECT_TRUE(raw.bytes == expected);
        EXPECT_EQ(out.length, uint32_t(ew * eh * 3 / 2));
        if (!scaled) EXPECT_TRUE(Picture(out) == expected);
    }
}

// 32-bit RGB rows run bottom-up: a picture is turned over exactly when the vertical-flip flag or
// a negative height asks for it (both cancel); an NV12 picture turns over with the flag.
TEST(PixelNodeFrames, FlipRule) {
    const int w = 32, h = 16;
    struct Case {
        const char* what;
        uint32_t fourcc;
        bool negativeHeight;
        bool vflip;
        bool turned;
    };
    const Case cases[] = {
        {"RGB as it is", kFourCCRGB, false, false, false},
        {"RGB with the flag", kFourCCRGB, false, true, true},
        {"RGB of negative height", kFourCCRGB, true, false, true},
        {"RGB, both", kFourCCRGB, true, true, false},
        {"NV12 as it is", kNV12, false, false, false},
        {"NV12 with the flag", kNV12, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool rgb = c.fourcc == kFourCCRGB;
        Bytes camera = Noise(size_t(rgb ? w * h * 4 : w * h * 3 / 2), 5);
        Bytes expected = I420Bytes(w, h);
        Planes e = Split(expected, w, h);
        const int sign = c.turned ? -1 : 1;
        if (rgb)
            libyuv::ARGBToI420(camera.data(), w * 4, e.y, e.ys, e.u, e.cs, e.v, e.cs, w, sign * h);
        else
            libyuv::NV12ToI420(camera.data(), w, camera.data() + w * h, w, e.y, e.ys, e.u, e.cs, e.v, e.cs, w,
                               sign * h);
        CVideoPreProcessBaseYuv node(4);
        VideoPreProcossPara p =
            Para(Format(c.fourcc, w, c.negativeHeight ? -h : h, uint16_t(rgb ? 32 : 12)), 0, c.vflip);
        ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
        node.SetPreProcessNodeEncodeParam(I420Format(w, h), Video_Encoder_Param{}, false);
        VideoFrame in = Frame(camera, w, h, c.fourcc);
        VideoFrame out{};
        ASSERT_EQ(node.RunPreprocess(&in, &out), 1);
        EXPECT_TRUE(Picture(out) == expected);
    }
}

// Refused frames and configurations that cannot work: nothing is handed to the encoder.
TEST(PixelNodeFrames, RefusedFrames) {
    wvideotest::VideoLogCapture log;
    const int w = 64, h = 48;
    zmtest::I420Picture pic = zmtest::GradientPicture(w, h);
    Bytes nv12 = Noise(size_t(w * h * 3 / 2), 9);

    CVideoPreProcessBaseYuv fresh(5);
    VideoFrame in = Frame(pic.bytes, w, h, kFourCCI420);
    VideoFrame out{};
    EXPECT_EQ(fresh.RunPreprocess(&in, &out), 0) << "no configuration";

    CVideoPreProcessBaseYuv node(5);
    VideoPreProcossPara p = Para(Format(kNV12, w, h, 12));
    ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
    node.SetPreProcessNodeEncodeParam(I420Format(w, h), Video_Encoder_Param{}, false);
    struct Case {
        const char* what;
        VideoFrame frame;
    };
    VideoFrame good = Frame(nv12, w, h, kNV12);
    VideoFrame noData = good;
    noData.data = nullptr;
    VideoFrame empty = good;
    empty.length = 0;
    VideoFrame turned = good;
    turned.width = h;
    turned.height = w;
    VideoFrame shortFrame = good;
    shortFrame.length = uint32_t(w * h);
    const Case cases[] = {{"no data", noData}, {"no bytes", empty}, {"size differs", turned},
                          {"shorter than its format", shortFrame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoFrame f = c.frame;
        out = VideoFrame{};
        EXPECT_EQ(node.RunPreprocess(&f, &out), 0);
        EXPECT_EQ(out.data, nullptr);
    }
    EXPECT_EQ(node.RunPreprocess(nullptr, &out), 0);
    in = good;
    EXPECT_EQ(node.RunPreprocess(&in, nullptr), 0);
    in = good;
    EXPECT_EQ(node.RunPreprocess(&in, &out), 1) << "and a good frame still passes";

    // A format the converter cannot take: the converter exists but every frame is refused.
    CVideoPreProcessBaseYuv unknown(6);
    p = Para(Format(MakeFourCC('A', 'B', 'C', 'D'), w, h, 16));
    ASSERT_EQ(unknown.SetPreProcessNodePreviewParam(&p), 1);
    EXPECT_TRUE(unknown.HasConverter());
    EXPECT_EQ(log.Count("TImage_Convert_SetFormat,input compression"), 1);
    Bytes odd = Noise(size_t(w * h * 2), 3);
    in = Frame(odd, w, h, MakeFourCC('A', 'B', 'C', 'D'));
    const Bytes before = odd;
    EXPECT_EQ(unknown.RunPreprocess(&in, &out), 0);
    EXPECT_EQ(odd, before);

    // After DestroyPreprocess nothing passes.
    node.DestroyPreprocess(nullptr);
    EXPECT_EQ(node.WorkBufferSize(), 0u);
    EXPECT_FALSE(node.HasConverter());
    in = good;
    EXPECT_EQ(node.RunPreprocess(&in, &out), 0);
}

std::atomic<int> g_failAllocations{0};
void* FailingAlloc(size_t bytes) {
    if (g_failAllocations > 0) {
        --g_failAllocations;
        return nullptr;
    }
    return std::malloc(bytes);
}

// Work buffers that could not be allocated: the size is 0 and the frames that need them are
// refused, while a frame that needs none still passes; a final scaling that cannot be done drops
// the frame instead of labelling the camera's picture with the encoder's size.
TEST(PixelNodeFrames, MissingWorkBuffers) {
    wvideotest::VideoLogCapture log;
    CVideoPreProcessBaseYuv::SetWorkBufferAllocator(&FailingAlloc);
    const int w = 64, h = 48;
    zmtest::I420Picture pic = zmtest::GradientPicture(w, h);

    struct Case {
        const char* what;
        tagBITMAPINFOHEADER cap;
        int rotation;
        bool mirror;
        int encW, encH;
        int result;
    };
    const Case cases[] = {
        {"nothing to do", I420Format(w, h), 0, false, w, h, 1},
        {"conversion", Format(kNV12, w, h, 12), 0, false, w, h, 0},
        {"rotation", I420Format(w, h), 180, false, w, h, 0},
        {"mirror", I420Format(w, h), 0, true, w, h, 0},
        {"scaling", I420Format(w, h), 0, false, w / 2, h / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Take();
        CVideoPreProcessBaseYuv node(8);
        g_failAllocations = 100;
        VideoPreProcossPara p = Para(c.cap, c.rotation, false, c.mirror);
        ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
        EXPECT_EQ(node.WorkBufferSize(), 0u);
        EXPECT_EQ(log.Count("ERR:SetParam stmid[8] malloc proc buff failed!"), 1);
        node.SetPreProcessNodeEncodeParam(I420Format(c.encW, c.encH), Video_Encoder_Param{}, false);
        Bytes camera = pic.bytes;
        VideoFrame in = Frame(camera, w, h, c.cap.biCompression);
        VideoFrame out{};
        EXPECT_EQ(node.RunPreprocess(&in, &out), c.result);
        if (c.result == 0) EXPECT_EQ(out.data, nullptr);
    }
    g_failAllocations = 0;

    // Buffers that cannot grow to a larger encoder picture: the frame is dropped.
    CVideoPreProcessBaseYuv node(9);
    VideoPreProcossPara p = Para(I420Format(w, h));
    ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
    g_failAllocations = 1;
    node.SetPreProcessNodeEncodeParam(I420Format(w * 4, h * 4), Video_Encoder_Param{}, false);
    Bytes camera = pic.bytes;
    VideoFrame in = Frame(camera, w, h, kFourCCI420);
    VideoFrame out{};
    EXPECT_EQ(node.RunPreprocess(&in, &out), 0);
    EXPECT_EQ(out.width, 0u);
    EXPECT_EQ(out.data, nullptr);
    // With room, the same upscaling works.
    node.SetPreProcessNodeEncodeParam(I420Format(w * 4, h * 4), Video_Encoder_Param{}, false);
    in = Frame(camera, w, h, kFourCCI420);
    ASSERT_EQ(node.RunPreprocess(&in, &out), 1);
    EXPECT_EQ(out.width, uint32_t(w * 4));
    EXPECT_EQ(out.length, uint32_t(w * 4 * h * 4 * 3 / 2));
    CVideoPreProcessBaseYuv::SetWorkBufferAllocator(nullptr);
}

double LumaDifference(const Bytes& a, const Bytes& b, size_t lumaBytes) {
    double sum = 0;
    for (size_t i = 0; i < lumaBytes; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(lumaBytes);
}

// Beauty level 3 runs the GL chain and still delivers I420 at the encoder's size; a camera format
// the chain does not take (NV12) is converted first and still gets it.
TEST(PixelNodeBeauty, RunsTheGLChainAndDeliversEncoderSize) {
    const int w = 64, h = 48, ew = 32, eh = 24;
    zmtest::I420Picture pic = zmtest::CheckerPicture(w, h, 4);
    Bytes nv12(size_t(w * h * 3 / 2));
    {
        Planes s = Split(pic.bytes, w, h);
        libyuv::I420ToNV12(s.y, s.ys, s.u, s.cs, s.v, s.cs, nv12.data(), w, nv12.data() + w * h, w, w, h);
    }
    for (uint32_t fourcc : {kFourCCI420, kNV12}) {
        SCOPED_TRACE(fourcc == kNV12 ? "NV12" : "I420");
        Bytes results[2];
        for (int level : {0, 3}) {
            CVideoPreProcessBaseYuv node(10);
            VideoPreProcossPara p = Para(Format(fourcc, w, h, 12), 90, false, false, level);
            ASSERT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
            node.SetPreProcessNodeEncodeParam(I420Format(ew, eh), Video_Encoder_Param{}, false);
            Bytes camera = fourcc == kNV12 ? nv12 : pic.bytes;
            Bytes scratch(size_t(w * h * 4));
            VideoFrame in = Frame(camera, w, h, fourcc);
            VideoFrame out{};
            out.data = scratch.data();
            out.length = uint32_t(scratch.size());
            ASSERT_EQ(node.RunPreprocess(&in, &out), 1);
            EXPECT_EQ(out.width, uint32_t(ew));
            EXPECT_EQ(out.height, uint32_t(eh));
            EXPECT_EQ(out.fourcc, kFourCCI420);
            ASSERT_EQ(out.length, uint32_t(ew * eh * 3 / 2));
            results[level ? 1 : 0] = Picture(out);
            if (level == 0) {
                EXPECT_EQ(node.BeautyProcess(), nullptr) << "no GL context without beauty";
            } else {
                ASSERT_NE(node.BeautyProcess(), nullptr);
                if (node.BeautyProcess()->ContextHandle() == nullptr) GTEST_SKIP() << "no GL context here";
                EXPECT_EQ(node.BeautyProcess()->ChainBuilds(), 1);
                EXPECT_FLOAT_EQ(node.BeautyProcess()->Intensity(), 0.4f);
            }
        }
        EXPECT_GT(LumaDifference(results[0], results[1], size_t(ew * eh)), 1.0) << "the filter changed the picture";
    }
}

// The coded node: key pictures found within the first 200 bytes (length - 3 for short frames).
TEST(CodedNode, KeyPictureScan) {
    struct Case {
        const char* what;
        uint32_t fourcc;
        size_t length;
        size_t startCode;  // offset of 00 00 01 before the unit
        uint8_t header;    // first NAL header byte
        int key;
    };
    const Case cases[] = {
        {"IDR inside 97 of 100 bytes", kFourCCH264, 100, 93, 0x65, 1},
        {"IDR just past 97 of 100 bytes", kFourCCH264, 100, 94, 0x65, 0},
        {"IDR inside 200 of 300 bytes", kFourCCH264, 300, 196, 0x65, 1},
        {"IDR past 200 of 300 bytes", kFourCCH264, 300, 197, 0x65, 0},
        {"non-IDR slice", kFourCCH264, 100, 10, 0x41, 0},
        {"H.265 IRAP inside 97 of 100", kFourCCH265, 100, 93, 0x26, 1},
        {"H.265 IRAP past 97 of 100", kFourCCH265, 100, 94, 0x26, 0},
        {"H.265 trailing slice", kFourCCH265, 100, 10, 0x02, 0},
    };
    CVideoPreProcessBaseH264 node(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(c.length, 0xAA);
        data[c.startCode] = 0;
        data[c.startCode + 1] = 0;
        data[c.startCode + 2] = 1;
        data[c.startCode + 3] = c.header;
        if (c.fourcc == kFourCCH265 && c.startCode + 4 < data.size()) data[c.startCode + 4] = 0x01;
        VideoFrame in = Frame(data, 640, 480, c.fourcc);
        VideoFrame out{};
        out.keyFrame = uint8_t(1 - c.key);
        EXPECT_EQ(node.RunPreprocess(&in, &out), c.key);
        EXPECT_EQ(out.keyFrame, c.key);
        EXPECT_EQ(out.data, data.data());
        EXPECT_EQ(out.length, data.size());
    }
    EXPECT_EQ(CVideoPreProcessBaseH264::ScanLength(100), 97u);
    EXPECT_EQ(CVideoPreProcessBaseH264::ScanLength(202), 199u);
    EXPECT_EQ(CVideoPreProcessBaseH264::ScanLength(203), 200u);
    EXPECT_EQ(CVideoPreProcessBaseH264::ScanLength(2), 0u);

    // Other formats keep out's flag; short and null frames.
    Bytes data = {0, 0, 1, 0x65, 0x88, 0x80};
    VideoFrame in = Frame(data, 640, 480, kFourCCI420);
    VideoFrame out{};
    out.keyFrame = 1;
    EXPECT_EQ(node.RunPreprocess(&in, &out), 1);
    EXPECT_EQ(out.keyFrame, 1);
    Bytes tiny = {0, 0};
    in = Frame(tiny, 640, 480, kFourCCH264);
    EXPECT_EQ(node.RunPreprocess(&in, &out), 0);
    EXPECT_EQ(node.RunPreprocess(nullptr, &out), 0);
    EXPECT_EQ(node.ParseVideoSps(in), 0);
    VideoPreProcossPara p = Para(Format(kFourCCH264, 640, 480, 0));
    EXPECT_EQ(node.SetPreProcessNodePreviewParam(&p), 1);
    EXPECT_EQ(node.CaptureFormat().biCompression, kFourCCH264);
    EXPECT_EQ(node.SetPreProcessNodePreviewParam(nullptr), 0);
}

}  // namespace
