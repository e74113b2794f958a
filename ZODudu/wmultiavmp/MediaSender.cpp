#include "ZODudu/wmultiavmp/MediaSender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaHeaders.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/MediaStrConv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/sessionmanager/SessionEvent.h"

namespace wmultiavmp {

using avqos_transfer::AVQosCfgMsg;
using avqos_transfer::AVQosEncoderInfoMsg;
using avqos_transfer::AVQosState;
using avqos_transfer::IAVQosClientS;

namespace {

constexpr uint32_t kAudioDurationsMs[4] = {10, 20, 40, 60};
constexpr int32_t kScreenBufferBytes = 16384;
constexpr int32_t kVideoBufferBytes = 2097152;
constexpr uint32_t kMaxBweBitrate = 10000000;

}  // namespace

CMediaSender::CMediaSender(SESSIONTYPE type)
    : CMediaSession(SESSION_USAGE_SENDER, type),
      m_controller(std::make_unique<bitrate_controller::ZBSendSideCongestionController>(this)),
      m_buffers(new uint8_t[size_t(MEDIASENDER_QUEUE_UNITS) * MEDIASENDER_QUEUE_UNIT_BYTES]),
      m_bufferLengths(MEDIASENDER_QUEUE_UNITS, 0) {
    m_qosStateObserver = m_controller->GetQosStateObserver();
    m_feedbackObserver = m_controller->GetTransportFeedbackObserver();
    m_free.reserve(MEDIASENDER_QUEUE_UNITS);
    for (uint32_t i = MEDIASENDER_QUEUE_UNITS; i > 0; --i) m_free.push_back(i - 1);
    SetOwnThreadWait(50);
}

CMediaSender::~CMediaSender() {
    Stop();
    // A data sink keeps the sender capturing after Stop; the source must not keep a sink that
    // is about to go.
    SetDataSink(nullptr, 0);
    Detach();
    if (m_videoSource != nullptr) m_videoSource->Release();
    if (m_audioSource != nullptr) m_audioSource->Release();
    m_videoSource = nullptr;
    m_audioSource = nullptr;
}

bool CMediaSender::InitVideo(IVideoEncSource* source) {
    if (source != nullptr) source->AddRef();
    if (m_videoSource != nullptr) m_videoSource->Release();
    m_videoSource = source;
    // The settings first: the encoder reports its range to a new listener at once, and the
    // controller's first decision on it is acted on only with bandwidth adaptation known.
    ConfigBandwidthCtrl();
    if (m_videoSource != nullptr) m_videoSource->SetBandwidthAdaptationRangeChangeCallBack(this);
    return true;
}

bool CMediaSender::InitAudio(IAudioEncSource* source) {
    if (source != nullptr) source->AddRef();
    if (m_audioSource != nullptr) m_audioSource->Release();
    m_audioSource = source;
    ConfigBandwidthCtrl();
    return true;
}

void CMediaSender::EnableSend(bool enable) {
    m_sendEnabled.store(enable);
    TryCaptureDevice();
}

void CMediaSender::ConfigBandwidthCtrl() {
    IConfigCenter* config = GetConfigCenter();
    if (config == nullptr) return;
    bool on = false;
    if (config->GetBool("avcore.trans.qos.bwadp", &on) && on) m_bwAdaptation = true;
    on = false;
    if (m_bwAdaptation.load() && config->GetBool("avcore.trans.qos.bwest", &on) && on) m_bwEstimation = true;
}

bool CMediaSender::Start(uint16_t appId, const char* serverAddr, uint32_t udpPort) {
    ConfigBandwidthCtrl();
    // The base start stops first, and the stop clears the source's listener: set it after.
    const bool started = CMediaSession::Start(appId, serverAddr, udpPort);
    if (m_videoSource != nullptr) m_videoSource->SetBandwidthAdaptationRangeChangeCallBack(this);
    return started;
}

void CMediaSender::Stop() {
    if (m_mediaType == MEDIA_TYPE_SCREEN && m_videoSource != nullptr)
        m_videoSource->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_CLOSED);
    if (m_videoSource != nullptr) m_videoSource->SetBandwidthAdaptationRangeChangeCallBack(nullptr);
    CMediaSession::Stop();
    {
        WBASELIB::WAutoLock guard(&m_qosLock);
        if (m_streamReported && GetClientVersion()) {
            CGlobalInterface* global = GetGlobalInterface();
            if (global != nullptr && global->m_pZbpAv != nullptr)
                global->m_pZbpAv->NotifyStreamEvent(GetStreamId().c_str(), m_reportedWidth, m_reportedHeight, 0, 2);
        }
        m_streamReported = false;
    }
    ResetPacing();
    TryCaptureDevice();
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) {
        m_hasQosClient.store(false);
        DestroyQosClient(m_qosClient);
        m_qosClient = nullptr;
    }
}

