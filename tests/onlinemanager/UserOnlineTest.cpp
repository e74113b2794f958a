// User status and invitations over the real presence business and a recording connection:
// paged refreshes, terminal changes, invitations in batches mapped back to one invitation, and
// answers to received invitations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/OnlineBusinessImpl.h"
#include "onlinemanager/OnlineLog.h"
#include "onlinemanager/UserOnlineImp.h"
#include "support/CaptureLogMgr.h"
#include "tests/ZODudu/wmultiavmp/zbp_port/RecordingConnection.h"

namespace {

using onlinemanager::InviteData;
using onlinemanager::UserOnlineImp;
using onlinemanager::UserOnlineInfo;
using zbptest::Json;

std::string Ids(const std::vector<uint32_t>& ids) {
    std::string s;
    for (uint32_t id : ids) {
        if (!s.empty()) s += ",";
        s += std::to_string(id);
    }
    return s;
}

// Records every call as one line of text.
class Recorder : public onlinemanager::IUserOnlineNotify {
public:
    std::vector<std::string> calls;
    void OnUserStatusChanged(const std::vector<uint32_t>& ids) override { calls.push_back("changed " + Ids(ids)); }
    void OnRefreshUserStatusFinished(uint32_t requestId, onlinemanager::ErrCode code) override {
        calls.push_back("finished " + std::to_string(requestId) + " " + std::to_string(code));
    }
    void OnInviteIncome(uint32_t inviter, uint32_t inviteId, const InviteData& data) override {
        calls.push_back("income " + std::to_string(inviter) + " " + std::to_string(inviteId) + " code " +
                        std::to_string(data.inviteCode) + " from " + data.inviter.userName);
    }
    void OnInviteAccepted(uint32_t user, uint32_t inviteId) override {
        calls.push_back("accepted " + std::to_string(user) + " " + std::to_string(inviteId));
    }
    void OnInviteRejected(uint32_t user, uint32_t inviteId, int32_t reason) override {
        calls.push_back("rejected " + std::to_string(user) + " " + std::to_string(inviteId) + " " +
                        std::to_string(reason));
    }
    void OnAbandonInvite(uint32_t user, uint32_t inviteId, int32_t reason) override {
        calls.push_back("abandon " + std::to_string(user) + " " + std::to_string(inviteId) + " " +
                        std::to_string(reason));
    }
    void OnQueryUserStatus(const UserOnlineInfo&) override { calls.push_back("query"); }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// A connection that can answer from inside a send, before the sender has its request id back.
class AnsweringConnection : public zbptest::RecordingConnection {
public:
    HRESULT SendBusinessCmd(const rapidjson::Document& doc) override {
        const HRESULT hr = RecordingConnection::SendBusinessCmd(doc);
        if (onSend) {
            const std::function<void()> answer = std::move(onSend);
            onSend = nullptr;
            answer();
        }
        return hr;
    }
    std::function<void()> onSend;
};

class UserOnlineTest : public ::testing::Test {
public:
    static constexpr uint32_t kSelf = 1000;

    void SetUp() override {
        onlinemanager::g_onlineLog.Bind(&m_log, zmtest::CaptureLogMgr::kLoggerId);
        m_user.InitModel();
        m_user.AddNotify(&m_rec);
        m_user.SetLoginUser(kSelf, zbmeeting::TerminalType(3));
    }
    void TearDown() override {
        m_user.UninitModel();
        onlinemanager::g_onlineLog.Bind(nullptr, 0);
    }

    void Deliver(const char* business, int id, const std::string& json) {
        ASSERT_TRUE(m_online.ProcessBusinessCmd(business, id, Json(json)));
    }
    // One page of a company refresh: users as {"uid", [[mutex, state, custom]...]}.
    void CompanyPage(unsigned seq, int total, int cur, const std::string& members) {
        Deliver("PS", 12120,
                R"({"seq_id":)" + std::to_string(seq) + R"(,"result":0,"page_info":{"total_pages":)" +
                    std::to_string(total) + R"(,"cur_page":)" + std::to_string(cur) + R"(},"member_state_list":[)" +
                    members + "]}");
    }
    static std::string Member(const char* uid, int state, const char* mutex = "pc", const char* custom = "") {
        return std::string(R"({"uid":")") + uid + R"(","online_info":[{"state":)" + std::to_string(state) +
               R"(,"mutex_type":")" + mutex + R"(","custom_state":")" + custom + R"("}]})";
    }
    void Terminal(const char* uid, int operation, const char* mutex, const char* custom, const char* extend) {
        Deliver("PS", 12123,
                std::string(R"({"user_id":")") + uid + R"(","operation":)" + std::to_string(operation) +
                    R"(,"mutex_type":")" + mutex + R"(","custom_state":")" + custom + R"(","extend_info":")" + extend +
                    R"("})");
    }
    // "id:status:type/custom+type/custom" of each user, as the table reads.
    std::string Status(const std::vector<uint32_t>& ids) {
        std::string s;
        EXPECT_TRUE(m_user.QueryUserStatus(ids, [&](const UserOnlineInfo& info) {
            s += std::to_string(info.userId) + ":" + std::to_string(info.status) + ":";
            for (const auto& t : info.terminalInfos)
                s += t.mutexTerminal + "/" + std::to_string(t.terminalType) + "/" + t.customInfo + "+";
            s += " ";
        }));
        return s;
    }
    void Income(const char* inviter, unsigned id, const std::string& extend = "") {
        std::string escaped;
        for (char c : extend) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        Deliver("GS", 14002,
                std::string(R"({"seq_id":)") + std::to_string(id) + R"(,"user_id":")" + inviter +
                    R"(","group_id":"g","extend_info":")" + escaped + R"("})");
    }
    void Answer(unsigned batch, uint32_t user, int result) {
        Deliver("GS", 14001,
                R"({"seq_id":)" + std::to_string(batch) + R"(,"user_id":")" + std::to_string(user) + R"(","result":)" +
                    std::to_string(result) + "}");
    }
    static std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < count; ++i) ids.push_back(first + i);
        return ids;
    }

    AnsweringConnection m_conn;
    zbp_port::OnlineBusinessImpl m_online{&m_conn};
    avcore::IZbpOnline* m_business = &m_online;
    UserOnlineImp m_user{m_business};
    Recorder m_rec;
    zmtest::CaptureLogMgr m_log;
};

