// The wideband transform encoder behind codec id 2: one 20-ms frame of 16000-Hz mono PCM
// (640 bytes) per call into bit rate / 400 bytes (60 at 24000 bit/s, 80 at 32000).
#pragma once

#include <memory>

#include "ZODudu/waudiofilter/AudioCodec.h"

namespace audio_filter {

namespace g7221 {
class Encoder;
}

class CG7221FixedEncoder : public IAudioEncoder {
public:
    CG7221FixedEncoder();
    ~CG7221FixedEncoder() override;
    CG7221FixedEncoder(const CG7221FixedEncoder&) = delete;
    CG7221FixedEncoder& operator=(const CG7221FixedEncoder&) = delete;

    // Creates the coder state for info's bit rate, dropping any earlier one; false for a bit
    // rate other than 24000 or 32000 or a missing info. The sample format is not read: the
    // coder only runs at 16000 Hz mono, which the caller chooses.
    bool Open(AudioCodecInfo* info) override;
    // Destroys the state; Encode fails from then on.
    void Close() override;
    // Codes pInData (exactly 640 bytes: 320 native-order 16-bit samples) into pOutData, which
    // must hold bit rate / 400 bytes; nOutLen is then that length. False, with nOutLen
    // untouched, for any other input length, a smaller output, a missing buffer or no state.
    bool Encode(AudioStreamPacket* packet) override;

private:
    std::unique_ptr<g7221::Encoder> m_coder;
};

}  // namespace audio_filter
