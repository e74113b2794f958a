// Facts of the device the client runs on, each a plain stand-in for the platform facility a
// phone would ask:
//
// - HostFacts: uname's fields, the processor count and type, and the physical memory, from
//   uname and /proc (/proc/meminfo "MemTotal", /proc/cpuinfo "model name").
// - NetworkInterfaces: the interfaces with their IPv4 addresses (getifaddrs), or a list a test
//   sets in its place.
// - CarrierInfo: the SIM's carrier (mobile country and network codes, name). No SIM unless set.
// - LocationSource: whether the user allowed location and the last position. Not authorised
//   and no position unless set.
//
// Each is one instance per process (shared()); every member may be called on any thread (each
// has one lock, held only to copy its values).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zmplatform {

struct HostSnapshot {
    std::string sysname;   // uname: "Linux"
    std::string nodename;
    std::string release;
    std::string version;
    std::string machine;   // "x86_64", "aarch64"...
    int cpuCount = 0;      // processors online
    uint64_t memoryBytes = 0;
    std::string cpuModel;  // "model name" of /proc/cpuinfo, empty when none
};

class HostFacts {
public:
    static HostFacts& shared();
    HostSnapshot snapshot() const;
    // Replaces the facts read from the system (tests), until reset().
    void set(HostSnapshot facts);
    void reset();

    // "MemTotal" of a /proc/meminfo text in bytes (0 when absent or malformed) and the first
    // "model name" of a /proc/cpuinfo text (empty when absent).
    static uint64_t MemTotalFromMeminfo(const std::string& text);
    static std::string ModelNameFromCpuinfo(const std::string& text);

private:
    mutable std::mutex m_mutex;
    std::optional<HostSnapshot> m_set;
};

// One interface of the device as the analytics device record reports it (not the reachability
// monitor's NetworkInterface, which lists other facts).
struct DeviceNetworkInterface {
    std::string name;
    std::string ipv4;  // dotted text; empty when the interface has no IPv4 address
    bool loopback = false;
    bool up = false;
};

class NetworkInterfaces {
public:
    static NetworkInterfaces& shared();
    // The interfaces (one entry per interface; the first IPv4 address of each); nullopt when
    // the list cannot be read.
    std::optional<std::vector<DeviceNetworkInterface>> list() const;
    // Answers list() with these until reset() (nullopt: the list cannot be read).
    void set(std::optional<std::vector<DeviceNetworkInterface>> interfaces);
    void reset();

private:
    mutable std::mutex m_mutex;
    bool m_overridden = false;
    std::optional<std::vector<DeviceNetworkInterface>> m_set;
};

struct Carrier {
    std::optional<std::string> mobileCountryCode;
    std::optional<std::string> mobileNetworkCode;
    std::string name;
};

class CarrierInfo {
public:
    static CarrierInfo& shared();
    // The SIM's carrier; nullopt when there is no SIM.
    std::optional<Carrier> subscriberCellularProvider() const;
    void setSim(std::optional<Carrier> carrier);
    void reset() { setSim(std::nullopt); }

private:
    mutable std::mutex m_mutex;
    std::optional<Carrier> m_carrier;
};

struct Position {
    double latitude = 0;
    double longitude = 0;
};

class LocationSource {
public:
    enum class Authorization { NotDetermined, Denied, Authorized };
    static LocationSource& shared();
    Authorization authorization() const;
    // The last position, only while authorised.
    std::optional<Position> position() const;
    void setAuthorization(Authorization authorization);
    void setPosition(std::optional<Position> position);
    void reset();

private:
    mutable std::mutex m_mutex;
    Authorization m_authorization = Authorization::NotDetermined;
    std::optional<Position> m_position;
};

}  // namespace zmplatform
