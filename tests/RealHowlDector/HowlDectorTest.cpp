#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "RealHowlDector/src/HowlDector.h"
#include "RealHowlDector/src/HowlDectorHeap.h"
#include "RealHowlDector/src/RealHowlDetectAPI.h"
#include "RealHowlDector/src/RealHowlDector.h"
#include "tests/RealHowlDector/HowlScenes.h"

using namespace zmtest;

namespace {

// One analyser in a freshly reset arena.
struct Analyser {
    explicit Analyser(int rate) {
        HowlDectorHeap_Open();
        dector = new (HowlDectorHeap_malloc(1, sizeof(RealHowlDector), 16)) RealHowlDector();
        EXPECT_TRUE(dector->Open(rate, 0, 0));
    }
    ~Analyser() {
        dector->Close();
        dector->~RealHowlDector();
        HowlDectorHeap_Open();
    }
    RealHowlDector* dector;
};

struct Frame {
    int result;     // of ProcessFrame
    double value;   // what it wrote (-1: nothing)
};

// Every frame of `pcm` through ProcessFrame, with the howling state kept as Process keeps it.
std::vector<Frame> Frames(RealHowlDector& d, const Samples& pcm, int frameSamples) {
    std::vector<Frame> out;
    int howling = 0;
    for (size_t at = 0; at + size_t(frameSamples) <= pcm.size(); at += size_t(frameSamples)) {
        double value = -1;
        const int r = d.ProcessFrame(pcm.data() + at, frameSamples, howling, value);
        if (r == 0) howling = 0;
        if (r == 2) howling = 1;
        out.push_back({r, value});
    }
    return out;
}

// Blocks of `block` samples per channel through the C interface: (result, level) per block.
std::vector<std::pair<int, int>> Blocks(const Samples& pcm, int block, int channels = 1) {
    std::vector<std::pair<int, int>> out;
    const size_t step = size_t(block * channels);
    for (size_t at = 0; at + step <= pcm.size(); at += step) {
        int level = -1;
        const int r = RealHowlDectorProcess(pcm.data() + at, &level);
        out.emplace_back(r, level);
    }
    return out;
}

class HowlDectorC : public ::testing::Test {
protected:
    void TearDown() override { CloseHowlDector(); }
};

// 2 s of noise, then 1 s of a 2.5 kHz tone far above it.
Samples Howl16k(double gain = 1.0) { return Scaled(NoiseThenTone(16000, 2.0, 1.0, 2515.0, 8000, 200), gain); }

TEST(HowlAnalyser, ASteadyDominantToneIsHowlingAfterTwelveMatchingFrames) {
    Analyser a(16000);
    EXPECT_EQ(a.dector->FftSize(), 512);
    EXPECT_EQ(a.dector->FrameLength(), 320);
    const std::vector<Frame> f = Frames(*a.dector, Howl16k(), 320);
    ASSERT_EQ(f.size(), 150u);
    // Noise only: undecided. The tone starts at frame 100; while its streak is short the old
    // noise frames rule it out (0), and the 13th frame in a row makes it howling.
    for (size_t i = 0; i <= 100; ++i) EXPECT_EQ(f[i].result, 1) << "frame " << i;
    for (size_t i = 101; i < 113; ++i) EXPECT_EQ(f[i].result, 0) << "frame " << i;
    for (size_t i = 113; i < 150; ++i) EXPECT_EQ(f[i].result, 2) << "frame " << i;
    EXPECT_LT(f[100].value, 100000);
    EXPECT_GT(f[113].value, 100000);
    EXPECT_GT(f.back().value, 500000);
    EXPECT_EQ(f[101].value, -1);   // a 0 result reports no value
}

TEST(HowlAnalyser, NoDecisionIsMadeBeforeNinetyNineFrames) {
    Analyser a(16000);
    const std::vector<Frame> f = Frames(*a.dector, NoiseThenTone(16000, 1.0, 2.0, 2515.0, 8000, 200), 320);
    // Tone from frame 50: howling-like since frame 63, but undecided up to frame 98.
    for (size_t i = 0; i < 99; ++i) EXPECT_EQ(f[i].result, 1) << "frame " << i;
    EXPECT_EQ(f[99].result, 2);
}

TEST(HowlAnalyser, HarmonicSpeechIsUndecidedAndEndsAHowl) {
    // Voiced speech in the high band beside the tone: the frame has many peaks, so the tone's
    // candidate is overruled.
    {
        Analyser a(16000);
        Samples both = NoiseThenTone(16000, 1.0, 2.0, 2515.0, 8000, 200);
        for (size_t i = 16000; i < both.size(); ++i) {
            double v = both[i];
            for (double h = 1000; h <= 4000; h += 300) v += 1500 * std::sin(2 * M_PI * h * double(i) / 16000);
            both[i] = Clip(v);
        }
        const std::vector<Frame> f = Frames(*a.dector, both, 320);
        ASSERT_EQ(f.size(), 150u);
        for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].result, 1) << "frame " << i;
    }
    // Howling, then loud low-band speech without the tone: the howl ends with 0.
    {
        Analyser a(16000);
        const Samples pcm = Concat(NoiseThenTone(16000, 1.0, 2.0, 2515.0, 6000, 200), Voiced(16000, 0.5, 180, 3000, 8000));
        double value = 0;
        std::vector<int> states;
        for (size_t at = 0; at + 320 <= pcm.size(); at += 320) states.push_back(a.dector->Process(pcm.data() + at, 320, value));
        ASSERT_EQ(states.size(), 175u);
        EXPECT_EQ(states[149], 1);
        // Speech from frame 150 on: the howl ends at once and does not come back.
        for (size_t i = 150; i < states.size(); ++i) EXPECT_EQ(states[i], 0) << "frame " << i;
        EXPECT_EQ(a.dector->Howling(), 0);
    }
}

