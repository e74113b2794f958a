// The draggable buttons: steps refused at the edges of the move range, the way back to the
// origin x, the move ranges, and the tool bar's layout, unfolding and folding.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/Utils/CustomUI/ZMDragButton.h"
#include "platform/shell/InputInjector.h"
#include "tests/Classes/Utils/CustomUIFixture.h"

using namespace zmplatform;
using customuitest::CustomUIFixture;

namespace {

class DragButtons : public CustomUIFixture {
protected:
    // One finger put down at start, moved through the points, lifted at the last one
    // (or cancelled).
    void drag(CGPoint start, const std::vector<CGPoint>& moves, bool lift = true) {
        const uint64_t finger = m_finger++;
        InputInjector::touch(*window, finger, UITouchPhase::Began, start);
        for (CGPoint p : moves) {
            advance(16);
            InputInjector::touch(*window, finger, UITouchPhase::Moved, p);
            frames.push_back(current ? current->frame() : CGRectZero);
        }
        InputInjector::touch(*window, finger, lift ? UITouchPhase::Ended : UITouchPhase::Cancelled,
                             moves.empty() ? start : moves.back());
        runUntilIdle();
    }
    std::shared_ptr<ZMDragButton> dragButton(CGRect frame) {
        auto b = make<ZMDragButton>(frame);
        b->setDragBtnSuperView(root->view()->ref());
        b->setButtonMoveRange(CGRectMake(0, 0, 375, 667));
        current = b.get();
        return b;
    }
    std::vector<CGRect> frames;  // the control's frame after each move
    UIView* current = nullptr;

private:
    uint64_t m_finger = 1;
};

TEST_F(DragButtons, MoveRangeTakesFixedTopAndBottomLimits) {
    auto b = dragButton(CGRectMake(0, 300, 50, 50));
    EXPECT_EQ(b->moveRange(), CGRectMake(0, 40, 375, 637));
    EXPECT_EQ(b->superview(), root->view());
    EXPECT_EQ(b->dragInView().get(), root->view());
    b->setButtonPosition({375, 600});
    EXPECT_EQ(b->frame(), CGRectMake(325, 520, 50, 50));
}

TEST_F(DragButtons, TheButtonDoesNotKeepItsHostAlive) {
    auto host = make<UIView>(CGRectMake(0, 0, 375, 667));
    std::weak_ptr<UIView> gone = host;
    std::weak_ptr<ZMDragButton> button;
    {
        auto b = make<ZMDragButton>(CGRectMake(0, 300, 50, 50));
        b->setDragBtnSuperView(host);
        button = b;
    }
    host.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(button.expired());
}

TEST_F(DragButtons, AStepPastAnEdgeIsDroppedAndTheNextStartsFromTheUnchangedPlace) {
    // Left edge: the button at x 0.
    auto b = dragButton(CGRectMake(0, 300, 50, 50));
    drag({25, 325}, {{25, 345}, {25, 355}, {15, 355}, {20, 365}}, /*lift=*/false);
    // The pan begins at the first move (20 points); each change moves by its own step.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1], CGRectMake(0, 330, 50, 50));  // 30 down, begin included
    EXPECT_EQ(frames[2], CGRectMake(0, 330, 50, 50));  // 10 left of 0: refused
    EXPECT_EQ(frames[3], CGRectMake(5, 340, 50, 50));  // +5, +10 from the unchanged place

    // Right edge and bottom edge of the range.
    frames.clear();
    b->setFrame(CGRectMake(320, 580, 50, 50));
    drag({345, 605}, {{345, 590}, {345, 585}, {352, 585}, {350, 575}, {350, 640}, {349, 640}}, false);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1], CGRectMake(320, 560, 50, 50));
    EXPECT_EQ(frames[2], CGRectMake(320, 560, 50, 50));  // right edge 377 > 375: refused
    EXPECT_EQ(frames[3], CGRectMake(318, 550, 50, 50));
    EXPECT_EQ(frames[4], CGRectMake(318, 550, 50, 50));  // bottom 615 > 637? no: 550+65+50 > 637
    EXPECT_EQ(frames[5], CGRectMake(317, 550, 50, 50));
}

