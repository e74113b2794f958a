// The room search screen over the room list's view model (rooms put in place directly), with the
// sim behind the web bridge for what a share asks: the matching, the no-result label, the
// table's touches during an edit, joining and sharing from the results, and the navigation
// bar while the screen is on top.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/UIBGNavigationController.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/MeetingFront/RoomList/RoomSearchViewController.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/support/AppTestHarness.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

// The join road without the cores: the rooms a join started.
class Joins final : public MeetingListEnvironment {
public:
    std::vector<int64_t> rooms;
    bool isEnableInterNet() override { return NetworkConfigUtils::isEnableInterNet(); }
    bool isPaasOnlineReconnecting() override { return false; }
    bool bPublicLogin() override { return true; }
    void getCachedLoginParam(LoginParamObj*) override {}
    void saveLoginParam2Cache(LoginParamObj*) override {}
    void setMeetingStep(uint64_t) override {}
    void cancelStartup() override {}
    void startupSuccess() override {}
    void inputMeetingPassword(const std::string&) override {}
    bool openRoute(const std::string&) override { return true; }
    void reloginRoomList() override {}
    Signal<Unit> cancelMeetingSignal() override { return Signal<Unit>::never(); }
    Signal<Unit> fetchNetFeature() override { return Signal<Unit>::empty(); }
    Signal<int64_t> joinMeeting(int64_t roomId, const std::string&, bool, const std::optional<std::string>&) override {
        rooms.push_back(roomId);
        return Signal<int64_t>::never();
    }
};

std::shared_ptr<RoomListInfoViewModel> Room(int64_t id, const std::string& name) {
    auto info = std::make_shared<TagRoomInfoObj>();
    info->roomId = id;
    info->roomName = name;
    info->curUserCount = 1;
    info->maxUserCount = 10;
    return RoomListInfoViewModel::initWithRoomInfo(info);
}

class RoomSearch : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        goldenFolder = ZM_ROOMLIST_GOLDEN_DIR;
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
        service.resetServerAddrToDefault();  // the share's room query is the public service's
        joins = std::make_shared<Joins>();
        MeetingListEnvironment::install(joins);
        RoomListViewController::registerClasses();
        vm = ZMViewModel::create<RoomListViewModel>();
        vm->bindViewModel();
        home = make<UIViewController>();
        nav = make<UIBGNavigationController>(home);
        window->setRootViewController(nav);
        runUntilIdle();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        screen.reset();
        nav.reset();
        home.reset();
        runUntilIdle();
        vm.reset();
        MeetingListEnvironment::install(nullptr);
        zmtest::AppTestHarness::TearDown();
    }
    // The scene as the room list opens it.
    void Open() {
        auto board = UIStoryboard::storyboardWithName("RoomList");
        ASSERT_TRUE(board);
        screen = std::dynamic_pointer_cast<RoomSearchViewController>(board->instantiateViewControllerWithIdentifier("RoomSearchVC"));
        ASSERT_TRUE(screen);
        screen->viewModel = vm;
        nav->pushViewController(screen, true);
        advance(1000);
    }
    // The user edits the query to text.
    void Query(const std::string& text) {
        UISearchBar& bar = *screen->searchBar;
        ASSERT_TRUE(screen->shouldChangeTextInRange(bar, Utf16Range{0, 0}, text));
        EXPECT_FALSE(screen->tableView->isUserInteractionEnabled());
        bar.setText(text);
        screen->textDidChange(bar, text);
        EXPECT_TRUE(screen->tableView->isUserInteractionEnabled());
        runUntilIdle();
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        UITableView& t = *screen->tableView;
        for (long s = 0; s < screen->numberOfSections(t); ++s) {
            auto cell = std::dynamic_pointer_cast<RoomListCell>(screen->cellForRowAtIndexPath(t, {s, 0}));
            names.push_back(cell && cell->viewModel() ? cell->viewModel()->name() : "<none>");
        }
        return names;
    }
    std::vector<std::string> Bodies(const std::string& key) {
        std::string answer = sim.command("received web");
        if (answer.rfind("ok ", 0) == 0) answer = answer.substr(3);
        std::vector<std::string> out;
        if (auto list = Value::fromJson(answer))
            for (const Value& r : list->asArray())
                if (r["path"].asText() == "/api/" + key) out.push_back(r["body"].asText());
        return out;
    }

    std::shared_ptr<Joins> joins;
    std::shared_ptr<RoomListViewModel> vm;
    std::shared_ptr<UIViewController> home;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<RoomSearchViewController> screen;
};

