// IPv4/IPv6 address text, name-to-address lookup and small socket helpers.
#pragma once

#include <cstdint>
#include <string>

struct sockaddr;
struct sockaddr_storage;
struct in6_addr;

namespace WBASELIB {

// Buffer sizes the address texts below need, terminator included.
constexpr int IPV4_STRING_SIZE = 16;  // "255.255.255.255"
constexpr int IPV6_STRING_SIZE = 40;  // eight groups "%04X" joined by ':'
constexpr int IP_STRING_SIZE = 46;    // any text DNSToIPString writes

// "%d.%d.%d.%d" of the four bytes in memory order (ip is in network order). Returns out.
char* IPToString(uint32_t ip, char* out);
// "%04X:%04X:%04X:%04X:%04X:%04X:%04X:%04X", never shortened. Returns out.
char* IPAddrToString(const in6_addr& addr, char* out);
// IPv6 as above, IPv4 dotted, any other family (or null) the empty text. Returns out.
char* IPAddrToString(const sockaddr* addr, char* out);
// The port in host order of an IPv4 or IPv6 address, else 0.
uint16_t GetAddrPort(const sockaddr* addr);

// Writes the address of host into out (IP_STRING_SIZE bytes). A host that already is an address
// text (IPv6 when it contains ':', else IPv4) is copied unchanged without a lookup; otherwise the
// name is looked up and the first address found is written in the forms above. Returns 1 on
// success; 0 for null arguments or when the name does not resolve (out then holds the empty
// text).
int DNSToIPString(const char* host, char* out);

// The lookup DNSToIPString uses for names: fills *out with the first address of host and
// answers true. Tests install their own so that no real name is ever resolved; null restores
// the system resolver.
using HostLookupFn = bool (*)(const char* host, sockaddr_storage* out);
void SetHostLookup(HostLookupFn lookup);

// Sets or clears O_NONBLOCK; false for the invalid socket 0xFFFFFFFF or when that fails.
bool SetSockNonBlocking(uint32_t sock, bool nonBlocking);

// The network-card kind of a local address; always 2 on this platform.
int GetNetCardTypeByIp(uint64_t ip, void* reserved);

// Fills at most *count entries of list with the dotted IPv4 addresses of the local interfaces
// (each address once, from the last interface to the first), skipping "127.0.0.1" unless bit 0
// of flags is set and always skipping "255.255.255.255"; sets *count to the number filled.
// False for a null list or count or a count of 0.
bool GetPhysicalIPList(std::string list[], uint32_t* count, int flags);

}  // namespace WBASELIB
