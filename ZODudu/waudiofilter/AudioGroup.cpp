#include "ZODudu/waudiofilter/AudioGroup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZODudu/waudio/WAudioMix.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/AudioFormat.h"

namespace audio_filter {

namespace {
constexpr const char* kGroupLogSource = "ZODudu/waudiofilter/audiogroup";
constexpr HRESULT kUnknownSource = static_cast<HRESULT>(0x80004005);

int16_t* Samples(uint8_t* bytes) { return reinterpret_cast<int16_t*>(bytes); }
int32_t* Sums(uint8_t* bytes) { return reinterpret_cast<int32_t*>(bytes); }
}  // namespace

CAudioGroup::CAudioGroup(bool offline) : m_offline(offline) { m_selection.reserve(kRankedInputs); }

CAudioGroup::~CAudioGroup() { Close(); }

bool CAudioGroup::Start(const tWAVEFORMATEX* format) {
    if (format == nullptr || format->wFormatTag != 1 || format->wBitsPerSample != 16) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_format = *format;
    AudioNormalizeWaveFormat(&m_format);
    m_started = true;
    return true;
}

void CAudioGroup::Close() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_started = false;
    m_meter.reset();
    m_selection.clear();
    for (auto& entry : m_sources) delete entry.second;   // a source stops itself
    m_sources.clear();
}

void CAudioGroup::SetNextSourceIdForTest(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_nextId = id == 0 ? 1 : id;
}

uint32_t CAudioGroup::AllocateId() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (;;) {
        const uint32_t candidate = m_nextId;
        m_nextId = m_nextId == 0xFFFFFFFFu ? 1 : m_nextId + 1;
        if (m_sources.find(candidate) == m_sources.end()) return candidate;
    }
}

AudioSource* CAudioGroup::NewSource(uint32_t type, const tWAVEFORMATEX* format, uint32_t streamId, uint32_t id) {
    if (type == AUDIO_GROUP_SOURCE_RAW) {
        if (format == nullptr) return nullptr;
        auto* source = new (std::nothrow) RawAudioSource(id, m_offline);
        if (source != nullptr) source->SetInputFormat(format);
        return source;
    }
    if (type == AUDIO_GROUP_SOURCE_ENCODED) return new (std::nothrow) EncodedAudioSource(id, m_offline, streamId);
    return nullptr;
}

uint32_t CAudioGroup::AddSource(uint32_t type, const tWAVEFORMATEX* format, uint32_t streamId) {
    tWAVEFORMATEX outFormat;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_started) return 0;
        outFormat = m_format;
    }
    const uint32_t id = AllocateId();
    AUDIOFILTER_LOG(kGroupLogSource, "AddSource type=%d, stmid=%d, sourceid=%d", int(type), int(streamId), int(id));
    AudioSource* source = NewSource(type, format, streamId, id);
    if (source == nullptr) return 0;
    if (!source->Start(&outFormat, &m_pool)) {
        delete source;
        return 0;
    }
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_started) {   // closed meanwhile
        delete source;
        return 0;
    }
    m_sources[id] = source;
    return id;
}

bool CAudioGroup::RemoveSource(uint32_t id) {
    AUDIOFILTER_LOG(kGroupLogSource, "sourceid=%d", int(id));
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_sources.find(id);
    if (it == m_sources.end()) return false;
    delete it->second;
    m_sources.erase(it);
    return true;
}

AudioSource* CAudioGroup::Find(uint32_t id) {
    auto it = m_sources.find(id);
    return it == m_sources.end() ? nullptr : it->second;
}

bool CAudioGroup::WriteSource(uint32_t id, const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    return source != nullptr && source->Write(data, length);
}

bool CAudioGroup::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (source == nullptr) return false;
    source->SetSyncTime(clock);
    return true;
}

bool CAudioGroup::SetSourceAlwaysMix(uint32_t id, bool on) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (source == nullptr) return false;
    if (!on) {
        source->SetAlwaysMix(false);
        return true;
    }
    for (auto& entry : m_sources) entry.second->SetAlwaysMix(entry.first == id);
    return true;
}

bool CAudioGroup::SourceIsExist(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_lock);
    return Find(id) != nullptr;
}

bool CAudioGroup::SetSourceVolume(uint32_t id, int32_t volume) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (source == nullptr) return false;
    source->SetVolume(volume);
    return true;
}

int32_t CAudioGroup::GetSourceVolume(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    return source != nullptr ? source->GetVolume() : 0;
}

bool CAudioGroup::EnableCalSourceEnergy(uint32_t id, bool on) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (source == nullptr) return false;
    source->EnableCalEnergy(on);
    return true;
}

uint32_t CAudioGroup::GetSourceEnergy(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    return source != nullptr ? source->GetEnergy() : 0;
}

bool CAudioGroup::SetReversedDataCallback(uint32_t id, IReversedDataCb* callback) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (source == nullptr) return false;
    source->SetReversedDataCallback(callback);
    return true;
}

bool CAudioGroup::GetSourceFormat(uint32_t id, uint32_t* sampleRate, uint32_t* channels) {
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (source == nullptr) return false;
    source->GetSourceFormat(sampleRate, channels);
    return true;
}

#define ZM_GROUP_FORWARD(call)                               \
    WBASELIB::WAutoLock guard(&m_lock);                      \
    AudioSource* source = Find(id);                          \
    return source != nullptr ? source->call : kUnknownSource

