#include "platform/audio/AudioStreams.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zmplatform {

void SilenceSource::read(int16_t* out, size_t frames, const AudioFormat& format) {
    std::fill_n(out, frames * format.channels, int16_t{0});
}

void ToneSource::read(int16_t* out, size_t frames, const AudioFormat& format) {
    const double step = 2 * std::numbers::pi * m_frequency / format.sampleRate;
    for (size_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<int16_t>(std::lround(m_amplitude * std::sin(m_phase)));
        std::fill_n(out + i * format.channels, format.channels, sample);
        m_phase = std::fmod(m_phase + step, 2 * std::numbers::pi);
    }
}

void NoiseSource::read(int16_t* out, size_t frames, const AudioFormat& format) {
    std::uniform_int_distribution<int> dist(-m_amplitude, m_amplitude);
    for (size_t i = 0; i < frames * format.channels; ++i) out[i] = static_cast<int16_t>(dist(m_random));
}

void MemorySource::read(int16_t* out, size_t frames, const AudioFormat& format) {
    size_t wanted = frames * format.channels;
    while (wanted > 0) {
        if (m_position >= m_samples.size()) {
            if (!m_loop || m_samples.empty()) break;
            m_position = 0;
        }
        const size_t n = std::min(wanted, m_samples.size() - m_position);
        std::copy_n(m_samples.data() + m_position, n, out);
        out += n;
        m_position += n;
        wanted -= n;
    }
    std::fill_n(out, wanted, int16_t{0});
}

std::unique_ptr<WavFileSource> WavFileSource::open(const std::string& path, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        if (error != nullptr) *error = sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<WavFileSource>(new WavFileSource(file, AudioFormat{info.samplerate, info.channels}));
}

WavFileSource::~WavFileSource() { sf_close(static_cast<SNDFILE*>(m_file)); }

void WavFileSource::read(int16_t* out, size_t frames, const AudioFormat& format) {
    sf_count_t got = 0;
    if (format == m_format) got = sf_readf_short(static_cast<SNDFILE*>(m_file), out, static_cast<sf_count_t>(frames));
    std::fill(out + got * format.channels, out + frames * format.channels, int16_t{0});
}

void MemorySink::write(const int16_t* samples, size_t frames, const AudioFormat& format) {
    std::lock_guard<std::mutex> guard(m_lock);
    const size_t count = frames * size_t(format.channels);
    m_samples.insert(m_samples.end(), samples, samples + count);
    m_written += count;
    m_format = format;
    // Trimmed in steps of a quarter of the limit, not on every write.
    if (m_keep > 0 && m_samples.size() > m_keep + m_keep / 4)
        m_samples.erase(m_samples.begin(), m_samples.end() - std::ptrdiff_t(m_keep));
}

std::vector<int16_t> MemorySink::samples() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_samples;
}

std::vector<int16_t> MemorySink::samples(uint64_t* first) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (first) *first = m_written - m_samples.size();
    return m_samples;
}

uint64_t MemorySink::written() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
}

AudioFormat MemorySink::format() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_format;
}

void MemorySink::clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_samples.clear();
}

std::unique_ptr<WavFileSink> WavFileSink::open(const std::string& path, const AudioFormat& format,
                                               std::string* error) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        if (error != nullptr) *error = sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<WavFileSink>(new WavFileSink(file, format));
}

WavFileSink::~WavFileSink() { sf_close(static_cast<SNDFILE*>(m_file)); }

void WavFileSink::write(const int16_t* samples, size_t frames, const AudioFormat& format) {
    if (format == m_format) sf_writef_short(static_cast<SNDFILE*>(m_file), samples, static_cast<sf_count_t>(frames));
}

}  // namespace zmplatform
