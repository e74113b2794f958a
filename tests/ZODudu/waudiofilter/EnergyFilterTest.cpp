// The level meter and its sum functions, the aligned allocation helpers and the module's log hook.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ZODudu/waudiofilter/AlignedAlloc.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/EnergyFilter.h"
#include "framecore/base/WTime.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"

using namespace audio_filter;
using zmtest::Pcm;

namespace {

std::vector<uint8_t> Bytes(const Pcm& pcm) { return zmtest::PcmBytes(pcm); }

// 160 samples (10 ms at 16 kHz) alternating +v and -v.
Pcm Alternating(int16_t v) {
    Pcm pcm(160);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i % 2 ? -v : v);
    return pcm;
}

class LevelTest : public testing::Test {
protected:
    void SetUp() override { WBASELIB::TestClock::Install(true); }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }
};

TEST_F(LevelTest, BlockLevelFollowsTheMeanAbsoluteValue) {
    struct Case {
        const char* name;
        Pcm pcm;
        int level;
    };
    const Case cases[] = {
        {"silence", Pcm(160, 0), 0},
        {"all -32768 (full scale, 96 dB)", Pcm(160, -32768), 100},
        {"+-32767 (95.9997 dB truncates to 95)", Alternating(32767), 98},
        {"mean 328 (56 dB)", Alternating(328), 47},
        {"mean 1 (clamped from below 0)", Alternating(1), 0},
        {"mean 5 (19 dB, below 20)", Pcm(160, 5), 0},
        {"mean 6 (21 dB)", Pcm(160, 6), 1},
        {"no samples", Pcm(), 0},
    };
    CEnergyFilter meter;
    ASSERT_TRUE(meter.Init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Bytes(c.pcm);
        EXPECT_EQ(meter.GetEnergy(bytes.data(), uint32_t(bytes.size())), c.level);
        EXPECT_EQ(meter.GetEnergy(), c.level);   // and it is the last level now
    }
}

TEST_F(LevelTest, OddByteCountsIgnoreTheTrailingByte) {
    CEnergyFilter meter;
    meter.Init();
    std::vector<uint8_t> bytes = Bytes(Pcm(160, -32768));
    bytes.push_back(0x00);   // would read as a quiet half-sample
    EXPECT_EQ(meter.GetEnergy(bytes.data(), uint32_t(bytes.size())), 100);
    EXPECT_EQ(meter.GetEnergy(bytes.data(), 1), 0);   // no whole sample
    EXPECT_EQ(meter.GetEnergy(nullptr, 320), 0);
}

TEST_F(LevelTest, ALevelIsForgottenAfter500ms) {
    CEnergyFilter meter;
    meter.Init();
    const std::vector<uint8_t> loud = Bytes(Alternating(328));
    ASSERT_EQ(meter.GetEnergy(loud.data(), uint32_t(loud.size())), 47);
    WBASELIB::TestClock::Advance(500);
    EXPECT_EQ(meter.GetEnergy(), 47);
    WBASELIB::TestClock::Advance(1);
    EXPECT_EQ(meter.GetEnergy(), 0);
}

TEST_F(LevelTest, WindowsCloseEvery100msWithTheLevelOfWhatTheyHeld) {
    CEnergyFilter meter;
    meter.Init();
    const std::vector<uint8_t> loud = Bytes(Pcm(160, -32768));
    const std::vector<uint8_t> quiet = Bytes(Alternating(328));

    // The first call after Init closes a window of no samples: level 0.
    WBASELIB::TestClock::Advance(100);
    meter.Process(loud.data(), uint32_t(loud.size()));
    EXPECT_EQ(meter.GetEnergy(), 0);

    // Blocks within 100 ms add to the window without taking a level.
    WBASELIB::TestClock::Advance(99);
    meter.Process(quiet.data(), uint32_t(quiet.size()));
    EXPECT_EQ(meter.GetEnergy(), 0);

    // The window held one loud and one quiet block: mean |x| = (32768 + 328) / 2 = 16548, 90 dB.
    WBASELIB::TestClock::Advance(1);
    meter.Process(quiet.data(), uint32_t(quiet.size()));
    EXPECT_EQ(meter.GetEnergy(), (9000 - 2000) / 76);

    WBASELIB::TestClock::Advance(100);
    meter.Process(loud.data(), uint32_t(loud.size()));
    EXPECT_EQ(meter.GetEnergy(), 47);   // the quiet block alone
}

TEST_F(LevelTest, MeterBeforeInitMeasuresNothing) {
    CEnergyFilter meter;
    const std::vector<uint8_t> loud = Bytes(Pcm(160, -32768));
    meter.Process(loud.data(), uint32_t(loud.size()));
    EXPECT_EQ(meter.GetEnergy(loud.data(), uint32_t(loud.size())), 0);
    EXPECT_EQ(meter.GetEnergy(), 0);
}

