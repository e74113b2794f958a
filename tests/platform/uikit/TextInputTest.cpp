#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::UIKitFixture;

namespace {

// Records what a field's delegate is asked and answers as told.
class FieldDelegate : public Object, public UITextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(UITextField&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(UITextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(UITextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField&) override { calls.push_back("didEnd"); }
    bool shouldChangeCharactersInRange(UITextField& f, Utf16Range range, const std::string& replacement) override {
        ranges.push_back(range);
        replacements.push_back(replacement);
        if (veto) return false;
        const size_t after = f.textLength() - range.length + Utf16::length(replacement);
        return after <= maxLength;
    }
    bool textFieldShouldReturn(UITextField&) override {
        calls.push_back("shouldReturn");
        return true;
    }

    std::vector<std::string> calls;
    std::vector<Utf16Range> ranges;
    std::vector<std::string> replacements;
    size_t maxLength = SIZE_MAX;
    bool veto = false;
    bool allowBegin = true;
    bool allowEnd = true;
};

class TextInputTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        window = makeWindow();
        field = make<UITextField>(CGRectMake(10, 100, 200, 40));
        window->addSubview(field);
        delegate = make<FieldDelegate>();
        field->setDelegate(delegate);
    }
    void TearDown() override {
        window->endEditing(true);
        field.reset();
        window.reset();
        UIKitFixture::TearDown();
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<FieldDelegate> delegate;
};

// Counts the keyboard notifications while it lives.
struct KeyboardWatch {
    KeyboardWatch() {
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}) {
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, {}, [this](const Notification& n) {
                names.push_back(n.name);
                last = n.userInfo;
            }));
        }
    }
    size_t count(const char* name) const { return std::count(names.begin(), names.end(), name); }
    std::vector<NotificationToken> tokens;
    std::vector<std::string> names;
    Value last;
};

TEST_F(TextInputTest, TypingPastTheDelegatesLimitKeepsTheLimit) {
    delegate->maxLength = 32;
    int changes = 0;
    field->addTarget([&](UIControl&) { ++changes; }, UIControlEventEditingChanged);
    ASSERT_TRUE(field->becomeFirstResponder());
    for (int i = 0; i < 40; ++i) field->insertText(std::string(1, char('a' + i % 26)));
    EXPECT_EQ(field->textLength(), 32u);
    EXPECT_EQ(field->text(), "abcdefghijklmnopqrstuvwxyzabcdef");
    EXPECT_EQ(changes, 32);
    EXPECT_EQ(field->selectedRange(), (Utf16Range{32, 0}));
    // A replacement of the same length over a selection still fits.
    field->setSelectedRange({0, 2});
    field->insertText("XY");
    EXPECT_EQ(field->text().substr(0, 4), "XYcd");
    EXPECT_EQ(field->textLength(), 32u);
}

// Each row: a starting text and selection, a typing step, and what the delegate must be
// asked; with a veto nothing changes, without one the text becomes `after`.
struct EditCase {
    const char* name;
    const char* text;
    Utf16Range selection;
    std::function<void(UITextField&)> step;
    Utf16Range askedRange;
    const char* askedText;
    const char* after;
    Utf16Range selectionAfter;
};

