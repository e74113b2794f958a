#include "Classes/MeetingInside/Participant/ParticipantViewController.h"

#include <utility>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/NicknameEditRule.h"
#include "Classes/MeetingInside/Participant/ParticipantTableViewCell.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

// The time of the last refresh request, shared by every list screen (milliseconds since 1970).
double g_lastRefreshMs = 0;

// Where a sheet points on a tablet: a plain view at the bottom centre of the screen that
// appeared last, shared by every list screen.
std::shared_ptr<UIView>& Anchor() {
    static std::shared_ptr<UIView> anchor;
    return anchor;
}

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

uint64_t UserIdOf(const std::shared_ptr<BaseUser>& user) {
    auto info = user ? user->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

bool RoomIsLandscape() {
    auto room = MeetingRoomService::shareInstance();
    return room && room->isLandscape();
}

void PostOnlineCount() {
    NotificationCenter::defaultCenter().post(ParticipantViewController::kOnlineCountNotification);
}

}  // namespace

std::shared_ptr<ParticipantViewController> ParticipantViewController::create() {
    auto vc = make<ParticipantViewController>();
    vc->init();
    return vc;
}

std::shared_ptr<ParticipantViewController> ParticipantViewController::self() {
    return std::static_pointer_cast<ParticipantViewController>(shared_from_this());
}

ParticipantViewController::~ParticipantViewController() {
    m_trailingRefresh.cancel();
    m_subscriptions.dispose();
}

void ParticipantViewController::init() {
    m_vm = ZMViewModel::create<ParticipantViewModel>();
    setViewModel(m_vm);
    subscribeModel();
    m_vm->subscribeMeetingInside();
    m_vm->setIsInConfParterView(false);
    addObservers();
}

void ParticipantViewController::subscribeModel() {
    std::weak_ptr<ParticipantViewController> weak = self();
    m_subscriptions.add(m_vm->userEnterSubject().signal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>&) {
        if (auto s = weak.lock()) {
            PostOnlineCount();
            s->reloadTableView();
        }
    }));
    m_subscriptions.add(m_vm->userLeaveSubject().signal().subscribe([weak](const uint64_t& id) {
        auto s = weak.lock();
        if (!s) return;
        s->reloadTableView();
        PostOnlineCount();
        if (!s->m_vm->selectUser() || UserIdOf(s->m_vm->selectUser()) != id) return;
        s->closeForUser(s->m_userRightSheet);
        s->closeForUser(s->m_changeNicknameAlert);
        s->closeForUser(s->m_emptyNicknameTipsAlert);
        s->m_vm->setSelectUser(nullptr);
    }));
    m_subscriptions.add(m_vm->userUpdateSubject().signal().subscribe([weak](const uint64_t&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->m_vm->isInConfParterView()) s->reloadTableView();
        auto local = UsersService::shareInstance().localUser();
        if (local && local->isListener()) PostOnlineCount();
    }));
    m_subscriptions.add(
        m_vm->userDataStateSubject().signal().subscribe([weak](const std::pair<uint64_t, uint8_t>& change) {
            auto s = weak.lock();
            if (!s || !s->m_userRightSheet) return;
            auto selected = s->m_vm->selectUser();
            auto info = selected ? selected->userInfo() : nullptr;
            if (!info || UserIdOf(selected) != change.first || info->bDataState == change.second) return;
            // The sheet's presenter entry no longer says what it would do.
            s->closeForUser(s->m_userRightSheet);
            s->m_vm->setSelectUser(nullptr);
        }));
    m_subscriptions.add(m_vm->userChatStateSubject().signal().subscribe([weak](const rx::Unit&) {
        if (auto s = weak.lock()) s->closeScreen();
    }));
    m_subscriptions.add(meetingInsideManager::instance().signalRoomEnableChatCheck.signal().subscribe([weak](const bool&) {
        auto s = weak.lock();
        if (s && s->m_vm->entrance() == 1) s->reloadTableView();
    }));
}

void ParticipantViewController::addObservers() {
    std::vector<int64_t> numbers;
    auto& m = RolePermissionManager::shared();
    if (auto audio = m.audioHelper())
        for (int64_t n : audio->audioNotifyName()) numbers.push_back(n);
    if (auto video = m.videoHelper())
        for (int64_t n : video->videoNotifyName()) numbers.push_back(n);
    std::weak_ptr<ParticipantViewController> weak = self();
    zm_addObserverWithPermissions(self(), numbers, [weak](const Notification&) {
        if (auto s = weak.lock()) s->reloadTableView();
    });
}

