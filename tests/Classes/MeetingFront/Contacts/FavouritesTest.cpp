// Adding a contact to and removing one from the favourites group through the web bridge,
// answered by the fake web API on 127.0.0.1: the mark, the notification, the tip and the
// completion for acceptance, refusal, no network, a refusal without answer and a time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "Classes/records/AppShell.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

namespace api = meetingmanager::RequestApiUrl;

// The main bundle and the user defaults take their folders on first use: one of each for the
// process.
class ContactsFolders : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("ZM_BUNDLE_DIR", bundle.str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
    }
    zmtest::TempDir bundle;
    zmtest::TempDir data;
};
ContactsFolders* const g_folders =
    static_cast<ContactsFolders*>(::testing::AddGlobalTestEnvironment(new ContactsFolders));

class Favourites : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        zmplatform::ReachabilityManager::setShared(reachability);
        AppDelegateFlags::shared()->isLogOut = false;
        // The web client takes its request component from the started data container.
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        web.SetFallback([](const zmtest::RecordedRequest&) { return zmtest::ScriptedReply{200, R"({"resCode":1})"}; });
        web.SetReply("/oauth/token", zmtest::ScriptedReply{200, zmtest::TokenReplyJson("A1", "R1")});
        g_folders->bundle.WriteFile(
            "meetingMgrCfg.xml",
            zmtest::MeetingMgrConfigXml("client-id", "client-s3cret", {{api::QUERY_TOKEN, web.BaseUrl() + "/oauth/token"}},
                                        {{api::GROUPS, web.BaseUrl() + "/api/groups"}}));
        // The working copy of the address file names the last test's port: the bundle's is copied anew.
        std::error_code ignored;
        std::filesystem::remove(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml", ignored);
        zmplatform::UserDefaults::standard().set("MeetingFrontURL", zmplatform::Value());
        f.setRequestTimeOut(MeetingFrontManager::kDefaultTimeOut);
        f.setTimeOutBlock(nullptr);
        f.initManager();
        ASSERT_TRUE(f.isReady());
        bool signedIn = false;
        ASSERT_NE(f.accessUser("alice", "pw", "password", [&](uint32_t, bool ok, int64_t) { signedIn = ok; }), 0);
        ASSERT_TRUE(Pump([&] { return signedIn; }));
        web.ClearRequests();
        OnlineUserViewModel::setTipPresenter([this](const std::string& tip) { tips.push_back(tip); });
        token = zmplatform::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, zmplatform::DispatchQueue(), [this](const zmplatform::Notification& n) {
                if (n.name.rfind("kAddGroupUser", 0) == 0 || n.name.rfind("kRemoveGroupUser", 0) == 0)
                    posted.push_back({n.name, n.object.get()});
            });
        auto info = std::make_shared<tagOnlineUserInfoObj>();
        info->ID = 34;
        info->nickname = "bob";
        user = ZMViewModel::create<OnlineUserViewModel>(info);
        user->setCollectionGroupID(12);
    }

    void TearDown() override {
        token.reset();
        OnlineUserViewModel::setTipPresenter(nullptr);
        f.loginout();
        f.exit();
        WBASELIB::TestClock::Advance(60 * 60 * 1000);
        loop.RunUntilIdle();
        web.Stop();
        sides.Finish();
        zmplatform::ReachabilityManager::setShared(nullptr);
        AppDelegateFlags::setShared(nullptr);
        WBASELIB::TestClock::Uninstall();
    }

    // Runs the main loop until pred holds, waiting in real time (bounded) between turns; the
    // test clock stands still.
    bool Pump(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            loop.RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    zmplatform::MainLoop loop;
    std::shared_ptr<zmplatform::FakeReachability> reachability =
        std::make_shared<zmplatform::FakeReachability>(zmplatform::kReachabilityViaWiFi);
    zmpeer::ContainerSides sides;
    zmtest::FakeWebApi web;
    MeetingFrontManager& f = MeetingFrontManager::instance();
    std::vector<std::string> tips;
    std::vector<std::pair<std::string, const void*>> posted;
    zmplatform::NotificationToken token;
    std::shared_ptr<OnlineUserViewModel> user;
};

