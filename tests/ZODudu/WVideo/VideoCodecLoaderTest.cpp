// The codec loader over the compiled-in plug-in table and over test rows with "hardware"
// encoders: which rows reach the catalogue, in what order, and what a search picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/ZODudu/WVideo/TestCodecRows.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "third/VCodecWrapper/CodecLog.h"

namespace {

using codecrows::Control;
using WVideo::CVideoCodecLoader;

struct ExpectedEntry {
    const char* name;
    int codecId;
    int priority;
    int hardware, encoder, temporal, spatial;
};

constexpr ExpectedEntry kOpenH264Enc{"openh264 Encoder", 3, 40, 0, 1, 1, 1};
constexpr ExpectedEntry kOpenH264Dec{"openh264 Decoder", 3, 40, 0, 0, 1, 1};
constexpr ExpectedEntry kX264{"X264 Encoder", 3, 50, 0, 1, 0, 0};
constexpr ExpectedEntry kNativeH264Dec{"ndk hw NMC H.264 decoder", 3, 50, 1, 0, 1, 0};
constexpr ExpectedEntry kFFH264{"FFmpeg H.264 Decoder", 3, 50, 0, 0, 1, 0};
constexpr ExpectedEntry kFFH265{"FFmpeg H.265 Decoder", 9, 50, 0, 0, 0, 0};
constexpr ExpectedEntry kFFWmv9{"FFmpeg WMV9 Decoder", 2, 50, 0, 0, 0, 0};
constexpr ExpectedEntry kFFVp8{"FFmpeg VP8 Decoder", 6, 60, 0, 0, 0, 0};
constexpr ExpectedEntry kFFVp9{"FFmpeg VP8 Decoder", 7, 60, 0, 0, 0, 0};
constexpr ExpectedEntry kVtH264{"FFmpeg MAC/IOS VT H.264 Encoder", 3, 50, 1, 1, 0, 0};
constexpr ExpectedEntry kVtH265{"FFmpeg MAC/IOS VT H.265 Encoder", 9, 50, 1, 1, 0, 0};

class CodecLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        codecrows::ResetControls();
        WVideo::g_hwAccController.SetConfigCenter(&cc);
    }
    void TearDown() override {
        WVideo::g_hwAccController.SetConfigCenter(nullptr);
        ZMVCodecSetLogFuncEx_VCodecWraper(nullptr);
    }
    void EnableHardware(const char* places = "1") { cc.LocalSet("avcore.video.gpu.enc.num", nullptr, 0, places); }
    // The compiled-in rows followed by the given test rows.
    static void UseRows(std::initializer_list<codecrows::TestRow> extra, int failIndex = -1) {
        std::vector<VideoCodecDllEx> rows = codecrows::CompiledRows();
        for (codecrows::TestRow r : extra)
            rows.push_back(codecrows::Row(r));
        codecrows::SetTable(rows, failIndex);
    }
    static void ExpectCatalogue(const CVideoCodecLoader& loader, const std::vector<ExpectedEntry>& expected) {
        ASSERT_EQ(loader.EntryCount(), expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i) {
            const WVideo::VCodecCatalogueEntry* e = loader.Entry(i);
            SCOPED_TRACE("entry " + std::to_string(i) + " " + expected[i].name);
            EXPECT_STREQ(e->szName, expected[i].name);
            EXPECT_EQ(e->nCodecID, expected[i].codecId);
            EXPECT_EQ(e->nPriority, expected[i].priority);
            EXPECT_EQ(e->bHardware, expected[i].hardware);
            EXPECT_EQ(e->bEncoder, expected[i].encoder);
            EXPECT_EQ(e->bTemporalSvc, expected[i].temporal);
            EXPECT_EQ(e->bSpatialSvc, expected[i].spatial);
            ASSERT_NE(e->pDll, nullptr);
            EXPECT_TRUE(expected[i].encoder ? e->pDll->EncOpen != nullptr : e->pDll->DecOpen != nullptr);
        }
    }

    CConfigCenter cc{nullptr, nullptr, "/nonexistent/__codec_loader_test.json"};
    wvideotest::VideoLogCapture log;
};

