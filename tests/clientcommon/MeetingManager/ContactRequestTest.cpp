// Contact groups, user lists, the department tree and company user pages: what the builders
// write and what the readers make of good, bad and hostile replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "tests/clientcommon/MeetingManager/RequestTestUtil.h"

using namespace meetingmanager;
using reqtest::Ok;

namespace {

CMeetingMgrRespondProcess* Rp() { return CMeetingMgrRespondProcess::GetInstance(); }

TEST(ContactBuilders, SuffixesAndBodies) {
    struct Case {
        const char* what;
        RequestParam param;
        std::string suffix, json;
        uint32_t paramId;
    };
    const std::vector<Case> cases = {
        {"collection", RequestParam().BuildForQueryGroupInfo(QueryContactGroupCollection), "?type=Collection", "", 0},
        {"group", RequestParam().BuildForQueryGroupInfo(QueryContactGroupGroup), "?type=Group", "", 0},
        {"external", RequestParam().BuildForQueryGroupInfo(QueryContactGroupExternal), "?type=External", "", 0},
        {"kind 0", RequestParam().BuildForQueryGroupInfo((QueryContactGroupType)0), "", "", 0},
        {"kind 4", RequestParam().BuildForQueryGroupInfo((QueryContactGroupType)4), "", "", 0},
        {"group users", RequestParam().BuildForQueryGroupUser(7), "/7/users", "", 0},
        // Unsigned ids stay unsigned on the wire.
        {"largest group", RequestParam().BuildForQueryGroupUser(4294967295u), "/4294967295/users", "", 0},
        {"create full", RequestParam().BuildForCreateUserGroup("Team \"A\"", {5, 4294967295u}, "Group"), "",
         R"({"userIds":[5,4294967295],"name":"Team \"A\"","type":"Group"})", 0},
        {"create bare", RequestParam().BuildForCreateUserGroup("", {}, "Group"), "", R"({"type":"Group"})", 0},
        {"create empty type", RequestParam().BuildForCreateUserGroup("", {}, ""), "", R"({"type":""})", 0},
        {"modify", RequestParam().BuildForModifyUserGroup(9, "n", {1}), "", R"({"userIds":[1],"name":"n"})", 9},
        {"modify nothing", RequestParam().BuildForModifyUserGroup(9, "", {}), "", "{}", 9},
        {"add three", RequestParam().BuildForAddGroupUser(3, {5, 6, 7}), "", "[5,6,7]", 3},
        {"add one", RequestParam().BuildForAddGroupUser(3, {5}), "", "[5]", 3},
        {"add none", RequestParam().BuildForAddGroupUser(3, {}), "", "", 3},
        {"add large", RequestParam().BuildForAddGroupUser(4294967295u, {4294967295u}), "", "[4294967295]",
         4294967295u},
        {"remove", RequestParam().BuildForRemoveGroupUser(3, {8, 9}), "", "[8,9]", 3},
        {"company page", RequestParam().BuildForQueryCompanyUser(2, 50), "?currentPage=2&pageSize=50", "", 0},
        {"company large", RequestParam().BuildForQueryCompanyUser(4294967295u, 0),
         "?currentPage=4294967295&pageSize=0", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.param.urlSuffix, c.suffix) << c.what;
        EXPECT_EQ(c.param.jsonText, c.json) << c.what;
        EXPECT_EQ(c.param.paramId, c.paramId) << c.what;
        EXPECT_EQ(c.param.formText, "") << c.what;
    }
}

TEST(ContactBuilders, BuildersReturnTheParameterAndReplaceEarlierText) {
    RequestParam p;
    p.urlSuffix = "?old";
    RequestParam& r = p.BuildForQueryGroupInfo((QueryContactGroupType)9);
    EXPECT_EQ(&r, &p);
    EXPECT_EQ(p.urlSuffix, "");
    p.jsonText = "[1]";
    p.BuildForAddGroupUser(1, {});
    EXPECT_EQ(p.jsonText, "");
}

struct ListCase {
    const char* what;
    std::string reply;
    int32_t resCode;
    std::vector<int32_t> ids;
};

