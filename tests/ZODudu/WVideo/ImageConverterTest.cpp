#include <gtest/gtest.h>

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/video_common.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WVideo/ImageConverter.h"
#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/WVideo/VideoTextWriter.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/VideoSignals.h"

namespace {

using Bytes = std::vector<uint8_t>;

tagBITMAPINFOHEADER Format(uint32_t compression, uint16_t bits, int32_t w, int32_t h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = sizeof f;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = bits;
    f.biCompression = compression;
    return f;
}

Bytes Noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = uint8_t(rng());
    return b;
}

constexpr uint32_t kNV12 = MakeFourCC('N', 'V', '1', '2');
constexpr uint32_t kBGRA = MakeFourCC('B', 'G', 'R', 'A');
constexpr uint32_t kRGBA = MakeFourCC('R', 'G', 'B', 'A');
constexpr uint32_t kYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kYV12 = MakeFourCC('Y', 'V', '1', '2');

// Keeps what the converter prints out of the test's output, released however the case ends.
struct QuietStdout {
    QuietStdout() { testing::internal::CaptureStdout(); }
    ~QuietStdout() { testing::internal::GetCapturedStdout(); }
};

// A converter made through the handle functions, destroyed with the case.
struct Converter {
    void* h = TImage_Convert_Create();
    ~Converter() { TImage_Convert_Destroy(h); }
};

struct ToPlanarCase {
    const char* name;
    uint32_t compression;
    uint16_t bits;
    uint32_t libyuvFourCC;
    size_t bytes;   // of a 64 x 48 source
    bool flip;      // asked for
    bool flipped;   // what libyuv must be asked for to give the same
};

TEST(ImageConverter, PackedToPlanarMatchesLibyuvWithTheFlipRule) {
    const int w = 64, h = 48;
    const ToPlanarCase cases[] = {
        {"NV12", kNV12, 12, libyuv::FOURCC_NV12, w * h * 3 / 2, false, false},
        {"NV21", kFourCCNV21, 12, libyuv::FOURCC_NV21, w * h * 3 / 2, false, false},
        {"NV12 flipped", kNV12, 12, libyuv::FOURCC_NV12, w * h * 3 / 2, true, true},
        {"YUY2", kYUY2, 16, libyuv::FOURCC_YUY2, w * h * 2, false, false},
        {"BGRA: rows bottom-up", kBGRA, 32, libyuv::FOURCC_BGRA, w * h * 4, false, true},
        {"BGRA asked to flip: top-down", kBGRA, 32, libyuv::FOURCC_BGRA, w * h * 4, true, false},
        {"RGB 24 bits", 0, 24, libyuv::FOURCC_24BG, w * h * 3, false, true},
        {"RGB 32 bits", 3, 32, libyuv::FOURCC_ARGB, w * h * 4, false, true},
    };
    for (const ToPlanarCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes src = Noise(c.bytes, 7);
        Converter conv;
        ASSERT_EQ(TImage_Convert_SetFormat(conv.h, Format(c.compression, c.bits, w, h), Format(kFourCCI420, 12, w, h),
                                           c.flip),
                  1);
        Bytes got(w * h * 3 / 2, 0xEE), want(w * h * 3 / 2, 0xEE);
        ASSERT_EQ(TImage_Convert_Convert(conv.h, src.data(), unsigned(src.size()), 0, got.data(), w), 0);
        ASSERT_EQ(libyuv::ConvertToI420(src.data(), src.size(), want.data(), w, want.data() + w * h, w / 2,
                                        want.data() + w * h * 5 / 4, w / 2, 0, 0, w, c.flipped ? -h : h, w, h,
                                        libyuv::kRotate0, c.libyuvFourCC),
                  0);
        EXPECT_EQ(got, want);
    }
}

struct FromPlanarCase {
    const char* name;
    uint32_t compression;
    uint16_t bits;
    uint32_t libyuvFourCC;
    int bpp;
    bool flip, flipped;
};

