#include "framecore/framework/startup/FrameWorkStartup.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/FrameWorkDll.h"
#include "framecore/framework/startup/FWSessionManager.h"
#include "framecore/framework/startup/FrameWorkObject.h"

// The framework module's entry table, filled at each start.
ComponentDll g_FrameWorkDllInterface{};
// Set after a complete start, cleared by FWReleaseFrameWork.
std::atomic<bool> g_bFrameworkInitialized{false};

namespace {

std::recursive_mutex g_startLock;   // start and release of the process's framework
std::atomic<PFN_SessionManagerMaker> g_sessionMaker{&FWMakeSessionManager};

FRAMEWORKSDK::CFrameWorkRoot* MakeFrameWorkObject() { return new CFrameWorkObject; }

}  // namespace

PFN_SessionManagerMaker FWSetSessionManagerMaker(PFN_SessionManagerMaker maker) { return g_sessionMaker.exchange(maker); }

bool FWIsFrameWorkInitialized() { return g_bFrameworkInitialized.load(); }

HRESULT FWInitFrameWorkFromPath(bool runserver, const wchar_t* path, const wchar_t* logDir, IComponentFactory** out) {
    // Paths are UTF-8 on this platform.
    char logFolder[256] = {0};
    if (logDir && *logDir) {
        if (WBASELIB::ConvertUnicodeToUtf8(logDir, logFolder, sizeof(logFolder)) < 1 || access(logFolder, F_OK) != 0) {
            logFolder[0] = 0;   // a folder that cannot be used counts as none
        }
    }
    std::string pathList = WBASELIB::GetModulePath();
    pathList += ";";
    if (path && *path) {
        char narrow[256] = {0};
        if (WBASELIB::ConvertUnicodeToUtf8(path, narrow, sizeof(narrow)) >= 1) pathList += narrow;
    }
    if (pathList.size() >= 2048) pathList.resize(2047);
    return InternalInitFrameWork(runserver, pathList.c_str(), logFolder, reinterpret_cast<void**>(out));
}

HRESULT InternalInitFrameWork(bool runserver, const char* pathList, const char* logDir, void** out) {
    std::lock_guard<std::recursive_mutex> guard(g_startLock);
    if (g_bFrameworkInitialized.load()) return S_OK;
    if (!out) return E_POINTER;

    FWSetFrameWorkObjectMaker(&MakeFrameWorkObject);
    memset(&g_FrameWorkDllInterface, 0, sizeof(g_FrameWorkDllInterface));
    g_FrameWorkDllInterface.cbSize = COMPONENTDLL_FRAMEWORK_SIZE;
    HRESULT hr = ZMDll_FrameWork(&g_FrameWorkDllInterface);
    if (FAILED(hr)) return hr;
    if (!g_FrameWorkDllInterface.InitFrameWork || !g_FrameWorkDllInterface.GetInterface) return E_FAIL;

    std::wstring widePath;
    const wchar_t* widePathArg = nullptr;
    if (pathList) {
        widePath.assign(2048, L'\0');
        if (*pathList && WBASELIB::ConvertUtf8ToUnicode(pathList, widePath.data(), 2048) < 1) widePath.assign(1, L'\0');
        widePathArg = widePath.c_str();
    }
    wchar_t wideLog[256] = {0};
    if (logDir && *logDir && WBASELIB::ConvertUtf8ToUnicode(logDir, wideLog, 256) < 1) wideLog[0] = 0;

    hr = g_FrameWorkDllInterface.InitFrameWork(runserver, widePathArg, wideLog);
    if (SUCCEEDED(hr)) {
        hr = g_FrameWorkDllInterface.GetInterface(IID_IComponentFactory, out);
    }
    if (FAILED(hr)) {
        // Nothing of a failed start stays: the next call makes a new framework object.
        if (g_FrameWorkDllInterface.ReleaseFrameWork) g_FrameWorkDllInterface.ReleaseFrameWork();
        return hr;
    }
    g_bFrameworkInitialized.store(true);
    return hr;
}

HRESULT FWRegisterComponentModule(PFN_ZMDll entry) {
    std::lock_guard<std::recursive_mutex> guard(g_startLock);
    auto* object = dynamic_cast<CFrameWorkObject*>(g_pFrameWork);
    if (!g_bFrameworkInitialized.load() || !object) return E_UNEXPECTED;
    return object->TryLoadComponentDll(entry, true) ? S_OK : E_FAIL;
}

HRESULT FWReleaseFrameWork() {
    std::lock_guard<std::recursive_mutex> guard(g_startLock);
    if (g_bFrameworkInitialized.load()) {
        if (g_FrameWorkDllInterface.ReleaseFrameWork) g_FrameWorkDllInterface.ReleaseFrameWork();
        g_bFrameworkInitialized.store(false);
    }
    return S_OK;
}
