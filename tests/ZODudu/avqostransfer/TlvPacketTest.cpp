#include "ZODudu/avqostransfer/TlvPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TlvBytes.h"

using avqos_transfer::CTlv;
using avqos_transfer::CTlvPacket;
using qostest::Bytes;
using qostest::Concat;
using qostest::Element;

namespace {

Bytes Serialized(CTlvPacket& p) {
    EXPECT_TRUE(p.Serialize());
    return Bytes(p.GetSerializedBuffer(), p.GetSerializedBuffer() + p.GetSerializedLength());
}

}  // namespace

TEST(TlvPacket, EachKindOfValueHasItsBytes) {
    const uint8_t raw[] = {1, 2, 3};
    struct Case {
        const char* name;
        std::function<bool(CTlvPacket&)> put;
        Bytes value;
    };
    const Case cases[] = {
        {"u8", [](CTlvPacket& p) { return p.PutZbUint8(7, 0xAB); }, {0xAB}},
        {"u16 big-endian", [](CTlvPacket& p) { return p.PutZbUint16(7, 0x1234); }, {0x12, 0x34}},
        {"text", [](CTlvPacket& p) { return p.PutString(7, "ab"); }, {0x61, 0x62, 0x00}},
        {"empty text", [](CTlvPacket& p) { return p.PutString(7, ""); }, {0x00}},
        {"null text", [](CTlvPacket& p) { return p.PutString(7, nullptr); }, {0x00}},
        {"copied bytes", [&](CTlvPacket& p) { return p.PutBytes(7, raw, 3, false); }, {1, 2, 3}},
        {"referenced bytes", [&](CTlvPacket& p) { return p.PutBytes(7, raw, 3, true); }, {1, 2, 3}},
        {"empty reference", [](CTlvPacket& p) { return p.PutBytes(7, nullptr, 0, true); }, {}},
        {"empty copy", [](CTlvPacket& p) { return p.PutBytes(7, nullptr, 0, false); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTlvPacket p;
        ASSERT_TRUE(c.put(p));
        EXPECT_EQ(p.GetSerializedLength(), 5u + c.value.size());
        EXPECT_EQ(Serialized(p), Element(7, c.value));
    }
}

TEST(TlvPacket, SerialisesInTagOrderAndKeepsTheLastPutOfATag) {
    CTlvPacket p;
    p.PutZbUint8(31, 3);
    p.PutZbUint8(10, 1);
    p.PutZbUint8(20, 2);
    EXPECT_EQ(Serialized(p), Concat({Element(10, {1}), Element(20, {2}), Element(31, {3})}));

    p.PutString(20, "longer");
    p.PutZbUint8(255, 9);
    p.PutZbUint8(0, 8);
    const Bytes expected =
        Concat({Element(0, {8}), Element(10, {1}), Element(20, {'l', 'o', 'n', 'g', 'e', 'r', 0}), Element(31, {3}),
                Element(255, {9})});
    EXPECT_EQ(p.GetSerializedLength(), expected.size());  // the replaced element counts once
    EXPECT_EQ(Serialized(p), expected);
    EXPECT_EQ(p.GetElementCount(), 5u);

    EXPECT_FALSE(p.PutValue(nullptr));
    ASSERT_TRUE(p.PutValue(new CTlv(20, uint8_t(5))));
    EXPECT_EQ(Serialized(p)[12 + 5], 5);  // after the elements of tags 0 and 10
}

TEST(TlvPacket, UpdatesKeepTheKindAndTheLengthFollows) {
    const uint8_t first[] = {1, 2, 3, 4};
    const uint8_t second[] = {9, 8};
    CTlvPacket p;
    p.PutBytes(30, first, 4, true);
    p.PutBytes(31, first, 4, false);
    EXPECT_EQ(p.GetSerializedLength(), 18u);

    // A reference element cannot become a copying one, nor the other way round.
    EXPECT_FALSE(p.UpdateBytes(30, second, 2, false));
    EXPECT_FALSE(p.UpdateBytes(31, second, 2, true));
    EXPECT_FALSE(p.UpdateBytes(32, second, 2, true));  // absent
    EXPECT_FALSE(p.UpdateBytes(30, nullptr, 2, true));
    EXPECT_EQ(p.GetSerializedLength(), 18u);
    EXPECT_EQ(Serialized(p), Concat({Element(30, {1, 2, 3, 4}), Element(31, {1, 2, 3, 4})}));

    ASSERT_TRUE(p.UpdateBytes(30, second, 2, true));
    ASSERT_TRUE(p.UpdateBytes(31, second, 2, false));
    EXPECT_EQ(p.GetSerializedLength(), 14u);
    const uint8_t* where = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(p.GetBytesPtr(30, where, length));
    EXPECT_EQ(where, second);  // a reference, no copy
    ASSERT_TRUE(p.GetBytesPtr(31, where, length));
    EXPECT_NE(where, second);
    EXPECT_EQ(Serialized(p), Concat({Element(30, {9, 8}), Element(31, {9, 8})}));

    // A copying element keeps its buffer while the value fits.
    const uint8_t* buffer = where;
    ASSERT_TRUE(p.UpdateBytes(31, first, 3, false));
    ASSERT_TRUE(p.GetBytesPtr(31, where, length));
    EXPECT_EQ(where, buffer);
    EXPECT_EQ(length, 3u);
}

TEST(TlvPacket, TheSerialisedBufferIsReusedAndGrowsOnlyForALongerMessage) {
    std::vector<uint8_t> unit(1000, 0x55);
    CTlvPacket p;
    p.PutZbUint8(10, 20);
    p.PutBytes(30, unit.data(), 1000, true);
    ASSERT_TRUE(p.Serialize());
    const uint8_t* buffer = p.GetSerializedBuffer();
    p.UpdateBytes(30, unit.data(), 10, true);
    ASSERT_TRUE(p.Serialize());
    EXPECT_EQ(p.GetSerializedBuffer(), buffer);
    EXPECT_EQ(p.GetSerializedLength(), 21u);
    unit.resize(2000, 0x66);
    p.UpdateBytes(30, unit.data(), 2000, true);
    EXPECT_EQ(Serialized(p).size(), 2011u);
    EXPECT_EQ(p.GetSerializedBuffer()[2010], 0x66);
}

TEST(TlvPacket, ParseReadsBackEveryTypedValueInPlace) {
    const uint8_t raw[] = {0xDE, 0xAD};
    CTlvPacket out;
    out.PutZbUint8(10, 12);
    out.PutZbUint16(11, 0x1234);
    out.PutString(20, "stream");
    out.PutString(21, "");
    out.PutBytes(30, raw, 2, true);
    out.PutBytes(40, nullptr, 0, true);
    const Bytes wire = Serialized(out);

    CTlvPacket in;
    ASSERT_TRUE(in.Parse(wire.data(), static_cast<uint32_t>(wire.size())));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    std::string text, empty = "x";
    const uint8_t* data = nullptr;
    uint32_t length = 99;
    EXPECT_TRUE(in.GetZbUint8(10, u8));
    EXPECT_EQ(u8, 12);
    EXPECT_TRUE(in.GetZbUint16(11, u16));
    EXPECT_EQ(u16, 0x1234);
    EXPECT_TRUE(in.GetString(20, text));
    EXPECT_EQ(text, "stream");
    EXPECT_TRUE(in.GetString(21, empty));
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(in.GetBytesPtr(30, data, length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(data, wire.data() + wire.size() - 5 - 2);  // points into the input
    EXPECT_TRUE(in.GetBytesPtr(40, data, length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(in.GetZbUint8(12, u8));  // absent
    EXPECT_EQ(in.GetSerializedLength(), wire.size());
    EXPECT_EQ(Serialized(in), wire);

    CTlvPacket none;
    const uint8_t nothing = 0;
    EXPECT_TRUE(none.Parse(&nothing, 0));
    EXPECT_EQ(none.GetElementCount(), 0u);
    EXPECT_FALSE(none.Parse(nullptr, 0));
    EXPECT_FALSE(none.Parse(nullptr, 5));
}

TEST(TlvPacket, ARepeatedTagInAMessageKeepsItsLastValueAndItsLength) {
    const Bytes wire = Concat({Element(30, {1}), Element(10, {20}), Element(30, {2, 3, 4, 5})});
    CTlvPacket p;
    ASSERT_TRUE(p.Parse(wire.data(), static_cast<uint32_t>(wire.size())));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(p.GetBytesPtr(30, data, length));
    EXPECT_EQ(data, wire.data() + 12 + 5);
    EXPECT_EQ(length, 4u);
    // Serialising what was parsed writes exactly the elements kept: the length must follow the
    // later value, or the buffer would be sized for the first one.
    const Bytes expected = Concat({Element(10, {20}), Element(30, {2, 3, 4, 5})});
    EXPECT_EQ(p.GetSerializedLength(), expected.size());
    EXPECT_EQ(Serialized(p), expected);
}

TEST(TlvPacket, AReusedPacketKeepsNothingOfAnEarlierMessage) {
    CTlvPacket p;
    p.PutBytes(31, "put", 3, false);
    auto first = std::make_unique<Bytes>(Concat({Element(10, {20}), Element(30, {7, 7, 7})}));
    ASSERT_TRUE(p.Parse(first->data(), static_cast<uint32_t>(first->size())));
    EXPECT_EQ(p.Find(31), nullptr);  // the put element went with the parse
    first.reset();                   // the first message's memory is gone

    const Bytes second = Element(10, {21});
    ASSERT_TRUE(p.Parse(second.data(), static_cast<uint32_t>(second.size())));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(p.GetBytesPtr(30, data, length));
    uint8_t type = 0;
    EXPECT_TRUE(p.GetZbUint8(10, type));
    EXPECT_EQ(type, 21);
    EXPECT_EQ(Serialized(p), second);
}

TEST(TlvPacket, InputThatRunsPastItsEndIsRefusedWhole) {
    const Bytes good = Element(10, {20});
    struct Case {
        const char* name;
        Bytes wire;
    };
    const Case cases[] = {
        {"one byte", {10}},
        {"header cut after the tag", {10, 0, 0}},
        {"header cut before the last length byte", {10, 0, 0, 0}},
        {"value one byte short", {30, 0, 0, 0, 3, 1, 2}},
        {"good element then a cut header", Concat({good, {30, 0}})},
        {"good element then a value past the end", Concat({good, {30, 0, 0, 0, 9, 1}})},
        {"length that would wrap the position", Concat({good, {30, 0xFF, 0xFF, 0xFF, 0xFB, 1, 2, 3, 4, 5}})},
        {"largest length", {30, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTlvPacket p;
        p.PutZbUint8(99, 1);
        // An exactly sized heap copy: a read past its end is caught by AddressSanitizer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.wire.size()]);
        std::memcpy(exact.get(), c.wire.data(), c.wire.size());
        EXPECT_FALSE(p.Parse(exact.get(), static_cast<uint32_t>(c.wire.size())));
        EXPECT_EQ(p.GetElementCount(), 0u);
        EXPECT_EQ(p.GetSerializedLength(), 0u);
        uint8_t type = 0;
        EXPECT_FALSE(p.GetZbUint8(10, type));
    }
}

TEST(TlvPacket, TypedReadsOfValuesTooShortReadNothing) {
    const Bytes wire = Concat({Element(1, {}), Element(2, {0x12}), Element(4, {}), Element(3, {'a', 'b'})});
    std::unique_ptr<uint8_t[]> exact(new uint8_t[wire.size()]);
    std::memcpy(exact.get(), wire.data(), wire.size());
    CTlvPacket p;
    ASSERT_TRUE(p.Parse(exact.get(), static_cast<uint32_t>(wire.size())));
    uint8_t u8 = 0x77;
    uint16_t u16 = 0x7777;
    std::string text = "kept";
    EXPECT_FALSE(p.GetZbUint8(1, u8));      // length 0
    EXPECT_FALSE(p.GetZbUint16(2, u16));    // length 1
    EXPECT_FALSE(p.GetString(3, text));     // no zero byte, at the very end of the input
    EXPECT_FALSE(p.GetString(4, text));     // length 0
    EXPECT_EQ(u8, 0x77);
    EXPECT_EQ(u16, 0x7777);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(p.GetZbUint8(2, u8));       // longer values read their first bytes
    EXPECT_EQ(u8, 0x12);
}
