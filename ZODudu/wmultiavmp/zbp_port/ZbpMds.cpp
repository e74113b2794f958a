#include "ZODudu/wmultiavmp/zbp_port/ZbpMds.h"

#include <sys/time.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpCpProtocol.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpJsonWrite.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ITimerManager.h"

namespace zbp_port {

namespace {

constexpr HRESULT kMdsFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kMdsPointer = static_cast<HRESULT>(0x80004003);
constexpr const char* kMdsVersion = "3.17.2.5_B1809_all";

std::mutex s_createLock;

const char* StreamTypeName(uint8_t mediaType) {
    if (mediaType == 0) return "Vnc";
    if (mediaType == 1) return "Audio";
    return "Video";
}

int64_t WallClockMs() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// A text field of the hardware description, which need not be terminated.
std::string HwField(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void ReleaseIf(IUnknown*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

}  // namespace

CZbpMds* CZbpMds::m_pZbpMds = nullptr;

CZbpMds::CZbpMds() = default;

CZbpMds::~CZbpMds() {
    Uninitialize();
    StopThread();
}

CZbpMds::Held CZbpMds::Services() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    return {m_connection, m_processor, m_audio, m_videoRenderer};
}

bool CZbpMds::HoldsConnection() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    return m_connection != nullptr;
}

size_t CZbpMds::StreamCount(uint8_t mediaType, bool send) {
    if (send) {
        if (mediaType == 2) {
            WBASELIB::WAutoLock guard(&m_sendVideoLock);
            return m_sendVideo.size();
        }
        WBASELIB::WAutoLock guard(&m_sendAudioLock);
        return m_sendAudio.size();
    }
    if (mediaType == 0) {
        WBASELIB::WAutoLock guard(&m_recvScreenLock);
        return m_recvScreen.size();
    }
    if (mediaType == 1) {
        WBASELIB::WAutoLock guard(&m_recvAudioLock);
        return m_recvAudio.size();
    }
    WBASELIB::WAutoLock guard(&m_recvVideoLock);
    return m_recvVideo.size();
}

HRESULT CZbpMds::Initialize(avcore::IZbpConnection* connection, IMultiAVMP* processor, IAudioDevice* audio,
                            IVideoRenderManager* videoRenderer, IVideoRenderManager* secondRenderer,
                            IComponentFactory* factory) {
    if (connection == nullptr) return kMdsPointer;
    bool again = false;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        again = m_initialized;
    }
    if (again) Uninitialize();
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_initialized = true;
        m_connection = connection->GetServerType() == 2 ? connection : nullptr;
        m_processor = processor;
        m_audio = audio;
        m_videoRenderer = videoRenderer;
        m_secondRenderer = secondRenderer;
        m_factory = factory;
        if (m_connection != nullptr) m_connection->AddRef();
        if (m_audio != nullptr) m_audio->AddRef();
        if (m_videoRenderer != nullptr) m_videoRenderer->AddRef();
        if (m_secondRenderer != nullptr) m_secondRenderer->AddRef();
        if (m_factory != nullptr) m_factory->AddRef();
    }
    IZbTimerManager* timers = nullptr;
    const HRESULT hr = factory != nullptr
                           ? factory->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&timers))
                           : kMdsPointer;
    if (FAILED(hr) || timers == nullptr) {
        AVMP_LOG(2, "QueryInterface IZbTimerManager Component failed.\n");
        return FAILED(hr) ? hr : kMdsFail;
    }
    std::shared_ptr<IZbTimer> timer = timers->CreateTimer();
    timers->Release();
    if (!timer) {
        AVMP_LOG(2, "MallocTimer failed.\n");
        return kMdsFail;
    }
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        m_timer = timer;
        m_tick = WBASELIB::timeGetTime();
        if (m_timeBase == 0) m_timeBase = WallClockMs() - int64_t(m_tick.load());
    }
    m_monitor.Start(factory, processor);
    if (!StartThread()) {
        AVMP_LOG(2, "StartThread failed.\n");
        return kMdsFail;
    }
    WBASE_NOTIFY notify{};
    GetThreadMsgNotify(notify, MDS_TIMER_MSG);
    const ZbTimerNotify timerNotify = ZbTimerNotify::From(notify);
    timer->Start(1, 1000, &timerNotify);
    avcore::IZbpConnection* held = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        held = m_connection;
        if (processor != nullptr) m_firstView = true;
    }
    if (held != nullptr) held->RegistZbpBusiness(static_cast<avcore::IZbpBusinessBase*>(this));
    return S_OK;
}

