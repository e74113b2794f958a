#include "Classes/MeetingFront/RoomList/ZMSchedulMeetingModel.h"

#include <algorithm>
#include <map>

#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Tools/ZMNSDateTools.h"
#include "Classes/records/WebRecords.h"
#include "platform/Console.h"

std::optional<ZMScheduleDays::Days> ZMScheduleDays::group(const Entries& entries) {
    if (entries.empty()) return std::nullopt;
    std::vector<std::string> keys(entries.size());
    std::vector<std::string> distinct;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        keys[i] = GlobalMethods::timestampToString(entries[i]->hopeStartTime, kDateFormat);
        if (keys[i].empty()) {
            zmplatform::ConsoleWrite("schedules: a meeting of room " + std::to_string(entries[i]->roomId) +
                         " starts at a time that has no date (" + std::to_string(entries[i]->hopeStartTime) +
                         "); left out");
            continue;
        }
        distinct.push_back(keys[i]);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    Days days;
    std::map<std::string, size_t> at;
    for (const std::string& key : distinct) {
        at[key] = days.size();
        auto day = std::make_shared<ZMSchedulMeetingModel>();
        day->dateStr = label(key);
        days.push_back(std::move(day));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (keys[i].empty()) continue;
        days[at[keys[i]]]->schedulModelArr.push_back(entries[i]);
    }
    return days;
}

std::string ZMScheduleDays::label(const std::string& dateKey) {
    const std::optional<double> date = ZMNSDateTools::parseDate(dateKey, kDateFormat);
    const std::string weekday = date ? ZMNSDateTools::zm_weekdayStringFromDate(*date) : std::string();
    std::string suffix;
    switch (ZMNSDateTools::zm_checkTheDate(dateKey, kDateFormat)) {
        case 2: suffix = "(" + ZMCommonString::getCommonStringByKey("SchedulMeetingToday") + ")"; break;
        case 3: suffix = "(" + ZMCommonString::getCommonStringByKey("SchedulMeetingTomorrow") + ")"; break;
        default: break;
    }
    return dateKey + " " + weekday + " " + suffix;
}
