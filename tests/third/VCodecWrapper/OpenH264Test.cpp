// The OpenH264 plug-in: the layered encoder's settings and outputs, key pictures, refused starts,
// and the decoder's output layouts, lengths and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/third/VCodecWrapper/CodecTestUtil.h"
#include "third/VCodecWrapper/openh264/VideoDecoderOpenH264.h"
#include "third/VCodecWrapper/openh264/VideoEncoderOpenH264.h"

namespace {

using codectest::CodecLogLines;
using codectest::EncoderParam;
using codectest::Format;

// Two spatial layers: 320 x 180 at 200 kbit/s and 640 x 360 at 600 kbit/s.
Video_Encoder_Param TwoLayers() {
    Video_Encoder_Param p = EncoderParam(1, 15, 800000);
    p.cSvc = 1;
    p.cTemporalLayerNum = 1;
    p.cSpatialLayerNum = 2;
    p.cQualityLayerNum = 1;
    p.svcInfo.wWidth[0] = 320;
    p.svcInfo.wHeight[0] = 180;
    p.svcInfo.dwBitrate[0] = 200000;
    p.svcInfo.wWidth[1] = 640;
    p.svcInfo.wHeight[1] = 360;
    p.svcInfo.dwBitrate[1] = 600000;
    return p;
}

Video_Encoder_Param OneLayer(int width, int height, int bitRate) {
    Video_Encoder_Param p = EncoderParam(1, 15, bitRate);
    p.cTemporalLayerNum = 1;
    p.cSpatialLayerNum = 1;
    p.svcInfo.wWidth[0] = uint16_t(width);
    p.svcInfo.wHeight[0] = uint16_t(height);
    p.svcInfo.dwBitrate[0] = uint32_t(bitRate);
    return p;
}

struct Layers {
    int32_t result = 0;
    bool key = false;
    std::vector<std::vector<uint8_t>> out;
};

Layers EncodeLayers(void* enc, std::vector<uint8_t>& picture, bool key, int32_t capacity = 1 << 20) {
    Layers l;
    l.out.assign(8, std::vector<uint8_t>(size_t(capacity)));
    Video_Code_Frame2 f{};
    f.pData = picture.data();
    f.nDataLen = uint32_t(picture.size());
    for (int i = 0; i < 8; ++i) {
        f.pOutBuf[i] = l.out[size_t(i)].data();
        f.nOutDataLen[i] = capacity;
    }
    f.bKeyFrame = key ? 1 : 0;
    l.result = OpenH264EncoderFrameEnc_VCodecWraper(enc, &f);
    l.key = f.bKeyFrame != 0;
    for (int i = 0; i < 8; ++i)
        l.out[size_t(i)].resize(size_t(f.nOutDataLen[i]));
    return l;
}

struct Picture {
    int32_t result = 0;
    uint32_t length = 0;
    uint16_t width8 = 0, height8 = 0;
    std::vector<uint8_t> bytes;
};

Picture DecodeFrame(void* dec, const std::vector<uint8_t>& coded, uint32_t capacity) {
    Picture p;
    p.bytes.assign(size_t(capacity) + 64, 0xEE);
    Video_Code_Frame f{};
    f.pData = const_cast<uint8_t*>(coded.data());
    f.nDataLen = uint32_t(coded.size());
    f.pOutBuf = p.bytes.data();
    f.nOutDataLen = capacity;
    p.result = OpenH264DecoderFrameDec_VCodecWraper(dec, &f, false);
    p.length = f.nOutDataLen;
    p.width8 = f.wDecWidth8;
    p.height8 = f.wDecHeight8;
    return p;
}

// Half the size, each pixel the mean of four.
zmtest::I420Picture Halve(const zmtest::I420Picture& src) {
    zmtest::I420Picture out = zmtest::MakeI420(src.width / 2, src.height / 2);
    auto halve = [](const uint8_t* s, uint32_t sw, uint8_t* d, uint32_t dw, uint32_t dh) {
        for (uint32_t y = 0; y < dh; ++y)
            for (uint32_t x = 0; x < dw; ++x) {
                const uint8_t* p = s + size_t(2 * y) * sw + 2 * x;
                d[size_t(y) * dw + x] = uint8_t((p[0] + p[1] + p[sw] + p[sw + 1] + 2) / 4);
            }
    };
    halve(src.Y(), src.width, out.Y(), out.width, out.height);
    halve(src.U(), src.ChromaWidth(), out.U(), out.ChromaWidth(), out.ChromaHeight());
    halve(src.V(), src.ChromaWidth(), out.V(), out.ChromaWidth(), out.ChromaHeight());
    return out;
}

TEST(OpenH264, SelfDescriptionAndNullArguments) {
    VideoCodecPluginInfoEx info;
    std::memset(&info, 0x77, sizeof info);
    ASSERT_EQ(OpenH264CodecInfo_VCodecWraper(&info), &info);
    EXPECT_EQ(info.dwVersion, 18u);
    EXPECT_EQ(info.dwCodecID, 3u);
    EXPECT_EQ(info.dwType, 38u);
    EXPECT_EQ(info.bEncode, 1);
    EXPECT_EQ(info.bDecode, 1);
    EXPECT_EQ(info.bTemporalSvc, 1);
    EXPECT_EQ(info.bSpatialSvc, 1);
    EXPECT_EQ(info.bHardware + info.bDecoderRender, 0);
    EXPECT_STREQ(info.szName, "H264 Codec");
    EXPECT_EQ(OpenH264CodecInfo_VCodecWraper(nullptr), nullptr);

    const Video_Encoder_Param param = TwoLayers();
    const tagBITMAPINFOHEADER format = Format(640, 360);
    EXPECT_EQ(OpenH264EncoderOpen_VCodecWraper(nullptr, &format), nullptr);
    EXPECT_EQ(OpenH264EncoderOpen_VCodecWraper(&param, nullptr), nullptr);
    EXPECT_EQ(OpenH264DecoderOpen_VCodecWraper(nullptr, nullptr), nullptr);
    void* enc = OpenH264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    Video_Code_Frame2 frame{};
    EXPECT_EQ(OpenH264EncoderFrameEnc_VCodecWraper(nullptr, &frame), 0);
    EXPECT_EQ(OpenH264EncoderFrameEnc_VCodecWraper(enc, nullptr), 0);
    EXPECT_EQ(OpenH264EncoderFrameEnc_VCodecWraper(enc, &frame), 0) << "no picture";
    EXPECT_EQ(OpenH264EncoderConfig_VCodecWraper(enc, ENC_CONFIG_PARAM, nullptr), 0);
    EXPECT_EQ(OpenH264EncoderConfig_VCodecWraper(nullptr, ENC_CONFIG_PARAM, &param), 0);
    OpenH264EncoderClose_VCodecWraper(enc);
    OpenH264EncoderClose_VCodecWraper(nullptr);
    Video_Code_Frame dframe{};
    EXPECT_EQ(OpenH264DecoderFrameDec_VCodecWraper(nullptr, &dframe, true), 0);
    OpenH264DecoderClose_VCodecWraper(nullptr);
}

// Two spatial layers: the rates add up, the layers ask for High (the smallest) and Scalable
// Baseline, and every picture fills outputs 0 and 1 (and only those).
TEST(OpenH264, TwoLayersFillTwoOutputs) {
    CVideoEncoderOpenH264 enc;
    ASSERT_TRUE(enc.StartCompress(Format(640, 360), TwoLayers()));
    const SEncParamExt& p = enc.EncoderParams();
    EXPECT_EQ(p.iTargetBitrate, 800000);
    EXPECT_EQ(p.iMaxBitrate, 800000);
    EXPECT_EQ(p.iSpatialLayerNum, 2);
    EXPECT_EQ(p.sSpatialLayers[0].uiProfileIdc, PRO_HIGH);
    EXPECT_EQ(p.sSpatialLayers[1].uiProfileIdc, PRO_SCALABLE_BASELINE);
    EXPECT_EQ(p.sSpatialLayers[0].iVideoWidth, 320);
    EXPECT_EQ(p.sSpatialLayers[1].iSpatialBitrate, 600000);
    EXPECT_EQ(p.iRCMode, RC_BITRATE_MODE);
    EXPECT_EQ(p.iMinQp, 18);
    EXPECT_EQ(p.iMaxQp, 46);
    EXPECT_TRUE(p.bPrefixNalAddingCtrl);
    EXPECT_FALSE(p.bEnableFrameSkip);

    std::vector<uint8_t> pic = codectest::MovingPicture(640, 360, 0).bytes;
    const Layers first = EncodeLayers(&enc, pic, true);
    ASSERT_EQ(first.result, 1);
    EXPECT_TRUE(first.key);
    ASSERT_FALSE(first.out[0].empty());
    ASSERT_FALSE(first.out[1].empty());
    for (size_t i = 2; i < 8; ++i)
        EXPECT_TRUE(first.out[i].empty()) << i;
    // What the library writes: every parameter set goes with the base layer, the SPS with the
    // profile asked for layer 1, the subset SPS of the upper layer with the one asked for it; the
    // upper layer's slices are of the scalable extension.
    EXPECT_EQ(codectest::ProfileOf(first.out[0], 7), 100) << "base layer SPS";
    EXPECT_EQ(codectest::ProfileOf(first.out[0], 15), 83) << "upper layer subset SPS";
    EXPECT_EQ(codectest::NalTypes(first.out[1]), std::vector<int>{20});
    for (uint32_t i = 1; i < 5; ++i) {
        pic = codectest::MovingPicture(640, 360, i).bytes;
        const Layers l = EncodeLayers(&enc, pic, false);
        ASSERT_EQ(l.result, 1);
        EXPECT_FALSE(l.key) << i;
        EXPECT_FALSE(l.out[0].empty()) << i;
        EXPECT_FALSE(l.out[1].empty()) << i;
    }
    // Outputs too small for their layers: refused, nothing reported written.
    CodecLogLines log;
    pic = codectest::MovingPicture(640, 360, 5).bytes;
    const Layers small = EncodeLayers(&enc, pic, true, 16);
    EXPECT_EQ(small.result, 0);
    EXPECT_TRUE(small.out[0].empty());
    EXPECT_TRUE(small.out[1].empty());
    EXPECT_EQ(log.Count("does not fit the output of 16"), 1) << log.All();
}

TEST(OpenH264, QualityModeAndThreads) {
    CVideoEncoderOpenH264 enc;
    Video_Encoder_Param param = OneLayer(320, 240, 300000);
    param.nEncoderMode = 0;
    param.nVBRQuality = 70;
    CodecLogLines log;
    ASSERT_TRUE(enc.StartCompress(Format(320, 240), param));
    EXPECT_EQ(enc.EncoderParams().iRCMode, RC_QUALITY_MODE);
    EXPECT_FALSE(enc.EncoderParams().bEnableAdaptiveQuant);
    EXPECT_EQ(enc.EncoderParams().iMinQp, 21);
    EXPECT_EQ(enc.EncoderParams().iMaxQp, 51);
    EXPECT_EQ(log.Count("m_EncodeParam.nBitRate:300000"), 1) << log.All();
    EXPECT_EQ(log.Count(",iDLayerQp:16"), 1) << log.All();
    EXPECT_EQ(enc.EncoderParams().iMultipleThreadIdc, 1);

    EXPECT_EQ(CVideoEncoderOpenH264::ThreadCount(640, 480), 1);
    EXPECT_EQ(CVideoEncoderOpenH264::ThreadCount(641, 480), 2);
    EXPECT_EQ(CVideoEncoderOpenH264::ThreadCount(1280, 720), 2);
    CVideoEncoderOpenH264 big;
    ASSERT_TRUE(big.StartCompress(Format(1280, 720), OneLayer(1280, 720, 1000000)));
    EXPECT_EQ(big.EncoderParams().iMultipleThreadIdc, 2);
}

TEST(OpenH264, KeyRequestGivesAnIdrPicture) {
    const Video_Encoder_Param param = OneLayer(320, 240, 300000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* enc = OpenH264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    for (uint32_t i = 0; i < 7; ++i) {
        std::vector<uint8_t> pic = codectest::MovingPicture(320, 240, i).bytes;
        const bool ask = i == 4;
        const Layers l = EncodeLayers(enc, pic, ask);
        ASSERT_EQ(l.result, 1) << i;
        const std::vector<int> types = codectest::NalTypes(l.out[0]);
        const bool idr = std::find(types.begin(), types.end(), 5) != types.end();
        EXPECT_EQ(l.key, i == 0 || ask) << i;
        EXPECT_EQ(idr, i == 0 || ask) << i;
    }
    // New settings make the encoder again: its next picture is an IDR.
    Video_Encoder_Param next = param;
    next.svcInfo.dwBitrate[0] = 150000;
    EXPECT_EQ(OpenH264EncoderConfig_VCodecWraper(enc, ENC_CONFIG_PARAM, &next), 1);
    std::vector<uint8_t> pic = codectest::MovingPicture(320, 240, 9).bytes;
    EXPECT_TRUE(EncodeLayers(enc, pic, false).key);
    OpenH264EncoderClose_VCodecWraper(enc);
}

TEST(OpenH264, RefusedStarts) {
    const tagBITMAPINFOHEADER i420 = Format(320, 240);
    {
        CodecLogLines log;
        const Video_Encoder_Param param = OneLayer(320, 240, 300000);
        const tagBITMAPINFOHEADER yv12 = Format(320, 240, MakeFourCC('Y', 'V', '1', '2'));
        EXPECT_EQ(OpenH264EncoderOpen_VCodecWraper(&param, &yv12), nullptr);
        EXPECT_EQ(log.Count("not supprot format,biCompression=" + std::to_string(int(yv12.biCompression))), 1)
            << log.All();
        const tagBITMAPINFOHEADER nv12 = Format(320, 240, MakeFourCC('N', 'V', '1', '2'));
        EXPECT_EQ(OpenH264EncoderOpen_VCodecWraper(&param, &nv12), nullptr);
        EXPECT_EQ(log.Count("not supprot format"), 1) << "only YV12 is named";
    }
    {
        // Four staging buffers: a fifth layer is refused before anything is built.
        CodecLogLines log;
        Video_Encoder_Param five = TwoLayers();
        five.cSpatialLayerNum = 5;
        for (int i = 2; i < 5; ++i) {
            five.svcInfo.wWidth[i] = 640;
            five.svcInfo.wHeight[i] = 360;
            five.svcInfo.dwBitrate[i] = 100000;
        }
        const tagBITMAPINFOHEADER format = Format(640, 360);
        EXPECT_EQ(OpenH264EncoderOpen_VCodecWraper(&five, &format), nullptr);
        EXPECT_EQ(log.Count("5 spatial layers, at most 4"), 1) << log.All();
    }
    {
        CodecLogLines log;
        Video_Encoder_Param none = OneLayer(320, 240, 300000);
        none.cSpatialLayerNum = 0;
        EXPECT_EQ(OpenH264EncoderOpen_VCodecWraper(&none, &i420), nullptr);
        EXPECT_EQ(log.Count("WelsCreateSVCEncoder failed."), 1) << log.All();
    }
    CodecLogLines log;
    const tagBITMAPINFOHEADER rgb = Format(320, 240, MakeFourCC('B', 'G', 'R', 'A'), 32);
    EXPECT_EQ(OpenH264DecoderOpen_VCodecWraper(nullptr, &rgb), nullptr);
    EXPECT_EQ(log.Count("Invalid input format."), 1) << log.All();
}

// Each layer decodes close to the source at its size: the base layer alone at 320 x 180, both
// layers together (the upper one of the Scalable Baseline profile) at 640 x 360 at once, in the
// I420 and YV12 layouts with their output lengths.
TEST(OpenH264, LayersDecodeToTheirPictures) {
    const Video_Encoder_Param param = TwoLayers();
    const tagBITMAPINFOHEADER format = Format(640, 360);
    void* enc = OpenH264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    const tagBITMAPINFOHEADER baseOut = Format(320, 180);
    const tagBITMAPINFOHEADER topI420 = Format(640, 360);
    const tagBITMAPINFOHEADER topYV12 = Format(640, 360, MakeFourCC('Y', 'V', '1', '2'));
    void* base = OpenH264DecoderOpen_VCodecWraper(nullptr, &baseOut);
    void* top = OpenH264DecoderOpen_VCodecWraper(nullptr, &topI420);
    void* topYv = OpenH264DecoderOpen_VCodecWraper(nullptr, &topYV12);
    ASSERT_TRUE(base && top && topYv);
    double baseSum = 0, topSum = 0, yvSum = 0;
    const int frames = 30;
    for (int i = 0; i < frames; ++i) {
        zmtest::I420Picture src = codectest::MovingPicture(640, 360, uint32_t(i));
        std::vector<uint8_t> pic = src.bytes;
        const Layers l = EncodeLayers(enc, pic, i == 0);
        ASSERT_EQ(l.result, 1) << i;
        std::vector<uint8_t> both = l.out[0];
        both.insert(both.end(), l.out[1].begin(), l.out[1].end());

        // The base layer's SPS is of the High profile, whose pictures OpenH264 holds back for
        // reordering until the next one arrives: its picture comes one frame late.
        const Picture b = DecodeFrame(base, l.out[0], baseOut.biSizeImage);
        if (i == 0) {
            EXPECT_EQ(b.result, 0);
            EXPECT_EQ(b.length, 0u);
        } else {
            ASSERT_EQ(b.result, 1) << i;
            ASSERT_EQ(b.length, 320u * 180 * 3 / 2);
            EXPECT_EQ(b.width8, 40);
            EXPECT_EQ(b.height8, 22);
            const zmtest::I420Picture previous = codectest::MovingPicture(640, 360, uint32_t(i - 1));
            baseSum += zmtest::PsnrI420(Halve(previous), codectest::FromPacked(b.bytes.data(), 320, 180));
        }

        const Picture t = DecodeFrame(top, both, topI420.biSizeImage);
        ASSERT_EQ(t.result, 1) << i;
        ASSERT_EQ(t.length, 640u * 360 * 3 / 2);
        EXPECT_EQ(t.width8, 80);
        EXPECT_EQ(t.height8, 45);
        EXPECT_EQ(t.bytes[topI420.biSizeImage], 0xEE);
        topSum += zmtest::PsnrI420(src, codectest::FromPacked(t.bytes.data(), 640, 360));

        const Picture y = DecodeFrame(topYv, both, topYV12.biSizeImage);
        ASSERT_EQ(y.result, 1) << i;
        ASSERT_EQ(y.length, topYV12.biSizeImage);
        yvSum += zmtest::PsnrI420(src, codectest::FromPacked(y.bytes.data(), 640, 360, true));
    }
    EXPECT_GE(baseSum / (frames - 1), 30.0);
    EXPECT_GE(topSum / frames, 30.0);
    EXPECT_GE(yvSum / frames, 30.0);
    OpenH264DecoderClose_VCodecWraper(base);
    OpenH264DecoderClose_VCodecWraper(top);
    OpenH264DecoderClose_VCodecWraper(topYv);
    OpenH264EncoderClose_VCodecWraper(enc);
}

TEST(OpenH264, DecoderRefusesWhatGivesNoPictureOrDoesNotFit) {
    CodecLogLines log;
    const Video_Encoder_Param param = OneLayer(320, 240, 300000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* enc = OpenH264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    std::vector<std::vector<uint8_t>> stream;
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> pic = codectest::MovingPicture(320, 240, i).bytes;
        stream.push_back(EncodeLayers(enc, pic, i == 0).out[0]);
    }
    OpenH264EncoderClose_VCodecWraper(enc);

    void* dec = OpenH264DecoderOpen_VCodecWraper(nullptr, &format);
    ASSERT_NE(dec, nullptr);
    // An access unit delimiter alone completes no picture.
    const std::vector<uint8_t> aud = {0, 0, 0, 1, 0x09, 0x10};
    const Picture none = DecodeFrame(dec, aud, format.biSizeImage);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.length, 0u);
    const Picture empty = DecodeFrame(dec, {}, format.biSizeImage);
    EXPECT_EQ(empty.result, 0);

    // The High-profile stream's first picture comes out with the second frame.
    EXPECT_EQ(DecodeFrame(dec, stream[0], format.biSizeImage).result, 0);
    const Picture small = DecodeFrame(dec, stream[1], format.biSizeImage - 1);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.length, 0u);
    EXPECT_EQ(small.bytes[0], 0xEE);
    EXPECT_EQ(log.Count("does not fit the output"), 1) << log.All();
    OpenH264DecoderClose_VCodecWraper(dec);

