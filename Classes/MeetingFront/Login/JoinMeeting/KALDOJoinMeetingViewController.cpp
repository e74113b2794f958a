#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewController.h"

#include <algorithm>
#include <utility>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using rx::Unit;

// ---- the text rules ----

std::string joinrules::digitsOnly(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

std::string joinrules::roomFieldText(const std::string& text) { return cutUnits(digitsOnly(text), kRoomIdMax); }

std::string joinrules::cutUnits(const std::string& text, size_t max) {
    if (Utf16::length(text) <= max) return text;
    // An index inside a surrogate pair gives its code point's offset: the pair goes whole.
    return text.substr(0, Utf16::offsetOfIndex(text, max));
}

std::string joinrules::cutComposed(const std::string& text, size_t max) {
    if (Utf16::length(text) <= max) return text;
    const Utf16Range seq = Utf16::rangeOfComposedCharacterSequence(text, max);
    return text.substr(0, Utf16::offsetOfIndex(text, seq.location));
}

bool joinrules::nicknameAccepts(const std::string& replacement, bool privateServer) {
    const std::string nineKey = kNineKeySymbols;
    const bool nineKeyPart = !replacement.empty() && nineKey.find(replacement) != std::string::npos;
    if (!nineKeyPart && zmext::stringContainsEmoji(replacement)) return false;
    if (privateServer && !replacement.empty()) {
        const char first = replacement.front(), last = replacement.back();
        if (first == '\'' || first == '"' || last == '\'' || last == '"') return false;
    }
    return true;
}

bool joinrules::joinEnabled(const std::string& roomId, const std::string& nickName) {
    uint64_t n = 0;
    for (char c : roomId) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n) break;  // any digit other than 0 makes it not 0
    }
    return n != 0 && !KALDOJoinMeetingViewModel::isBlank(nickName);
}

// ---- the screen ----

namespace {

UIImageRef JoinStretchable(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat v = s.height > 1 ? (s.height - 1) / 2 : 0, h = s.width > 1 ? (s.width - 1) / 2 : 0;
    return image->resizableImageWithCapInsets({v, h, v, h}, UIImageResizingMode::Stretch);
}

std::string JoinText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

bool JoinIsLogOut() {
    auto flags = AppDelegateFlags::shared();
    return !flags || flags->isLogOut;
}

void MainWindowKey() {
    if (UIWindow* w = ZMAppHUD::mainWindow()) w->makeKeyAndVisible();
}

}  // namespace

void KALDOJoinMeetingViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has("KALDOJoinMeetingViewModel")) classes.add<KALDOJoinMeetingViewModel>("KALDOJoinMeetingViewModel");
    if (!classes.has("KALDOJoinMeetingViewController"))
        classes.add<KALDOJoinMeetingViewController>("KALDOJoinMeetingViewController");
}

KALDOJoinMeetingViewController::KALDOJoinMeetingViewController() {
    setShouldStatusbarHidden(false);
    setShouldNavigationBarHidden(false);
}

KALDOJoinMeetingViewController::~KALDOJoinMeetingViewController() { m_bindings.dispose(); }

JoinMeetingEnvironment& KALDOJoinMeetingViewController::Env() const {
    auto vm = joinViewModel();
    return vm ? vm->environment() : *JoinMeetingEnvironment::current();
}

bool KALDOJoinMeetingViewController::PublicServer() const { return Env().serverType() != ZMLoginServerInfo::kTypePrivate; }

UITableView* KALDOJoinMeetingViewController::tableView() {
    if (!m_table) {
        m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
        m_table->setAccessibilityIdentifier("tableView");
        m_table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
        m_table->layer()->setCornerRadius(15);
        m_table->setClipsToBounds(true);
        m_table->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
        m_table->registerCell(JoinDropTableViewCell::kReuseIdentifier, [](const std::string& id) {
            return std::static_pointer_cast<UITableViewCell>(make<JoinDropTableViewCell>(id));
        });
        auto self = std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
        m_table->setDataSource(self);
        m_table->setDelegate(self);
        m_table->setHidden(true);
    }
    return m_table.get();
}

UIButton* KALDOJoinMeetingViewController::clearButton() {
    if (!m_clear) {
        m_clear = make<UIButton>();
        m_clear->setAccessibilityIdentifier("clearButton");
        m_clear->setTitle(JoinText("ClearRecords"));
        m_clear->setTitleColor(zmext::zm_rgbByHexString("3DA9FA"));
        std::weak_ptr<KALDOJoinMeetingViewController> weak =
            std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
        m_clear->addTarget([weak](UIControl&) {
            if (auto self = weak.lock()) self->clearAllMeetingMessage();
        }, UIControlEventTouchUpInside);
    }
    return m_clear.get();
}