HRESULT CZbpMds::Uninitialize() {
    avcore::IZbpConnection* connection = nullptr;
    std::shared_ptr<IZbTimer> timer;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        if (!m_initialized) return S_OK;
        connection = m_connection;
        timer = m_timer;
    }
    // First, with none of this object's locks held: the connection offers its messages under
    // its own lock, so once this returns no order is being handled and none will come.
    if (connection != nullptr) connection->UnRegistZbpBusiness(static_cast<avcore::IZbpBusinessBase*>(this));
    m_monitor.Stop();
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        if (m_processor != nullptr) m_firstView = false;
    }
    if (timer) timer->Stop();
    StopThread();
    ClearAllMedia();
    IComponentFactory* factory = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        factory = m_factory;
        timer = std::move(m_timer);
        m_timer.reset();
    }
    if (timer) {
        IZbTimerManager* timers = nullptr;
        if (factory != nullptr &&
            SUCCEEDED(factory->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&timers))) && timers) {
            timers->ReleaseTimer(timer);
            timers->Release();
        }
        timer.reset();
    }
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (m_connection != nullptr) m_connection->Release();
    m_connection = nullptr;
    IUnknown* audio = m_audio;
    IUnknown* video = m_videoRenderer;
    IUnknown* second = m_secondRenderer;
    IUnknown* fac = m_factory;
    ReleaseIf(audio);
    ReleaseIf(video);
    ReleaseIf(second);
    ReleaseIf(fac);
    m_audio = nullptr;
    m_videoRenderer = nullptr;
    m_secondRenderer = nullptr;
    m_factory = nullptr;
    m_processor = nullptr;
    m_initialized = false;
    return S_OK;
}

HRESULT CZbpMds::SetLocalInfo(const char* userId, const char* groupId) {
    return m_monitor.SetLocalInfo(userId, groupId);
}

HRESULT CZbpMds::GetMonitor(void** out) {
    if (out == nullptr) return kMdsPointer;
    *out = static_cast<IMonitor*>(&m_monitor);
    return S_OK;
}

// ---- stream tables ----

HRESULT CZbpMds::AddSendMedia(uint8_t mediaType, const char* streamId, IVideoDevice* device) {
    if (streamId == nullptr || (mediaType == 2 && device == nullptr)) return kMdsFail;
    if (mediaType == 2) {
        WBASELIB::WAutoLock guard(&m_sendVideoLock);
        SendEntry& entry = m_sendVideo[streamId];
        device->AddRef();
        if (entry.device != nullptr) entry.device->Release();
        entry.device = device;
    } else if (mediaType == 1) {
        WBASELIB::WAutoLock guard(&m_sendAudioLock);
        m_sendAudio[streamId];
    } else {
        AVMP_LOG(2, "CZbpMds::AddSendMedia cannot find matching type %d", mediaType);
    }
    return S_OK;
}

