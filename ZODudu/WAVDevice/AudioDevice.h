// CAudioDevice ("AudioDevice"): the voice device of a meeting. It drives the process's one audio
// engine (IAudioEngine of the AV environment), cuts the processed captured voice into 20 ms
// frames for the audio processer and hands the packets to the IAudioEncSource subscribers, mixes
// the received voices (mixer sources) for playback, and fans every audio stream out to its data
// sinks:
//   raw-capture sinks        the engine's raw captured blocks (GetRawCapDataFormat)
//   processed-capture sinks  the echo-cancelled captured blocks (device format)
//   capture sinks            the encoded packets, one per processer output (AddCapDataSink, AddDataSink)
//   play sinks               the PCM handed to the engine for playback (device format)
//   mix sinks                every 10 ms the mix of played and processed captured PCM (device format)
//
// Device format: 16-bit PCM, 16000 Hz mono unless "avcore.trans.audioheader.v1" is true, in which
// case "avcore.audio.sample.48k" chooses 48000 Hz and "avcore.audio.channel.stereo" 2 channels.
// GetCapDevicesCount and GetPlayDevicesCount read the keys again; a changed format stops capture
// and playback, uninitialises the engine and rebuilds the processer and the playback mixer.
//
// Threads. The engine calls the IAudioEngineCallback operations on its audio thread: they only
// count, log, copy the block into a free buffer of the 32-buffer pool (taken without waiting; the
// block is dropped when none is free) and mix playback from the playback mixer. The device's own
// worker thread takes the buffers in order and does every sink delivery, the encoding and the
// 10 ms in-out mix; it also calls IAudioDeviceCallback::OnHowlChanged. OnDelayDetect is called
// on the engine's thread. Interface calls may come from any thread.
//
// Locks (all recursive WLock), in this order (a lock further down is never held while one
// further up is taken):
//   a sink list's lock (one per list; the mix list's lock, m_mixLock, also guards the in-out
//                  mixer). Each list is walked under its own lock, so once a Remove...DataSink
//                  call has returned the sink is not called again. A sink's OnAudioData is
//                  called with its list's lock held and may call any operation (which is why
//                  this lock comes first) but must not wait for another thread that does;
//                  adding to or removing from the list that is calling it is safe: the walk
//                  goes over a copy, skips a sink taken out meanwhile and gives one added
//                  meanwhile the next block.
//   m_deviceLock   the engine state (initialised flag) and every call into the engine made by the
//                  interface operations; the capture/play flags, indexes and remembered values
//                  are atomics, so the engine's callbacks read and write them without it.
//   m_formatLock   the device format, the frame length, the accumulation buffer and the audio
//                  processer (the worker holds it while it encodes a block's frames; it hands
//                  the packets to the capture sinks after releasing it).
//   m_mapLock, m_nameLock, m_localLock are taken alone (m_nameLock also by the engine's
//                  device-change call, under the engine's lock).
// The mixers (CAudioGroup) have their own lock, taken inside any of the above.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ZODudu/WAVDevice/IAVDevManager.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IAudioEngine.h"
#include "ZODudu/WAVDevice/IEncSource.h"
#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "ZODudu/waudio/WAudio.h"
#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioGroup.h"
#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WPoolTemplate.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"

struct IConfigCenter;