void KALDOJoinMeetingViewController::BuildViews() {
    UIView& root = *view();
    root.setBackgroundColor(UIColor::whiteColor());
    std::weak_ptr<KALDOJoinMeetingViewController> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    auto self = std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    auto field = [&](const char* id, const char* placeholderKey) {
        auto f = make<UITextField>();
        f->setAccessibilityIdentifier(id);
        f->layer()->setCornerRadius(20);
        f->setClipsToBounds(true);
        f->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
        f->setLeftView(make<UIView>(CGRect{{0, 0}, {15, 1}}));
        f->setLeftViewMode(UITextFieldViewMode::Always);
        f->setDelegate(self);
        TextAttributes a;
        a.foregroundColor = zmext::zm_rgbByHexString("BBBEC3");
        a.font = f->font();
        f->setAttributedPlaceholder(NSAttributedString(JoinText(placeholderKey), a));
        f->addTarget([weak](UIControl&) {
            if (auto s = weak.lock()) s->textChange();
        }, UIControlEventEditingChanged);
        root.addSubview(f);
        return f;
    };
    m_roomId = field("roomIdTextField", "RoomIDInvitation");
    m_roomId->setKeyboardType(UIKeyboardType::NumberPad);
    m_roomPwd = field("roomPwdTextField", "RoomPassword");
    m_nickName = field("nickNameTextField", "YourNickName");

    m_joinBtn = make<UIButton>();
    m_joinBtn->setAccessibilityIdentifier("joinMeetingBtn");
    m_joinBtn->setBackgroundImage(JoinStretchable("login_btn"), UIControlState::Normal);
    m_joinBtn->setBackgroundImage(JoinStretchable("login_btn_pressed"), UIControlState::Highlighted);
    m_joinBtn->setTitle(JoinText("joinMeeting"));
    m_joinBtn->setTitleColor(zmext::zm_rgbByHexString("FFFFFF"), UIControlState::Normal);
    m_joinBtn->setTitleColor(zmext::zm_rgbByHexString("93C6FF"), UIControlState::Disabled);
    root.addSubview(m_joinBtn);

    auto label = [&](const char* id, const char* key) {
        auto l = make<UILabel>();
        l->setAccessibilityIdentifier(id);
        l->setText(JoinText(key));
        root.addSubview(l);
        return l;
    };
    m_micLabel = label("openMicrophoneLabel", "OpenMicrophone");
    m_cameraLabel = label("openCameraLabel", "OpenCamera");
    auto toggle = [&](const char* id) {
        auto s = make<UISwitch>();
        s->setAccessibilityIdentifier(id);
        s->addTarget([weak](UIControl& c) {
            auto self = weak.lock();
            if (auto* sw = dynamic_cast<UISwitch*>(&c); self && sw) self->onSwitchChanged(*sw);
        }, UIControlEventValueChanged);
        root.addSubview(s);
        return s;
    };
    m_mic = toggle("microphoneSwitch");
    m_camera = toggle("cameraSwitch");

    m_historyBtn = make<UIButton>();
    m_historyBtn->setAccessibilityIdentifier("showMeetingMessageBtn");
    m_historyBtn->setImage(UIImage::imageNamed("join_login_arrow"), UIControlState::Normal);
    m_historyBtn->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->shouDropListView();
    }, UIControlEventTouchUpInside);
    root.addSubview(m_historyBtn);
    root.addSubview(std::static_pointer_cast<UIView>(tableView()->shared_from_this()));
}

void KALDOJoinMeetingViewController::layoutViews() {
    const CGRect b = view()->bounds();
    const double side = 30, w = std::max(0.0, b.size.width - 2 * side), h = 44;
    double y = 110;
    m_roomId->setFrame({{side, y}, {w, h}});
    m_historyBtn->setFrame({{side + w - 44, y}, {44, h}});
    const double tableTop = y + h + 10;
    y += h + 16;
    m_roomPwd->setFrame({{side, y}, {w, h}});
    y += h + 16;
    m_nickName->setFrame({{side, y}, {w, h}});
    y += h + 20;
    m_micLabel->setFrame({{side, y}, {w - 60, 31}});
    m_mic->setFrame({{side + w - 51, y}, {51, 31}});
    y += 31 + 12;
    m_cameraLabel->setFrame({{side, y}, {w - 60, 31}});
    m_camera->setFrame({{side + w - 51, y}, {51, 31}});
    y += 31 + 30;
    m_joinBtn->setFrame({{side, y}, {w, 45}});
    tableView()->setFrame({{side, tableTop}, {w, kRowHeight * (m_arr.size() + 1)}});
}

void KALDOJoinMeetingViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setTitle(JoinText("joinMeeting"));
    BuildViews();
    std::weak_ptr<KALDOJoinMeetingViewController> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    if (JoinIsLogOut()) {
        auto back = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("BackArrow"), UIBarButtonItemStyle::Plain,
                                                      [] { URLRouter::globalRoutes().routeURL("/pop"); });
        back->accessibilityIdentifier = "go2LoginSelect";
        navigationItem().setLeftBarButtonItem(back);
    }
    // The kept nickname, else the kept user name.
    if (Env().lastNickName().empty()) Env().setLastNickName(Env().lastUserName());
    m_notFound = NotificationCenter::defaultCenter().addObserver(
        "kNotificationMeetingNotFind", nullptr, DispatchQueue::main(), [weak](const Notification&) {
            if (auto self = weak.lock()) self->clearJoinMeetingTF();
        });
    layoutViews();
}

void KALDOJoinMeetingViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    auto vm = joinViewModel();
    if (!vm) return;
    std::weak_ptr<KALDOJoinMeetingViewController> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    JoinMeetingEnvironment& env = Env();
    auto flags = AppDelegateFlags::shared();
    // A room the app was opened for (a meeting link, or a URL login that joins) is filled in:
    // the join that starts by itself would otherwise stop at an empty room number.
    if (flags && (flags->openByLink || flags->openByLinkMD5 || flags->openWithUrl)) m_roomId->setText(env.lastRoomID());
    m_roomPwd->setText(env.lastRoomPwd().value_or(std::string()));
    m_nickName->setText(env.lastNickName());
    vm->roomID = m_roomId->text();
    vm->roomPwd = m_roomPwd->text();
    vm->nickName = m_nickName->text();

    // The overlay follows the join.
    m_bindings.add(vm->joinMeetingCommand()->executing().skip(1).subscribe([weak](const bool& on) {
        auto self = weak.lock();
        if (!self) return;
        self->view()->endEditing(true);
        if (on) {
            ZMAppHUD::showEnterInfomation(nullptr, JoinText("v2_Logining"));
        } else {
            self->stopAnyLoading();
            MainWindowKey();
        }
    }));
    m_bindings.add(vm->joinMeetingCommand()
                       ->executionSignals()
                       .switchToLatest()
                       .deliverOnMainThread()
                       .subscribe([weak](const int64_t& v) {
                           auto self = weak.lock();
                           if (!self) return;
                           if (v == -1) {
                               self->pushEnterRoomPasswordView();
                           } else if (v == -2) {
                               self->incorrectPassword();
                           } else {
                               if (v == 5) MeetingRoomLoadingView::instance()->disableCancelBtn();
                               ZMAppHUD::showEnterInfomation(
                                   nullptr, ZMCommonString::getCommonStringByKey(
                                                "startupMeetingRoomWnd_StartupState_" + std::to_string(v)));
                           }
                       }));
    m_bindings.add(vm->onUpdateInfo().signal().deliverOnMainThread().subscribe(
        [weak](const KALDOJoinMeetingViewModel::UpdateInfo& info) {
            auto self = weak.lock();
            if (self && info && KALDOJoinMeetingViewModel::hasNewVersion(*info)) self->popUpdateAlertWindow(*info);
        }));
    m_joinBtn->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) {
            if (auto vm = self->joinViewModel()) vm->joinMeetingCommand()->execute(Unit());
        }
    }, UIControlEventTouchUpInside);
    UpdateJoinEnabled();
    // The overlay's cancel reaches this screen's join only while it is on top.
    m_bindings.add(MeetingRoomLoadingView::instance()->onCancelSubject().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return;
        UINavigationController* nav = self->navigationController();
        if (nav && nav->topViewController() == self.get()) self->cancelEnter();
    }));
    if (JoinIsLogOut()) {
        auto settings = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("Setting"), UIBarButtonItemStyle::Plain,
                                                          [weak] {
                                                              auto self = weak.lock();
                                                              if (auto vm = self ? self->joinViewModel() : nullptr)
                                                                  vm->go2SettingCommand()->execute(Unit());
                                                          });
        settings->accessibilityIdentifier = "go2Setting";
        navigationItem().setRightBarButtonItem(settings);
    }
}