TEST(SumEnergy, FunctionsByChannelsAndWidth) {
    EXPECT_EQ(GetSumEnergyFunction(1, 8), &SumEnergy1_8);
    EXPECT_EQ(GetSumEnergyFunction(1, 16), &SumEnergy1_16);
    EXPECT_EQ(GetSumEnergyFunction(2, 8), &SumEnergy2_8);
    EXPECT_EQ(GetSumEnergyFunction(2, 16), &SumEnergy2_16);
    for (auto [channels, bits] : {std::pair{0, 16}, {3, 16}, {1, 24}, {2, 32}, {1, 0}, {-1, 8}})
        EXPECT_EQ(GetSumEnergyFunction(channels, bits), nullptr) << channels << " channels, " << bits << " bits";
}

TEST(SumEnergy, SumsReadExactlyTheCountedValues) {
    // Exactly sized heap blocks: a read past the count is an error under AddressSanitizer.
    const uint8_t bytes8[] = {0x80, 0xFF, 0x01, 0x7F, 0x40};
    auto block8 = std::make_unique<uint8_t[]>(5);
    std::memcpy(block8.get(), bytes8, 5);
    EXPECT_EQ(SumEnergy1_8(block8.get(), 5), 0u + 0x7F + 1 + 0x7F + 0x40);   // top bit cleared
    EXPECT_EQ(SumEnergy2_8(block8.get(), 5), 0u + 0x7F + 1 + 0x7F + 0x40);

    const std::vector<uint8_t> bytes16 = zmtest::PcmBytes({-32768, 32767, -1, 0, 5});
    auto block16 = std::make_unique<uint8_t[]>(bytes16.size());
    std::memcpy(block16.get(), bytes16.data(), bytes16.size());
    EXPECT_EQ(SumEnergy1_16(block16.get(), 5), 32768u + 32767 + 1 + 0 + 5);
    EXPECT_EQ(SumEnergy2_16(block16.get(), 5), 32768u + 32767 + 1 + 0 + 5);
    EXPECT_EQ(SumEnergy2_16(block16.get(), 4), 32768u + 32767 + 1);

    for (auto fn : {&SumEnergy1_8, &SumEnergy1_16, &SumEnergy2_8, &SumEnergy2_16}) {
        EXPECT_EQ(fn(nullptr, 4), 0u);
        EXPECT_EQ(fn(block16.get(), 0), 0u);
        EXPECT_EQ(fn(block16.get(), -3), 0u);
    }
}

TEST(AlignedAlloc, EveryPowerOfTwoLeavesTheDistanceInTheByteBefore) {
    for (unsigned alignment = 1; alignment <= 128; alignment *= 2) {
        for (uint64_t size : {0, 1, 100, 4097}) {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << ", size " << size);
            auto* p = static_cast<uint8_t*>(aligned_malloc(size, uint8_t(alignment)));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            EXPECT_GE(p[-1], 1);
            EXPECT_LE(p[-1], alignment);
            std::memset(p, 0xEE, size);   // the whole size is inside the block
            aligned_free(p);              // frees the whole block (a leak fails under ASan)
        }
    }
}

TEST(AlignedAlloc, RefusesAlignmentsThatAreNotPowersOfTwoAndSizesThatOverflow) {
    for (unsigned alignment : {0u, 3u, 6u, 12u, 100u, 255u}) EXPECT_EQ(aligned_malloc(100, uint8_t(alignment)), nullptr) << alignment;
    EXPECT_EQ(aligned_malloc(UINT64_MAX, 16), nullptr);
    EXPECT_EQ(aligned_malloc(UINT64_MAX - 8, 16), nullptr);
    aligned_free(nullptr);
}

// Puts the module's log hook back as it was.
class LogHookTest : public testing::Test {
protected:
    void TearDown() override { g_pAudioFilterLog.store(m_saved); }
    PFN_AudioFilterLog m_saved = g_pAudioFilterLog.load();
};

TEST_F(LogHookTest, InitializeSetsTheHookAndNullKeepsIt) {
    zmtest::LogCapture log;
    g_pAudioFilterLog.store(nullptr);
    AUDIOFILTER_LOG("ZODudu/waudiofilter/audiosource", "dropped %d\n", 1);   // no hook: skipped

    EXPECT_EQ(WAudioFilter_Initialize(&zmtest::LogCapture::Printf), &zmtest::LogCapture::Printf);
    EXPECT_EQ(WAudioFilter_Initialize(nullptr), nullptr);
    EXPECT_EQ(g_pAudioFilterLog.load(), &zmtest::LogCapture::Printf);

    AUDIOFILTER_LOG("ZODudu/waudiofilter/audiosource", "level %d of %s\n", 47, "stream");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"level 47 of stream\n"});
    EXPECT_EQ(log.Sources(), std::vector<std::string>{"ZODudu/waudiofilter/audiosource"});
}

}  // namespace
