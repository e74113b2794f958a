// The audio device component: its format from the configuration, the engine's start and stop,
// parameters, volumes, device events and the callbacks, over the real engine on the headless
// audio hardware.
#include <gtest/gtest.h>

#include <thread>

#include "tests/ZODudu/WAVDevice/AudioDeviceFixture.h"

using av_device::CAudioDevice;
using namespace devtest;

namespace {

class AudioDeviceTest : public DeviceTest {
protected:
    void SetUp() override { StartFramework(&ZMDll_TestAudioDevice); }
};

// Without the header key only 16 kHz mono is used; with it the two other keys pick rate and
// channels. The formats every getter reports follow, as does the frame cut for the processer.
TEST_F(AudioDeviceTest, TheDeviceFormatFollowsTheThreeKeys) {
    struct Case {
        bool header, stereo, k48;
        uint32_t rate;
        uint16_t channels;
        uint32_t frame;
    } cases[] = {
        {false, false, false, 16000, 1, 640},  {false, true, true, 16000, 1, 640},
        {true, false, false, 16000, 1, 640},   {true, false, true, 48000, 1, 1920},
        {true, true, false, 16000, 2, 1280},   {true, true, true, 48000, 2, 3840},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.header << c.stereo << c.k48);
        SetFormatKeys(c.header, c.stereo, c.k48);
        HRESULT hr = -1;
        CAudioDevice* d = Make(&hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->FrameLength(), c.frame);
        tWAVEFORMATEX f{};
        for (auto get : {&CAudioDevice::GetPlayDataFormat, &CAudioDevice::GetCapProcessedDataFormat,
                         &CAudioDevice::GetMixDataFormat}) {
            std::memset(&f, 0, sizeof f);
            ASSERT_EQ((d->*get)(&f), 0);
            EXPECT_EQ(f.wFormatTag, 1);
            EXPECT_EQ(f.nSamplesPerSec, c.rate);
            EXPECT_EQ(f.nChannels, c.channels);
            EXPECT_EQ(f.wBitsPerSample, 16);
            EXPECT_EQ((d->*get)(nullptr), kPointer);
        }
        // The processer's codec: G.722.1 (2) without the header key, Opus (1) with it.
        uint32_t codec = 0;
        EXPECT_EQ(d->GetParam(4102, &codec, 4), 0);
        EXPECT_EQ(codec, c.header ? 1u : 2u);
    }
}

// A key switched while the device runs acts at the next device count: capture and playback stop,
// the engine goes down, and the next start runs at the new format.
TEST_F(AudioDeviceTest, ASwitchedRateKeyActsAtTheNextDeviceCountAndTheNextStartUsesIt) {
    SetFormatKeys(true, false, false);
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    av_device::CNormalSpeexEngine* engine = Engine();
    ASSERT_EQ(d->StartAudioDevice(0, 0), 0);
    EXPECT_TRUE(d->EngineInitialised());
    EXPECT_TRUE(engine->IsCapturing());

    SetKey("avcore.audio.sample.48k", true);
    // Nothing happens until the devices are counted.
    EXPECT_EQ(d->DeviceFormat().nSamplesPerSec, 16000u);
    EXPECT_EQ(d->GetCapDevicesCount(), 1);
    EXPECT_EQ(d->DeviceFormat().nSamplesPerSec, 48000u);
    EXPECT_EQ(d->FrameLength(), 1920u);
    EXPECT_FALSE(d->Capturing());
    EXPECT_FALSE(d->Playing());
    EXPECT_FALSE(d->EngineInitialised());
    EXPECT_FALSE(engine->IsCapturing());
    EXPECT_FALSE(engine->IsPlaying());
    EXPECT_EQ(hw->runningUnits(), 0u);

    RecordingSink processed;
    ASSERT_EQ(d->AddCapProcessedDataSink(&processed, 7), 0);
    ASSERT_EQ(d->StartCapture(0), 0);
    Rounds(d, 5);
    ASSERT_GE(processed.Count(), 4u);
    for (const auto& b : processed.Blocks()) EXPECT_EQ(b.size(), 960u);   // 10 ms at 48 kHz mono
    // The same keys again change nothing.
    EXPECT_EQ(d->GetPlayDevicesCount(), 1);
    EXPECT_TRUE(d->Capturing());
    d->RemoveCapProcessedDataSink(&processed);
}

