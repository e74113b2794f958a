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
    };
    // The relay stage: each relayed message is dropped with probability loss, otherwise held
    // for delayMs, and with probability reorder held 2 × delayMs + 5 ms so that later ones pass it.
    struct Stage {
        double loss = 0;
        double reorder = 0;
        uint32_t delayMs = 0;
    };

    explicit MediaServer(SessionStack& stack, uint64_t seed = 1);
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
    };

    void OnEvent(const SessionEvent& e);
    void OnLogin(uint16_t session, bool tlv, bool send, const std::string& stream, const std::string& token);
    void Relay(uint16_t from, const std::string& bytes);
    void Forward(uint16_t to, std::string bytes);  // through the stage
    void Pump();
    bool SendTo(uint16_t session, const std::vector<uint8_t>& bytes);

    SessionServer m_server;
    std::mutex m_lock;
    std::vector<Message> m_messages;
    std::vector<Login> m_logins;
    std::deque<LoginAnswer> m_script;
    std::map<uint16_t, Peer> m_peers;
    Stage m_stage;
    std::mt19937_64 m_random;

    std::mutex m_heldLock;
    std::condition_variable m_heldCond;
    std::deque<Held> m_held;
    bool m_stopping = false;
    std::thread m_pump;
    std::atomic<uint32_t> m_relayed{0};
    std::atomic<uint32_t> m_dropped{0};
};

}  // namespace zmpeer
