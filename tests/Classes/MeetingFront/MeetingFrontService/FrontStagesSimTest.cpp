// The pre-login stages one after the other against the fake meeting service, as the sign-in
// chain runs them: the app started from the sim's bundle (its deployment file included), the
// front service and the web-API facade over the started container, the test clock still.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/foundation/NotificationCenter.h"
#include "framecore/base/WTime.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::UserDefaults;
using zmplatform::Value;

class FrontStagesOnTheSim : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        // The dispatch pool's workers (as many as processors) live for the process once
        // started, and the stages' blocking queries start them: all are started before the
        // fixture counts the threads, by blocks that wait for each other.
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < width; ++i)
            zmplatform::DispatchQueue::global().async([started, finished, width] {
                ++*started;
                zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                ++*finished;
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; }));
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
    }
    void TearDown() override {
        FrontServiceStageHost::setWebApiHooks({});
        zmtest::AppTestHarness::TearDown();
    }

    // Subscribes and waits for the end: true when it completed. Some stages end on the web
    // client's thread (the update check over HTTP), so the end is passed on atomically; the
    // values come before it.
    template <class T>
    bool Completes(const zmplatform::rx::Signal<T>& signal, std::vector<T>* values = nullptr) {
        std::atomic<bool> ended{false}, completed{false};
        signal.subscribe(
            [values](const T& v) {
                if (values) values->push_back(v);
            },
            [&](const zmplatform::Error& e) {
                ADD_FAILURE() << "failed: " << e.code() << " " << e.localizedDescription();
                ended = true;
            },
            [&] {
                completed = true;
                ended = true;
            });
        EXPECT_TRUE(settle([&] { return ended.load(); }));
        return completed;
    }
};

TEST_F(FrontStagesOnTheSim, TheChainRunsFromTheEntranceToTheUpdateCheck) {
    // The sim as the user's private server.
    auto service = MeetingFrontService::make(UserDefaults::standard(), dataDir());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    const std::string web = "http://127.0.0.1:" + std::to_string(sim.port("web"));

    // The sim is a private server whose configuration centre is its web API.
    ASSERT_TRUE(Completes(service->zm_requestEntranceConfig()));
    ASSERT_TRUE(service->currentInfo());
    EXPECT_EQ(service->currentInfo()->serverType, 2u);
    EXPECT_EQ(service->currentInfo()->version, "5.2");
    EXPECT_EQ(service->analyticsServerArr, std::vector<std::string>{web});

    // Its relative addresses are spliced to the centre, written to the table and the file,
    // and the facade reads them again.
    ASSERT_TRUE(Completes(service->zm_fetchServerAddr()));
    Value::Dict urls = UserDefaults::standard().dictionary("MeetingFrontURL");
    EXPECT_EQ(urls["INTERFACE_QUERY_USERINFO"].asText(), web + "/api/INTERFACE_QUERY_USERINFO");
    EXPECT_EQ(urls["INTERFACE_HOMEPAGE"].asText(), web);
    std::string file = zmtest::ReadFile(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml");
    EXPECT_NE(file.find("<OauthKey>meeting-sim</OauthKey>"), std::string::npos) << file;
    EXPECT_NE(file.find("key=\"INTERFACE_MOBLIE_AVAILABLE\">" + web + "/api/INTERFACE_MOBLIE_AVAILABLE<"),
              std::string::npos);
    EXPECT_TRUE(MeetingFrontManager::instance().isReady());

    // Its network-feature address is a path on the centre, kept as such.
    EXPECT_EQ(urls["PRIVATE_CONFIG_NETFEATURES"].asText(), "/zmapi/features/network");

    // Without local-feature or update addresses of its own the private server is asked nothing
    // more there, and the chain goes on.
    EXPECT_TRUE(Completes(service->zm_fetchLocalFeature()));
    std::vector<Value::Dict> update;
    EXPECT_TRUE(Completes(service->zm_checkUpdate(), &update));
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0]["hasNewVersion"].asInt(), 0);

    // An account signed in at the fetched token address: its network features are those of the
    // company its user info names, asked for at the centre and loaded into the channel.
    int signedIn = 0;
    bool ok = false;
    ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                         [&](uint32_t, bool success, int64_t) {
                                                             ++signedIn;
                                                             ok = success;
                                                         }),
              0);
    ASSERT_TRUE(settle([&] { return signedIn == 1; }));
    ASSERT_TRUE(ok);
    LoginParamObj account;
    account.nUserLoginType = 1;
    service->saveLoginParam2Cache(&account);
    ASSERT_TRUE(Completes(service->zm_fetchNetFeature()));
    EXPECT_EQ(service->currentInfo()->lastCompanyId, "7001");
    // The sim's switch, read back from the channel as a switch.
    EXPECT_EQ(ConfigChannelAdapter::getInstance().get("meeting-sim"), std::optional<std::string>("True"));
    std::optional<Value> seen = Value::fromJson(sim.command("received web").substr(3));
    ASSERT_TRUE(seen);
    std::vector<std::string> paths;
    std::optional<Value> featureQuery;
    for (const Value& r : seen->asArray()) {
        paths.push_back(r["path"].asText());
        if (r["path"].asText() == "/zmapi/features/network") featureQuery = Value::fromJson(r["body"].asText());
    }
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/api/INTERFACE_QUERY_USERINFO"), paths.end());
    ASSERT_TRUE(featureQuery) << ::testing::PrintToString(paths);
    EXPECT_EQ((*featureQuery)["bpartnerId"].asInt(), 7001);
    EXPECT_EQ((*featureQuery)["appkey"].asText(), "0123456789abcdef0123456789abcdef");
}

