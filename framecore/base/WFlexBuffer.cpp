#include "framecore/base/WFlexBuffer.h"

#include <cstring>
#include <new>

namespace WBASELIB {

WFlexBuffer::WFlexBuffer(uint32_t size) { Resize(size); }

WFlexBuffer::~WFlexBuffer() { delete[] m_data; }

uint8_t* WFlexBuffer::GetPtr() { return m_data; }

uint8_t* WFlexBuffer::GetPtr(uint32_t size) { return Resize(size) ? m_data : nullptr; }

bool WFlexBuffer::SetData(const void* data, uint32_t length) {
    if (data == nullptr && length > 0) return false;
    if (!Resize(length)) return false;
    if (length > 0) std::memmove(m_data, data, length);  // data may lie in this buffer
    m_length = length;
    return true;
}

bool WFlexBuffer::SetDataLen(uint32_t length) {
    if (length > m_capacity) return false;
    m_length = length;
    return true;
}

uint32_t WFlexBuffer::GetDataLen() const { return m_length; }

uint32_t WFlexBuffer::GetCapacity() const { return m_capacity; }

bool WFlexBuffer::Resize(uint32_t size) {
    if (size <= m_capacity) return true;
    uint8_t* bytes = new (std::nothrow) uint8_t[size];
    if (bytes == nullptr) return false;
    delete[] m_data;
    m_data = bytes;
    m_capacity = size;
    m_length = 0;
    return true;
}

}  // namespace WBASELIB
