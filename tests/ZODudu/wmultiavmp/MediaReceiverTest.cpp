// The media receiver on a recording session manager with a fake QoS client and the recording
// device fakes: the header conversions, the render-window feedback, pausing, the reconnect
// state with its connect watchdog, the first-view timings, the screen-share pass-through and
// the device registrations. Events are handed to the receiver on the test's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "peers/fakecomponents/FakeAVComponents.h"
#include "support/FakeConfigCenter.h"
#include "tests/peers/media/RecordingStatsReporter.h"

namespace {

using mediatest::Bytes;
using mediatest::Tlv;
using namespace wmultiavmp;

// Records what the receiver asks of its QoS client.
class QosClientRFake : public avqos_transfer::IAVQosClientR {
public:
    int32_t SetCallback(avqos_transfer::IAVQosMsgCallback* m, avqos_transfer::IAVQosSampleCallback* s) override {
        msg = m;
        sample = s;
        return 0;
    }
    int32_t WriteDataUnit(const uint8_t* d, uint32_t l) override {
        units.emplace_back(d, d + l);
        return 0;
    }
    int32_t WriteQosData(const uint8_t* d, uint32_t l) override {
        qos.emplace_back(d, d + l);
        return 0;
    }
    int32_t GetQosState(avqos_transfer::AVQosState* s) override {
        s->dwRtt = 17;
        return 0;
    }
    int32_t GetProperty(int*, char*, int, char*, int) override { return 0; }
    int32_t SetVideoWndSize(uint16_t w, uint16_t h) override {
        windows.push_back({w, h});
        return 0;
    }
    uint32_t GetStmID() override { return stmId; }
    void SetStmID(uint32_t id) override { stmId = id; }
    void SetNackParam(bool on) override { nack.push_back(on); }
    void ProcessReverseTimestamp(uint32_t t, uint32_t v, const char* id, uint32_t f) override {
        reverse.push_back(std::to_string(t) + " " + std::to_string(v) + " [" + id + "] " + std::to_string(f));
    }
    void OnReverseForceEncodeVideoKeyframe() override { ++keyframes; }
    void OnReverseEncChanged(bool svc) override { encChanged.push_back(svc); }
    void SetStreamText(const char* t) override { streamText = t; }
    void ReportQosInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {}

