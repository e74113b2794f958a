#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/App/ZMRouter.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMViewController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/router/URLRouter.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;

namespace {

class CountingViewModel : public ZMViewModel {
public:
    void initialize() override { ++initialized; }
    int initialized = 0;
};
class MainViewModel : public CountingViewModel {};
class EditRoomInfoViewModel : public CountingViewModel {};
class KALDOJoinMeetingViewModel : public CountingViewModel {};
class MainViewController : public ZMViewController {};
class EditRoomInfoViewController : public ZMViewController {};
class KALDOJoinMeetingViewController : public ZMViewController {};
class KALDOSettingsViewController : public ZMViewController {};
class RootScreen : public ZMViewController {};

void RegisterOnce() {
    static const bool done = [] {
        ClassRegistry& c = ClassRegistry::shared();
        c.add<MainViewModel>("MainViewModel");
        c.add<EditRoomInfoViewModel>("EditRoomInfoViewModel");
        c.add<KALDOJoinMeetingViewModel>("KALDOJoinMeetingViewModel");
        c.add<MainViewController>("MainViewController");
        c.add<EditRoomInfoViewController>("EditRoomInfoViewController");
        c.add<KALDOJoinMeetingViewController>("KALDOJoinMeetingViewController");
        c.add<KALDOSettingsViewController>("KALDOSettingsViewController");
        return true;
    }();
    (void)done;
}

class RouterTest : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        RegisterOnce();
        UIStoryboard::registerBuilder("RoomList", "EditRoomInfoVC", [] { return make<EditRoomInfoViewController>(); });
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        nav = make<UIBGNavigationController>(make<RootScreen>());
        show(nav);
        ZMRouter::instance().registerRoutes();
    }
    void TearDown() override {
        URLRouter::globalRoutes().removeAllRoutes();
        UIStoryboard::unregisterAll();
        ParentViewController::forgetTopVC();
        window->setRootViewController(nullptr);
        nav.reset();
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        UITestHarness::TearDown();
    }
    bool Open(const std::string& route) {
        const bool handled = ZMRouter::openRoute(route);
        advance(1000);  // the animations end
        return handled;
    }
    template <class T>
    T* Top() const {
        return dynamic_cast<T*>(nav->topViewController());
    }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<UINavigationController> nav;
};

// The seven patterns, in their order; registering again keeps the first ones.
TEST_F(RouterTest, SevenPatternsRegisteredOnce) {
    const std::vector<std::string> patterns = {
        "/push/:viewModel", "/push/:storybard/:identifier/:viewModel(/:data)", "/popTo/:viewModel", "/pop",
        "/popToRoot", "/present/:viewModel", "/dismiss"};
    EXPECT_EQ(URLRouter::globalRoutes().patterns(), patterns);
    ZMRouter::instance().registerRoutes();
    EXPECT_EQ(URLRouter::globalRoutes().patterns(), patterns);
}

// Each route's step on the current navigation controller.
TEST_F(RouterTest, RoutesAsNavigationSteps) {
    // a name without a view-model class: its table row's controller, made plainly
    ASSERT_TRUE(Open("/push/SettingsViewModel"));
    ASSERT_NE(Top<KALDOSettingsViewController>(), nullptr);
    EXPECT_EQ(Top<KALDOSettingsViewController>()->viewModel(), nullptr);

    // a view model made and initialised, its controller given it
    ASSERT_TRUE(Open("/push/MainViewModel"));
    ASSERT_NE(Top<MainViewController>(), nullptr);
    auto main = Top<MainViewController>()->viewModelAs<MainViewModel>();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->initialized, 1);

    // the storyboard's screen, with and without the data segment
    ASSERT_TRUE(Open("/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel/abc"));
    ASSERT_NE(Top<EditRoomInfoViewController>(), nullptr);
    EXPECT_EQ(Top<EditRoomInfoViewController>()->viewModel()->data(), "abc");
    ASSERT_TRUE(Open("/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel"));
    ASSERT_NE(Top<EditRoomInfoViewController>(), nullptr);
    EXPECT_EQ(Top<EditRoomInfoViewController>()->viewModel()->data(), "");
    EXPECT_EQ(nav->viewControllers().size(), 5u);

    // back to the live main screen; to one that is not alive: not handled, nothing moves
    ASSERT_TRUE(Open("/popTo/MainViewModel"));
    EXPECT_NE(Top<MainViewController>(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_FALSE(Open("/popTo/KALDOJoinMeetingViewModel"));
    EXPECT_EQ(nav->viewControllers().size(), 3u);

    ASSERT_TRUE(Open("/pop"));
    EXPECT_NE(Top<KALDOSettingsViewController>(), nullptr);
    ASSERT_TRUE(Open("/popToRoot"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // presented inside a plain navigation controller of its own, then dismissed
    ASSERT_TRUE(Open("/present/KALDOJoinMeetingViewModel"));
    UIViewController* shown = nav->presentedViewController() ? nav->presentedViewController()
                                                             : nav->topViewController()->presentedViewController();
    auto* presented = dynamic_cast<UINavigationController*>(shown);
    ASSERT_NE(presented, nullptr);
    EXPECT_NE(presented, nav.get());
    EXPECT_EQ(dynamic_cast<UIBGNavigationController*>(presented), nullptr);
    EXPECT_NE(dynamic_cast<KALDOJoinMeetingViewController*>(presented->topViewController()), nullptr);
    ASSERT_TRUE(Open("/dismiss"));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->topViewController()->presentedViewController(), nullptr);
}

// Names that are no class, hostile routes and a missing storyboard are not handled and leave
// the stack as it was.
TEST_F(RouterTest, RoutesThatNameNothingAreNotHandled) {
    const std::string routes[] = {
        "/push/NoSuchViewModel",
        "/present/NoSuchViewModel",
        "/push/" + std::string(2048, 'A'),
        "/push/..",
        "/push/Main%56iewModel",
        "/push/RoomList/../EditRoomInfoViewModel",
        "/push/Room%4Cist/EditRoomInfoVC/EditRoomInfoViewModel/abc",
        "/push/NoBoard/EditRoomInfoVC/EditRoomInfoViewModel/abc",
        "/push/RoomList/EditRoomInfoVC/NoSuchViewModel/abc",
        "/push/RoomList/NoIdentifier/EditRoomInfoViewModel/abc",
        "/popTo/NoSuchViewModel",
        "/unknown",
    };
    for (const std::string& route : routes) {
        EXPECT_FALSE(Open(route)) << route.substr(0, 80);
        EXPECT_EQ(nav->viewControllers().size(), 1u) << route.substr(0, 80);
        EXPECT_EQ(nav->presentedViewController(), nullptr) << route.substr(0, 80);
    }
}

}  // namespace
