#include "ZODudu/avqostransfer/TlvPacket.h"

#include <cstring>
#include <new>

#include "framecore/sessionmanager/SessionPacket.h"

namespace avqos_transfer {

using zmsession::GetBE16;
using zmsession::GetBE32;
using zmsession::PutBE32;

namespace {

constexpr uint32_t kHeaderBytes = 5;

}  // namespace

CTlv::CTlv(uint8_t tag, uint8_t value) : m_tag(tag), m_reference(false) { m_valid = Copy(&value, 1); }

CTlv::CTlv(uint8_t tag, uint16_t value) : m_tag(tag), m_reference(false) { m_valid = Copy(&value, 2); }

CTlv::CTlv(uint8_t tag, const char* text) : m_tag(tag), m_reference(false) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text) + 1;
    m_valid = length <= 0xFFFFFFFFu && Copy(text, static_cast<uint32_t>(length));
}

CTlv::CTlv(uint8_t tag, const void* data, uint32_t length, bool reference) : m_tag(tag), m_reference(reference) {
    if (reference) {
        m_value = static_cast<const uint8_t*>(data);
        m_length = data != nullptr ? length : 0;
    } else if (data != nullptr && length > 0) {
        m_valid = Copy(data, length);
    }
}

CTlv::~CTlv() { delete[] m_owned; }

bool CTlv::Copy(const void* data, uint32_t length) {
    if (length > m_capacity) {
        uint8_t* bigger = new (std::nothrow) uint8_t[length];
        if (bigger == nullptr) return false;
        delete[] m_owned;
        m_owned = bigger;
        m_capacity = length;
    }
    if (length > 0) std::memmove(m_owned, data, length);
    m_value = m_owned;
    m_length = length;
    return true;
}

bool CTlv::Update(const void* data, uint32_t length, bool reference) {
    if (reference != m_reference || (data == nullptr && length > 0)) return false;
    if (!reference) return Copy(data, length);
    m_value = static_cast<const uint8_t*>(data);
    m_length = length;
    return true;
}

CTlvPacket::CTlvPacket() {
    for (CTlv*& slot : m_slots) slot = nullptr;
}

CTlvPacket::~CTlvPacket() {
    Clear();
    for (uint32_t i = 0; i < m_spareCount; ++i) delete m_spare[i];
    delete[] m_buffer;
}

void CTlvPacket::Attach(CTlv* element) {
    const uint8_t tag = element->GetTag();
    m_slots[tag] = element;
    m_present[tag >> 6] |= uint64_t(1) << (tag & 63);
    m_length += kHeaderBytes + element->GetLength();
}

void CTlvPacket::Detach(uint8_t tag) {
    CTlv* old = m_slots[tag];
    if (old == nullptr) return;
    m_length -= kHeaderBytes + old->GetLength();
    m_slots[tag] = nullptr;
    m_present[tag >> 6] &= ~(uint64_t(1) << (tag & 63));
    if (old->IsReference() && m_spareCount < sizeof(m_spare) / sizeof(m_spare[0]))
        m_spare[m_spareCount++] = old;
    else
        delete old;
}

bool CTlvPacket::PutValue(CTlv* element) {
    if (element == nullptr) return false;
    const CTlv* old = m_slots[element->GetTag()];
    const uint64_t without = m_length - (old != nullptr ? kHeaderBytes + old->GetLength() : 0);
    if (!element->IsValid() || without + kHeaderBytes + element->GetLength() > kMaxLength) {
        delete element;
        return false;
    }
    Detach(element->GetTag());
    Attach(element);
    return true;
}

bool CTlvPacket::PutZbUint8(uint8_t tag, uint8_t value) { return PutValue(new (std::nothrow) CTlv(tag, value)); }

bool CTlvPacket::PutZbUint16(uint8_t tag, uint16_t value) {
    uint8_t bigEndian[2];
    zmsession::PutBE16(bigEndian, value);
    return PutValue(new (std::nothrow) CTlv(tag, bigEndian, 2, false));
}

bool CTlvPacket::PutString(uint8_t tag, const char* text) { return PutValue(new (std::nothrow) CTlv(tag, text)); }

bool CTlvPacket::PutBytes(uint8_t tag, const void* data, uint32_t length, bool reference) {
    return PutValue(new (std::nothrow) CTlv(tag, data, length, reference));
}

