#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ZODudu/waudio/AudioCoreDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"

using namespace zmtest;
using waudio::AudioCoreDevice;
using zmplatform::AudioUnitStep;

namespace {

// Records the captured chunks and plays a constant.
struct Delegate : waudio::IOSAudioDataCallback {
    std::vector<uint32_t> captureLengths;
    std::vector<int16_t> captured;
    std::vector<uint32_t> playLengths;
    int16_t playValue = 1234;

    void OnAudioCaptureData(uint8_t* data, uint32_t length) override {
        captureLengths.push_back(length);
        const auto* s = reinterpret_cast<const int16_t*>(data);
        captured.insert(captured.end(), s, s + length / 2);
    }
    void OnAudioPlayData(uint8_t* buffer, uint32_t length) override {
        playLengths.push_back(length);
        std::fill_n(reinterpret_cast<int16_t*>(buffer), length / 2, playValue);
    }
};

// The position of the first line equal to text at or after from, or npos.
size_t Find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == text) return i;
    return std::string::npos;
}

}  // namespace

TEST_F(AudioDeviceTest, CapturedAndPlayedAudioGoThroughTheDelegate) {
    auto source = std::make_shared<zmplatform::MemorySource>(std::vector<int16_t>{7, -7}, true);
    auto sink = std::make_shared<zmplatform::MemorySink>();
    hw->setCaptureSource(source);
    hw->setPlaybackSink(sink);
    Delegate delegate;
    AudioCoreDevice device(&delegate);
    device.setSampleRate(48000);
    device.setChannels(2);
    device.setFrameInterval(10);
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.start());
    EXPECT_TRUE(device.playing());
    EXPECT_EQ(device.frameLength(), 480);
    EXPECT_EQ(device.audioUnit()->streamFormat(zmplatform::AudioElement::Microphone), (zmplatform::AudioFormat{48000, 2}));
    hw->pump(960);
    EXPECT_EQ(delegate.captureLengths, (std::vector<uint32_t>{1920, 1920}));
    EXPECT_EQ(delegate.playLengths, (std::vector<uint32_t>{1920, 1920}));
    for (size_t i = 0; i < delegate.captured.size(); ++i) ASSERT_EQ(delegate.captured[i], i % 2 ? -7 : 7);
    EXPECT_EQ(sink->samples(), std::vector<int16_t>(1920, 1234));
    EXPECT_EQ(session->log().back(), "override speaker");
    EXPECT_NE(Find(session->log(), "preferred buffer 0.01"), std::string::npos);
}

TEST_F(AudioDeviceTest, CaptureBufferListIsCappedAt11520Bytes) {
    struct Case {
        int channels;
        uint32_t expected;
    };
    for (const Case& c : {Case{2, 11520}, Case{1, 8192}}) {
        hw->setChunkFrames({4096});
        Delegate delegate;
        AudioCoreDevice device(&delegate);
        device.setChannels(c.channels);
        ASSERT_TRUE(device.open());
        ASSERT_TRUE(device.start());
        hw->pump(4096);
        EXPECT_EQ(delegate.captureLengths, std::vector<uint32_t>{c.expected}) << c.channels;
        EXPECT_EQ(delegate.playLengths, std::vector<uint32_t>{uint32_t(4096 * 2 * c.channels)});
    }
}

TEST_F(AudioDeviceTest, HeadphonesTurnTheOverrideOffThenTheCategoryHelperTurnsItOn) {
    struct Case {
        std::string route;
        bool speakerWanted;
        std::string routed;  // what start's own routing sets
    };
    const Case cases[] = {
        {"Headphones", true, "override none"},
        {"BTHeadsetHFP", true, "override none"},
        {"Speaker", true, "override speaker"},
        {"Speaker", false, "override none"},  // the route is not even asked
        {"", true, "override speaker"},       // a silent route counts as no headset
    };
    for (const Case& c : cases) {
        session->setRouteName(c.route);
        AudioCoreDevice device;
        ASSERT_TRUE(device.open());
        device.setSpeaker(c.speakerWanted);
        session->clearLog();
        m_log.Take();
        ASSERT_TRUE(device.start());
        // The device's own routing, then the category helper's override to the loudspeaker.
        auto lines = session->log();
        ASSERT_GE(lines.size(), 4u);
        lines.erase(lines.begin(), lines.end() - 4);
        EXPECT_EQ(lines, (std::vector<std::string>{c.routed, "category PlayAndRecord options 13", "active 1",
                                                   "override speaker"}))
            << c.route;
        const std::string asked = c.route.empty() ? "AudioRoute: SILENT, do nothing!" : "AudioRoute: " + c.route;
        EXPECT_EQ(m_log.Count(asked), c.speakerWanted ? 1 : 0) << c.route;
        EXPECT_EQ(m_log.Count(c.routed == "override none" ? "set speaker to no" : "set speaker to yes"), 1) << c.route;
    }
}

