// The inputs of the audio mixer. An EncodedAudioSource takes one remote participant's received
// packets (each behind its audio packet header) and gives decoded PCM; a RawAudioSource takes
// local PCM blocks. Both queue what is written in a source buffer (a jitter buffer, or a
// play-clock buffer when offline), convert to the mixer's format, apply a volume, keep a level,
// and detect and report stutters; the encoded source also decodes, keeps receive statistics,
// reports stutter intervals to the media statistics service and echoes its play-out depth for
// the peer round-trip measurement.
//
// Threads: Write runs on the media receive thread, Read on the play callback, the rest on a
// control thread. The mixer serialises Read, Stop and deletion of a source (it reads and deletes
// sources under its own lock), so the decoder, the converter and the carry buffer are touched by
// one thread at a time. The element pool given to Start outlives the source (deleting a source
// gives its queued elements back).
//
// Locks (each a leaf: none is held while another is taken, none while calling out, except
// m_callbackLock, held while the round-trip echo goes to the IReversedDataCb, whose
// OnReverseTimestamp must not call back into this source):
//   - m_meterLock: the level meter pointer and its calls (switched from control threads, fed
//     from Read);
//   - m_callbackLock: the reversed data callback;
//   - m_cartonLock: the stutter interval list.
// The source buffer has its own lock (AudioSourceBuffer.h). Counters read across threads are
// atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioSourceBuffer.h"
#include "ZODudu/waudiofilter/CodecLogWindow.h"
#include "ZODudu/waudiofilter/EnergyFilter.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"

class IPlaySyncTime;
class IReversedDataCb;
class IZbpMds;
namespace ZbMeeting {
class LogJson;
}

namespace audio_filter {

class AudioSource {
public:
    static constexpr uint32_t kCarryBytes = 192000;   // one second of 48 kHz stereo
    static constexpr int32_t kUnityVolume = 80;

    virtual ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The mixer's selection bookkeeping.
    void StartMixLife();
    void ReduceMixLife();
    bool IsInMixLife() const { return m_inMixLife; }
    bool IsAlwaysMix() const { return m_alwaysMix; }
    void SetAlwaysMix(bool always) { m_alwaysMix = always; }
    uint32_t GetSourceId() const { return m_sourceId; }
    // Where the mixer keeps this source's block of the current round.
    WBASELIB::WFlexBuffer& MixBuffer() { return m_mixBuffer; }

    // Level 0-100.
    virtual uint32_t GetEnergy() = 0;
    // Creates (on) or deletes (off) the level meter; no change when already so.
    virtual void EnableCalEnergy(bool on);
    // 80 leaves the samples as they are; any other value scales them by volume / 80 (saturated
    // to 16 bits).
    virtual int32_t GetVolume() { return m_volume.load(std::memory_order_relaxed); }
    virtual void SetVolume(int32_t volume) { m_volume.store(volume, std::memory_order_relaxed); }
    // Fills `buffer` with `length` bytes of PCM in the output format and returns `length`; what
    // cannot be filled is silence (and the buffer rebuffers). 0 for a null buffer or before Start.
    virtual uint32_t Read(uint8_t* buffer, uint32_t length);
    virtual bool Write(const uint8_t* data, uint32_t length) = 0;
    // The mixer's output format (16-bit PCM, 1 or 2 channels) and element pool. False for a
    // null or unusable format or a null pool.
    virtual bool Start(const tWAVEFORMATEX* outFormat, AudioBufferPool* pool);
    virtual void SetInputFormat(const tWAVEFORMATEX* /*format*/) {}
    virtual void SetSyncTime(IPlaySyncTime* clock);
    virtual void SetReversedDataCallback(IReversedDataCb* /*callback*/) {}
    virtual void GetSourceFormat(uint32_t* /*sampleRate*/, uint32_t* /*channels*/) {}
    virtual void Stop() = 0;
    // Statistics of received streams; 0x80004005 where a source keeps none.
    virtual HRESULT StartRecvStats() { return E_FAIL; }
    virtual HRESULT StopRecvStats() { return E_FAIL; }
    virtual HRESULT GetRecvStats(uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return E_FAIL; }
    virtual HRESULT StartP2pRttStats(int32_t /*intervalMs*/, uint32_t /*reserved*/) { return E_FAIL; }
    virtual HRESULT StopP2pRttStats() { return E_FAIL; }
    virtual HRESULT StartCartonStats() { return E_FAIL; }
    virtual HRESULT StopCartonStats() { return E_FAIL; }
    virtual HRESULT GetCartonStats(const char* /*id*/, IZbpMds* /*service*/) { return E_FAIL; }

    // Whether a stutter is in progress, and when it started.
    uint32_t GetStutterStart() const { return m_stutterStart.load(std::memory_order_acquire); }

protected:
    AudioSource(uint32_t sourceId, bool offline, bool hasHeader);

