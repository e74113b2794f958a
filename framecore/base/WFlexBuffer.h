// A growable byte buffer: a capacity, a data length and the bytes, owned by whoever made it.
// Growing replaces the bytes by a new block of exactly the size asked for and keeps nothing of
// the old content (the data length drops to 0 then); the buffer never shrinks. Not locked.
#pragma once

#include <cstdint>

namespace WBASELIB {

class WFlexBuffer {
public:
    // A buffer of size bytes (none for 0). Check GetCapacity(): it is 0 when memory ran out.
    explicit WFlexBuffer(uint32_t size = 0);
    virtual ~WFlexBuffer();
    WFlexBuffer(const WFlexBuffer&) = delete;
    WFlexBuffer& operator=(const WFlexBuffer&) = delete;

    // The bytes; null while the buffer has none.
    virtual uint8_t* GetPtr();
    // The bytes after making sure there are at least size of them; null when memory runs out
    // (the buffer is then as it was).
    virtual uint8_t* GetPtr(uint32_t size);
    // Copies length bytes in (growing first when they do not fit) and sets the data length.
    // False, buffer unchanged, when memory runs out or data is null with a length above 0.
    virtual bool SetData(const void* data, uint32_t length);
    // False, length unchanged, for a length above the capacity.
    virtual bool SetDataLen(uint32_t length);
    virtual uint32_t GetDataLen() const;
    virtual uint32_t GetCapacity() const;
    // Grows to at least size bytes without keeping the content; false when memory runs out.
    virtual bool Resize(uint32_t size);

private:
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint8_t* m_data = nullptr;
};

}  // namespace WBASELIB
