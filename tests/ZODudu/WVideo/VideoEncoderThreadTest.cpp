// The encoding processor and the encoder thread over the process-wide codec loader, which reads
// the compiled-in plug-in table plus the "hardware" test rows (TestCodecRows). Time is the frozen
// test clock: header time stamps, the encoder-side rate control and the five-second record follow
// it. The hardware fall-back marks H.264 unsupported for the rest of the process: it runs last.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WVideo/H264Bitstream.h"
#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeH264.h"
#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "ZODudu/WVideo/VideoEncProcessor.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/ZODudu/WVideo/TestCodecRows.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/TestSupport.h"
#include "tests/third/VCodecWrapper/CodecTestUtil.h"

namespace {

using namespace WVideo;
using Bytes = std::vector<uint8_t>;

constexpr const char* kEncKey = "avcore.video.gpu.enc.num";
constexpr const char* kVideoKey = "avcore.video.keyframe.interval";
constexpr const char* kMediaKey = "avcore.media.keyframe.interval";
constexpr int kW = 64, kH = 48;

CConfigCenter& Centre() {
    static CConfigCenter* centre = new CConfigCenter(nullptr, nullptr, "/nonexistent/__enc_thread_test.json");
    return *centre;
}

class TestRowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::vector<VideoCodecDllEx> rows = codecrows::CompiledRows();
        for (codecrows::TestRow r : {codecrows::kHwH264Enc, codecrows::kHwH265Enc})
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

tagBITMAPINFOHEADER Format(int w = kW, int h = kH) { return codectest::Format(w, h); }

Video_Encoder_Param OneLayer() { return codectest::EncoderParam(1, 15, 300000); }

Video_Encoder_Param TwoLayers() {
    Video_Encoder_Param p = OneLayer();
    p.cSvc = 1;
    p.cTemporalLayerNum = 1;
    p.cSpatialLayerNum = 2;
    p.cQualityLayerNum = 1;
    p.svcInfo.wWidth[0] = kW / 2, p.svcInfo.wHeight[0] = kH / 2, p.svcInfo.dwBitrate[0] = 100000;
    p.svcInfo.wWidth[1] = kW, p.svcInfo.wHeight[1] = kH, p.svcInfo.dwBitrate[1] = 300000;
    return p;
}

bool StartsWithStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1)); }

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        codecrows::ResetControls();
        Centre().LocalSet(kEncKey, nullptr, 0, "0");  // software unless a test asks
        Centre().Remove(kVideoKey);
        Centre().Remove(kMediaKey);
        g_hwAccController.SetConfigCenter(&Centre());
        g_pVideoConfigCenter.store(&Centre());
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        g_pVideoConfigCenter.store(nullptr);
        g_hwAccController.SetConfigCenter(nullptr);
        EXPECT_EQ(Centre().LocalUserInt64IncByCount(kEncKey, 0), 0) << "every hardware place is given back";
    }

    wvideotest::VideoLogCapture log;
};

// Output buffers as the encoder thread hands them to the processor.
struct Outputs {
    std::vector<Bytes> buffers;
    Video_Code_Frame2 frame{};
    explicit Outputs(const zmtest::I420Picture&&, bool = false, int32_t = 0) = delete;
    explicit Outputs(const zmtest::I420Picture& picture, bool key = false, int32_t capacity1 = 0) {
        for (int i = 0; i < 8; ++i) {
            buffers.emplace_back(CVideoEncoderThread::kOutputBytes >> (2 * i));
            frame.pOutBuf[i] = buffers.back().data();
            frame.nOutDataLen[i] = int32_t(buffers.back().size());
        }
        if (capacity1 > 0) frame.nOutDataLen[1] = capacity1;
        frame.pData = const_cast<uint8_t*>(picture.bytes.data());
        frame.nDataLen = uint32_t(picture.bytes.size());
        frame.bKeyFrame = key ? 1 : 0;
    }
};

