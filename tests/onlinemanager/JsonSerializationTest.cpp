// The invitation and login extend-info texts: exact written forms, and reading that keeps what a
// text does not carry.
#include <gtest/gtest.h>

#include <string>

#include "onlinemanager/JsonSerialization.h"

namespace {

using onlinemanager::InviteData;
using onlinemanager::JsonSerialization;
using zbmeeting::TerminalType;

InviteData Sample() {
    InviteData d;
    d.inviteCode = 12;
    d.roomCreateTime = 0;
    d.roomCompanyId = 7;
    d.proxyUserId = 0;
    d.calloutType = 1;
    d.meetingId = 99;
    d.isForce = false;
    d.inviter = {5, "u5", "3"};
    return d;
}

std::string Describe(const InviteData& d) {
    return std::to_string(d.inviteCode) + "," + std::to_string(d.roomCreateTime) + "," +
           std::to_string(d.roomCompanyId) + "," + std::to_string(d.isForce) + "," + std::to_string(d.proxyUserId) +
           "," + std::to_string(d.calloutType) + "," + std::to_string(d.meetingId) + ",{" +
           std::to_string(d.inviter.userId) + "," + d.inviter.userName + "," + d.inviter.terminal + "}";
}

TEST(JsonSerializationTest, WrittenTexts) {
    JsonSerialization json;
    EXPECT_EQ(json.FormatInviteUserMsg(Sample()),
              R"({"version":"1.0","method":"InviteUser","params":{"inviteCode":12,"roomCreateTime":0,"roomCompanyId":7,)"
              R"("proxyUserId":0,"calloutType":1,"meetingId":99,"isForce":false,"inviter":{"userId":5,"userName":"u5",)"
              R"("terminal":"3"}}})");
    EXPECT_EQ(json.FormatRejectInviteMsg(TerminalType(3), 17),
              R"({"version":"1.0","method":"RejectInvite","params":{"terminal":"3","mode":17}})");
    EXPECT_EQ(json.FormatAcceptInviteMsg(TerminalType(3)),
              R"({"version":"1.0","method":"AcceptInvite","params":{"terminal":"3"}})");
    EXPECT_EQ(json.FormatLoginExtInfo(TerminalType(4)), R"({"tt":4})");
    // Numbers go out as unsigned 32-bit values; names are escaped.
    EXPECT_EQ(json.FormatRejectInviteMsg(TerminalType(-1), -2),
              R"({"version":"1.0","method":"RejectInvite","params":{"terminal":"-1","mode":4294967294}})");
    EXPECT_EQ(json.FormatLoginExtInfo(TerminalType(-4)), R"({"tt":4294967292})");
    InviteData quoted = Sample();
    quoted.inviter.userName = "a\"b\\c";
    quoted.isForce = true;
    quoted.inviteCode = 4000000000u;
    const std::string text = json.FormatInviteUserMsg(quoted);
    EXPECT_NE(text.find(R"("userName":"a\"b\\c")"), std::string::npos) << text;
    InviteData back;
    json.ParseInviteUserMsg(text, &back);
    EXPECT_EQ(Describe(back), Describe(quoted));
}

TEST(JsonSerializationTest, LoginExtInfoTerminalType) {
    JsonSerialization json;
    const std::pair<const char*, int> cases[] = {
        {R"({"tt":4})", 4},   {R"({"tt":"4"})", 4},  {R"({"tt":"x4"})", 0},       {R"({"tt":-4})", 0},
        {"[4]", 0},           {R"({"tt":""})", 0},   {R"({"tt":4.5})", 0},        {R"({"tt":null})", 0},
        {R"({"t":4})", 0},    {"", 0},               {"{\"tt\":4", 0},            {R"({"tt":"4x"})", 0},
        {R"({"tt":"99999999999"})", 0},               {R"({"tt":[4]})", 0},
    };
    for (const auto& [text, type] : cases) EXPECT_EQ(json.ParseLoginExtInfo(text), type) << text;
    EXPECT_EQ(json.ParseLoginExtInfo(json.FormatLoginExtInfo(TerminalType(6))), 6);
}

TEST(JsonSerializationTest, ReadingAnInvitationKeepsWhatTheTextDoesNotCarry) {
    JsonSerialization json;
    const std::string head = R"({"version":"1.0","method":"InviteUser","params":)";
    struct Case {
        std::string text;
        const char* expected;  // Describe() of Sample() read with the text
    };
    const Case cases[] = {
        // Not an invitation at all: nothing changes.
        {"not json", "12,0,7,0,0,1,99,{5,u5,3}"},
        {"[1,2]", "12,0,7,0,0,1,99,{5,u5,3}"},
        {json.FormatAcceptInviteMsg(TerminalType(3)), "12,0,7,0,0,1,99,{5,u5,3}"},
        {R"({"method":7,"params":{"inviteCode":1}})", "12,0,7,0,0,1,99,{5,u5,3}"},
        {head + "[]}", "12,0,7,0,0,1,99,{5,u5,3}"},
        {R"({"method":"InviteUser"})", "12,0,7,0,0,1,99,{5,u5,3}"},
        // Wrongly typed members are skipped one by one; isForce is true only when it says true.
        {head + R"({"inviteCode":"13","meetingId":-1,"roomCompanyId":8,"isForce":1}})", "12,0,8,0,0,1,99,{5,u5,3}"},
        {head + R"({"roomCreateTime":4294967296,"proxyUserId":3.0,"isForce":true}})", "12,0,7,1,0,1,99,{5,u5,3}"},
        {head + R"({"calloutType":65538}})", "12,0,7,0,0,2,99,{5,u5,3}"},
        // The inviter: absent keeps the names; present sets or empties them.
        {head + R"({"inviter":{"userId":9}}})", "12,0,7,0,0,1,99,{9,,}"},
        {head + R"({"inviter":{"userName":"n","terminal":4}}})", "12,0,7,0,0,1,99,{5,n,}"},
        {head + R"({"inviter":"x"}})", "12,0,7,0,0,1,99,{5,u5,3}"},
    };
    for (const Case& c : cases) {
        InviteData d = Sample();
        EXPECT_EQ(json.ParseInviteUserMsg(c.text, &d), &d);
        EXPECT_EQ(Describe(d), c.expected) << c.text;
    }
    EXPECT_EQ(json.ParseInviteUserMsg(head + "{}}", nullptr), nullptr);
}

// Extend infos come from other users: nesting deep enough to exhaust the stack of a recursive
// reader is refused like any other text that is no invitation or login info.
TEST(JsonSerializationTest, DeeplyNestedTextsAreReadWithoutExhaustingTheStack) {
    JsonSerialization json;
    constexpr size_t kDepth = 1 << 20;
    const std::string open(kDepth, '['), closed = open + std::string(kDepth, ']');
    const std::string invite = R"({"version":"1.0","method":"InviteUser","params":{"inviteCode":13,"x":)" + closed + "}}";
    for (const std::string* text : {&open, &closed}) EXPECT_EQ(json.ParseLoginExtInfo(*text), 0);
    InviteData d = Sample();
    json.ParseInviteUserMsg(open, &d);
    EXPECT_EQ(Describe(d), "12,0,7,0,0,1,99,{5,u5,3}");
    json.ParseInviteUserMsg(invite, &d);
    EXPECT_EQ(Describe(d), "13,0,7,0,0,1,99,{5,u5,3}");
}

}  // namespace
