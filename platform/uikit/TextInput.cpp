#include "platform/uikit/TextInput.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/TextLayer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

bool g_keyboardVisible = false;
int g_handover = 0;  // a text input is taking over the keyboard from another

bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

Value RectValue(const CGRect& r) {
    Value v;
    v.set("x", r.origin.x);
    v.set("y", r.origin.y);
    v.set("width", r.size.width);
    v.set("height", r.size.height);
    return v;
}

void PostKeyboard(bool show) {
    const CGRect shown = UIKeyboard::frame();
    CGRect hidden = shown;
    hidden.origin.y = CGRectGetMaxY(UIScreen::mainScreen().bounds());
    Value info;
    info.set(UIKeyboardFrameBeginUserInfoKey, RectValue(show ? hidden : shown));
    info.set(UIKeyboardFrameEndUserInfoKey, RectValue(show ? shown : hidden));
    info.set(UIKeyboardAnimationDurationUserInfoKey, 0.25);
    info.set(UIKeyboardAnimationCurveUserInfoKey, 7);
    auto& center = NotificationCenter::defaultCenter();
    center.post(show ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification, nullptr, info);
    center.post(show ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, nullptr, info);
}

void KeyboardShow() {
    if (g_keyboardVisible) return;
    g_keyboardVisible = true;
    PostKeyboard(true);
}

void KeyboardHide() {
    if (!g_keyboardVisible || g_handover > 0) return;
    g_keyboardVisible = false;
    PostKeyboard(false);
}

struct HandoverScope {
    HandoverScope() { ++g_handover; }
    ~HandoverScope() { --g_handover; }
};

}  // namespace

CGRect UIKeyboardFrameFromUserInfo(const Value& userInfo, const char* key) {
    const Value& r = userInfo[key];
    return CGRectMake(r["x"].asDouble(), r["y"].asDouble(), r["width"].asDouble(), r["height"].asDouble());
}

bool UIKeyboard::isVisible() { return g_keyboardVisible; }

CGRect UIKeyboard::frame() {
    const CGRect screen = UIScreen::mainScreen().bounds();
    const bool landscape = screen.size.width > screen.size.height;
    const bool homeIndicator = UIScreen::mainScreen().safeAreaInsets().bottom > 0;
    CGFloat h;
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        h = landscape ? 352 : 264;
    } else if (landscape) {
        h = homeIndicator ? 171 : 162;
    } else {
        h = homeIndicator ? 291 : 216;
    }
    return CGRectMake(0, screen.size.height - h, screen.size.width, h);
}

// Undo.

void NSUndoManager::registerUndo(Action action) {
    if (!action || !isUndoRegistrationEnabled()) return;
    if (m_undoing) {
        m_redo.push_back(std::move(action));
        return;
    }
    if (!m_redoing) m_redo.clear();
    m_undo.push_back(std::move(action));
}

void NSUndoManager::undo() {
    if (m_undo.empty() || m_undoing || m_redoing) return;
    Action a = std::move(m_undo.back());
    m_undo.pop_back();
    m_undoing = true;
    a();
    m_undoing = false;
}

void NSUndoManager::redo() {
    if (m_redo.empty() || m_undoing || m_redoing) return;
    Action a = std::move(m_redo.back());
    m_redo.pop_back();
    m_redoing = true;
    a();
    m_redoing = false;
}

void NSUndoManager::removeAllActions() {
    m_undo.clear();
    m_redo.clear();
}

// The editing state shared by fields and text views.

Utf16Range UITextInput::mend(Utf16Range range, bool log) const {
    const size_t len = m_text.length();
    size_t start = range.location, end = range.end();
    if (start > len || end > len) {
        if (log) UIKitLog("a text range past the end of the text was clamped to it");
        start = std::min(start, len);
        end = std::min(end, len);
    }
    const std::string& s = m_text.string();
    const bool caret = start == end;
    if (start > 0 && start < len && IsLowSurrogate(Utf16::unitAt(s, start))) --start;
    if (caret) {
        end = start;
    } else if (end > 0 && end < len && IsLowSurrogate(Utf16::unitAt(s, end))) {
        ++end;
    }
    return {start, end - start};
}

