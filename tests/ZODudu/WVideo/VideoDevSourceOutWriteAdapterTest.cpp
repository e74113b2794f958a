#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"
#include "platform/video/SyntheticCamera.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/platform/DrivenClock.h"
#include "tests/support/TestSupport.h"

namespace {

using WVideo::VideoDevSourceOutWriteAdapter;

class RecordingSink : public CVideoDataCallbackDev {
public:
    int OnVideoDataCallbackDev(VideoFrame* frame) override {
        frames.push_back(*frame);
        return 0;
    }
    int OnSlaveVideoDataCallbackDev(VideoFrame*) override { return 0; }
    std::vector<VideoFrame> frames;
};

Video_Param ParamOf(int width, int height, uint32_t csp) {
    Video_Param p = MakeDefaultVideoParam();
    p.CapParam.nWidth = width;
    p.CapParam.nHeight = height;
    p.CapParam.nVideoCsp = csp;
    return p;
}

VideoFrame FrameOf(uint32_t width, uint32_t height, uint8_t* data, uint32_t length) {
    VideoFrame f{};
    f.width = width;
    f.height = height;
    f.fourcc = kFourCCNV21;
    f.data = data;
    f.length = length;
    f.sampleTime = 1234;
    return f;
}

TEST(VideoDevSourceOutWriteAdapter, FramesGoToTheSinkAndSetTheReportedSize) {
    wvideotest::VideoLogCapture log;
    VideoDevSourceOutWriteAdapter adapter;
    RecordingSink sink;
    Video_Param param = ParamOf(640, 480, kVideoCspDefault);
    ASSERT_EQ(adapter.StartCapture(&param, 7), 0);
    EXPECT_EQ(log.Count("StartCapture nVideoCsp [1129203022]"), 1);
    adapter.SetDataSink(&sink);

    std::vector<uint8_t> bytes(1280 * 720 * 3 / 2, 0x80);
    VideoFrame frame = FrameOf(1280, 720, bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(adapter.WriteVideoFrame(&frame), 0);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].data, bytes.data());
    EXPECT_EQ(sink.frames[0].sampleTime, 1234);

    CamPara para{};
    para.bDenoise = 9;
    para.format.biPlanes = 1;
    ASSERT_EQ(adapter.GetParam(&para), 0);
    EXPECT_EQ(para.param.CapParam.nWidth, 1280);
    EXPECT_EQ(para.param.CapParam.nHeight, 720);
    EXPECT_EQ(para.format.biWidth, 1280);
    EXPECT_EQ(para.format.biHeight, 720);
    EXPECT_EQ(para.format.biCompression, kFourCCNV21);
    EXPECT_EQ(para.format.biSizeImage, 1382400u);
    // Members the source does not describe stay as the caller gave them.
    EXPECT_EQ(para.bDenoise, 9);
    EXPECT_EQ(para.format.biPlanes, 1);
    // The rest of the settings are those stored.
    EXPECT_EQ(para.param.EncParam.nBitRate, 256000);
}

TEST(VideoDevSourceOutWriteAdapter, CaptureFormatFollowsTheColourSpaceCode) {
    struct Case {
        uint32_t csp;
        uint32_t fourcc;
        uint16_t bits;
        uint32_t imageSize;
    };
    const Case cases[] = {
        {kVideoCspI420, kFourCCI420, 12, 320 * 240 * 3 / 2},
        {kVideoCspRGB32, kFourCCRGB, 32, 320 * 240 * 4},
        {kVideoCspTexture, kFourCCTexture, 12, 320 * 240 * 3 / 2},
        {kVideoCspDefault, kFourCCNV21, 12, 320 * 240 * 3 / 2},
        {2, kFourCCNV21, 12, 320 * 240 * 3 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csp);
        VideoDevSourceOutWriteAdapter adapter;
        const Video_Param param = ParamOf(320, 240, c.csp);
        ASSERT_EQ(adapter.SetParam(&param), 0);
        CamPara para{};
        ASSERT_EQ(adapter.GetParam(&para), 0);
        EXPECT_EQ(para.format.biCompression, c.fourcc);
        EXPECT_EQ(para.format.biBitCount, c.bits);
        EXPECT_EQ(para.format.biSizeImage, c.imageSize);
        EXPECT_EQ(para.param.CapParam.nVideoCsp, c.csp);
    }
}

