// The group list screen and its rows over groups made from records: the empty states of the
// browse and selection modes, the create button's limit, taps by mode, the options sheet's
// choices, ticking whole groups against the tray and its limit, the group's box following its
// members, icons and counts by type, and taps on rows a reload removed. (Deletion and the
// address book it opens run against the fake web API in AddressBookScreenTest.)
#include "Classes/MeetingFront/Contacts/Group/GroupListViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupTableViewCell.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewController.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/records/AppShell.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

class RecordingGroupCalls : public ZMContactCallViewModel {
public:
    void createInstantMeetingWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>&) override {}
    void createInstantMeetingWithGroupInfoObj(const std::shared_ptr<tagGroupInfoObj>& group) override {
        called.push_back(group ? group->ID : -1);
    }
    std::vector<int32_t> called;
};

class GroupList : public ContactsScreen {
protected:
    void SetUp() override {
        ContactsScreen::SetUp();
        for (int64_t id = 2; id <= 6; ++id) users[id] = MakeUser(id, "u" + std::to_string(id));
    }
    void TearDown() override {
        AppDelegateFlags::shared()->contactCallViewModel = nullptr;
        ContactsScreen::TearDown();
    }
    std::shared_ptr<GroupListViewModel> Groups(std::vector<std::shared_ptr<tagGroupInfoObj>> groups) {
        auto records = std::make_shared<tagGroupListObj>();
        records->groupList = std::move(groups);
        return ZMViewModel::create<GroupListViewModel>(records, users);
    }
    std::shared_ptr<GroupListViewController> Push(const std::shared_ptr<GroupListViewModel>& list, uint64_t mode) {
        auto screen = make<GroupListViewController>();
        screen->setGroupListViewModel(list);
        screen->setContactsMode(mode);
        nav = make<UINavigationController>(make<UIViewController>());
        show(nav);
        nav->pushViewController(screen, false);
        advance(1000);
        return screen;
    }
    GroupTableViewCell* RowOf(GroupListViewController& screen, int32_t id) {
        return dynamic_cast<GroupTableViewCell*>(
            screen.tableView()->viewWithAccessibilityIdentifier("group_" + std::to_string(id)));
    }
    std::vector<std::string> RowIds(GroupListViewController& screen) {
        std::vector<std::string> ids;
        UITableView& t = *screen.tableView();
        for (long r = 0; r < t.numberOfRowsInSection(0); ++r)
            if (UITableViewCell* cell = t.cellForRowAtIndexPath(NSIndexPath::forRow(r, 0)))
                ids.push_back(cell->accessibilityIdentifier());
        return ids;
    }
    GroupViewModel::AllUserMap users;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(GroupList, AnEmptyListShowsTheCreateStateWhenBrowsingAndAPlainTableWhenSelecting) {
    auto browse = Push(Groups({}), 0);
    EXPECT_EQ(browse->title(), "myGroup");
    EXPECT_EQ(browse->navigationItem().rightBarButtonItem, nullptr);
    ASSERT_TRUE(browse->emptyDataSet()->isEmptyDataSetVisible());
    auto* text = dynamic_cast<UILabel*>(browse->tableView()->viewWithAccessibilityIdentifier("emptyDataSetDescription"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "noGroup");
    auto* button = dynamic_cast<UIButton*>(browse->tableView()->viewWithAccessibilityIdentifier("emptyDataSetButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->frame().size.width, 160);
    EXPECT_EQ(button->frame().size.height, 40);
    expectPicture("group_list_empty", 0.02);

    auto select = Push(Groups({}), 1);
    EXPECT_EQ(select->emptyDataSet(), nullptr);
    EXPECT_EQ(select->navigationItem().rightBarButtonItem, nullptr);
    EXPECT_EQ(select->tableView()->viewWithAccessibilityIdentifier("emptyDataSetView"), nullptr);
}

TEST_F(GroupList, TenGroupsOnlyShowTheLimitTip) {
    std::vector<std::shared_ptr<tagGroupInfoObj>> ten;
    for (int32_t id = 1; id <= 10; ++id) ten.push_back(GroupInfo(id, 1, "g" + std::to_string(id), {}));
    // The favourites group is not listed and does not count.
    ten.push_back(GroupInfo(99, 0, "收藏群组", {}));
    auto screen = Push(Groups(ten), 0);
    ASSERT_NE(screen->navigationItem().rightBarButtonItem, nullptr);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem->accessibilityIdentifier, "createGroupBtn");
    tap("createGroupBtn");
    advance(500);
    EXPECT_EQ(tips, std::vector<std::string>{"maximumNumberOfGroups"});
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(GroupList, RowsShowIconsAndCountsByType) {
    struct Case {
        uint64_t type;
        std::string icon;
        bool countShown;
    } cases[] = {{0, "icon_collection", false}, {1, "icon_group", true}, {2, "icon_group", false}, {7, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto group = ZMViewModel::create<GroupViewModel>(GroupInfo(5, c.type, "team", {2, 3}), users);
        auto row = make<GroupTableViewCell>();
        row->bindViewModel(group);
        EXPECT_EQ(row->iconName(), c.icon);
        EXPECT_EQ(row->peopleCountLab()->isHidden(), !c.countShown);
        EXPECT_EQ(row->peopleCountLab()->text(), "(2)");
        EXPECT_TRUE(row->indicatorArrow()->isHidden());
    }
    // An entry row of the address book: the arrow, no count, a zero-wide box, no sheet.
    auto entry = make<GroupTableViewCell>(UITableViewCellStyle::Default, "ContactsGroupTableViewCell");
    entry->setEntry("myGroup", "icon_group");
    entry->setFrame(CGRectMake(0, 0, 375, 48));
    entry->layoutIfNeeded();
    EXPECT_FALSE(entry->indicatorArrow()->isHidden());
    EXPECT_TRUE(entry->peopleCountLab()->isHidden());
    EXPECT_EQ(entry->checkBtn()->frame().size.width, 0);
    entry->setSelected(true, false);
    advance(1000);
    EXPECT_EQ(window->viewWithAccessibilityIdentifier("contactSheetView"), nullptr);
}

TEST_F(GroupList, BrowseTapsOpenTheSheetAndSelectionTapsTheMembers) {
    auto calls = make<RecordingGroupCalls>();
    auto list = Groups({GroupInfo(5, 1, "team", {2, 3}), GroupInfo(6, 1, "ops", {4})});
    auto screen = Push(list, 0);
    EXPECT_EQ(RowIds(*screen), (std::vector<std::string>{"group_5", "group_6"}));
    TapView(*RowOf(*screen, 6));
    advance(1000);
    UIView* sheet = window->viewWithAccessibilityIdentifier("contactSheetView");
    ASSERT_NE(sheet, nullptr);
    auto* title = dynamic_cast<UILabel*>(sheet->viewWithAccessibilityIdentifier("contactSheetTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "ops");
    // "call" without a call view model: only the debug line.
    TapView(*sheet->viewWithAccessibilityIdentifier("contactSheetOption_2"));
    advance(1000);
    EXPECT_EQ(nav->topViewController(), screen.get());
    // With one, the group is called; "view" opens the members.
    AppDelegateFlags::shared()->contactCallViewModel = calls;
    RowOf(*screen, 6)->didSelectItemWithType(2);
    EXPECT_EQ(calls->called, std::vector<int32_t>{6});
    RowOf(*screen, 6)->didSelectItemWithType(3);
    advance(1000);
    auto* members = dynamic_cast<GroupViewController*>(nav->topViewController());
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->groupViewModel(), list->groupVMList()[1]);
    EXPECT_EQ(members->contactsMode(), 0u);

    // In a selection mode the same tap opens the member screen, in that mode, with no sheet.
    auto select = Push(list, 2);
    TapView(*RowOf(*select, 5));
    advance(1000);
    members = dynamic_cast<GroupViewController*>(nav->topViewController());
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->groupViewModel(), list->groupVMList()[0]);
    EXPECT_EQ(members->contactsMode(), 2u);
    EXPECT_EQ(window->viewWithAccessibilityIdentifier("contactSheetView"), nullptr);
    // Rows of a selection mode cannot be deleted.
    EXPECT_FALSE(select->canEditRowAtIndexPath(*select->tableView(), NSIndexPath::forRow(0, 0)));
}

TEST_F(GroupList, TickingAGroupTakesItsMissingMembersAndUntickingRemovesThemAll) {
    auto list = Groups({GroupInfo(5, 1, "team", {2, 3, 4}), GroupInfo(6, 1, "empty", {})});
    auto screen = Push(list, 1);
    tray->showContainerViewToView(nav->viewRef(), 1, nullptr);
    runUntilIdle();
    // User 3 is in the tray already.
    ASSERT_TRUE(tray->addUser(users[3]));
    users[3]->setIsSelected(true);
    runUntilIdle();
    GroupTableViewCell* team = RowOf(*screen, 5);
    ASSERT_NE(team, nullptr);
    TapView(*team->checkBtn());
    ASSERT_EQ(tray->resultUserList().size(), 3u);
    EXPECT_EQ(tray->resultUserList()[0], users[3]);
    for (int64_t id : {2, 3, 4}) EXPECT_TRUE(users[id]->isSelected()) << id;
    EXPECT_TRUE(team->checkBtn()->isSelected());
    EXPECT_TRUE(list->groupVMList()[0]->isSelected());

    // One member unticked elsewhere unticks the group; ticked again, the group follows.
    tray->removeUser(users[4]);
    users[4]->setIsSelected(false);
    runUntilIdle();
    EXPECT_FALSE(team->checkBtn()->isSelected());
    tray->addUser(users[4]);
    users[4]->setIsSelected(true);
    runUntilIdle();
    EXPECT_TRUE(team->checkBtn()->isSelected());

    // Unticking removes every member, also the one ticked on its own before.
    TapView(*team->checkBtn());
    EXPECT_TRUE(tray->resultUserList().empty());
    for (int64_t id : {2, 3, 4}) EXPECT_FALSE(users[id]->isSelected()) << id;
    EXPECT_FALSE(team->checkBtn()->isSelected());

    // A group without members ticks and adds nobody.
    GroupTableViewCell* empty = RowOf(*screen, 6);
    TapView(*empty->checkBtn());
    EXPECT_TRUE(empty->checkBtn()->isSelected());
    EXPECT_TRUE(tray->resultUserList().empty());
    EXPECT_TRUE(tips.empty());
}

TEST_F(GroupList, AGroupThatWouldOverfillTheTrayIsRefusedAndStaysUnticked) {
    auto list = Groups({GroupInfo(5, 1, "team", {2, 3})});
    auto screen = Push(list, 2);
    tray->showContainerViewToView(nav->viewRef(), 2, nullptr);
    // 99 others plus user 2: the group's user 3 would be the 101st.
    auto others = MakeUsers(1000, 99);
    others.push_back(users[2]);
    ASSERT_TRUE(tray->addUserList(others));
    runUntilIdle();
    GroupTableViewCell* team = RowOf(*screen, 5);
    TapView(*team->checkBtn());
    EXPECT_EQ(tips, std::vector<std::string>{"exceededTheMaximumNumberOfPeople"});
    EXPECT_EQ(tray->resultUserList().size(), 100u);
    EXPECT_FALSE(team->checkBtn()->isSelected());
    EXPECT_FALSE(list->groupVMList()[0]->isSelected());
    EXPECT_FALSE(users[3]->isSelected());
    // One place freed: the group fits (only user 3 is new).
    tray->removeUser(others[0]);
    tips.clear();
    TapView(*team->checkBtn());
    EXPECT_TRUE(tips.empty());
    EXPECT_EQ(tray->resultUserList().size(), 100u);
    EXPECT_TRUE(users[3]->isSelected());
    EXPECT_TRUE(team->checkBtn()->isSelected());
}

TEST_F(GroupList, ARebuiltListReloadsAndTapsOnVanishedRowsDoNothing) {
    auto list = Groups({GroupInfo(5, 1, "team", {2}), GroupInfo(6, 1, "ops", {3})});
    auto screen = Push(list, 1);
    auto records = std::make_shared<tagGroupListObj>();
    records->groupList = {GroupInfo(7, 1, "new", {4})};
    list->resetGroupList(records, users);
    runUntilIdle();
    EXPECT_EQ(RowIds(*screen), std::vector<std::string>{"group_7"});
    // A tap that was aimed at the second row before the rebuild.
    screen->didSelectRowAtIndexPath(*screen->tableView(), NSIndexPath::forRow(1, 0));
    advance(1000);
    EXPECT_EQ(nav->topViewController(), screen.get());
}

}  // namespace
}  // namespace contacts_test
