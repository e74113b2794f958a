// The screen-share host in media mode, through its module entry: the fake media sender is its
// data sink and reports the channel, the viewers' data and room to send; a viewer (our client on
// a framing processor of its own) is joined to it by the test's thread. Time is the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Video.h"
#include "tests/ZODudu/ROdaVU/HostRig.h"
#include "tests/peers/vnc/VncViewer.h"

namespace {

using namespace hosttest;
using sspeer::FramedRect;
using sspeer::h264Frame;
using sspeer::parseUpdate;
using std::chrono::milliseconds;
namespace TestClock = WBASELIB::TestClock;

const rfb::PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
constexpr uint32_t kPacketData = 64512;
constexpr uint32_t kUpdateOverhead = 25;  // update and rectangle headers, length words, codec header byte

struct MediaRig {
    explicit MediaRig(std::vector<rdr::S32> encodings = {rfb::encodingVideo})
        : viewer(std::make_unique<vncpeer::ViewerConnection>(rgb888, std::move(encodings))) {
        events.host = made.impl;
        WBASE_NOTIFY n = events.Record();
        EXPECT_EQ(made.api->Initialize(nullptr, &n, nullptr, nullptr), S_OK);
        EXPECT_EQ(made.api->QueryInterface(IID_IVideoEncSource, reinterpret_cast<void**>(&source)), S_OK);
    }
    ~MediaRig() {
        made.api->StopHost();
        sender.Detach();
        if (source) source->Release();
    }
    IVncHostMP& host() { return *made.api; }

    // Moves every waiting packet once: the host's to the viewer, the viewer's to the host.
    void Move() {
        for (auto& p : sender.Take()) viewer.processor.ProcessMsg(p.data(), uint32_t(p.size()));
        while (!viewer.outbox.packets.empty()) {
            sender.Deliver(viewer.outbox.packets.front());
            viewer.outbox.packets.pop_front();
        }
    }
    bool PumpUntil(const std::function<bool()>& done, milliseconds bound = milliseconds(20000)) {
        return zmtest::WaitUntil(
            [&] {
                Move();
                return done();
            },
            bound);
    }
    // Logged in, the viewer's handshake done.
    void Connect(const VNCHostConfig& config) {
        VNCHostConfig c = config;
        ASSERT_EQ(host().StartHostZbp(&c), S_OK);
        // As the media sender does once its media login succeeded: the sink, then the report.
        sender.Attach(source);
        ASSERT_EQ(sender.Up(), S_OK);
        ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLoggedIn));
        ASSERT_TRUE(PumpUntil([&] { return viewer.inSession(); })) << viewer.error;
    }
    // Steps the clock by step until done holds, moving packets; the test-clock time it took.
    uint64_t StepUntil(const std::function<bool()>& done, uint32_t step = 50, uint64_t limit = 60000) {
        uint64_t spent = 0;
        while (!done() && spent <= limit) {
            TestClock::Advance(step);
            spent += step;
            PumpUntil(done, milliseconds(30));
        }
        return spent;
    }
    void Write(const std::string& frame) {
        ASSERT_EQ(host().WriteRawH264(reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size())), S_OK);
    }
    void Feedback(uint16_t viewers, uint16_t flow) { ASSERT_EQ(sender.Deliver(hosttest::Feedback(viewers, 0, 0, flow)), S_OK); }

    MadeHost made;
    HostEvents events;
    mediapeer::FakeMediaSender sender;
    sspeer::FramedViewer viewer;
    IVideoEncSource* source = nullptr;
};

// The one update a block holds, with its H.264 rectangle's frame bytes.
::testing::AssertionResult HoldsFrame(const std::string& block, const std::string& frame, bool key) {
    int count = 0;
    std::vector<FramedRect> rects;
    std::string why;
    if (!parseUpdate(block, &count, &rects, &why)) return ::testing::AssertionFailure() << why;
    if (count != 1) return ::testing::AssertionFailure() << count << " rectangles";
    const FramedRect& r = rects[0];
    if (r.encoding != rfb::encodingVideo) return ::testing::AssertionFailure() << "encoding " << r.encoding;
    if (r.payload.size() < 5 || sspeer::u32At(r.payload, 0) != frame.size() + 1)
        return ::testing::AssertionFailure() << "codec length";
    if (uint8_t(r.payload[4]) != (key ? 0x31 : 0x30)) return ::testing::AssertionFailure() << "codec header";
    if (r.payload.substr(5) != frame) return ::testing::AssertionFailure() << "frame bytes differ";
    return ::testing::AssertionSuccess();
}

