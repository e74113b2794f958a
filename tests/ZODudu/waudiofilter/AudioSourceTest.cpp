// The mixer's audio sources: received packets decoded, converted and played out of the jitter
// buffer (encoded source), local PCM (raw source); levels, volume, stutters and statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioSource.h"
#include "tests/ZODudu/waudiofilter/FakeG7221Coder.h"
#include "tests/ZODudu/waudiofilter/SourceFixture.h"

using namespace audio_filter;

namespace zmtest {
namespace {

constexpr uint32_t kSourceId = 3;
constexpr uint32_t kStreamId = 9;

tWAVEFORMATEX Format(uint32_t rate, uint16_t channels) {
    tWAVEFORMATEX f{};
    AudioInitWaveFormat(&f, rate, channels);
    return f;
}

// A short read ends in silence that decoded or copied audio of a tone never has.
bool TailSilent(const std::vector<uint8_t>& block) {
    return std::all_of(block.end() - 64, block.end(), [](uint8_t b) { return b == 0; });
}

class AudioSourceTest : public ReceiveSideTest {
protected:
    std::unique_ptr<EncodedAudioSource> Encoded(uint32_t outRate = 16000, uint16_t outChannels = 1) {
        auto s = std::make_unique<EncodedAudioSource>(kSourceId, false, kStreamId);
        const tWAVEFORMATEX out = Format(outRate, outChannels);
        EXPECT_TRUE(s->Start(&out, &m_pool));
        return s;
    }
    static bool Write(AudioSource& s, const std::vector<uint8_t>& p) { return s.Write(p.data(), uint32_t(p.size())); }
    static std::vector<uint8_t> Read(AudioSource& s, uint32_t length) {
        std::vector<uint8_t> out(length, 0xAA);
        EXPECT_EQ(length, s.Read(out.data(), length));
        return out;
    }
};

TEST_F(AudioSourceTest, WriteRefusesPacketsWithoutPayload) {
    auto s = Encoded();
    std::vector<uint8_t> seven = MakePacket(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, 40), {1});
    std::vector<uint8_t> six(seven.begin(), seven.begin() + 6);
    std::vector<uint8_t> extensionPastEnd = seven;
    extensionPastEnd[5] |= 0x20;   // one extension byte: the header takes the whole packet

    EXPECT_FALSE(s->Write(nullptr, 20));
    EXPECT_FALSE(Write(*s, six));
    EXPECT_FALSE(Write(*s, extensionPastEnd));
    EXPECT_EQ(1, CountLine("EncodedAudioSource Write Fail len:6"));
    EXPECT_EQ(1, CountLine("EncodedAudioSource Write Fail len:20"));
    EXPECT_EQ(1, CountLine("EncodedAudioSource Write Fail len:7"));
    EXPECT_TRUE(Write(*s, seven));

    EncodedAudioSource notStarted(1, false, 1);
    EXPECT_FALSE(Write(notStarted, seven)) << "no element pool before Start";
    std::vector<uint8_t> block(64);
    EXPECT_EQ(0u, notStarted.Read(block.data(), 64));
    EXPECT_EQ(0u, s->Read(nullptr, 64));
}

TEST_F(AudioSourceTest, HeaderLevelsAverageInPairs) {
    auto s = Encoded();
    uint32_t captureTime = 0;
    auto level = [&](uint8_t l, uint8_t version = 1) {
        auto p = MakePacket(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, 20, captureTime += 20, l), std::vector<uint8_t>(60));
        if (version == 0) p[0] &= 0xCF;
        ASSERT_TRUE(Write(*s, p));
    };
    level(40);
    EXPECT_EQ(0u, s->GetEnergy());
    level(61);
    EXPECT_EQ(50u, s->GetEnergy());
    level(90);
    EXPECT_EQ(50u, s->GetEnergy()) << "a third packet changes nothing";
    level(30);
    EXPECT_EQ(60u, s->GetEnergy());
    level(100, 0);
    EXPECT_EQ(0u, s->GetEnergy()) << "without a version-1 header the level meter answers, fresh at 0";
}

