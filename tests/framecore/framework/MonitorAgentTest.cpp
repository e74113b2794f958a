// The monitor agent inside a started framework, against a fake monitoring service on loopback.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "framecore/base/WTime.h"
#include "framecore/framework/FrameWorkDll.h"
#include "framecore/framework/LogJson.h"
#include "framecore/framework/startup/FrameWorkObject.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/framework/startup/MonitorAgent.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"
#include "tests/peers/monitor/FakeMonitorServer.h"

using zmtest::FakeMonitorServer;
using Msg = FakeMonitorServer::Message;

namespace {

class MonitorAgentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new fwtest::TempHome;
        previousMaker = FWSetSessionManagerMaker(&fwtest::MakeFakeSessionManager);
        IComponentFactory* f = nullptr;
        ASSERT_EQ(FWInitFrameWorkFromPath(false, L"", home->WideLogDir().c_str(), &f), S_OK);
        factory = f;
    }
    static void TearDownTestSuite() {
        FWReleaseFrameWork();
        FWSetSessionManagerMaker(previousMaker);
        delete home;
        home = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(factory->QueryInterface(IID_IMonitorAgent, reinterpret_cast<void**>(&agent)), S_OK);
        WBASELIB::TestClock::Install(false);
    }
    void TearDown() override {
        agent->Stop();
        agent->Release();
        WBASELIB::TestClock::Uninstall();
    }
    MonitorAgent* Impl() { return static_cast<MonitorAgent*>(agent); }
    bool Start() { return agent->Start("127.0.0.1", server.port(), "app-1", "tok-1", "user-1"); }
    bool WaitState(int state) {
        return zmtest::WaitUntil([&] { return Impl()->GetState() == state; }, std::chrono::milliseconds(30000));
    }
    // Moves the driven clock in small steps so the timer wheel sees every one of them.
    void AdvanceSeconds(int seconds) {
        for (int i = 0; i < seconds * 5; ++i) {
            WBASELIB::TestClock::Advance(200);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    // Moves the driven clock until pred holds, at most maxSeconds of driven time. A loaded
    // machine may let the wheel fall behind; the bound leaves room for that.
    bool AdvanceUntil(const std::function<bool()>& pred, int maxSeconds) {
        for (int s = 0; s < maxSeconds; ++s) {
            if (pred()) return true;
            AdvanceSeconds(1);
        }
        return zmtest::WaitUntil(pred, std::chrono::milliseconds(2000));
    }
    // Moves the driven clock in small steps for as long as the agent stays in state, at most
    // maxSeconds of driven time; true once it left. Used where the agent only waits for its
    // timer: from the next state on it works in real time, and a clock still moving while a
    // connection step is under way could run out that step's time-out on a loaded machine.
    bool AdvanceWhileIn(int state, int maxSeconds) {
        for (int i = 0; i < maxSeconds * 5; ++i) {
            if (Impl()->GetState() != state) return true;
            WBASELIB::TestClock::Advance(200);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return zmtest::WaitUntil([&] { return Impl()->GetState() != state; }, std::chrono::milliseconds(2000));
    }
    bool Seen(int conn, uint32_t id) {
        for (const auto& m : server.Messages())
            if (IdIs(m, conn, id)) return true;
        return false;
    }
    bool GoOnline() { return Start() && WaitState(MonitorAgent::STATE_ONLINE); }
    static bool IdIs(const Msg& m, int conn, uint32_t id) { return m.conn == conn && m.msgId == id; }

    static fwtest::TempHome* home;
    static PFN_SessionManagerMaker previousMaker;
    static IComponentFactory* factory;
    FakeMonitorServer server;
    IMonitorAgent* agent = nullptr;
};

fwtest::TempHome* MonitorAgentTest::home = nullptr;
PFN_SessionManagerMaker MonitorAgentTest::previousMaker = nullptr;
IComponentFactory* MonitorAgentTest::factory = nullptr;

TEST_F(MonitorAgentTest, WholePathFromLoadBalancerToReportsAndLogOut) {
    EXPECT_FALSE(agent->Put("early", "stats"));   // not started
    for (int i = 0; i < 4; ++i) {
        const char* a[4] = {"127.0.0.1", "app", "tok", "user"};
        a[i] = nullptr;
        EXPECT_FALSE(agent->Start(a[0], server.port(), a[1], a[2], a[3])) << "null argument " << i;
    }
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Start());   // already running
    ASSERT_TRUE(WaitState(MonitorAgent::STATE_ONLINE));

    auto msgs = server.Messages();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].conn, 1);
    EXPECT_EQ(msgs[0].msgId, 1u);
    EXPECT_EQ(msgs[0].json, R"({"msgId":1,"appid":"app-1","userid":"user-1","type":4})");
    EXPECT_EQ(msgs[1].conn, 2);   // the node is a second connection
    EXPECT_EQ(msgs[1].msgId, 2u);
    EXPECT_EQ(msgs[1].json, R"({"msgId":2,"appid":"app-1","token":"tok-1","userid":"user-1","type":4})");
    EXPECT_TRUE(server.WaitClosed(1));   // the load-balancer connection is closed

    ASSERT_TRUE(agent->Put("{\"cpu\":3}", "stats"));
    ASSERT_TRUE(server.WaitForMessage([](const Msg& m) { return m.msgId == 5; }));
    for (const auto& m : server.Messages()) {
        if (m.msgId == 5) {
            EXPECT_EQ(m.json, R"({"msgId":5,"dest":"/service/analysis/stats","payload":"{\"cpu\":3}"})");
        }
    }
    EXPECT_FALSE(agent->Put(nullptr, "stats"));
    EXPECT_FALSE(agent->Put("x", nullptr));

    EXPECT_TRUE(agent->Stop());
    EXPECT_EQ(Impl()->GetState(), MonitorAgent::STATE_IDLE);
    ASSERT_TRUE(server.WaitForMessage([](const Msg& m) { return IdIs(m, 2, 8); }));
    for (const auto& m : server.Messages()) {
        if (m.msgId == 8) {
            EXPECT_EQ(m.json, R"({"msgId":8,"appid":"app-1"})");
        }
    }
    EXPECT_TRUE(server.WaitClosed(2));
    EXPECT_FALSE(agent->Put("late", "stats"));

    // Stop and start again: a new sequence from the load balancer.
    ASSERT_TRUE(GoOnline());
}

