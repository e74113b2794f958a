// A running meeting for the in-meeting services: the conference core started through the data
// container, its room session a recording session manager whose room messages the tests read
// back, the room service holding the meeting-room state adaptor, a main loop, the frozen test
// clock with the wall clock pinned to it, and a fresh participant list and AV service per test.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "framecore/base/WTime.h"
#include "meetingcore/records/VideoChannel.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/WallClock.h"
#include "platform/reactive/Disposable.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingRoomFixture.h"

namespace inmeetingtest {

class NoDelegate : public MeetingRoomStateDelegate {};

// A video channel of a test record: its id and state.
struct Channel {
    uint8_t id;
    uint8_t state;
};

struct UserSpec {
    UserSpec(uint64_t id = 0, uint8_t right = 2, uint8_t dataState = 0, int32_t terminal = 1,
             std::vector<Channel> channels = {}, std::string nick = {})
        : id(id), right(right), dataState(dataState), terminal(terminal), channels(std::move(channels)),
          nick(std::move(nick)) {}
    uint64_t id;
    uint8_t right;
    uint8_t dataState;
    int32_t terminal;
    std::vector<Channel> channels;
    std::string nick;
};

// A record as the core reports it, with a channel manager holding the given channels.
inline std::shared_ptr<RoomUserInfoObj> MakeUser(const UserSpec& spec) {
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = spec.id;
    u->bUserRight = spec.right;
    u->bDataState = spec.dataState;
    u->TerminalType = spec.terminal;
    u->strNickName = spec.nick.empty() ? "user" + std::to_string(spec.id) : spec.nick;
    u->vclMgr->setVideoChannelManager(new CVideoChannelManager());
    for (const Channel& c : spec.channels) {
        VideoChannelObj channel;
        channel.bID = c.id;
        channel.bState = c.state;
        channel.bHasVideo = 1;
        u->vclMgr->addChannel(&channel);
    }
    return u;
}

// The value of a field of a room message: "A/B" is element B inside A; "<none>" when missing.
inline std::string Field(const std::string& text, const std::string& path) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* e = doc.RootElement();
    std::istringstream parts(path);
    std::string name;
    while (e != nullptr && std::getline(parts, name, '/')) e = e->FirstChildElement(name.c_str());
    const char* value = e != nullptr ? e->Attribute("val") : nullptr;
    return value != nullptr ? value : "<none>";
}

class InMeeting : public adaptortest::MeetingRoomFixture<NoDelegate> {
protected:
    static constexpr uint32_t kLocal = 10;

    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        // A new second of the calendar for every test, far from the last sort request.
        static double calendar = 1.8e9;
        calendar += 100;
        zmplatform::WallClock::Pin(calendar);
        adaptortest::MeetingRoomFixture<NoDelegate>::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartMeeting());
        MeetingRoomService::shareInstance()->setAdaptor_MeetingRoomState(
            std::shared_ptr<MeetingRoomStateAdaptor>(adaptor.get(), [](MeetingRoomStateAdaptor*) {}));
        UsersService::destroy();
        AVService::destory();
        loop.RunUntilIdle();
        Written();
    }
    void TearDown() override {
        untilEnd.dispose();
        AVService::destory();
        UsersService::destroy();
        loop.RunUntilIdle();
        MeetingRoomService::shareInstance()->setAdaptor_MeetingRoomState(nullptr);
        adaptortest::MeetingRoomFixture<NoDelegate>::TearDown();
        zmplatform::WallClock::Unpin();
        WBASELIB::TestClock::Uninstall();
    }

    static void Advance(uint64_t ms) { WBASELIB::TestClock::Advance(ms); }

    // Seats the user in the core's room too (so the core knows who is local and who presents).
    void SeatInCore(const UserSpec& spec) {
        RoomUserInfo& u = Seat(static_cast<uint32_t>(spec.id), "");
        u.bUserRight = spec.right;
        u.bDataState = spec.dataState;
    }

    // The user-state messages written since the last call, as "<UserID> <kind> <id> <state>".
    std::vector<std::string> Commands() {
        std::vector<std::string> out;
        for (const adaptortest::RoomMsg& m : Written()) {
            if (m.id != 6509) continue;
            const std::string user = Field(m.text, "UserID");
            if (Field(m.text, "Video/State") != "<none>")
                out.push_back(user + " video " + Field(m.text, "Video/ID") + " " + Field(m.text, "Video/State"));
            else if (Field(m.text, "Audio/State") != "<none>")
                out.push_back(user + " audio " + Field(m.text, "Audio/ID") + " " + Field(m.text, "Audio/State"));
            else if (Field(m.text, "DataState") != "<none>")
                out.push_back(user + " data " + Field(m.text, "DataState"));
            else if (Field(m.text, "Info/DisplayName") != "<none>")
                out.push_back(user + " info " + Field(m.text, "Info/DisplayName"));
        }
        return out;
    }

    zmplatform::MainLoop loop;
    // Subscriptions to the process-wide services' subjects, ended with the test.
    zmplatform::rx::CompositeDisposable untilEnd;
};

}  // namespace inmeetingtest