TEST_F(AudioSourceTest, AFortyMillisecondOpusPacketDecodesAndConverts) {
    struct Case {
        uint32_t outRate;
        uint16_t outChannels;
        uint32_t bytesPerPacket;
    };
    for (const Case& c : {Case{16000, 1, 1280}, Case{48000, 2, 7680}}) {
        m_log.Take();
        auto s = Encoded(c.outRate, c.outChannels);
        PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 2);
        ASSERT_TRUE(maker.ok());
        const auto p1 = maker.Next();
        ASSERT_EQ(6u + 2 * 60, p1.size()) << "two 60-byte Opus frames";
        ASSERT_TRUE(Write(*s, p1));
        ASSERT_TRUE(Write(*s, maker.Next()));

        const auto first = Read(*s, c.bytesPerPacket);
        const auto second = Read(*s, c.bytesPerPacket);
        const auto third = Read(*s, c.bytesPerPacket);
        EXPECT_FALSE(TailSilent(first)) << c.outRate;
        EXPECT_FALSE(TailSilent(second)) << c.outRate;
        // Two packets give exactly two reads of audio; the third is the underrun, bridged by the
        // codec's concealment.
        EXPECT_EQ(40u, s->GetReceiveCounters().stretchedMs) << c.outRate;
        EXPECT_EQ(2u, s->GetReceiveCounters().concealedFrames) << c.outRate;
        EXPECT_GT(RmsDbfs(PcmFromBytes(second.data(), second.size())), -30.0);
        EXPECT_EQ(1, CountLine("EncodedAudioSource CreateAudioACM sourceid:3, codecid:1, sample:16000, "
                                 "bitspersample:16, channels:1, duration:20, blockLen:60, br:24000"));
        uint32_t rate = 0, channels = 0;
        s->GetSourceFormat(&rate, &channels);
        EXPECT_EQ(16000u, rate);
        EXPECT_EQ(1u, channels);
    }
}

TEST_F(AudioSourceTest, PacketsThatCannotBeDecodedAreDroppedWithTheirLog) {
    struct Case {
        const char* what;
        uint8_t codec;
        uint32_t rate, durationMs, payload;
        const char* log;
    };
    const Case cases[] = {
        {"payload not a multiple of the frame", AUDIO_CODEC_OPUS, 16000, 40, 121,
         "EncReadData  mod blockSize fail stmid=9, sourceid=3, nDataLen=121, blocksize=60"},
        {"1 byte in 40 ms: no frame length", AUDIO_CODEC_OPUS, 16000, 40, 1,
         "EncReadData  mod blockSize fail stmid=9, sourceid=3, nDataLen=1, blocksize=0"},
        {"10 ms: half a frame", AUDIO_CODEC_OPUS, 16000, 10, 30,
         "EncReadData  mod blockSize fail stmid=9, sourceid=3, nDataLen=30, blocksize=60"},
        {"raw PCM has no decoder", AUDIO_CODEC_NONE, 16000, 20, 640,
         "EncReadData Create decoder fail stmid=9, sourceid=3, decoder=0"},
        {"unknown codec id", 9, 16000, 20, 60, "EncReadData Create decoder fail stmid=9, sourceid=3, decoder=9"},
        {"G.722.1 at a bit rate it lacks", AUDIO_CODEC_G7221, 16000, 20, 50,
         "EncReadData Create decoder fail stmid=9, sourceid=3, decoder=2"},
        {"highest codec id", 15, 48000, 20, 60, "EncReadData Create decoder fail stmid=9, sourceid=3, decoder=15"},
    };
    for (const Case& c : cases) {
        m_log.Take();
        auto s = Encoded();
        for (uint32_t queued = 0; queued < 80; queued += c.durationMs) {
            const auto p =
                MakePacket(HeaderOf(c.codec, c.rate, 1, c.durationMs, queued), std::vector<uint8_t>(c.payload, 0x5A));
            ASSERT_TRUE(Write(*s, p)) << c.what;
        }
        const auto block = Read(*s, 640);
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; })) << c.what;
        EXPECT_EQ(1, CountLine(c.log)) << c.what << "\n" << m_log.All();
    }
}

