// The records of the analytics agent, each kept in the stored lists of the user defaults as a
// keyed-archive record (coder keys equal to the field names, "acc" a 32-bit integer), and
// the reply record of the collector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace analytics {

using zmplatform::Value;

struct Event {
    std::string event_id;
    std::string time;
    std::string activity;
    std::string label;
    int32_t acc = 1;
    std::string version;
    std::string deviceId;

    Value::Dict encode() const;
    static Event decode(const Value& record);
    bool operator==(const Event&) const = default;
};

struct ActivityLog {
    std::string startMils;
    std::string endMils;
    std::string duration;
    std::string activity;
    std::string version;
    std::string deviceId;

    Value::Dict encode() const;
    static ActivityLog decode(const Value& record);
};

struct ErrorLog {
    std::string stackTrace;
    std::string time;
    std::string activity;
    std::string appkey;
    std::string osVersion;
    std::string deviceId;
    std::string version;

    Value::Dict encode() const;
    static ErrorLog decode(const Value& record);
};

// mccmnc and userid may be absent from a stored record (written by an older version).
struct ClientData {
    std::string platform;
    std::string devicename;
    std::string modulename;
    std::string os_version;
    std::string time;
    std::string resolution;
    std::string deviceId;
    std::string language;
    std::string longitude;
    std::string latitude;
    std::optional<std::string> userid;
    std::optional<std::string> mccmnc;
    std::string version;
    std::string network;

    Value::Dict encode() const;
    static ClientData decode(const Value& record);
};

// A stored position ("qpl_location").
struct Location {
    std::string qpl_latitude;
    std::string qpl_longitude;
};

// The collector's answer: flag 0 and no msg until a reply sets them.
struct CommonReturn {
    // The flag of a reply that is no answer, as a connection that failed.
    static constexpr int32_t kNoReplyFlag = -9;

    int32_t flag = 0;
    std::optional<std::string> msg;

    // A reply text: a JSON object gives its integer "flag" (0 when absent or not an integer)
    // and its text "msg"; anything else (no text, not JSON, not an object) is flag
    // kNoReplyFlag with no "msg", so the record is kept for a later batch.
    static CommonReturn FromReply(const std::optional<std::string>& reply);
};

}  // namespace analytics
