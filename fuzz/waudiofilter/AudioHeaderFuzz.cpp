// Feeds arbitrary bytes to the audio packet header reader as a received packet, and checks what
// it accepts: the header and its extension end before the packet does, every field is in its
// range, and writing the fields again gives back the same bits (but the version and the
// extension, which the writer always sets to 1 and 0). The first 44 bytes also go through the
// WAV header check that a local file's start is read with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"

using namespace audio_filter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof(WaveHeaderType)) {
        WaveHeaderType wav;
        std::memcpy(&wav, data, sizeof wav);
        (void)AudioValidWaveHeader(&wav);
    }

    // An exactly sized copy, so that a read past the end is caught.
    uint8_t* packet = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(packet, data, size);
    AudioPacketHeader h;
    uint32_t headerLen = 0;
    if (ReadAudioPacketHeader(packet, uint32_t(size), &h, &headerLen)) {
        if (headerLen < kAudioHeaderLen || headerLen >= size || headerLen != kAudioHeaderLen + h.extensionLen) std::abort();
        if (h.codecId > 15 || h.version > 3 || h.energy > 127 || h.captureTime > kAudioTimeMask) std::abort();
        if (h.channels != 1 && h.channels != 2) std::abort();
        if (h.sampleRate != 8000 && h.sampleRate != 16000 && h.sampleRate != 44100 && h.sampleRate != 48000) std::abort();
        if (h.durationMs != 10 && h.durationMs != 20 && h.durationMs != 40 && h.durationMs != 60) std::abort();

        uint8_t again[kAudioHeaderLen];
        if (!WriteAudioPacketHeader(h, again, sizeof again)) std::abort();
        uint8_t expect[kAudioHeaderLen];
        std::memcpy(expect, packet, sizeof expect);
        expect[0] = uint8_t((expect[0] & ~0x30) | 0x10);   // version 1
        expect[5] &= 0x1F;                                  // no extension
        if (std::memcmp(again, expect, sizeof expect) != 0) std::abort();
    }
    std::free(packet);
    return 0;
}
