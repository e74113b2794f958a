// Role permissions over the engine of a started core filled from a role table of the test: the
// adaptor's names, numbers, role classes and checks; the manager's refresh, notifications and
// operate-rights exchange; the observer registration; the permission helpers' composed answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <atomic>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/PermissionHelpers.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/Adaptor/MeetingCoreAdaptor/StartedContainer.h"

namespace {

constexpr uint32_t kLocal = 10;
constexpr uint32_t kOther = 20;

std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.push_back(line); }

std::string Code(int64_t number) {
    const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(number));
    return code != nullptr ? *code : std::string();
}

std::set<std::string> Codes(std::initializer_list<int64_t> numbers) {
    std::set<std::string> codes;
    for (int64_t n : numbers) codes.insert(Code(n));
    return codes;
}

class Permissions : public zmtest::StartedContainer {
protected:
    void SetUp() override {
        zmtest::StartedContainer::SetUp();
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        m.setRightsWriter([this](const OperateRightsDataObj& r) { sent.push_back({r.operate, r.rights, r.user}); });
        m.setIsHost(false);
        m.setIsGiveHost(false);
        m.reset();
        g_lines.clear();
        zmplatform::ConsoleSetSink(&KeepLine);
    }
    void TearDown() override {
        zmplatform::ConsoleSetSink(nullptr);
        m.setRightsWriter(nullptr);
        m.reset();
        zmtest::StartedContainer::TearDown();
    }

    // The room's roles: "member" with the given permissions, "guest" with guestHas, "admin".
    void Roles(const std::set<std::string>& memberHas, const std::set<std::string>& guestHas = {}) {
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{"member", memberHas});
        roles->push_back(RoleInfo{"guest", guestHas});
        roles->push_back(RoleInfo{"admin", {"KickUser"}});
        auto tree = std::make_shared<std::map<std::string, RolePermissionInfo>>();
        RolePermissionInfo chat;
        chat.rolePermissionType = 44;
        chat.code = "Chat";
        chat.sub = {"OperatePublicChat", "OperatePrivateChat"};
        (*tree)["Chat"] = chat;
        c.InitRolePermission(roles, tree);
    }
    // The local user as a member, another user as a guest.
    void People() {
        Seat(kLocal, "member");
        Seat(kOther, "guest");
        SetLocal(kLocal);
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : g_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::shared_ptr<OperateRightsDataObj> Answer(int32_t operate, int32_t rights, int32_t user,
                                                        int32_t index = 0) {
        auto answer = std::make_shared<OperateRightsDataObj>();
        answer->operate = operate;
        answer->rights = rights;
        answer->user = user;
        answer->rights_index = index;
        return answer;
    }

    struct Sent {
        int32_t operate, rights, user;
        bool operator==(const Sent&) const = default;
    };
    RolePermissionManager& m = RolePermissionManager::shared();
    std::vector<Sent> sent;
};

// ---- the engine adaptor ----

TEST_F(Permissions, NamesAndNumbersOfPermissions) {
    RolePermissionEngineAdaptor adaptor;
    // Before the tables: no name for any number, from a bare engine or the core's.
    RolePermissionEngine bare;
    RolePermissionEngineAdaptor overBare;
    overBare.setRolePermissionEngine(&bare);
    for (int64_t n = 0; n <= 92; ++n) {
        EXPECT_EQ(std::nullopt, adaptor.getRolePermissionStringWithType(n)) << n;
        EXPECT_EQ(std::nullopt, overBare.getRolePermissionStringWithType(n)) << n;
    }

    Roles({"Chat"});
    struct Case {
        int64_t number;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {44, "Chat"}, {1, "Audio"}, {91, "ConfigEnableAssistUser"}, {0, std::nullopt}, {92, std::nullopt},
        {-1, std::nullopt}, {(int64_t{1} << 32) + 44, std::nullopt},  // not 44 cut to 32 bits
    };
    for (const Case& k : cases) EXPECT_EQ(k.name, adaptor.getRolePermissionStringWithType(k.number)) << k.number;

    EXPECT_EQ(44, RolePermissionEngineAdaptor::getRolePermissionWithPer("Chat"));
    EXPECT_EQ(92, RolePermissionEngineAdaptor::getRolePermissionWithPer("ShareAquarium"));
    EXPECT_EQ(92, RolePermissionEngineAdaptor::getRolePermissionWithPer("ShareAquarium"));
}

