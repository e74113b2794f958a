// The frame packer of a sending stream that is not audio: cuts every sample (one encoded frame,
// or one SVC layer of it, led by its VideoFrameHeaderV1) into segments (FrameSegment.h) and emits
// packets of the stream's frame length L through IFramePacketCallback; each packet then becomes
// one source packet of the FEC encoder.
//
// Every sample starts a new packet. When the sample's data fill the last packet, or leave fewer
// than 4 bytes, it is emitted at exactly L bytes without an end-of-packet header; otherwise the
// last packet gets one and is emitted at its used length + 4 for an SVC frame, or at L for any
// other sample, so that non-SVC streams send packets of one length. Bytes after the data or the
// end header are zero.
//
// Lock: m_lock (recursive) guards everything and is held while OnFramePacket runs; the callback
// may call back into the packer (SetFrameLen, Release) but must not wait for another thread that
// does.
#pragma once

#include <cstdint>

#include "framecore/base/WLock.h"

namespace avqos_transfer {

class IFramePacketCallback {
public:
    virtual void OnFramePacket(const uint8_t* packet, int length) = 0;

protected:
    ~IFramePacketCallback() = default;
};

class CFramePacker {
public:
    static constexpr int kMaxFrameLen = 1000;
    // Smallest frame length: a first segment's header and at least one byte.
    static constexpr int kMinFrameLen = 9;

    CFramePacker();
    virtual ~CFramePacker();
    CFramePacker(const CFramePacker&) = delete;
    CFramePacker& operator=(const CFramePacker&) = delete;

    void SetCallback(IFramePacketCallback* callback);
    void SetStmID(uint32_t stmid);
    // Sets L; a length outside kMinFrameLen to kMaxFrameLen is refused (logged, L unchanged).
    bool SetFrameLen(int len);
    int GetFrameLen();
    // Packs one sample. False (logged, nothing sent) without a frame length or a callback, or
    // when the sample is shorter than its own header (8 + E bytes).
    bool WriteSample(bool key, const uint8_t* sample, int length);
    // Drops a partly filled packet.
    void Release();

private:
    void Emit(IFramePacketCallback* callback, int frameLen);

    WBASELIB::WLock m_lock;
    IFramePacketCallback* m_callback = nullptr;
    int m_frameLen = 0;
    uint8_t m_buffer[kMaxFrameLen];
    int m_fill = 0;
    uint32_t m_stmid = 0;
    uint8_t m_temporalId = 0;
    uint8_t m_dependencyId = 0;
    bool m_svc = false;
};

}  // namespace avqos_transfer
