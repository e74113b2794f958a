// The script driver on the sample screen: the golden run (transcript, tree dump, pictures),
// byte-identical PNGs across runs, and scripts that must stop with the line named.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell/Presenter.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/shell/TreeDump.h"
#include "platform/shell/UITestHarness.h"
#include "tools/uishell/SampleScreen.h"

namespace {

using namespace zmplatform;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool UpdatingGoldens() {
    const char* v = std::getenv("ZM_UPDATE_GOLDENS");
    return v && std::string(v) == "1";
}

// Compares text with a golden file (or rewrites it with ZM_UPDATE_GOLDENS=1).
void ExpectGoldenText(const std::string& text, const std::string& name) {
    const std::string path = std::string(ZM_SHELL_GOLDEN_DIR) + "/" + name;
    if (UpdatingGoldens()) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, ReadAll(path)) << "differs from " << path << " (ZM_UPDATE_GOLDENS=1 rewrites it)";
}

class SampleScript : public UITestHarness {
protected:
    // Scale 1 keeps the golden pictures small.
    Profile profile() const override {
        Profile p;
        p.scale = 1;
        return p;
    }
    void SetUp() override {
        UITestHarness::SetUp();
        goldenFolder = ZM_SHELL_GOLDEN_DIR;
        contacts = std::make_shared<uishell::Contacts>();
        nav = uishell::MakeSampleScreen(contacts);
        show(nav);
    }
    void TearDown() override {
        nav.reset();
        UITestHarness::TearDown();
    }

    struct Outcome {
        int status = 0;
        std::string transcript;
        std::string errors;
    };
    Outcome runScript(const std::string& text, const std::string& snapshots = std::string(),
                      const std::string& folder = std::string()) {
        ScriptDriver::Options options;
        options.snapshotFolder = snapshots.empty() ? snapshotDir() : snapshots;
        ScriptDriver d(*clock, options);
        std::istringstream in(text);
        std::ostringstream transcript, errors;
        Outcome o;
        o.status = d.runScript(in, transcript, errors, folder);
        o.transcript = transcript.str();
        o.errors = errors.str();
        return o;
    }

    std::shared_ptr<uishell::Contacts> contacts;
    std::shared_ptr<UINavigationController> nav;
};

const char* const kSnapshots[] = {"home", "form", "alert", "home-after"};

TEST_F(SampleScript, DrivesTheSampleScreenAsItsGoldensShow) {
    PngPresenter frames(snapshotDir());
    frames.attach(*window);
    const Outcome o = runScript(ReadAll(std::string(ZM_SHELL_GOLDEN_DIR) + "/sample.script"));
    ASSERT_EQ(o.status, 0) << o.errors << o.transcript;
    EXPECT_EQ(o.errors, "");
    ExpectGoldenText(o.transcript, "sample.transcript");
    ExpectGoldenText(DumpTreeText(), "sample.dump");

    // The screen really went through push, type, alert and pop.
    EXPECT_EQ(contacts->names.back(), "Dave");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    for (const char* name : kSnapshots) {
        const std::string file = snapshotDir() + "/" + name + ".png";
        Bitmap picture;
        std::string error;
        ASSERT_TRUE(DecodePng(ReadAll(file), picture, error)) << file << ": " << error;
        EXPECT_EQ(picture.width, 375);
        EXPECT_EQ(picture.height, 667);
        if (UpdatingGoldens()) {
            fs::copy_file(file, goldenFolder + "/" + name + ".png", fs::copy_options::overwrite_existing);
            continue;
        }
        std::string why;
        EXPECT_TRUE(MatchesGoldenPicture(picture, goldenFolder + "/" + name + ".png", 0.01, &why)) << why;
    }
    // Frames were written while the tree changed, numbered from 1.
    EXPECT_GT(frames.framesWritten(), 4u);
    EXPECT_TRUE(fs::exists(snapshotDir() + "/frame-0001.png"));
    EXPECT_EQ(frames.lastError(), "");
    // The last frame is the screen as it ends.
    expectPicture("home-after", 0.01);
}

