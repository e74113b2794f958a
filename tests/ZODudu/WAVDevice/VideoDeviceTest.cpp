// The "VideoDevice" component made through the framework: capture that follows its data sinks,
// the restart rules of SetParam and their events, the encoded frames' way to the sinks, the
// media sender's calls that never wait for the device lock, and the answers to bad input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/WAVDevice/VideoDevice.h"
#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "tests/ZODudu/WAVDevice/AVModuleFixture.h"

namespace {

using namespace avmodtest;
using av_device::CVideoDevice;

// The events a device sent, in order; 4098 with the two sizes it pointed at.
class EventRecorder {
public:
    struct Event {
        uint64_t event;
        int64_t parameter;
        uint16_t width = 0, height = 0;
    };
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &EventRecorder::OnEvent;
        n.nMsgID = 77;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
    std::vector<Event> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Event> out;
        out.swap(m_events);
        return out;
    }

private:
    static int OnEvent(uint32_t msgId, uint64_t event, int64_t parameter, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<EventRecorder*>(user);
        Event e{event, parameter};
        if (msgId != 77) e.event = 0;
        if (event == av_device::kVideoDeviceEventWndSize) {
            const auto* size = reinterpret_cast<const uint16_t*>(parameter);
            e.width = size[0];
            e.height = size[1];
        }
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_events.push_back(e);
        return 1;
    }
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

class VideoDeviceTest : public ModuleTest {
protected:
    IVideoEncSource* Source(CVideoDevice* device) { return static_cast<IVideoEncSource*>(device); }

    // The process's device manager, held until the end of the test.
    av_device::CGlobalDeviceManager* Manager() {
        if (m_manager == nullptr) {
            auto* env = static_cast<IAVEnv*>(Make(CLSID_AVEnv, IID_IAVEnv));
            if (env == nullptr) return nullptr;
            IAVDevManager* manager = nullptr;
            EXPECT_EQ(env->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&manager)), S_OK);
            if (manager == nullptr) return nullptr;
            m_made.push_back(manager);
            m_manager = dynamic_cast<av_device::CGlobalDeviceManager*>(manager);
        }
        return m_manager;
    }
    // A device capturing into `sink` (user data 1) beside a second capture device in slot 1 (the
    // manager owns that adapter from then on), its events recorded from then on; null when a step
    // failed.
    CVideoDevice* CapturingBesideASecondDevice() {
        CVideoDevice* device = MakeDevice();
        EXPECT_NE(device, nullptr);
        EXPECT_NE(Manager(), nullptr);
        if (device == nullptr || Manager() == nullptr) return nullptr;
        EXPECT_EQ(Manager()->AddVideoDevSourceExternal(new WVideo::VideoDevSourceOutWriteAdapter, L"Second", L"second"),
                  2);
        EXPECT_EQ(device->AddDataSink(&sink, 1), S_OK);
        EXPECT_TRUE(device->IsCapturing());
        m_notify = events.Notify();
        EXPECT_EQ(device->SetEventNotify(&m_notify), S_OK);
        return HasFailure() ? nullptr : device;
    }

    av_device::CGlobalDeviceManager* m_manager = nullptr;
    WBASE_NOTIFY m_notify{};
    // Outlive the devices, which the fixture releases after the test.
    EventRecorder events;
    RecordingVideoSink sink, a, b;
};

