#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/records/ClientConfigRecords.h"

namespace {

using Texts = std::vector<std::string>;

// A login record with every field set to a value of its own (tag tells two records apart).
void Fill(LoginParamObj& r, const std::string& tag, uint64_t number) {
    r.bSetServerAddr = true;
    r.lsServerAddr = {tag + "-srv1", tag + "-srv2"};
    r.strLastServerAddr = tag + "-srv";
    r.lsUserName = {tag + "-user"};
    r.lsNickName = {tag + "-nick"};
    r.strLastUserName = tag + "-user";
    r.strLastNickName = tag + "-nick";
    r.strUserPassword = tag + "-pwd";
    r.strRoomPassword = tag + "-roompwd";
    r.bLoginWithUnRegister = true;
    r.bSaveUserPassword = true;
    r.nUserLoginType = static_cast<int32_t>(number);
    r.nJoinType = static_cast<int32_t>(number);
    r.strLoginAddrLink = tag + "-link";
    r.dwLoginRoomID = number;
    r.bAutoLogin = true;
    r.bRunFromCmdLine = true;
    r.strRunSeq = tag + "-seq";
    r.dwMeetingModel = number;
    r.strLastLoginRoomName = tag + "-room";
    r.bExitNormalOnMeetingRoom = true;
    r.bMainSpeakerWhenException = true;
    r.token = tag + "-token";
}

// What a target filled as "T", 7 holds after copyFrom from a source filled as "S", 9.
void ExpectCopiedFromSource(const LoginParamObj& r) {
    EXPECT_TRUE(r.bSetServerAddr);
    EXPECT_EQ((Texts{"S-srv1", "S-srv2"}), r.lsServerAddr);
    EXPECT_EQ("S-srv", r.strLastServerAddr);
    EXPECT_EQ(Texts{"S-user"}, r.lsUserName);
    EXPECT_EQ(Texts{"S-nick"}, r.lsNickName);
    EXPECT_EQ("S-user", r.strLastUserName);
    EXPECT_EQ("S-nick", r.strLastNickName);
    EXPECT_EQ("S-pwd", r.strUserPassword);
    EXPECT_EQ("S-roompwd", r.strRoomPassword);
    EXPECT_EQ("S-link", r.strLoginAddrLink);
    EXPECT_EQ("S-seq", r.strRunSeq);
    EXPECT_EQ("S-room", r.strLastLoginRoomName);
    EXPECT_EQ(9u, r.dwLoginRoomID);
    EXPECT_EQ(9, r.nUserLoginType);
    // Never taken from the source.
    EXPECT_EQ(0u, r.dwMeetingModel);
    EXPECT_EQ(7, r.nJoinType);
    EXPECT_EQ("T-token", r.token);
}

}  // namespace

