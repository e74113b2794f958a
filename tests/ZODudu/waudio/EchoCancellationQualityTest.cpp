// The echo canceller over the real webrtc-audio-processing library: a speech-like far end
// played into a synthetic room comes back into the microphone 60 ms later; with the stream
// delay set to the room's delay, the echo left after 10 s of adaptation is measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <ostream>
#include <string>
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

// A room as a loudspeaker-to-microphone response: the direct sound, then reflections at seeded
// places whose level falls exponentially, 60 dB over 300 ms. Sparse, so that 48-kHz audio runs
// through it quickly.
struct RoomTap {
    size_t at;
    double gain;
};
std::vector<RoomTap> ExponentialRoom(uint32_t rate, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> where(0.0, 0.3), sign(-1.0, 1.0);
    std::vector<RoomTap> taps{{0, 0.45}};
    for (int i = 0; i < 600; ++i) {
        const double t = where(rng);
        taps.push_back({size_t(t * rate) + 1, 0.09 * sign(rng) * std::pow(10.0, -3.0 * t / 0.3)});
    }
    return taps;
}

// The microphone: the far end through the room `delaySamples` after it was played, plus noise
// 60 dB below full scale and, optionally, a near talker.
Pcm Microphone(const Pcm& far, const std::vector<RoomTap>& room, size_t delaySamples, const Pcm* talker,
               uint32_t seed) {
    const Pcm noise = WhiteNoise(far.size(), 32768.0 * std::sqrt(3.0) * std::pow(10.0, -3.75), seed);
    std::vector<double> mic(far.size());
    for (size_t n = 0; n < far.size(); ++n) mic[n] = noise[n] + (talker ? (*talker)[n] : 0);
    for (const RoomTap& tap : room)
        for (size_t n = delaySamples + tap.at; n < far.size(); ++n) mic[n] += tap.gain * far[n - delaySamples - tap.at];
    Pcm out(far.size());
    for (size_t n = 0; n < far.size(); ++n) out[n] = int16_t(std::lround(std::clamp(mic[n], -32768.0, 32767.0)));
    return out;
}

double EnergyOf(const Pcm& pcm, size_t first, size_t last) {
    double e = 0;
    for (size_t i = first; i < last && i < pcm.size(); ++i) e += double(pcm[i]) * pcm[i];
    return e;
}

// The canceller as the audio manager drives it: every 10 ms one played frame, then one
// captured frame, on the default settings (no echo time set or measured); returns what it
// sends.
Pcm RunLikeADevice(CWebRTCAECProcessor& aec, const Pcm& far, const Pcm& mic) {
    const size_t frame = aec.GetFrameSize();
    Pcm out(far.size() / frame * frame);
    for (size_t i = 0; i + frame <= out.size(); i += frame) {
        aec.ProcessSoundData(&far[i], uint32_t(frame));
        bool drop = false;
        aec.ProcessCaptureData(&mic[i], uint32_t(frame), &out[i], &drop);
    }
    return out;
}

struct EchoPath {
    int delayMs;     // from the playing of a frame to its echo in the microphone
    bool measured;   // the echo time is known (configured as the path), else found by the canceller
    uint32_t rate;
};

void PrintTo(const EchoPath& p, std::ostream* os) {
    *os << p.rate << " Hz, path " << p.delayMs << " ms " << (p.measured ? "known" : "found");
}

class EchoPathTest : public WAudioTest, public ::testing::WithParamInterface<EchoPath> {};

// However short the path from loudspeaker to microphone, the canceller alone (no noise
// suppression) takes the echo of a room with a 300 ms tail down by 25 dB once it has converged,
// whether it knows the path or finds it (a long path it finds takes it longer), and keeps doing
// so after a near talker spoke over the far end as loud as it. The near talker is not wiped out
// in the double talk: the library's residual-echo suppression still takes 3-10 dB off him (the
// moderate level it defaults to took 10-25 dB).
TEST_P(EchoPathTest, TheCancellerAloneRemovesTheEchoOfAnyPathAndKeepsTheNearTalker) {
    const EchoPath path = GetParam();
    const uint32_t kRate = path.rate;
    if (path.measured) SetLocal("avcore.audio.aec.echotime", std::to_string(path.delayMs).c_str());
    CWebRTCAECProcessor aec;
    tWAVEFORMATEX n = Format(kRate, 1), f = n, o = n;
    ASSERT_TRUE(aec.Init(&n, &f, &o));
    aec.SetAEC(1);
    aec.SetANS(0);

    // 0-14 s far end alone, 14-17 s both talk, 17-24 s far end alone.
    const Pcm far = SpeechLike(kRate, 24.0, 2024, 16000);
    Pcm talker(far.size(), 0);
    const Pcm voice = SpeechLike(kRate, 3.0, 77, 16000);
    std::copy(voice.begin(), voice.end(), talker.begin() + 14 * kRate);
    const std::vector<RoomTap> room = ExponentialRoom(kRate, 5);
    const size_t delay = size_t(path.delayMs) * kRate / 1000;
    const Pcm mic = Microphone(far, room, delay, &talker, 99);
    const Pcm echoOnly = Microphone(far, room, delay, nullptr, 99);
    const Pcm out = RunLikeADevice(aec, far, mic);
    // The caller still sees the stream delay of the echo time; the canceller, which had each
    // played frame as it was played, was told the whole path.
    if (path.measured) {
        EXPECT_EQ(std::max(0, path.delayMs - 80), aec.GetStreamDelay());
        EXPECT_EQ(path.delayMs, aec.GetProcessingDelay());
    }

    const auto erle = [&](double from, double to) {
        const size_t a = size_t(from * kRate), b = size_t(to * kRate);
        return 10.0 * std::log10(EnergyOf(echoOnly, a, b) / std::max(1.0, EnergyOf(out, a, b)));
    };
    const double before = erle(9.0, 14.0);
    const double after = erle(19.0, 24.0);
    const size_t a = size_t(14.5 * kRate), b = size_t(16.5 * kRate);
    const double talkerLoss = 10.0 * std::log10(EnergyOf(talker, a, b) / std::max(1.0, EnergyOf(out, a, b)));
    std::printf("%u Hz, path %d ms (%s): ERLE %.1f dB before double talk, %.1f dB after; near talker loses %.1f dB\n",
                kRate, path.delayMs, path.measured ? "known" : "found", before, after, talkerLoss);
    EXPECT_GE(before, path.measured || path.delayMs < 150 ? 25.0 : 20.0);
    EXPECT_GE(after, 25.0);
    EXPECT_LE(talkerLoss, 12.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, EchoPathTest,
                         ::testing::Values(EchoPath{40, false, 16000}, EchoPath{60, false, 16000},
                                           EchoPath{100, false, 16000}, EchoPath{150, false, 16000},
                                           EchoPath{40, true, 16000}, EchoPath{60, true, 16000},
                                           EchoPath{100, true, 16000}, EchoPath{150, true, 16000},
                                           EchoPath{60, false, 48000}, EchoPath{150, false, 48000}));

}  // namespace
}  // namespace zmtest