// The decoder is re-created at the first packet of another codec, rate or channel count: the
// audio after the switch is the new stream's tone, not what the old decoder makes of its bytes.
TEST_F(AudioSourceTest, AStreamSwitchingCodecOrFormatGetsANewDecoder) {
    struct Stream {
        uint8_t codec;
        int bitRate;
        uint32_t rate;
        uint8_t channels;
        double toneHz;
    };
    struct Case {
        const char* what;
        Stream before, after;
        const char* secondCreate;
    };
    const Case cases[] = {
        {"G.722.1 to Opus", {AUDIO_CODEC_G7221, 24000, 16000, 1, 440}, {AUDIO_CODEC_OPUS, 24000, 16000, 1, 1000},
         "codecid:1, sample:16000, bitspersample:16, channels:1, duration:20, blockLen:60"},
        {"Opus 16 kHz mono to 48 kHz stereo", {AUDIO_CODEC_OPUS, 24000, 16000, 1, 440},
         {AUDIO_CODEC_OPUS, 64000, 48000, 2, 1000},
         "codecid:1, sample:48000, bitspersample:16, channels:2, duration:20, blockLen:160"},
    };
    for (const Case& c : cases) {
        m_log.Take();
        auto s = Encoded(48000, 2);
        PacketMaker before(c.before.codec, c.before.bitRate, c.before.rate, c.before.channels, 1, c.before.toneHz);
        PacketMaker after(c.after.codec, c.after.bitRate, c.after.rate, c.after.channels, 1, c.after.toneHz);
        ASSERT_TRUE(before.ok() && after.ok()) << c.what;
        after.SetCaptureTime(1000 + 10 * 20);   // the sender's clock goes on through the switch
        Pcm firstPart, lastPart;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(Write(*s, i < 10 ? before.Next() : after.Next())) << c.what;
            if (i < 4) continue;   // 80 ms queued before play
            const auto block = Read(*s, 3840);
            ASSERT_FALSE(TailSilent(block)) << c.what << " read " << i;
            const Pcm left = ChannelOf(PcmFromBytes(block.data(), block.size()), 0);
            Pcm& part = i < 10 ? firstPart : lastPart;
            if ((i >= 6 && i < 10) || i >= 16) part.insert(part.end(), left.begin(), left.end());
        }
        EXPECT_NEAR(c.before.toneHz, DominantFrequency(firstPart, 48000), 30) << c.what;
        EXPECT_NEAR(c.after.toneHz, DominantFrequency(lastPart, 48000), 30) << c.what;
        EXPECT_EQ(2, m_log.Count("CreateAudioACM")) << c.what;
        EXPECT_EQ(1, m_log.Count(c.secondCreate)) << c.what << "\n" << m_log.All();
        EXPECT_EQ(0, m_log.Count("Decode failed")) << c.what;
    }
}

