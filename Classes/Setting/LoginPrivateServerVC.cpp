#include "Classes/Setting/LoginPrivateServerVC.h"

#include <algorithm>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Setting/PrivateServerLoginInfos.h"
#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/ZMDropDownList.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string ServerText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

const std::string& AddressCharacters() {
    static const std::string* chars =
        new std::string("0123456789qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM.`~!@#$%^&*()-_+=[]{}<>/?\\");
    return *chars;
}

bool OnlyFrom(const std::string& text, const std::string& allowed) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string::npos; });
}

// The first count characters of an ASCII text; a longer text of other characters is cut at a
// character's end.
std::string CutTo(const std::string& text, size_t count) {
    if (text.size() <= count) return text;
    size_t end = count;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

const UIColor& SaveOn() {
    static const UIColor c = zmext::zm_rgbByHexString("3290F6");
    return c;
}
const UIColor& SaveOff() {
    static const UIColor c = zmext::zm_rgbByHexString("ADB0B5");
    return c;
}

}  // namespace

// ---- rules ----

bool privateserver::addressAccepts(const std::string& replacement) { return OnlyFrom(replacement, AddressCharacters()); }

bool privateserver::portAccepts(const std::string& replacement) { return OnlyFrom(replacement, "0123456789"); }

bool privateserver::isInputValid(const std::string& address, const std::string& port) {
    if (address.empty() || zmext::zm_isEmptyString(address)) return false;
    if (port.empty()) return false;
    if (address.front() == '.' || address.back() == '.') return false;
    if (address.find("..") != std::string::npos) return false;
    if (zmext::zm_isContainChinese(address)) return false;
    if (address.find('.') == std::string::npos) return false;
    if (port.size() > 5 || !OnlyFrom(port, "0123456789")) return false;
    const long value = std::stol(port);
    return value >= 0 && value < 65536;
}

bool privateserver::saveEnabled(bool switchOn, bool snapshotOn, const std::string& address, const std::string& port,
                                const std::string& oldAddress, const std::string& oldPort) {
    const bool filled = !address.empty() && !port.empty();
    if (!switchOn) return snapshotOn;
    if (!snapshotOn) return filled;
    return filled && (address != oldAddress || port != oldPort);
}

bool privateserver::versionSupported(bool publicLogin, const std::string& version) {
    if (publicLogin) return true;
    std::string v = version;
    v.erase(std::remove(v.begin(), v.end(), ' '), v.end());
    return !v.empty() && GlobalMethods::compareWithVersion1(kMinimumVersion, v) != 1;
}

// ---- page ----

LoginPrivateServerVC::LoginPrivateServerVC() {
    setShouldNavigationBarHidden(false);
    setShouldStatusbarHidden(false);
}

LoginPrivateServerVC::~LoginPrivateServerVC() {
    if (m_dropDownList) m_dropDownList->dismiss();
}

bool LoginPrivateServerVC::isSaveEnabled() const { return m_saveButton && m_saveButton->isUserInteractionEnabled(); }

void LoginPrivateServerVC::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(ServerText("loginServer"));
    m_saveButton = make<UIButton>(CGRect{{0, 0}, {100, 32}});
    m_saveButton->setAccessibilityIdentifier("saveButton");
    m_saveButton->titleLabel()->setTextAlignment(NSTextAlignment::Right);
    m_saveButton->setTitle(ServerText("Save"));
    m_saveButton->setTitleColor(SaveOff());
    m_saveButton->setUserInteractionEnabled(false);
    std::weak_ptr<LoginPrivateServerVC> weak = std::static_pointer_cast<LoginPrivateServerVC>(ref());
    m_saveButton->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->saveSetting();
        },
        UIControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(make<UIBarButtonItem>(std::static_pointer_cast<UIView>(m_saveButton)));
    setPopGestureEnabled(false);
    loadHistoryTitles();
    setupViews();
    m_serverSwitch->setOn(SettingsServices::current().bSetAddress(), false);
    showRows(m_serverSwitch->isOn());
    const std::vector<std::pair<std::string, std::string>> servers = PrivateServerLoginInfos::sharedInstance().servers();
    if (!servers.empty()) {
        m_addressTextField->setText(servers.front().first);
        m_portTextField->setText(servers.front().second);
    }
    bindTextLimits();
    takeSnapshot();
}

