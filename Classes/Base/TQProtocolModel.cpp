#include "Classes/Base/TQProtocolModel.h"

#include <cctype>
#include <map>
#include <mutex>

using zmplatform::Value;

namespace {

std::mutex& FactoriesLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, TQProtocolModel::DataFactory>& Factories() {
    static std::map<std::string, TQProtocolModel::DataFactory> factories;
    return factories;
}

int64_t IntegerOf(const Value& v) {
    switch (v.type()) {
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Bool:
            return v.type() == Value::Type::Bool ? (v.asBool() ? 1 : 0) : v.asInt();
        case Value::Type::Double: {
            double d = v.asDouble();
            if (!(d > -9.2e18 && d < 9.2e18)) return 0;
            return static_cast<int64_t>(d);
        }
        case Value::Type::Text: {
            // As a text's integer value: blanks, a sign, then the digits up to the first other character.
            const std::string& s = v.asText();
            size_t i = 0;
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            bool negative = false;
            if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
            int64_t n = 0;
            for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
                if (n > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
                n = n * 10 + (s[i] - '0');
            }
            return negative ? -n : n;
        }
        default:
            return 0;
    }
}

bool IsEmptyData(const Value& v) {
    return v.isNull() || (v.type() == Value::Type::Dict && v.asDict().empty()) ||
           (v.type() == Value::Type::Array && v.asArray().empty());
}

}  // namespace

void TQProtocolModel::registerDataClass(const std::string& name, DataFactory factory) {
    std::lock_guard<std::mutex> g(FactoriesLock());
    if (factory) Factories()[name] = std::move(factory);
    else Factories().erase(name);
}

TQProtocolModel TQProtocolModel::initWithString(std::string_view text, const std::string& dataClass) {
    TQProtocolModel model;
    std::optional<Value> parsed = Value::fromJson(text);
    if (!parsed || parsed->type() != Value::Type::Dict) return model;
    const Value::Dict& dict = parsed->asDict();
    if (auto it = dict.find("page"); it != dict.end() && it->second.type() == Value::Type::Text) model.page = it->second.asText();
    if (auto it = dict.find("identity"); it != dict.end() && it->second.type() == Value::Type::Text)
        model.identity = it->second.asText();
    if (auto it = dict.find("type"); it != dict.end()) model.type = IntegerOf(it->second);
    auto it = dict.find("data");
    if (it == dict.end() || IsEmptyData(it->second)) return model;
    if (dataClass.empty()) {
        model.data = it->second;
        return model;
    }
    DataFactory factory;
    {
        std::lock_guard<std::mutex> g(FactoriesLock());
        if (auto f = Factories().find(dataClass); f != Factories().end()) factory = f->second;
    }
    if (factory) model.data = factory(it->second);
    return model;
}

Value TQProtocolModel::toValue() const {
    Value v = Value::Dict();
    if (page) v.set("page", Value(*page));
    if (identity) v.set("identity", Value(*identity));
    v.set("type", Value(type));
    if (data) v.set("data", *data);
    return v;
}

TQProtocolModel TQProtocolModel::fromValue(const Value& value) {
    TQProtocolModel model;
    const Value::Dict& dict = value.asDict();
    if (auto it = dict.find("page"); it != dict.end()) model.page = it->second.asText();
    if (auto it = dict.find("identity"); it != dict.end()) model.identity = it->second.asText();
    if (auto it = dict.find("type"); it != dict.end()) model.type = it->second.asInt();
    if (auto it = dict.find("data"); it != dict.end()) model.data = it->second;
    return model;
}

std::optional<std::string> TQProtocolModel::toJson() const {
    std::optional<std::string> json = toValue().toJson();
    if (!json) return std::nullopt;
    return EscapeLineSeparators(std::move(*json));
}

std::string EscapeLineSeparators(std::string json) {
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (static_cast<unsigned char>(json[i]) == 0xE2 && i + 2 < json.size() && static_cast<unsigned char>(json[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(json[i + 2]) == 0xA8 || static_cast<unsigned char>(json[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += json[i];
    }
    return out;
}