TEST_F(MonitorAgentTest, FramesSplitAcrossReadsAndJoinedInOneAreAllHandled) {
    server.SetReplyHook([&](const Msg& m) -> std::vector<std::string> {
        if (m.msgId == 1) {
            // The node reply cut inside its header and inside its JSON.
            std::string f = server.NodeAck(0);
            return {f.substr(0, 3), f.substr(3, 9), f.substr(12)};
        }
        if (m.msgId == 2) {
            // Unrelated message, the auth reply and a keep-alive reply, all in one write.
            return {FakeMonitorServer::Frame(7, "{\"x\":1}") + FakeMonitorServer::Ack("\"action\":2,\"result\":0") +
                    FakeMonitorServer::Ack("\"action\":9,\"result\":0")};
        }
        return {};
    });
    ASSERT_TRUE(GoOnline());
    EXPECT_TRUE(agent->Put("p", "d"));
}

TEST_F(MonitorAgentTest, OversizedBufferClosesTheConnectionAndReconnectsLater) {
    ASSERT_TRUE(GoOnline());
    // A header promising more than the buffer holds, followed by bytes up to 2049.
    std::string big = FakeMonitorServer::RawFrame(4000, 4, std::string(2049 - 8, 'a'));
    ASSERT_TRUE(server.SendRaw(2, big));
    ASSERT_TRUE(WaitState(MonitorAgent::STATE_WAIT_RECONNECT));
    EXPECT_TRUE(server.WaitClosed(2));
    EXPECT_TRUE(server.WaitForMessage([](const Msg& m) { return IdIs(m, 2, 8); }));   // logged out first
    EXPECT_TRUE(AdvanceWhileIn(MonitorAgent::STATE_WAIT_RECONNECT, 40));
    EXPECT_TRUE(WaitState(MonitorAgent::STATE_ONLINE));
    EXPECT_TRUE(Seen(3, 1));
}

