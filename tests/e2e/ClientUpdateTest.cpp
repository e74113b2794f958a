// The client update check of the started data container against the fake update server, a
// raw application on a server-side session manager listening on 127.0.0.1: the check connects
// through the container's own socket layer, sends its request and hands the result to the
// listener on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/MainLoop.h"
#include "tests/peers/updateserver/FakeUpdateServer.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/support/TestSupport.h"

namespace {

using zmpeer::FakeUpdateServer;
constexpr uint32_t kBoundMs = 20000;
constexpr const char* kClientVersion = "3.2.1";

class Listener : public IClientUpdateNotify {
public:
    void OnCheckUpdateFail(int reason) override { calls.push_back("fail " + std::to_string(reason)); }
    void OnNotNeedUpdate() override { calls.push_back("current"); }
    void OnNeedUpdate(int force, std::string newest, const std::list<std::string>& urls) override {
        std::string c = std::string(force ? "required " : "available ") + newest;
        for (const std::string& u : urls) c += " " + u;
        calls.push_back(c);
    }
    std::vector<std::string> calls;
};

class ClientUpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(side.Start(std::string("<root><Version>") + kClientVersion +
                                           "</Version><ProductID>ZMM003</ProductID><DefaultServerList>"
                                           "<Server>127.0.0.1</Server></DefaultServerList></root>"));
        port = side.Port();
        update = std::make_unique<FakeUpdateServer>(side.Server(), c.GetNetwork());
        ASSERT_TRUE(update->Start());
    }
    void TearDown() override {
        c.GetClientUpdate().Stop();
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
        if (update) update->Stop();
        side.StopServer();
        update.reset();
        side.Finish();
    }

    std::string Link() const { return "TCP:127.0.0.1:" + std::to_string(port) + ";"; }
    void Start(const std::string& link) {
        LoginParam login;
        login.strLoginAddrLink = link;
        NetworkParam network;
        c.GetClientUpdate().StartUpdate(login, network, &listener);
    }
    // Runs the main loop until the listener heard one result.
    bool Result() {
        return loop.RunUntil([&] { return !listener.calls.empty(); }, kBoundMs);
    }

    zmtest::ContainerServerSide side;
    CConfDataContainer& c = side.c;
    zmplatform::MainLoop loop;
    std::unique_ptr<FakeUpdateServer> update;
    uint16_t port = 0;
    Listener listener;
};

TEST_F(ClientUpdateCheck, RequestCarriesProductAndVersionInOneFrame) {
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("3.2.1", "1.0", {}))}});
    Start(Link());
    ASSERT_TRUE(Result());
    const std::string text =
        "<cmd id=\"10000\" ver=\"0\"><ProductID val=\"ZMM003\" /><Version val=\"3.2.1\" /></cmd>";
    const uint32_t length = static_cast<uint32_t>(text.size() + 8);
    std::string expected = "UPDT";
    expected += static_cast<char>(length & 0xFF);
    expected += static_cast<char>(length >> 8);
    expected += std::string(2, '\0');
    expected += text;
    EXPECT_EQ(update->Requests(), std::vector<std::string>{expected});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"current"});
}

// Each server script, and what the listener hears.
TEST_F(ClientUpdateCheck, ServerScriptsGiveTheirResults) {
    const std::string reply = FakeUpdateServer::Reply("4.0", "1.0", {"http://127.0.0.1/a", "http://127.0.0.1/b"});
    const std::string frame = FakeUpdateServer::Frame(reply);
    const std::string textOf11 = "<cmd id=\"10011\"><NewVersion val=\"9.0\" /></cmd>";
    struct Case {
        const char* name;
        FakeUpdateServer::Script script;
        std::string heard;
    };
    const std::string available = "available 4.0 http://127.0.0.1/a http://127.0.0.1/b";
    const std::vector<Case> cases = {
        {"whole", {{frame}}, available},
        {"three pieces", {{frame.substr(0, 5), frame.substr(5, 20), frame.substr(25)}}, available},
        {"trailing bytes after the text", {{frame + "  "}}, available},
        {"an 8-byte frame", {{FakeUpdateServer::Frame("")}}, "fail 2"},
        {"over 2048 bytes", {{FakeUpdateServer::Frame(reply + std::string(2100, ' '))}}, "fail 2"},
        {"a header length beyond what comes, then over 2048", {{FakeUpdateServer::Frame(reply, 5000),
                                                                 std::string(2048, ' ')}},
         "fail 2"},
        {"no command number", {{FakeUpdateServer::Frame("<cmd><NewVersion val=\"9.0\" /></cmd>")}}, "fail 2"},
        {"command 10011", {{FakeUpdateServer::Frame(textOf11)}}, "fail 2"},
        {"not a cmd element", {{FakeUpdateServer::Frame("<reply id=\"10010\" />")}}, "fail 2"},
        {"closed before the reply", {{}, false, true}, "fail 2"},
        {"closed after half a reply", {{frame.substr(0, 20)}, true}, "fail 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        listener.calls.clear();
        update->SetScript(k.script);
        Start(Link());
        ASSERT_TRUE(Result());
        loop.RunUntilIdle();
        EXPECT_EQ(listener.calls, std::vector<std::string>{k.heard});
    }
}

TEST_F(ClientUpdateCheck, VersionsDecideTheResult) {
    struct Case {
        const char* newest;
        const char* minimum;
        const char* heard;
    };
    const Case cases[] = {
        {"4.0", "3.3", "required 4.0 u"},   // older than the minimum
        {"4.0", "3.2.1", "available 4.0 u"},  // only older than the newest
        {"3.2.1.0", "1.0", "current"},
        {"3.2", "", "current"},  // no minimum: 0.0.0.0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.newest);
        listener.calls.clear();
        update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply(k.newest, k.minimum, {"u"}))}});
        Start(Link());
        ASSERT_TRUE(Result());
        EXPECT_EQ(listener.calls, std::vector<std::string>{k.heard});
    }
}

