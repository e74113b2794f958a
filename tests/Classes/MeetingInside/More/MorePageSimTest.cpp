// The More page in a room of the fake meeting service: its rows by the local user's rights,
// the presenter button and the administrator flows as the room server receives them, the
// switch rows with the settings they store, and the room's record notices.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/App/ZMRouter.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/More/ConferenceInfoTableViewController.h"
#include "Classes/MeetingInside/More/MoreTableViewController.h"
#include "Classes/MeetingInside/More/ZMMoreCustomizedCell.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIViewController.h"
#include "tests/Classes/MeetingInside/More/MoreFixture.h"

namespace {

using moretest::Text;
using moretest::Val;
using zmplatform::UIAlertController;

class MorePage : public moretest::MoreOnTheSim {
protected:
    void TearDown() override {
        MoreTableViewController::setEventSink(nullptr);
        page.reset();
        nav.reset();
        MeetingFrontService::instance().ZBPAccessStr.clear();
        ConfigChannelAdapter::getInstance().set("zbp.login.enable", "0");
        AppDelegateFlags::shared()->isLogOut = true;
        moretest::MoreOnTheSim::TearDown();
    }
    void SetUp() override {
        moretest::MoreOnTheSim::SetUp();
        MoreTableViewController::setEventSink([this](const std::string& e) { posted.push_back(e); });
    }
    void Open() {
        page = MoreTableViewController::create();
        nav = zmplatform::make<zmplatform::UINavigationController>(page);
        show(nav);
        runUntilIdle();
    }
    // The rows' texts, group by group.
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> out;
        for (const auto& group : page->dataSource()) {
            out.emplace_back();
            for (const auto& row : group) out.back().push_back(row.text);
        }
        return out;
    }
    std::shared_ptr<MoreTableViewController> page;
    std::shared_ptr<zmplatform::UINavigationController> nav;
    std::vector<std::string> posted;
};


TEST_F(MorePage, RowsFollowTheRights) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    struct Case {
        const char* name;
        std::vector<int64_t> permissions;
        bool platformLogin;  // online invitation possible
        uint8_t manager;
        uint8_t right;
        std::vector<std::vector<std::string>> rows;
    };
    const std::vector<std::string> g2 = {Text("MeetingBeauty"), Text("MoreVideoMirroring")};
    const std::vector<std::string> g4 = {Text("Settings")};
    const std::vector<std::string> apply = {Text("meetinginfo"), Text("ApplyForAdministrator")};
    const std::vector<Case> cases = {
        {"no invitation rights", {}, true, 0, 2, {apply, g2, {}, g4}},
        {"phone only", {53}, true, 0, 2, {apply, g2, {Text("phoneCallMeeting")}, g4}},
        {"both rights", {53, 55}, true, 0, 2, {apply, g2, {Text("phoneCallMeeting"), Text("callInvitation")}, g4}},
        {"online right without platform login", {55}, false, 0, 2, {apply, g2, {}, g4}},
        {"administrator", {}, true, 2, 3, {{Text("meetinginfo"), Text("GiveUpAdmin")}, g2, {}, g4}},
        {"listener", {53}, true, 0, 1, {apply, g2, {Text("phoneCallMeeting")}, g4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<int64_t> numbers = k.permissions;
        RoomUserInfo* me = &Me();
        std::set<std::string> codes;
        for (int64_t n : numbers)
            if (const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n))) codes.insert(*code);
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{me->strRole, codes});
        c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
        RolePermissionManager::shared().resetAdaptor();
        MeetingFrontService::instance().ZBPAccessStr = k.platformLogin ? "zbp.example" : "";
        ConfigChannelAdapter::getInstance().set("zbp.login.enable", "1");
        AppDelegateFlags::shared()->isLogOut = false;
        me->bManager = k.manager;
        SetLocalState(k.right, 0);
        Open();
        std::vector<std::vector<std::string>> rows;
        for (const auto& group : page->dataSource()) {
            rows.emplace_back();
            for (const auto& row : group) rows.back().push_back(row.text);
        }
        EXPECT_EQ(k.rows, rows);
        // The table shows the same groups; a listener has no presenter button.
        ASSERT_EQ(4, page->tableView()->numberOfSections());
        EXPECT_EQ(long(k.rows[2].size()), page->tableView()->numberOfRowsInSection(2));
        EXPECT_EQ(k.right == 1, page->mainSpeakButton() == nullptr);
        EXPECT_EQ(k.right == 1, page->tableView()->tableHeaderView() == nullptr);
        page.reset();
        nav.reset();
        show(nullptr);
    }
}

