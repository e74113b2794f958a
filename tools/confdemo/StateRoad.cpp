// confdemo --states: the conference states' whole road against fake servers on 127.0.0.1, the
// demo playing the bridge. A started core (its own temporary data folder, the fake room
// components) logs in at a fake front server, enters a room of a fake room server, follows the
// room into a group room of a fake group-room server and back, and leaves; every hook of the
// states and every notification of their actions is printed as it arrives.
#include "tools/confdemo/StateRoad.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStates.h"
#include "platform/MainLoop.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "meetingcore/records/DesktopLog.h"
#include "tests/support/StubWLog.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBoundMs = 20000;

// The bridge: prints every call, and remembers them for the road's waits.
class PrintingBridge : public NoneConfStateCallBack,
                       public StartuptRoomConfStateCallback,
                       public MainRoomConfStateCallback,
                       public SwitchGroupConfStateCallback,
                       public SwitchMainConfStateCallback {
public:
    void OnAccountLogin() override { Print("OnAccountLogin"); }
    void OnActionResult(int r) override { Print("OnActionResult " + std::to_string(r)); }
    void OnUserCancel() override { Print("OnUserCancel"); }
    void OnSessionClosed() override { Print("OnSessionClosed"); }
    void OnSessionCreateFailed() override { Print("OnSessionCreateFailed"); }
    void OnState(int p) override { Print("OnState " + std::to_string(p)); }
    void OnModuleLoginFailed(int m, int r) override {
        Print("OnModuleLoginFailed " + std::to_string(m) + " " + std::to_string(r));
    }
    void InputRoomPassword(int f) override { Print("InputRoomPassword " + std::to_string(f)); }
    void OnFirstStateEvent() override { Print("OnFirstStateEvent"); }
    void OnSecondStateEvent() override { Print("OnSecondStateEvent"); }
    void OnThirdStateEvent() override { Print("OnThirdStateEvent"); }
    void OnCancelStartup() override { Print("OnCancelStartup"); }
    void OnStartupSuccess() override { Print("OnStartupSuccess"); }
    void OnExitStartup() override { Print("OnExitStartup"); }
    void OnStartMainRoom() override { Print("OnStartMainRoom"); }
    void OnExitMainRoom() override { Print("OnExitMainRoom"); }
    void OnUserEnter(RoomUserInfo& u) override { Print("OnUserEnter " + std::to_string(u.dwUserID)); }
    void OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo& room, uint8_t) override {
        Print("OnUserEnterGroupRoomRep " + std::to_string(room.dwRoomID));
    }
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}

    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c == call ? 1 : 0;
        return n;
    }
    std::vector<std::string> calls;
    Clock::time_point start = Clock::now();

private:
    void Print(const std::string& call) {
        calls.push_back(call);
        std::printf("  +%7.1f ms  %s\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                    call.c_str());
        std::fflush(stdout);
    }
};

std::string RoomLoginRep(const std::string& roomLink) {
    return "<cmd id=\"30005\" ver=\"1.3\"><Result val=\"0\"/><RoomNodeID val=\"room-node\"/><RoomID val=\"900\"/>"
           "<RoomUserID val=\"1001\"/><RoomSrvNodeID val=\"srv-node\"/><Token val=\"tok-1\"/>"
           "<RoomVerifyMode val=\"2\"/><Server><SrvAddr val=\"" +
           roomLink + "\"/><SrvName val=\"room\"/></Server></cmd>";
}

const char* const kLoginRep =
    "<cmd id=\"6601\" ver=\"3.0\"><Result val=\"0\"/><RoomInfo><Name val=\"Room A\"/></RoomInfo>"
    "<UserInfo><DisplayName val=\"Alice\"/><Right val=\"3\"/><Role val=\"chair\"/></UserInfo></cmd>";
const char* const kRoles =
    "<cmd id=\"6631\"><Role><RoleCode val=\"chair\"/><Permissions><Chat val=\"1\"/></Permissions></Role>"
    "<RoleEnd/></cmd>";

std::string UserEnters(uint32_t id, const char* name) {
    return "<cmd id=\"6602\"><User><UserID val=\"" + std::to_string(id) +
           "\"/><Right val=\"2\"/><UserLevel val=\"1\"/><Name val=\"" + name + "\"/><DisplayName val=\"" + name +
           "\"/><Role val=\"attendee\"/><DataState val=\"0\"/><VNCState val=\"0\"/></User></cmd>";
}

