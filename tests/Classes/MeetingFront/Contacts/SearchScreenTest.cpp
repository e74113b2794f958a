// The contact search screen presented over a plain screen: case-insensitive nickname matches in
// the list's order, the footer, a search run again on a fresh copy after a load, odd input
// (long texts, bytes that are not UTF-8), the orientation by mode, and the tray it follows and
// gives back on cancel.
#include "Classes/MeetingFront/Contacts/Controller/ContactsSearchViewController.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

class Search : public ContactsScreen {
protected:
    std::shared_ptr<ContactsSearchViewController> Present(const OnlineUserViewModel::List& list, uint64_t mode) {
        if (!host) {
            host = make<UIViewController>();
            show(host);
        }
        auto screen = make<ContactsSearchViewController>();
        screen->setAllUserViewModelList(list);
        screen->setAllUserViewModelSource([this] { return fresh; });
        screen->setContactsMode(mode);
        host->presentViewController(screen, false);
        advance(1000);
        return screen;
    }
    static std::vector<std::string> Names(const OnlineUserViewModel::List& users) {
        std::vector<std::string> names;
        for (const auto& u : users) names.push_back(u->userInfo()->nickname);
        return names;
    }
    std::shared_ptr<UIViewController> host;
    OnlineUserViewModel::List fresh;
};

TEST_F(Search, FindsNicknamesCaseInsensitivelyInTheListsOrder) {
    OnlineUserViewModel::List list;
    int64_t id = 1;
    for (const char* name : {"xaB", "A-B", "ABC", "Zed", "Tab1", "bob smith", "Ärger", "ärztin", "名字ab"})
        list.push_back(MakeUser(id++, name));
    auto screen = Present(list, 0);
    // Before anything is typed: nothing, and the "no results" footer.
    EXPECT_TRUE(screen->resultList().empty());
    EXPECT_EQ(screen->userCountLab()->text(), "noSearchResults");
    EXPECT_TRUE(screen->searchBar()->searchTextField()->isFirstResponder());

    struct Case {
        std::string text;
        std::vector<std::string> found;
    } cases[] = {
        {"ab", {"xaB", "ABC", "Tab1", "名字ab"}},
        {"AB", {"xaB", "ABC", "Tab1", "名字ab"}},
        {" ", {"bob smith"}},
        {"är", {"Ärger", "ärztin"}},
        {"字a", {"名字ab"}},
        {"-", {"A-B"}},
        {"ab ", {}},
        {"", {}},
        {std::string(10000, 'a'), {}},
        {"\xED\xA0\x80", {}},  // a lone surrogate as CESU bytes: matches nobody, breaks nothing
        {"\xFF", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size() > 20 ? "long text" : c.text);
        screen->textDidChange(*screen->searchBar(), c.text);
        runUntilIdle();
        EXPECT_EQ(Names(screen->resultList()), c.found);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.found.size()));
        EXPECT_EQ(screen->userCountLab()->text(),
                  c.found.empty() ? "noSearchResults" : "personInTotal " + std::to_string(c.found.size()));
    }
    // Typed through the keyboard, the rows are the users' rows.
    type("tab");
    runUntilIdle();
    EXPECT_EQ(Names(screen->resultList()), std::vector<std::string>{"Tab1"});
    EXPECT_NE(screen->tableView()->viewWithAccessibilityIdentifier("onlineUser_5"), nullptr);
}

TEST_F(Search, ALoadRunsTheSearchAgainOnTheFreshUsers) {
    OnlineUserViewModel::List list = {MakeUser(1, "Anna"), MakeUser(2, "Bert")};
    auto screen = Present(list, 0);
    screen->textDidChange(*screen->searchBar(), "an");
    screen->searchBar()->setText("an");
    runUntilIdle();
    ASSERT_EQ(screen->resultList().size(), 1u);
    EXPECT_EQ(screen->resultList()[0], list[0]);
    // The load made new objects for everyone and brought a new user.
    fresh = {MakeUser(3, "Hannah"), MakeUser(1, "Anna")};
    NotificationCenter::defaultCenter().post(ContactsSearchViewController::kContactsDataReload);
    runUntilIdle();
    ASSERT_EQ(screen->resultList().size(), 2u);
    EXPECT_EQ(screen->resultList()[0], fresh[0]);
    EXPECT_EQ(screen->resultList()[1], fresh[1]);
    EXPECT_EQ(screen->userCountLab()->text(), "personInTotal 2");
    // What the address book does to its own list later does not reach the search.
    fresh.clear();
    screen->textDidChange(*screen->searchBar(), "a");
    EXPECT_EQ(screen->resultList().size(), 2u);
}

TEST_F(Search, OnlyModeOneFollowsALandscapeDevice) {
    struct Case {
        uint64_t mode;
        UIDeviceOrientation device;
        bool rotates;
        int presented;
    } cases[] = {
        {1, UIDeviceOrientation::LandscapeLeft, true, 3},  {1, UIDeviceOrientation::LandscapeRight, true, 4},
        {1, UIDeviceOrientation::Portrait, true, 1},       {0, UIDeviceOrientation::LandscapeLeft, false, 1},
        {2, UIDeviceOrientation::LandscapeRight, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UIDevice::currentDevice().setOrientation(c.device);
        auto screen = make<ContactsSearchViewController>();
        screen->setContactsMode(c.mode);
        EXPECT_EQ(screen->shouldAutorotate(), c.rotates);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), 30u);
        EXPECT_EQ(screen->preferredInterfaceOrientationForPresentation(), c.presented);
    }
}

TEST_F(Search, CancellingInModeTwoGivesTheTrayBackWithTheUsersChosenMeanwhile) {
    OnlineUserViewModel::List list = {MakeUser(1, "Anna"), MakeUser(2, "Annette"), MakeUser(3, "Bert")};
    host = ShowHost(2);
    auto screen = Present(list, 2);
    // The tray is on the search screen now, on top.
    EXPECT_EQ(tray->view()->superview(), screen->view());
    screen->textDidChange(*screen->searchBar(), "ann");
    runUntilIdle();
    for (const char* id : {"onlineUser_1", "onlineUser_2"}) {
        UIView* row = screen->tableView()->viewWithAccessibilityIdentifier(id);
        ASSERT_NE(row, nullptr) << id;
        TapView(*row);
    }
    advance(1000);
    ASSERT_EQ(tray->resultUserList().size(), 2u);
    EXPECT_EQ(screen->tableBottomInset(), static_cast<CGFloat>(tray->height()));
    // The list dragged: the keyboard goes, the cancel button stays usable.
    screen->searchBar()->resignFirstResponder();
    EXPECT_TRUE(screen->searchBar()->cancelButton()->isEnabled());
    TapView(*screen->searchBar()->cancelButton());
    advance(1000);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(tray->view()->superview(), host->view());
    EXPECT_EQ(tray->resultUserList().size(), 2u);
    EXPECT_TRUE(list[0]->isSelected());
    EXPECT_TRUE(list[1]->isSelected());
}

TEST_F(Search, TheTraysDismissClosesASelectionSearch) {
    host = ShowHost(1);
    auto screen = Present({MakeUser(1, "Anna")}, 1);
    ASSERT_EQ(host->presentedViewController(), screen.get());
    tray->dismiss();
    runUntilIdle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace contacts_test
