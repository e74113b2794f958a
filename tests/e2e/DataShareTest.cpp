// The data area's share flows, end to end: the app (KALDOMeeting, headless, real clock) runs
// demo/datashare.ui against meeting-sim, whose Alice (demo/datashare.sim) makes her board and
// waits for the boards the app's user makes. The user picks a picture of the photo library
// (the tool bar's picture button, through the picker), which becomes a board; then makes an
// empty board and switches back to Alice's board through the thumbnails. Alice's whiteboard
// client reads both boards from the shared tree, and the picture's board names the file the
// app uploaded: the sim's file server holds all of it, a JPEG at the board's page size.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/AppRun.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::Value;

class DataShare : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::SimProcess::Options options;
        options.program = ZM_MEETING_SIM;
        options.out = folder.str() + "/bundle";
        options.alice = ZM_DEMO_ROOT "/datashare.sim";
        ASSERT_TRUE(sim.start(options)) << sim.error();
        std::filesystem::create_directories(dataDir() + "/Photos/Holiday");
        Write(dataDir() + "/UserDefaults.json",
              "{\"config_BeforeUrlLoginPrivateNetworkState\": 1, \"privateSeverAddr\": \"127.0.0.1\", "
              "\"privateSeverPort\": \"" + std::to_string(sim.port("front")) + "\"}");
        // The photo library's one picture: 1178 x 1372, upright.
        std::filesystem::copy_file(ZM_DEMO_ROOT "/tour.png", dataDir() + "/Photos/Holiday/1.png");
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

TEST_F(DataShare, APickedPictureBecomesABoardWhosePictureReachesTheOtherSession) {
    AppRun run = RunApp(ZM_KALDOMEETING,
                        {"--headless", "--script", ZM_DEMO_ROOT "/datashare.ui", "--bundle-dir", sim.bundle(),
                         "--data-dir", dataDir()},
                        std::chrono::seconds(150));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // Her script ends once both boards reached her; the picture's upload may still be running.
    Value got;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        got = Received();
        if (got["script"]["state"].asText() == "running") return false;
        for (size_t i = 0; i < got["boards"].size(); ++i)
            if (got["boards"][i]["picture"]["complete"].asBool()) return true;
        return got["script"]["state"].asText() != "done";
    }, std::chrono::seconds(30))) << sim.command("received alice");
    ASSERT_EQ(got["script"]["state"].asText(), "done") << sim.command("received alice");
    ASSERT_EQ(got["boards"].size(), 2u) << sim.command("received alice");

    const Value& picture = got["boards"][0];
    const Value& empty = got["boards"][1];
    EXPECT_EQ(picture["user"].asInt(), 1001) << "made by the app's user";
    // An upright picture's page is 640 wide, its height in proportion.
    EXPECT_EQ(picture["width"].asInt(), 640);
    EXPECT_EQ(picture["height"].asInt(), 1372 * 640 / 1178);
    ASSERT_FALSE(picture["file"].asText().empty()) << "the picture's board names its file";
    EXPECT_TRUE(empty["file"].asText().empty()) << "an empty board has no picture";

    // The bytes: the file server holds the whole JPEG the app made of the picture, at the
    // board's page size (the app's own copy goes with its whiteboard folder when it ends).
    EXPECT_TRUE(picture["picture"]["complete"].asBool()) << sim.command("received alice");
    EXPECT_FALSE(picture["picture"]["compressed"].asBool());
    EXPECT_GT(picture["picture"]["bytes"].asInt(), 1000);
    EXPECT_EQ(picture["picture"]["jpegWidth"].asInt(), picture["width"].asInt());
    EXPECT_EQ(picture["picture"]["jpegHeight"].asInt(), picture["height"].asInt());

    // The switch brought Alice's board back: the thumbnails listed the three boards.
    EXPECT_NE(run.out.find("#thumbCard1_16385"), std::string::npos) << run.out;
}

}  // namespace
