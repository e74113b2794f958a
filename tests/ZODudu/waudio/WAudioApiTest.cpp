// The audio engine's flat entry points: module set-up and release, the engine and processer
// handles (null handles and a running engine), the encoder listing and the sample mixers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/waudio/WAudio.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"

using namespace zmtest;

namespace {

constexpr int kFail = static_cast<int>(0x80004005);

// ---- Mixers ----

struct Mix16Case {
    int16_t a, b, sum;
};

TEST(WAudioMixTest, SixteenBitAddsSaturateAtPlusMinus32767) {
    const Mix16Case cases[] = {
        {30000, 30000, 32767}, {-30000, -30000, -32767}, {-32768, 0, -32767}, {-32768, -1, -32767},
        {32767, 1, 32767},     {100, -50, 50},           {-20000, 5000, -15000}, {0, 0, 0},
    };
    for (const Mix16Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        int16_t acc[2] = {c.a, c.b};
        const int16_t add[2] = {c.b, c.a};
        WAudio_Mix16(acc, add, 2);
        EXPECT_EQ(acc[0], c.sum);
        EXPECT_EQ(acc[1], c.sum);
        int16_t out[2] = {7, 7};
        WAudio_Mix16_2(&c.a, &c.b, out, 1);
        EXPECT_EQ(out[0], c.sum);
        EXPECT_EQ(out[1], 7);   // past the count
    }
}

TEST(WAudioMixTest, ACountBelowOneWritesNoSampleAndTheLimiterOnlyStoresItsGain) {
    for (int count : {0, -1}) {
        int16_t acc = 5, src = 6, out = 7;
        int32_t acc32 = 8, out32 = 9;
        WAudio_Mix16(&acc, &src, count);
        WAudio_Mix16_2(&acc, &src, &out, count);
        WAudio_Mix32(&acc32, &src, &out32, count);
        uint32_t gain = 5000;
        WAudio_Mix32to16(&acc32, &out, count, &gain);
        EXPECT_EQ(acc, 5);
        EXPECT_EQ(out, 7);
        EXPECT_EQ(out32, 9);
        EXPECT_EQ(gain, 4095u);
    }
}

TEST(WAudioMixTest, NullBuffersWriteNothing) {
    int16_t a = 5, out = 7;
    int32_t acc32 = 8;
    WAudio_Mix16(nullptr, &a, 1);
    WAudio_Mix16(&a, nullptr, 1);
    WAudio_Mix16_2(nullptr, &a, &out, 1);
    WAudio_Mix32(nullptr, &a, &acc32, 1);
    WAudio_Mix32to16(&acc32, &out, 1, nullptr);
    uint32_t gain = 9000;
    WAudio_Mix32to16(nullptr, &out, 1, &gain);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(acc32, 8);
    EXPECT_EQ(gain, 4095u);
}

TEST(WAudioMixTest, ThirtyTwoBitAccumulationIsAPlainSum) {
    const int32_t acc[4] = {1000000, -1000000, 0, 32767 * 39};
    const int16_t src[4] = {32767, -32768, -5, 32767};
    int32_t out[4];
    WAudio_Mix32(acc, src, out, 4);
    EXPECT_EQ(out[0], 1032767);
    EXPECT_EQ(out[1], -1032768);
    EXPECT_EQ(out[2], -5);
    EXPECT_EQ(out[3], 32767 * 40);
}

TEST(WAudioMixTest, TheLimiterCutsTheGainOnASampleThatWouldOverflowAndLetsItRecover) {
    // A state above the ceiling reads as 4095.
    {
        const int32_t acc[1] = {4096};
        int16_t out[1];
        uint32_t gain = 5000;
        WAudio_Mix32to16(acc, out, 1, &gain);
        EXPECT_EQ(out[0], 4095);
        EXPECT_EQ(gain, 4095u);
    }
    // 40000 at 4095: q = 39990, the gain drops to 0x7FFF000 / 39990 = 3356 and recovers to 3379
    // in the same step; the next sample is scaled by 3379 / 4096.
    for (int sign : {1, -1}) {
        const int32_t acc[2] = {40000 * sign, 4096 * sign};
        int16_t out[2];
        uint32_t gain = 4095;
        WAudio_Mix32to16(acc, out, 1, &gain);
        EXPECT_EQ(out[0], 32767 * sign);
        EXPECT_EQ(gain, 3379u);
        WAudio_Mix32to16(acc + 1, out + 1, 1, &gain);
        EXPECT_EQ(out[1], 3379 * sign);
        uint32_t again = 4095;
        WAudio_Mix32to16(acc, out, 2, &again);   // the same in one call
        EXPECT_EQ(out[0], 32767 * sign);
        EXPECT_EQ(out[1], 3379 * sign);
        EXPECT_EQ(again, 3379u + ((4095u - 3379u) >> 5));
    }
    // Silence keeps a full gain.
    {
        const int32_t acc[3] = {0, 0, 0};
        int16_t out[3] = {1, 1, 1};
        uint32_t gain = 4095;
        WAudio_Mix32to16(acc, out, 3, &gain);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[2], 0);
        EXPECT_EQ(gain, 4095u);
    }
    // From a gain of 1 (the ranked mix's start) a level block fades in.
    {
        std::vector<int32_t> acc(400, 10000);
        std::vector<int16_t> out(400);
        uint32_t gain = 1;
        WAudio_Mix32to16(acc.data(), out.data(), 400, &gain);
        EXPECT_EQ(out[0], 10000 * 1 / 4096);     // the first sample at gain 1, which then recovers to 128
        EXPECT_EQ(out[1], 10000 * 128 / 4096);
        EXPECT_GE(gain, 4064u);
        EXPECT_GE(out[399], 9920);
    }
}