bool CTlvPacket::UpdateBytes(uint8_t tag, const void* data, uint32_t length, bool reference) {
    CTlv* element = m_slots[tag];
    if (element == nullptr) return false;
    const uint64_t old = element->GetLength();
    if (m_length - old + length > kMaxLength || !element->Update(data, length, reference)) return false;
    m_length = m_length - old + element->GetLength();
    return true;
}

void CTlvPacket::Clear() {
    for (int word = 0; word < 4; ++word) {
        while (m_present[word] != 0) Detach(uint8_t(word * 64 + __builtin_ctzll(m_present[word])));
    }
    m_length = 0;
}

uint32_t CTlvPacket::GetElementCount() const {
    uint32_t n = 0;
    for (uint64_t word : m_present) n += uint32_t(__builtin_popcountll(word));
    return n;
}

bool CTlvPacket::Serialize() {
    const uint32_t length = static_cast<uint32_t>(m_length);
    if (length > m_capacity) {
        uint8_t* bigger = new (std::nothrow) uint8_t[length];
        if (bigger == nullptr) return false;
        delete[] m_buffer;
        m_buffer = bigger;
        m_capacity = length;
    }
    uint8_t* out = m_buffer;
    for (int word = 0; word < 4; ++word) {
        for (uint64_t bits = m_present[word]; bits != 0; bits &= bits - 1) {
            const CTlv* e = m_slots[word * 64 + __builtin_ctzll(bits)];
            out[0] = e->GetTag();
            PutBE32(out + 1, e->GetLength());
            if (e->GetLength() > 0) std::memcpy(out + kHeaderBytes, e->GetValue(), e->GetLength());
            out += kHeaderBytes + e->GetLength();
        }
    }
    return true;
}

bool CTlvPacket::Parse(const uint8_t* data, uint32_t length) {
    Clear();
    if (data == nullptr) return false;
    uint32_t pos = 0;
    while (pos < length) {
        const uint32_t left = length - pos;
        if (left < kHeaderBytes || GetBE32(data + pos + 1) > left - kHeaderBytes) {
            Clear();
            return false;
        }
        const uint8_t tag = data[pos];
        const uint32_t valueLength = GetBE32(data + pos + 1);
        const uint8_t* value = data + pos + kHeaderBytes;
        if (CTlv* present = m_slots[tag]) {
            // A repeated tag: the later value wins, and the length follows it.
            m_length = m_length - present->GetLength() + valueLength;
            present->Update(value, valueLength, true);
        } else {
            CTlv* element = nullptr;
            if (m_spareCount > 0) {
                element = m_spare[--m_spareCount];
                element->m_tag = tag;
                element->Update(value, valueLength, true);
            } else {
                element = new (std::nothrow) CTlv(tag, value, valueLength, true);
                if (element == nullptr) {
                    Clear();
                    return false;
                }
            }
            Attach(element);
        }
        pos += kHeaderBytes + valueLength;
    }
    return true;
}

bool CTlvPacket::GetZbUint8(uint8_t tag, uint8_t& value) const {
    const CTlv* e = m_slots[tag];
    if (e == nullptr || e->GetLength() < 1) return false;
    value = e->GetValue()[0];
    return true;
}

bool CTlvPacket::GetZbUint16(uint8_t tag, uint16_t& value) const {
    const CTlv* e = m_slots[tag];
    if (e == nullptr || e->GetLength() < 2) return false;
    value = GetBE16(e->GetValue());
    return true;
}

bool CTlvPacket::GetString(uint8_t tag, std::string& text) const {
    const CTlv* e = m_slots[tag];
    if (e == nullptr || e->GetLength() == 0) return false;
    const void* zero = std::memchr(e->GetValue(), 0, e->GetLength());
    if (zero == nullptr) return false;
    text.assign(reinterpret_cast<const char*>(e->GetValue()), static_cast<const uint8_t*>(zero) - e->GetValue());
    return true;
}

bool CTlvPacket::GetBytesPtr(uint8_t tag, const uint8_t*& data, uint32_t& length) const {
    const CTlv* e = m_slots[tag];
    if (e == nullptr) return false;
    data = e->GetValue();
    length = e->GetLength();
    return true;
}

}  // namespace avqos_transfer