TEST(HowlAnalyser, APeakInTheLastBinHasNoUpperNeighbourToRead) {
    // A tone at 7,969 Hz: bin 255 of 256, the top of the spectrum (the sanitizer builds catch a
    // read past it). Its missing upper neighbour counts 0, so its peak mean stays below the
    // share a match needs and no howl is called.
    Analyser a(16000);
    const std::vector<Frame> f = Frames(*a.dector, NoiseThenTone(16000, 2.0, 1.0, 16000.0 * 255 / 512, 8000, 200), 320);
    ASSERT_EQ(f.size(), 150u);
    for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].result, 1) << "frame " << i;
    EXPECT_GT(f.back().value, 500000);   // the strength follows the peak all the same
}

TEST(HowlAnalyser, SilentFramesChangeNothing) {
    const Samples howl = Howl16k();
    Samples gapped(howl.begin(), howl.begin() + 50 * 320);
    gapped.insert(gapped.end(), 20 * 320, 0);
    gapped.insert(gapped.end(), howl.begin() + 50 * 320, howl.begin() + 120 * 320);
    gapped.insert(gapped.end(), 5 * 320, 0);
    gapped.insert(gapped.end(), howl.begin() + 120 * 320, howl.end());

    std::vector<Frame> plain, withSilence;
    double background = 0;
    {
        Analyser a(16000);
        plain = Frames(*a.dector, howl, 320);
        background = a.dector->Background();
    }
    {
        Analyser a(16000);
        withSilence = Frames(*a.dector, gapped, 320);
        EXPECT_EQ(a.dector->Background(), background);
        std::vector<Frame> kept;
        for (size_t i = 0; i < withSilence.size(); ++i) {
            const bool silent = (i >= 50 && i < 70) || (i >= 140 && i < 145);
            if (!silent) {
                kept.push_back(withSilence[i]);
                continue;
            }
            EXPECT_EQ(withSilence[i].result, 1) << i;
            EXPECT_EQ(withSilence[i].value, -1) << i;
        }
        ASSERT_EQ(kept.size(), plain.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].result, plain[i].result) << i;
            EXPECT_EQ(kept[i].value, plain[i].value) << i;
        }
    }
    // Through the C interface a silent block during howling reports nothing.
    OpenHowlDector(16000, 320, 1, 0);
    Blocks(howl, 320);
    const Samples zeros(320, 0);
    int level = -1;
    EXPECT_EQ(RealHowlDectorProcess(zeros.data(), &level), 0);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(RealHowlDetectInstance().Analyser()->Howling(), 1);
    CloseHowlDector();
}

