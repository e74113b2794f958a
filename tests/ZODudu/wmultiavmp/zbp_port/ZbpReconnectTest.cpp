// Reconnection of the signalling connection: the one-second tick (fired by hand here) asks the
// listeners and logs in again with the stored values; forced logouts and Logout end it.
#include "ConnectionFixture.h"

#include <functional>
#include <thread>

namespace zbptest {
namespace {

using Conn = zbp_port::ZbpConnectionImpl;

class ZbpReconnectTest : public ConnectionFixture {
protected:
    // Fires the tick until the predicate holds (each tick's work runs on the executor thread).
    bool TickUntil(const std::function<bool()>& pred) {
        for (int i = 0; i < 50; ++i) {
            if (!timers.Tick()) return false;
            if (zmtest::WaitUntil(pred, std::chrono::milliseconds(200))) return true;
        }
        return false;
    }
};

TEST_F(ZbpReconnectTest, ADroppedSessionIsReloggedAndTheGroupRejoinedOnTheTick) {
    InGroup("g1");
    ASSERT_EQ(1u, server.OpenSessions());
    server.Drop();
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_UNCONNECT));
    EXPECT_TRUE(listener.Events().empty());  // nothing at once
    ASSERT_TRUE(TickUntil([&] { return !listener.Events().empty() && listener.Events().back() == "reconnected"; }));
    EXPECT_EQ((std::vector<std::string>{"reconnect?", "reconnected"}), listener.Events());
    const auto logins = server.MessagesOf("BASE", 10000);
    ASSERT_EQ(2u, logins.size());
    EXPECT_NE(std::string::npos, logins[0].text.find(R"("force_login":1)"));
    EXPECT_NE(std::string::npos, logins[1].text.find(R"("force_login":0)"));
    EXPECT_EQ(2u, server.Count("GS", 14100));
    EXPECT_EQ(3, conn->GetCurrentStatus());
    EXPECT_STREQ("g1", conn->GetCurrentGroupId().c_str());
}

TEST_F(ZbpReconnectTest, ListenerAnswersDelayOrStopTheReconnection) {
    RecordingListener second;
    second.reconnectAnswer = 0;
    conn->AddListener(&second);
    LoggedIn();
    server.Drop();
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_UNCONNECT));
    // 1 and 0: asked again on each tick, nothing started.
    for (int i = 0; i < 3; ++i) {
        timers.Tick();
        ASSERT_TRUE(zmtest::WaitUntil([&] { return second.Events().size() == size_t(2 + i); })) << i;
    }
    EXPECT_EQ(1u, server.Count("BASE", 10000));
    EXPECT_EQ(Conn::CONN_STATUS_UNCONNECT, conn->GetInternalStatus());
    // 2: log out.
    second.reconnectAnswer = 2;
    timers.Tick();
    ASSERT_TRUE(listener.WaitFor("logout 0"));
    EXPECT_FALSE(timers.Running());
    EXPECT_EQ(1u, server.Count("BASE", 10000));
    conn->RemoveListener(&second);
}

TEST_F(ZbpReconnectTest, AFailedReconnectionIsReportedAndRetried) {
    LoggedIn();
    server.SetLoginReply({1000008});
    server.Drop();
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_UNCONNECT));
    ASSERT_TRUE(TickUntil([&] { return listener.WaitFor("reconnectfail 34", std::chrono::milliseconds(1)); }));
    server.SetLoginReply({0});
    ASSERT_TRUE(TickUntil([&] { return listener.WaitFor("reconnected", std::chrono::milliseconds(1)); }));
    EXPECT_EQ(2, conn->GetCurrentStatus());
}

TEST_F(ZbpReconnectTest, AForcedLogoutEndsTheConnectionWithoutReconnecting) {
    LoggedIn();
    server.Push(R"({"business":"BASE","id":10004})");
    ASSERT_TRUE(listener.WaitFor("logout 36"));
    for (int i = 0; i < 3; ++i) timers.Tick();
    server.SetLoginReply({0});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ((std::vector<std::string>{"login 0", "logout 36"}), listener.Events());
    EXPECT_EQ(1u, server.Count("BASE", 10000));
}

