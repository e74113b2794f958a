#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/waudiofilter/EnergyFilter.h"
#include "ZODudu/waudiofilter/audiocodec/AudioCodecTable.h"
#include "tests/ZODudu/waudiofilter/ProcesserFixture.h"

namespace {

using audio_filter::AudioPacketHeader;
using audio_filter::AudioProcessParam;
using audio_filter::AudioStreamPacket;
using audio_filter::CAudioProcesser;
using zmtest::Pcm;
using zmtest::Switches;

class ProcesserTest : public zmtest::ProcesserTestBase {
protected:
    // Feeds `pcm` and returns whether a packet came out; the packet is in m_out[0..m_outLen).
    bool Feed(CAudioProcesser& p, const Pcm& pcm, uint32_t outSize = 4096) {
        m_in = zmtest::PcmBytes(pcm);
        m_out.assign(outSize, 0xEE);
        AudioStreamPacket pkt{m_in.data(), static_cast<uint32_t>(m_in.size()), 0, m_out.data(), outSize, -7};
        const bool ok = p.Process(&pkt);
        EXPECT_EQ(pkt.dwInUsed, m_in.size());
        m_outLen = pkt.nOutLen;
        if (!ok) EXPECT_EQ(pkt.nOutLen, 0);
        return ok;
    }
    uint32_t Get(CAudioProcesser& p, uint32_t id) {
        uint32_t v = 0xDEAD;
        EXPECT_TRUE(p.GetParam(id, &v, 4)) << id;
        return v;
    }
    AudioPacketHeader Header() {
        AudioPacketHeader h;
        uint32_t len = 0;
        EXPECT_TRUE(audio_filter::ReadAudioPacketHeader(m_out.data(), static_cast<uint32_t>(m_outLen), &h, &len));
        EXPECT_EQ(len, 6u);
        return h;
    }
    int DurationCode() const { return (m_out[5] >> 3) & 3; }

    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_out;
    int32_t m_outLen = 0;
};

Pcm Tone16k(double ms, double amp = 8000) { return zmtest::SineWave(440, amp, 16000, ms / 1000.0); }

// Adaptive start from 16-kHz mono input, then one 40-ms packet.
TEST_F(ProcesserTest, TheSwitchesChooseTheStreamOfAnAdaptiveStart) {
    struct Case {
        Switches sw;
        uint32_t codec, bitRate, channels, rate, codedLen;
    } cases[] = {
        {{false, false, false}, 2, 24000, 1, 16000, 60},
        {{true, false, false}, 1, 24000, 1, 16000, 60},     // row 11 before row 13
        {{true, true, true}, 1, 64000, 2, 48000, 160},      // row 20
        {{true, true, false}, 1, 32000, 2, 16000, 80},      // row 15, the first 16000 away from 48000
        {{true, false, true}, 1, 32000, 1, 48000, 80},      // row 16
        {{false, true, false}, 2, 24000, 1, 16000, 60},     // stereo and 48k need Opus
        {{false, false, true}, 2, 24000, 1, 16000, 60},
        {{false, true, true}, 2, 24000, 1, 16000, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opus " << c.sw.opus << " stereo " << c.sw.stereo << " 48k " << c.sw.k48);
        m_config.Apply(c.sw);
        CAudioProcesser p(m_config.get(), 0);
        EXPECT_EQ(p.UseOpus(), c.sw.opus);
        EXPECT_EQ(p.UseStereo(), c.sw.opus && c.sw.stereo);
        EXPECT_EQ(p.Use48K(), c.sw.opus && c.sw.k48);
        AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
        ASSERT_TRUE(p.Start(true, &param));
        EXPECT_EQ(Get(p, 4102), c.codec);
        EXPECT_EQ(Get(p, 4117), c.bitRate);
        EXPECT_EQ(Get(p, 4116), c.channels);
        EXPECT_EQ(Get(p, 4115), c.rate);
        EXPECT_EQ(p.GetInputBlockSize(), 640u);

        ASSERT_TRUE(Feed(p, Tone16k(40)));
        EXPECT_EQ(m_outLen, int32_t(2 * c.codedLen + 6));
        AudioPacketHeader h = Header();
        EXPECT_EQ(h.codecId, c.codec);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.durationMs, 40u);
        EXPECT_EQ(DurationCode(), 2);
    }
}

TEST_F(ProcesserTest, TheAdaptiveTableTakesTheNearestUsableRowAndTheEarlierOnATie) {
    struct Case {
        uint32_t request;
        Switches sw;
        int row;
    } cases[] = {
        {24000, {false, false, false}, 13},
        {10000, {false, false, false}, 1},    // 8000 and 12000 both 2000 away
        {6000, {false, false, false}, 1},     // the AMR-WB row is never used
        {1000000, {false, false, false}, 18},
        {24000, {true, false, false}, 11},
        {48000, {true, true, false}, 15},
        {48000, {true, false, true}, 16},
        {64000, {true, true, true}, 20},
        {90000, {true, true, true}, 20},      // 26000 against 38000
        {100000, {true, true, true}, 21},
        {0, {true, true, true}, 1},        // 8000 is nearer than Opus 12000
    };
    for (const auto& c : cases) {
        int row = -1;
        audio_filter::AudioStreamChoice choice{};
        ASSERT_TRUE(audio_filter::ChooseAdaptiveStream(c.request, c.sw.opus, c.sw.stereo, c.sw.k48, &choice, &row));
        EXPECT_EQ(row, c.row) << c.request << " opus " << c.sw.opus;
    }
}

TEST_F(ProcesserTest, AnAdaptiveBitRateChangeRebuildsTheStreamAndAboveSixtyFourKbitSendsSingleFrames) {
    m_config.Apply({true, true, true});
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));

    p.SetBitRate(90000);
    EXPECT_EQ(Get(p, 4117), 64000u);
    EXPECT_EQ(p.FramesPerPacket(), 2u);

    const uint32_t v = 100000;
    EXPECT_TRUE(p.SetParam(4117, &v, 4));
    EXPECT_EQ(Get(p, 4117), 128000u);
    EXPECT_EQ(Get(p, 4116), 2u);
    EXPECT_EQ(Get(p, 4115), 48000u);
    EXPECT_EQ(p.FramesPerPacket(), 1u);
    ASSERT_TRUE(Feed(p, Tone16k(20)));
    EXPECT_EQ(m_outLen, 320 + 6);
    EXPECT_EQ(Header().durationMs, 20u);
    EXPECT_EQ(DurationCode(), 1);

    p.SetBitRate(24000);   // back down to G.722.1-free Opus 24000 stereo 48 kHz (row 8)
    EXPECT_EQ(Get(p, 4117), 24000u);
    EXPECT_EQ(Get(p, 4116), 2u);
    EXPECT_EQ(p.FramesPerPacket(), 2u);
    EXPECT_FALSE(Feed(p, Tone16k(20)));
    ASSERT_TRUE(Feed(p, Tone16k(20)));
    EXPECT_EQ(m_outLen, 2 * 60 + 6);
}