HRESULT CZbpMds::AddRecvMedia(uint8_t mediaType, const char* streamId, uint32_t numericId,
                              const char* senderUserId) {
    if (streamId == nullptr || senderUserId == nullptr) return kMdsFail;
    if (mediaType > 2) {
        AVMP_LOG(2, "CZbpMds::AddRecvMedia cannot find matching type %d", mediaType);
        return S_OK;
    }
    bool firstView = false;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        firstView = m_firstView;
    }
    std::map<std::string, RecvEntry>& table =
        mediaType == 0 ? m_recvScreen : (mediaType == 1 ? m_recvAudio : m_recvVideo);
    WBASELIB::WLock& lock = mediaType == 0 ? m_recvScreenLock : (mediaType == 1 ? m_recvAudioLock : m_recvVideoLock);
    const uint32_t now = WBASELIB::timeGetTime();
    {
        WBASELIB::WAutoLock guard(&lock);
        auto it = table.find(streamId);
        if (it == table.end()) {
            RecvEntry entry;
            if (firstView) entry.firstViewTimer = EntryTimer{now};
            it = table.emplace(streamId, std::move(entry)).first;
        } else if (it->second.firstViewTimer) {
            if (firstView) it->second.firstViewTimer = EntryTimer{now};
            else it->second.firstViewTimer.reset();
        }
        it->second.numericId = numericId;
        it->second.senderUserId = senderUserId;
        // A stream asked for again (a new server, a reconnection) is watched for stalls afresh.
        if (mediaType != 0) it->second.stallTimer = EntryTimer{now};
    }
    if (mediaType == 0) return S_OK;
    const Held held = Services();
    if (mediaType == 1 && held.audio != nullptr) held.audio->StartCartonStats(numericId);
    if (mediaType == 2 && held.videoRenderer != nullptr) held.videoRenderer->StartCartonStats(numericId);
    return S_OK;
}

HRESULT CZbpMds::RemoveMedia(uint8_t mediaType, const char* streamId, bool send) {
    if (streamId == nullptr) return kMdsFail;
    const Held held = Services();
    bool found = false;
    if (send && mediaType == 2) {
        IVideoDevice* device = nullptr;
        {
            WBASELIB::WAutoLock guard(&m_sendVideoLock);
            auto it = m_sendVideo.find(streamId);
            if (it != m_sendVideo.end()) {
                found = true;
                device = it->second.device;
                m_sendVideo.erase(it);
            }
        }
        if (device != nullptr) {
            device->StopSendStats();
            device->Release();
        }
    } else if (send && mediaType == 1) {
        WBASELIB::WAutoLock guard(&m_sendAudioLock);
        auto it = m_sendAudio.find(streamId);
        if (it != m_sendAudio.end()) {
            found = true;
            if (held.audio != nullptr) held.audio->StopSendStats();
            m_sendAudio.erase(it);
        }
    } else if (!send && (mediaType == 1 || mediaType == 2)) {
        std::map<std::string, RecvEntry>& table = mediaType == 1 ? m_recvAudio : m_recvVideo;
        WBASELIB::WAutoLock guard(mediaType == 1 ? &m_recvAudioLock : &m_recvVideoLock);
        auto it = table.find(streamId);
        if (it != table.end()) {
            found = true;
            const uint32_t id = it->second.numericId;
            if (mediaType == 1 && held.audio != nullptr) {
                held.audio->StopCartonStats(id);
                held.audio->StopRecvStats(id);
                held.audio->StopP2pRttStats(id);
            } else if (mediaType == 2 && held.videoRenderer != nullptr) {
                held.videoRenderer->StopCartonStats(id);
                held.videoRenderer->StopRecvStats(id);
                held.videoRenderer->StopP2pRttStats(id);
            }
            table.erase(it);
        }
    } else if (!send && mediaType == 0) {
        WBASELIB::WAutoLock guard(&m_recvScreenLock);
        found = m_recvScreen.erase(streamId) != 0;
    } else {
        return S_OK;
    }
    if (!found) AVMP_LOG(2, "CZbpMds::RemoveMedia cannot find this stream %s", streamId);
    return S_OK;
}

void CZbpMds::ClearAllMedia() {
    const Held held = Services();
    {
        WBASELIB::WAutoLock guard(&m_sendVideoLock);
        for (auto& [id, entry] : m_sendVideo) {
            if (entry.device == nullptr) continue;
            entry.device->StopSendStats();
            entry.device->Release();
        }
        m_sendVideo.clear();
    }
    {
        WBASELIB::WAutoLock guard(&m_sendAudioLock);
        for (size_t i = 0; i < m_sendAudio.size() && held.audio != nullptr; ++i) held.audio->StopSendStats();
        m_sendAudio.clear();
    }
    {
        WBASELIB::WAutoLock guard(&m_recvVideoLock);
        for (auto& [id, entry] : m_recvVideo) {
            if (held.videoRenderer == nullptr) break;
            held.videoRenderer->StopCartonStats(entry.numericId);
            held.videoRenderer->StopRecvStats(entry.numericId);
            held.videoRenderer->StopP2pRttStats(entry.numericId);
        }
        m_recvVideo.clear();
    }
    {
        WBASELIB::WAutoLock guard(&m_recvAudioLock);
        for (auto& [id, entry] : m_recvAudio) {
            if (held.audio == nullptr) break;
            held.audio->StopCartonStats(entry.numericId);
            held.audio->StopRecvStats(entry.numericId);
            held.audio->StopP2pRttStats(entry.numericId);
        }
        m_recvAudio.clear();
    }
    WBASELIB::WAutoLock guard(&m_recvScreenLock);
    m_recvScreen.clear();
}

