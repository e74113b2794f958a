// One channel's sample-rate converter over libresample in its high-quality mode, used by the
// format converter. Its filter keeps state from call to call, so a stream's blocks go through
// one resampler in order.
#pragma once

#include <cstdint>
#include <memory>

namespace audio_filter {

class AudioResampler {
public:
    // Bytes of 16-bit PCM one call takes and gives at most.
    static constexpr uint32_t kMaxBytes = 16385;

    AudioResampler() = default;
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // False for a zero rate or a ratio the library refuses, or when memory runs out.
    bool Open(uint32_t srcRate, uint32_t dstRate);
    void Close();

    // What one call gives for `inBytes` of input: inBytes x dstRate / srcRate, whole samples.
    uint32_t OutBytes(uint32_t inBytes) const;
    // True when one call takes `inBytes`: the input and what it gives are neither empty nor
    // above kMaxBytes.
    bool Takes(uint32_t inBytes) const;
    // Resamples `inBytes` of mono PCM into exactly OutBytes(inBytes) bytes at `out`. Returns
    // that length, or 0 (nothing written) when the input or the output is empty or above
    // kMaxBytes, or the output does not fit `outSize`. While the filter fills up it gives fewer
    // samples than asked: the shortfall is silence at the start of the output.
    uint32_t Process(const uint8_t* in, uint32_t inBytes, uint8_t* out, uint32_t outSize);

private:
    void* m_handle = nullptr;
    double m_factor = 1.0;
    uint32_t m_srcRate = 0;
    uint32_t m_dstRate = 0;
    std::unique_ptr<float[]> m_in;
    std::unique_ptr<float[]> m_out;
};

}  // namespace audio_filter
