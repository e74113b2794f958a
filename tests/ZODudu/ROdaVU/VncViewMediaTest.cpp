// The screen-share viewer in media mode: the host in media mode with the fake media sender, the
// render manager with the fake media receiver between them; the test's thread moves the packets.
// Also the viewer and the render manager alone, with hand-made media payloads. Time is the test
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <mutex>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "ZODudu/ROdaVU/VNCRenderManager.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Video.h"
#include "tests/ZODudu/ROdaVU/ViewerRig.h"
#include "tests/peers/media/FakeMediaReceiver.h"

namespace {

using namespace viewrig;
using hosttest::HostEvents;
using std::chrono::milliseconds;
namespace TestClock = WBASELIB::TestClock;

// A data packet of the framing: id 0x1304, sequence, count, index, bytes.
std::vector<uint8_t> DataPacket(uint16_t seq, const std::string& bytes, uint8_t count = 1, uint8_t index = 0) {
    std::vector<uint8_t> p{0x04, 0x13, uint8_t(seq), uint8_t(seq >> 8), count, index};
    p.insert(p.end(), bytes.begin(), bytes.end());
    return p;
}

// The render manager, one render id with its viewer, the fake receiver and, when asked, the host
// in media mode with the fake sender.
struct MediaViewRig {
    explicit MediaViewRig(uint32_t renderMode = 2) {
        EXPECT_EQ(WDllCreateComponent_DavEduzo(CLSID_VNCRenderManager, IID_IVNCRenderManager, nullptr, &Factory(),
                                               reinterpret_cast<void**>(&manager)),
                  S_OK);
        EXPECT_EQ(manager->QueryInterface(IID_IInnerVncViewRM, reinterpret_cast<void**>(&inner)), S_OK);
        WBASE_NOTIFY n = events.Record();
        VNCViewConfig_S config;
        EXPECT_EQ(manager->AddRender2(nullptr, &n, &renderId, &config), S_OK);
        EXPECT_EQ(manager->SetCustomRender(renderId, renderMode, &sink), S_OK);
        receiver = std::make_unique<mediapeer::FakeMediaReceiver>(manager, inner, renderId);
    }
    ~MediaViewRig() {
        sink.Release();
        host.api->StopHost();
        sender.Detach();
        if (source) source->Release();
        manager->RemoveRender(renderId);
        inner->Release();
        manager->Release();
    }
    // The host in media mode sharing the picture, its sink attached and the channel up.
    void StartHost() {
        WBASE_NOTIFY n = hostEvents.Record();
        ASSERT_EQ(host.api->Initialize(nullptr, &n, nullptr, nullptr), S_OK);
        ASSERT_EQ(host.api->QueryInterface(IID_IVideoEncSource, reinterpret_cast<void**>(&source)), S_OK);
        VNCHostConfig config = SharedScreenConfig();
        ASSERT_EQ(host.api->StartHostZbp(&config), S_OK);
        sender.Attach(source);
        ASSERT_EQ(sender.Up(), S_OK);
        ASSERT_TRUE(hostEvents.WaitFor(vnchost::kVncHostLoggedIn));
        ASSERT_EQ(sender.Deliver(hosttest::Feedback(1, 0, 0, 0)), S_OK);
    }
    void Move() {
        for (auto& p : sender.Take()) receiver->Write(p);
        for (auto& p : receiver->TakeSent()) sender.Deliver(p);
    }
    // Steps the clock 40 ms at a time, moving packets, until done holds.
    bool StepUntil(const std::function<bool()>& done, uint64_t limitMs = 60000) {
        for (uint64_t spent = 0; spent <= limitMs; spent += 40) {
            if (zmtest::WaitUntil(
                    [&] {
                        Move();
                        return done();
                    },
                    milliseconds(30)))
                return true;
            TestClock::Advance(40);
        }
        return done();
    }

