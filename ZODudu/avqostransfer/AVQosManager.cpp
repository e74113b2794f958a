#include "ZODudu/avqostransfer/AVQosManager.h"

#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"
#include "ZODudu/avqostransfer/CongestionControllerLog.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/avqostransfer/ParamConfig.h"
#include "ZODudu/congestionController/BitrateControllerLog.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogCenter.h"

namespace avqos_transfer {

WBASELIB::WLock CAVQosManager::m_initLock;
int CAVQosManager::m_nInitCount = 0;
std::atomic<bool> CAVQosManager::m_bInitialized{false};
std::atomic<bool> CAVQosManager::m_bUseNack{false};
std::unique_ptr<WBASELIB::WTimerManager> CAVQosManager::m_pTimerManager;
std::atomic<uint32_t> CAVQosManager::m_nCheckTimerID{0};
WBASELIB::WLock CAVQosManager::m_cslock;
std::list<CAVQosClientS*> CAVQosManager::m_lsClientS;
WBASELIB::WLock CAVQosManager::m_crlock;
std::list<CAVQosClientR*> CAVQosManager::m_lsClientR;
ILogCenter* CAVQosManager::m_logCenter = nullptr;
int64_t CAVQosManager::m_loggerId = 0;
std::atomic<uint64_t> CAVQosManager::m_ticks{0};

bool CAVQosManager::Init(IUnknown* factory, void*, bool useNack) {
    WBASELIB::WAutoLock lock(&m_initLock);
    ++m_nInitCount;
    m_bUseNack = useNack;
    if (m_bInitialized) return true;

    m_pTimerManager = std::make_unique<WBASELIB::WTimerManager>(kCheckPeriodMs, kCheckPeriodMs * kTimerCapacity);
    m_pTimerManager->StartTimer();
    m_nCheckTimerID = m_pTimerManager->AddTimer(&CAVQosManager::TimerCallback, 0, kCheckPeriodMs);

    AllocLogger(factory);
    CParamConfig::LoadParam();
    CAVAutoAdjustParam::InitParam();
    CAVAutoAdjustParam::LoadParam();

    if (!useNack && factory) {
        IConfigCenter* center = nullptr;
        if (FAILED(factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&center))) || !center) {
            AVQOS_LOG("ERR:CAVQosManager QueryInterface ConfigCenter Component failed.\n");
        } else {
            bool value = false;
            if (center->GetBool(kNackKey, &value)) m_bUseNack = value;
            center->Release();
        }
    }
    m_bInitialized = true;
    return true;
}

void CAVQosManager::AllocLogger(IUnknown* factory) {
    if (!factory || m_logCenter) return;
    ILogCenter* center = nullptr;
    if (FAILED(factory->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&center))) || !center) return;
    ZbMeeting::ILogMgr* mgr = center->GetLogMgr();
    const int64_t id = center->RegisterLogger(kLoggerName, 1, ZbMeeting::ZBLOG_TRACE, nullptr);
    if (id == 0) {
        center->Release();
    } else {
        m_logCenter = center;
        m_loggerId = id;
        g_qosLog.Bind(mgr, id);
    }
    CongestionController_Initialize(&CongestionControllerLogCallBack);
}

void CAVQosManager::Release() {
    WBASELIB::WAutoLock lock(&m_initLock);
    if (m_nInitCount <= 0) return;  // no matching Init
    if (--m_nInitCount > 0) return;

    const uint32_t timer = m_nCheckTimerID.exchange(0);
    if (timer != 0 && m_pTimerManager) m_pTimerManager->RemoveTimer(timer);
    std::list<CAVQosClientR*> receivers;
    {
        WBASELIB::WAutoLock list(&m_crlock);
        receivers.swap(m_lsClientR);
    }
    for (CAVQosClientR* c : receivers) delete c;
    std::list<CAVQosClientS*> senders;
    {
        WBASELIB::WAutoLock list(&m_cslock);
        senders.swap(m_lsClientS);
    }
    for (CAVQosClientS* c : senders) delete c;
    if (m_pTimerManager) {
        m_pTimerManager->StopTimer();
        m_pTimerManager.reset();
    }
    CParamConfig::SaveParam();
    if (m_logCenter) {
        g_qosLog.Bind(nullptr, 0);
        if (m_loggerId != 0) m_logCenter->UnregisterLogger(m_loggerId);
        m_logCenter->Release();
        m_logCenter = nullptr;
    }
    m_loggerId = 0;
    m_bInitialized = false;
}