void UITextInput::setSelectedRange(Utf16Range range) {
    m_selected = mend(range, true);
    inputSelectionDidChange();
}

void UITextInput::insertText(const std::string& text) {
    if (text == "\n" && inputReturn()) return;
    const Utf16Range range = m_marked ? *m_marked : m_selected;
    typingEdit(range, text, false, {});
}

void UITextInput::setMarkedText(const std::string& text, Utf16Range selection) {
    const Utf16Range range = m_marked ? *m_marked : m_selected;
    if (text.empty() && !m_marked) return;
    typingEdit(range, text, true, selection);
}

void UITextInput::unmarkText() {
    if (!m_marked) return;
    m_marked.reset();
    inputSelectionDidChange();
}

void UITextInput::deleteBackward() {
    const std::string& s = m_text.string();
    if (m_marked) {
        const Utf16Range marked = *m_marked;
        if (marked.length == 0) {
            unmarkText();
            return;
        }
        const Utf16Range last = Utf16::rangeOfComposedCharacterSequence(s, marked.end() - 1);
        const size_t from = std::max(last.location, marked.location);
        const Utf16Range gone{from, marked.end() - from};
        const size_t rest = marked.length - gone.length;
        typingEdit(gone, "", false, {}, rest > 0 ? std::optional<Utf16Range>(Utf16Range{marked.location, rest}) : std::nullopt);
        return;
    }
    if (m_selected.length > 0) {
        typingEdit(m_selected, "", false, {});
        return;
    }
    const size_t caret = m_selected.location;
    if (caret == 0) return;
    const Utf16Range seq = Utf16::rangeOfComposedCharacterSequence(s, caret - 1);
    const size_t from = std::min(seq.location, caret - 1);
    typingEdit({from, caret - from}, "", false, {});
}

void UITextInput::replaceRange(Utf16Range range, const NSAttributedString& text) {
    const Utf16Range r = mend(range, true);
    m_marked.reset();
    apply(r, text, true);
}

void UITextInput::setWholeText(NSAttributedString text) {
    m_text = std::move(text);
    m_marked.reset();
    m_selected = {m_text.length(), 0};
    inputTextReplaced();
}

bool UITextInput::typingEdit(Utf16Range range, const std::string& text, bool marked, Utf16Range markedSelection,
                             std::optional<Utf16Range> stillMarked) {
    range = mend(range, true);
    if (!inputShouldChange(range, text)) return false;
    const NSAttributedString replacement(text, m_typing);
    m_marked.reset();
    apply(range, replacement, true);
    if (marked && replacement.length() > 0) {
        const size_t len = replacement.length();
        m_marked = Utf16Range{range.location, len};
        const size_t loc = std::min(markedSelection.location, len);
        const size_t sel = std::min(markedSelection.length, len - loc);
        m_selected = mend({range.location + loc, sel}, false);
    } else if (stillMarked) {
        m_marked = stillMarked;
    }
    inputDidChange();
    return true;
}

void UITextInput::apply(Utf16Range range, const NSAttributedString& text, bool registerUndo) {
    const NSAttributedString before = m_text;
    const Utf16Range beforeSelection = m_selected;
    m_text.replaceCharacters(range, text);
    m_selected = {std::min(range.location + text.length(), m_text.length()), 0};
    if (registerUndo && m_undo.isUndoRegistrationEnabled()) {
        std::weak_ptr<UITextInput> weak = inputWeak();
        m_undo.registerUndo([weak, before, beforeSelection] {
            if (auto self = weak.lock()) self->restore(before, beforeSelection);
        });
    }
    inputTextReplaced();
}

