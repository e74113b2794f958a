// KCP: an automatic-repeat-request protocol over datagrams with selective acknowledgement,
// fast retransmission, a congestion window and window probing. The engine does no I/O, takes
// no locks and reads no clock: the owner feeds it received datagrams (ikcp_input), gives it
// the time (ikcp_update / ikcp_check) and transmits what it produces through the output
// callback. One control block per connection, used by one thread at a time.
//
// Segments on the wire are a 24-byte little-endian header (conv u32, cmd u8, frg u8, wnd u16,
// ts u32, sn u32, una u32, len u32) followed by len data bytes; a datagram holds one or more.
#pragma once

#include <cstdint>

struct IQUEUEHEAD {
    IQUEUEHEAD* next;
    IQUEUEHEAD* prev;
};

// One segment in memory; its len data bytes follow the struct in the same allocation.
struct IKCPSEG {
    IQUEUEHEAD node;
    uint32_t conv;
    uint32_t cmd;
    uint32_t frg;
    uint32_t wnd;
    uint32_t ts;
    uint32_t sn;
    uint32_t una;
    uint32_t len;
    uint32_t resendts;
    uint32_t rto;
    uint32_t fastack;
    uint32_t xmit;
};

struct IKCPCB {
    uint32_t conv, mtu, mss, state;
    uint32_t snd_una, snd_nxt, rcv_nxt;
    uint32_t ssthresh;
    int32_t rx_rttval, rx_srtt, rx_rto, rx_minrto;
    uint32_t snd_wnd, rcv_wnd, rmt_wnd, cwnd, probe;
    uint32_t current, interval, ts_flush, xmit;
    uint32_t nrcv_buf, nsnd_buf, nrcv_que, nsnd_que;
    uint32_t nodelay, updated;
    uint32_t ts_probe, probe_wait;
    uint32_t dead_link, incr;
    // Data bytes given to ikcp_send and not yet acknowledged; owners use it for flow control.
    uint32_t unacked_bytes;
    IQUEUEHEAD snd_queue;
    IQUEUEHEAD rcv_queue;
    IQUEUEHEAD snd_buf;
    IQUEUEHEAD rcv_buf;
    uint32_t* acklist;  // (sn, ts) pairs
    uint32_t ackcount;
    uint32_t ackblock;
    void* user;
    char* buffer;
    int fastresend;
    int nocwnd;
    int stream;
    int logmask;
    int (*output)(const char* buf, int len, struct IKCPCB* kcp, void* user);
    void (*writelog)(const char* log, struct IKCPCB* kcp, void* user);
};

typedef struct IKCPCB ikcpcb;

enum : uint32_t {
    IKCP_CMD_PUSH = 81,
    IKCP_CMD_ACK = 82,
    IKCP_CMD_WASK = 83,
    IKCP_CMD_WINS = 84,
};

constexpr uint32_t IKCP_OVERHEAD = 24;
constexpr uint32_t IKCP_MAX_FRAGMENTS = 255;
constexpr uint32_t IKCP_MAX_SEND_QUEUE = 2048;

enum : int {
    IKCP_LOG_OUTPUT = 1,
    IKCP_LOG_INPUT = 2,
    IKCP_LOG_SEND = 4,
    IKCP_LOG_RECV = 8,
    IKCP_LOG_IN_DATA = 16,
    IKCP_LOG_IN_ACK = 32,
    IKCP_LOG_IN_PROBE = 64,
    IKCP_LOG_IN_WINS = 128,
};

// New control block (mtu 1400, windows 32, interval 100 ms); null when memory is short.
ikcpcb* ikcp_create(uint32_t conv, void* user);
void ikcp_release(ikcpcb* kcp);

// Queues one message (stream mode: bytes). 0; -1 negative length or 2048 segments already
// queued; -2 more fragments than a message may have (255, and in message mode no more than
// the receive window, since the other end could never reassemble it) or no memory.
int ikcp_send(ikcpcb* kcp, const char* buffer, int len);

// Takes the next whole message into buffer (null: discard it); a negative len peeks with
// capacity -len. Length copied; -1 nothing queued; -2 message incomplete; -3 buffer too small
// (nothing consumed).
int ikcp_recv(ikcpcb* kcp, char* buffer, int len);
int ikcp_peeksize(const ikcpcb* kcp);

// Applies one received datagram. 0; -1 null data, fewer than 24 bytes or a foreign
// conversation id; -2 a segment longer than the rest of the datagram; -3 an unknown command;
// -4 a data segment with more fragments than a message may have. Segments before a bad one
// were already applied.
int ikcp_input(ikcpcb* kcp, const char* data, long size);

void ikcp_parse_data(ikcpcb* kcp, IKCPSEG* newseg);
void ikcp_flush(ikcpcb* kcp);
void ikcp_update(ikcpcb* kcp, uint32_t current);
uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current);

// Negative arguments leave their setting alone. interval is bounded to [10, 5000] ms.
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc);
// Values <= 0 leave their window alone.
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd);

void ikcp_log(ikcpcb* kcp, int mask, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
