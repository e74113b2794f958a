#include "Classes/MeetingFront/EditRoom/EditRoomInfoViewController.h"

#include <algorithm>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using rx::Unit;
using zmext::zm_rgbByHexString;

namespace {

std::string FormText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

const char* kOnColor = "28282D";
const char* kOffColor = "ADB0B5";
const char* kEnabledTint = "3290F6";

std::shared_ptr<UILabel> Label(const char* id, double size = 15) {
    auto l = make<UILabel>();
    l->setAccessibilityIdentifier(id);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(zm_rgbByHexString(kOnColor));
    return l;
}

std::shared_ptr<UITextField> Field(const char* id) {
    auto f = make<UITextField>();
    f->setAccessibilityIdentifier(id);
    f->setFont(UIFont::systemFontOfSize(15));
    f->setTextAlignment(NSTextAlignment::Right);
    return f;
}

std::shared_ptr<UIView> Row(const char* id) {
    // Made at its final width, so that its title and control keep their places.
    auto v = make<UIView>(CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, EditRoomInfoViewController::kRowHeight));
    v->setAccessibilityIdentifier(id);
    v->setBackgroundColor(UIColor::whiteColor());
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// A row's title on the left and its control on the right.
void Place(UIView& row, const std::shared_ptr<UIView>& left, const std::shared_ptr<UIView>& right, double rightWidth) {
    row.addSubview(left);
    left->setFrame(CGRectMake(15, 0, 140, EditRoomInfoViewController::kRowHeight));
    left->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    if (!right) return;
    row.addSubview(right);
    const double width = UIScreen::mainScreen().bounds().size.width;
    const double h = right->intrinsicContentSize().height > 0 && rightWidth < 100 ? 31 : EditRoomInfoViewController::kRowHeight;
    right->setFrame(CGRectMake(width - 15 - rightWidth, (EditRoomInfoViewController::kRowHeight - h) / 2, rightWidth, h));
    right->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
}

}  // namespace

void EditRoomInfoViewController::registerClasses() {
    EditRoomInfoViewModel::registerClasses();
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<EditRoomInfoViewController>(kClassName);
    if (!classes.has(RoomLoginTypeViewController::kClassName))
        classes.add<RoomLoginTypeViewController>(RoomLoginTypeViewController::kClassName);
    UIStoryboard::registerBuilder(kStoryboardName, kIdentifier, [] { return make<EditRoomInfoViewController>(); });
    UIStoryboard::registerBuilder(kStoryboardName, kLoginTypeIdentifier, [] { return make<RoomLoginTypeViewController>(); });
}

EditRoomInfoViewController::~EditRoomInfoViewController() {
    m_bindings.dispose();
    m_keyboard.clear();
    debugPrint("~EditRoomInfoViewController");
}

std::shared_ptr<EditRoomInfoViewController> EditRoomInfoViewController::self() {
    return std::static_pointer_cast<EditRoomInfoViewController>(shared_from_this());
}

