// The audio mixer: source ids and lifetimes, the plain and the ranked mix (selection of the
// loudest three, always-mix, hang-over), lookups of unknown ids, real Opus streams mixed, and the
// receive, play and control threads at once.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioGroup.h"
#include "tests/ZODudu/waudiofilter/SourceFixture.h"

using namespace audio_filter;

namespace zmtest {
namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr uint32_t kBlockBytes = 960;   // 10 ms of 48 kHz mono

tWAVEFORMATEX Format(uint32_t rate, uint16_t channels, uint16_t bits = 16) {
    tWAVEFORMATEX f{};
    AudioInitWaveFormat(&f, rate, channels);
    f.wBitsPerSample = bits;
    return f;
}

// A source whose level the test sets and whose every block is one constant sample value, so
// that the mix tells which sources were added.
class FakeSource : public AudioSource {
public:
    FakeSource(uint32_t id, int16_t value) : AudioSource(id, false, false), m_value(value) {}
    uint32_t GetEnergy() override { return level; }
    bool Write(const uint8_t*, uint32_t) override { return true; }
    bool Start(const tWAVEFORMATEX*, AudioBufferPool*) override { return true; }
    uint32_t Read(uint8_t* buffer, uint32_t length) override {
        ++reads;
        for (uint32_t i = 0; i < length / 2; ++i) reinterpret_cast<int16_t*>(buffer)[i] = m_value;
        return length;
    }
    void Stop() override {}

    uint32_t level = 0;
    int reads = 0;

protected:
    bool ReadData(uint8_t*, uint32_t*) override { return false; }
    bool CountsShortReadWhileWaiting() const override { return false; }
    bool ReportsWithoutStutter(uint32_t) const override { return false; }
    void AddStuckId(ZbMeeting::LogJson&) const override {}

private:
    int16_t m_value;
};

// A group whose sources are fakes: the n-th source plays 1000 x 2^(n-1).
class FakeSourceGroup : public CAudioGroup {
public:
    FakeSourceGroup() : CAudioGroup(false) {}
    std::map<uint32_t, FakeSource*> made;

protected:
    AudioSource* NewSource(uint32_t, const tWAVEFORMATEX*, uint32_t, uint32_t id) override {
        auto* s = new FakeSource(id, int16_t(1000 << made.size()));
        made[id] = s;
        return s;
    }
};

class AudioGroupTest : public ReceiveSideTest {
protected:
    // A started group of fake sources with these levels (ids 1, 2, ...).
    void MakeFakes(const std::vector<uint32_t>& levels) {
        const tWAVEFORMATEX out = Format(48000, 1);
        ASSERT_TRUE(m_fakes.Start(&out));
        for (uint32_t level : levels) {
            const uint32_t id = m_fakes.AddSource(AUDIO_GROUP_SOURCE_RAW, &out, 0);
            ASSERT_NE(id, 0u);
            m_fakes.made[id]->level = level;
        }
    }
    FakeSource& Fake(uint32_t id) { return *m_fakes.made.at(id); }
    // One ranked (or plain) round; the sources heard, bit n-1 for source n (read off the last
    // sample, where the limiter's gain has settled).
    uint32_t Round(bool ranked = true) {
        std::vector<int16_t> block(kBlockBytes / 2, 0x5555);
        EXPECT_EQ(m_fakes.MixRead(ranked, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes), kBlockBytes);
        m_last = block;
        return uint32_t(std::lround(block.back() / 1000.0));
    }

