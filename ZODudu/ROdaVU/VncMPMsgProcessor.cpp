#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"

#include <algorithm>
#include <cstring>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/rfb/Exception.h"

namespace vncmp {

namespace {

constexpr uint32_t kSendBufferSize = 65536;

void PutU16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutGuid(uint8_t* at, const _GUID& g) {
    PutU32(at, g.Data1);
    PutU16(at + 4, g.Data2);
    PutU16(at + 6, g.Data3);
    std::memcpy(at + 8, g.Data4, 8);
}
uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t GetU32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
_GUID GetGuid(const uint8_t* at) {
    _GUID g{};
    g.Data1 = GetU32(at);
    g.Data2 = GetU16(at + 4);
    g.Data3 = GetU16(at + 6);
    std::memcpy(g.Data4, at + 8, 8);
    return g;
}
void PutDataHeader(uint8_t* at, uint16_t seq, uint8_t count, uint8_t index) {
    PutU16(at, VNCMP_DATA);
    PutU16(at + 2, seq);
    at[4] = count;
    at[5] = index;
}

}  // namespace

CVncMPMsgProcessor::CVncMPMsgProcessor() = default;

CVncMPMsgProcessor::~CVncMPMsgProcessor() { Release(); }

bool CVncMPMsgProcessor::Init(IMemoryAllocator* allocator, IVncMPMsgReader* reader, IVncMPMsgWriter* writer,
                              uint32_t recvBufferSize, bool allowLargeBlocks) {
    if (allocator == nullptr || reader == nullptr || writer == nullptr || recvBufferSize == 0) return false;
    m_reader = reader;
    m_writer = writer;
    if (!AllocRecvBuffer(recvBufferSize)) {
        VNCMP_LOG("CVncMPMsgProcessor::AllocRecvBuffer failed dwRecvBufferSize: %d.", static_cast<int>(recvBufferSize));
        return false;
    }
    m_allowLargeBlocks = allowLargeBlocks;
    return true;
}

bool CVncMPMsgProcessor::AllocRecvBuffer(uint32_t size) {
    // A buffer kept from an earlier Init must hold the new size too, or gathering would write
    // past its end.
    if (m_recvBuffer != nullptr && m_recvBuffer->GetCapacity() >= size) {
        m_recvBufferSize = size;
        return true;
    }
    Buffer* buffer = m_pool.Alloc(size);
    if (buffer == nullptr) {
        VNCMP_LOG("Alloc %d bytes recv buff from global memory allocator failed!", static_cast<int>(size));
        return false;
    }
    if (m_recvBuffer != nullptr) m_recvBuffer->Release();
    m_recvBuffer = buffer;
    m_recvBufferSize = size;
    m_recvLen = 0;
    VNCMP_LOG("m_pRecvBuffer = %p", static_cast<void*>(m_recvBuffer));
    return true;
}

HRESULT CVncMPMsgProcessor::SendControl(const uint8_t* message, uint32_t length) {
    if (m_writer == nullptr) return E_FAIL;
    return m_writer->OnProcessRFBData(message, length);
}

HRESULT CVncMPMsgProcessor::WriteHostReq(const _GUID& room, uint32_t hostUserId, uint32_t roomValue) {
    uint8_t m[28] = {};
    PutU16(m, VNCMP_HOST_REQ);
    m[2] = 1;
    m[3] = 0;
    PutGuid(m + 4, room);
    PutU32(m + 20, hostUserId);
    PutU32(m + 24, roomValue);
    return SendControl(m, sizeof m);
}

HRESULT CVncMPMsgProcessor::WriteHostBye(const _GUID& room, uint32_t userId) {
    uint8_t m[24] = {};
    PutU16(m, VNCMP_HOST_BYE);
    PutGuid(m + 4, room);
    PutU32(m + 20, userId);
    return SendControl(m, sizeof m);
}

HRESULT CVncMPMsgProcessor::WriteViewReq(const _GUID& room, uint32_t viewerId, uint32_t hostId, uint32_t roomValue) {
    uint8_t m[32] = {};
    PutU16(m, VNCMP_VIEW_REQ);
    PutU16(m + 2, 1);
    PutGuid(m + 4, room);
    PutU32(m + 20, viewerId);
    PutU32(m + 24, hostId);
    PutU32(m + 28, roomValue);
    return SendControl(m, sizeof m);
}

HRESULT CVncMPMsgProcessor::WriteViewBye(const _GUID& room, uint32_t viewerId, uint32_t hostId) {
    uint8_t m[28] = {};
    PutU16(m, VNCMP_VIEW_BYE);
    PutGuid(m + 4, room);
    PutU32(m + 20, viewerId);
    PutU32(m + 24, hostId);
    return SendControl(m, sizeof m);
}

void CVncMPMsgProcessor::WriteData(const uint8_t* data, uint32_t length) {
    // Larger blocks are refused also when they are allowed: their packet count would not fit
    // its byte and the receiver would gather a wrong block.
    if (length >= VNCMP_MAX_BLOCK) {
        VNCMP_LOG("Write data too big.\n");
        return;
    }
    if (data == nullptr || length == 0 || m_writer == nullptr) return;
    const uint8_t count = static_cast<uint8_t>((length + VNCMP_MAX_PACKET_DATA - 1) / VNCMP_MAX_PACKET_DATA);
    const uint16_t seq = m_sendSeq;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t offset = k * VNCMP_MAX_PACKET_DATA;
        const uint32_t chunk = std::min(length - offset, VNCMP_MAX_PACKET_DATA);
        if (!SendPacket(seq, count, static_cast<uint8_t>(k), data + offset, chunk)) break;
    }
    m_sendSeq = static_cast<uint16_t>(seq + 1);
}

