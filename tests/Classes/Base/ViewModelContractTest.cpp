#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Base/ZMViewController.h"
#include "Classes/Base/ZMViewModel.h"
#include "Classes/Utils/Category/ZMError.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIKitBase.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

// A view model with an initializer of its own, which tells what initialize saw.
class NamedViewModel : public ZMViewModel {
public:
    void initialize() override {
        ZMViewModel::initialize();
        ++initializeRuns;
        nameSeenByInitialize = name;
        sharedDuringInitialize = !weak_from_this().expired();
    }
    void initWith(std::string value) { name = std::move(value); }

    int initializeRuns = 0;
    std::string name;
    std::string nameSeenByInitialize = "not run";
    bool sharedDuringInitialize = false;
};

// A screen two levels below ZMViewController, each level with its own viewDidLoad, that logs
// the order of its steps.
class LoggedScreenBase : public ZMViewController {
public:
    std::vector<std::string> log;
    void viewDidLoad() override {
        ZMViewController::viewDidLoad();
        log.push_back("base viewDidLoad");
    }
};

class LoggedScreen : public LoggedScreenBase {
public:
    void viewDidLoad() override {
        LoggedScreenBase::viewDidLoad();
        log.push_back("screen viewDidLoad");
    }
    void bindViewModel() override {
        ZMViewController::bindViewModel();
        // The base binding is in place before the screen's own.
        log.push_back("bind, executing watched " + std::to_string(viewModel()->executing().subscriberCount()));
    }
};

class ViewModelContractTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
    }
    void TearDown() override {
        ParentViewController::forgetTopVC();
        ZMAppHUD::reset();
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }

    // A screen with a fresh view model at the root of a navigation controller in the window.
    std::shared_ptr<LoggedScreen> showScreen(std::shared_ptr<ZMViewModel> vm) {
        auto screen = ZMViewController::initWithViewModel<LoggedScreen>(std::move(vm));
        nav = std::make_shared<UINavigationController>(screen);
        show(nav);
        return screen;
    }
    UIAlertController* presentedAlert() const { return dynamic_cast<UIAlertController*>(nav->presentedViewController()); }
    // Overlays (busy or text) in the window now.
    size_t overlaysShown() const {
        size_t n = 0;
        for (const auto& v : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(v); hud && hud->isShowing()) ++n;
        return n;
    }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<UINavigationController> nav;
    size_t m_threads = 0;
};

TEST_F(ViewModelContractTest, InitializeRunsOnceBeforeTheCreatorAndTheInitializerGoOn) {
    auto named = ZMViewModel::create<NamedViewModel>("Alice");
    EXPECT_EQ(named->initializeRuns, 1);
    EXPECT_EQ(named->nameSeenByInitialize, "");  // the initializer's assignment comes after
    EXPECT_EQ(named->name, "Alice");
    EXPECT_TRUE(named->sharedDuringInitialize);  // commands made there may hold it weakly

    auto plain = ZMViewModel::create<NamedViewModel>();
    EXPECT_EQ(plain->initializeRuns, 1);
    // Made without the factory, it never sets itself up.
    EXPECT_EQ(make<NamedViewModel>()->initializeRuns, 0);
}

TEST_F(ViewModelContractTest, BindingRunsOnceAfterTheWholeViewDidLoadAndAppearanceReachesTheViewModel) {
    auto vm = ZMViewModel::create<ZMViewModel>();
    int willAppear = 0, didAppear = 0, willDisappear = 0;
    vm->willAppearSignal().signal().subscribe([&](const rx::Unit&) { ++willAppear; });
    vm->didAppearSignal().signal().subscribe([&](const rx::Unit&) { ++didAppear; });
    vm->willDisappearSignal().signal().subscribe([&](const rx::Unit&) { ++willDisappear; });
    auto screen = showScreen(vm);
    EXPECT_EQ(screen->log, (std::vector<std::string>{"base viewDidLoad", "screen viewDidLoad", "bind, executing watched 1"}));
    EXPECT_EQ(willAppear, 1);
    EXPECT_EQ(didAppear, 1);

    // Covered and shown again: appearance is told each time, the binding is not made again.
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    EXPECT_EQ(willDisappear, 1);
    nav->popViewController(false);
    runUntilIdle();
    EXPECT_EQ(willAppear, 2);
    EXPECT_EQ(didAppear, 2);
    EXPECT_EQ(screen->log.size(), 3u);
    EXPECT_EQ(vm->executing().subscriberCount(), 1u);

    // Without a view model nothing is bound and appearing sends nothing.
    auto bare = make<LoggedScreen>();
    nav->pushViewController(bare, false);
    runUntilIdle();
    EXPECT_EQ(bare->log, (std::vector<std::string>{"base viewDidLoad", "screen viewDidLoad"}));
    EXPECT_EQ(willAppear, 2);
}

