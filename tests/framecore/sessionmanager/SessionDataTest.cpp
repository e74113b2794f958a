// A session over a recording fake of the socket layer, driven packet by packet and on a
// driven clock: data packets, acknowledgements, flow control, heartbeats and time-outs, the
// accepting side of a reconnection, and refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "SessionHarness.h"

using namespace sesstest;

namespace {

class SessionData : public ::testing::Test {
protected:
    void SetUp() override { WBASELIB::TestClock::Install(true); }
    void TearDown() override {
        session.reset();
        WBASELIB::TestClock::Uninstall();
    }
    // An accepted session with the peer at 127.0.0.1:4000.
    void Make(uint8_t type, bool tcp, uint8_t security = 0, uint32_t queueCapacity = CSessionEventQueue::kCapacity) {
        app = std::make_unique<App>(queueCapacity);
        session = std::make_unique<CWSession>();
        session->SetSessionID(kLocal);
        WBASE_NOTIFY none{};
        ASSERT_TRUE(session->Init(&cfg, &app->queue, none, none, none));
        ASSERT_TRUE(session->Accept(kPeer, 3, type, security, &app->notify, tcp, kSock, kRemoteIP, 5000, kRemoteIP,
                                    kRemotePort, 1));
        ASSERT_EQ(session->GetState(), SESSION_STATE_CREATED);
    }
    void FeedTcp(const std::string& bytes, uint32_t sock = kSock) {
        RecvEvent e(bytes, sock, true);
        bool free = true;
        session->OnTcpRecvComplete(sock, &e.ev, &free);
        EXPECT_TRUE(free);
    }
    bool FeedUdp(const std::string& bytes, uint16_t port = kRemotePort, RecvEvent* keep = nullptr) {
        RecvEvent local(bytes, kSock, false, kRemoteIP, port);
        RecvEvent& e = keep ? *keep : local;
        bool free = true;
        session->OnUdpRecvComplete(kSock, &e.ev, &free);
        return free;
    }
    std::vector<uint32_t> Events() { return app->Drain(cfg); }
    void Check() { session->OnTimer(timers.Check().id()); }
    // A timer's expiry as the timer wheel delivers it: a one-shot timer has stopped.
    bool Fire(FakeTimer& t) {
        {
            std::lock_guard<std::mutex> g(t.lock);
            if (t.mode == 0) t.running = false;
        }
        return session->OnTimer(t.id());
    }
    std::string Payload(size_t n, char c = 'x') { return std::string(n, c); }
    HRESULT Send(const std::string& s) { return session->Send(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size())); }

    FakeSocketLayer net;
    LayerConfig layer{net};
    FakeTimerManager& timers = layer.timers;
    zmsession::SessionConfig& cfg = layer.cfg;
    std::unique_ptr<App> app;
    std::unique_ptr<CWSession> session;
};

TEST_F(SessionData, SequenceNumbersWrapAndAnAckTrimsThroughItsNumber) {
    Make(0, true);
    const std::string p = "d";
    // Run the send sequence up to 65534, acknowledging as the peer would.
    for (uint32_t i = 0; i < 65534; ++i) {
        ASSERT_EQ(Send(p), S_OK) << i;
        if (i % 1000 == 999) {
            FeedTcp(DataAck(kLocal, uint16_t(i)));
            net.Clear();
        }
    }
    FeedTcp(DataAck(kLocal, 65533));
    ASSERT_EQ(session->GetAckBufferPackets(), 0u);
    net.Clear();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Send(p), S_OK);
    auto data = net.OfType(SESSION_PACKET_DATA);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(Be16(data[0].bytes, 5), 65534);
    EXPECT_EQ(Be16(data[1].bytes, 5), 65535);
    EXPECT_EQ(Be16(data[2].bytes, 5), 0);
    EXPECT_EQ(Be16(data[3].bytes, 5), 1);

    // Acks outside the buffered range take nothing: a repeat below it, a number never sent,
    // and a data ack whose count or length is wrong.
    for (const std::string& bad : {DataAck(kLocal, 65533), DataAck(kLocal, 5), DataAck(kLocal, 0, 2),
                                   Header(9, kLocal, SESSION_PACKET_DATA_ACK) + char(1) + U16(0) + char(0)}) {
        FeedTcp(bad);
        EXPECT_EQ(session->GetAckBufferPackets(), 4u);
    }
    FeedTcp(DataAck(kLocal, 0));
    EXPECT_EQ(session->GetAckBufferPackets(), 1u);
    FeedTcp(DataAck(kLocal, 1));
    EXPECT_EQ(session->GetAckBufferPackets(), 0u);
    EXPECT_EQ(session->GetAckBufferBytes(), 0);
}

