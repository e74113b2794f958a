#include "Classes/Setting/KALDOSettingsViewController.h"

#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewController.h"
#include "Classes/Setting/FeedbackViewController.h"
#include "Classes/Setting/KALDOSetAboutViewController.h"
#include "Classes/Setting/LoginPrivateServerVC.h"
#include "Classes/Setting/SetInternetViewController.h"
#include "Classes/Setting/SettingsCell.h"
#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/WebPage/CommonWebVC.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::function<void(const std::string&)>& EventSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::string SettingsText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

constexpr CGFloat kHeaderHeight = 70;
constexpr CGFloat kHeaderGap = 20;

}  // namespace

void KALDOSettingsViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<KALDOSettingsViewController>(kClassName);
}

void KALDOSettingsViewController::setEventSink(std::function<void(const std::string&)> sink) {
    EventSink() = std::move(sink);
}

std::shared_ptr<KALDOSettingsViewController> KALDOSettingsViewController::initWithStyle(
    unsigned style, const std::string& eventStatisticsPrefix) {
    auto vc = zmplatform::make<KALDOSettingsViewController>();
    vc->m_style = style;
    vc->m_prefix = eventStatisticsPrefix;
    vc->setShouldNavigationBarHidden(false);
    vc->setShouldStatusbarHidden(false);
    vc->setPopGestureEnabled(false);
    vc->setTitle(SettingsText("Settings"));
    const UITabBarItemRef& item = vc->tabBarItem();
    item->image = UIImage::imageNamed("tab_setting");
    item->selectedImage = UIImage::imageNamed("tab_settingselected");
    return vc;
}

KALDOSettingsViewController::~KALDOSettingsViewController() {
    m_watches.dispose();
    m_styleObserver.reset();
}

void KALDOSettingsViewController::post(const std::string& suffix) const {
    const std::string event = GlobalMethods::splicingStrWithArray({m_prefix, suffix});
    if (EventSink())
        EventSink()(event);
    else if (SettingsServices::current().postEvent)
        SettingsServices::current().postEvent(event);
}

const std::vector<KALDOSettingsViewController::Section>& KALDOSettingsViewController::dataSource() {
    if (m_dataSource) return *m_dataSource;
    SettingsServices& s = SettingsServices::current();
    const bool inRoom = s.isOnMeetingRoom();
    std::vector<Row> meeting = {{SettingsText("ReciveVideo"), "", kItemReceiveVideo},
                                {SettingsText("OpenMicrophone"), "", kItemMic},
                                {SettingsText("OpenCamera"), "", kItemCamera}};
    if (!inRoom) meeting.insert(meeting.begin(), Row{SettingsText("loginPrivateServer"), "", kItemPrivateServer});
    if (!s.isCascadeServer())
        meeting.insert(meeting.begin() + (inRoom ? 0 : 1), Row{SettingsText("doNotDisturbDuringTheMeeting"), "", kItemDoNotDisturb});
    if (m_style == kInMeeting)
        meeting.insert(meeting.end() - 2, Row{SettingsText("MyDevice"), SettingsText("FindWriteBoard"), kItemMyDevice});
    std::vector<Row> general = {{SettingsText("About"), "", kItemAbout}};
    if (s.bPublicLogin()) general.push_back({SettingsText("feedback"), "", kItemFeedback});
    m_dataSource = std::vector<Section>{{SettingsText("Meeting"), std::move(meeting)}, {SettingsText("General"), std::move(general)}};
    return *m_dataSource;
}

bool KALDOSettingsViewController::showsHeader() const {
    SettingsServices& s = SettingsServices::current();
    return !isLoginBefore() && !s.loginWithUnRegister() && !s.isOnMeetingRoom() &&
           ZMAppGlobalVariables::shareInstance().isShowSettingUserInfoView();
}

void KALDOSettingsViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
    std::weak_ptr<KALDOSettingsViewController> weak = std::static_pointer_cast<KALDOSettingsViewController>(ref());
    m_styleObserver = NotificationCenter::defaultCenter().addObserver(
        kServerLoginStyleChange, nullptr, DispatchQueue::main(), [weak](const Notification&) {
            if (auto self = weak.lock()) self->updateUI();
        });
    // The level may be set on a web request's thread: the cached list is dropped on the main
    // queue, where it is read.
    m_watches.add(UsersService::shareInstance().lastUserLevelChanged().signal().subscribe([weak](const uint8_t&) {
        DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->setDataSource(std::nullopt);
        });
    }));
    // Set on the main thread only; the current value comes at once and builds the table.
    m_watches.add(ZMAppGlobalVariables::shareInstance().showSettingUserInfoViewSignal().subscribe([weak](const bool& show) {
        auto self = weak.lock();
        if (!self || (self->m_setUp && self->m_lastShowUserInfo == show)) return;
        self->m_lastShowUserInfo = show;
        self->setupViews();
    }));
}

