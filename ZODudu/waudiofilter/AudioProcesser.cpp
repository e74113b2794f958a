#include "ZODudu/waudiofilter/AudioProcesser.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/waudiofilter/SilenceDetection.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace audio_filter {

namespace {

constexpr const char* kLogSource = "ZODudu/waudiofilter/audioprocesser";

enum Usable : uint8_t { NEVER, ALWAYS, OPUS, OPUS_48K, OPUS_STEREO, OPUS_STEREO_48K };

struct AdaptiveRow {
    uint32_t target;
    AudioStreamChoice choice;
    Usable usable;
};

// Searched in this order; the nearest target wins, the earlier row on a tie.
constexpr AdaptiveRow kAdaptiveRows[] = {
    {6000, {3, 6600, 1, 16000}, NEVER},              // 0
    {8000, {2, 8000, 1, 16000}, ALWAYS},             // 1
    {12000, {1, 12000, 1, 16000}, OPUS},             // 2
    {12000, {3, 12650, 1, 16000}, NEVER},            // 3
    {12000, {2, 12000, 1, 16000}, ALWAYS},           // 4
    {16000, {1, 16000, 1, 48000}, OPUS_48K},         // 5
    {16000, {1, 16000, 1, 16000}, OPUS},             // 6
    {16000, {3, 18250, 1, 16000}, NEVER},            // 7
    {24000, {1, 24000, 2, 48000}, OPUS_STEREO_48K},  // 8
    {24000, {1, 24000, 2, 16000}, OPUS_STEREO},      // 9
    {24000, {1, 24000, 1, 48000}, OPUS_48K},         // 10
    {24000, {1, 24000, 1, 16000}, OPUS},             // 11
    {24000, {3, 23850, 1, 16000}, NEVER},            // 12
    {24000, {2, 24000, 1, 16000}, ALWAYS},           // 13
    {32000, {1, 32000, 2, 48000}, OPUS_STEREO_48K},  // 14
    {32000, {1, 32000, 2, 16000}, OPUS_STEREO},      // 15
    {32000, {1, 32000, 1, 48000}, OPUS_48K},         // 16
    {32000, {1, 32000, 1, 16000}, OPUS},             // 17
    {32000, {2, 32000, 1, 16000}, ALWAYS},           // 18
    {48000, {1, 48000, 2, 48000}, OPUS_STEREO_48K},  // 19
    {64000, {1, 64000, 2, 48000}, OPUS_STEREO_48K},  // 20
    {128000, {1, 128000, 2, 48000}, OPUS_STEREO_48K},  // 21
};

struct AllowedRates {
    uint8_t codecId;
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t rates[7];   // zero-terminated when shorter
};

constexpr AllowedRates kAllowedRates[] = {
    {3, 1, 16000, {6600, 12650, 18250, 23850}},
    {2, 1, 16000, {8000, 12000, 24000, 32000}},
    {1, 1, 16000, {8000, 12000, 24000, 32000}},
    {1, 1, 48000, {8000, 12000, 24000, 32000, 48000, 64000}},
    {1, 2, 16000, {12000, 24000, 32000, 48000}},
    {1, 2, 48000, {24000, 32000, 48000, 64000, 96000, 128000, 256000}},
};

bool IsUsable(Usable u, bool opus, bool stereo, bool k48) {
    switch (u) {
        case NEVER: return false;
        case ALWAYS: return true;
        case OPUS: return opus;
        case OPUS_48K: return opus && k48;
        case OPUS_STEREO: return opus && stereo;
        case OPUS_STEREO_48K: return opus && stereo && k48;
    }
    return false;
}

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

bool IsStreamRate(uint32_t rate) { return rate == 8000 || rate == 16000 || rate == 44100 || rate == 48000; }

int16_t ToSample(float v) {
    const float s = std::nearbyint(v);
    if (s >= 32767.0f) return 32767;
    if (s <= -32768.0f) return -32768;
    return static_cast<int16_t>(s);
}

}  // namespace

