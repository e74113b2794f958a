// The app as a person runs it: KALDOMeeting against meeting-sim, headless from a script and in
// a window under Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/replaykit/SharedScreen.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/e2e/AppRun.h"

extern char** environ;

namespace {

class AppLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::SimProcess::Options options;
        options.program = ZM_MEETING_SIM;
        options.out = folder.str() + "/bundle";
        ASSERT_TRUE(sim.start(options)) << sim.error();
    }
    std::string dataDir() const { return folder.str() + "/data"; }

    zmtest::TempDir folder;
    zmtest::SimProcess sim;
};

// The start script against the sim: privacy notice, guide, start screen, terminate, exit 0 in
// time; a second launch of the same version goes straight to the start screen.
TEST_F(AppLaunchTest, HeadlessStartScriptAgainstTheSim) {
    // The test clock: the script's animations and pauses go the same on a loaded machine.
    AppRun first = RunApp(ZM_KALDOMEETING, {"--headless", "--clock", "test", "--script", ZM_DEMO_START, "--bundle-dir",
                                            sim.bundle(), "--data-dir", dataDir()},
                       std::chrono::seconds(20));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("> terminate\nok"), std::string::npos) << first.out;

    const std::string again = Write(folder.str() + "/again.ui",
                                    "expect joinMeetingBtn shown\nexpect guideScrollView gone\nterminate\n");
    AppRun second = RunApp(ZM_KALDOMEETING, {"--headless", "--script", again, "--bundle-dir", sim.bundle(), "--data-dir",
                                          dataDir()},
                        std::chrono::seconds(20));
    EXPECT_EQ(second.status, 0) << second.out << second.err;
}

// The join demo: a guest joins room 8001 as "Guest" by its number through the join screen, the
// start-up enters the meeting and the app opens the meeting screen, which starts the room and
// shows its tool bar. The private server is
// the sim's front server, stored in the user defaults as the settings keep it. On the real clock:
// the sockets take the time they take.
TEST_F(AppLaunchTest, HeadlessJoinByNumberEntersTheMeeting) {
    std::filesystem::create_directories(dataDir());
    Write(dataDir() + "/UserDefaults.json",
          "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
          "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", ZM_DEMO_JOIN, "--bundle-dir", sim.bundle(),
                                          "--data-dir", dataDir()},
                        std::chrono::seconds(120));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
    // The meeting screen with its tool bar, and the room it started on the room server.
    // The bars, hidden by themselves, came back with a tap on the video area's large video.
    EXPECT_NE(run.out.find("> wait-until audioButton hidden within 20000\nok\n> tap largeVideoView until audioButton "
                           "shown within 20000\ntaps "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("> expect exitButton shown\nok"), std::string::npos) << run.out;
    EXPECT_NE(sim.command("received room").find("cmd id=\\\"6517\\\""), std::string::npos);
    // The room's log-in asked the front server for room 8001, and the presence joined at the gateway.
    const std::string front = sim.command("received front");
    EXPECT_NE(front.find("<RoomID val=\\\"8001\\\""), std::string::npos) << front;
    EXPECT_NE(sim.command("received gateway").find("\"id\":8701"), std::string::npos);
}

// The sign-in demo: "alice" signs in with her password from the start screen through the
// sign-in screen; the chain runs against the sim and the main tab bar becomes the window's root.
// The private server is the sim's front server, stored as the settings keep it; the real clock.
TEST_F(AppLaunchTest, HeadlessSignInEndsOnTheTabBar) {
    std::filesystem::create_directories(dataDir());
    Write(dataDir() + "/UserDefaults.json",
          "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
          "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", ZM_DEMO_SIGNIN, "--bundle-dir", sim.bundle(),
                                          "--data-dir", dataDir()},
                        std::chrono::seconds(120));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> expect mainTabBar shown\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
    // The password reached the secrets file, never the user defaults in clear.
    std::ifstream defaults(dataDir() + "/UserDefaults.json");
    const std::string stored((std::istreambuf_iterator<char>(defaults)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("alice-pass"), std::string::npos) << stored;
}

