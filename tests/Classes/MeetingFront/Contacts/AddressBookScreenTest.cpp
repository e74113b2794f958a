// The address book's screens over a company loaded from the fake web API: the tab hidden until
// its first load, its rows and footer and title, the empty company, the selection screens on the
// tab's loaded users (rows by mode, confirming in mode 1), the group name rule, creating a
// group from the group list, deleting groups, pull to refresh, and a change of the tree while a
// department is open.
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingFront/Contacts/Controller/DeptNodeViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupListViewController.h"
#include "platform/refresh/Refresh.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Classes/MeetingFront/Contacts/AddressBookScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

BundleFolder* const g_bundle = static_cast<BundleFolder*>(::testing::AddGlobalTestEnvironment(new BundleFolder));

// The root "Co" (10) with the sub-departments A (11) and B (12), as the fake company answers.
constexpr const char* kTree =
    R"({"resCode":1,"resMessage":"","result":{"depId":10,"depName":"Co","parentDepId":0,"subDepartments":[)"
    R"({"depId":11,"depName":"A","parentDepId":10},{"depId":12,"depName":"B","parentDepId":10}]}})";

TEST_F(AddressBookScreen, TheTabStaysHiddenUntilItsFirstLoadThenShowsTheCompany) {
    // The tree's answer waits: the load runs, the table stays hidden.
    web.SetReply("/api/depts", zmtest::ScriptedReply{200, kTree, "application/json", 0, true});
    ShowTab(false);
    ASSERT_TRUE(Pump([&] { return web.Count("/api/depts") >= 1; }));
    runUntilIdle();
    EXPECT_TRUE(tab->tableView()->isHidden());
    EXPECT_TRUE(tab->contactsViewModel()->isLoading());
    // The first load runs without the busy overlay.
    EXPECT_FALSE(BusyShown());
    web.ReleaseHeld();
    WaitForLoad();
    UITableView& t = *tab->tableView();
    EXPECT_FALSE(t.isHidden());
    ASSERT_EQ(t.numberOfSections(), 2);
    EXPECT_EQ(RowIds(t, 0), (std::vector<std::string>{"myCollectionRow", "myGroupRow"}));
    EXPECT_EQ(RowIds(t, 1), (std::vector<std::string>{"onlineUser_2", "onlineUser_3", "onlineUser_4", "dept_11", "dept_12"}));
    EXPECT_EQ(tab->userCountLab()->text(), "personInTotal 5");
    EXPECT_FALSE(tab->userCountLab()->isHidden());
    EXPECT_EQ(tab->navigationItem().title, "Co");
    expectPicture("contacts_tab_company", 0.02);

    // A reload that names the root with nothing keeps the title.
    std::string unnamed = kTree;
    unnamed.replace(unnamed.find(R"("Co")"), 4, R"("")");
    web.SetReply("/api/depts", zmtest::ScriptedReply{200, unnamed});
    tab->loadDataWithShowHUD(false);
    WaitForLoad();
    EXPECT_EQ(tab->navigationItem().title, "Co");
}

TEST_F(AddressBookScreen, ACompanyWithoutOtherUsersShowsTheEmptyState) {
    company.users = 1;
    company.rootUsers = 1;
    ShowTab();
    EXPECT_FALSE(tab->tableView()->isHidden());
    EXPECT_EQ(tab->tableView()->numberOfSections(), 0);
    EXPECT_TRUE(tab->emptyDataSet()->isEmptyDataSetVisible());
    EXPECT_TRUE(tab->userCountLab()->isHidden());
    // Still scrollable, so a pull can refresh.
    EXPECT_TRUE(tab->tableView()->isScrollEnabled());
}