// A packet lost in the network leaves a hole the codec's own concealment fills in its place
// (Opus loss concealment, G.722.1 frame erasure); a codec without concealment leaves silence
// there. Play goes on without a short read, the play clock passes over the hole.
TEST_F(AudioSourceTest, ALostPacketIsConcealedInItsPlaceWithoutAStutter) {
    struct Case {
        const char* what;
        uint8_t codec;
        bool fake;        // the test coder standing in for G.722.1, which has no concealment
        bool audible;     // the concealed frame carries sound
    } cases[] = {
        {"Opus", AUDIO_CODEC_OPUS, false, true},
        {"G.722.1", AUDIO_CODEC_G7221, false, true},
        {"a coder without concealment", AUDIO_CODEC_G7221, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedFakeG7221> fake;
        if (c.fake) fake.emplace();
        auto s = Encoded();
        FakePlayClock clock;
        s->SetSyncTime(&clock);
        PacketMaker maker(c.codec, 24000, 16000, 1, 1);
        ASSERT_TRUE(maker.ok());
        for (int i = 0; i < 8; ++i) {
            const auto p = maker.Next();
            if (i != 4) ASSERT_TRUE(Write(*s, p));
        }
        std::vector<double> levels;
        for (int i = 0; i < 8; ++i) {
            const auto block = Read(*s, 640);
            levels.push_back(RmsDbfs(PcmFromBytes(block.data(), block.size())));
        }
        EXPECT_EQ((std::vector<uint32_t>{1000, 1020, 1040, 1060, 1100, 1120, 1140}), clock.sets);
        for (int i = 2; i < 8; ++i) {
            if (i == 4 && !c.audible) {
                EXPECT_LT(levels[i], -90.0) << "read " << i;
            } else {
                EXPECT_GT(levels[i], -30.0) << "read " << i;
            }
        }
        EXPECT_EQ(0u, s->GetStutterStart());
        const auto counters = s->GetReceiveCounters();
        EXPECT_EQ(c.audible ? 1u : 0u, counters.concealedFrames);
        EXPECT_EQ(c.audible ? 0u : 1u, counters.silencedFrames);
        EXPECT_EQ(0u, counters.late);
    }
}

// A stream of packets that cannot be decoded logs the first of them, not two lines each, and
// counts them all.
TEST_F(AudioSourceTest, UndecodablePacketsAreLoggedOnceAndCounted) {
    struct Case {
        const char* what;
        uint8_t codec;
        std::vector<uint8_t> payload;   // of a 40-ms packet
        const char* line;
    } cases[] = {
        // An Opus packet of code 3 claiming no frames is refused by the library.
        {"frames the decoder refuses", AUDIO_CODEC_OPUS, [] {
             std::vector<uint8_t> p(120, 0);
             p[0] = p[60] = 0x03;
             return p;
         }(), "ReadData Decode failed"},
        {"no decoder", 9, std::vector<uint8_t>(120, 1), "EncReadData Create decoder fail"},
        {"payload not a multiple of the frame", AUDIO_CODEC_OPUS, std::vector<uint8_t>(121, 1),
         "EncReadData  mod blockSize fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.Take();
        auto s = Encoded();
        for (uint32_t i = 0; i < 30; ++i) {
            ASSERT_TRUE(Write(*s, MakePacket(HeaderOf(c.codec, 16000, 1, 40, 1000 + 40 * i), c.payload)));
            Read(*s, 640);
            Advance(40);
        }
        EXPECT_EQ(1, m_log.Count(c.line)) << m_log.All();
        EXPECT_GE(s->GetReceiveCounters().undecodable, 10u);
    }
}

TEST_F(AudioSourceTest, EightShortReadsStartAStutterThatTheNextFullReadEndsAndReports) {
    auto s = Encoded();
    zmpeer::RecordingStatsReporter mds;
    s->StartCartonStats();
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 2);
    const uint32_t started = Now();
    ASSERT_TRUE(Write(*s, maker.Next()));
    ASSERT_TRUE(Write(*s, maker.Next()));
    EXPECT_FALSE(TailSilent(Read(*s, 1280)));
    EXPECT_FALSE(TailSilent(Read(*s, 1280)));
    // The buffer runs dry: the first 200 ms are bridged by concealment, then it rebuffers.
    for (uint32_t ms = 0; ms < RealTimeAudioSourceBuffer::kMaxStretchMs; ms += 40) Read(*s, 1280);
    EXPECT_EQ(RealTimeAudioSourceBuffer::kMaxStretchMs, s->GetReceiveCounters().stretchedMs);
    for (int i = 1; i <= 8; ++i) {
        Advance(10);
        EXPECT_TRUE(TailSilent(Read(*s, 1280)));
        if (i < 8) {
            EXPECT_EQ(0u, s->GetStutterStart()) << i;
        }
    }
    const uint32_t stutterStart = Now() - 80;
    EXPECT_EQ(stutterStart, s->GetStutterStart());

    Advance(started + 5000 - Now());
    // After 5 s without packets the start delay is at its top, 300 ms.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Write(*s, maker.Next()));
    EXPECT_EQ(0, m_log.Count("audiostuck"));
    EXPECT_FALSE(TailSilent(Read(*s, 1280)));
    EXPECT_EQ(0u, s->GetStutterStart());
    const uint32_t duration = Now() - stutterStart;
    EXPECT_EQ(1, m_log.Count("{\"title\":\"audiostuck\",\"stmid\":9,\"stuckcount\":1,\"stucktime\":" +
                             std::to_string(duration) + ",\"duration\":5000}"))
        << m_log.All();

    // A stutter in progress is cut at the report and goes on from then.
    for (int i = 0; i < 30 && s->GetStutterStart() == 0; ++i) Read(*s, 1280);
    const uint32_t second = s->GetStutterStart();
    ASSERT_NE(0u, second);
    Advance(300);
    EXPECT_EQ(E_FAIL, s->GetCartonStats(nullptr, &mds));
    EXPECT_EQ(E_FAIL, s->GetCartonStats("audio-9", nullptr));
    EXPECT_EQ(S_OK, s->GetCartonStats("audio-9", &mds));
    ASSERT_EQ(2u, mds.cartons.size());
    EXPECT_EQ("audio-9", mds.cartons[0].id);
    EXPECT_EQ(1, mds.cartons[0].mediaType);
    EXPECT_EQ(stutterStart, mds.cartons[0].start);
    EXPECT_EQ(duration, mds.cartons[0].duration);
    EXPECT_FALSE(mds.cartons[0].flag);
    EXPECT_EQ(second, mds.cartons[1].start);
    EXPECT_EQ(Now() - second, mds.cartons[1].duration);
    EXPECT_EQ(Now(), s->GetStutterStart());
    EXPECT_EQ(S_OK, s->GetCartonStats("audio-9", &mds));
    EXPECT_EQ(3u, mds.cartons.size()) << "only the part since the last report";
}

TEST_F(AudioSourceTest, AStutterEndingWithinFiveSecondsOfTheLastReportIsCountedInTheNext) {
    auto s = Encoded();
    const uint32_t started = Now();
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 2);
    uint32_t stuckTime = 0;
    for (uint32_t endAt : {1000u, 5000u}) {
        for (int i = 0; i < 40 && s->GetStutterStart() == 0; ++i) {
            Advance(10);
            Read(*s, 1280);
        }
        const uint32_t begun = s->GetStutterStart();
        ASSERT_NE(0u, begun);
        Advance(started + endAt - Now());
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(Write(*s, maker.Next()));
        EXPECT_FALSE(TailSilent(Read(*s, 1280)));
        EXPECT_EQ(0u, s->GetStutterStart());
        stuckTime += Now() - begun;
        if (endAt < 5000) {
            EXPECT_EQ(0, m_log.Count("audiostuck")) << m_log.All();
        }
    }
    EXPECT_EQ(1, m_log.Count("{\"title\":\"audiostuck\",\"stmid\":9,\"stuckcount\":2,\"stucktime\":" +
                             std::to_string(stuckTime) + ",\"duration\":5000}"))
        << m_log.All();
}

