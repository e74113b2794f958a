// The participant list: display order over every group, terminals never listed, a listed id
// entering again, removals and their subject, the listener's head count, the local user kept,
// and the sort pacing on the test clock while the participant screen is shown and hidden.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace {

using inmeetingtest::MakeUser;
using inmeetingtest::UserSpec;

class UsersList : public inmeetingtest::InMeeting {
protected:
    void SetUp() override {
        inmeetingtest::InMeeting::SetUp();
        SeatInCore({kLocal});
        SetLocal(kLocal);
    }
    UsersService& list() { return UsersService::shareInstance(); }
    std::vector<uint64_t> Ids() {
        std::vector<uint64_t> ids;
        for (const auto& u : list().usersList()) ids.push_back(u->userInfo()->dwUserID);
        return ids;
    }
    void Add(const UserSpec& spec) { list().addUser(MakeUser(spec)); }
    // The participant screen comes on screen (sorting on, one request).
    void Show() {
        list().setNeedSort(true);
        list().sortUserList();
    }
};

constexpr uint8_t kListener = 1, kAttender = 2, kChair = 3;

TEST_F(UsersList, SortPutsLocalThenOnePresenterThenChairsAttendersListenersAndTelephoneAttendersLast) {
    struct Row {
        const char* name;
        std::vector<UserSpec> arrivals;  // the local user first
        std::vector<uint64_t> order;
    };
    const std::vector<Row> rows = {
        {"local presenter, then the first other presenter",
         {{kLocal, kAttender, 2}, {20, kChair}, {21, kListener}, {22, kAttender, 2}, {23, kAttender, 2}, {24, kAttender}},
         {kLocal, 22, 20, 23, 24, 21}},
        {"no other presenter: the first chair comes next",
         {{kLocal, kAttender, 2}, {20, kAttender}, {21, kChair}, {22, kChair}}, {kLocal, 21, 22, 20}},
        {"telephone chair among chairs, telephone attender after the listeners, telephone listener among them",
         {{kLocal, kAttender}, {20, kAttender, 0, 4}, {21, kListener}, {22, kChair, 0, 4}, {23, kListener, 0, 4},
          {24, kAttender}, {25, kChair}},
         {kLocal, 22, 25, 24, 21, 23, 20}},
        {"a user of another right is kept after the listeners",
         {{kLocal, kAttender}, {20, 0}, {21, kListener}, {22, 9, 0, 4}, {23, kAttender}},
         {kLocal, 23, 21, 20, 22}},
        {"the local user arriving late still comes first",
         {{20, kAttender}, {21, kChair}, {kLocal, kListener}}, {kLocal, 21, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list().removeAllUser();
        for (const UserSpec& spec : row.arrivals) Add(spec);
        list().delaySortList();
        EXPECT_EQ(row.order, Ids());
        EXPECT_EQ(row.arrivals.size(), list().currentUserNumber());
        EXPECT_EQ(kLocal, list().localUser()->userInfo()->dwUserID);
    }
}

// Terminals of type 6, 16, 26 are never listed and request no sort; a record of a listed id
// replaces its row; a removal of an unknown id still sends the id.
TEST_F(UsersList, AddingAndRemovingKeepOneRowPerUserAndTellEveryRemoval) {
    std::vector<uint64_t> removed;
    list().userLeaveDataDeleteSubject().signal().subscribe([&](uint64_t id) { removed.push_back(id); });
    Add({kLocal});
    Add({20, kAttender, 0, 1, {}, "first"});
    Advance(600);
    Show();
    for (int32_t terminal : {6, 16, 26}) Add({static_cast<uint64_t>(30 + terminal), kChair, 0, terminal});
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 20}), Ids());
    EXPECT_TRUE(list().needSort()) << "no sort request was made";

    Add({20, kChair, 0, 1, {}, "again"});
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 20}), Ids());
    EXPECT_EQ("again", list().queryUserByUserId(20)->userInfo()->strNickName);
    EXPECT_EQ(2u, list().currentUserNumber());

    list().removeUserByUserId(99);
    EXPECT_EQ(2u, list().currentUserNumber());
    list().removeUserByUserId(20);
    EXPECT_EQ(1u, list().currentUserNumber());
    EXPECT_EQ((std::vector<uint64_t>{99, 20}), removed);
    EXPECT_EQ(nullptr, list().queryUserByUserId(20));
}