TEST_F(AudioDeviceTest, RouteChangesReapplyTheRouteOnlyWhenTheOutputWentAway) {
    AudioCoreDevice device;
    session->injectRouteChange(zmplatform::kAudioRouteChangeOldDeviceUnavailable);  // no listener yet
    ASSERT_TRUE(device.open());  // open sets the format, so the device counts as playing
    ASSERT_TRUE(device.start());
    device.setSpeaker(false);
    session->clearLog();
    m_log.Take();

    session->injectRouteChange(zmplatform::kAudioRouteChangeOldDeviceUnavailable, "Speaker");
    EXPECT_EQ(session->log(), std::vector<std::string>{"override none"});
    EXPECT_EQ(m_log.Count("Audio output device was removed; stopping audio playback."), 1);
    EXPECT_TRUE(device.audioUnit()->running());

    session->clearLog();
    session->injectRouteChange(zmplatform::kAudioRouteChangeNewDeviceAvailable, "Headphones");
    EXPECT_TRUE(session->log().empty());
    EXPECT_EQ(m_log.Count("A route change occurred that does not require stopping application audio. "), 1);
    EXPECT_TRUE(device.audioUnit()->running());

    // Still heard between stop and close; not after close.
    device.stop();
    session->injectRouteChange(zmplatform::kAudioRouteChangeOldDeviceUnavailable);
    EXPECT_EQ(session->log(), std::vector<std::string>{"override none"});
    device.close();
    EXPECT_EQ(session->routeChangeListeners(), 0u);
}

TEST_F(AudioDeviceTest, RouteChangeBeforeTheFormatIsSetChangesNothing) {
    AudioCoreDevice device;
    hw->failStep(AudioUnitStep::Create, -1);
    EXPECT_FALSE(device.open());  // the listener is registered before the unit is made
    m_log.Take();
    session->clearLog();
    session->injectRouteChange(zmplatform::kAudioRouteChangeOldDeviceUnavailable);
    EXPECT_EQ(m_log.Count("Audio route change while application audio is stopped."), 1);
    EXPECT_TRUE(session->log().empty());
}

TEST_F(AudioDeviceTest, AnInterruptionPostsOneNotificationAndNothingElse) {
    AudioCoreDevice device;
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.start());
    std::vector<zmplatform::Notification> notes;
    auto token = zmplatform::NotificationCenter::defaultCenter().addObserver(
        "AudioSessionInterruptionNotification", nullptr, {}, [&](const zmplatform::Notification& n) { notes.push_back(n); });
    session->clearLog();
    session->injectInterruption(zmplatform::kAudioSessionBeginInterruption, zmplatform::kAudioSessionInterruptionShouldNotResume);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].object, nullptr);
    EXPECT_EQ(notes[0].userInfo["AudioSessionInterruptionStateKey"].asUInt(), 1u);
    EXPECT_EQ(notes[0].userInfo["AudioSessionInterruptionTypeKey"].asUInt(), 2u);
    EXPECT_EQ(notes[0].userInfo["AudioSessionInterruptionTypeKey"].type(), zmplatform::Value::Type::UInt);
    EXPECT_TRUE(session->log().empty());
    EXPECT_TRUE(device.audioUnit()->running());

    // A type that cannot be read is taken as "should resume".
    session->failOp(zmplatform::AudioSessionOp::InterruptionType, -1);
    session->injectInterruption(zmplatform::kAudioSessionEndInterruption, zmplatform::kAudioSessionInterruptionShouldNotResume);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].userInfo["AudioSessionInterruptionStateKey"].asUInt(), 0u);
    EXPECT_EQ(notes[1].userInfo["AudioSessionInterruptionTypeKey"].asUInt(), 1u);
}

TEST_F(AudioDeviceTest, ASecondOpenIsRefusedAndKeepsTheFirstUnit) {
    AudioCoreDevice device;
    ASSERT_TRUE(device.open());
    auto first = device.audioUnit();
    EXPECT_FALSE(device.open());
    EXPECT_EQ(device.audioUnit(), first);
    device.close();
    EXPECT_EQ(device.audioUnit(), nullptr);
    EXPECT_FALSE(device.start());
    EXPECT_TRUE(device.open());
    EXPECT_NE(device.audioUnit(), first);
}

