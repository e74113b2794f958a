#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <tuple>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "RealHowlDector/src/RealHowlDetectAPI.h"
#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/NormalSpeexEngine.h"
#include "framecore/base/WTime.h"
#include "tests/RealHowlDector/HowlScenes.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"

using av_device::AVPluginSample;
using av_device::CNormalSpeexEngine;
using av_device::IAudioEngine;
using av_device::PluginAudioFormat;

namespace {

constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);
constexpr HRESULT kNoInterface = HRESULT(0x80004002);
constexpr HRESULT kNotImpl = HRESULT(0x80004001);
constexpr HRESULT kInvalidArg = HRESULT(0x80070057);
constexpr HRESULT kOutOfMemory = HRESULT(0x8007000E);

// Everything the engine reported, from whichever thread.
class Recorder : public av_device::IAudioEngineCallback {
public:
    uint32_t HandlePlayCallback(uint8_t* buffer, uint32_t length) override {
        std::memset(buffer, 0, length);
        std::lock_guard<std::mutex> l(m);
        ++played;
        return length;
    }
    void HandleCaptureRawCallback(const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> l(m);
        raw.emplace_back(data, data + length);
    }
    void HandleCaptureProcessedCallback(const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> l(m);
        processed.emplace_back(data, data + length);
    }
    void HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE state, int32_t delay) override {
        std::lock_guard<std::mutex> l(m);
        delays.emplace_back(int(state), delay);
    }
    void HandleDeviceChangeCallback(av_device::AudioDeviceChangeType type, int32_t index) override {
        std::lock_guard<std::mutex> l(m);
        changes.emplace_back(int(type), index);
    }
    void HandleCaptureHowlChanged(int32_t value) override {
        std::lock_guard<std::mutex> l(m);
        howl.push_back(value);
    }

    std::mutex m;
    int played = 0;
    std::vector<std::vector<uint8_t>> raw, processed;
    std::vector<std::pair<int, int>> delays, changes;
    std::vector<int> howl;
};

// A plug-in that records what the engine asked of it and delivers samples on request.
class FakePlugin : public av_device::IAVPlugin {
public:
    HRESULT StartStop(int32_t kind, bool on) override {
        calls.push_back("start " + std::to_string(kind) + " " + std::to_string(on));
        started = on;
        return 0;
    }
    HRESULT SetSampleCallback(int32_t kind, av_device::PFN_AVPluginSampleCallback cb, void* ctx) override {
        calls.push_back("callback " + std::to_string(kind) + (cb ? " set" : " none"));
        callback = cb;
        context = ctx;
        return 0;
    }
    HRESULT SetFormat(int32_t kind, const void* record, uint32_t size) override {
        calls.push_back("format " + std::to_string(kind) + " " + std::to_string(size));
        if (size == sizeof(format)) std::memcpy(&format, record, size);
        return formatResult;
    }
    void Deliver(const void* record, uint32_t recordSize, const std::vector<int16_t>& pcm) {
        const AVPluginSample s{record, recordSize, pcm.data(), uint32_t(pcm.size() * 2)};
        if (callback) callback(&s, context);
    }

    std::vector<std::string> calls;
    PluginAudioFormat format{};
    HRESULT formatResult = 0;
    bool started = false;
    av_device::PFN_AVPluginSampleCallback callback = nullptr;
    void* context = nullptr;
};

// The engine with the howling detector's answers scripted, and the re-applied parameters kept.
class ScriptedEngine : public CNormalSpeexEngine {
public:
    std::vector<std::pair<int32_t, int32_t>> reapplied;
    std::deque<std::pair<int, int>> script;   // (result, level) per raw block; 0 when it runs out
    int detected = 0;                         // blocks the detector was asked about

protected:
    int DetectHowl(const short*, int* level) override {
        ++detected;
        std::pair<int, int> next{0, 0};
        if (!script.empty()) {
            next = script.front();
            script.pop_front();
        }
        *level = next.second;
        return next.first;
    }
    bool ReapplyParam(int32_t id, int32_t value) override {
        reapplied.emplace_back(id, value);
        return CNormalSpeexEngine::ReapplyParam(id, value);
    }
};

