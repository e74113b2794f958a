// PCM format helpers, the WAV header check, the channel converter and the format converter.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "tests/support/TestSignals.h"

using namespace audio_filter;
using zmtest::Pcm;

namespace {

tWAVEFORMATEX Format(uint32_t rate, uint16_t channels) {
    tWAVEFORMATEX f{};
    AudioInitWaveFormat(&f, rate, channels);
    return f;
}

std::vector<uint8_t> Bytes(const Pcm& pcm) { return zmtest::PcmBytes(pcm); }
Pcm Samples(const uint8_t* data, size_t length) { return zmtest::PcmFromBytes(data, length); }

// Converts a whole signal in blocks of `blockMs` through the direct form.
Pcm ConvertInBlocks(AudioWaveFormatTrans& conv, const tWAVEFORMATEX& src, const Pcm& in, uint32_t blockMs) {
    const std::vector<uint8_t> bytes = Bytes(in);
    const uint32_t block = AudioGetDataLenWithFormat(&src, blockMs);
    std::vector<uint8_t> out;
    for (size_t at = 0; at + block <= bytes.size(); at += block) {
        std::vector<uint8_t> dst(conv.GetDestDataLen(block));
        uint32_t len = uint32_t(dst.size());
        EXPECT_TRUE(conv.Trans(bytes.data() + at, block, dst.data(), &len)) << "block at byte " << at;
        out.insert(out.end(), dst.begin(), dst.begin() + len);
    }
    return Samples(out.data(), out.size());
}

TEST(AudioFormatHelpers, FormatsAndLengths) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
        uint32_t bytesPerSecond;
        uint16_t blockAlign;
        uint32_t ms;
        uint32_t bytes;
    };
    const Case cases[] = {
        {16000, 1, 32000, 2, 20, 640},
        {48000, 2, 192000, 4, 10, 1920},
        {44100, 2, 176400, 4, 10, 1764},
        {8000, 1, 16000, 2, 60, 960},
        // Long spans: milliseconds times bytes per second passes 32 bits long before the result does.
        {48000, 2, 192000, 4, 30000, 5760000},
        {44100, 2, 176400, 4, 3600000, 635040000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const tWAVEFORMATEX f = Format(c.rate, c.channels);
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, c.rate);
        EXPECT_EQ(f.wBitsPerSample, 16);
        EXPECT_EQ(f.cbSize, 0);
        EXPECT_EQ(f.nBlockAlign, c.blockAlign);
        EXPECT_EQ(f.nAvgBytesPerSec, c.bytesPerSecond);
        EXPECT_EQ(AudioGetDataLenWithFormat(&f, c.ms), c.bytes);

        tWAVEFORMATEX odd{3, c.channels, c.rate, 7, 9, 8, 22};
        AudioNormalizeWaveFormat(&odd);
        EXPECT_EQ(std::memcmp(&odd, &f, sizeof f), 0);
    }
    // A span whose length does not fit 32 bits stays at the largest length, never a small one.
    const tWAVEFORMATEX big = Format(48000, 2);
    EXPECT_EQ(AudioGetDataLenWithFormat(&big, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(AudioGetDataLenWithFormat(nullptr, 20), 0u);
    AudioInitWaveFormat(nullptr, 16000, 1);
    AudioNormalizeWaveFormat(nullptr);
}

TEST(AudioFormatHelpers, WaveHeaderCheck) {
    auto header = [](uint32_t rate, uint16_t channels, uint16_t bits) {
        WaveHeaderType h{};
        std::memcpy(h.riffTag, "RIFF", 4);
        std::memcpy(h.waveTag, "WAVE", 4);
        std::memcpy(h.fmtTag, "fmt ", 4);
        std::memcpy(h.dataTag, "data", 4);
        h.fmtSize = 16;
        h.formatTag = 1;
        h.channels = channels;
        h.sampleRate = rate;
        h.bitsPerSample = bits;
        h.blockAlign = uint16_t(channels * bits / 8);
        h.byteRate = rate * h.blockAlign;
        return h;
    };
    for (uint32_t rate : {8000u, 16000u, 32000u, 44100u, 48000u})
        for (uint16_t channels : {1, 2}) {
            const WaveHeaderType h = header(rate, channels, 16);
            EXPECT_TRUE(AudioValidWaveHeader(&h)) << rate << " Hz, " << channels << " channels";
        }

    struct Bad {
        const char* name;
        WaveHeaderType h;
    };
    std::vector<Bad> bad = {{"22050 Hz", header(22050, 1, 16)}, {"8 bits", header(16000, 1, 8)},
                            {"0 channels", header(16000, 0, 16)}, {"3 channels", header(16000, 3, 16)}};
    bad.push_back({"format tag 3", header(16000, 1, 16)});
    bad.back().h.formatTag = 3;
    for (auto [name, offset] : {std::pair{"RIFF tag", offsetof(WaveHeaderType, riffTag)},
                                {"WAVE tag", offsetof(WaveHeaderType, waveTag)},
                                {"fmt tag", offsetof(WaveHeaderType, fmtTag)},
                                {"data tag", offsetof(WaveHeaderType, dataTag)}}) {
        bad.push_back({name, header(16000, 1, 16)});
        reinterpret_cast<char*>(&bad.back().h)[offset + 1] ^= 0x20;   // one letter's case
    }
    for (const Bad& b : bad) EXPECT_FALSE(AudioValidWaveHeader(&b.h)) << b.name;
    EXPECT_FALSE(AudioValidWaveHeader(nullptr));
}

TEST(AudioReChannel, MixesDownSpreadsAndCopies) {
    struct Case {
        const char* name;
        uint8_t from, to;
        Pcm in;
        Pcm out;
    };
    const Case cases[] = {
        {"stereo to mono truncates toward zero", 2, 1, {-3, 0, 3, 0, -32768, -32768, 32767, 32767, 5, -6},
         {-1, 1, -32768, 32767, 0}},
        {"mono to stereo", 1, 2, {7, -8, 32767}, {7, 7, -8, -8, 32767, 32767}},
        {"mono to mono copies", 1, 1, {1, 2, 3}, {1, 2, 3}},
        {"stereo to stereo copies", 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioReChannel rc;
        ASSERT_TRUE(rc.Init(c.from, c.to));
        std::vector<uint8_t> in = Bytes(c.in);
        in.push_back(0x7F);   // a trailing odd byte is ignored
        std::vector<uint8_t> out(c.out.size() * 2 + 4, 0xCC);
        uint32_t len = uint32_t(out.size());
        ASSERT_TRUE(rc.ReChannel(in.data(), uint32_t(in.size()), out.data(), &len));
        EXPECT_EQ(len, c.out.size() * 2);
        EXPECT_EQ(Samples(out.data(), len), c.out);
        EXPECT_EQ(out[len], 0xCC);

        // A destination one byte short: false, nothing written, length untouched.
        std::vector<uint8_t> small(c.out.size() * 2 - 1, 0xCC);
        uint32_t smallLen = uint32_t(small.size());
        EXPECT_FALSE(rc.ReChannel(in.data(), uint32_t(in.size()), small.data(), &smallLen));
        EXPECT_EQ(smallLen, small.size());
        EXPECT_EQ(small[0], 0xCC);
    }
}

TEST(AudioReChannel, RefusesBadCountsAndArguments) {
    AudioReChannel rc;
    const std::vector<uint8_t> in = Bytes({1, 2, 3, 4});
    std::vector<uint8_t> out(16);
    uint32_t len = 16;
    EXPECT_FALSE(rc.ReChannel(in.data(), 8, out.data(), &len));   // not initialised
    for (auto [from, to] : {std::pair<uint8_t, uint8_t>{0, 1}, {3, 1}, {1, 0}, {2, 6}}) {
        EXPECT_FALSE(rc.Init(from, to)) << int(from) << " to " << int(to);
        EXPECT_FALSE(rc.ReChannel(in.data(), 8, out.data(), &len));
    }
    ASSERT_TRUE(rc.Init(2, 1));
    EXPECT_FALSE(rc.ReChannel(nullptr, 8, out.data(), &len));
    EXPECT_FALSE(rc.ReChannel(in.data(), 8, nullptr, &len));
    EXPECT_FALSE(rc.ReChannel(in.data(), 8, out.data(), nullptr));
    EXPECT_FALSE(rc.ReChannel(in.data(), 0, out.data(), &len));
    EXPECT_FALSE(rc.ReChannel(in.data(), 3, out.data(), &len));   // no whole stereo frame
    EXPECT_EQ(len, 16u);
}

TEST(AudioWaveFormatTrans, LengthsOfEveryKindOfConversion) {
    struct Case {
        const char* name;
        tWAVEFORMATEX src, dst;
        uint32_t in, out;
    };
    const Case cases[] = {
        {"16k mono to 48k stereo: resample, then spread", Format(16000, 1), Format(48000, 2), 640, 3840},
        {"44.1k stereo to 16k stereo: two resamplers", Format(44100, 2), Format(16000, 2), 1764, 640},
        {"48k stereo to 16k mono: mix down, then resample", Format(48000, 2), Format(16000, 1), 1920, 320},
        {"48k mono to 16k mono", Format(48000, 1), Format(16000, 1), 960, 320},
        {"8k mono to 16k mono", Format(8000, 1), Format(16000, 1), 160, 320},
        {"16k mono to 16k stereo", Format(16000, 1), Format(16000, 2), 640, 1280},
        {"48k stereo to 48k mono", Format(48000, 2), Format(48000, 1), 1920, 960},
        {"equal formats copy", Format(16000, 2), Format(16000, 2), 1280, 1280},
        {"odd byte count: whole samples only", Format(16000, 1), Format(16000, 1), 641, 640},
        {"stereo: whole frames only", Format(16000, 2), Format(16000, 1), 1282, 640},
    };
    const Pcm signal = zmtest::SpeechLike(48000, 0.1, 7, 12000);
    const std::vector<uint8_t> bytes = Bytes(signal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWaveFormatTrans conv;
        ASSERT_TRUE(conv.Open(&c.src, &c.dst));
        EXPECT_TRUE(conv.IsOpened());
        EXPECT_GE(conv.GetDestDataLen(c.in), c.out);
        std::vector<uint8_t> dst(c.out + 64, 0xCC);
        uint32_t len = uint32_t(dst.size());
        ASSERT_TRUE(conv.Trans(bytes.data(), c.in, dst.data(), &len));
        EXPECT_EQ(len, c.out);
        EXPECT_EQ(dst[len], 0xCC);
    }

    AudioWaveFormatTrans copy;
    const tWAVEFORMATEX f = Format(16000, 2);
    ASSERT_TRUE(copy.Open(&f, &f));
    std::vector<uint8_t> dst(1280);
    uint32_t len = 1280;
    ASSERT_TRUE(copy.Trans(bytes.data(), 1280, dst.data(), &len));
    EXPECT_EQ(dst, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1280));
}

TEST(AudioWaveFormatTrans, DestinationLengthsInBothDirections) {
    AudioWaveFormatTrans conv;
    const tWAVEFORMATEX mono16 = Format(16000, 1), stereo16 = Format(16000, 2), stereo48 = Format(48000, 2),
                        mono44 = Format(44100, 1);
    ASSERT_TRUE(conv.Open(&mono16, &stereo48));
    EXPECT_EQ(conv.GetDestDataLen(640), 3840u);   // 640 x 2 / 1 x 3
    EXPECT_EQ(conv.GetSrcDataLen(3840), 640u);
    ASSERT_TRUE(conv.Open(&stereo48, &mono44));
    EXPECT_EQ(conv.GetDestDataLen(1920), 882u);   // 1920 / 2 x 44100 / 48000
    EXPECT_EQ(conv.GetSrcDataLen(882), 1920u);
    // Lengths that do not fit 32 bits stay at the largest one instead of wrapping to a small one.
    ASSERT_TRUE(conv.Open(&mono16, &stereo16));
    EXPECT_EQ(conv.GetDestDataLen(0x80000001u), 0xFFFFFFFFu);
}

TEST(AudioWaveFormatTrans, StereoRateChangeKeepsTheChannelsApart) {
    const tWAVEFORMATEX src = Format(44100, 2), dst = Format(16000, 2);
    const Pcm left = zmtest::SineWave(1000, 8000, 44100, 1.0), right = zmtest::SineWave(2500, 8000, 44100, 1.0);
    Pcm stereo(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    AudioWaveFormatTrans conv;
    ASSERT_TRUE(conv.Open(&src, &dst));
    const Pcm out = ConvertInBlocks(conv, src, stereo, 10);
    ASSERT_EQ(out.size(), 16000u * 2);
    // Each channel is its own sine, continuous from block to block.
    const struct {
        int channel;
        double hz;
    } channels[] = {{0, 1000}, {1, 2500}};
    for (const auto& c : channels) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel);
        const Pcm got = zmtest::ChannelOf(out, c.channel);
        const Pcm ideal = zmtest::SineWave(c.hz, 8000, 16000, 1.0);
        EXPECT_NEAR(zmtest::DominantFrequency(got, 16000), c.hz, 1);
        const int lag = zmtest::FindLag(ideal, got, 100);
        EXPECT_GE(zmtest::SnrDbAt(ideal, got, lag, 1600), 40) << "lag " << lag;
    }
}

