// Alice, the remote participant of the fake meeting service: her script run by the program
// (--alice), and what she sends arriving at another participant of the sim's servers, and what
// that participant sends arriving at her (the room's chat and votes, the whiteboard's strokes).
// The other participant is a room session of the test's own and the real whiteboard component.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "platform/foundation/Value.h"
#include "tests/e2e/SimSessionClient.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using simtest::Client;
using simtest::ConfFrame;
using zmplatform::Value;

constexpr uint32_t kAlice = 1002;  // the sim's MeetingSim::kAliceUserId
constexpr uint32_t kAliceBoard = 0x4001;
constexpr uint32_t kLocalUser = 1001;  // the user id the sim's front server gives every client

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AliceSimTest : public ::testing::Test {
protected:
    zmtest::SimProcess::Options Options(const std::string& script = std::string()) {
        zmtest::SimProcess::Options o;
        o.program = ZM_MEETING_SIM;
        o.errorFile = (m_dir.path() / "sim.err").string();
        if (!script.empty()) {
            o.alice = (m_dir.path() / "alice.sim").string();
            std::ofstream(o.alice) << script;
        }
        return o;
    }
    std::string Errors() { return ReadFile((m_dir.path() / "sim.err").string()); }
    // What Alice received, as the control line reports it.
    static Value Received(zmtest::SimProcess& sim) {
        const std::string line = sim.command("received alice");
        if (line.rfind("ok ", 0) != 0) return Value();
        return Value::fromJson(line.substr(3)).value_or(Value());
    }
    // Logs the test's own user into room 8001 and starts its meeting; the session.
    static uint16_t EnterRoom(zmtest::SimProcess& sim, Client& client) {
        const uint16_t room = client.Connect(sim.port("room"), 11);
        if (room == 0) return 0;
        client.Send(room, ConfFrame("<cmd id=\"6501\"><RoomID val=\"8001\"/><UserID val=\"1001\"/><UserName val=\"guest\"/></cmd>"));
        if (client.WaitFor("<cmd id=\"6601\"").empty()) return 0;
        client.Send(room, ConfFrame("<cmd id=\"6517\"/>"));
        return room;
    }
    zmtest::TempDir m_dir;
};

