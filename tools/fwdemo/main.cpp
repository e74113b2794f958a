// fwdemo: starts the component framework in a fresh documents folder, prints the services it
// hands out and the classes of its module registry, and stops it.
//
//     fwdemo [documents folder]
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "framecore/framework/AddrConfig.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/UserDataChecker.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/framework/startup/IMonitorAgent.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace {

std::string GuidText(const _GUID& g) {
    char text[40];
    snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

int PrintClass(REFGUID, REFCLSID clsid, uint64_t user) {
    int* n = reinterpret_cast<int*>(user);
    printf("  %2d  %s\n", ++*n, GuidText(clsid).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    if (argc > 1) {
        home = argv[1];
    } else {
        char pattern[] = "/tmp/fwdemo-XXXXXX";
        if (!mkdtemp(pattern)) {
            perror("mkdtemp");
            return 1;
        }
        home = pattern;
    }
    setenv("ZM_DOCUMENTS_DIR", home.c_str(), 1);
    std::string logs = home + "/logs";
    mkdir(logs.c_str(), 0755);
    std::wstring wideLogs(logs.begin(), logs.end());

    IComponentFactory* factory = nullptr;
    HRESULT hr = FWInitFrameWorkFromPath(false, L"", wideLogs.c_str(), &factory);
    printf("FWInitFrameWorkFromPath: 0x%08X (home %s)\n", unsigned(hr), home.c_str());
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
    printf("Services:\n");
    for (const Service& s : services) {
        void* p = nullptr;
        HRESULT r = factory->QueryInterface(s.iid, &p);
        printf("  %-22s %s  %s\n", s.name, GuidText(s.iid).c_str(), SUCCEEDED(r) ? "available" : "not available");
        if (SUCCEEDED(r)) {
            if (s.isUnknown) {
                static_cast<IUnknown*>(p)->Release();
            } else {
                factory->Release();
            }
        }
    }
    printf("Registered classes:\n");
    int count = 0;
    const _GUID none = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    factory->EnumCategory(none, &PrintClass, reinterpret_cast<uint64_t>(&count));

    factory->Release();
    hr = FWReleaseFrameWork();
    printf("FWReleaseFrameWork: 0x%08X\n", unsigned(hr));
    return 0;
}
