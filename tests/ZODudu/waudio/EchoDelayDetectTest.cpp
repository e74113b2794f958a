// The echo-delay detector: what it measures, when it analyses, and how often it reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ZODudu/waudio/EchoDelayDetect.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

namespace zmtest {
namespace {

using waudio::EchoDelayDetect;

using Reports = DelayReports;

// A far end of white noise and a near end that is the far end delayed by `delay` samples,
// multiplied by `gain` (-1 for an inverted echo).
struct EchoPair {
    Pcm far;
    Pcm nearEnd;
};
EchoPair DelayedNoise(size_t samples, int delay, double gain) {
    EchoPair p;
    p.far = WhiteNoise(samples, 8000, 63);
    p.nearEnd.assign(samples, 0);
    for (size_t i = size_t(delay); i < samples; ++i) p.nearEnd[i] = int16_t(gain * p.far[i - size_t(delay)]);
    return p;
}

class EchoDelayDetectTest : public WAudioTest {
protected:
    // Feeds frames [first, first + count) of 160 samples at 16 kHz mono.
    void Feed(EchoDelayDetect& detector, const EchoPair& p, int first, int count) {
        for (int f = first; f < first + count; ++f) {
            const Pcm nearFrame = Slice(p.nearEnd, long(f) * 160, 160);
            const Pcm farFrame = Slice(p.far, long(f) * 160, 160);
            detector.ProcDetect(nearFrame.data(), farFrame.data(), 160);
        }
    }
    bool WaitForReports(Reports& reports, size_t n) {
        return WaitUntil([&] { return reports.Size() >= n; }, std::chrono::seconds(20));
    }
    // No report within a short while (the analysis runs only once asked).
    static void SettleBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

    Reports m_reports;
};

TEST_F(EchoDelayDetectTest, FullBuffersReportTheEchoDelayInEitherSign) {
    struct Case {
        int delaySamples;
        double gain;
        int expectedMs;
    };
    // The first row is the test sound coming back inverted; the others are ordinary echo paths
    // that keep the sign, which a search for the most negative sum would get wrong.
    const Case cases[] = {{1600, -1.0, 100}, {1600, 0.5, 100}, {4000, 0.8, 250}, {800, -0.3, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delaySamples);
        Reports reports;
        EchoDelayDetect detector;
        ASSERT_TRUE(detector.StartDetect(&reports, 16000, 1, 16000, 1, &Reports::Callback));
        Feed(detector, DelayedNoise(20000, c.delaySamples, c.gain), 0, 63);
        ASSERT_TRUE(WaitForReports(reports, 1));
        EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{1, c.expectedMs}}));
    }
    EXPECT_GE(m_log.Count("EchoDetection rho = "), 4);
}

TEST_F(EchoDelayDetectTest, TheSixtyThirdFrameCompletesTheBuffersWithItsFirstEightySamples) {
    // Only the first 80 samples of frame 63 (stream samples 9920..9999) hold an echo, of a far
    // burst 1600 samples earlier; its last 80 samples hold another echo, 3200 samples after
    // its burst. Only the first may be analysed.
    EchoPair p;
    p.far.assign(12000, 0);
    p.nearEnd.assign(12000, 0);
    const Pcm burst = WhiteNoise(160, 12000, 7);
    for (int i = 0; i < 80; ++i) {
        p.far[size_t(9920 - 1600 + i)] = burst[size_t(i)];
        p.nearEnd[size_t(9920 + i)] = burst[size_t(i)];
        p.far[size_t(10000 - 3200 + i)] = burst[size_t(80 + i)];
        p.nearEnd[size_t(10000 + i)] = burst[size_t(80 + i)];
    }
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&m_reports, 16000, 1, 16000, 1, &Reports::Callback));
    Feed(detector, p, 0, 62);
    SettleBriefly();
    EXPECT_EQ(m_reports.Size(), 0u) << "62 frames (9920 samples) do not fill the buffers";
    Feed(detector, p, 62, 1);
    ASSERT_TRUE(WaitForReports(m_reports, 1));
    // Frames after the full buffers add nothing and ask for no second report.
    Feed(detector, p, 63, 10);
    SettleBriefly();
    EXPECT_EQ(m_reports.Get(), (std::vector<std::pair<int, int>>{{1, 100}}));
}

TEST_F(EchoDelayDetectTest, AStopAnalysesFromEightThousandSamplesOn) {
    struct Case {
        int frames;
        bool reports;
    };
    const Case cases[] = {{52, true}, {50, true}, {49, false}, {0, false}};
    const EchoPair p = DelayedNoise(20000, 1600, -1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Reports reports;
        EchoDelayDetect detector;
        ASSERT_TRUE(detector.StartDetect(&reports, 16000, 1, 16000, 1, &Reports::Callback));
        Feed(detector, p, 0, c.frames);
        EXPECT_TRUE(detector.StopDetect());
        // The detector's thread analyses what the stop handed over, and reports.
        const std::vector<std::pair<int, int>> expected =
            c.reports ? std::vector<std::pair<int, int>>{{1, 100}} : std::vector<std::pair<int, int>>{};
        if (c.reports) {
            ASSERT_TRUE(WaitForReports(reports, 1));
        } else {
            SettleBriefly();
        }
        EXPECT_EQ(reports.Get(), expected);
        // The test is over: a second stop and later frames report nothing.
        Feed(detector, p, 0, 63);
        detector.StopDetect();
        SettleBriefly();
        EXPECT_EQ(reports.Size(), c.reports ? 1u : 0u);
    }
}

