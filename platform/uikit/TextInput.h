// Typing: the undo manager, the keyboard, text fields, text views and search bars.
//
// Text is kept as UTF-8 (attributed, NSAttributedString); every position and range a caller
// sees or gives is in UTF-16 units (platform/foundation/Utf16.h), as the screens count.
//
// Typing arrives only through the first responder's insertText, setMarkedText (composing text
// of an input method, shown marked until unmarkText or the next insertText commits it) and
// deleteBackward. Each edit is first offered to the delegate (shouldChange... with the range
// it replaces and the replacement); a refused edit changes nothing: text, selection and marked
// text stay as they were. An accepted edit replaces the range, puts the caret after the new
// text, registers its undo with the input's undo manager (unless registration is off) and then
// tells the delegate and the EditingChanged targets.
//
// Bad ranges are mended, never thrown: a range past the text is clamped to it (a console line),
// a range that starts or ends inside a surrogate pair is widened to the pair's boundaries.
// deleteBackward removes the whole composed character sequence before the caret (a flag, an
// emoji with joiners), or the selection when there is one.
//
// The keyboard: when a text input becomes first responder while no input has the keyboard,
// UIKeyboardWillShowNotification and UIKeyboardDidShowNotification are posted once; when the
// last one resigns without another taking over, the two hide notifications are posted once.
// Moving from one field to another posts nothing. The frames come from the screen and the
// device profile (UIKeyboardFrameFromUserInfo reads them).
//
// Delegates are held weakly. Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

namespace zmplatform {

// Undo and redo of registered actions. An action registered while undoing goes to the redo
// list, one registered otherwise to the undo list (and clears the redo list).
class NSUndoManager {
public:
    using Action = std::function<void()>;
    void registerUndo(Action action);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    void undo();
    void redo();
    void removeAllActions();
    // Registration may be turned off (nested: each disable needs an enable).
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration() {
        if (m_disabled > 0) --m_disabled;
    }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }
    size_t levels() const { return m_undo.size(); }

private:
    std::vector<Action> m_undo, m_redo;
    bool m_undoing = false, m_redoing = false;
    int m_disabled = 0;
};

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// A frame of a keyboard notification's details ({"x","y","width","height"}); zero when absent.
CGRect UIKeyboardFrameFromUserInfo(const Value& userInfo, const char* key);

// The on-screen keyboard's state.
class UIKeyboard {
public:
    static bool isVisible();
    // The keyboard's frame on the screen while shown: as wide as the screen, at its bottom; its
    // height follows the idiom, the orientation and the home indicator (bottom safe area).
    static CGRect frame();
};

enum class UIKeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
enum class UIReturnKeyType { Default, Go, Next, Search, Send, Done, Join };
enum class UITextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class UITextBorderStyle { None, Line, Bezel, RoundedRect };

// What text fields and text views share: the text, the selection, marked text, typing
// attributes, the undo manager and the typing entry points.
class UITextInput {
public:
    virtual ~UITextInput() = default;

    const std::string& textString() const { return m_text.string(); }
    const NSAttributedString& attributedTextValue() const { return m_text; }
    // UTF-16 units.
    size_t textLength() const { return m_text.length(); }

    Utf16Range selectedRange() const { return m_selected; }
    // Clamped to the text and moved onto surrogate-pair boundaries.
    void setSelectedRange(Utf16Range range);
    // The composing text, if any.
    std::optional<Utf16Range> markedTextRange() const { return m_marked; }

    // Typing (offered to the delegate first, see the header).
    void insertText(const std::string& text);
    // Replaces the marked text (or the selection) with text, marked; selection is within it.
    // Empty text removes the marked text.
    void setMarkedText(const std::string& text, Utf16Range selection);
    void unmarkText();
    void deleteBackward();
    bool hasText() const { return m_text.length() > 0; }

    // A programmatic replacement (not offered to the delegate, no EditingChanged); the range
    // is mended as above.
    void replaceRange(Utf16Range range, const NSAttributedString& text);

    // The attributes typed text takes.
    const TextAttributes& typingAttributes() const { return m_typing; }
    void setTypingAttributes(TextAttributes a) { m_typing = std::move(a); }

    NSUndoManager& undoManager() { return m_undo; }

protected:
    // Whether the delegate lets range be replaced by replacement.
    virtual bool inputShouldChange(Utf16Range range, const std::string& replacement) = 0;
    // After an accepted typing edit (delegate calls, EditingChanged).
    virtual void inputDidChange() = 0;
    virtual void inputSelectionDidChange() {}
    // The text was replaced (typing, programmatic or undo): redraw.
    virtual void inputTextReplaced() = 0;
    virtual bool inputIsEditing() const = 0;
    virtual std::weak_ptr<UITextInput> inputWeak() = 0;
    // A typed return: true when the input took it as its return key (not as text).
    virtual bool inputReturn() { return false; }

