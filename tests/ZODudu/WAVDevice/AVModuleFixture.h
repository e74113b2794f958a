// For the suites of the AV device module as the framework loads it: the started framework (its
// own registry, so the module's real table serves the class ids), the headless audio hardware,
// the framework's configuration centre, the module's log bound to an in-memory centre, the
// frozen test clock, and a recording video data sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/VideoDevice.h"
#include "ZODudu/waudio/AudioCoreDevice.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "platform/audio/VirtualAudioUnit.h"
#include "tests/ZODudu/WAVDevice/LoggedFramework.h"
#include "tests/support/TestSupport.h"

namespace avmodtest {

constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);

// Every encoded frame a sink was given.
class RecordingVideoSink : public IVideoDataSink {
public:
    struct Frame {
        uint64_t user;
        std::vector<uint8_t> bytes;
        bool key;
    };
    HRESULT OnVideoData(uint64_t userData, unsigned char* data, uint32_t length, bool keyFrame) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back({userData, std::vector<uint8_t>(data, data + length), keyFrame});
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

class ModuleTest : public ::testing::Test, protected LoggedFramework {
protected:
    void SetUp() override {
        waudio::AudioCoreDevice::AudioCoreUninit();
        m_hw = zmplatform::AudioHardware::shared();
        m_hw->reset();
        ASSERT_NO_FATAL_FAILURE(StartLoggedFramework());
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
    }
    void TearDown() override {
        ReleaseAll();
        StopLoggedFramework();
        WBASELIB::TestClock::Uninstall();
        m_hw->reset();
        waudio::AudioCoreDevice::AudioCoreUninit();
    }

    // A component made through the framework's factory, released at the end of the test (or by
    // ReleaseAll); null when it failed, the result in *hr.
    IUnknown* Make(REFCLSID clsid, REFIID iid, HRESULT* hr = nullptr) {
        void* out = nullptr;
        const HRESULT r = m_factory->CreateComponent(clsid, iid, nullptr, &out);
        if (hr) *hr = r;
        if (r != S_OK || out == nullptr) return nullptr;
        m_made.push_back(static_cast<IUnknown*>(out));
        return static_cast<IUnknown*>(out);
    }
    void ReleaseAll() {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) (*it)->Release();
        m_made.clear();
    }
    // A video device made through the factory, capturing I420 at the default size once a sink
    // or a render comes.
    av_device::CVideoDevice* MakeDevice() {
        auto* itf = static_cast<IVideoDevice*>(Make(CLSID_VideoDevice, IID_IVideoDevice));
        if (itf == nullptr) return nullptr;
        auto* device = static_cast<av_device::CVideoDevice*>(itf);
        Video_Param param = MakeDefaultVideoParam();
        param.CapParam.nVideoCsp = kVideoCspI420;
        EXPECT_EQ(device->SetParam(&param), S_OK);
        return device;
    }

    // An I420 frame of width x height over the picture's bytes.
    static VideoFrame I420Frame(std::vector<uint8_t>& picture, uint32_t width, uint32_t height, int64_t sampleTime) {
        VideoFrame frame{};
        frame.width = width;
        frame.height = height;
        frame.fourcc = kFourCCI420;
        frame.sampleTime = sampleTime;
        frame.data = picture.data();
        frame.length = uint32_t(picture.size());
        return frame;
    }
    // Writes `count` grey I420 pictures into a capturing device, each once the processor thread
    // has finished with the one before, the clock moved a frame's time (at 15 fps) before each.
    static void WriteGreyFrames(av_device::CVideoDevice* device, uint32_t width, uint32_t height, int count) {
        std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 0x80);
        for (int i = 0; i < count; ++i) {
            WBASELIB::TestClock::Advance(67);
            VideoFrame frame = I420Frame(picture, width, height, i);
            ASSERT_EQ(device->WriteVideoFrame(&frame), S_OK);
            ASSERT_TRUE(WaitIdle(device));
        }
    }
    // Until the processor thread and the encoder thread have finished with every frame accepted.
    static bool WaitIdle(av_device::CVideoDevice* device) {
        return zmtest::WaitUntil(
            [device] {
                return device->WithProcessor([](WVideo::CVideoProcessor* p) {
                    return p == nullptr ||
                           (p->ProcessedFrames() >= p->AcceptedFrames() &&
                            p->EncoderThread().FinishedPictures() == p->EncoderThread().QueuedPictures());
                });
            },
            std::chrono::seconds(30));
    }

    std::vector<std::string> Lines() { return m_centre.mgr.Lines(); }
    // Index of the first line that starts with `prefix`, or -1.
    int FirstLine(const std::string& prefix) {
        const std::vector<std::string> lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return int(i);
        return -1;
    }

    std::vector<IUnknown*> m_made;
    std::shared_ptr<zmplatform::AudioHardware> m_hw;
};

}  // namespace avmodtest