TEST(AudioWaveFormatTrans, SineSurvivesDownAndUpAgain) {
    const tWAVEFORMATEX hi = Format(48000, 1), lo = Format(16000, 1);
    const Pcm sine = zmtest::SineWave(1000, 10000, 48000, 1.0);
    AudioWaveFormatTrans down, up;
    ASSERT_TRUE(down.Open(&hi, &lo));
    ASSERT_TRUE(up.Open(&lo, &hi));
    const Pcm low = ConvertInBlocks(down, hi, sine, 10);
    const Pcm back = ConvertInBlocks(up, lo, low, 10);
    ASSERT_EQ(back.size(), sine.size());

    EXPECT_NEAR(zmtest::DominantFrequency(back, 48000), 1000, 1);
    const int lag = zmtest::FindLag(sine, back, 400);
    EXPECT_GT(lag, 0);   // the filters' delay, as silence at the start
    const double snr = zmtest::SnrDbAt(sine, back, lag, 4800);
    EXPECT_GE(snr, 40) << "lag " << lag;
    std::printf("48k -> 16k -> 48k: lag %d samples, SNR %.1f dB\n", lag, snr);
}

TEST(AudioWaveFormatTrans, OpenRefusesFormatsItCannotConvert) {
    struct Case {
        const char* name;
        tWAVEFORMATEX src, dst;
    };
    std::vector<Case> cases = {
        {"3 source channels", Format(16000, 3), Format(16000, 1)},
        {"3 channels both sides", Format(16000, 3), Format(48000, 3)},
        {"0 destination channels", Format(16000, 1), Format(16000, 0)},
        {"zero source rate", Format(0, 1), Format(16000, 1)},
        {"zero destination rate", Format(16000, 1), Format(0, 1)},
    };
    cases.push_back({"8-bit source", Format(16000, 1), Format(16000, 1)});
    cases.back().src.wBitsPerSample = 8;

    const std::vector<uint8_t> in = Bytes(Pcm(320, 100));
    const tWAVEFORMATEX good = Format(16000, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWaveFormatTrans conv;
        ASSERT_TRUE(conv.Open(&good, &good));   // a failed Open also closes what was open
        EXPECT_FALSE(conv.Open(&c.src, &c.dst));
        EXPECT_FALSE(conv.IsOpened());
        std::vector<uint8_t> out(4096);
        uint32_t len = uint32_t(out.size());
        EXPECT_FALSE(conv.Trans(in.data(), 640, out.data(), &len));
        EXPECT_FALSE(conv.Trans(in.data(), 640));
        EXPECT_EQ(conv.GetOutLen(), 0u);
    }
    AudioWaveFormatTrans conv;
    EXPECT_FALSE(conv.Open(nullptr, &good));
    EXPECT_FALSE(conv.Open(&good, nullptr));
}

