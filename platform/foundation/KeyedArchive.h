// Keyed archives: records of numbers, booleans, texts, bytes, nested records and arrays, each
// value under a key, turned into bytes that a later launch reads back (the stored lists and
// remembered records of the user defaults are such archives).
//
// A KeyedArchiver collects a record's values by key; archivedData() gives its bytes. Any Value
// (Value.h) may be the root of an archive: an array of records is archived as an array of
// dictionaries. A KeyedUnarchiver reads a record back. A missing key reads as 0, false, or
// nothing (an empty optional) for texts, bytes, records and arrays, so a record written by an
// older version reads with its new fields unset.
//
// Bytes: "zmka", a version byte (1), then the root value. Each value is a tag byte followed by
// its content: 0 null, 1 false, 2 true, 3 signed and 4 unsigned 64-bit integer and 5 double
// (8 bytes, little-endian), 6 text and 7 bytes (a length, then the bytes), 8 array (a count,
// then the values), 9 record (a count, then per member a length, the key's bytes, the value).
// Lengths and counts are unsigned LEB128 numbers of at most 10 bytes.
//
// Reading refuses, with an Error of kErrorDomain naming the offset: other leading bytes, a
// later version, truncation, an unknown tag, a count larger than the bytes that remain, a key
// repeated in a record, nesting deeper than kMaxDepth, bytes after the root value. A typed
// read of a key that holds another type gives the neutral value and marks the unarchiver
// failed (error() says which key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

class KeyedArchiver {
public:
    static constexpr uint8_t kVersion = 1;

    void encode(const std::string& key, Value value) { m_record[key] = std::move(value); }
    void encodeRecord(const std::string& key, const KeyedArchiver& record) { m_record[key] = Value(record.m_record); }
    void encodeRecords(const std::string& key, const std::vector<KeyedArchiver>& records);

    const Value::Dict& record() const { return m_record; }
    Value::Bytes archivedData() const { return archive(Value(m_record)); }

    static Value::Bytes archive(const Value& root);

private:
    Value::Dict m_record;
};

class KeyedUnarchiver {
public:
    static constexpr const char* kErrorDomain = "zmplatform.KeyedArchive";
    enum ErrorCode : int64_t { NotAnArchive = 1, UnsupportedVersion, Truncated, Malformed, WrongType };
    static constexpr int kMaxDepth = 64;

    // The root value of an archive; nullopt (and error, when given) for bytes that are not one.
    static std::optional<Value> unarchive(const uint8_t* data, size_t size, Error* error = nullptr);
    static std::optional<Value> unarchive(const Value::Bytes& data, Error* error = nullptr) {
        return unarchive(data.data(), data.size(), error);
    }
    // An unarchiver of an archive whose root is a record; nullopt for anything else.
    static std::optional<KeyedUnarchiver> forData(const Value::Bytes& data, Error* error = nullptr);

    explicit KeyedUnarchiver(Value::Dict record) : m_record(std::move(record)) {}

    bool contains(const std::string& key) const { return m_record.count(key) != 0; }
    bool decodeBool(const std::string& key);
    int64_t decodeInt(const std::string& key);
    uint64_t decodeUInt(const std::string& key);
    double decodeDouble(const std::string& key);
    std::optional<std::string> decodeText(const std::string& key);
    std::optional<Value::Bytes> decodeBytes(const std::string& key);
    std::optional<KeyedUnarchiver> decodeRecord(const std::string& key);
    // The records of an array; nothing when the key is missing or holds anything but records.
    std::optional<std::vector<KeyedUnarchiver>> decodeRecords(const std::string& key);
    std::optional<Value::Array> decodeArray(const std::string& key);

    const Value::Dict& record() const { return m_record; }
    // True once a typed read met a value of another type.
    bool failed() const { return m_failed; }
    const Error& error() const { return m_error; }

private:
    // The value under key when it is of a type accepts() takes; null when missing, and null
    // with the failure noted when it is of another type.
    const Value* lookUp(const std::string& key, bool (*accepts)(const Value&), const char* wanted);

    Value::Dict m_record;
    bool m_failed = false;
    Error m_error;
};

}  // namespace zmplatform