TEST_F(SessionData, FlowControlRefusesAtItsLimitAndReportsSendReady) {
    Make(0, true);
    const int32_t limit = 100;
    ASSERT_EQ(session->SetSessionParam(SESSION_PARAM_ACK_BUFFER_LIMIT, reinterpret_cast<const char*>(&limit), 4), S_OK);
    // A single packet above the limit goes while fewer than seven are buffered.
    ASSERT_EQ(Send(Payload(500)), S_OK);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(Send(Payload(50)), S_OK);
    EXPECT_EQ(Send(Payload(50)), E_PENDING);
    EXPECT_EQ(Send(Payload(50)), E_PENDING);
    EXPECT_EQ(session->GetAckBufferPackets(), 7u);
    Events();
    FeedTcp(DataAck(kLocal, 0));  // 6 left, still above the limit in bytes but not in packets
    auto ev = Events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_SENDREADY), 1);
    EXPECT_EQ(Send(Payload(50)), S_OK);
}

// KCP sessions refuse with E_PENDING once a payload's segments would overflow the control
// block's send queue (2048) or the unacknowledged bytes are above the ack-buffer limit, and
// say send-ready as soon as a payload like the refused one would go again.
TEST_F(SessionData, KcpRefusesByQueuedSegmentsAndUnackedBytesThenSaysSendReady) {
    struct Case {
        const char* name;
        size_t size;
        int acceptedFirst;  // before the first E_PENDING
        bool readyAfterAckAndFlush;  // an ack, then the update that moves segments out, make room
        int acceptedAfterReady;
    } cases[] = {
        // The first 32 one-segment messages leave at once (the peer's first window), 2048 more
        // fill the queue. Once the peer acknowledges those 32 and opens its window to 128, a
        // flush moves 128 out of the queue, which makes room for 128 more.
        {"queued segments", 10, 2080, true, 128},
        // 1000-byte messages: 525 of them pass the 524288-byte limit; sending moves nothing
        // off the count, an acknowledgement of 32 segments does.
        {"unacknowledged bytes", 1000, 525, false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(2, false);
        ASSERT_TRUE(session->RunsKcp());
        const std::string m = Payload(c.size);
        int accepted = 0;
        while (Send(m) == S_OK && accepted < 5000) ++accepted;
        EXPECT_EQ(accepted, c.acceptedFirst);
        EXPECT_EQ(Send(m), E_PENDING);
        Events();
        if (c.readyAfterAckAndFlush) FeedUdp(KcpAck(kLocal, 2, 32));
        WBASELIB::TestClock::Advance(20);
        session->KcpUpdate();
        auto ev = Events();
        EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_SENDREADY), c.readyAfterAckAndFlush ? 1 : 0);
        if (!c.readyAfterAckAndFlush) {
            EXPECT_EQ(Send(m), E_PENDING);
            FeedUdp(KcpAck(kLocal, 2, 32));
            ev = Events();
            EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_SENDREADY), 1);
        }
        int more = 0;
        while (Send(m) == S_OK && more < 5000) ++more;
        EXPECT_EQ(more, c.acceptedAfterReady);
    }
}

// A message sent on a KCP session with nothing queued behind the window leaves at once, on a
// clock that stands, not with the next 10 ms update; behind a full window it waits for one.
TEST_F(SessionData, KcpSendOnAnIdleSessionLeavesAtOnce) {
    Make(2, false);
    ASSERT_TRUE(session->RunsKcp());
    const size_t before = net.Sends().size();
    EXPECT_EQ(Send("hello"), S_OK);
    auto sent = net.Sends();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_NE(sent.back().bytes.find("hello"), std::string::npos);
    // The peer's first window is 32 segments: the 33rd waits in the queue.
    for (int i = 1; i < 32; ++i) ASSERT_EQ(Send("more"), S_OK);
    ASSERT_EQ(net.Sends().size(), before + 32);
    EXPECT_EQ(Send("queued"), S_OK);
    EXPECT_EQ(net.Sends().size(), before + 32);
}

// Plain UDP sends get the socket's send queue's answer; the socket tells nobody when it has
// drained, so the next update pass lets the sender try again.
TEST_F(SessionData, FullUdpSocketGivesPendingAndTheNextUpdatePassSendReady) {
    Make(1, false);
    ASSERT_FALSE(session->RunsKcp());
    net.sendResult = WNET_ERR_BUFFER_FULL;
    EXPECT_EQ(Send("abc"), E_PENDING);
    EXPECT_TRUE(Events().empty());
    session->KcpUpdate();
    auto ev = Events();
    EXPECT_EQ(ev, std::vector<uint32_t>{SESSION_EVENT_SENDREADY});
    session->KcpUpdate();  // owed once
    EXPECT_TRUE(Events().empty());
    net.sendResult = WNET_OK;
    EXPECT_EQ(Send("abc"), S_OK);
}