void CMediaSender::ResetPacing() {
    m_congestionMode.store(false);
    m_checkInterval.store(100);
    m_estimatedBitrate.store(MEDIASENDER_NO_ESTIMATE_KBPS);
    WBASELIB::WAutoLock guard(&m_queueLock);
    for (uint32_t index : m_queue) m_free.push_back(index);
    m_queue.clear();
}

IAVQosClientS* CMediaSender::CreateQosClient() {
    return AVQosCreateClientS(m_mediaType, ZbUint322Str(m_channelId).c_str(), ZbUint162Str(GetSessionID()).c_str(),
                              GetConfigCenter());
}

void CMediaSender::DestroyQosClient(IAVQosClientS* client) {
    AVQosDestroyClientS(client);
}

AVQosCfgMsg CMediaSender::BuildCfgMsg(uint8_t mediaType) {
    const bool video = mediaType == MEDIA_TYPE_VIDEO;
    const AVGoodCond& good = video ? CAVAutoAdjustParam::m_VideoGoodCond : CAVAutoAdjustParam::m_AudioGoodCond;
    const AVBadCond& bad = video ? CAVAutoAdjustParam::m_VideoBadCond : CAVAutoAdjustParam::m_AudioBadCond;
    AVQosCfgMsg cfg{};
    cfg.goodFecPlr = uint8_t(good.fecplr);
    cfg.goodPlr = uint8_t(good.plr);
    cfg.goodBovr = uint8_t(good.bovr);
    cfg.goodBfecPlr = uint8_t(good.bfecplr);
    cfg.goodBplr = uint8_t(good.bplr);
    cfg.goodCount = uint8_t(good.goodcount);
    cfg.badBovr = uint8_t(bad.bovr);
    cfg.badCount = uint8_t(bad.badcount);
    return cfg;
}

void CMediaSender::SendLoginReq() {
    const uint16_t id = GetSessionID();
    const StreamServerInfo info = GetStreamServerInfo();
    AVMP_LOG(2, "SendLoginReq zbp:%d, streamid:%s, sessionid:%d", static_cast<int>(GetClientVersion()),
             info.streamId.c_str(), static_cast<int>(id));
    if (GetClientVersion()) {
        if (!info.streamId.empty())
            Writer().WriteSendLoginReqNC(info.streamId.c_str(), info.streamToken.c_str(), info.clientToken.c_str(), id);
    } else if (m_channelCheckCode != 0) {
        Writer().WriteSendLoginReq(m_channelId, m_channelCheckCode, id);
    }
}

