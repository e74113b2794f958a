#include <gtest/gtest.h>

#include <limits>

#include "platform/hud/ProgressHUD.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"
#include "platform/uikit/UIViewController.h"

using namespace zmplatform;

namespace {

class ProgressHUDTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        root = std::make_shared<UIViewController>();
        show(root);
    }
    void TearDown() override {
        root.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    size_t m_threads = 0;
    std::shared_ptr<UIViewController> root;
};

TEST_F(ProgressHUDTest, ModesTouchesAndLayout) {
    auto hud = ProgressHUD::showHUDAddedTo(root->view(), false);
    ASSERT_TRUE(hud);
    runUntilIdle();
    EXPECT_EQ(hud->frame(), root->view()->bounds());
    EXPECT_TRUE(hud->indicator()->isAnimating());
    // Indeterminate: the overlay takes the touches anywhere over the container.
    EXPECT_EQ(window->hitTest({5, 5}, nullptr), hud.get());
    // Text: touches reach the views below; the label sets the box's width.
    hud->setMode(ProgressHUDMode::Text);
    hud->label()->setText("A tip");
    hud->setMargin(std::numeric_limits<double>::quiet_NaN());  // bad margins count as none
    runUntilIdle();
    EXPECT_NE(window->hitTest({5, 5}, nullptr), hud.get());
    EXPECT_FALSE(hud->indicator()->isAnimating());
    EXPECT_EQ(hud->bezelView()->frame().size, hud->label()->frame().size);
    hud->setMargin(10);
    runUntilIdle();
    EXPECT_EQ(hud->bezelView()->frame().size.width, hud->label()->frame().size.width + 20);
    EXPECT_FALSE(ProgressHUD::showHUDAddedTo(nullptr, true));
}

TEST_F(ProgressHUDTest, HideAfterDelayOnTheClockAndRemoveOnHide) {
    auto hud = ProgressHUD::showHUDAddedTo(root->view(), true);
    hud->setRemoveFromSuperViewOnHide(true);
    int hidden = 0;
    hud->hudWasHidden = [&](ProgressHUD&) { ++hidden; };
    hud->hideAnimated(true, 3.0);
    advance(2999);
    EXPECT_TRUE(hud->isShowing());
    advance(1);
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(hud->superview(), root->view());  // fading
    advance(300);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(hidden, 1);

    // A show cancels a pending hide; a fade that a show overtakes removes nothing.
    auto again = ProgressHUD::showHUDAddedTo(root->view(), false);
    again->setRemoveFromSuperViewOnHide(true);
    again->hideAnimated(false, 1.0);
    advance(500);
    again->showAnimated(false);
    advance(1000);
    EXPECT_TRUE(again->isShowing());
    again->hideAnimated(true);
    advance(100);
    again->showAnimated(true);
    advance(1000);
    EXPECT_EQ(again->superview(), root->view());
    EXPECT_FALSE(again->isHidden());
    // Hostile delays: negative or NaN hide at once, a huge one never within the test.
    again->hideAnimated(false, -5);
    runUntilIdle();
    EXPECT_EQ(again->superview(), nullptr);
    auto third = ProgressHUD::showHUDAddedTo(root->view(), false);
    third->hideAnimated(false, 1e300);
    advance(10000);
    EXPECT_TRUE(third->isShowing());
    third->hideAnimated(false);
    EXPECT_TRUE(third->isHidden());
}

}  // namespace