void UITextInput::restore(const NSAttributedString& text, Utf16Range selection) {
    const NSAttributedString now = m_text;
    const Utf16Range nowSelection = m_selected;
    std::weak_ptr<UITextInput> weak = inputWeak();
    m_undo.registerUndo([weak, now, nowSelection] {
        if (auto self = weak.lock()) self->restore(now, nowSelection);
    });
    m_text = text;
    m_marked.reset();
    m_selected = mend(selection, false);
    inputTextReplaced();
    inputDidChange();
}

// What an editing input draws under its text: the selection, the marked text's underline and
// the caret.

namespace {

// The x of the caret before index on line l of a layout made from text.
CGFloat CaretX(const TextLine& l, const NSAttributedString& text, size_t index, const TextStyle& style) {
    const size_t from = l.range.location;
    const size_t to = std::clamp(index, from, l.range.end());
    if (style.lineBreakMode == NSLineBreakMode::TruncatingHead && l.shown.length() != l.range.length) {
        // The line's head gave way to an ellipsis: measured back from the line's end.
        const CGFloat rest = TextMeasurer::shared()->lineWidth(text.attributedSubstring({to, l.range.end() - to}), style);
        return l.rect.origin.x + std::max<CGFloat>(0, l.rect.size.width - rest);
    }
    if (to == from) return l.rect.origin.x;
    const CGFloat width = TextMeasurer::shared()->lineWidth(text.attributedSubstring({from, to - from}), style);
    return l.rect.origin.x + std::min(width, l.rect.size.width);
}

// The pieces of range on each line it touches, in the layout's coordinates; an empty range
// gives the caret's place (0 wide) on the line it is on. empty is the caret's place when the
// layout has no line (no text).
std::vector<CGRect> RangeRects(const TextLayout& layout, const NSAttributedString& text, Utf16Range range,
                               const TextStyle& style, const CGRect& empty) {
    std::vector<CGRect> out;
    if (layout.lines.empty()) {
        if (range.length == 0) out.push_back(empty);
        return out;
    }
    if (range.length == 0) {
        // The caret stands on the first line that goes on past it (a line's end is the next
        // one's start), else on the last.
        size_t pick = layout.lines.size() - 1;
        for (size_t i = 0; i + 1 < layout.lines.size(); ++i) {
            if (range.location < layout.lines[i + 1].range.location) {
                pick = i;
                break;
            }
        }
        const TextLine& l = layout.lines[pick];
        out.push_back(CGRectMake(CaretX(l, text, range.location, style), l.rect.origin.y, 0, l.rect.size.height));
        return out;
    }
    for (const TextLine& l : layout.lines) {
        const size_t from = std::max(range.location, l.range.location);
        const size_t to = std::min(range.end(), l.range.end());
        if (from >= to) continue;
        const CGFloat x0 = CaretX(l, text, from, style), x1 = CaretX(l, text, to, style);
        out.push_back(CGRectMake(x0, l.rect.origin.y, x1 - x0, l.rect.size.height));
    }
    return out;
}

void DrawEditingMarks(CGContext& ctx, const TextLayout& layout, const NSAttributedString& text, const TextStyle& style,
                      CGPoint origin, Utf16Range selected, std::optional<Utf16Range> marked, const UIColor& tint,
                      const CGRect& empty) {
    ctx.saveGState();
    ctx.translate(origin.x, origin.y);
    if (selected.length > 0) {
        ctx.setFillColor(tint.colorWithAlphaComponent(0.25));
        for (const CGRect& r : RangeRects(layout, text, selected, style, empty)) ctx.fillRect(r);
    }
    if (marked && marked->length > 0) {
        // A line under the composing text, at the bottom of its lines.
        ctx.setFillColor(style.color);
        for (const CGRect& r : RangeRects(layout, text, *marked, style, empty)) {
            ctx.fillRect(CGRectMake(r.origin.x, CGRectGetMaxY(r) - 1, r.size.width, 1));
        }
    }
    if (selected.length == 0) {
        ctx.setFillColor(tint);
        for (const CGRect& r : RangeRects(layout, text, selected, style, empty)) {
            ctx.fillRect(CGRectMake(r.origin.x - 1, r.origin.y, 2, r.size.height));
        }
    }
    ctx.restoreGState();
}

// Where a caret stands in an empty box laid out with style: at the alignment's edge, a line high.
CGRect EmptyCaret(CGFloat width, const TextStyle& style) {
    const CGFloat h = TextMeasurer::shared()->metrics(style.font).lineHeight;
    CGFloat x = 0;
    if (style.alignment == NSTextAlignment::Center) x = width / 2;
    if (style.alignment == NSTextAlignment::Right) x = width;
    return CGRectMake(x, 0, 0, h);
}

}  // namespace

