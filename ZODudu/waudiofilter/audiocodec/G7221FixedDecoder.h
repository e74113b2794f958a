// The wideband transform decoder behind codec id 2: one coded frame (bit rate / 400 bytes) per
// call into 20 ms of 16000-Hz mono PCM (640 bytes).
#pragma once

#include <memory>

#include "ZODudu/waudiofilter/AudioCodec.h"

namespace audio_filter {

namespace g7221 {
class Decoder;
}

class CG7221FixedDecoder : public IAudioDecoder {
public:
    CG7221FixedDecoder();
    ~CG7221FixedDecoder() override;
    CG7221FixedDecoder(const CG7221FixedDecoder&) = delete;
    CG7221FixedDecoder& operator=(const CG7221FixedDecoder&) = delete;

    // As the encoder: a new state for 24000 or 32000 bit/s, false otherwise.
    bool Open(AudioCodecInfo* info) override;
    // Destroys the state; Decode fails from then on.
    void Close() override;
    // Decodes pInData (exactly bit rate / 400 bytes) into 640 bytes of pOutData (dwOutSize at
    // least 640), every sample with its two low bits cleared as the standard's decoder writes
    // them; nOutLen = 640. A frame that fails the decoder's own checks is concealed from the
    // last good one and still gives 640 bytes and true. False, with nOutLen untouched, for any
    // other input length, a smaller output, a missing buffer or no state. `flag` is not used.
    bool Decode(AudioStreamPacket* packet, int flag) override;
    // The standard's frame erasure: 640 bytes concealed from the last good frame (muted after a
    // second loss in a row). False for a smaller output, a missing buffer or no state.
    bool Conceal(AudioStreamPacket* packet) override;

private:
    std::unique_ptr<g7221::Decoder> m_coder;
};

}  // namespace audio_filter
