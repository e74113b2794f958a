// The beauty page on the screen harness: the slider starts at the stored level, a drag stores and
// announces whole levels, lifting the finger rests the thumb on the stored level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/MeetingInside/AV/BeautyViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/shell/UITestHarness.h"

namespace {

using zmplatform::UserDefaults;
using zmplatform::Value;

class BeautyScreenTest : public zmplatform::UITestHarness {
protected:
    std::shared_ptr<BeautyViewController> Open() {
        auto page = zmplatform::make<BeautyViewController>();
        window->setRootViewController(page);
        runUntilIdle();
        return page;
    }
    static bool EndsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(BeautyScreenTest, SliderShowsTheStoredLevelAndStoresWholeLevels) {
    const struct {
        std::optional<int64_t> stored;
        float start;
    } opens[] = {{std::nullopt, 0}, {2, 2}};
    for (const auto& o : opens) {
        auto& d = UserDefaults::standard();
        if (o.stored)
            d.set(MyVideoViewModel::kBeautySwitchKey, Value(*o.stored));
        else
            d.remove(MyVideoViewModel::kBeautySwitchKey);
        auto page = Open();
        EXPECT_EQ(o.start, page->beautySlider()->value());
        EXPECT_TRUE(EndsWith(page->beautyLabel()->text(), std::to_string(int(o.start)))) << page->beautyLabel()->text();
    }

    auto page = Open();
    int announced = 0;
    auto token = zmplatform::NotificationCenter::defaultCenter().addObserver(
        MyVideoViewModel::kNotificationBeautySwitch, nullptr, zmplatform::DispatchQueue(),
        [&](const zmplatform::Notification&) { ++announced; });
    auto& slider = *page->beautySlider();
    slider.setValue(3.7f);
    slider.sendActionsForControlEvents(zmplatform::UIControlEventValueChanged);
    EXPECT_EQ(3, UserDefaults::standard().integer(MyVideoViewModel::kBeautySwitchKey));
    EXPECT_TRUE(EndsWith(page->beautyLabel()->text(), "3")) << page->beautyLabel()->text();
    EXPECT_EQ(1, announced);
    slider.sendActionsForControlEvents(zmplatform::UIControlEventTouchUpInside);
    EXPECT_EQ(3.0f, slider.value());
}

}  // namespace
