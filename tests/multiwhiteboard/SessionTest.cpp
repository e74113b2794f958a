#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/log/WLogAllocator.h"
#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/MultiWBSessionProcessor.h"
#include "multiwhiteboard/WBLog.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"
#include "multiwhiteboard/XMLDocMsgWriter.h"
#include "tests/support/RecordingSessionManager.h"
#include "tests/support/StandaloneSessionManager.h"
#include "tests/support/StubWLog.h"
#include "tests/support/TestSupport.h"

using namespace multiwhiteboard;
using wbtest::Bytes;
using wbtest::CaptureWBLog;
using wbtest::Plain;

namespace {

// Handles every message id on the dispatcher's thread, writing down what it saw; can be held
// inside a call until released.
class RecordingHandlers : public ISessionMsgHandler,
                          public IFileMangerMsgHandler,
                          public ILocalConvertMsgHander,
                          public IOperateMsgHandler {
public:
    void OnSessionMessage(uint16_t sessionId) override { Add("session " + std::to_string(sessionId)); }
    void OnFileManagerMessage(HandlerMsg* m) override { Add("file " + Params(m)); }
    void OnLocalConvertMessage(HandlerMsg* m) override { Add("local " + Params(m)); }
    void OnOperateMessage(HandlerMsg* m) override { Add("operate " + Params(m)); }

    void Hold() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        m_cond.notify_all();
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    std::atomic<int> inside{0};
    std::thread::id thread;

private:
    static std::string Params(HandlerMsg* m) {
        return std::to_string(m->param1) + "," + std::to_string(m->param2) + "," + std::to_string(m->param3);
    }
    void Add(const std::string& s) {
        std::unique_lock<std::mutex> lock(m_mutex);
        thread = std::this_thread::get_id();
        m_seen.push_back(s);
        ++inside;
        m_cond.wait(lock, [this] { return !m_hold; });
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_hold = false;
    std::vector<std::string> m_seen;
};

TEST(WBDispatcher, MessagesAreHandledInOrderOnItsOwnThread) {
    RecordingHandlers handlers;
    MsgDispatcher dispatcher;
    dispatcher.SetSessionMsgHandler(&handlers);
    dispatcher.SetFileManagerMsgHandler(&handlers);
    dispatcher.SetLocalConvertMsgHandler(&handlers);
    dispatcher.SetOperateMsgHandler(&handlers);
    dispatcher.SetOperateMsgHandler(nullptr);  // leaves the handler set

    WBASE_NOTIFY session, file, local, operate;
    dispatcher.GetSessionNotify(session);
    dispatcher.GetFileManagerNotify(file);
    dispatcher.GetLocalConvertNotify(local);
    dispatcher.GetOperateNotify(operate);
    EXPECT_EQ(session.nMsgID, 6001u);
    EXPECT_EQ(file.nMsgID, 6002u);
    EXPECT_EQ(local.nMsgID, 6003u);
    EXPECT_EQ(operate.nMsgID, 6004u);
    // As the session layer and the file manager deliver: (event, source) through the record.
    EXPECT_TRUE(WBASELIB::DeliverNotify(&session, SESSION_EVENT_DATA, 12));
    EXPECT_TRUE(WBASELIB::DeliverNotify(&file, 4101, (3 << 16) | 7));
    EXPECT_TRUE(WBASELIB::DeliverNotify(&local, 1, 2));
    EXPECT_EQ(dispatcher.PostMessage(6004, 9, -1, 5), 1);
    EXPECT_EQ(dispatcher.PostMessage(6000, 0, 0, 0), 0);
    EXPECT_EQ(dispatcher.PostMessage(6005, 0, 0, 0), 0);

    const std::vector<std::string> expected = {"session 12", "file 4101,196615,0", "local 1,2,0", "operate 9,-1,5"};
    ASSERT_TRUE(zmtest::WaitUntil([&] { return handlers.Seen().size() == expected.size(); }));
    EXPECT_EQ(handlers.Seen(), expected);
    EXPECT_NE(handlers.thread, std::this_thread::get_id());
}

TEST(WBDispatcher, AFullQueueRefusesAndLogsTheMessage) {
    CaptureWBLog log;
    RecordingHandlers handlers;
    handlers.Hold();
    MsgDispatcher dispatcher;
    dispatcher.SetOperateMsgHandler(&handlers);
    ASSERT_EQ(dispatcher.PostMessage(6004, 0, 0, 0), 1);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return handlers.inside.load() == 1; }));  // taken, held in its call
    for (uint32_t i = 1; i <= WB_DISPATCHER_QUEUE; ++i) ASSERT_EQ(dispatcher.PostMessage(6004, i, 0, 0), 1) << i;
    EXPECT_EQ(dispatcher.PostMessage(6004, 5555, 77, 0), 0);
    EXPECT_TRUE(log.Has("MsgDispatcher::PostMessage Fail,message lost:6004,5555,77."));
    handlers.Release();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return handlers.Seen().size() == WB_DISPATCHER_QUEUE + 1; }));
    EXPECT_EQ(handlers.Seen().back(), "operate 1000,0,0");
    // The queue takes messages again.
    EXPECT_EQ(dispatcher.PostMessage(6004, 1, 0, 0), 1);
}