TEST(AudioWaveFormatTrans, BadArgumentsLeaveTheOutputsUntouched) {
    const tWAVEFORMATEX src = Format(16000, 1), dst = Format(48000, 2);
    AudioWaveFormatTrans conv;
    ASSERT_TRUE(conv.Open(&src, &dst));
    const std::vector<uint8_t> in = Bytes(Pcm(320, 100));
    std::vector<uint8_t> out(3840, 0xCC);
    struct Case {
        const char* name;
        const uint8_t* src;
        uint32_t length;
        uint8_t* dst;
        uint32_t dstLen;
    };
    const Case cases[] = {
        {"null source", nullptr, 640, out.data(), 3840},
        {"null destination", in.data(), 640, nullptr, 3840},
        {"zero length", in.data(), 0, out.data(), 3840},
        {"no whole sample", in.data(), 1, out.data(), 3840},
        {"destination below GetDestDataLen", in.data(), 640, out.data(), 3839},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t len = c.dstLen;
        EXPECT_FALSE(conv.Trans(c.src, c.length, c.dst, &len));
        EXPECT_EQ(len, c.dstLen);
    }
    EXPECT_FALSE(conv.Trans(in.data(), 640, out.data(), nullptr));
    EXPECT_EQ(out, std::vector<uint8_t>(3840, 0xCC));
    EXPECT_FALSE(conv.Trans(nullptr, 640));
    EXPECT_FALSE(conv.Trans(in.data(), 0));
    EXPECT_EQ(conv.GetOutLen(), 0u);
}