TEST_F(TextInputTest, EditsAreOfferedInUtf16UnitsAndAVetoChangesNothing) {
    // A face is one surrogate pair (2 units), a flag two pairs (4), a family of three joined
    // faces 8 units.
    const std::vector<EditCase> cases = {
        {"replace a pair", "a\xF0\x9F\x98\x80" "b", {1, 2}, [](UITextField& f) { f.insertText("x"); }, {1, 2}, "x", "axb", {2, 0}},
        {"delete a pair", "a\xF0\x9F\x98\x80" "b", {3, 0}, [](UITextField& f) { f.deleteBackward(); }, {1, 2}, "", "ab", {1, 0}},
        {"delete a flag", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3x", {4, 0}, [](UITextField& f) { f.deleteBackward(); }, {0, 4}, "", "x", {0, 0}},
        {"delete a joined emoji", "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", {9, 0},
         [](UITextField& f) { f.deleteBackward(); }, {1, 8}, "", "a", {1, 0}},
        {"caret inside a pair moves before it", "a\xF0\x9F\x98\x80" "b", {2, 0}, [](UITextField& f) { f.insertText("x"); }, {1, 0},
         "x", "ax\xF0\x9F\x98\x80" "b", {2, 0}},
        {"selection splitting a pair widens", "a\xF0\x9F\x98\x80" "b", {2, 2}, [](UITextField& f) { f.insertText("x"); }, {1, 3},
         "x", "ax", {2, 0}},
        {"range past the end is clamped", "abc", {10, 5}, [](UITextField& f) { f.insertText("d"); }, {3, 0}, "d", "abcd", {4, 0}},
        {"delete the selection", "abcd", {1, 2}, [](UITextField& f) { f.deleteBackward(); }, {1, 2}, "", "ad", {1, 0}},
        {"marked text over a selection", "abcd", {1, 2},
         [](UITextField& f) { f.setMarkedText("\xE2\x9E\x8B", {1, 0}); }, {1, 2}, "\xE2\x9E\x8B", "a\xE2\x9E\x8B" "d", {2, 0}},
    };
    for (bool veto : {true, false}) {
        for (const EditCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (veto ? " (veto)" : ""));
            window->endEditing(true);
            field->setText(c.text);
            ASSERT_TRUE(field->becomeFirstResponder());
            field->setSelectedRange(c.selection);
            const Utf16Range before = field->selectedRange();
            delegate->ranges.clear();
            delegate->replacements.clear();
            delegate->veto = veto;
            int changes = 0;
            field->removeAllTargets();
            field->addTarget([&](UIControl&) { ++changes; }, UIControlEventEditingChanged);
            c.step(*field);
            ASSERT_EQ(delegate->ranges.size(), 1u);
            EXPECT_EQ(delegate->ranges[0], c.askedRange);
            EXPECT_EQ(delegate->replacements[0], c.askedText);
            if (veto) {
                EXPECT_EQ(field->text(), c.text);
                EXPECT_EQ(field->selectedRange(), before);
                EXPECT_FALSE(field->markedTextRange());
                EXPECT_EQ(changes, 0);
            } else {
                EXPECT_EQ(field->text(), c.after);
                EXPECT_EQ(field->selectedRange(), c.selectionAfter);
                EXPECT_EQ(changes, 1);
            }
        }
    }
    EXPECT_TRUE(Logged("clamped"));
}

TEST_F(TextInputTest, MarkedTextComposesThenCommits) {
    // The nine-key keyboard's symbols are typed as marked text, replaced while composing,
    // then committed as the chosen word.
    std::vector<bool> markedWhenChanged;
    field->addTarget([&](UIControl& c) { markedWhenChanged.push_back(bool(static_cast<UITextField&>(c).markedTextRange())); },
                     UIControlEventEditingChanged);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("ab");
    field->setMarkedText("\xE2\x9E\x8B", {1, 0});                  // ➋
    EXPECT_EQ(field->markedTextRange(), (Utf16Range{2, 1}));
    field->setMarkedText("\xE2\x9E\x8B\xE2\x9E\x8C", {2, 0});      // ➋➌ over the first
    EXPECT_EQ(delegate->ranges.back(), (Utf16Range{2, 1}));
    EXPECT_EQ(field->markedTextRange(), (Utf16Range{2, 2}));
    EXPECT_EQ(field->selectedRange(), (Utf16Range{4, 0}));
    field->deleteBackward();                                         // drops ➌, still composing
    EXPECT_EQ(field->markedTextRange(), (Utf16Range{2, 1}));
    field->insertText("\xE4\xBD\xA0");                               // 你 replaces what is marked
    EXPECT_EQ(delegate->ranges.back(), (Utf16Range{2, 1}));
    EXPECT_EQ(field->text(), "ab\xE4\xBD\xA0");
    EXPECT_FALSE(field->markedTextRange());
    EXPECT_EQ(markedWhenChanged, (std::vector<bool>{false, true, true, true, false}));
    // Ending the editing commits marked text as it stands.
    field->setMarkedText("x", {1, 0});
    field->resignFirstResponder();
    EXPECT_FALSE(field->markedTextRange());
    EXPECT_EQ(field->text(), "ab\xE4\xBD\xA0x");
}

