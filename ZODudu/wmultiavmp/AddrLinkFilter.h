// CAddrLinkFilter: trims a server address link ("TCP:host:port;UDP:host:port;...") to the
// entries of the transports a media session may use. Stateless; any thread may use it.
#pragma once

#include <string>

namespace wmultiavmp {

class CAddrLinkFilter {
public:
    virtual ~CAddrLinkFilter() = default;

    // The entries of the link whose transport is selected, in their order, each kept whole
    // (its ';' included when it had one). Entries shorter than 6 characters are dropped.
    // A null link gives ""; with neither tcp nor udp selected the link comes back unchanged.
    std::string FilterAddrLink(const char* addrLink, bool tcp, bool kcp, bool udp) const;

    // Appends the entry [begin, end) (end null: up to the terminating NUL) to out when its
    // transport ("TCP", "KCP", "UDP", any case) is selected.
    void FilterAddr(const char* begin, const char* end, bool tcp, bool kcp, bool udp, std::string& out) const;
};

}  // namespace wmultiavmp