// The account signs in at the sim's token address and joins its rooms by number through the
// conference core's start-up: a wrong password refused, a room the front server does not know,
// and a room that asks for its password and takes the typed one.
TEST_F(FrontStagesOnTheSim, AnAccountSignsInAndJoinsByRoomNumber) {
    auto service = MeetingFrontService::make(UserDefaults::standard(), dataDir());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    ASSERT_TRUE(Completes(service->zm_requestEntranceConfig()));
    ASSERT_TRUE(Completes(service->zm_fetchServerAddr()));

    std::optional<zmplatform::Error> refused;
    service->zm_loginWithUserName("alice", "wrong", true).subscribe([](const zmplatform::rx::Unit&) {},
                                                                     [&](const zmplatform::Error& e) { refused = e; });
    ASSERT_TRUE(settle([&] { return refused.has_value(); }));
    EXPECT_EQ(refused->code(), 669);

    ZMAppGlobalVariables::shareInstance().setShowSettingUserInfoView(false);
    ASSERT_TRUE(Completes(service->zm_loginWithUserName("alice", "alice-pass", true)));
    EXPECT_EQ(UserDefaults::standard().text(MeetingFrontService::kLastUserNameKey), "alice");
    ASSERT_TRUE(settle([&] { return ZMAppGlobalVariables::shareInstance().isShowSettingUserInfoView(); }));
    LoginParamObj cached;
    service->getCachedLoginParam(&cached);
    EXPECT_EQ(cached.strLastUserName, "alice");
    EXPECT_EQ(cached.strLastNickName, "Alice A");
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().loginUserId(), 1001u);

    // A room the front server does not know: the join fails and says so first.
    int notFound = 0;
    auto observer = zmplatform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationMeetingNotFind", nullptr, zmplatform::DispatchQueue(),
        [&](const zmplatform::Notification&) { ++notFound; });
    // The core starts the current room: the join screen points it at the typed number.
    ConfDataContainerAdaptor::getInstance().setCurrentRoomInfoByID(8473, "");
    std::optional<zmplatform::Error> missing;
    auto missingJoin = service->zm_joinMeetingWithRoomID("8473", "", "Alice A", false)
                           .subscribe([](const int64_t&) {}, [&](const zmplatform::Error& e) { missing = e; });
    ASSERT_TRUE(settle([&] { return missing.has_value(); }));
    EXPECT_EQ(missing->code(), 668);
    EXPECT_EQ(notFound, 1);
    observer.reset();
    service->zm_cancelStartup();

    // The board room asks for its password; the typed one lets the start-up go on to success.
    cached.dwLoginRoomID = 901;
    service->saveLoginParam2Cache(&cached);
    ConfDataContainerAdaptor::getInstance().setCurrentRoomInfoByID(901, "");
    std::vector<int64_t> values;
    bool ended = false;
    auto join = service->zm_joinMeetingWithRoomID("901", "", "Alice A", false)
                    .subscribe([&](const int64_t& v) { values.push_back(v); },
                               [&](const zmplatform::Error& e) {
                                   ADD_FAILURE() << e.code() << " " << e.localizedDescription();
                                   ended = true;
                               },
                               [&] { ended = true; });
    ASSERT_TRUE(settle([&] {
        return ended || std::find(values.begin(), values.end(), -1) != values.end();
    })) << ::testing::PrintToString(values);
    ASSERT_FALSE(ended);
    const size_t asked = values.size();
    service->zm_inputMeetingPwd("2468");
    // The front server takes the password: the start-up goes on to the room's own server (and,
    // the room naming its gateway and file server, on to success; a failure is added above).
    ASSERT_TRUE(settle([&] { return ended || std::find(values.begin() + asked, values.end(), 5) != values.end(); }))
        << ::testing::PrintToString(values);
    EXPECT_NE(std::find(values.begin() + asked, values.end(), 5), values.end()) << ::testing::PrintToString(values);
    EXPECT_EQ(std::count(values.begin(), values.end(), -1), 1) << ::testing::PrintToString(values);
    EXPECT_EQ(std::count(values.begin(), values.end(), -2), 0) << ::testing::PrintToString(values);
    join.dispose();
    service->zm_cancelStartup();
    // A start-up that ended in the room leaves it.
    ConfDataContainerAdaptor::getInstance().exitRoom();
}

