// The screen-share viewer adaptor over the fake viewer: notices fired on the viewer's thread reach
// the delegate on the main loop, only for the adaptor the screen holds; the signalling-port path;
// the zoom kept through the configuration; the shared sound's source and stream.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/vncadaptor/VncViewMPAdaptor.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using avadaptortest::MeetingMediaFixture;
using Lines = std::vector<std::string>;

struct NoticeDelegate : VNCViewDelegate {
    void onVNCCallBack(zmplatform::CGSize size, zmplatform::CGSize realSize, int32_t event) override {
        notices.push_back(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " " +
                          std::to_string(int(realSize.width)) + "x" + std::to_string(int(realSize.height)) + " " +
                          std::to_string(event));
        threads.push_back(std::this_thread::get_id());
    }
    Lines notices;
    std::vector<std::thread::id> threads;
};

uint64_t Pack(uint64_t width, uint64_t height) { return width * 65536 + height; }

class VncViewTest : public MeetingMediaFixture {
protected:
    void TearDown() override {
        VncViewMPAdaptor::setCurrentAdaptorFunction(nullptr);
        MeetingMediaFixture::TearDown();
    }
    VNCViewConfigObj Config() {
        VNCViewConfigObj config;
        config.rcView = zmplatform::CGRectMake(0, 0, 640.5, 480.5);
        config.nZoomPercent = 100;
        return config;
    }
    std::shared_ptr<NoticeDelegate> delegate = std::make_shared<NoticeDelegate>();
};

TEST_F(VncViewTest, ViewSizeNoticesReachTheDelegateOnTheMainLoop) {
    Media();
    EnterTunnel(2);
    VncViewMPAdaptor adaptor;
    const VNCViewConfigObj config = Config();
    EXPECT_EQ(0, adaptor.startView(20, nullptr, delegate));
    EXPECT_TRUE(fakeav::Journals("VncViewMP").empty()) << "nothing started without a record";
    ASSERT_EQ(1, adaptor.startView(20, &config, delegate));
    EXPECT_EQ(Lines{"Initialize sessions 207"}, fakeav::Calls("VncViewMP", 0, "Initialize"));

    ASSERT_TRUE(fakeav::RunVncViewEvent(5, Pack(1280, 720), static_cast<int64_t>(Pack(1080, 1920))));
    ASSERT_TRUE(fakeav::RunVncViewEvent(1, 0, 0));
    EXPECT_TRUE(delegate->notices.empty()) << "posted, not delivered on the viewer's thread";
    loop.RunUntilIdle();
    EXPECT_EQ((Lines{"1280x720 1080x1920 5", "0x0 0x0 1"}), delegate->notices);
    ASSERT_EQ(2u, delegate->threads.size());
    EXPECT_EQ(std::this_thread::get_id(), delegate->threads[0]);

    EXPECT_EQ(1, VncViewMPAdaptor::ViewCallback(206, Pack(1, 1), 0, 5, 1));
    loop.RunUntilIdle();
    EXPECT_EQ(2u, delegate->notices.size()) << "another message id is ignored";
    adaptor.onVncNotifyCallBack(nullptr);
    EXPECT_EQ(2u, delegate->notices.size());
}

TEST_F(VncViewTest, ANoticeForAnAdaptorTheScreenNoLongerHoldsIsDropped) {
    Media();
    EnterTunnel(2);
    const VNCViewConfigObj config = Config();
    auto first = std::make_unique<VncViewMPAdaptor>();
    const VncViewMPAdaptor* held = first.get();
    VncViewMPAdaptor::setCurrentAdaptorFunction([&held] { return held; });
    ASSERT_EQ(1, first->startView(20, &config, delegate));
    ASSERT_TRUE(fakeav::RunVncViewEvent(1, 0, 0));
    loop.RunUntilIdle();
    ASSERT_EQ(Lines{"0x0 0x0 1"}, delegate->notices);

    // A notice on its way while the controller replaces its adaptor (a reconnect).
    ASSERT_TRUE(fakeav::RunVncViewEvent(3, 0, 0));
    VncViewMPAdaptor second;
    held = &second;
    loop.RunUntilIdle();
    EXPECT_EQ(Lines{"0x0 0x0 1"}, delegate->notices);

    // And one for an adaptor destroyed meanwhile.
    ASSERT_TRUE(fakeav::RunVncViewEvent(3, 0, 0));
    held = first.get();
    first.reset();
    loop.RunUntilIdle();
    EXPECT_EQ(Lines{"0x0 0x0 1"}, delegate->notices);
}