void KALDOSettingsViewController::setupViews() {
    if (!m_table) {
        m_table = make<UITableView>(view()->bounds(), UITableViewStyle::Grouped);
        m_table->setAccessibilityIdentifier("settingsTable");
        auto me = std::static_pointer_cast<KALDOSettingsViewController>(ref());
        m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
        m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
        m_table->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
        m_table->setTableFooterView(make<UIView>());
        m_table->setBounces(false);
        m_table->setSeparatorColor(zmext::zm_rgbByHexString("DDDEE1"));
        m_table->setRowHeight(48);
        m_table->registerClass<SettingsCell>(SettingsCell::kReuseIdentifier);
        m_table->registerClass<ZMSettingSwitchCell>(ZMSettingSwitchCell::kReuseIdentifier);
        view()->addSubview(m_table);
    }
    m_setUp = true;
    m_headerShown = showsHeader();
    if (!m_headerShown) {
        m_header.reset();
        m_nickNameLab.reset();
        m_table->setTableHeaderView(nullptr);
    } else {
        const CGFloat width = view()->bounds().size.width;
        m_header = make<UIView>(CGRect{{0, 0}, {width, kHeaderHeight}});
        m_header->setBackgroundColor(UIColor::whiteColor());
        m_header->setAccessibilityIdentifier("settingsHeader");
        auto button = make<UIButton>(m_header->bounds());
        button->setAccessibilityIdentifier("settingsUserButton");
        button->setBackgroundColor(UIColor::whiteColor());
        button->setTitle("");
        button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        m_header->addSubview(button);
        m_userButton = button;
        auto avatar = make<UIImageView>(UIImage::imageNamed("avatar"));
        avatar->setFrame({{15, (kHeaderHeight - 48) / 2}, {48, 48}});
        avatar->layer()->setCornerRadius(24);
        avatar->setClipsToBounds(true);
        m_header->addSubview(avatar);
        m_nickNameLab = make<UILabel>();
        m_nickNameLab->setAccessibilityIdentifier("settingsNickName");
        m_nickNameLab->setFont(UIFont::systemFontOfSize(16));
        m_nickNameLab->setTextColor(zmext::zm_rgbByHexString("#28282d"));
        m_nickNameLab->setText(SettingsServices::current().lastNickName());
        m_nickNameLab->setFrame({{15 + 48 + 15, (kHeaderHeight - 20) / 2}, {std::max<CGFloat>(0, width - 78 - 15), 20}});
        m_nickNameLab->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_header->addSubview(m_nickNameLab);
        if (SettingsServices::current().isStandardEdition() && SettingsServices::current().bPublicLogin()) {
            std::weak_ptr<KALDOSettingsViewController> weak =
                std::static_pointer_cast<KALDOSettingsViewController>(ref());
            button->addTarget(
                [weak](UIControl&) {
                    if (auto self = weak.lock()) self->userBtnAction();
                },
                UIControlEventTouchUpInside);
            auto arrow = make<UIImageView>(UIImage::imageNamed("IndicatorArrow"));
            arrow->setAccessibilityIdentifier("settingsHeaderArrow");
            arrow->setFrame({{width - 15 - 6, (kHeaderHeight - 10) / 2}, {6, 10}});
            arrow->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            m_header->addSubview(arrow);
        }
        m_table->setTableHeaderView(m_header);
    }
    view()->setNeedsLayout();
    m_table->reloadData();
}

void KALDOSettingsViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    if (m_nickNameLab) m_nickNameLab->setText(SettingsServices::current().lastNickName());
    if (m_table) {
        m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        m_table->reloadData();
    }
}

void KALDOSettingsViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    post("_setting_load");
}

void KALDOSettingsViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
    if (!m_table) return;
    const CGRect b = view()->bounds();
    const CGFloat top = m_headerShown ? kHeaderGap : 0;
    m_table->setFrame({{0, top}, {b.size.width, std::max<CGFloat>(0, b.size.height - top)}});
}

unsigned KALDOSettingsViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }

void KALDOSettingsViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    ParentViewController::viewWillTransitionToSize(size, coordinator);
    setShouldStatusbarHidden(size.width > size.height);
    setNeedsStatusBarAppearanceUpdate();
}

void KALDOSettingsViewController::updateUI() {
    if (m_table) m_table->reloadData();
}