// A user without an account gets an identity before joining: the room's sample info, the core's
// verification and the anonymous platform authentication, each against the sim.
TEST_F(FrontStagesOnTheSim, AnAnonymousUserIsVerifiedAndAuthenticated) {
    auto service = MeetingFrontService::make(UserDefaults::standard(), dataDir());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    ASSERT_TRUE(Completes(service->zm_requestEntranceConfig()));
    ASSERT_TRUE(Completes(service->zm_fetchServerAddr()));

    EXPECT_TRUE(Completes(service->zm_fetchMeetingRoomSampleInfoWithRoomID("900")));
    EXPECT_TRUE(Completes(service->zm_fetchMeetingRoomSampleInfoWithRoomID("not a room")));

    LoginParamObj guest;
    guest.nUserLoginType = 2;
    guest.bLoginWithUnRegister = true;
    guest.strLastNickName = "Guest";
    service->saveLoginParam2Cache(&guest);
    service->userInfoObj()->userId = 0;
    // Completes at state 11 (the user id it then takes comes from the user manager's adaptor,
    // which the fixture's direct start of the container does not make).
    ASSERT_TRUE(Completes(service->zm_veriyfyUser()));

    service->paasAuthInfoObj.reset();
    ASSERT_TRUE(Completes(service->zm_fetchAnonymousPaasAuthInfo()));
    EXPECT_TRUE(service->paasAuthInfoObj);
    std::optional<Value> seen = Value::fromJson(sim.command("received web").substr(3));
    ASSERT_TRUE(seen);
    std::vector<std::string> paths;
    for (const Value& r : seen->asArray()) paths.push_back(r["path"].asText());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/api/INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO"), paths.end())
        << ::testing::PrintToString(paths);
    service->zm_cancelStartup();
}

}  // namespace

