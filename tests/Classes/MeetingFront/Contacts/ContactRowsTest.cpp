// The contact user row and the department row on their own: the options by presence and
// favourite mark, what each option does, the check box against the tray, rows of one user kept
// in step, the department notification, the presence dot and the widths by mode.
#include "Classes/MeetingFront/Contacts/View/ContactSheetView.h"
#include "Classes/MeetingFront/Contacts/View/DeptNodeTableViewCell.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/records/AppShell.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

class RecordingCalls : public ZMContactCallViewModel {
public:
    void createInstantMeetingWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>& user) override {
        called.push_back(user ? user->ID : -1);
    }
    void createInstantMeetingWithGroupInfoObj(const std::shared_ptr<tagGroupInfoObj>&) override {}
    std::vector<int64_t> called;
};

class Rows : public ContactsScreen {
protected:
    void SetUp() override {
        ContactsScreen::SetUp();
        host = make<UIViewController>();
        show(host);
    }
    void TearDown() override {
        AppDelegateFlags::setShared(nullptr);
        ContactsScreen::TearDown();
    }
    std::shared_ptr<OnlineUserTableViewCell> Row(const User& user, uint64_t mode) {
        auto row = make<OnlineUserTableViewCell>();
        row->setFrame(CGRectMake(0, 100 + 48 * static_cast<CGFloat>(rows.size()), 375, 48));
        host->view()->addSubview(row);
        row->bindViewModel(user);
        row->setContactsMode(mode);
        rows.push_back(row);
        runUntilIdle();
        return row;
    }
    std::shared_ptr<ContactSheetView> OpenSheet(OnlineUserTableViewCell& row) {
        row.setSelected(true, false);
        row.setSelected(false, false);
        advance(2000);
        auto sheet = std::dynamic_pointer_cast<ContactSheetView>(
            window->viewWithAccessibilityIdentifier("contactSheetView")->shared_from_this());
        return sheet;
    }
    static std::vector<int64_t> Flags(const ContactSheetView& sheet) {
        std::vector<int64_t> flags;
        for (const ContactSheetModel& o : sheet.options()) flags.push_back(o.flag);
        return flags;
    }
    void Close(ContactSheetView& sheet) {
        TapView(*sheet.cancelBtn());
        advance(3000);
    }

    std::shared_ptr<UIViewController> host;
    std::vector<std::shared_ptr<OnlineUserTableViewCell>> rows;
};

TEST_F(Rows, BrowsingOffersACallOnlyToUsersNotOfflineAndTheFavouriteChoiceByMark) {
    struct Case {
        uint64_t status;
        bool favourite;
        std::vector<int64_t> flags;
        std::vector<std::string> titles;
    } cases[] = {
        {0, false, {0}, {"collect"}},
        {1, false, {2, 0}, {"call", "collect"}},
        {2, false, {2, 0}, {"call", "collect"}},
        {2, true, {2, 1}, {"call", "cancelCollection"}},
        {0, true, {1}, {"cancelCollection"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + (c.favourite ? ", favourite" : ""));
        User user = MakeUser(7, "Alice", 3, c.status);
        user->setIsCollection(c.favourite);
        auto row = Row(user, 0);
        auto sheet = OpenSheet(*row);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(Flags(*sheet), c.flags);
        std::vector<std::string> titles;
        for (const ContactSheetModel& o : sheet->options()) titles.push_back(o.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(sheet->titleLab()->text(), "Alice");
        EXPECT_EQ(sheet->icon()->image(), row->icon()->image());
        Close(*sheet);
    }
}

TEST_F(Rows, TheFavouriteMarkGoesOnlyOnceTheServerAccepts) {
    User user = MakeUser(7, "Alice", 3, 2);
    user->setCollectionGroupID(12);
    user->setIsCollection(true);
    auto row = Row(user, 0);
    EXPECT_FALSE(row->collectImgView()->isHidden());
    // The web client is not running here: the request ends without an answer.
    row->didSelectItemWithType(1);
    advance(100);
    EXPECT_TRUE(user->isCollection());
    EXPECT_FALSE(row->collectImgView()->isHidden());
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), "NetworkFailedMsg");
    // Accepted: the view model clears the mark, and the row follows.
    user->setIsCollection(false);
    runUntilIdle();
    EXPECT_TRUE(row->collectImgView()->isHidden());
}

TEST_F(Rows, ACallGoesToTheCallViewModelWhenThereIsOneAndOtherFlagsDoNothing) {
    User user = MakeUser(7, "Alice", 3, 1);
    auto row = Row(user, 0);
    row->didSelectItemWithType(2);  // no call view model yet: only the debug line
    auto calls = make<RecordingCalls>();
    AppDelegateFlags::shared()->contactCallViewModel = calls;
    auto sheet = OpenSheet(*row);
    TapView(*sheet->viewWithAccessibilityIdentifier("contactSheetOption_2"));
    EXPECT_EQ(calls->called, std::vector<int64_t>{7});
    for (int64_t flag : {-1, 3, 4, 1000}) row->didSelectItemWithType(flag);
    advance(3000);
    EXPECT_EQ(calls->called, std::vector<int64_t>{7});
    EXPECT_TRUE(tips.empty()) << "no favourite request was sent";
}