class VncHostMedia : public ::testing::Test {
protected:
    void SetUp() override {
        TestClock::Install(true);
        rfb::VideoEncoder::forceKeyFrame.setParam(false);
    }
    void TearDown() override {
        rfb::VideoEncoder::forceKeyFrame.setParam(false);
        TestClock::Uninstall();
    }
};

TEST_F(VncHostMedia, ChannelFrameRefusedWindowAndClose) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    EXPECT_EQ(rig.events.Of(vnchost::kVncHostLoggedIn).front(), HostEvents::Event(1, 0, 0));

    // The next push carries the frame, whole, as the only rectangle of one update.
    const std::string key = h264Frame(1000, true, '\x11');
    rig.Write(key);
    rig.StepUntil([&] { return !rig.viewer.blocks.empty(); });
    ASSERT_EQ(rig.viewer.blocks.size(), 1u);
    EXPECT_TRUE(HoldsFrame(rig.viewer.blocks[0], key, true));
    EXPECT_TRUE(rig.sender.AllUserValuesZero());

    // A full window: the packets wait in the host and leave, in order, once the session can send.
    const std::string big = h264Frame(3 * kPacketData, false, '\x22');  // four packets
    rig.sender.SetWindowFull(true);
    rig.Write(big);
    rig.StepUntil([&] { return rig.sender.Refused() >= 1; });
    ASSERT_EQ(rig.sender.Refused(), 1u);
    rig.StepUntil([] { return false; }, 100, 2500);  // more pushes, no new frame
    EXPECT_EQ(rig.sender.Refused(), 1u) << "nothing is retried before the session says so";
    EXPECT_EQ(rig.sender.Count(), 0u);
    rig.sender.SetWindowFull(false);
    ASSERT_EQ(rig.sender.SendReady(), S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.sender.Count() == 4; }, milliseconds(20000)));
    auto packets = rig.sender.Take();
    for (size_t i = 0; i < packets.size(); i++) {
        const auto& p = packets[i];
        ASSERT_GE(p.size(), 6u);
        EXPECT_EQ(p[0] | p[1] << 8, vncmp::VNCMP_DATA);
        EXPECT_EQ(p[2] | p[3] << 8, packets[0][2] | packets[0][3] << 8) << "one block, one sequence number";
        EXPECT_EQ(p[4], 4);
        EXPECT_EQ(p[5], i) << "packets in order";
        rig.viewer.processor.ProcessMsg(p.data(), uint32_t(p.size()));
    }
    ASSERT_EQ(rig.viewer.blocks.size(), 2u);
    EXPECT_TRUE(HoldsFrame(rig.viewer.blocks[1], big, false));

    // The channel closes: event 3, the connection goes; nothing is sent any more.
    ASSERT_EQ(rig.sender.Down(), S_OK);
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostClosed));
    rig.Write(h264Frame(500, true, '\x33'));
    rig.StepUntil([] { return false; }, 500, 4000);
    EXPECT_EQ(rig.sender.Count(), 0u);

    // Up again: a new connection starts its handshake with the server's version.
    ASSERT_EQ(rig.sender.Up(), S_OK);
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLoggedIn, 2));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.sender.Count() >= 1; }, milliseconds(20000)));
    const auto first = rig.sender.Take().front();
    ASSERT_EQ(first.size(), 6u + 12u);
    EXPECT_EQ(std::string(first.begin() + 6, first.end()), "RFB 003.008\n");
}

TEST_F(VncHostMedia, FirstPushAppliesTheLadder) {
    struct Case {
        int32_t bias;
        int fps;
        int quality;
        const char* line;
    };
    for (const Case& c : {Case{1, 7, 32, "adjust video param framerate:7, quality:32"},
                          Case{0, 5, 46, "adjust video param framerate:5, quality:46"}}) {
        SCOPED_TRACE(c.bias);
        rfb::VideoEncoder::frameRate.setParam(1);
        rfb::VideoEncoder::qualityLevel.setParam(1);
        const int before = Log().Count(c.line);
        MediaRig rig;
        rig.Connect(ShareConfig(kVncShareH264, 320, 240, c.bias));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return Log().Count(c.line) > before; }));
        EXPECT_EQ(int(rfb::VideoEncoder::frameRate), c.fps);
        EXPECT_EQ(int(rfb::VideoEncoder::qualityLevel), c.quality);
    }
}

