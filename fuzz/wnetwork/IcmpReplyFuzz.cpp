// Feeds arbitrary bytes to the ping service as received ICMP datagrams. The first byte picks
// the socket kind (raw sockets deliver the IP header too), whether the service's identifier is
// written into the reply (it differs per process), and which of the pinged addresses sent it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framecore/wnetwork/WPing.h"

namespace {

using WNET_NETWORK::CPing;

const uint32_t kSources[] = {htonl(0x7F000001), htonl(0x7F000002), htonl(0x7F000003), 0};

// A service with its own socket (never receiving anything) and pings out to the sources, so
// that replies find records waiting.
CPing* Service(bool raw) {
    auto make = [](bool r) {
        auto* ping = new CPing;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0 || !ping->StartWithSocket(fd, r)) std::abort();
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 0; };
        for (uint32_t ip : kSources)
            if (ip) ping->Ping(ip, &notify);
        return ping;
    };
    static CPing* rawService = make(true);
    static CPing* dgramService = make(false);
    return raw ? rawService : dgramService;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    CPing* service = Service(mode & 1);
    std::vector<uint8_t> packet(data + 1, data + size);  // exact size
    if ((mode & 2) && !packet.empty()) {
        const size_t ihl = (mode & 1) ? size_t(packet[0] & 0x0F) * 4 : 0;
        const uint16_t ident = service->GetIdent();
        if (packet.size() >= ihl + 6) std::memcpy(packet.data() + ihl + 4, &ident, 2);
    }
    const uint32_t source = kSources[(mode >> 2) % 4];
    service->ProcessPacket(packet.empty() ? nullptr : packet.data(), int32_t(packet.size()), source);
    uint32_t mn, mx, avg;
    (void)service->GetPingResult(source, &mn, &mx, &avg);
    return 0;
}