// ---- C interface ----

TEST_F(HowlDectorC, AHowlIsReportedWithItsClassOnceTheStrengthPassesOneHundredThousand) {
    OpenHowlDector(16000, 320, 1, 0);
    const auto r = Blocks(Howl16k(), 320);
    for (size_t i = 0; i < 113; ++i) EXPECT_EQ(r[i], std::make_pair(0, 0)) << i;
    EXPECT_EQ(r[113], std::make_pair(1, 6));   // 171,579
    for (size_t i = 114; i < r.size(); ++i) {
        EXPECT_EQ(r[i].first, 1) << i;
        EXPECT_GE(r[i].second, r[i - 1].second) << i;
    }
    EXPECT_EQ(r.back().second, 14);   // 915,124
    CloseHowlDector();

    // The same scene 20 times lower: the analyser still calls it howling, but class 5 or less
    // is not reported.
    OpenHowlDector(16000, 320, 1, 0);
    int howlingBlocks = 0;
    for (const auto& [result, level] : Blocks(Howl16k(0.05), 320)) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(level, 0);
    }
    howlingBlocks = RealHowlDetectInstance().Analyser()->Howling();
    EXPECT_EQ(howlingBlocks, 1);
    EXPECT_GT(RealHowlDetectInstance().Analyser()->Strength(), 20000);
}

struct Shape {
    int rate, block;
};

TEST_F(HowlDectorC, EveryBlockShapeFindsTheHowlAndPairedBlocksAnswerTheFirstHalfWithZero) {
    const Shape shapes[] = {{8000, 160}, {16000, 160}, {16000, 320}, {48000, 480}, {48000, 960}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.rate << "/" << s.block);
        OpenHowlDector(s.rate, s.block, 1, 0);
        const bool paired = s.block * 100 == s.rate;
        const auto r = Blocks(NoiseThenTone(s.rate, 2.0, 1.0, 2515.0, 8000, 200), s.block);
        int analysed = 0, reported = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            if (paired && i % 2 == 0) {
                EXPECT_EQ(r[i], std::make_pair(0, 0)) << i;
                continue;
            }
            ++analysed;
            if (r[i].first == 1) {
                ++reported;
                EXPECT_GE(r[i].second, 6);
            }
        }
        EXPECT_EQ(analysed, 150);
        EXPECT_GE(reported, 30);
        EXPECT_EQ(r.back().first, 1);
        EXPECT_EQ(RealHowlDetectInstance().Analyser()->FramesAnalysed(), 99);
        CloseHowlDector();
    }
    // Paired 160-sample blocks at 16 kHz give the same answers as 320-sample blocks.
    const Samples howl = Howl16k();
    OpenHowlDector(16000, 320, 1, 0);
    const auto whole = Blocks(howl, 320);
    CloseHowlDector();
    OpenHowlDector(16000, 160, 1, 0);
    const auto halves = Blocks(howl, 160);
    ASSERT_EQ(halves.size(), 2 * whole.size());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(halves[2 * i + 1], whole[i]) << i;
}

