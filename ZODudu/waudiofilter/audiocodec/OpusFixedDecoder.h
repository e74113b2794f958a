// The Opus decoder behind codec id 1: one coded frame per call into 16-bit PCM, interleaved when
// stereo.
#pragma once

#include "ZODudu/waudiofilter/AudioCodec.h"

struct OpusDecoder;

namespace audio_filter {

class COpusFixedDecoder : public IAudioDecoder {
public:
    COpusFixedDecoder() = default;
    ~COpusFixedDecoder() override;
    COpusFixedDecoder(const COpusFixedDecoder&) = delete;
    COpusFixedDecoder& operator=(const COpusFixedDecoder&) = delete;

    // Creates the decoder for info's rate and channels; false when the library refuses them.
    bool Open(AudioCodecInfo* info) override;
    // Destroys the decoder state; Decode fails from then on.
    void Close() override;
    // Decodes one packet (pInData, dwInLen bytes) into pOutData. The frame must fit dwOutSize;
    // nOutLen is then the PCM length in bytes. False, with nOutLen untouched, for a packet the
    // library refuses (malformed, or longer than the buffer holds), an empty or missing input,
    // a missing output or no state. `flag` is not used.
    bool Decode(AudioStreamPacket* packet, int flag) override;
    // The library's packet-loss concealment for one 20-ms frame. False when the frame does not
    // fit dwOutSize, for a missing output or no state.
    bool Conceal(AudioStreamPacket* packet) override;

private:
    OpusDecoder* m_decoder = nullptr;
    int m_channels = 1;
    int m_sampleRate = 0;
};

}  // namespace audio_filter
