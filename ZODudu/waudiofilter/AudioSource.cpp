#include "ZODudu/waudiofilter/AudioSource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <new>

#include "ZODudu/WAVDevice/IReversedDataCb.h"
#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"

namespace audio_filter {

namespace {

constexpr const char* kSourceLogSource = "ZODudu/waudiofilter/audiosource";
constexpr uint32_t kMixLifeRounds = 80;
constexpr uint32_t kShortReadsToStutter = 8;
constexpr uint32_t kStutterBackdateMs = 80;
constexpr uint32_t kStuckReportMs = 5000;
constexpr uint32_t kDecodeLogWindowMs = 5000;
constexpr uint32_t kCodecFrameMs = 20;
constexpr uint8_t kCartonMediaAudio = 1;

bool UsableOutputFormat(const tWAVEFORMATEX* f) {
    return f != nullptr && f->wBitsPerSample == 16 && (f->nChannels == 1 || f->nChannels == 2) &&
           f->nSamplesPerSec > 0;
}

}  // namespace

// ---- AudioSource ----

AudioSource::AudioSource(uint32_t sourceId, bool offline, bool hasHeader)
    : m_sourceId(sourceId), m_offline(offline), m_carry(kCarryBytes) {
    if (offline)
        m_buffer.reset(new OfflineAudioSourceBuffer(hasHeader));
    else
        m_buffer.reset(new RealTimeAudioSourceBuffer(hasHeader, sourceId));
}

AudioSource::~AudioSource() = default;

void AudioSource::StartMixLife() {
    m_inMixLife = true;
    m_mixLife = kMixLifeRounds;
}

void AudioSource::ReduceMixLife() {
    if (m_mixLife > 0) --m_mixLife;
    if (m_mixLife == 0) m_inMixLife = false;
}

void AudioSource::EnableCalEnergy(bool on) {
    WBASELIB::WAutoLock guard(&m_meterLock);
    SwitchEnergyFilter(m_meter, on);
}

uint32_t AudioSource::MeterLevel() {
    WBASELIB::WAutoLock guard(&m_meterLock);
    if (!m_meter) {
        m_meter.reset(new (std::nothrow) CEnergyFilter());
        if (!m_meter) return 0;
        m_meter->Init();
    }
    return uint32_t(m_meter->GetEnergy());
}

bool AudioSource::Start(const tWAVEFORMATEX* outFormat, AudioBufferPool* pool) {
    if (!UsableOutputFormat(outFormat) || pool == nullptr) return false;
    m_outFormat = *outFormat;
    m_buffer->SetAllocator(pool);
    m_lastStuckReport = WBASELIB::timeGetTime();
    m_carryFill = 0;
    m_started.store(true, std::memory_order_release);
    return true;
}

void AudioSource::SetSyncTime(IPlaySyncTime* clock) { m_buffer->SetSyncTime(clock); }

void AudioSource::StopCommon() {
    EnableCalEnergy(false);
    m_carryFill = 0;
    m_buffer->Close();
}

bool AudioSource::CutStutter(uint32_t now, uint32_t* start, uint32_t* duration) {
    uint32_t begun = m_stutterStart.load(std::memory_order_acquire);
    while (begun != 0) {
        if (m_stutterStart.compare_exchange_weak(begun, now, std::memory_order_acq_rel)) {
            *start = begun;
            *duration = now - begun;
            return true;
        }
    }
    return false;
}

uint32_t AudioSource::Read(uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || !m_started.load(std::memory_order_acquire)) return 0;
    const uint32_t now = WBASELIB::timeGetTime();
    if (!m_buffer->IsPlay()) {
        std::memset(buffer, 0, length);
        if (CountsShortReadWhileWaiting()) CountShortRead(now);
        return length;
    }

    // The carry buffer is drained into the request before each ReadData, so ReadData always
    // has the whole carry buffer to write to.
    auto takeCarry = [&](uint8_t* out, uint32_t want) {
        const uint32_t n = std::min(m_carryFill, want);
        std::memcpy(out, m_carry.data(), n);
        std::memmove(m_carry.data(), m_carry.data() + n, m_carryFill - n);
        m_carryFill -= n;
        return n;
    };
    uint32_t filled = takeCarry(buffer, length);
    while (filled < length) {
        uint32_t space = kCarryBytes - m_carryFill;
        if (!ReadData(m_carry.data() + m_carryFill, &space)) break;
        m_carryFill += std::min(space, kCarryBytes - m_carryFill);
        filled += takeCarry(buffer + filled, length - filled);
    }

