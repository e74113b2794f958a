// CFrameWorkObject: the one root of the native cores. It embeds the shared services, starts
// them in a fixed order, keeps the registry of component modules and creates components by
// class id for everybody (it is the IComponentFactory every component receives).
#pragma once

#include <memory>
#include <vector>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameWorkDll.h"
#include "framecore/framework/MemoryAllocator.h"
#include "framecore/framework/TimerManager.h"
#include "framecore/framework/UserDataChecker.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/framework/startup/MonitorAgent.h"
#include "framecore/wnetwork/FWNetwork.h"

// One registered module: its (never loaded) library handle, its entry table and the
// (class id, category id) pairs of its templates in template order.
struct ComponentDllObject {
    struct ClassEntry {
        _GUID clsid;
        _GUID catid;   // all zero: no category
    };
    WBASELIB::WDynamicLibrary library;
    ComponentDll table{};
    std::vector<ClassEntry> classes;
};

// The module entry functions registered at start, in registration order.
extern const PFN_ZMDll g_ComponentEntrys[];
extern const int g_nComponentEntrys;

class CFrameWorkObject : public FRAMEWORKSDK::CFrameWorkRoot, public IComponentFactory {
public:
    CFrameWorkObject();
    ~CFrameWorkObject() override;

    // IUnknown of the factory: the framework object's own.
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return NonDelegatingQueryInterface(iid, ppv); }
    uint32_t AddRef() override { return NonDelegatingAddRef(); }
    uint32_t Release() override { return NonDelegatingRelease(); }

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** ppv) override;
    HRESULT EnumCategory(REFGUID catid, PFN_EnumCallback callback, uint64_t user) override;

    HRESULT InitFrameWork(bool runserver, const wchar_t* pathList, const wchar_t* logDir) override;
    // Stops what is running, in the reverse order of the start; S_OK.
    HRESULT ReleaseFrameWork();

    // Registers one module through its entry function. A module whose entry fails, that reports
    // another version or whose templates cannot be read is skipped and logged; false then.
    // With replace, the module's class ids take the place of the same ids of the modules
    // registered before (which keep their other classes): a module registered after the start
    // serves them from then on.
    bool TryLoadComponentDll(PFN_ZMDll entry, bool replace = false);
    void LoadComponentEntrys();
    HRESULT GetDllObject(REFCLSID clsid, ComponentDllObject** out);
    void FreeAllComponentDll();
    size_t GetModuleCount();

    bool IsInitialized() const { return m_bInitialized; }
    bool IsRunServer() const { return m_bRunServer; }

private:
    static bool GetComponentObjects(ComponentDllObject* module);

    std::vector<std::unique_ptr<ComponentDllObject>> m_modules;
    WBASELIB::WLock m_registryLock;
    CAddrConfig m_addrConfig;
    CMemoryAllocator m_memoryAllocator;
    LogCenter m_logCenter;
    WLogAllocator m_logAllocator;
    CFWNetwork m_network;
    CConfigCenter m_configCenter;
    // The session layer, when a maker is set; ISessionManager2 view of the same object.
    FRAMEWORKSDK::CFrameUnknown* m_pSessionObject = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    MonitorAgent m_monitorAgent;
    TimerManager m_timerManager;
    CUserDataCheckerAgent m_userDataChecker;
    bool m_bInitialized = false;
    bool m_bRunServer = false;

    // What the current start has brought up, so a failed start undoes exactly that.
    bool m_logStarted = false;
    bool m_networkStarted = false;
    bool m_timerStarted = false;
    bool m_sessionStarted = false;
};
