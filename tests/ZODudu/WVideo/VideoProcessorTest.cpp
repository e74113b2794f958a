// The video processor driven as the video device drives it (VideoProcessorRig.h): the input side's
// checks, the raw pool and the coded path, the reconfiguration through the encoder-settings
// callback, the ladder's answers to bit rate, window and codec changes, SVC, statistics.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeYuv.h"
#include "ZODudu/WVideo/VideoParamScale.h"
#include "ZODudu/WVideo/VideoSvcParamCalc.h"
#include "tests/ZODudu/WVideo/VideoProcessorRig.h"

namespace {

using namespace processortest;
using WVideo::CVideoProcessor;

const auto* const kCodecs = ::testing::AddGlobalTestEnvironment(new CodecEnvironment);

constexpr uint32_t kI420Csp = kVideoCspI420;

// A 30 fps camera with a capture rate of 15: the first frame is refused, then about 15 frames
// per second reach the processor thread (counted by the raw-data callback, which the pixel node
// calls for each processed picture). After 5 s the "vidcap" record gives the figures.
TEST_F(ProcessorTest, CaptureRateLimitsWhatReachesTheThread) {
    Rig rig(CameraParam(320, 240, kI420Csp, 15, 300000, 0));
    ASSERT_TRUE(rig.Configure());
    ASSERT_TRUE(rig.processor.StartProcessor());
    zmplatform::SyntheticCamera camera(zmplatform::PixelFormat::I420, 320, 240, 30);
    rig.Attach(camera);
    ASSERT_TRUE(camera.start());

    Advance(34);
    ASSERT_EQ(camera.pump(), 1u);
    EXPECT_EQ(rig.processor.AcceptedFrames(), 0u) << "the first frame opens the rate window";

    // Four seconds of camera, one frame at a time; the thread takes each accepted frame before
    // the next one is written, so the pool never overflows.
    size_t written = 1;
    for (int step = 0; step < 119; ++step) {
        Advance(1000 / 30 + (step % 3 == 0 ? 1 : 0));
        written += camera.pump();
        const uint32_t accepted = rig.processor.AcceptedFrames();
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.RawCount() == accepted; }))
            << rig.recorder.RawCount() << " of " << accepted;
    }
    EXPECT_EQ(written, 120u);
    const size_t processed = rig.recorder.RawCount();
    EXPECT_GE(processed, 56u);
    EXPECT_LE(processed, 64u);
    EXPECT_EQ(log.Count("vidcap"), 0);

    // The record after 5 s of the thread's clock.
    Advance(1100);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Count("\"vidcap\"") == 1; })) << log.All();
    std::string record;
    for (const std::string& line : log.Lines())
        if (line.find("\"vidcap\"") != std::string::npos) record = line;
    EXPECT_NE(record.find("\"stmid\":7"), std::string::npos) << record;
    EXPECT_NE(record.find("\"capw\":320"), std::string::npos) << record;
    EXPECT_NE(record.find("\"caph\":240"), std::string::npos) << record;
    EXPECT_NE(record.find("\"capcsp\":" + std::to_string(kFourCCI420)), std::string::npos) << record;
    EXPECT_NE(record.find("\"bctlcapfr\":15"), std::string::npos) << record;
    // About 61 frames accepted over the 5.1 s since the thread started: 11 or 12 per second.
    const bool rate = record.find("\"actlcapfr\":11") != std::string::npos ||
                      record.find("\"actlcapfr\":12") != std::string::npos;
    EXPECT_TRUE(rate) << record;
}

