#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Classes/MeetingInside/WaterMark/ZMWaterMarkLabel.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/quartz/Context.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

std::vector<std::string> g_console;
void KeepConsoleLine(const char* line) { g_console.emplace_back(line); }

class WaterMarkTest : public UITestHarness {
protected:
    using Announcement = std::pair<uint32_t, bool>;  // seconds since the start, shown

    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        manager = ZMWaterMarkManager::instance();
        m_start = WBASELIB::GetTickCount();
        m_watch = manager->displaySubject().signal().subscribe([this](const bool& shown) {
            heard.emplace_back((WBASELIB::GetTickCount() - m_start) / 1000, shown);
        });
    }
    void TearDown() override {
        m_watch.dispose();
        manager->reset();
        ConsoleSetSink(nullptr);
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    void advanceSeconds(uint32_t s) { advance(s * 1000); }

    std::shared_ptr<ZMWaterMarkManager> manager;
    std::vector<Announcement> heard;
    size_t m_threads = 0;

private:
    uint32_t m_start = 0;
    rx::Disposable m_watch;
};

// The announcements of one showing that starts at `at`: shown then and every 4 s, hidden 30 s on.
std::vector<std::pair<uint32_t, bool>> Showing(uint32_t at) {
    std::vector<std::pair<uint32_t, bool>> out;
    for (uint32_t s = 0; s <= 28; s += 4) out.emplace_back(at + s, true);
    out.emplace_back(at + 30, false);
    return out;
}
std::vector<std::pair<uint32_t, bool>> Timeline(std::vector<std::vector<std::pair<uint32_t, bool>>> parts) {
    std::vector<std::pair<uint32_t, bool>> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(WaterMarkTest, OneMinutePeriodShowsForThirtySecondsOfEachMinute) {
    manager->OnSetWaterMark(true, 1);
    EXPECT_TRUE(manager->isDisplayed());
    advanceSeconds(29);
    EXPECT_TRUE(manager->isDisplayed());
    advanceSeconds(1);
    EXPECT_FALSE(manager->isDisplayed());
    advanceSeconds(31);  // 61 s
    EXPECT_EQ(heard, Timeline({Showing(0), {{60, true}}}));
    EXPECT_TRUE(manager->isDisplayed());
}

TEST_F(WaterMarkTest, SwitchingOffMidShowingHidesAtOnceForGood) {
    manager->OnSetWaterMark(true, 1);
    advanceSeconds(10);
    manager->OnSetWaterMark(false, 1);
    EXPECT_FALSE(manager->isDisplayed());
    advanceSeconds(150);
    EXPECT_EQ(heard, (std::vector<Announcement>{{0, true}, {4, true}, {8, true}, {10, false}}));
}

TEST_F(WaterMarkTest, EnablingAgainRestartsThePeriodAndTheShowing) {
    manager->OnSetWaterMark(true, 1);
    advanceSeconds(10);
    manager->OnSetWaterMark(true, 1);
    advanceSeconds(61);  // 71 s
    EXPECT_EQ(heard, Timeline({{{0, true}, {4, true}, {8, true}}, Showing(10), {{70, true}}}));
}

TEST_F(WaterMarkTest, PeriodsOutsideTheTimersRangeAreBounded) {
    ConsoleSetSink(KeepConsoleLine);
    const struct {
        int64_t minutes;
        uint32_t ms;
        bool told;
    } cases[] = {
        {1, 60000, false},
        {1440, 86400000, false},
        {71582, 71582u * 60000u, false},  // the longest the timers count
        {0, 60000, true},
        {-5, 60000, true},
        {71583, ZMWaterMarkManager::kLongestPeriodMs, true},
        {std::numeric_limits<int64_t>::max(), ZMWaterMarkManager::kLongestPeriodMs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        g_console.clear();
        EXPECT_EQ(ZMWaterMarkManager::PeriodMs(c.minutes), c.ms);
        EXPECT_EQ(!g_console.empty(), c.told);
    }
    // A period of 0 does not fire without pause: the next showing is a minute on.
    manager->OnSetWaterMark(true, 0);
    advanceSeconds(61);
    EXPECT_EQ(heard, Timeline({Showing(0), {{60, true}}}));
}

// Drawn once over a black background: the white outline and the grey fill both reach the
// picture, the grey over the white.
TEST_F(WaterMarkTest, LabelDrawsAWhiteOutlineUnderAGreyFill) {
    auto label = make<ZMWaterMarkLabel>();
    label->setFont(UIFont::boldSystemFontOfSize(40));
    label->setText("MW");
    label->setFrame(CGRectMake(0, 0, 120, 60));
    const UIColor grey = ZMWaterMarkLabel::FillColor();
    EXPECT_EQ(label->textColor(), grey);

    ImageContext image({120, 60}, 1);
    CGContext& ctx = image.context();
    ctx.setFillColor(UIColor::blackColor());
    ctx.fillRect(CGRectMake(0, 0, 120, 60));
    label->drawRect(ctx, label->bounds());
    const UIImageRef picture = image.makeImage();
    const Bitmap& bits = picture->bitmap();
    int white = 0, fill = 0;
    for (int y = 0; y < bits.height; ++y) {
        for (int x = 0; x < bits.width; ++x) {
            const uint32_t p = bits.at(x, y);  // opaque: 0xAARRGGBB
            const int pr = (p >> 16) & 0xff, pg = (p >> 8) & 0xff, pb = p & 0xff;
            auto near = [&](int r, int g, int b) {
                return std::abs(pr - r) <= 8 && std::abs(pg - g) <= 8 && std::abs(pb - b) <= 8;
            };
            if (near(255, 255, 255)) ++white;
            if (near(0xad, 0xb0, 0xb5)) ++fill;
        }
    }
    EXPECT_GT(white, 40);
    EXPECT_GT(fill, 200);
}

}  // namespace