TEST_F(ClientUpdateCheck, AReplyWithoutNewestVersionKeepsTheEarlierOne) {
    ClientUpdate& u = c.GetClientUpdate();
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("5.0", "1.0", {"old"}))}});
    Start(Link());
    ASSERT_TRUE(Result());
    EXPECT_EQ(u.strLastVersion, "5.0");

    listener.calls.clear();
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("", "4.0", {}))}});
    Start(Link());
    ASSERT_TRUE(Result());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"required 5.0"});
    EXPECT_EQ(u.strLastVersion, "5.0");
    EXPECT_EQ(u.strMinVersion, "4.0");
    EXPECT_TRUE(u.lsDownloadUrl.empty());
}

TEST_F(ClientUpdateCheck, ASilentServerTimesOutByTheClock) {
    WBASELIB::TestClock::Install(false);
    update->SetScript({});
    Start(Link());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return update->Requests().size() == 1; }, std::chrono::milliseconds(kBoundMs)));
    // Just short of the limit nothing happens yet.
    WBASELIB::TestClock::Advance(4000);
    loop.RunUntil([] { return false; }, 100);
    EXPECT_TRUE(listener.calls.empty());
    WBASELIB::TestClock::Advance(1000);
    ASSERT_TRUE(Result());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"fail 2"});
}

TEST_F(ClientUpdateCheck, ARefusingServerIsSkippedForTheNext) {
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("9.0", "1.0", {}))}});
    const uint16_t closed = zmtest::FreeTcpPort();
    Start("TCP:127.0.0.1:" + std::to_string(closed) + ";" + Link());
    ASSERT_TRUE(Result());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"available 9.0"});
    EXPECT_EQ(update->Connections(), 1);

    // Only a refusing server: no usable reply.
    listener.calls.clear();
    Start("TCP:127.0.0.1:" + std::to_string(closed) + ";");
    ASSERT_TRUE(Result());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"fail 2"});
}

TEST_F(ClientUpdateCheck, WithoutAnAddressLinkThatCanBeMadeTheCheckFailsAtOnce) {
    LoginParam login;
    login.bSetServerAddr = 1;  // a named server, but none named
    c.GetClientUpdate().StartUpdate(login, NetworkParam(), &listener);
    ASSERT_TRUE(Result());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"fail 1"});
    EXPECT_EQ(update->Connections(), 0);
}

TEST_F(ClientUpdateCheck, StopWhileWaitingEndsTheCheckSilently) {
    update->SetScript({});
    Start(Link());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return update->Requests().size() == 1; }, std::chrono::milliseconds(kBoundMs)));
    const auto before = std::chrono::steady_clock::now();
    c.GetClientUpdate().Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(ClientUpdate::kQueueWaitMs));
    loop.RunUntil([] { return false; }, 200);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ClientUpdateCheck, ANewStartEndsTheRunningCheckAndReportsOnlyItsOwnResult) {
    update->SetScript({});
    Start(Link());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return update->Requests().size() == 1; }, std::chrono::milliseconds(kBoundMs)));
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("3.2.1", "", {}))}});
    Start(Link());
    ASSERT_TRUE(Result());
    loop.RunUntil([] { return false; }, 200);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"current"});
}

// A check object that tells when its worker is through, so a result can be left waiting in
// the main loop's queue while the next check starts.
class ObservedUpdate : public ClientUpdate {
public:
    std::atomic<bool> done{false};

protected:
    uint32_t ThreadProcEx() override {
        const uint32_t r = ClientUpdate::ThreadProcEx();
        done.store(true);
        return r;
    }
};