TEST_F(CodecLoaderTest, CompiledTableHoldsTheSoftwareCodecs) {
    // Hardware encoding off (absent, 0, negative, unreadable), or on with the table's VideoToolbox
    // encoders failing their trial open (this platform has none).
    for (const char* places : {"", "0", "-1", "many", "1"}) {
        SCOPED_TRACE(std::string("gpu.enc.num = '") + places + "'");
        if (*places != 0) EnableHardware(places);
        CVideoCodecLoader loader;
        EXPECT_FALSE(loader.IsInited());
        EXPECT_EQ(loader.EntryCount(), 0u);
        EXPECT_TRUE(loader.Init(nullptr));
        EXPECT_TRUE(loader.IsInited());
        ExpectCatalogue(loader, {kOpenH264Enc, kOpenH264Dec, kX264, kFFH264, kFFH265, kFFWmv9, kFFVp8, kFFVp9});
    }
    for (const char* line :
         {"Load openh264 Enc/Decoder Success.", "Load x264 Encoder Success.", "Load ffmpeg H264 decoder Success.",
          "Load ffmpeg H265 decoder Success.", "Load ffmpeg wmv9 decoder Success.", "Load ffmpeg VP8 decoder success.",
          "Load ffmpeg VP9 decoder success."})
        EXPECT_EQ(log.Count(line), 5) << line;
    EXPECT_EQ(log.Count("Load  vcodec wrapper Success.\n"), 5);
    EXPECT_EQ(log.Count("VideoToolBox"), 0);
    const std::vector<std::string> lines = log.Lines();
    const std::vector<std::string> sources = log.Sources();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("Load", 0) == 0) {
            EXPECT_EQ(sources[i], "ZODudu/WVideo/VideoCode/VideoCodecLoader");
        }
    }
}

TEST_F(CodecLoaderTest, HardwareRowsJoinOnlyWhenEnabledAndTheirTrialOpenSucceeds) {
    // The table's own VideoToolbox rows fail their trial open here (no such encoder), the test
    // rows stand in for them.
    UseRows({codecrows::kHwH264Enc, codecrows::kHwH265Enc, codecrows::kIntelH264Enc, codecrows::kHwH264Dec});
    const std::vector<ExpectedEntry> software = {kOpenH264Enc, kOpenH264Dec, kX264, kNativeH264Dec, kFFH264,
                                                 kFFH265,      kFFWmv9,      kFFVp8, kFFVp9};
    {
        CVideoCodecLoader off;
        off.SetRowSource(codecrows::RowSource());
        off.Init(nullptr);
        ExpectCatalogue(off, software);
        EXPECT_EQ(Control(codecrows::kHwH264Enc).openCalls, 0) << "no trial open with hardware encoding off";
    }
    struct Case {
        const char* name;
        bool failH264, failH265;
        std::vector<ExpectedEntry> extra;
    };
    const Case cases[] = {
        {"both open", false, false, {kVtH264, kVtH265}},
        {"H.264 fails", true, false, {kVtH265}},
        {"H.265 fails", false, true, {kVtH264}},
        {"both fail", true, true, {}},
    };
    EnableHardware();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        codecrows::ResetControls();
        Control(codecrows::kHwH264Enc).failOpen = c.failH264;
        Control(codecrows::kHwH265Enc).failOpen = c.failH265;
        CVideoCodecLoader loader;
        loader.SetRowSource(codecrows::RowSource());
        loader.Init(nullptr);
        std::vector<ExpectedEntry> expected = software;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        ExpectCatalogue(loader, expected);
        // Every hardware encoder row got one trial open, with the test picture's settings, and
        // each encoder that opened was closed again. The kind-3 row opens but has no slot.
        for (codecrows::TestRow r : {codecrows::kHwH264Enc, codecrows::kHwH265Enc, codecrows::kIntelH264Enc}) {
            EXPECT_EQ(Control(r).openCalls, 1);
            EXPECT_EQ(Control(r).closes.load(), Control(r).opens.load());
            EXPECT_EQ(Control(r).lastWidth, 640);
            EXPECT_EQ(Control(r).lastBitRate, 250000);
        }
        EXPECT_EQ(Control(codecrows::kIntelH264Enc).opens, 1);
        EXPECT_EQ(Control(codecrows::kHwH264Dec).openCalls, 0) << "decoders are not trial-opened";
    }
    EXPECT_EQ(log.Count("Load ffmpeg H264 VideoToolBox Encoder Success."), 2);
    EXPECT_EQ(log.Count("Load ffmpeg H265 VideoToolBox Encoder Success."), 2);
    EXPECT_EQ(log.Count("Load vcodec wrapper Native MeidaCodec H.264 Decoder Success."), 5);
}

