// The echo canceller over the real webrtc-audio-processing library, driven as the audio manager
// drives it (a played frame, then a captured frame, every 10 ms): the echo of a room with a
// 300 ms tail, at paths from loudspeaker to microphone of 40 to 150 ms, and a near talker
// speaking over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/waudio/WebRTCAECProcessor.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

namespace zmtest {
namespace {

using waudio::CWebRTCAECProcessor;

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

// The echo in the microphone: the far end through the room `delaySamples` after it was played,
// plus noise 60 dB below full scale.
Pcm EchoInMicrophone(const Pcm& far, const std::vector<RoomTap>& room, size_t delaySamples, uint32_t seed) {
    const Pcm noise = WhiteNoise(far.size(), 32768.0 * std::sqrt(3.0) * std::pow(10.0, -3.75), seed);
    std::vector<double> mic(far.size());
    for (size_t n = 0; n < far.size(); ++n) mic[n] = noise[n];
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
    const Pcm echoOnly = EchoInMicrophone(far, room, delay, 99);
    Pcm mic(far.size());   // the echo and the near talker
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = int16_t(std::clamp(echoOnly[i] + talker[i], -32768, 32767));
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

// The canceller's arithmetic runs on the calling thread and the sanitizers slow it (and the
// room above) some forty times: under them one short path, found by the canceller, exercises
// the code path and its memory; the whole table runs in the normal build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(Paths, EchoPathTest, ::testing::Values(EchoPath{60, false, 16000}));
#else
INSTANTIATE_TEST_SUITE_P(Paths, EchoPathTest,
                         ::testing::Values(EchoPath{40, false, 16000}, EchoPath{60, false, 16000},
                                           EchoPath{100, false, 16000}, EchoPath{150, false, 16000},
                                           EchoPath{40, true, 16000}, EchoPath{150, true, 16000},
                                           EchoPath{60, false, 48000}));
#endif

}  // namespace
}  // namespace zmtest
