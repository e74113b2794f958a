#include "ZODudu/avqostransfer/AVQosClientR.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/avqostransfer/QosStatsJson.h"
#include "framecore/base/WTime.h"

namespace avqos_transfer {

CAVQosClientR::CAVQosClientR(uint8_t mediaType, const std::string& cid, const std::string& sid,
                             IAVQosMsgCallback* msgCallback, bool svcDecode)
    : m_cid(cid),
      m_sid(sid),
      m_mediaType(mediaType),
      m_msgCallback(msgCallback),
      m_unpacker(svcDecode),
      m_decoder(std::make_unique<WFecDecoder>(WFecDecoder::kMaxSlots)),
      m_svcDecode(svcDecode) {
    m_parser.Init(this);
    m_parser.SetCallback(msgCallback);
    m_unpacker.SetCallback(this);
    m_decoder->SetCallback(this);
    m_decoder->SetNACKParam(false, mediaType == kQosAudio ? 1 : 5);
}

CAVQosClientR::~CAVQosClientR() {
    m_parser.Release();
    WBASELIB::WAutoLock lock(&m_lock);
    m_decoder->Destroy();
    m_decoder.reset();
}

int32_t CAVQosClientR::SetCallback(IAVQosMsgCallback* msgCallback, IAVQosSampleCallback* sampleCallback) {
    if (!msgCallback) return kQosPointer;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_msgCallback = msgCallback;
        m_sampleCallback = sampleCallback;
        m_parser.SetCallback(msgCallback);
    }
    const uint8_t flag = m_svcDecode ? 1 : 0;
    m_parser.WriteSupportSvcDecodeMsg(&flag, m_cid.c_str(), m_sid.c_str());
    return kQosOk;
}

int32_t CAVQosClientR::Parse(const uint8_t* data, uint32_t length) {
    if (!data || length == 0) return kQosPointer;
    // Handlers may change a record in place (echoes); the caller's bytes stay as they are.
    std::vector<uint8_t> copy(data, data + length);
    m_parser.Parse(copy.data(), length, m_cid.c_str(), m_sid.c_str());
    return kQosOk;
}

int32_t CAVQosClientR::WriteDataUnit(const uint8_t* data, uint32_t length) { return Parse(data, length); }

int32_t CAVQosClientR::WriteQosData(const uint8_t* data, uint32_t length) {
    const int32_t result = Parse(data, length);
    // What waited long enough is handed on even when no unit comes: at the peer's next message
    // (RTT echoes come twice a second), in the caller's thread like every sample, never from
    // the timer.
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_decoder) m_decoder->Poll(WBASELIB::GetTickCount());
    return result;
}

int32_t CAVQosClientR::GetQosState(AVQosState* state) {
    if (!state) return kQosPointer;
    WBASELIB::WAutoLock lock(&m_lock);
    *state = m_state;
    return kQosOk;
}

int32_t CAVQosClientR::GetProperty(int* mediaType, char* cid, int cidSize, char* sid, int sidSize) {
    if (mediaType) *mediaType = m_mediaType;
    if (cid && cidSize > 0) strncpy(cid, m_cid.c_str(), size_t(cidSize));
    if (sid && sidSize > 0) strncpy(sid, m_sid.c_str(), size_t(sidSize));
    return kQosOk;
}

int32_t CAVQosClientR::SetVideoWndSize(uint16_t width, uint16_t height) {
    m_parser.WriteVideoWndWidth(width, height, m_cid.c_str(), m_sid.c_str());
    return kQosOk;
}

void CAVQosClientR::SetStmID(uint32_t id) {
    m_stmid = id;
    WBASELIB::WAutoLock lock(&m_lock);
    m_unpacker.SetStmID(id);
    m_decoder->SetStreamId(int(id));
    m_lossState.SetStmID(id);
}

void CAVQosClientR::SetNackParam(bool on) {
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_nack = on;
        m_decoder->SetNACKParam(on, m_mediaType == kQosAudio ? 1 : 5);
    }
    AVQOS_LOG("INF::CAVQosClientR::SetNackParam NACK enable[%d] media type %d,stmid[%d]", int(on), int(m_mediaType),
              int(m_stmid.load()));
}

void CAVQosClientR::ProcessReverseTimestamp(uint32_t timestamp, uint32_t value, const char* identifier,
                                            uint32_t flag) {
    AVQosDelayMsg delay;
    delay.hopCount = 0;
    delay.reverseTimestamp = uint16_t(timestamp);
    delay.reverseValue = uint16_t(value);
    delay.reverseFlag = uint8_t(flag);
    if (identifier) delay.identifier = identifier;
    delay.rtts.push_back(uint16_t(m_rtt.GetLastRtt()));
    m_parser.WriteDelayMsg(delay, m_cid.c_str(), m_sid.c_str());
}