// The manager closes a session's queue when the application closes the session and hands it
// to the next session: nothing the old session still posts (a worker's late report, say) may
// land in it then.
TEST_F(SessionData, ClosedOrRecycledQueueTakesNothingOfTheSessionItWasGivenTo) {
    struct Case {
        const char* name;
        std::function<void(CSessionEventQueue&)> queueBefore;
        bool delivered;
    } cases[] = {
        {"open", [](CSessionEventQueue&) {}, true},
        {"closed", [](CSessionEventQueue& q) { q.Close(); }, false},
        {"reopened for the next session", [](CSessionEventQueue& q) { q.Close(); q.Open(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(1, false);
        Events();
        const int notified = app->notified.load();
        c.queueBefore(app->queue);
        session->NotifyExternal(SESSION_EVENT_ACCEPTED);
        session->OnSessionConnectFailed();  // as a worker's report arrives
        EXPECT_EQ(app->queue.Count(), c.delivered ? 2u : 0u);
        EXPECT_EQ(app->notified.load() - notified, c.delivered ? 2 : 0);
        // The queue's new owner is not hindered.
        SESSION_EVENT2* e = cfg.AllocEvent();
        EXPECT_EQ(app->queue.Push(e, nullptr, false, app->queue.Generation()), !app->queue.IsClosed());
        if (app->queue.IsClosed()) cfg.FreeEvent(e);
        Events();
    }
}

TEST_F(SessionData, UnwritablePacketStaysBufferedAndGoesOutOnSendComplete) {
    Make(0, true);
    net.sendResult = WNET_ERR_BUFFER_FULL;
    EXPECT_EQ(Send("abc"), S_OK);
    EXPECT_EQ(Send("def"), S_OK);
    EXPECT_EQ(session->GetSendFailedCount(), 2);
    EXPECT_TRUE(net.Sends().empty());
    net.sendResult = WNET_OK;
    session->OnTcpSendComplete();
    auto data = net.OfType(SESSION_PACKET_DATA);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].bytes.substr(7), "abc");
    EXPECT_EQ(data[1].bytes.substr(7), "def");
    EXPECT_EQ(session->GetSendFailedCount(), 0);
    auto ev = Events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_SENDREADY), 1);

    // Without the socket's report the check writes what waits.
    net.sendResult = WNET_ERR_BUFFER_FULL;
    EXPECT_EQ(Send("ghi"), S_OK);
    EXPECT_EQ(session->GetSendFailedCount(), 1);
    net.sendResult = WNET_OK;
    Check();
    EXPECT_EQ(session->GetSendFailedCount(), 0);
    ASSERT_EQ(net.OfType(SESSION_PACKET_DATA).size(), 3u);
    EXPECT_EQ(net.OfType(SESSION_PACKET_DATA)[2].bytes.substr(7), "ghi");

    // Unreliable sessions report the socket's answer.
    Make(1, true);
    net.sendResult = WNET_ERR_BUFFER_FULL;
    EXPECT_EQ(Send("abc"), E_PENDING);
    net.sendResult = WNET_OK;
    session->OnTcpSendComplete();
    ev = Events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_SENDREADY), 1);
}

// A sender refused by a full TCP socket waits for send-ready. When that connection is lost,
// its drain report never comes: the new connection, empty, is the moment to send again.
TEST_F(SessionData, SenderRefusedByALostConnectionHearsSendReadyOnceReconnected) {
    struct Case {
        const char* name;
        uint8_t type;
        bool refused;
    } cases[] = {
        {"type 1, refused before the loss", 1, true},
        {"type 2, refused before the loss", 2, true},
        {"type 1, nothing refused", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.type, true);
        net.sendResult = c.refused ? WNET_ERR_BUFFER_FULL : WNET_OK;
        EXPECT_EQ(Send("abc"), c.refused ? E_PENDING : S_OK);
        net.sendResult = WNET_OK;
        session->OnTcpClosed(kSock);
        ASSERT_EQ(session->GetState(), SESSION_STATE_DISCONNECTED);
        FeedTcp(Rereq(kLocal, c.type, 0, 1, kPeer, 0), kSock + 1);
        FeedTcp(Control(SESSION_PACKET_HEARTBEAT, kLocal), kSock + 1);
        ASSERT_EQ(session->GetState(), SESSION_STATE_CREATED);
        auto ev = Events();
        auto reconnected = std::find(ev.begin(), ev.end(), SESSION_EVENT_RECONNECTED);
        ASSERT_NE(reconnected, ev.end());
        EXPECT_EQ(std::count(reconnected, ev.end(), SESSION_EVENT_SENDREADY), c.refused ? 1 : 0);
        // A late drain report of the lost socket owes nothing more.
        session->OnTcpSendComplete();
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(Send("def"), S_OK);
    }
}