void CMediaSender::OnLoginResult(bool accepted) {
    if (m_mediaType == MEDIA_TYPE_AUDIO || m_mediaType == MEDIA_TYPE_VIDEO) {
        if (accepted) {
            {
                WBASELIB::WAutoLock guard(&m_qosLock);
                if (m_qosClient == nullptr) {
                    IAVQosClientS* client = CreateQosClient();
                    if (client != nullptr) {
                        client->SetStmID(m_localStmId);
                        client->SetCallback(this, this);
                        client->SetStreamText(m_mediaId.c_str());
                        client->SetPeerText(GetStreamId().c_str());
                        if (GetSessionType() != SESSIONTYPE_1) client->SetNackParam(false);
                        const AVQosCfgMsg cfg = BuildCfgMsg(m_mediaType);
                        client->SendCfgMsg(&cfg);
                        m_qosClient = client;
                        m_hasQosClient.store(true);
                    }
                }
            }
            AdjustQos();
        } else {
            // A refused stream starts anew only when its owner starts it again.
            CloseSession();
        }
    }
    TryCaptureDevice();
    // The capture start told the listener the encoder's range and layers: to the new QoS client
    // and the controller now rather than at the next tick.
    ApplyEncoderNews();
    if (m_mediaType == MEDIA_TYPE_SCREEN && accepted && m_videoSource != nullptr)
        m_videoSource->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_CREATED);
}

void CMediaSender::TryCaptureDevice() {
    WBASELIB::WAutoLock guard(&m_captureLock);
    const bool want = HasDataSink() || (m_sendEnabled.load() && IsLoggedIn());
    if (want == m_capturing.load()) return;
    const uint64_t self = reinterpret_cast<uint64_t>(this);
    if (m_mediaType == MEDIA_TYPE_AUDIO) {
        if (m_audioSource != nullptr && want) {
            m_audioSource->AddDataSink(static_cast<IAudioDataSink*>(this), self);
        } else if (m_audioSource != nullptr) {
            m_audioSource->RemoveDataSink(static_cast<IAudioDataSink*>(this));
        }
    } else if (m_videoSource != nullptr && want) {
        m_videoSource->AddDataSink(static_cast<IVideoDataSink*>(this), self);
        if (m_mediaType == MEDIA_TYPE_VIDEO) m_videoSource->SetBandwidthAdaptationRangeChangeCallBack(this);
    } else if (m_videoSource != nullptr) {
        m_videoSource->RemoveDataSink(static_cast<IVideoDataSink*>(this));
        if (m_mediaType == MEDIA_TYPE_VIDEO) m_videoSource->SetBandwidthAdaptationRangeChangeCallBack(nullptr);
    }
    // Capturing is told only once the source delivers here: a caller that sees it may produce
    // at once, and its first frame (the key frame) must not go to no one.
    m_capturing.store(want);
}

void CMediaSender::OnSetDataSink() {
    TryCaptureDevice();
}

void CMediaSender::AdjustQos() {
    const uint16_t id = GetSessionID();
    ISessionManager2* manager = GetSessionManager();
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (id == 0 || manager == nullptr || m_qosClient == nullptr) return;
    SESSIONINFO info;
    const bool tcp = manager->GetSessionInfo(id, &info) == S_OK && info.bTcp != 0;
    const int k = Str2Byte(m_mediaId) == 240 ? 16 : 0;
    AVMP_LOG(2, "AdjustQos stmid[%d] bTcp[%d] k[%d]", static_cast<int>(m_localStmId), static_cast<int>(tcp), k);
    m_qosClient->SetFEC(!tcp, k, 0);
}

bool CMediaSender::Ready() const {
    return m_hasQosClient.load() && m_sendEnabled.load() && IsLoggedIn() && GetSessionID() != 0;
}

