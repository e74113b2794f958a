// The hub and the room service over the fake meeting service: a room started through the core
// bridge as a join does, the room service's adaptor starting the meeting with the hub as its
// delegate, then events the room server pushes arriving on the hub's subjects in order, and the
// layouts the room service broadcasts reaching the room server.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Vote/VoteViewController.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/foundation/Value.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/SimRoomEntry.h"

namespace {

constexpr uint32_t kRoom = 900;  // the sim's open room

class HubOnTheSim : public zmtest::SimRoomHarness {
protected:
    void TearDown() override {
        untilEnd.dispose();
        RolePermissionManager::shared().setIsCanAutoLayout(false);
        if (auto room = MeetingRoomService::current())
            if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->exitMeetingRoom();
        MeetingRoomService::destroy();
        UsersService::destroy();
        zmtest::AppTestHarness::TearDown();
    }

    // Into the sim's room as alice, the meeting started by the room service's adaptor.
    void EnterRoom() {
        ASSERT_NO_FATAL_FAILURE(EnterSimRoom(kRoom, local));
        room = MeetingRoomService::shareInstance();
    }

    // The room messages the room server received whose id is id, as their texts.
    std::vector<std::string> Received(const std::string& id) {
        const std::string answer = sim.command("received room");
        std::vector<std::string> out;
        if (answer.rfind("ok ", 0) != 0) return out;
        std::optional<zmplatform::Value> seen = zmplatform::Value::fromJson(answer.substr(3));
        if (!seen) return out;
        for (const zmplatform::Value& r : seen->asArray()) {
            const std::string text = r["text"].asText();
            if (text.find("<cmd id=\"" + id + "\"") != std::string::npos) out.push_back(text);
        }
        return out;
    }

    std::shared_ptr<MeetingRoomService> room;
    uint64_t local = 0;
    meetingInsideManager& hub = meetingInsideManager::instance();
    zmplatform::rx::CompositeDisposable untilEnd;
};

TEST_F(HubOnTheSim, PushedEnterChatAndKickArriveOnTheirSubjectsInOrder) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    // The room's events come in on the network's threads; the hub hears them on the main loop's.
    const std::thread::id mainLoop = std::this_thread::get_id();
    std::atomic<int> offTheMainLoop{0};
    untilEnd.add(hub.signalUserEnter.signal().subscribe([&](const std::shared_ptr<RoomUserInfoObj>&) {
        offTheMainLoop += std::this_thread::get_id() != mainLoop;
    }));
    untilEnd.add(hub.signalChatMsg.signal().subscribe([&](const std::shared_ptr<insideOnChatMsgState>&) {
        offTheMainLoop += std::this_thread::get_id() != mainLoop;
    }));
    untilEnd.add(hub.signalUserKicked.signal().subscribe([&](uint64_t) { offTheMainLoop += std::this_thread::get_id() != mainLoop; }));
    std::vector<std::string> seen;
    untilEnd.add(hub.signalUserEnter.signal().subscribe([&](const std::shared_ptr<RoomUserInfoObj>& u) {
        seen.push_back("enter " + std::to_string(u->dwUserID) + " listed " +
                       std::to_string(UsersService::shareInstance().queryUserByUserId(u->dwUserID) != nullptr));
    }));
    untilEnd.add(hub.signalChatMsg.signal().subscribe(
        [&](const std::shared_ptr<insideOnChatMsgState>& e) { seen.push_back("chat " + e->chatMsg->msg); }));
    untilEnd.add(hub.signalUserKicked.signal().subscribe([&](uint64_t id) { seen.push_back("kicked " + std::to_string(id)); }));

    ASSERT_EQ("ok", sim.command(R"(room-event <cmd id="6602"><User><UserID val="2002"/><Right val="2"/><UserLevel val="1"/><Name val="bob"/>)"
                            R"(<DisplayName val="Bob B"/><Role val="attendee"/><DataState val="0"/><VNCState val="0"/></User></cmd>)"));
    ASSERT_EQ("ok", sim.command(R"(room-event <cmd id="6612"><SrcUserID val="2002"/><DstUserID val="0"/><Text val="hello all"/></cmd>)"));
    ASSERT_EQ("ok", sim.command("room-event <cmd id=\"6606\"><KickID val=\"2002\"/><UserID val=\"" + std::to_string(local) +
                                "\"/></cmd>"));
    ASSERT_TRUE(settle([&] { return seen.size() >= 3; })) << ::testing::PrintToString(seen);
    EXPECT_EQ((std::vector<std::string>{"enter 2002 listed 1", "chat hello all", "kicked 2002"}), seen)
        << "the kick notice carries the kicking user";
    EXPECT_EQ(0, offTheMainLoop.load());
}

