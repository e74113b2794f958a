// Feeds arbitrary coded frames to the wideband decoder of codec id 2, and arbitrary PCM to its
// encoder.
//
// Input: byte 0 picks the rate (bit 0: 32000 bit/s, else 24000); the rest is a run of records,
// each one flag byte (bit 0: the frame was lost) and one frame of 60 or 80 bytes; a short tail
// is zero-padded. Each frame goes to the decoder, which must give 320 samples, report a lost
// frame as bad and never read outside the frame or its tables (AddressSanitizer). Then the same
// bytes, taken as 16-bit PCM, go through the encoder, which must stay within its tables and its
// frame on any signal, full-scale ones included. (Its frames are not checked by decoding them:
// a frame the encoder still had to cut at the highest control value may leave a 0 where the
// decoder expects padding ones, and is then reported bad, as the reference coder does.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ZODudu/waudiofilter/g7221/G7221Coder.h"

using namespace audio_filter::g7221;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int bitRate = (data[0] & 1) ? 32000 : 24000;
    ++data;
    --size;

    Decoder decoder(bitRate);
    const size_t frameBytes = size_t(decoder.FrameBytes());
    int16_t pcm[kSamplesPerFrame];
    for (size_t at = 0; at < size; at += 1 + frameBytes) {
        const bool lost = data[at] & 1;
        // Exactly sized, so that a read past the frame is caught.
        std::unique_ptr<uint8_t[]> frame(new uint8_t[frameBytes]());
        std::memcpy(frame.get(), data + at + 1, std::min(frameBytes, size - at - 1));
        if (decoder.Decode(lost ? nullptr : frame.get(), pcm) && lost) std::abort();
    }

    Encoder encoder(bitRate);
    std::vector<uint8_t> coded(frameBytes);
    for (size_t at = 0; at < size; at += 2 * kSamplesPerFrame) {
        int16_t in[kSamplesPerFrame] = {};
        std::memcpy(in, data + at, std::min(sizeof in, size - at));
        encoder.Encode(in, coded.data());
    }
    return 0;
}
