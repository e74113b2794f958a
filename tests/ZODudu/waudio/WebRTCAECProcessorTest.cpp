// The WebRTC binding against a stand-in for the library's processing instance: the formats it
// runs at, the library calls each setting makes, and the frames that go in and come out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZODudu/waudio/WebRTCAECProcessor.h"
#include "tests/ZODudu/waudio/FakeAudioProcessing.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

namespace zmtest {
namespace {

using waudio::CWebRTCAECProcessor;
using zb_webrtc::WebRtcAudioProcess;

using Calls = std::vector<std::string>;

class WebRTCAECProcessorTest : public WAudioTest {
protected:
    // A processor whose library instance is the stand-in (none when `createFails`).
    std::unique_ptr<CWebRTCAECProcessor> Make(bool createFails = false) {
        FakeApmState* state = &m_apm;
        auto wrapper = std::make_unique<WebRtcAudioProcess>(
            [state, createFails]() -> webrtc::AudioProcessing* { return createFails ? nullptr : new FakeApm(state); });
        return std::make_unique<CWebRTCAECProcessor>(std::move(wrapper));
    }
    // Init at an engine format; answers Init's result, the format left in all three.
    bool InitAt(CWebRTCAECProcessor& aec, uint32_t rate, uint16_t channels) {
        m_near = Format(rate, channels);
        m_far = Format(8000, 1);
        m_out = Format(11025, 2);
        return aec.Init(&m_near, &m_far, &m_out);
    }
    // One captured frame through the processor (loopback mode, so the reference is the frame
    // played just before).
    Pcm Round(CWebRTCAECProcessor& aec, const Pcm& nearFrame, const Pcm& farFrame, int16_t fill = -7) {
        const uint32_t samples = aec.GetFrameSize();
        aec.ProcessSoundData(farFrame.data(), samples);
        Pcm out(nearFrame.size(), fill);
        bool drop = false;
        aec.ProcessCaptureData(nearFrame.data(), samples, out.data(), &drop);
        EXPECT_FALSE(drop);
        return out;
    }

    FakeApmState m_apm;
    tWAVEFORMATEX m_near{}, m_far{}, m_out{};
};

TEST_F(WebRTCAECProcessorTest, RunsAtANativeRateWithTheEngineChannels) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
        uint32_t runRate;
        uint32_t frame;
    };
    const Case cases[] = {{44100, 2, 16000, 160}, {48000, 1, 48000, 480}, {8000, 1, 8000, 80},
                          {32000, 2, 32000, 320}, {22050, 1, 16000, 160}, {16000, 2, 16000, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels);
        m_apm.calls.clear();
        auto aec = Make();
        ASSERT_TRUE(InitAt(*aec, c.rate, c.channels));
        for (const tWAVEFORMATEX* f : {&m_near, &m_far, &m_out}) {
            // Copies: the record is packed, its fields cannot be bound to references.
            EXPECT_EQ(uint32_t(f->nSamplesPerSec), c.runRate);
            EXPECT_EQ(int(f->nChannels), int(c.channels));
            EXPECT_EQ(int(f->nBlockAlign), 2 * c.channels);
            EXPECT_EQ(uint32_t(f->nAvgBytesPerSec), c.runRate * 2 * c.channels);
        }
        EXPECT_EQ(aec->GetFrameSize(), c.frame);
        const int layout = c.channels == 1 ? 0 : 1;
        const std::string init = "Initialize(" + std::to_string(c.runRate) + "," + std::to_string(c.runRate) + "," +
                                 std::to_string(c.runRate) + "," + std::to_string(layout) + "," +
                                 std::to_string(layout) + "," + std::to_string(layout) + ")";
        EXPECT_EQ(m_apm.Matching("Initialize"), Calls{init});
    }
}