HRESULT CMediaSender::OnVideoData(uint64_t, unsigned char* data, uint32_t length, bool keyFrame) {
    if (m_mediaType == MEDIA_TYPE_SCREEN) {
        // The screen-share host keeps a packet the session could not take and sends it again.
        if (data == nullptr) return E_POINTER;
        return Writer().WriteVncDataNC(data, length, GetSessionID());
    }
    // Anything shorter than the header with its extension and one payload byte is no frame.
    if (data == nullptr || length < kVideoHeaderBytes + 1) return E_FAIL;
    const uint64_t word = ReadLE(data, kVideoHeaderBytes);
    const uint32_t n = uint32_t(word >> 61);
    if (kVideoHeaderBytes + n >= length) return E_FAIL;
    {
        WBASELIB::WAutoLock guard(&m_qosLock);
        const bool ready = Ready() && m_qosClient != nullptr;
        if (VideoHeaderV1()) {
            if (ready) m_qosClient->WriteVideoSample(data, length, keyFrame);
        } else {
            // The old header ends where the V1 header with its extension ended; the caller's
            // bytes are put back afterwards.
            uint8_t saved[kVideoHeaderBytes + 7];
            std::memcpy(saved, data, kVideoHeaderBytes + n);
            uint8_t* old = data + n + 1;
            old[0] = uint8_t(word & 0x1F);
            old[1] = uint8_t(word >> 8);
            old[2] = uint8_t(word >> 20);
            WriteLE(old + 3, uint32_t(word >> 32) & kTimestampMask, 4);
            if (ready) m_qosClient->WriteVideoSample(old, length - n - 1, keyFrame);
            std::memcpy(data, saved, kVideoHeaderBytes + n);
        }
    }
    OnMediaData(data, length);
    if (!GetClientVersion()) return S_OK;
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (!Ready()) return S_OK;
    uint16_t width = uint16_t(((word >> 8) & 0xFFF) * 8);
    uint16_t height = uint16_t(((word >> 20) & 0xFFF) * 8);
    const uint32_t largest = m_largestSize.load();
    if ((largest >> 16) != 0 && (largest & 0xFFFF) != 0) {
        width = uint16_t(largest >> 16);
        height = uint16_t(largest & 0xFFFF);
    }
    ReportStream(width, height);
    return S_OK;
}

void CMediaSender::ReportStream(uint16_t width, uint16_t height) {
    int reportType = 0;
    if (m_streamReported) {
        if (width == m_reportedWidth && height == m_reportedHeight) return;
        reportType = 1;
    }
    CGlobalInterface* global = GetGlobalInterface();
    if (global != nullptr && global->m_pZbpAv != nullptr)
        global->m_pZbpAv->NotifyStreamEvent(GetStreamId().c_str(), width, height, 0, reportType);
    m_streamReported = true;
    m_reportedWidth = width;
    m_reportedHeight = height;
}

uint8_t CMediaSender::AudioFormatCode(unsigned codecId, uint32_t rateBps) {
    switch (codecId) {
        case 1: return 1;
        case 2:
            if (rateBps <= 8000) return 4;
            if (rateBps <= 12000) return 5;
            if (rateBps <= 24000) return 6;
            if (rateBps <= 32000) return 7;
            return 6;
        case 3:
            if (rateBps <= 7200) return 8;
            if (rateBps <= 13200) return 9;
            if (rateBps <= 18800) return 10;
            return 11;
        default: return MEDIASENDER_AUDIO_FORMAT_UNKNOWN;
    }
}

void CMediaSender::OnAudioData(unsigned char* data, uint32_t length, uint64_t) {
    if (data == nullptr || length < kAudioHeaderBytes + 1) return;
    const uint64_t value = ReadLE(data, kAudioHeaderBytes);
    const uint32_t n = uint32_t(value >> 45) & 7;
    if (kAudioHeaderBytes + n >= length) return;
    const uint32_t duration = kAudioDurationsMs[(value >> 43) & 3];
    {
        WBASELIB::WAutoLock guard(&m_qosLock);
        const bool ready = Ready() && m_qosClient != nullptr;
        if (AudioHeaderV1()) {
            if (ready) m_qosClient->WriteAudioSample(data, length, duration);
        } else {
            uint8_t saved[kAudioHeaderBytes + 7];
            std::memcpy(saved, data, kAudioHeaderBytes + n);
            const uint32_t payload = length - kAudioHeaderBytes - n;
            uint8_t* old = data + n;
            old[0] = AudioFormatCode(unsigned(value & 0xF), uint32_t(uint64_t(payload) * 8000 / duration));
            old[1] = uint8_t(duration);
            WriteLE(old + 2, uint32_t(value >> 16) & kTimestampMask, 4);
            if (ready) m_qosClient->WriteAudioSample(old, length - n, duration);
            std::memcpy(data, saved, kAudioHeaderBytes + n);
        }
    }
    OnMediaData(data, length);
}