TEST_F(MorePage, PresenterButtonAsksThePermissionAndTheRoomSeesTheRequest) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    struct Case {
        uint8_t right, dataState;
        bool allowed;
        const char* title;
        const char* image;
        const char* sent;   // the data state the room gets ("" nothing)
        const char* event;  // the usage event ("" none)
    };
    const std::vector<Case> cases = {
        {2, 0, true, "Presenter", "applyPresenter", "1", "more_presenter_attendee"},
        {3, 1, true, "Applying", "applyingPresenter", "0", "more_presenter_host"},
        {2, 2, true, "QuitPresent", "abandonPresenter", "0", "more_presenter_presenter"},
        {2, 0, false, "Presenter", "applyPresenter", "", ""},
    };
    Open();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.title) + (k.allowed ? " allowed" : " refused"));
        if (k.allowed) Grant({65});
        else Grant({});
        SetLocalState(k.right, k.dataState);
        // The button follows the data state.
        ASSERT_TRUE(page->mainSpeakButton());
        EXPECT_EQ(Text(k.title), page->mainSpeakButton()->titleForState(zmplatform::UIControlState::Normal));
        EXPECT_EQ(k.image, page->mainSpeakButton()->imageNameForState(zmplatform::UIControlState::Normal));
        const size_t before = Commands("6509").size();
        const size_t eventsBefore = posted.size();
        page->mainSpeakButton()->sendActionsForControlEvents(zmplatform::UIControlEventTouchUpInside);
        runUntilIdle();
        if (*k.sent) {
            ASSERT_TRUE(settle([&] { return Commands("6509").size() > before; }));
            const std::string text = Commands("6509").back();
            EXPECT_EQ(std::to_string(local), Val(text, "UserID"));
            EXPECT_EQ(k.sent, Val(text, "DataState"));
            ASSERT_EQ(eventsBefore + 1, posted.size());
            EXPECT_EQ(k.event, posted.back());
            EXPECT_EQ(nullptr, Alert());
        } else {
            ASSERT_TRUE(Alert());
            EXPECT_EQ(Text("MeetingInsideNotPermissionTip"), Alert()->message());
            Press(Alert(), Text("iknow"));
            settle([] { return false; }, std::chrono::milliseconds(200));
            EXPECT_EQ(before, Commands("6509").size());
            EXPECT_EQ(eventsBefore, posted.size());
        }
    }
}

TEST_F(MorePage, AnAdministratorGivesUpAndTheRoomSeesManagerStateZero) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    Me().bManager = 2;
    Open();
    ASSERT_EQ(Text("GiveUpAdmin"), page->dataSource()[0][1].text);
    const size_t before = Commands("6509").size();
    page->selectRow(0, 1);
    runUntilIdle();
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("GiveUpAdministratorRights"), Alert()->alertTitle());
    ASSERT_TRUE(Press(Alert(), Text("confirm")));
    EXPECT_EQ(Text("YouAreNoLongerAnAdministrator"), Tip());
    ASSERT_TRUE(settle([&] { return Commands("6509").size() > before; }));
    const std::string text = Commands("6509").back();
    EXPECT_EQ(std::to_string(local), Val(text, "UserID"));
    EXPECT_EQ("0", Val(text, "ManagerState")) << text;
}

TEST_F(MorePage, TheChairPasswordIsCappedCheckedAndSentAsTyped) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    struct Case {
        const char* name;
        bool publicServer;
        std::string typed;
        std::string kept;  // the field after typing
        bool sent;
    };
    const std::vector<Case> cases = {
        {"empty", true, "", "", false},
        {"17 on the public server", true, std::string(17, 'a'), std::string(16, 'a'), true},
        {"65 on a private server", false, std::string(65, 'b'), std::string(64, 'b'), true},
        {"16 on the public server", true, std::string(15, 'c') + "\xF0\x9F\x98\x80", std::string(15, 'c'), true},
        {"only spaces", true, "   ", "   ", true},
    };
    Grant({63});
    Open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto& servers = MeetingFrontService::instance().loginInfoArray;
        const auto saved = servers;
        if (!k.publicServer) {
            auto info = std::make_shared<ZMLoginServerInfo>();
            info->serverType = ZMLoginServerInfo::kTypePrivate;
            servers.push_back(info);
        }
        const size_t before = CommandIds().size();
        page->applyAdministrator();
        runUntilIdle();
        UIAlertController* alert = Alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(Text("EnterTheAdministratorPassword"), alert->alertTitle());
        ASSERT_EQ(1u, alert->textFields().size());
        zmplatform::UITextField* field = alert->textFields().front();
        field->setText(k.typed);
        field->sendActionsForControlEvents(zmplatform::UIControlEventEditingChanged);
        EXPECT_EQ(k.kept, field->text());
        ASSERT_TRUE(Press(alert, Text("confirm")));
        servers = saved;
        if (!k.sent) {
            EXPECT_EQ(Text("TheAdministratorPasswordWrong"), Tip());
            settle([] { return false; }, std::chrono::milliseconds(200));
            EXPECT_EQ(before, CommandIds().size());
            continue;
        }
        ASSERT_TRUE(settle([&] { return CommandIds().size() > before; }));
        const std::string id = CommandIds().back();
        const std::string text = Commands(id).back();
        EXPECT_NE(std::string::npos, text.find("\"" + k.kept + "\"")) << text;
    }
}

