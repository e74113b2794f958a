#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CoreTestLog.h"
#include "meetingcore/core/UserManager.h"

namespace {

RoomUserInfo User(uint32_t id, const char* nick, uint8_t state = 0, int32_t seat = 0, uint8_t level = 0,
                  uint8_t right = 2) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick;
    u.strUserName = std::string("user") + std::to_string(id);
    u.bUserState = state;
    u.nSeatList = seat;
    u.bUserLevel = level;
    u.bUserRight = right;
    return u;
}

std::vector<uint32_t> Ids(const std::vector<RoomUserInfo>& users) {
    std::vector<uint32_t> ids;
    for (const RoomUserInfo& u : users) ids.push_back(u.dwUserID);
    return ids;
}

DeptNodeInfo Node(const char* id, const char* parent) {
    DeptNodeInfo n;
    n.strNodeID = id;
    n.strParentID = parent;
    return n;
}

std::vector<int32_t> Levels(const std::list<DeptNodeInfo>& nodes) {
    std::vector<int32_t> levels;
    for (const DeptNodeInfo& n : nodes) levels.push_back(n.nLevel);
    return levels;
}

}  // namespace

TEST(UserOrder, EachRuleDecidesBeforeTheNext) {
    const uint32_t local = 9;
    struct Case {
        const char* rule;
        RoomUserInfo first;   // sorts first
        RoomUserInfo second;
    } cases[] = {
        {"local user first, even offline", User(9, "z", 1, 0, 0, 1), User(1, "a", 0, 1, 9, 3)},
        {"online before offline", User(1, "z", 0, 0, 0, 1), User(2, "a", 1, 1, 9, 3)},
        {"seated before unseated", User(1, "z", 0, 5, 0, 1), User(2, "a", 0, 0, 9, 3)},
        {"lower seat first", User(1, "z", 0, 2, 0, 1), User(2, "a", 0, 7, 9, 3)},
        {"negative seats count as seats", User(1, "z", 0, -3, 0, 1), User(2, "a", 0, 2, 9, 3)},
        {"higher level first", User(1, "z", 0, 4, 3, 1), User(2, "a", 0, 4, 2, 3)},
        {"higher right first", User(1, "z", 0, 0, 1, 3), User(2, "a", 0, 0, 1, 2)},
        {"nick name bytewise", User(1, "Zed", 0, 0, 1, 2), User(2, "alf", 0, 0, 1, 2)},
    };
    for (const Case& c : cases) {
        EXPECT_LT(CUserManager::CompareUsers(c.first, c.second, local), 0) << c.rule;
        EXPECT_GT(CUserManager::CompareUsers(c.second, c.first, local), 0) << c.rule;
    }
    EXPECT_EQ(0, CUserManager::CompareUsers(User(1, "same"), User(2, "same"), local));

    CUserManager users;
    users.SetLocalUserID(local);
    for (const Case& c : cases) {
        RoomUserInfo a = c.first, b = c.second;
        a.dwUserID += 100;  // stored users apart from the local one
        b.dwUserID += 200;
        if (c.first.dwUserID == local) a.dwUserID = local;
        users.Clear();
        users.SetLocalUserID(local);
        users.AddUser(b);
        users.AddUser(a);
        EXPECT_LT(users.CompareUser(a.dwUserID, b.dwUserID), 0) << c.rule;
    }
    EXPECT_EQ(1, users.CompareUser(101, 12345)) << "only the first known";
    EXPECT_EQ(-1, users.CompareUser(12345, 101));
    EXPECT_EQ(-1, users.CompareUser(12345, 54321));
}

TEST(UserOrder, AListIsSortedWholeAndTiesKeepTheirIdOrder) {
    CUserManager users;
    users.SetLocalUserID(7);
    for (RoomUserInfo u : {User(1, "bob", 1), User(2, "amy", 0, 0, 0, 1), User(3, "cat", 0, 2), User(4, "dan", 0, 1),
                           User(5, "eve", 0, 0, 0, 3), User(6, "amy", 0, 0, 0, 1), User(7, "me", 1)})
        users.AddUser(u);
    std::vector<RoomUserInfo> list{User(100, "aaa", 0, 0, 0, 2)};  // entries already there are sorted too
    users.GetUserList(list, IUserManager::LIST_OFFLINE | IUserManager::LIST_LOCAL_USER);
    EXPECT_EQ((std::vector<uint32_t>{7, 4, 3, 5, 100, 2, 6, 1}), Ids(list));
    users.SortUserList(list);
    EXPECT_EQ((std::vector<uint32_t>{7, 4, 3, 5, 100, 2, 6, 1}), Ids(list));
}

