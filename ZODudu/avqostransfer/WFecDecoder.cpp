#include "ZODudu/avqostransfer/WFecDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZODudu/avqostransfer/ModuleLog.h"

namespace avqos_transfer {
namespace {

constexpr int kGroupMask = kFecGroupCount - 1;

// Group a minus group b, modulo 1024 (0..1023).
int GroupDistance(int a, int b) { return (a - b) & kGroupMask; }

// now - then in milliseconds, as a signed span (the clock is a wrapping u32).
int32_t Since(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then); }

}  // namespace

WFecDecoder::WFecDecoder(int slotCount) : m_slotCount(std::clamp(slotCount, 1, kMaxSlots)) {}

WFecDecoder::~WFecDecoder() { Destroy(); }

bool WFecDecoder::SetFECParam(int k, int r, int maxr, int frameLen) {
    if (r < 0 || r > kMaxR || k < 1 || k > kMaxK || maxr < 0 || maxr > kMaxR || r > maxr || frameLen < 1) {
        AVQOS_LOG("SetFECParam stmid[%d],invalid param,k[%d] r[%d] maxr[%d] framelen[%d]", m_streamId, k, r, maxr,
                  frameLen);
        return false;
    }
    if (m_code != nullptr && frameLen == m_frameLen && k == m_k && maxr == m_maxr) return true;
    wfec_code* code = CodeFor(k, k + maxr);
    if (code == nullptr) {
        AVQOS_LOG("SetFECParam stmid[%d],wfec_new failed,k[%d] r[%d]", m_streamId, k, r);
        return false;
    }
    // Logged when the groups begin to take them (InsertGroup): a peer may switch on every unit.
    m_code = code;
    m_k = k;
    m_n = k + maxr;
    m_maxr = maxr;
    m_frameLen = frameLen;
    return true;
}

wfec_code* WFecDecoder::CodeFor(int k, int n) {
    if (k < 1 || k > kMaxK || n < k || n > kMaxK + kMaxR) return nullptr;
    wfec_code*& code = m_codes[k][n];
    if (code == nullptr) code = wfec_new(k, n);
    return code;
}

void WFecDecoder::Destroy() {
    for (auto& row : m_codes) {
        for (wfec_code*& code : row) {
            if (code != nullptr) wfec_free(code);
            code = nullptr;
        }
    }
    m_code = nullptr;
    m_k = m_n = m_maxr = m_frameLen = 0;
    m_lastPushed = -1;
    m_delivered = false;
    m_pushedParams.fill(0);
    for (auto& slot : m_slots) slot.reset();
    m_outstanding.clear();
    m_nackQueue.clear();
    m_reRequests.clear();
}

void WFecDecoder::SetNACKParam(bool on, uint32_t slackMs) {
    m_nack = on;
    m_slack = slackMs;
}

void WFecDecoder::Poll(uint32_t now) {
    m_now = now;
    if (m_code != nullptr && m_lastPushed >= 0) TryPushFrame(now, true);
}