TEST_F(EncoderTest, KeyFrameIntervalFromTheConfiguration) {
    struct Case {
        const char* what;
        bool media;
        const char* videoValue;  // null: absent
        const char* mediaValue;
        int frameRate;
        int expected;
    };
    const Case cases[] = {
        {"3 s at 15 fps", false, "3", nullptr, 15, 45},
        {"absent: 2 s", false, nullptr, "5", 15, 30},
        {"2 s default at 25 fps", false, nullptr, nullptr, 25, 50},
        {"media key for the media flag", true, "3", "4", 15, 60},
        {"media flag without its key", true, "3", nullptr, 15, 30},
        {"not a number", false, "soon", nullptr, 15, 30},
        {"zero seconds counts as absent", false, "0", nullptr, 15, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Centre().Remove(kVideoKey);
        Centre().Remove(kMediaKey);
        if (c.videoValue) Centre().Set(kVideoKey, c.videoValue);
        if (c.mediaValue) Centre().Set(kMediaKey, c.mediaValue);
        CVideoEncProcessor processor(c.media);
        Video_Encoder_Param p = OneLayer();
        p.nFrameRate = c.frameRate;
        int codecId = -1;
        ASSERT_TRUE(processor.SetParam(Format(), p, &codecId));
        EXPECT_EQ(processor.Param().nKeyFrameInterval, c.expected);
        EXPECT_EQ(codecId, 3);
        EXPECT_EQ(processor.Param().nEncoderID, 3);
        EXPECT_FALSE(processor.IsHardware());
        // One layer filled in from the format.
        EXPECT_EQ(processor.Param().cSpatialLayerNum, 1);
        EXPECT_EQ(processor.Param().cTemporalLayerNum, 1);
        EXPECT_EQ(processor.Param().svcInfo.wWidth[0], kW);
        EXPECT_EQ(processor.Param().svcInfo.wHeight[0], kH);
        EXPECT_EQ(processor.Param().svcInfo.dwBitrate[0], 300000u);
    }
}

TEST_F(EncoderTest, OneFrameDuration) {
    const std::pair<unsigned, uint32_t> cases[] = {{0, 66}, {61, 66}, {25, 40}, {1, 1000}, {60, 16}, {15, 66}};
    CVideoEncProcessor processor;
    for (const auto& c : cases) {
        EXPECT_EQ(processor.SetEncOneFrameDuration(c.first), 1);
        EXPECT_EQ(processor.OneFrameDuration(), c.second) << c.first;
    }
    WVideo_EncProcessor_SetEncOneFrameDuration(&processor, 25);
    EXPECT_EQ(processor.OneFrameDuration(), 40u);
    WVideo_EncProcessor_SetEncOneFrameDuration(nullptr, 25);  // ignored
}

// One layer: every output is the encoder's bit stream behind a 13-byte header (the word and the
// SVC item), and the header's fields are those of the picture and the clock.
TEST_F(EncoderTest, OneLayerHeaderAndPayload) {
    CVideoEncProcessor processor;
    processor.SetEncOneFrameDuration(15);
    int codecId = 0;
    ASSERT_TRUE(processor.SetParam(Format(), OneLayer(), &codecId));
    CVideoPreProcessBaseH264 codedNode(1);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        WBASELIB::TestClock::Advance(1000 / 15);
        const uint32_t now = WBASELIB::GetTickCount();
        zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, i);
        Outputs o(picture, i == 4);
        ASSERT_TRUE(processor.Process(o.frame));
        const bool key = o.frame.bKeyFrame != 0;
        EXPECT_EQ(key, i == 0 || i == 4) << "the first frame and a forced one are key frames";
        const uint8_t* out = o.buffers[0].data();
        ASSERT_GT(o.frame.nOutDataLen[0], 13 + 4);
        EXPECT_EQ(o.frame.pOutBuf[0], out);
        for (int l = 1; l < 8; ++l) EXPECT_EQ(o.frame.nOutDataLen[l], 0);

        VideoFrameHeaderV1 h;
        ASSERT_TRUE(VideoFrameHeaderV1::Read(out, 8, &h));
        EXPECT_EQ(h.CodecId(), 3u);
        EXPECT_EQ(h.KeyFrame(), key);
        EXPECT_TRUE(h.Marker());
        EXPECT_EQ((h.word >> 6) & 3, 0u);
        EXPECT_EQ(h.WidthDiv8(), unsigned(kW / 8));
        EXPECT_EQ(h.HeightDiv8(), unsigned(kH / 8));
        EXPECT_EQ(h.TimeStamp(), (now - 66) & VideoFrameHeaderV1::kTimeStampMask);
        EXPECT_EQ(h.ExtLength(), 5u);
        EXPECT_EQ(out[8], 0xA0);
        const uint32_t svc = uint32_t(out[9]) | uint32_t(out[10]) << 8 | uint32_t(out[11]) << 16 |
                             uint32_t(out[12]) << 24;
        EXPECT_EQ(svc, VideoFrameExtSvcInfo::Make(1, 1, kW, kH));
        EXPECT_TRUE(StartsWithStartCode(out + 13)) << "the bit stream starts right behind the header";

        // The payload is the encoder's: a key frame carries its parameter set and its IDR slice.
        VideoFrame coded{};
        coded.fourcc = kFourCCH264;
        coded.data = o.buffers[0].data() + 13;
        coded.length = uint32_t(o.frame.nOutDataLen[0] - 13);
        EXPECT_EQ(h264_search_idr(coded.data, int(coded.length)), key ? 1 : 0);
        EXPECT_EQ(codedNode.ParseVideoSps(coded), key ? 1 : 0);
    }
}