TEST_F(UsersList, UpdateReplacesTheRowInPlaceAndTheLocalUserTellsItsObservers) {
    Add({kLocal, kAttender, 0, 1, {}, "me"});
    Add({20});
    Add({21});
    std::vector<std::string> nicks;
    list().localUserNickName().subscribe([&](const std::string& n) { nicks.push_back(n); });
    list().updateByUserInfo(MakeUser({20, kAttender, 0, 1, {}, "renamed"}));
    list().updateByUserInfo(MakeUser({kLocal, kAttender, 0, 1, {}, "me too"}));
    list().updateByUserInfo(MakeUser({77}));  // not listed: not added
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 20, 21}), Ids());
    EXPECT_EQ("renamed", list().queryUserByUserId(20)->userInfo()->strNickName);
    EXPECT_EQ((std::vector<std::string>{"me", "me too"}), nicks);
    list().updateByUserId(12345);  // unknown to the core: nothing changes
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 20, 21}), Ids());

    list().removeAllUser();
    EXPECT_EQ(0u, list().currentUserNumber());
    ASSERT_NE(nullptr, list().localUser()) << "the last local user seen is kept";
    EXPECT_EQ(kLocal, list().localUser()->userInfo()->dwUserID);
}

TEST_F(UsersList, AListenerCountsThePlaceholdersHeadCount) {
    struct Row {
        const char* name;
        uint8_t localRight;
        std::string placeholder;
        uint64_t count;
    };
    const std::vector<Row> rows = {
        {"listener, 57 with 10 entries", kListener, "参会人人数:57", 65},
        {"a second colon ends the number", kListener, "参会人人数:57:x", 65},
        {"no colon counts 0", kListener, "参会人人数", 8},
        {"no digits count 0", kListener, "参会人人数:abc", 8},
        {"no placeholder: the stored count", kListener, "someone", 10},
        {"an attender sees the stored count", kAttender, "参会人人数:57", 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list().removeAllUser();
        Add({kLocal, row.localRight});
        for (uint64_t id = 20; id < 28; ++id) Add({id, kListener});
        Add({40, kListener, 0, 1, {}, row.placeholder});
        EXPECT_EQ(row.count, list().currentUserNumber());
    }
}

// Twenty users entering 5 ms apart while the screen is shown: the first request after a quiet
// half second sorts at once, the burst once more 0.3 s after its first deferred request.
TEST_F(UsersList, ABurstSortsOnceAtOnceAndOnceMore300msLater) {
    Add({kLocal, kAttender});
    list().setNeedSort(true);
    Advance(600);
    Add({20, kAttender});
    Add({21, kChair});  // 0 ms later: deferred
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 20, 21}), Ids()) << "the first request sorted at once, the second waits";
    EXPECT_FALSE(list().needSort());
    for (uint64_t id = 22; id < 40; ++id) {
        Advance(5);
        Add({id, id == 39 ? kChair : kListener});
    }
    loop.RunUntilIdle();
    EXPECT_EQ(20u, Ids()[1]) << "still waiting";
    Advance(300 - 5 * 18 - 1);
    loop.RunUntilIdle();
    EXPECT_EQ(20u, Ids()[1]);
    Advance(1);
    loop.RunUntilIdle();
    EXPECT_EQ(21u, Ids()[1]);
    EXPECT_EQ(39u, Ids()[2]);
    EXPECT_TRUE(list().needSort()) << "the deferred sort switches sorting on again";
    EXPECT_EQ(21u, list().currentUserNumber());
}

TEST_F(UsersList, AHiddenScreenKeepsArrivalOrderAndAWaitingSortEndsWithTheList) {
    Add({kLocal, kAttender});
    for (uint64_t id : {20, 21, 22}) {
        Advance(600);
        Add({id, id == 22 ? kChair : kListener});
    }
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 20, 21, 22}), Ids());

    Advance(600);
    Show();  // sorts at once: 600 ms passed since the last request
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 22, 20, 21}), Ids());
    Add({23, kChair});  // within 500 ms: one deferred sort
    UsersService::destroy();
    Advance(300);
    loop.RunUntilIdle();  // the deferred sort of the destroyed list does not run on the new one
    EXPECT_TRUE(Ids().empty());
    EXPECT_FALSE(list().needSort());
}

TEST_F(UsersList, DestroyEndsTheRemovalSubjectAndTheNextListIsFresh) {
    Add({kLocal});
    list().setLastDataState(2);
    bool ended = false;
    list().userLeaveDataDeleteSubject().signal().subscribe([](uint64_t) {}, [](const zmplatform::Error&) {},
                                                           [&] { ended = true; });
    UsersService::destroy();
    EXPECT_TRUE(ended);
    EXPECT_EQ(nullptr, list().localUser());
    EXPECT_EQ(0u, list().lastDataState());
    EXPECT_EQ(0u, list().currentUserNumber());
}

TEST_F(UsersList, PresenterRequestsGoToTheRoomForTheLocalUser) {
    list().applyMaster();
    list().abandonMaster();
    EXPECT_EQ((std::vector<std::string>{"10 data 1", "10 data 0"}), Commands());
}

}  // namespace