namespace {

// The container started as the app's start-up does, through its adaptor (the harness runs the
// app's start-up), so that the presence client is the container's real one behind its adaptors.
class FrontPresenceOnTheSim : public FrontStagesOnTheSim {};

// A user without an account, with the container started as the app starts it: the address
// discovery names the platform's access server, the verification gives the user its id and the
// anonymous authentication the platform identity the presence login sends.
TEST_F(FrontPresenceOnTheSim, AnAnonymousUserGetsThePlatformIdentityAndAccessForThePresenceClient) {
    auto service = MeetingFrontService::make(UserDefaults::standard(), dataDir());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    // The platform login is on only with both its feature and an access server: the feature
    // alone is not enough.
    ASSERT_TRUE(ConfigChannelAdapter::getInstance().set("zbp.login.enable", "1"));
    EXPECT_FALSE(service->isSupportZBPLogin());
    ASSERT_TRUE(Completes(service->zm_requestEntranceConfig()));
    ASSERT_TRUE(Completes(service->zm_fetchServerAddr()));
    EXPECT_EQ(UserDefaults::standard().dictionary("MeetingFrontURL")["ZBP_ACCESS"].asText(), service->ZBPAccessStr);
    EXPECT_NE(service->ZBPAccessStr.find("127.0.0.1:"), std::string::npos) << service->ZBPAccessStr;
    EXPECT_TRUE(service->isSupportZBPLogin());

    LoginParamObj guest;
    guest.nUserLoginType = 2;
    guest.bLoginWithUnRegister = true;
    guest.strLastNickName = "Guest";
    service->saveLoginParam2Cache(&guest);
    // The verification gives the user its id, which the user manager's adaptor reads.
    service->userInfoObj()->userId = 0;
    ASSERT_TRUE(Completes(service->zm_veriyfyUser()));
    EXPECT_NE(service->userInfoObj()->userId, 0);
    ASSERT_TRUE(Completes(service->zm_fetchAnonymousPaasAuthInfo()));

    // The platform's identity for the presence client, and the presence client itself: the
    // container's own, behind the adaptor its start-up made.
    ASSERT_TRUE(service->paasAuthInfoObj);
    EXPECT_EQ(service->paasAuthInfoObj->appId, "meeting-sim");
    EXPECT_EQ(service->paasAuthInfoObj->token, "meeting-sim-token");
    std::shared_ptr<OnlineMgrAdaptor> online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    ASSERT_TRUE(online && online->paasOnlineAdaptor());
    EXPECT_EQ(online->onlineMgr(), CConfDataContainer::getInstance().GetOnlineManager());
    service->zm_cancelStartup();
}

// The platform login against the sim's presence, which takes the login and leaves it unanswered:
// what the presence client then reports from its own threads (here a refusal for an account in
// use elsewhere, then another refusal) reaches the stage only on the main thread, where the
// refusal reads the login cache.
TEST_F(FrontPresenceOnTheSim, PresenceRefusalsReachThePlatformLoginOnTheMainThread) {
    auto service = MeetingFrontService::make(UserDefaults::standard(), dataDir());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    ASSERT_TRUE(ConfigChannelAdapter::getInstance().set("zbp.login.enable", "1"));
    ASSERT_TRUE(Completes(service->zm_requestEntranceConfig()));
    ASSERT_TRUE(Completes(service->zm_fetchServerAddr()));
    ASSERT_TRUE(service->isSupportZBPLogin());
    LoginParamObj guest;
    guest.nUserLoginType = 2;
    guest.bLoginWithUnRegister = true;
    guest.strLastNickName = "Guest";
    service->saveLoginParam2Cache(&guest);
    service->userInfoObj()->userId = 0;
    ASSERT_TRUE(Completes(service->zm_veriyfyUser()));
    ASSERT_TRUE(Completes(service->zm_fetchAnonymousPaasAuthInfo()));
    std::shared_ptr<OnlineMgrAdaptor> online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    ASSERT_TRUE(online && online->paasOnlineAdaptor() && online->paasOnlineAdaptor()->p_Notify());
    PaasOnlineNotify* sink = online->paasOnlineAdaptor()->p_Notify();

    ASSERT_EQ(sim.command("presence reconnecting"), "ok");
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<uint64_t> values;
    std::vector<std::thread::id> threads;
    std::optional<zmplatform::Error> failed;
    bool completed = false;
    auto login = service->zm_loginPaasWithRegister(false, false)
                     .subscribe(
                         [&](const uint64_t& code) {
                             values.push_back(code);
                             threads.push_back(std::this_thread::get_id());
                         },
                         [&](const zmplatform::Error& e) {
                             failed = e;
                             threads.push_back(std::this_thread::get_id());
                         },
                         [&] { completed = true; });
    ASSERT_FALSE(failed) << failed->localizedDescription();
    // The login went out to the sim, which leaves it unanswered.
    ASSERT_TRUE(settle([&] { return sim.command("received signalling").find("10000") != std::string::npos; }))
        << sim.command("received signalling");

    // The account in use on a terminal that is not in a meeting: a value, the login left open.
    std::thread([&] { sink->OnOffline(onlinemanager::ErrCode(36)); }).join();
    EXPECT_TRUE(values.empty()) << "handled on the presence client's thread";
    ASSERT_TRUE(settle([&] { return !values.empty(); }));
    EXPECT_EQ(values, std::vector<uint64_t>{36});
    EXPECT_FALSE(failed);
    EXPECT_FALSE(completed);

    // Another refusal ends the login with its code.
    std::thread([&] { sink->OnOffline(onlinemanager::ErrCode(7)); }).join();
    EXPECT_FALSE(failed) << "handled on the presence client's thread";
    ASSERT_TRUE(settle([&] { return failed.has_value(); }));
    EXPECT_EQ(failed->code(), 669);
    EXPECT_EQ(failed->localizedDescription(), ZMCommonString::getCommonStringByKey("loginPaas_Error_7"));
    EXPECT_EQ(threads, (std::vector<std::thread::id>{mainThread, mainThread}));
    login.dispose();
    ASSERT_EQ(sim.command("presence online"), "ok");
    service->zm_cancelStartup();
}

}  // namespace
