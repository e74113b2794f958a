// The screen-test fixture with the fake meeting service behind it: the sim's bundle as the
// app's bundle, the data container started from it, and settle() carrying the container's
// network work to the sim and back while the test clock stands still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "framecore/base/WTime.h"
#include "meetingcore/core/EntranceConfig.h"
#include "tests/support/AppTestHarness.h"

namespace {

class EntranceListener : public IEntranceConfigNotify {
public:
    void OnEntranceConfigFailed(int reason) override { calls.push_back("failed " + std::to_string(reason)); }
    void OnEntranceConfigRep(const char* platform, const char* version, const char* addr, const HostResolve&) override {
        calls.push_back(std::string(platform) + " " + (version ? version : "") + " " + addr);
    }
    std::vector<std::string> calls;
};

class AppHarness : public zmtest::AppTestHarness {};

TEST_F(AppHarness, TheAppStartsFromTheSimsBundle) {
    EXPECT_EQ(zmplatform::Bundle::main().path(), sim.bundle());
    EXPECT_FALSE(zmplatform::Bundle::main().infoDictionary()["CFBundleVersion"].asText().empty());
    EXPECT_NE(zmplatform::Bundle::main().localizedString("ProductName"), "ProductName");
    CConfDataContainer& c = CConfDataContainer::getInstance();
    ASSERT_TRUE(c.IsInited());
    ClientConfig client;
    c.GetConfConfig()->ReadClientConfig(client);
    EXPECT_EQ(client.wEntranceSrvAppID, 3087);
    EXPECT_EQ(client.lsDefServer, (std::list<std::string>{sim.ready()["publicServer"].asText()}));
    NetworkParam network;
    c.GetConfConfig()->ReadNetParam(network);
    EXPECT_EQ(network.dwServerPort, sim.port("front"));
}

// Runs second in the suite: the process's bundle folder serves a new sim with other ports.
TEST_F(AppHarness, SettleCarriesNetworkWorkWhileTheClockStandsStill) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    NetworkParam network;
    c.GetConfConfig()->ReadNetParam(network);
    EXPECT_EQ(network.dwServerPort, sim.port("front"));
    LoginParam login;
    login.strLoginAddrLink = "TCP:127.0.0.1:" + std::to_string(sim.port("entrance")) + ";";
    c.SetLoginInfoToCache(login);

    EntranceConfig entrance;
    EntranceListener listener;
    const uint64_t clock = WBASELIB::GetTickCount64();
    ASSERT_EQ(entrance.StartRequestEntranceConfig(&listener), 1);
    EXPECT_TRUE(settle([&] { return !listener.calls.empty(); }));
    EXPECT_EQ(WBASELIB::GetTickCount64(), clock) << "settle moved the test clock";
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].rfind("zmeeting 5.2 ", 0), 0u) << listener.calls[0];
    EXPECT_NE(sim.command("received entrance").find("\"id\":1000"), std::string::npos);

    // A condition that never holds: settle gives up at its bound.
    EXPECT_FALSE(settle([] { return false; }, std::chrono::milliseconds(20)));
    entrance.RequestEntranceConfigDone();
    entrance.Done();
    c.SetLoginInfoToCache(LoginParam());
}

// The web bridge started after the container: a request goes to the sim's web API and its
// answer comes back as a record on the main loop.
TEST_F(AppHarness, TheWebBridgeStartsOverTheSimsWebApi) {
    MeetingFrontManager& web = MeetingFrontManager::instance();
    ASSERT_TRUE(web.isReady());
    int calls = 0;
    std::shared_ptr<tagMobileAvailableObj> answer;
    ASSERT_GT(web.checkMobileAvailable("13800000000", [&](uint32_t, std::shared_ptr<tagMobileAvailableObj> r) {
        ++calls;
        answer = r;
    }),
              0);
    ASSERT_TRUE(settle([&] { return calls == 1; }));
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer->rep->nCode, -1) << "the sim's answer did not read";
}

}  // namespace

// The app's own start-up ran over the sim: the container's working folder is the data folder,
// the delegate's window is the harness's, the routes are in the table, "launch" was posted.
TEST_F(AppHarness, TheAppsStartUpRanOverTheSim) {
    EXPECT_EQ(ConfDataContainerAdaptor::getInstance().str_localDirPath(), dataDir() + "/");
    EXPECT_EQ(app().window(), window);
    ASSERT_NE(window->rootViewController(), nullptr);
    EXPECT_EQ(zmplatform::URLRouter::globalRoutes().patterns().size(), 7u);
    EXPECT_EQ(events(), std::vector<std::string>{"launch"});
    EXPECT_EQ(defaults().text("CFBundleVersion"), zmplatform::Bundle::main().infoDictionary()["CFBundleVersion"].asText());
    EXPECT_TRUE(MeetingFrontManager::instance().isReady());
}

// The public server is the sim: the front service's entrance request for the default server
// (whose port is the client's default, whatever the configuration says) reaches the sim's
// entrance server and completes.
TEST_F(AppHarness, ThePublicServersEntranceIsTheSims) {
    MeetingFrontService& service = MeetingFrontService::instance();
    ASSERT_TRUE(service.bPublicLogin());
    LoginParamObj login;
    service.getCachedLoginParam(&login);
    service.saveLoginParam2Cache(&login);
    bool done = false;
    std::optional<zmplatform::Error> failed;
    auto entrance = service.zm_requestEntranceConfig().subscribe(
        nullptr, [&](const zmplatform::Error& e) { failed = e; }, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done || failed; }));
    entrance.dispose();
    EXPECT_FALSE(failed) << failed->localizedDescription();
    EXPECT_NE(sim.command("received entrance").find("\"id\":1000"), std::string::npos);
    // It answered as the public platform: the default server's record stays public (type 0),
    // so the requests for the public server only are still made.
    ASSERT_TRUE(service.currentInfo());
    EXPECT_EQ(service.currentInfo()->serverType, 0u);
    EXPECT_TRUE(service.bPublicLogin());
    service.zm_cancelStartup();
    loop->RunUntilIdle();
}
