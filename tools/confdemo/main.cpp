// confdemo: a conference client's first exchanges against the fake conference server, on the
// main loop. It asks for the entrance configuration (1000), logs in to the front server
// (30000) and to the room (6501), and prints every callback the conference protocol makes,
// each with the time since its step began.
//
//     confdemo              the server runs on a session manager listening on a free TCP port
//                           of 127.0.0.1; the client's session manager connects to it
//     confdemo --loopback   the same exchange over the in-process session link (no sockets)
//     confdemo --states     the conference states' road instead, with the demo as the bridge:
//                           a fake front server, room server and group-room server on
//                           127.0.0.1; into the meeting, a group room and back, and out,
//                           printing every hook of the states (StateRoad.cpp)
//     confdemo --front      the app's sign-in road instead: the front service signs "alice" in
//                           and joins room 900 by number against the loopback fakes, each stage
//                           printed with its time, then a user comes and goes in the meeting
//                           (FrontRoad.cpp)
//
//     confdemo --help       what it does and its options
//
// Exit status 0 when every step got its replies, 1 when one timed out or nothing could start,
// 2 for an unknown option.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framecore/base/WAddress.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "platform/MainLoop.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/confserver/LoopbackSessions.h"
#include "tests/peers/sessionserver/SessionServer.h"
#include "tests/support/TestSupport.h"
#include "tools/confdemo/FrontRoad.h"
#include "tools/confdemo/StateRoad.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The two session managers the exchange runs over and the address the client connects to.
struct Transport {
    virtual ~Transport() = default;
    ISessionManager2* client = nullptr;
    ISessionManager2* server = nullptr;
    std::string addrlink;
    std::string description;  // what the server runs on
    std::string target;       // where each step's session goes
};

// Two real session managers on one socket layer; the server side listens on 127.0.0.1.
struct SocketTransport : Transport {
    zmpeer::SessionStack stack;
    zmpeer::SessionEndpoint serverEnd{stack, nullptr};
    zmpeer::SessionEndpoint clientEnd{stack, nullptr};

    bool Start() {
        if (!stack.Ok() || !serverEnd.Start(true) || !clientEnd.Start(false)) return false;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const uint16_t port = zmtest::FreeTcpPort();
            if (port != 0 && serverEnd.Manager().AddTcpListen2(0x0100007F, port, false) != 0) {
                addrlink = "TCP:127.0.0.1:" + std::to_string(port);
                description = "session manager listening on " + addrlink;
                target = "to " + addrlink;
                client = &clientEnd.Manager();
                server = &serverEnd.Manager();
                return true;
            }
        }
        return false;
    }
    ~SocketTransport() override {
        clientEnd.Stop();
        serverEnd.Stop();
    }
};

// The in-process session link: no socket; the address is carried but never used.
struct LoopbackTransport : Transport {
    zmpeer::LoopbackSessionManager clientSide, serverSide;
    LoopbackTransport() {
        zmpeer::LoopbackSessionManager::Join(clientSide, serverSide);
        client = &clientSide;
        server = &serverSide;
        addrlink = "TCP:127.0.0.1:1089";
        description = "in-process session link (no sockets)";
        target = "over the in-process link";
    }
};

class PrintingCallback : public IConfEventCallback {
public:
    int count = 0;
    uint16_t stepSession = 0;  // 0 while the step's session is being created
    bool lost = false;  // the step's session failed or closed: no reply can come
    Clock::time_point stepStart = Clock::now();
    ISessionManager2* sessions = nullptr;

