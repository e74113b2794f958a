#include "analytics/AnalyticsRecords.h"

#include <limits>

namespace analytics {

namespace {

std::string TextOf(const Value& record, const char* key) { return record[key].asText(); }

std::optional<std::string> OptionalTextOf(const Value& record, const char* key) {
    const Value* v = record.find(key);
    if (!v || v->type() != Value::Type::Text)
        return std::nullopt;
    return v->asText();
}

}  // namespace

Value::Dict Event::encode() const {
    return Value::Dict{{"event_id", event_id}, {"label", label},     {"time", time},         {"activity", activity},
                       {"version", version},   {"acc", Value(acc)}, {"deviceId", deviceId}};
}

Event Event::decode(const Value& r) {
    Event e;
    e.event_id = TextOf(r, "event_id");
    e.label = TextOf(r, "label");
    e.time = TextOf(r, "time");
    e.activity = TextOf(r, "activity");
    e.version = TextOf(r, "version");
    int64_t acc = r["acc"].asInt();
    e.acc = acc < std::numeric_limits<int32_t>::min() || acc > std::numeric_limits<int32_t>::max()
                ? 0
                : static_cast<int32_t>(acc);
    e.deviceId = TextOf(r, "deviceId");
    return e;
}

Value::Dict ActivityLog::encode() const {
    return Value::Dict{{"startMils", startMils}, {"endMils", endMils}, {"duration", duration},
                       {"activity", activity},   {"version", version}, {"deviceId", deviceId}};
}

ActivityLog ActivityLog::decode(const Value& r) {
    ActivityLog a;
    a.startMils = TextOf(r, "startMils");
    a.endMils = TextOf(r, "endMils");
    a.duration = TextOf(r, "duration");
    a.activity = TextOf(r, "activity");
    a.version = TextOf(r, "version");
    a.deviceId = TextOf(r, "deviceId");
    return a;
}

Value::Dict ErrorLog::encode() const {
    return Value::Dict{{"stackTrace", stackTrace}, {"time", time},         {"activity", activity},
                       {"appkey", appkey},         {"osVersion", osVersion}, {"deviceId", deviceId},
                       {"version", version}};
}

ErrorLog ErrorLog::decode(const Value& r) {
    ErrorLog e;
    e.stackTrace = TextOf(r, "stackTrace");
    e.time = TextOf(r, "time");
    e.activity = TextOf(r, "activity");
    e.appkey = TextOf(r, "appkey");
    e.osVersion = TextOf(r, "osVersion");
    e.deviceId = TextOf(r, "deviceId");
    e.version = TextOf(r, "version");
    return e;
}

Value::Dict ClientData::encode() const {
    Value::Dict d{{"platform", platform}, {"devicename", devicename}, {"modulename", modulename},
                  {"os_version", os_version}, {"time", time}, {"resolution", resolution},
                  {"deviceId", deviceId}, {"language", language}, {"longitude", longitude},
                  {"latitude", latitude}, {"version", version}, {"network", network}};
    if (userid) d["userid"] = *userid;
    if (mccmnc) d["mccmnc"] = *mccmnc;
    return d;
}

ClientData ClientData::decode(const Value& r) {
    ClientData c;
    c.platform = TextOf(r, "platform");
    c.devicename = TextOf(r, "devicename");
    c.modulename = TextOf(r, "modulename");
    c.os_version = TextOf(r, "os_version");
    c.time = TextOf(r, "time");
    c.resolution = TextOf(r, "resolution");
    c.deviceId = TextOf(r, "deviceId");
    c.language = TextOf(r, "language");
    c.longitude = TextOf(r, "longitude");
    c.latitude = TextOf(r, "latitude");
    c.userid = OptionalTextOf(r, "userid");
    c.mccmnc = OptionalTextOf(r, "mccmnc");
    c.version = TextOf(r, "version");
    c.network = TextOf(r, "network");
    return c;
}

CommonReturn CommonReturn::FromReply(const std::optional<std::string>& reply) {
    CommonReturn ret;
    // No answer of the collector's (a proxy's error page, text that does not decode) is not an
    // acceptance: read as flag 0 it had the record dropped as delivered.
    CommonReturn none;
    none.flag = kNoReplyFlag;
    if (!reply)
        return none;
    std::optional<Value> json = Value::fromJson(*reply);
    if (!json || json->type() != Value::Type::Dict)
        return none;
    const Value& flag = (*json)["flag"];
    if (flag.type() == Value::Type::Int || flag.type() == Value::Type::UInt ||
        (flag.type() == Value::Type::Double && flag.asInt() == flag.asDouble())) {
        int64_t f = flag.asInt();
        if (f >= std::numeric_limits<int32_t>::min() && f <= std::numeric_limits<int32_t>::max())
            ret.flag = static_cast<int32_t>(f);
    }
    if (const Value* msg = json->find("msg"); msg && msg->type() == Value::Type::Text)
        ret.msg = msg->asText();
    return ret;
}

}  // namespace analytics