TEST(AudioWaveFormatTrans, LengthsBeyond32BitsAreRefusedBeforeAnythingIsRead) {
    // Twice 0x80000002 bytes wraps to 4 in 32 bits: a converter that wrapped would take the
    // small destination as big enough and write gigabytes into it.
    const std::vector<uint8_t> in = Bytes(Pcm(8, 1));
    const tWAVEFORMATEX mono = Format(16000, 1), stereo = Format(16000, 2);
    AudioWaveFormatTrans conv;
    ASSERT_TRUE(conv.Open(&mono, &stereo));
    std::vector<uint8_t> out(64, 0xCC);
    uint32_t len = uint32_t(out.size());
    EXPECT_FALSE(conv.Trans(in.data(), 0x80000002u, out.data(), &len));
    EXPECT_EQ(len, 64u);

    AudioReChannel rc;
    ASSERT_TRUE(rc.Init(1, 2));
    EXPECT_EQ(rc.OutLen(0x80000002u), 0xFFFFFFFFu);
    EXPECT_FALSE(rc.ReChannel(in.data(), 0x80000002u, out.data(), &len));
    EXPECT_EQ(len, 64u);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCC));
}

TEST(AudioWaveFormatTrans, OneResamplingTakesAndGivesAt16385BytesAtMost) {
    struct Case {
        const char* name;
        tWAVEFORMATEX src, dst;
        uint32_t in;
        bool ok;
    };
    const Case cases[] = {
        {"mono down, 16384 bytes in", Format(48000, 1), Format(16000, 1), 16384, true},
        {"mono down, 16386 bytes in", Format(48000, 1), Format(16000, 1), 16386, false},
        {"mono up, 16380 bytes out", Format(16000, 1), Format(48000, 1), 5460, true},
        {"mono up, 16386 bytes out", Format(16000, 1), Format(48000, 1), 5462, false},
        {"mono to stereo up, resampled first", Format(16000, 1), Format(48000, 2), 5462, false},
        {"stereo halves of 16384 bytes", Format(48000, 2), Format(16000, 2), 32768, true},
        {"stereo halves of 16386 bytes", Format(48000, 2), Format(16000, 2), 32772, false},
        {"stereo mixed down to 16386 bytes", Format(48000, 2), Format(16000, 1), 32772, false},
        {"no rate change: no bound", Format(16000, 1), Format(16000, 2), 40000, true},
    };
    const std::vector<uint8_t> in = Bytes(zmtest::WhiteNoise(20000, 3000, 11));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWaveFormatTrans conv;
        ASSERT_TRUE(conv.Open(&c.src, &c.dst));
        std::vector<uint8_t> out(conv.GetDestDataLen(c.in));
        uint32_t len = uint32_t(out.size());
        EXPECT_EQ(conv.Trans(in.data(), c.in, out.data(), &len), c.ok);
        EXPECT_EQ(conv.Trans(in.data(), c.in), c.ok);
    }
}

