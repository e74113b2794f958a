// The front service's login-server records over a started data container: what a new service
// over the same user defaults and secrets finds, the migration from an earlier version's keys,
// the login cache as the core reads it, the reset of the remembered login state, the flags of
// the configuration channel and the analytics context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Report/UploadLogTool.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "tests/Adaptor/PaasOnlineAdaptor/PresenceDoubles.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::KeyedArchiver;
using zmplatform::KeyedUnarchiver;
using zmplatform::UserDefaults;
using zmplatform::Value;
using Records = std::vector<std::shared_ptr<ZMLoginServerInfo>>;

// The default server the bundle's configuration names (kLocalServerConfig).
constexpr const char* kDefaultServer = "127.0.0.1";

class ContainerFolders : public ::testing::Environment {
public:
    void SetUp() override {
        bundle = std::make_unique<zmtest::TempDir>();
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_BUNDLE_DIR", bundle->str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
        ::setenv("ZM_DOCUMENTS_DIR", data->str().c_str(), 1);
        bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        zmplatform::Keychain::shared().usePath(data->str() + "/keychain");
        ASSERT_TRUE(ConfDataContainerAdaptor::getInstance().initDataContainer());
    }
    void TearDown() override {
        ConfDataContainerAdaptor::getInstance().releaseDataContainer();
        bundle.reset();
        data.reset();
    }
    std::unique_ptr<zmtest::TempDir> bundle;
    std::unique_ptr<zmtest::TempDir> data;
};

::testing::Environment* const g_folders = ::testing::AddGlobalTestEnvironment(new ContainerFolders);

std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.push_back(line); }

// Archive bytes of one keyed record.
Value ArchiveOf(const Value::Dict& record) { return Value(KeyedArchiver::archive(Value(record))); }

class FrontService : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        zmplatform::ConsoleSetSink(&KeepLine);
        AppDelegateFlags::setShared(nullptr);
        AppDelegateFlags::shared()->isLogOut = false;  // no presence logout unless a test asks
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(0);
        MeetingFrontService::setPrivateServerInfosProvider(nullptr);
        SetConfigured("", "", "");
        LoginParamObj blank;
        container().setLoginParamToCache(&blank);
        NetworkParamObj network;
        container().setLoginNetworkParamToCache(&network);
        defaults = std::make_unique<UserDefaults>(DefaultsPath());
    }
    void TearDown() override {
        service.reset();
        defaults.reset();
        MeetingFrontService::setPrivateServerInfosProvider(nullptr);
        AppDelegateFlags::setShared(nullptr);
        zmplatform::ConsoleSetSink(nullptr);
    }

    static ConfDataContainerAdaptor& container() { return ConfDataContainerAdaptor::getInstance(); }
    std::string DefaultsPath() const { return dir.str() + "/UserDefaults.json"; }

    // The login parameters stored in the core's configuration.
    void SetConfigured(const std::string& server, const std::string& user, const std::string& password) {
        LoginParamObj param;
        param.strLastServerAddr = server;
        param.strLastUserName = user;
        param.strUserPassword = password;
        ASSERT_TRUE(container().config()->WriteLoginParam(&param));
    }

    MeetingFrontService& Make() {
        service = MeetingFrontService::make(*defaults, dir.str());
        return *service;
    }
    // A later launch: the service and the defaults store go, both are read again from disk.
    MeetingFrontService& Relaunch() {
        service.reset();
        defaults.reset();
        defaults = std::make_unique<UserDefaults>(DefaultsPath());
        return Make();
    }

    // The records as "address:port/type", in order.
    static std::vector<std::string> Describe(const Records& records) {
        std::vector<std::string> out;
        for (const auto& r : records)
            out.push_back(r->address + ":" + r->port + "/" + std::to_string(r->serverType) + (r->bDefServer ? "d" : "") +
                          (r->bLoginByURL ? "u" : ""));
        return out;
    }

    struct Cache {
        std::string address;
        bool setAddress = false;
        uint64_t port = 0;
        bool setPort = false;
    };
    static Cache ReadCache() {
        LoginParamObj login;
        container().getLoginParamFromCache(&login);
        NetworkParamObj network;
        container().getNetworkParamFromCache(&network);
        return {login.strLastServerAddr.value_or("?"), login.bSetServerAddr, network.dwServerPort, network.bSetServerPort};
    }

    size_t LinesWith(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : g_lines)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    zmtest::TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<MeetingFrontService> service;
};

