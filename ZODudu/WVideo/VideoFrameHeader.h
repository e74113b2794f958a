// The header in front of every encoded video frame: one 64-bit word stored little-endian in the
// frame's first 8 bytes, followed by E extension bytes (0 to 7); the codec's bit stream starts at
// byte 8 + E.
//
//   bits 0-3   codec id            bit 4      key frame        bit 5   marker (always 1)
//   bits 8-19  width / 8           bits 20-31 height / 8
//   bits 32-58 time stamp (ms modulo 2^27, the same for every layer of one picture)
//   bits 59-60 reserved            bits 61-63 E, the extension length
//
// The extension area holds items, each led by one byte: bits 5-7 its length including that byte
// (1 to 7), bits 0-4 its type. Type 0, 5 bytes long (lead byte 0xA0), is the SVC information: a
// little-endian 32-bit word (VideoFrameExtSvcInfo). No other type is defined.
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

    // Header of spatial layer `layer` of one encoder output, written at out; returns its length.
    // Layer 0 (the base) carries the encoder's key-frame result and the SVC item `svc`: 13 bytes.
    // Every other layer has no key flag and no extension: 8 bytes. width and height are the
    // layer's own; timeStamp is taken modulo 2^27.
    static size_t WriteEncoderLayer(uint8_t* out, unsigned codecId, bool keyFrame, unsigned layer, uint32_t width,
                                    uint32_t height, uint32_t timeStamp, uint32_t svcWord);
    // Header of an already-coded frame passed through (codec 3 for H.264, 9 for H.265): 8 bytes.
    static size_t WritePassthrough(uint8_t* out, unsigned codecId, bool keyFrame, uint32_t width, uint32_t height,
                                   uint32_t timeStamp);

private:
    void Put(unsigned shift, unsigned bits, uint64_t v) {
        const uint64_t mask = ((uint64_t(1) << bits) - 1) << shift;
        word = (word & ~mask) | ((v << shift) & mask);
    }
};

// The SVC information item's word: bits 0-3 temporal layers, 4-7 spatial layers, 8-19 width / 8
// and 20-31 height / 8 of the top (largest) spatial layer.
struct VideoFrameExtSvcInfo {
    static constexpr uint8_t kItemType = 0;
    static constexpr size_t kItemSize = 5;  // lead byte and word

    uint32_t word = 0;

    static uint32_t Make(unsigned temporalLayers, unsigned spatialLayers, uint32_t topWidth, uint32_t topHeight) {
        return (temporalLayers & 0xF) | (spatialLayers & 0xF) << 4 | ((topWidth / 8) & 0xFFF) << 8 |
               ((topHeight / 8) & 0xFFF) << 20;
    }
    unsigned TemporalLayers() const { return word & 0xF; }
    unsigned SpatialLayers() const { return (word >> 4) & 0xF; }
    unsigned WidthDiv8() const { return (word >> 8) & 0xFFF; }
    unsigned HeightDiv8() const { return (word >> 20) & 0xFFF; }
};

// What a reader takes from one encoded frame.
struct VideoFrameInfo {
    unsigned codecId = 0;
    bool keyFrame = false;
    uint32_t timeStamp = 0;
    // The SVC item's top-layer size when the frame has one, else the word's (fields times 8).
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasSvcInfo = false;
    unsigned temporalLayers = 1;  // the SVC item's counts, else 1 and 1
    unsigned spatialLayers = 1;
    // The extension walk stopped at a bad item (length 0, running past the extension area, or an
    // SVC item too short for its word or with a zero size); the frame is then one layer. The
    // offset and lead byte of that item.
    bool badItem = false;
    size_t badItemOffset = 0;
    uint8_t badItemByte = 0;
    size_t payloadOffset = 0;  // 8 + the extension length
    size_t payloadLength = 0;
};

// Reads the header and extension of the frame at data. False (and info untouched) for a frame
// under 8 bytes, a zero width or height field, or an extension running past the frame's end.
bool ReadVideoFrame(const uint8_t* data, size_t length, VideoFrameInfo* info);