HRESULT CZbpMds::AddMonitorStreamInfo(uint32_t numericId, const char* userId, uint8_t mediaType, const char* mediaId,
                                      uint8_t direction, uint32_t value, IVideoDevice* device) {
    return m_monitor.AddMediaStreamInfo(numericId, userId, mediaType, mediaId, direction, value, device);
}

HRESULT CZbpMds::RmvMonitorStreamInfo(uint32_t numericId) { return m_monitor.RmvMediaStreamInfo(numericId); }

HRESULT CZbpMds::ClearMonitorStreamInfo(uint32_t direction) { return m_monitor.ClearMediaStreamInfo(direction); }

// ---- reports ----

template <class Fill>
std::string CZbpMds::SendReport(uint32_t msgType, uint32_t msgSeq, Fill fill) {
    avcore::IZbpConnection* connection = Services().connection;
    if (connection == nullptr) return {};
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "MDS", 22001);
    auto& alloc = doc.GetAllocator();
    rapidjson::Value msg(rapidjson::kObjectType);
    ZbpAddUint(msg, "msgType", msgType, alloc);
    ZbpAddUint(msg, "msgSeq", msgSeq, alloc);
    rapidjson::Value data(rapidjson::kObjectType);
    fill(connection, data, alloc);
    msg.AddMember("msgData", data, alloc);
    doc.AddMember("msg", msg, alloc);
    connection->SendBusinessCmd(doc);
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    doc.Accept(writer);
    return std::string(text.GetString(), text.GetSize());
}

std::string CZbpMds::SenderOf(uint8_t mediaType, const std::string& streamId) {
    std::map<std::string, RecvEntry>& table =
        mediaType == 0 ? m_recvScreen : (mediaType == 1 ? m_recvAudio : m_recvVideo);
    WBASELIB::WAutoLock guard(mediaType == 0 ? &m_recvScreenLock
                                             : (mediaType == 1 ? &m_recvAudioLock : &m_recvVideoLock));
    auto it = table.find(streamId);
    return it == table.end() ? std::string() : it->second.senderUserId;
}

HRESULT CZbpMds::OnFirstViewStats(const char* streamId, uint8_t mediaType, uint32_t t1, uint32_t t2, uint32_t t3,
                                  uint32_t t4, uint32_t t5) {
    if (streamId == nullptr || !HoldsConnection()) return kMdsFail;
    const std::string sender = SenderOf(mediaType, streamId);
    int64_t timeBase = 0;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        timeBase = m_timeBase;
    }
    const std::string text = SendReport(
        MDS_MSG_TYPE_FIRST_VIEW, 0, [&](avcore::IZbpConnection* c, rapidjson::Value& data, auto& alloc) {
            ZbpAddString(data, "clientId", c->GetCurrentDeviceId(), alloc);
            ZbpAddString(data, "groupId", c->GetCurrentGroupId(), alloc);
            ZbpAddString(data, "sendUserId", sender.c_str(), alloc);
            ZbpAddString(data, "receiveUserId", c->GetCurrentUserId(), alloc);
            ZbpAddString(data, "version", kMdsVersion, alloc);
            ZbpAddString(data, "streamId", streamId, alloc);
            ZbpAddString(data, "streamType", StreamTypeName(mediaType), alloc);
            data.AddMember("startTime", rapidjson::Value(int64_t(timeBase + int64_t(t1))), alloc);
            ZbpAddUint(data, "scst", t2 - t1, alloc);
            ZbpAddUint(data, "rfpt", t3 - t2, alloc);
            ZbpAddUint(data, "dfft", t4 - t3, alloc);
            if (mediaType != 1) ZbpAddUint(data, "rfft", t5 - t4, alloc);
        });
    AVMP_LOG(2, "OnFirstViewStats, data=%s", text.c_str());
    return S_OK;
}

