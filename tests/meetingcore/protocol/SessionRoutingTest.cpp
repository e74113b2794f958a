// Session events and component events on their way to the conference core's callbacks:
// SessionMsgHandler and SessionEventProcessor routed by the core's EventProcessorMgr and
// ConfStateController, and CommonMsgHandler, with a fake session manager and the process's
// main loop.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProtocolLogCapture.h"
#include "framecore/base/WBaseMsg.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "platform/MainLoop.h"
#include "tests/support/StandaloneSessionManager.h"

namespace {

// Per-session event queues, filled by the test, drained by the handler under test.
class FakeSessionManager : public zmtest::StandaloneSessionManager {
public:
    ~FakeSessionManager() override {
        for (auto& q : m_queues)
            for (auto* e : q.second) Destroy(e);
    }
    void Queue(uint16_t session, uint32_t kind, const std::string& payload = std::string()) {
        auto* e = new SESSION_EVENT2;
        e->nEvent = kind;
        e->wSessionID = session;
        if (!payload.empty()) {
            e->pData = new uint8_t[payload.size()];
            std::copy(payload.begin(), payload.end(), e->pData);
            e->dwDataLen = static_cast<uint32_t>(payload.size());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queues[session].push_back(e);
    }
    SESSION_EVENT2* GetEvent(uint16_t session) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& q = m_queues[session];
        if (q.empty()) return nullptr;
        auto* e = q.front();
        q.pop_front();
        ++taken;
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT2* e) override {
        Destroy(e);
        ++freed;
        return S_OK;
    }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    int taken = 0;
    int freed = 0;

private:
    static void Destroy(SESSION_EVENT2* e) {
        delete[] e->pData;
        delete e;
    }
    std::mutex m_mutex;
    std::map<uint16_t, std::deque<SESSION_EVENT2*>> m_queues;
};

// Records every call it gets as a short line.
class RecordingCallback : public IConfEventCallback {
public:
    explicit RecordingCallback(std::string tag) : m_tag(std::move(tag)) {}
    void OnSessionCreated(uint16_t s) override { Add("created", s); }
    void OnSessionCreateFailed(uint16_t s) override { Add("createfailed", s); }
    void OnSessionClosed(uint16_t s) override { Add("closed", s); }
    void OnSessionReconnecting(uint16_t s) override { Add("reconnecting", s); }
    void OnSessionReconnected(uint16_t s) override { Add("reconnected", s); }
    void OnEntranceConfigRep(const char* platform, const char*, const char*, const HostResolve&) override {
        Add(std::string("1100 ") + (platform ? platform : "-"));
    }
    void OnFrontUserLoginRep(int result, LocalDoMainInfo&) override { Add("30001", result); }
    void OnAVMPLoginResult(int r) override { Add("avmp", r); }
    void OnFileServerLoginResult(int r) override { Add("fileserver", r); }
    void OnUpdateResult(int r) override { Add("update", r); }
    void OnCommonMsg210(uint64_t w, uint64_t l) override { Add("210 " + std::to_string(w) + " " + std::to_string(l)); }
    void OnCommonMsg217(uint32_t w, uint32_t l) override { Add("217 " + std::to_string(w) + " " + std::to_string(l)); }
    void OnCommonMsg218(uint32_t w, uint32_t l) override { Add("218 " + std::to_string(w) + " " + std::to_string(l)); }
    void OnCommonMsg219(uint32_t w) override { Add("219", static_cast<int64_t>(w)); }
    void OnJoinMeetingResult(int r) override { Add("join", r); }
    void OnTimer(uint32_t id) override { Add("timer", id); }

