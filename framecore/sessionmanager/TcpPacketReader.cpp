#include "framecore/sessionmanager/TcpPacketReader.h"

#include <algorithm>

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"

using namespace zmsession;

bool CTcpPacketReader::Init(ITcpPacketCallback* callback) {
    if (!callback) return false;
    m_callback = callback;
    return true;
}

void CTcpPacketReader::Clear() {
    m_packet.clear();
    m_headerCount = 0;
    m_broken = false;
}

bool CTcpPacketReader::CheckPacketHead(uint16_t ownSessionId, uint16_t dstSessionId, uint16_t packetSize,
                                       uint8_t version, uint8_t packetType) const {
    if (dstSessionId != ownSessionId) {
        Log(LogChannel::Session, 2, "CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n", ownSessionId,
            dstSessionId);
        return false;
    }
    if (packetSize <= 4) {
        Log(LogChannel::Session, 2, "CheckPacketHead error,wPacketSize too small. wPacketSize = %d, DstSessionID = %d.\n",
            packetSize, dstSessionId);
        return false;
    }
    if (version != m_expectedVersion) {
        Log(LogChannel::Session, 2, "CheckPacketHead error,bVersion = %d.\n", version);
        return false;
    }
    if (packetType >= kSessionPacketTypeCount) {
        Log(LogChannel::Session, 2, "CheckPacketHead error,bPacketType = %d.\n", packetType);
        return false;
    }
    return true;
}

bool CTcpPacketReader::Process(uint32_t socketId, const uint8_t* data, uint32_t length, uint16_t ownSessionId,
                               void* event) {
    if (!m_callback) return false;
    if (socketId != m_streamSocket) {
        Clear();
        m_streamSocket = socketId;
    }
    if (m_broken) return false;
    if (length == 0) return true;
    if (!data) return false;

    bool result = true;
    uint32_t remaining = length;
    const uint8_t* p = data;
    while (remaining > 0) {
        if (m_headerCount < 5) {
            const uint32_t take = std::min<uint32_t>(5 - m_headerCount, remaining);
            std::copy(p, p + take, m_header + m_headerCount);
            m_headerCount += int32_t(take);
            p += take;
            remaining -= take;
            if (m_headerCount < 5) return result;
            const SessionPacketHeader h = ReadSessionHeader(m_header);
            if (!CheckPacketHead(ownSessionId, h.dstSessionId, h.size, h.version, h.type)) {
                // The stream is out of step; nothing more of it can be trusted until the
                // session clears the reader or a new connection starts.
                m_broken = true;
                return false;
            }
            m_packetSize = h.size;
            m_dstSessionId = h.dstSessionId;
            m_packet.reserve(m_packetSize);
            m_packet.assign(m_header, m_header + 5);
        }
        const uint32_t have = uint32_t(m_packet.size());
        const uint32_t need = m_packetSize - have;
        if (remaining < need) {
            m_packet.insert(m_packet.end(), p, p + remaining);
            return result;
        }
        m_packet.insert(m_packet.end(), p, p + need);
        p += need;
        remaining -= need;
        result = m_callback->OnTcpPacket(m_dstSessionId, event, m_packet.data(), uint32_t(m_packet.size()), ownSessionId);
        m_packet.clear();
        m_headerCount = 0;
    }
    return result;
}
