// The audio-file player over FFmpeg's decoders and the system sounds, on the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/SystemSounds.h"
#include "platform/audio/VirtualAudioUnit.h"

using namespace zmplatform;

namespace {

class AudioFilePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        loop = std::make_unique<MainLoop>();
        hardware = AudioHardware::create();
        sink = std::make_shared<MemorySink>();
        hardware->setPlaybackSink(sink);
        SystemSounds::shared().reset();
    }
    void TearDown() override {
        SystemSounds::shared().reset();
        loop->RunUntilIdle();
        loop.reset();
        WBASELIB::TestClock::Uninstall();
    }
    void Advance(uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        loop->RunUntilIdle();
    }
    std::unique_ptr<MainLoop> loop;
    std::shared_ptr<AudioHardware> hardware;
    std::shared_ptr<MemorySink> sink;
};

TEST_F(AudioFilePlayerTest, RingToneDecodesAndPlaysThroughTheOutputThenStopsByItself) {
    std::string error;
    auto player = AVAudioPlayer::initWithContentsOfFile(ZM_RING_FILE, &error, hardware);
    ASSERT_TRUE(player) << error;
    EXPECT_EQ(player->format().sampleRate, 16000);
    EXPECT_EQ(player->format().channels, 1);
    EXPECT_NEAR(player->duration(), 6.0, 0.1);

    bool finished = false;
    player->setFinishHandler([&](bool ok) { finished = ok; });
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    // The first second is the tone: the loudspeaker gets sound, not silence.
    hardware->pump(16000 / 2);
    const std::vector<int16_t> played = sink->samples();
    ASSERT_GE(played.size(), 8000u);
    const auto loudest = *std::max_element(played.begin(), played.end());
    EXPECT_GT(loudest, 3000);

    Advance(5000);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(finished);
    Advance(1100);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(finished);
    EXPECT_EQ(hardware->runningUnits(), 0u);
}

TEST_F(AudioFilePlayerTest, StopEndsAtOnceWithoutTheFinishHandler) {
    auto player = AVAudioPlayer::initWithContentsOfFile(ZM_RING_FILE, nullptr, hardware);
    ASSERT_TRUE(player);
    int finishes = 0;
    player->setFinishHandler([&](bool) { ++finishes; });
    ASSERT_TRUE(player->play());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(hardware->runningUnits(), 0u);
    Advance(7000);
    EXPECT_EQ(finishes, 0);
}

TEST_F(AudioFilePlayerTest, FilesThatCannotPlayMakeNoPlayer) {
    const std::string dir = std::filesystem::temp_directory_path() / ("zm-audio-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir + "/empty.mp3");
        std::ofstream(dir + "/junk.mp3") << std::string(4096, 'x');
    }
    for (const std::string& path : {dir + "/missing.mp3", dir + "/empty.mp3", dir + "/junk.mp3"}) {
        std::string error;
        EXPECT_FALSE(AVAudioPlayer::initWithContentsOfFile(path, &error, hardware)) << path;
        EXPECT_NE(error.find(AVAudioPlayer::kErrorDomain), std::string::npos) << path;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(AudioFilePlayerTest, VibrationCompletesAfterItsBuzzAndItsLoopEndsWhenTheCompletionGoes) {
    int completions = 0;
    AudioServicesAddSystemSoundCompletion(kSystemSoundID_Vibrate, [&](SystemSoundID id) {
        ++completions;
        AudioServicesPlaySystemSound(id);
    });
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    EXPECT_TRUE(SystemSounds::shared().vibrating());
    Advance(SystemSounds::kVibrateMs - 1);
    EXPECT_EQ(completions, 0);
    Advance(1);
    EXPECT_EQ(completions, 1);
    for (int i = 0; i < 3; ++i) Advance(SystemSounds::kVibrateMs);
    EXPECT_EQ(completions, 4);
    EXPECT_EQ(SystemSounds::shared().buzzCount(), 5u);

    AudioServicesRemoveSystemSoundCompletion(kSystemSoundID_Vibrate);
    for (int i = 0; i < 3; ++i) Advance(SystemSounds::kVibrateMs);
    EXPECT_EQ(completions, 4);
    EXPECT_EQ(SystemSounds::shared().buzzCount(), 5u);
    EXPECT_FALSE(SystemSounds::shared().vibrating());
}

}  // namespace