// Starts and stops: a failing playback start takes capture down again; the engine stays up until
// both sides have stopped; a removed capture device is not started by a later initialisation.
TEST_F(AudioDeviceTest, TheEngineRunsWhileEitherSideIsWantedAndAFailedStartUndoesCapture) {
    SetFormatKeys(true, false, false);
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    av_device::CNormalSpeexEngine* engine = Engine();

    EXPECT_NE(d->StartAudioDevice(0, 7), 0);   // there is one playback device
    EXPECT_FALSE(d->Capturing());
    EXPECT_FALSE(engine->IsCapturing());
    EXPECT_EQ(d->StopPlay(), 0);
    EXPECT_FALSE(d->EngineInitialised());

    ASSERT_EQ(d->StartCapture(0), 0);
    ASSERT_EQ(d->StartPlay(0), 0);
    EXPECT_TRUE(engine->IsCapturing());
    EXPECT_TRUE(engine->IsPlaying());
    EXPECT_EQ(d->StopCapture(), 0);
    EXPECT_TRUE(d->EngineInitialised());
    EXPECT_NE(engine->Handle(), nullptr);
    EXPECT_TRUE(engine->IsPlaying());
    EXPECT_EQ(d->StopPlay(), 0);
    EXPECT_FALSE(d->EngineInitialised());
    EXPECT_EQ(engine->Handle(), nullptr);

    // The capture device goes away while the engine runs: the flag is cleared without calling
    // the engine, and the next initialisation starts playback only.
    ASSERT_EQ(d->StartCapture(0), 0);
    d->HandleDeviceChangeCallback(av_device::AUDIO_DEVICE_CAP_REMOVED, -1);
    EXPECT_FALSE(d->Capturing());
    EXPECT_TRUE(engine->IsCapturing());
    EXPECT_EQ(d->StopPlay(), 0);   // nothing wanted any more
    EXPECT_FALSE(d->EngineInitialised());
    ASSERT_EQ(d->StartPlay(0), 0);
    EXPECT_TRUE(engine->IsPlaying());
    EXPECT_FALSE(engine->IsCapturing());
    // Selected devices only move the index.
    d->HandleDeviceChangeCallback(av_device::AUDIO_DEVICE_PLAY_SELECTED, 0);
    EXPECT_TRUE(d->Playing());
    d->HandleDeviceChangeCallback(av_device::AUDIO_DEVICE_PLAY_REMOVED, -1);
    EXPECT_FALSE(d->Playing());
    // Another device that comes and goes leaves the running engine alone.
    void* other = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr, &other), S_OK);
    static_cast<IAudioDevice*>(other)->Release();
    EXPECT_TRUE(engine->IsPlaying());
    EXPECT_EQ(d->StopAudioDevice(), 0);
    EXPECT_FALSE(d->EngineInitialised());
}

// The engine is one per process: a device that has not started it stops nothing of it, while
// the device that did keeps capturing and playing.
TEST_F(AudioDeviceTest, ADeviceThatHasNotStartedTheEngineLeavesItRunning) {
    SetFormatKeys(true, false, false);
    CAudioDevice* running = Make();
    CAudioDevice* idle = Make();
    ASSERT_NE(running, nullptr);
    ASSERT_NE(idle, nullptr);
    av_device::CNormalSpeexEngine* engine = Engine();
    ASSERT_EQ(running->StartAudioDevice(0, 0), 0);
    using Stop = HRESULT (CAudioDevice::*)();
    for (const Stop stop : {&CAudioDevice::StopCapture, &CAudioDevice::StopPlay, &CAudioDevice::StopAudioDevice}) {
        EXPECT_EQ((idle->*stop)(), 0);
        EXPECT_TRUE(engine->IsCapturing());
        EXPECT_TRUE(engine->IsPlaying());
        EXPECT_NE(engine->Handle(), nullptr);
        EXPECT_TRUE(running->EngineInitialised());
    }
    EXPECT_EQ(running->StopAudioDevice(), 0);
    EXPECT_FALSE(engine->IsCapturing());
    EXPECT_EQ(engine->Handle(), nullptr);
}

