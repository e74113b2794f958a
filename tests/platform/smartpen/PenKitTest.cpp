// The smart-pen kit over its simulator: nothing is in range unless put there; a scan reports
// the pens in range and those that come later; each pen answers a connect request as it was
// told; points are scaled to the scene and only the connected pen draws; traces parse or name
// their bad line; the script commands drive all of it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/corebluetooth/CBCentralManager.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/smartpen/PenKit.h"
#include "platform/smartpen/PenSimulator.h"

namespace {

using namespace zmplatform;
using namespace zmplatform::pen;

struct Recorder : PenKitDelegate {
    void penDeviceStateChanged(int64_t state) override { events.push_back("state " + std::to_string(state)); }
    void penDeviceFound(const PenDeviceRef& d) override {
        events.push_back("found " + d->identifier + " " + d->peripheral->name() + " " + d->macAddress);
        found.push_back(d);
    }
    void penOptimizedPoint(const PenOptimizedPoint& p) override {
        std::ostringstream s;
        s << "point " << p.touchState << " " << p.x << " " << p.y;
        events.push_back(s.str());
    }
    void penStorageAndBattery(int32_t notes, int32_t battery, int32_t storage) override {
        events.push_back("battery " + std::to_string(battery));
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
    std::vector<PenDeviceRef> found;
};

class PenKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        loop = std::make_unique<MainLoop>();
        clock = std::make_unique<TestClockScript>(*loop);
        sim().reset();
        rec = std::make_shared<Recorder>();
        kit().setDelegate(rec);
    }
    void TearDown() override {
        sim().reset();
        CBCentralManager::resetDevice();
        clock.reset();
        loop.reset();
        WBASELIB::TestClock::Uninstall();
    }
    static PenKit& kit() { return PenKit::shared(); }
    static PenSimulator& sim() { return PenSimulator::shared(); }
    void advance(uint32_t ms) { clock->advance(ms); }

    std::unique_ptr<MainLoop> loop;
    std::unique_ptr<TestClockScript> clock;
    std::shared_ptr<Recorder> rec;
};

TEST_F(PenKitTest, AScanReportsThePensInRangeAndThoseThatComeLater) {
    kit().startScan(true);
    advance(60000);
    EXPECT_TRUE(rec->take().empty()) << "nothing is in range unless put there";

    const std::string a = sim().addPen("Alpha");
    advance(0);
    kit().stopScan();
    const std::string b = sim().addPen("Beta");
    advance(0);
    EXPECT_EQ((std::vector<std::string>{"found pen-1 Alpha 00:1A:7D:DA:71:01"}), rec->take());

    kit().startScan(true);
    advance(0);
    EXPECT_EQ((std::vector<std::string>{"found pen-1 Alpha 00:1A:7D:DA:71:01", "found pen-2 Beta 00:1A:7D:DA:71:02"}),
              rec->take());
    ASSERT_EQ(3u, rec->found.size());
    EXPECT_NE(rec->found[0], rec->found[1]) << "each report is a record of its own";

    // Bluetooth off: a scan finds nothing and a connect request fails.
    CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
    kit().startScan(true);
    kit().connect(rec->found[1]);
    advance(1000);
    EXPECT_EQ((std::vector<std::string>{"state 1", "state 3"}), rec->take());
    EXPECT_EQ(nullptr, kit().connectedDevice());
}

