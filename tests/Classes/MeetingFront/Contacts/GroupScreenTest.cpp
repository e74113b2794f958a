// The group member screen on a navigation stack: rows by user id in listing order, the count
// and its hiding, members coming and going by the favourites notifications, the empty states of
// the favourites group and of a user group, and the table keeping clear of the tray.
#include "Classes/MeetingFront/Contacts/Group/GroupViewController.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

std::shared_ptr<tagGroupInfoObj> GroupRecord(int32_t id, uint64_t type, const std::string& name, std::vector<int64_t> members) {
    auto g = std::make_shared<tagGroupInfoObj>();
    g->ID = id;
    g->type = type;
    g->name = name;
    for (int64_t m : members) {
        auto info = std::make_shared<tagOnlineUserInfoObj>();
        info->ID = m;
        g->userList.push_back(info);
    }
    return g;
}

class GroupScreen : public ContactsScreen {
protected:
    void SetUp() override {
        ContactsScreen::SetUp();
        for (auto& [id, name] : std::vector<std::pair<int64_t, std::string>>{{2, "carol"}, {3, "alice"}, {4, "bob"}})
            users[id] = MakeUser(id, name);
    }
    std::shared_ptr<GroupViewController> Push(const std::shared_ptr<GroupViewModel>& group, uint64_t mode) {
        auto screen = GroupViewController::initWithViewModel(group);
        screen->setContactsMode(mode);
        nav = make<UINavigationController>(make<UIViewController>());
        show(nav);
        nav->pushViewController(screen, false);
        advance(1000);
        return screen;
    }
    std::vector<std::string> RowIds(GroupViewController& screen) {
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

TEST_F(GroupScreen, FavouritesFollowTheNotificationsWithTheCount) {
    // Member 1 is the signed-in user: not in the map, not shown, not counted.
    auto fav = ZMViewModel::create<GroupViewModel>(GroupRecord(12, 0, "收藏群组", {1, 4, 2}), users);
    auto screen = Push(fav, 0);
    EXPECT_EQ(screen->title(), "myCollection");
    EXPECT_EQ(RowIds(*screen), (std::vector<std::string>{"onlineUser_4", "onlineUser_2"}));
    EXPECT_EQ(screen->userCountLab()->text(), "personInTotal 2");
    EXPECT_FALSE(screen->userCountLab()->isHidden());
    expectPicture("group_favourites_two_members", 0.02);

    auto& center = NotificationCenter::defaultCenter();
    center.post("kAddGroupUser12", users[3]);
    runUntilIdle();
    EXPECT_EQ(RowIds(*screen), (std::vector<std::string>{"onlineUser_3", "onlineUser_4", "onlineUser_2"}));
    EXPECT_EQ(screen->userCountLab()->text(), "personInTotal 3");
    center.post("kRemoveGroupUser12", users[4]);
    center.post("kRemoveGroupUser12", users[2]);
    center.post("kRemoveGroupUser12", users[3]);
    runUntilIdle();
    EXPECT_TRUE(RowIds(*screen).empty());
    EXPECT_TRUE(screen->userCountLab()->isHidden());
    ASSERT_TRUE(screen->emptyDataSet()->isEmptyDataSetVisible());
    auto* text = dynamic_cast<UILabel*>(screen->tableView()->viewWithAccessibilityIdentifier("emptyDataSetDescription"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "noCollectedContacts");
}

TEST_F(GroupScreen, AnEmptyUserGroupShowsAnEmptyTableWithoutCount) {
    auto group = ZMViewModel::create<GroupViewModel>(GroupRecord(5, 1, "team", {1}), users);
    auto screen = Push(group, 0);
    EXPECT_EQ(screen->title(), "team");
    EXPECT_TRUE(RowIds(*screen).empty());
    EXPECT_TRUE(screen->userCountLab()->isHidden());
    // Neither picture nor text.
    for (const char* id : {"emptyDataSetDescription", "emptyDataSetImage"}) {
        UIView* v = screen->tableView()->viewWithAccessibilityIdentifier(id);
        EXPECT_TRUE(v == nullptr || v->isHidden()) << id;
    }
}

TEST_F(GroupScreen, InASelectionModeTheTableKeepsClearOfTheTray) {
    auto group = ZMViewModel::create<GroupViewModel>(GroupRecord(5, 1, "team", {2, 3, 4}), users);
    auto screen = Push(group, 2);
    tray->showContainerViewToView(nav->viewRef(), 2, nullptr);
    runUntilIdle();
    EXPECT_EQ(screen->tableBottomInset(), 0);
    users[3]->setIsSelected(true);
    tray->pushSheetView();
    advance(1000);
    EXPECT_GT(screen->tableBottomInset(), 0);
    EXPECT_EQ(screen->tableBottomInset(), static_cast<CGFloat>(tray->height()));
    tray->popSheetView();
    advance(1000);
    EXPECT_EQ(screen->tableBottomInset(), 0);
}

}  // namespace
}  // namespace contacts_test
