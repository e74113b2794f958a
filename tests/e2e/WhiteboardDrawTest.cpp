// Drawing on the meeting's whiteboard, end to end: the app (KALDOMeeting, headless, real clock)
// runs demo/whiteboard.ui against meeting-sim, whose Alice (demo/whiteboard.sim) makes her board
// and lets the app's user annotate it. Her board shows in the app's data area; the smart pen's
// stand-in writes one stroke on it and a finger draws another through the annotation tool bar.
// Both go through the app's whiteboard component and the sim's whiteboard server to Alice's own
// whiteboard client, and "received alice" lists the points she read: the pen's as fractions of
// her page (1280 x 720), the finger's as the page view's points mapped onto the page where the
// app laid it out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/AppRun.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::Value;

constexpr double kPageWidth = 1280;
constexpr double kPageHeight = 720;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// The frame (window points) of the last dumped view line that matches head, e.g.
// "WBPageUIView #wbpage0".
bool LastFrame(const std::string& dump, const std::string& head, Rect& r) {
    const std::regex line(head + " frame=\\(([-0-9.]+),([-0-9.]+),([-0-9.]+),([-0-9.]+)\\)");
    bool found = false;
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator(); ++it) {
        r = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
        found = true;
    }
    return found;
}

class WhiteboardDraw : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::SimProcess::Options options;
        options.program = ZM_MEETING_SIM;
        options.out = folder.str() + "/bundle";
        options.alice = ZM_DEMO_ROOT "/whiteboard.sim";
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
    Value Received() {
        const std::string answer = sim.command("received alice");
        if (answer.rfind("ok ", 0) != 0) return Value();
        return Value::fromJson(answer.substr(3)).value_or(Value());
    }

    zmtest::TempDir folder;
    zmtest::SimProcess sim;
};

void ExpectPoints(const Value& got, const std::vector<std::pair<double, double>>& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The page keeps whole units: a point may lose its fraction.
        EXPECT_NEAR(static_cast<double>(got[i][0].asInt()), expected[i].first, 1.0) << what << " point " << i;
        EXPECT_NEAR(static_cast<double>(got[i][1].asInt()), expected[i].second, 1.0) << what << " point " << i;
    }
}

TEST_F(WhiteboardDraw, TheFingersAndThePensStrokesReachAliceAtTheirPlacesOnHerPage) {
    AppRun run = RunApp(ZM_KALDOMEETING,
                        {"--headless", "--script", ZM_DEMO_ROOT "/whiteboard.ui", "--bundle-dir", sim.bundle(),
                         "--data-dir", dataDir()},
                        std::chrono::seconds(150));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("> pen-stroke 0.1,0.1 0.2,0.3 0.35,0.2 0.5,0.5\npen-stroke: 4 points"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("> stroke wbpage0 40,200 100,260 200,220 300,300\nstroke wbpage0: 4 points"),
              std::string::npos)
        << run.out;

    // Her script ends once both strokes reached her.
    Value got;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        got = Received();
        return got["script"]["state"].asText() != "running";
    }, std::chrono::seconds(20))) << sim.command("received alice");
    EXPECT_EQ(got["script"]["state"].asText(), "done") << sim.command("received alice");
    ASSERT_EQ(got["strokes"].size(), 2u) << sim.command("received alice");

    // The pen's paper is the page shown.
    ExpectPoints(got["strokes"][0]["points"],
                 {{0.1 * kPageWidth, 0.1 * kPageHeight},
                  {0.2 * kPageWidth, 0.3 * kPageHeight},
                  {0.35 * kPageWidth, 0.2 * kPageHeight},
                  {0.5 * kPageWidth, 0.5 * kPageHeight}},
                 "pen");

    // The finger's points were the page view's; the page (its canvas) lies inside it scaled
    // to fit, as the demo's last dump shows.
    Rect pageView, canvas;
    ASSERT_TRUE(LastFrame(run.out, "WBPageUIView #wbpage0", pageView)) << run.out;
    ASSERT_TRUE(LastFrame(run.out, "WBPageInnerUIView", canvas)) << run.out;
    ASSERT_GT(canvas.w, 0);
    ASSERT_GT(canvas.h, 0);
    EXPECT_NEAR(canvas.w / canvas.h, kPageWidth / kPageHeight, 0.01) << "the page keeps its proportions";
    std::vector<std::pair<double, double>> finger;
    for (const auto& p : std::vector<std::pair<double, double>>{{40, 200}, {100, 260}, {200, 220}, {300, 300}})
        finger.emplace_back((p.first + pageView.x - canvas.x) * kPageWidth / canvas.w,
                            (p.second + pageView.y - canvas.y) * kPageHeight / canvas.h);
    ExpectPoints(got["strokes"][1]["points"], finger, "finger");
}

// Bad drawing lines end the script at their line with the reason; nothing is drawn. The app
// runs without the sim (the lines fail before anything needs it).
TEST(WhiteboardDrawLines, BadLinesNameTheirLineAndTheReason) {
    zmtest::TempDir folder;
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"stroke", "line 3: stroke needs a view and at least one point x,y"},
        {"stroke guideScrollView", "line 3: stroke needs at least one point x,y"},
        {"stroke guideScrollView 10,10 20", "line 3: stroke: point 2 \"20\" is not x,y with numbers from -100000 to 100000"},
        {"stroke guideScrollView 10,nan", "line 3: stroke: point 1 \"10,nan\" is not x,y"},
        {"stroke guideScrollView 1e9,0", "line 3: stroke: point 1 \"1e9,0\" is not x,y"},
        // the first start's privacy notice lies over the launch guide
        {"stroke guideScrollView 100,100", "line 3: stroke: the touch at 100,100 of guideScrollView lands on "},
        {"stroke noSuchView 10,10", "line 3: stroke: unknown identifier \"noSuchView\"; candidates: "},
        {"pen-stroke", "line 3: pen-stroke needs at least one point x,y"},
        {"pen-stroke 0.5,1.5", "line 3: pen-stroke: point 1 \"0.5,1.5\" is not x,y with numbers from -1 to 1"},
        {"pen-stroke 0.5,0.5 -0.1,0", "line 3: pen-stroke: point 2 \"-0.1,0\" is off the paper (x and y from 0 to 1)"},
        {"pen-stroke 0.5,0.5", "line 3: pen-stroke: no pen is connected (pen add <name>, then connect it on the pen screens)"},
    };
    for (const auto& c : cases) {
        const std::string script = Write(folder.str() + "/bad.ui", std::string("# a bad drawing line\n"
                                                                                "wait-until guideScrollView shown within 10000\n") +
                                                                        c.line + "\n");
        AppRun run = RunApp(ZM_KALDOMEETING, {"--headless", "--script", script, "--data-dir", folder.str() + "/data"},
                            std::chrono::seconds(60));
        EXPECT_EQ(run.status, 1) << c.line << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.line << "\n" << run.err;
    }
}

}  // namespace