// ---- view ----

void ParticipantViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    auto me = self();
    m_searchBar = make<UISearchBar>();
    m_searchBar->setAccessibilityIdentifier("searchBar");
    m_searchBar->setPlaceholder(Text("v2_UserNameFilter"));
    m_searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(me));
    root->addSubview(m_searchBar);
    m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
    m_table->setAccessibilityIdentifier("usersTableView");
    m_table->setSeparatorColor(UIColor::colorWithRGB24(0xECEDEE));
    m_table->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    m_table->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior::Never);
    m_table->setTableFooterView(make<UIView>());
    ParticipantTableViewCell::registerNib();
    m_table->registerCell(ParticipantTableViewCell::kReuseIdentifier, [](const std::string&) -> UITableViewCellRef {
        return std::dynamic_pointer_cast<UITableViewCell>(UINib::loadFirstView(ParticipantTableViewCell::kNibName));
    });
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    root->addSubview(m_table);
    m_emptyLabel = make<UILabel>();
    m_emptyLabel->setAccessibilityIdentifier("emptySearchLabel");
    m_emptyLabel->setText(Text("EmptyResult"));
    m_emptyLabel->setTextAlignment(NSTextAlignment::Center);
    m_emptyLabel->setHidden(true);
    root->addSubview(m_emptyLabel);
}

void ParticipantViewController::viewWillAppear(bool animated) {
    ZMViewController::viewWillAppear(animated);
    m_vm->setIsInConfParterView(true);
    orientationChangeUI(RoomIsLandscape());
    UsersService::shareInstance().setNeedSort(true);
    UsersService::shareInstance().sortUserList();
    m_canReloadData = true;
    resetTitle();
    reloadTableView();
}

void ParticipantViewController::viewDidAppear(bool animated) {
    ZMViewController::viewDidAppear(animated);
    if (m_searchBar) m_searchBar->endEditing(true);
    if (Anchor()) Anchor()->removeFromSuperview();
    Anchor() = make<UIView>(CGRectZero);
    Anchor()->setAccessibilityIdentifier("sheetAnchor");
    view()->addSubview(Anchor());
    placeAnchor();
}

void ParticipantViewController::placeAnchor() {
    if (!Anchor() || Anchor()->superview() != view()) return;
    const CGRect b = view()->bounds();
    Anchor()->setFrame(CGRectMake(b.size.width / 2, b.size.height, 0, 0));
}

UIView* ParticipantViewController::sheetAnchor() { return Anchor().get(); }

void ParticipantViewController::viewWillDisappear(bool animated) {
    if (isOnSearch() && m_searchBar) m_searchBar->endEditing(true);
    ZMViewController::viewWillDisappear(animated);
    UsersService::shareInstance().setNeedSort(false);
}

unsigned ParticipantViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }

void ParticipantViewController::orientationChangeUI(bool landscape) {
    m_landscape = landscape;
    setShouldStatusbarHidden(landscape);
    setNeedsStatusBarAppearanceUpdate();
    if (const UIBarButtonItemRef& back = navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*back);
}

void ParticipantViewController::viewWillLayoutSubviews() {
    ZMViewController::viewWillLayoutSubviews();
    if (m_landscape && *m_landscape != RoomIsLandscape()) orientationChangeUI(RoomIsLandscape());
    if (!m_table) return;
    const CGRect b = view()->bounds();
    m_searchBar->setFrame(CGRectMake(0, 0, b.size.width, 56));
    m_table->setFrame(CGRectMake(0, 56, b.size.width, std::max<CGFloat>(0, b.size.height - 56)));
    m_emptyLabel->setFrame(CGRectMake(0, 56 + 20, b.size.width, 30));
    placeAnchor();
}

// ---- the list ----

void ParticipantViewController::resetCurrentUserList() {
    UsersService& users = UsersService::shareInstance();
    if (m_vm->entrance() == 0) {
        m_currentUserList = users.usersList();
        return;
    }
    auto local = users.localUser();
    const uint64_t localId = UserIdOf(local);
    auto room = MeetingRoomService::shareInstance()->currentRoomInfo();
    const bool onlyLeaders = local && !local->isChair() && !local->isMainSpeaker() && room && room->bEnableChatCheck;
    std::vector<std::shared_ptr<BaseUser>> list;
    for (const auto& user : users.usersList()) {
        if (!user || UserIdOf(user) == localId) continue;
        if (onlyLeaders && !user->isChair() && !user->isMainSpeaker()) continue;
        list.push_back(user);
    }
    m_currentUserList = std::move(list);
}

