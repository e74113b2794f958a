// The chat screen in a window, pushed on a navigation stack as the meeting pushes it: the input
// bar growing with the text, the keyboard and the emoticon panel taking turns, the list
// following arrivals only at its end, copy and paste of emoticons through the box's own
// pasteboard, chat switched off, no network, the at sign's picker, and pictures of a list and
// a picker page.
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/Chat/ChatViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/ParticipantViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kLocal = 10;
constexpr uint64_t kBob = 20;

std::shared_ptr<RoomUserInfoObj> User(uint64_t id, const char* nick) {
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = id;
    u->strNickName = nick;
    u->bUserRight = 2;
    return u;
}

// The app's window is the harness's key window.
class WindowDelegate : public UIApplicationDelegate {
public:
    explicit WindowDelegate(std::weak_ptr<UIWindow> w) : m_window(std::move(w)) {}
    UIWindowRef window() const override { return m_window.lock(); }

private:
    std::weak_ptr<UIWindow> m_window;
};

class ChatInWindow : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        UIApplication::sharedApplication().setDelegate(std::make_shared<WindowDelegate>(window));
        WallClock::Pin(1.8e9);
        setCommonStringLookup([en = Bundle(ZM_APP_BUNDLE_SOURCE, {"en"})](const std::string& key) {
            return en.localizedString(key);
        });
        EmoticonPackage::setBundlePath(std::string(ZM_APP_BUNDLE_SOURCE) + "/Emoticons.bundle");
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        RoomUserInfo local;
        local.dwUserID = kLocal;
        local.strNickName = "Ann";
        local.strRole = "member";
        c.GetUserManager().AddUser(local);
        c.SetLocalUserID(kLocal);
        Rights({44, 45, 46});
        UsersService::shareInstance().addUser(User(kLocal, "Ann"));
        UsersService::shareInstance().addUser(User(kBob, "Bob"));
        advance(2000);
    }
    void TearDown() override {
        chat.reset();
        nav.reset();
        runUntilIdle();
        UsersService::shareInstance().reset();
        c.GetUserManager().RemoveUser(kLocal);
        c.SetLocalUserID(0);
        EmoticonPackage::setBundlePath("");
        setCommonStringLookup(nullptr);
        WallClock::Unpin();
        UIApplication::sharedApplication().setDelegate(nullptr);
        UITestHarness::TearDown();
    }

    void Rights(const std::vector<int64_t>& numbers) {
        std::set<std::string> codes;
        for (int64_t n : numbers)
            if (const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n)))
                codes.insert(*code);
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{"member", codes});
        auto tree = std::make_shared<std::map<std::string, RolePermissionInfo>>();
        RolePermissionInfo chatNode;
        chatNode.rolePermissionType = 44;
        chatNode.code = "Chat";
        chatNode.sub = {"OperatePublicChat", "OperatePrivateChat"};
        (*tree)["Chat"] = chatNode;
        c.InitRolePermission(roles, tree);
        RolePermissionManager::shared().resetAdaptor();
        RolePermissionManager::shared().postPermissionChangeNotify();
        runUntilIdle();
    }

    // The meeting's stack with the chat pushed on it.
    void Push() {
        nav = make<UINavigationController>(make<UIViewController>());
        show(nav);
        chat = ChatViewController::instantiate();
        ASSERT_TRUE(chat);
        nav->pushViewController(chat, false);
        advance(1000);
    }
    static void Arrive(uint64_t from, const std::string& text) {
        auto e = std::make_shared<insideOnChatMsgState>();
        e->chatMsg->src_user_id = static_cast<int64_t>(from);
        e->chatMsg->msg = text;
        meetingInsideManager::instance().signalChatMsg.sendNext(e);
    }
    InputBoxTextView& box() { return *chat->inputBoxTextView(); }
    double barHeight() { return chat->bottomViewHeightConstraint()->constant(); }
    double barBottom() { return chat->bottomViewBottomConstraint()->constant(); }
    // The box's text with each emoticon as [code].
    std::string Shown() {
        std::string out;
        const NSAttributedString& s = box().attributedText();
        for (const auto& run : s.runs()) {
            auto* e = dynamic_cast<EmoticonTextAttachment*>(run.attributes.attachment.get());
            out += e ? "[" + e->serverStr + "]" : Utf16::substring(s.string(), run.range);
        }
        return out;
    }
    void PickEmoticon(long index) {
        auto panel = chat->emoticonVC();
        panel->didSelectItemAtIndexPath(*panel->emoticonView(), NSIndexPath::forItem(index, 0));
        runUntilIdle();
    }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<ChatViewController> chat;
};

