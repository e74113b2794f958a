#include "ZODudu/congestionController/TransportFeedback.h"

#include <algorithm>
#include <cstdlib>

#include "ZODudu/congestionController/BitrateControllerLog.h"
#include "ZODudu/congestionController/SequenceNumberUnwrapper.h"

namespace bitrate_controller {

namespace {

constexpr size_t kFixedSize = 16;
constexpr size_t kChunkSize = 2;
// The size bookkeeping counts 4 bytes more than the fixed part: the common header of the
// published format, which this packet does not carry.
constexpr size_t kInitialSize = kFixedSize + 4;

uint16_t ReadU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t ReadU32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void WriteU32(uint8_t* p, uint32_t v) {
    WriteU16(p, uint16_t(v >> 16));
    WriteU16(p + 2, uint16_t(v));
}

size_t DeltaBytes(int16_t delta) { return uint16_t(delta) > 255 ? 2 : 1; }

}  // namespace

// ---- LastChunk ----

void ZBTransportFeedback::LastChunk::Clear() {
    m_size = 0;
    m_allSame = true;
    m_hasLarge = false;
}

bool ZBTransportFeedback::LastChunk::CanAdd(uint8_t symbol) const {
    if (m_size < kMaxTwoBitCapacity) return true;
    if (m_size < kMaxOneBitCapacity && !m_hasLarge && symbol != kLarge) return true;
    return m_size < kMaxRunLength && m_allSame && m_symbols[0] == symbol;
}

void ZBTransportFeedback::LastChunk::Add(uint8_t symbol) {
    if (m_size < kMaxOneBitCapacity) m_symbols[m_size] = symbol;
    ++m_size;
    m_allSame = m_allSame && symbol == m_symbols[0];
    m_hasLarge = m_hasLarge || symbol == kLarge;
}

uint16_t ZBTransportFeedback::LastChunk::Emit() {
    if (m_allSame) {
        const uint16_t chunk = EncodeRunLength();
        Clear();
        return chunk;
    }
    if (m_size == kMaxOneBitCapacity) {
        const uint16_t chunk = EncodeOneBit();
        Clear();
        return chunk;
    }
    const uint16_t chunk = EncodeTwoBit(kMaxTwoBitCapacity);
    const size_t rest = m_size - kMaxTwoBitCapacity;
    std::copy(m_symbols + kMaxTwoBitCapacity, m_symbols + m_size, m_symbols);
    m_size = rest;
    m_allSame = true;
    m_hasLarge = false;
    for (size_t i = 0; i < m_size; ++i) {
        m_allSame = m_allSame && m_symbols[i] == m_symbols[0];
        m_hasLarge = m_hasLarge || m_symbols[i] == kLarge;
    }
    return chunk;
}

uint16_t ZBTransportFeedback::LastChunk::EncodeLast() const {
    if (m_allSame) return EncodeRunLength();
    if (m_size <= kMaxTwoBitCapacity) return EncodeTwoBit(m_size);
    return EncodeOneBit();
}

uint16_t ZBTransportFeedback::LastChunk::EncodeOneBit() const {
    uint16_t chunk = 0x8000;
    for (size_t i = 0; i < m_size && i < kMaxOneBitCapacity; ++i)
        chunk |= uint16_t((m_symbols[i] & 1) << (kMaxOneBitCapacity - 1 - i));
    return chunk;
}

uint16_t ZBTransportFeedback::LastChunk::EncodeTwoBit(size_t count) const {
    uint16_t chunk = 0xC000;
    for (size_t i = 0; i < count; ++i) chunk |= uint16_t((m_symbols[i] & 3) << (2 * (kMaxTwoBitCapacity - 1 - i)));
    return chunk;
}

uint16_t ZBTransportFeedback::LastChunk::EncodeRunLength() const {
    return uint16_t((m_symbols[0] & 3) << 13 | (m_size & 0x1FFF));
}

void ZBTransportFeedback::LastChunk::Decode(uint16_t chunk, size_t maxSymbols) {
    if ((chunk & 0x8000) == 0) {
        DecodeRunLength(chunk, maxSymbols);
        return;
    }
    Clear();
    const bool twoBit = (chunk & 0x4000) != 0;
    const size_t capacity = twoBit ? kMaxTwoBitCapacity : kMaxOneBitCapacity;
    const size_t n = std::min(capacity, maxSymbols);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t symbol = twoBit ? uint8_t((chunk >> (2 * (kMaxTwoBitCapacity - 1 - i))) & 3)
                                      : uint8_t((chunk >> (kMaxOneBitCapacity - 1 - i)) & 1);
        m_symbols[i] = symbol;
        m_allSame = m_allSame && symbol == m_symbols[0];
        m_hasLarge = m_hasLarge || symbol == kLarge;
    }
    m_size = n;
}

void ZBTransportFeedback::LastChunk::DecodeRunLength(uint16_t chunk, size_t maxSymbols) {
    Clear();
    m_symbols[0] = uint8_t((chunk >> 13) & 3);
    m_size = std::min<size_t>(chunk & 0x1FFF, maxSymbols);
    m_hasLarge = m_size > 0 && m_symbols[0] == kLarge;
}

