// The video area's membership and order over the fake media components: which tiles the room's
// video states, the local preview, polling and the room's video block list put into the list, in
// what order, and the block list written back; the strip's window when a tile closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingInside/AV/AVViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "meetingcore/records/VideoChannel.h"
#include "platform/foundation/Object.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using Ids = std::vector<uint64_t>;

class VideoWallMembership : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        Media();
        room = MeetingRoomService::shareInstance();
        av = AVService::sharedInstance();
        std::vector<std::shared_ptr<BaseUser>> list;
        for (uint64_t id : {uint64_t(kLocal), uint64_t(20), uint64_t(21), uint64_t(22), uint64_t(23), uint64_t(24),
                            uint64_t(25), uint64_t(26), uint64_t(27)}) {
            auto info = std::make_shared<RoomUserInfoObj>();
            info->dwUserID = id;
            info->strNickName = "user" + std::to_string(id);
            info->vclMgr->setVideoChannelManager(new CVideoChannelManager());
            infos[id] = info;
            list.push_back(BaseUser::baseUserWithUserInfo(info));
        }
        UsersService::shareInstance().setUserList(list);
    }
    void TearDown() override {
        if (wall) wall->stopCapture();
        wall.reset();
        loop.RunUntilIdle();
        av.reset();
        room.reset();
        AVService::destory();
        MeetingRoomService::destroy();
        UsersService::destroy();
        MeetingMediaFixture::TearDown();
    }
    // The controller in the layout mode, its view loaded.
    void Load(int64_t layout) {
        room->layoutModel()->mainViewLayout.set(layout);
        wall = zmplatform::make<AVViewController>();
        wall->loadViewIfNeeded();
        av->hasCamera = true;
    }
    // The user ids of the tiles, in order (0: an empty tile).
    Ids Order() const {
        Ids out;
        for (const auto& t : wall->videos) out.push_back(t->viewModel()->userID());
        return out;
    }
    // The user presents, in the core (the room has a presenter) and in the user list.
    void Presents(uint64_t id) {
        RoomUserInfo user;
        ASSERT_TRUE(c.GetUserManager().GetUser(uint32_t(id), user));
        user.bDataState = 2;
        c.GetUserManager().ModifyUser(uint32_t(id), user);
        ASSERT_TRUE(c.GetUserManager().HasDataUser());
        infos[id]->bDataState = 2;
    }
    // The user's camera 1 is open in the room.
    void VideoOpen(uint64_t id) {
        VideoChannelObj channel;
        channel.bID = 1;
        channel.bState = 2;
        channel.bHasVideo = 1;
        infos[id]->vclMgr->addChannel(&channel);
    }
    void State(uint64_t user, uint64_t media, uint64_t state) { av->changeVideoStateSignal.sendNext({user, media, state}); }

    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<AVService> av;
    std::map<uint64_t, std::shared_ptr<RoomUserInfoObj>> infos;
    std::shared_ptr<AVViewController> wall;
};

TEST_F(VideoWallMembership, NewControllerHoldsTheEmptyTilesOfItsLayout) {
    const struct {
        int64_t layout;
        size_t tiles, inStrip;
    } cases[] = {{0, 4, 3}, {1, 4, 3}, {2, 3, 3}};  // the split grid fills itself up to four
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        Load(c.layout);
        EXPECT_EQ(Ids(c.tiles, 0), Order());
        EXPECT_EQ(c.inStrip, wall->videoScrollView->videoSubviews.size());
        if (c.layout == 0) EXPECT_EQ(wall->largeVideoView.get(), wall->videos[0]->superview());
        wall.reset();
    }
}

// The membership table: remote videos, the local preview beside a presenter, a local presenter,
// the local preview moved behind the presenter.
TEST_F(VideoWallMembership, RemoteAndLocalVideosTakeTheirPlaces) {
    // [e, e, e, e] + A: A takes the large place, four entries stay.
    Load(0);
    State(20, 1, 2);
    EXPECT_EQ((Ids{20, 0, 0, 0}), Order());
    EXPECT_EQ(AVViewController::tileIdentifier(20, 1), wall->videos[0]->accessibilityIdentifier());
    State(20, 1, 2);
    EXPECT_EQ((Ids{20, 0, 0, 0}), Order()) << "a video reported twice has one tile";
    wall.reset();

    // [A, B, e], A presenting, the local preview shown: [A, local, B].
    Load(2);
    Presents(20);
    VideoOpen(20);
    VideoOpen(kLocal);
    av->displayingLocalVideo = true;
    State(20, 0, 2);
    State(21, 0, 2);
    ASSERT_EQ((Ids{20, 21, 0}), Order());
    wall->addLocalVideo();
    EXPECT_EQ((Ids{20, kLocal, 21}), Order());
    EXPECT_TRUE(wall->viewModel->isOpenLocalVideo);
    EXPECT_EQ(wall->myVideo().get(), wall->videos[1]->localVideoView.lock().get());
    wall.reset();
}

