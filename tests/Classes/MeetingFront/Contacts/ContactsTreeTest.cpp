// The department tree of the address book and the order of its users: building from the web
// result, selection, the cached list of all users, comparison and merging of trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"

namespace {

using User = std::shared_ptr<OnlineUserViewModel>;
using Node = std::shared_ptr<DeptNodeViewModel>;

User MakeUser(const std::string& nickname, int64_t dept = 0, int64_t sortId = 0, int64_t id = 0) {
    auto info = std::make_shared<tagOnlineUserInfoObj>();
    info->nickname = nickname;
    info->deptId = dept;
    info->sortId = sortId;
    info->ID = id;
    return ZMViewModel::create<OnlineUserViewModel>(info);
}

std::shared_ptr<tagDeptNodeObj> Record(int64_t id, const std::string& name,
                                       std::vector<std::shared_ptr<tagDeptNodeObj>> children = {}) {
    auto node = std::make_shared<tagDeptNodeObj>();
    node->data->ID = id;
    node->data->name = name;
    node->children = std::move(children);
    return node;
}

std::vector<std::string> Names(const OnlineUserViewModel::List& users) {
    std::vector<std::string> out;
    for (const User& u : users) out.push_back(u->userInfo()->nickname);
    return out;
}

std::vector<int64_t> Ids(const DeptNodeViewModel::List& nodes) {
    std::vector<int64_t> out;
    for (const Node& n : nodes) out.push_back(n->deptInfo()->ID);
    return out;
}

TEST(ContactUsers, ListsSortIdsFirstThenNamesInSectionOrder) {
    struct Case {
        std::vector<std::pair<std::string, int64_t>> users;  // nickname, sortId
        std::vector<std::string> expected;
    } cases[] = {
        {{{"b", 0}, {"five", 5}, {"nine", 9}, {"a", 0}}, {"nine", "five", "a", "b"}},
        {{{"zero", 0}, {"minus", -3}, {"two", 2}, {"minus1", -1}}, {"two", "minus1", "minus", "zero"}},
        {{{"张伟", 0}, {"Amy", 0}, {"1号", 0}, {"bob", 0}}, {"Amy", "bob", "张伟", "1号"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        OnlineUserViewModel::List users;
        for (const auto& [name, sortId] : c.users) users.push_back(MakeUser(name, 0, sortId));
        const OnlineUserViewModel::List sorted = OnlineUserViewModel::sortedByNickname(users);
        EXPECT_EQ(Names(sorted), c.expected);
        for (size_t i = 0; i < sorted.size(); ++i) EXPECT_NE(std::find(users.begin(), users.end(), sorted[i]), users.end());
    }
}

// Parent P (users u1, u2 filed in reverse name order) with children B [b1, b2] and A [a1] in
// reply order; the children come out in name order.
struct Tree {
    std::map<std::string, User> u;
    Node root;
    DeptNodeViewModel::DeptUserDict dict;
    Tree() {
        for (const char* n : {"u1", "u2", "a1", "b1", "b2"}) u[n] = MakeUser(n);
        dict = {{1, {u["u2"], u["u1"]}}, {2, {u["a1"]}}, {3, {u["b2"], u["b1"]}}, {99, {MakeUser("nobody")}}};
        root = ZMViewModel::create<DeptNodeViewModel>(Record(1, "P", {Record(3, "B"), Record(2, "A"), Record(4, "Empty")}),
                                                      dict);
    }
    Node child(int64_t id) const {
        for (const Node& c : root->children())
            if (c->deptInfo()->ID == id) return c;
        return nullptr;
    }
};

TEST(DeptTree, BuildsUsersAndChildrenInOrderAndListsAllUsersOnce) {
    Tree t;
    EXPECT_EQ(Names(t.root->userList()), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(Ids(t.root->children()), (std::vector<int64_t>{2, 3, 4}));  // A, B, Empty
    EXPECT_TRUE(t.child(4)->userList().empty());                         // no entry in the map

    auto all = t.root->deptAllUserList();
    EXPECT_EQ(Names(*all), (std::vector<std::string>{"u1", "u2", "a1", "b1", "b2"}));
    EXPECT_EQ(t.root->deptAllUserList(), all);  // the same list object
    EXPECT_TRUE(t.child(4)->deptAllUserList()->empty());

    // After a merge the list is built again, from the fresh users.
    Tree fresh;
    t.root->updateWithData(fresh.root);
    auto rebuilt = t.root->deptAllUserList();
    EXPECT_NE(rebuilt, all);
    EXPECT_EQ(rebuilt->front(), fresh.u["u1"]);
    EXPECT_EQ(rebuilt->size(), 5u);
}

TEST(DeptTree, SelectionOfSubtrees) {
    Tree t;
    // An empty department answers its own flag.
    EXPECT_FALSE(t.child(4)->isAllUserSelected());
    t.child(4)->setIsSelected(true);
    EXPECT_TRUE(t.child(4)->isAllUserSelected());
    // All sub-departments selected, one own user not: no.
    t.child(2)->changeSubDeptSelectStatus(true);
    t.child(3)->changeSubDeptSelectStatus(true);
    t.u["u1"]->setIsSelected(true);
    EXPECT_FALSE(t.root->isAllUserSelected());
    t.u["u2"]->setIsSelected(true);
    EXPECT_TRUE(t.root->isAllUserSelected());
    // A department without own users whose sub-departments are all selected: yes.
    auto sub = ZMViewModel::create<DeptNodeViewModel>(Record(10, "X", {Record(11, "Y"), Record(12, "Z")}), t.dict);
    sub->children()[0]->setIsSelected(true);
    EXPECT_FALSE(sub->isAllUserSelected());
    sub->children()[1]->setIsSelected(true);
    EXPECT_TRUE(sub->isAllUserSelected());

    t.root->changeSubDeptSelectStatus(false);
    for (const auto& [name, user] : t.u) EXPECT_FALSE(user->isSelected()) << name;
    t.root->changeSubDeptSelectStatus(true);
    for (const auto& [name, user] : t.u) EXPECT_TRUE(user->isSelected()) << name;
    for (const Node& c : t.root->children()) EXPECT_TRUE(c->isSelected());
    EXPECT_TRUE(t.root->isSelected());
    EXPECT_TRUE(t.root->isAllUserSelected());
    // One user of a sub-department unselected makes every department above it answer no.
    t.u["b2"]->setIsSelected(false);
    EXPECT_FALSE(t.child(3)->isAllUserSelected());
    EXPECT_FALSE(t.root->isAllUserSelected());
    EXPECT_TRUE(t.child(2)->isAllUserSelected());
}

TEST(DeptTree, EqualByDepartmentIdsOnly) {
    const DeptNodeViewModel::DeptUserDict none;
    auto tree = [&](std::vector<std::shared_ptr<tagDeptNodeObj>> kids, const std::string& name = "P") {
        return ZMViewModel::create<DeptNodeViewModel>(Record(1, name, std::move(kids)), none);
    };
    Tree users;
    auto base = tree({Record(2, "A", {Record(5, "E")}), Record(3, "B")});
    struct Case {
        const char* what;
        Node other;
        bool equal;
    } cases[] = {
        {"other names and users", ZMViewModel::create<DeptNodeViewModel>(
                                      Record(1, "Q", {Record(3, "b"), Record(2, "a", {Record(5, "e")})}), users.dict),
         true},
        {"a sub-department gained a child", tree({Record(2, "A", {Record(5, "E", {Record(6, "F")})}), Record(3, "B")}),
         false},
        {"a child replaced", tree({Record(2, "A", {Record(5, "E")}), Record(4, "B")}), false},
        {"a child missing", tree({Record(2, "A", {Record(5, "E")})}), false},
        {"another root", ZMViewModel::create<DeptNodeViewModel>(Record(9, "P", {Record(2, "A", {Record(5, "E")}), Record(3, "B")}), none),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base->isEqual(*c.other), c.equal) << c.what;
        EXPECT_EQ(c.other->isEqual(*base), c.equal) << c.what;
    }
    // Two children of one ID against two distinct IDs are not the same tree.
    auto twice = ZMViewModel::create<DeptNodeViewModel>();
    twice->setDeptInfo(base->deptInfo());
    twice->setChildren({base->children()[0], base->children()[0]});
    EXPECT_FALSE(twice->isEqual(*base));
    EXPECT_FALSE(base->isEqual(*twice));
}

TEST(DeptTree, MergeKeepsHeldDepartmentsAppendsNewAndDropsGone) {
    // Held: P [A [E], B, D]; fresh: P [A [E, F], B, C] with other names and users.
    const DeptNodeViewModel::DeptUserDict oldUsers = {{1, {MakeUser("old")}}, {5, {MakeUser("e-old")}}};
    auto held = ZMViewModel::create<DeptNodeViewModel>(
        Record(1, "P", {Record(2, "A", {Record(5, "E")}), Record(3, "B"), Record(4, "D")}), oldUsers);
    const Node a = held->children()[0], b = held->children()[1], e = a->children()[0];
    a->setIsSelected(true);
    held->setIsSelected(true);
    const User newUser = MakeUser("new");
    const DeptNodeViewModel::DeptUserDict newUsers = {{1, {newUser}}};
    auto fresh = ZMViewModel::create<DeptNodeViewModel>(
        Record(1, "P2", {Record(7, "C"), Record(3, "B"), Record(2, "A", {Record(8, "F"), Record(5, "E")})}), newUsers);
    const Node c = fresh->children()[2];
    ASSERT_EQ(c->deptInfo()->ID, 7);

    held->updateWithData(fresh);
    EXPECT_EQ(Ids(held->children()), (std::vector<int64_t>{2, 3, 7}));
    EXPECT_EQ(held->children()[0], a);
    EXPECT_EQ(held->children()[1], b);
    EXPECT_EQ(held->children()[2], c);  // the fresh object, at the end
    EXPECT_EQ(Ids(a->children()), (std::vector<int64_t>{5, 8}));
    EXPECT_EQ(a->children()[0], e);
    EXPECT_TRUE(e->userList().empty());  // users come from the fresh tree
    EXPECT_EQ(held->userList(), (OnlineUserViewModel::List{newUser}));
    EXPECT_EQ(held->deptInfo()->name, "P2");
    EXPECT_TRUE(held->isSelected());
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(held->isEqual(*fresh));
}

TEST(DeptTree, RepeatedAndCyclicDepartmentsAreBuiltOnce) {
    // 2 appears twice, and 3 lists its own ancestor 1 below it (a loop through shared records).
    auto root = Record(1, "P");
    auto three = Record(3, "C");
    root->children = {Record(2, "A"), three, Record(2, "A again", {Record(5, "E")})};
    three->children = {root, Record(4, "D")};
    const Node tree = ZMViewModel::create<DeptNodeViewModel>(root, DeptNodeViewModel::DeptUserDict{});
    EXPECT_EQ(Ids(tree->children()), (std::vector<int64_t>{2, 3}));
    EXPECT_TRUE(tree->children()[0]->children().empty());
    EXPECT_EQ(Ids(tree->children()[1]->children()), (std::vector<int64_t>{4}));
    three->children.clear();  // let the records go

    // A department listed below two siblings is built below the first of them in reply order,
    // whichever sibling sorts first by name.
    const Node twice = ZMViewModel::create<DeptNodeViewModel>(
        Record(1, "P", {Record(2, "Z first", {Record(5, "E")}), Record(3, "A second", {Record(5, "E again")})}),
        DeptNodeViewModel::DeptUserDict{});
    ASSERT_EQ(Ids(twice->children()), (std::vector<int64_t>{3, 2}));
    EXPECT_EQ(Ids(twice->children()[1]->children()), (std::vector<int64_t>{5}));
    EXPECT_TRUE(twice->children()[0]->children().empty());

    // A chain far deeper than any call stack would take.
    auto top = Record(0, "top");
    auto at = top;
    for (int64_t id = 1; id <= 200000; ++id) {
        auto next = Record(id, "d");
        at->children.push_back(next);
        at = next;
    }
    auto user = MakeUser("deep");
    const Node deep = ZMViewModel::create<DeptNodeViewModel>(top, DeptNodeViewModel::DeptUserDict{{200000, {user}}});
    EXPECT_EQ(deep->deptAllUserList()->size(), 1u);
    deep->changeSubDeptSelectStatus(true);
    EXPECT_TRUE(deep->isAllUserSelected());
    EXPECT_TRUE(deep->isEqual(*deep));
    const Node again = ZMViewModel::create<DeptNodeViewModel>(top, DeptNodeViewModel::DeptUserDict{});
    deep->updateWithData(again);
    EXPECT_TRUE(deep->deptAllUserList()->empty());
}

}  // namespace
