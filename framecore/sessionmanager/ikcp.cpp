#include "framecore/sessionmanager/ikcp.h"

#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRtoNoDelay = 30;
constexpr uint32_t kRtoMin = 100;
constexpr uint32_t kRtoDefault = 200;
constexpr uint32_t kRtoMax = 60000;
constexpr uint32_t kWndSnd = 32;
constexpr uint32_t kWndRcv = 32;
constexpr uint32_t kMtuDefault = 1400;
constexpr uint32_t kIntervalDefault = 100;
constexpr uint32_t kDeadLink = 20;
constexpr uint32_t kThreshInit = 2;
constexpr uint32_t kThreshMin = 2;
constexpr uint32_t kProbeInit = 7000;
constexpr uint32_t kProbeLimit = 120000;
constexpr int32_t kClockJump = 10000;
constexpr uint32_t kAskSend = 1;  // send a window probe request
constexpr uint32_t kAskTell = 2;  // tell the peer our window

// ---- circular intrusive lists with a sentinel head ----
void ListInit(IQUEUEHEAD* h) { h->next = h->prev = h; }
bool ListEmpty(const IQUEUEHEAD* h) { return h->next == h; }
void ListInsertAfter(IQUEUEHEAD* node, IQUEUEHEAD* pos) {
    node->prev = pos;
    node->next = pos->next;
    pos->next->prev = node;
    pos->next = node;
}
void ListAddTail(IQUEUEHEAD* node, IQUEUEHEAD* head) { ListInsertAfter(node, head->prev); }
void ListDel(IQUEUEHEAD* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
}
IKCPSEG* SegOf(IQUEUEHEAD* node) { return reinterpret_cast<IKCPSEG*>(node); }
const IKCPSEG* SegOf(const IQUEUEHEAD* node) { return reinterpret_cast<const IKCPSEG*>(node); }
static_assert(offsetof(IKCPSEG, node) == 0, "the list node starts the segment");

char* SegData(IKCPSEG* seg) { return reinterpret_cast<char*>(seg + 1); }

IKCPSEG* SegNew(uint32_t size) {
    auto* seg = static_cast<IKCPSEG*>(std::malloc(sizeof(IKCPSEG) + size));
    if (seg) {
        std::memset(seg, 0, sizeof(IKCPSEG));
        ListInit(&seg->node);
    }
    return seg;
}
void SegDelete(IKCPSEG* seg) { std::free(seg); }

void FreeList(IQUEUEHEAD* head) {
    while (!ListEmpty(head)) {
        IKCPSEG* seg = SegOf(head->next);
        ListDel(&seg->node);
        SegDelete(seg);
    }
}

// ---- sequence arithmetic: wrapping u32 compared by signed difference ----
int32_t Diff(uint32_t a, uint32_t b) { return int32_t(a - b); }
bool Before(uint32_t a, uint32_t b) { return Diff(a, b) < 0; }

// ---- little-endian header coding ----
char* Encode8(char* p, uint8_t v) {
    *p = char(v);
    return p + 1;
}
char* Encode16(char* p, uint16_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
    return p + 2;
}
char* Encode32(char* p, uint32_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
    return p + 4;
}
const char* Decode8(const char* p, uint8_t& v) {
    v = uint8_t(*p);
    return p + 1;
}
const char* Decode16(const char* p, uint16_t& v) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    v = uint16_t(u[0] | (u[1] << 8));
    return p + 2;
}
const char* Decode32(const char* p, uint32_t& v) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    v = uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
    return p + 4;
}

char* EncodeSeg(char* p, const IKCPSEG& seg) {
    p = Encode32(p, seg.conv);
    p = Encode8(p, uint8_t(seg.cmd));
    p = Encode8(p, uint8_t(seg.frg));
    p = Encode16(p, uint16_t(seg.wnd));
    p = Encode32(p, seg.ts);
    p = Encode32(p, seg.sn);
    p = Encode32(p, seg.una);
    p = Encode32(p, seg.len);
    return p;
}

bool CanLog(const ikcpcb* kcp, int mask) { return (mask & kcp->logmask) != 0 && kcp->writelog != nullptr; }