void KALDOJoinMeetingViewController::viewWillAppear(bool animated) {
    ZMViewController::viewWillAppear(animated);
    UserDefaults& d = Env().userDefaults();
    m_mic->setOn(d.boolean(kMicKey));
    m_camera->setOn(d.boolean(kCameraKey));
    if (UINavigationController* nav = navigationController()) nav->view()->setUserInteractionEnabled(true);
    view()->setUserInteractionEnabled(true);
    updateDropdownList();
}

void KALDOJoinMeetingViewController::viewWillDisappear(bool animated) {
    ZMViewController::viewWillDisappear(animated);
    m_arr.clear();
}

void KALDOJoinMeetingViewController::cancelEnter() {
    if (auto vm = joinViewModel()) vm->cancelJoinMeeting()->execute(Unit());
}

void KALDOJoinMeetingViewController::onSwitchChanged(UISwitch& sender) {
    UserDefaults& d = Env().userDefaults();
    d.set(&sender == m_camera.get() ? kCameraKey : kMicKey, Value(sender.isOn()));
    d.synchronize();
}

void KALDOJoinMeetingViewController::CloseDropdown() {
    tableView()->setHidden(true);
    m_btnClick = false;
    m_historyBtn->setImage(UIImage::imageNamed("join_login_arrow"), UIControlState::Normal);
}

void KALDOJoinMeetingViewController::UpdateJoinEnabled() {
    m_joinBtn->setEnabled(joinrules::joinEnabled(m_roomId->text(), m_nickName->text()));
}

void KALDOJoinMeetingViewController::textChange() {
    CloseDropdown();
    auto vm = joinViewModel();
    auto cut = [](UITextField& f, const std::string& to) {
        if (to == f.text()) return;
        f.setText(to);
        f.undoManager().removeAllActions();
    };
    const bool composing = [](UITextField& f) { return f.markedTextRange().has_value(); }(*m_roomId);
    std::string room = joinrules::digitsOnly(m_roomId->text());
    if (!composing) room = joinrules::cutUnits(room, joinrules::kRoomIdMax);
    if (room != m_roomId->text() && !composing) cut(*m_roomId, room);
    if (!m_roomPwd->markedTextRange()) cut(*m_roomPwd, joinrules::cutUnits(m_roomPwd->text(), joinrules::kPasswordMax));
    const size_t nickMax = PublicServer() ? joinrules::kNickPublicMax : joinrules::kNickPrivateMax;
    if (!m_nickName->markedTextRange()) cut(*m_nickName, joinrules::cutComposed(m_nickName->text(), nickMax));
    if (vm) {
        vm->roomID = m_roomId->text();
        vm->roomPwd = m_roomPwd->text();
        vm->nickName = m_nickName->text();
        Env().setLastRoomPwd(vm->roomPwd);
    }
    UpdateJoinEnabled();
}

bool KALDOJoinMeetingViewController::shouldChangeCharactersInRange(UITextField& field, Utf16Range,
                                                                   const std::string& replacement) {
    if (&field != m_nickName.get()) return true;
    if (!joinrules::nicknameAccepts(replacement, !PublicServer())) {
        field.undoManager().removeAllActions();
        return false;
    }
    return true;
}

bool KALDOJoinMeetingViewController::textFieldShouldReturn(UITextField& field) {
    return field.tag() != kPasswordFieldTag;
}

void KALDOJoinMeetingViewController::textFieldDidBeginEditing(UITextField&) { CloseDropdown(); }
void KALDOJoinMeetingViewController::textFieldDidEndEditing(UITextField&) { CloseDropdown(); }

void KALDOJoinMeetingViewController::hideKeyBoard() {
    CloseDropdown();
    view()->endEditing(true);
}

// ---- the password prompt ----

void KALDOJoinMeetingViewController::pushEnterRoomPasswordView() {
    RoomPasswordPrompt& prompt = Prompt();
    prompt.renew();
    prompt.show(ParentViewController::alertWindowVC());
}