    if (filled == length) {
        m_shortReads = 0;
        FullRead(now);
    } else {
        m_buffer->SetStopPlay();
        std::memset(buffer + filled, 0, length - filled);
        CountShortRead(now);
        OnPlayStopped();
    }
    const int32_t volume = m_volume.load(std::memory_order_relaxed);
    if (filled > 0 && volume != kUnityVolume) ApplyVolume(buffer, length, volume);
    if (MetersReads()) {
        WBASELIB::WAutoLock guard(&m_meterLock);
        if (m_meter) m_meter->Process(buffer, length);
    }
    return length;
}

void AudioSource::CountShortRead(uint32_t now) {
    if (++m_shortReads >= kShortReadsToStutter && m_stutterStart.load(std::memory_order_acquire) == 0)
        m_stutterStart.store(now - kStutterBackdateMs, std::memory_order_release);
}

void AudioSource::FullRead(uint32_t now) {
    const uint32_t start = m_stutterStart.exchange(0, std::memory_order_acq_rel);
    const uint32_t sinceReport = now - m_lastStuckReport;
    if (start != 0) {
        const uint32_t duration = now - start;
        ++m_stutterCount;
        m_stutterTime += duration;
        OnStutterEnded(start, duration);
        if (sinceReport < kStuckReportMs) return;
    } else if (!ReportsWithoutStutter(sinceReport)) {
        return;
    }
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "audiostuck");
    AddStuckId(json);
    json.AddInt("stuckcount", m_stutterCount);
    json.AddInt("stucktime", m_stutterTime);
    json.AddInt("duration", sinceReport);
    json.EndObject();
    AUDIOFILTER_LOG(kSourceLogSource, "%s", json.ToString());
    m_lastStuckReport = now;
    m_stutterCount = 0;
    m_stutterTime = 0;
}

void AudioSource::ApplyVolume(uint8_t* buffer, uint32_t length, int32_t volume) {
    const double factor = double(volume) / kUnityVolume;
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        int16_t s;
        std::memcpy(&s, buffer + i, 2);
        const double scaled = std::trunc(s * factor);
        const int16_t out = int16_t(std::clamp(scaled, -32768.0, 32767.0));
        std::memcpy(buffer + i, &out, 2);
    }
}

// ---- EncodedAudioSource ----

EncodedAudioSource::EncodedAudioSource(uint32_t sourceId, bool offline, uint32_t streamId)
    : AudioSource(sourceId, offline, true), m_streamId(streamId) {}

EncodedAudioSource::~EncodedAudioSource() { Stop(); }

uint32_t EncodedAudioSource::GetEnergy() {
    if (m_headerVersion.load(std::memory_order_relaxed) == 1) return m_headerLevel.load(std::memory_order_relaxed);
    return MeterLevel();
}

bool EncodedAudioSource::Write(const uint8_t* packet, uint32_t length) {
    AudioPacketHeader h;
    uint32_t headerLen = 0;
    if (packet == nullptr || length <= kAudioHeaderLen || !ReadAudioPacketHeader(packet, length, &h, &headerLen)) {
        AUDIOFILTER_LOG(kSourceLogSource, "EncodedAudioSource Write Fail len:%d", length);
        return false;
    }
    m_headerVersion.store(h.version, std::memory_order_relaxed);
    if (h.version != 0) {
        m_levelHistory[m_levelIndex] = h.energy;
        if (m_levelIndex >= 1) {
            m_headerLevel.store((m_levelHistory[0] + m_levelHistory[1]) / 2, std::memory_order_relaxed);
            m_levelIndex = 0;
        } else {
            ++m_levelIndex;
        }
    }
    const bool queued = m_buffer->Write(packet, length, h.captureTime, h.durationMs);
    if (m_statsOn.load(std::memory_order_acquire)) m_statsReceived.fetch_add(1, std::memory_order_relaxed);
    return queued;
}

void EncodedAudioSource::SetReversedDataCallback(IReversedDataCb* callback) {
    WBASELIB::WAutoLock guard(&m_callbackLock);
    m_callback = callback;
}

void EncodedAudioSource::GetSourceFormat(uint32_t* sampleRate, uint32_t* channels) {
    if (sampleRate != nullptr) *sampleRate = m_decodedRate.load(std::memory_order_relaxed);
    if (channels != nullptr) *channels = m_decodedChannels.load(std::memory_order_relaxed);
}

