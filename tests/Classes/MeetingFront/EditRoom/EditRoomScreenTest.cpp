// The room form and the login-type chooser with the view model's state put in place directly:
// the input limits, the switch rows, keyboard avoidance, the answers to a save, the
// login-type chooser, and pictures of the form and the chooser.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingFront/EditRoom/EditRoomInfoViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/support/TextWarmUp.h"
#include "tests/support/WorkerWarmUp.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }
const std::string kPlaceholder = MeetingFrontManager::kUnchangedPassword;

class EditRoomScreen : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_editroom_screen", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        // Fonts are loaded once, before the harness counts the threads (the loader's thread
        // would otherwise race the first text measured on the main thread).
        zmtest::WarmUpTextOnce();
        zmtest::WarmUpWorkersOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_EDITROOM_GOLDEN_DIR;
        EditRoomInfoViewController::registerClasses();
        created = NotificationCenter::defaultCenter().addObserver(
            EditRoomInfoViewController::kCreatedNotification, nullptr, DispatchQueue(),
            [this](const Notification&) { ++createdPosts; });
    }
    void TearDown() override {
        created.reset();
        screen.reset();
        vm.reset();
        if (window) window->setRootViewController(nullptr);
        advance(5000);
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    // The form in create mode, or in edit mode without a load (no room id).
    void Open(bool edit) {
        vm = ZMViewModel::create<EditRoomInfoViewModel>();
        vm->setData(edit ? "(editType:1,roomID:0)" : "(editType:0)");
        home = make<UIViewController>();
        nav = make<UIBGNavigationController>(home);
        show(nav);
        screen = make<EditRoomInfoViewController>();
        screen->setZMViewModel(vm);
        nav->pushViewController(screen, false);
        advance(500);
    }
    // A room as a load fills it: both passwords set.
    void Loaded() {
        vm->name.set("Alpha");
        vm->maxUserCount.set("25");
        vm->verifyModelType.set(4);
        vm->isAllowToChair.set(true);
        vm->isEnableRoomPassword.set(true);
        vm->chairPassword.set(kPlaceholder);
        vm->roomPassword.set(kPlaceholder);
        vm->updateAllowToChairSignal().sendNext(true);
        vm->updateEnableRoomPasswordSignal().sendNext(true);
        advance(500);
    }
    // Whether a busy overlay covers the window.
    bool Busy() {
        bool found = false;
        std::function<void(UIView&)> walk = [&](UIView& v) {
            if (dynamic_cast<ProgressHUD*>(&v) && !v.isHidden()) found = true;
            for (const auto& sub : v.subviews()) walk(*sub);
        };
        walk(*window);
        return found;
    }
    UIAlertController* Box() {
        UIViewController* top = ParentViewController::alertWindowVC();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        return dynamic_cast<UIAlertController*>(top);
    }
    void Acknowledge() {
        UIAlertController* box = Box();
        ASSERT_TRUE(box);
        ASSERT_FALSE(box->actions().empty());
        ASSERT_TRUE(box->pressAction(box->actions().front().get()));
        advance(1000);
    }
    // Typing into field as the keyboard does: true when the change was taken.
    bool Type(UITextField& field, const std::string& text) {
        EXPECT_TRUE(field.isFirstResponder() || field.becomeFirstResponder());
        const std::string before = field.text();
        field.insertText(text);
        return field.text() != before;
    }
    void KeyboardWillShow(double top) {
        Value frame = Value::Dict();
        frame.set("x", Value(0.0));
        frame.set("y", Value(top));
        frame.set("width", Value(375.0));
        frame.set("height", Value(667.0 - top));
        Value info = Value::Dict();
        info.set(UIKeyboardFrameEndUserInfoKey, frame);
        NotificationCenter::defaultCenter().post(UIKeyboardWillShowNotification, nullptr, info);
        runUntilIdle();
    }

    std::shared_ptr<EditRoomInfoViewModel> vm;
    std::shared_ptr<EditRoomInfoViewController> screen;
    std::shared_ptr<UIViewController> home;
    std::shared_ptr<UINavigationController> nav;
    NotificationToken created;
    int createdPosts = 0;
    size_t m_threads = 0;
};

