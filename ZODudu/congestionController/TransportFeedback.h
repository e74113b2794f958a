// The transport feedback packet: for a run of consecutive 16-bit sequence numbers, which data units
// arrived and when. The receiving side of a stream builds it from the arrivals it recorded
// (TransportFeedbackProxy), the sending side parses it and matches it with what it sent.
//
// Wire format, every multi-byte field big-endian:
//
//   offset 0   4   first identifier (not interpreted)
//   offset 4   4   second identifier (not interpreted)
//   offset 8   2   base sequence number, the first one reported
//   offset 10  2   packet status count: sequence numbers reported from the base, 1..65535
//   offset 12  3   reference time, signed 24-bit, unit 64 ms
//   offset 15  1   feedback packet count, modulo 256
//   offset 16  2c  c packet status chunks
//   then           one receive delta per received packet, in sequence order, unit 250 us:
//                  1 byte (0..255) for a small delta, 2 bytes (signed) for a large one;
//                  the first from the reference time, each further one from the previous
//                  received packet
//   then           zero bytes up to a multiple of 4 of the position in the output buffer
//
// Status symbols: 0 not received, 1 received with a small delta, 2 received with a large one
// (above 255 or negative), 3 invalid. A chunk is a run (bit 15 = 0: bits 13-14 the symbol, bits
// 0-12 the length, up to 8191), a one-bit vector (bits 15-14 = 10: 14 symbols 0 or 1, bit 13
// first) or a two-bit vector (bits 15-14 = 11: 7 symbols, bits 12-13 first).
//
// Log lines go through the module's log hook (BitrateControllerLog.h) at level 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ZODudu/congestionController/SequenceNumberUnwrapper.h"
#include "framecore/base/WLock.h"

namespace bitrate_controller {

class ZBTransportFeedback {
public:
    static constexpr size_t kMinPacketSize = 18;      // fixed part and one chunk
    static constexpr size_t kMaxSizeBytes = 0x40000;  // the size bookkeeping stops adding here
    static constexpr int64_t kDeltaScaleUs = 250;
    static constexpr int64_t kBaseScaleUs = 64000;
    static constexpr int64_t kTimeWrapUs = (int64_t{1} << 24) * kBaseScaleUs;

    struct ReceivedPacket {
        uint16_t sequence_number;
        int16_t delta_ticks;  // 250 us each
        bool operator==(const ReceivedPacket&) const = default;
    };

    // The chunk being filled.
    class LastChunk {
    public:
        static constexpr size_t kMaxRunLength = 8191;
        static constexpr size_t kMaxOneBitCapacity = 14;
        static constexpr size_t kMaxTwoBitCapacity = 7;
        static constexpr uint8_t kLarge = 2;

        bool Empty() const { return m_size == 0; }
        size_t Size() const { return m_size; }
        void Clear();
        // Whether the symbol (0..2) still fits this chunk.
        bool CanAdd(uint8_t symbol) const;
        // Adds a symbol that CanAdd allows.
        void Add(uint8_t symbol);
        // A full chunk: a run when all symbols are equal, a one-bit vector of 14, otherwise a
        // two-bit vector of the first 7 (the rest stay). Only for a chunk that refused a symbol.
        uint16_t Emit();
        // The chunk as it is, for the end of a packet: a run when all symbols are equal, a two-bit
        // vector (unused positions 0) for up to 7, else a one-bit vector. Not for an empty chunk.
        uint16_t EncodeLast() const;
        // Reads a chunk, keeping at most maxSymbols of its symbols.
        void Decode(uint16_t chunk, size_t maxSymbols);
        void DecodeRunLength(uint16_t chunk, size_t maxSymbols);
        // Appends the symbols held to the list.
        void AppendTo(std::vector<uint8_t>& symbols) const;

    private:
        uint16_t EncodeOneBit() const;
        uint16_t EncodeTwoBit(size_t count) const;
        uint16_t EncodeRunLength() const;

        uint8_t m_symbols[kMaxOneBitCapacity] = {};
        size_t m_size = 0;
        bool m_allSame = true;
        bool m_hasLarge = false;
    };

    ZBTransportFeedback();

