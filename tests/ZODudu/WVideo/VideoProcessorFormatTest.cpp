#include <gtest/gtest.h>

#include <thread>

#include "tests/ZODudu/WVideo/VideoProcessorRig.h"

namespace {

using namespace processortest;

const auto* const kCodecs = ::testing::AddGlobalTestEnvironment(new CodecEnvironment);

void DescribeFromAdapter(void* user, const tagBITMAPINFOHEADER&, const Video_Encoder_Param*, void* camPara) {
    static_cast<WVideo::VideoDevSourceOutWriteAdapter*>(user)->GetParam(static_cast<CamPara*>(camPara));
}

// Coded source; the next encoder change's description says the source turned to pixels.
TEST_F(ProcessorTest, ACodedSourceTurnedPixelsThroughTheSettingsCallbackIsEncoded) {
    Video_Param param = CameraParam(320, 240, kVideoCspI420, 15, 300000, 0);
    Rig rig(param);
    rig.processor.SetEncCamParaCb(nullptr, nullptr);
    CamPara para{};
    para.param = param;
    para.format.biWidth = 320;
    para.format.biHeight = 240;
    para.format.biCompression = kFourCCH264;
    ASSERT_TRUE(rig.processor.SetParam(para));
    ASSERT_TRUE(rig.processor.StartProcessor());
    Bytes idr = {0, 0, 0, 1, 0x65, 0x88, 1, 2, 3, 4};
    VideoFrame f{};
    f.fourcc = kFourCCH264;
    f.data = idr.data();
    f.length = uint32_t(idr.size());
    rig.processor.OnVideoDataCallbackDev(&f);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.recorder.OutputCount() == 1; }));

    rig.processor.SetEncCamParaCb(&rig.adapter, &DescribeFromAdapter);
    tagBITMAPINFOHEADER format = rig.processor.EncoderFormat();
    Video_Encoder_Param p = rig.processor.EncoderParam();
    p.nBitRate /= 2;
    rig.processor.SetEncoderParam(format, &p, false);
    ASSERT_EQ(rig.processor.CaptureFormat().biCompression, kFourCCI420);

    for (int i = 0; i < 3; ++i) {
        Advance(100);
        rig.Write(320, 240, kFourCCI420, i);
    }
    EXPECT_GT(rig.processor.AcceptedFrames(), 0u);
    EXPECT_TRUE(zmtest::WaitUntil([&] { Advance(20); return rig.processor.ProcessedFrames() > 0; }))
        << "raw frames accepted but the processor thread never takes them";
    // One frame at a time, each once the thread has finished with one more frame: the pool of
    // three then never fills while the thread takes frames (it may still hold the first group),
    // and a stalled thread fails the wait.
    for (int i = 0; i < 3; ++i) {
        Advance(100);
        const uint32_t processed = rig.processor.ProcessedFrames();
        rig.Write(320, 240, kFourCCI420, 10 + i);
        EXPECT_TRUE(zmtest::WaitUntil([&] { Advance(20); return rig.processor.ProcessedFrames() > processed; }))
            << "frame " << 10 + i << " waits in the pool";
    }
    EXPECT_EQ(log.Count("GetFreeBuffer Fail"), 0);
    rig.processor.EnableDataCallback(true);
    for (int i = 0; i < 6; ++i) { Advance(100); rig.Write(320, 240, kFourCCI420, 20 + i); }
    EXPECT_TRUE(zmtest::WaitUntil([&] { Advance(20); return rig.recorder.OutputCount() > 1; }))
        << "raw frames after the switch produce no encoded picture";
    // The source's own description again: still no way out of the message wait.
    ASSERT_TRUE(rig.Configure());
    EXPECT_TRUE(zmtest::WaitUntil([&] { Advance(20); return rig.processor.ProcessedFrames() > 0; }))
        << "still stalled after SetParam with the raw description";
}