// The scene as the storyboard lays it out: a column of 48-point rows on a grey ground, the
// password rows under their switches.
void EditRoomInfoViewController::BuildScene() {
    UIView* root = view();
    root->setBackgroundColor(zm_rgbByHexString("F3F5F8"));
    baseInfoLabel = Label("baseInfoLabel", 13);
    baseInfoLabel->setTextColor(zm_rgbByHexString(kOffColor));
    passwordInfoLabel = Label("passwordInfoLabel", 13);
    passwordInfoLabel->setTextColor(zm_rgbByHexString(kOffColor));
    nameLabel = Label("nameLabel");
    userNumberLabel = Label("userNumberLabel");
    loginTypeLabel = Label("loginTypeLabel");
    specificTypeLabel = Label("specificTypeLabel");
    specificTypeLabel->setTextAlignment(NSTextAlignment::Right);
    allowToChairLabel = Label("allowToChairLabel");
    chairPasswordLabel = Label("chairPasswordLabel");
    enableRoomPasswordLabel = Label("enableRoomPasswordLabel");
    roomPasswordLabel = Label("roomPasswordLabel");
    nameTextField = Field("nameTextField");
    userNumberTextField = Field("userNumberTextField");
    userNumberTextField->setKeyboardType(UIKeyboardType::NumberPad);
    chairPasswordTextField = Field("chairPasswordTextField");
    roomPasswordTextField = Field("roomPasswordTextField");
    allowToChairSwitch = make<UISwitch>();
    allowToChairSwitch->setAccessibilityIdentifier("allowToChairSwitch");
    enableRoomPasswordSwitch = make<UISwitch>();
    enableRoomPasswordSwitch->setAccessibilityIdentifier("enableRoomPasswordSwitch");

    auto nameView = Row("nameView");
    auto userNumberView = Row("userNumberView");
    loginTypeView = Row("loginTypeView");
    auto allowToChairView = Row("allowToChairView");
    chairPasswordView = Row("chairPasswordView");
    auto enableRoomPasswordView = Row("enableRoomPasswordView");
    roomPasswordView = Row("roomPasswordView");
    Place(*nameView, nameLabel, nameTextField, 200);
    Place(*userNumberView, userNumberLabel, userNumberTextField, 200);
    Place(*loginTypeView, loginTypeLabel, specificTypeLabel, 180);
    Place(*allowToChairView, allowToChairLabel, allowToChairSwitch, 51);
    Place(*chairPasswordView, chairPasswordLabel, chairPasswordTextField, 200);
    Place(*enableRoomPasswordView, enableRoomPasswordLabel, enableRoomPasswordSwitch, 51);
    Place(*roomPasswordView, roomPasswordLabel, roomPasswordTextField, 200);
    baseInfoLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    passwordInfoLabel->setTranslatesAutoresizingMaskIntoConstraints(false);

    // The password rows lie under their switch rows, so that a hidden one slides beneath.
    for (const auto& v : std::vector<UIViewRef>{baseInfoLabel, nameView, userNumberView, loginTypeView, passwordInfoLabel,
                                                chairPasswordView, allowToChairView, roomPasswordView,
                                                enableRoomPasswordView})
        root->addSubview(v);

    using A = NSLayoutAttribute;
    using R = NSLayoutRelation;
    std::vector<NSLayoutConstraintRef> all;
    auto c = [&](const UIViewRef& a, A a1, LayoutItem b, A a2, double constant) {
        auto made = NSLayoutConstraint::constraintWithItem(a, a1, R::Equal, b, a2, 1, constant);
        all.push_back(made);
        return made;
    };
    auto row = [&](const UIViewRef& v) {
        c(v, A::Leading, root, A::Leading, 0);
        c(v, A::Trailing, root, A::Trailing, 0);
        c(v, A::Height, nullptr, A::NotAnAttribute, kRowHeight);
    };
    for (const auto& v : std::vector<UIViewRef>{nameView, userNumberView, loginTypeView, allowToChairView, chairPasswordView,
                                                enableRoomPasswordView, roomPasswordView})
        row(v);
    nameViewTopConstraint = c(nameView, A::Top, root, A::Top, kNameTop);
    c(baseInfoLabel, A::Leading, root, A::Leading, 15);
    c(baseInfoLabel, A::Bottom, nameView, A::Top, -6);
    c(userNumberView, A::Top, nameView, A::Bottom, 1);
    c(loginTypeView, A::Top, userNumberView, A::Bottom, 1);
    c(passwordInfoLabel, A::Leading, root, A::Leading, 15);
    c(passwordInfoLabel, A::Top, loginTypeView, A::Bottom, 14);
    c(allowToChairView, A::Top, loginTypeView, A::Bottom, 40);
    chairPasswordViewTopConstraint = c(chairPasswordView, A::Top, allowToChairView, A::Top, kRowHeight + 1);
    c(enableRoomPasswordView, A::Top, chairPasswordView, A::Bottom, 1);
    roomPasswordTopConstraint = c(roomPasswordView, A::Top, enableRoomPasswordView, A::Top, kRowHeight + 1);
    NSLayoutConstraint::activateConstraints(all);
}

void EditRoomInfoViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    BuildScene();
    for (const auto& f : {nameTextField, userNumberTextField, chairPasswordTextField, roomPasswordTextField})
        f->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(self()));
    setupUI();
    auto vm = viewModel();
    if (vm && vm->entranceType() == 1 && vm->roomID() >= 1) vm->queryRoomInfoCommand()->execute(Unit());
}

void EditRoomInfoViewController::setupUI() {
    baseInfoLabel->setText(FormText("BaseInfoSet"));
    passwordInfoLabel->setText(FormText("PasswordSet"));
    nameLabel->setText(FormText("ConfName"));
    nameTextField->setPlaceholder(FormText("EnterRoomName"));
    userNumberLabel->setText(FormText("userPoints"));
    userNumberTextField->setPlaceholder(FormText("EnterMaxUserCount"));
    loginTypeLabel->setText(FormText("loginType"));
    specificTypeLabel->setText(FormText("anonymousUser"));
    allowToChairLabel->setText(FormText("allowChairman"));
    chairPasswordLabel->setText(FormText("chairPwd"));
    chairPasswordTextField->setPlaceholder(FormText("EnterChairPassword"));
    enableRoomPasswordLabel->setText(FormText("allowLoginPwd"));
    roomPasswordLabel->setText(FormText("loginPwd"));
    roomPasswordTextField->setPlaceholder(FormText("InputConfPassword"));

    std::weak_ptr<EditRoomInfoViewController> weak = self();
    saveButton = make<UIButton>();
    saveButton->setAccessibilityIdentifier("saveBarButton");
    saveButton->setTitle(FormText("Save"), UIControlState::Normal);
    saveButton->setFrame(CGRectMake(0, 0, 60, 44));
    saveButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->saveRoomInfo();
        },
        UIControlEventTouchUpInside);
    saveBarButton = make<UIBarButtonItem>(saveButton);
    saveBarButton->accessibilityIdentifier = "saveBarButton";
    navigationItem().setRightBarButtonItem(saveBarButton);
    auto vm = viewModel();
    const bool edit = vm && vm->entranceType() == 1;
    setTitle(FormText(edit ? "EditMeetingRoom" : "CreateMeetingRoom"));
    setShouldBarLineHidden(true);
    // The form before any change: both switches off, their rows folded away.
    allowToChairSwitch->setOn(false);
    enableRoomPasswordSwitch->setOn(false);
    UIView::performWithoutAnimation([this] {
        updateChairPasswordView(false);
        updateRoomPasswordView(false);
    });
    // Busy while the room loads; an edit naming no room runs no load, and nothing would take
    // the overlay away again.
    if (edit && vm->roomID() >= 1) ZMAppHUD::showBusyHUD();
}

void EditRoomInfoViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    auto vm = viewModel();
    if (!vm) return;
    std::weak_ptr<EditRoomInfoViewController> weak = self();
    std::weak_ptr<EditRoomInfoViewModel> weakVm = vm;
    const bool edit = vm->entranceType() == 1;

    // 1-2. The text fields.
    struct Binding {
        std::shared_ptr<UITextField> field;
        rx::Property<std::string>* key;
    };
    const Binding bindings[] = {{nameTextField, &vm->name},
                                {userNumberTextField, &vm->maxUserCount},
                                {chairPasswordTextField, &vm->chairPassword},
                                {roomPasswordTextField, &vm->roomPassword}};
    for (const Binding& b : bindings) {
        rx::Property<std::string> key = *b.key;
        std::weak_ptr<UITextField> field = b.field;
        if (edit) {
            m_bindings.add(key.signal().subscribe([field](const std::string& text) {
                auto f = field.lock();
                if (f && f->text() != text) f->setText(text);
            }));
        } else {
            key.set(b.field->text());
        }
        b.field->addTarget(
            [key](UIControl& control) {
                const std::string text = static_cast<UITextField&>(control).text();
                if (key.get() != text) key.set(text);
            },
            UIControlEventEditingChanged);
    }
    if (edit) {
        m_bindings.add(vm->updateAllowToChairSignal().signal().subscribe([weak](const bool& on) {
            auto s = weak.lock();
            ZMAppHUD::stopBusyHUD();
            if (!s) return;
            s->allowToChairSwitch->setOn(on);
            s->updateChairPasswordView(on);
        }));
        m_bindings.add(vm->updateEnableRoomPasswordSignal().signal().subscribe([weak](const bool& on) {
            auto s = weak.lock();
            ZMAppHUD::stopBusyHUD();
            if (!s) return;
            s->enableRoomPasswordSwitch->setOn(on);
            s->updateRoomPasswordView(on);
        }));
    }

    // 3. The switches: a touch that ends inside.
    allowToChairSwitch->addTarget(
        [weak, weakVm](UIControl& control) {
            const bool on = static_cast<UISwitch&>(control).isOn();
            if (auto m = weakVm.lock()) m->isAllowToChair.set(on);
            if (auto s = weak.lock()) s->updateChairPasswordView(on);
        },
        UIControlEventTouchUpInside);
    enableRoomPasswordSwitch->addTarget(
        [weak, weakVm](UIControl& control) {
            const bool on = static_cast<UISwitch&>(control).isOn();
            if (auto m = weakVm.lock()) m->isEnableRoomPassword.set(on);
            if (auto s = weak.lock()) s->updateRoomPasswordView(on);
        },
        UIControlEventTouchUpInside);

    // 4. Save follows the rule.
    m_bindings.add(vm->validSaveSignal().subscribe([weak](const bool& valid) {
        if (auto s = weak.lock()) s->SetSaveEnabled(valid);
    }));

    // 5. The answer to a save.
    m_bindings.add(vm->response.signal().skip(1).subscribe([weak](const std::optional<Value>& response) {
        auto s = weak.lock();
        if (s && response && response->type() == Value::Type::Dict) s->OnResponse(*response);
    }));

    // 6. A tap anywhere ends editing.
    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        auto s = weak.lock();
        if (!s) return;
        for (const auto& f : {s->nameTextField, s->userNumberTextField, s->chairPasswordTextField, s->roomPasswordTextField})
            if (f->isFirstResponder()) {
                f->resignFirstResponder();
                break;
            }
    });
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);

    // 7. The login-type chooser.
    loginTypeView->setUserInteractionEnabled(true);
    loginTypeView->addGestureRecognizer(make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        auto s = weak.lock();
        if (!s) return;
        auto board = UIStoryboard::storyboardWithName(kStoryboardName);
        auto chooser = std::dynamic_pointer_cast<RoomLoginTypeViewController>(
            board ? board->instantiateViewControllerWithIdentifier(kLoginTypeIdentifier) : nullptr);
        if (!chooser) return;
        chooser->viewModel = s->viewModel();
        if (UINavigationController* nav = s->navigationController()) nav->pushViewController(chooser, true);
    }));

    // 8. The login type's text.
    m_bindings.add(vm->verifyModelType.signal().subscribe([weak](const int64_t& type) {
        if (auto s = weak.lock())
            s->specificTypeLabel->setText(
                FormText(type == EditRoomInfoViewModel::kAnonymousUser ? "anonymousUser" : "registerUser"));
    }));

    // 9. The keyboard, for as long as the screen lives.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe<EditRoomInfoViewController>(self(), UIKeyboardWillShowNotification, DispatchQueue(),
                                               [](EditRoomInfoViewController& s, const Notification& n) { s.keyboardWillShow(n); });
    center.observe<EditRoomInfoViewController>(self(), UIKeyboardWillHideNotification, DispatchQueue(),
                                               [](EditRoomInfoViewController& s, const Notification&) { s.keyboardWillHide(); });

    // 10. A running save: Save off and busy.
    m_bindings.add(vm->saveCommand()->executing().skip(1).subscribe([weak](const bool& running) {
        auto s = weak.lock();
        if (running) ZMAppHUD::showBusyHUD();
        else ZMAppHUD::stopBusyHUD();
        if (s) s->SetSaveEnabled(!running);
    }));

    // 11. A failed load: a box whose acknowledgement leaves.
    m_bindings.add(vm->queryRoomInfoCommand()->errors().deliverOnMainThread().subscribe([weak](const Error& e) {
        ZMAppHUD::stopBusyHUD();
        auto s = weak.lock();
        if (!s || !ZMError::hasDescription(e)) return;
        std::weak_ptr<EditRoomInfoViewController> again = s;
        s->messageBox(e.localizedDescription(), [again](UIAlertAction&) {
            if (auto me = again.lock()) me->Leave();
        });
    }));
    // A load the bridge did not send ends without switch states: the overlay goes with it.
    m_bindings.add(vm->queryRoomInfoCommand()->executing().skip(1).subscribe([](const bool& running) {
        if (!running) ZMAppHUD::stopBusyHUD();
    }));
}