bool ChooseAdaptiveStream(uint32_t bitRate, bool useOpus, bool useStereo, bool use48k, AudioStreamChoice* out,
                          int* row) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(std::size(kAdaptiveRows)); ++i) {
        if (!IsUsable(kAdaptiveRows[i].usable, useOpus, useStereo, use48k)) continue;
        if (best < 0 || Distance(kAdaptiveRows[i].target, bitRate) < Distance(kAdaptiveRows[best].target, bitRate))
            best = i;
    }
    if (best < 0) return false;
    if (out) *out = kAdaptiveRows[best].choice;
    if (row) *row = best;
    return true;
}

bool NearestAllowedBitRate(uint8_t codecId, uint16_t channels, uint32_t sampleRate, uint32_t bitRate,
                           uint32_t* out) {
    for (const AllowedRates& a : kAllowedRates) {
        if (a.codecId != codecId || a.channels != channels || a.sampleRate != sampleRate) continue;
        uint32_t best = 0;
        for (uint32_t r : a.rates) {
            if (r == 0) break;
            if (best == 0 || Distance(r, bitRate) < Distance(best, bitRate)) best = r;
        }
        if (out) *out = best;
        return true;
    }
    return false;
}

CAudioProcesser::CAudioProcesser(IConfigCenter* config, int tag) : m_config(config), m_tag(tag) {
    m_energy.reset(new (std::nothrow) CEnergyFilter());
    if (m_energy) m_energy->Init();
    AudioInitWaveFormat(&m_inFormat, 16000, 1);
    AudioInitWaveFormat(&m_outFormat, 16000, 1);
    if (m_config != nullptr) {
        m_config->AddRef();
        bool value = false;
        if (m_config->GetBool("avcore.trans.audioheader.v1", &value) && value) {
            m_useOpus = true;
            value = false;
            m_useStereo = m_config->GetBool("avcore.audio.channel.stereo", &value) && value;
            value = false;
            m_use48k = m_config->GetBool("avcore.audio.sample.48k", &value) && value;
        }
    }
    AUDIOFILTER_LOG(kLogSource, "INF:Create CAudioProcesser UseOpus[%d] UseStereo[%d] Use48K[%d].\n", m_useOpus,
                    m_useStereo, m_use48k);
}

CAudioProcesser::~CAudioProcesser() {
    Close();
    if (m_config != nullptr) m_config->Release();
}

void CAudioProcesser::ComputeLengths() {
    m_inFrameLen = AudioGetDataLenWithFormat(&m_inFormat, kFrameMs);
    m_outFrameLen = AudioGetDataLenWithFormat(&m_outFormat, kFrameMs);
    const uint64_t bits = static_cast<uint64_t>(m_bitRate) * kFrameMs;
    m_codedFrameLen = static_cast<uint32_t>(bits / 8000 + (bits % 8000 != 0 ? 2 : 0));
}

bool CAudioProcesser::OpenConverter() {
    if (!m_converter.Open(&m_inFormat, &m_outFormat)) return false;
    // The detector and the pitch changer follow the stream's format.
    if (m_silence) m_silence->Open(static_cast<int>(m_outFrameLen / 2), static_cast<int>(m_outFormat.nSamplesPerSec));
    if (m_pitch != 0) SetChangePitch(m_pitch);
    return true;
}

bool CAudioProcesser::OpenStream() {
    if (!OpenConverter()) return false;
    if (m_codecId == AUDIO_CODEC_NONE) return true;
    m_encoder = AudioEnc_Create(m_codecId, static_cast<int>(m_bitRate), static_cast<int>(m_outFormat.nSamplesPerSec),
                                m_outFormat.wBitsPerSample, m_outFormat.nChannels);
    if (m_encoder == nullptr) {
        AUDIOFILTER_LOG(kLogSource, "ERR:AudioEnc_Create failed,codecid = %d.\n", m_codecId);
        return false;
    }
    return true;
}

void CAudioProcesser::CloseStream() {
    m_converter.Close();
    if (m_encoder != nullptr) AudioEnc_Close(m_encoder);
    m_encoder = nullptr;
}