class EngineTest : public zmtest::AudioDeviceTest {
protected:
    void SetUp() override {
        AudioDeviceTest::SetUp();
        ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK);
        WBASELIB::TestClock::Install(true);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        av_device::AVDevice_ReleaseLog();
        AudioDeviceTest::TearDown();
    }
    int Logged(const std::string& line) {
        const std::vector<std::string> lines = m_centre.mgr.Lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }
    static tWAVEFORMATEX Format16k() { return Format(16000, 1); }
    // A raw block as the engine's capture entry hands it on, 10 ms later than the last.
    static void RawBlock(CNormalSpeexEngine& e, const int16_t* pcm, uint32_t bytes) {
        WBASELIB::TestClock::Advance(10);
        CNormalSpeexEngine::CaptureEntry(&e, waudio::AUDIO_CAP_RAW, reinterpret_cast<const uint8_t*>(pcm), bytes);
    }

    zmtest::FakeCentre m_centre;
    zmtest::FakeFactory m_logFactory{&m_centre};
    Recorder rec;
};

TEST_F(EngineTest, TheComponentAnswersItsInterfaceAndInitNeedsAFormatTheEngineRuns) {
    auto* e = new CNormalSpeexEngine();
    e->NonDelegatingAddRef();
    EXPECT_EQ(e->NonDelegatingQueryInterface(av_device::IID_IAudioEngine, nullptr), kPointer);
    IAudioEngine* itf = nullptr;
    ASSERT_EQ(e->NonDelegatingQueryInterface(av_device::IID_IAudioEngine, reinterpret_cast<void**>(&itf)), 0);
    EXPECT_EQ(itf, static_cast<IAudioEngine*>(e));
    itf->Release();

    tWAVEFORMATEX bad = Format16k();
    bad.wBitsPerSample = 8;
    EXPECT_EQ(e->Init(&rec, &bad, nullptr), kFail);
    EXPECT_EQ(e->Init(&rec, nullptr, nullptr), kFail);
    const tWAVEFORMATEX good = Format16k();
    EXPECT_EQ(e->Init(&rec, &good, nullptr), 0);
    EXPECT_EQ(e->UnInitialize(), 0);
    EXPECT_EQ(e->Handle(), nullptr);
    EXPECT_EQ(e->UnInitialize(), 0);   // harmless twice
    EXPECT_EQ(Logged("UnInitialize \n"), 3);   // each Init after a first one starts afresh
    e->NonDelegatingRelease();
    EXPECT_EQ(Logged("Destruction NormalSpeexEngine"), 1);
}

TEST_F(EngineTest, CaptureAndPlaybackRunOnThePlatformDevicesThroughTheEngine) {
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    EXPECT_EQ(e.GetCapDevCount(), 1);
    EXPECT_EQ(e.GetPlayDevCount(), 1);
    EXPECT_EQ(e.StartCapture(1), kFail);
    EXPECT_EQ(e.StartCapture(-1), kFail);
    EXPECT_EQ(e.StartCapture(255), 0);   // the default device
    EXPECT_EQ(e.CaptureIndex(), 0);
    EXPECT_EQ(e.StartCapture(0), 0);     // already on it
    EXPECT_EQ(Logged("Start Audio Capture Device 0 OK"), 1);
    EXPECT_EQ(e.StartPlay(3), kFail);
    EXPECT_EQ(e.StartPlay(255), 0);
    EXPECT_EQ(e.PlayIndex(), 0);
    hw->pump(1600);
    {
        std::lock_guard<std::mutex> l(rec.m);
        EXPECT_EQ(rec.raw.size(), 10u);
        EXPECT_EQ(rec.processed.size(), 10u);
        EXPECT_EQ(rec.played, 10);
        EXPECT_TRUE(rec.howl.empty());   // silence is no howling
    }
    tWAVEFORMATEX raw{};
    EXPECT_EQ(e.GetCapRawDataFormat(&raw), 0);
    EXPECT_EQ(raw.nSamplesPerSec, 16000u);
    EXPECT_EQ(e.GetCapRawDataFormat(nullptr), kFail);
    EXPECT_EQ(e.StopCapture(), 0);
    EXPECT_EQ(e.StopPlay(), 0);
    EXPECT_FALSE(e.IsCapturing());
    EXPECT_FALSE(e.IsPlaying());
    EXPECT_EQ(hw->runningUnits(), 0u);
    EXPECT_EQ(Logged("Stop Capture capDevIdx:0"), 1);
}

