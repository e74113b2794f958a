// Tag-length-value elements and packets, the byte form of the media protocol and of the QoS
// messages. One element on the wire:
//
//   offset 0  1 byte   tag (0..255)
//   offset 1  4 bytes  length of the value, big-endian
//   offset 5  length   value
//
// A packet is its elements in ascending tag order, nothing before, between or after them; a
// packet written here holds each tag once. Typed values: an 8-bit number is 1 byte, a 16-bit
// number 2 bytes big-endian, a text its characters and one zero byte ("" is the single byte 0),
// bytes are copied as they are. Nothing here knows what a tag means.
//
// Neither class locks: a packet is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace avqos_transfer {

// One element. A copying element owns a copy of its value; a reference element points at bytes
// that belong to somebody else, who keeps them alive while the element is used.
class CTlv {
public:
    CTlv(uint8_t tag, uint8_t value);
    // The two bytes of value in memory order (a packet's typed put turns them big-endian first).
    CTlv(uint8_t tag, uint16_t value);
    // The text and its zero byte; a null text is the empty text.
    CTlv(uint8_t tag, const char* text);
    // reference: points at data; otherwise copies length bytes (none for null data or 0 bytes).
    CTlv(uint8_t tag, const void* data, uint32_t length, bool reference);
    ~CTlv();
    CTlv(const CTlv&) = delete;
    CTlv& operator=(const CTlv&) = delete;

    // A reference element points at the new bytes; a copying one copies them, taking a larger
    // buffer only when they do not fit. False, nothing changed, when reference differs from the
    // element's kind, for null data with a length above 0, or when memory runs out.
    bool Update(const void* data, uint32_t length, bool reference);

    uint8_t GetTag() const { return m_tag; }
    uint32_t GetLength() const { return m_length; }
    const uint8_t* GetValue() const { return m_value; }
    bool IsReference() const { return m_reference; }
    // False when a copying element could not get memory for its value.
    bool IsValid() const { return m_valid; }

private:
    friend class CTlvPacket;
    bool Copy(const void* data, uint32_t length);

    uint8_t m_tag;
    uint32_t m_length = 0;
    const uint8_t* m_value = nullptr;
    uint32_t m_capacity = 0;
    bool m_reference;
    bool m_valid = true;
    uint8_t* m_owned = nullptr;
};

// An ordered set of elements, at most one per tag, and its serialised form. The serialised
// buffer belongs to the packet and only grows, so a packet reused for many messages allocates
// only for a message longer than every earlier one.
class CTlvPacket {
public:
    CTlvPacket();
    virtual ~CTlvPacket();
    CTlvPacket(const CTlvPacket&) = delete;
    CTlvPacket& operator=(const CTlvPacket&) = delete;

    // Takes the element (also when it fails) and files it under its tag, replacing an element
    // already there. False, element deleted and packet unchanged, for a null or invalid element
    // or when the packet would pass 4 GiB serialised.
    bool PutValue(CTlv* element);
    bool PutZbUint8(uint8_t tag, uint8_t value);
    bool PutZbUint16(uint8_t tag, uint16_t value);  // stored big-endian
    bool PutString(uint8_t tag, const char* text);
    bool PutBytes(uint8_t tag, const void* data, uint32_t length, bool reference);
    // Updates the element of tag (CTlv::Update); false when the tag is absent, the update fails
    // or the packet would pass 4 GiB serialised.
    bool UpdateBytes(uint8_t tag, const void* data, uint32_t length, bool reference);
    // Drops every element.
    void Clear();

    // Writes every element, lowest tag first, into the serialised buffer. False, buffer as it
    // was, only when memory runs out.
    bool Serialize();
    const uint8_t* GetSerializedBuffer() const { return m_buffer; }
    // The length the next Serialize writes: that of the last one while nothing has changed.
    uint32_t GetSerializedLength() const { return static_cast<uint32_t>(m_length); }

    // Reads the elements of a received message. The packet is emptied first, so no element of
    // an earlier message or put survives; the elements made point into data (nothing is
    // copied), which the caller keeps alive while it reads them. A tag repeated in the message
    // keeps its last value. False, packet left empty, for null data, an element header or value
    // that runs past length, or when memory runs out. An empty message (length 0) is true.
    bool Parse(const uint8_t* data, uint32_t length);

    // Typed reads. Each is false, outputs untouched, when the tag is absent or the value is too
    // short for the type: 1 byte for GetZbUint8, 2 for GetZbUint16 (read big-endian), a zero
    // byte within the value for GetString (the characters before the first zero byte).
    bool GetZbUint8(uint8_t tag, uint8_t& value) const;
    bool GetZbUint16(uint8_t tag, uint16_t& value) const;
    bool GetString(uint8_t tag, std::string& text) const;
    // The value in place, no copy; a value of length 0 may have a null pointer.
    bool GetBytesPtr(uint8_t tag, const uint8_t*& data, uint32_t& length) const;

    const CTlv* Find(uint8_t tag) const { return m_slots[tag]; }
    uint32_t GetElementCount() const;

private:
    static constexpr uint64_t kMaxLength = 0xFFFFFFFFu;
    void Attach(CTlv* element);  // files element in a free slot
    void Detach(uint8_t tag);    // removes and deletes the element of tag
    bool MarkedPresent(uint8_t tag) const { return (m_present[tag >> 6] >> (tag & 63)) & 1u; }

    CTlv* m_slots[256];
    uint64_t m_present[4] = {0, 0, 0, 0};  // one bit per filled slot, to walk the tags in order
    uint64_t m_length = 0;                // serialised length
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    // Reference elements of earlier parses, kept for reuse so a packet parsing message after
    // message allocates nothing.
    CTlv* m_spare[8] = {};
    uint32_t m_spareCount = 0;
};

}  // namespace avqos_transfer