TEST_F(ChatInWindow, TheBarGrowsALineAtATimeToSixLines) {
    Push();
    EXPECT_EQ(44, barHeight()) << "empty";
    tap("inputBoxTextView");
    ASSERT_TRUE(box().isFirstResponder());
    const double line = box().font().lineHeight();
    const double maxHeight = box().maxHeight();
    EXPECT_EQ(std::ceil(line * 6), maxHeight);
    type("line 1");
    EXPECT_EQ(44, barHeight()) << "one line is lower than 25 points";
    double last = 44;
    for (int n = 2; n <= 9; ++n) {
        SCOPED_TRACE(n);
        type("\nline " + std::to_string(n));
        runUntilIdle();
        if (n <= 6) {
            EXPECT_NEAR(n * line + 24, barHeight(), 1.0) << "line " << line << " box " << box().bounds().size.height
                                                         << " fits " << box().sizeThatFits({box().bounds().size.width, 1000}).height;
            if (n > 2) EXPECT_NEAR(line, barHeight() - last, 1.0) << "a line at a time";
            EXPECT_FALSE(box().isScrollEnabled());
        } else {
            EXPECT_EQ(maxHeight + 24, barHeight());
            EXPECT_TRUE(box().isScrollEnabled()) << "the box scrolls beyond six lines";
        }
        last = barHeight();
    }
    Run("backspace 200");
    EXPECT_EQ(44, barHeight());
}

TEST_F(ChatInWindow, KeyboardAndPanelTakeTurnsWithoutTheBarDropping) {
    Push();
    EXPECT_EQ(0, barBottom());
    tap("inputBoxTextView");
    runUntilIdle();
    const double k = UIKeyboard::frame().size.height;
    ASSERT_GT(k, 0);
    EXPECT_EQ(-k, barBottom());
    // Where the bar stands when the keyboard says it goes (the screen heard it first).
    std::vector<double> atHide;
    auto watch = NotificationCenter::defaultCenter().addObserver(
        UIKeyboardWillHideNotification, nullptr, DispatchQueue(), [&](const Notification&) { atHide.push_back(barBottom()); });
    tap("emoticonButton");
    advance(200);
    EXPECT_TRUE(chat->isEmoticonShown());
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_FALSE(chat->emoticonVC()->view()->isHidden());
    EXPECT_EQ(-250, barBottom());
    EXPECT_EQ(std::vector<double>{-k}, atHide) << "the bar is not lowered in between";
    EXPECT_EQ(667 - 250, chat->emoticonVC()->view()->frame().origin.y);
    // Back to the keyboard: the panel goes.
    tap("inputBoxTextView");
    advance(200);
    EXPECT_FALSE(chat->isEmoticonShown());
    EXPECT_TRUE(chat->emoticonVC()->view()->isHidden());
    EXPECT_EQ(-k, barBottom());
    // A tap on the list puts both away.
    chat->dismissInput();
    advance(200);
    EXPECT_EQ(0, barBottom());
    EXPECT_EQ(44, barHeight());
}

TEST_F(ChatInWindow, ArrivalsScrollOnlyAListAtItsEnd) {
    Push();
    for (int i = 0; i < 30; ++i) Arrive(kBob, "message " + std::to_string(i));
    advance(1000);
    UITableView& table = *chat->tableView();
    auto end = [&] { return table.contentSize().height - table.bounds().size.height; };
    ASSERT_GT(end(), 200);
    EXPECT_NEAR(end(), table.contentOffset().y, 0.5);
    // Reading 87 points above the end: an arrival does not move the list.
    table.setContentOffset({0, end() - 87});
    const double reading = table.contentOffset().y;
    EXPECT_FALSE(chat->isScrollToBottom());
    Arrive(kBob, "while reading");
    advance(1000);
    EXPECT_EQ(reading, table.contentOffset().y);
    // 86 points above it counts as the end.
    table.setContentOffset({0, end() - 86});
    EXPECT_TRUE(chat->isScrollToBottom());
    Arrive(kBob, "at the end");
    advance(1000);
    EXPECT_NEAR(end(), table.contentOffset().y, 0.5);
    EXPECT_EQ(32, table.numberOfRowsInSection(0));
}

