#include "framecore/framework/LogJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ZbMeeting {

struct LogJson::Impl {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
    Impl() { writer.SetMaxDecimalPlaces(3); }
};

LogJson::LogJson() : m_impl(new Impl) {}
LogJson::~LogJson() = default;

const char* LogJson::ToString() { return m_impl->buffer.GetString(); }
size_t LogJson::Length() const { return m_impl->buffer.GetSize(); }

void LogJson::StartObject() { m_impl->writer.StartObject(); }
void LogJson::EndObject() { m_impl->writer.EndObject(); }

void LogJson::AddString(const char* key, const char* value) {
    m_impl->writer.Key(key ? key : "");
    m_impl->writer.String(value ? value : "");
}

void LogJson::AddInt(const char* key, int64_t value) {
    m_impl->writer.Key(key ? key : "");
    m_impl->writer.Int64(value);
}

void LogJson::AddDouble(const char* key, double value) {
    m_impl->writer.Key(key ? key : "");
    m_impl->writer.Double(value);
}

void LogJson::AddBool(const char* key, bool value) {
    m_impl->writer.Key(key ? key : "");
    m_impl->writer.Bool(value);
}

void LogJson::AddIntArray(const char* key, const int64_t* values, size_t count) {
    m_impl->writer.Key(key ? key : "");
    m_impl->writer.StartArray();
    for (size_t i = 0; values != nullptr && i < count; ++i) m_impl->writer.Int64(values[i]);
    m_impl->writer.EndArray();
}

void LogJson::Clear() {
    m_impl->buffer.Clear();
    m_impl->writer.Reset(m_impl->buffer);
}

}  // namespace ZbMeeting