// Parameters: which are remembered, which the engine or the processer decides, what GetParam
// answers, and what an engine initialisation re-applies.
TEST_F(AudioDeviceTest, ParametersAreRememberedAndOnlyTheEngineSwitchesButVoiceDetectionAreReapplied) {
    SetFormatKeys(true, false, false);
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    av_device::CNormalSpeexEngine* engine = Engine();

    int32_t one = 1;
    EXPECT_EQ(d->SetParam(4099, &one, 4), 0);   // VAD: the engine takes it
    EXPECT_EQ(d->SetParam(4097, &one, 4), 0);   // AEC
    int32_t ranked = 1;
    EXPECT_EQ(d->SetParam(4121, &ranked, 4), kFail);   // stored, but nobody accepts it
    EXPECT_EQ(d->SetParam(4097, nullptr, 4), kPointer);

    int32_t v = -1;
    EXPECT_EQ(d->GetParam(4099, &v, 4), kFail);
    EXPECT_EQ(v, 1);
    v = -1;
    EXPECT_EQ(d->GetParam(4121, &v, 4), 0);
    EXPECT_EQ(v, 1);
    v = -1;
    EXPECT_EQ(d->GetParam(4097, &v, 4), 0);
    EXPECT_EQ(v, 1);

    ASSERT_EQ(d->StartCapture(0), 0);
    int32_t aec = -1, vad = -1;
    ASSERT_EQ(engine->GetParam(4097, &aec, 4), 0);
    ASSERT_EQ(engine->GetParam(4099, &vad, 4), 0);
    EXPECT_EQ(aec, 1);   // re-applied to the fresh engine
    EXPECT_EQ(vad, 0);   // remembered only

    struct Get {
        int32_t id;
        HRESULT hr;
    } gets[] = {{4102, 0}, {4115, 0}, {4117, 0}, {4105, kFail}, {4130, 0}, {4120, kFail}, {5000, kFail}};
    for (const Get& g : gets) {
        SCOPED_TRACE(g.id);
        uint32_t out = 0;
        EXPECT_EQ(d->GetParam(g.id, &out, 4), g.hr);
        EXPECT_EQ(d->GetParam(g.id, nullptr, 4), kPointer);
    }
    uint32_t codec = 0, rate = 0;
    d->GetParam(4102, &codec, 4);
    d->GetParam(4115, &rate, 4);
    EXPECT_EQ(codec, 1u);
    EXPECT_EQ(rate, 16000u);

    // The processer decides bit rate and pitch, and refuses what it cannot do.
    uint32_t bitRate = 24000;
    EXPECT_EQ(d->SetParam(4117, &bitRate, 4), 0);
    uint32_t got = 0;
    EXPECT_EQ(d->GetParam(4117, &got, 4), 0);
    EXPECT_EQ(got, 24000u);
    int32_t pitch = 3, wild = 1000;
    EXPECT_EQ(d->SetParam(4105, &pitch, 4), 0);
    EXPECT_EQ(d->SetParam(4105, &wild, 4), kFail);
    // IAudioEncSource reaches the same table.
    IAudioEncSource* enc = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&enc)), 0);
    bitRate = 32000;
    EXPECT_EQ(enc->SetParam(4117, &bitRate, 4), 0);
    EXPECT_EQ(d->GetParam(4117, &got, 4), 0);
    EXPECT_EQ(got, 32000u);
    enc->Release();
    d->StopCapture();
}

