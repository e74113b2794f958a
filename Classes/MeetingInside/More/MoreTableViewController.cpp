#include "Classes/MeetingInside/More/MoreTableViewController.h"

#include <utility>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/records/AppShell.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/More/ConferenceInfoTableViewController.h"
#include "Classes/MeetingInside/More/MoreInvite.h"
#include "Classes/MeetingInside/More/MoreNeighbours.h"
#include "Classes/MeetingInside/More/ZMAudioTranslationViews.h"
#include "Classes/MeetingInside/More/ZMMoreCustomizedCell.h"
#include "Classes/MeetingInside/More/ZMMoreSwitchLayoutView.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewController.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "analytics/QPLAgent.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string MoreText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

MoreRow Row(const char* key, const char* image, const char* selector) { return MoreRow{MoreText(key), image, selector, {}}; }

std::shared_ptr<BaseUser> LocalUser() { return UsersService::shareInstance().localUser(); }

// The event hub's record of the local user (an empty one when there is none yet).
std::shared_ptr<RoomUserInfoObj> HubLocalUser() {
    auto info = meetingInsideManager::instance().getLocalUser();
    return info ? info : std::make_shared<RoomUserInfoObj>();
}

uint64_t LocalUserId() {
    auto user = LocalUser();
    auto info = user ? user->userInfo() : nullptr;
    return info ? info->dwUserID : HubLocalUser()->dwUserID;
}

std::shared_ptr<MeetingRoomStateAdaptor> RoomAdaptor() {
    auto room = MeetingRoomService::current();
    return room ? room->adaptor_MeetingRoomState() : nullptr;
}

bool RoomIsLandscape() {
    auto room = MeetingRoomService::current();
    return room && room->isLandscape();
}

std::function<void(const std::string&)>& EventSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void Post(const std::string& event) {
    if (event.empty()) return;
    if (EventSink()) EventSink()(event);
    else analytics::QPLAgent::postEvent(event);
}

// The text cut to at most cap UTF-16 units, never inside a character.
std::string CapUtf16(const std::string& text, size_t cap, bool* cut) {
    size_t units = 0, i = 0;
    *cut = false;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        const size_t u = len == 4 ? 2 : 1;
        if (units + u > cap) {
            *cut = true;
            return text.substr(0, i);
        }
        units += u;
        i += len;
    }
    return text;
}

}  // namespace

void MoreTableViewController::setEventSink(std::function<void(const std::string&)> sink) { EventSink() = std::move(sink); }

void MoreTableViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName))
        classes.add(kClassName, typeid(MoreTableViewController), [] { return std::shared_ptr<Object>(create()); });
}

std::shared_ptr<MoreTableViewController> MoreTableViewController::create() {
    auto page = make<MoreTableViewController>();
    page->init();
    return page;
}

MoreTableViewController::MoreTableViewController() { setShouldStatusbarHidden(false); }

MoreTableViewController::~MoreTableViewController() { m_subscriptions.dispose(); }

std::shared_ptr<MoreTableViewController> MoreTableViewController::self() {
    return std::static_pointer_cast<MoreTableViewController>(shared_from_this());
}

const SelectorTable<MoreTableViewController>& MoreTableViewController::actions() {
    static const SelectorTable<MoreTableViewController> table = [] {
        SelectorTable<MoreTableViewController> t;
        t.add("go2MeetingInfoVC", &MoreTableViewController::go2MeetingInfoVC)
            .add("applyAdministrator", &MoreTableViewController::applyAdministrator)
            .add("goBeautyVC", &MoreTableViewController::goBeautyVC)
            .add("didSelectPhoneCallMeeting", &MoreTableViewController::didSelectPhoneCallMeeting)
            .add("didSelectCallInvitation", &MoreTableViewController::didSelectCallInvitation)
            .add("go2SeetingVC", &MoreTableViewController::go2SeetingVC)
            .add("go2Layout", &MoreTableViewController::go2Layout)
            .add("go2CloudRecord", &MoreTableViewController::go2CloudRecord)
            .add("go2InviteMeeting", &MoreTableViewController::go2InviteMeeting)
            .add("go2AudioTranslation", &MoreTableViewController::go2AudioTranslation)
            .add("mainSpeakerButtonTap", &MoreTableViewController::mainSpeakerButtonTap);
        return t;
    }();
    return table;
}