// Text fields.

UITextField::UITextField(const CGRect& frame) : UIControl(frame) {
    m_label = make<UILabel>(CGRectZero);
    m_label->setFont(m_font);
    addSubview(m_label);
}

UITextField::~UITextField() {
    if (m_editing) KeyboardHide();
}

std::weak_ptr<UITextInput> UITextField::inputWeak() {
    return std::static_pointer_cast<UITextField>(shared_from_this());
}

void UITextField::setText(std::string text) {
    UIKitCheckMainThread("UITextField::setText");
    TextAttributes a;
    a.font = m_font;
    a.foregroundColor = m_color;
    setWholeText(NSAttributedString(std::move(text), a));
}

void UITextField::setAttributedText(NSAttributedString text) {
    UIKitCheckMainThread("UITextField::setAttributedText");
    setWholeText(std::move(text));
}

void UITextField::setPlaceholder(std::string p) {
    m_placeholder = NSAttributedString(std::move(p));
    refresh();
}

void UITextField::setAttributedPlaceholder(NSAttributedString p) {
    m_placeholder = std::move(p);
    refresh();
}

void UITextField::setFont(const UIFont& font) {
    m_font = font;
    m_label->setFont(font);
    invalidateIntrinsicContentSize();
    refresh();
}

void UITextField::setTextColor(const UIColor& c) {
    m_color = c;
    refresh();
}

void UITextField::setTextAlignment(NSTextAlignment a) {
    m_alignment = a;
    m_label->setTextAlignment(a);
}

void UITextField::setSecureTextEntry(bool on) {
    m_secure = on;
    refresh();
}

void UITextField::setLeftView(UIViewRef v) {
    if (m_left) m_left->removeFromSuperview();
    m_left = std::move(v);
    if (m_left) addSubview(m_left);
    setNeedsLayout();
}

void UITextField::setLeftViewMode(UITextFieldViewMode m) {
    m_leftMode = m;
    setNeedsLayout();
}

void UITextField::setRightView(UIViewRef v) {
    if (m_right) m_right->removeFromSuperview();
    m_right = std::move(v);
    if (m_right) addSubview(m_right);
    setNeedsLayout();
}

void UITextField::setRightViewMode(UITextFieldViewMode m) {
    m_rightMode = m;
    setNeedsLayout();
}

std::string UITextField::displayedText() const {
    if (m_text.length() == 0) return m_placeholder.string();
    if (!m_secure) return m_text.string();
    std::string out;
    for (size_t i = Utf16::composedCount(m_text.string()); i > 0; --i) out += "\xE2\x80\xA2";  // U+2022
    return out;
}

void UITextField::refresh() {
    if (m_text.length() == 0) {
        const TextAttributes a = m_placeholder.length() ? m_placeholder.attributesAt(0) : TextAttributes{};
        m_label->setText(m_placeholder.string());
        m_label->setTextColor(a.foregroundColor ? *a.foregroundColor : UIColor(0, 0, 0.1, 0.22));
        if (a.font) m_label->setFont(*a.font);
        else m_label->setFont(m_font);
    } else {
        m_label->setText(displayedText());
        m_label->setTextColor(m_color);
        m_label->setFont(m_font);
    }
    setNeedsLayout();
}