// The limiter of the sums of 2 to 40 full-scale voices: every one comes out at +-32767. (With a
// 32-bit magnitude, 33 or more such voices wrap and come out near 32470.)
TEST(WAudioMixTest, SumsOfUpToFortyFullScaleVoicesLimitWithoutWrapping) {
    for (int voices = 2; voices <= 40; ++voices) {
        SCOPED_TRACE(voices);
        std::vector<int32_t> acc(4, 0);
        const int16_t block[4] = {32767, -32767, 32767, -32768};
        for (int v = 0; v < voices; ++v) WAudio_Mix32(acc.data(), block, acc.data(), 4);
        for (int i = 0; i < 4; ++i) {
            int16_t out;
            uint32_t gain = 4095;
            WAudio_Mix32to16(&acc[size_t(i)], &out, 1, &gain);
            EXPECT_EQ(out, i % 2 == 0 ? 32767 : -32767);
        }
        int16_t out[4];
        uint32_t gain = 4095;
        WAudio_Mix32to16(acc.data(), out, 4, &gain);
        EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{32767, -32767, 32767, -32767}));
    }
}

// Within +-1,048,832 the limiter gives what the 32-bit arithmetic gives, sample for sample.
TEST(WAudioMixTest, WithinTheThirtyTwoBitRangeTheLimiterMatchesThirtyTwoBitArithmetic) {
    auto reference = [](const std::vector<int32_t>& acc, std::vector<int16_t>& out, uint32_t* state) {
        uint32_t g = *state > 4095 ? 4095 : *state;
        for (size_t i = 0; i < acc.size(); ++i) {
            const int32_t v = acc[i];
            const uint32_t p = uint32_t(v) * g;
            const uint32_t m = v >= 1 ? p : 0u - p;
            uint32_t q = m >> 12;
            if (m >= (1u << 27)) {
                g = 0x7FFF000u / q;
                q = 32767;
            }
            if (g <= 4094) g += (4095 - g) >> 5;
            out[i] = int16_t(v >= 1 ? int32_t(q) : -int32_t(q));
        }
        *state = g;
    };
    std::mt19937 rng(65);
    uint32_t gain = 4095, refGain = 4095;
    for (int block = 0; block < 200; ++block) {
        const int voices = 1 + int(rng() % 32);
        std::vector<int32_t> acc(480);
        for (int32_t& v : acc) {
            v = 0;
            for (int k = 0; k < voices; ++k) v += int32_t(rng() % 65535) - 32767;
        }
        if (block % 7 == 0) acc[rng() % 480] = (block % 2 ? 1 : -1) * 1048832;
        std::vector<int16_t> out(480), refOut(480);
        WAudio_Mix32to16(acc.data(), out.data(), 480, &gain);
        reference(acc, refOut, &refGain);
        ASSERT_EQ(out, refOut) << "block " << block;
        ASSERT_EQ(gain, refGain);
    }
}