TEST(ImageConverter, PlanarToPackedMatchesLibyuvWithTheFlipRule) {
    const int w = 64, h = 48, stride = 80;  // a padded planar source
    const FromPlanarCase cases[] = {
        {"BGRA", kBGRA, 32, libyuv::FOURCC_BGRA, 4, false, true},
        {"RGB 24 bits", 0, 24, libyuv::FOURCC_24BG, 3, false, true},
        {"RGB 24 bits asked to flip", 0, 24, libyuv::FOURCC_24BG, 3, true, false},
        {"YUY2", kYUY2, 16, libyuv::FOURCC_YUY2, 2, false, false},
    };
    for (const FromPlanarCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes src = Noise(stride * h * 3 / 2, 11);
        Converter conv;
        ASSERT_EQ(TImage_Convert_SetFormat(conv.h, Format(kFourCCI420, 12, w, h), Format(c.compression, c.bits, w, h),
                                           c.flip),
                  1);
        const int dstStride = w * c.bpp;
        Bytes got(dstStride * h, 0xEE), want(dstStride * h, 0xEE);
        ASSERT_EQ(TImage_Convert_Convert(conv.h, src.data(), unsigned(src.size()), stride, got.data(), dstStride), 0);
        ASSERT_EQ(libyuv::ConvertFromI420(src.data(), stride, src.data() + stride * h, stride / 2,
                                          src.data() + stride * h * 5 / 4, stride / 2, want.data(), dstStride, w,
                                          c.flipped ? -h : h, c.libyuvFourCC),
                  0);
        EXPECT_EQ(got, want);
    }

    // "YV12" has its chroma planes the other way round: as I420 with U and V swapped.
    Bytes i420 = Noise(w * h * 3 / 2, 5), yv12 = i420;
    std::memcpy(yv12.data() + w * h, i420.data() + w * h * 5 / 4, w * h / 4);
    std::memcpy(yv12.data() + w * h * 5 / 4, i420.data() + w * h, w * h / 4);
    Bytes a(w * h * 4), b(w * h * 4);
    Converter c1, c2;
    TImage_Convert_SetFormat(c1.h, Format(kFourCCI420, 12, w, h), Format(kBGRA, 32, w, h), false);
    TImage_Convert_SetFormat(c2.h, Format(kYV12, 12, w, h), Format(kBGRA, 32, w, h), false);
    ASSERT_EQ(TImage_Convert_Convert(c1.h, i420.data(), unsigned(i420.size()), w, a.data(), w * 4), 0);
    ASSERT_EQ(TImage_Convert_Convert(c2.h, yv12.data(), unsigned(yv12.size()), w, b.data(), w * 4), 0);
    EXPECT_EQ(a, b);
}

// Flipping into the formats of more than one plane: a planar frame flipped or with its chroma
// planes swapped, NV12 and NV21 flipped. Each gives what libyuv gives for the source flipped by
// hand, also in the frame's own buffer, and writes nothing around the destination. (Given a
// negated height, libyuv writes the second plane of these before the destination.)
TEST(ImageConverter, PlanarSourcesFlipIntoEveryLayout) {
    const int w = 64, h = 48;
    struct Case {
        const char* name;
        uint32_t out;
        bool flip;
        uint32_t libyuvFourCC;
    };
    const Case cases[] = {
        {"I420 flipped", kFourCCI420, true, libyuv::FOURCC_I420},
        {"I420 to YV12", kYV12, false, libyuv::FOURCC_YV12},
        {"I420 to YV12 flipped", kYV12, true, libyuv::FOURCC_YV12},
        {"I420 to NV12 flipped", kNV12, true, libyuv::FOURCC_NV12},
        {"I420 to NV21 flipped", kFourCCNV21, true, libyuv::FOURCC_NV21},
    };
    const size_t frame = w * h * 3 / 2;
    const Bytes src = Noise(frame, 13);
    // The same frame with the rows of each plane in reverse order.
    Bytes flipped(frame);
    const struct {
        size_t offset;
        int rowBytes, rows;
    } planes[3] = {{0, w, h}, {size_t(w * h), w / 2, h / 2}, {size_t(w * h * 5 / 4), w / 2, h / 2}};
    for (const auto& plane : planes)
        for (int r = 0; r < plane.rows; ++r)
            std::copy_n(src.begin() + plane.offset + (plane.rows - 1 - r) * plane.rowBytes, plane.rowBytes,
                        flipped.begin() + plane.offset + r * plane.rowBytes);
    QuietStdout quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& from = c.flip ? flipped : src;
        Bytes want(frame);
        ASSERT_EQ(libyuv::ConvertFromI420(from.data(), w, from.data() + w * h, w / 2, from.data() + w * h * 5 / 4,
                                          w / 2, want.data(), w, w, h, c.libyuvFourCC),
                  0);
        WImageFilter::TlibyuvConverter conv;
        ASSERT_EQ(conv.SetBmpInfo(Format(kFourCCI420, 12, w, h), Format(c.out, 12, w, h), c.flip), 1);
        Bytes got(frame + 2 * w * h, 0xEE);  // a frame's luma of margin on either side stays as it is
        Bytes in = src;
        ASSERT_EQ(conv.Convert(in.data(), unsigned(in.size()), w, got.data() + w * h, w), 0);
        EXPECT_EQ(Bytes(got.begin() + w * h, got.end() - w * h), want);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + w * h), Bytes(w * h, 0xEE));
        EXPECT_EQ(Bytes(got.end() - w * h, got.end()), Bytes(w * h, 0xEE));
        ASSERT_EQ(conv.ConvertInPlace(in.data(), unsigned(in.size()), w), 0);
        EXPECT_EQ(in, want);
    }
}