void CAVQosClientR::OnReverseForceEncodeVideoKeyframe() {
    const AVQosKeyframeMsg msg{0, WBASELIB::GetTickCount()};
    m_parser.WriteKeyframeRequest(&msg, m_cid.c_str(), m_sid.c_str());
    AVQOS_LOG("OnReverseForceEncodeVideoKeyframe [%s,%s]", m_cid.c_str(), m_sid.c_str());
}

void CAVQosClientR::OnReverseEncChanged(bool svc) {
    if (!m_svcDecode || svc) return;
    WBASELIB::WAutoLock lock(&m_lock);
    m_svcCount = kSvcRepeatFrom;
}

void CAVQosClientR::SetStreamText(const char* text) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_streamText = text ? text : "";
}

void CAVQosClientR::ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate,
                                  uint32_t* kbps) {
    if (!lossRate || !rtt || !deviation || !frameRate || !kbps) return;
    *lossRate = m_lossRate.load();
    *rtt = uint32_t(std::max<int64_t>(m_rtt.GetAvgRttMs(), 0));  // -1: none measured
    *deviation = m_maxDeviation.load();
    *frameRate = m_frameRate.load();
    *kbps = m_kbps.load();
}

uint32_t CAVQosClientR::SvcRepeatCount() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_svcCount;
}

void CAVQosClientR::SendPendingNacks() {
    NACK_MESSAGE items[WFecDecoder::kMaxNackItems];
    int count = 0;
    m_decoder->GetNACKMessages(reinterpret_cast<uint8_t*>(items), &count);
    if (count > 0) m_parser.WriteNackRequest(items, uint32_t(count), m_cid.c_str(), m_sid.c_str());
}

void CAVQosClientR::OnDataUnit(uint8_t k, uint8_t r, uint16_t sequence, const uint8_t* frames, uint32_t frameCount,
                               uint32_t frameLength, const char* cid, const char* sid) {
    if (frameLength < kMinFrameLen || frameLength > kMaxFrameLen) {
        AVQOS_LOG("ERR:CAVQosClientR::OnDataUnit stmid[%d] Recieved Invalid FrameLen = %d,\t\t\t\tFrames = "
                  "%d,FromID = %s,FromParam = %s.\n",
                  int(m_stmid.load()), int(frameLength), int(frameCount), cid, sid);
        return;
    }
    const uint32_t t = WBASELIB::GetTickCount();
    if (m_mediaType == kQosVideo) m_feedback.IncomingPacket(sequence, int64_t(WBASELIB::GetTickCount64()));
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_firstUnit) {
        m_firstUnit = false;
        m_lastStateTime = t;
    }
    m_lossState.OnReceivePacket(sequence, frameLength * frameCount);
    const int capacity = m_mediaType == kQosAudio ? int(frameLength) - 2 : 1000;
    // The unit's parameters are those of the packets it carries; the decoder keeps the older
    // groups with theirs until they are handed on.
    if (!m_decoder->SetFECParam(k, r, k, capacity)) return;
    for (uint32_t i = 0; i < frameCount; ++i) {
        m_decoder->Write(frames + size_t(i) * frameLength, int(frameLength), t, frameCount == 1 ? int(sequence) : -1);
        if (m_nack) SendPendingNacks();
    }
}

void CAVQosClientR::OnFrameCallback(const uint8_t* payload, int length, uint16_t group, uint16_t index) {
    if (m_mediaType == kQosAudio) {
        ++m_frames;
        m_bytes += uint64_t(length);
        if (length > 999) AVQOS_LOG("OnFrameCallback invalid AudioData len:%d", length);
        if (m_sampleCallback)
            m_sampleCallback->OnAudioSample(payload, uint32_t(length), m_cid.c_str(), m_sid.c_str());
        return;
    }
    // The decoder delivers the source packets in order and passes over only what it gave up
    // on. A skipped packet may have held whole frames, which the segments of the next ones do
    // not show: without this the frames after the gap would go on to the decoder, and no key
    // frame would be asked for. A window restart (a sender starting its groups over) restarts
    // the order.
    if (m_restarts != m_decoder->Restarts()) {
        m_restarts = m_decoder->Restarts();
        m_nextK = 0;
    }
    if (m_nextK != 0 && (group != m_nextGroup || index != m_nextIndex)) m_unpacker.MarkLost();
    m_nextK = uint8_t(m_decoder->DeliveringK());
    m_nextIndex = uint16_t(index + 1);
    m_nextGroup = group;
    if (m_nextIndex >= m_nextK) {
        m_nextIndex = 0;
        m_nextGroup = uint16_t((group + 1) % kFecGroupCount);
    }
    m_unpacker.WriteFrame(payload, length);
}