TEST_F(VncHostMedia, FlowCommandsMoveTheLadderAndEmptyThePool) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240, 1));
    // Level 2 of the video ladder; a flow command 1 counts only after 15 s of an empty send queue.
    rig.Feedback(1, 1);
    rig.Feedback(1, 2);  // 2 -> 1
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLadder));
    EXPECT_EQ(rig.events.Of(8), std::vector<HostEvents::Event>{HostEvents::Event(8, 5, 32)})
        << "the early flow command 1 moved the ladder";

    TestClock::Advance(15001);
    struct Step {
        uint16_t flow;
        uint64_t fps;
        int64_t quality;
    };
    // 1 -> 2 -> 3 -> 4 -> 5, then halved: 2, 1, 0 and 0 again (still reported).
    const Step steps[] = {{1, 7, 32}, {1, 9, 32}, {1, 11, 33}, {1, 13, 33},
                          {2, 7, 32}, {2, 5, 32}, {2, 3, 32},  {2, 3, 32}};
    int seen = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(seen);
        for (char f : {'a', 'b', 'c'}) rig.Write(h264Frame(200, false, f));
        rig.Feedback(1, s.flow);
        ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLadder, ++seen));
        EXPECT_EQ(rig.events.Of(8).back(), HostEvents::Event(8, s.fps, s.quality));
    }
    const std::vector<uint32_t> pools = rig.events.PoolAtLadder();
    EXPECT_EQ(pools, std::vector<uint32_t>(pools.size(), 0u))
        << "frames encoded for the old step were kept";
}

TEST_F(VncHostMedia, BusySendQueueHoldsTheLadderUp) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240, 1));
    TestClock::Advance(15001);
    // A packet waiting in the send queue: flow command 1 does not raise the level.
    rig.sender.SetWindowFull(true);
    rig.Write(h264Frame(100, true, 'k'));
    rig.StepUntil([&] { return rig.sender.Refused() >= 1; });
    rig.Feedback(1, 1);
    rig.Feedback(1, 2);
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLadder));
    EXPECT_EQ(rig.events.Of(8), std::vector<HostEvents::Event>{HostEvents::Event(8, 5, 32)});
}

TEST_F(VncHostMedia, DeepSendQueueDropsALevelThenStopsSends) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240, 1));  // 7 frames per second
    rig.StepUntil([] { return false; }, 100, 300);        // the ladder applied
    rig.sender.SetWindowFull(true);
    // Four packets waiting: more than half of 7.
    const int four = Log().Count("buf full size:4");
    rig.Write(h264Frame(3 * kPacketData + 10 - kUpdateOverhead, false, 'q'));
    rig.StepUntil([&] { return Log().Count("buf full size:4") > four; });
    const uint64_t since = rig.StepUntil([&] { return rig.events.Count(vnchost::kVncHostLadder) >= 1; }, 100);
    EXPECT_GE(since, 4000u - 200u);
    EXPECT_EQ(rig.events.Of(8), std::vector<HostEvents::Event>{HostEvents::Event(8, 5, 32)});

    // Two more packets make six, more than the 5 frames per second now: nothing more is sent.
    const int six = Log().Count("buf full size:6");
    rig.Write(h264Frame(kPacketData + 10 - kUpdateOverhead, false, 'r'));
    rig.StepUntil([&] { return Log().Count("buf full size:6") > six; });
    rig.Write(h264Frame(300, false, 's'));
    const int cycles = Log().Count("buf full size:6");
    rig.StepUntil([&] { return Log().Count("buf full size:6") >= cycles + 3; });
    EXPECT_EQ(rig.made.impl->WaitingFrames(), 1u) << "a push took the frame";
}

TEST_F(VncHostMedia, NewViewerGetsAKeyFrameAtMostEvery4s) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    auto pushOnce = [&](char fill) {
        const size_t before = rig.viewer.blocks.size();
        rig.Write(h264Frame(100, false, fill));
        rig.StepUntil([&] { return rig.viewer.blocks.size() > before; }, 50);
        return rig.viewer.blocks.size() > before;
    };
    // 0 -> 1 viewers: the next push forces a key frame.
    rig.Feedback(1, 0);
    ASSERT_TRUE(pushOnce('a'));
    EXPECT_TRUE(bool(rfb::VideoEncoder::forceKeyFrame));
    rfb::VideoEncoder::forceKeyFrame.setParam(false);
    const uint32_t forced = WBASELIB::timeGetTime();

    // 1 -> 2 within 4001 ms: no key frame yet.
    TestClock::Advance(1000);
    rig.Feedback(2, 0);
    ASSERT_TRUE(pushOnce('b'));
    EXPECT_FALSE(bool(rfb::VideoEncoder::forceKeyFrame));
    // The newcomer still gets one once 4001 ms have passed.
    bool again = false;
    while (!again && WBASELIB::timeGetTime() - forced < 8000) {
        ASSERT_TRUE(pushOnce('c'));
        again = bool(rfb::VideoEncoder::forceKeyFrame);
        if (again) {
            EXPECT_GE(WBASELIB::timeGetTime() - forced, 4001u - 50u);
        }
    }
    EXPECT_TRUE(again);
}