// ---- status ----

TEST_F(UserOnlineTest, ACompanyRefreshChangesTheTableOnlyOnItsLastPage) {
    Terminal("7", 1, "pc", "busy", "");
    Terminal("8", 1, "pc", "", "");
    m_rec.Take();
    uint32_t request = 0;
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
    EXPECT_EQ(request, 1u);
    EXPECT_EQ(m_conn.Last(), R"({"business":"PS","id":12119,"seq_id":1})");

    CompanyPage(request, 3, 0, Member("1", 1) + "," + Member("7", 1, "pc", "busy"));
    CompanyPage(request, 3, 1, Member("2", 0));
    EXPECT_TRUE(m_rec.Take().empty());
    EXPECT_EQ(Status({1, 7, 8}), "1:0: 7:1:pc/0/busy+ 8:1:pc/0/+ ");
    // Last page: 1 and 2 are new, 3 online; 7 unchanged; 8 was online and is missing.
    CompanyPage(request, 3, 2, Member("3", 1, "tv"));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 1,2,3,8", "finished 1 0"}));
    EXPECT_EQ(Status({1, 2, 3, 7, 8}), "1:1:pc/0/+ 2:0:pc/0/+ 3:1:tv/0/+ 7:1:pc/0/busy+ 8:0: ");

    // The same refresh again changes nothing.
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
    CompanyPage(request, 1, 0, Member("1", 1) + "," + Member("2", 0) + "," + Member("3", 1, "tv") + "," +
                                   Member("7", 1, "pc", "busy"));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed ", "finished 2 0"}));
    // A custom state change of an online user is a change; an offline user missing is none.
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
    CompanyPage(request, 1, 0,
                Member("1", 1, "pc", "away") + "," + Member("3", 1, "tv") + "," + Member("7", 1, "pc", "busy"));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 1", "finished 3 0"}));
    // A refresh nobody asked for changes nothing and is counted.
    CompanyPage(77, 1, 0, Member("1", 0));
    EXPECT_TRUE(m_rec.Take().empty());
    EXPECT_EQ(Status({1}), "1:1:pc/0/away+ ");
    EXPECT_EQ(m_user.DroppedStatusPages(), 1u);
}

// Two refreshes under way at once (the one after login and the bridge's own) answer page by page in
// turns: each rebuilds the table from its own pages only.
TEST_F(UserOnlineTest, EachRefreshGathersItsOwnPages) {
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&first));
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&second));
    CompanyPage(first, 2, 0, Member("5", 1));
    CompanyPage(second, 2, 0, Member("5", 1));
    CompanyPage(first, 2, 1, Member("6", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 5,6", "finished 1 0"}));
    CompanyPage(second, 2, 1, Member("6", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed ", "finished 2 0"}));
    EXPECT_EQ(Status({5, 6}), "5:1:pc/0/+ 6:1:pc/0/+ ");
    // A page number past the last one ends the refresh like its last page.
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&first));
    CompanyPage(first, 2, 2147483647, Member("5", 1) + "," + Member("6", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed ", "finished 3 0"}));
    // A refresh that fails on its last page leaves nothing of its first pages to a later one.
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&first));
    CompanyPage(first, 2, 0, Member("7", 1));
    Deliver("PS", 12120, R"({"seq_id":4,"result":5,"page_info":{"total_pages":2,"cur_page":1}})");
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&first));
    CompanyPage(first, 1, 0, Member("5", 1) + "," + Member("6", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"finished 4 302", "changed ", "finished 5 0"}));
    EXPECT_EQ(Status({7}), "7:0: ");
}

// Refreshes cut after their first page by a logout or a reconnection, and pages of refreshes
// nobody asked for, leave nothing in the cache; a cut refresh's late last page changes nothing.
TEST_F(UserOnlineTest, CutRefreshesAndPagesNobodyAskedForLeaveNothingCached) {
    std::string members;
    for (int i = 1; i <= 20; ++i) members += (i > 1 ? "," : "") + Member(std::to_string(100 + i).c_str(), 1);
    size_t most = 0;
    uint32_t request = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
        CompanyPage(request, 2, 0, members);
        most = std::max(most, m_user.CachedStatusRecords());
        if (i % 2 == 0)
            m_user.LogoutedNotify();
        else
            m_user.ReconnectSucessNotify();  // with a refresh of its own, still unanswered
        ASSERT_EQ(m_user.CachedStatusRecords(), 0u) << i;
    }
    EXPECT_EQ(most, 20u);
    EXPECT_EQ(m_conn.Sent().size(), 1500u);
    // The last page of the last cut refresh comes after all: taken by nobody.
    CompanyPage(request, 2, 1, Member("7", 0));
    EXPECT_EQ(m_user.DroppedStatusPages(), 1u);
    for (int i = 0; i < 1000; ++i) {
        CompanyPage(5000 + i, 2, 0, members);
        ASSERT_EQ(m_user.CachedStatusRecords(), 0u) << i;
    }
    EXPECT_EQ(m_user.DroppedStatusPages(), 1001u);
    // Each cut refresh was told it ended, once, with 30; nothing else was heard.
    const auto heard = m_rec.Take();
    EXPECT_EQ(heard.size(), 1000u);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [](const std::string& h) { return h.rfind("finished ", 0) == 0 && h.size() > 3 && h.substr(h.size() - 3) == " 30"; }),
              1000);
    // Nothing of the cut refreshes or of those nobody asked for reached the table.
    EXPECT_EQ(Status({7, 101}), "7:0: 101:0: ");
    EXPECT_NE(m_log.Lines().back().find("nobody asked for, dropped (1001 so far)"), std::string::npos)
        << m_log.Lines().back();
}

