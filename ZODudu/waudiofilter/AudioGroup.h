// The audio mixer: a set of audio sources (AudioSource.h) mixed into one PCM stream in the
// output format. The group owns its sources, gives each an id, routes written data to them and,
// per block, either adds every source (plain mix) or mixes only the loudest three (ranked mix:
// a source above level 39 may be chosen, an always-mixed source always is, and a chosen source
// stays audible for 80 rounds), then limits the sum to 16 bits (WAudio_Mix32to16).
//
// Threads: sources are added and removed on control threads, written on the media receive thread
// (WriteSource) and read on the play callback (MixRead). One lock, m_lock (recursive), guards
// the map, the sources' lifetimes, the level meter, the buffers and every mix run; a source is
// never deleted while it is being read or written. The sources' own locks are taken inside it
// (AudioSource.h). The group calls out only through its sources, with m_lock held: during
// MixRead an encoded source echoes its play-out depth to its IReversedDataCb and a source reads
// or sets its IPlaySyncTime; GetCartonStats hands the stutter intervals to the IZbpMds. These
// listeners may call the group's lookups on the same thread (the lock is recursive), but must not
// remove sources, close the group, or wait for another thread that uses the group.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ZODudu/waudiofilter/AudioSource.h"
#include "ZODudu/waudiofilter/AudioSourceBuffer.h"
#include "ZODudu/waudiofilter/EnergyFilter.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"

class IPlaySyncTime;
class IReversedDataCb;
class IZbpMds;

namespace audio_filter {

// What a source is fed with.
enum AudioGroupSourceType : uint32_t {
    AUDIO_GROUP_SOURCE_ENCODED = 1,   // packets as received, behind their audio packet header
    AUDIO_GROUP_SOURCE_RAW = 2,       // PCM in the format given to AddSource
};

class CAudioGroup {
public:
    static constexpr uint32_t kPoolBatch = 5;
    static constexpr uint32_t kRankedInputs = 3;
    static constexpr uint32_t kSpeakingAbove = 39;
    // The largest block MixRead takes: its sum buffer holds twice as many bytes.
    static constexpr uint32_t kMaxMixBytes = 0x7FFFFFFEu;

    // Sources of an offline group play against the play clock (OfflineAudioSourceBuffer).
    explicit CAudioGroup(bool offline);
    virtual ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    // False unless the format is 16-bit PCM (tag 1); otherwise keeps it normalised as the output
    // format and starts the group.
    bool Start(const tWAVEFORMATEX* format);
    // Stops the group, switches its level meter off and deletes every source.
    void Close();

    // The new source's id, or 0: the group is not started, the type is unknown, a raw source has
    // no format, or the source refuses the formats. Ids count from 1 and wrap past 0xFFFFFFFF to
    // 1, skipping ids in use.
    uint32_t AddSource(uint32_t type, const tWAVEFORMATEX* format, uint32_t streamId);
    // True when the source existed (it is deleted).
    bool RemoveSource(uint32_t id);
    // True when the source exists and took the data.
    bool WriteSource(uint32_t id, const uint8_t* data, uint32_t length);
    bool SetSyncTime(uint32_t id, IPlaySyncTime* clock);
    // On: this source becomes the only always-mixed one; off: clears its flag. False, changing
    // nothing, for an unknown id.
    bool SetSourceAlwaysMix(uint32_t id, bool on);
    bool SourceIsExist(uint32_t id);
    bool SetSourceVolume(uint32_t id, int32_t volume);
    int32_t GetSourceVolume(uint32_t id);            // 0 when unknown
    bool EnableCalSourceEnergy(uint32_t id, bool on);
    uint32_t GetSourceEnergy(uint32_t id);           // 0 when unknown
    bool SetReversedDataCallback(uint32_t id, IReversedDataCb* callback);
    bool GetSourceFormat(uint32_t id, uint32_t* sampleRate, uint32_t* channels);

    // The source's answer; 0x80004005 for an unknown id.
    HRESULT StartRecvStats(uint32_t id);
    HRESULT StopRecvStats(uint32_t id);
    HRESULT GetRecvStats(uint32_t id, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d);
    HRESULT StartP2pRttStats(uint32_t id, int32_t intervalMs, uint32_t reserved);
    HRESULT StopP2pRttStats(uint32_t id);
    HRESULT StartCartonStats(uint32_t id);
    HRESULT StopCartonStats(uint32_t id);
    HRESULT GetCartonStats(uint32_t id, const char* textId, IZbpMds* service);

    // The group level meter (fed by the plain mix): created or deleted when the state changes.
    void EnableCalEnergy(bool on);
    uint32_t GetEnergy();   // 0 without meter

    // Mixes one block of `length` bytes in the output format into `buffer` and returns `length`;
    // 0, writing nothing, for a null buffer or a length that is 0, odd, not a whole number of
    // frames, or above kMaxMixBytes.
    uint32_t MixRead(bool ranked, uint8_t* buffer, uint32_t length);

    const tWAVEFORMATEX& OutputFormat() const { return m_format; }
    bool IsStarted() const { return m_started; }
    // For tests: the id the next AddSource tries first.
    void SetNextSourceIdForTest(uint32_t id);

protected:
    // Makes (not starts) the source of AddSource; null for an unknown type or a raw source
    // without a format. Tests put sources of their own in here.
    virtual AudioSource* NewSource(uint32_t type, const tWAVEFORMATEX* format, uint32_t streamId, uint32_t id);

private:
    AudioSource* Find(uint32_t id);   // with m_lock held
    uint32_t AllocateId();            // takes m_lock
    void PlainMix(uint8_t* buffer, uint32_t length);
    void RankedMix(uint8_t* buffer, uint32_t length);
    void Rank(AudioSource* source, uint32_t level);

    struct Ranked {
        AudioSource* source;   // not owned
        uint32_t level;        // its level in this round
    };

    const bool m_offline;
    WBASELIB::WLock m_lock;
    AudioBufferPool m_pool{kPoolBatch};   // outlives every source
    std::map<uint32_t, AudioSource*> m_sources;
    uint32_t m_nextId = 1;
    tWAVEFORMATEX m_format{};
    bool m_started = false;
    std::unique_ptr<CEnergyFilter> m_meter;

    WBASELIB::WFlexBuffer m_plainSum;        // 32-bit samples
    uint32_t m_plainGain = 4095;

    std::vector<Ranked> m_selection;         // rebuilt every ranked round, weakest first
    WBASELIB::WFlexBuffer m_rankedSum;       // 32-bit samples
    uint32_t m_rankedGain = 1;
};

}  // namespace audio_filter
