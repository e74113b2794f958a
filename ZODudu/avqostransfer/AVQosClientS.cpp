#include "ZODudu/avqostransfer/AVQosClientS.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/avqostransfer/QosStatsJson.h"
#include "ZODudu/avqostransfer/WFecFrame.h"
#include "framecore/base/WTime.h"

namespace avqos_transfer {

CAVQosClientS::CAVQosClientS(uint8_t mediaType, const std::string& cid, const std::string& sid)
    : m_cid(cid),
      m_sid(sid),
      m_mediaType(mediaType),
      m_encoder(std::make_unique<WFecEncoder>()) {
    m_parser.Init(this);
    m_packer.SetCallback(this);
    WBASELIB::WAutoLock lock(&m_fecLock);
    m_fecAdjust.Init(this, mediaType);
}

CAVQosClientS::~CAVQosClientS() {
    m_parser.Release();
    m_packer.Release();
    {
        WBASELIB::WAutoLock lock(&m_fecLock);
        m_fecAdjust.Release();
    }
    WBASELIB::WAutoLock lock(&m_encLock);
    m_encoder->Destroy();
    m_encoder.reset();
}

void CAVQosClientS::SendUnit(uint32_t k, uint32_t r, const uint8_t* frame, int length) {
    m_parser.WriteDataUnit(m_mediaType, k, r, m_unitSeq.fetch_add(1), frame, 1, uint32_t(length), m_cid.c_str(),
                           m_sid.c_str());
}

int32_t CAVQosClientS::SetCallback(IAVQosMsgCallback* msgCallback, IAVQosStateCallback* stateCallback) {
    if (!msgCallback) return kQosPointer;
    m_stateCallback = stateCallback;
    m_parser.SetCallback(msgCallback);
    m_msgCallback = msgCallback;
    // Three start-up units, so that the receiver's window and loss count start before media.
    for (uint16_t i = 0; i < 3; ++i) {
        uint8_t frame[kFecHeaderSize + 1] = {};
        WriteFecFrame(frame, MakeFecFrame(0, i, false));
        SendUnit(4, 1, frame, sizeof frame);
    }
    return kQosOk;
}

void CAVQosClientS::CountSample(uint32_t length, uint32_t frameDurationMs) {
    {
        WBASELIB::WAutoLock lock(&m_statsLock);
        if (m_firstSample) {
            m_firstSample = false;
            m_windowStart = WBASELIB::GetTickCount();
        }
        ++m_frames;
        m_bytes += length;
    }
    WBASELIB::WAutoLock lock(&m_fecLock);
    m_fecAdjust.OnSample(length, frameDurationMs);
}

int32_t CAVQosClientS::WriteAudioSample(const uint8_t* data, uint32_t length, uint32_t frameDurationMs) {
    if (m_mediaType != kQosAudio) {
        AVQOS_LOG("WriteAudioSample stmid[%d] media type is not audio[%d %s %s]", int(m_stmid.load()),
                  int(m_mediaType), m_cid.c_str(), m_sid.c_str());
        return kQosInvalidArg;
    }
    if (!data || length == 0) return kQosPointer;
    if (!Ready()) return kQosUnexpected;
    CountSample(length, frameDurationMs);
    OnFramePacket(data, int(length));
    return kQosOk;
}

int32_t CAVQosClientS::WriteVideoSample(const uint8_t* data, uint32_t length, bool keyFrame) {
    if (m_mediaType != kQosVideo) {
        AVQOS_LOG("WriteVideoSample stmid[%d] media type is not video[%d %s %s]", int(m_stmid.load()),
                  int(m_mediaType), m_cid.c_str(), m_sid.c_str());
        return kQosInvalidArg;
    }
    if (!data || length == 0) return kQosPointer;
    if (!Ready()) return kQosUnexpected;
    CountSample(length, 0);
    m_packer.WriteSample(keyFrame, data, int(length));
    return kQosOk;
}

void CAVQosClientS::OnFramePacket(const uint8_t* packet, int length) {
    // The packets are sent after the encoder lock is released, so each call encodes into a buffer
    // of its own: a sample from another thread must not overwrite them before they are out.
    uint8_t output[kOutputBytes];
    int count = 0;
    int lengths[2] = {};
    int k = 0, r = 0;
    // Repairs owed at a change of parameters go out after this packet, so that the first packet
    // of the group after a change comes in the unit right after the last of the group before
    // (the receiver sees from that where a group was cut).
    std::vector<WFecEncoder::Flushed> before, after;
    {
        WBASELIB::WAutoLock lock(&m_encLock);
        before = m_encoder->TakeFlushed();
        m_encoder->Encode(packet, length, output, &count, lengths);
        k = m_encoder->OutK();
        r = m_encoder->OutR();
        after = m_encoder->TakeFlushed();
        uint32_t bytes = 0;
        for (const auto* list : {&before, &after})
            for (const auto& f : *list) bytes += uint32_t(f.frame.size());
        for (int i = 0; i < count; ++i) bytes += uint32_t(lengths[i]);
        CountSent(bytes, WBASELIB::GetTickCount());
    }
    const uint8_t* p = output;
    for (int i = 0; i < count; ++i) {
        SendUnit(uint32_t(k), uint32_t(r), p, lengths[i]);
        p += lengths[i];
    }
    for (const auto& f : before) SendUnit(uint32_t(f.k), uint32_t(f.r), f.frame.data(), int(f.frame.size()));
    for (const auto& f : after) SendUnit(uint32_t(f.k), uint32_t(f.r), f.frame.data(), int(f.frame.size()));
}

// Under m_encLock.
void CAVQosClientS::CountSent(uint32_t bytes, uint32_t now) {
    if (!m_rateStarted) {
        m_rateStarted = true;
        m_rateStart = now;
    }
    m_rateBytes += bytes;
    const uint32_t elapsed = now - m_rateStart;
    if (elapsed >= kRateWindowMs) {
        m_rateBytesPerSecond = uint32_t(m_rateBytes * 1000 / elapsed);
        m_rateBytes = 0;
        m_rateStart = now;
    }
}

// Under m_encLock. What resends may take per second: a share of the send rate (the last whole
// window, or what was sent so far as if it were a second's), at least a floor. A window under
// way for longer than a window means the stream paused (the next packet sent closes it): all of
// its bytes went out in its first window, so at most they were sent in the last second, and
// after two windows nothing was.
uint32_t CAVQosClientS::ResendRate(uint32_t now) const {
    uint64_t rate = m_rateBytesPerSecond;
    const uint32_t elapsed = now - m_rateStart;
    if (m_rateStarted && elapsed >= 2 * kRateWindowMs)
        rate = 0;
    else if (m_rateStarted && (rate == 0 || elapsed > kRateWindowMs))
        rate = m_rateBytes * 1000 / std::max<uint32_t>(elapsed, kRateWindowMs);
    return uint32_t(std::max<uint64_t>(rate * kResendPercent / 100, kMinResendBytesPerSecond));
}

void CAVQosClientS::OnFECParam(int k, int r, int frameLen) {
    AVQOS_LOG("OnFECParam stmid[%d] type[%d] to[%s %s] k[%d] r[%d] framelen[%d]", int(m_stmid.load()),
              int(m_mediaType), m_cid.c_str(), m_sid.c_str(), k, r, frameLen);
    m_packer.SetFrameLen(frameLen);
    IAVQosStateCallback* state = m_stateCallback.load();
    if (m_mediaType == kQosVideo && state) {
        uint32_t bitRate = 0, frameRate = 0;
        if (state->GetVideoEncBitrate(&bitRate, &frameRate) == 0) {
            if (k >= 9 && bitRate < 200000) {
                r = r * 8 / k;
                k = 8;
            } else if (k >= 13 && bitRate < 400000) {
                r = r * 12 / k;
                k = 12;
            }
        }
    }
    const int encoderLen = m_mediaType == kQosVideo ? kVideoFrameLen : frameLen;
    if (encoderLen > kVideoFrameLen) {
        // The output buffer of one encode holds two packets of at most this length.
        AVQOS_LOG("OnFECParam stmid[%d] frame length %d too large, kept the previous setting", int(m_stmid.load()),
                  encoderLen);
        return;
    }
    WBASELIB::WAutoLock lock(&m_encLock);
    m_encoder->AdjustFECParam(k, r, encoderLen, k);
}

int32_t CAVQosClientS::WriteQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) {
    if (!data || length == 0) return kQosPointer;
    std::vector<uint8_t> copy(data, data + length);
    m_parser.Parse(copy.data(), length, cid ? cid : "", sid ? sid : "");
    return kQosOk;
}

