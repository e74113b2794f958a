// The "AudioProcessor" component over the send-side processer, and the system-sound echo
// canceller that does nothing on this platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/AudioProcessWrap.h"
#include "ZODudu/WAVDevice/WindowAecImpl.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "framecore/framework/ComponentDll.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TestSupport.h"

using av_device::CAudioProcessWrap;
using audio_filter::AudioProcessParam;
using audio_filter::AudioStreamPacket;

const ComponentTemplate g_ComponentTemplates_TestAudioProcessor[] = {
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &CAudioProcessWrap::CreateInstance},
};
const int32_t g_cComponentTemplates_TestAudioProcessor = 1;
ZM_IMPLEMENT_COMPONENT_MODULE(TestAudioProcessor, nullptr, nullptr)

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);

AudioProcessParam Param(uint8_t codec, uint32_t outRate, uint16_t outChannels) {
    AudioProcessParam p{};
    p.bCodecID = codec;
    audio_filter::AudioInitWaveFormat(&p.inFormat, 16000, 1);
    audio_filter::AudioInitWaveFormat(&p.outFormat, outRate, outChannels);
    return p;
}

// A configuration centre of its own, one reference held by the test.
IConfigCenter* NewConfig(const zmtest::TempDir& tmp) {
    auto* cc = new CConfigCenter(nullptr, nullptr, (tmp.path() / "none.json").string().c_str());
    IConfigCenter* itf = nullptr;
    cc->NonDelegatingQueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&itf));
    return itf;
}

class AudioProcessWrapTest : public testing::Test {
protected:
    void SetUp() override {
        m_config = NewConfig(m_tmp);
        ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK);
    }
    void TearDown() override {
        av_device::AVDevice_ReleaseLog();
        EXPECT_EQ(m_config->Release(), 0u);   // every component gave its reference back
    }
    IAudioProcessor* Make(IComponentFactory* factory) {
        int32_t result = -1;
        FRAMEWORKSDK::INonDelegatingUnknown* made = CAudioProcessWrap::CreateInstance(nullptr, factory, &result);
        EXPECT_EQ(result, 0);
        IAudioProcessor* itf = nullptr;
        if (made) made->NonDelegatingQueryInterface(IID_IAudioProcessor, reinterpret_cast<void**>(&itf));
        return itf;
    }
    std::vector<std::string> Lines() { return m_centre.mgr.Lines(); }

    zmtest::TempDir m_tmp;
    IConfigCenter* m_config = nullptr;
    zmtest::FakeCentre m_centre;
    zmtest::FakeFactory m_logFactory{&m_centre};
};

TEST_F(AudioProcessWrapTest, CreateRefusesAMissingParameterAndStreamsTheProcesserCannotServe) {
    zmtest::FakeFactory factory(&m_centre, m_config);
    IAudioProcessor* ap = Make(&factory);
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->Create(nullptr, nullptr), kPointer);
    AudioProcessParam g7221At48k = Param(2, 48000, 1);
    EXPECT_EQ(ap->Create(&g7221At48k, nullptr), kFail);
    AudioProcessParam opusAt441 = Param(1, 44100, 1);
    EXPECT_EQ(ap->Create(&opusAt441, nullptr), kFail);
    AudioProcessParam amrwb = Param(3, 16000, 1);
    EXPECT_EQ(ap->Create(&amrwb, nullptr), kFail);

    // Without a processer every operation has its plain answer.
    uint32_t v = 1;
    EXPECT_EQ(ap->SetParam(4099, &v, 4), kFail);
    EXPECT_EQ(ap->GetParam(4104, &v, 4), kFail);
    EXPECT_EQ(ap->GetEnergy(), 0);
    EXPECT_EQ(ap->GetInputBlockSize(), 0u);
    uint8_t in[1280] = {}, out[256];
    AudioStreamPacket pkt{in, sizeof in, 0, out, sizeof out, 0};
    EXPECT_EQ(ap->Process(&pkt), kFail);
    EXPECT_EQ(ap->Process(nullptr), kPointer);
    EXPECT_EQ(ap->Destroy(), 0);
    ap->Release();
}