    IVideoRenderManager* manager = nullptr;
    IInnerVncViewRM* inner = nullptr;
    uint32_t renderId = 0;
    HostEvents events;
    FrameSink sink;
    std::unique_ptr<mediapeer::FakeMediaReceiver> receiver;
    hosttest::MadeHost host;
    HostEvents hostEvents;
    mediapeer::FakeMediaSender sender;
    IVideoEncSource* source = nullptr;
};

class VncViewMedia : public ::testing::Test {
protected:
    void SetUp() override {
        TestClock::Install(true);
        rfb::VideoEncoder::forceKeyFrame.setParam(false);
    }
    void TearDown() override { TestClock::Uninstall(); }

    static bool GoodPicture(FrameSink& sink) {
        if (sink.Frames() == 0) return false;
        const zmtest::I420Picture last = sink.Last();
        return last.width == kShareW && last.height == kShareH && zmtest::PsnrY(SharedI420(), last) >= 30;
    }
};

TEST_F(VncViewMedia, ReceivedPayloadsShowTheSharedPicture) {
    MediaViewRig rig;
    EXPECT_EQ(rig.renderId, 1u);
    ASSERT_EQ(rig.receiver->Login(), S_OK);
    ASSERT_TRUE(rig.events.WaitFor(vncview::kVncViewLoggedIn));
    rig.StartHost();
    ASSERT_TRUE(rig.StepUntil([&] { return GoodPicture(rig.sink); }));
    WritePng(rig.sink.Last(), "view_media");
    // The receiver heard of the key frame and of the first frame drawn.
    const auto ev = rig.receiver->Events();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[0], std::make_pair(int32_t(COMMON_EVENT_FIRST_DECODED), 1u));
    EXPECT_EQ(ev[1], std::make_pair(int32_t(COMMON_EVENT_FIRST_PRESENTED), 1u));

    // Statistics over two seconds of the test clock: a rate and the picture's size.
    VideoRender_State state{};
    ASSERT_TRUE(rig.StepUntil([&] {
        EXPECT_EQ(rig.manager->GetState(rig.renderId, &state), S_OK);
        return state.dwWidth != 0;
    }));
    EXPECT_GT(state.nFrameRate, 0);
    EXPECT_GT(state.nBitrate, 0);
    EXPECT_EQ(state.dwWidth, uint32_t(kShareW));
    EXPECT_EQ(state.dwHeight, uint32_t(kShareH));
    EXPECT_EQ(rig.events.Count(vncview::kVncViewClosed), 0);
    EXPECT_EQ(rig.events.Count(vncview::kVncViewBadData), 0);
}

TEST_F(VncViewMedia, DataSinkModeHandsOnCodedVideo) {
    MediaViewRig rig(1);
    ASSERT_EQ(rig.receiver->Login(), S_OK);
    rig.StartHost();
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.sink.Video().empty(); }));
    const auto video = rig.sink.Video();
    EXPECT_TRUE(rig.sink.Keys()[0]);
    ASSERT_GT(video[0].size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(video[0].begin(), video[0].begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rig.sink.Frames(), 0) << "nothing is decoded in data-sink mode";
}

// A message that waited more than 999 ms in the viewer's queue is decoded but not drawn: the
// viewer's thread is held in the sink while an update and a configuration wait; the clock moves
// past 999 ms before they are taken.
TEST_F(VncViewMedia, LateMessagesAreDecodedNotDrawn) {
    MediaViewRig rig;
    ASSERT_EQ(rig.receiver->Login(), S_OK);
    rig.StartHost();
    rig.sink.Hold();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.sink.Frames() >= 1; }));
    ASSERT_TRUE(rig.sink.WaitInFrame());
    // More updates while the thread is held, then a configuration as a marker behind them.
    const uint32_t before = rig.sender.Calls();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.sender.Calls() > before; }));
    VNCViewConfig_S marker;
    marker.nZoomPercent = 150;
    ASSERT_EQ(rig.manager->SetConfig(rig.renderId, &marker), S_OK);
    TestClock::Advance(1000);
    rig.sink.Release();
    VNCViewConfig_S seen;
    ASSERT_TRUE(zmtest::WaitUntil(
        [&] {
            rig.manager->GetConfig(rig.renderId, &seen);
            return seen.nZoomPercent == 150;
        },
        milliseconds(30000)));
    EXPECT_EQ(rig.sink.Frames(), 1) << "a late update was drawn";
    // Fresh updates are drawn again, the picture intact (the late frames were decoded).
    ASSERT_TRUE(rig.StepUntil([&] { return rig.sink.Frames() >= 2 && GoodPicture(rig.sink); }));
}