TEST_F(ProcesserTest, ANonAdaptiveStreamKeepsItsFormatAndTakesTheNearestAllowedBitRate) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(1, Format(16000, 1), Format(16000, 1));
    ASSERT_TRUE(p.Start(false, &param));
    EXPECT_EQ(Get(p, 4117), 24000u);
    struct {
        uint32_t asked, got;
    } cases[] = {{20000, 24000}, {10000, 8000}, {40000, 32000}, {1, 8000}, {12001, 12000}};
    for (const auto& c : cases) {
        p.SetBitRate(c.asked);
        EXPECT_EQ(Get(p, 4117), c.got) << c.asked;
        EXPECT_EQ(Get(p, 4102), 1u);
        EXPECT_EQ(Get(p, 4115), 16000u);
    }
    EXPECT_FALSE(Feed(p, Tone16k(20)));
    ASSERT_TRUE(Feed(p, Tone16k(20)));
    EXPECT_EQ(m_outLen, 2 * 30 + 6);   // 12000 bit/s: 30-byte frames
}

// The G.722.1 coder runs at 24000 and 32000 bit/s only. A congested target whose table row or
// allowed rate it does not open is refused to the caller, logged once however often the
// controller repeats it, and the stream goes on at the lowest rate the coder opens: 2 s of
// voice give 50 packets, none lost to a closed encoder.
TEST_F(ProcesserTest, ACongestedTargetTheCoderDoesNotOpenIsRefusedAndPacketsKeepFlowing) {
    struct Case {
        bool adaptive;
        uint32_t before;   // the rate asked first (taken)
        uint32_t target;   // the congested one
        uint32_t runs;     // the rate the stream runs at afterwards
        bool changes;      // the stream moved to `runs`
    } cases[] = {
        {true, 24000, 8000, 24000, false},    // row 1
        {true, 24000, 12000, 24000, false},   // row 4
        {true, 24000, 6000, 24000, false},    // the AMR-WB row is never used: row 1
        {true, 32000, 8000, 24000, true},     // from row 18 down to the lowest rate that opens
        {false, 32000, 12000, 24000, true},   // not adaptive: the allowed 12000, then 24000
        {false, 24000, 8000, 24000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adaptive " << c.adaptive << " " << c.before << " -> " << c.target);
        m_log.Take();
        CAudioProcesser p(m_config.get(), 0);   // no switches: G.722.1 only
        AudioProcessParam param =
            c.adaptive ? Param(0, Format(16000, 1), tWAVEFORMATEX{}) : Param(2, Format(16000, 1), Format(16000, 1));
        ASSERT_TRUE(p.Start(c.adaptive, &param));
        EXPECT_TRUE(p.SetParam(4117, &c.before, 4));
        EXPECT_EQ(Get(p, 4117), c.before);
        EXPECT_TRUE(Feed(p, Tone16k(40)));   // the stream runs before the congestion

        int packets = 0;
        for (int ms = 0; ms < 2000; ms += 20) {
            if (ms % 200 == 0) { EXPECT_FALSE(p.SetParam(4117, &c.target, 4)) << ms; }   // the controller repeats
            WBASELIB::TestClock::Advance(20);
            if (Feed(p, Tone16k(20))) {
                ++packets;
                EXPECT_EQ(m_outLen, int32_t(2 * c.runs / 400 + 6));
                EXPECT_EQ(Header().codecId, 2u);
            }
        }
        EXPECT_EQ(packets, 50);
        EXPECT_EQ(Get(p, 4117), c.runs);
        EXPECT_EQ(Get(p, 4102), 2u);
        EXPECT_EQ(m_log.Count("refused"), 1);
        EXPECT_EQ(m_log.Count("Encode audio failed"), 0);
        // A rate the coder runs at is taken again at once.
        const uint32_t back = 32000;
        EXPECT_TRUE(p.SetParam(4117, &back, 4));
        EXPECT_EQ(Get(p, 4117), 32000u);
    }

    // With Opus usable, the next row after a refused G.722.1 row is Opus at 12000: a congested
    // Opus stream stays there instead of climbing to G.722.1 at 24000.
    m_config.Apply({true, false, false});
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    EXPECT_TRUE(p.SetBitRate(12000));   // row 2
    EXPECT_FALSE(p.SetBitRate(8000));   // row 1 refused
    EXPECT_EQ(Get(p, 4102), 1u);
    EXPECT_EQ(Get(p, 4117), 12000u);
    EXPECT_TRUE(p.SetBitRate(24000));
    EXPECT_FALSE(p.SetBitRate(7000));   // from Opus 24000 down to Opus 12000
    EXPECT_EQ(Get(p, 4102), 1u);
    EXPECT_EQ(Get(p, 4117), 12000u);
    WBASELIB::TestClock::Advance(40);
    ASSERT_TRUE(Feed(p, Tone16k(40)));
    EXPECT_EQ(m_outLen, 2 * 30 + 6);
}

// Rates that are no bit rate for the stream are refused and the running encoder is kept: 0 in
// any mode, a network target beyond the congestion controller's ceiling, and a coder rate above
// what the stream's coder runs at.
TEST_F(ProcesserTest, ABitRateOfZeroOrAboveTheMaximumIsRefusedAndTheEncoderKept) {
    struct Case {
        bool adaptive;
        uint8_t codec;
        uint32_t runs;
        uint32_t wild;
    } cases[] = {
        {true, 0, 24000, 0},
        {true, 0, 24000, 10000001},
        {true, 0, 24000, 0xFFFFFFFFu},
        {false, 2, 32000, 0},
        {false, 2, 32000, 32001},
        {false, 1, 24000, 0},
        {false, 1, 24000, 510001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adaptive " << c.adaptive << " codec " << int(c.codec) << " " << c.wild);
        m_log.Take();
        CAudioProcesser p(m_config.get(), 0);
        AudioProcessParam param = c.adaptive ? Param(0, Format(16000, 1), tWAVEFORMATEX{})
                                             : Param(c.codec, Format(16000, 1), Format(16000, 1));
        ASSERT_TRUE(p.Start(c.adaptive, &param));
        EXPECT_FALSE(p.SetParam(4117, &c.wild, 4));
        EXPECT_FALSE(p.SetBitRate(c.wild));
        EXPECT_EQ(Get(p, 4117), c.runs);
        EXPECT_EQ(m_log.Count("refused: out of range"), 1);
        ASSERT_TRUE(Feed(p, Tone16k(40)));
        EXPECT_EQ(m_outLen, int32_t(2 * c.runs / 400 + 6));
    }
    // A high network target is no fault: the table's top row serves it.
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    EXPECT_TRUE(p.SetBitRate(10000000));
    EXPECT_EQ(Get(p, 4117), 32000u);
}

// Packets carry consecutive capture times, also when the processing thread gets to their audio
// late and in a burst, or when the input's sample clock runs apart from the local clock; after
// a long stop of the input the clock takes over again.
TEST_F(ProcesserTest, CaptureTimesFollowTheAudioWithoutHolesOrOverlaps) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    std::vector<uint32_t> stamps;
    auto feed = [&](double ms) {
        if (Feed(p, Tone16k(ms))) stamps.push_back(Header().captureTime);
    };
    feed(40);
    const uint32_t first = WBASELIB::timeGetTime() - 40;
    // A burst: three packets of audio handled at one instant.
    for (int i = 0; i < 3; ++i) feed(40);
    // The input runs 10 % slow against the clock: 40 ms of audio every 44 ms.
    for (int i = 0; i < 20; ++i) {
        WBASELIB::TestClock::Advance(44);
        feed(40);
    }
    ASSERT_EQ(24u, stamps.size());
    EXPECT_EQ(first, stamps[0]);
    for (size_t i = 1; i < stamps.size(); ++i) {
        const int32_t step = int32_t(stamps[i] - stamps[i - 1]);
        EXPECT_GE(step, 30) << i;   // never more than a quarter of a packet of overlap or hole
        EXPECT_LE(step, 50) << i;
    }
    // Followed the clock through the burst and the drift.
    EXPECT_LE(std::abs(int32_t(WBASELIB::timeGetTime() - 40 - stamps.back())), 10);
    // Input stops for a second: the next packet is stamped by the clock.
    WBASELIB::TestClock::Advance(1000);
    feed(40);
    EXPECT_EQ(WBASELIB::timeGetTime() - 40, stamps.back());
}

// A congestion controller changes the rate while the stamps run ahead of the clock (audio
// handled in a burst): the stream is rebuilt, and the packets after it go on from where the
// last one ended instead of being stamped back over audio already sent.
TEST_F(ProcesserTest, CaptureTimesGoOnThroughABitRateChange) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    std::vector<uint32_t> stamps;
    auto feed = [&](double ms) {
        if (Feed(p, Tone16k(ms))) stamps.push_back(Header().captureTime);
    };
    for (int i = 0; i < 4; ++i) feed(40);   // a burst: 160 ms of audio at one instant
    ASSERT_TRUE(p.SetBitRate(32000));
    for (int i = 0; i < 6; ++i) {
        WBASELIB::TestClock::Advance(40);
        feed(40);
    }
    ASSERT_EQ(10u, stamps.size());
    for (size_t i = 1; i < stamps.size(); ++i) {
        const int32_t step = int32_t(stamps[i] - stamps[i - 1]);
        EXPECT_GE(step, 30) << i;
        EXPECT_LE(step, 50) << i;
    }
}