// ---- Module state ----

class WAudioModuleTest : public WAudioTest {
protected:
    void SetUp() override {
        WAudioTest::SetUp();
        waudio::g_pWAudioConfigCenter.store(nullptr);   // the module holds none of the fixture's
        WAudio_Release();
    }
    void TearDown() override {
        WAudio_Release();
        WAudioTest::TearDown();
    }
    uint32_t Refs(IUnknown* itf) {
        itf->AddRef();
        return itf->Release();
    }
    static void OtherLog(const char*, int, const char*, ...) {}
};

TEST_F(WAudioModuleTest, InitializeKeepsTheFactorysConfigurationCentreUntilRelease) {
    FakeFactory factory(nullptr, m_config);
    const uint32_t refs = Refs(m_config);
    int module = 0;
    WAudio_Initialize(&module, &LogCapture::Printf, &factory);
    EXPECT_EQ(waudio::g_pWAudioConfigCenter.load(), m_config);
    EXPECT_EQ(Refs(m_config), refs + 1);
    EXPECT_EQ(waudio::ModuleHandle(), &module);
    EXPECT_EQ(waudio::ModuleFactory(), &factory);
    EXPECT_FALSE(waudio::ModuleEnvInitialised());

    // Before EnvInit a second call replaces factory and centre (the first centre is given back).
    FakeFactory none(nullptr, nullptr);
    WAudio_Initialize(nullptr, nullptr, &none);
    EXPECT_EQ(waudio::g_pWAudioLog.load(), &LogCapture::Printf);   // a null hook changes nothing
    EXPECT_EQ(waudio::g_pWAudioConfigCenter.load(), nullptr);
    EXPECT_EQ(Refs(m_config), refs);
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"WAudio_Initialize QueryInterface ConfigCenter Component failed.\n"});

    WAudio_Initialize(&module, nullptr, &factory);
    WAudio_EnvInit();
    EXPECT_TRUE(waudio::ModuleEnvInitialised());
    // After EnvInit only the hook follows.
    WAudio_Initialize(nullptr, &WAudioModuleTest::OtherLog, &none);
    EXPECT_EQ(waudio::g_pWAudioLog.load(), &WAudioModuleTest::OtherLog);
    EXPECT_EQ(waudio::g_pWAudioConfigCenter.load(), m_config);
    EXPECT_EQ(waudio::ModuleFactory(), &factory);
    EXPECT_EQ(waudio::ModuleHandle(), &module);

    WAudio_Release();
    EXPECT_EQ(waudio::g_pWAudioLog.load(), nullptr);
    EXPECT_EQ(waudio::g_pWAudioConfigCenter.load(), nullptr);
    EXPECT_EQ(waudio::ModuleHandle(), nullptr);
    EXPECT_EQ(waudio::ModuleFactory(), nullptr);
    EXPECT_FALSE(waudio::ModuleEnvInitialised());
    EXPECT_EQ(Refs(m_config), refs);

    // Without a factory there is no centre and nothing is logged.
    WAudio_Initialize(&module, &LogCapture::Printf, nullptr);
    EXPECT_EQ(waudio::g_pWAudioConfigCenter.load(), nullptr);
    EXPECT_EQ(m_log.Lines().size(), 1u);
}

