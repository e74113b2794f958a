// Arbitrary received packets into an encoded audio source, read back in 10-ms blocks of the
// mixer's format, on the test clock. Input: one byte choosing the mixer format (bits 0-1 the
// rate 8000, 16000, 44100, 48000; bit 2 stereo; bits 3-7 the ms between packets), then packets,
// each as a 16-bit little-endian length and its bytes. Every read must return its whole length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioSource.h"
#include "framecore/base/WTime.h"

using namespace audio_filter;

namespace {

constexpr uint32_t kRates[4] = {8000, 16000, 44100, 48000};

void ReadBlock(AudioSource& source, const tWAVEFORMATEX& format) {
    const uint32_t length = AudioGetDataLenWithFormat(&format, 10);
    std::vector<uint8_t> block(length);
    if (source.Read(block.data(), length) != length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Install(true);
    static AudioBufferPool pool(64);

    tWAVEFORMATEX out{};
    AudioInitWaveFormat(&out, kRates[data[0] & 3], uint16_t(1 + ((data[0] >> 2) & 1)));
    const uint32_t gapMs = 1 + (data[0] >> 3);
    EncodedAudioSource source(1, false, 1);
    if (!source.Start(&out, &pool)) std::abort();
    source.StartRecvStats();
    source.StartP2pRttStats(100, 0);

    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t length = std::min<size_t>(data[pos] | (size_t(data[pos + 1]) << 8), size - pos - 2);
        pos += 2;
        // An exactly sized copy, so that a read past the packet is caught.
        std::vector<uint8_t> packet(data + pos, data + pos + length);
        source.Write(packet.empty() ? nullptr : packet.data(), uint32_t(length));
        pos += length;
        WBASELIB::TestClock::Advance(gapMs);
        ReadBlock(source, out);
    }
    for (int i = 0; i < 20; ++i) {
        WBASELIB::TestClock::Advance(10);
        ReadBlock(source, out);
    }
    uint32_t a, b, c, d;
    source.GetRecvStats(&a, &b, &c, &d);
    source.Stop();
    return 0;
}