// The in-meeting demos: each includes the join demo's start and goes on from the meeting screen.
// The sim's room gives the chair the rights the demo needs, the user defaults point at the sim's
// front server, and the app runs on the real clock in a thread of its own while the test plays
// the room's other participant: once the meeting has started on the room server (6517), Bob
// (2002) enters and, with say set, writes that to everybody.
// The meeting screen's bars hide 5 s (real time) after the screen loads, on a loaded machine even
// before the room has started; the shared start waits until they are gone and shows them again
// with a tap on the video area's large video, so each demo's first tap has the whole delay.
class InMeetingDemo : public AppLaunchTest {
protected:
    AppRun RunDemo(const std::string& script, const std::string& roles, const std::string& say = std::string(),
                   const std::vector<std::string>& events = {}, const std::vector<std::string>& simLines = {}) {
        std::filesystem::create_directories(dataDir());
        Write(dataDir() + "/UserDefaults.json",
              "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
              "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
        EXPECT_EQ("ok", sim.command("room-roles " + roles));
        AppRun run;
        std::atomic<bool> ended{false};
        std::thread app([&] {
            run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", std::string(ZM_DEMO_DIR) + "/" + script,
                                           "--bundle-dir", sim.bundle(), "--data-dir", dataDir()},
                         std::chrono::seconds(150));
            ended = true;
        });
        // Asked ten times a second: each answer holds everything the room server received.
        const bool started = zmtest::WaitUntil(
            [&] {
                if (ended || sim.command("received room").find("cmd id=\\\"6517\\\"") != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return false;
            },
            std::chrono::seconds(150));
        if (started && !ended) {
            EXPECT_EQ("ok", sim.command(
                                R"(room-event <cmd id="6602"><User><UserID val="2002"/><Right val="2"/><UserLevel val="1"/>)"
                                R"(<Name val="bob"/><DisplayName val="Bob B"/><Role val="attendee"/><DataState val="0"/>)"
                                R"(<VNCState val="0"/></User></cmd>)"));
            if (!say.empty())
                EXPECT_EQ("ok", sim.command(R"(room-event <cmd id="6612"><SrcUserID val="2002"/><DstUserID val="0"/><Text val=")" +
                                            say + R"("/></cmd>)"));
            for (const std::string& e : events) EXPECT_EQ("ok", sim.command("room-event " + e)) << e;
            for (const std::string& l : simLines) EXPECT_EQ("ok", sim.command(l)) << l;
        }
        app.join();
        return run;
    }
    // The texts of the chat messages (6512) the room server received.
    std::vector<std::string> ChatsSent() {
        std::vector<std::string> out;
        const std::string answer = sim.command("received room");
        if (answer.rfind("ok ", 0) != 0) return out;
        std::optional<zmplatform::Value> seen = zmplatform::Value::fromJson(answer.substr(3));
        if (!seen) return out;
        for (const zmplatform::Value& r : seen->asArray())
            if (r["text"].asText().find("<cmd id=\"6512\"") != std::string::npos) out.push_back(r["text"].asText());
        return out;
    }
};

// The participant list opened from the tool bar lists the local user and Bob, who entered.
TEST_F(InMeetingDemo, ParticipantListInTheSimsRoom) {
    AppRun run = RunDemo("participants.ui", "Chat OperatePublicChat OperatePrivateChat ViewParticipant");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The join demo's start ran as included, then the list.
    EXPECT_NE(run.out.find("> include enter-meeting.ui\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> wait-until user_2002 shown within 30000\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
}

// Bob's message shows in the chat screen opened from the tool bar, and the answer typed there
// reaches the room server as a chat message to everybody.
TEST_F(InMeetingDemo, ChatReceivesAndAnswersThroughTheRoom) {
    AppRun run = RunDemo("chat.ui", "Chat OperatePublicChat OperatePrivateChat", "Hello from Bob");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> wait-until contentLabel text \"Hello from Bob\" within 30000\nok"), std::string::npos)
        << run.out;
    const std::vector<std::string> sent = ChatsSent();
    ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_NE(sent[0].find("<Text val=\"Hi Bob\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("<DstUserID val=\"0\""), std::string::npos) << sent[0];
}

