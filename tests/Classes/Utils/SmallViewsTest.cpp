// The small custom views: the count badge, the padded and the vertically aligned labels, the
// frame-rate meter, the call countdown, the screen-class code, the search bars and the picture
// picker's rotation rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "Classes/Utils/CustomUI/FPSLabel.h"
#include "Classes/Utils/CustomUI/UIDeviceResolution.h"
#include "Classes/Utils/CustomUI/VKEdgeInsetsLabel.h"
#include "Classes/Utils/CustomUI/VerticalAlignLabel.h"
#include "Classes/Utils/CustomUI/ZBImagePickerViewController.h"
#include "Classes/Utils/CustomUI/ZMBadgeView.h"
#include "Classes/Utils/CustomUI/ZMCountdownTimer.h"
#include "tests/Classes/Utils/CustomUIFixture.h"

using namespace zmplatform;
using customuitest::CustomUIFixture;

namespace {

class SmallViews : public CustomUIFixture {};

TEST_F(SmallViews, BadgeTextAndFontFollowTheCount) {
    struct Case {
        long count;
        const char* text;
        double size;
    };
    const Case cases[] = {{9, "9", 16},      {10, "10", 13.5},   {99, "99", 13.5}, {100, "99+", 11.5},
                          {250, "99+", 11.5}, {0, "0", 16},       {-3, "-3", 16},   {-120, "-120", 16}};
    auto badge = ZMBadgeView::badgeViewWithColor(UIColor::redColor(), UIColor::whiteColor());
    for (const Case& c : cases) {
        badge->setCount(c.count);
        EXPECT_EQ(badge->count(), c.count);
        EXPECT_EQ(badge->textLabel()->text(), c.text) << c.count;
        EXPECT_DOUBLE_EQ(badge->textLabel()->font().pointSize(), c.size) << c.count;
        EXPECT_TRUE(badge->textLabel()->font().isBold()) << c.count;
    }
    EXPECT_EQ(badge->textLabel()->textColor(), UIColor::whiteColor());
    ASSERT_NE(badge->backgroundView()->image(), nullptr);
    EXPECT_EQ(badge->backgroundView()->image()->size().width, 30);
}

TEST_F(SmallViews, BadgesPicture) {
    const long counts[] = {5, 42, 100};
    CGFloat x = 40;
    for (long n : counts) {
        auto badge = ZMBadgeView::badgeViewWithColor(UIColor::colorWithRGB24(0xF5455B), UIColor::whiteColor());
        badge->setFrame(CGRectMake(x, 60, 30, 30));
        badge->setCount(n);
        root->view()->addSubview(badge);
        x += 60;
    }
    runUntilIdle();
    expectPicture("custom_badges", 0.01);
}

// Every character 10 points wide, every line 20 high: text of a known natural size.
class TenByTwentyMeasurer : public TextMeasurer {
public:
    CGFloat lineWidth(const NSAttributedString& text, const TextStyle&) const override {
        return 10.0 * text.string().size();
    }
    Metrics metrics(const UIFont&) const override { return {16, 4, 20}; }
};

class MeasuredLabels : public SmallViews {
protected:
    void SetUp() override {
        SmallViews::SetUp();
        TextMeasurer::setShared(std::make_shared<TenByTwentyMeasurer>());
    }
    void TearDown() override {
        TextMeasurer::setShared(nullptr);
        SmallViews::TearDown();
    }
};

TEST_F(MeasuredLabels, PaddedLabelGrowsByItsInsetsAndPlacesTextInside) {
    auto padded = make<VKEdgeInsetsLabel>(UIEdgeInsets{5, 10, 5, 10});
    padded->setText("abcde");  // 50 x 20
    EXPECT_EQ(padded->frame().size, CGSizeMake(0, 0));
    EXPECT_EQ(padded->intrinsicContentSize(), CGSizeMake(70, 30));
    EXPECT_EQ(padded->textRectForBounds(CGRectMake(0, 0, 200, 40), 1), CGRectMake(10, 5, 50, 20));
    // Text wider than the shrunk bounds is cut to them.
    EXPECT_EQ(padded->textRectForBounds(CGRectMake(0, 0, 40, 40), 1), CGRectMake(10, 5, 20, 20));

    auto framed = make<VKEdgeInsetsLabel>(CGRectMake(3, 4, 90, 50), UIEdgeInsets{1, 2, 3, 4});
    framed->setText("ab");
    EXPECT_EQ(framed->frame(), CGRectMake(3, 4, 90, 50));
    EXPECT_EQ(framed->intrinsicContentSize(), CGSizeMake(26, 24));
}

TEST_F(MeasuredLabels, VerticalAlignmentMovesOnlyTheTextRectanglesY) {
    auto label = make<VerticalAlignLabel>(CGRectMake(0, 0, 200, 40));
    label->setText("abcde");  // 50 x 20
    label->setBottomInterval(5);
    EXPECT_EQ(label->verticalAlignment(), 0);
    struct Case {
        long alignment;
        CGFloat y;
    };
    const Case cases[] = {{1, 0}, {2, 15}, {0, 10}, {7, 10}};
    for (const Case& c : cases) {
        label->setVerticalAlignment(c.alignment);
        EXPECT_EQ(label->textRectForBounds(CGRectMake(0, 0, 200, 40), 1), CGRectMake(0, c.y, 50, 20)) << c.alignment;
        // Bounds not at the origin move with it.
        EXPECT_EQ(label->textRectForBounds(CGRectMake(0, 100, 200, 40), 1).origin.y, 100 + c.y) << c.alignment;
    }
}

TEST_F(SmallViews, FrameRateMeterCountsAndDoesNotKeepItselfAlive) {
    auto label = FPSLabel::labelWithFrame(CGRectZero);
    EXPECT_EQ(label->frame().size.width, 55);
    EXPECT_EQ(label->frame().size.height, 20);
    EXPECT_EQ(label->sizeThatFits({300, 300}).width, 55);
    EXPECT_EQ(label->font(), UIFont::fontWithName("Menlo", 14).value());
    EXPECT_EQ(label->text(), "");
    advance(1100);
    EXPECT_EQ(label->text(), "60 FPS");
    // Green-ish at 60 frames per second.
    EXPECT_EQ(label->textColor(), UIColor::colorWithHSB(0.27 * 0.8, 1, 0.9, 1));

    auto sized = FPSLabel::labelWithFrame(CGRectMake(5, 5, 80, 30));
    EXPECT_EQ(sized->frame().size.width, 80);

    std::weak_ptr<FPSLabel> gone = label;
    label.reset();
    EXPECT_TRUE(gone.expired());
    advance(100);  // refreshes after the label went reach nothing
}

TEST_F(SmallViews, CountdownRunsOnceCallsBackOnceAndCanStartAgain) {
    auto countdown = std::make_shared<ZMCountdownTimer>();
    int first = 0, second = 0;
    bool finished = false;
    countdown->startWithBlock([&](bool f) {
        ++first;
        finished = f;
    });
    advance(10000);
    countdown->startWithBlock([&](bool) { ++second; });  // ignored while running
    EXPECT_EQ(countdown->count(), 10);
    advance(49000);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(countdown->isRunning());
    advance(1000);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(countdown->isRunning());
    advance(120000);
    EXPECT_EQ(first, 1);

    countdown->startWithBlock([&](bool) { ++second; });
    EXPECT_TRUE(countdown->isRunning());
    EXPECT_EQ(countdown->count(), 0);
    advance(60000);
    EXPECT_EQ(second, 1);
}

TEST_F(SmallViews, CountdownStoppedEarlyCallsBackAndIdleStopCallsNothing) {
    auto countdown = std::make_shared<ZMCountdownTimer>();
    int calls = 0;
    countdown->countdownFinished();  // idle: nothing
    countdown->startWithBlock([&](bool f) { calls += f ? 1 : 100; });
    advance(3000);
    countdown->countdownFinished();
    EXPECT_EQ(calls, 1);
    countdown->countdownFinished();
    advance(120000);
    EXPECT_EQ(calls, 1);

    // The callback may start the countdown again.
    int rounds = 0;
    std::function<void(bool)> again = [&](bool) {
        if (++rounds < 2) countdown->startWithBlock(again);
    };
    countdown->startWithBlock(again);
    advance(120000);
    EXPECT_EQ(rounds, 2);
    EXPECT_FALSE(countdown->isRunning());

    // A countdown its owners let go of stops without calling back.
    int dropped = 0;
    auto other = std::make_shared<ZMCountdownTimer>();
    other->startWithBlock([&](bool) { ++dropped; });
    other.reset();
    advance(61000);
    EXPECT_EQ(dropped, 0);
}

TEST_F(SmallViews, ResolutionCodeByDevice) {
    struct Case {
        DeviceIdiom idiom;
        double width, height, scale;
        const char* version;
        long code;
    };
    const Case cases[] = {
        {DeviceIdiom::Phone, 320, 480, 1, "6.1", 1},       {DeviceIdiom::Phone, 320, 480, 2, "7.0", 2},
        {DeviceIdiom::Phone, 320, 568, 2, "7.1", 3},       {DeviceIdiom::Phone, 667, 375, 2, "9.0", 4},
        {DeviceIdiom::Phone, 736, 414, 3, "10.3", 5},      {DeviceIdiom::Phone, 375, 667, 2, "13.0", 0},
        {DeviceIdiom::Phone, 320, 568, 2, "9.0", 0},       {DeviceIdiom::Pad, 1024, 768, 1, "9.0", 6},
        {DeviceIdiom::Pad, 768, 1024, 2, "13.0", 7},       {DeviceIdiom::Pad, 1366, 1024, 2, "7.0", 7},
        {DeviceIdiom::Unspecified, 320, 480, 1, "6.0", 1}, {DeviceIdiom::Desktop, 480, 320, 2, "8.0", 2},
    };
    auto& info = PlatformInfo::shared();
    for (const Case& c : cases) {
        info.setIdiom(c.idiom);
        info.setBounds({0, 0, c.width, c.height});
        info.setScreenScale(c.scale);
        info.setSystemVersion(c.version);
        EXPECT_EQ(zmext::currentResolution(), c.code) << c.width << "x" << c.height << "@" << c.scale << " " << c.version;
    }
}

TEST_F(SmallViews, PickerRotationRules) {
    struct Case {
        const char* version;
        UIImagePickerControllerSourceType source;
        bool rotates;
        unsigned mask;
    };
    const Case cases[] = {
        {"9.3", UIImagePickerControllerSourceType::Camera, false, 2},
        {"9.3", UIImagePickerControllerSourceType::PhotoLibrary, true, 26},
        {"10.0", UIImagePickerControllerSourceType::Camera, true, 26},
        {"13.2", UIImagePickerControllerSourceType::SavedPhotosAlbum, true, 26},
    };
    for (const Case& c : cases) {
        PlatformInfo::shared().setSystemVersion(c.version);
        auto picker = make<ZBImagePickerViewController>();
        picker->setSourceType(c.source);
        EXPECT_EQ(picker->shouldAutorotate(), c.rotates) << c.version;
        EXPECT_EQ(picker->supportedInterfaceOrientations(), c.mask) << c.version;
    }
}

TEST_F(SmallViews, SearchBarsTakeTheAppsLook) {
    auto plain = make<CustomSearchBar>(CGRectMake(0, 0, 375, 56));
    EXPECT_EQ(plain->searchTextField()->backgroundColor(), zmext::zm_rgbByHexString("F0F2F6"));
    EXPECT_EQ(plain->backgroundColor(), UIColor::clearColor());

    auto bordered = make<ZMCustomSearchBar>(CGRectMake(0, 0, 375, 56));
    root->view()->addSubview(bordered);
    bordered->layoutIfNeeded();
    EXPECT_EQ(bordered->layer()->borderWidth(), 1);
    EXPECT_EQ(bordered->layer()->borderColor(), UIColor::whiteColor());
    EXPECT_EQ(bordered->searchTextField()->backgroundColor(), ZMCustomSearchBar::kGroupedBackgroundColor);
}

}  // namespace