TEST_F(EditRoomScreen, TextsAndModes) {
    for (bool edit : {false, true}) {
        Open(edit);
        EXPECT_EQ(screen->title(), Text(edit ? "EditMeetingRoom" : "CreateMeetingRoom"));
        EXPECT_EQ(screen->nameTextField->placeholder(), Text("EnterRoomName"));
        EXPECT_EQ(screen->specificTypeLabel->text(), Text("anonymousUser"));
        EXPECT_EQ(screen->saveButton->titleForState(UIControlState::Normal), Text("Save"));
        EXPECT_FALSE(screen->saveButton->isEnabled());
        EXPECT_TRUE(screen->chairPasswordView->isHidden());
        EXPECT_TRUE(screen->roomPasswordView->isHidden());
        EXPECT_EQ(screen->nameViewTopConstraint->constant(), 40);
    }
    // Edit mode: a loaded room fills the fields and the switches.
    Loaded();
    EXPECT_EQ(screen->nameTextField->text(), "Alpha");
    EXPECT_EQ(screen->userNumberTextField->text(), "25");
    EXPECT_EQ(screen->chairPasswordTextField->text(), kPlaceholder);
    EXPECT_TRUE(screen->allowToChairSwitch->isOn());
    EXPECT_FALSE(screen->chairPasswordView->isHidden());
    EXPECT_FALSE(screen->roomPasswordView->isHidden());
    EXPECT_EQ(screen->specificTypeLabel->text(), Text("registerUser"));
    EXPECT_TRUE(screen->saveButton->isEnabled());
    // Typing flows back into the view model.
    ASSERT_TRUE(screen->nameTextField->becomeFirstResponder());
    screen->nameTextField->deleteBackward();
    EXPECT_EQ(vm->name.get(), "Alph");
}

// An edit whose route names no room to load runs no load, so nothing would ever take an
// overlay away again: the form stays usable instead.
TEST_F(EditRoomScreen, AnEditWithoutARoomToLoadIsNotLeftBusy) {
    for (const char* data : {"(editType:1,roomID:0)", "(editType:1,roomID:-7)"}) {
        SCOPED_TRACE(data);
        Open(true);
        vm->setData(data);
        screen = make<EditRoomInfoViewController>();
        screen->setZMViewModel(vm);
        nav->pushViewController(screen, false);
        advance(5000);
        EXPECT_EQ(screen->title(), Text("EditMeetingRoom"));
        EXPECT_FALSE(Busy());
        ZMAppHUD::stopBusyHUD(false);
        advance(500);
    }
}