// The tour's exchange in the room, as her script plays it: she waits for the user, enters, writes,
// waits for the answer, starts a vote, waits for its answer, leaves and waits for the user to go.
TEST_F(AliceSimTest, HerScriptedChatVoteAndLeavingReachTheOtherUserAndItsAnswersReachHer) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options("# the room part of the tour\n"
                                  "wait joined 20000\n"
                                  "alice enter\n"
                                  "alice chat Hello from Alice <3 & co\n"
                                  "wait chat how are you 20000\n"
                                  "alice vote\n"
                                  "wait vote-answer 20000\n"
                                  "alice leave\n"
                                  "wait left 20000\n")))
        << sim.error();
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t room = EnterRoom(sim, client);
    ASSERT_NE(room, 0);

    // Her entrance, as the room announces a user.
    const std::string entered = client.WaitFor("<cmd id=\"6602\"><User><UserID val=\"1002\"");
    EXPECT_NE(entered.find("<UserID val=\"1002\""), std::string::npos) << entered;
    // with her camera channel, closed until her media goes on
    EXPECT_NE(entered.find("<Video><ID val=\"0\" /><Name val=\"camera\" /><State val=\"0\" /></Video>"), std::string::npos)
        << entered;
    EXPECT_NE(entered.find("<DisplayName val=\"Alice\""), std::string::npos) << entered;
    // Her message, delivered as chat, the text as she wrote it.
    const std::string chat = client.WaitFor("<cmd id=\"6612\"");
    EXPECT_NE(chat.find("<Text val=\"Hello from Alice &lt;3 &amp; co\""), std::string::npos) << chat;
    EXPECT_NE(chat.find("<SrcUserID val=\"1002\""), std::string::npos) << chat;

    // The answer; then the vote arrives addressed to this user alone.
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6512\"><SrcUserID val=\"1001\"/><DstUserID val=\"0\"/><Color val=\"0\"/>"
                                            "<Text val=\"Hi Alice, how are you?\"/></cmd>")));
    const std::string vote = client.WaitFor("<msg id=\"6739\"");
    ASSERT_FALSE(vote.empty());
    EXPECT_NE(vote.find("<DstUserID val=\"1001\""), std::string::npos) << vote;
    EXPECT_EQ(vote.find("DstUserList"), std::string::npos) << vote;
    EXPECT_NE(vote.find("<Text val=\"Pizza\""), std::string::npos) << vote;
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserID val=\"1002\"/><msg id=\"6743\">"
                                            "<ID val=\"1\"/><Giveup val=\"0\"/><Ret><Item val=\"0\"/><Sel val=\"1\"/></Ret></msg></cmd>")));

    // She leaves: the room says so; then this user leaves, which ends her script.
    const std::string left = client.WaitFor("<cmd id=\"6605\"");
    EXPECT_NE(left.find("<UserID val=\"1002\""), std::string::npos) << left;
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6505\"><UserID val=\"1001\"/><RoomID val=\"8001\"/></cmd>")));

    Value got;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        got = Received(sim);
        return got["script"]["state"].type() == Value::Type::Text && got["script"]["state"].asText() != "running";
    })) << sim.command("received alice");
    EXPECT_EQ(got["script"]["state"].asText(), "done") << sim.command("received alice") << Errors();
    EXPECT_FALSE(got["present"].asBool());
    ASSERT_EQ(got["chat"].size(), 1u);
    EXPECT_EQ(got["chat"][0].asText(), "Hi Alice, how are you?");
    ASSERT_EQ(got["votes"].size(), 1u);
    EXPECT_EQ(got["votes"][0]["vote"].asInt(), 1);
    EXPECT_EQ(got["votes"][0]["from"].asInt(), kLocalUser);
    EXPECT_FALSE(got["votes"][0]["giveup"].asBool());
    EXPECT_EQ(got["votes"][0]["answers"][0]["item"].asInt(), 0);
    EXPECT_EQ(got["votes"][0]["answers"][0]["selected"][0].asInt(), 1);
    EXPECT_EQ(sim.stop(), 0);
    // Every line of the script is logged with what became of it.
    const std::string log = Errors();
    EXPECT_NE(log.find("alice: line 3: alice enter: ok"), std::string::npos) << log;
    EXPECT_NE(log.find("alice: line 9: wait left 20000: seen"), std::string::npos) << log;
    EXPECT_NE(log.find("alice: script done"), std::string::npos) << log;
}

// A user who enters after her hears of her when its meeting starts; her own chat and vote are
// never handed back to her, and her lines fail clearly when she is not in the room.
TEST_F(AliceSimTest, ALaterUserHearsOfHerAndHerLinesNeedHerInTheRoom) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    struct Case {
        const char* line;
        const char* answer;
    } before[] = {
        {"alice chat hi", "error: alice chat: she is not in the room"},
        {"alice draw", "error: alice draw: she is not in the room"},
        {"alice vote", "error: alice vote: she is not in the room"},
        {"alice leave", "error: alice leave: she is not in the room"},
        {"alice", "error: alice takes enter [room], leave, chat <text>, draw, vote, media on|off or share on|off"},
        {"alice dance", "error: alice takes enter [room], leave, chat <text>, draw, vote, media on|off or share on|off"},
        {"alice enter 8473", "error: alice enter: the room server refused her log-in (8473)"},
        {"alice enter x", "error: alice enter takes a room number or nothing (the room of the last user who entered)"},
    };
    for (const Case& c : before) EXPECT_EQ(sim.command(c.line), c.answer) << c.line;
    ASSERT_EQ(sim.command("alice enter 8001"), "ok");
    EXPECT_EQ(sim.command("alice enter"), "error: alice enter: she is in the room already");
    EXPECT_EQ(sim.command("alice vote"), "error: alice vote: nobody else is in the meeting to vote");

    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t room = EnterRoom(sim, client);
    ASSERT_NE(room, 0);
    // The meeting's start (after the log-in's two answers) is answered with her entrance.
    const std::string entered = client.Nth(room, 2);
    EXPECT_NE(entered.find("<cmd id=\"6602\"><User><UserID val=\"1002\""), std::string::npos) << entered;
    ASSERT_EQ(sim.command("alice chat first"), "ok");
    ASSERT_EQ(sim.command("alice vote"), "ok");
    ASSERT_EQ(sim.command("alice vote"), "ok");
    EXPECT_FALSE(client.WaitFor("<Text val=\"first\"").empty());
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        size_t votes = 0;
        for (const std::string& m : client.All(room)) votes += m.find("<msg id=\"6739\"") != std::string::npos;
        return votes == 2;
    }));
    // The second vote has an id of its own.
    EXPECT_FALSE(client.WaitFor("<msg id=\"6739\"><ID val=\"2\"").empty());
    const Value got = Received(sim);
    EXPECT_TRUE(got["present"].asBool());
    EXPECT_EQ(got["chat"].size(), 0u) << sim.command("received alice");
    EXPECT_EQ(got["votes"].size(), 0u);
    EXPECT_EQ(got["script"]["state"].asText(), "none");
    EXPECT_EQ(sim.stop(), 0);
}

