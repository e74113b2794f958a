// The department screen on a navigation stack, its tree made from department records as the
// web bridge returns them: the order of its rows, the footer and the empty state, selecting whole
// subtrees against the tray's limit, check boxes kept in step up the tree, the search and close
// buttons, the table keeping clear of the tray, and reloads.
#include "Classes/MeetingFront/Contacts/Controller/DeptNodeViewController.h"
#include "Classes/MeetingFront/Contacts/View/DeptNodeTableViewCell.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

// The address-book screen at the bottom of a stack, as far as the department screens reach it.
class FakeAddressBook : public UIViewController, public ContactsSearchHost {
public:
    void presentSearchViewController() override { ++searches; }
    int searches = 0;
};

class DeptScreen : public ContactsScreen {
protected:
    // Pushes a department screen onto the stack (made with a plain root on first use).
    std::shared_ptr<DeptNodeViewController> Push(const Node& node, uint64_t mode) {
        auto screen = DeptNodeViewController::initWithViewModel(node);
        screen->setContactsMode(mode);
        if (!nav) {
            nav = make<UINavigationController>(root ? root : make<UIViewController>());
            show(nav);
        }
        nav->pushViewController(screen, false);
        advance(1000);
        return screen;
    }
    // The row of a user or department on a screen.
    template <class Cell>
    Cell* RowOf(DeptNodeViewController& screen, const std::string& id) {
        return dynamic_cast<Cell*>(screen.tableView()->viewWithAccessibilityIdentifier(id));
    }
    std::vector<std::string> RowIds(DeptNodeViewController& screen) {
        std::vector<std::string> ids;
        UITableView& t = *screen.tableView();
        for (long r = 0; r < t.numberOfRowsInSection(0); ++r)
            if (UITableViewCell* cell = t.cellForRowAtIndexPath(NSIndexPath::forRow(r, 0)))
                ids.push_back(cell->accessibilityIdentifier());
        return ids;
    }
    void TapCheck(DeptNodeViewController& screen, const std::string& id) {
        UIView* row = screen.tableView()->viewWithAccessibilityIdentifier(id);
        ASSERT_NE(row, nullptr) << id;
        auto* box = dynamic_cast<UIButton*>(row->viewWithAccessibilityIdentifier("checkBtn"));
        ASSERT_NE(box, nullptr);
        // A screen further down the stack is off the window: its box is pressed in place.
        if (box->window())
            TapView(*box);
        else
            box->sendActionsForControlEvents(UIControlEventTouchUpInside);
        runUntilIdle();
    }

    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UINavigationController> nav;
};

// Company (1) > Sales (2: users s1, s2) > North (3: n1), South (4: none)
Node SalesTree(DeptNodeViewModel::DeptUserDict& users) {
    users = {{2, {MakeUser(21, "s2", 2), MakeUser(20, "s1", 2)}}, {3, {MakeUser(30, "n1", 3)}}};
    return ZMViewModel::create<DeptNodeViewModel>(
        Record(1, "Company", 0, {Record(2, "Sales", 1, {Record(4, "South", 2), Record(3, "North", 2)})}), users);
}

TEST_F(DeptScreen, ListsOwnUsersThenSubDepartmentsWithTheFooterCount) {
    DeptNodeViewModel::DeptUserDict users;
    Node company = SalesTree(users);
    Node sales = company->children()[0];
    auto screen = Push(sales, 0);
    EXPECT_EQ(screen->title(), "Sales");
    EXPECT_EQ(RowIds(*screen), (std::vector<std::string>{"onlineUser_20", "onlineUser_21", "dept_3", "dept_4"}));
    EXPECT_EQ(RowOf<DeptNodeTableViewCell>(*screen, "dept_3")->peopleCountLab()->text(), "(1)");
    EXPECT_EQ(screen->userCountLab()->text(), "personInTotal 3");
    EXPECT_FALSE(screen->userCountLab()->isHidden());
    EXPECT_FALSE(screen->emptyDataSet()->isEmptyDataSetVisible());

    // Sub-departments only: the footer is hidden although the subtree has users.
    auto top = Push(company, 0);
    EXPECT_EQ(RowIds(*top), std::vector<std::string>{"dept_2"});
    EXPECT_TRUE(top->userCountLab()->isHidden());

    // A tapped department opens the same screen for it, in the same mode.
    TapView(*RowOf<DeptNodeTableViewCell>(*top, "dept_2"));
    advance(1000);
    auto opened = std::dynamic_pointer_cast<DeptNodeViewController>(nav->viewControllers().back());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->deptViewModel(), sales);
}