TEST_F(RoomSearch, SetUpAndTheMatchingTable) {
    vm->setRoomsForTesting({Room(1, "Réunion Alpha"), Room(2, "BETA room"), Room(3, "alphabet"), Room(4, "Gamma")});
    Open();
    EXPECT_TRUE(screen->noResultLabel->isHidden());
    EXPECT_EQ(screen->noResultLabel->text(), ZMCommonString::getCommonStringByKey("noSearchResults"));
    EXPECT_EQ(screen->searchBar->placeholder(), ZMCommonString::getCommonStringByKey("search"));
    EXPECT_EQ(screen->view()->subviews().front().get(), screen->backView.get());
    EXPECT_FALSE(screen->isSearching());
    EXPECT_EQ(screen->numberOfSections(*screen->tableView), 0);
    struct Case {
        const char* query;
        std::vector<std::string> shown;
    } cases[] = {
        {"alpha", {"Réunion Alpha", "alphabet"}},  // case, list order
        {"REUNION", {"Réunion Alpha"}},            // accents
        {"eta r", {"BETA room"}},                  // inside the name
        {"mm", {"Gamma"}},
        {"a", {"Réunion Alpha", "BETA room", "alphabet", "Gamma"}},
    };
    for (const Case& c : cases) {
        Query(c.query);
        EXPECT_TRUE(screen->isSearching());
        EXPECT_EQ(Shown(), c.shown) << c.query;
        EXPECT_TRUE(screen->noResultLabel->isHidden()) << c.query;
    }
    EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableView, {0, 0}), 86);
    EXPECT_EQ(screen->heightForFooterInSection(*screen->tableView, 0), 10);
    // A past-the-results section gets a plain cell.
    EXPECT_EQ(screen->cellForRowAtIndexPath(*screen->tableView, {9, 0})->reuseIdentifier(), "emptyCellId");
}

TEST_F(RoomSearch, NoMatchShowsTheLabelAndAnEmptiedQueryKeepsIt) {
    vm->setRoomsForTesting({Room(1, "Alpha")});
    Open();
    Query("zzz");
    EXPECT_TRUE(screen->isSearching());
    EXPECT_EQ(screen->numberOfSections(*screen->tableView), 0);
    EXPECT_FALSE(screen->noResultLabel->isHidden());
    Query("");
    EXPECT_FALSE(screen->isSearching());
    EXPECT_EQ(screen->numberOfSections(*screen->tableView), 0);
    EXPECT_FALSE(screen->noResultLabel->isHidden());  // left as it was
    Query("alp");
    EXPECT_TRUE(screen->noResultLabel->isHidden());
    Query("");
    EXPECT_EQ(screen->numberOfSections(*screen->tableView), 0);
    EXPECT_EQ(screen->searchResultArray().size(), 1u);  // kept, not shown
    // The results are a snapshot: a reload changes them only at the next edit.
    Query("alp");
    vm->setRoomsForTesting({Room(1, "Alpha"), Room(2, "Alps")});
    EXPECT_EQ(Shown(), std::vector<std::string>{"Alpha"});
    Query("alps");
    EXPECT_EQ(Shown(), std::vector<std::string>{"Alps"});
}

