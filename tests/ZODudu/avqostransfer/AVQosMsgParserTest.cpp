// QoS messages: the bytes every writer sends and what Parse hands the processor for them and for
// damaged or foreign messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "support/CaptureLogMgr.h"

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

namespace {

// Every outgoing message.
struct SentMessage {
    bool dataUnit;
    uint8_t mediaType;
    Bytes bytes;
};
class RecordingCallback : public IAVQosMsgCallback {
public:
    std::vector<SentMessage> sent;
    void OnQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override {
        EXPECT_STREQ(cid, "c1");
        EXPECT_STREQ(sid, "s1");
        sent.push_back({false, 0, Bytes(data, data + length)});
    }
    void OnDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char*, const char*) override {
        sent.push_back({true, mediaType, Bytes(data, data + length)});
    }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}
};

// Every call Parse makes, as one line of text, so that a table can name what it expects.
class RecordingProcessor : public IAVQosMsgProcessor {
public:
    std::vector<std::string> calls;
    AVQosState state;
    std::function<void(AVQosRttMsg*)> onRtt;

    void OnDataUnit(uint8_t k, uint8_t r, uint16_t sequence, const uint8_t* frames, uint32_t frameCount,
                    uint32_t frameLength, const char*, const char*) override {
        std::string text = "unit k" + std::to_string(k) + " r" + std::to_string(r) + " seq" + std::to_string(sequence) +
                           " " + std::to_string(frameCount) + "x" + std::to_string(frameLength);
        for (uint32_t i = 0; i < frameCount; ++i) text.append(" ").append(std::to_string(frames[i * frameLength]));
        calls.push_back(text);
    }
    void OnPaddingData(uint16_t sequence, uint32_t length, const char*, const char*) override {
        calls.push_back("padding seq" + std::to_string(sequence) + " " + std::to_string(length));
    }
    void OnState(const AVQosState& s, uint16_t sequence, const char* cid, const char* sid, uint8_t flags) override {
        EXPECT_STREQ(cid, "c1");
        EXPECT_STREQ(sid, "s1");
        state = s;
        calls.push_back("state seq" + std::to_string(sequence) + " flags" + std::to_string(flags));
    }
    void OnVideoWndWidth(uint16_t width, uint16_t height, const char*, const char*) override {
        calls.push_back("window " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnNACK(const NACK_MESSAGE* items, uint32_t count, const char*, const char*) override {
        std::string text = "nack";
        for (uint32_t i = 0; i < count; ++i) text.append(" ").append(std::to_string(items[i].seqnum)).append("/").append(std::to_string(items[i].mask));
        calls.push_back(text);
    }
    void OnRttMsg(AVQosRttMsg* rtt, const char*, const char*) override {
        calls.push_back("rtt " + std::to_string(rtt->type) + " " + std::to_string(rtt->time));
        if (onRtt) onRtt(rtt);
    }
    void OnCfgMsg(const AVQosCfgMsg* cfg, const char*, const char*) override {
        calls.push_back("cfg " + std::to_string(cfg->goodFecPlr) + " " + std::to_string(cfg->badCount));
    }
    void OnDelayMsg(const AVQosDelayMsg& d, const char*, const char*) override {
        std::string text = "delay hops" + std::to_string(d.hopCount) + " ts" + std::to_string(d.reverseTimestamp) + " v" +
                           std::to_string(d.reverseValue) + " flag" + std::to_string(d.reverseFlag) + " id" + d.identifier +
                           " rtts";
        for (uint16_t r : d.rtts) text.append(" ").append(std::to_string(r));
        calls.push_back(text);
    }
    void OnTransportFeedback(const uint8_t* data, uint32_t length, const char*, const char*) override {
        calls.push_back("feedback " + std::to_string(length) + " first" + std::to_string(data[0]));
    }
    void OnEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char*, const char*) override {
        const AVQosEncoderInfoMsg copy = *info;
        calls.push_back("encoder " + std::to_string(copy.layers) + " " + std::to_string(copy.widths[7]) + "x" +
                        std::to_string(copy.heights[7]) + " " + std::to_string(copy.bitrates[7]));
    }
    void OnSvcDecodeAbility(uint8_t flag, const char*, const char*) override { calls.push_back("svc " + std::to_string(flag)); }
    void OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char*, const char*) override {
        calls.push_back("keyframe " + std::to_string(keyframe->type) + " " + std::to_string(keyframe->time));
    }
};