// A frame that does not match the capture format is dropped and makes the processor ask the
// source for a fresh description; the next frame of that kind is processed.
TEST_F(ProcessorTest, MismatchedFramesReconfigureTheChain) {
    struct Case {
        const char* what;
        uint32_t width, height;
        uint32_t csp;        // what the source reports once the frame arrived
        uint32_t fourcc;     // of the frame
    };
    const Case cases[] = {
        {"a larger picture", 640, 480, kI420Csp, kFourCCI420},
        {"a smaller picture", 160, 120, kI420Csp, kFourCCI420},
        {"another FourCC", 320, 240, kVideoCspDefault, kFourCCNV21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(CameraParam(320, 240, kI420Csp, 15, 300000, 0));
        ASSERT_TRUE(rig.Configure());
        ASSERT_TRUE(rig.processor.StartProcessor());
        // Two frames of the configured kind: the first opens the rate window, the second passes.
        rig.Write(320, 240, kFourCCI420, 1);
        Advance(200);
        rig.Write(320, 240, kFourCCI420, 2);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.RawCount() == 1; }));
        const int callsBefore = rig.CamParaCalls();

        Video_Param changed = CameraParam(320, 240, c.csp, 15, 300000, 0);
        rig.adapter.SetParam(&changed);
        Advance(200);
        log.Take();
        rig.Write(c.width, c.height, c.fourcc, 3);
        EXPECT_EQ(log.Count("WriteVideoSample stmid[7] Invalid input size"), 1);
        EXPECT_GT(rig.CamParaCalls(), callsBefore);
        const tagBITMAPINFOHEADER capture = rig.processor.CaptureFormat();
        EXPECT_EQ(capture.biWidth, int32_t(c.width));
        EXPECT_EQ(capture.biHeight, int32_t(c.height));
        EXPECT_EQ(capture.biCompression, c.fourcc);

        Advance(200);
        log.Take();
        rig.Write(c.width, c.height, c.fourcc, 4);
        EXPECT_EQ(log.Count("Invalid input size"), 0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.RawCount() == 2; }));
        // The pixel node delivered the new picture at its own size.
        const VideoFrame processed = rig.recorder.Raw().back();
        EXPECT_EQ(processed.width, c.width);
        EXPECT_EQ(processed.height, c.height);
    }
}

// Three frames written before the processor thread takes any fill the pool; the fourth is
// dropped with a log, and the three are processed once the thread runs. A frame that cannot
// have its 1,024 extra bytes is dropped with a log too.
TEST_F(ProcessorTest, FullPoolAndOversizedFramesAreDropped) {
    Rig rig(CameraParam(320, 240, kI420Csp, 15, 300000, 0));
    ASSERT_TRUE(rig.Configure());
    rig.Write(320, 240, kFourCCI420, 0);  // opens the rate window
    for (int i = 1; i <= 4; ++i) {
        Advance(200);
        rig.Write(320, 240, kFourCCI420, i);
    }
    EXPECT_EQ(log.Count("ERR:WriteVideoSample stmid[7] GetFreeBuffer Fail.\n"), 1);
    EXPECT_EQ(rig.processor.AcceptedFrames(), 3u);
    ASSERT_TRUE(rig.processor.StartProcessor());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.RawCount() == 3; }));
    rig.processor.StopProcessor();
    EXPECT_EQ(rig.recorder.RawCount(), 3u);

    // A capture format whose image size leaves no room for the extra bytes: the frame of that
    // length is refused before anything is copied (its bytes are never read).
    CVideoProcessor processor(8, &rig.recorder, &Recorder::OnOutput);
    CamPara para{};
    para.param = CameraParam(64, 48, kI420Csp, 15, 300000, 0);
    para.format.biWidth = 64;
    para.format.biHeight = 48;
    para.format.biBitCount = 12;
    para.format.biCompression = kFourCCI420;
    para.format.biSizeImage = UINT32_MAX - 100;
    ASSERT_TRUE(processor.SetParam(para));
    uint8_t byte = 0;
    VideoFrame huge{};
    huge.width = 64;
    huge.height = 48;
    huge.fourcc = kFourCCI420;
    huge.data = &byte;
    huge.length = UINT32_MAX - 100;
    processor.WriteVideoFrame(&huge);
    Advance(200);
    processor.WriteVideoFrame(&huge);
    EXPECT_EQ(log.Count("ERR:WriteVideoSample stmid[8] space is too small[-101>768K].\n"), 1);
}