bool CAudioProcesser::Start(bool adaptive, const AudioProcessParam* param) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (param == nullptr) return false;
    CloseStream();
    m_hasStamp = false;   // a new stream: the first packet's time comes from the clock
    m_codecId = param->bCodecID;
    m_inFormat = param->inFormat;
    m_outFormat = param->outFormat;
    m_adaptive = adaptive;
    // The converter reads 16-bit samples only; other widths would be taken for noise. A width
    // left 0 is filled in as 16 below.
    if (m_inFormat.wBitsPerSample != 16 && m_inFormat.wBitsPerSample != 0) return false;
    AudioNormalizeWaveFormat(&m_inFormat);
    AudioNormalizeWaveFormat(&m_outFormat);
    if (m_inFormat.nChannels < 1 || m_inFormat.nChannels > 2 || !IsStreamRate(m_inFormat.nSamplesPerSec)) return false;

    m_framesPerPacket = 2;
    if (adaptive) {
        const uint32_t wanted = m_useStereo && m_use48k ? 64000 : (m_useStereo || m_use48k ? 48000 : 24000);
        AudioStreamChoice c{};
        if (!ChooseAdaptiveStream(wanted, m_useOpus, m_useStereo, m_use48k, &c)) return false;
        m_codecId = c.codecId;
        m_bitRate = c.bitRate;
        AudioInitWaveFormat(&m_outFormat, c.sampleRate, c.channels);
    } else {
        const uint32_t rate = m_outFormat.nSamplesPerSec;
        const uint16_t ch = m_outFormat.nChannels;
        if (ch < 1 || ch > 2 || !IsStreamRate(rate)) return false;
        switch (m_codecId) {
            case AUDIO_CODEC_NONE:
                m_bitRate = m_outFormat.nAvgBytesPerSec * 8;
                m_framesPerPacket = m_bitRate < 64008 ? 2 : 1;
                break;
            case AUDIO_CODEC_OPUS:
                if (rate == 48000) m_bitRate = ch == 2 ? 64000 : 32000;
                else if (rate == 16000) m_bitRate = ch == 2 ? 32000 : 24000;
                else return false;
                break;
            case AUDIO_CODEC_G7221:
            case AUDIO_CODEC_AMRWB:
                if (rate != 16000 || ch != 1) return false;
                m_bitRate = m_codecId == AUDIO_CODEC_G7221 ? 32000 : 23850;
                break;
            default:
                return false;
        }
    }
    ComputeLengths();
    if (OpenStream()) return true;
    CloseStream();   // an unusable processer converts nothing
    return false;
}

bool CAudioProcesser::SameStream(const AudioStreamChoice& a, const AudioStreamChoice& b) {
    return a.codecId == b.codecId && a.bitRate == b.bitRate && a.channels == b.channels && a.sampleRate == b.sampleRate;
}

void* CAudioProcesser::TryEncoder(const AudioStreamChoice& c) {
    for (const AudioStreamChoice& u : m_unopenable)
        if (SameStream(u, c)) return nullptr;
    void* encoder =
        AudioEnc_Create(c.codecId, static_cast<int>(c.bitRate), static_cast<int>(c.sampleRate), 16, c.channels);
    if (encoder == nullptr) m_unopenable.push_back(c);   // at most one entry per allowed rate
    return encoder;
}

uint32_t CAudioProcesser::MaxBitRate() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_adaptive) return kMaxAdaptiveTarget;
    switch (m_codecId) {
        case AUDIO_CODEC_OPUS: return 510000;    // the Opus library's own ceiling
        case AUDIO_CODEC_G7221: return 32000;    // the higher of its two rates
        case AUDIO_CODEC_AMRWB: return 23850;
        default: return 0;
    }
}

void CAudioProcesser::LogRefusal(uint32_t asked, uint8_t refusedCodec, uint32_t refused, bool outOfRange,
                                 uint32_t runs) {
    // Once per refused stream: a congestion controller repeats its target several times a second
    // and may swing between targets. At most one entry per allowed rate and two out of range.
    const uint64_t key = outOfRange ? (uint64_t(1) << 40) | refused : (uint64_t(refusedCodec) << 32) | refused;
    if (std::find(m_loggedRefusals.begin(), m_loggedRefusals.end(), key) != m_loggedRefusals.end()) return;
    m_loggedRefusals.push_back(key);
    if (outOfRange)
        AUDIOFILTER_LOG(kLogSource, "WRN:SetBitRate %u refused: out of range (1..%u), codecid = %d runs at %u.\n",
                        asked, MaxBitRate(), m_codecId, runs);
    else
        AUDIOFILTER_LOG(kLogSource, "WRN:SetBitRate %u refused: codecid = %d does not run at %u, runs at %u.\n", asked,
                        refusedCodec, refused, runs);
}

