// A property-list value: null, bool, signed or unsigned 64-bit integer, double, text (UTF-8),
// bytes, array, or dictionary with text keys kept in sorted order.
//
// Typed reads never fail: a read of the wrong type gives the neutral value (false, 0, empty
// text, empty container, null). Numbers read across their kinds when the value fits exactly
// (an unsigned 5 reads as the signed 5, a double 3.0 as the integer 3; 2.5 or -1 as unsigned
// read 0); only a bool reads as a bool.
//
// JSON: fromJson reads one JSON text (RFC 8259, any value at the top), refusing invalid
// UTF-8, NaN or infinities, numbers out of double range, nesting deeper than 512 arrays or
// objects, and anything after the value. Integers become signed when they fit, unsigned when
// only that fits, doubles otherwise; a repeated key keeps its last value. toJson writes what
// JSON can hold: nothing for bytes, NaN, infinities, invalid UTF-8 or nesting deeper than
// 512. Doubles are written so that they read back to the same bits (-0.0 included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zmplatform {

class Error;

class Value {
public:
    enum class Type { Null, Bool, Int, UInt, Double, Text, Bytes, Array, Dict };
    using Bytes = std::vector<uint8_t>;
    using Array = std::vector<Value>;
    using Dict = std::map<std::string, Value, std::less<>>;

    static constexpr int kMaxJsonDepth = 512;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_data(b) {}
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I i) {
        if constexpr (std::is_signed_v<I>)
            m_data = static_cast<int64_t>(i);
        else
            m_data = static_cast<uint64_t>(i);
    }
    Value(double d) : m_data(d) {}
    Value(const char* text) : m_data(std::string(text ? text : "")) {}
    Value(std::string_view text) : m_data(std::string(text)) {}
    Value(std::string text) : m_data(std::move(text)) {}
    Value(Bytes bytes) : m_data(std::move(bytes)) {}
    Value(Array array) : m_data(std::move(array)) {}
    Value(Dict dict) : m_data(std::move(dict)) {}

    Type type() const { return static_cast<Type>(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Int || type() == Type::UInt || type() == Type::Double; }

    bool asBool() const;
    int64_t asInt() const;
    uint64_t asUInt() const;
    double asDouble() const;
    const std::string& asText() const;
    const Bytes& asBytes() const;
    const Array& asArray() const;
    const Dict& asDict() const;

    // The member under key of a dictionary; null when missing or not a dictionary.
    const Value& operator[](std::string_view key) const;
    // The element at index of an array; null when out of range or not an array.
    const Value& operator[](size_t index) const;
    const Value* find(std::string_view key) const;
    // Elements of an array or dictionary, bytes of bytes or text; 0 otherwise.
    size_t size() const;

    // Sets a member, turning null into a dictionary first. False (nothing changes) on any
    // other type.
    bool set(std::string key, Value value);
    // Appends an element, turning null into an array first. False on any other type.
    bool append(Value value);

    // Same type and content; integers compare by value across signed and unsigned.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    static std::optional<Value> fromJson(std::string_view json, Error* error = nullptr);
    std::optional<std::string> toJson(bool pretty = false) const;

private:
    std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Bytes, Array, Dict> m_data;
};

}  // namespace zmplatform