TEST_F(DeptScreen, AnEmptyDepartmentShowsTheEmptyStateAndStillScrolls) {
    DeptNodeViewModel::DeptUserDict users;
    Node company = SalesTree(users);
    auto screen = Push(company->children()[0]->children()[1], 0);  // South
    ASSERT_EQ(company->children()[0]->children()[1]->deptInfo()->name, "South");
    EXPECT_TRUE(RowIds(*screen).empty());
    ASSERT_TRUE(screen->emptyDataSet()->isEmptyDataSetVisible());
    auto* text = dynamic_cast<UILabel*>(screen->tableView()->viewWithAccessibilityIdentifier("emptyDataSetDescription"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "noContactsToView");
    EXPECT_NE(dynamic_cast<UIImageView*>(screen->tableView()->viewWithAccessibilityIdentifier("emptyDataSetImage"))->image(),
              nullptr);
    EXPECT_TRUE(screen->tableView()->isScrollEnabled());

    // Users arrive with the next load: the rows replace the empty state.
    Node south = company->children()[0]->children()[1];
    south->setUserList({MakeUser(40, "t1", 4)});
    NotificationCenter::defaultCenter().post(DeptNodeViewController::kContactsDataReload);
    runUntilIdle();
    EXPECT_EQ(RowIds(*screen), std::vector<std::string>{"onlineUser_40"});
    EXPECT_FALSE(screen->emptyDataSet()->isEmptyDataSetVisible());
}

TEST_F(DeptScreen, ASubtreeIsTakenWhenItFitsTheTrayAndRefusedWhollyOtherwise) {
    struct Case {
        const char* what;
        size_t listedOthers;
        size_t listedOfSubtree;
        bool accepted;
        size_t after;
    } cases[] = {
        {"50 others in the tray, 60 new", 50, 0, false, 50},
        {"20 others and 30 of the 60 listed", 20, 30, true, 80},
        {"empty tray", 0, 0, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tray->dismiss();
        nav.reset();
        tips.clear();
        DeptNodeViewModel::DeptUserDict users = {{11, MakeUsers(1100, 40, 11)}, {12, MakeUsers(1200, 20, 12)}};
        Node top = ZMViewModel::create<DeptNodeViewModel>(
            Record(1, "Company", 0, {Record(10, "Big", 1, {Record(11, "A", 10), Record(12, "B", 10)})}), users);
        auto screen = Push(top, 1);
        tray->showContainerViewToView(nav->viewRef(), 1, nullptr);
        ASSERT_TRUE(tray->addUserList(MakeUsers(5000, c.listedOthers)));
        auto subtree = *top->children()[0]->deptAllUserList();
        ASSERT_EQ(subtree.size(), 60u);
        for (size_t i = 0; i < c.listedOfSubtree; ++i) {
            ASSERT_TRUE(tray->addUser(subtree[i]));
            subtree[i]->setIsSelected(true);
        }
        runUntilIdle();
        TapCheck(*screen, "dept_10");
        EXPECT_EQ(tray->resultUserList().size(), c.after);
        Node big = top->children()[0];
        EXPECT_EQ(big->isSelected(), c.accepted);
        EXPECT_EQ(RowOf<DeptNodeTableViewCell>(*screen, "dept_10")->checkBtn()->isSelected(), c.accepted);
        size_t selected = 0;
        for (const User& u : subtree) selected += u->isSelected() ? 1 : 0;
        EXPECT_EQ(selected, c.accepted ? 60u : c.listedOfSubtree);
        EXPECT_EQ(tips, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"exceededTheMaximumNumberOfPeople"});
    }
}

TEST_F(DeptScreen, TickingAnEmptySubtreeMarksItAndUntickingTakesTheWholeSubtreeOut) {
    DeptNodeViewModel::DeptUserDict users;
    Node company = SalesTree(users);
    Node sales = company->children()[0];
    auto screen = Push(sales, 2);
    tray->showContainerViewToView(nav->viewRef(), 2, nullptr);
    TapCheck(*screen, "dept_4");  // South: nobody
    EXPECT_TRUE(sales->children()[1]->isSelected());
    EXPECT_TRUE(RowOf<DeptNodeTableViewCell>(*screen, "dept_4")->checkBtn()->isSelected());
    EXPECT_TRUE(tray->resultUserList().empty());

    // n1 picked on its own, then all of Sales from the screen above, then cleared again.
    TapCheck(*screen, "dept_3");
    TapCheck(*screen, "onlineUser_20");
    EXPECT_EQ(tray->resultUserList().size(), 2u);
    auto top = Push(company, 2);
    EXPECT_TRUE(RowOf<DeptNodeTableViewCell>(*top, "dept_2")->checkBtn()->isSelected() == false);
    TapCheck(*top, "dept_2");
    EXPECT_EQ(tray->resultUserList().size(), 3u);
    TapCheck(*top, "dept_2");
    EXPECT_TRUE(tray->resultUserList().empty());
    for (const User& u : *sales->deptAllUserList()) EXPECT_FALSE(u->isSelected());
    EXPECT_FALSE(sales->children()[0]->isSelected());
}

TEST_F(DeptScreen, SelectingEveryUserTicksTheDepartmentAndTheChangeClimbs) {
    // Top (1) > P (2, no users) > A (3: a1, a2) > B (4: b1)
    DeptNodeViewModel::DeptUserDict users = {{3, {MakeUser(31, "a1", 3), MakeUser(32, "a2", 3)}}, {4, {MakeUser(41, "b1", 4)}}};
    Node top = ZMViewModel::create<DeptNodeViewModel>(
        Record(1, "Top", 0, {Record(2, "P", 1, {Record(3, "A", 2, {Record(4, "B", 3)})})}), users);
    Node p = top->children()[0], a = p->children()[0];
    auto topScreen = Push(top, 1);
    auto pScreen = Push(p, 1);
    auto aScreen = Push(a, 1);
    tray->showContainerViewToView(nav->viewRef(), 1, nullptr);
    TapCheck(*aScreen, "dept_4");
    TapCheck(*aScreen, "onlineUser_31");
    EXPECT_FALSE(a->isSelected());
    TapCheck(*aScreen, "onlineUser_32");
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(RowOf<DeptNodeTableViewCell>(*pScreen, "dept_3")->checkBtn()->isSelected());
    EXPECT_TRUE(p->isSelected());
    EXPECT_TRUE(RowOf<DeptNodeTableViewCell>(*topScreen, "dept_2")->checkBtn()->isSelected());

    TapCheck(*aScreen, "onlineUser_31");
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(RowOf<DeptNodeTableViewCell>(*pScreen, "dept_3")->checkBtn()->isSelected());
    EXPECT_FALSE(RowOf<DeptNodeTableViewCell>(*topScreen, "dept_2")->checkBtn()->isSelected());
}

TEST_F(DeptScreen, AParentLoopFromTheServerEndsTheClimb) {
    // A (5) names B (6), its own sub-department, as its parent; C (7) names itself.
    DeptNodeViewModel::DeptUserDict users = {{6, {MakeUser(61, "b1", 6)}}, {7, {MakeUser(71, "c1", 7)}}};
    Node root = ZMViewModel::create<DeptNodeViewModel>(
        Record(1, "Top", 0, {Record(5, "A", 6, {Record(6, "B", 5)}), Record(7, "C", 7)}), users);
    auto topScreen = Push(root, 1);
    auto aScreen = Push(root->children()[0], 1);
    tray->showContainerViewToView(nav->viewRef(), 1, nullptr);
    posted.clear();
    TapCheck(*aScreen, "dept_6");
    advance(100);
    EXPECT_TRUE(root->children()[0]->isSelected());
    EXPECT_LT(posted["kContactSelectUserNotifi5"] + posted["kContactSelectUserNotifi6"], 10);
    TapCheck(*topScreen, "dept_7");
    advance(100);
    EXPECT_TRUE(root->children()[1]->isSelected());
    EXPECT_LT(posted["kContactSelectUserNotifi7"], 3);
}

TEST_F(DeptScreen, SearchOpensOnlyFromAStackThatBeginsWithTheAddressBook) {
    DeptNodeViewModel::DeptUserDict users;
    Node company = SalesTree(users);
    auto book = make<FakeAddressBook>();
    root = book;
    auto screen = Push(company, 0);
    tap("deptSearchBtn");
    runUntilIdle();
    EXPECT_EQ(book->searches, 1);

    root = nullptr;
    nav.reset();
    auto elsewhere = Push(company, 0);
    elsewhere->didClickSearchBtn();
    EXPECT_EQ(book->searches, 1);
}

TEST_F(DeptScreen, TheTableKeepsClearOfTheTrayAndCloseEndsTheSelection) {
    DeptNodeViewModel::DeptUserDict users;
    Node company = SalesTree(users);
    Node sales = company->children()[0];
    auto presenter = make<UIViewController>();
    show(presenter);
    auto screen = DeptNodeViewController::initWithViewModel(sales);
    screen->setContactsMode(1);
    nav = make<UINavigationController>(screen);
    presenter->presentViewController(nav, false);
    advance(1000);
    tray->showContainerViewToView(nav->viewRef(), 1, nullptr);
    const CGFloat full = screen->tableView()->frame().size.height;
    EXPECT_DOUBLE_EQ(screen->tableView()->frame().origin.y, 44) << "below the navigation bar";
    EXPECT_DOUBLE_EQ(screen->tableView()->frame().size.height, full);
    TapCheck(*screen, "onlineUser_20");
    EXPECT_DOUBLE_EQ(screen->tableView()->frame().size.height, full - 90);
    TapCheck(*screen, "onlineUser_20");
    EXPECT_DOUBLE_EQ(screen->tableView()->frame().size.height, full);

    TapCheck(*screen, "dept_3");
    TapCheck(*screen, "onlineUser_21");
    tap("deptCloseBtn");
    advance(1000);
    EXPECT_TRUE(tray->resultUserList().empty());
    for (const User& u : *sales->deptAllUserList()) EXPECT_FALSE(u->isSelected());
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace contacts_test
