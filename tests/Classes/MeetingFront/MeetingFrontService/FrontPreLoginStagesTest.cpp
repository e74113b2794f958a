// The pre-login stages end to end over the loopback fakes: the started data container with
// server sides on 127.0.0.1, FakeConfServer answering the entrance request with the address of a
// FakeWebApi playing the configuration centre, FakeUpdateServer answering the login server's
// update check. The main loop is pumped on the test's thread, which subscribes every stage; the
// test clock runs (the session layer's turns need it) and tests advance it past time limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontPreLoginStages.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/WebRecords.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/storage/AtomicFile.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/updateserver/FakeUpdateServer.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

using zmpeer::FakeConfServer;
using zmpeer::FakeUpdateServer;
using zmplatform::UserDefaults;
using zmplatform::Value;
using Dict = zmplatform::Value::Dict;
using Strings = std::vector<std::string>;

class DataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
    }
    void TearDown() override { data.reset(); }
    std::unique_ptr<zmtest::TempDir> data;
};
::testing::Environment* const g_dataFolder = ::testing::AddGlobalTestEnvironment(new DataFolder);

std::string EntranceReply(const std::string& type, const std::string& version, const std::string& centres) {
    std::string text = "<cmd id=\"1100\" ver=\"1.0\"><PlatformType val=\"" + type + "\"/>";
    if (!version.empty()) text += "<Version val=\"" + version + "\"/>";
    return text + "<ConfigCenterAddr val=\"" + centres + "\"/></cmd>";
}

// The front service as the stages see it: plain fields, the login cache of the container.
class TestHost : public FrontStageHost {
public:
    std::vector<std::string> centres;
    std::vector<analytics::ServerResult> subServers;
    std::optional<std::string> zbp;
    Dict h5;
    bool loginByURL = false;
    Strings addresses, ports;
    int64_t index = 0;
    bool setAddress = false;
    uint64_t type = 0;
    std::string version = "unset";
    Strings moves;
    std::string lastCompanyId = "unset";
    std::shared_ptr<tagUserInfoObj> userInfo;
    int32_t userLoginType = 2;
    uint64_t roomCompany = 0;
    // How the facade answers the user-info query: the info (null for none), or a time-out, or
    // nothing at all.
    enum class Info { Answer, TimeOut, Silent } info = Info::Answer;
    std::shared_ptr<tagUserInfoObj> infoAnswer;
    int userInfoQueries = 0;
    int reloads = 0;
    std::map<std::string, std::string> deployment{{frontstage::kPrivateAppKeyKey, "0123456789abcdef0123456789abcdef"},
                                                  {frontstage::kPrivateOauthSecretKey, "private-secret"},
                                                  {frontstage::kPublicOauthSecretKey, "public-secret"}};
    std::optional<std::string> edition = std::string("edition-key");
    std::string docs;

    std::vector<std::string> analyticsServerArr() override { return centres; }
    void setAnalyticsServerArr(std::vector<std::string> c) override { centres = std::move(c); }
    std::vector<analytics::ServerResult> analyticsSubServerArr() override { return subServers; }
    void setAnalyticsSubServerArr(std::vector<analytics::ServerResult> r) override { subServers = std::move(r); }
    std::optional<std::string> ZBPAccessStr() override { return zbp; }
    void setZBPAccessStr(std::optional<std::string> a) override { zbp = std::move(a); }
    void setH5AddressDict(Dict pages) override { h5 = std::move(pages); }
    bool bLoginByURL() override { return loginByURL; }
    std::vector<std::string> addressList() override { return addresses; }
    std::vector<std::string> portList() override { return ports; }
    int64_t addressIndex() override { return index; }
    void setAddressIndex(int64_t i) override { index = i; }
    bool bSetAddress() override { return setAddress; }
    uint64_t serverType() override { return type; }
    void storeEntranceAnswer(const std::string& v, uint64_t t) override {
        version = v;
        type = t;
    }
    void moveToServer(const std::string& address, const std::string& port) override {
        moves.push_back(address + ":" + port);
        LoginParam login;
        CConfDataContainer::getInstance().GetLoginInfoFromCache(&login);
        login.strLoginAddrLink = "TCP:" + address + ":" + port;
        CConfDataContainer::getInstance().SetLoginInfoToCache(login);
    }
    void setLastCompanyId(const std::string& id) override { lastCompanyId = id; }
    void setUserInfo(std::shared_ptr<tagUserInfoObj> i) override { userInfo = std::move(i); }
    void queryUserInfo(std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                       std::function<void()> timedOut) override {
        ++userInfoQueries;
        // The facade answers later, on the main thread.
        zmplatform::DispatchQueue::main().async([this, answered, timedOut] {
            if (info == Info::Answer) answered(infoAnswer);
            if (info == Info::TimeOut) timedOut();
        });
    }
    uint32_t requestTimeOutMs() override { return 15000; }
    void reloadWebApi() override { ++reloads; }
    std::optional<std::string> editionAppKey() override { return edition; }
    std::optional<std::string> deploymentValue(const std::string& key) override {
        auto it = deployment.find(key);
        if (it == deployment.end()) return std::nullopt;
        return it->second;
    }
    std::string currentLanguage() override { return "en"; }
    void loginParamFromCache(LoginParamObj* login) override {
        FrontStageHost::loginParamFromCache(login);
        login->nUserLoginType = userLoginType;
    }
    uint64_t currentRoomCompanyId() override { return roomCompany; }
};

