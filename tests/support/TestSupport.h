// Shared helpers for the test suites: temporary folders, free loopback ports,
// bounded waiting, and scripted raw TCP/UDP peers on 127.0.0.1.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zmtest {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Writes a file below the folder (creating sub-folders) and returns its path.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

std::string ReadFile(const std::filesystem::path& path);

// A port that was free on 127.0.0.1 a moment ago (checked by binding it, and for TCP listening
// on it, then released), for a socket the test makes or a program it starts. The ports come from
// below the kernel's ephemeral range (ip_local_port_range), which sockets bound to port 0 or
// connecting draw from, so no other program takes such a port by chance in the meantime; each
// process walks its own stretch of that span. 0 when nothing could be bound.
uint16_t FreeTcpPort();
uint16_t FreeUdpPort();

// The ports FreeTcpPort and FreeUdpPort draw from (both ends included), given the text of
// /proc/sys/net/ipv4/ip_local_port_range: 20000 up to the ephemeral range, else above it, else
// 1024 up to it; {0, 0} when none of these leaves room, and the helpers fall back to a port the
// system picks.
struct PortSpan {
    uint16_t first = 0;
    uint16_t last = 0;
};
PortSpan TestPortSpan(const std::string& localPortRange);

// A bound of a second or more, made three times longer under AddressSanitizer and six times
// under ThreadSanitizer (shorter ones, which check that something does not happen, as given).
std::chrono::milliseconds StretchedBound(std::chrono::milliseconds bound);

// Polls pred every few milliseconds until it holds or the bound runs out (stretched as
// above). For waiting on asynchronous work that finishes promptly; never a substitute for
// driving a time-out.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

// The calling thread's id in the kernel.
int CurrentThreadId();
// Waits (bounded) until a thread has published its kernel id in tid and is asleep in the
// kernel, as a thread blocked in a wait is. A thread that publishes its id right before a
// timed wait and is then seen asleep has begun that wait: it has read the clock its time-out
// counts from, so a test clock advanced from then on counts towards it.
bool WaitUntilAsleep(const std::atomic<int>& tid,
                     std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

// One accepted or connected TCP stream with bounded blocking reads and writes.
class RawConn {
public:
    explicit RawConn(int fd);
    ~RawConn();
    RawConn(const RawConn&) = delete;
    RawConn& operator=(const RawConn&) = delete;

    static std::unique_ptr<RawConn> Connect(uint16_t port, const char* ip = "127.0.0.1");

    // Reads exactly n bytes; nullopt on time-out, error or peer close.
    std::optional<std::string> ReadExact(size_t n, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));
    // Reads what arrives first (at most max bytes); empty on time-out or close.
    std::string ReadSome(size_t max = 65536, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));
    // True when the peer closed its side (reads 0) within the bound.
    bool WaitClosed(std::chrono::milliseconds bound = std::chrono::milliseconds(5000));
    bool Write(const std::string& data);
    void Close();
    // Closes with a reset (SO_LINGER 0) instead of an orderly shutdown.
    void Reset();
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// A listener on 127.0.0.1 that runs a script for each accepted connection on its own thread.
class RawTcpPeer {
public:
    using Script = std::function<void(RawConn&)>;
    explicit RawTcpPeer(Script script, uint16_t port = 0);
    ~RawTcpPeer();
    uint16_t port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }
    void Stop();

private:
    void AcceptLoop();
    Script m_script;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::vector<std::thread> m_conns;
};

// A UDP socket bound on 127.0.0.1 with bounded receives.
class RawUdpPeer {
public:
    explicit RawUdpPeer(uint16_t port = 0, const char* ip = "127.0.0.1");
    ~RawUdpPeer();
    uint16_t port() const { return m_port; }
    struct Datagram {
        std::string data;
        uint32_t ip = 0;     // network byte order
        uint16_t port = 0;   // host byte order
    };
    std::optional<Datagram> Receive(std::chrono::milliseconds bound = std::chrono::milliseconds(5000));
    bool SendTo(const std::string& data, uint16_t port, uint32_t ipNetOrder = 0x0100007F);
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

}  // namespace zmtest
