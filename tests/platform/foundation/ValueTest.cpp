#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

using zmplatform::Error;
using zmplatform::Value;

namespace {

std::string Nested(int depth, bool arrays) {
    std::string open(depth, arrays ? '[' : '{'), close(depth, arrays ? ']' : '}');
    if (arrays) return open + close;
    std::string text;
    for (int i = 0; i < depth; ++i) text += i + 1 < depth ? "{\"k\":" : "{";
    return text + close;
}

Value NestedValue(int depth) {
    Value v = Value::Array();
    for (int i = 1; i < depth; ++i) v = Value(Value::Array{v});
    return v;
}

// Same value, and doubles with the same bits (so -0.0 is not 0.0).
void ExpectSame(const Value& a, const Value& b) {
    ASSERT_EQ(a.type(), b.type());
    if (a.type() == Value::Type::Double) {
        double x = a.asDouble(), y = b.asDouble();
        EXPECT_EQ(0, std::memcmp(&x, &y, sizeof x)) << x << " vs " << y;
    } else if (a.type() == Value::Type::Array) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ExpectSame(a[i], b[i]);
    } else if (a.type() == Value::Type::Dict) {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [key, member] : a.asDict()) {
            ASSERT_TRUE(b.find(key)) << key;
            ExpectSame(member, b[key]);
        }
    } else {
        EXPECT_TRUE(a == b);
    }
}

struct RoundTrip {
    const char* name;
    Value value;
};

TEST(ValueJson, RoundTripsEveryKindOfValue) {
    const RoundTrip rows[] = {
        {"null", Value()},
        {"bools", Value(Value::Array{true, false})},
        {"uint64 max", Value(std::numeric_limits<uint64_t>::max())},
        {"int64 min", Value(std::numeric_limits<int64_t>::min())},
        {"int64 max", Value(std::numeric_limits<int64_t>::max())},
        {"negative zero", Value(-0.0)},
        {"tenth", Value(0.1)},
        {"largest double", Value(std::numeric_limits<double>::max())},
        {"smallest subnormal", Value(std::numeric_limits<double>::denorm_min())},
        {"integral double", Value(3.0)},
        {"non-ASCII text", Value("Zürich 会议 😀")},
        {"escapes and NUL", Value(std::string("a\"b\\c\n\t\x01\0d", 11))},
        {"non-ASCII keys",
         Value(Value::Dict{{"ключ", Value(1)}, {"会议", Value(Value::Array{true, Value()})}, {"", Value("empty key")}})},
        {"empty containers", Value(Value::Dict{{"a", Value::Array()}, {"d", Value::Dict()}})},
        {"512 deep", NestedValue(512)},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool pretty : {false, true}) {
            std::optional<std::string> json = row.value.toJson(pretty);
            ASSERT_TRUE(json);
            Error error;
            std::optional<Value> back = Value::fromJson(*json, &error);
            ASSERT_TRUE(back) << *json << ": " << error.localizedDescription();
            ExpectSame(row.value, *back);
        }
    }
}