// Coded camera frames go to the processor thread as messages and pass through the encoder thread
// with an 8-byte header. A key frame discards every older coded frame still queued; an empty
// frame is dropped with a log.
TEST_F(ProcessorTest, CodedKeyFrameDiscardsOlderQueuedFrames) {
    Video_Param param = CameraParam(320, 240, kI420Csp, 15, 300000, 0);
    Rig rig(param);
    rig.processor.SetEncCamParaCb(nullptr, nullptr);  // the adapter cannot describe coded frames
    CamPara para{};
    para.param = param;
    para.format.biWidth = 320;
    para.format.biHeight = 240;
    para.format.biCompression = kFourCCH264;
    ASSERT_TRUE(rig.processor.SetParam(para));
    ASSERT_TRUE(rig.processor.StartProcessor());

    auto coded = [](uint8_t nalType, uint8_t tag) {
        Bytes b = {0, 0, 0, 1, uint8_t(0x60 | nalType), 0x88, tag, tag, tag, tag, tag, tag};
        return b;
    };
    auto write = [&](Bytes bytes) {
        VideoFrame f{};
        f.fourcc = kFourCCH264;
        f.data = bytes.data();
        f.length = uint32_t(bytes.size());
        rig.processor.OnVideoDataCallbackDev(&f);
    };

    rig.recorder.CloseGate();
    write(coded(1, 0xA1));  // the thread takes it and stays in the output callback
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.OutputCount() == 1; }));
    write(coded(1, 0xB2));
    write(coded(1, 0xC3));
    write(Bytes{});
    EXPECT_EQ(log.Count("ERR:WriteVideoSample, Invalid BufferSize !"), 1);
    write(coded(5, 0xD4));  // an IDR slice: the two waiting frames go
    write(coded(1, 0xE5));  // queued behind it
    rig.recorder.OpenGate();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.OutputCount() == 3; }));

    const std::vector<Output> outputs = rig.recorder.Outputs();
    const uint8_t expectedTags[] = {0xA1, 0xD4, 0xE5};
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& out = outputs[i].bytes;
        ASSERT_EQ(out.size(), 8u + 12u);
        const VideoFrameInfo info = InfoOf(out);
        EXPECT_EQ(info.codecId, 3u);
        EXPECT_EQ(info.keyFrame, expectedTags[i] == 0xD4);
        EXPECT_EQ(info.width, 320u);
        EXPECT_EQ(info.height, 240u);
        EXPECT_EQ(out.back(), expectedTags[i]);
    }
    EXPECT_EQ(rig.recorder.OutputCount(), 3u);

    // The source turns to pixels: the thread leaves its message wait for the raw pool.
    CamPara raw{};
    rig.adapter.GetParam(&raw);
    ASSERT_TRUE(rig.processor.SetParam(raw));
    rig.Write(320, 240, kFourCCI420, 1);
    Advance(200);
    rig.Write(320, 240, kFourCCI420, 2);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.RawCount() == 1; }));
    rig.processor.StopProcessor();
    EXPECT_EQ(rig.recorder.OutputCount(), 3u);
}

