// The machine's audio input and output without a sound card: a voice-processing style I/O
// unit whose microphone is a capture source and whose loudspeaker is a playback sink
// (AudioStreams.h). It does no voice processing of its own.
//
// AudioHardware (one per process through shared(), or one per test) holds what the units
// share: the source, the sink, an optional acoustic path from loudspeaker to microphone
// (capture += gain × what was played delay ms earlier), the chunk sizes callbacks come in
// (a cycle of frame counts, so also irregular ones), the pacing mode and injected failures.
// A unit runs in chunks; each chunk first asks the render callback for the loudspeaker's
// frames, then calls the input callback, in which the owner pulls the microphone's frames with
// renderInput().
//
// Pacing: in manual mode (the default) nothing happens until AudioHardware::pump() runs
// chunks of every started unit on the calling thread. In real-time mode each unit's start()
// starts a thread of its own that runs chunks paced by the steady clock.
//
// Results: 0 for success, one of the AudioUnitStatus codes otherwise, or the status injected
// for that step with AudioHardware::failStep().
//
// Locks, in this order: a unit's chunk lock (held while a chunk and its callbacks run, so a
// callback must not start, stop, close or pump its own unit from another thread), the
// hardware's lock, a unit's state lock. Callbacks run without the state and hardware locks.
// After stop() or close() returns on a thread other than the one running the unit's chunk (its
// real-time thread, or the thread pumping it), no callback of the unit runs: they wait for the
// chunk under way. stop() called inside a callback ends the unit's chunks after the current one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioStreams.h"

namespace zmplatform {

enum AudioUnitStatus : int {
    kAudioUnitOK = 0,
    kAudioUnitNotInitialized = -10867,
    kAudioUnitInvalidProperty = -10879,
    kAudioUnitInvalidParameter = -10878,
    kAudioUnitInvalidElement = -10877,
    kAudioUnitFormatNotSupported = -10868,
    kAudioUnitCannotDoInCurrentContext = -10863,
};

// Element 0 is the loudspeaker, element 1 the microphone.
enum class AudioElement { Speaker = 0, Microphone = 1 };

// The steps a test can make fail.
enum class AudioUnitStep {
    Create, EnableIOMic, EnableIOSpeaker, SetRenderCallback, SetInputCallback,
    SetFormatSpeaker, SetFormatMic, Initialize, Start, Stop, Render,
};

class VirtualAudioUnit;
class AudioHardware;

// (frames) → status; the owner pulls the microphone's frames with renderInput().
using AudioInputCallback = std::function<int(size_t frames)>;
// (interleaved buffer, frames) → status; fills the loudspeaker's frames.
using AudioRenderCallback = std::function<int(int16_t* buffer, size_t frames)>;

class VirtualAudioUnit : public std::enable_shared_from_this<VirtualAudioUnit> {
public:
    ~VirtualAudioUnit();
    VirtualAudioUnit(const VirtualAudioUnit&) = delete;
    VirtualAudioUnit& operator=(const VirtualAudioUnit&) = delete;

    int enableIO(AudioElement element, bool enable);
    int setRenderCallback(AudioRenderCallback callback);
    int setInputCallback(AudioInputCallback callback);
    // Speaker: the PCM the owner renders; Microphone: the PCM the microphone delivers. Both
    // must be equal before initialize(); 16-bit PCM, 8000 to 48000 Hz, 1 or 2 channels.
    int setStreamFormat(AudioElement element, const AudioFormat& format);
    AudioFormat streamFormat(AudioElement element) const;
    int initialize();
    int uninitialize();
    int start();
    int stop();
    bool running() const { return m_running.load(); }

    // Inside the input callback: copies up to frames of the current chunk's microphone
    // signal (format of the microphone element) into buffer. Outside: not in context.
    int renderInput(int16_t* buffer, size_t frames);

    // Volume parameter of an element, 0.0 to 1.0 (1.0 at first); the microphone's scales
    // the captured signal.
    int getVolume(AudioElement element, float* value) const;
    int setVolume(AudioElement element, float value);

