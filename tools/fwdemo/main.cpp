// fwdemo: starts the component framework in a documents folder, prints the services it hands
// out and the classes of its module registry (whether each can be created yet), stops it and
// says where its log files went.
//
//     fwdemo [documents folder]
//     fwdemo --help
//
// Anything else that starts with "-" is refused as an unknown option (a folder of such a name
// is given as "./-name" or after "--").
//
// Without a folder it runs in a fresh folder under $TMPDIR (or /tmp) and removes it at exit,
// also when the run fails or is interrupted; with one, the folder and its logs stay and can be
// read with logcat.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/UserDataChecker.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "framecore/framework/log/ZbLog.h"
#include "framecore/framework/startup/FrameWorkObject.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/framework/startup/IMonitorAgent.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: fwdemo [documents folder]\n";
constexpr const char* kHelp =
    "Starts the component framework in a documents folder, prints the services it hands out and\n"
    "the classes of its module registry (whether each can be created), stops it and says where\n"
    "its log files went.\n"
    "\n"
    "  fwdemo            runs in a fresh folder under $TMPDIR (or /tmp), removed at exit\n"
    "  fwdemo <folder>   runs in that folder, which keeps its logs (read them with logcat)\n"
    "  fwdemo --help     this text\n";

std::string GuidText(const _GUID& g) {
    char text[WBASELIB::GUID_STRING_LEN + 1] = {0};
    WBASELIB::StringFromGUID2(g, text, sizeof(text));
    return text;
}

// Class id -> component name, from the templates of every module linked into the program.
std::map<_GUID, std::string> ComponentNames() {
    std::map<_GUID, std::string> names;
    for (int i = 0; i < g_nComponentEntrys; ++i) {
        ComponentDll table{};
        table.cbSize = COMPONENTDLL_MODULE_SIZE;
        const ComponentTemplate* templates = nullptr;
        int32_t count = 0;
        if (FAILED(g_ComponentEntrys[i](&table)) || !table.GetComponentObject ||
            FAILED(table.GetComponentObject(&templates, &count)))
            continue;
        for (int32_t t = 0; t < count; ++t)
            if (templates[t].m_pClsid && templates[t].m_pszName) names[*templates[t].m_pClsid] = templates[t].m_pszName;
    }
    return names;
}

struct Registry {
    IComponentFactory* factory;
    std::map<_GUID, std::string> names;
    int count = 0;
};

int PrintClass(REFGUID, REFCLSID clsid, uint64_t user) {
    Registry* r = reinterpret_cast<Registry*>(user);
    auto name = r->names.find(clsid);
    IUnknown* object = nullptr;
    const HRESULT hr = r->factory->CreateComponent(clsid, IID_IUnknown, nullptr, reinterpret_cast<void**>(&object));
    if (SUCCEEDED(hr) && object) object->Release();
    std::printf("  %2d  %-22s %s  %s\n", ++r->count, name != r->names.end() ? name->second.c_str() : "(unnamed)",
                GuidText(clsid).c_str(), SUCCEEDED(hr) ? "can be created" : "not built yet");
    return 0;
}

// The log files below folder, or 0 when there is no such folder.
int CountLogFiles(const fs::path& folder) {
    std::error_code ec;
    int n = 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file(ec) && it->path().extension() == ".log";
    return n;
}

}  // namespace

