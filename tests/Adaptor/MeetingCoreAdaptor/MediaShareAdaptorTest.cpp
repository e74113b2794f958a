// The media-share adaptor over the fake media processor, audio device and render managers: what
// each share event starts and stops, read from the fakes' journals, the results of the failures,
// and the first picture reported once per reception.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MediaShareAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MultiAVMPAdaptor.h"
#include "Classes/records/PreferenceRecords.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using avadaptortest::MeetingMediaFixture;
using MediaShareTest = MeetingMediaFixture;
using Lines = std::vector<std::string>;

void* const kView = reinterpret_cast<void*>(0x50);

MediaShareInfo Share(uint64_t user, uint8_t audio, uint8_t video, uint8_t state = 1) {
    return MediaShareInfo{user, audio, video, state, kView};
}

// What a share touches: its streams, its playback source, its render.
const std::vector<std::string> kShareCalls = {"MultiAVMP StartRecvMedia ", "MultiAVMP StopRecvMedia ",
                                              "AudioDevice AddSource",     "AudioDevice RemoveSource",
                                              "VideoRenderManager AddRender", "VideoRenderManager RemoveRender",
                                              "VideoRenderManager SetDisplayMode"};

// Audio 3 and video 4 of user 20, received: source 1, render 1.
const Lines kStarted20 = {"AudioDevice AddSource 1 none", "MultiAVMP StartRecvMedia 20 1 3 1",
                          "VideoRenderManager AddRender 5 callback 200", "VideoRenderManager SetDisplayMode 1 3",
                          "MultiAVMP StartRecvMedia 20 2 4 1"};
const Lines kStopped20 = {"MultiAVMP StopRecvMedia 20 2 4", "VideoRenderManager RemoveRender 1",
                          "MultiAVMP StopRecvMedia 20 1 3", "AudioDevice RemoveSource 1"};