    std::vector<std::string> calls;

private:
    void Add(const std::string& what) { calls.push_back(m_tag + ":" + what); }
    void Add(const std::string& what, int64_t n) { Add(what + " " + std::to_string(n)); }
    std::string m_tag;
};

std::string Frame(const std::string& xml) { return std::string(1, '\0') + xml; }
std::string Entrance(const std::string& platform) {
    return Frame("<cmd id=\"1100\" ver=\"1\"><PlatformType val=\"" + platform + "\"/><Version val=\"2\"/></cmd>");
}

class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        handler.SetSessionManager(&sessions);
        processors.SetStateController(&controller);
        handler.SetEventRouter(&processors);
        handler.GetSessionNotify(notify);
    }
    void TearDown() override {
        CConfDataContainer::getInstance().SetMainRoomSessionID(0);
    }
    // What the session manager's thread does when it queued an event.
    void NotifyFromSessionThread(uint16_t session, int times = 1) {
        std::thread([&] {
            for (int i = 0; i < times; ++i)
                EXPECT_TRUE(WBASELIB::DeliverNotify(&notify, SESSION_EVENT_DATA, session));
        }).join();
    }
    int LogCount(const std::string& text) { return m_log.Count(text); }

    zmtest::ProtocolLogCapture m_log;

    zmplatform::MainLoop loop;
    FakeSessionManager sessions;
    ConfStateController controller;
    EventProcessorMgr processors;
    SessionMsgHandler handler;
    WBASE_NOTIFY notify{};
};

