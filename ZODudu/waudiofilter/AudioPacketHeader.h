// The audio packet header, version 1: the six bytes in front of every audio packet that the media
// layer carries between participants. They are one 48-bit little-endian integer:
//
//   bits  0-3   codec id (AudioCodecId)
//   bits  4-5   header version: 1 when written here; 0 means the sender put no level in it
//   bits  6-7   sample rate: 0 = 8000, 1 = 16000, 2 = 44100, 3 = 48000 Hz (a writer at any
//               other rate writes 1)
//   bit   8     stereo
//   bits  9-15  the sender's level, 0-100
//   bits 16-42  capture time: the sender's milliseconds at the first sample, modulo 2^27
//   bits 43-44  duration: 0 = 10, 1 = 20, 2 = 40, 3 = 60 ms (a writer of any other total
//               writes 2)
//   bits 45-47  header extension: that many more header bytes follow the six
//
// Behind the header comes the payload: raw PCM of the stream's format for codec 0, otherwise
// coded 20-ms frames of equal length laid end to end.
#pragma once

#include <cstdint>

namespace audio_filter {

inline constexpr uint32_t kAudioHeaderLen = 6;
inline constexpr uint32_t kAudioTimeMask = 0x7FFFFFF;   // capture times wrap at 2^27 ms

struct AudioPacketHeader {
    uint8_t codecId = 0;         // 0-15
    uint8_t version = 1;         // read only: the writer always writes 1
    uint32_t sampleRate = 0;     // Hz
    uint8_t channels = 1;        // 1 or 2
    uint8_t energy = 0;          // level 0-100 (7 bits)
    uint32_t captureTime = 0;    // ms, modulo 2^27
    uint32_t durationMs = 0;     // packet duration
    uint8_t extensionLen = 0;    // read only: extra header bytes after the six (the writer writes 0)
};

// The 6-byte code of a sample rate and of a packet duration, as the writer puts them.
uint8_t AudioRateCode(uint32_t sampleRate);
uint8_t AudioDurationCode(uint32_t durationMs);

// Writes the six header bytes of `h` to `out`: version 1, no extension, the codec id's low
// four bits, the rate and duration codes, stereo when channels is 2, the level's low seven bits
// and the capture time modulo 2^27. False (nothing written) for a null `out` or `outSize` < 6.
bool WriteAudioPacketHeader(const AudioPacketHeader& h, uint8_t* out, uint32_t outSize);

// Reads the header of a received packet into `h` and the header's whole length (6 + extension)
// into `headerLen`; the payload is packet + headerLen, length - headerLen bytes. False, with
// `h` and `headerLen` untouched, for a null argument and for a packet whose header (extension
// included) leaves no payload behind it.
bool ReadAudioPacketHeader(const uint8_t* packet, uint32_t length, AudioPacketHeader* h, uint32_t* headerLen);

}  // namespace audio_filter