TEST_F(ViewModelContractTest, AnErrorOfTheBindingTurnIsLostOneOfALaterTurnShows) {
    auto vm = ZMViewModel::create<ZMViewModel>();
    auto screen = ZMViewController::initWithViewModel<LoggedScreen>(vm);
    nav = std::make_shared<UINavigationController>(screen);
    window->setRootViewController(nav);
    nav->loadViewIfNeeded();
    ASSERT_EQ(screen->log.size(), 3u);  // bound in this turn
    vm->errors().sendNext(ZMError::zm_defaultErrorWithDescription("too early", ZMError::kMessageBox));
    runUntilIdle();
    EXPECT_EQ(presentedAlert(), nullptr);

    vm->errors().sendNext(ZMError::zm_defaultErrorWithDescription("in time", ZMError::kMessageBox));
    runUntilIdle();
    ASSERT_NE(presentedAlert(), nullptr);
    EXPECT_EQ(presentedAlert()->message(), "in time");
}

TEST_F(ViewModelContractTest, ErrorsShowByTheirMessageType) {
    enum class Shown { Box, Tip, Overlay, Nothing };
    auto typed = [](Value type) {
        Value::Dict info;
        info.emplace(Error::kLocalizedDescriptionKey, Value("Something failed"));
        info.emplace(ZMError::kMessageTypeKey, std::move(type));
        return Error(ZMError::kDomain, 0, std::move(info));
    };
    Value::Dict textOnly;
    textOnly.emplace(Error::kLocalizedDescriptionKey, Value("Something failed"));
    const struct {
        const char* name;
        Error error;
        Shown shown;
    } cases[] = {
        {"type absent", Error(ZMError::kDomain, 0, textOnly), Shown::Box},
        {"type 0", typed(Value(uint64_t(0))), Shown::Box},
        {"type 1", typed(Value(uint64_t(1))), Shown::Tip},
        {"type 2", typed(Value(uint64_t(2))), Shown::Overlay},
        {"type 7", typed(Value(uint64_t(7))), Shown::Tip},
        {"type not a number", typed(Value("2")), Shown::Box},
        {"no user information", ZMError::zm_defaultErrorWithoutDescription(), Shown::Nothing},
        {"10 KB text", ZMError::zm_defaultErrorWithDescription(std::string(10240, 'x'), ZMError::kMessageBox), Shown::Box},
    };
    auto vm = ZMViewModel::create<ZMViewModel>();
    showScreen(vm);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZMAppHUD::showBusyHUD(nullptr, "Working");
        std::weak_ptr<ProgressHUD> busy = ZMAppHUD::hud();
        vm->errors().sendNext(c.error);
        runUntilIdle();
        const std::string text = c.error.info(Error::kLocalizedDescriptionKey).type() == Value::Type::Text
                                     ? c.error.info(Error::kLocalizedDescriptionKey).asText()
                                     : std::string();
        UIAlertController* alert = presentedAlert();
        switch (c.shown) {
            case Shown::Box:
                ASSERT_NE(alert, nullptr);
                EXPECT_EQ(alert->message(), text);
                EXPECT_EQ(alert->actions().size(), 1u);
                break;
            case Shown::Tip:
                ASSERT_NE(alert, nullptr);
                EXPECT_EQ(alert->alertTitle(), text);
                EXPECT_TRUE(alert->actions().empty());
                break;
            case Shown::Overlay:
                EXPECT_EQ(alert, nullptr);
                ASSERT_TRUE(ZMAppHUD::hud());
                EXPECT_EQ(ZMAppHUD::hud()->mode(), ProgressHUDMode::Text);
                EXPECT_EQ(ZMAppHUD::hud()->label()->text(), text);
                break;
            case Shown::Nothing:
                EXPECT_EQ(alert, nullptr);
                break;
        }
        // The busy overlay stopped in every case.
        advance(1000);
        EXPECT_TRUE(busy.expired() || !busy.lock()->isShowing());
        if (alert) alert->dismissViewController(false);
        ZMAppHUD::reset();
        advance(500);
        ASSERT_EQ(presentedAlert(), nullptr);
    }
}

