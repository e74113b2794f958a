// Presence: the request texts, status answers and terminal notices, and invitations with their
// answers, withdrawals and 90-tick expiry.
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/OnlineBusinessImpl.h"
#include "ZbpTestFixture.h"

using avcore::ZbpAliasList;
using avcore::ZbpStringList;
using zbp_port::OnlineBusinessImpl;
using zbptest::Json;
using zbptest::List;
using zbptest::OrNull;

namespace {

ZbpAliasList Aliases(std::initializer_list<std::pair<const char*, const char*>> items) {
    ZbpAliasList list;
    for (const auto& [name, value] : items)
        list.Add({WBASELIB::TStringBase<char>(name), WBASELIB::TStringBase<char>(value)});
    return list;
}

// Records every call as one line of text.
class OnlineRecorder : public avcore::IZbpOnlineListener {
public:
    std::vector<std::string> calls;
    void OnRefreshUserStatusFinished(avcore::ZbpPortErrCode err, unsigned int seq,
                                     const WBASELIB::Vector<avcore::ZbpUserInfo>& users, int totalPages,
                                     int curPage) override {
        std::string line = "refresh " + std::to_string(err) + " " + std::to_string(seq) + " " +
                           std::to_string(totalPages) + "/" + std::to_string(curPage);
        for (const auto& u : users) {
            line += std::string(" ") + u.user_id.c_str() + "[";
            for (const auto& t : u.terminals) line += std::string(t.mutex_type.c_str()) + "=" + std::to_string(t.status) + ",";
            line += "]";
        }
        calls.push_back(line);
    }
    void OnInviteIncome(const char* inviter, unsigned int id, const char* group, const char* extend) override {
        calls.push_back("income " + OrNull(inviter) + " " + std::to_string(id) + " " + OrNull(group) + " " + OrNull(extend));
    }
    void OnInviteAccepted(const char* user, unsigned int id, const char* extend) override {
        calls.push_back("accepted " + OrNull(user) + " " + std::to_string(id) + " " + OrNull(extend));
    }
    void OnInviteRejected(const char* user, unsigned int id, avcore::ZbpInviteRejectReason reason,
                          const char* extend) override {
        calls.push_back("rejected " + OrNull(user) + " " + std::to_string(id) + " " + std::to_string(reason) + " " +
                        OrNull(extend));
    }
    void OnInviteCanceled(const char* inviter, unsigned int id, avcore::ZbpInviteCancelReason reason) override {
        calls.push_back("canceled " + OrNull(inviter) + " " + std::to_string(id) + " " + std::to_string(reason));
    }
    void OnUserTerminalStateChanged(const char* user, const avcore::ZbpUserTerminalInfo& info) override {
        calls.push_back("terminal " + OrNull(user) + " " + info.mutex_type.c_str() + " " + std::to_string(info.status) +
                        " " + info.custom_state.c_str() + " " + info.extend_info.c_str());
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

class OnlineBusinessTest : public zbptest::ZbpBusinessTest {
protected:
    void SetUp() override {
        ZbpBusinessTest::SetUp();
        m_online.AddListener(&m_listener);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) m_online.On1SecondTimer();
    }
    void Income(const char* inviter, unsigned int id, const char* group) {
        ASSERT_TRUE(m_online.ProcessBusinessCmd(
            "GS", 14002,
            Json(std::string(R"({"seq_id":)") + std::to_string(id) + R"(,"user_id":")" + inviter +
                 R"(","group_id":")" + group + R"(","extend_info":"e"})")));
    }

    OnlineBusinessImpl m_online{&m_conn};
    OnlineRecorder m_listener;
};

TEST_F(OnlineBusinessTest, RequestTexts) {
    struct Case {
        const char* name;
        std::function<HRESULT(OnlineBusinessImpl&)> call;
        const char* text;
    };
    const Case cases[] = {
        {"refresh users", [](OnlineBusinessImpl& o) { return o.RefreshUsersStatus(List({"a", "b"}), nullptr); },
         R"({"business":"PS","id":12002,"user_ids":["a","b"],"seq_id":1})"},
        {"refresh company", [](OnlineBusinessImpl& o) { return o.RefreshCompanyUsrsStatus(nullptr); },
         R"({"business":"PS","id":12119,"seq_id":2})"},
        {"refresh app", [](OnlineBusinessImpl& o) { return o.RefreshAppIdUsrsStatus(nullptr); },
         R"({"business":"PS","id":12004,"seq_id":3})"},
        {"custom state", [](OnlineBusinessImpl& o) { return o.SetCustomState("away"); },
         R"({"business":"PS","id":12006,"custom_state":"away"})"},
        {"invite",
         [](OnlineBusinessImpl& o) {
             return o.InviteUsers(List({"u1", "u2"}), Aliases({{"phone", "123"}}), "grp", nullptr, nullptr);
         },
         R"({"business":"GS","id":14000,"seq_id":4,"group_id":"grp","callee_info":[{"user_id":"u1"},{"user_id":"u2"},)"
         R"({"alias_name":"phone","alias_value":"123"}],"extend_info":""})"},
        {"cancel", [](OnlineBusinessImpl& o) { return o.CancelInvite(List({"u1"}), Aliases({{"n", "v"}}), 4); },
         R"({"business":"GS","id":14006,"seq_id":4,"group_id":"grp","callee_info":[{"user_id":"u1"},)"
         R"({"alias_name":"n","alias_value":"v"}]})"},
        {"cancel unknown", [](OnlineBusinessImpl& o) { return o.CancelInvite(List({}), Aliases({}), 77); },
         R"({"business":"GS","id":14006,"seq_id":77,"group_id":"","callee_info":[]})"},
        {"accept", [](OnlineBusinessImpl& o) { return o.AcceptInvite("host", 9, "x"); },
         R"({"business":"GS","id":14003,"seq_id":9,"user_id":"host","group_id":"","operate":0,"extend_info":"x"})"},
        {"reject", [](OnlineBusinessImpl& o) { return o.RejectInvite("host", 9, nullptr); },
         R"({"business":"GS","id":14003,"seq_id":9,"user_id":"host","group_id":"","operate":1,"extend_info":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(m_online), S_OK);
        EXPECT_EQ(m_conn.Last(), c.text);
    }
    EXPECT_EQ(m_conn.Sent().size(), std::size(cases));
}

TEST_F(OnlineBusinessTest, RequestIdsAreWrittenWhenSentAndReleasedWhenRefused) {
    unsigned int seq = 0;
    EXPECT_EQ(m_online.RefreshUsersStatus(List({}), &seq), 1);
    EXPECT_TRUE(m_conn.Sent().empty());
    EXPECT_EQ(seq, 0u);
    EXPECT_EQ(m_online.RefreshAppIdUsrsStatus(&seq), S_OK);
    EXPECT_EQ(seq, 1u);

    m_conn.sendResult = E_FAIL;
    seq = 0;
    EXPECT_EQ(m_online.RefreshCompanyUsrsStatus(&seq), E_FAIL);
    EXPECT_EQ(m_online.InviteUsers(List({"u"}), Aliases({}), "g", "x", &seq), E_FAIL);
    EXPECT_EQ(m_online.SetCustomState("s"), E_FAIL);
    EXPECT_EQ(seq, 0u);
    // The refused invitation left no record: nothing expires for it.
    Ticks(200);
    EXPECT_TRUE(m_listener.Take().empty());
}

// The presence component refreshes from the connection's thread (after a login or a
// reconnection) while its own callers refresh and invite from theirs: every request still gets
// an id of its own, and every invitation keeps its record.
TEST_F(OnlineBusinessTest, RequestsFromTwoThreadsGetDistinctIds) {
    constexpr unsigned kEach = 3000;
    std::vector<unsigned int> refreshIds(kEach), inviteIds(kEach);
    std::thread executor([&] {
        for (unsigned int& id : refreshIds) ASSERT_EQ(m_online.RefreshCompanyUsrsStatus(&id), S_OK);
    });
    for (unsigned int& id : inviteIds) ASSERT_EQ(m_online.InviteUsers(List({"u"}), Aliases({}), "g", "", &id), S_OK);
    executor.join();

    std::set<unsigned int> all(refreshIds.begin(), refreshIds.end());
    all.insert(inviteIds.begin(), inviteIds.end());
    EXPECT_EQ(all.size(), 2 * kEach);
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), 2 * kEach);
    // Each invitation expires on its own tick, the earliest first.
    std::sort(inviteIds.begin(), inviteIds.end());
    Ticks(90 + 3);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"rejected u " + std::to_string(inviteIds[0]) + " 2 ",
                                                           "rejected u " + std::to_string(inviteIds[1]) + " 2 ",
                                                           "rejected u " + std::to_string(inviteIds[2]) + " 2 "}));
}

