#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/net/Reachability.h"
#include "tests/platform/foundation/ConsoleCapture.h"
#include "tests/support/TestSupport.h"

extern char** environ;

using zmplatform::FakeReachability;
using zmplatform::MainLoop;
using zmplatform::NetworkInterface;
using zmplatform::ProbeReachability;
using zmplatform::ReachabilityManager;

namespace {

NetworkInterface Up(const char* name) { return NetworkInterface{name, true, true, false, true}; }

// A /sys/class/net tree: two wireless interfaces (the old and the new marker), mobile ones and
// a wired one.
void WriteSysFixture(const zmtest::TempDir& dir) {
    dir.WriteFile("net/wlan0/wireless/.keep", "");
    dir.WriteFile("net/wlp2s0/phy80211/.keep", "");
    for (const char* name : {"wwan0", "ppp0", "rmnet_data0", "eth0", "lo"})
        dir.WriteFile(std::string("net/") + name + "/type", "1\n");
}

// Runs argv (found on the PATH) with its output in a file; the exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const std::string& outputFile,
               const std::vector<std::string>& extraEnv = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int rc = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ReachabilityProbe, KindsComeFromTheSysTreeAndTheBestInterfaceDecides) {
    zmtest::TempDir dir;
    WriteSysFixture(dir);
    const std::string root = (dir.path() / "net").string();
    NetworkInterface down = Up("wlan0");
    down.up = false;
    NetworkInterface noCarrier = Up("eth0");
    noCarrier.running = false;
    NetworkInterface noAddress = Up("wlan0");
    noAddress.hasAddress = false;
    NetworkInterface loopback = Up("lo");
    loopback.loopback = true;
    struct Case {
        const char* name;
        std::vector<NetworkInterface> interfaces;
        int expected;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"wireless", {Up("wlan0")}, 2},
        {"wireless by phy80211", {Up("wlp2s0")}, 2},
        {"mobile wwan", {Up("wwan0")}, 1},
        {"mobile ppp", {Up("ppp0")}, 1},
        {"mobile rmnet", {Up("rmnet_data0")}, 1},
        {"wired", {Up("eth0")}, 2},
        {"unknown to the tree", {Up("veth9")}, 2},
        {"wireless beats mobile", {Up("wwan0"), Up("wlan0")}, 2},
        {"down", {down}, 0},
        {"no carrier", {noCarrier, Up("ppp0")}, 1},
        {"no address", {noAddress}, 0},
        {"loopback only", {loopback}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ProbeReachability(root, c.interfaces));
    }
}

TEST(ReachabilityProbe, ListsTheLoopbackAsLoopback) {
    bool sawLoopback = false;
    for (const NetworkInterface& interface : zmplatform::ListNetworkInterfaces()) {
        if (interface.name == "lo") {
            sawLoopback = true;
            EXPECT_TRUE(interface.loopback);
        }
    }
    EXPECT_TRUE(sawLoopback);
}

TEST(Reachability, ChangesReachTheCallbackAndTheSignalOnTheMainLoopInOrderOnlyWhenTheyChange) {
    MainLoop loop;
    FakeReachability fake(0);
    std::vector<int> calledBack, signalled, replaced;
    fake.setStatusChangeCallback([&](int s) {
        EXPECT_TRUE(loop.IsMain());
        calledBack.push_back(s);
    });
    zmplatform::rx::Disposable subscription = fake.statusSignal().subscribe([&](const int& s) { signalled.push_back(s); });
    fake.startMonitoring();
    std::thread other([&] {
        for (int s : {0, 1, 1, 2, 2, 0, 1}) fake.setStatus(s);
    });
    other.join();
    EXPECT_EQ(-1, fake.status());  // nothing is taken before the main loop runs
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1}), calledBack);
    EXPECT_EQ(calledBack, signalled);
    EXPECT_EQ(1, fake.status());
    EXPECT_TRUE(fake.isReachableViaWWAN());
    // A new callback replaces the old one; the signal's observers stay.
    fake.setStatusChangeCallback([&](int s) { replaced.push_back(s); });
    fake.setStatus(2);
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<int>{2}), replaced);
    EXPECT_EQ(5u, calledBack.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2}), signalled);
    subscription.dispose();
}

TEST(Reachability, WithoutNetlinkOneProbeAndMonitoringReportedUnavailable) {
    MainLoop loop;
    zmtest::ConsoleCapture log;
    ReachabilityManager manager(ReachabilityManager::Options{"/sys/class/net", false});
    std::vector<int> seen;
    manager.setStatusChangeCallback([&](int s) { seen.push_back(s); });
    manager.startMonitoring();
    loop.RunUntilIdle();
    EXPECT_FALSE(manager.monitoringAvailable());
    EXPECT_EQ(1, log.Count("reachability: monitoring unavailable"));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(manager.probe(), seen[0]);
    manager.stopMonitoring();
}