TEST_F(ChatInWindow, CopyAndPasteKeepEmoticonsAsCodes) {
    Push();
    tap("inputBoxTextView");
    type("a");
    tap("emoticonButton");
    advance(200);
    PickEmoticon(0);
    EXPECT_EQ("a[/:E1(SMILE)]", Shown());
    EXPECT_EQ((Utf16Range{2, 0}), box().selectedRange()) << "the caret after the emoticon";
    PickEmoticon(39);  // the page's delete entry
    EXPECT_EQ("a", Shown());
    PickEmoticon(8);   // a filler: nothing
    PickEmoticon(2);
    EXPECT_EQ("a[/:E3(OK)]", Shown());
    EXPECT_EQ("a/:E3(OK)", EmoticonPackage::convertAttributedStrToServerStr(chat->chatViewModel()->content()));

    using A = InputBoxTextView::Action;
    EXPECT_FALSE(box().canPerformAction(A::Copy));
    EXPECT_TRUE(box().canPerformAction(A::SelectAll));
    box().selectAll();
    EXPECT_TRUE(box().canPerformAction(A::Copy));
    EXPECT_FALSE(box().canPerformAction(A::Paste)) << "its own pasteboard is still empty";
    box().copy();
    EXPECT_EQ("a/:E3(OK)", box().pasteboard()->string());
    box().setSelectedRange({2, 0});
    box().paste();
    EXPECT_EQ("a[/:E3(OK)]a[/:E3(OK)]", Shown());
    EXPECT_EQ("a/:E3(OK)a/:E3(OK)", EmoticonPackage::convertAttributedStrToServerStr(chat->chatViewModel()->content()));
    box().setSelectedRange({0, 2});
    box().cut();
    EXPECT_EQ("a[/:E3(OK)]", Shown());
    EXPECT_EQ("a/:E3(OK)", box().pasteboard()->string());
    // Rich text on the pasteboard: only its plain text is taken, without stray attachments.
    NSAttributedString rich("x");
    rich.append(NSAttributedString::withAttachment(std::make_shared<NSTextAttachment>()));
    rich.append(NSAttributedString("/:e1(smile)"));
    box().pasteboard()->setAttributedString(rich);
    box().setSelectedRange({0, 0});
    box().paste();
    EXPECT_EQ("x[/:E1(SMILE)]a[/:E3(OK)]", Shown());
    box().setText("");
    EXPECT_TRUE(box().canPerformAction(A::Paste));
    EXPECT_FALSE(box().canPerformAction(A::SelectAll));
}

TEST_F(ChatInWindow, ChatSwitchedOffRefusesInput) {
    Push();
    tap("inputBoxTextView");
    type("draft");
    Rights({});
    EXPECT_EQ(0, chat->chatViewModel()->state());
    EXPECT_EQ("", box().text());
    EXPECT_FALSE(box().isFirstResponder());
    EXPECT_FALSE(chat->placeholderLabel()->isHidden());
    EXPECT_EQ(getCommonStringByKey("CloseChat"), chat->placeholderLabel()->text());
    box().insertText("x");
    EXPECT_EQ("", box().text());
    tap("emoticonButton");
    EXPECT_FALSE(chat->isEmoticonShown());
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    // Back on, with both kinds: no placeholder.
    Rights({44, 45, 46});
    EXPECT_EQ(3, chat->chatViewModel()->state());
    EXPECT_TRUE(chat->placeholderLabel()->isHidden());
    EXPECT_EQ("", chat->placeholderLabel()->text());
}