TEST(AudioWaveFormatTrans, AccumulatingFormAppendsAndConsumeDropsFromTheFront) {
    const tWAVEFORMATEX f = Format(16000, 1);
    AudioWaveFormatTrans conv;
    ASSERT_TRUE(conv.Open(&f, &f));
    std::vector<uint8_t> in(100);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i);
    ASSERT_TRUE(conv.Trans(in.data(), 60));
    ASSERT_TRUE(conv.Trans(in.data() + 60, 40));
    ASSERT_EQ(conv.GetOutLen(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(conv.GetOutPtr(), conv.GetOutPtr() + 100), in);

    struct Step {
        uint32_t consume;
        uint32_t left;
        uint8_t first;   // the byte now at the front
    };
    const Step steps[] = {{0, 100, 0}, {60, 40, 60}, {1, 39, 61}, {100, 0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "Consume(" << s.consume << ")");
        conv.Consume(s.consume);
        ASSERT_EQ(conv.GetOutLen(), s.left);
        if (s.left > 0) {
            EXPECT_EQ(conv.GetOutPtr()[0], s.first);
            EXPECT_EQ(conv.GetOutPtr()[s.left - 1], 99);
        }
    }
    ASSERT_TRUE(conv.Trans(in.data(), 10));
    conv.Consume();
    EXPECT_EQ(conv.GetOutLen(), 0u);

    // The accumulated output of a resampling stream is that of the direct form, block by block.
    const tWAVEFORMATEX lo = Format(16000, 1), hi = Format(48000, 2);
    AudioWaveFormatTrans acc, direct;
    ASSERT_TRUE(acc.Open(&lo, &hi));
    ASSERT_TRUE(direct.Open(&lo, &hi));
    const Pcm speech = zmtest::SpeechLike(16000, 0.2, 3);
    const Pcm expected = ConvertInBlocks(direct, lo, speech, 20);
    const std::vector<uint8_t> bytes = Bytes(speech);
    for (size_t at = 0; at + 640 <= bytes.size(); at += 640) ASSERT_TRUE(acc.Trans(bytes.data() + at, 640));
    EXPECT_EQ(Samples(acc.GetOutPtr(), acc.GetOutLen()), expected);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Runs in a child whose address space ends 32 MB above what it uses: the accumulating form cannot
// grow its output for a 48 MB block. Returns 0 when that conversion is refused and the converter
// goes on converting.
int ConvertBeyondTheAddressSpace() {
    const tWAVEFORMATEX mono = Format(16000, 1), stereo = Format(16000, 2);
    AudioWaveFormatTrans conv;
    if (!conv.Open(&mono, &stereo)) return 2;
    const uint32_t big = 48u << 20;
    std::vector<uint8_t> in(big, 1);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages == 0) return 3;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (32u << 20);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) return 4;
    if (conv.Trans(in.data(), big)) return 5;
    if (conv.GetOutLen() != 0) return 6;
    if (!conv.Trans(in.data(), 640) || conv.GetOutLen() != 1280) return 7;
    return 0;
}

TEST(AudioWaveFormatTransDeathTest, OutputThatCannotGrowFailsTheConversion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ConvertBeyondTheAddressSpace()), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
