// The join screen over a scripted join: the field rules, the join button, the password prompt,
// the update alerts, the history drop-down and the entering overlay, with pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf16.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Classes/MeetingFront/Login/ScriptedJoin.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextWarmUp.h"
#include "platform/dispatch/Dispatch.h"

using namespace zmplatform;
using zmtest::ScriptedJoin;

namespace {

class JoinScreenTest : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_login_joinscreen", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        // The join's background lanes run on the global pool, whose workers live for the
        // process once started: all are started before the fixture counts the threads.
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < width; ++i)
            DispatchQueue::global(QoS::Background).async([started, finished, width] {
                ++*started;
                zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                ++*finished;
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; }));
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_LOGIN_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        AppDelegateState::flags().isLogOut = true;
        env = std::make_shared<ScriptedJoin>();
        env->type = 0;
        env->keptNickName = "Guest";
        JoinMeetingEnvironment::install(env);
        ZMJoinDropdownService::Hooks h;
        h.defaults = [this]() -> UserDefaults& { return env->store; };
        h.serverAddress = [] { return std::string("127.0.0.1"); };
        h.isLogOut = [] { return true; };
        ZMJoinDropdownService::install(std::move(h));
        MeetingRoomLoadingView::installOverlay();
    }
    void TearDown() override {
        if (screen) screen->view()->endEditing(true);
        window->setRootViewController(nullptr);
        runUntilIdle();
        screen.reset();
        nav.reset();
        MeetingRoomLoadingView::instance()->removeFromSuperview();
        ZMAppHUD::reset();
        ParentViewController::forgetTopVC();
        ZMJoinDropdownService::install({});
        JoinMeetingEnvironment::install(nullptr);
        AppDelegateState::flags().isLogOut = true;
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    void Show() {
        vm = ZMViewModel::create<KALDOJoinMeetingViewModel>();
        screen = ZMViewController::initWithViewModel<KALDOJoinMeetingViewController>(vm);
        nav = make<UIBGNavigationController>(screen);
        show(nav);
        runUntilIdle();
    }
    // Types text into field as a keyboard would (the field takes the focus first).
    void TypeInto(UITextField* field, const std::string& text) {
        field->becomeFirstResponder();
        field->insertText(text);
        runUntilIdle();
    }
    static void Clear(UITextField* field) {
        field->setText("");
    }
    // Taps the join button and runs the main loop until the chain stands still at pred (the
    // stages after the local features come back from a background lane; bounded).
    void Join(const std::function<bool()>& pred) {
        Run("tap joinMeetingBtn");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            runUntilIdle();
            if (pred() || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
    }
    // Lets alerts finish coming and going.
    void Animate() {
        for (int i = 0; i < 8; ++i) advance(250);
    }
    MeetingRoomLoadingView& Overlay() { return *MeetingRoomLoadingView::instance(); }
    UIAlertController* Presented() { return dynamic_cast<UIAlertController*>(ZMAppHUD::alertWindowVC()); }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<ScriptedJoin> env;
    std::shared_ptr<KALDOJoinMeetingViewModel> vm;
    std::shared_ptr<KALDOJoinMeetingViewController> screen;
    std::shared_ptr<UIBGNavigationController> nav;
    size_t m_threads = 0;
};

TEST_F(JoinScreenTest, FieldRules) {
    const std::string tenKB = [] {
        std::string s;
        while (s.size() < 10240) s += "a1";
        return s;
    }();
    const std::string accent = "e\xCC\x81";           // e + combining acute
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up, skin tone: 4 units, one sequence
    const std::string rlo = "\xE2\x80\xAE";           // right-to-left override
    struct Case {
        const char* what;
        uint64_t serverType;
        int field;  // 0 room, 1 password, 2 nickname
        std::string typed, expected;
    } cases[] = {
        {"letters dropped", 0, 0, "12ab34", "1234"},
        {"a 17th digit dropped", 0, 0, "12345678901234567", "1234567890123456"},
        {"10 KB pasted: digits kept, cut to 16", 0, 0, tenKB, std::string(16, '1')},
        {"password cut to 16", 0, 1, std::string(17, 'p'), std::string(16, 'p')},
        {"nickname 21 -> 20 on a public server", 0, 2, std::string(21, 'n'), std::string(20, 'n')},
        {"nickname 64 -> 63 on a private server", 2, 2, std::string(64, 'n'), std::string(63, 'n')},
        {"a sequence at the limit goes whole", 0, 2, std::string(19, 'n') + accent, std::string(19, 'n')},
        {"an emoji refused whole, also in a paste", 0, 2, std::string(19, 'n') + thumb, ""},
        {"combining marks cut whole", 0, 2, [&] { std::string s; for (int i = 0; i < 15; ++i) s += accent; return s; }(),
         [&] { std::string s; for (int i = 0; i < 10; ++i) s += accent; return s; }()},
        {"a right-to-left override is kept", 0, 2, rlo + "abc", rlo + "abc"},
        {"emoji refused", 0, 2, "\xF0\x9F\x98\x80", ""},
        {"nine-key symbols kept", 0, 2, "\xE2\x9E\x8B", "\xE2\x9E\x8B"},
        {"quote refused on a private server", 2, 2, "'", ""},
        {"double quote refused on a private server", 2, 2, "\"", ""},
        {"quote taken on a public server", 0, 2, "'", "'"},
    };
    Show();
    UITextField* fields[] = {screen->roomIdTextField(), screen->roomPwdTextField(), screen->nickNameTextField()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env->type = c.serverType;
        UITextField* f = fields[c.field];
        Clear(f);
        TypeInto(f, c.typed);
        EXPECT_EQ(f->text(), c.expected);
        EXPECT_LE(Utf16::length(f->text()), 63u);
    }
    // What the fields hold is what the view model joins with.
    EXPECT_EQ(vm->roomID, screen->roomIdTextField()->text());
    EXPECT_EQ(vm->nickName, screen->nickNameTextField()->text());
    // Text being composed is not cut until it is committed.
    env->type = 0;
    Clear(screen->roomIdTextField());
    screen->roomIdTextField()->becomeFirstResponder();
    screen->roomIdTextField()->setMarkedText(std::string(18, '7'), {18, 0});
    runUntilIdle();
    EXPECT_EQ(screen->roomIdTextField()->text(), std::string(18, '7'));
    screen->roomIdTextField()->unmarkText();
    screen->textChange();
    EXPECT_EQ(screen->roomIdTextField()->text(), std::string(16, '7'));
}

TEST_F(JoinScreenTest, JoinButtonNeedsARoomNumberAndANickname) {
    struct Case {
        std::string room, nick;
        bool enabled;
    } cases[] = {{"", "Guest", false}, {"0", "Guest", false}, {"000", "Guest", false}, {"8001", "", false},
                 {"8001", "   ", false}, {"8001", "Guest", true}, {"0801", "G", true}};
    Show();
    for (const Case& c : cases) {
        Clear(screen->roomIdTextField());
        Clear(screen->nickNameTextField());
        TypeInto(screen->roomIdTextField(), c.room);
        TypeInto(screen->nickNameTextField(), c.nick);
        EXPECT_EQ(screen->joinMeetingBtn()->isEnabled(), c.enabled) << "'" << c.room << "' '" << c.nick << "'";
    }
}

TEST_F(JoinScreenTest, PasswordPromptAsksAgainUntilAPasswordIsGiven) {
    env->startupValues = {-1};
    env->startupStaysOpen = true;
    Show();
    TypeInto(screen->roomIdTextField(), "901");
    Join([this] { return env->startup.has_value(); });
    Animate();
    ASSERT_TRUE(screen->passwordAlert());
    ASSERT_EQ(Presented(), screen->passwordAlert().get());
    // The prompt shown now (each showing is a new alert) and its field.
    auto Field = [this] { return screen->passwordAlert()->textFields().at(0); };
    UITextField* field = Field();
    EXPECT_EQ(field->tag(), KALDOJoinMeetingViewController::kPasswordFieldTag);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_FALSE(screen->textFieldShouldReturn(*field));
    // 16 on a public server (64 on a private one).
    TypeInto(field, std::string(20, 'x'));
    EXPECT_EQ(field->text(), std::string(16, 'x'));
    env->type = 2;
    TypeInto(field, std::string(60, 'y'));
    EXPECT_EQ(Utf16::length(field->text()), 64u);
    env->type = 0;
    expectPicture("join_password_prompt", 0.01);

    // An empty confirm: a message, then the prompt again; nothing reaches the start-up.
    field->setText("");
    Run("tap alertAction1");
    Animate();
    ASSERT_TRUE(Presented());
    EXPECT_EQ(Presented()->message(), ZMCommonString::getCommonStringByKey("PasswordEmptyMsg"));
    Run("tap alertAction0");
    Animate();
    EXPECT_EQ(Presented(), screen->passwordAlert().get());
    EXPECT_TRUE(env->passwords.empty());
    field = Field();

    // A wrong password: -2 empties the field, says so, and asks again.
    TypeInto(field, "1111");
    Run("tap alertAction1");
    Animate();
    EXPECT_EQ(env->passwords, std::vector<std::string>{"1111"});
    env->startup->sendNext(-2);
    Animate();
    ASSERT_TRUE(Presented());
    EXPECT_EQ(Presented()->message(), ZMCommonString::getCommonStringByKey("WrongMeetingPassword"));
    Run("tap alertAction0");
    Animate();
    EXPECT_EQ(Presented(), screen->passwordAlert().get());
    field = Field();
    EXPECT_EQ(field->text(), "");
    TypeInto(field, "2468");
    Run("tap alertAction1");
    Animate();
    EXPECT_EQ(env->passwords, (std::vector<std::string>{"1111", "2468"}));
    // The prompt's password is what the view model and the kept password hold, not the field's.
    EXPECT_EQ(env->keptRoomPwd, std::optional<std::string>("2468"));
    EXPECT_TRUE(vm->joinMeetingCommand()->isExecuting());
    // Cancel in the prompt ends the join.
    env->startup->sendNext(-2);
    Animate();
    Run("tap alertAction0");  // the message
    Animate();
    Run("tap alertAction0");  // the prompt's cancel
    Animate();
    EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
    EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "cancelStartup"), 1);
}

