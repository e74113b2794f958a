// The chat's whole road over the fake meeting service: the app enters the sim's room, the chat
// screen sends a text with an emoticon that reaches the room server as its code, and a message
// the room server pushes shows on the screen with the emoticon's image.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/Chat/ChatViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/XmlMsgCodec.h"
#include "platform/foundation/Value.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/SimRoomEntry.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kRoom = 900;  // the sim's open room

class ChatOnTheSim : public zmtest::SimRoomHarness {
protected:
    void TearDown() override {
        chat.reset();
        nav.reset();
        runUntilIdle();
        if (auto room = MeetingRoomService::current())
            if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->exitMeetingRoom();
        MeetingRoomService::destroy();
        UsersService::destroy();
        zmtest::AppTestHarness::TearDown();
    }

    // Into the sim's room as alice, the meeting started by the room service's adaptor.
    void EnterRoom() {
        ASSERT_NO_FATAL_FAILURE(EnterSimRoom(kRoom, local));
    }

    // The room messages the room server received whose id is id, as their texts.
    std::vector<std::string> Received(const std::string& id) {
        const std::string answer = sim.command("received room");
        std::vector<std::string> out;
        if (answer.rfind("ok ", 0) != 0) return out;
        std::optional<Value> seen = Value::fromJson(answer.substr(3));
        if (!seen) return out;
        for (const Value& r : seen->asArray()) {
            const std::string text = r["text"].asText();
            if (text.find("<cmd id=\"" + id + "\"") != std::string::npos) out.push_back(text);
        }
        return out;
    }

    // A second participant's room session beside the app's, on the app's session layer: what the
    // room delivers to it is read from its event queue on the test's thread.
    struct Peer {
        ISessionManager2* sessions = nullptr;
        uint16_t id = 0;
        bool connected = false;
        WBASE_NOTIFY notify{};
        CXmlMsgCodec codec;
        std::vector<std::string> received;  // the "cmd" elements, as text
        // Takes the queued events.
        void Drain() {
            while (SESSION_EVENT2* e = sessions->GetEvent(id)) {
                if (e->nEvent == 4097) connected = true;
                if (e->nEvent == SESSION_EVENT_DATA && e->pData != nullptr) {
                    TiXmlElement cmd("cmd");
                    if (codec.DecodeCmd(e->pData, e->dwDataLen, cmd)) {
                        std::string text;
                        CXmlMsgCodec::Serialize(cmd, text);
                        received.push_back(text);
                    }
                }
                sessions->FreeEvent(id, e);
            }
        }
        bool Send(const std::string& xml) {
            TiXmlDocument doc;
            doc.Parse(xml.c_str());
            return doc.RootElement() != nullptr && codec.SendCmd(*doc.RootElement(), id) == S_OK;
        }
    };
    void Connect(Peer& peer) {
        peer.sessions = CConfDataContainer::getInstance().GetSessionManager();
        ASSERT_NE(nullptr, peer.sessions);
        ASSERT_TRUE(peer.codec.Init(peer.sessions, 0));
        peer.notify.nNotifyMode = 5;
        peer.notify.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; };
        const std::string link = "TCP:127.0.0.1:" + std::to_string(sim.port("room"));
        peer.id = peer.sessions->CreateSession(link.c_str(), SESSIONTYPE_0, 11, &peer.notify);
        ASSERT_NE(0, peer.id);
        ASSERT_TRUE(settle([&] {
            peer.Drain();
            return peer.connected;
        }));
    }

    // In the room with public and private chat, a second participant's session beside the app's
    // and the chat screen shown.
    void OpenChatWithPeer(Peer& peer) {
        ASSERT_EQ("ok", sim.command("room-roles Chat OperatePublicChat OperatePrivateChat"));
        ASSERT_NO_FATAL_FAILURE(EnterRoom());
        // A new meeting screen: the permission manager starts over with the room's roles.
        RolePermissionManager::shared().reset();
        ASSERT_NO_FATAL_FAILURE(Connect(peer));
        nav = make<UINavigationController>(make<UIViewController>());
        show(nav);
        chat = ChatViewController::instantiate();
        nav->pushViewController(chat, false);
        advance(1000);
    }

    uint64_t local = 0;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<ChatViewController> chat;
};

