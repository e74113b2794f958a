// Cuts the byte stream of one session's TCP connection back into whole session packets.
// Bytes arrive in arbitrary pieces; every completed packet (header included, wire byte
// order) is handed to the callback. One reader per session, no lock: Process runs on the
// thread that delivers the session's TCP events.
#pragma once

#include <cstdint>
#include <vector>

class ITcpPacketCallback {
public:
    virtual ~ITcpPacketCallback() = default;
    // packet/length: one whole packet, valid only during the call. event: what the caller
    // passed to Process for the bytes that completed the packet. sessionId: the own id given
    // to Process. The result becomes Process's result unless a later packet overrides it.
    virtual bool OnTcpPacket(uint16_t dstSessionId, void* event, const uint8_t* packet, uint32_t length,
                             uint64_t sessionId) = 0;
};

class CTcpPacketReader {
public:
    bool Init(ITcpPacketCallback* callback);
    // Drops a half-received packet (the session closed or lost its transport).
    void Clear();
    // The session's protocol version; packets of another version break the stream.
    void SetExpectedVersion(uint8_t version) { m_expectedVersion = version; }
    uint8_t ExpectedVersion() const { return m_expectedVersion; }

    // Feeds received bytes of socket socketId. Bytes of a socket other than the previous one
    // discard any half-received packet first. false when not initialised or the stream is
    // broken (bad header); otherwise the result of the last packet callback (true when no
    // packet completed). A false callback result does not stop later packets of the call.
    bool Process(uint32_t socketId, const uint8_t* data, uint32_t length, uint16_t ownSessionId,
                 void* event = nullptr);

    // Header checks, in order: destination is the own id, size above 4, the expected
    // version, a known type. Each failure is logged.
    bool CheckPacketHead(uint16_t ownSessionId, uint16_t dstSessionId, uint16_t packetSize, uint8_t version,
                         uint8_t packetType) const;

    // Bytes of the packet being assembled (header included); 0 between packets.
    uint32_t PendingBytes() const { return m_headerCount < 5 ? uint32_t(m_headerCount) : uint32_t(m_packet.size()); }

private:
    std::vector<uint8_t> m_packet;  // the packet being assembled, once its header is complete
    uint8_t m_header[5] = {};
    int32_t m_headerCount = 0;
    uint16_t m_packetSize = 0;
    uint16_t m_dstSessionId = 0;
    uint8_t m_expectedVersion = 3;
    ITcpPacketCallback* m_callback = nullptr;
    uint32_t m_streamSocket = 0;
    bool m_broken = false;  // a bad header was seen; refuse until Clear or a new socket
};