// The order depends on each list's own local user only: two lists sorting at once on two
// threads, each with another local user, each get their own order.
TEST(UserOrder, ListsWithOtherLocalUsersSortIndependentlyAtOnce) {
    CUserManager a, b;
    for (uint32_t id = 1; id <= 200; ++id) {
        RoomUserInfo u = User(id, ("n" + std::to_string(1000 - id)).c_str());
        a.AddUser(u);
        b.AddUser(u);
    }
    a.SetLocalUserID(50);
    b.SetLocalUserID(150);
    auto run = [](CUserManager& users, uint32_t local) {
        for (int i = 0; i < 50; ++i) {
            std::vector<RoomUserInfo> list;
            users.GetUserList(list, IUserManager::LIST_LOCAL_USER);
            if (list.size() != 200 || list.front().dwUserID != local || list[1].dwUserID != (local == 200 ? 199 : 200))
                return false;
        }
        return true;
    };
    bool okA = false, okB = false;
    std::thread t([&] { okB = run(b, 150); });
    okA = run(a, 50);
    t.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

TEST(UserList, TheLastSlashOfANickNameBecomesASpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sales/Anna", "Sales Anna"}, {"a/b/c", "a/b c"}, {"abc/", "abc/"}, {"/", "/"},
        {"", ""}, {"/x", " x"}, {"a//b", "a/ b"}, {"plain", "plain"},
    };
    for (auto [nick, shown] : cases) EXPECT_EQ(shown, CUserManager::FormatDisplayName(nick)) << nick;

    CUserManager users;
    RoomUserInfo u = User(1, "Dept/Lee");
    users.AddUser(u);
    EXPECT_EQ("Dept Lee", u.strNickName) << "formatted in place";
    RoomUserInfo stored;
    ASSERT_TRUE(users.GetUser(1, stored));
    EXPECT_EQ("Dept Lee", stored.strNickName);
    RoomUserInfo changed = User(1, "x/y/z");
    ASSERT_TRUE(users.ModifyUser(1, changed));
    users.GetUser(1, stored);
    EXPECT_EQ("x/y z", stored.strNickName);
}

TEST(UserList, PresenterAndChairFollowAddModifyRemoveAndOffline) {
    CUserManager users;
    EXPECT_EQ(IUserManager::kNoChair, users.GetChairUserID());
    RoomUserInfo first = User(1, "one");
    users.AddUser(first);
    EXPECT_FALSE(users.HasDataUser());

    // Adding a known id keeps the stored record, yet its presenter and chair state count.
    RoomUserInfo again = User(1, "renamed", 0, 0, 0, 3);
    again.bDataState = 2;
    users.AddUser(again);
    RoomUserInfo stored;
    users.GetUser(1, stored);
    EXPECT_EQ("one", stored.strNickName);
    EXPECT_EQ(0, stored.bDataState);
    EXPECT_TRUE(users.HasDataUser());
    EXPECT_EQ(1u, users.GetChairUserID());
    RoomUserInfo presenter;
    ASSERT_TRUE(users.GetDataUser(presenter));
    EXPECT_EQ(1u, presenter.dwUserID);

    RoomUserInfo two = User(2, "two");
    users.AddUser(two);
    two.bDataState = 2;
    ASSERT_TRUE(users.ModifyUser(2, two));
    users.GetDataUser(presenter);
    EXPECT_EQ(2u, presenter.dwUserID) << "ModifyUser makes the presenter";
    two.bDataState = 0;
    users.ModifyUser(2, two);
    EXPECT_FALSE(users.HasDataUser()) << "and unmakes it";

    two.bDataState = 2;
    users.ModifyUser(2, two);
    EXPECT_TRUE(users.RemoveUser(2));
    EXPECT_FALSE(users.HasDataUser());
    EXPECT_FALSE(users.RemoveUser(2));

    RoomUserInfo three = User(3, "three");
    three.bDataState = 2;
    three.bVNCState = three.bGroupState = three.bWBMarkState = 2;
    three.audioChannel.bState = 2;
    three.audioChannel.bHasAudio = 1;
    users.AddUser(three);
    EXPECT_EQ(2u, users.GetOnlineUserCount());
    users.UserOffline(3);
    EXPECT_FALSE(users.HasDataUser());
    EXPECT_FALSE(users.GetDataUser(presenter));
    EXPECT_EQ(2u, users.GetUserCount());
    EXPECT_EQ(1u, users.GetOnlineUserCount());
    users.GetUser(3, stored);
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0, 0, 0}),
              (std::vector<int>{stored.bUserState, stored.bDataState, stored.bVNCState, stored.bGroupState,
                                stored.bWBMarkState, stored.audioChannel.bState, stored.audioChannel.bHasAudio}));
    users.UserOffline(99);  // unknown: nothing

    users.Clear();
    EXPECT_EQ(0u, users.GetUserCount());
    EXPECT_EQ(1u, users.GetChairUserID()) << "Clear keeps the chair id";
}