    avqos_transfer::IAVQosMsgCallback* msg = nullptr;
    avqos_transfer::IAVQosSampleCallback* sample = nullptr;
    std::vector<Bytes> units, qos;
    std::vector<std::pair<uint16_t, uint16_t>> windows;
    std::vector<bool> nack, encChanged;
    std::vector<std::string> reverse;
    std::string streamText;
    uint32_t stmId = 0;
    int keyframes = 0;
};

class TestReceiver : public CMediaReceiver {
public:
    using CMediaReceiver::CMediaReceiver;
    ~TestReceiver() override { Stop(); }
    QosClientRFake* client = nullptr;
    int created = 0, destroyed = 0;
    bool lastSvc = false;

protected:
    avqos_transfer::IAVQosClientR* CreateQosClient(bool svc) override {
        ++created;
        lastSvc = svc;
        client = new QosClientRFake;
        return client;
    }
    void DestroyQosClient(avqos_transfer::IAVQosClientR* c) override {
        ++destroyed;
        EXPECT_EQ(client, c);
        delete static_cast<QosClientRFake*>(c);
        client = nullptr;
    }
};

uint64_t Word(const Bytes& b, unsigned bytes) {
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint64_t(b[i]) << (8 * i);
    return v;
}

// An old audio frame: format code, duration, 32-bit timestamp, then payload bytes.
Bytes OldAudio(uint8_t format, uint8_t duration, uint32_t timestamp, size_t payload) {
    Bytes f = {format, duration, uint8_t(timestamp), uint8_t(timestamp >> 8), uint8_t(timestamp >> 16),
               uint8_t(timestamp >> 24)};
    for (size_t i = 0; i < payload; ++i) f.push_back(uint8_t(0x40 + i));
    return f;
}

// An old video frame of length bytes: type byte, width / 8, height / 8, timestamp, payload.
Bytes OldVideo(uint8_t type, uint8_t width8, uint8_t height8, uint32_t timestamp, size_t length) {
    Bytes f = {type, width8, height8, uint8_t(timestamp), uint8_t(timestamp >> 8), uint8_t(timestamp >> 16),
               uint8_t(timestamp >> 24)};
    while (f.size() < length) f.push_back(uint8_t(f.size() * 7));
    return f;
}

// A V1 video frame with that size and key flag.
Bytes V1Video(uint16_t width, uint16_t height, bool key, size_t length = 40) {
    const uint64_t w = 0x21u | (key ? 0x10u : 0u) | (uint64_t(width / 8) << 8) | (uint64_t(height / 8) << 20);
    Bytes f(length, 0x5A);
    for (int i = 0; i < 8; ++i) f[i] = uint8_t(w >> (8 * i));
    return f;
}

class MediaReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
        fakeav::Reset();
        global.m_pSessionManager = &manager;
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
        global.m_pAudioDevice = static_cast<IAudioDevice*>(Make(CLSID_AudioDevice, IID_IAudioDevice));
        global.m_pVideoRenderManager =
            static_cast<IVideoRenderManager*>(Make(CLSID_VideoRenderManager, IID_IVideoRenderManager));
        global.m_pVncRenderManager = static_cast<IVideoRenderManager*>(Make(CLSID_VNCRenderManager, IID_IVNCRenderManager));
        void* inner = nullptr;
        ASSERT_EQ(S_OK, global.m_pVncRenderManager->QueryInterface(IID_IInnerVncViewRM, &inner));
        global.m_pInnerVncViewRM = static_cast<IInnerVncViewRM*>(inner);
        made.push_back(static_cast<IUnknown*>(global.m_pInnerVncViewRM));
    }
    void TearDown() override {
        for (IUnknown* o : made) o->Release();
        global.ClearAllSyncTime();
        fakeav::Reset();
        WBASELIB::TestClock::Uninstall();
    }
    void* Make(const _GUID& clsid, const _GUID& iid) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, fakeav::CreateAV(clsid, iid, &out));
        made.push_back(static_cast<IUnknown*>(out));
        return out;
    }

    // A receiver of that media type with an open session, logged in unless login is false.
    std::unique_ptr<TestReceiver> Open(uint8_t mediaType, bool tlv = true, SESSIONTYPE type = SESSIONTYPE_1,
                                       bool login = true) {
        auto r = std::make_unique<TestReceiver>(type);
        r->SetGlobalInterface(&global);
        r->SetClientVersion(tlv);
        r->m_mediaType = mediaType;
        r->m_mediaId = "3";
        r->m_srcUserId = "77";
        r->m_renderId = 6;
        r->m_localStmId = 9;
        r->SetStreamServerInfo("4242", "token", "client", "", false);
        r->SetDataSink(&sink, 1);
        const char* links[] = {"TCP:127.0.0.1:1", "UDP:127.0.0.1:1", "KCP:127.0.0.1:1"};
        EXPECT_TRUE(r->CreateSession(1, links[type], 0, WBASE_NOTIFY{}));
        EXPECT_TRUE(r->StartRecv(31, 5));
        r->OnSessionCreated(r->GetSessionID());
        if (login) Reply(*r, 0);
        return r;
    }
    void Reply(TestReceiver& r, uint8_t result) {
        Bytes m = r.GetClientVersion() ? Tlv(SS_MSG_RECV_LOGIN_REP, {{SS_TAG_RESULT, {result}}})
                                       : Bytes{V0_MSG_RECV_LOGIN_REP, result, 0, 0, 0, 0};
        r.OnSessionData(m.data(), uint32_t(m.size()), r.GetSessionID());
    }
    static std::vector<std::string> Calls(const char* kind, const std::string& prefix = "") {
        return fakeav::Calls(kind, 0, prefix);
    }
    // The calls of a kind from the mark-th on.
    static std::vector<std::string> Since(const char* kind, size_t mark) {
        const std::vector<std::string> all = fakeav::Calls(kind, 0);
        return std::vector<std::string>(all.begin() + std::min(mark, all.size()), all.end());
    }
    void Window(int32_t l, int32_t t, int32_t r, int32_t b) {
        fakeav::Locked([&](fakeav::Settings& s) {
            s.video.renderWin[0] = l;
            s.video.renderWin[1] = t;
            s.video.renderWin[2] = r;
            s.video.renderWin[3] = b;
        });
    }

    mediatest::SessionManagerFake manager;
    mediatest::ZbpAvFake zbpAv;
    mediatest::DataSinkFake sink;
    zmtest::FakeConfigCenter config;
    CGlobalInterface global;
    std::vector<IUnknown*> made;
};