// The sim's remote participant, Alice: her entrance lists her, her vote (as the host) reaches the
// hub and the vote screen, and the screen's answer reaches her; her leaving takes her off the list.
TEST_F(HubOnTheSim, AlicesVoteIsAnsweredOnTheScreenAndTheAnswerReachesHer) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    // As the meeting screen does on entering: the local user heads the list.
    UsersService::shareInstance().addUser(UsersService::shareInstance().localUserInfo());
    std::shared_ptr<CVoteInfoObj> vote;
    std::vector<uint64_t> left;
    untilEnd.add(hub.signalStartVote.signal().subscribe([&](const std::shared_ptr<CVoteInfoObj>& v) { vote = v; }));
    untilEnd.add(hub.signalUserLeave.signal().subscribe([&](std::optional<uint64_t> id) { left.push_back(id.value_or(0)); }));
    ASSERT_EQ("ok", sim.command("alice enter"));
    ASSERT_TRUE(settle([&] { return UsersService::shareInstance().queryUserByUserId(1002) != nullptr; }));
    ASSERT_EQ("ok", sim.command("alice vote"));
    ASSERT_TRUE(settle([&] { return vote != nullptr; }));
    EXPECT_EQ(1002u, vote->dwSrcUserID());

    auto screen = VoteViewController::initWithVoteInfo(vote);
    ASSERT_EQ(1u, screen->voteItemList().size());
    ASSERT_EQ(2u, screen->voteItemList()[0]->lsOption.size());
    EXPECT_EQ(0u, screen->voteTitle().rfind("Lunch(", 0)) << screen->voteTitle();
    screen->voteItemList()[0]->lsOption[1]->bLocalSel = true;  // what a tap on "Pizza" writes
    screen->submit();
    std::optional<zmplatform::Value> got;
    ASSERT_TRUE(settle([&] {
        const std::string answer = sim.command("received alice");
        got = answer.rfind("ok ", 0) == 0 ? zmplatform::Value::fromJson(answer.substr(3)) : std::nullopt;
        return got && (*got)["votes"].size() == 1;
    })) << sim.command("received alice");
    const zmplatform::Value& a = (*got)["votes"][0];
    EXPECT_EQ(1, a["vote"].asInt());
    EXPECT_EQ(static_cast<int64_t>(local), a["from"].asInt());
    EXPECT_FALSE(a["giveup"].asBool());
    EXPECT_EQ(0, a["answers"][0]["item"].asInt());
    ASSERT_EQ(1u, a["answers"][0]["selected"].size());
    EXPECT_EQ(1, a["answers"][0]["selected"][0].asInt());

    ASSERT_EQ("ok", sim.command("alice leave"));
    ASSERT_TRUE(settle([&] { return !left.empty(); }));
    EXPECT_EQ(std::vector<uint64_t>{1002}, left);
    EXPECT_TRUE(settle([&] { return UsersService::shareInstance().queryUserByUserId(1002) == nullptr; }));
}

// The layout in the last window-state command the room server received: "mode M tab U:p,p split U".
std::string LastLayout(const std::vector<std::string>& texts) {
    if (texts.empty()) return "<none>";
    TiXmlDocument doc;
    doc.Parse(texts.back().c_str());
    const TiXmlElement* v3 = doc.RootElement() ? doc.RootElement()->FirstChildElement("V3") : nullptr;
    if (v3 == nullptr) return "<no layout>";
    auto val = [](const TiXmlElement* e, const char* name) {
        const TiXmlElement* f = e->FirstChildElement(name);
        const char* v = f ? f->Attribute("val") : nullptr;
        return std::string(v ? v : "?");
    };
    std::string out = "mode " + val(v3, "LayoutMode");
    for (const TiXmlElement* area = v3->FirstChildElement("DataArea"); area; area = area->NextSiblingElement("DataArea")) {
        out += (val(area, "ID") == "1" ? " tab " : " split ") + val(area, "UserData");
        std::string items;
        for (const TiXmlElement* item = area->FirstChildElement("Item"); item; item = item->NextSiblingElement("Item"))
            items += (items.empty() ? "" : ",") + val(item, "Pos");
        if (!items.empty()) out += ":" + items;
    }
    return out;
}

TEST_F(HubOnTheSim, TheRoomServerReceivesTheBroadcastLayoutOnlyWithTheRight) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    auto model = room->layoutModel();
    auto block = [](int32_t type, uint64_t id) {
        auto b = std::make_shared<DataBlockObj>();
        b->dataType = type;
        b->dataID = id;
        b->pos = 40;
        return b;
    };
    auto a = block(1, 11), b = block(5, 12), active = block(2, 13);
    model->dataBlockList.set({a, b, active});
    model->dataActiveBlockObj.set(active);
    const size_t before = Received("6513").size();
    EXPECT_EQ(0u, before) << "creation and changes send nothing without the layout right";

    RolePermissionManager::shared().setIsCanAutoLayout(true);
    struct Row {
        int64_t product;
        int64_t mainView;
        std::string heard;
    };
    size_t sent = before;
    for (const Row& row : std::vector<Row>{{1, 2, "mode 2 tab 2:0,1,2 split 0"},
                                           {0, 2, "mode 1 tab 2:0,1,2 split 0"},
                                           {0, 0, "mode 3 tab 2:0,1,2 split 1001"}}) {
        SCOPED_TRACE(row.heard);
        room->setProductType(row.product);
        model->mainViewLayout.set(row.mainView);
        room->localMainSpeakerBroadcastLayout();
        ASSERT_TRUE(settle([&] { return Received("6513").size() > sent; }));
        // Every change and call sends one; the last one holds the layout asked for.
        ASSERT_TRUE(settle([&] {
            const auto texts = Received("6513");
            sent = texts.size();
            return LastLayout(texts) == row.heard;
        })) << LastLayout(Received("6513"));
    }
}

}  // namespace
