// The More page, the information page, the layout chooser and the two language choosers drawn
// in a room of the fake meeting service, against their golden pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/More/ConferenceInfoTableViewController.h"
#include "Classes/MeetingInside/More/MoreTableViewController.h"
#include "Classes/MeetingInside/More/ZMAudioTranslationViews.h"
#include "Classes/MeetingInside/More/ZMMoreSwitchLayoutView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/quartz/Renderer.h"
#include "platform/quartz/TextMeasurer.h"
#include "tests/Classes/MeetingInside/More/MoreFixture.h"

namespace {

using namespace zmplatform;

class MorePictures : public moretest::MoreOnTheSim {
protected:
    void SetUp() override {
        moretest::MoreOnTheSim::SetUp();
        goldenFolder = ZM_MORE_GOLDEN_DIR;
        TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
        TextMeasurer::forgetKeptLayouts();
        MoreTableViewController::setEventSink([](const std::string&) {});
    }
    void TearDown() override {
        MoreTableViewController::setEventSink(nullptr);
        more.reset();
        info.reset();
        nav.reset();
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
        moretest::MoreOnTheSim::TearDown();
    }
    void Room() {
        ASSERT_NO_FATAL_FAILURE(EnterRoom());
        c.GetCurrentRoomInfo().strRoomName = "Quarterly planning with the regional sales and support teams";
        UsersService::shareInstance().setCurrentUserNumber(4);
        SetLocalState(2, 0);
        UserDefaults::standard().set("config_meetingMoreBeautySwitch", Value(int64_t(2)));
        UserDefaults::standard().set("config_meetingMoreVideoMirroring", Value(false));
        if (c.GetTranslateEngine()) c.GetTranslateEngine()->Release();
        c.InitTranslate(TranslateInfoMap(), true);
        for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
                 {"en", "English"}, {"fr", "French"}, {"de", "German"}})
            c.GetTranslateEngine()->AddLanguage(TranslateLanguage{code, text});
    }
    std::shared_ptr<MoreTableViewController> more;
    std::shared_ptr<ConferenceInfoTableViewController> info;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(MorePictures, MorePage) {
    ASSERT_NO_FATAL_FAILURE(Room());
    Grant({53, 65});
    more = MoreTableViewController::create();
    nav = make<UINavigationController>(more);
    show(nav);
    advance(1000);
    expectPicture("morePage", 0.01);
}

TEST_F(MorePictures, InformationPage) {
    ASSERT_NO_FATAL_FAILURE(Room());
    info = ConferenceInfoTableViewController::create();
    nav = make<UINavigationController>(info);
    show(nav);
    advance(1000);
    expectPicture("informationPage", 0.01);
}

TEST_F(MorePictures, LayoutChooser) {
    ASSERT_NO_FATAL_FAILURE(Room());
    show(make<UIViewController>());
    MeetingRoomService::current()->layoutModel()->mainViewLayout.set(2);
    ASSERT_TRUE(ZMMoreSwitchLayoutView::showMoreSwitchLayoutView());
    advance(1000);
    expectPicture("layoutChooser", 0.01);
}

TEST_F(MorePictures, LanguageChoosers) {
    ASSERT_NO_FATAL_FAILURE(Room());
    show(make<UIViewController>());
    auto card = ZMMainAudioTranslationView::showMainAudioTranslationView();
    ASSERT_TRUE(card);
    advance(1000);
    expectPicture("startUpLanguageCard", 0.01);
    card->removeFromSuperview();
    Me().strLanguage = "fr";
    auto sheet = ZMMoreAudioTranslationSelectView::show();
    ASSERT_TRUE(sheet);
    advance(1000);
    expectPicture("inMeetingLanguageSheet", 0.01);
    // The sheet's two top corners are curved over its header; the bottom ones stay square.
    LayerRenderer renderer(2);
    const Bitmap& drawn = renderer.render(*sheet->sheet()->layer());
    ASSERT_GT(drawn.width, 2);
    EXPECT_EQ(0u, drawn.at(0, 0) >> 24);
    EXPECT_EQ(0u, drawn.at(drawn.width - 1, 0) >> 24);
    EXPECT_EQ(255u, drawn.at(0, drawn.height - 1) >> 24);
    EXPECT_EQ(255u, drawn.at(drawn.width - 1, drawn.height - 1) >> 24);
}

}  // namespace