TEST_F(MediaReceiverTest, OldAudioHeadersBecomeV1InPlaceAndAreRestored) {
    struct Case {
        uint8_t format, duration;
        uint8_t codec, index;
    } cases[] = {
        {5, 20, 2, 1}, {5, 40, 2, 2}, {5, 30, 2, 2}, {4, 10, 2, 0}, {7, 60, 2, 3}, {1, 20, 1, 1},
        {0, 20, 15, 1}, {2, 20, 15, 1}, {3, 20, 15, 1}, {8, 20, 3, 1}, {11, 20, 3, 1}, {12, 20, 15, 1}, {15, 20, 15, 1},
    };
    auto r = Open(MEDIA_TYPE_AUDIO);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << int(c.format) << " duration " << int(c.duration));
        sink.units.clear();
        const uint32_t ts = 0xF1234567;  // 27 bits are kept
        const Bytes frame = OldAudio(c.format, c.duration, ts, 20);
        Bytes buffer = frame;
        r->OnAudioSample(buffer.data(), uint32_t(buffer.size()), "", "");
        EXPECT_EQ(frame, buffer) << "the client's bytes are put back";
        ASSERT_EQ(1u, sink.units.size());
        const Bytes& out = sink.units[0].bytes;
        ASSERT_EQ(frame.size(), out.size());
        const uint64_t w = Word(out, 6);
        EXPECT_EQ(c.codec, w & 0xF);
        EXPECT_EQ(1u, (w >> 6) & 1) << "the V1 flag";
        EXPECT_EQ(ts & ((1u << 27) - 1), uint32_t(w >> 16) & ((1u << 27) - 1));
        EXPECT_EQ(c.index, (w >> 43) & 3);
        EXPECT_EQ(0u, (w >> 45) & 7) << "no extension bytes";
        EXPECT_TRUE(std::equal(frame.begin() + 6, frame.end(), out.begin() + 6));
    }
    EXPECT_EQ(size_t(std::size(cases)), Calls("AudioDevice", "WriteSource 6 26").size());

    // A V1 frame (byte 0 above 15) goes on unchanged; one under 7 bytes is dropped.
    sink.units.clear();
    Bytes v1 = {0x42, 0, 0, 0, 0x08, 0, 9, 9};
    EXPECT_EQ(S_OK, r->WriteAudioFrame(v1.data(), uint32_t(v1.size())));
    Bytes shortFrame = {0x42, 0, 0, 0, 0, 0};
    EXPECT_EQ(S_FALSE, r->WriteAudioFrame(shortFrame.data(), uint32_t(shortFrame.size())));
    ASSERT_EQ(1u, sink.units.size());
    EXPECT_EQ(v1, sink.units[0].bytes);
}

TEST_F(MediaReceiverTest, OldVideoFramesAreRebuiltWithAnEightByteHeader) {
    auto r = Open(MEDIA_TYPE_VIDEO);
    const Bytes frame = OldVideo(0x12, 160, 90, 0xFABCDEF1, 1000);
    EXPECT_EQ(S_OK, r->WriteVideoFrame(frame.data(), uint32_t(frame.size())));
    ASSERT_EQ(1u, sink.units.size());
    const Bytes& out = sink.units[0].bytes;
    ASSERT_EQ(1001u, out.size());
    const uint64_t w = Word(out, 8);
    EXPECT_EQ(0x12u, w & 0x1F);
    EXPECT_EQ(0u, (w >> 5) & 7);
    EXPECT_EQ(160u, (w >> 8) & 0xFFF);
    EXPECT_EQ(90u, (w >> 20) & 0xFFF);
    EXPECT_EQ(0xFABCDEF1u & ((1u << 27) - 1), uint32_t(w >> 32) & ((1u << 27) - 1));
    EXPECT_EQ(0u, w >> 59) << "no extension count";
    EXPECT_TRUE(std::equal(frame.begin() + 7, frame.end(), out.begin() + 8));
    EXPECT_EQ((std::vector<std::string>{"Write 6 1001"}), Calls("VideoRenderManager", "Write "));

    // A V1 frame goes as it is; anything under 8 bytes is refused and goes nowhere.
    const Bytes v1 = V1Video(640, 360, false);
    EXPECT_EQ(S_OK, r->WriteVideoFrame(v1.data(), uint32_t(v1.size())));
    EXPECT_EQ(v1, sink.units.back().bytes);
    for (size_t length : {0, 1, 7}) {
        const Bytes tiny = OldVideo(1, 1, 1, 1, 7);
        EXPECT_EQ(E_FAIL, r->WriteVideoFrame(tiny.data(), uint32_t(length))) << length;
    }
    EXPECT_EQ(2u, sink.units.size());
}

