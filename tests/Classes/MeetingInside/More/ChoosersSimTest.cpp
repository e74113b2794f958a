// The information page, the layout chooser and the two language choosers in a room of the fake
// meeting service: role texts and the invite button by right, login server and edition, the
// invite's link and its time-out, the room-name row's height, the online count, the tiles
// highlighted and confirmed with the layout the room server sees, and the receive language
// the room server gets from either chooser.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/TranslateEngineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceLoginHost.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/More/ConferenceInfoTableViewController.h"
#include "Classes/MeetingInside/More/MoreInvite.h"
#include "Classes/MeetingInside/More/ZMAudioTranslationViews.h"
#include "Classes/MeetingInside/More/ZMMoreSwitchLayoutView.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/MeetingInside/More/MoreFixture.h"

namespace {

using moretest::Text;
using moretest::Val;
using namespace zmplatform;


class Choosers : public moretest::MoreOnTheSim {
protected:
    void TearDown() override {
        more::setRoomQuery(nullptr);
        info.reset();
        nav.reset();
        MeetingFrontService::instance().loginInfoArray = savedServers;
        MeetingFrontService::instance().loginInfoDidChange();  // the web bridge's server predicate too
        SetEdition(savedEdition);
        moretest::MoreOnTheSim::TearDown();
    }
    void SetUp() override {
        moretest::MoreOnTheSim::SetUp();
        savedServers = MeetingFrontService::instance().loginInfoArray;
        savedEdition = Edition();
    }
    int32_t Edition() {
        ClientConfigObj config;
        if (auto adaptor = ConfDataContainerAdaptor::getInstance().config()) adaptor->ReadClientConfig(&config);
        return config.edition;
    }
    void SetEdition(int32_t edition) {
        ClientConfigObj config;
        auto adaptor = ConfDataContainerAdaptor::getInstance().config();
        if (!adaptor) return;
        adaptor->ReadClientConfig(&config);
        config.edition = edition;
        adaptor->WriteClientConfig(&config);
    }
    void PrivateServer(bool on) {
        auto& servers = MeetingFrontService::instance().loginInfoArray;
        servers = savedServers;
        if (on) {
            auto server = std::make_shared<ZMLoginServerInfo>();
            server->serverType = ZMLoginServerInfo::kTypePrivate;
            servers.push_back(server);
        }
    }
    void OpenInfo() {
        info = ConferenceInfoTableViewController::create();
        nav = make<UINavigationController>(info);
        show(nav);
        runUntilIdle();
    }
    // The overlay of that type over the key window (null when none).
    template <class View>
    std::shared_ptr<View> Overlay() {
        for (const auto& v : window->subviews())
            if (auto found = std::dynamic_pointer_cast<View>(v)) return found;
        return nullptr;
    }
    // The translation table of the room: these languages (code, text), in order.
    void Languages(const std::vector<std::pair<std::string, std::string>>& languages) {
        if (c.GetTranslateEngine()) c.GetTranslateEngine()->Release();
        c.InitTranslate(TranslateInfoMap(), true);
        ASSERT_TRUE(c.GetTranslateEngine());
        for (const auto& [code, text] : languages) c.GetTranslateEngine()->AddLanguage(TranslateLanguage{code, text});
    }
    void TapRow(UITableView* table, long row) {
        ASSERT_TRUE(table);
        auto delegate = table->tableDelegate();
        ASSERT_TRUE(delegate);
        delegate->didSelectRowAtIndexPath(*table, NSIndexPath{0, row});
        runUntilIdle();
    }
    void TouchOutside(UIView& overlay) {
        overlay.touchesBegan(UITouchSet(), UIEvent(window.get(), {}));
        runUntilIdle();
    }