// The sim's Alice and Bob enter and open their cameras (the control lines of video-wall.sim, its
// waits left out: the test sends them once the meeting has started): the video wall shows each
// one's test card in his or her own tile.
TEST_F(InMeetingDemo, VideoWallFollowsTheRoomsCameras) {
    std::vector<std::string> lines;
    {
        std::ifstream in(std::string(ZM_DEMO_DIR) + "/video-wall.sim");
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#' && line.rfind("wait ", 0) != 0) lines.push_back(line);
    }
    ASSERT_EQ(4u, lines.size());
    AppRun run = RunDemo("video-wall.ui", "Chat", std::string(), {}, lines);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> wait-until video_1003_0 shown within 30000\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> expect-video video_1002_0 card of alice psnr 30 frames 10\nvideo video_1002_0: card frames "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("> expect-video video_1003_0 card of bob psnr 30 frames 10\nvideo video_1003_0: card frames "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
}

// The More page's phone-call row opens the phone book, which loads (empty) behind its overlay.
TEST_F(InMeetingDemo, PhoneBookFromTheMorePage) {
    AppRun run = RunDemo("phone-book.ui", "Chat PhoneInvitation");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> wait-until phoneCallSyncOverlay gone within 20000\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
}

// The smart-pen demo: the in-meeting settings from the More page, my device, Bluetooth switched
// on under the alert, two simulated pens found, the first connected, its information opened and
// the pen renamed.
TEST_F(InMeetingDemo, SmartPenDemoReachesThePenScreensThroughTheSettings) {
    AppRun run = RunDemo("smart-pen.ui", "Chat");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> tap settingsItem5\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
}

// The address-book demo: "alice" signs in against the sim's company of 2,500 users (the
// platform login switched on, so the chain logs in to its presence server too), the
// address-book tab loads the company and shows its root, and "Sales" opens with its colleagues.
TEST_F(AppLaunchTest, HeadlessAddressBookOfTheSimsCompany) {
    std::filesystem::create_directories(dataDir());
    Write(dataDir() + "/UserDefaults.json",
          "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
          "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    ASSERT_EQ("ok", sim.command("platform-login on"));
    ASSERT_EQ("ok", sim.command("company 2500"));
    AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", std::string(ZM_DEMO_DIR) + "/contacts.ui",
                                          "--bundle-dir", sim.bundle(), "--data-dir", dataDir()},
                        std::chrono::seconds(150));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> tap tab_tab_phonebook\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> expect onlineUser_3002 shown\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
    // The platform login reached the sim's presence server.
    EXPECT_NE(sim.command("received signalling").find("\"id\":10000"), std::string::npos);
}

// The contact-call demo: "alice" signs in with the platform login on, the company status
// refresh of her presence login shows Carol online, she calls Carol from the address book, the
// sim's scripted Carol accepts, and the app joins the instant meeting's room and shows the
// meeting screen.
TEST_F(AppLaunchTest, HeadlessContactCallEntersTheInstantMeeting) {
    std::filesystem::create_directories(dataDir());
    Write(dataDir() + "/UserDefaults.json",
          "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
          "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    ASSERT_EQ("ok", sim.command("platform-login on"));
    ASSERT_EQ("ok", sim.command("user-presence 3001 online"));
    ASSERT_EQ("ok", sim.command("callee 3001 accept"));
    AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", std::string(ZM_DEMO_DIR) + "/contact-call.ui",
                                          "--bundle-dir", sim.bundle(), "--data-dir", dataDir()},
                        std::chrono::seconds(150));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> tap contactSheetOption_2\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> expect exitButton exists\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
    // The instant meeting was made on the web API, Carol accepted its invitation, and the room's
    // log-in named the meeting's room (the sim's first instant room, 9100).
    const std::string web = sim.command("received web");
    EXPECT_NE(web.find("INTERFACE_INSTANT_MEETING"), std::string::npos) << web;
    const std::string answers = sim.command("received answers");
    EXPECT_NE(answers.find("\"callee\":\"3001\""), std::string::npos) << answers;
    EXPECT_NE(answers.find("\"result\":0"), std::string::npos) << answers;
    EXPECT_NE(sim.command("received front").find("<RoomID val=\\\"9100\\\""), std::string::npos);
    EXPECT_NE(sim.command("received room").find("cmd id=\\\"6517\\\""), std::string::npos);
}