TEST_F(MediaReceiverTest, VideoStreamReportsFollowTheFrameOrTheReverseEncoderSize) {
    auto r = Open(MEDIA_TYPE_VIDEO);
    for (const Bytes& f : {V1Video(640, 360, true), V1Video(640, 360, false), V1Video(1280, 720, false)})
        r->WriteVideoFrame(f.data(), uint32_t(f.size()));
    r->OnReverseVideoEncChanged(320, 180, true);
    const Bytes f = V1Video(1280, 720, false);
    r->WriteVideoFrame(f.data(), uint32_t(f.size()));
    using E = mediatest::ZbpAvFake::StreamEvent;
    EXPECT_EQ((std::vector<E>{{"4242", 640, 360, 1, 0}, {"4242", 1280, 720, 1, 1}, {"4242", 320, 180, 1, 1}}),
              zbpAv.events);
    EXPECT_EQ(std::vector<bool>{true}, r->client->encChanged);

    // The V0 form reports nothing.
    zbpAv.events.clear();
    auto v0 = Open(MEDIA_TYPE_VIDEO, false);
    v0->WriteVideoFrame(f.data(), uint32_t(f.size()));
    EXPECT_TRUE(zbpAv.events.empty());
}

TEST_F(MediaReceiverTest, TheRenderWindowIsReportedInRangeAtMostEvery500MsAndAgainAfter5s) {
    auto r = Open(MEDIA_TYPE_VIDEO);
    const Bytes f = V1Video(640, 360, false);
    auto frameAfter = [&](uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        r->WriteVideoFrame(f.data(), uint32_t(f.size()));
    };
    using Size = std::pair<uint16_t, uint16_t>;
    Window(100, 50, 4196, 2210);  // 4096 x 2160
    frameAfter(0);
    EXPECT_EQ((std::vector<Size>{{4095, 2159}}), r->client->windows);
    Window(0, 0, 800, 600);
    frameAfter(499);
    EXPECT_EQ(1u, Calls("VideoRenderManager", "GetRenderWinPos").size()) << "read at most every 500 ms";
    frameAfter(1);
    EXPECT_EQ((std::vector<Size>{{4095, 2159}, {800, 600}}), r->client->windows);
    // Out of range: not given, and the check time moves on all the same.
    struct Case {
        int32_t w, h;
        bool given;
    } cases[] = {{50, 50, false}, {59, 600, false}, {800, 7681, false}, {800, 0, false},
                 {60, 60, true},  {7680, 7680, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        const size_t before = r->client->windows.size();
        Window(0, 0, c.w, c.h);
        frameAfter(500);
        EXPECT_EQ(before + (c.given ? 1 : 0), r->client->windows.size());
        if (c.given) EXPECT_EQ(Size(uint16_t(c.w), uint16_t(c.h)), r->client->windows.back());
    }
    // An unchanged size goes again once 5000 ms passed since it was last given.
    const size_t given = r->client->windows.size();
    for (int i = 0; i < 9; ++i) frameAfter(500);  // 4500 ms
    frameAfter(499);
    EXPECT_EQ(given, r->client->windows.size());
    frameAfter(1);
    EXPECT_EQ(given + 1, r->client->windows.size());
    EXPECT_EQ(Size(7680, 7680), r->client->windows.back());
}

TEST_F(MediaReceiverTest, TheConnectWatchdogFailsAStartWithoutASessionAfter30s) {
    TestReceiver r(SESSIONTYPE_1);
    r.SetGlobalInterface(&global);
    r.OnStartConnect();
    r.Start(1, "UDP:127.0.0.1:1", 0);  // its base start stops first: the connect stays watched
    EXPECT_EQ(1, r.GetReconnectState());
    WBASELIB::TestClock::Advance(30000);
    r.OnOneSecondRecvConnectCheck();
    EXPECT_EQ(1, r.GetReconnectState()) << "30000 ms is not more than 30000";
    EXPECT_FALSE(r.NeedReconnect());
    WBASELIB::TestClock::Advance(1);
    r.OnOneSecondRecvConnectCheck();
    EXPECT_EQ(3, r.GetReconnectState());
    EXPECT_TRUE(r.NeedReconnect());

    // A session that was asked for but never opened (no creation event) fails the same way.
    auto pending = std::make_unique<TestReceiver>(SESSIONTYPE_1);
    pending->SetGlobalInterface(&global);
    pending->OnStartConnect();
    ASSERT_TRUE(pending->CreateSession(1, "UDP:127.0.0.1:1", 0, WBASE_NOTIFY{}));
    WBASELIB::TestClock::Advance(30001);
    pending->OnOneSecondRecvConnectCheck();
    EXPECT_EQ(3, pending->GetReconnectState());

    // A session that opened, or a cancelled connect, is not failed by the watchdog.
    auto open = Open(MEDIA_TYPE_VIDEO, true, SESSIONTYPE_1, false);
    open->OnStartConnect();
    open->OnSessionCreated(open->GetSessionID());
    WBASELIB::TestClock::Advance(40000);
    open->OnOneSecondRecvConnectCheck();
    EXPECT_EQ(1, open->GetReconnectState());
    TestReceiver cancelled(SESSIONTYPE_1);
    cancelled.OnStartConnect();
    cancelled.OnConnectCancel();
    WBASELIB::TestClock::Advance(40000);
    cancelled.OnOneSecondRecvConnectCheck();
    EXPECT_EQ(0, cancelled.GetReconnectState());
}

TEST_F(MediaReceiverTest, AClosedSessionAsksForReconnectionExceptForAScreenShareOnceConnected) {
    struct Case {
        uint8_t mediaType;
        bool needs;
    } cases[] = {{MEDIA_TYPE_VIDEO, true}, {MEDIA_TYPE_AUDIO, true}, {MEDIA_TYPE_SCREEN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mediaType));
        auto r = Open(c.mediaType, true, SESSIONTYPE_1, false);
        r->OnStartConnect();
        Reply(*r, 0);
        EXPECT_EQ(2, r->GetReconnectState());
        r->OnSessionReconnected(r->GetSessionID());
        r->OnSessionClosed(r->GetSessionID());
        EXPECT_EQ(3, r->GetReconnectState());
        EXPECT_EQ(c.needs, r->NeedReconnect());
    }
    // The screen-share view hears of the session coming back and closing.
    EXPECT_EQ((std::vector<std::string>{"NotifySessionEvent 6 4102", "NotifySessionEvent 6 4099"}),
              Calls("VNCRenderManager", "NotifySessionEvent"));

    // A refused login closes the session and leaves the reconnect state as it was.
    auto refused = Open(MEDIA_TYPE_VIDEO, true, SESSIONTYPE_1, false);
    refused->OnStartConnect();
    manager.closed.clear();
    const uint16_t id = refused->GetSessionID();
    Reply(*refused, 3);
    EXPECT_EQ(std::vector<uint16_t>{id}, manager.closed);
    EXPECT_EQ(1, refused->GetReconnectState());
    EXPECT_EQ(0, refused->created);
    // Its session is gone: the connect watchdog fails it, and the stream is asked for anew.
    WBASELIB::TestClock::Advance(30001);
    refused->OnOneSecondRecvConnectCheck();
    EXPECT_EQ(3, refused->GetReconnectState());
    EXPECT_TRUE(refused->NeedReconnect());
}

