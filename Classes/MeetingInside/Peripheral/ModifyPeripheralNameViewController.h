// Renames the connected pen: a text field with the current name, a hint, and Save, which sends
// the text to the pen through the smart-pen service and closes the screen.
//
// Typing takes digits, ASCII letters and "_" only (a refused change also clears the undo
// history); the name is at most kMaxLength characters: a longer text is cut to its first
// kMaxLength, and the undo history cleared, except while text is being composed, which is cut
// once committed. Dictated text ("dictation" input) is filtered to the allowed characters
// instead. Save is on only while the text is not blank. The field starts with the current name
// less its control characters (a pen may report them; they would not show, and no pen takes them
// back), so a name of nothing else reads as blank.
//
// When any pen's connection ends, the user goes back to the search screen.
//
// Accessibility identifiers: the field "peripheralNameField", Save "peripheralSave", the hint
// "peripheralNameHint".
//
// Main-thread-only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"

// A text field that also says when its selection changed (committing composed text does only
// that).
class PeripheralNameField : public zmplatform::UITextField {
public:
    using UITextField::UITextField;
    std::function<void()> onSelectionChange;

protected:
    void inputSelectionDidChange() override;
};

class ModifyPeripheralNameViewController : public ParentViewController, public zmplatform::UITextFieldDelegate {
public:
    static constexpr size_t kMaxLength = 17;
    static constexpr const char* kAllowed = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";

    ModifyPeripheralNameViewController() = default;
    ~ModifyPeripheralNameViewController() override;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // The primary language of the field's input mode ("zh-Hans", "dictation", ...).
    void setInputLanguage(std::string language) { m_inputLanguage = std::move(language); }

    zmplatform::UITextField* nameTextField() const { return m_nameTextField.get(); }
    zmplatform::UIButton* saveBarButton() const { return m_saveButton.get(); }
    zmplatform::UILabel* hintLabel() const { return m_hintLabel.get(); }

    // The text the length rule leaves, or nothing when it leaves the text as it is.
    static std::optional<std::string> lengthRule(const std::string& text, bool composing, const std::string& language);
    static bool allowedReplacement(const std::string& replacement);

    void saveDeviceName();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;

private:
    void textChanged();
    void backToSearch();

    std::string m_name;
    std::string m_inputLanguage;
    std::shared_ptr<zmplatform::UIView> m_band;
    std::shared_ptr<PeripheralNameField> m_nameTextField;
    std::shared_ptr<zmplatform::UILabel> m_hintLabel;
    std::shared_ptr<zmplatform::UIButton> m_saveButton;
    zmplatform::rx::CompositeDisposable m_bindings;
};