// What a subscription heard. Stages may end on a background lane: the events are written under
// the lock, and a test reads the fields once ended() said so.
template <class T>
struct Heard {
    std::vector<T> values;
    bool completed = false;
    std::optional<zmplatform::Error> error;
    mutable std::mutex lock;
    bool ended() const {
        std::lock_guard<std::mutex> g(lock);
        return completed || error;
    }
};

class PreLoginStages : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock runs with real time besides what a test advances: the session layer's
        // connections are timed on it and never come up on a frozen clock. A test that checks a
        // limit moves the clock against what real time already spent.
        WBASELIB::TestClock::Install(false);
        ASSERT_TRUE(sides.StartContainer(
            "<root><Version>3.2.1</Version><ProductID>ZMM003</ProductID><EntranceSrvAppID>" +
            std::to_string(FakeConfServer::kDefaultAppId) +
            "</EntranceSrvAppID><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>"));
        ASSERT_TRUE(sides.AddServer());
        conf.push_back(std::make_unique<FakeConfServer>(sides.Server()));
        ASSERT_TRUE(conf[0]->Start());
        update = std::make_unique<FakeUpdateServer>(sides.Server(), sides.c.GetNetwork());
        ASSERT_TRUE(update->Start());
        LoginParam cached;
        cached.strLoginAddrLink = sides.Link();
        sides.c.SetLoginInfoToCache(cached);
        UserDefaults::standard().remove(FrontPreLoginStages::kFrontUrlKey);
        host->docs = sides.docs.str();
        ConfigChannelAdapter::getInstance().clear();
    }
    void TearDown() override {
        stages.reset();
        loop.RunUntilIdle();
        sides.c.GetClientUpdate().Stop();
        update->Stop();
        for (auto& c : conf) c->Stop();
        sides.StopServer();
        loop.RunUntilIdle();
        update.reset();
        conf.clear();
        sides.c.SetLoginInfoToCache(LoginParam());
        sides.Finish();
        WBASELIB::TestClock::Uninstall();
    }

    // Runs the main loop until pred holds, waiting in real time (bounded) for network work;
    // the test clock does not move.
    bool Settle(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            loop.RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Advance(uint64_t ms) {
        WBASELIB::TestClock::Advance(ms);
        loop.RunUntilIdle();
    }
    template <class T>
    std::shared_ptr<Heard<T>> Subscribe(const zmplatform::rx::Signal<T>& signal, zmplatform::rx::Disposable* d = nullptr) {
        auto heard = std::make_shared<Heard<T>>();
        zmplatform::rx::Disposable sub = signal.subscribe(
            [heard](const T& v) {
                std::lock_guard<std::mutex> g(heard->lock);
                heard->values.push_back(v);
            },
            [heard](const zmplatform::Error& e) {
                std::lock_guard<std::mutex> g(heard->lock);
                heard->error = e;
            },
            [heard] {
                std::lock_guard<std::mutex> g(heard->lock);
                heard->completed = true;
            });
        if (d) *d = sub;
        return heard;
    }
    std::string Centre(const std::string& prefix = "") const { return web.BaseUrl() + prefix; }
    std::string AddressFile() const { return zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml"; }
    Dict FrontUrls() const { return UserDefaults::standard().dictionary(FrontPreLoginStages::kFrontUrlKey); }

    zmplatform::MainLoop loop;
    zmpeer::ContainerSides sides;
    std::vector<std::unique_ptr<FakeConfServer>> conf;
    std::unique_ptr<FakeUpdateServer> update;
    zmtest::FakeWebApi web;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::shared_ptr<FrontPreLoginStages> stages = std::make_shared<FrontPreLoginStages>(host);
};

// ---- Entrance configuration ------------------------------------------------------------

TEST_F(PreLoginStages, EntranceAnswersSetTheServerTypeAndCentres) {
    struct Case {
        const char* name;
        std::string reply;
        bool setAddress;
        bool completes;
        uint64_t type;
        std::string version;
        Strings centres;
    } cases[] = {
        {"public, default", EntranceReply("public", "5.2", "http://a;http://b"), false, true, 0, "5.2",
         {"http://a", "http://b"}},
        {"public, user-set", EntranceReply("public", "5.2", "http://a"), true, true, 1, "5.2", {"http://a"}},
        {"private", EntranceReply("zmeeting", "6.0", "http://a"), false, true, 2, "6.0", {"http://a"}},
        // No version: a failure, but what the answer said is kept.
        {"no version", EntranceReply("private", "", "http://a"), true, false, 2, "", {"http://a"}},
        // No centre at all: the core reports a failure without the reply's texts, so what the
        // last answer stored stays and the centres are emptied.
        {"no centre", "<cmd id=\"1100\" ver=\"1.0\"><PlatformType val=\"public\"/><Version val=\"8.0\"/></cmd>", false,
         false, 2, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conf[0]->SetReplies(1000, {c.reply});
        host->setAddress = c.setAddress;
        auto heard = Subscribe(stages->zm_requestEntranceConfig());
        ASSERT_TRUE(Settle([&] { return heard->ended(); }));
        EXPECT_EQ(heard->completed, c.completes);
        if (!c.completes) {
            ASSERT_TRUE(heard->error);
            EXPECT_EQ(heard->error->code(), 666);
            EXPECT_EQ(heard->error->domain(), "MeetingFrontErrorDomain");
        }
        EXPECT_EQ(host->type, c.type);
        EXPECT_EQ(host->version, c.version);
        EXPECT_EQ(host->centres, c.centres);
        EXPECT_FALSE(zmplatform::NamedTimers::shared().isRunning(FrontPreLoginStages::kEntranceTimerName));
    }

    // An empty address text (the core passes it on as it came) completes with one empty entry.
    auto heard = Subscribe(stages->zm_requestEntranceConfig());
    stages->OnEntranceConfigRep("public", "5.2", "");
    EXPECT_TRUE(heard->completed);
    EXPECT_EQ(host->centres, Strings{""});
}

TEST_F(PreLoginStages, UrlLoginMovesOnToTheNextServerUntilNoneIsLeft) {
    // Three login servers, each closing the entrance session.
    for (int i = 1; i < 3; ++i) {
        size_t at = 0;
        ASSERT_TRUE(sides.AddServer(&at));
        conf.push_back(std::make_unique<FakeConfServer>(sides.Server(at)));
        ASSERT_TRUE(conf.back()->Start());
    }
    for (auto& c : conf) c->SetReplies(1000, {FakeConfServer::kCloseSession});
    host->loginByURL = true;
    host->addresses = {"127.0.0.1", "127.0.0.1", "127.0.0.1"};
    host->ports = {std::to_string(sides.Port(0)), std::to_string(sides.Port(1)), std::to_string(sides.Port(2))};
    host->centres = {"http://stale"};

    auto heard = Subscribe(stages->zm_requestEntranceConfig());
    ASSERT_TRUE(Settle([&] { return heard->ended(); }));
    ASSERT_TRUE(heard->error);
    EXPECT_EQ(heard->error->code(), 666);
    EXPECT_EQ(host->moves, (Strings{"127.0.0.1:" + host->ports[1], "127.0.0.1:" + host->ports[2]}));
    EXPECT_EQ(host->index, 2);
    for (auto& c : conf) EXPECT_EQ(c->Received(), std::vector<uint16_t>{1000});
    EXPECT_TRUE(host->centres.empty());
}

TEST_F(PreLoginStages, TheTimeLimitEndsTheRequestEvenAfterARetryStarted) {
    size_t second = 0;
    ASSERT_TRUE(sides.AddServer(&second));
    conf.push_back(std::make_unique<FakeConfServer>(sides.Server(second)));
    ASSERT_TRUE(conf.back()->Start());
    conf[0]->SetReplies(1000, {FakeConfServer::kCloseSession});
    conf[1]->SetReplies(1000, {});  // silent
    host->loginByURL = true;
    host->addresses = {"127.0.0.1", "127.0.0.1", "127.0.0.1"};
    host->ports = {std::to_string(sides.Port(0)), std::to_string(sides.Port(second))};  // the third takes the last

    const uint32_t subscribed = WBASELIB::GetTickCount();
    auto heard = Subscribe(stages->zm_requestEntranceConfig());
    ASSERT_TRUE(Settle([&] { return conf[1]->Received().size() == 1; }));
    EXPECT_EQ(host->moves, Strings{"127.0.0.1:" + host->ports[1]});
    // The clock runs on with real time here (the session layer's connection needs it): it is
    // moved to a second before the limit, whatever the connections took.
    const uint32_t spent = WBASELIB::GetTickCount() - subscribed;
    ASSERT_LT(spent, 44000u);
    Advance(44000 - spent);
    EXPECT_FALSE(heard->ended());
    Advance(2000);
    ASSERT_TRUE(heard->error);
    EXPECT_EQ(heard->error->code(), 666);
    // The time-out's own failure report moves on to no other server, now or later.
    EXPECT_FALSE(Settle([&] { return host->moves.size() > 1; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(host->moves.size(), 1u);
    EXPECT_EQ(host->index, 1);
    EXPECT_EQ(sides.c.GetEntranceConfig().GetListener(), nullptr);
}

TEST_F(PreLoginStages, DisposingTheRequestCancelsItAndItsTimer) {
    conf[0]->SetReplies(1000, {});
    zmplatform::rx::Disposable d;
    auto heard = Subscribe(stages->zm_requestEntranceConfig(), &d);
    ASSERT_TRUE(Settle([&] { return conf[0]->Received().size() == 1; }));
    EXPECT_TRUE(zmplatform::NamedTimers::shared().isRunning(FrontPreLoginStages::kEntranceTimerName));
    d.dispose();
    EXPECT_FALSE(zmplatform::NamedTimers::shared().isRunning(FrontPreLoginStages::kEntranceTimerName));
    EXPECT_EQ(sides.c.GetEntranceConfig().GetListener(), nullptr);
    Advance(15000);
    EXPECT_FALSE(heard->ended());
}

// A second request replaces the one under way: the first ends at once, and its end leaves the
// second's core request and timer running.
TEST_F(PreLoginStages, ANewRequestReplacesTheOneUnderWay) {
    conf[0]->SetReplies(1000, {});
    zmplatform::rx::Disposable firstSubscription;
    auto first = Subscribe(stages->zm_requestEntranceConfig(), &firstSubscription);
    ASSERT_TRUE(Settle([&] { return conf[0]->Received().size() == 1; }));
    conf[0]->SetReplies(1000, {});
    auto second = Subscribe(stages->zm_requestEntranceConfig());
    firstSubscription.dispose();  // what a screen leaving does
    ASSERT_TRUE(first->error);
    EXPECT_EQ(first->error->code(), 666);
    EXPECT_FALSE(second->ended());
    EXPECT_TRUE(zmplatform::NamedTimers::shared().isRunning(FrontPreLoginStages::kEntranceTimerName));
    EXPECT_NE(sides.c.GetEntranceConfig().GetListener(), nullptr);
    ASSERT_TRUE(Settle([&] { return conf[0]->Received().size() == 2; }));
    ASSERT_FALSE(conf[0]->Sessions().empty());
    ASSERT_TRUE(conf[0]->Push(conf[0]->Sessions().back(), EntranceReply("public", "5.2", "http://a")));
    ASSERT_TRUE(Settle([&] { return second->ended(); }));
    EXPECT_TRUE(second->completed);
}

// The service's own stages: its current record takes the answer, a URL login's records the
// retries, through the core's login cache.
TEST_F(PreLoginStages, TheServiceMovesItsUrlLoginRecordThroughTheServers) {
    for (int i = 1; i < 3; ++i) {
        size_t at = 0;
        ASSERT_TRUE(sides.AddServer(&at));
        conf.push_back(std::make_unique<FakeConfServer>(sides.Server(at)));
        ASSERT_TRUE(conf.back()->Start());
    }
    conf[0]->SetReplies(1000, {FakeConfServer::kCloseSession});
    conf[1]->SetReplies(1000, {FakeConfServer::kCloseSession});
    conf[2]->SetReplies(1000, {EntranceReply("public", "7.1", "http://c1;http://c2")});
    zmtest::TempDir folder;
    UserDefaults defaults(folder.str() + "/UserDefaults.json");
    auto service = MeetingFrontService::make(defaults, folder.str());
    const std::string ports = std::to_string(sides.Port(0)) + "," + std::to_string(sides.Port(1)) + "," +
                              std::to_string(sides.Port(2));
    service->insertURLLoginInfoWithDic(
        Dict{{"svrAddress", "127.0.0.1,127.0.0.1,127.0.0.1"}, {"svrPort", ports}, {"userType", "1"}}, 1);

    auto heard = Subscribe(service->zm_requestEntranceConfig());
    ASSERT_TRUE(Settle([&] { return heard->ended(); }));
    EXPECT_TRUE(heard->completed);
    for (auto& c : conf) EXPECT_EQ(c->Received(), std::vector<uint16_t>{1000});
    ASSERT_TRUE(service->currentInfo());
    EXPECT_EQ(service->currentInfo()->port, std::to_string(sides.Port(2)));
    EXPECT_EQ(service->currentInfo()->version, "7.1");
    EXPECT_EQ(service->currentInfo()->serverType, 1u);  // a public server other than the default
    EXPECT_EQ(service->serverType, 1u);
    EXPECT_EQ(service->addressIndex, 2);
    EXPECT_EQ(service->analyticsServerArr, (Strings{"http://c1", "http://c2"}));
    EXPECT_EQ(service->entranceConfigAction, service->preLoginStages().entranceConfigAction());
}

// ---- Server addresses -------------------------------------------------------------------

// The discovery's answer: results of a type and their addresses (url, and attrs when given).
std::string Results(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Dict>>>>& results) {
    Value::Array list;
    for (const auto& [type, addresses] : results) {
        Value::Array entries;
        for (const auto& [url, attrs] : addresses) entries.push_back(Value(Dict{{"url", url}, {"attrs", attrs}}));
        list.push_back(Value(Dict{{"type", type}, {"addresses", entries}}));
    }
    return *Value(Dict{{"result", list}}).toJson();
}

class ServerAddresses : public PreLoginStages {
protected:
    void SetUp() override {
        PreLoginStages::SetUp();
        ASSERT_TRUE(zmplatform::CreateDirectories(zmplatform::DocumentsDirectory()));
        ASSERT_TRUE(zmplatform::WriteFileAtomically(
            AddressFile(), zmtest::MeetingMgrConfigXml("oldkey", "oldsecret", {{"OAUTH_GET_TOKEN", web.BaseUrl() + "/old/token"}},
                                                       {{"INTERFACE_ROOM", web.BaseUrl() + "/old/room"},
                                                        {"INTERFACE_USER", web.BaseUrl() + "/old/user"}})));
        UserDefaults::standard().set(FrontPreLoginStages::kFrontUrlKey, Value(Dict{{"KEPT", "http://kept.test"}}));
    }
    std::string FileText() const { return zmtest::ReadFile(AddressFile()); }
};

TEST_F(ServerAddresses, OnlyEveryOtherCentreIsAskedAndTheOneThatAnswersMovesToTheFront) {
    const std::string api = "http://127.0.0.1:1/api";
    web.SetReply("/c1/conf/v2/servers/addresses", {200, R"({"result":[]})"});
    for (const char* other : {"/c2/conf/v2/servers/addresses", "/c4/conf/v2/servers/addresses"})
        web.SetReply(other, {200, Results({{"INTERFACE_ROOM", {{"http://wrong.test/room", {}}}}})});
    web.SetReply("/c3/conf/v2/servers/addresses",
                 {200, Results({{"INTERFACE_ROOM", {{api + "/room", {}}}},
                                {"OAUTH_GET_TOKEN", {{api + "/token", {}}}},
                                {"ANALYSIS_HOMEPAGE", {{"http://127.0.0.1:1/stats", {}}}},
                                {"ZBP_ACCESS", {{"127.0.0.1:7000", {}}, {"127.0.0.1:7001", {}}}},
                                {"ERR_HOMEPAGE", {{"http://127.0.0.1:1/logs", {}}, {"http://127.0.0.1:1/logs2", {}}}}})});
    std::vector<std::string> uploads;
    frontstage::SetLogUploadAddressSink([&](const std::vector<analytics::ServerAddresses>& addresses) {
        for (const auto& a : addresses) uploads.push_back(a.url);
    });
    host->type = 0;
    host->centres = {Centre("/c1"), Centre("/c2"), Centre("/c3"), Centre("/c4")};
    auto heard = Subscribe(stages->zm_fetchServerAddr());
    ASSERT_TRUE(Settle([&] { return heard->ended(); }));
    ASSERT_TRUE(heard->completed);

    Strings asked;
    for (const auto& r : web.Requests()) asked.push_back(r.path);
    EXPECT_EQ(asked, (Strings{"/c1/conf/v2/servers/addresses", "/c3/conf/v2/servers/addresses"}));
    EXPECT_EQ(Value::fromJson(web.Requests()[0].body).value_or(Value())["appkey"].asText(), "edition-key");
    EXPECT_EQ(host->centres, (Strings{Centre("/c3"), Centre("/c2"), Centre("/c1"), Centre("/c4")}));
    EXPECT_EQ(host->subServers.size(), 5u);
    frontstage::SetLogUploadAddressSink(nullptr);
    EXPECT_EQ(uploads, (Strings{"http://127.0.0.1:1/logs", "http://127.0.0.1:1/logs2"}));
    EXPECT_EQ(host->zbp, "127.0.0.1:7000;127.0.0.1:7001;");
    EXPECT_EQ(host->reloads, 1);

    Dict urls = FrontUrls();
    EXPECT_EQ(urls["INTERFACE_ROOM"].asText(), api + "/room");
    EXPECT_EQ(urls["KEPT"].asText(), "http://kept.test");
    EXPECT_EQ(urls.count("INTERFACE_HOMEPAGE"), 0u);
    // The address file read back: the new addresses, the public secret, owner-only.
    std::string file = FileText();
    for (std::string expected : {"key=\"INTERFACE_ROOM\">" + api + "/room<", "key=\"OAUTH_GET_TOKEN\">" + api + "/token<",
                                 std::string("<OauthSecret>public-secret</OauthSecret>"),
                                 std::string("<AppKey>0123456789abcdef0123456789abcdef</AppKey>"),
                                 std::string("<OauthKey>gbmhj-cvq-jonzqc</OauthKey>"),
                                 std::string("<OpsHome>http://127.0.0.1:1/stats</OpsHome>"),
                                 "key=\"INTERFACE_USER\">" + web.BaseUrl() + "/old/user<"})
        EXPECT_NE(file.find(expected), std::string::npos) << expected << "\n" << file;
}

TEST_F(ServerAddresses, APrivateServersRelativeAddressesAreSplicedToTheCentre) {
    Dict mobile{{"terminal", "MOBILE"}, {"page", "join"}};
    Dict desktop{{"terminal", "PC"}, {"page", "join"}};
    web.SetReply("/p/zmapi/servers/addresses",
                 {200, Results({{"INTERFACE_ROOM", {{"/zmapi/room", {}}}},
                                {"OAUTH_GET_TOKEN_V2", {{"/oauth/token", {}}}},
                                {"ANALYSIS_CHECK_UPDATE", {{"http://updates.test/check", {}}}},
                                {"MEETING_H5_PAGE", {{"/h5/join", mobile}, {"/h5/pc", desktop}}}})});
    host->type = 2;
    host->centres = {Centre("/p")};
    auto heard = Subscribe(stages->zm_fetchServerAddr());
    ASSERT_TRUE(Settle([&] { return heard->ended(); }));
    ASSERT_TRUE(heard->completed);
    EXPECT_EQ(Value::fromJson(web.Requests().at(0).body).value_or(Value())["appkey"].asText(),
              "0123456789abcdef0123456789abcdef");
    Dict urls = FrontUrls();
    EXPECT_EQ(urls["INTERFACE_ROOM"].asText(), Centre("/p") + "/zmapi/room");
    EXPECT_EQ(urls["OAUTH_GET_TOKEN_V2"].asText(), Centre("/p") + "/oauth/token");
    EXPECT_EQ(urls["ANALYSIS_CHECK_UPDATE"].asText(), "http://updates.test/check");
    EXPECT_EQ(urls["INTERFACE_HOMEPAGE"].asText(), Centre("/p"));
    EXPECT_EQ(host->h5, (Dict{{"join", Centre("/p") + "/h5/join"}}));
    EXPECT_NE(FileText().find("<OauthSecret>private-secret</OauthSecret>"), std::string::npos);
    EXPECT_NE(FileText().find("key=\"INTERFACE_ROOM\">" + Centre("/p") + "/zmapi/room<"), std::string::npos);
}

TEST_F(ServerAddresses, AnAddressFileWithoutRootStillLetsTheTableChange) {
    ASSERT_TRUE(zmplatform::WriteFileAtomically(AddressFile(), "<other/>"));
    web.SetReply("/c/conf/v2/servers/addresses", {200, Results({{"INTERFACE_ROOM", {{"http://a.test/room", {}}}}})});
    host->type = 0;
    host->centres = {Centre("/c")};
    auto heard = Subscribe(stages->zm_fetchServerAddr());
    ASSERT_TRUE(Settle([&] { return heard->ended(); }));
    EXPECT_TRUE(heard->completed);
    EXPECT_EQ(FrontUrls()["INTERFACE_ROOM"].asText(), "http://a.test/room");
    EXPECT_EQ(FileText(), "<other/>");
}

// Whatever goes wrong, the local tables stay as they were.
TEST_F(ServerAddresses, FailuresLeaveTheTablesAlone) {
    const std::string fileBefore = FileText();
    const Dict urlsBefore = FrontUrls();
    struct Case {
        const char* name;
        uint64_t type;
        Strings centres;
        std::optional<std::string> reply;  // of the centre "/x"
        std::string missingDeployment;
        bool completes;
        size_t asked;
    } cases[] = {
        {"no centre, public", 0, {}, std::nullopt, "", false, 0},
        {"no centre, private", 2, {}, std::nullopt, "", true, 0},
        {"not json", 0, {Centre("/x")}, "not json", "", false, 1},
        {"result not a list", 0, {Centre("/x")}, R"({"result":5})", "", false, 1},
        {"empty results", 0, {Centre("/x")}, R"({"result":[]})", "", false, 1},
        {"empty urls", 0, {Centre("/x")}, Results({{"INTERFACE_ROOM", {{"", {}}}}}), "", true, 1},
        {"not a web address", 0, {Centre("/x")}, Results({{"INTERFACE_ROOM", {{"file:///etc/passwd", {}}}}}), "", true, 1},
        {"a centre that is no web address", 0, {"ftp://127.0.0.1/x"}, std::nullopt, "", false, 0},
        {"no secret", 0, {Centre("/x")}, Results({{"INTERFACE_ROOM", {{"http://a.test/r", {}}}}}),
         frontstage::kPublicOauthSecretKey, false, 0},
        {"no private key", 2, {Centre("/x")}, Results({{"INTERFACE_ROOM", {{"/r", {}}}}}), frontstage::kPrivateAppKeyKey,
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.ClearRequests();
        auto deployment = host->deployment;
        if (!c.missingDeployment.empty()) host->deployment.erase(c.missingDeployment);
        if (c.reply) web.SetReply(c.type == 2 ? "/x/zmapi/servers/addresses" : "/x/conf/v2/servers/addresses", {200, *c.reply});
        host->type = c.type;
        host->centres = c.centres;
        host->zbp = "stale";
        auto heard = Subscribe(stages->zm_fetchServerAddr());
        ASSERT_TRUE(Settle([&] { return heard->ended(); }));
        EXPECT_EQ(heard->completed, c.completes);
        if (!c.completes) {
            ASSERT_TRUE(heard->error);
            EXPECT_EQ(heard->error->code(), 667);
        }
        EXPECT_EQ(web.Requests().size(), c.asked);
        EXPECT_FALSE(host->zbp);
        host->deployment = deployment;
        EXPECT_EQ(FileText(), fileBefore);
        EXPECT_EQ(FrontUrls(), urlsBefore);
        EXPECT_EQ(host->reloads, 0);
    }
}

// ---- Features ---------------------------------------------------------------------------

class Features : public PreLoginStages {
protected:
    void SetUp() override {
        PreLoginStages::SetUp();
        UserDefaults::standard().set(FrontPreLoginStages::kFrontUrlKey,
                                     Value(Dict{{"CONFIG_QUERY_NETFEATURES", Centre("/net")},
                                                {"CONFIG_QUERY_LOCALFEATURES", Centre("/local")},
                                                {"PRIVATE_CONFIG_NETFEATURES", "/pnet"}}));
        host->type = 0;
        host->centres = {Centre()};
        host->zbp = "127.0.0.1:7000";
        ConfigChannelAdapter::getInstance().set("before", "1");
    }
    int64_t SentPartner() const {
        return Value::fromJson(web.RequestsTo("/net").back().body).value_or(Value())["bpartnerId"].asInt();
    }
    ConfigChannelAdapter& channel = ConfigChannelAdapter::getInstance();
};

TEST_F(Features, TheAnswerReplacesTheChannelAndTheCompanyIsTheUsersOrTheRooms) {
    auto info = std::make_shared<tagUserInfoObj>();
    info->companyId = 4242;
    host->infoAnswer = info;
    struct Case {
        const char* name;
        int32_t loginType;
        int64_t partner;
        int queries;
    } cases[] = {{"room-number user", 2, 77, 0}, {"account user", 1, 4242, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.ClearRequests();
        host->userInfoQueries = 0;
        host->userLoginType = c.loginType;
        host->roomCompany = 77;
        web.QueueReply("/net", {200, R"({"result":[{"code":"cascade.enable","value":"1"},{"code":"zbp.ss.enable","value":"1"},)"
                                     R"({"code":"zbp.login.enable","value":"1"}]})"});
        auto heard = Subscribe(stages->zm_fetchNetFeature());
        ASSERT_TRUE(Settle([&] { return heard->ended(); }));
        EXPECT_TRUE(heard->completed);
        EXPECT_EQ(SentPartner(), c.partner);
        EXPECT_EQ(host->lastCompanyId, std::to_string(c.partner));
        EXPECT_EQ(host->userInfoQueries, c.queries);
        EXPECT_EQ(channel.get("cascade.enable"), "True");
        EXPECT_FALSE(channel.get("before"));
        channel.set("before", "1");
    }
    EXPECT_EQ(host->userInfo, info);

    // An answer without features clears the channel and completes.
    web.QueueReply("/net", {200, R"({"result":null})"});
    host->zbp.reset();
    auto heard = Subscribe(stages->zm_fetchNetFeature());
    ASSERT_TRUE(Settle([&] { return heard->ended(); }));
    EXPECT_TRUE(heard->completed);
    EXPECT_FALSE(channel.get("before"));
    EXPECT_FALSE(channel.get("cascade.enable"));
}

TEST_F(Features, FailuresAndRefusalsKeepTheChannel) {
    struct Case {
        const char* name;
        uint64_t type;
        int32_t loginType;
        TestHost::Info info;
        std::optional<std::string> reply;  // none: the query fails
        std::optional<std::string> zbp;
        int64_t code;  // 0: completes
        std::string text;
        bool asked;
    } cases[] = {
        {"inconsistent platform keys", 0, 2, TestHost::Info::Answer,
         R"({"result":[{"code":"zbp.login.enable","value":"0"},{"code":"zbp.ss.enable","value":"1"}]})", "z", 673,
         "configurationCenterNetworkFeatureConfiguredCIncorrectly", true},
        {"platform login without access address", 0, 2, TestHost::Info::Answer,
         R"({"result":[{"code":"zbp.login.enable","value":"1"}]})", std::nullopt, 673,
         "configurationCenterNetworkFeatureConfiguredCIncorrectly", true},
        {"public query fails", 0, 2, TestHost::Info::Answer, std::nullopt, "z", 673,
         "theNetworkIsAbnormalPleaseCheckAndTryAgain", true},
        {"private query fails", 2, 2, TestHost::Info::Answer, std::nullopt, "z", 0, "", true},
        {"user info times out", 0, 1, TestHost::Info::TimeOut, std::nullopt, "z", 673, "TimeOutHint", false},
        {"user info never comes", 0, 1, TestHost::Info::Silent, std::nullopt, "z", 673, "TimeOutHint", false},
        {"no user info", 0, 1, TestHost::Info::Answer, std::nullopt, "z", 0, "", false},
        // A centre that is no web address: nothing is asked, as for a failed query.
        {"private centre not a web address", 2, 2, TestHost::Info::Answer, "{}", "z", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.ClearRequests();
        host->type = c.type;
        host->userLoginType = c.loginType;
        host->info = c.info;
        host->infoAnswer = nullptr;
        host->zbp = c.zbp;
        host->lastCompanyId = "unset";
        host->centres = {std::string(c.name).find("not a web address") != std::string::npos ? "file:///etc" : Centre()};
        if (c.reply)
            web.QueueReply(c.type == 2 ? "/pnet" : "/net", {200, *c.reply});
        else
            web.QueueReply(c.type == 2 ? "/pnet" : "/net", {500, ""});
        auto heard = Subscribe(stages->zm_fetchNetFeature());
        if (c.info == TestHost::Info::Silent) {
            loop.RunUntilIdle();
            EXPECT_FALSE(heard->ended());
            Advance(15000);
        }
        ASSERT_TRUE(Settle([&] { return heard->ended(); }));
        if (c.code == 0) {
            EXPECT_TRUE(heard->completed);
        } else {
            ASSERT_TRUE(heard->error);
            EXPECT_EQ(heard->error->code(), c.code);
            EXPECT_EQ(heard->error->localizedDescription(), getCommonStringByKey(c.text));
        }
        EXPECT_EQ(!web.RequestsTo(c.type == 2 ? "/pnet" : "/net").empty(), c.asked);
        if (c.loginType == 1 && !c.asked) {
            EXPECT_EQ(host->lastCompanyId, "unset");
        }
        EXPECT_EQ(channel.get("before"), "True");
        web.ClearRequests();
    }
}

TEST_F(Features, ThePrivateServerWithoutCentreAsksNothing) {
    host->type = 2;
    host->centres.clear();
    auto local = Subscribe(stages->zm_fetchLocalFeature());
    auto net = Subscribe(stages->zm_fetchNetFeature());
    ASSERT_TRUE(Settle([&] { return local->ended() && net->ended(); }));
    EXPECT_TRUE(local->completed);
    EXPECT_TRUE(net->completed);
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_EQ(channel.get("before"), "True");

    // A public server asks at its local-feature address, whoever subscribed.
    host->type = 0;
    web.QueueReply("/local", {200, R"({"result":{"isLatest":false,"featureVersion":3,"features":{}}})"});
    auto again = Subscribe(stages->zm_fetchLocalFeature());
    ASSERT_TRUE(Settle([&] { return again->ended(); }));
    EXPECT_TRUE(again->completed);
    EXPECT_EQ(web.RequestsTo("/local").size(), 1u);
}

// Stages subscribed on another thread than the main loop's finish the same way: their host
// work hops to the main thread, their blocking queries run on a lane of their own.
TEST_F(Features, StagesSubscribedOffTheMainThreadComplete) {
    auto info = std::make_shared<tagUserInfoObj>();
    info->companyId = 9;
    host->infoAnswer = info;
    host->userLoginType = 1;
    web.QueueReply("/net", {200, R"({"result":[{"code":"cascade.enable","value":"1"}]})"});
    conf[0]->SetReplies(1000, {EntranceReply("public", "5.2", "http://a")});
    std::shared_ptr<Heard<zmplatform::rx::Unit>> net, entrance;
    std::thread other([&] {
        net = Subscribe(stages->zm_fetchNetFeature());
        entrance = Subscribe(stages->zm_requestEntranceConfig());
    });
    other.join();
    ASSERT_TRUE(Settle([&] { return net->ended() && entrance->ended(); }));
    EXPECT_TRUE(net->completed);
    EXPECT_TRUE(entrance->completed);
    EXPECT_EQ(SentPartner(), 9);
    EXPECT_EQ(host->lastCompanyId, "9");
}

// ---- Update check -----------------------------------------------------------------------

class UpdateCheck : public PreLoginStages {
protected:
    void SetUp() override {
        PreLoginStages::SetUp();
        UserDefaults::standard().set(FrontPreLoginStages::kFrontUrlKey,
                                     Value(Dict{{"ANALYSIS_CHECK_UPDATE", Centre("/update")},
                                                {"PRIVATE_CONFIG_CHECKUPDATE", "/pupdate"}}));
        host->centres = {Centre()};
        host->roomCompany = 55;
    }
    Dict Check() {
        auto heard = Subscribe(stages->zm_checkUpdate());
        EXPECT_TRUE(Settle([&] { return heard->ended(); }));
        EXPECT_TRUE(heard->completed);
        EXPECT_EQ(heard->values.size(), 1u);
        return heard->values.empty() ? Dict() : heard->values[0];
    }
    Value Body(const std::string& path) const {
        auto requests = web.RequestsTo(path);
        if (requests.empty()) return Value();
        std::string body = requests.back().body;
        if (body.rfind("content=", 0) == 0) body = body.substr(8);
        return Value::fromJson(body).value_or(Value());
    }
};

TEST_F(UpdateCheck, SubServerResultsChooseHttpElseTheLoginServerIsAsked) {
    const std::string answer = R"({"hasNewVersion":1,"newVersion":"9.0","desc":"d","flag":2,"optionalUpdate":0,"updateUrl":"u"})";
    host->subServers = {analytics::ServerResult{"INTERFACE_ROOM", {}}};
    struct Case {
        const char* name;
        uint64_t type;
        int32_t loginType;
        const char* path;
        int64_t partner;
        bool pureJson;
        int queries;
    } cases[] = {
        {"public, room user", 0, 2, "/update", 55, false, 0},
        {"private", 2, 1, "/pupdate", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.ClearRequests();
        host->type = c.type;
        host->userLoginType = c.loginType;
        host->userInfoQueries = 0;
        web.QueueReply(c.path, {200, answer});
        Dict got = Check();
        EXPECT_EQ(got["newVersion"].asText(), "9.0");
        EXPECT_EQ(got["flag"].asInt(), 2);
        Value body = Body(c.path);
        EXPECT_EQ(body["bpartnerId"].asInt(), c.partner);
        EXPECT_EQ(web.RequestsTo(c.path).back().body.rfind("content=", 0) != 0, c.pureJson);
        EXPECT_EQ(host->userInfoQueries, c.queries);
        EXPECT_EQ(update->Connections(), 0);
    }

    // Without results the login server is asked over TCP.
    host->subServers.clear();
    web.ClearRequests();
    update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("9.1", "1.0", {"http://dl.test/x"}))}});
    Dict got = Check();
    EXPECT_EQ(got, (Dict{{"hasNewVersion", 1}, {"newVersion", "9.1"}, {"desc", ""}, {"flag", 0}, {"optionalUpdate", 1},
                         {"updateUrl", ""}}));
    EXPECT_EQ(update->Connections(), 1);
    EXPECT_TRUE(web.Requests().empty());
}

// A newer check of the login server replaces the one under way: that one ends at once with no
// update, whatever becomes of the newer one.
TEST_F(UpdateCheck, ANewerCheckEndsTheOneUnderWayWithNoUpdate) {
    const Dict none = frontstage::NoUpdateDictionary();
    for (const bool disposeNewer : {false, true}) {
        SCOPED_TRACE(disposeNewer ? "newer disposed" : "newer answered");
        update->SetScript({{}, false, false});  // silent
        const int before = update->Connections();
        auto first = Subscribe(stages->zm_checkUpdate());
        ASSERT_TRUE(Settle([&] { return update->Connections() == before + 1; }));
        update->SetScript({{FakeUpdateServer::Frame(FakeUpdateServer::Reply("9.1", "1.0", {"http://dl.test/x"}))}});
        zmplatform::rx::Disposable newer;
        auto second = Subscribe(stages->zm_checkUpdate(), &newer);
        if (disposeNewer) newer.dispose();
        ASSERT_TRUE(Settle([&] { return first->ended(); }));
        EXPECT_TRUE(first->completed);
        EXPECT_EQ(first->values, std::vector<Dict>{none});
        if (disposeNewer) continue;
        ASSERT_TRUE(Settle([&] { return second->ended(); }));
        ASSERT_EQ(second->values.size(), 1u);
        EXPECT_EQ(second->values[0]["newVersion"].asText(), "9.1");
    }
}

TEST_F(UpdateCheck, EveryFailureIsNoUpdate) {
    const Dict none = frontstage::NoUpdateDictionary();
    struct Case {
        const char* name;
        bool http;
        int32_t loginType;
        TestHost::Info info;
        std::optional<std::string> reply;  // none: the server fails
        bool asked;
    } cases[] = {
        {"user info times out", true, 1, TestHost::Info::TimeOut, "{}", false},
        {"user info never comes", true, 1, TestHost::Info::Silent, "{}", false},
        {"no user info", true, 1, TestHost::Info::Answer, "{}", false},
        {"reply not a dictionary", true, 2, TestHost::Info::Answer, "[1,2]", true},
        {"update service fails", true, 2, TestHost::Info::Answer, std::nullopt, true},
        {"login server closes", false, 2, TestHost::Info::Answer, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.ClearRequests();
        host->type = 0;
        host->subServers.clear();
        if (c.http) host->subServers = {analytics::ServerResult{"INTERFACE_ROOM", {}}};
        host->userLoginType = c.loginType;
        host->info = c.info;
        host->infoAnswer = nullptr;
        web.QueueReply("/update", c.reply ? zmtest::ScriptedReply{200, *c.reply} : zmtest::ScriptedReply{500, ""});
        update->SetScript({{}, false, true});
        auto heard = Subscribe(stages->zm_checkUpdate());
        if (c.info == TestHost::Info::Silent) {
            loop.RunUntilIdle();
            EXPECT_FALSE(heard->ended());
            Advance(15000);
        }
        ASSERT_TRUE(Settle([&] { return heard->ended(); }));
        EXPECT_TRUE(heard->completed);
        EXPECT_EQ(heard->values, std::vector<Dict>{none});
        EXPECT_EQ(!web.RequestsTo("/update").empty(), c.asked);
    }
}

}  // namespace
