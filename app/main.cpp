// KALDOMeeting: the meeting client.
//
//   KALDOMeeting --headless --script <file> [--snapshots <folder>]
//       runs the script against the app; the transcript goes to standard output, the first
//       error (naming its line) to standard error, and the exit status is 1 on an error.
//   KALDOMeeting --window [--script <file>] [--tty]
//       shows the app in a window (SDL2); a script runs first; then the window stays until
//       closed. --tty reads commands from standard input meanwhile.
//   KALDOMeeting --tty
//       a headless read-eval-print loop on standard input.
//
// --bundle-dir <folder>   the app's bundle (meeting-sim --out writes one)
// --data-dir <folder>     the app's data folder (defaults, Documents, caches)
// --device phone|notch|pad   the device the app runs on (phone by default)
// --system-version <v>    the system version the screens see (13.0 by default)
// --clock real|test       the real clock (the default: the app talks to servers), or the test
//                         clock for scripts that need no server
// --out <folder>          the run's record (TourRecorder.h): a numbered picture at each change
//                         of screen, the transcript, index.html, the contact sheet tour.png and
//                         the summary (also printed); the folder is checked before the app starts
//
// The launch: a main loop on this thread, the shared application with AppDelegate as its
// delegate, finishLaunching, then the loop turns under the script driver or the window until
// the script, the input or the window ends (or a "terminate" line ends the app), and at last
// the application's terminate.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "app/DrawCommands.h"
#include "app/MediaCommands.h"
#include "app/TourRecorder.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/replaykit/BroadcastSheet.h"
#include "platform/replaykit/SharedScreen.h"
#include "platform/shell/Presenter.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/shell/SdlPresenter.h"
#include "platform/shell/StdinLines.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;

namespace {

constexpr const char* kUsage =
    "usage: KALDOMeeting (--headless --script <file> [--snapshots <folder>] | --window [--script <file>] [--tty] | --tty)\n"
    "                    [--bundle-dir <folder>] [--data-dir <folder>] [--device phone|notch|pad]\n"
    "                    [--system-version <version>] [--clock real|test] [--out <folder>]\n";

// The URL scheme the app is opened by.
constexpr const char* kAppScheme = "kaldomeeting";

// The broadcast picker's preferred extension: the program of that name beside the app.
constexpr const char* kBroadcastExtension = "QVTHostVnc";

std::string BesideTheApp(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    const std::filesystem::path program = self.parent_path() / name;
    return ::access(program.c_str(), X_OK) == 0 ? program.string() : std::string();
}

struct Args {
    bool headless = false;
    bool window = false;
    bool tty = false;
    bool testClock = false;
    std::string script;
    std::string snapshots;
    std::string out;
    std::string dataDir;
    std::string device = "phone";
    std::string systemVersion = "13.0";
};

// A version such as "13.0": numbers of at most four digits, one dot between them (the screens
// read its first numbers as integers).
bool PlainVersion(const std::string& v) {
    size_t digits = 0;
    for (char c : v) {
        if (c == '.') {
            if (digits == 0) return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 4) return false;
        } else {
            return false;
        }
    }
    return digits > 0;
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "KALDOMeeting: %s\n%s", why.c_str(), kUsage);
    return 2;
}

int Help() {
    std::printf("%s\nScript and REPL commands: those of the screen driver (tap, type, expect, wait-until,\n"
                "advance, snapshot, dump, rotate, net, phone, bluetooth, pen, background, foreground,\n"
                "memory-warning, include), plus\n"
                "  url <address>   opens the app by the address\n"
                "  stroke <view> <x,y> ...  one finger draws through the points (the view's coordinates)\n"
                "  pen-stroke <x,y> ...     the connected smart pen writes through the points (0-1 of its paper)\n"
                "  terminate       ends the app\n",
                kUsage);
    return 0;
}

