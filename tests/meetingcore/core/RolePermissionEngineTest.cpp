#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/RolePermissionEngine.h"

namespace {

RolePermission P(const char* code) {
    return RolePermissionEngine::GetRolePermission(code);
}

RoleInfo Role(const char* code, std::set<std::string> permissions) {
    RoleInfo role;
    role.code = code;
    role.permissions = std::move(permissions);
    return role;
}

// An engine serving the data container, whose room users the tests fill; the room's roles are
// a meeting role of the users, the system roles, and one role of the room's own.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, engine.Init(&container)); }
    void TearDown() override { container.GetUserManager().Clear(); }

    void GiveRoles() {
        roles = std::make_shared<std::list<RoleInfo>>(std::list<RoleInfo>{
            Role("attendee", {"Chat", "Audio"}),
            Role("presenter", {"Whiteboard"}),
            Role("old_presenter", {"MarkWhiteboard"}),
            Role("data_sharer", {"FileShare"}),
            Role("admin", {"KickUser", "Chat"}),
            Role("super", {"CloseMeeting"}),
            Role("Chairman", {"LockMeeting"}),
            Role("guest", {}),
        });
        engine.UpdateInitCompleted(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
    }
    RoomUserInfo& AddUser(uint32_t id, const char* role) {
        RoomUserInfo u;
        u.dwUserID = id;
        u.strRole = role;
        u.bUserRight = 2;
        container.GetUserManager().AddUser(u);
        return *container.GetUserManager().GetUserObj(id);
    }

    CConfDataContainer& container = CConfDataContainer::getInstance();
    RolePermissionEngine engine;
    RoleInfoListPtr roles;
};

}  // namespace

TEST(PermissionTable, KnownCodesHaveFixedNumbersAndNewOnesAreAppended) {
    RolePermissionEngine::InitRolePermissionStringTable();
    EXPECT_EQ(0u, P(""));
    EXPECT_EQ(1u, P("Audio"));
    EXPECT_EQ(67u, P("KickUser"));
    EXPECT_EQ(91u, P("ConfigEnableAssistUser"));
    EXPECT_EQ(92u, P("FutureCode"));
    EXPECT_EQ(92u, P("FutureCode"));
    EXPECT_EQ(93u, P("AnotherCode"));
    EXPECT_EQ(94u, P("kickuser")) << "case matters";

    // A new engine (a group-room switch makes one) keeps the appended numbers.
    RolePermissionEngine engine;
    ASSERT_EQ(1, engine.Init(&CConfDataContainer::getInstance()));
    EXPECT_STREQ("AnotherCode", engine.GetRolePermissionString(93));
    EXPECT_EQ(93u, P("AnotherCode"));
    EXPECT_STREQ("FutureCode", engine.GetRolePermissionString(92));
    EXPECT_STREQ("KickUser", engine.GetRolePermissionString(67));
    const char* kept = engine.GetRolePermissionString(93);
    // Only the explicit rebuild forgets them; a text handed out before stays readable.
    RolePermissionEngine::InitRolePermissionStringTable();
    EXPECT_EQ(nullptr, engine.GetRolePermissionString(93));
    EXPECT_STREQ("AnotherCode", kept);
    EXPECT_EQ(92u, P("AnotherCode"));

    EXPECT_EQ(nullptr, engine.GetRolePermissionString(0)) << "the empty code";
    EXPECT_EQ(nullptr, engine.GetRolePermissionString(100000));
    RolePermissionEngine noContainer;
    EXPECT_EQ(0, noContainer.Init(nullptr));
    EXPECT_EQ(nullptr, noContainer.GetRolePermissionString(67));

    EXPECT_TRUE(RolePermissionEngine::IsSupperManager("super"));
    EXPECT_FALSE(RolePermissionEngine::IsSupperManager("Super"));
    EXPECT_TRUE(RolePermissionEngine::IsPresenter("old_presenter"));
    EXPECT_TRUE(RolePermissionEngine::IsPresenter("presenter"));
    EXPECT_FALSE(RolePermissionEngine::IsPresenter("Presenter"));
}