// Data acks that fall due while one read of the socket is taken apart leave in one write, in
// the byte stream they always made: every third packet acknowledged, and a heartbeat's answer
// in the same read keeps its place between them.
TEST_F(SessionData, AcksDueInOneReadLeaveInOneWriteInStreamOrder) {
    auto data = [](int from, int count) {
        std::string s;
        for (int i = from; i < from + count; ++i) s += Data(kLocal, std::string(1, char('a' + i)), i);
        return s;
    };
    const std::string heartbeatAck = Control(SESSION_PACKET_HEARTBEAT_ACK, kPeer);
    struct Case {
        const char* name;
        std::string read;
        std::string stream;  // every byte the session writes, in order
        size_t writes;
    } cases[] = {
        {"nine packets", data(0, 9), DataAck(kPeer, 2) + DataAck(kPeer, 5) + DataAck(kPeer, 8), 1},
        {"a heartbeat after the third", data(0, 3) + Control(SESSION_PACKET_HEARTBEAT, kLocal) + data(3, 6),
         DataAck(kPeer, 2) + heartbeatAck + DataAck(kPeer, 5) + DataAck(kPeer, 8), 3},
        {"two packets: nothing due", data(0, 2), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(0, true);
        net.Clear();
        FeedTcp(c.read);
        std::string stream;
        for (const Sent& s : net.Sends()) stream += s.bytes;
        EXPECT_EQ(stream, c.stream);
        EXPECT_EQ(net.Sends().size(), c.writes);
        Events();
    }

    // The write of the held acks is refused: the packets count as unacknowledged again, and
    // the next one received is acknowledged at once with the latest number.
    Make(0, true);
    net.sendResult = WNET_ERR_BUFFER_FULL;
    FeedTcp(data(0, 3));
    net.sendResult = WNET_OK;
    net.Clear();
    FeedTcp(data(3, 1));
    auto acks = net.OfType(SESSION_PACKET_DATA_ACK);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].bytes, DataAck(kPeer, 3));
    Events();
}

// The acks a read makes due wait until the application has been told of the read: a reply
// it sends from its notification carries them in the reply's own write, ahead of the data as
// two writes would have put them; without a reply they leave on their own as soon as the
// notifications return, the clock not moving. When the full send queue refuses the reply,
// the acks are refused with it and go ahead of it once the queue drains.
TEST_F(SessionData, ReadAcksRideWithAReplyFromTheNotificationOrLeaveRightAfterIt) {
    struct Replier {
        CWSession* session = nullptr;
        std::string reply;  // empty: no reply
        HRESULT result = S_OK;
        int calls = 0;
        static int Callback(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
            auto* self = reinterpret_cast<Replier*>(user);
            if (event != SESSION_EVENT_DATA || self->calls++ > 0 || self->reply.empty()) return 1;
            self->result = self->session->Send(reinterpret_cast<const uint8_t*>(self->reply.data()),
                                               uint32_t(self->reply.size()));
            return 1;
        }
    };
    std::string read;
    for (int i = 0; i < 3; ++i) read += Data(kLocal, std::string(1, char('a' + i)), i);
    struct Case {
        const char* name;
        std::string reply;
        uint32_t plainSend;              // what the socket answers a plain send
        std::vector<std::string> calls;  // the socket calls made, in order
        std::string stream;              // their bytes
    } cases[] = {
        {"reply", "r", WNET_OK, {"TCP_Send"}, DataAck(kPeer, 2) + Data(kPeer, "r", 0)},
        {"no reply", "", WNET_OK, {"TCP_Send"}, DataAck(kPeer, 2)},
        {"reply refused", "r", WNET_ERR_BUFFER_FULL, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(0, true);
        Replier replier;
        replier.session = session.get();
        replier.reply = c.reply;
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = &Replier::Callback;
        notify.dwUserData = reinterpret_cast<uint64_t>(&replier);
        ASSERT_EQ(session->SetSessionNotify(&notify), S_OK);
        net.Clear();
        net.plainTcpSendResult = c.plainSend;
        FeedTcp(read);
        EXPECT_EQ(replier.calls, 3);  // one notification per data event
        EXPECT_EQ(replier.result, S_OK);
        std::vector<std::string> calls;
        std::string stream;
        for (const Sent& s : net.Sends()) {
            calls.push_back(s.call);
            stream += s.bytes;
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(stream, c.stream);
        if (c.plainSend != WNET_OK) {
            // The queue drains: the acks go, then the refused reply.
            net.plainTcpSendResult = WNET_OK;
            net.Clear();
            session->OnTcpSendComplete();
            std::string drained;
            for (const Sent& s : net.Sends()) drained += s.bytes;
            EXPECT_EQ(drained, DataAck(kPeer, 2) + Data(kPeer, "r", 0));
        }
        // Nothing is left held for a later write.
        net.Clear();
        ASSERT_EQ(Send("s"), S_OK);
        auto sends = net.Sends();
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].bytes, Data(kPeer, "s", c.reply.empty() ? 0 : 1));
        net.plainTcpSendResult = WNET_OK;
        Events();
    }
}

