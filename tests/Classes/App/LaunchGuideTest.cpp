#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/App/NewFeaturesViewController.h"
#include "Classes/Base/ParentViewController.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Controls.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

class LaunchGuideTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_APP_GOLDEN_DIR;
        // Plain pictures in place of the app's art: a narrow one and one wider than the screen.
        NewFeaturesViewController::setImageSource([](const std::string& name) -> UIImageRef {
            if (name == "wide") return UIImage::imageWithColor(UIColor(0.9, 0.5, 0.2, 1), {750, 400});
            return UIImage::imageWithColor(UIColor(0.2, 0.5, 0.9, 1), {100, 80});
        });
    }
    void TearDown() override {
        NewFeaturesViewController::setImageSource(nullptr);
        window->setRootViewController(nullptr);
        guide.reset();
        ParentViewController::forgetTopVC();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    static Value::Dict Page(const char* image, const char* title, const char* detail) {
        return {{"image", Value(image)}, {"title", Value(title)}, {"detail", Value(detail)}};
    }
    void Show(int64_t count, std::vector<Value::Dict> pages, std::function<void()> block = nullptr) {
        auto model = make<NewFeaturesModel>();
        model->nFeaturesModelCount = count;
        model->arr_newFeatureDics = std::move(pages);
        model->str_newFeatureBtnTitle = "Start";
        model->btn_Block = std::move(block);
        guide = make<NewFeaturesViewController>();
        guide->model = model;
        show(guide);
    }
    UIView* View(const std::string& id) { return window->viewWithAccessibilityIdentifier(id); }

    std::shared_ptr<NewFeaturesViewController> guide;
    size_t m_threads = 0;
};

// The indicator shows the page more than half of which is visible; the start button is only
// on the last page and runs the model's callback.
TEST_F(LaunchGuideTest, IndicatorFollowsTheNearestPageAndTheButtonIsOnTheLastPage) {
    int started = 0;
    Show(2, {Page("narrow", "One", ""), Page("narrow", "Two", "")}, [&] { ++started; });
    UIScrollView* scroll = guide->scrollView();
    ASSERT_NE(scroll, nullptr);
    const double W = scroll->bounds().size.width;
    EXPECT_EQ(scroll->contentSize().width, 2 * W);
    EXPECT_TRUE(scroll->isPagingEnabled());
    ASSERT_NE(guide->pageControl(), nullptr);
    EXPECT_EQ(guide->pageControl()->numberOfPages(), 2);
    struct Case {
        double offset;
        long page;
    } cases[] = {{0, 0}, {W * 0.5 - 1, 0}, {W * 0.5 + 1, 1}, {W, 1}};
    for (const Case& c : cases) {
        scroll->setContentOffset({c.offset, 0});
        runUntilIdle();
        EXPECT_EQ(guide->pageControl()->currentPage(), c.page) << c.offset;
    }

    UIView* button = View("guideStartButton");
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->frame().origin.x, W);  // on the second page
    int buttons = 0;
    for (const auto& v : scroll->subviews()) buttons += dynamic_cast<UIButton*>(v.get()) ? 1 : 0;
    EXPECT_EQ(buttons, 1);
    Run("tap guideStartButton");
    EXPECT_EQ(started, 1);
}

// No callback: the button does nothing. A page with an empty detail has no detail label.
TEST_F(LaunchGuideTest, EmptyDetailHasNoLabelAndNoCallbackDoesNothing) {
    Show(2, {Page("narrow", "One", ""), Page("narrow", "Two", "More to see")});
    EXPECT_EQ(View("guideDetail0"), nullptr);
    auto* detail = dynamic_cast<UILabel*>(View("guideDetail1"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), "More to see");
    EXPECT_EQ(detail->frame().origin.y, View("guideTitle1")->frame().origin.y + 30 + 15);
    guide->scrollView()->setContentOffset({guide->scrollView()->bounds().size.width, 0});
    runUntilIdle();
    Run("tap guideStartButton");  // nothing to run, nothing happens
    EXPECT_EQ(window->rootViewController(), guide);
}

// More pages asked for than dictionaries given: no page is built.
TEST_F(LaunchGuideTest, MorePagesThanDictionariesBuildsNone) {
    Show(3, {Page("narrow", "One", ""), Page("narrow", "Two", "")});
    EXPECT_TRUE(guide->scrollView()->subviews().empty() ||
                (View("guideTitle0") == nullptr && View("guideStartButton") == nullptr));
    EXPECT_EQ(View("guideTitle0"), nullptr);
    EXPECT_EQ(View("guideStartButton"), nullptr);
}

// An image wider than the screen is scaled to its width, 50 points from the top; a narrower one
// keeps its size, centred on the screen.
TEST_F(LaunchGuideTest, WideImageScaledNarrowImageCentred) {
    Show(2, {Page("wide", "One", ""), Page("narrow", "Two", "")});
    const CGRect wide = View("guideImage0")->frame();
    EXPECT_EQ(wide.origin.x, 0);
    EXPECT_EQ(wide.origin.y, NewFeaturesViewController::kWideImageTop);
    EXPECT_EQ(wide.size.width, 375);
    EXPECT_EQ(wide.size.height, 200);
    const CGRect narrow = View("guideImage1")->frame();
    EXPECT_EQ(narrow.origin.x, 375 + (375 - 100) / 2.0);
    EXPECT_EQ(narrow.origin.y, (667 - 80) / 2.0);
    EXPECT_EQ(narrow.size.width, 100);
}

TEST_F(LaunchGuideTest, GoldenFirstPage) {
    Show(2, {Page("narrow", "Meet anywhere", "Video meetings on the go"), Page("narrow", "Share", "")});
    expectPicture("guide_page1", 0.01);
}

}  // namespace
