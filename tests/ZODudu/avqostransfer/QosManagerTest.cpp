#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "QosClientSupport.h"
#include "QosFilesTestSupport.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/log/LogCenter.h"
#include "support/CaptureLogMgr.h"
#include "support/FakeConfigCenter.h"

using namespace avqos_transfer;

namespace qostest {

using FakeConfigCenter = zmtest::FakeConfigCenter;

class FakeLogCenter : public ILogCenter {
public:
    zmtest::CaptureLogMgr mgr;
    std::string registered;
    int64_t unregistered = 0;
    int refs = 1;

    HRESULT QueryInterface(REFIID, void**) override { return E_FAIL; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZbMeeting::ILogMgr* GetLogMgr() override { return &mgr; }
    int64_t RegisterLogger(const char* name, int32_t, ZbMeeting::LogLevel, PFN_LogLevelChanged) override {
        registered = name;
        return zmtest::CaptureLogMgr::kLoggerId;
    }
    int64_t UnregisterLogger(int64_t id) override {
        unregistered = id;
        return 0;
    }
    HRESULT AddLogWriter(const char*, ZbMeeting::ILogWriter*) override { return E_FAIL; }
    HRESULT RemoveLogWriter(const char*, ZbMeeting::ILogWriter*) override { return E_FAIL; }
};

// Answers the log centre and, when it has one, the configuration centre.
class FakeFactory : public IUnknown {
public:
    FakeConfigCenter config;
    FakeLogCenter logCenter;
    bool hasConfig = true;
    int configQueries = 0;

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (iid == IID_IConfigCenter) {
            ++configQueries;
            if (!hasConfig) return E_FAIL;
            config.AddRef();
            *ppv = static_cast<IConfigCenter*>(&config);
            return S_OK;
        }
        if (iid == IID_ILogCenter) {
            logCenter.AddRef();
            *ppv = static_cast<ILogCenter*>(&logCenter);
            return S_OK;
        }
        return E_FAIL;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

}  // namespace qostest

namespace {

using qostest::FakeConfigCenter;
using qostest::FakeFactory;

class QosManager : public qostest::DocumentsFolder {
protected:
    void TearDown() override {
        while (CAVQosManager::InitCount() > 0) CAVQosManager::Release();
        DocumentsFolder::TearDown();
    }
};

TEST_F(QosManager, RunsFromTheFirstInitToTheMatchingLastReleaseAndDestroysLeftoverClients) {
    FakeFactory factory;
    EXPECT_TRUE(AVQosInit(&factory, nullptr, true));
    EXPECT_TRUE(AVQosInit(&factory, nullptr, true));
    EXPECT_TRUE(CAVQosManager::IsRunning());
    EXPECT_EQ(factory.logCenter.registered, "AVQuality");
    AVQosCreateClientS(kQosAudio, "c", "s", nullptr);
    auto* r = AVQosCreateClientR(kQosVideo, "c", "s", nullptr, nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CAVQosManager::ClientCount(), 2u);
    AVQosRelease();
    EXPECT_TRUE(CAVQosManager::IsRunning());
    EXPECT_EQ(CAVQosManager::ClientCount(), 2u);
    AVQosRelease();
    EXPECT_FALSE(CAVQosManager::IsRunning());
    EXPECT_EQ(CAVQosManager::ClientCount(), 0u);
    EXPECT_EQ(factory.logCenter.unregistered, zmtest::CaptureLogMgr::kLoggerId);
    EXPECT_EQ(factory.logCenter.refs, 1) << "the log centre is given back";
    AVQosDestroyClientR(r);  // already destroyed by the manager: nothing happens
    AVQosDestroyClientS(nullptr);
    AVQosDestroyClientR(nullptr);
}

TEST_F(QosManager, AnUnmatchedReleaseDoesNotStopTheServiceUnderAnotherUser) {
    FakeFactory factory;
    AVQosRelease();  // nobody started it
    EXPECT_EQ(CAVQosManager::InitCount(), 0);
    AVQosInit(&factory, nullptr, true);
    AVQosInit(&factory, nullptr, true);
    AVQosRelease();
    EXPECT_TRUE(CAVQosManager::IsRunning()) << "one user still holds it";
    AVQosRelease();
    EXPECT_FALSE(CAVQosManager::IsRunning());
}

TEST_F(QosManager, ProcessNackDefaultComesFromTheCallOrTheConfigurationCentre) {
    struct Case {
        bool callDefault;
        bool hasConfig;
        int key;  // -1 absent
        int queries;
        bool nack;
    };
    const Case cases[] = {
        {true, true, 0, 0, true},     // never consulted
        {false, true, 1, 1, true},    // the key decides
        {false, true, -1, 1, false},  // absent: the call's default
        {false, false, 1, 1, false},  // no centre: logged, the call's default
    };
    for (const Case& c : cases) {
        FakeFactory factory;
        factory.logCenter.mgr.level = ZbMeeting::ZBLOG_INFO;
        factory.hasConfig = c.hasConfig;
        if (c.key >= 0) factory.config.bools[CAVQosManager::kNackKey] = c.key == 1;
        AVQosInit(&factory, nullptr, c.callDefault);
        EXPECT_EQ(factory.configQueries, c.queries);
        EXPECT_EQ(CAVQosManager::DefaultNack(), c.nack);
        EXPECT_EQ(factory.config.refs, 1) << "the centre is released";
        EXPECT_EQ(factory.logCenter.mgr.Count("ERR:CAVQosManager QueryInterface ConfigCenter Component failed."),
                  c.hasConfig ? 0 : 1);
        AVQosRelease();
    }
}

TEST_F(QosManager, AClientsOwnKeyOverridesTheProcessDefault) {
    FakeFactory factory;
    AVQosInit(&factory, nullptr, true);
    FakeConfigCenter off, none;
    off.bools[CAVQosManager::kNackKey] = false;
    auto* s1 = static_cast<CAVQosClientS*>(AVQosCreateClientS(kQosVideo, "c", "s", &off));
    auto* s2 = static_cast<CAVQosClientS*>(AVQosCreateClientS(kQosVideo, "c", "s", &none));
    auto* r1 = static_cast<CAVQosClientR*>(AVQosCreateClientR(kQosAudio, "c", "s", nullptr, &off, false));
    auto* r2 = static_cast<CAVQosClientR*>(AVQosCreateClientR(kQosAudio, "c", "s", nullptr, nullptr, false));
    EXPECT_FALSE(s1->NackEnabled());
    EXPECT_TRUE(s2->NackEnabled());
    EXPECT_FALSE(r1->NackEnabled());
    EXPECT_TRUE(r2->NackEnabled());
    EXPECT_EQ(AVQosCreateClientS(3, "c", "s", nullptr), nullptr) << "no such media type";
    AVQosDestroyClientS(s1);
    AVQosDestroyClientS(s2);
    AVQosDestroyClientR(r1);
    EXPECT_EQ(CAVQosManager::ClientCount(), 1u);
    AVQosRelease();
}

TEST_F(QosManager, RunsWithoutAFactory) {
    EXPECT_TRUE(AVQosInit(nullptr, nullptr, false));
    EXPECT_TRUE(CAVQosManager::IsRunning());
    EXPECT_FALSE(CAVQosManager::DefaultNack());
    const uint64_t ticks = CAVQosManager::Ticks();
    for (int i = 0; i < 200 && CAVQosManager::Ticks() == ticks; ++i) WBASELIB::Sleep(5);
    EXPECT_GT(CAVQosManager::Ticks(), ticks) << "the check timer runs";
    AVQosRelease();
}

// Owners create, feed and destroy their clients on threads of their own while the service's timer
// walks the receiving clients; then users start and stop the service while clients come and go.
TEST_F(QosManager, ClientsComeAndGoWhileTheTimerRunsAndTheServiceStartsAndStops) {
    WBASELIB::TestClock::Install(true);
    FakeFactory factory;
    AVQosInit(&factory, nullptr, true);
    qostest::Recorder rec;
    struct Samples : IAVQosSampleCallback {
        void OnAudioSample(const uint8_t*, uint32_t, const char*, const char*) override { ++count; }
        void OnVideoSample(const uint8_t*, uint32_t, const char*, const char*) override { ++count; }
        std::atomic<int> count{0};
    } samples;
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop) {
            WBASELIB::TestClock::Advance(10);
            WBASELIB::Sleep(1);
        }
    });
    auto owner = [&](uint8_t media) {
        qostest::Peer peer(kQosAudio, 4, 1, 100);
        for (int round = 0; round < 40; ++round) {
            IAVQosClientR* r = AVQosCreateClientR(kQosAudio, "c", "s", &rec, nullptr, media == kQosVideo);
            IAVQosClientS* s = AVQosCreateClientS(media, "c", "s", nullptr);
            r->SetCallback(&rec, &samples);
            s->SetCallback(&rec, nullptr);
            for (int i = 0; i < 10; ++i) {
                std::vector<uint8_t> payload(40, uint8_t(i));
                for (const auto& u : peer.Units(payload.data(), int(payload.size())))
                    r->WriteDataUnit(u.data(), uint32_t(u.size()));
                if (media == kQosAudio) s->WriteAudioSample(payload.data(), uint32_t(payload.size()), 20);
            }
            uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
            r->ReportQosInfo(&a, &b, &c, &d, &e);
            AVQosDestroyClientS(s);
            AVQosDestroyClientR(r);
        }
    };
    const uint64_t ticks = CAVQosManager::Ticks();
    std::thread audio(owner, kQosAudio), video(owner, kQosVideo);
    audio.join();
    video.join();
    EXPECT_EQ(CAVQosManager::ClientCount(), 0u);
    EXPECT_GT(samples.count.load(), 0);
    for (int i = 0; i < 2000 && CAVQosManager::Ticks() == ticks; ++i) WBASELIB::Sleep(1);
    EXPECT_GT(CAVQosManager::Ticks(), ticks);

    // A client that the last Release destroyed is left alone by its owner's destroy afterwards.
    std::atomic<bool> churnDone{false};
    std::thread churn([&] {
        for (int round = 0; round < 200; ++round) {
            IAVQosClientR* r = AVQosCreateClientR(kQosVideo, "c", "s", &rec, nullptr, false);
            IAVQosClientS* s = AVQosCreateClientS(kQosVideo, "c", "s", nullptr);
            AVQosDestroyClientR(r);
            AVQosDestroyClientS(s);
        }
        churnDone = true;
    });
    while (!churnDone) {
        AVQosRelease();
        AVQosInit(&factory, nullptr, true);
    }
    churn.join();
    EXPECT_TRUE(CAVQosManager::IsRunning());
    AVQosRelease();
    EXPECT_FALSE(CAVQosManager::IsRunning());
    EXPECT_EQ(CAVQosManager::ClientCount(), 0u);
    stop = true;
    clock.join();
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