TEST_F(VideoDeviceTest, ASinkStartsCaptureWithTheDefaultsAndItsRemovalStopsIt) {
    auto* itf = static_cast<IVideoDevice*>(Make(CLSID_VideoDevice, IID_IVideoDevice));
    ASSERT_NE(itf, nullptr);
    auto* device = static_cast<CVideoDevice*>(itf);
    EXPECT_NE(device->GetStmID(), 0u);
    WBASE_NOTIFY notify = events.Notify();
    ASSERT_EQ(device->SetEventNotify(&notify), S_OK);
    ASSERT_FALSE(device->IsCapturing());

    ASSERT_EQ(device->AddDataSink(&sink, 5), S_OK);
    ASSERT_TRUE(device->IsCapturing());
    Video_Param got{};
    ASSERT_EQ(device->GetParam(&got), S_OK);
    EXPECT_EQ(got.CapParam.nCapDevIndex, 0);
    EXPECT_EQ(got.CapParam.nWidth, 320);
    EXPECT_EQ(got.CapParam.nHeight, 240);
    EXPECT_EQ(got.CapParam.nFrameRate, 15);
    EXPECT_EQ(got.EncParam.nEncoderID, 3);
    EXPECT_EQ(got.EncParam.nBitRate, 256000);
    // The processor was configured from the source's description.
    EXPECT_TRUE(device->WithProcessor([](WVideo::CVideoProcessor* p) {
        return p != nullptr && p->CaptureFormat().biWidth == 320 && p->CaptureFormat().biHeight == 240;
    }));
    std::vector<EventRecorder::Event> seen = events.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, av_device::kVideoDeviceEventStart);
    EXPECT_EQ(seen[0].parameter, 0);

    // The same sink again is one entry, with the first user data.
    ASSERT_EQ(device->AddDataSink(&sink, 6), S_OK);
    EXPECT_EQ(device->SinkCount(), 1u);
    EXPECT_TRUE(events.Take().empty());

    ASSERT_EQ(device->RemoveDataSink(&sink), S_OK);
    EXPECT_FALSE(device->IsCapturing());
    EXPECT_TRUE(device->WithProcessor([](WVideo::CVideoProcessor* p) { return p == nullptr; }));
    seen = events.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, av_device::kVideoDeviceEventStop);
    EXPECT_EQ(device->RemoveDataSink(&sink), kFail);
}

TEST_F(VideoDeviceTest, EncodedFramesReachEverySinkWhileForwardingIsOn) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddDataSink(&a, 11), S_OK);
    ASSERT_EQ(device->AddDataSink(&b, 22), S_OK);
    ASSERT_EQ(device->AddDataSink(&a, 33), S_OK);
    WriteGreyFrames(device, 320, 240, 4);
    ASSERT_GT(a.Count(), 0u);
    ASSERT_EQ(a.Count(), b.Count());
    for (const auto& f : a.Frames()) EXPECT_EQ(f.user, 11u);
    for (const auto& f : b.Frames()) EXPECT_EQ(f.user, 22u);
    const auto first = a.Frames().front();
    VideoFrameInfo info;
    ASSERT_TRUE(ReadVideoFrame(first.bytes.data(), first.bytes.size(), &info));
    EXPECT_TRUE(first.key);

    // Forwarding off: the encoder goes on, the sinks get nothing.
    const size_t before = a.Count();
    ASSERT_EQ(Source(device)->SetEncSourceValue(0), S_OK);
    const uint32_t encoded = device->WithProcessor([](WVideo::CVideoProcessor* p) {
        return p->EncoderThread().FinishedPictures();
    });
    WriteGreyFrames(device, 320, 240, 4);
    EXPECT_GT(device->WithProcessor([](WVideo::CVideoProcessor* p) { return p->EncoderThread().FinishedPictures(); }),
              encoded);
    EXPECT_EQ(a.Count(), before);
    EXPECT_EQ(b.Count(), before);

    ASSERT_EQ(Source(device)->SetEncSourceValue(1), S_OK);
    ASSERT_EQ(device->RemoveDataSink(&b), S_OK);
    WriteGreyFrames(device, 320, 240, 4);
    EXPECT_GT(a.Count(), before);
    EXPECT_EQ(b.Count(), before);
}

