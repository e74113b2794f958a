// The address book's load through the web bridge, answered by the fake web API on 127.0.0.1:
// the favourites step, the page and member walks with their refusals, the signed-in user left
// out, the structure check, the load's own time-out on the test clock, code 20822, presence
// answers from a recording user-online service, favourites changed during a reload, and the
// group list's deletion.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasStatusUtilAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/MeetingFront/Contacts/ViewModel/ContactsViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/records/AppShell.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/Adaptor/PaasOnlineAdaptor/PresenceDoubles.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/Classes/MeetingFront/Contacts/CompanyWebApi.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

using contacts_test::Company;
namespace api = meetingmanager::RequestApiUrl;
using zmplatform::Error;

class Folders : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("ZM_BUNDLE_DIR", bundle.str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
    }
    zmtest::TempDir bundle;
    zmtest::TempDir data;
};
Folders* const g_folders = static_cast<Folders*>(::testing::AddGlobalTestEnvironment(new Folders));

class AddressBook : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        zmplatform::ReachabilityManager::setShared(reachability);
        AppDelegateFlags::shared()->isLogOut = false;
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        web.SetReply("/oauth/token", zmtest::ScriptedReply{200, zmtest::TokenReplyJson("A1", "R1")});
        web.SetFallback([this](const zmtest::RecordedRequest& r) { return Answer(r); });
        g_folders->bundle.WriteFile(
            "meetingMgrCfg.xml",
            zmtest::MeetingMgrConfigXml("client-id", "client-s3cret", {{api::QUERY_TOKEN, web.BaseUrl() + "/oauth/token"}},
                                        {{api::GROUPS, web.BaseUrl() + "/api/groups"},
                                         {api::QUERY_COMPANY_USERS, web.BaseUrl() + "/api/users"},
                                         {api::QUERY_COMPANY_DEPARTMENTS, web.BaseUrl() + "/api/depts"}}));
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
        auto me = std::make_shared<tagUserInfoObj>();
        me->userId = 1;
        MeetingFrontService::instance().setUserInfoObj(me);
        OnlineUserViewModel::setTipPresenter([this](const std::string& tip) { tips.push_back(tip); });
        paas = PaasOnlineAdaptor::initWithPaasOnline(&platform);
        paas->setUserOnlineAdaptor(UserOnlineAdaptor::initWithUserOnline(&presence));
        ContactsViewModel::setPresenceAdaptor(paas);
        reloadToken = zmplatform::NotificationCenter::defaultCenter().addObserver(
            ContactsViewModel::kContactsDataReload, nullptr, zmplatform::DispatchQueue(),
            [this](const zmplatform::Notification&) { ++reloads; });
        company.users = 2500;
        company.groups = {{5, "team", "Group", {1, 2, 3}}, {7, "outside", "External", {4}}};
        company.depts = {{11, "A"}, {12, "B"}};
        vm = ZMViewModel::create<ContactsViewModel>();
        subs.add(vm->errors().signal().subscribe([this](const Error& e) { errors.push_back(e); }));
        subs.add(vm->structChangeSubject().signal().subscribe([this](const zmplatform::rx::Unit&) { ++structChanges; }));
    }

    void TearDown() override {
        subs.dispose();
        vm.reset();
        reloadToken.reset();
        ContactsViewModel::setPresenceAdaptor(nullptr);
        paas->setUserOnlineAdaptor(nullptr);
        paas.reset();
        MeetingFrontService::instance().setUserInfoObj(nullptr);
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

    zmtest::ScriptedReply Answer(const zmtest::RecordedRequest& r) { return company.Answer(r); }

    bool Pump(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            loop.RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Runs one load to its end: "done", "failed" or "ended" (cancelled without its completion).
    std::string Load() {
        std::string outcome;
        bool over = false;
        vm->loadData().subscribe(
            nullptr, [&](const Error&) { outcome = "failed", over = true; },
            [&] { outcome = outcome.empty() ? "ended" : outcome, over = true; });
        const int before = reloads;
        EXPECT_TRUE(Pump([&] { return over && !vm->isLoading(); }));
        loop.RunUntilIdle();
        if (outcome == "ended" && reloads > before && errors.empty()) outcome = "done";
        return outcome;
    }

    std::vector<std::string> Queries() {
        std::vector<std::string> q;
        for (const auto& r : web.Requests())
            if (r.path != "/oauth/token") q.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
        return q;
    }
    size_t CountOf(const std::string& line) {
        size_t n = 0;
        for (const auto& q : Queries()) n += q == line;
        return n;
    }

    zmplatform::MainLoop loop;
    std::shared_ptr<zmplatform::FakeReachability> reachability =
        std::make_shared<zmplatform::FakeReachability>(zmplatform::kReachabilityViaWiFi);
    zmpeer::ContainerSides sides;
    zmtest::FakeWebApi web;
    MeetingFrontManager& f = MeetingFrontManager::instance();
    Company company;
    presencetest::RecordingPaasOnline platform;
    presencetest::RecordingUserOnline presence;
    std::shared_ptr<PaasOnlineAdaptor> paas;
    std::shared_ptr<ContactsViewModel> vm;
    std::vector<std::string> tips;
    std::vector<Error> errors;
    int reloads = 0;
    int structChanges = 0;
    zmplatform::NotificationToken reloadToken;
    zmplatform::rx::CompositeDisposable subs;
};

TEST_F(AddressBook, AFirstLoadMakesTheFavouritesGroupThenGathersEverythingWithoutTheSignedInUser) {
    company.groups.push_back({20, "empty", "Group", {}});
    ASSERT_EQ(Load(), "done");
    EXPECT_TRUE(errors.empty());
    const auto q = Queries();
    ASSERT_GE(q.size(), 2u);
    EXPECT_EQ(q[0], "GET /api/groups?type=Collection");
    EXPECT_EQ(q[1], "POST /api/groups");
    EXPECT_NE(web.RequestsTo("/api/groups")[1].body.find("收藏群组"), std::string::npos);
    // Pages 1, 2, 3 of 1000; the groups once (no separate refresh for the favourites group).
    EXPECT_EQ(CountOf("GET /api/users?currentPage=1&pageSize=1000"), 1u);
    EXPECT_EQ(CountOf("GET /api/users?currentPage=2&pageSize=1000"), 1u);
    EXPECT_EQ(CountOf("GET /api/users?currentPage=3&pageSize=1000"), 1u);
    EXPECT_EQ(CountOf("GET /api/users?currentPage=4&pageSize=1000"), 0u);
    EXPECT_EQ(CountOf("GET /api/groups"), 1u);

    EXPECT_EQ(vm->allUserList().size(), 2500u);
    EXPECT_EQ(vm->allUserViewModelList().size(), 2499u);
    EXPECT_EQ(vm->allUserViewModelMap().count(1), 0u);
    for (const auto& u : vm->allUserViewModelList()) {
        ASSERT_NE(u->userInfo()->ID, 1);
        ASSERT_EQ(u->collectionGroupID(), 12);
    }
    EXPECT_EQ(vm->collectionViewModel()->groupInfo()->ID, 12);
    ASSERT_EQ(vm->groupListViewModel()->groupVMList().size(), 2u);  // the external group is not listed
    const auto team = vm->groupListViewModel()->groupVMList()[0];
    ASSERT_EQ(team->userList().size(), 2u);
    EXPECT_EQ(team->userList()[0], vm->allUserViewModelMap().at(2));  // the same shared objects
    EXPECT_TRUE(vm->groupListViewModel()->groupVMList()[1]->userList().empty());
    size_t inDepts = 0;
    for (const auto& d : vm->rootDeptViewModel()->children())
        for (const auto& u : d->userList()) {
            EXPECT_NE(u->userInfo()->ID, 1);
            ++inDepts;
        }
    EXPECT_EQ(inDepts, 2499u);
    EXPECT_EQ(structChanges, 1);
    EXPECT_EQ(reloads, 1);
    // Presence was asked for every listed user in one query.
    ASSERT_FALSE(presence.Calls().empty());
    EXPECT_EQ(presence.Calls().back().rfind("query [", 0), 0u);

    // Later loads skip the favourites step; only a new department or group is a change of
    // structure, not a renamed department or other members.
    struct Step {
        const char* what;
        std::function<void()> change;
        int structChanges;
    } steps[] = {
        {"nothing changed", [] {}, 1},
        {"renamed department, other members", [this] { company.depts[0].second = "A2", company.groups[1].members = {2}; }, 1},
        {"a new department", [this] { company.depts.push_back({13, "C"}); }, 2},
        {"a new group", [this] { company.groups.push_back({21, "new", "Group", {3}}); }, 3},
    };
    const auto root = vm->rootDeptViewModel();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        {
            std::lock_guard<std::mutex> hold(company.lock);
            s.change();
        }
        web.ClearRequests();
        ASSERT_EQ(Load(), "done");
        EXPECT_EQ(CountOf("GET /api/groups?type=Collection"), 0u);
        EXPECT_EQ(structChanges, s.structChanges);
        EXPECT_EQ(vm->rootDeptViewModel(), root);
        EXPECT_EQ(vm->groupListViewModel()->groupVMList()[0], team);  // kept across merges
    }
}

