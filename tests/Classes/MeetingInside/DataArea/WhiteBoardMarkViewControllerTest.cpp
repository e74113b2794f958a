// The annotation tool bar presented over a stand-in meeting screen with the block view of a real
// board view: the tool and colour it publishes on the data area service, the two orientations,
// and what closes it (with the unfinished stroke dropped when a room event does).
#include "Classes/MeetingInside/DataArea/WhiteBoardMarkView/WhiteBoardMarkViewController.h"

#include <gtest/gtest.h>

#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageInnerUIView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageUIView.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;

class MarkBarTest : public BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        goldenFolder = ZM_DATAAREA_GOLDEN_DIR;
        meeting = make<UIViewController>();
        show(meeting);
        auto data = Record(3, CGSize{375, 500}, kLocal);
        boardView = MakeBoard(kBoard, data);
        block = DataBlockView::initWithContentView(boardView, 1);
        block->setFrame(window->bounds());
    }
    void TearDown() override {
        if (bar && !bar->isClosed()) bar->onDoneButtonTap();
        settleAnimations();
        bar.reset();
        block.reset();
        boardView.reset();
        meeting.reset();
        window->setRootViewController(nullptr);
        runUntilIdle();
        BoardFixture::TearDown();
    }
    void settleAnimations() {
        for (int i = 0; i < 5; ++i) advance(200);
    }
    void Open() {
        bar = make<WhiteBoardMarkViewController>(block);
        meeting->presentViewController(bar, true);
        settleAnimations();
    }
    UIButton* Button(const std::string& id) {
        UIView* v = window->viewWithAccessibilityIdentifier(id);
        return dynamic_cast<UIButton*>(v);
    }
    UIButton* Color(int tag) { return Button("colorBtn" + std::to_string(tag)); }
    void Tap(const std::string& id) {
        tap(id);
        runUntilIdle();
    }
    bool Presented() const { return meeting->presentedViewController() == bar.get(); }
    // A stroke begun on the board's current page and not finished.
    WBPageInnerUIView* BeginStroke() {
        auto* canvas = boardView->currentPageView()->innerView();
        canvas->touchesBegan(CGPoint{10, 10}, false);
        canvas->touchesMoved(CGPoint{40, 60}, false);
        return canvas;
    }

    std::shared_ptr<UIViewController> meeting;
    std::shared_ptr<WBUIView> boardView;
    std::shared_ptr<DataBlockView> block;
    std::shared_ptr<WhiteBoardMarkViewController> bar;
};

TEST_F(MarkBarTest, EveryOpeningStartsWithThePenAndTheFirstColour) {
    Open();
    ASSERT_TRUE(Presented());
    EXPECT_TRUE(service->isInMaringVc.get());
    Tap("colorBtn108");
    EXPECT_EQ(108u, bar->selectedColorTag());
    EXPECT_EQ(WhiteBoardMarkViewController::penColors()[7], service->currentPenColor);
    EXPECT_EQ("penColor_selected_8", bar->penSelectedImageName());
    Tap("eraserBtn");
    EXPECT_EQ(2u, service->markTool);
    Tap("doneBtn");
    settleAnimations();
    EXPECT_FALSE(Presented());
    EXPECT_FALSE(service->isInMaringVc.get());
    EXPECT_EQ(0u, service->markTool);

    Open();
    EXPECT_TRUE(bar->isMarking());
    EXPECT_FALSE(Button("eraserBtn")->isSelected());
    EXPECT_EQ(1u, service->markTool);
    EXPECT_EQ(101u, bar->selectedColorTag());
    EXPECT_EQ((UIColor(30 / 255.0, 30 / 255.0, 30 / 255.0, 1)), service->currentPenColor);
    EXPECT_TRUE(Color(101)->isSelected());
    EXPECT_TRUE(Color(101)->isEnabled());
    EXPECT_EQ(block.get(), bar->markContainerView()->subviews().back().get()) << "the block is in the bar";
    expectPicture("markbar_portrait", 0.02);
}

TEST_F(MarkBarTest, ThePenHasAPictureInTheBundleForEveryColour) {
    Open();
    ASSERT_TRUE(Presented());
    for (int tag = WhiteBoardMarkViewController::kFirstColorTag; tag <= WhiteBoardMarkViewController::kLastColorTag; ++tag) {
        Tap("colorBtn" + std::to_string(tag));
        const std::string selected = bar->penSelectedImageName();
        const std::string normal = "penColor_normal_" + selected.substr(selected.rfind('_') + 1);
        for (const std::string& name : {selected, normal}) {
            EXPECT_FALSE(Bundle::main().pathForResource(name + "@2x", "png").empty()) << name << " missing";
        }
    }
}

