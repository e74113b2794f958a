// The header in front of every encoded video frame: one 64-bit word stored little-endian in the
// frame's first 8 bytes, followed by E extension bytes (0 to 7); the codec's bit stream starts at
// byte 8 + E.
//
//   bits 0-3   codec id            bit 4      key frame        bit 5   marker (always 1)
//   bits 8-19  width / 8           bits 20-31 height / 8
//   bits 32-58 time stamp (ms modulo 2^27, the same for every layer of one picture)
//   bits 59-60 reserved            bits 61-63 E, the extension length
#pragma once

#include <cstddef>
#include <cstdint>

struct VideoFrameHeaderV1 {
    static constexpr size_t kSize = 8;
    static constexpr uint32_t kTimeStampMask = (1u << 27) - 1;

    uint64_t word = 0;

    // The header at the start of data; false (and out untouched) when fewer than 8 bytes.
    static bool Read(const uint8_t* data, size_t length, VideoFrameHeaderV1* out) {
        if (data == nullptr || out == nullptr || length < kSize) return false;
        uint64_t w = 0;
        for (size_t i = 0; i < kSize; ++i) w |= uint64_t(data[i]) << (8 * i);
        out->word = w;
        return true;
    }
    void Write(uint8_t* out) const {
        for (size_t i = 0; i < kSize; ++i) out[i] = uint8_t(word >> (8 * i));
    }

    unsigned CodecId() const { return unsigned(word & 0xF); }
    bool KeyFrame() const { return (word >> 4) & 1; }
    bool Marker() const { return (word >> 5) & 1; }
    unsigned WidthDiv8() const { return unsigned(word >> 8) & 0xFFF; }
    unsigned HeightDiv8() const { return unsigned(word >> 20) & 0xFFF; }
    uint32_t TimeStamp() const { return uint32_t(word >> 32) & kTimeStampMask; }
    unsigned ExtLength() const { return unsigned(word >> 61); }
    // Where the codec's bit stream starts.
    size_t PayloadOffset() const { return kSize + ExtLength(); }

    void SetCodecId(unsigned v) { Put(0, 4, v); }
    void SetKeyFrame(bool v) { Put(4, 1, v); }
    void SetMarker(bool v) { Put(5, 1, v); }
    void SetWidthDiv8(unsigned v) { Put(8, 12, v); }
    void SetHeightDiv8(unsigned v) { Put(20, 12, v); }
    void SetTimeStamp(uint32_t ms) { Put(32, 27, ms); }
    void SetExtLength(unsigned v) { Put(61, 3, v); }

private:
    void Put(unsigned shift, unsigned bits, uint64_t v) {
        const uint64_t mask = ((uint64_t(1) << bits) - 1) << shift;
        word = (word & ~mask) | ((v << shift) & mask);
    }
};