bool UITextField::showsSideView(UITextFieldViewMode m) const {
    switch (m) {
        case UITextFieldViewMode::Never: return false;
        case UITextFieldViewMode::Always: return true;
        case UITextFieldViewMode::WhileEditing: return m_editing;
        case UITextFieldViewMode::UnlessEditing: return !m_editing;
    }
    return false;
}

CGRect UITextField::textRect() const {
    CGRect r = bounds();
    CGFloat left = 0, right = 0;
    if (m_left && showsSideView(m_leftMode)) left = m_left->frame().size.width;
    if (m_right && showsSideView(m_rightMode)) right = m_right->frame().size.width;
    if (m_border != UITextBorderStyle::None) {
        left += 7;
        right += 7;
    }
    r.origin.x += left;
    r.size.width = std::max<CGFloat>(0, r.size.width - left - right);
    return r;
}

void UITextField::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    if (m_left) {
        m_left->setHidden(!showsSideView(m_leftMode));
        CGRect f = m_left->frame();
        f.origin = {b.origin.x, b.origin.y + (b.size.height - f.size.height) / 2};
        m_left->setFrame(f);
    }
    if (m_right) {
        m_right->setHidden(!showsSideView(m_rightMode));
        CGRect f = m_right->frame();
        f.origin = {CGRectGetMaxX(b) - f.size.width, b.origin.y + (b.size.height - f.size.height) / 2};
        m_right->setFrame(f);
    }
    // While typing at the end of a text longer than the field, the field shows the text's end
    // (the head gives way to an ellipsis), so what is typed and the caret stay in sight.
    const Utf16Range selected = selectedRange();
    const bool typingAtEnd = m_editing && m_text.length() > 0 && selected.length == 0 && selected.location >= m_text.length();
    const NSLineBreakMode mode = typingAtEnd ? NSLineBreakMode::TruncatingHead : NSLineBreakMode::TruncatingTail;
    if (m_label->lineBreakMode() != mode) m_label->setLineBreakMode(mode);
    m_label->setFrame(textRect());
}

CGSize UITextField::intrinsicContentSize() const {
    const CGSize t = m_label->intrinsicContentSize();
    return {UIViewNoIntrinsicMetric, std::max<CGFloat>(t.height, m_font.pointSize() * 1.2) + 8};
}

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && window() != nullptr; }

bool UITextField::becomeFirstResponder() {
    UIKitCheckMainThread("UITextField::becomeFirstResponder");
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = ref();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    {
        HandoverScope handover;
        if (!UIResponder::becomeFirstResponder()) return false;
    }
    m_editing = true;
    KeyboardShow();
    setNeedsLayout();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = ref();
    if (!UIView::isForcedEndEditing()) {
        if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    }
    UIResponder::resignFirstResponder();
    m_editing = false;
    unmarkText();
    KeyboardHide();
    setNeedsLayout();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    return true;
}

bool UITextField::inputReturn() {
    returnKey();
    return true;
}

void UITextField::returnKey() {
    if (!m_editing) return;
    auto self = ref();
    unmarkText();
    bool ok = true;
    if (auto d = delegate()) ok = d->textFieldShouldReturn(*this);
    if (ok) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

void UITextField::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    auto self = ref();
    const bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), nullptr);
    UIControl::touchesEnded(touches, event);
    if (inside && isEnabled() && window()) becomeFirstResponder();
}

bool UITextField::inputShouldChange(Utf16Range range, const std::string& replacement) {
    if (!m_editing) return false;
    if (auto d = delegate()) {
        auto self = ref();
        return d->shouldChangeCharactersInRange(*this, range, replacement);
    }
    return true;
}

void UITextField::inputDidChange() { sendActionsForControlEvents(UIControlEventEditingChanged); }

void UITextField::inputTextReplaced() {
    invalidateIntrinsicContentSize();
    refresh();
}

