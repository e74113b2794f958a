// ZbMeeting::LogJson: builds one JSON text for a log line or a monitoring message. The user
// opens the object, adds members in order, closes it, and reads the text with ToString.
// Real numbers are written with at most 3 decimal places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "framecore/framework/log/ZbLog.h"

namespace ZbMeeting {

class LogJson : public IPrintableObject {
public:
    LogJson();
    ~LogJson() override;
    LogJson(const LogJson&) = delete;
    LogJson& operator=(const LogJson&) = delete;

    // The JSON text written so far.
    const char* ToString() override;
    size_t Length() const;

    void StartObject();
    void EndObject();
    // A member of the object being written; a null value is written as an empty text.
    void AddString(const char* key, const char* value);
    void AddInt(const char* key, int64_t value);
    void AddDouble(const char* key, double value);
    void AddBool(const char* key, bool value);
    // An array of integers, in the order given; a null values pointer writes an empty array.
    void AddIntArray(const char* key, const int64_t* values, size_t count);
    void AddIntArray(const char* key, std::initializer_list<int64_t> values) {
        AddIntArray(key, values.begin(), values.size());
    }
    // Empties the text so the builder can be used again.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ZbMeeting