TEST_F(SampleScript, TwoRunsWriteByteIdenticalPngs) {
    const std::string script = ReadAll(std::string(ZM_SHELL_GOLDEN_DIR) + "/sample.script");
    std::vector<std::string> folders;
    std::vector<uint64_t> frameCounts;
    for (int run = 0; run < 2; ++run) {
        const std::string folder = snapshotDir() + "/run" + std::to_string(run);
        fs::create_directories(folder);
        folders.push_back(folder);
        contacts = std::make_shared<uishell::Contacts>();
        nav = uishell::MakeSampleScreen(contacts);
        show(nav);
        PngPresenter frames(folder);
        frames.attach(*window);
        runUntilIdle();
        const Outcome o = runScript(script, folder);
        ASSERT_EQ(o.status, 0) << o.errors;
        frameCounts.push_back(frames.framesWritten());
    }
    EXPECT_EQ(frameCounts[0], frameCounts[1]);
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(folders[0])) {
        const std::string name = entry.path().filename().string();
        const std::string other = folders[1] + "/" + name;
        ASSERT_TRUE(fs::exists(other)) << name;
        EXPECT_EQ(ReadAll(entry.path().string()), ReadAll(other)) << name << " differs between runs";
        ++compared;
    }
    EXPECT_GT(compared, 8u);
}

// An include runs a file's lines in place, in the transcript as if written there, its name taken
// from the including script's folder; a failing line inside names both lines and stops the
// including script; a missing file, a folder, a device, an include loop and an include outside a
// script are errors.
TEST_F(SampleScript, IncludeRunsAFileInPlace) {
    const std::string dir = snapshotDir() + "/scripts";
    fs::create_directories(dir + "/common");
    std::ofstream(dir + "/common/open.ui") << "# opens the form\ntap addButton\n";
    std::ofstream(dir + "/common/nested.ui") << "include open.ui\n";
    std::ofstream(dir + "/common/bad.ui") << "advance 1\nexpect nowhere shown\n";
    std::ofstream(dir + "/loop.ui") << "include loop.ui\n";

    Outcome o = runScript("include common/nested.ui\nexpect countLabel exists\n", "", dir);
    ASSERT_EQ(o.status, 0) << o.errors << o.transcript;
    EXPECT_EQ(o.transcript,
              "> include common/nested.ui\n> include open.ui\n> tap addButton\nok\nok\nok\n"
              "> expect countLabel exists\nok\n");
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the included tap pushed the form";
    nav->popToRootViewController(false);
    runUntilIdle();

    struct Case {
        std::string script;
        std::string error;  // the expected start of the error
    };
    const Case cases[] = {
        {"include common/bad.ui\ntap addButton\n", "line 1: include common/bad.ui: line 2: expect nowhere shown failed"},
        {"include none.ui\ntap addButton\n", "line 1: include: cannot read " + dir + "/none.ui"},
        {"include common\ntap addButton\n", "line 1: include: cannot read " + dir + "/common"},
        {"include /dev/zero\ntap addButton\n", "line 1: include: cannot read /dev/zero"},  // would never end
        {"include\ntap addButton\n", "line 1: include needs a file"},
        {"include loop.ui\ntap addButton\n", "line 1: include loop.ui: line 1: include loop.ui: line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        o = runScript(c.script, "", dir);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.errors.rfind(c.error, 0), 0u) << o.errors;
        runUntilIdle();
        EXPECT_EQ(nav->viewControllers().size(), 1u) << "a line after the failing include ran";
    }
    EXPECT_NE(o.errors.find("nested more than 8 deep"), std::string::npos) << o.errors;

    ScriptDriver::Options options;
    ScriptDriver d(*clock, options);
    const ScriptDriver::Result r = d.runLine("include common/open.ui");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "include works in a script file only");
}

