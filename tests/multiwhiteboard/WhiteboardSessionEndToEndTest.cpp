// The whiteboard session against the fake whiteboard server over the real session layer on
// 127.0.0.1: log-in, the document in chunks, node changes relayed between two participants.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/MultiWBSessionProcessor.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"
#include "tests/support/TestSupport.h"

using namespace multiwhiteboard;
using zmpeer::FakeWhiteboardServer;

namespace {

constexpr auto kBound = std::chrono::milliseconds(20000);
const _GUID kDoc = {0xCAFE0001, 0x0203, 0x0405, {6, 7, 8, 9, 10, 11, 12, 13}};

// The part of the whiteboard core the session needs, run on the dispatcher thread as the core
// runs it: the login request once the session is up, the login reply marks the writer and asks
// for the document. Operations posted by the test (6004) write one change each.
class Participant : public wbtest::RecordingParser, public ISessionEventNotify, public IOperateMsgHandler {
public:
    enum Op : uint64_t { kLogin = 1, kInsert, kModify, kDelete };

    Participant(zmpeer::SessionEndpoint& client, IMemoryAllocator* pool, uint32_t userId, const char* addr)
        : m_userId(userId) {
        m_dispatcher.SetOperateMsgHandler(this);
        m_dispatcher.SetSessionMsgHandler(&m_processor);
        ok = m_processor.Init(&client.Manager(), pool, this, this) &&
             m_processor.CreateSession(&m_dispatcher, FakeWhiteboardServer::kAppId, addr);
    }
    ~Participant() override {
        m_dispatcher.StopDispatcher();
        m_processor.Release();
    }

    void OnSessionCreated() override {
        Add("created");
        Writer()->WriteLoginReq(m_userId, 0xC0DE, kDoc);
    }
    void OnSessionCreateFailed() override { Add("create failed"); }
    void OnSessionClosed() override { Add("closed"); }
    void OnLoginRep(uint16_t result) override {
        RecordingParser::OnLoginRep(result);
        m_processor.GetMsgProcessor()->SetLogined(result == 0);
        getDocSent = Writer()->WriteGetDocReq() ? 1 : 0;
    }
    void OnOperateMessage(HandlerMsg* msg) override {
        switch (msg->param1) {
            case kLogin:
                Writer()->WriteLoginReq(m_userId, 0xC0DE, kDoc);
                break;
            case kInsert:
                written = Writer()->WriteInsertDocNode(2, 0, nullptr, nullptr, "<WBItem ID=\"7\" Name=\"b\"/>");
                break;
            case kModify:
                written = Writer()->WriteModifyDocNode("WBItem ID=7", "<WBItem ID=\"7\" Name=\"c\"/>");
                break;
            case kDelete:
                written = Writer()->WriteDelDocNode("WBItem ID=7");
                break;
            default:
                break;
        }
        ++ops;
    }
    void Post(Op op) { m_dispatcher.PostMessage(WB_MSG_OPERATE, op, 0, 0); }

    bool ok = false;
    std::atomic<int> getDocSent{-1};
    std::atomic<bool> written{false};
    std::atomic<int> ops{0};

private:
    IXMLDocMsgWriter* Writer() { return m_processor.GetMsgProcessor()->GetMsgWriter(); }

    uint32_t m_userId;
    MultiWBSessionProcessor m_processor;
    MsgDispatcher m_dispatcher;
};

class WhiteboardSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
    }
    void TearDown() override {
        a.reset();
        b.reset();
        client.Stop();
        server.Stop();
    }
    std::unique_ptr<Participant> Join(uint32_t userId) {
        auto p = std::make_unique<Participant>(client, stack.Alloc(), userId, server.AddrLink().c_str());
        EXPECT_TRUE(p->ok);
        return p;
    }
    static bool Until(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kBound); }

    zmpeer::SessionStack stack;
    FakeWhiteboardServer server{stack};
    zmpeer::SessionEndpoint client{stack, nullptr};
    std::unique_ptr<Participant> a, b;
};

