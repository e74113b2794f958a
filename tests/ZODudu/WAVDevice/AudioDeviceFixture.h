// For the audio device component's suites: the started framework with a module whose rows make
// the AV environment and the audio device, the headless audio hardware in manual mode, the
// framework's configuration centre, a drivable clock, and recording sinks and callbacks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/AVEnv.h"
#include "ZODudu/WAVDevice/AudioDevice.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ComponentDll.h"
#include "tests/ZODudu/WAVDevice/LoggedFramework.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TestSupport.h"

namespace devtest {

constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);
constexpr HRESULT kNoEngine = HRESULT(0x80004002);

// Everything a data sink was given, from whichever thread.
class RecordingSink : public IAudioDataSink {
public:
    void OnAudioData(unsigned char* data, uint32_t length, uint64_t user) override {
        std::lock_guard<std::mutex> l(m_mutex);
        m_blocks.emplace_back(data, data + length);
        m_users.push_back(user);
        m_thread = std::this_thread::get_id();
    }
    size_t Count() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_blocks.size();
    }
    std::vector<std::vector<uint8_t>> Blocks() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_blocks;
    }
    std::vector<uint64_t> Users() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_users;
    }
    zmtest::Pcm Pcm() {
        std::lock_guard<std::mutex> l(m_mutex);
        zmtest::Pcm out;
        for (const auto& b : m_blocks) {
            const zmtest::Pcm p = zmtest::PcmFromBytes(b.data(), b.size());
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    std::thread::id Thread() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_thread;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(m_mutex);
        m_blocks.clear();
        m_users.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<uint64_t> m_users;
    std::thread::id m_thread;
};

class RecordingCallback : public IAudioDeviceCallback {
public:
    void OnDelayDetect(int32_t state, int32_t delay) override {
        std::lock_guard<std::mutex> l(m_mutex);
        delays.emplace_back(state, delay);
    }
    void OnHowlChanged(int32_t value) override {
        std::lock_guard<std::mutex> l(m_mutex);
        howls.push_back(value);
        howlThread = std::this_thread::get_id();
    }
    std::vector<int32_t> Howls() {
        std::lock_guard<std::mutex> l(m_mutex);
        return howls;
    }
    std::vector<std::pair<int32_t, int32_t>> Delays() {
        std::lock_guard<std::mutex> l(m_mutex);
        return delays;
    }
    std::thread::id HowlThread() {
        std::lock_guard<std::mutex> l(m_mutex);
        return howlThread;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int32_t, int32_t>> delays;
    std::vector<int32_t> howls;
    std::thread::id howlThread;
};

// The framework with `module` registered; devices made through its factory are released at the
// end of the test.
class DeviceTest : public zmtest::AudioDeviceTest, protected avmodtest::LoggedFramework {
protected:
    void StartFramework(PFN_ZMDll module) {
        AudioDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartLoggedFramework(module));
        WBASELIB::TestClock::Install(false);
    }
    void TearDown() override {
        for (IAudioDevice* d : m_devices) d->Release();
        m_devices.clear();
        if (m_engineItf != nullptr) m_engineItf->Release();
        for (const char* key : {"avcore.trans.audioheader.v1", "avcore.audio.channel.stereo", "avcore.audio.sample.48k"})
            if (m_cc != nullptr) m_cc->Remove(key);
        StopLoggedFramework();
        WBASELIB::TestClock::Uninstall();
        AudioDeviceTest::TearDown();
    }

    void SetKey(const char* key, bool on) {
        if (on)
            m_cc->Set(key, "true");
        else
            m_cc->Remove(key);
    }
    // The three format keys.
    void SetFormatKeys(bool header, bool stereo, bool k48) {
        SetKey("avcore.trans.audioheader.v1", header);
        SetKey("avcore.audio.channel.stereo", stereo);
        SetKey("avcore.audio.sample.48k", k48);
    }

    // A device made through the factory (null when it failed; the result in *hr).
    av_device::CAudioDevice* Make(HRESULT* hr = nullptr) {
        void* out = nullptr;
        const HRESULT r = m_factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr, &out);
        if (hr) *hr = r;
        if (r != 0 || out == nullptr) return nullptr;
        auto* itf = static_cast<IAudioDevice*>(out);
        m_devices.push_back(itf);
        return static_cast<av_device::CAudioDevice*>(itf);
    }
    // The process's engine, held until the end of the test.
    av_device::CNormalSpeexEngine* Engine() {
        if (m_engineItf == nullptr) {
            IAVEnv* env = nullptr;
            EXPECT_EQ(m_factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env)), S_OK);
            if (env == nullptr) return nullptr;
            env->QueryInterface(av_device::IID_IAudioEngine, reinterpret_cast<void**>(&m_engineItf));
            env->Release();
        }
        return static_cast<av_device::CNormalSpeexEngine*>(m_engineItf);
    }

    // Waits until the worker has finished with every block queued so far.
    static bool Drain(av_device::CAudioDevice* d) {
        return zmtest::WaitUntil([d] { return d->HandledBlocks() == d->QueuedBlocks(); }, std::chrono::seconds(30));
    }
    // `rounds` chunks of 10 ms of the running units, each after moving the clock 10 ms on, each
    // followed by the worker's handling of what they queued; `each` runs after every round.
    void Rounds(av_device::CAudioDevice* d, int rounds, const std::function<void(int)>& each = nullptr) {
        const uint32_t rate = d->DeviceFormat().nSamplesPerSec;
        for (int r = 0; r < rounds; ++r) {
            WBASELIB::TestClock::Advance(10);
            hw->pump(rate / 100);
            ASSERT_TRUE(Drain(d));
            if (each) each(r);
        }
    }

    std::vector<IAudioDevice*> m_devices;
    av_device::IAudioEngine* m_engineItf = nullptr;
};

}  // namespace devtest

HRESULT ZMDll_TestAudioDevice(ComponentDll* table);
HRESULT ZMDll_TestAudioDeviceAlone(ComponentDll* table);