TEST(UserList, ModifyUserKeepsAStoredAudioSourceAndRefusesUnknownIds) {
    coretest::CapturedDesktopLog log;
    CUserManager users;
    RoomUserInfo u = User(4, "four");
    u.audioChannel.dwSourceID = 77;
    users.AddUser(u);
    RoomUserInfo change = User(4, "four");
    change.bUserLevel = 5;
    ASSERT_TRUE(users.ModifyUser(4, change));
    RoomUserInfo stored;
    users.GetUser(4, stored);
    EXPECT_EQ(77u, stored.audioChannel.dwSourceID);
    EXPECT_EQ(5, stored.bUserLevel);
    EXPECT_TRUE(log.Has("ModifyUser,user:4,dwSourceID:77.\n")) << log.All();
    change.audioChannel.dwSourceID = 12;
    users.ModifyUser(4, change);
    users.GetUser(4, stored);
    EXPECT_EQ(12u, stored.audioChannel.dwSourceID) << "a new source replaces it";
    EXPECT_FALSE(users.ModifyUser(5, change));
    EXPECT_EQ(1u, users.GetUserCount());
}

TEST(UserList, GetUserListFlags) {
    CUserManager users;
    users.SetLocalUserID(1);
    RoomUserInfo local = User(1, "a"), online = User(2, "b"), offline = User(3, "c", 1), inGroup = User(4, "d");
    inGroup.bGroupState = 2;
    for (RoomUserInfo* u : {&local, &online, &offline, &inGroup}) users.AddUser(*u);
    using M = IUserManager;
    const std::pair<uint32_t, std::vector<uint32_t>> cases[] = {
        {0, {2}},
        {M::LIST_OFFLINE, {2, 3}},
        {M::LIST_IN_GROUP, {2, 4}},
        {M::LIST_LOCAL_USER, {1, 2}},
        {M::LIST_OFFLINE | M::LIST_IN_GROUP | M::LIST_LOCAL_USER, {1, 2, 4, 3}},
    };
    for (const auto& [flags, ids] : cases) {
        std::vector<RoomUserInfo> list;
        users.GetUserList(list, flags);
        EXPECT_EQ(ids, Ids(list)) << "flags " << flags;
    }
    RoomUserInfo chair = User(5, "e", 0, 0, 0, 3);
    users.AddUser(chair);
    std::vector<RoomUserInfo> list;
    users.GetUserRightList(list, 3, 7);
    EXPECT_EQ((std::vector<uint32_t>{5}), Ids(list));
    list.clear();
    users.GetUserRightList(list, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{5, 2}), Ids(list));
}

