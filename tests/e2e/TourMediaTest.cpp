// Alice's camera in the meeting, end to end: the app (KALDOMeeting, headless, real clock) joins
// meeting-sim's room 8001 as a guest; once the room has started, Alice enters (her camera closed) and
// the sim's "alice media on" publishes her test card (H.264) on its media server and opens her
// camera in the room. The app's video wall gives her a tile, asks the gateway for her stream,
// receives it from the media server, decodes it and draws it; the script's expect-video reads
// the card's counter from the tile's drawn pictures and measures them against the card made
// anew (PSNR, the counter advancing). The sim's "received media" shows her stream published and
// the app's receive login for it; and the app's own camera, published on the gateway's order,
// decoded by Alice.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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

class TourMedia : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::SimProcess::Options options;
        options.program = ZM_MEETING_SIM;
        options.out = folder.str() + "/bundle";
        options.more = SimArguments();
        ASSERT_TRUE(sim.start(options)) << sim.error();
        std::filesystem::create_directories(dataDir());
        Write(dataDir() + "/UserDefaults.json",
              "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
              "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
    }
    // The sim ends cleanly, Alice's media and her receivers included.
    void TearDown() override {
        if (sim.running()) EXPECT_EQ(sim.stop(), 0) << "the sim did not end cleanly";
    }
    std::string dataDir() const { return folder.str() + "/data"; }
    virtual std::vector<std::string> SimArguments() { return {}; }

    // Runs the script (after the shared meeting start) in the app while the test plays Alice:
    // once the meeting has started on the room server, she enters and her media goes on.
    AppRun RunWithAlice(const std::string& steps) {
        const std::string script = Write(folder.str() + "/tour-media.ui",
                                         "include " + std::string(ZM_DEMO_DIR) + "/enter-meeting.ui\n" + steps);
        AppRun run;
        std::atomic<bool> ended{false};
        std::thread app([&] {
            run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", script, "--bundle-dir", sim.bundle(), "--data-dir",
                                           dataDir()},
                         std::chrono::seconds(150));
            ended = true;
        });
        const bool started = zmtest::WaitUntil(
            [&] {
                if (ended || sim.command("received room").find("cmd id=\\\"6517\\\"") != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return false;
            },
            std::chrono::seconds(150));
        if (started && !ended) {
            EXPECT_EQ("ok", sim.command("alice enter"));
            EXPECT_EQ("ok", sim.command("alice media on"));
        }
        app.join();
        return run;
    }
    std::optional<Value> Media() {
        const std::string answer = sim.command("received media");
        if (answer.rfind("ok ", 0) != 0) return std::nullopt;
        return Value::fromJson(answer.substr(3));
    }

    zmtest::TempDir folder;
    zmtest::SimProcess sim;
};

