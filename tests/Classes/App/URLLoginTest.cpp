// The URL-scheme login of the application delegate: the host parser, the values a URL writes,
// and what is cancelled or left by the meeting step, over quiet services.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/NewFeaturesViewController.h"
#include "Classes/App/URLLoginParser.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/Console.h"
#include "tests/Classes/App/AppFixture.h"

using namespace zmplatform;

namespace {

using URLStrings = std::vector<std::string>;

std::mutex g_consoleLock;
URLStrings g_console;
void CaptureConsole(const char* line) {
    std::lock_guard<std::mutex> g(g_consoleLock);
    g_console.push_back(line);
}

Value::Dict URLItems(const std::string& host) {
    Value::Dict items;
    AppDelegate::getURLItemArray(host, items);
    return items;
}

std::string URLItemsText(const Value::Dict& items) {
    std::string out;
    for (const auto& [key, value] : items) out += key + "=" + value.asText() + ";";
    return out;
}

TEST(URLLoginParser, HostsSplitIntoItems) {
    const struct {
        std::string host, items;
    } cases[] = {
        {"roomID(8001)nickName(Guest)userType(2)", "nickName=Guest;roomID=8001;userType=2;"},
        {"roomID(8001)trailing", "roomID=8001;"},        // the text after the last ")" is unused
        {"roomID(8001)auto(1", "roomID=8001;"},
        {"a(1(2)", "a=1(2;"},                            // the value keeps further "("
        {"noParen)roomID(5)", "roomID=5;"},              // a piece without "(" is skipped
        {"roomID(1)roomID(2)", "roomID=2;"},             // the last one is kept
        {"svrAddress(10.0.0.1,10.0.0.2)svrPort(1089)", "svrAddress=10.0.0.1,10.0.0.2;svrPort=1089;"},
        {"(x)", "=x;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(URLItemsText(URLItems(c.host)), c.items);
    }
}

TEST(URLLoginParser, HostsNumbersAndTruths) {
    EXPECT_EQ(urllogin::decodedHostOf("launcher.kaldoent://roomID(1)/path?q#f"), "roomID(1)");
    EXPECT_EQ(urllogin::decodedHostOf("x://nick%20Name(G%C3%BCst)"), "nick Name(Güst)");
    // Escapes that are not UTF-8, or not escapes: no host.
    for (const char* bad : {"x://roomID(%FF)", "x://roomID(%C3)", "x://roomID(%G1)", "x://roomID(1)%2", "x:roomID(1)",
                            "x://", "x://%ED%A0%80"})
        EXPECT_FALSE(urllogin::decodedHostOf(bad).has_value()) << bad;
    EXPECT_EQ(urllogin::schemeOf("launcher.kaldoent://a(1)"), "launcher.kaldoent");
    const struct {
        const char* text;
        int32_t value;
    } numbers[] = {{"1089", 1089}, {" 12ab", 12}, {"-7", -7}, {"abc", 0}, {"", 0}, {"+3", 3},
                   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"2147483648", INT32_MAX}};
    for (const auto& n : numbers) EXPECT_EQ(urllogin::integerValue(n.text), n.value) << n.text;
    for (const char* yes : {"1", "Y", "yes", "true", "T", "007", " 9"}) EXPECT_TRUE(urllogin::boolValue(yes)) << yes;
    for (const char* no : {"0", "", "no", "false", "000", "-0"}) EXPECT_FALSE(urllogin::boolValue(no)) << no;
    EXPECT_EQ(urllogin::maskedHost("userName(al)userPwd(s3cret)roomPwd(r00m)x"), "userName(al)userPwd(***)roomPwd(***)x");
}

TEST(URLLoginParser, LargeHostsParseInLinearTime) {
    std::string manyClosings(64 * 1024, ')');
    std::string manyItems;
    while (manyItems.size() < 64 * 1024) manyItems += "k" + std::to_string(manyItems.size()) + "(v)";
    std::string oneOpen = "(" + std::string(64 * 1024, ')');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(URLItems(manyClosings).size(), 0u);
        EXPECT_GT(URLItems(manyItems).size(), 5000u);
        EXPECT_EQ(URLItems(oneOpen).size(), 1u);
        urllogin::maskedHost(manyClosings);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

class URLLoginTest : public apptest::AppFixture {
protected:
    AppServices URLServices() {
        AppServices s = Services();
        s.pushPrivacyHint = [this] { return privacyAccepted; };
        s.readNetParam = [this](NetworkParamObj& n) {
            n.bSetServerPort = network.bSetServerPort;
            n.dwServerPort = network.dwServerPort;
            return netReadable;
        };
        s.writeNetParam = [this](const NetworkParamObj& n) {
            network.bSetServerPort = n.bSetServerPort;
            network.dwServerPort = n.dwServerPort;
            ++netWrites;
        };
        s.getConfigLoginParam = [](LoginParamObj& p) {
            p.strLastNickName = std::string("configured nick");
            p.strLastServerAddr = std::string("configured.example");
            p.strLastUserName = std::string("configured user");
        };
        s.saveLoginParam2Cache = [this](LoginParamObj& p) {
            cached.bSetServerAddr = p.bSetServerAddr;
            cached.strLastServerAddr = p.strLastServerAddr;
            cached.bRunFromCmdLine = p.bRunFromCmdLine;
            cached.nUserLoginType = p.nUserLoginType;
            cached.bLoginWithUnRegister = p.bLoginWithUnRegister;
            cached.bAutoLogin = p.bAutoLogin;
            cached.strRoomPassword = p.strRoomPassword;
            cached.strLastNickName = p.strLastNickName;
            cached.strLastUserName = p.strLastUserName;
            cached.strUserPassword = p.strUserPassword;
            cached.dwLoginRoomID = p.dwLoginRoomID;
        };
        s.insertURLLoginInfo = [this](const Value::Dict& items, uint64_t type) {
            inserted = items;
            serverType = type;
        };
        s.openRoute = [this](const std::string& r) {
            calls.push_back("route " + r);
            return true;
        };
        return s;
    }
    void Open(const std::string& url) {
        app->openURL(UIApplication::sharedApplication(), url);
    }
    AppRunFlags& Flags() { return AppDelegateState::flags(); }
    bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
    URLStrings After(size_t from) const { return URLStrings(calls.begin() + static_cast<long>(from), calls.end()); }

    bool privacyAccepted = true;
    bool netReadable = true;
    int netWrites = 0;
    struct {
        bool bSetServerPort = false;
        uint64_t dwServerPort = 0;
    } network;
    struct {
        bool bSetServerAddr = false, bRunFromCmdLine = false, bLoginWithUnRegister = false, bAutoLogin = false;
        std::optional<std::string> strLastServerAddr, strRoomPassword, strLastNickName, strLastUserName, strUserPassword;
        int32_t nUserLoginType = 0;
        uint64_t dwLoginRoomID = 0;
    } cached;
    Value::Dict inserted;
    uint64_t serverType = 99;
};

TEST_F(URLLoginTest, TheURLsValuesGoToTheParametersAndTheFrontService) {
    Launch(URLServices());
    Flags().openWithUrl = Flags().openByLink = Flags().openByApps = false;
    Open("launcher.kaldoent://roomID(8001)nickName(Guest)userType(2)");
    EXPECT_EQ(serverType, 2u);
    EXPECT_EQ(URLItemsText(inserted), "nickName=Guest;roomID=8001;userType=2;");
    EXPECT_TRUE(cached.bLoginWithUnRegister);
    EXPECT_EQ(cached.nUserLoginType, 2);
    EXPECT_TRUE(cached.bRunFromCmdLine);
    EXPECT_EQ(cached.dwLoginRoomID, 8001u);
    EXPECT_EQ(cached.strLastNickName, "Guest");
    EXPECT_EQ(cached.strLastUserName, "configured user");  // not in the URL: as configured
    EXPECT_FALSE(cached.bSetServerAddr);
    EXPECT_EQ(cached.strRoomPassword, "");
    EXPECT_TRUE(app->urlLoginWithUnregister());
    EXPECT_TRUE(Flags().openWithUrl);
    EXPECT_FALSE(Flags().openByLink);
    EXPECT_EQ(defaults().value("localFeatureVersion").asInt(), 0);
    EXPECT_TRUE(defaults().contains("localFeatureVersion"));

    const struct {
        std::string url;
        uint64_t type;
        bool setPort;
        uint64_t port;
        std::string address;
        int userType;
        bool autoLogin, md5, byLink;
    } cases[] = {
        {"kaldomeeting://svrAddress(10.0.0.1,10.0.0.2)svrPort(1089)", 0, true, 1089, "10.0.0.1", 0, false, false, false},
        {"launcher.kaldoent://svrPort(0)userName(bob)", 2, false, 0, "", 0, false, false, false},
        {"x://svrPort(1089,1090)userType(1026)auto(1)", 0, true, 1089, "", 2, true, false, false},
        {"x://svrPort(99999999999)auto(99999999999)umd5pwd(Y)", 0, false, 0, "", 0, true, true, false},
        {"x://svrPort(-5)openByLink(1)", 0, false, 0, "", 0, false, false, true},
        {"x://openByLink(0)roomID(12abc)", 0, false, 0, "", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        network.bSetServerPort = false;
        network.dwServerPort = 4321;
        Flags().openWithUrl = Flags().openByLink = false;
        Open(c.url);
        EXPECT_EQ(serverType, c.type);
        EXPECT_EQ(network.bSetServerPort, c.setPort);
        EXPECT_EQ(network.dwServerPort, c.setPort ? c.port : 4321u) << "port 0 leaves the port";
        EXPECT_EQ(cached.bSetServerAddr, !c.address.empty());
        if (!c.address.empty()) {
            EXPECT_EQ(cached.strLastServerAddr, c.address);
        }
        EXPECT_EQ(cached.nUserLoginType, c.userType);
        EXPECT_EQ(cached.bAutoLogin, c.autoLogin);
        EXPECT_EQ(Flags().openByLinkMD5, c.md5);
        EXPECT_EQ(Flags().openByLink, c.byLink);
        EXPECT_EQ(Flags().openWithUrl, !c.byLink);
    }
    EXPECT_EQ(cached.dwLoginRoomID, 12u);
    // Room numbers are unsigned 32-bit: a large one is that room, one that does not fit is no
    // room (never another room such as a saturated or wrapped number).
    const struct {
        const char* url;
        uint64_t room;
    } rooms[] = {
        {"x://roomID(3000000000)", 3000000000u}, {"x://roomID(4294967295)", 4294967295u},
        {"x://roomID(4294967297)", 0},           {"x://roomID(99999999999999999999999)", 0},
        {"x://roomID(-8001)", 0},                {"x://roomID( 8001)", 8001},
    };
    for (const auto& r : rooms) {
        Open(r.url);
        EXPECT_EQ(cached.dwLoginRoomID, r.room) << r.url;
    }
    // A failed read of the network parameters writes nothing.
    netReadable = false;
    const int writes = netWrites;
    Open("x://svrPort(1089)");
    EXPECT_EQ(netWrites, writes);
}

TEST_F(URLLoginTest, ThePrintedURLMasksItsPasswords) {
    Launch(URLServices());
    {
        std::lock_guard<std::mutex> g(g_consoleLock);
        g_console.clear();
    }
    ConsoleSetSink(&CaptureConsole);
    Open("x://userName(alice)userPwd(Pa55word)roomPwd(R00mpw)roomID(1)");
    ConsoleSetSink(nullptr);
    std::lock_guard<std::mutex> g(g_consoleLock);
    std::string all;
    for (const auto& l : g_console) all += l;
    EXPECT_NE(all.find("urlText = userName(alice)userPwd(***)roomPwd(***)roomID(1)"), std::string::npos) << all;
    EXPECT_EQ(all.find("Pa55word"), std::string::npos);
    EXPECT_EQ(all.find("R00mpw"), std::string::npos);
    // The values themselves still go where they belong.
    EXPECT_EQ(cached.strUserPassword, "Pa55word");
    EXPECT_EQ(cached.strRoomPassword, "R00mpw");
}

TEST_F(URLLoginTest, WhatIsUnderWayIsCancelledByTheMeetingStep) {
    Launch(URLServices());
    const struct {
        uint64_t step;
        URLStrings cancels;
    } cases[] = {
        {0, {"cancelLogin", "cancelEnter", "logoutWeb"}},
        {1, {"cancelStartupRoom", "roomListLogOut"}},
        {2, {"exitMeetingRoom", "roomListLogOut"}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        meetingStep = c.step;
        const size_t from = calls.size();
        Open("launcher.kaldoent://roomID(8001)nickName(Guest)userType(2)");
        URLStrings expected = {"pushPrivacyHint", "meetingStep"};
        expected.insert(expected.end(), c.cancels.begin(), c.cancels.end());
        for (const char* s : {"readNetParam", "writeNetParam", "getConfigLoginParam", "saveLoginParam2Cache",
                              "insertURLLoginInfo", "openRoute", "route /popToRoot", "autoSignUpIfTop"})
            expected.push_back(s);
        EXPECT_EQ(After(from), expected);
        // Clean again one main-queue turn after the hand-over.
        EXPECT_FALSE(Flags().cleanedDataBeforeURLLogin);
        runUntilIdle();
        EXPECT_TRUE(Flags().cleanedDataBeforeURLLogin);
    }
}

TEST_F(URLLoginTest, URLsWithoutItemsOnlyLeaveAMeeting) {
    Launch(URLServices());
    for (uint64_t step : {0u, 2u}) {
        for (const char* url : {"x://nothing-here", "x://", "x://roomID(%FF)", "tencent1105123456://"}) {
            SCOPED_TRACE(std::string(url) + " step " + std::to_string(step));
            meetingStep = step;
            const size_t from = calls.size();
            Open(url);
            URLStrings expected = {"pushPrivacyHint", "meetingStep"};
            if (step == 2) expected.push_back("exitMeetingRoom");
            EXPECT_EQ(After(from), expected);
            EXPECT_FALSE(Flags().cleanedDataBeforeURLLogin);
            runUntilIdle();
            EXPECT_FALSE(Flags().cleanedDataBeforeURLLogin) << "stays until a URL with items";
            EXPECT_EQ(Flags().url, url);
        }
    }
}

TEST_F(URLLoginTest, ASocialCallbackSetsOpenByAppsOnly) {
    Launch(URLServices());
    Flags().openWithUrl = true;
    Flags().openByApps = false;
    for (const char* url : {"tencent1105123456://qzapp/mqzone/0?result=ok", "wx4b6d8f0a2c4e6a8b://oauth?code=1"}) {
        SCOPED_TRACE(url);
        Flags().openWithUrl = true;
        Flags().openByApps = false;
        const size_t from = calls.size();
        Open(url);
        EXPECT_TRUE(Flags().openByApps);
        EXPECT_FALSE(Flags().openWithUrl);
        const URLStrings after = After(from);
        EXPECT_EQ(std::count(after.begin(), after.end(), "insertURLLoginInfo"), 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), "openRoute"), 0);
    }
}

TEST_F(URLLoginTest, AURLWhileThePrivacyNoticeIsDueIsDropped) {
    Launch(URLServices());
    privacyAccepted = false;
    Flags().isOnMeetingRoom = true;
    const size_t from = calls.size();
    Flags().url.clear();
    Open("launcher.kaldoent://roomID(8001)nickName(Guest)userType(2)");
    EXPECT_EQ(After(from), (URLStrings{"pushPrivacyHint"}));
    EXPECT_TRUE(Flags().url.empty());
    EXPECT_TRUE(Flags().isOnMeetingRoom);
    EXPECT_TRUE(Flags().cleanedDataBeforeURLLogin);
}

TEST_F(URLLoginTest, TheLaunchGuideMakesWayForTheLoginNavigation) {
    Launch(URLServices());
    ASSERT_TRUE(std::dynamic_pointer_cast<NewFeaturesViewController>(app->window()->rootViewController()));
    Open("x://nothing");
    EXPECT_EQ(app->window()->rootViewController(), app->loginRootViewController());
}

}  // namespace