namespace av_device {

// The parameter that picks the playback mixer's ranked mix (4 bytes, 0 or not).
inline constexpr int32_t AUDIO_PARAM_RANKED_MIX = 4121;

// One pooled block between the engine's thread and the worker.
class CAudioBuffer : public WBASELIB::WFlexBuffer {
public:
    enum Kind : int32_t { kRawCapture = 1, kProcessedCapture = 2, kPlayback = 3 };
    explicit CAudioBuffer(uint32_t size = 0) : WBASELIB::WFlexBuffer(size) {}
    int32_t m_kind = 0;
};

class CAudioDevice : public IAudioDevice,
                     public IAudioEncSource,
                     public IAudioEngineCallback,
                     public FRAMEWORKSDK::CFrameUnknown,
                     public WBASELIB::WThread,
                     public WBASELIB::WPoolTemplate<CAudioBuffer> {
public:
    static constexpr uint32_t kPoolBuffers = 32;
    static constexpr uint32_t kEncodedFrameBytes = 512;
    static constexpr uint32_t kReportIntervalMs = 15000;
    static constexpr uint32_t kWorkerWaitMs = 5;
    static constexpr uint32_t kMixIntervalMs = 10;
    static constexpr uint32_t kMsgHowlChanged = 204;
    static constexpr int kNameBytes = 512;

    // The create function of the "AudioDevice" component: null for a null result pointer or a
    // failed construction (*result then holds the failure).
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    // Everything but the worker thread, which StartWorker starts once the object is complete
    // (CreateInstance does): the worker calls virtual functions of the finished object.
    CAudioDevice(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CAudioDevice() override;
    bool StartWorker();

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // IAudioDevice
    uint32_t GetStmID() override { return m_stmId; }
    uint32_t GetRemoteStmID(uint32_t sourceId) override;
    int32_t GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) override;
    int32_t GetPlayDevicesCount() override;
    HRESULT GetPlayDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) override;
    int32_t GetEncoderCount() override;
    HRESULT GetEncoderInfo(int32_t index, int32_t* id, int32_t* bitrate, wchar_t* name, uint32_t capacity) override;
    HRESULT StartCapture(int32_t index) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(int32_t index) override;
    HRESULT StopPlay() override;

    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override;
    HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) override;
    HRESULT AddSysPlayDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveSysPlayDataSink(IAudioDataSink* sink) override;
    HRESULT GetSysPlayDataFormat(tWAVEFORMATEX* format) override;
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override;
    HRESULT AddRawCapDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveRawCapDataSink(IAudioDataSink* sink) override;
    HRESULT GetRawCapDataFormat(tWAVEFORMATEX* format) override;
    HRESULT AddCapProcessedDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveCapProcessedDataSink(IAudioDataSink* sink) override;
    HRESULT GetCapProcessedDataFormat(tWAVEFORMATEX* format) override;
    HRESULT AddMixDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveMixDataSink(IAudioDataSink* sink) override;
    HRESULT GetMixDataFormat(tWAVEFORMATEX* format) override;

    // Also the IAudioEncSource operations.
    HRESULT SetParam(int32_t id, void* value, int32_t size) override;
    HRESULT GetParam(int32_t id, void* value, int32_t size) override;

    uint32_t AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) override;
    HRESULT RemoveSource(uint32_t sourceId) override;
    HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* sync) override;
    bool SourceIsExist(uint32_t sourceId) override;
    HRESULT WriteSource(uint32_t sourceId, unsigned char* data, uint32_t length) override;
    HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) override;
    HRESULT GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* maximum, int32_t* minimum) override;
    HRESULT SetSourceAlwaysMix(uint32_t sourceId, bool always) override;

    HRESULT GetPlayEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) override;
    HRESULT GetCapEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) override;

    HRESULT SetCapVolume(int32_t volume) override;
    HRESULT GetCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT GetSysCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT SetPlayVolume(int32_t volume) override;
    HRESULT GetPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT GetSysPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT SetCapMute(bool mute) override;
    HRESULT GetCapMute(bool* mute) override;
    HRESULT SetPlayMute(bool mute) override;
    HRESULT GetPlayMute(bool* mute) override;
    HRESULT GetSysPlayMute(bool* mute) override;
    HRESULT GetSysCapMute(bool* mute) override;
    HRESULT SetCapInputType(uint32_t type) override;
    HRESULT GetCapInputType(uint32_t* type) override;

    HRESULT SetPlayLocal(bool play) override;
    HRESULT GetPlayLocal(bool* play) override;
    HRESULT SetPlaySoftMute(bool mute) override;
    HRESULT GetPlaySoftMute(bool* mute) override;

    HRESULT SetAudioEngine(int32_t engine) override;
    HRESULT StartAudioDevice(int32_t capIndex, int32_t playIndex) override;
    HRESULT StopAudioDevice() override;
    HRESULT StartDelayDetect(char* path, uint32_t length) override;
    HRESULT StopDelayDetect() override;
    HRESULT SetEchoDelayTime(int32_t delayMs) override;
    HRESULT NotifyAudioDeviceChange() override;
    uint32_t GetSecondStmID() override { return m_secondStmId; }
    HRESULT SetReversedDataCallback(uint32_t sourceId, IReversedDataCb* callback) override;
    HRESULT GetSourceFormat(uint32_t sourceId, uint32_t* sampleRate, uint32_t* channels) override;

    HRESULT StartSendStats() override;
    HRESULT StopSendStats() override;
    HRESULT GetSendStats(uint32_t* captureRate, uint32_t* avgProcessMs, uint32_t* avgEncodeMs,
                         uint32_t* maxProcessMs, uint32_t* maxEncodeMs, uint32_t* kbps) override;
    HRESULT StartRecvStats(uint32_t sourceId) override;
    HRESULT StopRecvStats(uint32_t sourceId) override;
    HRESULT GetRecvStats(uint32_t sourceId, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) override;
    HRESULT StartCartonStats(uint32_t sourceId) override;
    HRESULT StopCartonStats(uint32_t sourceId) override;
    HRESULT GetCartonStats(uint32_t sourceId, const char* name, void* monitor) override;
    HRESULT StartP2pRttStats(uint32_t sourceId, uint32_t a, uint32_t b) override;
    HRESULT StopP2pRttStats(uint32_t sourceId) override;

    HRESULT SetAuidoDeviceCallback(IAudioDeviceCallback* callback) override;

    // IAudioEncSource
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userData) override { return AddCapDataSink(sink, userData); }
    HRESULT RemoveDataSink(IAudioDataSink* sink) override { return RemoveCapDataSink(sink); }
    HRESULT SetEncSourceValue(bool send) override;

    // IAudioEngineCallback (the engine's threads)
    uint32_t HandlePlayCallback(uint8_t* buffer, uint32_t length) override;
    void HandleCaptureRawCallback(const uint8_t* data, uint32_t length) override;
    void HandleCaptureProcessedCallback(const uint8_t* data, uint32_t length) override;
    void HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE state, int32_t delayMs) override;
    void HandleDeviceChangeCallback(AudioDeviceChangeType type, int32_t index) override;
    void HandleCaptureHowlChanged(int32_t value) override;

    // WThread: the worker.
    uint32_t ThreadProcEx() override;

    // For tests.
    tWAVEFORMATEX DeviceFormat();
    uint32_t FrameLength();
    uint32_t AccumulatedBytes();
    bool EngineInitialised();
    bool Capturing() const { return m_capturing.load(); }
    bool Playing() const { return m_playing.load(); }
    audio_filter::CAudioGroup* InOutMixer();
    // Blocks queued to the worker so far, and blocks it has finished with.
    uint64_t QueuedBlocks() const { return m_queued.load(); }
    uint64_t HandledBlocks() const { return m_handled.load(); }