TEST_F(JoinScreenTest, UpdateAlertsHoldOrReleaseTheJoin) {
    struct Case {
        const char* what;
        Value::Dict update;
        const char* tap;  // the alert button, none for no alert
        bool enters;
    } cases[] = {
        {"optional, later", {{"hasNewVersion", Value(true)}, {"flag", Value(0)}, {"optionalUpdate", Value(true)}, {"newVersion", Value("9.0")}},
         "later", true},
        {"optional, update", {{"hasNewVersion", Value(true)}, {"flag", Value(0)}, {"optionalUpdate", Value(true)}, {"newVersion", Value("9.0")}},
         "immediatelyUpdate", false},
        {"forced", {{"hasNewVersion", Value(true)}, {"flag", Value(0)}, {"optionalUpdate", Value(false)}, {"newVersion", Value("9.0")}},
         "immediatelyUpdate", false},
        {"flag not 0", {{"hasNewVersion", Value(true)}, {"flag", Value(1)}}, nullptr, true},
    };
    Show();
    TypeInto(screen->roomIdTextField(), "8001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env->calls.clear();
        env->update = c.update;
        Join([this, &c] { return c.tap ? Presented() != nullptr : !vm->joinMeetingCommand()->isExecuting(); });
        Animate();
        if (c.tap) {
            UIAlertController* alert = Presented();
            ASSERT_TRUE(alert);
            bool tapped = false;
            for (size_t i = 0; i < alert->actions().size(); ++i) {
                if (alert->actions()[i]->title() == ZMCommonString::getCommonStringByKey(c.tap)) {
                    Run("tap alertAction" + std::to_string(i));
                    tapped = true;
                    break;
                }
            }
            ASSERT_TRUE(tapped);
            Animate();
        } else {
            EXPECT_FALSE(Presented());
        }
        EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
        const bool entered = std::count(env->calls.begin(), env->calls.end(), "/push/MainViewModel") == 1;
        EXPECT_EQ(entered, c.enters);
        EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "cancelStartup"), c.enters ? 0 : 1);
    }
}