TEST_F(EngineTest, ParametersAreForwardedRememberedAndReappliedInOrderWhenTheDevicesChange) {
    ScriptedEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    int32_t one = 1, zero = 0, got = -1;
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC, nullptr, 4), kPointer);
    EXPECT_EQ(e.GetParam(waudio::AUDIO_PARAM_AEC, nullptr, 4), kPointer);
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC, &one, 4), 0);
    EXPECT_EQ(e.GetParam(waudio::AUDIO_PARAM_AEC, &got, 4), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_ANS, &one, 4), 0);
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC_PROCESS, &zero, 4), 0);
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC_OPTION, &one, 4), kFail);   // the manager below refuses it
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC_INFO, &one, 4), kFail);
    EXPECT_EQ(e.SetParam(4101, &one, 4), kFail);
    EXPECT_EQ(e.GetParam(4101, &got, 4), kFail);
    int64_t info = -1;
    EXPECT_EQ(e.GetParam(waudio::AUDIO_PARAM_AEC_INFO, &info, 8), 0);
    for (int32_t id : {4097, 4098, 4099, 4100, 4103, 4120, 4129, 4130}) EXPECT_TRUE(e.SupportParam(id)) << id;
    for (int32_t id : {4101, 4106, 4108, 4128, 4131}) EXPECT_FALSE(e.SupportParam(id)) << id;
    EXPECT_EQ(e.SetCapMute(true), 0);
    bool mute = false;
    EXPECT_EQ(e.GetCapMute(&mute), 0);
    EXPECT_TRUE(mute);
    EXPECT_EQ(e.GetCapMute(nullptr), kPointer);
    EXPECT_EQ(e.SetPlayMute(false), 0);
    EXPECT_EQ(Logged("SetCapMute 1"), 1);
    // No volume control on this platform: the calls fail and write nothing.
    int32_t v = 7, mx = 7, mn = 7;
    EXPECT_EQ(e.GetCapVolume(&v, &mx, &mn), kFail);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(e.SetCapVolume(50), kFail);

    // Nothing changed since the lists were first read: no update.
    EXPECT_EQ(e.GetCapDevCount(), 1);
    EXPECT_EQ(e.UpdateAudioDevice(), kFail);
    EXPECT_EQ(Logged("UpdateAudioDevice none device change"), 1);

    // A plug-in makes every check a change: both sides restart on their devices.
    FakePlugin plugin;
    ASSERT_EQ(e.AddAudioPlugin(&plugin, L"Plugin"), 0);
    ASSERT_EQ(e.StartCapture(0), 0);
    ASSERT_EQ(e.StartPlay(0), 0);
    EXPECT_EQ(e.UpdateAudioDevice(), 0);
    EXPECT_EQ(e.UpdateAudioDevice(), 0);
    EXPECT_EQ(Logged("Start Audio Capture Device 0 OK"), 3);
    EXPECT_EQ(Logged("Start Audio Play Device 0 OK"), 3);
    EXPECT_TRUE(e.IsCapturing());
    EXPECT_TRUE(e.IsPlaying());
    const std::vector<std::pair<int32_t, int32_t>> once = {{4097, 1}, {4098, 1}, {4099, 0}, {4100, 0}, {4129, 0},
                                                           {4103, 1}, {4120, 0}, {4108, 1}, {4109, 0}};
    std::vector<std::pair<int32_t, int32_t>> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(e.reapplied, twice);
    EXPECT_TRUE(rec.changes.empty());   // same indexes
    EXPECT_EQ(e.GetCapDevCount(), 2);

    // UnInitialize forgets the seven values (AEC processing back to 1) but not the mutes.
    e.UnInitialize();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    ASSERT_EQ(e.AddAudioPlugin(&plugin, L"Plugin"), 0);
    ASSERT_EQ(e.StartCapture(0), 0);
    e.reapplied.clear();
    EXPECT_EQ(e.UpdateAudioDevice(), 0);
    EXPECT_EQ(e.reapplied, (std::vector<std::pair<int32_t, int32_t>>{{4097, 0}, {4098, 0}, {4099, 0}, {4100, 0},
                                                                      {4129, 1}, {4103, 0}, {4120, 0}, {4108, 1},
                                                                      {4109, 0}}));
}

