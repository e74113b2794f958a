// Address routines shared by the sockets, the listeners and the managers.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

namespace WNET_NETWORK {

// A socket address large enough for either family.
union SockAddr {
    sockaddr sa;
    sockaddr_in v4;
    sockaddr_in6 v6;
};

// Resolves host (a name or numeric text) for a stream socket and returns a newly allocated
// copy (new[]) of the first result's numeric text; null for a null host or when nothing
// resolves. On an IPv6-only network a dotted IPv4 text yields the synthesized IPv6 address.
// The caller frees the copy with delete[].
char* getIPStr(const char* host);

// Copies source into out when it already has the requested family; converts an AF_INET
// source to AF_INET6 as the v4-mapped address ::ffff:a.b.c.d with the same port. Any other
// pair, or a null source or out, gives false.
bool ConvertSockAddr(const sockaddr* source, int family, SockAddr* out);

// The IPv4 address (network byte order) and port (host byte order) of a socket address. A
// v4-mapped IPv6 address counts as IPv4; a native IPv6 address gives address 0 with its port.
void ReadV4(const sockaddr_storage& address, uint32_t* ip, uint16_t* port);

// Writes the dotted text of an IPv4 address (network byte order) into text and returns it;
// the text is empty when the address cannot be converted.
const char* IPText(uint32_t ip, char (&text)[INET_ADDRSTRLEN]);

}  // namespace WNET_NETWORK