TEST(UserList, SearchFindsOnlineNonListenersByNickName) {
    CUserManager users;
    for (RoomUserInfo u : {User(1, "Anna Lee"), User(2, "Lee", 1), User(3, "Leena", 0, 0, 0, 1), User(4, "Bo"),
                           User(5, "lee")})
        users.AddUser(u);
    std::vector<RoomUserInfo> found{User(99, "kept")};
    users.SearchUser("Lee", found);
    EXPECT_EQ((std::vector<uint32_t>{99, 1}), Ids(found)) << "appended, case matters, offline and listeners left out";
    found.clear();
    users.SearchUser("", found);
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 5}), Ids(found));
}

TEST(UserList, LookupsByNameLocalUserAndVideoReception) {
    CUserManager users;
    RoomUserInfo a = User(1, "a"), b = User(2, "b");
    b.strUserName = a.strUserName;  // two users with one account name: the lower id answers
    VideoChannel ch;
    ch.bID = 1;
    ch.bRecvVideo = 1;
    a.vclMgr.AddChannel(ch);
    users.AddUser(b);
    users.AddUser(a);
    RoomUserInfo found;
    ASSERT_TRUE(users.GetUserByUserName("user1", found));
    EXPECT_EQ(1u, found.dwUserID);
    EXPECT_FALSE(users.GetUserByUserName("", found));
    EXPECT_FALSE(users.GetUserByUserName(nullptr, found));
    EXPECT_FALSE(users.GetUserByUserName("nobody", found));

    EXPECT_EQ(nullptr, users.GetLocalUser());
    EXPECT_FALSE(users.GetLocalUser(found));
    users.SetLocalUserID(2);
    ASSERT_NE(nullptr, users.GetLocalUser());
    EXPECT_EQ(2u, users.GetLocalUser()->dwUserID);
    users.SetLocalAliasUserID(44);
    EXPECT_EQ(44u, users.GetLocalAliasUserID());

    EXPECT_TRUE(users.GetUserObj(1)->vclMgr.IsRecvVideo(1));
    users.ResetVideoRecvState();
    EXPECT_FALSE(users.GetUserObj(1)->vclMgr.IsRecvVideo(1));
    EXPECT_EQ(1u, users.GetUserObj(1)->vclMgr.GetChannelCount());

    users.Clear();
    EXPECT_EQ(0u, users.GetLocalUserID());
    EXPECT_EQ(0u, users.GetLocalAliasUserID());
}

TEST(UserTree, LevelsFollowParentsListedEarlierAcrossDepartmentParts) {
    CUserManager users;
    users.SetDeptList({Node("d1", ""), Node("d2", "d1")}, false);
    EXPECT_FALSE(users.IsHaveDeptList()) << "not complete yet";
    users.SetDeptList({Node("d3", "d2"), Node("d4", "d9"), Node("d9", "d1"), Node("d5", "d1")}, true);
    std::list<DeptNodeInfo> depts;
    users.GetDeptList(depts);
    ASSERT_EQ(6u, depts.size());
    EXPECT_EQ("d1", depts.front().strNodeID);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 1, 2, 2}), Levels(depts)) << "a child before its parent keeps level 1";
    // The next department list starts anew.
    users.SetDeptList({Node("x", "")}, true);
    users.GetDeptList(depts);
    EXPECT_EQ(1u, depts.size());

    // An empty parent id names an earlier node with an empty id; the first of equal ids counts.
    users.SetNodeList({Node("", "q"), Node("n1", ""), Node("n1", "n1"), Node("n2", "n1")});
    std::list<DeptNodeInfo> nodes;
    users.GetNodeList(nodes);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 3}), Levels(nodes));

    // The tree shown is the department list, a user's parent its department.
    std::list<DeptNodeInfo> tree;
    users.GetUserTreeNodeList(tree);
    EXPECT_EQ("x", tree.front().strNodeID);
    RoomUserInfo u;
    u.strDeptID = "x";
    u.strNodeID = "n1";
    EXPECT_EQ("x", users.GetUserTreeParentNodeID(u));
    users.SetShowUserTree(true);
    EXPECT_TRUE(users.GetShowUserTree());
    users.Clear();
    EXPECT_FALSE(users.IsHaveDeptList());
    EXPECT_TRUE(users.GetShowUserTree());
}