void CMediaSender::OnQosData(const uint8_t* data, uint32_t length, const char*, const char*) {
    if (GetClientVersion()) {
        Writer().WriteQosDataNC(data, length, GetSessionID());
    } else {
        Writer().WriteQosData(data, length, GetSessionID());
    }
}

void CMediaSender::OnDataUnit(uint8_t, const uint8_t* data, uint32_t length, const char*, const char*) {
    if (data == nullptr) return;
    // A unit longer than a queue buffer (data units reach 1399 bytes) cannot be queued: it goes
    // at once rather than overrunning the buffer.
    if (!m_congestionMode.load() || length > MEDIASENDER_QUEUE_UNIT_BYTES) {
        RelSendData(data, length);
        return;
    }
    WBASELIB::WAutoLock guard(&m_queueLock);
    if (m_free.empty()) {
        AVMP_LOG(2, "ERR:no free buff!");
        return;
    }
    const uint32_t index = m_free.back();
    m_free.pop_back();
    std::memcpy(&m_buffers[size_t(index) * MEDIASENDER_QUEUE_UNIT_BYTES], data, length);
    m_bufferLengths[index] = length;
    m_queue.push_back(index);
}

void CMediaSender::RelSendData(const uint8_t* data, uint32_t length) {
    const uint16_t id = GetSessionID();
    if (GetClientVersion()) {
        Writer().WriteAVDataNC(data, length, id);
    } else {
        Writer().WriteAVData(data, length, id);
    }
    if (!m_bwEstimation.load() || m_feedbackObserver == nullptr || length < 4) return;
    const uint16_t sequence = uint16_t(data[2] | (data[3] << 8));
    WBASELIB::WAutoLock guard(&m_qosLock);
    m_feedbackObserver->AddPacket(Str2ZbUint32(GetStreamId()), sequence, length, bitrate_controller::PacedPacketInfo{});
}

uint32_t CMediaSender::PacingBudget(uint32_t queued, uint32_t bitrateKbps, uint32_t elapsedMs) {
    if (bitrateKbps == 0) return 0;
    const double factor = std::max(1.0, double(queued) * 16.0 / double(bitrateKbps));
    return uint32_t(factor * double(elapsedMs) * double(bitrateKbps) * 0.125);
}

void CMediaSender::SendMsgData() {
    ApplyEncoderNews();
    // The window start before the clock: the controller's thread may restart the window at any
    // moment, and a start read after the clock could lie ahead of it (a wrapped, huge elapsed
    // time that would release the whole queue at once).
    const uint32_t start = m_windowStart.load();
    const uint32_t now = WBASELIB::timeGetTime();
    const uint32_t elapsed = now - start;
    uint32_t queued = 0;
    {
        WBASELIB::WAutoLock guard(&m_queueLock);
        queued = uint32_t(m_queue.size());
    }
    const uint32_t budget = PacingBudget(queued, m_estimatedBitrate.load(), elapsed);
    std::array<uint8_t, MEDIASENDER_QUEUE_UNIT_BYTES> unit;
    while (m_bytesSent.load() < budget) {
        uint32_t length = 0;
        {
            WBASELIB::WAutoLock guard(&m_queueLock);
            if (m_queue.empty()) break;
            const uint32_t index = m_queue.front();
            m_queue.pop_front();
            length = m_bufferLengths[index];
            std::memcpy(unit.data(), &m_buffers[size_t(index) * MEDIASENDER_QUEUE_UNIT_BYTES], length);
            m_free.push_back(index);
        }
        RelSendData(unit.data(), length);
        m_bytesSent.fetch_add(length);
    }
    if (elapsed >= m_checkInterval.load()) {
        m_bytesSent.store(0);
        m_windowStart.store(now);
    }
}