bool CAudioProcesser::SetBitRate(uint32_t bitRate) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_codecId == AUDIO_CODEC_NONE || m_codecId == 255) return false;
    if (bitRate == 0 || bitRate > MaxBitRate()) {
        LogRefusal(bitRate, m_codecId, bitRate == 0 ? 0 : 1, true, m_bitRate);
        return false;
    }
    const AudioStreamChoice current{m_codecId, m_bitRate, m_outFormat.nChannels, m_outFormat.nSamplesPerSec};
    AudioStreamChoice c = current;
    if (m_adaptive) {
        if (!ChooseAdaptiveStream(bitRate, m_useOpus, m_useStereo, m_use48k, &c)) return false;
    } else if (!NearestAllowedBitRate(m_codecId, c.channels, c.sampleRate, bitRate, &c.bitRate)) {
        return false;
    }
    if (SameStream(c, current)) return true;

    // The new encoder is made before the running one goes, so that a stream the coder does not
    // open leaves the running one in place.
    void* encoder = TryEncoder(c);
    bool fellBack = false;
    if (encoder == nullptr) {
        fellBack = true;
        // The stream takes the next choice after the refused one that opens, nearest to the
        // request first (the earlier row, or the lower rate, on a tie): another row of the
        // adaptive table, or another allowed rate of the format. Under a congested target that
        // is the lowest rate that opens; the running stream, when it comes first, stays.
        struct Candidate {
            AudioStreamChoice choice;
            uint32_t distance;
        };
        std::vector<Candidate> candidates;
        if (m_adaptive) {
            for (const AdaptiveRow& row : kAdaptiveRows)
                if (IsUsable(row.usable, m_useOpus, m_useStereo, m_use48k) && !SameStream(row.choice, c))
                    candidates.push_back({row.choice, Distance(row.target, bitRate)});
        } else {
            for (const AllowedRates& a : kAllowedRates) {
                if (a.codecId != c.codecId || a.channels != c.channels || a.sampleRate != c.sampleRate) continue;
                for (uint32_t r : a.rates) {
                    if (r == 0) break;
                    AudioStreamChoice t = c;
                    t.bitRate = r;
                    if (r != c.bitRate) candidates.push_back({t, Distance(r, c.bitRate)});
                }
            }
        }
        // Table order (rows; allowed rates rising) settles ties.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& x, const Candidate& y) { return x.distance < y.distance; });
        const uint32_t refused = c.bitRate;
        const uint8_t refusedCodec = c.codecId;
        bool keep = true;
        for (const Candidate& t : candidates) {
            if (SameStream(t.choice, current)) break;
            encoder = TryEncoder(t.choice);
            if (encoder == nullptr) continue;
            c = t.choice;
            keep = false;
            break;
        }
        LogRefusal(bitRate, refusedCodec, refused, false, keep ? current.bitRate : c.bitRate);
        if (keep) return false;
    }
    m_bitRate = c.bitRate;
    m_codecId = c.codecId;
    // The stream goes on: its next packet starts after the audio accumulated, which goes with
    // the converter. Stamped by the clock instead, it would overlap the packets sent before
    // whenever their times ran ahead of it (audio handled in a burst).
    if (m_hasStamp && m_outFrameLen != 0)
        m_nextStamp += uint32_t(uint64_t(m_converter.GetOutLen()) * kFrameMs / m_outFrameLen);
    AudioInitWaveFormat(&m_outFormat, c.sampleRate, c.channels);
    CloseStream();
    ComputeLengths();
    m_framesPerPacket = m_bitRate <= 64000 ? 2 : 1;
    const bool opened = OpenConverter();
    m_encoder = encoder;
    return opened && !fellBack;
}

