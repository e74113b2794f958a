#include "ZODudu/waudiofilter/AudioFormat.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace audio_filter {

namespace {

uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

bool ValidFormat(const tWAVEFORMATEX& f) {
    return (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0 && f.wBitsPerSample == 16;
}

int16_t LoadSample(const uint8_t* p) {
    int16_t s;
    std::memcpy(&s, p, 2);
    return s;
}

void StoreSample(uint8_t* p, int16_t s) { std::memcpy(p, &s, 2); }

}  // namespace

void AudioInitWaveFormat(tWAVEFORMATEX* format, uint32_t sampleRate, uint16_t channels) {
    if (format == nullptr) return;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = channels;
    format->nSamplesPerSec = sampleRate;
    format->wBitsPerSample = 16;
    format->cbSize = 0;
    format->nBlockAlign = static_cast<uint16_t>(channels * 2);
    format->nAvgBytesPerSec = (channels & 0x7FFFu) * 2u * sampleRate;
}

void AudioNormalizeWaveFormat(tWAVEFORMATEX* format) {
    if (format == nullptr) return;
    AudioInitWaveFormat(format, format->nSamplesPerSec, format->nChannels);
}

uint32_t AudioGetDataLenWithFormat(const tWAVEFORMATEX* format, uint32_t ms) {
    // In 64 bits: a span of half a minute at 48 kHz stereo already passes 32 bits before the
    // division, and a wrapped product gives a buffer far too small for the audio.
    return format == nullptr ? 0 : Clamp32(uint64_t(ms) * format->nAvgBytesPerSec / 1000);
}

bool AudioValidWaveHeader(const WaveHeaderType* header) {
    if (header == nullptr) return false;
    if (std::memcmp(header->riffTag, "RIFF", 4) != 0 || std::memcmp(header->waveTag, "WAVE", 4) != 0 ||
        std::memcmp(header->fmtTag, "fmt ", 4) != 0 || std::memcmp(header->dataTag, "data", 4) != 0)
        return false;
    if (header->bitsPerSample != 16 || header->formatTag != WAVE_FORMAT_PCM) return false;
    if (header->channels != 1 && header->channels != 2) return false;
    switch (header->sampleRate) {
        case 8000: case 16000: case 32000: case 44100: case 48000: return true;
        default: return false;
    }
}

// ---- channels

bool AudioReChannel::Init(uint8_t srcChannels, uint8_t dstChannels) {
    m_enabled = srcChannels >= 1 && srcChannels <= 2 && dstChannels >= 1 && dstChannels <= 2;
    m_srcChannels = m_enabled ? srcChannels : 0;
    m_dstChannels = m_enabled ? dstChannels : 0;
    return m_enabled;
}

uint32_t AudioReChannel::OutLen(uint32_t srcLen) const {
    if (!m_enabled) return 0;
    return Clamp32(uint64_t(srcLen / (2u * m_srcChannels)) * 2u * m_dstChannels);
}

bool AudioReChannel::ReChannel(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) const {
    if (src == nullptr || dst == nullptr || dstLen == nullptr || !m_enabled) return false;
    const uint32_t frames = srcLen / (2u * m_srcChannels);
    const uint64_t outLen = uint64_t(frames) * 2u * m_dstChannels;
    if (frames == 0 || *dstLen < outLen) return false;
    if (m_srcChannels == 2 && m_dstChannels == 1) {
        for (uint32_t i = 0; i < frames; ++i) {
            const int sum = LoadSample(src + 4 * i) + LoadSample(src + 4 * i + 2);
            StoreSample(dst + 2 * i, static_cast<int16_t>(sum / 2));
        }
    } else if (m_srcChannels == 1 && m_dstChannels == 2) {
        for (uint32_t i = 0; i < frames; ++i) {
            std::memcpy(dst + 4 * i, src + 2 * i, 2);
            std::memcpy(dst + 4 * i + 2, src + 2 * i, 2);
        }
    } else {
        std::memmove(dst, src, outLen);
    }
    *dstLen = static_cast<uint32_t>(outLen);
    return true;
}

// ---- format converter

bool AudioWaveFormatTrans::Buffer::Grow(uint32_t n, bool keep) {
    if (n <= size) return true;
    uint8_t* grown;
    if (keep) {
        grown = static_cast<uint8_t*>(std::realloc(data, n));
    } else {
        Free();
        grown = static_cast<uint8_t*>(std::malloc(n));
    }
    if (grown == nullptr) return false;   // a failed realloc leaves the old block as it was
    data = grown;
    size = n;
    return true;
}

void AudioWaveFormatTrans::Buffer::Free() {
    std::free(data);
    data = nullptr;
    size = 0;
}

AudioWaveFormatTrans::~AudioWaveFormatTrans() { Close(); }

bool AudioWaveFormatTrans::Open(const tWAVEFORMATEX* src, const tWAVEFORMATEX* dst) {
    Close();
    if (src == nullptr || dst == nullptr || !ValidFormat(*src) || !ValidFormat(*dst)) return false;
    m_src = *src;
    m_dst = *dst;
    if (m_src.nChannels != m_dst.nChannels) {
        m_reChannel.reset(new (std::nothrow) AudioReChannel);
        if (!m_reChannel || !m_reChannel->Init(static_cast<uint8_t>(m_src.nChannels), static_cast<uint8_t>(m_dst.nChannels))) {
            Close();
            return false;
        }
    }
    if (m_src.nSamplesPerSec != m_dst.nSamplesPerSec) {
        m_resampler.reset(new (std::nothrow) AudioResampler);
        if (!m_resampler || !m_resampler->Open(m_src.nSamplesPerSec, m_dst.nSamplesPerSec)) {
            Close();
            return false;
        }
        if (m_src.nChannels == 2 && m_dst.nChannels == 2) {
            m_rightResampler.reset(new (std::nothrow) AudioResampler);
            if (!m_rightResampler || !m_rightResampler->Open(m_src.nSamplesPerSec, m_dst.nSamplesPerSec)) {
                Close();
                return false;
            }
        }
    }
    m_opened = true;
    return true;
}

void AudioWaveFormatTrans::Close() {
    m_opened = false;
    m_outLen = 0;
    m_work.Free();
    m_right.Free();
    m_leftOut.Free();
    m_rightOut.Free();
    m_out.Free();
    m_resampler.reset();
    m_rightResampler.reset();
    m_reChannel.reset();
}

uint32_t AudioWaveFormatTrans::GetDestDataLen(uint32_t length) const {
    uint64_t n = length;
    if (m_reChannel) n = n * m_dst.nChannels / m_src.nChannels;
    if (m_resampler) n = Clamp32(n) * uint64_t(m_dst.nSamplesPerSec) / m_src.nSamplesPerSec;
    return Clamp32(n);
}

uint32_t AudioWaveFormatTrans::GetSrcDataLen(uint32_t length) const {
    uint64_t n = length;
    if (m_reChannel) n = n * m_src.nChannels / m_dst.nChannels;
    if (m_resampler) n = Clamp32(n) * uint64_t(m_src.nSamplesPerSec) / m_dst.nSamplesPerSec;
    return Clamp32(n);
}

bool AudioWaveFormatTrans::Trans(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLen) {
    if (!m_opened || src == nullptr || dst == nullptr || dstLen == nullptr) return false;
    length -= length % (2u * m_src.nChannels);   // whole frames only
    if (length == 0 || *dstLen < GetDestDataLen(length)) return false;

    uint32_t out = *dstLen;
    if (m_reChannel && m_resampler) {
        if (m_src.nChannels == 2) {
            // Mix down first, then resample the mono block.
            uint32_t mono = length / 2;
            if (!m_resampler->Takes(mono) || !m_work.Grow(mono, false) ||
                !m_reChannel->ReChannel(src, length, m_work.data, &mono))
                return false;
            out = m_resampler->Process(m_work.data, mono, dst, *dstLen);
            if (out == 0) return false;
        } else {
            // Resample the mono block first, then spread it.
            const uint32_t resampled = m_resampler->OutBytes(length);
            if (!m_resampler->Takes(length) || !m_work.Grow(resampled, false) ||
                m_resampler->Process(src, length, m_work.data, resampled) == 0 ||
                !m_reChannel->ReChannel(m_work.data, resampled, dst, &out))
                return false;
        }
    } else if (m_reChannel) {
        if (!m_reChannel->ReChannel(src, length, dst, &out)) return false;
    } else if (m_resampler) {
        if (m_src.nChannels == 2) return ResampleStereo(src, length, dst, dstLen);
        out = m_resampler->Process(src, length, dst, *dstLen);
        if (out == 0) return false;
    } else {
        std::memmove(dst, src, length);
        out = length;
    }
    *dstLen = out;
    return true;
}

bool AudioWaveFormatTrans::ResampleStereo(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLen) {
    const uint32_t half = length / 2;
    const uint32_t frames = length / 4;
    const uint32_t halfOut = m_resampler->OutBytes(half);
    if (!m_resampler->Takes(half) || !m_work.Grow(half, false) || !m_right.Grow(half, false) ||
        !m_leftOut.Grow(halfOut, false) || !m_rightOut.Grow(halfOut, false))
        return false;
    for (uint32_t i = 0; i < frames; ++i) {
        std::memcpy(m_work.data + 2 * i, src + 4 * i, 2);
        std::memcpy(m_right.data + 2 * i, src + 4 * i + 2, 2);
    }
    const uint32_t left = m_resampler->Process(m_work.data, half, m_leftOut.data, halfOut);
    const uint32_t right = m_rightResampler->Process(m_right.data, half, m_rightOut.data, halfOut);
    if (left == 0 || right == 0 || uint64_t(right) * 2 > *dstLen) return false;
    for (uint32_t i = 0; i < right / 2; ++i) {
        std::memcpy(dst + 4 * i, m_leftOut.data + 2 * i, 2);
        std::memcpy(dst + 4 * i + 2, m_rightOut.data + 2 * i, 2);
    }
    *dstLen = right * 2;
    return true;
}

bool AudioWaveFormatTrans::Trans(const uint8_t* src, uint32_t length) {
    if (!m_opened || src == nullptr || length == 0) return false;
    const uint32_t need = GetDestDataLen(length);
    if (m_out.size - m_outLen < need) {
        const uint64_t total = uint64_t(m_outLen) + need;
        if (total > UINT32_MAX || !m_out.Grow(static_cast<uint32_t>(total), true)) return false;
    }
    uint32_t produced = m_out.size - m_outLen;
    if (m_out.data == nullptr || !Trans(src, length, m_out.data + m_outLen, &produced)) return false;
    m_outLen += produced;
    return true;
}

void AudioWaveFormatTrans::Consume(uint32_t n) {
    if (n == 0) return;
    if (n >= m_outLen) {
        m_outLen = 0;
        return;
    }
    std::memmove(m_out.data, m_out.data + n, m_outLen - n);
    m_outLen -= n;
}

}  // namespace audio_filter
