// The day sections of scheduled meetings in UTC+8 on a pinned clock (2026-03-01 00:30 there,
// still the 28th of February in UTC): keys, their order, the headings, and bad entries.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/HomePage/ZMHomePageViewModel.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"

using namespace zmplatform;

namespace {

class ScheduleDays : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_homepage_days", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_tz = old;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        UITestHarness::SetUp();
        WallClock::Pin(1772296200);  // 2026-03-01 00:30 in UTC+8, a Sunday
    }
    void TearDown() override {
        WallClock::Unpin();
        if (m_hadTz) ::setenv("TZ", m_tz.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
        UITestHarness::TearDown();
    }
    static std::shared_ptr<tagScheduleInfoObj> At(int64_t start, const std::string& name) {
        auto m = std::make_shared<tagScheduleInfoObj>();
        m->hopeStartTime = start;
        m->hopeEndTime = start > INT64_MAX - 3600 ? start : start + 3600;
        m->roomName = name;
        return m;
    }
    static std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }
    // The days as "key: names" lines.
    static std::vector<std::string> Lines(const ZMScheduleDays::Days& days) {
        std::vector<std::string> lines;
        for (const auto& day : days) {
            std::string line = day->dateStr.substr(0, 10) + ":";
            for (const auto& m : day->schedulModelArr) line += " " + m->roomName;
            lines.push_back(line);
        }
        return lines;
    }

    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(ScheduleDays, HeadingsForTodayTomorrowAndOtherDays) {
    struct Case {
        const char* key;
        std::string heading;
    } cases[] = {
        {"2026-03-01", "2026-03-01 " + Text("SchedulMeetingSunday") + " (" + Text("SchedulMeetingToday") + ")"},
        {"2026-03-02", "2026-03-02 " + Text("SchedulMeetingMonday") + " (" + Text("SchedulMeetingTomorrow") + ")"},
        {"2026-03-04", "2026-03-04 " + Text("SchedulMeetingWednesday") + " "},
        // Yesterday (today in UTC) is another day.
        {"2026-02-28", "2026-02-28 " + Text("SchedulMeetingSaturday") + " "},
    };
    for (const Case& c : cases) EXPECT_EQ(ZMHomePageViewModel::dealwithDateStr(c.key), c.heading) << c.key;
    EXPECT_EQ(Text("SchedulMeetingWednesday"), "Wednesday");  // the bundle's table is read
}

// Days sorted by their key text (the 9th before the 10th, December before January of the next
// year); the meetings of a day in list order, duplicates kept; a start time that has no date
// left out; an empty list gives no list.
TEST_F(ScheduleDays, GroupsByLocalDayInKeyOrder) {
    ZMScheduleDays::Entries entries = {
        At(1798733400, "new year"),     // 2027-01-01 00:10
        At(1773097200, "tenth"),        // 2026-03-10 07:00
        At(1798596000, "thirtieth"),    // 2026-12-30 10:00
        At(1773028800, "ninth"),        // 2026-03-09 12:00
        At(INT64_MAX, "no date"),
        At(1798731000, "eve"),          // 2026-12-31 23:30 (15:30 UTC)
        At(1773028800, "ninth"),        // the same entry again
        At(1772296200, "early"),        // 2026-03-01 00:30 (still the 28th in UTC)
        At(1773030000, "ninth later"),  // 2026-03-09 12:20
    };
    auto days = ZMHomePageViewModel::dealWithReqeustData(entries);
    ASSERT_TRUE(days);
    EXPECT_EQ(Lines(*days), (std::vector<std::string>{
                                "2026-03-01: early",
                                "2026-03-09: ninth ninth ninth later",
                                "2026-03-10: tenth",
                                "2026-12-30: thirtieth",
                                "2026-12-31: eve",
                                "2027-01-01: new year",
                            }));
    EXPECT_EQ((*days)[0]->dateStr, ZMHomePageViewModel::dealwithDateStr("2026-03-01"));
    EXPECT_FALSE(ZMHomePageViewModel::dealWithReqeustData({}).has_value());
}

TEST_F(ScheduleDays, ErrorFactory) {
    struct Case {
        std::optional<std::string> message;
        uint64_t type;
        std::string text;
    } cases[] = {
        {std::string("Server busy"), 0, "Server busy"},
        {std::nullopt, 1, Text("NetworkFailedMsg")},
    };
    for (const Case& c : cases) {
        const Error e = ZMHomePageViewModel::createErrorInfoWithMessage(c.message, c.type);
        EXPECT_EQ(e.domain(), "MeetingFrontErrorDomain");
        EXPECT_EQ(e.code(), 687);
        EXPECT_EQ(e.localizedDescription(), c.text);
        EXPECT_EQ(ZMError::messageType(e), c.type);
    }
}

}  // namespace
