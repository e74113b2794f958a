// The AV device module as the framework loads it: its entry table, the components it makes by
// class id, the once-only bring-up of the layers below it and the unload check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AudioProcessWrap.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IAudioGroup.h"
#include "ZODudu/WAVDevice/IAudioProcessor.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WAVDevice/VideoDevice.h"
#include "ZODudu/WAVDevice/WAVDevice.h"
#include "ZODudu/WVideo/WVideo.h"
#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "tests/ZODudu/WAVDevice/AVModuleFixture.h"

namespace {

using namespace avmodtest;

const std::string kVersionLine = "WDllCreateComponent,Module Version = 3.17.2.5_B1809_all.\n";

bool SameGuid(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) == 0; }

TEST(WAVDeviceEntry, TheEntryTableAndTheModuleInformation) {
    ComponentDll table;
    std::memset(&table, 0xA5, sizeof(table));
    table.cbSize = 32;
    EXPECT_EQ(ZMDll_WAVDevice(&table), E_FAIL);
    ComponentDll untouched;
    std::memset(&untouched, 0xA5, sizeof(untouched));
    untouched.cbSize = 32;
    EXPECT_EQ(std::memcmp(&table, &untouched, sizeof(table)), 0) << "a refused table was written";
    EXPECT_EQ(ZMDll_WAVDevice(nullptr), E_POINTER);

    table.cbSize = 40;
    ASSERT_EQ(ZMDll_WAVDevice(&table), S_OK);
    EXPECT_EQ(table.GetInfo, &WDllGetInfo_WAVDevice);
    EXPECT_EQ(table.GetComponentObject, &WDllGetComponentObject_WAVDevice);
    EXPECT_EQ(table.CanUnloadNow, &WDllCanUnloadNow_WAVDevice);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_WAVDevice);

    uint32_t version = 0, count = 0, flags = 7;
    EXPECT_EQ(WDllGetInfo_WAVDevice(&version, &count, &flags), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(flags, 0u);

    const ComponentTemplate* rows = nullptr;
    int32_t n = 0;
    ASSERT_EQ(WDllGetComponentObject_WAVDevice(&rows, &n), S_OK);
    ASSERT_EQ(n, 6);
    const struct {
        const char* name;
        _GUID clsid;
    } expected[] = {
        {"VideoRenderManager", CLSID_VideoRenderManager}, {"VideoDevice", CLSID_VideoDevice},
        {"AudioDevice", CLSID_AudioDevice},               {"AudioProcessor", CLSID_AudioProcessor},
        {"AudioGroup", CLSID_AudioGroup},                 {"AVEnv", CLSID_AVEnv},
    };
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(rows[i].m_pszName, expected[i].name);
        EXPECT_TRUE(SameGuid(*rows[i].m_pClsid, expected[i].clsid));
        EXPECT_EQ(rows[i].m_pCategory, nullptr);
        EXPECT_NE(rows[i].CreateInstance, nullptr);
    }
}

class WAVDeviceModule : public ModuleTest {
protected:
    // `count` components made through the factory on as many threads, which all ask at once; each
    // must be made (it is released at the end of the test).
    void MakeAtOnce(REFCLSID clsid, REFIID iid, int count) {
        std::vector<std::thread> threads;
        std::vector<IUnknown*> made(size_t(count), nullptr);
        std::atomic<int> ready{0};
        for (size_t i = 0; i < made.size(); ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < count) std::this_thread::yield();
                void* out = nullptr;
                if (m_factory->CreateComponent(clsid, iid, nullptr, &out) == S_OK) made[i] = static_cast<IUnknown*>(out);
            });
        for (auto& t : threads) t.join();
        for (IUnknown* m : made) {
            EXPECT_NE(m, nullptr);
            if (m) m_made.push_back(m);
        }
    }
};

TEST_F(WAVDeviceModule, EveryComponentIsMadeThroughTheFrameworkFactory) {
    const struct {
        const char* what;
        _GUID clsid;
        _GUID iid;
    } rows[] = {
        {"VideoRenderManager", CLSID_VideoRenderManager, IID_IVideoRenderManager},
        {"VideoDevice", CLSID_VideoDevice, IID_IVideoDevice},
        {"VideoDevice as render manager", CLSID_VideoDevice, IID_IVideoRenderManager},
        {"VideoDevice as encoded source", CLSID_VideoDevice, IID_IVideoEncSource},
        {"AudioDevice", CLSID_AudioDevice, IID_IAudioDevice},
        {"AudioProcessor", CLSID_AudioProcessor, IID_IAudioProcessor},
        {"AudioGroup", CLSID_AudioGroup, IID_IAudioGroup},
        {"AVEnv", CLSID_AVEnv, IID_IAVEnv},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HRESULT hr = E_FAIL;
        EXPECT_NE(Make(row.clsid, row.iid, &hr), nullptr);
        EXPECT_EQ(hr, S_OK);
    }
}