HRESULT CZbpMds::OnCartonStats(const char* streamId, uint8_t mediaType, uint32_t start, uint32_t duration, bool) {
    if (streamId == nullptr || !HoldsConnection()) return kMdsFail;
    int64_t timeBase = 0;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        timeBase = m_timeBase;
    }
    const std::string text =
        SendReport(MDS_MSG_TYPE_CARTON, 0, [&](avcore::IZbpConnection* c, rapidjson::Value& data, auto& alloc) {
            ZbpAddString(data, "clientId", c->GetCurrentDeviceId(), alloc);
            ZbpAddString(data, "groupId", c->GetCurrentGroupId(), alloc);
            ZbpAddString(data, "userId", c->GetCurrentUserId(), alloc);
            ZbpAddString(data, "version", kMdsVersion, alloc);
            ZbpAddString(data, "streamId", streamId, alloc);
            ZbpAddString(data, "streamType", StreamTypeName(mediaType), alloc);
            ZbpAddUint(data, "svc", 0, alloc);
            ZbpAddUint(data, "duration", duration, alloc);
            data.AddMember("startTime", rapidjson::Value(int64_t(timeBase + int64_t(start))), alloc);
        });
    AVMP_LOG(2, "OnCartonStats, data=%s", text.c_str());
    return S_OK;
}

HRESULT CZbpMds::OnP2pRttMsg(const char* streamId, uint32_t totalRtt, uint32_t decBuf, uint8_t count,
                             uint16_t* d2dRtts, const char* userId, uint32_t seq) {
    if (streamId == nullptr || d2dRtts == nullptr || !HoldsConnection()) return kMdsFail;
    const std::string text = SendReport(
        MDS_MSG_TYPE_TERMINAL_RTT_REP, seq, [&](avcore::IZbpConnection*, rapidjson::Value& data, auto& alloc) {
            ZbpAddUint(data, "rspCode", 0, alloc);
            ZbpAddString(data, "userId", userId, alloc);
            ZbpAddUint(data, "totalRtt", totalRtt, alloc);
            ZbpAddUint(data, "decBuf", decBuf, alloc);
            // The encoder figure comes from a sent stream's statistics record; none is kept.
            ZbpAddUint(data, "enc", 0, alloc);
            rapidjson::Value rtts(rapidjson::kArrayType);
            for (uint8_t i = 0; i < count; ++i) rtts.PushBack(rapidjson::Value(unsigned(d2dRtts[i])), alloc);
            data.AddMember("d2dRtts", rtts, alloc);
        });
    AVMP_LOG(2, "OnP2pRttMsg, data=%s", text.c_str());
    return S_OK;
}

void CZbpMds::SendTerminalDescription() {
    IComponentFactory* factory = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        if (m_connection == nullptr) return;
        factory = m_factory;
    }
    bool haveHw = false;
    DeviceHwParam hw{};
    IAVEnv* env = nullptr;
    if (factory != nullptr &&
        SUCCEEDED(factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env))) &&
        env != nullptr) {
        haveHw = env->GetHardWareParam(&hw) != 0;
        env->Release();
    }
    const std::string text = SendReport(
        MDS_MSG_TYPE_TERMINAL_INFO, 0, [&](avcore::IZbpConnection* c, rapidjson::Value& data, auto& alloc) {
            ZbpAddString(data, "clientId", c->GetCurrentDeviceId(), alloc);
            ZbpAddString(data, "deviceId", c->GetCurrentDeviceId(), alloc);
            if (!haveHw) return;
            const std::pair<const char*, std::string> fields[] = {
                {"cpuInfo", HwField(hw.szCpuInfo, sizeof(hw.szCpuInfo))},
                {"memInfo", HwField(hw.szMemInfo, sizeof(hw.szMemInfo))},
                {"gpuInfo", HwField(hw.szGpuInfo, sizeof(hw.szGpuInfo))},
                {"osType", HwField(hw.szPlatform, sizeof(hw.szPlatform))},
                {"osVer", HwField(hw.szSystemVersion, sizeof(hw.szSystemVersion))},
                {"vendor", HwField(hw.szVendor, sizeof(hw.szVendor))},
                {"model", HwField(hw.szDeviceModel, sizeof(hw.szDeviceModel))},
            };
            for (const auto& [name, value] : fields)
                if (!value.empty()) ZbpAddString(data, name, value.c_str(), alloc);
        });
    AVMP_LOG(2, "ThreadProcEx, data=%s", text.c_str());
}

