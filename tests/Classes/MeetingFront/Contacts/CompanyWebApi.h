// The company the contacts suites' fake web API answers for: its users in pages of 1000, its
// department tree (the root 10 with its sub-departments), its groups with their members, group
// creation, and scripted refusals.
#pragma once

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/webapi/FakeWebApi.h"

namespace contacts_test {

// What the fake server knows: the company's users (ids 1..users, 1 signed in), departments,
// groups with their members, and scripted refusals.
struct Company {
    struct G {
        int id;
        std::string name, type;
        std::vector<int> members;
    };
    std::mutex lock;
    int users = 0;
    bool repeatPages = false;    // every page brings page 1's users again
    int refuseUserPages = 0;     // the next so many user pages are refused
    int collectionCode = 1;      // the answer code of the favourites query
    std::vector<G> groups;
    std::vector<std::pair<int, std::string>> depts;  // sub-departments of the root (10)
    int nextGroupId = 12;
    int rootUsers = 0;                        // users 1..rootUsers belong to the root itself
    std::map<int, std::string> names;         // display names other than "u<id>"
    bool keepCreatedGroups = false;           // a created group ("Group") joins the groups
    std::string rootName = "Co";              // the root department's name

    // The answer of the fake web API to r (any thread).
    zmtest::ScriptedReply Answer(const zmtest::RecordedRequest& r);
};

inline std::string UsersPage(Company& c, int page) {
    std::string items;
    const int first = c.repeatPages ? 1 : (page - 1) * 1000 + 1;
    for (int id = first; id <= c.users && id < first + 1000; ++id) {
        if (!items.empty()) items += ",";
        const int dept = id <= c.rootUsers ? 10 : 11 + id % 2;
        auto named = c.names.find(id);
        const std::string name = named != c.names.end() ? named->second : "u" + std::to_string(id);
        items += R"({"depId":)" + std::to_string(dept) + R"(,"displayName":")" + name +
                 R"(","userId":)" + std::to_string(id) + R"(,"userName":"n)" + std::to_string(id) + "\"}";
    }
    return R"({"resCode":1,"resMessage":"","result":{"currentPage":)" + std::to_string(page) +
           R"(,"pageSize":1000,"totalRowsAmount":)" + std::to_string(c.users) + R"(,"items":[)" + items + "]}}";
}

inline zmtest::ScriptedReply Company::Answer(const zmtest::RecordedRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    auto ok = [](const std::string& result) {
        return zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":"","result":)" + result + "}"};
    };
    if (r.path == "/api/users") {
        if (refuseUserPages > 0) {
            --refuseUserPages;
            return zmtest::ScriptedReply{200, R"({"resCode":5,"resMessage":"busy"})"};
        }
        const size_t at = r.query.find("currentPage=");
        return zmtest::ScriptedReply{200, UsersPage(*this, std::atoi(r.query.c_str() + at + 12))};
    }
    if (r.path == "/api/depts") {
        std::string subs;
        for (const auto& [id, name] : depts)
            subs += std::string(subs.empty() ? "" : ",") + R"({"depId":)" + std::to_string(id) + R"(,"depName":")" +
                    name + R"(","parentDepId":10})";
        return ok(R"({"depId":10,"depName":")" + rootName + R"(","parentDepId":0,"subDepartments":[)" + subs + "]}");
    }
    if (r.path == "/api/groups" && r.method == "POST") {
        if (r.body.find("Collection") != std::string::npos)
            groups.insert(groups.begin(), {nextGroupId, "收藏群组", "Collection", {}});
        else if (keepCreatedGroups)
            groups.push_back({++nextGroupId, "created" + std::to_string(nextGroupId), "Group", {}});
        return zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":""})"};
    }
    if (r.path == "/api/groups") {
        const bool favouritesOnly = r.query.find("Collection") != std::string::npos;
        if (favouritesOnly && collectionCode != 1)
            return zmtest::ScriptedReply{200, R"({"resCode":)" + std::to_string(collectionCode) +
                                                  R"(,"resMessage":"no favourites here"})"};
        std::string list;
        for (const auto& g : groups) {
            if (favouritesOnly && g.type != "Collection") continue;
            list += std::string(list.empty() ? "" : ",") + R"({"name":")" + g.name + R"(","id":)" +
                    std::to_string(g.id) + R"(,"type":")" + g.type + R"(","userNum":0})";
        }
        return ok("[" + list + "]");
    }
    for (const auto& g : groups) {
        if (r.path != "/api/groups/" + std::to_string(g.id) + "/users") continue;
        std::string list;
        for (int id : g.members)
            list += std::string(list.empty() ? "" : ",") + R"({"displayName":"u)" + std::to_string(id) +
                    R"(","userId":)" + std::to_string(id) + R"(,"userName":"n)" + std::to_string(id) + "\"}";
        return ok("[" + list + "]");
    }
    return zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":""})"};
}

}  // namespace contacts_test