    std::shared_ptr<ConferenceInfoTableViewController> info;
    std::shared_ptr<UINavigationController> nav;
    std::vector<std::shared_ptr<ZMLoginServerInfo>> savedServers;
    int32_t savedEdition = 1;
};

// ---- the information page ----

TEST_F(Choosers, InformationRowsRoleTextsAndTheInviteButton) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    struct Case {
        uint8_t right;
        bool privateServer;
        int32_t edition;
        const char* role;
        bool invite;
    };
    const std::vector<Case> cases = {
        {1, false, 1, "UserRightObservers", false}, {2, false, 1, "UserRightParticipant", false},
        {3, false, 1, "UserRightHost", true},       {3, true, 1, "UserRightHost", false},
        {3, false, 2, "UserRightHost", false},
    };
    c.GetCurrentRoomInfo().strRoomName = "Design review";
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.right) + (k.privateServer ? " private" : " public") + " edition " +
                     std::to_string(k.edition));
        SetLocalState(k.right, 0);
        PrivateServer(k.privateServer);
        SetEdition(k.edition);
        OpenInfo();
        ASSERT_EQ(4, info->tableView()->numberOfRowsInSection(0));
        const std::vector<std::string> titles = {info->rowTitle(0), info->rowTitle(1), info->rowTitle(2), info->rowTitle(3)};
        EXPECT_EQ((std::vector<std::string>{Text("meetingroomtheme"), Text("meetingroomid"), Text("onlinenum"), Text("myrole")}),
                  titles);
        EXPECT_EQ("Design review", info->rowValue(0));
        EXPECT_EQ(std::to_string(c.GetCurrentRoomInfo().dwRoomID), info->rowValue(1));
        EXPECT_EQ(Text(k.role), info->rowValue(3));
        auto* cell = dynamic_cast<MeetingInfoCell*>(info->tableView()->cellForRowAtIndexPath({0, 3}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(Text(k.role), cell->valueLabel()->text());
        EXPECT_EQ(k.invite, info->inviteItem() != nullptr);
        EXPECT_EQ(k.invite, info->navigationItem().rightBarButtonItem != nullptr);
        info.reset();
        nav.reset();
        show(nullptr);
    }
}

TEST_F(Choosers, ALongRoomNameGrowsTheFirstRowOnly) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    c.GetCurrentRoomInfo().strRoomName = "Short";
    OpenInfo();
    UITableView& t = *info->tableView();
    const CGFloat shortHeight = t.rectForRowAtIndexPath({0, 0}).size.height;
    const std::vector<std::pair<const char*, std::string>> names = {
        {"a long name", std::string(120, 'W')},
        {"10 KB", std::string(10 * 1024, 'x')},
        {"10 KB of three-byte characters", [] {
             std::string s;
             while (s.size() < 10 * 1024) s += "\xE4\xBC\x9A";  // U+4F1A
             return s;
         }()},
    };
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        c.GetCurrentRoomInfo().strRoomName = name;
        t.reloadData();
        t.layoutIfNeeded();
        const CGFloat h = t.rectForRowAtIndexPath({0, 0}).size.height;
        EXPECT_TRUE(std::isfinite(h));
        EXPECT_GT(h, shortHeight + 20);
        for (long r = 1; r < 4; ++r) EXPECT_EQ(44, t.rectForRowAtIndexPath({0, r}).size.height) << r;
        // The value wraps at characters, right-aligned.
        auto* cell = dynamic_cast<MeetingInfoCell*>(t.cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(0, cell->valueLabel()->numberOfLines());
        EXPECT_EQ(NSLineBreakMode::CharWrapping, cell->valueLabel()->lineBreakMode());
        EXPECT_EQ(NSTextAlignment::Right, cell->valueLabel()->textAlignment());
        EXPECT_EQ(h, ConferenceInfoTableViewController::roomNameRowHeight(name, t.bounds().size.width));
        // The row shows the name's start, cut before a character.
        const std::string shown = cell->valueLabel()->text();
        EXPECT_EQ(0u, name.rfind(shown, 0));
        EXPECT_LE(shown.size(), ConferenceInfoTableViewController::kMaxMeasuredNameBytes);
        EXPECT_GT(shown.size(), name.size() < 500 ? name.size() - 1 : size_t(500));
        if (shown.size() < name.size()) EXPECT_NE(0x80, static_cast<unsigned char>(name[shown.size()]) & 0xC0);
        EXPECT_EQ(name, info->rowValue(0));
    }
    c.GetCurrentRoomInfo().strRoomName = "";
    t.reloadData();
    EXPECT_EQ("", info->rowValue(0));
}

