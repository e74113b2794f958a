#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../avqostransfer/TlvBytes.h"
#include "SendRecorder.h"
#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/MediaProtocolWriter.h"
#include "ZODudu/wmultiavmp/MediaStrConv.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "support/CaptureLogMgr.h"

using avqos_transfer::CTlvPacket;
using wmultiavmp::CMediaProtocolWriter;
using qostest::Bytes;
using qostest::Concat;
using qostest::Element;
using wmultiavmp::SSProtocol;

namespace {

Bytes Text(const std::string& s, bool zero = true) {
    Bytes b(s.begin(), s.end());
    if (zero) b.push_back(0);
    return b;
}

class MediaWriter : public ::testing::Test {
protected:
    void SetUp() override {
        wmultiavmp::g_mediaLog.Bind(&m_log, zmtest::CaptureLogMgr::kLoggerId);
        m_writer.SetSessionManager(&m_sessions);
    }
    void TearDown() override { wmultiavmp::g_mediaLog.Bind(nullptr, 0); }

    std::vector<Bytes> Sent() {
        std::vector<Bytes> out;
        for (const auto& m : m_sessions.Messages()) {
            EXPECT_EQ(m.session, kSession);
            out.push_back(m.bytes);
        }
        return out;
    }

    static constexpr uint16_t kSession = 7;
    zmtest::CaptureLogMgr m_log;
    mediatest::SendRecorder m_sessions;
    CMediaProtocolWriter m_writer;
};

TEST_F(MediaWriter, TlvLoginsByteForByte) {
    const Bytes version = Text("3.17.2.5_B1809_all");
    ASSERT_EQ(version.size(), 19u);
    struct Case {
        bool send;
        const char *stream, *token, *client;
        Bytes expected;
    };
    const Case cases[] = {
        {true, "1001", "pub-token", "client",
         Concat({{0x0A, 0, 0, 0, 1, 0x0A}, Element(20, Text("1001")), Element(21, Text("pub-token")),
                 Element(22, Text("client")), {0x17, 0, 0, 0, 0x13}, version})},
        {false, "1001", "sub", "c",
         Concat({{0x0A, 0, 0, 0, 1, 0x0C}, Element(20, Text("1001")), Element(21, Text("sub")), Element(22, Text("c")),
                 Element(23, version)})},
        {true, "", "", "",
         Concat({{0x0A, 0, 0, 0, 1, 0x0A}, {0x14, 0, 0, 0, 1, 0}, {0x15, 0, 0, 0, 1, 0}, {0x16, 0, 0, 0, 1, 0},
                 Element(23, version)})},
        {false, nullptr, nullptr, nullptr,
         Concat({{0x0A, 0, 0, 0, 1, 0x0C}, Element(20, {0}), Element(21, {0}), Element(22, {0}), Element(23, version)})},
    };
    for (const Case& c : cases) {
        m_sessions.Clear();
        if (c.send)
            EXPECT_TRUE(m_writer.WriteSendLoginReqNC(c.stream, c.token, c.client, kSession));
        else
            EXPECT_TRUE(m_writer.WriteRecvLoginReqNC(c.stream, c.token, c.client, kSession));
        EXPECT_EQ(Sent(), std::vector<Bytes>{c.expected}) << (c.stream ? c.stream : "null") << " " << c.send;
    }
}

TEST_F(MediaWriter, TlvDataMessagesCarryTheUnitBehindElevenBytes) {
    const Bytes unit = {1, 2, 3, 4, 5};
    const Bytes big(100000, 0xAB);
    using Write = std::function<bool(const uint8_t*, uint32_t)>;
    struct Case {
        const char* name;
        Write write;
        uint8_t type, tag;
    };
    const Case cases[] = {
        {"AV", [&](const uint8_t* d, uint32_t n) { return m_writer.WriteAVDataNC(d, n, kSession); }, 20, 30},
        {"QoS", [&](const uint8_t* d, uint32_t n) { return m_writer.WriteQosDataNC(d, n, kSession); }, 21, 31},
        {"VNC", [&](const uint8_t* d, uint32_t n) { return m_writer.WriteVncDataNC(d, n, kSession) == S_OK; }, 24, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sessions.Clear();
        EXPECT_TRUE(c.write(unit.data(), 5));
        EXPECT_TRUE(c.write(nullptr, 0));
        EXPECT_TRUE(c.write(big.data(), 100000));  // no limit in this form
        EXPECT_TRUE(c.write(unit.data(), 2));      // shorter again, on the grown buffer
        const Bytes head = {0x0A, 0, 0, 0, 1, c.type};
        EXPECT_EQ(Sent(), (std::vector<Bytes>{Concat({head, Element(c.tag, unit)}), Concat({head, Element(c.tag, {})}),
                                              Concat({head, Element(c.tag, big)}),
                                              Concat({head, Element(c.tag, {1, 2})})}));
    }
    // The bytes of an empty AV write, exactly.
    m_sessions.Clear();
    m_writer.WriteAVDataNC(nullptr, 0, kSession);
    EXPECT_EQ(Sent()[0], (Bytes{0x0A, 0, 0, 0, 1, 0x14, 0x1E, 0, 0, 0, 0}));
}

TEST_F(MediaWriter, NullDataWithALengthSendsNothingAndNeverAnEarlierUnit) {
    {
        auto earlier = std::make_unique<Bytes>(64, 0x11);
        m_writer.WriteAVDataNC(earlier->data(), 64, kSession);
        m_writer.WriteQosDataNC(earlier->data(), 64, kSession);
        m_writer.WriteVncDataNC(earlier->data(), 64, kSession);
    }  // the earlier units are gone
    m_sessions.Clear();
    EXPECT_FALSE(m_writer.WriteAVDataNC(nullptr, 64, kSession));
    EXPECT_FALSE(m_writer.WriteQosDataNC(nullptr, 64, kSession));
    EXPECT_EQ(m_writer.WriteVncDataNC(nullptr, 64, kSession), E_FAIL);
    EXPECT_FALSE(m_writer.WriteAVData(nullptr, 64, kSession));
    EXPECT_FALSE(m_writer.WriteQosData(nullptr, 64, kSession));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MediaWriter, V0MessagesAndTheirLengthLimit) {
    EXPECT_TRUE(m_writer.WriteSendLoginReq(0x01020304, 0xA0B0C0D0, kSession));
    EXPECT_TRUE(m_writer.WriteRecvLoginReq(0xFFFFFFFF, 5, kSession));
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{1, 0, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0},
                                          {2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 5}}));

    struct Case {
        bool av;
        uint32_t length;
        bool sent;
        int logLines;
    };
    const Case cases[] = {
        {true, 0, true, 0},      {true, 1429, true, 0},  {true, 1430, false, 1}, {true, 100000, false, 1},
        {false, 0, true, 0},     {false, 1429, true, 0}, {false, 1430, false, 0}, {false, 100000, false, 0},
    };
    const Bytes payload(100000, 0x42);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.av ? "AV " : "QoS ") + std::to_string(c.length));
        m_sessions.Clear();
        m_log.Clear();
        const bool ok = c.av ? m_writer.WriteAVData(payload.data(), c.length, kSession)
                             : m_writer.WriteQosData(payload.data(), c.length, kSession);
        EXPECT_EQ(ok, c.sent);
        const std::vector<Bytes> sent = Sent();
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].size(), c.length + 1);
            EXPECT_EQ(sent[0][0], c.av ? 5 : 6);
            EXPECT_TRUE(std::all_of(sent[0].begin() + 1, sent[0].end(), [](uint8_t b) { return b == 0x42; }));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(static_cast<int>(m_log.Lines().size()), c.logLines);
        if (c.logLines == 1) {
            EXPECT_EQ(m_log.Lines()[0], "ERR: data too long[" + std::to_string(c.length) + "].\n");
        }
    }
}