// The join from the room list: "alice" signs in, joins the list's one room (8001) with its join
// button, the meeting starts on the room server, she leaves through the exit button and its
// confirmation, and the app is back on the room list.
TEST_F(AppLaunchTest, HeadlessJoinFromTheRoomListAndBack) {
    std::filesystem::create_directories(dataDir());
    Write(dataDir() + "/UserDefaults.json",
          "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
          "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    ASSERT_EQ("ok", sim.command(R"(rooms [{"roomId": 8001, "roomName": "Demo Room", "curUserCount": 0, )"
                                R"("maxUserCount": 100, "inviteCode": "8001"}])"));
    const std::string script = std::string(ZM_DEMO_DIR) + "/sign-in-and-join-from-list.ui";
    AppRun run = RunApp(ZM_KALDOMEETING,
                        {"--headless", "--script", script, "--bundle-dir", sim.bundle(), "--data-dir", dataDir()},
                        std::chrono::seconds(180));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> tap alertAction0\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> wait-until joinButton shown within 30000\nok\n> expect mainTabBar shown\nok"),
              std::string::npos)
        << run.out;
    // The room's log-in named room 8001, and the meeting started on the room server.
    EXPECT_NE(sim.command("received front").find("<RoomID val=\\\"8001\\\""), std::string::npos);
    EXPECT_NE(sim.command("received room").find("cmd id=\\\"6517\\\""), std::string::npos);
}

// The URL login from the app's script: after the privacy notice the script opens the app by a
// guest URL naming the sim's front server and room 8001; the entry point replaces the guide,
// and the app joins the room and opens the meeting screen. On the real clock.
TEST_F(AppLaunchTest, HeadlessURLJoinsTheRoomAsAGuest) {
    const std::string url = "launcher.kaldoent://svrAddress(127.0.0.1)svrPort(" + std::to_string(sim.port("front")) +
                            ")roomID(8001)nickName(Guest)userType(2)";
    const std::string script = Write(folder.str() + "/url.ui",
                                     "wait-until alertAction2 shown within 10000\n"
                                     "advance 1500\n"
                                     "tap alertAction2\n"
                                     "wait-until alertBox gone within 10000\n"
                                     "url " + url + "\n"
                                     "wait-until largeVideoView shown within 60000\n"
                                     "expect exitButton exists\n"
                                     "terminate\n");
    AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", script, "--bundle-dir", sim.bundle(), "--data-dir",
                                          dataDir()},
                        std::chrono::seconds(120));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> url " + url + "\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> expect exitButton exists\nok"), std::string::npos) << run.out;
    const std::string front = sim.command("received front");
    EXPECT_NE(front.find("<RoomID val=\\\"8001\\\""), std::string::npos) << front;
}

// The settings demo: from the join screen to its settings, the receive-video, private-server
// and about pages, each left by the back button; on the test clock.
TEST_F(AppLaunchTest, HeadlessSettingsDemoOpensTheSettingsPages) {
    AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--clock", "test", "--script", std::string(ZM_DEMO_DIR) + "/settings.ui",
                                          "--bundle-dir", sim.bundle(), "--data-dir", dataDir()},
                        std::chrono::seconds(60));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> expect portTextField text \"1089\"\nok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> terminate\nok"), std::string::npos) << run.out;
}