TEST_F(AudioSourceTest, OnlyARawSourceReportsEveryMinuteWithoutStutters) {
    RawAudioSource raw(5, false);
    const tWAVEFORMATEX f = Format(16000, 1);
    raw.SetInputFormat(&f);
    ASSERT_TRUE(raw.Start(&f, &m_pool));
    const auto block = PcmBytes(SineWave(440, 8000, 16000, 0.01));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Write(raw, block));
    auto s = Encoded();
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Write(*s, maker.Next()));

    for (int ms = 10; ms <= 61000; ms += 10) {
        Advance(10);
        ASSERT_TRUE(Write(raw, block));
        ASSERT_FALSE(TailSilent(Read(raw, 320))) << ms;
        if (ms % 20 == 0) {
            ASSERT_TRUE(Write(*s, maker.Next()));
            ASSERT_FALSE(TailSilent(Read(*s, 640))) << ms;
        }
    }
    EXPECT_EQ(1, m_log.Count("{\"title\":\"audiostuck\",\"scid\":5,\"stuckcount\":0,\"stucktime\":0,\"duration\":60000}"))
        << m_log.All();
    EXPECT_EQ(1, m_log.Count("audiostuck"));
    EXPECT_EQ(0, m_log.Count("Play Stop"));
    EXPECT_EQ(12, m_log.Count("\"title\":\"audiodec\",\"stmid\":9,\"sourceid\":3,\"codid\":1"))
        << "one decode record per 5 s";
}