TEST_F(EngineTest, EveryCheckRefusesBeforeTheRoomsRolesArrive) {
    RoomUserInfo& me = AddUser(5, "admin");
    me.bManager = 2;
    me.bSuperManager = 2;
    container.GetUserManager().SetLocalUserID(5);
    EXPECT_FALSE(engine.IsRolePermissionEngineCompleted());
    EXPECT_FALSE(engine.CheckRolePermission(P("KickUser"), "admin"));
    EXPECT_FALSE(engine.CheckRolePermission(P("KickUser"), nullptr));
    EXPECT_FALSE(engine.CheckUserPermission(P("KickUser"), 5u));
    EXPECT_FALSE(engine.CheckUserPermission(P("KickUser"), 0u));
    EXPECT_FALSE(engine.CheckUserPermission(P("KickUser"), &me));
    uint8_t results[2] = {7, 7};
    EXPECT_EQ(0, engine.CheckRolePermission(results, {P("KickUser"), P("Chat")}, "admin"));
    EXPECT_EQ(1, engine.CheckUserPermission(results, {P("KickUser"), P("Chat")}, 5u));
    EXPECT_EQ((std::vector<int>{0, 0}), (std::vector<int>{results[0], results[1]}));
    EXPECT_EQ(0, engine.UpdateRolePermission(RolePermissionGrant(P("KickUser"), true), "admin"));
    EXPECT_TRUE(engine.GetSystemRoleSet().empty());
    EXPECT_TRUE(engine.GetMeetingRoleSet().empty());
}

TEST_F(EngineTest, AUsersRolesAreTriedInOrder) {
    GiveRoles();
    ASSERT_TRUE(engine.IsRolePermissionEngineCompleted());
    struct Case {
        const char* who;
        const char* role;
        uint8_t dataState, dataSharer, right, manager, superManager;
        const char* permission;
        bool allowed;
    } cases[] = {
        {"own role", "attendee", 0, 0, 2, 0, 0, "Chat", true},
        {"own role lacks it", "attendee", 0, 0, 2, 0, 0, "KickUser", false},
        {"presenting: presenter role", "guest", 2, 0, 2, 0, 0, "Whiteboard", true},
        {"presenting: old_presenter role", "guest", 2, 0, 2, 0, 0, "MarkWhiteboard", true},
        {"not presenting", "guest", 1, 0, 2, 0, 0, "Whiteboard", false},
        {"sharing data", "guest", 0, 2, 2, 0, 0, "FileShare", true},
        {"not sharing data", "guest", 0, 1, 2, 0, 0, "FileShare", false},
        {"manager: admin role", "guest", 0, 0, 2, 2, 0, "KickUser", true},
        {"chair: admin role", "guest", 0, 0, 3, 1, 0, "KickUser", true},
        {"neither chair nor manager", "guest", 0, 0, 2, 1, 0, "KickUser", false},
        {"super manager: super role", "guest", 0, 0, 2, 0, 2, "CloseMeeting", true},
        {"no super manager", "guest", 0, 0, 2, 0, 1, "CloseMeeting", false},
        {"chairman is no rule of its own", "guest", 0, 0, 3, 0, 0, "LockMeeting", false},
        {"unknown own role", "nobody", 0, 0, 2, 0, 0, "Chat", false},
        {"empty code", "attendee", 0, 0, 2, 0, 0, "", false},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        RoomUserInfo& u = AddUser(++id, c.role);
        u.bDataState = c.dataState;
        u.bDataSharer = c.dataSharer;
        u.bUserRight = c.right;
        u.bManager = c.manager;
        u.bSuperManager = c.superManager;
        EXPECT_EQ(c.allowed, engine.VerifyUserRolePermission(P(c.permission), &u)) << c.who;
        EXPECT_EQ(c.allowed, engine.CheckUserPermission(P(c.permission), id)) << c.who;
        EXPECT_EQ(c.allowed, engine.CheckUserPermission(P(c.permission), &u)) << c.who;
    }
    EXPECT_FALSE(engine.VerifyUserRolePermission(P("Chat"), nullptr));
    EXPECT_FALSE(engine.CheckUserPermission(P("Chat"), 999u)) << "not in the room";
    EXPECT_FALSE(engine.CheckUserPermission(100000, 11u)) << "outside the table";
}

