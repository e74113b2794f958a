// The receiving side of the FEC: sorts FEC packets (WFecFrame.h) into groups by their group
// number, hands source packets on in order as early as it can, restores missing sources as
// soon as any k packets of a group are there, and gives a group up 600 ms after its last
// packet (seen when a later packet arrives: the decoder has no timer). It counts expected,
// lost and recovered packets, and drives retransmission: missing sources of older groups are
// asked for once when a packet of a newer group arrives, asked again from CheckReNACK while
// they stay missing, and packets that come back are recognised.
//
// Window: slot 0 holds the group after the last pushed one, slot i the group i further on.
// Group numbers run 0..1023 and wrap. Time is the caller's millisecond clock, passed in.
//
// No lock of its own: the owner calls every operation under one lock of its own, or from one
// thread. The callback runs inside Write; it may read the decoder's counters but must not call
// Write, SetFECParam or Destroy of the same decoder.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecFrame.h"

namespace avqos_transfer {

class IFecDecoderCallback {
public:
    // One source packet delivered: payload bytes (a restored packet comes with length L, its
    // zero padding included), the group and the index.
    virtual void OnFrameCallback(const uint8_t* payload, int length, uint16_t group, uint16_t index) = 0;

protected:
    virtual ~IFecDecoderCallback() = default;
};

class WFecDecoder {
public:
    static constexpr int kMaxSlots = 64;
    static constexpr int kMaxK = 16;
    static constexpr int kMaxR = 16;
    static constexpr int kMaxNackItems = 40;
    static constexpr int kNackItemSize = 4;
    static constexpr uint32_t kGiveUpMs = 600;      // a group waits this long for its packets
    static constexpr uint32_t kNackLifeMs = 600;    // a request is repeated this long at most
    static constexpr uint32_t kMaxReRequests = 20;  // requests per NACK, the first included
    static constexpr uint32_t kNackMaxRtt = 249;    // no NACK above this round-trip time

    // slotCount groups in the window, 1 to 64 (clamped).
    explicit WFecDecoder(int slotCount = kMaxSlots);
    virtual ~WFecDecoder();
    WFecDecoder(const WFecDecoder&) = delete;
    WFecDecoder& operator=(const WFecDecoder&) = delete;

    // k sources per group, r repair packets (not kept), the code built for k + maxr packets,
    // frame length L. The same k, maxr and L again change nothing; other ones reset the
    // decoder (the window, the code and the loss counts; the pushed and recovered counts
    // stay). False, with a log line, unless 0 <= r <= 16, 1 <= k <= 16, 0 <= maxr <= 16,
    // r <= maxr and L >= 1.
    bool SetFECParam(int k, int r, int maxr, int frameLen);

    // One FEC packet, header included. Refused (a log line) without parameters, for null, under
    // 2 bytes, exactly 3 bytes or over L + 2; dropped for an index >= k + maxr, a repeated
    // index, or a group just pushed or too far behind.
    void Write(const uint8_t* packet, int length, uint32_t now);

    // The NACK items collected since the last call: count receives their number and, when it
    // is not 0, items (room for kMaxNackItems * 4 bytes) the items, 4 bytes each: group u16,
    // mask u16, little-endian. The list is then empty again.
    void GetNACKMessages(uint8_t* items, int* count);

    // Repeats the requests whose packets are still missing; call it periodically.
    void CheckReNACK(uint32_t rtt, uint32_t now);

    // The loss of the period since the last call: lost packets, and the loss in percent
    // before and after recovery (rounded up). Nothing happens for a null lost.
    void GetQosPktLossRate(int* lost, int* before, int* after);

    void SetNACKParam(bool on, uint32_t slackMs);
    // Frees the code, the groups and every NACK record.
    void Destroy();

    void SetCallback(IFecDecoderCallback* callback) { m_callback = callback; }
    void SetStreamId(int id) { m_streamId = id; }
    void SetRTT(uint32_t rtt) { m_rtt = rtt; }
    void SetNACKDepth(int depth) { m_nackDepth = depth; }

    int K() const { return m_k; }
    int N() const { return m_n; }
    int FrameLen() const { return m_frameLen; }
    int LastPushedGroup() const { return m_lastPushed; }
    uint32_t Expected() const { return m_expected; }
    uint32_t Lost() const { return m_lost; }
    uint32_t Recovered() const { return m_recovered; }
    uint32_t PushedGroups() const { return m_pushedGroups; }
    size_t OutstandingNacks() const { return m_outstanding.size(); }
    size_t ReRequests() const { return m_reRequests.size(); }

private:
    struct FecGroup {
        uint16_t seq = 0;
        int count = 0;
        int next = 0;
        uint8_t indices[kMaxK] = {};
        bool received[kMaxK] = {};
        int lengths[kMaxK] = {};
        uint8_t* order[kMaxK] = {};  // [0, count): held packets, by ascending index; the rest free
        std::unique_ptr<uint8_t[]> storage[kMaxK];
        bool nackSent = false;
        bool started = false;  // waited for since time (a clock value of 0 is a time like any other)
        uint32_t time = 0;
    };
    struct ReRequest {
        uint32_t count;
        uint32_t lastTime;
        std::shared_ptr<NACK_MESSAGE> message;
    };

    bool IsValidFrame(uint16_t g, int x, bool last) const;
    bool IsRTXFrame(uint16_t g, int x);
    int SlotOf(uint16_t g) const;
    FecGroup* AllocateFecGroup(uint16_t g, uint32_t now);
    bool InsertGroup(int slot, const uint8_t* payload, int payloadLen, int x, uint32_t now);
    void TryPushFrame(bool flush, uint32_t now);
    void PushGroup();
    void Deliver(FecGroup& group, int position);
    void ResetRecord(FecGroup& group, uint16_t seq);
    void RestartWindow(uint16_t g);
    void DoNack(uint16_t g, int x, uint32_t now);
    void BuildNACKMessages(int slot, uint32_t now);
    bool AppendNackItem(uint16_t group, uint16_t mask);

    wfec_code* m_code = nullptr;
    int m_k = 0;
    int m_n = 0;
    int m_maxr = 0;
    int m_frameLen = 0;
    std::unique_ptr<FecGroup> m_slots[kMaxSlots];
    int m_slotCount;
    int m_lastPushed = -1;
    uint32_t m_expected = 0;
    uint32_t m_lost = 0;
    uint32_t m_recovered = 0;
    uint32_t m_pushedGroups = 0;
    IFecDecoderCallback* m_callback = nullptr;
    int m_streamId = 0;

    NACK_MESSAGE m_nackList[kMaxNackItems];
    int m_nackCount = 0;
    bool m_nack = false;
    uint32_t m_slack = 5;
    uint32_t m_rtt = 40;
    int m_nackDepth = 2;
    std::map<uint16_t, std::shared_ptr<NACK_MESSAGE>> m_outstanding;
    // The requests in the order made, each with the message m_outstanding held for its group
    // then: an entry only ever removes that message, never a later request for the same group
    // number.
    struct QueuedNack {
        uint16_t seqnum;
        uint32_t time;
        std::shared_ptr<NACK_MESSAGE> message;
    };
    std::deque<QueuedNack> m_nackQueue;
    std::map<uint32_t, ReRequest> m_reRequests;
};

}  // namespace avqos_transfer