void LoginPrivateServerVC::setupViews() {
    view()->setBackgroundColor(UIColor::colorWithRGB24(0xEDF0F4));
    auto me = std::static_pointer_cast<LoginPrivateServerVC>(ref());
    std::weak_ptr<LoginPrivateServerVC> weak = me;
    m_switchView = make<UIView>();
    m_switchView->setBackgroundColor(UIColor::whiteColor());
    m_serverLabel = make<UILabel>();
    m_serverLabel->setText(ServerText("loginPrivateServer"));
    m_serverLabel->setTextColor(zmext::zm_rgbByHexString("28282D"));
    m_serverSwitch = make<UISwitch>();
    m_serverSwitch->setAccessibilityIdentifier("serverSwitch");
    m_serverSwitch->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->switchAction();
        },
        UIControlEventValueChanged);
    m_switchView->addSubview(m_serverLabel);
    m_switchView->addSubview(m_serverSwitch);
    m_lineView = make<UIView>();
    m_lineView->setBackgroundColor(zmext::zm_rgbByHexString("DDDEE1"));
    m_serverView = make<UIView>();
    m_serverView->setAccessibilityIdentifier("serverView");
    m_serverView->setBackgroundColor(UIColor::whiteColor());
    m_addressView = make<UIView>();
    m_addressView->setAccessibilityIdentifier("addressView");
    m_addressView->layer()->setBorderWidth(1);
    m_addressView->layer()->setBorderColor(zmext::zm_rgbByHexString("DDDEE1"));
    m_addressTextField = make<UITextField>();
    m_addressTextField->setAccessibilityIdentifier("addressTextField");
    m_addressTextField->setPlaceholder(ServerText("addressAndDomainName"));
    m_addressTextField->setKeyboardType(UIKeyboardType::ASCIICapable);
    m_addressTextField->setTextColor(zmext::zm_rgbByHexString("28282D"));
    m_addressTextField->setDelegate(me);
    m_portTextField = make<UITextField>();
    m_portTextField->setAccessibilityIdentifier("portTextField");
    m_portTextField->setText(privateserver::kDefaultPort);
    m_portTextField->setTextAlignment(NSTextAlignment::Center);
    m_portTextField->layer()->setBorderWidth(1);
    m_portTextField->layer()->setBorderColor(zmext::zm_rgbByHexString("DDDEE1"));
    m_portTextField->setKeyboardType(UIKeyboardType::NumberPad);
    m_portTextField->setTextColor(zmext::zm_rgbByHexString("28282D"));
    m_portTextField->setDelegate(me);
    m_historyBtn = make<UIButton>();
    m_historyBtn->setAccessibilityIdentifier("historyBtn");
    m_historyBtn->setImage(UIImage::imageNamed("openHistory"), UIControlState::Normal);
    m_historyBtn->setImage(UIImage::imageNamed("closeHistory"), UIControlState::Selected);
    m_historyBtn->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->onClickedHistoryBtn();
        },
        UIControlEventTouchUpInside);
    m_addressView->addSubview(m_addressTextField);
    m_addressView->addSubview(m_historyBtn);
    m_serverView->addSubview(m_addressView);
    m_serverView->addSubview(m_portTextField);
    view()->addSubview(m_switchView);
    view()->addSubview(m_lineView);
    view()->addSubview(m_serverView);
}

void LoginPrivateServerVC::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    const CGFloat w = view()->bounds().size.width;
    m_switchView->setFrame({{0, 20}, {w, 44}});
    const CGSize sw = m_serverSwitch->intrinsicContentSize();
    m_serverSwitch->setFrame({{w - 15 - sw.width, (44 - sw.height) / 2}, sw});
    m_serverLabel->setFrame({{15, 12}, {std::max<CGFloat>(0, w - 15 - sw.width - 15 - 15), 20}});
    m_lineView->setFrame({{0, 64}, {w, 1}});
    m_serverView->setFrame({{0, 65}, {w, 75}});
    const CGFloat portWidth = 70;
    const CGFloat boxWidth = std::max<CGFloat>(0, w - 15 - 20 - portWidth - 15);
    m_addressView->setFrame({{15, (75 - 36) / 2}, {boxWidth, 36}});
    m_historyBtn->setFrame({{boxWidth - 5 - 36, 0}, {36, 36}});
    m_addressTextField->setFrame({{10, 0}, {std::max<CGFloat>(0, boxWidth - 10 - 2 - 36 - 5), 36}});
    m_portTextField->setFrame({{w - 15 - portWidth, (75 - 36) / 2}, {portWidth, 36}});
}

void LoginPrivateServerVC::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    updateFocus();
}

