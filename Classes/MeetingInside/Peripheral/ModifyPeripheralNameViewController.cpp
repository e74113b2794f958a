#include "Classes/MeetingInside/Peripheral/ModifyPeripheralNameViewController.h"

#include <cstring>

#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/Peripheral/PeripheralLayout.h"
#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/Utf16.h"

using namespace zmplatform;

namespace {

std::string RenameText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

bool Allowed(char c) { return c != '\0' && std::strchr(ModifyPeripheralNameViewController::kAllowed, c) != nullptr; }

// The first max characters, never splitting a composed character.
std::string FirstCharacters(const std::string& text, size_t max) {
    size_t end = 0;
    for (size_t b : Utf16::composedBoundaries(text)) {
        if (b > max) break;
        end = b;
    }
    return Utf16::substring(text, Utf16Range{0, end});
}

// The text without control characters (C0, DEL and C1, U+0080 to U+009F).
std::string WithoutControlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

void PeripheralNameField::inputSelectionDidChange() {
    UITextField::inputSelectionDidChange();
    if (onSelectionChange) onSelectionChange();
}

ModifyPeripheralNameViewController::~ModifyPeripheralNameViewController() { m_bindings.dispose(); }

bool ModifyPeripheralNameViewController::allowedReplacement(const std::string& replacement) {
    for (char c : replacement)
        if (!Allowed(c)) return false;
    return true;
}

std::optional<std::string> ModifyPeripheralNameViewController::lengthRule(const std::string& text, bool composing,
                                                                          const std::string& language) {
    if (composing) return std::nullopt;  // cut once committed
    if (language == "dictation") {
        std::string kept;
        for (char c : text)
            if (Allowed(c)) kept += c;
        if (kept.size() > kMaxLength) kept.resize(kMaxLength);
        return kept == text ? std::nullopt : std::optional<std::string>(kept);
    }
    if (Utf16::length(text) <= kMaxLength) return std::nullopt;
    return FirstCharacters(text, kMaxLength);
}

void ModifyPeripheralNameViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(RenameText("ModifyDeviceName"));
    UIView* root = view();
    root->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    if (UINavigationController* nav = navigationController())
        nav->navigationBar()->setTintColor(UIColor::colorWithRGB24(0x3290F6));

    m_band = make<UIView>();
    m_band->setBackgroundColor(UIColor::whiteColor());
    root->addSubview(m_band);
    m_nameTextField = make<PeripheralNameField>();
    m_nameTextField->setAccessibilityIdentifier("peripheralNameField");
    m_nameTextField->setTextColor(UIColor::colorWithRGB24(0x28282D));
    m_nameTextField->setFont(UIFont::systemFontOfSize(16));
    m_nameTextField->setKeyboardType(UIKeyboardType::PhonePad);
    m_nameTextField->setText(WithoutControlCharacters(m_name));
    m_band->addSubview(m_nameTextField);
    m_hintLabel = make<UILabel>();
    m_hintLabel->setAccessibilityIdentifier("peripheralNameHint");
    m_hintLabel->setTextColor(UIColor::colorWithRGB24(0xADB0B5));
    m_hintLabel->setFont(UIFont::systemFontOfSize(12));
    m_hintLabel->setText(RenameText("EffectiveHint"));
    root->addSubview(m_hintLabel);

    m_saveButton = make<UIButton>(CGRect{{0, 0}, {60, 44}});
    m_saveButton->setAccessibilityIdentifier("peripheralSave");
    m_saveButton->setTitle(RenameText("Save"));
    m_saveButton->setTitleColor(UIColor::colorWithRGB24(0x3290F6));
    m_saveButton->setTitleColor(UIColor::colorWithRGB24(0xADB0B5), UIControlState::Disabled);
    std::weak_ptr<ModifyPeripheralNameViewController> weak =
        std::dynamic_pointer_cast<ModifyPeripheralNameViewController>(ref());
    m_saveButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->saveDeviceName();
        },
        UIControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(m_saveButton));

    // Binding.
    m_nameTextField->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(ref()));
    m_nameTextField->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->textChanged();
        },
        UIControlEventEditingChanged);
    m_nameTextField->onSelectionChange = [weak] {
        if (auto s = weak.lock()) s->textChanged();
    };
    m_bindings.add(PeripheralService::sharedInstance()->connectDeviceSignal.signal().subscribe(
        [weak](const PeripheralConnectRecord& r) {
            auto s = weak.lock();
            if (s && r.connectState == 0) s->backToSearch();
        }));
    textChanged();  // the current text at once
}

void ModifyPeripheralNameViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    const double w = view()->bounds().size.width;
    const double top = PeripheralContentTop(*this);
    m_band->setFrame({{0, top + 40}, {w, 46}});
    m_nameTextField->setFrame({{15, 8}, {std::max(0.0, w - 30), 30}});
    m_hintLabel->setFrame({{15, top + 40 - 8 - 15}, {std::max(0.0, w - 30), 15}});
}

bool ModifyPeripheralNameViewController::shouldChangeCharactersInRange(UITextField& field, Utf16Range,
                                                                       const std::string& replacement) {
    if (allowedReplacement(replacement)) return true;
    field.undoManager().removeAllActions();
    return false;
}

void ModifyPeripheralNameViewController::textChanged() {
    if (!m_nameTextField) return;
    const std::string text = m_nameTextField->text();
    if (auto kept = lengthRule(text, m_nameTextField->markedTextRange().has_value(), m_inputLanguage)) {
        m_nameTextField->setText(*kept);
        m_nameTextField->undoManager().removeAllActions();
    }
    m_saveButton->setEnabled(!zmext::zm_isEmptyString(m_nameTextField->text()));
}

void ModifyPeripheralNameViewController::saveDeviceName() {
    PeripheralService::sharedInstance()->modifyDeviceNameSignal.sendNext(m_nameTextField->text());
    if (UINavigationController* nav = navigationController()) {
        const auto& stack = nav->viewControllers();
        for (size_t i = 1; i < stack.size(); ++i) {
            if (stack[i].get() == this) {
                nav->popToViewController(stack[i - 1].get(), true);
                return;
            }
        }
    }
}

void ModifyPeripheralNameViewController::backToSearch() {
    UINavigationController* nav = navigationController();
    if (!nav) return;
    const std::vector<UIViewControllerRef> stack = nav->viewControllers();
    for (const auto& vc : stack)
        if (dynamic_cast<SearchPeripheralViewController*>(vc.get())) nav->popToViewController(vc.get(), true);
}
