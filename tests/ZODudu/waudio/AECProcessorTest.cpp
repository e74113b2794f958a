// The echo cancellation processor with a subclass that writes down what it is asked to process:
// which reference each captured frame is paired with, the stream delay it is told, the delay
// test, the threaded hand-off and the test recordings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ZODudu/waudio/AECProcessor.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

namespace zmtest {
namespace {

using waudio::CAECProcessor;
using waudio::IAECControl;

struct Processed {
    Pcm nearFrame;
    Pcm farFrame;
    int streamDelay;
};

// Processes a frame into out as near + 1 and writes down each call.
class RecordingAEC : public CAECProcessor {
public:
    ~RecordingAEC() override { Release(); }

    bool Init(tWAVEFORMATEX* nearFormat, tWAVEFORMATEX* farFormat, tWAVEFORMATEX* outFormat) override {
        return CAECProcessor::Init(m_threadedInit, nearFormat, farFormat, outFormat);
    }
    using CAECProcessor::Init;
    void SetAEC(int v) override { m_nAEC = v; }
    void SetAGC(int v) override { m_nAGC = v; }
    void SetANS(int v) override { m_nANS = v; }
    void SetVAD(int v) override { m_nVAD = v; }

    std::vector<Processed> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<bool> AgnosticCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_agnostic;
    }
    using CAECProcessor::HandleDelayDetectCallback;
    // While held, a DoProcess on the processor's own thread waits before producing anything.
    std::unique_lock<std::mutex> HoldProcessing() { return std::unique_lock<std::mutex>(m_mutex); }
    bool m_threadedInit = false;

protected:
    int DoProcess(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, uint32_t samples, bool*,
                  int streamDelayMs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t nearCount = size_t(samples) * m_nearFormat.nChannels;
        const size_t farCount = size_t(samples) * m_farFormat.nChannels;
        m_calls.push_back({Pcm(nearFrame, nearFrame + nearCount), Pcm(farFrame, farFrame + farCount), streamDelayMs});
        for (size_t i = 0; i < size_t(samples) * m_outFormat.nChannels; ++i) out[i] = int16_t(nearFrame[i] + 1);
        return 1;
    }
    void EnbleAecDelayAgnostic(bool enable) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_agnostic.push_back(enable);
    }

private:
    std::mutex m_mutex;
    std::vector<Processed> m_calls;
    std::vector<bool> m_agnostic;
};

class AECProcessorTest : public WAudioTest {
protected:
    // A processor at 16 kHz mono (160 samples a frame) unless told otherwise.
    void Start(RecordingAEC& aec, uint32_t rate = 16000, uint16_t nearChannels = 1, uint16_t farChannels = 1) {
        tWAVEFORMATEX n = Format(rate, nearChannels), f = Format(rate, farChannels), o = Format(rate, nearChannels);
        ASSERT_TRUE(aec.Init(&n, &f, &o));
    }
    // Far frame number `id`: every sample holds the id.
    static Pcm FarFrame(int id, size_t samples = 160) { return Pcm(samples, int16_t(id)); }
    void Play(RecordingAEC& aec, int id) { aec.ProcessSoundData(FarFrame(id).data(), 160); }
    // A processor in loopback mode running a delay test that reports to `reports`.
    void StartLoopbackTest(RecordingAEC& aec, DelayReports& reports, uint16_t nearChannels = 1) {
        Start(aec, 16000, nearChannels, 1);
        aec.SetBuffCtrlMode(IAECControl::AEC_BUFF_CTRL_LOOPBACK);
        ASSERT_TRUE(aec.StartDelayDetect(&reports, &DelayReports::Callback));
        EXPECT_TRUE(aec.IsDelayTestActive());
    }
    // Frames [0, frames) of `far` played one by one, each followed by a capture of the far end
    // `delay` samples earlier on every near channel; loopback mode pairs them.
    void EchoRounds(RecordingAEC& aec, const Pcm& far, int delay, int frames, int nearChannels = 1) {
        for (int f = 0; f < frames; ++f) {
            const Pcm farFrame = Slice(far, long(f) * 160, 160);
            const Pcm mono = Slice(far, long(f) * 160 - delay, 160);
            Pcm nearFrame(160 * size_t(nearChannels));
            for (size_t i = 0; i < nearFrame.size(); ++i) nearFrame[i] = mono[i / size_t(nearChannels)];
            Pcm out(nearFrame.size());
            bool drop = false;
            aec.ProcessSoundData(farFrame.data(), 160);
            aec.ProcessCaptureData(nearFrame.data(), 160, out.data(), &drop);
        }
    }
    // Captures one frame and answers the reference it was paired with (its first sample, 0 for
    // silence).
    int Capture(RecordingAEC& aec) {
        const Pcm nearFrame(160, 1000);
        Pcm out(160, -1);
        bool drop = false;
        const size_t before = aec.Calls().size();
        aec.ProcessCaptureData(nearFrame.data(), 160, out.data(), &drop);
        const auto calls = aec.Calls();
        EXPECT_EQ(calls.size(), before + 1);
        EXPECT_EQ(out[0], 1001);
        EXPECT_FALSE(drop);
        return calls.empty() ? -1 : calls.back().farFrame[0];
    }
};

