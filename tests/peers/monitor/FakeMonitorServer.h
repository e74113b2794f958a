// FakeMonitorServer: a monitoring service on 127.0.0.1 speaking length-prefixed JSON frames
// (4-byte big-endian length of what follows, 4-byte big-endian message id, JSON text).
//
// By default it plays both roles: a node request (1) is answered with an acknowledgement that
// points back at this listener, an authentication (2) and a keep-alive (9) are acknowledged
// with result 0. A reply hook replaces that behaviour per message; it returns the byte chunks
// to send, each written separately with a short pause so the client sees split reads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zmtest {

class FakeMonitorServer {
public:
    struct Message {
        int conn;          // connection number, from 1 in accept order
        uint32_t msgId;
        std::string json;
    };
    // Chunks to send for a received message; an empty list sends nothing.
    using ReplyHook = std::function<std::vector<std::string>(const Message&)>;

    FakeMonitorServer();
    ~FakeMonitorServer();
    FakeMonitorServer(const FakeMonitorServer&) = delete;
    FakeMonitorServer& operator=(const FakeMonitorServer&) = delete;

    uint16_t port() const { return m_port; }

    void SetReplyHook(ReplyHook hook);
    // Whether keep-alives are acknowledged by the default behaviour (on at start).
    void SetAnswerKeepalive(bool answer) { m_answerKeepalive = answer; }

    // Writes raw bytes on a connection (0: the latest); false when it is gone.
    bool SendRaw(int conn, const std::string& bytes);

    std::vector<Message> Messages();
    std::vector<uint32_t> MessageIds(int conn);
    int Connections();
    // Whether the client closed the connection.
    bool IsClosed(int conn);
    // Waits for a message matching pred. The bounds only end a hang: a passing run never waits
    // them out.
    bool WaitForMessage(const std::function<bool(const Message&)>& pred,
                        std::chrono::milliseconds bound = std::chrono::milliseconds(30000));
    bool WaitClosed(int conn, std::chrono::milliseconds bound = std::chrono::milliseconds(30000));
    bool WaitConnections(int count, std::chrono::milliseconds bound = std::chrono::milliseconds(30000));

    // Frame helpers.
    static std::string Frame(uint32_t msgId, const std::string& json);
    // Frame with an arbitrary length field, then the id and body.
    static std::string RawFrame(uint32_t lengthField, uint32_t msgId, const std::string& body);
    // An acknowledgement (message 4) with the given JSON members text, e.g. "\"action\":2,\"result\":0".
    static std::string Ack(const std::string& members);
    std::string NodeAck(int result) const;

private:
    struct Conn {
        int fd = -1;
        bool closed = false;
        std::thread reader;
    };
    void AcceptLoop();
    void ReadLoop(int id, int fd);
    std::vector<std::string> DefaultReply(const Message& m);

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answerKeepalive{true};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    ReplyHook m_hook;
    std::map<int, std::unique_ptr<Conn>> m_conns;
    int m_nextConn = 1;
    std::vector<Message> m_messages;
};

}  // namespace zmtest