RoomPasswordPrompt& KALDOJoinMeetingViewController::Prompt() {
    if (m_prompt) return *m_prompt;
    auto self = std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    std::weak_ptr<KALDOJoinMeetingViewController> weak = self;
    RoomPasswordPrompt::Handlers h;
    h.delegate = self;
    h.changed = [weak](UITextField& f) {
        if (auto s = weak.lock()) s->textDidChanged(f);
    };
    h.cancel = [weak] {
        if (auto s = weak.lock()) s->cancelEnter();
    };
    h.password = [weak](const std::string& text) {
        if (auto s = weak.lock()) s->onInputRoomPwd(text);
    };
    h.empty = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->messageBox("PasswordEmptyMsg", [weak](UIAlertAction&) {
            if (auto s2 = weak.lock()) s2->m_prompt->show(s2.get());
        });
    };
    m_prompt = std::make_unique<RoomPasswordPrompt>(std::move(h));
    return *m_prompt;
}

const std::shared_ptr<UIAlertController>& KALDOJoinMeetingViewController::passwordAlert() const {
    static const std::shared_ptr<UIAlertController> none;
    return m_prompt ? m_prompt->alert() : none;
}

void KALDOJoinMeetingViewController::textDidChanged(UITextField& field) {
    auto vm = joinViewModel();
    if (vm) {
        vm->roomPwd = field.text();
        Env().setLastRoomPwd(vm->roomPwd);
    }
    const size_t max = PublicServer() ? joinrules::kPromptPublicMax : joinrules::kPromptPrivateMax;
    if (Utf16::length(field.text()) > max) {
        field.setText(joinrules::cutUnits(field.text(), max));
        field.undoManager().removeAllActions();
        if (vm) vm->roomPwd = field.text();
        Env().setLastRoomPwd(field.text());
    }
}

void KALDOJoinMeetingViewController::onInputRoomPwd(const std::string& password) {
    Env().inputMeetingPwd(password);
}

void KALDOJoinMeetingViewController::incorrectPassword() {
    std::weak_ptr<KALDOJoinMeetingViewController> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    messageBox("WrongMeetingPassword", [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->m_prompt) s->m_prompt->show(ParentViewController::alertWindowVC());  // a new, empty prompt
        else s->cancelEnter();
    });
}

// ---- the update alerts ----

void KALDOJoinMeetingViewController::popUpdateAlertWindow(const Value::Dict& info) {
    std::weak_ptr<KALDOJoinMeetingViewController> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    auto get = [&](const char* k) -> const Value& {
        static const Value none;
        auto it = info.find(k);
        return it == info.end() ? none : it->second;
    };
    const std::string newVersion = get("newVersion").asText();
    const std::string desc = get("desc").asText();
    const std::optional<std::string> url =
        get("updateUrl").type() == Value::Type::Text ? std::optional<std::string>(get("updateUrl").asText()) : std::nullopt;
    Value::Dict goOn = info;
    goOn["hasNewVersion"] = Value(false);
    auto release = [weak, goOn] {
        auto s = weak.lock();
        if (auto vm = s ? s->joinViewModel() : nullptr) vm->onUpdateInfo().sendNext(goOn);
    };
    auto cancel = [weak] {
        if (auto s = weak.lock()) s->cancelEnter();
    };
    if (get("flag").asInt() != 0) {
        release();
        return;
    }
    if (get("optionalUpdate").asBool()) {
        GlobalMethods::optinalUpdate(std::static_pointer_cast<UIViewController>(shared_from_this()), newVersion, url, true,
                                     desc, cancel, [release] {
                                         MainWindowKey();
                                         release();
                                     });
    } else {
        UIViewController* alertVC = ParentViewController::alertWindowVC();
        UIViewControllerRef host = alertVC ? std::static_pointer_cast<UIViewController>(alertVC->shared_from_this())
                                           : std::static_pointer_cast<UIViewController>(shared_from_this());
        GlobalMethods::forceUpdate(host, newVersion, url, true, desc, cancel);
    }
}

// ---- the history drop-down ----

void KALDOJoinMeetingViewController::updateDropdownList() {
    std::weak_ptr<KALDOJoinMeetingViewController> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    ZMJoinDropdownService::joinMeetingDropdownList([weak](ZMJoinDropdownService::Entries entries) {
        auto s = weak.lock();
        if (!s) return;
        ZMAppGlobalVariables::shareInstance().setJoinMeetingHistoryArr(entries);
        s->m_arr = std::move(entries);
        s->m_fillFromFirstRow = true;
        s->m_historyBtn->setHidden(s->m_arr.empty());
        if (s->m_arr.empty()) s->tableView()->setHidden(true);
        s->layoutViews();
        s->tableView()->reloadData();
    });
}