TEST_F(AudioProcessWrapTest, AProcesserMadeByCreateWritesPacketsAndAnswersItsParameters) {
    zmtest::FakeFactory factory(&m_centre, m_config);
    IAudioProcessor* ap = Make(&factory);
    ASSERT_NE(ap, nullptr);
    AudioProcessParam g7221 = Param(2, 16000, 1);
    ASSERT_EQ(ap->Create(&g7221, nullptr), 0);
    EXPECT_EQ(ap->GetInputBlockSize(), 640u);
    uint32_t v = 0;
    EXPECT_EQ(ap->GetParam(4104, &v, 4), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ap->GetParam(4117, &v, 4), 0);
    EXPECT_EQ(v, 32000u);
    EXPECT_EQ(ap->GetParam(4117, &v, 8), kFail);
    v = 24000;
    EXPECT_EQ(ap->SetParam(4117, &v, 4), 0);
    EXPECT_EQ(ap->SetParam(4117, &v, 2), kFail);

    std::vector<uint8_t> in = zmtest::PcmBytes(zmtest::SineWave(440, 8000, 16000, 0.040));
    uint8_t out[512];
    AudioStreamPacket pkt{in.data(), static_cast<uint32_t>(in.size()), 0, out, sizeof out, 0};
    ASSERT_EQ(ap->Process(&pkt), 0);
    EXPECT_EQ(pkt.nOutLen, 126);
    audio_filter::AudioPacketHeader h;
    uint32_t hl = 0;
    ASSERT_TRUE(audio_filter::ReadAudioPacketHeader(out, 126, &h, &hl));
    EXPECT_EQ(h.codecId, 2);
    EXPECT_GT(ap->GetEnergy(), 0);
    EXPECT_EQ(ap->GetEnergy(), h.energy);

    // Raw PCM takes no bit rate.
    AudioProcessParam raw = Param(0, 16000, 1);
    ASSERT_EQ(ap->Create(&raw, nullptr), 0);
    EXPECT_EQ(ap->SetParam(4117, &v, 4), kFail);
    EXPECT_EQ(ap->Destroy(), 0);
    EXPECT_EQ(ap->GetInputBlockSize(), 0u);
    ap->Release();

    const std::vector<std::string> lines = Lines();
    auto has = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(has("Call Interface CAudioProcessWrap::CreateInstance\n"), 1);
    EXPECT_EQ(has("Call Interface CAudioProcessWrap::Create\n"), 2);
    EXPECT_EQ(has("Call Interface CAudioProcessWrap::GetParam nParamType[4104]\n"), 1);
    EXPECT_EQ(has("Call Interface CAudioProcessWrap::SetParam nParamType[4117]\n"), 3);
    EXPECT_EQ(has("Call Interface CAudioProcessWrap::GetEnergy\n"), 2);
    EXPECT_GE(has("Call Interface CAudioProcessWrap::Destroy\n"), 1);
}

TEST_F(AudioProcessWrapTest, WithoutAConfigurationCentreTheComponentStillWorksAndACentreGivenToCreateIsUsed) {
    IAudioProcessor* ap = Make(&m_logFactory);   // this factory has no configuration centre
    ASSERT_NE(ap, nullptr);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERR:CAudioProcessWrap QueryInterface ConfigCenter Component failed.\n"),
              lines.end());
    AudioProcessParam opus = Param(1, 48000, 2);
    ASSERT_EQ(ap->Create(&opus, m_config), 0);   // the centre is held from now on
    uint32_t v = 0;
    EXPECT_EQ(ap->GetParam(4117, &v, 4), 0);
    EXPECT_EQ(v, 64000u);
    ap->Release();

    int32_t result = 0;
    EXPECT_EQ(CAudioProcessWrap::CreateInstance(nullptr, &m_logFactory, nullptr), nullptr);
    (void)result;
}