// More refreshes under way than the cache keeps: the oldest is dropped (logged) and its later
// pages are not taken; the newest finish as usual.
TEST_F(UserOnlineTest, TheCacheDropsTheOldestRefreshBeyondItsBound) {
    const size_t bound = onlinemanager::UserStatusManager::kMaxCachedRefreshes;
    std::vector<uint32_t> requests;
    for (size_t i = 0; i < bound + 2; ++i) {
        uint32_t request = 0;
        ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
        requests.push_back(request);
        CompanyPage(request, 2, 0, Member("5", 1) + "," + Member("6", 1));
    }
    EXPECT_EQ(m_user.CachedStatusRecords(), 2 * bound);
    const auto lines = m_log.Lines();
    for (uint32_t dropped : {requests[0], requests[1]})
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Status refresh " + std::to_string(dropped) + " dropped, the cache is full.\n"),
                  lines.end())
            << dropped;
    // Those who asked hear the dropped refreshes failed; their late pages tell nothing more.
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"finished " + std::to_string(requests[0]) + " 302",
                                                      "finished " + std::to_string(requests[1]) + " 302"}));
    CompanyPage(requests[0], 2, 1, Member("8", 1));
    EXPECT_TRUE(m_rec.Take().empty());
    CompanyPage(requests.back(), 2, 1, Member("8", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 5,6,8", "finished " + std::to_string(requests.back()) + " 0"}));
    EXPECT_EQ(m_user.CachedStatusRecords(), 2 * (bound - 1));

    // The bound on records: a refresh that would pass it pushes the oldest out.
    onlinemanager::UserStatusManager manager(nullptr);
    WBASELIB::Vector<avcore::ZbpUserInfo> page;
    for (uint32_t i = 0; i < 1000; ++i) {
        avcore::ZbpUserInfo user;
        user.user_id = std::to_string(i).c_str();
        page.Add(user);
    }
    const size_t pages = onlinemanager::UserStatusManager::kMaxCachedUsers / 1000;
    for (size_t i = 0; i < pages; ++i) EXPECT_TRUE(manager.Cache(1, page).empty());
    EXPECT_EQ(manager.Cache(2, page), std::vector<uint32_t>{1});
    EXPECT_EQ(manager.CachedUsers(), 1000u);
    EXPECT_EQ(manager.CachedRefreshes(), std::vector<uint32_t>{2});
}

// A company refresh asked for ends once, whatever ends it: a refresh cut by a logout or a
// reconnection, or pushed out of the cache, is told finished with an error; its late pages
// change nothing and tell nothing.
TEST_F(UserOnlineTest, EveryCompanyRefreshAskedForIsToldItEnded) {
    struct Case {
        const char* name;
        std::function<void(UserOnlineTest&)> cut;
        int code;
    };
    const std::vector<Case> cases = {
        {"logout", [](UserOnlineTest& t) { t.m_user.LogoutedNotify(); }, 30},
        {"reconnection started", [](UserOnlineTest& t) { t.m_user.ReconnectStartNotify(); }, 30},
        {"reconnected", [](UserOnlineTest& t) { t.m_user.ReconnectSucessNotify(); }, 30},
        {"pushed out of the cache",
         [](UserOnlineTest& t) {
             for (size_t i = 0; i < onlinemanager::UserStatusManager::kMaxCachedRefreshes; ++i) {
                 uint32_t other = 0;
                 ASSERT_TRUE(t.m_user.RefreshCompanyUserStatus(&other));
                 t.CompanyPage(other, 2, 0, Member("6", 1));
             }
         },
         302},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_user.LogoutedNotify();
        m_rec.Take();
        uint32_t request = 0;
        ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
        CompanyPage(request, 2, 0, Member("5", 1));
        k.cut(*this);
        const auto heard = m_rec.Take();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "finished " + std::to_string(request) + " " + std::to_string(k.code)), 1)
            << ::testing::PrintToString(heard);
        CompanyPage(request, 2, 1, Member("7", 1));
        EXPECT_TRUE(m_rec.Take().empty());
        EXPECT_EQ(Status({5, 7}), "5:0: 7:0: ");
    }
    // Cut while its call is still under way (the connection goes as the request is sent): it is
    // told it ended all the same, and its pages are not taken.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + ", during the call");
        if (k.code != 30) continue;
        m_user.LogoutedNotify();
        m_rec.Take();
        m_conn.onSend = [&] { k.cut(*this); };
        uint32_t request = 0;
        ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
        const auto heard = m_rec.Take();
        EXPECT_EQ(heard, std::vector<std::string>{"finished " + std::to_string(request) + " 30"});
        CompanyPage(request, 1, 0, Member("7", 1));
        EXPECT_TRUE(m_rec.Take().empty());
        EXPECT_EQ(Status({7}), "7:0: ");
    }
}

