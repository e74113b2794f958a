// The receive policy against the network: the stateless queries over a fresh probe, and
// ZMNetworking's receive flag and hint codes as the policy and a fake reachability manager
// change, with the network changes delivered through a main loop of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Classes/records/NetworkSettings.h"
#include "platform/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::FakeReachability;
using zmplatform::ReachabilityManager;
using zmplatform::UserDefaults;
using zmplatform::Value;

constexpr int kNone = zmplatform::kReachabilityNotReachable;
constexpr int kWWAN = zmplatform::kReachabilityViaWWAN;
constexpr int kWiFi = zmplatform::kReachabilityViaWiFi;

class DataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
    }
    void TearDown() override { data.reset(); }
    std::unique_ptr<zmtest::TempDir> data;
};

::testing::Environment* const g_dataFolder = ::testing::AddGlobalTestEnvironment(new DataFolder);

class Networking : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().remove(NetworkConfigUtils::kNetworkPolicyKey);
        ZMNetworking::destroy();
    }
    void TearDown() override {
        ZMNetworking::destroy();
        ReachabilityManager::setShared(nullptr);
        UserDefaults::standard().remove(NetworkConfigUtils::kNetworkPolicyKey);
    }

    void SetPolicy(Value policy) { UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, policy); }

    // A fake manager at status first, an instance over it whose monitoring has started and whose
    // hints are recorded.
    std::shared_ptr<ZMNetworking> Start(int first, bool monitor = true) {
        fake = std::make_shared<FakeReachability>(first);
        ReachabilityManager::setShared(fake);
        auto net = ZMNetworking::shareInstance();
        if (monitor)
            net->monitorReachabilityStatusChange();
        hintWatch = net->netWorkSettingTips.signal().skip(1).subscribe([this](const int64_t& h) { hints.push_back(h); });
        loop.RunUntilIdle();
        return net;
    }
    void Go(int status) {
        fake->setStatus(status);
        loop.RunUntilIdle();
    }

    zmplatform::MainLoop loop;
    std::shared_ptr<FakeReachability> fake;
    std::vector<int64_t> hints;
    zmplatform::rx::Disposable hintWatch;
};

TEST_F(Networking, QueriesAnswerForThePolicyAndAFreshProbe) {
    struct Case {
        Value policy;  // null: none stored
        int network;
        bool receive, wwEnter, owEnter;
    };
    const std::vector<Case> cases{
        {Value(), kWWAN, false, false, true}, {Value(), kWiFi, true, false, false},
        {0, kWWAN, false, false, true},       {0, kNone, true, false, false},
        {1, kWWAN, true, true, false},        {1, kWiFi, true, false, false},
        {2, kWiFi, false, false, false},      {2, kNone, false, false, false},
        {7, kWWAN, true, false, false},       {-1, kWWAN, true, false, false},
        {"2", kWWAN, false, false, true},     {true, kWWAN, false, false, true},  // wrong types read as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy.toJson().value_or("?") + " on " + std::to_string(c.network));
        if (c.policy.isNull())
            UserDefaults::standard().remove(NetworkConfigUtils::kNetworkPolicyKey);
        else
            SetPolicy(c.policy);
        // The probe is asked afresh: the manager's monitored status plays no part.
        ReachabilityManager::setShared(std::make_shared<FakeReachability>(c.network));
        EXPECT_EQ(c.receive, NetworkConfigUtils::isRecieveData());
        EXPECT_EQ(c.wwEnter, NetworkConfigUtils::isWWEnterWithWWAN());
        EXPECT_EQ(c.owEnter, NetworkConfigUtils::isOWEnterWithWWAN());
        EXPECT_EQ(c.owEnter, NetworkConfigUtils::isOWEnterWithWWANHint()) << "the hint flag starts on";
        EXPECT_FALSE(NetworkConfigUtils::isOWCameraClickedHint()) << "the camera flag starts off";
        EXPECT_EQ(c.network != kNone, NetworkConfigUtils::isEnableInterNet());
    }

    NetworkConfManager& m = NetworkConfManager::instance();
    EXPECT_EQ(1u, m.switchBeforeStyle());
    for (auto [network, style] : {std::pair{kWWAN, 0u}, std::pair{kNone, 0u}, std::pair{kWiFi, 1u}}) {
        ReachabilityManager::setShared(std::make_shared<FakeReachability>(network));
        NetworkConfigUtils::switchBeforeNetworkStyle();
        EXPECT_EQ(style, m.switchBeforeStyle()) << network;
    }
}