TEST_F(WebRTCAECProcessorTest, InitSetsTheLibraryUpAndDelayAgnosticFollowsTheStreamDelay) {
    auto aec = Make();
    ASSERT_TRUE(InitAt(*aec, 16000, 1));
    EXPECT_EQ(m_apm.calls, (Calls{"Initialize(16000,16000,16000,0,0,0)",
                                  "echo_cancellation.enable_drift_compensation(0)",
                                  "gain_control.set_analog_level_limits(0,255)", "high_pass_filter.Enable(1)",
                                  "SetExtraOptions(extended=1,agnostic=1,ns=0)"}));
    EXPECT_EQ(m_log.Count("Init,channel = 1,samples_per_frame=160"), 1);
    // A known delay turns delay-agnostic off, and only a change reaches the library.
    m_apm.calls.clear();
    aec->SetEchoDelayTime(90);
    aec->SetEchoDelayTime(95);
    EXPECT_EQ(m_apm.calls, Calls{"SetExtraOptions(extended=1,agnostic=0,ns=0)"});
    EXPECT_EQ(m_log.Count("EnbleAecDelayAgnostic(),enble=0"), 1);
    m_apm.calls.clear();
    aec->SetEchoDelayTime(0);
    EXPECT_EQ(m_apm.calls, Calls{"SetExtraOptions(extended=1,agnostic=1,ns=0)"});
}