// Two layers: output 0 carries the SVC item with both counts and the top layer's size; output 1
// is its layer's bit stream behind the 8-byte word alone.
TEST_F(EncoderTest, TwoLayersHeaders) {
    CVideoEncProcessor processor;
    ASSERT_TRUE(processor.SetParam(Format(), TwoLayers(), nullptr));
    for (uint32_t i = 0; i < 3; ++i) {
        WBASELIB::TestClock::Advance(66);
        zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, i);
        Outputs o(picture);
        ASSERT_TRUE(processor.Process(o.frame));
        VideoFrameHeaderV1 h0, h1;
        ASSERT_TRUE(VideoFrameHeaderV1::Read(o.buffers[0].data(), 8, &h0));
        ASSERT_TRUE(VideoFrameHeaderV1::Read(o.buffers[1].data(), 8, &h1));
        EXPECT_EQ(h0.WidthDiv8(), unsigned(kW / 16));
        EXPECT_EQ(h0.ExtLength(), 5u);
        const uint8_t* svc = o.buffers[0].data() + 9;
        EXPECT_EQ(uint32_t(svc[0]) | uint32_t(svc[1]) << 8 | uint32_t(svc[2]) << 16 | uint32_t(svc[3]) << 24,
                  VideoFrameExtSvcInfo::Make(1, 2, kW, kH));
        EXPECT_EQ(h1.WidthDiv8(), unsigned(kW / 8));
        EXPECT_EQ(h1.HeightDiv8(), unsigned(kH / 8));
        EXPECT_EQ(h1.ExtLength(), 0u);
        EXPECT_FALSE(h1.KeyFrame()) << "only the base layer carries the key flag";
        EXPECT_EQ(h0.KeyFrame(), o.frame.bKeyFrame != 0);
        EXPECT_EQ(h0.TimeStamp(), h1.TimeStamp());
        ASSERT_GT(o.frame.nOutDataLen[1], 8 + 4);
        EXPECT_TRUE(StartsWithStartCode(o.buffers[0].data() + 13));
        EXPECT_TRUE(StartsWithStartCode(o.buffers[1].data() + 8)) << "layer 1's data starts at byte 8";
        for (int l = 2; l < 8; ++l) EXPECT_EQ(o.frame.nOutDataLen[l], 0);
    }
}