void ZBTransportFeedback::LastChunk::AppendTo(std::vector<uint8_t>& symbols) const {
    if (m_allSame) {
        symbols.insert(symbols.end(), m_size, m_symbols[0]);
        return;
    }
    symbols.insert(symbols.end(), m_symbols, m_symbols + m_size);
}

// ---- ZBTransportFeedback ----

ZBTransportFeedback::ZBTransportFeedback() : m_size(kInitialSize) {}

void ZBTransportFeedback::Clear() { *this = ZBTransportFeedback(); }

void ZBTransportFeedback::SetBase(uint16_t baseSequence, int64_t referenceTimeUs) {
    m_baseSequence = baseSequence;
    int64_t wrapped = referenceTimeUs % kTimeWrapUs;
    if (wrapped < 0) wrapped += kTimeWrapUs;
    m_referenceTicks = int32_t(wrapped / kBaseScaleUs);
    m_lastTimestampUs = GetBaseTimeUs();
}

bool ZBTransportFeedback::AddSymbol(uint8_t symbol) {
    if (m_statusCount == 0xFFFF) return false;
    const size_t bytes = symbol == 1 ? 1 : symbol == 2 ? 2 : 0;
    if (m_size + bytes + (m_lastChunk.Empty() ? kChunkSize : 0) > kMaxSizeBytes) return false;
    if (m_lastChunk.CanAdd(symbol)) {
        if (m_lastChunk.Empty()) m_size += kChunkSize;
    } else {
        if (m_size + bytes + kChunkSize > kMaxSizeBytes) return false;
        m_chunks.push_back(m_lastChunk.Emit());
        m_size += kChunkSize;
    }
    m_lastChunk.Add(symbol);
    ++m_statusCount;
    return true;
}

bool ZBTransportFeedback::AddReceivedPacket(uint16_t sequence, int64_t arrivalUs) {
    // The difference modulo the reference time's range, into +-half of it; 128 bits since the
    // arrival time is anything a caller passes.
    __int128 diff = (__int128{arrivalUs} - m_lastTimestampUs) % kTimeWrapUs;
    if (diff > kTimeWrapUs / 2) diff -= kTimeWrapUs;
    if (diff < -kTimeWrapUs / 2) diff += kTimeWrapUs;
    const int64_t us = int64_t(diff);
    const int64_t ticks = (us + (us >= 0 ? kDeltaScaleUs / 2 : -kDeltaScaleUs / 2)) / kDeltaScaleUs;
    if (ticks < INT16_MIN || ticks > INT16_MAX) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Delta value too large ( >= 2^16 ticks )");
        return false;
    }
    const int16_t delta = int16_t(ticks);

    const uint16_t next = uint16_t(m_baseSequence + m_statusCount);
    if (sequence != next) {
        if (!IsNewerSequence(sequence, uint16_t(next - 1))) return false;
        for (uint16_t s = next; s != sequence; ++s) {
            if (!AddSymbol(0)) return false;
        }
    }
    const uint8_t symbol = delta >= 0 && delta <= 255 ? 1 : 2;
    if (!AddSymbol(symbol)) return false;
    m_packets.push_back(ReceivedPacket{sequence, delta});
    m_lastTimestampUs += int64_t{delta} * kDeltaScaleUs;
    m_size += DeltaBytes(delta);
    return true;
}

bool ZBTransportFeedback::Create(uint8_t* buffer, size_t* position, size_t capacity) const {
    if (m_statusCount == 0 || buffer == nullptr || position == nullptr) return false;
    const size_t padded = (m_size + 3) & ~size_t{3};
    if (*position > capacity || capacity - *position < padded) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "ERR,buff over flow.");
        return false;
    }
    uint8_t* p = buffer + *position;
    WriteU32(p, m_senderId);
    WriteU32(p + 4, m_sourceId);
    WriteU16(p + 8, m_baseSequence);
    WriteU16(p + 10, m_statusCount);
    p[12] = uint8_t(m_referenceTicks >> 16);
    p[13] = uint8_t(m_referenceTicks >> 8);
    p[14] = uint8_t(m_referenceTicks);
    p[15] = m_feedbackCount;
    p += kFixedSize;
    for (uint16_t chunk : m_chunks) {
        WriteU16(p, chunk);
        p += kChunkSize;
    }
    if (!m_lastChunk.Empty()) {
        WriteU16(p, m_lastChunk.EncodeLast());
        p += kChunkSize;
    }
    for (const ReceivedPacket& packet : m_packets) {
        if (DeltaBytes(packet.delta_ticks) == 2) {
            WriteU16(p, uint16_t(packet.delta_ticks));
            p += 2;
        } else {
            *p++ = uint8_t(packet.delta_ticks);
        }
    }
    size_t end = size_t(p - buffer);
    while (end % 4 != 0) buffer[end++] = 0;
    *position = end;
    return true;
}