int Output(ikcpcb* kcp, const char* data, int size) {
    if (CanLog(kcp, IKCP_LOG_OUTPUT)) ikcp_log(kcp, IKCP_LOG_OUTPUT, "[RO] %ld bytes", long(size));
    if (size == 0 || !kcp->output) return 0;
    return kcp->output(data, size, kcp, kcp->user);
}

uint32_t WndUnused(const ikcpcb* kcp) {
    if (kcp->nrcv_que >= kcp->rcv_wnd) return 0;
    const uint32_t free = kcp->rcv_wnd - kcp->nrcv_que;
    return free > 0xFFFF ? 0xFFFF : free;  // the wire field has 16 bits
}

void SubtractUnacked(ikcpcb* kcp, uint32_t len) { kcp->unacked_bytes = kcp->unacked_bytes >= len ? kcp->unacked_bytes - len : 0; }

void UpdateAck(ikcpcb* kcp, int32_t rtt) {
    // 64-bit intermediates: a time stamp echoed by the peer can make rtt up to 2^31 ms.
    int64_t srtt = kcp->rx_srtt, rttval = kcp->rx_rttval;
    if (srtt == 0) {
        srtt = rtt;
        rttval = rtt / 2;
    } else {
        int64_t delta = int64_t(rtt) - srtt;
        if (delta < 0) delta = -delta;
        rttval = (3 * rttval + delta) / 4;
        srtt = (7 * srtt + rtt) / 8;
        if (srtt < 1) srtt = 1;
    }
    kcp->rx_srtt = int32_t(srtt);
    kcp->rx_rttval = int32_t(rttval);
    int64_t var4 = 4 * rttval;
    int64_t rto = srtt + (int64_t(kcp->interval) > var4 ? int64_t(kcp->interval) : var4);
    if (rto < kcp->rx_minrto) rto = kcp->rx_minrto;
    if (rto > kRtoMax) rto = kRtoMax;
    kcp->rx_rto = int32_t(rto);
}

void ShrinkBuf(ikcpcb* kcp) {
    kcp->snd_una = ListEmpty(&kcp->snd_buf) ? kcp->snd_nxt : SegOf(kcp->snd_buf.next)->sn;
}

void ParseAck(ikcpcb* kcp, uint32_t sn) {
    if (Before(sn, kcp->snd_una) || !Before(sn, kcp->snd_nxt)) return;
    for (IQUEUEHEAD *p = kcp->snd_buf.next, *next; p != &kcp->snd_buf; p = next) {
        IKCPSEG* seg = SegOf(p);
        next = p->next;
        if (sn == seg->sn) {
            ListDel(p);
            SubtractUnacked(kcp, seg->len);
            SegDelete(seg);
            kcp->nsnd_buf--;
            break;
        }
        if (Before(sn, seg->sn)) break;
    }
}

void ParseUna(ikcpcb* kcp, uint32_t una) {
    for (IQUEUEHEAD *p = kcp->snd_buf.next, *next; p != &kcp->snd_buf; p = next) {
        IKCPSEG* seg = SegOf(p);
        next = p->next;
        if (!Before(seg->sn, una)) break;
        ListDel(p);
        SubtractUnacked(kcp, seg->len);
        SegDelete(seg);
        kcp->nsnd_buf--;
    }
}

void ParseFastack(ikcpcb* kcp, uint32_t sn) {
    if (Before(sn, kcp->snd_una) || !Before(sn, kcp->snd_nxt)) return;
    for (IQUEUEHEAD* p = kcp->snd_buf.next; p != &kcp->snd_buf; p = p->next) {
        IKCPSEG* seg = SegOf(p);
        if (Before(sn, seg->sn)) break;
        if (sn != seg->sn) seg->fastack++;
    }
}

void AckPush(ikcpcb* kcp, uint32_t sn, uint32_t ts) {
    if (kcp->ackcount + 1 > kcp->ackblock) {
        uint32_t newblock = kcp->ackblock ? kcp->ackblock * 2 : 8;
        auto* list = static_cast<uint32_t*>(std::realloc(kcp->acklist, sizeof(uint32_t) * 2 * newblock));
        if (!list) return;  // the peer resends and the ack goes out then
        kcp->acklist = list;
        kcp->ackblock = newblock;
    }
    kcp->acklist[kcp->ackcount * 2] = sn;
    kcp->acklist[kcp->ackcount * 2 + 1] = ts;
    kcp->ackcount++;
}

