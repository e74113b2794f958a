// The sending side of the FEC: prefixes every packet with the FEC header (WFecFrame.h), counts
// packets into groups of k, computes the repair packets of each group and sends them
// interleaved with the first packets of the next group (one repair packet per call), and keeps
// the sent source packets for a while so that NACKs can be answered.
//
// A change of parameters never starts the group numbers over: the receiver keeps the older
// groups apart by their numbers and completes them. A change of k or maxr with L unchanged
// waits for the group under way to be complete; a change of L (audio samples of another length)
// ends the group under way at once, short of k sources. Either way the repair packets still
// owed for the last complete group are made at the change and wait in TakeFlushed.
//
// No lock of its own: the owner calls every operation under one lock of its own, or from one
// thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecFrame.h"
#include "framecore/base/WFlexBuffer.h"

namespace avqos_transfer {

class WFecEncoder {
public:
    static constexpr int kMaxK = 16;
    static constexpr int kMaxR = 16;
    static constexpr int kCacheSlots = 2;
    // A saved frame is kept at least this long, and beyond it while fewer than 4 k are kept.
    static constexpr uint32_t kHistoryMs = 1000;

    WFecEncoder();
    virtual ~WFecEncoder();
    WFecEncoder(const WFecEncoder&) = delete;
    WFecEncoder& operator=(const WFecEncoder&) = delete;

    // k sources per group, r repair packets per group now (r <= maxr), frames of at most L
    // bytes, maxr the most repair packets the code is built for. A change of k, L or maxr
    // builds a new code and goes on at the next group (a change of k or maxr alone once the
    // group under way is complete); the history is kept. A change of r alone only changes how
    // many repair packets go out. False, with a log line, for 0 <= r <= 16,
    // 1 <= k <= 16, 0 <= maxr <= 16, L > 0 and r <= maxr not holding, for a maxr that needs
    // more than two cached groups (maxr > k), or when the code cannot be made; the encoder is
    // then without a code (the code could not be made) or as it was (bad arguments).
    bool AdjustFECParam(int k, int r, int frameLen, int maxr);

    // Takes one packet of length bytes (0..L) and writes the frames to send into out, back to
    // back: at most one repair packet of the previous group (L + 2 bytes), then this packet
    // with its header (length + 2 bytes). out must hold 2 * (L + 2) bytes. count receives the
    // number of frames, lengths[i] the length of frame i (lengths holds 2). Refused (a log
    // line, count not written) for null data, out, count or lengths, a length outside 0..L or
    // no code.
    void Encode(const uint8_t* data, int length, uint8_t* out, int* count, int* lengths);

    // A source frame sent earlier (header included), found by its history key; data and length
    // are left as they are when it is not kept. The frame stays valid until the next Encode.
    // k and r, when given, receive the parameters of the frame's group.
    void GetNACKHistoryFrame(uint16_t key, const uint8_t** data, int* length, int* k = nullptr,
                             int* r = nullptr) const;

    // The k and r of the frames the last Encode wrote (a deferred change may have taken effect
    // after them).
    int OutK() const { return m_outK; }
    int OutR() const { return m_outR; }

    // Repair packets made at a change of parameters for the last complete group, to be sent
    // before anything else; the list is then empty.
    struct Flushed {
        std::vector<uint8_t> frame;
        int k;
        int r;
    };
    std::vector<Flushed> TakeFlushed() { return std::exchange(m_flushed, {}); }

    // Keeps a sent source frame (Encode calls it while the NACK flag is set). A frame whose key
    // is kept already replaces the older one.
    void SaveFrame(const uint8_t* frame, int length);

    // Frees the cache and the code, empties the history; its buffers go back to the pool.
    void Destroy();

    void SetStreamId(int id) { m_streamId = id; }
    void SetNACK(bool on) { m_nack = on; }
    bool NACK() const { return m_nack; }

    int K() const { return m_k; }
    int N() const { return m_n; }
    int MaxR() const { return m_maxr; }
    int FrameLen() const { return m_frameLen; }
    bool HasCode() const { return m_code != nullptr; }
    uint16_t GroupSeq() const { return m_groupSeq; }
    // The history and the pool, for diagnostics.
    size_t HistorySize() const { return m_history.size(); }
    size_t PoolTotal() const { return m_pool.size(); }
    size_t PoolFree() const { return m_free.size(); }

private:
    struct Saved {
        int16_t length;
        WBASELIB::WFlexBuffer* buffer;
        uint64_t stamp;  // which save this is; the queue entry with the same stamp expires it
        uint8_t k;
        uint8_t r;
    };
    struct Queued {
        uint16_t key;
        uint32_t time;
        uint64_t stamp;
    };
    // One cached group: k buffers of L bytes, the sources zero-padded.
    struct CacheSlot {
        std::vector<std::unique_ptr<uint8_t[]>> buffers;
        bool holdsGroup = false;
    };

    WBASELIB::WFlexBuffer* TakeBuffer(uint32_t size);
    void GiveBack(WBASELIB::WFlexBuffer* buffer);
    size_t Expire(uint32_t now);
    void ShrinkPool(size_t expired, size_t queued);
    bool Rebuild(int k, int r, int frameLen, int maxr);
    void FlushRepairs(int from);

    wfec_code* m_code = nullptr;
    int m_k = 0;
    int m_n = 0;
    int m_maxr = 0;
    int m_frameLen = 0;
    int m_cacheCount = 0;
    CacheSlot m_cache[kCacheSlots];
    uint16_t m_groupSeq = 0;
    uint8_t m_index = 0;
    int m_outK = 0;
    int m_outR = 0;
    bool m_pending = false;  // a change of k or maxr waiting for the group's end
    int m_pendingK = 0;
    int m_pendingR = 0;
    int m_pendingMaxR = 0;
    std::vector<Flushed> m_flushed;
    int m_streamId = 0;
    bool m_nack = true;

    std::map<uint16_t, Saved> m_history;
    std::deque<Queued> m_queue;
    uint64_t m_saves = 0;
    std::deque<WBASELIB::WFlexBuffer*> m_free;  // taken at the front, given back at the back
    std::unordered_map<WBASELIB::WFlexBuffer*, std::unique_ptr<WBASELIB::WFlexBuffer>> m_pool;  // owns every buffer
    int m_shrinkCounter = 0;
};

}  // namespace avqos_transfer