// Something other than the protocol's own exceptions thrown while an update is drawn (here the
// data sink runs out of memory) ends the viewer as bad data does: event 6, then 3; the process
// lives on.
TEST_F(VncViewMedia, AnyExceptionWhileDrawingEndsTheViewerNotTheProcess) {
    MediaViewRig rig;
    ASSERT_EQ(rig.receiver->Login(), S_OK);
    ASSERT_TRUE(rig.events.WaitFor(vncview::kVncViewLoggedIn));
    rig.sink.FailNext();
    rig.StartHost();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.events.Count(vncview::kVncViewClosed) > 0; }));
    EXPECT_EQ(rig.sink.Failed(), 1);
    EXPECT_EQ(rig.sink.Frames(), 0);
    std::vector<uint32_t> got;
    for (const auto& e : rig.events.All()) got.push_back(std::get<0>(e));
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 6, 3}));
    // The ended viewer draws nothing more while the host goes on sending.
    const uint32_t sent = rig.sender.Calls();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.sender.Calls() > sent; }));
    EXPECT_EQ(rig.sink.Frames(), 0);
}

// Session reports of the media receiver and the common data sink's removal.
TEST_F(VncViewMedia, SessionReportsAndSinkRemoval) {
    struct Case {
        const char* name;
        int32_t event;  // 0: the sink is removed first, then 4099
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"closed", 4099, {1, 3}},
        {"back after a break", 4102, {1, 6, 3}},
        {"sink removed", 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaViewRig rig;
        ASSERT_EQ(rig.receiver->Login(), S_OK);
        ASSERT_TRUE(rig.events.WaitFor(vncview::kVncViewLoggedIn));
        if (c.event == 0) {
            ASSERT_EQ(rig.receiver->Logout(), S_OK);
            ASSERT_EQ(rig.receiver->NotifySessionEvent(4099), S_OK);
            // Stopping waits for the viewer's thread: whatever it was going to report is done.
            ASSERT_EQ(rig.manager->RemoveRender(rig.renderId), S_OK);
        } else {
            ASSERT_EQ(rig.receiver->NotifySessionEvent(c.event), S_OK);
            ASSERT_TRUE(rig.events.WaitFor(c.want.back(), int(std::count(c.want.begin(), c.want.end(), c.want.back()))));
        }
        std::vector<uint32_t> got;
        for (const auto& e : rig.events.All()) got.push_back(std::get<0>(e));
        EXPECT_EQ(got, c.want);
        if (c.event == 4102) {
            const auto six = rig.events.Of(6).front();
            EXPECT_EQ(std::get<1>(six), 0u) << "the remote user id of a media-mode viewer";
            EXPECT_NE(std::get<2>(six), 0) << "the latest requested configuration";
        }
    }
}

