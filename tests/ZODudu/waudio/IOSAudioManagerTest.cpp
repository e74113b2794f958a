#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <thread>

#include "ZODudu/waudio/IOSAudioManager.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"

using namespace zmtest;
using waudio::CIOSAudioManager;
using zmplatform::AudioElement;
using zmplatform::AudioFormat;

namespace {

struct Counts {
    int raw = 0;
    int processed = 0;
    int played = 0;
    static int Cap(void* user, int kind, const uint8_t*, uint32_t) {
        auto* self = static_cast<Counts*>(user);
        (kind == waudio::AUDIO_CAP_RAW ? self->raw : self->processed)++;
        return 0;
    }
    static int Play(void* user, void*, uint8_t* buffer, uint32_t length) {
        static_cast<Counts*>(user)->played++;
        for (uint32_t i = 0; i < length / 2; ++i) reinterpret_cast<int16_t*>(buffer)[i] = 500;
        return 0;
    }
};

class IOSAudioManagerTest : public AudioDeviceTest {
protected:
    void SetUp() override {
        AudioDeviceTest::SetUp();
        SetLocal("avcore.audio.process.engine", "1");  // blocks as captured
    }
    void Init(CIOSAudioManager& m, uint32_t rate = 16000, uint16_t channels = 1) {
        const tWAVEFORMATEX f = Format(rate, channels);
        ASSERT_EQ(m.InitBeforeRun(&f), 1);
    }
};

}  // namespace

TEST_F(IOSAudioManagerTest, DefaultModesRunOneUnitAt16kMonoFor10msBothWays) {
    CIOSAudioManager m;
    Init(m);
    Counts counts;
    ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
    auto unit = m.DeviceWrap().Device()->audioUnit();
    ASSERT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
    EXPECT_EQ(m.DeviceWrap().Device()->audioUnit(), unit);
    EXPECT_EQ(hw->runningUnits(), 1u);
    EXPECT_EQ(unit->streamFormat(AudioElement::Microphone), (AudioFormat{16000, 1}));
    EXPECT_EQ(m.DeviceWrap().Device()->frameInterval(), 10);
    EXPECT_EQ(m.DeviceWrap().Device()->frameLength(), 160);
    EXPECT_EQ(m.RawCaptureFormat().nSamplesPerSec, 16000u);
    EXPECT_EQ(m.RawPlayFormat().nChannels, 1u);
    hw->pump(1600);
    EXPECT_EQ(counts.raw, 10);
    EXPECT_EQ(counts.processed, 10);
    EXPECT_EQ(counts.played, 10);
    EXPECT_TRUE(m.DeviceWrap().IsSampleRateSurpported(16000));

    // Stopping playback keeps the unit for capture and plays silence.
    auto sink = std::make_shared<zmplatform::MemorySink>();
    hw->setPlaybackSink(sink);
    m.StopPlay();
    EXPECT_EQ(m.DeviceWrap().Device()->audioUnit(), unit);
    EXPECT_TRUE(unit->running());
    hw->pump(320);
    EXPECT_EQ(counts.raw, 12);
    EXPECT_EQ(counts.played, 10);
    EXPECT_EQ(sink->samples(), std::vector<int16_t>(320, 0));
    // A capture restart on the running unit keeps it.
    m.StopCapture();
    EXPECT_FALSE(m.DeviceWrap().Running());
    ASSERT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
    unit = m.DeviceWrap().Device()->audioUnit();
    m.StopCapture();
    ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
    EXPECT_EQ(m.DeviceWrap().Device()->audioUnit(), unit);
    m.StopCapture();
    m.StopPlay();
    EXPECT_EQ(hw->runningUnits(), 0u);
    EXPECT_FALSE(m.DeviceWrap().IsSampleRateSurpported(16000));
}

TEST_F(IOSAudioManagerTest, ModesPickTheDeviceFormatAndUnknownOnesAreRefused) {
    struct Case {
        const char* capMode;
        const char* playMode;
        bool capOk;
        bool playOk;
        AudioFormat unit;
        const char* log;
    };
    const Case cases[] = {
        {"482", "482", true, true, {48000, 2}, nullptr},
        {"441", "441", true, true, {44100, 1}, nullptr},
        {"162", "162", true, true, {16000, 2}, nullptr},
        {"443", "0", false, true, {16000, 1}, "CIOSAudioManager Capture Mode Unsupported!!\n"},
        {"0", "4822", true, false, {16000, 1}, "CIOSAudioManager Play Mode Unsupported!!\n"},
        // One unit, one format: a second side of another format is refused.
        {"482", "0", true, false, {48000, 2}, "CIOSAudioManager Play Mode 0 differs from the running unit"},
    };
    for (const Case& c : cases) {
        SetLocal("avcore.audio.capture.mode", c.capMode);
        SetLocal("avcore.audio.play.mode", c.playMode);
        m_log.Take();
        CIOSAudioManager m;
        Init(m);
        Counts counts;
        EXPECT_EQ(m.StartCapture(0, &counts, &Counts::Cap), c.capOk) << c.capMode;
        EXPECT_EQ(m.StartPlay(0, &counts, &Counts::Play), c.playOk) << c.playMode;
        ASSERT_TRUE(m.DeviceWrap().Running()) << c.capMode;
        EXPECT_EQ(m.DeviceWrap().Device()->audioUnit()->streamFormat(AudioElement::Speaker), c.unit) << c.capMode;
        if (c.log) {
            EXPECT_EQ(m_log.Count(c.log), 1) << c.log;
        }
        m.StopCapture();
        m.StopPlay();
        EXPECT_FALSE(m.DeviceWrap().Running());
    }
}