// The controller reconnects on a "session closed" (3). One the viewer it already stopped sent, still
// on its way to the main loop, must not reach it: it would tear down the viewer it started since,
// or start viewing again a screen it left on purpose.
TEST_F(VncViewTest, ANoticeOfAViewerStoppedOrReplacedMeanwhileIsDropped) {
    Media();
    EnterTunnel(2);
    const VNCViewConfigObj config = Config();
    struct Case {
        const char* what;
        // What the controller does while the notice is on its way; true when a viewer runs after.
        std::function<bool(VncViewMPAdaptor& adaptor, std::unique_ptr<VncViewMPAdaptor>& other,
                           std::shared_ptr<NoticeDelegate>& d)>
            meanwhile;
    };
    const std::vector<Case> cases = {
        {"stopped", [](VncViewMPAdaptor& a, auto&, auto&) { return a.stopView() != 0; }},
        {"stopped and started again (a reconnect)",
         [&config](VncViewMPAdaptor& a, auto&, auto& d) {
             a.stopView();
             return a.startView(20, &config, d) == 1;
         }},
        {"another adaptor started (no screen installed its function)",
         [&config](VncViewMPAdaptor&, auto& other, auto& d) {
             other = std::make_unique<VncViewMPAdaptor>();
             return other->startView(21, &config, d) == 1;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto d = std::make_shared<NoticeDelegate>();
        VncViewMPAdaptor adaptor;
        std::unique_ptr<VncViewMPAdaptor> other;
        ASSERT_EQ(1, adaptor.startView(20, &config, d));
        ASSERT_TRUE(fakeav::RunVncViewEvent(3, 0, 0));
        const bool viewing = k.meanwhile(adaptor, other, d);
        loop.RunUntilIdle();
        EXPECT_EQ(Lines{}, d->notices);
        if (viewing) {
            ASSERT_TRUE(fakeav::RunVncViewEvent(1, 0, 0));
            loop.RunUntilIdle();
            EXPECT_EQ(Lines{"0x0 0x0 1"}, d->notices) << "the running viewer's notices still arrive";
        }
        if (other) other->stopView();
        adaptor.stopView();
        loop.RunUntilIdle();
    }
}

// The container runs one viewer: an adaptor whose viewer a later start of another replaced neither
// stops nor configures the new one.
TEST_F(VncViewTest, AnAdaptorWhoseViewerWasReplacedLeavesTheRunningOneAlone) {
    Media();
    EnterTunnel(2);
    VNCViewConfigObj config = Config();
    VncViewMPAdaptor first, second;
    ASSERT_EQ(1, first.startView(20, &config, delegate));
    ASSERT_EQ(1, second.startView(21, &config, delegate));
    IVncViewMP* running = c.GetVncView();
    ASSERT_NE(nullptr, running);
    VNCViewConfigObj read;
    EXPECT_EQ(0, first.getConfig(&read));
    config.nZoomPercent = 50;
    EXPECT_EQ(0, first.setConfig(&config));
    first.stopView();
    EXPECT_EQ(running, c.GetVncView());
    ASSERT_EQ(1, second.getConfig(&read));
    EXPECT_EQ(100, read.nZoomPercent);
    second.stopView();
    EXPECT_EQ(nullptr, c.GetVncView());
}

TEST_F(VncViewTest, OnTheSignallingPortPathTheStartAnswersZeroAndStopViewStillStops) {
    Media();
    EnterTunnel(1);
    VncViewMPAdaptor adaptor;
    const VNCViewConfigObj config = Config();
    EXPECT_EQ(0, adaptor.startView(20, &config, delegate));
    EXPECT_EQ(Lines{"StartRecvMedia2 20 0 0 1 0"}, fakeav::Calls("MultiAVMP", 0, "StartRecvMedia2"));
    EXPECT_TRUE(fakeav::Journals("VncViewMP").empty());
    EXPECT_EQ(0, adaptor.stopView());
    EXPECT_EQ(Lines{"RemoveRender 1"}, fakeav::Calls("VNCRenderManager", 0, "RemoveRender"));
    EXPECT_EQ(0u, c.GetVncViewUserID());
}

TEST_F(VncViewTest, GetThenSetKeepsTheZoomAndStopViewStops) {
    Media();
    EnterTunnel(2);
    VncViewMPAdaptor adaptor;
    VNCViewConfigObj config = Config();
    EXPECT_EQ(0, adaptor.getConfig(&config)) << "no viewer yet";
    ASSERT_EQ(1, adaptor.startView(20, &config, delegate));
    VNCViewConfigObj read;
    ASSERT_EQ(1, adaptor.getConfig(&read));
    EXPECT_EQ(100, read.nZoomPercent);
    EXPECT_EQ(zmplatform::CGRectMake(0, 0, 640, 480), read.rcView);
    EXPECT_EQ(S_OK, adaptor.setConfig(&read));
    EXPECT_EQ("SetConfig 0 0 640 480", fakeav::Calls("VncViewMP", 0, "SetConfig").back());
    VNCViewConfig_S now;
    ASSERT_EQ(S_OK, c.GetVncView()->GetConfig(&now));
    EXPECT_EQ(100, now.nZoomPercent);

    EXPECT_EQ(0, adaptor.stopView());
    EXPECT_EQ(nullptr, c.GetVncView());
    EXPECT_EQ(0, adaptor.setConfig(&read)) << "stopped";
}

TEST_F(VncViewTest, TheSharedSoundAddsAndRemovesOneSource) {
    Media();
    VncViewMPAdaptor adaptor;
    struct Step {
        int64_t sharer;
        uint8_t sound;
        int64_t result;
        Lines calls;
    };
    const std::vector<Step> steps = {
        {20, 3, 0, {"AudioDevice AddSource 1 none", "MultiAVMP StartRecvMedia 20 1 3 1"}},
        {20, 0, 0, {"AudioDevice RemoveSource 1", "MultiAVMP StopRecvMedia 20 1 3"}},
        {20, 0, 0, {}},
        {0, 3, 0, {}},
    };
    const std::vector<std::string> prefixes = {"AudioDevice AddSource", "AudioDevice RemoveSource",
                                               "MultiAVMP StartRecvMedia ", "MultiAVMP StopRecvMedia "};
    Mark();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.sharer) + " " + std::to_string(s.sound));
        EXPECT_EQ(s.result, adaptor.setUserAudioState(s.sharer, s.sound));
        EXPECT_EQ(s.calls, Since(prefixes));
    }
    EXPECT_EQ(0u, adaptor.int_AudioSourceID());
    EXPECT_EQ(0u, adaptor.int_AudioShareID());
}

}  // namespace