TEST_F(JoinScreenTest, HistoryDropDown) {
    for (const char* n : {"900", "901", "8001"}) {
        auto e = std::make_shared<tagJoinMeetingRecordObj>();
        e->joinValue = n;
        e->roomName = std::string("Room ") + n;
        ZMJoinDropdownService::addJoinMeeting(e);
    }
    Show();
    ASSERT_EQ(screen->arr().size(), 3u);
    EXPECT_FALSE(screen->showMeetingMessageBtn()->isHidden());
    EXPECT_EQ(screen->tableView()->frame().size.height, 50 * 4);
    Run("tap showMeetingMessageBtn");
    EXPECT_TRUE(screen->isBtnClick());
    EXPECT_FALSE(screen->tableView()->isHidden());
    // The newest fills the field when the list is first shown.
    EXPECT_EQ(screen->roomIdTextField()->text(), "8001");
    expectPicture("join_history_open", 0.01);

    // Choosing a row fills the field and closes the list.
    screen->didSelectRowAtIndexPath(*screen->tableView(), NSIndexPath::forRow(2, 0));
    EXPECT_EQ(screen->roomIdTextField()->text(), "900");
    EXPECT_FALSE(screen->isBtnClick());
    EXPECT_TRUE(screen->tableView()->isHidden());

    // Deleting a row signed out deletes by room number.
    UIButton row1;
    row1.setTag(1);
    screen->deleteRow(row1);
    EXPECT_EQ(screen->arr().size(), 2u);
    EXPECT_EQ(ZMJoinDropdownService::localList().size(), 2u);
    EXPECT_EQ(ZMJoinDropdownService::localList()[1]->joinValue, std::optional<std::string>("900"));
    EXPECT_EQ(screen->roomIdTextField()->text(), "");
    EXPECT_EQ(screen->tableView()->frame().size.height, 50 * 3);

    // Clearing empties the store and hides the list and its button.
    screen->clearAllMeetingMessage();
    EXPECT_TRUE(ZMJoinDropdownService::localList().empty());
    EXPECT_TRUE(screen->showMeetingMessageBtn()->isHidden());
    EXPECT_TRUE(screen->tableView()->isHidden());
    EXPECT_FALSE(screen->clearButton()->isEnabled());
}