TEST(VideoDevSourceOutWriteAdapter, WithoutSinkOrRecordTheCallsFail) {
    VideoDevSourceOutWriteAdapter adapter;
    std::vector<uint8_t> bytes(16);
    VideoFrame frame = FrameOf(4, 2, bytes.data(), 12);
    // Never started: no sink to write to.
    EXPECT_EQ(adapter.WriteVideoFrame(&frame), HRESULT(0x80004005));
    EXPECT_EQ(adapter.StartCapture(nullptr, 1), HRESULT(0x80004003));
    EXPECT_EQ(adapter.SetParam(nullptr), HRESULT(0x80004003));
    EXPECT_EQ(adapter.GetParam(nullptr), HRESULT(0x80004003));

    RecordingSink sink;
    Video_Param param = ParamOf(640, 480, kVideoCspI420);
    ASSERT_EQ(adapter.StartCapture(&param, 1), 0);
    adapter.SetDataSink(&sink);
    EXPECT_EQ(adapter.WriteVideoFrame(nullptr), HRESULT(0x80004003));
    ASSERT_EQ(adapter.StopCapture(), 0);
    // Stopped: the sink is forgotten.
    EXPECT_EQ(adapter.WriteVideoFrame(&frame), HRESULT(0x80004005));
    EXPECT_TRUE(sink.frames.empty());
}

TEST(VideoDevSourceOutWriteAdapter, SampleBytesWithoutSizeKeepTheCaptureSize) {
    VideoDevSourceOutWriteAdapter adapter;
    RecordingSink sink;
    Video_Param param = ParamOf(640, 480, kVideoCspDefault);
    ASSERT_EQ(adapter.StartCapture(&param, 1), 0);
    adapter.SetDataSink(&sink);
    std::vector<uint8_t> bytes(100);
    // As a device writes a bare sample: only time, data and length are set.
    VideoFrame sample{};
    sample.data = bytes.data();
    sample.length = uint32_t(bytes.size());
    ASSERT_EQ(adapter.WriteVideoFrame(&sample), 0);
    EXPECT_EQ(sink.frames.size(), 1u);
    CamPara para{};
    ASSERT_EQ(adapter.GetParam(&para), 0);
    EXPECT_EQ(para.format.biWidth, 640);
    EXPECT_EQ(para.format.biHeight, 480);
    EXPECT_EQ(para.format.biSizeImage, 640u * 480 * 3 / 2);
}

// The format record holds the size as signed 32-bit sides and the image size in 32 bits: a frame
// whose picture it cannot describe is refused and leaves the capture size; one that fits is
// reported exactly, though width x height x 3 passes 32 bits.
TEST(VideoDevSourceOutWriteAdapter, FrameSizesTheFormatRecordCannotHoldAreRefused) {
    struct Case {
        uint32_t csp;
        uint32_t width, height;
        HRESULT result;
        int32_t reportedWidth, reportedHeight;
        uint32_t imageSize;
    };
    const Case cases[] = {
        {kVideoCspDefault, 46341, 46341, 0, 46341, 46341, 3221232421u},
        {kVideoCspDefault, 65536, 65536, HRESULT(0x80070057), 640, 480, 460800},
        {kVideoCspDefault, 0x80000000u, 2, HRESULT(0x80070057), 640, 480, 460800},
        {kVideoCspRGB32, 32768, 32768, HRESULT(0x80070057), 640, 480, 1228800},
        {kVideoCspRGB32, 32768, 32767, 0, 32768, 32767, 4294836224u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.csp << " " << c.width << "x" << c.height);
        VideoDevSourceOutWriteAdapter adapter;
        RecordingSink sink;
        Video_Param param = ParamOf(640, 480, c.csp);
        ASSERT_EQ(adapter.StartCapture(&param, 1), 0);
        adapter.SetDataSink(&sink);
        uint8_t byte = 0;
        VideoFrame frame = FrameOf(c.width, c.height, &byte, 1);
        EXPECT_EQ(adapter.WriteVideoFrame(&frame), c.result);
        EXPECT_EQ(sink.frames.size(), c.result == 0 ? 1u : 0u);
        CamPara para{};
        ASSERT_EQ(adapter.GetParam(&para), 0);
        EXPECT_EQ(para.format.biWidth, c.reportedWidth);
        EXPECT_EQ(para.format.biHeight, c.reportedHeight);
        EXPECT_EQ(para.format.biSizeImage, c.imageSize);
    }
}

