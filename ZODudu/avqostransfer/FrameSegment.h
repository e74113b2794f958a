// The segment header of the frame packer's packets (little-endian). A packet holds the segments
// of one sample; each segment is a header followed by data:
//
//   byte 0     type: 1 first segment of a key-frame sample, 2 first segment of any other sample,
//              3 continuation segment, 4 end of packet
//   byte 1     sequence number: 0 in a first segment, then 1, 2, ... (wrapping after 255)
//   bytes 2-3  bits 0-9 segment length including this header (0 in an end-of-packet header),
//              bits 10-12 temporal id, bits 13-15 dependency id of the sample (0 when not SVC)
//   bytes 4-7  first segments only: the sample's total length, unsigned 32-bit
//
// A first segment's header is 8 bytes, a continuation's and an end-of-packet header 4.
#pragma once

#include <cstdint>

namespace avqos_transfer {

enum FrameSegmentType : uint8_t {
    kSegKeyFirst = 1,
    kSegFirst = 2,
    kSegNext = 3,
    kSegEnd = 4,
};

constexpr int kFirstSegHeader = 8;
constexpr int kNextSegHeader = 4;
constexpr int kEndSegHeader = 4;

struct FrameSegmentHeader {
    uint8_t type = 0;
    uint8_t seq = 0;
    uint16_t length = 0;       // 0 to 1023
    uint8_t temporalId = 0;    // 0 to 7
    uint8_t dependencyId = 0;  // 0 to 7
    uint32_t sampleLength = 0; // first segments only

    static bool IsFirst(uint8_t type) { return type == kSegKeyFirst || type == kSegFirst; }

    // Reads the 4-byte part at p, and the total length when the type is a first segment and
    // 8 bytes are there (p must hold at least 4 bytes).
    static FrameSegmentHeader Read(const uint8_t* p, int available) {
        FrameSegmentHeader h;
        h.type = p[0];
        h.seq = p[1];
        const uint16_t w = uint16_t(p[2] | (p[3] << 8));
        h.length = w & 0x3FF;
        h.temporalId = (w >> 10) & 7;
        h.dependencyId = (w >> 13) & 7;
        if (IsFirst(h.type) && available >= kFirstSegHeader)
            h.sampleLength = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        return h;
    }
    // Writes 8 bytes for a first segment, 4 otherwise; returns how many.
    int Write(uint8_t* p) const {
        const uint16_t w = uint16_t((length & 0x3FF) | (temporalId & 7) << 10 | (dependencyId & 7) << 13);
        p[0] = type;
        p[1] = seq;
        p[2] = uint8_t(w);
        p[3] = uint8_t(w >> 8);
        if (!IsFirst(type)) return kNextSegHeader;
        for (int i = 0; i < 4; ++i) p[4 + i] = uint8_t(sampleLength >> (8 * i));
        return kFirstSegHeader;
    }
};

}  // namespace avqos_transfer