Value::Dict URLLogin(const std::string& addresses, const std::string& ports, const std::string& roomID = "",
                     const std::string& userType = "1") {
    Value::Dict dic{{"svrAddress", addresses}, {"roomID", roomID},       {"userName", "url-user"},
                    {"userPwd", "url-pw"},     {"nickName", "url-nick"}, {"userType", userType}};
    if (!ports.empty()) dic["svrPort"] = Value(ports);
    return dic;
}

TEST_F(FrontService, RecordsSurviveANewServiceAndURLLoginsNeverComeBack) {
    MeetingFrontService& first = Make();
    ASSERT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d"}), Describe(first.loginInfoArray))
        << "a new record names the configured default server on port 1089";

    first.updateCurrentServerAddr("10.0.0.5", "2000");
    first.currentInfo()->lastUserName = "bob";
    first.currentInfo()->lastPwd = "pw-secret-1";
    first.currentInfo()->lastRoomID = "9001";
    first.currentInfo()->meetingStep = 1;
    first.loginInfoDidChange();
    first.insertURLLoginInfoWithDic(URLLogin("10.9.9.9,10.9.9.8", "3000,3001", "123", "2"), 2);
    ASSERT_TRUE(first.bLoginByURL);
    ASSERT_EQ(3u, first.loginInfoArray.size());

    MeetingFrontService& again = Relaunch();
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d", "10.0.0.5:2000/2"}), Describe(again.loginInfoArray));
    EXPECT_EQ("bob", again.lastUserName);
    EXPECT_EQ("pw-secret-1", again.lastPwd) << "the password comes back from the secrets file";
    EXPECT_EQ("9001", again.lastRoomID);
    EXPECT_FALSE(again.bLoginByURL);

    // The defaults keep the archive's keys with an empty password; the secrets file holds it.
    const Value stored = defaults->value(MeetingFrontService::kLoginServerInfoKey);
    auto root = KeyedUnarchiver::unarchive(stored.asBytes());
    ASSERT_TRUE(root);
    ASSERT_EQ(2u, root->size());
    for (const Value& record : root->asArray()) {
        EXPECT_EQ(11u, record.size());
        EXPECT_EQ(Value(""), record["lastPwd"]);
        EXPECT_TRUE(record["version"].isNull());
    }
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(DefaultsPath()).find("pw-secret-1"));
    const std::filesystem::path secrets = dir.path() / MeetingFrontService::kSecretsFileName;
    EXPECT_NE(std::string::npos, zmtest::ReadFile(secrets).find("pw-secret-1"));
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(secrets).permissions());

    // A removed record's password leaves the secrets file at the next save.
    again.removeLoginServerAddress("10.0.0.5", "2000");
    again.saveLoginServerInfo();
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(secrets).find("pw-secret-1"));
}

// Two records may name the same server (an address put back over the current record): each
// keeps its own password across a relaunch, and one left without a password stays without.
TEST_F(FrontService, RecordsOfTheSameServerKeepTheirOwnPasswords) {
    MeetingFrontService& first = Make();
    first.updateCurrentServerAddr("10.0.0.5", "2000");
    first.currentInfo()->lastPwd = "pw-a";
    first.currentInfo()->lastUserName = "ann";
    first.updateCurrentServerAddr("10.0.0.6", "2000");
    first.resetServerAddressToOldAddress("10.0.0.5", "2000");
    first.currentInfo()->lastPwd = "pw-b";
    first.currentInfo()->lastUserName = "ben";
    first.updateCurrentServerAddr(kDefaultServer, "1090");
    first.loginInfoDidChange();
    ASSERT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d", "10.0.0.5:2000/2", "10.0.0.5:2000/2", "127.0.0.1:1090/2"}),
              Describe(first.loginInfoArray));

    MeetingFrontService& again = Relaunch();
    ASSERT_EQ(4u, again.loginInfoArray.size());
    EXPECT_EQ("ann", again.loginInfoArray[1]->lastUserName);
    EXPECT_EQ("pw-a", again.loginInfoArray[1]->lastPwd);
    EXPECT_EQ("ben", again.loginInfoArray[2]->lastUserName);
    EXPECT_EQ("pw-b", again.loginInfoArray[2]->lastPwd);
    EXPECT_EQ("", again.loginInfoArray[3]->lastPwd);

    // The first one's password cleared: the second one's stays, the first comes back without.
    again.loginInfoArray[1]->lastPwd.clear();
    again.saveLoginServerInfo();
    MeetingFrontService& third = Relaunch();
    EXPECT_EQ("", third.loginInfoArray[1]->lastPwd);
    EXPECT_EQ("pw-b", third.loginInfoArray[2]->lastPwd);
}

