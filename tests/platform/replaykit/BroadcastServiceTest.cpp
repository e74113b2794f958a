#include <gtest/gtest.h>

#include <vector>

#include "platform/replaykit/BroadcastService.h"

namespace {

using zmplatform::BroadcastService;

TEST(BroadcastServiceTest, RequestsReachTheInstalledLauncherOnly) {
    auto& service = BroadcastService::shared();
    service.setLauncher(nullptr);
    EXPECT_FALSE(service.requestStart());
    EXPECT_FALSE(service.requestStop());

    std::vector<bool> calls;
    service.setLauncher([&](bool start) {
        calls.push_back(start);
        // A launcher may uninstall itself while it runs.
        if (!start) BroadcastService::shared().setLauncher(nullptr);
        return true;
    });
    EXPECT_TRUE(service.hasLauncher());
    EXPECT_TRUE(service.requestStart());
    EXPECT_TRUE(service.requestStop());
    EXPECT_FALSE(service.requestStart());
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

}  // namespace