TEST_F(WhiteboardSessionTest, LoginThenTheDocumentInChunksReachesTheParserOnce) {
    const std::string doc =
        "<WBDoc><WBItem ID=\"1\" UserID=\"4\" Name=\"first board\"><FileList /></WBItem><WBSel Sel=\"1\" /></WBDoc>";
    ASSERT_TRUE(server.SetDocument(doc));
    ASSERT_EQ(server.Document(), doc);  // the server sends the tree as it prints it
    ASSERT_EQ(doc.size(), 98u);
    server.SetChunkSize(40);  // 40 + 40 + 18
    a = Join(41);
    ASSERT_TRUE(Until([&] { return a->Documents().size() == 1; }));
    EXPECT_EQ(a->Documents()[0], doc);
    EXPECT_EQ(a->Calls(), (std::vector<std::string>{"created", "LoginRep 0",
                                                    "GetDocRep 98 \"" + doc + "\""}));
    ASSERT_EQ(server.Logins().size(), 1u);
    EXPECT_EQ(server.Logins()[0].userId, 41u);
    EXPECT_EQ(server.Logins()[0].checkCode, 0xC0DEu);
    EXPECT_EQ(std::memcmp(&server.Logins()[0].doc, &kDoc, sizeof(kDoc)), 0);
    EXPECT_EQ(server.Received(0x1503).size(), 1u);
}

TEST_F(WhiteboardSessionTest, ARefusedLoginSendsNothingMore) {
    server.SetLoginResult(3);
    a = Join(41);
    ASSERT_TRUE(Until([&] { return a->getDocSent.load() != -1; }));
    EXPECT_EQ(a->getDocSent.load(), 0);
    EXPECT_TRUE(a->Has("LoginRep 3"));
    // A second login request behind it on the same session: nothing went out in between.
    a->Post(Participant::kLogin);
    ASSERT_TRUE(Until([&] { return server.Logins().size() == 2; }));
    const auto blocks = server.Received();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(server.Received(0x1500).size(), 2u);
    // Node changes are refused by the writer too.
    a->Post(Participant::kInsert);
    ASSERT_TRUE(Until([&] { return a->ops.load() == 2; }));
    EXPECT_FALSE(a->written.load());
}

TEST_F(WhiteboardSessionTest, ChangesAreAppliedByTheServerAndRelayedToTheOtherParticipant) {
    a = Join(41);
    b = Join(42);
    ASSERT_TRUE(Until([&] { return a->Documents().size() == 1 && b->Documents().size() == 1; }))
        << ::testing::PrintToString(a->Calls()) << ::testing::PrintToString(b->Calls())
        << server.Received().size() << " blocks at the server";

    a->Post(Participant::kInsert);
    ASSERT_TRUE(Until([&] { return b->Has("Insert 2 0 (null) (null) \"<WBItem ID=\"7\" Name=\"b\"/>\""); }));
    EXPECT_NE(server.Document().find("<WBItem ID=\"7\" Name=\"b\" />"), std::string::npos);
    a->Post(Participant::kModify);
    ASSERT_TRUE(Until([&] { return b->Has("Modify \"WBItem ID=7\" \"<WBItem ID=\"7\" Name=\"c\"/>\""); }));
    EXPECT_NE(server.Document().find("Name=\"c\""), std::string::npos);
    a->Post(Participant::kDelete);
    ASSERT_TRUE(Until([&] { return b->Has("Del \"WBItem ID=7\""); }));
    EXPECT_EQ(server.Document().find("WBItem"), std::string::npos);
    // Without echoing, the sender heard none of its own changes.
    for (const auto& c : a->Calls()) EXPECT_EQ(c.find("WBItem ID=7"), std::string::npos) << c;

    server.SetEcho(true);
    a->Post(Participant::kInsert);
    ASSERT_TRUE(Until([&] { return a->Has("Insert 2 0 (null) (null) \"<WBItem ID=\"7\" Name=\"b\"/>\""); }));
    // A latecomer gets the tree as it is now.
    auto late = Join(43);
    ASSERT_TRUE(Until([&] { return late->Documents().size() == 1; }));
    EXPECT_EQ(late->Documents()[0], server.Document());

    server.SendBye();
    server.SendClearDoc();
    ASSERT_TRUE(Until([&] { return a->Has("ClearDoc") && b->Has("ClearDoc") && late->Has("ClearDoc"); }));
    EXPECT_TRUE(a->Has("Bye"));
    late.reset();
}

}  // namespace
