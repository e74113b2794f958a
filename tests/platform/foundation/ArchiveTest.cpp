#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/KeyedArchive.h"

using zmplatform::Error;
using zmplatform::KeyedArchiver;
using zmplatform::KeyedUnarchiver;
using zmplatform::Value;

namespace {

// A login-server record as the front service keeps it: eleven keys of every kind.
KeyedArchiver LoginServerRecord(int n) {
    KeyedArchiver a;
    a.encode("address", Value("server" + std::to_string(n) + ".example.test"));
    a.encode("port", Value("1089"));
    a.encode("serverType", Value(int64_t(2)));
    a.encode("lastRoomID", Value(uint64_t(18446744073709551615ull)));
    a.encode("lastNickName", Value(std::string("nick\0name", 9)));
    a.encode("lastUserName", Value(""));
    a.encode("lastPwd", Value(Value::Bytes{0, 0xff, 7}));
    a.encode("lastCompanyId", Value(int64_t(-42)));
    a.encode("meetingStep", Value(0.25));
    a.encode("bDefServer", Value(n % 2 == 0));
    KeyedArchiver nested;
    nested.encode("joinValue", Value("123456789"));
    nested.encode("tags", Value(Value::Array{Value(1), Value("two"), Value()}));
    a.encodeRecord("bLoginByURL", nested);
    return a;
}

}  // namespace

TEST(KeyedArchive, ARecordAndAnArrayOfRecordsReadBackKeyByKey) {
    const KeyedArchiver record = LoginServerRecord(0);
    ASSERT_EQ(11u, record.record().size());
    Error error;
    std::optional<KeyedUnarchiver> back = KeyedUnarchiver::forData(record.archivedData(), &error);
    ASSERT_TRUE(back) << error.localizedDescription();
    EXPECT_EQ(record.record(), back->record());
    EXPECT_EQ("server0.example.test", back->decodeText("address").value_or("?"));
    EXPECT_EQ(18446744073709551615ull, back->decodeUInt("lastRoomID"));
    EXPECT_EQ(-42, back->decodeInt("lastCompanyId"));
    EXPECT_EQ(0.25, back->decodeDouble("meetingStep"));
    EXPECT_TRUE(back->decodeBool("bDefServer"));
    EXPECT_EQ((Value::Bytes{0, 0xff, 7}), back->decodeBytes("lastPwd").value_or(Value::Bytes{}));
    EXPECT_EQ("123456789", back->decodeRecord("bLoginByURL")->decodeText("joinValue").value_or("?"));
    EXPECT_FALSE(back->failed());

    KeyedArchiver list;
    list.encodeRecords("servers", {LoginServerRecord(1), LoginServerRecord(2), LoginServerRecord(3)});
    back = KeyedUnarchiver::forData(list.archivedData(), &error);
    ASSERT_TRUE(back);
    std::optional<std::vector<KeyedUnarchiver>> servers = back->decodeRecords("servers");
    ASSERT_TRUE(servers);
    ASSERT_EQ(3u, servers->size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoginServerRecord(i + 1).record(), (*servers)[i].record());

    // An array of records may be the root itself, and archives nest as bytes.
    const Value root(Value::Array{Value(LoginServerRecord(4).record()), Value(list.archivedData())});
    EXPECT_EQ(root, KeyedUnarchiver::unarchive(KeyedArchiver::archive(root)));
}

TEST(KeyedArchive, MissingKeysReadAsZeroOrNothing) {
    KeyedArchiver a;
    a.encode("recordId", Value(42));
    KeyedUnarchiver u = *KeyedUnarchiver::forData(a.archivedData());
    EXPECT_EQ(0, u.decodeInt("joinTime"));
    EXPECT_FALSE(u.decodeBool("joinTime"));
    EXPECT_FALSE(u.decodeText("joinTime").has_value());  // nothing, not an empty text
    EXPECT_FALSE(u.decodeBytes("joinTime").has_value());
    EXPECT_FALSE(u.decodeRecord("joinTime").has_value());
    EXPECT_FALSE(u.decodeArray("joinTime").has_value());
    EXPECT_FALSE(u.failed());
}