TEST_F(Permissions, RoleClasses) {
    struct Case {
        const char* role;
        bool super, manager, presenter;
    };
    const Case cases[] = {
        {"super", true, true, false},        {"admin", false, false, false},   {"presenter", false, false, true},
        {"old_presenter", false, false, true}, {"Super", false, false, false}, {"chairman", false, false, false},
        {"", false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.role);
        EXPECT_EQ(k.super, RolePermissionEngineAdaptor::isSupperManagerWithRole(k.role));
        EXPECT_EQ(k.manager, RolePermissionEngineAdaptor::isManagerWithRole(k.role));
        EXPECT_EQ(k.presenter, RolePermissionEngineAdaptor::isPresenterWithRole(k.role));
    }
}

TEST_F(Permissions, ChecksForUsersAndRoles) {
    Roles({"Chat", "KickUser"});
    People();
    RolePermissionEngineAdaptor adaptor;

    // User id 0 is the local user.
    EXPECT_TRUE(adaptor.checkUserPermissionWithType(44, 0));
    EXPECT_TRUE(adaptor.checkUserPermissionWithType(44, static_cast<int32_t>(kLocal)));
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(44, static_cast<int32_t>(kOther)));
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(44, 999));  // not in the meeting
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(92, 0));
    RoomUserInfoObj record;
    record.dwUserID = kLocal;
    EXPECT_TRUE(adaptor.checkUserPermissionWithType(67, &record));
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(67, static_cast<const RoomUserInfoObj*>(nullptr)));
    // A user of a role the table does not know.
    Seat(30, "visitor");
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(44, 30));

    EXPECT_TRUE(adaptor.checkRolePermissionWithType(44, std::string("member")));
    EXPECT_TRUE(adaptor.checkRolePermissionWithType(44));  // the local user's role
    EXPECT_FALSE(adaptor.checkRolePermissionWithType(44, std::string("visitor")));

    // Several at once: one number per permission asked, in order; nothing on a refusal.
    std::vector<int64_t> out = {7, 7, 7, 7, 7};
    EXPECT_TRUE(adaptor.checkUserPermissionWithRet(&out, {44, 1, 67}, static_cast<int32_t>(kLocal)));
    EXPECT_EQ((std::vector<int64_t>{1, 0, 1}), out);
    EXPECT_TRUE(adaptor.checkRolePermissionWithRet(&out, {1, 44}, std::string("member")));
    EXPECT_EQ((std::vector<int64_t>{0, 1}), out);
    EXPECT_FALSE(adaptor.checkUserPermissionWithRet(&out, {44}, 999));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(adaptor.checkRolePermissionWithRet(&out, {44}, std::string("visitor")));
    EXPECT_FALSE(adaptor.checkRolePermissionWithRet(&out, {}, std::string("member")));
    EXPECT_FALSE(adaptor.checkUserPermissionWithRet(nullptr, {44}, 0));

    // Granting and withdrawing through records.
    RolePermissionDataObj grant;
    grant.rolePermissionType = 1;
    grant.status = true;
    EXPECT_TRUE(adaptor.updateRolePermissionWithRolePermissionData(&grant, std::string("guest")));
    EXPECT_TRUE(adaptor.checkUserPermissionWithType(1, static_cast<int32_t>(kOther)));
    EXPECT_FALSE(adaptor.updateRolePermissionWithRolePermissionData(&grant, std::string("visitor")));
    EXPECT_FALSE(adaptor.updateRolePermissionWithRolePermissionData(nullptr));
    auto withdraw = std::make_shared<RolePermissionDataObj>();
    withdraw->rolePermissionType = 44;
    EXPECT_TRUE(adaptor.updateRolePermissionWithMultiRolePermissionData({withdraw}, {"visitor", "member"}));
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(44, 0));
    EXPECT_FALSE(adaptor.updateRolePermissionWithMultiRolePermissionData({}, {"member"}));
}

