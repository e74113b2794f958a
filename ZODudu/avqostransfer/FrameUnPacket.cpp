#include "ZODudu/avqostransfer/FrameUnPacket.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZODudu/WVideo/H264Bitstream.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/avqostransfer/FrameSegment.h"
#include "ZODudu/avqostransfer/ModuleLog.h"

namespace avqos_transfer {

namespace {

// (n + 256) rounded down to a multiple of 256.
uint64_t GrownCapacity(uint64_t n) { return (n + 256) / 256 * 256; }

}  // namespace

// ---- CFrameUnPacket ----

CFrameUnPacket::CFrameUnPacket(bool svcMode) : m_svcMode(svcMode), m_svcUnpacker(this) { CheckBuffer(65536); }

CFrameUnPacket::~CFrameUnPacket() = default;

void CFrameUnPacket::OnSample(bool key, const uint8_t* sample, int length) {
    if (m_callback) m_callback->OnSample(key, sample, length);
}

bool CFrameUnPacket::CheckBuffer(uint32_t n) {
    if (m_capacity >= n) return true;
    const uint64_t capacity = GrownCapacity(n);
    if (capacity > UINT32_MAX) return false;  // the rounding up would not fit the capacity
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
    if (!buffer) return false;
    m_buffer = std::move(buffer);
    m_capacity = uint32_t(capacity);
    return true;
}

void CFrameUnPacket::WriteFrame(const uint8_t* packet, int length) {
    if (packet == nullptr || length < 5) return;
    int pos = 0;
    while (length - pos > kEndSegHeader) {
        const uint8_t* p = packet + pos;
        const int remain = length - pos;
        const FrameSegmentHeader seg = FrameSegmentHeader::Read(p, remain);
        if (seg.type == kSegEnd) break;
        // A packet restored by FEC comes back zero-padded to the FEC frame length, which is
        // longer than the packet when the packer cuts shorter ones: zeros after a complete
        // segment are that padding and end the packet.
        if (pos > 0 && seg.type == 0 && std::all_of(p, p + remain, [](uint8_t b) { return b == 0; })) break;
        const bool known = FrameSegmentHeader::IsFirst(seg.type) || seg.type == kSegNext;
        if (!known || seg.length < 5 || seg.length > remain) {
            ++m_errors;
            AVQOS_LOG("CFrameUnPacket::WriteFrame stmid[%d] SegType[%d] SegLen[%d] RemainLen[%d]", int(m_stmid),
                      int(seg.type), int(seg.length), remain);
            return;
        }

        // Loss test.
        bool loss = false;
        if (seg.type == kSegNext)
            loss = seg.seq != uint8_t(m_lastSeq + 1) ||
                   uint64_t(m_recvLen) + seg.length - kNextSegHeader > m_sampleLen;
        else if (seg.type == kSegFirst)
            loss = m_recvLen > 0;
        if (loss) {
            m_lost = true;
            ++m_errors;
            AVQOS_LOG("WriteFrame stmid[%d] Lost Sample,SampleLen = %d,SampleRecvLen = %d,SampleType = %d,"
                      "LastSegSeqnum = %d,Segment Seqnum = %d,Len = %d,SegType = %d",
                      int(m_stmid), int(m_sampleLen), int(m_recvLen), int(m_sampleType), int(m_lastSeq),
                      int(seg.seq), int(seg.length), int(seg.type));
        }

        if (FrameSegmentHeader::IsFirst(seg.type)) {
            if (seg.length >= kFirstSegHeader && (seg.type == kSegKeyFirst || !m_lost)) {
                const uint32_t data = seg.length - kFirstSegHeader;
                if (seg.sampleLength < data) {
                    ++m_errors;
                    AVQOS_LOG("ERR:CFrameUnPacket::WriteFrame stmid[%d] bad err.seglen[%d-%d>%d] too big.\n",
                              int(m_stmid), int(seg.length), kFirstSegHeader, int(seg.sampleLength));
                    return;
                }
                if (seg.sampleLength >= kMaxSampleLen) {
                    ++m_errors;
                    AVQOS_LOG("ERR:CFrameUnPacket::WriteFrame stmid[%d] sample len[%d] too big.\n", int(m_stmid),
                              int(seg.sampleLength));
                    return;
                }
                if (!CheckBuffer(seg.sampleLength)) {
                    // No memory for the sample: lose it like a dropped segment.
                    m_lost = true;
                    m_sampleLen = m_recvLen = 0;
                    ++m_errors;
                    return;
                }
                m_sampleLen = seg.sampleLength;
                m_sampleType = seg.type;
                m_lastSeq = seg.seq;
                m_lost = false;
                std::memcpy(m_buffer.get(), p + kFirstSegHeader, data);
                m_recvLen = data;
            }
        } else if (!m_lost) {
            // The loss test keeps the joined bytes within the announced length.
            std::memcpy(m_buffer.get() + m_recvLen, p + kNextSegHeader, size_t(seg.length - kNextSegHeader));
            m_recvLen += seg.length - kNextSegHeader;
            m_lastSeq = seg.seq;
        }

        if (m_sampleLen != 0 && m_sampleLen == m_recvLen) CompleteSample();
        pos += seg.length;
    }
}

void CFrameUnPacket::MarkLost() {
    m_lost = true;
    m_sampleLen = m_recvLen = 0;
    ++m_errors;
}

void CFrameUnPacket::CompleteSample() {
    const bool key = m_sampleType == kSegKeyFirst;
    const int len = int(m_sampleLen);
    m_sampleLen = m_recvLen = 0;
    if (m_svcMode)
        m_svcUnpacker.WriteFrame(key, m_buffer.get(), len);
    else if (m_callback)
        m_callback->OnSample(key, m_buffer.get(), len);
}

// ---- CSVCFrameUnPacket ----

CSVCFrameUnPacket::CSVCFrameUnPacket(ISVCFrameUnPackCallback* callback) : m_callback(callback) {}

CSVCFrameUnPacket::~CSVCFrameUnPacket() = default;

void CSVCFrameUnPacket::WriteFrame(bool /*key*/, const uint8_t* sample, int length) {
    VideoFrameHeaderV1 header;
    if (sample == nullptr || length < 0 || !VideoFrameHeaderV1::Read(sample, size_t(length), &header) ||
        size_t(length) < header.PayloadOffset()) {
        AVQOS_LOG("ERR:CSVCFrameUnPacket::WriteFrame sample len[%d] shorter than its header.\n", length);
        return;
    }
    unsigned char* coded = const_cast<unsigned char*>(sample) + header.PayloadOffset();
    const int codedLen = length - int(header.PayloadOffset());
    const int8_t d = int8_t(get_dependency_id(coded, codedLen));
    const int8_t t = int8_t(get_temporal_id(coded, codedLen));
    const uint32_t frameId = header.TimeStamp();
    if (!m_haveFrame) {
        m_frameId = frameId;
        m_haveFrame = true;
    }

    if (frameId == m_frameId) {
        if (d != m_lastDependency + 1) {
            PushFrame(m_lastTemporal, m_lastDependency);
            return;
        }
    } else {
        PushFrame(m_lastTemporal, m_lastDependency);
        if (d != 0) m_dependencyLimit = -1;
    }

    if (header.KeyFrame()) {
        m_lastPushedTemporal = -1;
        m_lastTemporal = 0;
        m_temporalLimit = kNoLimit;
        m_lastDependency = -1;
        m_dependencyLimit = kNoLimit;
    }
    // This frame is the current one even when its layer is dropped, so that its further layers
    // are dropped with it and not taken for a new frame without a base layer.
    m_frameId = frameId;
    if (t > m_temporalLimit || d > m_dependencyLimit) return;
    // A layer above the base goes behind the base layer's header; without it there is nothing
    // to decode the layer with.
    if (d != 0 && m_fill < VideoFrameHeaderV1::kSize) return;

    if (d == 0)
        WriteData(sample, length);
    else
        WriteData(coded, codedLen);
    // The access unit's header takes this layer's width and height (bits 8-31).
    std::memcpy(m_buffer.data() + 1, sample + 1, 3);
    m_lastTemporal = t;
    m_lastDependency = d;

    if (d == m_dependencyLimit) PushFrame(t, d);
}

void CSVCFrameUnPacket::PushFrame(int8_t temporalId, int8_t dependencyId) {
    if (m_fill == 0) return;
    const int8_t p = m_lastPushedTemporal;
    if (p + 1 != temporalId) m_temporalLimit = p;
    if (temporalId != 0 && p >= temporalId) m_temporalLimit = -1;
    if (m_temporalLimit >= temporalId && m_callback)
        m_callback->OnSample((m_buffer[0] >> 4) & 1, m_buffer.data(), int(m_fill));
    m_lastPushedTemporal = temporalId;
    m_dependencyLimit = dependencyId;
    m_fill = 0;
}

void CSVCFrameUnPacket::WriteData(const uint8_t* bytes, int n) {
    if (n <= 0) return;
    if (m_fill + size_t(n) > m_buffer.size()) m_buffer.resize(size_t(GrownCapacity(m_fill + size_t(n))));
    std::memcpy(m_buffer.data() + m_fill, bytes, size_t(n));
    m_fill += size_t(n);
}

}  // namespace avqos_transfer