TEST_F(ChatInWindow, WithoutANetworkTheTextStays) {
    Push();
    tap("inputBoxTextView");
    type("hello");
    EXPECT_TRUE(chat->sendButton()->isEnabled());
    reachability->setStatus(kReachabilityNotReachable);
    tap("sendBtn");
    advance(500);
    auto* alert = dynamic_cast<UIAlertController*>(nav->presentedViewController());
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ(ZMCommonString::getCommonStringByKey("NetworkNoExist"), alert->message()) << "the message box's own lookup";
    EXPECT_EQ("hello", box().text());
    EXPECT_EQ(0u, chat->chatViewModel()->dataSource().size());
    alert->dismissViewController(false);
    reachability->setStatus(kReachabilityViaWiFi);
    tap("sendBtn");
    advance(500);
    EXPECT_EQ("", box().text());
    ASSERT_EQ(1u, chat->chatViewModel()->dataSource().size());
    EXPECT_EQ("hello", chat->chatViewModel()->dataSource()[0]->serverText);
    // Only private chat: a send without a mention keeps the text and says why.
    Rights({44, 46});
    tap("inputBoxTextView");
    type("secret");
    tap("sendBtn");
    advance(500);
    EXPECT_EQ("secret", box().text());
    EXPECT_EQ(1u, chat->chatViewModel()->dataSource().size());
}

TEST_F(ChatInWindow, AnAtSignOpensThePickerAndTheNameComesBackAsAMention) {
    Push();
    tap("inputBoxTextView");
    type("Hi ");
    type("@");
    advance(1000);
    auto picker = chat->participantVC();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker.get(), nav->topViewController());
    // The box still holds the at sign: another change while the picker is open opens no other.
    chat->textViewDidChange(box());
    EXPECT_EQ(3u, nav->viewControllers().size()) << "the meeting, the chat, one picker";
    tap("user_20");
    advance(1000);
    EXPECT_EQ(chat.get(), nav->topViewController());
    EXPECT_EQ("Hi @Bob", box().text());
    EXPECT_EQ(kBob, chat->chatViewModel()->chatToUserID());
    EXPECT_EQ((Utf16Range{7, 0}), box().selectedRange()) << "the caret after the name";
    const TextAttributes mention = box().attributedText().attributesAt(4);
    ASSERT_TRUE(mention.foregroundColor);
    EXPECT_NEAR(0x32 / 255.0, mention.foregroundColor->red(), 0.01);
    // A backspace at its end takes the whole mention; the caret stays within the text.
    Run("backspace");
    EXPECT_EQ("Hi ", box().text());
    EXPECT_LE(box().selectedRange().location, box().textLength());
    EXPECT_EQ(0u, chat->chatViewModel()->chatToUserID());
}

class NotchedChat : public ChatInWindow {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(NotchedChat, TheHomeIndicatorAddsRoomOnlyWhileNothingIsUp) {
    Push();
    EXPECT_EQ(44 + 24, barHeight());
    EXPECT_EQ(30, chat->toolViewBottomConstraint()->constant());
    tap("inputBoxTextView");
    runUntilIdle();
    EXPECT_EQ(44, barHeight());
    EXPECT_EQ(6, chat->toolViewBottomConstraint()->constant());
    tap("emoticonButton");
    advance(200);
    EXPECT_EQ(44, barHeight());
    EXPECT_EQ(-(250 + 24), barBottom()) << "the panel is taller by the home indicator";
    chat->dismissInput();
    advance(200);
    EXPECT_EQ(44 + 24, barHeight());
    EXPECT_EQ(0, barBottom());
}

// Pictures: a list with emoticons both ways, and the panel's first page over it.
TEST_F(ChatInWindow, Pictures) {
    goldenFolder = ZM_CHAT_GOLDEN_DIR;
    Push();
    WallClock::Pin(1.8e9 + 3600);
    Arrive(kBob, "Hello /:E1(SMILE) everyone /:E2(LAUGH)");
    tap("inputBoxTextView");
    type("Thanks ");
    tap("emoticonButton");
    advance(200);
    PickEmoticon(2);
    tap("sendBtn");
    advance(500);
    Arrive(kBob, "/:E5(WINK)/:E8(SURPRISE) and a code of no emoticon: /:E99(NOPE)");
    advance(1000);
    expectPicture("chatListWithPanel", 0.01);
    chat->dismissInput();
    advance(1000);
    expectPicture("chatList", 0.01);
}

}  // namespace
