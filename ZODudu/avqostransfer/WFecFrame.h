// The FEC packet: a 16-bit little-endian header, then the payload.
//   bits 0-9    group sequence number, 0 to 1023 (1023 is followed by 0)
//   bit 10      last flag: on the packet with index n - 1, the last of its group
//   bits 11-15  index in the group: 0..k-1 source packets, k..n-1 repair packets
// A source packet carries its payload at its own length (at most L bytes); a repair packet
// carries exactly L bytes, computed over the group's sources each zero-padded to L.
//
// A source packet's history key, also how a NACK item names it: group * 32 + index.
#pragma once

#include <cstdint>

namespace avqos_transfer {

constexpr int kFecHeaderSize = 2;
constexpr uint16_t kFecGroupCount = 1024;

struct FECFRAME {
    uint16_t header;
};

inline uint16_t WFECFrame_GetSeqnum(const FECFRAME& f) { return uint16_t(f.header & 0x3FF); }
inline uint16_t WFECFrame_GetSubSeqnum(const FECFRAME& f) { return uint16_t(f.header >> 11); }
inline bool WFECFrame_IsLastSubSeqnum(const FECFRAME& f) { return (f.header >> 10) & 1; }

inline FECFRAME MakeFecFrame(uint16_t group, uint16_t index, bool last) {
    return FECFRAME{uint16_t((group & 0x3FF) | (last ? 0x400 : 0) | uint16_t(index << 11))};
}
inline FECFRAME ReadFecFrame(const uint8_t* p) { return FECFRAME{uint16_t(p[0] | (p[1] << 8))}; }
inline void WriteFecFrame(uint8_t* p, FECFRAME f) {
    p[0] = uint8_t(f.header);
    p[1] = uint8_t(f.header >> 8);
}

inline uint16_t FecHistoryKey(uint16_t group, uint16_t index) { return uint16_t(((group & 0x3FF) << 5) | (index & 0x1F)); }
inline uint16_t FecHistoryKey(const FECFRAME& f) { return FecHistoryKey(WFECFrame_GetSeqnum(f), WFECFrame_GetSubSeqnum(f)); }

// One NACK item: a group and the sources of it still wanted (bit i = index i). Little-endian
// on the wire, 4 bytes.
struct NACK_MESSAGE {
    uint16_t seqnum = 0;
    uint16_t mask = 0;
};

inline uint16_t AdvanceFecGroup(uint16_t group, int by = 1) { return uint16_t((group + by) & 0x3FF); }

}  // namespace avqos_transfer
