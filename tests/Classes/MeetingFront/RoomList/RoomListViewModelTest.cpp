// The room list's view model against the fake meeting service, through the app's own start-up
// and web bridge: the room loads and their sizes, the search, the scheduled pages, share,
// delete, sign-out, relogin and the automatic start-up of a URL sign-in's room.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// The app's environment with the join's room start-up written down in place of running it.
class RecordedJoins final : public MeetingListEnvironment {
public:
    explicit RecordedJoins(std::shared_ptr<MeetingListEnvironment> app) : m_app(std::move(app)) {}
    struct Join {
        int64_t roomId;
        std::string nodeId;
    };
    std::vector<Join> joins;
    bool isEnableInterNet() override { return m_app->isEnableInterNet(); }
    bool isPaasOnlineReconnecting() override { return false; }
    bool bPublicLogin() override { return m_app->bPublicLogin(); }
    void getCachedLoginParam(LoginParamObj* p) override { m_app->getCachedLoginParam(p); }
    void saveLoginParam2Cache(LoginParamObj* p) override { m_app->saveLoginParam2Cache(p); }
    void setMeetingStep(uint64_t step) override { m_app->setMeetingStep(step); }
    void cancelStartup() override {}
    void startupSuccess() override {}
    void inputMeetingPassword(const std::string&) override {}
    bool openRoute(const std::string&) override { return true; }
    void reloginRoomList() override { ZMMeetingListModel::reloginRoomListIfAny(); }
    Signal<Unit> cancelMeetingSignal() override { return Signal<Unit>::never(); }
    Signal<Unit> fetchNetFeature() override { return Signal<Unit>::empty(); }
    Signal<int64_t> joinMeeting(int64_t roomId, const std::string& nodeId, bool, const std::optional<std::string>&) override {
        return Signal<int64_t>::create([this, roomId, nodeId](const Subscriber<int64_t>&) {
            joins.push_back({roomId, nodeId});
            return rx::Disposable();
        });
    }

private:
    std::shared_ptr<MeetingListEnvironment> m_app;
};

class RoomListLoad : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        // The sim is the user's private server; the account is signed in to its web service.
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        for (Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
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
        ASSERT_TRUE(settle([&] { return Count(Received(), "OAUTH_GET_TOKEN") == 1; })) << Received();
        LoginParamObj param;
        service.getCachedLoginParam(&param);
        param.strLastUserName = "alice";
        param.strUserPassword = "alice-pass";
        service.saveLoginParam2Cache(&param);

        RoomListViewModel::setEventSink([this](const std::string& e) { posted.push_back(e); });
        env = std::make_shared<RecordedJoins>(MeetingListEnvironment::app());
        MeetingListEnvironment::install(env);
        for (const char* name : {RoomListViewModel::kScheduleReloadNotification, RoomListViewModel::kInstantReloadNotification,
                                 RoomListViewModel::kLoginStyleChangeNotification,
                                 RoomListViewModel::kPrivateJoinNotification})
            m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, DispatchQueue(), [this, name](const Notification&) { notes.push_back(name); }));
        vm = ZMViewModel::create<RoomListViewModel>();
        m_errors = vm->errors().signal().subscribe([this](const Error& e) { shown.push_back(e); });
    }
    void TearDown() override {
        m_errors.dispose();
        m_observers.clear();
        NamedTimers::shared().cancel(RoomListViewModel::kReloginTimer);
        ZMMeetingListModel::setRoomListRelogin(nullptr);
        vm.reset();
        MeetingListEnvironment::install(nullptr);
        RoomListViewModel::setEventSink(nullptr);
        zmtest::AppTestHarness::TearDown();
    }

    struct Run {
        int values = 0;
        std::optional<Error> error;
        bool completed = false;
        bool ended() const { return completed || error.has_value(); }
    };
    template <class Command, class In>
    std::shared_ptr<Run> Execute(const std::shared_ptr<Command>& command, const In& input) {
        auto run = std::make_shared<Run>();
        command->execute(input).subscribe([run](const Unit&) { ++run->values; },
                                          [run](const Error& e) { run->error = e; }, [run] { run->completed = true; });
        return run;
    }
    // One room load of the given type, to its end.
    std::shared_ptr<Run> Load(int64_t type) {
        vm->reloadType = type;
        auto run = Execute(vm->loadRoomListCommand(), Unit());
        EXPECT_TRUE(settle([&] { return run->ended(); }));
        return run;
    }
    // n rooms r1..rn; room i has the users given by users(i).
    static std::string Rooms(int n, const std::function<int(int)>& users = [](int) { return 1; },
                             const std::function<std::string(int)>& name = nullptr) {
        std::string json = "[";
        for (int i = 1; i <= n; ++i) {
            if (i > 1) json += ",";
            json += "{\"roomId\":" + std::to_string(800 + i) + ",\"roomName\":\"" +
                    (name ? name(i) : "r" + std::to_string(i)) + "\",\"curUserCount\":" + std::to_string(users(i)) +
                    ",\"maxUserCount\":100,\"inviteCode\":\"" + std::to_string(800 + i) + "\"}";
        }
        return json + "]";
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& item : vm->dataSource()) names.push_back(item->name());
        return names;
    }
    std::string Received(const char* which = "web") { return sim.command(std::string("received ") + which); }
    // What the fake received as JSON items.
    std::vector<Value> Requests(const char* which) {
        std::string answer = Received(which);
        if (answer.rfind("ok ", 0) == 0) answer = answer.substr(3);
        std::vector<Value> out;
        if (auto list = Value::fromJson(answer))
            for (const Value& v : list->asArray()) out.push_back(v);
        return out;
    }
    // The sizes the room loads asked for, in order.
    std::vector<int> AskedSizes() {
        std::vector<int> sizes;
        for (const Value& r : Requests("web")) {
            if (r["path"].asText() != "/api/INTERFACE_QUERY_ALLMEETINGROOM") continue;
            const std::string body = r["body"].asText();
            const size_t at = body.find("pageSize=");
            sizes.push_back(at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 9));
        }
        return sizes;
    }
    int FrontLogins() {
        int n = 0;
        for (const Value& r : Requests("front"))
            if (r["id"].asInt() == 30000) ++n;
        return n;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    void UsePublicServer() {
        MeetingFrontService::instance().resetServerAddrToDefault();
        ASSERT_TRUE(MeetingFrontService::instance().bPublicLogin());
    }

    std::shared_ptr<RoomListViewModel> vm;
    std::shared_ptr<RecordedJoins> env;
    std::vector<std::string> posted;
    std::vector<std::string> notes;
    std::vector<Error> shown;

private:
    std::vector<NotificationToken> m_observers;
    rx::Disposable m_errors;
};