TEST_F(Rows, ASheetLeftOpenWhileItsRowIsReusedForAnotherUserActsOnNobody) {
    auto calls = make<RecordingCalls>();
    AppDelegateFlags::shared()->contactCallViewModel = calls;
    User alice = MakeUser(7, "Alice", 3, 2), bob = MakeUser(8, "Bob", 3, 2);
    auto row = Row(alice, 0);
    auto sheet = OpenSheet(*row);
    ASSERT_NE(sheet, nullptr);
    // The table reloads under the open sheet and hands the row to another user.
    row->prepareForReuse();
    row->bindViewModel(bob);
    runUntilIdle();
    TapView(*sheet->viewWithAccessibilityIdentifier("contactSheetOption_2"));
    advance(3000);
    EXPECT_TRUE(calls->called.empty()) << "the sheet titled Alice called user " << calls->called.front();
    EXPECT_EQ(window->viewWithAccessibilityIdentifier("contactSheetView"), nullptr);
    // A sheet opened for the row's new user acts on that user, also across a reload that
    // binds the row to the same user again.
    sheet = OpenSheet(*row);
    ASSERT_NE(sheet, nullptr);
    row->prepareForReuse();
    row->bindViewModel(bob);
    runUntilIdle();
    TapView(*sheet->viewWithAccessibilityIdentifier("contactSheetOption_2"));
    EXPECT_EQ(calls->called, std::vector<int64_t>{8});
}

TEST_F(Rows, AFullTrayRefusesWithTheTip) {
    ShowHost(1);
    show(host);
    ASSERT_TRUE(tray->addUserList(MakeUsers(1000, 100)));
    User user = MakeUser(7, "Alice", 3);
    auto row = Row(user, 1);
    TapView(*row->checkBtn());
    EXPECT_FALSE(user->isSelected());
    EXPECT_FALSE(row->checkBtn()->isSelected());
    EXPECT_EQ(tips, std::vector<std::string>{"exceededTheMaximumNumberOfPeople"});
    EXPECT_EQ(tray->resultUserList().size(), 100u);
}

TEST_F(Rows, EveryBoundRowOfAUserFollowsItsSelection) {
    ShowHost(1);
    show(host);
    User user = MakeUser(7, "Alice", 3);
    auto first = Row(user, 1);
    auto second = Row(user, 2);
    TapView(*first->checkBtn());
    EXPECT_TRUE(user->isSelected());
    EXPECT_TRUE(first->checkBtn()->isSelected());
    EXPECT_TRUE(second->checkBtn()->isSelected());
    EXPECT_EQ(tray->resultUserList(), OnlineUserViewModel::List{user});
    // Selecting the table row acts as the box does.
    second->setSelected(true, false);
    second->setSelected(false, false);
    runUntilIdle();
    EXPECT_FALSE(user->isSelected());
    EXPECT_FALSE(first->checkBtn()->isSelected());
    EXPECT_FALSE(second->checkBtn()->isSelected());
    EXPECT_TRUE(tray->resultUserList().empty());
    // A row bound to another user no longer follows this one.
    second->bindViewModel(MakeUser(8, "Bob", 3));
    user->setIsSelected(true);
    runUntilIdle();
    EXPECT_FALSE(second->checkBtn()->isSelected());
}

TEST_F(Rows, BindingPostsTheDepartmentNotificationOnceAndUsersWithoutDepartmentPostForZero) {
    Row(MakeUser(7, "Alice", 3), 1);
    EXPECT_EQ(posted["kContactSelectUserNotifi3"], 1);
    Row(MakeUser(8, "Nobody", 0), 1);
    EXPECT_EQ(posted["kContactSelectUserNotifi0"], 1);
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(Rows, ThePresenceDotFollowsStatusesZeroToTwoOnly) {
    User user = MakeUser(7, "Alice", 3, 2);
    auto row = Row(user, 0);
    struct Step {
        uint64_t status;
        const char* image;
    } steps[] = {{2, "state_online"}, {5, "state_online"}, {1, "state_meeting"}, {0, "state_offline"}, {3, "state_offline"}};
    for (const Step& s : steps) {
        user->setStatus(s.status);
        runUntilIdle();
        EXPECT_EQ(row->statusImageName(), s.image) << "status " << s.status;
    }
}

TEST_F(Rows, CheckBoxWidthAndPlacesByMode) {
    auto user = Row(MakeUser(7, "Alice", 3), 0);
    auto node = ZMViewModel::create<DeptNodeViewModel>(Record(3, "Sales", 1), DeptNodeViewModel::DeptUserDict{});
    auto dept = make<DeptNodeTableViewCell>();
    dept->setFrame(CGRectMake(0, 300, 375, 48));
    host->view()->addSubview(dept);
    dept->bindViewModel(node);
    struct Step {
        uint64_t mode;
        CGFloat checkWidth, userDotX, deptIconX;
    } steps[] = {{2, 30, 54, 54}, {2, 30, 54, 54}, {0, 0, 21, 15}, {1, 30, 54, 54}};
    for (const Step& s : steps) {
        SCOPED_TRACE("mode " + std::to_string(s.mode));
        user->setContactsMode(s.mode);
        dept->setContactsMode(s.mode);
        EXPECT_DOUBLE_EQ(user->checkBtn()->frame().size.width, s.checkWidth);
        EXPECT_DOUBLE_EQ(user->icon()->frame().origin.x, s.userDotX);
        EXPECT_DOUBLE_EQ(dept->checkBtn()->frame().size.width, s.checkWidth);
        EXPECT_DOUBLE_EQ(dept->icon()->frame().origin.x, s.deptIconX);
        EXPECT_EQ(user->checkBtn()->isHidden(), s.mode == 0);
    }
}

}  // namespace
}  // namespace contacts_test
