#include <gtest/gtest.h>

#include <vector>

#include "SessionTestSupport.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/SessionSecurity.h"

using namespace zmsession;
using ByteVec = std::vector<uint8_t>;

namespace {

class SessionPacketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(writer.Init(&net, pool.get())); }
    const FakeSend& Last() { return net.sends.back(); }
    // The bytes of a built packet (released); empty when none was built.
    static ByteVec Take(IWBuffer* b) {
        BufPtr owner(b);
        return Bytes(b);
    }

    TestPool pool;
    FakeSessionNetwork net;
    CMsgWriter writer;
};

TEST_F(SessionPacketTest, SessionRequestOffersAllSecurityTypes) {
    for (uint8_t type = 0; type < 3; ++type) {
        ByteVec p = Take(writer.MakeSessionReq(0x1234, 0xABCD, SESSIONTYPE(type)));
        EXPECT_EQ(p, (ByteVec{0x00, 0x0D, 0x00, 0x00, 0x13, uint8_t(0x30 | type), 0x12, 0x34, 0xAB, 0xCD, 0, 1, 2}));
        SessionRequest r;
        ASSERT_EQ(ParseSessionRequest(p.data(), p.size(), r), PacketError::Ok);
        EXPECT_EQ(r.sessionType, type);
        EXPECT_EQ(r.dstAppId, 0x1234);
        EXPECT_EQ(r.srcSessionId, 0xABCD);
        ASSERT_EQ(r.securityCount, 3);
        EXPECT_EQ(ByteVec(r.securities, r.securities + 3), (ByteVec{0, 1, 2}));
    }
}

TEST_F(SessionPacketTest, ReconnectRequestBytesAndReadBack) {
    ByteVec p = Take(writer.MakeSessionRereq(0x0102, 3, 0x0A0B, 0x0C0D, 2, 1, 0xFFFE));
    EXPECT_EQ(p, (ByteVec{0x00, 0x0C, 0x01, 0x02, 0x43, 0x12, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF, 0xFE}));
    SessionRerequest r;
    ASSERT_EQ(ParseSessionRerequest(p.data(), p.size(), r), PacketError::Ok);
    EXPECT_EQ(r.dstSessionId, 0x0102);
    EXPECT_EQ(r.version, 3);
    EXPECT_EQ(r.sessionType, 2);
    EXPECT_EQ(r.securityType, 1);
    EXPECT_EQ(r.dstAppId, 0x0A0B);
    EXPECT_EQ(r.srcSessionId, 0x0C0D);
    EXPECT_EQ(r.lastRecvSeq, 0xFFFE);
}

