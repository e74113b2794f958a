#include "ZODudu/waudiofilter/AudioResampler.h"

#include <libresample.h>

#include <cmath>
#include <cstring>
#include <new>

namespace audio_filter {

namespace {
constexpr int kMaxSamples = AudioResampler::kMaxBytes / 2;
constexpr int kDrainSamples = 256;
}  // namespace

AudioResampler::~AudioResampler() { Close(); }

bool AudioResampler::Open(uint32_t srcRate, uint32_t dstRate) {
    Close();
    if (srcRate == 0 || dstRate == 0) return false;
    m_in.reset(new (std::nothrow) float[kMaxSamples]);
    m_out.reset(new (std::nothrow) float[kMaxSamples]);
    if (!m_in || !m_out) {
        Close();
        return false;
    }
    m_factor = double(dstRate) / double(srcRate);
    m_handle = resample_open(1, m_factor, m_factor);
    if (m_handle == nullptr) {
        Close();
        return false;
    }
    m_srcRate = srcRate;
    m_dstRate = dstRate;
    return true;
}

void AudioResampler::Close() {
    if (m_handle != nullptr) resample_close(m_handle);
    m_handle = nullptr;
    m_in.reset();
    m_out.reset();
    m_srcRate = m_dstRate = 0;
}

uint32_t AudioResampler::OutBytes(uint32_t inBytes) const {
    if (m_srcRate == 0) return 0;
    const uint64_t bytes = uint64_t(inBytes) * m_dstRate / m_srcRate;
    return bytes > UINT32_MAX ? UINT32_MAX & ~1u : static_cast<uint32_t>(bytes) & ~1u;
}

bool AudioResampler::Takes(uint32_t inBytes) const {
    const uint32_t outBytes = OutBytes(inBytes);
    return inBytes >= 2 && inBytes <= kMaxBytes && outBytes > 0 && outBytes <= kMaxBytes;
}

uint32_t AudioResampler::Process(const uint8_t* in, uint32_t inBytes, uint8_t* out, uint32_t outSize) {
    if (m_handle == nullptr || in == nullptr || out == nullptr || !Takes(inBytes)) return 0;
    const uint32_t outBytes = OutBytes(inBytes);
    if (outBytes > outSize) return 0;
    const int inCount = static_cast<int>(inBytes / 2);
    const int outCount = static_cast<int>(outBytes / 2);

    for (int i = 0; i < inCount; ++i) {
        int16_t s;
        std::memcpy(&s, in + 2 * i, 2);
        m_in[i] = s;
    }
    int used = 0;
    int made = 0;
    while (used < inCount) {
        int took = 0;
        int got;
        if (made < outCount) {
            got = resample_process(m_handle, m_factor, m_in.get() + used, inCount - used, 0, &took,
                                   m_out.get() + made, outCount - made);
            if (got > 0) made += got;
        } else {
            // The output is full but input is left (the block's length is not a whole number of
            // the rate ratio): the library still takes the input, and the surplus it makes
            // is dropped, so that no input is lost and the filter's state stays bounded.
            float drain[kDrainSamples];
            got = resample_process(m_handle, m_factor, m_in.get() + used, inCount - used, 0, &took, drain,
                                   kDrainSamples);
        }
        if (got < 0) return 0;
        used += took;
        if (took == 0 && got == 0) break;
    }
    const int silence = outCount - made;
    std::memset(out, 0, size_t(silence) * 2);
    for (int i = 0; i < made; ++i) {
        const float v = std::nearbyint(m_out[i]);
        const int16_t s = static_cast<int16_t>(v > 32767.f ? 32767 : v < -32767.f ? -32767 : int(v));
        std::memcpy(out + 2 * (silence + i), &s, 2);
    }
    return outBytes;
}

}  // namespace audio_filter