TEST_F(ProcesserTest, HalfAPacketIsKeptAndTheNextHalfMakesAFortyMillisecondPacket) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    Pcm tone = Tone16k(40, 12000);
    Pcm first(tone.begin(), tone.begin() + 320), second(tone.begin() + 320, tone.end());
    EXPECT_FALSE(Feed(p, first));
    WBASELIB::TestClock::Advance(20);
    ASSERT_TRUE(Feed(p, second));
    const uint32_t now = WBASELIB::timeGetTime();
    ASSERT_EQ(m_outLen, 126);
    EXPECT_EQ(m_out[126], 0xEE);   // nothing past the packet

    audio_filter::CEnergyFilter meter;
    meter.Init();
    int level = 0;
    std::vector<uint8_t> bytes = zmtest::PcmBytes(tone);
    for (int b = 0; b < 4; ++b) level = std::max(level, meter.GetEnergy(bytes.data() + b * 320, 320));
    ASSERT_GT(level, 0);

    AudioPacketHeader h = Header();
    EXPECT_EQ(h.codecId, 2);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.sampleRate, 16000u);
    EXPECT_EQ(h.channels, 1);
    EXPECT_EQ(h.energy, level);
    EXPECT_EQ(h.captureTime, (now - 40) & audio_filter::kAudioTimeMask);
    EXPECT_EQ(p.GetEnergy(), level);

    // The payload is the coder's two frames of the same audio.
    void* enc = AudioEnc_Create(2, 24000, 16000, 16, 1);
    ASSERT_NE(enc, nullptr);
    uint8_t coded[120];
    for (int j = 0; j < 2; ++j) {
        AudioStreamPacket e{bytes.data() + j * 640, 640, 0, coded + j * 60, 60, 0};
        ASSERT_TRUE(AudioEnc_Encode(enc, &e));
    }
    AudioEnc_Close(enc);
    EXPECT_EQ(std::memcmp(m_out.data() + 6, coded, 120), 0);
}