void EncodedAudioSource::CloseDecoder() {
    AudioEnc_Close(m_decoder);
    m_decoder = nullptr;
    m_converter.Close();
}

void EncodedAudioSource::Stop() {
    CloseDecoder();
    StopCommon();
}

bool EncodedAudioSource::CreateAudioACM(uint8_t codecId, uint32_t sampleRate, uint32_t bitsPerSample,
                                        uint32_t channels, uint32_t durationMs, uint32_t frameLength) {
    ClearCarry();
    const uint64_t bitRate64 = (uint64_t(frameLength) * 1000 / durationMs) * 8;
    const int bitRate = int(std::min<uint64_t>(bitRate64, INT32_MAX));
    AUDIOFILTER_LOG(kSourceLogSource,
                    "EncodedAudioSource CreateAudioACM sourceid:%d, codecid:%d, sample:%d, bitspersample:%d, "
                    "channels:%d, duration:%d, blockLen:%d, br:%d",
                    m_sourceId, codecId, sampleRate, bitsPerSample, channels, durationMs, frameLength, bitRate);
    m_decoder = AudioDec_Create(codecId, bitRate, int(sampleRate), int(bitsPerSample), int(channels));
    if (m_decoder == nullptr) return false;
    if (sampleRate != m_outFormat.nSamplesPerSec || channels != m_outFormat.nChannels) {
        tWAVEFORMATEX decoded{};
        AudioInitWaveFormat(&decoded, sampleRate, uint16_t(channels));
        if (!m_converter.Open(&decoded, &m_outFormat)) {
            CloseDecoder();
            return false;
        }
    }
    m_codecId = codecId;
    m_codedFrameLen = frameLength;
    m_decodedFrameLen = durationMs * (sampleRate * bitsPerSample * channels / 8) / 1000;
    return true;
}

EncodedAudioSource::Converted EncodedAudioSource::ConvertDecoded(uint8_t* at, uint32_t* got, uint32_t left) {
    if (!m_converter.IsOpened()) return *got <= left ? Converted::kOk : Converted::kTooBig;
    const bool converted = m_converter.Trans(at, *got);
    *got = m_converter.GetOutLen();
    if (converted && *got <= left) std::memcpy(at, m_converter.GetOutPtr(), *got);
    m_converter.Consume();
    if (!converted) {
        AUDIOFILTER_LOG(kSourceLogSource, "ReadData Convert failed,stmid=%d, sourceid=%d\n", m_streamId, m_sourceId);
        *got = 0;
        return Converted::kFailed;
    }
    if (*got > left) {
        AUDIOFILTER_LOG(kSourceLogSource, "WAR:ReadData frame too big for the space left, sourceid=%d\n", m_sourceId);
        *got = 0;
        return Converted::kTooBig;
    }
    return Converted::kOk;
}

uint32_t EncodedAudioSource::ConcealFrame(uint8_t* dest, uint32_t space) {
    AudioStreamPacket p{};
    p.pOutData = dest;
    p.dwOutSize = space;
    uint32_t got = 0;
    if (m_decoder != nullptr && AudioDec_Conceal(m_decoder, &p) && p.nOutLen > 0 && uint32_t(p.nOutLen) <= space) {
        got = uint32_t(p.nOutLen);
        if (ConvertDecoded(dest, &got, space) == Converted::kOk) {
            m_concealedFrames.fetch_add(1, std::memory_order_relaxed);
            s_totalMissingFrames.fetch_add(1, std::memory_order_relaxed);
            return got;
        }
    }
    // A codec without concealment: the hole is silence.
    got = std::min(space, AudioGetDataLenWithFormat(&m_outFormat, kCodecFrameMs));
    std::memset(dest, 0, got);
    m_silencedFrames.fetch_add(1, std::memory_order_relaxed);
    s_totalMissingFrames.fetch_add(1, std::memory_order_relaxed);
    return got;
}

void EncodedAudioSource::CountUndecodable(bool* logged, const char* format, ...) {
    m_undecodable.fetch_add(1, std::memory_order_relaxed);
    if (*logged) return;
    *logged = true;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AUDIOFILTER_LOG(kSourceLogSource, "%s", line);
}

EncodedAudioSource::ReceiveCounters EncodedAudioSource::GetReceiveCounters() {
    ReceiveCounters c;
    if (auto* rt = dynamic_cast<RealTimeAudioSourceBuffer*>(m_buffer.get())) {
        const RealTimeBufferCounters b = rt->Counters();
        c.late = b.late;
        c.bad = b.bad;
        c.resyncs = b.resyncs;
        c.stretchedMs = b.stretchedMs;
        c.shortened = b.shortened;
    }
    c.concealedFrames = m_concealedFrames.load(std::memory_order_relaxed);
    c.silencedFrames = m_silencedFrames.load(std::memory_order_relaxed);
    c.undecodable = m_undecodable.load(std::memory_order_relaxed);
    return c;
}