bool CAVQosManager::IsUseNack(IConfigCenter* center) {
    bool value = false;
    if (center && center->GetBool(kNackKey, &value)) return value;
    return m_bUseNack;
}

IAVQosClientS* CAVQosManager::CreateClientS(int mediaType, const std::string& cid, const std::string& sid,
                                            IConfigCenter* center) {
    if (mediaType != kQosAudio && mediaType != kQosVideo) return nullptr;
    auto* client = new CAVQosClientS(uint8_t(mediaType), cid, sid);
    const bool nack = IsUseNack(center);
    WBASELIB::WAutoLock list(&m_cslock);
    client->SetNackParam(nack);
    m_lsClientS.push_back(client);
    return client;
}

IAVQosClientR* CAVQosManager::CreateClientR(int mediaType, const std::string& cid, const std::string& sid,
                                            IAVQosMsgCallback* callback, IConfigCenter* center, bool svcDecode) {
    if (mediaType != kQosAudio && mediaType != kQosVideo) return nullptr;
    auto* client = new CAVQosClientR(uint8_t(mediaType), cid, sid, callback, svcDecode);
    const bool nack = IsUseNack(center);
    WBASELIB::WAutoLock list(&m_crlock);
    client->SetNackParam(nack);
    m_lsClientR.push_back(client);
    return client;
}

namespace {
// Takes every entry equal to client out of the list under its lock; true when there was one.
template <typename Client, typename Interface>
bool Unlist(WBASELIB::WLock& lock, std::list<Client*>& list, Interface* client) {
    WBASELIB::WAutoLock guard(&lock);
    const size_t before = list.size();
    list.remove_if([client](Client* c) { return static_cast<Interface*>(c) == client; });
    return list.size() != before;
}
}  // namespace

void CAVQosManager::DestroyClientS(IAVQosClientS* client) {
    if (client && Unlist(m_cslock, m_lsClientS, client)) delete client;
}

void CAVQosManager::DestroyClientR(IAVQosClientR* client) {
    if (client && Unlist(m_crlock, m_lsClientR, client)) delete client;
}

int CAVQosManager::TimerCallback(uint32_t timerId, uint64_t) {
    if (timerId != m_nCheckTimerID.load()) return 0;
    WBASELIB::WAutoLock list(&m_crlock);
    for (CAVQosClientR* c : m_lsClientR) c->OnTimer();
    m_ticks.fetch_add(1);
    return 0;
}

bool CAVQosManager::IsRunning() { return m_bInitialized.load(); }

int CAVQosManager::InitCount() {
    WBASELIB::WAutoLock lock(&m_initLock);
    return m_nInitCount;
}

bool CAVQosManager::DefaultNack() { return m_bUseNack.load(); }

size_t CAVQosManager::ClientCount() {
    size_t n = 0;
    {
        WBASELIB::WAutoLock list(&m_cslock);
        n += m_lsClientS.size();
    }
    WBASELIB::WAutoLock list(&m_crlock);
    return n + m_lsClientR.size();
}

}  // namespace avqos_transfer

using avqos_transfer::CAVQosManager;

extern "C" {

bool AVQosInit(IUnknown* factory, void* reserved, bool useNack) { return CAVQosManager::Init(factory, reserved, useNack); }

void AVQosRelease() { CAVQosManager::Release(); }

avqos_transfer::IAVQosClientS* AVQosCreateClientS(int mediaType, const char* cid, const char* sid,
                                                  IConfigCenter* center) {
    return CAVQosManager::CreateClientS(mediaType, cid ? cid : "", sid ? sid : "", center);
}

void AVQosDestroyClientS(avqos_transfer::IAVQosClientS* client) { CAVQosManager::DestroyClientS(client); }

avqos_transfer::IAVQosClientR* AVQosCreateClientR(int mediaType, const char* cid, const char* sid,
                                                  avqos_transfer::IAVQosMsgCallback* callback, IConfigCenter* center,
                                                  bool svcDecode) {
    return CAVQosManager::CreateClientR(mediaType, cid ? cid : "", sid ? sid : "", callback, center, svcDecode);
}

void AVQosDestroyClientR(avqos_transfer::IAVQosClientR* client) { CAVQosManager::DestroyClientR(client); }
}
