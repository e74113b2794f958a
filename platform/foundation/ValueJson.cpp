// Value to and from JSON over RapidJSON's event reader and writer.

// reader.h first: RapidJSON's own headers then come by their plain paths, which the fuzz
// build's sanitizer suppressions name.
#include <rapidjson/reader.h>
// (keep)
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

namespace {

constexpr const char* kJsonErrorDomain = "zm.json";
// Beside RapidJSON's own parse error codes.
constexpr int64_t kJsonTooDeep = 1000;
constexpr int64_t kJsonBadText = 1001;
constexpr int64_t kJsonBadNumber = 1002;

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

// Builds the Value of the reader's events; refuses to open a container past the depth limit.
class JsonBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonBuilder> {
public:
    bool Null() { return Add(Value()); }
    bool Bool(bool b) { return Add(Value(b)); }
    // Numbers come as their text (the reader's own conversion of long numbers is unreliable)
    // and are converted here, correctly rounded.
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        const char* end = s + length;
        bool integral = std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
        if (integral) {
            int64_t i = 0;
            auto r = std::from_chars(s, end, i);
            if (r.ec == std::errc() && r.ptr == end) return Add(Value(i));
            uint64_t u = 0;
            r = std::from_chars(s, end, u);
            if (r.ec == std::errc() && r.ptr == end) return Add(Value(u));
        }
        double d = 0;
        auto r = std::from_chars(s, end, d);
        if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return RefuseNumber();
        if (r.ec == std::errc::result_out_of_range) {
            if (!Underflows(s, end)) return RefuseNumber();
            d = *s == '-' ? -0.0 : 0.0;
        }
        return Add(Value(d));
    }
    // The reader checks the bytes of a text, not what its escapes stand for: a lone
    // surrogate such as "\ude00" comes out as bytes that are not UTF-8.
    bool String(const char* s, rapidjson::SizeType length, bool) {
        std::string text(s, length);
        if (!WellFormedUtf8(text)) return Refuse();
        return Add(Value(std::move(text)));
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        m_frames.back().key.assign(s, length);
        return WellFormedUtf8(m_frames.back().key) || Refuse();
    }
    bool StartObject() { return Open(false); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(true); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool tooDeep = false;
    bool badText = false;
    bool badNumber = false;
    Value root;

private:
    bool Refuse() {
        badText = true;
        return false;
    }
    bool RefuseNumber() {
        badNumber = true;
        return false;
    }
    // An out-of-range number is too small (rather than too large) when its first significant
    // digit lies after the point once the exponent is applied.
    static bool Underflows(const char* s, const char* end) {
        const char* e = std::find_if(s, end, [](char c) { return c == 'e' || c == 'E'; });
        int64_t exponent = 0;
        if (e != end) {
            const char* digits = e + 1 != end && e[1] == '+' ? e + 2 : e + 1;
            auto r = std::from_chars(digits, end, exponent);
            if (r.ec == std::errc::result_out_of_range) return e[1] == '-';
            // Far beyond any count of digits the text can hold: the exponent decides alone.
            constexpr int64_t kFar = int64_t{1} << 40;
            if (exponent < -kFar || exponent > kFar) return exponent < 0;
        }
        const char* mantissa = *s == '-' ? s + 1 : s;
        const char* point = std::find(mantissa, e, '.');
        const char* first = std::find_if(mantissa, e, [](char c) { return c != '0' && c != '.'; });
        int64_t magnitude = first < point ? point - first : -(first - point - 1);
        return magnitude + exponent < 0;
    }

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
        case Value::Type::Double: {
            // The shortest text that reads back to the same bits, always with a point or an
            // exponent so that it reads back as a double.
            double d = v.asDouble();
            if (!std::isfinite(d)) return false;
            char text[40];
            auto r = std::to_chars(text, text + sizeof text - 2, d);
            char* end = r.ptr;
            if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
                *end++ = '.';
                *end++ = '0';
            }
            return writer.RawValue(text, static_cast<size_t>(end - text), rapidjson::kNumberType);
        }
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
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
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
        } else if (builder.badNumber) {
            info[Error::kLocalizedDescriptionKey] = Value("a number beyond the range of doubles");
            *error = Error(kJsonErrorDomain, kJsonBadNumber, std::move(info));
        } else if (builder.badText) {
            info[Error::kLocalizedDescriptionKey] = Value("a text that is not UTF-8 (a lone surrogate escape)");
            *error = Error(kJsonErrorDomain, kJsonBadText, std::move(info));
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
