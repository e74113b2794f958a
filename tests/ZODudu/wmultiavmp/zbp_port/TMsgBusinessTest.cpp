// Text messages: what goes out to one user and to the group, what incoming messages reach the
// listeners and how they are acknowledged.
#include <string>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/TMsgBusinessImpl.h"
#include "ZbpTestFixture.h"

using zbp_port::TMsgBusinessImpl;
using zbptest::Json;
using zbptest::List;
using StringList = WBASELIB::Vector<WBASELIB::TStringBase<char>>;

namespace {

// Records the calls it gets as "user|group:sender:id:text" (sender and text "null" when absent).
class MsgRecorder : public avcore::IZbpTMsgListener {
public:
    std::vector<std::string> calls;
    void OnUserMsgIncome(const char* src, unsigned int id, const char* msg) override { Record("user", src, id, msg); }
    void OnGroupMsgIncome(const char* src, unsigned int id, const char* msg) override { Record("group", src, id, msg); }

private:
    void Record(const char* kind, const char* src, unsigned int id, const char* msg) {
        calls.push_back(std::string(kind) + ":" + (src ? src : "null") + ":" + std::to_string(id) + ":" +
                        (msg ? msg : "null"));
    }
};

class TMsgBusinessTest : public zbptest::ZbpBusinessTest {
protected:
    void SetUp() override {
        ZbpBusinessTest::SetUp();
        m_conn.SetGroupId("g1");
    }
    TMsgBusinessImpl m_tmsg{&m_conn};
};

TEST_F(TMsgBusinessTest, UserAndGroupMessagesNumberOnTheirOwnChannels) {
    unsigned int id = 0;
    EXPECT_EQ(m_tmsg.SendUserMsg("bob", "hi \"there\"", &id), S_OK);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(m_conn.Last(), R"({"business":"SG","id":11000,"dst_user_id":"bob","msg_id":1,"msg":"hi \"there\""})");
    id = 0;
    EXPECT_EQ(m_tmsg.SendGroupMsg("all", &id), S_OK);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(m_conn.Last(), R"({"business":"SG","id":11006,"group_id":"g1","msg_id":1,"msg":"all"})");
    EXPECT_EQ(m_tmsg.SendUserMsg("bob", "again", nullptr), S_OK);
    EXPECT_TRUE(m_tmsg.RequestIds().IsOutstanding(TMsgBusinessImpl::kUserChannel, 2));
}

TEST_F(TMsgBusinessTest, ListsAreSentOnlyWhenNotEmpty) {
    struct Case {
        const char* name;
        bool white;  // SendWhiteListGroupMsg, else SendBlackListGroupMsg
        StringList list;
        const char* tail;  // after "msg"
    };
    const Case cases[] = {
        {"white", true, List({"a", "b"}), R"(,"white_list":["a","b"]})"},
        {"black", false, List({"c", "d"}), R"(,"black_list":["c","d"]})"},
        {"empty white", true, StringList(), "}"},
        {"empty black", false, StringList(), "}"},
    };
    unsigned int expectedId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int id = 0;
        const HRESULT hr = c.white ? m_tmsg.SendWhiteListGroupMsg(c.list, "t", &id)
                                   : m_tmsg.SendBlackListGroupMsg(c.list, "t", &id);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(id, expectedId);
        EXPECT_EQ(m_conn.Last(), R"({"business":"SG","id":11006,"group_id":"g1","msg_id":)" +
                                     std::to_string(expectedId++) + R"(,"msg":"t")" + c.tail);
    }
}

TEST_F(TMsgBusinessTest, GroupMessagesNeedAGroupAndTakeNoIdWithout) {
    m_conn.SetGroupId("");
    unsigned int id = 99;
    EXPECT_EQ(m_tmsg.SendGroupMsg("x", &id), avcore::ZBP_PORT_WRONG_MODE);
    EXPECT_EQ(m_tmsg.SendWhiteListGroupMsg(List({"a"}), "x", &id), avcore::ZBP_PORT_WRONG_MODE);
    EXPECT_EQ(m_tmsg.SendBlackListGroupMsg(List({"a"}), "x", &id), avcore::ZBP_PORT_WRONG_MODE);
    EXPECT_EQ(id, 99u);
    EXPECT_TRUE(m_conn.Sent().empty());
    EXPECT_EQ(m_log.Count("fail gropuid is empty"), 3);

    m_conn.SetGroupId("g2");
    EXPECT_EQ(m_tmsg.SendGroupMsg("x", &id), S_OK);
    EXPECT_EQ(id, 1u);
}