TEST_F(VideoDeviceTest, SetParamReconfiguresInPlaceAndRestartsOnlyForAnotherKnownDevice) {
    CVideoDevice* device = CapturingBesideASecondDevice();
    ASSERT_NE(device, nullptr);
    IVideoDevSource* const first = Manager()->GetVideoDevSource(0);

    struct Case {
        const char* what;
        int32_t index;
        int32_t width;
        std::vector<uint64_t> events;
        IVideoDevSource* source;
    };
    const Case cases[] = {
        {"same device, new size", 0, 640, {}, first},
        {"an index no slot has", 9, 480, {}, first},
        {"the index of a free slot", 3, 400, {}, first},
        {"another known device", 1, 320,
         {av_device::kVideoDeviceEventStop, av_device::kVideoDeviceEventStart}, Manager()->GetVideoDevSource(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Video_Param param{};
        ASSERT_EQ(device->GetParam(&param), S_OK);
        param.CapParam.nCapDevIndex = c.index;
        param.CapParam.nWidth = c.width;
        param.CapParam.nHeight = c.width * 3 / 4;
        param.EncParam.nEncoderMode = 0;
        EXPECT_EQ(device->SetParam(&param), S_OK);
        EXPECT_TRUE(device->IsCapturing());
        std::vector<uint64_t> kinds;
        for (const auto& e : events.Take()) kinds.push_back(e.event);
        EXPECT_EQ(kinds, c.events);
        Video_Param now{};
        ASSERT_EQ(device->GetParam(&now), S_OK);
        EXPECT_EQ(now.CapParam.nWidth, c.width);
        EXPECT_EQ(now.EncParam.nEncoderMode, 1) << "SetParam always asks for constant bit rate";
        CamPara para{};
        ASSERT_EQ(c.source->GetParam(&para), S_OK);
        EXPECT_EQ(para.param.CapParam.nWidth, c.width) << "the source in use was not given the parameters";
    }
}

TEST_F(VideoDeviceTest, SenderCallsNeverWaitForTheDeviceLock) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddDataSink(&sink, 1), S_OK);

    std::promise<void> held, release;
    std::thread holder([&] {
        device->DeviceLock().Lock();
        held.set_value();
        release.get_future().wait();
        device->DeviceLock().UnLock();
    });
    held.get_future().wait();
    std::atomic<bool> done{false};
    struct Answers {
        HRESULT bitRate, svc, keyFrame, window, getParam;
        Video_Param param;
    } answers{};
    std::thread caller([&] {
        answers.bitRate = Source(device)->SetVideoBitRate(500000);
        answers.svc = Source(device)->EnableSvcEncode(true);
        answers.keyFrame = Source(device)->ForceEncodeVideoKeyFrame();
        answers.window = Source(device)->AdjustVideoParamByWndSize(160, 120);
        answers.getParam = Source(device)->GetParam(&answers.param);
        done = true;
    });
    const bool answered = zmtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(20));
    release.set_value();
    holder.join();
    caller.join();
    ASSERT_TRUE(answered) << "a sender call waited for the device lock";
    EXPECT_EQ(answers.bitRate, kFail);
    EXPECT_EQ(answers.svc, kFail);
    EXPECT_EQ(answers.keyFrame, kFail);
    EXPECT_EQ(answers.window, kFail);
    EXPECT_EQ(answers.getParam, S_OK);
    EXPECT_EQ(answers.param.CapParam.nWidth, 320);
    EXPECT_EQ(answers.param.EncParam.nBitRate, 256000);

    // With the lock free they reach the processor.
    EXPECT_EQ(Source(device)->SetVideoBitRate(500000), S_OK);
    EXPECT_EQ(Source(device)->EnableSvcEncode(false), S_OK);
    EXPECT_EQ(Source(device)->ForceEncodeVideoKeyFrame(), HRESULT(1));
}