std::vector<int32_t> Ids(const OnlineUserList& l) {
    std::vector<int32_t> out;
    for (const auto& u : l.userList) out.push_back(u.ID);
    return out;
}

TEST(ContactReaders, UserListKeepsOnlyWellFormedUsers) {
    const std::vector<ListCase> cases = {
        {"two users", Ok(R"("result":[{"userId":1,"userName":"a","displayName":"A"},
                                      {"userId":2,"userName":"b","displayName":"B"}])"),
         1, {1, 2}},
        {"empty list", Ok(R"("result":[])"), 1, {}},
        {"no result", Ok(""), 1, {}},
        {"null result", Ok(R"("result":null)"), -1, {}},
        {"object result", Ok(R"("result":{"userId":1})"), -1, {}},
        {"string id", Ok(R"("result":[{"userId":"1","userName":"a","displayName":"A"},
                                      {"userId":2,"userName":"b","displayName":"B"}])"),
         1, {2}},
        {"no userName", Ok(R"("result":[{"userId":1,"displayName":"A"}])"), 1, {}},
        {"displayName null", Ok(R"("result":[{"userId":1,"userName":"a","displayName":null}])"), 1, {}},
        {"id beyond 32 bits", Ok(R"("result":[{"userId":4294967296,"userName":"a","displayName":"A"}])"), 1, {}},
        {"fractional id", Ok(R"("result":[{"userId":1.5,"userName":"a","displayName":"A"}])"), 1, {}},
        {"negative id", Ok(R"("result":[{"userId":-4,"userName":"a","displayName":"A"}])"), 1, {-4}},
        {"non-object elements", Ok(R"("result":[5,"x",null,[],{"userId":3,"userName":"c","displayName":"C"}])"), 1,
         {3}},
        {"failure envelope", R"({"resCode":0,"resMessage":"no","result":[{"userId":1,"userName":"a","displayName":"A"}]})",
         0, {}},
        {"no envelope", R"({"result":[{"userId":1,"userName":"a","displayName":"A"}]})", -1, {}},
        {"not json", "<html>", -1, {}},
        {"truncated", Ok(R"("result":[{"userId":1)").substr(0, 40), -1, {}},
    };
    for (const auto& c : cases) {
        OnlineUserList list;
        RespondErrorInfo err;
        EXPECT_TRUE(Rp()->OnQueryGroupUser(c.reply, &list, &err)) << c.what;
        EXPECT_EQ(list.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(Ids(list), c.ids) << c.what;
    }
}

TEST(ContactReaders, UserFieldsAndTheListKindOfEachRequest) {
    const std::string reply = Ok(
        R"("result":[{"userId":12,"userName":"li.wei","displayName":"李伟","sorting":7},
                     {"userId":13,"userName":"x","displayName":"Y","sorting":-3},
                     {"userId":14,"userName":"x","displayName":"Y","sorting":4294967295},
                     {"userId":15,"userName":"x","displayName":"Y","sorting":"2"}])");
    using H = bool (CMeetingMgrRespondProcess::*)(const std::string&, OnlineUserList*, RespondErrorInfo*);
    const std::pair<H, uint32_t> kinds[] = {{&CMeetingMgrRespondProcess::OnQueryCollectionUser, 1},
                                            {&CMeetingMgrRespondProcess::OnQueryGroupUser, 2},
                                            {&CMeetingMgrRespondProcess::OnQueryExternalUser, 4},
                                            {&CMeetingMgrRespondProcess::OnQueryDeptUser, 8}};
    for (const auto& [handler, flag] : kinds) {
        OnlineUserList list;
        RespondErrorInfo err;
        (Rp()->*handler)(reply, &list, &err);
        ASSERT_EQ(list.userList.size(), 4u);
        const OnlineUserInfo& u = list.userList[0];
        EXPECT_EQ(u.ID, 12);
        EXPECT_EQ(u.deptId, 0);
        EXPECT_EQ(u.sortId, 7u);
        EXPECT_EQ(u.name, L"li.wei");
        EXPECT_EQ(u.nickname, L"李伟");
        EXPECT_EQ(u.depName, L"");
        EXPECT_EQ(u.status, 0u);
        for (const auto& each : list.userList) EXPECT_EQ(each.typeFlag, flag);
        EXPECT_EQ(list.userList[1].sortId, 0u);           // negative
        EXPECT_EQ(list.userList[2].sortId, 4294967295u);  // the whole unsigned range
        EXPECT_EQ(list.userList[3].sortId, 0u);           // text
    }
}

