// A fake room file server (the file manager's XML server) on the real session layer: a
// zmpeer::SessionServer listening on 127.0.0.1 with a FakeConfServer answering each "cmd"
// through a reply function that reads the request.
//
// Default answers: a log-in (8700) gets 8800 with user id kUserId, right 3 and saving enabled;
// a send-file request (8702) gets 8802 and a receive-file request (8713) 8813, both naming the
// request's GUID and the transfer server set with SetTransferServer; an add-file request
// (8703) gets 8803 with its GUID. Each answer's "Result" is 0 unless SetResult changed it
// (kNoResult leaves the field out). Other requests go unanswered unless scripted with
// SetExtra (texts sent after the default answer, or alone). Requests are kept in order.
//
//   zmpeer::SessionStack stack;
//   zmpeer::FakeFileMgrServer server(stack);
//   server.Start();
//   ... the file manager logs in to server.AddrLink() with application id kAppId.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/sessionserver/SessionServer.h"

namespace zmpeer {

class FakeFileMgrServer {
public:
    static constexpr uint16_t kAppId = 0x52;
    static constexpr uint32_t kUserId = 77;
    static constexpr int kNoResult = -1;
    static constexpr int kUnanswered = -2;

    // The stack must outlive the server.
    explicit FakeFileMgrServer(SessionStack& stack);
    ~FakeFileMgrServer();
    FakeFileMgrServer(const FakeFileMgrServer&) = delete;
    FakeFileMgrServer& operator=(const FakeFileMgrServer&) = delete;

    bool Start();
    // Stops answering, then the endpoint (its sessions close).
    void Stop();
    std::string AddrLink() const;

    // What the send- and receive-file answers name.
    void SetTransferServer(uint16_t appId, const std::string& addrLink, uint32_t checkCode);
    // The "Result" of the default answer to a request id (kNoResult: no field; kUnanswered: no
    // default answer).
    void SetResult(uint16_t request, int result);
    // Texts sent after the default answer to a request id (or alone when it has none);
    // FakeConfServer::kCloseSession closes the session.
    void SetExtra(uint16_t request, std::vector<std::string> texts);
    // Sends a text on the last session accepted; false when there is none or it is refused.
    bool Push(const std::string& text);

    std::vector<FakeConfServer::Request> Requests() { return m_conf.Requests(); }
    // The requests of one id, in order.
    std::vector<FakeConfServer::Request> Requests(uint16_t id);
    std::vector<uint16_t> Sessions() { return m_conf.Sessions(); }
    std::vector<uint16_t> Closed() { return m_conf.Closed(); }

    // The "val" of a request's field (child element); false when absent.
    static bool Field(const std::string& text, const char* name, std::string& value);

private:
    std::vector<std::string> Answer(const FakeConfServer::Request& request);

    SessionServer m_endpoint;
    FakeConfServer m_conf;
    std::mutex m_mutex;
    uint16_t m_transferAppId = 0;
    std::string m_transferLink;
    uint32_t m_checkCode = 0;
    std::map<uint16_t, int> m_results;
    std::map<uint16_t, std::vector<std::string>> m_extra;
};

}  // namespace zmpeer