void CAVQosClientR::OnSample(bool, const uint8_t* sample, int length) {
    ++m_frames;
    m_bytes += uint64_t(length);
    if (m_sampleCallback) m_sampleCallback->OnVideoSample(sample, uint32_t(length), m_cid.c_str(), m_sid.c_str());
}

void CAVQosClientR::OnPaddingData(uint16_t sequence, uint32_t, const char*, const char*) {
    m_feedback.IncomingPacket(sequence, int64_t(WBASELIB::GetTickCount64()));
}

void CAVQosClientR::OnRttMsg(AVQosRttMsg* rtt, const char* cid, const char* sid) {
    if (rtt->type == 3) {
        const uint32_t now = WBASELIB::GetTickCount();
        // A clock ahead of ours is no probe of this client: it would read as an RTT of weeks.
        if (int32_t(now - rtt->time) < 0) return;
        int64_t sample = int64_t(uint32_t(now - rtt->time));
        if (sample == 0) sample = 1;
        m_rtt.OnNewRtt(sample, int64_t(WBASELIB::GetTickCount64()));
        const int64_t m = m_rtt.GetNewAvgRttMs();
        WBASELIB::WAutoLock lock(&m_lock);
        m_stateFlags |= kRttMeasured;
        m_decoder->SetRTT(uint32_t(std::max<int64_t>(m, 0)));
        const uint32_t deviation = uint32_t(std::llabs(m - sample));
        if (deviation > m_maxDeviation.load()) m_maxDeviation = deviation;
    } else if (rtt->type == 2) {
        rtt->type = 3;
        m_parser.WriteRttMsg(rtt, cid, sid);
    }
}

void CAVQosClientR::OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char* cid, const char* sid) {
    if (keyframe->type != 0) return;
    keyframe->type = 1;
    m_parser.WriteKeyframeRequest(keyframe, cid, sid);
}

void CAVQosClientR::OnCfgMsg(const AVQosCfgMsg*, const char*, const char*) { AVQOS_LOG("Recv config message!!!!!"); }

void CAVQosClientR::OnDelayMsg(const AVQosDelayMsg&, const char*, const char*) {
    AVQOS_LOG("Recv Delay  message!!!!!");
}

void CAVQosClientR::OnEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char* cid, const char* sid) {
    const uint16_t layers = info->layers;
    const int temporal = (layers >> 4) & 7;
    const int spatial = (layers >> 7) & 7;
    AVQOS_LOG("OnEncoderInfoMsg,cid[%s],sid[%s] wTemporalLayerNum[%d],wSpatialLayerNum[%d]", cid, sid, temporal,
              spatial);
    if (temporal != 0 && spatial == 1 && ((layers >> 11) & 7) == 0 && m_svcDecode) {
        WBASELIB::WAutoLock lock(&m_lock);
        m_svcCount = kSvcRepeatFrom;
    }
}