bool CVncMPMsgProcessor::SendPacket(uint16_t seq, uint8_t count, uint8_t index, const uint8_t* chunk,
                                    uint32_t length) {
    uint8_t header[VNCMP_DATA_HEADER];
    PutDataHeader(header, seq, count, index);
    // Once something waits, every later packet waits behind it.
    if (m_queueCount > 0) return QueuePacket(header, chunk, length);
    if (m_sendBuffer == nullptr) {
        m_sendBuffer = m_pool.Alloc(kSendBufferSize);
        if (m_sendBuffer == nullptr) return false;
    }
    uint8_t* packet = m_sendBuffer->GetData();
    std::memcpy(packet, header, VNCMP_DATA_HEADER);
    std::memcpy(packet + VNCMP_DATA_HEADER, chunk, length);
    const HRESULT hr = m_writer->OnProcessRFBData(packet, length + VNCMP_DATA_HEADER);
    if (hr >= 0) return true;
    if (hr == VNCMP_SEND_WINDOW_FULL) return QueuePacket(header, chunk, length);
    return false;
}

bool CVncMPMsgProcessor::QueuePacket(const uint8_t* header, const uint8_t* chunk, uint32_t length) {
    const uint32_t size = length + VNCMP_DATA_HEADER;
    Buffer* buffer = m_pool.Alloc(size);
    if (buffer == nullptr) {
        VNCMP_LOG("Alloc %d bytes from global memory allocator failed!", static_cast<int>(size));
        return false;
    }
    std::memcpy(buffer->GetData(), header, VNCMP_DATA_HEADER);
    std::memcpy(buffer->GetData() + VNCMP_DATA_HEADER, chunk, length);
    buffer->SetDataLen(size);
    QueuePush(buffer);
    return true;
}

void CVncMPMsgProcessor::QueuePush(Buffer* buffer) {
    if (m_queueCount == m_queue.size()) {
        // Full ring: unroll it into a larger one, oldest first.
        std::vector<Buffer*> grown(std::max<size_t>(16, m_queue.size() * 2), nullptr);
        for (uint32_t i = 0; i < m_queueCount; ++i) grown[i] = m_queue[(m_queueHead + i) % m_queue.size()];
        m_queue.swap(grown);
        m_queueHead = 0;
    }
    m_queue[(m_queueHead + m_queueCount) % m_queue.size()] = buffer;
    ++m_queueCount;
}

