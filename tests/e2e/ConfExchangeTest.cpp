// A conference client talks to the fake conference server: requests written by the message
// writer, replies drained from the session on the main loop, routed to the current state's
// processor, read and handed to the read callback, in order, on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/MemoryAllocator.h"
#include "framecore/framework/TimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "framecore/wnetwork/FWNetwork.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "platform/MainLoop.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/confserver/LoopbackSessions.h"
#include "support/TestSupport.h"

namespace {

// Records the callbacks in arrival order and checks they come on the main thread.
class ClientCallback : public IConfEventCallback {
public:
    void OnSessionCreated(uint16_t s) override { Add("created"); }
    void OnSessionCreateFailed(uint16_t s) override { Add("createfailed"); }
    void OnEntranceConfigRep(const char* platform, const char* version, const char*, const HostResolve& r) override {
        Add(std::string("1100 ") + (platform ? platform : "-") + " " + version + " " + r.strHost);
    }
    // As the core's login does: the user id the front server gives is the local user's, which
    // user-to-user messages addressed to this client must name.
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override {
        if (result == 0) CConfDataContainer::getInstance().SetLocalUserID(info.dwLocalUserID);
        Add("30001 " + std::to_string(result) + " " + info.strLocalNodeID + " " + std::to_string(info.dwLocalUserID));
    }
    void OnLoginRep(int result, std::list<DeptNodeInfo>&, std::list<DeptNodeInfo>&, RoomInfo&, RoomConfig&,
                    RoomUserInfo&, VideoParam&, RoomSrvInfo&) override {
        Add("6601 " + std::to_string(result));
    }
    void OnUserEnter(std::vector<RoomUserInfo>& users) override {
        std::string line = "6602";
        for (auto& u : users) {
            line += ' ';
            line += std::to_string(u.dwUserID);
            line += ':';
            line += u.strNickName;
        }
        Add(line);
    }
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override {
        Add("6701 " + std::to_string(src) + "->" + std::to_string(dst) + " " + std::to_string(state));
    }

    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> calls;
    bool offMain = false;

private:
    void Add(const std::string& line) {
        if (std::this_thread::get_id() != mainThread) offMain = true;
        calls.push_back(line);
    }
};

std::mutex g_logMutex;
std::vector<std::string> g_commands;  // "Command:<id>" lines of the reader, in order
void CaptureLine(const char* line) {
    std::string s(line);
    auto at = s.find("Command:");
    if (s.rfind("ProcessMsg", 0) != 0 || at == std::string::npos) return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_commands.push_back(s.substr(at + 8, s.find('.', at) - at - 8));
}

// The conference core's side of the wiring: hub handlers, processors, state controller and
// writer over a client session manager, against the fake server over a server-side manager.
class ConfExchange : public ::testing::Test {
protected:
    // Binds the client to clientManager and starts the server on serverManager.
    void Wire(ISessionManager2* clientManager, ISessionManager2* serverManager, const std::string& addrlink) {
        g_commands.clear();
        SetConfProtocolLogSink(&CaptureLine);
        m_client = clientManager;
        m_addrlink = addrlink;
        server = std::make_unique<zmpeer::FakeConfServer>(serverManager);
        ASSERT_TRUE(server->Start());
        CConfDataContainer::getInstance().SetSessionManager(clientManager);
        processors.SetStateController(&controller);
        handler.SetEventRouter(&processors);
        ASSERT_TRUE(writer.Init(clientManager));
    }
    void Unwire() {
        writer.Release();
        if (server) server->Stop();
        CConfDataContainer::getInstance().SetSessionManager(nullptr);
        CConfDataContainer::getInstance().SetLocalUserID(0);
        SetConfProtocolLogSink(nullptr);
    }
    bool RunUntilCalls(size_t n) {
        return loop.RunUntil([&] { return cb.calls.size() >= n; }, 10000);
    }
    uint16_t Connect() {
        WBASE_NOTIFY notify{};
        handler.GetSessionNotify(notify);
        return m_client->CreateSession(m_addrlink.c_str(), SESSIONTYPE_0, zmpeer::FakeConfServer::kDefaultAppId,
                                       &notify);
    }

