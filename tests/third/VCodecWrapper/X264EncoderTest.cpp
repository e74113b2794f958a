// The x264 plug-in: settings mapped onto x264, the average-bit-rate controller, forced key
// pictures, output capacity and bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/third/VCodecWrapper/CodecTestUtil.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/x264/VideoEncoderX264.h"

namespace {

using codectest::CodecLogLines;
using codectest::EncodeOne;
using codectest::EncoderParam;
using codectest::Format;

std::vector<uint8_t> Bytes(const zmtest::I420Picture& p) {
    return p.bytes;
}

TEST(X264Encoder, SelfDescriptionAndNullArguments) {
    VideoCodecPluginInfoEx info;
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(X264EncoderInfo_VCodecWraper(&info), &info);
    EXPECT_EQ(info.dwVersion, 103u);
    EXPECT_EQ(info.dwCodecID, 3u);
    EXPECT_EQ(info.dwType, 35u);
    EXPECT_EQ(info.bEncode, 1);
    EXPECT_EQ(info.bDecode + info.bHardware + info.bTemporalSvc + info.bSpatialSvc + info.bDecoderRender, 0);
    EXPECT_STREQ(info.szName, "H264 Codec");
    EXPECT_EQ(X264EncoderInfo_VCodecWraper(nullptr), nullptr);

    const Video_Encoder_Param param = EncoderParam(1, 15, 300000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    EXPECT_EQ(X264EncoderOpen_VCodecWraper(nullptr, &format), nullptr);
    EXPECT_EQ(X264EncoderOpen_VCodecWraper(&param, nullptr), nullptr);
    void* enc = X264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    Video_Code_Frame2 frame{};
    EXPECT_EQ(X264EncoderFrameEnc_VCodecWraper(nullptr, &frame), 0);
    EXPECT_EQ(X264EncoderFrameEnc_VCodecWraper(enc, nullptr), 0);
    EXPECT_EQ(X264EncoderConfig_VCodecWraper(enc, ENC_CONFIG_PARAM, nullptr), 0);
    EXPECT_EQ(X264EncoderConfig_VCodecWraper(nullptr, ENC_CONFIG_PARAM, &param), 0);
    X264EncoderClose_VCodecWraper(enc);
    X264EncoderClose_VCodecWraper(nullptr);
}

TEST(X264Encoder, OpenRefusesUnsupportedFormats) {
    const Video_Encoder_Param param = EncoderParam(1, 15, 300000);
    struct Case {
        tagBITMAPINFOHEADER format;
        const char* why;
    } cases[] = {
        {Format(320, 240, MakeFourCC('N', 'V', '1', '2')), "NV12"},
        {Format(320, 240, MakeFourCC('B', 'G', 'R', 'A'), 32), "BGRA"},
        {Format(321, 240), "odd width"},
        {Format(320, 241), "odd height"},
        {Format(0, 240), "no width"},
        {Format(-320, 240), "negative width"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X264EncoderOpen_VCodecWraper(&param, &c.format), nullptr) << c.why;
    Video_Encoder_Param noRate = EncoderParam(2, 0, 300000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    EXPECT_EQ(X264EncoderOpen_VCodecWraper(&noRate, &format), nullptr) << "average mode without a frame rate";
    for (uint32_t fourcc : {MakeFourCC('I', '4', '2', '0'), MakeFourCC('I', 'Y', 'U', 'V'), MakeFourCC('Y', 'V', '1', '2')}) {
        const tagBITMAPINFOHEADER ok = Format(320, 240, fourcc);
        void* enc = X264EncoderOpen_VCodecWraper(&param, &ok);
        EXPECT_NE(enc, nullptr);
        X264EncoderClose_VCodecWraper(enc);
    }
}

TEST(X264Encoder, AverageModeStartsFromTheTableQuality) {
    CodecLogLines log;
    CVideoEncoderX264 enc;
    const Video_Encoder_Param param = EncoderParam(2, 15, 400000, 80);
    ASSERT_TRUE(enc.StartCompress(Format(640, 360), param));
    ASSERT_NE(enc.Controller(), nullptr);
    EXPECT_EQ(enc.Controller()->NormalisedRate(), 133333);
    EXPECT_EQ(enc.Controller()->Quality(), 50);
    EXPECT_EQ(enc.Param().nVBRQuality, 50);
    x264_param_t effective;
    ASSERT_TRUE(enc.EffectiveParams(&effective));
    EXPECT_EQ(effective.rc.i_rc_method, X264_RC_CQP);
    EXPECT_EQ(effective.rc.i_qp_constant, 26);
    // The open line names the caller's quality, not the table's.
    EXPECT_EQ(log.Count("Open X264 Encoder,Width = 640,Height = 360,BitCount = 12"), 1) << log.All();
    EXPECT_EQ(log.Count("EncoderMode = 2,Bitrate = 400000,VBRQuality = 80"), 1) << log.All();
}

// The normalised rate of a picture size, frame rate and bit rate, and its starting quality; a
// tiny picture at a huge rate is far above the table's top and starts at its best quality.
TEST(X264Encoder, NormalisedRateOfTheSettings) {
    const struct {
        int width, height, bitRate, frameRate;
        int normalised;
        int quality;
    } cases[] = {
        {640, 360, 400000, 15, 133333, 50},
        {320, 240, 100000, 15, 100000, 43},
        {1280, 720, 1400000, 30, 58333, 31},
        {16, 16, 20000000, 1, INT32_MAX, 95},
        {2, 2, 2000000000, 1, INT32_MAX, 95},
    };
    for (const auto& c : cases) {
        const CX264QualityControl control(c.width, c.height, c.bitRate, c.frameRate);
        EXPECT_EQ(control.NormalisedRate(), c.normalised) << c.width << "x" << c.height << " " << c.bitRate;
        EXPECT_EQ(control.Quality(), c.quality) << c.width << "x" << c.height << " " << c.bitRate;
    }
}

TEST(X264Encoder, QualityFollowsTheRateTable) {
    const struct {
        int rate;
        int quality;
    } cases[] = {
        {0, 10},       {19999, 10},   {20000, 10},   {42000, 22},   {64000, 35},     {96000, 42},
        {128000, 50},  {133333, 50},  {192000, 55},  {256000, 60},  {1024000, 80},   {3072000, 87},
        {5120000, 95}, {9000000, 95},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CX264QualityControl::LookupQuality(c.rate), c.quality) << c.rate;
}

TEST(X264Encoder, SpeedLevelsChoosePresetAndProfile) {
    const struct {
        int level;
        const char* preset;
        const char* profile;
    } cases[] = {
        {1, "ultrafast", "baseline"}, {2, "superfast", "main"}, {4, "veryfast", "main"}, {6, "faster", "main"},
        {7, "faster", "high"},        {8, "fast", "high10"},    {9, "fast", "high422"},  {10, "medium", "high444"},
        {0, "superfast", "main"},     {11, "superfast", "main"}, {-3, "superfast", "main"},
    };
    for (const auto& c : cases) {
        const char* preset = nullptr;
        const char* profile = nullptr;
        CVideoEncoderX264::SpeedLevel(c.level, preset, profile);
        EXPECT_STREQ(preset, c.preset) << c.level;
        EXPECT_STREQ(profile, c.profile) << c.level;
    }
    // The profile reaches x264: baseline has no CABAC, main has.
    for (int level : {1, 0, 11}) {
        CVideoEncoderX264 enc;
        Video_Encoder_Param param = EncoderParam(1, 15, 300000);
        param.nEncoderProfile = level;
        ASSERT_TRUE(enc.StartCompress(Format(320, 240), param));
        x264_param_t p;
        enc.ParseParam(&p);
        EXPECT_EQ(p.b_cabac, level == 1 ? 0 : 1) << level;
        EXPECT_EQ(p.i_bframe, 0) << "zerolatency";
    }
}

TEST(X264Encoder, ThreadsFollowThePictureWidth) {
    EXPECT_EQ(CVideoEncoderX264::ThreadCount(176), 1);
    EXPECT_EQ(CVideoEncoderX264::ThreadCount(320), 1);
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const int expected = cpus > 0 ? int(std::min(cpus, 4L)) : 0;
    EXPECT_EQ(CVideoEncoderX264::ThreadCount(321), expected);
    EXPECT_EQ(CVideoEncoderX264::ThreadCount(1920), expected);
    CVideoEncoderX264 enc;
    ASSERT_TRUE(enc.StartCompress(Format(640, 360), EncoderParam(1, 15, 300000)));
    x264_param_t p;
    enc.ParseParam(&p);
    EXPECT_EQ(p.i_threads, expected);
    EXPECT_EQ(p.b_sliced_threads, 1);
}

TEST(X264Encoder, RateControlByEncoderMode) {
    CVideoEncoderX264 enc;
    const tagBITMAPINFOHEADER format = Format(320, 240);
    x264_param_t p;

    Video_Encoder_Param quality = EncoderParam(0, 15, 400000, 80);
    ASSERT_TRUE(enc.StartCompress(format, quality));
    enc.ParseParam(&p);
    EXPECT_EQ(p.rc.i_rc_method, X264_RC_CRF);
    EXPECT_EQ(p.rc.i_qp_constant, 11);
    EXPECT_EQ(p.rc.i_qp_min, 11);
    EXPECT_EQ(p.rc.i_qp_step, 2);
    EXPECT_FLOAT_EQ(p.rc.f_rate_tolerance, 0.1f);

    const Video_Encoder_Param constant = EncoderParam(1, 15, 400000);
    ASSERT_TRUE(enc.Config(&constant));
    enc.ParseParam(&p);
    EXPECT_EQ(p.rc.i_rc_method, X264_RC_CRF);
    EXPECT_EQ(p.rc.i_vbv_max_bitrate, 400);
    EXPECT_EQ(p.rc.i_vbv_buffer_size, 800);
    EXPECT_FLOAT_EQ(p.rc.f_vbv_buffer_init, 0.9f);
    EXPECT_FLOAT_EQ(p.rc.f_rate_tolerance, 0.2f);

    // Key-picture interval: at least a second.
    Video_Encoder_Param keys = EncoderParam(1, 15, 400000);
    keys.nKeyFrameInterval = 5;
    ASSERT_TRUE(enc.Config(&keys));
    enc.ParseParam(&p);
    EXPECT_EQ(p.i_keyint_max, 15);
    keys.nKeyFrameInterval = 90;
    ASSERT_TRUE(enc.Config(&keys));
    enc.ParseParam(&p);
    EXPECT_EQ(p.i_keyint_max, 90);
    EXPECT_EQ(p.i_keyint_min, 15);
    EXPECT_EQ(p.i_fps_num, 15000u);
    EXPECT_EQ(p.i_fps_den, 1000u);

    // Another mode keeps the preset's rate control.
    x264_param_t preset;
    x264_param_default_preset(&preset, "superfast", "zerolatency");
    Video_Encoder_Param other = EncoderParam(7, 15, 400000);
    ASSERT_TRUE(enc.Config(&other));
    enc.ParseParam(&p);
    EXPECT_EQ(p.rc.i_rc_method, preset.rc.i_rc_method);
    EXPECT_FLOAT_EQ(p.rc.f_rf_constant, preset.rc.f_rf_constant);
}

TEST(X264Encoder, ForcedKeyPictureIsAnIdrAndFlagged) {
    void* enc = nullptr;
    const Video_Encoder_Param param = EncoderParam(1, 15, 300000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    enc = X264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    for (uint32_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> pic = Bytes(codectest::MovingPicture(320, 240, i));
        const bool ask = i == 0 || i == 5;
        bool key = !ask;
        const std::vector<uint8_t> out = EncodeOne(X264EncoderFrameEnc_VCodecWraper, enc, pic, ask, &key);
        ASSERT_FALSE(out.empty()) << i;
        const std::vector<int> types = codectest::NalTypes(out);
        const bool idr = std::find(types.begin(), types.end(), 5) != types.end();
        EXPECT_EQ(key, ask) << i;
        EXPECT_EQ(idr, ask) << i;
    }
    X264EncoderClose_VCodecWraper(enc);
}

// In the average mode a window whose bytes pass twice the budget skips its remaining pictures;
// a second such window in a row lowers the rate and reopens the encoder at the new quality.
TEST(X264Encoder, OverBudgetWindowsSkipAndThenLowerTheQuality) {
    CodecLogLines log;
    CVideoEncoderX264 enc;
    const Video_Encoder_Param param = EncoderParam(2, 15, 100000, 80);
    ASSERT_TRUE(enc.StartCompress(Format(320, 240), param));
    ASSERT_EQ(enc.Controller()->Quality(), 43);
    std::vector<int32_t> sizes;
    for (uint32_t i = 0; i < 30; ++i) {
        std::vector<uint8_t> pic = Bytes(zmtest::NoisePicture(320, 240, i + 1));
        std::vector<uint8_t> out(1 << 20);
        Video_Code_Frame2 f{};
        f.pData = pic.data();
        f.nDataLen = uint32_t(pic.size());
        f.pOutBuf[0] = out.data();
        f.nOutDataLen[0] = int32_t(out.size());
        ASSERT_EQ(X264EncoderFrameEnc_VCodecWraper(&enc, &f), 1);
        sizes.push_back(f.nOutDataLen[0]);
        if (i == 14) {
            EXPECT_EQ(log.Count("Adjust X264 Encoder ABRQuality"), 0) << "one window over budget changes nothing";
            EXPECT_EQ(enc.Param().nVBRQuality, 43);
        }
    }
    // The first picture of each window passes twice the 12,500-byte budget; the rest are skipped.
    for (int w = 0; w < 2; ++w) {
        EXPECT_GT(sizes[size_t(15 * w)], 25000) << w;
        for (int i = 1; i < 15; ++i)
            EXPECT_EQ(sizes[size_t(15 * w + i)], 0) << w << " " << i;
    }
    EXPECT_EQ(log.Count("INF:CVideoEncoderX264::Compress Adjust X264 Encoder ABRQuality Success,Quality[10]."), 1)
        << log.All();
    EXPECT_EQ(enc.Controller()->NormalisedRate(), 20000);
    x264_param_t effective;
    ASSERT_TRUE(enc.EffectiveParams(&effective));
    EXPECT_EQ(effective.rc.i_qp_constant, 46);
    // The reopened encoder starts its stream with an IDR picture.
    std::vector<uint8_t> pic = Bytes(codectest::MovingPicture(320, 240, 0));
    bool key = false;
    const std::vector<uint8_t> out = EncodeOne(X264EncoderFrameEnc_VCodecWraper, &enc, pic, false, &key);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(key);
}

// Window bits below 70 % of the budget for ten windows in a row raise the normalised rate by at
// most half; nine windows, or a window at the budget in between, do not.
TEST(X264Encoder, QuietWindowsRaiseTheRateByAtMostHalf) {
    const int budget = 400000;  // bits a window
    const struct {
        int windows;
        int bitsPerWindow;
        double factor;  // 0: no change expected
    } cases[] = {
        {10, 12000, 1.5},
        {10, 200000, 1.4},  // 1 + (280,000 - 200,000) / 200,000
        {10, 0, 1.5},
        {9, 12000, 0},
    };
    for (const auto& c : cases) {
        CX264QualityControl control(640, 360, budget, 15);
        const int start = control.NormalisedRate();
        bool changed = false;
        for (int w = 0; w < c.windows; ++w) {
            for (int i = 0; i < 15; ++i) {
                const uint32_t bytes = i == 0 ? uint32_t(c.bitsPerWindow / 8) : 0;
                const bool now = control.Update(bytes);
                EXPECT_TRUE(!now || (w == c.windows - 1 && i == 14)) << "changes only at the tenth window end";
                changed = changed || now;
            }
        }
        if (c.factor == 0) {
            EXPECT_FALSE(changed);
            EXPECT_EQ(control.NormalisedRate(), start);
        } else {
            EXPECT_TRUE(changed);
            EXPECT_EQ(control.NormalisedRate(), int(c.factor * start)) << c.bitsPerWindow;
            EXPECT_EQ(control.Quality(), CX264QualityControl::LookupQuality(control.NormalisedRate()));
        }
    }
    // A window at the budget breaks the run.
    CX264QualityControl control(640, 360, budget, 15);
    bool changed = false;
    for (int w = 0; w < 15; ++w)  // five quiet, one at the budget, nine quiet
        for (int i = 0; i < 15; ++i)
            changed = control.Update(i == 0 ? uint32_t((w == 5 ? budget : 1000) / 8) : 0) || changed;
    EXPECT_FALSE(changed);
}

TEST(X264Encoder, OutputCapacityAndShortInput) {
    CodecLogLines log;
    const Video_Encoder_Param param = EncoderParam(1, 15, 300000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* enc = X264EncoderOpen_VCodecWraper(&param, &format);
    ASSERT_NE(enc, nullptr);
    std::vector<uint8_t> pic = Bytes(codectest::MovingPicture(320, 240, 1));
    int32_t result = 0;
    const std::vector<uint8_t> tooSmall =
        EncodeOne(X264EncoderFrameEnc_VCodecWraper, enc, pic, true, nullptr, &result, 16);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(tooSmall.empty());
    EXPECT_EQ(log.Count("does not fit the output of 16"), 1) << log.All();

    std::vector<uint8_t> shortPic(pic.begin(), pic.end() - 1);
    EncodeOne(X264EncoderFrameEnc_VCodecWraper, enc, shortPic, false, nullptr, &result);
    EXPECT_EQ(result, 0);
    // Refused pictures report no bytes, whatever capacity came in.
    std::vector<uint8_t> out(1 << 16);
    for (const bool noData : {true, false}) {
        Video_Code_Frame2 f{};
        f.pData = noData ? nullptr : pic.data();
        f.nDataLen = uint32_t(pic.size()) - (noData ? 0 : 1);
        f.pOutBuf[0] = out.data();
        f.nOutDataLen[0] = int32_t(out.size());
        EXPECT_EQ(X264EncoderFrameEnc_VCodecWraper(enc, &f), 0) << noData;
        EXPECT_EQ(f.nOutDataLen[0], 0) << noData;
    }

    // Still encoding after the refusals.
    const std::vector<uint8_t> ok = EncodeOne(X264EncoderFrameEnc_VCodecWraper, enc, pic, true, nullptr, &result);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(ok.empty());
    X264EncoderClose_VCodecWraper(enc);
}

// "YV12" input keeps its chroma planes apart: the decoded colours match the source.
TEST(X264Encoder, Yv12InputKeepsItsColours) {
    const zmtest::I420Picture src = codectest::MovingPicture(320, 240, 3);
    for (bool yv12 : {false, true}) {
        const Video_Encoder_Param param = EncoderParam(0, 15, 0, 90);
        const tagBITMAPINFOHEADER format = Format(320, 240, yv12 ? MakeFourCC('Y', 'V', '1', '2') : kFourCCI420);
        void* enc = X264EncoderOpen_VCodecWraper(&param, &format);
        ASSERT_NE(enc, nullptr);
        std::vector<uint8_t> pic = yv12 ? codectest::ToYV12(src) : src.bytes;
        std::vector<uint8_t> coded = EncodeOne(X264EncoderFrameEnc_VCodecWraper, enc, pic, true);
        X264EncoderClose_VCodecWraper(enc);
        ASSERT_FALSE(coded.empty());

        const tagBITMAPINFOHEADER out = Format(320, 240);
        void* dec = FFSoftH264DecoderOpen(nullptr, &out);
        ASSERT_NE(dec, nullptr);
        std::vector<uint8_t> picture(out.biSizeImage);
        Video_Code_Frame f{};
        f.pData = coded.data();
        f.nDataLen = uint32_t(coded.size());
        f.pOutBuf = picture.data();
        f.nOutDataLen = uint32_t(picture.size());
        ASSERT_EQ(FFSoftDecoderFrameDec(dec, &f, true), 1);
        FFDecoderClose(dec);
        const zmtest::I420Picture decoded = codectest::FromPacked(picture.data(), 320, 240);
        EXPECT_GE(zmtest::PsnrI420(src, decoded), 38.0) << (yv12 ? "YV12" : "I420");
        EXPECT_GE(zmtest::PlanePsnr(src.V(), 160, decoded.V(), 160, 160, 120), 38.0) << (yv12 ? "YV12" : "I420");
    }
}

}  // namespace