void LoginPrivateServerVC::showRows(bool on) {
    m_serverView->setHidden(!on);
    m_addressView->setHidden(!on);
}

void LoginPrivateServerVC::loadHistoryTitles() {
    m_privateServerInfos.clear();
    m_historyEntries.clear();
    const Value::Array& stored = PrivateServerLoginInfos::sharedInstance().privateServerInfos();
    for (size_t i = 0; i < stored.size(); ++i) {
        // An element that does not decode shows no row.
        if (std::optional<PrivateServerObj> record = PrivateServerObj::decode(stored[i])) {
            m_privateServerInfos.push_back(record->address + ":" + record->port);
            m_historyEntries.push_back(i);
        }
    }
}

void LoginPrivateServerVC::bindTextLimits() {
    std::weak_ptr<LoginPrivateServerVC> weak = std::static_pointer_cast<LoginPrivateServerVC>(ref());
    for (UITextField* field : {m_addressTextField.get(), m_portTextField.get()}) {
        field->addTarget(
            [weak](UIControl& control) {
                auto self = weak.lock();
                auto* f = dynamic_cast<UITextField*>(&control);
                if (self && f) self->textChanged(*f);
            },
            UIControlEventEditingChanged);
        textChanged(*field);
    }
}

void LoginPrivateServerVC::textChanged(UITextField& field) {
    const size_t max = &field == m_addressTextField.get() ? privateserver::kAddressMax : privateserver::kPortMax;
    const std::string text = field.text();
    if (text.size() > max) {
        field.undoManager().removeAllActions();
        field.setText(CutTo(text, max));
    }
    updateSaveButton();
}

bool LoginPrivateServerVC::shouldChangeCharactersInRange(UITextField& field, Utf16Range, const std::string& replacement) {
    if (replacement.empty()) return true;
    if (&field == m_addressTextField.get()) return privateserver::addressAccepts(replacement);
    if (&field == m_portTextField.get()) return privateserver::portAccepts(replacement);
    return true;
}

void LoginPrivateServerVC::takeSnapshot() {
    m_oldServerSwitchState = m_serverSwitch->isOn();
    m_oldAddress = m_oldServerSwitchState ? m_addressTextField->text() : std::string();
    m_oldPort = m_oldServerSwitchState ? m_portTextField->text() : std::string();
    m_oldServerType = SettingsServices::current().serverType();
}

void LoginPrivateServerVC::setSaveEnabled(bool on) {
    m_saveButton->setUserInteractionEnabled(on);
    m_saveButton->setTitleColor(on ? SaveOn() : SaveOff());
}

void LoginPrivateServerVC::updateSaveButton() {
    setSaveEnabled(privateserver::saveEnabled(m_serverSwitch->isOn(), m_oldServerSwitchState, m_addressTextField->text(),
                                              m_portTextField->text(), m_oldAddress, m_oldPort));
}

void LoginPrivateServerVC::updateFocus() {
    if (!m_serverView->isHidden())
        m_addressTextField->becomeFirstResponder();
    else
        m_addressTextField->resignFirstResponder();
}

void LoginPrivateServerVC::switchAction() {
    showRows(m_serverSwitch->isOn());
    updateFocus();
    updateSaveButton();
    if (!m_serverSwitch->isOn() && m_historyBtn->isSelected()) onClickedHistoryBtn();
}

void LoginPrivateServerVC::saveSetting() {
    setSaveEnabled(false);
    UserDefaults::standard().set("localFeatureVersion", Value(int64_t(0)));
    SettingsServices& s = SettingsServices::current();
    if (m_serverSwitch->isOn()) {
        ZMAppHUD::showBusyHUD();
        if (!privateserver::isInputValid(m_addressTextField->text(), m_portTextField->text())) {
            ZMAppHUD::stopBusyHUD();
            showTip("isInvalidHint");
            return;
        }
        s.updateCurrentServerAddr(m_addressTextField->text(), m_portTextField->text());
        requestEntranceConfig();
        return;
    }
    s.resetServerAddrToDefault();
    ZMAppHUD::showHUDAddTo(view(), ServerText("phoneCallContactSaved"));
    takeSnapshot();
    setSaveEnabled(false);
}

