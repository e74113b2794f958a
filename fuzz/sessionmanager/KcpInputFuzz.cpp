// Drives one KCP engine with arbitrary datagrams, interleaved with sends, clock steps and
// receives, and checks the bookkeeping stays consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framecore/sessionmanager/ikcp.h"

namespace {
uint32_t Count(const IQUEUEHEAD* head) {
    uint32_t n = 0;
    for (const IQUEUEHEAD* p = head->next; p != head; p = p->next) ++n;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    ikcpcb* kcp = ikcp_create(0x11223344, nullptr);
    kcp->output = [](const char* buf, int len, ikcpcb* k, void*) {
        if (len <= 0 || uint32_t(len) > k->mtu) std::abort();
        return 0;
    };
    const uint8_t mode = data[0];
    if (mode & 1) ikcp_nodelay(kcp, 1, 10, 1, 1);
    if (mode & 2) ikcp_wndsize(kcp, 128, 128);
    kcp->stream = (mode & 4) ? 1 : 0;
    uint32_t now = uint32_t(data[1]) * 1000;
    ikcp_update(kcp, now);

    static std::vector<char> buf(1 << 18);
    // Records: one control byte, then for input a length byte and that many bytes.
    for (size_t pos = 2; pos < size;) {
        const uint8_t op = data[pos++];
        switch (op & 3) {
            case 0: {
                if (pos >= size) break;
                size_t n = data[pos++] * 4u + (op >> 2);
                if (n > size - pos) n = size - pos;
                std::vector<char> d(data + pos, data + pos + n);  // exact size
                ikcp_input(kcp, d.empty() ? nullptr : d.data(), long(n));
                pos += n;
                break;
            }
            case 1:
                ikcp_send(kcp, buf.data(), int(op) * 97);
                break;
            case 2:
                now += uint32_t(op) * 13;
                ikcp_update(kcp, now);
                (void)ikcp_check(kcp, now);
                break;
            default: {
                const int peek = ikcp_peeksize(kcp);
                const int got = ikcp_recv(kcp, buf.data(), (op & 4) ? -int(buf.size()) : int(buf.size()));
                if (got >= 0 && got != peek) std::abort();
                break;
            }
        }
        if (Count(&kcp->snd_buf) != kcp->nsnd_buf || Count(&kcp->snd_queue) != kcp->nsnd_que ||
            Count(&kcp->rcv_buf) != kcp->nrcv_buf || Count(&kcp->rcv_queue) != kcp->nrcv_que)
            std::abort();
    }
    ikcp_release(kcp);
    return 0;
}
