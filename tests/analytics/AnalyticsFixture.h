// The analytics agent against FakeWebApi as its collector: user defaults in memory, the
// keychain in a fresh folder, a frozen test clock with the wall clock pinned to it, and the
// URL table the front services would write ("/event", "/client", "/crash").
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "analytics/ArchiveUtil.h"
#include "analytics/CommonUtil.h"
#include "analytics/QPLAgent.h"
#include "analytics/Transport.h"
#include "framecore/base/WTime.h"
#include "peers/webapi/FakeWebApi.h"
#include "platform/device/DeviceFacts.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AdvertisingIdentifier.h"
#include "platform/security/Keychain.h"
#include "platform/video/PlatformInfo.h"
#include "support/TestSupport.h"

namespace analyticstest {

using analytics::QPLAgent;
using analytics::StoredLists;
using zmplatform::Value;

inline constexpr const char* kAdId = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
// 2026-03-14 12:00:00 UTC
inline constexpr double kPinnedNow = 1773489600.0;

// The JSON a "content=" body carries, with the form escapes undone; null when it is none.
inline Value ContentOf(const zmtest::RecordedRequest& request) {
    const std::string prefix = "content=";
    if (request.body.compare(0, prefix.size(), prefix) != 0)
        return Value();
    std::string json = request.body.substr(prefix.size());
    std::string decoded;
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '%' && i + 2 < json.size()) {
            decoded += static_cast<char>(std::stoi(json.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += json[i];
        }
    }
    return Value::fromJson(decoded).value_or(Value());
}

inline zmtest::ScriptedReply Flag(int flag) { return {200, "{\"flag\":" + std::to_string(flag) + ",\"msg\":\"m\"}"}; }

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        zmplatform::WallClock::Pin(kPinnedNow);
        setenv("TZ", "UTC", 1);
        tzset();
        analytics::UseDefaults(&defaults);
        zmplatform::Keychain::shared().usePath(dir.str() + "/keychain");
        zmplatform::AdvertisingIdentifier::shared().set(kAdId);
        zmplatform::NetworkInterfaces::shared().set(std::vector<zmplatform::DeviceNetworkInterface>{});
        SetFrontUrls(collector.BaseUrl());
        collector.SetFallback([](const zmtest::RecordedRequest&) { return Flag(0); });
    }

    void TearDown() override {
        EXPECT_TRUE(agent().waitForBackgroundWork(std::chrono::seconds(20)));
        agent().resetForTesting();
        analytics::UseDefaults(nullptr);
        analytics::network::SetTimeoutMs(5000);
        zmplatform::AdvertisingIdentifier::shared().reset();
        zmplatform::NetworkInterfaces::shared().reset();
        zmplatform::CarrierInfo::shared().reset();
        zmplatform::PlatformInfo::shared().reset();
        zmplatform::HostFacts::shared().reset();
        zmplatform::WallClock::Unpin();
        WBASELIB::TestClock::Uninstall();
    }

    void SetFrontUrls(const std::string& base) {
        defaults.set(analytics::kFrontUrlTable, Value(Value::Dict{{"ANALYSIS_POST_EVENT", base + "/event"},
                                                                  {"ANALYSIS_POST_CLIENTDATA", base + "/client"},
                                                                  {"ANALYSIS_POST_CRASHINFO", base + "/crash"}}));
    }

    static QPLAgent& agent() { return QPLAgent::getInstance(); }
    void Start(int policy) { QPLAgent::startWithAppKey("key-1", policy, collector.BaseUrl(), "6.2.0", false); }
    bool Drain() { return agent().waitForBackgroundWork(std::chrono::seconds(20)); }

    // The stored records of a list, decoded.
    static Value::Array Stored(const char* key) { return StoredLists::read(key); }
    static std::vector<std::string> StoredEventIds() {
        std::vector<std::string> ids;
        for (const Value& r : Stored(analytics::kEventArrayKey)) ids.push_back(r["event_id"].asText());
        return ids;
    }

    // A URL on which nothing listens (a port that was free a moment ago).
    static std::string DeadUrl() { return "http://127.0.0.1:" + std::to_string(zmtest::FreeTcpPort()); }

    zmtest::TempDir dir;
    zmplatform::UserDefaults defaults;
    zmtest::FakeWebApi collector;
};

}  // namespace analyticstest