// Her board and stroke reach the whiteboard component of another participant, and its stroke
// on her board reaches her, point for point.
TEST_F(AliceSimTest, HerStrokeReachesTheWhiteboardComponentAndItsStrokeReachesHer) {
    zmtest::SimProcess sim;
    ASSERT_TRUE(sim.start(Options())) << sim.error();
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t room = EnterRoom(sim, client);
    ASSERT_NE(room, 0);
    // The room's log-in names the whiteboard server and the shared document.
    const std::string login = client.WaitFor("<cmd id=\"6601\"");
    EXPECT_NE(login.find("<WBDoc><AppID val=\"85\""), std::string::npos) << login;
    EXPECT_NE(login.find("<Addr val=\"TCP:127.0.0.1:" + std::to_string(sim.port("whiteboard")) + "\""), std::string::npos)
        << login;

    zmpeer::SessionStack stack;
    ASSERT_TRUE(stack.Ok());
    wbtest::Participant other(stack);
    ASSERT_TRUE(other.Ok());
    ASSERT_EQ(other.Join(kLocalUser, "TCP:127.0.0.1:" + std::to_string(sim.port("whiteboard")), 0x55), 0);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return other.notify.Has("GetDocRep"); }));
    ASSERT_EQ(other.wb->SetAccessMode(wbtest::kFullAccess), 0);

    ASSERT_EQ(sim.command("alice enter"), "ok");
    ASSERT_EQ(sim.command("alice draw"), "ok");
    const std::string board = std::to_string(kAliceBoard);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return other.notify.Has("WBReady " + board); }))
        << ::testing::PrintToString(other.notify.Calls());
    std::string added;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        for (const std::string& call : other.notify.Calls())
            if (call.rfind("AddObj " + board + " 1 ", 0) == 0) added = call.substr(("AddObj " + board + " 1 ").size());
        return !added.empty();
    })) << ::testing::PrintToString(other.notify.Calls());
    // The stroke as the component read it: a pencil with her points.
    TiXmlDocument doc;
    const TiXmlElement* obj = multiwhiteboard::WBParseElement(added.c_str(), &doc);
    ASSERT_NE(obj, nullptr) << added;
    multiwhiteboard::WBPencilGraphics pencil;
    ASSERT_TRUE(multiwhiteboard::XMLProtocolParser::Auto(obj, &pencil)) << added;
    const std::vector<tagPOINT> expected = [] {
        std::vector<tagPOINT> points;
        for (int32_t i = 0; i < 24; ++i) points.push_back(tagPOINT{160 + i * 40, 200 + ((i % 4) < 2 ? (i % 4) * 60 : (4 - i % 4) * 60)});
        return points;
    }();
    EXPECT_EQ(pencil.m_point, expected);

    // The other way: a stroke on her board, seen by her with its points.
    auto* line = static_cast<multiwhiteboard::WBPointGraphics*>(
        multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(multiwhiteboard::WB_OBJ_PENCIL));
    line->m_id = 777;
    for (int32_t i = 0; i < 5; ++i) line->m_point.push_back(tagPOINT{10 + i * 7, 30 - i});
    line->m_point_width = 3;
    ASSERT_EQ(other.wb->AddObject(kAliceBoard, 1, line), 0);
    Value got;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        got = Received(sim);
        return got["strokes"].size() == 1;
    })) << sim.command("received alice");
    const Value& points = got["strokes"][0]["points"];
    ASSERT_EQ(points.size(), 5u) << sim.command("received alice");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i][0].asInt(), 10 + static_cast<int64_t>(i) * 7);
        EXPECT_EQ(points[i][1].asInt(), 30 - static_cast<int64_t>(i));
    }
    // A second stroke of hers goes on the same board.
    ASSERT_EQ(sim.command("alice draw"), "ok");
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        size_t strokes = 0;
        for (const std::string& call : other.notify.Calls()) strokes += call.rfind("AddObj " + board + " 1 ", 0) == 0;
        return strokes == 2;
    })) << ::testing::PrintToString(other.notify.Calls());
    EXPECT_EQ(sim.command("alice leave"), "ok");
    EXPECT_EQ(sim.stop(), 0);
}

