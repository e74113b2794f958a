// A fake media server for media-session tests: application 1 on a zmpeer::SessionServer (TCP,
// UDP and KCP on 127.0.0.1). It answers send and receive logins of both message forms from a
// script, records every message, relays AV and QoS data between the publisher of a stream and
// its subscribers through a seeded loss, reordering and delay stage, and lets a test inject QoS
// payloads and screen-share data into a session.
//
//   zmpeer::SessionStack stack;
//   zmpeer::MediaServer server(stack);
//   server.Start();
//   server.ScriptLogins({{MediaServer::Answer::NoResult}, {MediaServer::Answer::Accept}});
//   ... a client logs in over server.AddrLink("UDP") ...
//   server.InjectQos(server.PublisherOf("4242"), payload);
//
// A stream is known by its TLV stream id, or by the decimal channel id of a V0 login. A session's
// form is that of its first login (a TLV message starts with the type tag, 10).
//
// Threads: the session server's thread handles messages; the stage's thread sends delayed
// relays. Every public call may come from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "peers/sessionserver/SessionServer.h"

namespace zmpeer {

class MediaServer {
public:
    static constexpr uint16_t kAppId = 1;

    enum class Answer {
        Accept,    // result 0
        Refuse,    // the scripted code
        NoResult,  // a TLV reply without its result tag (a V0 reply gets code 1)
        Silence,   // no reply
    };
    struct LoginAnswer {
        Answer answer = Answer::Accept;
        uint8_t code = 1;
    };
    struct Message {
        uint16_t session = 0;
        std::vector<uint8_t> bytes;
    };
    struct Login {
        uint16_t session = 0;
        bool tlv = false;
        bool send = false;
        std::string stream;
        std::string token;
        std::string clientToken;  // TLV logins only
    };
    // The relay stage: each relayed message is dropped with probability loss, otherwise held
    // for delayMs, and with probability reorder held 2 × delayMs + 5 ms so that later ones pass it.
    // With probability burst a message starts a burst: it and the next burstLength - 1 messages
    // are dropped. With withinRepair, only data units are dropped, and only while no FEC group of
    // theirs loses more packets than its repair count (known from its last packet, or from the
    // stream's last group before).
    //
    // A link of a rate (bits a second, 0: unbounded) sends a session its messages one after
    // the other: each leaves once the one before it has gone (its bytes at the rate) and its own
    // hold has passed. jitterMs adds 0 to jitterMs ms (evenly drawn) to each message's hold.
    struct Stage {
        double loss = 0;
        double reorder = 0;
        uint32_t delayMs = 0;
        double burst = 0;
        uint32_t burstLength = 0;
        bool withinRepair = false;
        uint32_t jitterMs = 0;
        uint64_t rateBitsPerSecond = 0;
    };
    // How the FEC packets of the data units relayed to subscribers fared: the first sending of a
    // source packet dropped (lost), and such a packet made good by FEC (the group's k-th packet
    // reached the subscriber first) or by NACK (its retransmission did). Counted as the stage
    // lets the messages go, so in the order the subscriber gets them.
    struct Recovery {
        uint32_t lost = 0;
        uint32_t byFec = 0;
        uint32_t byNack = 0;
        uint32_t retransmitted = 0;
    };

    // appId: the application its sessions log in to (a meeting's media sessions use the AV
    // gateway's).
    explicit MediaServer(SessionStack& stack, uint64_t seed = 1, uint16_t appId = kAppId);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    bool Start();
    void Stop();
    std::string AddrLink(const std::string& proto) const { return m_server.AddrLink(proto); }

    // Answers for the next logins, in order; once used up, logins are accepted.
    void ScriptLogins(std::vector<LoginAnswer> answers);
    void SetStage(Stage stage);

