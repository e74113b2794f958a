// confdemo --states: the conference states' whole road against fake servers on 127.0.0.1, the
// demo playing the bridge. A started core (its own temporary data folder, the fake room
// components) logs in at a fake front server, enters a room of a fake room server, follows the
// room into a group room of a fake group-room server and back, and leaves; every hook of the
// states and every notification of their actions is printed as it arrives.
#include "tools/confdemo/StateRoad.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStates.h"
#include "meetingcore/records/DesktopLog.h"
#include "platform/MainLoop.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confroom/StateRoadBridge.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/StubWLog.h"

namespace {

using Clock = std::chrono::steady_clock;
using zmpeer::UserEnters;
constexpr uint32_t kBoundMs = 20000;

// The bridge: prints every call, and remembers them for the road's waits.
class PrintingBridge : public zmpeer::StateRoadBridge {
public:
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c == call ? 1 : 0;
        return n;
    }
    std::vector<std::string> calls;
    Clock::time_point start = Clock::now();

private:
    void Heard(const std::string& name, const std::string& args) override {
        const std::string call = args.empty() ? name : name + " " + args;
        calls.push_back(call);
        std::printf("  +%7.1f ms  %s\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                    call.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int RunStateRoad() {
    zmpeer::ContainerSides sides;
    // The core's own log stays quiet: the demo prints what the bridge hears.
    zmtest::StubWLog quiet(L"ZMDeskTop", 0);
    g_pDesktopLog = &quiet;
    CConfDataContainer& c = sides.c;
    if (!sides.StartContainer(zmpeer::kLocalServerConfig)) {
        std::fprintf(stderr, "confdemo: the conference core did not start\n");
        sides.Finish();
        g_pDesktopLog = nullptr;
        return 1;
    }
    zmpeer::UseFakeRoomComponents(c);

    zmplatform::MainLoop loop;
    PrintingBridge bridge;
    bool ok = true;
    {
        zmpeer::RoomServers servers;
        if (!servers.Start(sides)) {
            std::fprintf(stderr, "confdemo: no session manager could listen on 127.0.0.1\n");
            zmpeer::EndRoad(sides, servers);
            g_pDesktopLog = nullptr;
            return 1;
        }
        zmpeer::FakeConfServer& room = *servers.room;
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        std::printf("fake servers: front %s, room %s, group room %s\n", sides.Link(0).c_str(),
                    servers.roomLink.c_str(), servers.groupLink.c_str());

        ConfStateController* ctl = c.GetStateController();
        auto* none = static_cast<NoneConfState*>(ctl->getStateObj(ConfState_None));
        auto* startup = static_cast<StartupRoomConfState*>(ctl->getStateObj(ConfState_StartupRoom));
        auto* mainRoom = static_cast<MainRoomConfState*>(ctl->getStateObj(ConfState_MainRoom));
        auto* toGroup = static_cast<SwitchGroupConfState*>(ctl->getStateObj(ConfState_SwitchGroup));
        auto* toMain = static_cast<SwitchMainConfState*>(ctl->getStateObj(ConfState_SwitchMain));
        bridge.Attach(*ctl);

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
                                              servers.groupLink + "\"/></cmd>");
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

        zmpeer::StateRoadBridge::Detach(*ctl);
        zmpeer::EndRoad(sides, servers, &loop);
    }
    g_pDesktopLog = nullptr;
    std::printf(ok ? "road done\n" : "road stopped\n");
    return ok ? 0 : 1;
}
