// The audio manager of this platform end to end on the headless audio unit: far-end speech
// played through the loudspeaker comes back into the microphone over the acoustic path, and
// the echo canceller takes it out of what the engine gets.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "ZODudu/waudio/IOSAudioManager.h"
#include "support/TestSupport.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"

using namespace zmtest;
using waudio::CIOSAudioManager;

namespace {

// The engine's side: far-end audio to play, and the raw and processed capture it gets.
struct Engine {
    std::mutex lock;
    Pcm far;
    size_t farAt = 0;
    Pcm raw;
    Pcm processed;
    size_t rawBlocks = 0;
    size_t processedBlocks = 0;
    size_t playBlocks = 0;

    static int Cap(void* user, int kind, const uint8_t* data, uint32_t length) {
        auto* self = static_cast<Engine*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        const Pcm pcm = PcmFromBytes(data, length);
        Pcm& to = kind == waudio::AUDIO_CAP_RAW ? self->raw : self->processed;
        to.insert(to.end(), pcm.begin(), pcm.end());
        ++(kind == waudio::AUDIO_CAP_RAW ? self->rawBlocks : self->processedBlocks);
        return 0;
    }
    static int Play(void* user, void*, uint8_t* buffer, uint32_t length) {
        auto* self = static_cast<Engine*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        auto* out = reinterpret_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < length / 2; ++i)
            out[i] = self->farAt < self->far.size() ? self->far[self->farAt++] : 0;
        ++self->playBlocks;
        return 0;
    }
};

class AudioChainTest : public AudioDeviceTest {
protected:
    void Start(CIOSAudioManager& m, Engine& engine, uint32_t rate, uint16_t channels) {
        const tWAVEFORMATEX f = Format(rate, channels);
        ASSERT_EQ(m.InitBeforeRun(&f), 1);
        const int32_t on = 1;
        ASSERT_TRUE(m.SetParam(waudio::AUDIO_PARAM_AEC, &on, 4));
        ASSERT_TRUE(m.SetParam(waudio::AUDIO_PARAM_ANS, &on, 4));
        ASSERT_TRUE(m.StartCapture(0, &engine, &Engine::Cap));
        ASSERT_TRUE(m.StartPlay(0, &engine, &Engine::Play));
    }
};

}  // namespace

TEST_F(AudioChainTest, EchoCancellationTakesTheEchoOutOfTheCapture) {
    SetLocal("avcore.audio.capture.mode", "482");
    SetLocal("avcore.audio.play.mode", "482");
    hw->setAcousticPath(0.5, 60);
    Engine engine;
    engine.far = SpeechLike(48000, 15, 7, 12000, 2);
    CIOSAudioManager m;
    Start(m, engine, 48000, 2);
    for (int i = 0; i < 1500; ++i) hw->pump(480);
    m.StopCapture();
    m.StopPlay();

    ASSERT_EQ(engine.rawBlocks, 1500u);
    ASSERT_EQ(engine.raw.size(), size_t(15 * 48000 * 2));
    ASSERT_GE(engine.processed.size(), size_t(14 * 48000 * 2));
    const size_t last5s = 5 * 48000 * 2;
    const Pcm raw(engine.raw.end() - last5s, engine.raw.end());
    const Pcm processed(engine.processed.end() - last5s, engine.processed.end());
    const double rawDb = RmsDbfs(raw);
    const double processedDb = RmsDbfs(processed);
    EXPECT_GT(rawDb, -40);  // the echo is there to take out
    EXPECT_GE(rawDb - processedDb, 10.0) << "raw " << rawDb << " dBFS, processed " << processedDb << " dBFS";
}