// Frames the processor refuses: the wrong length, no open encoder, and a software encoder's
// failure (here: layer 1 has no room), which drops the frame instead of handing on what the
// encoder left in the outputs.
TEST_F(EncoderTest, RefusedFrames) {
    zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, 0);
    CVideoEncProcessor closed;
    Outputs o(picture);
    EXPECT_FALSE(closed.Process(o.frame));

    CVideoEncProcessor processor;
    ASSERT_TRUE(processor.SetParam(Format(), TwoLayers(), nullptr));
    Outputs shortFrame(picture);
    shortFrame.frame.nDataLen -= 1;
    EXPECT_FALSE(processor.Process(shortFrame.frame));
    EXPECT_EQ(log.Count("ERR:Process,Invalid frame size 4607,correct size = 4608"), 1);

    Outputs cramped(picture, false, 9);
    EXPECT_FALSE(processor.Process(cramped.frame));
    EXPECT_EQ(log.Count("Process Compress failed, frame["), 1);
    EXPECT_EQ(processor.FailureCount(), 0);

    WBASELIB::TestClock::Advance(66);
    zmtest::I420Picture second = codectest::MovingPicture(kW, kH, 1);
    Outputs next(second);
    EXPECT_TRUE(processor.Process(next.frame)) << "the next frame encodes";
    processor.CloseEncoder();
    EXPECT_FALSE(processor.IsOpen());
    Outputs after(picture);
    EXPECT_FALSE(processor.Process(after.frame));
}

// What the output callback receives.
struct Sink {
    std::mutex mutex;
    std::vector<Bytes> frames;
    std::vector<int> keys;
    static int Callback(void* user, VideoFrame* frame) {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->frames.emplace_back(frame->data, frame->data + frame->length);
        self->keys.push_back(frame->keyFrame);
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex);
        return frames.size();
    }
    std::vector<Bytes> Take() {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<Bytes> out;
        out.swap(frames);
        keys.clear();
        return out;
    }
};

VideoFrame RawFrame(zmtest::I420Picture& picture) {
    VideoFrame f{};
    f.width = picture.width;
    f.height = picture.height;
    f.fourcc = kFourCCI420;
    f.data = picture.bytes.data();
    f.length = uint32_t(picture.bytes.size());
    return f;
}

// The encoder-side rate control refuses the first picture it sees.
void PrimeRateControl(CVideoEncoderThread& thread, uint32_t& index) {
    WBASELIB::TestClock::Advance(100);
    zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, index++);
    VideoFrame f = RawFrame(picture);
    EXPECT_FALSE(thread.ProcessData(&f, nullptr));
}

// Offers raw pictures one at a time (the pool drops what does not fit). Each picture is waited
// for until it gave output and the thread is done with it: the thread reads the clock for the
// five-second window after its last output, so moving the clock sooner shifts the window.
void EncodePictures(CVideoEncoderThread& thread, Sink& sink, int pictures, uint32_t stepMs, uint32_t& index) {
    for (int i = 0; i < pictures; ++i) {
        WBASELIB::TestClock::Advance(stepMs);
        zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, index++);
        VideoFrame f = RawFrame(picture);
        const size_t before = sink.Count();
        const uint32_t finished = thread.FinishedPictures();
        ASSERT_TRUE(thread.ProcessData(&f, nullptr)) << "picture " << i;
        ASSERT_TRUE(zmtest::WaitUntil([&] { return sink.Count() > before && thread.FinishedPictures() > finished; },
                                      std::chrono::seconds(30)));
    }
}