void KALDOJoinMeetingViewController::shouDropListView() {
    if (m_btnClick) {
        tableView()->resignFirstResponder();
        m_roomId->becomeFirstResponder();
        CloseDropdown();
    } else {
        m_roomId->resignFirstResponder();
        m_btnClick = true;
        m_historyBtn->setImage(UIImage::imageNamed("join_login_arrow_press"), UIControlState::Normal);
        tableView()->setHidden(false);
        view()->bringSubviewToFront(tableView());
    }
}

long KALDOJoinMeetingViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(m_arr.size()); }

UITableViewCellRef KALDOJoinMeetingViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<JoinDropTableViewCell>(
        t.dequeueReusableCellWithIdentifier(JoinDropTableViewCell::kReuseIdentifier, indexPath));
    if (!cell) cell = make<JoinDropTableViewCell>();
    const auto& entry = m_arr.at(static_cast<size_t>(indexPath.row));
    cell->meetingNumLabel()->setText(entry->joinValue.value_or(std::string()));
    cell->meetingLabel()->setText(entry->roomName.value_or(std::string()));
    cell->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
    cell->delegate = std::static_pointer_cast<KALDOJoinMeetingViewController>(shared_from_this());
    cell->setTag(static_cast<int>(indexPath.row));
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    auto flags = AppDelegateFlags::shared();
    // The newest room fills the field once per loading of the list (not after a delete).
    if (indexPath.row == 0 && m_fillFromFirstRow && !(flags && flags->openByLink)) {
        m_fillFromFirstRow = false;
        m_roomId->setText(joinrules::roomFieldText(entry->joinValue.value_or(std::string())));
        if (auto vm = joinViewModel()) vm->roomID = m_roomId->text();
        UpdateJoinEnabled();
    }
    return cell;
}

UIViewRef KALDOJoinMeetingViewController::viewForFooterInSection(UITableView&, long) {
    auto footer = make<UIView>();
    if (!m_arr.empty()) {
        UIButton* clear = clearButton();
        clear->setEnabled(true);
        clear->setFrame({{0, 0}, {tableView()->bounds().size.width, kRowHeight}});
        footer->addSubview(std::static_pointer_cast<UIView>(clear->shared_from_this()));
    }
    return footer;
}

void KALDOJoinMeetingViewController::didSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= m_arr.size()) return;
    m_roomId->setText(joinrules::roomFieldText(m_arr[static_cast<size_t>(indexPath.row)]->joinValue.value_or(std::string())));
    if (auto vm = joinViewModel()) vm->roomID = m_roomId->text();
    UpdateJoinEnabled();
    CloseDropdown();
}

void KALDOJoinMeetingViewController::didDeselectRowAtIndexPath(UITableView&, NSIndexPath) {}

void KALDOJoinMeetingViewController::deleteRow(UIButton& button) {
    const int row = button.tag();
    if (row < 0 || static_cast<size_t>(row) >= m_arr.size()) return;
    const auto entry = m_arr[static_cast<size_t>(row)];
    if (JoinIsLogOut()) {
        int64_t n = 0;
        for (char c : entry->joinValue.value_or(std::string())) {
            if (c < '0' || c > '9' || n > (INT64_MAX - 9) / 10) break;
            n = n * 10 + (c - '0');
        }
        ZMJoinDropdownService::deleteJoinMeetingDropdownId(n);
    } else {
        ZMJoinDropdownService::deleteJoinMeetingDropdownId(entry->recordId);
    }
    m_arr.erase(m_arr.begin() + row);
    m_roomId->setText("");
    if (auto vm = joinViewModel()) vm->roomID.clear();
    layoutViews();
    tableView()->reloadData();
    if (m_arr.empty()) {
        m_historyBtn->setHidden(true);
        tableView()->setHidden(true);
    }
    UpdateJoinEnabled();
}

void KALDOJoinMeetingViewController::clearAllMeetingMessage() {
    m_arr.clear();
    ZMJoinDropdownService::deleteAllJoinMeetingDropdown();
    clearButton()->setEnabled(false);
    m_historyBtn->setHidden(true);
    tableView()->setHidden(true);
    m_roomId->setText("");
    if (auto vm = joinViewModel()) vm->roomID.clear();
    tableView()->reloadData();
    UpdateJoinEnabled();
}

void KALDOJoinMeetingViewController::clearJoinMeetingTF() {
    m_roomId->setText("");
    if (auto vm = joinViewModel()) vm->roomID.clear();
    UpdateJoinEnabled();
    updateDropdownList();
}