void CAVQosClientR::OnTimer() {
    const uint32_t t = WBASELIB::GetTickCount();
    const int64_t m = m_rtt.GetNewAvgRttMs();
    bool sendState = false, sendKeyframe = false, sendSvc = false, logSvc = false;
    AVQosState state;
    uint16_t stateSeq = 0;
    uint8_t flags = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        const uint32_t d = t - m_lastStateTime;
        if (!m_firstUnit && d >= kStatePeriodMs && m_lossState.Expected() >= kMinExpected) {
            m_state = AVQosState{};
            m_lossState.State(m_state);
            int unrecovered = 0, afterNack = 0, fecLoss = 0;
            m_decoder->GetQosPktLossRate(&unrecovered, &afterNack, &fecLoss);
            m_state.dwFecLossRate = uint32_t(std::max(fecLoss, 0));
            m_state.dwRtt = uint32_t(m_rtt.GetLastRtt());
            // The report's bit rate is in kbit/s: above 200 kbit/s a packet is not asked for
            // until two newer groups show it missing (one packet reordered is no loss).
            m_decoder->SetNACKDepth(m_state.dwBitrate <= kNackDepthTwoAboveKbps ? 1 : 2);

            uint32_t badFrames = uint32_t(std::max(unrecovered, 0));
            if (m_mediaType == kQosVideo) {
                badFrames = m_unpacker.GetErrorCount() - m_reportBadFrames;
                m_reportBadFrames = m_unpacker.GetErrorCount();
            }
            const uint32_t fps = uint32_t((m_frames - m_reportFrames) * 1000 / d);
            const uint32_t kbps = uint32_t((m_bytes - m_reportBytes) * 8 / d);
            m_reportFrames = m_frames;
            m_reportBytes = m_bytes;
            m_frameRate = fps;
            m_kbps = kbps;
            m_lossRate = m_state.dwLossRate;
            m_sumFps += fps;
            m_sumBitrate += m_state.dwBitrate;
            m_sumKbps += kbps;
            m_sumLoss += m_state.dwLossRate;
            m_sumNackLoss += uint32_t(std::max(afterNack, 0));
            m_sumFecLoss += m_state.dwFecLossRate;
            m_sumUnrecovered += uint32_t(std::max(unrecovered, 0));
            m_sumBadFrames += badFrames;
            m_maxLostRun = std::max(m_maxLostRun, m_state.dwMaxLostRun);

            if (m_mediaType == kQosVideo && m_sumBadFrames > 0 &&
                (!m_keyframeSent || t - m_lastKeyframeTime >= kKeyframeGapMs)) {
                sendKeyframe = true;
                m_keyframeSent = true;
                m_lastKeyframeTime = t;
            }
            if (++m_statsCount >= kReportsPerStats) {
                WriteStatistics(d, m);
                m_statsCount = 0;
                m_sumFps = m_sumBitrate = m_sumKbps = m_sumLoss = m_sumNackLoss = m_sumFecLoss = 0;
                m_sumUnrecovered = m_sumBadFrames = 0;
                m_maxLostRun = 0;
            }
            sendState = true;
            state = m_state;
            stateSeq = m_stateSeq++;
            flags = uint8_t(m_stateFlags);
            if ((m_mediaType == kQosVideo && m_svcCount < kSvcReports) || m_frames == 0) {
                sendSvc = true;
                logSvc = m_svcCount < 2;
                ++m_svcCount;
            }
            m_lastStateTime = t;
        }
    }
    const char* cid = m_cid.c_str();
    const char* sid = m_sid.c_str();
    if (sendKeyframe) {
        const AVQosKeyframeMsg msg{0, t};
        m_parser.WriteKeyframeRequest(&msg, cid, sid);
        AVQOS_LOG("WriteKeyframeRequest write frame request [%s,%s]", cid, sid);
    }
    if (sendState) m_parser.WriteState(state, stateSeq, cid, sid, flags);
    if (sendSvc) {
        SendSvcAbility();
        if (logSvc) AVQOS_LOG("Write SupportSvcDecMsg channid:%s, isSupportSvcDec:%d", cid, int(m_svcDecode));
    }
    if (t - m_lastProbeTime >= kProbePeriodMs) {
        const AVQosRttMsg probe{2, t};
        m_parser.WriteRttMsg(&probe, cid, sid);
        m_lastProbeTime = t;
    }
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (m >= 0 && m <= kReNackMaxRtt && m_nack && t - m_lastNackCheck >= kReNackPeriodMs) {
            m_decoder->CheckReNACK(uint32_t(m), t);
            SendPendingNacks();
            m_lastNackCheck = t;
        }
    }
    if (t - m_lastFeedbackTime >= kFeedbackPeriodMs) {
        size_t position = 0;
        if (m_feedback.BuildFeedbackPacket(m_feedbackBuffer, &position, sizeof(m_feedbackBuffer)))
            m_parser.WriteTransportFeedback(m_feedbackBuffer, uint32_t(position), cid, sid);
        m_lastFeedbackTime = t;
    }
}

void CAVQosClientR::SendSvcAbility() {
    const uint8_t flag = m_svcDecode ? 1 : 0;
    m_parser.WriteSupportSvcDecodeMsg(&flag, m_cid.c_str(), m_sid.c_str());
}

void CAVQosClientR::WriteStatistics(uint32_t period, int64_t rtt) {
    const uint32_t n = kReportsPerStats;
    QosStatsJson json;
    json.Add("title", std::string(m_mediaType == kQosAudio ? "cliaudrcv" : "clividrcv"))
        .Add("stmid", int64_t(m_stmid.load()))
        .Add("channelId", m_cid)
        .Add("sessionId", m_sid)
        .Add("seqnum", int64_t(m_stateSeq))
        .Add("staTime", int64_t(period) * n)
        .Add("mt", std::string(m_mediaType == kQosAudio ? "audio" : "video"))
        .Add("FPS", QosStatsJson::Mean(m_sumFps, n))
        .Add("BR", QosStatsJson::Mean(m_sumBitrate, n))
        .Add("mBR", QosStatsJson::Mean(m_sumKbps, n))
        .Add("plr", QosStatsJson::MeanUp(m_sumLoss, n));
    if (m_nack) json.Add("nackplr", QosStatsJson::MeanUp(m_sumNackLoss, n));
    json.Add("fplr", QosStatsJson::MeanUp(m_sumFecLoss, n))
        .Add("qosplr", QosStatsJson::MeanUp(m_sumFecLoss, n))
        .Add("fplc", int64_t(m_sumUnrecovered))
        .Add("pld", int64_t(m_maxLostRun))
        .Add("badfr", int64_t(m_sumBadFrames));
    if (m_stateFlags & kRttMeasured) json.Add("rtt", rtt);
    AVQOS_LOG("%s", json.Text().c_str());
}

}  // namespace avqos_transfer