TEST_F(VideoWallMembership, ALocalPresenterGoesFirstAndTheVideoLayoutKeepsFour) {
    Load(0);
    Presents(kLocal);
    VideoOpen(kLocal);
    State(20, 0, 2);
    State(21, 0, 2);
    ASSERT_EQ((Ids{20, 21, 0, 0}), Order());
    wall->addLocalVideo();
    EXPECT_EQ((Ids{kLocal, 20, 21, 0}), Order());
    // The room's block list was written from the tiles.
    const DataBlockList& blocks = room->layoutModel()->videoBlockList.get();
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(uint64_t(kLocal), blocks[0]->dataID);
    EXPECT_EQ(20u, blocks[1]->dataID);
    EXPECT_EQ(1, blocks[1]->pos);
}

TEST_F(VideoWallMembership, TheLocalPreviewFollowsThePresenter) {
    Load(2);
    Presents(20);
    for (uint64_t id : {20, 21, 22}) State(id, 0, 2);
    wall->addLocalVideo();  // the preview is not displayed yet: appended
    ASSERT_EQ((Ids{20, 21, 22, kLocal}), Order());
    av->displayingLocalVideo = true;
    wall->localDisplay();
    EXPECT_EQ((Ids{20, 21, 22, kLocal}), Order()) << "nobody else's video is open";
    VideoOpen(21);
    wall->localDisplay();
    EXPECT_EQ((Ids{20, kLocal, 21, 22}), Order());
}

TEST_F(VideoWallMembership, VideoListSkipsOrKeepsAHiddenLocalVideo) {
    Load(2);
    VideoOpen(kLocal);
    for (uint64_t id : {20, 21}) State(id, 0, 2);
    wall->addLocalVideo();  // no presenter: first
    ASSERT_EQ((Ids{kLocal, 20, 21}), Order());
    // Order the tiles as [e, A, local, B] by hand.
    auto tileOf = [&](uint64_t id) {
        for (const auto& t : wall->videos)
            if (t->viewModel()->userID() == id) return t;
        return AVViewController::TileRef();
    };
    wall->videos = {SingleVideoView::make(), tileOf(20), tileOf(kLocal), tileOf(21)};
    ASSERT_EQ((Ids{0, 20, kLocal, 21}), Order());
    // Shown here, not sent to the room: the local video is not open.
    av->displayingLocalVideo = true;
    infos[kLocal]->vclMgr->setChannelState(1, 0);
    struct Want {
        uint64_t id;
        uint32_t media;
        uint8_t pos;
    };
    auto check = [](const DataBlockList& got, const std::vector<Want>& want) {
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].id, got[i]->dataID) << i;
            EXPECT_EQ(want[i].media, got[i]->userData) << i;
            EXPECT_EQ(want[i].pos, got[i]->pos) << i;
            EXPECT_EQ(6, got[i]->dataType) << i;
        }
    };
    check(wall->videoList(true), {{20, 0, 1}, {21, 0, 2}});
    check(wall->videoList(false), {{20, 0, 1}, {kLocal, 0, 2}, {21, 0, 3}});
}

TEST_F(VideoWallMembership, ClosingATileKeepsTheStripWindowInPlace) {
    const struct {
        size_t closed;
        int64_t window;
    } cases[] = {{2, 2}, {7, 3}, {0, 2}, {5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closed);
        Load(2);
        for (uint64_t id = 20; id < 28; ++id) State(id, 0, 2);
        ASSERT_EQ(8u, wall->videos.size());
        wall->videoScrollView->scrollIndex = 3;
        const uint64_t id = wall->videos[c.closed]->viewModel()->userID();
        auto closed = wall->videos[c.closed];
        State(id, 0, 0);
        EXPECT_EQ(c.window, wall->videoScrollView->scrollIndex);
        EXPECT_EQ(7u, wall->videos.size());
        EXPECT_FALSE(closed->viewModel()->user.get()) << "the closed tile lets its user go";
        EXPECT_EQ(nullptr, closed->superview());
        wall.reset();
    }
}