// The viewer alone in media mode with hand-made payloads: sizes, login, a sequence gap.
TEST_F(VncViewMedia, MediaPayloadsAreCheckedAndAGapEndsTheViewer) {
    MadeViewer viewer;
    HostEvents events;
    WBASE_NOTIFY n = events.Record();
    ASSERT_EQ(viewer.api->Initialize(nullptr, &n), S_OK);
    const std::vector<uint8_t> six = DataPacket(1, "");
    EXPECT_EQ(viewer.api->WriteVncData(six.data(), 6), E_FAIL) << "not started";
    VNCViewConfig_S config;
    ASSERT_EQ(viewer.api->StartNoNetView(&config), S_OK);
    EXPECT_EQ(viewer.api->WriteVncData(six.data(), 6), E_FAIL) << "not logged in";
    // SetConfig before the login: event 2, taken at the login.
    config.nZoomPercent = 120;
    ASSERT_EQ(viewer.api->SetConfig(&config), S_OK);
    EXPECT_EQ(events.Count(vncview::kVncViewLoginFailed), 1);
    ASSERT_EQ(viewer.api->SetConfig(&config), S_OK);
    EXPECT_EQ(events.Count(vncview::kVncViewLoginFailed), 1) << "an unchanged configuration reports nothing";

    mediapeer::FakeMediaReceiver sinkOnly(nullptr, nullptr, 0);
    ASSERT_EQ(viewer.api->SetCommonDataSink(&sinkOnly), S_OK);
    EXPECT_EQ(events.Count(vncview::kVncViewLoggedIn), 1);

    // The viewer's version reply goes to the receiver; a gap in the sequence is bad data.
    const std::vector<uint8_t> version = DataPacket(1, "RFB 003.008\n");
    ASSERT_EQ(viewer.api->WriteVncData(version.data(), uint32_t(version.size())), S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !sinkOnly.TakeSent().empty(); }, milliseconds(30000)));
    const std::vector<uint8_t> gap = DataPacket(3, "\x01\x01");
    ASSERT_EQ(viewer.api->WriteVncData(gap.data(), uint32_t(gap.size())), S_OK);
    ASSERT_TRUE(events.WaitFor(vncview::kVncViewClosed));
    std::vector<uint32_t> got;
    for (const auto& e : events.All()) got.push_back(std::get<0>(e));
    EXPECT_EQ(got, (std::vector<uint32_t>{2, 1, 6, 3}));
    EXPECT_TRUE(viewer.impl->WorkerEnded());
    // Nothing more is queued for a viewer whose thread has ended.
    EXPECT_EQ(viewer.api->WriteVncData(version.data(), uint32_t(version.size())), E_FAIL);
    viewer.api->StopView();

    // Payload sizes: the 6-byte header and up to 64512 bytes.
    MadeViewer sized;
    ASSERT_EQ(sized.api->Initialize(nullptr, &n), S_OK);
    ASSERT_EQ(sized.api->StartNoNetView(&config), S_OK);
    ASSERT_EQ(sized.api->SetCommonDataSink(&sinkOnly), S_OK);
    struct Size {
        uint32_t length;
        HRESULT want;
    };
    for (const Size& s : {Size{5, E_FAIL}, Size{64519, E_FAIL}, Size{6, S_OK}, Size{64518, S_OK}}) {
        std::vector<uint8_t> p = DataPacket(1, "");
        p.resize(s.length, 'x');
        EXPECT_EQ(sized.api->WriteVncData(p.data(), s.length), s.want) << s.length;
    }
    EXPECT_EQ(sized.api->WriteVncData(nullptr, 6), E_FAIL);
    sized.api->StopView();
}

// A common data sink that can hold the viewer's thread in OnCommonData.
class HoldingSink : public ICommonDataSink {
public:
    HRESULT OnCommonData(uint64_t, unsigned char*, uint32_t) override {
        std::unique_lock<std::mutex> g(m_lock);
        m_inside = true;
        m_cv.notify_all();
        m_cv.wait(g, [&] { return !m_hold; });
        m_inside = false;
        return 0;
    }
    HRESULT OnEventCb(CommmonEventType, uint32_t, uint64_t) override { return 0; }
    void Hold() {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = true;
    }
    bool WaitInside() {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::seconds(30), [&] { return m_inside; });
    }
    void Release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = false;
        m_cv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_hold = false;
    bool m_inside = false;
};