TEST_F(SessionData, OneDataAckPerBatchAndALoneOneAfterTwoSeconds) {
    Make(0, true);
    FeedTcp(Data(kLocal, "a", 0) + Data(kLocal, "b", 1) + Data(kLocal, "c", 2));
    auto acks = net.OfType(SESSION_PACKET_DATA_ACK);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(Be16(acks[0].bytes, 6), 2);
    Events();
    EXPECT_EQ(app->data, (std::vector<std::string>{"a", "b", "c"}));

    net.Clear();
    FeedTcp(Data(kLocal, "d", 3));
    WBASELIB::TestClock::Advance(1999);
    Check();
    EXPECT_TRUE(net.OfType(SESSION_PACKET_DATA_ACK).empty());
    WBASELIB::TestClock::Advance(1);
    Check();
    acks = net.OfType(SESSION_PACKET_DATA_ACK);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(Be16(acks[0].bytes, 6), 3);

    // A gap is delivered as it came: TCP order is trusted.
    FeedTcp(Data(kLocal, "5", 5) + Data(kLocal, "6", 6) + Data(kLocal, "9", 9));
    Events();
    EXPECT_EQ(app->data.size(), 7u);
    EXPECT_EQ(session->GetLastRecvSeq(), 9);
}

// Events pushed beyond the limit are queued in order; an ordinary push is refused
// while the queue is at its limit and taken again once there is room.
TEST(SessionEventQueueTest, BeyondTheLimitEventsKeepTheirOrder) {
    CSessionEventQueue q(2);
    SESSION_EVENT2 ev[8];
    uint32_t n = 0;
    EXPECT_TRUE(q.Push(&ev[0], &n));
    EXPECT_TRUE(q.Push(&ev[1], &n));
    EXPECT_EQ(n, 2u);
    EXPECT_FALSE(q.Push(&ev[7]));
    EXPECT_TRUE(q.Push(&ev[2], &n, true));
    EXPECT_TRUE(q.Push(&ev[3], &n, true));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(q.Count(), 4u);
    uint32_t left = 0;
    EXPECT_EQ(q.Pop(&left), &ev[0]);
    EXPECT_EQ(left, 3u);
    EXPECT_FALSE(q.Push(&ev[7]));  // still at the limit
    EXPECT_EQ(q.Pop(), &ev[1]);
    EXPECT_EQ(q.Pop(), &ev[2]);
    EXPECT_TRUE(q.Push(&ev[4]));
    EXPECT_EQ(q.Pop(), &ev[3]);
    EXPECT_EQ(q.Pop(&left), &ev[4]);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(q.Pop(), nullptr);
}