void EditRoomInfoViewController::SetSaveEnabled(bool on) {
    saveButton->setEnabled(on);
    const UIColor tint = zm_rgbByHexString(on ? kEnabledTint : kOffColor);
    saveButton->setTitleColor(tint, UIControlState::Normal);
    saveButton->setTitleColor(tint, UIControlState::Disabled);
}

void EditRoomInfoViewController::saveRoomInfo() {
    if (!NetworkConfigUtils::isEnableInterNet()) {
        messageBox("noInternetTip");
        return;
    }
    if (auto vm = viewModel()) vm->saveCommand()->execute(Unit());
}

void EditRoomInfoViewController::OnResponse(const Value& response) {
    ZMAppHUD::stopBusyHUD();
    auto vm = viewModel();
    const Value* code = response.find("code");
    if (code && code->isNumber() && code->asInt() == 1) {
        const bool create = !vm || vm->entranceType() == 0;
        std::weak_ptr<EditRoomInfoViewController> weak = self();
        messageBox(create ? "createSuccess" : "changeSuccess", [weak, create](UIAlertAction&) {
            if (create) NotificationCenter::defaultCenter().post(kCreatedNotification);
            if (auto s = weak.lock()) s->Leave();
        });
        return;
    }
    const Value* message = response.find("message");
    messageBox(message && message->type() == Value::Type::Text ? message->asText() : std::string());
}

void EditRoomInfoViewController::Leave() {
    if (UINavigationController* nav = navigationController()) nav->popViewController(true);
}

void EditRoomInfoViewController::updateChairPasswordView(bool on) {
    UIView::animate(kRowAnimation, [this, on] {
        allowToChairLabel->setTextColor(zm_rgbByHexString(on ? kOnColor : kOffColor));
        chairPasswordView->setHidden(!on);
        chairPasswordViewTopConstraint->setConstant(on ? kRowHeight : 0);
        view()->layoutIfNeeded();
    });
}

void EditRoomInfoViewController::updateRoomPasswordView(bool on) {
    UIView::animate(kRowAnimation, [this, on] {
        enableRoomPasswordLabel->setTextColor(zm_rgbByHexString(on ? kOnColor : kOffColor));
        roomPasswordView->setHidden(!on);
        roomPasswordTopConstraint->setConstant(on ? kRowHeight : 0);
        view()->layoutIfNeeded();
    });
}

bool EditRoomInfoViewController::shouldChangeCharactersInRange(UITextField& field, Utf16Range range,
                                                               const std::string& replacement) {
    if (replacement.empty()) return true;
    const size_t limit = &field == userNumberTextField.get() ? kCountLimit
                         : (&field == chairPasswordTextField.get() || &field == roomPasswordTextField.get())
                             ? kPasswordLimit
                             : kNameLimit;
    const size_t current = field.textLength();
    const size_t replaced = std::min(range.length, current);
    const size_t added = Utf16::length(replacement);
    bool allowed = current - replaced + added <= limit;
    if (allowed && &field == userNumberTextField.get())
        allowed = replacement.find_first_not_of("1234567890") == std::string::npos;
    if (!allowed) field.undoManager().removeAllActions();
    return allowed;
}