    FakeSourceGroup m_fakes;
    std::vector<int16_t> m_last;
};

constexpr uint32_t A = 1, B = 2, C = 4, D = 8;   // sources 1..4 as heard

TEST_F(AudioGroupTest, WithFewerThanThreeSourcesEveryOneIsHeardWhateverItsLevel) {
    for (const auto& levels : std::vector<std::vector<uint32_t>>{{0, 0}, {0, 90}, {39, 100}}) {
        FakeSourceGroup group;
        const tWAVEFORMATEX out = Format(48000, 1);
        ASSERT_TRUE(group.Start(&out));
        for (uint32_t level : levels) group.made[group.AddSource(2, &out, 0)]->level = level;
        for (int round = 0; round < 100; ++round) {
            std::vector<int16_t> block(kBlockBytes / 2);
            group.MixRead(true, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes);
            if (round > 0) ASSERT_EQ(std::lround(block.back() / 1000.0), 3) << "round " << round;
        }
    }
}

// The ranked mix's limiter starts at a gain of 1: the first block fades in.
TEST_F(AudioGroupTest, TheRankedMixFadesInAndThePlainMixStartsAtFullLevel) {
    MakeFakes({0, 0});
    Round(true);
    EXPECT_EQ(m_last.front(), 0);   // 3000 x 1 / 4096
    EXPECT_GT(m_last.back(), 2970);
    m_fakes.Close();

    FakeSourceGroup plain;
    const tWAVEFORMATEX out = Format(48000, 1);
    ASSERT_TRUE(plain.Start(&out));
    plain.AddSource(2, &out, 0);
    plain.AddSource(2, &out, 0);
    std::vector<int16_t> block(kBlockBytes / 2);
    plain.MixRead(false, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes);
    EXPECT_EQ(block.front(), 3000 * 4095 / 4096);
    EXPECT_EQ(block.back(), 3000 * 4095 / 4096);
}

TEST_F(AudioGroupTest, TheThreeLoudestAreMixedAndADroppedSourceHangsOverForEightyRounds) {
    MakeFakes({50, 60, 70, 80});
    EXPECT_EQ(Round(), B | C | D);   // 50 is the weakest and stays out

    Fake(4).level = 10;   // D goes quiet: 50 is chosen again, D still sounds for its 80 rounds
    for (int round = 2; round <= 80; ++round) ASSERT_EQ(Round(), A | B | C | D) << "round " << round;
    EXPECT_EQ(Round(), A | B | C);   // round 81
    for (int round = 82; round < 200; ++round) ASSERT_EQ(Round(), A | B | C);

    // Raised to 80, D replaces the weakest (50) in the very next round; 50 hangs over.
    Fake(4).level = 80;
    EXPECT_EQ(Round(), A | B | C | D);
    for (int round = 1; round < 79; ++round) ASSERT_EQ(Round(), A | B | C | D) << "round " << round;
    EXPECT_EQ(Round(), B | C | D);
    // Every source was read every round.
    for (uint32_t id = 1; id <= 4; ++id) EXPECT_EQ(Fake(id).reads, 200 + 79);
}

TEST_F(AudioGroupTest, ASourceSpeaksAboveLevelThirtyNine) {
    struct Case {
        uint32_t level;
        bool heard;
    };
    for (const Case& c : {Case{0, false}, Case{39, false}, Case{40, true}, Case{100, true}}) {
        SCOPED_TRACE(c.level);
        FakeSourceGroup group;
        const tWAVEFORMATEX out = Format(48000, 1);
        ASSERT_TRUE(group.Start(&out));
        for (int i = 0; i < 4; ++i) group.AddSource(2, &out, 0);
        group.made[4]->level = c.level;
        std::vector<int16_t> block(kBlockBytes / 2);
        for (int round = 0; round < 5; ++round)
            group.MixRead(true, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes);
        EXPECT_EQ(std::lround(block.back() / 1000.0), c.heard ? D : 0);
    }
}

TEST_F(AudioGroupTest, OneSourceAtATimeIsAlwaysMixedAndItTakesTheWeakestPlace) {
    MakeFakes({50, 60, 70, 0});
    EXPECT_EQ(Round(), A | B | C);
    EXPECT_TRUE(m_fakes.SetSourceAlwaysMix(4, true));
    EXPECT_EQ(Round(), A | B | C | D);   // silent, yet chosen in place of 50, which hangs over
    EXPECT_TRUE(m_fakes.SetSourceAlwaysMix(3, true));   // 4's flag goes
    EXPECT_FALSE(Fake(4).IsAlwaysMix());
    EXPECT_TRUE(Fake(3).IsAlwaysMix());
    EXPECT_FALSE(m_fakes.SetSourceAlwaysMix(9, true));   // unknown: nothing changes
    EXPECT_TRUE(Fake(3).IsAlwaysMix());
    // 4 is quiet again, so once its hang-over ends it is out, while 1 comes back.
    for (int round = 0; round < 79; ++round) Round();
    EXPECT_EQ(Round(), A | B | C);
    EXPECT_TRUE(m_fakes.SetSourceAlwaysMix(3, false));
    EXPECT_FALSE(Fake(3).IsAlwaysMix());
}

TEST_F(AudioGroupTest, ThePlainMixPassesOneSourceThroughAndIsSilentWithNone) {
    const tWAVEFORMATEX out = Format(48000, 1);
    ASSERT_TRUE(m_fakes.Start(&out));
    std::vector<int16_t> block(kBlockBytes / 2, 0x5555);
    EXPECT_EQ(m_fakes.MixRead(false, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes), kBlockBytes);
    EXPECT_EQ(block, std::vector<int16_t>(kBlockBytes / 2, 0));
    m_fakes.AddSource(2, &out, 0);
    m_fakes.MixRead(false, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes);
    EXPECT_EQ(block, std::vector<int16_t>(kBlockBytes / 2, 1000));   // no limiter on one source

    // A real raw source: the block written comes back as it was.
    CAudioGroup group(false);
    ASSERT_TRUE(group.Start(&out));
    const uint32_t id = group.AddSource(AUDIO_GROUP_SOURCE_RAW, &out, 0);
    ASSERT_NE(id, 0u);
    const Pcm tone = SineWave(440, 12000, 48000, 0.2);
    const std::vector<uint8_t> bytes = PcmBytes(tone);
    for (size_t at = 0; at < bytes.size(); at += kBlockBytes)
        ASSERT_TRUE(group.WriteSource(id, bytes.data() + at, kBlockBytes));
    Pcm mixed;
    for (size_t at = 0; at < bytes.size(); at += kBlockBytes) {
        std::vector<uint8_t> b(kBlockBytes);
        ASSERT_EQ(group.MixRead(false, b.data(), kBlockBytes), kBlockBytes);
        const Pcm p = PcmFromBytes(b.data(), b.size());
        mixed.insert(mixed.end(), p.begin(), p.end());
    }
    EXPECT_EQ(mixed, tone);
}

TEST_F(AudioGroupTest, BadBlockLengthsAreRefusedWithoutWriting) {
    MakeFakes({0});
    for (uint32_t length : {0u, 1u, 961u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> block(1000, 0x55);
        EXPECT_EQ(m_fakes.MixRead(false, block.data(), length), 0u);
        EXPECT_EQ(m_fakes.MixRead(true, block.data(), length), 0u);
        EXPECT_EQ(block, std::vector<uint8_t>(1000, 0x55));
    }
    EXPECT_EQ(m_fakes.MixRead(false, nullptr, kBlockBytes), 0u);
    EXPECT_EQ(Fake(1).reads, 0);
}

// A stereo block must hold whole frames: half a frame would leave the rest of the stream
// starting on the right channel, so it is refused and the channels stay in place.
TEST_F(AudioGroupTest, ABlockOfPartFramesIsRefusedAndTheChannelsStayInPlace) {
    CAudioGroup group(false);
    const tWAVEFORMATEX stereo = Format(48000, 2);
    ASSERT_TRUE(group.Start(&stereo));
    const uint32_t id = group.AddSource(AUDIO_GROUP_SOURCE_RAW, &stereo, 0);
    ASSERT_NE(id, 0u);
    std::vector<int16_t> leftRight(kBlockBytes / 2);
    for (size_t i = 0; i < leftRight.size(); ++i) leftRight[i] = i % 2 == 0 ? 1000 : -1000;
    for (int i = 0; i < 40; ++i)   // 200 ms
        ASSERT_TRUE(group.WriteSource(id, reinterpret_cast<const uint8_t*>(leftRight.data()), kBlockBytes));
    std::vector<int16_t> block(kBlockBytes / 2 + 1, 7);
    for (bool ranked : {false, true}) {
        SCOPED_TRACE(ranked);
        EXPECT_EQ(group.MixRead(ranked, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes + 2), 0u);
        EXPECT_EQ(block.back(), 7);
        // The plain mix passes one source through as it is.
        ASSERT_EQ(group.MixRead(false, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes), kBlockBytes);
        EXPECT_EQ(block[0], 1000);
        EXPECT_EQ(block[kBlockBytes / 2 - 1], -1000);
    }
}

// A block of 2 GiB or more would need a sum buffer of 4 GiB or more, past what a 32-bit size
// holds: it is refused before anything is written, in both modes, even after a normal block has
// sized the sum buffers.
TEST_F(AudioGroupTest, ABlockTooLargeForTheSumBufferIsRefused) {
    MakeFakes({});
    std::vector<uint8_t> small(kBlockBytes);
    ASSERT_EQ(m_fakes.MixRead(false, small.data(), kBlockBytes), kBlockBytes);
    ASSERT_EQ(m_fakes.MixRead(true, small.data(), kBlockBytes), kBlockBytes);
    // Address space only: no page is touched unless the mixer writes.
    const size_t huge = size_t(1) << 31;
    void* mapped = mmap(nullptr, huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* block = static_cast<uint8_t*>(mapped);
    block[0] = 0x55;
    for (bool ranked : {false, true}) {
        SCOPED_TRACE(ranked);
        EXPECT_EQ(m_fakes.MixRead(ranked, block, uint32_t(huge)), 0u);
        EXPECT_EQ(block[0], 0x55);
    }
    munmap(mapped, huge);
    // Normal blocks still mix afterwards.
    EXPECT_EQ(m_fakes.MixRead(true, small.data(), kBlockBytes), kBlockBytes);
}

TEST_F(AudioGroupTest, SourcesAreAddedOnlyToAStartedGroupWithAUsableTypeAndFormat) {
    CAudioGroup group(false);
    const tWAVEFORMATEX pcm = Format(16000, 1);
    EXPECT_EQ(group.AddSource(AUDIO_GROUP_SOURCE_RAW, &pcm, 0), 0u);   // not started
    EXPECT_FALSE(group.Start(nullptr));
    const tWAVEFORMATEX eightBit = Format(16000, 1, 8);
    EXPECT_FALSE(group.Start(&eightBit));
    tWAVEFORMATEX notPcm = pcm;
    notPcm.wFormatTag = 3;
    EXPECT_FALSE(group.Start(&notPcm));
    EXPECT_FALSE(group.IsStarted());

    tWAVEFORMATEX loose = pcm;
    loose.nBlockAlign = 0;
    loose.nAvgBytesPerSec = 0;
    ASSERT_TRUE(group.Start(&loose));
    EXPECT_EQ(group.OutputFormat().nBlockAlign, 2u);   // normalised
    EXPECT_EQ(group.OutputFormat().nAvgBytesPerSec, 32000u);

    EXPECT_EQ(group.AddSource(AUDIO_GROUP_SOURCE_RAW, nullptr, 0), 0u);    // raw without format
    EXPECT_EQ(group.AddSource(3, &pcm, 0), 0u);                            // unknown type
    const tWAVEFORMATEX sixChannels = Format(16000, 6);
    EXPECT_EQ(group.AddSource(AUDIO_GROUP_SOURCE_RAW, &sixChannels, 0), 0u);   // refused by the source
    const uint32_t raw = group.AddSource(AUDIO_GROUP_SOURCE_RAW, &pcm, 0);
    const uint32_t encoded = group.AddSource(AUDIO_GROUP_SOURCE_ENCODED, nullptr, 77);
    EXPECT_NE(raw, 0u);
    EXPECT_NE(encoded, 0u);
    EXPECT_EQ(1, CountLine("AddSource type=1, stmid=77, sourceid=" + std::to_string(encoded)));

    group.Close();
    EXPECT_FALSE(group.SourceIsExist(raw));
    EXPECT_FALSE(group.SourceIsExist(encoded));
    EXPECT_EQ(group.AddSource(AUDIO_GROUP_SOURCE_RAW, &pcm, 0), 0u);
}

TEST_F(AudioGroupTest, IdsCountFromOneAndWrapPastTheTopSkippingIdsInUse) {
    CAudioGroup group(false);
    const tWAVEFORMATEX pcm = Format(16000, 1);
    ASSERT_TRUE(group.Start(&pcm));
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 1u);
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 2u);
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 3u);
    EXPECT_TRUE(group.RemoveSource(2));
    EXPECT_EQ(1, CountLine("sourceid=2"));
    EXPECT_FALSE(group.RemoveSource(2));
    group.SetNextSourceIdForTest(0xFFFFFFFEu);
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 0xFFFFFFFEu);
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 0xFFFFFFFFu);
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 2u);   // 0 is never given, 1 and 3 are in use
    EXPECT_EQ(group.AddSource(2, &pcm, 0), 4u);
    for (uint32_t id : {1u, 2u, 3u, 4u, 0xFFFFFFFEu, 0xFFFFFFFFu}) EXPECT_TRUE(group.SourceIsExist(id)) << id;
}

