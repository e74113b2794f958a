// The floating share-tool button over a data area view on the screen harness, with the local
// user's permissions granted per test: the bar's buttons and sizes, their pictures following
// the permissions, the position, and the clicks reaching the delegate; the golden picture of
// the unfolded bar.
#include "Classes/MeetingInside/DataArea/DraggableButtonHandler.h"

#include <gtest/gtest.h>

#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;
using Names = std::pair<std::string, std::string>;

class Recorder : public DraggableButtonDelegate {
public:
    std::vector<std::string> clicks;
    void clickedMarkButton(UIButton&) override { clicks.push_back("mark"); }
    void clickedCreateWbButton(UIButton&) override { clicks.push_back("createWb"); }
    void clickedFileButton(UIButton&) override { clicks.push_back("file"); }
    void clickedPictureButton(UIButton&) override { clicks.push_back("picture"); }
    void clickedPhotoButton(UIButton&) override { clicks.push_back("photo"); }
    void clickedSwithButton(UIButton&) override { clicks.push_back("switch"); }
    void clickedShareScreenButton(UIButton&) override { clicks.push_back("shareScreen"); }
};

// Answers only the mark button.
class MarkOnly : public DraggableButtonDelegate {
public:
    int marks = 0;
    void clickedMarkButton(UIButton&) override { ++marks; }
};

class ToolButtonsTest : public BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        if (HasFatalFailure()) return;
        goldenFolder = ZM_DATAAREA_GOLDEN_DIR;
        host = make<UIView>(window->bounds());
        host->setBackgroundColor(UIColor::whiteColor());
        window->addSubview(host);
    }
    void TearDown() override {
        handler.reset();
        if (host) host->removeFromSuperview();
        host.reset();
        runUntilIdle();
        BoardFixture::TearDown();
    }
    void Make() {
        handler = std::make_shared<DraggableButtonHandler>();
        handler->setDraggableBtnSuperView(host);
        handler->setDelegate(recorder);
        handler->setDraggableBtnPosition(CGPointMake(6, host->bounds().size.height));
        handler->setDraggableBtnMoveRange(CGRectMake(6, 0, host->bounds().size.width, host->bounds().size.height));
        runUntilIdle();
    }
    void Unfold() {
        handler->control()->toolBtnTapped();
        for (int i = 0; i < 5; ++i) advance(200);
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> out;
        for (UIButton* b : handler->barButtons()) out.push_back(b->accessibilityIdentifier());
        return out;
    }

    std::shared_ptr<UIView> host;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<DraggableButtonHandler> handler;
};

TEST_F(ToolButtonsTest, WithTheWhiteboardPermissionTheBarHoldsEveryToolAt42) {
    Grant({29, 30, 31});
    Make();
    EXPECT_EQ((std::vector<std::string>{"wbToolBtn", "wbMarkBtn", "wbCreateWbBtn", "wbFileBtn", "wbPictureBtn", "wbPhotoBtn",
                                        "wbShareScreenBtn", "wbSwitchBtn"}),
              Ids());
    EXPECT_EQ(42, handler->draggableBtnWidth());
    EXPECT_EQ(42, handler->markBtn()->frame().size.width);
    EXPECT_EQ("wb_toolBarBackground", handler->toolBarBackgroundName());
    EXPECT_EQ((std::vector<float>{0, 14, 19}), handler->caps());
    EXPECT_EQ(10001, handler->markBtn()->tag());
    EXPECT_EQ(Names("wb_createWB_normal", "wb_createWB_focus"), handler->imageNames(handler->createWbBtn()));
    EXPECT_EQ(Names("wb_mark_normal", "wb_mark_focus"), handler->imageNames(handler->markBtn()));
    Unfold();
    EXPECT_FALSE(handler->control()->isFolded());
    // The bundle has no art for the tools: the buttons are tinted so the picture shows the bar's
    // geometry.
    handler->control()->setBackgroundColor(UIColor(0.9, 0.9, 0.9, 1));
    for (UIButton* b : handler->barButtons()) b->setBackgroundColor(UIColor(0.2, 0.5, 0.9, 1));
    runUntilIdle();
    expectPicture("toolbar_unfolded", 0.02);
}

