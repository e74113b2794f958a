#include "ZODudu/wmultiavmp/GlobalInterface.h"

#include <cmath>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace wmultiavmp {

// ---- CAVPlaySyncTime ----

CAVPlaySyncTime::CAVPlaySyncTime() {
    static_cast<IPlaySyncTime*>(this)->Reset();
}

HRESULT CAVPlaySyncTime::SetTime(uint32_t playTimeMs) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_basePlayTime = playTimeMs;
    m_baseTick = WBASELIB::timeGetTime();
    return 0;
}

uint32_t CAVPlaySyncTime::GetTime() {
    const uint32_t now = WBASELIB::timeGetTime();  // sampled before the lock
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t elapsed = now - m_baseTick;  // wrapping difference
    const double value = m_rate * static_cast<double>(elapsed) + static_cast<double>(m_basePlayTime);
    if (!(value > 0.0)) return 0;  // negative or NaN
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

HRESULT CAVPlaySyncTime::SetRate(double rate) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (rate == m_rate) return 0;
    // Re-anchor at the current position so that the play time is continuous across the change.
    SetTime(GetTime());
    m_rate = rate;
    return 0;
}

double CAVPlaySyncTime::GetRate() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_rate;
}

uint32_t CAVPlaySyncTime::GetBaseTick() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_baseTick;
}

HRESULT CAVPlaySyncTime::Reset() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_basePlayTime = 0;
    m_baseTick = 0;
    m_rate = 1.0;
    return 0;
}

// ---- CGlobalInterface ----

namespace {

template <typename T>
bool Query(IUnknown* object, const _GUID& iid, T** field) {
    void* out = nullptr;
    const HRESULT hr = object->QueryInterface(iid, &out);
    if (FAILED(hr)) return false;
    *field = static_cast<T*>(out);
    return true;
}

template <typename T>
void ReleaseField(T*& field) {
    if (field != nullptr) field->Release();
    field = nullptr;
}

}  // namespace

int CGlobalInterface::Initialize(IComponentFactory* factory, IUnknown* audioDevice, IUnknown* videoRenderManager,
                                 IUnknown* vncRenderManager, IUnknown* sessionManager,
                                 avcore::IZbpConnection* connection) {
    if (audioDevice != nullptr && !Query(audioDevice, IID_IAudioDevice, &m_pAudioDevice)) {
        AVMP_LOG(2, "Initialize Create Audio Device Component failed.\n");
        return 1;
    }
    if (videoRenderManager != nullptr && !Query(videoRenderManager, IID_IVideoRenderManager, &m_pVideoRenderManager)) {
        AVMP_LOG(2, "Initialize Create Render Manager Component failed.\n");
        return 1;
    }
    if (vncRenderManager != nullptr) {
        if (!Query(vncRenderManager, IID_IVNCRenderManager, &m_pVncRenderManager)) {
            AVMP_LOG(2, "Initialize Create Render Manager Component failed.\n");
            return 1;
        }
        if (!Query(vncRenderManager, IID_IInnerVncViewRM, &m_pInnerVncViewRM)) {
            AVMP_LOG(2, "Initialize Create vnc inner rm Component failed.\n");
        }
    }
    if (sessionManager == nullptr || !Query(sessionManager, IID_ISessionManager2, &m_pSessionManager)) {
        AVMP_LOG(2, "Initialize Create Session Manager Component failed.\n");
        return 1;
    }
    if (factory == nullptr || !Query(factory, IID_ITimerAllocator, &m_pTimerAllocator)) {
        AVMP_LOG(2, "Initialize Create Timer Allocator Component failed.\n");
        return 1;
    }
    if (!Query(factory, IID_IConfigCenter, &m_pConfigCenter)) {
        AVMP_LOG(2, "Initialize Create Config Center Component failed.\n");
        return 1;
    }
    // A second Initialize must not leak the reference of the first connection.
    ReleaseField(m_pZbpConnection);
    m_pZbpConnection = connection;
    m_pZbpAv = nullptr;
    if (connection != nullptr) {
        connection->AddRef();
        void* av = nullptr;
        if (SUCCEEDED(connection->GetZbpBusiness(avcore::IID_IZbpAv, &av))) m_pZbpAv = static_cast<IZbpAv*>(av);
    }
    return 0;
}

void CGlobalInterface::Release() {
    ReleaseField(m_pTimerAllocator);
    ReleaseField(m_pSessionManager);
    ReleaseField(m_pVideoRenderManager);
    ReleaseField(m_pVncRenderManager);
    ReleaseField(m_pInnerVncViewRM);
    ReleaseField(m_pAudioDevice);
    ReleaseField(m_pConfigCenter);
    m_pZbpAv = nullptr;
    ReleaseField(m_pZbpConnection);
    ClearAllSyncTime();
}

void CGlobalInterface::ClearAllSyncTime() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& entry : m_mapSyncTime) delete entry.second;
    m_mapSyncTime.clear();
}

IPlaySyncTime* CGlobalInterface::GetSyncTime(const std::string& key) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_mapSyncTime.find(key);
    if (it == m_mapSyncTime.end()) it = m_mapSyncTime.emplace(key, new CAVPlaySyncTime()).first;
    return it->second;
}

}  // namespace wmultiavmp
