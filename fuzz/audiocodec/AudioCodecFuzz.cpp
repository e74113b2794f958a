// Feeds arbitrary bytes, as one received coded frame, to every decoder a packet header can
// select: Opus mono and stereo at 16 and 48 kHz, and AMR-WB. Each gets an output buffer of the
// longest frame, then, for a frame it accepted, one of exactly its length and one a byte shorter,
// then one of a size taken from the input. A decoder that accepts the frame must have written a
// whole number of samples per channel within its buffer, and none writes past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZODudu/waudiofilter/AudioCodec.h"

using namespace audio_filter;

namespace {

struct DecoderCase {
    uint8_t codec;
    int rate, channels;
};
const DecoderCase kDecoders[] = {
    {AUDIO_CODEC_OPUS, 16000, 1}, {AUDIO_CODEC_OPUS, 16000, 2}, {AUDIO_CODEC_OPUS, 48000, 1},
    {AUDIO_CODEC_OPUS, 48000, 2}, {AUDIO_CODEC_AMRWB, 16000, 1},
};

// The codec libraries are not built with the sanitizers: a write of theirs past the output
// buffer shows only in guard bytes behind it (the libraries write their output in order, so any
// such write reaches the first of them).
constexpr uint32_t kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xA5;

// Decodes into a buffer of outSize bytes; the output length, or -1 when refused.
int32_t DecodeInto(void* decoder, const DecoderCase& c, const uint8_t* in, uint32_t inLen, uint32_t outSize,
                   int flag) {
    uint8_t* out = static_cast<uint8_t*>(std::malloc(outSize + kGuardBytes));
    std::memset(out + outSize, kGuardByte, kGuardBytes);
    AudioStreamPacket p{const_cast<uint8_t*>(in), inLen, 0, out, outSize, -1};
    if (AudioDec_Decode(decoder, &p, flag)) {
        const int32_t step = 2 * c.channels;
        if (p.nOutLen < 0 || uint32_t(p.nOutLen) > outSize || p.nOutLen % step != 0) std::abort();
        if (c.codec == AUDIO_CODEC_AMRWB && (p.nOutLen != 640 || p.dwInUsed != inLen)) std::abort();
    } else if (p.nOutLen != -1) {
        std::abort();
    }
    for (uint32_t i = 0; i < kGuardBytes; ++i)
        if (out[outSize + i] != kGuardByte) std::abort();
    std::free(out);
    return p.nOutLen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) return 0;
    // An exactly sized copy, so that a read of our own past the end is caught.
    uint8_t* in = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(in, data, size);
    for (const DecoderCase& c : kDecoders) {
        void* decoder = AudioDec_Create(c.codec, 24000, c.rate, 16, c.channels);
        if (decoder == nullptr) std::abort();
        const uint32_t longest = uint32_t(c.rate / 1000 * 120 * 2 * c.channels);   // 120 ms
        const int32_t decoded = DecodeInto(decoder, c, in, uint32_t(size), longest, 0);
        if (decoded > 0) {
            // The same frame again fits a buffer of exactly its length and no shorter one.
            if (DecodeInto(decoder, c, in, uint32_t(size), uint32_t(decoded), 0) != decoded) std::abort();
            if (DecodeInto(decoder, c, in, uint32_t(size), uint32_t(decoded - 1), 0) != -1) std::abort();
        }
        // The last byte also picks the bad-frame flag, which the AMR-WB decoder passes on.
        const uint32_t some = size ? uint32_t(data[size - 1]) * 37u % longest : 0;
        DecodeInto(decoder, c, in, uint32_t(size), some, size ? data[size - 1] % 3 : 0);
        AudioEnc_Close(decoder);
    }
    std::free(in);
    return 0;
}