// History rows hold whatever the stored list held (a file edited by hand, a web record): a row
// fills the room field under the field's own rules, as typing would, and the join gets that.
TEST_F(JoinScreenTest, AHistoryRowFillsTheRoomFieldUnderItsRules) {
    struct Case {
        std::string stored, field;
    } cases[] = {
        {"8001", "8001"},
        {"8001 OR 1=1", "800111"},
        {"\xef\xbc\x98\xef\xbc\x90\xef\xbc\x90\xef\xbc\x91", ""},  // full-width digits
        {"\xd9\xa8\xd9\xa0\xd9\xa0\xd9\xa1", ""},                      // Arabic-Indic digits
        {"\xe2\x80\xae" "1008", "1008"},                                    // a right-to-left override
        {std::string(10 * 1024, '9'), std::string(16, '9')},
    };
    std::vector<std::string> stored;
    for (const Case& c : cases) {
        auto e = std::make_shared<tagJoinMeetingRecordObj>();
        e->joinValue = c.stored;
        ZMJoinDropdownService::addJoinMeeting(e);
        stored.insert(stored.begin(), c.stored);
    }
    Show();
    Run("tap showMeetingMessageBtn");
    ASSERT_EQ(screen->arr().size(), 5u);
    for (size_t row = 0; row < screen->arr().size(); ++row) {
        const std::string& value = stored[row];
        const auto it = std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) { return c.stored == value; });
        ASSERT_NE(it, std::end(cases));
        SCOPED_TRACE(it->field);
        screen->didSelectRowAtIndexPath(*screen->tableView(), NSIndexPath::forRow(static_cast<long>(row), 0));
        EXPECT_EQ(screen->roomIdTextField()->text(), it->field);
        EXPECT_EQ(vm->roomID, it->field);
        Run("tap showMeetingMessageBtn");
    }
}

TEST_F(JoinScreenTest, SwitchesKeepTheirChoice) {
    env->store.set(KALDOJoinMeetingViewController::kMicKey, Value(true));
    Show();
    EXPECT_TRUE(screen->microphoneSwitch()->isOn());
    EXPECT_FALSE(screen->cameraSwitch()->isOn());
    screen->cameraSwitch()->setOn(true);
    screen->onSwitchChanged(*screen->cameraSwitch());
    EXPECT_TRUE(env->store.boolean(KALDOJoinMeetingViewController::kCameraKey));
    EXPECT_TRUE(env->store.boolean(KALDOJoinMeetingViewController::kMicKey));
}

