// The group list and group member view models over records as the web bridge returns them:
// which groups are listed, equality by group IDs, the merge that keeps objects, the reset, and
// a group's members following the favourites notifications of its current ID.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/Group/GroupListViewModel.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewModel.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using User = std::shared_ptr<OnlineUserViewModel>;

User MakeUser(int64_t id, const std::string& nickname) {
    auto info = std::make_shared<tagOnlineUserInfoObj>();
    info->ID = id;
    info->nickname = nickname;
    return ZMViewModel::create<OnlineUserViewModel>(info);
}

std::shared_ptr<tagOnlineUserInfoObj> Member(int64_t id) {
    auto info = std::make_shared<tagOnlineUserInfoObj>();
    info->ID = id;
    return info;
}

std::shared_ptr<tagGroupInfoObj> Group(int32_t id, uint64_t type, const std::string& name, std::vector<int64_t> members = {}) {
    auto g = std::make_shared<tagGroupInfoObj>();
    g->ID = id;
    g->type = type;
    g->name = name;
    for (int64_t m : members) g->userList.push_back(Member(m));
    return g;
}

std::shared_ptr<tagGroupListObj> Groups(std::vector<std::shared_ptr<tagGroupInfoObj>> groups) {
    auto list = std::make_shared<tagGroupListObj>();
    list->rep->nCode = 1;
    list->groupList = std::move(groups);
    return list;
}

class GroupModels : public ::testing::Test {
protected:
    void SetUp() override {
        // The signed-in user (1) is not in the address book's map.
        for (auto& [id, name] : std::vector<std::pair<int64_t, std::string>>{{2, "carol"}, {3, "alice"}, {4, "bob"}, {5, "dave"}})
            users[id] = MakeUser(id, name);
    }
    std::vector<std::string> Names(const GroupViewModel& g) {
        std::vector<std::string> names;
        for (const auto& u : g.userList()) names.push_back(u->userInfo()->nickname);
        return names;
    }
    std::vector<int32_t> Ids(const GroupListViewModel& l) {
        std::vector<int32_t> ids;
        for (const auto& g : l.groupVMList()) ids.push_back(g->groupInfo()->ID);
        return ids;
    }
    GroupViewModel::AllUserMap users;
};