// Every function of a handle given a null handle: its fixed answer, the module as it was.
TEST_F(WAudioModuleTest, NullHandlesGetTheirFixedAnswersAndLeaveTheModuleAlone) {
    FakeFactory factory(nullptr, m_config);
    int module = 0;
    WAudio_Initialize(&module, &LogCapture::Printf, &factory);
    WAudio_EnvInit();
    const uint32_t refs = Refs(m_config);

    tWAVEFORMATEX format = Format(16000, 1);
    uint32_t a = 7, b = 7, c = 7;
    wchar_t name[32] = L"x";
    int32_t value = 1;
    uint8_t in[640] = {};
    uint8_t out[64];
    audio_filter::AudioStreamPacket packet{in, sizeof in, 0, out, sizeof out, 0};
    struct Row {
        const char* name;
        int answer;
        std::function<int()> call;
    };
    const Row rows[] = {
        {"Destroy", 0, [] { WAudio_Destroy(nullptr); return 0; }},
        {"InitBeforeRun", 0, [&] { return WAudio_InitBeforeRun(nullptr, &format); }},
        {"StartCapture", 0, [] { return int(WAudio_StartCapture(nullptr, 0, nullptr, nullptr)); }},
        {"StopCapture", 0, [] { WAudio_StopCapture(nullptr); return 0; }},
        {"StartPlay", 0, [] { return int(WAudio_StartPlay(nullptr, 0, nullptr, nullptr)); }},
        {"StopPlay", 0, [] { WAudio_StopPlay(nullptr); return 0; }},
        {"SetParam", 0, [&] { return int(WAudio_SetParam(nullptr, 4097, &value, 4)); }},
        {"GetParam", 0, [&] { return int(WAudio_GetParam(nullptr, 4097, &value, 4)); }},
        {"GetCapDevicesCount", 0, [] { return WAudio_GetCapDevicesCount(nullptr); }},
        {"GetDefCapDevicesID", -1, [] { return WAudio_GetDefCapDevicesID(nullptr); }},
        {"GetCapDeviceInfo", -1, [&] { return WAudio_GetCapDeviceInfo(nullptr, 0, name, 32); }},
        {"GetPlayDevicesCount", 0, [] { return WAudio_GetPlayDevicesCount(nullptr); }},
        {"GetDefPlayDevicesID", -1, [] { return WAudio_GetDefPlayDevicesID(nullptr); }},
        {"GetPlayDeviceInfo", -1, [&] { return WAudio_GetPlayDeviceInfo(nullptr, 0, name, 32); }},
        {"StartDelayDetect", 0, [] { return int(WAudio_StartDelayDetect(nullptr, "t.pcm", 5, nullptr, nullptr)); }},
        {"StopDelayDetect", 0, [] { WAudio_StopDelayDetect(nullptr); return 0; }},
        {"SetEchoDelayTime", 0, [] { WAudio_SetEchoDelayTime(nullptr, 100); return 0; }},
        {"GetCapRawDataFormat", 0, [&] { return int(WAudio_GetCapRawDataFormat(nullptr, &format)); }},
        {"GetCapEnergy", 0, [] { return WAudio_GetCapEnergy(nullptr); }},
        {"GetPlayEnergy", 0, [] { return WAudio_GetPlayEnergy(nullptr); }},
        {"StartSendStats", kFail, [] { return WAudio_StartSendStats(nullptr, 1000); }},
        {"StopSendStats", kFail, [] { return WAudio_StopSendStats(nullptr); }},
        {"GetSendStats", kFail, [&] { return WAudio_GetSendStats(nullptr, 1000, &a, &b); }},
        {"Processer_Destroy", 0, [] { WAudio_Processer_Destroy(nullptr); return 0; }},
        {"Processer_SetParam", 0, [&] { return int(WAudio_Processer_SetParam(nullptr, 4099, &a, 4)); }},
        {"Processer_GetParam", 0, [&] { return int(WAudio_Processer_GetParam(nullptr, 4099, &a, 4)); }},
        {"Processer_GetEnergy", 0, [] { return WAudio_Processer_GetEnergy(nullptr); }},
        {"Processer_Process", 0, [&] { return int(WAudio_Processer_Process(nullptr, &packet)); }},
        {"Processer_GetInputBlockSize", 0, [] { return int(WAudio_Processer_GetInputBlockSize(nullptr)); }},
        {"Processer_StartSendStats", kFail, [] { return WAudio_Processer_StartSendStats(nullptr, 1000); }},
        {"Processer_StopSendStats", kFail, [] { return WAudio_Processer_StopSendStats(nullptr); }},
        {"Processer_GetSendStats", kFail, [&] { return WAudio_Processer_GetSendStats(nullptr, 1000, &a, &b, &c); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.answer);
        EXPECT_EQ(waudio::g_pWAudioLog.load(), &LogCapture::Printf);
        EXPECT_EQ(waudio::g_pWAudioConfigCenter.load(), m_config);
        EXPECT_EQ(waudio::ModuleHandle(), &module);
        EXPECT_EQ(waudio::ModuleFactory(), &factory);
        EXPECT_TRUE(waudio::ModuleEnvInitialised());
    }
    EXPECT_EQ(Refs(m_config), refs);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(c, 7u);
    EXPECT_EQ(packet.nOutLen, 0);
    EXPECT_EQ(format.nSamplesPerSec, 16000u);
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"WAudio_StartDelayDetect \n", "WAudio_StopDelayDetect \n"}));

    // The encoder listing is empty and writes nothing.
    uint8_t codec = 9;
    EXPECT_EQ(WAudio_GetEncoderCount(), 0);
    EXPECT_EQ(WAudio_GetEncoderInfo(0, &codec, &a, name, 32), 0);
    EXPECT_EQ(codec, 9);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(name[0], L'x');
}

