// The ping service: round-trip times to IPv4 hosts by ICMP echo. A caller asks for an address
// with a WBASE_NOTIFY; three echo requests go out, the service's thread reads the replies,
// keeps minimum, maximum and average per address and tells every waiting caller with
// WNET_EVENT_PING_RESULT (the address in place of the socket id) at the first reply. A record
// whose last reply is under 15 s old answers new requests at once from memory.
//
// Socket: a raw ICMP socket when the process may open one, otherwise an unprivileged ICMP
// datagram socket (the kernel then owns the identifier and filters replies by it); when
// neither is allowed the service does not start and every call answers 17.
//
// Locking: one lock guards the records and the sending of requests. Waiting callers are
// notified with it held, on the service's thread (or on the caller's own thread when a fresh
// figure answers at once): a notification may only post work, never call the service.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

namespace WNET_NETWORK {

constexpr uint32_t kPingNoAnswer = 15000;   // ms: figure of a host that never answered
constexpr uint32_t kPingFreshFor = 15000;   // ms: a reply this recent answers from memory
constexpr uint32_t kPingRequestSize = 44;
constexpr uint32_t kPingRequests = 3;

// Socket kinds Start may try, as bits.
enum : uint32_t {
    WPING_SOCK_RAW = 1,
    WPING_SOCK_DGRAM = 2,
};

struct PingRecord {
    uint32_t address = 0;
    uint32_t minimum = kPingNoAnswer;
    uint32_t maximum = kPingNoAnswer;
    uint32_t average = kPingNoAnswer;
    uint32_t total = 0;
    uint32_t replies = 0;
    uint32_t lastReply = 0;
    bool answered = false;  // lastReply holds a real reply time
    std::vector<WBASE_NOTIFY> waiting;
};

class CPing : public WBASELIB::WThread {
public:
    CPing() = default;
    ~CPing() override;

    // Opens the socket (the kinds allowed, raw first) and starts the thread.
    bool Start(uint32_t kinds = WPING_SOCK_RAW | WPING_SOCK_DGRAM);
    // Takes over an already opened descriptor: raw ones deliver the IP header with each reply.
    bool StartWithSocket(int fd, bool raw);
    void Stop();

    uint32_t Ping(uint32_t ip, const WBASE_NOTIFY* notify);
    uint32_t GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average);
    uint32_t RemovePing(uint32_t ip, const WBASE_NOTIFY* notify);

    // Handles one received datagram; false when it is not a reply to this service.
    bool ProcessPacket(const uint8_t* data, int32_t length, uint32_t source);
    bool ReadPacket();

    bool IsRaw() const { return m_bRaw; }
    bool IsOpen() const { return m_nSock >= 0; }
    // The identifier replies must carry (the raw 16 bits of the field).
    uint16_t GetIdent() const { return m_wIdent; }
    // The Internet checksum (RFC 1071).
    static uint16_t Checksum(const uint8_t* data, uint32_t length);

    uint32_t ThreadProcEx() override;

private:
    void SendRequests(uint32_t ip);

    int m_nSock = -1;
    bool m_bRaw = false;
    uint16_t m_wIdent = 0;
    WBASELIB::WLock m_lock;
    std::unordered_map<uint32_t, PingRecord> m_records;
};

}  // namespace WNET_NETWORK
