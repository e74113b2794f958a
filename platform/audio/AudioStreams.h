// Where the headless audio hardware (AudioHardware.h) takes its microphone signal from and
// where it puts what the loudspeaker plays. All audio is interleaved 16-bit PCM.
//
// Capture sources: silence, a sine tone, seeded (reproducible) white noise, samples held in
// memory, and a WAV file (read with libsndfile). A source that has run out gives silence.
// Playback sinks: discard, memory, and a WAV file.
//
// A source or sink is used by one audio thread at a time (the hardware's chunk lock); the
// memory sink's contents may be read from another thread through samples().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zmplatform {

struct AudioFormat {
    int sampleRate = 16000;
    int channels = 1;
    bool operator==(const AudioFormat&) const = default;
    size_t bytesPerFrame() const { return static_cast<size_t>(channels) * 2; }
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Writes frames × format.channels samples into out.
    virtual void read(int16_t* out, size_t frames, const AudioFormat& format) = 0;
    // The format the source's samples were made at, where fixed (a file); the hardware refuses
    // to start a unit of another sample rate or channel count.
    virtual std::optional<AudioFormat> fixedFormat() const { return std::nullopt; }
};

class SilenceSource : public CaptureSource {
public:
    void read(int16_t* out, size_t frames, const AudioFormat& format) override;
};

// The same sine on every channel, continuous across reads.
class ToneSource : public CaptureSource {
public:
    ToneSource(double frequencyHz, int16_t amplitude) : m_frequency(frequencyHz), m_amplitude(amplitude) {}
    void read(int16_t* out, size_t frames, const AudioFormat& format) override;

private:
    double m_frequency;
    int16_t m_amplitude;
    double m_phase = 0;
};

// Uniform white noise in [-amplitude, amplitude], the same sequence for the same seed.
class NoiseSource : public CaptureSource {
public:
    NoiseSource(uint32_t seed, int16_t amplitude) : m_random(seed), m_amplitude(amplitude) {}
    void read(int16_t* out, size_t frames, const AudioFormat& format) override;

private:
    std::mt19937 m_random;
    int16_t m_amplitude;
};

// Interleaved samples at the unit's format, played once (then silence) or in a loop.
class MemorySource : public CaptureSource {
public:
    explicit MemorySource(std::vector<int16_t> samples, bool loop = false)
        : m_samples(std::move(samples)), m_loop(loop) {}
    void read(int16_t* out, size_t frames, const AudioFormat& format) override;
    bool finished() const { return !m_loop && m_position >= m_samples.size(); }

private:
    std::vector<int16_t> m_samples;
    bool m_loop;
    size_t m_position = 0;
};

// A sound file libsndfile reads (WAV and the like); samples come as 16-bit.
class WavFileSource : public CaptureSource {
public:
    // Null, with the library's reason in *error, when the file cannot be opened.
    static std::unique_ptr<WavFileSource> open(const std::string& path, std::string* error = nullptr);
    ~WavFileSource() override;
    void read(int16_t* out, size_t frames, const AudioFormat& format) override;
    std::optional<AudioFormat> fixedFormat() const override { return m_format; }

private:
    WavFileSource(void* file, AudioFormat format) : m_file(file), m_format(format) {}
    void* m_file;  // SNDFILE*
    AudioFormat m_format;
};

class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    virtual void write(const int16_t* samples, size_t frames, const AudioFormat& format) = 0;
};

class DiscardSink : public PlaybackSink {
public:
    void write(const int16_t*, size_t, const AudioFormat&) override {}
};

// Keeps what was played: everything, or (with a limit) the last `keep` samples, so that a sink
// left running for hours stays small.
class MemorySink : public PlaybackSink {
public:
    MemorySink() = default;
    explicit MemorySink(size_t keep) : m_keep(keep) {}
    void write(const int16_t* samples, size_t frames, const AudioFormat& format) override;
    std::vector<int16_t> samples() const;
    // The samples kept and, in *first, the index (among all samples ever written) of the first.
    std::vector<int16_t> samples(uint64_t* first) const;
    // Samples written since the sink was made (kept or not).
    uint64_t written() const;
    AudioFormat format() const;  // of the last write
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<int16_t> m_samples;
    size_t m_keep = 0;  // 0: no limit
    uint64_t m_written = 0;
    AudioFormat m_format;
};

// Writes 16-bit PCM WAV at the format given to open; a write at another format is dropped.
class WavFileSink : public PlaybackSink {
public:
    static std::unique_ptr<WavFileSink> open(const std::string& path, const AudioFormat& format,
                                             std::string* error = nullptr);
    ~WavFileSink() override;
    void write(const int16_t* samples, size_t frames, const AudioFormat& format) override;

private:
    WavFileSink(void* file, AudioFormat format) : m_file(file), m_format(format) {}
    void* m_file;  // SNDFILE*
    AudioFormat m_format;
};

}  // namespace zmplatform
