// The meeting-room adaptor on the whole road: the start-up adaptor takes the started container
// into the fake room over real sessions on 127.0.0.1, the meeting-room adaptor starts the
// meeting, the room server hears its commands and its users reach the delegate through the
// room session and the in-meeting action; leaving and releasing end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RoomEntry.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"

namespace {

constexpr uint32_t kBoundMs = 20000;

class MeetingRoomRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(sides, false));
        zmpeer::CacheRoomLogin(c, sides.Link(0));
    }
    void TearDown() override {
        room.reset();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
    }

    // The room server's requests of that id so far.
    std::vector<std::string> Heard(uint16_t id) {
        std::vector<std::string> out;
        for (const auto& r : servers.room->Requests())
            if (r.id == id) out.push_back(r.text);
        return out;
    }
    bool RoomHears(uint16_t id, size_t count = 1) {
        return loop.RunUntil([&] { return Heard(id).size() >= count; }, kBoundMs);
    }

    // Taken into the room by the start-up adaptor, then the meeting started with `room`; the
    // room server's session of the meeting.
    void EnterMeeting(uint16_t* session) {
        ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
        room->initWithUICallback(delegate);
        room->startMeetingRoom();
        ASSERT_TRUE(RoomHears(6517));
        ASSERT_FALSE(servers.room->Sessions().empty());
        *session = servers.room->Sessions().back();
    }
    bool Told(const std::string& call) {
        return loop.RunUntil(
            [&] { return std::find(delegate->calls.begin(), delegate->calls.end(), call) != delegate->calls.end(); },
            kBoundMs);
    }

    coretest::CapturedDesktopLog log;
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    zmplatform::MainLoop loop;
    std::shared_ptr<adaptortest::RecordingRoomDelegate> delegate = std::make_shared<adaptortest::RecordingRoomDelegate>();
    std::unique_ptr<MeetingRoomStateAdaptor> room = std::make_unique<MeetingRoomStateAdaptor>();
};

TEST_F(MeetingRoomRoad, CommandsReachTheRoomServerAndItsUsersReachTheDelegate) {
    ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
    EXPECT_EQ(1, room->checkNetState() > 0) << "the room's main session is connected";

    room->initWithUICallback(delegate);
    room->startMeetingRoom();
    ASSERT_TRUE(RoomHears(6517)) << "the meeting's start tells the room the client is ready";
    ASSERT_FALSE(servers.room->Sessions().empty());
    const uint16_t session = servers.room->Sessions().back();

    const zmplatform::UIColor blue(0, 0, 1, 1);
    room->ChatMsg(zmpeer::kRoomUserID, 0, &blue, "hello room", nullptr);
    ASSERT_TRUE(RoomHears(6512));
    const std::string chat = Heard(6512).back();
    EXPECT_NE(std::string::npos, chat.find("<Text val=\"hello room\" />")) << chat;
    EXPECT_NE(std::string::npos, chat.find("<Color val=\"16711680\" />")) << chat;
    EXPECT_NE(std::string::npos, chat.find("Name=\"微软雅黑\"")) << chat;

    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(2002, "bob")));
    ASSERT_TRUE(loop.RunUntil(
        [&] { return std::count(delegate->calls.begin(), delegate->calls.end(), "OnUserEnter u2002:bob") == 1; },
        kBoundMs))
        << ::testing::PrintToString(delegate->calls);

    room->exitMeetingRoom();
    ASSERT_TRUE(RoomHears(6505)) << "leaving logs out of the room";
    const size_t told = delegate->calls.size();
    servers.room->Push(session, zmpeer::UserEnters(3003, "carol"));
    loop.RunUntilIdle();
    room.reset();
    loop.RunUntilIdle();
    EXPECT_EQ(told, delegate->calls.size()) << ::testing::PrintToString(delegate->calls);
}

// The adaptor released while the meeting runs, without leaving: what the room server sends
// next reaches no freed notify; commands of a new adaptor still reach the room.
TEST_F(MeetingRoomRoad, ReleasedMidMeetingTheRoomsNextEventsReachNoOne) {
    uint16_t session = 0;
    ASSERT_NO_FATAL_FAILURE(EnterMeeting(&session));
    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(2002, "bob")));
    ASSERT_TRUE(Told("OnUserEnter u2002:bob")) << ::testing::PrintToString(delegate->calls);
    const size_t told = delegate->calls.size();

    room.reset();
    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(3003, "carol")));
    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(4004, "dave")));
    RoomUserInfo stored;
    ASSERT_TRUE(loop.RunUntil([&] { return c.GetUserManager().GetUser(4004, stored); }, kBoundMs))
        << "the meeting read both entries";
    const size_t before = servers.room->Requests().size();
    room = std::make_unique<MeetingRoomStateAdaptor>();
    auto quiet = std::make_shared<adaptortest::RecordingRoomDelegate>();
    room->initWithUICallback(quiet);
    const zmplatform::UIColor red(1, 0, 0, 1);
    room->ChatMsg(zmpeer::kRoomUserID, 0, &red, "still here", nullptr);
    ASSERT_TRUE(loop.RunUntil([&] { return servers.room->Requests().size() > before; }, kBoundMs));
    EXPECT_NE(std::string::npos, Heard(6512).back().find("<Text val=\"still here\" />"));
    loop.RunUntilIdle();
    EXPECT_EQ(told, delegate->calls.size()) << ::testing::PrintToString(delegate->calls);
}

}  // namespace