TEST_F(TMsgBusinessTest, ARefusedSendFailsAndReleasesItsId) {
    m_conn.sendResult = E_FAIL;
    unsigned int id = 99;
    EXPECT_EQ(m_tmsg.SendUserMsg("bob", "x", &id), E_FAIL);
    EXPECT_EQ(m_tmsg.SendGroupMsg("x", &id), E_FAIL);
    EXPECT_EQ(id, 99u);
    EXPECT_FALSE(m_tmsg.RequestIds().IsOutstanding(TMsgBusinessImpl::kUserChannel, 1));
    EXPECT_FALSE(m_tmsg.RequestIds().IsOutstanding(TMsgBusinessImpl::kGroupChannel, 1));
}

TEST_F(TMsgBusinessTest, IncomingMessagesReachListenersAndAreAcknowledged) {
    MsgRecorder a, b;
    m_tmsg.AddListener(&a);
    m_tmsg.AddListener(&b);
    m_tmsg.AddListener(&a);
    struct Case {
        int id;
        const char* json;
        const char* call;
        const char* ack;
    };
    const Case cases[] = {
        {11000, R"({"src_user_id":"ann","msg":"hello","msg_id":17})", "user:ann:17:hello",
         R"({"business":"SG","id":11004,"src_user_id":"ann","msg_id":17})"},
        {11006, R"({"src_user_id":"ann","msg":"all"})", "group:ann:0:all",
         R"({"business":"SG","id":11010,"src_user_id":"ann","msg_id":0})"},
        {11000, R"({"msg":"who","msg_id":-3})", "user:null:0:who",
         R"({"business":"SG","id":11004,"src_user_id":"","msg_id":0})"},
        {11006, R"({"src_user_id":5,"msg":["x"],"msg_id":4294967295})", "group:null:4294967295:null",
         R"({"business":"SG","id":11010,"src_user_id":"","msg_id":4294967295})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        a.calls.clear();
        b.calls.clear();
        EXPECT_TRUE(m_tmsg.ProcessBusinessCmd("SG", c.id, Json(c.json)));
        EXPECT_EQ(a.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(b.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(m_conn.Last(), c.ack);
    }
    m_tmsg.RemoveListener(&a);
    a.calls.clear();
    m_tmsg.ProcessBusinessCmd("SG", 11000, Json(R"({"src_user_id":"x"})"));
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(m_tmsg.AddListener(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_tmsg.RemoveListener(nullptr), E_INVALIDARG);
}

TEST_F(TMsgBusinessTest, RepliesOnlyLogFailures) {
    EXPECT_TRUE(m_tmsg.ProcessBusinessCmd("SG", 11001, Json(R"({"result":0})")));
    EXPECT_TRUE(m_tmsg.ProcessBusinessCmd("SG", 11001, Json(R"({"result":5,"error_info":"offline"})")));
    EXPECT_TRUE(m_tmsg.ProcessBusinessCmd("SG", 11007, Json(R"({"error_info":7})")));
    EXPECT_TRUE(m_tmsg.ProcessBusinessCmd("SG", 12345, Json("{}")));
    EXPECT_FALSE(m_tmsg.ProcessBusinessCmd(nullptr, 11000, Json("{}")));
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"send singlemsg error result:5, info:offline",
                                                       "send groupmsg error result:4097, info:"}));
    EXPECT_TRUE(m_conn.Sent().empty());
}

// A listener that, when called, takes itself and another listener out.
class Leaver : public MsgRecorder {
public:
    TMsgBusinessImpl* business = nullptr;
    avcore::IZbpTMsgListener* other = nullptr;
    void OnUserMsgIncome(const char* src, unsigned int id, const char* msg) override {
        MsgRecorder::OnUserMsgIncome(src, id, msg);
        if (business == nullptr) return;
        business->RemoveListener(this);
        business->RemoveListener(other);
    }
};

TEST_F(TMsgBusinessTest, ListenersMayLeaveFromInsideACall) {
    Leaver listeners[3];  // called in address order: 0, 1, 2
    listeners[0].business = &m_tmsg;
    listeners[0].other = &listeners[1];
    for (Leaver& l : listeners) m_tmsg.AddListener(&l);
    m_tmsg.ProcessBusinessCmd("SG", 11000, Json(R"({"src_user_id":"a"})"));
    m_tmsg.ProcessBusinessCmd("SG", 11000, Json(R"({"src_user_id":"a"})"));
    EXPECT_EQ(listeners[0].calls.size(), 1u);
    EXPECT_EQ(listeners[1].calls.size(), 0u);
    EXPECT_EQ(listeners[2].calls.size(), 2u);
}

}  // namespace