void LoginPrivateServerVC::requestEntranceConfig() {
    auto self = std::static_pointer_cast<LoginPrivateServerVC>(ref());
    m_request = SettingsServices::current().requestEntranceConfig().subscribe(
        [](const rx::Unit&) {},
        [self](const Error&) {
            self->restoreServerSettings();
            self->setSaveEnabled(true);
            ZMAppHUD::showHUDAddTo(self->view(), ServerText("ServerConnectFailed"));
            self->m_request = rx::Disposable();
        },
        [self] {
            debugPrint(" 服务器设置 requestEntranceConfig");
            ZMAppHUD::stopBusyHUD();
            if (self->isServerVersionSupported()) {
                PrivateServerLoginInfos::sharedInstance().savePrivateServerWithAddress(self->m_addressTextField->text(),
                                                                                     self->m_portTextField->text());
                self->loadHistoryTitles();
                ZMAppHUD::showHUDAddTo(self->view(), ServerText("phoneCallContactSaved"));
                self->takeSnapshot();
            }
            self->m_request = rx::Disposable();
        });
}

bool LoginPrivateServerVC::isServerVersionSupported() {
    SettingsServices& s = SettingsServices::current();
    if (privateserver::versionSupported(s.bPublicLogin(), s.currentVersion())) return true;
    showUnsupportedVersionAlert();
    return false;
}

void LoginPrivateServerVC::showUnsupportedVersionAlert() {
    auto alert = UIAlertController::alertControllerWithTitle(ServerText("AlertViewTitleInfo"), ServerText("UnsupportedServerVersion"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(ServerText("Cancel"), UIAlertActionStyle::Default));
    alert->addAction(UIAlertAction::actionWithTitle(ServerText("JumpAppStore"), UIAlertActionStyle::Default, [](UIAlertAction&) {
        const std::string page = GlobalMethods::storePage();
        if (!page.empty()) UIApplication::sharedApplication().openURL(page);
    }));
    presentViewController(alert, false);
    restoreServerSettings();
}

void LoginPrivateServerVC::restoreServerSettings() {
    SettingsServices& s = SettingsServices::current();
    s.removeLoginServerAddress(m_addressTextField->text(), m_portTextField->text());
    s.setCurrentServerType(m_oldServerType.value_or(0));
    if (m_oldAddress.empty())
        s.resetServerAddrToDefault();
    else
        s.resetServerAddressToOldAddress(m_oldAddress, m_oldPort);
}

void LoginPrivateServerVC::toggleHistoryButton() { m_historyBtn->setSelected(!m_historyBtn->isSelected()); }

void LoginPrivateServerVC::onClickedHistoryBtn() {
    if (m_privateServerInfos.empty()) {
        showTip("noServerHistory");
        return;
    }
    toggleHistoryButton();
    if (m_dropDownList) {
        m_dropDownList->dismiss();
        m_dropDownList.reset();
        return;
    }
    std::weak_ptr<LoginPrivateServerVC> weak = std::static_pointer_cast<LoginPrivateServerVC>(ref());
    m_dropDownList = ZMDropDownList::addDropDownListTo(
        m_addressView.get(), m_privateServerInfos,
        [weak](long index) {
            if (auto self = weak.lock()) self->selectHistoryAtIndex(index);
        },
        [weak](long index) {
            if (auto self = weak.lock()) self->deleteHistoryAtIndex(index);
        });
}

void LoginPrivateServerVC::selectHistoryAtIndex(long index) {
    const std::vector<std::pair<std::string, std::string>> servers = PrivateServerLoginInfos::sharedInstance().servers();
    if (index < 0 || index >= static_cast<long>(servers.size())) return;
    m_addressTextField->setText(servers[static_cast<size_t>(index)].first);
    m_portTextField->setText(servers[static_cast<size_t>(index)].second);
    updateSaveButton();
    onClickedHistoryBtn();
}

void LoginPrivateServerVC::deleteHistoryAtIndex(long index) {
    PrivateServerLoginInfos& list = PrivateServerLoginInfos::sharedInstance();
    if (index < 0 || index >= static_cast<long>(m_historyEntries.size())) return;
    const size_t entry = m_historyEntries[static_cast<size_t>(index)];
    if (entry >= list.privateServerInfos().size()) return;
    std::optional<PrivateServerObj> record = PrivateServerObj::decode(list.privateServerInfos()[entry]);
    if (record && record->address == m_addressTextField->text()) {
        m_addressTextField->setText("");
        m_portTextField->setText(privateserver::kDefaultPort);
        updateSaveButton();
    }
    list.deletePrivateServerAtIndex(entry);
    loadHistoryTitles();
    if (m_privateServerInfos.empty()) {
        toggleHistoryButton();
        m_dropDownList.reset();
        m_oldAddress.clear();
        restoreServerSettings();
    }
}