TEST_F(AddressBookScreen, SelectionScreensOverALoadedTabShowAtOnceWithTheirEntryRows) {
    ShowTab();
    web.ClearRequests();
    struct Case {
        uint64_t mode;
        std::vector<std::string> entries;
    } cases[] = {{1, {"myCollectionRow", "myGroupRow"}}, {2, {"myCollectionRow"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto screen = ContactsViewController::presentSelectUserViewControllerFromViewController(tabs, c.mode, nullptr);
        advance(1000);
        EXPECT_EQ(screen->contactsViewModel(), tab->contactsViewModel());
        EXPECT_EQ(screen->title(), "selectContact");
        EXPECT_FALSE(screen->tableView()->isHidden());
        EXPECT_EQ(RowIds(*screen->tableView(), 0), c.entries);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 5);
        EXPECT_EQ(tray->view()->superview(), screen->navigationController()->view());
        tap("contactsCloseBtn");
        advance(1000);
        EXPECT_EQ(tabs->presentedViewController(), nullptr);
    }
    EXPECT_TRUE(web.Requests().empty()) << "a selection screen over the loaded tab loaded again";
}

TEST_F(AddressBookScreen, ConfirmingThreeUsersInModeOneCallsBackOnceAndCloses) {
    ShowTab();
    std::vector<OnlineUserViewModel::List> results;
    auto screen = ContactsViewController::presentSelectUserViewControllerFromViewController(
        tabs, 1, [&](const OnlineUserViewModel::List& users) { results.push_back(users); });
    advance(1000);
    for (const char* id : {"onlineUser_3", "onlineUser_2", "onlineUser_4"}) {
        UIView* row = screen->tableView()->viewWithAccessibilityIdentifier(id);
        ASSERT_NE(row, nullptr) << id;
        TapView(*row);
    }
    advance(1000);
    ASSERT_EQ(tray->resultUserList().size(), 3u);
    EXPECT_EQ(screen->tableBottomInset(), static_cast<CGFloat>(tray->height()));
    const OnlineUserViewModel::List chosen = tray->resultUserList();
    tap("confirmBtn");
    advance(1000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], chosen);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_TRUE(tray->resultUserList().empty());
    for (const auto& u : chosen) EXPECT_FALSE(u->isSelected());
}

TEST_F(AddressBookScreen, AFailedLoadOfASelectionScreenWithoutTheTabIsShown) {
    // Invited from a meeting before the address-book tab ever loaded: the screen loads for
    // itself, and nobody else shows its failure.
    auto host = make<UIViewController>();
    show(host);
    {
        std::lock_guard<std::mutex> hold(company.lock);
        company.refuseUserPages = 4;
    }
    auto screen = ContactsViewController::presentSelectUserViewControllerFromViewController(host, 1, nullptr);
    advance(500);
    ASSERT_TRUE(Pump([&] { return !screen->contactsViewModel()->isLoading(); }));
    advance(1000);
    std::vector<std::string> shown;
    for (UIViewController* top = host.get(); top; top = top->presentedViewController())
        if (auto* box = dynamic_cast<UIAlertController*>(top)) shown.push_back(box->title() + "|" + box->message());
    if (auto hud = ZMAppHUD::hud())
        if (hud->isShowing() && hud->label()) shown.push_back(hud->label()->text());
    EXPECT_FALSE(BusyShown());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("busy"), std::string::npos) << shown[0];
    host->dismissViewController(false);
    advance(1000);
}

TEST_F(AddressBookScreen, ModeOneClosesWhenOnlineInvitationsAreNoLongerAllowed) {
    ShowTab();
    auto screen = ContactsViewController::presentSelectUserViewControllerFromViewController(tabs, 1, nullptr);
    advance(1000);
    TapView(*screen->tableView()->viewWithAccessibilityIdentifier("onlineUser_2"));
    ASSERT_EQ(tray->resultUserList().size(), 1u);
    // Outside a meeting nobody may invite: the next change of rights closes the screen.
    NotificationCenter::defaultCenter().post(RolePermissionManager::kNotificationPermissionChange);
    advance(1000);
    auto* box = dynamic_cast<UIAlertController*>(TopPresented());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message(), "MeetingInsideNotPermissionTip");
    box->pressAction(box->actions()[0].get());
    advance(1000);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_TRUE(tray->resultUserList().empty());
    // Neither the closed screen (still held here) nor the browse tab watches rights.
    NotificationCenter::defaultCenter().post(RolePermissionManager::kNotificationPermissionChange);
    advance(1000);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
}

TEST_F(AddressBookScreen, GroupNamesTakeLettersDigitsUnderscoresAndIdeographsOnly) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"team_1", true}, {"Sales", true}, {"2024", true}, {"_", true}, {"销售部", true}, {"销售_team2", true},
        {"一", true},     {"龥", true},    {"", false},    {"my team", false}, {"a-b", false}, {"team!", false},
        {"团队。", false}, {"a\nb", false}, {"a\r\n", false}, {"é", false}, {"\xE4\xB8", false}, {"丁\xFF", false},
        {"㐀", false},    {"\xF0\x9F\x98\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ContactsViewController::checkGroupName(c.name), c.ok) << c.name;
}