TEST_F(EngineTest, AnEchoDelayTestReportsThroughTheEngine) {
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    ASSERT_EQ(e.StartPlay(0), 0);
    // A test sound that is not there ends at once: state 2 on the next played block.
    const std::string path = (m_tmp.path() / "missing.pcm").string();
    EXPECT_EQ(e.StartDelayDetect(path.c_str(), int32_t(path.size())), 0);
    hw->pump(320);
    {
        std::lock_guard<std::mutex> l(rec.m);
        EXPECT_EQ(rec.delays, (std::vector<std::pair<int, int>>{{2, 0}}));
        EXPECT_GT(rec.played, 0);
    }
    EXPECT_EQ(Logged("HandleDelayDetectCallback nDelay:0"), 1);
    EXPECT_EQ(e.StopDelayDetect(), 0);
    EXPECT_EQ(e.SetEchoDelayTime(40), 0);
    EXPECT_EQ(Logged("SetEchoDelayTime 40"), 1);
    // Without an engine object the entries do nothing.
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(CNormalSpeexEngine::PlayEntry(nullptr, nullptr, buffer, 4), 0);
    EXPECT_EQ(CNormalSpeexEngine::DelayEntry(nullptr, waudio::DELAY_DETECT_STATE(1), 30), 0);
    EXPECT_EQ(CNormalSpeexEngine::CaptureEntry(nullptr, 1, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(EngineTest, ProcessingSwitchesFailWithoutACanceller) {
    SetLocal("avcore.audio.process.engine", "1");   // no echo canceller
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    int32_t one = 1;
    for (int32_t id : {4097, 4098, 4099, 4100}) EXPECT_EQ(e.SetParam(id, &one, 4), kFail) << id;
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC_PROCESS, &one, 4), 0);
}

TEST_F(EngineTest, WithoutAHandleEveryForwardingCallHasItsPlainAnswer) {
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    ASSERT_EQ(e.UnInitialize(), 0);
    ASSERT_EQ(e.Handle(), nullptr);
    int32_t v = 7, mx = 7, mn = 7, value = 1;
    bool mute = true;
    tWAVEFORMATEX raw{};
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC, &value, 4), kFail);
    EXPECT_EQ(e.GetParam(waudio::AUDIO_PARAM_AEC, &value, 4), kFail);
    EXPECT_EQ(e.SetPlayVolume(10), 0);
    EXPECT_EQ(e.SetCapVolume(10), kFail);
    for (auto get : {&CNormalSpeexEngine::GetCapVolume, &CNormalSpeexEngine::GetSysCapVolume,
                     &CNormalSpeexEngine::GetPlayVolume, &CNormalSpeexEngine::GetSysPlayVolume}) {
        v = mx = mn = 7;
        EXPECT_EQ((e.*get)(&v, &mx, &mn), 0);
        EXPECT_EQ(std::make_tuple(v, mx, mn), std::make_tuple(0, 100, 0));
        EXPECT_EQ((e.*get)(nullptr, &mx, &mn), kPointer);
    }
    for (auto get : {&CNormalSpeexEngine::GetCapMute, &CNormalSpeexEngine::GetSysCapMute,
                     &CNormalSpeexEngine::GetPlayMute, &CNormalSpeexEngine::GetSysPlayMute})
        EXPECT_EQ((e.*get)(&mute), kFail);
    EXPECT_EQ(e.SetCapMute(true), kFail);
    EXPECT_EQ(e.SetCapInputType(1), kFail);
    EXPECT_EQ(e.GetCapInputType(nullptr), kPointer);
    EXPECT_EQ(e.StartDelayDetect("x.pcm", 5), kFail);
    EXPECT_EQ(e.StopDelayDetect(), kFail);
    EXPECT_EQ(e.SetEchoDelayTime(40), kFail);
    EXPECT_EQ(e.GetCapRawDataFormat(&raw), kFail);
    EXPECT_EQ(e.GetCapEnergy(), 0);
    EXPECT_EQ(e.StartSendStats(1000), kFail);
    // The device list brings the handle back.
    EXPECT_EQ(e.GetCapDevCount(), 1);
    EXPECT_NE(e.Handle(), nullptr);
}