uint32_t EncodedAudioSource::DecodeFrames(const uint8_t* payload, uint32_t payloadLen, uint8_t* dest,
                                          uint32_t space) {
    const uint32_t frames = payloadLen / m_codedFrameLen;
    uint32_t produced = 0;
    bool failed = false;
    for (uint32_t i = 0; i < frames && produced < space; ++i) {
        AudioStreamPacket p{};
        p.pInData = const_cast<uint8_t*>(payload + i * m_codedFrameLen);
        p.dwInLen = m_codedFrameLen;
        p.pOutData = dest + produced;
        p.dwOutSize = space - produced;
        if (!AudioDec_Decode(m_decoder, &p, 0) || p.nOutLen <= 0 || uint32_t(p.nOutLen) > p.dwOutSize) {
            // Once per packet, and logged for the first only: a stream of bad packets would
            // log a line per frame, 50 a second.
            if (!failed)
                CountUndecodable(&m_loggedDecodeFail,
                                 "ReadData Decode failed,stmid=%d, sourceid=%d, codeid = %d,inlen = %d,outsize = %d",
                                 m_streamId, m_sourceId, m_codecId, m_codedFrameLen, p.dwOutSize);
            failed = true;
            continue;
        }
        uint32_t got = uint32_t(p.nOutLen);
        const Converted c = ConvertDecoded(dest + produced, &got, space - produced);
        if (c == Converted::kFailed) continue;
        if (c == Converted::kTooBig) break;
        produced += got;
        if (produced >= space && i + 1 < frames)
            AUDIOFILTER_LOG(kSourceLogSource, "WAR:ReadData frame too big for the space left, sourceid=%d\n",
                            m_sourceId);
    }
    return produced;
}

bool EncodedAudioSource::ReadData(uint8_t* dest, uint32_t* space) {
    if (*space < m_decodedFrameLen) return false;
    const uint32_t room = *space;
    *space = 0;
    // A hole before the next packet (a packet lost, or dropped as late) is concealed frame by
    // frame, keeping the next packet at its time.
    if (m_decodedFrameLen > 0 && m_buffer->MissingMs() >= kCodecFrameMs) {
        const uint32_t produced = ConcealFrame(dest, room);
        m_buffer->SkipMissing(kCodecFrameMs);
        *space = produced;
        return produced > 0;
    }
    CAudioBuffer* element = m_buffer->Read();
    if (element == nullptr) return false;
    const uint32_t start = WBASELIB::timeGetTime();
    const uint32_t now = start;

    AudioPacketHeader h;
    uint32_t headerLen = 0;
    if (!ReadAudioPacketHeader(element->GetPtr(), element->GetDataLen(), &h, &headerLen)) {
        m_buffer->Free(element);
        return false;
    }
    const uint32_t payloadLen = element->GetDataLen() - headerLen;
    const uint8_t* payload = element->GetPtr() + headerLen;
    // The decoder works on 20-ms frames.
    uint32_t frameLen = payloadLen;
    if (h.durationMs > kCodecFrameMs)
        frameLen = payloadLen / (h.durationMs / kCodecFrameMs);
    else if (h.durationMs < kCodecFrameMs)
        frameLen = payloadLen * 2;
    auto dropMisfit = [&] {
        m_buffer->Free(element);
        CountUndecodable(&m_loggedMisfit,
                         "EncReadData  mod blockSize fail stmid=%d, sourceid=%d, nDataLen=%d, blocksize=%d", m_streamId,
                         m_sourceId, payloadLen, frameLen);
        return false;
    };
    // A payload shorter than one frame per 20 ms gives no frame length at all.
    if (frameLen == 0) return dropMisfit();

    if (h.codecId != m_codecId || m_decoder == nullptr || frameLen != m_codedFrameLen ||
        h.sampleRate != m_decodedRate.load(std::memory_order_relaxed) ||
        h.channels != m_decodedChannels.load(std::memory_order_relaxed)) {
        CloseDecoder();
        m_decodedRate.store(h.sampleRate, std::memory_order_relaxed);
        m_decodedChannels.store(h.channels, std::memory_order_relaxed);
        if (!CreateAudioACM(h.codecId, h.sampleRate, 16, h.channels, kCodecFrameMs, frameLen)) {
            m_buffer->Free(element);
            CountUndecodable(&m_loggedCreateFail, "EncReadData Create decoder fail stmid=%d, sourceid=%d, decoder=%d",
                             m_streamId, m_sourceId, h.codecId);
            return false;
        }
    }
    if (payloadLen % frameLen != 0) return dropMisfit();

    const uint32_t produced = DecodeFrames(payload, payloadLen, dest, room);
    m_buffer->Free(element);
    ++m_rttPackets;
    if (m_statsOn.load(std::memory_order_acquire)) {
        m_statsDecodeTime.fetch_add(WBASELIB::timeGetTime() - start, std::memory_order_relaxed);
        m_statsDecoded.fetch_add(1, std::memory_order_relaxed);
    }
    LogDecodeWindow(now, h.energy, produced);
    EchoRoundTrip(now, h.captureTime);
    *space = produced;
    return produced > 0;
}

