#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/audio/VirtualAudioUnit.h"

using namespace zmplatform;

namespace {

// A unit wired like a voice-processing device: it plays what `play` holds (then zeros) and
// records every captured chunk.
struct Rig {
    std::shared_ptr<AudioHardware> hw = AudioHardware::create();
    std::shared_ptr<VirtualAudioUnit> unit;
    std::vector<int16_t> play;
    size_t played = 0;
    std::vector<int16_t> captured;
    std::vector<size_t> inputChunks;
    std::vector<size_t> renderChunks;

    int open(AudioFormat format = {16000, 1}) {
        unit = hw->createUnit();
        unit->enableIO(AudioElement::Microphone, true);
        unit->setRenderCallback([this](int16_t* buffer, size_t frames) {
            renderChunks.push_back(frames);
            const size_t ch = unit->streamFormat(AudioElement::Speaker).channels;
            for (size_t i = 0; i < frames * ch; ++i) buffer[i] = played < play.size() ? play[played++] : 0;
            return 0;
        });
        unit->setInputCallback([this](size_t frames) {
            inputChunks.push_back(frames);
            const size_t ch = unit->streamFormat(AudioElement::Microphone).channels;
            std::vector<int16_t> chunk(frames * ch);
            int status = unit->renderInput(chunk.data(), frames);
            captured.insert(captured.end(), chunk.begin(), chunk.end());
            return status;
        });
        unit->setStreamFormat(AudioElement::Speaker, format);
        unit->setStreamFormat(AudioElement::Microphone, format);
        if (int status = unit->initialize()) return status;
        return unit->start();
    }
};

}  // namespace

TEST(AudioStreams, SourcesGiveTheirSignalAndSilenceWhenDone) {
    const AudioFormat stereo{16000, 2};
    std::vector<int16_t> out(8);

    SilenceSource silence;
    out.assign(8, 7);
    silence.read(out.data(), 4, stereo);
    EXPECT_EQ(out, std::vector<int16_t>(8, 0));

    // A tone is the same on both channels and continues across reads: 4 kHz at 16 kHz is a
    // period of 4 frames.
    ToneSource tone(4000, 1000);
    std::vector<int16_t> a(8), b(8);
    tone.read(a.data(), 4, stereo);
    tone.read(b.data(), 4, stereo);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, (std::vector<int16_t>{0, 0, 1000, 1000, 0, 0, -1000, -1000}));

    NoiseSource n1(42, 500), n2(42, 500), n3(43, 500);
    std::vector<int16_t> x(64), y(64), z(64);
    n1.read(x.data(), 32, stereo);
    n2.read(y.data(), 32, stereo);
    n3.read(z.data(), 32, stereo);
    EXPECT_EQ(x, y);
    EXPECT_NE(x, z);
    for (int16_t s : x) EXPECT_LE(std::abs(s), 500);

    MemorySource once({1, 2, 3});
    once.read(out.data(), 4, AudioFormat{16000, 1});
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), (std::vector<int16_t>{1, 2, 3, 0}));
    EXPECT_TRUE(once.finished());
    MemorySource loop({1, 2, 3}, true);
    loop.read(out.data(), 4, AudioFormat{16000, 2});
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1, 2}));
}