void MoreTableViewController::init() {
    setPopGestureEnabled(false);
    view();
    view()->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    subscribe();
}

void MoreTableViewController::subscribe() {
    std::weak_ptr<MoreTableViewController> weak = self();
    // The local user's data state ("localUser.userInfo.bDataState"), from its next change on.
    auto dataState = UsersService::shareInstance()
                         .localUserSignal()
                         .map([](const std::shared_ptr<BaseUser>& user) {
                             if (!user) return rx::Signal<int>::value(-1);
                             return user->userInfoSignal().map(
                                 [](const std::shared_ptr<RoomUserInfoObj>& info) { return info ? int(info->bDataState) : -1; });
                         })
                         .switchToLatest()
                         .distinctUntilChanged()
                         .skip(1);
    m_subscriptions.add(dataState.subscribe([weak](const int&) {
        auto s = weak.lock();
        if (!s) return;
        if (!s->m_listener) s->initMainSpeakerButton();
        s->reloadTableView();
    }));
    meetingInsideManager& hub = meetingInsideManager::instance();
    m_subscriptions.add(hub.signalServerRecordNotify.signal().subscribe([weak](const ServerRecordNotify& notice) {
        auto s = weak.lock();
        if (!s) return;
        // Whether a record was under way before this notice (the record row, were it listed,
        // would have shown it running).
        bool wasRecording = false;
        if (auto room = MeetingRoomService::current()) {
            wasRecording = room->nServerRecordStatus != 0;
            room->nServerRecordStatus = static_cast<int64_t>(notice.recordStatus);
            room->nServerRecordType = static_cast<int64_t>(notice.recordType);
            room->nRecordStartTime = static_cast<int64_t>(notice.recordStartTime);
        }
        s->setDataSource2();
        s->reloadTableView();
        if (notice.userId == LocalUserId() && wasRecording && notice.recordStatus == 0) s->messageBox("cloudRecordCompleteTip");
    }));
    m_subscriptions.add(hub.signalReqChairRightResult.signal().subscribe(
        [weak](const std::shared_ptr<InsideReqChairRightResultObj>& answer) {
            auto s = weak.lock();
            if (!s || !answer || answer->result == 0) return;
            s->showWindowTip(ZMCommonString::getErrorMsgStringByErrorCode(false, answer->result));
        }));
    m_subscriptions.add(hub.signalUserRight.signal().subscribe([weak](const std::shared_ptr<insideOnUserRight>& change) {
        auto s = weak.lock();
        if (!s || !change) return;
        if (change->bUserRight == 3 && static_cast<uint64_t>(change->dwUserID) == LocalUserId())
            s->showWindowTip(MoreText("AppliedBecomeAdministrator"));
    }));
    auto& permissions = RolePermissionManager::shared();
    if (auto local = permissions.localHelper())
        zm_addObserverWithPermissions(self(), local->meetingServerRecordNotifyName(), [weak](const Notification&) {
            if (auto s = weak.lock()) {
                s->setDataSource2();
                s->reloadTableView();
            }
        });
    NotificationCenter::defaultCenter().observe<MoreTableViewController>(
        self(), kBeautySwitchNotification, DispatchQueue(),
        [](MoreTableViewController& s, const Notification&) { s.reloadTableView(); });
}

// ---- view ----

void MoreTableViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(MoreText("More"));
    setShouldBarLineHidden(false);
    UIView* root = view();
    m_table = make<UITableView>(root->bounds(), UITableViewStyle::Grouped);
    m_table->setAccessibilityIdentifier("moreTableView");
    m_table->setBounces(false);
    m_table->setRowHeight(48);
    m_table->setSectionHeaderHeight(10);
    m_table->setSectionFooterHeight(0.01);
    m_table->setSeparatorColor(UIColor::colorWithRGB24(0xDDDEE1));
    ZMMoreCustomizedCell::registerNib();
    m_table->registerCell(ZMMoreCustomizedCell::kReuseIdentifier, [](const std::string&) -> UITableViewCellRef {
        return ZMMoreCustomizedCell::loadFromNib();
    });
    auto me = self();
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    auto local = LocalUser();
    m_listener = local && local->isListener();
    if (!m_listener) makeHeader();
    m_table->setTableFooterView(make<UIView>());
    root->addSubview(m_table);
    // Invitation rights change the rows.
    std::weak_ptr<MoreTableViewController> weak = me;
    if (auto invitation = RolePermissionManager::shared().invitationHelper())
        zm_addObserverWithPermissions(me, invitation->invitationNotifyName(), [weak](const Notification&) {
            if (auto s = weak.lock()) s->reloadTableView();
        });
}

void MoreTableViewController::makeHeader() {
    const CGFloat width = m_table->bounds().size.width;
    auto header = make<UIView>(CGRectMake(0, 0, width, kHeaderHeight));
    header->setBackgroundColor(UIColor::whiteColor());
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_mainSpeakButton = make<CustomToolBarButton>(CGRectMake((width - 120) / 2, (kHeaderHeight - 120) / 2, 120, 120));
    m_mainSpeakButton->setAccessibilityIdentifier("mainSpeakButton");
    m_mainSpeakButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    m_mainSpeakButton->imageViewFrame = CGRectMake(12, 0, 96, 96);
    m_mainSpeakButton->titleViewFrame = CGRectMake(0, 96, 120, 24);
    if (UILabel* label = m_mainSpeakButton->titleLabel()) label->setFont(UIFont::systemFontOfSize(13));
    m_mainSpeakButton->setTitleHexColor("adb0b5");
    std::weak_ptr<MoreTableViewController> weak = self();
    m_mainSpeakButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->mainSpeakerButtonTap();
        },
        UIControlEventTouchUpInside);
    header->addSubview(m_mainSpeakButton);
    initMainSpeakerButton();
    m_table->setTableHeaderView(header);
}

void MoreTableViewController::initMainSpeakerButton() {
    if (!m_mainSpeakButton) return;
    auto local = LocalUser();
    const char* titleKey = "Presenter";
    const char* normal = "applyPresenter";
    const char* focused = "applyPresenter_p";
    if (local && local->isMainSpeaker()) {
        titleKey = "QuitPresent";
        normal = "abandonPresenter";
        focused = "abandonPresenter_p";
    } else if (local && local->isApplingSpeaker()) {
        titleKey = "Applying";
        normal = "applyingPresenter";
        focused = "applyingPresenter_p";
    }
    m_mainSpeakButton->setTitle(MoreText(titleKey));
    m_mainSpeakButton->setImageNames(normal, focused);
}

void MoreTableViewController::viewWillAppear(bool animated) {
    applyStatusBar();
    ParentViewController::viewWillAppear(animated);
    if (m_table) m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void MoreTableViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    Post("more_load");
}

void MoreTableViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
    applyStatusBar();
}

void MoreTableViewController::applyStatusBar() {
    const bool hidden = RoomIsLandscape();
    if (shouldStatusbarHidden() == hidden) return;
    setShouldStatusbarHidden(hidden);
    setNeedsStatusBarAppearanceUpdate();
}

// ---- rows ----

const std::vector<std::vector<MoreRow>>& MoreTableViewController::dataSource() {
    if (!m_dataSource) buildDataSource();
    return *m_dataSource;
}