// The answer may come before the call that asked for it has returned its id.
TEST_F(UserOnlineTest, AnAnswerBeforeItsRequestReturnedIsTaken) {
    m_conn.onSend = [this] { CompanyPage(1, 1, 0, Member("5", 1)); };
    uint32_t request = 0;
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 5", "finished 1 0"}));
    m_conn.onSend = [this] { Deliver("PS", 12001, R"({"seq_id":2,"result":0,"user_info":[]})"); };
    ASSERT_TRUE(m_user.RefreshUserStatus({5}, &request));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 5"}));
    EXPECT_EQ(Status({5}), "5:0: ");
    // First page early, last page after the call.
    m_conn.onSend = [this] { CompanyPage(3, 2, 0, Member("6", 1)); };
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
    EXPECT_TRUE(m_rec.Take().empty());
    CompanyPage(3, 2, 1, Member("7", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 6,7", "finished 3 0"}));
    EXPECT_EQ(m_user.DroppedStatusPages(), 0u);
    EXPECT_EQ(m_user.CachedStatusRecords(), 0u);
}

TEST_F(UserOnlineTest, AFailedRefreshEndsThePendingRequestAndKeepsTheTable) {
    Terminal("7", 1, "pc", "", "");
    m_rec.Take();
    uint32_t request = 0;
    ASSERT_TRUE(m_user.RefreshCompanyUserStatus(&request));
    Deliver("PS", 12120, R"({"seq_id":1,"result":5})");
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"finished 1 302"}));
    EXPECT_EQ(Status({7}), "7:1:pc/0/+ ");
    // A refresh of chosen users is not pending: its end is not reported. Its answer changes only
    // the users asked for: those it names, and an online one it leaves out reads offline.
    Terminal("9", 1, "pc", "", "");
    m_rec.Take();
    uint32_t users = 0;
    ASSERT_TRUE(m_user.RefreshUserStatus({9, 4294967295u}, &users));
    EXPECT_EQ(m_conn.Last(), R"({"business":"PS","id":12002,"user_ids":["9","4294967295"],"seq_id":2})");
    EXPECT_EQ(users, 2u);
    Deliver("PS", 12001, R"({"seq_id":2,"result":0,"user_info":[{"user_id":"4294967295","mutex_types":["pc"]}]})");
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 4294967295,9"}));
    EXPECT_EQ(Status({4294967295u, 7, 9}), "4294967295:1:pc/0/+ 7:1:pc/0/+ 9:0: ");
}

TEST_F(UserOnlineTest, TerminalChanges) {
    struct Step {
        const char* uid;
        int operation;  // 0 logout, 1 login
        const char* mutex;
        const char* custom;
        const char* extend;
        const char* reported;  // null: no change reported
        const char* status;    // the user's record afterwards
    };
    const Step steps[] = {
        {"42", 1, "pc", "", R"({\"tt\":3})", "changed 42", "42:1:pc/3/+ "},
        {"42", 1, "pc", "", R"({\"tt\":6})", nullptr, "42:1:pc/3/+ "},  // the terminal type alone
        {"42", 1, "pc", "busy", R"({\"tt\":6})", "changed 42", "42:1:pc/6/busy+ "},
        {"42", 1, "phone", "", "", "changed 42", "42:1:pc/6/busy+phone/0/+ "},
        {"42", 0, "pc", "busy", "", "changed 42", "42:1:pc/0/busy+phone/0/+ "},
        {"42", 0, "phone", "", "", "changed 42", "42:0:pc/0/busy+phone/0/+ "},
        {"x42", 1, "pc", "", "", nullptr, "42:0:pc/0/busy+phone/0/+ "},  // no digit first: ignored
        {"4294967296", 1, "pc", "", "", "changed 0", "42:0:pc/0/busy+phone/0/+ "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.uid) + " " + s.mutex + " " + s.custom + " " + s.extend);
        Terminal(s.uid, s.operation, s.mutex, s.custom, s.extend);
        EXPECT_EQ(m_rec.Take(), s.reported ? std::vector<std::string>{s.reported} : std::vector<std::string>{});
        EXPECT_EQ(Status({42}), s.status);
    }
    // A logout empties the table.
    m_user.LogoutedNotify();
    EXPECT_EQ(Status({42}), "42:0: ");
}

TEST_F(UserOnlineTest, LoginAndReconnectionRefreshTheCompanyWithoutWaitingForIt) {
    m_user.LoginResultNotify(avcore::ZBP_PORT_CONNECT_FAIL);
    EXPECT_TRUE(m_conn.Sent().empty());
    m_user.LoginResultNotify(avcore::ZBP_PORT_OK);
    m_user.ReconnectSucessNotify();
    EXPECT_EQ(m_conn.Sent(), (std::vector<std::string>{R"({"business":"PS","id":12119,"seq_id":1})",
                                                       R"({"business":"PS","id":12119,"seq_id":2})"}));
    // The reconnection's refresh is the one taken; the login's, cut by the reconnection, is not.
    CompanyPage(1, 1, 0, Member("5", 1));
    EXPECT_TRUE(m_rec.Take().empty());
    EXPECT_EQ(m_user.DroppedStatusPages(), 1u);
    CompanyPage(2, 1, 0, Member("5", 1));
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"changed 5"}));
    m_conn.sendResult = E_FAIL;
    m_user.LoginResultNotify(avcore::ZBP_PORT_OK);
    EXPECT_EQ(m_log.Lines().back(), "First refresh company user status failed.\n");
}