TEST_F(DragButtons, ReleaseReturnsToTheOriginXInAFifthOfASecondKeepingY) {
    auto b = dragButton(CGRectMake(100, 300, 50, 50));
    b->setButtonOriginX(8);
    drag({125, 325}, {{125, 345}, {145, 400}});
    EXPECT_EQ(b->frame(), CGRectMake(8, 375, 50, 50));
    auto move = b->layer()->animationForKey(ZMDragButton::kReturnAnimationKey);
    ASSERT_NE(move, nullptr);
    EXPECT_DOUBLE_EQ(move->duration, 0.2);
    // On its way: between the released place and the origin.
    advance(100);
    const CGPoint shown = b->layer()->presentationLayer()->position();
    EXPECT_GT(shown.x, 8 + 25);
    EXPECT_LT(shown.x, 120 + 25);
    EXPECT_EQ(shown.y, 400);
    advance(150);
    EXPECT_EQ(b->layer()->animationForKey(ZMDragButton::kReturnAnimationKey), nullptr);

    // A cancelled pan leaves it where it is.
    frames.clear();
    drag({33, 400}, {{33, 420}, {53, 440}}, /*lift=*/false);
    EXPECT_EQ(b->frame(), CGRectMake(28, 415, 50, 50));
}

class ToolBar : public DragButtons {
protected:
    void SetUp() override {
        DragButtons::SetUp();
        if (HasFatalFailure()) return;
        writeIcon("toolbar_bg", 0xFF303A48, 400, 80);  // 200 x 40 points
        writeIcon("tool_main", 0xFF2080F0, 80, 80);
        writeIcon("tool_main_pressed", 0xFF1060C0, 76, 76);  // told apart by size
        for (int i = 0; i < 3; ++i) buttons.push_back(make<UIButton>(CGRectMake(0, 2, 40, 40)));
        bar = make<DraggableButtonWithToolBar>(buttons, 10, 4, 6, 99, root->view()->ref(), CGPoint{0, 500},
                                               UIImage::imageNamed("toolbar_bg"));
        bar->setFirstBtnImage({"tool_main", "tool_main_pressed"});
        root->view()->addSubview(bar);
        current = bar.get();
        runUntilIdle();
    }
    std::vector<std::shared_ptr<UIButton>> buttons;
    std::shared_ptr<DraggableButtonWithToolBar> bar;
};

TEST_F(ToolBar, LaysOutTheToolButtonsBehindTheMainButton) {
    EXPECT_EQ(bar->frame(), CGRectMake(0, 460, 40, 40));
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_TRUE(bar->isFolded());
    EXPECT_EQ(bar->viewWidth(), 200);
    EXPECT_EQ(bar->toolBarButtonView()->bounds().size, CGSizeMake(90, 40));
    EXPECT_EQ(bar->toolBarButtonView()->center(), CGPointMake(40 + 6 + 45, 4 + 20));
    EXPECT_EQ(bar->toolBarButtonView()->transform(), CGAffineTransformMakeTranslation(-200, 0));
    EXPECT_EQ(buttons[0]->frame(), CGRectMake(0, 0, 40, 40));
    EXPECT_EQ(buttons[1]->frame(), CGRectMake(0, 2, 40, 40));
    EXPECT_EQ(buttons[2]->frame(), CGRectMake(50, 2, 40, 40));
    EXPECT_EQ(buttons[2]->superview(), bar->toolBarButtonView());
    EXPECT_EQ(bar->moveRange(), root->view()->frame());
}

