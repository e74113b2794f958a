// The screen-share host adaptor over the fake host: the configuration both ways, frames passed
// through without a copy, the rate-control notice to the delegate's optional method on the host's
// thread, and an adaptor destroyed while its host fires.
#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/vncadaptor/VncHostAdaptor.h"
#include "Adaptor/vncadaptor/VncViewMPAdaptor.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using avadaptortest::MeetingMediaFixture;
using VncHostTest = MeetingMediaFixture;
using Lines = std::vector<std::string>;

struct RateDelegate : VncHostDelegate, VncHostFrameRateDelegate {
    void dynamicallyControlFrameRate(uint64_t frameRate, int64_t qp) override {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(std::to_string(frameRate) + " " + std::to_string(qp));
        threads.push_back(std::this_thread::get_id());
        if (adaptorGone.load()) ++afterGone;
    }
    std::mutex lock;
    Lines calls;
    std::vector<std::thread::id> threads;
    std::atomic<bool> adaptorGone{false};
    std::atomic<int> afterGone{0};
};
struct PlainDelegate : VncHostDelegate {};

void* ImageSource(int32_t*, int32_t*, int32_t*) { return nullptr; }

VncHostConfigObj Mode4(zmplatform::CGRect rect = zmplatform::CGRectMake(0, 0, 720.9, 1280.9)) {
    VncHostConfigObj config;
    config.nShareMode = 4;
    config.rcShare = rect;
    return config;
}

VNCHostConfig HostConfig() {
    VNCHostConfig record;
    EXPECT_EQ(S_OK, CConfDataContainer::getInstance().GetVncHost()->GetConfig(&record));
    return record;
}

TEST_F(VncHostTest, TheConfigurationReachesTheHostWithItsEdgesCut) {
    Media();
    VncHostAdaptor adaptor;
    VncHostConfigObj config = Mode4();
    EXPECT_EQ(0, adaptor.setConfig(&config)) << "idle";
    EXPECT_EQ(0, adaptor.startVncHost(nullptr));
    EXPECT_TRUE(fakeav::Journals("VncHostMP").empty()) << "nothing started without a record";

    ASSERT_EQ(1, adaptor.startVncHost(&config));
    EXPECT_EQ(Lines{"Initialize sessions notify media audio"}, fakeav::Calls("VncHostMP", 0, "Initialize"));
    const VNCHostConfig started = HostConfig();
    EXPECT_EQ(4u, started.nShareMode);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 720, 1280}), (std::vector<int32_t>{started.rcShare.left, started.rcShare.top,
                                                                            started.rcShare.right, started.rcShare.bottom}));
    EXPECT_EQ(0, started.bShareSound);

    config.rcShare = zmplatform::CGRectMake(0, 0, 1280.9, 720.2);
    EXPECT_EQ(S_OK, adaptor.setConfig(&config));
    EXPECT_EQ("SetConfig 4 0 0 1280 720 0 none", fakeav::Calls("VncHostMP", 0, "SetConfig").back());
}

// The rectangles of both screen-share records from a layout gone wrong: edges past the 32-bit
// bounds are held there, what is no number is 0.
TEST(ScreenShareRectangles, EdgesPastTheBoundsOrNoNumberReachTheRecordsDefined) {
    struct Case {
        zmplatform::CGRect rect;
        std::vector<int32_t> edges;  // left, top, right, bottom
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {zmplatform::CGRectMake(0, 0, 720.9, 1280.9), {0, 0, 720, 1280}},
        {zmplatform::CGRectMake(1e300, -1e300, 0, 0), {2147483647, -2147483648, 2147483647, -2147483648}},
        {zmplatform::CGRectMake(nan, 5, 10, nan), {0, 5, 0, 0}},
        {zmplatform::CGRectMake(-2147483000.0, 0, -1000.0, 3e9), {-2147483000, 0, -2147483648, 2147483647}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.edges));
        VncHostConfigObj host;
        host.rcShare = k.rect;
        VNCHostConfig hostRecord;
        VncHostAdaptor::ClearConfig(&hostRecord);
        ASSERT_TRUE(VncHostAdaptor::OCTOCPP(&host, &hostRecord));
        EXPECT_EQ(k.edges, (std::vector<int32_t>{hostRecord.rcShare.left, hostRecord.rcShare.top,
                                                 hostRecord.rcShare.right, hostRecord.rcShare.bottom}));
        VNCViewConfigObj view;
        view.rcView = k.rect;
        VNCViewConfig_S viewRecord;
        VncViewMPAdaptor::ClearConfig(&viewRecord);
        ASSERT_TRUE(VncViewMPAdaptor::OCTOCPP(&view, &viewRecord));
        EXPECT_EQ(k.edges, (std::vector<int32_t>{viewRecord.rcView[0], viewRecord.rcView[1], viewRecord.rcView[2],
                                                 viewRecord.rcView[3]}));
    }
}