TEST(ContactReaders, TextsStopAtTheirFirstNul) {
    OnlineUserList list;
    RespondErrorInfo err;
    Rp()->OnQueryCollectionUser(Ok(R"("result":[{"userId":1,"userName":"ab\u0000cd","displayName":"X"}])"), &list,
                                &err);
    ASSERT_EQ(list.userList.size(), 1u);
    EXPECT_EQ(list.userList[0].name, L"ab");
}

TEST(ContactReaders, GroupList) {
    GroupList list;
    RespondErrorInfo err;
    Rp()->OnRecord(Ok(R"("result":[{"id":1,"name":"Fav","type":"Collection","userNum":3},
                                   {"id":2,"name":"Team","type":"Group"},
                                   {"id":3,"name":"Ext","type":"External","userNum":"9"},
                                   {"id":4,"name":"Odd","type":"Partner","userNum":1},
                                   {"id":5,"name":"NoType"},
                                   {"id":"6","name":"StrId","type":"Group"},
                                   {"id":7,"name":5,"type":"Group"},
                                   {"id":8,"name":"Big","type":"Group","userNum":2147483648}])"),
                   &list, &err);
    EXPECT_EQ(list.rep.resCode, 1);
    ASSERT_EQ(list.groupList.size(), 5u);
    const struct {
        int32_t id;
        const wchar_t* name;
        uint32_t type;
        int32_t count;
    } want[] = {{1, L"Fav", ContactGroupCollection, 3},
                {2, L"Team", ContactGroupGroup, 0},
                {3, L"Ext", ContactGroupExternal, 0},
                {4, L"Odd", ContactGroupUnknown, 1},
                {8, L"Big", ContactGroupGroup, 0}};
    for (size_t i = 0; i < 5; ++i) {
        const GroupInfo& g = list.groupList[i];
        EXPECT_EQ(g.ID, want[i].id) << i;
        EXPECT_EQ(g.name, want[i].name) << i;
        EXPECT_EQ(g.type, want[i].type) << i;
        EXPECT_EQ(g.count, want[i].count) << i;
        EXPECT_TRUE(g.userList.empty()) << i;
    }
    EXPECT_EQ(list.totalCount, 0);

    for (const char* bad : {R"("result":"x")", R"("result":null)", R"("result":{})"}) {
        GroupList l;
        Rp()->OnRecord(Ok(bad), &l, &err);
        EXPECT_EQ(l.rep.resCode, -1) << bad;
        EXPECT_TRUE(l.groupList.empty()) << bad;
    }
    GroupList none;
    Rp()->OnRecord(Ok(""), &none, &err);
    EXPECT_EQ(none.rep.resCode, 1);
}

// Department tree.

std::string Dept(int id, const std::string& name, int parent, const std::string& subs = "") {
    std::string out = "{\"depId\":" + std::to_string(id) + ",\"depName\":\"" + name +
                      "\",\"parentDepId\":" + std::to_string(parent);
    if (!subs.empty()) out += ",\"subDepartments\":" + subs;
    return out + "}";
}

DeptList ReadTree(const std::string& reply) {
    DeptList list;
    RespondErrorInfo err;
    Rp()->OnRecord(reply, &list, &err);
    return list;
}

