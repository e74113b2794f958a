// Start and stop of the component framework for the whole process.
//
//     IComponentFactory* factory = nullptr;
//     if (SUCCEEDED(FWInitFrameWorkFromPath(false, L"", logDir, &factory))) {
//         IWNetwork* net = nullptr;
//         factory->QueryInterface(IID_IWNetwork, (void**)&net);
//         ...
//     }
//     FWReleaseFrameWork();
//
// The one framework object brings up, in this order, the log centre (with "LogConfig.xml" from
// the documents folder), its own "FrameCore" logger, the log allocator, the registry of the eight
// component modules, the memory allocator, the socket layer, the system address list, the timer
// wheel and the session manager, and hands out these services by interface id through its
// IComponentFactory. FWReleaseFrameWork stops them in the reverse order; the framework can then
// be started again.
#pragma once

#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameUnknown.h"

class ISessionManager2;

// Starts the framework once per process. A log folder that does not exist is treated as none.
// A second call while started returns S_OK and leaves *out untouched. A failed start leaves
// nothing running and the next call tries again.
HRESULT FWInitFrameWorkFromPath(bool runserver, const wchar_t* path, const wchar_t* logDir, IComponentFactory** out);

// The start behind FWInitFrameWorkFromPath: pathList is "<documents folder>;<path>". A null
// pathList is refused with E_INVALIDARG.
HRESULT InternalInitFrameWork(bool runserver, const char* pathList, const char* logDir, void** out);

// Registers one more component module with the started framework. Its class ids take the place
// of the same ids of the modules registered at start (a module whose subsystem is not built yet
// is replaced this way, by the fakes of the tests among others); its other classes are added.
// E_UNEXPECTED when the framework is not started, E_FAIL when the module cannot be read. The
// registration lasts until FWReleaseFrameWork.
HRESULT FWRegisterComponentModule(PFN_ZMDll entry);

// Stops and deletes the framework object when one was started; always S_OK.
HRESULT FWReleaseFrameWork();

// Whether a complete start happened and no release since.
bool FWIsFrameWorkInitialized();

// Start-up steps that can be made to fail, so that tests see what a failed start leaves
// behind (nothing: each failure undoes what the start brought up). Bits of a mask.
enum FWStartStep : uint32_t {
    FW_STEP_MEMORY_ALLOCATOR = 1,   // fails as a refused pool size: E_OUTOFMEMORY
    FW_STEP_NETWORK = 2,            // fails as a socket layer that cannot start: E_UNEXPECTED
    FW_STEP_ADDRESS_LIST = 4,       // fails as an unreadable system address list: E_UNEXPECTED
    FW_STEP_TIMER_WHEEL = 8,        // fails as a timer thread that cannot start: E_UNEXPECTED
};
// The steps that fail in the starts that follow, instead of running (0: none, the default).
// Returns the previous mask.
uint32_t FWSetFailingStartSteps(uint32_t steps);

// Makes the session layer's component for the framework object, which embeds it: outer is the
// framework object, factory its component factory. The object must answer ISessionManager2 (and
// may answer ISessionManager) through its NonDelegatingQueryInterface, be an ISessionManager2
// (its Start and Stop are called), and is deleted by the framework. Null: not available.
typedef FRAMEWORKSDK::CFrameUnknown* (*PFN_SessionManagerMaker)(IUnknown* outer, IComponentFactory* factory);

// Sets the maker used by the next start (null: none); the default makes the session layer's
// CWSessionManager (FWMakeSessionManager). Without a maker the framework starts
// without a session manager, logs that the service is not available and answers its interface
// ids with E_NOINTERFACE. Returns the previous maker.
PFN_SessionManagerMaker FWSetSessionManagerMaker(PFN_SessionManagerMaker maker);