void EncodedAudioSource::LogDecodeWindow(uint32_t now, uint32_t level, uint32_t produced) {
    CodecLogWindow::Record record;
    if (!m_decodeWindow.Add(now, level, produced, kDecodeLogWindowMs, &record)) return;
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "audiodec");
    json.AddInt("stmid", m_streamId);
    json.AddInt("sourceid", m_sourceId);
    json.AddInt("codid", m_codecId);
    json.AddInt("decbr", record.bitRate);
    json.AddInt("aveng", record.averageLevel);
    json.EndObject();
    AUDIOFILTER_LOG(kSourceLogSource, "%s", json.ToString());
}

void EncodedAudioSource::EchoRoundTrip(uint32_t now, uint32_t captureTime) {
    const int32_t interval = m_rttInterval.load(std::memory_order_acquire);
    if (interval < 1) return;
    uint32_t last = m_rttLastReport.load(std::memory_order_acquire);
    if (last == 0) {
        last = now;
        m_rttLastReport.store(now, std::memory_order_release);
    }
    const uint32_t elapsed = now - last;
    if (elapsed < uint32_t(interval)) return;
    const uint32_t depth =
        m_rttPackets == 0 ? 0 : uint32_t(uint64_t(m_buffer->AudioBufferLen()) * elapsed / m_rttPackets);
    {
        WBASELIB::WAutoLock guard(&m_callbackLock);
        if (m_callback != nullptr) m_callback->OnReverseTimestamp(captureTime, depth, -1);
    }
    m_rttLastReport.store(now, std::memory_order_release);
    m_rttPackets = 0;
}

void EncodedAudioSource::OnStutterEnded(uint32_t start, uint32_t duration) {
    if (!m_cartonOn.load(std::memory_order_acquire)) return;
    WBASELIB::WAutoLock guard(&m_cartonLock);
    m_carton.push_back({start, duration, false});
}

void EncodedAudioSource::AddStuckId(ZbMeeting::LogJson& json) const { json.AddInt("stmid", m_streamId); }