TEST_F(AudioGroupTest, UnknownIdsGetTheirPlainAnswersAndKnownOnesReachTheSource) {
    CAudioGroup group(false);
    const tWAVEFORMATEX pcm = Format(16000, 1);
    ASSERT_TRUE(group.Start(&pcm));
    const uint32_t raw = group.AddSource(AUDIO_GROUP_SOURCE_RAW, &pcm, 0);
    const uint32_t enc = group.AddSource(AUDIO_GROUP_SOURCE_ENCODED, nullptr, 5);
    const uint32_t unknown = 99;
    FakeReversedCb callback;
    FakePlayClock clock;
    zmpeer::RecordingStatsReporter mds;
    uint32_t a = 7, b = 7, c = 7, d = 7, rate = 7, channels = 7;
    const uint8_t byte = 1;

    EXPECT_FALSE(group.WriteSource(unknown, &byte, 1));
    EXPECT_FALSE(group.SetSyncTime(unknown, &clock));
    EXPECT_FALSE(group.SetSourceAlwaysMix(unknown, false));
    EXPECT_FALSE(group.SourceIsExist(unknown));
    EXPECT_FALSE(group.SetSourceVolume(unknown, 40));
    EXPECT_EQ(group.GetSourceVolume(unknown), 0);
    EXPECT_FALSE(group.EnableCalSourceEnergy(unknown, true));
    EXPECT_EQ(group.GetSourceEnergy(unknown), 0u);
    EXPECT_FALSE(group.SetReversedDataCallback(unknown, &callback));
    EXPECT_FALSE(group.GetSourceFormat(unknown, &rate, &channels));
    const std::vector<std::function<HRESULT(uint32_t)>> stats = {
        [&](uint32_t id) { return group.StartRecvStats(id); },
        [&](uint32_t id) { return group.GetRecvStats(id, &a, &b, &c, &d); },
        [&](uint32_t id) { return group.StopRecvStats(id); },
        [&](uint32_t id) { return group.StartP2pRttStats(id, 1000, 0); },
        [&](uint32_t id) { return group.StopP2pRttStats(id); },
        [&](uint32_t id) { return group.StartCartonStats(id); },
        [&](uint32_t id) { return group.GetCartonStats(id, "u1", &mds); },
        [&](uint32_t id) { return group.StopCartonStats(id); },
    };
    for (size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stats[i](unknown), kFail);
        EXPECT_EQ(stats[i](raw), kFail);   // a raw source keeps no statistics
        EXPECT_EQ(stats[i](enc), 0);
    }
    EXPECT_EQ(a, 0u);   // the encoded source answered

    // Writes reach the source, refused data is reported.
    EXPECT_FALSE(group.WriteSource(raw, nullptr, 320));
    const std::vector<uint8_t> block(320, 0);
    EXPECT_TRUE(group.WriteSource(raw, block.data(), 320));
    EXPECT_FALSE(group.WriteSource(enc, block.data(), 6));   // no payload behind a header
    EXPECT_TRUE(group.SetSourceVolume(raw, 40));
    EXPECT_EQ(group.GetSourceVolume(raw), 40);
    EXPECT_EQ(group.GetSourceVolume(enc), AudioSource::kUnityVolume);
    EXPECT_TRUE(group.SetSyncTime(enc, &clock));
    EXPECT_TRUE(group.SetReversedDataCallback(enc, &callback));
    EXPECT_TRUE(group.GetSourceFormat(enc, &rate, &channels));
    EXPECT_EQ(rate, 0u);   // nothing decoded yet
}

