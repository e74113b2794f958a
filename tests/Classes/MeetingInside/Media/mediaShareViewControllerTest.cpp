// The media-share screen on the screen harness over the started data container with the fake
// media components (the media processor, the audio device and the render managers record what
// the adaptor asks of them): the states of a share, the busy overlay and its time-out, the
// placeholder, the zoom kept while the block is off screen, and receiving paused in the
// background; and the empty tip view.
#include "Classes/MeetingInside/Media/mediaShareViewController.h"

#include <gtest/gtest.h>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/Media/EmptyTipView.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;
using Lines = std::vector<std::string>;

constexpr uint64_t kSharer = BoardFixture::kOther;

const Lines kMediaCalls = {"MultiAVMP StartRecvMedia", "MultiAVMP StopRecvMedia", "VideoRenderManager AddRender",
                           "VideoRenderManager RemoveRender", "AudioDevice AddSource", "AudioDevice RemoveSource"};

class MediaShareTest : public BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        ASSERT_EQ(1, c.CreateComponent());
        ASSERT_NE(nullptr, c.GetMultiAVMP());
        app = std::make_shared<AppDelegateState>();
        UIApplication::sharedApplication().setDelegate(app);
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
        screen = mediaShareViewController::create();
        screen->view()->setFrame(window->bounds());
        window->addSubview(screen->viewRef());
        runUntilIdle();
        Mark();
    }
    void TearDown() override {
        if (screen) screen->view()->removeFromSuperview();
        screen.reset();
        ZMAppHUD::reset();
        runUntilIdle();
        UIApplication::sharedApplication().setDelegate(nullptr);
        app.reset();
        AppDelegateFlags::setShared(nullptr);
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
        c.DestroyComponent();
        BoardFixture::TearDown();
    }
    void Share(uint64_t user, uint8_t audio, uint8_t video, uint8_t state) {
        screen->OnUserMediaShareWithDwStateUserID(int64_t(user), audio, video, state);
        runUntilIdle();
    }
    Lines Since() {
        const Lines all = fakeav::Order();
        Lines out;
        for (size_t i = m_seen; i < all.size(); ++i)
            for (const std::string& p : kMediaCalls)
                if (all[i].rfind(p, 0) == 0) {
                    out.push_back(all[i]);
                    break;
                }
        m_seen = all.size();
        return out;
    }
    void Mark() { m_seen = fakeav::Order().size(); }
    bool PlaceholderShown() const { return screen->noVideoView()->superview() == screen->mediaSharingView(); }
    bool BusyShown() const { return screen->hud() && screen->hud()->isShowing(); }
    std::string Tip() const {
        const auto hud = ZMAppHUD::hud();
        return hud && hud->isShowing() && hud->label() ? hud->label()->text() : "";
    }
    void Picture() {
        ASSERT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", uint32_t(screen->mediaAdaptor().nVideoRenderID()), 4097));
        runUntilIdle();
    }

    std::shared_ptr<AppDelegateState> app;
    std::shared_ptr<mediaShareViewController> screen;

private:
    size_t m_seen = 0;
};

TEST_F(MediaShareTest, TheStatesOfAShareAreShownAsTheyCome) {
    struct Step {
        uint64_t user;
        uint8_t audio, video, state;
        bool onMedia;
        bool busy;            // the "mediasharing" overlay shows
        std::string image;    // the placeholder's picture
        std::string tip;      // the text tip shown
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"sound only: the pure-audio picture and no overlay", {{kSharer, 3, 0, 2, true, false, "mediaPureAudio", ""}}},
        {"the first state after idle starts the share even when it is 1 (no pause tip)",
         {{kSharer, 3, 4, 1, true, true, "mediaDefault", ""}}},
        {"a pause of a running share shows the pause tip",
         {{kSharer, 3, 4, 2, true, true, "mediaDefault", ""}, {kSharer, 3, 4, 1, true, true, "mediaDefault", "pauseScreenShare"}}},
        {"a sharer the room does not know: the start is refused, the placeholder stays",
         {{99, 0, 4, 2, false, false, "mediaDefault", ""}}},
        {"a state with user 0 that is no stop is ignored", {{0, 3, 4, 2, false, false, "mediaDefault", ""}}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        for (const Step& st : cs.steps) {
            Share(st.user, st.audio, st.video, st.state);
            EXPECT_EQ(st.onMedia, screen->isOnMedia);
            EXPECT_EQ(st.busy, BusyShown());
            EXPECT_EQ(st.image, screen->noVideoImageName());
            EXPECT_EQ(st.tip.empty() ? "" : getCommonStringByKey(st.tip), Tip());
            EXPECT_TRUE(PlaceholderShown()) << "no picture came yet";
            EXPECT_FALSE(screen->contentScrollview()->isUserInteractionEnabled()) << "no zoom without a picture";
        }
        // The share ends: back to idle.
        Share(cs.steps.back().user, 0, 0, 0);
        EXPECT_FALSE(screen->isOnMedia);
        EXPECT_FALSE(BusyShown()) << "no overlay stays once the share ended";
        EXPECT_EQ(0u, screen->lastMediaInfo().nShareUserID);
        ZMAppHUD::reset();
    }
}