TEST_F(CodecLoaderTest, SecondInitRebuildsNothing) {
    EnableHardware();
    UseRows({codecrows::kHwH264Enc, codecrows::kHwH265Enc});
    CVideoCodecLoader loader;
    loader.SetRowSource(codecrows::RowSource());
    const int before = codecrows::CountCalls();
    EXPECT_TRUE(loader.Init(reinterpret_cast<void*>(0x1234)));
    std::vector<const WVideo::VCodecCatalogueEntry*> first;
    for (uint32_t i = 0; i < loader.EntryCount(); ++i) first.push_back(loader.Entry(i));
    ASSERT_EQ(first.size(), 10u);

    // A later row source, a failing hardware row and a second Init change nothing.
    codecrows::SetTable({codecrows::Row(codecrows::kHwH264Enc)});
    Control(codecrows::kHwH265Enc).failOpen = true;
    loader.SetRowSource(WVideo::VCodecRowSource{codecrows::RowSource()});
    EXPECT_TRUE(loader.Init(nullptr));
    EXPECT_EQ(codecrows::CountCalls(), before + 1);
    ASSERT_EQ(loader.EntryCount(), first.size());
    for (uint32_t i = 0; i < loader.EntryCount(); ++i) EXPECT_EQ(loader.Entry(i), first[i]);
    EXPECT_STREQ(loader.Entry(9)->szName, kVtH265.name);
    EXPECT_EQ(Control(codecrows::kHwH265Enc).openCalls, 1);
    EXPECT_EQ(log.Count("Load  vcodec wrapper Success.\n"), 1);
}

TEST_F(CodecLoaderTest, RowsThatCannotBeReadAreSkipped) {
    // Row 1 (x264) cannot be fetched; an added row has no Info entry.
    std::vector<VideoCodecDllEx> rows = codecrows::CompiledRows();
    VideoCodecDllEx noInfo = codecrows::Row(codecrows::kHwH264Dec);
    noInfo.Info = nullptr;
    rows.push_back(noInfo);
    codecrows::SetTable(rows, 1);
    CVideoCodecLoader loader;
    loader.SetRowSource(codecrows::RowSource());
    loader.Init(nullptr);
    ExpectCatalogue(loader, {kOpenH264Enc, kOpenH264Dec, kFFH264, kFFH265, kFFWmv9, kFFVp8, kFFVp9});
}