// Moves segments that are next in sequence from the receive buffer to the receive queue.
void MoveReady(ikcpcb* kcp) {
    while (!ListEmpty(&kcp->rcv_buf)) {
        IKCPSEG* seg = SegOf(kcp->rcv_buf.next);
        if (seg->sn != kcp->rcv_nxt || kcp->nrcv_que >= kcp->rcv_wnd) break;
        ListDel(&seg->node);
        kcp->nrcv_buf--;
        ListAddTail(&seg->node, &kcp->rcv_queue);
        kcp->nrcv_que++;
        kcp->rcv_nxt++;
    }
}

// Appends header (and data) to the output buffer, flushing it first when the datagram
// would exceed mtu.
char* Append(ikcpcb* kcp, char* ptr, const IKCPSEG& seg, const char* data, uint32_t len) {
    if (uint32_t(ptr - kcp->buffer) + IKCP_OVERHEAD + len > kcp->mtu) {
        Output(kcp, kcp->buffer, int(ptr - kcp->buffer));
        ptr = kcp->buffer;
    }
    ptr = EncodeSeg(ptr, seg);
    if (len) {
        std::memcpy(ptr, data, len);
        ptr += len;
    }
    return ptr;
}

}  // namespace

ikcpcb* ikcp_create(uint32_t conv, void* user) {
    auto* kcp = static_cast<ikcpcb*>(std::calloc(1, sizeof(ikcpcb)));
    if (!kcp) return nullptr;
    kcp->conv = conv;
    kcp->user = user;
    kcp->snd_wnd = kWndSnd;
    kcp->rcv_wnd = kWndRcv;
    kcp->rmt_wnd = kWndRcv;
    kcp->mtu = kMtuDefault;
    kcp->mss = kcp->mtu - IKCP_OVERHEAD;
    kcp->buffer = static_cast<char*>(std::malloc((kcp->mtu + IKCP_OVERHEAD) * 3));
    if (!kcp->buffer) {
        std::free(kcp);
        return nullptr;
    }
    ListInit(&kcp->snd_queue);
    ListInit(&kcp->rcv_queue);
    ListInit(&kcp->snd_buf);
    ListInit(&kcp->rcv_buf);
    kcp->rx_rto = kRtoDefault;
    kcp->rx_minrto = kRtoMin;
    kcp->interval = kIntervalDefault;
    kcp->ts_flush = kIntervalDefault;
    kcp->ssthresh = kThreshInit;
    kcp->dead_link = kDeadLink;
    return kcp;
}

void ikcp_release(ikcpcb* kcp) {
    if (!kcp) return;
    FreeList(&kcp->snd_buf);
    FreeList(&kcp->rcv_buf);
    FreeList(&kcp->snd_queue);
    FreeList(&kcp->rcv_queue);
    std::free(kcp->buffer);
    std::free(kcp->acklist);
    std::free(kcp);
}

void ikcp_log(ikcpcb* kcp, int mask, const char* fmt, ...) {
    if (!CanLog(kcp, mask)) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    kcp->writelog(text, kcp, kcp->user);
}

int ikcp_peeksize(const ikcpcb* kcp) {
    if (ListEmpty(&kcp->rcv_queue)) return -1;
    const IKCPSEG* first = SegOf(kcp->rcv_queue.next);
    if (first->frg == 0) return int(first->len);
    if (kcp->nrcv_que < first->frg + 1) return -1;
    int64_t length = 0;
    for (const IQUEUEHEAD* p = kcp->rcv_queue.next; p != &kcp->rcv_queue; p = p->next) {
        const IKCPSEG* seg = SegOf(p);
        length += seg->len;
        if (seg->frg == 0) break;
    }
    return length > INT_MAX ? -1 : int(length);
}