TEST_F(AudioSourceTest, VolumeScalesEverySampleTowardZeroAndSaturates) {
    struct Case {
        int32_t volume;
        Pcm in, out;
    };
    const Case cases[] = {
        {40, {-3, 1000, 3, -32768}, {-1, 500, 1, -16384}},
        {80, {-3, 1000, 3, -32768}, {-3, 1000, 3, -32768}},
        {160, {30000, -30000, 7, -1}, {32767, -32768, 14, -2}},
        {0, {30000, -30000, 7, -1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RawAudioSource s(1, false);
        const tWAVEFORMATEX f = Format(16000, 1);
        s.SetInputFormat(&f);
        ASSERT_TRUE(s.Start(&f, &m_pool));
        s.SetVolume(c.volume);
        EXPECT_EQ(c.volume, s.GetVolume());
        Pcm block;
        for (int i = 0; i < 40; ++i) block.insert(block.end(), c.in.begin(), c.in.end());   // 10 ms
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(Write(s, PcmBytes(block)));
        const auto out = Read(s, 320);
        const Pcm got = PcmFromBytes(out.data(), out.size());
        EXPECT_EQ(c.out, Pcm(got.begin(), got.begin() + 4)) << c.volume;
        EXPECT_EQ(c.out, Pcm(got.end() - 4, got.end())) << c.volume;
    }
}

TEST_F(AudioSourceTest, ARawSourceConvertsToTheMixerFormat) {
    RawAudioSource s(1, false);
    const tWAVEFORMATEX in = Format(16000, 1);
    const tWAVEFORMATEX out = Format(48000, 2);
    const auto block = PcmBytes(SineWave(440, 8000, 16000, 0.02));
    EXPECT_FALSE(Write(s, block)) << "no input format yet";
    EXPECT_FALSE(s.Start(&out, &m_pool)) << "no input format yet";
    s.SetInputFormat(&in);
    EXPECT_FALSE(s.Start(nullptr, &m_pool));
    EXPECT_FALSE(s.Start(&out, nullptr));
    ASSERT_TRUE(s.Start(&out, &m_pool));
    EXPECT_FALSE(s.Write(block.data(), 30)) << "a first block below 1 ms fixes no duration";
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Write(s, block));   // 20 ms each: 80 ms
    Pcm left;
    for (int i = 0; i < 4; ++i) {
        const auto got = Read(s, 3840);
        ASSERT_FALSE(TailSilent(got)) << i;
        const Pcm l = ChannelOf(PcmFromBytes(got.data(), got.size()), 0);
        left.insert(left.end(), l.begin(), l.end());
    }
    EXPECT_NEAR(440.0, DominantFrequency(left, 48000), 20);
    EXPECT_TRUE(TailSilent(Read(s, 3840)));
    EXPECT_EQ(1, CountLine("RawAudioSource::Read Play Stop sourceid=1"));
    EXPECT_EQ(E_FAIL, s.StartRecvStats());
    EXPECT_EQ(E_FAIL, s.GetCartonStats("x", nullptr));
}

TEST_F(AudioSourceTest, ReadsOfAnyLengthAreFilled) {
    auto s = Encoded(48000, 2);
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 3);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(Write(*s, maker.Next()));   // 2.4 s
    const auto odd = Read(*s, 1281);
    EXPECT_FALSE(TailSilent(odd));
    const auto large = Read(*s, 300001);   // beyond the carry buffer
    EXPECT_FALSE(TailSilent(large));
    EXPECT_EQ(0, m_log.Count("too big"));
}

// The mixer's reads always offer the whole carry buffer; a smaller space still bounds what a
// packet's converted frames may write.
TEST_F(AudioSourceTest, ConvertedFramesNeverPassTheSpaceGiven) {
    struct Probe : EncodedAudioSource {
        Probe() : EncodedAudioSource(kSourceId, false, kStreamId) {}
        using EncodedAudioSource::ReadData;
    } s;
    const tWAVEFORMATEX out = Format(48000, 2);
    ASSERT_TRUE(s.Start(&out, &m_pool));
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 2);
    ASSERT_TRUE(Write(s, maker.Next()));
    // Exactly sized, so that a write past the space is caught under the address sanitizer.
    std::vector<uint8_t> dest(5000);
    uint32_t space = uint32_t(dest.size());
    ASSERT_TRUE(s.ReadData(dest.data(), &space));
    EXPECT_EQ(3840u, space) << "the first frame converted; the second does not fit";
    EXPECT_EQ(1, m_log.Count("frame too big for the space left, sourceid=3"));
}