void WFecDecoder::Write(const uint8_t* packet, int length, uint32_t now, int unitSeq) {
    // Under 2 bytes there is no header to read; 3 bytes is refused as the sender never makes it.
    if (packet == nullptr || m_code == nullptr || length < kFecHeaderSize || length == 3 ||
        length > m_frameLen + kFecHeaderSize) {
        AVQOS_LOG("Write stmid[%d] args[%p %d %d] error!\n", m_streamId, static_cast<const void*>(packet), length,
                  m_frameLen);
        return;
    }
    m_now = now;
    const FECFRAME header = ReadFecFrame(packet);
    const uint16_t g = WFECFrame_GetSeqnum(header);
    const int x = WFECFrame_GetSubSeqnum(header);
    const uint8_t* payload = packet + kFecHeaderSize;
    const int payloadLen = length - kFecHeaderSize;
    const bool rtx = m_nack && x < m_k && IsRTXFrame(g, x);
    if (x < m_n && !rtx) ExtendBack(g);
    if (!IsValidFrame(g, x, WFECFrame_IsLastSubSeqnum(header)) && (x >= m_n || !MaybeRestart(g, now))) return;
    if (!rtx && IsLate(g, now)) return;

    const int held = SlotOf(g);
    if (held >= 0) {
        if (!InsertGroup(held, payload, payloadLen, x, now, unitSeq)) return;
        if (rtx) s_totalResentArrived.fetch_add(1, std::memory_order_relaxed);
    } else if (g == m_lastPushed) {
        return;
    } else if (rtx) {
        // A retransmission for a group that is not held: nothing to place.
    } else if (m_lastPushed < 0) {
        if (!m_slots[0]) {
            m_slots[0].reset(AllocateFecGroup(g, now));
            if (!m_slots[0]) return;
        } else {
            ResetRecord(*m_slots[0], g);
        }
        m_lastPushed = GroupDistance(g, 1);
        m_startTime = now;
        m_startHold = g >= 1 && g <= kStartReach;
        if (!InsertGroup(0, payload, payloadLen, x, now, unitSeq)) return;
    } else {
        int d = GroupDistance(g, m_lastPushed + 1);
        if (d >= m_slotCount) {
            const int p = d - m_slotCount + 1;
            if (p < m_slotCount) {
                for (int i = 0; i < p; ++i) PushGroup();
                d = m_slotCount - 1;
            } else {
                for (int i = 0; i < m_slotCount; ++i) PushGroup();
                RestartWindow(g);
                d = 0;
            }
        }
        if (!m_slots[d]) {
            m_slots[d].reset(AllocateFecGroup(g, now));
            if (!m_slots[d]) return;
        } else if (m_slots[d]->seq != g) {
            ResetRecord(*m_slots[d], g);
        }
        if (!InsertGroup(d, payload, payloadLen, x, now, unitSeq)) return;
    }
    TryPushFrame(now);
    if (m_nack && m_rtt <= kNackMaxRtt && !rtx) DoNack(g, x, now);
}

void WFecDecoder::ExtendBack(uint16_t g) {
    // Only while nothing was handed on or pushed since the window started: a packet reordered
    // ahead of the stream's first one opens the group before the first, as far back as the
    // window has room that nothing holds (and keeps the group it started with).
    if (m_lastPushed < 0 || m_delivered) return;
    const int back = GroupDistance(m_lastPushed + 1, g);
    if (back < 1 || back > kStartReach || back >= m_slotCount) return;
    for (int i = m_slotCount - back; i < m_slotCount; ++i) {
        if (m_slots[i] && m_slots[i]->count > 0) return;
    }
    for (int i = m_slotCount - 1; i >= back; --i) m_slots[i] = std::move(m_slots[i - back]);
    for (int i = 0; i < back; ++i) m_slots[i].reset();
    m_lastPushed = GroupDistance(g, 1);
}

bool WFecDecoder::IsLate(uint16_t g, uint32_t now) {
    // Further behind than the window, but a group handed on a moment ago with these parameters:
    // a resend or a repair that took longer than the window, at a rate of many groups a second.
    // Taken for a jump ahead, it would start the window over there and hand on everything after
    // it a second time.
    if (m_lastPushed < 0) return false;
    const int behind = GroupDistance(m_lastPushed, g);
    if (behind < m_slotCount || behind > kFecGroupCount / 2) return false;
    if (m_pushedParams[g] != PackParams(m_k, m_frameLen) || Since(now, m_pushedTime[g]) >= int32_t(kLateMs)) return false;
    ++m_late;
    return true;
}

bool WFecDecoder::MaybeRestart(uint16_t g, uint32_t now) {
    // A sender that begins its groups at 0 again after a change of parameters: the first groups
    // of the new ones look far behind. Anything else behind the window is late and dropped.
    if (m_lastPushed < 0 || g > 1 || (m_k == m_newestK && m_frameLen == m_newestLen)) return false;
    // A packet of a group just handed on with these very parameters is late (a duplicate, a
    // resend, a repair sent at a change), as when the group numbers come round to 0 or at the
    // stream's start: starting over on it would hand the groups after it on a second time.
    if (GroupDistance(m_lastPushed, g) < m_slotCount && m_pushedParams[g] == PackParams(m_k, m_frameLen)) return false;
    if (m_restarted && Since(now, m_lastRestart) < int32_t(kGiveUpMs)) {
        AVQOS_LOG("WFecDecoder stmid[%d] restart at group %d refused, the last one was %u ms ago", m_streamId, g,
                  unsigned(now - m_lastRestart));
        return false;
    }
    AVQOS_LOG("WFecDecoder stmid[%d] groups start over at %d with k[%d] framelen[%d], window restarted", m_streamId,
              g, m_k, m_frameLen);
    for (int i = 0; i < m_slotCount; ++i) PushGroup();
    RestartWindow(g);
    m_delivered = false;
    m_startTime = now;
    m_startHold = false;
    m_restarted = true;
    m_lastRestart = now;
    ++m_restarts;
    return true;
}