TEST_F(EngineTest, DeviceNamesNeedRoomForTheirTerminator) {
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    FakePlugin five, longName;
    EXPECT_EQ(e.AddAudioPlugin(nullptr, L"x"), kPointer);
    EXPECT_EQ(e.AddAudioPlugin(&five, nullptr), kPointer);
    ASSERT_EQ(e.AddAudioPlugin(&five, L"Plug5"), 0);
    ASSERT_EQ(e.AddAudioPlugin(&five, L"Again"), 0);   // listed once
    const std::wstring huge(600, L'\u00e9');
    ASSERT_EQ(e.AddAudioPlugin(&longName, huge.c_str()), 0);
    ASSERT_EQ(e.GetCapDevCount(), 3);

    wchar_t name[600] = {};
    EXPECT_EQ(e.GetCapDevInfo(1, name, 5), kOutOfMemory);
    EXPECT_EQ(e.GetCapDevInfo(1, name, 6), 0);
    EXPECT_EQ(std::wstring(name), L"Plug5");
    EXPECT_EQ(e.GetCapDevInfo(2, name, 600), 0);
    EXPECT_EQ(std::wstring(name), huge.substr(0, 511));
    EXPECT_EQ(e.GetCapDevInfo(255, name, 600), 0);   // the default platform device
    EXPECT_GT(std::wcslen(name), 0u);
    for (auto [index, buffer, length] : {std::make_tuple(3, name, 600), std::make_tuple(-1, name, 600),
                                         std::make_tuple(0, static_cast<wchar_t*>(nullptr), 600),
                                         std::make_tuple(0, name, 0)})
        EXPECT_EQ(e.GetCapDevInfo(index, buffer, length), kInvalidArg) << index << " " << length;
    EXPECT_EQ(e.GetPlayDevInfo(0, nullptr, 10), kPointer);
    EXPECT_EQ(e.GetPlayDevInfo(1, name, 600), kFail);
    EXPECT_EQ(Logged("Invalid audio play device index = 1.\n"), 1);
    EXPECT_EQ(e.GetPlayDevInfo(255, name, 1), kOutOfMemory);
    EXPECT_EQ(e.GetPlayDevInfo(255, name, 600), 0);
    EXPECT_EQ(e.RemoveAudioPlugin(&five), 0);
    EXPECT_EQ(e.RemoveAudioPlugin(&five), 0);   // not listed any more
    EXPECT_EQ(e.GetCapDevCount(), 2);
}

TEST_F(EngineTest, APluginCapturesWithTheEngineFormatAndOnlyMatchingSamplesGetThrough) {
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format(48000, 2);
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    FakePlugin plugin;
    ASSERT_EQ(e.AddAudioPlugin(&plugin, L"Plugin"), 0);
    ASSERT_EQ(e.GetCapDevCount(), 2);

    plugin.formatResult = kFail;
    EXPECT_EQ(e.StartCapture(1), kFail);
    EXPECT_FALSE(e.IsCapturing());
    EXPECT_EQ(Logged("Start Audio Capture Device 1 Failed,hr = 0x80004005"), 1);
    plugin.formatResult = 0;
    plugin.calls.clear();
    ASSERT_EQ(e.StartCapture(1), 0);
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"format 1 20", "callback 1 set", "start 1 1"}));
    EXPECT_EQ(plugin.format.size, 20u);
    EXPECT_EQ(plugin.format.formatTag, 1u);
    EXPECT_EQ(plugin.format.sampleRate, 48000u);
    EXPECT_EQ(plugin.format.channels, 2u);
    EXPECT_EQ(plugin.format.bitsPerSample, 16u);
    EXPECT_EQ(e.CaptureSourceKind(), 1);

    const std::vector<int16_t> pcm(960 * 2, 300);
    PluginAudioFormat same = plugin.format;
    PluginAudioFormat other = plugin.format;
    other.sampleRate = 44100;
    plugin.Deliver(&same, 16, pcm);       // a 16-byte record: dropped
    plugin.Deliver(&other, 20, pcm);      // another format: dropped
    plugin.Deliver(nullptr, 0, pcm);      // no record: delivered
    plugin.Deliver(&same, 20, pcm);       // the record sent: delivered
    CNormalSpeexEngine::PluginSampleEntry(nullptr, &e);
    CNormalSpeexEngine::PluginSampleEntry(nullptr, nullptr);
    EXPECT_EQ(rec.processed.size(), 2u);
    EXPECT_TRUE(rec.raw.empty());
    EXPECT_EQ(rec.processed[0].size(), pcm.size() * 2);

    // While a plug-in captures, the engine's parameters are not its own.
    int32_t one = 1, v = 7, mx = 7, mn = 7;
    bool mute = false;
    EXPECT_EQ(e.SetParam(waudio::AUDIO_PARAM_AEC, &one, 4), 0);
    EXPECT_EQ(e.GetParam(waudio::AUDIO_PARAM_AEC, &one, 4), 0);
    EXPECT_FALSE(e.SupportParam(waudio::AUDIO_PARAM_AEC));
    EXPECT_EQ(e.SetCapVolume(5), kNotImpl);
    EXPECT_EQ(e.GetCapVolume(&v, &mx, &mn), kNotImpl);
    EXPECT_EQ(std::make_tuple(v, mx, mn), std::make_tuple(0, 100, 0));
    EXPECT_EQ(e.SetCapMute(true), kNotImpl);
    EXPECT_EQ(e.GetCapMute(&mute), kNotImpl);
    EXPECT_EQ(e.SetCapInputType(1), kNotImpl);
    EXPECT_EQ(e.GetPlayMute(&mute), 0);

    // The capture device in use is not a platform one: a check reports it gone.
    ASSERT_EQ(e.UpdateAudioDevice(), 0);
    EXPECT_EQ(rec.changes, (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_FALSE(e.IsCapturing());
    ASSERT_EQ(e.StartCapture(1), 0);

    // Removing the plug-in in use stops its capture.
    plugin.calls.clear();
    EXPECT_EQ(e.RemoveAudioPlugin(&plugin), 0);
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"start 1 0", "callback 1 none"}));
    EXPECT_FALSE(e.IsCapturing());
    EXPECT_EQ(e.CaptureSourceKind(), 0);
    EXPECT_EQ(e.GetCapDevCount(), 1);
}