// Writer, configuration caller and statistics reader at once, then destruction while busy.
TEST_F(ProcessorTest, ConfigurationStormBesideFramesEndsClean) {
    Centre().Set(kSvcEncKey, "true");
    Centre().Set(kHeaderV1Key, "true");
    for (int round = 0; round < 3; ++round) {
        Video_Param param = CameraParam(640, 360, kVideoCspI420, 30, 800000, 0);
        auto rig = std::make_unique<Rig>(param);
        static CamPara fixed;
        rig->adapter.GetParam(&fixed);
        rig->processor.SetEncCamParaCb(&fixed, [](void* u, const tagBITMAPINFOHEADER&, const Video_Encoder_Param*,
                                                  void* cp) { *static_cast<CamPara*>(cp) = *static_cast<CamPara*>(u); });
        ASSERT_TRUE(rig->processor.SetParam(fixed));
        ASSERT_TRUE(rig->processor.StartProcessor());
        rig->processor.EnableDataCallback(true);
        Recorder listener;
        rig->processor.SetBandwidthAdaptationRangeChangeCallBack(&listener);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            Bytes bytes(640 * 360 * 3 / 2, 0x55);
            Bytes small(320 * 180 * 3 / 2, 0x33);
            for (int i = 0; i < 400; ++i) {
                VideoFrame fr{};
                fr.width = 640;
                fr.height = 360;
                fr.fourcc = kFourCCI420;
                fr.sampleTime = i;
                fr.data = bytes.data();
                fr.length = uint32_t(bytes.size());
                if (i % 37 == 5) {
                    fr.length = uint32_t(small.size());
                    fr.data = small.data();
                }
                if (i % 53 == 7) fr.fourcc = kFourCCNV21;
                if (i % 41 == 3) fr.length = 0;
                rig->processor.OnVideoDataCallbackDev(&fr);
                WBASELIB::TestClock::Advance(17);
            }
            done = true;
        });
        std::thread config([&] {
            unsigned a, b, c, d, e, g;
            rig->processor.StartSendStats();
            for (int i = 0; !done; ++i) {
                rig->processor.SetVideoBitRate(i % 3 == 0 ? 150000 : (i % 3 == 1 ? 800000 : 400000));
                rig->processor.AdjustVideoParamByWndSize(i % 2 ? 160 : 1920, i % 2 ? 90 : 1080);
                rig->processor.EnableSvcEncode(i % 2 == 0);
                rig->processor.ForceEncodeVideoKeyframe();
                rig->processor.GetSendStats(&a, &b, &c, &d, &e, &g);
                rig->processor.SetText(L"probe");
                if (i % 5 == 0) rig->processor.SetParam(fixed);
            }
        });
        writer.join();
        config.join();
        rig->processor.SetBandwidthAdaptationRangeChangeCallBack(nullptr);
        rig.reset();
    }
}


// Raw source; the next encoder change's description says the source now sends H.264.
TEST_F(ProcessorTest, APixelSourceTurnedCodedThroughTheSettingsCallbackSendsKeyFrames) {
    Video_Param param = CameraParam(320, 240, kVideoCspI420, 15, 300000, 0);
    Rig rig(param);
    ASSERT_TRUE(rig.Configure());
    ASSERT_TRUE(rig.processor.StartProcessor());
    static CamPara coded;
    coded = CamPara{};
    coded.param = param;
    coded.format.biWidth = 320;
    coded.format.biHeight = 240;
    coded.format.biCompression = kFourCCH264;
    rig.processor.SetEncCamParaCb(&coded, [](void* u, const tagBITMAPINFOHEADER&, const Video_Encoder_Param*,
                                             void* cp) { *static_cast<CamPara*>(cp) = *static_cast<CamPara*>(u); });
    tagBITMAPINFOHEADER format = rig.processor.EncoderFormat();
    Video_Encoder_Param p = rig.processor.EncoderParam();
    p.nBitRate /= 2;
    rig.processor.SetEncoderParam(format, &p, false);
    ASSERT_EQ(rig.processor.CaptureFormat().biCompression, kFourCCH264);
    Bytes idr = {0, 0, 0, 1, 0x65, 0x88, 1, 2, 3, 4};
    VideoFrame f{};
    f.fourcc = kFourCCH264;
    f.data = idr.data();
    f.length = uint32_t(idr.size());
    rig.processor.OnVideoDataCallbackDev(&f);
    bool got = zmtest::WaitUntil([&] { Advance(20); return rig.recorder.OutputCount() == 1; });
    ASSERT_TRUE(got);
    const VideoFrameInfo info = InfoOf(rig.recorder.Outputs()[0].bytes);
    EXPECT_TRUE(info.keyFrame) << "an IDR frame leaves marked as not a key frame";
    EXPECT_EQ(info.codecId, 3u);
}

}  // namespace