void WFecDecoder::RestartWindow(uint16_t g) {
    m_pushedParams.fill(0);
    for (int i = 0; i < m_slotCount; ++i) {
        if (m_slots[i]) ResetRecord(*m_slots[i], uint16_t((g + i) & kGroupMask));
    }
    const int newLast = GroupDistance(g, 1);
    const uint32_t gap = uint32_t(GroupDistance(newLast, m_lastPushed));
    if (gap > 0) {
        m_expected += uint32_t(m_k) * gap;
        if (m_pushedGroups > 0) AddLost(uint32_t(m_k) * gap);
        m_pushedGroups += gap;
    }
    m_lastPushed = newLast;
}

bool WFecDecoder::IsValidFrame(uint16_t g, int x, bool last) const {
    if (x >= m_n) {
        AVQOS_LOG("IsValidFrame stmid[%d] Invalid subseqnum[%d>%d]", m_streamId, x, m_n);
        return false;
    }
    if (m_lastPushed < 0) return true;
    const int p = m_lastPushed;
    bool valid;
    if (g > p) {
        valid = g - p < kFecGroupCount - 1 - m_slotCount;
    } else if (g == p) {
        valid = true;
    } else {
        valid = p - g > m_slotCount;
    }
    if (!valid) {
        AVQOS_LOG("IsValidFrame notvalid,seq:%d,m_nLastPushSeqnum:%d, subSeqNum:%d, lastSubSeqnum:%d", g, p, x,
                  last ? 1 : 0);
    }
    return valid;
}

bool WFecDecoder::IsRTXFrame(uint16_t g, int x) {
    if (m_lastPushed < 0) return false;
    const int ahead = GroupDistance(g, m_lastPushed);
    if (std::min(ahead, kFecGroupCount - ahead) > 128) return false;
    auto it = m_outstanding.find(g);
    if (it == m_outstanding.end()) return false;
    if (x < 16) it->second->mask &= uint16_t(~(1u << x));
    return true;
}

int WFecDecoder::SlotOf(uint16_t g) const {
    if (m_lastPushed < 0) return -1;
    const int d = GroupDistance(g, m_lastPushed + 1);
    return (d < m_slotCount && m_slots[d] && m_slots[d]->seq == g) ? d : -1;
}

WFecDecoder::FecGroup* WFecDecoder::AllocateFecGroup(uint16_t g, uint32_t now) {
    FecGroup* group = new (std::nothrow) FecGroup();
    if (group == nullptr) return nullptr;
    ResetRecord(*group, g);
    group->time = now;
    group->started = true;
    return group;
}

void WFecDecoder::ResetRecord(FecGroup& group, uint16_t seq) {
    group.seq = seq;
    group.count = 0;
    group.next = 0;
    group.nackSent = false;
    group.started = false;
    group.time = 0;
    group.k = group.n = group.frameLen = 0;
    group.headSeq = group.tailSeq = -1;
    for (int i = 0; i < kMaxK; ++i) {
        group.indices[i] = 0;
        group.received[i] = false;
        group.lengths[i] = 0;
        group.order[i] = group.storage[i].get();
    }
}