TEST(DepartmentTree, ReadsTheTreeInReplyOrder) {
    DeptList list = ReadTree(Ok("\"result\":" +
                                Dept(1, "Company", 0,
                                     "[" + Dept(2, "Sales", 1, "[" + Dept(4, "North", 2) + "]") + "," +
                                         Dept(3, "R&D", 1, "[]") + "]")));
    EXPECT_EQ(list.rep.resCode, 1);
    EXPECT_EQ(list.root.data.ID, 1);
    EXPECT_EQ(list.root.data.name, L"Company");
    EXPECT_EQ(list.root.data.parent_id, 0);
    ASSERT_EQ(list.root.children.size(), 2u);
    const DeptNode& sales = list.root.children[0];
    EXPECT_EQ(sales.data.ID, 2);
    EXPECT_EQ(sales.data.parent_id, 1);
    ASSERT_EQ(sales.children.size(), 1u);
    EXPECT_EQ(sales.children[0].data.name, L"North");
    EXPECT_TRUE(sales.children[0].children.empty());
    EXPECT_EQ(list.root.children[1].data.name, L"R&D");
    EXPECT_TRUE(list.root.children[1].children.empty());
    EXPECT_EQ(list.totalCount, 0);
    EXPECT_EQ(list.totalUserCount, 0);
}

TEST(DepartmentTree, OddSubDepartments) {
    struct Case {
        const char* what;
        std::string subs;
        size_t children;
    };
    const std::vector<Case> cases = {
        {"null", "null", 0}, {"object", "{}", 0}, {"number", "5", 0}, {"absent", "", 0}, {"empty", "[]", 0},
    };
    for (const auto& c : cases) {
        DeptList list = ReadTree(Ok("\"result\":" + Dept(1, "C", 0, c.subs)));
        EXPECT_EQ(list.rep.resCode, 1) << c.what;
        EXPECT_EQ(list.root.children.size(), c.children) << c.what;
    }
    // Elements that are no valid department still take their place, without data or children.
    DeptList list = ReadTree(Ok(R"("result":{"depId":1,"depName":"C","parentDepId":0,"subDepartments":
        [5,{"depId":"12","depName":"S","parentDepId":1,"subDepartments":[{"depId":3,"depName":"T","parentDepId":12}]},
         {"depId":4,"depName":"U","parentDepId":1}]})"));
    EXPECT_EQ(list.rep.resCode, 1);
    ASSERT_EQ(list.root.children.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.root.children[i].data.name, L"") << i;
        EXPECT_EQ(list.root.children[i].data.ID, 0) << i;
        EXPECT_TRUE(list.root.children[i].children.empty()) << i;
    }
    EXPECT_EQ(list.root.children[2].data.ID, 4);
}

TEST(DepartmentTree, InvalidRootsAndEnvelopes) {
    struct Case {
        const char* what;
        std::string reply;
        int32_t resCode;
    };
    const std::vector<Case> cases = {
        {"string depId", Ok(R"("result":{"depId":"12","depName":"C","parentDepId":0})"), -1},
        {"no depName", Ok(R"("result":{"depId":12,"parentDepId":0})"), -1},
        {"parent beyond 32 bits", Ok(R"("result":{"depId":12,"depName":"C","parentDepId":-2147483649})"), -1},
        {"array result", Ok(R"("result":[])"), -1},
        {"null result", Ok(R"("result":null)"), -1},
        {"no result", Ok(""), 1},
        {"failure", R"({"resCode":3,"resMessage":"denied","result":{"depId":1,"depName":"C","parentDepId":0}})", 3},
    };
    for (const auto& c : cases) {
        DeptList list = ReadTree(c.reply);
        EXPECT_EQ(list.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(list.root.data.ID, 0) << c.what;
        EXPECT_TRUE(list.root.children.empty()) << c.what;
    }
}

// A chain of departments, each the only sub-department of the one above.
std::string Chain(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "{\"depId\":" + std::to_string(i + 1) + ",\"depName\":\"d\",\"parentDepId\":" + std::to_string(i) +
                ",\"subDepartments\":[";
        close += "]}";
    }
    return open + Dept(levels + 1, "leaf", levels) + close;
}