TEST_F(TextInputTest, UndoRestoresAndIsGoneAfterRemoveAllActions) {
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const char* s : {"a", "b", "c"}) field->insertText(s);
    NSUndoManager& undo = field->undoManager();
    undo.undo();
    EXPECT_EQ(field->text(), "ab");
    undo.redo();
    EXPECT_EQ(field->text(), "abc");
    // A program that cuts the text clears the history; undo then does nothing (and an old
    // step can never reach past the shorter text).
    field->setText("a");
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(field->text(), "a");
    // With registration off typing leaves nothing to undo.
    undo.disableUndoRegistration();
    field->insertText("z");
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.canUndo());
    // An undo step recorded before a programmatic cut restores the whole earlier text.
    field->insertText("q");
    field->setText("");
    undo.undo();
    EXPECT_EQ(field->text(), "az");
    EXPECT_EQ(field->selectedRange(), (Utf16Range{2, 0}));
}

TEST_F(TextInputTest, KeyboardIsAnnouncedOncePerShowAndHide) {
    UIScreen::mainScreen().setSafeAreaInsets({44, 0, 34, 0});
    KeyboardWatch watch;
    auto other = make<UITextField>(CGRectMake(10, 200, 200, 40));
    window->addSubview(other);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(watch.count(UIKeyboardWillShowNotification), 1u);
    EXPECT_EQ(watch.count(UIKeyboardDidShowNotification), 1u);
    EXPECT_EQ(UIKeyboardFrameFromUserInfo(watch.last, UIKeyboardFrameEndUserInfoKey), CGRectMake(0, 667 - 291, 375, 291));
    ASSERT_TRUE(other->becomeFirstResponder());  // moving between fields
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(watch.names.size(), 2u);
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_EQ(watch.count(UIKeyboardWillHideNotification), 1u);
    EXPECT_EQ(watch.count(UIKeyboardDidHideNotification), 1u);
    EXPECT_EQ(UIKeyboardFrameFromUserInfo(watch.last, UIKeyboardFrameEndUserInfoKey).origin.y, 667);
    EXPECT_FALSE(UIKeyboard::isVisible());
    // A field that leaves its window while editing stops editing and takes the keyboard down.
    ASSERT_TRUE(other->becomeFirstResponder());
    other->removeFromSuperview();
    EXPECT_FALSE(other->isFirstResponder());
    EXPECT_EQ(watch.count(UIKeyboardWillShowNotification), 2u);
    EXPECT_EQ(watch.count(UIKeyboardWillHideNotification), 2u);
    // Landscape on a phone without a home indicator.
    UIScreen::mainScreen().setSafeAreaInsets({});
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_EQ(UIKeyboard::frame(), CGRectMake(0, 375 - 162, 667, 162));
}

TEST_F(TextInputTest, DelegateDecidesBeginEndAndReturn) {
    std::vector<std::string> events;
    field->addTarget([&](UIControl&) { events.push_back("began"); }, UIControlEventEditingDidBegin);
    field->addTarget([&](UIControl&) { events.push_back("ended"); }, UIControlEventEditingDidEnd);
    field->addTarget([&](UIControl&) { events.push_back("exit"); }, UIControlEventEditingDidEndOnExit);
    field->addTarget([&](UIControl&) { events.push_back("changed"); }, UIControlEventEditingChanged);
    KeyboardWatch watch;
    delegate->allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_TRUE(watch.names.empty());
    delegate->allowBegin = true;
    // A tap on the field starts the editing.
    tap(window.get(), {50, 120});
    EXPECT_TRUE(field->isFirstResponder());
    // Typing is refused unless the field edits; a typed return asks the delegate, not the text.
    field->insertText("\n");
    EXPECT_EQ(field->text(), "");
    delegate->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(window->endEditing(true));  // forced
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "shouldReturn", "shouldEnd",
                                                         "shouldEnd", "didEnd"}));
    EXPECT_EQ(events, (std::vector<std::string>{"began", "exit", "ended"}));
    // Programmatic text sends nothing; typing without editing is refused.
    field->setText("set");
    field->insertText("x");
    EXPECT_EQ(field->text(), "set");
    EXPECT_EQ(events.size(), 3u);
    // A disabled field and a field without a window do not edit.
    field->setEnabled(false);
    EXPECT_FALSE(field->becomeFirstResponder());
    auto loose = make<UITextField>(CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(loose->becomeFirstResponder());
}

