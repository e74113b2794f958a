// The screen-share tour end to end (scripts/demo.sh --share against meeting-sim on 127.0.0.1):
// Alice's shared screen (the tour's test card through the service's screen-share server) in the
// app's screen-share view, checked picture by picture against the card; then the app's device
// broadcast through the real QVTHostVnc program, its frames over the loopback link into the
// meeting and on to the service's viewer, which decodes them and checks each against the
// extension's synthetic screen. The checks come from the decoded pictures on both sides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/foundation/Value.h"
#include "tests/e2e/AppRun.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ScreenShareDemo, AlicesScreenShowsInOurViewerAndOurBroadcastIsDecodedByTheService) {
    zmtest::TempDir folder;
    const fs::path out = folder.path() / "share-out";
    setenv("ZM_BUILD_DIR", ZM_BUILD_DIR, 1);
    setenv("TMPDIR", folder.str().c_str(), 1);
    // demo.sh ends the app and the service when it is stopped; timeout stops it at the bound.
    AppRun r = RunApp("timeout", {"-k", "10", "150", "bash", ZM_DEMO_SH, "--no-build", "--share", "--out", out.string()},
                      std::chrono::seconds(170));
    unsetenv("ZM_BUILD_DIR");
    unsetenv("TMPDIR");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("demo.sh: every expectation held"), std::string::npos) << r.out;

    // Our viewer: ten pictures of her card in a row, counters rising, at 30 dB or more.
    const std::string transcript = ReadFile(out / "transcript.txt");
    EXPECT_TRUE(std::regex_search(transcript, std::regex("> expect-video vncView card psnr 30 frames 10\nvideo vncView: "
                                                         "card frames [0-9]+ to [0-9]+, PSNR [0-9.]+ dB at least")))
        << transcript;
    EXPECT_NE(transcript.find("> wait-until user_1002 gone within 60000\nok"), std::string::npos) << transcript;

    // Her script saw the broadcast decoded ("wait broadcast") and ended done.
    const std::string alice = ReadFile(out / "received-alice.json");
    EXPECT_TRUE(std::regex_search(alice, std::regex("\"state\": ?\"done\""))) << alice;
    EXPECT_NE(alice.find("Seen your screen"), std::string::npos) << alice;

    // The service's viewer: the app's broadcast, from the tour's user, decoded at the extension's
    // share frame, ten pictures in a row or more with rising numbers at 30 dB or more.
    std::string answer = ReadFile(out / "received-share.json");
    ASSERT_EQ(0u, answer.rfind("ok ", 0)) << answer;
    const std::optional<zmplatform::Value> share = zmplatform::Value::fromJson(answer.substr(3));
    ASSERT_TRUE(share.has_value()) << answer;
    const zmplatform::Value& b = (*share)["broadcast"];
    EXPECT_EQ(1001, b["host"].asInt()) << answer;
    EXPECT_GE(b["decoded"].asInt(), 10) << answer;
    EXPECT_EQ(960, b["width"].asInt()) << answer;
    EXPECT_EQ(1280, b["height"].asInt()) << answer;
    EXPECT_GE(b["run"].asInt(), 10) << answer;
    EXPECT_GT(b["last"].asInt(), b["first"].asInt()) << answer;
    EXPECT_GE(b["lastPsnr"].asDouble(), 30.0) << answer;
    EXPECT_FALSE((*share)["alice"]["sharing"].asBool()) << answer;
}

}  // namespace