// A stop comes from the audio path (under the audio manager's lock): it hands the samples to
// the detector's thread and returns without waiting for the analysis, which reports from there.
// A report still under way when another test starts is dropped.
TEST_F(EchoDelayDetectTest, AStopReturnsAtOnceAndTheAnalysisReportsFromTheDetectorsThread) {
    struct Blocking {
        std::atomic<bool> stopReturned{false};
        std::atomic<bool> sawReturn{false};
        std::atomic<int> reports{0};
        std::thread::id thread;
        std::mutex mutex;
        static int Callback(void* user, waudio::DELAY_DETECT_STATE, int) {
            auto* self = static_cast<Blocking*>(user);
            // A stop that analysed on its caller's thread would still be inside StopDetect here.
            self->sawReturn = WaitUntil([self] { return self->stopReturned.load(); }, std::chrono::seconds(10));
            {
                std::lock_guard<std::mutex> l(self->mutex);
                self->thread = std::this_thread::get_id();
            }
            ++self->reports;
            return 0;
        }
    } b;
    const EchoPair p = DelayedNoise(20000, 1600, -1.0);
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&b, 16000, 1, 16000, 1, &Blocking::Callback));
    Feed(detector, p, 0, 55);   // 8800 samples: not full, the stop hands them over
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(detector.StopDetect());
    const double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    b.stopReturned = true;
    ASSERT_TRUE(WaitUntil([&] { return b.reports.load() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(b.sawReturn.load());
    {
        std::lock_guard<std::mutex> l(b.mutex);
        EXPECT_NE(b.thread, std::this_thread::get_id());
    }
    std::printf("StopDetect returned after %.3f ms\n", stopMs);

    // Stopped and started again at once: the old test's analysis reports nothing.
    Reports reports;
    ASSERT_TRUE(detector.StartDetect(&reports, 16000, 1, 16000, 1, &Reports::Callback));
    Feed(detector, p, 0, 55);
    detector.StopDetect();
    ASSERT_TRUE(detector.StartDetect(&reports, 16000, 1, 16000, 1, &Reports::Callback));
    Feed(detector, DelayedNoise(20000, 800, 1.0), 0, 63);   // the new test fills up: 50 ms
    ASSERT_TRUE(WaitForReports(reports, 1));
    SettleBriefly();
    EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{1, 50}}));
}

TEST_F(EchoDelayDetectTest, EqualSumsAtEveryLagGiveTheFirstCandidate) {
    // Silence on both sides: every lag sums to 0, and lag 500 is 31 ms.
    const EchoPair silent{Pcm(12000, 0), Pcm(12000, 0)};
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&m_reports, 16000, 1, 16000, 1, &Reports::Callback));
    Feed(detector, silent, 0, 63);
    ASSERT_TRUE(WaitForReports(m_reports, 1));
    EXPECT_EQ(m_reports.Get(), (std::vector<std::pair<int, int>>{{1, 31}}));
}

TEST_F(EchoDelayDetectTest, FramesAtFortyEightKilohertzAreConvertedFirst) {
    // A speech-like far end at 48 kHz mono; the near end the same sound 100 ms later, in stereo.
    const Pcm far48 = SpeechLike(48000, 1.0, 11);
    Pcm near48(far48.size() * 2, 0);
    for (size_t i = 4800; i < far48.size(); ++i) near48[2 * i] = near48[2 * i + 1] = far48[i - 4800];
    EchoDelayDetect detector;
    ASSERT_TRUE(detector.StartDetect(&m_reports, 48000, 2, 48000, 1, &Reports::Callback));
    for (int f = 0; f < 70; ++f) {
        const Pcm nearFrame = Slice(near48, long(f) * 960, 960);
        const Pcm farFrame = Slice(far48, long(f) * 480, 480);
        detector.ProcDetect(nearFrame.data(), farFrame.data(), 480);
    }
    ASSERT_TRUE(WaitForReports(m_reports, 1));
    SettleBriefly();
    EXPECT_EQ(m_reports.Get(), (std::vector<std::pair<int, int>>{{1, 100}}));
}

TEST_F(EchoDelayDetectTest, AStopDuringTheAnalysisGivesOneReportAtMost) {
    const EchoPair p = DelayedNoise(20000, 1600, -1.0);
    for (int round = 0; round < 3; ++round) {
        Reports reports;
        EchoDelayDetect detector;
        ASSERT_TRUE(detector.StartDetect(&reports, 16000, 1, 16000, 1, &Reports::Callback));
        Feed(detector, p, 0, 63);
        // Races the detector's thread for the full buffers: whichever takes them reports.
        detector.StopDetect();
        ASSERT_TRUE(WaitForReports(reports, 1));
        SettleBriefly();
        EXPECT_EQ(reports.Get(), (std::vector<std::pair<int, int>>{{1, 100}}));
    }
}

TEST_F(EchoDelayDetectTest, FormatsThatCannotBeConvertedRefuseTheStart) {
    struct Case {
        int nearRate, nearChannels, farRate, farChannels;
    };
    const Case cases[] = {{16000, 3, 16000, 1}, {16000, 1, 16000, 0}, {0, 1, 16000, 1}, {16000, 1, -8000, 1}};
    for (const Case& c : cases) {
        EchoDelayDetect detector;
        EXPECT_FALSE(detector.StartDetect(&m_reports, c.nearRate, c.nearChannels, c.farRate, c.farChannels,
                                          &Reports::Callback));
        // Nothing is collected without a test.
        Feed(detector, DelayedNoise(12000, 1600, 1.0), 0, 63);
        detector.StopDetect();
    }
    SettleBriefly();
    EXPECT_EQ(m_reports.Size(), 0u);
    EXPECT_EQ(m_log.Count("nSampleRateNear:16000,nChannelNear:3,nSampleRateFar:16000,nChannelFar:1"), 1);
}

}  // namespace
}  // namespace zmtest