void UITextField::inputSelectionDidChange() {
    setNeedsLayout();  // the caret leaving or reaching the end changes which end shows
    setNeedsDisplay();
}

void UITextField::drawRect(CGContext& ctx, const CGRect& rect) {
    const CGRect b = bounds();
    switch (m_border) {
        case UITextBorderStyle::None: break;
        case UITextBorderStyle::Line:
            ctx.setStrokeColor(UIColor::blackColor());
            ctx.setLineWidth(1);
            ctx.strokeRect(CGRectInset(b, 0.5, 0.5));
            break;
        case UITextBorderStyle::Bezel:
            ctx.setStrokeColor(UIColor::colorWithRGB24(0x7F7F7F));
            ctx.setLineWidth(1);
            ctx.strokeRect(CGRectInset(b, 0.5, 0.5));
            break;
        case UITextBorderStyle::RoundedRect: {
            CGPath path;
            path.addRoundedRect(CGRectInset(b, 0.5, 0.5), 5);
            ctx.setFillColor(UIColor::whiteColor());
            ctx.addPath(path);
            ctx.fillPath();
            ctx.setStrokeColor(UIColor::colorWithRGB24(0xC8C7CC));
            ctx.setLineWidth(1);
            ctx.addPath(path);
            ctx.strokePath();
            break;
        }
    }
    if (!m_editing) return;
    // The marks follow the text as the label shows it: on one line, centred in the text rectangle.
    const CGRect area = m_label->frame();
    TextStyle style;
    style.font = m_font;
    style.color = m_color;
    style.alignment = m_alignment;
    style.numberOfLines = 1;
    style.lineBreakMode = m_label->lineBreakMode();
    NSAttributedString shown(m_text.length() == 0 ? std::string() : displayedText());
    Utf16Range selected = selectedRange();
    std::optional<Utf16Range> marked = markedTextRange();
    if (m_secure && m_text.length() > 0) {
        // One bullet (one unit) per character shown.
        const auto shownIndex = [&](size_t index) {
            return Utf16::composedCount(m_text.attributedSubstring({0, index}).string());
        };
        const auto map = [&](Utf16Range r) {
            const size_t from = shownIndex(r.location);
            return Utf16Range{from, shownIndex(r.end()) - from};
        };
        selected = map(selected);
        if (marked) marked = map(*marked);
    }
    const TextLayout layout = TextMeasurer::shared()->layout(shown, area.size, style);
    const CGRect empty = EmptyCaret(area.size.width, style);
    const CGFloat height = layout.lines.empty() ? empty.size.height : layout.size.height;
    const CGPoint origin{area.origin.x, area.origin.y + std::max<CGFloat>(0, (area.size.height - height) / 2)};
    DrawEditingMarks(ctx, layout, shown, style, origin, selected, marked, tintColor(), empty);
}

// Text views.

UITextView::UITextView(const CGRect& frame) : UIScrollView(frame) {
    setBackgroundColor(UIColor::whiteColor());
}

UITextView::~UITextView() {
    if (m_editing) KeyboardHide();
}

std::weak_ptr<UITextInput> UITextView::inputWeak() {
    return std::static_pointer_cast<UITextView>(shared_from_this());
}

void UITextView::setText(std::string text) {
    UIKitCheckMainThread("UITextView::setText");
    TextAttributes a;
    a.font = m_font;
    a.foregroundColor = m_color;
    setWholeText(NSAttributedString(std::move(text), a));
}

void UITextView::setAttributedText(NSAttributedString text) {
    UIKitCheckMainThread("UITextView::setAttributedText");
    setWholeText(std::move(text));
}

void UITextView::setFont(const UIFont& font) {
    m_font = font;
    inputTextReplaced();
}

void UITextView::setTextColor(const UIColor& c) {
    m_color = c;
    setNeedsDisplay();
}

void UITextView::setTextContainerInset(const UIEdgeInsets& i) {
    m_inset = i;
    inputTextReplaced();
}