TEST_F(SessionPacketTest, ControlPacketsHaveExactBytesAndTransport) {
    struct Case {
        const char* what;
        HRESULT (*write)(CMsgWriter&, bool tcp);
        ByteVec bytes;
        const char* tcpCall;  // which socket-layer call a TCP session uses
    };
    const Case cases[] = {
        {"accepting ack", [](CMsgWriter& w, bool tcp) { return w.WriteSessionAck(0x0011, 0x0022, 0, 2, 0, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x0A, 0x00, 0x11, 0x23, 0x20, 0x00, 0x22, 0x00, 0x00}, "TCP_Send"},
        {"refusing ack", [](CMsgWriter& w, bool tcp) { return w.WriteSessionAck(0x0011, 0, 15, 1, 0, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x0A, 0x00, 0x11, 0x23, 0x1F, 0x00, 0x00, 0x00, 0x00}, "TCP_Send"},
        {"reconnect ack", [](CMsgWriter& w, bool tcp) { return w.WriteSessionAck(0x0011, 0x0022, 0, 0, 0x3344, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x0A, 0x00, 0x11, 0x23, 0x00, 0x00, 0x22, 0x33, 0x44}, "TCP_Send"},
        {"bye", [](CMsgWriter& w, bool tcp) { return w.WriteSessionBye(0x0102, 3, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x05, 0x01, 0x02, 0x33}, "TCP_SendOOB"},
        {"heartbeat", [](CMsgWriter& w, bool tcp) { return w.WriteSessionHeartbeat(0x0102, 3, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x05, 0x01, 0x02, 0x63}, "TCP_SendOOB"},
        {"heartbeat ack", [](CMsgWriter& w, bool tcp) { return w.WriteSessionHeartbeatAck(0x0102, 2, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x05, 0x01, 0x02, 0x92}, "TCP_SendOOB"},
        {"data ack", [](CMsgWriter& w, bool tcp) { return w.WriteSessionDataAck(0x0102, 3, 0xBEEF, 7, tcp, 0x0100007F, 5000); },
         {0x00, 0x08, 0x01, 0x02, 0x53, 0x01, 0xBE, 0xEF}, "TCP_Send"},
    };
    for (const auto& c : cases) {
        for (bool tcp : {true, false}) {
            net.sends.clear();
            ASSERT_EQ(c.write(writer, tcp), S_OK) << c.what;
            ASSERT_EQ(net.sends.size(), 1u) << c.what;
            EXPECT_EQ(Last().bytes, c.bytes) << c.what;
            EXPECT_EQ(Last().socket, 7u);
            if (tcp) {
                EXPECT_EQ(Last().call, c.tcpCall) << c.what;
            } else {
                EXPECT_EQ(Last().call, "UDP_Send") << c.what;
                EXPECT_EQ(Last().ip, 0x0100007Fu);
                EXPECT_EQ(Last().port, 5000);
            }
            SessionPacketHeader h;
            EXPECT_EQ(CheckSessionPacket(Last().bytes.data(), Last().bytes.size(), -1, &h), PacketError::Ok) << c.what;
        }
    }
    // Read back the bodies of the ack and the data ack.
    writer.WriteSessionAck(0x0011, 0x0022, 0, 2, 0x3344, 7, true, 0, 0);
    SessionAck ack;
    ASSERT_EQ(ParseSessionAck(Last().bytes.data(), Last().bytes.size(), ack), PacketError::Ok);
    EXPECT_EQ(ack.dstSessionId, 0x0011);
    EXPECT_EQ(ack.result, 0);
    EXPECT_EQ(ack.securityType, 2);
    EXPECT_EQ(ack.responderSessionId, 0x0022);
    EXPECT_EQ(ack.lastRecvSeq, 0x3344);
    writer.WriteSessionDataAck(0x0102, 3, 0xBEEF, 7, true, 0, 0);
    uint16_t seq = 0;
    ASSERT_EQ(ParseSessionDataAck(Last().bytes.data(), Last().bytes.size(), seq), PacketError::Ok);
    EXPECT_EQ(seq, 0xBEEF);
}

TEST_F(SessionPacketTest, PingCarriesTargetAndTickAndReplyEchoesThem) {
    WBASELIB::TestClock::Install(true);
    const uint32_t tick = WBASELIB::GetTickCount();
    ASSERT_EQ(writer.WriteSessionPing(9, 0x0A01A8C0, 6000), S_OK);
    WBASELIB::TestClock::Uninstall();
    EXPECT_EQ(Last().call, "UDP_Send");
    ByteVec expect = {0x00, 0x0D, 0x00, 0x00, 0x73, 0x0A, 0x01, 0xA8, 0xC0, 0, 0, 0, 0};
    PutBE32(&expect[9], tick);
    EXPECT_EQ(Last().bytes, expect);
    SessionPing ping;
    ASSERT_EQ(ParseSessionPing(Last().bytes.data(), Last().bytes.size(), ping), PacketError::Ok);
    EXPECT_EQ(ping.ip, 0x0A01A8C0u);
    EXPECT_EQ(ping.tick, tick);

    ASSERT_EQ(writer.WriteSessionPingRep(9, ping.ip, ping.tick, 0x0100007F, 6001), S_OK);
    expect[4] = 0x83;
    EXPECT_EQ(Last().bytes, expect);
    EXPECT_EQ(Last().port, 6001);
    EXPECT_EQ(writer.WriteSessionPing(0, 1, 2), E_HANDLE);
}

TEST_F(SessionPacketTest, DataPacketSizesFollowSessionTypeAndSecurity) {
    ByteVec payload(100);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 3);
    struct Case {
        uint8_t security;
        bool withoutSeq;
        size_t size;
    } cases[] = {{0, false, 107}, {1, false, 107}, {2, false, 120}, {0, true, 105}, {1, true, 105}, {2, true, 118}};
    for (const auto& c : cases) {
        const ISessionSecurity* sec = CSessionSecurityFacroty::CreateSecurity(c.security);
        BufPtr packet(writer.MakeSessionData(0x0203, 3, 0x4455, sec, c.withoutSeq, payload.data(), 100));
        ASSERT_TRUE(packet);
        uint64_t user = 0;
        packet->GetUserData(&user);
        EXPECT_EQ(user, c.withoutSeq ? 0u : 0x4455u);  // the ack buffer recognises packets by it
        ByteVec p = Bytes(packet.get());
        ASSERT_EQ(p.size(), c.size) << int(c.security) << c.withoutSeq;
        EXPECT_EQ(GetBE16(p.data()), c.size);
        EXPECT_EQ(GetBE16(p.data() + 2), 0x0203);
        EXPECT_EQ(p[4], 0x03);
        uint16_t seq = 1;
        const uint8_t* body = nullptr;
        size_t bodyLen = 0;
        ASSERT_EQ(ParseSessionData(p.data(), p.size(), c.withoutSeq, seq, body, bodyLen), PacketError::Ok);
        EXPECT_EQ(seq, c.withoutSeq ? 0 : 0x4455);
        ByteVec plain(bodyLen);
        uint32_t consumed = 0, produced = 0;
        ASSERT_TRUE(sec->Decrypt(body, uint32_t(bodyLen), consumed, plain.data(), uint32_t(plain.size()), produced));
        plain.resize(produced);
        EXPECT_EQ(plain, payload) << int(c.security);
    }
    // No security object: the payload is copied unchanged.
    ByteVec p = Take(writer.MakeSessionData(1, 3, 2, nullptr, false, payload.data(), 100));
    ASSERT_EQ(p.size(), 107u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), p.begin() + 7));
}

TEST_F(SessionPacketTest, DataPacketBeyondSizeFieldIsRefused) {
    ByteVec big(65536);
    EXPECT_EQ(Take(writer.MakeSessionData(1, 3, 0, nullptr, true, big.data(), 65530)).size(), 65535u);
    EXPECT_TRUE(Take(writer.MakeSessionData(1, 3, 0, nullptr, true, big.data(), 65531)).empty());
    EXPECT_TRUE(Take(writer.MakeSessionData(1, 3, 0, nullptr, false, big.data(), 65529)).empty());
    // AES grows the payload: 65521 bytes become 65537.
    const ISessionSecurity* aes = CSessionSecurityFacroty::CreateSecurity(2);
    EXPECT_TRUE(Take(writer.MakeSessionData(1, 3, 0, aes, false, big.data(), 65521)).empty());
    EXPECT_EQ(Take(writer.MakeSessionData(1, 3, 0, aes, true, big.data(), 65504)).size(), 65510u);
}

TEST(SessionPacketWriter, MissingBufferGivesNoPacket) {
    TestPool small(256);  // nothing above 256 bytes
    FakeSessionNetwork net;
    CMsgWriter writer;
    ASSERT_TRUE(writer.Init(&net, small.get()));
    ByteVec payload(1000);
    EXPECT_EQ(writer.MakeSessionData(1, 3, 0, nullptr, false, payload.data(), 1000), nullptr);
    BufPtr fits(writer.MakeSessionData(1, 3, 0, nullptr, false, payload.data(), 100));
    EXPECT_TRUE(fits);
    writer.Release();
    EXPECT_EQ(writer.MakeSessionReq(1, 2, SESSIONTYPE_0), nullptr);
}

TEST_F(SessionPacketTest, WriteDataMapsSocketLayerResults) {
    const char bytes[5] = {0, 5, 0, 1, 0x33};
    EXPECT_EQ(writer.WriteData(bytes, 5, 0, true, 0, 0), E_HANDLE);
    EXPECT_TRUE(net.sends.empty());
    struct Case {
        uint32_t net;
        HRESULT hr;
    } cases[] = {{WNET_OK, S_OK}, {WNET_ERR_INVALID_PARAM, E_INVALIDARG}, {WNET_ERR_BUFFER_FULL, E_PENDING},
                 {1, E_FAIL}, {9, E_FAIL}};
    for (const auto& c : cases) {
        net.result = c.net;
        EXPECT_EQ(writer.WriteData(bytes, 5, 3, true, 0, 0), c.hr) << c.net;
        EXPECT_EQ(writer.WriteData(bytes, 5, 3, false, 1, 2), c.hr) << c.net;
        EXPECT_EQ(writer.WriteData(bytes, 5, 3, true, 0, 0, true), c.hr) << c.net;
    }
    EXPECT_EQ(writer.WriteData(static_cast<IWBuffer*>(nullptr), 3, true, 0, 0), E_POINTER);
    BufPtr req(writer.MakeSessionReq(1, 2, SESSIONTYPE_1));
    net.result = WNET_OK;
    EXPECT_EQ(writer.WriteData(req.get(), 3, true, 0, 0), S_OK);
    EXPECT_EQ(Last().call, "TCP_Send");
    EXPECT_EQ(Last().bytes, Bytes(req.get()));
    CMsgWriter idle;
    EXPECT_FALSE(idle.Init(nullptr, pool.get()));
    EXPECT_FALSE(idle.Init(&net, nullptr));
    EXPECT_EQ(idle.WriteData(bytes, 5, 3, true, 0, 0), E_POINTER);
    writer.Release();
    EXPECT_EQ(writer.WriteSessionBye(1, 3, 3, true, 0, 0), E_POINTER);
}

TEST(SessionPacketCheck, RefusesMalformedPacketsWithAReason) {
    struct Case {
        const char* what;
        ByteVec bytes;
        int version;
        PacketError error;
    };
    const Case cases[] = {
        {"shorter than a header", {0x00, 0x04, 0x00, 0x01}, -1, PacketError::TooShort},
        {"size field 4", {0x00, 0x04, 0x00, 0x01, 0x63}, -1, PacketError::TooShort},
        {"size field 0", {0x00, 0x00, 0x00, 0x01, 0x63}, -1, PacketError::TooShort},
        {"size field above length", {0x00, 0x06, 0x00, 0x01, 0x63}, -1, PacketError::SizeMismatch},
        {"size field below length", {0x00, 0x05, 0x00, 0x01, 0x63, 0x00}, -1, PacketError::SizeMismatch},
        {"wrong version", {0x00, 0x05, 0x00, 0x01, 0x62}, 3, PacketError::WrongVersion},
        {"type 10", {0x00, 0x05, 0x00, 0x01, 0xA3}, 3, PacketError::UnknownType},
        {"type 15", {0x00, 0x05, 0x00, 0x01, 0xF3}, 3, PacketError::UnknownType},
        {"bye with a body", {0x00, 0x06, 0x00, 0x01, 0x33, 0x00}, -1, PacketError::SizeMismatch},
        {"ack of 9 bytes", {0x00, 0x09, 0x00, 0x01, 0x23, 0, 0, 0, 0}, -1, PacketError::SizeMismatch},
        {"ping of 12 bytes", {0x00, 0x0C, 0x00, 0x00, 0x73, 0, 0, 0, 0, 0, 0, 0}, -1, PacketError::SizeMismatch},
        {"request shorter than 10", {0x00, 0x09, 0x00, 0x00, 0x13, 0x00, 0, 1, 0}, -1, PacketError::SizeMismatch},
        {"request offering 3 but carrying 2", {0x00, 0x0C, 0x00, 0x00, 0x13, 0x30, 0, 1, 0, 2, 0, 1}, -1,
         PacketError::BadSecurityCount},
        {"request offering 1 but carrying 2", {0x00, 0x0C, 0x00, 0x00, 0x13, 0x10, 0, 1, 0, 2, 0, 1}, -1,
         PacketError::BadSecurityCount},
        {"data ack counting 2", {0x00, 0x08, 0x00, 0x01, 0x53, 0x02, 0, 1}, -1, PacketError::BadAckCount},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckSessionPacket(c.bytes.data(), c.bytes.size(), c.version, nullptr), c.error) << c.what;
    }
    ByteVec big(65536, 0);
    EXPECT_EQ(CheckSessionPacket(big.data(), big.size(), -1, nullptr), PacketError::TooLarge);
    EXPECT_EQ(CheckSessionPacket(nullptr, 10, -1, nullptr), PacketError::TooShort);
    // A parser asked for one type refuses another, and a short data packet has no sequence.
    const ByteVec bye = {0x00, 0x05, 0x00, 0x01, 0x33};
    SessionAck ack;
    EXPECT_EQ(ParseSessionAck(bye.data(), bye.size(), ack), PacketError::UnknownType);
    const ByteVec data6 = {0x00, 0x06, 0x00, 0x01, 0x03, 0x00};
    uint16_t seq;
    const uint8_t* body;
    size_t len;
    EXPECT_EQ(ParseSessionData(data6.data(), data6.size(), false, seq, body, len), PacketError::TooShort);
    ASSERT_EQ(ParseSessionData(data6.data(), data6.size(), true, seq, body, len), PacketError::Ok);
    EXPECT_EQ(len, 1u);
    EXPECT_STRNE(PacketErrorText(PacketError::BadSecurityCount), PacketErrorText(PacketError::SizeMismatch));
}

}  // namespace