TEST_F(IOSAudioManagerTest, DeviceNamesNeedABufferOf32Characters) {
    CIOSAudioManager m;
    EXPECT_EQ(m.GetCapDevicesCount(), 1);
    EXPECT_EQ(m.GetPlayDevicesCount(), 1);
    EXPECT_EQ(m.GetDefCapDevicesID(), 0);
    wchar_t name[40];
    std::wmemset(name, L'#', 40);
    EXPECT_EQ(m.GetCapDeviceInfo(0, name, 31), -1);
    EXPECT_EQ(name[0], L'#');
    EXPECT_EQ(m.GetCapDeviceInfo(5, nullptr, 32), -1);
    EXPECT_EQ(m.GetCapDeviceInfo(5, name, 32), 17);
    EXPECT_EQ(std::wstring(name), L"IOS Audio Capture");
    EXPECT_EQ(m.GetPlayDeviceInfo(0, name, 40), 16);
    EXPECT_EQ(std::wstring(name), L"IOS Audio Player");
}

TEST_F(IOSAudioManagerTest, AUnitThatDoesNotOpenOrStartFailsTheStart) {
    for (auto step : {zmplatform::AudioUnitStep::Create, zmplatform::AudioUnitStep::Initialize,
                      zmplatform::AudioUnitStep::Start}) {
        hw->reset();
        hw->failStep(step, -1);
        CIOSAudioManager m;
        Init(m);
        Counts counts;
        EXPECT_FALSE(m.StartCapture(0, &counts, &Counts::Cap));
        EXPECT_FALSE(m.StartPlay(0, &counts, &Counts::Play));
        EXPECT_FALSE(m.DeviceWrap().Running());
        hw->failStep(step, 0);
        EXPECT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
        EXPECT_TRUE(m.DeviceWrap().Running());
    }
}

TEST_F(IOSAudioManagerTest, StartsAndStopsInAnyOrderTwice) {
    CIOSAudioManager m;
    Init(m);
    Counts counts;
    m.StopCapture();
    m.StopPlay();
    EXPECT_FALSE(m.DeviceWrap().Running());
    ASSERT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
    ASSERT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
    ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
    ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
    EXPECT_EQ(hw->runningUnits(), 1u);
    hw->pump(160);
    EXPECT_EQ(counts.played, 1);
    EXPECT_EQ(counts.processed, 1);
    m.StopPlay();
    m.StopPlay();
    EXPECT_TRUE(m.DeviceWrap().Running());
    m.StopCapture();
    m.StopCapture();
    EXPECT_FALSE(m.DeviceWrap().Running());
    // The manager goes with its unit still running.
    auto other = std::make_unique<CIOSAudioManager>();
    Init(*other);
    ASSERT_TRUE(other->StartCapture(0, &counts, &Counts::Cap));
    other.reset();
    EXPECT_EQ(hw->runningUnits(), 0u);
}

TEST_F(IOSAudioManagerTest, AStoppedCaptureHandsNothingOnWhilePlaybackKeepsTheUnit) {
    // The unit runs on for playback at 48 kHz stereo; the engine runs at 16 kHz mono.
    SetLocal("avcore.audio.capture.mode", "482");
    SetLocal("avcore.audio.play.mode", "482");
    for (const char* engine : {"1", "0"}) {
        SetLocal("avcore.audio.process.engine", engine);
        CIOSAudioManager m;
        Init(m);
        Counts counts;
        ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
        ASSERT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
        hw->pump(480);
        EXPECT_EQ(counts.raw, 1) << engine;
        EXPECT_EQ(counts.processed, 1) << engine;
        m.StopCapture();
        hw->pump(4800);
        EXPECT_EQ(counts.played, 11) << engine;
        EXPECT_EQ(counts.raw, 1) << engine;
        EXPECT_EQ(counts.processed, 1) << engine;
        // Restarted, capture hands blocks on again.
        ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
        hw->pump(480);
        EXPECT_EQ(counts.raw, 2) << engine;
        EXPECT_EQ(counts.processed, 2) << engine;
        m.StopCapture();
        m.StopPlay();
    }
}

TEST_F(IOSAudioManagerTest, PlaybackStopsFromAnotherThreadWhileCaptureStartsAndStops) {
    // The engine serialises every start and stop but the playback stop: that one may come
    // from another thread at any time.
    CIOSAudioManager m;
    Init(m);
    Counts counts;
    std::atomic<int> startedWithoutUnit{0};
    std::thread player([&] {
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(m.StartPlay(0, &counts, &Counts::Play));
            ASSERT_TRUE(m.StartCapture(0, &counts, &Counts::Cap));
            if (!m.DeviceWrap().Running()) ++startedWithoutUnit;
            m.StopCapture();
        }
    });
    std::thread stopper([&] {
        for (int i = 0; i < 300; ++i) m.StopPlay();
    });
    player.join();
    stopper.join();
    EXPECT_EQ(startedWithoutUnit.load(), 0);
    m.StopPlay();
    EXPECT_FALSE(m.DeviceWrap().Running());
    EXPECT_EQ(hw->runningUnits(), 0u);
}