    // The client asks for the entrance configuration, logs in to the front server and to the
    // room, each on its own session and in its own conference state.
    void RunExchange() {
        // Entrance configuration on its own session, routed to processor 11.
        processors.GetEventProcessor(EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR)->SetConfEventCallback(&cb);
        uint16_t entrance = Connect();
        ASSERT_NE(entrance, 0);
        handler.SetEntranceSessionID(entrance);
        ASSERT_TRUE(RunUntilCalls(1));
        writer.SetSessionID(entrance);
        ClientConfig config;
        ASSERT_EQ(writer.WriteEntranceConfigReq(config), S_OK);
        ASSERT_TRUE(RunUntilCalls(2));
        handler.SetEntranceSessionID(0);
        processors.GetEventProcessor(EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR)->SetConfEventCallback(nullptr);

        // Front server user login while the front-server state is current.
        controller.setCurState(ConfState_LoginFrontServer);
        processors.GetEventProcessor(ConfState_LoginFrontServer)->SetConfEventCallback(&cb);
        uint16_t front = Connect();
        ASSERT_NE(front, 0);
        ASSERT_TRUE(RunUntilCalls(3));
        writer.SetSessionID(front);
        LoginParam param;
        param.strLastUserName = "alice";
        ASSERT_EQ(writer.WriteFrontUserLoginReq(config, param), S_OK);
        ASSERT_TRUE(RunUntilCalls(4));
        processors.GetEventProcessor(ConfState_LoginFrontServer)->SetConfEventCallback(nullptr);

        // Room login while the room start-up state is current: the reply, a user message and
        // a user-to-user message addressed to the local user, which reaches the callback.
        controller.setCurState(ConfState_StartupRoom);
        processors.GetEventProcessor(ConfState_StartupRoom)->SetConfEventCallback(&cb);
        uint16_t room = Connect();
        ASSERT_NE(room, 0);
        ASSERT_TRUE(RunUntilCalls(5));
        writer.SetSessionID(room);
        ASSERT_EQ(writer.WriteLoginReq(CLIENTTYPE{}, zbmeeting::TERMINAL_DEFAULT, "node-1", 88, 1001, 0, "alice", 0,
                                       "token", 0, "", ClientCapability{}, 0, "dev"),
                  S_OK);
        ASSERT_TRUE(RunUntilCalls(8));

        EXPECT_EQ(cb.calls, (std::vector<std::string>{"created", "1100 zmeeting 5.2 127.0.0.1:8000", "created",
                                                       "30001 0 node-1 1001", "created", "6601 0", "6602 2002:Bob",
                                                       "6701 2002->1001 1"}));
        EXPECT_FALSE(cb.offMain);
        EXPECT_EQ(server->Received(), (std::vector<uint16_t>{1000, 30000, 6501}));
        EXPECT_EQ(server->Sessions().size(), 3u);
        // Every reply reached the reader on the client, in the order the server sent it.
        std::lock_guard<std::mutex> lock(g_logMutex);
        EXPECT_EQ(g_commands, (std::vector<std::string>{"1100", "30001", "6601", "6602", "6700"}));
    }