TEST_F(AECProcessorTest, TheReferenceIsSilenceUntilTheEighthQueuedFrame) {
    RecordingAEC aec;
    Start(aec);
    for (int id = 1; id <= 7; ++id) Play(aec, id);
    EXPECT_FALSE(aec.IsPrimed());
    EXPECT_EQ(Capture(aec), 0);
    EXPECT_EQ(aec.GetQueuedFarFrames(), 7u) << "an unprimed capture consumes no reference";
    Play(aec, 8);
    EXPECT_TRUE(aec.IsPrimed());
    // From now on each capture takes the oldest reference.
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(Capture(aec), id);
    EXPECT_EQ(aec.GetQueuedFarFrames(), 5u);
}

TEST_F(AECProcessorTest, AQueueOutsideTwoToFourteenFramesIsEmptiedAndPrimingStartsOver) {
    struct Case {
        int played;    // frames played in a row after the start
        int captured;  // captures that take a reference before the one that finds the queue out of range
        int logged;    // the count the reset logs
    };
    const Case cases[] = {{15, 0, 15}, {8, 7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.played);
        RecordingAEC aec;
        Start(aec);
        m_log.Take();
        for (int id = 1; id <= c.played; ++id) Play(aec, id);
        for (int i = 1; i <= c.captured; ++i) EXPECT_EQ(Capture(aec), i);
        EXPECT_EQ(Capture(aec), 0) << "the capture that resets is paired with silence";
        EXPECT_EQ(m_log.Count("InnerProcessCaptureData, Reset, playbuffer[" + std::to_string(c.logged) + "]"), 1);
        EXPECT_EQ(aec.GetQueuedFarFrames(), 0u);
        EXPECT_FALSE(aec.IsPrimed());
        // Seven new frames are not enough to prime again.
        for (int id = 100; id < 107; ++id) Play(aec, id);
        EXPECT_EQ(Capture(aec), 0);
    }
}

TEST_F(AECProcessorTest, LoopbackModeTakesAQueuedReferenceAtOnce) {
    RecordingAEC aec;
    Start(aec);
    Play(aec, 1);
    Play(aec, 2);
    aec.SetBuffCtrlMode(IAECControl::AEC_BUFF_CTRL_LOOPBACK);
    EXPECT_EQ(aec.GetQueuedFarFrames(), 0u) << "a change of mode resets the queue";
    EXPECT_EQ(Capture(aec), 0);
    Play(aec, 3);
    EXPECT_EQ(Capture(aec), 3);
    EXPECT_FALSE(aec.IsPrimed());
    // The same mode again keeps the queue.
    Play(aec, 4);
    aec.SetBuffCtrlMode(IAECControl::AEC_BUFF_CTRL_LOOPBACK);
    EXPECT_EQ(Capture(aec), 4);
}

TEST_F(AECProcessorTest, FramesOfAnotherSizeAreIgnoredBothWays) {
    RecordingAEC aec;
    Start(aec, 48000);  // 480 samples a frame
    EXPECT_EQ(aec.GetFrameSize(), 480u);
    const Pcm far = FarFrame(5, 480);
    aec.ProcessSoundData(far.data(), 160);
    aec.ProcessSoundData(far.data(), 481);
    EXPECT_EQ(aec.GetQueuedFarFrames(), 0u);
    const Pcm nearFrame(480, 7);
    Pcm out(480, -5);
    bool drop = false;
    aec.ProcessCaptureData(nearFrame.data(), 479, out.data(), &drop);
    EXPECT_TRUE(aec.Calls().empty());
    EXPECT_EQ(out, Pcm(480, -5));
    aec.ProcessCaptureData(nearFrame.data(), 480, out.data(), &drop);
    EXPECT_EQ(out, Pcm(480, 8));
}

