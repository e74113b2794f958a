#include "framecore/sessionmanager/TcpPacketReader.h"

#include <algorithm>

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"

using namespace zmsession;

bool CTcpPacketReader::Init(IMemoryAllocator* allocator, ITcpPacketCallback* callback) {
    if (!allocator || !callback) return false;
    m_allocator = allocator;
    m_callback = callback;
    return true;
}

void CTcpPacketReader::Clear() {
    if (m_packet) {
        m_packet->Release();
        m_packet = nullptr;
    }
    m_headerCount = 0;
    m_broken = false;
}

uint32_t CTcpPacketReader::PendingBytes() const {
    if (m_packet) return m_packet->DataLen();
    return m_headerCount < 5 ? uint32_t(m_headerCount) : 0;
}

bool CTcpPacketReader::CheckPacketHead(uint16_t ownSessionId, uint16_t dstSessionId, uint16_t packetSize,
                                       uint8_t version, uint8_t packetType) const {
    if (dstSessionId != ownSessionId) {
        ZMNET_LOG("CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n", ownSessionId, dstSessionId);
        return false;
    }
    if (packetSize <= 4) {
        ZMNET_LOG("CheckPacketHead error,wPacketSize too small. wPacketSize = %d, DstSessionID = %d.\n", packetSize,
                  dstSessionId);
        return false;
    }
    if (version != m_expectedVersion) {
        ZMNET_LOG("CheckPacketHead error,bVersion = %d.\n", version);
        return false;
    }
    if (packetType >= kSessionPacketTypeCount) {
        ZMNET_LOG("CheckPacketHead error,bPacketType = %d.\n", packetType);
        return false;
    }
    return true;
}

bool CTcpPacketReader::Process(WNET_EVENT* event, uint16_t ownSessionId) {
    if (!m_allocator || !m_callback || !event) return false;
    if (event->nSockID != m_streamSocket) {
        Clear();
        m_streamSocket = event->nSockID;
    }
    if (m_broken) return false;
    uint32_t remaining = event->nDataLen;
    if (remaining == 0) return true;
    const uint8_t* p = event->pData;
    if (!p) return false;

    bool result = true;
    while (remaining > 0) {
        if (!m_packet) {
            const uint32_t take = std::min<uint32_t>(uint32_t(5 - m_headerCount), remaining);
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
            IWBuffer* packet = nullptr;
            if (FAILED(m_allocator->Alloc(h.size, &packet)) || !packet) {
                ZMNET_LOG("Process TcpPacket error,out of memory,wPacketSize = %d, DstSessionID = %d.\n", h.size,
                          h.dstSessionId);
                m_broken = true;  // the body that follows cannot be skipped reliably
                return false;
            }
            packet->SetDataLen(0);
            packet->AppendData(m_header, 5);
            m_packet = packet;
            m_packetSize = h.size;
            m_dstSessionId = h.dstSessionId;
        }
        const uint32_t have = m_packet->DataLen();
        const uint32_t need = m_packetSize - have;
        if (remaining < need) {
            if (m_packet->AppendData(p, remaining) == E_OUTOFMEMORY) {
                ZMNET_LOG("Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, total "
                          "datalen = %d, remainLen = %d, revcLength = %d..\n",
                          m_packetSize, m_dstSessionId, int(event->nDataLen), int(remaining), int(have));
                m_broken = true;
                return false;
            }
            return result;
        }
        if (m_packet->AppendData(p, need) == E_OUTOFMEMORY) {
            ZMNET_LOG("Process TcpPacket error,Append data OUTOFMEMORY,wPacketSize = %d, DstSessionID = %d, total "
                      "datalen = %d, remainLen = %d, revcLength = %d.\n",
                      m_packetSize, m_dstSessionId, int(event->nDataLen), int(remaining), int(have));
            m_broken = true;
            return false;
        }
        p += need;
        remaining -= need;
        IWBuffer* packet = m_packet;
        m_packet = nullptr;
        m_headerCount = 0;
        result = m_callback->OnTcpPacket(m_dstSessionId, event, packet, ownSessionId);
        packet->Release();
    }
    return result;
}