TEST_F(VncHostMedia, WithoutViewersOneUpdateEvery2s) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    std::vector<uint64_t> at;
    uint64_t clock = 0;
    for (char fill : {'a', 'b', 'c'}) {
        const size_t before = rig.viewer.blocks.size();
        rig.Write(h264Frame(100, false, fill));
        clock += rig.StepUntil([&] { return rig.viewer.blocks.size() > before; }, 50);
        ASSERT_GT(rig.viewer.blocks.size(), before);
        at.push_back(clock);
    }
    for (size_t i = 1; i < at.size(); i++) {
        EXPECT_GE(at[i] - at[i - 1], 2000u - 50u);
        EXPECT_LE(at[i] - at[i - 1], 3000u);
    }
}

// The owner changes the share area while updates go out: every update has the size of a
// configuration the owner set, and the last one wins.
TEST_F(VncHostMedia, ConfigurationChangesWhileSharing) {
    MediaRig rig({rfb::pseudoEncodingDesktopSize, rfb::encodingVideo});
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    rig.Feedback(1, 0);
    std::thread owner([&] {
        for (int i = 0; i < 200; i++) {
            VNCHostConfig c = ShareConfig(kVncShareH264, 100 + 20 * (i % 5), 80 + 10 * (i % 3));
            rig.host().SetConfig(&c);
            VNCHostConfig back;
            rig.host().GetConfig(&back);
        }
    });
    for (int i = 0; i < 40; i++) {
        rig.Write(h264Frame(100, false, 'x'));
        TestClock::Advance(150);
        rig.Move();
    }
    owner.join();
    VNCHostConfig last = ShareConfig(kVncShareH264, 160, 120);
    ASSERT_EQ(rig.host().SetConfig(&last), S_OK);
    bool sized = false;
    rig.StepUntil(
        [&] {
            // Key frames: the store may have dropped what ordinary frames would refer to.
            rig.Write(h264Frame(100, true, 'y'));
            for (const std::string& b : rig.viewer.blocks) {
                int count = 0;
                std::vector<FramedRect> rects;
                std::string why;
                if (parseUpdate(b, &count, &rects, &why) && !rects.empty() &&
                    rects.back().r.equals(rfb::Rect(0, 0, 160, 120)))
                    sized = true;
            }
            return sized;
        },
        150);
    EXPECT_TRUE(sized);
    EXPECT_EQ(rig.events.Count(vnchost::kVncHostThreadEnded), 0);
}

