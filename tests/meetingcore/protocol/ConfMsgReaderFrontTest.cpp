// Entrance configuration and front server replies: the calls they produce, their defaults and
// drop rules, and the login steps they complete.
#include <gtest/gtest.h>

#include "ReaderTestSupport.h"

namespace {

using zmtest::ReaderFixture;

struct FrameCase {
    const char* name;
    std::string xml;
    std::vector<std::string> calls;
    int result;
};

TEST(ConfMsgReaderFrontTest, RepliesProduceTheirCalls) {
    zmtest::ExpectFrameCases(std::vector<FrameCase>{
        {"entrance config without fields: null platform and address, empty version",
         "<cmd id=\"1100\" />", {"OnEntranceConfigRep(null, , null, )"}, CONFMSG_OK},
        {"entrance config keeps the full address, host without scheme",
         "<cmd id=\"1100\"><PlatformType val=\"ios\" /><Version val=\"2.0\" />"
         "<ConfigCenterAddr val=\"https://cc.example.test:8443/x\" /></cmd>",
         {"OnEntranceConfigRep(ios, 2.0, https://cc.example.test:8443/x, cc.example.test:8443/x)"}, CONFMSG_OK},
        {"entrance config address without scheme is the host",
         "<cmd id=\"1100\"><ConfigCenterAddr val=\"cc.local\" /></cmd>",
         {"OnEntranceConfigRep(null, , cc.local, cc.local)"}, CONFMSG_OK},
        {"user login success",
         "<cmd id=\"30001\"><Result val=\"0\" /><LocalNodeID val=\"n-1\" /><LocalUserID val=\"77\" /></cmd>",
         {"OnFrontUserLoginRep(0, 77, n-1)"}, CONFMSG_OK},
        {"user login failure is still reported",
         "<cmd id=\"30001\"><Result val=\"8457\" /></cmd>", {"OnFrontUserLoginRep(8457, 0, )"}, CONFMSG_OK},
        {"user login without result reads as -1", "<cmd id=\"30001\" />", {"OnFrontUserLoginRep(-1, 0, )"},
         CONFMSG_OK},
        {"user login success without node id is dropped",
         "<cmd id=\"30001\"><Result val=\"0\" /><LocalUserID val=\"77\" /></cmd>", {}, CONFMSG_DROPPED},
        {"user login success without user id is dropped",
         "<cmd id=\"30001\"><Result val=\"0\" /><LocalNodeID val=\"n-1\" /></cmd>", {}, CONFMSG_DROPPED},
        {"room list failure: empty list, not top node",
         "<cmd id=\"30003\"><Result val=\"3\" /><RoomNodeID val=\"r\" /><IsTopNode val=\"1\" />"
         "<RoomInfo><RoomID val=\"1\" /></RoomInfo></cmd>",
         {"OnFrontRoomListRep(3, 0 rooms, 0)"}, CONFMSG_OK},
        {"room list success without node id calls nothing",
         "<cmd id=\"30003\"><Result val=\"0\" /><RoomInfo><RoomID val=\"1\" /></RoomInfo></cmd>", {},
         CONFMSG_DROPPED},
        {"room list without IsTopNode is not top node",
         "<cmd id=\"30003\"><Result val=\"0\" /><RoomNodeID val=\"r\" /><RoomInfo><RoomID val=\"1\" /></RoomInfo>"
         "<RoomInfo><RoomID val=\"2\" /></RoomInfo></cmd>",
         {"OnFrontRoomListRep(0, 2 rooms, 0)"}, CONFMSG_OK},
        {"room login failure", "<cmd id=\"30005\"><Result val=\"-7\" /><RoomID val=\"5\" /></cmd>",
         {"OnFrontRoomLoginRep(-7, 0 servers)"}, CONFMSG_OK},
        {"room login skips servers without address or name",
         "<cmd id=\"30005\"><Result val=\"0\" /><Server><SrvAddr val=\"tcp:a:1\" /></Server>"
         "<Server><SrvAddr val=\"tcp:b:2\" /><SrvName val=\"b\" /></Server><Server><SrvName val=\"c\" /></Server>"
         "</cmd>",
         {"OnFrontRoomLoginRep(0, 1 servers)"}, CONFMSG_INCOMPLETE},
        {"room logout", "<cmd id=\"30009\"><Result val=\"0\" /></cmd>", {"OnFrontRoomLoginOutRep()"}, CONFMSG_OK},
        {"user logout", "<cmd id=\"30011\" />", {"OnFrontUserLogoutRep()"}, CONFMSG_OK},
    });
}

TEST(ConfMsgReaderFrontTest, EntranceConfigResolveEntries) {
    ReaderFixture f;
    f.Feed("<cmd id=\"1100\"><ConfigCenterAddr val=\"http://h\" />"
           "<ConfigCenterResolve val=\"4:10.0.0.1,,10.0.0.3\" />"
           "<ConfigCenterResolve val=\"0:10.0.0.9\" />"          // number 0: no entry
           "<ConfigCenterResolve val=\"6:\" />"                  // nothing after ':': no entry
           "<ConfigCenterResolve val=\"7 10.0.0.9\" />"          // no ':': skipped
           "<ConfigCenterResolve val=\"2:a\" />"
           "<ConfigCenterResolve />"                             // no val: the scan ends here
           "<ConfigCenterResolve val=\"3:never\" /></cmd>");
    const HostResolve& r = f.callback.resolve;
    EXPECT_EQ("h", r.strHost);
    ASSERT_EQ(2u, r.lsResolve.size());
    EXPECT_EQ(4, r.lsResolve.front().nType);
    EXPECT_EQ((std::list<std::string>{"10.0.0.1", "", "10.0.0.3"}), r.lsResolve.front().lsAddr);
    EXPECT_EQ(2, r.lsResolve.back().nType);
    EXPECT_EQ(std::list<std::string>{"a"}, r.lsResolve.back().lsAddr);
}

TEST(ConfMsgReaderFrontTest, RoomListRoomsCarryTheirFieldsAndOwnDefaults) {
    ReaderFixture f;
    f.Feed("<cmd id=\"30003\"><Result val=\"0\" /><RoomNodeID val=\"node-9\" /><IsTopNode val=\"2\" />"
           "<RoomInfo><Name val=\"Board\" /><RoomAppID val=\"12\" /><MaxUserCount val=\"50\" />"
           "<CurUserCount val=\"7\" /><RoomID val=\"1001\" /></RoomInfo>"
           "<RoomInfo><CurUserCount val=\"9\" /></RoomInfo></cmd>");
    ASSERT_EQ(std::vector<std::string>{"OnFrontRoomListRep(0, 2 rooms, 1)"}, f.callback.calls);
    const RoomInfo& first = f.callback.roomList.front();
    EXPECT_EQ("Board", first.strRoomName);
    EXPECT_EQ(12, first.wRoomAppID);
    EXPECT_EQ(50u, first.dwMaxUserCount);
    EXPECT_EQ(7u, first.dwCurUserCount);
    EXPECT_EQ(1001u, first.dwRoomID);
    EXPECT_EQ("node-9", first.strRoomNodeID);
    EXPECT_EQ(1, first.bIsTopNode);
    // Absent fields are 0, never the value of the field read before them.
    const RoomInfo& second = f.callback.roomList.back();
    EXPECT_EQ(9u, second.dwCurUserCount);
    EXPECT_EQ(0u, second.dwRoomID);
    EXPECT_EQ(0, second.wRoomAppID);
    EXPECT_EQ(0u, second.dwMaxUserCount);
    EXPECT_EQ("node-9", second.strRoomNodeID);
}

TEST(ConfMsgReaderFrontTest, RoomLoginReplyFieldsAndDefaults) {
    ReaderFixture full;
    full.Feed("<cmd id=\"30005\"><Result val=\"0\" /><RoomNodeID val=\"rn\" /><RoomID val=\"88\" />"
              "<RealRoomID val=\"99\" /><UserRight val=\"259\" /><RoomVerifyMode val=\"3\" />"
              "<RoomUserID val=\"5\" /><RoomSrvNodeID val=\"srv\" /><Token val=\"t\" />"
              "<Server><SrvAddr val=\"tcp:127.0.0.1:1089\" /><SrvName val=\"main\" /></Server></cmd>");
    const RoomInfo& r = full.callback.room;
    EXPECT_EQ("rn", r.strRoomNodeID);
    EXPECT_EQ(88u, r.dwRoomID);
    EXPECT_EQ(99u, r.dwRealRoomID);
    EXPECT_EQ(3, r.bUserRight);  // low byte
    EXPECT_EQ(3, r.nVerifyMode);
    EXPECT_EQ(5u, r.dwRoomUserID);
    EXPECT_EQ("srv", r.strRoomSrvNodeID);
    EXPECT_EQ("t", r.strToken);
    EXPECT_EQ(1, r.bIsTopNode);
    ASSERT_EQ(1u, r.lsService.size());
    EXPECT_EQ("tcp:127.0.0.1:1089", r.lsService.front().strSrvAddr);
    EXPECT_EQ("main", r.lsService.front().strSrvName);

    ReaderFixture bare;
    bare.Feed("<cmd id=\"30005\"><Result val=\"0\" /><RoomID val=\"88\" /></cmd>");
    EXPECT_EQ(88u, bare.callback.room.dwRealRoomID);
    EXPECT_EQ(1, bare.callback.room.nVerifyMode);
    EXPECT_EQ(0u, bare.callback.room.dwRoomUserID);
    EXPECT_EQ(0, bare.callback.room.bUserRight);

    ReaderFixture failed;
    failed.Feed("<cmd id=\"30005\"><Result val=\"2\" /><RoomID val=\"88\" /></cmd>");
    EXPECT_EQ(0u, failed.callback.room.dwRoomID);
    EXPECT_EQ(1, failed.callback.room.bIsTopNode);
}

TEST(ConfMsgReaderFrontTest, RepliesCompleteTheirLoginSteps) {
    meetingcore::StepResultCollect& steps = CConfDataContainer::getInstance().GetStepResultCollect();
    const struct {
        meetingcore::StepType step;
        std::string xml;
        int expected;
    } cases[] = {
        {meetingcore::STEP_FRONT_USER, "<cmd id=\"30001\"><Result val=\"12\" /></cmd>", 12},
        {meetingcore::STEP_FRONT_ROOM, "<cmd id=\"30003\"><Result val=\"13\" /></cmd>", 13},
        {meetingcore::STEP_FRONT_ROOM_LIST, "<cmd id=\"30005\"><Result val=\"14\" /></cmd>", 14},
        {meetingcore::STEP_MEETING_LOGIN, "<cmd id=\"6601\" />", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        steps.StepStart(c.step);
        ReaderFixture f;
        f.Feed(c.xml);
        meetingcore::StepResult result;
        ASSERT_TRUE(steps.GetStep(c.step, result));
        EXPECT_EQ(c.expected, result.result);
    }

    // A dropped user login reply reports no step.
    steps.StepStart(meetingcore::STEP_FRONT_USER);
    ReaderFixture f;
    f.Feed("<cmd id=\"30001\"><Result val=\"0\" /><LocalUserID val=\"3\" /></cmd>");
    meetingcore::StepResult result;
    ASSERT_TRUE(steps.GetStep(meetingcore::STEP_FRONT_USER, result));
    EXPECT_EQ(0, result.end.sec);
}

}  // namespace