// The server sides: one session manager per fake server, on the core's socket layer, each
// listening on its own free port of 127.0.0.1.
class ServerSides {
public:
    bool Start(CConfDataContainer& c) {
        IWNetwork* net = c.GetNetwork();
        return net != nullptr &&
               SUCCEEDED(net->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc))) &&
               SUCCEEDED(net->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&m_timers)));
    }
    // The new server side's manager, or null.
    CWSessionManager* Add(CConfDataContainer& c) {
        auto server = std::make_unique<CWSessionManager>(&m_factory);
        if (FAILED(server->StartWithParts(c.GetNetwork(), m_alloc, m_timers, true))) return nullptr;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const uint16_t port = zmtest::FreeTcpPort();
            if (port != 0 && server->AddTcpListen2(0x0100007F, port, false) != 0) {
                links.push_back("TCP:127.0.0.1:" + std::to_string(port));
                m_servers.push_back(std::move(server));
                return m_servers.back().get();
            }
        }
        server->Stop();
        return nullptr;
    }
    void Stop() {
        for (auto& server : m_servers) server->Stop();
    }
    ~ServerSides() {
        m_servers.clear();
        if (m_timers) m_timers->Release();
        if (m_alloc) m_alloc->Release();
    }
    std::vector<std::string> links;

private:
    IMemoryAllocator* m_alloc = nullptr;
    IZbTimerManager* m_timers = nullptr;
    CWSessionFactory m_factory;
    std::vector<std::unique_ptr<CWSessionManager>> m_servers;
};

}  // namespace

