#include "Classes/Utils/Tools/ZMNSDateTools.h"

#include <cmath>
#include <ctime>

#include "Classes/records/AppShell.h"
#include "platform/dispatch/WallClock.h"

namespace ZMNSDateTools {

namespace {

// The whole second a time falls in is the one at or before it (floor, also before 1970); a
// number that is not finite or lies past what time_t holds names no day.
bool LocalDay(double seconds, std::tm* out) {
    const double whole = std::floor(seconds);
    if (!(whole >= -9.2e18 && whole <= 9.2e18)) return false;
    const std::time_t t = static_cast<std::time_t>(whole);
    return localtime_r(&t, out) != nullptr;
}

}  // namespace

std::string zm_weekdayStringFromDate(double secondsSince1970) {
    static const char* const kKeys[] = {"SchedulMeetingSunday",   "SchedulMeetingMonday", "SchedulMeetingTuesday",
                                        "SchedulMeetingWednesday", "SchedulMeetingThursday", "SchedulMeetingFriday",
                                        "SchedulMeetingSaturday"};
    std::tm day{};
    if (!LocalDay(secondsSince1970, &day) || day.tm_wday < 0 || day.tm_wday > 6)
        return std::string();
    return getCommonStringByKey(kKeys[day.tm_wday]);
}

std::optional<double> parseDate(const std::string& text, const std::string& format) {
    std::tm parts{};
    parts.tm_mday = 1;
    parts.tm_year = 2000 - 1900;
    size_t at = 0;
    for (size_t i = 0; i < format.size();) {
        const char letter = format[i];
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == letter) ++run;
        int* field = nullptr;
        int offset = 0;
        size_t widest = run < 2 ? 2 : run;
        switch (letter) {
        case 'y': field = &parts.tm_year; offset = -1900; widest = 4; break;
        case 'M': field = &parts.tm_mon; offset = -1; break;
        case 'd': field = &parts.tm_mday; break;
        case 'H': field = &parts.tm_hour; break;
        case 'm': field = &parts.tm_min; break;
        case 's': field = &parts.tm_sec; break;
        default:
            if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))
                return std::nullopt;  // a field this reader does not know
            if (at >= text.size() || text[at] != letter)
                return std::nullopt;
            ++at;
            ++i;
            continue;
        }
        size_t digits = 0;
        int value = 0;
        while (digits < widest && at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        *field = value + offset;
        i += run;
    }
    if (at != text.size())
        return std::nullopt;
    const std::tm asked = parts;
    parts.tm_isdst = -1;
    const std::time_t t = std::mktime(&parts);
    // mktime moves day 32 into the next month: such a text names no real date.
    if (t == static_cast<std::time_t>(-1) || parts.tm_mday != asked.tm_mday || parts.tm_mon != asked.tm_mon ||
        parts.tm_year != asked.tm_year || asked.tm_hour > 23 || asked.tm_min > 59 || asked.tm_sec > 60)
        return std::nullopt;
    return static_cast<double>(t);
}

int64_t zm_checkTheDate(const std::string& text, const std::string& format) {
    const std::optional<double> date = parseDate(text, format);
    if (!date)
        return 0;
    std::tm given{}, today{};
    if (!LocalDay(*date, &given) || !LocalDay(zmplatform::WallClock::Now(), &today))
        return 0;
    if (given.tm_year == today.tm_year && given.tm_yday == today.tm_yday)
        return 2;
    // Tomorrow: noon of today plus a day, so that a change of daylight saving does not matter.
    std::tm noon = today;
    noon.tm_hour = 12;
    noon.tm_min = 0;
    noon.tm_sec = 0;
    noon.tm_mday += 1;
    noon.tm_isdst = -1;
    std::mktime(&noon);
    if (given.tm_year == noon.tm_year && given.tm_yday == noon.tm_yday)
        return 3;
    return 0;
}

}  // namespace ZMNSDateTools
