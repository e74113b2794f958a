// The whiteboard container with the block views of real board views: switching and removing
// boards, the title bar on phones with and without a notch, and the save button under the
// save permission and the room's save setting.
#include "Classes/MeetingInside/DataArea/WhiteBoard/WhiteBoardViewController.h"

#include <gtest/gtest.h>

#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;

constexpr CGSize kContainerPage{375, 667};

class WhiteBoardViewControllerTest : public BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        container = make<WhiteBoardViewController>();
        show(container);
    }
    void TearDown() override {
        container.reset();
        window->setRootViewController(nullptr);
        runUntilIdle();
        BoardFixture::TearDown();
    }
    std::shared_ptr<DataBlockView> Add(uint64_t id, const char* name, int pages = 3) {
        auto data = Record(pages, kContainerPage, kLocal);
        data->m_status->m_name = name;
        auto block = DataBlockView::initWithContentView(MakeBoard(id, data), 1);
        container->addWhiteBoard(block, id);
        return block;
    }
    WBUIView* BoardOf(const std::shared_ptr<DataBlockView>& block) { return dynamic_cast<WBUIView*>(block->contentView()); }
    std::string Title() { return container->titleLabel->text(); }
    UIView* Shown() {
        const auto& views = container->contentView->subviews();
        return views.empty() ? nullptr : views.back().get();
    }

    std::shared_ptr<WhiteBoardViewController> container;
};

TEST_F(WhiteBoardViewControllerTest, BoardsAreSwitchedRemovedAndTitledWithTheirPage) {
    auto plan = Add(5, "Plan", 5);
    auto notes = Add(6, "Notes");
    EXPECT_EQ(nullptr, Shown()) << "adding shows nothing";

    container->setCurrentActiveWbID(5);
    runUntilIdle();
    EXPECT_EQ(plan.get(), Shown());
    EXPECT_EQ("Plan(1/5)", Title());
    EXPECT_EQ(container->view()->bounds().size.width, plan->frame().size.width) << "it fills the content area";

    container->setCurrentActiveWbID(6);
    runUntilIdle();
    EXPECT_EQ(notes.get(), Shown());
    EXPECT_EQ(1u, container->contentView->subviews().size()) << "the board shown before is taken out";
    EXPECT_EQ("Notes(1/3)", Title());

    // An unknown id changes nothing.
    container->setCurrentActiveWbID(99);
    EXPECT_EQ(6u, container->currentActiveWbID());
    EXPECT_EQ(notes.get(), Shown());

    // The active one again: put back when taken out, its page reloaded, the title refreshed.
    notes->removeFromSuperview();
    BoardOf(notes)->current_Page = 3;
    auto canvas = BoardOf(notes)->currentPageView()->innerView();
    // An object in the page's record that the canvas has not drawn yet.
    auto stroke = std::make_shared<WBPencilGraphics>();
    stroke->m_id = 9;
    stroke->m_obj_type = 3;
    stroke->m_point = {"{10, 10}", "{100, 100}"};
    stroke->m_point_width = 4;
    canvas->wbPageData()->m_graphicsobj_list.push_back(stroke);
    ASSERT_EQ(0u, canvas->layerDict.count(9));
    container->setCurrentActiveWbID(6);
    settle();
    EXPECT_EQ(notes.get(), Shown());
    EXPECT_EQ("Notes(3/3)", Title());
    EXPECT_EQ(1u, canvas->layerDict.count(9)) << "the current page was redrawn";

    // Removing a board that is not active keeps the content; removing the active one empties it.
    container->removeWhiteBoardWithID(5);
    container->removeWhiteBoardWithID(42);
    EXPECT_EQ(notes.get(), Shown());
    EXPECT_EQ(1u, container->wbDict.size());
    container->removeWhiteBoardWithID(6);
    EXPECT_EQ(nullptr, Shown());
    EXPECT_TRUE(container->wbDict.empty());
    EXPECT_EQ(6u, container->currentActiveWbID());
}

TEST_F(WhiteBoardViewControllerTest, TheSaveButtonFollowsThePermissionAndTheRoomsSetting) {
    auto& hub = meetingInsideManager::instance();
    auto setRight = [&](uint8_t right) {
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = kLocal;
        info->bUserRight = right;
        UsersService::shareInstance().setLocalUser(BaseUser::baseUserWithUserInfo(info));
    };
    struct Case {
        const char* name;
        uint8_t right;  // 1 listener, 2 attender
        bool allowed;
        bool hidden;
    } cases[] = {
        {"a listener, saving allowed", 1, true, true},
        {"a listener, saving not allowed", 1, false, true},
        {"an attender, saving allowed", 2, true, false},
        {"an attender, saving not allowed", 2, false, true},
        {"anyone else", 0, false, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Grant({29, 33});
        ASSERT_FALSE(container->saveWbBtn->isHidden());
        setRight(cs.right);
        hub.signalRoomEnableSaveWB.sendNext(cs.allowed);
        runUntilIdle();
        EXPECT_EQ(cs.hidden, container->saveWbBtn->isHidden());
    }
    // A later permission change shows it again when saving is allowed, and hides it when not.
    setRight(1);
    hub.signalRoomEnableSaveWB.sendNext(true);
    runUntilIdle();
    ASSERT_TRUE(container->saveWbBtn->isHidden());
    Grant({29, 33});
    EXPECT_FALSE(container->saveWbBtn->isHidden());
    Grant({29});
    EXPECT_TRUE(container->saveWbBtn->isHidden());

    // The button's action is the data area's.
    Grant({29, 33});
    int clicks = 0;
    container->didClickSaveWhiteBoardBtn = [&] { ++clicks; };
    tap("saveWbBtn");
    EXPECT_EQ(1, clicks);
}

class WhiteBoardContainerOnANotchedPhone : public WhiteBoardViewControllerTest {
public:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(WhiteBoardViewControllerTest, WithoutANotchTheTitleBarIsThirtyPoints) {
    container->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(30, container->titleView->frame().size.height);
    EXPECT_EQ((CGRect{20, 0, 335, 30}), container->titleLabel->frame());
    EXPECT_DOUBLE_EQ(30, container->contentView->frame().origin.y);
    EXPECT_EQ((CGRect{20, 36, 42, 42}), container->saveWbBtn->frame());
}

TEST_F(WhiteBoardContainerOnANotchedPhone, TheTitleBarTakesTheTopInsetAndTheLabelItsLowestThirtyPoints) {
    goldenFolder = ZM_DATAAREA_GOLDEN_DIR;
    Grant({29, 33});
    ASSERT_DOUBLE_EQ(44, container->view()->safeAreaInsets().top);
    Add(5, "Plan", 5);
    container->setCurrentActiveWbID(5);
    runUntilIdle();
    container->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(74, container->titleView->frame().size.height);
    const CGRect label = container->titleLabel->frame();
    EXPECT_DOUBLE_EQ(44, label.origin.y);
    EXPECT_DOUBLE_EQ(30, label.size.height);
    EXPECT_DOUBLE_EQ(74, container->contentView->frame().origin.y);
    EXPECT_DOUBLE_EQ(80, container->saveWbBtn->frame().origin.y);
    EXPECT_EQ("Plan(1/5)", Title());
    expectPicture("wbcontainer_notch_title", 0.01);
}

}  // namespace
