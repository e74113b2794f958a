// Feeds arbitrary bytes, cut at fuzzer-chosen points, to the TCP stream reader, and every
// packet it yields to the packet parsers and the payload decryptors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/TcpPacketReader.h"
#include "tests/framecore/sessionmanager/SessionTestSupport.h"

using namespace zmsession;

namespace {

void Inspect(const uint8_t* p, size_t len) {
    SessionPacketHeader h;
    CheckSessionPacket(p, len, -1, &h);
    SessionRequest req;
    SessionAck ack;
    SessionRerequest rereq;
    SessionPing ping;
    uint16_t seq = 0;
    if (ParseSessionRequest(p, len, req) == PacketError::Ok) {
        for (uint8_t i = 0; i < req.securityCount; ++i) (void)CSessionSecurityFacroty::IsSupported(req.securities[i]);
    }
    ParseSessionAck(p, len, ack);
    ParseSessionRerequest(p, len, rereq);
    ParseSessionDataAck(p, len, seq);
    ParseSessionPing(p, len, ping);
    for (bool withoutSeq : {false, true}) {
        const uint8_t* body = nullptr;
        size_t bodyLen = 0;
        if (ParseSessionData(p, len, withoutSeq, seq, body, bodyLen) != PacketError::Ok) continue;
        // Exact-size output buffers: any write past them is caught.
        for (uint8_t type = 0; type < 3; ++type) {
            std::vector<uint8_t> out(bodyLen ? bodyLen : 1);
            uint32_t consumed = 0, produced = 0;
            if (CSessionSecurityFacroty::CreateSecurity(type)->Decrypt(body, uint32_t(bodyLen), consumed, out.data(),
                                                                      uint32_t(bodyLen), produced) &&
                produced > bodyLen)
                std::abort();
        }
    }
}

struct Sink : ITcpPacketCallback {
    bool OnTcpPacket(uint16_t, WNET_EVENT*, IWBuffer* packet, uint64_t) override {
        const uint32_t length = packet->DataLen();
        if (length < kSessionHeaderSize || GetBE16(packet->Buffer()) != length) std::abort();
        // An exact-size copy, so reads past the packet are caught.
        std::vector<uint8_t> copy(packet->Buffer(), packet->Buffer() + length);
        Inspect(copy.data(), copy.size());
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // First bytes: own session id and a cut size; the rest is the stream.
    const uint16_t own = uint16_t(data[0] << 8 | data[1]);
    const size_t cut = size_t(data[2] % 64) + 1;
    data += 3;
    size -= 3;
    Inspect(data, size);  // the whole input as one datagram, too

    Sink sink;
    CTcpPacketReader reader;
    static TestPool pool;
    reader.Init(pool.get(), &sink);
    reader.SetExpectedVersion(3);
    for (size_t pos = 0; pos < size;) {
        const size_t n = size - pos < cut ? size - pos : cut;
        std::vector<uint8_t> piece(data + pos, data + pos + n);  // exact-size event buffer
        WNET_EVENT ev{};
        ev.nEventType = WNET_EVENT_TCP_RECV_COMPLETE;
        ev.nSockID = 1;
        ev.pData = piece.data();
        ev.nDataLen = uint32_t(n);
        if (!reader.Process(&ev, own)) break;
        pos += n;
    }
    return 0;
}