TEST_F(ViewModelContractTest, ExecutingShowsOneBusyOverlay) {
    auto vm = ZMViewModel::create<ZMViewModel>();
    showScreen(vm);
    vm->executing().sendNext(true);
    vm->executing().sendNext(true);
    runUntilIdle();
    EXPECT_EQ(overlaysShown(), 1u);
    vm->executing().sendNext(false);
    advance(1000);
    EXPECT_EQ(overlaysShown(), 0u);
    vm->executing().sendNext(false);  // nothing to stop
    advance(1000);
    EXPECT_EQ(overlaysShown(), 0u);
}

// A view model whose work ends on a worker: the busy overlay and the alert still come up on
// the main thread.
TEST_F(ViewModelContractTest, BusyStateAndErrorsFromAWorkerReachTheMainThread) {
    auto vm = ZMViewModel::create<ZMViewModel>();
    showScreen(vm);
    // A view touched off the main thread aborts.
    const bool checks = UIKitMainThreadChecks();
    UIKitSetMainThreadChecks(true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        vm->executing().sendNext(true);
        vm->errors().sendNext(ZMError::zm_defaultErrorWithDescription("from a worker", ZMError::kMessageBox));
        done = true;
    });
    for (int turns = 0; !done && turns < 200000; ++turns) {
        loop->RunUntilIdle();
        std::this_thread::yield();
    }
    worker.join();
    UIKitSetMainThreadChecks(checks);
    advance(1000);
    ASSERT_NE(presentedAlert(), nullptr);
    EXPECT_EQ(presentedAlert()->message(), "from a worker");
    EXPECT_EQ(overlaysShown(), 0u);  // the error stopped the busy overlay
}

TEST_F(ViewModelContractTest, AfterTheScreenWentOnlyOverlayTextsStillShow) {
    auto vm = ZMViewModel::create<ZMViewModel>();
    std::weak_ptr<LoggedScreen> gone = showScreen(vm);
    // Another screen takes the window and the top place.
    auto next = make<ParentViewController>();
    nav.reset();
    show(next);
    ASSERT_TRUE(gone.expired());

    for (uint64_t type : {ZMError::kMessageBox, ZMError::kTip}) {
        ZMAppHUD::showBusyHUD(nullptr, "Working");
        vm->errors().sendNext(ZMError::zm_defaultErrorWithDescription("late", type));
        advance(1000);
        EXPECT_EQ(next->presentedViewController(), nullptr) << "type " << type;
        EXPECT_EQ(overlaysShown(), 0u) << "type " << type;
    }
    vm->errors().sendNext(ZMError::zm_defaultErrorWithDescription("late", ZMError::kOverlayText));
    runUntilIdle();
    ASSERT_TRUE(ZMAppHUD::hud());
    EXPECT_EQ(ZMAppHUD::hud()->label()->text(), "late");
    EXPECT_EQ(ZMAppHUD::hud()->superview(), window.get());
}

TEST_F(ViewModelContractTest, ChildScreenBindsExecutingAndLeavesErrorsToItsParent) {
    auto vm = ZMViewModel::create<ZMViewModel>();
    auto child = ZMChildViewController::initWithViewModel(vm);
    auto parent = make<ParentViewController>();
    show(parent);
    parent->addChildViewController(child);
    parent->view()->addSubview(child->viewRef());
    child->didMoveToParentViewController(parent.get());
    runUntilIdle();
    std::vector<std::string> relayed;
    child->errors().subscribe([&](const Error& e) { relayed.push_back(e.localizedDescription()); });

    vm->executing().sendNext(true);
    runUntilIdle();
    EXPECT_EQ(overlaysShown(), 1u);
    vm->errors().sendNext(ZMError::zm_defaultErrorWithDescription("child failed", ZMError::kMessageBox));
    advance(500);
    EXPECT_EQ(parent->presentedViewController(), nullptr);
    EXPECT_EQ(relayed, std::vector<std::string>{"child failed"});
    EXPECT_EQ(overlaysShown(), 1u);  // only executing stops it
}

}  // namespace