TEST_F(ProcesserTest, StartRefusesFormatsAndPairsItCannotServe) {
    struct Case {
        const char* name;
        bool adaptive;
        uint8_t codec;
        tWAVEFORMATEX in, out;
    };
    tWAVEFORMATEX eightBit = Format(16000, 1);
    eightBit.wBitsPerSample = 8;
    tWAVEFORMATEX threeCh = Format(16000, 1);
    threeCh.nChannels = 3;
    const Case cases[] = {
        {"22050 Hz input", true, 0, Format(22050, 1), {}},
        {"3-channel input", true, 0, threeCh, {}},
        {"8-bit input", true, 0, eightBit, {}},
        {"G.722.1 at 48 kHz", false, 2, Format(16000, 1), Format(48000, 1)},
        {"G.722.1 stereo", false, 2, Format(16000, 1), Format(16000, 2)},
        {"Opus at 44.1 kHz", false, 1, Format(16000, 1), Format(44100, 1)},
        {"AMR-WB (no encoder)", false, 3, Format(16000, 1), Format(16000, 1)},
        {"unknown codec", false, 9, Format(16000, 1), Format(16000, 1)},
        {"22050 Hz output", false, 0, Format(16000, 1), Format(22050, 1)},
    };
    for (const Case& c : cases) {
        CAudioProcesser p(m_config.get(), 0);
        AudioProcessParam param = Param(c.codec, c.in, c.out);
        EXPECT_FALSE(p.Start(c.adaptive, &param)) << c.name;
        EXPECT_FALSE(Feed(p, Tone16k(40))) << c.name;
    }
    CAudioProcesser p(m_config.get(), 0);
    EXPECT_FALSE(p.Start(true, nullptr));
    EXPECT_EQ(m_log.Count("ERR:AudioEnc_Create failed,codecid = 3.\n"), 1);
    EXPECT_EQ(m_log.Count("Encode audio failed"), 0);   // a processer that did not start takes no audio
}

TEST_F(ProcesserTest, AnOutputBufferTooSmallForThePacketDropsItsFrames) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    EXPECT_FALSE(Feed(p, Tone16k(40), 125));
    EXPECT_FALSE(Feed(p, Tone16k(20)));   // the dropped frames are gone: 20 ms is short again
    EXPECT_TRUE(Feed(p, Tone16k(20), 126));
    EXPECT_EQ(m_outLen, 126);

    AudioStreamPacket nullOut{m_in.data(), static_cast<uint32_t>(m_in.size()), 0, nullptr, 4096, 0};
    EXPECT_FALSE(p.Process(&nullOut));
    EXPECT_FALSE(p.Process(nullptr));
}

// An encoder that writes one byte short of the frame.
class ShortEncoder : public audio_filter::IAudioEncoder {
public:
    bool Open(audio_filter::AudioCodecInfo* info) override { return (m_len = info->nBitRate / 400) > 0; }
    void Close() override {}
    bool Encode(AudioStreamPacket* p) override {
        std::memset(p->pOutData, 1, m_len - 1);
        p->nOutLen = m_len - 1;
        return true;
    }
    int m_len = 0;
};