TEST_F(FrontService, ACopyCarriesEverythingButVersionAndDecodingStartsFromANewRecord) {
    Make();
    ZMLoginServerInfo full;
    full.address = "a";
    full.port = "1";
    full.version = "7.2";
    full.serverType = 2;
    full.lastRoomID = "r";
    full.lastNickName = "n";
    full.lastUserName = "u";
    full.lastPwd = "p";
    full.lastCompanyId = "c";
    full.meetingStep = 2;
    full.bDefServer = true;
    full.bLoginByURL = true;
    std::shared_ptr<ZMLoginServerInfo> copy = full.copy();
    EXPECT_FALSE(copy->version.has_value());
    KeyedArchiver a, b;
    full.encodeWithCoder(a);
    copy->encodeWithCoder(b);
    EXPECT_EQ(a.record(), b.record()) << "every archived field is carried";
    EXPECT_EQ(11u, a.record().size());

    struct Case {
        const char* name;
        Value::Dict archive;
        std::string address, port;
        uint64_t serverType;
        bool failed;
    };
    const std::vector<Case> cases{
        {"empty record", {}, kDefaultServer, "1089", 0, false},
        {"address only", {{"address", "h"}}, "h", "1089", 0, false},
        {"wrong kinds", {{"address", 5}, {"serverType", "2"}, {"bDefServer", 1}}, kDefaultServer, "1089", 0, true},
        {"whole", a.record(), "a", "1", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedUnarchiver coder(c.archive);
        std::shared_ptr<ZMLoginServerInfo> info = ZMLoginServerInfo::initWithCoder(coder);
        EXPECT_EQ(c.address, info->address);
        EXPECT_EQ(c.port, info->port);
        EXPECT_EQ(c.serverType, info->serverType);
        EXPECT_EQ(c.failed, info->decodeFailed);
        EXPECT_FALSE(info->version.has_value());
    }
}

// What the stored key may hold: anything. What cannot be read is treated as missing (the
// migration runs, with a line); a list with entries that are not records keeps the others;
// an empty list stays empty and the service answers as for no server.
TEST_F(FrontService, StoredRecordsOfAnyBytesGiveAUsableService) {
    Value::Dict good;
    {
        ZMLoginServerInfo info;
        info.address = "10.4.4.4";
        info.serverType = 2;
        KeyedArchiver coder;
        info.encodeWithCoder(coder);
        good = coder.record();
    }
    struct Case {
        const char* name;
        Value stored;
        std::vector<std::string> records;
        bool line;
    };
    const std::vector<Case> cases{
        {"garbage bytes", Value(Value::Bytes{1, 2, 3, 4}), {"127.0.0.1:1089/0d"}, true},
        {"a text", Value("zmka"), {"127.0.0.1:1089/0d"}, true},
        {"a record, not a list", ArchiveOf(good), {"127.0.0.1:1089/0d"}, true},
        {"a list with a stray number", Value(KeyedArchiver::archive(Value(Value::Array{Value(7), Value(good)}))),
         {"10.4.4.4:1089/2"}, true},
        {"an empty list", Value(KeyedArchiver::archive(Value(Value::Array{}))), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        defaults = std::make_unique<UserDefaults>();
        defaults->set(MeetingFrontService::kLoginServerInfoKey, c.stored);
        MeetingFrontService& s = Make();
        EXPECT_EQ(c.records, Describe(s.loginInfoArray));
        EXPECT_EQ(c.line, LinesWith("MeetingFrontService:") > 0);
        if (c.records.empty()) {
            EXPECT_EQ(nullptr, s.currentInfo());
            EXPECT_TRUE(s.bPublicLogin());
            EXPECT_TRUE(s.bSetAddress());
            EXPECT_EQ("", s.lastUserName);
            s.resetServerAddrToDefault();
            s.clearMark();
            const Cache cache = ReadCache();
            EXPECT_EQ("", cache.address);
            EXPECT_FALSE(cache.setPort);
        }
    }
}

TEST_F(FrontService, ASwitchOfServerOrTypeEmptiesTheRoomPasswordAndASaveAloneKeepsIt) {
    struct Case {
        const char* name;
        void (*change)(MeetingFrontService&);
        std::string after;
    };
    const std::vector<Case> cases{
        {"saved again", [](MeetingFrontService& s) { s.saveLoginServerInfo(); }, "room-pw"},
        {"another server", [](MeetingFrontService& s) { s.updateCurrentServerAddr("10.1.1.1", "1089"); }, ""},
        {"another type, same address",
         [](MeetingFrontService& s) {
             s.currentInfo()->serverType = 1;
             s.saveLoginServerInfo();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_unique<UserDefaults>();
        MeetingFrontService& s = Make();
        s.lastRoomPwd = "room-pw";
        c.change(s);
        EXPECT_EQ(std::optional<std::string>(c.after), s.lastRoomPwd);
        s.lastRoomPwd = "room-pw";
        s.saveLoginServerInfo();
        EXPECT_EQ(std::optional<std::string>("room-pw"), s.lastRoomPwd) << "no switch since the last save";
    }
}

TEST_F(FrontService, ThePrivateServerAtTheDefaultAddressIsARecordOfItsOwn) {
    MeetingFrontService& s = Make();
    s.currentInfo()->lastUserName = "home-user";
    s.updateCurrentServerAddr(kDefaultServer, "1089");
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d", "127.0.0.1:1089/2"}), Describe(s.loginInfoArray));
    EXPECT_FALSE(s.bPublicLogin());
    EXPECT_TRUE(s.bSetAddress());
    EXPECT_EQ("", s.lastUserName);

    // The same address again reuses that record with the new port.
    s.resetServerAddrToDefault();
    EXPECT_EQ("home-user", s.lastUserName);
    s.updateCurrentServerAddr(kDefaultServer, "1090");
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d", "127.0.0.1:1090/2"}), Describe(s.loginInfoArray));
    const Cache cache = ReadCache();
    EXPECT_EQ(kDefaultServer, cache.address);
    EXPECT_EQ(1090u, cache.port);

    // Same address and port, two records: each keeps its own password.
    s.updateCurrentServerAddr(kDefaultServer, "1089");
    s.currentInfo()->lastPwd = "private-pw";
    s.loginInfoArray.front()->lastPwd = "home-pw";
    s.loginInfoDidChange();
    MeetingFrontService& again = Relaunch();
    ASSERT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d", "127.0.0.1:1089/2"}), Describe(again.loginInfoArray));
    EXPECT_EQ("home-pw", again.loginInfoArray.front()->lastPwd);
    EXPECT_EQ("private-pw", again.lastPwd);
}

// Choosing a private server while a URL login to the same address is current: the choice is a
// record of its own that outlives the URL login (whose record the reset drops, the app opened by
// a link, or not yet) and comes back at the next launch.
TEST_F(FrontService, APrivateServerChosenOverAURLLoginOfTheSameAddressIsKept) {
    for (const bool openedByLink : {true, false}) {
        SCOPED_TRACE(openedByLink ? "opened by a link" : "link flags already cleared");
        service.reset();
        defaults = std::make_unique<UserDefaults>(DefaultsPath());
        defaults->remove(MeetingFrontService::kLoginServerInfoKey);
        MeetingFrontService& s = Make();
        AppDelegateFlags::shared()->openWithUrl = openedByLink;
        s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9", "3000"), 2);
        s.updateCurrentServerAddr("10.9.9.9", "3001");
        ASSERT_NE(nullptr, s.currentInfo());
        EXPECT_EQ("10.9.9.9:3001/2", Describe(s.loginInfoArray).back());
        EXPECT_FALSE(s.bLoginByURL);
        EXPECT_EQ(3001u, ReadCache().port);
        defaults->synchronize();
        MeetingFrontService& again = Relaunch();
        EXPECT_EQ("10.9.9.9:3001/2", Describe(again.loginInfoArray).back());
    }
}

TEST_F(FrontService, BackToDefaultWithoutADefaultRecordOnlyClearsTheMark) {
    MeetingFrontService& s = Make();
    s.updateCurrentServerAddr("10.0.0.5", "2000");
    s.updateCurrentServerAddr("10.0.0.6", "2001");
    s.removeLoginServerAddress(kDefaultServer, "1089");
    s.currentInfo()->meetingStep = 2;
    s.loginInfoDidChange();
    ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(1);

    s.resetServerAddrToDefault();
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5:2000/2", "10.0.0.6:2001/2"}), Describe(s.loginInfoArray));
    EXPECT_EQ(0u, s.meetingStep);
    EXPECT_EQ(0u, s.currentInfo()->meetingStep);
    EXPECT_EQ(-1, ZMAppGlobalVariables::shareInstance().joinMeetingWay());
}

TEST_F(FrontService, TheLoginCacheNamesTheCurrentServerWhateverTheCallerFilled) {
    struct Case {
        const char* name;
        void (*choose)(MeetingFrontService&);
        Cache cache;
        bool portLine;
    };
    const std::vector<Case> cases{
        {"default server", [](MeetingFrontService&) {}, {"", false, 0, false}, false},
        {"private server", [](MeetingFrontService& s) { s.updateCurrentServerAddr("10.0.0.5", "2000"); },
         {"10.0.0.5", true, 2000, true}, false},
        {"URL login, port not a number",
         [](MeetingFrontService& s) { s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9", "80x"), 2); },
         {"10.9.9.9", true, 1089, true}, true},
        {"URL login without a port",
         [](MeetingFrontService& s) { s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9", ""), 2); },
         {"10.9.9.9", true, 1089, true}, true},
        {"URL login with none of its keys", [](MeetingFrontService& s) { s.insertURLLoginInfoWithDic({}, 2); },
         {"", true, 1089, true}, true},
        {"URL login, port out of range",
         [](MeetingFrontService& s) { s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9", "70000"), 2); },
         {"10.9.9.9", true, 1089, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_unique<UserDefaults>();
        MeetingFrontService& s = Make();
        c.choose(s);
        g_lines.clear();
        LoginParamObj param;
        param.bSetServerAddr = true;
        param.strLastServerAddr = "9.9.9.9";
        param.strLoginAddrLink = "9.9.9.9;8.8.8.8";
        param.strLastUserName = "caller";
        s.saveLoginParam2Cache(&param);
        const Cache cache = ReadCache();
        EXPECT_EQ(c.cache.address, cache.address);
        EXPECT_EQ(c.cache.setAddress, cache.setAddress);
        EXPECT_EQ(c.cache.port, cache.port);
        EXPECT_EQ(c.cache.setPort, cache.setPort);
        EXPECT_EQ(c.portLine ? 1u : 0u, LinesWith("is not a port number"));
        LoginParamObj cached;
        EXPECT_EQ(!c.cache.address.empty(), s.getCachedLoginParam(&cached));
        EXPECT_EQ("caller", cached.strLastUserName.value_or(""));
        EXPECT_EQ("", cached.strLoginAddrLink.value_or("?"));
    }
}

// An earlier version's keys: the default server from the configuration, the private servers of
// the settings' list with their per-server keys, and the private-network switch choosing the
// current one (the copy kept before a URL login taking precedence).
TEST_F(FrontService, MigrationBuildsTheRecordsAndTheCurrentServerFromTheOldKeys) {
    auto server = [](const std::string& address, const std::string& port) {
        return ArchiveOf({{"address", address}, {"port", port}});
    };
    struct Case {
        const char* name;
        Value::Dict keys;
        Value::Array privateServers;
        std::vector<std::string> records;
    };
    const Value::Array two{server("10.2.2.2", "1090"), server("10.3.3.3", "1091")};
    const std::vector<Case> cases{
        {"nothing stored", {}, {}, {"127.0.0.1:1089/0d"}},
        {"switch off", {{"config_PrivateNetworkState", false}, {"privateSeverAddr", "10.2.2.2"}, {"privateSeverPort", "1090"}},
         two, {"10.3.3.3:1091/2", "10.2.2.2:1090/2", "127.0.0.1:1089/0d"}},
        {"switch on",
         {{"config_PrivateNetworkState", true}, {"privateSeverAddr", "10.2.2.2"}, {"privateSeverPort", "1090"}},
         two, {"127.0.0.1:1089/0d", "10.3.3.3:1091/2", "10.2.2.2:1090/2"}},
        {"switch on, the URL-login copy off",
         {{"config_BeforeUrlLoginPrivateNetworkState", false},
          {"config_PrivateNetworkState", true},
          {"privateSeverAddr", "10.2.2.2"},
          {"privateSeverPort", "1090"}},
         two, {"10.3.3.3:1091/2", "10.2.2.2:1090/2", "127.0.0.1:1089/0d"}},
        {"the URL-login copy on, switch off",
         {{"config_BeforeUrlLoginPrivateNetworkState", "YES"},
          {"config_PrivateNetworkState", false},
          {"privateSeverAddr", "10.2.2.2"},
          {"privateSeverPort", 1090}},
         two, {"127.0.0.1:1089/0d", "10.3.3.3:1091/2", "10.2.2.2:1090/2"}},
        {"switch on without a port", {{"config_PrivateNetworkState", true}, {"privateSeverAddr", "10.2.2.2"}}, two,
         {"10.3.3.3:1091/2", "10.2.2.2:1090/2", "127.0.0.1:1089/0d"}},
        {"switch on, a server not in the list",
         {{"config_PrivateNetworkState", true}, {"privateSeverAddr", "10.5.5.5"}, {"privateSeverPort", "1095"}},
         {server("10.2.2.2", "1090")}, {"127.0.0.1:1089/0d", "10.2.2.2:1090/2", "10.5.5.5:1095/2"}},
        {"unreadable list entries skipped", {}, {Value(Value::Bytes{9, 9}), Value(3), server("10.2.2.2", "1090")},
         {"10.2.2.2:1090/2", "127.0.0.1:1089/0d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_unique<UserDefaults>();
        for (const auto& [key, value] : c.keys) defaults->set(key, value);
        const Value::Array list = c.privateServers;
        MeetingFrontService::setPrivateServerInfosProvider([list] { return list; });
        MeetingFrontService& s = Make();
        EXPECT_EQ(c.records, Describe(s.loginInfoArray));
    }
}

TEST_F(FrontService, MigrationCarriesTheRemembersAndMovesOldPasswordsIntoTheSecretsFile) {
    SetConfigured("", "home-user", "home-pw");
    defaults->set("configPreLoginRoomID", "555");
    defaults->set("configPreLoginPwd", "Home Nick");
    defaults->set("configPrePrivateLoginRoomID10.2.2.21090", "777");
    defaults->set("configPrePrivateLoginPwd10.2.2.21090", "Private Nick");
    defaults->set("configPrePrivateLoginUserName10.2.2.21090", "priv-user");
    defaults->set("configPrePrivateLoginUserNamePwd10.2.2.21090", "priv-pw");
    defaults->set("config_PrivateNetworkState", true);
    defaults->set("privateSeverAddr", "10.2.2.2");
    defaults->set("privateSeverPort", "1090");
    MeetingFrontService::setPrivateServerInfosProvider(
        [] { return Value::Array{ArchiveOf({{"address", "10.2.2.2"}, {"port", "1090"}})}; });

    MeetingFrontService& s = Make();
    ASSERT_EQ(2u, s.loginInfoArray.size());
    const ZMLoginServerInfo& home = *s.loginInfoArray[0];
    EXPECT_EQ("555", home.lastRoomID);
    EXPECT_EQ("Home Nick", home.lastNickName);
    EXPECT_EQ("home-user", home.lastUserName);
    EXPECT_EQ("home-pw", home.lastPwd);
    EXPECT_EQ("777", s.lastRoomID);
    EXPECT_EQ("Private Nick", s.lastNickName);
    EXPECT_EQ("priv-user", s.lastUserName);
    EXPECT_EQ("priv-pw", s.lastPwd);

    EXPECT_FALSE(defaults->contains("configPrePrivateLoginUserNamePwd10.2.2.21090")) << "the clear-text password goes";
    EXPECT_TRUE(defaults->contains("configPrePrivateLoginPwd10.2.2.21090")) << "a display name, it stays";
    defaults->synchronize();
    const std::string stored = zmtest::ReadFile(DefaultsPath());
    EXPECT_EQ(std::string::npos, stored.find("priv-pw"));
    EXPECT_EQ(std::string::npos, stored.find("home-pw"));

    MeetingFrontService& again = Relaunch();
    EXPECT_EQ("priv-pw", again.lastPwd);
    EXPECT_EQ("home-pw", again.loginInfoArray[0]->lastPwd);

    // The stored records spoilt later: the migration runs again without the old password keys
    // (and with the configured password gone) and finds the passwords in the secrets file.
    SetConfigured("", "home-user", "");
    defaults->set(MeetingFrontService::kLoginServerInfoKey, Value(Value::Bytes{1, 2, 3}));
    defaults->synchronize();
    MeetingFrontService& rebuilt = Relaunch();
    ASSERT_EQ(2u, rebuilt.loginInfoArray.size());
    EXPECT_EQ("priv-pw", rebuilt.lastPwd);
    EXPECT_EQ("home-pw", rebuilt.loginInfoArray[0]->lastPwd);
    rebuilt.loginInfoArray.pop_back();
    rebuilt.saveLoginServerInfo();
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(dir.path() / MeetingFrontService::kSecretsFileName).find("priv-pw"))
        << "a password the migration found leaves with its record";
}

// Signed out, the reset also ends the platform login; signed in it leaves it.
TEST_F(FrontService, ClearMarkAfterAURLLoginPutsTheConfiguredLoginBack) {
    for (bool signedOut : {true, false}) {
        SCOPED_TRACE(signedOut ? "signed out" : "signed in");
        presencetest::RecordingPaasOnline presence;
        std::shared_ptr<OnlineMgrAdaptor> online = container().onlineMgr();
        ASSERT_TRUE(online);
        std::shared_ptr<PaasOnlineAdaptor> before = online->paasOnlineAdaptor();
        online->setPaasOnlineAdaptor(PaasOnlineAdaptor::initWithPaasOnline(&presence));

        SetConfigured("10.7.7.7", "carol", "carol-pw");
        std::shared_ptr<AppDelegateFlags> flags = AppDelegateFlags::shared();
        flags->isLogOut = false;
        defaults = std::make_unique<UserDefaults>();
        MeetingFrontService& s = Make();
        flags->openWithUrl = flags->openByLink = flags->openByApps = flags->openByLinkMD5 = true;
        flags->isLogOut = signedOut;
        LoginParamObj url;
        url.strLastUserName = "url-user";
        url.nUserLoginType = 2;
        s.saveLoginParam2Cache(&url);
        s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9,10.9.9.8", "3000,3001", "123", "2"), 2);
        ASSERT_EQ(2u, s.addressList.size());
        ASSERT_EQ(2u, s.meetingStep);

        s.clearMark();
        EXPECT_EQ((std::vector<std::string>{"127.0.0.1:1089/0d"}), Describe(s.loginInfoArray));
        EXPECT_TRUE(s.addressList.empty());
        EXPECT_TRUE(s.portList.empty());
        EXPECT_EQ(0, s.addressIndex);
        EXPECT_FALSE(s.bLoginByURL);
        EXPECT_EQ(0u, s.meetingStep);
        EXPECT_FALSE(flags->openWithUrl || flags->openByLink || flags->openByApps || flags->openByLinkMD5);
        LoginParamObj cached;
        s.getCachedLoginParam(&cached);
        EXPECT_EQ("carol", cached.strLastUserName.value_or(""));
        EXPECT_EQ("", ReadCache().address) << "the cache names the default server again";
        EXPECT_EQ(signedOut ? 1 : 0, presence.logouts.load());

        service.reset();
        online->setPaasOnlineAdaptor(before);
    }
}

TEST_F(FrontService, ZmClearMarkActsOnlyAfterAnAnonymousURLLogin) {
    struct Case {
        const char* name;
        bool byURL;
        int32_t loginType;
        bool cleared;
    };
    const std::vector<Case> cases{
        {"account login", false, 1, false},
        {"anonymous join, no URL", false, 2, false},
        {"URL login with an account", true, 1, false},
        {"anonymous URL login", true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_unique<UserDefaults>();
        MeetingFrontService& s = Make();
        if (c.byURL)
            s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9", "3000", "123", "2"), 2);
        s.currentInfo()->meetingStep = 2;
        s.loginInfoDidChange();
        LoginParamObj param;
        param.nUserLoginType = c.loginType;
        s.saveLoginParam2Cache(&param);
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(0);

        s.zm_clearMark();
        EXPECT_EQ(c.cleared ? 0u : 2u, s.meetingStep);
        EXPECT_EQ(c.cleared ? -1 : 0, ZMAppGlobalVariables::shareInstance().joinMeetingWay());
    }
}

TEST_F(FrontService, ChannelFlagsReadPresentNonEmptyAndNotFalse) {
    ConfigChannel& raw = CConfDataContainer::getInstance().GetConfigChannel();
    struct Case {
        const char* name;
        std::optional<std::string> value;  // none: missing
        std::string access;
        bool on;
    };
    const std::vector<Case> cases{
        {"missing", std::nullopt, "10.0.0.1:9000;", false}, {"empty", "", "10.0.0.1:9000;", false},
        {"False", "False", "10.0.0.1:9000;", false},         {"True", "True", "10.0.0.1:9000;", true},
        {"True, no access", "True", "", false},
    };
    MeetingFrontService& s = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw.Clear();
        if (c.value) {
            ASSERT_NE(0, raw.Set("cascade.enable", c.value->c_str()));
            ASSERT_NE(0, raw.Set("zbp.login.enable", c.value->c_str()));
        }
        s.ZBPAccessStr = c.access;
        EXPECT_EQ(c.value && c.value == "True", s.isCascadeServer()) << "the access address plays no part";
        EXPECT_EQ(c.on, s.isSupportZBPLogin());
        EXPECT_EQ(c.on, PaasOnlineAdaptor::isSupportZBPLogin()) << "the presence adaptor asks the service";
    }
    raw.Clear();
    service.reset();
    EXPECT_FALSE(PaasOnlineAdaptor::isSupportZBPLogin()) << "a service gone answers NO";
}

TEST_F(FrontService, TheAnalyticsAgentGetsTheRoomOnlyInAMeeting) {
    RoomInfoObj room;
    room.dwRoomID = 4321;
    container().setCurrentRoomInfo(&room);
    RoomInfoObj check;
    ASSERT_TRUE(container().getCurrentRoomInfo(&check));
    ASSERT_EQ(4321u, check.dwRoomID);

    MeetingFrontService& s = Make();
    for (uint64_t step : {0u, 1u, 2u}) {
        SCOPED_TRACE(step);
        s.currentInfo()->meetingStep = step;
        s.currentInfo()->lastUserName = "dora";
        s.currentInfo()->lastCompanyId = "88";
        s.loginInfoDidChange();
        EXPECT_EQ(step > 1 ? "4321" : "0", analytics::QPLAgent::lastRoomID());
        EXPECT_EQ("dora", analytics::QPLAgent::lastUserName());
        EXPECT_EQ("88", analytics::QPLAgent::lastCompanyID());
    }
}

// The company id of the feature fetch and the URL-login address retry come from other threads;
// they change the records on the main loop only.
TEST_F(FrontService, ChangesFromOtherThreadsWaitForTheMainLoop) {
    zmplatform::MainLoop loop;
    MeetingFrontService& s = Make();
    s.insertURLLoginInfoWithDic(URLLogin("10.9.9.9,10.9.9.8,10.9.9.7", "3000,3001"), 2);
    std::vector<bool> moves;
    std::thread other([&] {
        s.setCurrentCompanyId("77");
        for (int i = 0; i < 3; ++i) s.moveToNextURLLoginAddress([&moves](bool moved) { moves.push_back(moved); });
    });
    other.join();
    EXPECT_EQ("", s.currentInfo()->lastCompanyId);
    EXPECT_EQ("10.9.9.9", s.currentInfo()->address);
    loop.RunUntilIdle();
    EXPECT_EQ("77", s.currentInfo()->lastCompanyId);
    EXPECT_EQ((std::vector<bool>{true, true, false}), moves);
    EXPECT_EQ("10.9.9.7:3001/2u", Describe(s.loginInfoArray).back()) << "fewer ports: the last one given";
    EXPECT_EQ(2, s.addressIndex);
    EXPECT_EQ(3001u, ReadCache().port);
}

TEST_F(FrontService, FrontErrorsCarryDomainCodeTextAndMessageType) {
    const zmplatform::Error byKey = MeetingFrontService::frontError(668, "RoomLoginFailedMsg", 0);
    EXPECT_EQ("MeetingFrontErrorDomain", byKey.domain());
    EXPECT_EQ(668, byKey.code());
    EXPECT_EQ(getCommonStringByKey("RoomLoginFailedMsg"), byKey.localizedDescription());
    EXPECT_EQ(0u, ZMError::messageType(byKey));
    const zmplatform::Error byCode = MeetingFrontService::frontErrorWithCode(669, 4098, 2);
    EXPECT_EQ(669, byCode.code());
    EXPECT_EQ(getCommonStringByKey("Protocol_Error_4098"), byCode.localizedDescription());
    EXPECT_EQ(2u, ZMError::messageType(byCode));
}

TEST_F(FrontService, LogUploadTakesTheErrorPageAddressesAndTheCachedDisplayName) {
    UploadLogTool& tool = UploadLogTool::shared();
    tool.setAddresses({});
    tool.setDisplayNameSource(nullptr);
    MeetingFrontService::installLogUploadHooks();
    analytics::ServerAddresses first;
    first.url = "ftp://127.0.0.1:1/logs";
    analytics::ServerAddresses second;
    second.url = "ftp://127.0.0.1:2/logs";
    frontstage::GiveLogUploadAddresses({first, second});
    std::vector<std::string> urls;
    for (const auto& a : tool.addresses()) urls.push_back(a.url);
    EXPECT_EQ((std::vector<std::string>{first.url, second.url}), urls);

    LoginParamObj cached;
    cached.strLastNickName = std::string("Ada <Room 7>");
    container().setLoginParamToCache(&cached);
    std::string sent;
    tool.setReporter([&sent](std::shared_ptr<tagProductLogParamObj> log, std::function<void(bool)> done) {
        sent = log->displayName.value_or("");
        done(true);
    });
    tool.notifyServerWithDate(0, "log.zip", "ftp://127.0.0.1:1/logs/log.zip");
    tool.setReporter(nullptr);
    tool.setDisplayNameSource(nullptr);
    frontstage::SetLogUploadAddressSink(nullptr);
    tool.setAddresses({});
    EXPECT_EQ("Ada <Room 7>", sent);
}

}  // namespace