TEST_F(ClientUpdateCheck, AResultStillQueuedFromAnEarlierCheckReachesNoLaterListener) {
    ObservedUpdate u;
    Listener first;
    LoginParam noLink;
    noLink.bSetServerAddr = 1;  // fails at once with 1
    u.StartUpdate(noLink, NetworkParam(), &first);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return u.done.load(); }, std::chrono::milliseconds(kBoundMs)));

    // The first result waits on the main loop; a new check against a silent server starts.
    update->SetScript({});
    LoginParam login;
    login.strLoginAddrLink = Link();
    u.StartUpdate(login, NetworkParam(), &listener);
    loop.RunUntil([] { return false; }, 200);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_TRUE(listener.calls.empty());

    // The new check's own result still arrives, once.
    u.Stop();
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("9.0", "1.0", {}))}});
    u.StartUpdate(login, NetworkParam(), &listener);
    ASSERT_TRUE(Result());
    loop.RunUntil([] { return false; }, 200);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"available 9.0"});
    u.Stop();
}

// The bridge reads the last reply's values on the main thread whenever it likes, also while a
// newer check runs: they change only when that check's result is reported, together with it.
TEST_F(ClientUpdateCheck, TheLastReplysValuesChangeOnlyWithTheReportedResult) {
    ObservedUpdate u;
    LoginParam login;
    login.strLoginAddrLink = Link();
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("5.0", "1.0", {"old"}))}});
    u.StartUpdate(login, NetworkParam(), &listener);
    ASSERT_TRUE(Result());
    ASSERT_EQ(u.strLastVersion, "5.0");

    listener.calls.clear();
    u.done.store(false);
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("6.0", "5.5", {"new"}))}});
    u.StartUpdate(login, NetworkParam(), &listener);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return u.done.load(); }, std::chrono::milliseconds(kBoundMs)));
    // The worker has read the new reply, but its result has not been reported yet.
    EXPECT_EQ(u.strLastVersion, "5.0");
    EXPECT_EQ(u.strMinVersion, "1.0");
    EXPECT_EQ(u.lsDownloadUrl, std::list<std::string>{"old"});

    ASSERT_TRUE(Result());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"required 6.0 new"});
    EXPECT_EQ(u.strLastVersion, "6.0");
    EXPECT_EQ(u.strMinVersion, "5.5");
    EXPECT_EQ(u.lsDownloadUrl, std::list<std::string>{"new"});
    u.Stop();
}

// Checks started, replaced and stopped at every stage of the exchange (before the connection,
// with the request out, with half a reply in, with the result queued on the main loop, after
// the report): each listener hears at most once, never after its check was stopped or
// replaced, and the last check is heard.
TEST_F(ClientUpdateCheck, ChecksReplacedAndStoppedAtAnyMomentReportOnlyTheirOwnResultOnce) {
    const std::string frame = FakeUpdateServer::Frame(FakeUpdateServer::Reply("9.0", "1.0", {"u"}));
    update->SetScript({{frame.substr(0, 10), frame.substr(10, 30), frame.substr(40)}});
    ObservedUpdate u;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<size_t> heardWhenEnded;
    LoginParam login;
    login.strLoginAddrLink = Link();
    for (int i = 0; i < 40; ++i) {
        listeners.push_back(std::make_unique<Listener>());
        Listener& l = *listeners.back();
        u.done.store(false);
        u.StartUpdate(login, NetworkParam(), &l);
        switch (i % 4) {
        case 0:  // the worker is through, its result waits on the main loop
            ASSERT_TRUE(zmtest::WaitUntil([&] { return u.done.load(); }, std::chrono::milliseconds(kBoundMs)));
            break;
        case 1:  // reported
            ASSERT_TRUE(loop.RunUntil([&] { return !l.calls.empty(); }, kBoundMs));
            break;
        default:  // somewhere in the exchange
            loop.RunUntil([] { return false; }, static_cast<uint32_t>(i % 7) * 12);
            break;
        }
        if (i % 3 == 0) u.Stop();
        heardWhenEnded.push_back(l.calls.size());
    }
    listeners.push_back(std::make_unique<Listener>());
    u.StartUpdate(login, NetworkParam(), listeners.back().get());
    ASSERT_TRUE(loop.RunUntil([&] { return !listeners.back()->calls.empty(); }, kBoundMs));
    loop.RunUntil([] { return false; }, 200);
    for (size_t i = 0; i + 1 < listeners.size(); ++i) {
        SCOPED_TRACE("check " + std::to_string(i));
        EXPECT_EQ(listeners[i]->calls.size(), heardWhenEnded[i]);
        if (!listeners[i]->calls.empty()) EXPECT_EQ(listeners[i]->calls, std::vector<std::string>{"available 9.0 u"});
    }
    EXPECT_EQ(listeners.back()->calls, std::vector<std::string>{"available 9.0 u"});
    u.Stop();
}

}  // namespace