TEST_F(GroupModels, OnlyOwnGroupsAreListedAndEqualityGoesByIds) {
    EXPECT_TRUE(ZMViewModel::create<GroupListViewModel>(Groups({Group(12, 0, "收藏群组")}), users)->groupVMList().empty());
    auto listed = ZMViewModel::create<GroupListViewModel>(
        Groups({Group(12, 0, "fav"), Group(5, 1, "team"), Group(7, 2, "outside"), Group(6, 1, "board")}), users);
    EXPECT_EQ(Ids(*listed), (std::vector<int32_t>{5, 6}));

    struct Case {
        const char* what;
        std::vector<std::shared_ptr<tagGroupInfoObj>> a, b;
        bool equal;
    } cases[] = {
        {"same ids in another order", {Group(5, 1, "x"), Group(6, 1, "y")}, {Group(6, 1, "y"), Group(5, 1, "x")}, true},
        {"a renamed group, other members", {Group(5, 1, "x", {2})}, {Group(5, 1, "renamed", {3, 4})}, true},
        {"another id", {Group(5, 1, "x")}, {Group(9, 1, "x")}, false},
        {"one more group", {Group(5, 1, "x")}, {Group(5, 1, "x"), Group(6, 1, "y")}, false},
        {"one fewer group", {Group(5, 1, "x"), Group(6, 1, "y")}, {Group(5, 1, "x")}, false},
        {"a repeated id against two ids", {Group(5, 1, "x"), Group(5, 1, "x")}, {Group(5, 1, "x"), Group(6, 1, "y")}, false},
        {"both empty", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = ZMViewModel::create<GroupListViewModel>(Groups(c.a), users);
        auto b = ZMViewModel::create<GroupListViewModel>(Groups(c.b), users);
        EXPECT_EQ(a->isEqual(*b), c.equal);
        EXPECT_EQ(b->isEqual(*a), c.equal);
    }
}

TEST_F(GroupModels, AMergeKeepsTheObjectsOfGroupsThatStayAndSendsNothing) {
    auto held = ZMViewModel::create<GroupListViewModel>(
        Groups({Group(5, 1, "team", {2}), Group(6, 1, "board", {3}), Group(8, 1, "gone", {4})}), users);
    int reloads = 0;
    auto sub = held->reloadSubject().signal().subscribe([&](const zmplatform::rx::Unit&) { ++reloads; });
    const auto team = held->groupVMList()[0];
    const auto board = held->groupVMList()[1];
    auto fresh = ZMViewModel::create<GroupListViewModel>(
        Groups({Group(9, 1, "new", {5}), Group(6, 1, "board 2", {4, 3}), Group(5, 1, "team", {2, 5})}), users);
    const auto added = fresh->groupVMList()[0];
    held->updateWithData(fresh);
    EXPECT_EQ(Ids(*held), (std::vector<int32_t>{5, 6, 9}));
    EXPECT_EQ(held->groupVMList()[0], team);
    EXPECT_EQ(held->groupVMList()[1], board);
    EXPECT_EQ(held->groupVMList()[2], added);
    EXPECT_EQ(board->groupInfo()->name, "board 2");
    EXPECT_EQ(Names(*board), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(Names(*team), (std::vector<std::string>{"carol", "dave"}));
    EXPECT_EQ(held->tagGroupListObj(), fresh->tagGroupListObj());
    EXPECT_EQ(reloads, 0);

    // A reset builds new objects and sends exactly once.
    held->resetGroupList(Groups({Group(5, 1, "team"), Group(12, 0, "fav")}), users);
    EXPECT_EQ(Ids(*held), std::vector<int32_t>{5});
    EXPECT_NE(held->groupVMList()[0], team);
    EXPECT_EQ(reloads, 1);
    sub.dispose();
}

TEST_F(GroupModels, MembersLeaveOutUnknownUsersAndFollowTheNotificationsOfTheCurrentId) {
    auto& center = zmplatform::NotificationCenter::defaultCenter();
    // Member 1 (the signed-in user) and 99 (not in the company) are skipped; 3 is listed twice.
    auto fav = ZMViewModel::create<GroupViewModel>(Group(12, 0, "fav", {1, 4, 99, 3, 3}), users);
    EXPECT_EQ(Names(*fav), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_TRUE(users[3]->isCollection());
    EXPECT_TRUE(users[4]->isCollection());
    EXPECT_FALSE(users[2]->isCollection());
    int reloads = 0;
    auto sub = fav->reloadSubject().signal().subscribe([&](const zmplatform::rx::Unit&) { ++reloads; });

    center.post("kAddGroupUser12", users[4]);  // already there
    EXPECT_EQ(reloads, 0);
    center.post("kAddGroupUser12", users[2]);
    EXPECT_EQ(Names(*fav), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(reloads, 1);
    center.post("kRemoveGroupUser12", users[3]);
    EXPECT_EQ(Names(*fav), (std::vector<std::string>{"bob", "carol"}));
    center.post("kRemoveGroupUser12", users[5]);  // not a member
    EXPECT_EQ(reloads, 2);

    // After taking over a group of another ID, only that ID's notifications count.
    fav->updateWithData(ZMViewModel::create<GroupViewModel>(Group(40, 0, "fav", {5}), users));
    EXPECT_EQ(Names(*fav), std::vector<std::string>{"dave"});
    EXPECT_EQ(reloads, 2);
    center.post("kAddGroupUser12", users[2]);
    center.post("kRemoveGroupUser12", users[5]);
    EXPECT_EQ(Names(*fav), std::vector<std::string>{"dave"});
    center.post("kAddGroupUser40", users[3]);
    EXPECT_EQ(Names(*fav), (std::vector<std::string>{"alice", "dave"}));
    sub.dispose();

    // Selection: every member, and an empty group counts as all selected.
    EXPECT_FALSE(fav->isAllUserSelected());
    fav->setUserSelectStatus(true);
    EXPECT_TRUE(fav->isAllUserSelected());
    EXPECT_TRUE(users[3]->isSelected());
    EXPECT_TRUE(ZMViewModel::create<GroupViewModel>(Group(5, 1, "empty"), users)->isAllUserSelected());
}

}  // namespace