TEST(WBDispatcher, ANotificationAfterTheDispatcherIsGoneIsDropped) {
    WBASE_NOTIFY record;
    {
        MsgDispatcher dispatcher;
        dispatcher.GetSessionNotify(record);
        dispatcher.StopDispatcher();
        EXPECT_EQ(dispatcher.PostMessage(6001, 0, 1, 0), 0);  // stopped
        dispatcher.StopDispatcher();                          // twice is harmless
    }
    // The session layer may still deliver once after its session was closed.
    EXPECT_TRUE(WBASELIB::DeliverNotify(&record, SESSION_EVENT_CLOSED, 3));
}

TEST(WBDispatcher, StoppedFromItsOwnThreadItIsStillWaitedForWhenDestroyed) {
    // A handler that stops its own dispatcher and goes on until its owner is destroying it.
    struct SelfStopping : IOperateMsgHandler {
        MsgDispatcher* dispatcher = nullptr;
        std::atomic<bool> stopped{false};
        std::atomic<int> ownerThread{0};
        void OnOperateMessage(HandlerMsg*) override {
            dispatcher->StopDispatcher();  // from its own thread: only asks
            stopped = true;
            zmtest::WaitUntilAsleep(ownerThread);  // the owner waits inside the destructor
        }
    } handler;
    auto dispatcher = std::make_unique<MsgDispatcher>();
    handler.dispatcher = dispatcher.get();
    dispatcher->SetOperateMsgHandler(&handler);
    ASSERT_EQ(dispatcher->PostMessage(6004, 0, 0, 0), 1);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return handler.stopped.load(); }));
    handler.ownerThread = zmtest::CurrentThreadId();
    dispatcher.reset();  // the handler returns into a dispatcher that is still there
}

// A session manager whose sessions and events the test scripts.
class ScriptedSessions : public zmtest::StandaloneSessionManager {
public:
    uint16_t CreateSession(const char* addr, SESSIONTYPE type, uint16_t appId, WBASE_NOTIFY* notify) override {
        created.push_back(std::string(addr ? addr : "") + " " + std::to_string(type) + " " + std::to_string(appId));
        if (notify) record = *notify;
        if (onCreate) onCreate(record);
        return nextId;
    }
    HRESULT Send(uint16_t session, unsigned char* data, uint32_t length) override {
        ++attempts;
        if (sendResult != S_OK) return sendResult;
        sent.push_back({session, std::string(reinterpret_cast<char*>(data), length)});
        return S_OK;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    SESSION_EVENT2* GetEvent(uint16_t session) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& q = events[session];
        if (q.empty()) return nullptr;
        auto* e = new SESSION_EVENT2(q.front());
        q.pop_front();
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT2* e) override {
        delete e;
        ++freed;
        return S_OK;
    }
    HRESULT CloseSession(uint16_t session) override {
        closed.push_back(session);
        return S_OK;
    }
    // Queues an event under `queue` that names `session`; data points into kept storage.
    void Queue(uint16_t queue, uint32_t code, uint16_t session, const std::string& data = std::string()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        payloads.push_back(data);
        SESSION_EVENT2 e;
        e.nEvent = code;
        e.wSessionID = session;
        e.pData = reinterpret_cast<uint8_t*>(payloads.back().data());
        e.dwDataLen = static_cast<uint32_t>(payloads.back().size());
        events[queue].push_back(e);
    }

    uint16_t nextId = 5;
    HRESULT sendResult = S_OK;  // 0x8000000A: the send window is full
    int attempts = 0;
    std::function<void(const WBASE_NOTIFY&)> onCreate;
    WBASE_NOTIFY record{};
    std::vector<std::string> created;
    std::vector<std::pair<uint16_t, std::string>> sent;
    std::vector<uint16_t> closed;
    std::map<uint16_t, std::deque<SESSION_EVENT2>> events;
    std::deque<std::string> payloads;
    std::atomic<int> freed{0};

private:
    std::mutex m_mutex;
};