TEST_F(Routing, SessionNotifyRecordPostsMessage200ThroughTheHub) {
    EXPECT_EQ(notify.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
    EXPECT_EQ(notify.nMsgID, MSGMGR_SESSION_NOTIFY);
    EXPECT_EQ(notify.pCallback, &SessionMsgHandler::OnMsgCallback);
    EXPECT_EQ(notify.dwUserData, reinterpret_cast<uintptr_t>(&handler));
}

TEST_F(Routing, OneNotificationDrainsEveryQueuedEventInOrder) {
    RecordingCallback login("login");
    controller.setCurState(ConfState_Login);
    processors.GetEventProcessor(ConfState_Login)->SetConfEventCallback(&login);
    sessions.Queue(5, SESSION_EVENT_CREATED);
    sessions.Queue(5, SESSION_EVENT_DATA, Entrance("p1"));
    sessions.Queue(5, SESSION_EVENT_CLOSED);
    NotifyFromSessionThread(5, 3);
    EXPECT_TRUE(login.calls.empty());
    EXPECT_EQ(loop.RunUntilIdle(), 3u);
    EXPECT_EQ(login.calls, (std::vector<std::string>{"login:created 5", "login:1100 p1", "login:closed 5"}));
    EXPECT_EQ(sessions.taken, 3);
    EXPECT_EQ(sessions.freed, 3);
}

TEST_F(Routing, EventsGoToTheProcessorOfTheStateCurrentAtDelivery) {
    RecordingCallback main("main"), entrance("entrance"), login("login");
    processors.GetEventProcessor(ConfState_MainRoom)->SetConfEventCallback(&main);
    processors.GetEventProcessor(EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR)->SetConfEventCallback(&entrance);
    processors.GetEventProcessor(ConfState_Login)->SetConfEventCallback(&login);
    handler.SetEntranceSessionID(9);
    controller.setCurState(ConfState_Login);
    sessions.Queue(3, SESSION_EVENT_CREATED);
    NotifyFromSessionThread(3);
    controller.setCurState(ConfState_MainRoom);  // changes before the main loop runs
    sessions.Queue(9, SESSION_EVENT_DATA, Entrance("entry"));
    NotifyFromSessionThread(9);
    controller.setCurState(ConfState_GroupRoom);  // shares the main room's processor
    sessions.Queue(3, SESSION_EVENT_RECONNECTING);
    NotifyFromSessionThread(3);
    loop.RunUntilIdle();
    EXPECT_EQ(main.calls, (std::vector<std::string>{"main:created 3", "main:reconnecting 3"}));
    EXPECT_EQ(entrance.calls, (std::vector<std::string>{"entrance:1100 entry"}));
    EXPECT_TRUE(login.calls.empty());
}

TEST_F(Routing, SessionEventKindsMapToTheirCallbackAndLogLine) {
    struct Case {
        uint32_t kind;
        const char* call;
        const char* line;
    };
    const Case cases[] = {
        {SESSION_EVENT_CREATED, "created", "Session Created,SessionID = 4."},
        {SESSION_EVENT_CREATEFAIL, "createfailed", "Session Create Failed,SessionID = 4."},
        {SESSION_EVENT_CLOSED, "closed", "Session Closed,SessionID = 4."},
        {SESSION_EVENT_RECONNECTING, "reconnecting", "Session Reconnecting,SessionID = 4."},
        {SESSION_EVENT_RECONNECTED, "reconnected", "Session Reconnected,SessionID = 4."},
    };
    SessionEventProcessor p(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        RecordingCallback cb("cb");
        p.SetConfEventCallback(&cb);
        SESSION_EVENT e;
        e.nEvent = c.kind;
        e.wSessionID = 4;
        EXPECT_EQ(p.ProcessSessionEvent(&e), SESSIONEVENT_DELIVERED);
        EXPECT_EQ(cb.calls, std::vector<std::string>{std::string("cb:") + c.call + " 4"});
        EXPECT_EQ(LogCount(c.line), 1);
        // Cleared: the same event produces neither a call nor a log line.
        p.SetConfEventCallback(nullptr);
        EXPECT_EQ(p.ProcessSessionEvent(&e), SESSIONEVENT_NO_RECEIVER);
        EXPECT_EQ(cb.calls.size(), 1u);
        EXPECT_EQ(LogCount(c.line), 1);
    }
    RecordingCallback cb("cb");
    p.SetConfEventCallback(&cb);
    EXPECT_EQ(p.ProcessSessionEvent(nullptr), SESSIONEVENT_NULL);
    for (uint32_t kind : {SESSION_EVENT_ACCEPTED, SESSION_EVENT_SENDREADY, 0u, 77u}) {
        SESSION_EVENT e;
        e.nEvent = kind;
        e.wSessionID = 4;
        EXPECT_EQ(p.ProcessSessionEvent(&e), SESSIONEVENT_UNKNOWN);
    }
    EXPECT_TRUE(cb.calls.empty());
}

TEST_F(Routing, EventsForAClearedProcessorAreFreedAndDataStillReachesTheReader) {
    controller.setCurState(ConfState_SelectRoom);  // its processor has no callback
    sessions.Queue(6, SESSION_EVENT_CLOSED);
    sessions.Queue(6, SESSION_EVENT_DATA, Entrance("nobody"));
    NotifyFromSessionThread(6);
    loop.RunUntilIdle();
    EXPECT_EQ(sessions.freed, 2);
    EXPECT_EQ(LogCount("Session Closed"), 0);
    // Nothing listens at all: the processor routes nothing, not even to the reader.
    EXPECT_EQ(LogCount("ProcessMsg:pReadCallback is NULL."), 0);

    // A processor with only the kept-session receiver hands other sessions' data to the
    // reader with no callback, which logs and drops it.
    RecordingCallback second("second");
    processors.GetEventProcessor(ConfState_SelectRoom)->SetSecondReadCallback(&second);
    sessions.Queue(6, SESSION_EVENT_DATA, Entrance("nobody"));
    NotifyFromSessionThread(6);
    loop.RunUntilIdle();
    EXPECT_EQ(LogCount("ProcessMsg:pReadCallback is NULL."), 1);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(sessions.freed, 3);
}

TEST_F(Routing, DataOfTheKeptMainRoomSessionGoesOnlyToTheSecondReceiver) {
    RecordingCallback group("group"), second("second");
    controller.setCurState(ConfState_GroupRoom);
    SessionEventProcessor* p = processors.GetEventProcessor(ConfState_GroupRoom);
    p->SetConfEventCallback(&group);
    CConfDataContainer::getInstance().SetMainRoomSessionID(20);
    sessions.Queue(20, SESSION_EVENT_DATA, Entrance("kept"));
    sessions.Queue(21, SESSION_EVENT_DATA, Entrance("group"));
    NotifyFromSessionThread(20);
    NotifyFromSessionThread(21);
    loop.RunUntilIdle();
    EXPECT_EQ(group.calls, (std::vector<std::string>{"group:1100 group"}));  // the kept session's data was dropped
    p->SetSecondReadCallback(&second);
    sessions.Queue(20, SESSION_EVENT_DATA, Entrance("kept"));
    sessions.Queue(20, SESSION_EVENT_CLOSED);  // session events still go to the event callback
    NotifyFromSessionThread(20);
    loop.RunUntilIdle();
    EXPECT_EQ(second.calls, (std::vector<std::string>{"second:1100 kept"}));
    EXPECT_EQ(group.calls, (std::vector<std::string>{"group:1100 group", "group:closed 20"}));
    EXPECT_EQ(sessions.freed, 4);
}

TEST_F(Routing, MissingPartsAreReportedAndOtherMessagesIgnored) {
    // Without a router (and no core host to ask) the events are still given back.
    handler.SetEventRouter(nullptr);
    IConfCoreHost* host = SetConfCoreHost(nullptr);
    sessions.Queue(2, SESSION_EVENT_CREATED);
    EXPECT_EQ(handler.OnSessionNotify(0, 2), 0);
    SetConfCoreHost(host);
    EXPECT_EQ(sessions.freed, 1);
    EXPECT_EQ(LogCount("no processors"), 1);
    // Without a session manager there is nothing to drain.
    handler.SetSessionManager(nullptr);
    ISessionManager2* saved = CConfDataContainer::getInstance().GetSessionManager();
    CConfDataContainer::getInstance().SetSessionManager(nullptr);
    EXPECT_EQ(handler.OnSessionNotify(0, 2), 0);
    EXPECT_EQ(LogCount("no session manager"), 1);
    CConfDataContainer::getInstance().SetSessionManager(saved);
    EXPECT_EQ(handler.handleMsg(nullptr), 0);
    MsgMgrRecord other;
    other.nMsgID = 203;
    EXPECT_EQ(handler.handleMsg(&other), 0);
}

TEST(CommonMsgHandlerTest, ComponentEventsReachTheCallbackOnTheMainLoop) {
    zmplatform::MainLoop loop;
    RecordingCallback cb("cb");
    CommonMsgHandler handler(&cb);
    struct Case {
        uint32_t id;
        uint64_t w;
        int64_t l;
        const char* call;  // null: no call
    };
    const Case cases[] = {
        {203, 0, 0, "cb:avmp 4097"},
        {203, 1, 0, "cb:avmp 0"},
        {208, 7, 0, "cb:fileserver 7"},
        {209, 3, 0, "cb:update 3"},
        {210, 0x100000000ull, 0x200000000ll, "cb:210 4294967296 8589934592"},
        {217, 0x100000005ull, 6, "cb:217 5 6"},
        {218, 7, 8, "cb:218 7 8"},
        {219, 9, 0, "cb:219 9"},
        {220, 0xFFFFFFFFull, 0, "cb:join -1"},
        {1128, 42, 0, "cb:timer 42"},
        {204, 1, 0, nullptr},
        {205, 1, 0, nullptr},
        {207, 1, 0, nullptr},
        {1125, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        cb.calls.clear();
        ASSERT_TRUE(MsgMgr::getInstance()->sendMsg(c.id, c.w, c.l, 0));
        loop.RunUntilIdle();
        if (c.call)
            EXPECT_EQ(cb.calls, std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(cb.calls.empty());
    }
    // After the callback is cleared, component events are ignored.
    cb.calls.clear();
    handler.SetConfEventCallback(nullptr);
    MsgMgr::getInstance()->sendMsg(203, 0, 0, 0);
    loop.RunUntilIdle();
    EXPECT_TRUE(cb.calls.empty());
}

TEST(CommonMsgHandlerTest, NotifyRecordsPostTheirMessageFromAnyThread) {
    zmplatform::MainLoop loop;
    RecordingCallback cb("cb");
    CommonMsgHandler handler(&cb);
    WBASE_NOTIFY avmp{}, vnc{}, update{};
    handler.GetAVMPNotify(avmp);
    handler.GetVNCViewNotify(vnc);
    handler.GetUpdateNotify(update);
    for (auto* n : {&avmp, &vnc, &update}) {
        EXPECT_EQ(n->nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
        EXPECT_EQ(n->pCallback, &CommonMsgHandler::OnMsgCallback);
        EXPECT_EQ(n->dwUserData, reinterpret_cast<uintptr_t>(&handler));
    }
    EXPECT_EQ(avmp.nMsgID, 203u);
    EXPECT_EQ(vnc.nMsgID, 207u);
    EXPECT_EQ(update.nMsgID, 209u);
    std::thread([&] {
        EXPECT_TRUE(WBASELIB::DeliverNotify(&avmp, 0, 0));
        EXPECT_TRUE(WBASELIB::DeliverNotify(&vnc, 1, 0));
        EXPECT_TRUE(WBASELIB::DeliverNotify(&update, 5, 0));
    }).join();
    EXPECT_TRUE(cb.calls.empty());
    loop.RunUntilIdle();
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"cb:avmp 4097", "cb:update 5"}));
}

}  // namespace