void CMediaSender::OnRecvEstimatedBitrate(uint32_t kbps) {
    const uint32_t value = kbps + 32;
    if (value == m_estimatedBitrate.load()) return;
    m_estimatedBitrate.store(value);
    m_windowStart.store(WBASELIB::timeGetTime());
    m_bytesSent.store(0);
    if (value >= 10000) {
        m_congestionMode.store(false);
        SetOwnThreadWait(50);
        m_checkInterval.store(20);
    } else {
        m_congestionMode.store(true);
        SetOwnThreadWait(3);
        m_checkInterval.store(value <= 248 ? 200 : std::max<uint32_t>(20, 50000 / value));
    }
    AVMP_LOG(2, "OnRecvEstimatedBitrate,m_bCongestionCtrl=%d,m_dwBitrate=%d,m_dwCheckInterval=%d",
             static_cast<int>(m_congestionMode.load()), static_cast<int>(value),
             static_cast<int>(m_checkInterval.load()));
}

void CMediaSender::OnNetworkChanged(uint32_t targetBitrateBps, uint32_t bitrateBps, uint8_t, uint32_t) {
    if (m_mediaType == MEDIA_TYPE_VIDEO) s_lastVideoTarget.store(targetBitrateBps, std::memory_order_relaxed);
    if (!m_bwAdaptation.load()) return;
    uint32_t rate = targetBitrateBps / 100 * 93;
    int k = 4;
    int r = 0;
    {
        WBASELIB::WAutoLock guard(&m_qosLock);
        if (m_qosClient != nullptr) m_qosClient->GetFecParam(&k, &r);
    }
    if (k == 0) k = 4;
    if (m_videoSource != nullptr)
        m_videoSource->SetVideoBitRate(k + r != 0 ? uint32_t(uint64_t(rate) * uint32_t(k) / uint32_t(k + r)) : 0);
    if (m_audioSource != nullptr) m_audioSource->SetParam(AUDIO_ENC_PARAM_BITRATE, &rate, sizeof(rate));
    if (m_mediaType == MEDIA_TYPE_VIDEO && m_bwEstimation.load()) OnRecvEstimatedBitrate(bitrateBps / 1000);
}

void CMediaSender::OnP2pRttMsg(const char* owner, uint32_t delayMs, uint16_t reverseValue, uint8_t hopCount,
                               const std::vector<uint16_t>& rtts, const char* identifier, uint8_t reverseFlag) {
    if (m_mds == nullptr) return;
    std::vector<uint16_t> copy(rtts);
    m_mds->OnP2pRttMsg(owner, delayMs, reverseValue, hopCount, copy.empty() ? nullptr : copy.data(), identifier,
                       reverseFlag);
}

AVQosState CMediaSender::StateForController(const AVQosState& state) {
    AVQosState copy = state;
    if (!(int64_t(state.dwBackOvr) > CAVAutoAdjustParam::m_VideoBadCond.bovr)) copy.dwBackFecLossRate = 0;
    return copy;
}

void CMediaSender::OnQosState(const AVQosState& state, const char*, const char*) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosStateObserver != nullptr) m_qosStateObserver->OnQosState(StateForController(state));
    if (m_controller) m_controller->OnRttUpdate(state.dwRtt, 0);
}

void CMediaSender::OnVideoWndSize(uint16_t width, uint16_t height, const char*, const char*) {
    if (m_winSizeAdaptive && m_videoSource != nullptr) m_videoSource->AdjustVideoParamByWndSize(width, height);
}

int CMediaSender::GetVideoEncBitrate(uint32_t* bitRate, uint32_t* frameRate) {
    if (m_videoSource == nullptr) return int(E_FAIL);
    Video_Param param{};
    param.EncParam.cTemporalLayerNum = 1;
    param.EncParam.cSpatialLayerNum = 1;
    param.EncParam.cQualityLayerNum = 1;
    m_videoSource->GetParam(&param);
    if (bitRate != nullptr) *bitRate = uint32_t(param.EncParam.nBitRate);
    if (frameRate != nullptr) *frameRate = uint32_t(param.EncParam.nFrameRate);
    return 0;
}

