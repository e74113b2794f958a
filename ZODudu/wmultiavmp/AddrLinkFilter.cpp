#include "ZODudu/wmultiavmp/AddrLinkFilter.h"

#include <strings.h>

#include <cstring>

namespace wmultiavmp {

namespace {
constexpr size_t kMinEntryLength = 6;
}  // namespace

std::string CAddrLinkFilter::FilterAddrLink(const char* addrLink, bool tcp, bool kcp, bool udp) const {
    if (addrLink == nullptr) return std::string();
    if (!tcp && !udp) return std::string(addrLink);
    std::string out;
    const char* pos = addrLink;
    for (const char* semi = std::strchr(pos, ';'); semi != nullptr; semi = std::strchr(pos, ';')) {
        const char* end = semi + 1;
        if (static_cast<size_t>(end - pos) >= kMinEntryLength) FilterAddr(pos, end, tcp, kcp, udp, out);
        pos = end;
    }
    if (std::strlen(pos) >= kMinEntryLength) FilterAddr(pos, nullptr, tcp, kcp, udp, out);
    return out;
}

void CAddrLinkFilter::FilterAddr(const char* begin, const char* end, bool tcp, bool kcp, bool udp,
                                 std::string& out) const {
    if (begin == nullptr) return;
    const size_t length = end != nullptr ? static_cast<size_t>(end - begin) : std::strlen(begin);
    if (length < 3) return;
    const bool keep = (tcp && strncasecmp(begin, "TCP", 3) == 0) || (udp && strncasecmp(begin, "UDP", 3) == 0) ||
                      (kcp && strncasecmp(begin, "KCP", 3) == 0);
    if (keep) out.append(begin, length);
}

}  // namespace wmultiavmp
