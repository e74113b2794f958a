// The in-meeting action end to end: the start-up action brings the started container into a
// room of a fake room server (after a fake front server), the in-meeting action then listens
// on the main room's processor, and the room pushes user events. The room's media component and
// audio device are the fakes; the real framework and session manager run the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfMainAction.h"
#include "meetingcore/core/StartupRoomAction.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "platform/MainLoop.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/MeetingFilesIgnored.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace {

using zmpeer::FakeConfServer;
using Strings = std::vector<std::string>;

constexpr uint32_t kBoundMs = 20000;

// The start-up action's listener: only its result matters here.
class StartupListener : public IStartupRoomNotify {
public:
    void OnActionResult(int r) override { result = r; }
    void OnUserCancel() override {}
    void OnSessionClosed() override {}
    void OnSessionCreateFailed() override {}
    void OnState(int) override {}
    void OnModuleLoginFailed(int, int) override {}
    void InputRoomPassword(int) override {}
    void OnFirstStateEvent() override {}
    void OnSecondStateEvent() override {}
    void OnThirdStateEvent() override {}
    int result = -100;
};

// The in-meeting notifications, with the thread each came on.
class MeetingListener : public zmpeer::MeetingFilesIgnored<IConfMainNotify> {
public:
    void OnUserEnter(RoomUserInfo& u) override { Add("enter " + std::to_string(u.dwUserID)); }
    void OnUserOnline(RoomUserInfo& u) override { Add("online " + std::to_string(u.dwUserID)); }
    void OnUserLeave(uint32_t u) override { Add("leave " + std::to_string(u)); }
    void OnUserAudioState(uint32_t u, uint8_t id, uint8_t s) override {
        Add("audio " + std::to_string(u) + " " + std::to_string(id) + " " + std::to_string(s));
    }

    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    Strings calls;
    std::vector<std::thread::id> threads;

private:
    void Add(const std::string& call) {
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
    }
};

const char* const kBobEnters =
    "<cmd id=\"6602\"><User><UserID val=\"2002\"/><Right val=\"2\"/><UserLevel val=\"1\"/><Name val=\"bob\"/>"
    "<DisplayName val=\"Bob\"/><Role val=\"attendee\"/><DataState val=\"0\"/><VNCState val=\"0\"/>"
    "<Audio><ID val=\"0\"/><Name val=\"mic\"/><State val=\"0\"/></Audio></User></cmd>";
const char* const kBobSpeaks = "<cmd id=\"6609\"><UserID val=\"2002\"/><Audio><ID val=\"0\"/><State val=\"2\"/></Audio></cmd>";
const char* const kBobLeaves = "<cmd id=\"6605\"><UserID val=\"2002\"/></cmd>";

class MainRoom : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(side.Start(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        fakeav::Locked([](fakeav::Settings& s) {
            s.audio.capNames = {L"mic"};
            s.audio.playNames = {L"out"};
        });
        ASSERT_TRUE(servers.Start(side, false));
        zmpeer::CacheRoomLogin(c, side.Link(0));
    }

    void TearDown() override {
        meeting.reset();
        startup.Done();
        zmpeer::EndRoad(side, servers);
    }

    // The start-up action into the room, then the in-meeting action on the main room's processor.
    void EnterRoom() {
        c.GetStateController()->setCurState(ConfState_StartupRoom);
        startup.SetEventProcessor(c.GetEventProcessorMgr()->GetEventProcessor(ConfState_StartupRoom));
        startup.SetNotify(&started);
        ASSERT_EQ(1, startup.StartupMeetingRoom(14));
        ASSERT_TRUE(loop.RunUntil([&] { return started.result != -100; }, kBoundMs));
        ASSERT_EQ(0, started.result);
        startup.StartupSuccess();

        c.GetStateController()->setCurState(ConfState_MainRoom);
        meeting = std::make_unique<CConfMainAction>();
        meeting->SetNotify(&heard);
        meeting->SetEventProcessor(c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom));
        ASSERT_EQ(1, meeting->StartMeetingRoom());
    }
    bool Heard(const std::string& call) {
        return loop.RunUntil([&] { return heard.Has(call); }, kBoundMs);
    }
    // "start <user>" / "stop <user>" of the audio reception the media fake was asked for.
    static Strings Reception() {
        Strings out;
        for (const std::string& call : fakeav::Calls("MultiAVMP")) {
            if (call.rfind("StartRecvMedia 2002 1 ", 0) == 0) out.push_back("start 2002");
            if (call.rfind("StopRecvMedia 2002 1 ", 0) == 0) out.push_back("stop 2002");
        }
        return out;
    }

    coretest::CapturedDesktopLog log;
    zmtest::ContainerServerSide side;
    CConfDataContainer& c = side.c;
    zmplatform::MainLoop loop;
    zmpeer::RoomServers servers;
    std::unique_ptr<FakeConfServer>& room = servers.room;
    CStartupRoomAction startup;
    StartupListener started;
    std::unique_ptr<CConfMainAction> meeting;
    MeetingListener heard;
};