TEST_F(ProcesserTest, FramesAnEncoderCodesToTheWrongLengthAreDropped) {
    const audio_filter::AudioCodecRow row{"short", &audio_filter::NewAudioEncoder<ShortEncoder>, nullptr, false};
    ASSERT_TRUE(audio_filter::ReplaceAudioCodecRowForTest(2, &row));
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    const bool started = p.Start(true, &param);
    const bool made = started && Feed(p, Tone16k(40));
    audio_filter::ReplaceAudioCodecRowForTest(2, nullptr);
    EXPECT_TRUE(started);
    EXPECT_FALSE(made);
    EXPECT_FALSE(Feed(p, Tone16k(20)));   // the frames were dropped, not kept
}

TEST_F(ProcesserTest, RawPcmPacketsCarryAllTheAccumulatedFramesAndRefuseABitRate) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(48000, 2), Format(16000, 1));
    ASSERT_TRUE(p.Start(false, &param));
    EXPECT_EQ(Get(p, 4117), 256000u);
    EXPECT_EQ(Get(p, 4102), 0u);
    EXPECT_EQ(p.GetInputBlockSize(), 3840u);
    const uint32_t v = 24000;
    EXPECT_FALSE(p.SetParam(4117, &v, 4));
    EXPECT_EQ(Get(p, 4117), 256000u);

    Pcm in = zmtest::SineWave(440, 8000, 48000, 0.060, 2);
    ASSERT_TRUE(Feed(p, in));
    EXPECT_EQ(m_outLen, 3 * 640 + 6);
    EXPECT_EQ(Header().durationMs, 60u);
    EXPECT_EQ(Header().codecId, 0);
    Pcm out = zmtest::PcmFromBytes(m_out.data() + 6, 3 * 640);
    EXPECT_NEAR(zmtest::DominantFrequency(out, 16000), 440, 5);
    EXPECT_NEAR(zmtest::RmsDbfs(out), zmtest::RmsDbfs(zmtest::ChannelOf(in, 0)), 1.0);
}

TEST_F(ProcesserTest, ParametersAnswerOnlyTheirIdsWithFourByteValues) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(1, Format(16000, 1), Format(48000, 2));
    ASSERT_TRUE(p.Start(false, &param));
    EXPECT_EQ(Get(p, 4104), 1u);
    EXPECT_EQ(Get(p, 4102), 1u);
    EXPECT_EQ(Get(p, 4115), 48000u);
    EXPECT_EQ(Get(p, 4116), 2u);
    EXPECT_EQ(Get(p, 4117), 64000u);
    EXPECT_EQ(Get(p, 4099), 0u);
    uint32_t v = 1;
    for (uint32_t size : {0u, 3u, 5u, 8u}) {
        EXPECT_FALSE(p.SetParam(4099, &v, size)) << size;
        EXPECT_FALSE(p.GetParam(4104, &v, size)) << size;
    }
    EXPECT_FALSE(p.SetParam(4099, nullptr, 4));
    EXPECT_FALSE(p.GetParam(4104, nullptr, 4));
    for (uint32_t id : {4102u, 4104u, 4115u, 4116u, 4098u, 4118u}) EXPECT_FALSE(p.SetParam(id, &v, 4)) << id;
    for (uint32_t id : {4105u, 4098u, 4118u}) EXPECT_FALSE(p.GetParam(id, &v, 4)) << id;
    EXPECT_TRUE(p.SetParam(4099, &v, 4));
    EXPECT_EQ(Get(p, 4099), 1u);
    EXPECT_EQ(m_log.Count("Enable VAD 1.\n"), 1);
}

TEST_F(ProcesserTest, SendStatisticsAndTheEncodeLogCoverWhatWasSent) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    uint32_t avg = 7, max = 7, kbps = 7;
    EXPECT_EQ(p.GetSendStats(0, nullptr, &max, &kbps), int(0x80004005));
    const uint32_t t0 = WBASELIB::timeGetTime();
    EXPECT_EQ(p.StartSendStats(t0), 0);
    EXPECT_EQ(p.GetSendStats(t0 + 1000, &avg, &max, &kbps), 0);   // no packet yet: nothing written
    EXPECT_EQ(avg, 7u);

    for (int i = 0; i < 125; ++i) {   // 5 s of 40-ms packets
        ASSERT_TRUE(Feed(p, Tone16k(40)));
        WBASELIB::TestClock::Advance(40);
    }
    EXPECT_EQ(m_log.Count("audioenc"), 0);
    ASSERT_TRUE(Feed(p, Tone16k(40)));
    ASSERT_EQ(m_log.Count("audioenc"), 1);
    const std::string all = m_log.All();
    const int level = p.GetEnergy();
    const std::string expect = "{\"title\":\"audioenc\",\"codid\":2,\"encbr\":" + std::to_string(126 * 126 * 8 / 5000) +
                               ",\"aveng\":" + std::to_string(level) + "}";
    EXPECT_NE(all.find(expect), std::string::npos) << all;

    EXPECT_EQ(p.GetSendStats(t0, &avg, &max, &kbps), 0);   // no time passed: nothing written
    EXPECT_EQ(kbps, 7u);
    EXPECT_EQ(p.GetSendStats(t0 + 5000, &avg, &max, &kbps), 0);
    EXPECT_EQ(kbps, 126u * 126 * 8 / 5000);
    EXPECT_LE(avg, max);
    EXPECT_EQ(p.GetSendStats(t0 + 6000, &avg, &max, &kbps), 0);   // counters restarted
    EXPECT_EQ(kbps, 126u * 126 * 8 / 5000);
    EXPECT_EQ(p.StopSendStats(), 0);
    ASSERT_TRUE(Feed(p, Tone16k(40)));
    kbps = 7;
    EXPECT_EQ(p.GetSendStats(t0 + 9000, &avg, &max, &kbps), 0);
    EXPECT_EQ(kbps, 7u);
}

