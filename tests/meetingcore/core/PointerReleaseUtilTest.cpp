#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

#include "CoreTestLog.h"
#include "tests/support/TestSupport.h"
#include "framecore/framework/FrameUnknown.h"
#include "meetingcore/core/PointerReleaseUtil.h"

namespace {

// A component pointer that notes on which thread and in which place it was released.
struct FakeComponent : IUnknown {
    explicit FakeComponent(int n = 0, std::vector<int>* order = nullptr) : number(n), releasedOrder(order) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override {
        thread = pthread_self();
        if (releasedOrder != nullptr) releasedOrder->push_back(number);
        return static_cast<uint32_t>(++releases);
    }
    int number;
    std::vector<int>* releasedOrder;
    std::atomic<int> releases{0};
    pthread_t thread{};
};

// Holds the worker inside a release function until Open.
struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    std::function<void(IUnknown*)> Hold() {
        return [this](IUnknown* p) {
            entered = true;
            while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p->Release();
        };
    }
};

}  // namespace

TEST(PointerRelease, NothingIsTakenBeforeTheThreadStartsOrAfterItStopped) {
    coretest::CapturedDesktopLog log;
    FakeComponent component;
    {
        PointerReleaseUtil util;
        EXPECT_EQ(0, util.ReleaseComoponentPointerLater(&component));
        EXPECT_TRUE(log.Has("PointerReleaseUtil::ReleaseComoponentPointerLater thread did not start.\n"));
        ASSERT_EQ(1, util.Check());
        EXPECT_EQ(1, util.Check()) << "already running";
        EXPECT_EQ(0, util.ReleaseComoponentPointerLater(nullptr));
        EXPECT_TRUE(log.Has("PointerReleaseUtil::ReleaseComoponentPointerLater instance invalid.\n"));
        util.Stop();
        EXPECT_EQ(0, util.ReleaseComoponentPointerLater(&component)) << "stopping";
        EXPECT_EQ(0, util.Check()) << "a stopped worker does not start again";
    }
    EXPECT_EQ(0, component.releases) << "a refused pointer stays with the caller";
}

TEST(PointerRelease, RequestsAreReleasedInOrderOnTheWorker) {
    coretest::CapturedDesktopLog log;
    std::vector<int> order;
    FakeComponent a(1, &order), b(2, &order), c(3, &order);
    std::atomic<int> byFunction{0};
    {
        PointerReleaseUtil util;
        ASSERT_EQ(1, util.Check());
        ASSERT_EQ(1, util.ReleaseComoponentPointerLater(&a));
        ASSERT_EQ(1, util.ReleaseComoponentPointerLater(&b, [&byFunction](IUnknown* p) {
            ++byFunction;
            p->Release();
        }));
        ASSERT_EQ(1, util.ReleaseComoponentPointerLater(&c));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return util.HandledCount() == 3; }));
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
    EXPECT_EQ(1, byFunction.load()) << "the given function replaces Release";
    EXPECT_EQ(1, b.releases.load());
    EXPECT_FALSE(pthread_equal(a.thread, pthread_self()));
    EXPECT_TRUE(pthread_equal(a.thread, c.thread));
    EXPECT_TRUE(log.Has("PointerReleaseUtil::OnReleaseInstance Com Pointer(0x"));
    EXPECT_TRUE(log.Has(") use func(1).\n"));
    EXPECT_TRUE(log.Has(") use func(0).\n"));
}

TEST(PointerRelease, AThousandWaitingRequestsRefuseTheNextOne) {
    Gate gate;
    FakeComponent held;
    std::vector<std::unique_ptr<FakeComponent>> waiting;
    FakeComponent refused;
    {
        PointerReleaseUtil util;
        ASSERT_EQ(1, util.Check());
        ASSERT_EQ(1, util.ReleaseComoponentPointerLater(&held, gate.Hold()));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return gate.entered.load(); }));
        for (uint32_t i = 0; i < PointerReleaseUtil::kMaxWaiting; ++i) {
            waiting.push_back(std::make_unique<FakeComponent>());
            ASSERT_EQ(1, util.ReleaseComoponentPointerLater(waiting.back().get())) << i;
        }
        // The refused request's record is freed (the leak check sees it otherwise).
        EXPECT_EQ(0, util.ReleaseComoponentPointerLater(&refused, [](IUnknown* p) { p->Release(); }));
        gate.open = true;
        ASSERT_TRUE(zmtest::WaitUntil([&] { return util.HandledCount() == PointerReleaseUtil::kMaxWaiting + 1; }));
        EXPECT_EQ(1, util.ReleaseComoponentPointerLater(&refused)) << "room again once the queue drained";
    }
    EXPECT_EQ(1, held.releases.load());
    for (const auto& component : waiting) EXPECT_EQ(1, component->releases.load());
    EXPECT_EQ(1, refused.releases.load());
}