int ikcp_recv(ikcpcb* kcp, char* buffer, int len) {
    const bool peek = len < 0;
    const int64_t capacity = peek ? -int64_t(len) : int64_t(len);
    if (ListEmpty(&kcp->rcv_queue)) return -1;
    const int size = ikcp_peeksize(kcp);
    if (size < 0) return -2;
    if (size > capacity) return -3;
    const bool recover = kcp->nrcv_que >= kcp->rcv_wnd;

    int copied = 0;
    for (IQUEUEHEAD *p = kcp->rcv_queue.next, *next; p != &kcp->rcv_queue; p = next) {
        IKCPSEG* seg = SegOf(p);
        next = p->next;
        if (buffer) {
            std::memcpy(buffer, SegData(seg), seg->len);
            buffer += seg->len;
        }
        copied += int(seg->len);
        const uint32_t fragment = seg->frg;
        if (CanLog(kcp, IKCP_LOG_RECV)) ikcp_log(kcp, IKCP_LOG_RECV, "recv sn=%lu", (unsigned long)seg->sn);
        if (!peek) {
            ListDel(p);
            SegDelete(seg);
            kcp->nrcv_que--;
        }
        if (fragment == 0) break;
    }
    MoveReady(kcp);
    if (kcp->nrcv_que < kcp->rcv_wnd && recover) kcp->probe |= kAskTell;
    return copied;
}

int ikcp_send(ikcpcb* kcp, const char* buffer, int len) {
    if (len < 0) return -1;
    if (kcp->nsnd_que >= IKCP_MAX_SEND_QUEUE) {
        if (CanLog(kcp, IKCP_LOG_SEND))
            ikcp_log(kcp, IKCP_LOG_SEND, "send data: nsnd_que=%lu,snd_wnd=%lu,kcp = %p\n", (unsigned long)kcp->nsnd_que,
                     (unsigned long)kcp->snd_wnd, static_cast<void*>(kcp));
        return -1;
    }
    const uint32_t mss = kcp->mss;

    if (kcp->stream && !ListEmpty(&kcp->snd_queue)) {
        IKCPSEG* old = SegOf(kcp->snd_queue.prev);
        if (old->len < mss) {
            const uint32_t room = mss - old->len;
            const uint32_t extend = uint32_t(len) < room ? uint32_t(len) : room;
            IKCPSEG* seg = SegNew(old->len + extend);
            if (!seg) return -2;
            std::memcpy(SegData(seg), SegData(old), old->len);
            if (buffer) {
                std::memcpy(SegData(seg) + old->len, buffer, extend);
                buffer += extend;
            } else {
                std::memset(SegData(seg) + old->len, 0, extend);
            }
            seg->len = old->len + extend;
            seg->frg = 0;
            ListAddTail(&seg->node, &kcp->snd_queue);
            ListDel(&old->node);
            SegDelete(old);
            kcp->unacked_bytes += extend;
            len -= int(extend);
            if (len <= 0) return 0;
        }
    }

    const uint32_t count = uint32_t(len) <= mss ? 1 : (uint32_t(len) + mss - 1) / mss;
    if (count > IKCP_MAX_FRAGMENTS) return -2;
    // The receiver only reassembles a message whose fragments all fit its receive queue; a
    // larger one would block the connection for good. Both ends use the same windows.
    if (!kcp->stream && count > kcp->rcv_wnd) return -2;

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = uint32_t(len) > mss ? mss : uint32_t(len);
        IKCPSEG* seg = SegNew(size);
        if (!seg) return -2;
        if (size) {
            // A missing source sends zeros, never stale heap bytes.
            if (buffer)
                std::memcpy(SegData(seg), buffer, size);
            else
                std::memset(SegData(seg), 0, size);
        }
        seg->len = size;
        seg->frg = kcp->stream ? 0 : count - i - 1;
        ListAddTail(&seg->node, &kcp->snd_queue);
        kcp->nsnd_que++;
        kcp->unacked_bytes += size;
        if (buffer) buffer += size;
        len -= int(size);
    }
    return 0;
}

void ikcp_parse_data(ikcpcb* kcp, IKCPSEG* newseg) {
    const uint32_t sn = newseg->sn;
    if (!Before(sn, kcp->rcv_nxt + kcp->rcv_wnd) || Before(sn, kcp->rcv_nxt)) {
        SegDelete(newseg);
        return;
    }
    bool repeat = false;
    IQUEUEHEAD* p = kcp->rcv_buf.prev;
    for (; p != &kcp->rcv_buf; p = p->prev) {
        const IKCPSEG* seg = SegOf(p);
        if (seg->sn == sn) {
            repeat = true;
            break;
        }
        if (Before(seg->sn, sn)) break;
    }
    if (repeat) {
        SegDelete(newseg);
    } else {
        ListInsertAfter(&newseg->node, p);
        kcp->nrcv_buf++;
    }
    MoveReady(kcp);
}