// Volumes, mutes, echo delay and the device callbacks go to the engine under the device's rules.
TEST_F(AudioDeviceTest, EchoDelayNeedsBothSidesAndTheCallbacksArriveOnTheirThreads) {
    SetFormatKeys(true, false, false);
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    RecordingCallback cb;
    ASSERT_EQ(d->SetAuidoDeviceCallback(&cb), 0);

    char path[] = "nosuch.pcm";
    ASSERT_EQ(d->StartCapture(0), 0);
    EXPECT_EQ(d->StartDelayDetect(path, sizeof path), kFail);
    EXPECT_EQ(d->StopDelayDetect(), kFail);
    ASSERT_EQ(d->StartPlay(0), 0);
    EXPECT_EQ(d->StopDelayDetect(), 0);

    ASSERT_EQ(d->SetCapMute(true), 0);
    bool mute = false;
    EXPECT_EQ(d->GetCapMute(&mute), 0);
    EXPECT_TRUE(mute);
    EXPECT_EQ(d->GetCapMute(nullptr), kPointer);
    // The engine keeps no capture volume of its own here: its answer comes back unchanged.
    int32_t vol = 0, max = 0, min = -1;
    EXPECT_EQ(d->GetCapVolume(&vol, &max, &min), Engine()->GetCapVolume(&vol, &max, &min));

    d->HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE(1), 120);
    EXPECT_EQ(cb.Delays(), (std::vector<std::pair<int32_t, int32_t>>{{1, 120}}));
    // Howling is told on the worker thread, in order.
    d->HandleCaptureHowlChanged(57);
    d->HandleCaptureHowlChanged(0);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return cb.Howls().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(cb.Howls(), (std::vector<int32_t>{57, 0}));
    EXPECT_NE(cb.HowlThread(), std::this_thread::get_id());
    // Without a callback the events go nowhere.
    ASSERT_EQ(d->SetAuidoDeviceCallback(nullptr), 0);
    d->HandleCaptureHowlChanged(33);
    d->HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE(0), 0);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return Logged("HandleCaptureHowlChanged stmid:" +
                                                       std::to_string(d->GetStmID()) + ", howl:33") == 1; }));
    EXPECT_EQ(cb.Howls().size(), 2u);
    d->StopAudioDevice();
}

// The interfaces, the stream ids and the refusals of null pointers.
TEST_F(AudioDeviceTest, InterfacesStreamIdsAndNullArguments) {
    SetFormatKeys(true, false, false);
    CAudioDevice* a = Make();
    CAudioDevice* b = Make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetSecondStmID(), a->GetStmID() + 1);
    EXPECT_NE(a->GetStmID(), b->GetStmID());
    EXPECT_NE(a->GetSecondStmID(), b->GetStmID());

    IAudioEncSource* enc = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&enc)), 0);
    IAudioDevice* dev = nullptr;
    ASSERT_EQ(enc->QueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&dev)), 0);
    EXPECT_EQ(dev, static_cast<IAudioDevice*>(a));
    void* other = nullptr;
    EXPECT_EQ(a->QueryInterface(IID_IAVEnv, &other), E_NOINTERFACE);
    EXPECT_EQ(a->QueryInterface(IID_IAudioDevice, nullptr), kPointer);

    using Add = HRESULT (CAudioDevice::*)(IAudioDataSink*, uint64_t);
    for (Add add : {&CAudioDevice::AddPlayDataSink, &CAudioDevice::AddSysPlayDataSink, &CAudioDevice::AddCapDataSink,
                    &CAudioDevice::AddRawCapDataSink, &CAudioDevice::AddCapProcessedDataSink,
                    &CAudioDevice::AddMixDataSink})
        EXPECT_EQ((a->*add)(nullptr, 0), kPointer);
    EXPECT_EQ(enc->AddDataSink(nullptr, 0), kPointer);
    EXPECT_EQ(a->RemoveSysPlayDataSink(nullptr), kPointer);
    EXPECT_EQ(a->InOutMixer(), nullptr);
    bool flag = false;
    EXPECT_EQ(a->GetPlayLocal(nullptr), kPointer);
    EXPECT_EQ(a->GetPlaySoftMute(nullptr), kPointer);
    EXPECT_EQ(a->GetSysCapMute(nullptr), kPointer);
    EXPECT_EQ(a->GetCapInputType(nullptr), kPointer);
    EXPECT_EQ(a->GetRawCapDataFormat(nullptr), kPointer);
    EXPECT_EQ(a->SetPlaySoftMute(true), 0);
    EXPECT_EQ(a->GetPlaySoftMute(&flag), 0);
    EXPECT_TRUE(flag);
    int32_t id = 0, rate = 0;
    wchar_t name[32] = {};
    EXPECT_EQ(a->GetEncoderInfo(0, nullptr, &rate, name, 32), kPointer);
    EXPECT_EQ(a->GetEncoderInfo(0, &id, &rate, name, 32), kFail);   // the engine lists none
    EXPECT_EQ(a->GetEncoderCount(), 0);
    uint32_t s[6] = {};
    EXPECT_EQ(a->GetSendStats(&s[0], &s[1], &s[2], &s[3], &s[4], nullptr), kFail);
    EXPECT_EQ(a->GetRecvStats(1, &s[0], &s[1], nullptr, &s[3]), kFail);
    dev->Release();
    enc->Release();
}