// Payloads written while the viewer's thread is held pile up only to a bound: the writer then
// waits for room (nothing is dropped, so no sequence gap follows once the thread goes on), and a
// writer that waited kPayloadWaitMs of the tick clock is refused.
TEST_F(VncViewMedia, QueuedPayloadsAreBoundedAndTheWriterWaits) {
    for (const bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "the thread stays held" : "the thread goes on");
        MadeViewer viewer;
        HostEvents events;
        WBASE_NOTIFY n = events.Record();
        ASSERT_EQ(viewer.api->Initialize(nullptr, &n), S_OK);
        VNCViewConfig_S config;
        ASSERT_EQ(viewer.api->StartNoNetView(&config), S_OK);
        HoldingSink sink;
        ASSERT_EQ(viewer.api->SetCommonDataSink(&sink), S_OK);
        // The viewer answers the version on its thread, into the held sink.
        sink.Hold();
        const std::vector<uint8_t> version = DataPacket(1, "RFB 003.008\n");
        ASSERT_EQ(viewer.api->WriteVncData(version.data(), uint32_t(version.size())), S_OK);
        ASSERT_TRUE(sink.WaitInside());

        // Empty data packets in sequence: each is an empty block for the connection.
        const int total = vncview::kMaxQueuedPayloads + 40;
        std::atomic<int> accepted{0};
        std::atomic<bool> writerDone{false};
        HRESULT refused = S_OK;
        std::thread writer([&] {
            for (int i = 0; i < total; i++) {
                const std::vector<uint8_t> p = DataPacket(uint16_t(2 + i), "");
                const HRESULT hr = viewer.api->WriteVncData(p.data(), uint32_t(p.size()));
                if (hr != S_OK) {
                    refused = hr;
                    break;
                }
                ++accepted;
            }
            writerDone = true;
        });
        // The version's buffer is still out (its block is being handled): one room less.
        const int bound = vncview::kMaxQueuedPayloads - 1;
        ASSERT_TRUE(zmtest::WaitUntil([&] { return accepted.load() >= bound; }, milliseconds(30000)));
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_EQ(accepted.load(), bound) << "payloads beyond the bound were queued";
        EXPECT_FALSE(writerDone.load());
        if (giveUp) {
            // The writer may not have begun its wait yet: the clock moves until it gives up.
            ASSERT_TRUE(zmtest::WaitUntil(
                [&] {
                    TestClock::Advance(vncview::kPayloadWaitMs);
                    return writerDone.load();
                },
                milliseconds(30000)));
            EXPECT_EQ(refused, E_FAIL);
            EXPECT_EQ(accepted.load(), bound);
        }
        sink.Release();
        writer.join();
        if (!giveUp) {
            EXPECT_EQ(refused, S_OK);
            EXPECT_EQ(accepted.load(), total);
        }
        // A configuration behind the payloads: once it is applied, they were all handled.
        config.nZoomPercent = 170;
        ASSERT_EQ(viewer.api->SetConfig(&config), S_OK);
        VNCViewConfig_S seen;
        ASSERT_TRUE(zmtest::WaitUntil(
            [&] {
                viewer.api->GetConfig(&seen);
                return seen.nZoomPercent == 170;
            },
            milliseconds(30000)));
        EXPECT_FALSE(viewer.impl->WorkerEnded());
        EXPECT_EQ(events.Count(vncview::kVncViewBadData), 0) << "a payload was lost";
        viewer.api->StopView();
    }
}