TEST_F(MediaShareTest, ShareEventsStartAndStopWhatTheShareHolds) {
    struct Case {
        std::string name;
        std::function<void(mediaShareAdaptor&)> before;  // the share already running
        MediaShareInfo info;
        bool isStart;
        int64_t result;
        Lines calls;                                     // after `before`
        std::function<void()> setup = [] {};
        int64_t video = 1;                               // startVideoShare's result then (1: not asked)
    };
    auto start20 = [](mediaShareAdaptor& m) { ASSERT_EQ(0, m.OnMediaShareInfo(Share(20, 3, 4), true)); };
    auto none = [](mediaShareAdaptor&) {};
    const std::vector<Case> cases = {
        {"audio only", none, Share(20, 3, 0), true, 0,
         {"AudioDevice AddSource 1 none", "MultiAVMP StartRecvMedia 20 1 3 1"}},
        {"audio and video", none, Share(20, 3, 4), true, 0, kStarted20},
        {"video only in the background", none, Share(20, 0, 4), true, -1, {},
         [] { AppDelegateFlags::shared()->isAppActived = false; }},
        {"nothing to receive", none, Share(20, 0, 0), true, -1, {}},
        {"a stop event", start20, Share(20, 3, 4, 0), false, -1, kStopped20},
        {"state 1 while the sound runs", start20, Share(20, 3, 4, 1), false, 0, {}},
        {"state 3 while the sound runs", start20, Share(20, 3, 4, 3), false, -1, {}},
        {"a change without sound restarts",
         [](mediaShareAdaptor& m) { ASSERT_EQ(0, m.OnMediaShareInfo(Share(20, 0, 4), true)); }, Share(20, 0, 4, 2),
         false, 0,
         {"MultiAVMP StopRecvMedia 20 2 4", "VideoRenderManager RemoveRender 1",
          "VideoRenderManager AddRender 5 callback 200", "VideoRenderManager SetDisplayMode 2 3",
          "MultiAVMP StartRecvMedia 20 2 4 2"}},
        {"another sharer", start20, Share(21, 5, 6), true, 0,
         {"MultiAVMP StopRecvMedia 20 2 4", "VideoRenderManager RemoveRender 1", "MultiAVMP StopRecvMedia 20 1 3",
          "AudioDevice RemoveSource 1", "AudioDevice AddSource 1 none", "MultiAVMP StartRecvMedia 21 1 5 2",
          "VideoRenderManager AddRender 5 callback 200", "VideoRenderManager SetDisplayMode 2 3",
          "MultiAVMP StartRecvMedia 21 2 6 2"}},
        {"a sharer not in the room", none, Share(99, 0, 4), true, -1, {}, [] {}, -1},
        {"no render manager", none, Share(20, 0, 4), true, -1, {}, [this] { c.DestroyComponent(); }, -2},
        {"the render refused", none, Share(20, 0, 4), true, -1, {"VideoRenderManager AddRender 5 callback 200"},
         [] { fakeav::Locked([](fakeav::Settings& s) { s.video.addRender = E_FAIL; }); }, -3},
        {"no playback source", none, Share(20, 3, 0), true, -1, {"AudioDevice AddSource 1 none"},
         [] { fakeav::Locked([](fakeav::Settings& s) { s.audio.nextSource = 0; }); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Media();
        {
            auto share = mediaShareAdaptor::make();
            k.before(*share);
            k.setup();
            Mark();
            EXPECT_EQ(k.result, share->OnMediaShareInfo(k.info, k.isStart));
            EXPECT_EQ(k.calls, Since(kShareCalls));
            if (k.video != 1) EXPECT_EQ(k.video, share->startVideoShare());
        }
        c.DestroyComponent();
        fakeav::Reset();
        AppDelegateFlags::setShared(nullptr);
    }
}

TEST_F(MediaShareTest, AStopReleasesEverythingAndTheDisplayModeIsStored) {
    Media();
    AVParamObj param;
    ASSERT_TRUE(a.config()->ReadAVParam(&param));
    param.nVideoDispMode = 1;
    param.wVideoPollTime = 45;
    ASSERT_TRUE(a.config()->WriteAVParam(&param));

    auto share = mediaShareAdaptor::make();
    ASSERT_EQ(0, share->OnMediaShareInfo(Share(20, 3, 4), true));
    AVParamObj stored;
    ASSERT_TRUE(a.config()->ReadAVParam(&stored));
    EXPECT_EQ(3, stored.nVideoDispMode);
    EXPECT_EQ(45, stored.wVideoPollTime) << "the other settings stay";
    EXPECT_EQ(1u, share->int_AudioSourceID());
    EXPECT_EQ(1, share->nVideoRenderID());

    EXPECT_EQ(-1, share->OnMediaShareInfo(Share(20, 3, 4, 0), false));
    EXPECT_EQ(0u, share->info().nShareUserID);
    EXPECT_EQ(0u, share->int_AudioSourceID());
    EXPECT_EQ(0, share->nVideoRenderID());
}

// A share of sound only, its screen closed: the adaptor's end releases the source and stops the
// stream, though no picture ever came.
TEST_F(MediaShareTest, DestroyingTheAdaptorReleasesAShareWithoutPicture) {
    Media();
    {
        auto share = mediaShareAdaptor::make();
        ASSERT_EQ(0, share->OnMediaShareInfo(Share(20, 3, 0), true));
        Mark();
    }
    EXPECT_EQ((Lines{"MultiAVMP StopRecvMedia 20 1 3", "AudioDevice RemoveSource 1"}), Since(kShareCalls));
}

TEST_F(MediaShareTest, TheFirstPictureOfEachReceptionRunsTheBlockOnce) {
    Media();
    auto share = mediaShareAdaptor::make();
    int runs = 0;
    share->setGetDataBlock([&runs] { ++runs; });
    ASSERT_EQ(0, share->OnMediaShareInfo(Share(20, 0, 4), true));
    auto fire = [&] {
        ASSERT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", static_cast<uint32_t>(share->nVideoRenderID()), 4097));
        loop.RunUntilIdle();
    };
    fire();
    fire();
    EXPECT_EQ(1, runs);
    EXPECT_TRUE(share->isGetMediaData());

    share->stopMediaShare();
    EXPECT_FALSE(share->isGetMediaData());
    ASSERT_EQ(0, share->OnMediaShareInfo(Share(21, 0, 6), true));
    fire();
    EXPECT_EQ(2, runs);

    // The adaptor gone with a picture on its way: the block is not run.
    ASSERT_EQ(0, share->OnMediaShareInfo(Share(20, 0, 4), true));
    ASSERT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", static_cast<uint32_t>(share->nVideoRenderID()), 4097));
    share.reset();
    loop.RunUntilIdle();
    EXPECT_EQ(2, runs);
}

// The media processor is looked up at each call: an adaptor kept across a room exit reaches the
// next room's processor, or answers 0 without one.
TEST_F(MediaShareTest, TheProcessorAdaptorFollowsTheContainersProcessor) {
    Media();
    auto mp = MultiAVMPAdaptor::init();
    ASSERT_NE(nullptr, mp);
    EXPECT_EQ(0, mp->startRecvMedia(20, 2, 4, (uint64_t{1} << 32) | 9));
    EXPECT_EQ(Lines{"StartRecvMedia 20 2 4 9"}, fakeav::Calls("MultiAVMP", 0, "StartRecvMedia "));

    c.DestroyComponent();
    EXPECT_EQ(nullptr, MultiAVMPAdaptor::init());
    EXPECT_EQ(0, mp->stopRecvMedia(20, 2, 4));
    EXPECT_EQ(nullptr, *mp->getMultiAVMPPtr());

    Media();
    EXPECT_EQ(0, mp->stopRecvMedia(20, 2, 4));
    EXPECT_EQ(Lines{"StopRecvMedia 20 2 4"}, fakeav::Calls("MultiAVMP", 1, "StopRecvMedia "));
    uint64_t mixer = 5;
    EXPECT_EQ(0, mp->getMixerUserID(&mixer));
    EXPECT_EQ(5u, mixer);
}

}  // namespace