TEST_F(WebRTCAECProcessorTest, EachSettingReachesTheLibraryOnlyWhenItChanges) {
    struct Case {
        const char* name;
        void (CWebRTCAECProcessor::*set)(int);
        int (CWebRTCAECProcessor::*get)();
        Calls onCalls;
    };
    const Case cases[] = {
        {"AEC", &CWebRTCAECProcessor::SetAEC, &CWebRTCAECProcessor::GetAEC,
         {"echo_cancellation.Enable(1)", "echo_cancellation.enable_metrics(1)"}},
        {"AGC", &CWebRTCAECProcessor::SetAGC, &CWebRTCAECProcessor::GetAGC,
         {"gain_control.Enable(1)", "gain_control.set_mode(2)", "gain_control.set_analog_level_limits(0,255)",
          "gain_control.set_target_level_dbfs(2)", "gain_control.set_compression_gain_db(7)",
          "gain_control.enable_limiter(1)"}},
        {"ANS", &CWebRTCAECProcessor::SetANS, &CWebRTCAECProcessor::GetANS,
         {"noise_suppression.Enable(1)", "noise_suppression.set_level(2)"}},
        {"VAD", &CWebRTCAECProcessor::SetVAD, &CWebRTCAECProcessor::GetVAD,
         {"voice_detection.Enable(1)", "voice_detection.set_likelihood(2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto aec = Make();
        ASSERT_TRUE(InitAt(*aec, 16000, 1));
        m_apm.calls.clear();
        ((*aec).*c.set)(1);
        ((*aec).*c.set)(1);
        EXPECT_EQ(m_apm.calls, c.onCalls);
        EXPECT_EQ(((*aec).*c.get)(), 1);
        // Any other value is a change; off again reaches the library once more.
        m_apm.calls.clear();
        ((*aec).*c.set)(3);
        ((*aec).*c.set)(0);
        ((*aec).*c.set)(0);
        ASSERT_EQ(m_apm.calls.size(), 2 * c.onCalls.size());
        EXPECT_EQ(m_apm.calls[0], c.onCalls[0]);
        EXPECT_EQ(m_apm.calls[c.onCalls.size()], c.onCalls[0].substr(0, c.onCalls[0].size() - 2) + "0)");
        EXPECT_EQ(((*aec).*c.get)(), 0);
    }
}

TEST_F(WebRTCAECProcessorTest, DestructionTurnsEverySettingOff) {
    {
        auto aec = Make();
        ASSERT_TRUE(InitAt(*aec, 16000, 1));
        aec->SetAEC(1);
        aec->SetANS(1);
        m_apm.calls.clear();
    }
    EXPECT_EQ(m_apm.Matching("echo_cancellation.Enable"), Calls{"echo_cancellation.Enable(0)"});
    EXPECT_EQ(m_apm.Matching("noise_suppression.Enable"), Calls{"noise_suppression.Enable(0)"});
    EXPECT_EQ(m_apm.Count("gain_control.Enable"), 0) << "already off";
}

TEST_F(WebRTCAECProcessorTest, StereoFramesAreSplitScaledAndJoinedAgain) {
    auto aec = Make();
    ASSERT_TRUE(InitAt(*aec, 16000, 2));
    aec->SetBuffCtrlMode(waudio::IAECControl::AEC_BUFF_CTRL_LOOPBACK);
    SetLocal("avcore.audio.aec.echotime", "130");
    aec->UpdateDelay(0);
    Pcm nearFrame(320), farFrame(320);
    for (size_t i = 0; i < 160; ++i) {
        nearFrame[2 * i] = int16_t(i * 100);
        nearFrame[2 * i + 1] = -16384;
        farFrame[2 * i] = 8192;
        farFrame[2 * i + 1] = int16_t(-int(i));
    }
    m_apm.output = 0.25f;
    m_apm.calls.clear();
    const Pcm out = Round(*aec, nearFrame, farFrame);
    EXPECT_EQ(m_apm.calls, (Calls{"AnalyzeReverseStream(160,16000,1)", "set_stream_delay_ms(50)",
                                  "ProcessStream(160,16000,1,16000,1)"}));
    ASSERT_EQ(m_apm.capture.size(), 2u);
    ASSERT_EQ(m_apm.render.size(), 2u);
    EXPECT_FLOAT_EQ(m_apm.capture[0][3], 300.0f / 32768.0f);
    EXPECT_FLOAT_EQ(m_apm.capture[1][3], -0.5f);
    EXPECT_FLOAT_EQ(m_apm.render[0][5], 0.25f);
    EXPECT_FLOAT_EQ(m_apm.render[1][5], -5.0f / 32768.0f);
    EXPECT_EQ(out, Pcm(320, 8192));
}

TEST_F(WebRTCAECProcessorTest, ProcessedSamplesAreTruncatedAndSaturated) {
    struct Case {
        float value;
        int16_t expected;
    };
    const Case cases[] = {{0.5f, 16384},       {-0.00002f, 0},      {0.99999f, 32767}, {-1.0f, -32768},
                          {1.0f, 32767},       {1.5f, 32767},       {-1.5f, -32768},   {-0.5f, -16384},
                          {40000.0f / 32768, 32767}, {0.0000305f, 0}, {-0.0000306f, -1}};
    auto aec = Make();
    ASSERT_TRUE(InitAt(*aec, 48000, 1));
    aec->SetBuffCtrlMode(waudio::IAECControl::AEC_BUFF_CTRL_LOOPBACK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        m_apm.output = c.value;
        EXPECT_EQ(Round(*aec, Pcm(480, 1), Pcm(480, 2)), Pcm(480, c.expected));
    }
}

TEST_F(WebRTCAECProcessorTest, AFailedRunLeavesTheOutputAsItWas) {
    auto aec = Make();
    ASSERT_TRUE(InitAt(*aec, 16000, 1));
    aec->SetBuffCtrlMode(waudio::IAECControl::AEC_BUFF_CTRL_LOOPBACK);
    m_apm.processResult = -11;
    m_apm.output = 0.5f;
    EXPECT_EQ(Round(*aec, Pcm(160, 1), Pcm(160, 2), 77), Pcm(160, 77));
    EXPECT_EQ(m_log.Count("ERR:: Invoke ProcessStream failed, nSamples = 160,err = -11."), 1);
}

TEST_F(WebRTCAECProcessorTest, WithoutALibraryInstanceInitFailsAndNothingReachesIt) {
    struct Case {
        bool createFails;
        int initializeResult;
        const char* logged;
    };
    const Case cases[] = {{true, 0, "Create audio proscessor failed."},
                          {false, -7, "Initialize audio processor failed, err = -7."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        m_apm = FakeApmState();
        m_apm.initializeResult = c.initializeResult;
        auto aec = Make(c.createFails);
        EXPECT_FALSE(InitAt(*aec, 16000, 1));
        EXPECT_EQ(m_log.Count(c.logged), 1);
        m_apm.calls.clear();
        aec->SetAEC(1);
        aec->SetAGC(1);
        aec->SetANS(1);
        aec->SetVAD(1);
        aec->SetEchoDelayTime(40);
        aec->SetBuffCtrlMode(waudio::IAECControl::AEC_BUFF_CTRL_LOOPBACK);
        EXPECT_EQ(Round(*aec, Pcm(160, 1), Pcm(160, 2), 55), Pcm(160, 55));
        EXPECT_TRUE(m_apm.calls.empty());
    }
}

TEST_F(WebRTCAECProcessorTest, ChannelCountsTheLibraryCannotTakeFailInit) {
    auto aec = Make();
    EXPECT_FALSE(InitAt(*aec, 16000, 3));
    EXPECT_TRUE(m_apm.calls.empty());
    EXPECT_FALSE(aec->Init(nullptr, &m_far, &m_out));
}

}  // namespace
}  // namespace zmtest