TEST_F(MediaShareTest, TheSameStateTwiceIsIgnored) {
    Share(kSharer, 3, 4, 2);
    EXPECT_FALSE(Since().empty());
    ProgressHUD* first = screen->hud();
    Share(kSharer, 3, 4, 2);
    EXPECT_EQ(Lines{}, Since()) << "nothing asked of the media processor again";
    EXPECT_EQ(first, screen->hud()) << "no new overlay";
}

TEST_F(MediaShareTest, TheOverlayGoesAfterTwelveSecondsWithoutAPictureAndAPictureShows) {
    Share(kSharer, 0, 4, 2);
    ASSERT_TRUE(screen->isOnMedia);
    ASSERT_TRUE(BusyShown());
    EXPECT_EQ(getCommonStringByKey("mediasharing"), screen->hud()->label()->text());
    advance(mediaShareViewController::kBusyTimeoutMs - 1);
    EXPECT_TRUE(BusyShown());
    advance(1);
    runUntilIdle();
    EXPECT_FALSE(BusyShown());
    EXPECT_TRUE(PlaceholderShown()) << "the placeholder stays until a picture comes";

    // The first picture: the placeholder goes and the video can be zoomed.
    Picture();
    EXPECT_FALSE(PlaceholderShown());
    EXPECT_TRUE(screen->contentScrollview()->isUserInteractionEnabled());
}

TEST_F(MediaShareTest, ANewerOverlayKeepsItsOwnTimeOut) {
    Share(kSharer, 0, 4, 2);
    advance(8000);
    // Receiving paused and allowed again: a new overlay with a new time-out.
    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    ZMNetworking::shareInstance()->networkSettingReceive.set(true);
    runUntilIdle();
    ASSERT_TRUE(screen->isOnMedia);
    ASSERT_TRUE(BusyShown());
    advance(4000);
    runUntilIdle();
    EXPECT_TRUE(BusyShown()) << "the first overlay's time-out does not hide the newer one";
    advance(8000);
    runUntilIdle();
    EXPECT_FALSE(BusyShown());
}

TEST_F(MediaShareTest, TheBackgroundStopsTheVideoAndTheForegroundRestartsItWhenAllowed) {
    Share(kSharer, 3, 4, 2);
    Picture();
    ASSERT_TRUE(screen->isOnMedia);
    Mark();
    UIApplication::sharedApplication().enterBackground();
    runUntilIdle();
    EXPECT_FALSE(screen->isOnMedia);
    EXPECT_TRUE(PlaceholderShown());
    const Lines stopped = Since();
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ("MultiAVMP StopRecvMedia 2002 2 4", stopped.front()) << "the video stops, the sound goes on";
    for (const auto& line : stopped) EXPECT_EQ(std::string::npos, line.find("StopRecvMedia 2002 1")) << line;

    UIApplication::sharedApplication().enterForeground();
    runUntilIdle();
    EXPECT_TRUE(screen->isOnMedia);
    EXPECT_FALSE(Since().empty());

    // The network setting forbids receiving: the foreground does not restart it.
    UIApplication::sharedApplication().enterBackground();
    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    UIApplication::sharedApplication().enterForeground();
    runUntilIdle();
    EXPECT_FALSE(screen->isOnMedia);
}