int ikcp_input(ikcpcb* kcp, const char* data, long size) {
    if (CanLog(kcp, IKCP_LOG_INPUT)) ikcp_log(kcp, IKCP_LOG_INPUT, "[RI] %d bytes", int(size));
    if (!data || size < long(IKCP_OVERHEAD)) return -1;

    const uint32_t prev_una = kcp->snd_una;
    bool acked = false;
    uint32_t maxack = 0;

    while (size >= long(IKCP_OVERHEAD)) {
        uint32_t conv, ts, sn, una, len;
        uint16_t wnd;
        uint8_t cmd, frg;
        data = Decode32(data, conv);
        if (conv != kcp->conv) return -1;
        data = Decode8(data, cmd);
        data = Decode8(data, frg);
        data = Decode16(data, wnd);
        data = Decode32(data, ts);
        data = Decode32(data, sn);
        data = Decode32(data, una);
        data = Decode32(data, len);
        size -= IKCP_OVERHEAD;
        if (size < long(len)) return -2;
        if (cmd < IKCP_CMD_PUSH || cmd > IKCP_CMD_WINS) return -3;
        // frg counts down from (fragments - 1): 255 or more would mean over 255 fragments,
        // and more than the receive window can never be reassembled here.
        if (cmd == IKCP_CMD_PUSH && (frg >= IKCP_MAX_FRAGMENTS || frg >= kcp->rcv_wnd)) return -4;

        kcp->rmt_wnd = wnd;
        ParseUna(kcp, una);
        ShrinkBuf(kcp);

        if (cmd == IKCP_CMD_ACK) {
            if (Diff(kcp->current, ts) >= 0) UpdateAck(kcp, Diff(kcp->current, ts));
            ParseAck(kcp, sn);
            ShrinkBuf(kcp);
            if (!acked) {
                acked = true;
                maxack = sn;
            } else if (Before(maxack, sn)) {
                maxack = sn;
            }
            if (CanLog(kcp, IKCP_LOG_IN_ACK))
                ikcp_log(kcp, IKCP_LOG_IN_DATA, "input ack: sn=%lu rtt=%ld rto=%ld", (unsigned long)sn,
                         long(Diff(kcp->current, ts)), long(kcp->rx_rto));
        } else if (cmd == IKCP_CMD_PUSH) {
            if (CanLog(kcp, IKCP_LOG_IN_DATA))
                ikcp_log(kcp, IKCP_LOG_IN_DATA, "input psh: sn=%lu ts=%lu", (unsigned long)sn, (unsigned long)ts);
            if (Before(sn, kcp->rcv_nxt + kcp->rcv_wnd)) {
                AckPush(kcp, sn, ts);
                if (!Before(sn, kcp->rcv_nxt)) {
                    IKCPSEG* seg = SegNew(len);
                    if (seg) {
                        seg->conv = conv;
                        seg->cmd = cmd;
                        seg->frg = frg;
                        seg->wnd = wnd;
                        seg->ts = ts;
                        seg->sn = sn;
                        seg->una = una;
                        seg->len = len;
                        if (len) std::memcpy(SegData(seg), data, len);
                        ikcp_parse_data(kcp, seg);
                    }
                }
            }
        } else if (cmd == IKCP_CMD_WASK) {
            kcp->probe |= kAskTell;
            if (CanLog(kcp, IKCP_LOG_IN_PROBE)) ikcp_log(kcp, IKCP_LOG_IN_PROBE, "input probe");
        } else {
            if (CanLog(kcp, IKCP_LOG_IN_WINS)) ikcp_log(kcp, IKCP_LOG_IN_WINS, "input wins: %lu", (unsigned long)wnd);
        }
        data += len;
        size -= long(len);
    }

    if (acked) ParseFastack(kcp, maxack);

    if (Diff(kcp->snd_una, prev_una) > 0 && kcp->cwnd < kcp->rmt_wnd) {
        const uint32_t mss = kcp->mss;
        if (kcp->cwnd < kcp->ssthresh) {
            kcp->cwnd++;
            kcp->incr += mss;
        } else {
            if (kcp->incr < mss) kcp->incr = mss;
            kcp->incr += (mss * mss) / kcp->incr + (mss / 16);
            if ((kcp->cwnd + 1) * mss <= kcp->incr) kcp->cwnd++;
        }
        if (kcp->cwnd > kcp->rmt_wnd) {
            kcp->cwnd = kcp->rmt_wnd;
            kcp->incr = kcp->rmt_wnd * mss;
        }
    }
    return 0;
}

