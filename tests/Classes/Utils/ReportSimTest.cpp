// The log upload against the fake meeting service: its report FTP server as the upload target
// and its web API receiving the product-log report through the web bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Classes/Utils/Report/UploadLogTool.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "tests/support/AppTestHarness.h"

namespace fs = std::filesystem;
using zmplatform::Value;

namespace {

class LogUploadOnSim : public zmtest::AppTestHarness {};

// The global pool keeps its first workers (as many as there are processors) for the process:
// they all start before the first test, so that the fixture's thread count does not take them
// for threads a test left behind.
class DispatchPoolWarmUp : public ::testing::Environment {
public:
    void SetUp() override {
        const unsigned width = std::max(2u, std::thread::hardware_concurrency());
        std::atomic<unsigned> arrived{0};
        std::atomic<unsigned> left{0};
        for (unsigned i = 0; i < width; ++i) {
            zmplatform::DispatchQueue::global().async([&] {
                ++arrived;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (arrived.load() < width && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                ++left;
            });
        }
        while (left.load() < width) std::this_thread::yield();
    }
};
const auto* g_warmUp = ::testing::AddGlobalTestEnvironment(new DispatchPoolWarmUp);

TEST_F(LogUploadOnSim, ArchiveStoredOnTheSimAndReported) {
    const Value& t = sim.ready()["reportTarget"];
    ASSERT_FALSE(t["url"].asText().empty());
    const analytics::ServerAddresses target = analytics::ServerAddresses::initWithDic(t.asDict());
    UploadLogTool& tool = UploadLogTool::shared();
    // A target whose login the server refuses comes first.
    Value::Dict wrong = target.attrs.value_or(Value::Dict());
    Value::Dict account{{"user_name", Value("report")}, {"user_password", Value("wrong")}};
    wrong["accounts"] = Value(Value::Array{Value(account)});
    tool.setAddresses({{target.url, wrong}, target});
    std::vector<bool> results;
    tool.uploadLogWithCallback([&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(settle([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    const std::string stored = sim.command("received reports");
    EXPECT_NE(stored.find("\"name\":\"/client/report/"), std::string::npos) << stored;
    const std::string web = sim.command("received web");
    EXPECT_NE(web.find("\"path\":\"/api/INTERFACE_REPORT_PRODUCT_LOG_OPEN\""), std::string::npos) << web;
    EXPECT_NE(web.find("downloadUrl=client%2Freport%2F"), std::string::npos) << web;
    EXPECT_NE(web.find("productName=iOS"), std::string::npos) << web;
    tool.setAddresses({});
    for (const auto& e : fs::directory_iterator(zmplatform::DocumentsDirectory()))
        EXPECT_NE(e.path().extension(), ".zip") << e.path();
}

}  // namespace