// The encoder follows the ladder. A bit rate that maps to the cell in use and a window that
// maps to the size in use change nothing; a lower rate reopens the encoder at the ladder's size
// and tells the listener; a smaller window gives a smaller size.
TEST_F(ProcessorTest, BitRateAndWindowFollowTheLadder) {
    const Video_Param param = CameraParam(1280, 720, kI420Csp, 15, 1500000, 1);
    Rig rig(param);
    ASSERT_TRUE(rig.Configure());
    rig.processor.SetBandwidthAdaptationRangeChangeCallBack(&rig.recorder);
    ASSERT_EQ(rig.recorder.ParamCount(), 1u) << "the listener hears the settings at once";
    EXPECT_FALSE(rig.recorder.ranges.empty()) << "and the ladder's range";

    // A ladder given the same calls tells what to expect.
    WVideo::VideoParamScale ladder;
    ladder.SetProfile(1);
    ladder.SetUserEncParam(WVideo::VideoEncParam{1280, 720, 15, 1500000}, 3, true);
    WVideo::VideoEncParam cur{};
    ladder.GetCurEncParam(&cur);
    const tagBITMAPINFOHEADER first = rig.processor.EncoderFormat();
    EXPECT_EQ(first.biWidth, cur.width);
    EXPECT_EQ(first.biHeight, cur.height);
    EXPECT_EQ(first.biSizeImage, uint32_t(cur.width) * cur.height * 3 / 2);
    EXPECT_EQ(rig.processor.EncoderParam().nBitRate, int32_t(cur.bitRate));

    struct Step {
        const char* what;
        bool window;
        long bitRate;
        uint16_t width, height;
    };
    const Step steps[] = {
        {"the same cell's rate", false, long(cur.bitRate), 0, 0},
        {"a window of the size in use", true, 0, cur.width, cur.height},
        {"a much lower rate", false, 200000, 0, 0},
        {"the same lower rate again", false, 200000, 0, 0},
        {"a small window", true, 0, 320, 180},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Video_Encoder_Param before = rig.processor.EncoderParam();
        const tagBITMAPINFOHEADER beforeFormat = rig.processor.EncoderFormat();
        const size_t heard = rig.recorder.ParamCount();
        const int asked = rig.CamParaCalls();
        if (s.window) {
            ladder.SetWndSize(s.width, s.height);
            EXPECT_EQ(rig.processor.AdjustVideoParamByWndSize(s.width, s.height), 1);
        } else {
            ladder.UpdateBitRate(uint32_t(s.bitRate));
            EXPECT_EQ(rig.processor.SetVideoBitRate(s.bitRate), 1);
        }
        ladder.GetCurEncParam(&cur);
        const tagBITMAPINFOHEADER format = rig.processor.EncoderFormat();
        const Video_Encoder_Param now = rig.processor.EncoderParam();
        EXPECT_EQ(format.biWidth, cur.width);
        EXPECT_EQ(format.biHeight, cur.height);
        const bool sizeChanged = format.biWidth != beforeFormat.biWidth || format.biHeight != beforeFormat.biHeight;
        const bool changed = sizeChanged || now.nBitRate != before.nBitRate || now.nFrameRate != before.nFrameRate;
        if (!s.window) {
            EXPECT_EQ(now.nBitRate, int32_t(cur.bitRate));
            EXPECT_EQ(now.nFrameRate, int32_t(cur.frameRate));
        } else {
            EXPECT_EQ(now.nBitRate, before.nBitRate) << "the window changes only the size";
        }
        // Every effective change reopens the encoder, asks the source and tells the listener.
        EXPECT_EQ(rig.recorder.ParamCount(), heard + (changed ? 1 : 0));
        EXPECT_EQ(rig.CamParaCalls(), asked + (changed ? 1 : 0));
        if (changed) {
            const Video_Encoder_Param heardParam = rig.recorder.LastParam();
            EXPECT_EQ(std::memcmp(&heardParam, &now, sizeof now), 0);
            unsigned fr = 0, br = 0, w = 0, h = 0;
            rig.processor.ReportSendVideoInfo(&fr, &br, &w, &h, nullptr, nullptr);
            EXPECT_EQ(w, uint32_t(cur.width)) << "the encoder was reopened at the new size";
            EXPECT_EQ(h, uint32_t(cur.height));
        }
        if (std::string(s.what) == "a much lower rate") {
            EXPECT_TRUE(sizeChanged) << "the ladder steps down a size at 200 kbit/s";
            EXPECT_EQ(now.nEncoderMode, 1);
        }
        if (std::string(s.what) == "a small window") {
            EXPECT_TRUE(sizeChanged);
        }
        if (std::string(s.what).find("same") != std::string::npos ||
            std::string(s.what).find("size in use") != std::string::npos) {
            EXPECT_FALSE(changed);
        }
    }
}