void ikcp_flush(ikcpcb* kcp) {
    if (!kcp->updated) return;
    const uint32_t current = kcp->current;
    char* ptr = kcp->buffer;

    IKCPSEG seg{};
    seg.conv = kcp->conv;
    seg.cmd = IKCP_CMD_ACK;
    seg.wnd = WndUnused(kcp);
    seg.una = kcp->rcv_nxt;

    for (uint32_t i = 0; i < kcp->ackcount; ++i) {
        seg.sn = kcp->acklist[i * 2];
        seg.ts = kcp->acklist[i * 2 + 1];
        ptr = Append(kcp, ptr, seg, nullptr, 0);
    }
    kcp->ackcount = 0;

    if (kcp->rmt_wnd == 0) {
        if (kcp->probe_wait == 0) {
            kcp->probe_wait = kProbeInit;
            kcp->ts_probe = current + kcp->probe_wait;
        } else if (Diff(current, kcp->ts_probe) >= 0) {
            if (kcp->probe_wait < kProbeInit) kcp->probe_wait = kProbeInit;
            kcp->probe_wait += kcp->probe_wait / 2;
            if (kcp->probe_wait > kProbeLimit) kcp->probe_wait = kProbeLimit;
            kcp->ts_probe = current + kcp->probe_wait;
            kcp->probe |= kAskSend;
        }
    } else {
        kcp->ts_probe = 0;
        kcp->probe_wait = 0;
    }
    if (kcp->probe & kAskSend) {
        seg.cmd = IKCP_CMD_WASK;
        ptr = Append(kcp, ptr, seg, nullptr, 0);
    }
    if (kcp->probe & kAskTell) {
        seg.cmd = IKCP_CMD_WINS;
        ptr = Append(kcp, ptr, seg, nullptr, 0);
    }
    kcp->probe = 0;

    uint32_t cwnd = kcp->snd_wnd < kcp->rmt_wnd ? kcp->snd_wnd : kcp->rmt_wnd;
    if (!kcp->nocwnd && kcp->cwnd < cwnd) cwnd = kcp->cwnd;

    while (Before(kcp->snd_nxt, kcp->snd_una + cwnd) && !ListEmpty(&kcp->snd_queue)) {
        IKCPSEG* newseg = SegOf(kcp->snd_queue.next);
        ListDel(&newseg->node);
        ListAddTail(&newseg->node, &kcp->snd_buf);
        kcp->nsnd_que--;
        kcp->nsnd_buf++;
        newseg->conv = kcp->conv;
        newseg->cmd = IKCP_CMD_PUSH;
        newseg->wnd = seg.wnd;
        newseg->ts = current;
        newseg->sn = kcp->snd_nxt++;
        newseg->una = kcp->rcv_nxt;
        newseg->resendts = current;
        newseg->rto = uint32_t(kcp->rx_rto);
        newseg->fastack = 0;
        newseg->xmit = 0;
    }

    const uint32_t resent = kcp->fastresend > 0 ? uint32_t(kcp->fastresend) : 0xFFFFFFFFu;
    const uint32_t rtomin = kcp->nodelay == 0 ? uint32_t(kcp->rx_rto >> 3) : 0;
    bool lost = false;
    uint32_t change = 0;

    for (IQUEUEHEAD* p = kcp->snd_buf.next; p != &kcp->snd_buf; p = p->next) {
        IKCPSEG* segment = SegOf(p);
        bool needsend = false;
        if (segment->xmit == 0) {
            needsend = true;
            segment->xmit++;
            segment->rto = uint32_t(kcp->rx_rto);
            segment->resendts = current + segment->rto + rtomin;
        } else if (Diff(current, segment->resendts) >= 0) {
            needsend = true;
            segment->xmit++;
            kcp->xmit++;
            segment->rto += kcp->nodelay == 0 ? uint32_t(kcp->rx_rto) : uint32_t(kcp->rx_rto) / 2;
            if (segment->rto > kRtoMax) segment->rto = kRtoMax;
            segment->resendts = current + segment->rto;
            lost = true;
        } else if (segment->fastack >= resent) {
            needsend = true;
            segment->xmit++;
            segment->fastack = 0;
            segment->resendts = current + segment->rto;
            change++;
        }
        if (needsend) {
            segment->ts = current;
            segment->wnd = seg.wnd;
            segment->una = kcp->rcv_nxt;
            ptr = Append(kcp, ptr, *segment, SegData(segment), segment->len);
            if (segment->xmit >= kcp->dead_link) kcp->state = 0xFFFFFFFFu;
        }
    }

    if (ptr > kcp->buffer) Output(kcp, kcp->buffer, int(ptr - kcp->buffer));

    if (change) {
        const uint32_t inflight = kcp->snd_nxt - kcp->snd_una;
        kcp->ssthresh = inflight / 2;
        if (kcp->ssthresh < kThreshMin) kcp->ssthresh = kThreshMin;
        kcp->cwnd = kcp->ssthresh + resent;
        kcp->incr = kcp->cwnd * kcp->mss;
    }
    if (lost) {
        kcp->ssthresh = cwnd / 2;
        if (kcp->ssthresh < kThreshMin) kcp->ssthresh = kThreshMin;
        kcp->cwnd = 1;
        kcp->incr = kcp->mss;
    }
    if (kcp->cwnd < 1) {
        kcp->cwnd = 1;
        kcp->incr = kcp->mss;
    }
}