// Runs the framework in home and prints what it hands out; the exit status.
static int Run(const std::string& home, bool temporary) {
    const fs::path logs = fs::path(home) / "logs";
    // The framework takes the log folder as wide text; one it cannot use sends the logs
    // elsewhere, so the folder is checked here.
    const std::string logText = logs.string() + "/";
    std::vector<wchar_t> wideLogs(logText.size() + 1);
    if (logText.size() >= sizeof(ZbMeeting::LoggerParam{}.szLogPath)) {
        std::fprintf(stderr, "fwdemo: %s: the log folder name is longer than %zu bytes\n", logs.c_str(),
                     sizeof(ZbMeeting::LoggerParam{}.szLogPath) - 1);
        return 1;
    }
    if (WBASELIB::ConvertUtf8ToUnicode(logText.c_str(), wideLogs.data(), static_cast<int>(wideLogs.size())) < 1) {
        std::fprintf(stderr, "fwdemo: %s: the folder name is not UTF-8\n", logs.c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(logs, ec);
    if (ec) {
        std::fprintf(stderr, "fwdemo: cannot create %s: %s\n", logs.c_str(), ec.message().c_str());
        return 1;
    }
    setenv("ZM_DOCUMENTS_DIR", home.c_str(), 1);
    std::printf("Documents folder: %s%s\n", home.c_str(),
                temporary ? " (temporary, removed at exit; name a folder to keep it)" : "");

    IComponentFactory* factory = nullptr;
    HRESULT hr = FWInitFrameWorkFromPath(false, L"", wideLogs.data(), &factory);
    std::printf("FWInitFrameWorkFromPath: 0x%08X\n", unsigned(hr));
    if (FAILED(hr) || !factory) return 1;

    struct Service {
        const char* name;
        _GUID iid;
        bool isUnknown;
    };
    const Service services[] = {
        {"IComponentFactory", IID_IComponentFactory, true}, {"ITimerAllocator", IID_ITimerAllocator, true},
        {"IMemoryAllocator", IID_IMemoryAllocator, true},   {"IWNetwork", IID_IWNetwork, true},
        {"ILogCenter", IID_ILogCenter, true},               {"IWLogAllocator", IID_IWLogAllocator, true},
        {"IIPConfig", IID_IIPConfig, true},                 {"IAddrConfig", IID_IAddrConfig, true},
        {"IConfigCenter", IID_IConfigCenter, true},         {"ISessionManager", IID_ISessionManager, false},
        {"ISessionManager2", IID_ISessionManager2, false},  {"IMonitorAgent", IID_IMonitorAgent, true},
        {"IZbTimerManager", IID_IZbTimerManager, true},     {"IUserDataCheckerAgent", IID_IUserDataCheckerAgent, true},
    };
    std::printf("Services:\n");
    for (const Service& s : services) {
        void* p = nullptr;
        HRESULT r = factory->QueryInterface(s.iid, &p);
        std::printf("  %-22s %s  %s\n", s.name, GuidText(s.iid).c_str(), SUCCEEDED(r) ? "available" : "not available");
        if (SUCCEEDED(r)) {
            if (s.isUnknown) {
                static_cast<IUnknown*>(p)->Release();
            } else {
                factory->Release();
            }
        }
    }
    std::printf("Registered classes:\n");
    Registry registry{factory, ComponentNames()};
    const _GUID none = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    factory->EnumCategory(none, &PrintClass, reinterpret_cast<uint64_t>(&registry));

    factory->Release();
    hr = FWReleaseFrameWork();
    std::printf("FWReleaseFrameWork: 0x%08X\n", unsigned(hr));

    const int files = CountLogFiles(logs);
    if (temporary) {
        std::printf("Log files: %d, removed with the temporary folder\n", files);
    } else {
        std::printf("Log files: %d in %s (masked; print them with: logcat %s)\n", files, (logs / "log").c_str(),
                    logs.c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* folder = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::printf("%s\n%s", kUsage, kHelp);
            return 0;
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "fwdemo: unknown option %s\n%s", arg, kUsage);
            return 2;
        } else if (folder != nullptr) {
            std::fprintf(stderr, "fwdemo: one documents folder at most (%s, %s)\n%s", folder, arg, kUsage);
            return 2;
        } else {
            folder = arg;
        }
    }
    if (folder != nullptr) return Run(folder, false);

    // Until the temporary folder is gone, a request to stop waits (the framework's threads
    // inherit this mask); it takes effect once the folder is removed.
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, &old);
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "fwdemo-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        std::perror("fwdemo: no temporary folder");
        return 1;
    }
    const int status = Run(pattern, true);
    fs::remove_all(pattern, ec);
    if (ec) std::fprintf(stderr, "fwdemo: %s not removed: %s\n", pattern.c_str(), ec.message().c_str());
    std::fflush(stdout);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return status;
}