// A slow pre-processing step (the capture-frame callback runs inside it, on the processor thread
// under the processor's lock), held here until the test lets it go: meanwhile every frame the
// camera writes returns at once, and the sender's bit-rate, SVC and key-frame calls get through
// (waiting at most for the frame in hand) instead of failing on a busy device lock.
TEST_F(VideoDeviceTest, ASlowFrameNeitherStallsTheCameraNorStarvesTheSender) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddDataSink(&sink, 1), S_OK);
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int entered = 0;
        static int OnFrame(void* user, VideoFrame*) {
            auto* g = static_cast<Gate*>(user);
            std::unique_lock<std::mutex> lock(g->mutex);
            ++g->entered;
            g->changed.notify_all();
            g->changed.wait_for(lock, std::chrono::seconds(30), [g] { return g->open; });
            return 0;
        }
        void Open() {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            changed.notify_all();
        }
        int Entered() {
            std::lock_guard<std::mutex> lock(mutex);
            return entered;
        }
    } gate;
    ASSERT_EQ(device->SetCaptureVideoFrameCallback(&gate, &Gate::OnFrame), S_OK);
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 0x80);
    std::mutex clockMutex;  // the camera thread and this one move the test clock
    auto write = [&](int i) {
        {
            std::lock_guard<std::mutex> lock(clockMutex);
            WBASELIB::TestClock::Advance(67);
        }
        VideoFrame frame = I420Frame(picture, 320, 240, i);
        return device->WriteVideoFrame(&frame);
    };
    // The rate control refuses the first frame of its window: frames until one is in the step.
    int next = 0;
    while (next < 5 && gate.Entered() == 0) {
        ASSERT_EQ(write(next++), S_OK);
        zmtest::WaitUntil(
            [&] {
                return gate.Entered() > 0 || device->WithProcessor([](WVideo::CVideoProcessor* p) {
                    return p->ProcessedFrames() >= p->AcceptedFrames();
                });
            },
            std::chrono::seconds(20));
    }
    ASSERT_EQ(gate.Entered(), 1) << "no frame reached the pre-processing";

    std::atomic<int> written{0};
    std::thread camera([&] {
        for (int i = next; i < next + 10; ++i)
            if (write(i) == S_OK) ++written;
    });
    const bool cameraWentOn = zmtest::WaitUntil([&] { return written.load() == 10; }, std::chrono::seconds(20));
    HRESULT bitRate = kFail, svc = kFail, keyFrame = kFail;
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        bitRate = Source(device)->SetVideoBitRate(500000);
        svc = Source(device)->EnableSvcEncode(false);
        keyFrame = Source(device)->ForceEncodeVideoKeyFrame();
        answered = true;
    });
    // The frame is let go once the sender has answered (a refusal) or, with the camera done,
    // holds the device lock on its way into the processor.
    auto deviceBusy = [&] {
        if (!device->DeviceLock().TryLock()) return true;
        device->DeviceLock().UnLock();
        return false;
    };
    zmtest::WaitUntil([&] { return answered.load() || (written.load() == 10 && deviceBusy()); },
                      std::chrono::seconds(20));
    gate.Open();
    camera.join();
    sender.join();
    EXPECT_TRUE(cameraWentOn) << "the camera waited for the frame being processed";
    EXPECT_EQ(bitRate, S_OK);
    EXPECT_EQ(svc, S_OK);
    EXPECT_EQ(keyFrame, HRESULT(1));
    EXPECT_TRUE(WaitIdle(device));
    EXPECT_EQ(device->SetCaptureVideoFrameCallback(nullptr, nullptr), S_OK);
    WriteGreyFrames(device, 320, 240, 2);
    EXPECT_TRUE(device->IsCapturing());
}

// The sender's calls and capture stops and starts race the camera's frames (the thread sanitizer
// watches); a stop waits for the frame inside the pre-processing: it never returns while that
// frame is still in the processor.
TEST_F(VideoDeviceTest, SenderCallsAndStopsRaceTheCameraFrames) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddDataSink(&sink, 1), S_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread camera([&] {
        std::vector<uint8_t> picture(320 * 240 * 3 / 2, 0x80);
        for (int64_t i = 0; !stop.load(); ++i) {
            WBASELIB::TestClock::Advance(67);  // the only thread moving the clock until the stop
            VideoFrame frame = I420Frame(picture, 320, 240, i);
            if (device->WriteVideoFrame(&frame) == S_OK) written.fetch_add(1);
            std::this_thread::yield();
        }
    });
    std::thread sender([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            Source(device)->SetVideoBitRate(i % 2 == 0 ? 100000 : 400000);
            Source(device)->EnableSvcEncode(i % 3 == 0);
            Source(device)->ForceEncodeVideoKeyFrame();
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(device->RemoveDataSink(&sink), S_OK);
        EXPECT_FALSE(device->IsCapturing());
        ASSERT_EQ(device->AddDataSink(&sink, 1), S_OK);
        EXPECT_TRUE(device->IsCapturing());
        const int before = written.load();
        EXPECT_TRUE(zmtest::WaitUntil([&] { return written.load() > before + 1; }));
    }
    stop = true;
    camera.join();
    sender.join();

    // A frame held inside the pre-processing while the capture stops.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int entered = 0;
        std::atomic<bool> stopReturned{false};
        std::atomic<int> exitsAfterStop{0};
        static int OnFrame(void* user, VideoFrame*) {
            auto* g = static_cast<Gate*>(user);
            std::unique_lock<std::mutex> lock(g->mutex);
            ++g->entered;
            g->changed.notify_all();
            g->changed.wait_for(lock, std::chrono::seconds(30), [g] { return g->open; });
            if (g->stopReturned.load()) ++g->exitsAfterStop;
            return 0;
        }
        int Entered() {
            std::lock_guard<std::mutex> lock(mutex);
            return entered;
        }
    } gate;
    ASSERT_EQ(device->SetCaptureVideoFrameCallback(&gate, &Gate::OnFrame), S_OK);
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 0x80);
    for (int i = 0; i < 20 && gate.Entered() == 0; ++i) {
        WBASELIB::TestClock::Advance(67);
        VideoFrame frame = I420Frame(picture, 320, 240, 1000 + i);
        ASSERT_EQ(device->WriteVideoFrame(&frame), S_OK);
        zmtest::WaitUntil([&] { return gate.Entered() > 0; }, std::chrono::milliseconds(200));
    }
    ASSERT_EQ(gate.Entered(), 1) << "no frame reached the pre-processing";
    std::thread stopper([&] {
        device->RemoveDataSink(&sink);
        gate.stopReturned = true;
    });
    zmtest::WaitUntil([&] { return gate.stopReturned.load(); }, std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }
    stopper.join();
    EXPECT_EQ(gate.exitsAfterStop.load(), 0) << "the stop returned while the frame was in the processor";
    EXPECT_FALSE(device->IsCapturing());
    EXPECT_EQ(device->SetCaptureVideoFrameCallback(nullptr, nullptr), S_OK);
}

