// The video device's local preview and the whole loop to a render: the synthetic camera writes
// through the device; the preview renders (on the device's own render-proxy manager without
// threads) draw the pre-processed pictures on the processor thread; the encoded frames a sink
// records are written into a "VideoRenderManager" render, whose render threads decode and present
// them in a GL view (Mesa's software rasteriser). Pictures are compared with the camera's.
#include <gtest/gtest.h>

#include <libyuv.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/VideoDevice.h"
#include "ZODudu/WAVDevice/VideoRenderManager.h"
#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/Render/render_proxy_raw_video.h"
#include "platform/video/SyntheticCamera.h"
#include "tests/ZODudu/WAVDevice/AVModuleFixture.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"

namespace {

using namespace avmodtest;
using av_device::CVideoDevice;

constexpr uint32_t kW = 320, kH = 240;

WBASE_NOTIFY Notify() {
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; };
    return n;
}

// The thread each callback last ran on, and how often.
struct ThreadProbe {
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::thread::id thread;
    static int OnFrame(void* user, VideoFrame*) {
        auto* self = static_cast<ThreadProbe*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->thread = std::this_thread::get_id();
        ++self->calls;
        return 0;
    }
    std::thread::id Thread() {
        std::lock_guard<std::mutex> lock(mutex);
        return thread;
    }
};