TEST_F(Permissions, TheRoomsDecisionsForOneUserCountOnlyWhileThatUserIsInTheMeeting) {
    Roles(Codes({44, 1, 3}));
    People();
    struct Decision {
        uint32_t user;
        const char* code;
        int state;
    };
    const Decision decisions[] = {
        {kOther, "Chat", PERMISSION_GRANTED},   {kLocal, "Chat", PERMISSION_WITHDRAWN},
        {999, "Chat", PERMISSION_GRANTED},      {999, "Audio", PERMISSION_GRANTED},
        {999, "AudioCanBeBroadcasted", PERMISSION_GRANTED},
    };
    for (const Decision& d : decisions) c.OnUpdateUserPermission(d.user, d.code, d.state);
    ASSERT_TRUE(m.resetAdaptor());
    RolePermissionEngineAdaptor adaptor;
    struct Case {
        int64_t permission;
        int32_t user;
        bool answer;
    };
    const Case cases[] = {
        {44, static_cast<int32_t>(kOther), true},  // granted to that user alone
        {44, 0, false},                            // withdrawn from the local user
        {44, 999, false},                          // 999 is not in the meeting
        {1, 999, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.answer, adaptor.checkUserPermissionWithType(k.permission, k.user)) << k.permission << " " << k.user;
    EXPECT_FALSE(m.audioHelper()->broadcastOtherAudioWithOtherUserId(999));
}

TEST_F(Permissions, TablesAsRecordsAndBack) {
    Roles({"Chat"}, {"Audio", "Video"});
    RolePermissionEngineAdaptor adaptor;
    const RoleInfoObjList roles = adaptor.getRoleInfoList();
    ASSERT_EQ(3u, roles.size());
    EXPECT_EQ("member", roles[0]->code);
    EXPECT_EQ("guest", roles[1]->code);
    EXPECT_EQ((std::set<std::string>{"Audio", "Video"}), roles[1]->permissions);
    const RolePermissionInfoObjDict map = adaptor.getRolePermissionInfoMap();
    ASSERT_EQ(1u, map.count("Chat"));
    EXPECT_EQ(44, map.at("Chat")->rolePermissionType);
    EXPECT_EQ((std::set<std::string>{"OperatePublicChat", "OperatePrivateChat"}), map.at("Chat")->sub);

    // Handed back with a role less: the engine's table is the records'.
    RoleInfoObjList fewer = {roles[1], nullptr};
    adaptor.updateInitCompletedWithRoleInfoList(fewer, map);
    ASSERT_EQ(1u, adaptor.getRoleInfoList().size());
    EXPECT_TRUE(adaptor.checkRolePermissionWithType(11, std::string("guest")));
    EXPECT_FALSE(adaptor.checkRolePermissionWithType(44, std::string("member")));
}

TEST_F(Permissions, AnAdaptorKeptAcrossAReleaseAnswersFromTheCoresCurrentEngine) {
    Roles({"Chat"});
    People();
    RolePermissionEngineAdaptor adaptor;
    ASSERT_TRUE(adaptor.checkUserPermissionWithType(44, 0));
    // The release frees the engine; the new start makes one without tables.
    Restart();
    EXPECT_FALSE(adaptor.isRolePermissionEngineCompleted());
    EXPECT_FALSE(adaptor.checkUserPermissionWithType(44, 0));
    EXPECT_EQ(std::nullopt, adaptor.getRolePermissionStringWithType(44));
}

TEST_F(Permissions, AfterMovingToABreakoutRoomTheMainRoomsGrantsAnswerNothingUntilItsOwnTablesArrive) {
    Roles(Codes({44, 67}));
    People();
    ASSERT_TRUE(m.resetAdaptor());
    const auto chat = m.chatHelper();
    const auto participants = m.participantHelper();
    ASSERT_TRUE(chat->enable());
    ASSERT_TRUE(participants->kickUser());

    // Into a breakout room: the core sets the main room's engine aside and makes another.
    c.SetMainSessionID(7);
    GroupRoomInfo group;
    group.dwRoomID = 501;
    group.strRoomSrvNodeID = "srv-group";
    group.strSrvAddr = "127.0.0.1:1";
    group.strTheme = "Breakout";
    c.AddGroupRoom({group});
    ASSERT_EQ(1, c.ReadySwitchGroupRoom(501));
    EXPECT_FALSE(m.resetAdaptor());
    // Helpers kept from the main room, and the new ones alike, answer from the breakout room's engine.
    EXPECT_FALSE(chat->enable());
    EXPECT_FALSE(participants->kickUser());
    EXPECT_FALSE(m.participantHelper()->more());
    EXPECT_EQ(std::nullopt, m.adaptor()->getRolePermissionStringWithType(44));

    // The breakout room's own table (chat only) and its people.
    Roles(Codes({44}));
    People();
    ASSERT_TRUE(m.resetAdaptor());
    EXPECT_TRUE(chat->enable());
    EXPECT_FALSE(participants->kickUser());

    // Back in the main room: its engine and grants again.
    ASSERT_EQ(1, c.ReadySwitchMainRoom());
    People();
    ASSERT_TRUE(m.resetAdaptor());
    EXPECT_TRUE(participants->kickUser());
}

// ---- the manager ----

TEST_F(Permissions, RefreshKeepsThePreviousHelpersUntilTheEngineIsComplete) {
    Roles({"Chat"});
    People();
    ASSERT_TRUE(m.resetAdaptor());
    const auto chat = m.chatHelper();
    ASSERT_NE(nullptr, chat);
    EXPECT_EQ(m.adaptor(), chat->adaptor());
    EXPECT_EQ(3u, m.roleInfoList().size());

    Restart();
    const auto before = m.adaptor();
    EXPECT_FALSE(m.resetAdaptor());
    EXPECT_TRUE(Logged("RolePermissionEngine 未完成初始化"));
    EXPECT_NE(before, m.adaptor());  // a new adaptor all the same
    EXPECT_EQ(chat, m.chatHelper());
    EXPECT_EQ(3u, m.roleInfoList().size());
    EXPECT_FALSE(chat->enable());  // it reads the engine the core has now
}

TEST_F(Permissions, PostsRefreshThenNotify) {
    Roles({"Chat"});
    People();
    std::vector<std::string> heard;
    bool helpersFresh = false;
    auto& center = zmplatform::NotificationCenter::defaultCenter();
    zmplatform::NotificationToken chat = center.addObserver("ZMChatNotify", nullptr, {}, [&](const auto& note) {
        heard.push_back(note.name);
        helpersFresh = m.chatHelper() != nullptr && m.chatHelper()->adaptor() == m.adaptor();
    });
    zmplatform::NotificationToken change = center.addObserver(
        RolePermissionManager::kNotificationPermissionChange, nullptr, {},
        [&](const auto& note) { heard.push_back(note.name); });
    m.postNotifyWithPermission("Chat");
    m.postPermissionChangeNotify();
    EXPECT_EQ((std::vector<std::string>{"ZMChatNotify", "kNotificationPermissionChange"}), heard);
    EXPECT_TRUE(helpersFresh);
}

TEST_F(Permissions, OneAnswerCallsEveryMatchingRequestNewestFirst) {
    std::vector<std::string> calls;
    auto call = [&calls](const char* name) {
        return [&calls, name](bool ok, const std::shared_ptr<OperateRightsDataObj>& answer) {
            calls.push_back(std::string(name) + (ok ? " ok " : " no ") + std::to_string(answer->rights));
        };
    };
    m.requestOperateRights(1, 4, 0, 0, call("first"));
    m.requestOperateRights(1, 6, 0, 0, call("board"));
    m.requestOperateRights(1, 4, 0, 0, call("second"));
    m.requestOperateRights(1, 4, 0, 0, nullptr);  // no callback: removed all the same
    EXPECT_EQ(4u, sent.size());

    m.OnOperateRightsWithResult(0, Answer(1, 4, 0));
    EXPECT_EQ((std::vector<std::string>{"second ok 4", "first ok 4"}), calls);
    ASSERT_EQ(1u, m.operateRights().size());
    EXPECT_EQ(6, m.operateRights()[0]->rights);

    // Answers matching nothing, or without a record, call nobody.
    calls.clear();
    m.OnOperateRightsWithResult(0, Answer(0, 6, 0));
    m.OnOperateRightsWithResult(0, nullptr);
    EXPECT_TRUE(calls.empty());
    m.OnOperateRightsWithResult(8478, Answer(1, 6, 0));
    EXPECT_EQ((std::vector<std::string>{"board no 6"}), calls);
    EXPECT_TRUE(m.operateRights().empty());
}

TEST_F(Permissions, ResetDropsPendingRequestsWithoutCallingThem) {
    int called = 0;
    m.requestOperateRights(1, 4, 0, 0, [&called](bool, const auto&) { ++called; });
    m.setIsCanAutoLayout(true);
    m.reset();
    EXPECT_TRUE(m.operateRights().empty());
    EXPECT_FALSE(m.isCanAutoLayout());
    EXPECT_TRUE(Logged("1 rights requests dropped"));
    m.OnOperateRightsWithResult(0, Answer(1, 4, 0));
    EXPECT_EQ(0, called);
}

TEST_F(Permissions, LayoutAndHostFlagsFollowTheAnswers) {
    People();
    struct Case {
        const char* what;
        bool host;
        int32_t result, operate, rights, user;
        bool canAutoLayout, giveHost;
    };
    const Case cases[] = {
        {"the local user holds the layout", false, 0, 1, 1, kLocal, true, false},
        {"another user holds it", false, 0, 1, 1, kOther, false, false},
        {"a sharing answer leaves it", false, 0, 1, 4, kOther, true, false},
        {"a refused layout answer leaves it", false, 4103, 1, 1, kOther, true, false},
        {"the host released the layout, refused or not", true, 4104, 0, 1, kLocal, true, true},
        {"released by one who is not host", false, 0, 0, 1, kOther, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m.setIsCanAutoLayout(true);
        m.setIsHost(k.host);
        m.setIsGiveHost(false);
        m.OnOperateRightsWithResult(k.result, Answer(k.operate, k.rights, static_cast<int32_t>(k.user)));
        EXPECT_EQ(k.canAutoLayout, m.isCanAutoLayout());
        EXPECT_EQ(k.giveHost, m.isGiveHost());
    }
    // While the local user is not known, a layout answer naming nobody names nobody.
    SetLocal(0);
    m.setIsHost(false);
    m.setIsCanAutoLayout(true);
    m.OnOperateRightsWithResult(0, Answer(1, 1, 0));
    EXPECT_FALSE(m.isCanAutoLayout());
}

TEST_F(Permissions, SharingWithTheLayoutRightRunsItsChain) {
    struct Step {
        int32_t result;
        int32_t holder;  // the answer's user
    };
    struct Case {
        const char* what;
        std::vector<Step> answers;  // to the requests in turn
        std::vector<Sent> requests;
        bool ok;
    };
    const Case cases[] = {
        {"refused first", {{4103, 0}}, {{1, 6, kLocal}}, false},
        {"a holder named", {{0, 0}, {0, 30}}, {{1, 6, kLocal}, {4, 1, kLocal}}, true},
        {"no holder: applied", {{0, 0}, {0, 0}, {8486, 0}}, {{1, 6, kLocal}, {4, 1, kLocal}, {1, 1, kLocal}}, false},
        {"no holder: granted", {{0, 0}, {0, 0}, {0, kLocal}}, {{1, 6, kLocal}, {4, 1, kLocal}, {1, 1, kLocal}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sent.clear();
        std::vector<std::pair<bool, int32_t>> called;
        m.sharedWithLayoutRights(1, 6, kLocal, 3, [&called](bool ok, const std::shared_ptr<OperateRightsDataObj>& a) {
            called.push_back({ok, a != nullptr ? a->rights_index : -1});
        });
        for (const Step& step : k.answers) {
            ASSERT_FALSE(sent.empty());
            const Sent last = sent.back();
            m.OnOperateRightsWithResult(step.result, Answer(last.operate, last.rights, step.holder, last.rights == 6 ? 3 : 0));
        }
        EXPECT_EQ(k.requests, sent);
        // Once, with the answer to the caller's own request.
        ASSERT_EQ(1u, called.size());
        EXPECT_EQ(k.ok, called[0].first);
        EXPECT_EQ(3, called[0].second);
        EXPECT_TRUE(m.operateRights().empty());
    }
}

TEST_F(Permissions, ALayoutChainCutByAResetAsksNothingOfTheNextMeeting) {
    // A newer request of the same kind is called back first; its callback resets the manager (a
    // new meeting screen) while the chain's step is being answered. The chain must not go on to
    // ask the next meeting for the layout right.
    People();
    struct Case {
        const char* what;
        std::vector<Sent> before;  // the chain's requests answered before the cut
        Sent cut;                  // the answer during which the reset comes
    };
    const Case cases[] = {
        {"after its own answer", {}, {1, 6, kLocal}},
        {"after the layout query", {{1, 6, kLocal}}, {4, 1, kLocal}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m.reset();
        sent.clear();
        int called = 0;
        m.sharedWithLayoutRights(1, 6, kLocal, 0, [&called](bool, const auto&) { ++called; });
        for (const Sent& step : k.before) m.OnOperateRightsWithResult(0, Answer(step.operate, step.rights, 0));
        m.requestOperateRights(k.cut.operate, k.cut.rights, kLocal, 0, [this](bool, const auto&) { m.reset(); });
        sent.clear();
        g_lines.clear();
        m.OnOperateRightsWithResult(0, Answer(k.cut.operate, k.cut.rights, 0));
        EXPECT_EQ(std::vector<Sent>{}, sent);
        EXPECT_TRUE(m.operateRights().empty());
        EXPECT_EQ(0, called);
        EXPECT_TRUE(Logged("dropped"));
    }
    // A chain begun after the reset runs as before.
    sent.clear();
    m.sharedWithLayoutRights(1, 6, kLocal, 0, nullptr);
    m.OnOperateRightsWithResult(0, Answer(1, 6, 0));
    EXPECT_EQ((std::vector<Sent>{{1, 6, kLocal}, {4, 1, kLocal}}), sent);
}

TEST_F(Permissions, RequestsAnswersAndResetsFromSeveralThreadsCallEachCallbackAtMostOnce) {
    // Each request's callback counts its calls; answers, resets and flag writes race them.
    constexpr int kRequests = 400;
    zmplatform::ConsoleSetSink(nullptr);  // the test's sink keeps lines for one thread
    std::vector<std::atomic<int>> calls(kRequests);
    std::atomic<bool> asking{true};
    std::thread asker([&] {
        for (int i = 0; i < kRequests; ++i)
            m.requestOperateRights(1, 4 + i % 3, 0, i, [&calls, i](bool, const auto&) { ++calls[i]; });
        asking = false;
    });
    std::thread answerer([&] {
        while (asking) {
            m.OnOperateRightsWithResult(0, Answer(1, 4, 0));
            m.OnOperateRightsWithResult(1, Answer(1, 5, 0));
            m.setIsHost(!m.isHost());
        }
    });
    std::thread resetter([&] {
        while (asking) {
            m.reset();
            (void)m.operateRights().size();
            (void)m.isCanAutoLayout();
        }
    });
    asker.join();
    answerer.join();
    resetter.join();
    m.OnOperateRightsWithResult(0, Answer(1, 4, 0));
    m.OnOperateRightsWithResult(0, Answer(1, 5, 0));
    m.OnOperateRightsWithResult(0, Answer(1, 6, 0));
    EXPECT_TRUE(m.operateRights().empty());
    for (int i = 0; i < kRequests; ++i) EXPECT_LE(calls[i].load(), 1) << i;
}

TEST_F(Permissions, LayoutChainsRacingResetsCallBackAtMostOnceAndLeaveNothingAfterTheLastReset) {
    constexpr int kChains = 300;
    zmplatform::ConsoleSetSink(nullptr);  // the test's sink keeps lines for one thread
    std::atomic<int> sentCount{0};
    m.setRightsWriter([&sentCount](const OperateRightsDataObj&) { ++sentCount; });
    std::vector<std::atomic<int>> calls(kChains);
    std::atomic<bool> asking{true};
    std::thread asker([&] {
        for (int i = 0; i < kChains; ++i)
            m.sharedWithLayoutRights(1, i % 2 == 0 ? 4 : 6, 0, i, [&calls, i](bool, const auto&) { ++calls[i]; });
        asking = false;
    });
    std::thread answerer([&] {
        while (asking) {
            m.OnOperateRightsWithResult(0, Answer(1, 4, 0));
            m.OnOperateRightsWithResult(0, Answer(1, 6, 0));
            m.OnOperateRightsWithResult(0, Answer(4, 1, 0));
            m.OnOperateRightsWithResult(0, Answer(1, 1, 0));
        }
    });
    std::thread resetter([&] {
        while (asking) m.reset();
    });
    asker.join();
    answerer.join();
    resetter.join();
    m.reset();
    const int before = sentCount.load();
    for (const auto& answer : {Answer(1, 4, 0), Answer(1, 6, 0), Answer(4, 1, 0), Answer(1, 1, 0)})
        m.OnOperateRightsWithResult(0, answer);
    EXPECT_EQ(before, sentCount.load());  // no chain goes on after the last reset
    EXPECT_TRUE(m.operateRights().empty());
    for (int i = 0; i < kChains; ++i) EXPECT_LE(calls[i].load(), 1) << i;
}

TEST_F(Permissions, ARoomThatAnswersWhileTheRequestIsBeingSentFindsItPending) {
    // The writer answers at once, as a room on the same thread may: every step of the layout
    // chain is answered from inside the previous one's callback.
    People();
    m.setRightsWriter([this](const OperateRightsDataObj& r) {
        sent.push_back({r.operate, r.rights, r.user});
        m.OnOperateRightsWithResult(0, Answer(r.operate, r.rights, 0, r.rights_index));
    });
    std::vector<bool> called;
    m.sharedWithLayoutRights(1, 4, kLocal, 2, [&called](bool ok, const auto& first) {
        called.push_back(ok && first->rights == 4 && first->rights_index == 2);
    });
    EXPECT_EQ((std::vector<Sent>{{1, 4, kLocal}, {4, 1, kLocal}, {1, 1, kLocal}}), sent);
    EXPECT_EQ((std::vector<bool>{true}), called);
    EXPECT_TRUE(m.operateRights().empty());
}

// ---- observer registration ----

class Observers : public Permissions {
protected:
    class Screen : public zmplatform::Object {};
    // The names the owner's handler hears when each of these is posted.
    std::vector<std::string> Heard(const std::shared_ptr<Screen>& owner, const std::vector<int64_t>& permissions) {
        auto heard = std::make_shared<std::vector<std::string>>();
        zm_addObserverWithPermissions(owner, permissions, [heard](const zmplatform::Notification& note) {
            heard->push_back(note.name);
        });
        for (const char* name : {"ZMChatNotify", "ZMOperatePublicChatNotify", "ZMOperatePrivateChatNotify",
                                 "kNotificationPermissionChange"})
            zmplatform::NotificationCenter::defaultCenter().post(name);
        loop.RunUntilIdle();
        return *heard;
    }
    zmplatform::MainLoop loop;
};

TEST_F(Observers, RegistrationFollowsTheNamesKnownAndEndsWithTheOwner) {
    auto early = std::make_shared<Screen>();
    EXPECT_EQ((std::vector<std::string>{"kNotificationPermissionChange"}), Heard(early, {44, 45}));
    early.reset();

    Roles({"Chat"});
    auto screen = std::make_shared<Screen>();
    EXPECT_EQ((std::vector<std::string>{"ZMChatNotify", "ZMOperatePublicChatNotify", "kNotificationPermissionChange"}),
              Heard(screen, {44, 45, 0, 92, -3}));

    // Gone: a post queued before it went is not delivered either.
    auto heard = std::make_shared<int>(0);
    auto gone = std::make_shared<Screen>();
    zm_addObserverWithPermissions(gone, {44}, [heard](const auto&) { ++*heard; });
    zmplatform::NotificationCenter::defaultCenter().post("ZMChatNotify");
    gone.reset();
    zmplatform::NotificationCenter::defaultCenter().post("kNotificationPermissionChange");
    loop.RunUntilIdle();
    EXPECT_EQ(0, *heard);
    zm_addObserverWithPermissions(nullptr, {44}, [heard](const auto&) { ++*heard; });
}

// ---- the helpers ----

TEST_F(Permissions, HelpersComposeTheLocalUsersPermissions) {
    using Question = std::function<int64_t(RolePermissionManager&)>;
    struct Case {
        const char* what;
        std::set<std::string> granted;
        Question question;
        int64_t answer;
    };
    const Question speak = [](RolePermissionManager& r) { return r.audioHelper()->broadcastOwnAudio(); };
    const Question more = [](RolePermissionManager& r) -> int64_t { return r.participantHelper()->more(); };
    const Question configAv = [](RolePermissionManager& r) -> int64_t {
        return r.participantHelper()->configOtherAudioAndVideo();
    };
    const Question mediaShare = [](RolePermissionManager& r) -> int64_t { return r.shareHelper()->isMediaShare(); };
    const Question createMedia = [](RolePermissionManager& r) -> int64_t {
        return r.shareHelper()->isCreateMediaShare();
    };
    const Question camera = [](RolePermissionManager& r) { return r.videoHelper()->broadcastOwnVideo(); };
    const Question present = [](RolePermissionManager& r) { return r.presenterHelper()->applyPresenter(); };
    const Question share = [](RolePermissionManager& r) -> int64_t { return r.shareHelper()->enable(); };
    const Case cases[] = {
        {"open the microphone", Codes({1, 2, 4, 5}), speak, 1},
        {"apply to speak", Codes({1, 2, 4}), speak, 2},
        {"no application right", Codes({1, 2, 5, 6, 7}), speak, 0},
        {"apply for the camera", Codes({11, 12, 14}), camera, 2},
        {"more with only kicking", Codes({67}), more, 1},
        {"more with nothing", Codes({1, 11, 44}), more, 0},
        {"configure others without video", Codes({1, 9, 19}), configAv, 0},
        {"configure others with video", Codes({1, 9, 11, 19}), configAv, 1},
        {"media share is 35", Codes({35}), mediaShare, 1},
        {"creating one is 36", Codes({35}), createMedia, 0},
        {"creating one is 36, really", Codes({36}), createMedia, 1},
        {"take the presenter role", Codes({65, 66}), present, 1},
        {"apply to present", Codes({65}), present, 2},
        {"share a screen", Codes({38}), share, 1},
    };
    People();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Roles(k.granted);
        ASSERT_TRUE(m.resetAdaptor());
        EXPECT_EQ(k.answer, k.question(m));
    }
}

TEST_F(Permissions, ChecksOfAnotherUserComeFromThatUser) {
    People();
    struct Case {
        std::set<std::string> guestHas;
        bool audio, video;
    };
    const Case cases[] = {
        {Codes({1}), false, false},
        {Codes({1, 2}), true, false},
        {Codes({11, 12}), false, true},
    };
    for (const Case& k : cases) {
        Roles(Codes({1, 3, 11, 15}), k.guestHas);
        ASSERT_TRUE(m.resetAdaptor());
        EXPECT_EQ(k.audio, m.audioHelper()->broadcastOtherAudioWithOtherUserId(kOther));
        EXPECT_EQ(k.video, m.videoHelper()->broadcastOtherVideoWithOtherUserId(kOther));
        EXPECT_FALSE(m.audioHelper()->broadcastOtherAudioWithOtherUserId(999));
    }
}

TEST_F(Permissions, UserIdsBeyondThirtyTwoBitsNameNobody) {
    Roles(Codes({65, 67}));
    People();
    ASSERT_TRUE(m.resetAdaptor());
    RolePermissionEngineAdaptor adaptor;
    // Cut to their low 32 bits these would be user 0 (the local user) or the local user's id.
    const uint64_t beyond[] = {uint64_t{1} << 32, (uint64_t{1} << 32) + kLocal, ~uint64_t{0} - 0xFFFFFFFFu + kLocal};
    for (uint64_t id : beyond) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m.presenterHelper()->applyPresenter(static_cast<int64_t>(id)));
        RoomUserInfoObj record;
        record.dwUserID = id;
        EXPECT_FALSE(adaptor.checkUserPermissionWithType(67, &record));
        std::vector<int64_t> out;
        EXPECT_FALSE(adaptor.checkUserPermissionWithRet(&out, {67, 65}, &record));
        EXPECT_TRUE(out.empty());
    }
    // Ids that fit answer for their user, a 32-bit id given sign-extended included.
    struct Case {
        int64_t id;
        bool presents;
    };
    const Case cases[] = {{kLocal, true}, {0, true}, {kOther, false}, {int64_t{-1}, false}};
    for (const Case& k : cases) EXPECT_EQ(k.presents, m.presenterHelper()->applyPresenter(k.id)) << k.id;
    RoomUserInfoObj local;
    local.dwUserID = kLocal;
    std::vector<int64_t> out;
    EXPECT_TRUE(adaptor.checkUserPermissionWithRet(&out, {67, 44}, &local));
    EXPECT_EQ((std::vector<int64_t>{1, 0}), out);
}

TEST_F(Permissions, BeforeTheTablesOnlyOwnVideoIsAllowed) {
    People();
    auto adaptor = std::make_shared<RolePermissionEngineAdaptor>();
    AudioPermissionHelper audio(adaptor);
    VideoPermissionHelper video(adaptor);
    ChatPermissionHelper chat(adaptor);
    ParticipantPermissionHelper participant(adaptor);
    SharePermissionHelper share(adaptor);
    PresenterPermissionHelper presenter(adaptor);
    LocalPermissionHelper local(adaptor);
    LayoutPermissionHelper layout(adaptor);
    InvitationPermissionHelper invitation(adaptor);
    EXPECT_TRUE(video.viewOwnVideo());
    const std::vector<std::pair<const char*, std::function<int64_t()>>> checks = {
        {"enable audio", [&] { return audio.enable(); }},
        {"speak", [&] { return audio.broadcastOwnAudio(); }},
        {"others' audio", [&] { return audio.broadcastOtherAudioWithOtherUserId(0); }},
        {"camera", [&] { return video.broadcastOwnVideo(); }},
        {"others' video", [&] { return video.viewOtherVideo(); }},
        {"audio and video", [&] { return video.audioAndVideoWithOtherUserId(0); }},
        {"chat", [&] { return chat.publicChat(); }},
        {"more", [&] { return participant.more(); }},
        {"user info", [&] { return participant.viewUserInfo(); }},
        {"share", [&] { return share.enable(); }},
        {"vote", [&] { return share.voteShare(); }},
        {"present", [&] { return presenter.applyPresenter(); }},
        {"present as user 0", [&] { return presenter.applyPresenter(int64_t{0}); }},
        {"record", [&] { return local.meetingRecord(); }},
        {"settings", [&] { return local.audioAndVideoSetting(); }},
        {"layout", [&] { return layout.broadcastLayout(); }},
        {"invite", [&] { return invitation.isPhoneInvitation(); }},
    };
    for (const auto& [what, check] : checks) EXPECT_EQ(0, check()) << what;

    // The lists screens observe do not depend on the tables.
    using List = std::vector<int64_t>;
    EXPECT_EQ((List{5}), audio.audioNotifyName());
    EXPECT_EQ((List{16}), video.videoNotifyName());
    EXPECT_EQ((List{45, 46}), chat.chatNotifyName());
    EXPECT_EQ((List{74}), participant.participantEnableNotifyName());
    EXPECT_EQ((List{29, 38, 30}), share.shareToolBarNotifyName());
    EXPECT_EQ((List{30, 38, 29, 37, 51}), share.mainVCShareNotifyName());
    EXPECT_EQ((List{78, 79, 80}), share.shareCloseOtherNotifyName());
    EXPECT_EQ((List{31, 29, 30, 38}), share.shareToolNotifyName());
    EXPECT_EQ((List{33}), share.shareSaveWhiteBoardNotifyName());
    EXPECT_EQ((List{31}), share.shareMarkWhiteBoardNotifyName());
    EXPECT_EQ((List{83}), share.shareDocumentPageNotifyName());
    EXPECT_EQ((List{31, 29, 30, 33}), share.updateWBAccessModeNotifyName());
    EXPECT_EQ((List{26}), local.meetingServerRecordNotifyName());
    EXPECT_EQ((List{25}), local.meetingRecordNotifyName());
    EXPECT_EQ((List{11, 1}), local.audioAndVideoSettingNotifyName());
    EXPECT_EQ((List{53, 55}), invitation.invitationNotifyName());
}

}  // namespace