TEST(ValueJson, ReadsNumbersAsTheNarrowestKindAndKeysInOrder) {
    struct Row {
        const char* json;
        Value::Type type;
    };
    const Row rows[] = {
        {"5", Value::Type::Int},
        {"-9223372036854775808", Value::Type::Int},
        {"9223372036854775808", Value::Type::UInt},
        {"18446744073709551615", Value::Type::UInt},
        {"18446744073709551616", Value::Type::Double},
        {"1.0", Value::Type::Double},
        {"-0.0", Value::Type::Double},
        {"\"text\"", Value::Type::Text},
    };
    for (const Row& row : rows) {
        std::optional<Value> v = Value::fromJson(row.json);
        ASSERT_TRUE(v) << row.json;
        EXPECT_EQ(v->type(), row.type) << row.json;
    }
    EXPECT_TRUE(std::signbit(Value::fromJson("-0.0")->asDouble()));
    // Too small for a double: zero, with its sign.
    for (const char* tiny : {"1e-400", "-1e-400", "0.0001e-320", "123e-1000000000000000000000",
                             "-0.005e-9223372036854775808"}) {
        std::optional<Value> zero = Value::fromJson(tiny);
        ASSERT_TRUE(zero) << tiny;
        EXPECT_EQ(zero->asDouble(), 0.0) << tiny;
        EXPECT_EQ(std::signbit(zero->asDouble()), tiny[0] == '-') << tiny;
    }
    // A repeated key keeps its last value; members come out sorted by their UTF-8 bytes.
    std::optional<Value> v = Value::fromJson(R"({"b":1,"a":2,"b":3,"é":4})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->toJson(), R"({"a":2,"b":3,"é":4})");
    EXPECT_EQ(Value(Value::Dict{{"a", Value(1)}}).toJson(true), "{\n  \"a\": 1\n}");
}

TEST(ValueJson, RefusesWhatIsNotJsonWithAParseError) {
    struct Row {
        const char* name;
        std::string json;
    };
    const Row rows[] = {
        {"arrays 513 deep", Nested(513, true)},
        {"objects 513 deep", Nested(513, false)},
        {"invalid byte", "\"\xff\""},
        {"overlong slash", "\"\xc0\xaf\""},
        {"surrogate half", "\"\xed\xa0\x80\""},
        {"cut sequence", "\"\xe4\xbc\""},
        {"invalid key", "{\"\xfe\":1}"},
        {"lone low surrogate escape", "\"a\\ude00\""},
        {"lone high surrogate escape in a key", "{\"\\ud83d\":1}"},
        {"NaN", "NaN"},
        {"NaN member", "{\"x\":NaN}"},
        {"Infinity", "[-Infinity]"},
        {"number too big", "1e400"},
        {"number just past the largest double", "[1.797693134876931348623157e308]"},
        {"long number with a huge exponent", "-9223372000010844674157e308"},
        {"small-looking number that is too large", "0.0001e400"},
        {"trailing comma", "[1,]"},
        {"trailing text", "{\"a\":1} x"},
        {"nothing", ""},
        {"single quotes", "{'a':1}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Error error;
        EXPECT_FALSE(Value::fromJson(row.json, &error));
        EXPECT_EQ(error.domain(), "zm.json");
        EXPECT_FALSE(error.localizedDescription().empty());
        EXPECT_EQ(error.info("offset").type(), Value::Type::UInt);
    }
    Error deep;
    EXPECT_FALSE(Value::fromJson(Nested(513, true), &deep));
    EXPECT_EQ(deep.code(), 1000);
    EXPECT_TRUE(Value::fromJson(Nested(512, true)));
    EXPECT_TRUE(Value::fromJson(Nested(512, false)));
}

TEST(ValueJson, WritesNothingForWhatJsonCannotHold) {
    const std::pair<const char*, Value> rows[] = {
        {"bytes", Value(Value::Bytes{1, 2})},
        {"NaN", Value(std::nan(""))},
        {"infinity inside", Value(Value::Array{Value(1), Value(std::numeric_limits<double>::infinity())})},
        {"invalid UTF-8 text", Value(std::string("\xff"))},
        {"invalid UTF-8 key", Value(Value::Dict{{std::string("\xc0\xaf"), Value(1)}})},
        {"513 deep", NestedValue(513)},
    };
    for (const auto& [name, value] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(value.toJson());
        EXPECT_FALSE(value.toJson(true));
    }
}

TEST(ValueReads, WrongTypesReadNeutralAndNumbersReadAcrossKindsOnlyWhenExact) {
    const Value none, text("5"), yes(true), two(2), big(std::numeric_limits<uint64_t>::max()), minus(-1), half(2.5),
        three(3.0), huge(1e300), list(Value::Array{Value(1)}), dict(Value::Dict{{"k", Value("v")}});
    struct Row {
        const char* name;
        const Value& v;
        bool b;
        int64_t i;
        uint64_t u;
        double d;
    };
    const Row rows[] = {
        {"null", none, false, 0, 0, 0.0},
        {"text", text, false, 0, 0, 0.0},
        {"bool", yes, true, 0, 0, 0.0},
        {"int", two, false, 2, 2, 2.0},
        {"uint64 max", big, false, 0, std::numeric_limits<uint64_t>::max(), 18446744073709551616.0},
        {"negative", minus, false, -1, 0, -1.0},
        {"fraction", half, false, 0, 0, 2.5},
        {"integral double", three, false, 3, 3, 3.0},
        {"huge double", huge, false, 0, 0, 1e300},
        {"array", list, false, 0, 0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.v.asBool(), row.b);
        EXPECT_EQ(row.v.asInt(), row.i);
        EXPECT_EQ(row.v.asUInt(), row.u);
        EXPECT_EQ(row.v.asDouble(), row.d);
    }
    EXPECT_EQ(two.asText(), "");
    EXPECT_TRUE(text.asArray().empty());
    EXPECT_TRUE(list.asDict().empty());
    EXPECT_TRUE(dict.asBytes().empty());
    EXPECT_TRUE(two["k"].isNull());
    EXPECT_TRUE(list[5].isNull());
    EXPECT_TRUE(dict[0].isNull());
    EXPECT_EQ(dict["k"].asText(), "v");
    EXPECT_TRUE(dict["missing"]["deeper"].isNull());
    EXPECT_EQ(list[0].asInt(), 1);
    // Integers of both kinds compare by value.
    EXPECT_TRUE(Value(uint64_t(2)) == two);
    EXPECT_FALSE(Value(uint64_t(1)) == Value(true));
    EXPECT_FALSE(big == minus);

    Value built;
    EXPECT_TRUE(built.set("a", Value(1)));
    EXPECT_FALSE(built.append(Value(2)));  // a dictionary now
    Value items;
    EXPECT_TRUE(items.append(Value("x")));
    EXPECT_FALSE(items.set("a", Value(1)));
    EXPECT_EQ(built.toJson(), R"({"a":1})");
    EXPECT_EQ(items.toJson(), R"(["x"])");
}

TEST(Errors, CarryDomainCodeAndDetails) {
    Error error("ZMDefaultErrorDomain", 666,
                {{Error::kLocalizedDescriptionKey, Value("RequestEntranceConfigFailed")},
                 {"ZMViewControllerMessageTypeKey", Value(2)}});
    EXPECT_EQ(error.localizedDescription(), "RequestEntranceConfigFailed");
    EXPECT_EQ(error.info("ZMViewControllerMessageTypeKey").asUInt(), 2u);
    EXPECT_TRUE(error.info("missing").isNull());
    EXPECT_EQ(Error("zm.test", 7).localizedDescription(), "zm.test error 7");
    EXPECT_TRUE(error == error);
    EXPECT_FALSE(error == Error("ZMDefaultErrorDomain", 666));
}

}  // namespace
