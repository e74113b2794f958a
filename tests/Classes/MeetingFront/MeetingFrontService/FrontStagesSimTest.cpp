// The pre-login stages one after the other against the fake meeting service, as the sign-in
// chain runs them: the app started from the sim's bundle (its deployment file included), the
// front service and the web-API facade over the started container, the test clock still.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "framecore/base/WTime.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::UserDefaults;
using zmplatform::Value;

class FrontStagesOnTheSim : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        // The dispatch pool's workers (as many as processors) live for the process once
        // started, and the stages' blocking queries start them: all are started before the
        // fixture counts the threads, by blocks that wait for each other.
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < width; ++i)
            zmplatform::DispatchQueue::global().async([started, finished, width] {
                ++*started;
                zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                ++*finished;
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; }));
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
    }
    void TearDown() override {
        FrontServiceStageHost::setWebApiHooks({});
        zmtest::AppTestHarness::TearDown();
    }

    // Subscribes and waits for the end: true when it completed.
    template <class T>
    bool Completes(const zmplatform::rx::Signal<T>& signal, std::vector<T>* values = nullptr) {
        bool ended = false, completed = false;
        signal.subscribe(
            [values](const T& v) {
                if (values) values->push_back(v);
            },
            [&](const zmplatform::Error& e) {
                ADD_FAILURE() << "failed: " << e.code() << " " << e.localizedDescription();
                ended = true;
            },
            [&] { ended = completed = true; });
        EXPECT_TRUE(settle([&] { return ended; }));
        return completed;
    }
};

TEST_F(FrontStagesOnTheSim, TheChainRunsFromTheEntranceToTheUpdateCheck) {
    // The sim as the user's private server.
    auto service = MeetingFrontService::make(UserDefaults::standard(), dataDir());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    const std::string web = "http://127.0.0.1:" + std::to_string(sim.port("web"));

    // The sim is a private server whose configuration centre is its web API.
    ASSERT_TRUE(Completes(service->zm_requestEntranceConfig()));
    ASSERT_TRUE(service->currentInfo());
    EXPECT_EQ(service->currentInfo()->serverType, 2u);
    EXPECT_EQ(service->currentInfo()->version, "5.2");
    EXPECT_EQ(service->analyticsServerArr, std::vector<std::string>{web});

    // Its relative addresses are spliced to the centre, written to the table and the file,
    // and the facade reads them again.
    ASSERT_TRUE(Completes(service->zm_fetchServerAddr()));
    Value::Dict urls = UserDefaults::standard().dictionary("MeetingFrontURL");
    EXPECT_EQ(urls["INTERFACE_QUERY_USERINFO"].asText(), web + "/api/INTERFACE_QUERY_USERINFO");
    EXPECT_EQ(urls["INTERFACE_HOMEPAGE"].asText(), web);
    std::string file = zmtest::ReadFile(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml");
    EXPECT_NE(file.find("<OauthKey>meeting-sim</OauthKey>"), std::string::npos) << file;
    EXPECT_NE(file.find("key=\"INTERFACE_MOBLIE_AVAILABLE\">" + web + "/api/INTERFACE_MOBLIE_AVAILABLE<"),
              std::string::npos);
    EXPECT_TRUE(MeetingFrontManager::instance().isReady());

    // Its network-feature address is a path on the centre, kept as such.
    EXPECT_EQ(urls["PRIVATE_CONFIG_NETFEATURES"].asText(), "/zmapi/features/network");

    // Without local-feature or update addresses of its own the private server is asked nothing
    // more there, and the chain goes on.
    EXPECT_TRUE(Completes(service->zm_fetchLocalFeature()));
    std::vector<Value::Dict> update;
    EXPECT_TRUE(Completes(service->zm_checkUpdate(), &update));
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0]["hasNewVersion"].asInt(), 0);

    // An account signed in at the fetched token address: its network features are those of the
    // company its user info names, asked for at the centre and loaded into the channel.
    int signedIn = 0;
    bool ok = false;
    ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                         [&](uint32_t, bool success, int64_t) {
                                                             ++signedIn;
                                                             ok = success;
                                                         }),
              0);
    ASSERT_TRUE(settle([&] { return signedIn == 1; }));
    ASSERT_TRUE(ok);
    LoginParamObj account;
    account.nUserLoginType = 1;
    service->saveLoginParam2Cache(&account);
    ASSERT_TRUE(Completes(service->zm_fetchNetFeature()));
    EXPECT_EQ(service->currentInfo()->lastCompanyId, "7001");
    // The sim's switch, read back from the channel as a switch.
    EXPECT_EQ(ConfigChannelAdapter::getInstance().get("meeting-sim"), std::optional<std::string>("True"));
    std::optional<Value> seen = Value::fromJson(sim.command("received web").substr(3));
    ASSERT_TRUE(seen);
    std::vector<std::string> paths;
    std::optional<Value> featureQuery;
    for (const Value& r : seen->asArray()) {
        paths.push_back(r["path"].asText());
        if (r["path"].asText() == "/zmapi/features/network") featureQuery = Value::fromJson(r["body"].asText());
    }
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/api/INTERFACE_QUERY_USERINFO"), paths.end());
    ASSERT_TRUE(featureQuery) << ::testing::PrintToString(paths);
    EXPECT_EQ((*featureQuery)["bpartnerId"].asInt(), 7001);
    EXPECT_EQ((*featureQuery)["appkey"].asText(), "0123456789abcdef0123456789abcdef");
}

}  // namespace
