// Runs arbitrary text as a script against the sample screen, headless on the test clock. A
// script either works (status 0) or stops with one error naming its line (status 1); no input
// crashes, hangs, or writes a snapshot outside its folder.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/net/Reachability.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/video/PlatformInfo.h"
#include "tools/uishell/SampleScreen.h"

namespace {

using namespace zmplatform;

struct Screen {
    std::unique_ptr<MainLoop> loop;
    std::unique_ptr<TestClockScript> clock;
    std::shared_ptr<UIWindow> window;
    std::string root;    // holds the snapshot folder and nothing else
    std::string folder;  // snapshots go here
};

Screen* g_screen = nullptr;

// Entries of a folder (without . and ..).
int Entries(const std::string& path) {
    int n = 0;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            n += name != "." && name != "..";
        }
        closedir(d);
    }
    return n;
}

void ClearFolder(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") unlink((path + "/" + name).c_str());
        }
        closedir(d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ConsoleSetSink([](const char*) {});
    WBASELIB::TestClock::Install(true);
    auto& info = PlatformInfo::shared();
    info.setBounds({0, 0, 160, 240});
    info.setScreenScale(1);
    info.setIdiom(DeviceIdiom::Phone);
    ReachabilityManager::setShared(std::make_shared<FakeReachability>(kReachabilityViaWiFi));
    g_screen = new Screen();
    char pattern[] = "/tmp/zm-fuzz-shell-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_screen->root = pattern;
    g_screen->folder = g_screen->root + "/snapshots";
    mkdir(g_screen->folder.c_str(), 0700);
    g_screen->loop = std::make_unique<MainLoop>();
    g_screen->clock = std::make_unique<TestClockScript>(*g_screen->loop);
    g_screen->window = make<UIWindow>(UIScreen::mainScreen().bounds());
    g_screen->window->makeKeyAndVisible();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Screen& s = *g_screen;
    s.window->setRootViewController(uishell::MakeSampleScreen(std::make_shared<uishell::Contacts>()));
    s.loop->RunUntilIdle();
    ScriptDriver::Options options;
    options.snapshotFolder = s.folder;
    options.defaultTimeoutMs = 200;
    ScriptDriver driver(*s.clock, options);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream transcript, errors;
    const int status = driver.runScript(in, transcript, errors);
    if (status != 0 && status != 1) std::abort();
    if ((status == 1) != (errors.str().rfind("line ", 0) == 0)) std::abort();
    if (Entries(s.root) != 1) std::abort();  // a snapshot left its folder
    ClearFolder(s.folder);
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
    UIApplication::sharedApplication().enterForeground();
    s.window->setRootViewController(nullptr);
    s.loop->RunUntilIdle();
    return 0;
}

// fontconfig, loaded once for the process through pango, keeps its font sets and patterns until
// exit; the leak checker is told so (nothing of ours is listed).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