TEST_F(Networking, WithoutAStoredPolicyOnlyWiFiReceives) {
    auto net = Start(kWWAN);
    EXPECT_TRUE(NetworkConfigUtils::isOnlyWiFiNetworkConfig());
    EXPECT_EQ(0, net->localSetting.get());
    EXPECT_EQ(kWWAN, net->currentNetwork.get());
    EXPECT_FALSE(net->judgeNetworkAvailable());
    EXPECT_EQ(3, net->netWorkSettingTips.get());
    EXPECT_FALSE(net->networkSettingReceive.get());

    Go(kWiFi);
    EXPECT_TRUE(net->judgeNetworkAvailable());
    EXPECT_TRUE(net->networkSettingReceive.get()) << "Wi-Fi came with hint 5 and allows";
    EXPECT_EQ(std::vector<int64_t>({3, 5}), hints);
}

TEST_F(Networking, NetworkChangesGiveTheHintsOfThePolicy) {
    struct Case {
        Value policy;
        std::vector<int> networks;  // after the first value, which is skipped
        bool receiveBefore;
        std::vector<int64_t> hints;
        bool receiveAfter;
    };
    const std::vector<Case> cases{
        // Mobile, none, mobile: the none is dropped, so the second mobile repeats the first.
        {1, {kWWAN, kNone, kWWAN}, false, {2}, true},
        {1, {kWWAN, kWiFi, kWWAN}, false, {2, 2}, true},
        // Wi-Fi only: mobile data hints 4 and leaves the flag as it was.
        {0, {kWWAN}, true, {4}, true},
        {0, {kWWAN}, false, {4}, false},
        {0, {kWWAN, kWiFi}, false, {4, 5}, true},
        {2, {kWWAN}, true, {1}, false},
        {9, {kWWAN, kWiFi}, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy.toJson().value_or("?") + " case " + std::to_string(&c - cases.data()));
        ZMNetworking::destroy();
        hints.clear();
        SetPolicy(c.policy);
        auto net = Start(kWiFi);
        net->networkSettingReceive = c.receiveBefore;
        for (int n : c.networks)
            Go(n);
        EXPECT_EQ(c.hints, hints);
        EXPECT_EQ(c.receiveAfter, net->networkSettingReceive.get());
    }
}

TEST_F(Networking, PolicyChangesSetTheFlagWithoutANetworkChange) {
    SetPolicy(1);
    auto net = Start(kWWAN);
    struct Step {
        Value policy;
        bool receive;
    };
    for (const Step& s : {Step{2, false}, Step{1, true}, Step{2, false}, Step{0, false}, Step{5, true}}) {
        SetPolicy(s.policy);
        EXPECT_EQ(s.policy.asInt(), net->localSetting.get());
        EXPECT_EQ(s.receive, net->networkSettingReceive.get()) << s.policy.asInt();
    }
    // Policy 0 allows on Wi-Fi and leaves the flag without a network.
    SetPolicy(1);
    Go(kWiFi);
    SetPolicy(0);
    EXPECT_TRUE(net->networkSettingReceive.get());
    SetPolicy(2);
    Go(kNone);
    SetPolicy(0);
    EXPECT_FALSE(net->networkSettingReceive.get());
    EXPECT_FALSE(net->judgeNetworkAvailable());
}