TEST(DepartmentTree, DepthLimit) {
    // As deep as allowed: read whole.
    DeptList deep = ReadTree(Ok("\"result\":" + Chain(kMaxDeptTreeDepth)));
    EXPECT_EQ(deep.rep.resCode, 1);
    const DeptNode* n = &deep.root;
    int levels = 0;
    while (!n->children.empty()) {
        n = &n->children[0];
        ++levels;
    }
    EXPECT_EQ(levels, kMaxDeptTreeDepth);
    EXPECT_EQ(n->data.name, L"leaf");

    // One level more, and a hostile reply ten thousand levels deep: refused whole, no crash.
    for (int depth : {kMaxDeptTreeDepth + 1, 10000}) {
        DeptList list = ReadTree(Ok("\"result\":" + Chain(depth)));
        EXPECT_EQ(list.rep.resCode, -1) << depth;
        EXPECT_TRUE(list.root.children.empty()) << depth;
    }
    // Deep nesting of anything else is parsed without recursion and read as usual.
    std::string arrays = std::string(100000, '[') + std::string(100000, ']');
    DeptList list = ReadTree(Ok("\"junk\":" + arrays + ",\"result\":" + Dept(1, "C", 0)));
    EXPECT_EQ(list.rep.resCode, 1);
    EXPECT_EQ(list.root.data.ID, 1);
}

// Company users.

TEST(CompanyUsers, PagesAndUsers) {
    struct Case {
        const char* what;
        std::string result;
        int32_t resCode;
        int32_t page;
        std::vector<int32_t> ids;
    };
    const std::string items =
        R"([{"depId":4,"userId":1,"userName":"a","displayName":"A","sorting":3},
            {"userId":2,"userName":"b","displayName":"B"},
            {"depId":"4","userId":3,"userName":"c","displayName":"C"},
            {"depId":5,"userId":4,"userName":"d","displayName":"D"}])";
    const std::vector<Case> cases = {
        {"page", R"({"currentPage":2,"pageSize":50,"totalRowsAmount":77,"items":)" + items + "}", 1, 2, {1, 4}},
        {"empty items", R"({"currentPage":1,"pageSize":50,"totalRowsAmount":0,"items":[]})", 1, 1, {}},
        {"items not array", R"({"currentPage":1,"pageSize":50,"totalRowsAmount":0,"items":{}})", 1, 1, {}},
        {"no items", R"({"currentPage":1,"pageSize":50,"totalRowsAmount":0})", -1, 0, {}},
        {"page as text", R"({"currentPage":"1","pageSize":50,"totalRowsAmount":0,"items":[]})", -1, 0, {}},
        {"size negative ok", R"({"currentPage":1,"pageSize":-1,"totalRowsAmount":0,"items":[]})", 1, 1, {}},
        {"rows beyond 32 bits", R"({"currentPage":1,"pageSize":5,"totalRowsAmount":9999999999,"items":[]})", -1, 0,
         {}},
        {"array", "[]", -1, 0, {}},
        {"null", "null", -1, 0, {}},
    };
    for (const auto& c : cases) {
        PageUserList page;
        RespondErrorInfo err;
        Rp()->OnRecord(Ok("\"result\":" + c.result), &page, &err);
        EXPECT_EQ(page.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(page.currentPage, c.page) << c.what;
        std::vector<int32_t> ids;
        for (const auto& u : page.userList) ids.push_back(u.ID);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    PageUserList page;
    RespondErrorInfo err;
    Rp()->OnRecord(Ok("\"result\":" + cases[0].result), &page, &err);
    EXPECT_EQ(page.pageSize, 50);
    EXPECT_EQ(page.totalRowsAmount, 77);
    ASSERT_EQ(page.userList.size(), 2u);
    EXPECT_EQ(page.userList[0].deptId, 4);
    EXPECT_EQ(page.userList[0].sortId, 3u);
    EXPECT_EQ(page.userList[0].typeFlag, 16u);
    EXPECT_EQ(page.userList[0].nickname, L"A");
    EXPECT_EQ(page.userList[1].deptId, 5);

    PageUserList none;
    Rp()->OnRecord(Ok(""), &none, &err);
    EXPECT_EQ(none.rep.resCode, 1);
}

}  // namespace