TEST_F(MorePage, WithoutTheRightToApplyTheAdministratorAlertSaysSo) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    Open();
    const size_t before = CommandIds().size();
    page->applyAdministrator();
    runUntilIdle();
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("MeetingDontAllowAdministrtor"), Alert()->alertTitle());
    EXPECT_TRUE(Alert()->textFields().empty());
    Press(Alert(), Text("confirm"));
    EXPECT_EQ(before, CommandIds().size());
}

TEST_F(MorePage, ChairRightAnswersShowTheirTips) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    Open();
    meetingInsideManager& hub = meetingInsideManager::instance();
    hub.OnReqChairRightRet(1, 0);
    runUntilIdle();
    EXPECT_EQ("", Tip());
    hub.OnReqChairRightRet(1, 5);
    runUntilIdle();
    EXPECT_EQ(ZMCommonString::getErrorMsgStringByErrorCode(false, 5), Tip());
    ZMAppHUD::reset();
    hub.OnUserRight(local + 1, 3);
    runUntilIdle();
    EXPECT_EQ("", Tip());
    hub.OnUserRight(local, 3);
    runUntilIdle();
    EXPECT_EQ(Text("AppliedBecomeAdministrator"), Tip());
    // The rows stay.
    EXPECT_EQ(4u, page->dataSource().size());
}

TEST_F(MorePage, SwitchesStoreTheirSettingsAndPostTheNotice) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    zmplatform::UserDefaults& defaults = zmplatform::UserDefaults::standard();
    defaults.set(ZMMoreCustomizedCell::kBeautyKey, zmplatform::Value(int64_t(4)));  // the beauty screen's level
    defaults.remove(ZMMoreCustomizedCell::kMirroringKey);
    int notices = 0;
    auto token = zmplatform::NotificationCenter::defaultCenter().addObserver(
        ZMMoreCustomizedCell::kChangeVideoParameters, nullptr, zmplatform::DispatchQueue(),
        [&](const zmplatform::Notification&) { ++notices; });
    Open();
    auto cellAt = [&](long row) {
        return dynamic_cast<ZMMoreCustomizedCell*>(page->tableView()->cellForRowAtIndexPath({1, row}));
    };
    ZMMoreCustomizedCell* beauty = cellAt(0);
    ZMMoreCustomizedCell* mirror = cellAt(1);
    ASSERT_TRUE(beauty && mirror);
    auto beautySwitch = beauty->beautySwitch.lock();
    auto mirrorSwitch = mirror->beautySwitch.lock();
    ASSERT_TRUE(beautySwitch && mirrorSwitch);
    EXPECT_EQ("beautySwitch", beautySwitch->accessibilityIdentifier());
    EXPECT_TRUE(beautySwitch->isOn());    // any non-zero level
    EXPECT_FALSE(mirrorSwitch->isOn());   // nothing stored
    // A tap on a switch row only deselects it.
    page->tableView()->selectRowAtIndexPath(zmplatform::NSIndexPath{1, 0}, false, zmplatform::UITableViewScrollPosition::None);
    page->didSelectRowAtIndexPath(*page->tableView(), {1, 0});
    page->didSelectRowAtIndexPath(*page->tableView(), {1, 1});
    EXPECT_FALSE(page->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(0, notices);
    EXPECT_EQ(4, defaults.integer(ZMMoreCustomizedCell::kBeautyKey));

    struct Step {
        bool beautyRow;
        bool on;
        const char* key;
        zmplatform::Value stored;
    };
    const std::vector<Step> steps = {
        {true, false, ZMMoreCustomizedCell::kBeautyKey, zmplatform::Value(int64_t(0))},
        {true, true, ZMMoreCustomizedCell::kBeautyKey, zmplatform::Value(int64_t(2))},
        {false, true, ZMMoreCustomizedCell::kMirroringKey, zmplatform::Value(true)},
        {false, false, ZMMoreCustomizedCell::kMirroringKey, zmplatform::Value(false)},
    };
    int expected = 0;
    for (const Step& step : steps) {
        auto& sw = step.beautyRow ? beautySwitch : mirrorSwitch;
        sw->setOn(step.on);
        sw->sendActionsForControlEvents(zmplatform::UIControlEventValueChanged);
        EXPECT_EQ(step.stored, defaults.value(step.key)) << step.key << " " << step.on;
        EXPECT_EQ(++expected, notices);
    }
    // The beauty screen's notice rebuilds the rows: a stored level shows the switch on again.
    defaults.set(ZMMoreCustomizedCell::kBeautyKey, zmplatform::Value(int64_t(3)));
    zmplatform::NotificationCenter::defaultCenter().post(MoreTableViewController::kBeautySwitchNotification);
    runUntilIdle();
    ASSERT_TRUE(cellAt(0));
    EXPECT_TRUE(cellAt(0)->beautySwitch.lock()->isOn());
}

