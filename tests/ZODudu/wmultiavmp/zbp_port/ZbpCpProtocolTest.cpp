// The signalling envelope, the readers every business uses on server input, the result mapping
// and the request ids.
#include <gtest/gtest.h>

#include <string>

#include "RecordingConnection.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpCpProtocol.h"

using avcore::ZbpUserInfo;
using zbp_port::RequestIdGens;
using zbp_port::ZbpCpProtocol;
using zbptest::Json;

namespace {

std::string Text(const rapidjson::Document& doc) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    doc.Accept(writer);
    return std::string(text.GetString(), text.GetSize());
}

TEST(ZbpCpProtocol, EnvelopeIsCompactWithBusinessAndIdFirst) {
    rapidjson::Document doc;
    doc.Parse(R"({"stale":1})");
    ZbpCpProtocol::CpCmdInit(&doc, "GS", 14102);
    const std::string text = Text(doc);
    EXPECT_EQ(text, R"({"business":"GS","id":14102})");
    EXPECT_EQ(text.size(), 28u);

    ZbpCpProtocol::CpCmdInit(&doc, "MDS", 0xFFFFFFFFull + 1);
    EXPECT_EQ(Text(doc), R"({"business":"MDS","id":4294967296})");
}

TEST(ZbpCpProtocol, ReadersTakeOnlyTheirTypeAndOtherwiseTheDefault) {
    struct Case {
        const char* json;
        int result;           // CpCmdGetResultCode
        unsigned seq;         // CpCmdGetSeqId
        int intValue;         // CpCmdGetInt "v", default -7
        unsigned uintValue;   // CpCmdGetUInt "v", default 9
        const char* text;     // CpCmdGetString "s"
    };
    const Case cases[] = {
        {R"({"business":"BASE","id":10001})", 4097, 4097, -7, 9, nullptr},
        {R"({"result":0,"seq_id":12,"v":5,"s":"x"})", 0, 12, 5, 5, "x"},
        {R"({"result":"0","seq_id":"12","v":"5","s":5})", 4097, 4097, -7, 9, nullptr},
        {R"({"result":1000006,"seq_id":-1,"v":-1})", 1000006, 4097, -1, 9, nullptr},
        {R"({"result":1.5,"seq_id":4294967295,"v":4294967295})", 4097, 4294967295u, -7, 4294967295u, nullptr},
        {R"({"result":true,"v":2147483648})", 4097, 4097, -7, 2147483648u, nullptr},
        {R"({"v":null,"s":null})", 4097, 4097, -7, 9, nullptr},
        {R"([{"result":0}])", 4097, 4097, -7, 9, nullptr},  // not an object: no members
        {R"("result")", 4097, 4097, -7, 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const rapidjson::Document doc = Json(c.json);
        ASSERT_FALSE(doc.HasParseError());
        EXPECT_EQ(ZbpCpProtocol::CpCmdGetResultCode(doc), c.result);
        EXPECT_EQ(ZbpCpProtocol::CpCmdGetSeqId(doc), c.seq);
        EXPECT_EQ(ZbpCpProtocol::CpCmdGetInt(doc, "v", -7), c.intValue);
        EXPECT_EQ(ZbpCpProtocol::CpCmdGetUInt(doc, "v", 9), c.uintValue);
        const char* s = ZbpCpProtocol::CpCmdGetString(doc, "s");
        if (c.text == nullptr)
            EXPECT_EQ(s, nullptr);
        else
            EXPECT_STREQ(s, c.text);
    }
}

TEST(ZbpCpProtocol, ServerResultsMapOntoPortCodes) {
    const std::pair<int, int> cases[] = {
        {0, 0},         {1000000, 32},  {1000001, 33}, {1000002, 33}, {1000003, 301}, {1000004, 71},
        {1000005, 72},  {1000006, 1},   {1000007, 70}, {1000008, 34}, {1000009, 301}, {1000010, 36},
        {1000011, 301}, {4097, 301},    {-1, 301},     {1, 301},
    };
    for (const auto& [result, code] : cases)
        EXPECT_EQ(ZbpCpProtocol::CpResult2PortErrCode(result), code) << "result " << result;
    // A login reply without "result" ends as "unknown".
    EXPECT_EQ(ZbpCpProtocol::CpResult2PortErrCode(ZbpCpProtocol::CpCmdGetResultCode(Json(R"({"business":"BASE","id":10001})"))),
              avcore::ZBP_PORT_UNKNOWN);
}

// One user's terminals as "type/status/custom/extend;..." for comparisons.
std::string Describe(const ZbpUserInfo& user) {
    std::string out = std::string(user.user_id.c_str()) + ":";
    for (const auto& t : user.terminals)
        out += std::string(t.mutex_type.c_str()) + "/" + std::to_string(t.status) + "/" + t.custom_state.c_str() + "/" +
               t.extend_info.c_str() + ";";
    return out;
}

std::vector<std::string> DescribeAll(const WBASELIB::Vector<ZbpUserInfo>& users) {
    std::vector<std::string> out;
    for (const ZbpUserInfo& u : users) out.push_back(Describe(u));
    return out;
}

TEST(ZbpCpProtocol, UserStatusKeepsUsersWithAStringIdAndAppends) {
    const rapidjson::Document doc = Json(R"({"user_info":[
        {"user_id":7,"mutex_types":["pc"]},
        {"user_id":"a","mutex_types":["pc","mobile",3],"custom_state":"busy","extend_info":"x","state":0},
        {"user_id":"b"},
        {"user_id":"c","mutex_types":"pc"},
        "d"]})");
    WBASELIB::Vector<ZbpUserInfo> users;
    ZbpUserInfo earlier;
    earlier.user_id = "earlier";
    users.Add(earlier);
    ZbpCpProtocol::CpCmdParseUserStatus(doc, &users);
    EXPECT_EQ(DescribeAll(users), (std::vector<std::string>{"earlier:", "a:pc/1/busy/x;mobile/1/busy/x;", "b:", "c:"}));

    for (const char* none : {R"({})", R"({"user_info":{"user_id":"a"}})", R"([1])"}) {
        WBASELIB::Vector<ZbpUserInfo> nothing;
        ZbpCpProtocol::CpCmdParseUserStatus(Json(none), &nothing);
        EXPECT_TRUE(nothing.IsEmpty()) << none;
    }
}