int32_t CAVQosClientS::GetQosState(AVQosState* state) {
    if (!state) return kQosPointer;
    WBASELIB::WAutoLock lock(&m_statsLock);
    *state = m_lastState;
    return kQosOk;
}

int32_t CAVQosClientS::SetFEC(bool autoFec, int k, int r) {
    AVQOS_LOG("SetFEC stmid[%d] type[%d] to[%s %s] autofec[%d] k[%d] r[%d]", int(m_stmid.load()), int(m_mediaType),
              m_cid.c_str(), m_sid.c_str(), int(autoFec), k, r);
    WBASELIB::WAutoLock lock(&m_fecLock);
    m_fecAdjust.SetFEC(autoFec, k, r);
    return kQosOk;
}

void CAVQosClientS::SetStmID(uint32_t id) {
    m_stmid = id;
    m_packer.SetStmID(id);
    WBASELIB::WAutoLock lock(&m_encLock);
    m_encoder->SetStreamId(int(id));
}

void CAVQosClientS::SetNackParam(bool on) {
    {
        WBASELIB::WAutoLock lock(&m_encLock);
        m_encoder->SetNACK(on);
    }
    {
        WBASELIB::WAutoLock lock(&m_fecLock);
        m_fecAdjust.SetNack(on);
    }
    m_nack = on;
    AVQOS_LOG("SetNackParam NACK enable[%d] media type %d", int(on), int(m_mediaType));
}