TEST_F(VncHostMedia, ViewerBlocksThatEndTheHostThread) {
    struct Case {
        const char* name;
        std::function<void(MediaRig&)> send;
        const char* logged;
    };
    const Case cases[] = {
        {"sequence gap",
         [](MediaRig& rig) {
             std::vector<uint8_t> p = {0x04, 0x13, 0x40, 0x00, 2, 0, 'x'};  // block 64 while 1 or 2 was next
             rig.sender.Deliver(p);
         },
         "BadData exception."},
        {"bad RFB message",
         [](MediaRig& rig) {
             rig.viewer.out.writeU8(0xEE);
             rig.viewer.out.flush();
             rig.Move();
         },
         "CVncHostMP::ThreadProcEx, state break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = Log().Count(c.logged);
        MediaRig rig;
        rig.Connect(ShareConfig(kVncShareH264, 320, 240));
        c.send(rig);
        // The loop notices a closed connection when its wait ends.
        rig.StepUntil([&] { return rig.events.Count(vnchost::kVncHostThreadEnded) >= 1; });
        ASSERT_EQ(rig.events.Count(vnchost::kVncHostThreadEnded), 1);
        EXPECT_GT(Log().Count(c.logged), before);
        EXPECT_GT(Log().Count("Server exited cleanly."), 0);
    }
}

TEST_F(VncHostMedia, BadInputGetsAClearResult) {
    MediaRig rig;
    IVncHostMP& h = rig.host();
    const std::string frame = h264Frame(100, true, 'z');
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    // Mode 0 keeps no frame; mode 4 does.
    EXPECT_EQ(h.WriteRawH264(bytes, uint32_t(frame.size())), E_FAIL);
    EXPECT_EQ(rig.made.impl->WaitingFrames(), 0u);
    VNCHostConfig four = ShareConfig(kVncShareH264, 320, 240);
    ASSERT_EQ(h.SetConfig(&four), S_OK);
    EXPECT_EQ(h.WriteRawH264(bytes, uint32_t(frame.size())), S_OK);
    EXPECT_EQ(rig.made.impl->WaitingFrames(), 1u);

    VNCHostConfig back;
    EXPECT_EQ(h.GetConfig(&back), S_OK);
    EXPECT_EQ(back.nShareMode, kVncShareH264);
    EXPECT_EQ(back.rcShare.right, 320);
    EXPECT_EQ(h.SetConfig(nullptr), E_POINTER);
    EXPECT_EQ(h.GetConfig(nullptr), E_POINTER);
    EXPECT_EQ(h.GetConfig(&back), S_OK);
    EXPECT_EQ(back.rcShare.right, 320) << "a refused configuration changed the kept one";

    VNCHostConfig c;
    EXPECT_EQ(h.StartHostZbp(nullptr), E_POINTER);
    EXPECT_EQ(h.StartHost(kRoom, 1, 2, 3, "TCP:127.0.0.1:1", nullptr), E_POINTER);
    EXPECT_EQ(h.StartHost(kRoom, 1, 2, 3, nullptr, &c), E_POINTER);
    EXPECT_EQ(h.StartHost(kRoom, 1, 2, 3, "TCP:127.0.0.1:1", &c), E_POINTER) << "no session manager";

    // No sound share in this client.
    int32_t volume = 5;
    EXPECT_EQ(h.GetAudioVolume(&volume), E_FAIL);
    EXPECT_EQ(h.GetAudioVolume(nullptr), E_FAIL);
    EXPECT_EQ(h.SetAudioVolume(50), E_FAIL);
    EXPECT_EQ(h.WriteRawPcm(bytes, 10), E_FAIL);
    EXPECT_EQ(h.Reserved(), static_cast<HRESULT>(0x80004001));

    const int unknown = Log().Count("cannot identify this SESSION_EVENT");
    EXPECT_EQ(rig.source->OnSenderNotify(nullptr, 0, 4098), E_FAIL);
    EXPECT_EQ(Log().Count("cannot identify this SESSION_EVENT"), unknown + 1);
}

TEST_F(VncHostMedia, InterfacesTheHostAnswers) {
    MediaRig rig;
    IVncHostMP* api = rig.made.api;
    void* p = nullptr;
    EXPECT_EQ(api->QueryInterface(IID_IVncHostMP, nullptr), E_POINTER);
    ASSERT_EQ(api->QueryInterface(IID_IAudioEncSource, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(api));
    static_cast<IUnknown*>(p)->Release();
    IImageGetter* image = nullptr;
    ASSERT_EQ(api->QueryInterface(IID_IImageGetter, reinterpret_cast<void**>(&image)), S_OK);
    EXPECT_EQ(image->GetImage(), nullptr);
    image->Release();
    IVideoEncSource* s = rig.source;
    EXPECT_EQ(s->SetParam(nullptr), 1);
    EXPECT_EQ(s->GetParam(nullptr), 1);
    EXPECT_EQ(s->SetEncSourceValue(0), 1);
    EXPECT_EQ(s->GetCapabilities(nullptr), 1);
    EXPECT_EQ(s->AdjustVideoParamByWndSize(1, 1), 1);
    EXPECT_EQ(s->SetVideoBitRate(1), 1);
    EXPECT_EQ(s->EnableSvcEncode(true), 1);
    EXPECT_EQ(s->SetBandwidthAdaptationRangeChangeCallBack(nullptr), 1);
    EXPECT_EQ(s->ForceEncodeVideoKeyFrame(), 1);
}

// A still screen goes out once: later pushes carry no rectangle, in the viewer's own encoding,
// also when the configured area does not start at the origin or the image source is of another
// size than the area (the desktop then keeps a share rectangle of its own that never matches).
void* StillScreen(int32_t* width, int32_t* height, int32_t* stride) {
    static const std::vector<uint32_t> pixels(320 * 240, 0x00336699u);
    *width = 320;
    *height = 240;
    *stride = 320;
    return const_cast<uint32_t*>(pixels.data());
}

TEST_F(VncHostMedia, StillScreenIsSentOnce) {
    struct Case {
        const char* name;
        VNCHostRect area;
    };
    for (const Case& c : {Case{"at the origin", {0, 0, 320, 240}}, Case{"at an offset", {10, 20, 330, 260}},
                          Case{"larger than the source", {0, 0, 640, 480}}}) {
        SCOPED_TRACE(c.name);
        MediaRig rig({rfb::encodingRaw});
        VNCHostConfig config = ShareConfig(kVncShareRect, 0, 0);
        config.rcShare = c.area;
        config.imageSource = &StillScreen;
        rig.Connect(config);
        rig.Feedback(1, 0);
        rig.StepUntil([&] { return rig.viewer.blocks.size() >= 6; }, 50, 4000);
        ASSERT_GE(rig.viewer.blocks.size(), 6u);
        for (size_t i = 0; i < rig.viewer.blocks.size(); i++) {
            SCOPED_TRACE(i);
            int count = 0;
            std::vector<FramedRect> rects;
            std::string why;
            ASSERT_TRUE(parseUpdate(rig.viewer.blocks[i], &count, &rects, &why)) << why;
            if (i == 0) {
                ASSERT_EQ(count, 1) << "the screen was not sent";
                EXPECT_EQ(rects[0].encoding, rfb::encodingRaw) << "the viewer's encodings were replaced";
                EXPECT_FALSE(rects[0].r.is_empty());
            } else {
                EXPECT_EQ(count, 0) << "the unchanged screen was sent again";
            }
        }
    }
}

// The packets waiting in the host's send queue, as its pacing reports them: the largest report
// since the log line at index from.
int LargestReportedQueue(size_t from) {
    const std::vector<std::string> lines = Log().Lines();
    int largest = -1;
    for (size_t i = from; i < lines.size(); i++) {
        const size_t at = lines[i].find("buf full size:");
        if (at != std::string::npos) largest = std::max(largest, std::atoi(lines[i].c_str() + at + 14));
    }
    return largest;
}

// A viewer that keeps asking for the whole screen while the media session takes nothing: the host
// stops adding updates once kHostSendQueueHold packets wait (each request here is a 320 x 240 Raw
// screen of five packets; two hundred of them were 64 MB), and the session goes on once the
// window opens.
TEST_F(VncHostMedia, ViewerRequestsWhileTheSinkIsFullQueueNoMoreThanTheHold) {
    MediaRig rig({rfb::encodingRaw});
    VNCHostConfig config = ShareConfig(kVncShareRect, 320, 240);
    config.imageSource = &StillScreen;
    rig.Connect(config);
    rig.Feedback(1, 0);
    rig.StepUntil([&] { return !rig.viewer.blocks.empty(); }, 50, 4000);
    ASSERT_FALSE(rig.viewer.blocks.empty());

    rig.sender.SetWindowFull(true);
    const int held = Log().Count("update held back");
    const size_t from = Log().Lines().size();
    for (int i = 0; i < 200; i++) {
        rig.viewer.out.writeU8(3);
        rig.viewer.out.writeU8(0);
        rig.viewer.out.writeU16(0);
        rig.viewer.out.writeU16(0);
        rig.viewer.out.writeU16(320);
        rig.viewer.out.writeU16(240);
    }
    rig.viewer.out.flush();
    // The pacing's turns report the queue; a few more once it reached the hold.
    ASSERT_TRUE(rig.PumpUntil([&] { return LargestReportedQueue(from) >= int(vnchost::kHostSendQueueHold); }));
    const int reports = Log().Count("buf full size:");
    rig.StepUntil([&] { return Log().Count("buf full size:") >= reports + 3; });
    EXPECT_LT(LargestReportedQueue(from), int(vnchost::kHostSendQueueHold) + 5);
    EXPECT_GT(Log().Count("update held back"), held);

    rig.sender.SetWindowFull(false);
    const size_t before = rig.viewer.blocks.size();
    ASSERT_EQ(rig.sender.SendReady(), S_OK);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.viewer.blocks.size() > before + 10; }));
    for (size_t i = before; i < rig.viewer.blocks.size(); i++) {
        int count = 0;
        std::vector<FramedRect> rects;
        std::string why;
        ASSERT_TRUE(parseUpdate(rig.viewer.blocks[i], &count, &rects, &why)) << i << ": " << why;
    }
    EXPECT_EQ(rig.events.Count(vnchost::kVncHostThreadEnded), 0);
}

