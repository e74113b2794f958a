// Cuts the byte stream of one session's TCP connection back into whole session packets.
// Bytes arrive in arbitrary pieces; every completed packet (header included, wire byte
// order) is handed to the callback in a pooled buffer. One reader per session, no lock:
// Process runs on the thread that delivers the session's TCP events.
#pragma once

#include <cstdint>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/wnetwork/WNetworkDef.h"

class ITcpPacketCallback {
public:
    virtual ~ITcpPacketCallback() = default;
    // packet: one whole packet; the reader releases its reference right after the call, so
    // the callback adds one to keep it. event: the event whose bytes completed the packet.
    // sessionId: the own id given to Process. The result becomes Process's result unless a
    // later packet of the same event overrides it.
    virtual bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet, uint64_t sessionId) = 0;
};

class CTcpPacketReader {
public:
    CTcpPacketReader() = default;
    ~CTcpPacketReader() { Clear(); }
    CTcpPacketReader(const CTcpPacketReader&) = delete;
    CTcpPacketReader& operator=(const CTcpPacketReader&) = delete;

    // false when either is null. Neither is owned.
    bool Init(IMemoryAllocator* allocator, ITcpPacketCallback* callback);
    // Drops a half-received packet (the session closed or lost its transport).
    void Clear();
    // The session's protocol version; packets of another version break the stream.
    void SetExpectedVersion(uint8_t version) { m_expectedVersion = version; }
    uint8_t ExpectedVersion() const { return m_expectedVersion; }

    // Feeds the received bytes of a socket event. Bytes of a socket other than the previous
    // one discard any half-received packet first. false when not initialised, out of memory
    // or the stream is broken (bad header; it stays broken until Clear or another socket);
    // otherwise the result of the last packet callback (true when no packet completed). A
    // false callback result does not stop later packets of the same event.
    bool Process(WNET_EVENT* event, uint16_t ownSessionId);

    // Header checks, in order: destination is the own id, size above 4, the expected
    // version, a known type. Each failure is logged.
    bool CheckPacketHead(uint16_t ownSessionId, uint16_t dstSessionId, uint16_t packetSize, uint8_t version,
                         uint8_t packetType) const;

    // Bytes of the packet being assembled (header included); 0 between packets.
    uint32_t PendingBytes() const;

private:
    IWBuffer* m_packet = nullptr;  // the packet being assembled, once its header is complete
    uint8_t m_header[5] = {};
    int32_t m_headerCount = 0;
    uint16_t m_packetSize = 0;
    uint16_t m_dstSessionId = 0;
    uint8_t m_expectedVersion = 3;
    IMemoryAllocator* m_allocator = nullptr;
    ITcpPacketCallback* m_callback = nullptr;
    uint32_t m_streamSocket = 0;
    bool m_broken = false;
};