    // A YV12 decoder opened at a size the stream does not have gives nothing.
    const tagBITMAPINFOHEADER wrong = Format(640, 480, MakeFourCC('Y', 'V', '1', '2'));
    void* yv = OpenH264DecoderOpen_VCodecWraper(nullptr, &wrong);
    ASSERT_NE(yv, nullptr);
    DecodeFrame(yv, stream[0], wrong.biSizeImage);
    const Picture mismatch = DecodeFrame(yv, stream[1], wrong.biSizeImage);
    EXPECT_EQ(mismatch.result, 0);
    EXPECT_EQ(mismatch.length, 0u);
    EXPECT_EQ(log.Count("Decoded picture 320 x 240 does not match the output 640 x 480."), 1) << log.All();
    OpenH264DecoderClose_VCodecWraper(yv);
}

// A "YV12" decoder writes the whole converted picture: an output the format's image size says is
// large enough, but the picture is not (a size of 0, a short one, or a bit count that widens the
// rows), is refused and left untouched.
TEST(OpenH264, Yv12OutputIsCheckedAgainstThePictureWritten) {
    const Video_Encoder_Param param = OneLayer(64, 64, 200000);
    const tagBITMAPINFOHEADER i420 = Format(64, 64);
    void* enc = OpenH264EncoderOpen_VCodecWraper(&param, &i420);
    ASSERT_NE(enc, nullptr);
    std::vector<std::vector<uint8_t>> stream;
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> pic = codectest::MovingPicture(64, 64, i).bytes;
        stream.push_back(EncodeLayers(enc, pic, i == 0).out[0]);
    }
    OpenH264EncoderClose_VCodecWraper(enc);

    const uint32_t picture = 64 * 64 * 3 / 2;
    const struct {
        uint16_t bits;
        uint32_t sizeImage;
        uint32_t capacity;
        bool fits;
    } cases[] = {
        {12, picture, picture, true},
        {12, 0, 100, false},
        {12, 64 * 64, 64 * 64, false},
        {12, 0, picture - 1, false},
        {24, 64 * 64 * 3, 64 * 64 * 3, false},
    };
    for (const auto& c : cases) {
        tagBITMAPINFOHEADER yv12 = Format(64, 64, MakeFourCC('Y', 'V', '1', '2'), c.bits);
        yv12.biSizeImage = c.sizeImage;
        void* dec = OpenH264DecoderOpen_VCodecWraper(nullptr, &yv12);
        ASSERT_NE(dec, nullptr);
        int32_t pictures = 0;
        for (const auto& coded : stream) {
            std::vector<uint8_t> out(size_t(64) * 64 * 5, 0xEE);
            Video_Code_Frame f{};
            f.pData = const_cast<uint8_t*>(coded.data());
            f.nDataLen = uint32_t(coded.size());
            f.pOutBuf = out.data();
            f.nOutDataLen = c.capacity;
            const int32_t r = OpenH264DecoderFrameDec_VCodecWraper(dec, &f, true);
            pictures += r;
            if (!c.fits) {
                EXPECT_EQ(r, 0) << c.bits << " bits, image size " << c.sizeImage;
                EXPECT_EQ(f.nOutDataLen, 0u);
                EXPECT_EQ(std::count(out.begin(), out.end(), uint8_t(0xEE)), long(out.size())) << "nothing written";
            } else if (r) {
                EXPECT_EQ(f.nOutDataLen, picture);
                EXPECT_EQ(std::count(out.begin() + picture, out.end(), uint8_t(0xEE)), long(out.size() - picture));
            }
        }
        if (c.fits) EXPECT_GE(pictures, 2);
        OpenH264DecoderClose_VCodecWraper(dec);
    }
}

}  // namespace