// With no data sink enabled nothing is encoded, while coded frames pass with their header:
// 1000 bytes of H.264 leave as 1008 with codec id 3, H.265 with 9.
TEST_F(EncoderTest, PassthroughAndTheDataSwitch) {
    Sink sink;
    CVideoEncoderThread thread(11, &sink, &Sink::Callback);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.SetParam(Format(), OneLayer(), nullptr));
    EXPECT_FALSE(thread.GetEncoderIsHw());

    uint32_t index = 0;
    for (int i = 0; i < 3; ++i) {
        WBASELIB::TestClock::Advance(100);
        zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, index++);
        VideoFrame f = RawFrame(picture);
        EXPECT_FALSE(thread.ProcessData(&f, nullptr)) << "the data callback is off";
    }

    struct Case {
        uint32_t fourcc;
        uint8_t key;
        unsigned codecId;
    };
    for (const Case& c : {Case{kFourCCH264, 1, 3}, Case{kFourCCH265, 0, 9}}) {
        Bytes coded(1000);
        for (size_t i = 0; i < coded.size(); ++i) coded[i] = uint8_t(i * 7);
        VideoFrame f{};
        f.width = 640;
        f.height = 360;
        f.fourcc = c.fourcc;
        f.data = coded.data();
        f.length = 1000;
        f.keyFrame = c.key;
        const uint32_t now = WBASELIB::GetTickCount();
        ASSERT_TRUE(thread.ProcessData(&f, nullptr));
        std::vector<Bytes> got = sink.Take();
        ASSERT_EQ(got.size(), 1u) << "delivered at once, on the caller's thread";
        ASSERT_EQ(got[0].size(), 1008u);
        VideoFrameHeaderV1 h;
        ASSERT_TRUE(VideoFrameHeaderV1::Read(got[0].data(), 8, &h));
        EXPECT_EQ(h.CodecId(), c.codecId);
        EXPECT_EQ(h.KeyFrame(), c.key != 0);
        EXPECT_TRUE(h.Marker());
        EXPECT_EQ(h.WidthDiv8(), 80u);
        EXPECT_EQ(h.HeightDiv8(), 45u);
        EXPECT_EQ(h.TimeStamp(), now & VideoFrameHeaderV1::kTimeStampMask);
        EXPECT_EQ(h.ExtLength(), 0u);
        EXPECT_TRUE(std::equal(coded.begin(), coded.end(), got[0].begin() + 8));
    }

    // A coded frame that does not fit behind its header, texture and empty frames: dropped.
    Bytes huge(CVideoEncoderThread::kOutputBytes - 7);
    VideoFrame big{};
    big.width = 640;
    big.height = 360;
    big.fourcc = kFourCCH264;
    big.data = huge.data();
    big.length = uint32_t(huge.size());
    EXPECT_FALSE(thread.ProcessData(&big, nullptr));
    EXPECT_EQ(log.Count("does not fit, dropped"), 1);
    big.length -= 1;
    EXPECT_TRUE(thread.ProcessData(&big, nullptr)) << "one byte less fits";
    Bytes descriptor(128);
    VideoFrame texture{};
    texture.fourcc = kFourCCTexture;
    texture.data = descriptor.data();
    texture.length = 128;
    EXPECT_FALSE(thread.ProcessData(&texture, nullptr));
    EXPECT_FALSE(thread.ProcessData(nullptr, nullptr));
    sink.Take();

    // Switched on, pictures are encoded; each output is the bit stream behind 13 bytes.
    thread.EnableDataCallback(true);
    PrimeRateControl(thread, index);
    EncodePictures(thread, sink, 4, 100, index);
    std::vector<Bytes> encoded = sink.Take();
    ASSERT_EQ(encoded.size(), 4u);
    for (const Bytes& out : encoded) {
        ASSERT_GT(out.size(), 13u + 4);
        EXPECT_EQ(out[8], 0xA0);
        EXPECT_TRUE(StartsWithStartCode(out.data() + 13));
    }

    // A forced key frame.
    thread.ForceEncodeVideoKeyframe();
    EncodePictures(thread, sink, 1, 100, index);
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        ASSERT_EQ(sink.keys.size(), 1u);
        EXPECT_EQ(sink.keys[0], 1);
        EXPECT_EQ(sink.frames[0][0] & 0x10, 0x10);
    }
    thread.Stop();
    zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, index++);
    VideoFrame f = RawFrame(picture);
    WBASELIB::TestClock::Advance(100);
    EXPECT_FALSE(thread.ProcessData(&f, nullptr)) << "stopped: no encoder";
}

unsigned JsonMember(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? ~0u : unsigned(std::stoul(line.substr(at + key.size() + 3)));
}

int Occurrences(const std::string& line, const std::string& text) {
    int n = 0;
    for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) ++n;
    return n;
}