// ---- Handles ----

class WAudioEngineTest : public AudioDeviceTest {};

struct Blocks {
    int processed = 0, raw = 0, played = 0;
    static int Cap(void* user, int kind, const uint8_t*, uint32_t length) {
        auto* self = static_cast<Blocks*>(user);
        EXPECT_EQ(length, 320u);
        (kind == 1 ? self->raw : self->processed)++;
        return 0;
    }
    static int Play(void* user, void*, uint8_t* buffer, uint32_t length) {
        std::memset(buffer, 0, length);
        static_cast<Blocks*>(user)->played++;
        return 0;
    }
};

TEST_F(WAudioEngineTest, AnEngineHandleRunsCaptureAndPlaybackOfThePlatformManager) {
    WAudioHandle h = WAudio_Create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(m_log.Lines().front(), "WAudio_Create.\n");
    // The processing switches would not reach a canceller that is not set up yet.
    int32_t aec = 1;
    for (int id : {4097, 4098, 4099, 4100}) EXPECT_FALSE(WAudio_SetParam(h, id, &aec, 4)) << id;
    tWAVEFORMATEX bad = Format(16000, 1);
    bad.wBitsPerSample = 8;
    EXPECT_EQ(WAudio_InitBeforeRun(h, &bad), 0);
    EXPECT_EQ(WAudio_InitBeforeRun(h, nullptr), 0);
    const tWAVEFORMATEX f = Format(16000, 1);
    ASSERT_EQ(WAudio_InitBeforeRun(h, &f), 1);
    EXPECT_EQ(WAudio_GetCapDevicesCount(h), 1);
    EXPECT_EQ(WAudio_GetPlayDevicesCount(h), 1);
    EXPECT_EQ(WAudio_GetDefCapDevicesID(h), 0);
    EXPECT_EQ(WAudio_GetDefPlayDevicesID(h), 0);
    wchar_t name[32] = {};
    EXPECT_GT(WAudio_GetCapDeviceInfo(h, 0, name, 32), 0);
    EXPECT_EQ(WAudio_GetPlayDeviceInfo(h, 0, name, 8), -1);   // too small a buffer

    ASSERT_TRUE(WAudio_SetParam(h, 4097, &aec, 4));
    int32_t gotAec = 0;
    EXPECT_TRUE(WAudio_GetParam(h, 4097, &gotAec, 4));
    EXPECT_EQ(gotAec, 1);
    int32_t on = 1, got = 0;
    EXPECT_TRUE(WAudio_SetParam(h, 4108, &on, 4));   // capture mute
    EXPECT_TRUE(WAudio_GetParam(h, 4108, &got, 4));
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(WAudio_SetParam(h, 4108, &on, 2));
    on = 0;
    EXPECT_TRUE(WAudio_SetParam(h, 4108, &on, 4));

    Blocks blocks;
    ASSERT_TRUE(WAudio_StartCapture(h, 0, &blocks, &Blocks::Cap));
    ASSERT_TRUE(WAudio_StartPlay(h, 0, &blocks, &Blocks::Play));
    hw->pump(1600);
    EXPECT_EQ(blocks.processed, 10);
    EXPECT_EQ(blocks.played, 10);
    tWAVEFORMATEX raw{};
    EXPECT_TRUE(WAudio_GetCapRawDataFormat(h, &raw));
    EXPECT_EQ(raw.nSamplesPerSec, 16000u);
    EXPECT_EQ(raw.nChannels, 1u);
    EXPECT_FALSE(WAudio_GetCapRawDataFormat(h, nullptr));
    EXPECT_EQ(WAudio_StartSendStats(h, 1000), 0);
    EXPECT_EQ(WAudio_StopSendStats(h), 0);

    // Destroy stops both sides: the unit goes.
    WAudio_Destroy(h);
    EXPECT_EQ(hw->runningUnits(), 0u);
}