HRESULT EncodedAudioSource::StartRecvStats() {
    m_statsStart.store(WBASELIB::timeGetTime(), std::memory_order_relaxed);
    m_statsOn.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT EncodedAudioSource::StopRecvStats() {
    m_statsOn.store(false, std::memory_order_release);
    return S_OK;
}

HRESULT EncodedAudioSource::GetRecvStats(uint32_t* packetsPerSecond, uint32_t* bufferedMs, uint32_t* decodeMs,
                                         uint32_t* reserved) {
    if (packetsPerSecond == nullptr || bufferedMs == nullptr || decodeMs == nullptr || reserved == nullptr)
        return S_OK;
    *packetsPerSecond = *bufferedMs = *decodeMs = *reserved = 0;
    const uint32_t now = WBASELIB::timeGetTime();
    const int32_t elapsed = int32_t(now - m_statsStart.load(std::memory_order_relaxed));
    if (elapsed <= 0) return S_OK;
    *packetsPerSecond = uint32_t(uint64_t(m_statsReceived.exchange(0)) * 1000 / uint32_t(elapsed));
    const uint32_t decoded = m_statsDecoded.exchange(0);
    const uint32_t decodeTime = m_statsDecodeTime.exchange(0);
    if (decoded > 0) {
        *bufferedMs = uint32_t(uint64_t(m_buffer->AudioBufferLen()) * uint32_t(elapsed) / decoded);
        *decodeMs = decodeTime / decoded;
    }
    m_statsStart.store(now, std::memory_order_relaxed);
    return S_OK;
}

HRESULT EncodedAudioSource::StartP2pRttStats(int32_t intervalMs, uint32_t /*reserved*/) {
    if (intervalMs > 0) m_rttInterval.store(intervalMs, std::memory_order_release);
    return S_OK;
}

HRESULT EncodedAudioSource::StopP2pRttStats() {
    m_rttInterval.store(-1, std::memory_order_release);
    m_rttLastReport.store(0, std::memory_order_release);
    return S_OK;
}

HRESULT EncodedAudioSource::StartCartonStats() {
    WBASELIB::WAutoLock guard(&m_cartonLock);
    m_cartonOn.store(true, std::memory_order_release);
    m_carton.clear();
    return S_OK;
}

HRESULT EncodedAudioSource::StopCartonStats() {
    m_cartonOn.store(false, std::memory_order_release);
    return S_OK;
}

HRESULT EncodedAudioSource::GetCartonStats(const char* id, IZbpMds* service) {
    if (id == nullptr || service == nullptr) return E_FAIL;
    std::vector<CartonEntry> entries;
    {
        WBASELIB::WAutoLock guard(&m_cartonLock);
        uint32_t start = 0, duration = 0;
        if (CutStutter(WBASELIB::timeGetTime(), &start, &duration)) m_carton.push_back({start, duration, false});
        entries.swap(m_carton);
    }
    for (const CartonEntry& e : entries) service->OnCartonStats(id, kCartonMediaAudio, e.start, e.duration, e.flag);
    return S_OK;
}

// ---- RawAudioSource ----

RawAudioSource::RawAudioSource(uint32_t sourceId, bool offline) : AudioSource(sourceId, offline, false) {}

RawAudioSource::~RawAudioSource() { Stop(); }

void RawAudioSource::SetInputFormat(const tWAVEFORMATEX* format) {
    if (format != nullptr) m_inFormat = *format;
}

bool RawAudioSource::Start(const tWAVEFORMATEX* outFormat, AudioBufferPool* pool) {
    if (!UsableOutputFormat(&m_inFormat) || !AudioSource::Start(outFormat, pool)) return false;
    m_converter.Close();
    if (m_inFormat.nSamplesPerSec != m_outFormat.nSamplesPerSec || m_inFormat.nChannels != m_outFormat.nChannels)
        return m_converter.Open(&m_inFormat, &m_outFormat);
    return true;
}

bool RawAudioSource::Write(const uint8_t* block, uint32_t length) {
    if (block == nullptr || length == 0 || !UsableOutputFormat(&m_inFormat)) return false;
    uint32_t duration = m_blockDuration.load(std::memory_order_relaxed);
    if (duration == 0) {
        duration = uint32_t((uint64_t(length) * 8 / m_inFormat.wBitsPerSample) * 1000 / m_inFormat.nSamplesPerSec /
                            m_inFormat.nChannels);
        if (duration == 0) return false;
        m_blockDuration.store(duration, std::memory_order_relaxed);
    }
    return m_buffer->Write(block, length, WBASELIB::timeGetTime(), duration);
}

bool RawAudioSource::ReadData(uint8_t* dest, uint32_t* space) {
    const uint32_t room = *space;
    *space = 0;
    CAudioBuffer* element = m_buffer->Read();
    if (element == nullptr) return false;
    if (m_converter.IsOpened()) {
        uint32_t outLen = room;
        if (m_converter.Trans(element->GetPtr(), element->GetDataLen(), dest, &outLen))
            *space = outLen;
        else
            AUDIOFILTER_LOG(kSourceLogSource, "Buffer Trans Failed.\n");
    } else if (element->GetDataLen() > room) {
        AUDIOFILTER_LOG(kSourceLogSource, "Buffer size is too small.\n");
    } else {
        std::memcpy(dest, element->GetPtr(), element->GetDataLen());
        *space = element->GetDataLen();
    }
    m_buffer->Free(element);
    return *space > 0;
}

void RawAudioSource::OnPlayStopped() {
    if (!m_offline) AUDIOFILTER_LOG(kSourceLogSource, "RawAudioSource::Read Play Stop sourceid=%d", m_sourceId);
}

void RawAudioSource::AddStuckId(ZbMeeting::LogJson& json) const { json.AddInt("scid", m_sourceId); }

void RawAudioSource::Stop() {
    m_blockDuration.store(0, std::memory_order_relaxed);
    StopCommon();
}

}  // namespace audio_filter
