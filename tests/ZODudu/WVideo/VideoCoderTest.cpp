// The video codec API over the process-wide loader, which reads the compiled-in plug-in table plus
// "hardware" test rows (two encoders standing in for the VideoToolbox ones, an encoder of the Intel
// kind, a hardware H.264 decoder), with one hardware place each for encoders and decoders.
//
// The controller's unsupported-id sets only grow: the suite that fills them runs last.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/ZODudu/WVideo/TestCodecRows.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/third/VCodecWrapper/CodecTestUtil.h"

namespace {

using codecrows::Control;
using WVideo::g_hwAccController;
using WVideo::g_videoCodecLoader;

constexpr const char* kEncKey = "avcore.video.gpu.enc.num";
constexpr const char* kDecKey = "avcore.video.gpu.dec.num";
constexpr const char* kVtH264 = "FFmpeg MAC/IOS VT H.264 Encoder";
constexpr const char* kVtH265 = "FFmpeg MAC/IOS VT H.265 Encoder";
constexpr const char* kX264 = "X264 Encoder";
constexpr const char* kOpenH264Enc = "openh264 Encoder";
constexpr const char* kFFH264 = "FFmpeg H.264 Decoder";
constexpr const char* kHwDec = "ndk hw NMC H.264 decoder";

CConfigCenter& Centre() {
    static CConfigCenter* centre = new CConfigCenter(nullptr, nullptr, "/nonexistent/__codec_api_test.json");
    return *centre;
}

int64_t Places(const char* key) { return Centre().LocalUserInt64IncByCount(key, 0); }

// The process-wide loader reads the test rows with hardware encoding on.
class TestRowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::vector<VideoCodecDllEx> rows = codecrows::CompiledRows();
        for (codecrows::TestRow r :
             {codecrows::kHwH264Enc, codecrows::kHwH265Enc, codecrows::kIntelH264Enc, codecrows::kHwH264Dec})
            rows.push_back(codecrows::Row(r));
        codecrows::SetTable(rows);
        g_videoCodecLoader.SetRowSource(codecrows::RowSource());
        Centre().LocalSet(kEncKey, nullptr, 0, "1");
        g_hwAccController.SetConfigCenter(&Centre());
        g_videoCodecLoader.Init(nullptr);
        g_hwAccController.SetConfigCenter(nullptr);
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TestRowsEnvironment);

tagBITMAPINFOHEADER Format(int w = 320, int h = 240) { return codectest::Format(w, h); }

Video_Encoder_Param Param(int encoderId, int w = 320, int h = 240) {
    Video_Encoder_Param p = codectest::EncoderParam(1, 15, 300000);
    p.nEncoderID = encoderId;
    p.svcInfo.wWidth[0] = uint16_t(w);
    p.svcInfo.wHeight[0] = uint16_t(h);
    p.svcInfo.dwBitrate[0] = 300000;
    return p;
}

std::string Name(const VCodecHandle& h) { return g_videoCodecLoader.GetCodecNameByDll(h.pDll); }

// One picture through the simple encode call: the coded bytes.
std::vector<uint8_t> EncodeOne(const VCodecHandle& h, uint32_t i, bool key = false, int w = 320, int hgt = 240) {
    zmtest::I420Picture picture = codectest::MovingPicture(uint32_t(w), uint32_t(hgt), i);
    std::vector<uint8_t> out(1 << 20);
    Video_Code_Frame f{};
    f.pData = picture.bytes.data();
    f.nDataLen = uint32_t(picture.bytes.size());
    f.pOutBuf = out.data();
    f.nOutDataLen = uint32_t(out.size());
    f.bKeyFrame = key ? 1 : 0;
    if (VIDEO_Encode_Compress(h, f) != 1) return {};
    EXPECT_EQ(f.pOutBuf, out.data());
    out.resize(f.nOutDataLen);
    return out;
}

class CodecApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        codecrows::ResetControls();
        Centre().LocalSet(kEncKey, nullptr, 0, "1");
        Centre().LocalSet(kDecKey, nullptr, 0, "1");
        Centre().Remove("avcore.codec.video.h265");
        Centre().LocalRemove("avcore.video.enc.intel.disasync");
        g_hwAccController.SetConfigCenter(&Centre());
    }
    void TearDown() override {
        g_hwAccController.SetConfigCenter(nullptr);
        EXPECT_EQ(Places(kEncKey), 0) << "every hardware encoder place is given back";
        EXPECT_EQ(Places(kDecKey), 0) << "every hardware decoder place is given back";
    }

    wvideotest::VideoLogCapture log;
};