TEST(Reachability, MonitoringTheHostStartsWithItsProbeAndStops) {
    MainLoop loop;
    ReachabilityManager manager;
    manager.startMonitoring();
    EXPECT_TRUE(loop.RunUntil([&] { return manager.status() != -1; }, 5000));
    if (manager.monitoringAvailable())
        EXPECT_EQ(manager.probe(), manager.status());
    manager.stopMonitoring();
    manager.stopMonitoring();
}

// Several threads starting and stopping one manager at once: one monitor thread at a time, and
// none left running once the last stop returned.
TEST(Reachability, StartAndStopFromSeveralThreadsAtOnce) {
    // A monitor thread holds its netlink socket and its wake-up descriptor until it is stopped
    // and joined, so a monitor left over shows as descriptors still open. (The thread list of
    // /proc is no measure: a joined thread may stay listed for a moment after the join.)
    auto descriptorsNow = [] {
        std::error_code error;
        auto fds = std::filesystem::directory_iterator("/proc/self/fd", error);
        return std::distance(fds, std::filesystem::directory_iterator());
    };
    const auto before = descriptorsNow();
    ReachabilityManager manager;
    for (int round = 0; round < 8; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < 6) {
                }
                if (t % 3 == 2)
                    manager.stopMonitoring();
                else
                    manager.startMonitoring();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        manager.stopMonitoring();
        EXPECT_EQ(before, descriptorsNow()) << "round " << round;
    }
}

// Run by the next test inside a user and network namespace of its own: a veth pair whose one end
// has an address goes up, then down.
TEST(ReachabilityNamespace, DISABLED_VethUpThenDownInsideTheNamespace) {
    const char* sysRoot = std::getenv("ZM_TEST_REACHABILITY_SYS");
    if (!sysRoot) GTEST_SKIP() << "only run by ReachabilityNamespace.VethUpThenDownGivesWiFiThenNotReachable";
    auto ip = [](const std::string& args) { return std::system(("ip " + args).c_str()); };
    ASSERT_EQ(0, ip("link add veth0 type veth peer name veth1"));
    ASSERT_EQ(0, ip("addr add 192.0.2.1/24 dev veth0"));
    MainLoop loop;
    ReachabilityManager manager(ReachabilityManager::Options{sysRoot, true});
    std::vector<int> seen;
    manager.setStatusChangeCallback([&](int s) { seen.push_back(s); });
    manager.startMonitoring();
    ASSERT_TRUE(manager.monitoringAvailable());
    ASSERT_TRUE(loop.RunUntil([&] { return !seen.empty(); }, 10000));
    ASSERT_EQ(0, ip("link set veth1 up"));
    ASSERT_EQ(0, ip("link set veth0 up"));
    EXPECT_TRUE(loop.RunUntil([&] { return seen.back() == 2; }, 10000));
    ASSERT_EQ(0, ip("link set veth0 down"));
    EXPECT_TRUE(loop.RunUntil([&] { return seen.back() == 0; }, 10000));
    EXPECT_EQ((std::vector<int>{0, 2, 0}), seen);
    manager.stopMonitoring();
}

TEST(ReachabilityNamespace, VethUpThenDownGivesWiFiThenNotReachable) {
    zmtest::TempDir dir;
    const std::string output = (dir.path() / "output").string();
    if (RunProgram({"unshare", "--user", "--map-root-user", "--net", "true"}, output) != 0)
        GTEST_SKIP() << "user and network namespaces are refused here: " << zmtest::ReadFile(output);
    if (RunProgram({"unshare", "--user", "--map-root-user", "--net", "ip", "link", "show"}, output) != 0)
        GTEST_SKIP() << "the ip tool (iproute2) cannot run here: " << zmtest::ReadFile(output);
    dir.WriteFile("sys/veth0/type", "1\n");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int rc = RunProgram({"unshare", "--user", "--map-root-user", "--net", self,
                               "--gtest_filter=ReachabilityNamespace.DISABLED_VethUpThenDownInsideTheNamespace",
                               "--gtest_also_run_disabled_tests"},
                              output, {"ZM_TEST_REACHABILITY_SYS=" + (dir.path() / "sys").string()});
    const std::string printed = zmtest::ReadFile(output);
    EXPECT_EQ(0, rc) << printed;
    EXPECT_NE(std::string::npos, printed.find("[  PASSED  ] 1 test")) << printed;
}