TEST_F(MarkBarTest, PenEraserAndColourTaps) {
    Open();
    struct Step {
        const char* tap;
        uint64_t tool;
        bool pen, eraser, colorsEnabled;
        unsigned color;
    } steps[] = {
        {"colorBtn103", 1, true, false, true, 103},
        {"colorBtn103", 1, true, false, true, 103},  // the chosen colour again: nothing changes
        {"penBtn", 0, false, false, false, 103},     // pen off: no tool, colours disabled
        {"colorBtn105", 0, false, false, false, 103},  // a disabled colour takes no tap
        {"eraserBtn", 2, false, true, false, 103},
        {"eraserBtn", 0, false, false, false, 103},  // eraser off: no tool, the pen stays off
        {"penBtn", 1, true, false, true, 103},
        {"eraserBtn", 2, false, true, false, 103},   // the eraser turns the pen off
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tap);
        Tap(s.tap);
        EXPECT_EQ(s.tool, service->markTool);
        EXPECT_EQ(s.pen, Button("penBtn")->isSelected());
        EXPECT_EQ(s.eraser, Button("eraserBtn")->isSelected());
        for (int tag = 101; tag <= 108; ++tag) EXPECT_EQ(s.colorsEnabled, Color(tag)->isEnabled()) << tag;
        EXPECT_EQ(s.color, bar->selectedColorTag());
        EXPECT_EQ(WhiteBoardMarkViewController::penColors()[s.color - 101], service->currentPenColor);
    }

    // A colour button with a tag outside 101-108 changes nothing.
    UIButton stray;
    stray.setTag(109);
    bar->onColorBtnTap(stray);
    EXPECT_EQ(103u, bar->selectedColorTag());
}

TEST_F(MarkBarTest, RotatingKeepsToolAndColourAndMovesTheBlock) {
    Open();
    Tap("colorBtn106");
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    room->setIsLandscape(true);
    runUntilIdle();
    EXPECT_EQ(bar->landscapeWBMarkView(), bar->currentRootView());
    EXPECT_EQ(nullptr, bar->verticalWBMarkView()->superview());
    EXPECT_TRUE(Button("penBtn")->isSelected());
    EXPECT_EQ(bar->penBtn(), Button("penBtn")) << "the landscape pen is the one now";
    EXPECT_TRUE(Color(106)->isSelected());
    EXPECT_FALSE(Color(101)->isSelected());
    EXPECT_EQ(1u, service->markTool);
    EXPECT_EQ(bar->landscapeContainView(), block->superview());
    EXPECT_EQ(bar->landscapeContainView()->bounds().size, block->frame().size) << "the block fills the container";
    expectPicture("markbar_landscape", 0.02);

    Tap("eraserBtn");
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
    room->setIsLandscape(false);
    runUntilIdle();
    EXPECT_EQ(bar->verticalContainView(), block->superview());
    EXPECT_TRUE(Button("eraserBtn")->isSelected());
    EXPECT_FALSE(Button("penBtn")->isSelected());
    EXPECT_FALSE(Color(106)->isEnabled());
    EXPECT_EQ(2u, service->markTool);
}

TEST_F(MarkBarTest, RoomEventsCloseTheBarAndDropTheUnfinishedStroke) {
    auto& hub = meetingInsideManager::instance();
    auto markState = [&](int64_t user, uint8_t state) {
        auto e = std::make_shared<insideOnUserWBMarkState>();
        e->dwStateUserID = user;
        e->bWBMarkState = state;
        hub.signalUserWBMarkState.sendNext(e);
    };
    auto dataState = [&](int64_t user) {
        auto e = std::make_shared<insideOnUserDataState>();
        e->dwStateUserID = user;
        e->bDataState = 2;
        hub.signalUserDataState.sendNext(e);
    };
    struct Case {
        const char* name;
        std::function<void()> event;
        bool closes;
        bool dropsStroke;
    } cases[] = {
        {"another user's mark state 0", [&] { markState(kOther, 0); }, false, false},
        {"the local mark state 1", [&] { markState(kLocal, 1); }, false, false},
        {"another user's data state", [&] { dataState(kOther); }, false, false},
        {"the local mark state 0", [&] { markState(kLocal, 0); }, true, true},
        {"the local data state", [&] { dataState(kLocal); }, true, true},
        {"another active block", [&] { Activate(77); }, true, true},
        {"another main layout", [&] { room->layoutModel()->mainViewLayout.set(1); }, true, true},
        {"a permission change", [&] { RolePermissionManager::shared().postPermissionChangeNotify(); }, true, false},
        {"done", [&] { tap("doneBtn"); }, true, false},
    };
    // The values the layout holds at opening.
    Activate(kBoard);
    room->layoutModel()->mainViewLayout.set(2);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        room->layoutModel()->mainViewLayout.set(2);
        Open();
        ASSERT_TRUE(Presented()) << "the values present at opening do not close it";
        WBPageInnerUIView* canvas = BeginStroke();
        ASSERT_NE(nullptr, canvas->pencilGraphics);
        cs.event();
        runUntilIdle();
        settleAnimations();
        EXPECT_EQ(cs.closes, !Presented());
        EXPECT_EQ(cs.closes, bar->isClosed());
        EXPECT_EQ(!cs.closes, service->isInMaringVc.get());
        // (A data-state change ends a stroke on the canvas by itself: only what closes the bar
        // is looked at.)
        if (cs.closes) EXPECT_EQ(cs.dropsStroke, canvas->pencilGraphics == nullptr);
        canvas->removeCurrentDraw();
        if (!bar->isClosed()) bar->onDoneButtonTap();
        settleAnimations();
        bar.reset();
    }
}

}  // namespace