void KALDOSettingsViewController::pushWebPageWithUrl(const std::string& url) {
    UIApplication& app = UIApplication::sharedApplication();
    if (!url.empty() && app.canOpenURL(url)) {
        app.openURL(url);
        return;
    }
    if (UINavigationController* nav = navigationController()) nav->pushViewController(CommonWebVC::initWithUrl(url), true);
}

std::string KALDOSettingsViewController::accountPageUrl(const std::string& token) {
    std::string host = ZMDeployment::main().find(kAccountPageHostKey).value_or(std::string());
    if (host.empty()) return std::string();
    // The address carries the access token: HTTPS unless the deployment names plain HTTP.
    if (host.rfind("https://", 0) != 0 && host.rfind("http://", 0) != 0) host = "https://" + host;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + "/index/tokenLogin.json?accessToken=" + token;
}

void KALDOSettingsViewController::userBtnAction() {
    auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<KALDOSettingsViewController> weak = std::static_pointer_cast<KALDOSettingsViewController>(ref());
    auto open = [weak](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        self->pushWebPageWithUrl(accountPageUrl(SettingsServices::current().accountAuthentication()));
    };
    sheet->addAction(UIAlertAction::actionWithTitle(SettingsText("EditPersonalInformation"), UIAlertActionStyle::Default, open));
    sheet->addAction(UIAlertAction::actionWithTitle(SettingsText("Logout2"), UIAlertActionStyle::Default, open));
    sheet->addAction(UIAlertAction::actionWithTitle(SettingsText("Cancel"), UIAlertActionStyle::Default));
    // On a pad the sheet is a popover from the header's button.
    if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiom::Phone)
        if (UIPopoverPresentationController* popover = sheet->popoverPresentationController())
            if (auto button = m_userButton.lock()) {
                popover->setSourceView(button);
                popover->setSourceRect(button->bounds());
            }
    presentViewController(sheet, true);
}

void KALDOSettingsViewController::onLoginOutButtonClicked() {
    auto alert = UIAlertController::alertControllerWithTitle(SettingsText("ConfirmExitLogin"), "", UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(SettingsText("Cancel"), UIAlertActionStyle::Cancel));
    alert->addAction(UIAlertAction::actionWithTitle(SettingsText("v2_Exit"), UIAlertActionStyle::Destructive, [](UIAlertAction&) {
        if (SettingsServices::current().loginOut) SettingsServices::current().loginOut();
    }));
    presentViewController(alert, true);
    post("_setting_quit");
}

void KALDOSettingsViewController::switchChanged(unsigned item, bool on) {
    if (item == kItemDoNotDisturb) {
        SettingsServices::current().setDoNotDisturbInMeeting(on);
        return;
    }
    if (item != kItemMic && item != kItemCamera) return;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(item == kItemMic ? kMicKey : kCameraKey, Value(on));
    defaults.synchronize();
}

// ---- table ----

long KALDOSettingsViewController::numberOfSections(UITableView&) { return static_cast<long>(dataSource().size()); }

long KALDOSettingsViewController::numberOfRowsInSection(UITableView&, long section) {
    const auto& list = dataSource();
    if (section < 0 || section >= static_cast<long>(list.size())) return 0;
    return static_cast<long>(list[static_cast<size_t>(section)].value.size());
}