// Removing a render while its viewer's thread is in the receiver's common data sink, waiting for
// a receiver thread that is itself calling the render manager: the removal waits for the viewer's
// thread without holding the manager's lock, so the receiver's call comes back (the id is gone)
// and everything ends.
TEST_F(VncViewMedia, RemovingARenderWhileTheReceiverCallsInDoesNotDeadlock) {
    // The sink waits until the receiver's other thread has made its call.
    class WaitingReceiver : public ICommonDataSink {
    public:
        HRESULT OnCommonData(uint64_t, unsigned char*, uint32_t) override {
            std::unique_lock<std::mutex> g(m_lock);
            m_entered = true;
            m_cv.notify_all();
            m_cv.wait(g, [&] { return m_open; });
            return 0;
        }
        HRESULT OnEventCb(CommmonEventType, uint32_t, uint64_t) override { return 0; }
        bool WaitEntered() {
            std::unique_lock<std::mutex> g(m_lock);
            return m_cv.wait_for(g, std::chrono::seconds(30), [&] { return m_entered; });
        }
        void Open() {
            std::lock_guard<std::mutex> g(m_lock);
            m_open = true;
            m_cv.notify_all();
        }

    private:
        std::mutex m_lock;
        std::condition_variable m_cv;
        bool m_entered = false;
        bool m_open = false;
    } receiver;

    IVideoRenderManager* manager = nullptr;
    ASSERT_EQ(WDllCreateComponent_DavEduzo(CLSID_VNCRenderManager, IID_IVNCRenderManager, nullptr, &Factory(),
                                           reinterpret_cast<void**>(&manager)),
              S_OK);
    uint32_t renderId = 0;
    VNCViewConfig_S config;
    HostEvents events;
    WBASE_NOTIFY n = events.Record();
    ASSERT_EQ(manager->AddRender2(nullptr, &n, &renderId, &config), S_OK);
    ASSERT_EQ(manager->AddCommonDataSink(renderId, &receiver), S_OK);

    // The viewer answers the version on its thread: into the sink, where it waits.
    std::vector<uint8_t> version = DataPacket(1, "RFB 003.008\n");
    ASSERT_EQ(manager->Write(renderId, version.data(), uint32_t(version.size()), nullptr), S_OK);
    ASSERT_TRUE(receiver.WaitEntered());

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        manager->RemoveRender(renderId);
        removed = true;
    });
    // Give the removal time to begin (it then waits for the viewer's thread); the receiver's
    // other thread writes the next payload and only then lets the sink return.
    std::this_thread::sleep_for(milliseconds(100));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::vector<uint8_t> next = DataPacket(2, "");
        manager->Write(renderId, next.data(), uint32_t(next.size()), nullptr);
        written = true;
        receiver.Open();
    });
    const bool ended = zmtest::WaitUntil([&] { return written.load() && removed.load(); }, milliseconds(30000));
    if (!ended) {
        // The threads are stuck for good: nothing after this can run.
        ADD_FAILURE() << "the removal and the receiver's call wait for each other";
        std::fflush(stdout);
        std::_Exit(1);
    }
    writer.join();
    remover.join();
    EXPECT_EQ(manager->Write(renderId, version.data(), uint32_t(version.size()), nullptr), E_FAIL) << "the id is gone";
    manager->Release();
}

// Configurations set while the viewer's thread applies earlier ones: the thread works on a copy
// taken under the viewer's lock (the ThreadSanitizer build reports a thread reading the record the
// owner is writing), and the last one wins.
TEST_F(VncViewMedia, ConfigurationsSetWhileTheThreadAppliesThem) {
    MadeViewer viewer;
    ASSERT_EQ(viewer.api->Initialize(nullptr, nullptr), S_OK);
    VNCViewConfig_S config;
    ASSERT_EQ(viewer.api->StartNoNetView(&config), S_OK);
    mediapeer::FakeMediaReceiver sinkOnly(nullptr, nullptr, 0);
    ASSERT_EQ(viewer.api->SetCommonDataSink(&sinkOnly), S_OK);
    for (int i = 1; i <= 300; i++) {
        config.nZoomPercent = i;
        config.rcView[2] = 1000 + i;
        ASSERT_EQ(viewer.api->SetConfig(&config), S_OK);
    }
    VNCViewConfig_S seen;
    ASSERT_TRUE(zmtest::WaitUntil(
        [&] {
            viewer.api->GetConfig(&seen);
            return seen.nZoomPercent == 300;
        },
        milliseconds(30000)));
    EXPECT_EQ(seen.rcView[2], 1300);
    EXPECT_FALSE(viewer.impl->WorkerEnded());
    viewer.api->StopView();
}