TEST_F(VncHostTest, GetThenSetKeepsTheHostConfigurationButSoundAndImageSource) {
    Media();
    VncHostAdaptor adaptor;
    VncHostConfigObj config = Mode4();
    ASSERT_EQ(1, adaptor.startVncHost(&config));
    // What the host runs with: every flag on, sound and an image source.
    VNCHostConfig running;
    running.nShareMode = 4;
    running.rcShare = VNCHostRect{10, 20, 730, 1300};
    running.dwSharedProcessID = 0xFFFFFFF0u;
    running.hSharedWnd = reinterpret_cast<void*>(0x77);
    for (uint8_t* flag : {&running.bAcceptKeyboardEvent, &running.bAcceptPointerEvent, &running.bAcceptClipboard,
                          &running.bSendClipboard, &running.bDisableLocalInputs, &running.bRemoveWallpaper,
                          &running.bRemovePattern, &running.bDisableEffects, &running.bUseCaptureBlt,
                          &running.bUseCopyRect, &running.bPollConsoleWindows, &running.bSupportsLocalCursor,
                          &running.bSupportsDesktopResize, &running.bUseMirrorDriver})
        *flag = 1;
    running.bShareSound = 1;
    running.nQualityBias = 1;
    running.imageSource = &ImageSource;
    ASSERT_EQ(S_OK, c.GetVncHost()->SetConfig(&running));

    VncHostConfigObj read;
    EXPECT_EQ(1, adaptor.getConfig(&read));
    EXPECT_EQ(int64_t{0xFFFFFFF0}, read.dwSharedProcessID) << "zero-extended";
    EXPECT_EQ(S_OK, adaptor.setConfig(&read));
    VNCHostConfig expected = running;
    expected.bShareSound = 0;
    expected.imageSource = nullptr;
    const VNCHostConfig now = HostConfig();
    EXPECT_EQ(0, std::memcmp(&expected.rcShare, &now.rcShare, sizeof(now.rcShare)));
    EXPECT_EQ(expected.dwSharedProcessID, now.dwSharedProcessID);
    EXPECT_EQ(expected.hSharedWnd, now.hSharedWnd);
    EXPECT_EQ(0, std::memcmp(&expected.bAcceptKeyboardEvent, &now.bAcceptKeyboardEvent, 15))
        << "the fourteen flags and the sound flag";
    EXPECT_EQ(expected.nQualityBias, now.nQualityBias);
    EXPECT_EQ(nullptr, now.imageSource);
    EXPECT_EQ(0, adaptor.getConfig(nullptr));
}

TEST_F(VncHostTest, FramesPassUncopiedOnlyToARunningHost) {
    Media();
    VncHostAdaptor adaptor;
    std::vector<uint8_t> frame(30 * 1024, 0x42);
    EXPECT_EQ(0, adaptor.writeRawH264(frame.data(), static_cast<uint32_t>(frame.size()))) << "before the start";
    EXPECT_EQ(0u, fakeav::ReceivedH264().frames);

    struct Case {
        int32_t mode;
        int64_t result;
        uint64_t frames;
    };
    for (const Case& k : {Case{4, S_OK, 1}, Case{0, static_cast<int64_t>(E_FAIL), 1}}) {
        VncHostConfigObj config = Mode4();
        config.nShareMode = k.mode;
        ASSERT_EQ(1, adaptor.startVncHost(&config));
        EXPECT_EQ(k.result, adaptor.writeRawH264(frame.data(), static_cast<uint32_t>(frame.size())));
        const fakeav::HostFrames got = fakeav::ReceivedH264();
        EXPECT_EQ(k.frames, got.frames);
        EXPECT_EQ(frame.data(), got.lastData) << "the caller's bytes, not a copy";
        EXPECT_EQ(frame.size(), got.lastLength);
    }
    adaptor.stopVncHost();
    EXPECT_EQ(nullptr, c.GetVncHost());
    EXPECT_EQ(0, adaptor.writeRawH264(frame.data(), static_cast<uint32_t>(frame.size()))) << "after the stop";
}

