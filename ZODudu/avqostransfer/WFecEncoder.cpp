#include "ZODudu/avqostransfer/WFecEncoder.h"

#include <cstring>
#include <new>

#include "ZODudu/avqostransfer/ModuleLog.h"
#include "framecore/base/WTime.h"

namespace avqos_transfer {

WFecEncoder::WFecEncoder() = default;

WFecEncoder::~WFecEncoder() {
    Destroy();
    m_free.clear();
    m_pool.clear();
}

bool WFecEncoder::AdjustFECParam(int k, int r, int frameLen, int maxr) {
    if (r < 0 || r > kMaxR || k < 1 || k > kMaxK || maxr < 0 || maxr > kMaxR || frameLen <= 0 || r > maxr) {
        AVQOS_LOG("ERR:AdjustFECParam stmid[%d] args[%d %d %d %d] Error", m_streamId, k, r, frameLen, maxr);
        return false;
    }
    if (m_code != nullptr && frameLen == m_frameLen && k == m_k && maxr == m_maxr) {
        m_pending = false;
        m_n = k + r;
        AVQOS_LOG("AdjustFECParam stmid[%d] k[%d] r[%d] maxr[%d] framelen[%d]", m_streamId, k, r, maxr, frameLen);
        return true;
    }
    if ((2 * k - 1 + maxr) / k > kCacheSlots) {
        AVQOS_LOG("ERR:AdjustFECParam stmid[%d] CacheGroup[%d] over %d", m_streamId, (2 * k - 1 + maxr) / k,
                  kCacheSlots);
        return false;
    }
    if (m_code != nullptr && frameLen == m_frameLen && m_index > 0) {
        // The group under way is finished with its own k first.
        m_pending = true;
        m_pendingK = k;
        m_pendingR = r;
        m_pendingMaxR = maxr;
        AVQOS_LOG("AdjustFECParam stmid[%d] k[%d] r[%d] maxr[%d] from group %d on", m_streamId, k, r, maxr,
                  int(AdvanceFecGroup(m_groupSeq)));
        return true;
    }
    return Rebuild(k, r, frameLen, maxr);
}

void WFecEncoder::FlushRepairs(int from) {
    const CacheSlot& older = m_cache[0];
    if (m_code == nullptr || m_cacheCount != kCacheSlots || !older.holdsGroup) return;
    const uint8_t* src[kMaxK];
    for (int j = 0; j < m_k; ++j) src[j] = older.buffers[j].get();
    const uint16_t group = AdvanceFecGroup(m_groupSeq, -1);
    for (int repair = from; repair < m_n; ++repair) {
        Flushed out{std::vector<uint8_t>(size_t(m_frameLen + kFecHeaderSize)), m_k, m_n - m_k};
        WriteFecFrame(out.frame.data(), MakeFecFrame(group, uint16_t(repair), repair == m_n - 1));
        wfec_encode(m_code, src, out.frame.data() + kFecHeaderSize, repair, m_frameLen);
        m_flushed.push_back(std::move(out));
    }
}

bool WFecEncoder::Rebuild(int k, int r, int frameLen, int maxr) {
    AVQOS_LOG("AdjustFECParam stmid[%d] reset fec!old:k[%d] r[%d] framelen[%d], new:k[%d] r[%d] framelen[%d]",
              m_streamId, m_k, m_maxr, m_frameLen, k, maxr, frameLen);
    m_pending = false;
    // The repairs still owed for the last complete group, then a fresh group: the numbers go on.
    FlushRepairs(m_k + m_index);
    if (m_index > 0) m_groupSeq = AdvanceFecGroup(m_groupSeq);
    m_index = 0;
    for (CacheSlot& slot : m_cache) {
        slot.buffers.clear();
        slot.holdsGroup = false;
    }
    if (m_code != nullptr) {
        wfec_free(m_code);
        m_code = nullptr;
    }
    m_code = wfec_new(k, k + maxr);
    if (m_code == nullptr) {
        AVQOS_LOG("ERR:AdjustFECParam stmid[%d] wfec_new(%d,%d) Fail!", m_streamId, k, k + maxr);
        return false;
    }
    m_k = k;
    m_n = k + r;
    m_maxr = maxr;
    m_frameLen = frameLen;
    m_cacheCount = (2 * k - 1 + maxr) / k;
    AVQOS_LOG("AdjustFECParam stmid[%d] k[%d] r[%d] maxr[%d] framelen[%d] from group %d", m_streamId, k, r, maxr,
              frameLen, int(m_groupSeq));
    return true;
}

void WFecEncoder::Encode(const uint8_t* data, int length, uint8_t* out, int* count, int* lengths) {
    if (data == nullptr || m_code == nullptr || out == nullptr || count == nullptr || lengths == nullptr || length < 0 ||
        length > m_frameLen) {
        AVQOS_LOG("ERR:Encode stmid[%d] args[pData:%p DataLen:%d FrameLen:%d pOutFrames:%p Fec:%p] Error", m_streamId,
                  static_cast<const void*>(data), length, m_frameLen, static_cast<void*>(out),
                  static_cast<void*>(m_code));
        return;
    }
    *count = 0;
    m_outK = m_k;
    m_outR = m_n - m_k;
    const size_t frameLen = size_t(m_frameLen);
    uint8_t* pos = out;
    if (m_cacheCount == kCacheSlots) {
        CacheSlot& newest = m_cache[1];
        if (newest.buffers.empty()) newest.buffers.resize(size_t(m_k));
        std::unique_ptr<uint8_t[]>& buf = newest.buffers[m_index];
        if (!buf) {
            buf.reset(new (std::nothrow) uint8_t[frameLen]);
            if (!buf) {
                AVQOS_LOG("ERR:Encode stmid[%d] no memory for the group cache", m_streamId);
                return;
            }
        }
        std::memset(buf.get(), 0, frameLen);
        std::memcpy(buf.get(), data, size_t(length));

        const CacheSlot& older = m_cache[0];
        const int repair = m_k + m_index;
        if (older.holdsGroup && repair < m_n) {
            const uint8_t* src[kMaxK];
            for (int j = 0; j < m_k; ++j) src[j] = older.buffers[j].get();
            WriteFecFrame(pos, MakeFecFrame(AdvanceFecGroup(m_groupSeq, -1), uint16_t(repair), repair == m_n - 1));
            wfec_encode(m_code, src, pos + kFecHeaderSize, repair, m_frameLen);
            lengths[(*count)++] = m_frameLen + kFecHeaderSize;
            pos += frameLen + kFecHeaderSize;
        }
    }
    WriteFecFrame(pos, MakeFecFrame(m_groupSeq, m_index, m_index == m_n - 1));
    std::memcpy(pos + kFecHeaderSize, data, size_t(length));
    lengths[(*count)++] = length + kFecHeaderSize;
    if (m_nack) SaveFrame(pos, length + kFecHeaderSize);

    if (++m_index == m_k) {
        m_groupSeq = AdvanceFecGroup(m_groupSeq);
        m_index = 0;
        if (m_cacheCount == kCacheSlots) {
            m_cache[1].holdsGroup = true;
            std::swap(m_cache[0], m_cache[1]);
            m_cache[1].holdsGroup = false;
        }
        if (m_pending) Rebuild(m_pendingK, m_pendingR, m_frameLen, m_pendingMaxR);
    }
}

void WFecEncoder::GetNACKHistoryFrame(uint16_t key, const uint8_t** data, int* length, int* k, int* r) const {
    auto it = m_history.find(key);
    if (it == m_history.end() || data == nullptr || length == nullptr) return;
    *data = it->second.buffer->GetPtr();
    *length = it->second.length;
    if (k != nullptr) *k = it->second.k;
    if (r != nullptr) *r = it->second.r;
}

WBASELIB::WFlexBuffer* WFecEncoder::TakeBuffer(uint32_t size) {
    if (!m_free.empty()) {
        WBASELIB::WFlexBuffer* b = m_free.front();
        m_free.pop_front();
        return b;
    }
    std::unique_ptr<WBASELIB::WFlexBuffer> made(new (std::nothrow) WBASELIB::WFlexBuffer(size));
    if (!made) return nullptr;
    WBASELIB::WFlexBuffer* b = made.get();
    m_pool.emplace(b, std::move(made));
    return b;
}

void WFecEncoder::GiveBack(WBASELIB::WFlexBuffer* buffer) { m_free.push_back(buffer); }

void WFecEncoder::SaveFrame(const uint8_t* frame, int length) {
    if (frame == nullptr || length < kFecHeaderSize || length > INT16_MAX) return;
    const uint16_t key = FecHistoryKey(ReadFecFrame(frame));
    WBASELIB::WFlexBuffer* buffer = TakeBuffer(uint32_t(length));
    if (buffer == nullptr) {
        AVQOS_LOG("ERR:SaveFrame GetFreeBuffer Fail pBuffer = %p stmid[%d]", static_cast<void*>(buffer), m_streamId);
        return;
    }
    uint8_t* bytes = buffer->GetPtr(uint32_t(length));
    if (bytes == nullptr) {
        AVQOS_LOG("ERR:SaveFrame GetPtr pTemp = %p stmid[%d] Fail!", static_cast<void*>(bytes), m_streamId);
        GiveBack(buffer);
        return;
    }
    std::memcpy(bytes, frame, size_t(length));
    const uint64_t stamp = ++m_saves;
    const Saved saved{int16_t(length), buffer, stamp, uint8_t(m_k), uint8_t(m_n - m_k)};
    auto [it, inserted] = m_history.try_emplace(key, saved);
    if (!inserted) {
        // The group numbers came round while the older frame was still kept: the newer one is
        // what a NACK for this key asks for. The older queue entry is passed over on expiry.
        GiveBack(it->second.buffer);
        it->second = saved;
    }
    const uint32_t now = WBASELIB::GetTickCount();
    const size_t queued = m_queue.empty() ? 1 : m_queue.size();
    m_queue.push_back(Queued{key, now, stamp});

    const size_t expired = Expire(now);
    if (expired > 0) ShrinkPool(expired, queued);
}

size_t WFecEncoder::Expire(uint32_t now) {
    size_t expired = 0;
    const size_t keep = size_t(4) * size_t(m_k);
    while (!m_queue.empty() && now - m_queue.front().time >= kHistoryMs && m_history.size() >= keep) {
        const Queued front = m_queue.front();
        m_queue.pop_front();
        auto it = m_history.find(front.key);
        if (it == m_history.end() || it->second.stamp != front.stamp) continue;  // replaced or gone
        GiveBack(it->second.buffer);
        m_history.erase(it);
        ++expired;
    }
    return expired;
}

void WFecEncoder::ShrinkPool(size_t expired, size_t queued) {
    const size_t total = m_pool.size();
    if (expired * 100 / queued > 24 || total == 0 || m_free.size() * 100 / total < 51) return;
    if (++m_shrinkCounter < 5) return;
    m_shrinkCounter = 0;
    AVQOS_LOG("INF:SaveFrame resize memeory pool [free:%d, total:%d]", int(m_free.size()), int(total));
    for (size_t release = total * 2 / 5; release > 0 && !m_free.empty(); --release) {
        m_pool.erase(m_free.front());
        m_free.pop_front();
    }
}

void WFecEncoder::Destroy() {
    for (CacheSlot& slot : m_cache) {
        slot.buffers.clear();
        slot.holdsGroup = false;
    }
    if (m_code != nullptr) {
        wfec_free(m_code);
        m_code = nullptr;
    }
    for (auto& [key, saved] : m_history) GiveBack(saved.buffer);
    m_history.clear();
    m_queue.clear();
    m_flushed.clear();
    m_pending = false;
}

}  // namespace avqos_transfer
