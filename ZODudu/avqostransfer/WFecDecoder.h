// The receiving side of the FEC: sorts FEC packets (WFecFrame.h) into groups by their group
// number, hands source packets on in order as early as it can, restores missing sources as
// soon as any k packets of a group are there, and gives a group up 600 ms after its last
// packet (seen when a later packet arrives, or at Poll). It counts expected, lost and
// recovered packets, and drives retransmission: missing sources of older groups are asked for
// once when a packet of a newer group arrives, asked again from CheckReNACK while they stay
// missing, and packets that come back are recognised.
//
// Every group keeps the k, n and L of its first packet: a change of parameters (SetFECParam)
// applies to the groups that start after it, while the older ones are completed, restored and
// handed on in order as before. A group the sender cut short at a change (the next group has
// other parameters) is handed on once nothing is missing below its highest index and either
// the unit numbers show the cut (see Write) or it has waited a short while (two round trips)
// for the rest.
//
// The start: the first group waits for its lowest index like any other (bounded by the give-up
// time). When a stream's first packet to come is of groups 1 to 4 (a stream begins at group
// 0), nothing is handed on for the short while, and a packet of a group up to 4 before the
// first one opens it while nothing was handed on.
//
// Bad input: a packet whose parameters differ from its group's is dropped and counted (logged
// at most once per give-up time). A sender that starts its groups at 0 again after a change
// (groups 0 or 1 behind the window, with parameters other than the newest group's and than
// the ones that group was handed on with, if it was lately) restarts the window, at most once
// per give-up time (logged). A packet further behind than the window is taken for a sender
// starting over too, unless its group was handed on less than kLateMs before with the same
// parameters: then it is late (a resend after the group was given up) and dropped.
//
// Window: slot 0 holds the group after the last pushed one, slot i the group i further on.
// Group numbers run 0..1023 and wrap. Time is the caller's millisecond clock, passed in.
//
// No lock of its own: the owner calls every operation under one lock of its own, or from one
// thread. The callback runs inside Write and Poll; it may read the decoder's counters but must
// not call Write, Poll, SetFECParam or Destroy of the same decoder.
#pragma once