int RunStateRoad() {
    zmtest::TempDir docs;
    zmtest::TempDir data;
    ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
    // The core's own log stays quiet: the demo prints what the bridge hears.
    zmtest::StubWLog quiet(L"ZMDeskTop", 0);
    g_pDesktopLog = &quiet;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const auto config =
        data.WriteFile("config.xml", "<root><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>");
    if (c.PreInit(config.c_str(), data.str().c_str()) != 1 || c.Init("", data.str().c_str()) != 1) {
        std::fprintf(stderr, "confdemo: the conference core did not start\n");
        g_pDesktopLog = nullptr;
        return 1;
    }
    fakeav::Reset();
    fakeav::Register();
    c.ReleaseOnlineManagerComponent();
    c.InitOnlineManagerComponent();
    fakeav::Locked([](fakeav::Settings& s) {
        s.online.joinState = 0;
        s.files.loginReport = 0;
    });

    zmplatform::MainLoop loop;
    PrintingBridge bridge;
    bool ok = true;
    {
        ServerSides sides;
        CWSessionManager* frontSide = sides.Start(c) ? sides.Add(c) : nullptr;
        CWSessionManager* roomSide = frontSide ? sides.Add(c) : nullptr;
        CWSessionManager* groupSide = roomSide ? sides.Add(c) : nullptr;
        if (groupSide == nullptr) {
            std::fprintf(stderr, "confdemo: no session manager could listen on 127.0.0.1\n");
            c.Release();
            g_pDesktopLog = nullptr;
            return 1;
        }
        zmpeer::FakeConfServer front(frontSide, 20), room(roomSide, 11), group(groupSide, 11);
        ok = front.Start() && room.Start() && group.Start();
        front.SetReplies(30004, {RoomLoginRep(sides.links[1])});
        room.SetReplies(6501, {kLoginRep, kRoles});
        group.SetReplies(6501, {kLoginRep});
        LoginParam login;
        login.strLoginAddrLink = sides.links[0];
        login.strLastUserName = "alice";
        c.SetLoginInfoToCache(login);
        c.SetCurrentRoomID(900, "");
        std::printf("fake servers: front %s, room %s, group room %s\n", sides.links[0].c_str(), sides.links[1].c_str(),
                    sides.links[2].c_str());

        ConfStateController* ctl = c.GetStateController();
        auto* none = static_cast<NoneConfState*>(ctl->getStateObj(ConfState_None));
        auto* startup = static_cast<StartupRoomConfState*>(ctl->getStateObj(ConfState_StartupRoom));
        auto* mainRoom = static_cast<MainRoomConfState*>(ctl->getStateObj(ConfState_MainRoom));
        auto* toGroup = static_cast<SwitchGroupConfState*>(ctl->getStateObj(ConfState_SwitchGroup));
        auto* toMain = static_cast<SwitchMainConfState*>(ctl->getStateObj(ConfState_SwitchMain));
        none->m_pCallBack = &bridge;
        startup->SetCallback(&bridge);
        mainRoom->SetCallBack(&bridge);
        toGroup->SetCallback(&bridge);
        toMain->SetCallback(&bridge);

        // One stage: its title, what the bridge calls, and what ends it.
        auto stage = [&](const char* title, const std::function<bool()>& call, const std::function<bool()>& done) {
            if (!ok) return;
            std::printf("-- %s\n", title);
            std::fflush(stdout);
            ok = call() && loop.RunUntil(done, kBoundMs);
            if (!ok) std::printf("   stage did not complete\n");
        };
        auto heard = [&](const char* call, size_t n = 1) { return [&bridge, call, n] { return bridge.Count(call) >= n; }; };
        auto received = [](zmpeer::FakeConfServer& server, uint16_t id, size_t n) {
            return [&server, id, n] {
                size_t count = 0;
                for (uint16_t r : server.Received()) count += r == id ? 1 : 0;
                return count >= n;
            };
        };
        uint16_t roomSession = 0;
        stage("None UseAcountLogin", [&] { return none->UseAcountLogin() == 1; }, heard("OnAccountLogin"));
        stage("StartupRoom StartupMeetingRoom", [&] { return startup->StartupMeetingRoom() == 1; },
              heard("OnActionResult 0"));
        stage("StartupRoom StartupSuccess", [&] { return startup->StartupSuccess() == 1; }, heard("OnStartupSuccess"));
        stage("MainRoom StartMainMeetingRoom", [&] { return mainRoom->StartMainMeetingRoom() == 1; },
              [&] { return received(room, 6517, 1)() && bridge.Count("OnStartMainRoom") >= 1; });
        stage("the room: user 2002 enters", [&] {
            roomSession = room.Sessions().empty() ? 0 : room.Sessions().back();
            return room.Push(roomSession, UserEnters(2002, "bob"));
        }, heard("OnUserEnter 2002"));
        stage("the room: group room 77 for the local user", [&] {
            return room.Push(roomSession, "<cmd id=\"6623\"><RoomInfo><RoomID val=\"77\"/><Theme val=\"Group 1\"/>"
                                          "</RoomInfo></cmd>") &&
                   room.Push(roomSession, "<cmd id=\"6624\"><RoomID val=\"77\"/><SrcUserID val=\"2002\"/>"
                                          "<RoomSrvNodeID val=\"g-node\"/><Token val=\"g-tok\"/><SrvAddr val=\"" +
                                              sides.links[2] + "\"/></cmd>");
        }, heard("OnUserEnterGroupRoomRep 77"));
        stage("ReadySwitchGroupRoom, SwitchGroup Switch",
              [&] { return c.ReadySwitchGroupRoom(77) == 1 && toGroup->Switch() == 1; }, heard("OnActionResult 0", 2));
        stage("SwitchGroup SwitchSuccess", [&] { return toGroup->SwitchSuccess() == 1; }, heard("OnThirdStateEvent"));
        stage("ReadySwitchMainRoom, SwitchMain Switch", [&] { return c.ReadySwitchMainRoom() == 1 && toMain->Switch() == 1; },
              heard("OnFirstStateEvent", 3));
        stage("SwitchMain SwitchSuccess", [&] { return toMain->SwitchSuccess() == 1; }, heard("OnThirdStateEvent", 2));
        stage("MainRoom StartMainMeetingRoom", [&] { return mainRoom->StartMainMeetingRoom() == 1; },
              [&] { return received(room, 6517, 2)() && bridge.Count("OnStartMainRoom") >= 2; });
        stage("the room: user 2003 enters", [&] { return room.Push(roomSession, UserEnters(2003, "carol")); },
              heard("OnUserEnter 2003"));
        stage("MainRoom ExitMainMeetingRoom", [&] { return mainRoom->ExitMainMeetingRoom() == 1; },
              received(room, 6505, 1));
        loop.RunUntilIdle();

        none->m_pCallBack = nullptr;
        startup->SetCallback(nullptr);
        mainRoom->SetCallBack(nullptr);
        toGroup->SetCallback(nullptr);
        toMain->SetCallback(nullptr);
        startup->GetAction()->Done();
        toGroup->GetAction()->Done();
        c.ExitRoom();
        ctl->setCurState(ConfState_None);
        c.SetMultiAVMP(nullptr);
        front.Stop();
        room.Stop();
        group.Stop();
        sides.Stop();
        loop.RunUntilIdle();
    }
    c.SetLoginInfoToCache(LoginParam());
    c.Release();
    g_pDesktopLog = nullptr;
    fakeav::Reset();
    std::printf(ok ? "road done\n" : "road stopped\n");
    return ok ? 0 : 1;
}