    zmplatform::MainLoop loop;
    std::unique_ptr<zmpeer::FakeConfServer> server;
    ConfStateController controller;
    EventProcessorMgr processors;
    SessionMsgHandler handler;
    CConfMsgProcessor writer;
    ClientCallback cb;

private:
    ISessionManager2* m_client = nullptr;
    std::string m_addrlink;
};

// The in-process link, counting the data events the client has handed back (each one after
// it went through the client's routing, whether or not anybody took it).
class CountingLoopback : public zmpeer::LoopbackSessionManager {
public:
    HRESULT FreeEvent(uint16_t wSessionID, SESSION_EVENT2* event) override {
        if (event && event->nEvent == SESSION_EVENT_DATA) dataFreed.fetch_add(1);
        return LoopbackSessionManager::FreeEvent(wSessionID, event);
    }
    std::atomic<int> dataFreed{0};
};

// Over the in-process session link.
class ConfExchangeInProcess : public ConfExchange {
protected:
    void SetUp() override {
        zmpeer::LoopbackSessionManager::Join(client, serverSide);
        Wire(&client, &serverSide, "TCP:127.0.0.1:1089");
    }
    void TearDown() override { Unwire(); }
    CountingLoopback client;
    zmpeer::LoopbackSessionManager serverSide;
};

// Over two real session managers and the socket layer on 127.0.0.1.
class ConfExchangeOverTcp : public ConfExchange {
protected:
    void SetUp() override {
        net = new CFWNetwork;
        net->NonDelegatingAddRef();
        ASSERT_TRUE(net->InitNetwork(true, false, 64, 0, nullptr));
        pool = new CMemoryAllocator;
        pool->NonDelegatingAddRef();
        ASSERT_TRUE(pool->Init2(128, 0x20000, 2));
        ASSERT_EQ(pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&alloc)), S_OK);
        timers = new TimerManager;
        timers->NonDelegatingAddRef();
        ASSERT_EQ(timers->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&timerIf)), S_OK);
        ASSERT_TRUE(timers->StartTimerService());
        serverMgr = std::make_unique<CWSessionManager>(&serverFactory);
        clientMgr = std::make_unique<CWSessionManager>(&clientFactory);
        IWNetwork* layer = static_cast<IWNetwork*>(net);
        ASSERT_EQ(serverMgr->StartWithParts(layer, alloc, timerIf, true), S_OK);
        ASSERT_EQ(clientMgr->StartWithParts(layer, alloc, timerIf, false), S_OK);
        // A client session picks its server through the manager's server selector; a manager
        // started from parts has none yet, so no client session can be made over it.
        if (!clientMgr->GetConfig()->GetServerSelector())
            GTEST_SKIP() << "the session manager has no server selector: client sessions cannot connect";
        uint16_t port = zmtest::FreeTcpPort();
        ASSERT_NE(serverMgr->AddTcpListen2(0x0100007F, port, false), 0u);
        Wire(clientMgr.get(), serverMgr.get(), "TCP:127.0.0.1:" + std::to_string(port));
    }
    void TearDown() override {
        Unwire();
        if (clientMgr) clientMgr->Stop();
        if (serverMgr) serverMgr->Stop();
        clientMgr.reset();
        serverMgr.reset();
        if (timers) {
            timers->StopThread();
            if (timerIf) timerIf->Release();
            timers->NonDelegatingRelease();
        }
        if (alloc) alloc->Release();
        if (pool) pool->NonDelegatingRelease();
        if (net) {
            net->ReleaseNetwork();
            net->NonDelegatingRelease();
        }
    }
    CFWNetwork* net = nullptr;
    CMemoryAllocator* pool = nullptr;
    IMemoryAllocator* alloc = nullptr;
    TimerManager* timers = nullptr;
    IZbTimerManager* timerIf = nullptr;
    CWSessionFactory serverFactory, clientFactory;
    std::unique_ptr<CWSessionManager> serverMgr, clientMgr;
};

TEST_F(ConfExchangeInProcess, EntranceFrontAndRoomRepliesReachTheReadCallbackInOrder) { RunExchange(); }

TEST_F(ConfExchangeOverTcp, EntranceFrontAndRoomRepliesReachTheReadCallbackInOrder) { RunExchange(); }

TEST_F(ConfExchangeInProcess, RepliesForAStateThatStoppedListeningGoNowhere) {
    controller.setCurState(ConfState_Login);
    processors.GetEventProcessor(ConfState_Login)->SetConfEventCallback(&cb);
    uint16_t s = Connect();
    ASSERT_TRUE(RunUntilCalls(1));
    writer.SetSessionID(s);
    processors.GetEventProcessor(ConfState_Login)->SetConfEventCallback(nullptr);
    ClientConfig config;
    ASSERT_EQ(writer.WriteEntranceConfigReq(config), S_OK);
    // The reply has gone through the client (to nobody) before the callback is set again.
    ASSERT_TRUE(loop.RunUntil([&] { return client.dataFreed.load() == 1; }, 10000));
    loop.RunUntilIdle();
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"created"}));
    // A session to an application nobody serves fails to be created.
    WBASE_NOTIFY notify{};
    handler.GetSessionNotify(notify);
    processors.GetEventProcessor(ConfState_Login)->SetConfEventCallback(&cb);
    client.CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_0, 0x7777, &notify);
    ASSERT_TRUE(RunUntilCalls(2));
    EXPECT_EQ(cb.calls.back(), "createfailed");
}

}  // namespace