    // One step of Read: appends at most *space bytes of output-format PCM at dest and sets
    // *space to how many; false when nothing more comes now.
    virtual bool ReadData(uint8_t* dest, uint32_t* space) = 0;
    // Read found the buffer not playing (encoded sources count that as a short read).
    virtual bool CountsShortReadWhileWaiting() const = 0;
    // A read came up short after play had started.
    virtual void OnPlayStopped() {}
    // A stutter ended.
    virtual void OnStutterEnded(uint32_t /*start*/, uint32_t /*duration*/) {}
    // Whether the block read goes through the level meter.
    virtual bool MetersReads() const { return true; }
    // Whether an "audiostuck" record is due although no stutter ended, and the id member of it.
    virtual bool ReportsWithoutStutter(uint32_t sinceReport) const = 0;
    virtual void AddStuckId(ZbMeeting::LogJson& json) const = 0;

    // The level meter's windowed level, switching the meter on first when it is off.
    uint32_t MeterLevel();
    // Switches the meter off, empties the carry buffer, closes the buffer.
    void StopCommon();
    // When a stutter is in progress: its start and how long it has lasted until now, and it
    // goes on as from now. False when none is in progress.
    bool CutStutter(uint32_t now, uint32_t* start, uint32_t* duration);
    void ClearCarry() { m_carryFill = 0; }

    const uint32_t m_sourceId;
    const bool m_offline;
    std::unique_ptr<AudioSourceBuffer> m_buffer;
    tWAVEFORMATEX m_outFormat{};
    std::atomic<bool> m_started{false};

private:
    void CountShortRead(uint32_t now);
    void FullRead(uint32_t now);
    static void ApplyVolume(uint8_t* buffer, uint32_t length, int32_t volume);

    WBASELIB::WFlexBuffer m_mixBuffer;
    bool m_inMixLife = false;
    int32_t m_mixLife = 0;
    bool m_alwaysMix = false;

    std::vector<uint8_t> m_carry;
    uint32_t m_carryFill = 0;
    std::atomic<int32_t> m_volume{kUnityVolume};

    WBASELIB::WLock m_meterLock;
    std::unique_ptr<CEnergyFilter> m_meter;

    uint32_t m_shortReads = 0;
    std::atomic<uint32_t> m_stutterStart{0};
    uint32_t m_stutterCount = 0;
    uint32_t m_stutterTime = 0;
    uint32_t m_lastStuckReport = 0;
};

class EncodedAudioSource : public AudioSource {
public:
    EncodedAudioSource(uint32_t sourceId, bool offline, uint32_t streamId);
    ~EncodedAudioSource() override;

    // The header level average while packets carry a version-1 header, otherwise the meter's.
    uint32_t GetEnergy() override;
    // Queues one packet (header and payload). False, with a log line, for a null packet, one
    // of 6 bytes or less or whose header extension reaches its end; false when the buffer
    // refuses it (no pool, pool exhausted).
    bool Write(const uint8_t* packet, uint32_t length) override;
    void SetReversedDataCallback(IReversedDataCb* callback) override;
    // Rate and channels of the last decoded packet (0 before any).
    void GetSourceFormat(uint32_t* sampleRate, uint32_t* channels) override;
    void Stop() override;

    HRESULT StartRecvStats() override;
    HRESULT StopRecvStats() override;
    // Packets per second, buffered ms, average decode ms since the last call; the fourth stays 0.
    HRESULT GetRecvStats(uint32_t* packetsPerSecond, uint32_t* bufferedMs, uint32_t* decodeMs,
                         uint32_t* reserved) override;
    HRESULT StartP2pRttStats(int32_t intervalMs, uint32_t reserved) override;
    HRESULT StopP2pRttStats() override;
    HRESULT StartCartonStats() override;
    HRESULT StopCartonStats() override;
    // Reports every stutter interval since the last call (one in progress is cut at now) to
    // the service as media type 1 and forgets them. 0x80004005 for a null id or service.
    HRESULT GetCartonStats(const char* id, IZbpMds* service) override;

    // What the receive side refused, bridged or could not decode since the source was made.
    struct ReceiveCounters {
        uint32_t late = 0;              // packets dropped: their time had been played
        uint32_t bad = 0;               // packets dropped: stamped far in the future
        uint32_t resyncs = 0;           // the sender's clock jumped, the buffer started afresh
        uint32_t stretchedMs = 0;       // underruns bridged by concealment instead of rebuffering
        uint32_t shortened = 0;         // packets skipped to bring the delay back to its target
        uint32_t concealedFrames = 0;   // 20-ms holes and bridged underruns filled by the codec's concealment
        uint32_t silencedFrames = 0;    // 20-ms holes of a codec without concealment: silence
        uint32_t undecodable = 0;       // packets that gave no audio (logged: the first of each kind)
    };
    ReceiveCounters GetReceiveCounters();
    // 20-ms frames of every received voice of the process filled for missing audio so far
    // (concealed or silenced: the play side's underruns; the app's run summary).
    static uint64_t totalMissingFrames() { return s_totalMissingFrames.load(std::memory_order_relaxed); }

protected:
    bool ReadData(uint8_t* dest, uint32_t* space) override;
    bool CountsShortReadWhileWaiting() const override { return true; }
    void OnStutterEnded(uint32_t start, uint32_t duration) override;
    bool MetersReads() const override { return m_headerVersion.load(std::memory_order_relaxed) != 1; }
    bool ReportsWithoutStutter(uint32_t) const override { return false; }
    void AddStuckId(ZbMeeting::LogJson& json) const override;

private:
    struct CartonEntry {
        uint32_t start;
        uint32_t duration;
        bool flag;
    };