TEST_F(CodecApiTest, OneHardwarePlaceIsSharedAmongEncoders) {
    VCodecHandle first = VIDEO_Encode_StartCompress(Param(3), Format());
    ASSERT_TRUE(VIDEO_Codec_IsValid(first));
    EXPECT_EQ(Name(first), kVtH264);
    EXPECT_EQ(Places(kEncKey), 1);
    EXPECT_EQ(log.Count("INF:CHWAccController:IncreaseCurHWAccEncoderline CurrentHWAccEncoder[1].\n"), 1);
    EXPECT_EQ(log.Count(std::string("VIDEO_Encode_StartCompress:: Final encoder is ") + kVtH264), 1);

    VCodecHandle second = VIDEO_Encode_StartCompress(Param(3), Format());
    ASSERT_TRUE(VIDEO_Codec_IsValid(second));
    EXPECT_EQ(Name(second), kX264);
    EXPECT_EQ(log.Count("ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[2] overflow!\n"), 1);
    EXPECT_EQ(Places(kEncKey), 1);
    for (const VCodecHandle* h : {&first, &second}) {
        EXPECT_EQ(VIDEO_Codec_GetCodecID(*h), 3);
        EXPECT_FALSE(EncodeOne(*h, 0, true).empty());
    }

    VIDEO_Encode_StopCompress(first);
    EXPECT_FALSE(VIDEO_Codec_IsValid(first));
    EXPECT_EQ(first.pDll, nullptr);
    EXPECT_EQ(first.pCodec, nullptr);
    EXPECT_EQ(Places(kEncKey), 0);
    EXPECT_EQ(log.Count("INF:CHWAccController:DecreaseCurHWAccEncoder CurrentHWAccEncoder[0].\n"), 1);

    VCodecHandle third = VIDEO_Encode_StartCompress(Param(3), Format());
    EXPECT_EQ(Name(third), kVtH264);
    EXPECT_EQ(Places(kEncKey), 1);
    VIDEO_Encode_StopCompress(second);  // software: its stop gives back nothing
    EXPECT_EQ(Places(kEncKey), 1);
    VIDEO_Encode_StopCompress(third);
    VIDEO_Encode_StopCompress(third);   // an empty handle: nothing
    EXPECT_EQ(Places(kEncKey), 0);
    EXPECT_EQ(Control(codecrows::kHwH264Enc).opens, 2);
    EXPECT_EQ(Control(codecrows::kHwH264Enc).closes, 2);
}

