#include "framecore/framework/startup/FrameWorkObject.h"

#include <atomic>
#include <cstring>
#include <string>

#include "framecore/base/WTextConv.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/WNetwork.h"

namespace {

constexpr _GUID kZeroGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

std::atomic<uint32_t> g_failingSteps{0};

bool StepFails(FWStartStep step) { return (g_failingSteps.load() & step) != 0; }

}  // namespace

uint32_t FWSetFailingStartSteps(uint32_t steps) { return g_failingSteps.exchange(steps); }

CFrameWorkObject::CFrameWorkObject()
    : FRAMEWORKSDK::CFrameWorkRoot("FrameWorkObject", nullptr, nullptr),
      m_addrConfig(GetOwner(), this),
      m_memoryAllocator(GetOwner(), this),
      m_logCenter(GetOwner(), this),
      m_logAllocator(GetOwner(), this),
      m_network(GetOwner(), this),
      m_configCenter(GetOwner(), this),
      m_monitorAgent(GetOwner(), this),
      m_timerManager(GetOwner(), this),
      m_userDataChecker(GetOwner(), this) {
    m_pFactory = this;
}

CFrameWorkObject::~CFrameWorkObject() {
    ReleaseFrameWork();
    delete m_pSessionObject;
    m_pSessionObject = nullptr;
    m_pSessionManager = nullptr;
}

HRESULT CFrameWorkObject::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IComponentFactory) return GetComponentInterface(static_cast<IComponentFactory*>(this), ppv);
    if (iid == IID_ITimerAllocator) return m_timerManager.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IMemoryAllocator) return m_memoryAllocator.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IWNetwork) return m_network.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_ILogCenter) return m_logCenter.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IWLogAllocator) return m_logAllocator.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IIPConfig || iid == IID_IAddrConfig) return m_addrConfig.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IConfigCenter) return m_configCenter.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_ISessionManager || iid == IID_ISessionManager2) {
        if (!m_pSessionObject) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return m_pSessionObject->NonDelegatingQueryInterface(iid, ppv);
    }
    if (iid == IID_IMonitorAgent) return m_monitorAgent.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IZbTimerManager) return m_timerManager.NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IUserDataCheckerAgent) return m_userDataChecker.NonDelegatingQueryInterface(iid, ppv);
    return FRAMEWORKSDK::CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CFrameWorkObject::CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** ppv) {
    if (ppv) *ppv = nullptr;
    // Held during the whole creation: a component may create others from its constructor.
    WBASELIB::WAutoLock guard(&m_registryLock);
    ComponentDllObject* module = nullptr;
    if (FAILED(GetDllObject(clsid, &module)) || !module->table.CreateComponent) return E_FAIL;
    return module->table.CreateComponent(clsid, iid, outer, this, ppv);
}

HRESULT CFrameWorkObject::EnumCategory(REFGUID catid, PFN_EnumCallback callback, uint64_t user) {
    if (!callback) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_registryLock);
    for (auto& module : m_modules) {
        for (const auto& entry : module->classes) {
            if (entry.catid == catid) callback(catid, entry.clsid, user);
        }
    }
    return S_OK;
}

HRESULT CFrameWorkObject::GetDllObject(REFCLSID clsid, ComponentDllObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    WBASELIB::WAutoLock guard(&m_registryLock);
    for (auto& module : m_modules) {
        for (const auto& entry : module->classes) {
            if (entry.clsid == clsid) {
                *out = module.get();
                return S_OK;
            }
        }
    }
    return E_FAIL;
}

size_t CFrameWorkObject::GetModuleCount() {
    WBASELIB::WAutoLock guard(&m_registryLock);
    return m_modules.size();
}

bool CFrameWorkObject::GetComponentObjects(ComponentDllObject* module) {
    const ComponentTemplate* templates = nullptr;
    int32_t count = 0;
    if (!module->table.GetComponentObject || FAILED(module->table.GetComponentObject(&templates, &count))) return false;
    if (!templates || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        const ComponentTemplate& t = templates[i];
        if (!t.m_pClsid) continue;
        module->classes.push_back({*t.m_pClsid, t.m_pCategory ? *t.m_pCategory : kZeroGuid});
    }
    return true;
}