TEST_F(VideoWallMembership, TheRoomsBlockListOrdersTheTiles) {
    Load(2);
    for (uint64_t id : {20, 21, 22}) State(id, 0, 2);
    ASSERT_EQ((Ids{20, 21, 22}), Order());
    auto block = [](uint64_t id, uint8_t pos) {
        auto b = std::make_shared<DataBlockObj>();
        b->dataID = id;
        b->dataType = 6;
        b->pos = pos;
        return b;
    };
    room->layoutModel()->videoBlockList.set(DataBlockList{block(22, 0), block(20, 1), block(21, 2)});
    EXPECT_EQ((Ids{22, 20, 21}), Order());
    // A block list naming nobody shown, or positions past the list, moves nothing out of range.
    room->layoutModel()->videoBlockList.set(DataBlockList{block(99, 0), block(21, 200)});
    EXPECT_EQ(3u, wall->videos.size());
}

// State reports: the local user's 8 opens the preview as 2 does, 0 closes it; unknown users and
// users without an id get no tile; nothing happens once the room is left.
TEST_F(VideoWallMembership, StateReportsOpenAndCloseTiles) {
    Load(0);
    State(kLocal, 3, 8);
    EXPECT_TRUE(wall->viewModel->isOpenLocalVideo);
    EXPECT_EQ(uint64_t(kLocal), Order()[0]);
    EXPECT_EQ(8u, wall->videoStateDict[kLocal]);
    State(kLocal, 3, 0);
    EXPECT_FALSE(wall->viewModel->isOpenLocalVideo);
    EXPECT_EQ((Ids{0, 0, 0, 0}), Order());
    EXPECT_EQ(0u, wall->videoStateDict.count(kLocal));

    State(99, 0, 2);
    State(0, 0, 2);
    EXPECT_EQ((Ids{0, 0, 0, 0}), Order()) << "unknown users get no tile";
    State(21, 0, 0);
    EXPECT_EQ((Ids{0, 0, 0, 0}), Order()) << "closing a video without a tile tops up only";

    room->exitMeetingRoomSubject.sendNext(zmplatform::rx::Unit{});
    State(20, 0, 2);
    EXPECT_EQ((Ids{0, 0, 0, 0}), Order()) << "nothing after leaving";
}