// Invalid configurations are refused and leave the encoder side as it was.
TEST_F(ProcessorTest, SetParamRefusesUnusableConfigurations) {
    Rig rig(CameraParam(320, 240, kI420Csp, 15, 300000, 0));
    ASSERT_TRUE(rig.Configure());
    const tagBITMAPINFOHEADER encoder = rig.processor.EncoderFormat();
    const tagBITMAPINFOHEADER capture = rig.processor.CaptureFormat();
    struct Case {
        const char* what;
        int32_t width, height, frameRate;
    };
    const Case cases[] = {
        {"zero width", 0, 240, 15},
        {"zero height", 320, 0, 15},
        {"frame rate 0", 320, 240, 0},
        {"negative frame rate", 320, 240, -5},
        {"wider than the ladder counts", 70000, 240, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CamPara para{};
        rig.adapter.GetParam(&para);
        para.format.biWidth = c.width;
        para.format.biHeight = c.height;
        para.param.CapParam.nFrameRate = c.frameRate;
        EXPECT_FALSE(rig.processor.SetParam(para));
        const tagBITMAPINFOHEADER encoderNow = rig.processor.EncoderFormat();
        const tagBITMAPINFOHEADER captureNow = rig.processor.CaptureFormat();
        EXPECT_EQ(std::memcmp(&encoderNow, &encoder, sizeof encoder), 0);
        EXPECT_EQ(std::memcmp(&captureNow, &capture, sizeof capture), 0);
    }
}

// Calls before the source described itself change nothing and open nothing; an owner whose
// encoder-settings callback describes nothing leaves the capture side as it was.
TEST_F(ProcessorTest, CallsBeforeOrWithoutADescription) {
    Recorder recorder;
    CVideoProcessor processor(3, &recorder, &Recorder::OnOutput);
    processor.SetBandwidthAdaptationRangeChangeCallBack(&recorder);
    EXPECT_EQ(processor.SetVideoBitRate(150000), 1);
    EXPECT_EQ(processor.AdjustVideoParamByWndSize(320, 180), 1);
    EXPECT_EQ(processor.SetVideoBitRate(-5), 1);
    EXPECT_EQ(processor.EncoderFormat().biWidth, 0);
    EXPECT_EQ(recorder.ParamCount(), 1u) << "only the listener's first report";
    EXPECT_EQ(log.Count("SetParam stmid"), 0) << "no encoder opened";

    Rig rig(CameraParam(640, 480, kI420Csp, 15, 600000, 0));
    ASSERT_TRUE(rig.Configure());
    rig.processor.SetEncCamParaCb(&rig, [](void*, const tagBITMAPINFOHEADER&, const Video_Encoder_Param*, void*) {});
    rig.processor.AdjustVideoParamByWndSize(320, 240);  // a smaller window: the encoder reopens
    EXPECT_LT(rig.processor.EncoderFormat().biWidth, 640);
    EXPECT_EQ(rig.processor.CaptureFormat().biWidth, 640);
    EXPECT_EQ(rig.processor.CaptureFormat().biHeight, 480);
    ASSERT_TRUE(rig.processor.StartProcessor());
    rig.Write(640, 480, kFourCCI420, 1);
    Advance(200);
    rig.Write(640, 480, kFourCCI420, 2);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.RawCount() == 1; }));
}

// An encoder that opens another codec than asked (H.265 asked, H.264 opened in software) makes
// the processor adopt the opened codec and tell the listener.
TEST_F(ProcessorTest, CodecFallBackRunsTheCodecChange) {
    Video_Param param = CameraParam(640, 360, kI420Csp, 15, 600000, 1);
    param.EncParam.nEncoderID = 9;
    Rig rig(param);
    rig.processor.SetBandwidthAdaptationRangeChangeCallBack(&rig.recorder);
    ASSERT_TRUE(rig.Configure());
    EXPECT_EQ(log.Count("OnEncoderIDChange stmid[7] EncoderID change[9 -> 3].\n"), 1) << log.All();
    EXPECT_EQ(rig.processor.EncoderParam().nEncoderID, 3);
    EXPECT_EQ(rig.recorder.LastParam().nEncoderID, 3);

    // A source that already delivers H.264 keeps its codec whatever the encoder says.
    Rig coded(param);
    coded.processor.SetEncCamParaCb(nullptr, nullptr);  // the adapter cannot describe coded frames
    CamPara para{};
    coded.adapter.GetParam(&para);
    para.format.biCompression = kFourCCH264;
    ASSERT_TRUE(coded.processor.SetParam(para));
    log.Take();
    coded.processor.OnEncoderIDChange(3);
    EXPECT_EQ(log.Count("OnEncoderIDChange"), 0);
}