class RecordingSessionEvents : public ISessionEventNotify, public wbtest::CallLog {
public:
    void OnSessionCreated() override { Add("created"); }
    void OnSessionCreateFailed() override { Add("create failed"); }
    void OnSessionClosed() override { Add("closed"); }
};

TEST(WBSessionProcessor, CreatesItsSessionThroughTheDispatchersRecord) {
    ScriptedSessions sessions;
    wbtest::TestPool pool;
    wbtest::RecordingParser parser;
    RecordingSessionEvents events;
    MsgDispatcher dispatcher;
    MultiWBSessionProcessor processor;
    EXPECT_FALSE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));  // not initialised
    EXPECT_FALSE(processor.Init(nullptr, pool.get(), &parser, &events));
    EXPECT_FALSE(processor.Init(&sessions, pool.get(), &parser, nullptr));
    ASSERT_TRUE(processor.Init(&sessions, pool.get(), &parser, &events));
    EXPECT_FALSE(processor.CreateSession(nullptr, 0x55, "TCP:127.0.0.1:1"));
    sessions.nextId = 0;
    EXPECT_FALSE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));
    sessions.nextId = 5;
    ASSERT_TRUE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));
    EXPECT_EQ(sessions.created.back(), "TCP:127.0.0.1:1 0 85");
    EXPECT_EQ(sessions.record.nMsgID, 6001u);
    EXPECT_EQ(processor.GetSessionId(), 5);
    // The writer runs on the new session.
    EXPECT_TRUE(processor.GetMsgProcessor()->GetMsgWriter()->WriteLoginReq(1, 2, _GUID{}));
    EXPECT_FALSE(processor.GetMsgProcessor()->GetMsgWriter()->WriteGetDocReq());
    processor.GetMsgProcessor()->SetLogined(true);
    EXPECT_TRUE(processor.GetMsgProcessor()->GetMsgWriter()->WriteGetDocReq());
    ASSERT_EQ(sessions.sent.size(), 2u);
    EXPECT_EQ(sessions.sent[1].first, 5);

    processor.Release();
    EXPECT_EQ(sessions.closed, std::vector<uint16_t>{5});
    EXPECT_EQ(processor.GetSessionId(), 0);
    EXPECT_FALSE(processor.GetMsgProcessor()->IsLogined());
    processor.Release();
    EXPECT_EQ(sessions.closed.size(), 1u);
    dispatcher.StopDispatcher();
}

TEST(WBSessionProcessor, DrainsItsSessionsEventsAndClosesSessionsThatAreNotItsOwn) {
    ScriptedSessions sessions;
    wbtest::TestPool pool;
    wbtest::RecordingParser parser;
    RecordingSessionEvents events;
    MsgDispatcher dispatcher;
    dispatcher.StopDispatcher();  // the test calls the handler itself
    MultiWBSessionProcessor processor;
    ASSERT_TRUE(processor.Init(&sessions, pool.get(), &parser, &events));
    ASSERT_TRUE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));

    const std::string firstHalf =
        Plain(Bytes().U16(0x1513).U32(8).U16(0).U16(4).Raw("<a>x").str());
    sessions.Queue(5, SESSION_EVENT_CREATED, 5);
    sessions.Queue(5, SESSION_EVENT_DATA, 5, Plain(Bytes().U16(0x1510).U16(0).U16(0).str()));
    sessions.Queue(5, SESSION_EVENT_RECONNECTING, 5);
    sessions.Queue(5, SESSION_EVENT_RECONNECTED, 5);
    sessions.Queue(5, SESSION_EVENT_SENDREADY, 5);
    sessions.Queue(5, SESSION_EVENT_DATA, 5, firstHalf);
    // Events that name another session close that session.
    sessions.Queue(5, SESSION_EVENT_CREATED, 8);
    sessions.Queue(5, SESSION_EVENT_RECONNECTING, 9);
    sessions.Queue(5, SESSION_EVENT_CLOSED, 10);
    sessions.Queue(5, 4242, 11);  // unknown: nothing
    processor.OnSessionMessage(5);
    EXPECT_EQ(events.Calls(), std::vector<std::string>{"created"});
    EXPECT_EQ(parser.Calls(), std::vector<std::string>{"LoginRep 0"});
    EXPECT_TRUE(processor.GetMsgHandler()->IsAssembling());
    EXPECT_EQ(sessions.closed, (std::vector<uint16_t>{8, 9, 10}));
    EXPECT_EQ(sessions.freed, 10);

    // Another session's id: nothing is drained.
    sessions.Queue(6, SESSION_EVENT_CREATED, 6);
    processor.OnSessionMessage(6);
    EXPECT_EQ(sessions.events[6].size(), 1u);

    // Its own session closed: the unfinished document goes with it.
    sessions.Queue(5, SESSION_EVENT_CLOSED, 5);
    processor.OnSessionMessage(5);
    EXPECT_EQ(events.Calls(), (std::vector<std::string>{"created", "closed"}));
    EXPECT_FALSE(processor.GetMsgHandler()->IsAssembling());
    sessions.Queue(5, SESSION_EVENT_CREATEFAIL, 5);
    processor.OnSessionMessage(5);
    EXPECT_EQ(events.Calls().back(), "create failed");
    EXPECT_EQ(sessions.closed.size(), 3u);
}