TEST_F(EngineTest, AnEngineDestroyedWhileAPluginCapturesStopsThePlugin) {
    FakePlugin plugin;
    for (bool initialised : {true, false}) {   // also when the engine was never initialised
        {
            CNormalSpeexEngine e;
            const tWAVEFORMATEX f = Format16k();
            if (initialised) ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
            ASSERT_EQ(e.GetCapDevCount(), 1);
            ASSERT_EQ(e.AddAudioPlugin(&plugin, L"Plugin"), 0);
            ASSERT_EQ(e.StartCapture(1), 0);
            ASSERT_TRUE(plugin.started);
        }
        EXPECT_FALSE(plugin.started) << initialised;
        EXPECT_EQ(plugin.callback, nullptr) << initialised;
    }
}

TEST_F(EngineTest, RemovingAPluginTouchesOnlyACaptureThatRunsOnIt) {
    FakePlugin a, b, c, d;   // outlive the engine, which stops the one it captures from
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    ASSERT_EQ(e.GetCapDevCount(), 1);
    for (auto [plugin, name] : {std::make_pair(&a, L"A"), std::make_pair(&b, L"B"), std::make_pair(&c, L"C"),
                                std::make_pair(&d, L"D")})
        ASSERT_EQ(e.AddAudioPlugin(plugin, name), 0);

    ASSERT_EQ(e.GetCapDevCount(), 5);

    // No plug-in is no entry: the platform devices, which hold none, stay listed.
    EXPECT_EQ(e.RemoveAudioPlugin(nullptr), kPointer);
    EXPECT_EQ(e.GetCapDevCount(), 5);

    // A plug-in captured earlier, the platform device now: removing the plug-in leaves the
    // platform capture running.
    ASSERT_EQ(e.StartCapture(1), 0);
    ASSERT_EQ(e.StartCapture(0), 0);
    ASSERT_FALSE(a.started);
    a.calls.clear();
    EXPECT_EQ(e.RemoveAudioPlugin(&a), 0);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_TRUE(e.IsCapturing());
    EXPECT_EQ(e.CaptureIndex(), 0);
    hw->pump(160);
    EXPECT_EQ(rec.raw.size(), 1u);

    // Now 0 platform, 1 B, 2 C, 3 D. Capture on C; removing B moves C to 1 and D to 2, and the
    // engine's index follows: 2 is another device now, 1 the one in use.
    ASSERT_EQ(e.StartCapture(2), 0);
    ASSERT_TRUE(c.started);
    EXPECT_EQ(e.RemoveAudioPlugin(&b), 0);
    EXPECT_TRUE(c.started);
    EXPECT_EQ(e.CaptureIndex(), 1);
    EXPECT_EQ(e.StartCapture(2), 0);
    EXPECT_FALSE(c.started);
    EXPECT_TRUE(d.started);
    EXPECT_EQ(e.CaptureIndex(), 2);
    d.calls.clear();
    EXPECT_EQ(e.StartCapture(2), 0);   // already on it
    EXPECT_TRUE(d.calls.empty());
}

// ---- howling ----