TEST_F(VideoDeviceTest, EnableRestartsARunningCaptureAndTheWindowSizeIsAnnounced) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddDataSink(&sink, 1), S_OK);
    WBASE_NOTIFY notify = events.Notify();
    ASSERT_EQ(device->SetEventNotify(&notify), S_OK);

    ASSERT_EQ(device->Enable(false), S_OK);
    EXPECT_TRUE(device->IsCapturing()) << "the sink still wants the capture";
    std::vector<uint64_t> kinds;
    for (const auto& e : events.Take()) kinds.push_back(e.event);
    EXPECT_EQ(kinds, (std::vector<uint64_t>{av_device::kVideoDeviceEventStop, av_device::kVideoDeviceEventStart}));
    ASSERT_EQ(device->Enable(false), S_OK);
    EXPECT_TRUE(events.Take().empty());

    EXPECT_EQ(device->AdjustVideoParamByWndSize(640, 360), HRESULT(1));
    std::vector<EventRecorder::Event> seen = events.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, av_device::kVideoDeviceEventWndSize);
    EXPECT_EQ(seen[0].width, 640);
    EXPECT_EQ(seen[0].height, 360);
}

TEST_F(VideoDeviceTest, BadInputAndCaptureOnlyCallsWhileIdleGetClearAnswers) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IVideoEncSource* source = Source(device);
    RecordingVideoSink stranger;
    wchar_t name[64];
    int32_t type = 0;
    long colour = 0;
    uint32_t stat = 0;
    std::vector<uint8_t> bytes(320 * 240 * 3 / 2);
    VideoFrame frame{320, 240, kFourCCI420, 0, bytes.data(), uint32_t(bytes.size()), 0, 0, nullptr};
    const struct {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    } rows[] = {
        {"StartCapture null", [&] { return device->StartCapture(nullptr); }, kPointer},
        {"SetParam null", [&] { return device->SetParam(nullptr); }, kPointer},
        {"GetParam null", [&] { return device->GetParam(nullptr); }, kPointer},
        {"GetCapabilities null", [&] { return source->GetCapabilities(nullptr); }, kPointer},
        {"GetVideoColor null", [&] { return device->GetVideoColor(0, nullptr); }, kPointer},
        {"GetVideoInputInfo null name", [&] { return device->GetVideoInputInfo(0, nullptr, 64, &type); }, kPointer},
        {"GetVideoInputInfo null type", [&] { return device->GetVideoInputInfo(0, name, 64, nullptr); }, kPointer},
        {"AddDataSink null", [&] { return device->AddDataSink(nullptr, 0); }, kPointer},
        {"WriteVideoFrame null", [&] { return device->WriteVideoFrame(nullptr); }, kPointer},
        {"SetEventNotify null", [&] { return device->SetEventNotify(nullptr); }, kFail},
        {"RemoveDataSink unknown", [&] { return device->RemoveDataSink(&stranger); }, kFail},
        {"SetText", [&] { return device->SetText(L"x"); }, kFail},
        {"SetText2", [&] { return device->SetText2(L"x", 0, 1, 1, 0, 0); }, kFail},
        {"SetText3", [&] { return device->SetText3(0, L"x", 0, 1, 1, 0, 0); }, kFail},
        {"SetUseExternalImageData", [&] { return device->SetUseExternalImageData(tagBITMAPINFOHEADER{}); }, kFail},
        {"ShowPropertyPage", [&] { return device->ShowPropertyPage(nullptr); }, kFail},
        {"ShowConfigPage", [&] { return device->ShowConfigPage(nullptr); }, kFail},
        {"ShowCrossbar", [&] { return device->ShowCrossbar(nullptr); }, kFail},
        {"GetVideoInputInfo", [&] { return device->GetVideoInputInfo(0, name, 64, &type); }, kFail},
        {"GetVideoColor", [&] { return device->GetVideoColor(0, &colour); }, kFail},
        {"SetVideoColor", [&] { return device->SetVideoColor(0, 1); }, kFail},
        {"SetVideoInput", [&] { return device->SetVideoInput(0, 1, true); }, kFail},
        {"SetVideoBitRate", [&] { return source->SetVideoBitRate(100000); }, kFail},
        {"EnableSvcEncode", [&] { return source->EnableSvcEncode(true); }, kFail},
        {"ForceEncodeVideoKeyFrame", [&] { return source->ForceEncodeVideoKeyFrame(); }, kFail},
        {"SetBandwidthAdaptationRangeChangeCallBack",
         [&] { return source->SetBandwidthAdaptationRangeChangeCallBack(nullptr); }, kFail},
        {"SetMinBitrate", [&] { return device->SetMinBitrate(1000); }, kFail},
        {"AdjustVideoParamByWndSize", [&] { return device->AdjustVideoParamByWndSize(10, 10); }, kFail},
        {"StartSendStats", [&] { return device->StartSendStats(); }, kFail},
        {"StopSendStats", [&] { return device->StopSendStats(); }, kFail},
        {"GetSendStats", [&] { return device->GetSendStats(&stat, &stat, &stat, &stat, &stat, &stat); }, kFail},
        {"WriteVideoSample", [&] { return device->WriteVideoSample(1.0, bytes.data(), long(bytes.size())); }, kFail},
        {"WriteVideoFrame", [&] { return device->WriteVideoFrame(&frame); }, kFail},
        {"StopCapture while idle", [&] { return device->StopCapture(); }, S_OK},
        {"OnSenderNotify", [&] { return source->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_SEND); }, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.call(), row.expected);
    }
    EXPECT_EQ(device->GetVideoInputCount(), 0);
    EXPECT_FALSE(device->IsCapturing());
    VideoEncSourceCaps caps{7};
    EXPECT_EQ(source->GetCapabilities(&caps), S_OK);
    EXPECT_EQ(caps.dwFlags, 0u);
    EXPECT_EQ(device->GetCapDevicesCount(), 1);
}