bool ParticipantViewController::isOnSearch() const { return m_searchBar && !m_searchBar->text().empty(); }

const std::vector<std::shared_ptr<BaseUser>>& ParticipantViewController::shownList() const {
    return isOnSearch() ? m_searchUserList : m_currentUserList;
}

void ParticipantViewController::performUserListFilter() {
    m_searchUserList.clear();
    const std::string text = m_searchBar ? m_searchBar->text() : std::string();
    for (const auto& user : m_currentUserList) {
        auto info = user ? user->userInfo() : nullptr;
        if (text.empty() || (info && info->strNickName.find(text) != std::string::npos)) m_searchUserList.push_back(user);
    }
    if (m_emptyLabel) m_emptyLabel->setHidden(!m_searchUserList.empty());
    if (m_vm->isInConfParterView() && m_table) m_table->reloadData();
}

void ParticipantViewController::resetTitle() {
    if (m_vm->entrance() == 1) {
        setTitle(Text("SelectChatUser"));
        return;
    }
    setTitle(Text("ConfRoomUsers") + "(" + std::to_string(UsersService::shareInstance().currentUserNumber()) + ")");
}

void ParticipantViewController::reloadTableView() {
    const double now = WallClock::Now() * 1000.0;
    if (now - g_lastRefreshMs < kRefreshWindowMs) {
        if (m_canReloadData) {
            std::weak_ptr<ParticipantViewController> weak = self();
            m_trailingRefresh = DispatchQueue::main().after(kTrailingRefreshMs, [weak] {
                if (auto s = weak.lock()) s->delayLoadtableView();
            });
        }
        m_canReloadData = false;
    } else {
        resetCurrentUserList();
        if (isOnSearch())
            performUserListFilter();
        else if (m_table)
            m_table->reloadData();
        ++m_refreshCount;
        resetTitle();
    }
    g_lastRefreshMs = now;
}

void ParticipantViewController::delayLoadtableView() {
    resetCurrentUserList();
    if (isOnSearch())
        performUserListFilter();
    else if (m_table)
        m_table->reloadData();
    ++m_refreshCount;
    m_canReloadData = true;
    resetTitle();
}

// ---- table ----

long ParticipantViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(shownList().size());
}

UITableViewCellRef ParticipantViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<ParticipantTableViewCell>(
        t.dequeueReusableCellWithIdentifier(ParticipantTableViewCell::kReuseIdentifier, indexPath));
    if (!cell) return make<UITableViewCell>();
    const auto& list = shownList();
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list.size()) cell->setUser(list[indexPath.row]);
    cell->itemViewModel()->setEntranceStyle(m_vm->entrance());
    cell->setSeparatorInset(UIEdgeInsets{0, 0, 0, 0});
    return cell;
}

void ParticipantViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    selectRow(indexPath.row);
    t.deselectRowAtIndexPath(indexPath, true);
}

void ParticipantViewController::selectRow(long row) {
    if (m_searchBar) {
        m_searchBar->endEditing(true);
        m_searchBar->setShowsCancelButton(false);
    }
    const auto& list = shownList();
    if (row < 0 || static_cast<size_t>(row) >= list.size()) return;
    // A row still drawn for a participant who has left (the redraw is paced) opens nothing.
    if (!UsersService::shareInstance().queryUserByUserId(UserIdOf(list[row]))) {
        m_canReloadData = true;
        reloadTableView();
        return;
    }
    m_vm->initCommandWithSelectViewMode(list[row]);
    std::weak_ptr<ParticipantViewController> weak = self();
    m_vm->cellDidSelectCommand()->execute(rx::Unit()).subscribe([weak](const rx::Unit&) {
        if (auto s = weak.lock()) s->afterSelect();
    });
}

void ParticipantViewController::afterSelect() {
    if (m_vm->entrance() != 0) {
        closeScreen();
        return;
    }
    pushSheet();
}

void ParticipantViewController::closeScreen() {
    if (UINavigationController* nav = navigationController()) nav->popViewController(true);
}

// ---- the sheet ----

bool ParticipantViewController::mayRename(const std::shared_ptr<BaseUser>& user) {
    auto participants = RolePermissionManager::shared().participantHelper();
    if (!user || !participants) return false;
    return user->isLocalUser() ? participants->viewUserInfo() : participants->modifyOtherUserInfo();
}