TEST_F(EditRoomScreen, InputLimits) {
    Open(false);
    UITextField& count = *screen->userNumberTextField;
    UITextField& name = *screen->nameTextField;
    UITextField& chair = *screen->chairPasswordTextField;
    ASSERT_TRUE(count.becomeFirstResponder());
    struct Case {
        UITextField* field;
        std::string typed;
        bool taken;
    } cases[] = {
        {&count, "a", false},          {&count, "12345678", true}, {&count, "9", false},
        {&name, std::string(32, 'n'), true}, {&name, "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Type(*c.field, c.typed), c.taken) << c.typed;
    EXPECT_EQ(vm->maxUserCount.get(), "12345678");
    EXPECT_EQ(vm->name.get().size(), 32u);
    // Deleting always works; a refused change leaves no undo behind.
    EXPECT_FALSE(count.undoManager().canUndo());
    ASSERT_TRUE(count.becomeFirstResponder());
    count.deleteBackward();
    EXPECT_EQ(count.text(), "1234567");
    EXPECT_TRUE(Type(count, "0"));
    EXPECT_TRUE(count.undoManager().canUndo());
    EXPECT_FALSE(Type(count, "5"));
    EXPECT_FALSE(count.undoManager().canUndo());
    // The placeholder (23 characters) takes nothing typed until it is down to 15.
    screen->updateChairPasswordView(true);
    advance(300);
    chair.setText(kPlaceholder);
    ASSERT_TRUE(chair.becomeFirstResponder());
    EXPECT_FALSE(Type(chair, "x"));
    for (int i = 0; i < 7; ++i) chair.deleteBackward();
    EXPECT_EQ(chair.textLength(), 16u);
    EXPECT_FALSE(Type(chair, "x"));
    chair.deleteBackward();
    EXPECT_TRUE(Type(chair, "x"));
    EXPECT_EQ(chair.textLength(), 16u);
}

TEST_F(EditRoomScreen, SwitchRowsAndTheSaveRule) {
    Open(false);
    ASSERT_TRUE(screen->nameTextField->becomeFirstResponder());
    Type(*screen->nameTextField, "Room");
    ASSERT_TRUE(screen->userNumberTextField->becomeFirstResponder());
    Type(*screen->userNumberTextField, "5");
    EXPECT_TRUE(screen->saveButton->isEnabled());
    EXPECT_EQ(screen->saveButton->titleColorForState(UIControlState::Normal), zm_rgbByHexString("3290F6"));
    const double below = screen->roomPasswordView->frame().origin.y;
    Run("tap allowToChairSwitch");
    advance(300);
    EXPECT_TRUE(vm->isAllowToChair.get());
    EXPECT_FALSE(screen->chairPasswordView->isHidden());
    EXPECT_EQ(screen->chairPasswordViewTopConstraint->constant(), 48);
    EXPECT_EQ(screen->allowToChairLabel->textColor(), zm_rgbByHexString("28282D"));
    EXPECT_GT(screen->roomPasswordView->frame().origin.y, below);  // the rows below moved down
    EXPECT_FALSE(screen->saveButton->isEnabled());  // a chair password is now needed
    EXPECT_EQ(screen->saveButton->titleColorForState(UIControlState::Normal), zm_rgbByHexString("ADB0B5"));
    Run("tap allowToChairSwitch");
    advance(300);
    EXPECT_FALSE(vm->isAllowToChair.get());
    EXPECT_TRUE(screen->chairPasswordView->isHidden());
    EXPECT_EQ(screen->chairPasswordViewTopConstraint->constant(), 0);
    EXPECT_EQ(screen->allowToChairLabel->textColor(), zm_rgbByHexString("ADB0B5"));
    EXPECT_TRUE(screen->saveButton->isEnabled());
}

TEST_F(EditRoomScreen, KeyboardAvoidance) {
    Open(true);
    Loaded();
    const CGRect row = screen->roomPasswordView->frame();
    const double b = row.origin.y + row.size.height;
    // Only while a password field edits.
    ASSERT_TRUE(screen->nameTextField->becomeFirstResponder());
    KeyboardWillShow(200);
    EXPECT_EQ(screen->nameViewTopConstraint->constant(), 40);
    ASSERT_TRUE(screen->roomPasswordTextField->becomeFirstResponder());
    KeyboardWillShow(b + 64);  // K = B + 64: stays
    EXPECT_EQ(screen->nameViewTopConstraint->constant(), 40);
    KeyboardWillShow(b + 10);
    EXPECT_EQ(screen->nameViewTopConstraint->constant(), 10 - 64);
    NotificationCenter::defaultCenter().post(UIKeyboardWillHideNotification);
    runUntilIdle();
    EXPECT_EQ(screen->nameViewTopConstraint->constant(), 40);
}

TEST_F(EditRoomScreen, AnswersToASave) {
    struct Case {
        bool edit;
        int64_t code;
        const char* box;
        int posts;
        bool leaves;
    } cases[] = {
        {false, 1, "createSuccess", 1, true},
        {true, 1, "changeSuccess", 0, true},
        {false, 0, "Name taken", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        createdPosts = 0;
        Open(c.edit);
        Value answer = Value::Dict();
        answer.set("code", Value(c.code));
        answer.set("message", Value("Name taken"));
        vm->response.set(answer);
        advance(500);
        ASSERT_TRUE(Box());
        EXPECT_EQ(Box()->message(), *c.box == 'N' ? std::string(c.box) : Text(c.box));
        EXPECT_EQ(createdPosts, 0);  // not before the acknowledgement
        Acknowledge();
        EXPECT_EQ(createdPosts, c.posts);
        EXPECT_EQ(nav->topViewController() == screen.get(), !c.leaves);
    }
}

TEST_F(EditRoomScreen, SaveWithoutInternetSendsNothing) {
    Open(false);
    vm->name.set("Room");
    vm->maxUserCount.set("3");
    reachability->setStatus(kReachabilityNotReachable);
    Run("tap saveBarButton");
    advance(500);
    ASSERT_TRUE(Box());
    EXPECT_EQ(Box()->message(), Text("noInternetTip"));
    EXPECT_FALSE(vm->saveCommand()->isExecuting());
    EXPECT_FALSE(vm->response.get());
}

TEST_F(EditRoomScreen, TheLoginTypeChooserWritesAtOnce) {
    Open(false);
    Run("tap loginTypeView");
    advance(1000);
    auto* chooser = dynamic_cast<RoomLoginTypeViewController*>(nav->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), Text("loginType"));
    ASSERT_TRUE(chooser->oldIndexPath);
    EXPECT_EQ(chooser->oldIndexPath->row, 1);
    UITableView& t = *chooser->tableView;
    EXPECT_EQ(t.cellForRowAtIndexPath({0, 1})->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(t.cellForRowAtIndexPath({0, 0})->textLabel()->text(), Text("registerUser"));
    chooser->didSelectRowAtIndexPath(t, {0, 1});  // already ticked: nothing
    EXPECT_EQ(vm->verifyModelType.get(), 3);
    chooser->didSelectRowAtIndexPath(t, {0, 0});
    EXPECT_EQ(vm->verifyModelType.get(), 4);
    EXPECT_EQ(t.cellForRowAtIndexPath({0, 0})->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(t.cellForRowAtIndexPath({0, 1})->accessoryType(), UITableViewCellAccessoryType::None);
    EXPECT_EQ(screen->specificTypeLabel->text(), Text("registerUser"));
    chooser->didSelectRowAtIndexPath(t, {0, 1});
    EXPECT_EQ(vm->verifyModelType.get(), 3);
    EXPECT_EQ(screen->specificTypeLabel->text(), Text("anonymousUser"));
}

TEST_F(EditRoomScreen, Pictures) {
    Open(false);
    expectPicture("edit_room_create", 0.02);
    Open(true);
    Loaded();
    ZMAppHUD::stopBusyHUD(false);
    advance(1000);
    expectPicture("edit_room_edit_placeholders", 0.02);
    Run("tap loginTypeView");
    advance(1000);
    expectPicture("edit_room_login_type", 0.02);
}

}  // namespace