protected:
    // One 20 ms frame through the audio processer (called with m_formatLock held).
    virtual bool ProcessFrame(audio_filter::AudioStreamPacket* packet);

private:
    // Counted among the module's living components; first, so it goes last.
    ModuleComponent m_moduleComponent;
    // One list of data sinks, walked and changed under its own lock.
    struct SinkList {
        WBASELIB::WLock lock;
        std::vector<std::pair<IAudioDataSink*, uint64_t>> sinks;
        std::atomic<uint32_t> count{0};   // read by the engine's threads without the lock
        bool Add(IAudioDataSink* sink, uint64_t user);      // with lock held
        bool Remove(IAudioDataSink* sink);                  // with lock held
        void Deliver(const uint8_t* data, uint32_t length); // takes the lock
    };

    void ReadFormatKeys(uint32_t* rate, uint16_t* channels);
    // Builds the format, the frame length and the accumulation buffer (m_formatLock held).
    void BuildFormat(uint32_t rate, uint16_t channels);
    void CreateProcesser();   // m_formatLock held
    void CheckAvconfigParmChanges();
    HRESULT InitAudioEngine();
    void ReadCurrentName(bool capture);
    void Queue(int32_t kind, const uint8_t* data, uint32_t length);
    void Report(int which, uint32_t length);
    void HandleBuffer(CAudioBuffer* buffer);
    void CaptureStep(const uint8_t* data, uint32_t length);
    void EncodeAccumulated();   // m_formatLock held
    void InOutMixStep();
    HRESULT AddSink(SinkList& list, IAudioDataSink* sink, uint64_t user);
    HRESULT RemoveSink(SinkList& list, IAudioDataSink* sink);
    HRESULT CopyDeviceFormat(tWAVEFORMATEX* format);
    HRESULT EngineVolume(HRESULT (IAudioEngine::*op)(int32_t*, int32_t*, int32_t*), int32_t* v, int32_t* max,
                         int32_t* min);
    HRESULT EngineMute(HRESULT (IAudioEngine::*op)(bool*), bool* mute);

    uint32_t m_stmId = 0;
    uint32_t m_secondStmId = 0;
    IConfigCenter* m_config = nullptr;
    IAVDevManager* m_devManager = nullptr;
    IAudioEngine* m_engine = nullptr;
    std::atomic<IAudioDeviceCallback*> m_callback{nullptr};

    WBASELIB::WLock m_deviceLock;
    bool m_engineInitialised = false;   // m_deviceLock
    // The engine parameter record, field by field.
    std::atomic<bool> m_playing{false};
    std::atomic<int32_t> m_playIndex{-1};
    std::atomic<bool> m_capturing{false};
    std::atomic<int32_t> m_capIndex{-1};
    std::atomic<int32_t> m_agc{0}, m_ans{0}, m_aec{0}, m_vad{0}, m_aecOption{0}, m_capMute{0}, m_playMute{0};
    std::atomic<bool> m_softMute{false};
    std::atomic<int32_t> m_engineIndex{-1};
    std::atomic<bool> m_rankedMix{false};

    WBASELIB::WLock m_nameLock;
    char m_capName[kNameBytes] = {};
    char m_playName[kNameBytes] = {};

    WBASELIB::WLock m_formatLock;
    tWAVEFORMATEX m_format{};
    uint32_t m_frameLength = 0;
    std::vector<uint8_t> m_accumulation;   // one second of the device format
    uint32_t m_fill = 0;
    std::atomic<bool> m_dropAccumulation{false};
    uint8_t m_encoded[kEncodedFrameBytes] = {};
    // The packets of one block, handed to the capture sinks after the lock (the worker's alone).
    std::vector<std::vector<uint8_t>> m_packets;
    size_t m_packetCount = 0;
    WAudioProcesserHandle m_processer = nullptr;

    // The playback mixer lives as long as the device (a failed restart leaves it closed).
    std::unique_ptr<audio_filter::CAudioGroup> m_pPlayerMixGroup;

    WBASELIB::WLock m_mapLock;
    std::map<uint32_t, uint32_t> m_remoteStmIds;

    SinkList m_rawCapSinks, m_capProcSinks, m_capSinks, m_playSinks, m_mixSinks;
    WBASELIB::WLock& m_mixLock = m_mixSinks.lock;
    std::unique_ptr<audio_filter::CAudioGroup> m_pInOutMixGroup;   // m_mixLock
    uint32_t m_playSrcId = 0;           // m_mixLock
    uint32_t m_mixCapProcSrcId = 0;     // m_mixLock
    std::vector<uint8_t> m_mixBuffer;   // 10 ms, m_mixLock
    uint32_t m_nextMixTime = 0;         // m_mixLock

    WBASELIB::WLock m_localLock;
    std::atomic<bool> m_playLocal{false};
    std::atomic<uint32_t> m_localSourceId{0};
    std::atomic<bool> m_sendOn{true};

    std::atomic<bool> m_sendStatsOn{false};
    std::atomic<uint32_t> m_sendStatsStart{0};
    std::atomic<uint32_t> m_sendStatsBytes{0};
    std::atomic<uint32_t> m_reportTime[3];

    std::atomic<uint64_t> m_queued{0};
    std::atomic<uint64_t> m_handled{0};
};

}  // namespace av_device