TEST_F(Choosers, TheOnlineCountFollowsTheParticipantListsNotice) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    UsersService::shareInstance().setCurrentUserNumber(3);
    OpenInfo();
    EXPECT_EQ("3", info->rowValue(2));
    UsersService::shareInstance().setCurrentUserNumber(5);
    info->refreshCurrentRoomOnlineCount(false);  // a reload alone keeps the count
    EXPECT_EQ("3", info->rowValue(2));
    NotificationCenter::defaultCenter().post(ConferenceInfoTableViewController::kOnlineCountNotification);
    runUntilIdle();
    EXPECT_EQ("5", info->rowValue(2));
    auto* cell = dynamic_cast<MeetingInfoCell*>(info->tableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ("5", cell->valueLabel()->text());
}

TEST_F(Choosers, TheInviteSharesTheUnregisteredLinkElseTheRegisteredOne) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    SetLocalState(3, 0);
    SetEdition(1);
    PrivateServer(false);
    struct Case {
        const char* reg;
        const char* nonReg;
        bool detail;
        const char* shared;  // "" no share sheet
    };
    const std::vector<Case> cases = {
        {"https://r.example/reg", "https://r.example/guest", true, "https://r.example/guest"},
        {"https://r.example/reg", "", true, "https://r.example/reg"},
        {"", "", true, ""},
        {"", "", false, ""},  // no network: no detail
    };
    // Written by the query on its background queue.
    std::mutex lock;
    std::vector<int32_t> asked;
    auto askedCount = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return asked.size();
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shared);
        // The room's detail as the web answers it, on the main thread.
        more::setRoomQuery([&asked, &lock, k](int32_t roomId, WebRequestBack<tagRoomDetailInfoObj> back, TimeOutBlock) -> int64_t {
            std::shared_ptr<tagRoomDetailInfoObj> detail;
            if (k.detail) {
                detail = std::make_shared<tagRoomDetailInfoObj>();
                detail->regUserAttendURL = k.reg;
                detail->nonRegUserAttendURL = k.nonReg;
            }
            DispatchQueue::main().async([back, detail] { back(7, detail); });
            // Counted once the answer is on the main queue, so that the test's wait for the
            // question also waits for the answer to be there.
            std::lock_guard<std::mutex> hold(lock);
            asked.push_back(roomId);
            return 7;
        });
        OpenInfo();
        ASSERT_TRUE(info->inviteItem());
        const size_t before = askedCount();
        info->invite();
        EXPECT_TRUE(ZMAppHUD::hud() && !ZMAppHUD::hud()->isHidden());
        ASSERT_TRUE(settle([&] { return askedCount() > before; }));
        advance(1000);  // the answer, the overlay's hiding, the sheet's coming
        EXPECT_TRUE(!ZMAppHUD::hud() || ZMAppHUD::hud()->isHidden() || !ZMAppHUD::hud()->superview());
        auto* sheet = dynamic_cast<UIActivityViewController*>(info->presentedViewController());
        EXPECT_EQ(*k.shared != 0, sheet != nullptr);
        if (sheet) {
            bool found = false;
            for (const auto& item : sheet->activityItems()) found = found || item.text == k.shared;
            EXPECT_TRUE(found);
            info->dismissViewController(false);
        }
        EXPECT_EQ("", Tip());
        info.reset();
        nav.reset();
        show(nullptr);
    }
    more::setRoomQuery(nullptr);
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(std::vector<int32_t>(cases.size(), int32_t(c.GetCurrentRoomInfo().dwRoomID)), asked);
}

TEST_F(Choosers, AnAnswerAfterThePageWentOnlyEndsTheOverlay) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    SetLocalState(3, 0);
    SetEdition(1);
    std::mutex lock;
    std::vector<WebRequestBack<tagRoomDetailInfoObj>> pending;
    std::vector<TimeOutBlock> timeOuts;
    more::setRoomQuery([&](int32_t, WebRequestBack<tagRoomDetailInfoObj> back, TimeOutBlock timedOut) -> int64_t {
        std::lock_guard<std::mutex> hold(lock);
        pending.push_back(std::move(back));
        timeOuts.push_back(std::move(timedOut));
        return 9;
    });
    OpenInfo();
    info->invite();
    ASSERT_TRUE(settle([&] {
        std::lock_guard<std::mutex> hold(lock);
        return !pending.empty();
    }));
    std::weak_ptr<ConferenceInfoTableViewController> gone = info;
    info.reset();
    nav.reset();
    show(make<UIViewController>());
    ParentViewController::forgetTopVC();  // the screen that appeared last is kept alive there
    EXPECT_TRUE(gone.expired());
    // The answer with a link, then its time-out as well: the overlay ends once, no sheet, no tip.
    auto detail = std::make_shared<tagRoomDetailInfoObj>();
    detail->nonRegUserAttendURL = "https://r.example/guest";
    pending.front()(9, detail);
    timeOuts.front()();
    advance(1000);
    EXPECT_TRUE(!ZMAppHUD::hud() || ZMAppHUD::hud()->isHidden() || !ZMAppHUD::hud()->superview());
    EXPECT_EQ("", Tip());
    EXPECT_EQ(nullptr, window->rootViewController()->presentedViewController());
}