TEST_F(UserOnlineTest, RequestsThatCannotGoOut) {
    uint32_t id = 0;
    char buffer[8];
    // Null outputs and empty inputs.
    EXPECT_FALSE(m_user.RefreshCompanyUserStatus(nullptr));
    EXPECT_FALSE(m_user.RefreshUserStatus({1}, nullptr));
    EXPECT_FALSE(m_user.RefreshUserStatus({}, &id));
    EXPECT_FALSE(m_user.InviteUsers({1}, InviteData{}, nullptr));
    EXPECT_FALSE(m_user.InviteUsers({}, InviteData{}, &id));
    EXPECT_FALSE(m_user.QueryUserStatus({1}, nullptr));
    EXPECT_FALSE(m_user.GetSelfCustomInfo(nullptr, 8));
    EXPECT_FALSE(m_user.GetSelfCustomInfo(buffer, 0));
    EXPECT_FALSE(m_user.AbandonInvite(12345, {}));  // no such invitation: nothing to cancel
    EXPECT_TRUE(m_conn.Sent().empty());

    // Not logged in: every request is refused with a log line.
    m_user.SetLoginUser(0, zbmeeting::TerminalType(0));
    m_log.Clear();
    EXPECT_FALSE(m_user.RefreshCompanyUserStatus(&id));
    EXPECT_FALSE(m_user.RefreshUserStatus({1}, &id));
    EXPECT_FALSE(m_user.SetSelfCustomInfo("x"));
    EXPECT_FALSE(m_user.InviteUsers({1}, InviteData{}, &id));
    EXPECT_FALSE(m_user.AcceptInvite(1, 1, true));
    EXPECT_FALSE(m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(1), {}));
    EXPECT_FALSE(m_user.AbandonInvite(1, {}));
    EXPECT_TRUE(m_conn.Sent().empty());
    const auto lines = m_log.Lines();
    for (const char* op : {"RefreshCompanyUserStatus", "RefreshUserStatus", "SetSelfCustomInfo", "InviteUsers",
                           "AcceptInvite", "RejectAllInvite", "AbandonInvite"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(op) + " call failed, current not logged in.\n"),
                  lines.end())
            << op;

    // Without the business nothing is asked of anybody.
    m_user.SetLoginUser(kSelf, zbmeeting::TerminalType(3));
    m_business = nullptr;
    EXPECT_FALSE(m_user.RefreshCompanyUserStatus(&id));
    EXPECT_FALSE(m_user.InviteUsers({1}, InviteData{}, &id));
    EXPECT_FALSE(m_user.SetSelfCustomInfo("x"));
    m_business = &m_online;

    // A refused send fails the request; a company refresh's id stays pending all the same.
    m_conn.sendResult = E_FAIL;
    EXPECT_FALSE(m_user.SetSelfCustomInfo("x"));
    EXPECT_FALSE(m_user.RefreshUserStatus({1}, &id));
    EXPECT_FALSE(m_user.AcceptInvite(1, 1, false));
    id = 0;
    EXPECT_FALSE(m_user.InviteUsers({1}, InviteData{}, &id));
    EXPECT_EQ(id, 0u);
}

TEST_F(UserOnlineTest, SelfCustomInfoIsSentAndReadBackCutAtACharacterBoundary) {
    ASSERT_TRUE(m_user.SetSelfCustomInfo("ab\xC3\xA9z"));  // "abéz"
    EXPECT_EQ(m_conn.Last(), "{\"business\":\"PS\",\"id\":12006,\"custom_state\":\"ab\xC3\xA9z\"}");
    const std::pair<uint32_t, std::string> cases[] = {
        {1, ""}, {3, "ab"}, {4, "ab"}, {5, "ab\xC3\xA9"}, {6, "ab\xC3\xA9z"}, {64, "ab\xC3\xA9z"}};
    for (const auto& [size, text] : cases) {
        char buffer[64];
        std::memset(buffer, 'X', sizeof buffer);
        ASSERT_TRUE(m_user.GetSelfCustomInfo(buffer, size));
        EXPECT_EQ(std::string(buffer), text) << size;
    }
}

// ---- sent invitations ----

TEST_F(UserOnlineTest, FortyFiveInviteesGoInThreeBatchesUnderTheFirstBatchsId) {
    InviteData data;
    data.inviteCode = 555;
    uint32_t invite = 0;
    std::vector<uint32_t> users = Range(1, 45);
    ASSERT_TRUE(m_user.InviteUsers(users, data, &invite));
    const auto sent = m_conn.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(invite, 1u);
    const std::pair<int, int> batches[] = {{1, 20}, {21, 40}, {41, 45}};
    for (int b = 0; b < 3; ++b) {
        std::string callees;
        for (int u = batches[b].first; u <= batches[b].second; ++u) {
            if (!callees.empty()) callees += ",";
            callees += R"({"user_id":")" + std::to_string(u) + "\"}";
        }
        EXPECT_NE(sent[b].find(R"("seq_id":)" + std::to_string(b + 1) + R"(,"group_id":"555","callee_info":[)" +
                               callees + "]"),
                  std::string::npos)
            << sent[b];
        EXPECT_NE(sent[b].find(R"(\"method\":\"InviteUser\")"), std::string::npos) << sent[b];
    }
    // Answers from any batch are reported under the invitation's id; unknown batches as 0xFFFFFFFF.
    Answer(3, 44, 0);
    Answer(2, 21, 1);
    Answer(9, 3, 0);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"accepted 44 1", "rejected 21 1 0", "accepted 3 4294967295"}));
    // The third batch's last answer removes it: a later answer from it is unknown.
    Answer(3, 41, 0);
    Answer(3, 42, 0);
    Answer(3, 43, 1);
    Answer(3, 45, 0);
    Answer(3, 41, 0);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"accepted 41 1", "accepted 42 1", "rejected 43 1 0",
                                                      "accepted 45 1", "accepted 41 4294967295"}));
    // A new invitation replaces the tables of the last one.
    ASSERT_TRUE(m_user.InviteUsers({7}, data, &invite));
    EXPECT_EQ(invite, 4u);
    Answer(1, 2, 0);
    Answer(4, 7, 0);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"accepted 2 4294967295", "accepted 7 4"}));
}