TEST_F(AudioChainTest, RealTimeModeLosesNoBlock) {
    hw->setRealTime(true);
    hw->setCaptureSource(std::make_shared<zmplatform::NoiseSource>(3, 2000));
    hw->setAcousticPath(0.3, 40);
    Engine engine;
    engine.far = SpeechLike(16000, 2, 9, 8000);
    CIOSAudioManager m;
    Start(m, engine, 16000, 1);
    auto unit = m.DeviceWrap().Device()->audioUnit();
    // The shared unit starts with the first side, so it may run chunks before the second side
    // is set up. Count from a moment both sides run: stop the unit, take both counts, go on.
    ASSERT_EQ(unit->stop(), 0);
    const uint64_t captured0 = unit->framesCaptured();
    const uint64_t rendered0 = unit->framesRendered();
    size_t raw0 = 0, processed0 = 0, play0 = 0;
    {
        std::lock_guard<std::mutex> guard(engine.lock);
        raw0 = engine.rawBlocks;
        processed0 = engine.processedBlocks;
        play0 = engine.playBlocks;
    }
    ASSERT_EQ(unit->start(), 0);
    const auto begin = std::chrono::steady_clock::now();
    while (unit->framesCaptured() - captured0 < 16000 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The unit stops first, so that what it ran is what the engine got: a side that is stopped
    // while the unit runs on for the other hands nothing on.
    ASSERT_EQ(unit->stop(), 0);
    m.StopCapture();
    m.StopPlay();
    EXPECT_FALSE(unit->running());
    const uint64_t captured = unit->framesCaptured() - captured0;
    const uint64_t rendered = unit->framesRendered() - rendered0;
    ASSERT_GE(captured, 16000u);
    std::lock_guard<std::mutex> guard(engine.lock);
    EXPECT_EQ(engine.rawBlocks - raw0, captured / 160);
    EXPECT_EQ(engine.processedBlocks - processed0, engine.rawBlocks - raw0);
    EXPECT_EQ(engine.playBlocks - play0, rendered / 160);
    EXPECT_EQ(engine.raw.size(), engine.rawBlocks * 160);
}

TEST_F(AudioChainTest, DelayTestMeasuresThePathLessTheQueuedReference) {
    // 2 s of speech-like test sound, raw 16 kHz mono.
    const auto sound = PcmBytes(SpeechLike(16000, 2, 21, 14000));
    const std::string path = (m_tmp.path() / "delaytest.pcm").string();
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(sound.data(), 1, sound.size(), f);
        fclose(f);
    }
    for (double gain : {0.6, -0.6}) {
        hw->reset();
        hw->setAcousticPath(gain, 200);
        Engine engine;
        CIOSAudioManager m;
        Start(m, engine, 16000, 1);
        auto* aec = dynamic_cast<waudio::CAECProcessor*>(m.GetAecControl());
        ASSERT_NE(aec, nullptr);
        DelayReports reports;
        for (int i = 0; i < 30; ++i) hw->pump(160);  // the reference queue settles
        const uint32_t queued = aec->GetQueuedFarFrames();
        ASSERT_TRUE(m.StartDelayDetect(path.c_str(), int(path.size()), &reports, &DelayReports::Callback));
        for (int i = 0; i < 250; ++i) hw->pump(160);
        const auto begin = std::chrono::steady_clock::now();
        auto succeeded = [&] {
            for (const auto& [state, delay] : reports.Get())
                if (state == waudio::DELAY_DETECT_SUCCEEDED) return true;
            return false;
        };
        while (!succeeded() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m.StopDelayDetect();
        m.StopCapture();
        m.StopPlay();
        int detected = -1;
        bool ended = false;
        for (const auto& [state, delay] : reports.Get()) {
            if (state == waudio::DELAY_DETECT_SUCCEEDED) detected = delay;
            if (state == waudio::DELAY_DETECT_SOUND_END) ended = true;
        }
        EXPECT_TRUE(ended) << gain;
        EXPECT_NEAR(detected, 200 - 10 * int(queued), 10) << "gain " << gain << ", " << queued << " frames queued";
    }
}

TEST_F(AudioChainTest, CaptureRestartsWhilePlaybackKeepsTheRealTimeUnitRunning) {
    hw->setRealTime(true);
    hw->setChunkFrames({100, 37, 211});
    hw->setCaptureSource(std::make_shared<zmplatform::NoiseSource>(5, 2000));
    Engine engine;
    engine.far = SpeechLike(16000, 2, 11, 8000);
    CIOSAudioManager m;
    Start(m, engine, 16000, 1);
    auto unit = m.DeviceWrap().Device()->audioUnit();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        m.StopCapture();
        EXPECT_TRUE(unit->running());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(m.StartCapture(0, &engine, &Engine::Cap));
        m.StopPlay();
        ASSERT_TRUE(m.StartPlay(0, &engine, &Engine::Play));
        EXPECT_EQ(m.DeviceWrap().Device()->audioUnit(), unit);
    }
    // The restarted capture goes on handing blocks over. A loaded machine may run the unit's
    // thread too seldom for a whole block to gather in the short windows above, so this waits
    // for one (the bound only ends a hang).
    auto rawBlocks = [&] {
        std::lock_guard<std::mutex> guard(engine.lock);
        return engine.rawBlocks;
    };
    const size_t restarted = rawBlocks();
    EXPECT_TRUE(zmtest::WaitUntil([&] { return rawBlocks() > restarted; }, std::chrono::seconds(30)));
    m.StopCapture();
    m.StopPlay();
    std::lock_guard<std::mutex> guard(engine.lock);
    EXPECT_EQ(engine.raw.size(), engine.rawBlocks * 160);
}
