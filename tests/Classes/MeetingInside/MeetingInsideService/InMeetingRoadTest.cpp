// The participants' commands on the whole road: the core started by the app's data-container
// adaptor, taken into the fake room over real sessions on 127.0.0.1, the meeting started by the
// meeting-room adaptor that the room service holds; the local user and an entering user, as
// the core reports them, send their commands and the room server hears them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RoomEntry.h"
#include "tests/Adaptor/MeetingCoreAdaptor/StartedContainer.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"

namespace {

constexpr uint32_t kBoundMs = 20000;

class InMeetingRoad : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::g_startedContainerFolders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        a.setStr_localDirPath(zmtest::g_startedContainerFolders->data->str() + "/");
        ASSERT_TRUE(a.initDataContainer());
        ASSERT_TRUE(sides.AdoptStartedContainer());
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(sides, false));
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        UsersService::destroy();
        AVService::destory();
    }
    void TearDown() override {
        untilEnd.dispose();
        AVService::destory();
        UsersService::destroy();
        MeetingRoomService::destroy();
        room.reset();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
    }

    // Into the room with the start-up adaptor, then the meeting started by the room service's
    // adaptor; the room server's session of the meeting.
    void EnterMeeting(uint16_t* session) {
        ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
        // The service first: its own adaptor arms the room's state, which this one then takes over.
        std::shared_ptr<MeetingRoomService> service = MeetingRoomService::shareInstance();
        room->initWithUICallback(delegate);
        service->setAdaptor_MeetingRoomState(room);
        room->startMeetingRoom();
        ASSERT_TRUE(loop.RunUntil([&] { return !Heard(6517).empty(); }, kBoundMs));
        ASSERT_FALSE(servers.room->Sessions().empty());
        *session = servers.room->Sessions().back();
    }

    // The room server's requests of that id so far.
    std::vector<std::string> Heard(uint16_t id) {
        std::vector<std::string> out;
        for (const auto& r : servers.room->Requests())
            if (r.id == id) out.push_back(r.text);
        return out;
    }
    // Its user-state requests so far, as "<UserID> <kind> <state>".
    std::vector<std::string> UserStates() {
        using inmeetingtest::Field;
        std::vector<std::string> out;
        for (const std::string& text : Heard(6509)) {
            const std::string user = Field(text, "UserID");
            if (Field(text, "Video/State") != "<none>")
                out.push_back(user + " video " + Field(text, "Video/State"));
            else if (Field(text, "Audio/State") != "<none>")
                out.push_back(user + " audio " + Field(text, "Audio/State"));
            else if (Field(text, "DataState") != "<none>")
                out.push_back(user + " data " + Field(text, "DataState"));
        }
        return out;
    }
    bool ServerHears(size_t count) {
        return loop.RunUntil([&] { return UserStates().size() >= count; }, kBoundMs);
    }

    coretest::CapturedDesktopLog log;
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    zmplatform::MainLoop loop;
    std::shared_ptr<adaptortest::RecordingRoomDelegate> delegate = std::make_shared<adaptortest::RecordingRoomDelegate>();
    std::shared_ptr<MeetingRoomStateAdaptor> room = std::make_shared<MeetingRoomStateAdaptor>();
    zmplatform::rx::CompositeDisposable untilEnd;
};

TEST_F(InMeetingRoad, TheLocalAndAnEnteringUsersCommandsReachTheRoomServer) {
    uint16_t session = 0;
    ASSERT_NO_FATAL_FAILURE(EnterMeeting(&session));
    auto users = a.userMgr();
    ASSERT_TRUE(users);
    auto localInfo = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(users->getLocalUser(localInfo.get()));
    ASSERT_EQ(zmpeer::kRoomUserID, localInfo->dwUserID);

    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(2002, "bob")));
    auto bobInfo = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(loop.RunUntil([&] { return users->getUser(2002, bobInfo.get()); }, kBoundMs));

    auto& list = UsersService::shareInstance();
    list.addUser(localInfo);
    list.addUser(bobInfo);
    auto local = list.queryUserByUserId(zmpeer::kRoomUserID);
    auto bob = list.queryUserByUserId(2002);
    ASSERT_TRUE(local && bob);
    EXPECT_TRUE(local->isLocalUser());
    EXPECT_FALSE(bob->isLocalUser());

    auto av = AVService::sharedInstance();
    std::vector<std::string> wall;
    untilEnd.add(av->addLocalVideoSignal.signal().subscribe([&](const std::optional<int64_t>& v) {
        wall.push_back("add " + (v ? std::to_string(*v) : std::string("none")));
    }));
    untilEnd.add(av->updateVideoListSingle.signal().subscribe([&](zmplatform::rx::Unit) { wall.push_back("update"); }));

    local->openUserVideo();
    EXPECT_EQ((std::vector<std::string>{"add 0", "update"}), wall) << "the local video after the command";
    bob->openUserAudio();
    bob->awardUserMainSpeaker();
    list.applyMaster();
    ASSERT_TRUE(ServerHears(4)) << ::testing::PrintToString(UserStates());
    EXPECT_EQ((std::vector<std::string>{"1001 video 2", "2002 audio 2", "2002 data 2", "1001 data 1"}), UserStates());
}

}  // namespace
