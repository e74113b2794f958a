// A fake media gateway on 127.0.0.1 that speaks XML command messages ("cmd" elements with an
// "id" attribute and one child per field whose "val" holds the value). It answers the login
// (8701) with 8702 carrying "Result", "CpVersion" and "MixerUserID" from its script, sends the
// bye (8709) when told, and records every command it receives. Other commands are answered by
// the answerer, when one is set (SetAnswerer): it runs on the server's thread without the
// gateway's lock held and may call Push. Every method may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "peers/sessionserver/SessionServer.h"

namespace zmpeer {

class FakeGateway {
public:
    struct Command {
        uint16_t session = 0;
        int id = -1;                                // -1 when the text was no command
        std::string text;
        std::map<std::string, std::string> fields;  // field name -> "val"
    };
    struct LoginReply {
        int result = 0;
        std::string cpVersion;  // left out when empty
        uint32_t mixerUserId = 0;
        bool silent = false;
    };

    FakeGateway(SessionStack& stack, uint16_t appId);
    ~FakeGateway();

    bool Start();
    void Stop();
    std::string AddrLink() const { return m_server.AddrLink("TCP"); }
    uint16_t AppId() const { return m_appId; }

    void SetLoginReply(const LoginReply& reply);
    // The texts to send back for a command other than the login (none: no answer).
    using Answerer = std::function<std::vector<std::string>(const Command&)>;
    void SetAnswerer(Answerer answerer);
    // Sends 8709 with the field "Guid" to one session (0: the last).
    bool SendBye(const std::string& guid, uint16_t session = 0);
    // Sends any text to one session (0: the last).
    bool Push(const std::string& text, uint16_t session = 0);
    void Drop(uint16_t session = 0);

    std::vector<Command> Commands() const;
    std::vector<Command> CommandsOf(int id) const;
    size_t Count(int id) const;
    bool WaitForCount(int id, size_t n, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) const;
    uint16_t LastSession() const;

    // A "cmd" element of the id with the fields, in order, as streamed text.
    static std::string BuildCommand(int id, const std::vector<std::pair<std::string, std::string>>& fields);

private:
    void OnEvent(const SessionEvent& e);

    const uint16_t m_appId;
    SessionServer m_server;
    mutable std::mutex m_lock;  // guards everything below; nothing is sent while it is held
    LoginReply m_login;
    Answerer m_answerer;
    std::vector<Command> m_commands;
    uint16_t m_last = 0;
};

}  // namespace zmpeer