// Destroy and Create on one thread while another thread processes.
TEST_F(AudioProcessWrapTest, RecreatingWhileAnotherThreadProcesses) {
    zmtest::FakeFactory factory(&m_centre, m_config);
    IAudioProcessor* ap = Make(&factory);
    ASSERT_NE(ap, nullptr);
    AudioProcessParam opus = Param(1, 16000, 1);
    ASSERT_EQ(ap->Create(&opus, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        std::vector<uint8_t> in = zmtest::PcmBytes(zmtest::SineWave(440, 8000, 16000, 0.020));
        uint8_t out[512];
        while (!stop.load()) {
            AudioStreamPacket pkt{in.data(), static_cast<uint32_t>(in.size()), 0, out, sizeof out, 0};
            ap->Process(&pkt);
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(ap->Create(&opus, nullptr), 0);
        if (i % 10 == 0) ap->Destroy();
    }
    stop = true;
    worker.join();
    ap->Release();
}

TEST(WindowAecImplTest, ProcessLeavesEveryBufferAsGiven) {
    int32_t result = -1;
    auto* aec = new WindowAecImpl(nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
    ISystemSoundSourceAec* itf = nullptr;
    ASSERT_EQ(aec->NonDelegatingQueryInterface(IID_ISystemSoundSourceAec, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(aec->NonDelegatingQueryInterface(IID_ISystemSoundSourceAec, nullptr), kPointer);
    EXPECT_EQ(itf->Init(16000), 0);
    EXPECT_TRUE(aec->IsInitialised());
    short input[160], reference[160], output[160];
    for (int i = 0; i < 160; ++i) {
        input[i] = short(i);
        reference[i] = short(-i);
        output[i] = short(7 * i);
    }
    EXPECT_EQ(itf->Process(input, reference, output), 0);
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(input[i], i);
        ASSERT_EQ(reference[i], -i);
        ASSERT_EQ(output[i], 7 * i);
    }
    EXPECT_EQ(itf->UnInit(), 0);
    EXPECT_FALSE(aec->IsInitialised());
    EXPECT_EQ(itf->Release(), 0u);
}

// Through the started framework: the registered module's class makes the component, which gets
// the framework's configuration centre.
TEST(AudioProcessorFrameworkTest, TheFrameworkFactoryMakesTheComponent) {
    zmtest::FakeCentre centre;
    zmtest::FakeFactory logFactory(&centre);
    ASSERT_EQ(av_device::AVDevice_InitLog(&logFactory), S_OK);
    fwtest::TempHome home;
    auto previous = FWSetSessionManagerMaker(&fwtest::MakeFakeSessionManager);
    IComponentFactory* factory = nullptr;
    ASSERT_EQ(FWInitFrameWorkFromPath(false, L"", home.WideLogDir().c_str(), &factory), S_OK);
    ASSERT_EQ(FWRegisterComponentModule(ZMDll_TestAudioProcessor), S_OK);

    IConfigCenter* config = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    config->Set("avcore.trans.audioheader.v1", "true");
    IAudioProcessor* ap = nullptr;
    EXPECT_EQ(factory->CreateComponent(CLSID_AudioProcessor, IID_IAudioProcessor, nullptr, reinterpret_cast<void**>(&ap)),
              S_OK);
    if (ap) {
        AudioProcessParam opus = Param(1, 16000, 1);
        EXPECT_EQ(ap->Create(&opus, nullptr), 0);
        uint32_t v = 0;
        EXPECT_EQ(ap->GetParam(4102, &v, 4), 0);
        EXPECT_EQ(v, 1u);
        ap->Release();
    }
    config->Remove("avcore.trans.audioheader.v1");
    config->Release();
    FWReleaseFrameWork();
    FWSetSessionManagerMaker(previous);
    av_device::AVDevice_ReleaseLog();
    const auto lines = centre.mgr.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Call Interface CAudioProcessWrap::CreateInstance\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Call Interface CAudioProcessWrap::Create\n"), lines.end());
}

}  // namespace
