// A TCP relay on 127.0.0.1 for tests: every connection made to it is relayed to a target port
// on 127.0.0.1 until the test cuts it. Cut() drops every current connection on both sides at
// once (as a broken network path would); new connections are relayed as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zmpeer {

class TcpRelay {
public:
    explicit TcpRelay(uint16_t targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // Connections relayed so far.
    int Accepted() const { return m_accepted.load(); }
    void Cut();

private:
    struct Pair {
        int a = -1, b = -1;
    };
    void AcceptLoop();
    void Pump(int a, int b);

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::vector<Pair> m_pairs;
    std::vector<std::thread> m_pumps;
};

}  // namespace zmpeer