void UITextView::setEditable(bool on) {
    m_editable = on;
    if (!on && isFirstResponder()) {
        UIView::endEditing(true);
    }
}

void UITextView::setScrollEnabled(bool on) {
    m_scrollEnabledText = on;
    UIScrollView::setScrollEnabled(on);
    invalidateIntrinsicContentSize();
}

TextStyle UITextView::style() const {
    TextStyle s;
    s.font = m_font;
    s.color = m_color;
    s.lineBreakMode = NSLineBreakMode::WordWrapping;
    s.numberOfLines = 0;
    return s;
}

CGSize UITextView::textSize(CGFloat width) const {
    const CGFloat w = std::max<CGFloat>(1, width - m_inset.left - m_inset.right);
    if (m_text.length() == 0) return {0, std::ceil(m_font.lineHeight())};
    const CGSize s = TextMeasurer::shared()->sizeOf(m_text, {w, kUnlimited}, style());
    return {std::ceil(s.width), std::ceil(s.height)};
}

CGSize UITextView::sizeThatFits(CGSize size) const {
    const CGFloat width = size.width > 0 && std::isfinite(size.width) ? size.width : bounds().size.width;
    const CGSize t = textSize(width);
    return {width, t.height + m_inset.top + m_inset.bottom};
}

CGSize UITextView::intrinsicContentSize() const {
    if (m_scrollEnabledText) return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    return {UIViewNoIntrinsicMetric, sizeThatFits({bounds().size.width, 0}).height};
}

void UITextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const CGSize fit = sizeThatFits({bounds().size.width, 0});
    setContentSize({bounds().size.width, fit.height});
}

void UITextView::drawRect(CGContext& ctx, const CGRect&) {
    if (m_text.length() == 0 && !m_editing) return;
    const CGFloat w = std::max<CGFloat>(1, bounds().size.width - m_inset.left - m_inset.right);
    const TextStyle s = style();
    const TextLayout layout = TextMeasurer::shared()->layout(m_text, {w, kUnlimited}, s);
    if (m_editing) {
        DrawEditingMarks(ctx, layout, m_text, s, {m_inset.left, m_inset.top}, selectedRange(), markedTextRange(),
                         tintColor(), EmptyCaret(w, s));
    }
    DrawTextLayout(ctx, layout, {m_inset.left, m_inset.top}, s);
}

void UITextView::scrollRangeToVisible(Utf16Range range) {
    range = mend(range, true);
    const CGFloat w = std::max<CGFloat>(1, bounds().size.width - m_inset.left - m_inset.right);
    const TextLayout layout = TextMeasurer::shared()->layout(m_text, {w, kUnlimited}, style());
    CGRect line = CGRectMake(0, 0, w, m_font.lineHeight());
    for (const TextLine& l : layout.lines) {
        line = l.rect;
        if (range.location < l.range.end()) break;
    }
    line.origin.y += m_inset.top;
    const CGFloat height = bounds().size.height;
    CGPoint offset = contentOffset();
    if (line.origin.y < offset.y) offset.y = line.origin.y;
    else if (CGRectGetMaxY(line) + m_inset.bottom > offset.y + height) offset.y = CGRectGetMaxY(line) + m_inset.bottom - height;
    const CGFloat maxY = std::max<CGFloat>(0, contentSize().height - height);
    offset.y = std::clamp<CGFloat>(offset.y, 0, maxY);
    setContentOffset(offset);
}

bool UITextView::becomeFirstResponder() {
    UIKitCheckMainThread("UITextView::becomeFirstResponder");
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = ref();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    {
        HandoverScope handover;
        if (!UIResponder::becomeFirstResponder()) return false;
    }
    m_editing = true;
    KeyboardShow();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    return true;
}

bool UITextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = ref();
    if (!UIView::isForcedEndEditing()) {
        if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    }
    UIResponder::resignFirstResponder();
    m_editing = false;
    unmarkText();
    KeyboardHide();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    return true;
}

