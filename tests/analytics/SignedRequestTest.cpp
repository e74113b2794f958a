// Signed JSON requests: the post, its replies and the signature.
#include "AnalyticsFixture.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace analyticstest {
namespace {

using analytics::CommonUtil;

TEST(AnalyticsSign, Md5AndTheSignText) {
    EXPECT_EQ(CommonUtil::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(CommonUtil::creatSign("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Up to a first NUL.
    EXPECT_EQ(CommonUtil::creatSign(std::string("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");

    zmplatform::WallClock::Pin(1773489600.1239);
    analytics::sign::Signature s = analytics::sign::Make("K", "V");
    zmplatform::WallClock::Unpin();
    // Thirteen digits, the fraction of the millisecond dropped.
    EXPECT_EQ(s.timestamp, 1773489600123);
    EXPECT_EQ(s.sign, CommonUtil::md5("KKV1773489600123"));
}

TEST_F(AnalyticsTest, SignedPostBodyHeadersAndReplies) {
    collector.QueueReply("/q", {500, "{\"result\": []}"});
    auto reply = QPLAgent::postWithServerUrl(collector.BaseUrl() + "/q", Value::Dict{{"a", "x&y"}, {"n", 5}},
                                             {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
                                             "content=", 3);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], Value(Value::Array{}));
    auto request = collector.RequestsTo("/q").at(0);
    EXPECT_EQ(request.body, "content=" + Value(Value::Dict{{"a", "x&y"}, {"n", 5}}).toJson(true).value());
    EXPECT_EQ(request.Header("Accept"), "application/json");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");

    struct Case {
        const char* name;
        zmtest::ScriptedReply reply;
    } none[] = {
        {"plain text on 200", {200, "fine", "text/plain"}},
        {"empty body", {200, ""}},
        {"a JSON array", {200, "[{\"result\":1}]"}},
        {"past 1 MiB", {200, "{\"result\":\"" + std::string(1100000, 'x') + "\"}"}},
    };
    for (const Case& c : none) {
        collector.QueueReply("/q", c.reply);
        EXPECT_FALSE(QPLAgent::postWithServerUrl(collector.BaseUrl() + "/q", {}, {}, "", 3)) << c.name;
    }
    // No Content-Type of libcurl's own when the caller sets none.
    EXPECT_FALSE(collector.RequestsTo("/q").back().HasHeader("Content-Type"));
    EXPECT_FALSE(QPLAgent::postWithServerUrl("not a url", {}, {}, "", 3));
    EXPECT_FALSE(QPLAgent::postWithServerUrl(DeadUrl(), {}, {}, "", 3));
}

TEST_F(AnalyticsTest, SignedPostRefusesASelfSignedServer) {
    zmtest::FakeWebApi tls(true);
    tls.SetFallback([](const zmtest::RecordedRequest&) { return zmtest::ScriptedReply{200, "{\"result\":[]}"}; });
    EXPECT_FALSE(QPLAgent::postWithServerUrl(tls.BaseUrl() + "/q", {}, {}, "", 3));
    std::string pem = dir.str() + "/ca.pem";
    std::ofstream(pem) << tls.CertificatePem();
    analytics::network::SetCaBundle(pem);
    EXPECT_TRUE(QPLAgent::postWithServerUrl(tls.BaseUrl() + "/q", {}, {}, "", 3));
    analytics::network::SetCaBundle("");
}

TEST_F(AnalyticsTest, TwoCallersBlockOnlyThemselves) {
    collector.QueueReply("/slow", {200, "{\"who\":\"slow\"}", "application/json", 0, true});
    std::atomic<bool> slowDone{false};
    std::optional<Value::Dict> slowReply;
    std::thread slow([&] {
        slowReply = QPLAgent::postWithServerUrl(collector.BaseUrl() + "/slow", {}, {}, "", 30);
        slowDone = true;
    });
    ASSERT_TRUE(collector.WaitForCount("/slow", 1));
    collector.QueueReply("/quick", {200, "{\"who\":\"quick\"}"});
    auto quick = QPLAgent::postWithServerUrl(collector.BaseUrl() + "/quick", {}, {}, "", 30);
    ASSERT_TRUE(quick);
    EXPECT_EQ((*quick)["who"].asText(), "quick");
    EXPECT_FALSE(slowDone);
    collector.ReleaseHeld();
    slow.join();
    ASSERT_TRUE(slowReply);
    EXPECT_EQ((*slowReply)["who"].asText(), "slow");
}

TEST_F(AnalyticsTest, SignedPostEndsWhenTheServerFallsSilent) {
    collector.QueueReply("/silent", {200, "{}", "application/json", 0, true});
    // The shortest idle time-out the transport counts (one second).
    EXPECT_FALSE(QPLAgent::postWithServerUrl(collector.BaseUrl() + "/silent", {}, {}, "", 0.5));
    collector.ReleaseHeld();
}

}  // namespace
}  // namespace analyticstest