// SVC is allowed only when both keys are set and true when the processor starts.
TEST_F(ProcessorTest, SvcNeedsBothKeys) {
    struct Case {
        const char* svcEnc;    // null: absent
        const char* headerV1;
        uint8_t layers;
    };
    const Case cases[] = {
        {nullptr, nullptr, 1}, {"true", nullptr, 1}, {nullptr, "true", 1},
        {"true", "false", 1},  {"false", "true", 1}, {"true", "true", 3},
    };
    WVideo::VideoSvcLayerInfo expected{};
    ASSERT_EQ(WVideo::CalcSVCParam(true, true, 1280, 720, 1500000, 15, &expected, true), 0u);
    ASSERT_EQ(expected.spatialLayers, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.svcEnc ? c.svcEnc : "-") + " " + (c.headerV1 ? c.headerV1 : "-"));
        Centre().Remove(kSvcEncKey);
        Centre().Remove(kHeaderV1Key);
        if (c.svcEnc) Centre().Set(kSvcEncKey, c.svcEnc);
        if (c.headerV1) Centre().Set(kHeaderV1Key, c.headerV1);
        Rig rig(CameraParam(1280, 720, kI420Csp, 15, 1500000, 0));
        ASSERT_TRUE(rig.Configure());
        ASSERT_TRUE(rig.processor.StartProcessor());
        EXPECT_EQ(rig.processor.EnableSvcEncode(true), 1);
        const Video_Encoder_Param p = rig.processor.EncoderParam();
        EXPECT_EQ(p.cSpatialLayerNum, c.layers);
        EXPECT_EQ(p.cSvc, c.layers > 1 ? 1 : 0);
        if (c.layers > 1) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(p.svcInfo.wWidth[i], expected.width[i]);
                EXPECT_EQ(p.svcInfo.wHeight[i], expected.height[i]);
            }
            EXPECT_EQ(p.cTemporalLayerNum, expected.temporalLayers);
            // Off again: one layer.
            rig.processor.EnableSvcEncode(false);
            EXPECT_EQ(rig.processor.EncoderParam().cSpatialLayerNum, 1);
        } else {
            EXPECT_EQ(p.svcInfo.wWidth[0], 1280);
            EXPECT_EQ(p.svcInfo.wHeight[0], 720);
        }
    }
}

// With SVC on, a 1280 x 720 stream leaves as three frames per picture, one per layer, each with
// its own header: the base layer's with the SVC item, the others with 8 bytes.
TEST_F(ProcessorTest, SvcPicturesLeaveAsOneFramePerLayer) {
    Centre().Set(kSvcEncKey, "true");
    Centre().Set(kHeaderV1Key, "true");
    Rig rig(CameraParam(1280, 720, kI420Csp, 15, 1500000, 0));
    ASSERT_TRUE(rig.Configure());
    ASSERT_TRUE(rig.processor.StartProcessor());
    rig.processor.EnableSvcEncode(true);
    rig.processor.EnableDataCallback(true);
    const Video_Encoder_Param p = rig.processor.EncoderParam();
    ASSERT_EQ(p.cSpatialLayerNum, 3);

    // Frame 0 opens the capture rate window and frame 1 the encoder's: four pictures. Each frame
    // is written once the one before has left, so that no pool overflows.
    for (int i = 0; i < 6; ++i) {
        // The clock moves on only once the encoder has taken the frame: its rate control
        // reads the clock when the processor thread hands the picture over.
        rig.Write(1280, 720, kFourCCI420, i);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.processor.ProcessedFrames() == uint32_t(i); })) << i;
        const size_t pictures = i < 2 ? 0 : size_t(i - 1);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.OutputCount() == 3 * pictures; },
                                      std::chrono::seconds(60)))
            << i << ": " << rig.recorder.OutputCount();
        Advance(200);
    }
    const std::vector<Output> outputs = rig.recorder.Outputs();
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t layer = i % 3;
        const VideoFrameInfo info = InfoOf(outputs[i].bytes);
        EXPECT_EQ(info.codecId, 3u);
        EXPECT_EQ(info.hasSvcInfo, layer == 0);
        EXPECT_EQ(info.payloadOffset, layer == 0 ? 13u : 8u);
        EXPECT_GT(info.payloadLength, 0u);
        VideoFrameHeaderV1 header;
        ASSERT_TRUE(VideoFrameHeaderV1::Read(outputs[i].bytes.data(), outputs[i].bytes.size(), &header));
        EXPECT_EQ(header.WidthDiv8() * 8, p.svcInfo.wWidth[layer]);
        EXPECT_EQ(header.HeightDiv8() * 8, p.svcInfo.wHeight[layer]);
        if (layer == 0) {
            EXPECT_EQ(info.spatialLayers, 3u);
            EXPECT_EQ(info.width, 1280u);
            EXPECT_EQ(info.height, 720u);
        } else {
            EXPECT_EQ(info.timeStamp, InfoOf(outputs[i - layer].bytes).timeStamp) << "one picture, one time";
            EXPECT_EQ(outputs[i].sampleTime, outputs[i - layer].sampleTime);
        }
    }
}

