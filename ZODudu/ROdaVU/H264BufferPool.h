// A bounded first-in first-out store of whole H.264 frames between the thread that delivers
// ready frames (the writer) and the host thread that sends them (the reader). When the reader
// falls behind and the store is full, frames are dropped so that what remains still decodes:
// ordinary frames are discarded until a key frame or a parameter set comes, and such a frame
// makes room by keeping the oldest half of the stored frames and dropping the rest.
//
// Frames live in two element pools of 50 frames each; frames are stored into and read from the
// current one only, and a pool switch moves the kept half into the other pool.
//
// Locks: m_lock (recursive) over the pool switch, the current index, the drop flag and every
// list operation of both sides; each element pool's own locks (WPoolTemplate.h) are taken inside
// it. A frame's bytes are copied into its element outside m_lock, while the element is in neither
// list; the reader copies a frame out under m_lock. No side ever waits for an element.
#pragma once

#include <cstdint>
#include <memory>

#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WPoolTemplate.h"

namespace vnchost {

// One stored frame: its bytes and whether it is a key frame.
class H264FrameBuffer : public WBASELIB::WFlexBuffer {
public:
    explicit H264FrameBuffer(uint32_t size = 0) : WBASELIB::WFlexBuffer(size) {}
    bool m_bKeyFrame = false;
};

enum class H264FrameKind {
    Other,       // an ordinary frame
    Key,         // IDR slice (5) or sequence parameter set (7)
    ParameterSet // picture parameter set (8): stored like a key frame, without the key flag
};

// The kind of the frame's first NAL unit: its header byte follows the start code 00 00 01 when
// the third byte is 1, else 00 00 00 01. A frame too short to hold its start code and header
// byte is an ordinary frame.
H264FrameKind GetH264FrameKind(const uint8_t* frame, int32_t length);

class H264BufferPool {
public:
    static constexpr uint32_t kHalf = 25;

    H264BufferPool();
    ~H264BufferPool();
    H264BufferPool(const H264BufferPool&) = delete;
    H264BufferPool& operator=(const H264BufferPool&) = delete;

    // Stores a copy of one frame, or discards it (see above). Null or empty frames are ignored.
    void writeOneFrameData(const uint8_t* frame, int32_t length);
    // Copies the oldest stored frame into target (which grows as needed), sets *keyFrame and
    // returns the frame's length; 0, target and flag untouched, when nothing is stored.
    int32_t readFrameDataToBuffer(WBASELIB::WFlexBuffer* target, bool* keyFrame);
    // Empties each pool that holds more than limit frames (any, for a negative limit); the
    // ordinary frames after a drop lack what they refer to: they are discarded until a frame the
    // decoder can start from comes, as when the store is full.
    void emptyBufferBySize(int32_t limit);
    void emptyAllBuffer();

    // Frames stored in the current pool.
    uint32_t GetFrameCount();
    bool IsDropping();

private:
    using Pool = WBASELIB::WPoolTemplate<H264FrameBuffer>;

    void Initialize(uint32_t half);
    // Under m_lock: makes the other pool current with the oldest half of the current one's frames.
    void SwitchPool();

    WBASELIB::WLock m_lock;
    uint32_t m_poolSize = 0;
    std::unique_ptr<Pool> m_pools[2];
    int m_index = 0;
    bool m_drop = false;
};

}  // namespace vnchost