TEST_F(ToolButtonsTest, NarrowScreenHas36ButtonsAndTheNarrowBar) {
    PlatformInfo::shared().setBounds({0, 0, 320, 568});
    Grant({29, 30});
    Make();
    EXPECT_EQ(36, handler->draggableBtnWidth());
    EXPECT_EQ(36, handler->draggableBtnHeight());
    EXPECT_EQ(36, handler->fileBtn()->frame().size.width);
    EXPECT_EQ(36, handler->fileBtn()->frame().size.height);
    EXPECT_EQ(42, handler->toolBtn()->frame().size.width) << "the face keeps its size";
    EXPECT_EQ("wb_toolBarBackground_5s", handler->toolBarBackgroundName());
    EXPECT_EQ((std::vector<float>{3, 7, 12}), handler->caps());
}

TEST_F(ToolButtonsTest, WithoutTheWhiteboardPermissionThreeButtonsForTheWholeMeeting) {
    Make();
    EXPECT_EQ((std::vector<std::string>{"wbToolBtn", "wbMarkBtn", "wbSwitchBtn"}), Ids());
    Grant({29, 30, 31});
    advance(10);
    EXPECT_EQ((std::vector<std::string>{"wbToolBtn", "wbMarkBtn", "wbSwitchBtn"}), Ids()) << "pictures only follow later";
    EXPECT_EQ(Names("wb_mark_normal", "wb_mark_focus"), handler->imageNames(handler->markBtn()));
}

TEST_F(ToolButtonsTest, PicturesFollowThePermissionsAndDisabledLooksStillClick) {
    Grant({29, 30, 31});
    Make();
    Grant({29});  // create-share and mark permissions gone
    advance(10);
    for (UIButton* b : {handler->createWbBtn(), handler->fileBtn(), handler->pictureBtn(), handler->photoBtn()}) {
        const Names n = handler->imageNames(b);
        EXPECT_EQ(n.first, n.second);
        EXPECT_NE(std::string::npos, n.first.find("_disable")) << n.first;
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_EQ(Names("wb_mark_disable", "wb_mark_disable"), handler->imageNames(handler->markBtn()));
    Unfold();
    for (const char* id : {"wbMarkBtn", "wbCreateWbBtn", "wbFileBtn", "wbPictureBtn", "wbPhotoBtn", "wbShareScreenBtn"})
        dynamic_cast<UIControl*>(handler->control()->toolBarButtonView()->viewWithAccessibilityIdentifier(id))
            ->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ((std::vector<std::string>{"mark", "createWb", "file", "picture", "photo", "shareScreen"}), recorder->clicks);
    handler->switchBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ("switch", recorder->clicks.back());
    EXPECT_TRUE(handler->control()->isFolded()) << "switch folds the bar first";
}

TEST_F(ToolButtonsTest, OwnersMarkPictureLastsUntilTheNextPermissionChange) {
    Make();
    EXPECT_EQ(Names("wb_mark_disable", "wb_mark_disable"), handler->imageNames(handler->markBtn()));
    handler->markBtnImageSetting(true);
    EXPECT_EQ(Names("wb_mark_normal", "wb_mark_focus"), handler->imageNames(handler->markBtn()));
    EXPECT_TRUE(handler->markBtnEnabledLook());
    RolePermissionManager::shared().postPermissionChangeNotify();
    advance(10);
    EXPECT_EQ(Names("wb_mark_disable", "wb_mark_disable"), handler->imageNames(handler->markBtn()));
}

TEST_F(ToolButtonsTest, PositionKeeps30AboveTheGivenBottomAndTheRangeStartsAt40) {
    Make();
    handler->setDraggableBtnPosition(CGPointMake(6, 500));
    EXPECT_EQ(428, handler->control()->frame().origin.y);
    EXPECT_EQ(6, handler->control()->frame().origin.x);
    EXPECT_FALSE(handler->needResetPosition());
    handler->setDraggableBtnMoveRange(CGRectMake(30, 0, 300, 600));
    EXPECT_EQ(30, handler->control()->buttonOriginX());
    EXPECT_EQ(CGRectMake(30, 40, 300, 570), handler->control()->moveRange());
    handler->setDraggableBtnPosition(CGPointMake(0, 500));
    EXPECT_TRUE(handler->needResetPosition());
    handler->isHiddenDraggableBtn(true);
    EXPECT_TRUE(handler->control()->isHidden());
}

TEST_F(ToolButtonsTest, ADelegateWithoutTheMethodMakesTheButtonDoNothing) {
    Grant({29, 30, 31});
    Make();
    auto partial = std::make_shared<MarkOnly>();
    handler->setDelegate(partial);
    handler->fileBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    handler->markBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(1, partial->marks);
    partial.reset();  // the delegate went
    handler->markBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(recorder->clicks.empty());
}

}  // namespace