// After 5 s of encoding two layers: one "videncthr" record with one "aencbrsvc" per layer, the
// one-frame duration taken from the measured rate; the statistics and the report.
TEST_F(EncoderTest, FiveSecondRecordAndStatistics) {
    Sink sink;
    CVideoEncoderThread thread(12, &sink, &Sink::Callback);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.SetParam(Format(), TwoLayers(), nullptr));
    thread.EnableDataCallback(true);
    const uint32_t start = WBASELIB::GetTickCount();
    thread.StartSendStats(start);
    uint32_t index = 0;
    PrimeRateControl(thread, index);
    EncodePictures(thread, sink, 4, 1000, index);
    EXPECT_EQ(log.Count("\"title\":\"videncthr\""), 0) << "not before 5 s";
    EncodePictures(thread, sink, 2, 1000, index);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Count("\"title\":\"videncthr\"") == 1; }));
    std::string record;
    for (const std::string& line : log.Lines())
        if (line.find("videncthr") != std::string::npos) record = line;
    EXPECT_EQ(Occurrences(record, "\"aencbrsvc\""), 2);
    EXPECT_EQ(JsonMember(record, "stmid"), 12u);
    EXPECT_EQ(JsonMember(record, "encid"), 3u);
    EXPECT_EQ(JsonMember(record, "uencbr"), 300u);
    EXPECT_EQ(JsonMember(record, "uencfr"), 15u);
    EXPECT_EQ(JsonMember(record, "encwidth"), unsigned(kW));
    EXPECT_EQ(JsonMember(record, "encheight"), unsigned(kH));
    EXPECT_GT(JsonMember(record, "aencbr"), 0u);
    const unsigned rate = JsonMember(record, "aencfr");
    ASSERT_GE(rate, 1u);
    EXPECT_EQ(thread.OneFrameDuration(), 1000 / rate);

    // Every picture gave two outputs, the second with the 8-byte header.
    std::vector<Bytes> outputs = sink.Take();
    ASSERT_EQ(outputs.size() % 2, 0u);
    for (size_t i = 1; i < outputs.size(); i += 2) {
        VideoFrameHeaderV1 h;
        ASSERT_TRUE(VideoFrameHeaderV1::Read(outputs[i].data(), 8, &h));
        EXPECT_EQ(h.ExtLength(), 0u);
        EXPECT_EQ(h.WidthDiv8(), unsigned(kW / 8));
        EXPECT_TRUE(StartsWithStartCode(outputs[i].data() + 8));
    }

    unsigned a = 1234, b = 1234, c = 1234;
    EXPECT_EQ(thread.GetSendStats(WBASELIB::GetTickCount(), nullptr, &b, &c), int(0x80004005));
    EXPECT_EQ(thread.GetSendStats(WBASELIB::GetTickCount(), &a, nullptr, &c), int(0x80004005));
    EXPECT_EQ(thread.GetSendStats(WBASELIB::GetTickCount(), &a, &b, nullptr), int(0x80004005));
    EXPECT_EQ(a, 1234u);
    const uint32_t now = WBASELIB::GetTickCount();
    ASSERT_EQ(thread.GetSendStats(now, &a, &b, &c), 0);
    EXPECT_EQ(a, 0u) << "the frozen clock: no encode time";
    EXPECT_EQ(b, 0u);
    size_t bytes = 0;
    for (const Bytes& out : outputs) bytes += out.size();
    EXPECT_EQ(c, unsigned(bytes * 8 / (now - start)));
    a = b = c = 777;
    EXPECT_EQ(thread.GetSendStats(now + 10, &a, &b, &c), 0);
    EXPECT_EQ(a, 777u) << "nothing encoded since: untouched";

    unsigned fr = 0, br = 0, w = 0, h = 0, spatial = 0, temporal = 0;
    thread.ReportSendVideoInfo(&fr, &br, &w, &h, &spatial, &temporal);
    EXPECT_EQ(w, unsigned(kW));
    EXPECT_EQ(h, unsigned(kH));
    EXPECT_EQ(spatial, 2u);
    EXPECT_EQ(temporal, 1u);
    EXPECT_GT(fr, 0u);
    EXPECT_GT(br, 0u);
    unsigned untouched = 99;
    thread.ReportSendVideoInfo(&untouched, nullptr, &w, &h, nullptr, nullptr);
    EXPECT_EQ(untouched, 99u);
    thread.Stop();
}