TEST_F(OnlineBusinessTest, StatusAnswersReportUsersAndPages) {
    struct Case {
        int id;
        const char* json;
        const char* call;
    };
    const Case cases[] = {
        {12001, R"({"seq_id":4,"result":0,"user_info":[{"user_id":"a","mutex_types":["pc"]}]})",
         "refresh 0 4 1/0 a[pc=1,]"},
        {12003, R"({"seq_id":5,"result":0,"page_info":{}})", "refresh 0 5 1/1"},
        {12005, R"({"seq_id":6,"result":0,"page_info":{"total_pages":3,"cur_page":2}})", "refresh 0 6 3/2"},
        {12001, R"({"seq_id":7,"result":0,"page_info":[1,2]})", "refresh 0 7 1/0"},
        {12001, R"({"result":9,"user_info":[{"user_id":"b"}]})", "refresh 302 4097 1/0 b[]"},
        {12120, R"({"seq_id":8,"member_state_list":[{"uid":"c","online_info":[{"state":1,"mutex_type":"pc"},)"
                R"({"state":2,"mutex_type":"tv"}]}]})",
         "refresh 302 8 1/0 c[pc=1,tv=0,]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(m_online.ProcessBusinessCmd("PS", c.id, Json(c.json)));
        EXPECT_EQ(m_listener.Take(), std::vector<std::string>{c.call});
    }
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"refresh online fail result code:9",
                                                       "refresh company online fail result code:4097"}));
}