TEST_F(VncHostTest, OnlyTheRateChangeReachesTheDelegateOnTheHostsThread) {
    Media();
    auto rate = std::make_shared<RateDelegate>();
    auto plain = std::make_shared<PlainDelegate>();
    VncHostAdaptor adaptor;
    adaptor.setDelegate(rate);
    VncHostConfigObj config = Mode4();
    ASSERT_EQ(1, adaptor.startVncHost(&config));

    for (uint32_t kind : {1u, 2u, 3u, 4u, 8u}) ASSERT_TRUE(fakeav::RunVncHostEvent(kind, 15, 30));
    EXPECT_EQ(Lines{"15 30"}, rate->calls);
    ASSERT_EQ(1u, rate->threads.size());
    EXPECT_NE(std::this_thread::get_id(), rate->threads[0]);

    // Another message id is ignored; a delegate without the optional method gets nothing.
    EXPECT_EQ(1, VncHostAdaptor::HostCallback(205, 15, 30, 8, 0));
    adaptor.setDelegate(plain);
    ASSERT_TRUE(fakeav::RunVncHostEvent(8, 20, 25));
    adaptor.setDelegate(rate);
    ASSERT_TRUE(fakeav::RunVncHostEvent(8, 24, 28));
    EXPECT_EQ((Lines{"15 30", "24 28"}), rate->calls);
}

// The adaptor destroyed on the main thread while its host's thread keeps reporting: the
// destruction stops the host, and no notice reaches the delegate once the adaptor is gone.
TEST_F(VncHostTest, DestroyingTheAdaptorStopsItsHostWhileItFires) {
    Media();
    auto rate = std::make_shared<RateDelegate>();
    auto adaptor = std::make_unique<VncHostAdaptor>();
    adaptor->setDelegate(rate);
    VncHostConfigObj config = Mode4();
    ASSERT_EQ(1, adaptor->startVncHost(&config));
    std::atomic<bool> stop{false};
    std::atomic<int> fired{0};
    std::thread host([&] {
        while (!stop.load())
            if (fakeav::RunVncHostEvent(8, 15, 30)) ++fired;
    });
    const bool firing = zmtest::WaitUntil([&] { return fired.load() >= 20; });
    adaptor.reset();
    rate->adaptorGone = true;
    const int afterStop = fired.load();
    stop = true;
    host.join();
    EXPECT_TRUE(firing);
    EXPECT_EQ(nullptr, c.GetVncHost());
    EXPECT_EQ("StopHost", fakeav::Calls("VncHostMP", 0).back());
    EXPECT_LE(fired.load(), afterStop + 1) << "no host left to fire";
    EXPECT_EQ(0, rate->afterGone.load());
}

// Destroying an adaptor whose host another adaptor has replaced leaves the running host alone.
TEST_F(VncHostTest, DestroyingAnAdaptorLeavesAHostItDidNotStart) {
    Media();
    auto first = std::make_unique<VncHostAdaptor>();
    VncHostAdaptor second;
    auto rate = std::make_shared<RateDelegate>();
    second.setDelegate(rate);
    VncHostConfigObj config = Mode4();
    ASSERT_EQ(1, first->startVncHost(&config));
    ASSERT_EQ(1, second.startVncHost(&config));
    first.reset();
    ASSERT_NE(nullptr, c.GetVncHost());
    EXPECT_EQ(c.GetVncHost(), second.vncHostMP());
    ASSERT_TRUE(fakeav::RunVncHostEvent(8, 12, 34));
    EXPECT_EQ(Lines{"12 34"}, rate->calls);
}

}  // namespace