TEST_F(WAVDeviceModule, TheFirstCreationBringsTheLayersUpOnceInOrder) {
    ASSERT_FALSE(g_bZMAVDevInitFlag);
    ASSERT_NE(Make(CLSID_AudioGroup, IID_IAudioGroup), nullptr);
    EXPECT_TRUE(g_bZMAVDevInitFlag);

    // The video module logs its set-up through the module's hook, then the environment is made,
    // then the version line closes the bring-up.
    const int video = FirstLine("Initialized video,Module = 0.");
    const int env = FirstLine("Call Interface CAVEnv::CreateInstance");
    const int version = FirstLine(kVersionLine);
    ASSERT_GE(video, 0);
    ASSERT_GE(env, 0);
    ASSERT_GE(version, 0);
    EXPECT_LT(video, env);
    EXPECT_LT(env, version);
    EXPECT_EQ(WVideo::g_pVideoLog.load(), &AVDevice_LogPrint);
    EXPECT_EQ(waudio::g_pWAudioLog.load(), &AVDevice_LogPrint);
    EXPECT_EQ(g_pAudioFilterLog.load(), &AVDevice_LogPrint);
    EXPECT_TRUE(WVideo::g_bVideoInitialized.load());
    EXPECT_NE(WVideo::g_pVideoConfigCenter.load(), nullptr);
    EXPECT_TRUE(WAVDevice_HoldsEnvironment());

    // Later creations, also from several threads at once, repeat none of it.
    MakeAtOnce(CLSID_VideoDevice, IID_IVideoDevice, 4);
    EXPECT_EQ(Logged(kVersionLine), 1);
    EXPECT_EQ(Logged("Initialized video,Module = 0.\n"), 1);
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 1);
}

TEST_F(WAVDeviceModule, ConcurrentFirstCreationsShareOneBringUp) {
    MakeAtOnce(CLSID_AudioGroup, IID_IAudioGroup, 6);
    EXPECT_EQ(Logged(kVersionLine), 1);
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 1);
}

TEST_F(WAVDeviceModule, TheUnloadCheckKeepsTheSetUpWhileAComponentLives) {
    m_cc->Set("avcore.video.svcenc", "true");
    m_cc->Set("avcore.trans.videoheader.v1", "true");
    auto* first = static_cast<IVideoDevice*>(Make(CLSID_VideoDevice, IID_IVideoDevice));
    ASSERT_NE(first, nullptr);

    EXPECT_NE(WDllCanUnloadNow_WAVDevice(), S_OK);
    EXPECT_TRUE(g_bZMAVDevInitFlag);
    EXPECT_TRUE(WAVDevice_HoldsEnvironment());
    EXPECT_NE(WVideo::g_pVideoConfigCenter.load(), nullptr);
    EXPECT_EQ(waudio::g_pWAudioLog.load(), &AVDevice_LogPrint);

    // A device made afterwards reads the configuration: its processor allows SVC from the keys,
    // and opens its encoder through the codec loader.
    auto* second = static_cast<IVideoDevice*>(Make(CLSID_VideoDevice, IID_IVideoDevice));
    ASSERT_NE(second, nullptr);
    auto* device = static_cast<av_device::CVideoDevice*>(second);
    Video_Param param = MakeDefaultVideoParam();
    param.CapParam.nVideoCsp = kVideoCspI420;
    ASSERT_EQ(second->SetParam(&param), S_OK);
    RecordingVideoSink sink;
    ASSERT_EQ(second->AddDataSink(&sink, 5), S_OK);
    ASSERT_TRUE(device->IsCapturing());
    EXPECT_TRUE(device->WithProcessor([](WVideo::CVideoProcessor* p) { return p != nullptr && p->SvcAllowed(); }));
    WriteGreyFrames(device, 320, 240, 4);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return sink.Count() > 0; }, std::chrono::seconds(30)));
    EXPECT_GT(sink.Count(), 0u) << "no encoded frame";
    EXPECT_EQ(second->RemoveDataSink(&sink), S_OK);

    // Once no component is left, the check takes everything back.
    ReleaseAll();
    EXPECT_EQ(WDllCanUnloadNow_WAVDevice(), CPDllCanUnloadNow());
    EXPECT_FALSE(g_bZMAVDevInitFlag);
    EXPECT_FALSE(WAVDevice_HoldsEnvironment());
    EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), nullptr);
    EXPECT_FALSE(WVideo::g_bVideoInitialized.load());
    EXPECT_EQ(waudio::g_pWAudioLog.load(), nullptr);

    // The next creation brings the module up again.
    ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK);
    ASSERT_NE(Make(CLSID_AudioGroup, IID_IAudioGroup), nullptr);
    EXPECT_TRUE(g_bZMAVDevInitFlag);
    EXPECT_TRUE(WAVDevice_HoldsEnvironment());
    EXPECT_EQ(Logged(kVersionLine), 2);
    m_cc->Remove("avcore.video.svcenc");
    m_cc->Remove("avcore.trans.videoheader.v1");
}

// The unload check runs over and over while components are made (one a capturing video device)
// and released on two other threads: a component never finds the set-up taken away under it.
TEST_F(WAVDeviceModule, TheUnloadCheckNeverTakesTheSetUpFromAComponentBeingMadeOrAlive) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, rounds{0};
    std::thread checker([&] {
        while (!stop.load()) {
            WDllCanUnloadNow_WAVDevice();
            std::this_thread::yield();
        }
    });
    // Video devices on one thread only: two capturing devices would share the capture source of
    // index 0.
    std::vector<std::thread> makers;
    for (int t = 0; t < 2; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                void* out = nullptr;
                if (m_factory->CreateComponent(t == 0 ? CLSID_VideoDevice : CLSID_AudioGroup,
                                               t == 0 ? IID_IVideoDevice : IID_IAudioGroup, nullptr, &out) != S_OK) {
                    ++bad;
                    continue;
                }
                if (WVideo::g_pVideoConfigCenter.load() == nullptr || !WAVDevice_HoldsEnvironment()) ++bad;
                if (t == 0) {
                    auto* dev = static_cast<IVideoDevice*>(out);
                    RecordingVideoSink s;
                    dev->AddDataSink(&s, 1);
                    dev->RemoveDataSink(&s);
                }
                static_cast<IUnknown*>(out)->Release();
                ++rounds;
            }
        });
    for (auto& t : makers) t.join();
    stop = true;
    checker.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(rounds.load(), 80);
}

}  // namespace