    // Sets the whole text without the delegate (programmatic text); the caret goes to the end.
    void setWholeText(NSAttributedString text);
    // Mends a range: clamped (a console line when it ran past the text) and widened onto
    // surrogate-pair boundaries.
    Utf16Range mend(Utf16Range range, bool log) const;

    NSAttributedString m_text;

private:
    // stillMarked: what stays marked after a deletion inside marked text.
    bool typingEdit(Utf16Range range, const std::string& text, bool marked, Utf16Range markedSelection,
                    std::optional<Utf16Range> stillMarked = std::nullopt);
    void apply(Utf16Range range, const NSAttributedString& text, bool registerUndo);
    void restore(const NSAttributedString& text, Utf16Range selection);

    Utf16Range m_selected;
    std::optional<Utf16Range> m_marked;
    TextAttributes m_typing;
    NSUndoManager m_undo;
};

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField& field) { return true; }
    virtual void textFieldDidBeginEditing(UITextField& field) {}
    virtual bool textFieldShouldEndEditing(UITextField& field) { return true; }
    virtual void textFieldDidEndEditing(UITextField& field) {}
    virtual bool shouldChangeCharactersInRange(UITextField& field, Utf16Range range, const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldReturn(UITextField& field) { return true; }
    virtual bool textFieldShouldClear(UITextField& field) { return true; }
};

// A one-line text input. Becoming first responder needs a window and the delegate's consent;
// it sends EditingDidBegin, ending sends EditingDidEnd. Programmatic setText sends nothing.
// A text longer than the field shows its start (its tail gives way to an ellipsis), except
// while the caret stands at its end during editing: then its end shows, caret and all.
class UITextField : public UIControl, public UITextInput {
public:
    explicit UITextField(const CGRect& frame = CGRectZero);
    ~UITextField() override;

    const std::string& text() const { return textString(); }
    void setText(std::string text);
    NSAttributedString attributedText() const { return m_text; }
    void setAttributedText(NSAttributedString text);
    const std::string& placeholder() const { return m_placeholder.string(); }
    void setPlaceholder(std::string p);
    const NSAttributedString& attributedPlaceholder() const { return m_placeholder; }
    void setAttributedPlaceholder(NSAttributedString p);
    const UIFont& font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_color; }
    void setTextColor(const UIColor& c);
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool on);
    UIKeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(UIKeyboardType t) { m_keyboard = t; }
    UIReturnKeyType returnKeyType() const { return m_return; }
    void setReturnKeyType(UIReturnKeyType t) { m_return = t; }
    UITextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(UITextBorderStyle s) { m_border = s; setNeedsDisplay(); }
    const UIViewRef& leftView() const { return m_left; }
    void setLeftView(UIViewRef v);
    UITextFieldViewMode leftViewMode() const { return m_leftMode; }
    void setLeftViewMode(UITextFieldViewMode m);
    const UIViewRef& rightView() const { return m_right; }
    void setRightView(UIViewRef v);
    UITextFieldViewMode rightViewMode() const { return m_rightMode; }
    void setRightViewMode(UITextFieldViewMode m);

    std::shared_ptr<UITextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UITextFieldDelegate>& d) { m_delegate = d; }

    bool isEditing() const { return m_editing; }
    // The return key: asks the delegate, sends EditingDidEndOnExit.
    void returnKey();

    // What the field shows: the text, bullets for secure entry, or the placeholder.
    std::string displayedText() const;
    // The rectangle the text takes, after the left and right views.
    CGRect textRect() const;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    // The border; while editing, the selection, the marked text's underline and the caret
    // (under the text).
    void drawRect(CGContext& ctx, const CGRect& rect) override;

protected:
    bool inputShouldChange(Utf16Range range, const std::string& replacement) override;
    void inputDidChange() override;
    void inputSelectionDidChange() override;
    void inputTextReplaced() override;
    bool inputIsEditing() const override { return m_editing; }
    std::weak_ptr<UITextInput> inputWeak() override;
    bool inputReturn() override;

private:
    void refresh();
    bool showsSideView(UITextFieldViewMode m) const;

    std::shared_ptr<UILabel> m_label;
    NSAttributedString m_placeholder;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_color = UIColor::blackColor();
    NSTextAlignment m_alignment = NSTextAlignment::Natural;
    bool m_secure = false;
    bool m_editing = false;
    UIKeyboardType m_keyboard = UIKeyboardType::Default;
    UIReturnKeyType m_return = UIReturnKeyType::Default;
    UITextBorderStyle m_border = UITextBorderStyle::None;
    UIViewRef m_left, m_right;
    UITextFieldViewMode m_leftMode = UITextFieldViewMode::Never;
    UITextFieldViewMode m_rightMode = UITextFieldViewMode::Never;
    std::weak_ptr<UITextFieldDelegate> m_delegate;
};

class UITextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView& view) { return true; }
    virtual void textViewDidBeginEditing(UITextView& view) {}
    virtual bool textViewShouldEndEditing(UITextView& view) { return true; }
    virtual void textViewDidEndEditing(UITextView& view) {}
    virtual bool shouldChangeTextInRange(UITextView& view, Utf16Range range, const std::string& replacement) {
        return true;
    }
    virtual void textViewDidChange(UITextView& view) {}
    virtual void textViewDidChangeSelection(UITextView& view) {}
};

// A multi-line text input over a scroll view: its content size is the text's size at its
// width (inside the text container insets); with scrolling off its intrinsic height follows
// the text.
class UITextView : public UIScrollView, public UITextInput {
public:
    explicit UITextView(const CGRect& frame = CGRectZero);
    ~UITextView() override;

    const std::string& text() const { return textString(); }
    void setText(std::string text);
    const NSAttributedString& attributedText() const { return m_text; }
    void setAttributedText(NSAttributedString text);
    const UIFont& font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_color; }
    void setTextColor(const UIColor& c);
    UIEdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(const UIEdgeInsets& i);
    bool isEditable() const { return m_editable; }
    void setEditable(bool on);
    bool isScrollEnabled() const { return m_scrollEnabledText; }
    void setScrollEnabled(bool on);
    std::shared_ptr<UITextViewDelegate> delegate() const { return m_textDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UITextViewDelegate>& d) { m_textDelegate = d; }
    bool isEditing() const { return m_editing; }
    // Scrolls so that the lines of range show.
    void scrollRangeToVisible(Utf16Range range);

    bool canBecomeFirstResponder() const override { return m_editable && window() != nullptr; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
    void drawRect(CGContext& ctx, const CGRect& rect) override;

protected:
    bool inputShouldChange(Utf16Range range, const std::string& replacement) override;
    void inputDidChange() override;
    void inputSelectionDidChange() override;
    void inputTextReplaced() override;
    bool inputIsEditing() const override { return m_editing; }
    std::weak_ptr<UITextInput> inputWeak() override;

private:
    TextStyle style() const;
    CGSize textSize(CGFloat width) const;

    UIFont m_font = UIFont::systemFontOfSize(12);
    UIColor m_color = UIColor::blackColor();
    UIEdgeInsets m_inset{8, 0, 8, 0};
    bool m_editable = true;
    bool m_scrollEnabledText = true;
    bool m_editing = false;
    std::weak_ptr<UITextViewDelegate> m_textDelegate;
};

class UISearchBar;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar& bar) { return true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar& bar) {}
    virtual bool searchBarShouldEndEditing(UISearchBar& bar) { return true; }
    virtual void searchBarTextDidEndEditing(UISearchBar& bar) {}
    virtual void textDidChange(UISearchBar& bar, const std::string& text) {}
    virtual bool shouldChangeTextInRange(UISearchBar& bar, Utf16Range range, const std::string& replacement) {
        return true;
    }
    virtual void searchBarSearchButtonClicked(UISearchBar& bar) {}
    virtual void searchBarCancelButtonClicked(UISearchBar& bar) {}
};

enum class UISearchBarStyle { Default, Prominent, Minimal };

// A text field with a cancel button. The bar is its field's delegate: typing reaches the
// bar's delegate as textDidChange, the return key as searchBarSearchButtonClicked, a tap on
// the cancel button as searchBarCancelButtonClicked. The cancel button is turned off when the
// field stops editing (the screens turn it back on when they want it usable).
class UISearchBar : public UIView {
public:
    explicit UISearchBar(const CGRect& frame = CGRectZero);

    const std::string& text() const { return m_field->text(); }
    void setText(std::string text) { m_field->setText(std::move(text)); }
    const std::string& placeholder() const { return m_field->placeholder(); }
    void setPlaceholder(std::string p) { m_field->setPlaceholder(std::move(p)); }
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool on);
    UISearchBarStyle searchBarStyle() const { return m_style; }
    void setSearchBarStyle(UISearchBarStyle s) { m_style = s; setNeedsDisplay(); }
    UITextField* searchTextField() const { return m_field.get(); }
    UIButton* cancelButton() const { return m_cancel.get(); }
    std::shared_ptr<UISearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UISearchBarDelegate>& d) { m_delegate = d; }

    bool canBecomeFirstResponder() const override { return m_field->canBecomeFirstResponder(); }
    bool becomeFirstResponder() override { return m_field->becomeFirstResponder(); }
    bool resignFirstResponder() override { return m_field->resignFirstResponder(); }
    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, 56}; }

private:
    friend class SearchFieldRelay;
    std::shared_ptr<UITextField> m_field;
    std::shared_ptr<UIButton> m_cancel;
    std::shared_ptr<UITextFieldDelegate> m_relay;
    std::weak_ptr<UISearchBarDelegate> m_delegate;
    UISearchBarStyle m_style = UISearchBarStyle::Default;
    bool m_showsCancel = false;
};

}  // namespace zmplatform
