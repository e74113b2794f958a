#include "Classes/MeetingInside/Chat/InputBoxTextView.h"

#include <atomic>
#include <cmath>

#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/Chat/EmoticonPackage.h"

using namespace zmplatform;

std::shared_ptr<ChatPasteboard> ChatPasteboard::pasteboardWithUniqueName() {
    static std::atomic<uint64_t> next{0};
    return std::make_shared<ChatPasteboard>("com.zm.chat.pasteboard." + std::to_string(++next));
}

void ChatPasteboard::setString(std::string text) {
    m_string = std::move(text);
    m_rich.reset();
}

void ChatPasteboard::setAttributedString(const NSAttributedString& text) {
    m_string = text.string();
    m_rich = text;
}

InputBoxTextView::InputBoxTextView(const CGRect& frame) : UITextView(frame) { setupUI(); }

void InputBoxTextView::setupUI() {
    setScrollEnabled(false);
    setScrollsToTop(false);
    setShowsVerticalScrollIndicator(false);
    setFont(UIFont::systemFontOfSize(15));
}

void InputBoxTextView::setMaxNumberOfLines(long n) {
    const UIEdgeInsets inset = textContainerInset();
    m_maxHeight = std::ceil(font().lineHeight() * static_cast<CGFloat>(n) + inset.top + inset.bottom);
}

const std::shared_ptr<ChatPasteboard>& InputBoxTextView::pasteboard() {
    if (!m_pasteboard) m_pasteboard = ChatPasteboard::pasteboardWithUniqueName();
    return m_pasteboard;
}

Utf16Range InputBoxTextView::selection() const {
    Utf16Range r = selectedRange();
    const size_t length = textLength();
    if (r.location > length) r.location = length;
    if (r.end() > length) r.length = length - r.location;
    return r;
}

bool InputBoxTextView::canPerformAction(Action action) {
    const bool canPaste = pasteboard()->hasStrings();
    if (textLength() == 0) return action == Action::Paste && canPaste;
    const bool selected = selection().length > 0;
    switch (action) {
        case Action::Cut:
        case Action::Copy:
            return selected;
        case Action::Select:
        case Action::SelectAll:
            return !selected;
        case Action::Paste:
            return canPaste;
        default:
            return false;
    }
}

void InputBoxTextView::cutOrCopy(bool isCut) {
    const Utf16Range range = selection();
    if (range.length == 0) return;
    NSAttributedString text = attributedText();
    const std::string server = EmoticonPackage::convertAttributedStrToServerStr(text.attributedSubstring(range));
    if (isCut) {
        text.replaceCharacters(range, NSAttributedString());
        setAttributedText(text);
        setSelectedRange({range.location, 0});
    }
    pasteboard()->setString(server);
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void InputBoxTextView::paste() {
    if (!pasteboard()->hasStrings()) return;
    // Only the plain text is taken, made safe (no stray attachment characters) and bounded.
    NSAttributedString pasted =
        EmoticonPackage::attributedStrWithStr(chat::SafeText(pasteboard()->string(), chat::kMaxMessageBytes));
    pasted.setFont(UIFont::systemFontOfSize(15), {0, pasted.length()});
    const Utf16Range range = selection();
    NSAttributedString text = attributedText();
    text.replaceCharacters(range, pasted);
    setAttributedText(text);
    setSelectedRange({range.location + pasted.length(), 0});
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void InputBoxTextView::select() {
    // The word before the caret, as the edit menu's "Select" does: here the character sequence.
    const Utf16Range r = selection();
    if (r.length > 0 || r.location == 0) return;
    setSelectedRange(Utf16::rangeOfComposedCharacterSequence(text(), r.location - 1));
}

void InputBoxTextView::selectAll() { setSelectedRange({0, textLength()}); }

void InputBoxTextView::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    UITextView::touchesEnded(touches, event);
    if (isEditable() && window() && !isFirstResponder()) becomeFirstResponder();
}