TEST_F(AudioSourceTest, ReceiveStatisticsCoverTheTimeSinceTheLastCall) {
    auto s = Encoded();
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
    ASSERT_EQ(S_OK, s->StartRecvStats());
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Write(*s, maker.Next()));
    Advance(1000);
    Read(*s, 640);
    Read(*s, 640);
    uint32_t a = 7, b = 7, c = 7, d = 7;
    EXPECT_EQ(S_OK, s->GetRecvStats(&a, &b, nullptr, &d));
    EXPECT_EQ(7u, a) << "nothing is written when an output is missing";
    EXPECT_EQ(S_OK, s->GetRecvStats(&a, &b, &c, &d));
    EXPECT_EQ(6u, a) << "six packets in one second";
    EXPECT_EQ(2000u, b) << "four packets left at two decoded per second";
    EXPECT_EQ(0u, c);
    EXPECT_EQ(0u, d);
    EXPECT_EQ(S_OK, s->GetRecvStats(&a, &b, &c, &d));
    EXPECT_EQ(0u, a + b + c + d) << "a second call in the same millisecond";
    ASSERT_EQ(S_OK, s->StopRecvStats());
}

TEST_F(AudioSourceTest, TheRoundTripEchoCarriesThePlayOutDepth) {
    auto s = Encoded();
    FakeReversedCb cb;
    s->SetReversedDataCallback(&cb);
    ASSERT_EQ(S_OK, s->StartP2pRttStats(100, 0));
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Write(*s, maker.Next()));
    const uint32_t firstCapture = 1000;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) {
            ASSERT_TRUE(Write(*s, maker.Next()));
            Advance(20);
        }
        Read(*s, 640);
        EXPECT_EQ(i < 5 ? 0u : 1u, cb.echoes.size()) << i;
    }
    ASSERT_EQ(1u, cb.echoes.size());
    EXPECT_EQ(firstCapture + 5 * 20, cb.echoes[0].captureTime) << "the packet decoded 100 ms after the first";
    EXPECT_EQ(3u * 100 / 6, cb.echoes[0].bufferedMs) << "3 queued at 6 packets per 100 ms";
    EXPECT_EQ(-1, cb.echoes[0].value);

    ASSERT_EQ(S_OK, s->StopP2pRttStats());
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Write(*s, maker.Next()));
        Advance(20);
        Read(*s, 640);
    }
    EXPECT_EQ(1u, cb.echoes.size());
}

// The receive thread writes, the play thread reads, a control thread asks for levels and
// statistics and swaps the callback, all at once; every element goes back to the pool.
TEST_F(AudioSourceTest, WritesReadsAndControlCallsMayOverlap) {
    AudioBufferPool pool(8);
    auto s = std::make_unique<EncodedAudioSource>(kSourceId, false, kStreamId);
    const tWAVEFORMATEX out = Format(48000, 2);
    ASSERT_TRUE(s->Start(&out, &pool));
    s->StartRecvStats();
    s->StartCartonStats();
    s->StartP2pRttStats(1, 0);
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 50; ++i) packets.push_back(maker.Next(uint8_t(i)));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 20; ++round)
            for (const auto& p : packets) s->Write(p.data(), uint32_t(p.size()));
        done = true;
    });
    std::thread reader([&] {
        std::vector<uint8_t> block(1920);
        while (!done) s->Read(block.data(), uint32_t(block.size()));
        for (int i = 0; i < 2000; ++i) s->Read(block.data(), uint32_t(block.size()));
    });
    zmpeer::RecordingStatsReporter mds;
    FakeReversedCb cb[2];
    for (int i = 0; !done; ++i) {
        uint32_t a, b, c, d, rate, channels;
        s->GetEnergy();
        s->EnableCalEnergy(i % 2 == 0);
        s->GetRecvStats(&a, &b, &c, &d);
        s->GetCartonStats("a", &mds);
        s->GetSourceFormat(&rate, &channels);
        s->SetReversedDataCallback(&cb[i % 2]);
        s->SetVolume(40 + i % 80);
        Advance(1);
    }
    writer.join();
    reader.join();
    s->SetReversedDataCallback(nullptr);
    s.reset();
    // Every element is free again: the pool hands them all out without growing.
    std::vector<CAudioBuffer*> taken;
    const uint32_t total = pool.GetTotal();
    for (uint32_t i = 0; i < total; ++i) taken.push_back(pool.Alloc());
    EXPECT_EQ(total, pool.GetTotal());
    for (CAudioBuffer* e : taken) pool.Free(e);
}

}  // namespace
}  // namespace zmtest