// Statistics: a null pointer is refused; right after the start nothing has been pre-processed
// and the input figures are 0; after frames they are filled in.
TEST_F(ProcessorTest, SendStatistics) {
    Rig rig(CameraParam(320, 240, kI420Csp, 15, 300000, 0));
    ASSERT_TRUE(rig.Configure());
    ASSERT_TRUE(rig.processor.StartProcessor());
    unsigned v[6];
    for (int missing = 0; missing < 6; ++missing) {
        unsigned* p[6] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
        p[missing] = nullptr;
        EXPECT_EQ(rig.processor.GetSendStats(p[0], p[1], p[2], p[3], p[4], p[5]), int(0x80004005)) << missing;
    }
    rig.processor.StartSendStats();
    for (unsigned& x : v) x = 77;
    rig.Write(320, 240, kFourCCI420, 0);
    Advance(100);
    EXPECT_EQ(rig.processor.GetSendStats(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], 0u) << i;

    for (int i = 1; i <= 4; ++i) {
        Advance(250);
        rig.Write(320, 240, kFourCCI420, i);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.processor.ProcessedFrames() == uint32_t(i); }));
    }
    // Five frames written in 1,100 ms.
    EXPECT_EQ(rig.processor.GetSendStats(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
    EXPECT_EQ(v[0], 5u * 1000 / 1100);
    EXPECT_EQ(v[1], 0u) << "the frozen clock makes pre-processing take no time";
    rig.processor.StopSendStats();
}

// Beauty needs the output buffer for its 32-bit pixels: larger captures go without it.
TEST_F(ProcessorTest, BeautySkippedAboveTheOutputBuffer) {
    struct Case {
        int width, height;
        int level;
    };
    const Case cases[] = {{1920, 1080, 3}, {1920, 1088, 0}, {3840, 2160, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Video_Param param = CameraParam(c.width, c.height, kI420Csp, 15, 3000000, 0);
        param.CapParam.nBeautyLevel = 3;
        Rig rig(param);
        ASSERT_TRUE(rig.Configure());
        auto node = std::dynamic_pointer_cast<WVideo::CVideoPreProcessBaseYuv>(rig.processor.Node());
        ASSERT_TRUE(node);
        EXPECT_EQ(node->BeautyLevel(), c.level);
    }
}

// Texture capture: no node exists for it, so neither written frames nor the substitute frames of
// an idle thread reach the encoder.
TEST_F(ProcessorTest, TextureCaptureProducesNoEncoderInput) {
    Rig rig(CameraParam(320, 240, kVideoCspTexture, 15, 300000, 0));
    ASSERT_TRUE(rig.Configure());
    EXPECT_FALSE(rig.processor.Node());
    ASSERT_TRUE(rig.processor.StartProcessor());
    rig.processor.EnableDataCallback(true);
    for (int i = 0; i < 3; ++i) {
        VideoFrame texture{};
        texture.width = 320;
        texture.height = 240;
        texture.fourcc = kFourCCTexture;
        rig.processor.OnVideoDataCallbackDev(&texture);
        Advance(50);
    }
    EXPECT_EQ(log.Count("Invalid input size"), 0);
    EXPECT_EQ(rig.processor.AcceptedFrames(), 3u) << "texture frames are not rate-limited";
    Advance(500);
    rig.processor.StopProcessor();
    EXPECT_EQ(rig.recorder.OutputCount(), 0u);
    EXPECT_EQ(rig.recorder.RawCount(), 0u);
}

}  // namespace