TEST_F(TourMedia, AlicesCardShowsInHerTileAndItsCounterMovesOn) {
    AppRun run = RunWithAlice("wait-until video_1002_0 shown within 30000\n"
                              "expect-video video_1002_0 card psnr 30 frames 10\n"
                              "expect-audio voice level -20 lag 500\n"
                              "terminate\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> expect-audio voice level -20 lag 500\naudio voice: level "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> expect-video video_1002_0 card psnr 30 frames 10\nvideo video_1002_0: card frames "),
              std::string::npos)
        << run.out;

    // Alice's camera published on the media server, and the app logged in there to receive it.
    std::optional<Value> media = Media();
    ASSERT_TRUE(media);
    {
        const size_t at = run.out.find("video video_1002_0: ");
        if (at != std::string::npos)
            std::cout << run.out.substr(at, run.out.find('\n', at) - at) << "\n" << media->toJson().value_or("") << "\n";
        const size_t audio = run.out.find("audio voice: ");
        if (audio != std::string::npos) std::cout << run.out.substr(audio, run.out.find('\n', audio) - audio) << "\n";
    }
    const Value& alices = (*media)["alice"]["camera"];
    EXPECT_TRUE(alices["running"].asBool());
    EXPECT_TRUE(alices["publishing"].asBool());
    EXPECT_GE(alices["framesEncoded"].asInt(), 10);
    bool published = false, received = false;
    for (const Value& login : (*media)["logins"].asArray()) {
        if (login["stream"].asText() != "alice-camera") continue;
        (login["send"].asBool() ? published : received) = true;
    }
    EXPECT_TRUE(published) << media->toJson().value_or("");
    EXPECT_TRUE(received) << media->toJson().value_or("");
    EXPECT_GE((*media)["relay"]["relayed"].asInt(), 10);

    // The app published its camera on the gateway's order, and Alice decoded it: the synthetic
    // camera's numbered pattern (a front camera's, mirrored), far above what another picture
    // scores (about 5 dB).
    bool camera = false;
    for (const Value& stream : (*media)["alice"]["received"].asArray()) {
        if (stream["stream"].asText() != "app-camera") continue;
        camera = true;
        EXPECT_TRUE(stream["loggedIn"].asBool());
        EXPECT_GE(stream["decoded"].asInt(), 10);
        EXPECT_GE(stream["minPsnr"].asDouble(), 20.0);
        EXPECT_GT(stream["lastNumber"].asInt(), 0);
    }
    EXPECT_TRUE(camera) << media->toJson().value_or("");

    // The app's microphone (the audio hardware's test signal, a tone at -20 dBFS RMS), captured
    // by the app's audio device as the hardware runs, coded, sent and decoded by Alice. The
    // device's voice processing takes a steady tone down (about -33 dBFS arrives): the bound
    // only tells the tone from silence and codec noise.
    bool microphone = false;
    for (const Value& stream : (*media)["alice"]["received"].asArray()) {
        if (stream["stream"].asText() != "app-microphone") continue;
        microphone = true;
        EXPECT_TRUE(stream["loggedIn"].asBool());
        EXPECT_GE(stream["frames"].asInt(), 10);
        EXPECT_GE(stream["samples"].asInt(), stream["sampleRate"].asInt()) << "a second of it decoded";
        EXPECT_GT(stream["level"].asDouble(), -45.0);
        EXPECT_LE(stream["level"].asDouble(), -17.0);
        EXPECT_EQ(stream["undecodable"].asInt(), 0);
    }
    EXPECT_TRUE(microphone) << media->toJson().value_or("");

    // Her camera closes.
    EXPECT_EQ("ok", sim.command("alice media off"));
    EXPECT_FALSE(Media().value_or(Value())["alice"]["camera"]["running"].asBool());
}

// The control lines' errors: media on needs Alice in the room; the words are checked.
// The check tells whose card a tile shows: Alice's tile checked against Bob's face fails, though
// each of her pictures reads as a card (its counter), far below the threshold.
TEST_F(TourMedia, HerTileFailsAgainstAnotherFace) {
    AppRun run = RunWithAlice("wait-until video_1002_0 shown within 30000\n"
                              "expect-video video_1002_0 card of bob psnr 30 frames 2\n"
                              "terminate\n");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string failed = "no 2 of the card in a row at 30 dB (the last: counter ";
    const size_t at = run.out.find(failed);
    ASSERT_NE(at, std::string::npos) << run.out;
    const size_t dbAt = run.out.find(" at ", at + failed.size());
    ASSERT_NE(dbAt, std::string::npos) << run.out;
    const double db = std::strtod(run.out.c_str() + dbAt + 4, nullptr);
    EXPECT_LT(db, 22) << run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_EQ(run.out.find("> terminate\nok"), std::string::npos) << run.out;
}

TEST_F(TourMedia, AliceMediaLinesAreChecked) {
    EXPECT_EQ("error: alice media on: she is not in the room (alice enter first)", sim.command("alice media on"));
    EXPECT_EQ("ok", sim.command("alice media off"));
    EXPECT_EQ("error: alice media takes on or off", sim.command("alice media"));
    EXPECT_EQ("error: alice media takes on or off", sim.command("alice media loud"));
    std::optional<Value> media = Media();
    ASSERT_TRUE(media);
    EXPECT_FALSE((*media)["alice"]["camera"]["running"].asBool());
    EXPECT_EQ(0, (*media)["alice"]["camera"]["framesEncoded"].asInt());
}

// The same on a bad link (the media relay drops 5 % of what it sends on, both ways, delays it 30
// to 40 ms and sends at most 1.5 Mbit/s to each client): the tile still shows the card, 30
// pictures in a row at 28 dB or more with the counter moving on; the relay's counts show the
// losses and their repair by FEC.
class TourMediaOnABadLink : public TourMedia {
protected:
    std::vector<std::string> SimArguments() override {
        return {"--link", "loss=5%,delay=30ms,jitter=10ms,rate=1.5mbit"};
    }
};