// Sinks come and go on other threads while frames are written and the sender adjusts the bit
// rate: no call reaches a sink after its removal returned, nothing deadlocks.
TEST_F(VideoDeviceTest, SinksComeAndGoWhileFramesAreEncoded) {
    CVideoDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddDataSink(&sink, 1), S_OK);

    class CheckedSink : public IVideoDataSink {
    public:
        HRESULT OnVideoData(uint64_t, unsigned char*, uint32_t, bool) override {
            if (!registered.load()) late = true;
            ++calls;
            return 0;
        }
        std::atomic<bool> registered{false};
        std::atomic<bool> late{false};
        std::atomic<int> calls{0};
    };
    CheckedSink sinks[3];
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (CheckedSink& s : sinks)
        threads.emplace_back([&, sink = &s] {
            while (!stop.load()) {
                sink->registered = true;
                device->AddDataSink(sink, 9);
                std::this_thread::yield();
                device->RemoveDataSink(sink);
                sink->registered = false;
            }
        });
    threads.emplace_back([&] {
        uint32_t rate = 100000;
        while (!stop.load()) {
            Source(device)->SetVideoBitRate(rate);
            rate = rate == 100000 ? 400000 : 100000;
            std::this_thread::yield();
        }
    });
    WriteGreyFrames(device, 320, 240, 30);
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_TRUE(device->IsCapturing());
    EXPECT_GT(sink.Count(), 0u);
    for (CheckedSink& s : sinks) EXPECT_FALSE(s.late.load());
}