bool ParticipantViewController::mayChangePresenter(const std::shared_ptr<BaseUser>& user) {
    auto presenter = RolePermissionManager::shared().presenterHelper();
    return user && presenter && presenter->isConfigOtherPresenter() &&
           presenter->applyPresenter(static_cast<int64_t>(UserIdOf(user)));
}

bool ParticipantViewController::mayKick(const std::shared_ptr<BaseUser>& user) {
    auto participants = RolePermissionManager::shared().participantHelper();
    return user && participants && participants->isKickUser() && !user->isLocalUser();
}

void ParticipantViewController::pushSheet() {
    auto selected = m_vm->selectUser();
    if (!selected || !selected->userInfo()) return;
    const bool rename = mayRename(selected);
    const bool presenterEntry = mayChangePresenter(selected);
    const bool kick = mayKick(selected);
    if (!rename && !presenterEntry) return;

    auto sheet = make<UIAlertController>(selected->userInfo()->strNickName, "", UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<ParticipantViewController> weak = self();
    if (presenterEntry) {
        sheet->addAction(UIAlertAction::actionWithTitle(
            Text(selected->isMainSpeaker() ? "cancle presenter" : "award presenter"), UIAlertActionStyle::Default,
            [weak](UIAlertAction&) {
                auto s = weak.lock();
                if (!s) return;
                if (mayChangePresenter(s->m_vm->selectUser()))
                    s->m_vm->selectUserSheetMainSpeakerAction();
                else
                    s->m_vm->setSelectUser(nullptr);
            }));
    }
    if (rename) {
        sheet->addAction(UIAlertAction::actionWithTitle(Text("Change nickname"), UIAlertActionStyle::Default,
                                                        [weak](UIAlertAction&) {
                                                            if (auto s = weak.lock()) s->changeNickName();
                                                        }));
    }
    if (kick) {
        sheet->addAction(UIAlertAction::actionWithTitle(Text("KickOutMeetingRoom"), UIAlertActionStyle::Default,
                                                        [weak](UIAlertAction&) {
                                                            if (auto s = weak.lock()) s->kickUserOutMeetingRoom();
                                                        }));
    }
    sheet->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->m_vm->setSelectUser(nullptr);
    }));
    sheetTitleSetting(*sheet);
    m_userRightSheet = sheet;
    present(sheet);
}

void ParticipantViewController::sheetTitleSetting(UIAlertController& sheet) {
    // One line, cut in the middle: a nickname of any length keeps the sheet's entries on screen.
    auto* title = dynamic_cast<UILabel*>(sheet.view()->viewWithAccessibilityIdentifier("alertTitle"));
    if (!title) return;
    title->setNumberOfLines(1);
    title->setLineBreakMode(NSLineBreakMode::TruncatingMiddle);
}

bool ParticipantViewController::holds(const UIAlertController* alert) const {
    return alert == m_userRightSheet.get() || alert == m_changeNicknameAlert.get() ||
           alert == m_emptyNicknameTipsAlert.get();
}

void ParticipantViewController::present(const AlertRef& alert) {
    if (view()->window() == nullptr) return;
    if (alert == m_userRightSheet && UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        // On a tablet the sheet is a popover over the anchor; without one it is not shown.
        alert->setModalPresentationStyle(UIModalPresentationStyle::Popover);
        UIPopoverPresentationController* popover = alert->popoverPresentationController();
        if (!popover || !Anchor()) return;
        popover->setSourceView(Anchor());
        popover->setSourceRect(Anchor()->bounds());
    }
    std::weak_ptr<ParticipantViewController> weak = self();
    std::weak_ptr<UIAlertController> shown = alert;
    presentViewController(alert, true, [weak, shown] {
        // Closed (its participant left) while it was still sliding in, when it could not be
        // dismissed yet.
        auto s = weak.lock();
        auto a = shown.lock();
        if (s && a && !s->holds(a.get()) && a->presentingViewController()) a->dismissViewController(false);
    });
}

void ParticipantViewController::closeForUser(AlertRef& alert) {
    if (!alert) return;
    AlertRef gone = std::move(alert);
    alert = nullptr;
    if (gone->presentingViewController() != nullptr) gone->dismissViewController(false);
}