TEST(WBSessionProcessor, EventsAnnouncedBeforeItsSessionIdIsKnownAreStillHandled) {
    ScriptedSessions sessions;
    wbtest::TestPool pool;
    wbtest::RecordingParser parser;
    RecordingSessionEvents events;
    RecordingHandlers marker;
    MsgDispatcher dispatcher;
    MultiWBSessionProcessor processor;
    dispatcher.SetSessionMsgHandler(&processor);
    dispatcher.SetOperateMsgHandler(&marker);
    ASSERT_TRUE(processor.Init(&sessions, pool.get(), &parser, &events));
    // The session layer queues and announces the session's creation on another thread before
    // CreateSession has returned its id; the dispatcher handles the announcement at once.
    sessions.onCreate = [&](const WBASE_NOTIFY& record) {
        sessions.Queue(5, SESSION_EVENT_CREATED, 5);
        WBASELIB::DeliverNotify(&record, SESSION_EVENT_CREATED, 5);
        dispatcher.PostMessage(WB_MSG_OPERATE, 1, 0, 0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return marker.Seen().size() == 1; }));
    };
    ASSERT_TRUE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !events.Calls().empty(); }));
    EXPECT_EQ(events.Calls(), std::vector<std::string>{"created"});
    dispatcher.StopDispatcher();
}

}  // namespace

namespace {

constexpr HRESULT kWindowFull = static_cast<HRESULT>(0x8000000A);

// The board texts of the blocks sent, in order.
std::vector<std::string> SentTexts(const ScriptedSessions& sessions) {
    std::vector<std::string> out;
    for (const auto& s : sessions.sent) {
        zmtest::RecordingSessionManager::Frame f;
        f.bytes.assign(s.second.begin(), s.second.end());
        const std::string text = zmtest::RecordingSessionManager::Text(f);
        out.push_back(text.size() > 6 ? std::string(text.c_str() + 4) : text);  // the path
    }
    return out;
}

}  // namespace

// Changes written while the session's send window is full are held back and go out in the
// order written once the session says it may send again; nothing is lost.
TEST(WBSessionProcessor, ChangesRefusedByAFullSendWindowLeaveInOrderWhenItOpens) {
    ScriptedSessions sessions;
    wbtest::TestPool pool;
    wbtest::RecordingParser parser;
    RecordingSessionEvents events;
    MsgDispatcher dispatcher;
    dispatcher.StopDispatcher();  // the test calls the handler itself
    MultiWBSessionProcessor processor;
    ASSERT_TRUE(processor.Init(&sessions, pool.get(), &parser, &events));
    ASSERT_TRUE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));
    processor.GetMsgProcessor()->SetLogined(true);
    IXMLDocMsgWriter* writer = processor.GetMsgProcessor()->GetMsgWriter();

    ASSERT_TRUE(writer->WriteModifyDocNode("WBItem ID=1", "<WBItem ID=\"1\"/>"));
    sessions.sendResult = kWindowFull;
    for (int i = 2; i <= 4; i++) {
        const std::string path = "WBItem ID=" + std::to_string(i);
        EXPECT_TRUE(writer->WriteModifyDocNode(path.c_str(), "<WBItem/>")) << i;
    }
    EXPECT_EQ(sessions.sent.size(), 1u);

    // Ready while the window is still full: nothing leaves, nothing is dropped.
    sessions.Queue(5, SESSION_EVENT_SENDREADY, 5);
    processor.OnSessionMessage(5);
    EXPECT_EQ(sessions.sent.size(), 1u);
    // Another session's ready event does not send this one's blocks.
    sessions.sendResult = S_OK;
    sessions.Queue(5, SESSION_EVENT_SENDREADY, 8);
    processor.OnSessionMessage(5);
    EXPECT_EQ(sessions.sent.size(), 1u);

    sessions.Queue(5, SESSION_EVENT_SENDREADY, 5);
    processor.OnSessionMessage(5);
    EXPECT_EQ(SentTexts(sessions),
              (std::vector<std::string>{"WBItem ID=1", "WBItem ID=2", "WBItem ID=3", "WBItem ID=4"}));

    // A block written while older ones wait goes behind them, even when the window opened
    // before the ready event came.
    sessions.sendResult = kWindowFull;
    EXPECT_TRUE(writer->WriteDelDocNode("WBItem ID=5"));
    sessions.sendResult = S_OK;
    EXPECT_TRUE(writer->WriteDelDocNode("WBItem ID=6"));
    EXPECT_EQ(SentTexts(sessions), (std::vector<std::string>{"WBItem ID=1", "WBItem ID=2", "WBItem ID=3",
                                                             "WBItem ID=4", "WBItem ID=5", "WBItem ID=6"}));
    dispatcher.StopDispatcher();
}