TEST_F(HowlDectorC, StereoIsAnalysedAsTheMeanOfItsChannels) {
    const Samples howl = Howl16k();
    const Samples other = NoiseThenTone(16000, 3.0, 0, 0, 0, 9000, 99);
    Samples stereo(2 * howl.size());
    for (size_t i = 0; i < howl.size(); ++i) {
        // Loud noise of opposite sign in the two channels cancels in their mean.
        const int d = other[i] / 4;
        stereo[2 * i] = Clip(howl[i] + d);
        stereo[2 * i + 1] = Clip(howl[i] - d);
    }
    OpenHowlDector(16000, 320, 1, 0);
    const auto mono = Blocks(howl, 320);
    const double monoStrength = RealHowlDetectInstance().Analyser()->Strength();
    CloseHowlDector();
    OpenHowlDector(16000, 320, 2, 0);
    EXPECT_EQ(Blocks(stereo, 320, 2), mono);
    EXPECT_EQ(RealHowlDetectInstance().Analyser()->Strength(), monoStrength);
}

TEST_F(HowlDectorC, OpeningTwiceClosingTwiceAndClosedCallsChangeNothing) {
    int level = 7;
    const Samples block(320, 1000);
    EXPECT_EQ(RealHowlDectorProcess(block.data(), &level), 0);   // never opened
    EXPECT_EQ(level, 7);
    OpenHowlDector(16000, 320, 1, 0);
    OpenHowlDector(8000, 160, 2, 0);   // ignored: still 16 kHz mono
    EXPECT_EQ(RealHowlDetectInstance().Analyser()->FftSize(), 512);
    const auto r = Blocks(Howl16k(), 320);
    EXPECT_EQ(r.back().first, 1);
    CloseHowlDector();
    CloseHowlDector();
    EXPECT_FALSE(RealHowlDetectInstance().IsOpen());
    level = 7;
    EXPECT_EQ(RealHowlDectorProcess(block.data(), &level), 0);
    EXPECT_EQ(level, 7);
    // A new open starts from an empty history.
    OpenHowlDector(16000, 320, 1, 0);
    EXPECT_EQ(Blocks(Howl16k(), 320), r);
    EXPECT_EQ(RealHowlDectorProcess(nullptr, &level), 0);
}

TEST_F(HowlDectorC, OtherBlockShapesAreRefusedWithoutReadingTheBlock) {
    struct Row {
        int rate, block, channels;
        bool supported;
    };
    const Row rows[] = {{8000, 160, 1, true},   {8000, 320, 1, false},  {16000, 160, 2, true},
                        {16000, 320, 1, true},  {16000, 640, 1, false}, {48000, 480, 2, true},
                        {48000, 960, 1, true},  {48000, 1920, 1, false}, {44100, 441, 1, false},
                        {16000, 320, 3, false}, {16000, 320, 0, false}, {48000, -480, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << "/" << row.block << "/" << row.channels);
        EXPECT_EQ(HowlDectorShapeSupported(row.rate, row.block, row.channels), row.supported ? 1 : 0);
        if (row.supported) continue;
        OpenHowlDector(row.rate, row.block, row.channels, 0);
        // A howl in blocks of the refused shape: nothing is read, nothing reported.
        const int per = std::max(row.block, 1) * std::max(row.channels, 1);
        const Samples tone = NoiseThenTone(row.rate, 2.0, 4.0, 2515.0, 8000, 200);
        for (size_t at = 0; at + size_t(per) <= tone.size(); at += size_t(per)) {
            int level = -1;
            EXPECT_EQ(RealHowlDectorProcess(tone.data() + at, &level), 0);
            EXPECT_EQ(level, 0);
        }
        CloseHowlDector();
    }
}

TEST(HowlDectorLevels, ClassesFollowTheTable) {
    const std::pair<double, int> rows[] = {{1, 1},         {19999, 1},     {20000, 2},     {99999.9, 5},
                                           {100000, 6},    {199999, 6},    {200000, 7},    {650000, 11},
                                           {999999, 14},   {1000000, 15},  {1199999, 15},  {1200000, 16},
                                           {1999999, 16},  {2000000, 17},  {4999999, 19},  {5000000, 20},
                                           {1e12, 20}};
    for (const auto& [value, cls] : rows) EXPECT_EQ(HowlDectorLevelClass(value), cls) << value;
}

}  // namespace