void MoreTableViewController::buildDataSource() {
    std::vector<std::vector<MoreRow>> groups(4);
    groups[0] = {Row("meetinginfo", "more_about", "go2MeetingInfoVC"),
                 Row("ApplyForAdministrator", "more_icon_apply_admin", "applyAdministrator")};
    groups[1] = {Row("MoreLayout", "more_layout", "go2Layout")};
    groups[2] = {Row("phoneCallMeeting", "more_meeting_call", "didSelectPhoneCallMeeting"),
                 Row("MoreInviteJoinMeeting", "more_invite_meeting", "go2InviteMeeting"),
                 Row("callInvitation", "more_call_invite", "didSelectCallInvitation")};
    groups[3] = {Row("Settings", "more_settings", "go2SeetingVC")};

    MeetingFrontService& front = MeetingFrontService::instance();
    const bool onlineInvitationPossible =
        !front.isCascadeServer() && front.isSupportZBPLogin() && !AppDelegateFlags::shared()->isLogOut;
    auto invitation = RolePermissionManager::shared().invitationHelper();
    auto drop = [&](const char* selector) {
        auto& g = groups[2];
        for (auto it = g.begin(); it != g.end(); ++it)
            if (it->selector == selector) {
                g.erase(it);
                return;
            }
    };
    if (!(onlineInvitationPossible && invitation && invitation->isOnlineInvitation())) drop("didSelectCallInvitation");
    drop("go2InviteMeeting");
    if (!(invitation && invitation->isPhoneInvitation())) drop("didSelectPhoneCallMeeting");
    if (HubLocalUser()->bManager == 2) {
        groups[0].pop_back();
        groups[0].push_back(Row("GiveUpAdmin", "more_icon_admin", "applyAdministrator"));
    }
    m_dataSource = std::move(groups);
    setDataSource2();
}

void MoreTableViewController::setDataSource2() {
    if (!m_dataSource) return;  // the next read builds every group
    // The record row is built and left out: no group lists it.
    const MoreRow record = Row("MoreCloudRecord", "more_record", "go2CloudRecord");
    (void)record;
    (*m_dataSource)[1] = {Row("MeetingBeauty", "more_skin", "goBeautyVC"), Row("MoreVideoMirroring", "more_icon_video_mirror", "")};
    m_haveCloudRecord = false;
}

void MoreTableViewController::reloadTableView() {
    m_dataSource.reset();
    if (m_table) m_table->reloadData();
}

long MoreTableViewController::numberOfSections(UITableView&) { return static_cast<long>(dataSource().size()); }

long MoreTableViewController::numberOfRowsInSection(UITableView&, long section) {
    const auto& groups = dataSource();
    if (section < 0 || section >= static_cast<long>(groups.size())) return 0;
    return static_cast<long>(groups[static_cast<size_t>(section)].size());
}

UITableViewCellRef MoreTableViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    const auto& groups = dataSource();
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(groups.size())) return make<UITableViewCell>();
    const auto& group = groups[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(group.size())) return make<UITableViewCell>();
    const MoreRow& row = group[static_cast<size_t>(indexPath.row)];
    int64_t type = -1;
    if (row.text == MoreText("MoreCloudRecord")) type = 0;
    else if (row.text == MoreText("MeetingBeauty")) type = 1;
    else if (row.text == MoreText("MoreVideoMirroring")) type = 2;
    if (type >= 0) {
        auto cell = std::dynamic_pointer_cast<ZMMoreCustomizedCell>(
            t.dequeueReusableCellWithIdentifier(ZMMoreCustomizedCell::kReuseIdentifier));
        if (!cell) cell = ZMMoreCustomizedCell::loadFromNib();
        cell->setTableviewCellType(type);
        if (type == 0) {
            auto room = MeetingRoomService::current();
            cell->setServerRecordStaus(room ? room->nServerRecordStatus : 0);
        }
        return cell;
    }
    auto cell = t.dequeueReusableCellWithIdentifier("cellIdentifier");
    if (!cell) cell = make<UITableViewCell>(UITableViewCellStyle::Value1, "cellIdentifier");
    cell->textLabel()->setFont(UIFont::systemFontOfSize(16));
    cell->textLabel()->setText(row.text);
    cell->imageView()->setImage(UIImage::imageNamed(row.imageName));
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(row.text == MoreText("MeetingAudioTranslation") ? row.detailText : std::string());
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    // Found by the action it runs (scripts and tests tap it so).
    cell->setAccessibilityIdentifier(row.selector);
    return cell;
}

void MoreTableViewController::willDisplayCell(UITableView&, UITableViewCell& cell, NSIndexPath) {
    cell.setSeparatorInset(UIEdgeInsets{0, 0, 0, 0});
}

void MoreTableViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    selectRow(indexPath.section, indexPath.row);
}