void CVncMPMsgProcessor::SendData() {
    while (m_queueCount > 0 && m_writer != nullptr) {
        Buffer* head = m_queue[m_queueHead];
        // Any status of 0 or more means the packet went out, as on the direct path; keeping it
        // at the head would send it again.
        if (m_writer->OnProcessRFBData(head->GetData(), head->GetDataLen()) < 0) return;
        head->Release();
        m_queue[m_queueHead] = nullptr;
        m_queueHead = static_cast<uint32_t>((m_queueHead + 1) % m_queue.size());
        --m_queueCount;
    }
}

void CVncMPMsgProcessor::ClearSendingBuffer() {
    while (m_queueCount > 0) {
        m_queue[m_queueHead]->Release();
        m_queue[m_queueHead] = nullptr;
        m_queueHead = static_cast<uint32_t>((m_queueHead + 1) % m_queue.size());
        --m_queueCount;
    }
    m_queueHead = 0;
}

void CVncMPMsgProcessor::ResetReceive() {
    m_lostReported = false;
    m_lostSeq = 0;
    m_lastSeq = 0;
    m_lastCount = 0;
    m_lastIndex = 0;
    m_recvLen = 0;
}

void CVncMPMsgProcessor::DataUninit() {
    ClearSendingBuffer();
    m_sendSeq = 0;
    ResetReceive();
}

void CVncMPMsgProcessor::Release() {
    ClearSendingBuffer();
    m_sendSeq = 0;
    ResetReceive();
    VNCMP_LOG("m_pRecvBuffer = %p", static_cast<void*>(m_recvBuffer));
    if (m_recvBuffer != nullptr) m_recvBuffer->Release();
    m_recvBuffer = nullptr;
    if (m_sendBuffer != nullptr) m_sendBuffer->Release();
    m_sendBuffer = nullptr;
    m_recvBufferSize = 0;
}

int32_t CVncMPMsgProcessor::ProcessKeyFrameEvent() { return m_writer != nullptr ? m_writer->OnKeyFrameEvent() : 0; }

int32_t CVncMPMsgProcessor::ProcessRenderFirstFrameEvent() {
    return m_writer != nullptr ? m_writer->OnRenderFirstFrameEvent() : 0;
}

HRESULT CVncMPMsgProcessor::ProcessMsg(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length < 3 || m_reader == nullptr) return 0;
    const uint16_t id = GetU16(data);
    switch (id) {
        case VNCMP_HOST_BYE:
            return length == 24 ? m_reader->OnHostBye(GetGuid(data + 4), GetU32(data + 20)) : 0;
        case VNCMP_VIEW_BYE:
            return length == 28 ? m_reader->OnViewBye(GetGuid(data + 4), GetU32(data + 20), GetU32(data + 24)) : 0;
        case VNCMP_FEEDBACK:
            return length == 12 ? m_reader->OnFeedBack(GetU16(data + 4), GetU16(data + 6), GetU16(data + 8),
                                                        GetU16(data + 10))
                                : 0;
        case VNCMP_HOST_REP:
            return length == 26 ? m_reader->OnHostRep(GetGuid(data + 6), GetU32(data + 22), GetU16(data + 4), data[2])
                                : 0;
        case VNCMP_VIEW_REP:
            return length == 30 ? m_reader->OnViewRep(GetGuid(data + 6), GetU32(data + 22), GetU32(data + 26),
                                                      GetU16(data + 4))
                                : 0;
        case VNCMP_DATA: {
            if (length < VNCMP_DATA_HEADER + 1) return 0;
            const uint32_t n = length - VNCMP_DATA_HEADER;
            if (n > VNCMP_MAX_PACKET_DATA) {
                VNCMP_LOG("process vnddata fail, data is too large:%d,  vncdatalen:%d", static_cast<int>(n),
                          static_cast<int>(n));
                return 0;
            }
            return ProcessVncData(GetU16(data + 2), data[4], data[5], data + VNCMP_DATA_HEADER, n);
        }
        default:
            VNCMP_LOG("invalid cmdid type %d, datalen:%d", static_cast<int>(id), static_cast<int>(length));
            return 0;
    }
}

