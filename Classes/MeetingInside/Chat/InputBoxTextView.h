// The chat's input box: a text view that grows with its text up to maxNumberOfLines lines
// (maxHeight), with cut, copy and paste through a pasteboard of its own.
//
// ChatPasteboard: an app-private pasteboard made with a unique name (never the general one).
// It holds one item: plain text, and possibly the same text with attributes (what another
// editor would put there); the box pastes the plain text only.
//
// Actions: cut and copy with a selection, select and select-all without one (with text), paste
// when the pasteboard holds text. Cut and copy put the selection's server text on the
// pasteboard (emoticons as their codes); paste turns codes back into emoticons (system font of
// size 15) in place of the selection. Cut and paste change the text without asking the
// delegate's edit filter; the delegate hears textViewDidChange after cut, copy and paste.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/Text.h"
#include "platform/uikit/TextInput.h"

class ChatPasteboard {
public:
    static std::shared_ptr<ChatPasteboard> pasteboardWithUniqueName();
    const std::string& name() const { return m_name; }

    const std::string& string() const { return m_string; }
    void setString(std::string text);
    // An item of attributed text (its plain text is the string as well).
    void setAttributedString(const zmplatform::NSAttributedString& text);
    const std::optional<zmplatform::NSAttributedString>& attributedString() const { return m_rich; }
    bool hasStrings() const { return !m_string.empty(); }

    explicit ChatPasteboard(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
    std::string m_string;
    std::optional<zmplatform::NSAttributedString> m_rich;
};

class InputBoxTextView : public zmplatform::UITextView {
public:
    enum class Action { Cut, Copy, Paste, Select, SelectAll, Other };

    explicit InputBoxTextView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    zmplatform::CGFloat maxHeight() const { return m_maxHeight; }
    void setMaxHeight(zmplatform::CGFloat h) { m_maxHeight = h; }
    // Sets maxHeight to ceil(line height x n + top and bottom text container insets).
    void setMaxNumberOfLines(long n);

    const std::shared_ptr<ChatPasteboard>& pasteboard();

    bool canPerformAction(Action action);
    void cut() { cutOrCopy(true); }
    void copy() { cutOrCopy(false); }
    void paste();
    void select();
    void selectAll();
    void cutOrCopy(bool isCut);

    // A tap in the box gives it the keyboard (when it takes input).
    void touchesEnded(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;

private:
    void setupUI();
    zmplatform::Utf16Range selection() const;

    zmplatform::CGFloat m_maxHeight = 0;
    std::shared_ptr<ChatPasteboard> m_pasteboard;
};
