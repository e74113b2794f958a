#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace {

using wmultiavmp::CAVPlaySyncTime;
using wmultiavmp::CGlobalInterface;

class PlayClock : public ::testing::Test {
protected:
    void SetUp() override { WBASELIB::TestClock::Install(true); }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }
    static uint32_t Tick() { return WBASELIB::timeGetTime(); }
    CAVPlaySyncTime clock;
};

TEST_F(PlayClock, NeverSetFollowsTheTick) {
    WBASELIB::TestClock::Advance(1234);
    EXPECT_EQ(Tick(), clock.GetTime());
    EXPECT_EQ(0u, clock.GetBaseTick());
    EXPECT_EQ(1.0, clock.GetRate());
}

TEST_F(PlayClock, AdvancesAtTheRateFromTheLastSetTime) {
    clock.SetTime(1000);
    EXPECT_EQ(Tick(), clock.GetBaseTick());
    WBASELIB::TestClock::Advance(250);
    EXPECT_EQ(1250u, clock.GetTime());

    CAVPlaySyncTime doubled;
    doubled.SetRate(2.0);
    doubled.SetTime(1000);
    WBASELIB::TestClock::Advance(250);
    EXPECT_EQ(1500u, doubled.GetTime());
}

TEST_F(PlayClock, RateChangeReanchorsAtTheCurrentPosition) {
    clock.SetTime(5000);
    clock.SetRate(2.0);
    WBASELIB::TestClock::Advance(100);
    EXPECT_EQ(5200u, clock.GetTime());

    // Continuous across a change made later: 5200 at the change, then half speed.
    clock.SetRate(0.5);
    WBASELIB::TestClock::Advance(100);
    EXPECT_EQ(5250u, clock.GetTime());
}

TEST_F(PlayClock, EqualRateDoesNotReanchor) {
    clock.SetTime(700);
    const uint32_t base = clock.GetBaseTick();
    WBASELIB::TestClock::Advance(40);
    clock.SetRate(1.0);
    EXPECT_EQ(base, clock.GetBaseTick());
    EXPECT_EQ(740u, clock.GetTime());
}

TEST_F(PlayClock, WrappedTickGivesTheSmallElapsedTime) {
    // Bring the tick to 100 ms before the 32-bit wrap.
    WBASELIB::TestClock::Advance((uint64_t{1} << 32) - Tick() - 100);
    ASSERT_EQ(0xFFFFFFFFu - 99, Tick());
    clock.SetTime(1000);
    WBASELIB::TestClock::Advance(300);
    ASSERT_LT(Tick(), 1000u);
    EXPECT_EQ(1300u, clock.GetTime());
}

TEST_F(PlayClock, ResultsOutsideTheRangeAreClamped) {
    clock.SetTime(0xFFFFFF00u);
    WBASELIB::TestClock::Advance(1000);
    EXPECT_EQ(0xFFFFFFFFu, clock.GetTime());
    clock.SetTime(100);
    clock.SetRate(-1.0);
    WBASELIB::TestClock::Advance(500);
    EXPECT_EQ(0u, clock.GetTime());
}

TEST_F(PlayClock, ResetGoesBackToTheStart) {
    clock.SetRate(3.0);
    clock.SetTime(99);
    clock.Reset();
    EXPECT_EQ(1.0, clock.GetRate());
    EXPECT_EQ(0u, clock.GetBaseTick());
    EXPECT_EQ(Tick(), clock.GetTime());
}

TEST(PlayClocks, OneClockPerExactKeyUntilCleared) {
    CGlobalInterface global;
    IPlaySyncTime* a = global.GetSyncTime("user1");
    EXPECT_EQ(a, global.GetSyncTime("user1"));
    EXPECT_NE(a, global.GetSyncTime("User1"));
    EXPECT_NE(a, global.GetSyncTime("user10"));
    a->SetRate(2.0);
    global.Release();  // deletes the clocks (LSan sees a leak otherwise)
    IPlaySyncTime* fresh = global.GetSyncTime("user1");
    EXPECT_EQ(1.0, fresh->GetRate());
    global.ClearAllSyncTime();
}

// The holder over the started framework (timer allocator, configuration centre, session
// manager) and the recording fakes of the devices.
class GlobalInit : public ::testing::Test {
protected:
    void SetUp() override {
        fakeav::Reset();
        ASSERT_EQ(S_OK, FWInitFrameWorkFromPath(false, L"", nullptr, &factory));
        ASSERT_NE(nullptr, factory);
        void* sm = nullptr;
        ASSERT_EQ(S_OK, factory->QueryInterface(IID_ISessionManager2, &sm));
        sessionManager = static_cast<IUnknown*>(static_cast<ISessionManager2*>(sm));
    }
    void TearDown() override {
        for (IUnknown* o : made) o->Release();
        if (sessionManager) sessionManager->Release();
        FWReleaseFrameWork();
        fakeav::Reset();
    }
    IUnknown* Make(const _GUID& clsid, const _GUID& iid) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, fakeav::CreateAV(clsid, iid, &out));
        auto* unknown = static_cast<IUnknown*>(out);
        made.push_back(unknown);
        return unknown;
    }

    IComponentFactory* factory = nullptr;
    IUnknown* sessionManager = nullptr;
    std::vector<IUnknown*> made;
};