TEST_F(MediaShareTest, TheZoomIsKeptWhileTheBlockIsOffScreen) {
    Share(kSharer, 0, 4, 2);
    Picture();
    advance(1000);  // the overlay's fade is over
    UIScrollView* scroll = screen->contentScrollview();
    EXPECT_EQ(1.0, scroll->minimumZoomScale());
    EXPECT_EQ(4.0, scroll->maximumZoomScale());

    // Restoring with nothing saved does nothing.
    scroll->setZoomScale(2.0);
    screen->resetZoom();
    advance(200);
    EXPECT_EQ(2.0, scroll->zoomScale());

    scroll->setZoomScale(2.5);
    scroll->setContentOffset(CGPoint{120, 200});
    screen->saveCurrentZoom();
    EXPECT_EQ(1.0, scroll->zoomScale());
    scroll->setZoomScale(3.0);
    screen->saveCurrentZoom();
    EXPECT_EQ(2.5, screen->lastZoom()) << "a second save keeps the first";
    EXPECT_EQ((CGPoint{120, 200}), screen->lastOffset());

    // The block off screen: its layout passes scroll back to the start.
    screen->view()->setNeedsLayout();
    runUntilIdle();
    ASSERT_EQ((CGPoint{0, 0}), scroll->contentOffset());

    screen->resetZoom();
    EXPECT_EQ(2.5, scroll->zoomScale()) << "the zoom at once";
    EXPECT_TRUE(screen->needResetZoom());
    advance(mediaShareViewController::kOffsetRestoreDelayMs - 1);
    EXPECT_NE((CGPoint{120, 200}), scroll->contentOffset());
    advance(1);
    EXPECT_EQ((CGPoint{120, 200}), scroll->contentOffset()) << "the offset 0.1 s later";
    EXPECT_FALSE(screen->needResetZoom());

    // A layout pass scrolls back to the start.
    screen->view()->setNeedsLayout();
    runUntilIdle();
    EXPECT_EQ((CGPoint{0, 0}), scroll->contentOffset());

    // At 1.0 the render view stays in the middle of the screen.
    scroll->setZoomScale(1.0);
    const CGRect b = screen->view()->bounds();
    EXPECT_EQ((CGPoint{b.size.width / 2, b.size.height / 2}), screen->mediaSharingView()->center());
}

TEST_F(MediaShareTest, StoppingReturnsToIdleAndTheNextStateIsAStart) {
    Share(kSharer, 3, 4, 2);
    screen->stopMediaShare();
    EXPECT_FALSE(screen->isOnMedia);
    EXPECT_EQ(0u, screen->lastMediaInfo().nShareUserID);
    EXPECT_EQ(screen->mediaSharingView(), screen->lastMediaInfo().hWndParent);
    Share(kSharer, 3, 4, 1);
    EXPECT_TRUE(screen->isStart());
    EXPECT_EQ("", Tip());
}

class EmptyTipViewTest : public UITestHarness {};

TEST_F(EmptyTipViewTest, APictureAloneShowsNoTextAndATipShowsUnderThePicture) {
    goldenFolder = ZM_MEDIA_GOLDEN_DIR;
    auto tip = EmptyTipView::initWithFrame(window->bounds());
    tip->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(tip);
    tip->setTipImage(UIImage::imageWithColor(UIColor(0.5, 0.6, 0.7, 1), CGSize{80, 60}));
    runUntilIdle();
    EXPECT_TRUE(tip->noContentTipLabel()->isHidden());
    const CGRect picture = tip->noContentView()->frame();
    EXPECT_EQ(window->bounds().size.width / 2, picture.origin.x + picture.size.width / 2);
    EXPECT_EQ(window->bounds().size.height / 2 - 40, picture.origin.y + picture.size.height / 2);

    tip->setTipStr("Nothing is shared");
    runUntilIdle();
    EXPECT_FALSE(tip->noContentTipLabel()->isHidden());
    const CGRect label = tip->noContentTipLabel()->frame();
    EXPECT_EQ(picture.origin.y + picture.size.height + 6, label.origin.y);
    EXPECT_EQ(picture.origin.x + picture.size.width / 2, label.origin.x + label.size.width / 2);
    expectPicture("empty_tip", 0.01);

    tip->setTipStr("");
    EXPECT_TRUE(tip->noContentTipLabel()->isHidden()) << "an empty tip hides the label";
    tip->removeFromSuperview();
}

}  // namespace