// PSNR in dB of the RGB of a presented image against a camera picture drawn to the same size.
double PresentedPsnr(const zmplatform::PresentedImage& image, uint32_t number) {
    if (image.width != int(kW) || image.height != int(kH)) return 0;
    std::vector<uint8_t> i420(kW * kH * 3 / 2);
    zmplatform::DrawTestPattern(zmplatform::PixelFormat::I420, kW, kH, number, i420.data());
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    const uint8_t* y = i420.data();
    const uint8_t* u = y + kW * kH;
    const uint8_t* v = u + kW * kH / 4;
    libyuv::I420ToABGR(y, kW, u, kW / 2, v, kW / 2, rgba.data(), kW * 4, kW, kH);
    double sum = 0;
    for (size_t p = 0; p < size_t(kW) * kH; ++p)
        for (int c = 0; c < 3; ++c) {
            const double d = double(rgba[p * 4 + c]) - double(image.rgba[p * 4 + c]);
            sum += d * d;
        }
    const double mse = sum / (double(kW) * kH * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The best PSNR of the image against the camera pictures 1..count.
double BestPsnr(const zmplatform::PresentedImage& image, uint32_t count) {
    double best = 0;
    for (uint32_t n = 1; n <= count; ++n) best = std::max(best, PresentedPsnr(image, n));
    return best;
}

class VideoDevicePreviewTest : public ModuleTest {
protected:
    void SetUp() override {
        rendertest::UseSoftwareRasteriser();
        zmplatform::PlatformInfo::shared().reset();
        zmplatform::PlatformInfo::shared().setScreenScale(1);
        ModuleTest::SetUp();
    }
    void TearDown() override {
        camera.stop();
        ModuleTest::TearDown();
        zmplatform::PlatformInfo::shared().reset();
    }

    // The camera writes `count` pictures through the device, each once the device's threads are
    // done with the one before.
    void Shoot(CVideoDevice* device, int count) {
        camera.setSink([device](const zmplatform::CameraFrame& f) {
            VideoFrame frame{};
            frame.width = f.width;
            frame.height = f.height;
            frame.fourcc = uint32_t(f.format);
            frame.sampleTime = int64_t(f.number);
            frame.data = const_cast<uint8_t*>(f.data);
            frame.length = uint32_t(f.length);
            return int(device->WriteVideoFrame(&frame));
        });
        if (!camera.running()) ASSERT_TRUE(camera.start());
        for (int i = 0; i < count; ++i) {
            WBASELIB::TestClock::Advance(67);
            camera.pump();
            ASSERT_TRUE(WaitIdle(device));
        }
    }

    // Outlive the renders drawing into it, which the fixture releases after the test.
    std::shared_ptr<zmplatform::UIView> view;
    zmplatform::SyntheticCamera camera{zmplatform::PixelFormat::I420, kW, kH, 15};
    RecordingVideoSink sink;
    ThreadProbe captureProbe, renderProbe;
};

TEST_F(VideoDevicePreviewTest, APreviewRenderKeepsTheCaptureAndDrawsOnTheWriterThread) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    auto* renders = static_cast<IVideoRenderManager*>(device);
    view = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {double(kW), double(kH)}});
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    EXPECT_EQ(renders->AddRender(view.get(), nullptr, &id), kFail);
    EXPECT_EQ(renders->AddRender(view.get(), &notify, nullptr), kFail);
    ASSERT_FALSE(device->IsCapturing());

    ASSERT_EQ(renders->AddRender(view.get(), &notify, &id), S_OK);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(device->IsCapturing()) << "a render alone keeps the capture running";
    ASSERT_EQ(renders->SetDisplayMode(id, 1), S_OK);
    ASSERT_EQ(device->SetCaptureVideoFrameCallback(&captureProbe, &ThreadProbe::OnFrame), S_OK);
    ASSERT_EQ(renders->SetRawDataCallback(id, &renderProbe, &ThreadProbe::OnFrame, nullptr), S_OK);

    Shoot(device, 6);
    auto wrapper = device->RenderProxies().FindRender(id);
    ASSERT_NE(wrapper, nullptr);
    auto* raw = dynamic_cast<wvideo::RenderProxyRawVideo*>(wrapper->Proxy().get());
    ASSERT_NE(raw, nullptr);
    EXPECT_GT(raw->DrawnPictures(), 0u);
    auto* renderer = dynamic_cast<wvideo::CVideoRenderIOS*>(raw->Renderer());
    ASSERT_NE(renderer, nullptr);
    auto shown = wvideo::IOSRenderView_View(renderer->View());
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->framesDrawn(), 0);
    EXPECT_GE(PresentedPsnr(shown->drawable()->presentedImage(), uint32_t(camera.framesWritten())), 28.0);
    // The render draws on the thread that writes the pre-processed picture, the one that then
    // calls the capture-frame callback: not the camera's.
    EXPECT_GT(renderProbe.calls.load(), 0);
    EXPECT_GT(captureProbe.calls.load(), 0);
    EXPECT_EQ(renderProbe.Thread(), captureProbe.Thread());
    EXPECT_NE(renderProbe.Thread(), std::this_thread::get_id());

    VideoRender_State state{};
    EXPECT_EQ(renders->GetState(id, nullptr), kPointer);
    EXPECT_EQ(renders->GetState(id, &state), S_OK);
    EXPECT_EQ(renders->Show(id + 7, true), kFail);
    EXPECT_EQ(renders->SetRenderWnd(id + 7, nullptr), kFail);
    EXPECT_EQ(renders->RemoveRender(id + 7), kFail);
    wrapper.reset();

    ASSERT_EQ(renders->RemoveRender(id), S_OK);
    EXPECT_FALSE(device->IsCapturing()) << "no render and no sink left";
    EXPECT_EQ(renders->RemoveRender(id), kFail);
}

