// The data area's media-share block on the whole room road: the core started by the app's
// data-container adaptor, taken into the fake room over real sessions on 127.0.0.1, the room
// state reaching the in-meeting hub as in the app. A media share the room announces becomes a
// block; closing the block asks the room to close that user's share, and closing after the
// share ended still sends the request, with zeros.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RoomEntry.h"
#include "tests/Adaptor/MeetingCoreAdaptor/StartedContainer.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"

namespace {

constexpr uint32_t kBoundMs = 20000;
constexpr uint32_t kSharer = 2002;

// The room's word that a user's media share changed (6609), from the sharer itself.
std::string MediaShare(uint32_t user, int audio, int video, int state) {
    return "<cmd id=\"6609\"><SrcUserID val=\"" + std::to_string(user) + "\" /><UserID val=\"" + std::to_string(user) +
           "\" /><AudioShareID val=\"" + std::to_string(audio) + "\" /><VideoShareID val=\"" +
           std::to_string(video) + "\" /><MediaShareState val=\"" + std::to_string(state) + "\" /></cmd>";
}

class MediaShareRoomRoad : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::g_startedContainerFolders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        a.setStr_localDirPath(zmtest::g_startedContainerFolders->data->str() + "/");
        ASSERT_TRUE(a.initDataContainer());
        ASSERT_TRUE(sides.AdoptStartedContainer());
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(sides, false));
        // The local user's role may see others' media shares.
        servers.room->SetReplies(6501, {zmpeer::kRoomLoginReply,
                                        "<cmd id=\"6631\"><Role><RoleCode val=\"chair\"/><Permissions>"
                                        "<Chat val=\"1\"/><Mediashare val=\"1\"/></Permissions></Role><RoleEnd/></cmd>"});
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        UsersService::destroy();
    }
    void TearDown() override {
        vm.reset();
        RolePermissionManager::shared().reset();
        UsersService::destroy();
        MeetingRoomService::destroy();
        room.reset();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
    }

    // Into the room, the meeting started by an adaptor whose callback is the in-meeting hub (as
    // the room service's own is); the room server's session of the meeting.
    void EnterMeeting(uint16_t* session) {
        ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
        std::shared_ptr<MeetingRoomService> service = MeetingRoomService::shareInstance();
        room->initWithUICallback(meetingInsideManager::shared());
        service->setAdaptor_MeetingRoomState(room);
        room->startMeetingRoom();
        ASSERT_TRUE(loop.RunUntil([&] { return !Heard(6517).empty(); }, kBoundMs));
        ASSERT_FALSE(servers.room->Sessions().empty());
        *session = servers.room->Sessions().back();
        // The rights as the meeting screen takes them when it opens.
        RolePermissionManager::shared().reset();
        ASSERT_NE(nullptr, RolePermissionManager::shared().shareHelper());
        ASSERT_TRUE(RolePermissionManager::shared().shareHelper()->meidaShareOther());
    }
    std::vector<std::string> Heard(uint16_t id) {
        std::vector<std::string> out;
        for (const auto& r : servers.room->Requests())
            if (r.id == id) out.push_back(r.text);
        return out;
    }
    // The media-share requests the room heard, as "user audio video state".
    std::vector<std::string> CloseRequests() {
        using inmeetingtest::Field;
        std::vector<std::string> out;
        for (const std::string& text : Heard(6509))
            if (Field(text, "MediaShareState") != "<none>")
                out.push_back(Field(text, "UserID") + " " + Field(text, "AudioShareID") + " " +
                              Field(text, "VideoShareID") + " " + Field(text, "MediaShareState"));
        return out;
    }
    std::vector<std::string> Blocks() {
        std::vector<std::string> out;
        for (const auto& b : MeetingRoomService::shareInstance()->layoutModel()->dataBlockList.get())
            out.push_back(std::to_string(b->dataType) + ":" + std::to_string(b->dataID));
        return out;
    }

    coretest::CapturedDesktopLog log;
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    zmplatform::MainLoop loop;
    std::shared_ptr<MeetingRoomStateAdaptor> room = std::make_shared<MeetingRoomStateAdaptor>();
    std::shared_ptr<DataAreaViewModel> vm;
};

TEST_F(MediaShareRoomRoad, ClosingTheBlockAsksTheRoomToCloseTheShareAndAfterItsEndStillAsksWithZeros) {
    uint16_t session = 0;
    ASSERT_NO_FATAL_FAILURE(EnterMeeting(&session));
    vm = ZMViewModel::create<DataAreaViewModel>();
    auto& hub = meetingInsideManager::instance();
    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(kSharer, "bob")));
    auto users = a.userMgr();
    auto bob = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(loop.RunUntil([&] { return users->getUser(kSharer, bob.get()); }, kBoundMs));

    // A share the room announces is a block; closing the block (what its close button sends)
    // asks the room to close that user's share with its ids, and the block goes.
    ASSERT_TRUE(servers.room->Push(session, MediaShare(kSharer, 1, 2, 1)));
    ASSERT_TRUE(loop.RunUntil([&] { return vm->lastMediaShareInfo->dwStateUserID == kSharer; }, kBoundMs));
    EXPECT_EQ((std::vector<std::string>{"4:" + std::to_string(kSharer)}), Blocks());
    hub.signalMediaShare.sendNext(nullptr);
    ASSERT_TRUE(loop.RunUntil([&] { return !CloseRequests().empty(); }, kBoundMs));
    EXPECT_EQ((std::vector<std::string>{std::to_string(kSharer) + " 1 2 0"}), CloseRequests());
    EXPECT_TRUE(Blocks().empty());

    // The share again, ended by the room: the block goes with no request; a close after that
    // (a late tap) still asks the room, with zeros.
    ASSERT_TRUE(servers.room->Push(session, MediaShare(kSharer, 1, 2, 1)));
    ASSERT_TRUE(loop.RunUntil([&] { return Blocks().size() == 1; }, kBoundMs));
    ASSERT_TRUE(servers.room->Push(session, MediaShare(kSharer, 0, 0, 0)));
    ASSERT_TRUE(loop.RunUntil([&] { return Blocks().empty(); }, kBoundMs));
    EXPECT_EQ(0, vm->lastMediaShareInfo->dwStateUserID);
    EXPECT_EQ(1u, CloseRequests().size()) << "the room's own end is not answered";
    hub.signalMediaShare.sendNext(nullptr);
    ASSERT_TRUE(loop.RunUntil([&] { return CloseRequests().size() == 2; }, kBoundMs))
        << ::testing::PrintToString(CloseRequests());
    EXPECT_EQ("0 0 0 0", CloseRequests()[1]);
}

}  // namespace
