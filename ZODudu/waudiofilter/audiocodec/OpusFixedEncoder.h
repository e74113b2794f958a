// The Opus encoder behind codec id 1: one 20-ms frame of 16-bit PCM per call, at a constant bit
// rate, so that every frame of a stream has the same length (bit rate x 20 / 8000 bytes).
#pragma once

#include "ZODudu/waudiofilter/AudioCodec.h"

struct OpusEncoder;

namespace audio_filter {

class COpusFixedEncoder : public IAudioEncoder {
public:
    COpusFixedEncoder() = default;
    ~COpusFixedEncoder() override;
    COpusFixedEncoder(const COpusFixedEncoder&) = delete;
    COpusFixedEncoder& operator=(const COpusFixedEncoder&) = delete;

    // Creates the encoder for info's rate and channels, in audio mode above 24000 bit/s and in
    // voice mode up to it, and applies the settings below. False (logged) when the library
    // refuses the format or the bit rate, or would code at another rate than nBitRate.
    bool Open(AudioCodecInfo* info) override;
    // Nothing: the encoder state lives until the object is deleted.
    void Close() override;
    // Encodes pInData (dwInLen bytes, one frame of interleaved samples) into pOutData (at most
    // dwOutSize bytes). nOutLen is the coded length, or a negative Opus error code when the
    // library refuses the frame, the input is not a whole number of samples on every channel
    // or a buffer is missing; the result is then still true, and the caller judges by nOutLen.
    // False only without a packet or before a successful Open.
    bool Encode(AudioStreamPacket* packet) override;

    // The library's encoder state (null before Open), for reading its settings back.
    OpusEncoder* LibraryState() const { return m_encoder; }

private:
    OpusEncoder* m_encoder = nullptr;
    int m_vbrConstraint = 1;
    int m_vbr = 0;                     // constant bit rate
    int m_complexity = 10;
    int m_inbandFec = 0;
    int m_forceChannels = -1000;       // automatic
    int m_dtx = 0;
    int m_packetLossPercent = 0;
    int m_bitRate = 32000;             // replaced by Open
    int m_maxBandwidth = 1105;         // full band
    int m_frameDuration = 5000;        // taken from the frame size of each call
    int m_channels = 1;
};

}  // namespace audio_filter