TEST(ZbpCpProtocol, FriendListOnlineOnlyForStateOne) {
    const rapidjson::Document doc = Json(R"({"member_state_list":[
        {"uid":"a","online_info":[
            {"state":1,"mutex_type":"pc","custom_state":"c","extend_info":"e"},
            {"state":2,"mutex_type":"mobile"},
            {"mutex_type":"pad"},
            {"state":"1"},
            5]},
        {"uid":["b"]},
        {"uid":"c","online_info":{}}]})");
    WBASELIB::Vector<ZbpUserInfo> users;
    ZbpCpProtocol::CpCmdParseFriendListStatus(doc, &users);
    EXPECT_EQ(DescribeAll(users),
              (std::vector<std::string>{"a:pc/1/c/e;mobile/0//;pad/0//;/0//;/0//;", "c:"}));
}

TEST(RequestIdGens, ChannelsCountApartAndFinishForgetsOnlyIssuedIds) {
    RequestIdGens ids;
    EXPECT_EQ(ids.BeginRequest(0), 1u);
    EXPECT_EQ(ids.BeginRequest(0), 2u);
    EXPECT_EQ(ids.BeginRequest(1), 1u);
    EXPECT_EQ(ids.BeginRequest(63), 1u);

    ids.FinishRequest(0, 7);
    EXPECT_TRUE(ids.IsOutstanding(0, 1));
    EXPECT_TRUE(ids.IsOutstanding(0, 2));
    ids.FinishRequest(0, 1);
    EXPECT_FALSE(ids.IsOutstanding(0, 1));
    EXPECT_TRUE(ids.IsOutstanding(1, 1));
    EXPECT_EQ(ids.BeginRequest(0), 3u);  // finishing does not hand an id out again
}

TEST(RequestIdGens, ChannelsOutsideTheRangeAreRefused) {
    RequestIdGens ids;
    for (int channel : {-1, 64, 1 << 20}) {
        EXPECT_EQ(ids.BeginRequest(channel), 0u) << channel;
        ids.FinishRequest(channel, 1);
        EXPECT_FALSE(ids.IsOutstanding(channel, 0));
    }
    EXPECT_EQ(ids.BeginRequest(0), 1u);
    EXPECT_EQ(ids.BeginRequest(63), 1u);
}

TEST(RequestIdGens, KeepsOnlyTheLatestOutstandingIds) {
    RequestIdGens ids;
    const unsigned total = RequestIdGens::kMaxOutstanding + 5;
    for (unsigned i = 1; i <= total; ++i) ASSERT_EQ(ids.BeginRequest(2), i);
    for (unsigned i = 1; i <= 5; ++i) EXPECT_FALSE(ids.IsOutstanding(2, i)) << i;
    for (unsigned i = 6; i <= total; ++i) ASSERT_TRUE(ids.IsOutstanding(2, i)) << i;
}

}  // namespace