TEST_F(EngineTest, TheRoomsDecisionForAUserBeatsItsRoles) {
    GiveRoles();
    RoomUserInfo& u = AddUser(20, "attendee");
    u.bManager = 2;  // both its own role and admin have Chat
    // The room's decisions reach the container's own engine.
    container.OnUpdateUserPermission(20, "Chat", PERMISSION_WITHDRAWN);
    EXPECT_EQ(PERMISSION_WITHDRAWN, container.GetRolePermissionEngine()->VerifyUserPermissionAward(P("Chat"), 20));
    container.GetRolePermissionEngine()->Release();
    EXPECT_TRUE(engine.CheckUserPermission(P("Chat"), 20u));

    engine.OnUpdateUserPermission(20, "Chat", PERMISSION_WITHDRAWN);
    EXPECT_EQ(PERMISSION_WITHDRAWN, engine.VerifyUserPermissionAward(P("Chat"), 20));
    EXPECT_FALSE(engine.CheckUserPermission(P("Chat"), 20u));
    EXPECT_FALSE(engine.CheckUserPermission(P("Chat"), &u));
    engine.OnUpdateUserPermission(20, "Chat", 7);  // no state: nothing changes
    EXPECT_FALSE(engine.CheckUserPermission(P("Chat"), 20u));
    engine.OnUpdateUserPermission(20, "Chat", PERMISSION_BY_ROLE);
    EXPECT_EQ(PERMISSION_BY_ROLE, engine.VerifyUserPermissionAward(P("Chat"), 20));
    EXPECT_TRUE(engine.CheckUserPermission(P("Chat"), 20u));

    engine.OnUpdateUserPermission(20, "CloseMeeting", PERMISSION_GRANTED);
    EXPECT_TRUE(engine.CheckUserPermission(P("CloseMeeting"), 20u)) << "granted though no role has it";
    uint8_t results[3] = {9, 9, 9};
    ASSERT_EQ(1, engine.CheckUserPermission(results, {P("CloseMeeting"), P("Chat"), P("Whiteboard")}, 20u));
    EXPECT_EQ((std::vector<int>{1, 1, 0}), (std::vector<int>{results[0], results[1], results[2]}));
    EXPECT_EQ(0, engine.CheckUserPermission(results, {P("Chat")}, 999u)) << "not in the room";
    EXPECT_EQ(0, engine.CheckUserPermission(results, {P("Chat")}, static_cast<const RoomUserInfo*>(nullptr)));
    EXPECT_EQ(1, engine.CheckUserPermission(nullptr, {}, 20u)) << "an empty list";

    engine.Release();
    EXPECT_FALSE(engine.CheckUserPermission(P("CloseMeeting"), 20u));
}

TEST_F(EngineTest, UserIdZeroAndANullRecordAreTheLocalUser) {
    GiveRoles();
    AddUser(30, "attendee");
    RoomUserInfo& me = AddUser(31, "admin");
    container.GetUserManager().SetLocalUserID(31);
    EXPECT_TRUE(engine.CheckUserPermission(P("KickUser"), 0u));
    EXPECT_TRUE(engine.CheckUserPermission(P("KickUser"), static_cast<const RoomUserInfo*>(nullptr)));
    EXPECT_FALSE(engine.CheckUserPermission(P("KickUser"), 30u));
    EXPECT_TRUE(engine.CheckRolePermission(P("KickUser"), nullptr)) << "a null role is the local user's";
    engine.OnUpdateUserPermission(31, "KickUser", PERMISSION_WITHDRAWN);
    EXPECT_FALSE(engine.CheckUserPermission(P("KickUser"), 0u));
    uint8_t results[1] = {9};
    ASSERT_EQ(1, engine.CheckUserPermission(results, {P("KickUser")}, 0u));
    EXPECT_EQ(0, results[0]);
    me.strRole = "attendee";
    EXPECT_FALSE(engine.CheckRolePermission(P("KickUser"), nullptr));
}

