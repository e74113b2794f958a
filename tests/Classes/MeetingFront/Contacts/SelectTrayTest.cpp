// The selected-contacts tray: the limit of 100 (single users, all-or-nothing lists), the slides
// the screens follow, the confirm button per mode, the end of a selection, rotation and the look
// of the name strip.
#include <chrono>

#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

using Tray = ContactsScreen;

UIColor CountColour(const ContactSelectResultContainer& t) { return t.selectCountLab()->textColor(); }

TEST_F(Tray, TakesSingleUsersUpToOneHundredAndTurnsTheCountRed) {
    ShowHost(1);
    for (const User& u : MakeUsers(1, 99)) ASSERT_TRUE(tray->addUser(u));
    EXPECT_EQ(CountColour(*tray), zmext::zm_rgbByHexString("#3290F6"));
    EXPECT_TRUE(tray->addUser(MakeUser(500, "hundredth")));
    EXPECT_EQ(tray->selectCountLab()->text(), "100");
    EXPECT_EQ(CountColour(*tray), zmext::zm_rgbByHexString("#FF9595"));
    const int pushesAtFull = pushes;
    EXPECT_FALSE(tray->addUser(MakeUser(501, "one too many")));
    EXPECT_EQ(tray->resultUserList().size(), 100u);
    EXPECT_EQ(pushes, pushesAtFull) << "a refusal changes nothing, so the screens hear nothing";
    // A user already listed is still "in the tray", also when it is full.
    EXPECT_TRUE(tray->addUser(tray->resultUserList().front()));
    runUntilIdle();
    EXPECT_EQ(tray->collectionView()->numberOfItemsInSection(0), 100);
}

TEST_F(Tray, TakesAListWhollyOrNotAtAll) {
    struct Case {
        const char* what;
        size_t listedBefore;
        size_t alreadyListedInArgument;  // taken from the tray's own users
        size_t newInArgument;
        size_t repeats;  // each new user named this many times
        bool expected;
        size_t after;
    } cases[] = {
        {"10 of which 6 listed, onto 95", 95, 6, 4, 1, true, 99},
        {"10 new onto 95", 95, 0, 10, 1, false, 95},
        {"5 new, each named twice, onto 95", 95, 0, 5, 2, true, 100},
        {"6 new, each named twice, onto 95", 95, 0, 6, 2, false, 95},
        {"10,000 new onto none", 0, 0, 10000, 1, false, 0},
        {"100 new onto none", 0, 0, 100, 1, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tray->dismiss();
        ShowHost(1);
        const auto before = MakeUsers(1, c.listedBefore);
        ASSERT_TRUE(tray->addUserList(before));
        OnlineUserViewModel::List argument(before.begin(), before.begin() + static_cast<long>(c.alreadyListedInArgument));
        for (const User& u : MakeUsers(100000, c.newInArgument))
            for (size_t r = 0; r < c.repeats; ++r) argument.push_back(u);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(tray->addUserList(argument), c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(tray->resultUserList().size(), c.after);
        runUntilIdle();
        EXPECT_EQ(tray->collectionView()->numberOfItemsInSection(0), static_cast<long>(c.after));
    }
    EXPECT_FALSE(tray->addUserList(nullptr));
    tray->removeUserList(nullptr);
}

TEST_F(Tray, SlidesUpWithTheFirstUserAndDownWithTheLastAndEnablesConfirmByMode) {
    struct Case {
        uint64_t mode;
        bool enabledWithOne, enabledWithTwo;
    } cases[] = {{0, true, true}, {1, true, true}, {2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        tray->dismiss();
        ShowHost(c.mode);
        pushes = pops = 0;
        const User a = MakeUser(1, "Ann"), b = MakeUser(2, "Ben");
        EXPECT_FALSE(tray->isPop());
        ASSERT_TRUE(tray->addUser(a));
        EXPECT_TRUE(tray->isPop());
        EXPECT_EQ(pushes, 1);
        EXPECT_EQ(tray->confirmBtn()->isEnabled(), c.enabledWithOne);
        const CGFloat screen = UIScreen::mainScreen().bounds().size.height;
        EXPECT_DOUBLE_EQ(tray->view()->frame().origin.y, screen - 90);
        EXPECT_NE(tray->view()->layer()->animationForKey("positionAnimation"), nullptr);

        // Already listed: no refresh at all. Not listed: no slide call either.
        EXPECT_TRUE(tray->addUser(a));
        tray->removeUser(b);
        EXPECT_EQ(pushes, 1);
        EXPECT_EQ(pops, 0);

        ASSERT_TRUE(tray->addUser(b));
        EXPECT_EQ(pushes, 2) << "the screens see every call, also one that changes nothing";
        EXPECT_EQ(tray->confirmBtn()->isEnabled(), c.enabledWithTwo);
        tray->removeUser(a);
        tray->removeUser(b);
        EXPECT_FALSE(tray->isPop());
        EXPECT_EQ(pops, 1);
        EXPECT_DOUBLE_EQ(tray->view()->frame().origin.y, screen);
        EXPECT_EQ(tray->selectCountLab()->text(), "0");
    }
}

TEST_F(Tray, ConfirmHandsOverTheLiveListAndDismissEndsTheSelection) {
    OnlineUserViewModel::List confirmed;
    int confirms = 0;
    auto host = ShowHost(2, [&](OnlineUserViewModel::List& users) {
        ++confirms;
        confirmed = users;
    });
    const auto users = MakeUsers(1, 3);
    for (const User& u : users) u->setIsSelected(true);
    ASSERT_TRUE(tray->addUserList(users));
    runUntilIdle();
    TapView(*tray->confirmBtn());
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(confirmed, users);

    tray->dismiss();
    for (const User& u : users) EXPECT_FALSE(u->isSelected());
    EXPECT_TRUE(tray->resultUserList().empty());
    EXPECT_FALSE(tray->isPop());
    EXPECT_EQ(tray->view()->superview(), nullptr);
    EXPECT_EQ(tray->selectCountLab()->text(), "0");
    // The next selection finds the tray back on its host.
    tray->restory();
    EXPECT_EQ(tray->view()->superview(), host->view());
}

TEST_F(Tray, StaysBottomAlignedAtFullWidthInLandscape) {
    ShowHost(1);
    ASSERT_TRUE(tray->addUser(MakeUser(1, "Ann")));
    Run("rotate landscape");
    advance(1000);
    const CGRect f = tray->view()->frame();
    EXPECT_DOUBLE_EQ(f.size.width, 667);
    EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, 375);
    EXPECT_DOUBLE_EQ(tray->confirmBtn()->frame().origin.x, 667 - 60);
    Run("rotate portrait");
    advance(1000);
    EXPECT_DOUBLE_EQ(tray->view()->frame().size.width, 375);
    EXPECT_DOUBLE_EQ(tray->view()->frame().origin.y, 667 - 90);
}

TEST_F(Tray, ShowsThreeNamesEachFollowedByASemicolon) {
    ShowHost(1);
    for (const User& u : {MakeUser(11, "Alice"), MakeUser(12, "Carol"), MakeUser(13, "Bob")}) ASSERT_TRUE(tray->addUser(u));
    advance(3000);
    for (int64_t id : {11, 12, 13}) EXPECT_NE(tray->view()->viewWithAccessibilityIdentifier("contactSelectResult_" + std::to_string(id)), nullptr);
    EXPECT_EQ(tray->selectCountLab()->text(), "3");
    expectPicture("tray_three_names", 0.002);
}

}  // namespace
}  // namespace contacts_test
