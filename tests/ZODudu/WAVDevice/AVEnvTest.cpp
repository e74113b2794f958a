// The AV environment: one object per process made through the framework's factory, the
// components it embeds, the bridge to the monitor service and the hardware description.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/AVEnv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/framework/ComponentDll.h"
#include "platform/video/PlatformInfo.h"
#include "tests/ZODudu/WAVDevice/LoggedFramework.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"

using av_device::CAVEnv;

const ComponentTemplate g_ComponentTemplates_TestAVEnv[] = {
    {"AVEnv", &CLSID_AVEnv, nullptr, &CAVEnv::CreateInstance},
};
const int32_t g_cComponentTemplates_TestAVEnv = 1;
ZM_IMPLEMENT_COMPONENT_MODULE(TestAVEnv, nullptr, nullptr)

namespace {

// The monitor of the service: writes down the sinks it was given.
class RecordingMonitor : public IMonitor {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT AddMonitorDataSink(IMonitorDataSink* sink, uint64_t user) override {
        calls.emplace_back("add", sink, user);
        return 0;
    }
    HRESULT RemoveMonitorDataSink(IMonitorDataSink* sink) override {
        calls.emplace_back("remove", sink, 0);
        return 0;
    }
    int32_t GetNetCardtype() override { return 3; }
    std::vector<std::tuple<std::string, IMonitorDataSink*, uint64_t>> calls;
};

// The monitor service: hands out its monitor; nothing else is asked of it here.
class FakeMds : public IZbpMds {
public:
    HRESULT Initialize(avcore::IZbpConnection*, IMultiAVMP*, IAudioDevice*, IVideoRenderManager*,
                       IVideoRenderManager*, IComponentFactory*) override { return 0; }
    HRESULT Uninitialize() override { return 0; }
    HRESULT SetLocalInfo(const char*, const char*) override { return 0; }
    HRESULT GetMonitor(void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = static_cast<IMonitor*>(&monitor);
        return 0;
    }
    HRESULT AddSendMedia(uint8_t, const char*, IVideoDevice*) override { return 0; }
    HRESULT AddRecvMedia(uint8_t, const char*, uint32_t, const char*) override { return 0; }
    HRESULT RemoveMedia(uint8_t, const char*, bool) override { return 0; }
    HRESULT OnFirstViewStats(const char*, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return 0;
    }
    HRESULT OnCartonStats(const char*, uint8_t, uint32_t, uint32_t, bool) override { return 0; }
    HRESULT OnP2pRttMsg(const char*, uint32_t, uint32_t, uint8_t, uint16_t*, const char*, uint32_t) override {
        return 0;
    }
    HRESULT AddMonitorStreamInfo(uint32_t, const char*, uint8_t, const char*, uint8_t, uint32_t,
                                 IVideoDevice*) override { return 0; }
    HRESULT RmvMonitorStreamInfo(uint32_t) override { return 0; }
    HRESULT ClearMonitorStreamInfo(uint32_t) override { return 0; }

    RecordingMonitor monitor;
};

class Sink : public IMonitorDataSink {
    void OnMonitorData(const char*, const char*, uint64_t) override {}
};

// The started framework with the environment's module registered, over the headless audio
// hardware.
class AVEnvTest : public zmtest::AudioDeviceTest, protected avmodtest::LoggedFramework {
protected:
    void SetUp() override {
        AudioDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartLoggedFramework(ZMDll_TestAVEnv));
    }
    void TearDown() override {
        StopLoggedFramework();
        AudioDeviceTest::TearDown();
    }
    template <class T>
    T* Create(const _GUID& iid) {
        void* out = nullptr;
        EXPECT_EQ(m_factory->CreateComponent(CLSID_AVEnv, iid, nullptr, &out), S_OK);
        return static_cast<T*>(out);
    }
};

TEST_F(AVEnvTest, CreatedTwiceItIsOneObjectWhoseHoldersSeeOneDeviceManager) {
    IAVEnv* first = Create<IAVEnv>(IID_IAVEnv);
    IAVEnv* second = Create<IAVEnv>(IID_IAVEnv);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 1);

    IAVDevManager* m1 = nullptr;
    IAVDevManager* m2 = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&m1)), S_OK);
    ASSERT_EQ(second->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&m2)), S_OK);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(m1->GetVideoCapDevCount(), 1);
    first->SetForbidRender(true);
    EXPECT_TRUE(m2->IsForbidRender());
    // The audio questions reach the embedded engine (one platform capture device).
    EXPECT_EQ(m1->GetAudioCapDevCount(), 1);
    wchar_t name[64] = {};
    EXPECT_EQ(m1->GetAudioCapDevInfo(0, name, 64), 0);
    EXPECT_NE(name[0], L'\0');

    // Every interface of the table, from any of them.
    const _GUID iids[] = {IID_IAVEnv, IID_IScreenCapService, IID_IMonitor, IID_IAVDevManager,
                          av_device::IID_IAudioEngine, IID_IUnknown};
    for (const _GUID& iid : iids) {
        void* p = nullptr;
        EXPECT_EQ(m1->QueryInterface(iid, &p), S_OK);
        ASSERT_NE(p, nullptr);
        static_cast<IUnknown*>(p)->Release();
    }
    void* p = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IComponentFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(first->QueryInterface(IID_IAVEnv, nullptr), E_POINTER);

    m2->Release();
    m1->Release();
    second->Release();
    first->Release();
    EXPECT_EQ(Logged("INF:Destruction CGlobalDeviceManager Component"), 1);
    // Gone with its last holder: the next creation makes a new one.
    IAVEnv* third = Create<IAVEnv>(IID_IAVEnv);
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 2);
    third->Release();
}

