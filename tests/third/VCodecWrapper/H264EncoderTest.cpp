// The hardware encoder plug-ins over FFmpeg: absent back ends fail their open, and the class run
// on the software stand-ins (libx264 / libx265): settings by encoder mode, key pictures, the input
// layouts it repacks, output capacity and the platform-context slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/third/VCodecWrapper/CodecTestUtil.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/ffmpeg/H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using codectest::CodecLogLines;
using codectest::EncodeOne;
using codectest::EncoderParam;
using codectest::Format;

// Runs the hardware rows on the software stand-ins while alive.
struct StandIns {
    StandIns() { FFHwEncoderUseSoftwareStandIns(true); }
    ~StandIns() { FFHwEncoderUseSoftwareStandIns(false); }
};

std::vector<uint8_t> DecodeWith(void* (*open)(void*, const tagBITMAPINFOHEADER*), const std::vector<uint8_t>& coded,
                                int width, int height) {
    const tagBITMAPINFOHEADER format = Format(width, height);
    void* dec = open(nullptr, &format);
    std::vector<uint8_t> picture(format.biSizeImage);
    Video_Code_Frame f{};
    f.pData = const_cast<uint8_t*>(coded.data());
    f.nDataLen = uint32_t(coded.size());
    f.pOutBuf = picture.data();
    f.nOutDataLen = uint32_t(picture.size());
    const int32_t ok = dec ? FFSoftDecoderFrameDec(dec, &f, true) : 0;
    FFDecoderClose(dec);
    if (!ok) picture.clear();
    return picture;
}

TEST(H264Encoder, SelfDescriptionsAndAbsentBackEnds) {
    const struct {
        VideoCodecPluginInfoEx* (*info)(VideoCodecPluginInfoEx*);
        void* (*open)(const Video_Encoder_Param*, const tagBITMAPINFOHEADER*);
        uint32_t codec;
        const char* name;
        const char* encoder;
    } rows[] = {
        {FFVtbhwH264EncoderInfo, FFVtbhwH264EncoderOpen, 3, "FF_H264_VTENC", "h264_videotoolbox"},
        {FFVtbhwH265EncoderInfo, FFVtbhwH265EncoderOpen, 9, "FF_H265_VTENC", "hevc_videotoolbox"},
    };
    for (const auto& row : rows) {
        VideoCodecPluginInfoEx info;
        std::memset(&info, 0x33, sizeof info);
        ASSERT_EQ(row.info(&info), &info);
        EXPECT_EQ(info.dwVersion, 2u);
        EXPECT_EQ(info.dwCodecID, row.codec);
        EXPECT_EQ(info.dwType, 8u);
        EXPECT_EQ(info.bHardware, 1);
        EXPECT_EQ(info.bEncode, 1);
        EXPECT_EQ(info.bDecode + info.bTemporalSvc + info.bSpatialSvc + info.bDecoderRender, 0);
        EXPECT_STREQ(info.szName, row.name);
        EXPECT_EQ(row.info(nullptr), nullptr);

        // The loader's trial open: VideoToolbox is not in this platform's FFmpeg.
        CodecLogLines log;
        const Video_Encoder_Param param = EncoderParam(1, 15, 250000);
        const tagBITMAPINFOHEADER format = Format(640, 480);
        EXPECT_EQ(row.open(&param, &format), nullptr);
        EXPECT_EQ(log.Count(std::string("CH264Encoder: can't find encoder for codec ") + row.encoder), 1) << log.All();
        EXPECT_EQ(row.open(nullptr, &format), nullptr);
        EXPECT_EQ(row.open(&param, nullptr), nullptr);
    }
    EXPECT_EQ(CH264Encoder::FindCodecNameByID(7), nullptr);
    EXPECT_EQ(CH264Encoder::FindCodecNameByID(8), nullptr);
    EXPECT_STREQ(CH264Encoder::FindCodecNameByID(9), "h264_vaapi");
    CodecLogLines log;
    CH264Encoder enc;
    EXPECT_FALSE(enc.StartCompress(Format(320, 240), EncoderParam(1, 15, 250000), _AVCODER_ID(7)));
    EXPECT_EQ(log.Count("CH264Encoder: can't find codec name, maybe invalid codec id 7."), 1) << log.All();
}

TEST(H264Encoder, OddSizesFailSilentlyAndOtherLayoutsAreNamed) {
    StandIns standIns;
    const Video_Encoder_Param param = EncoderParam(1, 15, 250000);
    {
        CodecLogLines log;
        const tagBITMAPINFOHEADER odd = Format(321, 240);
        EXPECT_EQ(FFVtbhwH264EncoderOpen(&param, &odd), nullptr);
        const tagBITMAPINFOHEADER oddHeight = Format(320, 239);
        EXPECT_EQ(FFVtbhwH264EncoderOpen(&param, &oddHeight), nullptr);
        EXPECT_EQ(log.CountFrom("H264Encoder"), 0) << log.All();
    }
    CodecLogLines log;
    const tagBITMAPINFOHEADER bgra = Format(320, 240, MakeFourCC('B', 'G', 'R', 'A'), 32);
    EXPECT_EQ(FFVtbhwH264EncoderOpen(&param, &bgra), nullptr);
    EXPECT_EQ(log.Count("CH264Encoder: only FOURCC_I420 is supported currently."), 1) << log.All();
    Video_Encoder_Param badMode = param;
    badMode.nEncoderMode = 3;
    const tagBITMAPINFOHEADER format = Format(320, 240);
    EXPECT_EQ(FFVtbhwH264EncoderOpen(&badMode, &format), nullptr);
}