TEST_F(ZbpReconnectTest, LogoutDuringTheAccessQueryReportsTheFailedLoginOnly) {
    zmtest::ScriptedReply held{200, zmtest::AccessAnswerJson(0, server.AddrLink())};
    held.held = true;
    access.SetReply(zmtest::kAccessPath, held);
    ASSERT_EQ(S_OK, LoginTo(AccessUrl()));
    ASSERT_TRUE(access.WaitForCount(zmtest::kAccessPath, 1));
    EXPECT_EQ(1, conn->GetCurrentStatus());
    EXPECT_EQ(S_OK, conn->Logout());
    EXPECT_EQ((std::vector<std::string>{"login 30 ||"}), listener.Events());
    EXPECT_EQ(0, conn->GetCurrentStatus());
    access.ReleaseHeld();
}

TEST_F(ZbpReconnectTest, WithoutListenersTheTickReconnectsAtOnce) {
    conn->RemoveListener(&listener);
    ASSERT_EQ(S_OK, LoginTo(server.AddrLink()));
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_LOGINED));
    server.Drop();
    ASSERT_TRUE(WaitStatus(Conn::CONN_STATUS_UNCONNECT));
    ASSERT_TRUE(TickUntil([&] { return conn->GetInternalStatus() == Conn::CONN_STATUS_LOGINED; }));
    EXPECT_EQ(2u, server.Count("BASE", 10000));
    EXPECT_TRUE(listener.Events().empty());
}

// Gives back the only reference to the connection from inside one of its events (the handler
// that calls it runs on the executor thread).
class ReleasingListener : public RecordingListener {
public:
    std::atomic<IUnknown*> owned{nullptr};
    std::string releaseOn;  // "logout" or "reconnect?"

    void OnLogouted(avcore::ZbpPortErrCode err) override {
        RecordingListener::OnLogouted(err);
        if (releaseOn == "logout") ReleaseOnce();
    }
    int OnReconnectStart() override {
        const int answer = RecordingListener::OnReconnectStart();
        if (releaseOn == "reconnect?") ReleaseOnce();
        return answer;
    }

private:
    void ReleaseOnce() {
        if (IUnknown* unknown = owned.exchange(nullptr)) unknown->Release();
    }
};

// Set when the connection's destructor has run to its end (this base is destroyed after it).
struct DestroyedFlag {
    std::atomic<bool>* flag;
    ~DestroyedFlag() { flag->store(true); }
};
class ObservedConnection : public DestroyedFlag, public Conn {
public:
    ObservedConnection(std::atomic<bool>* flag, IComponentFactory* factory, HRESULT* hr)
        : DestroyedFlag{flag}, Conn(nullptr, factory, hr) {}
};

// Before the handlers held a reference, the destructor waited for the very handler that ran it
// and the executor thread stopped for good.
TEST_F(ZbpReconnectTest, AListenerMayReleaseTheLastReferenceFromInsideAnEvent) {
    for (const std::string event : {"logout", "reconnect?"}) {
        SCOPED_TRACE(event);
        std::atomic<bool> destroyed{false};
        HRESULT hr = E_FAIL;
        auto* made = new ObservedConnection(&destroyed, &factory, &hr);
        ASSERT_EQ(S_OK, hr);
        avcore::IZbpConnection* owned = nullptr;
        ASSERT_EQ(S_OK, made->NonDelegatingQueryInterface(avcore::IID_IZbpConnection, reinterpret_cast<void**>(&owned)));
        ReleasingListener releasing;
        releasing.releaseOn = event;
        releasing.owned = owned;
        ASSERT_EQ(S_OK, owned->AddListener(&releasing));
        ASSERT_EQ(S_OK, owned->Login(server.AddrLink().c_str(), nullptr, "app1", "t", "dev", "com9", "user8", "pc", "",
                                     true, true));
        ASSERT_TRUE(releasing.WaitFor("login 0"));
        if (event == "logout") {
            server.Push(R"({"business":"BASE","id":10004})");
        } else {
            server.Drop();
            ASSERT_TRUE(zmtest::WaitUntil([&] { return owned->GetCurrentStatus() == 0; }, std::chrono::seconds(10)));
            ASSERT_TRUE(timers.Tick());
        }
        EXPECT_TRUE(zmtest::WaitUntil([&] { return destroyed.load(); }, std::chrono::seconds(10)))
            << "the connection was not destroyed";
        EXPECT_EQ(nullptr, releasing.owned.load());
        server.ClearMessages();
    }
    // The executor threads still serve other connections.
    LoggedIn();
}

}  // namespace
}  // namespace zbptest