// The embedded components count on the environment: a holder of one of their interfaces keeps
// all of it alive.
TEST_F(AVEnvTest, AHolderOfAnEmbeddedInterfaceKeepsTheEnvironmentAlive) {
    IAVEnv* env = Create<IAVEnv>(IID_IAVEnv);
    ASSERT_NE(env, nullptr);
    IAVDevManager* manager = nullptr;
    IScreenCapService* screen = nullptr;
    ASSERT_EQ(env->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&manager)), S_OK);
    ASSERT_EQ(env->QueryInterface(IID_IScreenCapService, reinterpret_cast<void**>(&screen)), S_OK);
    env->Release();
    EXPECT_EQ(manager->GetVideoCapDevCount(), 1);
    EXPECT_EQ(Logged("INF:Destruction CGlobalDeviceManager Component"), 0);
    manager->Release();
    EXPECT_EQ(screen->AddScreenDataSink(nullptr), E_POINTER);
    // Another creation meanwhile finds the same environment.
    IAVEnv* again = Create<IAVEnv>(IID_IAVEnv);
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 1);
    again->Release();
    screen->Release();
    EXPECT_EQ(Logged("INF:Destruction CGlobalDeviceManager Component"), 1);
}

// A new environment is handed to its creator before the creator counts it up. A creation and
// release on another thread in between must not destroy it under the creator.
TEST_F(AVEnvTest, AFreshEnvironmentSurvivesACreateAndReleaseElsewhereBeforeItsCreatorCountsIt) {
    int32_t result = -1;
    FRAMEWORKSDK::INonDelegatingUnknown* fresh = CAVEnv::CreateInstance(nullptr, m_factory, &result);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(result, 0);
    std::thread other([this] {
        IAVEnv* env = Create<IAVEnv>(IID_IAVEnv);
        if (env != nullptr) env->Release();
    });
    other.join();
    EXPECT_EQ(Logged("INF:Destruction CGlobalDeviceManager Component"), 0);
    if (Logged("INF:Destruction CGlobalDeviceManager Component") != 0) return;   // fresh is gone
    // What the factory does next with what CreateInstance gave it.
    fresh->NonDelegatingAddRef();
    IAVEnv* itf = nullptr;
    ASSERT_EQ(fresh->NonDelegatingQueryInterface(IID_IAVEnv, reinterpret_cast<void**>(&itf)), S_OK);
    fresh->NonDelegatingRelease();
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 1);
    itf->Release();
    EXPECT_EQ(Logged("INF:Destruction CGlobalDeviceManager Component"), 1);
}