// The sizes asked: 15 more than the last load brought for a plain load (30 at first), as many
// for a refresh, 15 more for a next page; rooms come most occupied first.
TEST_F(RoomListLoad, RequestSizesAndOrder) {
    ASSERT_EQ(sim.command("rooms " + Rooms(20, [](int i) { return (i * 7) % 11; })), "ok");
    ASSERT_TRUE(Load(0)->completed);
    ASSERT_EQ(vm->dataSource().size(), 20u);
    for (size_t i = 1; i < vm->dataSource().size(); ++i)
        EXPECT_GE(vm->dataSource()[i - 1]->roomInfo()->curUserCount, vm->dataSource()[i]->roomInfo()->curUserCount);
    EXPECT_EQ(vm->joinRoomCount, 20);
    EXPECT_EQ(vm->canJoinRoomList().size(), 20u);
    ASSERT_TRUE(Load(1)->completed);
    ASSERT_TRUE(Load(2)->completed);
    ASSERT_TRUE(Load(0)->completed);
    EXPECT_EQ(AskedSizes(), (std::vector<int>{30, 20, 35, 35}));
    // Every item runs the view model's editor command.
    EXPECT_EQ(vm->dataSource()[0]->editorMeetingCommand(), vm->editorMeetingCommand());
}

// A next page sets isReloadAll unless exactly 15 more rooms came.
TEST_F(RoomListLoad, NextPageEndsUnlessFifteenMoreCame) {
    struct Case {
        int more;
        bool reloadAll;
    } cases[] = {{14, true}, {15, false}, {16, true}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        ASSERT_EQ(sim.command("rooms " + Rooms(20)), "ok");
        ASSERT_TRUE(Load(0)->completed);
        ASSERT_EQ(sim.command("rooms " + Rooms(20 + c.more)), "ok");
        vm->isReloadAll = !c.reloadAll;
        ASSERT_TRUE(Load(2)->completed);
        EXPECT_EQ(vm->isReloadAll, c.reloadAll);
        EXPECT_EQ(vm->dataSource().size(), static_cast<size_t>(20 + c.more));
    }
}

