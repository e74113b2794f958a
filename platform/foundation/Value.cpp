#include <cmath>
#include <limits>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

namespace {

// The neutral values that wrong-typed reads hand out; never destroyed.
const Value& NullValue() {
    static const Value* value = new Value();
    return *value;
}

template <class T>
const T& Empty() {
    static const T* value = new T();
    return *value;
}

// The integer a double holds exactly, when it lies in [low, high).
template <class I>
bool ExactInteger(double d, I& out) {
    constexpr double low = std::numeric_limits<I>::min() == 0 ? 0.0 : -9223372036854775808.0;
    constexpr double high = std::numeric_limits<I>::min() == 0 ? 18446744073709551616.0 : 9223372036854775808.0;
    if (!(d >= low && d < high) || std::trunc(d) != d) return false;
    out = static_cast<I>(d);
    return true;
}

}  // namespace

bool Value::asBool() const {
    const bool* b = std::get_if<bool>(&m_data);
    return b && *b;
}

int64_t Value::asInt() const {
    switch (type()) {
        case Type::Int:
            return std::get<int64_t>(m_data);
        case Type::UInt: {
            uint64_t u = std::get<uint64_t>(m_data);
            return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u) : 0;
        }
        case Type::Double: {
            int64_t i = 0;
            return ExactInteger(std::get<double>(m_data), i) ? i : 0;
        }
        default:
            return 0;
    }
}

uint64_t Value::asUInt() const {
    switch (type()) {
        case Type::UInt:
            return std::get<uint64_t>(m_data);
        case Type::Int: {
            int64_t i = std::get<int64_t>(m_data);
            return i >= 0 ? static_cast<uint64_t>(i) : 0;
        }
        case Type::Double: {
            uint64_t u = 0;
            return ExactInteger(std::get<double>(m_data), u) ? u : 0;
        }
        default:
            return 0;
    }
}

double Value::asDouble() const {
    switch (type()) {
        case Type::Double:
            return std::get<double>(m_data);
        case Type::Int:
            return static_cast<double>(std::get<int64_t>(m_data));
        case Type::UInt:
            return static_cast<double>(std::get<uint64_t>(m_data));
        default:
            return 0.0;
    }
}

const std::string& Value::asText() const {
    const std::string* s = std::get_if<std::string>(&m_data);
    return s ? *s : Empty<std::string>();
}

const Value::Bytes& Value::asBytes() const {
    const Bytes* b = std::get_if<Bytes>(&m_data);
    return b ? *b : Empty<Bytes>();
}

const Value::Array& Value::asArray() const {
    const Array* a = std::get_if<Array>(&m_data);
    return a ? *a : Empty<Array>();
}

const Value::Dict& Value::asDict() const {
    const Dict* d = std::get_if<Dict>(&m_data);
    return d ? *d : Empty<Dict>();
}

const Value* Value::find(std::string_view key) const {
    const Dict* d = std::get_if<Dict>(&m_data);
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : NullValue();
}

const Value& Value::operator[](size_t index) const {
    const Array* a = std::get_if<Array>(&m_data);
    return a && index < a->size() ? (*a)[index] : NullValue();
}

size_t Value::size() const {
    switch (type()) {
        case Type::Text:
            return std::get<std::string>(m_data).size();
        case Type::Bytes:
            return std::get<Bytes>(m_data).size();
        case Type::Array:
            return std::get<Array>(m_data).size();
        case Type::Dict:
            return std::get<Dict>(m_data).size();
        default:
            return 0;
    }
}

bool Value::set(std::string key, Value value) {
    if (isNull()) m_data = Dict();
    Dict* d = std::get_if<Dict>(&m_data);
    if (!d) return false;
    d->insert_or_assign(std::move(key), std::move(value));
    return true;
}

bool Value::append(Value value) {
    if (isNull()) m_data = Array();
    Array* a = std::get_if<Array>(&m_data);
    if (!a) return false;
    a->push_back(std::move(value));
    return true;
}

bool Value::operator==(const Value& other) const {
    Type a = type(), b = other.type();
    if ((a == Type::Int && b == Type::UInt) || (a == Type::UInt && b == Type::Int)) {
        const Value& s = a == Type::Int ? *this : other;
        const Value& u = a == Type::Int ? other : *this;
        int64_t i = std::get<int64_t>(s.m_data);
        return i >= 0 && static_cast<uint64_t>(i) == std::get<uint64_t>(u.m_data);
    }
    return m_data == other.m_data;
}

const Value& Error::info(std::string_view key) const {
    auto it = m_userInfo.find(key);
    return it == m_userInfo.end() ? NullValue() : it->second;
}

std::string Error::localizedDescription() const {
    auto it = m_userInfo.find(kLocalizedDescriptionKey);
    if (it != m_userInfo.end() && it->second.type() == Value::Type::Text) return it->second.asText();
    return m_domain + " error " + std::to_string(m_code);
}

}  // namespace zmplatform