TEST_F(TextInputTest, SecureEntryPlaceholderAndLeftView) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    field->setPlaceholder("Password");
    EXPECT_EQ(field->displayedText(), "Password");
    field->setSecureTextEntry(true);
    field->setText("p\xF0\x9F\x98\x80");
    EXPECT_EQ(field->displayedText(), "\xE2\x80\xA2\xE2\x80\xA2");  // one bullet per character
    auto pad = make<UIView>(CGRectMake(0, 0, 15, 40));
    field->setLeftView(pad);
    field->setLeftViewMode(UITextFieldViewMode::Always);
    field->layoutIfNeeded();
    EXPECT_EQ(field->textRect().origin.x, 15);
    EXPECT_EQ(field->textRect().size.width, 185);
    field->setLeftViewMode(UITextFieldViewMode::WhileEditing);
    field->layoutIfNeeded();
    EXPECT_TRUE(pad->isHidden());
    ASSERT_TRUE(field->becomeFirstResponder());
    field->layoutIfNeeded();
    EXPECT_FALSE(pad->isHidden());
    TextMeasurer::setShared(nullptr);
}

// Typing at the end of a text longer than the field keeps what is typed in sight: the field
// shows the text's end with the caret right after it; with the caret moved back, and once
// editing ends, the start shows again.
TEST_F(TextInputTest, TypingPastTheFieldsWidthShowsTheTextsEndAndTheCaret) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    window->setBackgroundColor(UIColor::whiteColor());
    field->setTextColor(UIColor::clearColor());  // the caret alone in the picture, whatever the font
    std::vector<Bitmap> pictures;
    window->setPresenter([&](const Bitmap& b) { pictures.push_back(b); }, 1);
    UILabel* label = nullptr;
    for (const auto& v : field->subviews()) {
        if (auto* l = dynamic_cast<UILabel*>(v.get())) label = l;
    }
    ASSERT_NE(label, nullptr);
    // The one line the label shows, as its own settings lay it out.
    const auto shownLine = [&]() -> TextLine {
        TextStyle style;
        style.font = label->font();
        style.numberOfLines = 1;
        style.lineBreakMode = label->lineBreakMode();
        const TextLayout layout = TextMeasurer::shared()->layout(NSAttributedString(label->text()), label->frame().size, style);
        return layout.lines.empty() ? TextLine{} : layout.lines.front();
    };
    // The middle column of the caret's pixels in the field's row, -1 when none.
    const auto caretX = [&]() {
        const Bitmap& b = pictures.back();
        const uint32_t tint = field->tintColor().premultipliedARGB();
        int first = -1, last = -1;
        for (int x = 0; x < b.width; ++x) {
            if (b.at(x, 120) == tint) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return first < 0 ? -1.0 : (first + last + 1) / 2.0;
    };
    ASSERT_TRUE(field->becomeFirstResponder());
    const std::string typed = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (char c : typed) field->insertText(std::string(1, c));
    turn();
    TextLine line = shownLine();
    ASSERT_GT(line.range.location, 0u) << "the start shows, the end typed is cut off";
    EXPECT_EQ(line.range.end(), typed.size());
    const CGFloat shownWidth = TextMeasurer::shared()->lineWidth(line.shown, TextStyle{label->font()});
    ASSERT_FALSE(pictures.empty());
    EXPECT_NEAR(caretX(), field->frame().origin.x + label->frame().origin.x + shownWidth, 1);

    field->setSelectedRange({0, 0});
    turn();
    line = shownLine();
    EXPECT_EQ(line.range.location, 0u);
    EXPECT_LT(line.range.end(), typed.size());
    EXPECT_NEAR(caretX(), field->frame().origin.x + label->frame().origin.x, 1);

    field->setSelectedRange({typed.size(), 0});
    field->resignFirstResponder();
    turn();
    EXPECT_EQ(shownLine().range.location, 0u);
    TextMeasurer::setShared(nullptr);
}