// Bytes already read from a TCP stream are never refused for a full queue: they wait behind
// it in order, and reading the socket pauses until the application catches up.
TEST_F(SessionData, FullQueueTakesTcpDataBeyondItsLimitAndPausesReading) {
    for (uint8_t type : {0, 1}) {
        SCOPED_TRACE(int(type));
        Make(type, true, 0, 2);
        net.Clear();
        std::string stream;
        for (int i = 0; i < 6; ++i) stream += Data(kLocal, std::string(1, char('a' + i)), type == 0 ? i : -1);
        FeedTcp(stream);
        EXPECT_EQ(session->GetState(), SESSION_STATE_CREATED);
        EXPECT_NE(std::find(net.calls.begin(), net.calls.end(), "pause " + std::to_string(kSock)), net.calls.end());
        if (type == 0) {
            EXPECT_EQ(session->GetLastRecvSeq(), 5);
        }
        Events();
        EXPECT_EQ(app->data, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    }
}

TEST_F(SessionData, PacketThatCannotBeStoredIsNotAcknowledged) {
    struct Case {
        const char* name;
        uint8_t security;
        uint32_t queueCapacity;
        std::string second;  // payload of the packet that fails
    } cases[] = {
        {"undecryptable", 2, 1000, std::string(5, 'z')},  // not the 1 + 16k form of the cipher
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(0, true, c.security, c.queueCapacity);
        net.Clear();
        std::string first;
        if (c.security == 2) {
            ISessionSecurity* aes = CSessionSecurityFacroty::CreateSecurity(2);
            uint8_t out[64];
            uint32_t used = 0, produced = 0;
            ASSERT_TRUE(aes->Encrypt(reinterpret_cast<const uint8_t*>("first"), 5, used, out, sizeof(out), produced));
            first.assign(reinterpret_cast<char*>(out), produced);
        } else {
            first = "first";
        }
        FeedTcp(Data(kLocal, first, 0) + Data(kLocal, c.second, 1) + Data(kLocal, "third", 2));
        EXPECT_EQ(session->GetLastRecvSeq(), 0);
        EXPECT_EQ(session->GetState(), SESSION_STATE_DISCONNECTED);
        for (auto& a : net.OfType(SESSION_PACKET_DATA_ACK)) EXPECT_EQ(Be16(a.bytes, 6), 0);
        // The peer comes back and learns where to resume.
        FeedTcp(Rereq(kLocal, 0, c.security, 1, kPeer, 0xFFFF), kSock + 1);
        auto acks = net.OfType(SESSION_PACKET_ACK);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(uint8_t(acks[0].bytes[5]) & 15, 0);
        EXPECT_EQ(Be16(acks[0].bytes, 8), 0);
    }
}

TEST_F(SessionData, HeartbeatsSpeedUpThenDisconnectAfterFifteenSilentSeconds) {
    Make(1, true);
    FakeTimer& hb = timers.Heartbeat();
    FakeTimer& hbAck = timers.HeartbeatAck();
    EXPECT_TRUE(hb.running);
    EXPECT_EQ(hb.interval, 5000u);
    EXPECT_TRUE(timers.Check().running);

    session->OnTimer(hb.id());
    ASSERT_EQ(net.OfType(SESSION_PACKET_HEARTBEAT).size(), 1u);
    EXPECT_EQ(net.OfType(SESSION_PACKET_HEARTBEAT)[0].call, "TCP_SendOOB");
    EXPECT_TRUE(hbAck.running);
    EXPECT_EQ(hbAck.mode, 0u);
    EXPECT_EQ(hbAck.interval, 1000u);

    WBASELIB::TestClock::Advance(1000);
    Fire(hbAck);
    EXPECT_TRUE(session->IsFastHeartbeat());
    EXPECT_EQ(hb.interval, 500u);

    // An answer restores the slow period.
    FeedTcp(Control(SESSION_PACKET_HEARTBEAT_ACK, kLocal));
    EXPECT_FALSE(session->IsFastHeartbeat());
    EXPECT_EQ(hb.interval, 5000u);
    EXPECT_FALSE(hbAck.running);

    // The peer's heartbeat is answered and proves it alive too.
    FeedTcp(Control(SESSION_PACKET_HEARTBEAT, kLocal));
    EXPECT_EQ(net.OfType(SESSION_PACKET_HEARTBEAT_ACK).size(), 1u);

    // Silence: probing every 500 ms, then the transport is declared lost.
    session->OnTimer(hb.id());
    WBASELIB::TestClock::Advance(15000);
    Fire(hbAck);
    EXPECT_EQ(session->GetState(), SESSION_STATE_CREATED);
    session->OnTimer(hb.id());
    WBASELIB::TestClock::Advance(1);
    Fire(hbAck);
    EXPECT_EQ(session->GetState(), SESSION_STATE_DISCONNECTED);
    EXPECT_FALSE(hb.running);
    EXPECT_TRUE(net.Called("tcpclose 300"));
    auto ev = Events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_RECONNECTING), 1);

    // Nobody comes back within the reconnect time-out (T = 60000 gives 20000 for this type).
    EXPECT_EQ(session->GetReconnectTimeout(), 20000u);
    WBASELIB::TestClock::Advance(19999);
    EXPECT_TRUE(session->OnTimer(timers.Check().id()));
    WBASELIB::TestClock::Advance(1);
    EXPECT_FALSE(session->OnTimer(timers.Check().id()));
    EXPECT_EQ(session->GetState(), SESSION_STATE_CLOSED);
    ev = Events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_CLOSED), 1);
}

TEST_F(SessionData, TimeoutsClampAndGiveTheReconnectBudget) {
    struct Case {
        uint8_t type;
        uint32_t set;
        uint32_t timeout;
        uint32_t reconnect;
    } cases[] = {
        {1, 10000, 15000, 10000}, {1, 15001, 15001, 10000}, {1, 60000, 60000, 20000},
        {0, 15000, 15000, 45000}, {0, 60000, 60000, 180000},
    };
    for (const Case& c : cases) {
        Make(c.type, true);
        session->SetSessionTimeout(c.set);
        EXPECT_EQ(session->GetSessionTimeout(), c.timeout) << int(c.type) << " " << c.set;
        EXPECT_EQ(session->GetReconnectTimeout(), c.reconnect) << int(c.type) << " " << c.set;
    }
}

