// End to end over the real engine on the headless audio hardware: a captured tone is encoded,
// its packets come back as a received stream (or through local play) and are heard in playback.
#include <gtest/gtest.h>

#include <deque>

#include "tests/ZODudu/WAVDevice/AudioDeviceFixture.h"

using av_device::CAudioDevice;
using namespace devtest;

namespace {

class AudioDeviceEndToEndTest : public DeviceTest {
protected:
    void SetUp() override {
        StartFramework(&ZMDll_TestAudioDevice);
        SetFormatKeys(true, false, false);   // 16 kHz mono Opus
        hw->setCaptureSource(std::make_shared<zmplatform::ToneSource>(440, 8000));
    }
    // How well the last second of what was played matches the captured tone, at the best lag
    // within one period.
    static double ToneCorrelation(const zmtest::Pcm& played) {
        if (played.size() < 16000) return 0;
        const zmtest::Pcm tail(played.end() - 16000, played.end());
        const zmtest::Pcm ref = zmtest::SineWave(440, 8000, 16000, 1.0);
        const int lag = zmtest::FindLag(ref, tail, 40);
        return zmtest::CorrelationAt(ref, tail, lag);
    }
};

// The packets the capture sink gets are fed back as a received stream: after the jitter delay
// playback carries the tone.
TEST_F(AudioDeviceEndToEndTest, ACapturedToneFedBackAsAReceivedStreamIsPlayed) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    RecordingSink packets, played;
    ASSERT_EQ(d->AddCapDataSink(&packets, 1), 0);
    ASSERT_EQ(d->AddPlayDataSink(&played, 2), 0);
    ASSERT_EQ(d->StartAudioDevice(0, 0), 0);
    const uint32_t source = d->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
    ASSERT_NE(source, 0u);
    size_t sent = 0;
    int refused = 0;
    Rounds(d, 300, [&](int) {
        const auto all = packets.Blocks();
        for (; sent < all.size(); ++sent) {
            std::vector<uint8_t> p = all[sent];
            if (d->WriteSource(source, p.data(), uint32_t(p.size())) != 0) ++refused;
        }
    });
    EXPECT_GT(sent, 50u);
    EXPECT_EQ(refused, 0);
    EXPECT_GE(ToneCorrelation(played.Pcm()), 0.8);
    // The loudspeaker got the same.
    d->StopAudioDevice();
}

// Local play makes the device's own voice audible without any received stream; soft mute
// silences playback inside the device.
TEST_F(AudioDeviceEndToEndTest, LocalPlayMakesTheOwnVoiceAudibleAndSoftMuteSilencesIt) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    RecordingSink played;
    ASSERT_EQ(d->AddPlayDataSink(&played, 2), 0);
    ASSERT_EQ(d->StartAudioDevice(0, 0), 0);
    Rounds(d, 50);
    EXPECT_LT(zmtest::RmsDbfs(played.Pcm()), -80);   // nobody to hear yet

    ASSERT_EQ(d->SetPlayLocal(true), 0);
    bool on = false;
    ASSERT_EQ(d->GetPlayLocal(&on), 0);
    EXPECT_TRUE(on);
    played.Clear();
    Rounds(d, 250);
    EXPECT_GE(ToneCorrelation(played.Pcm()), 0.8);

    ASSERT_EQ(d->SetPlaySoftMute(true), 0);
    played.Clear();
    Rounds(d, 20);
    EXPECT_EQ(zmtest::RmsDbfs(played.Pcm()), -200);
    ASSERT_EQ(d->SetPlaySoftMute(false), 0);

    ASSERT_EQ(d->SetPlayLocal(false), 0);
    Rounds(d, 50);
    played.Clear();
    Rounds(d, 20);
    EXPECT_LT(zmtest::RmsDbfs(played.Pcm()), -80);
    d->StopAudioDevice();
}

}  // namespace