bool CAVQosClientS::SendCfgMsg(const AVQosCfgMsg* cfg) { return m_parser.WriteCfgMsg(cfg, m_cid.c_str(), m_sid.c_str()); }

bool CAVQosClientS::SendEncoderInfoMsg(const AVQosEncoderInfoMsg* info) {
    return m_parser.WriteEncoderInfoMsg(info, m_cid.c_str(), m_sid.c_str());
}

void CAVQosClientS::SetStreamText(const char* text) {
    WBASELIB::WAutoLock lock(&m_statsLock);
    m_streamText = text ? text : "";
}

void CAVQosClientS::SetPeerText(const char* text) {
    WBASELIB::WAutoLock lock(&m_statsLock);
    m_peerText = text ? text : "";
}

void CAVQosClientS::GetFecParam(int* k, int* r) {
    WBASELIB::WAutoLock lock(&m_encLock);
    if (k) *k = m_encoder->K();
    if (r) *r = m_encoder->N() - m_encoder->K();
}

void CAVQosClientS::ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation) {
    if (!lossRate || !rtt || !deviation) return;
    *lossRate = m_lossRate.load();
    *rtt = uint32_t(std::max<int64_t>(m_rtt.GetNewAvgRttMs(), 0));
    *deviation = m_maxDeviation.load();
}