// On a private server a next page of 50 rooms or more sends one empty value and changes
// nothing; a plain load of as many is taken.
TEST_F(RoomListLoad, PrivateServerCapsTheNextPage) {
    ASSERT_EQ(sim.command("rooms " + Rooms(40)), "ok");
    ASSERT_TRUE(Load(0)->completed);
    ASSERT_EQ(sim.command("rooms " + Rooms(50)), "ok");
    auto run = Load(2);
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(run->values, 1);
    EXPECT_EQ(vm->dataSource().size(), 40u);
    EXPECT_EQ(vm->joinRoomCount, 40);
    run = Load(0);
    EXPECT_EQ(run->values, 0);
    EXPECT_EQ(vm->dataSource().size(), 50u);
}

// Without a network, after a time-out, with an answer that is no success and with a request
// the bridge does not take, the load ends and the last rooms are shown again.
TEST_F(RoomListLoad, FailedLoadsShowTheLastRooms) {
    ASSERT_EQ(sim.command("rooms " + Rooms(3)), "ok");
    ASSERT_TRUE(Load(0)->completed);
    const std::vector<std::string> last = Names();
    ASSERT_EQ(sim.command("rooms " + Rooms(9)), "ok");

    reachability->setStatus(kReachabilityNotReachable);
    vm->setSearchText("r1");  // the shown list differs from the loaded one
    ASSERT_EQ(Names(), std::vector<std::string>{"r1"});
    EXPECT_TRUE(Load(0)->completed);
    EXPECT_EQ(Names(), last);
    vm->setSearchText("");
    reachability->setStatus(kReachabilityViaWiFi);

    ASSERT_EQ(sim.command("web-hold INTERFACE_QUERY_ALLMEETINGROOM"), "ok");
    vm->reloadType = 0;
    auto run = Execute(vm->loadRoomListCommand(), Unit());
    ASSERT_TRUE(settle([&] { return AskedSizes().size() == 2; }));
    advance(15000 + 100);
    ASSERT_TRUE(settle([&] { return run->ended(); }));
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(Names(), last);
    ASSERT_EQ(sim.command("web-reset INTERFACE_QUERY_ALLMEETINGROOM"), "ok");
    ASSERT_EQ(sim.command("web-release"), "ok");

    ASSERT_EQ(sim.command("web-answer INTERFACE_QUERY_ALLMEETINGROOM {\"resCode\":0,\"resMessage\":\"busy\"}"), "ok");
    EXPECT_TRUE(Load(0)->completed);
    EXPECT_EQ(Names(), last);
    EXPECT_EQ(vm->joinRoomCount, 3);
    ASSERT_EQ(sim.command("web-reset INTERFACE_QUERY_ALLMEETINGROOM"), "ok");

    MeetingFrontManager::instance().exit();
    run = Execute(vm->loadRoomListCommand(), Unit());
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(Names(), last);
    EXPECT_TRUE(shown.empty());
}

// A large answer ends in bounded time: 20,000 rooms are loaded, sorted and searched. (An answer
// of 100,000 rooms is beyond the 8 MB the web client takes.)
TEST_F(RoomListLoad, LargeAnswers) {
    ASSERT_EQ(sim.command("rooms 20000", std::chrono::milliseconds(60000)), "ok");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Load(0)->completed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, zmtest::StretchedBound(std::chrono::seconds(30)));
    ASSERT_EQ(vm->dataSource().size(), 20000u);
    EXPECT_EQ(vm->dataSource().front()->roomInfo()->curUserCount, 96);
    EXPECT_EQ(vm->dataSource().back()->roomInfo()->curUserCount, 0);
    vm->setSearchText("R19999");
    EXPECT_EQ(Names(), std::vector<std::string>{"r19999"});
}

// The search ignores case and accents, anywhere in a name, in list order; a new load is
// filtered at once; an empty text shows every room. Binding posted "meeting_search" once.
TEST_F(RoomListLoad, SearchFiltersByFoldedName) {
    EXPECT_EQ(posted, std::vector<std::string>{"meeting_search"});
    const std::vector<std::string> names = {"Café Émile", "Board", "ÉCOLE CAFE", "cafeteria", "Cafe\xcc\x81 bis", ""};
    ASSERT_EQ(sim.command("rooms " + Rooms(6, [](int i) { return 10 - i; }, [&](int i) { return names[i - 1]; })), "ok");
    ASSERT_TRUE(Load(0)->completed);
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    } cases[] = {
        {"cafe", {"Café Émile", "ÉCOLE CAFE", "cafeteria", "Cafe\xcc\x81 bis"}},
        {"emile", {"Café Émile"}},
        {"école", {"ÉCOLE CAFE"}},
        {"xyz", {}},
        {"", names},
    };
    for (const Case& c : cases) {
        vm->setSearchText(c.text);
        EXPECT_EQ(Names(), c.shown) << c.text;
    }
    vm->setSearchText("board");
    ASSERT_EQ(sim.command("rooms " + Rooms(3, [](int) { return 1; }, [](int i) { return i == 2 ? "Boardroom" : "x"; })), "ok");
    ASSERT_TRUE(Load(0)->completed);
    EXPECT_EQ(Names(), std::vector<std::string>{"Boardroom"});
    EXPECT_EQ(vm->canJoinRoomList().size(), 3u);

    vm->setSearchBarState(1);
    vm->setSearchBarState(2);
    vm->setSearchBarState(0);
    EXPECT_EQ(posted, (std::vector<std::string>{"meeting_search", "meeting_search_ok", "meeting_search"}));
}