TEST(KeyedArchive, AKeyOfAnotherTypeReadsNeutralAndMarksTheUnarchiverFailed) {
    KeyedArchiver a;
    a.encode("text", Value("5"));
    a.encode("number", Value(5));
    a.encode("mixed", Value(Value::Array{Value(Value::Dict{}), Value(1)}));
    struct Case {
        const char* name;
        bool (*read)(KeyedUnarchiver&);
    };
    const Case cases[] = {
        {"int of text", [](KeyedUnarchiver& u) { return u.decodeInt("text") == 0; }},
        {"bool of number", [](KeyedUnarchiver& u) { return !u.decodeBool("number"); }},
        {"text of number", [](KeyedUnarchiver& u) { return !u.decodeText("number"); }},
        {"bytes of text", [](KeyedUnarchiver& u) { return !u.decodeBytes("text"); }},
        {"record of text", [](KeyedUnarchiver& u) { return !u.decodeRecord("text"); }},
        {"records of a mixed array", [](KeyedUnarchiver& u) { return !u.decodeRecords("mixed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedUnarchiver u = *KeyedUnarchiver::forData(a.archivedData());
        EXPECT_TRUE(c.read(u));
        EXPECT_TRUE(u.failed());
        EXPECT_EQ(KeyedUnarchiver::WrongType, u.error().code());
    }
}

TEST(KeyedArchive, BadBytesAreRefusedWithTheReason) {
    KeyedArchiver a;
    a.encode("name", Value("abc"));
    const Value::Bytes good = a.archivedData();
    auto cut = [&](size_t n) { return Value::Bytes(good.begin(), good.begin() + n); };
    auto with = [&](Value::Bytes bytes, size_t at, uint8_t byte) {
        bytes[at] = byte;
        return bytes;
    };
    Value::Bytes trailing = good;
    trailing.push_back(0);
    Value::Bytes deep = {'z', 'm', 'k', 'a', 1};
    for (int i = 0; i < 70; ++i) {
        deep.push_back(8);
        deep.push_back(1);
    }
    deep.push_back(0);
    // A record of two members both named "a".
    const Value::Bytes repeated = {'z', 'm', 'k', 'a', 1, 9, 2, 1, 'a', 0, 1, 'a', 0};
    // An array claiming far more elements than there are bytes.
    const Value::Bytes huge = {'z', 'm', 'k', 'a', 1, 8, 0xff, 0xff, 0xff, 0xff, 0x0f};
    struct Case {
        const char* name;
        Value::Bytes bytes;
        int64_t code;
    };
    const Case cases[] = {
        {"empty", {}, KeyedUnarchiver::NotAnArchive},
        {"other magic", with(good, 0, 'Z'), KeyedUnarchiver::NotAnArchive},
        {"newer version", with(good, 4, 2), KeyedUnarchiver::UnsupportedVersion},
        {"no version", cut(4), KeyedUnarchiver::Truncated},
        {"no value", cut(5), KeyedUnarchiver::Truncated},
        {"cut in a text", cut(good.size() - 1), KeyedUnarchiver::Truncated},
        {"unknown tag", with(good, 5, 0x42), KeyedUnarchiver::Malformed},
        {"trailing bytes", trailing, KeyedUnarchiver::Malformed},
        {"nested too deeply", deep, KeyedUnarchiver::Malformed},
        {"repeated key", repeated, KeyedUnarchiver::Malformed},
        {"count beyond the bytes", huge, KeyedUnarchiver::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchive(c.bytes, &error));
        EXPECT_EQ(KeyedUnarchiver::kErrorDomain, error.domain());
        EXPECT_EQ(c.code, error.code());
        EXPECT_NE(std::string::npos, error.localizedDescription().find("at byte"));
    }
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::forData(KeyedArchiver::archive(Value(1)), &error));
    EXPECT_EQ(KeyedUnarchiver::WrongType, error.code());
}
