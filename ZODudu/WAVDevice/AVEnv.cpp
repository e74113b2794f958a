#include "ZODudu/WAVDevice/AVEnv.h"

#include <algorithm>
#include <cstring>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/HardWareManager.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"

namespace av_device {

namespace {
constexpr char kEnvLog[] = "ZODudu/WAVDevice/AVEnv";
// The living environment this thread was handed by CreateInstance and has not released since.
thread_local CAVEnv* t_handedOut = nullptr;
}  // namespace

CAVEnv* CAVEnv::m_pAVEnv = nullptr;
DeviceHwParam CAVEnv::m_DeviceHwParam{};
bool CAVEnv::m_bHwParamIsSet = false;
WBASELIB::WLock CAVEnv::m_lockHw;
WBASELIB::WLock CAVEnv::s_createLock;

FRAMEWORKSDK::INonDelegatingUnknown* CAVEnv::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                            int32_t* result) {
    if (result == nullptr) return nullptr;
    WBASELIB::WAutoLock create(&s_createLock);
    if (m_pAVEnv != nullptr) {
        // Counted up here, under the lock, so that a release on another thread cannot destroy it
        // before the caller counts it up; this thread's next release gives the count back.
        m_pAVEnv->NonDelegatingAddRef();
        if (t_handedOut == m_pAVEnv) m_pAVEnv->CFrameUnknown::NonDelegatingRelease();
        t_handedOut = m_pAVEnv;
        *result = 0;
        return static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(m_pAVEnv);
    }
    AVDEV_LOG(kEnvLog, "Call Interface CAVEnv::CreateInstance\n");
    auto* env = new CAVEnv(outer, factory, result);
    if (*result < 0) {
        delete env;
        return nullptr;
    }
    m_pAVEnv = env;
    // Counted up like a living one: another thread may find and release it before the caller
    // counts it up.
    env->NonDelegatingAddRef();
    t_handedOut = env;
    return static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(env);
}

CAVEnv::CAVEnv(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("AVEnv", outer, factory),
      m_screen(GetOwner(), nullptr),
      m_engine(GetOwner(), nullptr),
      m_devManager(GetOwner(), nullptr) {
    if (factory == nullptr) {
        *result = E_FAIL;
        return;
    }
    // The engine lives exactly as long as the manager: no reference (it would be one on this
    // object, which would then never go).
    *result = m_devManager.Initialize(&m_engine, false) ? 0 : E_FAIL;
}

CAVEnv::~CAVEnv() {
    m_devManager.UnInitialize();
    m_engine.UnInitialize();
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_pending.clear();
        m_monitor = nullptr;
    }
    WBASELIB::WAutoLock create(&s_createLock);
    if (m_pAVEnv == this) m_pAVEnv = nullptr;
    if (t_handedOut == this) t_handedOut = nullptr;
}

HRESULT CAVEnv::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IAVEnv) return GetComponentInterface(static_cast<IAVEnv*>(this), ppv);
    if (iid == IID_IScreenCapService) return GetComponentInterface(static_cast<IScreenCapService*>(&m_screen), ppv);
    if (iid == IID_IMonitor) return GetComponentInterface(static_cast<IMonitor*>(this), ppv);
    if (iid == IID_IAVDevManager) return GetComponentInterface(static_cast<IAVDevManager*>(&m_devManager), ppv);
    if (iid == IID_IAudioEngine) return GetComponentInterface(static_cast<IAudioEngine*>(&m_engine), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

uint32_t CAVEnv::NonDelegatingRelease() {
    // The last release destroys the environment under the creation lock: the destructor clears
    // the singleton before CreateInstance can find it again.
    WBASELIB::WAutoLock create(&s_createLock);
    if (t_handedOut == this) {
        t_handedOut = nullptr;
        CFrameUnknown::NonDelegatingRelease();
    }
    return CFrameUnknown::NonDelegatingRelease();
}

void CAVEnv::SetZbpMds(void* mds) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (mds == nullptr) {
        m_monitor = nullptr;
        return;
    }
    void* monitor = nullptr;
    static_cast<IZbpMds*>(mds)->GetMonitor(&monitor);
    m_monitor = static_cast<IMonitor*>(monitor);
    if (m_monitor == nullptr) return;
    for (const auto& [sink, user] : m_pending) m_monitor->AddMonitorDataSink(sink, user);
    m_pending.clear();
}

HRESULT CAVEnv::AddMonitorDataSink(IMonitorDataSink* sink, uint64_t user) {
    if (sink == nullptr) return E_POINTER;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_monitor != nullptr)
        m_monitor->AddMonitorDataSink(sink, user);
    else
        m_pending.emplace_back(sink, user);
    return 0;
}

HRESULT CAVEnv::RemoveMonitorDataSink(IMonitorDataSink* sink) {
    if (sink == nullptr) return E_POINTER;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_monitor != nullptr)
        m_monitor->RemoveMonitorDataSink(sink);
    else
        std::erase_if(m_pending, [sink](const auto& p) { return p.first == sink; });
    return 0;
}

int32_t CAVEnv::GetNetCardtype() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_monitor != nullptr ? m_monitor->GetNetCardtype() : 0;
}

size_t CAVEnv::PendingMonitorSinks() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_pending.size();
}

int CAVEnv::GetHardWareParam(DeviceHwParam* param) {
    if (param == nullptr) return 0;
    WBASELIB::WAutoLock lock(&m_lockHw);
    if (!m_bHwParamIsSet) {
        zbutil::CHardWareManager manager;
        manager.GetHardWareParam(&m_DeviceHwParam);
        m_bHwParamIsSet = true;
    }
    std::memcpy(param, &m_DeviceHwParam, sizeof(*param));
    return 1;
}

void CAVEnv::SetForbidRender(bool forbid) { m_devManager.SetForbidRender(forbid); }

}  // namespace av_device