// Something other than the RFB core's own exceptions on the host's thread (here the picture source
// runs out of memory while an update is made) ends the host's thread as a protocol error does:
// logged, event 4 (thread ended), the process lives on.
void* ScreenOutOfMemory(int32_t*, int32_t*, int32_t*) { throw std::bad_alloc(); }

TEST_F(VncHostMedia, AnyExceptionOnTheHostThreadEndsItNotTheProcess) {
    const int before = Log().Count("std::bad_alloc.");
    MediaRig rig({rfb::encodingRaw});
    VNCHostConfig config = ShareConfig(kVncShareRect, 320, 240);
    config.imageSource = &ScreenOutOfMemory;
    ASSERT_EQ(rig.host().StartHostZbp(&config), S_OK);
    rig.sender.Attach(rig.source);
    ASSERT_EQ(rig.sender.Up(), S_OK);
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLoggedIn));
    // The picture is first asked for while the viewer's handshake is answered.
    rig.StepUntil([&] { return rig.events.Count(vnchost::kVncHostThreadEnded) >= 1; });
    EXPECT_EQ(rig.events.Count(vnchost::kVncHostThreadEnded), 1);
    EXPECT_GT(Log().Count("std::bad_alloc."), before);
    EXPECT_TRUE(rig.viewer.blocks.empty()) << "an update went out";
}