TEST_F(EngineTest, HowlingEventsOfTheLastThreeSecondsGiveTheValue) {
    ScriptedEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    const std::vector<int16_t> block(160, 100), shorter(80, 100);
    // Level-20 howling every 10 ms: 180 within nine blocks, then nothing new to report.
    e.script.assign(12, {1, 20});
    for (int i = 0; i < 12; ++i) RawBlock(e, block.data(), 320);
    EXPECT_EQ(rec.howl, (std::vector<int>{11, 22, 33, 44, 55, 66, 77, 88, 100}));
    EXPECT_EQ(rec.raw.size(), 12u);
    EXPECT_EQ(Logged("Restart HowelDetect, datalen:320, framesize:160, sampleRate:16000, channels;1, isD1:0"), 1);

    // All older than three seconds: the next block empties the list, 0 is reported once.
    WBASELIB::TestClock::Advance(3000);
    RawBlock(e, block.data(), 320);
    RawBlock(e, block.data(), 320);
    EXPECT_EQ(rec.howl.back(), 0);
    EXPECT_EQ(rec.howl.size(), 10u);

    // A result without a level, or a level without a result, is no event.
    e.script.assign({{1, 0}, {0, 9}});
    RawBlock(e, block.data(), 320);
    RawBlock(e, block.data(), 320);
    EXPECT_EQ(rec.howl.size(), 10u);

    // An event stays for exactly three seconds.
    e.script.assign({{1, 18}});
    RawBlock(e, block.data(), 320);        // 18 -> 10
    WBASELIB::TestClock::Advance(2990);
    RawBlock(e, block.data(), 320);        // 3000 ms old: kept
    EXPECT_EQ(rec.howl.back(), 10);
    RawBlock(e, block.data(), 320);        // 3010 ms old: gone
    EXPECT_EQ(rec.howl.back(), 0);
    EXPECT_EQ(rec.howl.size(), 12u);

    // Back to 100; then a block of another length reopens the detector and starts from 0
    // without a report.
    e.script.assign(9, {1, 20});
    for (int i = 0; i < 9; ++i) RawBlock(e, block.data(), 320);
    ASSERT_EQ(rec.howl.back(), 100);
    const size_t reports = rec.howl.size();
    RawBlock(e, shorter.data(), 160);
    EXPECT_EQ(rec.howl.size(), reports);
    EXPECT_EQ(Logged("Restart HowelDetect, datalen:160, framesize:80, sampleRate:16000, channels;1, isD1:0"), 1);
    e.script.assign({{1, 20}});
    RawBlock(e, shorter.data(), 160);
    EXPECT_EQ(rec.howl.back(), 11);   // the earlier events are gone
}

TEST_F(EngineTest, SwitchingDetectionOffClosesTheDetectorOnTheNextBlockAndStartsResetIt) {
    ScriptedEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    const std::vector<int16_t> block(160, 100);
    RawBlock(e, block.data(), 320);
    EXPECT_TRUE(RealHowlDetectInstance().IsOpen());
    // Processed blocks never reach the detector.
    CNormalSpeexEngine::CaptureEntry(&e, waudio::AUDIO_CAP_PROCESSED, reinterpret_cast<const uint8_t*>(block.data()), 320);
    EXPECT_EQ(e.detected, 1);

    int32_t off = 0, got = -1;
    EXPECT_EQ(e.SetParam(av_device::AUDIO_PARAM_HOWL_DETECT, &off, 4), 0);
    EXPECT_EQ(e.GetParam(av_device::AUDIO_PARAM_HOWL_DETECT, &got, 4), 0);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(RealHowlDetectInstance().IsOpen());
    RawBlock(e, block.data(), 320);
    EXPECT_FALSE(RealHowlDetectInstance().IsOpen());
    EXPECT_EQ(e.detected, 1);
    EXPECT_EQ(rec.raw.size(), 2u);   // still delivered
    EXPECT_EQ(rec.processed.size(), 1u);

    int32_t on = 1;
    EXPECT_EQ(e.SetParam(av_device::AUDIO_PARAM_HOWL_DETECT, &on, 4), 0);
    RawBlock(e, block.data(), 320);
    EXPECT_TRUE(RealHowlDetectInstance().IsOpen());
    EXPECT_EQ(Logged("Restart HowelDetect, datalen:320, framesize:160, sampleRate:16000, channels;1, isD1:0"), 2);

    // A capture start asks the capture path to start the detector afresh: the next block
    // reopens it, and the value starts from 0 without a report.
    e.script.assign(9, {1, 20});
    for (int i = 0; i < 9; ++i) RawBlock(e, block.data(), 320);
    ASSERT_EQ(rec.howl.back(), 100);
    ASSERT_EQ(e.StartCapture(0), 0);
    e.StopCapture();
    const size_t reports = rec.howl.size();
    // The detector is still open for the blocks before the restart: an empty block is not
    // handed to it (it would read a whole block of the earlier shape), only to the callback.
    const int asked = e.detected;
    const size_t delivered = rec.raw.size();
    RawBlock(e, block.data(), 0);
    EXPECT_EQ(e.detected, asked);
    EXPECT_EQ(rec.raw.size(), delivered + 1);
    RawBlock(e, block.data(), 320);
    EXPECT_EQ(rec.howl.size(), reports);
    EXPECT_EQ(Logged("Restart HowelDetect, datalen:320, framesize:160, sampleRate:16000, channels;1, isD1:0"), 3);
    e.UnInitialize();
    EXPECT_FALSE(RealHowlDetectInstance().IsOpen());
}