TEST_F(ProcesserTest, AfterFiveSecondsWithoutVoiceNothingIsSentUntilTheNextVoicedFrame) {
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    const uint32_t on = 1;
    ASSERT_TRUE(p.SetParam(4099, &on, 4));
    const Pcm silence(640, 0);
    // Frames 1..250 are sent (the 250th packet's first frame is still inside the run).
    int packets = 0;
    while (packets < 1000 && Feed(p, silence)) ++packets;
    EXPECT_EQ(packets, 125);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(Feed(p, silence));
    const Pcm noise = zmtest::WhiteNoise(640, 12000, 7);
    ASSERT_TRUE(Feed(p, noise));
    EXPECT_TRUE(Feed(p, silence));   // a new run starts from the voiced frame

    const uint32_t off = 0;
    ASSERT_TRUE(p.SetParam(4099, &off, 4));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(Feed(p, silence)) << i;
}

// The detector judges the stream's own format: one channel of a stereo stream, and the rate the
// stream has after a start or a change, whenever it was switched on.
TEST_F(ProcesserTest, SilenceIsFoundInStereoAndAfterTheStreamFormatChanges) {
    struct Case {
        Switches sw;
        bool vadBeforeStart;
        uint32_t rate, channels;
    } cases[] = {
        {{true, true, true}, false, 48000, 2},
        {{true, false, true}, true, 48000, 1},
        {{true, true, false}, true, 16000, 2},
    };
    const uint32_t on = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch");
        m_config.Apply(c.sw);
        CAudioProcesser p(m_config.get(), 0);
        if (c.vadBeforeStart) ASSERT_TRUE(p.SetParam(4099, &on, 4));
        AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
        ASSERT_TRUE(p.Start(true, &param));
        if (!c.vadBeforeStart) ASSERT_TRUE(p.SetParam(4099, &on, 4));
        ASSERT_EQ(Get(p, 4115), c.rate);
        ASSERT_EQ(Get(p, 4116), c.channels);
        const Pcm silence(640, 0);
        int packets = 0;
        while (packets < 1000 && Feed(p, silence)) ++packets;
        EXPECT_EQ(packets, 125);
    }
    // A change of rate mid-stream: Opus 48 kHz stereo down to 16 kHz mono Opus.
    m_config.Apply({true, true, true});
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    ASSERT_TRUE(p.SetParam(4099, &on, 4));
    p.SetBitRate(12000);
    ASSERT_EQ(Get(p, 4115), 16000u);
    ASSERT_EQ(Get(p, 4116), 1u);
    const Pcm silence(640, 0);
    int packets = 0;
    while (packets < 1000 && Feed(p, silence)) ++packets;
    EXPECT_EQ(packets, 125);
}