TEST_F(AddressBookScreen, AGroupIsNamedAndCreatedFromTheGroupList) {
    company.keepCreatedGroups = true;
    ShowTab();
    web.ClearRequests();
    tab->tableView()->selectRowAtIndexPath(NSIndexPath::forRow(1, 0), false, UITableViewScrollPosition::None);
    tab->didSelectRowAtIndexPath(*tab->tableView(), NSIndexPath::forRow(1, 0));
    advance(1000);
    auto* list = dynamic_cast<GroupListViewController*>(tabNav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->groupListViewModel(), tab->contactsViewModel()->groupListViewModel());
    tap("createGroupBtn");
    advance(1000);
    auto* picker = dynamic_cast<UINavigationController*>(tabs->presentedViewController());
    ASSERT_NE(picker, nullptr);
    auto screen = std::dynamic_pointer_cast<ContactsViewController>(picker->viewControllers().front());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->contactsMode(), 2u);
    for (const char* id : {"onlineUser_2", "onlineUser_4"}) TapView(*screen->tableView()->viewWithAccessibilityIdentifier(id));
    tap("confirmBtn");
    advance(1000);
    auto alert = screen->groupNameAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(screen->createGroupInfoObj()->userList, (std::vector<int64_t>{2, 4}));

    // A name with a space: the message, then the dialog again with the text kept.
    alert->textFields()[0]->setText("my team");
    alert->pressAction(alert->actions()[1].get());
    advance(1000);
    auto* box = dynamic_cast<UIAlertController*>(TopPresented());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message(), "createGroupNameError");
    EXPECT_EQ(Requests("/api/groups"), 0u);
    box->pressAction(box->actions()[0].get());
    advance(1000);
    // A dialog once answered takes no second answer: a new one, with the text.
    alert = screen->groupNameAlert();
    EXPECT_EQ(TopPresented(), alert.get());
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->text(), "my team");

    alert->textFields()[0]->setText("team_2");
    EXPECT_TRUE(alert->pressAction(alert->actions()[1].get()));
    ASSERT_TRUE(Pump([&] { return tabs->presentedViewController() == nullptr; }));
    auto posts = web.RequestsTo("/api/groups");
    ASSERT_FALSE(posts.empty());
    EXPECT_NE(posts.front().body.find("team_2"), std::string::npos);
    // The group list was refreshed with the new group.
    ASSERT_TRUE(Pump([&] { return list->tableView()->numberOfRowsInSection(0) == 3; }));
    EXPECT_TRUE(tray->resultUserList().empty());
}