void CAVQosClientS::OnNACK(const NACK_MESSAGE* items, uint32_t count, const char*, const char*) {
    if (!items || count == 0) return;
    const uint32_t now = WBASELIB::GetTickCount();
    const int64_t meanRtt = m_rtt.GetAvgRttMs();
    const uint32_t gap = meanRtt > 0 ? uint32_t(std::min<int64_t>(meanRtt, 1000)) : kUnknownRttMs;
    uint32_t ignored = 0, capped = 0, repeated = 0, rate = 0;
    bool log = false;
    uint64_t totalIgnored = 0, totalCapped = 0;
    {
        WBASELIB::WAutoLock lock(&m_encLock);
        if (!m_encoder->NACK() || m_rttRising.load()) return;
        // The resend budget fills at its rate up to one second's worth.
        rate = ResendRate(now);
        if (!m_budgetStarted) {
            m_budgetStarted = true;
            m_resendBudget = rate;
        } else {
            m_resendBudget = std::min<uint64_t>(rate, m_resendBudget + uint64_t(now - m_budgetTime) * rate / 1000);
        }
        m_budgetTime = now;
        for (auto it = m_resendTimes.begin(); it != m_resendTimes.end();) {
            it = now - it->second >= WFecEncoder::kHistoryMs * 2 ? m_resendTimes.erase(it) : std::next(it);
        }
        for (uint32_t n = 0; n < count; ++n) {
            const NACK_MESSAGE& item = items[n];
            for (uint16_t i = 0; i < 16 && item.mask != 0; ++i) {
                if (!(item.mask & (1u << i))) continue;
                const uint16_t key = FecHistoryKey(item.seqnum, i);
                const uint8_t* frame = nullptr;
                int length = 0, k = 0, r = 0;
                m_encoder->GetNACKHistoryFrame(key, &frame, &length, &k, &r);
                if (!frame || length <= 0) {
                    ++ignored;  // never sent, or no longer kept
                    continue;
                }
                auto last = m_resendTimes.find(key);
                if (last != m_resendTimes.end() && now - last->second < gap) {
                    ++repeated;  // asked twice in one NACK, or again within a round trip
                    continue;
                }
                if (m_resendBudget < uint64_t(length)) {
                    ++capped;
                    continue;
                }
                m_resendBudget -= uint64_t(length);
                m_resendTimes[key] = now;
                m_nackCounts.resentBytes += uint64_t(length);
                ++m_nackCounts.resent;
                {
                    WBASELIB::WAutoLock stats(&m_statsLock);
                    m_nackBytes += uint32_t(length);
                }
                SendUnit(uint32_t(k), uint32_t(r), frame, length);
            }
        }
        m_nackCounts.ignored += ignored;
        m_nackCounts.capped += capped;
        m_nackCounts.repeated += repeated;
        if ((ignored > 0 || capped > 0) && (!m_nackLogged || now - m_lastNackLog >= 1000)) {
            m_nackLogged = true;
            m_lastNackLog = now;
            log = true;
            totalIgnored = m_nackCounts.ignored;
            totalCapped = m_nackCounts.capped;
        }
    }
    if (log) {
        AVQOS_LOG("OnNACK stmid[%d] type[%d] resend cap %u B/s: %u packets held back; %u items of packets not kept "
                  "ignored; totals %llu held back, %llu ignored",
                  int(m_stmid.load()), int(m_mediaType), unsigned(rate), unsigned(capped), unsigned(ignored),
                  static_cast<unsigned long long>(totalCapped), static_cast<unsigned long long>(totalIgnored));
    }
}

CAVQosClientS::NackCounts CAVQosClientS::GetNackCounts() {
    WBASELIB::WAutoLock lock(&m_encLock);
    return m_nackCounts;
}

void CAVQosClientS::OnRttMsg(AVQosRttMsg* rtt, const char* cid, const char* sid) {
    if (rtt->type == 2) {
        rtt->type = 3;
        m_parser.WriteRttMsg(rtt, cid, sid);
    } else if (rtt->type == 3) {
        AVQOS_LOG("WAR!!!  CAVQosServer::OnRttMsg ");
    }
}