TEST_F(ProcesserTest, APitchShiftOfAnOctaveDoublesTheFrequency) {
    for (int shift : {12, -12}) {
        CAudioProcesser p(m_config.get(), 0);
        AudioProcessParam param = Param(0, Format(16000, 1), Format(16000, 1));
        ASSERT_TRUE(p.Start(false, &param));
        const uint32_t v = static_cast<uint32_t>(shift);
        ASSERT_TRUE(p.SetParam(4105, &v, 4));
        EXPECT_EQ(m_log.Count("SetChangePitch " + std::to_string(shift) + ".\n"), 1);
        const Pcm tone = zmtest::SineWave(300, 10000, 16000, 2.0);
        Pcm out;
        for (size_t i = 0; i + 320 <= tone.size(); i += 320) {
            ASSERT_TRUE(Feed(p, Pcm(tone.begin() + i, tone.begin() + i + 320)));
            ASSERT_EQ(m_outLen, 646);
            Pcm frame = zmtest::PcmFromBytes(m_out.data() + 6, 640);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        const Pcm tail(out.end() - 16000, out.end());
        const double expected = shift > 0 ? 600 : 150;
        EXPECT_NEAR(zmtest::DominantFrequency(tail, 16000), expected, expected * 0.03) << shift;

        const uint32_t zero = 0;
        ASSERT_TRUE(p.SetParam(4105, &zero, 4));
        ASSERT_TRUE(Feed(p, Pcm(tone.begin(), tone.begin() + 320)));
        EXPECT_EQ(std::memcmp(m_out.data() + 6, zmtest::PcmBytes(Pcm(tone.begin(), tone.begin() + 320)).data(), 640), 0);
    }
}

// Under TSan: bit-rate changes from two other threads while packets are made. A hundred changes
// each: changers spinning until the packets were made kept the lock from the processing thread
// for up to two minutes under TSan.
TEST_F(ProcesserTest, BitRateChangesFromOtherThreadsWhileProcessing) {
    m_config.Apply({true, true, true});
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    std::atomic<bool> stop{false};
    auto change = [&](int first) {
        const uint32_t rates[] = {24000, 64000, 128000, 16000, 32000};
        for (int i = first; i < first + 100 && !stop.load(); ++i) {
            p.SetBitRate(rates[i % 5]);
            std::this_thread::yield();
        }
    };
    std::thread changer(change, 0), secondChanger(change, 2);
    Pcm tone = Tone16k(20);
    int packets = 0;
    for (int i = 0; i < 200; ++i) {
        if (Feed(p, tone)) {
            ++packets;
            AudioPacketHeader h = Header();
            EXPECT_EQ(h.codecId, 1);
            EXPECT_EQ(uint32_t(m_outLen - 6) % (h.durationMs / 20), 0u);
        }
    }
    stop = true;
    changer.join();
    secondChanger.join();
    EXPECT_GT(packets, 0);
}

// A congestion controller on another thread swinging its target between rates the coder opens
// and rates it does not, while packets are made: every packet comes out (the stream never
// changes, so no audio is dropped with a rebuilt converter) and decodes to the voice, every
// refusal is answered false, and each refused stream is logged once however the targets
// alternate.
TEST_F(ProcesserTest, ATargetSwingingBetweenRefusedAndRunningRatesKeepsEveryPacketAndLogsEachRefusalOnce) {
    struct Case {
        const char* what;
        Switches sw;
        bool adaptive;
        uint8_t codec;        // of a fixed stream
        uint32_t storm[4];    // the targets, in turn
        bool taken[4];        // answered true
        uint8_t runsCodec;
        uint32_t runsRate;
        int refusals;         // refused streams, logged once each
    } cases[] = {
        {"G.722.1 adaptive", {false, false, false}, true, 0, {8000, 24000, 12000, 24000}, {false, true, false, true}, 2, 24000, 2},
        {"G.722.1 fixed", {false, false, false}, false, 2, {8000, 12000, 24000, 12000}, {false, false, true, false}, 2, 24000, 2},
        {"Opus adaptive", {true, false, false}, true, 0, {8000, 12000, 8000, 12000}, {false, true, false, true}, 1, 12000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_config.Apply(c.sw);
        CAudioProcesser p(m_config.get(), 0);
        AudioProcessParam param = c.adaptive ? Param(0, Format(16000, 1), tWAVEFORMATEX{})
                                             : Param(c.codec, Format(16000, 1), Format(16000, 1));
        ASSERT_TRUE(p.Start(c.adaptive, &param));
        EXPECT_TRUE(p.SetBitRate(c.runsRate));
        ASSERT_EQ(Get(p, 4117), c.runsRate);
        m_log.Take();
        std::atomic<bool> stop{false};
        std::atomic<int> wrongAnswers{0}, calls{0};
        std::thread controller([&] {
            for (int i = 0; !stop.load(); ++i) {
                const uint32_t rate = c.storm[i % 4];
                if (p.SetParam(4117, &rate, 4) != c.taken[i % 4]) ++wrongAnswers;
                ++calls;
                std::this_thread::yield();
            }
        });
        void* decoder = AudioDec_Create(c.runsCodec, int(c.runsRate), 16000, 16, 1);
        ASSERT_NE(decoder, nullptr);
        const Pcm voice = Tone16k(4000);
        Pcm decoded;
        int packets = 0;
        for (size_t at = 0; at + 320 <= voice.size(); at += 320) {
            while (calls.load() < int(at / 320)) std::this_thread::yield();   // the storm keeps up
            if (!Feed(p, Pcm(voice.begin() + long(at), voice.begin() + long(at + 320)))) continue;
            ++packets;
            const AudioPacketHeader h = Header();
            EXPECT_EQ(h.codecId, c.runsCodec);
            const uint32_t frameLen = uint32_t(m_outLen - 6) / 2;
            for (uint32_t f = 0; f < 2; ++f) {
                std::vector<uint8_t> pcm(4096);
                AudioStreamPacket d{m_out.data() + 6 + f * frameLen, frameLen, 0, pcm.data(), uint32_t(pcm.size()), 0};
                ASSERT_TRUE(AudioDec_Decode(decoder, &d, 0));
                ASSERT_EQ(d.nOutLen, 640);
                for (int k = 0; k < 320; ++k) decoded.push_back(int16_t(pcm[2 * k] | (pcm[2 * k + 1] << 8)));
            }
        }
        stop = true;
        controller.join();
        AudioEnc_Close(decoder);   // closes a decoder too
        EXPECT_EQ(packets, 100) << "4 s of voice in 40-ms packets";
        EXPECT_EQ(wrongAnswers.load(), 0);
        EXPECT_EQ(Get(p, 4117), c.runsRate);
        EXPECT_EQ(m_log.Count("refused"), c.refusals);
        EXPECT_EQ(m_log.Count("Encode audio failed"), 0);
        // The coder's delay aside, what was sent is what plays.
        EXPECT_GT(zmtest::CorrelationAt(voice, decoded, zmtest::FindLag(voice, decoded, 40), 1600), 0.9);
    }
}

// A shift far outside what a voice changer uses made the pitch changer stall (+200) or read
// past its buffers (-1000); such a shift is refused and the current one stays.
TEST_F(ProcesserTest, APitchShiftBeyondFiveOctavesIsRefusedAndTheStreamGoesOn) {
    struct Case {
        int32_t shift;
        bool taken;
    } cases[] = {{60, true}, {-60, true}, {61, false}, {-61, false}, {200, false},
                 {-1000, false}, {INT32_MAX, false}, {INT32_MIN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        CAudioProcesser p(m_config.get(), 0);
        AudioProcessParam param = Param(1, Format(48000, 2), Format(48000, 2));
        ASSERT_TRUE(p.Start(false, &param));
        const uint32_t three = 3;
        ASSERT_TRUE(p.SetParam(4105, &three, 4));
        const uint32_t v = static_cast<uint32_t>(c.shift);
        ASSERT_EQ(p.SetParam(4105, &v, 4), c.taken);
        EXPECT_EQ(m_log.Count("SetChangePitch " + std::to_string(c.shift) + ".\n"), c.taken ? 1 : 0);
        const Pcm tone = zmtest::SineWave(300, 10000, 48000, 0.02, 2);
        int packets = 0;
        for (int i = 0; i < 20; ++i) packets += Feed(p, tone, 8192) ? 1 : 0;
        EXPECT_EQ(packets, 10);
        EXPECT_EQ(m_outLen, 2 * 160 + 6);
    }
}

// Input arrives in blocks of any number of samples, a long stretch at once or as a length
// without data: none of it is lost, and no packet runs past the output buffer. Blocks the
// resampler would refuse whole (above ~16 kB of its output) were lost before.
TEST_F(ProcesserTest, InputOfAnySizeIsTakenWholeAndPacketsStayInTheirBuffer) {
    for (uint32_t rate : {8000u, 44100u, 48000u})
        for (uint16_t ch : {1, 2}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << ch << " channels");
            CAudioProcesser p(m_config.get(), 0);
            AudioProcessParam param = Param(1, Format(rate, ch), Format(48000, 2));
            ASSERT_TRUE(p.Start(false, &param));
            const uint32_t on = 1, shift = 3;
            ASSERT_TRUE(p.SetParam(4099, &on, 4));
            ASSERT_TRUE(p.SetParam(4105, &shift, 4));
            const Pcm tone = zmtest::SineWave(440, 8000, rate, 1.0, ch);
            std::vector<uint8_t> in = zmtest::PcmBytes(tone);
            constexpr uint32_t kOut = 326, kGuard = 32;
            std::vector<uint8_t> out(kOut + kGuard, 0xEE);
            size_t pos = 0;
            int packets = 0;
            for (uint32_t step = 1; pos < in.size(); step = step * 7 % 3001 + 1) {
                const uint32_t n = static_cast<uint32_t>(std::min<size_t>(step * 2u * ch, in.size() - pos));
                AudioStreamPacket pkt{in.data() + pos, n, 0, out.data(), kOut, 0};
                if (p.Process(&pkt)) {
                    ++packets;
                    EXPECT_EQ(pkt.nOutLen, 2 * 160 + 6);
                }
                EXPECT_EQ(pkt.dwInUsed, n);
                pos += n;
            }
            // One packet per call at most: what the large blocks left behind comes out now.
            for (AudioStreamPacket rest{nullptr, 0, 0, out.data(), kOut, 0}; p.Process(&rest);) ++packets;
            EXPECT_GE(packets, 24);
            // Three seconds at once: all of it comes out, a packet per call.
            const uint32_t off = 0;
            ASSERT_TRUE(p.SetParam(4099, &off, 4));
            ASSERT_TRUE(p.SetParam(4105, &off, 4));
            std::vector<uint8_t> big = zmtest::PcmBytes(zmtest::SineWave(440, 8000, rate, 3.0, ch));
            AudioStreamPacket huge{big.data(), static_cast<uint32_t>(big.size()), 0, out.data(), kOut, 0};
            int hugePackets = p.Process(&huge) ? 1 : 0;
            EXPECT_EQ(huge.dwInUsed, big.size());
            for (AudioStreamPacket rest{nullptr, 0, 0, out.data(), kOut, 0}; p.Process(&rest);) ++hugePackets;
            EXPECT_GE(hugePackets, 74);
            AudioStreamPacket noData{nullptr, 5000, 0, out.data(), kOut, 0};
            p.Process(&noData);
            for (uint32_t i = 0; i < kGuard; ++i) ASSERT_EQ(out[kOut + i], 0xEE) << i;
        }
}

// Under TSan: switches, parameters and statistics from other threads while packets are made.
TEST_F(ProcesserTest, SettersGettersAndStatisticsFromOtherThreadsWhileProcessing) {
    m_config.Apply({true, true, true});
    CAudioProcesser p(m_config.get(), 0);
    AudioProcessParam param = Param(0, Format(16000, 1), tWAVEFORMATEX{});
    ASSERT_TRUE(p.Start(true, &param));
    p.StartSendStats(WBASELIB::timeGetTime());
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (uint32_t i = 0; i < 60 && !stop.load(); ++i) {   // each rate change rebuilds the coder
            const uint32_t vad = i % 2, shift = i % 3, rate = i % 2 ? 128000 : 16000;
            p.SetParam(4099, &vad, 4);
            p.SetParam(4105, &shift, 4);
            p.SetParam(4117, &rate, 4);
            std::this_thread::yield();
        }
    });
    std::thread reader([&] {
        uint32_t a, b, c, v;
        while (!stop.load()) {
            p.GetSendStats(WBASELIB::timeGetTime() + 10, &a, &b, &c);
            p.GetEnergy();
            p.GetInputBlockSize();
            p.GetParam(4117, &v, 4);
            std::this_thread::yield();
        }
    });
    const Pcm tone = Tone16k(20);
    for (int i = 0; i < 300; ++i) Feed(p, tone);
    stop = true;
    setter.join();
    reader.join();
}

}  // namespace