// The pool holds 3 pictures: offered faster than the encoder takes them, the rest are dropped;
// pictures of an older size are discarded by the thread.
TEST_F(EncoderTest, PoolAndStalePictures) {
    Sink sink;
    CVideoEncoderThread thread(13, &sink, &Sink::Callback);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.SetParam(Format(), OneLayer(), nullptr));
    thread.EnableDataCallback(true);
    uint32_t index = 0;
    PrimeRateControl(thread, index);
    EncodePictures(thread, sink, 1, 100, index);
    sink.Take();
    // A picture of another size passes the pool but not the encoder.
    zmtest::I420Picture other = codectest::MovingPicture(kW * 2, kH, 0);
    VideoFrame f = RawFrame(other);
    WBASELIB::TestClock::Advance(100);
    EXPECT_TRUE(thread.ProcessData(&f, nullptr));
    EncodePictures(thread, sink, 1, 100, index);
    EXPECT_EQ(sink.Take().size(), 1u) << "only the picture of the encoder's size";
    thread.Stop();
    // Restarted, it encodes again with a fresh encoder.
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.SetParam(Format(), OneLayer(), nullptr));
    EncodePictures(thread, sink, 1, 100, index);
    EXPECT_EQ(sink.Take().size(), 1u);
    thread.Stop();
}

// Runs last: a hardware encoder that fails loses five frames and keeps its codec; the sixth
// failure marks H.264 unsupported, reopens (in software) and encodes that frame.
TEST_F(EncoderTest, ZzHardwareFallback) {
    Centre().LocalSet(kEncKey, nullptr, 0, "1");
    CVideoEncProcessor processor;
    int codecId = 0;
    ASSERT_TRUE(processor.SetParam(Format(), OneLayer(), &codecId));
    ASSERT_TRUE(processor.IsHardware());
    EXPECT_EQ(codecrows::Control(codecrows::kHwH264Enc).opens, 1);
    codecrows::Control(codecrows::kHwH264Enc).failFrames = true;
    for (uint32_t i = 0; i < 5; ++i) {
        WBASELIB::TestClock::Advance(66);
        zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, i);
        Outputs o(picture);
        EXPECT_FALSE(processor.Process(o.frame)) << "frame " << i << " is lost";
        EXPECT_EQ(processor.FailureCount(), int(i + 1));
        EXPECT_TRUE(processor.IsHardware());
    }
    EXPECT_EQ(codecrows::Control(codecrows::kHwH264Enc).closes, 0) << "the codec is kept";
    EXPECT_EQ(log.Count("ERR:Process Compress failed, frame["), 5);

    WBASELIB::TestClock::Advance(66);
    zmtest::I420Picture sixthPicture = codectest::MovingPicture(kW, kH, 5);
    Outputs sixth(sixthPicture);
    ASSERT_TRUE(processor.Process(sixth.frame)) << "the sixth frame is encoded after the fall-back";
    EXPECT_GT(sixth.frame.nOutDataLen[0], 13);
    EXPECT_TRUE(StartsWithStartCode(sixth.buffers[0].data() + 13));
    EXPECT_FALSE(processor.IsHardware());
    EXPECT_EQ(processor.CodecId(), 3);
    EXPECT_TRUE(g_hwAccController.IsUnSupportedEncCodecID(3));
    EXPECT_EQ(codecrows::Control(codecrows::kHwH264Enc).closes, 1);
    EXPECT_EQ(log.Count("INF:CHWAccController:SetUnSupportedEncCodecID codecId[3].\n"), 1);
    EXPECT_EQ(log.Count("INF:Process fall back to codeID[3], isHWAccel[0] !\n"), 1);
    processor.CloseEncoder();
}

}  // namespace
