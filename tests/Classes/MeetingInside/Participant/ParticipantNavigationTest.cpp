// The participant list in a window, pushed on a navigation stack as the meeting pushes it: rows
// found by user id and tapped, the chat entrance closing the screen after a pick, and the user
// sheet as a popover over the bottom-centre anchor on a tablet.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/ParticipantViewController.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "Classes/MeetingInside/Participant/ParticipantTableViewCell.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "meetingcore/records/VideoChannel.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kLocal = 10;

struct ChatTarget : ParticipantChatTarget {
    void setChatToUserID(uint64_t id) override { to = id; }
    void setInsertIndex(int64_t) override {}
    uint64_t to = 0;
};

std::shared_ptr<RoomUserInfoObj> User(uint64_t id, const char* nick) {
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = id;
    u->strNickName = nick;
    u->bUserRight = 2;
    return u;
}

class ListInWindow : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
        TextMeasurer::forgetKeptLayouts();
        // The local member may rename others.
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        std::set<std::string> codes;
        for (int64_t n : {70, 71})
            if (const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n)))
                codes.insert(*code);
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{"member", codes});
        c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
        RoomUserInfo local;
        local.dwUserID = kLocal;
        local.strRole = "member";
        c.GetUserManager().AddUser(local);
        c.SetLocalUserID(kLocal);
        RolePermissionManager::shared().resetAdaptor();
        UsersService::shareInstance().addUser(User(kLocal, "Ann"));
        UsersService::shareInstance().addUser(User(20, "Bob"));
        UsersService::shareInstance().addUser(User(21, "Cleo"));
        advance(2000);
    }
    void TearDown() override {
        nav.reset();
        runUntilIdle();
        UsersService::shareInstance().reset();
        c.GetUserManager().RemoveUser(kLocal);
        c.SetLocalUserID(0);
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
        UITestHarness::TearDown();
    }
    // The meeting's stack with the list pushed on it.
    std::shared_ptr<ParticipantViewController> Push(int64_t entrance = 0, std::shared_ptr<ChatTarget> chat = nullptr) {
        nav = make<UINavigationController>(make<UIViewController>());
        show(nav);
        auto list = ParticipantViewController::create();
        list->participantViewModel()->setEntrance(entrance);
        list->participantViewModel()->setChatViewModel(chat);
        nav->pushViewController(list, false);
        advance(1000);
        return list;
    }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(ListInWindow, PickingAChatTargetClosesTheScreen) {
    auto chat = std::make_shared<ChatTarget>();
    auto list = Push(1, chat);
    EXPECT_EQ(2, list->usersTableView()->numberOfRowsInSection(0)) << "the local user is not offered";
    tap("user_21");
    advance(1000);
    EXPECT_EQ(21u, chat->to);
    EXPECT_EQ(1u, nav->viewControllers().size()) << "back to the chat";
}

TEST_F(ListInWindow, ARowTapOpensTheSheet) {
    auto list = Push();
    EXPECT_EQ(3, list->usersTableView()->numberOfRowsInSection(0));
    tap("user_20");
    advance(1000);
    ASSERT_TRUE(list->userRightSheet());
    EXPECT_EQ(list->userRightSheet().get(), list->presentedViewController());
}

// A participant who leaves while his sheet still slides in: the sheet goes once it is in.
TEST_F(ListInWindow, ASheetSlidingInForAParticipantWhoLeavesCloses) {
    auto list = Push();
    tap("user_20");
    ASSERT_TRUE(list->userRightSheet());
    ASSERT_TRUE(list->userRightSheet()->isBeingPresented());
    UsersService::shareInstance().removeUserByUserId(20);
    runUntilIdle();
    EXPECT_EQ(nullptr, list->userRightSheet());
    advance(1000);
    EXPECT_EQ(nullptr, list->presentedViewController());
    EXPECT_EQ(nullptr, list->participantViewModel()->selectUser());
}

