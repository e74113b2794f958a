// Feeds arbitrary bytes to the server selector as an address link. The first byte gives the
// accepted address types and whether a proxy is configured; the rest is the text. Host names
// resolve through a stand-in lookup (three names answer, the rest fail), so no name leaves the
// process. The parsed list is then put in preference order with values taken from the text.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/framecore/sessionmanager/SelectorTestSupport.h"
#include "tests/framecore/sessionmanager/SessionTestSupport.h"

namespace {

// Three names resolve (two to one address); every other name fails and so is not cached.
bool Lookup(const char* host, sockaddr_storage* out) {
    const struct {
        const char* name;
        uint32_t ip;
    } names[] = {{"srv.test", 0x0A000009}, {"twin.test", 0x0A000001}, {"web.test", 0x0A000001}};
    for (const auto& n : names) {
        if (std::strcmp(host, n.name) != 0) continue;
        std::memset(out, 0, sizeof(*out));
        auto* a = reinterpret_cast<sockaddr_in*>(out);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(n.ip);
        return true;
    }
    return false;
}

struct Selector {
    sesstest::FakeNetwork net;
    TestPool pool;
    sesstest::NetworkSendAdapter adapter{&net};
    CMsgWriter writer;
    WBASELIB::WElementAllocator<WBASE_MSG> msgPool{16};
    CServerSelector sel;
    Selector() {
        if (!writer.Init(&adapter, pool.get()) || !sel.Init(&net, &writer, &msgPool, nullptr)) std::abort();
        sel.GetResolver()->SetLookup(&Lookup);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Selector* s = new Selector;
    const uint32_t mask = data[0] & 0x0F;
    s->net.SetProxyType((data[0] & 0x10) ? WNET_PROXY_SOCKS5 : WNET_PROXY_NONE);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Each entry alone, with exact-size copies so that reads past an entry are caught.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::vector<char> entry(text.begin() + at, text.begin() + end);
        ParsedAddrEntry parsed;
        if (ParseAddrEntry(entry.empty() ? nullptr : entry.data(), entry.size(), mask, &parsed) == AddrEntryResult::Ok &&
            (parsed.port == 0 || (!parsed.numeric && parsed.hostName.size() >= kDomainNameSize)))
            std::abort();
        at = end + 1;
    }

    std::vector<ServerAddrInner> list;
    if (!s->sel.ParseServerAddr(text.c_str(), list, mask)) return 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const ServerAddrInner& e = list[i];
        if (e.wPort == 0 || (e.wAddrType & mask) == 0) std::abort();
        for (size_t j = 0; j < i; ++j)
            if (list[j].dwIP == e.dwIP && list[j].wPort == e.wPort && list[j].wAddrType == e.wAddrType) std::abort();
        list[i].dwPingValue = uint32_t(data[(i + 1) % size]) * 7;
        list[i].bAbleConnected = data[(i + 2) % size] & 1;
        list[i].bPreferred = (data[(i + 3) % size] & 0x30) == 0x30;
    }
    CServerSelector::SortByPreference(list);
    return 0;
}