bool WFecDecoder::InsertGroup(int slot, const uint8_t* payload, int payloadLen, int x, uint32_t now, int unitSeq) {
    FecGroup& group = *m_slots[slot];
    if (group.k == 0) {
        group.k = m_k;
        group.n = m_n;
        group.frameLen = m_frameLen;
        for (int i = 0; i < kMaxK; ++i) group.lengths[i] = m_frameLen;
        if (group.storageLen < m_frameLen) {
            for (int i = 0; i < kMaxK; ++i) {
                group.storage[i].reset();
                group.order[i] = nullptr;
            }
            group.storageLen = m_frameLen;
        }
        if (slot == m_slotCount - 1 || !m_slots[slot + 1] || m_slots[slot + 1]->k == 0) {
            if ((m_k != m_newestK || m_frameLen != m_newestLen) &&
                (!m_changeLogged || Since(now, m_changeLogTime) >= int32_t(kGiveUpMs))) {
                AVQOS_LOG("WFecDecoder stmid[%d] from group %d k[%d] n[%d] framelen[%d] (before k[%d] framelen[%d])",
                          m_streamId, group.seq, m_k, m_n, m_frameLen, m_newestK, m_newestLen);
                m_changeLogged = true;
                m_changeLogTime = now;
            }
            m_newestK = m_k;
            m_newestLen = m_frameLen;
        }
    } else if (group.k != m_k || group.n != m_n || group.frameLen != m_frameLen) {
        ++m_mismatched;
        if (!m_mismatchLogged || Since(now, m_mismatchLogTime) >= int32_t(kGiveUpMs)) {
            AVQOS_LOG("WFecDecoder stmid[%d] packet of group %d with k[%d] n[%d] framelen[%d], the group has k[%d] "
                      "n[%d] framelen[%d]: dropped (%u so far)",
                      m_streamId, group.seq, m_k, m_n, m_frameLen, group.k, group.n, group.frameLen,
                      unsigned(m_mismatched));
            m_mismatchLogged = true;
            m_mismatchLogTime = now;
        }
        return false;
    }
    if (group.count >= group.k) return false;
    for (int pos = 0; pos < group.count; ++pos) {
        if (group.indices[pos] == x) {
            AVQOS_LOG("ERR:WFecDecoder::InsertGroup stmid[%d] repeat subseqnum[%d].\n", m_streamId, x);
            return false;
        }
    }
    uint8_t*& buffer = group.order[group.count];
    if (buffer == nullptr) {
        // order[count..k) holds the buffers not in use: the ones made so far and nulls.
        for (auto& storage : group.storage) {
            if (storage) continue;
            storage.reset(new (std::nothrow) uint8_t[size_t(group.storageLen)]);
            if (!storage) return false;
            buffer = storage.get();
            break;
        }
        if (buffer == nullptr) return false;
    }
    uint8_t* const bytes = buffer;
    std::memcpy(bytes, payload, size_t(payloadLen));
    std::memset(bytes + payloadLen, 0, size_t(group.frameLen - payloadLen));
    int pos = group.count;
    while (pos > 0 && group.indices[pos - 1] > x) {
        group.indices[pos] = group.indices[pos - 1];
        group.order[pos] = group.order[pos - 1];
        --pos;
    }
    group.indices[pos] = uint8_t(x);
    group.order[pos] = bytes;
    if (x == 0) group.headSeq = unitSeq;
    if (pos == group.count) group.tailSeq = unitSeq;
    if (x < group.k) {
        group.lengths[x] = payloadLen;
        group.received[x] = true;
    }
    group.time = now;
    group.started = true;
    if (++group.count == 1) {
        // The groups before this one are waited for from now on, whether anything of them
        // came or not.
        for (int i = 0; i <= slot; ++i) {
            if (!m_slots[i]) {
                m_slots[i].reset(AllocateFecGroup(uint16_t((m_lastPushed + 1 + i) & kGroupMask), now));
                if (!m_slots[i]) continue;
            }
            if (!m_slots[i]->started) {
                m_slots[i]->time = now;
                m_slots[i]->started = true;
            }
        }
    }
    return true;
}

void WFecDecoder::Deliver(FecGroup& group, int position) {
    const int x = group.indices[position];
    group.next = x + 1;
    m_delivered = true;
    m_deliveringK = group.k;
    if (m_callback != nullptr) m_callback->OnFrameCallback(group.order[position], group.lengths[x], group.seq, uint16_t(x));
}

bool WFecDecoder::IsCut(const FecGroup& group, uint32_t now) const {
    // Cut short by a change: a later group has other parameters, nothing below the highest
    // index that came is missing (all of it was handed on), and the rest had two round trips
    // (NACK asks for it) to come.
    if (group.k == 0 || group.count == 0 || group.next != group.indices[group.count - 1] + 1) return false;
    const FecGroup* later = nullptr;
    for (int i = 1; i < m_slotCount && later == nullptr; ++i) {
        if (m_slots[i] && m_slots[i]->k != 0) later = m_slots[i].get();
    }
    if (later == nullptr || (later->k == group.k && later->frameLen == group.frameLen)) return false;
    // The next group's first packet came in the unit right after this group's last: nothing of
    // this group was sent after it.
    if (later == m_slots[1].get() && group.tailSeq >= 0 && later->headSeq == ((group.tailSeq + 1) & 0xFFFF))
        return true;
    return Since(now, group.time) >= int32_t(ShortWait());
}

bool WFecDecoder::HeldAfter(int slot) const {
    for (int i = slot + 1; i < m_slotCount; ++i) {
        if (m_slots[i] && m_slots[i]->count > 0) return true;
    }
    return false;
}