// Without an environment the device still works for sinks and sources, and every engine
// operation has its plain answer.
class AudioDeviceWithoutEngineTest : public DeviceTest {
protected:
    void SetUp() override { StartFramework(&ZMDll_TestAudioDeviceAlone); }
};

TEST_F(AudioDeviceWithoutEngineTest, EngineOperationsAnswerWithoutAnEngine) {
    SetFormatKeys(true, false, false);
    HRESULT hr = -1;
    CAudioDevice* d = Make(&hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Logged("ERR:CAudioDevice CreateComponent IAVEnv failed.\n"), 1);

    wchar_t name[64] = {};
    int32_t v = 0;
    bool b = false;
    tWAVEFORMATEX f{};
    EXPECT_EQ(d->StartCapture(0), kFail);
    EXPECT_EQ(d->StartPlay(0), kFail);
    EXPECT_EQ(d->StopCapture(), kNoEngine);
    EXPECT_EQ(d->StopPlay(), kNoEngine);
    EXPECT_EQ(d->StartAudioDevice(0, 0), kFail);
    EXPECT_EQ(d->StopAudioDevice(), 0);
    EXPECT_EQ(d->GetCapDevicesCount(), 0);
    EXPECT_EQ(d->GetPlayDevicesCount(), 0);
    EXPECT_EQ(d->GetCapDeviceInfo(0, name, 64), kNoEngine);
    EXPECT_EQ(d->GetPlayDeviceInfo(0, name, 64), 0);
    EXPECT_EQ(d->SetCapVolume(10), kNoEngine);
    EXPECT_EQ(d->GetPlayVolume(&v, &v, &v), kNoEngine);
    EXPECT_EQ(d->SetPlayMute(true), kNoEngine);
    EXPECT_EQ(d->GetSysPlayMute(&b), kNoEngine);
    EXPECT_EQ(d->SetCapInputType(1), kNoEngine);
    EXPECT_EQ(d->SetEchoDelayTime(30), 1);
    EXPECT_EQ(d->StartDelayDetect(nullptr, 0), kFail);
    EXPECT_EQ(d->NotifyAudioDeviceChange(), kNoEngine);
    EXPECT_EQ(d->GetRawCapDataFormat(&f), kFail);
    int32_t energy = -1, max = 0, min = -1;
    EXPECT_EQ(d->GetCapEnergy(&energy, &max, &min), 0);
    EXPECT_EQ(energy, 0);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(min, 0);
    // Parameters nobody takes are still remembered.
    int32_t one = 1;
    EXPECT_EQ(d->SetParam(4097, &one, 4), kFail);
    EXPECT_EQ(d->GetParam(4097, &v, 4), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(d->GetParam(4130, &v, 4), kFail);
    // Sources get no remote stream id without the device manager.
    const uint32_t src = d->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
    EXPECT_NE(src, 0u);
    EXPECT_EQ(d->GetRemoteStmID(src), 0u);
}

}  // namespace
