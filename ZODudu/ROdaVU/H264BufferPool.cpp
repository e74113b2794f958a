#include "ZODudu/ROdaVU/H264BufferPool.h"

#include "ZODudu/ROdaVU/VncMPLog.h"

namespace vnchost {

H264FrameKind GetH264FrameKind(const uint8_t* frame, int32_t length) {
    if (frame == nullptr || length < 3) return H264FrameKind::Other;
    const int32_t header = frame[2] == 1 ? 3 : 4;
    if (length <= header) return H264FrameKind::Other;
    switch (frame[header] & 0x1F) {
        case 5:
        case 7:
            return H264FrameKind::Key;
        case 8:
            return H264FrameKind::ParameterSet;
        default:
            return H264FrameKind::Other;
    }
}

H264BufferPool::H264BufferPool() { Initialize(kHalf); }

H264BufferPool::~H264BufferPool() {
    for (auto& pool : m_pools) pool.reset();
}

void H264BufferPool::Initialize(uint32_t half) {
    m_poolSize = 2 * half;
    for (auto& pool : m_pools) pool = std::make_unique<Pool>(m_poolSize, 0);
    m_index = 0;
    m_drop = false;
}

void H264BufferPool::SwitchPool() {
    Pool& from = *m_pools[m_index];
    m_index ^= 1;
    Pool& to = *m_pools[m_index];
    const uint32_t keep = m_poolSize - m_poolSize / 2;
    for (uint32_t i = 0; i < keep; ++i) {
        H264FrameBuffer* old = from.GetDataElement(0);
        if (old == nullptr) break;
        H264FrameBuffer* copy = to.GetFreeElement(0);
        if (copy != nullptr && copy->SetData(old->GetPtr(), old->GetDataLen())) {
            copy->m_bKeyFrame = old->m_bKeyFrame;
            to.PutDataElement(copy);
        } else {
            to.PutFreeElement(copy);
        }
        from.PutFreeElement(old);
    }
    from.DropDataElements(m_poolSize / 2, 0);
}

void H264BufferPool::writeOneFrameData(const uint8_t* frame, int32_t length) {
    if (frame == nullptr || length <= 0) return;
    const H264FrameKind kind = GetH264FrameKind(frame, length);
    Pool* pool = nullptr;
    H264FrameBuffer* element = nullptr;
    bool discarded = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (kind == H264FrameKind::Other && m_drop) {
            discarded = true;
        } else {
            element = m_pools[m_index]->GetFreeElement(0);
            if (element == nullptr) {
                // Full: an ordinary frame is lost and so are those after it until a frame
                // comes that the decoder can start from; that frame makes room.
                if (kind == H264FrameKind::Other) {
                    m_drop = true;
                    return;
                }
                SwitchPool();
                element = m_pools[m_index]->GetFreeElement(0);
                if (element == nullptr) return;
            }
            pool = m_pools[m_index].get();
            m_drop = false;
        }
    }
    if (discarded) {
        VNCMP_LOG("OTHER_TYPE and not first one discard it");
        return;
    }
    if (!element->SetData(frame, static_cast<uint32_t>(length))) {
        VNCMP_LOG("H264BufferPool: no memory for a frame of %d bytes, frame dropped", static_cast<int>(length));
        WBASELIB::WAutoLock guard(&m_lock);
        pool->PutFreeElement(element);
        return;
    }
    element->m_bKeyFrame = kind == H264FrameKind::Key;
    WBASELIB::WAutoLock guard(&m_lock);
    pool->PutDataElement(element);
}

int32_t H264BufferPool::readFrameDataToBuffer(WBASELIB::WFlexBuffer* target, bool* keyFrame) {
    if (target == nullptr || keyFrame == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    Pool& pool = *m_pools[m_index];
    H264FrameBuffer* element = pool.GetDataElement(0);
    if (element == nullptr) return 0;
    const uint32_t length = element->GetDataLen();
    const bool copied = target->SetData(element->GetPtr(), length);
    const bool key = element->m_bKeyFrame;
    pool.PutFreeElement(element);
    if (!copied) {
        VNCMP_LOG("H264BufferPool: no memory to read a frame of %d bytes, frame dropped", static_cast<int>(length));
        return 0;
    }
    *keyFrame = key;
    return static_cast<int32_t>(length);
}

void H264BufferPool::emptyBufferBySize(int32_t limit) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& pool : m_pools) {
        const uint32_t stored = pool->GetDataCount();
        if ((limit < 0 || stored > static_cast<uint32_t>(limit)) && pool->DropDataElements(stored, 0) > 0) m_drop = true;
    }
}

void H264BufferPool::emptyAllBuffer() {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& pool : m_pools) pool->DropDataElements(pool->GetDataCount(), 0);
}

uint32_t H264BufferPool::GetFrameCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_pools[m_index]->GetDataCount();
}

bool H264BufferPool::IsDropping() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_drop;
}

}  // namespace vnchost
