// The test signals and the measures that audio suites judge conversions and codecs by: a measure
// that is off would pass a broken conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TestSignals.h"

namespace {

using zmtest::Pcm;

TEST(TestSignals, DominantFrequencyFindsSinesToAFractionOfAHertz) {
    for (auto [hz, rate] : {std::pair{1000.0, 48000u}, {1234.5, 16000u}, {3333.3, 44100u}, {97.0, 8000u}}) {
        const Pcm sine = zmtest::SineWave(hz, 8000, rate, 1.0);
        EXPECT_NEAR(zmtest::DominantFrequency(sine, rate), hz, 0.2) << hz << " Hz at " << rate;
    }
    EXPECT_EQ(zmtest::DominantFrequency(Pcm(10, 1), 16000), 0);
}

TEST(TestSignals, LagCorrelationAndSnrOfADelayedNoisyCopy) {
    const Pcm speech = zmtest::SpeechLike(16000, 1.0, 42);
    const Pcm noise = zmtest::WhiteNoise(speech.size() + 37, 300, 9);
    // out = 37 samples of noise, then the speech plus noise: the speech arrives 37 samples late.
    Pcm out(noise);
    for (size_t i = 0; i < speech.size(); ++i) out[i + 37] = int16_t(out[i + 37] + speech[i]);

    EXPECT_EQ(zmtest::FindLag(speech, out, 100), 37);
    const double expectedSnr = zmtest::RmsDbfs(speech) - zmtest::RmsDbfs(noise);
    EXPECT_NEAR(zmtest::SnrDbAt(speech, out, 37), expectedSnr, 0.5);
    EXPECT_GT(zmtest::CorrelationAt(speech, out, 37), 0.99);
    EXPECT_LT(zmtest::CorrelationAt(speech, out, 0), 0.9);
    EXPECT_EQ(zmtest::SnrDbAt(speech, speech, 0), 200);   // identical
}

TEST(TestSignals, SignalsAreReproducibleFromTheirSeedAndHaveTheirLevels) {
    EXPECT_EQ(zmtest::SpeechLike(16000, 0.5, 1), zmtest::SpeechLike(16000, 0.5, 1));
    EXPECT_NE(zmtest::SpeechLike(16000, 0.5, 1), zmtest::SpeechLike(16000, 0.5, 2));
    EXPECT_EQ(zmtest::WhiteNoise(1000, 100, 3), zmtest::WhiteNoise(1000, 100, 3));

    EXPECT_NEAR(zmtest::RmsDbfs(zmtest::SineWave(1000, 32767, 48000, 1.0)), -3.01, 0.02);
    EXPECT_NEAR(zmtest::RmsDbfs(zmtest::WhiteNoise(48000, 32767, 4)), -4.77, 0.1);   // uniform: peak / sqrt(3)
    EXPECT_EQ(zmtest::RmsDbfs(Pcm(100, 0)), -200);

    // Speech-like: peaks where asked, a voice's pitch, pauses, and stereo channels that differ.
    const Pcm speech = zmtest::SpeechLike(48000, 2.0, 5, 16000);
    int peak = 0;
    size_t quiet = 0;
    for (int16_t v : speech) {
        peak = std::max(peak, std::abs(int(v)));
        quiet += std::abs(int(v)) < 50;
    }
    EXPECT_NEAR(peak, 16000, 1);
    EXPECT_GT(quiet, speech.size() / 20);
    const double f = zmtest::DominantFrequency(speech, 48000);
    EXPECT_GT(f, 100);
    EXPECT_LT(f, 1500);
    const Pcm stereo = zmtest::SpeechLike(48000, 0.5, 5, 16000, 2);
    EXPECT_EQ(zmtest::ChannelOf(stereo, 0), zmtest::SpeechLike(48000, 0.5, 5, 16000));
    EXPECT_EQ(zmtest::FindLag(zmtest::ChannelOf(stereo, 0), zmtest::ChannelOf(stereo, 1), 100), 48);

    const Pcm pcm = {1, -2, 32767, -32768};
    std::vector<uint8_t> bytes = zmtest::PcmBytes(pcm);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0xFE, 0xFF, 0xFF, 0x7F, 0x00, 0x80}));
    bytes.push_back(9);
    EXPECT_EQ(zmtest::PcmFromBytes(bytes.data(), bytes.size()), pcm);
}

}  // namespace