// Camera -> video device -> recorded encoded frames -> "VideoRenderManager" render -> view.
TEST_F(VideoDevicePreviewTest, CameraToAPresentedPictureThroughTheRenderManager) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    Video_Param param{};
    ASSERT_EQ(device->GetParam(&param), S_OK);
    param.EncParam.nBitRate = 800000;
    ASSERT_EQ(device->SetParam(&param), S_OK);
    ASSERT_EQ(device->AddDataSink(&sink, 3), S_OK);
    constexpr int kPictures = 24;
    Shoot(device, kPictures);
    ASSERT_EQ(device->RemoveDataSink(&sink), S_OK);
    const std::vector<RecordingVideoSink::Frame> frames = sink.Frames();
    ASSERT_GE(frames.size(), 10u);
    ASSERT_TRUE(frames.front().key);

    auto* manager = static_cast<IVideoRenderManager*>(Make(CLSID_VideoRenderManager, IID_IVideoRenderManager));
    ASSERT_NE(manager, nullptr);
    view = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {double(kW), double(kH)}});
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(manager->AddRender(view.get(), &notify, &id), S_OK);
    ASSERT_EQ(manager->SetDisplayMode(id, 1), S_OK);
    for (const auto& f : frames) {
        std::vector<uint8_t> bytes = f.bytes;
        ASSERT_EQ(manager->Write(id, bytes.data(), uint32_t(bytes.size()), nullptr), S_OK);
    }
    auto wrapper = static_cast<av_device::CVideoRenderManager*>(manager)->RenderProxies().FindRender(id);
    ASSERT_NE(wrapper, nullptr);
    auto* coded = dynamic_cast<wvideo::RenderProxyCodecVideo*>(wrapper->Proxy().get());
    ASSERT_NE(coded, nullptr);
    auto* renderer = dynamic_cast<wvideo::CVideoRenderIOS*>(coded->Renderer());
    ASSERT_NE(renderer, nullptr);
    auto shown = wvideo::IOSRenderView_View(renderer->View());
    ASSERT_NE(shown, nullptr);
    // The render threads pace on the test clock: it moves on until a picture is presented.
    bool presented = false;
    for (int i = 0; i < 600 && !presented; ++i) {
        WBASELIB::TestClock::Advance(20);
        presented = zmtest::WaitUntil([&] { return shown->framesDrawn() > 0; }, std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(presented) << "no picture was presented";
    EXPECT_GE(BestPsnr(shown->drawable()->presentedImage(), uint32_t(camera.framesWritten())), 28.0);
    wrapper.reset();
}

// Preview renders come and go on the test's thread while the writer's thread keeps writing camera
// pictures (a sink keeps the capture running): removing a render the processor thread is drawing
// into waits for that picture, and no picture reaches a render after its removal returned.
TEST_F(VideoDevicePreviewTest, PreviewRendersComeAndGoWhilePicturesAreDrawn) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    auto* renders = static_cast<IVideoRenderManager*>(device);
    ASSERT_EQ(device->AddDataSink(&sink, 3), S_OK);
    view = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {double(kW), double(kH)}});
    WBASE_NOTIFY notify = Notify();

    struct LateProbe {
        std::atomic<bool> removed{false};
        std::atomic<bool> late{false};
        std::atomic<int> calls{0};
        static int OnFrame(void* user, VideoFrame*) {
            auto* self = static_cast<LateProbe*>(user);
            if (self->removed.load()) self->late = true;
            ++self->calls;
            return 0;
        }
    };
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        std::vector<uint8_t> picture(size_t(kW) * kH * 3 / 2);
        uint32_t n = 0;
        while (!stop.load()) {
            zmplatform::DrawTestPattern(zmplatform::PixelFormat::I420, kW, kH, ++n, picture.data());
            WBASELIB::TestClock::Advance(67);
            VideoFrame frame{kW, kH, kFourCCI420, int64_t(n), picture.data(), uint32_t(picture.size()), 0, 0, nullptr};
            if (device->WriteVideoFrame(&frame) == S_OK) ++written;
            std::this_thread::yield();
        }
    });
    std::vector<std::unique_ptr<LateProbe>> probes;
    int drawnInto = 0;
    for (int round = 0; round < 12; ++round) {
        uint32_t id = 0;
        ASSERT_EQ(renders->AddRender(view.get(), &notify, &id), S_OK);
        probes.push_back(std::make_unique<LateProbe>());
        LateProbe* probe = probes.back().get();
        ASSERT_EQ(renders->SetRawDataCallback(id, probe, &LateProbe::OnFrame, nullptr), S_OK);
        if (zmtest::WaitUntil([&] { return probe->calls.load() > 0; }, std::chrono::seconds(20))) ++drawnInto;
        ASSERT_EQ(renders->RemoveRender(id), S_OK);
        probe->removed = true;
        EXPECT_TRUE(device->IsCapturing()) << "the sink still wants the capture";
    }
    stop = true;
    writer.join();
    EXPECT_GT(written.load(), 0);
    EXPECT_EQ(drawnInto, 12) << "a render was never drawn into";
    for (const auto& p : probes) EXPECT_FALSE(p->late.load()) << "a picture reached a removed render";
    ASSERT_EQ(device->RemoveDataSink(&sink), S_OK);
    EXPECT_FALSE(device->IsCapturing());
}

}  // namespace
