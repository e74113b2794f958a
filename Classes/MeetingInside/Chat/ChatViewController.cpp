#include "Classes/MeetingInside/Chat/ChatViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/Participant/ParticipantViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/VKEdgeInsetsLabel.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

NSLayoutConstraintRef BarPin(LayoutItem a, NSLayoutAttribute aa, LayoutItem b, NSLayoutAttribute ba, double constant) {
    return NSLayoutConstraint::constraintWithItem(a, aa, NSLayoutRelation::Equal, b, ba, 1, constant);
}

NSLayoutConstraintRef BarSize(UIView* v, NSLayoutAttribute a, double constant) {
    return NSLayoutConstraint::constraintWithItem(v, a, NSLayoutRelation::Equal, nullptr,
                                                  NSLayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

// ---- storyboard ----

void ChatViewController::registerStoryboard() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    UIStoryboard::registerBuilder(kStoryboardName, "", [] {
        return std::static_pointer_cast<UIViewController>(make<ChatViewController>());
    });
}

std::shared_ptr<ChatViewController> ChatViewController::instantiate() {
    registerStoryboard();
    auto board = UIStoryboard::storyboardWithName(kStoryboardName);
    return board ? std::dynamic_pointer_cast<ChatViewController>(board->instantiateInitialViewController()) : nullptr;
}

ChatViewController::ChatViewController() {
    m_vm = ZMViewModel::create<ChatViewModel>();
    setZMViewModel(m_vm);
}

ChatViewController::~ChatViewController() { m_subscriptions.dispose(); }

std::shared_ptr<ChatViewController> ChatViewController::self() {
    return std::static_pointer_cast<ChatViewController>(shared_from_this());
}

UILabel* ChatViewController::placeholderLabel() const { return m_placeholder.get(); }

// ---- views ----

void ChatViewController::buildViews() {
    UIView* root = view();
    root->setBackgroundColor(UIColor::whiteColor());
    m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
    m_table->setAccessibilityIdentifier("tableView");
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_table->registerCell(ChatMessageSendToMeCell::kReuseIdentifier, [](const std::string&) {
        return std::static_pointer_cast<UITableViewCell>(make<ChatMessageSendToMeCell>());
    });
    m_table->registerCell(ChatMessageISendCell::kReuseIdentifier, [](const std::string&) {
        return std::static_pointer_cast<UITableViewCell>(make<ChatMessageISendCell>());
    });
    m_bottom = make<UIView>();
    m_bottom->setAccessibilityIdentifier("bottomView");
    m_bottom->setBackgroundColor(zm_rgbByHexString("F7F8FA"));
    m_tool = make<UIView>();
    m_tool->setAccessibilityIdentifier("toolView");
    m_emoticonButton = make<UIButton>();
    m_emoticonButton->setAccessibilityIdentifier("emoticonButton");
    m_input = make<InputBoxTextView>();
    m_input->setAccessibilityIdentifier("inputBoxTextView");
    m_input->setBackgroundColor(UIColor::whiteColor());
    m_input->layer()->setCornerRadius(4);
    m_sendButton = make<UIButton>();
    m_sendButton->setAccessibilityIdentifier("sendBtn");
    root->addSubview(m_table);
    root->addSubview(m_bottom);
    m_bottom->addSubview(m_tool);
    m_tool->addSubview(m_emoticonButton);
    m_tool->addSubview(m_input);
    m_tool->addSubview(m_sendButton);

    UIView* table = m_table.get();
    UIView* bar = m_bottom.get();
    UIView* tool = m_tool.get();
    m_barHeight = BarSize(bar, NSLayoutAttribute::Height, kBarHeight);
    m_barBottom = BarPin(bar, NSLayoutAttribute::Bottom, root, NSLayoutAttribute::Bottom, 0);
    m_toolBottom = BarPin(bar, NSLayoutAttribute::Bottom, tool, NSLayoutAttribute::Bottom, 6);
    m_toolLeading = BarPin(tool, NSLayoutAttribute::Leading, bar, NSLayoutAttribute::Leading, 15);
    m_toolTrailing = BarPin(bar, NSLayoutAttribute::Trailing, tool, NSLayoutAttribute::Trailing, 15);
    m_tableTop = BarPin(table, NSLayoutAttribute::Top, root, NSLayoutAttribute::Top, 0);
    NSLayoutConstraint::activateConstraints({
        m_tableTop,
        BarPin(table, NSLayoutAttribute::Leading, root, NSLayoutAttribute::Leading, 0),
        BarPin(table, NSLayoutAttribute::Trailing, root, NSLayoutAttribute::Trailing, 0),
        BarPin(table, NSLayoutAttribute::Bottom, bar, NSLayoutAttribute::Top, 0),
        BarPin(bar, NSLayoutAttribute::Leading, root, NSLayoutAttribute::Leading, 0),
        BarPin(bar, NSLayoutAttribute::Trailing, root, NSLayoutAttribute::Trailing, 0),
        m_barHeight,
        m_barBottom,
        BarPin(tool, NSLayoutAttribute::Top, bar, NSLayoutAttribute::Top, 6),
        m_toolBottom,
        m_toolLeading,
        m_toolTrailing,
        BarPin(m_emoticonButton.get(), NSLayoutAttribute::Leading, tool, NSLayoutAttribute::Leading, 0),
        BarPin(m_emoticonButton.get(), NSLayoutAttribute::Bottom, tool, NSLayoutAttribute::Bottom, 0),
        BarSize(m_emoticonButton.get(), NSLayoutAttribute::Width, 32),
        BarSize(m_emoticonButton.get(), NSLayoutAttribute::Height, 32),
        BarPin(m_input.get(), NSLayoutAttribute::Leading, m_emoticonButton.get(), NSLayoutAttribute::Trailing, 10),
        BarPin(m_input.get(), NSLayoutAttribute::Top, tool, NSLayoutAttribute::Top, 0),
        BarPin(m_input.get(), NSLayoutAttribute::Bottom, tool, NSLayoutAttribute::Bottom, 0),
        BarPin(m_sendButton.get(), NSLayoutAttribute::Leading, m_input.get(), NSLayoutAttribute::Trailing, 10),
        BarPin(m_sendButton.get(), NSLayoutAttribute::Trailing, tool, NSLayoutAttribute::Trailing, 0),
        BarPin(m_sendButton.get(), NSLayoutAttribute::Bottom, tool, NSLayoutAttribute::Bottom, 0),
        BarSize(m_sendButton.get(), NSLayoutAttribute::Width, 60),
        BarSize(m_sendButton.get(), NSLayoutAttribute::Height, 32),
    });
}

void ChatViewController::setupUI() {
    setTitle(chat::Text("Chat", "Chat"));
    std::weak_ptr<ChatViewController> weak = self();
    navigationItem().setLeftBarButtonItem(
        make<UIBarButtonItem>(UIImage::imageNamed("BackArrow"), UIBarButtonItemStyle::Plain, [weak] {
            auto s = weak.lock();
            if (s && s->navigationController()) s->navigationController()->popViewController(true);
        }));
    m_input->setTextContainerInset(UIEdgeInsets{0, 0, 0, 0});
    m_input->setMaxNumberOfLines(6);
    m_input->setDelegate(std::static_pointer_cast<UITextViewDelegate>(self()));
    m_placeholder = make<VKEdgeInsetsLabel>(UIEdgeInsets{10, 10, 10, 10});
    m_placeholder->setAccessibilityIdentifier("placeholderLabel");
    m_placeholder->setFont(UIFont::systemFontOfSize(15));
    m_placeholder->setNumberOfLines(0);
    m_placeholder->setLineBreakMode(NSLineBreakMode::CharWrapping);
    m_placeholder->setTextColor(UIColor(199 / 255.0, 204 / 255.0, 209 / 255.0, 1));
    m_placeholder->setBackgroundColor(UIColor::clearColor());
    m_placeholder->setUserInteractionEnabled(false);
    m_placeholder->setFrame(CGRectMake(0, 0, m_input->bounds().size.width, 21));
    m_input->addSubview(m_placeholder);
    auto panel = emoticonVC();
    addChildViewController(panel);
    panel->view()->setHidden(true);
    view()->addSubview(panel->view()->ref());
    panel->didMoveToParentViewController(this);
    m_emoticonButton->setSelected(false);
    m_emoticonButton->setImage(UIImage::imageNamed("emoticon"), UIControlState::Normal);
    m_sendButton->layer()->setCornerRadius(16);
    m_sendButton->setTitle(chat::Text("Send", "Send"));
    resetTypingAttributes();
    updateBottomViewConstraint(false);
}

const std::shared_ptr<EmoticonViewController>& ChatViewController::emoticonVC() {
    if (!m_emoticonVC) {
        std::weak_ptr<ChatViewController> weak = self();
        m_emoticonVC = EmoticonViewController::initWithCallBack([weak](const Emoticon& e) {
            auto s = weak.lock();
            if (!s || s->m_vm->state() == 0) return;
            InsertEmoticon(*s->m_input, e);
        });
    }
    return m_emoticonVC;
}

void ChatViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    buildViews();
    setupUI();
}

void ChatViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    std::weak_ptr<ChatViewController> weak = self();
    auto shared = self();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe<ChatViewController>(shared, UIKeyboardWillShowNotification, DispatchQueue(),
                                       [](ChatViewController& s, const Notification& n) { s.keyboardWillShow(n); });
    center.observe<ChatViewController>(shared, UIKeyboardWillHideNotification, DispatchQueue(),
                                       [](ChatViewController& s, const Notification&) { s.keyboardWillHide(); });
    m_emoticonButton->addTarget(
        [weak](UIControl& b) {
            if (auto s = weak.lock()) s->showOrHideEmoticonView(!b.isSelected());
        },
        UIControlEventTouchUpInside);
    m_sendButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->sendAction();
        },
        UIControlEventTouchUpInside);
    m_subscriptions.add(m_vm->validSendSignal().subscribe([weak](const bool& valid) {
        auto s = weak.lock();
        if (!s) return;
        s->m_validSend = valid;
        s->setSendButtonColor(valid && s->m_vm->state() != 0);
    }));
    m_subscriptions.add(m_vm->dataSourceProperty().signal().subscribe([weak](const ChatViewModel::Messages&) {
        if (auto s = weak.lock()) s->onDataSource();
    }));
    m_subscriptions.add(m_vm->stateProperty().signal().subscribe([weak](const int64_t& state) {
        if (auto s = weak.lock()) s->onState(state);
    }));
    m_subscriptions.add(m_vm->attributedTextProperty().signal().skip(1).subscribe([weak](const NSAttributedString& t) {
        auto s = weak.lock();
        if (!s) return;
        s->setAttributedStringForegroundColor(t);
        if (s->m_vm->chatToUserID() == 0) s->autoUpdateTextViewHeight();
    }));
    m_subscriptions.add(m_vm->sendCommand()->errors().deliverOnMainThread().subscribe(
        [weak](const Error& e) {
            if (auto s = weak.lock()) ZMAppHUD::showHUDAddTo(s->view(), e.localizedDescription());
        }));
    configWaterMark();
    m_tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer& g) {
        auto s = weak.lock();
        if (s && g.state() == UIGestureRecognizerState::Ended) s->dismissInput();
    });
    m_tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(shared));
    m_table->addGestureRecognizer(m_tap);
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(shared));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(shared));
}