// Scheduled pages of 50: page 1 starts over, an empty page ends the paging, a short one not.
TEST_F(RoomListLoad, ScheduledPages) {
    std::string entries = "[";
    for (int i = 0; i < 52; ++i)
        entries += std::string(i ? "," : "") + "{\"roomId\":" + std::to_string(900 + i) + ",\"roomName\":\"s" +
                   std::to_string(i) + "\",\"hopeStartTime\":\"2026-03-03 09:00:00\",\"hopeEndTime\":\"2026-03-03 10:00:00\","
                   "\"inviteCode\":\"123456789\"}";
    ASSERT_EQ(sim.command("schedules " + entries + "]"), "ok");
    auto page = [&](int64_t n) {
        vm->pageCount = n;
        auto run = Execute(vm->loadPageScheduleMeetingCommand(), Unit());
        EXPECT_TRUE(settle([&] { return run->ended(); }));
        return run;
    };
    ASSERT_TRUE(page(1)->completed);
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 50u);
    ASSERT_TRUE(page(2)->completed);
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 52u);
    EXPECT_FALSE(vm->isLoadSchedulMeetingAll);
    ASSERT_EQ(vm->scheduleMeetingModelList().size(), 1u);
    ASSERT_TRUE(page(3)->completed);
    EXPECT_TRUE(vm->isLoadSchedulMeetingAll);
    ASSERT_TRUE(page(1)->completed);
    EXPECT_EQ(vm->allScheduleMeetingList().size(), 50u);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "kScheduleMeetingRoomListReload"), 4);
    const std::string asked = Received();
    EXPECT_EQ(Count(asked, "\\\"pageSize\\\":50"), 4) << asked;
}

// A failed page: code 697 with the server's text (or the connection text), the time-out text
// after 15 seconds; the error is shown and ends the load in flight; page 1 emptied the list.
TEST_F(RoomListLoad, ScheduledPageFailures) {
    ASSERT_EQ(sim.command("schedules [{\"roomId\":1,\"roomName\":\"a\",\"hopeStartTime\":\"2026-03-03 09:00:00\","
                          "\"hopeEndTime\":\"2026-03-03 10:00:00\",\"inviteCode\":\"1\"}]"),
              "ok");
    int cancels = 0;
    auto watch = vm->cancelLoadScheduleMeetingSubject().signal().subscribe([&](const Unit&) { ++cancels; });
    struct Case {
        const char* what;
        const char* control;
        bool timesOut;
        std::string text;
    } cases[] = {
        {"server text", "web-answer INTERFACE_MEETING_SCHEDULE_PAGE {\"resCode\":0,\"resMessage\":\"maintenance\"}", false,
         "maintenance"},
        {"no text", "web-fail INTERFACE_MEETING_SCHEDULE_PAGE", false, Text("serverConnectionFailedPleaseTryAgainLater")},
        {"time-out", "web-hold INTERFACE_MEETING_SCHEDULE_PAGE", true, Text("TimeOutHint")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm->pageCount = 1;
        auto ok = Execute(vm->loadPageScheduleMeetingCommand(), Unit());
        ASSERT_TRUE(settle([&] { return ok->ended(); }));
        ASSERT_EQ(vm->allScheduleMeetingList().size(), 1u);
        ASSERT_EQ(sim.command(c.control), "ok");
        shown.clear();
        cancels = 0;
        const int before = Count(Received(), "INTERFACE_MEETING_SCHEDULE_PAGE");
        auto run = Execute(vm->loadPageScheduleMeetingCommand(), Unit());
        if (c.timesOut) {
            ASSERT_TRUE(settle([&] { return Count(Received(), "INTERFACE_MEETING_SCHEDULE_PAGE") > before; }));
            advance(15000 + 100);
        }
        ASSERT_TRUE(settle([&] { return run->ended(); }));
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->domain(), "MeetingFrontErrorDomain");
        EXPECT_EQ(run->error->code(), 697);
        EXPECT_EQ(ZMError::messageType(*run->error), 0u);
        EXPECT_EQ(run->error->localizedDescription(), c.text);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(vm->allScheduleMeetingList().empty());
        EXPECT_FALSE(vm->loadPageScheduleMeetingCommand()->isExecuting());
        ASSERT_EQ(sim.command("web-reset INTERFACE_MEETING_SCHEDULE_PAGE"), "ok");
        ASSERT_EQ(sim.command("web-release"), "ok");
    }
}

