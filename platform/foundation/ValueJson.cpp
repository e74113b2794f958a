// Value to and from JSON over RapidJSON's event reader and writer.

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

namespace {

constexpr const char* kJsonErrorDomain = "zm.json";
constexpr int64_t kJsonTooDeep = 1000;  // beside RapidJSON's own parse error codes

// Builds the Value of the reader's events; refuses to open a container past the depth limit.
class JsonBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonBuilder> {
public:
    bool Null() { return Add(Value()); }
    bool Bool(bool b) { return Add(Value(b)); }
    bool Int(int i) { return Add(Value(i)); }
    bool Uint(unsigned u) { return Add(Value(static_cast<int64_t>(u))); }
    bool Int64(int64_t i) { return Add(Value(i)); }
    bool Uint64(uint64_t u) {
        if (u <= static_cast<uint64_t>(INT64_MAX)) return Add(Value(static_cast<int64_t>(u)));
        return Add(Value(u));
    }
    bool Double(double d) { return Add(Value(d)); }
    bool String(const char* s, rapidjson::SizeType length, bool) { return Add(Value(std::string(s, length))); }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        m_frames.back().key.assign(s, length);
        return true;
    }
    bool StartObject() { return Open(false); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(true); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool tooDeep = false;
    Value root;

private:
    struct Frame {
        Value container;
        std::string key;
    };

    bool Open(bool isArray) {
        if (m_frames.size() >= static_cast<size_t>(Value::kMaxJsonDepth)) {
            tooDeep = true;
            return false;
        }
        m_frames.emplace_back();
        if (isArray)
            m_frames.back().container = Value::Array();
        else
            m_frames.back().container = Value::Dict();
        return true;
    }
    bool Close() {
        Value done = std::move(m_frames.back().container);
        m_frames.pop_back();
        return Add(std::move(done));
    }
    bool Add(Value v) {
        if (m_frames.empty()) {
            root = std::move(v);
            return true;
        }
        Frame& top = m_frames.back();
        if (top.container.type() == Value::Type::Array)
            top.container.append(std::move(v));
        else
            top.container.set(std::move(top.key), std::move(v));
        return true;
    }

    std::vector<Frame> m_frames;
};

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF); the writers below pass bytes through as they are.
bool WellFormedUtf8(const std::string& text) {
    struct Discard {
        void Put(char) {}
    } sink;
    rapidjson::MemoryStream stream(text.data(), text.size());
    while (stream.Tell() < text.size())
        if (!rapidjson::UTF8<>::Validate(stream, sink)) return false;
    return true;
}

template <class Writer>
bool WriteJson(Writer& writer, const Value& v, int depth) {
    switch (v.type()) {
        case Value::Type::Null:
            return writer.Null();
        case Value::Type::Bool:
            return writer.Bool(v.asBool());
        case Value::Type::Int:
            return writer.Int64(v.asInt());
        case Value::Type::UInt:
            return writer.Uint64(v.asUInt());
        case Value::Type::Double:
            if (!std::isfinite(v.asDouble())) return false;
            return writer.Double(v.asDouble());
        case Value::Type::Text:
            if (!WellFormedUtf8(v.asText())) return false;
            return writer.String(v.asText().data(), static_cast<rapidjson::SizeType>(v.asText().size()));
        case Value::Type::Bytes:
            return false;
        case Value::Type::Array:
            if (depth >= Value::kMaxJsonDepth || !writer.StartArray()) return false;
            for (const Value& element : v.asArray())
                if (!WriteJson(writer, element, depth + 1)) return false;
            return writer.EndArray();
        case Value::Type::Dict:
            if (depth >= Value::kMaxJsonDepth || !writer.StartObject()) return false;
            for (const auto& [key, member] : v.asDict()) {
                if (!WellFormedUtf8(key) || !writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()))) return false;
                if (!WriteJson(writer, member, depth + 1)) return false;
            }
            return writer.EndObject();
    }
    return false;
}

}  // namespace

std::optional<Value> Value::fromJson(std::string_view json, Error* error) {
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;
    JsonBuilder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(json.data(), json.size());
    rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    if (result) return std::move(builder.root);
    if (error) {
        Value::Dict info;
        info["offset"] = Value(static_cast<uint64_t>(result.Offset()));
        if (builder.tooDeep) {
            info[Error::kLocalizedDescriptionKey] = Value("nested deeper than 512 arrays or objects");
            *error = Error(kJsonErrorDomain, kJsonTooDeep, std::move(info));
        } else {
            info[Error::kLocalizedDescriptionKey] = Value(rapidjson::GetParseError_En(result.Code()));
            *error = Error(kJsonErrorDomain, static_cast<int64_t>(result.Code()), std::move(info));
        }
    }
    return std::nullopt;
}

std::optional<std::string> Value::toJson(bool pretty) const {
    rapidjson::StringBuffer buffer;
    bool ok = false;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        ok = WriteJson(writer, *this, 0);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        ok = WriteJson(writer, *this, 0);
    }
    if (!ok) return std::nullopt;
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace zmplatform