void MoreTableViewController::selectRow(long section, long row) {
    const auto& groups = dataSource();
    if (section < 0 || section >= static_cast<long>(groups.size())) return;
    const auto& group = groups[static_cast<size_t>(section)];
    if (row < 0 || row >= static_cast<long>(group.size())) return;
    // A copy: the action may rebuild the rows.
    const MoreRow record = group[static_cast<size_t>(row)];
    selectRecord(record);
}

void MoreTableViewController::selectRecord(const MoreRow& record) {
    if (!record.selector.empty() && actions().responds(record.selector)) actions().perform(*this, record.selector);
}

// ---- presenter ----

void MoreTableViewController::mainSpeakerButtonTap() {
    auto local = LocalUser();
    auto info = local ? local->userInfo() : nullptr;
    if (!info) return;
    auto presenter = RolePermissionManager::shared().presenterHelper();
    if (!presenter || !presenter->applyPresenter(static_cast<int64_t>(info->dwUserID))) {
        messageBox("MeetingInsideNotPermissionTip");
        return;
    }
    if (local->isMainSpeaker()) Post("more_presenter_presenter");
    else if (local->isChair()) Post("more_presenter_host");
    else if (local->isAttender()) Post("more_presenter_attendee");
    const uint8_t state = (local->isMainSpeaker() || local->isApplingSpeaker()) ? 0 : 1;
    if (auto adaptor = RoomAdaptor()) adaptor->UserDataState(info->dwUserID, state);
}

// ---- administrator ----

void MoreTableViewController::applyAdministrator() {
    std::weak_ptr<MoreTableViewController> weak = self();
    if (HubLocalUser()->bManager == 2) {
        auto alert = UIAlertController::alertControllerWithTitle(MoreText("GiveUpAdministratorRights"), "",
                                                                 UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle(MoreText("confirm"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
            auto s = weak.lock();
            if (!s) return;
            if (auto adaptor = RoomAdaptor()) adaptor->ManagerStateWithUserId(LocalUserId(), 0);
            ZMAppHUD::showHUDAddTo(s->view(), MoreText("YouAreNoLongerAnAdministrator"));
        }));
        alert->addAction(UIAlertAction::actionWithTitle(MoreText("Cancel"), UIAlertActionStyle::Default, nullptr));
        present(alert);
        return;
    }
    auto presenter = RolePermissionManager::shared().presenterHelper();
    if (!presenter || !presenter->applyAdmin()) {
        auto alert = UIAlertController::alertControllerWithTitle(MoreText("MeetingDontAllowAdministrtor"), "",
                                                                 UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle(MoreText("confirm"), UIAlertActionStyle::Default, nullptr));
        present(alert);
        return;
    }
    auto alert = UIAlertController::alertControllerWithTitle(MoreText("EnterTheAdministratorPassword"), "",
                                                             UIAlertControllerStyle::Alert);
    std::weak_ptr<UITextFieldDelegate> delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
    alert->addTextField([weak, delegate](UITextField& field) {
        field.setPlaceholder(MoreText("EnterTheAdministratorPassword"));
        field.setAccessibilityIdentifier("adminPasswordField");
        if (auto d = delegate.lock()) field.setDelegate(d);
        field.addTarget(
            [weak](UIControl& control) {
                auto s = weak.lock();
                if (auto* f = dynamic_cast<UITextField*>(&control); s && f) s->textDidChanged(*f);
            },
            UIControlEventEditingChanged);
    });
    std::weak_ptr<UIAlertController> weakAlert = alert;
    alert->addAction(UIAlertAction::actionWithTitle(MoreText("Cancel"), UIAlertActionStyle::Default, [weakAlert](UIAlertAction&) {
        if (auto a = weakAlert.lock()) a->view()->endEditing(true);
    }));
    alert->addAction(UIAlertAction::actionWithTitle(MoreText("confirm"), UIAlertActionStyle::Default, [weak, weakAlert](UIAlertAction&) {
        auto s = weak.lock();
        auto a = weakAlert.lock();
        if (!s || !a) return;
        const auto fields = a->textFields();
        const std::string password = fields.empty() ? std::string() : fields.front()->text();
        if (password.empty()) {
            s->showWindowTip(MoreText("TheAdministratorPasswordWrong"));
            return;
        }
        auto helper = RolePermissionManager::shared().presenterHelper();
        if (helper && helper->applyAdmin())
            if (auto adaptor = RoomAdaptor()) adaptor->ReqChairRight(1, password);
        a->view()->endEditing(true);
    }));
    present(alert);
}