// Converting into a planar frame never writes past its stride x height x 3 / 2 bytes: at an odd
// height the chroma rows would run into the next plane and past the frame, so it is refused.
TEST(ImageConverter, PlanarDestinationsStayInsideTheFrame) {
    struct Case {
        const char* name;
        uint32_t in;
        uint16_t bits;
        int w, h, stride;
        bool flip;
        int result;
    };
    const Case cases[] = {
        {"BGRA of an odd height", kBGRA, 32, 6, 5, 6, false, -1},
        {"BGRA of an odd height, padded rows", kBGRA, 32, 6, 5, 8, false, -1},
        {"NV12 of an odd width and height", kNV12, 12, 5, 5, 5, false, -1},
        {"BGRA of an odd width, even stride", kBGRA, 32, 5, 4, 6, false, 0},
        {"BGRA of an even size", kBGRA, 32, 6, 4, 6, false, 0},
        {"I420 of an odd height flipped", kFourCCI420, 12, 6, 5, 6, true, -1},
    };
    QuietStdout quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        ASSERT_EQ(TImage_Convert_SetFormat(conv.h, Format(c.in, c.bits, c.w, c.h), Format(kFourCCI420, 12, c.w, c.h),
                                           c.flip),
                  1);
        Bytes src = Noise(size_t(c.stride) * c.h * 4, 17);
        const size_t frame = size_t(c.stride) * c.h + 2 * (size_t(c.stride) * c.h / 4);
        Bytes dst(frame + 64, 0xEE);
        EXPECT_EQ(TImage_Convert_Convert(conv.h, src.data(), unsigned(src.size()), c.stride, dst.data(), c.stride),
                  c.result);
        EXPECT_EQ(Bytes(dst.begin() + frame, dst.end()), Bytes(64, 0xEE));
    }
}