TEST_F(AECProcessorTest, AnotherInitDropsTheReferencesQueuedAtTheOldFormat) {
    // Two 10 ms frames of 16 kHz mono are queued; at 48 kHz stereo a frame is six times as long.
    RecordingAEC aec;
    Start(aec);
    aec.SetBuffCtrlMode(IAECControl::AEC_BUFF_CTRL_LOOPBACK);
    Play(aec, 1);
    Play(aec, 2);
    Start(aec, 48000, 2, 2);
    EXPECT_EQ(aec.GetQueuedFarFrames(), 0u);
    const Pcm nearFrame(960, 9);
    Pcm out(960);
    bool drop = false;
    aec.ProcessCaptureData(nearFrame.data(), 480, out.data(), &drop);
    ASSERT_EQ(aec.Calls().size(), 1u);
    EXPECT_EQ(aec.Calls().back().farFrame, Pcm(960, 0)) << "paired with silence";
    const Pcm far = FarFrame(3, 960);
    aec.ProcessSoundData(far.data(), 480);
    aec.ProcessCaptureData(nearFrame.data(), 480, out.data(), &drop);
    EXPECT_EQ(aec.Calls().back().farFrame, far);
}

TEST_F(AECProcessorTest, UnequalSampleRatesFailInit) {
    RecordingAEC aec;
    tWAVEFORMATEX n = Format(16000, 1), f = Format(48000, 1), o = Format(16000, 1);
    EXPECT_FALSE(aec.Init(&n, &f, &o));
    EXPECT_EQ(m_log.Count("nearSamples=16000, farSamples=48000, outSampels=16000"), 1);
    EXPECT_FALSE(aec.Init(nullptr, &f, &o));
}

TEST_F(AECProcessorTest, TheStreamDelayFollowsEchoTimeThenDetectedThenSetDelay) {
    struct Case {
        const char* echoTime;  // "avcore.audio.aec.echotime", null for none
        int detected;          // a successful test's delay, 0 for none
        int setDelay;          // SetEchoDelayTime, 0 for none
        int expected;
        bool agnostic;
    };
    const Case cases[] = {
        {"60", 0, 0, 0, false},     {"200", 0, 0, 120, false}, {"200", 180, 50, 120, false},
        {nullptr, 180, 50, 180, false}, {nullptr, 0, 50, 50, false}, {nullptr, 0, 0, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.echoTime ? c.echoTime : "-") << "/" << c.detected << "/" << c.setDelay);
        m_config->LocalClear();
        if (c.echoTime) SetLocal("avcore.audio.aec.echotime", c.echoTime);
        RecordingAEC aec;
        Start(aec);
        if (c.detected > 0) aec.HandleDelayDetectCallback(waudio::DELAY_DETECT_SUCCEEDED, c.detected);
        if (c.setDelay > 0) aec.SetEchoDelayTime(c.setDelay);
        EXPECT_EQ(aec.GetStreamDelay(), c.expected);
        ASSERT_FALSE(aec.AgnosticCalls().empty());
        EXPECT_EQ(aec.AgnosticCalls().back(), c.agnostic);
        Capture(aec);
        EXPECT_EQ(aec.Calls().back().streamDelay, c.expected);
    }
    // A set delay of 0 counts as none.
    m_config->LocalClear();
    RecordingAEC aec;
    Start(aec);
    aec.SetEchoDelayTime(70);
    aec.SetEchoDelayTime(0);
    EXPECT_EQ(aec.GetStreamDelay(), 120);
    EXPECT_TRUE(aec.AgnosticCalls().back());
}