// The tour's own script (demo/alice.sim), played against a room session and the whiteboard
// component standing in for the tour's app: every step of hers is met and her script ends done.
TEST_F(AliceSimTest, TheToursScriptPlaysThroughWithTheOtherParticipant) {
    zmtest::SimProcess sim;
    zmtest::SimProcess::Options o = Options();
    o.alice = ZM_SOURCE_DIR "/demo/alice.sim";
    ASSERT_TRUE(sim.start(o)) << sim.error();
    EXPECT_EQ(Received(sim)["script"]["state"].asText(), "running");
    zmpeer::SessionStack stack;
    ASSERT_TRUE(stack.Ok());
    wbtest::Participant board(stack);
    ASSERT_TRUE(board.Ok());
    ASSERT_EQ(board.Join(kLocalUser, "TCP:127.0.0.1:" + std::to_string(sim.port("whiteboard")), 0x55), 0);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return board.notify.Has("GetDocRep"); }));
    ASSERT_EQ(board.wb->SetAccessMode(wbtest::kFullAccess), 0);
    Client client;
    ASSERT_TRUE(client.Start());
    const uint16_t room = EnterRoom(sim, client);
    ASSERT_NE(room, 0);

    // Her camera opens in the room (the tour's tile), then she writes.
    const std::string camera = client.WaitFor("<cmd id=\"6609\"");
    EXPECT_NE(camera.find("<UserID val=\"1002\""), std::string::npos) << camera;
    EXPECT_NE(camera.find("<State val=\"2\""), std::string::npos) << camera;
    EXPECT_FALSE(client.WaitFor("<Text val=\"Hello from Alice\"").empty());
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6512\"><SrcUserID val=\"1001\"/><DstUserID val=\"0\"/><Color val=\"0\"/>"
                                            "<Text val=\"Hi Alice\"/></cmd>")));
    const std::string board16385 = "AddObj " + std::to_string(kAliceBoard) + " 1 ";
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        for (const std::string& call : board.notify.Calls())
            if (call.rfind(board16385, 0) == 0) return true;
        return false;
    })) << ::testing::PrintToString(board.notify.Calls()) << Errors();
    auto* line = static_cast<multiwhiteboard::WBPointGraphics*>(
        multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(multiwhiteboard::WB_OBJ_PENCIL));
    line->m_id = 778;
    for (int32_t i = 0; i < 3; ++i) line->m_point.push_back(tagPOINT{i, i});
    ASSERT_EQ(board.wb->AddObject(kAliceBoard, 1, line), 0);
    ASSERT_FALSE(client.WaitFor("<msg id=\"6739\"").empty()) << Errors();
    // With her vote the room shows the data layout with the vote in front.
    const std::string dataLayout = client.WaitFor("<LayoutMode val=\"2\"");
    EXPECT_NE(dataLayout.find("<Type val=\"5\""), std::string::npos) << dataLayout;
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserID val=\"1002\"/><msg id=\"6743\">"
                                            "<ID val=\"1\"/><Giveup val=\"0\"/><Ret><Item val=\"0\"/><Sel val=\"0\"/></Ret></msg></cmd>")));
    // Once answered, the room goes back to the video layout a few seconds later, and she leaves
    // a few seconds after that.
    std::string leave;
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !client.WaitFor("<LayoutMode val=\"3\"").empty(); },
                                  std::chrono::seconds(20)))
        << Errors();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !(leave = client.WaitFor("<cmd id=\"6605\"")).empty(); },
                                  std::chrono::seconds(20)))
        << Errors();
    ASSERT_TRUE(client.Send(room, ConfFrame("<cmd id=\"6505\"><UserID val=\"1001\"/><RoomID val=\"8001\"/></cmd>")));
    Value got;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        got = Received(sim);
        return got["script"]["state"].asText() != "running";
    }));
    EXPECT_EQ(got["script"]["state"].asText(), "done") << sim.command("received alice") << Errors();
    EXPECT_EQ(got["chat"][0].asText(), "Hi Alice");
    // The stroke her script waited for, with its points.
    EXPECT_TRUE(zmtest::WaitUntil([&] {
        got = Received(sim);
        return got["strokes"].size() > 0;
    })) << sim.command("received alice");
    EXPECT_EQ(got["strokes"][0]["points"].size(), 3u);
    EXPECT_EQ(got["votes"][0]["answers"][0]["selected"][0].asInt(), 0);
    EXPECT_EQ(sim.stop(), 0);
}

