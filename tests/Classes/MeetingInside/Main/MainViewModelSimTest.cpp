// The main view model in a room of the fake meeting service: the speak and broadcast-video taps
// reach the room server as the local user's audio and video state requests.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/foundation/Value.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/SimRoomEntry.h"

namespace {

constexpr uint32_t kRoom = 900;  // the sim's open room

std::string Val(const std::string& text, const char* outer, const char* inner) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* e = doc.RootElement() ? doc.RootElement()->FirstChildElement(outer) : nullptr;
    if (e && inner) e = e->FirstChildElement(inner);
    const char* v = e ? e->Attribute("val") : nullptr;
    return v ? v : "<none>";
}

class MainOnTheSim : public zmtest::SimRoomHarness {
protected:
    void TearDown() override {
        vm.reset();
        MainRights::setSource(nullptr);
        MainViewModel::setEventSink(nullptr);
        if (auto room = MeetingRoomService::current())
            if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->exitMeetingRoom();
        MeetingRoomService::destroy();
        UsersService::destroy();
        zmtest::AppTestHarness::TearDown();
    }

    void EnterRoom() {
        // The front service is made at login in the app, before the room's components; made
        // later here it would read the presence adaptor of the online manager they replace. Its
        // presence adaptor lets go of that manager's objects before they go with it.
        MeetingFrontService::instance();
        ConfDataContainerAdaptor::getInstance().onlineMgr()->paasOnlineAdaptor()->releasePaasOnline();
        ASSERT_NO_FATAL_FAILURE(EnterSimRoom(kRoom, local));
    }

    // The user-state commands (6509) the room server received, as "<kind> <state>".
    std::vector<std::string> Received() {
        const std::string answer = sim.command("received room");
        std::vector<std::string> out;
        if (answer.rfind("ok ", 0) != 0) return out;
        std::optional<zmplatform::Value> seen = zmplatform::Value::fromJson(answer.substr(3));
        if (!seen) return out;
        for (const zmplatform::Value& r : seen->asArray()) {
            const std::string text = r["text"].asText();
            if (text.find("<cmd id=\"6509\"") == std::string::npos) continue;
            if (Val(text, "UserID", nullptr) != std::to_string(local)) continue;
            if (Val(text, "Audio", "State") != "<none>") out.push_back("audio " + Val(text, "Audio", "State"));
            else if (Val(text, "Video", "State") != "<none>") out.push_back("video " + Val(text, "Video", "State"));
        }
        return out;
    }

    void Tap(const std::shared_ptr<zmplatform::rx::Command<zmplatform::rx::Unit, zmplatform::rx::Unit>>& c) {
        bool done = false;
        c->execute(zmplatform::rx::Unit{}).subscribe(nullptr, [&](const zmplatform::Error&) { done = true; },
                                                     [&] { done = true; });
        loop->RunUntilIdle();
        ASSERT_TRUE(done);
    }

    MainRights rights;
    std::shared_ptr<MainViewModel> vm;
    uint64_t local = 0;
};

TEST_F(MainOnTheSim, SpeakAndBroadcastTapsReachTheRoomServer) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    MainRights::setSource([this] { return rights; });
    MainViewModel::setEventSink([](const std::string&) {});
    vm = ZMViewModel::create<MainViewModel>();
    auto user = UsersService::shareInstance().localUser();
    ASSERT_TRUE(user && user->userInfo());
    ASSERT_EQ(local, user->userInfo()->dwUserID);
    const size_t before = Received().size();

    rights.broadcastOwnAudio = 2;
    user->userInfo()->audioChannel->bState = 0;
    ASSERT_NO_FATAL_FAILURE(Tap(vm->speakButtonCommand));  // a request to speak
    user = UsersService::shareInstance().localUser();
    user->userInfo()->audioChannel->bState = 1;
    ASSERT_NO_FATAL_FAILURE(Tap(vm->speakButtonCommand));  // the request withdrawn
    rights.broadcastOwnAudio = 1;
    user = UsersService::shareInstance().localUser();
    user->userInfo()->audioChannel->bState = 0;
    ASSERT_NO_FATAL_FAILURE(Tap(vm->speakButtonCommand));  // speaking at once

    rights.broadcastOwnVideo = 2;
    ASSERT_NO_FATAL_FAILURE(Tap(vm->broadcastVideoButtonCommand));  // a request to broadcast

    ASSERT_TRUE(settle([&] { return Received().size() >= before + 4; })) << ::testing::PrintToString(Received());
    const std::vector<std::string> all = Received();
    EXPECT_EQ((std::vector<std::string>{"audio 1", "audio 0", "audio 2", "video 1"}),
              std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()));
}

}  // namespace