#include <array>
#include <atomic>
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
    static constexpr int kStartReach = 4;           // groups a start may reach back
    static constexpr uint32_t kLateMs = 2 * kGiveUpMs;  // a group handed on is still late this long

    // slotCount groups in the window, 1 to 64 (clamped).
    explicit WFecDecoder(int slotCount = kMaxSlots);
    virtual ~WFecDecoder();
    WFecDecoder(const WFecDecoder&) = delete;
    WFecDecoder& operator=(const WFecDecoder&) = delete;

    // The parameters of the packets written next: k sources per group, r repair packets (not
    // kept), the code built for k + maxr packets, frame length L. Groups already started keep
    // theirs; the window and the counts stay. False, with a log line, unless 0 <= r <= 16,
    // 1 <= k <= 16, 0 <= maxr <= 16, r <= maxr and L >= 1, or when the code cannot be made.
    bool SetFECParam(int k, int r, int maxr, int frameLen);

    // One FEC packet, header included. Refused (a log line) without parameters, for null, under
    // 2 bytes, exactly 3 bytes or over L + 2; dropped for an index >= k + maxr, a repeated
    // index, parameters other than its group's (counted), or a group just pushed or too far
    // behind.
    // unitSeq, when known (0..65535, else -1), is the number of the data unit that carried the
    // packet: index 0 of a group that comes in the unit right after the highest index of the
    // group before, with other parameters, shows that group was cut there.
    void Write(const uint8_t* packet, int length, uint32_t now, int unitSeq = -1);

    // Gives up or hands on what has waited long enough without a packet coming, as the next
    // packet would; a group that only waits for its next packets (nothing missing below its
    // highest index, nothing held after it) is left waiting. Call it periodically.
    void Poll(uint32_t now);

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
    // Frees the codes, the groups and every NACK record; the parameters are to be set again.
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
    // Every decoder of the process so far (the app's run summary): source packets missing for
    // good, rebuilt from the group's repair packets, and re-sent on a NACK and placed.
    static uint64_t totalLost() { return s_totalLost.load(std::memory_order_relaxed); }
    static uint64_t totalRecovered() { return s_totalRecovered.load(std::memory_order_relaxed); }
    static uint64_t totalResentArrived() { return s_totalResentArrived.load(std::memory_order_relaxed); }
    uint32_t PushedGroups() const { return m_pushedGroups; }
    // Packets dropped as their parameters differed from their group's, and window restarts for
    // a sender starting its groups over.
    uint32_t Mismatched() const { return m_mismatched; }
    uint32_t Restarts() const { return m_restarts; }
    // Packets further behind than the window, of a group handed on less than kLateMs before
    // with the same parameters: dropped as late, not taken for a sender starting over.
    uint32_t LateDropped() const { return m_late; }
    // The k of the group being handed on; valid inside the callback.
    int DeliveringK() const { return m_deliveringK; }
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
        // The parameters of the group's first packet; 0 while it has none.
        int k = 0;
        int n = 0;
        int frameLen = 0;
        int storageLen = 0;  // the length of every buffer in storage
        int headSeq = -1;    // the unit number of index 0, and of the highest index so far
        int tailSeq = -1;
    };
    struct ReRequest {
        uint32_t count;
        uint32_t lastTime;
        std::shared_ptr<NACK_MESSAGE> message;
    };

    bool IsValidFrame(uint16_t g, int x, bool last) const;
    wfec_code* CodeFor(int k, int n);
    int GroupK(const FecGroup& group) const { return group.k != 0 ? group.k : m_k; }
    bool IsCut(const FecGroup& group, uint32_t now) const;
    uint32_t ShortWait() const;  // two round trips and a little, within the give-up time
    void ExtendBack(uint16_t g);
    bool MaybeRestart(uint16_t g, uint32_t now);
    bool IsLate(uint16_t g, uint32_t now);
    static uint32_t PackParams(int k, int frameLen) { return uint32_t(k) << 16 | uint32_t(frameLen & 0xFFFF); }
    bool IsRTXFrame(uint16_t g, int x);
    int SlotOf(uint16_t g) const;
    FecGroup* AllocateFecGroup(uint16_t g, uint32_t now);
    bool InsertGroup(int slot, const uint8_t* payload, int payloadLen, int x, uint32_t now, int unitSeq);
    void TryPushFrame(uint32_t now, bool poll = false);
    bool HeldAfter(int slot) const;  // a group after the slot holds a packet
    void PushGroup();
    void Deliver(FecGroup& group, int position);
    void ResetRecord(FecGroup& group, uint16_t seq);
    void RestartWindow(uint16_t g);
    void DoNack(uint16_t g, int x, uint32_t now);
    void BuildNACKMessages(int slot, uint32_t now);
    bool AppendNackItem(uint16_t group, uint16_t mask);

    wfec_code* m_code = nullptr;  // the code of the current parameters, one of m_codes
    wfec_code* m_codes[kMaxK + 1][kMaxK + kMaxR + 1] = {};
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
    void AddLost(uint32_t n) {
        m_lost += n;
        s_totalLost.fetch_add(n, std::memory_order_relaxed);
    }
    static inline std::atomic<uint64_t> s_totalLost{0};
    static inline std::atomic<uint64_t> s_totalRecovered{0};
    static inline std::atomic<uint64_t> s_totalResentArrived{0};
    uint32_t m_pushedGroups = 0;
    uint32_t m_mismatched = 0;
    uint32_t m_restarts = 0;
    // The k and L each group number was last handed on with (PackParams), 0 when unknown.
    std::array<uint32_t, kFecGroupCount> m_pushedParams{};
    std::array<uint32_t, kFecGroupCount> m_pushedTime{};  // when, with m_pushedParams
    uint32_t m_now = 0;                                   // the time of the Write or Poll under way
    uint32_t m_late = 0;
    bool m_restarted = false;
    uint32_t m_lastRestart = 0;
    bool m_mismatchLogged = false;
    uint32_t m_mismatchLogTime = 0;
    bool m_changeLogged = false;  // a change of parameters is logged at most once per give-up time
    uint32_t m_changeLogTime = 0;
    bool m_delivered = false;  // a packet was handed on or a group pushed since the window (re)started
    int m_newestK = 0;         // the parameters of the newest group begun
    int m_newestLen = 0;
    int m_deliveringK = 0;
    uint32_t m_startTime = 0;  // the window's first packet
    bool m_startHold = false;  // nothing handed on for a short while from m_startTime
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
