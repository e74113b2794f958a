#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMStringUtils.h"
#include "Classes/Utils/Tools/FileUtil.h"
#include "Classes/Utils/Tools/ZMNSDateTools.h"
#include "Classes/Utils/Tools/ZMWeakProxy.h"
#include "Classes/records/AppShell.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/WallClock.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ErrorCurrency, CarriesTheTextAndTheMessageType) {
    for (uint64_t type : {0u, 1u, 2u, 7u}) {
        const zmplatform::Error error = ZMError::zm_defaultErrorWithDescription("Banned from group chat", type);
        EXPECT_EQ(error.domain(), "ZMDefaultErrorDomain");
        EXPECT_EQ(error.code(), 0);
        EXPECT_EQ(error.localizedDescription(), "Banned from group chat");
        EXPECT_EQ(error.info("ZMViewControllerMessageTypeKey"), zmplatform::Value(type));
        EXPECT_EQ(ZMError::messageType(error), type);
        EXPECT_TRUE(ZMError::hasDescription(error));
    }
    const zmplatform::Error silent = ZMError::zm_defaultErrorWithoutDescription();
    EXPECT_EQ(silent.domain(), "ZMDefaultErrorDomain");
    EXPECT_TRUE(silent.userInfo().empty());
    EXPECT_EQ(ZMError::messageType(silent), 0u);
    EXPECT_FALSE(ZMError::hasDescription(silent));
}

class Ticker {
public:
    void tick() { ++ticks; }
    int count() const { return ticks; }
    std::string name() { return "ticker"; }
    int ticks = 0;
};

// A repeating timer of the main loop whose block goes through the proxy: it reaches the target
// while it lives, and once the owner lets the target go the timer keeps nothing alive and its
// ticks do nothing.
TEST(WeakProxy, ATimerThroughTheProxyDoesNotKeepItsTarget) {
    WBASELIB::TestClock::Install(true);
    {
        zmplatform::MainLoop loop;
        auto ticker = std::make_shared<Ticker>();
        std::weak_ptr<Ticker> watch = ticker;
        auto proxy = ZMWeakProxy<Ticker>::proxyWithTarget(ticker);
        const auto timer = loop.AddTimer(100, proxy->block(&Ticker::tick));
        for (int i = 0; i < 2; ++i) {
            WBASELIB::TestClock::Advance(100);
            loop.RunUntilIdle();
        }
        EXPECT_EQ(ticker->ticks, 2);
        EXPECT_EQ(proxy->call(&Ticker::count), 2);
        EXPECT_TRUE(proxy->isEqual(ticker));
        EXPECT_NE(proxy->hash(), 0u);

        ticker.reset();
        EXPECT_TRUE(watch.expired()) << "the timer kept its target";
        WBASELIB::TestClock::Advance(250);
        loop.RunUntilIdle();  // ticks into a proxy without a target
        EXPECT_EQ(proxy->target(), nullptr);
        EXPECT_EQ(proxy->call(&Ticker::count), 0);
        EXPECT_EQ(proxy->call(&Ticker::name), "");
        EXPECT_FALSE(proxy->isTargetAlive());
        EXPECT_EQ(proxy->hash(), 0u);
        EXPECT_TRUE(proxy->isProxy());
        loop.CancelTimer(timer);
    }
    WBASELIB::TestClock::Uninstall();
}

