// The plain web page screen over the sim: it shows its address and loads it again each time
// it comes back on screen.
#include <gtest/gtest.h>

#include "Classes/Utils/CustomUI/WebPage/CommonWebVC.h"
#include "platform/uikit/UIViewController.h"
#include "tests/support/AppTestHarness.h"

namespace {

using namespace zmplatform;

class CommonWeb : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        AppTestHarness::SetUp();
    }
    size_t Served(const std::string& path) {
        std::string answer = sim.command("received web");
        auto list = Value::fromJson(answer.size() > 3 ? answer.substr(3) : "[]");
        size_t n = 0;
        if (list)
            for (const Value& r : list->asArray()) n += r["path"].asText() == path;
        return n;
    }
};

TEST_F(CommonWeb, ItLoadsItsPageAgainEachTimeItAppears) {
    const std::string url = "http://127.0.0.1:" + std::to_string(sim.port("web")) + "/h5/register.html";
    auto page = CommonWebVC::initWithUrl(url);
    auto nav = make<UINavigationController>(page);
    window->setRootViewController(nav);
    ASSERT_TRUE(settle([&] { return page->web() && page->web()->title() == "Register" && !page->web()->isLoading(); }));
    EXPECT_EQ(page->web()->frame(), page->view()->bounds());
    EXPECT_EQ(Served("/h5/register.html"), 1u);
    // Covered by another screen and shown again.
    nav->pushViewController(make<UIViewController>(), false);
    runUntilIdle();
    nav->popViewController(false);
    runUntilIdle();
    ASSERT_TRUE(settle([&] { return Served("/h5/register.html") == 2 && !page->web()->isLoading(); }));
    EXPECT_EQ(page->web()->URL(), url);
    window->setRootViewController(nullptr);
    nav.reset();
    page.reset();
    runUntilIdle();
}

}  // namespace