TEST_F(AECProcessorTest, ADelayTestMeasuresThePairedFramesAndSetsTheStreamDelay) {
    // Loopback mode pairs each capture with the frame played just before it; the near end is the
    // far end 180 ms (2880 samples) later.
    RecordingAEC aec;
    DelayReports reports;
    StartLoopbackTest(aec, reports);
    const Pcm far = WhiteNoise(16000, 8000, 5);
    EchoRounds(aec, far, 2880, 63);
    ASSERT_TRUE(WaitUntil([&] { return !reports.Get().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{1, 180}}));
    EXPECT_FALSE(aec.IsDelayTestActive());
    EXPECT_EQ(aec.GetStreamDelay(), 180);
    EXPECT_FALSE(aec.AgnosticCalls().back());
    EXPECT_EQ(m_log.Count("HandleDelayDetectCallback succ nDelay = 180"), 1);
}

TEST_F(AECProcessorTest, AFailedDetectorStartCallsBackAtOnce) {
    // The detector takes 1 or 2 channels: a three-channel near end cannot be tested.
    RecordingAEC aec;
    Start(aec, 16000, 3, 3);
    DelayReports reports;
    EXPECT_FALSE(aec.StartDelayDetect(&reports, &DelayReports::Callback));
    EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_FALSE(aec.IsDelayTestActive());
    EXPECT_EQ(aec.GetStreamDelay(), 120);
}

TEST_F(AECProcessorTest, UnequalNearAndFarChannelsFeedNoDelayTest) {
    RecordingAEC aec;
    DelayReports reports;
    StartLoopbackTest(aec, reports, 2);
    const Pcm far = WhiteNoise(16000, 8000, 5);
    // Fed, these frames would fill the detector's buffers and bring a report of 100 ms.
    EchoRounds(aec, far, 1600, 70, 2);
    EXPECT_EQ(aec.Calls().size(), 70u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(reports.Get().empty());
    EXPECT_TRUE(aec.IsDelayTestActive());
}

TEST_F(AECProcessorTest, StoppingATestDropsItsCallback) {
    RecordingAEC aec;
    DelayReports reports;
    StartLoopbackTest(aec, reports);
    const Pcm far = WhiteNoise(16000, 8000, 5);
    EchoRounds(aec, far, 1600, 55);
    // The 8800 samples the stop hands over are analysed on the detector's thread; the result
    // still sets the stream delay, but the caller that stopped the test hears nothing.
    aec.StopDelayDetect();
    EXPECT_FALSE(aec.IsDelayTestActive());
    ASSERT_TRUE(WaitUntil([&] { return aec.GetStreamDelay() == 100; }, std::chrono::seconds(20)));
    EXPECT_TRUE(reports.Get().empty());
}

// Once armed, holds the detector's thread at the first line its report logs, until Release;
// every line still reaches the capture.
struct ReportGate {
    static void Log(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        LogCapture::Printf(file, line, "%s", text);
        if (std::strstr(text, "DelayDetectCallback nDelay") == nullptr || s_held.exchange(true)) return;
        std::unique_lock<std::mutex> lock(s_mutex);
        s_cv.wait(lock, [] { return s_open; });
    }
    static void Arm() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_open = false;
        s_held.store(false);
    }
    static void Release() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_open = true;
        s_cv.notify_all();
    }
    static bool Held() { return s_held.load(); }

    static inline std::atomic<bool> s_held{false};
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_cv;
    static inline bool s_open = false;
};

TEST_F(AECProcessorTest, ATestStartedWhileTheLastReportIsOnItsWayRunsToItsOwnReport) {
    ReportGate::Arm();
    waudio::g_pWAudioLog.store(&ReportGate::Log);
    RecordingAEC aec;
    DelayReports reports;
    StartLoopbackTest(aec, reports);
    const Pcm far = WhiteNoise(16000, 8000, 5);
    EchoRounds(aec, far, 1600, 63);
    // The first test's report is on its way on the detector's thread when the next test starts.
    ASSERT_TRUE(WaitUntil([] { return ReportGate::Held(); }, std::chrono::seconds(20)));
    std::atomic<int> tid{0};
    std::atomic<bool> started{false};
    std::thread second([&] {
        tid.store(CurrentThreadId());
        EXPECT_TRUE(aec.StartDelayDetect(&reports, &DelayReports::Callback));
        started.store(true);
    });
    // The start either returns or waits for the report to arrive first.
    EXPECT_TRUE(WaitUntil([&] { return started.load() || WaitUntilAsleep(tid, std::chrono::milliseconds(0)); }));
    ReportGate::Release();
    second.join();
    ASSERT_TRUE(WaitUntil([&] { return reports.Size() == 1; }));
    EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{1, 100}}));
    // The report belonged to the first test: the second one still runs and measures its own.
    ASSERT_TRUE(aec.IsDelayTestActive());
    EchoRounds(aec, far, 2880, 63);
    ASSERT_TRUE(WaitUntil([&] { return reports.Size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{1, 100}, {1, 180}}));
    EXPECT_EQ(aec.GetStreamDelay(), 180);
}