// ---- worker ----

uint32_t CZbpMds::ThreadProcEx() {
    SendTerminalDescription();
    WBASE_MSG msg{};
    while (WaitForThreadMsg(0xFFFFFFFF, &msg) == 1) {
        do {
            if (msg.nMsgID == MDS_TIMER_MSG) HandleTimerMessage();
        } while (!IsStopRequested() && PeekMessage(&msg));
    }
    return 0;
}

void CZbpMds::HandleTimerMessage() {
    const uint32_t tick = m_tick.load() + 1000;
    m_tick = tick;
    const Held held = Services();
    WalkRecvTable(m_recvVideo, m_recvVideoLock, 2, held, tick);
    WalkRecvTable(m_recvAudio, m_recvAudioLock, 1, held, tick);
    WalkRecvTable(m_recvScreen, m_recvScreenLock, 0, held, tick);
    m_monitor.ReportMediaData(tick);
    ++m_ticksHandled;
}

void CZbpMds::WalkRecvTable(std::map<std::string, RecvEntry>& table, WBASELIB::WLock& lock, uint8_t mediaType,
                            const Held& held, uint32_t tick) {
    WBASELIB::WAutoLock guard(&lock);
    // The calls below answer into this table's entries (same thread, recursive lock) but never
    // add or remove any; a copy of the keys keeps the walk safe all the same.
    std::vector<std::string> keys;
    keys.reserve(table.size());
    for (const auto& [id, entry] : table) keys.push_back(id);
    for (const std::string& id : keys) {
        auto it = table.find(id);
        if (it == table.end()) continue;
        if (it->second.stallTimer && it->second.stallTimer->Due(tick)) {
            it->second.stallTimer->last = tick;
            const uint32_t numericId = it->second.numericId;
            if (mediaType == 2 && held.videoRenderer != nullptr)
                held.videoRenderer->GetCartonStats(numericId, id.c_str(), static_cast<IZbpMds*>(this));
            else if (mediaType == 1 && held.audio != nullptr)
                held.audio->GetCartonStats(numericId, id.c_str(), static_cast<IZbpMds*>(this));
        }
        it = table.find(id);
        if (it != table.end() && it->second.firstViewTimer && it->second.firstViewTimer->Due(tick)) {
            it->second.firstViewTimer->last = tick;
            if (held.processor != nullptr) held.processor->GetFirstViewStats(id.c_str());
        }
    }
}

// ---- orders ----