class QosMsgTest : public ::testing::Test {
protected:
    QosMsgTest() {
        g_qosLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        log.level = ZbMeeting::ZBLOG_INFO;
        EXPECT_TRUE(parser.Init(&processor));
        parser.SetCallback(&callback);
    }
    ~QosMsgTest() override { g_qosLog.Bind(nullptr, 0); }

    // Parses a copy; the calls it made.
    std::vector<std::string> ParseCalls(Bytes bytes, bool expectResult = true) {
        processor.calls.clear();
        EXPECT_EQ(parser.Parse(bytes.data(), uint32_t(bytes.size()), "c1", "s1"), expectResult);
        return processor.calls;
    }
    // The one message the last writer sent.
    Bytes TakeSent() {
        EXPECT_EQ(callback.sent.size(), 1u);
        if (callback.sent.empty()) return {};
        Bytes bytes = callback.sent.back().bytes;
        callback.sent.clear();
        return bytes;
    }

    zmtest::CaptureLogMgr log;
    RecordingProcessor processor;
    RecordingCallback callback;
    CAVQosMsgParser parser;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(QosMsgTest, DataUnitHeaderAndFrames) {
    struct Case {
        uint32_t k, r;
        uint8_t header1;
        const char* read;
    };
    const std::vector<Case> cases = {
        {1, 0, 0x00, "unit k1 r1 seq65535 2x3 1 4"},
        {0, 1, 0x00, "unit k1 r1 seq65535 2x3 1 4"},
        {16, 16, 0xFF, "unit k16 r16 seq65535 2x3 1 4"},
        {4, 2, 0x13, "unit k4 r2 seq65535 2x3 1 4"},
    };
    const Bytes frames = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        ASSERT_TRUE(parser.WriteDataUnit(2, c.k, c.r, 0xFFFF, frames.data(), 2, 3, "c1", "s1"));
        ASSERT_TRUE(callback.sent.back().dataUnit);
        EXPECT_EQ(callback.sent.back().mediaType, 2);
        const Bytes unit = TakeSent();
        EXPECT_EQ(unit, (Bytes{0x21, c.header1, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(ParseCalls(unit), Calls{c.read});
    }
}

TEST_F(QosMsgTest, DataUnitReading) {
    Bytes threeFrames(4 + 3 * 100 + 2, 0);
    threeFrames[0] = 0x31;
    threeFrames[2] = 7;
    threeFrames[4] = 10, threeFrames[104] = 11, threeFrames[204] = 12;
    EXPECT_EQ(ParseCalls(threeFrames), Calls{"unit k1 r1 seq7 3x100 10 11 12"}) << "the 2 extra bytes are ignored";
    EXPECT_EQ(ParseCalls(Bytes{0x11, 0, 0, 0}), Calls{});  // under 5 bytes
    EXPECT_EQ(log.Count("ERR:CAVQosMsgParser::Parse type[1] data len[4] err."), 1);
    EXPECT_EQ(ParseCalls(Bytes{0x01, 0, 0, 0, 9}), Calls{});  // count 0
}

TEST_F(QosMsgTest, DataUnitWriterRefusals) {
    const Bytes frames(1400, 1);
    struct Case {
        uint32_t count, length;
        const char* line;
    };
    const std::vector<Case> cases = {
        {16, 10, "ERR:CAVQosMsgParser::WriteDataUnit frames too big,frames = 16.\n"},
        {0, 10, "ERR:CAVQosMsgParser::WriteDataUnit frames too big,frames = 0.\n"},
        {1, 1400, "ERR:CAVQosMsgParser::WriteDataUnit frames too big,\t\t\t   frames[1x1400] = 1400.\n"},
        {7, 200, "ERR:CAVQosMsgParser::WriteDataUnit frames too big,\t\t\t   frames[7x200] = 1400.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.Clear();
        EXPECT_FALSE(parser.WriteDataUnit(1, 4, 1, 0, frames.data(), c.count, c.length, "c1", "s1"));
        EXPECT_TRUE(callback.sent.empty());
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(parser.WriteDataUnit(1, 4, 1, 0, frames.data(), 15, 93, "c1", "s1"));  // 1395 bytes
    EXPECT_EQ(TakeSent().size(), 4u + 1395u);
}

TEST_F(QosMsgTest, StateReports) {
    AVQosState s;
    s.dwLossRate = 11, s.dwMaxLostRun = 12, s.dwFecLossRate = 13, s.dwBackOvr = 14, s.dwBackLossRate = 15;
    s.dwBackMaxLostRun = 16, s.dwBackFecLossRate = 17, s.dwBackCount = 0x1234, s.dwBitrate = 0x10203;
    s.dwRtt = 0x01020304, s.dwBackBandwidth = 0x2345, s.dwRemb = 0x3456, s.dwFlags = 1;
    struct Case {
        uint8_t flags;
        size_t length;
        uint32_t rtt, backBandwidth, remb;
    };
    const std::vector<Case> cases = {
        {0, 14, 0, kQosNoBandwidth, kQosNoBandwidth},
        {1, 18, 0x01020304, kQosNoBandwidth, kQosNoBandwidth},
        {2, 22, 0, 0x2345, 0x3456},
        {3, 22, 0x01020304, 0x2345, 0x3456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        ASSERT_TRUE(parser.WriteState(s, 0xBEEF, "c1", "s1", c.flags));
        const Bytes report = TakeSent();
        ASSERT_EQ(report.size(), c.length);
        EXPECT_EQ(Bytes(report.begin(), report.begin() + 14),
                  (Bytes{uint8_t(c.flags << 4 | 2), 11, 12, 13, 14, 15, 16, 17, 0x34, 0x12, 0x03, 0x02, 0xEF, 0xBE}));
        EXPECT_EQ(ParseCalls(report), Calls{"state seq48879 flags" + std::to_string(c.flags)});
        const AVQosState& got = processor.state;
        EXPECT_EQ(got.dwFlags, 0u) << "local only";
        EXPECT_EQ(got.dwBitrate, 0x0203u) << "the low 16 bits";
        EXPECT_EQ(got.dwBackCount, 0x1234u);
        EXPECT_EQ(got.dwLossRate + got.dwMaxLostRun + got.dwFecLossRate + got.dwBackOvr, 11u + 12 + 13 + 14);
        EXPECT_EQ(got.dwBackLossRate * 10000 + got.dwBackMaxLostRun * 100 + got.dwBackFecLossRate, 151617u);
        EXPECT_EQ(got.dwRtt, c.rtt);
        EXPECT_EQ(got.dwBackBandwidth, c.backBandwidth);
        EXPECT_EQ(got.dwRemb, c.remb);
    }
}

TEST_F(QosMsgTest, AStateReportShorterThanItsFlagsReadsTheMissingFieldsAsAbsent) {
    AVQosState s;
    s.dwRtt = 77, s.dwBackBandwidth = 500, s.dwRemb = 600;
    ASSERT_TRUE(parser.WriteState(s, 1, "c1", "s1", 3));
    const Bytes full = TakeSent();
    struct Case {
        size_t length;
        uint32_t rtt, bandwidth;
    };
    for (const Case& c : std::vector<Case>{{14, 0, kQosNoBandwidth}, {17, 0, kQosNoBandwidth}, {18, 77, kQosNoBandwidth},
                                           {21, 77, kQosNoBandwidth}, {22, 77, 500}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(ParseCalls(Bytes(full.begin(), full.begin() + c.length)), Calls{"state seq1 flags3"});
        EXPECT_EQ(processor.state.dwRtt, c.rtt);
        EXPECT_EQ(processor.state.dwBackBandwidth, c.bandwidth);
    }
    EXPECT_EQ(ParseCalls(Bytes(full.begin(), full.begin() + 13)), Calls{}) << "under 14 bytes";
    EXPECT_EQ(log.Count("ERR:CAVQosMsgParser::Parse type[2] data len[13] err."), 1);
}

TEST_F(QosMsgTest, ExtendedMessageChecks) {
    struct Case {
        const char* name;
        Bytes bytes;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"window 0 x 0", {0x13, 7, 0, 0, 0, 0, 0}, {"window 0x0"}},
        {"window 60 x 7680", {0x13, 7, 0, 60, 0, 0x00, 0x1E}, {"window 60x7680"}},
        {"window 59 x 720", {0x13, 7, 0, 59, 0, 0xD0, 0x02}, {}},
        {"window 7681 x 720", {0x13, 7, 0, 0x01, 0x1E, 0xD0, 0x02}, {}},
        {"window 0 x 720", {0x13, 7, 0, 0, 0, 0xD0, 0x02}, {}},
        {"window too short", {0x13, 6, 0, 0, 0, 0}, {}},
        {"NACK 3 items in 16 bytes", {0x23, 16, 0, 3, 1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0x03, 0xFF, 0xFF}, {"nack 1/2 3/4 1023/65535"}},
        {"NACK 3 items in 20 bytes", {0x23, 20, 0, 3, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}, {}},
        {"NACK of no items", {0x23, 4, 0, 0}, {"nack"}},
        {"RTT probe", {0x33, 8, 0, 2, 0x78, 0x56, 0x34, 0x12}, {"rtt 2 305419896"}},
        {"RTT probe a byte long", {0x33, 9, 0, 2, 0x78, 0x56, 0x34, 0x12, 0}, {}},
        {"configuration", {0x43, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {"cfg 1 8"}},
        {"configuration a byte short", {0x43, 10, 0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"sub-type 5", {0x53, 4, 0, 1}, {}},
        {"feedback", {0x63, 5, 0, 9, 8}, {"feedback 2 first9"}},
        {"feedback of nothing", {0x63, 3, 0}, {}},
        {"key frame", {0x73, 8, 0, 0, 1, 0, 0, 0}, {"keyframe 0 1"}},
        {"key frame short", {0x73, 7, 0, 0, 1, 0, 0}, {}},
        {"SVC ability", {0x03, 4, 0, 1}, {"svc 1"}},
        {"SVC ability without its byte", {0x03, 3, 0}, {}},
        {"encoder information short", [] { Bytes b(52, 0); b[0] = 0x83, b[1] = 52; return b; }(), {}},
        {"encoder information", [] { Bytes b(53, 0); b[0] = 0x83, b[1] = 53, b[3] = 7; return b; }(), {"encoder 7 0x0 0"}},
        {"delay of an empty packet", {0x93, 3, 0}, {"delay hops0 ts0 v0 flag0 id rtts"}},
        {"delay of a broken packet", {0x93, 5, 0, 16, 0}, {}},
        {"sub-type 10", {0xA3, 3, 0}, {}},
        {"sub-type 15", {0xF3, 3, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCalls(c.bytes), c.calls);
    }
}

TEST_F(QosMsgTest, AnExtendedMessageWhoseLengthFieldDiffersIsDroppedAndParseIsStillTrue) {
    const Bytes rtt = {0x33, 8, 0, 2, 1, 0, 0, 0};
    ASSERT_EQ(ParseCalls(rtt), Calls{"rtt 2 1"});
    for (const int change : {-1, +1}) {
        Bytes bytes = rtt;
        bytes[1] = uint8_t(8 + change);
        EXPECT_EQ(ParseCalls(bytes), Calls{});
        Bytes longer = rtt;
        longer.resize(size_t(8 + change));
        EXPECT_EQ(ParseCalls(longer), Calls{});
    }
    EXPECT_EQ(ParseCalls(Bytes{0x33, 8}), Calls{});
    EXPECT_EQ(log.Count("ERR:CAVQosMsgParser::Parse type[3] data len[2] err."), 1);
    EXPECT_EQ(log.Lines().size(), 1u) << "only the too-short message is logged";
}

TEST_F(QosMsgTest, InvalidKindsAndArguments) {
    for (const uint8_t kind : {0, 5, 6, 9, 15}) {
        SCOPED_TRACE(int(kind));
        log.Clear();
        EXPECT_EQ(ParseCalls(Bytes{uint8_t(0x70 | kind), 22, 0, 0, 0}, false), Calls{});
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"ERR:CAVQosMsgParser::Parse type[" + std::to_string(kind) +
                                                        "] data len[5] err.\n"});
    }
    uint8_t one = 0x04;
    EXPECT_FALSE(parser.Parse(nullptr, 3, "c1", "s1"));
    EXPECT_FALSE(parser.Parse(&one, 0, "c1", "s1"));
    CAVQosMsgParser uninitialised;
    EXPECT_FALSE(uninitialised.Init(nullptr));
    EXPECT_FALSE(uninitialised.Parse(&one, 1, "c1", "s1"));
    EXPECT_EQ(log.Count("ERR:CAVQosMsgParser::Parse Args["), 3);
    EXPECT_TRUE(ParseCalls(Bytes{0x04}).empty()) << "padding without its sequence";
    EXPECT_EQ(ParseCalls(Bytes{0x04, 0x34, 0x12, 9, 9}), Calls{"padding seq4660 2"});
}

TEST_F(QosMsgTest, DelayMessageBytesAndRead) {
    AVQosDelayMsg d;
    d.hopCount = 0;
    d.reverseTimestamp = 0x1234;
    d.reverseValue = 0x0506;
    d.rtts = {0x1234};
    d.identifier = "rx";
    d.reverseFlag = 3;
    ASSERT_TRUE(parser.WriteDelayMsg(d, "c1", "s1"));
    const Bytes msg = TakeSent();
    // Tags in ascending order, each: tag, 4-byte big-endian length, value.
    const Bytes expected = {0x93, uint8_t(msg.size()), 0,
                            16, 0, 0, 0, 1, 0,
                            17, 0, 0, 0, 2, 0x12, 0x34,
                            18, 0, 0, 0, 2, 0x05, 0x06,
                            19, 0, 0, 0, 2, 0x34, 0x12,
                            20, 0, 0, 0, 3, 'r', 'x', 0,
                            21, 0, 0, 0, 1, 3};
    EXPECT_EQ(msg, expected);
    EXPECT_EQ(ParseCalls(msg), Calls{"delay hops0 ts4660 v1286 flag3 idrx rtts 4660"});

    Bytes odd = {0x93, 0, 0, 19, 0, 0, 0, 5, 1, 0, 2, 0, 7};  // an odd last byte is ignored
    odd[1] = uint8_t(odd.size());
    EXPECT_EQ(ParseCalls(odd), Calls{"delay hops0 ts0 v0 flag0 id rtts 1 2"});
}

TEST_F(QosMsgTest, EveryWriterReadsBackThroughParse) {
    const NACK_MESSAGE nacks[2] = {{5, 0x8001}, {1023, 0x00FF}};
    AVQosRttMsg rtt{2, 0xA0B0C0D0};
    AVQosKeyframeMsg keyframe{0, 99};
    const AVQosCfgMsg cfg{5, 6, 7, 8, 9, 10, 11, 12};
    AVQosEncoderInfoMsg info{};
    info.layers = 3 << 4 | 2 << 7;
    info.widths[7] = 1920, info.heights[7] = 1080, info.bitrates[7] = 4000;
    const uint8_t svc = 1;
    const Bytes feedback(1396, 0x5A);
    AVQosDelayMsg delay;
    delay.hopCount = 2, delay.rtts = {10, 20, 300}, delay.identifier = std::string(300, 'i');
    struct Case {
        const char* name;
        std::function<bool()> write;
        size_t length;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"window", [&] { return parser.WriteVideoWndWidth(1280, 720, "c1", "s1"); }, 7, {"window 1280x720"}},
        {"NACK", [&] { return parser.WriteNackRequest(nacks, 2, "c1", "s1"); }, 12, {"nack 5/32769 1023/255"}},
        {"RTT", [&] { return parser.WriteRttMsg(&rtt, "c1", "s1"); }, 8, {"rtt 2 2695938256"}},
        {"key frame", [&] { return parser.WriteKeyframeRequest(&keyframe, "c1", "s1"); }, 8, {"keyframe 0 99"}},
        {"configuration", [&] { return parser.WriteCfgMsg(&cfg, "c1", "s1"); }, 11, {"cfg 5 12"}},
        {"encoder", [&] { return parser.WriteEncoderInfoMsg(&info, "c1", "s1"); }, 53, {"encoder 304 1920x1080 4000"}},
        {"SVC", [&] { return parser.WriteSupportSvcDecodeMsg(&svc, "c1", "s1"); }, 4, {"svc 1"}},
        {"feedback", [&] { return parser.WriteTransportFeedback(feedback.data(), 1396, "c1", "s1"); }, 1399,
         {"feedback 1396 first90"}},
        {"delay", [&] { return parser.WriteDelayMsg(delay, "c1", "s1"); }, 3 + 6 + 7 + 7 + 11 + 306 + 6,
         {"delay hops2 ts0 v0 flag0 id" + std::string(300, 'i') + " rtts 10 20 300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write());
        ASSERT_FALSE(callback.sent.back().dataUnit);
        const Bytes bytes = TakeSent();
        ASSERT_EQ(bytes.size(), c.length);
        EXPECT_EQ(bytes[1] | bytes[2] << 8, int(c.length)) << "total length, little-endian";
        EXPECT_EQ(ParseCalls(bytes), c.calls);
    }
}

TEST_F(QosMsgTest, WriterRefusals) {
    const std::vector<NACK_MESSAGE> nacks(350);
    const Bytes feedback(1397, 0);
    struct Case {
        const char* name;
        std::function<bool()> write;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"NACK null", [&] { return parser.WriteNackRequest(nullptr, 1, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteNackRequest failed, uiDataLen = 4. pbInNackMessage = (nil)\n"},
        {"NACK of 350 items", [&] { return parser.WriteNackRequest(nacks.data(), 350, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteNackRequest failed, uiDataLen = 1400."},
        // The count is one byte: 256 items would read as 0 and fail the length check.
        {"NACK of 256 items", [&] { return parser.WriteNackRequest(nacks.data(), 256, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteNackRequest failed, uiDataLen = 1024."},
        {"RTT null", [&] { return parser.WriteRttMsg(nullptr, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteRttMsg failed,pbInRttMessage = (nil)\n"},
        {"key frame null", [&] { return parser.WriteKeyframeRequest(nullptr, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteKeyframeRequest failed,pbInRttMessage = (nil)\n"},
        {"configuration null", [&] { return parser.WriteCfgMsg(nullptr, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteCfgMsg failed,pbInRttMessage = (nil)\n"},
        {"encoder null", [&] { return parser.WriteEncoderInfoMsg(nullptr, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteCfgMsg failed,pbInRttMessage is NULL.\n"},
        {"SVC null", [&] { return parser.WriteSupportSvcDecodeMsg(nullptr, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteSupportSvcDecodeMsg failed,pbInRttMessage is NULL.\n"},
        {"feedback of 1397", [&] { return parser.WriteTransportFeedback(feedback.data(), 1397, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteTransportFeedback failed, dwLen = 1397."},
        {"feedback null", [&] { return parser.WriteTransportFeedback(nullptr, 10, "c1", "s1"); },
         "ERR:CAVQosMsgParser::WriteTransportFeedback failed, dwLen = 10. pbFeedback = (nil)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_FALSE(c.write());
        EXPECT_TRUE(callback.sent.empty());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].rfind(c.line, 0), 0u) << log.Lines()[0];
        EXPECT_EQ(log.Entries()[0].level, ZbMeeting::ZBLOG_INFO);
    }
    EXPECT_TRUE(parser.WriteNackRequest(nacks.data(), 255, "c1", "s1"));
    EXPECT_EQ(ParseCalls(TakeSent()).size(), 1u) << "255 items read back";

    AVQosDelayMsg huge;
    huge.identifier = std::string(70000, 'x');
    EXPECT_FALSE(parser.WriteDelayMsg(huge, "c1", "s1")) << "beyond the 16-bit total length";
    EXPECT_TRUE(callback.sent.empty());

    CAVQosMsgParser unconnected;  // no callback
    EXPECT_FALSE(unconnected.WriteVideoWndWidth(0, 0, "c1", "s1"));
}

TEST_F(QosMsgTest, AnRttProbeIsEchoedByRewritingItInPlace) {
    processor.onRtt = [&](AVQosRttMsg* rtt) {
        rtt->type = 3;
        parser.WriteRttMsg(rtt, "c1", "s1");
    };
    Bytes probe = {0x33, 8, 0, 2, 0x10, 0x20, 0x30, 0x40};
    ParseCalls(probe);
    EXPECT_EQ(TakeSent(), (Bytes{0x33, 8, 0, 3, 0x10, 0x20, 0x30, 0x40}));
}