TEST(LoginParam, CopyFromTakesTheLoginChoicesAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::function<void(LoginParamObj& source)> change;  // applied to a source filled as "S", 9
        std::function<void(const LoginParamObj& target)> expect;  // target was filled as "T", 7
    };
    const Case cases[] = {
        {"everything set", [](LoginParamObj&) {}, ExpectCopiedFromSource},
        {"flags cleared in the source",
         [](LoginParamObj& s) {
             s.bSetServerAddr = s.bLoginWithUnRegister = s.bSaveUserPassword = s.bAutoLogin = s.bRunFromCmdLine = false;
             s.bExitNormalOnMeetingRoom = s.bMainSpeakerWhenException = false;
         },
         [](const LoginParamObj& t) {
             EXPECT_FALSE(t.bSetServerAddr || t.bLoginWithUnRegister || t.bSaveUserPassword || t.bAutoLogin ||
                          t.bRunFromCmdLine);
             // Left as the target had them.
             EXPECT_TRUE(t.bExitNormalOnMeetingRoom);
             EXPECT_TRUE(t.bMainSpeakerWhenException);
         }},
        {"no password in the source keeps the target's",
         [](LoginParamObj& s) { s.strUserPassword.reset(); },
         [](const LoginParamObj& t) { EXPECT_EQ("T-pwd", t.strUserPassword); }},
        {"an empty password in the source is copied",
         [](LoginParamObj& s) { s.strUserPassword = ""; },
         [](const LoginParamObj& t) { EXPECT_EQ("", t.strUserPassword); }},
        {"missing texts keep the target's",
         [](LoginParamObj& s) {
             s.strLastServerAddr.reset();
             s.strLastUserName.reset();
             s.strLastNickName.reset();
             s.strRoomPassword.reset();
             s.strLoginAddrLink.reset();
             s.strRunSeq.reset();
         },
         [](const LoginParamObj& t) {
             EXPECT_EQ("T-srv", t.strLastServerAddr);
             EXPECT_EQ("T-user", t.strLastUserName);
             EXPECT_EQ("T-nick", t.strLastNickName);
             EXPECT_EQ("T-roompwd", t.strRoomPassword);
             EXPECT_EQ("T-link", t.strLoginAddrLink);
             EXPECT_EQ("T-seq", t.strRunSeq);
             EXPECT_EQ((Texts{"S-srv1", "S-srv2"}), t.lsServerAddr);
         }},
        {"no last room name in the source empties the target's",
         [](LoginParamObj& s) { s.strLastLoginRoomName.reset(); },
         [](const LoginParamObj& t) { EXPECT_EQ(std::optional<std::string>(""), t.strLastLoginRoomName); }},
        {"empty lists in the source empty the target's",
         [](LoginParamObj& s) { s.lsServerAddr.clear(), s.lsUserName.clear(), s.lsNickName.clear(); },
         [](const LoginParamObj& t) {
             EXPECT_TRUE(t.lsServerAddr.empty());
             EXPECT_TRUE(t.lsUserName.empty());
             EXPECT_TRUE(t.lsNickName.empty());
         }},
        {"a source without meeting model, token or join type still leaves the target's token and join type",
         [](LoginParamObj& s) { s.dwMeetingModel = 0, s.token.clear(), s.nJoinType = 0; },
         [](const LoginParamObj& t) {
             EXPECT_EQ(0u, t.dwMeetingModel);
             EXPECT_EQ("T-token", t.token);
             EXPECT_EQ(7, t.nJoinType);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginParamObj source;
        Fill(source, "S", 9);
        c.change(source);
        LoginParamObj target;
        Fill(target, "T", 7);
        target.copyFrom(&source);
        c.expect(target);

        // The lists are the target's own: changing either side's afterwards leaves the other.
        const Texts servers = target.lsServerAddr, users = target.lsUserName, nicks = target.lsNickName;
        source.lsServerAddr.push_back("later");
        source.lsUserName.push_back("later");
        source.lsNickName.clear();
        EXPECT_EQ(servers, target.lsServerAddr);
        EXPECT_EQ(users, target.lsUserName);
        EXPECT_EQ(nicks, target.lsNickName);
        target.lsServerAddr.push_back("mine");
        EXPECT_EQ(servers.size() + 1, target.lsServerAddr.size());
        EXPECT_EQ("later", source.lsServerAddr.back());
    }
}

TEST(LoginParam, NoSourceChangesNothingAndInitCopies) {
    LoginParamObj target;
    Fill(target, "T", 7);
    target.copyFrom(nullptr);
    EXPECT_EQ("T-pwd", target.strUserPassword);
    EXPECT_EQ(7u, target.dwMeetingModel);  // not even the meeting model
    EXPECT_EQ((Texts{"T-srv1", "T-srv2"}), target.lsServerAddr);

    // Copying a record into itself keeps it, but for the meeting model.
    target.copyFrom(&target);
    EXPECT_EQ("T-pwd", target.strUserPassword);
    EXPECT_EQ((Texts{"T-srv1", "T-srv2"}), target.lsServerAddr);
    EXPECT_EQ(0u, target.dwMeetingModel);

    // The init form: a new record that copied the source, or a new record.
    LoginParamObj source;
    Fill(source, "S", 9);
    LoginParamObj made(&source);
    EXPECT_EQ("S-pwd", made.strUserPassword);
    EXPECT_EQ(0u, made.dwMeetingModel);
    EXPECT_EQ("", made.token);
    EXPECT_EQ(0, made.nJoinType);
    LoginParamObj none(nullptr);
    EXPECT_EQ(std::optional<std::string>(""), none.strUserPassword);
    EXPECT_TRUE(none.lsServerAddr.empty());
}