TEST_F(MediaWriter, WithoutASessionManagerNothingIsSent) {
    CMediaProtocolWriter alone;
    const uint8_t unit[3] = {1, 2, 3};
    EXPECT_FALSE(alone.Send(kSession, unit, 3));
    EXPECT_FALSE(alone.WriteSendLoginReq(1, 2, kSession));
    EXPECT_FALSE(alone.WriteRecvLoginReqNC("s", "t", "c", kSession));
    EXPECT_FALSE(alone.WriteQosData(unit, 3, kSession));
    EXPECT_FALSE(alone.WriteAVDataNC(unit, 3, kSession));
    EXPECT_EQ(m_log.Count("ERR: no session manager.\n"), 5);
    m_log.Clear();
    EXPECT_FALSE(alone.WriteAVData(unit, 3, kSession));
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"ERR: no session manager.\n", "send data[4] fail sessionid:7"}));
    m_log.Clear();
    EXPECT_EQ(alone.WriteVncDataNC(unit, 3, kSession), E_FAIL);
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"ERR: Send no session manager.\n"});
}

TEST_F(MediaWriter, RefusedSendsAreLostAndLoggedAsTheirKindSays) {
    const uint8_t unit[10] = {};
    m_sessions.result = E_PENDING;  // the session's send buffer is full
    m_log.level = ZbMeeting::ZBLOG_ERROR;  // only error lines get through
    EXPECT_FALSE(m_writer.WriteAVDataNC(unit, 10, kSession));
    EXPECT_FALSE(m_writer.WriteAVData(unit, 10, kSession));
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"SessoinSend Fail[0x8000000a], sessoinid:7",
                                                       "SessoinSend Fail[0x8000000a], sessoinid:7",
                                                       "send data[11] fail sessionid:7"}));

    // VNC data hands the manager's result back; a full buffer passes silently.
    m_log.level = ZbMeeting::ZBLOG_TRACE;
    m_log.Clear();
    EXPECT_EQ(m_writer.WriteVncDataNC(unit, 10, kSession), E_PENDING);
    EXPECT_TRUE(m_log.Lines().empty());
    m_sessions.result = E_FAIL;
    EXPECT_EQ(m_writer.WriteVncDataNC(unit, 10, kSession), E_FAIL);
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"ERR: Send Fail[0x80004005].\n"});
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MediaWriter, WritesFromSeveralThreadsNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Each unit is filled with one byte that names its thread and round.
                const uint8_t mark = uint8_t(t * 64 + i % 64);
                const Bytes unit(100 + (i * 37 + t * 11) % 1200, mark);
                const uint32_t n = static_cast<uint32_t>(unit.size());
                switch (i % 4) {
                    case 0: m_writer.WriteAVDataNC(unit.data(), n, kSession); break;
                    case 1: m_writer.WriteQosDataNC(unit.data(), n, kSession); break;
                    case 2: m_writer.WriteAVData(unit.data(), n, kSession); break;
                    default: m_writer.WriteQosData(unit.data(), n, kSession); break;
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), size_t(kThreads * kRounds));
    int tlv = 0, v0 = 0;
    for (const Bytes& m : sent) {
        const uint8_t* unit = nullptr;
        uint32_t length = 0;
        if (m[0] == 0x0A) {
            CTlvPacket p;
            ASSERT_TRUE(p.Parse(m.data(), static_cast<uint32_t>(m.size())));
            uint8_t type = 0;
            ASSERT_TRUE(SSProtocol::GetMsgType(p, type));
            ASSERT_TRUE(type == 20 ? SSProtocol::GetAVData(p, unit, length) : SSProtocol::GetAVQosData(p, unit, length));
            EXPECT_EQ(m.size(), length + 11u);
            ++tlv;
        } else {
            ASSERT_TRUE(m[0] == 5 || m[0] == 6);
            unit = m.data() + 1;
            length = static_cast<uint32_t>(m.size() - 1);
            ++v0;
        }
        ASSERT_GE(length, 100u);
        EXPECT_TRUE(std::all_of(unit, unit + length, [&](uint8_t b) { return b == unit[0]; }))
            << "a message mixes two units";
    }
    EXPECT_EQ(tlv, kThreads * kRounds / 2);
    EXPECT_EQ(v0, kThreads * kRounds / 2);
}