TEST_F(MonitorAgentTest, BadRepliesCloseTheConnection) {
    struct Case {
        const char* name;
        uint32_t replyTo;      // message whose reply is spoiled
        std::string reply;
        int closedConn;
        bool logout;           // authentication was already sent
    };
    const std::string okNode = "\"ip\":\"127.0.0.1\",\"port\":1";
    const Case cases[] = {
        {"node refused", 1, FakeMonitorServer::Ack("\"action\":1,\"result\":3," + okNode), 1, false},
        {"node without ip", 1, FakeMonitorServer::Ack("\"action\":1,\"result\":0,\"port\":1"), 1, false},
        {"node ip not text", 1, FakeMonitorServer::Ack("\"action\":1,\"result\":0,\"ip\":7,\"port\":1"), 1, false},
        {"node ip not an address", 1, FakeMonitorServer::Ack("\"action\":1,\"result\":0,\"ip\":\"x.y\",\"port\":1"), 1,
         false},
        {"action as text", 1, FakeMonitorServer::Ack("\"action\":\"1\",\"result\":0," + okNode), 1, false},
        {"result as real", 2, FakeMonitorServer::Ack("\"action\":2,\"result\":0.5"), 2, true},
        {"result missing", 2, FakeMonitorServer::Ack("\"action\":2"), 2, true},
        {"auth refused", 2, FakeMonitorServer::Ack("\"action\":2,\"result\":1"), 2, true},
        {"not JSON", 2, FakeMonitorServer::Frame(4, "{\"action\":2,"), 2, true},
        {"length below header", 2, FakeMonitorServer::RawFrame(3, 4, std::string(8, ' ')), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMonitorServer s;
        s.SetReplyHook([&](const Msg& m) -> std::vector<std::string> {
            if (m.msgId == 1) return {m.msgId == c.replyTo ? c.reply : s.NodeAck(0)};
            if (m.msgId == 2 && c.replyTo == 2) return {c.reply};
            return {};
        });
        ASSERT_TRUE(agent->Start("127.0.0.1", s.port(), "a", "t", "u"));
        EXPECT_TRUE(s.WaitClosed(c.closedConn));
        EXPECT_TRUE(WaitState(MonitorAgent::STATE_WAIT_RECONNECT));
        auto ids = s.MessageIds(c.closedConn);
        EXPECT_EQ(!ids.empty() && ids.back() == 8u, c.logout);
        EXPECT_FALSE(agent->Put("p", "d"));
        agent->Stop();
    }
}

TEST_F(MonitorAgentTest, MissingKeepaliveRepliesLeadToLogOutAndReconnect) {
    server.SetAnswerKeepalive(false);
    ASSERT_TRUE(GoOnline());
    ASSERT_TRUE(AdvanceUntil([&] { return Seen(2, 9); }, 90));
    EXPECT_EQ(Impl()->GetState(), MonitorAgent::STATE_ONLINE);
    // Keep-alives every 30 s go unanswered; once more than 90 s passed since the last
    // acknowledgement the agent logs out and closes.
    ASSERT_TRUE(AdvanceWhileIn(MonitorAgent::STATE_ONLINE, 240));
    ASSERT_TRUE(server.WaitForMessage([](const Msg& m) { return IdIs(m, 2, 8); }));
    EXPECT_TRUE(server.WaitClosed(2));
    auto ids = server.MessageIds(2);
    // The authentication, at least the keep-alive seen above, the log-out. A loaded machine
    // may fire a keep-alive late, leaving room for fewer before the log-out.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), 2u);
    EXPECT_EQ(ids.back(), 8u);
    size_t keepalives = std::count(ids.begin(), ids.end(), 9u);
    EXPECT_TRUE(keepalives >= 1 && keepalives <= 3) << keepalives;
    EXPECT_EQ(keepalives + 2, ids.size());
    EXPECT_EQ(Impl()->GetState(), MonitorAgent::STATE_WAIT_RECONNECT);
    server.SetAnswerKeepalive(true);
    ASSERT_TRUE(AdvanceWhileIn(MonitorAgent::STATE_WAIT_RECONNECT, 40));
    ASSERT_TRUE(WaitState(MonitorAgent::STATE_ONLINE));
    EXPECT_TRUE(Seen(3, 1));

    // Answered keep-alives keep the connection.
    AdvanceSeconds(125);
    EXPECT_EQ(Impl()->GetState(), MonitorAgent::STATE_ONLINE);
    EXPECT_FALSE(server.IsClosed(4));
}

TEST_F(MonitorAgentTest, SilentLoadBalancerTimesOutAndTheSequenceStartsOver) {
    server.SetReplyHook([](const Msg&) { return std::vector<std::string>{}; });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(server.WaitForMessage([](const Msg& m) { return IdIs(m, 1, 1); }));
    EXPECT_FALSE(agent->Put("p", "d"));   // not online yet
    EXPECT_TRUE(AdvanceWhileIn(MonitorAgent::STATE_NODE_REQUESTED, 40));
    EXPECT_TRUE(server.WaitClosed(1));
    EXPECT_EQ(Impl()->GetState(), MonitorAgent::STATE_WAIT_RECONNECT);
    EXPECT_TRUE(AdvanceWhileIn(MonitorAgent::STATE_WAIT_RECONNECT, 40));
    EXPECT_TRUE(server.WaitForMessage([](const Msg& m) { return IdIs(m, 2, 1); }));
}

TEST_F(MonitorAgentTest, ReportsTooLongForOneFrameAreRefused) {
    ASSERT_TRUE(GoOnline());
    EXPECT_FALSE(agent->Put(std::string(2100, 'x').c_str(), "stats"));
    // A destination name longer than its field is cut, the report still goes.
    std::string longName(600, 'n');
    EXPECT_TRUE(agent->Put("small", longName.c_str()));
    ASSERT_TRUE(server.WaitForMessage([](const Msg& m) { return m.msgId == 5; }));
    for (const auto& m : server.Messages()) {
        if (m.msgId != 5) continue;
        rapidjson::Document d;
        d.Parse(m.json.c_str());
        ASSERT_TRUE(d.IsObject());
        EXPECT_EQ(std::string(d["payload"].GetString()), "small");
        EXPECT_EQ(std::string(d["dest"].GetString()).size(), 511u);
    }
}

TEST(LogJsonTest, WritesMembersInOrderWithThreeDecimals) {
    ZbMeeting::LogJson j;
    j.StartObject();
    j.AddString("s", "a\"b");
    j.AddInt("i", -5);
    j.AddDouble("d", 1.23456);
    j.AddBool("b", true);
    j.AddString("n", nullptr);
    j.EndObject();
    EXPECT_STREQ(j.ToString(), R"({"s":"a\"b","i":-5,"d":1.234,"b":true,"n":""})");
    j.Clear();
    j.StartObject();
    j.EndObject();
    EXPECT_STREQ(j.ToString(), "{}");
}

TEST(LogJsonTest, IntegerArraysKeepTheirOrderAmongTheMembers) {
    ZbMeeting::LogJson j;
    j.StartObject();
    j.AddString("title", "t");
    j.AddIntArray("VideoOrg", {12, -3});
    j.AddIntArray("DrawRect", {0, 0, 1280, 720});
    const int64_t big[] = {INT64_MIN, 0, INT64_MAX};
    j.AddIntArray("big", big, 3);
    j.AddIntArray("none", nullptr, 4);
    j.AddIntArray("empty", {});
    j.AddInt("after", 1);
    j.EndObject();
    EXPECT_STREQ(j.ToString(),
                 R"({"title":"t","VideoOrg":[12,-3],"DrawRect":[0,0,1280,720],)"
                 R"("big":[-9223372036854775808,0,9223372036854775807],"none":[],"empty":[],"after":1})");
}

}  // namespace