// ---- appearance ----

void ChatViewController::viewWillAppear(bool animated) {
    ZMViewController::viewWillAppear(animated);
    setShouldBarLineHidden(true);
    m_rows = m_vm->dataSource();
    m_table->reloadData();
    m_participantVC.reset();
    if (m_vm->chatToUserID() != 0) {
        m_vm->setInsertIndex(-1);
        m_input->becomeFirstResponder();
    }
    m_table->reloadData();
    scrollMessageContentViewToBottom();
}

void ChatViewController::viewWillDisappear(bool animated) {
    ZMViewController::viewWillDisappear(animated);
    if (m_emoticonShown) showOrHideEmoticonView(false);
}

// ---- state, send button, placeholder ----

void ChatViewController::setSendButtonColor(bool possible) {
    m_sendButton->setBackgroundColor(zm_rgbByHexString(possible ? "3290f6" : "f0f2f6"));
    m_sendButton->setTitleColor(zm_rgbByHexString(possible ? "ffffff" : "adb0b5"));
    m_sendButton->setEnabled(possible);
    updatePlaceholder();
}

void ChatViewController::updatePlaceholder() {
    const int64_t state = m_vm->state();
    static const char* const kKeys[] = {"CloseChat", "ClosePrivateChat", "CloseGroupChat"};
    static const char* const kTexts[] = {"Chat is closed", "Private chat is closed", "Public chat is closed"};
    const bool hasText = m_input->textLength() > 0;
    if (state >= 0 && state <= 2) {
        m_placeholder->setText(chat::Text(kKeys[state], kTexts[state]));
        m_placeholder->setHidden(hasText);
    } else {
        m_placeholder->setText("");
        m_placeholder->setHidden(true);
    }
}

