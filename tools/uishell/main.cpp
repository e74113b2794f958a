// uishell: runs the sample screen.
//
//   uishell --headless --script <file> [--snapshots <folder>] [--frames <folder>]
//       runs the script on the test clock; the transcript goes to standard output, the first
//       error (naming its line) to standard error, and the exit status is 1 on an error.
//   uishell --window [--script <file>] [--tty]
//       shows the screen in a window; a script runs on the real clock; then the window stays
//       until closed. --tty reads commands from standard input meanwhile.
//   uishell --tty
//       a headless read-eval-print loop on standard input.
//
// --profile <width>x<height>@<scale> sets the device (375x667@2 by default). --help prints the
// options and the script commands (platform/shell/ScriptDriver.h has them in full).
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/Reachability.h"
#include "platform/shell/Presenter.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/shell/SdlPresenter.h"
#include "platform/shell/StdinLines.h"
#include "platform/video/PlatformInfo.h"
#include "tools/uishell/SampleScreen.h"

using namespace zmplatform;

namespace {

struct Args {
    bool headless = false;
    bool window = false;
    bool tty = false;
    std::string script;
    std::string snapshots;
    std::string frames;
    double width = 375, height = 667, scale = 2;
};

constexpr const char* kUsage =
    "usage: uishell (--headless --script <file> | --window [--script <file>] | --tty)"
    " [--snapshots <folder>] [--frames <folder>] [--profile <w>x<h>@<scale>] [--bundle-dir <folder>]\n";

int Usage(const char* why) {
    std::fprintf(stderr, "uishell: %s\n%s", why, kUsage);
    return 2;
}

int Help() {
    std::printf(
        "%s\n"
        "Runs the sample screen: headless from a script on the test clock (the transcript on standard\n"
        "output, the first error naming its line on standard error), in a window, or as a\n"
        "read-eval-print loop on standard input (--tty).\n"
        "\n"
        "Commands, one a line (a target is an accessibility identifier or \"@x,y\"; \"#\" starts a comment):\n"
        "  tap <target>              longpress <target> [ms]     drag <target> <dx> <dy>\n"
        "  swipe <target> left|right|up|down                     pinch <target> <scale>\n"
        "  type <text>   mark <text>   commit   backspace [count]   return\n"
        "  expect <id> <condition>   wait-until <id> <condition> [within <ms>]\n"
        "  advance <ms>   snapshot <name>   dump [json]\n"
        "  rotate portrait|landscape|landscape-left|landscape-right|upside-down\n"
        "  net wifi|wwan|none   background   foreground   memory-warning\n"
        "Conditions: exists, gone, shown, hidden, enabled, disabled, selected, unselected, text <value>.\n"
        "\n"
        "Example (the snapshots go into an existing folder):\n"
        "  uishell --headless --script tests/platform/shell/golden/sample.script --snapshots /tmp/shots\n",
        kUsage);
    return 0;
}

bool ParseProfile(const std::string& s, Args& a) {
    double w = 0, h = 0, sc = 0;
    char x = 0, at = 0;
    std::istringstream in(s);
    if (!(in >> w >> x >> h >> at >> sc) || x != 'x' || at != '@' || !in.eof()) return false;
    if (w < 1 || h < 1 || w > 10000 || h > 10000 || sc < 1 || sc > 4) return false;
    a.width = w;
    a.height = h;
    a.scale = sc;
    return true;
}

int RunWindow(const Args& a, MainLoop& loop, UIWindow& window) {
    std::string error;
    std::unique_ptr<SdlPresenter> presenter = SdlPresenter::open("uishell", &error);
    if (!presenter) {
        std::fprintf(stderr, "uishell: %s\n", error.c_str());
        return 2;
    }
    presenter->attach(window);
    presenter->installWaiter(loop);
    RealClockScript clock(loop);
    ScriptDriver::Options options;
    options.snapshotFolder = a.snapshots;
    ScriptDriver driver(clock, options);
    int status = 0;
    if (!a.script.empty()) {
        std::ifstream in(a.script);
        if (!in) {
            std::fprintf(stderr, "uishell: cannot read %s\n", a.script.c_str());
            return 2;
        }
        std::ostringstream errors;
        status = driver.runScript(in, std::cout, errors, std::filesystem::path(a.script).parent_path().string());
        std::cerr << errors.str();
    }
    std::unique_ptr<StdinLines> lines;
    if (a.tty) lines = std::make_unique<StdinLines>(loop.Ref());
    for (;;) {
        std::string line;
        while (lines && lines->take(line)) {
            ScriptDriver::Result r = driver.runLine(line);
            std::cout << r.output << (r.ok ? std::string("ok") : "error: " + r.error) << std::endl;
        }
        if (presenter->closed() || (lines && lines->ended() && !lines->pending())) break;
        loop.RunUntil([&] { return presenter->closed() || (lines && (lines->pending() || lines->ended())); }, 1000);
    }
    lines.reset();
    presenter->removeWaiter();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h")
            return Help();
        else if (arg == "--headless")
            a.headless = true;
        else if (arg == "--window")
            a.window = true;
        else if (arg == "--tty")
            a.tty = true;
        else if (arg == "--script") {
            if (!value(a.script)) return Usage("--script needs a file");
        } else if (arg == "--snapshots") {
            if (!value(a.snapshots)) return Usage("--snapshots needs a folder");
        } else if (arg == "--frames") {
            if (!value(a.frames)) return Usage("--frames needs a folder");
        } else if (arg == "--profile") {
            if (!value(v) || !ParseProfile(v, a)) return Usage("--profile needs <width>x<height>@<scale>");
        } else if (arg == "--bundle-dir") {
            ++i;  // taken by the bundle below
        } else if (arg.rfind("--bundle-dir=", 0) == 0) {
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (a.headless && a.window) return Usage("--headless and --window exclude each other");
    if (!a.headless && !a.window && !a.tty) return Usage("say --headless, --window or --tty");
    if (a.headless && a.script.empty() && !a.tty) return Usage("--headless needs --script (or --tty)");
    if (!Bundle::setMainPathFromArguments(argc, argv)) return Usage("--bundle-dir needs a folder");

    const bool headless = !a.window;
    if (headless) WBASELIB::TestClock::Install(true);
    auto& info = PlatformInfo::shared();
    info.setBounds({0, 0, a.width, a.height});
    info.setScreenScale(a.scale);
    info.setIdiom(DeviceIdiom::Phone);
    ReachabilityManager::setShared(std::make_shared<FakeReachability>(kReachabilityViaWiFi));

    int status = 0;
    {
        MainLoop loop;
        UIApplication::sharedApplication().finishLaunching();
        auto window = make<UIWindow>(UIScreen::mainScreen().bounds());
        window->setRootViewController(uishell::MakeSampleScreen(std::make_shared<uishell::Contacts>()));
        window->makeKeyAndVisible();
        std::unique_ptr<PngPresenter> frames;
        if (!a.frames.empty() && headless) {
            frames = std::make_unique<PngPresenter>(a.frames);
            frames->attach(*window);
        }
        loop.RunUntilIdle();

        if (!headless) {
            status = RunWindow(a, loop, *window);
        } else {
            TestClockScript clock(loop);
            ScriptDriver::Options options;
            options.snapshotFolder = a.snapshots;
            ScriptDriver driver(clock, options);
            if (!a.script.empty()) {
                std::ifstream in(a.script);
                if (!in) {
                    std::fprintf(stderr, "uishell: cannot read %s\n", a.script.c_str());
                    status = 2;
                } else {
                    std::ostringstream errors;
                    status = driver.runScript(in, std::cout, errors, std::filesystem::path(a.script).parent_path().string());
                    std::cerr << errors.str();
                }
            }
            if (status == 0 && a.tty) status = driver.runRepl(std::cin, std::cout, isatty(0) ? "uishell> " : "");
            if (frames && !frames->lastError().empty()) {
                std::fprintf(stderr, "uishell: frames: %s\n", frames->lastError().c_str());
                if (status == 0) status = 1;  // frames asked for were not all written
            }
        }
        frames.reset();
        window->setRootViewController(nullptr);
        window.reset();
        loop.RunUntilIdle();
    }
    UIApplication::sharedApplication().reset();
    ReachabilityManager::setShared(nullptr);
    if (headless) WBASELIB::TestClock::Uninstall();
    return status;
}
