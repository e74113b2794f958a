// The main tab bar: which tabs a server kind gets, their titles and images, and the first tab
// selected after opening the app by a meeting link.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"
#include "tests/support/WorkerWarmUp.h"

using namespace zmplatform;

namespace {

class TabBar : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_frontmain_tabbar", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        zmtest::WarmUpWorkersOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_FRONTMAIN_GOLDEN_DIR;
        MeetingFrontTabBarViewController::registerClasses();
        MeetingFrontTabBarViewController::setHooks({[this] { return cascade; }, [this] { return zbp; }});
        RoomListViewController::Hooks h;
        h.isCascadeServer = [] { return false; };
        h.isEnglishLanguage = [] { return true; };
        RoomListViewController::setHooks(h);
    }
    void TearDown() override {
        MeetingFrontTabBarViewController::setHooks({});
        RoomListViewController::setHooks({});
        AppDelegateFlags::shared()->openByLink = false;
        if (window) window->setRootViewController(nullptr);
        advance(5000);
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    std::vector<std::string> tabImages(const MeetingFrontTabBarViewController& tabs) {
        std::vector<std::string> ids;
        for (const auto& vc : tabs.viewControllers()) {
            auto* nav = dynamic_cast<UINavigationController*>(vc.get());
            EXPECT_NE(nav, nullptr);
            if (nav && nav->topViewController()) ids.push_back(nav->topViewController()->tabBarItem()->accessibilityIdentifier);
        }
        return ids;
    }
    bool cascade = false, zbp = true;
    size_t m_threads = 0;
};

TEST_F(TabBar, TabsByServerKindAndPlatformLogin) {
    struct Case {
        bool cascade, zbp;
        std::vector<std::string> tabs;
    } cases[] = {
        {false, true, {"tab_meeting", "tab_tab_phonebook", "tab_tabbar_icon_me"}},
        {true, true, {"tab_meeting", "tab_tabbar_icon_me"}},
        {false, false, {"tab_meeting", "tab_tabbar_icon_me"}},
    };
    for (const Case& c : cases) {
        cascade = c.cascade;
        zbp = c.zbp;
        auto tabs = make<MeetingFrontTabBarViewController>();
        show(tabs);
        advance(100);
        EXPECT_EQ(tabImages(*tabs), c.tabs);
        // The bar shows each screen's own item (the screens are wrapped in navigation stacks).
        std::vector<std::string> shown;
        for (const auto& v : tabs->tabBar()->itemViews()) {
            auto* button = dynamic_cast<UIButton*>(v.get());
            ASSERT_NE(button, nullptr);
            shown.push_back(v->accessibilityIdentifier());
            EXPECT_FALSE(button->currentTitle().empty()) << v->accessibilityIdentifier();
        }
        EXPECT_EQ(shown, c.tabs);
        auto* first = dynamic_cast<UINavigationController*>(tabs->viewControllers().front().get());
        ASSERT_NE(first, nullptr);
        auto* list = dynamic_cast<RoomListViewController*>(first->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_NE(list->viewModel(), nullptr);
        window->setRootViewController(nullptr);
        advance(100);
    }
}

TEST_F(TabBar, AMeetingLinkSelectsTheFirstTabAndPicture) {
    AppDelegateFlags::shared()->openByLink = true;
    auto tabs = make<MeetingFrontTabBarViewController>();
    show(tabs);
    advance(500);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    expectPicture("tab_bar", 0.01);
}

}  // namespace