int RunScriptFile(ScriptDriver& driver, const std::string& path) {
    // A folder opens as a stream that reads nothing: it would pass for an empty script.
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec)) in.open(path);
    if (!in.is_open()) {
        std::fprintf(stderr, "KALDOMeeting: cannot read %s\n", path.c_str());
        return 2;
    }
    std::ostringstream errors;
    const int status = driver.runScript(in, std::cout, errors, std::filesystem::path(path).parent_path().string());
    std::cerr << errors.str();
    return status;
}

int RunWindow(const Args& a, MainLoop& loop, UIWindow& window, ScriptDriver& driver,
              const std::function<void(int)>& scriptEnded) {
    std::string error;
    std::unique_ptr<SdlPresenter> presenter = SdlPresenter::open("KALDOMeeting", &error);
    if (!presenter) {
        std::fprintf(stderr, "KALDOMeeting: %s\n", error.c_str());
        return 2;
    }
    presenter->attach(window);
    presenter->installWaiter(loop);
    // The window's pictures are the screen a broadcast of the app's screen shares.
    SharedScreenWriter screen;
    presenter->setPictureTap([&screen](const Bitmap& picture) {
        if (!picture.pixels.empty()) screen.publish(picture.width, picture.height, picture.pixels.data());
    });
    int status = a.script.empty() ? 0 : RunScriptFile(driver, a.script);
    if (scriptEnded) scriptEnded(status);
    std::unique_ptr<StdinLines> lines;
    if (a.tty && !driver.terminated()) lines = std::make_unique<StdinLines>(loop.Ref());
    while (!driver.terminated()) {
        std::string line;
        while (lines && !driver.terminated() && lines->take(line)) {
            ScriptDriver::Result r = driver.runLine(line);
            std::cout << r.output << (r.ok ? std::string("ok") : "error: " + r.error) << std::endl;
        }
        if (driver.terminated() || presenter->closed() || (lines && lines->ended() && !lines->pending())) break;
        loop.RunUntil([&] { return presenter->closed() || (lines && (lines->pending() || lines->ended())); }, 1000);
    }
    lines.reset();
    presenter->setPictureTap(nullptr);
    presenter->removeWaiter();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            return Help();
        } else if (arg == "--headless") {
            a.headless = true;
        } else if (arg == "--window") {
            a.window = true;
        } else if (arg == "--tty") {
            a.tty = true;
        } else if (arg == "--script") {
            if (!value(a.script)) return Usage("--script needs a file");
        } else if (arg == "--snapshots") {
            if (!value(a.snapshots)) return Usage("--snapshots needs a folder");
        } else if (arg == "--out") {
            if (!value(a.out)) return Usage("--out needs a folder");
        } else if (arg == "--data-dir") {
            if (!value(a.dataDir)) return Usage("--data-dir needs a folder");
        } else if (arg == "--device") {
            if (!value(a.device) || (a.device != "phone" && a.device != "notch" && a.device != "pad"))
                return Usage("--device takes phone, notch or pad");
        } else if (arg == "--system-version") {
            if (!value(a.systemVersion) || !PlainVersion(a.systemVersion))
                return Usage("--system-version takes a version such as 13.0");
        } else if (arg == "--clock") {
            if (!value(v) || (v != "real" && v != "test")) return Usage("--clock takes real or test");
            a.testClock = v == "test";
        } else if (arg == "--bundle-dir") {
            if (!value(v)) return Usage("--bundle-dir needs a folder");
        } else if (arg.rfind("--bundle-dir=", 0) == 0) {
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (a.headless && a.window) return Usage("--headless and --window exclude each other");
    if (!a.headless && !a.window && !a.tty) return Usage("say --headless, --window or --tty");
    if (a.headless && a.script.empty() && !a.tty) return Usage("--headless needs --script (or --tty)");
    if (!a.out.empty() && a.script.empty()) return Usage("--out records a script run: give --script");
    // A window needs a display; say so before anything starts (SDL's own words are vaguer).
    if (a.window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "KALDOMeeting: --window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
                             "set: run it under \"xvfb-run -a\", or use --headless\n");
        return 2;
    }
    if (!a.out.empty()) {
        std::string why;
        if (!TourRecorder::Prepare(a.out, &why)) {
            std::fprintf(stderr, "KALDOMeeting: %s\n", why.c_str());
            return 2;
        }
    }
    if (!Bundle::setMainPathFromArguments(argc, argv)) return Usage("--bundle-dir needs a folder");
    if (!a.dataDir.empty()) ::setenv("ZM_DATA_DIR", a.dataDir.c_str(), 1);
    // The system keeps the app's Documents folder.
    if (!CreateDirectories(DocumentsDirectory())) {
        std::fprintf(stderr, "KALDOMeeting: cannot make the data folder %s\n", DataDirectory().c_str());
        return 2;
    }

    if (a.testClock) WBASELIB::TestClock::Install(true);
    UIDeviceProfile profile = a.device == "pad"     ? UIDeviceProfile::pad()
                              : a.device == "notch" ? UIDeviceProfile::notchPhone()
                                                    : UIDeviceProfile::phone();
    profile.systemVersion = a.systemVersion;
    profile.apply();

    int status = 0;
    kaldoapp::SetUpAudio(!a.testClock);
    {
        MainLoop loop;
        UIApplication& app = UIApplication::sharedApplication();
        app.registerURLScheme(kAppScheme);
        app.registerURLScheme(AppDelegate::kLauncherScheme);
        for (const std::string& social : AppDelegate::socialCallbackSchemes()) app.registerURLScheme(social);
        auto delegate = std::make_shared<AppDelegate>();
        app.setDelegate(delegate);
        app.finishLaunching();
        loop.RunUntilIdle();
        // Without the extension program a broadcast request says that none is there. The window's
        // pictures are the screen it shares; headless, where no screen is drawn, it shares its
        // synthetic numbered screen at the share frame it encodes (960 x 1280: the extension runs
        // as no phone), which a viewer in the meeting can check picture by picture.
        std::unique_ptr<BroadcastSheet> broadcast;
        if (const std::string program = BesideTheApp(kBroadcastExtension); !program.empty()) {
            broadcast = std::make_unique<BroadcastSheet>(
                kBroadcastExtension, program,
                a.window ? std::vector<std::string>{"--source", "screen"}
                         : std::vector<std::string>{"--source", "synthetic", "--size", "960x1280"});
            broadcast->install();
        }
        UIWindowRef window = delegate->window();

        std::unique_ptr<ScriptClock> clock;
        if (a.testClock) {
            auto testClock = std::make_unique<TestClockScript>(loop);
            testClock->setOnFrame([](uint32_t ms) { kaldoapp::PumpAudio(ms); });
            clock = std::move(testClock);
        } else
            clock = std::make_unique<RealClockScript>(loop);
        ScriptDriver::Options options;
        options.snapshotFolder = a.snapshots;
        ScriptDriver driver(*clock, options);
        kaldoapp::RegisterMediaCommands(driver);
        kaldoapp::RegisterDrawCommands(driver);
        std::unique_ptr<TourRecorder> recorder;
        if (!a.out.empty()) {
            recorder = std::make_unique<TourRecorder>(a.out, loop);
            driver.setStepObserver([&recorder](const std::string& line, const ScriptDriver::Result& r) {
                recorder->step(line, r.ok, r.output, r.error);
            });
        }
        auto scriptEnded = [&](int scriptStatus) {
            if (!recorder) return;
            driver.setStepObserver(nullptr);
            recorder->finish(scriptStatus, stdout);
            recorder.reset();
        };
        if (a.window) {
            status = window ? RunWindow(a, loop, *window, driver, scriptEnded) : 2;
        } else {
            if (!a.script.empty()) status = RunScriptFile(driver, a.script);
            scriptEnded(status);
            if (status == 0 && a.tty && !driver.terminated())
                status = driver.runRepl(std::cin, std::cout, isatty(0) ? "KALDOMeeting> " : "");
        }
        if (!driver.terminated()) app.terminate();
        broadcast.reset();
        loop.RunUntilIdle();
        if (window) window->setRootViewController(nullptr);
        window.reset();
        loop.RunUntilIdle();
        app.reset();
    }
    if (a.testClock) WBASELIB::TestClock::Uninstall();
    return status;
}