TEST_F(WAudioEngineTest, AProcesserHandleEncodesAndAFailedStartGivesNone) {
    audio_filter::AudioProcessParam param{};
    param.bCodecID = 1;
    audio_filter::AudioInitWaveFormat(&param.inFormat, 16000, 1);
    audio_filter::AudioInitWaveFormat(&param.outFormat, 44100, 1);
    EXPECT_EQ(WAudio_Processer_Create(false, &param, m_config, 3), nullptr);   // Opus cannot run at 44.1 kHz
    EXPECT_EQ(WAudio_Processer_Create(false, nullptr, m_config, 3), nullptr);

    audio_filter::AudioInitWaveFormat(&param.outFormat, 16000, 1);
    WAudioProcesserHandle p = WAudio_Processer_Create(false, &param, m_config, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WAudio_Processer_GetInputBlockSize(p), 640u);
    uint32_t v = 0;
    EXPECT_TRUE(WAudio_Processer_GetParam(p, 4102, &v, 4));
    EXPECT_EQ(v, 1u);
    v = 24000;
    EXPECT_TRUE(WAudio_Processer_SetParam(p, 4117, &v, 4));
    EXPECT_EQ(WAudio_Processer_StartSendStats(p, 1000), 0);

    std::vector<uint8_t> in = PcmBytes(SineWave(440, 8000, 16000, 0.060));
    uint8_t out[1000];
    audio_filter::AudioStreamPacket packet{in.data(), uint32_t(in.size()), 0, out, sizeof out, 0};
    ASSERT_TRUE(WAudio_Processer_Process(p, &packet));
    EXPECT_GT(packet.nOutLen, 6);
    EXPECT_GT(WAudio_Processer_GetEnergy(p), 0);
    WAudio_Processer_Destroy(p);
}

}  // namespace