TEST_F(AddressBook, RefusalsAreToleratedThreeTimesPerWalkAndCodeTwentyEightTwentyTwoIsSilent) {
    struct Case {
        const char* what;
        int refusals;
        int collectionCode;
        std::string outcome;
        std::vector<std::string> messages;
    } cases[] = {
        {"two refusals then answers", 2, 1, "done", {}},
        {"a fourth refusal", 4, 1, "ended", {"busy"}},
        {"20822 in the favourites step", 0, 20822, "ended", {""}},
        {"another code in the favourites step", 0, 77, "ended", {"no favourites here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm = ZMViewModel::create<ContactsViewModel>();
        errors.clear();
        subs.add(vm->errors().signal().subscribe([this](const Error& e) { errors.push_back(e); }));
        company.refuseUserPages = c.refusals;
        company.collectionCode = c.collectionCode;
        const int reloadsBefore = reloads;
        EXPECT_EQ(Load(), c.outcome);
        std::vector<std::string> messages;
        for (const auto& e : errors) messages.push_back(ZMError::hasDescription(e) ? e.localizedDescription() : "");
        EXPECT_EQ(messages, c.messages);
        if (c.outcome == "done") EXPECT_EQ(vm->allUserViewModelList().size(), 2499u);
        else EXPECT_TRUE(vm->allUserViewModelList().empty());
        // 20822 still lets the screens show what they hold.
        EXPECT_EQ(reloads - reloadsBefore, c.outcome == "done" || c.collectionCode == 20822 ? 1 : 0);
        company.refuseUserPages = 0;
    }
}

TEST_F(AddressBook, AFailedOrTimedOutLoadKeepsTheLastFinishedData) {
    ASSERT_EQ(Load(), "done");
    const auto someone = vm->allUserViewModelMap().at(2);

    // The departments never answer within the load's 60 s (the requests' own time-out is longer).
    f.setRequestTimeOut(120);
    web.SetReply("/api/depts", zmtest::ScriptedReply{200, "", "application/json", 0, true});
    bool over = false;
    vm->loadData().subscribe(nullptr, [&](const Error&) { over = true; }, [&] { over = true; });
    ASSERT_TRUE(web.WaitForCount("/api/depts", 2));
    ASSERT_TRUE(Pump([&] { return CountOf("GET /api/users?currentPage=3&pageSize=1000") == 2; }));
    loop.RunUntilIdle();
    // A load asked for meanwhile joins it.
    web.ClearRequests();
    vm->loadData();
    loop.RunUntilIdle();
    EXPECT_EQ(CountOf("GET /api/groups"), 0u);
    WBASELIB::TestClock::Advance(59 * 1000);
    loop.RunUntilIdle();
    EXPECT_TRUE(vm->isLoading());
    WBASELIB::TestClock::Advance(1000);
    ASSERT_TRUE(Pump([&] { return over && !vm->isLoading(); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].localizedDescription(), "TimeOutHint");
    EXPECT_EQ(errors[0].domain(), "MeetingFrontErrorDomain");
    EXPECT_EQ(errors[0].code(), 675);
    EXPECT_EQ(vm->allUserViewModelMap().at(2), someone);
    EXPECT_EQ(vm->allUserViewModelList().size(), 2499u);
    web.ReleaseHeld();
    loop.RunUntilIdle();
}

TEST_F(AddressBook, PresenceAnswersSetTheStatusOfListedUsers) {
    std::string inMeeting;
    ASSERT_TRUE(PaasStatusUtilAdaptor::makeWithStatus(UserOnlineAdaptor::kInMeetingStatus, &inMeeting));
    auto answer = [&](uint32_t id, uint32_t status, const std::string& custom) {
        onlinemanager::UserOnlineInfo info;
        info.userId = id;
        info.status = status;
        onlinemanager::UserTerminalInfo terminal;
        terminal.status = status;
        terminal.customInfo = custom;
        info.terminalInfos.push_back(terminal);
        presence.known[id] = info;
    };
    answer(2, 1, inMeeting);  // online and in a meeting
    answer(3, 1, "");         // online
    answer(4, 0, inMeeting);  // offline
    ASSERT_EQ(Load(), "done");
    EXPECT_EQ(vm->allUserViewModelMap().at(2)->status(), 1u);
    EXPECT_EQ(vm->allUserViewModelMap().at(2)->userInfo()->status, 1u);
    EXPECT_EQ(vm->allUserViewModelMap().at(3)->status(), 2u);
    EXPECT_EQ(vm->allUserViewModelMap().at(4)->status(), 0u);
    EXPECT_EQ(vm->allUserViewModelMap().at(5)->status(), 0u);

    // A change of status asks for those users; ids the address book does not know are ignored.
    answer(5, 1, "");
    answer(9999, 1, "");
    presence.Raise([](onlinemanager::IUserOnlineNotify* n) { n->OnUserStatusChanged({5, 9999}); });
    loop.RunUntilIdle();
    EXPECT_EQ(presence.Calls().back(), "query [5,9999]");
    EXPECT_EQ(vm->allUserViewModelMap().at(5)->status(), 2u);
    // The presence connection coming online asks for everyone again.
    const size_t calls = presence.Calls().size();
    paas->OnOnline();
    loop.RunUntilIdle();
    ASSERT_EQ(presence.Calls().size(), calls + 1);
    EXPECT_EQ(presence.Calls().back().rfind("query [", 0), 0u);
}

TEST_F(AddressBook, AFavouriteMarkedDuringAReloadStaysOne) {
    ASSERT_EQ(Load(), "done");
    auto fav = vm->collectionViewModel();
    EXPECT_TRUE(fav->userList().empty());
    // The reload's favourites members are read before the user is added on the server.
    web.SetReply("/api/groups", zmtest::ScriptedReply{200,
                                                      R"({"resCode":1,"resMessage":"","result":[{"name":"f","id":12,"type":"Collection"}]})",
                                                      "application/json", 0, true});
    bool over = false;
    vm->loadData().subscribe(nullptr, [&](const Error&) { over = true; }, [&] { over = true; });
    ASSERT_TRUE(web.WaitForCount("/api/groups", 2));
    auto user = vm->allUserViewModelMap().at(7);
    bool added = false;
    user->addCollection([&](bool ok) { added = ok; });
    ASSERT_TRUE(Pump([&] { return added; }));
    EXPECT_EQ(fav->userList().size(), 1u);
    web.ReleaseHeld();
    ASSERT_TRUE(Pump([&] { return over && !vm->isLoading(); }));
    loop.RunUntilIdle();
    EXPECT_TRUE(errors.empty());
    auto fresh = vm->allUserViewModelMap().at(7);
    EXPECT_NE(fresh, user);
    EXPECT_TRUE(fresh->isCollection());
    ASSERT_EQ(fav->userList().size(), 1u);
    EXPECT_EQ(fav->userList()[0], fresh);
    EXPECT_EQ(vm->collectionViewModel(), fav);
}

TEST_F(AddressBook, APageWithoutNewUsersEndsTheWalkWithWhatWasGathered) {
    company.users = 2500;
    company.repeatPages = true;
    ASSERT_EQ(Load(), "done");
    EXPECT_EQ(vm->allUserList().size(), 1000u);
    EXPECT_EQ(CountOf("GET /api/users?currentPage=2&pageSize=1000"), 1u);
    EXPECT_EQ(CountOf("GET /api/users?currentPage=3&pageSize=1000"), 0u);
}

TEST_F(AddressBook, ADeletionEndsByItsAnswerOrItsOwnTimeOut) {
    company.groups.push_back({6, "board", "Group", {2}});
    ASSERT_EQ(Load(), "done");
    auto list = vm->groupListViewModel();
    ASSERT_EQ(list->groupVMList().size(), 2u);
    auto team = list->groupVMList()[0];
    auto board = list->groupVMList()[1];
    auto remove = list->removeGroupCommand();
    auto run = [&](const std::shared_ptr<GroupViewModel>& g) {
        std::string outcome;
        remove->execute(g).subscribe(nullptr, [&](const Error&) { outcome = "failed"; }, [&] { outcome = "done"; });
        EXPECT_TRUE(Pump([&] { return !outcome.empty(); }));
        return outcome;
    };
    struct Case {
        const char* what;
        std::string reply;  // "" no network
        std::string outcome, tip;
        size_t left;
    } cases[] = {
        {"refused", R"({"resCode":3,"resMessage":"not yours"})", "failed", "not yours", 2},
        {"refused without a message", R"({"resCode":3,"resMessage":""})", "failed", "", 2},
        {"no network", "", "failed", "NetworkFailedMsg", 2},
        {"accepted", R"({"resCode":1,"resMessage":""})", "done", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tips.clear();
        reachability->setStatus(c.reply.empty() ? zmplatform::kReachabilityNotReachable : zmplatform::kReachabilityViaWiFi);
        web.SetReply("/api/groups/6", zmtest::ScriptedReply{200, c.reply});
        EXPECT_EQ(run(board), c.outcome);
        EXPECT_EQ(tips, c.outcome == "done" ? std::vector<std::string>{} : std::vector<std::string>{c.tip});
        EXPECT_EQ(list->groupVMList().size(), c.left);
        EXPECT_EQ(list->groupVMList()[0], team);
    }
    reachability->setStatus(zmplatform::kReachabilityViaWiFi);

    // A deletion without an answer times out by its own callback, although a group refresh set
    // the bridge's callback after it.
    tips.clear();
    web.SetReply("/api/groups/5", zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":""})", "application/json", 0, true});
    std::string outcome;
    remove->execute(team).subscribe(nullptr, [&](const Error&) { outcome = "failed"; }, [&] { outcome = "done"; });
    ASSERT_TRUE(web.WaitForCount("/api/groups/5", 1));
    bool refreshed = false;
    vm->refreshGroupListCommand()->execute(zmplatform::rx::Unit()).subscribe(nullptr, nullptr, [&] { refreshed = true; });
    ASSERT_TRUE(Pump([&] { return refreshed; }));
    EXPECT_TRUE(remove->isExecuting());
    WBASELIB::TestClock::Advance(static_cast<uint64_t>(MeetingFrontManager::kDefaultTimeOut * 1000) + 1);
    ASSERT_TRUE(Pump([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "failed");
    EXPECT_EQ(tips, std::vector<std::string>{"TimeOutHint"});
    EXPECT_FALSE(remove->isExecuting());
    web.ReleaseHeld();
    loop.RunUntilIdle();
}

// A load that ended (cancelled, or timed out by its own timer) while a user page was under
// way: that page, answered later with other users, never reaches the next load.
TEST_F(AddressBook, TheRemainsOfAnEndedLoadNeverReachTheNextOne) {
    ASSERT_EQ(Load(), "done");
    f.setRequestTimeOut(120);  // the load's own 60 s come first
    const std::string stale =
        R"({"resCode":1,"resMessage":"","result":{"currentPage":1,"pageSize":1000,"totalRowsAmount":1,"items":[)"
        R"({"depId":11,"displayName":"stale","userId":9001,"userName":"stale"}]}})";
    for (const bool timedOut : {false, true}) {
        SCOPED_TRACE(timedOut ? "timed out" : "cancelled");
        errors.clear();
        web.ClearRequests();
        web.QueueReply("/api/users", zmtest::ScriptedReply{200, stale, "application/json", 0, true});
        bool over = false;
        vm->loadData().subscribe(nullptr, [&](const Error&) { over = true; }, [&] { over = true; });
        ASSERT_TRUE(web.WaitForCount("/api/users", 1));
        ASSERT_TRUE(Pump([&] { return !vm->loadDeptInfoCommand()->isExecuting(); }));
        if (timedOut) WBASELIB::TestClock::Advance(60 * 1000);
        else vm->cancelLoadDataSubject().sendNext(zmplatform::rx::Unit());
        ASSERT_TRUE(Pump([&] { return over && !vm->isLoading(); }));
        EXPECT_EQ(errors.size(), timedOut ? 1u : 0u);

        // The next load starts; the ended load's page comes in meanwhile.
        std::string outcome;
        bool next = false;
        vm->loadData().subscribe(nullptr, [&](const Error&) { outcome = "failed", next = true; },
                                 [&] { outcome = "completed", next = true; });
        web.ReleaseHeld();
        ASSERT_TRUE(Pump([&] { return next && !vm->isLoading(); }));
        loop.RunUntilIdle();
        EXPECT_EQ(outcome, "completed");
        EXPECT_EQ(vm->allUserList().size(), 2500u);
        EXPECT_EQ(vm->allUserViewModelList().size(), 2499u);
        EXPECT_EQ(vm->allUserViewModelMap().count(9001), 0u);
        // The later load keeps its own time-out.
        EXPECT_FALSE(vm->isLoading());
    }
}

// Bad input gets a clear result: huge names, members the company does not know, pages longer
// than the page size, totals that shrink, replies without their result record.
TEST_F(AddressBook, BadRepliesGetAClearResult) {
    const std::string huge(10000, 'g');
    company.groups.push_back({30, huge, "Group", {2, 99999}});
    ASSERT_EQ(Load(), "done");
    const auto& groups = vm->groupListViewModel()->groupVMList();
    ASSERT_EQ(groups.size(), 2u);
    const std::string& name = groups[1]->groupInfo()->name;  // as the web bridge cuts it
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(huge.compare(0, name.size(), name), 0);
    ASSERT_EQ(groups[1]->userList().size(), 1u);  // the unknown member is skipped
    EXPECT_EQ(groups[1]->userList()[0], vm->allUserViewModelMap().at(2));

    auto page = [](int first, int count, int total) {
        std::string items;
        for (int id = first; id < first + count; ++id)
            items += std::string(items.empty() ? "" : ",") + R"({"depId":11,"displayName":"u)" + std::to_string(id) +
                     R"(","userId":)" + std::to_string(id) + R"(,"userName":"n)" + std::to_string(id) + "\"}";
        return R"({"resCode":1,"resMessage":"","result":{"currentPage":1,"pageSize":1000,"totalRowsAmount":)" +
               std::to_string(total) + R"(,"items":[)" + items + "]}}";
    };
    struct Case {
        const char* what;
        std::vector<std::string> pages;  // the replies to the user pages, in order (refusals repeated)
        std::string outcome;
        size_t users;  // held afterwards
        std::vector<std::string> messages;
    } cases[] = {
        {"a page longer than the page size", {page(1, 1500, 1500)}, "done", 1500, {}},
        {"a total that shrinks below what was gathered", {page(1, 1000, 2500), page(1001, 1000, 1200)}, "done", 2000, {}},
        {"a reply without its result record", std::vector<std::string>(4, R"({"resCode":1,"resMessage":""})"), "ended", 2000, {"NetworkFailedMsg"}},
        {"a reply that is no record (the bridge's refusal as it came)", std::vector<std::string>(4, "<html>"), "ended", 2000, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        for (const auto& body : c.pages) web.QueueReply("/api/users", zmtest::ScriptedReply{200, body});
        EXPECT_EQ(Load(), c.outcome);
        EXPECT_EQ(vm->allUserList().size(), c.users);
        std::vector<std::string> messages;
        for (const auto& e : errors) messages.push_back(e.localizedDescription());
        EXPECT_EQ(messages, c.messages);
    }
}

}  // namespace
