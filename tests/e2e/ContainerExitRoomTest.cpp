// Leaving a meeting over real sessions: the started data container's own session manager
// talks to the fake conference server on a server-side session manager listening on
// 127.0.0.1. Whatever the container writes while leaving must reach the server on the right
// session before that session goes.
//
// The socket layer is one per process: the server side runs on the framework's (its socket
// layer, buffers and timers), started after the container and stopped before it.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/support/TestSupport.h"

namespace {

using Request = zmpeer::FakeConfServer::Request;
constexpr std::chrono::milliseconds kBound(20000);

// A request as the test compares it: command id and the fields that matter.
std::string Describe(const Request& r, std::initializer_list<const char*> fields) {
    std::string out = std::to_string(r.id);
    TiXmlDocument doc;
    doc.Parse(r.text.c_str());
    const TiXmlElement* root = doc.RootElement();
    for (const char* name : fields) {
        const TiXmlElement* e = root != nullptr ? root->FirstChildElement(name) : nullptr;
        const char* val = e != nullptr ? e->Attribute("val") : nullptr;
        out += std::string(" ") + name + "=" + (val != nullptr ? val : "?");
    }
    return out;
}

std::string Describe(const Request& r) {
    switch (r.id) {
        case 30008:
            return Describe(r, {"RoomID", "RoomNodeID"});
        case 6505:
            return Describe(r, {"UserID", "RoomID", "RoomSrvNodeID"});
        case 6509:
            return Describe(r, {"UserID", "GroupState"});
        default:
            return Describe(r, {});
    }
}

class ContainerExitRoom : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(side.Start("<root><DefaultServerList><Server>127.0.0.1</Server>"
                                           "</DefaultServerList></root>"));
        link = side.Link();
        conf = std::make_unique<zmpeer::FakeConfServer>(side.Server());
        ASSERT_TRUE(conf->Start());
    }
    void TearDown() override {
        c.ExitRoom();
        c.SetLocalUserID(0);
        if (conf) conf->Stop();
        side.StopServer();
        conf.reset();
        side.Finish();
    }

    std::pair<uint16_t, uint16_t> Connect() { return side.ConnectConference(*conf, kBound); }

    // What arrived on one server session, in order.
    std::vector<std::string> On(uint16_t serverSession) {
        std::vector<std::string> out;
        for (const Request& r : conf->Requests())
            if (r.session == serverSession) out.push_back(Describe(r));
        return out;
    }

    zmtest::ContainerServerSide side;
    CConfDataContainer& c = side.c;
    std::unique_ptr<zmpeer::FakeConfServer> conf;
    std::string link;
};

TEST_F(ContainerExitRoom, LeavingFromAGroupRoomLogsOutOnEverySessionBeforeClosingIt) {
    constexpr uint32_t kLocal = zmpeer::FakeConfServer::kLocalUserID;
    c.SetLocalUserID(kLocal);
    RoomInfo main;
    main.dwRoomID = 88;
    main.strRoomNodeID = "node-main";
    main.strRoomSrvNodeID = "srv-main";
    main.strRoomName = "Main room";
    main.dwRoomUserID = kLocal;
    c.AddRoomListInfo({main});
    ASSERT_EQ(1, c.SetCurrentRoomID(88, "node-main"));
    LoginParam login;
    login.strLastUserName = "alice";
    login.strLoginAddrLink = link;
    c.SetLoginInfoToCache(login);

    // In the main room: a front-server session and the room's session.
    const auto [login1, login1Srv] = Connect();
    const auto [main1, main1Srv] = Connect();
    ASSERT_NE(0, login1Srv);
    ASSERT_NE(0, main1Srv);
    c.SetLoginSessionID(login1);
    c.SetMainSessionID(main1);

    // Into a group room: the main room's session is kept, the group room gets sessions of its own.
    GroupRoomInfo group;
    group.dwRoomID = 501;
    group.strRoomSrvNodeID = "srv-group";
    group.strSrvAddr = link;
    group.strTheme = "Breakout";
    c.AddGroupRoom({group});
    ASSERT_EQ(1, c.ReadySwitchGroupRoom(501));
    ASSERT_EQ(main1, c.GetMainRoomSessionID());
    const auto [login2, login2Srv] = Connect();
    const auto [main2, main2Srv] = Connect();
    ASSERT_NE(0, login2Srv);
    ASSERT_NE(0, main2Srv);
    c.SetLoginSessionID(login2);
    c.SetMainSessionID(main2);
    const RoomInfo current = c.GetCurrentRoomInfo();

    c.ExitRoom();

    ASSERT_TRUE(zmtest::WaitUntil([&] { return conf->Closed().size() == 4; }, kBound))
        << "closed: " << conf->Closed().size();
    std::vector<uint16_t> closed = conf->Closed();
    std::sort(closed.begin(), closed.end());
    std::vector<uint16_t> opened = {login1Srv, main1Srv, login2Srv, main2Srv};
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, closed);

    // A session's requests arrive before its close, or not at all: each list is complete.
    using Lines = std::vector<std::string>;
    EXPECT_EQ(On(login1Srv), (Lines{"30008 RoomID=88 RoomNodeID=node-main", "30010"})) << "leaving the main room";
    EXPECT_EQ(On(login2Srv), (Lines{"30008 RoomID=501 RoomNodeID=node-main", "30010"}));
    EXPECT_EQ(On(main2Srv), (Lines{"6505 UserID=1001 RoomID=501 RoomSrvNodeID=srv-group"}));
    EXPECT_EQ(On(main1Srv), (Lines{"6509 UserID=1001 GroupState=2", "6505 UserID=1001 RoomID=88 RoomSrvNodeID=srv-main"}))
        << "in a group room, then the logout with the saved main-room values";

    EXPECT_EQ(0, c.GetLoginSessionID());
    EXPECT_EQ(0, c.GetMainSessionID());
    EXPECT_EQ(0, c.GetMainRoomSessionID());
    SESSIONINFO info{};
    for (uint16_t id : {login1, main1, login2, main2})
        EXPECT_TRUE(FAILED(c.GetSessionManager()->GetSessionInfo(id, &info))) << id << " is gone on the client";
    EXPECT_FALSE(c.IsInGroupRoom());
    EXPECT_TRUE(c.GetGroupRoomList().empty());

    // What outlives the visit.
    EXPECT_EQ(current.dwRoomID, c.GetCurrentRoomInfo().dwRoomID);
    EXPECT_EQ(current.strRoomSrvNodeID, c.GetCurrentRoomInfo().strRoomSrvNodeID);
    EXPECT_TRUE(std::any_of(c.GetRoomList().begin(), c.GetRoomList().end(),
                            [](const RoomInfo& r) { return r.dwRoomID == 88 && r.strRoomName == "Main room"; }));
    LoginParam cached;
    c.GetLoginInfoFromCache(&cached);
    EXPECT_EQ("alice", cached.strLastUserName);
    EXPECT_EQ(link, cached.strLoginAddrLink);
}

}  // namespace