TEST_F(TourMediaOnABadLink, AlicesCardStillPlays) {
    AppRun run = RunWithAlice("wait-until video_1002_0 shown within 30000\n"
                              "expect-video video_1002_0 card psnr 28 frames 30\n"
                              "expect-audio voice level -20 lag 500\n"
                              "terminate\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const size_t at = run.out.find("video video_1002_0: card frames ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    unsigned first = 0, last = 0, pictures = 0;
    double low = 0;
    long long ms = 0;
    const size_t audio = run.out.find("audio voice: level ");
    ASSERT_NE(audio, std::string::npos) << run.out;
    std::cout << run.out.substr(audio, run.out.find('\n', audio) - audio) << "\n";
    ASSERT_EQ(5, std::sscanf(line.c_str(),
                             "video video_1002_0: card frames %u to %u, PSNR %lf dB at least, %u pictures shown in %lld ms",
                             &first, &last, &low, &pictures, &ms))
        << line;
    EXPECT_GE(low, 28.0);
    EXPECT_GT(last, first);
    // The pictures a second the tile showed meanwhile (printed: on a loaded machine they fall
    // below the 10 a second a person wants; see the suite's report).
    std::cout << "pictures a second: " << double(pictures) * 1000.0 / double(std::max(1LL, ms)) << "\n";
    std::optional<Value> media = Media();
    ASSERT_TRUE(media);
    std::cout << line << "\n" << media->toJson().value_or("") << "\n";
    EXPECT_GT((*media)["relay"]["dropped"].asInt(), 0) << "the link lost messages";
    EXPECT_GT((*media)["relay"]["byFec"].asInt(), 0) << "FEC made some of them good";
}

// The link's words are checked before anything starts.
TEST(TourMediaLink, BadLinksAreRefused) {
    for (const char* spec : {"loss=5", "loss=101%", "delay=30", "rate=1.5gbit", "jitter=-1ms", "speed=1ms", "", "loss=5%,"}) {
        SCOPED_TRACE(spec);
        zmtest::TempDir folder;
        AppRun run = RunApp(ZM_MEETING_SIM, {"--out", folder.str(), "--link", spec}, std::chrono::seconds(20));
        EXPECT_EQ(2, run.status) << run.out << run.err;
        EXPECT_NE(run.err.find("--link"), std::string::npos) << run.err;
    }
}

// expect-video's and expect-audio's bad lines end the script with the line's error (status 1):
// their words, a view that is not there (the candidates' error of the lookup); and, on the test
// clock (so their bounds pass at once), nothing played before a meeting.
TEST_F(TourMedia, MediaExpectationsRefuseBadLinesAndMissingMedia) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"expect-video", "expect-video takes <view id> card [of alice|bob] [psnr <dB>] [frames <n>]"},
        {"expect-video x tile", "expect-video takes <view id> card [of alice|bob] [psnr <dB>] [frames <n>]"},
        {"expect-video x card psnr loud", "expect-video: psnr takes decibels between 0 and 100, not \"loud\""},
        {"expect-video x card frames 0", "expect-video: frames takes a count from 1 to 1000, not \"0\""},
        {"expect-video x card of carol", "expect-video: of takes alice or bob, not \"carol\""},
        {"expect-video noSuchView card", "noSuchView"},
        {"expect-audio", "expect-audio takes voice [level <dBFS>] [lag <ms>]"},
        {"expect-audio tone", "expect-audio takes voice [level <dBFS>] [lag <ms>]"},
        {"expect-audio voice level", "expect-audio takes voice [level <dBFS>] [lag <ms>]"},
        {"expect-audio voice level 3", "expect-audio: level takes dBFS from -90 to 0, not \"3\""},
        {"expect-audio voice lag 5s", "expect-audio: lag takes milliseconds up to 1000, not \"5s\""},
        {"expect-audio voice volume 3", "expect-audio takes voice [level <dBFS>] [lag <ms>]"},
        {"expect-audio voice", "expect-audio: nothing was played within 15000 ms"},
    };
    // One app reads them all at its prompt (an error there does not end it), so that the cases
    // cost one launch.
    std::string lines;
    for (const Case& c : cases) lines += std::string(c.line) + "\n";
    const std::string input = Write(folder.str() + "/bad-lines.txt", lines);
    AppRun run = RunApp("/bin/sh", {"-c", "exec \"$0\" --headless --clock test --tty --bundle-dir \"$1\" --data-dir \"$2\" < \"$3\"",
                                    ZM_KALDOMEETING, sim.bundle(), dataDir(), input},
                        std::chrono::seconds(60));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string expected = "error: line " + std::to_string(++number) + ": ";
        const size_t at = run.out.find(expected);
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_NE(run.out.substr(at, run.out.find('\n', at) - at).find(c.error), std::string::npos) << run.out;
    }
}

}  // namespace