TEST_F(Favourites, AnswersSetTheMarkPostAndTellTheCaller) {
    struct Case {
        const char* what;
        bool add;
        bool markBefore;
        std::string reply;  // "" no network
        bool success;
        std::string tip;
        std::string notification;  // "" none
    } cases[] = {
        {"added", true, false, R"({"resCode":1,"resMessage":"ok"})", true, "successfulCollection", "kAddGroupUser12"},
        {"removed", false, true, R"({"resCode":1,"resMessage":""})", true, "cancelCollectionSuccess", "kRemoveGroupUser12"},
        {"add refused", true, false, R"({"resCode":3,"resMessage":"already there"})", false, "already there", ""},
        {"remove refused", false, true, R"({"resCode":3,"resMessage":"not yours"})", false, "not yours", ""},
        {"refused without a message", true, true, R"({"resCode":0,"resMessage":""})", false, "", ""},
        {"no network", true, false, "", false, "NetworkFailedMsg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tips.clear();
        posted.clear();
        web.ClearRequests();
        user->setIsCollection(c.markBefore);
        reachability->setStatus(c.reply.empty() ? zmplatform::kReachabilityNotReachable : zmplatform::kReachabilityViaWiFi);
        web.SetReply("/api/groups/12/users", zmtest::ScriptedReply{200, c.reply});
        std::vector<bool> answers;
        auto done = [&](bool ok) { answers.push_back(ok); };
        if (c.add) user->addCollection(done);
        else user->cancelCollection(done);
        ASSERT_TRUE(Pump([&] { return !answers.empty(); }));
        loop.RunUntilIdle();
        EXPECT_EQ(answers, std::vector<bool>{c.success});
        EXPECT_EQ(tips, std::vector<std::string>{c.tip});
        EXPECT_EQ(user->isCollection(), c.success ? c.add : c.markBefore);
        if (c.notification.empty()) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].first, c.notification);
            EXPECT_EQ(posted[0].second, user.get());
        }
        if (!c.reply.empty()) {
            const auto sent = web.RequestsTo("/api/groups/12/users");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].method, c.add ? "POST" : "DELETE");
            EXPECT_EQ(sent[0].body, "[34]");
        }
    }
}

TEST_F(Favourites, ARequestNotTakenEndsOnceAndLeavesOthersTimeOutsAlone) {
    // A removal waits for its answer.
    std::vector<std::string> answers;
    web.SetReply("/api/groups/12/users",
                 zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":"ok"})", "application/json", 0, true});
    user->setIsCollection(true);
    user->cancelCollection([&](bool ok) { answers.push_back(ok ? "remove ok" : "remove failed"); });
    ASSERT_TRUE(web.WaitForCount("/api/groups/12/users", 1));
    // The web client stops: the next request is not taken and nothing will answer it. The caller
    // hears of it at once, and only once; its time-out callback does not go to the removal.
    f.exit();
    auto other = ZMViewModel::create<OnlineUserViewModel>(std::make_shared<tagOnlineUserInfoObj>());
    other->addCollection([&](bool ok) { answers.push_back(ok ? "add ok" : "add failed"); });
    loop.RunUntilIdle();
    EXPECT_EQ(answers, std::vector<std::string>{"add failed"});
    EXPECT_EQ(tips, std::vector<std::string>{"NetworkFailedMsg"});
    WBASELIB::TestClock::Advance(static_cast<uint64_t>(MeetingFrontManager::kDefaultTimeOut * 1000) + 1);
    loop.RunUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::string>{"add failed", "remove failed"}));
    EXPECT_EQ(tips, (std::vector<std::string>{"NetworkFailedMsg", "TimeOutHint"}));
    EXPECT_TRUE(user->isCollection());
    EXPECT_FALSE(other->isCollection());
    EXPECT_TRUE(posted.empty());
    web.ReleaseHeld();
}

}  // namespace