void ChatViewController::onState(int64_t state) {
    const bool open = state != 0;
    m_input->setEditable(open);
    m_emoticonButton->setEnabled(open);
    if (!open) {
        m_input->resignFirstResponder();
        if (m_emoticonShown) showOrHideEmoticonView(false);
        m_input->setAttributedText(NSAttributedString());
        autoUpdateTextViewHeight();
    }
    setSendButtonColor(m_validSend && open);
}

void ChatViewController::onDataSource() {
    if (m_vm->dataSource().empty() || !m_vm->isAppearChatView() || m_reloadPending) return;
    // A burst of messages in one turn reloads the list once, at the end of the turn.
    m_reloadPending = true;
    std::weak_ptr<ChatViewController> weak = self();
    DispatchQueue::main().async([weak] {
        auto s = weak.lock();
        if (!s) return;
        s->m_reloadPending = false;
        s->m_rows = s->m_vm->dataSource();
        s->m_table->reloadData();
        if (s->m_isScrollToBottom) s->scrollMessageContentViewToBottom();
    });
}

// ---- sending ----

void ChatViewController::sendAction() {
    if (!NetworkConfigUtils::isEnableInterNet()) {
        messageBox("NetworkNoExist");
        return;
    }
    if (m_vm->state() == 0) return;
    const bool keep = m_vm->state() == 2 && m_vm->privateChatCharRange().length == 0;
    // The view model holds the text in content and sends that; the box lets go of it first.
    const NSAttributedString typed = m_vm->content();
    if (!keep) m_input->setAttributedText(NSAttributedString());
    resetTypingAttributes();
    updateBottomViewConstraint(raised());
    m_vm->sendCommand()->execute(ChatViewModel::Unit());
    // A refused send keeps the text: give it back to the box.
    if (!keep && m_vm->content().length() > 0 && m_input->textLength() == 0) {
        m_input->setAttributedText(typed);
    }
    updatePlaceholder();
    autoUpdateTextViewHeight();
}

void ChatViewController::resetTypingAttributes() {
    TextAttributes typing;
    typing.font = UIFont::systemFontOfSize(15);
    typing.foregroundColor = zm_rgbByHexString("28282D");
    m_input->setTypingAttributes(typing);
}

void ChatViewController::setAttributedStringForegroundColor(const NSAttributedString& text) {
    const size_t caret = m_input->selectedRange().location;
    const Utf16Range mention = m_vm->privateChatCharRange();
    NSAttributedString shown = text;
    if (m_vm->chatToUserID() != 0 && mention.length != 0 && mention.end() <= shown.length())
        shown.setForegroundColor(zm_rgbByHexString("3290F6"), mention);
    m_input->setAttributedText(shown);
    // After a name insertion the caret stood after the at sign: it goes after the name. After a
    // whole mention went, it stays where it was, within the text.
    size_t at = mention.length != 0 ? caret + mention.length - 1 : caret;
    at = std::min(at, shown.length());
    m_input->setSelectedRange({at, 0});
    m_vm->setContent(shown);
    resetTypingAttributes();
    updatePlaceholder();
}