TEST(ImageConverter, SmoothPictureSurvivesARoundTripThroughRgb24) {
    const uint32_t w = 320, h = 240;
    // Ramps whose colours all lie inside the RGB cube, so that nothing is clipped on the way.
    zmtest::I420Picture ref = zmtest::MakeI420(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ref.Y()[y * w + x] = uint8_t(48 + (x + y) * 160 / (w + h));
    for (uint32_t y = 0; y < h / 2; ++y)
        for (uint32_t x = 0; x < w / 2; ++x) {
            ref.U()[y * w / 2 + x] = uint8_t(112 + 32 * x / (w / 2));
            ref.V()[y * w / 2 + x] = uint8_t(112 + 32 * y / (h / 2));
        }
    Converter toRgb, back;
    ASSERT_EQ(TImage_Convert_SetFormat(toRgb.h, Format(kFourCCI420, 12, w, h), Format(0, 24, w, h), false), 1);
    ASSERT_EQ(TImage_Convert_SetFormat(back.h, Format(0, 24, w, h), Format(kFourCCI420, 12, w, h), false), 1);
    Bytes rgb(w * h * 3);
    ASSERT_EQ(TImage_Convert_Convert(toRgb.h, ref.Y(), unsigned(ref.bytes.size()), w, rgb.data(), w * 3), 0);
    zmtest::I420Picture out = zmtest::MakeI420(w, h);
    ASSERT_EQ(TImage_Convert_Convert(back.h, rgb.data(), unsigned(rgb.size()), w * 3, out.Y(), w), 0);
    EXPECT_GE(zmtest::PsnrI420(ref, out), 35.0);
}

struct RefusalCase {
    const char* name;
    tagBITMAPINFOHEADER in, out;
    const char* printed;  // the last line SetFormat prints
};

TEST(ImageConverter, FormatsItCannotConvertAreRefused) {
    const RefusalCase cases[] = {
        {"NV21 to RGBA: neither side planar", Format(kFourCCNV21, 12, 64, 48), Format(kRGBA, 32, 64, 48),
         "TlibyuvConverter::SetBmpInfo,failed to set converter format,invalid input or output compression."},
        {"MJPG", Format(MakeFourCC('M', 'J', 'P', 'G'), 24, 64, 48), Format(kFourCCI420, 12, 64, 48), nullptr},
        {"RGB of 8 bits", Format(0, 8, 64, 48), Format(kFourCCI420, 12, 64, 48), nullptr},
        {"to H.264", Format(kFourCCI420, 12, 64, 48), Format(kFourCCH264, 24, 64, 48), nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        wvideotest::VideoLogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(TImage_Convert_SetFormat(conv.h, c.in, c.out, false), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string printed = log.All();
        if (c.printed != nullptr) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }

    wvideotest::VideoLogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TImage_Convert_SetFormat(nullptr, Format(kNV12, 12, 2, 2), Format(kFourCCI420, 12, 2, 2), false), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.All(),
              "Failed to set converter format,input compression = 842094158,bitcount = 12,output compression = "
              "808596553,bitcount = 12.\n");
    Bytes src(16), dst(16, 0xEE);
    EXPECT_EQ(TImage_Convert_Convert(nullptr, src.data(), 16, 4, dst.data(), 4), -1);
    EXPECT_EQ(dst, Bytes(16, 0xEE));
}

TEST(ImageConverter, ConvertRefusesBadParametersAndShortSources) {
    const int w = 64, h = 48;
    struct Case {
        const char* name;
        tagBITMAPINFOHEADER in, out;
        size_t srcBytes;
        int srcStride, dstStride;
        bool nullSrc, nullDst;
        const char* printed;
    };
    const Case cases[] = {
        {"NV12 one byte short", Format(kNV12, 12, w, h), Format(kFourCCI420, 12, w, h), w * h * 3 / 2 - 1, 0, w,
         false, false, "source of 4607 bytes, 4608 needed"},
        {"BGRA one row short", Format(kBGRA, 32, w, h), Format(kFourCCI420, 12, w, h), w * 4 * (h - 1), 0, w, false,
         false, "needed"},
        {"YUY2 of an odd width one byte short", Format(kYUY2, 16, 63, h), Format(kFourCCI420, 12, 63, h),
         64 * 2 * h - 1, 0, 64, false, false, "needed"},
        {"destination larger than the source", Format(kNV12, 12, w, h), Format(kFourCCI420, 12, w, h + 2),
         w * h * 3 / 2, 0, w, false, false, "needed"},
        {"I420 source one byte short", Format(kFourCCI420, 12, w, h), Format(kBGRA, 32, w, h), w * h * 3 / 2 - 1, w,
         w * 4, false, false, "too short"},
        {"I420 stride below the width", Format(kFourCCI420, 12, w, h), Format(kBGRA, 32, w, h), w * h * 3 / 2,
         w - 2, w * 4, false, false, "too short"},
        {"zero width", Format(kNV12, 12, 0, h), Format(kFourCCI420, 12, 0, h), w * h * 3 / 2, 0, w, false, false,
         "invalid param"},
        {"null source", Format(kNV12, 12, w, h), Format(kFourCCI420, 12, w, h), w * h * 3 / 2, 0, w, true, false,
         "invalid param"},
        {"null destination", Format(kNV12, 12, w, h), Format(kFourCCI420, 12, w, h), w * h * 3 / 2, 0, w, false,
         true, "invalid param"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        wvideotest::VideoLogCapture log;
        testing::internal::CaptureStdout();
        ASSERT_EQ(TImage_Convert_SetFormat(conv.h, c.in, c.out, false), 1);
        Bytes src = Noise(c.srcBytes, 3);  // exactly sized: a read past it is an ASan error
        Bytes dst(w * h * 4 + 1024, 0xEE);
        EXPECT_EQ(TImage_Convert_Convert(conv.h, c.nullSrc ? nullptr : src.data(), unsigned(src.size()), c.srcStride,
                                         c.nullDst ? nullptr : dst.data(), c.dstStride),
                  -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string printed = log.All();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_EQ(dst, Bytes(w * h * 4 + 1024, 0xEE));
    }
}

TEST(ImageConverter, ConvertInPlaceUsesTheBufferItIsGiven) {
    const int w = 32, h = 16;
    testing::internal::CaptureStdout();
    // NV12 to I420 in place gives what a conversion into another buffer gives.
    WImageFilter::TlibyuvConverter conv;
    ASSERT_EQ(conv.SetBmpInfo(Format(kNV12, 12, w, h), Format(kFourCCI420, 12, w, h), false), 1);
    Bytes frame = Noise(w * h * 3 / 2, 9), want(w * h * 3 / 2);
    ASSERT_EQ(conv.Convert(frame.data(), unsigned(frame.size()), 0, want.data(), w), 0);
    ASSERT_EQ(conv.ConvertInPlace(frame.data(), unsigned(frame.size()), 0), 0);
    EXPECT_EQ(frame, want);
    // Twice: the scratch buffer is reused.
    Bytes again = Noise(w * h * 3 / 2, 10), want2(w * h * 3 / 2);
    ASSERT_EQ(conv.Convert(again.data(), unsigned(again.size()), 0, want2.data(), w), 0);
    ASSERT_EQ(conv.ConvertInPlace(again.data(), unsigned(again.size()), 0), 0);
    EXPECT_EQ(again, want2);

    // I420 to BGRA needs more room than the I420 frame has: refused, the frame untouched.
    WImageFilter::TlibyuvConverter grow;
    ASSERT_EQ(grow.SetBmpInfo(Format(kFourCCI420, 12, w, h), Format(kBGRA, 32, w, h), false), 1);
    Bytes small = Noise(w * h * 3 / 2, 4), before = small;
    EXPECT_EQ(grow.ConvertInPlace(small.data(), unsigned(small.size()), w), -1);
    EXPECT_EQ(small, before);

    // Into RGB of 15 bits (two bytes a pixel) and into a BGRA record whose bit count says 24: the
    // rows are laid out as the format has them, as a conversion into another buffer lays them out,
    // and nothing past the frame is written.
    const struct {
        const char* name;
        tagBITMAPINFOHEADER out;
        int rowBytes;
    } packed[] = {
        {"RGB of 15 bits", Format(0, 15, w, h), w * 2},
        {"BGRA with a bit count of 24", Format(kBGRA, 24, w, h), w * 4},
    };
    for (const auto& c : packed) {
        SCOPED_TRACE(c.name);
        WImageFilter::TlibyuvConverter conv;
        ASSERT_EQ(conv.SetBmpInfo(Format(kFourCCI420, 12, w, h), c.out, false), 1);
        const unsigned length = unsigned(c.rowBytes * h);
        Bytes frame = Noise(length, 6), want(length);
        frame.resize(length + 64, 0xEE);
        ASSERT_EQ(conv.Convert(frame.data(), length, w, want.data(), c.rowBytes), 0);
        ASSERT_EQ(conv.ConvertInPlace(frame.data(), length, w), 0);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + length), want);
        EXPECT_EQ(Bytes(frame.begin() + length, frame.end()), Bytes(64, 0xEE));
    }

    // Same format both ways without a flip: nothing to do.
    WImageFilter::TlibyuvConverter same;
    ASSERT_EQ(same.SetBmpInfo(Format(kFourCCI420, 12, w, h), Format(kFourCCI420, 12, w, h), false), 1);
    EXPECT_EQ(same.ConvertInPlace(small.data(), unsigned(small.size()), w), 0);
    EXPECT_EQ(small, before);
    testing::internal::GetCapturedStdout();
}

TEST(ImageConverter, CanonicalFourCCs) {
    struct Case {
        uint32_t compression;
        uint16_t bits;
        int result;
        uint32_t canonical;
        bool rgb;
    };
    const Case cases[] = {
        {0, 15, 1, MakeFourCC('R', 'G', 'B', 'O'), true},   {3, 16, 1, MakeFourCC('R', 'G', 'B', 'P'), true},
        {0, 24, 1, MakeFourCC('2', '4', 'B', 'G'), true},   {3, 32, 1, MakeFourCC('A', 'R', 'G', 'B'), true},
        {0, 8, 0, 0, true},
        {MakeFourCC('R', 'G', 'B', '5'), 16, 1, MakeFourCC('R', 'G', 'B', 'O'), true},
        {MakeFourCC('R', 'G', 'B', '6'), 16, 1, MakeFourCC('R', 'G', 'B', 'P'), true},
        {MakeFourCC('r', 'a', 'w', ' '), 24, 1, MakeFourCC('r', 'a', 'w', ' '), true},
        {MakeFourCC('B', 'G', 'R', '3'), 24, 1, MakeFourCC('B', 'G', 'R', '3'), true},
        {MakeFourCC('H', 'D', 'Y', 'C'), 16, 1, MakeFourCC('H', 'D', 'Y', 'C'), false},
        {MakeFourCC('V', '4', '2', '2'), 16, 1, kYUY2, false},
        {kYV12, 12, 1, kYV12, false},
        {MakeFourCC('I', '4', '2', '2'), 16, 0, MakeFourCC('I', '4', '2', '2'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        tagBITMAPINFOHEADER f = Format(c.compression, c.bits, 4, 4);
        bool rgb = !c.rgb;
        EXPECT_EQ(WImageFilter::TlibyuvConverter::CanonicalFourCC(f, rgb), c.result);
        if (c.result) {
            EXPECT_EQ(f.biCompression, c.canonical);
            EXPECT_EQ(rgb, c.rgb);
        }
    }
}

TEST(ImageFilters, TextFormatSupportAndTheEmptyFilters) {
    tagBITMAPINFOHEADER out{};
    EXPECT_FALSE(TImage_TextFilter_IsSupportFormat(Format(kNV12, 12, 1280, 720), &out, false));
    EXPECT_EQ(out.biCompression, kFourCCI420);
    EXPECT_EQ(out.biPlanes, 3);
    EXPECT_EQ(out.biBitCount, 12);
    EXPECT_EQ(out.biSizeImage, 1382400u);
    EXPECT_EQ(out.biWidth, 1280);
    EXPECT_EQ(out.biHeight, 720);
    for (uint32_t planar : {kFourCCI420, MakeFourCC('I', 'Y', 'U', 'V'), kYV12}) {
        tagBITMAPINFOHEADER in = Format(planar, 12, 640, 360);
        in.biSizeImage = 7;
        EXPECT_TRUE(TImage_TextFilter_IsSupportFormat(in, &out, false));
        EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
    }
    EXPECT_FALSE(TImage_TextFilter_IsSupportFormat(Format(kBGRA, 32, 4, 4), nullptr, false));

    EXPECT_EQ(TImage_TextFilter_Create(), nullptr);
    EXPECT_EQ(TImage_DenoiseFilter_Create(), nullptr);
    EXPECT_EQ(TImage_DenoiseFilter_SetFormat(nullptr, out), 0);
    void* none = nullptr;
    TImage_TextFilter_SetFormat(none, out);
    TImage_TextFilter_SetText2(none, L"x", 0, 0, 0);
    TImage_TextFilter_DrawText(none, nullptr, 0);
    TImage_TextFilter_DrawText2(none, nullptr, 0, 0, 0, 0);
    TImage_TextFilter_Destroy(none);
    EXPECT_EQ(none, nullptr);
}

// A text filter that records what reaches it.
struct RecordingFilter : WImageFilter::CTextFilterBase {
    explicit RecordingFilter(std::vector<std::string>* log) : log(log) {}
    ~RecordingFilter() override { log->push_back("deleted"); }
    void SetFormat(const tagBITMAPINFOHEADER& f) override { log->push_back("format " + std::to_string(f.biWidth)); }
    void SetText2(const wchar_t* text, unsigned colour, int x, int y) override {
        log->push_back("text " + std::to_string(wcslen(text)) + " " + std::to_string(colour) + " " +
                       std::to_string(x) + " " + std::to_string(y));
    }
    void DrawText(unsigned char*, int width) override { log->push_back("draw " + std::to_string(width)); }
    void DrawText2(unsigned char*, int a, int b, int c, int size) override {
        log->push_back("draw2 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                       std::to_string(size));
    }
    std::vector<std::string>* log;
};

TEST(ImageFilters, TextFilterHandlesReachTheirFilter) {
    std::vector<std::string> log;
    void* h = static_cast<WImageFilter::CTextFilterBase*>(new RecordingFilter(&log));
    TImage_TextFilter_SetFormat(h, Format(kFourCCI420, 12, 640, 360));
    TImage_TextFilter_SetText2(h, L"abc", 0xFF8000, 4, 5);
    TImage_TextFilter_DrawText(h, nullptr, 640);
    TImage_TextFilter_DrawText2(h, nullptr, 1, 2, 3, 40);
    TImage_TextFilter_Destroy(h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"format 640", "text 3 16744448 4 5", "draw 640", "draw2 1 2 3 40",
                                             "deleted"}));
}

TEST(VideoTextWriter, EntriesAreAddedUpdatedAndRemovedByIndex) {
    WVideo::CVideoTextWriter writer;
    writer.SetVideoFormat(Format(kFourCCI420, 12, 640, 360));
    writer.SetText(L"name");
    EXPECT_EQ(writer.GetTextCount(), 1);
    writer.SetText3(3, L"three", 0xFFFFFF, 10, 20, 0.2f);
    writer.SetText2(L"renamed", 0xFF, 1, 2, 0.3f);  // index 0 again
    EXPECT_EQ(writer.GetTextCount(), 2);
    writer.SetText3(7, nullptr, 0, 0, 0, 1.0f);  // nothing to remove
    EXPECT_EQ(writer.GetTextCount(), 2);
    unsigned char frame[16] = {};
    writer.WriteText(frame, 4);
    writer.WriteText2(frame, 4, 4, 0, 100);
    writer.SetText3(3, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(writer.GetTextCount(), 1);
    tagBITMAPINFOHEADER out{};
    EXPECT_FALSE(writer.IsSupportFormat(Format(kNV12, 12, 1280, 720), &out, false));
    EXPECT_EQ(out.biSizeImage, 1382400u);
    writer.ClearText();
    EXPECT_EQ(writer.GetTextCount(), 0);
}

// The processor thread sets texts while a render thread draws and counts them.
TEST(VideoTextWriter, TextsAreSetAndDrawnFromTwoThreads) {
    WVideo::CVideoTextWriter writer;
    std::thread setter([&] {
        for (int i = 0; i < 2000; ++i) {
            writer.SetText3(i % 5, (i / 5) % 2 ? nullptr : L"t", 0, 0, 0, 0.5f);
            if (i % 100 == 0) writer.SetVideoFormat(Format(kFourCCI420, 12, 64 + i, 48));
        }
    });
    unsigned char frame[16] = {};
    int most = 0;
    for (int i = 0; i < 2000; ++i) {
        writer.WriteText2(frame, 4, 4, 0, 20);
        most = std::max(most, writer.GetTextCount());
    }
    setter.join();
    EXPECT_LE(most, 5);
    writer.ClearText();
    EXPECT_EQ(writer.GetTextCount(), 0);
}

}  // namespace
