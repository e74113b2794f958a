// The video wall end to end: the app (KALDOMeeting, headless, real clock) joins meeting-sim's
// room 8001 as a guest; Alice and Bob, the two participants the sim plays, enter and open their
// cameras, each the tour's test card with a face of its own, H.264 through the sim's media
// server. The wall gives each a tile, and each tile shows its own participant's card (the
// script's expect-video against that participant's face, which the other's card fails by far);
// Bob closes his camera: his tile goes, an empty tile stands where it stood, and Alice's tile
// goes on playing. The places come from the app's view tree (dump), before and after.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/AppRun.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::Value;

// The tiles of one dump of the view tree: identifier -> frame, in the order they are listed.
struct Tile {
    std::string id;
    std::string frame;
};

std::vector<Tile> TilesIn(const std::string& dump) {
    std::vector<Tile> tiles;
    size_t at = 0;
    const std::string tag = "SingleVideoView #";
    while ((at = dump.find(tag, at)) != std::string::npos) {
        const size_t end = dump.find('\n', at);
        const std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at += tag.size();
        const size_t space = line.find(' ', tag.size());
        const size_t frame = line.find("frame=(");
        if (space == std::string::npos || frame == std::string::npos) continue;
        tiles.push_back({line.substr(tag.size(), space - tag.size()),
                         line.substr(frame + 7, line.find(')', frame) - frame - 7)});
    }
    return tiles;
}

// The output of the n-th "dump" line of the run (n from 0), up to the next command.
std::string NthDump(const std::string& out, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = out.find("> dump\n", at);
        if (at == std::string::npos) return std::string();
        at += 7;
    }
    const size_t end = out.find("\n> ", at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::optional<Tile> Find(const std::vector<Tile>& tiles, const std::string& id) {
    for (const Tile& t : tiles)
        if (t.id == id) return t;
    return std::nullopt;
}

class VideoWallOnTheSim : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::SimProcess::Options options;
        options.program = ZM_MEETING_SIM;
        options.out = folder.str() + "/bundle";
        ASSERT_TRUE(sim.start(options)) << sim.error();
        std::filesystem::create_directories(dataDir());
        Write(dataDir() + "/UserDefaults.json",
              "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
              "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    }
    void TearDown() override {
        if (sim.running()) EXPECT_EQ(sim.stop(), 0) << "the sim did not end cleanly";
    }
    std::string dataDir() const { return folder.str() + "/data"; }
    std::optional<Value> Media() {
        const std::string answer = sim.command("received media");
        if (answer.rfind("ok ", 0) != 0) return std::nullopt;
        return Value::fromJson(answer.substr(3));
    }

    zmtest::TempDir folder;
    zmtest::SimProcess sim;
};

TEST_F(VideoWallOnTheSim, TwoCamerasShowInTheirOwnTilesAndAClosedOneLeavesAnEmptyTile) {
    const std::string snapshots = folder.str() + "/snapshots";
    std::filesystem::create_directories(snapshots);
    const std::string script =
        Write(folder.str() + "/video-wall-sim.ui",
              "include " + std::string(ZM_DEMO_DIR) + "/enter-meeting.ui\n"
              "wait-until video_1002_0 shown within 30000\n"
              "wait-until video_1003_0 shown within 30000\n"
              "expect-video video_1002_0 card of alice psnr 30 frames 10\n"
              // Bob's tile is the strip's first: the card drawn at half its size, cut at its
              // sides to the tile's 4:3.
              "expect-video video_1003_0 card of bob psnr 30 frames 10\n"
              "dump\n"
              // The test closes Bob's camera once this picture is written.
              "snapshot both-cameras\n"
              "wait-until video_1003_0 gone within 30000\n"
              // The wall arranges itself a tenth of a second after the change.
              "advance 1000\n"
              "expect video_1002_0 shown\n"
              "dump\n"
              "expect-video video_1002_0 card of alice psnr 30 frames 10\n"
              "terminate\n");
    AppRun run;
    std::atomic<bool> ended{false};
    std::thread app([&] {
        run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", script, "--snapshots", snapshots, "--bundle-dir",
                                       sim.bundle(), "--data-dir", dataDir()},
                     std::chrono::seconds(200));
        ended = true;
    });
    // Once the app's meeting has started on the room server, both enter and open their cameras.
    const bool started = zmtest::WaitUntil(
        [&] {
            if (ended || sim.command("received room").find("cmd id=\\\"6517\\\"") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        },
        std::chrono::seconds(150));
    std::optional<Value> playing;
    if (started && !ended) {
        EXPECT_EQ("ok", sim.command("alice enter"));
        EXPECT_EQ("ok", sim.command("bob enter"));
        EXPECT_EQ("ok", sim.command("alice media on"));
        EXPECT_EQ("ok", sim.command("bob media on"));
        const bool checked = zmtest::WaitUntil(
            [&] {
                if (ended || std::filesystem::exists(snapshots + "/both-cameras.png")) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            },
            std::chrono::seconds(150));
        if (checked && !ended) {
            playing = Media();
            EXPECT_EQ("ok", sim.command("bob media off"));
        }
    }
    app.join();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* line : {"> expect-video video_1002_0 card of alice psnr 30 frames 10\nvideo video_1002_0: card frames ",
                             "> expect-video video_1003_0 card of bob psnr 30 frames 10\nvideo video_1003_0: card frames "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    // The checks' figures, for the record.
    for (size_t at = run.out.find("\nvideo video_"); at != std::string::npos; at = run.out.find("\nvideo video_", at + 1))
        std::cout << run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1) << "\n";
    // Alice's tile played on after Bob's camera closed (the second check of her card).
    const size_t firstAlice = run.out.find("video video_1002_0: card frames ");
    ASSERT_NE(firstAlice, std::string::npos);
    EXPECT_NE(run.out.find("video video_1002_0: card frames ", firstAlice + 1), std::string::npos) << run.out;

    // Both cameras were published on the media server and received from it by the app.
    ASSERT_TRUE(playing);
    EXPECT_TRUE((*playing)["alice"]["camera"]["running"].asBool());
    EXPECT_TRUE((*playing)["bob"]["camera"]["running"].asBool());
    EXPECT_GE((*playing)["bob"]["camera"]["framesEncoded"].asInt(), 10);
    std::map<std::string, int> logins;  // stream -> 1 published, 2 received, 3 both
    for (const Value& login : (*playing)["logins"].asArray())
        logins[login["stream"].asText()] |= login["send"].asBool() ? 1 : 2;
    EXPECT_EQ(3, logins["alice-camera"]) << playing->toJson().value_or("");
    EXPECT_EQ(3, logins["bob-camera"]) << playing->toJson().value_or("");
    EXPECT_FALSE(Media().value_or(Value())["bob"]["camera"]["running"].asBool());

    // The wall before and after: Bob's tile is gone, an empty tile stands in its place, Alice's
    // tile stayed where it was, and the wall holds as many tiles as before.
    const std::vector<Tile> before = TilesIn(NthDump(run.out, 0)), after = TilesIn(NthDump(run.out, 1));
    const std::optional<Tile> alice = Find(before, "video_1002_0"), bob = Find(before, "video_1003_0");
    ASSERT_TRUE(alice && bob) << NthDump(run.out, 0);
    EXPECT_NE(alice->frame, bob->frame);
    EXPECT_FALSE(Find(after, "video_1003_0")) << NthDump(run.out, 1);
    const std::optional<Tile> aliceAfter = Find(after, "video_1002_0");
    ASSERT_TRUE(aliceAfter) << NthDump(run.out, 1);
    EXPECT_EQ(alice->frame, aliceAfter->frame);
    bool emptyInPlace = false;
    for (const Tile& t : after) emptyInPlace = emptyInPlace || (t.id == "SingleVideoView" && t.frame == bob->frame);
    EXPECT_TRUE(emptyInPlace) << "no empty tile at (" << bob->frame << ")\n" << NthDump(run.out, 1);
    EXPECT_EQ(before.size(), after.size());
}