// Constant-quality settings become a quantiser range around (100 - quality) / 2.
TEST(H264Encoder, QualityModeQuantiserRange) {
    StandIns standIns;
    const struct {
        int quality;
        int qmin, qmax;
    } cases[] = {{80, 8, 14}, {96, 3, 6}, {95, 3, 6}, {94, 1, 7}, {20, 38, 44}, {2, 47, 50}, {0, 48, 51}};
    for (const auto& c : cases) {
        CH264Encoder enc;
        ASSERT_TRUE(enc.StartCompress(Format(320, 240), EncoderParam(0, 15, 0, c.quality), AVCODER_ID_VTB_H264))
            << c.quality;
        EXPECT_EQ(enc.CodecContext()->qmin, c.qmin) << c.quality;
        EXPECT_EQ(enc.CodecContext()->qmax, c.qmax) << c.quality;
        EXPECT_EQ(enc.CodecContext()->max_qdiff, 3);
    }
    // The other modes: a bit rate and its tolerance, and for constant rate its bounds.
    CH264Encoder enc;
    Video_Encoder_Param param = EncoderParam(1, 0, 500000);
    param.nKeyFrameInterval = 45;
    ASSERT_TRUE(enc.StartCompress(Format(320, 240), param, AVCODER_ID_VTB_H264));
    const AVCodecContext* ctx = enc.CodecContext();
    EXPECT_EQ(ctx->bit_rate, 500000);
    EXPECT_EQ(ctx->bit_rate_tolerance, 50000);
    EXPECT_EQ(ctx->rc_max_rate, 500000);
    EXPECT_EQ(ctx->gop_size, 45);
    EXPECT_EQ(ctx->framerate.num, 20) << "no frame rate becomes 20";
    EXPECT_EQ(ctx->max_b_frames, 0);
    param.nEncoderMode = 2;
    param.nBitRate = 300000;
    ASSERT_TRUE(enc.Config(&param));
    EXPECT_EQ(ctx->bit_rate, 300000);
    EXPECT_EQ(ctx->bit_rate_tolerance, 60000);
    param.nEncoderMode = 4;
    EXPECT_FALSE(enc.Config(&param));
    EXPECT_FALSE(enc.Config(nullptr));
}

TEST(H264Encoder, KeyRequestGivesAKeyPacket) {
    StandIns standIns;
    CodecLogLines log;
    const Video_Encoder_Param param = EncoderParam(1, 15, 400000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* enc = FFVtbhwH264EncoderOpen(&param, &format);
    ASSERT_NE(enc, nullptr);
    int keys = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> pic = codectest::MovingPicture(320, 240, i).bytes;
        const bool ask = i == 0 || i == 6;
        bool key = !ask;
        const std::vector<uint8_t> out = EncodeOne(FFHwEncoderFrameEnc, enc, pic, ask, &key);
        ASSERT_FALSE(out.empty()) << i;
        EXPECT_EQ(key, ask) << i;
        keys += key ? 1 : 0;
    }
    EXPECT_EQ(log.Count("CH264Encoder: encode picture output keyframe."), keys);
    FFHwEncoderClose(enc);
    FFHwEncoderClose(nullptr);
}

// Every input layout the class takes encodes the same picture: decoded, each matches the source.
TEST(H264Encoder, InputLayoutsEncodeTheSamePicture) {
    StandIns standIns;
    const zmtest::I420Picture src = codectest::MovingPicture(320, 240, 5);
    const struct {
        uint32_t fourcc;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {kFourCCI420, src.bytes},
        {MakeFourCC('I', 'Y', 'U', 'V'), src.bytes},
        {MakeFourCC('Y', 'V', '1', '2'), codectest::ToYV12(src)},
        {MakeFourCC('N', 'V', '1', '2'), codectest::ToSemiPlanar(src, true)},
        {MakeFourCC('N', 'V', '2', '1'), codectest::ToSemiPlanar(src, false)},
    };
    for (const auto& c : cases) {
        const Video_Encoder_Param param = EncoderParam(0, 15, 0, 90);
        const tagBITMAPINFOHEADER format = Format(320, 240, c.fourcc);
        void* enc = FFVtbhwH264EncoderOpen(&param, &format);
        ASSERT_NE(enc, nullptr);
        std::vector<uint8_t> pic = c.bytes;
        const std::vector<uint8_t> coded = EncodeOne(FFHwEncoderFrameEnc, enc, pic, true);
        FFHwEncoderClose(enc);
        const std::vector<uint8_t> picture = DecodeWith(FFSoftH264DecoderOpen, coded, 320, 240);
        ASSERT_FALSE(picture.empty());
        const zmtest::I420Picture decoded = codectest::FromPacked(picture.data(), 320, 240);
        EXPECT_GE(zmtest::PsnrI420(src, decoded), 35.0) << c.fourcc;
        EXPECT_GE(zmtest::PlanePsnr(src.U(), 160, decoded.U(), 160, 160, 120), 35.0) << c.fourcc;
        EXPECT_GE(zmtest::PlanePsnr(src.V(), 160, decoded.V(), 160, 160, 120), 35.0) << c.fourcc;
    }
}