bool UITextView::inputShouldChange(Utf16Range range, const std::string& replacement) {
    if (!m_editing) return false;
    if (auto d = delegate()) {
        auto self = ref();
        return d->shouldChangeTextInRange(*this, range, replacement);
    }
    return true;
}

void UITextView::inputDidChange() {
    if (auto d = delegate()) {
        auto self = ref();
        d->textViewDidChange(*this);
    }
}

void UITextView::inputSelectionDidChange() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void UITextView::inputTextReplaced() {
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

// Search bars.

class SearchFieldRelay : public UITextFieldDelegate {
public:
    explicit SearchFieldRelay(UISearchBar* bar) : m_bar(bar) {}
    bool textFieldShouldBeginEditing(UITextField&) override {
        auto d = m_bar->delegate();
        return !d || d->searchBarShouldBeginEditing(*m_bar);
    }
    void textFieldDidBeginEditing(UITextField&) override {
        m_bar->m_cancel->setEnabled(true);
        if (auto d = m_bar->delegate()) d->searchBarTextDidBeginEditing(*m_bar);
    }
    bool textFieldShouldEndEditing(UITextField&) override {
        auto d = m_bar->delegate();
        return !d || d->searchBarShouldEndEditing(*m_bar);
    }
    void textFieldDidEndEditing(UITextField&) override {
        m_bar->m_cancel->setEnabled(false);
        if (auto d = m_bar->delegate()) d->searchBarTextDidEndEditing(*m_bar);
    }
    bool shouldChangeCharactersInRange(UITextField&, Utf16Range range, const std::string& replacement) override {
        auto d = m_bar->delegate();
        return !d || d->shouldChangeTextInRange(*m_bar, range, replacement);
    }
    bool textFieldShouldReturn(UITextField&) override {
        if (auto d = m_bar->delegate()) d->searchBarSearchButtonClicked(*m_bar);
        return true;
    }

private:
    UISearchBar* m_bar;
};

UISearchBar::UISearchBar(const CGRect& frame) : UIView(frame) {
    m_field = make<UITextField>(CGRectZero);
    m_field->setBorderStyle(UITextBorderStyle::RoundedRect);
    m_field->setReturnKeyType(UIReturnKeyType::Search);
    m_field->setBackgroundColor(UIColor::colorWithRGB24(0xE9E9EB));
    m_relay = std::make_shared<SearchFieldRelay>(this);
    m_field->setDelegate(m_relay);
    m_field->addTarget(
        [this](UIControl&) {
            auto keep = ref();
            if (auto d = delegate()) d->textDidChange(*this, m_field->text());
        },
        UIControlEventEditingChanged);
    addSubview(m_field);
    m_cancel = make<UIButton>(CGRectZero);
    m_cancel->setTitle("Cancel");
    m_cancel->setHidden(true);
    m_cancel->addTarget(
        [this](UIControl&) {
            auto keep = ref();
            if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
        },
        UIControlEventTouchUpInside);
    addSubview(m_cancel);
}

void UISearchBar::setShowsCancelButton(bool on) {
    m_showsCancel = on;
    m_cancel->setHidden(!on);
    setNeedsLayout();
}

void UISearchBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    CGFloat cancelWidth = 0;
    if (m_showsCancel) {
        cancelWidth = std::max<CGFloat>(60, m_cancel->intrinsicContentSize().width + 16);
        m_cancel->setFrame(CGRectMake(CGRectGetMaxX(b) - cancelWidth, b.origin.y, cancelWidth, b.size.height));
    }
    const CGFloat h = std::min<CGFloat>(36, b.size.height);
    m_field->setFrame(CGRectMake(b.origin.x + 8, b.origin.y + (b.size.height - h) / 2,
                                 std::max<CGFloat>(0, b.size.width - 16 - cancelWidth), h));
}

}  // namespace zmplatform