TEST_F(MediaReceiverTest, PausingReportsTheStreamStoppedAndBothWaysAskForAKeyFrame) {
    auto r = Open(MEDIA_TYPE_VIDEO);
    const Bytes f = V1Video(640, 360, false);
    r->WriteVideoFrame(f.data(), uint32_t(f.size()));
    r->SetUserPaused(true);
    r->SetUserPaused(true);
    EXPECT_TRUE(r->IsUserPaused());
    r->WriteVideoFrame(f.data(), uint32_t(f.size()));
    r->SetUserPaused(false);
    using E = mediatest::ZbpAvFake::StreamEvent;
    EXPECT_EQ((std::vector<E>{{"4242", 640, 360, 1, 0}, {"4242", 640, 360, 1, 2}}), zbpAv.events);
    EXPECT_EQ(3, r->client->keyframes);
    // Resumed, the stream is reported again.
    r->WriteVideoFrame(f.data(), uint32_t(f.size()));
    EXPECT_EQ((E{"4242", 640, 360, 1, 0}), zbpAv.events.back());
}

TEST_F(MediaReceiverTest, FirstViewRecordsReachTheStatisticsService) {
    zmpeer::RecordingStatsReporter mds;
    auto tick = [](uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        return WBASELIB::timeGetTime();
    };
    // Video: start, session, first data (once), first key frame, first presented picture.
    TestReceiver r(SESSIONTYPE_1);
    r.SetGlobalInterface(&global);
    r.SetStreamServerInfo("4242", "token", "client", "", false);
    r.m_mediaType = MEDIA_TYPE_VIDEO;
    r.SetFirstViewPending(true);
    FirstViewRecord expected;
    expected.start = tick(10);
    r.Start(1, "UDP:127.0.0.1:1", 0);  // the start time is taken whether the session opens or not
    r.Stop();
    ASSERT_TRUE(r.CreateSession(1, "UDP:127.0.0.1:1", 0, WBASE_NOTIFY{}));
    expected.sessionCreated = tick(10);
    r.OnSessionCreated(r.GetSessionID());
    expected.firstData = tick(10);
    Bytes reply = Tlv(SS_MSG_RECV_LOGIN_REP, {{SS_TAG_RESULT, {0}}});
    r.OnSessionData(reply.data(), uint32_t(reply.size()), r.GetSessionID());
    tick(10);
    r.OnSessionData(reply.data(), uint32_t(reply.size()), r.GetSessionID());
    const Bytes delta = V1Video(640, 360, false), key = V1Video(640, 360, true);
    r.WriteVideoFrame(delta.data(), uint32_t(delta.size()));
    expected.firstMedia = tick(10);
    r.WriteVideoFrame(key.data(), uint32_t(key.size()));
    tick(10);
    EXPECT_EQ(S_OK, r.OnEventCb(COMMON_EVENT_FIRST_DECODED, 1, 0));
    EXPECT_EQ(S_OK, r.OnEventCb(COMMON_EVENT_FIRST_PRESENTED, 0, 0)) << "flag not set: nothing";
    expected.firstRender = tick(10);
    EXPECT_EQ(S_OK, r.OnEventCb(COMMON_EVENT_FIRST_PRESENTED, 1, 0));
    EXPECT_EQ(E_INVALIDARG, r.OnEventCb(CommmonEventType(2), 1, 0));
    r.OnEventCb(COMMON_EVENT_FIRST_PRESENTED, 1, 0);  // no longer pending: no second record

    // Audio: finished at its first data unit.
    auto a = Open(MEDIA_TYPE_AUDIO);
    a->SetFirstViewPending(true);
    FirstViewRecord audio;
    audio.firstMedia = tick(10);
    const Bytes unit = {1, 0, 0, 0, 0};
    a->OnNetAVData(unit.data(), uint32_t(unit.size()));
    a->OnNetAVData(unit.data(), uint32_t(unit.size()));

    r.GetFirstViewStats(&mds);
    a->GetFirstViewStats(&mds);
    auto times = [](const FirstViewRecord& f) {
        return std::array<uint32_t, 5>{f.start, f.sessionCreated, f.firstData, f.firstMedia, f.firstRender};
    };
    EXPECT_EQ((std::vector<std::string>{"4242/2", "4242/1"}), mds.firstViews);
    EXPECT_EQ((std::vector<std::array<uint32_t, 5>>{times(expected), times(audio)}), mds.firstViewTimes);
    r.GetFirstViewStats(&mds);
    EXPECT_EQ(2u, mds.firstViewTimes.size()) << "handed over once";
}