TEST_F(UserOnlineTest, InvitingOneselfSendsNothingAndTellsTheLocalUser) {
    InviteData data;
    data.inviteCode = 9;
    data.inviter.userName = "me";
    uint32_t invite = 333;
    ASSERT_TRUE(m_user.InviteUsers({kSelf}, data, &invite));
    EXPECT_TRUE(m_conn.Sent().empty());
    EXPECT_EQ(invite, 333u);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"income 1000 333 code 9 from me"}));
    // With others: they are invited, and the local user hears of it under the invitation's id.
    ASSERT_TRUE(m_user.InviteUsers({5, kSelf, 6}, data, &invite));
    EXPECT_EQ(m_conn.Sent().size(), 1u);
    EXPECT_NE(m_conn.Last().find(R"("callee_info":[{"user_id":"5"},{"user_id":"6"}])"), std::string::npos);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"income 1000 1 code 9 from me"}));
}

// A connection that refuses every send after the first few.
class RefusingConnection : public zbptest::RecordingConnection {
public:
    explicit RefusingConnection(int accepted) : m_left(accepted) {}
    HRESULT SendBusinessCmd(const rapidjson::Document& doc) override {
        if (m_left-- <= 0) return E_FAIL;
        return RecordingConnection::SendBusinessCmd(doc);
    }

private:
    int m_left;
};

TEST(UserOnlineInviteTest, AFailingBatchStopsTheInvitationAndKeepsTheBatchesSent) {
    RefusingConnection conn(1);
    zbp_port::OnlineBusinessImpl online(&conn);
    avcore::IZbpOnline* business = &online;
    UserOnlineImp user(business);
    Recorder rec;
    user.InitModel();
    user.AddNotify(&rec);
    user.SetLoginUser(1000, zbmeeting::TerminalType(3));
    uint32_t invite = 0;
    EXPECT_FALSE(user.InviteUsers({5, 1000, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
                                  InviteData{}, &invite));
    EXPECT_EQ(invite, 0u);
    EXPECT_EQ(conn.Sent().size(), 1u);
    // No word to the local user of an invitation that failed; the first batch's answers still map.
    EXPECT_TRUE(rec.Take().empty());
    ASSERT_TRUE(online.ProcessBusinessCmd("GS", 14001, Json(R"({"seq_id":1,"user_id":"5","result":0})")));
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"accepted 5 1"}));
    user.UninitModel();
}

// A connection over which the first invitee of each batch answers before the send has returned, as
// an answer arriving on the business's thread may.
class EagerAnswerConnection : public zbptest::RecordingConnection {
public:
    zbp_port::OnlineBusinessImpl* business = nullptr;
    HRESULT SendBusinessCmd(const rapidjson::Document& doc) override {
        const HRESULT hr = RecordingConnection::SendBusinessCmd(doc);
        if (business != nullptr && doc["id"].GetInt() == 14000 && !doc["callee_info"].Empty()) {
            const std::string answer = R"({"seq_id":)" + std::to_string(doc["seq_id"].GetUint()) + R"(,"user_id":")" +
                                       doc["callee_info"][0]["user_id"].GetString() + R"(","result":0})";
            business->ProcessBusinessCmd("GS", 14001, Json(answer));
        }
        return hr;
    }
};

TEST(UserOnlineInviteTest, AnAnswerThatOvertakesItsBatchIsReportedUnderTheInvitation) {
    EagerAnswerConnection conn;
    zbp_port::OnlineBusinessImpl online(&conn);
    conn.business = &online;
    avcore::IZbpOnline* business = &online;
    UserOnlineImp user(business);
    Recorder rec;
    user.InitModel();
    user.AddNotify(&rec);
    user.SetLoginUser(1000, zbmeeting::TerminalType(3));
    std::vector<uint32_t> invitees;
    for (uint32_t u = 1; u <= 25; ++u) invitees.push_back(u);
    uint32_t invite = 0;
    ASSERT_TRUE(user.InviteUsers(invitees, InviteData{}, &invite));
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"accepted 1 1", "accepted 21 1"}));
    // The early answers were taken out of their batches: the rest of the second one still maps,
    // and its last answer ends it.
    for (uint32_t u = 22; u <= 25; ++u)
        ASSERT_TRUE(online.ProcessBusinessCmd(
            "GS", 14001, Json(R"({"seq_id":2,"user_id":")" + std::to_string(u) + R"(","result":0})")));
    ASSERT_TRUE(online.ProcessBusinessCmd("GS", 14001, Json(R"({"seq_id":2,"user_id":"22","result":0})")));
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"accepted 22 1", "accepted 23 1", "accepted 24 1",
                                                    "accepted 25 1", "accepted 22 4294967295"}));
    user.UninitModel();
}