TEST_F(ToolBar, ZeroSizeMoveRangeIsIgnored) {
    const CGRect before = bar->moveRange();
    bar->setButtonMoveRange(CGRectMake(10, 10, 0, 0));
    EXPECT_EQ(bar->moveRange(), before);
    bar->setButtonMoveRange(CGRectMake(0, 60, 375, 600));
    EXPECT_EQ(bar->moveRange(), CGRectMake(0, 60, 375, 600));
    bar->setButtonPosition({5, 100});
    EXPECT_EQ(bar->frame().origin, CGPointMake(5, 100));
}

TEST_F(ToolBar, UnfoldsFoldsAndDragsOnlyWhileFolded) {
    tap(centreOf(*buttons[0]));
    EXPECT_EQ(bar->frame().size.width, 200);
    EXPECT_EQ(bar->toolBarButtonView()->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(buttons[0]->imageForState(UIControlState::Normal), nullptr);
    advance(500);
    EXPECT_FALSE(bar->isFolded());
    EXPECT_TRUE(buttons[0]->isSelected());

    // Unfolded: a drag of the main button does not move the control.
    drag({20, 480}, {{20, 440}, {20, 420}});
    EXPECT_EQ(bar->frame(), CGRectMake(0, 460, 200, 40));

    tap(centreOf(*buttons[0]));
    EXPECT_TRUE(bar->isFolded());
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_EQ(bar->frame(), CGRectMake(0, 460, 40, 40));
    EXPECT_EQ(bar->toolBarButtonView()->transform(), CGAffineTransformMakeTranslation(-200, 0));
    ASSERT_NE(buttons[0]->imageForState(UIControlState::Normal), nullptr);
    ASSERT_NE(buttons[0]->imageForState(UIControlState::Highlighted), nullptr);
    EXPECT_EQ(buttons[0]->imageForState(UIControlState::Normal)->size(), CGSizeMake(40, 40));
    EXPECT_EQ(buttons[0]->imageForState(UIControlState::Highlighted)->size(), CGSizeMake(38, 38));

    // Folded: it drags by the main button's size.
    frames.clear();
    drag({20, 480}, {{20, 460}, {20, 440}});
    EXPECT_EQ(bar->frame(), CGRectMake(0, 420, 40, 40));
}

TEST_F(ToolBar, AFoldDuringTheUnfoldingKeepsItFolded) {
    tap(centreOf(*buttons[0]));
    bar->hideToolButtonView();
    advance(600);
    EXPECT_TRUE(bar->isFolded());
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_EQ(bar->frame().size.width, 40);
    frames.clear();
    drag({20, 480}, {{20, 460}, {20, 440}});
    EXPECT_EQ(bar->frame().origin.y, 420);
}

TEST_F(ToolBar, AMainButtonThatOutlivesItsControlNoLongerActsOnIt) {
    // The caller keeps its buttons and lets the control go.
    std::weak_ptr<DraggableButtonWithToolBar> gone = bar;
    bar->removeFromSuperview();
    bar.reset();
    current = nullptr;
    ASSERT_TRUE(gone.expired());
    buttons[0]->setFrame(CGRectMake(100, 300, 40, 40));
    root->view()->addSubview(buttons[0]);
    tap(centreOf(*buttons[0]));
    drag({120, 320}, {{120, 300}, {120, 280}});
    advance(600);
    EXPECT_EQ(buttons[0]->frame(), CGRectMake(100, 300, 40, 40));
    EXPECT_FALSE(buttons[0]->isSelected());
}

TEST_F(ToolBar, NoButtonsMakesAnEmptyControl) {
    auto empty = make<DraggableButtonWithToolBar>(std::vector<std::shared_ptr<UIButton>>{}, 10, 0, 0, 0, root->view()->ref(),
                                                  CGPoint{0, 100}, nullptr);
    EXPECT_EQ(empty->frame().size, CGSizeMake(0, 0));
    EXPECT_TRUE(customuitest::ConsoleHas("needs a main button"));
    empty->toolBtnTapped();
    empty->hideToolButtonView();
    advance(600);
    EXPECT_TRUE(empty->isFolded());
}

}  // namespace