// Two devices capturing the same camera share its capture source. Frames are written into both
// while one of them stops and starts its capture again and again: no frame is handed to a
// processor that is gone, and nothing races (the address and thread sanitizers watch).
TEST_F(VideoDeviceTest, TwoDevicesOnOneCameraStartAndStopWhileBothWrite) {
    CVideoDevice* first = MakeDevice();
    CVideoDevice* second = MakeDevice();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->AddDataSink(&a, 1), S_OK);
    ASSERT_EQ(second->AddDataSink(&b, 2), S_OK);
    ASSERT_TRUE(first->IsCapturing());
    ASSERT_TRUE(second->IsCapturing());

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    const auto writer = [&](CVideoDevice* device) {
        std::vector<uint8_t> picture(320 * 240 * 3 / 2, 0x80);
        for (int64_t i = 0; !stop.load(); ++i) {
            VideoFrame frame = I420Frame(picture, 320, 240, i);
            if (device->WriteVideoFrame(&frame) == S_OK) written.fetch_add(1);
            std::this_thread::yield();
        }
    };
    std::thread one(writer, first), two(writer, second);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(second->RemoveDataSink(&b), S_OK);
        EXPECT_FALSE(second->IsCapturing());
        ASSERT_EQ(second->AddDataSink(&b, 2), S_OK);
        EXPECT_TRUE(second->IsCapturing());
        const int before = written.load();
        EXPECT_TRUE(zmtest::WaitUntil([&] { return written.load() > before + 1; }));
    }
    stop = true;
    one.join();
    two.join();
    EXPECT_TRUE(first->IsCapturing());
    EXPECT_TRUE(second->IsCapturing());
}

}  // namespace

// Renders made without a window (texture capture's render, or one whose window comes later) are
// ids without a proxy: each can be removed, and removing the last one stops the capture.
TEST_F(VideoDeviceTest, WindowlessRendersKeepTheCaptureUntilTheLastIsRemoved) {
    WBASE_NOTIFY notify = events.Notify();
    const struct {
        const char* what;
        uint32_t csp;
        int renders;
    } cases[] = {
        {"texture capture, one render", kVideoCspTexture, 1},
        {"texture capture, two renders", kVideoCspTexture, 2},
        {"I420 capture, renders without a window", kVideoCspI420, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* itf = static_cast<IVideoDevice*>(Make(CLSID_VideoDevice, IID_IVideoDevice));
        ASSERT_NE(itf, nullptr);
        auto* device = static_cast<CVideoDevice*>(itf);
        Video_Param param = MakeDefaultVideoParam();
        param.CapParam.nVideoCsp = c.csp;
        ASSERT_EQ(device->SetParam(&param), S_OK);
        std::vector<uint32_t> ids;
        for (int i = 0; i < c.renders; ++i) {
            uint32_t id = 0;
            ASSERT_EQ(device->AddRender(nullptr, &notify, &id), S_OK);
            ids.push_back(id);
            EXPECT_TRUE(device->IsCapturing());
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(device->RemoveRender(ids[i]), S_OK) << "render " << ids[i];
            EXPECT_EQ(device->IsCapturing(), i + 1 < ids.size()) << "after removing render " << ids[i];
        }
        for (uint32_t id : ids) EXPECT_EQ(device->RemoveRender(id), kFail) << "render " << id << " again";
    }
}

// StartCapture on a running device with another capture device's index moves the capture to
// that device, as SetParam with that index does.
TEST_F(VideoDeviceTest, StartCaptureWhileCapturingMovesToAnotherDevice) {
    CVideoDevice* device = CapturingBesideASecondDevice();
    ASSERT_NE(device, nullptr);

    Video_Param param{};
    ASSERT_EQ(device->GetParam(&param), S_OK);
    param.CapParam.nCapDevIndex = 1;
    param.CapParam.nWidth = 640;
    param.CapParam.nHeight = 480;
    EXPECT_EQ(device->StartCapture(&param), S_OK);
    EXPECT_TRUE(device->IsCapturing());
    std::vector<int64_t> seen;
    for (const auto& e : events.Take()) seen.push_back(int64_t(e.event) * 100 + e.parameter);
    EXPECT_EQ(seen, (std::vector<int64_t>{av_device::kVideoDeviceEventStart * 100 + 1,
                                          av_device::kVideoDeviceEventStop * 100 + 0,
                                          av_device::kVideoDeviceEventStart * 100 + 1}));
    CamPara para{};
    ASSERT_EQ(Manager()->GetVideoDevSource(1)->GetParam(&para), S_OK);
    EXPECT_EQ(para.param.CapParam.nWidth, 640) << "the second device was not started";
    ASSERT_EQ(Manager()->GetVideoDevSource(0)->GetParam(&para), S_OK);
    EXPECT_NE(para.param.CapParam.nCapDevIndex, 1) << "the first device was handed the second one's index";
}