void CVncMPMsgProcessor::ReportLost(uint16_t seq) {
    if (m_lostReported && m_lostSeq == seq) return;
    m_lostReported = true;
    m_lostSeq = seq;
    VNCMP_LOG("Lost vnc block data,seqnum = %d.\n", static_cast<int>(seq));
    if (m_reader != nullptr) m_reader->OnDataLost(seq);
}

HRESULT CVncMPMsgProcessor::ProcessVncData(uint16_t seq, uint8_t count, uint8_t index, const uint8_t* payload,
                                           uint32_t length) {
    if (seq != m_lastSeq) {
        if (index != 0) {
            VNCMP_LOG("Invalid vnc begin data,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d,sub count = "
                      "%d,datalen = %d",
                      m_lastSeq, seq, index, count, static_cast<int>(length));
            // Its first packet is lost: after something was received, a block the viewer misses;
            // the blocks after it follow on from it.
            if (m_lastCount != 0 && seq == static_cast<uint16_t>(m_lastSeq + 1)) {
                ReportLost(seq);
                m_lastSeq = seq;
                m_lastCount = count;
                m_lastIndex = index;
                m_recvLen = 0;
            }
            return 0;
        }
        // The block before was still being gathered: its last packets are lost.
        if (m_recvLen != 0) ReportLost(m_lastSeq);
        if (seq != static_cast<uint16_t>(m_lastSeq + 1) && seq != 0 && m_lastCount != 0) {
            VNCMP_LOG("Lost frame,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d, sub count = %d,datalen "
                      "= %d",
                      m_lastSeq, seq, 0, count, static_cast<int>(length));
            throw rdr::BadDataException("BadData exception");
        }
        m_lastSeq = seq;
        m_lastCount = count;
        m_lastIndex = 0;
        m_recvLen = 0;
    }
    HRESULT result = 1;
    // A packet that contradicts the block being gathered (an index past its count, or a count
    // other than its first packet's) would make a block of mixed or missing bytes.
    const bool contradicts = index >= count || (index != 0 && count != m_lastCount);
    // A first packet starts its block over; bytes gathered before it belong to no block.
    if (index == 0) m_recvLen = 0;
    if (count == 1 && !contradicts) {
        // A whole block: handed over in place.
        result = m_reader->OnData(payload, length);
    } else if (contradicts || m_recvBuffer == nullptr || uint64_t(m_recvLen) + length > m_recvBufferSize ||
               (index != 0 && (m_recvLen == 0 || index != m_lastIndex + 1))) {
        VNCMP_LOG("Invalid vnc frame data,seqnum = %d,sub seqnum = %d,sub count = %d,datalen = %d;last sub seqnum = "
                  "%d,sub count = %d,recved len = %d.\n",
                  seq, index, count, static_cast<int>(length), m_lastIndex, m_lastCount, static_cast<int>(m_recvLen));
        m_recvLen = 0;
        ReportLost(seq);
        return 0;
    } else {
        std::memcpy(m_recvBuffer->GetData() + m_recvLen, payload, length);
        m_recvLen += length;
        if (index == count - 1) {
            const uint32_t gathered = m_recvLen;
            m_recvLen = 0;
            m_lastSeq = seq;
            m_lastCount = count;
            m_lastIndex = index;
            return m_reader->OnData(m_recvBuffer->GetData(), gathered);
        }
    }
    m_lastSeq = seq;
    m_lastCount = count;
    m_lastIndex = index;
    return result;
}

}  // namespace vncmp
