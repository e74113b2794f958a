// The scheduled meetings of the lists, by day: ZMSchedulMeetingModel is one day (its heading and
// that day's meetings in list order), ZMMeetingCellModel a plain record of a cell's three texts.
//
// ZMScheduleDays holds the day grouping both scheduled lists use (the home page's and the room
// list's): a day is the "yyyy-MM-dd" text of a meeting's start in the local time zone; the days
// are sorted by that text; each day's meetings keep their order in the flat list, duplicates
// included. A start time that gives no text (out of the calendar's range) is left out, with a
// log line. The heading is "<key> <weekday> <suffix>", the suffix "(<SchedulMeetingToday>)" or
// "(<SchedulMeetingTomorrow>)" for today and tomorrow (WallClock's day) and empty otherwise, so
// that a heading of another day ends in one space.
//
// Plain data and pure functions; main thread by use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class tagScheduleInfoObj;

class ZMSchedulMeetingModel {
public:
    std::string dateStr;
    int64_t totalCount = 0;  // kept for the record; no list sets it
    std::vector<std::shared_ptr<tagScheduleInfoObj>> schedulModelArr;
};

class ZMMeetingCellModel {
public:
    std::string meetingName;
    std::string meetingTime;
    std::string meetingInviteCode;
};

namespace ZMScheduleDays {

using Entries = std::vector<std::shared_ptr<tagScheduleInfoObj>>;
using Days = std::vector<std::shared_ptr<ZMSchedulMeetingModel>>;

inline constexpr const char* kDateFormat = "yyyy-MM-dd";

// The day sections of entries; nullopt for an empty list (null entries are skipped).
std::optional<Days> group(const Entries& entries);
// The heading of a day key.
std::string label(const std::string& dateKey);

}  // namespace ZMScheduleDays
