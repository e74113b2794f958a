// The 7 kHz wideband transform voice coder of codec id 2: 16000 Hz mono, frames of 320 samples
// (20 ms), 60 bytes at 24000 bit/s or 80 bytes at 32000 bit/s. Pure computation, no I/O and no
// allocation; one object per stream, used by one thread at a time.
//
// Coded frames are in wire order: the frame's first bit is the most significant bit of byte 0.
// Decoded audio is the encoder's input delayed by one frame.
#pragma once

#include <cstdint>

namespace audio_filter::g7221 {

constexpr int kSamplesPerFrame = 320;

// True for the two rates the coder runs at (24000 and 32000 bit/s).
bool IsSupportedBitRate(int bitRate);
// Coded bytes per frame at a supported rate (bit rate / 400).
inline int FrameBytes(int bitRate) { return bitRate / 400; }

class Encoder {
public:
    // `bitRate` must be supported (IsSupportedBitRate).
    explicit Encoder(int bitRate);

    int FrameBytes() const { return m_frameBits / 8; }
    // Codes 320 samples into FrameBytes() bytes.
    void Encode(const int16_t pcm[kSamplesPerFrame], uint8_t* frame);

private:
    int m_frameBits;
    int16_t m_history[kSamplesPerFrame] = {};   // the previous frame's samples
};

class Decoder {
public:
    // `bitRate` must be supported (IsSupportedBitRate).
    explicit Decoder(int bitRate);

    int FrameBytes() const { return m_frameBits / 8; }
    // Decodes one frame of FrameBytes() bytes into 320 samples; a null `frame` is a lost frame.
    // Returns false when the frame was lost or failed the decoder's consistency checks (its
    // envelope out of range, its padding not all ones, or it overran its bits where that is not
    // allowed); the output is then concealed from the last good frame.
    bool Decode(const uint8_t* frame, int16_t pcm[kSamplesPerFrame]);

private:
    int m_frameBits;
    int16_t m_overlap[kSamplesPerFrame / 2] = {};   // second half of the previous inverse transform
    int16_t m_lastCoefs[kSamplesPerFrame] = {};     // last good frame's coefficients, for concealment
    int m_lastShift = 0;                            // and the scale they were decoded with
    uint16_t m_noise[4] = {1, 1, 1, 1};             // noise generator state
};

}  // namespace audio_filter::g7221