TEST_F(AudioGroupTest, TheGroupLevelMeterFollowsThePlainMix) {
    MakeFakes({0});
    EXPECT_EQ(m_fakes.GetEnergy(), 0u);
    m_fakes.EnableCalEnergy(true);
    for (int i = 0; i < 12; ++i) {
        Round(false);
        Advance(10);
    }
    // 1000 of 32768: 20 log10 + 96 = 65 dB (truncated), (6500 - 2000) / 76 = 59.
    EXPECT_EQ(m_fakes.GetEnergy(), 59u);
    m_fakes.EnableCalEnergy(false);
    EXPECT_EQ(m_fakes.GetEnergy(), 0u);
}

// ---- Real streams ----

// The amplitude of the `hz` component of a 16 kHz block whose length is a whole number of its
// periods.
double ToneAmplitude(const Pcm& pcm, double hz) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < pcm.size(); ++i)
        sum += double(pcm[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / 16000.0);
    return 2 * std::abs(sum) / double(pcm.size());
}

class OpusMixTest : public AudioGroupTest {
protected:
    struct Voice {
        double hz;
        int32_t volume;
        uint8_t level;
        std::unique_ptr<PacketMaker> maker;
        uint32_t id = 0;
    };

    // Starts the group at 16 kHz mono with one encoded source per voice (tone, volume, level).
    void StartVoices(const std::vector<std::tuple<double, int32_t, uint8_t>>& voices) {
        const tWAVEFORMATEX out = Format(16000, 1);
        ASSERT_TRUE(m_group.Start(&out));
        for (const auto& [hz, volume, level] : voices) {
            Voice v{hz, volume, level, std::make_unique<PacketMaker>(AUDIO_CODEC_OPUS, 32000, 16000, 1, 1, hz)};
            ASSERT_TRUE(v.maker->ok());
            v.id = m_group.AddSource(AUDIO_GROUP_SOURCE_ENCODED, nullptr, 0);
            ASSERT_NE(v.id, 0u);
            ASSERT_TRUE(m_group.SetSourceVolume(v.id, v.volume));
            m_voices.push_back(std::move(v));
        }
    }
    // `rounds` blocks of 10 ms: a 20-ms packet to every voice every other round, as a receiver
    // gets them; `before` runs at the start of each round.
    Pcm Run(bool ranked, int rounds, const std::function<void(int)>& before = nullptr) {
        Pcm out;
        for (int r = 0; r < rounds; ++r) {
            if (before) before(r);
            Advance(10);
            if (r % 2 == 0)
                for (Voice& v : m_voices) {
                    const std::vector<uint8_t> p = v.maker->Next(v.level);
                    EXPECT_TRUE(m_group.WriteSource(v.id, p.data(), uint32_t(p.size())));
                }
            std::vector<uint8_t> block(320);
            EXPECT_EQ(m_group.MixRead(ranked, block.data(), 320), 320u);
            const Pcm p = PcmFromBytes(block.data(), block.size());
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    static Pcm Rounds(const Pcm& pcm, int first, int count) {
        return Pcm(pcm.begin() + first * 160, pcm.begin() + (first + count) * 160);
    }

    CAudioGroup m_group{false};
    std::vector<Voice> m_voices;
};

TEST_F(OpusMixTest, ThePlainMixHoldsEveryVoiceAtItsLevel) {
    StartVoices({{300, 80, 70}, {500, 40, 60}, {700, 20, 50}});
    const Pcm mixed = Run(false, 100);
    const Pcm tail = Rounds(mixed, 40, 60);
    const double a300 = ToneAmplitude(tail, 300), a500 = ToneAmplitude(tail, 500), a700 = ToneAmplitude(tail, 700);
    // Each tone of 8000 at its volume / 80; the coder keeps it within 20 %.
    EXPECT_NEAR(a300, 8000, 1600);
    EXPECT_NEAR(a500, 4000, 800);
    EXPECT_NEAR(a700, 2000, 400);
    EXPECT_LT(ToneAmplitude(tail, 900), 200);
}

TEST_F(OpusMixTest, TheRankedMixDropsAVoiceThatWentQuietAfterItsHangOver) {
    // 900 Hz speaks first, then goes quiet.
    StartVoices({{300, 80, 70}, {500, 60, 60}, {700, 40, 50}, {900, 80, 65}});
    const int quietFrom = 60;
    const Pcm mixed = Run(true, 260, [&](int r) {
        if (r == quietFrom) m_voices[3].level = 10;
    });
    // While 900 Hz speaks, 700 Hz (the weakest) is left out.
    const Pcm speaking = Rounds(mixed, 20, 40);
    EXPECT_GT(ToneAmplitude(speaking, 900), 6000);
    EXPECT_LT(ToneAmplitude(speaking, 700), 200);
    // It stays for its hang-over while 700 Hz is back...
    const Pcm hangOver = Rounds(mixed, quietFrom + 10, 60);
    EXPECT_GT(ToneAmplitude(hangOver, 900), 6000);
    EXPECT_GT(ToneAmplitude(hangOver, 700), 2500);
    // ...and is gone after it, the other three going on.
    const Pcm after = Rounds(mixed, quietFrom + 90, 100);
    EXPECT_LT(ToneAmplitude(after, 900), 200);
    EXPECT_GT(ToneAmplitude(after, 300), 6000);
    EXPECT_GT(ToneAmplitude(after, 500), 4500);
    EXPECT_GT(ToneAmplitude(after, 700), 2500);
}

// ---- Threads ----

// Packets written on a receive thread, blocks mixed on a play thread, sources added and removed
// on a control thread, all at once.
TEST_F(AudioGroupTest, ReceivePlayAndControlThreadsShareTheGroup) {
    CAudioGroup group(false);
    const tWAVEFORMATEX out = Format(16000, 1);
    ASSERT_TRUE(group.Start(&out));
    std::vector<std::vector<uint8_t>> packets;
    {
        PacketMaker maker(AUDIO_CODEC_OPUS, 32000, 16000, 1, 1, 440);
        ASSERT_TRUE(maker.ok());
        for (int i = 0; i < 50; ++i) packets.push_back(maker.Next(60));
    }
    std::mutex idsLock;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(group.AddSource(AUDIO_GROUP_SOURCE_ENCODED, nullptr, 0));
    auto someId = [&](int i) {
        std::lock_guard<std::mutex> lock(idsLock);
        return ids.empty() ? 0u : ids[size_t(i) % ids.size()];
    };

    std::atomic<bool> stop{false};
    std::thread receive([&] {
        for (int i = 0; !stop.load(); ++i) {
            const auto& p = packets[size_t(i) % packets.size()];
            group.WriteSource(someId(i), p.data(), uint32_t(p.size()));
            group.GetSourceEnergy(someId(i + 1));
        }
    });
    std::thread play([&] {
        std::vector<uint8_t> block(320);
        for (int i = 0; !stop.load(); ++i) {
            ASSERT_EQ(group.MixRead(i % 2 == 0, block.data(), 320), 320u);
            group.GetEnergy();
        }
    });
    std::thread control([&] {
        for (int i = 0; i < 300; ++i) {
            const uint32_t id = group.AddSource(i % 3 == 0 ? AUDIO_GROUP_SOURCE_RAW : AUDIO_GROUP_SOURCE_ENCODED,
                                                &out, 0);
            {
                std::lock_guard<std::mutex> lock(idsLock);
                ids.push_back(id);
            }
            group.SetSourceAlwaysMix(id, i % 5 == 0);
            group.EnableCalEnergy(i % 2 == 0);
            group.SetSourceVolume(someId(i), 60);
            uint32_t victim;
            {
                std::lock_guard<std::mutex> lock(idsLock);
                victim = ids.front();
                ids.erase(ids.begin());
            }
            EXPECT_TRUE(group.RemoveSource(victim));
        }
        stop = true;
    });
    control.join();
    receive.join();
    play.join();
    for (uint32_t id : ids) EXPECT_TRUE(group.SourceIsExist(id));
    group.Close();
}

}  // namespace
}  // namespace zmtest