// ---- editing ----

bool ChatViewController::shouldChangeTextInRange(UITextView&, Utf16Range range, const std::string& replacement) {
    if (m_vm->state() != 0) return m_vm->changeTextInRange(range.location, range.length, replacement);
    m_input->resignFirstResponder();
    if (m_emoticonShown) showOrHideEmoticonView(false);
    return false;
}

void ChatViewController::textViewDidChange(UITextView&) {
    m_vm->setContent(m_input->attributedText());
    updatePlaceholder();
    if (m_vm->insertIndex() != -1 && m_vm->insertIndex() != 0) {
        m_vm->setInsertIndex(-1);
        // The index stays at the at sign (oldInsertIndex) for the name the picker brings.
        if (!m_participantVC.lock()) openPicker();
    }
    autoUpdateTextViewHeight();
}

void ChatViewController::openPicker() {
    auto picker = ParticipantViewController::create();
    picker->participantViewModel()->setEntrance(1);
    picker->participantViewModel()->setChatViewModel(m_vm);
    m_participantVC = picker;
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

// ---- input bar ----

CGFloat ChatViewController::bottonViewHeight() const {
    if (m_input->textLength() == 0) return kBarHeight;
    const CGFloat f = m_input->sizeThatFits({m_input->bounds().size.width, 1000}).height;
    const CGFloat M = m_input->maxHeight();
    if (f > M) return M + 24;
    if (f < 25) return kBarHeight;
    return f + 24;
}

void ChatViewController::updateBottomViewConstraint(bool up) {
    if (up || !GlobalMethods::isiPhoneX()) {
        m_barHeight->setConstant(bottonViewHeight());
        m_toolBottom->setConstant(6);
    } else {
        m_barHeight->setConstant(bottonViewHeight() + kHomeIndicator);
        m_toolBottom->setConstant(30);
    }
}

void ChatViewController::autoUpdateTextViewHeight() {
    const CGFloat f = m_input->textLength() == 0 ? 0 : m_input->sizeThatFits({m_input->bounds().size.width, 1000}).height;
    const CGFloat M = m_input->maxHeight();
    m_input->setScrollEnabled(f > M);
    const CGFloat extra = raised() || !GlobalMethods::isiPhoneX() ? 0 : kHomeIndicator;
    bool changed = false;
    if (f > 25 && f < M) {
        m_barHeight->setConstant(f + 24 + extra);
        changed = true;
    } else if (f >= M && f > 25) {
        m_barHeight->setConstant(M + 24 + extra);
        changed = true;
    } else if (f < 25) {
        m_barHeight->setConstant(kBarHeight + extra);
    }
    if (changed) {
        view()->layoutIfNeeded();
        scrollMessageContentViewToBottom();
    }
    m_input->scrollRangeToVisible(m_input->selectedRange());
}

CGFloat ChatViewController::emoticonPanelHeight() const {
    const CGFloat h = MeetingRoomService::shareInstance()->isLandscape() ? 158 : 250;
    return h + (GlobalMethods::isiPhoneX() ? kHomeIndicator : 0);
}

// ---- keyboard and panel ----

void ChatViewController::keyboardWillShow(const Notification& note) {
    const CGFloat k = UIKeyboardFrameFromUserInfo(note.userInfo, UIKeyboardFrameEndUserInfoKey).size.height;
    if (m_emoticonShown) {
        m_emoticonShown = false;
        m_emoticonButton->setSelected(false);
        m_emoticonButton->setImage(UIImage::imageNamed("emoticon"), UIControlState::Normal);
        UIView* panel = emoticonVC()->view();
        panel->setHidden(true);
        panel->setFrame(CGRectMake(0, view()->bounds().size.height, UIScreen::mainScreen().bounds().size.width,
                                   emoticonPanelHeight()));
    }
    m_keyboardShown = true;
    m_keyboardHeight = k;
    updateBottomViewConstraint(true);
    m_barBottom->setConstant(-k);
    view()->layoutIfNeeded();
    scrollMessageContentViewToBottom();
}

void ChatViewController::keyboardWillHide() {
    m_keyboardShown = false;
    if (!m_isUpdateFrame) {
        m_isUpdateFrame = true;
        return;
    }
    updateBottomViewConstraint(false);
    m_barBottom->setConstant(0);
    scrollMessageContentViewToBottom();
}

void ChatViewController::showOrHideEmoticonView(bool show) {
    UIView* panel = emoticonVC()->view();
    const CGFloat h = emoticonPanelHeight();
    const CGRect bounds = view()->bounds();
    std::weak_ptr<ChatViewController> weak = self();
    if (show) {
        if (m_vm->state() == 0) return;
        m_emoticonButton->setImage(UIImage::imageNamed("emoticon_selected"), UIControlState::Normal);
        m_emoticonButton->setSelected(true);
        panel->setHidden(false);
        m_emoticonShown = true;
        if (m_input->isFirstResponder()) {
            m_isUpdateFrame = false;
            m_input->resignFirstResponder();
        }
        UIView::animate(kAnimation, [weak, h, bounds] {
            auto s = weak.lock();
            if (!s) return;
            s->updateBottomViewConstraint(true);
            s->m_barBottom->setConstant(-h);
            s->emoticonVC()->view()->setFrame(CGRectMake(0, bounds.size.height - h, bounds.size.width, h));
            s->view()->layoutIfNeeded();
            s->scrollMessageContentViewToBottom();
        });
    } else {
        m_emoticonButton->setImage(UIImage::imageNamed("emoticon"), UIControlState::Normal);
        m_emoticonButton->setSelected(false);
        m_emoticonShown = false;
        panel->setHidden(true);
        UIView::animate(kAnimation, [weak, h, bounds] {
            auto s = weak.lock();
            if (!s) return;
            s->updateBottomViewConstraint(s->m_keyboardShown);
            s->emoticonVC()->view()->setFrame(CGRectMake(0, bounds.size.height, bounds.size.width, h));
            if (!s->m_keyboardShown) s->m_barBottom->setConstant(0);
            s->view()->layoutIfNeeded();
            s->scrollMessageContentViewToBottom();
        });
    }
}

void ChatViewController::dismissInput() {
    if (m_input->isFirstResponder()) m_input->resignFirstResponder();
    if (m_emoticonShown) showOrHideEmoticonView(false);
}

void ChatViewController::viewDidLayoutSubviews() {
    ZMViewController::viewDidLayoutSubviews();
    const CGRect bounds = view()->bounds();
    const bool landscape = bounds.size.width > bounds.size.height;
    auto panel = emoticonVC();
    if (panel->isLandscape() != landscape) {
        panel->setIsLandscape(landscape);
        panel->view()->setNeedsLayout();
    }
    const CGFloat h = emoticonPanelHeight();
    panel->view()->setFrame(CGRectMake(0, m_emoticonShown ? bounds.size.height - h : bounds.size.height,
                                       bounds.size.width, h));
    if (GlobalMethods::isiPhoneX()) {
        m_toolLeading->setConstant(landscape ? 44 : 15);
        m_toolTrailing->setConstant(landscape ? 44 : 15);
    }
    if (m_emoticonShown) m_barBottom->setConstant(-h);
    // The list starts below the navigation bar (the screen runs under it).
    CGFloat top = 0;
    if (UINavigationController* nav = navigationController(); nav && !nav->isNavigationBarHidden()) {
        UIView* navBar = nav->navigationBar();
        const CGRect r = navBar->convertRectToView(navBar->bounds(), view());
        top = std::max<CGFloat>(0, r.origin.y + r.size.height);
    }
    if (m_tableTop->constant() != top) m_tableTop->setConstant(top);
    m_placeholder->setFrame(CGRectMake(0, 0, m_input->bounds().size.width, 21));
}

void ChatViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& c) {
    ZMViewController::viewWillTransitionToSize(size, c);
    std::weak_ptr<ChatViewController> weak = self();
    c.animateAlongsideTransition(
        [weak](UIViewControllerTransitionCoordinatorContext&) {
            auto s = weak.lock();
            if (!s) return;
            s->autoUpdateTextViewHeight();
            s->updateBottomViewConstraint(s->raised());
            s->scrollMessageContentViewToBottom();
        },
        nullptr);
}