TEST_F(Choosers, AnInviteThatTimesOutOrIsNeverSentEndsWithTheTip) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    SetLocalState(3, 0);
    SetEdition(1);
    // Held by the web: the query times out.
    ASSERT_EQ("ok", sim.command("web-hold INTERFACE_QUERY_MEETINGROOMINFO"));
    ASSERT_EQ("ok", sim.command("web-hold INTERFACE_QUERY_MEETINGROOMINFO_NEW"));
    OpenInfo();
    info->invite();
    settle([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ("", Tip());
    advance(16000);
    ASSERT_TRUE(settle([&] { return Tip() == Text("QueryMeetingInfoTimeOut"); })) << Tip();
    EXPECT_EQ(nullptr, info->presentedViewController());
    sim.command("web-release");
    // A private login server: the query is not sent.
    ZMAppHUD::reset();
    MeetingFrontService::instance().loginInfoArray = savedServers;
    auto server = std::make_shared<ZMLoginServerInfo>();
    server->serverType = ZMLoginServerInfo::kTypePrivate;
    MeetingFrontService::instance().loginInfoArray.push_back(server);
    MeetingFrontService::instance().loginInfoDidChange();
    info->invite();
    ASSERT_TRUE(settle([&] { return Tip() == Text("QueryMeetingInfoTimeOut"); })) << Tip();
}

class NotchedChoosers : public Choosers {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(NotchedChoosers, InLandscapeTheRowsAre59PointsIn) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    OpenInfo();
    for (bool landscape : {true, false}) {
        MeetingRoomService::current()->setIsLandscape(landscape);
        auto* cell = dynamic_cast<MeetingInfoCell*>(info->tableView()->cellForRowAtIndexPath({0, 1}));
        ASSERT_TRUE(cell);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(landscape ? 59 : 15, cell->edgeInset());
        EXPECT_EQ(landscape ? 59 : 15, cell->title()->frame().origin.x);
    }
}

// ---- the layout chooser ----

TEST_F(Choosers, TheLayoutChooserOpensOnTheModelsTile) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    show(make<UIViewController>());
    for (const auto& [layout, tile] : std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {2, 1}, {1, 2}, {7, 0}}) {
        MeetingRoomService::current()->layoutModel()->mainViewLayout.set(layout);
        auto chooser = ZMMoreSwitchLayoutView::showMoreSwitchLayoutView();
        ASSERT_TRUE(chooser);
        runUntilIdle();
        EXPECT_EQ(tile, chooser->selectIndex()) << layout;
        auto view = chooser->switchLayoutCView.lock();
        ASSERT_TRUE(view);
        ASSERT_EQ(3, view->numberOfItemsInSection(0));
        for (long i = 0; i < 3; ++i) {
            auto* cell = dynamic_cast<ZMMoreSwitchLayoutCCell*>(view->cellForItemAtIndexPath({0, i}));
            ASSERT_TRUE(cell) << i;
            EXPECT_EQ(i == tile, cell->isSelectedTile()) << i;
        }
        chooser->onCloseSwitchLayoutClicked();
        EXPECT_FALSE(Overlay<ZMMoreSwitchLayoutView>());
    }
}