TEST_F(OnlineBusinessTest, TerminalNoticesNeedUserKindAndAKnownOperation) {
    struct Case {
        const char* json;
        const char* call;  // null: nobody told
    };
    const Case cases[] = {
        {R"({"user_id":"a","operation":0,"mutex_type":"pc","custom_state":"c","extend_info":"e"})", "terminal a pc 0 c e"},
        {R"({"user_id":"a","operation":1,"mutex_type":"pc"})", "terminal a pc 1  "},
        {R"({"user_id":"a","operation":2,"mutex_type":"pc"})", "terminal a pc 1  "},
        {R"({"user_id":"a","operation":3,"mutex_type":"pc"})", nullptr},
        {R"({"user_id":"a","mutex_type":"pc"})", nullptr},
        {R"({"user_id":"a","operation":"1","mutex_type":"pc"})", nullptr},
        {R"({"operation":1,"mutex_type":"pc"})", nullptr},
        {R"({"user_id":"a","operation":1})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(m_online.ProcessBusinessCmd("PS", 12123, Json(c.json)));
        EXPECT_EQ(m_listener.Take(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST_F(OnlineBusinessTest, DispatchByIdOnly) {
    const std::pair<int, bool> cases[] = {{12000, false}, {12002, false}, {14000, false}, {14003, false},
                                          {14005, false}, {14006, false}, {14007, true},  {14009, true},
                                          {14010, false}, {18000, false}};
    for (const auto& [id, handled] : cases) EXPECT_EQ(m_online.ProcessBusinessCmd("PS", id, Json("{}")), handled) << id;
    EXPECT_FALSE(m_online.ProcessBusinessCmd(nullptr, 12001, Json("{}")));
    EXPECT_TRUE(m_listener.Take().empty());
    EXPECT_EQ(m_online.AddListener(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_online.RemoveListener(nullptr), E_INVALIDARG);
}

TEST_F(OnlineBusinessTest, AnInviteeThatNeverAnswersIsRejectedAtTheNinetyFirstTick) {
    unsigned int invite = 0;
    ASSERT_EQ(m_online.InviteUsers(List({"u1", "u2", "u3"}), Aliases({{"phone", "1"}}), "g", "x", &invite), S_OK);
    ASSERT_EQ(invite, 1u);
    const std::string id = std::to_string(invite);
    m_online.ProcessBusinessCmd("GS", 14001, Json(R"({"seq_id":1,"user_id":"u1","result":0,"extend_info":"ok"})"));
    m_online.ProcessBusinessCmd("GS", 14001, Json(R"({"seq_id":1,"user_id":"u3","result":1})"));
    m_online.ProcessBusinessCmd("GS", 14001, Json(R"({"seq_id":1,"user_id":"u4","result":6})"));
    m_online.ProcessBusinessCmd("GS", 14001, Json(R"({"seq_id":50,"user_id":"z","result":0})"));
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"accepted u1 1 ok", "rejected u3 1 0 null",
                                                           "rejected u4 1 1 null", "accepted z 50 null"}));
    // Withdrawing the invitation leaves it waiting for the ones who did not answer.
    m_online.CancelInvite(List({"u2"}), Aliases({}), invite);
    Ticks(90);
    EXPECT_TRUE(m_listener.Take().empty());
    Ticks(1);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"rejected u2 1 2 "}));
    Ticks(100);
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(OnlineBusinessTest, SentInvitationsExpireOnePerTick) {
    m_online.InviteUsers(List({"a"}), Aliases({}), "g", "", nullptr);
    m_online.InviteUsers(List({"b"}), Aliases({}), "g", "", nullptr);
    Ticks(91);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"rejected a 1 2 "}));
    Ticks(1);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"rejected b 2 2 "}));
}

