// The vote screen on the whole room road: a vote the fake room server starts reaches the
// meeting-room delegate as the bridge's vote record, the screen made with it lists its
// questions, and its answer, written through the room's message writer, reaches the room
// server once, addressed to the user who started the vote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/Vote/VoteViewController.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RoomEntry.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"

namespace {

constexpr uint32_t kBoundMs = 20000;
constexpr uint32_t kStarter = 2002;
constexpr uint32_t kVoteID = 300;

// The room's start of vote kVoteID by kStarter to the local user: a single-choice and a
// multiple-choice question.
std::string StartVote() {
    return "<cmd id=\"6700\"><SrcUserID val=\"" + std::to_string(kStarter) + "\" /><DstUserID val=\"" +
           std::to_string(zmpeer::kRoomUserID) + "\" /><msg id=\"6739\"><ID val=\"" + std::to_string(kVoteID) +
           "\" /><Creator val=\"" + std::to_string(kStarter) +
           "\" /><Name val=\"Lunch\" /><Desc val=\"\" /><Dura val=\"5\" /><Remem val=\"1\" />"
           "<Item><Type val=\"1\" /><Cont val=\"Where?\" /><Opt><Text val=\"Here\" /></Opt>"
           "<Opt><Text val=\"There\" /></Opt></Item>"
           "<Item><Type val=\"2\" /><Cont val=\"Drinks?\" /><Opt><Text val=\"Tea\" /></Opt>"
           "<Opt><Text val=\"Juice\" /></Opt></Item></msg></cmd>";
}

class VoteRoomRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(sides, false));
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        // The in-meeting service's local user, the one the room logged in.
        auto me = std::make_shared<RoomUserInfoObj>();
        me->dwUserID = zmpeer::kRoomUserID;
        UsersService::shareInstance().setUserList({std::make_shared<BaseUser>(me)});
    }
    void TearDown() override {
        screen.reset();
        room.reset();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
        UsersService::shareInstance().reset();
    }
    // The user-data messages of that sub-id the room server heard so far.
    std::vector<std::string> Heard(const std::string& subId) {
        std::vector<std::string> out;
        for (const auto& r : servers.room->Requests())
            if (r.id == 6700 && r.text.find("<msg id=\"" + subId + "\"") != std::string::npos) out.push_back(r.text);
        return out;
    }

    coretest::CapturedDesktopLog log;
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    zmplatform::MainLoop loop;
    std::shared_ptr<adaptortest::RecordingRoomDelegate> delegate = std::make_shared<adaptortest::RecordingRoomDelegate>();
    std::unique_ptr<MeetingRoomStateAdaptor> room = std::make_unique<MeetingRoomStateAdaptor>();
    std::shared_ptr<VoteViewController> screen;
};

TEST_F(VoteRoomRoad, AVoteFromTheRoomIsAnsweredBackToItsStarterOnce) {
    ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
    room->initWithUICallback(delegate);
    room->startMeetingRoom();
    ASSERT_TRUE(loop.RunUntil([&] { return !servers.room->Sessions().empty(); }, kBoundMs));
    const uint16_t session = servers.room->Sessions().back();

    ASSERT_TRUE(servers.room->Push(session, StartVote()));
    ASSERT_TRUE(loop.RunUntil([&] { return !delegate->votes.empty(); }, kBoundMs))
        << ::testing::PrintToString(delegate->calls);
    screen = VoteViewController::initWithVoteInfo(delegate->votes.back());
    ASSERT_EQ(screen->voteItemList().size(), 2u);
    ASSERT_EQ(screen->voteItemList()[1]->lsOption.size(), 2u);
    EXPECT_EQ(screen->voteTitle().rfind("Lunch(", 0), 0u) << screen->voteTitle();
    screen->setVoteWriter([this](const VoteViewController::VoteResults& results, bool giveup, uint64_t src,
                                 uint64_t dst, uint64_t voteId) {
        auto writer = ConfMsgWriterAdaptor::initWithMsgWriter(&c.GetMsgProcessor(), &c.GetCallUserManager());
        return writer->writeVoteWithResult(results, giveup, src, dst, voteId);
    });
    screen->voteItemList()[1]->lsOption[1]->bLocalSel = true;  // what a tap on "Juice" writes
    screen->submit();
    screen->submit();  // a second tap finds the vote closed
    // A chat line sent after the answers arrives after them on the same session: once the room
    // heard it, it heard every answer the screen wrote.
    const zmplatform::UIColor blue(0, 0, 1, 1);
    room->ChatMsg(zmpeer::kRoomUserID, 0, &blue, "after the answers", nullptr);
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            const auto r = servers.room->Requests();
            return std::any_of(r.begin(), r.end(), [](const auto& q) { return q.id == 6512; });
        },
        kBoundMs));
    const std::vector<std::string> answers = Heard("6743");
    ASSERT_EQ(answers.size(), 1u) << ::testing::PrintToString(answers);
    const std::string& a = answers[0];
    EXPECT_NE(a.find("<SrcUserID val=\"" + std::to_string(zmpeer::kRoomUserID) + "\" /><DstUserID val=\"" +
                     std::to_string(kStarter) + "\""),
              std::string::npos)
        << a;
    EXPECT_NE(a.find("<ID val=\"" + std::to_string(kVoteID) + "\" /><Giveup val=\"0\" />"
                     "<Ret><Item val=\"0\" /></Ret><Ret><Item val=\"1\" /><Sel val=\"1\" /></Ret>"),
              std::string::npos)
        << a;
    EXPECT_TRUE(screen->needStopVote());
}

}  // namespace
