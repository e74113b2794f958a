// Streams: the requests in both dialects, incoming JSON orders and answers, incoming gateway
// commands, and replacing the listener while it is being called.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml.h>

#include "ZODudu/wmultiavmp/zbp_port/AvBusinessImpl.h"
#include "ZbpTestFixture.h"
#include "framecore/base/WXmlParser.h"

using zbp_port::AvBusinessImpl;
using zbptest::Json;
using zbptest::OrNull;

namespace {

// Records every call as one line of text.
class AvRecorder : public IZbpAvListener {
public:
    std::vector<std::string> calls;
    void OnMediaRecvOperateResult_Gw(int result, const char* src, unsigned char type, const char* media,
                                     unsigned int channel, unsigned int check, bool recv) override {
        calls.push_back("recvGw " + std::to_string(result) + " " + OrNull(src) + " " + std::to_string(type) + " " + OrNull(media) +
                        " " + std::to_string(channel) + " " + std::to_string(check) + " " + std::to_string(recv));
    }
    void OnMediaRecvOperateResult_Zbp(int result, const char* src, unsigned char type, const char* media, bool recv,
                                      const char* server, const char* stream, const char* token) override {
        calls.push_back("recvZbp " + std::to_string(result) + " " + OrNull(src) + " " + std::to_string(type) + " " +
                        OrNull(media) + " " + std::to_string(recv) + " " + OrNull(server) + " " + OrNull(stream) + " " + OrNull(token));
    }
    void OnMediaSendReq_Gw(unsigned char type, const char* media, unsigned int channel, unsigned int check,
                           bool send) override {
        calls.push_back("sendGw " + std::to_string(type) + " " + OrNull(media) + " " + std::to_string(channel) + " " +
                        std::to_string(check) + " " + std::to_string(send));
    }
    void OnMediaSendReq_Zbp(unsigned char type, const char* media, bool send, const char* server, const char* stream,
                            const char* token) override {
        calls.push_back("sendZbp " + std::to_string(type) + " " + OrNull(media) + " " + std::to_string(send) + " " +
                        OrNull(server) + " " + OrNull(stream) + " " + OrNull(token));
    }
    void OnMediaPauseChangeRep(unsigned char result, const char* src, unsigned char type, const char* media,
                               bool pause) override {
        calls.push_back("pause " + std::to_string(result) + " " + OrNull(src) + " " + std::to_string(type) + " " +
                        OrNull(media) + " " + std::to_string(pause));
    }
    void OnOneSecondTimer() override { calls.push_back("tick"); }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

class AvBusinessTest : public zbptest::ZbpBusinessTest {
protected:
    void SetUp() override {
        ZbpBusinessTest::SetUp();
        m_av.SetListener(&m_listener);
    }
    // Parses a gateway command and hands it to the business.
    bool Gw(const std::string& xml) {
        TiXmlElement cmd("cmd");
        EXPECT_NE(WXmlParser_LoadCommand(cmd, xml.c_str(), static_cast<int>(xml.size())), nullptr) << xml;
        return m_av.ProcessGwCmdElement(&cmd);
    }