TEST(SSProtocolRead, RepliesAndDataAreReadInPlace) {
    const Bytes reply = Concat({Element(10, {11}), Element(11, {0}), Element(20, Text("ignored"))});
    CTlvPacket p;
    ASSERT_TRUE(p.Parse(reply.data(), static_cast<uint32_t>(reply.size())));
    uint8_t type = 0, result = 9;
    EXPECT_TRUE(SSProtocol::GetMsgType(p, type));
    EXPECT_EQ(type, wmultiavmp::SS_MSG_SEND_LOGIN_REP);
    EXPECT_TRUE(SSProtocol::GetResCode(p, result));
    EXPECT_EQ(result, 0);

    // A reply without a result, or with an empty one, has none to read.
    for (const Bytes& bad : {Element(10, {13}), Concat({Element(10, {13}), Element(11, {})})}) {
        ASSERT_TRUE(p.Parse(bad.data(), static_cast<uint32_t>(bad.size())));
        result = 9;
        EXPECT_FALSE(SSProtocol::GetResCode(p, result));
        EXPECT_EQ(result, 9);
    }

    const Bytes vnc = Concat({Element(10, {24}), Element(40, {7, 8, 9})});
    ASSERT_TRUE(p.Parse(vnc.data(), static_cast<uint32_t>(vnc.size())));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(SSProtocol::GetAVData(p, data, length));
    EXPECT_FALSE(SSProtocol::GetAVQosData(p, data, length));
    ASSERT_TRUE(SSProtocol::GetVNCData(p, data, length));
    EXPECT_EQ(data, vnc.data() + 6 + 5);
    EXPECT_EQ(length, 3u);

    // The data updates refuse a packet that was not made for their kind.
    CTlvPacket qos;
    ASSERT_TRUE(SSProtocol::InitAvQosDataPacket(qos));
    EXPECT_FALSE(SSProtocol::UpdateAvDataPacket(vnc.data(), 3, qos));
    EXPECT_TRUE(SSProtocol::UpdateAvQosDataPacket(vnc.data(), 3, qos));
}

TEST(MediaStrConv, DecimalTextsBothWays) {
    struct Case {
        const char* text;
        uint8_t byte;
        uint32_t u32;
    };
    const Case cases[] = {
        {"300", 44, 300},      {"", 0, 0},          {nullptr, 0, 0},         {"abc", 0, 0},
        {"240", 240, 240},     {"  12x", 12, 12},   {"-1", 255, 4294967295u}, {"+7", 7, 7},
        {"4294967295", 255, 4294967295u},           {"4294967296", 0, 0},   {"99999999999999999999999", 255, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(Str2Byte(c.text), c.byte);
        EXPECT_EQ(Str2ZbUint32(c.text), c.u32);
    }
    EXPECT_EQ(Str2Byte(std::string("300")), 44);
    EXPECT_EQ(ZbUint162Str(65535), "65535");
    EXPECT_EQ(ZbUint162Str(0), "0");
    EXPECT_EQ(ZbUint322Str(4294967295u), "4294967295");
    EXPECT_EQ(ZbUint322Str(42), "42");
}

}  // namespace