TEST_F(UserOnlineTest, AbandoningAnInvitation) {
    uint32_t invite = 0;
    ASSERT_TRUE(m_user.InviteUsers(Range(1, 45), InviteData{}, &invite));
    m_conn.Clear();
    // Users in no batch: one empty cancel per batch, and the batches stay.
    ASSERT_TRUE(m_user.AbandonInvite(invite, {99}));
    auto sent = m_conn.Sent();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"({"business":"GS","id":14006,"seq_id":1,"group_id":"0","callee_info":[]})",
                        R"({"business":"GS","id":14006,"seq_id":2,"group_id":"0","callee_info":[]})",
                        R"({"business":"GS","id":14006,"seq_id":3,"group_id":"0","callee_info":[]})"}));
    // Some users: each batch's own, in its order; the third batch, now empty, leaves the tables.
    m_conn.Clear();
    ASSERT_TRUE(m_user.AbandonInvite(invite, {45, 2, 41, 42, 43, 44, 2}));
    sent = m_conn.Sent();
    std::sort(sent.begin(), sent.end());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].find(R"("seq_id":1,"group_id":"0","callee_info":[{"user_id":"2"}])"), std::string::npos);
    EXPECT_NE(sent[1].find(R"("seq_id":2,"group_id":"0","callee_info":[])"), std::string::npos);
    EXPECT_NE(sent[2].find(
                  R"("seq_id":3,"group_id":"0","callee_info":[{"user_id":"41"},{"user_id":"42"},{"user_id":"43"},)"
                  R"({"user_id":"44"},{"user_id":"45"}])"),
              std::string::npos);
    Answer(3, 41, 0);
    Answer(1, 2, 0);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"accepted 41 4294967295", "accepted 2 1"}));
    // Everyone: every remaining batch is cancelled with its waiting users; nothing maps after.
    m_conn.Clear();
    ASSERT_TRUE(m_user.AbandonInvite(invite, {}));
    sent = m_conn.Sent();
    std::sort(sent.begin(), sent.end());
    std::string first, second;
    for (uint32_t u : Range(1, 20))
        if (u != 2) first += R"({"user_id":")" + std::to_string(u) + R"("},)";
    for (uint32_t u : Range(21, 20)) second += R"({"user_id":")" + std::to_string(u) + R"("},)";
    first.pop_back();
    second.pop_back();
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"({"business":"GS","id":14006,"seq_id":1,"group_id":"0","callee_info":[)" + first + "]}",
                        R"({"business":"GS","id":14006,"seq_id":2,"group_id":"0","callee_info":[)" + second + "]}"}));
    EXPECT_FALSE(m_user.AbandonInvite(invite, {}));
    Answer(1, 1, 0);
    Answer(2, 21, 0);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"accepted 1 4294967295", "accepted 21 4294967295"}));
}

// ---- received invitations ----

TEST_F(UserOnlineTest, ReceivedInvitationsAreReadAnsweredAndCancelled) {
    onlinemanager::JsonSerialization json;
    InviteData data;
    data.inviteCode = 77;
    data.inviter.userName = "boss";
    Income("3000000000", 5, json.FormatInviteUserMsg(data));
    Income("12", 6, "not json");
    Income("abc", 7);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"income 3000000000 5 code 77 from boss", "income 12 6 code 0 from ",
                                                      "income 0 7 code 0 from "}));
    ASSERT_TRUE(m_user.AcceptInvite(3000000000u, 5, true));
    EXPECT_EQ(m_conn.Last(),
              R"({"business":"GS","id":14003,"seq_id":5,"user_id":"3000000000","group_id":"g","operate":0,)"
              R"("extend_info":"{\"version\":\"1.0\",\"method\":\"AcceptInvite\",\"params\":{\"terminal\":\"3\"}}"})");
    ASSERT_TRUE(m_user.AcceptInvite(12, 6, false));
    EXPECT_NE(m_conn.Last().find(R"("operate":1,"extend_info":"{\"version\":\"1.0\",\"method\":\"RejectInvite\",)"
                                 R"(\"params\":{\"terminal\":\"3\",\"mode\":17}}")"),
              std::string::npos)
        << m_conn.Last();
    // A cancel reaches the listeners only for an invitation still held: 5 (accepted, kept), 7;
    // 6 was declined, 8 never came.
    Deliver("GS", 14004, R"({"seq_id":5,"user_id":"3000000000"})");
    Deliver("GS", 14004, R"({"seq_id":6,"user_id":"12"})");
    Deliver("GS", 14008, R"({"seq_id":8,"user_id":"1"})");
    Deliver("GS", 14008, R"({"seq_id":7,"user_id":"abc"})");
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"abandon 3000000000 5 1", "abandon 0 7 0"}));
}

TEST_F(UserOnlineTest, RejectAllKeepsNoInvitationAndAnswersAllButTheKeptOnes) {
    Income("11", 1);
    Income("12", 2);
    Income("13", 3);
    m_rec.Take();
    m_conn.Clear();
    ASSERT_TRUE(m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(4), {2}));
    auto sent = m_conn.Sent();
    std::sort(sent.begin(), sent.end());
    const std::string message =
        R"("operate":1,"extend_info":"{\"version\":\"1.0\",\"method\":\"RejectInvite\",\"params\":{\"terminal\":\"3\",\"mode\":4}}"})";
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"({"business":"GS","id":14003,"seq_id":1,"user_id":"11","group_id":"g",)" + message,
                        R"({"business":"GS","id":14003,"seq_id":3,"user_id":"13","group_id":"g",)" + message}));
    auto calls = m_rec.Take();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"abandon 11 1 260", "abandon 13 3 260"}));
    // The kept one left the table too: its cancel is not reported, and nothing is left to reject.
    Deliver("GS", 14004, R"({"seq_id":2,"user_id":"12"})");
    m_conn.Clear();
    ASSERT_TRUE(m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(4), {}));
    EXPECT_TRUE(m_conn.Sent().empty());
    EXPECT_TRUE(m_rec.Take().empty());
    // Any reason the caller passes is carried, the reported one wrapping as 32 bits do.
    Income("14", 4);
    m_rec.Take();
    ASSERT_TRUE(m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(2147483647), {}));
    EXPECT_NE(m_conn.Last().find(R"(\"mode\":2147483647)"), std::string::npos) << m_conn.Last();
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"abandon 14 4 -2147483393"}));
}