// Polling: a position's video opens with 8 and closes when the position moves on, unless the
// user's own broadcast took the video over meanwhile; a poll for an open video does nothing.
TEST_F(VideoWallMembership, PollingOpensAndClosesThroughTheStateHandler) {
    Load(2);
    std::vector<AVService::VideoState> sent;
    auto watch = av->changeVideoStateSignal.signal().subscribe([&](const AVService::VideoState& s) { sent.push_back(s); });
    auto poll = [&](uint64_t position, uint64_t user, int64_t operate) {
        auto p = std::make_shared<VideoPollingStateObj>();
        p->position = position;
        p->current_user = user;
        p->operate = operate;
        av->videoPollingSignal.sendNext(p);
    };
    poll(1, 20, 1);
    EXPECT_EQ((std::vector<AVService::VideoState>{{20, 0, 8}}), sent);
    EXPECT_EQ((Ids{20, 0, 0}), Order());
    sent.clear();
    poll(1, 21, 1);
    EXPECT_EQ((std::vector<AVService::VideoState>{{20, 0, 0}, {21, 0, 8}}), sent);
    EXPECT_EQ((Ids{21, 0, 0}), Order());

    // 21's own broadcast: the next poll there leaves 21 open.
    State(21, 0, 2);
    sent.clear();
    poll(1, 22, 1);
    EXPECT_EQ((std::vector<AVService::VideoState>{{22, 0, 8}}), sent);
    EXPECT_EQ((Ids{21, 22, 0}), Order());

    // A poll for an open video: nothing sent, not recorded at its position.
    sent.clear();
    poll(2, 21, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(0u, wall->videoPollDict.count(2));
    watch.dispose();
}

// The app goes to the background: every remote tile that receives pauses its render and its
// stream, tiles that never received and the local preview ask nothing, and the camera stops.
// Back in the foreground the arrangement resumes the tiles it shows and the camera starts; in
// full screen only the full tile resumes.
TEST_F(VideoWallMembership, BackgroundPausesTheRemoteTilesAndForegroundResumesWhatIsShown) {
    auto state = std::make_shared<AppDelegateState>();
    zmplatform::UIApplication::sharedApplication().setDelegate(state);
    zmplatform::UIApplication& app = zmplatform::UIApplication::sharedApplication();
    Load(2);
    // The meeting screen's view around the video area's host, where full screen goes.
    auto screen = std::make_shared<zmplatform::UIView>();
    auto host = std::make_shared<zmplatform::UIView>();
    screen->addSubview(host);
    host->addSubview(wall->viewRef());
    for (uint64_t id : {20, 21, 22, 23}) State(id, 0, 2);
    State(kLocal, 0, 2);
    wall->arrangeVideoView();
    const std::vector<std::string> kinds = {"MultiAVMP StartRecvMedia", "MultiAVMP PauseRecvMedia",
                                            "MultiAVMP StopRecvMedia", "VideoRenderManager PauseRender",
                                            "VideoRenderManager RemoveRender", "VideoDevice StartCapture",
                                            "VideoDevice StopCapture"};
    // The remote tiles receiving, and those the strip shows.
    std::vector<std::shared_ptr<SingleVideoView>> receiving, shown;
    for (const auto& t : wall->videos) {
        auto& vm = *t->viewModel();
        if (vm.userID() == 0 || vm.isLocalUser()) continue;
        if (vm.videoDidReceive()) receiving.push_back(t);
        if (wall->isShowSingleVideo(t.get())) shown.push_back(t);
    }
    ASSERT_EQ(3u, receiving.size()) << "the strip's window of three started its remote tiles";
    ASSERT_EQ(receiving, shown);
    auto pauses = [](const std::vector<std::shared_ptr<SingleVideoView>>& tiles, bool pause) {
        std::vector<std::string> out;
        for (const auto& t : tiles) {
            auto& vm = *t->viewModel();
            const std::string p = pause ? "1" : "0";
            out.push_back("VideoRenderManager PauseRender " + std::to_string(vm.renderID) + " " + p);
            out.push_back("MultiAVMP PauseRecvMedia " + std::to_string(vm.userID()) + " 2 " + std::to_string(vm.mediaID) +
                          " " + p);
        }
        return out;
    };
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    auto without = [](std::vector<std::string> v, const std::string& prefix) {
        std::vector<std::string> camera;
        for (auto it = v.begin(); it != v.end();) {
            if (it->compare(0, prefix.size(), prefix) == 0) {
                camera.push_back(*it);
                it = v.erase(it);
            } else {
                ++it;
            }
        }
        return std::make_pair(v, camera);
    };

    Mark();
    state->didEnterBackground(app);
    auto bg = without(Since(kinds), "VideoDevice");
    EXPECT_EQ(sorted(pauses(receiving, true)), sorted(bg.first));
    EXPECT_EQ((std::vector<std::string>{"VideoDevice StopCapture"}), bg.second) << "the camera stops";
    wall->arrangeVideoView();
    EXPECT_TRUE(Since(kinds).empty()) << "nothing is shown in the background";

    state->willEnterForeground(app);
    auto fg = without(Since(kinds), "VideoDevice");
    EXPECT_EQ(sorted(pauses(shown, false)), sorted(fg.first));
    ASSERT_EQ(1u, fg.second.size());
    EXPECT_EQ(0u, fg.second[0].rfind("VideoDevice StartCapture", 0)) << "the camera starts again";

    // One remote tile fills the screen: only it resumes in the foreground.
    auto full = shown[1];
    wall->singleVideoFullScreen(full);
    ASSERT_TRUE(wall->viewModel->isSingleVideoFullScreen);
    Mark();
    state->didEnterBackground(app);
    EXPECT_EQ(sorted(pauses(receiving, true)), sorted(without(Since(kinds), "VideoDevice").first));
    state->willEnterForeground(app);
    EXPECT_EQ(pauses({full}, false), without(Since(kinds), "VideoDevice").first);

    zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
}

}  // namespace