TEST_F(Choosers, ConfirmingALayoutWritesItAndTheRoomSeesTheBroadcast) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    show(make<UIViewController>());
    auto room = MeetingRoomService::current();
    struct Case {
        long tile;
        int64_t layout;
        int32_t split;
    };
    const std::vector<Case> cases = {{0, 0, 1001}, {1, 2, 3}, {2, 1, 4}};
    // Closing, by the mark or a touch outside, writes nothing, whatever tile was tapped.
    for (bool byMark : {true, false}) {
        room->layoutModel()->mainViewLayout.set(0);
        auto chooser = ZMMoreSwitchLayoutView::showMoreSwitchLayoutView();
        ASSERT_TRUE(chooser);
        auto view = chooser->switchLayoutCView.lock();
        chooser->didSelectItemAtIndexPath(*view, {0, 2});
        EXPECT_EQ(2, chooser->selectIndex());
        if (byMark) chooser->onCloseSwitchLayoutClicked();
        else TouchOutside(*chooser);
        EXPECT_EQ(0, room->layoutModel()->mainViewLayout.get());
        EXPECT_FALSE(Overlay<ZMMoreSwitchLayoutView>());
    }
    // Without the layout right the layout is written and nothing broadcast; with it the room
    // server sees the split value in the second area.
    for (bool right : {false, true}) {
        RolePermissionManager::shared().setIsCanAutoLayout(right);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::to_string(k.tile) + (right ? " with the right" : " without"));
            room->layoutModel()->mainViewLayout.set(k.layout == 0 ? 1 : 0);
            runUntilIdle();
            const size_t before = Commands("6513").size();
            auto chooser = ZMMoreSwitchLayoutView::showMoreSwitchLayoutView();
            ASSERT_TRUE(chooser);
            chooser->didSelectItemAtIndexPath(*chooser->switchLayoutCView.lock(), {0, k.tile});
            auto sure = chooser->sureButton.lock();
            ASSERT_TRUE(sure);
            EXPECT_EQ("sureButton", sure->accessibilityIdentifier());
            sure->sendActionsForControlEvents(UIControlEventTouchUpInside);
            runUntilIdle();
            EXPECT_FALSE(Overlay<ZMMoreSwitchLayoutView>());
            EXPECT_EQ(k.layout, room->layoutModel()->mainViewLayout.get());
            EXPECT_EQ(k.split, room->roomWndModel()->splitArea->userData);
            if (!right) {
                settle([] { return false; }, std::chrono::milliseconds(200));
                EXPECT_EQ(before, Commands("6513").size());
                continue;
            }
            // The split value in the second area of the latest broadcast (the one the layout
            // set above sent may still be on its way).
            auto latestSplit = [&] {
                const auto sent = Commands("6513");
                if (sent.size() <= before) return std::string("<none>");
                const size_t second = sent.back().find("<DataArea><ID val=\"2\" />");
                return second == std::string::npos ? std::string("<none>") : Val(sent.back().substr(second), "UserData");
            };
            EXPECT_TRUE(settle([&] { return latestSplit() == std::to_string(k.split); })) << latestSplit();
        }
    }
}

// ---- the language choosers ----