// A participant who leaves, or loses his cameras, while his camera list still slides in: the
// list goes once it is in.
TEST_F(ListInWindow, ACameraListSlidingInForAParticipantWhoLeavesCloses) {
    auto user = User(22, "Dan");
    user->vclMgr->setVideoChannelManager(new CVideoChannelManager());
    for (uint8_t id : {1, 2}) {
        VideoChannelObj channel;
        channel.bID = id;
        channel.bHasVideo = 1;
        user->vclMgr->addChannel(&channel);
    }
    UsersService::shareInstance().addUser(user);
    auto list = Push();
    const std::vector<std::function<void()>> closings = {
        [] { meetingInsideManager::instance().signalUserLeave.sendNext(uint64_t{22}); },
        [user] {
            auto bare = User(22, "Dan");
            bare->vclMgr->setVideoChannelManager(new CVideoChannelManager());
            UsersService::shareInstance().queryUserByUserId(22)->setUserInfo(bare);
        },
    };
    for (size_t i = 0; i < closings.size(); ++i) {
        SCOPED_TRACE(i);
        UsersService::shareInstance().queryUserByUserId(22)->setUserInfo(user);
        advance(1000);
        auto* row = dynamic_cast<ParticipantTableViewCell*>(list->view()->viewWithAccessibilityIdentifier("user_22"));
        ASSERT_NE(nullptr, row);
        row->videoButtonTap();
        auto cameras = ParticipantTableViewCell::openCameraList();
        ASSERT_TRUE(cameras);
        ASSERT_TRUE(cameras->isBeingPresented());
        closings[i]();
        runUntilIdle();
        EXPECT_EQ(nullptr, ParticipantTableViewCell::openCameraList());
        advance(1000);
        EXPECT_EQ(nullptr, list->presentedViewController());
    }
}

// Hostile nicknames from the room: ten thousand characters, bytes that are no UTF-8, a
// right-to-left override, a joined emoji sequence. The list shows them and the sheet's title
// stays one line, cut in the middle, so its entries stay on screen.
TEST_F(ListInWindow, HostileNamesShowAndTheSheetTitleStaysOneLine) {
    const std::vector<std::pair<uint64_t, std::string>> names = {
        {30, std::string(10000, 'W')},
        {31, "ab\xFF\xFE\xE2\x80"},
        {32, "Bob\xE2\x80\xAE" "emaN"},
        {33, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
    };
    for (const auto& [id, name] : names) {
        auto user = User(id, "");
        user->strNickName = name;
        UsersService::shareInstance().addUser(user);
    }
    auto list = Push();
    EXPECT_EQ(7, list->usersTableView()->numberOfRowsInSection(0));
    tap("user_30");
    advance(1000);
    auto sheet = list->userRightSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet.get(), list->presentedViewController());
    auto* title = dynamic_cast<UILabel*>(sheet->view()->viewWithAccessibilityIdentifier("alertTitle"));
    ASSERT_NE(nullptr, title);
    EXPECT_LT(title->frame().size.height, 3 * title->font().pointSize()) << "one line";
    const CGRect screen = window->bounds();
    for (size_t i = 0; i < sheet->actions().size(); ++i) {
        SCOPED_TRACE(sheet->actions()[i]->title());
        UIView* button = sheet->view()->viewWithAccessibilityIdentifier("alertAction" + std::to_string(i));
        ASSERT_NE(nullptr, button);
        const CGRect r = button->convertRectToView(button->bounds(), nullptr);
        EXPECT_TRUE(CGRectContainsRect(screen, r)) << "the entry is on screen";
    }
}

// The screen freed while a trailing redraw is armed (popped, and another screen appeared since):
// the redraw does nothing and nothing keeps the screen alive.
TEST_F(ListInWindow, TheScreenFreedWithARedrawArmedIsGone) {
    auto list = Push();
    std::weak_ptr<ParticipantViewController> weak = list;
    for (uint64_t id : {40, 41, 42}) {
        UsersService::shareInstance().addUser(User(id, "X"));
        meetingInsideManager::instance().signalUserEnter.sendNext(User(id, "X"));
        advance(10);
    }
    nav->popViewController(false);
    list.reset();
    nav.reset();
    show(make<UIViewController>());
    ParentViewController::forgetTopVC();
    EXPECT_TRUE(weak.expired());
    advance(1000);
}

class ListOnTablet : public ListInWindow {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::pad()); }
};

TEST_F(ListOnTablet, TheSheetPointsAtTheBottomCentre) {
    auto list = Push();
    UIView* anchor = ParticipantViewController::sheetAnchor();
    ASSERT_NE(nullptr, anchor);
    EXPECT_EQ(list->view(), anchor->superview());
    const CGRect b = list->view()->bounds();
    EXPECT_DOUBLE_EQ(b.size.width / 2, anchor->frame().origin.x);
    EXPECT_DOUBLE_EQ(b.size.height, anchor->frame().origin.y);
    tap("user_20");
    advance(1000);
    ASSERT_TRUE(list->userRightSheet());
    UIPopoverPresentationController* popover = list->userRightSheet()->popoverPresentationController();
    ASSERT_NE(nullptr, popover);
    EXPECT_EQ(anchor, popover->sourceView());
}

}  // namespace