TEST_F(AudioDeviceTest, AFailingStepIsLoggedByItsNameAndAnswersNo) {
    struct Case {
        AudioUnitStep step;
        const char* text;
        bool unitKept;
    };
    const Case cases[] = {
        {AudioUnitStep::Create, "AudioComponentInstanceNew", false},
        {AudioUnitStep::EnableIOMic, "kAudioOutputUnitProperty_EnableIO mic", true},
        {AudioUnitStep::EnableIOSpeaker, "kAudioOutputUnitProperty_EnableIO speak", true},
        {AudioUnitStep::SetRenderCallback, "kAudioUnitProperty_SetRenderCallback Speak", true},
        {AudioUnitStep::SetInputCallback, "kAudioUnitProperty_SetRenderCallback Mic", true},
        {AudioUnitStep::Initialize, "AudioUnitInitialize Speak", true},
    };
    for (const Case& c : cases) {
        hw->reset();
        hw->failStep(c.step, -66);
        m_log.Take();
        AudioCoreDevice device;
        EXPECT_FALSE(device.open()) << c.text;
        EXPECT_EQ(m_log.Count(std::string("Error with ") + c.text + " - -66"), 1) << c.text;
        EXPECT_EQ(device.audioUnit() != nullptr, c.unitKept) << c.text;
    }

    // Format failures answer NO from updateAudioFormat, which open and start do not read.
    const std::pair<AudioUnitStep, const char*> formatSteps[] = {
        {AudioUnitStep::SetFormatSpeaker, "kAudioUnitProperty_StreamFormat Speak"},
        {AudioUnitStep::SetFormatMic, "kAudioUnitProperty_StreamFormat Mic"},
    };
    for (const auto& [step, text] : formatSteps) {
        hw->reset();
        AudioCoreDevice device;
        ASSERT_TRUE(device.open());
        hw->failStep(step, -67);
        m_log.Take();
        EXPECT_FALSE(device.updateAudioFormat());
        EXPECT_EQ(m_log.Count(std::string("Error with ") + text + " - -67"), 1);
    }

    hw->reset();
    AudioCoreDevice device;
    ASSERT_TRUE(device.open());
    hw->failStep(AudioUnitStep::Start, -68);
    m_log.Take();
    EXPECT_FALSE(device.start());
    EXPECT_EQ(m_log.Count("Error with AudioOutputUnitStart Speak - -68"), 1);
    hw->failStep(AudioUnitStep::Start, 0);
    EXPECT_TRUE(device.start());
    hw->failStep(AudioUnitStep::Stop, -69);
    device.stop();
    EXPECT_EQ(m_log.Count("Error with AudioOutputUnitStop Speak - -69"), 1);
}

TEST_F(AudioDeviceTest, SessionSetUpFailsUntilItSucceedsOnce) {
    session->failOp(zmplatform::AudioSessionOp::Initialize, -5);
    EXPECT_FALSE(AudioCoreDevice::AudioCoreInit());
    EXPECT_EQ(m_log.Count("AudioSessionInitialize() failed with status code=-5"), 1);
    session->failOp(zmplatform::AudioSessionOp::Initialize, 0);
    session->failOp(zmplatform::AudioSessionOp::SetActive, -6);
    EXPECT_FALSE(AudioCoreDevice::AudioCoreInit());
    EXPECT_EQ(m_log.Count("AudioSessionSetActive(true) failed with status code=-6"), 1);
    EXPECT_EQ(m_log.Count("setActive 0 \n"), 1);
    session->failOp(zmplatform::AudioSessionOp::SetActive, 0);
    EXPECT_TRUE(AudioCoreDevice::AudioCoreInit());
    session->failOp(zmplatform::AudioSessionOp::Initialize, -5);
    EXPECT_TRUE(AudioCoreDevice::AudioCoreInit());  // done once: not asked again
    EXPECT_EQ(m_log.Count("setCategory 1 \n"), 3);

    session->clearLog();
    waudio::ZBAudioSession::setPlayback();
    EXPECT_EQ(session->log(), (std::vector<std::string>{"category Playback options 13", "active 1"}));
    EXPECT_TRUE(AudioCoreDevice().IsSampleRateSurpported(44100));
    EXPECT_FALSE(AudioCoreDevice().IsSampleRateSurpported(192000));
}