    // The base sequence number and the reference time (taken modulo 2^24 x 64 ms, in whole 64 ms
    // ticks); the first delta is measured from that reference.
    void SetBase(uint16_t baseSequence, int64_t referenceTimeUs);
    void SetFeedbackSequenceNumber(uint8_t count) { m_feedbackCount = count; }
    // Reports a packet arrival; packets go in sequence order (missing ones between are reported
    // as not received). False, nothing reported for it, for an older sequence number than the
    // last one reported, a delta beyond what 16 signed bits of 250 us hold, or when the packet
    // is full (65535 sequence numbers or 256 KiB).
    bool AddReceivedPacket(uint16_t sequence, int64_t arrivalUs);

    // Writes the packet at *position of buffer and advances *position. False, nothing written, for
    // an empty packet or when the packet with its padding might not fit capacity.
    bool Create(uint8_t* buffer, size_t* position, size_t capacity) const;

    // Reads a received packet. False, the object then empty, for a packet under 18 bytes, with a
    // status count of 0, with chunks or deltas past its end or an invalid symbol. The chunks are
    // kept as this side would encode the packets read, so that Create writes them in a form that
    // reads back the same.
    bool Parse(const uint8_t* data, size_t length);
    static std::unique_ptr<ZBTransportFeedback> ParseFrom(const uint8_t* data, size_t length);

    uint16_t GetBaseSequence() const { return m_baseSequence; }
    int64_t GetBaseTimeUs() const { return int64_t{m_referenceTicks} * kBaseScaleUs; }
    uint16_t GetPacketStatusCount() const { return m_statusCount; }
    uint8_t GetFeedbackSequenceNumber() const { return m_feedbackCount; }
    const std::vector<ReceivedPacket>& GetReceivedPackets() const { return m_packets; }

private:
    void Clear();
    bool AddSymbol(uint8_t symbol);

    uint32_t m_senderId = 0;
    uint32_t m_sourceId = 0;
    uint16_t m_baseSequence = 0;
    uint16_t m_statusCount = 0;
    int32_t m_referenceTicks = 0;
    uint8_t m_feedbackCount = 0;
    int64_t m_lastTimestampUs = 0;
    std::vector<ReceivedPacket> m_packets;
    std::vector<uint16_t> m_chunks;
    LastChunk m_lastChunk;
    size_t m_size;
};

// Records the arrivals of one stream's data units and builds feedback packets from them. Arrivals
// stay recorded after being reported, so that a late one (which moves the window back) is reported
// again together with the later ones; they go when older than 500 ms and no longer needed, or when
// the stream jumps 257 or more sequence numbers (a sender restart or a long gap) and the proxy
// starts afresh.
//
// Lock: m_lock; every operation takes it, so arrivals and builds may come from different threads.
// Nothing is called out to while it is held but the module's log hook, which must not call back
// into the proxy.
class TransportFeedbackProxy {
public:
    static constexpr int64_t kMaxArrivalMs = INT64_MAX / 1000;
    static constexpr int64_t kResetDistance = 257;
    static constexpr int64_t kKeepMs = 500;
    static constexpr size_t kBufferSize = 1024;  // what the receiving client builds into
    // The first arrival's unwrapped number is its sequence number one cycle up, so that packets
    // from before a wrap at the start of a stream get numbers of their own below it.
    static constexpr int64_t kUnwrapStart = 0x10000;

    // An arrival at arrivalMs (0..kMaxArrivalMs, else logged and ignored).
    void IncomingPacket(uint16_t sequence, int64_t arrivalMs);
    // Builds the feedback of every arrival from the window start on into buffer at *position.
    // False when there is nothing to report or the packet did not fit.
    bool BuildFeedbackPacket(uint8_t* buffer, size_t* position, size_t capacity);

private:
    void Cull(int64_t sequence, int64_t arrivalMs);

    WBASELIB::WLock m_lock;
    uint8_t m_feedbackCount = 0;
    SequenceNumberUnwrapper m_unwrapper{kUnwrapStart};
    int64_t m_windowStart = -1;      // first sequence number not reported yet, -1 none
    std::map<int64_t, int64_t> m_arrivals;  // unwrapped sequence number -> arrival ms
};

}  // namespace bitrate_controller