void EditRoomInfoViewController::keyboardWillShow(const Notification& note) {
    if (!roomPasswordTextField->isFirstResponder() && !chairPasswordTextField->isFirstResponder()) return;
    const CGRect keyboard = UIKeyboardFrameFromUserInfo(note.userInfo, UIKeyboardFrameEndUserInfoKey);
    const double k = keyboard.origin.y;
    const CGRect row = roomPasswordView->frame();
    const double b = row.origin.y + row.size.height;
    if (k < b + kKeyboardGap) {
        const double top = k - b - kKeyboardGap;
        UIView::animate(kKeyboardAnimation, 0, [this, top] {
            nameViewTopConstraint->setConstant(top);
            view()->layoutIfNeeded();
        }, nullptr);
    }
}

void EditRoomInfoViewController::keyboardWillHide() {
    if (nameViewTopConstraint->constant() == kNameTop) return;
    UIView::animate(kKeyboardAnimation, 0, [this] {
        nameViewTopConstraint->setConstant(kNameTop);
        view()->layoutIfNeeded();
    }, nullptr);
}

// ---- the login-type chooser ----

void RoomLoginTypeViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(ZMCommonString::getCommonStringByKey("loginType"));
    setShouldBarLineHidden(true);
    const int64_t type = viewModel ? viewModel->verifyModelType.get() : EditRoomInfoViewModel::kAnonymousUser;
    oldIndexPath = NSIndexPath{0, rowOfType(type)};
    tableView = make<UITableView>(view()->bounds(), UITableViewStyle::Plain);
    tableView->setAccessibilityIdentifier("tableView");
    tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tableView);
    view()->setBackgroundColor(zm_rgbByHexString("F3F5F8"));
    tableView->setRowHeight(EditRoomInfoViewController::kRowHeight);
    tableView->setSeparatorColor(zm_rgbByHexString("ECEDEE"));
    tableView->setBounces(false);
    tableView->registerClass<UITableViewCell>(kCellIdentifier);
    auto me = std::static_pointer_cast<RoomLoginTypeViewController>(shared_from_this());
    tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
}

long RoomLoginTypeViewController::numberOfRowsInSection(UITableView&, long) { return 2; }

UITableViewCellRef RoomLoginTypeViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    UITableViewCellRef cell = t.dequeueReusableCellWithIdentifier(kCellIdentifier, ip);
    if (!cell) cell = make<UITableViewCell>(UITableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setText(ZMCommonString::getCommonStringByKey(ip.row == 0 ? "registerUser" : "anonymousUser"));
    cell->textLabel()->setTextColor(zm_rgbByHexString(kOnColor));
    cell->textLabel()->setFont(UIFont::systemFontOfSize(16));
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->setAccessoryType(oldIndexPath && oldIndexPath->row == ip.row ? UITableViewCellAccessoryType::Checkmark
                                                                       : UITableViewCellAccessoryType::None);
    return cell;
}

std::optional<double> RoomLoginTypeViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath) {
    return EditRoomInfoViewController::kRowHeight;
}

void RoomLoginTypeViewController::willDisplayCell(UITableView&, UITableViewCell& cell, NSIndexPath) {
    cell.setSeparatorInset(UIEdgeInsets{0, 0, 0, 0});
}

void RoomLoginTypeViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    if (oldIndexPath && oldIndexPath->row == ip.row) return;
    if (oldIndexPath)
        if (UITableViewCell* old = t.cellForRowAtIndexPath(*oldIndexPath))
            old->setAccessoryType(UITableViewCellAccessoryType::None);
    if (UITableViewCell* now = t.cellForRowAtIndexPath(ip)) now->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
    oldIndexPath = ip;
    if (viewModel) viewModel->verifyModelType.set(typeOfRow(ip.row));
}
