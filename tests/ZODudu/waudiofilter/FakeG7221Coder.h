// A stand-in for the G.722.1 coders (codec id 2) for tests of code that creates coders by id,
// installed in the codec table while a ScopedFakeG7221 lives. It keeps the real coder's frame
// contract: the encoder takes exactly 640 bytes (20 ms of 16 kHz mono) and writes bit rate / 400
// bytes; the decoder takes exactly that many and writes 640. The coded frame holds the high
// bytes of evenly spaced input samples, which the decoder holds over their spans: a coarse but
// recognisable copy of the input (its level and slow shape survive), so a path through the fake
// can be checked for carrying the audio.
#pragma once

#include <cstdint>
#include <cstring>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/audiocodec/AudioCodecTable.h"

namespace zmtest {

constexpr uint32_t kFakeG7221PcmBytes = 640;   // 320 samples

// Open and Close of both fakes: the coded frame length from the bit rate.
template <class Interface>
class FakeG7221Base : public Interface {
public:
    bool Open(audio_filter::AudioCodecInfo* info) override {
        if (info == nullptr || info->nBitRate < 400 || uint32_t(info->nBitRate / 400) > kFakeG7221PcmBytes / 2)
            return false;
        m_codedBytes = uint32_t(info->nBitRate / 400);
        return true;
    }
    void Close() override { m_codedBytes = 0; }

protected:
    uint32_t m_codedBytes = 0;   // 0 until opened
};

class FakeG7221Encoder : public FakeG7221Base<audio_filter::IAudioEncoder> {
public:
    bool Encode(audio_filter::AudioStreamPacket* p) override {
        if (m_codedBytes == 0 || p == nullptr || p->pInData == nullptr || p->pOutData == nullptr ||
            p->dwInLen != kFakeG7221PcmBytes || p->dwOutSize < m_codedBytes)
            return false;
        for (uint32_t i = 0; i < m_codedBytes; ++i) {
            int16_t s;
            std::memcpy(&s, p->pInData + 2 * (i * (kFakeG7221PcmBytes / 2) / m_codedBytes), 2);
            p->pOutData[i] = uint8_t(uint16_t(s) >> 8);
        }
        p->nOutLen = int32_t(m_codedBytes);
        return true;
    }
};

class FakeG7221Decoder : public FakeG7221Base<audio_filter::IAudioDecoder> {
public:
    bool Decode(audio_filter::AudioStreamPacket* p, int) override {
        if (m_codedBytes == 0 || p == nullptr || p->pInData == nullptr || p->pOutData == nullptr ||
            p->dwInLen != m_codedBytes || p->dwOutSize < kFakeG7221PcmBytes)
            return false;
        for (uint32_t s = 0; s < kFakeG7221PcmBytes / 2; ++s) {
            const int16_t v = int16_t(uint16_t(p->pInData[s * m_codedBytes / (kFakeG7221PcmBytes / 2)]) << 8);
            std::memcpy(p->pOutData + 2 * s, &v, 2);
        }
        p->dwInUsed = p->dwInLen;
        p->nOutLen = int32_t(kFakeG7221PcmBytes);
        return true;
    }
};

// Puts the fake in the codec table's G.722.1 row for its lifetime, then the row it found back.
class ScopedFakeG7221 {
public:
    ScopedFakeG7221() : m_previous(audio_filter::FindAudioCodecRow(audio_filter::AUDIO_CODEC_G7221)) {
        audio_filter::ReplaceAudioCodecRowForTest(audio_filter::AUDIO_CODEC_G7221, &kRow);
    }
    ~ScopedFakeG7221() {
        audio_filter::ReplaceAudioCodecRowForTest(audio_filter::AUDIO_CODEC_G7221, m_previous);
    }
    ScopedFakeG7221(const ScopedFakeG7221&) = delete;
    ScopedFakeG7221& operator=(const ScopedFakeG7221&) = delete;

private:
    static constexpr audio_filter::AudioCodecRow kRow = {"fake G.722.1",
                                                         &audio_filter::NewAudioEncoder<FakeG7221Encoder>,
                                                         &audio_filter::NewAudioDecoder<FakeG7221Decoder>, false};
    const audio_filter::AudioCodecRow* m_previous;
};

}  // namespace zmtest