TEST_F(MorePage, ARecordEndingForTheLocalUserShowsTheCompletionBox) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    Open();
    meetingInsideManager& hub = meetingInsideManager::instance();
    struct Step {
        uint64_t user;
        uint64_t status;
        bool box;
    };
    const std::vector<Step> steps = {
        {local, 0, false},       // nothing was recording
        {local, 2, false},       // a record starts
        {local + 1, 0, false},   // another user's notice ends it
        {local, 2, false},
        {local, 0, true},        // the local user's record ends
    };
    for (const Step& step : steps) {
        hub.OnServerRecordNotify(step.user, step.status, 1, 77);
        runUntilIdle();
        EXPECT_EQ(int64_t(step.status), MeetingRoomService::current()->nServerRecordStatus);
        EXPECT_EQ(77, MeetingRoomService::current()->nRecordStartTime);
        UIAlertController* box = Alert();
        EXPECT_EQ(step.box, box != nullptr) << step.user << " " << step.status;
        if (box) {
            EXPECT_EQ(Text("cloudRecordCompleteTip"), box->message());
            Press(box, Text("iknow"));
            settle([&] { return Alert() == nullptr; }, std::chrono::milliseconds(500));
        }
        // Never a record row.
        EXPECT_FALSE(page->haveCloudRecord());
        EXPECT_EQ(2u, page->dataSource()[1].size());
    }
}

TEST_F(MorePage, RowsLeadToTheirScreens) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    Open();
    // Meeting information.
    page->selectRow(0, 0);
    runUntilIdle();
    ASSERT_TRUE(page->confInfoTVC());
    EXPECT_EQ(static_cast<zmplatform::UIViewController*>(page->confInfoTVC().get()), nav->topViewController());
    EXPECT_EQ("more_roominfo_host", posted.back());
    nav->popViewController(false);
    // Settings: the in-meeting settings.
    page->selectRow(3, 0);
    runUntilIdle();
    auto* settings = dynamic_cast<KALDOSettingsViewController*>(nav->topViewController());
    ASSERT_TRUE(settings);
    EXPECT_EQ("end", settings->eventStatisticsPrefix());
    nav->popViewController(false);
    // The route table's name for the page makes it, subscribed.
    auto routed = std::dynamic_pointer_cast<MoreTableViewController>(ZMRouter::instance().screenForViewModelName("MoreTableViewModel"));
    ASSERT_TRUE(routed);
    EXPECT_TRUE(routed->tableView());
    // Records no row lists: an action the page lacks, none, the layout chooser, the cloud record.
    page->selectRecord(MoreRow{"x", "y", "go2Nowhere", ""});
    page->selectRecord(MoreRow{"x", "y", "", ""});
    runUntilIdle();
    EXPECT_EQ(static_cast<zmplatform::UIViewController*>(page.get()), nav->topViewController());
    EXPECT_EQ(nullptr, Alert());
    EXPECT_EQ(1u, window->subviews().size());
    page->selectRecord(MoreRow{Text("MoreLayout"), "more_layout", "go2Layout", ""});
    runUntilIdle();
    bool chooser = false;
    for (const auto& v : window->subviews()) chooser = chooser || v->accessibilityIdentifier() == "moreSwitchLayoutView";
    EXPECT_TRUE(chooser);
    // The cloud record starts (2) when none runs, else stops (0).
    for (int64_t running : {0, 2}) {
        const size_t before = Commands("6510").size();
        MeetingRoomService::current()->nServerRecordStatus = running;
        page->selectRecord(MoreRow{Text("MoreCloudRecord"), "more_record", "go2CloudRecord", ""});
        ASSERT_TRUE(settle([&] { return Commands("6510").size() > before; }));
        EXPECT_EQ(running == 0 ? "2" : "0", Val(Commands("6510").back(), "ServerRecordStatus"));
    }
    // Rows outside the groups do nothing.
    page->selectRow(7, 0);
    page->selectRow(0, 9);
    page->selectRow(-1, -1);
    EXPECT_EQ(static_cast<zmplatform::UIViewController*>(page.get()), nav->topViewController());
}

}  // namespace
