// A fake signalling server on 127.0.0.1: a session server for application 1 that records every
// message its clients send and answers from a script.
//
//   zmpeer::SessionStack stack;
//   zmpeer::FakeSignallingServer server(stack);
//   server.Start();
//   server.SetLoginReply({0, "guid", "state", "info"});   // BASE 10000 -> 10001
//   ... connect a client to server.AddrLink() ...
//   server.WaitForCount("BASE", 10000, 1);
//   server.PushAll(R"({"business":"GS","id":14110,"user_id":"u2"})");
//
// Answers: BASE 10000 with 10001 ("result" and the three "logined_*" texts), BASE 10002 with
// 10003, GS 14100 with 14101 and GS 14102 with 14103, each from its script entry; an entry set
// to silence answers nothing. Anything else is only recorded. Every method may be called from
// any thread; the answers go out on the server's event thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peers/sessionserver/SessionServer.h"

namespace zmpeer {

class FakeSignallingServer {
public:
    static constexpr uint16_t kAppId = 1;

    // One message a client sent: its session, its text and, when it was a JSON object with a
    // string "business" and an integer "id", those two.
    struct Message {
        uint16_t session = 0;
        std::string text;
        std::string business;
        int64_t id = -1;
    };
    // A scripted answer; silent: none is sent.
    struct LoginReply {
        int result = 0;
        std::string clientGuid, customState, extendInfo;  // the "logined_*" texts, left out when empty
        bool silent = false;
    };
    struct Reply {
        int result = 0;
        bool silent = false;
    };

    explicit FakeSignallingServer(SessionStack& stack);
    ~FakeSignallingServer();

    bool Start();
    void Stop();
    std::string AddrLink() const { return m_server.AddrLink("TCP"); }

    void SetLoginReply(const LoginReply& reply);
    void SetLogoutReply(const Reply& reply);
    void SetJoinReply(const Reply& reply);
    void SetLeaveReply(const Reply& reply);

    // Sends the text to one session (0: the session that sent last) or to every open session.
    bool Push(const std::string& text, uint16_t session = 0);
    void PushAll(const std::string& text);
    // Closes one session (0: the last) or every open session.
    void Drop(uint16_t session = 0);
    void DropAll();

    std::vector<Message> Messages() const;
    std::vector<Message> MessagesOf(const std::string& business, int64_t id) const;
    size_t Count(const std::string& business, int64_t id) const;
    bool WaitForCount(const std::string& business, int64_t id, size_t n,
                      std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) const;
    void ClearMessages();
    // Sessions open now.
    size_t OpenSessions() const;
    bool WaitForOpenSessions(size_t n, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) const;
    uint16_t LastSession() const;

private:
    void OnEvent(const SessionEvent& e);
    void Answer(uint16_t session, const Message& m);

    SessionServer m_server;
    mutable std::mutex m_lock;  // guards everything below; nothing is sent while it is held
    LoginReply m_login;
    Reply m_logout, m_join, m_leave;
    std::vector<Message> m_messages;
    std::vector<uint16_t> m_open;
    uint16_t m_last = 0;
};

}  // namespace zmpeer