TEST(H264Encoder, H265StandInStreamDecodes) {
    StandIns standIns;
    const Video_Encoder_Param param = EncoderParam(1, 15, 600000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* enc = FFVtbhwH265EncoderOpen(&param, &format);
    ASSERT_NE(enc, nullptr);
    std::vector<uint8_t> pic = codectest::MovingPicture(320, 240, 2).bytes;
    bool key = false;
    const std::vector<uint8_t> coded = EncodeOne(FFHwEncoderFrameEnc, enc, pic, true, &key);
    FFHwEncoderClose(enc);
    EXPECT_TRUE(key);
    const std::vector<uint8_t> picture = DecodeWith(FFSoftH265DecoderOpen, coded, 320, 240);
    ASSERT_FALSE(picture.empty());
    EXPECT_GE(zmtest::PsnrI420(codectest::MovingPicture(320, 240, 2), codectest::FromPacked(picture.data(), 320, 240)),
              30.0);
}

TEST(H264Encoder, CapacityShortInputAndTheContextSlot) {
    StandIns standIns;
    CodecLogLines log;
    const Video_Encoder_Param param = EncoderParam(1, 15, 400000);
    const tagBITMAPINFOHEADER format = Format(320, 240);
    void* enc = FFVtbhwH264EncoderOpen(&param, &format);
    ASSERT_NE(enc, nullptr);
    std::vector<uint8_t> pic = codectest::MovingPicture(320, 240, 1).bytes;
    int32_t result = 0;
    EXPECT_TRUE(EncodeOne(FFHwEncoderFrameEnc, enc, pic, true, nullptr, &result, 8).empty());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log.Count("does not fit the output of 8"), 1) << log.All();
    std::vector<uint8_t> shortPic(pic.begin(), pic.end() - 1);
    EncodeOne(FFHwEncoderFrameEnc, enc, shortPic, false, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(FFHwEncoderFrameEnc(enc, nullptr), 0);
    // Refused pictures report no bytes, whatever capacity came in.
    std::vector<uint8_t> out(1 << 16);
    for (const bool noData : {true, false}) {
        Video_Code_Frame2 f{};
        f.pData = noData ? nullptr : pic.data();
        f.nDataLen = uint32_t(pic.size()) - (noData ? 0 : 1);
        f.pOutBuf[0] = out.data();
        f.nOutDataLen[0] = int32_t(out.size());
        EXPECT_EQ(FFHwEncoderFrameEnc(enc, &f), 0) << noData;
        EXPECT_EQ(f.nOutDataLen[0], 0) << noData;
    }
    EXPECT_FALSE(EncodeOne(FFHwEncoderFrameEnc, enc, pic, true, nullptr, &result).empty());

    // Settings through the config entry reach the open encoder.
    Video_Encoder_Param next = param;
    next.nBitRate = 200000;
    EXPECT_EQ(FFHwEncoderConfig(enc, ENC_CONFIG_PARAM, &next), 1);
    EXPECT_EQ(FFHwEncoderConfig(enc, ENC_CONFIG_PARAM, nullptr), 0);
    EXPECT_EQ(FFHwEncoderConfig(nullptr, ENC_CONFIG_PARAM, &next), 0);
    int context = 0;
    EXPECT_EQ(FFHwEncoderConfig(nullptr, ENC_CONFIG_CONTEXT, &context), 1);
    EXPECT_EQ(FFHwEncoderPlatformContext(), &context);
    EXPECT_EQ(FFHwEncoderConfig(enc, ENC_CONFIG_CONTEXT, nullptr), 0);
    EXPECT_EQ(FFHwEncoderConfig(enc, EncConfigType(5), &context), 0);
    FFHwEncoderClose(enc);

    CH264Encoder stopped;
    EXPECT_FALSE(stopped.SetJavaVM(nullptr));
    EXPECT_TRUE(stopped.SetJavaVM(&context));
    Video_Code_Frame2 frame{};
    EXPECT_FALSE(stopped.Compress(frame));
    stopped.StopCompress();
    stopped.StopCompress();
}

}  // namespace
