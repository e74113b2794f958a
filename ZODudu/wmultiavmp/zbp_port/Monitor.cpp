#include "ZODudu/wmultiavmp/zbp_port/Monitor.h"

#include <vector>

#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace zbp_port {

namespace {

constexpr HRESULT kMonitorFail = static_cast<HRESULT>(0x80004005);

// Bytes counted between two readings of a 32-bit counter that may have wrapped.
uint32_t CounterDelta(uint32_t previous, uint32_t current) {
    return current >= previous ? current - previous : 0xFFFFFFFFu - previous + current;
}

}  // namespace

CMonitor::CMonitor() { m_streams.max_load_factor(1.0f); }

CMonitor::~CMonitor() {
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_sinks.clear();
    }
    Stop();
}

HRESULT CMonitor::QueryInterface(REFIID, void** ppv) {
    if (ppv != nullptr) *ppv = nullptr;
    return kMonitorFail;
}

HRESULT CMonitor::AddMonitorDataSink(IMonitorDataSink* sink, uint64_t user) {
    AVMP_LOG(2, "Call Interface CMonitor::AddMonitorDataSink pSink[%p]\n", static_cast<void*>(sink));
    if (sink == nullptr) {
        AVMP_LOG(2, "pSink is NULL, AddMonitorDataSink failed!");
        return kMonitorFail;
    }
    WBASELIB::WAutoLock guard(&m_sinkLock);
    for (const auto& entry : m_sinks)
        if (entry.first == sink) return S_OK;
    m_sinks.emplace_back(sink, user);
    return S_OK;
}

HRESULT CMonitor::RemoveMonitorDataSink(IMonitorDataSink* sink) {
    AVMP_LOG(2, "Call Interface CMonitor::RemoveMonitorDataSink pSink[%p]\n", static_cast<void*>(sink));
    WBASELIB::WAutoLock guard(&m_sinkLock);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == sink) {
            m_sinks.erase(it);
            break;
        }
    }
    return S_OK;
}

int32_t CMonitor::GetNetCardtype() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    ISessionManager2* manager = nullptr;
    if (m_factory == nullptr ||
        FAILED(m_factory->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&manager))) ||
        manager == nullptr) {
        AVMP_LOG(2, "QueryInterface IID_ISessionManager2 Component failed.\n");
        return 0;
    }
    const uint16_t type = manager->GetNetcardType();
    manager->Release();
    return type;
}

HRESULT CMonitor::Start(IComponentFactory* factory, IMultiAVMP* processor) {
    if (factory == nullptr) return kMonitorFail;
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_processor = processor;
    factory->AddRef();
    if (m_factory != nullptr) m_factory->Release();
    m_factory = factory;
    if (m_network != nullptr) m_network->Release();
    m_network = nullptr;
    IWNetwork* network = nullptr;
    const HRESULT hr = factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&network));
    if (FAILED(hr) || network == nullptr) {
        AVMP_LOG(2, "QueryInterface IID_IWNetwork Component failed.\n");
        return FAILED(hr) ? hr : kMonitorFail;
    }
    m_network = network;
    m_prevTime = WBASELIB::timeGetTime();
    return S_OK;
}

HRESULT CMonitor::Stop() {
    ClearStreams(2);
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (m_network != nullptr) m_network->Release();
    m_network = nullptr;
    if (m_factory != nullptr) m_factory->Release();
    m_factory = nullptr;
    m_processor = nullptr;
    return S_OK;
}

HRESULT CMonitor::SetLocalInfo(const char* userId, const char* groupId) {
    WBASELIB::WAutoLock guard(&m_stateLock);
    m_userId = userId != nullptr ? userId : "";
    m_groupId = groupId != nullptr ? groupId : "";
    return S_OK;
}

HRESULT CMonitor::AddMediaStreamInfo(uint32_t numericId, const char* userId, uint8_t mediaType, const char* mediaId,
                                     uint8_t direction, uint32_t value, IVideoDevice* device) {
    WBASELIB::WAutoLock guard(&m_streamLock);
    if (m_streams.count(numericId) != 0) return S_OK;
    StreamEntry entry;
    entry.userId = userId != nullptr ? userId : "";
    entry.mediaType = mediaType;
    entry.mediaId = mediaId != nullptr ? mediaId : "";
    entry.direction = direction;
    entry.value = value;
    entry.device = device;
    if (device != nullptr) device->AddRef();
    m_streams.emplace(numericId, std::move(entry));
    return S_OK;
}

HRESULT CMonitor::RmvMediaStreamInfo(uint32_t numericId) {
    WBASELIB::WAutoLock guard(&m_streamLock);
    auto it = m_streams.find(numericId);
    if (it == m_streams.end()) return S_OK;
    if (it->second.device != nullptr) it->second.device->Release();
    m_streams.erase(it);
    return S_OK;
}

HRESULT CMonitor::ClearMediaStreamInfo(uint32_t direction) {
    ClearStreams(direction);
    return S_OK;
}

void CMonitor::ClearStreams(uint32_t direction) {
    WBASELIB::WAutoLock guard(&m_streamLock);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if (direction == 2 || it->second.direction == direction) {
            if (it->second.device != nullptr) it->second.device->Release();
            it = m_streams.erase(it);
        } else {
            ++it;
        }
    }
}

void CMonitor::SendToSinks(const char* text, const char* category) {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    for (const auto& [sink, user] : m_sinks) sink->OnMonitorData(text, category, user);
}