TEST_F(CodecLoaderTest, FindCodecByIdPicksTheHighestPriorityWithTheAskedAbilities) {
    EnableHardware();
    UseRows({codecrows::kHwH264Enc, codecrows::kHwH265Enc, codecrows::kHwH264Dec});
    CVideoCodecLoader loader;
    loader.SetRowSource(codecrows::RowSource());
    EXPECT_EQ(loader.FindCodecById(3, true, false, false, false), nullptr) << "nothing before loading";
    loader.Init(nullptr);

    struct Case {
        int codecId;
        bool encoder, hardware, temporal, spatial;
        const char* name;  // catalogue name of the slot found; null for none
        const char* plugin;  // self-description name of the slot's plug-in
    };
    const Case cases[] = {
        {3, false, false, true, false, "FFmpeg H.264 Decoder", "FFMPEG H264 Decoder"},
        {3, false, false, false, false, "FFmpeg H.264 Decoder", "FFMPEG H264 Decoder"},
        {3, false, false, true, true, "openh264 Decoder", "H264 Codec"},
        {3, false, false, false, true, "openh264 Decoder", "H264 Codec"},
        {3, true, false, false, false, "X264 Encoder", "H264 Codec"},
        {3, true, false, true, false, "openh264 Encoder", "H264 Codec"},
        {3, true, false, true, true, "openh264 Encoder", "H264 Codec"},
        {7, false, false, false, false, "FFmpeg VP8 Decoder", "FFMPEG VP9 Decoder"},
        {6, false, false, false, false, "FFmpeg VP8 Decoder", "FFMPEG VP8 Decoder"},
        {9, false, false, false, false, "FFmpeg H.265 Decoder", "FFMPEG H265 Decoder"},
        {2, false, false, false, false, "FFmpeg WMV9 Decoder", "FFMPEG WMV9 Decoder"},
        {3, true, true, false, false, "FFmpeg MAC/IOS VT H.264 Encoder", "TEST_H264_HWENC"},
        {9, true, true, false, false, "FFmpeg MAC/IOS VT H.265 Encoder", "TEST_H265_HWENC"},
        {3, false, true, true, false, "ndk hw NMC H.264 decoder", "TEST_H264_HWDEC"},
        {3, true, true, true, false, nullptr, nullptr},   // no hardware encoder has layers
        {9, true, false, false, false, nullptr, nullptr}, // no software H.265 encoder
        {7, false, false, true, false, nullptr, nullptr}, // the VP9 decoder has no layers
        {5, false, false, false, false, nullptr, nullptr},
        {-1, true, false, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codecId) + (c.encoder ? " enc" : " dec") + (c.hardware ? " hw" : " sw") +
                     (c.temporal ? " T" : "") + (c.spatial ? " S" : ""));
        log.Take();
        VideoCodecDllEx* dll = loader.FindCodecById(c.codecId, c.encoder, c.hardware, c.temporal, c.spatial);
        if (c.name == nullptr) {
            EXPECT_EQ(dll, nullptr);
            EXPECT_EQ(loader.GetCodecNameByDll(dll), std::string("Unknown codec"));
            EXPECT_EQ(log.Count("not find hw codec codecid:" + std::to_string(c.codecId) + ", isencoder:" +
                                std::to_string(int(c.encoder))),
                      c.hardware ? 1 : 0);
            continue;
        }
        ASSERT_NE(dll, nullptr);
        EXPECT_STREQ(loader.GetCodecNameByDll(dll), c.name);
        VideoCodecPluginInfoEx info{};
        ASSERT_NE(dll->Info(&info), nullptr);
        EXPECT_STREQ(info.szName, c.plugin);
        EXPECT_EQ(int(info.dwCodecID), c.codecId);
        EXPECT_EQ(log.Count(std::string("cszShortName:") + c.name + ", isEncoder:" + std::to_string(int(c.encoder)) +
                            ", isHWAccel:" + std::to_string(int(c.hardware)) + ",bSupportSVC_S:"),
                  1);
    }
    VideoCodecDllEx foreign{};
    EXPECT_STREQ(loader.GetCodecNameByDll(nullptr), "Unknown codec");
    EXPECT_STREQ(loader.GetCodecNameByDll(&foreign), "Unknown codec");
}

TEST_F(CodecLoaderTest, PluginLinesGoToTheVideoLog) {
    CVideoCodecLoader loader;
    loader.Init(nullptr);
    log.Take();
    CodecLogPrint("third/VCodecWrapper/x264/VideoEncoderX264", "quality %d%%", 42);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "quality 42%");
    EXPECT_EQ(log.Sources()[0], "third/VCodecWrapper/x264/VideoEncoderX264");
    // Without a video log nothing is written and nothing breaks.
    WVideo::g_pVideoLog.store(nullptr);
    CodecLogPrint("file", "dropped");
    wvideotest::AttachVideoLog(true);
    EXPECT_EQ(log.Count("dropped"), 0);
}

}  // namespace