TEST_F(MainRoom, PushedUserEventsReachTheListenerAndSwitchTheReception) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    ASSERT_NE(nullptr, c.GetMultiAVMP()) << "the start-up made the media component";
    // The room hears the client is ready.
    ASSERT_TRUE(loop.RunUntil([&] {
        const auto ids = room->Received();
        return std::find(ids.begin(), ids.end(), 6517) != ids.end();
    }, kBoundMs));

    const uint16_t session = room->Sessions().back();
    ASSERT_TRUE(room->Push(session, kBobEnters));
    ASSERT_TRUE(Heard("enter 2002")) << ::testing::PrintToString(heard.calls);
    ASSERT_TRUE(room->Push(session, kBobSpeaks));
    ASSERT_TRUE(Heard("audio 2002 0 2")) << ::testing::PrintToString(heard.calls);
    EXPECT_EQ(Strings{"start 2002"}, Reception());
    ASSERT_TRUE(room->Push(session, kBobLeaves));
    ASSERT_TRUE(Heard("leave 2002")) << ::testing::PrintToString(heard.calls);

    EXPECT_EQ((Strings{"enter 2002", "audio 2002 0 2", "leave 2002"}), heard.calls);
    EXPECT_EQ((Strings{"start 2002", "stop 2002"}), Reception());
    for (std::thread::id t : heard.threads) EXPECT_EQ(std::this_thread::get_id(), t) << "on the main loop";
    RoomUserInfo bob;
    EXPECT_FALSE(c.GetUserManager().GetUser(2002, bob));
}

// Another user asks for this client's audio settings: the answer goes back to that user
// through the room, from the local user, with the devices listed.
TEST_F(MainRoom, AnAudioSettingsRequestIsAnsweredToItsSender) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    ASSERT_NE(nullptr, c.GetAudioDevice()) << "the start-up made the audio device";
    const uint16_t session = room->Sessions().back();
    ASSERT_TRUE(room->Push(session, "<cmd id=\"6700\"><SrcUserID val=\"2002\"/><DstUserID val=\"1001\"/>"
                                    "<msg id=\"6718\"/></cmd>"));
    std::string answer;
    ASSERT_TRUE(loop.RunUntil([&] {
        for (const FakeConfServer::Request& r : room->Requests())
            if (r.id == 6700 && r.text.find("<msg id=\"6719\"") != std::string::npos) answer = r.text;
        return !answer.empty();
    }, kBoundMs));
    EXPECT_NE(std::string::npos, answer.find("<SrcUserID val=\"1001\"")) << answer;
    EXPECT_NE(std::string::npos, answer.find("<DstUserID val=\"2002\"")) << answer;
    EXPECT_NE(std::string::npos, answer.find("<CapDevice val=\"mic\"")) << answer;
    EXPECT_NE(std::string::npos, answer.find("<PlayDevice val=\"out\"")) << answer;
    EXPECT_TRUE(heard.calls.empty()) << "answered without the listener";
}

// The in-meeting action gone while the room still talks: the pushed message reaches nobody.
TEST_F(MainRoom, AMessageAfterTheActionIsGoneReachesNobody) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    meeting.reset();
    ASSERT_TRUE(room->Push(room->Sessions().back(), kBobEnters));
    // The user list is the action's to fill: nobody adds Bob.
    EXPECT_FALSE(loop.RunUntil([&] {
        RoomUserInfo bob;
        return c.GetUserManager().GetUser(2002, bob);
    }, 500));
    EXPECT_TRUE(heard.calls.empty());
}

}  // namespace