// A sink whose call blocks until the test lets it go.
class HeldSink : public CVideoDataCallbackDev {
public:
    int OnVideoDataCallbackDev(VideoFrame*) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        ended.store(true);
        return 0;
    }
    int OnSlaveVideoDataCallbackDev(VideoFrame*) override { return 0; }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    std::atomic<bool> ended{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

// The device deletes its processor (the sink) once StopCapture returns, so a frame that is still
// being handed to the sink on the writer's thread must be through by then.
TEST(VideoDevSourceOutWriteAdapter, StopCaptureReturnsOnlyOnceTheSinkCallUnderWayHasEnded) {
    VideoDevSourceOutWriteAdapter adapter;
    HeldSink sink;
    Video_Param param = ParamOf(64, 48, kVideoCspI420);
    ASSERT_EQ(adapter.StartCapture(&param, 1), 0);
    adapter.SetDataSink(&sink);
    std::vector<uint8_t> bytes(64 * 48 * 3 / 2);
    VideoFrame frame = FrameOf(64, 48, bytes.data(), uint32_t(bytes.size()));
    std::thread writer([&] { EXPECT_EQ(adapter.WriteVideoFrame(&frame), 0); });
    ASSERT_TRUE(sink.WaitEntered());

    std::atomic<int> stopperTid{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> sinkEndedAtStop{false};
    std::thread stopper([&] {
        stopperTid.store(zmtest::CurrentThreadId());
        adapter.StopCapture();
        sinkEndedAtStop.store(sink.ended.load());
        stopped.store(true);
    });
    // Either the stop returns at once (the fault) or it waits for the sink call.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return stopped.load(); }, std::chrono::milliseconds(100)) ||
                zmtest::WaitUntilAsleep(stopperTid));
    sink.Release();
    writer.join();
    stopper.join();
    EXPECT_TRUE(sinkEndedAtStop.load()) << "StopCapture returned while the sink was still being called";
    EXPECT_EQ(adapter.WriteVideoFrame(&frame), HRESULT(0x80004005));
}

// Two streams capturing one device share its adapter: each starts it with its own sink, writes and
// stops, on its own thread, while the other does the same. A sink is never called once the stop
// of its stream has returned, and every call sees a whole frame of its writer.
TEST(VideoDevSourceOutWriteAdapter, TwoStreamsStartWriteAndStopOneAdapterTogether) {
    struct StreamSink : CVideoDataCallbackDev {
        int OnVideoDataCallbackDev(VideoFrame* frame) override {
            if (!live.load()) lateCalls.fetch_add(1);
            if (frame->data == nullptr || frame->length != frame->width * frame->height * 3 / 2) badFrames.fetch_add(1);
            calls.fetch_add(1);
            return 0;
        }
        int OnSlaveVideoDataCallbackDev(VideoFrame*) override { return 0; }
        std::atomic<bool> live{false};
        std::atomic<int> lateCalls{0}, badFrames{0}, calls{0};
    };
    VideoDevSourceOutWriteAdapter adapter;
    StreamSink sinks[2];
    std::atomic<bool> go{false};
    auto stream = [&](int i) {
        std::vector<uint8_t> small(32 * 16 * 3 / 2), large(64 * 48 * 3 / 2);
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < 300; ++round) {
            Video_Param param = ParamOf(32, 16, kVideoCspI420);
            ASSERT_EQ(adapter.StartCapture(&param, uint32_t(i + 1)), 0);
            sinks[i].live.store(true);
            adapter.SetDataSink(&sinks[i]);
            for (int n = 0; n < 3; ++n) {
                std::vector<uint8_t>& bytes = (n + i) % 2 == 0 ? small : large;
                const uint32_t w = &bytes == &small ? 32 : 64, h = &bytes == &small ? 16 : 48;
                VideoFrame frame = FrameOf(w, h, bytes.data(), uint32_t(bytes.size()));
                adapter.WriteVideoFrame(&frame);   // 0x80004005 once the other stream stopped it
                CamPara para{};
                ASSERT_EQ(adapter.GetParam(&para), 0);
                EXPECT_TRUE(para.format.biWidth == 32 || para.format.biWidth == 64);
            }
            ASSERT_EQ(adapter.StopCapture(), 0);
            sinks[i].live.store(false);
        }
    };
    std::thread a(stream, 0), b(stream, 1);
    go.store(true);
    a.join();
    b.join();
    for (const StreamSink& s : sinks) {
        EXPECT_EQ(s.lateCalls.load(), 0);
        EXPECT_EQ(s.badFrames.load(), 0);
    }
    EXPECT_GT(sinks[0].calls.load() + sinks[1].calls.load(), 0);
}