bool CFrameWorkObject::TryLoadComponentDll(PFN_ZMDll entry, bool replace) {
    if (!entry) return false;
    std::unique_ptr<ComponentDllObject> module(new ComponentDllObject);
    module->table.cbSize = COMPONENTDLL_MODULE_SIZE;
    if (FAILED(entry(&module->table))) {
        FRAME_LOG(2, "TryLoadComponentDll,Call function failed.\n");
        return false;
    }
    uint32_t version = 0, count = 0, reserved = 0;
    if (!module->table.GetInfo || FAILED(module->table.GetInfo(&version, &count, &reserved)) ||
        version != COMPONENTDLL_VERSION) {
        FRAME_LOG(2, "TryLoadComponentDll,Version mismatch,Version = %u.\n", version);
        return false;
    }
    if (!GetComponentObjects(module.get())) {
        FRAME_LOG(2, "TryLoadComponentDll,Get component objects failed.\n");
        return false;
    }
    WBASELIB::WAutoLock guard(&m_registryLock);
    if (replace) {
        for (auto& earlier : m_modules) {
            std::erase_if(earlier->classes, [&](const ComponentDllObject::ClassEntry& old) {
                for (const auto& entry : module->classes) {
                    if (entry.clsid == old.clsid) return true;
                }
                return false;
            });
        }
    }
    m_modules.push_back(std::move(module));
    return true;
}

void CFrameWorkObject::LoadComponentEntrys() {
    for (int i = 0; i < g_nComponentEntrys; ++i) TryLoadComponentDll(g_ComponentEntrys[i]);
}

void CFrameWorkObject::FreeAllComponentDll() {
    WBASELIB::WAutoLock guard(&m_registryLock);
    for (auto& module : m_modules) {
        // Every module is linked in: each is asked, so that it can let go of what it bound to
        // this framework (its logger) before the framework's services go.
        if (module->table.CanUnloadNow) module->table.CanUnloadNow();
        if (module->library.GetHandle() != nullptr) module->library.FreeLibrary();
    }
    m_modules.clear();
}