bool CAudioProcesser::PreProcessFrame(uint8_t* frame, uint32_t length) {
    auto* samples = reinterpret_cast<int16_t*>(frame);
    const uint32_t channels = m_outFormat.nChannels;
    const uint32_t count = length / 2;
    if (m_pitchChanger) {
        if (m_pitchBufferSamples < count) {
            m_pitchBuffer.reset(new (std::nothrow) float[count]);
            m_pitchBufferSamples = m_pitchBuffer ? count : 0;
        }
        if (m_pitchBuffer) {
            float* buf = m_pitchBuffer.get();
            for (uint32_t i = 0; i < count; ++i) buf[i] = samples[i];
            m_pitchChanger->putSamples(buf, count / channels);
            const uint32_t got = m_pitchChanger->receiveSamples(buf, count / channels);
            for (uint32_t i = 0; i < got * channels; ++i) samples[i] = ToSample(buf[i]);
        }
    }
    if (!m_vadOn || !m_silence) return false;
    if (channels == 2) {
        // The detector takes one channel: it judges the frame's two channels mixed down.
        const uint32_t frameSamples = count / 2;
        if (m_monoBufferSamples < frameSamples) {
            m_monoBuffer.reset(new (std::nothrow) int16_t[frameSamples]);
            m_monoBufferSamples = m_monoBuffer ? frameSamples : 0;
        }
        if (!m_monoBuffer) return false;
        int16_t* mono = m_monoBuffer.get();
        for (uint32_t i = 0; i < frameSamples; ++i) mono[i] = static_cast<int16_t>((samples[2 * i] + samples[2 * i + 1]) / 2);
        return m_silence->DetectSilence(mono, static_cast<int>(frameSamples));
    }
    return m_silence->DetectSilence(samples, static_cast<int>(count));
}

bool CAudioProcesser::Process(AudioStreamPacket* packet) {
    if (packet == nullptr) return false;
    packet->dwInUsed = packet->dwInLen;
    packet->nOutLen = 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_converter.IsOpened() || m_outFrameLen == 0) return false;
    if (packet->pInData != nullptr && packet->dwInLen != 0) {
        // The converter resamples a bounded block per call (a long one is refused whole): longer
        // input goes in one frame's worth at a time.
        const uint32_t piece = m_inFrameLen != 0 ? m_inFrameLen : packet->dwInLen;
        for (uint32_t off = 0; off < packet->dwInLen; off += piece)
            m_converter.Trans(packet->pInData + off, std::min(piece, packet->dwInLen - off));
    }

    const uint32_t available = m_converter.GetOutLen() / m_outFrameLen;
    uint32_t frames = available;
    if (m_codecId != AUDIO_CODEC_NONE) {
        frames = m_framesPerPacket;
        if (available < frames) return false;   // kept for the next call
    }
    // The packet's capture time. The audio is continuous: a packet starts where the one before
    // ended (sent or not), moved towards the clock by at most a quarter of its length, so that
    // the receiver sees neither holes nor overlaps however late this thread got to the frames,
    // and the times follow the clock through any drift of the device's sample clock. The clock
    // takes over when the two part by more than kStampJumpMs (input stopped for a while).
    const uint32_t clockStamp = WBASELIB::timeGetTime() - frames * kFrameMs;
    const int32_t apart = int32_t(clockStamp - m_nextStamp);
    const int32_t slew = int32_t(frames * kFrameMs / 4);
    const uint32_t captureTime = !m_hasStamp || apart > int32_t(kStampJumpMs) || apart < -int32_t(kStampJumpMs)
                                     ? clockStamp
                                     : m_nextStamp + uint32_t(std::clamp(apart, -slew, slew));
    m_nextStamp = captureTime + frames * kFrameMs;
    m_hasStamp = true;
    const uint32_t pcmLen = frames * m_outFrameLen;
    const uint64_t payload = static_cast<uint64_t>(frames) * m_codedFrameLen;
    if (frames == 0 || packet->pOutData == nullptr || packet->dwOutSize < payload + kAudioHeaderLen) {
        m_converter.Consume(pcmLen);
        return false;
    }

    const bool stats = m_statsOn.load();
    const uint64_t startUs = stats ? WBASELIB::timeGetTimeUs() : 0;

    // The frames are pre-processed in place in the converter's accumulated output, which drops
    // them once the packet is written.
    uint8_t* pcm = const_cast<uint8_t*>(m_converter.GetOutPtr());
    bool allSilent = true;
    for (uint32_t j = 0; j < frames; ++j)
        if (!PreProcessFrame(pcm + j * m_outFrameLen, m_outFrameLen)) allSilent = false;
    if (allSilent) {
        m_converter.Consume(pcmLen);
        return false;
    }

    int level = 0;
    const uint32_t blocks = frames * kFrameMs / 10;
    const uint32_t blockLen = m_outFrameLen / (kFrameMs / 10);
    if (m_energy)
        for (uint32_t b = 0; b < blocks; ++b) level = std::max(level, m_energy->GetEnergy(pcm + b * blockLen, blockLen));

    AudioPacketHeader h;
    h.codecId = m_codecId;
    h.sampleRate = m_outFormat.nSamplesPerSec;
    h.channels = static_cast<uint8_t>(m_outFormat.nChannels);
    h.energy = static_cast<uint8_t>(level);
    h.durationMs = frames * kFrameMs;
    h.captureTime = captureTime;
    WriteAudioPacketHeader(h, packet->pOutData, packet->dwOutSize);
    m_packetLevel = level;

    if (m_codecId != AUDIO_CODEC_NONE) {
        for (uint32_t j = 0; j < frames; ++j) {
            AudioStreamPacket enc{pcm + j * m_outFrameLen, m_outFrameLen, 0,
                                  packet->pOutData + kAudioHeaderLen + j * m_codedFrameLen, m_codedFrameLen, 0};
            if (m_encoder == nullptr || !AudioEnc_Encode(m_encoder, &enc)) {
                AUDIOFILTER_LOG(kLogSource, "Encode audio failed,codecid = %d,inlen = %d,outsize = %d.\n", m_codecId,
                                m_outFrameLen, m_codedFrameLen);
                m_converter.Consume(pcmLen);
                return false;
            }
            if (enc.nOutLen != static_cast<int32_t>(m_codedFrameLen)) {
                m_converter.Consume(pcmLen);
                return false;
            }
        }
    } else {
        std::memcpy(packet->pOutData + kAudioHeaderLen, pcm, pcmLen);
    }
    packet->nOutLen = static_cast<int32_t>(payload + kAudioHeaderLen);

    if (stats) {
        const uint64_t us = WBASELIB::timeGetTimeUs() - startUs;
        m_statsEncodeUs += us;
        m_statsPackets++;
        uint64_t prev = m_statsMaxUs.load();
        while (us > prev && !m_statsMaxUs.compare_exchange_weak(prev, us)) {
        }
        m_statsBytes += static_cast<uint32_t>(packet->nOutLen);
    }
    LogEncode(level, static_cast<uint32_t>(packet->nOutLen));
    m_converter.Consume(pcmLen);
    return true;
}