TEST_F(ChatOnTheSim, AnEmoticonTravelsAsItsCodeBothWays) {
    // The room gives the chair public and private chat.
    ASSERT_EQ("ok", sim.command("room-roles Chat OperatePublicChat OperatePrivateChat"));
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    // A new meeting screen: the permission manager starts over with the room's roles.
    RolePermissionManager::shared().reset();
    nav = make<UINavigationController>(make<UIViewController>());
    show(nav);
    chat = ChatViewController::instantiate();
    ASSERT_TRUE(chat);
    nav->pushViewController(chat, false);
    advance(1000);
    ASSERT_TRUE(settle([&] {
        return chat->chatViewModel()->state() == 3;
    })) << "state " << chat->chatViewModel()->state();

    tap("inputBoxTextView");
    type("Hi ");
    tap("emoticonButton");
    advance(200);
    auto panel = chat->emoticonVC();
    panel->didSelectItemAtIndexPath(*panel->emoticonView(), NSIndexPath::forItem(0, 0));
    tap("sendBtn");
    std::vector<std::string> sent;
    ASSERT_TRUE(settle([&] { return !(sent = Received("6512")).empty(); })) << sim.command("received room");
    EXPECT_NE(std::string::npos, sent.back().find("<Text val=\"Hi /:E1(SMILE)\"")) << sent.back();
    EXPECT_NE(std::string::npos, sent.back().find("<DstUserID val=\"0\"")) << sent.back();

    // Bob enters and writes back.
    ASSERT_EQ("ok", sim.command(R"(room-event <cmd id="6602"><User><UserID val="2002"/><Right val="2"/><UserLevel val="1"/><Name val="bob"/>)"
                                R"(<DisplayName val="Bob B"/><Role val="attendee"/><DataState val="0"/><VNCState val="0"/></User></cmd>)"));
    ASSERT_EQ("ok", sim.command(R"(room-event <cmd id="6612"><SrcUserID val="2002"/><DstUserID val="0"/><Text val="back /:e2(laugh)!"/></cmd>)"));
    ASSERT_TRUE(settle([&] { return chat->chatViewModel()->dataSource().size() == 2; }));
    advance(1000);
    auto received = chat->chatViewModel()->dataSource().back();
    EXPECT_EQ(1, received->type);
    EXPECT_EQ(0u, received->title().string().find("Bob B "));
    ASSERT_EQ(7u, received->content.length()) << "\"back \", the emoticon and \"!\"";
    auto* row = dynamic_cast<ChatMessageCell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::forRow(1, 0)));
    ASSERT_NE(nullptr, row);
    const TextAttributes shown = row->contentLabel()->attributedText().attributesAt(5);
    auto* emoticon = dynamic_cast<EmoticonTextAttachment*>(shown.attachment.get());
    ASSERT_NE(nullptr, emoticon);
    EXPECT_EQ("/:E2(LAUGH)", emoticon->serverStr);
    EXPECT_TRUE(emoticon->image) << "the shipped image";
}

// Two sessions in the room: what the chat screen sends reaches the other participant's session
// with the emoticon as its code, and what that participant sends shows on the screen.
TEST_F(ChatOnTheSim, TwoSessionsChatThroughTheRoom) {
    Peer bob;
    ASSERT_NO_FATAL_FAILURE(OpenChatWithPeer(bob));
    ASSERT_EQ(3, chat->chatViewModel()->state());

    tap("inputBoxTextView");
    type("to bob ");
    tap("emoticonButton");
    advance(200);
    auto panel = chat->emoticonVC();
    panel->didSelectItemAtIndexPath(*panel->emoticonView(), NSIndexPath::forItem(4, 0));
    tap("sendBtn");
    ASSERT_TRUE(settle([&] {
        bob.Drain();
        for (const std::string& m : bob.received)
            if (m.find("6612") != std::string::npos) return true;
        return false;
    })) << ::testing::PrintToString(bob.received);
    std::string delivered;
    for (const std::string& m : bob.received)
        if (m.find("6612") != std::string::npos) delivered = m;
    EXPECT_NE(std::string::npos, delivered.find("to bob /:E5(WINK)")) << delivered;

    ASSERT_TRUE(bob.Send("<cmd id=\"6512\" ver=\"1.0\"><SrcUserID val=\"2002\"/><DstUserID val=\"0\"/>"
                         "<Text val=\"hi alice /:E3(OK)\"/></cmd>"));
    ASSERT_TRUE(settle([&] { return chat->chatViewModel()->dataSource().size() == 2; }));
    advance(1000);
    auto received = chat->chatViewModel()->dataSource().back();
    EXPECT_EQ(1, received->type);
    EXPECT_EQ("hi alice /:E3(OK)", received->serverText);
    EXPECT_EQ(10u, received->content.length()) << "the code is one emoticon on screen";
    EXPECT_EQ(2, chat->tableView()->numberOfRowsInSection(0));
    bob.sessions->CloseSession(bob.id);
    bob.Drain();
}