// A script stops at its first failing line, names it, and runs nothing after it.
TEST_F(SampleScript, FailingLinesStopTheScriptNamingTheLine) {
    struct Case {
        const char* script;
        const char* error;  // the expected start of the error
    };
    const Case cases[] = {
        {"expect countLabel text \"3 contacts\"\nfrobnicate now\ntap addButton\n", "line 2: unknown command \"frobnicate\""},
        {"# comment\n\ntap nosuch\ntap addButton\n",
         "line 3: tap: unknown identifier \"nosuch\"; candidates: addButton contact0 contact1 contact2 contactsTable "
         "countLabel navigationBar"},
        {"expect countLabel text \"7 contacts\"\ntap addButton\n",
         "line 1: expect countLabel text \"7 contacts\" failed: \"countLabel\" text is \"3 contacts\""},
        {"expect addButton disabled\ntap addButton\n", "line 1: expect addButton disabled failed: \"addButton\" is enabled"},
        {"wait-until nameField shown within 2000\ntap addButton\n",
         "line 1: wait-until nameField shown timed out after 2000 ms: unknown identifier \"nameField\""},
        {"drag addButton 10\ntap addButton\n", "line 1: drag takes a target, dx and dy"},
        {"advance soon\ntap addButton\n", "line 1: advance takes a whole number of ms"},
        {"advance -5\ntap addButton\n", "line 1: advance takes a whole number of ms"},
        {"advance 600001\ntap addButton\n", "line 1: advance takes a whole number of ms (up to 600000)"},
        {"drag addButton 1e9 0\ntap addButton\n", "line 1: drag takes a target, dx and dy"},
        {"pinch contactsTable nan\n", "line 1: pinch takes a target and a scale above 0"},
        {"tap @12,x\ntap addButton\n", "line 1: tap: bad point \"@12,x\""},
        {"tap\ntap addButton\n", "line 1: tap needs a target"},
        {"expect countLabel glows\ntap addButton\n", "line 1: expect: unknown condition \"glows\""},
        {"expect countLabel\ntap addButton\n", "line 1: expect takes an identifier and a condition"},
        {"expect countLabel shown please\ntap addButton\n", "line 1: expect: shown takes no value"},
        {"wait-until countLabel shown within ever\n", "line 1: wait-until: bad time-out \"ever\""},
        {"snapshot ../escape\ntap addButton\n", "line 1: snapshot: snapshot name \"../escape\" refused"},
        {"snapshot a/b\ntap addButton\n", "line 1: snapshot: snapshot name \"a/b\" refused"},
        {"rotate sideways\ntap addButton\n", "line 1: rotate: unknown orientation \"sideways\""},
        {"net 5g\ntap addButton\n", "line 1: net: unknown status \"5g\""},
        {"swipe contactsTable diagonally\n", "line 1: swipe: unknown direction \"diagonally\""},
        {"pinch contactsTable 0\n", "line 1: pinch takes a target and a scale above 0"},
        {"backspace 0\n", "line 1: backspace takes an optional count from 1 to 10000"},
        {"type hello\ntap addButton\n", "line 1: type: nothing takes typing"},
        {"dump xml\n", "line 1: dump takes nothing or \"json\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome o = runScript(c.script);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.errors.rfind(c.error, 0), 0u) << o.errors;
        EXPECT_NE(o.transcript.find("error: "), std::string::npos);
        runUntilIdle();
        EXPECT_EQ(nav->viewControllers().size(), 1u) << "a line after the failing one ran";
    }
    // Nothing escaped the snapshot folder.
    EXPECT_FALSE(fs::exists(snapshotDir() + "/../escape.png"));
}

// A program's own commands: run for words the driver does not know, with the line's words and
// its text; the driver's own names and a second handler of one name are refused.
TEST_F(SampleScript, ProgramCommandsRunForWordsTheDriverDoesNotKnow) {
    ScriptDriver::Options options;
    options.snapshotFolder = snapshotDir();
    ScriptDriver d(*clock, options);
    std::vector<std::string> seenArgs;
    std::string seenRest;
    EXPECT_TRUE(d.addCommand("echo", [&](const std::vector<std::string>& args, const std::string& rest) {
        seenArgs = args;
        seenRest = rest;
        ScriptDriver::Result r;
        if (args.empty()) {
            r.ok = false;
            r.error = "echo needs words";
        } else {
            r.output = rest + "\n";
        }
        return r;
    }));
    EXPECT_FALSE(d.addCommand("echo", [](const std::vector<std::string>&, const std::string&) {
        return ScriptDriver::Result{};
    }));
    EXPECT_FALSE(d.addCommand("tap", [](const std::vector<std::string>&, const std::string&) {
        return ScriptDriver::Result{};
    }));
    const ScriptDriver::Result r = d.runLine("echo  two words");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.output, "two words\n");
    EXPECT_EQ(seenArgs, (std::vector<std::string>{"two", "words"}));
    std::istringstream in("echo\ntap addButton\n");
    std::ostringstream transcript, errors;
    EXPECT_EQ(d.runScript(in, transcript, errors), 1);
    EXPECT_EQ(errors.str(), "line 1: echo needs words\n");
    // The built-in tap still is the driver's.
    EXPECT_TRUE(d.runLine("tap addButton").ok);
}

TEST_F(SampleScript, AmbiguousIdentifierListsEveryCandidate) {
    UIView* home = nav->topViewController()->view();
    auto a = make<UIView>(CGRect{10, 300, 20, 20});
    auto b = make<UIView>(CGRect{40, 300, 20, 20});
    a->setAccessibilityIdentifier("twin");
    b->setAccessibilityIdentifier("twin");
    home->addSubview(a);
    home->addSubview(b);
    const Outcome o = runScript("tap twin\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors,
              "line 1: tap: ambiguous identifier \"twin\": 2 views carry it: UIView #twin frame=(10,344,20,20); "
              "UIView #twin frame=(40,344,20,20)\n");
    // Once one of them no longer shows, the shown one is meant.
    b->setHidden(true);
    EXPECT_EQ(runScript("tap twin\nexpect twin shown\n").status, 0);
}