TEST_F(AVEnvTest, WithoutAFactoryNothingIsMadeAndTheNextCreationSucceeds) {
    int32_t result = 0;
    EXPECT_EQ(CAVEnv::CreateInstance(nullptr, m_factory, nullptr), nullptr);
    EXPECT_EQ(CAVEnv::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    IAVEnv* env = Create<IAVEnv>(IID_IAVEnv);
    ASSERT_NE(env, nullptr);
    // With an environment living, a creation without a factory finds it.
    result = -1;
    FRAMEWORKSDK::INonDelegatingUnknown* same = CAVEnv::CreateInstance(nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
    IAVEnv* itf = nullptr;
    ASSERT_EQ(same->NonDelegatingQueryInterface(IID_IAVEnv, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf, env);
    itf->Release();   // also gives back the count CreateInstance took
    env->Release();
    EXPECT_EQ(Logged("INF:Destruction CGlobalDeviceManager Component"), 2);   // the failed one and this
}

TEST_F(AVEnvTest, MonitorSinksWaitForTheServiceAndCallsForwardWhileItIsAttached) {
    IAVEnv* env = Create<IAVEnv>(IID_IAVEnv);
    IMonitor* monitor = nullptr;
    ASSERT_EQ(env->QueryInterface(IID_IMonitor, reinterpret_cast<void**>(&monitor)), S_OK);
    Sink early, dropped, late, detached;
    FakeMds mds;

    EXPECT_EQ(monitor->AddMonitorDataSink(&early, 11), 0);
    EXPECT_EQ(monitor->AddMonitorDataSink(&dropped, 12), 0);
    EXPECT_EQ(monitor->RemoveMonitorDataSink(&dropped), 0);
    EXPECT_EQ(monitor->AddMonitorDataSink(nullptr, 1), E_POINTER);
    EXPECT_EQ(monitor->RemoveMonitorDataSink(nullptr), E_POINTER);
    EXPECT_EQ(monitor->GetNetCardtype(), 0);

    env->SetZbpMds(&mds);
    using Call = std::tuple<std::string, IMonitorDataSink*, uint64_t>;
    EXPECT_EQ(mds.monitor.calls, (std::vector<Call>{{"add", &early, 11}}));
    EXPECT_EQ(monitor->GetNetCardtype(), 3);
    monitor->AddMonitorDataSink(&late, 13);
    monitor->RemoveMonitorDataSink(&early);
    EXPECT_EQ(mds.monitor.calls,
              (std::vector<Call>{{"add", &early, 11}, {"add", &late, 13}, {"remove", &early, 0}}));

    env->SetZbpMds(nullptr);
    EXPECT_EQ(monitor->GetNetCardtype(), 0);
    monitor->AddMonitorDataSink(&detached, 14);
    EXPECT_EQ(mds.monitor.calls.size(), 3u);
    EXPECT_EQ(static_cast<CAVEnv*>(env)->PendingMonitorSinks(), 1u);
    monitor->Release();
    env->Release();
}

// The only test of this program that reads the hardware description, which is read once per
// process.
TEST_F(AVEnvTest, TheHardwareDescriptionIsReadOnceWithTheFixedVendorAndPlatform) {
    zmplatform::PlatformInfo::shared().setSystemVersion("17.2");
    zmplatform::PlatformInfo::shared().setMachineModel("iPhone15,2");
    IAVEnv* env = Create<IAVEnv>(IID_IAVEnv);
    EXPECT_EQ(env->GetHardWareParam(nullptr), 0);
    DeviceHwParam a, b;
    std::memset(&a, 0x5A, sizeof(a));
    std::memset(&b, 0x33, sizeof(b));
    ASSERT_EQ(env->GetHardWareParam(&a), 1);
    zmplatform::PlatformInfo::shared().reset();
    ASSERT_EQ(env->GetHardWareParam(&b), 1);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_STREQ(a.szCpuInfo, "");
    EXPECT_STREQ(a.szMemInfo, "");
    EXPECT_STREQ(a.szGpuInfo, "");
    EXPECT_STREQ(a.szVendor, "Apple Inc");
    EXPECT_STREQ(a.szPlatform, "iOS");
    EXPECT_STREQ(a.szSystemVersion, "17.2");
    EXPECT_STREQ(a.szDeviceModel, "iPhone15,2");
    env->Release();
}

// Components created on several threads at once share one environment, and creations racing
// with the last release get either the living environment or a new one, never a dying one.
TEST_F(AVEnvTest, ThreadsCreatingAndReleasingAtOnceShareOneLivingEnvironment) {
    constexpr int kThreads = 6, kRounds = 40;
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    IAVEnv* held = Create<IAVEnv>(IID_IAVEnv);   // while it is held, every creation finds it
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                void* out = nullptr;
                if (m_factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, &out) != S_OK || out == nullptr) {
                    failures.fetch_add(1);
                    continue;
                }
                auto* env = static_cast<IAVEnv*>(out);
                IAVDevManager* m = nullptr;
                if (env->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&m)) != S_OK ||
                    m->GetVideoCapDevCount() != 1)
                    failures.fetch_add(1);
                if (m) m->Release();
                if (held != nullptr && env != held) failures.fetch_add(1000);
                env->Release();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Logged("Call Interface CAVEnv::CreateInstance\n"), 1);
    held->Release();

    // Now without a holder: the last release and new creations race.
    held = nullptr;
    threads.clear();
    ready.store(0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int r = 0; r < kRounds / 4; ++r) {
                void* out = nullptr;
                if (m_factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, &out) != S_OK || out == nullptr) {
                    failures.fetch_add(1);
                    continue;
                }
                auto* env = static_cast<IAVEnv*>(out);
                IMonitor* monitor = nullptr;
                if (env->QueryInterface(IID_IMonitor, reinterpret_cast<void**>(&monitor)) != S_OK ||
                    monitor->GetNetCardtype() != 0)
                    failures.fetch_add(1);
                if (monitor) monitor->Release();
                env->Release();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