// Bob's control lines: the words checked, his camera only while he is in the room with someone
// else, and his leaving stops it.
TEST_F(VideoWallOnTheSim, BobsLinesAreChecked) {
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"bob", "error: bob takes enter [room], leave or media on|off"},
        {"bob chat hello", "error: bob takes enter [room], leave or media on|off"},
        {"bob media", "error: bob media takes on or off"},
        {"bob media loud", "error: bob media takes on or off"},
        {"bob media on", "error: bob media on: he is not in the room (bob enter first)"},
        {"bob leave", "error: bob leave: "},
        {"bob enter 0", "error: bob enter takes a room number or nothing (the room of the last user who entered)"},
        {"bob enter 8473", "error: bob enter: "},
        {"bob enter 8001", "ok"},
        {"bob media on", "error: no open room session"},
        {"bob leave", "ok"},
    };
    // An answer ending in ": " is the start of the answer (the reason follows).
    for (const Case& c : cases) {
        const std::string answer = sim.command(c.line), expected = c.answer;
        if (expected.size() > 2 && expected.compare(expected.size() - 2, 2, ": ") == 0)
            EXPECT_EQ(0u, answer.rfind(expected, 0)) << c.line << ": " << answer;
        else
            EXPECT_EQ(expected, answer) << c.line;
    }
    std::optional<Value> media = Media();
    ASSERT_TRUE(media);
    EXPECT_FALSE((*media)["bob"]["camera"]["running"].asBool());
    EXPECT_EQ(0, (*media)["bob"]["camera"]["framesEncoded"].asInt());
}

}  // namespace