void CMediaSender::OnTransportFeedback(const uint8_t* data, uint32_t length, const char*, const char*) {
    if (m_feedbackObserver == nullptr || !m_bwEstimation.load() || data == nullptr) return;
    bitrate_controller::ZBTransportFeedback feedback;
    if (!feedback.Parse(data, length)) return;
    if (m_mediaType == MEDIA_TYPE_VIDEO) s_videoFeedbacks.fetch_add(1, std::memory_order_relaxed);
    WBASELIB::WAutoLock guard(&m_qosLock);
    m_feedbackObserver->OnTransportFeedback(feedback);
}

void CMediaSender::OnKeyframeRequest(const uint8_t*, uint32_t, const char*, const char*) {
    if (m_videoSource != nullptr) m_videoSource->ForceEncodeVideoKeyFrame();
}

void CMediaSender::OnSvcDecodeAbility(bool support) {
    if (m_videoSource != nullptr) m_videoSource->EnableSvcEncode(support);
}

int CMediaSender::OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t, uint32_t) {
    // Called with the encoder's lock held: recorded only, applied on the tick.
    std::lock_guard<std::mutex> guard(m_listenerLock);
    m_pendingMinBitrate = minBitrate;
    m_rangePending = true;
    return 0;
}

void CMediaSender::ApplyEncoderNews() {
    bool rangePending = false;
    bool infoPending = false;
    uint32_t minBitrate = 0;
    AVQosEncoderInfoMsg info{};
    WBASELIB::WAutoLock guard(&m_qosLock);
    {
        std::lock_guard<std::mutex> news(m_listenerLock);
        rangePending = m_rangePending;
        minBitrate = m_pendingMinBitrate;
        m_rangePending = false;
        // The layers wait for a QoS client to tell them to.
        infoPending = m_infoPending && m_qosClient != nullptr;
        info = m_pendingInfo;
        if (infoPending) m_infoPending = false;
    }
    if (rangePending)
        m_controller->SetBweBitrates(int32_t(minBitrate), int32_t(kMaxBweBitrate), int32_t(kMaxBweBitrate));
    if (infoPending) {
        m_encoderInfo = info;
        m_qosClient->SendEncoderInfoMsg(&m_encoderInfo);
        m_encoderInfoTime = WBASELIB::timeGetTime();
    }
}

AVQosEncoderInfoMsg CMediaSender::BuildEncoderInfo(const Video_Encoder_Param& param) {
    AVQosEncoderInfoMsg info{};
    info.layers = uint16_t(((param.cTemporalLayerNum & 7u) << 4) | ((param.cSpatialLayerNum & 7u) << 7) |
                           ((param.cQualityLayerNum & 0xFu) << 10));
    uint32_t cumulative = 0;
    for (int i = 0; i < 8; ++i) {
        info.widths[i] = param.svcInfo.wWidth[i];
        info.heights[i] = param.svcInfo.wHeight[i];
        cumulative += param.svcInfo.dwBitrate[i] / 1000;
        info.bitrates[i] = uint16_t(cumulative);
    }
    return info;
}

int CMediaSender::OnEncoderParamChange(const Video_Encoder_Param& param) {
    const AVQosEncoderInfoMsg info = BuildEncoderInfo(param);
    const int spatial = std::min<int>(param.cSpatialLayerNum, 8);
    uint16_t largestWidth = 0;
    uint16_t largestHeight = 0;
    std::string layers;
    for (int i = 0; i < spatial; ++i) {
        const uint16_t w = param.svcInfo.wWidth[i];
        const uint16_t h = param.svcInfo.wHeight[i];
        if (w > largestWidth || h > largestHeight) {
            largestWidth = w;
            largestHeight = h;
        }
        char item[96];
        std::snprintf(item, sizeof(item), "[level=%d,br=%d,wh=%dx%d], ", i + 1, int(info.bitrates[i]), int(w), int(h));
        layers += item;
    }
    AVMP_LOG(2, "SendSvcInfo,TLayer=%d=,SLayer=%d, linfo %s", int(param.cTemporalLayerNum),
             int(param.cSpatialLayerNum), layers.c_str());
    // Called with the encoder's lock held: recorded only, sent on the tick.
    m_largestSize.store(uint32_t(largestWidth) << 16 | largestHeight);
    std::lock_guard<std::mutex> guard(m_listenerLock);
    m_pendingInfo = info;
    m_infoPending = true;
    return 0;
}

