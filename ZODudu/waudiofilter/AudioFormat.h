// PCM format helpers, the check of a canonical WAV file header, and the channel and format
// converters every audio path uses between parts that want different rates or channel counts.
//
// A converter belongs to one owner, which serialises its calls. Failures are false results (or
// length 0) and leave the converter usable; nothing throws, also when memory runs out.
#pragma once

#include <cstdint>
#include <memory>

#include "ZODudu/waudiofilter/AudioResampler.h"
#include "ZODudu/waudiofilter/WaveFormat.h"

namespace audio_filter {

// PCM, 16 bits, `channels` and `sampleRate`, block alignment and byte rate to match. Null does
// nothing.
void AudioInitWaveFormat(tWAVEFORMATEX* format, uint32_t sampleRate, uint16_t channels);
// Keeps the channels and the rate and makes the rest 16-bit PCM to match. Null does nothing.
void AudioNormalizeWaveFormat(tWAVEFORMATEX* format);
// Bytes of `ms` milliseconds of the format: ms x byte rate / 1000 (0 for null), computed in 64
// bits; 0xFFFFFFFF when the length does not fit 32 bits.
uint32_t AudioGetDataLenWithFormat(const tWAVEFORMATEX* format, uint32_t ms);

// The canonical 44-byte header of a RIFF/WAVE file, little-endian as in the file.
#pragma pack(push, 1)
struct WaveHeaderType {
    char riffTag[4];          // "RIFF"
    uint32_t riffSize;
    char waveTag[4];          // "WAVE"
    char fmtTag[4];           // "fmt "
    uint32_t fmtSize;
    uint16_t formatTag;       // 1 = PCM
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    char dataTag[4];          // "data"
    uint32_t dataSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveHeaderType) == 44, "a canonical WAV header has 44 bytes");

// True for a PCM header with its four tags in place, 16 bits, 1 or 2 channels and a rate of
// 8000, 16000, 32000, 44100 or 48000 Hz. False for null.
bool AudioValidWaveHeader(const WaveHeaderType* header);

// Turns 16-bit PCM of one channel count into another: stereo to mono averages each pair
// (truncating toward zero), mono to stereo writes each sample to both channels, equal counts copy.
class AudioReChannel {
public:
    AudioReChannel() = default;
    virtual ~AudioReChannel() = default;

    // False (and nothing converts) unless both counts are 1 or 2.
    bool Init(uint8_t srcChannels, uint8_t dstChannels);
    // Converts the whole frames of `src` into `dst`, whose capacity is in `dstLen`; on success
    // `dstLen` holds the length written. False, with nothing written, for null pointers, no whole
    // frame, a converter that is not initialised, or a destination that is too small.
    bool ReChannel(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) const;
    // Bytes that `srcLen` bytes give (its whole frames only; at most 0xFFFFFFFF).
    uint32_t OutLen(uint32_t srcLen) const;

private:
    uint8_t m_srcChannels = 0;
    uint8_t m_dstChannels = 0;
    bool m_enabled = false;
};

// Converts a stream of 16-bit PCM from one format to another: 1 or 2 channels, any two rates.
// Rates are converted on mono data: with a channel change too, stereo is mixed down first and
// mono is resampled before it is spread; a stereo rate change runs one resampler per channel.
class AudioWaveFormatTrans {
public:
    AudioWaveFormatTrans() = default;
    virtual ~AudioWaveFormatTrans();
    AudioWaveFormatTrans(const AudioWaveFormatTrans&) = delete;
    AudioWaveFormatTrans& operator=(const AudioWaveFormatTrans&) = delete;

    // Closes first, then prepares the conversion. False (and not opened, so every conversion
    // fails until the next successful Open) for a null format, a channel count outside 1..2, a
    // zero rate, samples other than 16 bits, or a resampler that cannot be opened. Equal formats
    // convert by copying.
    bool Open(const tWAVEFORMATEX* src, const tWAVEFORMATEX* dst);
    // Frees every buffer and resampler and empties the output.
    void Close();
    bool IsOpened() const { return m_opened; }

    // The output length of `length` input bytes: x destination channels / source channels, then
    // x destination rate / source rate, in that order with integer steps (at most 0xFFFFFFFF).
    uint32_t GetDestDataLen(uint32_t length) const;
    // The inverse: the input length that gives `length` output bytes.
    uint32_t GetSrcDataLen(uint32_t length) const;

    // Converts the whole frames of `src` into `dst`, whose capacity is in `dstLen`; on success
    // `dstLen` holds the length written. False, with `dstLen` untouched, for null pointers, no
    // whole frame, a converter that is not opened, a capacity below GetDestDataLen(length), more
    // than 16385 bytes into or out of one resampling, or memory that runs out.
    bool Trans(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLen);
    // Converts into the internal output buffer, behind what it holds already.
    bool Trans(const uint8_t* src, uint32_t length);
    const uint8_t* GetOutPtr() const { return m_out.data; }
    uint32_t GetOutLen() const { return m_outLen; }
    // Drops the first `n` bytes of the output (all of it when n reaches its length).
    void Consume(uint32_t n);
    void Consume() { m_outLen = 0; }

private:
    // A growable block that never throws.
    struct Buffer {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        ~Buffer() { Free(); }
        // At least n bytes; `keep` keeps the content. False when memory runs out.
        bool Grow(uint32_t n, bool keep);
        void Free();
    };

    bool ResampleStereo(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLen);

    bool m_opened = false;
    tWAVEFORMATEX m_src{};
    tWAVEFORMATEX m_dst{};
    Buffer m_work;       // the mono step of a two-step conversion, or the left half of a split
    Buffer m_right;      // the right half of a split
    Buffer m_leftOut;    // resampled halves of a split
    Buffer m_rightOut;
    Buffer m_out;        // output of the accumulating form
    uint32_t m_outLen = 0;
    std::unique_ptr<AudioResampler> m_resampler;        // mono data or the left channel
    std::unique_ptr<AudioResampler> m_rightResampler;   // the right channel of a stereo rate change
    std::unique_ptr<AudioReChannel> m_reChannel;        // only when the channel counts differ
};

}  // namespace audio_filter
