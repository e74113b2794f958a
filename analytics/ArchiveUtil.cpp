#include "analytics/ArchiveUtil.h"

#include "analytics/AnalyticsRecords.h"
#include "analytics/CommonUtil.h"
#include "platform/Console.h"
#include "platform/foundation/KeyedArchive.h"

namespace analytics {

std::recursive_mutex& StoredLists::Mutex() {
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

Value::Array StoredLists::read(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Value stored = Defaults().value(key);
    if (stored.isNull())
        return {};
    if (stored.type() == Value::Type::Bytes) {
        auto list = zmplatform::KeyedUnarchiver::unarchive(stored.asBytes());
        if (list && list->type() == Value::Type::Array)
            return list->asArray();
    }
    zmplatform::ConsoleWrite("analytics: stored list " + key + " is not a list of records; it reads as empty");
    return {};
}

void StoredLists::write(const std::string& key, const Value::Array& records) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (records.empty())
        Defaults().remove(key);
    else
        Defaults().set(key, zmplatform::KeyedArchiver::archive(Value(records)));
    Defaults().synchronize();
}

void StoredLists::append(const std::string& key, Value::Dict record) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Value::Array records = read(key);
    records.push_back(Value(std::move(record)));
    if (records.size() > kMaxRecords) {
        size_t drop = records.size() - kMaxRecords;
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(drop));
        zmplatform::ConsoleWrite("analytics: stored list " + key + " holds " + std::to_string(kMaxRecords) +
                                 " records; the oldest was dropped");
    }
    write(key, records);
}

void StoredLists::removeRecords(const std::string& key, const Value::Array& sent) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Value::Array records = read(key);
    for (const Value& s : sent) {
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (*it == s) {
                records.erase(it);
                break;
            }
        }
    }
    write(key, records);
}

namespace {

// A member's text; empty for a missing member or one of another type (a null object).
std::string Text(const Value& r, const char* key) { return r[key].asText(); }

}  // namespace

Value::Array ArchiveUtil::EventRequests(const Value::Array& records, const std::string& appKey) {
    Value::Array out;
    for (const Value& r : records) {
        Event e = Event::decode(r);
        out.push_back(Value(Value::Dict{{"event_code", e.event_id}, {"time", e.time}, {"activity", e.activity},
                                        {"label", e.label}, {"acc", Value(e.acc)}, {"appkey", appKey},
                                        {"version", e.version}, {"deviceId", e.deviceId}}));
    }
    return out;
}

Value::Array ArchiveUtil::ActivityRequests(const Value::Array& records, const std::string& appKey) {
    Value::Array out;
    for (const Value& r : records) {
        ActivityLog a = ActivityLog::decode(r);
        out.push_back(Value(Value::Dict{{"start_millis", a.startMils}, {"end_millis", a.endMils},
                                        {"duration", a.duration}, {"activities", a.activity},
                                        {"appkey", appKey}, {"version", a.version}}));
    }
    return out;
}

Value::Array ArchiveUtil::ErrorRequests(const Value::Array& records) {
    Value::Array out;
    for (const Value& r : records) {
        ErrorLog e = ErrorLog::decode(r);
        out.push_back(Value(Value::Dict{{"time", e.time}, {"stacktrace", e.stackTrace}, {"version", e.version},
                                        {"os_version", e.osVersion}, {"deviceId", e.deviceId},
                                        {"appkey", e.appkey}, {"activity", e.activity}}));
    }
    return out;
}

Value::Array ArchiveUtil::ClientDataRequests(const Value::Array& records, const std::string& appKey) {
    Value::Array out;
    for (const Value& r : records) {
        Value::Dict d;
        for (const char* key : {"platform", "os_version", "language", "resolution", "deviceId", "userid", "mccmnc",
                                "version", "network", "devicename", "modulename", "time", "longitude", "latitude"})
            d[key] = Text(r, key);
        d["appkey"] = appKey;
        out.push_back(Value(std::move(d)));
    }
    return out;
}

Value::Array ArchiveUtil::getArchiveEvent(const std::string& appKey) const {
    return EventRequests(StoredLists::read(kEventArrayKey), appKey);
}
Value::Array ArchiveUtil::getArchiveActivityLog(const std::string& appKey) const {
    return ActivityRequests(StoredLists::read(kActivityLogKey), appKey);
}
Value::Array ArchiveUtil::getArchiveErrorLog(const std::string&) const {
    return ErrorRequests(StoredLists::read(kErrorLogKey));
}
Value::Array ArchiveUtil::getArchiveClientData(const std::string& appKey) const {
    return ClientDataRequests(StoredLists::read(kClientDataArrayKey), appKey);
}

}  // namespace analytics