TEST_F(VncViewMedia, RenderManagerRefusesBadArgumentsAndUnknownIds) {
    IVideoRenderManager* manager = nullptr;
    ASSERT_EQ(WDllCreateComponent_DavEduzo(CLSID_VNCRenderManager, IID_IVNCRenderManager, nullptr, &Factory(),
                                           reinterpret_cast<void**>(&manager)),
              S_OK);
    auto* impl = dynamic_cast<vncview::CVNCRenderManager*>(manager);
    ASSERT_NE(impl, nullptr);
    WBASE_NOTIFY n{};
    VNCViewConfig_S config;
    uint32_t id = 0;
    EXPECT_EQ(manager->AddRender2(nullptr, nullptr, &id, &config), E_FAIL);
    EXPECT_EQ(manager->AddRender2(nullptr, &n, nullptr, &config), E_FAIL);
    EXPECT_EQ(manager->AddRender2(nullptr, &n, &id, nullptr), E_FAIL);
    EXPECT_EQ(impl->NextRenderId(), 1u);
    ASSERT_EQ(manager->AddRender2(nullptr, &n, &id, &config), S_OK);
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(manager->AddRender2(nullptr, &n, &id, &config), S_OK);
    EXPECT_EQ(id, 2u);

    const uint32_t unknown = 99;
    uint8_t byte = 0;
    VideoRender_State state{};
    VNCViewConfig_S out;
    EXPECT_EQ(manager->Write(unknown, &byte, 1, nullptr), E_FAIL);
    EXPECT_EQ(manager->GetState(unknown, &state), E_FAIL);
    EXPECT_EQ(manager->SetConfig(unknown, &config), E_FAIL);
    EXPECT_EQ(manager->GetConfig(unknown, &out), E_FAIL);
    EXPECT_EQ(manager->AddCommonDataSink(unknown, nullptr), E_FAIL);
    EXPECT_EQ(manager->RemoveCommonDataSink(unknown), E_FAIL);
    EXPECT_EQ(manager->SetCustomRender(unknown, 2, nullptr), E_FAIL);
    EXPECT_EQ(manager->SetRenderWnd(unknown, nullptr), E_FAIL);
    EXPECT_EQ(manager->SetRawDataCallback(unknown, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(manager->RemoveRender(unknown), S_OK);
    IInnerVncViewRM* inner = nullptr;
    ASSERT_EQ(manager->QueryInterface(IID_IInnerVncViewRM, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(inner->NotifySessionEvent(unknown, 4099), S_OK);
    inner->Release();
    // A known id: a payload the viewer refuses (not logged in) still answers 0.
    EXPECT_EQ(manager->Write(1, &byte, 1, nullptr), S_OK);
    EXPECT_EQ(manager->ReadLastFrame2(1, nullptr, 0, nullptr, nullptr), static_cast<HRESULT>(0x80004001));
    EXPECT_EQ(manager->Write2(1, nullptr), static_cast<HRESULT>(0x80004001));
    EXPECT_EQ(manager->StartRecvStats(1), E_FAIL);
    EXPECT_EQ(manager->RemoveRender(1), S_OK);
    EXPECT_EQ(manager->Write(1, &byte, 1, nullptr), E_FAIL) << "removed";
    ASSERT_EQ(manager->AddRender2(nullptr, &n, &id, &config), S_OK);
    EXPECT_EQ(id, 3u) << "ids are never reused";
    manager->RemoveRender(2);
    manager->RemoveRender(3);
    manager->Release();
}

}  // namespace

namespace {

// A picture whose key frame does not fit one framing packet: noise, 640 x 480.
constexpr int kNoisyW = 640;
constexpr int kNoisyH = 480;
const zmtest::I420Picture& NoisyI420() {
    static const zmtest::I420Picture p = zmtest::NoisePicture(kNoisyW, kNoisyH, 7);
    return p;
}
void* NoisyImageSource(int32_t* w, int32_t* h, int32_t* stride) {
    static std::vector<uint8_t> pixels = ToBgrx(NoisyI420());
    *w = kNoisyW;
    *h = kNoisyH;
    *stride = kNoisyW;
    return pixels.data();
}

// The whole road: the host in media mode, the media link, the render manager's viewer. The
// viewer's first key frame (a block of several packets) loses one packet on the way; the viewer
// reports the gap, asks the host for a key frame, and the picture is drawn within a second of
// the test clock, whichever packet was lost.
TEST_F(VncViewMedia, AKeyFrameThatLostAPacketIsAskedForAndThePictureComesBack) {
    enum Lost { kFirst, kMiddle, kLast };
    for (const Lost lost : {kFirst, kMiddle, kLast}) {
        SCOPED_TRACE(lost == kFirst ? "first packet" : lost == kMiddle ? "middle packet" : "last packet");
        MediaViewRig rig;
        ASSERT_EQ(rig.receiver->Login(), S_OK);
        ASSERT_TRUE(rig.events.WaitFor(vncview::kVncViewLoggedIn));
        WBASE_NOTIFY n = rig.hostEvents.Record();
        ASSERT_EQ(rig.host.api->Initialize(nullptr, &n, nullptr, nullptr), S_OK);
        ASSERT_EQ(rig.host.api->QueryInterface(IID_IVideoEncSource, reinterpret_cast<void**>(&rig.source)), S_OK);
        VNCHostConfig config;
        config.nShareMode = kVncShareRect;
        config.rcShare = {0, 0, kNoisyW, kNoisyH};
        config.imageSource = &NoisyImageSource;
        ASSERT_EQ(rig.host.api->StartHostZbp(&config), S_OK);
        rig.sender.Attach(rig.source);
        ASSERT_EQ(rig.sender.Up(), S_OK);
        ASSERT_TRUE(rig.hostEvents.WaitFor(vnchost::kVncHostLoggedIn));
        ASSERT_EQ(rig.sender.Deliver(hosttest::Feedback(1, 0, 0, 0)), S_OK);

        const int lostBefore = hosttest::Log().Count("Lost vnc block data,seqnum = ");
        const int askedBefore = hosttest::Log().Count("asking for a key frame");
        // Moves packets both ways; one packet of the first block sent in three or more is dropped.
        bool dropped = false;
        uint32_t droppedAt = 0;
        auto move = [&] {
            for (auto& p : rig.sender.Take()) {
                const bool data = p.size() > 6 && p[0] == 0x04 && p[1] == 0x13 && p[4] >= 3;
                const uint8_t index = lost == kFirst ? 0 : lost == kMiddle ? 1 : uint8_t(p[4] - 1);
                if (!dropped && data && p[5] == index) {
                    dropped = true;
                    droppedAt = WBASELIB::GetTickCount();
                    continue;
                }
                rig.receiver->Write(p);
            }
            for (auto& p : rig.receiver->TakeSent()) rig.sender.Deliver(p);
        };
        // Coded noise keeps some 18 dB; a picture not drawn from the key frame is near 11.
        auto good = [&] {
            return dropped && rig.sink.Frames() > 0 && zmtest::PsnrY(NoisyI420(), rig.sink.Last()) >= 15;
        };
        for (uint64_t spent = 0; !good() && spent <= 20000; spent += 20) {
            if (zmtest::WaitUntil(
                    [&] {
                        move();
                        return good();
                    },
                    milliseconds(30)))
                break;
            TestClock::Advance(20);
        }
        ASSERT_TRUE(dropped) << "no key frame was sent in three packets or more";
        ASSERT_TRUE(good()) << "the picture did not come back";
        EXPECT_LE(WBASELIB::GetTickCount() - droppedAt, 1000u);
        // The gap was reported once and a key frame asked for once.
        EXPECT_EQ(hosttest::Log().Count("Lost vnc block data,seqnum = ") - lostBefore, 1);
        EXPECT_EQ(hosttest::Log().Count("asking for a key frame") - askedBefore, 1);
        EXPECT_EQ(rig.events.Count(vncview::kVncViewClosed), 0);
    }
}

}  // namespace
