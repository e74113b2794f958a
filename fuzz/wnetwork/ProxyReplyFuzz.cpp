// Runs the proxy tunnel handshakes against a scripted proxy on loopback that answers with
// arbitrary bytes. The first byte picks the handshake (SOCKS4, SOCKS5 TCP, SOCKS5 UDP, HTTP)
// and the credentials; the rest is the script: the replies of each connection the tunnel
// opens, separated by "||NEXT||", each sent in pieces separated by "||PART||". After its last
// piece the proxy closes its side, so every attempt ends without waiting for a time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/wnetwork/ProxyChannel.h"
#include "fuzz/support/FuzzText.h"

namespace {

const std::string kNext = "||NEXT||";
const std::string kPart = "||PART||";


class ScriptedProxy {
public:
    ScriptedProxy() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        m_port = ntohs(a.sin_port);
        if (m_stop < 0) std::abort();
    }
    uint16_t port() const { return m_port; }

    // Serves the script on the proxy's thread until Finish.
    void Begin(const std::string& script) {
        std::lock_guard<std::mutex> g(m_lock);
        m_connections = zmfuzz::Split(script, kNext);
        m_round = Round::Serving;
        m_changed.notify_all();
    }
    void Finish() {
        const uint64_t one = 1;
        if (::write(m_stop, &one, sizeof(one)) != sizeof(one)) std::abort();
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait(g, [this] { return m_round == Round::Idle; });
    }

private:
    // Waits for fd to be readable; false when told to stop.
    bool WaitReadable(int fd, int timeoutMs) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(p, 2, timeoutMs);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
        }
    }
    void Run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_lock);
                m_changed.wait(g, [this] { return m_round == Round::Serving; });
            }
            Serve();
            uint64_t drained;
            if (::read(m_stop, &drained, sizeof(drained)) != sizeof(drained)) std::abort();
            std::lock_guard<std::mutex> g(m_lock);
            m_round = Round::Idle;
            m_changed.notify_all();
        }
    }
    void Serve() {
        for (size_t index = 0;; ++index) {
            if (!WaitReadable(m_listener, -1)) return;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const std::string script = index < m_connections.size() ? m_connections[index] : std::string();
            bool first = true;
            for (const std::string& piece : zmfuzz::Split(script, kPart)) {
                // Each piece after the first waits briefly, so that the tunnel reads the ones
                // before it on their own.
                if (!first) {
                    pollfd p{fd, POLLIN, 0};
                    ::poll(&p, 1, 2);
                }
                first = false;
                if (!piece.empty() && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
            }
            ::shutdown(fd, SHUT_WR);
            // Take what the tunnel still sends until it closes.
            char sink[4096];
            while (WaitReadable(fd, -1) && ::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            ::close(fd);
        }
    }

    enum class Round { Idle, Serving };
    int m_listener = -1;
    int m_stop = ::eventfd(0, EFD_CLOEXEC);  // before the thread that polls it
    uint16_t m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    Round m_round = Round::Idle;
    std::vector<std::string> m_connections;
    std::thread m_thread{[this] { Run(); }};  // runs for the life of the process
};

const char* const kUsers[] = {nullptr, "", "user", "u\xc3\xa4"};
const char* const kPasswords[] = {nullptr, "", "secret", "p"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static ScriptedProxy* proxy = [] {
        WNET_NETWORK::SetProxyTimeout(2000);
        return new ScriptedProxy;
    }();
    const uint8_t mode = data[0];
    const char* user = kUsers[(mode >> 2) & 3];
    const char* password = kPasswords[(mode >> 4) & 3];
    proxy->Begin(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    int fd = -1;
    switch (mode & 3) {
        case 0:
            fd = Sock4CreateProxyChannel("127.0.0.1", proxy->port(), "10.0.0.1", 443);
            break;
        case 1:
            fd = Sock5CreateTcpProxyChannel("127.0.0.1", proxy->port(), user, password, "10.0.0.1", 443);
            break;
        case 2: {
            char relay[16] = {0};
            uint16_t relayPort = 0;
            fd = Sock5CreateUdpProxyChannel(5000, "127.0.0.1", proxy->port(), user, password, relay, relayPort);
            if (fd >= 0 && relay[15] != 0) std::abort();
            break;
        }
        default: {
            uint32_t authentication = 0;
            fd = HttpCreateProxyChannel("127.0.0.1", proxy->port(), user ? user : "", password, "10.0.0.1", 443,
                                        authentication);
            break;
        }
    }
    if (fd >= 0) ::close(fd);
    proxy->Finish();
    return 0;
}