void MoreTableViewController::textDidChanged(UITextField& field) {
    const size_t cap = MeetingFrontService::instance().bPublicLogin() ? kPublicPasswordCap : kPrivatePasswordCap;
    bool cut = false;
    std::string capped = CapUtf16(field.text(), cap, &cut);
    if (!cut) return;
    field.setText(std::move(capped));
    field.undoManager().removeAllActions();
}

void MoreTableViewController::present(const std::shared_ptr<UIAlertController>& alert) {
    m_passwordAlert = alert;
    if (UIViewController* host = ParentViewController::alertWindowVC()) host->presentViewController(alert, true);
}

void MoreTableViewController::showWindowTip(const std::string& text) { ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), text); }

// ---- other rows ----

void MoreTableViewController::go2MeetingInfoVC() {
    const auto hub = HubLocalUser();
    if (hub->bDataState == 2) Post("more_roominfo_presenter");
    else if (hub->bUserRight == 1) Post("more_roominfo_visitor");
    else if (hub->bUserRight == 2) Post("more_roominfo_attendee");
    else if (hub->bUserRight == 3) Post("more_roominfo_host");
    m_confInfoTVC = ConferenceInfoTableViewController::create();
    if (UINavigationController* nav = navigationController()) nav->pushViewController(m_confInfoTVC, true);
}

void MoreTableViewController::didSelectPhoneCallMeeting() {
    auto local = LocalUser();
    if (!local) return;
    const int64_t type = local->meetingCallType();
    UINavigationController* nav = navigationController();
    if (type == 2) {
        if (nav) nav->pushViewController(make<PhoneCallViewController>(), true);
    } else if (type == 3) {
        if (nav) nav->pushViewController(make<PhoneCallPlaceholderViewController>(), true);
    } else if (type < 2) {
        auto alert = UIAlertController::alertControllerWithTitle("", MoreText("phoneCallNoRight"), UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle(MoreText("Ok"), UIAlertActionStyle::Cancel, nullptr));
        presentViewController(alert, true);
    }
}

void MoreTableViewController::didSelectCallInvitation() {
    MoreNeighbours neighbours = MoreNeighbours::installed();
    if (!neighbours.presentSelectUsers) return;
    neighbours.presentSelectUsers(self(), 1, [](const std::vector<MoreSelectedContact>& selected) {
        std::vector<Value> users;
        users.reserve(selected.size());
        for (const auto& entry : selected) users.push_back(entry.userInfo);
        if (auto add = MoreNeighbours::installed().addMeetingUsers) add(users);
    });
}

void MoreTableViewController::go2SeetingVC() {
    // The in-meeting settings, usage events under "end".
    auto settings = KALDOSettingsViewController::initWithStyle(KALDOSettingsViewController::kInMeeting, "end");
    if (UINavigationController* nav = navigationController()) nav->pushViewController(settings, true);
}

void MoreTableViewController::go2Layout() { ZMMoreSwitchLayoutView::showMoreSwitchLayoutView(); }

void MoreTableViewController::go2CloudRecord() {
    auto room = MeetingRoomService::current();
    const uint64_t status = room && room->nServerRecordStatus == 0 ? 2 : 0;
    if (auto adaptor = RoomAdaptor()) adaptor->WriteServerRecordStatus(status);
}

void MoreTableViewController::go2InviteMeeting() { more::shareRoomLink(self(), m_table, nullptr); }

void MoreTableViewController::go2AudioTranslation() {
    auto sheet = ZMMoreAudioTranslationSelectView::show();
    if (!sheet) return;
    std::weak_ptr<MoreTableViewController> weak = self();
    sheet->selectHandler = [weak](const std::shared_ptr<TranslateLanguageObj>&) {
        if (auto s = weak.lock()) {
            s->setDataSource2();
            s->reloadTableView();
        }
    };
}
