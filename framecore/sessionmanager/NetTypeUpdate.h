// The network-type thread: every check period it asks which local address the host would use
// towards the session server and classifies that address (the network-card type); each
// result is posted to the session manager's thread, which tells the network-type listeners
// when it changed. The lookups are injectable so tests run without real interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WThread.h"

class NetTypeUpdate : public WBASELIB::WThread {
public:
    struct Lookups {
        // First server address of an address link (IPv4 network order, port host order);
        // false when it holds none.
        std::function<bool(const std::string& addrlink, uint32_t* ip, uint16_t* port)> firstServer;
        // Local address used towards the server; false when there is no route.
        std::function<bool(uint32_t ip, uint16_t port, uint32_t* localIp)> localAddress;
        // Network-card type of a local address.
        std::function<int(uint32_t localIp)> classify;
    };

    NetTypeUpdate() = default;
    ~NetTypeUpdate() override { Stop(); }

    void SetLookups(Lookups lookups) { m_lookups = std::move(lookups); }
    void SetCheckPeriod(uint32_t ms) { m_period = ms; }
    uint32_t GetCheckPeriod() const { return m_period; }

    // Stores the notify (its message 204 carries the type) and the address link, starts.
    bool Start(const WBASE_NOTIFY& notify, const char* addrlink);
    void Stop();
    // True from Start until the thread ended (stopped, or the link had no address).
    bool IsRunning() const { return m_running.load(); }

    // One detection towards ip:port: posts the type and returns true when it was found.
    bool GetLocalIpNettype(uint32_t ip, uint16_t port);

protected:
    uint32_t ThreadProcEx() override;

private:
    Lookups m_lookups;
    uint32_t m_period = 5000;
    uint64_t m_lastCheck = 0;
    uint32_t m_serverIp = 0;
    uint16_t m_serverPort = 0;
    WBASE_NOTIFY m_notify{};
    std::string m_addrlink;
    std::atomic<bool> m_running{false};
};