// The sim's remote participant: Alice enters through her own room session, her message shows on
// the screen under her name, and the answer typed on the screen reaches her.
TEST_F(ChatOnTheSim, AliceWritesAndTheAnswerTypedOnTheScreenReachesHer) {
    ASSERT_EQ("ok", sim.command("room-roles Chat OperatePublicChat OperatePrivateChat"));
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    RolePermissionManager::shared().reset();
    nav = make<UINavigationController>(make<UIViewController>());
    show(nav);
    chat = ChatViewController::instantiate();
    nav->pushViewController(chat, false);
    advance(1000);
    ASSERT_TRUE(settle([&] { return chat->chatViewModel()->state() == 3; }));

    ASSERT_EQ("ok", sim.command("alice enter"));
    ASSERT_EQ("ok", sim.command("alice chat Hello from Alice"));
    ASSERT_TRUE(settle([&] { return chat->chatViewModel()->dataSource().size() == 1; }));
    advance(1000);
    auto received = chat->chatViewModel()->dataSource().back();
    EXPECT_EQ(1, received->type);
    EXPECT_EQ("Hello from Alice", received->serverText);
    EXPECT_EQ(0u, received->title().string().find("Alice ")) << received->title().string();

    tap("inputBoxTextView");
    type("Hi Alice");
    tap("sendBtn");
    std::string heard;
    ASSERT_TRUE(settle([&] {
        const std::string answer = sim.command("received alice");
        std::optional<Value> got = answer.rfind("ok ", 0) == 0 ? Value::fromJson(answer.substr(3)) : std::nullopt;
        if (!got || (*got)["chat"].size() == 0) return false;
        heard = (*got)["chat"][0].asText();
        return true;
    })) << sim.command("received alice");
    EXPECT_EQ("Hi Alice", heard);
    EXPECT_EQ("ok", sim.command("alice leave"));
}

// A second participant sends what no client would: a text of 60,000 bytes (near the most a room
// frame carries), control, reordering and object-replacement characters, and floods of
// messages while the chat screen is covered, shown and covered again. Every message is listed in order, bounded and cleaned; only those
// that arrived while the screen was not shown count as unread, and the list shows them all.
TEST_F(ChatOnTheSim, HostileTextAndFloodsWhileTheScreenComesAndGoes) {
    Peer bob;
    ASSERT_NO_FATAL_FAILURE(OpenChatWithPeer(bob));
    auto vm = chat->chatViewModel();
    ASSERT_EQ(3, vm->state());
    const auto say = [&](const std::string& text) {
        return bob.Send("<cmd id=\"6512\" ver=\"1.0\"><SrcUserID val=\"2002\"/><DstUserID val=\"0\"/><Text val=\"" + text +
                        "\"/></cmd>");
    };
    const auto arrived = [&](size_t n) {
        return settle([&] { return vm->dataSource().size() == n; }, std::chrono::seconds(60));
    };

    // Covered: the hostile texts and a flood.
    nav->pushViewController(make<UIViewController>(), false);
    advance(1000);
    ASSERT_FALSE(vm->isAppearChatView());
    ASSERT_TRUE(say(std::string(60000, 'x')));
    ASSERT_TRUE(say("bad \xC2\x85ok \xE2\x80\xAE" "evil\xEF\xBF\xBC /:E3(OK)"));
    constexpr size_t kFlood = 150;
    for (size_t i = 0; i < kFlood; ++i) ASSERT_TRUE(say("closed " + std::to_string(i) + " /:E3(OK)"));
    ASSERT_TRUE(arrived(2 + kFlood)) << vm->dataSource().size() << " listed, the room had " << Received("6512").size()
                                     << "; first: " << vm->dataSource().front()->serverText.substr(0, 40);
    EXPECT_EQ(static_cast<int64_t>(2 + kFlood), vm->unreadMessageCount());
    const auto list = vm->dataSource();
    EXPECT_EQ(chat::kMaxMessageBytes, list[0]->serverText.size());
    EXPECT_EQ("\xE2\x80\xA6", list[0]->serverText.substr(list[0]->serverText.size() - 3));
    EXPECT_EQ("bad ok evil /:E3(OK)", list[1]->serverText);
    EXPECT_EQ(13u, list[1]->content.length()) << "the code is the only attachment";
    for (size_t i = 0; i < kFlood; ++i) ASSERT_EQ("closed " + std::to_string(i) + " /:E3(OK)", list[2 + i]->serverText);

    // Shown: the count resets and the list shows everything; a flood while shown counts nothing.
    nav->popViewController(false);
    advance(1000);
    ASSERT_TRUE(vm->isAppearChatView());
    EXPECT_EQ(0, vm->unreadMessageCount());
    for (size_t i = 0; i < kFlood; ++i) ASSERT_TRUE(say("open " + std::to_string(i)));
    ASSERT_TRUE(arrived(2 + 2 * kFlood));
    advance(1000);
    EXPECT_EQ(0, vm->unreadMessageCount());
    EXPECT_EQ(static_cast<int64_t>(2 + 2 * kFlood), chat->tableView()->numberOfRowsInSection(0));

    // Covered again mid-flood: only what arrives after counts.
    nav->pushViewController(make<UIViewController>(), false);
    advance(1000);
    for (size_t i = 0; i < 20; ++i) ASSERT_TRUE(say("again " + std::to_string(i)));
    ASSERT_TRUE(arrived(2 + 2 * kFlood + 20));
    EXPECT_EQ(20, vm->unreadMessageCount());
    nav->popViewController(false);
    advance(1000);
    EXPECT_EQ(static_cast<int64_t>(2 + 2 * kFlood + 20), chat->tableView()->numberOfRowsInSection(0));
    EXPECT_EQ("again 19", vm->dataSource().back()->serverText);
    bob.sessions->CloseSession(bob.id);
    bob.Drain();
}

}  // namespace