    std::vector<Message> Messages();
    std::vector<Login> Logins();
    // The data units (AV) and QoS payloads a session sent, in order, without their framing.
    std::vector<std::vector<uint8_t>> AvUnits(uint16_t session);
    std::vector<std::vector<uint8_t>> QosPayloads(uint16_t session);
    std::vector<std::vector<uint8_t>> VncData(uint16_t session);
    // The session of the stream's accepted send login, 0 when none.
    uint16_t PublisherOf(const std::string& stream);
    // Sends a QoS payload or screen-share data to a session in its form; false when the session
    // is unknown or the send failed.
    bool InjectQos(uint16_t session, const std::vector<uint8_t>& payload);
    bool InjectVnc(uint16_t session, const std::vector<uint8_t>& data);
    uint32_t Relayed() const { return m_relayed.load(); }
    uint32_t Dropped() const { return m_dropped.load(); }
    // Of the data units relayed to that session (0: every session).
    Recovery Recovered(uint16_t session = 0);
    // The relay's traffic, for a test that waits until nothing is in flight: AV and QoS
    // messages taken in (counted once they were dropped, held or sent on), messages sent on
    // to a session (counted before the send returns), and messages held by the stage or being
    // sent from it.
    uint32_t Taken() const { return m_taken.load(); }
    uint32_t SentOn() const { return m_sentOn.load(); }
    uint32_t Staged() const { return m_staged.load(); }

private:
    struct Peer {
        bool tlv = false;
        bool known = false;
        bool publisher = false;
        std::string stream;
    };
    struct Held {
        std::chrono::steady_clock::time_point due;
        uint16_t session;
        std::string bytes;
        size_t unitOffset = 0;  // the data unit inside bytes; length 0 for other messages
        size_t unitLength = 0;
    };
    // One FEC group of a subscriber's stream.
    struct Group {
        int k = 0;
        int n = 0;  // 0 until its last packet is seen
        std::set<int> seen, arrived, missing;
        int dropped = 0;
        bool decodable = false;
    };
    struct StreamRecovery {
        std::map<uint16_t, Group> groups;
        int lastRepair = 0;
        Recovery counts;
    };
    // The FEC packets of a data unit: group, index, last flag, k.
    struct FecPacket {
        uint16_t group;
        int index;
        bool last;
        int k;
    };
    static std::vector<FecPacket> Packets(const uint8_t* unit, size_t length);

    void OnEvent(const SessionEvent& e);
    void OnLogin(uint16_t session, bool tlv, bool send, const std::string& stream, const std::string& token,
                 const std::string& clientToken = "");
    // unit: where the data unit lies in bytes (length 0 for a QoS message).
    void Relay(uint16_t from, const std::string& bytes, size_t unitOffset, size_t unitLength);
    void Forward(uint16_t to, std::string bytes, size_t unitOffset, size_t unitLength);  // through the stage
    bool DropUnit(uint16_t to, const std::vector<FecPacket>& packets);  // the withinRepair rule; m_lock held
    void Account(uint16_t to, const std::vector<FecPacket>& packets, bool delivered);  // m_lock held
    void Deliver(uint16_t to, const std::string& bytes, size_t unitOffset, size_t unitLength);
    void Pump();
    bool SendTo(uint16_t session, const std::vector<uint8_t>& bytes);

    SessionServer m_server;
    uint16_t m_appId;
    std::mutex m_lock;
    std::vector<Message> m_messages;
    std::vector<Login> m_logins;
    std::deque<LoginAnswer> m_script;
    std::map<uint16_t, Peer> m_peers;
    Stage m_stage;
    std::mt19937_64 m_random;
    uint32_t m_burstLeft = 0;
    std::map<uint16_t, std::chrono::steady_clock::time_point> m_linkFree;  // per session: when its link is free
    std::map<uint16_t, StreamRecovery> m_recovery;

    std::mutex m_heldLock;
    std::condition_variable m_heldCond;
    std::deque<Held> m_held;
    bool m_stopping = false;
    std::thread m_pump;
    std::atomic<uint32_t> m_relayed{0};
    std::atomic<uint32_t> m_dropped{0};
    std::atomic<uint32_t> m_taken{0};
    std::atomic<uint32_t> m_sentOn{0};
    std::atomic<uint32_t> m_staged{0};
};

}  // namespace zmpeer