// The error factory: an absent or empty message reads the connection text.
TEST(RoomListErrors, Factory) {
    struct Case {
        std::optional<std::string> message;
        uint64_t type;
        std::string text;
    } cases[] = {{std::nullopt, 0, Text("serverConnectionFailedPleaseTryAgainLater")},
                 {std::string(), 1, Text("serverConnectionFailedPleaseTryAgainLater")},
                 {std::string("late"), 2, "late"}};
    for (const Case& c : cases) {
        const Error e = RoomListViewModel::createErrorInfoWithMessage(c.message, c.type);
        EXPECT_EQ(e.domain(), "MeetingFrontErrorDomain");
        EXPECT_EQ(e.code(), 697);
        EXPECT_EQ(e.localizedDescription(), c.text);
        EXPECT_EQ(ZMError::messageType(e), c.type);
    }
}

// Share (public server): the link for unregistered users first, else the registered one; an
// index past the list or not a number completes without asking; a time-out is a tip.
TEST_F(RoomListLoad, ShareLinks) {
    UsePublicServer();
    ASSERT_EQ(sim.command("rooms " + Rooms(2)), "ok");
    ASSERT_TRUE(Load(0)->completed);
    auto detail = [](const char* nonReg, const char* reg) {
        return std::string("web-answer INTERFACE_QUERY_MEETINGROOMINFO {\"resCode\":1,\"resMessage\":\"success\",\"roomInfo\":{\"roomId\":801,"
                           "\"roomName\":\"r1\",\"curUserCount\":1,\"maxUserCount\":100,\"verifyMode\":\"1\",\"ifChairPwd\":\"0\","
                           "\"ifRoomPwd\":\"0\",\"userRight\":\"3\",\"nonRegUserAttendURL\":\"") +
               nonReg + "\",\"regUserAttendURL\":\"" + reg + "\"}}";
    };
    struct Case {
        const char* nonReg;
        const char* reg;
        const char* shared;
    } cases[] = {{"https://x/guest", "https://x/member", "https://x/guest"},
                 {"", "https://x/member", "https://x/member"},
                 {"", "", "https://x/member"}};  // no link: the last one stays
    for (const Case& c : cases) {
        ASSERT_EQ(sim.command(detail(c.nonReg, c.reg)), "ok");
        auto run = Execute(vm->shareMeetingCommand(), Value(0));
        ASSERT_TRUE(settle([&] { return run->ended(); }));
        EXPECT_TRUE(run->completed);
        EXPECT_EQ(vm->shareUrl(), c.shared);
    }
    const int asked = Count(Received(), "INTERFACE_QUERY_MEETINGROOMINFO");
    for (const Value& index : {Value(2), Value(-1), Value("0"), Value(), Value(0.5), Value(1e30), Value(-0.5)}) {
        auto run = Execute(vm->shareMeetingCommand(), index);
        EXPECT_TRUE(run->completed);
    }
    EXPECT_EQ(Count(Received(), "INTERFACE_QUERY_MEETINGROOMINFO"), asked);

    ASSERT_EQ(sim.command("web-hold INTERFACE_QUERY_MEETINGROOMINFO"), "ok");
    auto run = Execute(vm->shareMeetingCommand(), Value(1));
    ASSERT_TRUE(settle([&] { return Count(Received(), "INTERFACE_QUERY_MEETINGROOMINFO") > asked; }));
    advance(15000 + 100);
    ASSERT_TRUE(settle([&] { return run->ended(); }));
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->localizedDescription(), Text("QueryMeetingInfoTimeOut"));
    EXPECT_EQ(ZMError::messageType(*run->error), 1u);
    EXPECT_EQ(vm->shareUrl(), "https://x/member");
    ASSERT_EQ(sim.command("web-release"), "ok");
}