TEST_F(CodecApiTest, EncoderRoutes) {
    struct Case {
        const char* what;
        int encoderId;
        int h265;            // -1 absent, 0 false, 1 true
        bool softwareOnly;
        int temporal, spatial;  // SVC layer counts (0: no SVC)
        const char* setup;   // "": none; "fail264"/"fail265": that row's opens fail;
                             // "nocentre": no configuration centre; "noplaces": limit 0
        const char* name;    // catalogue name of what opens
        int codecId;
        int place;           // hardware places held while it is open
    };
    const Case cases[] = {
        {"H.264 in hardware", 3, -1, false, 0, 0, "", kVtH264, 3, 1},
        {"ids 4, 5, 8 are H.264", 8, -1, false, 0, 0, "", kVtH264, 3, 1},
        {"unknown id is H.264", 42, -1, false, 0, 0, "", kVtH264, 3, 1},
        {"H.265 not allowed: hardware H.264", 9, 0, false, 0, 0, "", kVtH264, 3, 1},
        {"H.265 setting absent: hardware H.264", 9, -1, false, 0, 0, "", kVtH264, 3, 1},
        {"H.265 allowed", 9, 1, false, 0, 0, "", kVtH265, 9, 1},
        {"H.265 allowed, its encoder fails: hardware H.264", 9, 1, false, 0, 0, "fail265", kVtH264, 3, 1},
        {"H.265 in software is H.264", 9, 1, true, 0, 0, "", kX264, 3, 0},
        {"VP9 in software: no VP8 encoder, H.264", 7, -1, true, 0, 0, "", kX264, 3, 0},
        {"VP8 in software is H.264", 6, -1, true, 0, 0, "", kX264, 3, 0},
        {"VP9 in hardware: no such encoder, hardware H.264", 7, -1, false, 0, 0, "", kVtH264, 3, 1},
        {"hardware H.264 fails: x264", 3, -1, false, 0, 0, "fail264", kX264, 3, 0},
        {"both hardware encoders fail: x264", 9, 1, false, 0, 0, "fail264 fail265", kX264, 3, 0},
        {"two temporal layers: OpenH264", 3, -1, false, 2, 1, "", kOpenH264Enc, 3, 0},
        {"two spatial layers: OpenH264", 3, -1, false, 1, 2, "", kOpenH264Enc, 3, 0},
        {"SVC with single layers: hardware", 3, -1, false, 1, 1, "", kVtH264, 3, 1},
        {"no configuration centre: software", 3, 1, false, 0, 0, "nocentre", kX264, 3, 0},
        {"no hardware places: software", 3, -1, false, 0, 0, "noplaces", kX264, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codecrows::ResetControls();
        log.Take();
        const std::string setup = c.setup;
        if (c.h265 < 0)
            Centre().Remove("avcore.codec.video.h265");
        else
            Centre().Set("avcore.codec.video.h265", c.h265 ? "true" : "false");
        Control(codecrows::kHwH264Enc).failOpen = setup.find("fail264") != std::string::npos;
        Control(codecrows::kHwH265Enc).failOpen = setup.find("fail265") != std::string::npos;
        Centre().LocalSet(kEncKey, nullptr, 0, setup == "noplaces" ? "0" : "1");
        if (setup == "nocentre") g_hwAccController.SetConfigCenter(nullptr);

        Video_Encoder_Param p = Param(c.encoderId);
        if (c.temporal || c.spatial) {
            p.cSvc = 1;
            p.cTemporalLayerNum = uint8_t(c.temporal);
            p.cSpatialLayerNum = uint8_t(c.spatial);
            p.cQualityLayerNum = 1;
            if (c.spatial == 2) {
                p.svcInfo.wWidth[0] = 160, p.svcInfo.wHeight[0] = 120, p.svcInfo.dwBitrate[0] = 100000;
                p.svcInfo.wWidth[1] = 320, p.svcInfo.wHeight[1] = 240, p.svcInfo.dwBitrate[1] = 300000;
            }
        }
        VCodecHandle h = VIDEO_Encode_StartCompress2(p, Format(), c.softwareOnly);
        ASSERT_TRUE(VIDEO_Codec_IsValid(h));
        EXPECT_EQ(Name(h), c.name);
        EXPECT_EQ(VIDEO_Codec_GetCodecID(h), c.codecId);
        EXPECT_EQ(h.bDecoderRender, 0);
        EXPECT_EQ(Places(kEncKey), c.place);
        // The encoder works: one picture in, a key frame out (every layer's output in use).
        zmtest::I420Picture picture = codectest::MovingPicture(320, 240, 1);
        std::vector<uint8_t> out0(1 << 19), out1(1 << 19);
        Video_Code_Frame2 f{};
        f.pData = picture.bytes.data();
        f.nDataLen = uint32_t(picture.bytes.size());
        f.pOutBuf[0] = out0.data();
        f.pOutBuf[1] = out1.data();
        f.nOutDataLen[0] = f.nOutDataLen[1] = int32_t(out0.size());
        f.bKeyFrame = 1;
        EXPECT_NE(VIDEO_Encode_Compress2(h, f), 0);
        EXPECT_GT(f.nOutDataLen[0], 0);
        EXPECT_EQ(f.bKeyFrame, 1);
        VIDEO_Encode_StopCompress(h);
        EXPECT_FALSE(VIDEO_Codec_IsValid(h));
        EXPECT_EQ(Places(kEncKey), 0);
        if (setup == "nocentre") {
            EXPECT_EQ(log.Count("H.265 feature"), 0);
            g_hwAccController.SetConfigCenter(&Centre());
        } else if (!c.softwareOnly && c.temporal < 2 && c.spatial < 2) {
            EXPECT_EQ(log.Count(c.h265 < 0 ? "INF:VIDEO_Encode_StartCompress: disable H.265 feature!\n"
                                            : "INF:VIDEO_Encode_StartCompress: enable H.265 feature status [" +
                                                  std::to_string(c.h265) + "]!\n"),
                      1);
        }
        if (c.temporal >= 2 || c.spatial >= 2 || c.softwareOnly) {
            EXPECT_EQ(log.Count("HWAccEncoder"), 0) << "no hardware place is asked for";
            EXPECT_EQ(Control(codecrows::kHwH264Enc).openCalls + Control(codecrows::kHwH265Enc).openCalls, 0);
        }
    }
}

TEST_F(CodecApiTest, IntelNoAsyncFlagGoesToKindThreeEncodersOnly) {
    struct Case {
        uint32_t kind264, kind265;
        int setting;       // -1 absent
        int encoderId;
        uint32_t flags264;  // bit 0 seen by the H.264 row's open
        uint32_t flags265;
    };
    const Case cases[] = {
        {8, 8, 1, 3, 0, 0},
        {3, 8, 1, 3, 1, 0},
        {3, 8, 0, 3, 0, 0},
        {3, 8, -1, 3, 0, 0},
        // The H.265 encoder (Intel kind) fails: the retry on the H.264 one starts from the
        // caller's settings.
        {8, 3, 1, 9, 0, 1},
        {3, 8, 1, 9, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kinds " + std::to_string(c.kind264) + "/" + std::to_string(c.kind265) + " setting " +
                     std::to_string(c.setting) + " id " + std::to_string(c.encoderId));
        codecrows::ResetControls();
        log.Take();
        Centre().Set("avcore.codec.video.h265", "true");
        Control(codecrows::kHwH264Enc).kind = c.kind264;
        Control(codecrows::kHwH265Enc).kind = c.kind265;
        Control(codecrows::kHwH265Enc).failOpen = c.encoderId == 9;
        if (c.setting < 0)
            Centre().LocalRemove("avcore.video.enc.intel.disasync");
        else
            Centre().LocalSet("avcore.video.enc.intel.disasync", nullptr, 0, c.setting ? "TRUE" : "FALSE");
        Video_Encoder_Param p = Param(c.encoderId);
        VCodecHandle h = VIDEO_Encode_StartCompress(p, Format());
        EXPECT_EQ(Name(h), kVtH264);
        EXPECT_EQ(p.dwFlags, 0u) << "the caller's settings are not changed";
        EXPECT_EQ(Control(codecrows::kHwH264Enc).lastFlags & 1u, c.flags264);
        if (c.encoderId == 9) {
            EXPECT_EQ(Control(codecrows::kHwH265Enc).lastFlags & 1u, c.flags265);
        }
        EXPECT_EQ(log.Count("config disableIntelAsync : " + std::to_string(c.setting)), c.setting < 0 ? 0 : 1);
        VIDEO_Encode_StopCompress(h);
    }
}

TEST_F(CodecApiTest, SimpleEncodeCallMapsOntoTheLayeredOne) {
    VCodecHandle hw = VIDEO_Encode_StartCompress(Param(3), Format());
    ASSERT_EQ(Name(hw), kVtH264);
    zmtest::I420Picture picture = codectest::MovingPicture(320, 240, 0);
    std::vector<uint8_t> out(1 << 20);
    auto frame = [&](uint32_t capacity) {
        Video_Code_Frame f{};
        f.pData = picture.bytes.data();
        f.nDataLen = uint32_t(picture.bytes.size());
        f.pOutBuf = out.data();
        f.nOutDataLen = capacity;
        f.bKeyFrame = 0;
        return f;
    };
    // The first picture is a key frame, the next not, a forced one is.
    Video_Code_Frame f = frame(0xFFFFFFF0u);  // beyond 32-bit signed: handed on as the largest
    EXPECT_EQ(VIDEO_Encode_Compress(hw, f), 1);
    EXPECT_GT(f.nOutDataLen, 0u);
    EXPECT_LT(f.nOutDataLen, out.size());
    EXPECT_EQ(f.pOutBuf, out.data());
    EXPECT_EQ(f.bKeyFrame, 1);
    f = frame(uint32_t(out.size()));
    EXPECT_EQ(VIDEO_Encode_Compress(hw, f), 1);
    EXPECT_EQ(f.bKeyFrame, 0);
    f = frame(uint32_t(out.size()));
    f.bKeyFrame = 1;
    EXPECT_EQ(VIDEO_Encode_Compress(hw, f), 1);
    EXPECT_EQ(f.bKeyFrame, 1);

    // A failing frame and a short picture leave the frame as it was.
    Control(codecrows::kHwH264Enc).failFrames = true;
    f = frame(uint32_t(out.size()));
    f.bKeyFrame = 1;
    EXPECT_EQ(VIDEO_Encode_Compress(hw, f), 0);
    EXPECT_EQ(f.nOutDataLen, out.size());
    EXPECT_EQ(f.pOutBuf, out.data());
    EXPECT_EQ(f.bKeyFrame, 1);
    Control(codecrows::kHwH264Enc).failFrames = false;
    f = frame(uint32_t(out.size()));
    f.nDataLen = 100;
    EXPECT_EQ(VIDEO_Encode_Compress(hw, f), 0);
    EXPECT_EQ(f.nOutDataLen, out.size());
    VideoCodecDllEx* dll = hw.pDll;
    VIDEO_Encode_StopCompress(hw);

    // Empty or half-empty handles do nothing.
    VCodecHandle halves[] = {{}, {dll, nullptr, 0}, {nullptr, reinterpret_cast<void*>(1), 0}};
    for (VCodecHandle& h : halves) {
        EXPECT_FALSE(VIDEO_Codec_IsValid(h));
        f = frame(uint32_t(out.size()));
        EXPECT_EQ(VIDEO_Encode_Compress(h, f), 0);
        Video_Code_Frame2 f2{};
        EXPECT_EQ(VIDEO_Encode_Compress2(h, f2), 0);
        EXPECT_EQ(VIDEO_Decode_Decompress(h, f), 0);
        EXPECT_EQ(VIDEO_Decode_Decompress2(h, f, false), 0);
        VCodecHandle copy = h;
        VIDEO_Encode_StopCompress(copy);
        VIDEO_Decode_StopDecompress(copy);
        EXPECT_EQ(copy.pDll, h.pDll);
    }
    EXPECT_EQ(VIDEO_Codec_GetCodecID(VCodecHandle{}), 255);
    EXPECT_EQ(log.Count("VIDEO_Decode_StopDecompress:: stop decoder."), 3);
    EXPECT_EQ(log.Count("decrease HW decoder count"), 0);
}

TEST_F(CodecApiTest, DecoderChoice) {
    struct Case {
        int codecId;
        bool simpleCall;      // VIDEO_Decode_StartDecompress (temporal needed)
        bool temporal, spatial;
        const char* name;     // null: empty handle
        const char* plugin;   // self-description name
    };
    const Case cases[] = {
        {3, true, true, false, kFFH264, "FFMPEG H264 Decoder"},
        {2, true, true, false, nullptr, nullptr},
        {6, true, true, false, nullptr, nullptr},
        {7, true, true, false, nullptr, nullptr},
        {9, true, true, false, nullptr, nullptr},
        {2, false, false, false, "FFmpeg WMV9 Decoder", "FFMPEG WMV9 Decoder"},
        {6, false, false, false, "FFmpeg VP8 Decoder", "FFMPEG VP8 Decoder"},
        {7, false, false, false, "FFmpeg VP8 Decoder", "FFMPEG VP9 Decoder"},
        {9, false, false, false, "FFmpeg H.265 Decoder", "FFMPEG H265 Decoder"},
        {3, false, false, false, kFFH264, "FFMPEG H264 Decoder"},
        {3, false, false, true, "openh264 Decoder", "H264 Codec"},
        {5, false, false, false, nullptr, nullptr},
        {-3, false, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codecId) + (c.simpleCall ? " simple" : " full"));
        VCodecHandle h = c.simpleCall ? VIDEO_Decode_StartDecompress(c.codecId, Format())
                                      : VIDEO_Decode_StartDecompress3(c.codecId, nullptr, Format(), c.temporal,
                                                                      c.spatial);
        if (c.name == nullptr) {
            EXPECT_FALSE(VIDEO_Codec_IsValid(h));
            EXPECT_EQ(h.pDll, nullptr);
            EXPECT_EQ(VIDEO_Codec_GetCodecID(h), 255);
            continue;
        }
        ASSERT_TRUE(VIDEO_Codec_IsValid(h));
        EXPECT_EQ(Name(h), c.name);
        EXPECT_EQ(VIDEO_Codec_GetCodecID(h), c.codecId);
        EXPECT_EQ(h.bDecoderRender, 0);
        VideoCodecPluginInfoEx info{};
        h.pDll->Info(&info);
        EXPECT_STREQ(info.szName, c.plugin);
        EXPECT_EQ(log.Count(std::string("VIDEO_Encode_StartDecompress:: Final decoder is ") + c.name), 1);
        log.Take();
        VIDEO_Decode_StopDecompress(h);
        EXPECT_FALSE(VIDEO_Codec_IsValid(h));
    }
    EXPECT_EQ(log.Count("HWAccDecoder"), 0);
}