void ParticipantViewController::kickUserOutMeetingRoom() {
    auto local = UsersService::shareInstance().localUser();
    auto selected = m_vm->selectUser();
    // The right is the one held now: it may have been withdrawn while the sheet was open.
    if (mayKick(selected) && UserIdOf(selected) != 0)
        kickUser(static_cast<int64_t>(UserIdOf(local)), static_cast<int64_t>(UserIdOf(selected)));
    m_vm->setSelectUser(nullptr);
}

void ParticipantViewController::kickUser(int64_t userId, int64_t kickedUserId) {
    if (auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState())
        adaptor->KickUser(static_cast<uint64_t>(userId), static_cast<uint64_t>(kickedUserId));
}

// ---- rename ----

void ParticipantViewController::changeNickName() {
    auto selected = m_vm->selectUser();
    if (!selected || !selected->userInfo()) return;
    if (!mayRename(selected)) {
        m_vm->setSelectUser(nullptr);
        return;
    }
    m_pendingNickname = selected->userInfo()->strNickName;
    auto alert = make<UIAlertController>(Text("Change nickname"), "", UIAlertControllerStyle::Alert);
    std::weak_ptr<ParticipantViewController> weak = self();
    auto delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
    alert->addTextField([this, delegate, weak](UITextField& field) {
        field.setText(m_pendingNickname);
        field.setDelegate(delegate);
        field.addTarget(
            [weak](UIControl& control) {
                if (auto s = weak.lock()) s->m_pendingNickname = static_cast<UITextField&>(control).text();
            },
            UIControlEventEditingChanged);
    });
    alert->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->m_vm->setSelectUser(nullptr);
    }));
    alert->addAction(UIAlertAction::actionWithTitle(Text("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->commitRename();
    }));
    m_changeNicknameAlert = alert;
    present(alert);
}

void ParticipantViewController::commitRename() {
    auto selected = m_vm->selectUser();
    // A name of blanks only is no name.
    if (zmext::zm_isEmptyString(m_pendingNickname)) {
        emptyNicknameTips();
        return;
    }
    if (!selected || !selected->userInfo()) return;
    if (!mayRename(selected)) {
        m_vm->setSelectUser(nullptr);
        return;
    }
    const bool own = selected->isLocalUser();
    selected->userInfo()->strNickName = m_pendingNickname;
    selected->userInfoChanged();
    selected->updateUserInfo();
    m_vm->setSelectUser(nullptr);
    // Only the local user's own name is the one this device proposes at the next login.
    if (own) {
        MeetingFrontService& front = MeetingFrontService::instance();
        LoginParamObj param;
        front.getCachedLoginParam(&param);
        param.strLastNickName = m_pendingNickname;
        front.saveLoginParam2Cache(&param);
    }
}

void ParticipantViewController::emptyNicknameTips() {
    auto alert = make<UIAlertController>(Text("AlertViewTitleInfo"), Text("nickname empty"), UIAlertControllerStyle::Alert);
    std::weak_ptr<ParticipantViewController> weak = self();
    alert->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->m_vm->setSelectUser(nullptr);
    }));
    alert->addAction(UIAlertAction::actionWithTitle(Text("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->changeNickName();
    }));
    m_emptyNicknameTipsAlert = alert;
    present(alert);
}

bool ParticipantViewController::shouldChangeCharactersInRange(UITextField& field, Utf16Range range,
                                                              const std::string& replacement) {
    const size_t limit =
        MeetingFrontService::instance().bPublicLogin() ? participant::kPublicNicknameLimit : participant::kNicknameLimit;
    const participant::NicknameEdit edit = participant::EditNickname(field.text(), range, replacement, limit);
    if (edit.replaceText) {
        field.setText(*edit.replaceText);
        m_pendingNickname = *edit.replaceText;
    }
    return edit.accept;
}

// ---- search bar ----

void ParticipantViewController::textDidChange(UISearchBar&, const std::string&) {
    if (m_emptyLabel) m_emptyLabel->setHidden(true);
    performUserListFilter();
}

void ParticipantViewController::searchBarTextDidBeginEditing(UISearchBar& bar) { bar.setShowsCancelButton(true); }

void ParticipantViewController::searchBarSearchButtonClicked(UISearchBar& bar) {
    if (m_emptyLabel) m_emptyLabel->setHidden(true);
    bar.endEditing(true);
}

void ParticipantViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    if (m_emptyLabel) m_emptyLabel->setHidden(true);
    bar.setShowsCancelButton(false);
    bar.endEditing(true);
    bar.setText("");
    performUserListFilter();
}