    AvBusinessImpl m_av{&m_conn};
    AvRecorder m_listener;
};

TEST_F(AvBusinessTest, RequestsInEachDialect) {
    struct Case {
        const char* name;
        int serverType;
        std::function<int(AvBusinessImpl&)> call;
        const char* text;
    };
    const Case cases[] = {
        {"event json", 2, [](AvBusinessImpl& a) { return a.NotifyStreamEvent("s1", 640, 360, 1, 3); },
         R"({"business":"SS","id":18004,"stream_id":"s1","width":640,"height":360,"channel_type":1,"report_type":3})"},
        {"event xml", 0, [](AvBusinessImpl& a) { return a.NotifyStreamEvent("s1", 65535, 0, 2, 4); },
         R"(<cmd id="8739"><StreamID val="s1" /><Width val="65535" /><Height val="0" /><ChannelType val="2" />)"
         R"(<ReportType val="4" /><Result val="0" /></cmd>)"},
        {"recv json", 2, [](AvBusinessImpl& a) { return a.MediaRecvOperateRequest(2, "7", "g", "front", true, "src"); },
         R"({"business":"SS","id":18002,"group_id":"g","user_id":"src","media_type":2,"media_id":"7","recv":1})"},
        {"recv zbp gateway", 1,
         [](AvBusinessImpl& a) { return a.MediaRecvOperateRequest(1, "0", "g", "front", false, "src"); },
         R"(<cmd id="8715"><Recv val="0" /><MediaType val="1" /><Guid val="g" /><MediaID val="0" />)"
         R"(<FrontUserID val="front" /><SrcUserID val="src" /></cmd>)"},
        {"recv gateway", 0, [](AvBusinessImpl& a) { return a.MediaRecvOperateRequest(0, "0", "g", "f", true, "s"); },
         R"(<cmd id="8703"><Recv val="1" /><MediaType val="0" /><Guid val="g" /><MediaID val="0" />)"
         R"(<FrontUserID val="f" /><SrcUserID val="s" /></cmd>)"},
        {"pause gateway", 1, [](AvBusinessImpl& a) { return a.MediaRecvPauseChangeRequest(2, "3", "g", "f", "s", true); },
         R"(<cmd id="8707"><Pause val="1" /><MediaType val="2" /><MediaID val="3" /><Guid val="g" />)"
         R"(<FrontUserID val="f" /><SrcUserID val="s" /></cmd>)"},
        {"send answer gateway", 2,
         [](AvBusinessImpl& a) { return a.NotifyMediaSendResponse_Gw(2, "1", "g", "f", true); },
         R"(<cmd id="8706"><Send val="1" /><MediaType val="2" /><MediaID val="1" /><Result val="0" /><Guid val="g" />)"
         R"(<FrontUserID val="f" /></cmd>)"},
        {"send answer json", 2, [](AvBusinessImpl& a) { return a.NotifyMediaSendResponse_Zbp(200, "st", false); },
         R"({"business":"SS","id":18001,"send":0,"stream_id":"st","result":200})"},
        {"send answer xml", 1, [](AvBusinessImpl& a) { return a.NotifyMediaSendResponse_Zbp(3, "st&<", true); },
         R"(<cmd id="8722"><StreamID val="st&amp;&lt;" /><Send val="1" /><Result val="3" /></cmd>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_conn.serverType = c.serverType;
        EXPECT_EQ(c.call(m_av), 1);
        EXPECT_EQ(m_conn.Last(), c.text);
    }
    EXPECT_EQ(m_conn.Sent().size(), std::size(cases));
}

TEST_F(AvBusinessTest, RefusedOrImpossibleRequestsReturnZero) {
    m_conn.serverType = 2;
    EXPECT_EQ(m_av.MediaRecvPauseChangeRequest(2, "1", "g", "f", "s", true), 0);
    EXPECT_TRUE(m_conn.Sent().empty());
    m_conn.sendResult = E_FAIL;
    EXPECT_EQ(m_av.NotifyStreamEvent(nullptr, 1, 1, 0, 0), 0);
    m_conn.serverType = 0;
    EXPECT_EQ(m_av.NotifyMediaSendResponse_Zbp(0, nullptr, true), 0);
    EXPECT_TRUE(m_conn.Sent().empty());

    AvBusinessImpl unbound(nullptr);
    EXPECT_EQ(unbound.MediaRecvOperateRequest(1, "0", "g", "f", true, "s"), 0);
    EXPECT_FALSE(unbound.ProcessBusinessCmd("SS", 18000, Json("{}")));
}

TEST_F(AvBusinessTest, JsonOrdersAndAnswersReachTheListener) {
    struct Case {
        int id;
        const char* json;
        const char* call;
    };
    const Case cases[] = {
        {18000, R"({"stream_id":"s","publish_token":"t","stream_server":"tcp:1.2.3.4:80","media_id":"1",)"
                R"("media_type":2,"user_id":"me","send":1,"group_id":"g"})",
         "sendZbp 2 1 1 tcp:1.2.3.4:80 s t"},
        {18000, R"({"stream_id":"s","media_type":1,"send":true})", "sendZbp 1 null 0 null s null"},
        {18000, R"({"media_type":258,"send":"1"})", "sendZbp 2 null 0 null null null"},
        {18000, R"({"media_type":"2","send":-1})", "sendZbp 0 null 1 null null null"},
        {18003, R"({"stream_id":"s","subscribe_token":"k","stream_server":"srv","media_id":"0","media_type":1,)"
                R"("user_id":"u","recv":1,"result":0})",
         "recvZbp 0 u 1 0 1 srv s k"},
        {18003, R"({"user_id":"u","recv":0})", "recvZbp 0 u 0 null 0 null null null"},
        {18003, R"({"result":"5","recv":2.5,"media_type":-1})", "recvZbp 0 null 255 null 0 null null null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(m_av.ProcessBusinessCmd("SS", c.id, Json(c.json)));
        EXPECT_EQ(m_listener.Take(), std::vector<std::string>{c.call});
    }
    EXPECT_EQ(m_log.Count("ProcessMediaSendReq_Cp streamid:s, addr:tcp:1.2.3.4:80, mediaid:1, mediaType:2, srcuid:me, send:1"), 1);
    EXPECT_EQ(m_log.Count("ProcessRecvOperateRep_Cp streamid:s, addr:srv, mediaid:0, mediatype:1, srcuid:u, nRecv:1, result:0"), 1);
}

TEST_F(AvBusinessTest, JsonIsHandledOnlyForStreamsInAGroup) {
    EXPECT_FALSE(m_av.ProcessBusinessCmd("SS", 18002, Json("{}")));
    EXPECT_FALSE(m_av.ProcessBusinessCmd("PS", 18000, Json("{}")));
    EXPECT_FALSE(m_av.ProcessBusinessCmd(nullptr, 18000, Json("{}")));
    for (int status : {0, 1, 2, 4}) {
        m_conn.status = status;
        EXPECT_FALSE(m_av.ProcessBusinessCmd("SS", 18000, Json(R"({"send":1})"))) << status;
    }
    EXPECT_TRUE(m_listener.Take().empty());
    EXPECT_TRUE(m_log.Lines().empty());

    m_conn.status = 3;
    m_av.SetListener(nullptr);
    EXPECT_TRUE(m_av.ProcessBusinessCmd("SS", 18000, Json(R"({"send":1})")));
    EXPECT_TRUE(m_av.ProcessBusinessCmd("SS", 18003, Json("{}")));
    EXPECT_TRUE(m_av.ProcessGwCmdElement(nullptr) == false);
    EXPECT_TRUE(Gw(R"(<cmd id="8705"><Send val="1"/></cmd>)"));
    m_av.OnOneSecondTimer();
    EXPECT_TRUE(m_listener.Take().empty());
    EXPECT_EQ(m_log.Lines().size(), 3u);
}

TEST_F(AvBusinessTest, GatewayCommandsFieldForField) {
    const std::string token127(127, 't');
    const std::string token128(128, 't');
    struct Case {
        std::string xml;
        std::string call;
    };
    const Case cases[] = {
        {R"(<cmd id="8704"><Guid val="g"/><FrontUserID val="f"/><MediaID val="3"/><MediaType val="2"/>)"
         R"(<SrcUserID val="u"/><ChannelID val="4000000000"/><ChannelCheckCode val="77"/><Recv val="256"/>)"
         R"(<Result val="-2"/></cmd>)",
         "recvGw -2 u 2 3 4000000000 77 0"},
        {R"(<cmd id="8716"><SrcUserID val="u"/><UserID val="me"/><MediaID val="1"/><MediaType val="300"/>)"
         R"(<Result val="0"/><Recv val="1"/><StreamID val="s"/><GroupID val="g"/><SubscribeToken val="k"/>)"
         R"(<StreamServer val="srv"/></cmd>)",
         "recvZbp 0 u 44 1 1 srv s k"},
        {R"(<cmd id="8705"><Guid val="g"/><FrontUserID val="f"/><MediaID val="2"/><MediaType val="1"/>)"
         R"(<Send val="1"/><ChannelID val="9"/><ChannelCheckCode val="10"/></cmd>)",
         "sendGw 1 2 9 10 1"},
        {R"(<cmd id="18000"><StreamID val="s"/><PublishToken val=")" + token127 +
             R"("/><StreamServer val="srv"/><MediaID val="0"/><MediaType val="0"/><Send val="0"/></cmd>)",
         "sendZbp 0 0 0 srv s " + token127},
        {R"(<cmd id="18000"><StreamID val=")" + token128 + R"("/><PublishToken val=")" + token128 +
             R"("/><StreamServer val=")" + token128 + R"("/><Send val="1"/></cmd>)",
         "sendZbp 0  1 " + token128 + "  "},
        {R"(<cmd id="8708"><Guid val="g"/><SrcUserID val="u"/><MediaID val="5"/><MediaType val="2"/>)"
         R"(<Pause val="1"/><Result val="257"/></cmd>)",
         "pause 1 u 2 5 1"},
        {R"(<cmd id="8708"/>)", "pause 0  0  0"},
        {R"(<cmd id="8716"><Result val="x"/><Recv/></cmd>)", "recvZbp 0  0  0   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 60));
        EXPECT_TRUE(Gw(c.xml));
        EXPECT_EQ(m_listener.Take(), std::vector<std::string>{c.call});
    }
    for (const char* other : {R"(<cmd/>)", R"(<cmd id="8703"/>)", R"(<cmd id="8709"/>)", R"(<cmd id="x"/>)",
                              R"(<cmd id="83536"/>)"}) {
        EXPECT_FALSE(Gw(other)) << other;
    }
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(AvBusinessTest, GatewayLogLinesLeaveThePublishTokenOut) {
    Gw(R"(<cmd id="18000"><StreamID val="s"/><PublishToken val="secret"/><StreamServer val="srv"/><Send val="1"/></cmd>)");
    Gw(R"(<cmd id="8704"><MediaID val="3"/><MediaType val="2"/><SrcUserID val="u"/><ChannelID val="4"/><Recv val="1"/></cmd>)");
    Gw(R"(<cmd id="8716"><SrcUserID val="u"/><MediaID val="1"/><MediaType val="2"/><Recv val="1"/><StreamServer val="v"/></cmd>)");
    Gw(R"(<cmd id="8705"><MediaID val="2"/><MediaType val="1"/><Send val="1"/><ChannelID val="9"/></cmd>)");
    Gw(R"(<cmd id="8708"><SrcUserID val="u"/><MediaID val="5"/><MediaType val="2"/><Pause val="1"/></cmd>)");
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{
                  "Select Stream Server strmID = s, s = [srv], send:1",
                  "OnRecvRep,recv = 1, channelid = 4,srcuserid = u,mediaid = 3,mediatype = 2, result = 0",
                  "GetStreamRep,Result = 0, Recv=1, srcuserid = u,mediaid = 1,mediatype = 2, server:v",
                  "OnSendEnable send = 1,channelid = 9,mediaid = 2,mediatype = 1",
                  "OnPauseRecvRep pause = 1,result = 0,srcuserid = u,mediaid = 5,mediatype = 2",
              }));
}

// Blocks in its one-second call until released.
class BlockingListener : public AvRecorder {
public:
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    void OnOneSecondTimer() override {
        entered = true;
        while (!release) std::this_thread::yield();
        finished = true;
    }
};

TEST_F(AvBusinessTest, ReplacingTheListenerWaitsForItsRunningCall) {
    BlockingListener blocking;
    m_av.SetListener(&blocking);
    std::thread executor([&] { m_av.OnOneSecondTimer(); });
    while (!blocking.entered) std::this_thread::yield();

    std::atomic<bool> replaced{false};
    std::atomic<bool> finishedFirst{false};
    std::thread owner([&] {
        m_av.SetListener(nullptr);
        finishedFirst = blocking.finished.load();
        replaced = true;
    });
    // Give SetListener a moment in which it must not return while the call runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (!replaced && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_FALSE(replaced);
    blocking.release = true;
    owner.join();
    executor.join();
    EXPECT_TRUE(finishedFirst);
    m_av.OnOneSecondTimer();  // no listener: nothing to call
}

}  // namespace