uint32_t WFecDecoder::ShortWait() const { return std::min<uint32_t>(kGiveUpMs, 2 * std::min<uint32_t>(m_rtt, kGiveUpMs) + 20); }

void WFecDecoder::TryPushFrame(uint32_t now, bool poll) {
    // A stream begins at group 0: when its first packet to come is of one of the groups just
    // after, packets reordered ahead of it may still open the groups before it. (A receiver that
    // joins a stream later starts with whatever comes; its video waits for a key frame anyway.)
    if (!m_delivered && m_startHold && Since(now, m_startTime) < int32_t(ShortWait())) return;
    while (m_slots[0]) {
        FecGroup& group = *m_slots[0];
        const int k = GroupK(group);
        for (int pos = 0; pos < group.count && group.indices[pos] < k; ++pos) {
            if (group.indices[pos] == group.next) Deliver(group, pos);
        }
        if (group.next < k) {
            if (!group.started) return;
            // Without a packet coming, a group that lacks nothing below its highest index and
            // has nothing after it is waiting for its next packets (a pause in the stream), not
            // for lost ones.
            if (poll && (group.count == 0 || group.next == group.indices[group.count - 1] + 1) && !HeldAfter(0))
                return;
            if (group.count < k && Since(now, group.time) < int32_t(kGiveUpMs) && !IsCut(group, now)) return;
            if (group.count == k) {
                uint8_t* packets[kMaxK];
                int indices[kMaxK];
                for (int i = 0; i < k; ++i) {
                    packets[i] = group.order[i];
                    indices[i] = group.indices[i];
                }
                wfec_code* code = CodeFor(group.k, group.n);
                if (code != nullptr && wfec_decode(code, packets, indices, group.frameLen) == 0) {
                    for (int i = 0; i < k; ++i) {
                        group.order[i] = packets[i];
                        if (indices[i] != i) {
                            ++m_recovered;
                            s_totalRecovered.fetch_add(1, std::memory_order_relaxed);
                        }
                        group.indices[i] = uint8_t(i);
                        group.received[i] = true;
                    }
                }
            }
        }
        PushGroup();
    }
}

void WFecDecoder::PushGroup() {
    const int k = m_slots[0] ? GroupK(*m_slots[0]) : m_k;
    m_expected += uint32_t(k);
    if (m_slots[0]) {
        FecGroup& group = *m_slots[0];
        int present = 0;
        for (int i = 0; i < k; ++i) present += group.received[i] ? 1 : 0;
        for (int pos = 0; pos < group.count; ++pos) {
            const int x = group.indices[pos];
            if (x < k && x >= group.next) Deliver(group, pos);
        }
        // A group cut short by a change of parameters had fewer sources than its k: only
        // what is missing below the highest index counts as lost.
        int expect = k;
        if (present < k && group.count > 0 && group.indices[group.count - 1] < k && m_slots[1] && m_slots[1]->k != 0 &&
            (m_slots[1]->k != group.k || m_slots[1]->frameLen != group.frameLen))
            expect = group.indices[group.count - 1] + 1;
        if (expect - present > 0 && m_pushedGroups > 0) AddLost(uint32_t(expect - present));
    } else if (m_pushedGroups > 0) {
        AVQOS_LOG("ERR:WFecDecoder::PushGroup stmid[%d] group lost!\n", m_streamId);
        AddLost(uint32_t(m_k));
    }
    ++m_pushedGroups;
    m_delivered = true;
    const uint16_t pushedSeq = uint16_t(GroupDistance(m_lastPushed, -1));
    m_pushedParams[pushedSeq] = (m_slots[0] && m_slots[0]->k != 0) ? PackParams(m_slots[0]->k, m_slots[0]->frameLen) : 0;
    m_pushedTime[pushedSeq] = m_now;
    std::unique_ptr<FecGroup> pushed = std::move(m_slots[0]);
    for (int i = 1; i < m_slotCount; ++i) m_slots[i - 1] = std::move(m_slots[i]);
    if (pushed) ResetRecord(*pushed, uint16_t((pushed->seq + m_slotCount) & kGroupMask));
    m_slots[m_slotCount - 1] = std::move(pushed);
    m_lastPushed = GroupDistance(m_lastPushed, -1);
    if (m_nack) m_outstanding.erase(uint16_t(m_lastPushed));
}