TEST(VideoDevSourceOutWriteAdapter, ReleaseDeletesTheAdapter) {
    // Run under the address sanitizer: a leak or a double delete shows here.
    IVideoDevSource* source = new VideoDevSourceOutWriteAdapter;
    EXPECT_EQ(source->DoCommand(kVideoDevCmdGetInputCount, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(source->Release(), 0);
}

}  // namespace

namespace {

class CameraIntoAdapter : public zmplatformtest::DrivenClock {};

// The camera stand-in feeding the adapter as the platform's camera code does.
TEST_F(CameraIntoAdapter, FramesAndSizeChangesReachTheSink) {
    VideoDevSourceOutWriteAdapter adapter;
    RecordingSink sink;
    Video_Param param = ParamOf(640, 480, kVideoCspI420);
    ASSERT_EQ(adapter.StartCapture(&param, 1), 0);
    adapter.SetDataSink(&sink);
    std::vector<uint32_t> numbers;
    zmplatform::SyntheticCamera camera(zmplatform::PixelFormat::I420, 640, 480, 15);
    camera.setSink([&](const zmplatform::CameraFrame& f) {
        VideoFrame frame{};
        frame.width = f.width;
        frame.height = f.height;
        frame.fourcc = uint32_t(f.format);
        frame.sampleTime = int64_t(f.timestampMs);
        frame.data = const_cast<uint8_t*>(f.data);
        frame.length = uint32_t(f.length);
        numbers.push_back(zmplatform::ReadPatternNumber(f.format, f.width, f.height, f.data));
        return int(adapter.WriteVideoFrame(&frame));
    });
    ASSERT_TRUE(camera.start());
    WBASELIB::TestClock::Advance(1000);
    camera.pump();
    camera.setSize(1280, 720);
    WBASELIB::TestClock::Advance(1000);
    camera.pump();
    ASSERT_EQ(sink.frames.size(), 30u);
    EXPECT_EQ(sink.frames[14].width, 640u);
    EXPECT_EQ(sink.frames[15].width, 1280u);
    EXPECT_EQ(sink.frames[29].fourcc, kFourCCI420);
    for (uint32_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
    CamPara para{};
    ASSERT_EQ(adapter.GetParam(&para), 0);
    EXPECT_EQ(para.format.biWidth, 1280);
    EXPECT_EQ(para.format.biHeight, 720);
    EXPECT_EQ(para.format.biSizeImage, 1280u * 720 * 3 / 2);
}

}  // namespace