// Delete (public server): the answer is an overlay text ("deleted" or the server's) and the
// rooms are loaded again; a time-out ends silently; no network is a message box.
TEST_F(RoomListLoad, DeleteRooms) {
    UsePublicServer();
    ASSERT_EQ(sim.command("rooms " + Rooms(2)), "ok");
    ASSERT_TRUE(Load(0)->completed);
    struct Case {
        const char* answer;
        std::string text;
    } cases[] = {{"{\"resCode\":1,\"resMessage\":\"success\"}", Text("deleted")},
                 {"{\"resCode\":0,\"resMessage\":\"Room in use\"}", "Room in use"}};
    for (const Case& c : cases) {
        ASSERT_EQ(sim.command(std::string("web-answer INTERFACE_REMOVE_MEETINGROOM ") + c.answer), "ok");
        const size_t loads = AskedSizes().size();
        shown.clear();
        auto run = Execute(vm->deleteMeetingCommand(), Value(1));
        ASSERT_TRUE(settle([&] { return run->ended() && AskedSizes().size() == loads + 1; }));
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), c.text);
        EXPECT_EQ(ZMError::messageType(*run->error), 2u);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FALSE(vm->isLoading());
    }
    EXPECT_NE(Received().find("roomId=802"), std::string::npos);  // item 1: the second room

    ASSERT_EQ(sim.command("web-hold INTERFACE_REMOVE_MEETINGROOM"), "ok");
    shown.clear();
    const int asked = Count(Received(), "INTERFACE_REMOVE_MEETINGROOM");
    auto run = Execute(vm->deleteMeetingCommand(), Value(0));
    ASSERT_TRUE(settle([&] { return Count(Received(), "INTERFACE_REMOVE_MEETINGROOM") > asked; }));
    advance(15000 + 100);
    ASSERT_TRUE(settle([&] { return run->ended(); }));
    EXPECT_TRUE(run->completed);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(sim.command("web-release"), "ok");

    reachability->setStatus(kReachabilityNotReachable);
    run = Execute(vm->deleteMeetingCommand(), Value(0));
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->localizedDescription(), Text("noInternetTip"));
    EXPECT_EQ(ZMError::messageType(*run->error), 0u);
}

// The editor opens the room editor's route with the transfer text; an existing room needs the
// network and marks isEditMeetingRoom; a text that does not parse opens the create mode.
TEST_F(RoomListLoad, EditorRoutes) {
    std::vector<std::string> routed;
    URLRouter::globalRoutes().removeAllRoutes();
    ASSERT_TRUE(URLRouter::globalRoutes().addRoute("/push/:storyboard/:identifier/:viewModel/:data",
                                                   [&](const URLRouter::Parameters& p) {
                                                       routed.push_back(p.at("storyboard") + "|" + p.at("data"));
                                                       return true;
                                                   }));
    struct Case {
        const char* transfer;
        bool edits;
    } cases[] = {{"(editType:1,roomID:801)", true}, {"(editType:0)", false}, {"(editType:", false}};
    for (const Case& c : cases) {
        vm->isEditMeetingRoom = false;
        auto run = Execute(vm->editorMeetingCommand(), std::string(c.transfer));
        EXPECT_TRUE(run->completed) << c.transfer;
        EXPECT_EQ(vm->isEditMeetingRoom, c.edits) << c.transfer;
        ASSERT_FALSE(routed.empty());
        EXPECT_EQ(routed.back(), std::string("RoomList|") + c.transfer);
    }
    reachability->setStatus(kReachabilityNotReachable);
    routed.clear();
    auto run = Execute(vm->editorMeetingCommand(), std::string("(editType:1,roomID:801)"));
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->localizedDescription(), Text("noInternetTip"));
    EXPECT_TRUE(routed.empty());
    run = Execute(vm->editorMeetingCommand(), std::string("(editType:0)"));
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(routed.size(), 1u);
}

// Sign-out: a number (or the text "1") keeps a join in progress, nothing cancels it; the
// stored names are cleared, the app is signed out and the sign-in screens are the root.
TEST_F(RoomListLoad, SignOut) {
    int cancels = 0;
    auto watch = vm->cancelJoinMeetingCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++cancels; });
    struct Case {
        Value input;
        int cancels;
    } cases[] = {{Value(1), 0}, {Value(0), 0}, {Value("1"), 0}, {Value(), 1}, {Value("x"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toJson().value_or("?"));
        AppDelegateFlags::shared()->isLogOut = false;
        UserDefaults::standard().set(RoomListViewModel::kLastUserNameKey, Value("alice"));
        UserDefaults::standard().set(RoomListViewModel::kLastLoginUserIDKey, Value("7"));
        app().window()->setRootViewController(make<UIViewController>());
        cancels = 0;
        auto run = Execute(vm->loginOutCommand(), c.input);
        EXPECT_TRUE(run->completed);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_TRUE(AppDelegateFlags::shared()->isLogOut);
        EXPECT_EQ(UserDefaults::standard().text(RoomListViewModel::kLastUserNameKey), "");
        EXPECT_EQ(UserDefaults::standard().text(RoomListViewModel::kLastLoginUserIDKey), "");
        EXPECT_EQ(app().window()->rootViewController(), app().loginRootViewController());
    }
}

