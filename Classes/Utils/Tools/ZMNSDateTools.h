// Weekday names and the today-or-tomorrow test of the schedule lists. Dates are seconds since
// 1970 (zmplatform::WallClock); calendar days are those of the local time zone ($TZ).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ZMNSDateTools {

// The localised weekday name of the date (keys "SchedulMeetingSunday" to
// "SchedulMeetingSaturday", through getCommonStringByKey).
std::string zm_weekdayStringFromDate(double secondsSince1970);

// 2 when the text, read with format, is a time of today, 3 of tomorrow, 0 otherwise (also when
// it does not read). Today is WallClock::Now()'s day.
int64_t zm_checkTheDate(const std::string& text, const std::string& format);

// Reads a local date and time with a format of "yyyy", "MM", "dd", "HH", "mm" and "ss" fields
// (one or more letters each) and literal characters; seconds since 1970, nullopt when the text
// does not match or names no real date.
std::optional<double> parseDate(const std::string& text, const std::string& format);

}  // namespace ZMNSDateTools
