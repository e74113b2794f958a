// confdemo: a conference client's first exchanges against the fake conference server, on the
// main loop. It asks for the entrance configuration (1000), logs in to the front server
// (30000) and to the room (6501), and prints every callback the conference protocol makes.
#include <cstdio>
#include <string>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/protocol/ConfStateController.h"
#include "meetingcore/protocol/EventProcessorMgr.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "platform/MainLoop.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/confserver/LoopbackSessions.h"

namespace {

class PrintingCallback : public IConfEventCallback {
public:
    int count = 0;
    void OnSessionCreated(uint16_t s) override { Print("OnSessionCreated session=%u", s); }
    void OnSessionCreateFailed(uint16_t s) override { Print("OnSessionCreateFailed session=%u", s); }
    void OnSessionClosed(uint16_t s) override { Print("OnSessionClosed session=%u", s); }
    void OnEntranceConfigRep(const char* platform, const char* version, const char* addr, const HostResolve&) override {
        Print("OnEntranceConfigRep platform=%s version=%s configcenter=%s", platform ? platform : "(none)", version,
              addr ? addr : "(none)");
    }
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override {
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
        std::printf(format, args...);
        std::printf("\n");
    }
};

}  // namespace

int main() {
    zmplatform::MainLoop loop;
    zmpeer::LoopbackSessionManager client, serverSide;
    zmpeer::LoopbackSessionManager::Join(client, serverSide);
    zmpeer::FakeConfServer server(&serverSide);
    if (!server.Start()) {
        std::fprintf(stderr, "confdemo: the fake conference server did not start\n");
        return 1;
    }
    CConfDataContainer::getInstance().SetSessionManager(&client);
    ConfStateController controller;
    EventProcessorMgr processors;
    SessionMsgHandler handler;
    handler.SetStateController(&controller);
    handler.SetEventProcessorMgr(&processors);
    CConfMsgProcessor writer;
    writer.Init(&client);
    PrintingCallback cb;
    WBASE_NOTIFY notify{};
    handler.GetSessionNotify(notify);

    auto step = [&](const char* title, int state, int expected, auto write) {
        std::printf("-- %s\n", title);
        processors.GetEventProcessor(state)->SetConfEventCallback(&cb);
        controller.setCurState(state);
        uint16_t session =
            client.CreateSession("tcp:127.0.0.1:1089", SESSIONTYPE_0, zmpeer::FakeConfServer::kDefaultAppId, &notify);
        if (state == EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR) handler.SetEntranceSessionID(session);
        writer.SetSessionID(session);
        write();
        int until = cb.count + expected;
        bool ok = loop.RunUntil([&] { return cb.count >= until; }, 5000);
        processors.GetEventProcessor(state)->SetConfEventCallback(nullptr);
        handler.SetEntranceSessionID(0);
        return ok;
    };

    ClientConfig config;
    LoginParam param;
    param.strLastUserName = "alice";
    bool ok = step("entrance configuration (1000)", EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR, 2,
                   [&] { writer.WriteEntranceConfigReq(config); }) &&
              step("front server login (30000)", ConfState_LoginFrontServer, 2,
                   [&] { writer.WriteFrontUserLoginReq(config, param); }) &&
              step("room login (6501)", ConfState_StartupRoom, 3, [&] {
                  writer.WriteLoginReq(CLIENTTYPE{}, zbmeeting::TERMINAL_DEFAULT, "node-1", 88,
                                       zmpeer::FakeConfServer::kLocalUserID, 0, "alice", 0, "token", 0, "",
                                       ClientCapability{}, 0, "demo");
              });
    loop.RunUntilIdle();
    writer.Release();
    server.Stop();
    CConfDataContainer::getInstance().SetSessionManager(nullptr);
    std::printf(ok ? "done\n" : "timed out\n");
    return ok ? 0 : 1;
}