TEST_F(CodecApiTest, EncodedThroughTheApiDecodesThroughIt) {
    VCodecHandle enc = VIDEO_Encode_StartCompress2(Param(3), Format(), true);
    VCodecHandle dec = VIDEO_Decode_StartDecompress(3, Format());
    ASSERT_TRUE(VIDEO_Codec_IsValid(enc));
    ASSERT_TRUE(VIDEO_Codec_IsValid(dec));
    std::vector<uint8_t> picture(320 * 240 * 3 / 2);
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> coded = EncodeOne(enc, i, i == 0);
        ASSERT_FALSE(coded.empty());
        Video_Code_Frame f{};
        f.pData = coded.data();
        f.nDataLen = uint32_t(coded.size());
        f.pOutBuf = picture.data();
        f.nOutDataLen = uint32_t(picture.size());
        if (i == 7) {
            EXPECT_NE(VIDEO_Decode_Decompress2(dec, f, false), 0);
            continue;
        }
        ASSERT_NE(VIDEO_Decode_Decompress(dec, f), 0);
        EXPECT_EQ(f.nOutDataLen, picture.size());
        EXPECT_GE(zmtest::PsnrI420(codectest::MovingPicture(320, 240, i), codectest::FromPacked(picture.data(), 320, 240)),
                  30.0);
    }
    VIDEO_Encode_StopCompress(enc);
    VIDEO_Decode_StopDecompress(dec);
}