TEST_F(RoomSearch, ResultsJoinAndTheSecondSharesItsOwnRoom) {
    vm->setRoomsForTesting({Room(701, "Other"), Room(702, "Alpha one"), Room(703, "Other two"), Room(704, "Alpha two")});
    Open();
    Query("alpha");
    ASSERT_EQ(Shown(), (std::vector<std::string>{"Alpha one", "Alpha two"}));
    // Row tap and the cell's join button both join the result.
    screen->didSelectRowAtIndexPath(*screen->tableView, {1, 0});
    ASSERT_TRUE(settle([&] { return !joins->rooms.empty(); }));
    EXPECT_EQ(joins->rooms, std::vector<int64_t>{704});
    vm->cancelJoinMeetingCommand()->execute(Unit());
    runUntilIdle();
    // The share of the second result asks for that room (its place in the whole list is 3).
    ASSERT_EQ(sim.command("web-answer INTERFACE_QUERY_MEETINGROOMINFO "
                          "{\"resCode\":1,\"resMessage\":\"success\",\"roomInfo\":{\"roomId\":704,\"roomName\":\"Alpha two\","
                          "\"curUserCount\":0,\"maxUserCount\":9,\"verifyMode\":\"3\",\"ifChairPwd\":\"0\",\"ifRoomPwd\":\"0\","
                          "\"userRight\":\"3\",\"nonRegUserAttendURL\":\"https://x/704\"}}"),
              "ok");
    advance(100);  // the table lays out its rows
    auto* cell = dynamic_cast<RoomListCell*>(screen->tableView->cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->viewModel());
    EXPECT_EQ(cell->viewModel()->name(), "Alpha two");
    UIButton dummy;
    screen->roomListCell_didClickedShareButton(*cell, dummy);
    ASSERT_TRUE(settle([&] { return !Bodies("INTERFACE_QUERY_MEETINGROOMINFO").empty(); }));
    EXPECT_EQ(Bodies("INTERFACE_QUERY_MEETINGROOMINFO").back(), "roomId=704");
    ASSERT_TRUE(settle([&] { return vm->shareUrl() == "https://x/704"; }));
    // A result that has left the list shares nothing.
    vm->setRoomsForTesting({Room(701, "Other")});
    const size_t asked = Bodies("INTERFACE_QUERY_MEETINGROOMINFO").size();
    screen->roomListCell_didClickedShareButton(*cell, dummy);
    advance(100);
    EXPECT_EQ(Bodies("INTERFACE_QUERY_MEETINGROOMINFO").size(), asked);
}

TEST_F(RoomSearch, OnMobileDataTheWarningComesBeforeTheJoin) {
    vm->setRoomsForTesting({Room(801, "Alpha")});
    UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, Value(int64_t(1)));
    reachability->setStatus(kReachabilityViaWWAN);
    Open();
    Query("alpha");
    screen->didSelectRowAtIndexPath(*screen->tableView, {0, 0});
    advance(500);
    EXPECT_TRUE(joins->rooms.empty());
    UIViewController* shown = screen->presentedViewController() ? screen->presentedViewController()
                                                                 : nav->presentedViewController();
    auto* alert = dynamic_cast<UIAlertController*>(shown);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), ZMCommonString::getCommonStringByKey("WiFiAndWWANEnterWithWWAN"));
    const UIAlertAction* video = nullptr;
    for (const auto& a : alert->actions())
        if (a->title() == ZMCommonString::getCommonStringByKey("RecieveVideo")) video = a.get();
    ASSERT_TRUE(video);
    ASSERT_TRUE(alert->pressAction(video));
    advance(1000);
    ASSERT_TRUE(settle([&] { return !joins->rooms.empty(); }));
    EXPECT_EQ(joins->rooms, std::vector<int64_t>{801});
    vm->cancelJoinMeetingCommand()->execute(Unit());
}

TEST_F(RoomSearch, TheBarIsHiddenOnTopAndBackForTheNextScreen) {
    vm->setRoomsForTesting({Room(1, "Alpha")});
    EXPECT_FALSE(nav->isNavigationBarHidden());
    Open();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    nav->pushViewController(make<UIViewController>(), true);
    advance(1000);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    nav->popViewController(true);
    advance(1000);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    Run("tap cancelButton");
    advance(1000);
    EXPECT_EQ(nav->topViewController(), home.get());
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(RoomSearch, PictureOfTheResults) {
    vm->setRoomsForTesting({Room(901, "Alpha one"), Room(902, "Beta"), Room(903, "Alpha two")});
    Open();
    Query("alpha");
    screen->hideKeyboard();
    advance(1000);
    expectPicture("room_search_results", 0.02);
}

}  // namespace