void CAVQosClientS::OnState(const AVQosState& received, uint16_t sequence, const char* cid, const char* sid,
                            uint8_t flags) {
    const uint32_t t = WBASELIB::GetTickCount();
    AVQosState state = received;
    {
        WBASELIB::WAutoLock lock(&m_statsLock);
        state.dwFlags = (state.dwFlags & ~0xFFu) | (m_lastState.dwFlags & 0xFFu);
    }
    if (state.dwRtt != 0) {
        m_rtt.OnNewRtt(state.dwRtt, int64_t(WBASELIB::GetTickCount64()));
        const bool rising = m_rtt.IsRttIncrease();
        m_rttRising = rising;
        if (rising) state.dwFlags |= 1;
        const int64_t smoothed = m_rtt.GetNewAvgRttMs();
        const uint32_t deviation = uint32_t(std::llabs(int64_t(state.dwRtt) - smoothed));
        if (deviation > m_maxDeviation.load()) m_maxDeviation = deviation;
    }
    AVQosState stored;
    {
        WBASELIB::WAutoLock lock(&m_statsLock);
        m_lastState = state;
        stored = state;
    }
    state.dwRtt = uint32_t(std::max<int64_t>(m_rtt.GetNewAvgRttMs(), 0));

    if (IAVQosStateCallback* callback = m_stateCallback.load()) {
        callback->OnQosState(stored, cid, sid);
        uint32_t bitRate = 0, frameRate = 0;
        if (m_mediaType == kQosVideo && callback->GetVideoEncBitrate(&bitRate, &frameRate) == 0) {
            WBASELIB::WAutoLock lock(&m_fecLock);
            m_fecAdjust.SetEncoderRate(double(bitRate), int(frameRate));
        }
    }
    double rScale = 0;
    {
        WBASELIB::WAutoLock lock(&m_fecLock);
        m_fecAdjust.OnState(state, sequence);
        rScale = m_fecAdjust.GetRScale();
    }

    WBASELIB::WAutoLock lock(&m_statsLock);
    const uint32_t d = t - m_windowStart;
    m_windowStart = t;
    uint32_t fps = 0, sendRate = 0, nackRate = 0;
    if (d != 0) {
        fps = uint32_t((m_frames - m_prevFrames) * 1000 / d);
        sendRate = uint32_t(m_bytes * 8000 / d);
        nackRate = uint32_t(m_nackBytes * 8 / d);
    }
    m_sendBitrate = uint32_t((7ull * m_sendBitrate.load() + sendRate) / 8);
    m_bytes = 0;
    m_nackBytes = 0;
    m_prevFrames = m_frames;

    m_sumFps += fps;
    m_sumSendRate += sendRate;
    m_sumBitrate += received.dwBitrate;
    m_sumLoss += received.dwLossRate;
    m_sumFecLoss += received.dwFecLossRate;
    m_sumBackCount += received.dwBackCount;
    m_sumBackOvr += received.dwBackOvr;
    m_sumBackLoss += received.dwBackLossRate;
    m_sumBackFecLoss += received.dwBackFecLossRate;
    m_sumBackRun += received.dwBackMaxLostRun;
    if (m_nack.load()) m_sumNackRate += nackRate;
    m_maxLostRun = std::max(m_maxLostRun, received.dwMaxLostRun);
    m_lossRate = received.dwLossRate;
    if (++m_reportCount >= kReportsPerStats) {
        WriteStatistics(d, flags, received.dwRemb, rScale);
        m_reportCount = 0;
        m_sumFps = m_sumSendRate = m_sumBitrate = m_sumLoss = m_sumFecLoss = m_sumBackCount = m_sumBackOvr = 0;
        m_sumBackLoss = m_sumBackFecLoss = m_sumBackRun = m_sumNackRate = 0;
        m_maxLostRun = 0;
    }
}