TEST_F(EngineTest, ARealHowlInTheCapturedSoundReachesOneHundred) {
    // 2 s of noise, then a loud steady 2.5 kHz tone, through the headless unit and the manager.
    hw->setCaptureSource(std::make_shared<zmplatform::MemorySource>(
        zmtest::NoiseThenTone(16000, 2.0, 1.5, 2515.0, 8000, 200)));
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    ASSERT_EQ(e.StartCapture(0), 0);
    size_t firstReportBlock = 0;
    for (int block = 0; block < 350; ++block) {
        WBASELIB::TestClock::Advance(10);
        hw->pump(160);
        std::lock_guard<std::mutex> l(rec.m);
        if (firstReportBlock == 0 && !rec.howl.empty()) firstReportBlock = rec.raw.size();
    }
    e.StopCapture();
    std::lock_guard<std::mutex> l(rec.m);
    EXPECT_EQ(rec.raw.size(), 350u);
    EXPECT_GT(firstReportBlock, 200u);   // not during the noise
    ASSERT_FALSE(rec.howl.empty());
    EXPECT_EQ(rec.howl.back(), 100);
    EXPECT_TRUE(std::is_sorted(rec.howl.begin(), rec.howl.end()));
}

TEST_F(EngineTest, BlocksTheDetectorDoesNotReadAreLoggedOnceAndNeverReported) {
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    // 1000-sample blocks (more than the detector reads) of a loud tone.
    const zmtest::Samples tone = zmtest::NoiseThenTone(16000, 0, 4.0, 2515.0, 8000, 200);
    for (size_t at = 0; at + 1000 <= tone.size(); at += 1000) RawBlock(e, tone.data() + at, 2000);
    EXPECT_EQ(Logged("HowlDetect off for blocks of 1000 samples at 16000 Hz, 1 channels"), 1);
    EXPECT_TRUE(rec.howl.empty());
    EXPECT_EQ(rec.raw.size(), 64u);
}

TEST_F(EngineTest, ControlCallsRunWhileAnotherThreadCaptures) {
    hw->setCaptureSource(std::make_shared<zmplatform::ToneSource>(2515.0, int16_t(8000)));
    CNormalSpeexEngine e;
    const tWAVEFORMATEX f = Format16k();
    ASSERT_EQ(e.Init(&rec, &f, nullptr), 0);
    FakePlugin plugin;
    ASSERT_EQ(e.GetCapDevCount(), 1);
    ASSERT_EQ(e.AddAudioPlugin(&plugin, L"Plugin"), 0);
    ASSERT_EQ(e.StartCapture(0), 0);
    ASSERT_EQ(e.StartPlay(0), 0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 400 && !done.load(); ++i) hw->pump(160);
    });
    int32_t on = 1, off = 0;
    for (int i = 0; i < 40; ++i) {
        e.SetParam(av_device::AUDIO_PARAM_HOWL_DETECT, (i % 3) ? &on : &off, 4);
        if (i % 4 == 0) e.UpdateAudioDevice();
        if (i % 5 == 0) {
            e.StopCapture();
            e.StartCapture(0);
        }
        e.SetCapMute(i % 2 == 0);
        e.StartCapture(0);   // already capturing: only the howling state is started afresh
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(e.IsCapturing());
    e.UnInitialize();
    EXPECT_FALSE(RealHowlDetectInstance().IsOpen());
}

}  // namespace