TEST_F(MediaReceiverTest, TheLoginMakesTheQosClientAndRegistersWithTheRenderer) {
    struct Case {
        SESSIONTYPE type;
        bool svcKey, headerKey;
        bool svc;
        std::vector<bool> nack;
    } cases[] = {
        {SESSIONTYPE_1, true, true, true, {}},
        {SESSIONTYPE_0, true, false, false, {false}},
        {SESSIONTYPE_2, false, true, false, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const size_t mark = Calls("VideoRenderManager").size();
        config.bools["avcore.video.svcdec"] = c.svcKey;
        config.bools["avcore.trans.videoheader.v1"] = c.headerKey;
        auto r = Open(MEDIA_TYPE_VIDEO, true, c.type);
        ASSERT_NE(nullptr, r->client);
        EXPECT_EQ(c.svc, r->lastSvc);
        EXPECT_EQ(c.nack, r->client->nack);
        EXPECT_EQ(9u, r->client->stmId);
        EXPECT_EQ("3", r->client->streamText);
        EXPECT_EQ(r.get(), static_cast<CMediaReceiver*>(
                               dynamic_cast<CMediaReceiver*>(r->client->sample)));
        Reply(*r, 0);
        EXPECT_EQ(1, r->created) << "one client per start";
        EXPECT_EQ((std::vector<std::string>{"SetSyncTime 6 clock", "SetReversedDataCallback 6 callback",
                                            "AddCommonDataSink 6 sink", "AddCommonDataSink 6 sink"}),
                  Since("VideoRenderManager", mark));
        const size_t stopMark = Calls("VideoRenderManager").size();
        r->Stop();
        EXPECT_EQ(1, r->destroyed);
        EXPECT_EQ((std::vector<std::string>{"SetSyncTime 6 none", "SetReversedDataCallback 6 none",
                                            "RemoveCommonDataSink 6"}),
                  Since("VideoRenderManager", stopMark));
    }
    // A video receiver asks for 2 MiB receive buffers.
    EXPECT_NE(manager.params.end(), std::find(manager.params.begin(), manager.params.end(),
                                              std::pair<int32_t, int32_t>{SESSION_PARAM_SO_RCVBUF, 2097152}));
    EXPECT_NE(manager.params.end(), std::find(manager.params.begin(), manager.params.end(),
                                              std::pair<int32_t, int32_t>{SESSION_PARAM_RECV_BUFFER, 2097152}));

    // Audio registers its clock and callback with the audio device, and clears them at Stop.
    auto a = Open(MEDIA_TYPE_AUDIO);
    a->Stop();
    EXPECT_EQ((std::vector<std::string>{"SetSyncTime 6 clock", "SetReversedDataCallback 6 callback",
                                        "SetSyncTime 6 none", "SetReversedDataCallback 6 none"}),
              Calls("AudioDevice"));
}

TEST_F(MediaReceiverTest, DataAndQosPayloadsTakeTheirWaysByMediaTypeAndForm) {
    auto v = Open(MEDIA_TYPE_VIDEO);
    const Bytes unit = {0x11, 0, 1, 0, 9, 9};
    const Bytes qos = {0x02, 1, 2, 3};
    v->OnNetAVData(unit.data(), uint32_t(unit.size()));
    v->OnNetQosData(qos.data(), uint32_t(qos.size()));
    EXPECT_EQ(std::vector<Bytes>{unit}, v->client->units);
    EXPECT_EQ(std::vector<Bytes>{qos}, v->client->qos);
    // The client's QoS payloads go out in the session's form while logged in.
    auto v0 = Open(MEDIA_TYPE_AUDIO, false);
    auto out = Open(MEDIA_TYPE_VIDEO, true, SESSIONTYPE_1, false);
    manager.Clear();
    v->OnQosData(qos.data(), uint32_t(qos.size()), "", "");
    v0->OnQosData(qos.data(), uint32_t(qos.size()), "", "");
    out->OnQosData(qos.data(), uint32_t(qos.size()), "", "");
    std::vector<std::pair<uint16_t, Bytes>> sent;
    for (auto& m : manager.Messages()) sent.push_back({m.session, m.bytes});
    ASSERT_EQ(2u, sent.size()) << "not before the login";
    EXPECT_EQ(v->GetSessionID(), sent[0].first);
    EXPECT_EQ(Tlv(SS_MSG_QOS_DATA, {{SS_TAG_QOS_DATA, qos}}), sent[0].second);
    EXPECT_EQ(v0->GetSessionID(), sent[1].first);
    EXPECT_EQ((Bytes{V0_MSG_QOS_DATA, 0x02, 1, 2, 3}), sent[1].second);

    // Screen share: data to the screen-share renderer, its replies back as VNC data, no QoS.
    auto s = Open(MEDIA_TYPE_SCREEN);
    EXPECT_EQ(0, s->created);
    manager.Clear();
    s->OnNetAVData(unit.data(), uint32_t(unit.size()));
    Bytes reply = {1, 2, 3};
    EXPECT_EQ(S_OK, s->OnCommonData(0, reply.data(), uint32_t(reply.size())));
    s->OnQosData(qos.data(), uint32_t(qos.size()), "", "");
    EXPECT_EQ((std::vector<std::string>{"AddCommonDataSink 6 sink", "Write 6 6"}),
              Calls("VNCRenderManager", "")) ;
    ASSERT_EQ(1u, manager.Messages().size());
    EXPECT_EQ(Tlv(SS_MSG_VNC_DATA, {{SS_TAG_VNC_DATA, reply}}), manager.Messages()[0].bytes);
    // Other receivers ignore renderer data.
    EXPECT_EQ(S_OK, v->OnCommonData(0, reply.data(), uint32_t(reply.size())));
    EXPECT_EQ(1u, manager.Messages().size());
}

TEST_F(MediaReceiverTest, LoginsAndReverseNoticesReachTheirPlaces) {
    // The login of each form: the stream's identity, or the V0 channel and check code.
    auto tlv = Open(MEDIA_TYPE_VIDEO, true, SESSIONTYPE_1, false);
    auto v0 = Open(MEDIA_TYPE_VIDEO, false, SESSIONTYPE_1, false);
    bool tlvLogin = false, v0Login = false;
    for (auto& m : manager.Messages()) {
        if (m.session == tlv->GetSessionID() && m.bytes[0] == SS_TAG_MSG_TYPE) tlvLogin = true;
        if (m.session == v0->GetSessionID())
            v0Login = m.bytes == Bytes{V0_MSG_RECV_LOGIN_REQ, 0, 0, 0, 0, 31, 0, 0, 0, 5};
    }
    EXPECT_TRUE(tlvLogin);
    EXPECT_TRUE(v0Login);

    auto r = Open(MEDIA_TYPE_VIDEO);
    EXPECT_EQ(S_OK, r->OnReverseTimestamp(1000, 40, -1));
    EXPECT_EQ(S_OK, r->OnReverseForceEncodeVideoKeyframe());
    EXPECT_EQ((std::vector<std::string>{"1000 40 [] 4294967295"}), r->client->reverse);
    EXPECT_EQ(1, r->client->keyframes);
    avqos_transfer::AVQosState state;
    EXPECT_TRUE(r->GetQosState(&state));
    EXPECT_EQ(17u, state.dwRtt);
    r->Stop();
    EXPECT_FALSE(r->GetQosState(&state));
    EXPECT_EQ(0u, state.dwRtt);
    EXPECT_EQ(S_OK, r->OnReverseTimestamp(1, 2, 3)) << "without a client: nothing";
}

TEST_F(MediaReceiverTest, MissingDevicesAndAMissingGlobalInterfaceAreSkipped) {
    TestReceiver lone(SESSIONTYPE_1);
    EXPECT_FALSE(lone.StartRecv(1, 1));
    lone.Stop();

    global.m_pAudioDevice = nullptr;
    global.m_pVideoRenderManager = nullptr;
    global.m_pVncRenderManager = nullptr;
    global.m_pInnerVncViewRM = nullptr;
    for (uint8_t type : {MEDIA_TYPE_AUDIO, MEDIA_TYPE_VIDEO, MEDIA_TYPE_SCREEN}) {
        SCOPED_TRACE(int(type));
        sink.units.clear();
        auto r = Open(type);
        const Bytes audio = OldAudio(5, 20, 1, 10);
        const Bytes video = OldVideo(0x10, 80, 45, 1, 100);
        const Bytes unit = {0x11, 0, 1, 0, 9, 9};
        Window(0, 0, 640, 360);
        EXPECT_EQ(S_OK, r->WriteAudioFrame(audio.data(), uint32_t(audio.size())));
        EXPECT_EQ(S_OK, r->WriteVideoFrame(video.data(), uint32_t(video.size())));
        r->OnNetAVData(unit.data(), uint32_t(unit.size()));
        r->OnSessionClosed(r->GetSessionID());
        EXPECT_EQ(2u, sink.units.size()) << "the data sink still gets the frames";
        r->Stop();
    }
}

}  // namespace