bool ChatViewController::shouldReceiveTouch(UIGestureRecognizer& g, const UITouch& touch) {
    if (&g == m_tap.get()) return raised();
    return ZMViewController::shouldReceiveTouch(g, touch);
}

// ---- list ----

long ChatViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(m_rows.size()); }

UITableViewCellRef ChatViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= m_rows.size()) return nullptr;
    const ChatMessageViewModelRef& entry = m_rows[static_cast<size_t>(indexPath.row)];
    const char* id = entry->type == 1 ? ChatMessageSendToMeCell::kReuseIdentifier : ChatMessageISendCell::kReuseIdentifier;
    auto cell = std::dynamic_pointer_cast<ChatMessageCell>(t.dequeueReusableCellWithIdentifier(id, indexPath));
    if (cell) cell->bindViewModel(entry);
    return cell;
}

CGSize ChatViewController::contentSize(const ChatMessageViewModel& entry) const {
    static std::shared_ptr<UILabel> measure = [] {
        auto l = make<UILabel>();
        l->setFont(UIFont::systemFontOfSize(15));
        l->setNumberOfLines(0);
        l->setLineBreakMode(NSLineBreakMode::WordWrapping);
        return l;
    }();
    const CGFloat viewWidth = const_cast<ChatViewController*>(this)->view()->bounds().size.width;
    const CGFloat width = std::max<CGFloat>(m_table->bounds().size.width - 15 - std::ceil(viewWidth * 0.144) - 24, 1);
    if (entry.measuredWidth == width) return {entry.measuredBodyWidth, entry.measuredBodyHeight};
    measure->setAttributedText(entry.content);
    const CGSize size = measure->sizeThatFits({width, 1000});
    auto& kept = const_cast<ChatMessageViewModel&>(entry);
    kept.measuredWidth = width;
    kept.measuredBodyWidth = size.width;
    kept.measuredBodyHeight = size.height;
    return size;
}