TEST_F(PenKitTest, EachPenAnswersAConnectRequestAsItWasTold) {
    struct Case {
        const char* word;
        std::vector<std::string> heard;
        bool connected;
    };
    const Case cases[] = {
        {"", {"state 1", "state 2"}, true},
        {"fail", {"state 1", "state 3"}, false},
        {"silent", {"state 1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        sim().reset();
        kit().setDelegate(rec);
        PenSimulator::Answer answer{};
        ASSERT_TRUE(PenSimulator::answerOfWord(c.word, answer));
        const std::string id = sim().addPen("Pen", answer);
        kit().startScan(true);
        advance(0);
        rec->take();
        kit().connect(rec->found.back());
        advance(299);
        EXPECT_EQ((std::vector<std::string>{"state 1"}), rec->take());
        advance(60000);
        std::vector<std::string> rest = rec->take();
        rest.insert(rest.begin(), "state 1");
        EXPECT_EQ(c.heard, rest);
        PenDeviceRef now = kit().connectedDevice();
        EXPECT_EQ(c.connected, now != nullptr);
        if (now) {
            EXPECT_EQ(id, now->identifier);
        }
    }
    PenSimulator::Answer answer{};
    EXPECT_FALSE(PenSimulator::answerOfWord("maybe", answer));
}

TEST_F(PenKitTest, OnlyTheConnectedPenDrawsInTheSceneAndReportsItsBattery) {
    const std::string id = sim().addPen("Alpha");
    kit().setSceneSize(400, 300, false);
    EXPECT_FALSE(sim().penPoint(kPenTouchDown, 0.5f, 0.5f)) << "no pen connected";
    EXPECT_TRUE(sim().setBattery(id, 3, 40));
    kit().startScan(true);
    advance(0);
    kit().connect(rec->found.back());
    advance(300);
    rec->take();

    ASSERT_TRUE(sim().draw({{kPenTouchDown, 0, 0}, {kPenTouchMove, 0.5f, 0.25f}, {kPenTouchUp, 1, 1}}));
    sim().setBattery(id, 7, 90);
    kit().renameDevice("Renamed_1");
    kit().renameDevice(std::string(1000, 'x'));  // refused: the name stays
    kit().renameDevice("bad\x01name");
    advance(0);
    EXPECT_EQ((std::vector<std::string>{"point 1 0 0", "point 2 200 75", "point 3 400 300", "battery 90"}), rec->take());
    EXPECT_EQ("Renamed_1", kit().connectedDevice()->peripheral->name());
    EXPECT_EQ(7, kit().connectedDevice()->batteryStep);

    // A connected pen does not advertise; disconnected, a running scan sees it again.
    kit().stopScan();
    sim().addPen("Beta");
    kit().startScan(true);
    advance(0);
    EXPECT_EQ((std::vector<std::string>{"found pen-2 Beta 00:1A:7D:DA:71:02"}), rec->take());
    kit().disconnect();
    advance(0);
    EXPECT_EQ((std::vector<std::string>{"state 4", "found pen-1 Renamed_1 00:1A:7D:DA:71:01"}), rec->take());
    kit().stopScan();
    kit().connect(rec->found.front());
    advance(300);
    rec->take();

    // Switched off while connected: reported disconnected, draws nothing more.
    EXPECT_TRUE(sim().removePen(id));
    EXPECT_FALSE(sim().penPoint(kPenTouchDown, 0, 0));
    kit().disconnect();  // nothing is connected: nothing more to report
    advance(0);
    EXPECT_EQ((std::vector<std::string>{"state 4"}), rec->take());
}

TEST_F(PenKitTest, TracesParseOrNameTheirBadLine) {
    struct Case {
        const char* text;
        size_t points;  // when it parses
        const char* error;  // prefix of the error, "" when it parses
    };
    const Case cases[] = {
        {"# a stroke\n\ndown 0 0\nmove 0.5 0.5\n3 1 1\n", 3, ""},
        {"down nan 0.5\n", 1, ""},
        {"down 0 0\nmove 1.5 0\n", 0, "line 2:"},
        {"down 0 0\n\nmove inf 0\n", 0, "line 3:"},
        {"press 0 0\n", 0, "line 1:"},
        {"down 0\n", 0, "line 1:"},
        {"down 0 0 0\n", 0, "line 1:"},
        {"down 0x 0\n", 0, "line 1:"},
        {"5 0 0\n", 0, "line 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        std::vector<PenSimulator::TracePoint> out;
        std::string why;
        const bool ok = PenSimulator::parseTrace(in, out, &why);
        EXPECT_EQ(std::string(c.error).empty(), ok) << why;
        if (ok) {
            EXPECT_EQ(c.points, out.size());
        } else {
            EXPECT_EQ(0u, why.rfind(c.error, 0)) << why;
        }
    }
}

TEST_F(PenKitTest, ScriptLinesAddPensSwitchBluetoothAndDraw) {
    ScriptDriver driver(*clock, ScriptDriver::Options());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zm-pen-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "good.trace") << "down 0.25 0.5\nup 0.25 0.5\n";
    std::ofstream(dir / "bad.trace") << "down 0 0\nmove 0 2\n";
    {
        // Every point of a trace is queued at once: a trace is bounded.
        std::ofstream huge(dir / "huge.trace");
        for (int i = 0; i <= 100000; ++i) huge << "move 0.5 0.5\n";
    }
    kit().setSceneSize(100, 100, false);

    struct Line {
        std::string line;
        std::string error;  // part of the error, "" when the line works
    };
    const std::vector<Line> lines = {
        {"pen add Alpha", ""},
        {"pen add Beta silent", ""},
        {"pen add Gamma maybe", "fail, silent or nothing"},
        {"pen add " + std::string(1000, 'n'), "no control characters"},
        {"pen add bad\x01name", "no control characters"},
        {"pen add", "pen add takes"},
        {"pen draw " + (dir / "good.trace").string(), "no pen is connected"},
        {"pen draw " + (dir / "missing.trace").string(), "cannot read"},
        {"pen draw " + dir.string(), "cannot read"},  // a folder opens but does not read
        {"pen draw " + (dir / "huge.trace").string(), "line 100001: a trace has at most 100000 points"},
        {"pen fly", "pen takes"},
        {"bluetooth maybe", "on or off"},
        {"bluetooth off", ""},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.line.substr(0, 40));
        ScriptDriver::Result r = driver.runLine(l.line);
        EXPECT_EQ(l.error.empty(), r.ok) << r.error;
        if (!l.error.empty()) {
            EXPECT_NE(std::string::npos, r.error.find(l.error)) << r.error;
        }
    }
    EXPECT_EQ(CBManagerStatePoweredOff, CBCentralManager::deviceState());
    ASSERT_TRUE(driver.runLine("bluetooth on").ok);
    kit().startScan(true);
    advance(0);
    EXPECT_EQ("Alpha", sim().penName("pen-1"));
    EXPECT_EQ("Beta", sim().penName("pen-2"));
    EXPECT_EQ("", sim().penName("pen-3"));
    kit().connect(rec->found.front());
    advance(300);
    rec->take();

    ScriptDriver::Result bad = driver.runLine("pen draw " + (dir / "bad.trace").string());
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(std::string::npos, bad.error.find("line 2:")) << bad.error;
    EXPECT_TRUE(driver.runLine("pen draw " + (dir / "good.trace").string()).ok);
    EXPECT_EQ((std::vector<std::string>{"point 1 25 50", "point 3 25 50"}), rec->take());
    std::filesystem::remove_all(dir);
}

}  // namespace