TEST(FileUtilTest, GuidTextNeedsElevenParts) {
    struct Case {
        const char* parts;
        const char* text;
    } cases[] = {
        {"8e1c4a21,9b0f,4c3d,a1,b2,c3,d4,e5,f6,07,18", "{8e1c4a21-9b0f-4c3d-a1b2-c3d4e5f60718}"},
        {"8e1c4a21,9b0f,4c3d,a1,b2,c3,d4,e5,f6,07,18,ff,ee", "{8e1c4a21-9b0f-4c3d-a1b2-c3d4e5f60718}"},
        {"8e1c4a21,9b0f,4c3d,a1,b2,c3,d4,e5,f6,07", ""},
        {",,,,,,,,,,", "{----}"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileUtil::formatGuidString(c.parts), c.text) << c.parts;
}

TEST(FileUtilTest, RootFolderIsThereOnlyOnceMade) {
    zmtest::TempDir data;
    const char* old = std::getenv("ZM_DATA_DIR");
    const std::string saved = old ? old : "";
    ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
    EXPECT_EQ(FileUtil::rootFolder(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "Documents" / "whiteboard")) << "rootFolder made the folder";
    data.WriteFile("Documents/whiteboard", "a file, not a folder");
    EXPECT_EQ(FileUtil::rootFolder(), std::nullopt);
    std::filesystem::remove(data.path() / "Documents" / "whiteboard");
    std::filesystem::create_directories(data.path() / "Documents" / "whiteboard");
    EXPECT_EQ(FileUtil::rootFolder(), (data.path() / "Documents" / "whiteboard").string());
    if (old) ::setenv("ZM_DATA_DIR", saved.c_str(), 1);
    else ::unsetenv("ZM_DATA_DIR");
}

// Dates in UTC+8 on a pinned clock: 2026-03-01 00:30 there is still 2026-02-28 in UTC, so a
// test that read UTC days would call the 28th today.
class DateTools : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_tz = old;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        WBASELIB::TestClock::Install(true);
        zmplatform::WallClock::Pin(1772296200);  // 2026-02-28 16:30 UTC, 2026-03-01 00:30 in UTC+8
    }
    void TearDown() override {
        zmplatform::WallClock::Unpin();
        WBASELIB::TestClock::Uninstall();
        if (m_hadTz) ::setenv("TZ", m_tz.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
        setCommonStringLookup(nullptr);
    }
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(DateTools, TodayTomorrowAndOtherDays) {
    struct Case {
        const char* text;
        const char* format;
        int64_t answer;
    } cases[] = {
        {"2026-03-01 00:00", "yyyy-MM-dd HH:mm", 2},
        {"2026-03-01 23:59", "yyyy-MM-dd HH:mm", 2},
        {"2026-03-02 08:00", "yyyy-MM-dd HH:mm", 3},
        {"2026-02-28 23:59", "yyyy-MM-dd HH:mm", 0},  // yesterday
        {"2026-03-03 08:00", "yyyy-MM-dd HH:mm", 0},
        {"2025-03-01 08:00", "yyyy-MM-dd HH:mm", 0},
        {"2026/3/2", "yyyy/M/d", 3},
        {"2026-02-30 08:00", "yyyy-MM-dd HH:mm", 0},  // no such day
        {"2026-03-01", "yyyy-MM-dd HH:mm", 0},        // does not read
        {"tomorrow", "yyyy-MM-dd", 0},
        {"2026-03-01 08:00", "yyyy-MM-dd EEE", 0},    // a field the reader does not know
    };
    for (const Case& c : cases) EXPECT_EQ(ZMNSDateTools::zm_checkTheDate(c.text, c.format), c.answer) << c.text;

    // The year's end: the last day of 2026 has the first of 2027 as its tomorrow.
    zmplatform::WallClock::Pin(1798732800);  // 2026-12-31 16:00 UTC, 2027-01-01 00:00 in UTC+8
    EXPECT_EQ(ZMNSDateTools::zm_checkTheDate("2027-01-01 12:00", "yyyy-MM-dd HH:mm"), 2);
    EXPECT_EQ(ZMNSDateTools::zm_checkTheDate("2027-01-02 12:00", "yyyy-MM-dd HH:mm"), 3);
    EXPECT_EQ(ZMNSDateTools::zm_checkTheDate("2026-12-31 12:00", "yyyy-MM-dd HH:mm"), 0);
}

TEST_F(DateTools, TimeTextsAreLocal) {
    EXPECT_EQ(ZMStringUtils::stringWithTimeIntervalSince1970(1772296200), "2026-03-01 00:30:00");
    EXPECT_EQ(ZMStringUtils::stringWithTimeIntervalSince1970(1772296200, false), "2026-03-01");
    EXPECT_EQ(ZMStringUtils::stringWithTimeIntervalSince1970(1772296200 + 86399.9), "2026-03-02 00:29:59");
}

TEST_F(DateTools, WeekdayNamesFollowTheLocalDay) {
    setCommonStringLookup([](const std::string& key) { return "<" + key + ">"; });
    // 2026-03-01 00:30 in UTC+8 is a Sunday (still Saturday in UTC).
    EXPECT_EQ(ZMNSDateTools::zm_weekdayStringFromDate(1772296200), "<SchedulMeetingSunday>");
    EXPECT_EQ(ZMNSDateTools::zm_weekdayStringFromDate(1772296200 + 86400), "<SchedulMeetingMonday>");
    EXPECT_EQ(ZMNSDateTools::zm_weekdayStringFromDate(1772296200 - 86400), "<SchedulMeetingSaturday>");
}

// Times before 1970 belong to the day they fall in (whole seconds round down, not toward
// zero), and numbers that name no time give empty texts instead of a made-up date.
TEST_F(DateTools, DaysBeforeNineteenSeventyAndNumbersThatNameNoTime) {
    setCommonStringLookup([](const std::string& key) { return "<" + key + ">"; });
    struct Case {
        double seconds;
        const char* text;     // stringWithTimeIntervalSince1970
        const char* weekday;  // zm_weekdayStringFromDate
    } cases[] = {
        {-28800, "1970-01-01 00:00:00", "<SchedulMeetingThursday>"},  // local midnight, UTC+8
        {-28800.5, "1969-12-31 23:59:59", "<SchedulMeetingWednesday>"},
        {-28801, "1969-12-31 23:59:59", "<SchedulMeetingWednesday>"},
        {-115200, "1969-12-31 00:00:00", "<SchedulMeetingWednesday>"},
        {0.5, "1970-01-01 08:00:00", "<SchedulMeetingThursday>"},
        {std::nan(""), "", ""},
        {INFINITY, "", ""},
        {-INFINITY, "", ""},
        {1e300, "", ""},
        {-1e300, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZMStringUtils::stringWithTimeIntervalSince1970(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(ZMNSDateTools::zm_weekdayStringFromDate(c.seconds), c.weekday) << c.seconds;
    }
}

}  // namespace