    uint64_t framesRendered() const { return m_framesRendered.load(); }
    uint64_t framesCaptured() const { return m_framesCaptured.load(); }

private:
    friend class AudioHardware;
    explicit VirtualAudioUnit(std::shared_ptr<AudioHardware> hardware) : m_hardware(std::move(hardware)) {}
    // One chunk of frames: loudspeaker, then microphone. Called with m_chunkLock held.
    void runChunk(size_t frames);
    void realTimeLoop();
    void halt();
    int injected(AudioUnitStep step) const;

    std::shared_ptr<AudioHardware> m_hardware;
    std::mutex m_chunkLock;
    mutable std::mutex m_lock;  // the state below
    AudioRenderCallback m_render;
    AudioInputCallback m_input;
    AudioFormat m_speakerFormat;
    AudioFormat m_micFormat;
    bool m_ioSpeaker = true;
    bool m_ioMic = false;
    bool m_initialized = false;
    float m_speakerVolume = 1.0f;
    float m_micVolume = 1.0f;
    std::vector<int16_t> m_echoLine;  // played samples waiting for the acoustic path's delay
    std::vector<int16_t> m_micChunk;  // the chunk renderInput() serves
    size_t m_micFrames = 0;
    bool m_inInput = false;
    size_t m_chunkIndex = 0;
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_framesRendered{0};
    std::atomic<uint64_t> m_framesCaptured{0};
    uint64_t m_pumpedMicros = 0;  // pumpFor's time not yet run as a whole frame (µs × rate), under m_lock
    std::atomic<std::thread::id> m_chunkThread{};  // the thread running a chunk, if any
    std::thread m_thread;
    std::condition_variable m_wake;
    bool m_stopThread = false;  // guarded by m_lock
};

class AudioHardware : public std::enable_shared_from_this<AudioHardware> {
public:
    static std::shared_ptr<AudioHardware> create();
    // The process's hardware, which the audio device opens its unit on.
    static std::shared_ptr<AudioHardware> shared();

    // Puts back what create() gives: silence in, discard out, no path, 10 ms chunks (of the
    // unit's rate), manual mode, no failures.
    void reset();
    void setCaptureSource(std::shared_ptr<CaptureSource> source);
    void setPlaybackSink(std::shared_ptr<PlaybackSink> sink);
    // gain 0 turns the path off.
    void setAcousticPath(double gain, double delayMs);
    // Frame counts of the chunks, used in turn; empty means 10 ms at the unit's rate. A 0 in
    // the list is skipped.
    void setChunkFrames(std::vector<size_t> frames);
    void setRealTime(bool realTime);
    bool realTime() const;
    // The step answers status from now on (0 clears it).
    void failStep(AudioUnitStep step, int status);

    // A new unit, or null with *status set to an injected Create failure.
    std::shared_ptr<VirtualAudioUnit> createUnit(int* status = nullptr);
    // Manual mode: runs chunks of every started unit until frames frames have passed (the
    // last chunk cut to fit). Answers the frames run (0 when no unit runs, or in real-time mode).
    size_t pump(size_t frames);
    // Manual mode: runs every started unit for ms milliseconds at its own rate (the frames of
    // that time, a fraction of a frame carried to the next call). Answers the units run.
    size_t pumpFor(uint32_t ms);
    size_t runningUnits() const;  // started and not stopped

private:
    friend class VirtualAudioUnit;
    AudioHardware() = default;
    size_t nextChunk(size_t& index, const AudioFormat& format) const;
    // Runs chunks of the unit until frames frames have passed (hardware lock not held).
    void runFrames(VirtualAudioUnit& unit, size_t frames);

    mutable std::mutex m_lock;
    std::shared_ptr<CaptureSource> m_source;
    std::shared_ptr<PlaybackSink> m_sink;
    double m_pathGain = 0;
    double m_pathDelayMs = 0;
    std::vector<size_t> m_chunkFrames;
    bool m_realTime = false;
    std::map<AudioUnitStep, int> m_failures;
    std::vector<std::weak_ptr<VirtualAudioUnit>> m_running;
};

}  // namespace zmplatform
