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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontPreLoginStages.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/WebRecords.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/foundation/UserDefaults.h"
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

// What a subscription heard.
template <class T>
struct Heard {
    std::vector<T> values;
    bool completed = false;
    std::optional<zmplatform::Error> error;
    bool ended() const { return completed || error; }
};

class PreLoginStages : public ::testing::Test {
protected:
    void SetUp() override {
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
        zmplatform::rx::Disposable sub = signal.subscribe([heard](const T& v) { heard->values.push_back(v); },
                                                          [heard](const zmplatform::Error& e) { heard->error = e; },
                                                          [heard] { heard->completed = true; });
        if (d) *d = sub;
        return heard;
    }
    std::string Centre(const std::string& prefix = "") const { return web.BaseUrl() + prefix; }
    std::string AddressFile() const { return sides.docs.str() + "/meetingMgrCfg.xml"; }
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

    auto heard = Subscribe(stages->zm_requestEntranceConfig());
    ASSERT_TRUE(Settle([&] { return conf[1]->Received().size() == 1; }));
    EXPECT_EQ(host->moves, Strings{"127.0.0.1:" + host->ports[1]});
    Advance(40000);
    EXPECT_FALSE(heard->ended());
    Advance(5000);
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

}  // namespace