TEST_F(OnlineBusinessTest, ReceivedInvitationsDueTogetherExpireOnConsecutiveTicks) {
    Income("host1", 10, "g1");
    Income("host2", 11, "g2");
    m_listener.Take();
    Ticks(90);
    EXPECT_TRUE(m_listener.Take().empty());
    Ticks(1);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"canceled host1 10 2"}));
    Ticks(1);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"canceled host2 11 2"}));
}

TEST_F(OnlineBusinessTest, ARepeatedInvitationUpdatesItsGroupAndIsReportedAgain) {
    Income("host", 5, "old");
    Income("host", 5, "new");
    Income("other", 5, "third");  // another inviter with the same id is another invitation
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"income host 5 old e", "income host 5 new e",
                                                           "income other 5 third e"}));
    EXPECT_EQ(m_online.AcceptInvite("host", 5, "yes"), S_OK);
    EXPECT_EQ(m_conn.Last(),
              R"({"business":"GS","id":14003,"seq_id":5,"user_id":"host","group_id":"new","operate":0,"extend_info":"yes"})");
    // The invitation is taken by id alone: the next answer for id 5 finds the other inviter's.
    m_online.RejectInvite("host", 5, "");
    EXPECT_NE(m_conn.Last().find(R"("group_id":"third")"), std::string::npos) << m_conn.Last();
    m_online.RejectInvite("host", 5, "");
    EXPECT_NE(m_conn.Last().find(R"("group_id":"")"), std::string::npos) << m_conn.Last();
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"rejecttinvite not found gropuid  userid:host, inviteid:5"}));
}

TEST_F(OnlineBusinessTest, AcceptingAnExpiredInvitationSendsAnEmptyGroup) {
    Income("alice", 5, "room");
    Ticks(91);
    m_listener.Take();
    EXPECT_EQ(m_online.AcceptInvite("alice", 5, nullptr), S_OK);
    EXPECT_EQ(m_conn.Last(),
              R"({"business":"GS","id":14003,"seq_id":5,"user_id":"alice","group_id":"","operate":0,"extend_info":""})");
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"acceptinvite not found gropuid  userid:alice, inviteid:5"}));
}

TEST_F(OnlineBusinessTest, NoticesEndReceivedInvitations) {
    Income("h", 1, "g");
    Income("h", 2, "g");
    m_listener.Take();
    EXPECT_TRUE(m_online.ProcessBusinessCmd("GS", 14004, Json(R"({"seq_id":1,"user_id":"h"})")));
    EXPECT_TRUE(m_online.ProcessBusinessCmd("GS", 14008, Json(R"({"seq_id":2})")));
    EXPECT_TRUE(m_online.ProcessBusinessCmd("GS", 14008, Json(R"({"seq_id":3,"user_id":"x"})")));
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"canceled h 1 1", "canceled null 2 0", "canceled x 3 0"}));
    Ticks(200);
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(OnlineBusinessTest, NothingExpiresAfterLogout) {
    Income("h", 1, "g");
    m_online.InviteUsers(List({"u"}), Aliases({}), "g", "", nullptr);
    m_listener.Take();
    Ticks(50);
    m_online.OnLogouted();
    Ticks(200);
    EXPECT_TRUE(m_listener.Take().empty());
}

// A listener that answers the very invitation whose expiry it is told about.
class Answerer : public OnlineRecorder {
public:
    OnlineBusinessImpl* online = nullptr;
    void OnInviteCanceled(const char* inviter, unsigned int id, avcore::ZbpInviteCancelReason reason) override {
        OnlineRecorder::OnInviteCanceled(inviter, id, reason);
        online->AcceptInvite(inviter, id, "");
    }
};

TEST_F(OnlineBusinessTest, AListenerMayAnswerFromInsideAnExpiryReport) {
    Answerer answerer;
    answerer.online = &m_online;
    m_online.AddListener(&answerer);
    Income("h", 1, "g1");
    Income("h", 2, "g2");
    answerer.Take();
    Ticks(91);
    EXPECT_EQ(answerer.Take(), (std::vector<std::string>{"canceled h 1 2"}));
    EXPECT_NE(m_conn.Last().find(R"("seq_id":1,"user_id":"h","group_id":"")"), std::string::npos) << m_conn.Last();
    Ticks(1);
    EXPECT_EQ(answerer.Take(), (std::vector<std::string>{"canceled h 2 2"}));
}

}  // namespace
