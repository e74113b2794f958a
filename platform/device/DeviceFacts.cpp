#include "platform/device/DeviceFacts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace zmplatform {

namespace {

std::string ReadProcText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TrimSpaces(std::string text) {
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

}  // namespace

HostFacts& HostFacts::shared() {
    static HostFacts* facts = new HostFacts();
    return *facts;
}

uint64_t HostFacts::MemTotalFromMeminfo(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemTotal:", 0) != 0)
            continue;
        std::string rest = TrimSpaces(line.substr(9));
        char* end = nullptr;
        unsigned long long kb = std::strtoull(rest.c_str(), &end, 10);
        if (end == rest.c_str() || TrimSpaces(end) != "kB" || kb > UINT64_MAX / 1024)
            return 0;
        return kb * 1024;
    }
    return 0;
}

std::string HostFacts::ModelNameFromCpuinfo(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || TrimSpaces(line.substr(0, colon)) != "model name")
            continue;
        return TrimSpaces(line.substr(colon + 1));
    }
    return {};
}

HostSnapshot HostFacts::snapshot() const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_set)
            return *m_set;
    }
    HostSnapshot facts;
    struct utsname names;
    if (::uname(&names) == 0) {
        facts.sysname = names.sysname;
        facts.nodename = names.nodename;
        facts.release = names.release;
        facts.version = names.version;
        facts.machine = names.machine;
    }
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    facts.cpuCount = cpus > 0 ? static_cast<int>(cpus) : 0;
    facts.memoryBytes = MemTotalFromMeminfo(ReadProcText("/proc/meminfo"));
    facts.cpuModel = ModelNameFromCpuinfo(ReadProcText("/proc/cpuinfo"));
    return facts;
}

void HostFacts::set(HostSnapshot facts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = std::move(facts);
}

void HostFacts::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set.reset();
}

NetworkInterfaces& NetworkInterfaces::shared() {
    static NetworkInterfaces* interfaces = new NetworkInterfaces();
    return *interfaces;
}

std::optional<std::vector<DeviceNetworkInterface>> NetworkInterfaces::list() const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_overridden)
            return m_set;
    }
    struct ifaddrs* addrs = nullptr;
    if (::getifaddrs(&addrs) != 0)
        return std::nullopt;
    std::vector<DeviceNetworkInterface> out;
    std::map<std::string, size_t> index;
    for (struct ifaddrs* a = addrs; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        auto [it, fresh] = index.emplace(a->ifa_name, out.size());
        if (fresh) {
            DeviceNetworkInterface entry;
            entry.name = a->ifa_name;
            entry.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
            entry.up = (a->ifa_flags & IFF_UP) != 0;
            out.push_back(entry);
        }
        DeviceNetworkInterface& entry = out[it->second];
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && entry.ipv4.empty()) {
            char text[INET_ADDRSTRLEN] = {};
            auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                entry.ipv4 = text;
        }
    }
    ::freeifaddrs(addrs);
    return out;
}

void NetworkInterfaces::set(std::optional<std::vector<DeviceNetworkInterface>> interfaces) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overridden = true;
    m_set = std::move(interfaces);
}

void NetworkInterfaces::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overridden = false;
    m_set.reset();
}

CarrierInfo& CarrierInfo::shared() {
    static CarrierInfo* info = new CarrierInfo();
    return *info;
}

std::optional<Carrier> CarrierInfo::subscriberCellularProvider() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_carrier;
}

void CarrierInfo::setSim(std::optional<Carrier> carrier) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_carrier = std::move(carrier);
}

LocationSource& LocationSource::shared() {
    static LocationSource* source = new LocationSource();
    return *source;
}

LocationSource::Authorization LocationSource::authorization() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_authorization;
}

std::optional<Position> LocationSource::position() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_authorization != Authorization::Authorized)
        return std::nullopt;
    return m_position;
}

void LocationSource::setAuthorization(Authorization authorization) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_authorization = authorization;
}

void LocationSource::setPosition(std::optional<Position> position) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_position = position;
}

void LocationSource::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_authorization = Authorization::NotDetermined;
    m_position.reset();
}

}  // namespace zmplatform