void WFecDecoder::DoNack(uint16_t g, int x, uint32_t now) {
    const int i = SlotOf(g);
    if (i < 0) return;
    const int e = (m_nackDepth >= 2 && x <= 1) ? m_nackDepth : 1;
    for (int j = 0; j <= i - e; ++j) {
        if (m_slots[j] && !m_slots[j]->nackSent) BuildNACKMessages(j, now);
    }
}

bool WFecDecoder::AppendNackItem(uint16_t group, uint16_t mask) {
    if (m_nackCount >= kMaxNackItems) return false;
    m_nackList[m_nackCount].seqnum = group;
    m_nackList[m_nackCount].mask = mask;
    ++m_nackCount;
    return true;
}

void WFecDecoder::BuildNACKMessages(int slot, uint32_t now) {
    FecGroup& group = *m_slots[slot];
    uint16_t mask = 0;
    if (m_pushedGroups > 0) {
        for (int i = 0; i < GroupK(group) && i < 16; ++i) {
            if (!group.received[i]) mask = uint16_t(mask | (1u << i));
        }
    }
    if (mask == 0 || !AppendNackItem(group.seq, mask)) return;
    auto message = std::make_shared<NACK_MESSAGE>();
    message->seqnum = group.seq;
    message->mask = mask;
    // Requests past their life leave; the queue is emptied of them whether anything is
    // outstanding or not, so that it neither grows for good nor, once the group numbers come
    // round, takes a newer request for the same group number with it.
    while (!m_nackQueue.empty() && Since(now, m_nackQueue.front().time) >= int32_t(kNackLifeMs)) {
        const QueuedNack& front = m_nackQueue.front();
        auto it = m_outstanding.find(front.seqnum);
        if (it != m_outstanding.end() && it->second == front.message) m_outstanding.erase(it);
        m_nackQueue.pop_front();
    }
    const auto outstanding = m_outstanding.emplace(group.seq, message).first;
    m_nackQueue.push_back(QueuedNack{group.seq, now, outstanding->second});
    uint32_t key = now;
    while (m_reRequests.count(key) != 0) ++key;
    m_reRequests.emplace(key, ReRequest{1, now, message});
    group.nackSent = true;
}

void WFecDecoder::CheckReNACK(uint32_t rtt, uint32_t now) {
    const int32_t wait = int32_t(std::min<uint32_t>(rtt, 1u << 20) * 3 / 2);
    for (auto it = m_reRequests.begin(); it != m_reRequests.end();) {
        const int32_t age = Since(now, it->first);
        if (age > int32_t(kNackLifeMs)) {
            it = m_reRequests.erase(it);
            continue;
        }
        if (age < wait) {
            ++it;
            continue;
        }
        ReRequest& entry = it->second;
        const NACK_MESSAGE& message = *entry.message;
        if (m_outstanding.count(message.seqnum) == 0 || message.mask == 0) {
            it = m_reRequests.erase(it);
            continue;
        }
        if (Since(now, entry.lastTime) > int32_t(m_slack + rtt) && entry.count < kMaxReRequests &&
            AppendNackItem(message.seqnum, message.mask)) {
            ++entry.count;
            entry.lastTime = now;
        }
        ++it;
    }
}

void WFecDecoder::GetNACKMessages(uint8_t* items, int* count) {
    if (count == nullptr) return;
    *count = m_nackCount;
    if (m_nackCount == 0 || items == nullptr) return;
    for (int i = 0; i < m_nackCount; ++i) {
        uint8_t* p = items + i * kNackItemSize;
        p[0] = uint8_t(m_nackList[i].seqnum);
        p[1] = uint8_t(m_nackList[i].seqnum >> 8);
        p[2] = uint8_t(m_nackList[i].mask);
        p[3] = uint8_t(m_nackList[i].mask >> 8);
    }
    m_nackCount = 0;
}

void WFecDecoder::GetQosPktLossRate(int* lost, int* before, int* after) {
    if (lost == nullptr) return;
    const uint32_t expected = m_expected;
    m_expected = 0;
    *lost = 0;
    if (before != nullptr) *before = 0;
    if (after != nullptr) *after = 0;
    if (expected == 0) return;
    auto percentUp = [expected](uint64_t n) { return int((n * 100 + expected - 1) / expected); };
    *lost = int(m_lost);
    if (after != nullptr) *after = percentUp(m_lost);
    if (before != nullptr) *before = percentUp(uint64_t(m_lost) + m_recovered);
    m_lost = 0;
    m_recovered = 0;
}

}  // namespace avqos_transfer
