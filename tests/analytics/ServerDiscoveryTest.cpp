// The version query and the access-server discovery.
#include "AnalyticsFixture.h"

namespace analyticstest {
namespace {

using analytics::ServerAddresses;
using analytics::ServerResult;

TEST_F(AnalyticsTest, VersionQueryInBothBodyForms) {
    collector.SetReply("/update", {200, "{\"flag\":1,\"hasNewVersion\":1,\"newVersion\":\"7.0\"}"});
    auto reply = QPLAgent::updateInformationWithServerUrl(collector.BaseUrl() + "/update", "K", "6.2", 0, "zh", "p1", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["newVersion"], Value("7.0"));
    auto form = collector.RequestsTo("/update").at(0);
    ASSERT_EQ(form.body.compare(0, 8, "content="), 0);
    EXPECT_EQ(form.Header("Accept"), "application/json");
    EXPECT_FALSE(form.HasHeader("Content-Type"));
    Value body = Value::fromJson(form.body.substr(8)).value_or(Value());
    EXPECT_EQ(body["bpartnerId"], Value(0));
    EXPECT_EQ(body["productid"].asText(), "p1");
    EXPECT_EQ(body["lang"].asText(), "zh");
    EXPECT_EQ(body.find("sign"), nullptr);

    QPLAgent::updateInformationWithServerUrl(collector.BaseUrl() + "/update", "K", "6.2", 18446744073709551615ull,
                                             std::nullopt, "p1", true);
    auto plain = collector.RequestsTo("/update").at(1);
    ASSERT_EQ(plain.body.front(), '{');
    EXPECT_EQ(plain.Header("Content-Type"), "application/json");
    body = Value::fromJson(plain.body).value_or(Value());
    // The list stops at the absent language.
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body["bpartnerId"].asUInt(), 18446744073709551615ull);

    collector.SetReply("/update", {502, "<html>bad gateway</html>", "text/html"});
    EXPECT_FALSE(QPLAgent::updateInformationWithServerUrl(collector.BaseUrl() + "/update", "K", "6.2", 1, "zh", "p", true));
}

TEST_F(AnalyticsTest, DiscoveryJoinsAccessServersAndFollowsTheTypedListRule) {
    const std::string reply = R"({"result":[
        {"type":"ZBP_ACCESS","addresses":[{"url":"a","attrs":{"username":"u"}},{"url":"b","attrs":null},{"url":"c"}]},
        {"type":"MEETING_H5_PAGE","addresses":[{"url":"h1","attrs":{}},{"url":"h2","attrs":null}]},
        {"type":"ZBP_ACCESS","addresses":[{"url":"single"}]},
        7,
        {"type":"ZBP_ACCESS","addresses":["x",{"attrs":{}},{"url":"p"},{"url":"q"}]}
    ],"other":1})";
    collector.SetReply("/conf/v2/servers/addresses", {200, reply});
    std::string url = collector.BaseUrl() + "/conf/v2/servers/addresses";

    auto all = QPLAgent::obtainServerAddressWithServerUrl(url, "K", "V", std::nullopt, "");
    ASSERT_TRUE(all);
    auto& results = std::get<std::vector<ServerResult>>(*all);
    ASSERT_EQ(results.size(), 4u);  // the element 7 is skipped
    ASSERT_EQ(results[0].addresses.size(), 1u);
    EXPECT_EQ(results[0].addresses[0].url, "a;b;c;");
    EXPECT_EQ(results[0].addresses[0].attrs, (Value::Dict{{"username", "u"}}));
    EXPECT_EQ(analytics::AddressesAttrs::initWithDic(*results[0].addresses[0].attrs).userName, "u");
    ASSERT_EQ(results[1].addresses.size(), 2u);
    EXPECT_EQ(results[1].addresses[0].url, "h1");
    EXPECT_EQ(results[1].addresses[0].attrs, Value::Dict{});
    EXPECT_FALSE(results[1].addresses[1].attrs);
    EXPECT_EQ(results[2].addresses, (std::vector<ServerAddresses>{{"single", std::nullopt}}));
    // Addresses that are not objects, and ones without a url, stay out of the joined text.
    EXPECT_EQ(results[3].addresses.at(0).url, "p;q;");

    Value body = Value::fromJson(collector.RequestsTo("/conf/v2/servers/addresses")[0].body).value_or(Value());
    EXPECT_EQ(body["productId"], Value(""));
    EXPECT_EQ(body["type"], Value(""));
    EXPECT_EQ(body["sign"].asText(), analytics::CommonUtil::creatSign("KKV" + std::to_string(body["timestamp"].asInt())));

    // A type: the last result's addresses, whatever its type.
    auto typed = QPLAgent::obtainServerAddressWithServerUrl(url, "K", "V", "p", "MEETING_H5_PAGE");
    ASSERT_TRUE(typed);
    EXPECT_EQ(std::get<std::vector<ServerAddresses>>(*typed).at(0).url, "p;q;");
    // No type: the body stops before it, and the rule is that of a type.
    auto untyped = QPLAgent::obtainServerAddressWithServerUrl(url, "K", "V", "p", std::nullopt);
    ASSERT_TRUE(untyped);
    EXPECT_TRUE(std::holds_alternative<std::vector<ServerAddresses>>(*untyped));
    EXPECT_EQ(Value::fromJson(collector.RequestsTo("/conf/v2/servers/addresses")[2].body).value_or(Value()).size(), 3u);
}

TEST_F(AnalyticsTest, DiscoveryFailures) {
    struct Case {
        const char* name;
        zmtest::ScriptedReply reply;
        bool answered;
        size_t count;
    } cases[] = {
        {"result null", {200, "{\"result\":null}"}, false, 0},
        {"result of another type", {200, "{\"result\":{\"type\":\"ZBP_ACCESS\"}}"}, false, 0},
        {"not JSON", {200, "<html/>", "text/html"}, false, 0},
        {"result missing", {200, "{\"code\":0}"}, true, 0},
        {"result empty", {200, "{\"result\":[]}"}, true, 0},
        {"error status with a result", {500, "{\"result\":[{\"type\":\"T\",\"addresses\":[]}]}"}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collector.QueueReply("/addr", c.reply);
        auto list = QPLAgent::obtainServerAddressWithServerUrl(collector.BaseUrl() + "/addr", "K", "V", "", "");
        ASSERT_EQ(list.has_value(), c.answered);
        if (list) {
            EXPECT_EQ(std::get<std::vector<ServerResult>>(*list).size(), c.count);
        }
    }
    EXPECT_FALSE(QPLAgent::obtainServerAddressWithServerUrl(DeadUrl() + "/addr", "K", "V", "", ""));
}

}  // namespace
}  // namespace analyticstest