class ViewDelegate : public Object, public UITextViewDelegate {
public:
    bool shouldChangeTextInRange(UITextView&, Utf16Range range, const std::string& replacement) override {
        asked.emplace_back(range, replacement);
        return replacement != "!";
    }
    void textViewDidChange(UITextView& v) override { seen.push_back(v.text()); }
    std::vector<std::pair<Utf16Range, std::string>> asked;
    std::vector<std::string> seen;
};

class Emoticon : public NSTextAttachment {
public:
    std::string code;
};

TEST_F(TextInputTest, TextViewTypesWithAttributesAndAttachmentsAndGrows) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto view = make<UITextView>(CGRectMake(0, 300, 100, 30));
    view->setFont(UIFont::systemFontOfSize(10));
    view->setTextContainerInset({0, 0, 0, 0});
    view->setScrollEnabled(false);
    window->addSubview(view);
    auto d = make<ViewDelegate>();
    view->setDelegate(d);
    ASSERT_TRUE(view->becomeFirstResponder());
    TextAttributes typing;
    typing.foregroundColor = UIColor::colorWithRGB24(0x28282D);
    view->setTypingAttributes(typing);
    view->insertText("ab");
    view->insertText("!");  // refused by the delegate
    EXPECT_EQ(view->text(), "ab");
    EXPECT_EQ(view->attributedText().attributesAt(1).foregroundColor, typing.foregroundColor);
    // An emoticon goes in as one attachment character; deleting backwards removes it whole.
    auto e = std::make_shared<Emoticon>();
    e->code = "[smile]";
    view->replaceRange(view->selectedRange(), NSAttributedString::withAttachment(e));
    EXPECT_EQ(view->textLength(), 3u);
    EXPECT_EQ(view->selectedRange(), (Utf16Range{3, 0}));
    EXPECT_EQ(view->attributedText().attributesAt(2).attachment, e);
    view->deleteBackward();
    EXPECT_EQ(view->text(), "ab");
    EXPECT_EQ(d->asked.back(), (std::make_pair(Utf16Range{2, 1}, std::string())));
    EXPECT_EQ(d->seen, (std::vector<std::string>{"ab", "ab"}));
    // Without scrolling the text view's height follows its lines (6 x 10 wide each, 12 high).
    const CGFloat one = view->intrinsicContentSize().height;
    view->insertText(" cdefghijk lmnopqrs tuvwxyz abcdefghij klmnop");
    EXPECT_GE(view->intrinsicContentSize().height, 3 * one);
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentSize().height, view->intrinsicContentSize().height);
    TextMeasurer::setShared(nullptr);
}

class BarDelegate : public Object, public UISearchBarDelegate {
public:
    void textDidChange(UISearchBar&, const std::string& text) override { log.push_back("text:" + text); }
    void searchBarSearchButtonClicked(UISearchBar&) override { log.push_back("search"); }
    void searchBarCancelButtonClicked(UISearchBar&) override { log.push_back("cancel"); }
    void searchBarTextDidEndEditing(UISearchBar&) override { log.push_back("end"); }
    std::vector<std::string> log;
};

TEST_F(TextInputTest, SearchBarRelaysTypingReturnAndCancel) {
    auto bar = make<UISearchBar>(CGRectMake(0, 400, 375, 56));
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    auto d = make<BarDelegate>();
    bar->setDelegate(d);
    window->layoutIfNeeded();
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->searchTextField()->isFirstResponder());
    bar->searchTextField()->insertText("al");
    bar->searchTextField()->insertText("\n");
    EXPECT_TRUE(bar->cancelButton()->isEnabled());
    const CGRect cancel = bar->cancelButton()->convertRectToView(bar->cancelButton()->bounds(), nullptr);
    tap(window.get(), {CGRectGetMidX(cancel), CGRectGetMidY(cancel)});
    bar->resignFirstResponder();
    EXPECT_FALSE(bar->cancelButton()->isEnabled());
    EXPECT_EQ(d->log, (std::vector<std::string>{"text:al", "search", "cancel", "end"}));
}

}  // namespace