// A sink the media processor removed is not handed packets any more.
TEST_F(VncHostMedia, RemovedSinkGetsNothing) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    rig.sender.Detach();
    const uint32_t calls = rig.sender.Calls();
    rig.Write(h264Frame(100, true, 'w'));
    rig.StepUntil([] { return false; }, 500, 4000);
    EXPECT_EQ(rig.sender.Calls(), calls);
}

}  // namespace


// With a viewer waiting, a frame the owner writes goes at once once the pace allows, even when
// the host thread has looked (and found no frame) since the pace allowed: a look without a frame
// does not use up the slot. The clock stands still while the frame is waited for.
TEST_F(VncHostMedia, AFrameWrittenAfterAnEmptyLookGoesAtOnce) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    rig.Feedback(1, 0);
    size_t before = rig.viewer.blocks.size();
    rig.Write(h264Frame(100, true, 'a'));
    rig.StepUntil([&] { return rig.viewer.blocks.size() > before; }, 50);
    ASSERT_GT(rig.viewer.blocks.size(), before);

    // Well past any interval of the pace; then the thread looks twice with no frame waiting
    // (each flow command is handled, and the thread looks for a frame after it, before the
    // next one is handled).
    TestClock::Advance(1000);
    const int ladders = rig.events.Count(vnchost::kVncHostLadder);
    rig.Feedback(1, 2);
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLadder, ladders + 1));
    rig.Feedback(1, 2);
    ASSERT_TRUE(rig.events.WaitFor(vnchost::kVncHostLadder, ladders + 2));

    before = rig.viewer.blocks.size();
    const std::string frame = h264Frame(100, false, 'b');
    rig.Write(frame);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.viewer.blocks.size() > before; }, milliseconds(5000)))
        << "the frame waited for the clock";
    EXPECT_TRUE(HoldsFrame(rig.viewer.blocks.back(), frame, false));
}

// The owner's frame and the viewers' first feedback reach the host thread in either order: the
// frame goes as soon as both are there, in the pace's free slot. A look that sends nothing (no
// viewer known yet, or a new viewer's forced push before any frame came) leaves the slot free.
// The clock stands still from the first message on; each message is seen handled (its
// "OnFeedBack" line) before the next is given.
TEST_F(VncHostMedia, FrameAndFirstViewerInEitherOrderGoAtOnce) {
    struct Case {
        const char* what;
        bool frameFirst;
    };
    for (const Case c : {Case{"frame, then the viewer", true}, Case{"viewer, then the frame", false}}) {
        SCOPED_TRACE(c.what);
        MediaRig rig;
        rig.Connect(ShareConfig(kVncShareH264, 320, 240));
        TestClock::Advance(1000);  // the pace allows from here on
        auto feedbackHandled = [&](uint16_t viewers) {
            const int before = Log().Count("OnFeedBack wTotalUserCount:");
            rig.Feedback(viewers, 0);
            return zmtest::WaitUntil([&] { return Log().Count("OnFeedBack wTotalUserCount:") > before; });
        };
        const std::string frame = h264Frame(100, true, 'k');
        const size_t before = rig.viewer.blocks.size();
        if (c.frameFirst) {
            rig.Write(frame);
            ASSERT_TRUE(feedbackHandled(0));  // the frame's wake-up was handled before it
            rig.Feedback(1, 0);
        } else {
            ASSERT_TRUE(feedbackHandled(1));
            ASSERT_TRUE(feedbackHandled(1));  // the new viewer's push was done before it
            rig.Write(frame);
        }
        const bool sent = rig.PumpUntil([&] { return rig.viewer.blocks.size() > before; }, milliseconds(5000));
        EXPECT_TRUE(sent) << "the frame waited for the clock";
        if (sent) {
            EXPECT_TRUE(HoldsFrame(rig.viewer.blocks.back(), frame, true));
        }
    }
}