// Relogin on the public server only rewrites the cached login parameters.
TEST_F(RoomListLoad, PublicReloginRewritesTheCache) {
    UsePublicServer();
    LoginParamObj param;
    MeetingFrontService::instance().getCachedLoginParam(&param);
    param.bLoginWithUnRegister = true;
    param.nUserLoginType = 2;
    MeetingFrontService::instance().saveLoginParam2Cache(&param);
    const int logins = FrontLogins();
    vm->relogin();
    settle([] { return false; }, std::chrono::milliseconds(100));
    MeetingFrontService::instance().getCachedLoginParam(&param);
    EXPECT_FALSE(param.bLoginWithUnRegister);
    EXPECT_EQ(param.nUserLoginType, 1);
    EXPECT_EQ(FrontLogins(), logins);
    EXPECT_FALSE(NamedTimers::shared().isRunning(RoomListViewModel::kReloginTimer));
}

// A private relogin that succeeds clears isRelogin, loads the rooms and tells a waiting call.
TEST_F(RoomListLoad, PrivateReloginSucceeds) {
    vm->isRelogin = true;
    const size_t loads = AskedSizes().size();
    const int logins = FrontLogins();
    vm->relogin();
    EXPECT_TRUE(NamedTimers::shared().isRunning(RoomListViewModel::kReloginTimer));
    ASSERT_TRUE(settle([&] { return !vm->isRelogin && AskedSizes().size() == loads + 1; }));
    EXPECT_EQ(FrontLogins(), logins + 1);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "callOnMeetingPrivateJoinMeeting"), 1);
    EXPECT_FALSE(NamedTimers::shared().isRunning(RoomListViewModel::kReloginTimer));
    EXPECT_FALSE(AppDelegateFlags::shared()->isLogOut);
}