// Invite ids are each inviter's own numbers: two inviters' invitations may share one, and each is
// answered, cancelled and rejected on its own.
TEST_F(UserOnlineTest, InvitationsOfTwoInvitersUnderOneIdAreKeptApart) {
    Income("11", 1);
    Income("12", 1);
    Income("13", 1);
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"income 11 1 code 0 from ", "income 12 1 code 0 from ",
                                                      "income 13 1 code 0 from "}));
    // 12 declines; 13's withdrawal ends only its own; a notice naming another inviter ends none.
    ASSERT_TRUE(m_user.AcceptInvite(12, 1, false));
    Deliver("GS", 14004, R"({"seq_id":1,"user_id":"13"})");
    Deliver("GS", 14004, R"({"seq_id":1,"user_id":"12"})");
    Deliver("GS", 14008, R"({"seq_id":1,"user_id":"99"})");
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"abandon 13 1 1"}));
    // 11's invitation is still held: it is rejected and reported.
    m_conn.Clear();
    ASSERT_TRUE(m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(4), {}));
    ASSERT_EQ(m_conn.Sent().size(), 1u);
    EXPECT_NE(m_conn.Last().find(R"("seq_id":1,"user_id":"11")"), std::string::npos) << m_conn.Last();
    EXPECT_EQ(m_rec.Take(), (std::vector<std::string>{"abandon 11 1 260"}));
}

// Refreshes asked for on the bridge's thread while the business's thread answers them (and
// pages nobody asked for), logs out and reconnects: each refresh asked for is told it ended
// exactly once, and nothing stays cached.
TEST_F(UserOnlineTest, EachRefreshEndsOnceWhileTheConnectionComesAndGoes) {
    constexpr unsigned kRounds = 400;
    class Finished : public onlinemanager::IUserOnlineNotify {
    public:
        void OnUserStatusChanged(const std::vector<uint32_t>&) override {}
        void OnRefreshUserStatusFinished(uint32_t requestId, onlinemanager::ErrCode) override {
            std::lock_guard<std::mutex> g(lock);
            ++ends[requestId];
        }
        void OnInviteIncome(uint32_t, uint32_t, const InviteData&) override {}
        void OnInviteAccepted(uint32_t, uint32_t) override {}
        void OnInviteRejected(uint32_t, uint32_t, int32_t) override {}
        void OnAbandonInvite(uint32_t, uint32_t, int32_t) override {}
        void OnQueryUserStatus(const UserOnlineInfo&) override {}
        std::mutex lock;
        std::map<uint32_t, int> ends;
    } finished;
    m_user.RmvNotify(&m_rec);
    m_user.AddNotify(&finished);
    std::thread business([&] {
        for (unsigned i = 1; i <= kRounds; ++i) {
            CompanyPage(i, 2, 0, Member(std::to_string(i % 13).c_str(), 1));
            if (i % 7 == 0) m_user.LogoutedNotify();
            if (i % 11 == 0) m_user.ReconnectSucessNotify();
            if (i % 5 == 0) m_user.ReconnectStartNotify();
            CompanyPage(i, 2, 1, Member(std::to_string(i % 17).c_str(), 1));
            CompanyPage(100000 + i, 1, 0, Member("3", 1));
        }
    });
    std::vector<uint32_t> asked;
    for (unsigned i = 0; i < kRounds; ++i) {
        uint32_t id = 0;
        if (m_user.RefreshCompanyUserStatus(&id)) asked.push_back(id);
    }
    business.join();
    m_user.LogoutedNotify();
    EXPECT_EQ(m_user.CachedStatusRecords(), 0u);
    m_user.RmvNotify(&finished);
    ASSERT_FALSE(asked.empty());
    std::lock_guard<std::mutex> g(finished.lock);
    for (uint32_t id : asked) EXPECT_EQ(finished.ends[id], 1) << id;
    EXPECT_EQ(finished.ends.size(), asked.size());
}

// The presence business calls in on its thread while the bridge queries and refreshes on its own.
TEST_F(UserOnlineTest, BusinessEventsAndBridgeCallsFromTwoThreads) {
    constexpr int kRounds = 300;
    m_user.RmvNotify(&m_rec);  // the recorder is for one thread
    std::thread business([&] {
        for (int i = 0; i < kRounds; ++i) {
            Terminal(std::to_string(i % 17).c_str(), i % 2, "pc", "", "");
            CompanyPage(unsigned(i + 100), 2, i % 2, Member(std::to_string(i % 13).c_str(), 1));
            Income(std::to_string(i).c_str(), unsigned(i));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        uint32_t id = 0;
        m_user.RefreshCompanyUserStatus(&id);
        Status(Range(0, 20));
        m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(1), {});
        m_user.SetSelfCustomInfo(std::to_string(i));
        char buffer[8];
        m_user.GetSelfCustomInfo(buffer, sizeof buffer);
    }
    business.join();
    m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(1), {});
    m_rec.Take();
    m_conn.Clear();
    m_user.RejectAllInvite(onlinemanager::RejectInvitationReason(1), {});
    EXPECT_TRUE(m_conn.Sent().empty());
}

}  // namespace