std::optional<CGFloat> ChatViewController::heightForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= m_rows.size()) return std::nullopt;
    ChatMessageViewModel& entry = *m_rows[static_cast<size_t>(indexPath.row)];
    const CGSize body = contentSize(entry);
    const CGFloat height = body.height + 70;
    const CGFloat constant = t.bounds().size.width - 15 - 24 - std::ceil(body.width);
    const CGRect bounds = view()->bounds();
    if (bounds.size.width > bounds.size.height) {
        entry.horizontalHeight = height;
        entry.setHorizontalConstant(constant);
    } else {
        entry.verticalHeight = height;
        entry.setVerticalConstant(constant);
    }
    return height;
}

void ChatViewController::checkBottom() {
    const CGFloat content = m_table->contentSize().height;
    const CGFloat offset = m_table->contentOffset().y;
    m_isScrollToBottom = content - (offset + 86) <= m_table->bounds().size.height;
}

void ChatViewController::scrollViewDidScroll(UIScrollView& s) {
    if (&s == m_table.get()) checkBottom();
}

void ChatViewController::scrollViewDidEndDecelerating(UIScrollView& s) {
    if (&s == m_table.get()) checkBottom();
}

void ChatViewController::scrollViewWillBeginDragging(UIScrollView& s) {
    if (&s == m_table.get()) dismissInput();
}

void ChatViewController::scrollMessageContentViewToBottom() {
    std::weak_ptr<ChatViewController> weak = self();
    DispatchQueue::main().async([weak] {
        auto s = weak.lock();
        if (!s || !s->m_table) return;
        s->m_table->layoutIfNeeded();
        const CGFloat d = s->m_table->contentSize().height - s->m_table->bounds().size.height;
        if (d > 0)
            s->m_table->setContentOffset({0, d}, true);
        else if (s->m_table->contentOffset().y > 0)
            // The list grew taller than its rows (the bar went down): back to its top.
            s->m_table->setContentOffset({0, 0}, true);
    });
}