    void OnSessionCreated(uint16_t s) override {
        SESSIONINFO info{};
        char local[WBASELIB::IPV4_STRING_SIZE], remote[WBASELIB::IPV4_STRING_SIZE];
        if (sessions && SUCCEEDED(sessions->GetSessionInfo(s, &info)))
            Print("OnSessionCreated session=%u %s %s:%u -> %s:%u", s, info.bTcp ? "tcp" : "udp",
                  WBASELIB::IPToString(info.dwLocalIP, local), info.wLocalPort,
                  WBASELIB::IPToString(info.dwRemoteIP, remote), info.wRemotePort);
        else
            Print("OnSessionCreated session=%u", s);
    }
    void OnSessionCreateFailed(uint16_t s) override {
        lost = lost || stepSession == 0 || s == stepSession;
        Print("OnSessionCreateFailed session=%u", s);
    }
    void OnSessionClosed(uint16_t s) override {
        lost = lost || stepSession == 0 || s == stepSession;
        Print("OnSessionClosed session=%u", s);
    }
    void OnEntranceConfigRep(const char* platform, const char* version, const char* addr, const HostResolve&) override {
        Print("OnEntranceConfigRep platform=%s version=%s configcenter=%s", platform ? platform : "(none)", version,
              addr ? addr : "(none)");
    }
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override {
        // The front server names the local user; messages addressed to that user are ours.
        if (result == 0) CConfDataContainer::getInstance().SetLocalUserID(info.dwLocalUserID);
        Print("OnFrontUserLoginRep result=%d node=%s user=%u", result, info.strLocalNodeID.c_str(),
              info.dwLocalUserID);
    }
    void OnLoginRep(int result, std::list<DeptNodeInfo>&, std::list<DeptNodeInfo>&, RoomInfo&, RoomConfig&,
                    RoomUserInfo&, VideoParam&, RoomSrvInfo&) override {
        Print("OnLoginRep result=%d", result);
    }
    void OnUserEnter(std::vector<RoomUserInfo>& users) override {
        for (auto& u : users) Print("OnUserEnter user=%u name=%s", u.dwUserID, u.strNickName.c_str());
    }
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override {
        Print("OnVNCControlState %u->%u state=%u", src, dst, state);
    }

private:
    template <typename... Args>
    void Print(const char* format, Args... args) {
        ++count;
        std::printf("  +%7.1f ms  ", MsSince(stepStart));
        std::printf(format, args...);
        std::printf("\n");
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    static const char* const kUsage = "usage: confdemo [--loopback | --states | --front]\n";
    bool loopback = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "%s\n"
                "A conference client's first exchanges against the fake conference server on 127.0.0.1:\n"
                "the entrance configuration (1000), the front server log-in (30000) and the room log-in\n"
                "(6501), printing every callback of the conference protocol with its time.\n"
                "\n"
                "  confdemo              over a session manager listening on a free TCP port\n"
                "  confdemo --loopback   the same over the in-process session link (no sockets)\n"
                "  confdemo --states     the conference states' road into a meeting, a group room and back,\n"
                "                        with the demo as the bridge, printing every hook\n"
                "  confdemo --front      the app's sign-in road: \"alice\" signs in and joins room 900 by\n"
                "                        number, each stage with its time, then a user comes and goes\n"
                "  confdemo --help       this text\n",
                kUsage);
            return 0;
        }
        if (std::strcmp(argv[i], "--loopback") == 0) {
            loopback = true;
        } else if (std::strcmp(argv[i], "--states") == 0 && argc == 2) {
            return RunStateRoad();
        } else if (std::strcmp(argv[i], "--states") == 0) {
            std::fprintf(stderr, "confdemo: --states takes no other option\n%s", kUsage);
            return 2;
        } else if (std::strcmp(argv[i], "--front") == 0 && argc == 2) {
            return RunFrontRoad();
        } else if (std::strcmp(argv[i], "--front") == 0) {
            std::fprintf(stderr, "confdemo: --front takes no other option\n%s", kUsage);
            return 2;
        } else {
            std::fprintf(stderr, "confdemo: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }

    const Clock::time_point begin = Clock::now();
    std::unique_ptr<Transport> transport;
    if (loopback) {
        transport = std::make_unique<LoopbackTransport>();
    } else {
        auto sockets = std::make_unique<SocketTransport>();
        if (!sockets->Start()) {
            std::fprintf(stderr, "confdemo: no session manager could listen on 127.0.0.1\n");
            return 1;
        }
        transport = std::move(sockets);
    }
    zmplatform::MainLoop loop;
    zmpeer::FakeConfServer server(transport->server);
    if (!server.Start()) {
        std::fprintf(stderr, "confdemo: the fake conference server did not start\n");
        return 1;
    }
    std::printf("fake conference server: %s (ready in %.1f ms)\n", transport->description.c_str(), MsSince(begin));

    CConfDataContainer::getInstance().SetSessionManager(transport->client);
    ConfStateController controller;
    EventProcessorMgr processors;
    SessionMsgHandler handler;
    processors.SetStateController(&controller);
    handler.SetEventRouter(&processors);
    CConfMsgProcessor writer;
    writer.Init(transport->client);
    PrintingCallback cb;
    cb.sessions = transport->client;
    WBASE_NOTIFY notify{};
    handler.GetSessionNotify(notify);

    // One step: a session of its own to the server in the given state, one request, and the
    // number of callbacks (session creation included) that complete it.
    auto step = [&](const char* title, int state, int expected, auto write) {
        std::printf("-- %s, %s\n", title, transport->target.c_str());
        cb.stepStart = Clock::now();
        cb.lost = false;
        cb.stepSession = 0;
        processors.GetEventProcessor(state)->SetConfEventCallback(&cb);
        controller.setCurState(state);
        const int until = cb.count + expected;
        uint16_t session =
            transport->client->CreateSession(transport->addrlink.c_str(), SESSIONTYPE_0,
                                             zmpeer::FakeConfServer::kDefaultAppId, &notify);
        cb.stepSession = session;
        bool ok = session != 0;
        if (ok) {
            if (state == EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR) handler.SetEntranceSessionID(session);
            // The request goes once the session is up.
            ok = loop.RunUntil([&] { return cb.count > until - expected; }, 5000) && !cb.lost;
            writer.SetSessionID(session);
            if (ok) write();
            ok = ok && loop.RunUntil([&] { return cb.count >= until || cb.lost; }, 5000) && !cb.lost;
        }
        processors.GetEventProcessor(state)->SetConfEventCallback(nullptr);
        handler.SetEntranceSessionID(0);
        if (ok)
            std::printf("   step done in %.1f ms\n", MsSince(cb.stepStart));
        else if (cb.lost)
            std::printf("   step failed after %.1f ms: the session to the server was lost\n", MsSince(cb.stepStart));
        else
            std::printf("   step timed out after %.1f ms\n", MsSince(cb.stepStart));
        return ok;
    };

    ClientConfig config;
    LoginParam param;
    param.strLastUserName = "alice";
    bool ok = step("entrance configuration (1000)", EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR, 2,
                   [&] { writer.WriteEntranceConfigReq(config); }) &&
              step("front server login (30000)", ConfState_LoginFrontServer, 2,
                   [&] { writer.WriteFrontUserLoginReq(config, param); }) &&
              step("room login (6501)", ConfState_StartupRoom, 4, [&] {
                  writer.WriteLoginReq(CLIENTTYPE{}, zbmeeting::TERMINAL_DEFAULT, "node-1", 88,
                                       CConfDataContainer::getInstance().GetLocalUserID(), 0, "alice", 0, "token", 0,
                                       "", ClientCapability{}, 0, "demo");
              });
    loop.RunUntilIdle();
    writer.Release();
    server.Stop();
    CConfDataContainer::getInstance().SetSessionManager(nullptr);
    CConfDataContainer::getInstance().SetLocalUserID(0);
    // The session managers stop before the fake server goes: a session's notify is a call into
    // the server, and a manager still running may make one for a session closing late.
    transport.reset();
    std::printf(ok ? "done in %.1f ms\n" : "stopped after %.1f ms\n", MsSince(begin));
    return ok ? 0 : 1;
}