void ikcp_update(ikcpcb* kcp, uint32_t current) {
    kcp->current = current;
    if (!kcp->updated) {
        kcp->updated = 1;
        kcp->ts_flush = current;
    }
    int32_t slap = Diff(current, kcp->ts_flush);
    if (slap >= kClockJump || slap < -kClockJump) {
        kcp->ts_flush = current;
        slap = 0;
    }
    if (slap >= 0) {
        kcp->ts_flush += kcp->interval;
        if (Diff(current, kcp->ts_flush) >= 0) kcp->ts_flush = current + kcp->interval;
        ikcp_flush(kcp);
    }
}

uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current) {
    if (!kcp->updated) return current;
    uint32_t ts_flush = kcp->ts_flush;
    if (Diff(current, ts_flush) >= kClockJump || Diff(current, ts_flush) < -kClockJump) ts_flush = current;
    if (Diff(current, ts_flush) >= 0) return current;
    const int32_t tm_flush = Diff(ts_flush, current);
    int32_t tm_packet = 0x7FFFFFFF;
    for (const IQUEUEHEAD* p = kcp->snd_buf.next; p != &kcp->snd_buf; p = p->next) {
        const int32_t diff = Diff(SegOf(p)->resendts, current);
        if (diff <= 0) return current;
        if (diff < tm_packet) tm_packet = diff;
    }
    uint32_t minimal = uint32_t(tm_packet < tm_flush ? tm_packet : tm_flush);
    if (minimal >= kcp->interval) minimal = kcp->interval;
    return current + minimal;
}

int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc) {
    if (nodelay >= 0) {
        kcp->nodelay = uint32_t(nodelay);
        kcp->rx_minrto = int32_t(nodelay ? kRtoNoDelay : kRtoMin);
    }
    if (interval >= 0) {
        if (interval > 5000) interval = 5000;
        if (interval < 10) interval = 10;
        kcp->interval = uint32_t(interval);
    }
    if (resend >= 0) kcp->fastresend = resend;
    if (nc >= 0) kcp->nocwnd = nc;
    return 0;
}

int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd) {
    if (sndwnd > 0) kcp->snd_wnd = uint32_t(sndwnd);
    if (rcvwnd > 0) kcp->rcv_wnd = uint32_t(rcvwnd);
    return 0;
}