bool CZbpMds::ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) {
    if (business == nullptr) return false;
    const rapidjson::Value* msg = ZbpCpProtocol::CpCmdFind(doc, "msg");
    if (std::strcmp(business, "MDS") != 0 || id != 22000 || msg == nullptr || !msg->IsObject()) {
        AVMP_LOG(2, "ERR: ProcessBusinessCmd, Illegal cmdType %s, CmdId %d", business, id);
        return false;
    }
    const rapidjson::Value* type = ZbpCpProtocol::CpCmdFind(*msg, "msgType");
    const rapidjson::Value* seq = ZbpCpProtocol::CpCmdFind(*msg, "msgSeq");
    const rapidjson::Value* data = ZbpCpProtocol::CpCmdFind(*msg, "msgData");
    if (type == nullptr || seq == nullptr || data == nullptr) {
        AVMP_LOG(2, "ERR: ProcessBusinessCmd, lack of element !");
        return false;
    }
    const uint32_t msgType = type->IsUint() ? type->GetUint() : 0;
    const uint32_t msgSeq = seq->IsUint() ? seq->GetUint() : 0;
    const Held held = Services();
    switch (msgType) {
    case MDS_MSG_TYPE_MEDIA_DISPATCH: {
        AVMP_LOG(2, "ProcessBusinessCmd, MDS_MSG_TYPE_MEDIA_DISPATCH");
        const char* streamId = ZbpCpProtocol::CpCmdGetString(*data, "streamId");
        const char* toServer = ZbpCpProtocol::CpCmdGetString(*data, "toServer");
        // Without a media processor the order cannot be carried out, so it is not answered.
        if (held.connection == nullptr || held.processor == nullptr || streamId == nullptr || toServer == nullptr)
            return true;
        held.processor->RerequestRecvMedia(streamId, toServer);
        const std::string text = SendReport(MDS_MSG_TYPE_MEDIA_DISPATCH_REP, msgSeq,
                                            [](avcore::IZbpConnection*, rapidjson::Value& d, auto& alloc) {
                                                ZbpAddUint(d, "rspCode", 0, alloc);
                                            });
        AVMP_LOG(2, "ProcessBusinessCmd, data=%s", text.c_str());
        return true;
    }
    case MDS_MSG_TYPE_GROUP_DISPATCH: {
        AVMP_LOG(2, "ProcessBusinessCmd, MDS_MSG_TYPE_GROUP_DISPATCH");
        if (held.connection == nullptr || held.processor == nullptr) return true;
        held.processor->RerequestAllRecv();
        const std::string text = SendReport(MDS_MSG_TYPE_GROUP_DISPATCH_REP, msgSeq,
                                            [](avcore::IZbpConnection*, rapidjson::Value& d, auto& alloc) {
                                                ZbpAddUint(d, "rspCode", 0, alloc);
                                            });
        AVMP_LOG(2, "ProcessBusinessCmd, data=%s", text.c_str());
        return true;
    }
    case MDS_MSG_TYPE_SUBS_TERMINAL_RTT: {
        AVMP_LOG(2, "ProcessBusinessCmd, MDS_MSG_TYPE_SUBS_TERMINAL_RTT");
        const uint32_t interval = ZbpCpProtocol::CpCmdGetUInt(*data, "interval", 0);
        const char* streamId = ZbpCpProtocol::CpCmdGetString(*data, "streamId");
        if (streamId == nullptr) return true;
        WBASELIB::WAutoLock audioGuard(&m_recvAudioLock);
        auto audio = m_recvAudio.find(streamId);
        if (audio != m_recvAudio.end()) {
            if (held.audio != nullptr) held.audio->StartP2pRttStats(audio->second.numericId, interval * 1000u, msgSeq);
            return true;
        }
        WBASELIB::WAutoLock videoGuard(&m_recvVideoLock);
        auto video = m_recvVideo.find(streamId);
        if (video != m_recvVideo.end() && held.videoRenderer != nullptr)
            held.videoRenderer->StartP2pRttStats(video->second.numericId, interval * 1000u, msgSeq);
        return true;
    }
    default:
        AVMP_LOG(2, "CZbpMds::ProcessBusinessCmd invalid cmd: %d", id);
        return false;
    }
}

}  // namespace zbp_port

IZbpMds* CreateZbpMds() {
    std::lock_guard<std::mutex> guard(zbp_port::s_createLock);
    if (zbp_port::CZbpMds::m_pZbpMds == nullptr) zbp_port::CZbpMds::m_pZbpMds = new zbp_port::CZbpMds;
    return zbp_port::CZbpMds::m_pZbpMds;
}

void DestroyZbpMds() {
    zbp_port::CZbpMds* mds = nullptr;
    {
        std::lock_guard<std::mutex> guard(zbp_port::s_createLock);
        mds = zbp_port::CZbpMds::m_pZbpMds;
        zbp_port::CZbpMds::m_pZbpMds = nullptr;
    }
    // Outside the creation lock: Uninitialize waits for the connection's lock.
    if (mds == nullptr) return;
    mds->Uninitialize();
    delete mds;
}