TEST_F(AddressBookScreen, DeletingGroupsRebuildsTheListFromTheModel) {
    ShowTab();
    auto groups = tab->contactsViewModel()->groupListViewModel();
    auto list = make<GroupListViewController>();
    list->setGroupListViewModel(groups);
    tabNav->pushViewController(list, false);
    advance(1000);
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    auto alertOf = [&]() -> std::shared_ptr<UIAlertController> {
        UIViewController* top = TopPresented();
        return top == tabs.get() ? nullptr : std::dynamic_pointer_cast<UIAlertController>(top->ref());
    };
    // Cancelling keeps everything.
    ASSERT_TRUE(list->tableView()->commitDeleteOfRowAtIndexPath(NSIndexPath::forRow(1, 0)));
    advance(1000);
    auto alert = alertOf();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "deleteGroup");
    EXPECT_NE(alert->message().find("ops"), std::string::npos);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyle::Cancel);
    EXPECT_EQ(alert->actions()[1]->style(), UIAlertActionStyle::Destructive);
    alert->pressAction(alert->actions()[0].get());
    advance(1000);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(Requests("/api/groups/6"), 0u);

    // One of two: only its row goes, the bar button stays.
    list->tableView()->commitDeleteOfRowAtIndexPath(NSIndexPath::forRow(1, 0));
    advance(1000);
    alertOf()->pressAction(alertOf()->actions()[1].get());
    ASSERT_TRUE(Pump([&] { return groups->groupVMList().size() == 1; }));
    advance(100);
    EXPECT_EQ(RowIds(*list->tableView(), 0), std::vector<std::string>{"group_5"});
    EXPECT_NE(list->navigationItem().rightBarButtonItem, nullptr);

    // The list is rebuilt while the last deletion waits for the server: the table follows the
    // list, not the row the deletion started from.
    web.SetReply("/api/groups/5", zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":""})", "application/json", 0, true});
    list->tableView()->commitDeleteOfRowAtIndexPath(NSIndexPath::forRow(0, 0));
    advance(1000);
    alertOf()->pressAction(alertOf()->actions()[1].get());
    ASSERT_TRUE(Pump([&] { return web.Count("/api/groups/5") >= 1; }));
    auto records = std::make_shared<tagGroupListObj>();
    for (int32_t id : {8, 5}) records->groupList.push_back(GroupInfo(id, 1, "g" + std::to_string(id), {}));
    groups->resetGroupList(records, tab->contactsViewModel()->allUserViewModelMap());
    runUntilIdle();
    web.ReleaseHeld();
    ASSERT_TRUE(Pump([&] { return !groups->removeGroupCommand()->isExecuting(); }));
    advance(100);
    // The rebuilt list's group 5 is another object than the one deleted: it stays; so does 8.
    std::vector<std::string> expected;
    for (const auto& g : groups->groupVMList()) expected.push_back("group_" + std::to_string(g->groupInfo()->ID));
    EXPECT_EQ(RowIds(*list->tableView(), 0), expected);

    // Deleting down to nothing: the empty state, no bar button.
    web.SetReply("/api/groups/5", zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":""})"});
    web.SetReply("/api/groups/8", zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":""})"});
    while (!groups->groupVMList().empty()) {
        const size_t before = groups->groupVMList().size();
        list->tableView()->commitDeleteOfRowAtIndexPath(NSIndexPath::forRow(0, 0));
        advance(1000);
        ASSERT_NE(alertOf(), nullptr);
        alertOf()->pressAction(alertOf()->actions()[1].get());
        ASSERT_TRUE(Pump([&] { return groups->groupVMList().size() < before; }));
        advance(100);
    }
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(list->emptyDataSet()->isEmptyDataSetVisible());
    EXPECT_EQ(list->navigationItem().rightBarButtonItem, nullptr);
}

TEST_F(AddressBookScreen, PullingShowsTheOverlayUntilTheLoadEnds) {
    ShowTab();
    web.ClearRequests();
    web.SetReply("/api/depts", zmtest::ScriptedReply{200, kTree, "application/json", 0, true});
    auto header = RefreshHeader::of(*tab->tableView());
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->lastUpdatedTimeLabel()->isHidden());
    header->beginRefreshing();
    runUntilIdle();
    EXPECT_TRUE(tab->isShowLoadDataHUD());
    EXPECT_TRUE(BusyShown());
    EXPECT_TRUE(header->isRefreshing());
    ASSERT_TRUE(Pump([&] { return web.Count("/api/depts") >= 1; }));
    web.ReleaseHeld();
    WaitForLoad();
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_FALSE(BusyShown());
}

TEST_F(AddressBookScreen, AChangedTreeReturnsFromAnOpenDepartmentWithTheTip) {
    ShowTab();
    TapView(*tab->tableView()->viewWithAccessibilityIdentifier("dept_11"));
    advance(1000);
    ASSERT_NE(dynamic_cast<DeptNodeViewController*>(tabNav->topViewController()), nullptr);
    {
        std::lock_guard<std::mutex> hold(company.lock);
        company.depts.push_back({13, "C"});
    }
    tab->loadDataWithShowHUD(false);
    WaitForLoad();
    advance(1000);
    EXPECT_EQ(tabNav->topViewController(), tab.get());
    EXPECT_EQ(tips, std::vector<std::string>{"contactStructChange"});
    EXPECT_NE(tab->tableView()->viewWithAccessibilityIdentifier("dept_13"), nullptr);
    // With the address book on top, another change moves nothing.
    tips.clear();
    {
        std::lock_guard<std::mutex> hold(company.lock);
        company.depts.push_back({14, "D"});
    }
    tab->loadDataWithShowHUD(false);
    WaitForLoad();
    EXPECT_EQ(tabNav->topViewController(), tab.get());
    EXPECT_TRUE(tips.empty());
}

}  // namespace
}  // namespace contacts_test