TEST(PointerRelease, StoppingHandlesTheRequestsPostedBefore) {
    // A short queue, and a full one: the stop message still finds its place behind the requests.
    for (uint32_t count : {5u, PointerReleaseUtil::kMaxWaiting}) {
        SCOPED_TRACE(count);
        coretest::CapturedDesktopLog log;
        Gate gate;
        FakeComponent held;
        std::vector<std::unique_ptr<FakeComponent>> queued;
        PointerReleaseUtil util;
        ASSERT_EQ(1, util.Check());
        ASSERT_EQ(1, util.ReleaseComoponentPointerLater(&held, gate.Hold()));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return gate.entered.load(); }));
        for (uint32_t i = 0; i < count; ++i) {
            queued.push_back(std::make_unique<FakeComponent>());
            ASSERT_EQ(1, util.ReleaseComoponentPointerLater(queued.back().get()));
        }
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            util.Stop();
            stopped = true;
        });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Has("PointerReleaseUtil::OnDestroy Ready stop thread .\n"); }));
        EXPECT_EQ(0, util.ReleaseComoponentPointerLater(&held)) << "no request is taken once stopping began";
        gate.open = true;
        EXPECT_TRUE(zmtest::WaitUntil([&] { return stopped.load(); })) << "the stop did not end";
        stopper.join();
        EXPECT_EQ(count + 1, util.HandledCount());
        for (const auto& component : queued) EXPECT_EQ(1, component->releases.load());
        EXPECT_EQ(1, held.releases.load());
    }
}

TEST(PointerRelease, TheProcessWideInstanceStopsOnReleaseAndIsMadeAgain) {
    coretest::CapturedDesktopLog log;
    PointerReleaseUtil* first = PointerReleaseUtil::GetInstance();
    EXPECT_EQ(first, PointerReleaseUtil::GetInstance());
    ASSERT_EQ(1, first->Check());
    Gate gate;
    FakeComponent held, queued;
    ASSERT_EQ(1, first->ReleaseComoponentPointerLater(&held, gate.Hold()));
    ASSERT_EQ(1, first->ReleaseComoponentPointerLater(&queued));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return gate.entered.load(); }));
    std::thread opener([&] {
        zmtest::WaitUntil([&] { return log.Has("Ready stop thread"); });
        gate.open = true;
    });
    PointerReleaseUtil::Release();  // waits for both requests
    opener.join();
    EXPECT_EQ(1, held.releases.load());
    EXPECT_EQ(1, queued.releases.load());

    PointerReleaseUtil* second = PointerReleaseUtil::GetInstance();
    EXPECT_EQ(1, second->Check());
    PointerReleaseUtil::Release();
    PointerReleaseUtil::Release();  // nothing left: no effect
}

TEST(PointerRelease, ProducersRacingTheStopLoseNothingAndReleaseNothingTwice) {
    coretest::CapturedDesktopLog log;
    constexpr int kProducers = 4;
    constexpr int kEach = 400;   // more than the queue takes: some are refused while it is full
    std::vector<std::vector<std::unique_ptr<FakeComponent>>> made(kProducers);
    std::vector<std::vector<int>> taken(kProducers);
    for (int t = 0; t < kProducers; ++t)
        for (int i = 0; i < kEach; ++i) made[t].push_back(std::make_unique<FakeComponent>());
    {
        PointerReleaseUtil util;
        ASSERT_EQ(1, util.Check());
        std::atomic<int> ready{0};
        std::vector<std::thread> producers;
        for (int t = 0; t < kProducers; ++t)
            producers.emplace_back([&, t] {
                ++ready;
                for (int i = 0; i < kEach; ++i)
                    taken[t].push_back(util.ReleaseComoponentPointerLater(made[t][i].get()));
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return ready.load() == kProducers; }));
        util.Stop();   // must not hang, whatever the producers are doing
        for (auto& producer : producers) producer.join();
    }
    int accepted = 0;
    for (int t = 0; t < kProducers; ++t)
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(taken[t][i], made[t][i]->releases.load()) << "producer " << t << " request " << i;
            accepted += taken[t][i];
        }
    EXPECT_GT(accepted, 0);
}

TEST(PointerRelease, ARequestQueuedOnceStoppingBeganIsRefused) {
    // Such a request would sit behind the stop message and never be released.
    FakeComponent component;
    {
        PointerReleaseUtil util;
        ASSERT_EQ(1, util.Check());
        util.Stop();
        auto* info = new PointerReleaseUtil::ReleaseInfo;
        info->pointer = &component;
        const int queued = util.PushMessage(PointerReleaseUtil::MSG_RELEASE,
                                            PointerReleaseUtil::REQUEST_COMPONENT_POINTER,
                                            reinterpret_cast<int64_t>(info));
        EXPECT_EQ(0, queued);
        if (queued == 0) delete info;
    }
    EXPECT_EQ(0, component.releases.load());
}