TEST_F(Choosers, TheStartUpCardWritesTheFirstLanguageOrCancels) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    show(make<UIViewController>());
    // The app's start-up installed the card as the front service's chooser.
    Languages({{"en", "English"}, {"fr", "French"}, {"", "No code"}});
    FrontServiceLoginHost host(MeetingFrontService::instance());
    // "Ok" at once: the first language, whatever was chosen before.
    for (int round = 0; round < 2; ++round) {
        int selected = 0, dismissed = 0;
        const size_t before = CommandIds().size();
        host.showLanguageChooser([&] { ++selected; }, [&] { ++dismissed; });
        runUntilIdle();
        auto card = Overlay<ZMMainAudioTranslationView>();
        ASSERT_TRUE(card);
        EXPECT_EQ(0, card->selectIndex());
        ASSERT_EQ(3, card->tableView()->numberOfRowsInSection(0));
        if (round == 0) TapRow(card->tableView(), 1);  // "French" highlighted, then confirmed
        card->sureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        card->sureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // a second tap does nothing
        TouchOutside(*card);
        EXPECT_EQ(1, selected);
        EXPECT_EQ(0, dismissed);
        EXPECT_FALSE(Overlay<ZMMainAudioTranslationView>());
        ASSERT_TRUE(settle([&] { return CommandIds().size() > before; }));
        const std::string id = CommandIds().back();
        ASSERT_EQ("6540", id);
        EXPECT_EQ(std::to_string(local), Val(Commands(id).back(), "UserID"));
        EXPECT_EQ(round == 0 ? "fr" : "en", Val(Commands(id).back(), "Language"));
        EXPECT_EQ(round == 0 ? "fr" : "en", Me().strLanguage);
    }
    // A touch outside cancels and writes nothing.
    {
        int selected = 0, dismissed = 0;
        const size_t before = Commands("6540").size();
        host.showLanguageChooser([&] { ++selected; }, [&] { ++dismissed; });
        auto card = Overlay<ZMMainAudioTranslationView>();
        ASSERT_TRUE(card);
        TouchOutside(*card);
        card->sureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(0, selected);
        EXPECT_EQ(1, dismissed);
        EXPECT_FALSE(Overlay<ZMMainAudioTranslationView>());
        settle([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(before, Commands("6540").size()) << ::testing::PrintToString(Commands("6540"));
    }
    // A card taken away unanswered cancels too.
    {
        int selected = 0, dismissed = 0;
        host.showLanguageChooser([&] { ++selected; }, [&] { ++dismissed; });
        runUntilIdle();
        auto card = Overlay<ZMMainAudioTranslationView>();
        ASSERT_TRUE(card);
        card->removeFromSuperview();
        EXPECT_EQ(0, dismissed);
        card.reset();
        runUntilIdle();
        EXPECT_EQ(0, selected);
        EXPECT_EQ(1, dismissed);
    }
    // A language without a code and an empty list: "Ok" goes on, writing nothing.
    for (bool empty : {false, true}) {
        if (empty) Languages({});
        int selected = 0;
        const size_t before = Commands("6540").size();
        host.showLanguageChooser([&] { ++selected; }, [] {});
        runUntilIdle();
        auto card = Overlay<ZMMainAudioTranslationView>();
        ASSERT_TRUE(card);
        EXPECT_EQ(empty ? 0u : 3u, card->sourceArr().size());
        if (!empty) TapRow(card->tableView(), 2);
        card->sureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(1, selected);
        settle([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(before, Commands("6540").size()) << ::testing::PrintToString(Commands("6540"));
    }
}

TEST_F(Choosers, TheInMeetingSheetMarksTheCurrentLanguageAndWritesATap) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    show(make<UIViewController>());
    Languages({{"en", "English"}, {"fr", "French"}, {"de", "German"}});
    Me().strLanguage = "";
    struct Case {
        const char* current;
        long marked;
        long tapped;
        const char* written;
    };
    const std::vector<Case> cases = {{"", 0, 2, "de"}, {"de", 2, 1, "fr"}, {"xx", 0, 0, "en"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.current);
        Me().strLanguage = k.current;
        std::shared_ptr<TranslateLanguageObj> chosen;
        auto sheet = ZMMoreAudioTranslationSelectView::show();
        ASSERT_TRUE(sheet);
        sheet->selectHandler = [&](const std::shared_ptr<TranslateLanguageObj>& l) { chosen = l; };
        runUntilIdle();
        EXPECT_EQ(k.marked, sheet->markedRow());
        for (long r = 0; r < 3; ++r) {
            auto* cell = dynamic_cast<ZMAudioTranslationCell*>(sheet->tableView()->cellForRowAtIndexPath({0, r}));
            ASSERT_TRUE(cell);
            EXPECT_EQ(r != k.marked, cell->selectImagView.lock()->isHidden()) << r;
        }
        const size_t before = CommandIds().size();
        TapRow(sheet->tableView(), k.tapped);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(k.written, chosen->lan_code);
        EXPECT_FALSE(Overlay<ZMMoreAudioTranslationSelectView>());
        EXPECT_EQ(k.written, Me().strLanguage);
        ASSERT_TRUE(settle([&] { return CommandIds().size() > before; }));
        EXPECT_EQ(k.written, Val(Commands("6540").back(), "Language"));
    }
    // The close mark and a touch outside write nothing.
    for (bool byMark : {true, false}) {
        auto sheet = ZMMoreAudioTranslationSelectView::show();
        ASSERT_TRUE(sheet);
        bool called = false;
        sheet->selectHandler = [&](const std::shared_ptr<TranslateLanguageObj>&) { called = true; };
        const size_t before = CommandIds().size();
        if (byMark) sheet->dismissMoreAudioTranslationSelectView();
        else TouchOutside(*sheet);
        EXPECT_FALSE(Overlay<ZMMoreAudioTranslationSelectView>());
        settle([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(before, CommandIds().size());
        EXPECT_FALSE(called);
    }
}

}  // namespace
