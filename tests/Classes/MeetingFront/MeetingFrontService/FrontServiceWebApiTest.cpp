// The front service's stages with the real web-API facade and the bundle's deployment file:
// the fetched addresses reach the facade's next request, and the account's user info comes
// through the facade with its own time-out. The web client talks to FakeWebApi on 127.0.0.1;
// the test clock stands still unless a test advances it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::UserDefaults;
using zmplatform::Value;
using Dict = zmplatform::Value::Dict;

class BundleFolders : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("ZM_BUNDLE_DIR", bundle.str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
    }
    zmtest::TempDir bundle;
    zmtest::TempDir data;
};
BundleFolders* const g_folders = static_cast<BundleFolders*>(::testing::AddGlobalTestEnvironment(new BundleFolders));

std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.push_back(line); }

class FrontWebApi : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(false);
        zmplatform::ReachabilityManager::setShared(reachability);
        AppDelegateFlags::shared()->isLogOut = false;
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        const std::string base = web.BaseUrl();
        g_folders->bundle.WriteFile(
            "meetingMgrCfg.xml",
            zmtest::MeetingMgrConfigXml("client-id", "old-secret", {{"OAUTH_GET_TOKEN", base + "/old/token"}},
                                        {{"INTERFACE_QUERY_USERINFO", base + "/old/userinfo"}}));
        g_folders->bundle.WriteFile("MeetingFrontURL.plist",
                                    Plist("<key>MeetingFrontURL</key><dict><key>Version</key><string>1</string></dict>"));
        g_folders->bundle.WriteFile(
            "Deployment.plist",
            Plist("<key>AnalyticsAppKeyStandardRelease</key><string>edition-key</string>"
                  "<key>PrivateServerAppKey</key><string>0123456789abcdef0123456789abcdef</string>"
                  "<key>PublicServerOauthSecret</key><string>public-secret</string>"));
        UserDefaults::standard().set("MeetingFrontURL", Value());
        std::error_code ignored;
        std::filesystem::remove(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml", ignored);
        facade.setRequestTimeOut(MeetingFrontManager::kDefaultTimeOut);
        facade.initManager();
        ASSERT_TRUE(facade.isReady());
        InstallFrontServiceWebApiHooks(facade);
        service = MeetingFrontService::make(UserDefaults::standard(), g_folders->data.str());
        service->resetServerAddrToDefault();
        g_lines.clear();
        zmplatform::ConsoleSetSink(&KeepLine);
    }
    void TearDown() override {
        zmplatform::ConsoleSetSink(nullptr);
        FrontServiceStageHost::setWebApiHooks({});
        facade.loginout();
        facade.exit();
        WBASELIB::TestClock::Advance(60 * 60 * 1000);
        loop.RunUntilIdle();
        service.reset();
        web.Stop();
        loop.RunUntilIdle();
        sides.Finish();
        zmplatform::ReachabilityManager::setShared(nullptr);
        AppDelegateFlags::setShared(nullptr);
        WBASELIB::TestClock::Uninstall();
    }
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            loop.RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    size_t LinesWith(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : g_lines) n += line.find(text) != std::string::npos;
        return n;
    }
    // Signs "alice" in at whatever token address the facade reads now.
    bool SignIn() {
        int calls = 0;
        bool ok = false;
        if (facade.accessUser("alice", "pw", "password", [&](uint32_t, bool success, int64_t) {
                ++calls;
                ok = success;
            }) <= 0)
            return false;
        bool answered = Pump([&] { return calls == 1; });
        EXPECT_TRUE(answered && ok) << ::testing::PrintToString(g_lines);
        return answered && ok;
    }

    zmplatform::MainLoop loop;
    std::shared_ptr<zmplatform::FakeReachability> reachability =
        std::make_shared<zmplatform::FakeReachability>(zmplatform::kReachabilityViaWiFi);
    zmpeer::ContainerSides sides;
    zmtest::FakeWebApi web;
    MeetingFrontManager& facade = MeetingFrontManager::instance();
    std::shared_ptr<MeetingFrontService> service;
};