void CAudioProcesser::LogEncode(int level, uint32_t bytes) {
    CodecLogWindow::Record record;
    if (!m_logWindow.Add(WBASELIB::timeGetTime(), uint32_t(level), bytes, kEncodeLogWindowMs, &record)) return;
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "audioenc");
    json.AddInt("codid", m_codecId);
    json.AddInt("encbr", record.bitRate);
    json.AddInt("aveng", record.averageLevel);
    json.EndObject();
    AUDIOFILTER_LOG(kLogSource, "%s", json.ToString());
}

uint32_t CAudioProcesser::GetInputBlockSize() {
    WBASELIB::WAutoLock guard(&m_lock);
    return AudioGetDataLenWithFormat(&m_inFormat, kFrameMs);
}

int CAudioProcesser::GetEnergy() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_packetLevel;
}

uint32_t CAudioProcesser::FramesPerPacket() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_framesPerPacket;
}

uint32_t CAudioProcesser::CodedFrameLength() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_codedFrameLen;
}

bool CAudioProcesser::SetParam(uint32_t id, const uint32_t* value, uint32_t size) {
    if (value == nullptr || size != 4) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    switch (id) {
        case AUDIO_PROCESS_PARAM_VAD: EnableVAD(*value != 0); return true;
        case AUDIO_PROCESS_PARAM_PITCH: return SetChangePitch(static_cast<int32_t>(*value));
        case AUDIO_PROCESS_PARAM_BITRATE:
            if (m_codecId == AUDIO_CODEC_NONE) return false;
            return SetBitRate(*value);
        default: return false;
    }
}

