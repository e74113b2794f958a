// Pooled and own-thread base sessions through the real session manager to an echo server on
// 127.0.0.1, over TCP, UDP and KCP.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "peers/sessionserver/HangGuard.h"
#include "peers/sessionserver/SessionServer.h"
#include "support/TestSupport.h"

namespace {

constexpr uint16_t kApp = 731;

// Counts what comes back, in order, and the created event.
class EchoClient : public wmultiavmp::CBaseSession {
public:
    using CBaseSession::CBaseSession;
    ~EchoClient() override { Detach(); }

    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t) override {
        std::lock_guard<std::mutex> g(m);
        received.emplace_back(reinterpret_cast<char*>(data), length);
        return true;
    }
    void OnSessionCreated(uint16_t id) override {
        CBaseSession::OnSessionCreated(id);
        std::lock_guard<std::mutex> g(m);
        created = true;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return received.size();
    }
    bool Created() {
        std::lock_guard<std::mutex> g(m);
        return created;
    }

    std::mutex m;
    std::vector<std::string> received;
    bool created = false;
};

std::string Message(size_t session, int i) {
    // Sizes vary from a few bytes to beyond one datagram's worth of small messages.
    return "s" + std::to_string(session) + "-m" + std::to_string(i) + "-" + std::string(static_cast<size_t>(i * 7 % 300), 'x');
}

TEST(BaseSessionEndToEnd, PooledAndOwnThreadSessionsEchoOverEveryTransport) {
    zmpeer::HangGuard guard(std::chrono::seconds(120), "base session end to end");
    zmpeer::SessionStack stack;
    ASSERT_TRUE(stack.Ok());
    zmpeer::SessionServer* serverPtr = nullptr;
    zmpeer::SessionServer server(stack, [&](const zmpeer::SessionEvent& e) {
        if (e.code == SESSION_EVENT_DATA) serverPtr->Send(e.session, e.data);
    });
    serverPtr = &server;
    ASSERT_TRUE(server.Start(kApp, 0));
    zmpeer::SessionEndpoint client(stack, [](const zmpeer::SessionEvent&) {});
    ASSERT_TRUE(client.Start());
    ISessionManager2* manager = &client.Manager();

    wmultiavmp::CGlobalInterface global;
    global.m_pSessionManager = manager;
    auto& center = wmultiavmp::CSessionExecutorCenter::GetInstance();
    ASSERT_TRUE(center.CheckInit(manager));

    struct Transport {
        const char* proto;
        SESSIONTYPE type;
    };
    const Transport transports[] = {{"TCP", SESSIONTYPE_0}, {"UDP", SESSIONTYPE_1}, {"KCP", SESSIONTYPE_2}};
    std::vector<std::unique_ptr<EchoClient>> sessions;
    for (size_t i = 0; i < 52; ++i) {
        const Transport& t = transports[i % 3];
        const auto usage = i < 50 ? wmultiavmp::SESSION_USAGE_RECEIVER : wmultiavmp::SESSION_USAGE_SENDER;
        sessions.push_back(std::make_unique<EchoClient>(usage, t.type));
        EchoClient& s = *sessions.back();
        s.SetGlobalInterface(&global);
        s.SetClientVersion(i % 2 == 0);
        ASSERT_TRUE(s.Start(kApp, server.AddrLink(t.proto).c_str(), 0)) << i;
    }
    EXPECT_EQ(50, center.GetSessionCount());
    EXPECT_EQ(3, center.GetRunningThreadCount());  // 50 sessions: 25 per thread passed 20
    for (size_t i = 0; i < sessions.size(); ++i) {
        ASSERT_TRUE(zmtest::WaitUntil([&] { return sessions[i]->Created(); }, std::chrono::seconds(20))) << i;
        int32_t timeout = 0;
        int32_t length = 4;
        ASSERT_EQ(S_OK, manager->GetSessionParam(sessions[i]->GetSessionID(), SESSION_PARAM_TIMEOUT,
                                                 reinterpret_cast<char*>(&timeout), &length));
        if (i % 2 == 0) EXPECT_EQ(15000, timeout) << i;
        else EXPECT_NE(15000, timeout) << i;
    }

    // 100 messages per session, sent in windows of 10 so that datagram paths are not flooded.
    constexpr int kMessages = 100;
    constexpr int kWindow = 10;
    for (int sent = 0; sent < kMessages; sent += kWindow) {
        for (size_t i = 0; i < sessions.size(); ++i) {
            for (int k = sent; k < sent + kWindow; ++k) {
                std::string m = Message(i, k);
                ASSERT_TRUE(zmtest::WaitUntil([&] {
                    return manager->Send(sessions[i]->GetSessionID(), reinterpret_cast<unsigned char*>(m.data()),
                                         static_cast<uint32_t>(m.size())) == S_OK;
                })) << i << " " << k;
            }
        }
        for (size_t i = 0; i < sessions.size(); ++i) {
            ASSERT_TRUE(zmtest::WaitUntil([&] { return sessions[i]->Count() >= size_t(sent + kWindow); },
                                          std::chrono::seconds(20)))
                << "session " << i << " over " << transports[i % 3].proto << " has " << sessions[i]->Count();
        }
    }
    for (size_t i = 0; i < sessions.size(); ++i) {
        std::lock_guard<std::mutex> g(sessions[i]->m);
        ASSERT_EQ(size_t(kMessages), sessions[i]->received.size()) << i;
        for (int k = 0; k < kMessages; ++k) EXPECT_EQ(Message(i, k), sessions[i]->received[k]) << i << " " << k;
    }

    std::vector<uint16_t> ids;
    for (auto& s : sessions) {
        ids.push_back(s->GetSessionID());
        s->Stop();
        EXPECT_EQ(0, s->GetSessionID());
    }
    EXPECT_EQ(0, center.GetSessionCount());
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(0, center.GetThread(n)->GetSessionCount()) << n;
    SESSIONINFO info;
    for (uint16_t id : ids) EXPECT_EQ(E_FAIL, manager->GetSessionInfo(id, &info)) << id;
    sessions.clear();
    center.Destroy();
    client.Stop();
    server.Stop();
}

}  // namespace
