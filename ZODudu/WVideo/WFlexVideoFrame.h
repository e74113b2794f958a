// Pool elements of the video path: a raw frame's bytes with its frame record (the raw-frame pools
// of the video processor and the encoder thread), and a coded frame's bytes with its key-frame
// flag (the coded-frame allocator).
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WFlexBuffer.h"

namespace WVideo {

class WFlexVideoFrame : public WBASELIB::WFlexBuffer {
public:
    // Allocates length bytes at once.
    explicit WFlexVideoFrame(uint32_t length) : WBASELIB::WFlexBuffer(length) {}

    // Makes room for length bytes: a smaller buffer is replaced by one of exactly that length
    // (its content is not kept). False only when memory runs out.
    virtual bool ReserveLen(uint32_t length) { return length <= GetCapacity() || Resize(length); }
    virtual VideoFrame* GetVideoFrame() { return &m_frame; }
    // Keeps a copy of the record (not of the bytes it points at).
    virtual void SetVideoFrame(const VideoFrame& frame) { m_frame = frame; }

private:
    VideoFrame m_frame{};
};

class CCodedFrame : public WBASELIB::WFlexBuffer {
public:
    explicit CCodedFrame(uint32_t length = 0) : WBASELIB::WFlexBuffer(length) {}

    uint8_t m_bKeyFrame = 0;
};

}  // namespace WVideo
