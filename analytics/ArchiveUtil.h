// The agent's stored lists ("eventArray", "activityLog", "errorLog", "clientDataArray"): each a
// user-defaults entry holding the keyed archive of an array of records, oldest first, and their
// conversion into the request objects of a batch.
//
// StoredLists serialises every read-change-write of the lists and the crash entries under one
// lock (the agent's store queue), so records appended by concurrent sends are never lost. Each
// list keeps at most kMaxRecords records: an append past it drops the oldest with a log line.
// An entry that is not an archive of a list reads as empty (and is logged).
//
// Thread-safe. Lock: StoredLists::Mutex(); nothing is called out while it is held but the user
// defaults (whose observers must not take it).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace analytics {

using zmplatform::Value;

class StoredLists {
public:
    static constexpr size_t kMaxRecords = 10000;

    static std::recursive_mutex& Mutex();

    static Value::Array read(const std::string& key);
    // Replaces a list (an empty one removes the entry) and flushes.
    static void write(const std::string& key, const Value::Array& records);
    // Appends one record and flushes.
    static void append(const std::string& key, Value::Dict record);
    // Removes one occurrence of each given record from the list (records appended since they
    // were read stay); removes the entry when nothing remains.
    static void removeRecords(const std::string& key, const Value::Array& sent);
};

class ArchiveUtil {
public:
    Value::Array getArchiveEvent(const std::string& appKey) const;
    Value::Array getArchiveActivityLog(const std::string& appKey) const;
    Value::Array getArchiveErrorLog(const std::string& appKey) const;
    Value::Array getArchiveClientData(const std::string& appKey) const;

    // The same conversions of lists already read.
    static Value::Array EventRequests(const Value::Array& records, const std::string& appKey);
    static Value::Array ActivityRequests(const Value::Array& records, const std::string& appKey);
    static Value::Array ErrorRequests(const Value::Array& records);
    static Value::Array ClientDataRequests(const Value::Array& records, const std::string& appKey);
};

}  // namespace analytics