// A relogin that fails, or gets no answer in 15 seconds, posts "ServerLoginStyleChange", signs
// out and shows the alert; the sign-out's cancelled join (which asks for a relogin) does not
// start another sign-in.
TEST_F(RoomListLoad, PrivateReloginFails) {
    std::weak_ptr<RoomListViewModel> weak = vm;
    ZMMeetingListModel::setRoomListRelogin([weak] {
        if (auto live = weak.lock()) live->relogin();
    });
    int cancels = 0;
    auto watch = vm->cancelJoinMeetingCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++cancels; });
    struct Case {
        const char* control;
        bool timesOut;
        int cancels;  // the failure's sign-out cancels a join, the time-out's keeps it
    } cases[] = {{"front-login 6145", false, 1}, {"front-login silent", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(sim.command(c.control), "ok");
        AppDelegateFlags::shared()->isLogOut = false;
        notes.clear();
        cancels = 0;
        const int logins = FrontLogins();
        vm->relogin();
        ASSERT_TRUE(settle([&] { return FrontLogins() == logins + 1; }));
        if (c.timesOut) advance(RoomListViewModel::kReloginTimeoutMs + 100);
        ASSERT_TRUE(settle([&] { return AppDelegateFlags::shared()->isLogOut; }));
        settle([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(notes, std::vector<std::string>{"ServerLoginStyleChange"});
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(FrontLogins(), logins + 1);
        EXPECT_FALSE(NamedTimers::shared().isRunning(RoomListViewModel::kReloginTimer));
        auto* alert = dynamic_cast<UIAlertController*>(app().loginRootViewController()->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), Text("theNetworkIsAbnormalPleaseCheckAndTryAgain"));
        app().loginRootViewController()->dismissViewController(false);
        runUntilIdle();
        ASSERT_EQ(sim.command("front-login ok"), "ok");
    }
}

// A sign-out while a relogin waits for its answer (the user's, or the app shell's before a URL
// sign-in) ends that relogin: its 15 seconds running out later do not sign the next session
// out, post "ServerLoginStyleChange" or show the failure alert.
TEST_F(RoomListLoad, SignOutEndsAPendingRelogin) {
    ASSERT_EQ(sim.command("front-login silent"), "ok");
    const int logins = FrontLogins();
    vm->relogin();
    ASSERT_TRUE(settle([&] { return FrontLogins() == logins + 1; }));
    ASSERT_TRUE(Execute(vm->loginOutCommand(), Value(1))->completed);
    // The next sign-in is under way on the sign-in screens.
    AppDelegateFlags::shared()->isLogOut = false;
    app().window()->setRootViewController(make<UIViewController>());
    auto next = app().window()->rootViewController();
    advance(RoomListViewModel::kReloginTimeoutMs + 100);
    settle([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(AppDelegateFlags::shared()->isLogOut);
    EXPECT_EQ(app().window()->rootViewController(), next);
    EXPECT_FALSE(next->presentedViewController());
    EXPECT_FALSE(app().loginRootViewController()->presentedViewController());
    ASSERT_EQ(sim.command("front-login ok"), "ok");
}

// After a URL sign-in that named a room, the first load that lists it joins it once; a room
// not listed is joined by number; nothing while in a room or without the sign-in's step.
TEST_F(RoomListLoad, AutomaticStartUp) {
    MeetingFrontService& service = MeetingFrontService::instance();
    auto named = [&](uint64_t room, bool byUrl) {
        LoginParamObj param;
        service.getCachedLoginParam(&param);
        param.dwLoginRoomID = room;
        service.saveLoginParam2Cache(&param);
        service.currentInfo()->meetingStep = ZMLoginServerInfo::kStepInMeeting;
        service.bLoginByURL = byUrl;
    };
    ASSERT_EQ(sim.command("rooms " + Rooms(3)), "ok");
    struct Case {
        const char* what;
        uint64_t room;
        bool byUrl;
        bool inRoom;
        uint64_t step;
        std::vector<int64_t> joined;
        std::vector<std::string> nodes;
    } cases[] = {
        {"listed", 802, false, false, 2, {802}, {"1"}},
        {"not listed, URL", 555, true, false, 2, {555}, {""}},
        {"not listed, no URL", 555, false, false, 2, {}, {}},
        {"in a room", 802, true, true, 2, {}, {}},
        {"signed in only", 802, true, false, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm = ZMViewModel::create<RoomListViewModel>();
        env->joins.clear();
        named(c.room, c.byUrl);
        service.currentInfo()->meetingStep = c.step;
        AppDelegateFlags::shared()->isOnMeetingRoom = c.inRoom;
        ASSERT_TRUE(Load(0)->completed);
        ASSERT_TRUE(Load(0)->completed);
        settle([&] { return env->joins.size() > c.joined.size(); }, std::chrono::milliseconds(300));
        std::vector<int64_t> joined;
        std::vector<std::string> nodes;
        for (const auto& j : env->joins) {
            joined.push_back(j.roomId);
            nodes.push_back(j.nodeId);
        }
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(nodes, c.nodes);
        vm->cancelJoinMeetingCommand()->execute(Unit());
        AppDelegateFlags::shared()->isOnMeetingRoom = false;
    }
}

// An appearance loads the rooms, page 1 of the schedules and the instant meetings.
TEST_F(RoomListLoad, AppearanceLoadsTheLists) {
    ASSERT_EQ(sim.command("rooms " + Rooms(4)), "ok");
    vm->pageCount = 3;
    vm->willAppearSignal().sendNext(Unit());
    ASSERT_TRUE(settle([&] {
        return vm->dataSource().size() == 4 && std::count(notes.begin(), notes.end(), "kInstantMeetingRoomListReload") == 1 &&
               std::count(notes.begin(), notes.end(), "kScheduleMeetingRoomListReload") == 1;
    }));
    EXPECT_EQ(vm->pageCount, 1);
    EXPECT_TRUE(vm->isLoading());
    // The second load of the appearance is refused while the first runs.
    EXPECT_EQ(AskedSizes().size(), 1u);
    const std::string asked = Received();
    EXPECT_EQ(Count(asked, "INTERFACE_MEETING_FUNCTION"), 1) << asked;
    EXPECT_EQ(Count(asked, "INTERFACE_INSTANT_MEETING"), 1) << asked;
}

}  // namespace

namespace {

// The app's start-up registers the view model for the router, which makes it bound.
TEST_F(RoomListLoad, TheRouterMakesIt) {
    auto made = ClassRegistry::shared().makeAs<ZMViewModel>("RoomListViewModel");
    auto list = std::dynamic_pointer_cast<RoomListViewModel>(made);
    ASSERT_TRUE(list);
    list->initialize();
    EXPECT_TRUE(list->loadRoomListCommand());
    EXPECT_TRUE(list->loginOutCommand());
}

}  // namespace