UITableViewCellRef KALDOSettingsViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    const auto& list = dataSource();
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(list.size())) return make<UITableViewCell>();
    const auto& rows = list[static_cast<size_t>(indexPath.section)].value;
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(rows.size())) return make<UITableViewCell>();
    const Row row = rows[static_cast<size_t>(indexPath.row)];
    const std::string id = "settingsItem" + std::to_string(row.item);
    UserDefaults& defaults = UserDefaults::standard();
    if (row.item == kItemDoNotDisturb || row.item == kItemMic || row.item == kItemCamera) {
        auto cell = std::dynamic_pointer_cast<ZMSettingSwitchCell>(
            t.dequeueReusableCellWithIdentifier(ZMSettingSwitchCell::kReuseIdentifier, indexPath));
        if (!cell) return make<UITableViewCell>();
        cell->setAccessibilityIdentifier(id);
        cell->cellRightSwitch()->setAccessibilityIdentifier("settingsSwitch" + std::to_string(row.item));
        if (!row.title.empty()) cell->setTextStr(row.title);
        cell->setSettingItem(row.item);
        bool on = false;
        if (row.item == kItemDoNotDisturb)
            on = SettingsServices::current().isDoNotDisturbInMeeting();
        else
            on = defaults.boolean(row.item == kItemMic ? kMicKey : kCameraKey);
        cell->cellRightSwitch()->setOn(on, false);
        std::weak_ptr<KALDOSettingsViewController> weak = std::static_pointer_cast<KALDOSettingsViewController>(ref());
        cell->returnSwitchValueWithName([weak](ZMSettingSwitchCell& c, bool value) {
            if (auto self = weak.lock()) self->switchChanged(static_cast<unsigned>(c.settingItem()), value);
        });
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<SettingsCell>(t.dequeueReusableCellWithIdentifier(SettingsCell::kReuseIdentifier, indexPath));
    if (!cell) return make<UITableViewCell>();
    cell->setAccessibilityIdentifier(id);
    if (!row.title.empty()) cell->setTextStr(row.title);
    cell->setSettingItem(row.item);
    std::optional<std::string> detail;
    SettingsServices& s = SettingsServices::current();
    if (row.item == kItemPrivateServer && isLoginBefore()) {
        detail = SettingsText(s.bSetAddress() ? "privateServerStateYES" : "privateServerStateNO");
    } else if (row.item == kItemReceiveVideo) {
        // A value outside 0..2 (never written by the policy page) reads as the launch default.
        const int64_t policy = defaults.integer(kNetworkPolicyKey);
        detail = SettingsText(policy == 0 ? "onlyWifi" : policy == 2 ? "NoRecive" : "Wifi&WWAN");
    } else if (row.item == kItemMyDevice && m_style == kInMeeting && !s.isLocalUserListener()) {
        detail = row.subtitle;
    }
    cell->setDetailTextStr(detail);
    return cell;
}

std::optional<std::string> KALDOSettingsViewController::titleForHeaderInSection(UITableView&, long section) {
    const auto& list = dataSource();
    if (section < 0 || section >= static_cast<long>(list.size())) return std::nullopt;
    return list[static_cast<size_t>(section)].title;
}

std::optional<CGFloat> KALDOSettingsViewController::heightForHeaderInSection(UITableView&, long) { return 48; }

std::optional<CGFloat> KALDOSettingsViewController::heightForFooterInSection(UITableView&, long section) {
    return section + 1 == static_cast<long>(dataSource().size()) ? 118 : 0.0001;
}

UIViewRef KALDOSettingsViewController::viewForFooterInSection(UITableView& t, long section) {
    if (m_style != kSignedIn || section + 1 != static_cast<long>(dataSource().size())) return make<UIView>();
    const CGFloat width = t.bounds().size.width;
    auto footer = make<UIView>(CGRect{{0, 0}, {width, 240}});
    auto button = make<UIButton>(CGRect{{0, 30}, {width, 48}});
    button->setAccessibilityIdentifier("settingsLogoutButton");
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setTitle(SettingsText("Logout"));
    button->setTitleColor(UIColor::redColor());
    button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    button->setBackgroundColor(UIColor::whiteColor());
    button->layer()->setBorderWidth(0.25);
    button->layer()->setBorderColor(zmext::zm_rgbByHexString("DDDEE1"));
    std::weak_ptr<KALDOSettingsViewController> weak = std::static_pointer_cast<KALDOSettingsViewController>(ref());
    button->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->onLoginOutButtonClicked();
        },
        UIControlEventTouchUpInside);
    footer->addSubview(button);
    return footer;
}

void KALDOSettingsViewController::willDisplayCell(UITableView&, UITableViewCell& cell, NSIndexPath) {
    cell.setSeparatorInset({0, 0, 0, 0});
}

void KALDOSettingsViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    UITableViewCell* cell = t.cellForRowAtIndexPath(indexPath);
    long item = 0;
    if (auto* c = dynamic_cast<SettingsCell*>(cell)) item = c->settingItem();
    if (!item) return;  // the switch rows act by their switch
    UINavigationController* nav = navigationController();
    if (!nav) return;
    switch (item) {
    case kItemPrivateServer:
        nav->pushViewController(make<LoginPrivateServerVC>(), true);
        break;
    case kItemReceiveVideo: {
        auto page = make<SetInternetViewController>();
        page->setPrefix(m_prefix);
        nav->pushViewController(page, true);
        post("_setting_receive");
        break;
    }
    case kItemMyDevice:
        nav->pushViewController(make<SearchPeripheralViewController>(), true);
        post("_setting_mydevice");
        break;
    case kItemAbout: {
        auto page = make<KALDOSetAboutViewController>();
        page->setPrefix(m_prefix);
        nav->pushViewController(page, true);
        post("_setting_about");
        break;
    }
    case kItemFeedback: {
        auto page = make<FeedbackViewController>();
        page->setPrefix(m_prefix);
        nav->pushViewController(page, true);
        post("_setting_feedback");
        break;
    }
    default:
        break;
    }
}