// The held-back blocks are bounded: past the bound a change is refused (and logged) and the
// ones already held still go out; a session that fails otherwise drops them; a new session
// starts empty.
TEST(WBSessionProcessor, HeldBackChangesAreBoundedAndGoWithTheirSession) {
    ScriptedSessions sessions;
    wbtest::TestPool pool;
    wbtest::RecordingParser parser;
    RecordingSessionEvents events;
    MsgDispatcher dispatcher;
    dispatcher.StopDispatcher();
    MultiWBSessionProcessor processor;
    ASSERT_TRUE(processor.Init(&sessions, pool.get(), &parser, &events));
    ASSERT_TRUE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));
    processor.GetMsgProcessor()->SetLogined(true);
    auto* writer = static_cast<XMLDocMsgWriter*>(processor.GetMsgProcessor()->GetMsgWriter());
    writer->SetMaxPendingBytes(200);

    sessions.sendResult = kWindowFull;
    CaptureWBLog log;
    int held = 0;
    while (held < 100 && writer->WriteDelDocNode(("WBItem ID=" + std::to_string(held + 1)).c_str())) held++;
    ASSERT_GT(held, 1);
    ASSERT_LT(held, 100);
    EXPECT_LE(writer->PendingBytes(), 200u);
    EXPECT_TRUE(log.Has("XMLDocMsgWriter::Send Fail,send queue full"));
    EXPECT_TRUE(sessions.sent.empty());

    sessions.sendResult = S_OK;
    writer->OnSendReady();
    ASSERT_EQ(sessions.sent.size(), static_cast<size_t>(held));
    EXPECT_EQ(SentTexts(sessions).back(), "WBItem ID=" + std::to_string(held));
    EXPECT_EQ(writer->PendingBlocks(), 0u);
    EXPECT_EQ(writer->PendingBytes(), 0u);

    // The session fails otherwise (closed under it): what waits is dropped, not sent later.
    sessions.sendResult = kWindowFull;
    EXPECT_TRUE(writer->WriteDelDocNode("WBItem ID=900"));
    sessions.sendResult = E_FAIL;
    writer->OnSendReady();
    EXPECT_EQ(writer->PendingBlocks(), 0u);
    sessions.sendResult = S_OK;
    writer->OnSendReady();
    EXPECT_EQ(sessions.sent.size(), static_cast<size_t>(held));

    // Blocks held for one session never reach the next one.
    sessions.sendResult = kWindowFull;
    EXPECT_TRUE(writer->WriteDelDocNode("WBItem ID=901"));
    processor.Release();
    sessions.nextId = 6;
    ASSERT_TRUE(processor.CreateSession(&dispatcher, 0x55, "TCP:127.0.0.1:1"));
    EXPECT_EQ(writer->PendingBlocks(), 0u);
    sessions.sendResult = S_OK;
    processor.GetMsgProcessor()->SetLogined(true);
    EXPECT_TRUE(writer->WriteDelDocNode("WBItem ID=902"));
    ASSERT_EQ(sessions.sent.size(), static_cast<size_t>(held) + 1);
    EXPECT_EQ(sessions.sent.back().first, 6);
    EXPECT_EQ(SentTexts(sessions).back(), "WBItem ID=902");
}