HRESULT CAudioGroup::StartRecvStats(uint32_t id) { ZM_GROUP_FORWARD(StartRecvStats()); }
HRESULT CAudioGroup::StopRecvStats(uint32_t id) { ZM_GROUP_FORWARD(StopRecvStats()); }
HRESULT CAudioGroup::GetRecvStats(uint32_t id, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) {
    ZM_GROUP_FORWARD(GetRecvStats(a, b, c, d));
}
HRESULT CAudioGroup::StartP2pRttStats(uint32_t id, int32_t intervalMs, uint32_t reserved) {
    ZM_GROUP_FORWARD(StartP2pRttStats(intervalMs, reserved));
}
HRESULT CAudioGroup::StopP2pRttStats(uint32_t id) { ZM_GROUP_FORWARD(StopP2pRttStats()); }
HRESULT CAudioGroup::StartCartonStats(uint32_t id) { ZM_GROUP_FORWARD(StartCartonStats()); }
HRESULT CAudioGroup::StopCartonStats(uint32_t id) { ZM_GROUP_FORWARD(StopCartonStats()); }
HRESULT CAudioGroup::GetCartonStats(uint32_t id, const char* textId, IZbpMds* service) {
    ZM_GROUP_FORWARD(GetCartonStats(textId, service));
}

#undef ZM_GROUP_FORWARD

void CAudioGroup::EnableCalEnergy(bool on) {
    WBASELIB::WAutoLock guard(&m_lock);
    SwitchEnergyFilter(m_meter, on);
}

uint32_t CAudioGroup::GetEnergy() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_meter ? uint32_t(m_meter->GetEnergy()) : 0;
}

uint32_t CAudioGroup::MixRead(bool ranked, uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0 || length % 2 != 0) return 0;
    if (length > kMaxMixBytes) return 0;   // its 32-bit sums (length x 2 bytes) would not fit a buffer size
    WBASELIB::WAutoLock guard(&m_lock);
    // Part of a frame would leave every later block starting on the wrong channel.
    if (m_format.nBlockAlign > 1 && length % m_format.nBlockAlign != 0) return 0;
    if (ranked)
        RankedMix(buffer, length);
    else
        PlainMix(buffer, length);
    return length;
}

void CAudioGroup::PlainMix(uint8_t* buffer, uint32_t length) {
    const int samples = int(length / 2);
    std::memset(buffer, 0, length);
    if (m_sources.size() == 1) {
        m_sources.begin()->second->Read(buffer, length);
    } else if (m_sources.size() > 1) {
        uint8_t* sum = m_plainSum.GetPtr(length * 2);
        bool first = true;
        for (auto& entry : m_sources) {
            entry.second->Read(buffer, length);
            if (sum == nullptr) continue;   // out of memory: the sources still drain
            if (first) {
                for (int i = 0; i < samples; ++i) Sums(sum)[i] = Samples(buffer)[i];
                first = false;
            } else {
                WAudio_Mix32(Sums(sum), Samples(buffer), Sums(sum), samples);
            }
        }
        if (sum != nullptr)
            WAudio_Mix32to16(Sums(sum), Samples(buffer), samples, &m_plainGain);
        else
            std::memset(buffer, 0, length);
    }
    if (m_meter) m_meter->Process(buffer, length);
}

void CAudioGroup::Rank(AudioSource* source, uint32_t level) {
    auto weakestFirst = [](const Ranked& a, const Ranked& b) {
        if (a.source->IsAlwaysMix() != b.source->IsAlwaysMix()) return b.source->IsAlwaysMix();
        return a.level < b.level;
    };
    if (level <= kSpeakingAbove && !source->IsAlwaysMix()) {
        source->ReduceMixLife();
    } else if (m_selection.size() < kRankedInputs) {
        m_selection.push_back({source, level});
        std::sort(m_selection.begin(), m_selection.end(), weakestFirst);
    } else if (source->IsAlwaysMix() || level > m_selection.front().level) {
        m_selection.front().source->ReduceMixLife();
        m_selection.front() = {source, level};
        std::sort(m_selection.begin(), m_selection.end(), weakestFirst);
    } else {
        source->ReduceMixLife();
    }
}

void CAudioGroup::RankedMix(uint8_t* buffer, uint32_t length) {
    const int samples = int(length / 2);
    uint8_t* sum = m_rankedSum.GetPtr(length * 2);
    m_selection.clear();
    for (auto& entry : m_sources) {
        AudioSource* source = entry.second;
        WBASELIB::WFlexBuffer& mix = source->MixBuffer();
        uint8_t* block = mix.GetPtr(length);
        if (block != nullptr) {
            std::memset(block, 0, length);
            source->Read(block, length);
            mix.SetDataLen(length);
        } else {
            mix.SetDataLen(0);   // out of memory: silent this round
        }
        Rank(source, source->GetEnergy());
    }
    for (const Ranked& chosen : m_selection) chosen.source->StartMixLife();

    std::memset(buffer, 0, length);
    if (sum == nullptr) return;
    std::memset(sum, 0, size_t(length) * 2);
    const bool mixAll = m_sources.size() < kRankedInputs;
    for (auto& entry : m_sources) {
        AudioSource* source = entry.second;
        if ((mixAll || source->IsInMixLife()) && source->MixBuffer().GetDataLen() == length)
            WAudio_Mix32(Sums(sum), Samples(source->MixBuffer().GetPtr()), Sums(sum), samples);
    }
    WAudio_Mix32to16(Sums(sum), Samples(buffer), samples, &m_rankedGain);
}

}  // namespace audio_filter
