// The echo canceller over the real webrtc-audio-processing library: a speech-like far end
// played into a synthetic room comes back into the microphone 60 ms later; with the stream
// delay set to the room's delay, the echo left after 10 s of adaptation is measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ZODudu/waudio/WebRTCAECProcessor.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

namespace zmtest {
namespace {

using waudio::CWebRTCAECProcessor;

struct Tap {
    double ms;
    double gain;
};
// The direct echo at 60 ms with half the level, and a short decaying tail of reflections.
const Tap kRoom[] = {{60.0, 0.5}, {61.0, -0.2}, {62.5, 0.12}, {64.0, -0.07}, {66.0, 0.04}, {69.0, -0.02}};

// near = far through the room, plus white noise 60 dB below full scale.
Pcm ThroughRoom(const Pcm& far, uint32_t rate, int channels, uint32_t seed) {
    const size_t frames = far.size() / size_t(channels);
    const Pcm noise = WhiteNoise(far.size(), 32768.0 * std::sqrt(3.0) * 1e-3, seed);
    Pcm out(far.size());
    for (size_t n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c) {
            double v = noise[n * size_t(channels) + size_t(c)];
            for (const Tap& tap : kRoom) {
                const size_t d = size_t(std::lround(tap.ms * rate / 1000.0));
                if (n >= d) v += tap.gain * far[(n - d) * size_t(channels) + size_t(c)];
            }
            out[n * size_t(channels) + size_t(c)] = int16_t(std::lround(std::max(-32768.0, std::min(32767.0, v))));
        }
    }
    return out;
}

double Energy(const Pcm& pcm, size_t first) {
    double e = 0;
    for (size_t i = first; i < pcm.size(); ++i) e += double(pcm[i]) * pcm[i];
    return e;
}

class EchoCancellationQualityTest : public WAudioTest, public ::testing::WithParamInterface<std::pair<uint32_t, int>> {};

TEST_P(EchoCancellationQualityTest, TheEchoIsReducedByAtLeastFifteenDecibels) {
    const uint32_t rate = GetParam().first;
    const int channels = GetParam().second;
    constexpr double kSeconds = 20.0;
    // The stream delay is the echo time less 80 ms: 140 tells the canceller the room's 60 ms.
    SetLocal("avcore.audio.aec.echotime", "140");
    CWebRTCAECProcessor aec;
    tWAVEFORMATEX n = Format(rate, uint16_t(channels)), f = n, o = n;
    ASSERT_TRUE(aec.Init(&n, &f, &o));
    ASSERT_EQ(aec.GetStreamDelay(), 60);
    aec.SetAEC(1);

    const Pcm far = SpeechLike(rate, kSeconds, 2024, 16000, channels);
    const Pcm nearEnd = ThroughRoom(far, rate, channels, 99);
    const size_t frameSamples = size_t(aec.GetFrameSize()) * size_t(channels);
    const size_t frames = far.size() / frameSamples;
    // Eight played frames prime the reference queue; from then on one is played per capture,
    // so capture i is paired with played frame i.
    constexpr size_t kLead = 8;
    for (size_t i = 0; i < kLead; ++i) aec.ProcessSoundData(&far[i * frameSamples], aec.GetFrameSize());
    Pcm out(frames * frameSamples);
    for (size_t i = 0; i < frames; ++i) {
        bool drop = false;
        aec.ProcessCaptureData(&nearEnd[i * frameSamples], aec.GetFrameSize(), &out[i * frameSamples], &drop);
        const Pcm silence(frameSamples, 0);
        const int16_t* next = i + kLead < frames ? &far[(i + kLead) * frameSamples] : silence.data();
        aec.ProcessSoundData(next, aec.GetFrameSize());
    }
    const Pcm nearUsed(nearEnd.begin(), nearEnd.begin() + long(out.size()));
    const size_t lastTenSeconds = out.size() - size_t(10.0 * rate) * size_t(channels);
    const double erle = 10.0 * std::log10(Energy(nearUsed, lastTenSeconds) / std::max(1.0, Energy(out, lastTenSeconds)));
    std::printf("ERLE at %u Hz, %d channel(s), over the last 10 s: %.1f dB\n", rate, channels, erle);
    EXPECT_GE(erle, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, EchoCancellationQualityTest,
                         ::testing::Values(std::make_pair(16000u, 1), std::make_pair(48000u, 2)));

}  // namespace
}  // namespace zmtest