HRESULT CFrameWorkObject::InitFrameWork(bool runserver, const wchar_t* pathList, const wchar_t* logDir) {
    if (m_bInitialized) return S_OK;
    if (!pathList) return E_INVALIDARG;

    // Paths are UTF-8 on this platform.
    std::string configPath = std::string(WBASELIB::GetModulePath()) + "LogConfig.xml";
    if (configPath.size() >= 256) configPath.resize(255);
    char logFolder[256] = {0};
    if (logDir && *logDir && WBASELIB::ConvertUnicodeToUtf8(logDir, logFolder, sizeof(logFolder)) < 1) logFolder[0] = 0;

    HRESULT result = S_OK;
    do {
        m_logCenter.Init(configPath.c_str(), logFolder, runserver);
        m_logStarted = true;
        FWInitZBLogger(this, "FrameCore", 1);

        m_logAllocator.InitAllocator(runserver);
        m_logAllocator.SetLogPath(logDir ? logDir : L"");
        FRAME_LOG(2, "InitFrameWork::Finish init log allocator.\n");

        LoadComponentEntrys();
        FRAME_LOG(2, "InitFrameWork::Finish load components.\n");

        if (StepFails(FW_STEP_MEMORY_ALLOCATOR) || !m_memoryAllocator.Init2(128, 0x21C0000, 2)) {
            FRAME_LOG(2, "InitFrameWork::Failed to init memory allocator.\n");
            result = E_OUTOFMEMORY;
            break;
        }
        FRAME_LOG(2, "InitFrameWork::Finish init memory allocator.\n");

        int64_t netLogger = m_logCenter.RegisterLogger("Network", 1, ZbMeeting::LogLevel(2), nullptr);
        WNET_SetLogLevel(ZbMeeting::LogLevel(2));
        WNET_SetLogInfo(m_logCenter.GetLogMgr(), netLogger);
        m_network.SetLoggerID(netLogger);
        uint32_t sockets = runserver ? 10000 : 1000;
        if (StepFails(FW_STEP_NETWORK) || !m_network.InitNetwork(true, true, sockets, sockets, logFolder)) {
            FRAME_LOG(2, "InitFrameWork::Failed to init network,runserver = %d.\n", int(runserver));
            result = E_UNEXPECTED;
            break;
        }
        m_networkStarted = true;
        FRAME_LOG(2, "InitFrameWork::Finish init network,runserver = %d.\n", int(runserver));

        if (StepFails(FW_STEP_ADDRESS_LIST) || !m_addrConfig.LoadSysIPList()) {
            FRAME_LOG(2, "InitFrameWork::Failed to init IPList.\n");
            result = E_UNEXPECTED;
            break;
        }
        FRAME_LOG(2, "InitFrameWork::Finish init IPList.\n");

        // A wheel without its thread would never fire a timer: the start fails instead.
        if (StepFails(FW_STEP_TIMER_WHEEL) || !m_timerManager.StartTimerService()) {
            FRAME_LOG(2, "InitFrameWork::Failed to start the timer wheel.\n");
            result = E_UNEXPECTED;
            break;
        }
        m_timerStarted = true;

        if (!m_pSessionObject) {
            PFN_SessionManagerMaker maker = FWSetSessionManagerMaker(nullptr);
            FWSetSessionManagerMaker(maker);
            if (maker) {
                m_pSessionObject = maker(GetOwner(), this);
                m_pSessionManager = m_pSessionObject ? dynamic_cast<ISessionManager2*>(m_pSessionObject) : nullptr;
                if (m_pSessionObject && !m_pSessionManager) {
                    delete m_pSessionObject;
                    m_pSessionObject = nullptr;
                }
            }
        }
        if (m_pSessionManager) {
            result = m_pSessionManager->Start(this, runserver);
            if (FAILED(result)) {
                FRAME_LOG(2, "InitFrameWork::Failed to start session manager,result = 0x%08X.\n", unsigned(result));
                break;
            }
            m_sessionStarted = true;
        } else {
            FRAME_LOG(2, "InitFrameWork::Session manager not available.\n");
            result = S_OK;
        }

        m_monitorAgent.SetConfig(this);
        m_bRunServer = runserver;
        m_bInitialized = true;
        FRAME_LOG(2, "InitFrameWork::Framework init success.\n");
        return result;
    } while (false);

    // Undo what this start brought up, so that the next start begins from nothing.
    ReleaseFrameWork();
    return result;
}

HRESULT CFrameWorkObject::ReleaseFrameWork() {
    m_bInitialized = false;
    m_monitorAgent.Stop();
    m_monitorAgent.SetConfig(nullptr);
    if (m_sessionStarted && m_pSessionManager) m_pSessionManager->Stop();
    m_sessionStarted = false;

    // The socket layer's threads log through its binding: they stop before the binding goes.
    if (m_networkStarted) {
        m_network.ReleaseNetwork();
        m_networkStarted = false;
        FRAME_LOG(2, "ReleaseFrameWork::Released network.\n");
    }
    int64_t netLogger = m_network.GetLoggerID();
    m_network.SetLoggerID(0);
    if (netLogger != 0 || m_logStarted) {
        WNET_SetLogInfo(nullptr, 0);
        if (netLogger != 0) m_logCenter.UnregisterLogger(netLogger);
    }
    if (m_timerStarted) {
        m_timerManager.StopThread();
        m_timerStarted = false;
    }
    if (m_logStarted) {
        m_memoryAllocator.Clear();
        FRAME_LOG(2, "ReleaseFrameWork::cleared memory.\n");
        FreeAllComponentDll();
        FRAME_LOG(2, "ReleaseFrameWork::freed all components.\n");
        FRAME_LOG(2, "ReleaseFrameWork::released log center.\n");
        // Every thread that logs through the framework's binding stops before logging ends:
        // the log allocator's sweeper first, then the binding itself goes, then the manager.
        m_logAllocator.ReleaseAllocator();
        // The module logs belong to the allocator: give them back before it goes.
        FWReleaseLogger();
        FWReleaseZBLogger();
        m_logCenter.Uninit();
        m_logStarted = false;
    }
    return S_OK;
}