// Frames the owner wrote for a share that was stopped never open the next share: they may show
// what was on the screen before, and the next share starts from its own first frame. Frames
// written while no share runs are dropped at the next start as well.
TEST_F(VncHostMedia, FramesOfAStoppedShareNeverReachTheNext) {
    MediaRig rig;
    rig.Connect(ShareConfig(kVncShareH264, 320, 240));
    rig.Write(h264Frame(100, true, 'o'));  // no viewer yet: the frames wait
    rig.Write(h264Frame(100, false, 'o'));
    ASSERT_GT(rig.made.impl->WaitingFrames(), 0u);
    rig.host().StopHost();
    EXPECT_EQ(rig.made.impl->WaitingFrames(), 0u) << "the stopped share's frames were kept";
    rig.host().WriteRawH264(reinterpret_cast<const uint8_t*>("\0\0\0\1\x65x"), 6);  // between shares
    VNCHostConfig again = ShareConfig(kVncShareH264, 320, 240);
    ASSERT_EQ(rig.host().StartHostZbp(&again), S_OK);
    EXPECT_EQ(rig.made.impl->WaitingFrames(), 0u) << "a frame written between shares opened the next";
}

// The owner writes frames while viewers come and go and the host is stopped, from threads of
// their own: nothing races (run under ThreadSanitizer), the host thread never ends on its own, a
// host that was not stopped still sends the next frame, and a stopped one can be started again.
TEST_F(VncHostMedia, WritesRaceViewerChangesAndStop) {
    enum class End { KeepSharing, StopOnTheTestThread, StopOnAnotherThread };
    for (End end : {End::KeepSharing, End::StopOnTheTestThread, End::StopOnAnotherThread}) {
        SCOPED_TRACE(int(end));
        MediaRig rig;
        rig.Connect(ShareConfig(kVncShareH264, 320, 240));
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; i < 100000 && !done; i++) {
                const std::string f = h264Frame(100 + i % 50, i % 10 == 0, 'w');
                rig.host().WriteRawH264(reinterpret_cast<const uint8_t*>(f.data()), uint32_t(f.size()));
            }
        });
        std::thread viewers([&] {
            for (int i = 0; i < 100000 && !done; i++) rig.sender.Deliver(hosttest::Feedback(uint16_t(i % 4), 0, 0, 0));
        });
        for (int i = 0; i < 50; i++) {
            TestClock::Advance(20);
            rig.Move();
        }
        if (end == End::StopOnTheTestThread) rig.host().StopHost();
        if (end == End::StopOnAnotherThread) std::thread([&] { rig.host().StopHost(); }).join();
        for (int i = 0; i < 20; i++) {
            TestClock::Advance(20);
            rig.Move();
        }
        done = true;
        writer.join();
        viewers.join();
        EXPECT_EQ(rig.events.Count(vnchost::kVncHostThreadEnded), 0);
        if (end == End::KeepSharing) {
            rig.Feedback(1, 0);
            const size_t before = rig.viewer.blocks.size();
            rig.Write(h264Frame(100, true, 'z'));
            rig.StepUntil([&] { return rig.viewer.blocks.size() > before; });
            EXPECT_GT(rig.viewer.blocks.size(), before) << "the host stalled";
        } else {
            VNCHostConfig again = ShareConfig(kVncShareH264, 320, 240);
            ASSERT_EQ(rig.host().StartHostZbp(&again), S_OK);
            ASSERT_EQ(rig.sender.Up(), S_OK);
            EXPECT_TRUE(rig.events.WaitFor(vnchost::kVncHostLoggedIn, 2));
        }
    }
}