TEST_F(JoinScreenTest, OverlayShowsOnceAndItsCancelReachesOnlyTheTopScreen) {
    env->held = {"S6"};
    Show();
    TypeInto(screen->roomIdTextField(), "8001");
    Join([this] { return env->IsWaiting("S6"); });
    MeetingRoomLoadingView& overlay = Overlay();
    ASSERT_TRUE(overlay.superview());
    EXPECT_TRUE(overlay.isLoading());
    EXPECT_EQ(overlay.contentMessage()->text(), ZMCommonString::getCommonStringByKey("v2_Logining"));

    // Two shows keep one overlay and show the second text.
    UIView* parent = overlay.superview();
    ZMAppHUD::showEnterInfomation(nullptr, "second");
    runUntilIdle();
    EXPECT_EQ(overlay.superview(), parent);
    EXPECT_EQ(std::count_if(parent->subviews().begin(), parent->subviews().end(),
                            [&](const UIViewRef& v) { return v.get() == &overlay; }),
              1);
    EXPECT_EQ(overlay.contentMessage()->text(), "second");
    expectPicture("join_entering_overlay", 0.01);

    // State 5 disables cancel; a text update leaves it so; a new show enables it again.
    overlay.disableCancelBtn();
    ZMAppHUD::showEnterInfomation(nullptr, "third");
    runUntilIdle();
    EXPECT_FALSE(overlay.cancelBtn()->isEnabled());
    overlay.stopLoading();
    runUntilIdle();
    overlay.startLoadingwithContent("again", parent);
    runUntilIdle();
    EXPECT_TRUE(overlay.cancelBtn()->isEnabled());

    // Another screen on top: the cancel does not reach this join.
    int nulls = 0;
    auto watch = overlay.onCancelSubject().signal().subscribe([&](const rx::Unit&) { ++nulls; });
    nav->pushViewController(make<ParentViewController>(), false);
    runUntilIdle();
    overlay.cancelBtnClicked(*overlay.cancelBtn());
    runUntilIdle();
    EXPECT_EQ(nulls, 1);
    EXPECT_FALSE(overlay.superview());
    EXPECT_TRUE(vm->joinMeetingCommand()->isExecuting());
    nav->popViewController(false);
    runUntilIdle();
    // On top again: one cancel, one null, the join ends.
    ZMAppHUD::showEnterInfomation(nullptr, "again");
    runUntilIdle();
    overlay.cancelBtnClicked(*overlay.cancelBtn());
    runUntilIdle();
    EXPECT_EQ(nulls, 2);
    EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
    EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "cancelStartup"), 1);
    watch.dispose();
}

// The front service says the typed room no longer exists, then fails the join: the room field
// is emptied (and the join button with it), the nickname stays.
TEST_F(JoinScreenTest, ARoomThatNoLongerExistsEmptiesTheRoomField) {
    env->held = {"S6"};
    Show();
    TypeInto(screen->roomIdTextField(), "8473");
    ASSERT_TRUE(screen->joinMeetingBtn()->isEnabled());
    Join([this] { return env->IsWaiting("S6"); });
    ASSERT_TRUE(env->IsWaiting("S6"));
    NotificationCenter::defaultCenter().post("kNotificationMeetingNotFind");
    env->Waiting("S6").sendError(
        Error("MeetingFrontErrorDomain", 668, {{Error::kLocalizedDescriptionKey, Value("the room is gone")}}));
    runUntilIdle();
    Animate();
    EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
    EXPECT_EQ(screen->roomIdTextField()->text(), "");
    EXPECT_EQ(vm->roomID, "");
    EXPECT_FALSE(screen->joinMeetingBtn()->isEnabled());
    EXPECT_EQ(screen->nickNameTextField()->text(), "Guest");
    EXPECT_EQ(vm->nickName, "Guest");
}

TEST_F(JoinScreenTest, StartupStatesShowTheirTextAndStateFiveDisablesCancel) {
    env->startupValues = {2, 5, 6};
    env->startupStaysOpen = true;
    Show();
    TypeInto(screen->roomIdTextField(), "8001");
    Join([this] { return env->startup.has_value(); });
    EXPECT_EQ(Overlay().contentMessage()->text(),
              ZMCommonString::getCommonStringByKey("startupMeetingRoomWnd_StartupState_6"));
    EXPECT_FALSE(Overlay().cancelBtn()->isEnabled());
    screen->cancelEnter();
    runUntilIdle();
    EXPECT_FALSE(Overlay().superview());
}

}  // namespace