TEST_F(Networking, DestroyThenShareInstanceGivesANewAllowingInstance) {
    SetPolicy(2);
    auto first = Start(kWWAN);
    EXPECT_EQ(first, ZMNetworking::shareInstance());
    EXPECT_FALSE(first->judgeNetworkAvailable());
    EXPECT_FALSE(first->networkSettingReceive.get());
    EXPECT_EQ(1, first->netWorkSettingTips.get());

    ZMNetworking::destroy();
    auto second = ZMNetworking::shareInstance();
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->networkSettingReceive.get());
    EXPECT_EQ(0, second->netWorkSettingTips.get());
    EXPECT_EQ(2, second->localSetting.get());

    // Once its last holder lets the dropped instance go, changes reach only the new one.
    std::weak_ptr<ZMNetworking> gone = first;
    first.reset();
    EXPECT_TRUE(gone.expired());
    SetPolicy(1);
    Go(kWiFi);
    EXPECT_EQ(1, second->localSetting.get());
    EXPECT_EQ(kWiFi, second->currentNetwork.get());
}

TEST_F(Networking, AnInstanceLetGoFromItsOwnObserverEndsCleanly) {
    auto net = Start(kWiFi);
    std::weak_ptr<ZMNetworking> watched = net;
    int seen = 0;
    auto watch = net->netWorkSettingTips.signal().skip(1).subscribe([&](const int64_t&) {
        ++seen;
        ZMNetworking::destroy();
        net.reset();  // the last holder besides the change being handed on
    });
    Go(kWWAN);
    EXPECT_EQ(1, seen);
    EXPECT_TRUE(watched.expired());
    Go(kWiFi);
    SetPolicy(2);
    EXPECT_EQ(1, seen);
    EXPECT_NE(nullptr, ZMNetworking::shareInstance());
}

TEST_F(Networking, TheAppShellsStatusCallbackStillRuns) {
    auto shell = std::make_shared<FakeReachability>(kWiFi);
    std::vector<int> toShell;
    shell->setStatusChangeCallback([&toShell](int status) { toShell.push_back(status); });
    ReachabilityManager::setShared(shell);
    fake = shell;
    auto net = ZMNetworking::shareInstance();
    loop.RunUntilIdle();
    Go(kNone);
    Go(kWWAN);
    EXPECT_EQ(std::vector<int>({kWiFi, kNone, kWWAN}), toShell);
    EXPECT_EQ(kWWAN, net->currentNetwork.get());
}

TEST_F(Networking, ConcurrentFirstCallsShareOneInstance) {
    fake = std::make_shared<FakeReachability>(kWiFi);
    ReachabilityManager::setShared(fake);
    for (int round = 0; round < 20; ++round) {
        ZMNetworking::destroy();
        std::vector<std::shared_ptr<ZMNetworking>> seen(6);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i, round] {
                seen[i] = ZMNetworking::shareInstance();
                seen[i]->monitorReachabilityStatusChange();
                if (round % 2 && i % 2) ZMNetworking::destroy();
            });
        for (std::thread& t : threads)
            t.join();
        for (auto& s : seen) {
            ASSERT_NE(nullptr, s);
            if (round % 2 == 0) {
                EXPECT_EQ(seen[0], s) << "without a destroy all share the first";
            }
        }
    }
    loop.RunUntilIdle();
}

TEST_F(Networking, FlappingNetworkWhilePolicyChangesOnAnotherThread) {
    SetPolicy(1);
    auto net = Start(kWiFi);
    std::atomic<bool> stop{false};
    std::thread settings([&] {
        for (int i = 0; !stop.load(); ++i) {
            SetPolicy(i % 3);
            net->judgeNetworkAvailable();
            ZMNetworking::shareInstance();
        }
    });
    const int kinds[] = {kWWAN, kNone, kWiFi, -1};
    for (int i = 0; i < 400; ++i)
        Go(kinds[i % 4]);
    stop = true;
    settings.join();
    ASSERT_EQ(net, ZMNetworking::shareInstance());

    // Settled: the flag and hints follow the last policy and network again.
    SetPolicy(2);
    EXPECT_FALSE(net->networkSettingReceive.get());
    SetPolicy(1);
    EXPECT_TRUE(net->networkSettingReceive.get());
    hints.clear();
    Go(kWWAN);
    Go(kWiFi);
    Go(kWWAN);
    EXPECT_EQ(std::vector<int64_t>({2, 2}), hints);
    EXPECT_EQ(kWWAN, net->currentNetwork.get());
}

}  // namespace