TEST_F(SampleScript, WaitThatIsNeverMetTimesOutOnTheTestClock) {
    const uint64_t before = WBASELIB::GetTickCount64();
    const auto realStart = std::chrono::steady_clock::now();
    const Outcome o = runScript("wait-until countLabel text \"never\" within 60000\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.errors.find("timed out after 60000 ms: \"countLabel\" text is \"3 contacts\""), std::string::npos)
        << o.errors;
    EXPECT_GE(WBASELIB::GetTickCount64() - before, 60000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(60));
}

TEST_F(SampleScript, ReplReportsErrorsAndGoesOnUntilQuit) {
    ScriptDriver::Options options;
    options.snapshotFolder = snapshotDir();
    ScriptDriver d(*clock, options);
    std::istringstream in("tap nosuch\nexpect countLabel text \"3 contacts\"\n\nquit\ntap addButton\n");
    std::ostringstream out;
    EXPECT_EQ(d.runRepl(in, out, "> "), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("error: line 1: tap: unknown identifier \"nosuch\""), std::string::npos) << text;
    EXPECT_NE(text.find("ok\n"), std::string::npos) << text;
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "a line after quit ran";
}

TEST_F(SampleScript, DumpIsStableTextAndJson) {
    const Outcome o = runScript("dump\ndump json\n");
    ASSERT_EQ(o.status, 0) << o.errors;
    const std::string text = DumpTreeText();
    EXPECT_EQ(text, DumpTreeText());
    EXPECT_NE(o.transcript.find(text), std::string::npos);
    EXPECT_NE(text.find("      stack: [HomeController \"Contacts\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UILabel #countLabel frame=(16,52,263,28) text=\"3 contacts\""), std::string::npos) << text;
    const std::string json = DumpTreeJson();
    EXPECT_NE(o.transcript.find(json), std::string::npos);
    EXPECT_EQ(json.rfind("{\"windows\":[{\"key\":true,\"hidden\":false,\"level\":0,\"frame\":[0,0,375,667],"
                         "\"controller\":{\"class\":\"UINavigationController\",\"title\":\"\",\"stack\":[{\"class\":"
                         "\"HomeController\",\"title\":\"Contacts\",\"children\":[]}]},\"view\":{\"class\":\"UIWindow\"",
                         0),
              0u)
        << json;
}

}  // namespace

// A tap until a condition holds: a panel that a tap shows and hides, found shown (as tool bars
// are when an event showed them just before the tap): the first tap hides it, the second shows
// it again. A tap that changes nothing fails at the time-out on the test clock; bad lines fail.
TEST_F(SampleScript, TapUntilTapsAgainWhileTheConditionDoesNotHold) {
    UIView* home = nav->topViewController()->view();
    auto panel = make<UIView>(CGRect{10, 300, 100, 40});
    panel->setAccessibilityIdentifier("panel");
    auto toggle = make<UIButton>();
    toggle->setFrame(CGRect{10, 360, 100, 40});
    toggle->setAccessibilityIdentifier("toggle");
    int taps = 0;
    toggle->addTarget(
        [&](UIControl&) {
            ++taps;
            panel->setHidden(!panel->isHidden());
        },
        UIControlEventTouchUpInside);
    auto inert = make<UIButton>();
    inert->setFrame(CGRect{150, 360, 100, 40});
    inert->setAccessibilityIdentifier("inert");
    home->addSubview(panel);
    home->addSubview(toggle);
    home->addSubview(inert);

    Outcome o = runScript("tap toggle until panel shown within 10000\n");
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(taps, 2);
    EXPECT_NE(o.transcript.find("taps 2\n"), std::string::npos) << o.transcript;
    EXPECT_FALSE(panel->isHidden());

    o = runScript("tap toggle until panel hidden\n");
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(taps, 3);

    const uint64_t before = WBASELIB::GetTickCount64();
    o = runScript("tap inert until panel shown within 6000\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.errors.find("line 1: tap inert until panel shown: not met after 3 taps in 6000 ms"), std::string::npos)
        << o.errors;
    EXPECT_GE(WBASELIB::GetTickCount64() - before, 6000u);

    for (const char* bad : {"tap toggle until\n", "tap toggle until panel\n", "tap toggle until panel glowing\n",
                            "tap toggle until panel shown within soon\n", "tap nowhere until panel shown\n"}) {
        o = runScript(bad);
        EXPECT_EQ(o.status, 1) << bad;
        EXPECT_NE(o.errors.find("line 1: tap"), std::string::npos) << bad << o.errors;
    }
    EXPECT_EQ(taps, 3);
}
