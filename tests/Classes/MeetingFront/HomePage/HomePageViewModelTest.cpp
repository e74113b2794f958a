// The home page's view model against the fake meeting service, through the app's own start-up
// and web bridge: paging of the week's scheduled meetings, failures, and the reload on
// appearance. Day keys in UTC+8.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingFront/HomePage/ZMHomePageViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/router/URLRouter.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Unit;

namespace {

class HomePageLoad : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_tz = old;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        // The front service's stages start dispatch workers, which live for the process: all
        // are started before the fixture counts the threads.
        ASSERT_TRUE(startDispatchPool());
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        // The sim is the user's private server: what signing in learnt (the entrance
        // configuration, the web service's addresses) and the account signed in.
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        for (rx::Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            bool ready = false;
            std::optional<Error> failed;
            auto watch = stage.subscribe(nullptr, [&](const Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        int signedIn = 0;
        ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                             [&](uint32_t, bool, int64_t) { ++signedIn; }),
                  0);
        ASSERT_TRUE(settle([&] { return signedIn == 1; }));
        // On a private server the sign-in answers from the front server's log-in: its token
        // request may reach the sim later, and a test comparing what the sim received must not
        // take it for its own.
        ASSERT_TRUE(settle([&] { return Count(Received(), "OAUTH_GET_TOKEN") == 1; })) << Received();
        m_reloads = NotificationCenter::defaultCenter().addObserver(
            ZMHomePageViewModel::kReloadNotification, nullptr, DispatchQueue(), [this](const Notification&) { ++posts; });
        vm = ZMViewModel::create<ZMHomePageViewModel>();
        m_errors = vm->errors().signal().subscribe([this](const Error& e) { shownErrors.push_back(e); });
    }
    void TearDown() override {
        m_errors.dispose();
        m_reloads.reset();
        vm.reset();
        zmtest::AppTestHarness::TearDown();
        if (m_hadTz) ::setenv("TZ", m_tz.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

    struct LoadRun {
        std::optional<Error> error;
        bool completed = false;
        bool ended() const { return completed || error.has_value(); }
    };
    std::shared_ptr<LoadRun> Load(int64_t page) {
        vm->pageCount = page;
        auto run = std::make_shared<LoadRun>();
        vm->loadAllScheduleMeetingCommand()->execute(Unit()).subscribe(
            nullptr, [run](const Error& e) { run->error = e; }, [run] { run->completed = true; });
        return run;
    }
    bool Loaded(int64_t page) {
        auto run = Load(page);
        return settle([&] { return run->ended(); }) && run->completed;
    }
    // n schedule entries as the web service gives them.
    static std::string Entries(const std::vector<std::pair<std::string, std::string>>& startAndName) {
        std::string json = "[";
        int id = 1;
        for (const auto& [start, name] : startAndName) {
            if (json.size() > 1) json += ",";
            json += "{\"roomId\":" + std::to_string(900 + id++) + ",\"roomName\":\"" + name + "\",\"hopeStartTime\":\"" +
                    start + "\",\"hopeEndTime\":\"" + start + "\",\"inviteCode\":\"123456789\"}";
        }
        return json + "]";
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& day : vm->scheduleMeetingModelList()) {
            std::string line = day->dateStr.substr(0, 10) + ":";
            for (const auto& m : day->schedulModelArr) line += " " + m->roomName;
            lines.push_back(line);
        }
        return lines;
    }
    std::string Received() { return sim.command("received web"); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }

    std::shared_ptr<ZMHomePageViewModel> vm;
    int posts = 0;
    std::vector<Error> shownErrors;

private:
    bool m_hadTz = false;
    std::string m_tz;
    NotificationToken m_reloads;
    rx::Disposable m_errors;
};

// Pages of 50 until an empty one: a short page does not end the paging, and two meetings of
// one day that come on different pages share a section in the order they came.
TEST_F(HomePageLoad, PagesUntilAnEmptyPage) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 49; ++i) entries.push_back({"2026-03-03 09:00:00", "m" + std::to_string(i)});
    entries.push_back({"2026-03-05 18:00:00", "late"});   // the last of page 1
    entries.push_back({"2026-03-05 08:00:00", "early"});  // page 2, earlier that day
    ASSERT_EQ(sim.command("schedules " + Entries(entries)), "ok");

    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 50u);
    EXPECT_FALSE(vm->isLoadInWeekSchedulMeetingAll);
    EXPECT_EQ(posts, 1);
    ASSERT_TRUE(Loaded(2));
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 51u);
    EXPECT_FALSE(vm->isLoadInWeekSchedulMeetingAll);  // one entry: a short page, not the end
    ASSERT_EQ(vm->scheduleMeetingModelList().size(), 2u);
    EXPECT_EQ(Lines()[1], "2026-03-05: late early");
    EXPECT_EQ(vm->scheduleMeetingModelList()[0]->schedulModelArr.size(), 49u);
    ASSERT_TRUE(Loaded(3));
    EXPECT_TRUE(vm->isLoadInWeekSchedulMeetingAll);
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 51u);
    EXPECT_EQ(posts, 3);
    // What was asked for: the next seven days, 50 a page, pages 1 to 3, no name filter.
    const std::string asked = Received();
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(Count(asked, "\\\"currentPage\\\":" + std::to_string(page)), 1) << page << asked;
    EXPECT_EQ(Count(asked, "\\\"pageSize\\\":50"), 3) << asked;
    EXPECT_EQ(Count(asked, "\\\"recentDays\\\":7"), 3) << asked;

    // A reload from page 1 starts the list over.
    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 50u);
}

