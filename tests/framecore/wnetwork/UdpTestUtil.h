// Helpers of the UDP, ping and socket-layer suites: a notification probe that counts what the
// layer tells its owner, loopback addresses, and a scripted SOCKS5 proxy whose UDP relay is a
// socket the test drives itself.
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WBaseMsg.h"
#include "support/TestSupport.h"

namespace wnettest {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Counts notifications delivered through a mode-5 record. result decides whether the
// delivery counts as done (1) or failed (0).
struct NotifyProbe {
    std::atomic<int> count{0};
    std::atomic<int> result{1};
    std::mutex lock;
    std::vector<std::pair<uint64_t, int64_t>> seen;  // (event, source)

    static int Callback(uint32_t, uint64_t event, int64_t source, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<NotifyProbe*>(user);
        {
            std::lock_guard<std::mutex> g(self->lock);
            self->seen.emplace_back(event, source);
        }
        self->count.fetch_add(1);
        return self->result.load();
    }
    WBASE_NOTIFY Notify(uint32_t msgID = 1) {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &NotifyProbe::Callback;
        n.nMsgID = msgID;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
    std::vector<std::pair<uint64_t, int64_t>> Seen() {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
};

// A SOCKS5 proxy that grants UDP ASSOCIATE with a relay address of 127.0.0.1:relayPort and then
// holds the control connection until the client closes it.
class ScriptedSocks5 {
public:
    explicit ScriptedSocks5(uint16_t relayPort)
        : m_peer([relayPort](zmtest::RawConn& c) {
              if (c.ReadSome(16).empty()) return;  // greeting
              c.Write(std::string("\x05\x00", 2));
              auto req = c.ReadExact(10);
              if (!req) return;
              std::string reply("\x05\x00\x00\x01\x7f\x00\x00\x01", 8);
              reply += char(relayPort >> 8);
              reply += char(relayPort & 0xFF);
              c.Write(reply);
              c.WaitClosed(std::chrono::milliseconds(5000));
          }) {}
    uint16_t port() const { return m_peer.port(); }

private:
    zmtest::RawTcpPeer m_peer;
};

// A relay datagram: the 10-byte SOCKS5 UDP header with address type atype, then payload.
inline std::string RelayDatagram(uint8_t atype, uint32_t ip, uint16_t port, const std::string& payload) {
    std::string d(10, '\0');
    d[3] = char(atype);
    std::memcpy(&d[4], &ip, 4);
    d[8] = char(port >> 8);
    d[9] = char(port & 0xFF);
    return d + payload;
}

}  // namespace wnettest