// Under m_statsLock.
void CAVQosClientS::WriteStatistics(uint32_t period, uint8_t flags, uint32_t remb, double rScale) {
    const uint32_t n = kReportsPerStats;
    const int64_t fps = QosStatsJson::Mean(m_sumFps, n);
    m_avgFrameRate = uint32_t(fps);
    char scale[32];
    snprintf(scale, sizeof scale, "%.3f", rScale);
    QosStatsJson json;
    json.Add("title", std::string(m_mediaType == kQosAudio ? "cliaudsnd" : "clividsnd"))
        .Add("stmid", int64_t(m_stmid.load()))
        .Add("channelId", m_cid)
        .Add("sessionId", m_sid)
        .Add("mediaDir", std::string("S"))
        .Add("FPS", fps)
        .Add("staTime", int64_t(period) * n)
        .Add("mediaType", std::string(m_mediaType == kQosAudio ? "audio" : "video"))
        .Add("mBitRate", QosStatsJson::Mean(m_sumSendRate, n) / 1000)
        .Add("rBitRate", QosStatsJson::Mean(m_sumBitrate, n))
        .Add("plr", QosStatsJson::MeanUp(m_sumLoss, n))
        .Add("fplr", QosStatsJson::MeanUp(m_sumFecLoss, n))
        .Add("qosplr", QosStatsJson::MeanUp(m_sumFecLoss, n))
        .Add("pld", int64_t(m_maxLostRun))
        .Add("bc", QosStatsJson::Mean(m_sumBackCount, n))
        .Add("bovr", QosStatsJson::Mean(m_sumBackOvr, n))
        .Add("bplr", QosStatsJson::MeanUp(m_sumBackLoss, n))
        .Add("bfplr", QosStatsJson::MeanUp(m_sumBackFecLoss, n))
        .Add("bqosplr", QosStatsJson::MeanUp(m_sumBackFecLoss, n))
        .Add("bpld", QosStatsJson::Mean(m_sumBackRun, n));
    if (flags & 1) json.Add("rtt", m_rtt.GetSmoothedRtt());
    if (m_nack.load()) json.Add("nackBitRate", QosStatsJson::Mean(m_sumNackRate, n));
    if (remb != kNoRemb) json.Add("remb", int64_t(remb));
    json.Add("RScale", std::string(scale));
    AVQOS_LOG("%s", json.Text().c_str());
}

void CAVQosClientS::OnVideoWndWidth(uint16_t width, uint16_t height, const char* cid, const char* sid) {
    if (IAVQosStateCallback* callback = m_stateCallback.load()) callback->OnVideoWndSize(width, height, cid, sid);
}

void CAVQosClientS::OnTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid) {
    if (IAVQosStateCallback* callback = m_stateCallback.load()) callback->OnTransportFeedback(data, length, cid, sid);
}

void CAVQosClientS::OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char* cid, const char* sid) {
    if (IAVQosStateCallback* callback = m_stateCallback.load())
        callback->OnKeyframeRequest(reinterpret_cast<const uint8_t*>(keyframe), sizeof *keyframe, cid, sid);
}

void CAVQosClientS::OnSvcDecodeAbility(uint8_t flag, const char*, const char*) {
    IAVQosStateCallback* callback = m_stateCallback.load();
    if (!callback) return;
    AVQOS_LOG("INF:CAVQosClientS::OnSvcDecodeAbility bSupport = %d", int(flag));
    callback->OnSvcDecodeAbility(flag != 0);
}

void CAVQosClientS::OnCfgMsg(const AVQosCfgMsg*, const char*, const char*) { AVQOS_LOG("Recv config message!!!!!"); }

void CAVQosClientS::OnEncoderInfoMsg(const AVQosEncoderInfoMsg*, const char*, const char*) {
    AVQOS_LOG("Recv OnEncoderInfoMsg message");
}

void CAVQosClientS::OnDelayMsg(const AVQosDelayMsg& delay, const char*, const char*) {
    IAVQosMsgCallback* callback = m_msgCallback.load();
    if (!callback) return;
    std::string peer;
    {
        WBASELIB::WAutoLock lock(&m_statsLock);
        peer = m_peerText;
    }
    const uint32_t delayMs = (WBASELIB::GetTickCount() - delay.reverseTimestamp) % 65536;
    callback->OnP2pRttMsg(peer.c_str(), delayMs, delay.reverseValue, uint8_t(delay.hopCount + 1), delay.rtts,
                          delay.identifier.c_str(), delay.reverseFlag);
}

}  // namespace avqos_transfer