void CMonitor::ReportBitRates(uint32_t now) {
    NetworkStat tcp{}, udp{};
    uint32_t previousTime = 0;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        // Without a socket layer there is nothing to measure: no line, nothing stored.
        if (m_network == nullptr) return;
        m_network->GetNetworkStat(&tcp, &udp);
        previousTime = m_prevTime;
        m_prevTime = now;
    }
    const int32_t dt = static_cast<int32_t>(now - previousTime);
    if (dt >= 1) {
        const double ms = dt;
        const double udpSent = CounterDelta(m_prevUdpSent, udp.nSendBytes);
        const double tcpSent = CounterDelta(m_prevTcpSent, tcp.nSendBytes);
        const double udpRecv = CounterDelta(m_prevUdpRecv, udp.nRecvBytes);
        const double tcpRecv = CounterDelta(m_prevTcpRecv, tcp.nRecvBytes);
        ZbMeeting::LogJson json;
        json.StartObject();
        json.AddString("title", "nbr");
        json.AddDouble("usb", udpSent * 8 / ms);
        json.AddDouble("tsb", tcpSent * 8 / ms);
        json.AddDouble("totsb", (udpSent + tcpSent) * 8 / ms);
        json.AddDouble("urb", udpRecv * 8 / ms);
        json.AddDouble("trb", tcpRecv * 8 / ms);
        json.AddDouble("totrb", (udpRecv + tcpRecv) * 8 / ms);
        json.EndObject();
        SendToSinks(json.ToString(), "wbr");
    }
    m_prevTcpSent = tcp.nSendBytes;
    m_prevTcpRecv = tcp.nRecvBytes;
    m_prevUdpSent = udp.nSendBytes;
    m_prevUdpRecv = udp.nRecvBytes;
}

void CMonitor::ReportMediaData(uint32_t now) {
    ReportBitRates(now);
    IMultiAVMP* processor = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        processor = m_processor;
    }
    // The figures are asked for with no lock held: the media processor registers its streams
    // while it holds its own locks, which it takes again to answer. The devices are held for
    // the walk.
    std::vector<StreamEntry> streams;
    {
        WBASELIB::WAutoLock guard(&m_streamLock);
        streams.reserve(m_streams.size());
        for (const auto& [id, entry] : m_streams) {
            streams.push_back(entry);
            if (entry.device != nullptr) entry.device->AddRef();
        }
    }
    for (const StreamEntry& entry : streams) {
        if (entry.direction == 1) {
            if (processor == nullptr) continue;
            uint32_t lossRate = 0, rtt = 0, jitter = 0, frameRate = 0, kbps = 0;
            processor->ReportRecvQosInfo(entry.userId.c_str(), entry.mediaType, entry.mediaId.c_str(), &lossRate,
                                         &rtt, &jitter, &frameRate, &kbps);
            ZbMeeting::LogJson json;
            json.StartObject();
            json.AddString("title", "rqos");
            json.AddString("suid", entry.userId.c_str());
            json.AddInt("mt", static_cast<int32_t>(entry.mediaType));
            json.AddString("mID", entry.mediaId.c_str());
            json.AddInt("frmr", frameRate);
            json.AddInt("br", kbps);
            json.AddInt("pktlr", lossRate);
            json.AddInt("rtt", rtt);
            json.AddInt("jitter", jitter);
            json.EndObject();
            SendToSinks(json.ToString(), "qos");
        } else if (entry.direction == 0) {
            if (processor != nullptr) {
                uint32_t lossRate = 0, rtt = 0, jitter = 0;
                processor->ReportSendQosInfo(entry.mediaType, entry.mediaId.c_str(), &lossRate, &rtt, &jitter);
                ZbMeeting::LogJson json;
                json.StartObject();
                json.AddString("title", "sqos");
                json.AddInt("mt", static_cast<int32_t>(entry.mediaType));
                json.AddString("mID", entry.mediaId.c_str());
                json.AddInt("pktlr", lossRate);
                json.AddInt("rtt", rtt);
                json.AddInt("jitter", jitter);
                json.EndObject();
                SendToSinks(json.ToString(), "qos");
            }
            if (entry.mediaType == 2 && entry.device != nullptr) {
                uint32_t frameRate = 0, bitRate = 0, width = 0, height = 0, x = 0, y = 0;
                entry.device->ReportSendVideoInfo(&frameRate, &bitRate, &width, &height, &x, &y);
                ZbMeeting::LogJson json;
                json.StartObject();
                json.AddString("title", "vei");
                json.AddInt("mt", 2);
                json.AddString("mID", entry.mediaId.c_str());
                json.AddInt("frmr", frameRate);
                json.AddInt("br", bitRate);
                json.AddInt("vw", width);
                json.AddInt("vh", height);
                json.AddBool("svc", (x | y) > 1);
                json.EndObject();
                SendToSinks(json.ToString(), "info");
            }
        }
    }
    for (const StreamEntry& entry : streams)
        if (entry.device != nullptr) entry.device->Release();
}

size_t CMonitor::StreamCount() {
    WBASELIB::WAutoLock guard(&m_streamLock);
    return m_streams.size();
}

size_t CMonitor::SinkCount() {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    return m_sinks.size();
}

std::string CMonitor::LocalUserId() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    return m_userId;
}

std::string CMonitor::LocalGroupId() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    return m_groupId;
}

}  // namespace zbp_port