TEST_F(CodecApiTest, HardwareDecoding) {
    int context = 0;
    VCodecHandle hw = VIDEO_Decode_StartDecompress3(3, &context, Format(), true, false);
    ASSERT_TRUE(VIDEO_Codec_IsValid(hw));
    EXPECT_EQ(Name(hw), kHwDec);
    EXPECT_EQ(Control(codecrows::kHwH264Dec).lastContext, &context);
    EXPECT_EQ(Places(kDecKey), 1);
    EXPECT_EQ(log.Count("INF:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[1].\n"), 1);

    // The place is taken: the next one decodes in software, given the same context.
    VCodecHandle sw = VIDEO_Decode_StartDecompress3(3, &context, Format(), true, false);
    EXPECT_EQ(Name(sw), kFFH264);
    EXPECT_EQ(log.Count("ERR:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[2] overflow!\n"), 1);
    EXPECT_EQ(Places(kDecKey), 1);

    // Both decode a stream.
    VCodecHandle enc = VIDEO_Encode_StartCompress2(Param(3), Format(), true);
    std::vector<uint8_t> coded = EncodeOne(enc, 0, true);
    VIDEO_Encode_StopCompress(enc);
    std::vector<uint8_t> picture(320 * 240 * 3 / 2);
    for (VCodecHandle* h : {&hw, &sw}) {
        Video_Code_Frame f{};
        f.pData = coded.data();
        f.nDataLen = uint32_t(coded.size());
        f.pOutBuf = picture.data();
        f.nOutDataLen = uint32_t(picture.size());
        EXPECT_NE(VIDEO_Decode_Decompress(*h, f), 0);
    }

    VIDEO_Decode_StopDecompress(sw);
    EXPECT_EQ(Places(kDecKey), 1);
    EXPECT_EQ(log.Count("VIDEO_Decode_StopDecompress:: decrease HW decoder count."), 0);
    VIDEO_Decode_StopDecompress(hw);
    EXPECT_EQ(Places(kDecKey), 0);
    EXPECT_EQ(log.Count("VIDEO_Decode_StopDecompress:: decrease HW decoder count."), 1);
    EXPECT_EQ(log.Count("INF:CHWAccEncodeControl:DecreaseCurHWAccDecoder CurrentHWAccDecoder[0].\n"), 1);
    EXPECT_EQ(Control(codecrows::kHwH264Dec).closes, 1);

    struct Case {
        const char* what;
        int codecId;
        bool context, failOpen, centre;
        const char* name;
        const char* line;  // a line that is logged, or ""
    };
    const Case cases[] = {
        {"no context: the counter is not touched", 3, false, false, true, kFFH264, ""},
        {"hardware open fails", 3, true, true, true, kFFH264, "DllDecOpen failed,try software decode.\r\n"},
        {"no hardware H.265 decoder", 9, true, false, true, "FFmpeg H.265 Decoder", "not find hw codec codecid:9, isencoder:0"},
        {"no configuration centre", 3, true, false, false, kFFH264, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Take();
        codecrows::ResetControls();
        Control(codecrows::kHwH264Dec).failOpen = c.failOpen;
        if (!c.centre) g_hwAccController.SetConfigCenter(nullptr);
        VCodecHandle h = VIDEO_Decode_StartDecompress3(c.codecId, c.context ? &context : nullptr, Format(), false, false);
        EXPECT_EQ(Name(h), c.name);
        EXPECT_EQ(Places(kDecKey), 0);
        if (*c.line) {
            EXPECT_EQ(log.Count(c.line), 1);
        }
        if (!c.context || !c.centre) {
            EXPECT_EQ(log.Count("HWAccDecoder"), 0);
            EXPECT_EQ(Control(codecrows::kHwH264Dec).openCalls, 0);
        }
        VIDEO_Decode_StopDecompress(h);
        g_hwAccController.SetConfigCenter(&Centre());
    }
}

TEST(HWAccController, PlacesAreCountedInTheCentreAndNeverGoBelowZero) {
    wvideotest::VideoLogCapture log;
    WVideo::CHWAccController controller;
    // Without a centre nothing is given and nothing is logged.
    EXPECT_FALSE(controller.IsHWEncodeEnabled());
    EXPECT_FALSE(controller.IncreaseCurHWAccEncoder());
    EXPECT_FALSE(controller.IncreaseCurHWAccDecoder());
    controller.DecreaseCurHWAccEncoder();
    controller.DecreaseCurHWAccDecoder();
    bool value = true;
    EXPECT_FALSE(controller.GetBool("avcore.codec.video.h265", &value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(log.Lines().empty());

    CConfigCenter cc(nullptr, nullptr, "/nonexistent/__hwacc_test.json");
    controller.SetConfigCenter(&cc);
    EXPECT_EQ(controller.GetConfigCenter(), &cc);
    struct Case {
        const char* limit;  // null: absent
        bool enabled;
        int granted;        // of three requests
    };
    const Case cases[] = {{nullptr, false, 0}, {"abc", false, 0}, {"0", false, 0},
                          {"-2", false, 0},    {"1", true, 1},    {"2", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit ? c.limit : "absent");
        for (bool encoder : {true, false}) {
            const char* key = encoder ? kEncKey : kDecKey;
            if (c.limit)
                cc.LocalSet(key, nullptr, 0, c.limit);
            else
                cc.LocalRemove(key);
            if (encoder) {
                EXPECT_EQ(controller.IsHWEncodeEnabled(), c.enabled);
            }
            int granted = 0;
            for (int i = 0; i < 3; ++i)
                granted += (encoder ? controller.IncreaseCurHWAccEncoder() : controller.IncreaseCurHWAccDecoder()) ? 1 : 0;
            EXPECT_EQ(granted, c.granted);
            EXPECT_EQ(cc.LocalUserInt64IncByCount(key, 0), c.granted);
            // More returns than takes leave the counter at 0.
            for (int i = 0; i < 4; ++i)
                encoder ? controller.DecreaseCurHWAccEncoder() : controller.DecreaseCurHWAccDecoder();
            EXPECT_EQ(cc.LocalUserInt64IncByCount(key, 0), 0);
        }
    }
    EXPECT_EQ(log.Count("ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[2] overflow!\n"), 2);
    EXPECT_EQ(log.Count("ERR:CHWAccController:IncreaseCurHWAccEncoder CurrentHWAccEncoder[3] overflow!\n"), 1);
    EXPECT_EQ(log.Count("ERR:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[3] overflow!\n"), 1);
    EXPECT_EQ(log.Count("INF:CHWAccController:IncreaseCurHWAccDecoder CurrentHWAccDecoder[2].\n"), 1);
    EXPECT_EQ(log.Count("INF:CHWAccController:DecreaseCurHWAccEncoder CurrentHWAccEncoder[-1].\n"), 4 * 6 - 3);
    EXPECT_EQ(log.Count("INF:CHWAccEncodeControl:DecreaseCurHWAccDecoder CurrentHWAccDecoder[1].\n"), 1);

    // The unsupported sets are apart, and only grow.
    controller.SetUnSupportedEncCodecID(9);
    controller.SetUnSupportedDecCodecID(3);
    controller.SetUnSupportedEncCodecID(9);
    EXPECT_TRUE(controller.IsUnSupportedEncCodecID(9));
    EXPECT_FALSE(controller.IsUnSupportedEncCodecID(3));
    EXPECT_TRUE(controller.IsUnSupportedDecCodecID(3));
    EXPECT_FALSE(controller.IsUnSupportedDecCodecID(9));
    EXPECT_EQ(log.Count("INF:CHWAccController:SetUnSupportedEncCodecID codecId[9].\n"), 2);
    EXPECT_EQ(log.Count("INF:CHWAccController:SetUnSupportedDecCodecID codecId[3].\n"), 1);
    controller.SetConfigCenter(nullptr);
}

// A plug-in table the loader never handed out: every entry counts its calls; it says hardware.
std::atomic<int> g_strayCalls{0};
VideoCodecDllEx StrayTable() {
    VideoCodecDllEx t{};
    t.Info = [](VideoCodecPluginInfoEx* info) {
        g_strayCalls++;
        *info = VideoCodecPluginInfoEx{};
        info->dwCodecID = 3;
        info->bHardware = info->bEncode = info->bDecode = 1;
        return info;
    };
    t.EncFrameEnc = [](void*, Video_Code_Frame2*) { return g_strayCalls++, int32_t(1); };
    t.EncClose = [](void*) { g_strayCalls++; };
    t.DecFrameDec = [](void*, Video_Code_Frame*, bool) { return g_strayCalls++, int32_t(1); };
    t.DecClose = [](void*) { g_strayCalls++; };
    return t;
}

// Encoder calls given a decoder's handle (or the reverse), or a handle whose table the loader
// never gave out, leave it alone: nothing closes, no place moves, and the matching stop call
// still closes it.
TEST_F(CodecApiTest, AHandleReachesOnlyTheCallsOfWhatOpenedIt) {
    int context = 0;
    VCodecHandle hwEnc = VIDEO_Encode_StartCompress(Param(3), Format());
    VCodecHandle hwDec = VIDEO_Decode_StartDecompress3(3, &context, Format(), true, false);
    Video_Encoder_Param layered = Param(3);
    layered.cSvc = 1, layered.cTemporalLayerNum = 2, layered.cSpatialLayerNum = 1, layered.cQualityLayerNum = 1;
    VCodecHandle swEnc = VIDEO_Encode_StartCompress(layered, Format());
    VCodecHandle swDec = VIDEO_Decode_StartDecompress3(3, nullptr, Format(), false, true);
    ASSERT_EQ(Name(hwEnc), kVtH264);
    ASSERT_EQ(Name(hwDec), kHwDec);
    ASSERT_EQ(Name(swEnc), kOpenH264Enc);
    ASSERT_EQ(Name(swDec), "openh264 Decoder");  // the same plug-in row as the encoder
    ASSERT_EQ(Places(kEncKey), 1);
    ASSERT_EQ(Places(kDecKey), 1);
    VideoCodecDllEx strayTable = StrayTable();
    int strayCodec = 0;
    const VCodecHandle stray{&strayTable, &strayCodec, 0};
    g_strayCalls = 0;

    std::vector<uint8_t> out(1 << 16);
    struct Case {
        const char* what;
        VCodecHandle handle;
        bool asEncoder;  // handed to the encoder calls (else to the decoder calls)
    };
    const Case cases[] = {
        {"hardware decoder to the encoder calls", hwDec, true},
        {"hardware encoder to the decoder calls", hwEnc, false},
        {"stray table to the encoder calls", stray, true},
        {"stray table to the decoder calls", stray, false},
        {"OpenH264 decoder to the encoder calls", swDec, true},
        {"OpenH264 encoder to the decoder calls", swEnc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VCodecHandle h = c.handle;
        Video_Code_Frame f{};
        f.pOutBuf = out.data();
        f.nOutDataLen = uint32_t(out.size());
        if (c.asEncoder) {
            Video_Code_Frame2 f2{};
            EXPECT_EQ(VIDEO_Encode_Compress(h, f), 0);
            EXPECT_EQ(VIDEO_Encode_Compress2(h, f2), 0);
            VIDEO_Encode_StopCompress(h);
        } else {
            EXPECT_EQ(VIDEO_Decode_Decompress(h, f), 0);
            EXPECT_EQ(VIDEO_Decode_Decompress2(h, f, false), 0);
            VIDEO_Decode_StopDecompress(h);
        }
        EXPECT_EQ(h.pDll, c.handle.pDll);
        EXPECT_EQ(h.pCodec, c.handle.pCodec);
        EXPECT_EQ(Places(kEncKey), 1);
        EXPECT_EQ(Places(kDecKey), 1);
        EXPECT_EQ(Control(codecrows::kHwH264Enc).closes, 0);
        EXPECT_EQ(Control(codecrows::kHwH264Dec).closes, 0);
        EXPECT_EQ(g_strayCalls, 0);
    }
    EXPECT_EQ(log.Count("decrease HW decoder count"), 0);

    // Each still works and closes through its own calls, giving its place back.
    EXPECT_FALSE(EncodeOne(hwEnc, 0, true).empty());
    EXPECT_FALSE(EncodeOne(swEnc, 0, true).empty());
    VIDEO_Encode_StopCompress(hwEnc);
    VIDEO_Encode_StopCompress(swEnc);
    VIDEO_Decode_StopDecompress(hwDec);
    VIDEO_Decode_StopDecompress(swDec);
    for (const VCodecHandle& h : {hwEnc, hwDec, swEnc, swDec}) EXPECT_FALSE(VIDEO_Codec_IsValid(h));
    EXPECT_EQ(Control(codecrows::kHwH264Enc).closes, 1);
    EXPECT_EQ(Control(codecrows::kHwH264Dec).closes, 1);
    EXPECT_EQ(Places(kEncKey), 0);
    EXPECT_EQ(Places(kDecKey), 0);
}

// Runs last: the process-wide sets it fills stay filled.
TEST_F(CodecApiTest, ZZUnsupportedCodecIdsSkipTheirHardwareCodec) {
    Centre().Set("avcore.codec.video.h265", "true");
    g_hwAccController.SetUnSupportedEncCodecID(9);
    VCodecHandle h = VIDEO_Encode_StartCompress(Param(9), Format());
    EXPECT_EQ(Name(h), kVtH264);
    EXPECT_EQ(Control(codecrows::kHwH265Enc).openCalls, 0) << "straight to the H.264 encoder";
    EXPECT_EQ(Places(kEncKey), 1);
    VIDEO_Encode_StopCompress(h);

    // An unsupported H.264 has no retry: software, with the place given back.
    g_hwAccController.SetUnSupportedEncCodecID(3);
    h = VIDEO_Encode_StartCompress(Param(3), Format());
    EXPECT_EQ(Name(h), kX264);
    EXPECT_EQ(Places(kEncKey), 0);
    VIDEO_Encode_StopCompress(h);
    h = VIDEO_Encode_StartCompress(Param(9), Format());
    EXPECT_EQ(Name(h), kVtH264) << "the retry as H.264 does not consult the set";
    VIDEO_Encode_StopCompress(h);

    int context = 0;
    g_hwAccController.SetUnSupportedDecCodecID(3);
    VCodecHandle d = VIDEO_Decode_StartDecompress3(3, &context, Format(), true, false);
    EXPECT_EQ(Name(d), kFFH264);
    EXPECT_EQ(Control(codecrows::kHwH264Dec).openCalls, 0);
    EXPECT_EQ(Places(kDecKey), 0);
    VIDEO_Decode_StopDecompress(d);
}

}  // namespace