// Unknown options end with the usage and status 2; a bundle without Info.plist or config.xml
// still starts (the data container's failure on the console), on the test clock.
TEST_F(AppLaunchTest, BadOptionsAndAnEmptyBundle) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{"--bogus"}}, {{"--headless"}}, {{"--headless", "--window", "--script", "x"}},
                 {{"--window", "--device", "watch"}}, {{"--tty", "--clock", "sundial"}},
                 {{"--headless", "--script", "x", "--system-version", "..."}},
                 {{"--headless", "--script", "x", "--system-version", "13..0"}},
                 {{"--headless", "--script", "x", "--system-version", "99999999999"}}};
    for (const Case& c : cases) {
        AppRun r = RunApp(ZM_KALDOMEETING, c.args, std::chrono::seconds(10));
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find("usage: KALDOMeeting"), std::string::npos) << c.args.back() << ": " << r.err;
    }

    // A script that cannot be read (a missing file, a folder) is an error, not an empty run.
    for (const std::string& script : {folder.str() + "/missing.ui", folder.str()}) {
        AppRun r = RunApp(ZM_KALDOMEETING, {"--headless", "--clock", "test", "--script", script, "--bundle-dir",
                                            sim.bundle(), "--data-dir", dataDir()},
                          std::chrono::seconds(20));
        EXPECT_EQ(r.status, 2) << script;
        EXPECT_NE(r.err.find("cannot read " + script), std::string::npos) << r.err;
    }

    const std::string empty = folder.str() + "/empty-bundle";
    std::filesystem::create_directories(empty);
    const std::string script =
        Write(folder.str() + "/empty.ui", "expect guideScrollView exists\nadvance 15000\nterminate\n");
    AppRun r = RunApp(ZM_KALDOMEETING, {"--headless", "--clock", "test", "--script", script, "--bundle-dir", empty,
                                     "--data-dir", folder.str() + "/empty-data"},
                   std::chrono::seconds(20));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("the data container did not start"), std::string::npos) << r.err;
}

// The app starts the broadcast extension beside it: the picker's request shows the start
// sheet, its "Start Broadcast" button runs QVTHostVnc, and the stop request finishes it (its
// "finished" line reaches the app's output through the inherited standard output).
TEST_F(AppLaunchTest, TheBroadcastSheetStartsAndStopsTheExtensionBesideTheApp) {
    setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
    setenv("ZM_NOTIFY_DIR", (folder.str() + "/notify").c_str(), 1);
    // The sheet's first button on the phone's screen (375 x 667 points), over the app's own
    // first alert.
    const std::string script = Write(folder.str() + "/broadcast.ui",
                                     "broadcast start\nadvance 1000\n"
                                     "tap @187,593\nadvance 1000\nbroadcast stop\nadvance 500\nterminate\n");
    AppRun r = RunApp(ZM_KALDOMEETING, {"--headless", "--clock", "test", "--script", script, "--bundle-dir", sim.bundle(),
                                        "--data-dir", dataDir()},
                      std::chrono::seconds(60));
    unsetenv("ZM_BROADCAST_PORT");
    unsetenv("ZM_NOTIFY_DIR");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The two programs' outputs interleave as each flushes: the line may come first.
    EXPECT_TRUE(r.out.rfind("finished\n", 0) == 0 || r.out.find("\nfinished\n") != std::string::npos) << r.out << r.err;
}

// The window: the same start under Xvfb; skipped where Xvfb is missing.
TEST_F(AppLaunchTest, WindowSmokeUnderXvfb) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or Xvfb is missing";
    // The window's pictures are shared as the app's screen for a broadcast of it.
    const std::string screen = folder.str() + "/screen";
    setenv("ZM_SHARED_SCREEN", screen.c_str(), 1);
    AppRun r = RunApp("xvfb-run", {"-a", ZM_KALDOMEETING, "--window", "--clock", "test", "--script", ZM_DEMO_START,
                                   "--bundle-dir", sim.bundle(), "--data-dir", dataDir()},
                   std::chrono::seconds(60));
    unsetenv("ZM_SHARED_SCREEN");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("> terminate\nok"), std::string::npos) << r.out;
    auto sample = zmplatform::SharedScreenSource(screen).next();
    ASSERT_TRUE(sample && sample->imageBuffer()) << "the window's picture was not shared";
    // The phone's screen: 375 x 667 points at scale 2.
    EXPECT_EQ(sample->imageBuffer()->width(), 750);
    EXPECT_EQ(sample->imageBuffer()->height(), 1334);
}

}  // namespace