void CMediaSender::OnSessionCreated(uint16_t sessionId) {
    if (m_mediaType != MEDIA_TYPE_AUDIO && sessionId == GetSessionID()) {
        ISessionManager2* manager = GetSessionManager();
        const int32_t value = m_mediaType == MEDIA_TYPE_SCREEN ? kScreenBufferBytes : kVideoBufferBytes;
        if (manager != nullptr) {
            const int32_t params[2] = {SESSION_PARAM_SO_SNDBUF, SESSION_PARAM_SEND_BUFFER};
            const char* lines[2] = {"OnSessionCreated stmid[%d] socket buff[%d,%d] return[%d,%d]",
                                    "OnSessionCreated stmid[%d] buff[%d,%d] return[%d,%d]"};
            for (int i = 0; i < 2; ++i) {
                const HRESULT set =
                    manager->SetSessionParam(sessionId, params[i], reinterpret_cast<const char*>(&value), sizeof(value));
                int32_t readBack = 0;
                int32_t length = sizeof(readBack);
                const HRESULT get =
                    manager->GetSessionParam(sessionId, params[i], reinterpret_cast<char*>(&readBack), &length);
                AVMP_LOG(2, lines[i], static_cast<int>(m_localStmId), static_cast<int>(readBack),
                         static_cast<int>(length), static_cast<int>(set), static_cast<int>(get));
            }
        }
    }
    AdjustQos();
    CMediaSession::OnSessionCreated(sessionId);
}

void CMediaSender::OnSessionReconnected(uint16_t sessionId) {
    AdjustQos();
    CMediaSession::OnSessionReconnected(sessionId);
}

void CMediaSender::OnSessionClosed(uint16_t sessionId) {
    CMediaSession::OnSessionClosed(sessionId);
    // Read by the media paths; the base session has already given the session up.
    CMediaSession::MarkLoggedOut();
}

void CMediaSender::OnSessionSend(uint16_t) {
    if (m_mediaType == MEDIA_TYPE_SCREEN && m_videoSource != nullptr)
        m_videoSource->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_SEND);
}

void CMediaSender::OnNetAVData(const uint8_t* data, uint32_t length) {
    if (m_mediaType == MEDIA_TYPE_SCREEN && m_videoSource != nullptr)
        m_videoSource->OnSenderNotify(const_cast<uint8_t*>(data), length, ENC_SOURCE_NOTIFY_DATA);
}

void CMediaSender::OnNetQosData(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient == nullptr) return;
    m_qosClient->WriteQosData(data, length, ZbUint322Str(m_channelId).c_str(), ZbUint162Str(GetSessionID()).c_str());
}

bool CMediaSender::GetQosState(AVQosState* state) {
    if (state == nullptr) return false;
    *state = AVQosState{};
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient == nullptr) return false;
    m_qosClient->GetQosState(state);
    return true;
}

void CMediaSender::ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation) {
    WBASELIB::WAutoLock guard(&m_qosLock);
    if (m_qosClient != nullptr) m_qosClient->ReportQosInfo(lossRate, rtt, deviation);
}

uint32_t CMediaSender::QueuedUnits() {
    WBASELIB::WAutoLock guard(&m_queueLock);
    return uint32_t(m_queue.size());
}

uint64_t CMediaSender::OutstandingBytes() {
    WBASELIB::WAutoLock guard(&m_qosLock);
    return m_controller->GetOutstandingBytes();
}

uint32_t CMediaSender::FreeUnits() {
    WBASELIB::WAutoLock guard(&m_queueLock);
    return uint32_t(m_free.size());
}

}  // namespace wmultiavmp