TEST(AudioStreams, WavFilesRoundTripAndMismatchedFormatsAreRefused) {
    const auto path = (std::filesystem::temp_directory_path() / ("zm_audio_" + std::to_string(::getpid()) + ".wav")).string();
    const AudioFormat stereo{48000, 2};
    {
        auto sink = WavFileSink::open(path, stereo);
        ASSERT_TRUE(sink);
        const std::vector<int16_t> samples{1, -1, 300, -300, 32767, -32768};
        sink->write(samples.data(), 3, stereo);
        sink->write(samples.data(), 3, AudioFormat{16000, 1});  // another format: dropped
    }
    auto source = WavFileSource::open(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->fixedFormat(), stereo);
    std::vector<int16_t> back(10, 9);
    source->read(back.data(), 5, stereo);
    EXPECT_EQ(back, (std::vector<int16_t>{1, -1, 300, -300, 32767, -32768, 0, 0, 0, 0}));

    // A unit of another format than the file's does not start on it.
    Rig rig;
    rig.hw->setCaptureSource(WavFileSource::open(path));
    EXPECT_EQ(rig.open({16000, 1}), kAudioUnitFormatNotSupported);
    Rig same;
    same.hw->setCaptureSource(WavFileSource::open(path));
    EXPECT_EQ(same.open(stereo), 0);
    std::filesystem::remove(path);

    std::string error;
    EXPECT_FALSE(WavFileSource::open(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WavFileSink::open("/nonexistent-dir/x.wav", stereo));
}

TEST(VirtualAudioUnit, LifecycleResults) {
    auto hw = AudioHardware::create();
    auto unit = hw->createUnit();
    ASSERT_TRUE(unit);
    std::vector<int16_t> buffer(160);
    EXPECT_EQ(unit->start(), kAudioUnitNotInitialized);
    EXPECT_EQ(unit->renderInput(buffer.data(), 160), kAudioUnitCannotDoInCurrentContext);
    EXPECT_EQ(unit->setStreamFormat(AudioElement::Speaker, {96000, 1}), kAudioUnitFormatNotSupported);
    EXPECT_EQ(unit->setStreamFormat(AudioElement::Speaker, {16000, 3}), kAudioUnitFormatNotSupported);
    EXPECT_EQ(unit->setStreamFormat(AudioElement::Speaker, {48000, 2}), 0);
    EXPECT_EQ(unit->initialize(), kAudioUnitFormatNotSupported);  // microphone still 16 kHz mono
    EXPECT_EQ(unit->setStreamFormat(AudioElement::Microphone, {48000, 2}), 0);
    EXPECT_EQ(unit->initialize(), 0);
    EXPECT_EQ(unit->start(), 0);
    EXPECT_EQ(unit->start(), 0);
    EXPECT_EQ(hw->runningUnits(), 1u);
    EXPECT_EQ(unit->setStreamFormat(AudioElement::Speaker, {16000, 1}), kAudioUnitCannotDoInCurrentContext);
    EXPECT_EQ(hw->pump(480), 480u);
    EXPECT_EQ(unit->framesRendered(), 480u);
    EXPECT_EQ(unit->stop(), 0);
    EXPECT_EQ(unit->stop(), 0);
    EXPECT_EQ(hw->pump(480), 480u);  // the stopped unit is not run
    EXPECT_EQ(unit->framesRendered(), 480u);
    EXPECT_EQ(unit->start(), 0);  // restart does not list the unit twice
    hw->pump(480);
    EXPECT_EQ(unit->framesRendered(), 960u);
    unit.reset();
    EXPECT_EQ(hw->runningUnits(), 0u);
    EXPECT_EQ(hw->pump(480), 0u);
}

TEST(VirtualAudioUnit, InjectedFailuresAreAnsweredByTheirStep) {
    struct Case {
        AudioUnitStep step;
        int expected;  // what Rig::open answers
    };
    for (const Case& c : {Case{AudioUnitStep::Initialize, -1}, Case{AudioUnitStep::Start, -1}}) {
        Rig rig;
        rig.hw->failStep(c.step, -1);
        EXPECT_EQ(rig.open(), c.expected);
        EXPECT_EQ(rig.hw->runningUnits(), 0u);
    }
    auto hw = AudioHardware::create();
    int status = 0;
    hw->failStep(AudioUnitStep::Create, -5);
    EXPECT_FALSE(hw->createUnit(&status));
    EXPECT_EQ(status, -5);
    hw->failStep(AudioUnitStep::Create, 0);
    EXPECT_TRUE(hw->createUnit(&status));
    EXPECT_EQ(status, 0);

    // A failing microphone render reaches the input callback's answer; the chunk stays zeros.
    Rig rig;
    rig.hw->setCaptureSource(std::make_shared<ToneSource>(1000, 1000));
    ASSERT_EQ(rig.open(), 0);
    rig.hw->failStep(AudioUnitStep::Render, -7);
    rig.hw->pump(160);
    EXPECT_EQ(rig.captured, std::vector<int16_t>(160, 0));
}

TEST(VirtualAudioUnit, CallbacksComeInTheChosenChunks) {
    struct Case {
        std::vector<size_t> pattern;
        size_t pumped;
        std::vector<size_t> expected;
    };
    const Case cases[] = {
        {{}, 480, {160, 160, 160}},                   // 10 ms at 16 kHz
        {{7, 0, 100}, 300, {7, 100, 7, 100, 7, 79}},  // irregular, 0 skipped, last cut to fit
        {{1000}, 250, {250}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.hw->setChunkFrames(c.pattern);
        rig.hw->setCaptureSource(std::make_shared<MemorySource>(std::vector<int16_t>{5, 6}, true));
        ASSERT_EQ(rig.open(), 0);
        EXPECT_EQ(rig.hw->pump(c.pumped), c.pumped);
        EXPECT_EQ(rig.inputChunks, c.expected);
        EXPECT_EQ(rig.renderChunks, c.expected);
        ASSERT_EQ(rig.captured.size(), c.pumped);
        for (size_t i = 0; i < rig.captured.size(); ++i) ASSERT_EQ(rig.captured[i], i % 2 ? 6 : 5) << i;
    }
}

TEST(VirtualAudioUnit, AcousticPathAddsThePlayedSignalDelayedAndScaled) {
    struct Case {
        double gain;
        double delayMs;
        AudioFormat format;
        std::vector<size_t> chunks;
    };
    const Case cases[] = {
        {0.5, 60, {48000, 2}, {}},
        {1.0, 0, {16000, 1}, {}},
        {-0.25, 200, {16000, 1}, {33, 161}},
        {2.0, 10, {16000, 1}, {}},  // saturates
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.hw->setChunkFrames(c.chunks);
        rig.hw->setAcousticPath(c.gain, c.delayMs);
        rig.hw->setCaptureSource(std::make_shared<MemorySource>(std::vector<int16_t>{100}, true));
        const size_t ch = c.format.channels;
        rig.play.assign(ch * 50, 0);
        rig.play.insert(rig.play.end(), ch, 20000);  // an impulse at frame 50
        ASSERT_EQ(rig.open(c.format), 0);
        rig.hw->pump(c.format.sampleRate / 2);
        const size_t echoFrame = 50 + static_cast<size_t>(c.delayMs * c.format.sampleRate / 1000);
        const int expected = std::clamp(static_cast<int>(100 + c.gain * 20000), -32768, 32767);
        for (size_t f = 0; f < static_cast<size_t>(c.format.sampleRate / 2); ++f)
            for (size_t k = 0; k < ch; ++k)
                ASSERT_EQ(rig.captured[f * ch + k], f == echoFrame ? expected : 100)
                    << "gain " << c.gain << " delay " << c.delayMs << " frame " << f;
    }
}

TEST(VirtualAudioUnit, PlayedAudioReachesTheSinkAndVolumesScale) {
    Rig rig;
    auto sink = std::make_shared<MemorySink>();
    rig.hw->setPlaybackSink(sink);
    rig.hw->setCaptureSource(std::make_shared<MemorySource>(std::vector<int16_t>(160, 1000)));
    rig.play.assign(160, 2000);
    ASSERT_EQ(rig.open(), 0);
    EXPECT_EQ(rig.unit->setVolume(AudioElement::Microphone, 0.5f), 0);
    EXPECT_EQ(rig.unit->setVolume(AudioElement::Speaker, 1.5f), kAudioUnitInvalidParameter);
    float volume = 0;
    EXPECT_EQ(rig.unit->getVolume(AudioElement::Microphone, &volume), 0);
    EXPECT_EQ(volume, 0.5f);
    rig.hw->pump(160);
    EXPECT_EQ(sink->samples(), std::vector<int16_t>(160, 2000));
    EXPECT_EQ(rig.captured, std::vector<int16_t>(160, 500));
}

// Pumped by the clock's milliseconds: each unit runs the frames of that time at its own rate,
// a fraction of a frame carried over (16 ms frames at 44.1 kHz are 705.6 frames), so that
// after 1 s of frames exactly a second of audio has run.
TEST(VirtualAudioUnit, PumpForRunsTheTimeAtTheUnitsRate) {
    for (int rate : {16000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        Rig rig;
        ASSERT_EQ(rig.open({rate, 1}), 0);
        size_t runs = 0;
        for (int i = 0; i < 62; ++i) runs += rig.hw->pumpFor(16);
        EXPECT_EQ(runs, 62u);
        EXPECT_EQ(rig.unit->framesRendered(), uint64_t(rate) * 992 / 1000);
        rig.hw->pumpFor(8);
        EXPECT_EQ(rig.unit->framesCaptured(), uint64_t(rate));
    }
    // Not in manual mode: nothing is run by hand.
    Rig rig;
    rig.hw->setRealTime(true);
    ASSERT_EQ(rig.open(), 0);
    EXPECT_EQ(rig.hw->pumpFor(16), 0u);
    rig.unit->stop();
}

// A sink with a limit keeps only the last samples written, and says where they start.
TEST(AudioStreams, MemorySinkWithALimitKeepsTheLastSamples) {
    MemorySink sink(100);
    const AudioFormat stereo{48000, 2};
    std::vector<int16_t> chunk(60);
    for (int16_t i = 0; i < 10; ++i) {
        for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = int16_t(i * 60 + int(k));
        sink.write(chunk.data(), 30, stereo);
    }
    uint64_t first = 0;
    const std::vector<int16_t> kept = sink.samples(&first);
    EXPECT_EQ(sink.written(), 600u);
    ASSERT_GE(kept.size(), 100u);
    EXPECT_LE(kept.size(), 125u);
    EXPECT_EQ(first, 600u - kept.size());
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], int16_t(first + k)) << k;
    EXPECT_EQ(sink.format(), stereo);
}

TEST(VirtualAudioUnit, RealTimeModeRunsOnItsOwnThreadUntilStopped) {
    Rig rig;
    rig.hw->setRealTime(true);
    std::atomic<size_t> frames{0};
    auto callerThread = std::this_thread::get_id();
    std::atomic<bool> onOwnThread{true};
    auto unit = rig.hw->createUnit();
    unit->enableIO(AudioElement::Microphone, true);
    unit->setInputCallback([&](size_t n) {
        if (std::this_thread::get_id() == callerThread) onOwnThread = false;
        frames += n;
        return 0;
    });
    ASSERT_EQ(unit->initialize(), 0);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(unit->start(), 0);
    EXPECT_EQ(rig.hw->pump(160), 0u);  // nothing to pump by hand
    while (frames.load() < 1600 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(unit->stop(), 0);
    const size_t atStop = frames.load();
    EXPECT_GE(atStop, 1600u);
    // Paced: 100 ms of audio does not come sooner than about 100 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(90));
    EXPECT_TRUE(onOwnThread.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(frames.load(), atStop);
}

TEST(VirtualAudioUnit, StopWaitsForAChunkThatAnotherThreadPumps) {
    // Whoever stops or closes a unit may free what its callbacks use as soon as the call
    // returns, also when a test thread pumps the unit by hand.
    for (bool close : {false, true}) {
        Rig rig;
        auto unit = rig.hw->createUnit();
        std::atomic<bool> stopCalled{false};
        std::atomic<bool> stopReturned{false};
        std::atomic<bool> inCallback{false};
        std::atomic<int> lateCallbacks{0};
        unit->setRenderCallback([&](int16_t*, size_t) {
            inCallback = true;
            // Hold the chunk until the stop is under way, then a little longer.
            const auto begin = std::chrono::steady_clock::now();
            while (!stopCalled.load() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(2))
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (stopReturned.load()) ++lateCallbacks;
            return 0;
        });
        ASSERT_EQ(unit->initialize(), 0);
        ASSERT_EQ(unit->start(), 0);
        std::thread pumper([&] { rig.hw->pump(1600); });
        while (!inCallback.load()) std::this_thread::yield();
        stopCalled = true;
        EXPECT_EQ(close ? unit->uninitialize() : unit->stop(), 0);
        stopReturned = true;
        pumper.join();
        EXPECT_EQ(lateCallbacks.load(), 0) << (close ? "close" : "stop");
        EXPECT_FALSE(unit->running());
    }
}