bool CAudioProcesser::GetParam(uint32_t id, uint32_t* value, uint32_t size) {
    if (value == nullptr || size != 4) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    switch (id) {
        case AUDIO_PROCESS_PARAM_VAD: *value = m_vadOn ? 1 : 0; return true;
        case AUDIO_PROCESS_PARAM_CODEC: *value = m_codecId; return true;
        case AUDIO_PROCESS_PARAM_HAS_HEADER: *value = 1; return true;
        case AUDIO_PROCESS_PARAM_SAMPLE_RATE: *value = m_outFormat.nSamplesPerSec; return true;
        case AUDIO_PROCESS_PARAM_CHANNELS: *value = m_outFormat.nChannels; return true;
        case AUDIO_PROCESS_PARAM_BITRATE: *value = m_bitRate; return true;
        default: return false;
    }
}

void CAudioProcesser::EnableVAD(bool on) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_vadOn = on;
    if (on && !m_silence) {
        auto detector = std::unique_ptr<CSilenceDetection>(new (std::nothrow) CSilenceDetectionWebRTC());
        if (detector && detector->Open(static_cast<int>(m_outFrameLen / 2), static_cast<int>(m_outFormat.nSamplesPerSec)))
            m_silence = std::move(detector);
    } else if (!on && m_silence) {
        m_silence->Close();
        m_silence.reset();
    }
    AUDIOFILTER_LOG(kLogSource, "Enable VAD %d.\n", on ? 1 : 0);
}

bool CAudioProcesser::SetChangePitch(int semitones) {
    if (semitones < -kMaxPitchShift || semitones > kMaxPitchShift) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_pitch = semitones;
    if (semitones != 0) {
        if (!m_pitchChanger) m_pitchChanger.reset(new (std::nothrow) soundtouch::SoundTouch());
        if (m_pitchChanger) {
            const uint32_t frameMs =
                m_outFormat.nAvgBytesPerSec ? m_outFrameLen * 1000 / m_outFormat.nAvgBytesPerSec : kFrameMs;
            m_pitchChanger->clear();
            m_pitchChanger->setChannels(m_outFormat.nChannels);
            m_pitchChanger->setSampleRate(m_outFormat.nSamplesPerSec);
            m_pitchChanger->setTempoChange(0);
            m_pitchChanger->setPitchSemiTones(semitones);
            m_pitchChanger->setRateChange(0);
            m_pitchChanger->setSetting(SETTING_USE_QUICKSEEK, 0);
            m_pitchChanger->setSetting(SETTING_USE_AA_FILTER, 1);
            m_pitchChanger->setSetting(SETTING_SEQUENCE_MS, static_cast<int>(frameMs));
            m_pitchChanger->setSetting(SETTING_SEEKWINDOW_MS, static_cast<int>(frameMs / 2));
            m_pitchChanger->setSetting(SETTING_OVERLAP_MS, static_cast<int>(frameMs / 2));
        }
    } else {
        m_pitchChanger.reset();
    }
    AUDIOFILTER_LOG(kLogSource, "SetChangePitch %d.\n", semitones);
    return true;
}

int CAudioProcesser::StartSendStats(uint32_t now) {
    m_statsStart = now;
    m_statsOn = true;
    return 0;
}

int CAudioProcesser::StopSendStats() {
    m_statsOn = false;
    return 0;
}

int CAudioProcesser::GetSendStats(uint32_t now, uint32_t* avgMs, uint32_t* maxMs, uint32_t* kbps) {
    if (avgMs == nullptr || maxMs == nullptr || kbps == nullptr) return static_cast<int>(0x80004005);
    const int32_t elapsed = static_cast<int32_t>(now - m_statsStart.load());
    const uint32_t packets = m_statsPackets.load();
    if (elapsed <= 0 || packets == 0) return 0;
    *avgMs = static_cast<uint32_t>(m_statsEncodeUs.load() / 1000 / packets);
    *maxMs = static_cast<uint32_t>(m_statsMaxUs.load() / 1000);
    *kbps = static_cast<uint32_t>(static_cast<uint64_t>(m_statsBytes.load()) * 8 / static_cast<uint32_t>(elapsed));
    m_statsEncodeUs = 0;
    m_statsPackets = 0;
    m_statsMaxUs = 0;
    m_statsBytes = 0;
    m_statsStart = now;
    return 0;
}

void CAudioProcesser::Close() {
    WBASELIB::WAutoLock guard(&m_lock);
    CloseStream();
    m_hasStamp = false;
    EnableVAD(false);
    m_energy.reset();
    SetChangePitch(0);
}

}  // namespace audio_filter