TEST_F(EngineTest, RoleChecksAndVerifyFillingOnlyOpenEntries) {
    GiveRoles();
    EXPECT_TRUE(engine.CheckRolePermission(P("Chat"), "attendee"));
    EXPECT_FALSE(engine.CheckRolePermission(P("Chat"), "Attendee")) << "codes are compared byte for byte";
    EXPECT_FALSE(engine.CheckRolePermission(P("Chat"), "unknown"));
    EXPECT_FALSE(engine.CheckRolePermission(0, "attendee"));
    EXPECT_FALSE(engine.CheckRolePermission(100000, "attendee"));

    const std::list<RolePermission> asked{P("Chat"), P("KickUser"), P("Audio"), 100000, 0};
    uint8_t results[5] = {2, 2, 1, 2, 2};
    ASSERT_EQ(1, engine.VerifyRolePermission(results, asked, roles->front(), false));
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 0}), std::vector<int>(results, results + 5));
    uint8_t partial[5] = {0, 2, 0, 1, 2};
    engine.VerifyRolePermission(partial, asked, roles->front(), false);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 0}), std::vector<int>(partial, partial + 5)) << "only the 2s change";
    uint8_t all[5] = {0, 0, 0, 1, 1};
    ASSERT_EQ(1, engine.CheckRolePermission(all, asked, "attendee"));
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 0}), std::vector<int>(all, all + 5));
    EXPECT_EQ(0, engine.CheckRolePermission(all, asked, "unknown"));
    EXPECT_EQ(0, engine.CheckRolePermission(all, {}, "attendee"));
    EXPECT_EQ(0, engine.CheckRolePermission(nullptr, asked, "attendee"));
}

TEST_F(EngineTest, RolePermissionsChangeAsTheRoomSays) {
    GiveRoles();
    ASSERT_EQ(1, engine.UpdateRolePermission(RolePermissionGrant(P("KickUser"), true), "attendee"));
    EXPECT_TRUE(engine.CheckRolePermission(P("KickUser"), "attendee"));
    EXPECT_EQ(0, engine.UpdateRolePermission(RolePermissionGrant(P("KickUser"), true), "unknown"));
    EXPECT_EQ(0, engine.UpdateRolePermission(RolePermissionGrant(0, true), "attendee")) << "no code";

    ASSERT_EQ(1, engine.UpdateRolePermission({{P("Chat"), false}, {P("Voteshare"), true}, {100000, true}},
                                             {"attendee", "unknown", "admin"}));
    EXPECT_FALSE(engine.CheckRolePermission(P("Chat"), "attendee"));
    EXPECT_FALSE(engine.CheckRolePermission(P("Chat"), "admin"));
    EXPECT_TRUE(engine.CheckRolePermission(P("Voteshare"), "admin"));
    EXPECT_EQ(0, engine.UpdateRolePermission({}, {"admin"}));
    EXPECT_EQ(0, engine.UpdateRolePermission({{P("Chat"), true}}, {}));

    engine.OnUpdateRolePermission("guest", "Chat", true);
    EXPECT_TRUE(engine.CheckRolePermission(P("Chat"), "guest"));
    engine.OnUpdateRolePermission("guest", "Chat", false);
    engine.OnUpdateRolePermission("unknown", "Chat", true);
    EXPECT_FALSE(engine.CheckRolePermission(P("Chat"), "guest"));
    EXPECT_EQ(std::set<std::string>{}, roles->back().permissions) << "the shared role list is the one changed";
}

TEST_F(EngineTest, SystemAndMeetingRolesAreListedOnceEach) {
    GiveRoles();
    EXPECT_EQ((std::list<std::string>{"presenter", "old_presenter", "admin", "super", "Chairman"}),
              engine.GetSystemRoleSet());
    EXPECT_EQ((std::list<std::string>{"attendee", "guest"}), engine.GetMeetingRoleSet());
    EXPECT_EQ((std::list<std::string>{"presenter", "old_presenter", "admin", "super", "Chairman", "data_sharer"}),
              engine.GetSystemRoleSet())
        << "the meeting roles' walk adds data_sharer, and no role twice";

    RolePermissionEngine other;
    other.Init(&container);
    other.UpdateInitCompleted(roles, nullptr);
    EXPECT_EQ((std::list<std::string>{"attendee", "guest"}), other.GetMeetingRoleSet());
    EXPECT_EQ((std::list<std::string>{"presenter", "old_presenter", "data_sharer", "admin", "super", "Chairman"}),
              other.GetSystemRoleSet());
}