// A wait that is not met ends the script with its line, and "received alice" says so; a script
// that does not read as one stops the program before its ready line.
TEST_F(AliceSimTest, AFailedWaitEndsHerScriptAndABadScriptEndsTheProgram) {
    {
        zmtest::SimProcess sim;
        ASSERT_TRUE(sim.start(Options("sleep 0\nwait stroke 1\nalice enter\n"))) << sim.error();
        Value got;
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            got = Received(sim);
            return got["script"]["state"].type() == Value::Type::Text && got["script"]["state"].asText() == "failed";
        })) << sim.command("received alice");
        EXPECT_EQ(got["script"]["error"].asText(), "alice: line 2: no stroke within 1 ms");
        EXPECT_FALSE(got["present"].asBool()) << "the lines after the failed wait do not run";
        EXPECT_EQ(sim.stop(), 0);
        EXPECT_NE(Errors().find("alice: line 2: no stroke within 1 ms\n"), std::string::npos) << Errors();
    }
    {
        // A line the sim refuses ends the script too.
        zmtest::SimProcess sim;
        ASSERT_TRUE(sim.start(Options("alice leave\nalice enter\n"))) << sim.error();
        Value got;
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            got = Received(sim);
            return got["script"]["state"].type() == Value::Type::Text && got["script"]["state"].asText() == "failed";
        }));
        EXPECT_EQ(got["script"]["error"].asText(), "alice: line 1: error: alice leave: she is not in the room");
        EXPECT_EQ(sim.stop(), 0);
    }
    struct Bad {
        const char* script;
        const char* why;
    } bad[] = {
        {"wait\n", "line 1: wait takes an event"},
        {"alice enter\nwait dinner\n", "line 2: wait takes an event"},
        {"wait stroke soon\n", "line 1: the bound of a wait is from 0 to 600000 ms"},
        {"wait stroke 1 2\n", "line 1: wait stroke takes a bound in ms or nothing"},
        {"sleep\n", "line 1: sleep takes milliseconds"},
        {"sleep 999999999\n", "line 1: sleep takes milliseconds"},
        {"quit\n", "line 1: quit is not for Alice's script"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.script);
        zmtest::SimProcess sim;
        EXPECT_FALSE(sim.start(Options(b.script)));
        EXPECT_EQ(sim.stop(), 2);
        EXPECT_NE(Errors().find(b.why), std::string::npos) << Errors();
    }
}

}  // namespace