TEST_F(SessionData, AcceptedSessionWithoutDataIsClosedAfterTheTimeout) {
    Make(1, true);
    WBASELIB::TestClock::Advance(59999);
    EXPECT_TRUE(session->OnTimer(timers.Check().id()));
    WBASELIB::TestClock::Advance(1);
    EXPECT_FALSE(session->OnTimer(timers.Check().id()));
    EXPECT_EQ(session->GetState(), SESSION_STATE_CLOSED);
}

TEST_F(SessionData, ReconnectRequestIsCheckedAndOnlyItsTransportTakesOver) {
    struct Case {
        const char* name;
        std::string request;
        bool accepted;
    } cases[] = {
        {"other session type", Rereq(kLocal, 1, 0, 1, kPeer, 0), false},
        {"other security type", Rereq(kLocal, 0, 1, 1, kPeer, 0), false},
        {"other destination", Rereq(kLocal + 1, 0, 0, 1, kPeer, 0), false},
        {"other source", Rereq(kLocal, 0, 0, 1, kPeer + 1, 0), false},
        {"matching", Rereq(kLocal, 0, 0, 1, kPeer, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(0, true);
        net.Clear();
        Events();
        FeedTcp(c.request, kSock + 1);
        auto acks = net.OfType(SESSION_PACKET_ACK);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].socket, kSock + 1);
        EXPECT_EQ(Be16(acks[0].bytes, 2), kPeer);
        EXPECT_EQ(Be16(acks[0].bytes, 6), kLocal);
        EXPECT_EQ(uint8_t(acks[0].bytes[5]) & 15, c.accepted ? 0 : 15);
        EXPECT_EQ(session->GetState(), c.accepted ? SESSION_STATE_DISCONNECTED : SESSION_STATE_CREATED);
        if (!c.accepted) continue;
        auto ev = Events();
        EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_RECONNECTING), 1);
        // Another connection cannot take the session over; the one of the request does.
        FeedTcp(Control(SESSION_PACKET_HEARTBEAT, kLocal), kSock + 2);
        EXPECT_EQ(session->GetState(), SESSION_STATE_DISCONNECTED);
        FeedTcp(Control(SESSION_PACKET_HEARTBEAT, kLocal), kSock + 1);
        EXPECT_EQ(session->GetState(), SESSION_STATE_CREATED);
        EXPECT_EQ(session->GetSocket(), kSock + 1);
        ev = Events();
        EXPECT_EQ(std::count(ev.begin(), ev.end(), SESSION_EVENT_RECONNECTED), 1);
    }
}

TEST_F(SessionData, UdpDatagramsOnlyFromThePeerAndDeliveredWithoutACopy) {
    Make(1, false);
    // A heartbeat from another address is not answered.
    FeedUdp(Control(SESSION_PACKET_HEARTBEAT, kLocal), kRemotePort + 1);
    EXPECT_TRUE(net.OfType(SESSION_PACKET_HEARTBEAT_ACK).empty());
    FeedUdp(Control(SESSION_PACKET_HEARTBEAT, kLocal));
    EXPECT_EQ(net.OfType(SESSION_PACKET_HEARTBEAT_ACK).size(), 1u);

    // Wrong size field, wrong destination, and a foreign source are dropped.
    const std::string payload(100, 'p');
    std::string wrongSize = Data(kLocal, payload);
    wrongSize[1] = char(wrongSize[1] + 1);
    EXPECT_TRUE(FeedUdp(wrongSize));
    EXPECT_TRUE(FeedUdp(Data(kLocal + 1, payload)));
    EXPECT_TRUE(FeedUdp(Data(kLocal, payload), kRemotePort + 1));
    EXPECT_TRUE(Events().empty());

    RecvEvent keep(Data(kLocal, payload), kSock, false, kRemoteIP, kRemotePort);
    EXPECT_FALSE(FeedUdp("", kRemotePort, &keep));  // the event keeps the datagram
    SESSION_EVENT2* e = app->queue.Pop();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nEvent, SESSION_EVENT_DATA);
    EXPECT_EQ(e->dwDataLen, 100u);
    EXPECT_EQ(e->pNetEvent, &keep.ev);
    EXPECT_EQ(e->pData, keep.ev.pData + 5);
    cfg.FreeEvent(e);
    EXPECT_EQ(net.freedEvents, 1);
}