bool ZBTransportFeedback::Parse(const uint8_t* data, size_t length) {
    Clear();
    if (data == nullptr || length < kMinPacketSize) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Buffer too small (%d bytes) to fit a FeedbackPacket. Minimum size = %d",
                int(std::min<size_t>(length, INT32_MAX)), int(kMinPacketSize));
        return false;
    }
    const uint32_t senderId = ReadU32(data);
    const uint32_t sourceId = ReadU32(data + 4);
    const uint16_t base = ReadU16(data + 8);
    const uint16_t count = ReadU16(data + 10);
    int32_t ticks = int32_t((uint32_t(data[12]) << 16) | (uint32_t(data[13]) << 8) | data[14]);
    if (ticks & 0x800000) ticks -= 0x1000000;
    const uint8_t feedbackCount = data[15];
    if (count == 0) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Empty feedback messages not allowed.");
        return false;
    }

    std::vector<uint8_t> symbols;
    symbols.reserve(count);
    size_t offset = kFixedSize;
    LastChunk chunk;
    while (symbols.size() < count) {
        if (length - offset < kChunkSize) {
            BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Buffer overflow while parsing packet.");
            return false;
        }
        chunk.Decode(ReadU16(data + offset), count - symbols.size());
        chunk.AppendTo(symbols);
        offset += kChunkSize;
    }

    std::vector<ReceivedPacket> packets;
    uint16_t sequence = base;
    for (uint8_t symbol : symbols) {
        if (symbol == 3) {
            BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Invalid delta_size for seq_no %d", int(sequence));
            return false;
        }
        if (symbol != 0) {
            const size_t bytes = symbol;
            if (length - offset < bytes) {
                BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Buffer overflow while parsing packet.");
                return false;
            }
            const int16_t delta = bytes == 1 ? int16_t(data[offset]) : int16_t(ReadU16(data + offset));
            packets.push_back(ReceivedPacket{sequence, delta});
            offset += bytes;
        }
        ++sequence;
    }

    // Rebuilt as this side encodes: a peer may send a small delta in two bytes, which Create
    // would write in one.
    m_senderId = senderId;
    m_sourceId = sourceId;
    m_baseSequence = base;
    m_referenceTicks = ticks;
    m_feedbackCount = feedbackCount;
    m_lastTimestampUs = GetBaseTimeUs();
    size_t next = 0;
    sequence = base;
    for (uint8_t symbol : symbols) {
        uint8_t canonical = 0;
        if (symbol != 0) {
            const int16_t delta = packets[next++].delta_ticks;
            canonical = delta >= 0 && delta <= 255 ? 1 : 2;
            m_size += DeltaBytes(delta);
            m_lastTimestampUs += int64_t{delta} * kDeltaScaleUs;
        }
        AddSymbol(canonical);  // cannot fail: at most 65535 symbols of at most 4 bytes each
        ++sequence;
    }
    m_packets = std::move(packets);
    return true;
}

std::unique_ptr<ZBTransportFeedback> ZBTransportFeedback::ParseFrom(const uint8_t* data, size_t length) {
    auto feedback = std::make_unique<ZBTransportFeedback>();
    if (!feedback->Parse(data, length)) return nullptr;
    return feedback;
}

// ---- TransportFeedbackProxy ----

void TransportFeedbackProxy::Cull(int64_t sequence, int64_t arrivalMs) {
    while (!m_arrivals.empty()) {
        const auto oldest = m_arrivals.begin();
        if (oldest->first >= sequence || arrivalMs - oldest->second < kKeepMs) break;
        m_arrivals.erase(oldest);
    }
}

void TransportFeedbackProxy::IncomingPacket(uint16_t sequence, int64_t arrivalMs) {
    if (arrivalMs < 0 || arrivalMs > kMaxArrivalMs) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Arrival time out of bounds:%lld ", static_cast<long long>(arrivalMs));
        return;
    }
    WBASELIB::WAutoLock lock(&m_lock);
    const int64_t u = m_unwrapper.Unwrap(sequence);
    if (m_windowStart >= 0 && u - m_windowStart > 0x7FFF) return;
    if (std::abs(u - m_windowStart) >= kResetDistance) {
        m_arrivals.clear();
        m_feedbackCount = 0;
        m_windowStart = -1;
    } else if (m_arrivals.lower_bound(m_windowStart) == m_arrivals.end()) {
        Cull(u, arrivalMs);
    }
    if (m_windowStart < 0 || u < m_windowStart) m_windowStart = u;
    m_arrivals.emplace(u, arrivalMs);
}

bool TransportFeedbackProxy::BuildFeedbackPacket(uint8_t* buffer, size_t* position, size_t capacity) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_windowStart < 0) return false;
    auto it = m_arrivals.lower_bound(m_windowStart);
    if (it == m_arrivals.end()) return false;
    ZBTransportFeedback feedback;
    feedback.SetBase(uint16_t(m_windowStart), it->second * 1000);
    feedback.SetFeedbackSequenceNumber(m_feedbackCount++);
    for (; it != m_arrivals.end(); ++it) {
        if (!feedback.AddReceivedPacket(uint16_t(it->first), it->second * 1000)) break;
        m_windowStart = it->first + 1;
    }
    return feedback.Create(buffer, position, capacity);
}

}  // namespace bitrate_controller