TEST_F(AECProcessorTest, ThreadedModeHandsFramesToItsThread) {
    // Stereo, so that a silent output frame must be zeroed over both channels.
    RecordingAEC aec;
    aec.m_threadedInit = true;
    Start(aec, 16000, 2, 2);
    const Pcm nearFrame(320, 41);
    Pcm out(320, -1);
    bool drop = false;
    {
        auto held = aec.HoldProcessing();
        aec.ProcessCaptureData(nearFrame.data(), 160, out.data(), &drop);
        EXPECT_EQ(out, Pcm(320, 0)) << "nothing processed yet: silence";
    }
    // The call is recorded before the thread queues its result: wait for the result itself.
    ASSERT_TRUE(WaitUntil([&] { return aec.GetProcessedFrames() == 1; }));
    EXPECT_EQ(aec.Calls().size(), 1u);
    aec.ProcessCaptureData(nearFrame.data(), 160, out.data(), &drop);
    EXPECT_EQ(out, Pcm(320, 42)) << "the first frame, processed on the thread";
    EXPECT_EQ(m_log.Count("enter ThreadProcEx"), 1);
}

TEST_F(AECProcessorTest, ReleaseEndsTheThreadedHandOff) {
    {
        RecordingAEC aec;
        aec.m_threadedInit = true;
        Start(aec);
        ASSERT_TRUE(aec.IsStarted());
        // The thread waits for captured frames without a time limit.
        ASSERT_TRUE(WaitUntil([&] { return m_log.Count("enter ThreadProcEx") == 1; }));
    }
    // Had the wait not ended, the destruction would not have returned.
    EXPECT_EQ(m_log.Count("leave ThreadProcEx"), 1);
}

TEST_F(AECProcessorTest, TestRecordingsGoToTheDocumentsFolder) {
    TempDir docs;
    const char* saved = std::getenv("ZM_DOCUMENTS_DIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
    m_config->Set("avcore.test.audio.engine.record", "true");
    {
        RecordingAEC aec;
        Start(aec);
        for (int id = 1; id <= 8; ++id) Play(aec, id);
        Capture(aec);
        Capture(aec);
    }
    if (saved)
        ::setenv("ZM_DOCUMENTS_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv("ZM_DOCUMENTS_DIR");
    EXPECT_EQ(m_log.Count("CAECProcessor record file created"), 1);
    Pcm expectedFar = FarFrame(1);
    const Pcm second = FarFrame(2);
    expectedFar.insert(expectedFar.end(), second.begin(), second.end());
    const std::string nearBytes = ReadFile(docs.path() / "near.pcm");
    const std::string farBytes = ReadFile(docs.path() / "far.pcm");
    const std::string outBytes = ReadFile(docs.path() / "out.pcm");
    EXPECT_EQ(PcmFromBytes(reinterpret_cast<const uint8_t*>(nearBytes.data()), nearBytes.size()), Pcm(320, 1000));
    EXPECT_EQ(PcmFromBytes(reinterpret_cast<const uint8_t*>(farBytes.data()), farBytes.size()), expectedFar);
    EXPECT_EQ(PcmFromBytes(reinterpret_cast<const uint8_t*>(outBytes.data()), outBytes.size()), Pcm(320, 1001));
}

TEST_F(AECProcessorTest, NoRecordingsWithoutTheSwitch) {
    TempDir docs;
    ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
    {
        RecordingAEC aec;
        Start(aec);
        Capture(aec);
    }
    ::unsetenv("ZM_DOCUMENTS_DIR");
    EXPECT_FALSE(std::filesystem::exists(docs.path() / "near.pcm"));
    EXPECT_EQ(m_log.Count("CAECProcessor record file created"), 0);
}

}  // namespace
}  // namespace zmtest