TEST_F(FrontWebApi, TheFacadesNextRequestGoesToTheFetchedAddress) {
    const std::string base = web.BaseUrl();
    web.SetReply("/centre/conf/v2/servers/addresses",
                 {200, R"({"result":[{"type":"OAUTH_GET_TOKEN","addresses":[{"url":")" + base +
                           R"(/new/token"}]},{"type":"INTERFACE_QUERY_USERINFO","addresses":[{"url":")" + base +
                           R"(/new/userinfo"}]}]})"});
    web.SetReply("/new/token", {200, zmtest::TokenReplyJson("A1", "R1")});
    service->analyticsServerArr = {base + "/centre"};
    bool ended = false, completed = false;
    service->zm_fetchServerAddr().subscribe([](const zmplatform::rx::Unit&) {}, [&](const zmplatform::Error&) { ended = true; },
                                            [&] { ended = completed = true; });
    ASSERT_TRUE(Pump([&] { return ended; }));
    ASSERT_TRUE(completed) << ::testing::PrintToString(g_lines);
    EXPECT_EQ(Value::fromJson(web.RequestsTo("/centre/conf/v2/servers/addresses").at(0).body)
                  .value_or(Value())["appkey"]
                  .asText(),
              "edition-key");
    std::string file = zmtest::ReadFile(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml");
    EXPECT_NE(file.find(base + "/new/userinfo"), std::string::npos) << file;
    EXPECT_NE(file.find("<OauthSecret>public-secret</OauthSecret>"), std::string::npos) << file;

    ASSERT_TRUE(SignIn());
    EXPECT_EQ(web.Count("/new/token"), 1u);
    EXPECT_EQ(web.Count("/old/token"), 0u);
    // The deployment's secret went into the file and the token request, never into the log.
    EXPECT_EQ(LinesWith("public-secret"), 0u);
}

TEST_F(FrontWebApi, TheUserInfoWaitEndsWithTheFacadesTimeOut) {
    web.SetReply("/old/token", {200, zmtest::TokenReplyJson("A1", "R1")});
    ASSERT_TRUE(SignIn());
    web.SetReply("/old/userinfo", {200, "{}", "application/json", 0, true});  // held
    LoginParamObj account;
    account.nUserLoginType = 1;
    service->saveLoginParam2Cache(&account);
    service->analyticsServerArr = {web.BaseUrl()};
    UserDefaults::standard().set("MeetingFrontURL", Value(Dict{{"CONFIG_QUERY_NETFEATURES", web.BaseUrl() + "/net"}}));

    bool ended = false;
    std::optional<zmplatform::Error> error;
    service->zm_fetchNetFeature().subscribe([](const zmplatform::rx::Unit&) {},
                                            [&](const zmplatform::Error& e) {
                                                error = e;
                                                ended = true;
                                            },
                                            [&] { ended = true; });
    ASSERT_TRUE(Pump([&] { return web.Count("/old/userinfo") == 1; }));
    EXPECT_FALSE(ended);
    WBASELIB::TestClock::Advance(15000);
    ASSERT_TRUE(Pump([&] { return ended; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 673);
    EXPECT_EQ(error->localizedDescription(), getCommonStringByKey("TimeOutHint"));
    EXPECT_EQ(web.Count("/net"), 0u);
    web.ReleaseHeld();
}

// A deployment value the stage needs and the file lacks: the stage fails, naming the key.
TEST_F(FrontWebApi, AMissingDeploymentValueFailsTheFetchNamingIt) {
    g_folders->bundle.WriteFile("Deployment.plist",
                                Plist("<key>AnalyticsAppKeyStandardRelease</key><string>edition-key</string>"
                                      "<key>PrivateServerAppKey</key><string>0123456789abcdef0123456789abcdef</string>"));
    service->analyticsServerArr = {web.BaseUrl() + "/centre"};
    std::optional<zmplatform::Error> error;
    service->zm_fetchServerAddr().subscribe([](const zmplatform::rx::Unit&) {},
                                            [&](const zmplatform::Error& e) { error = e; });
    ASSERT_TRUE(Pump([&] { return error.has_value(); }));
    EXPECT_EQ(error->code(), 667);
    EXPECT_EQ(LinesWith("deployment value missing: PublicServerOauthSecret"), 1u);
    EXPECT_TRUE(web.Requests().empty());
}

}  // namespace