TEST_F(SessionData, GracefulCloseEndsWithTheLastAckAndIsReleased) {
    Make(0, true);
    ASSERT_EQ(Send("one"), S_OK);
    net.sendResult = WNET_ERR_BUFFER_FULL;
    ASSERT_EQ(Send("two"), S_OK);
    EXPECT_FALSE(session->PreClose());
    EXPECT_TRUE(session->IsAppClosed());
    EXPECT_EQ(session->GetSessionInfo(nullptr), E_FAIL);
    EXPECT_EQ(Send("three"), E_FAIL);
    net.sendResult = WNET_OK;
    session->OnTcpSendComplete();
    FeedTcp(DataAck(kLocal, 0));
    EXPECT_EQ(session->GetState(), SESSION_STATE_CREATED);
    FeedTcp(DataAck(kLocal, 1));
    EXPECT_EQ(session->GetState(), SESSION_STATE_CLOSED);
    EXPECT_EQ(net.OfType(SESSION_PACKET_BYE).size(), 1u);
    // Its check still runs and tells the manager to release it.
    EXPECT_TRUE(timers.Check().running);
    EXPECT_FALSE(session->OnTimer(timers.Check().id()));
    EXPECT_TRUE(session->NeedsRelease());
    EXPECT_FALSE(timers.Check().running);
}

TEST_F(SessionData, PreCloseWithNothingUnsentClosesAtOnce) {
    struct Case {
        uint8_t type;
        bool tcp;
        size_t byes;
    } cases[] = {{0, true, 1}, {1, false, 3}};
    for (const Case& c : cases) {
        Make(c.type, c.tcp);
        net.Clear();
        EXPECT_TRUE(session->PreClose());
        EXPECT_EQ(session->GetState(), SESSION_STATE_CLOSED);
        EXPECT_EQ(net.OfType(SESSION_PACKET_BYE).size(), c.byes);
        // An accepted UDP session runs on the listen socket, which stays open.
        EXPECT_EQ(net.Called("udpclose 300"), false);
    }
}

TEST_F(SessionData, BadInputGetsAClearResult) {
    Make(0, true);
    // Payloads that would make a packet of 65536 bytes or more.
    EXPECT_EQ(Send(Payload(65529)), E_INVALIDARG);
    EXPECT_EQ(Send(Payload(65528)), S_OK);
    EXPECT_EQ(session->Send(nullptr, 4), E_INVALIDARG);

    // Parameters of the wrong length or without a value.
    int32_t v = 20000;
    const char* pv = reinterpret_cast<const char*>(&v);
    EXPECT_EQ(session->SetSessionParam(SESSION_PARAM_TIMEOUT, pv, 2), E_INVALIDARG);
    EXPECT_EQ(session->SetSessionParam(SESSION_PARAM_ACK_BUFFER_LIMIT, pv, 8), E_INVALIDARG);
    EXPECT_EQ(session->SetSessionParam(SESSION_PARAM_TIMEOUT, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(session->GetSessionTimeout(), 60000u);
    EXPECT_EQ(session->SetSessionParam(SESSION_PARAM_TIMEOUT, pv, 4), S_OK);
    char out[8];
    int32_t len = 2;
    EXPECT_EQ(session->GetSessionParam(SESSION_PARAM_TIMEOUT, out, &len), E_INVALIDARG);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(session->GetSessionParam(SESSION_PARAM_TIMEOUT, out, &len), S_OK);
    int32_t got;
    std::memcpy(&got, out, 4);
    EXPECT_EQ(got, 20000);
    EXPECT_EQ(session->GetSessionParam(SESSION_PARAM_TIMEOUT, nullptr, &len), E_INVALIDARG);
    // Socket parameters go to the session's socket.
    EXPECT_EQ(session->SetSessionParam(SESSION_PARAM_SEND_BUFFER, pv, 4), S_OK);
    EXPECT_TRUE(net.Called("tcpset 300 8192 20000"));

    // A packet whose size field disagrees with its length breaks the stream.
    IWBuffer* packet = nullptr;
    ASSERT_EQ(layer.pool.get()->Alloc(16, &packet), S_OK);
    std::string bytes = Data(kLocal, "abc", 0);
    bytes[1] = char(bytes[1] + 1);
    packet->SetData(bytes.data(), uint32_t(bytes.size()));
    RecvEvent e(bytes, kSock, true);
    EXPECT_FALSE(session->OnTcpPacket(kLocal, &e.ev, packet, kLocal));
    packet->Release();

    Make(0, true);
    FeedTcp(Header(3, kLocal, SESSION_PACKET_DATA));  // size field below the header
    EXPECT_EQ(session->GetState(), SESSION_STATE_DISCONNECTED);

    // An unknown security type cannot be accepted.
    app = std::make_unique<App>();
    CWSession other;
    other.SetSessionID(kLocal + 1);
    WBASE_NOTIFY none{};
    ASSERT_TRUE(other.Init(&cfg, &app->queue, none, none, none));
    EXPECT_FALSE(other.Accept(kPeer, 3, 0, 3, &app->notify, true, kSock, 0, 0, 0, 0, 1));
    EXPECT_EQ(other.GetState(), SESSION_STATE_CLOSED);
}

}  // namespace
