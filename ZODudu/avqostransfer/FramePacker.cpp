#include "ZODudu/avqostransfer/FramePacker.h"

#include <algorithm>
#include <cstring>

#include "ZODudu/WVideo/H264Bitstream.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/avqostransfer/FrameSegment.h"
#include "ZODudu/avqostransfer/ModuleLog.h"

namespace avqos_transfer {

CFramePacker::CFramePacker() { std::memset(m_buffer, 0, sizeof m_buffer); }

CFramePacker::~CFramePacker() = default;

void CFramePacker::SetCallback(IFramePacketCallback* callback) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_callback = callback;
}

void CFramePacker::SetStmID(uint32_t stmid) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_stmid = stmid;
}

bool CFramePacker::SetFrameLen(int len) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (len > kMaxFrameLen) {
        AVQOS_LOG("ERR:CFramePacker::SetFrameLen stmid[%d] len[%d] over %d.\n", int(m_stmid), len, kMaxFrameLen);
        return false;
    }
    if (len < kMinFrameLen) {
        AVQOS_LOG("ERR:CFramePacker::SetFrameLen stmid[%d] len[%d] below %d.\n", int(m_stmid), len, kMinFrameLen);
        return false;
    }
    m_frameLen = len;
    return true;
}

int CFramePacker::GetFrameLen() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_frameLen;
}

void CFramePacker::Release() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_fill = 0;
}

bool CFramePacker::WriteSample(bool key, const uint8_t* sample, int length) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_frameLen == 0 || m_callback == nullptr || sample == nullptr) {
        AVQOS_LOG("ERR:CFramePacker::WriteSample stmid[%d] args[%d %p %d]err.\n", int(m_stmid), m_frameLen,
                  static_cast<void*>(m_callback), length);
        return false;
    }
    VideoFrameHeaderV1 header;
    if (!VideoFrameHeaderV1::Read(sample, size_t(std::max(length, 0)), &header) ||
        size_t(length) < header.PayloadOffset()) {
        AVQOS_LOG("ERR:CFramePacker::WriteSample stmid[%d] sample len[%d] shorter than its header.\n", int(m_stmid),
                  length);
        return false;
    }
    unsigned char* coded = const_cast<unsigned char*>(sample) + header.PayloadOffset();
    const int codedLen = length - int(header.PayloadOffset());
    m_svc = be_svc_frame(coded, codedLen) != 0;
    int d = 0, t = 0;
    if (!m_svc || get_svc_id(coded, codedLen, &d, &t, nullptr) != 0) d = t = 0;
    m_dependencyId = uint8_t(d);
    m_temporalId = uint8_t(t);

    // Every sample ends with its last packet emitted, so the buffer is empty here, and with L of
    // at least 9 bytes a first segment always fits.
    m_fill = 0;
    // The frame length and callback of this sample, whatever the callback changes meanwhile.
    const int L = m_frameLen;
    IFramePacketCallback* const callback = m_callback;
    FrameSegmentHeader seg;
    seg.type = key ? kSegKeyFirst : kSegFirst;
    seg.seq = 0;
    seg.length = uint16_t(std::min<int64_t>(int64_t(length) + kFirstSegHeader, L));
    seg.temporalId = m_temporalId;
    seg.dependencyId = m_dependencyId;
    seg.sampleLength = uint32_t(length);
    seg.Write(m_buffer);
    int data = seg.length - kFirstSegHeader;
    std::memcpy(m_buffer + kFirstSegHeader, sample, size_t(data));
    std::memset(m_buffer + seg.length, 0, size_t(L - seg.length));
    m_fill = seg.length;
    int done = data;

    uint8_t seq = 0;
    while (done < length) {
        Emit(callback, L);
        ++seq;
        if (seq == 255) AVQOS_LOG("ERR:CFramePacker::WriteSample stmid[%d] Frame Too Big!\n", int(m_stmid));
        FrameSegmentHeader next;
        next.type = kSegNext;
        next.seq = seq;
        next.length = uint16_t(std::min(length - done + kNextSegHeader, L));
        next.temporalId = m_temporalId;
        next.dependencyId = m_dependencyId;
        next.Write(m_buffer);
        data = next.length - kNextSegHeader;
        std::memcpy(m_buffer + kNextSegHeader, sample + done, size_t(data));
        std::memset(m_buffer + next.length, 0, size_t(L - next.length));
        m_fill = next.length;
        done += data;
    }
    Emit(callback, L);
    return true;
}

void CFramePacker::Emit(IFramePacketCallback* callback, int L) {
    if (m_fill == 0) return;
    int packetLen = L;
    if (m_fill + kEndSegHeader <= L) {
        FrameSegmentHeader end;
        end.type = kSegEnd;
        end.Write(m_buffer + m_fill);
        if (m_svc) packetLen = m_fill + kEndSegHeader;
    }
    m_fill = 0;
    callback->OnFramePacket(m_buffer, packetLen);
}

}  // namespace avqos_transfer