TEST_F(GlobalInit, WithoutDevicesTakesTheFrameworkServices) {
    CGlobalInterface global;
    EXPECT_EQ(0, global.Initialize(factory, nullptr, nullptr, nullptr, sessionManager, nullptr));
    EXPECT_NE(nullptr, global.m_pSessionManager);
    EXPECT_NE(nullptr, global.m_pTimerAllocator);
    EXPECT_NE(nullptr, global.m_pConfigCenter);
    EXPECT_EQ(nullptr, global.m_pAudioDevice);
    EXPECT_EQ(nullptr, global.m_pVncRenderManager);
    EXPECT_EQ(nullptr, global.m_pZbpAv);
    global.Release();
    EXPECT_EQ(nullptr, global.m_pSessionManager);
    EXPECT_EQ(nullptr, global.m_pTimerAllocator);
    EXPECT_EQ(nullptr, global.m_pConfigCenter);
}

TEST_F(GlobalInit, DevicesAreHeldUntilRelease) {
    IUnknown* audio = Make(CLSID_AudioDevice, IID_IAudioDevice);
    IUnknown* video = Make(CLSID_VideoRenderManager, IID_IVideoRenderManager);
    IUnknown* vnc = Make(CLSID_VNCRenderManager, IID_IVNCRenderManager);
    {
        CGlobalInterface global;
        ASSERT_EQ(0, global.Initialize(factory, audio, video, vnc, sessionManager, nullptr));
        ASSERT_NE(nullptr, global.m_pInnerVncViewRM);
        global.m_pInnerVncViewRM->NotifySessionEvent(3, 4099);
        EXPECT_EQ(std::vector<std::string>{"NotifySessionEvent 3 4099"},
                  fakeav::Calls("VNCRenderManager", 0, "NotifySessionEvent"));
        // The test drops its own references: the holder's keep the fakes alive.
        for (IUnknown* o : made) o->Release();
        made.clear();
        EXPECT_TRUE(fakeav::Order("AudioDevice destroyed").empty());
        global.Release();
    }
    EXPECT_EQ(1u, fakeav::Order("AudioDevice destroyed").size());
    EXPECT_EQ(1u, fakeav::Order("VideoRenderManager destroyed").size());
    EXPECT_EQ(1u, fakeav::Order("VNCRenderManager destroyed").size());
}

TEST_F(GlobalInit, VncManagerWithoutTheInnerInterfaceStillSucceeds) {
    fakeav::Locked([](fakeav::Settings& s) { s.screen.answersInner = false; });
    IUnknown* vnc = Make(CLSID_VNCRenderManager, IID_IVNCRenderManager);
    CGlobalInterface global;
    EXPECT_EQ(0, global.Initialize(factory, nullptr, nullptr, vnc, sessionManager, nullptr));
    EXPECT_NE(nullptr, global.m_pVncRenderManager);
    EXPECT_EQ(nullptr, global.m_pInnerVncViewRM);
    global.Release();
}

TEST_F(GlobalInit, FirstFailedQueryReturnsOneAndKeepsWhatWasTaken) {
    IUnknown* audio = Make(CLSID_AudioDevice, IID_IAudioDevice);
    IUnknown* video = Make(CLSID_VideoRenderManager, IID_IVideoRenderManager);
    struct Case {
        const char* what;
        IUnknown* video;
        IUnknown* vnc;
        IUnknown* session;
        IComponentFactory* factory;
        bool keepsSessionManager;
    };
    const Case cases[] = {
        {"an audio device given as the render manager", audio, nullptr, sessionManager, factory, false},
        {"a render manager given as the screen-share manager", nullptr, video, sessionManager, factory, false},
        {"no session manager", nullptr, nullptr, nullptr, factory, false},
        {"a device given as the session manager", nullptr, nullptr, video, factory, false},
        {"no factory", nullptr, nullptr, sessionManager, nullptr, true},
    };
    for (const Case& c : cases) {
        CGlobalInterface global;
        EXPECT_EQ(1, global.Initialize(c.factory, audio, c.video, c.vnc, c.session, nullptr)) << c.what;
        EXPECT_NE(nullptr, global.m_pAudioDevice) << c.what;
        EXPECT_EQ(c.keepsSessionManager, global.m_pSessionManager != nullptr) << c.what;
        EXPECT_EQ(nullptr, global.m_pConfigCenter) << c.what;
        global.Release();
        EXPECT_EQ(nullptr, global.m_pAudioDevice) << c.what;
        EXPECT_EQ(nullptr, global.m_pSessionManager) << c.what;
    }
    // Every reference taken by the failed starts was given back: the test's own are the last.
    for (IUnknown* o : made) o->Release();
    made.clear();
    EXPECT_EQ(1u, fakeav::Order("AudioDevice destroyed").size());
    EXPECT_EQ(1u, fakeav::Order("VideoRenderManager destroyed").size());
}

}  // namespace