TEST_F(HomePageLoad, AnEmptyFirstPageEndsThePaging) {
    ASSERT_EQ(sim.command("schedules []"), "ok");
    ASSERT_TRUE(Loaded(1));
    EXPECT_TRUE(vm->isLoadInWeekSchedulMeetingAll);
    EXPECT_TRUE(vm->scheduleMeetingModelList().empty());
    EXPECT_TRUE(vm->allScheduleMeetingList().empty());
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(shownErrors.empty());
}

// A failed page: an error of the home page (687, a message box) that the screen is shown; the
// sections shown before stay; a failed page 1 has emptied the flat list; the page number stays.
TEST_F(HomePageLoad, AFailedPageKeepsTheShownSections) {
    ASSERT_EQ(sim.command("schedules " + Entries({{"2026-03-03 09:00:00", "a"}, {"2026-03-04 09:00:00", "b"}})), "ok");
    ASSERT_TRUE(Loaded(1));
    const std::vector<std::string> shown = Lines();
    ASSERT_EQ(shown.size(), 2u);

    struct Case {
        const char* what;
        const char* control;
        bool timesOut;
        int postsAfter;     // the web answer posts; a time-out has no answer to post
        const char* shown;  // the text of the message box
    } cases[] = {
        // The failed answer carries no message of its own.
        {"server error", "web-fail INTERFACE_MEETING_SCHEDULE_PAGE", false, 1, "NetworkFailedMsg"},
        {"no answer in time", "web-hold INTERFACE_MEETING_SCHEDULE_PAGE", true, 0, "TimeOutHint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sim.command(c.control), "ok");
        posts = 0;
        shownErrors.clear();
        auto run = Load(1);
        if (c.timesOut) {
            ASSERT_TRUE(settle([&] { return Count(Received(), "INTERFACE_MEETING_SCHEDULE_PAGE") >= 2; }));
            advance(15000 + 100);
        }
        ASSERT_TRUE(settle([&] { return run->ended(); }));
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->domain(), "MeetingFrontErrorDomain");
        EXPECT_EQ(run->error->code(), 687);
        EXPECT_EQ(ZMError::messageType(*run->error), 0u);
        EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey(c.shown));
        EXPECT_EQ(posts, c.postsAfter);
        ASSERT_EQ(shownErrors.size(), 1u);
        EXPECT_EQ(shownErrors[0], *run->error);
        EXPECT_TRUE(vm->allScheduleMeetingList().empty());
        EXPECT_EQ(Lines(), shown);
        EXPECT_EQ(vm->pageCount, 1);
        ASSERT_EQ(sim.command("web-reset INTERFACE_MEETING_SCHEDULE_PAGE"), "ok");
        ASSERT_EQ(sim.command("web-release"), "ok");
        settle([] { return false; }, std::chrono::milliseconds(50));
    }
}

// Without a network the load fails at once and asks the web service nothing.
TEST_F(HomePageLoad, NoNetworkAsksNothing) {
    reachability->setStatus(kReachabilityNotReachable);
    const std::string before = Received();
    auto run = Load(1);
    ASSERT_TRUE(settle([&] { return run->ended(); }));
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey("noInternetTip"));
    EXPECT_EQ(Received(), before);
    EXPECT_EQ(posts, 0);
}

// A page the web bridge does not take (its client has stopped) gets neither an answer nor a
// time-out: the load ends at once with the network-failure text instead of running for ever.
TEST_F(HomePageLoad, APageTheBridgeRefusesEndsTheLoad) {
    MeetingFrontManager::instance().exit();
    auto run = Load(1);
    ASSERT_TRUE(run->ended());
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->code(), 687);
    EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey("NetworkFailedMsg"));
    EXPECT_FALSE(vm->loadAllScheduleMeetingCommand()->isExecuting());
}

// Each appearance refreshes the user's function switches and loads from page 1.
TEST_F(HomePageLoad, AppearanceReloadsFromTheFirstPage) {
    ASSERT_EQ(sim.command("schedules " + Entries({{"2026-03-03 09:00:00", "a"}})), "ok");
    MeetingFrontService::instance().myUserFunctionObj.reset();
    vm->pageCount = 4;
    vm->willAppearSignal().sendNext(Unit());
    ASSERT_TRUE(settle([&] { return posts == 1 && MeetingFrontService::instance().myUserFunctionObj != nullptr; }));
    EXPECT_EQ(vm->pageCount, 1);
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 1u);
    const std::string asked = Received();
    EXPECT_EQ(Count(asked, "INTERFACE_MEETING_FUNCTION"), 1) << asked;
    EXPECT_EQ(Count(asked, "\\\"currentPage\\\":1"), 1) << asked;
}

// The join command of the home page opens the join-by-room-number screen and is done.
TEST_F(HomePageLoad, Go2JoinOpensTheJoinScreen) {
    std::vector<std::string> pushed;
    URLRouter::globalRoutes().removeAllRoutes();
    ASSERT_TRUE(URLRouter::globalRoutes().addRoute("/push/:viewModel", [&](const URLRouter::Parameters& p) {
        pushed.push_back(p.at("viewModel"));
        return true;
    }));
    bool completed = false;
    vm->go2JoinMeetingCommand()->execute(Unit()).subscribe(nullptr, nullptr, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(pushed, std::vector<std::string>{"KALDOJoinMeetingViewModel"});
    EXPECT_FALSE(vm->go2JoinMeetingCommand()->isExecuting());
}

}  // namespace
