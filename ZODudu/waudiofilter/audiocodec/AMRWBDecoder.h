// The AMR-WB decoder behind codec id 3: one frame in the storage format (a table-of-contents
// byte carrying the mode, then the speech bits) into 320 samples of 16 kHz mono PCM.
#pragma once

#include "ZODudu/waudiofilter/AudioCodec.h"

namespace audio_filter {

class CAMRWBDecoder : public IAudioDecoder {
public:
    // Bytes of one frame, its first byte included, by the mode in bits 3-6 of that byte:
    // modes 0-8 are speech (6.6 to 23.85 kbit/s), 9 is comfort noise, 10-15 carry no data.
    static const uint8_t kFrameBytes[16];
    static constexpr uint32_t kFrameOutBytes = 640;   // 320 samples

    CAMRWBDecoder() = default;
    ~CAMRWBDecoder() override;
    CAMRWBDecoder(const CAMRWBDecoder&) = delete;
    CAMRWBDecoder& operator=(const CAMRWBDecoder&) = delete;

    // Makes the decoder state; the format in info is not read (AMR-WB is 16 kHz mono).
    bool Open(AudioCodecInfo* info) override;
    // Releases the decoder state; Decode fails from then on.
    void Close() override;
    // Decodes the frame at pInData, `flag` marking it bad, into 640 bytes at pOutData;
    // dwInUsed = dwInLen, nOutLen = 640. False, with nothing written, without a state, with a
    // missing buffer, an output below 640 bytes or an input shorter than its mode's frame.
    bool Decode(AudioStreamPacket* packet, int flag) override;

private:
    void* m_state = nullptr;
};

}  // namespace audio_filter