    bool CreateAudioACM(uint8_t codecId, uint32_t sampleRate, uint32_t bitsPerSample, uint32_t channels,
                        uint32_t durationMs, uint32_t frameLength);
    void CloseDecoder();
    // Decodes the payload frame by frame into dest; the length produced.
    uint32_t DecodeFrames(const uint8_t* payload, uint32_t payloadLen, uint8_t* dest, uint32_t space);
    // Converts `*got` decoded bytes at `at` to the output format in place (logged failures
    // leave *got 0).
    enum class Converted { kOk, kFailed, kTooBig };
    Converted ConvertDecoded(uint8_t* at, uint32_t* got, uint32_t left);
    // One 20-ms frame of concealment (silence for a codec without it) at dest; its length.
    uint32_t ConcealFrame(uint8_t* dest, uint32_t space);
    void CountUndecodable(bool* logged, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogDecodeWindow(uint32_t now, uint32_t level, uint32_t produced);
    void EchoRoundTrip(uint32_t now, uint32_t captureTime);

    const uint32_t m_streamId;

    // Decoder state (Read, Stop, destructor).
    uint8_t m_codecId = 0;
    void* m_decoder = nullptr;
    uint32_t m_codedFrameLen = 0;
    uint32_t m_decodedFrameLen = 0;
    std::atomic<uint32_t> m_decodedRate{0};
    std::atomic<uint32_t> m_decodedChannels{0};
    AudioWaveFormatTrans m_converter;

    // Header levels (Write; read by GetEnergy and Read).
    std::atomic<uint8_t> m_headerVersion{0};
    std::atomic<uint32_t> m_headerLevel{0};
    uint32_t m_levelHistory[2] = {0, 0};
    uint32_t m_levelIndex = 0;

    // The "audiodec" window (Read).
    CodecLogWindow m_decodeWindow;

    // Concealment and undecodable packets (Read); each kind of failure is logged once.
    std::atomic<uint32_t> m_concealedFrames{0};
    std::atomic<uint32_t> m_silencedFrames{0};
    static inline std::atomic<uint64_t> s_totalMissingFrames{0};
    std::atomic<uint32_t> m_undecodable{0};
    bool m_loggedDecodeFail = false;
    bool m_loggedMisfit = false;
    bool m_loggedCreateFail = false;

    // Round-trip echo.
    WBASELIB::WLock m_callbackLock;
    IReversedDataCb* m_callback = nullptr;
    std::atomic<int32_t> m_rttInterval{-1};
    std::atomic<uint32_t> m_rttLastReport{0};
    uint32_t m_rttPackets = 0;

    // Receive statistics.
    std::atomic<bool> m_statsOn{false};
    std::atomic<uint32_t> m_statsStart{0};
    std::atomic<uint32_t> m_statsReceived{0};
    std::atomic<uint32_t> m_statsDecoded{0};
    std::atomic<uint32_t> m_statsDecodeTime{0};

    // Stutter intervals for the statistics service.
    WBASELIB::WLock m_cartonLock;
    std::vector<CartonEntry> m_carton;
    std::atomic<bool> m_cartonOn{false};
};

class RawAudioSource : public AudioSource {
public:
    RawAudioSource(uint32_t sourceId, bool offline);
    ~RawAudioSource() override;

    uint32_t GetEnergy() override { return MeterLevel(); }
    // Queues one PCM block in the input format, stamped with the local clock. The first block
    // after Start fixes the block duration. False for a null or empty block, before
    // SetInputFormat, for a first block shorter than 1 ms, or when the buffer refuses it.
    bool Write(const uint8_t* block, uint32_t length) override;
    // Opens the converter from the input format when its rate or channels differ.
    bool Start(const tWAVEFORMATEX* outFormat, AudioBufferPool* pool) override;
    // Set before Start.
    void SetInputFormat(const tWAVEFORMATEX* format) override;
    void Stop() override;

protected:
    bool ReadData(uint8_t* dest, uint32_t* space) override;
    bool CountsShortReadWhileWaiting() const override { return false; }
    void OnPlayStopped() override;
    bool ReportsWithoutStutter(uint32_t sinceReport) const override { return sinceReport >= 60000; }
    void AddStuckId(ZbMeeting::LogJson& json) const override;

private:
    tWAVEFORMATEX m_inFormat{};
    std::atomic<uint32_t> m_blockDuration{0};
    AudioWaveFormatTrans m_converter;
};

}  // namespace audio_filter
