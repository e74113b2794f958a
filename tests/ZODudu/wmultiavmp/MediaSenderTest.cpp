// The media sender on a recording session manager with a fake QoS client and fake encoder
// sources: pacing, the network-change rules, the header rewrites, stream reports, the login's
// effects and the capture gating. Events are handed to the sender on the test's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/base/WTime.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "support/FakeConfigCenter.h"
#include "tests/peers/media/RecordingStatsReporter.h"

namespace {

using mediatest::Bytes;
using mediatest::Tlv;
using namespace wmultiavmp;
using avqos_transfer::AVQosCfgMsg;
using avqos_transfer::AVQosEncoderInfoMsg;

// Records what the sender asks of its QoS client.
class QosClientFake : public avqos_transfer::IAVQosClientS {
public:
    struct Sample {
        Bytes bytes;
        uint32_t duration;
        bool key;
    };
    int32_t SetCallback(avqos_transfer::IAVQosMsgCallback* m, avqos_transfer::IAVQosStateCallback* s) override {
        msg = m;
        state = s;
        return 0;
    }
    int32_t WriteAudioSample(const uint8_t* d, uint32_t l, uint32_t duration) override {
        samples.push_back({Bytes(d, d + l), duration, false});
        return 0;
    }
    int32_t WriteVideoSample(const uint8_t* d, uint32_t l, bool key) override {
        samples.push_back({Bytes(d, d + l), 0, key});
        return 0;
    }
    int32_t WriteQosData(const uint8_t* d, uint32_t l, const char*, const char*) override {
        qos.emplace_back(d, d + l);
        return 0;
    }
    int32_t GetQosState(avqos_transfer::AVQosState*) override { return 0; }
    int32_t SetFEC(bool autoFec, int kk, int rr) override {
        fec.push_back({autoFec, kk, rr});
        return 0;
    }
    uint32_t GetStmID() override { return stmId; }
    void SetStmID(uint32_t id) override { stmId = id; }
    void SetNackParam(bool on) override { nack.push_back(on); }
    uint8_t GetMediaType() override { return 0; }
    uint32_t GetSendBitrate() override { return 0; }
    bool SendCfgMsg(const AVQosCfgMsg* c) override {
        cfg.push_back(*c);
        return true;
    }
    bool SendEncoderInfoMsg(const AVQosEncoderInfoMsg* i) override {
        infos.push_back(*i);
        return true;
    }
    void SetStreamText(const char* t) override { streamText = t; }
    void GetFecParam(int* kk, int* rr) override {
        *kk = k;
        *rr = r;
    }
    void SetPeerText(const char* t) override { peerText = t; }
    void ReportQosInfo(uint32_t*, uint32_t*, uint32_t*) override {}

    struct Fec {
        bool autoFec;
        int k, r;
        bool operator==(const Fec&) const = default;
    };
    avqos_transfer::IAVQosMsgCallback* msg = nullptr;
    avqos_transfer::IAVQosStateCallback* state = nullptr;
    std::vector<Sample> samples;
    std::vector<Bytes> qos;
    std::vector<Fec> fec;
    std::vector<bool> nack;
    std::vector<AVQosCfgMsg> cfg;
    std::vector<AVQosEncoderInfoMsg> infos;
    std::string streamText, peerText;
    uint32_t stmId = 0;
    int k = 4, r = 1;
};

class TestSender : public CMediaSender {
public:
    using CMediaSender::CMediaSender;
    ~TestSender() override { Stop(); }
    QosClientFake* client = nullptr;
    int created = 0, destroyed = 0;

protected:
    avqos_transfer::IAVQosClientS* CreateQosClient() override {
        ++created;
        client = new QosClientFake;
        return client;
    }
    void DestroyQosClient(avqos_transfer::IAVQosClientS* c) override {
        ++destroyed;
        EXPECT_EQ(client, c);
        delete static_cast<QosClientFake*>(c);
        client = nullptr;
    }
};

class MediaSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        CAVAutoAdjustParam::InitParam();
        global.m_pSessionManager = &manager;
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
        config.bools["avcore.trans.qos.bwadp"] = true;
        config.bools["avcore.trans.qos.bwest"] = true;
    }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }

    // A sender of that media type, created and logged in (unless login is false).
    std::unique_ptr<TestSender> Open(uint8_t mediaType, bool tlv = true, SESSIONTYPE type = SESSIONTYPE_1,
                                     bool login = true, const char* mediaId = "1") {
        auto s = std::make_unique<TestSender>(type);
        s->SetGlobalInterface(&global);
        s->SetClientVersion(tlv);
        s->m_mediaType = mediaType;
        s->m_mediaId = mediaId;
        s->m_localStmId = 9;
        s->m_channelCheckCode = 5;
        s->SetStreamServerInfo("4242", "token", "client", "", true);
        if (mediaType == MEDIA_TYPE_AUDIO) s->InitAudio(&audio);
        else s->InitVideo(&video);
        const char* links[] = {"TCP:127.0.0.1:1", "UDP:127.0.0.1:1", "KCP:127.0.0.1:1"};
        EXPECT_TRUE(s->CreateSession(1, links[type], 0, WBASE_NOTIFY{}));
        s->OnSessionCreated(s->GetSessionID());
        if (login) Reply(*s, 0);
        return s;
    }
    void Reply(TestSender& s, uint8_t result) {
        Bytes m = s.GetClientVersion() ? Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {result}}})
                                       : Bytes{17, result, 0, 0, 0, 0};
        s.OnSessionData(m.data(), uint32_t(m.size()), s.GetSessionID());
    }
    // The AV data units the sender wrote (TLV form).
    std::vector<Bytes> SentUnits() {
        std::vector<Bytes> units;
        avqos_transfer::CTlvPacket p;
        for (auto& m : manager.Messages()) {
            uint8_t type = 0;
            const uint8_t* d = nullptr;
            uint32_t l = 0;
            if (p.Parse(m.bytes.data(), uint32_t(m.bytes.size())) && SSProtocol::GetMsgType(p, type) &&
                type == SS_MSG_AV_DATA && SSProtocol::GetAVData(p, d, l))
                units.emplace_back(d, d + l);
        }
        return units;
    }

    mediatest::SessionManagerFake manager;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    CGlobalInterface global;
    fakeav::FakeVideoEncSource video;
    fakeav::FakeAudioEncSource audio;
};

TEST_F(MediaSenderTest, TheEstimatedBitrateSetsThePacing) {
    struct Case {
        uint32_t estimate;
        bool congestion;
        uint32_t interval, wait;
    } cases[] = {
        {9968, false, 20, 50}, {9967, true, 20, 3}, {216, true, 200, 3}, {217, true, 200, 3}, {400, true, 115, 3},
    };
    TestSender s(SESSIONTYPE_1);
    EXPECT_FALSE(s.IsCongestionMode());
    EXPECT_EQ(MEDIASENDER_NO_ESTIMATE_KBPS, s.GetEstimatedBitrate());
    for (auto& c : cases) {
        SCOPED_TRACE(c.estimate);
        s.OnRecvEstimatedBitrate(c.estimate);
        EXPECT_EQ(c.estimate + 32, s.GetEstimatedBitrate());
        EXPECT_EQ(c.congestion, s.IsCongestionMode());
        EXPECT_EQ(c.interval, s.GetCheckInterval());
        EXPECT_EQ(c.wait, s.GetOwnThreadWait());
    }
}

TEST_F(MediaSenderTest, ThePacedQueueSendsItsBudgetPerTick) {
    EXPECT_EQ(1000u, CMediaSender::PacingBudget(10, 100, 50));
    EXPECT_EQ(625u, CMediaSender::PacingBudget(1, 100, 50)) << "at least one times the bitrate";

    auto s = Open(MEDIA_TYPE_VIDEO);
    s->OnRecvEstimatedBitrate(68);  // 100 kbit/s: congestion mode, window starts now
    manager.Clear();
    Bytes unit(200, 0xAB);
    for (uint16_t i = 0; i < 10; ++i) {
        unit[2] = uint8_t(i);
        s->OnDataUnit(2, unit.data(), uint32_t(unit.size()), "", "");
    }
    EXPECT_EQ(10u, s->QueuedUnits());
    EXPECT_TRUE(SentUnits().empty());
    WBASELIB::TestClock::Advance(50);
    s->SendMsgData();
    auto sent = SentUnits();
    ASSERT_EQ(5u, sent.size()) << "1000 bytes of 200-byte units";
    for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(i, sent[i][2]) << "in order";
    EXPECT_EQ(5u, s->QueuedUnits());

    // A unit longer than a queue buffer (data units may reach 1399 bytes) goes at once.
    manager.Clear();
    Bytes longUnit(1300, 0xCD);
    s->OnDataUnit(2, longUnit.data(), uint32_t(longUnit.size()), "", "");
    ASSERT_EQ(1u, SentUnits().size());
    EXPECT_EQ(longUnit, SentUnits()[0]);
    EXPECT_EQ(5u, s->QueuedUnits());

    // A full queue drops what comes; Stop gives every buffer back.
    for (uint32_t i = 0; i < MEDIASENDER_QUEUE_UNITS; ++i) s->OnDataUnit(2, unit.data(), 200, "", "");
    EXPECT_EQ(MEDIASENDER_QUEUE_UNITS, s->QueuedUnits());
    EXPECT_EQ(0u, s->FreeUnits());
    s->Stop();
    EXPECT_EQ(0u, s->QueuedUnits());
    EXPECT_EQ(MEDIASENDER_QUEUE_UNITS, s->FreeUnits());
    EXPECT_FALSE(s->IsCongestionMode());
    EXPECT_EQ(100u, s->GetCheckInterval());
}

// The controller restarts the pacing window from its own thread. A tick that read the clock
// just before such a restart must not see the new window start as lying ahead of it (a wrapped,
// huge elapsed time): that would send the whole queue at once at a low estimate.
TEST_F(MediaSenderTest, AWindowRestartedFromAnotherThreadNeverReleasesTheQueueAtOnce) {
    auto s = Open(MEDIA_TYPE_VIDEO);
    s->OnRecvEstimatedBitrate(100);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> ticks{0};
    // One restart, a millisecond on, as each tick begins: the clock moves no faster than the ticks.
    std::thread controller([&] {
        uint32_t seen = 0;
        for (uint32_t i = 0; !done.load(); ++i) {
            while (ticks.load() == seen && !done.load()) {}
            seen = ticks.load();
            WBASELIB::TestClock::Advance(1);
            s->OnRecvEstimatedBitrate(100 + (i & 1));  // a new value: the window starts anew
        }
    });
    Bytes unit(200, 0xAB);
    uint32_t largestRelease = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until && largestRelease < 50) {
        while (s->QueuedUnits() < 100) s->OnDataUnit(2, unit.data(), uint32_t(unit.size()), "", "");
        ticks.fetch_add(1);
        s->SendMsgData();
        largestRelease = std::max(largestRelease, 100 - s->QueuedUnits());
        manager.Clear();
    }
    done = true;
    controller.join();
    // A few milliseconds of a 132 kbit/s window with 100 units queued allow a handful of units.
    EXPECT_LT(largestRelease, 50u);
}

TEST_F(MediaSenderTest, NetworkChangesReachTheEncoders) {
    struct Case {
        const char* name;
        int k, r;
        uint32_t target, video, audio;
    } cases[] = {
        {"k 4 r 1", 4, 1, 1000, 744, 930},
        {"k 0 reads as 4", 0, 0, 1000, 930, 930},
        {"rounding down to hundreds", 8, 2, 1099, 744, 930},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Open(MEDIA_TYPE_VIDEO);
        v->client->k = c.k;
        v->client->r = c.r;
        v->OnNetworkChanged(c.target, 300000, 0, 0);
        EXPECT_EQ(c.video, video.BitRate());
        EXPECT_EQ(332u, v->GetEstimatedBitrate()) << "a video sender with estimation paces at the estimate";
        auto a = Open(MEDIA_TYPE_AUDIO);
        a->client->k = c.k;
        a->client->r = c.r;
        a->OnNetworkChanged(c.target, 300000, 0, 0);
        ASSERT_FALSE(audio.BitRates().empty());
        EXPECT_EQ(c.audio, audio.BitRates().back());
        EXPECT_EQ(MEDIASENDER_NO_ESTIMATE_KBPS, a->GetEstimatedBitrate());
    }
    config.bools["avcore.trans.qos.bwadp"] = false;
    auto off = Open(MEDIA_TYPE_VIDEO);
    EXPECT_FALSE(off->BandwidthEstimation()) << "estimation needs adaptation";
    const size_t before = video.BitRates().size();
    off->OnNetworkChanged(1000, 300000, 0, 0);
    EXPECT_EQ(before, video.BitRates().size());
}

TEST_F(MediaSenderTest, AudioUnitsGetTheOldHeaderInPlace) {
    struct Case {
        unsigned codec;
        size_t payload;
        uint8_t format;
    } cases[] = {{2, 40, 6}, {2, 60, 6}, {2, 61, 7}, {2, 20, 4}, {2, 30, 5}, {2, 81, 6}, {3, 18, 8}, {3, 47, 10}, {3, 48, 11},
                 {1, 5, 1}, {9, 40, MEDIASENDER_AUDIO_FORMAT_UNKNOWN}};
    auto s = Open(MEDIA_TYPE_AUDIO);
    mediatest::DataSinkFake sink;
    s->SetDataSink(&sink, 1);
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "codec " << c.codec << " payload " << c.payload);
        s->client->samples.clear();
        sink.units.clear();
        Bytes payload(c.payload, 0x5A);
        Bytes unit = fakeav::AudioUnitV1(c.codec, 1, 0x7654321, payload, 2);
        Bytes original = unit;
        s->OnAudioData(unit.data(), uint32_t(unit.size()), 0);
        EXPECT_EQ(original, unit) << "the caller's bytes are put back";
        ASSERT_EQ(1u, s->client->samples.size());
        const Bytes& sent = s->client->samples[0].bytes;
        ASSERT_EQ(6 + c.payload, sent.size());
        EXPECT_EQ(c.format, sent[0]);
        EXPECT_EQ(20, sent[1]);
        EXPECT_EQ((Bytes{0x21, 0x43, 0x65, 0x07}), Bytes(sent.begin() + 2, sent.begin() + 6));
        EXPECT_EQ(payload, Bytes(sent.begin() + 6, sent.end()));
        EXPECT_EQ(20u, s->client->samples[0].duration);
        ASSERT_EQ(1u, sink.units.size());
        EXPECT_EQ(original, sink.units[0].bytes);
    }
}

TEST_F(MediaSenderTest, VideoUnitsGetTheOldHeaderInPlace) {
    auto s = Open(MEDIA_TYPE_VIDEO);
    Bytes payload = {1, 2, 3, 4, 5};
    Bytes unit = fakeav::VideoUnitV1(3, true, 1280, 720, 0x1234567, payload, 3);
    Bytes original = unit;
    s->OnVideoData(0, unit.data(), uint32_t(unit.size()), true);
    EXPECT_EQ(original, unit);
    ASSERT_EQ(1u, s->client->samples.size());
    const Bytes& sent = s->client->samples[0].bytes;
    // byte 0: codec and key bits (not the marker); 1: bits 8-15 (width / 8 = 160); 2: bits 20-27 (90).
    EXPECT_EQ((Bytes{0x13, 160, 90, 0x67, 0x45, 0x23, 0x01, 1, 2, 3, 4, 5}), sent);
    EXPECT_TRUE(s->client->samples[0].key);

    // With the V1 flag the unit goes as it is.
    config.bools["avcore.trans.videoheader.v1"] = true;
    auto v1 = Open(MEDIA_TYPE_VIDEO);
    v1->OnVideoData(0, unit.data(), uint32_t(unit.size()), false);
    ASSERT_EQ(1u, v1->client->samples.size());
    EXPECT_EQ(original, v1->client->samples[0].bytes);
}

TEST_F(MediaSenderTest, UnitsTooShortForTheirHeaderAreDropped) {
    mediatest::DataSinkFake sink;
    struct Case {
        const char* name;
        uint8_t mediaType;
        Bytes unit;
    } cases[] = {
        {"video of 8 bytes", MEDIA_TYPE_VIDEO, fakeav::VideoUnitV1(3, false, 160, 90, 0, {})},
        {"video extension up to the end", MEDIA_TYPE_VIDEO, fakeav::VideoUnitV1(3, false, 160, 90, 0, {}, 4)},
        {"audio of 6 bytes", MEDIA_TYPE_AUDIO, fakeav::AudioUnitV1(2, 1, 0, {})},
        {"audio extension up to the end", MEDIA_TYPE_AUDIO, fakeav::AudioUnitV1(2, 1, 0, {}, 7)},
        {"video of 5 bytes", MEDIA_TYPE_VIDEO, Bytes{0x13, 0x14, 0xB4, 0x05, 0}},
    };
    // Both header forms: a V1 unit that short has no payload either, and its header would be
    // read past its end for the stream report.
    for (bool v1 : {false, true})
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << (v1 ? ", V1 headers" : ", old headers"));
        config.bools["avcore.trans.videoheader.v1"] = v1;
        config.bools["avcore.trans.audioheader.v1"] = v1;
        auto s = Open(c.mediaType);
        s->SetDataSink(&sink, 0);
        if (c.mediaType == MEDIA_TYPE_VIDEO) s->OnVideoData(0, c.unit.data(), uint32_t(c.unit.size()), false);
        else s->OnAudioData(c.unit.data(), uint32_t(c.unit.size()), 0);
        EXPECT_TRUE(s->client->samples.empty());
        EXPECT_TRUE(sink.units.empty());
    }
    EXPECT_TRUE(zbpAv.events.empty());
}

TEST_F(MediaSenderTest, VideoStreamReportsFollowThePictureSize) {
    auto s = Open(MEDIA_TYPE_VIDEO);
    auto frame = [&](unsigned w, unsigned h) {
        Bytes unit = fakeav::VideoUnitV1(3, false, w, h, 0, {1});
        s->OnVideoData(0, unit.data(), uint32_t(unit.size()), false);
    };
    using E = mediatest::ZbpAvFake::StreamEvent;
    frame(1280, 720);  // fields 160 and 90
    frame(1280, 720);
    frame(640, 360);
    Video_Encoder_Param svc{};
    svc.cSpatialLayerNum = 2;
    svc.svcInfo.wWidth[0] = 320, svc.svcInfo.wHeight[0] = 180;
    svc.svcInfo.wWidth[1] = 960, svc.svcInfo.wHeight[1] = 540;
    s->OnEncoderParamChange(svc);
    frame(640, 360);  // the largest layer is told instead
    s->Stop();
    EXPECT_EQ((std::vector<E>{{"4242", 1280, 720, 0, 0},
                              {"4242", 640, 360, 0, 1},
                              {"4242", 960, 540, 0, 1},
                              {"4242", 960, 540, 0, 2}}),
              zbpAv.events);
}

TEST_F(MediaSenderTest, AnAcceptedLoginSetsUpTheQosClient) {
    struct Case {
        const char* name;
        uint8_t mediaType;
        SESSIONTYPE type;
        bool tcp;
        const char* mediaId;
        QosClientFake::Fec fec;
        std::vector<bool> nack;
        AVQosCfgMsg cfg;
    } cases[] = {
        {"video over UDP", MEDIA_TYPE_VIDEO, SESSIONTYPE_1, false, "1", {true, 0, 0}, {}, {0, 10, 0, 2, 15, 5, 25, 1}},
        {"media id 240 over TCP", MEDIA_TYPE_VIDEO, SESSIONTYPE_0, true, "240", {false, 16, 0}, {false},
         {0, 10, 0, 2, 15, 5, 25, 1}},
        {"audio over KCP", MEDIA_TYPE_AUDIO, SESSIONTYPE_2, false, "0", {true, 0, 0}, {false},
         CMediaSender::BuildCfgMsg(MEDIA_TYPE_AUDIO)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.tcp = c.tcp;
        auto s = Open(c.mediaType, true, c.type, true, c.mediaId);
        ASSERT_NE(nullptr, s->client);
        EXPECT_EQ(9u, s->client->stmId);
        EXPECT_EQ(c.mediaId, s->client->streamText);
        EXPECT_EQ("4242", s->client->peerText);
        EXPECT_EQ(c.nack, s->client->nack);
        ASSERT_EQ(1u, s->client->cfg.size());
        EXPECT_EQ(0, std::memcmp(&c.cfg, &s->client->cfg[0], sizeof(AVQosCfgMsg)));
        ASSERT_FALSE(s->client->fec.empty());
        EXPECT_EQ(c.fec, s->client->fec.back());
        EXPECT_TRUE(s->IsCapturing());
        // A second accepted reply keeps the client.
        Reply(*s, 0);
        EXPECT_EQ(1, s->created);
        s->Stop();
        EXPECT_EQ(1, s->destroyed);
        EXPECT_FALSE(s->IsCapturing());
    }
}

TEST_F(MediaSenderTest, ARefusedLoginClosesAudioAndVideoButNotTheScreenShare) {
    for (uint8_t type : {MEDIA_TYPE_AUDIO, MEDIA_TYPE_VIDEO, MEDIA_TYPE_SCREEN}) {
        SCOPED_TRACE(int(type));
        auto s = Open(type, true, SESSIONTYPE_1, false);
        Reply(*s, 4);
        EXPECT_EQ(nullptr, s->client);
        EXPECT_EQ(type == MEDIA_TYPE_SCREEN, s->GetSessionID() != 0);
        EXPECT_FALSE(s->IsCapturing());
    }
    EXPECT_EQ((std::vector<int>{4, 4, 4}), zbpAv.sendResponses);
}

TEST_F(MediaSenderTest, CaptureFollowsTheLoginTheSendSwitchAndTheDataSink) {
    auto s = Open(MEDIA_TYPE_VIDEO, true, SESSIONTYPE_1, false);
    EXPECT_EQ(0u, video.SinkCount());
    Reply(*s, 0);
    EXPECT_EQ(1u, video.SinkCount());
    EXPECT_EQ(static_cast<IVideoEncoderChange*>(s.get()), video.Listener());
    s->EnableSend(false);
    EXPECT_EQ(0u, video.SinkCount());
    EXPECT_EQ(nullptr, video.Listener());
    mediatest::DataSinkFake sink;
    s->SetDataSink(&sink, 0);
    EXPECT_EQ(1u, video.SinkCount()) << "a data sink keeps the capture on";
    s->SetDataSink(nullptr, 0);
    s->EnableSend(true);
    EXPECT_EQ(1u, video.SinkCount());
    s->Stop();
    EXPECT_EQ(0u, video.SinkCount());
}

// A source that notes, at each sink change, whether the sender already said it captures.
template <class Source, class Sink>
struct CaptureWatchingSource : Source {
    const CMediaSender* sender = nullptr;
    std::vector<bool> capturingAtChange;
    HRESULT AddDataSink(Sink* sink, uint64_t userData) override {
        capturingAtChange.push_back(sender->IsCapturing());
        return Source::AddDataSink(sink, userData);
    }
    HRESULT RemoveDataSink(Sink* sink) override {
        capturingAtChange.push_back(sender->IsCapturing());
        return Source::RemoveDataSink(sink);
    }
};

// Whoever sees the sender capturing may produce at once (its first frame a key frame): the sink
// is in place before capturing is told, and taken away before it is no longer told.
TEST_F(MediaSenderTest, CapturingIsToldOnlyWhileTheSourceDeliversToTheSender) {
    CaptureWatchingSource<fakeav::FakeVideoEncSource, IVideoDataSink> watchedVideo;
    CaptureWatchingSource<fakeav::FakeAudioEncSource, IAudioDataSink> watchedAudio;
    for (uint8_t type : {MEDIA_TYPE_VIDEO, MEDIA_TYPE_AUDIO}) {
        SCOPED_TRACE(int(type));
        auto s = Open(type, true, SESSIONTYPE_1, false);
        std::vector<bool>* changes = nullptr;
        if (type == MEDIA_TYPE_VIDEO) {
            watchedVideo.sender = s.get();
            s->InitVideo(&watchedVideo);
            changes = &watchedVideo.capturingAtChange;
        } else {
            watchedAudio.sender = s.get();
            s->InitAudio(&watchedAudio);
            changes = &watchedAudio.capturingAtChange;
        }
        Reply(*s, 0);
        EXPECT_TRUE(s->IsCapturing());
        s->Stop();
        EXPECT_FALSE(s->IsCapturing());
        EXPECT_EQ((std::vector<bool>{false, true}), *changes);
    }
}

TEST_F(MediaSenderTest, EncoderChangesBuildTheLayerRecord) {
    Video_Encoder_Param p{};
    p.cTemporalLayerNum = 3;
    p.cSpatialLayerNum = 2;
    p.cQualityLayerNum = 1;
    p.svcInfo.wWidth[0] = 320, p.svcInfo.wHeight[0] = 180, p.svcInfo.dwBitrate[0] = 150999;
    p.svcInfo.wWidth[1] = 640, p.svcInfo.wHeight[1] = 360, p.svcInfo.dwBitrate[1] = 600000;
    const AVQosEncoderInfoMsg info = CMediaSender::BuildEncoderInfo(p);
    EXPECT_EQ((3 << 4) | (2 << 7) | (1 << 10), info.layers);
    EXPECT_EQ(320, info.widths[0]);
    EXPECT_EQ(360, info.heights[1]);
    EXPECT_EQ(150, info.bitrates[0]);
    EXPECT_EQ(750, info.bitrates[1]);
    EXPECT_EQ(750, info.bitrates[7]) << "layers without a rate keep the sum";

    auto s = Open(MEDIA_TYPE_VIDEO);
    s->OnEncoderParamChange(p);
    EXPECT_TRUE(s->client->infos.empty()) << "the listener only records: the tick sends";
    s->SendMsgData();
    ASSERT_EQ(1u, s->client->infos.size());
    EXPECT_EQ(0, std::memcmp(&info, &s->client->infos[0], sizeof(info)));

    // Told before there is a QoS client: kept through the ticks, sent once the login creates one.
    auto early = Open(MEDIA_TYPE_VIDEO, true, SESSIONTYPE_1, false);
    early->OnEncoderParamChange(p);
    early->SendMsgData();
    Reply(*early, 0);
    ASSERT_NE(nullptr, early->client);
    ASSERT_EQ(1u, early->client->infos.size()) << "the layers reach the new client at login";
    EXPECT_EQ(0, std::memcmp(&info, &early->client->infos[0], sizeof(info)));
    early->SendMsgData();
    EXPECT_EQ(1u, early->client->infos.size()) << "and only once";
}

TEST_F(MediaSenderTest, TheScreenShareSendsVncDataAndTellsItsSource) {
    auto s = Open(MEDIA_TYPE_SCREEN);
    EXPECT_EQ(nullptr, s->client) << "no QoS client for the screen share";
    EXPECT_EQ(1u, video.SinkCount());
    manager.Clear();
    Bytes data = {9, 8, 7};
    // The session's answer goes back to the host, which keeps a refused packet for later.
    manager.result = E_PENDING;
    EXPECT_EQ(E_PENDING, s->OnVideoData(0, data.data(), 3, false));
    EXPECT_TRUE(manager.Messages().empty());
    manager.result = S_OK;
    EXPECT_EQ(S_OK, s->OnVideoData(0, data.data(), 3, false));
    auto sent = manager.Messages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Tlv(SS_MSG_VNC_DATA, {{SS_TAG_VNC_DATA, data}}), sent[0].bytes);
    Bytes fromServer = Tlv(SS_MSG_VNC_DATA, {{SS_TAG_VNC_DATA, {1, 2}}});
    s->OnSessionData(fromServer.data(), uint32_t(fromServer.size()), s->GetSessionID());
    s->OnSessionSend(s->GetSessionID());
    s->Stop();
    std::vector<uint32_t> codes;
    for (auto& n : video.Notices()) codes.push_back(n.code);
    EXPECT_EQ((std::vector<uint32_t>{4097, 4100, 4103, 4099}), codes);
    EXPECT_EQ((Bytes{1, 2}), video.Notices()[1].data);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{4096, 16384}, {4097, 16384}}), manager.params);
}

TEST_F(MediaSenderTest, QosCallbacksReachTheSourceAndTheServer) {
    auto s = Open(MEDIA_TYPE_VIDEO, false);
    s->EnableWinSizeAdaptive(true);
    s->OnKeyframeRequest(nullptr, 0, "", "");
    EXPECT_EQ(1, video.KeyFrameRequests());
    s->OnSvcDecodeAbility(true);
    EXPECT_EQ(1, video.svc.load());
    uint32_t rate = 0, fps = 0;
    EXPECT_EQ(0, s->GetVideoEncBitrate(&rate, &fps));
    EXPECT_EQ(512000u, rate);
    EXPECT_EQ(25u, fps);
    manager.Clear();
    const uint8_t payload[3] = {1, 2, 3};
    s->OnQosData(payload, 3, "", "");
    s->OnDataUnit(2, payload, 3, "", "");
    auto sent = manager.Messages();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ((Bytes{6, 1, 2, 3}), sent[0].bytes) << "V0 QoS data";
    EXPECT_EQ((Bytes{5, 1, 2, 3}), sent[1].bytes) << "V0 AV data";
    Bytes fromServer = {6, 4, 5, 6};
    s->OnSessionData(fromServer.data(), 4, s->GetSessionID());
    ASSERT_EQ(1u, s->client->qos.size());
    EXPECT_EQ((Bytes{4, 5, 6}), s->client->qos[0]);
    const uint8_t garbage[5] = {1, 2, 3, 4, 5};
    s->OnTransportFeedback(garbage, 5, "", "");  // does not parse: dropped
    EXPECT_EQ(0u, s->OutstandingBytes());

    s->OnVideoWndSize(320, 180, "", "");
    s->EnableWinSizeAdaptive(false);
    s->OnVideoWndSize(640, 360, "", "");
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{320, 180}}), video.WindowSizes());

    zmpeer::RecordingStatsReporter mds;
    s->OnP2pRttMsg("4242", 120, 30, 2, {40, 50}, "user", 7);  // no statistics service: nothing
    s->SetZbpMds(&mds);
    s->OnP2pRttMsg("4242", 120, 30, 2, {40, 50}, "user", 7);
    EXPECT_EQ("4242 120 30 2 [40,50] user 7", mds.rttLine);

    // A reconnection sets the FEC again; a closed session is no longer logged in.
    const size_t fecs = s->client->fec.size();
    s->OnSessionReconnected(s->GetSessionID());
    EXPECT_EQ(fecs + 1, s->client->fec.size());
    avqos_transfer::AVQosState state;
    EXPECT_TRUE(s->GetQosState(&state));
    s->OnSessionClosed(s->GetSessionID());
    EXPECT_FALSE(s->IsLoggedIn());
    EXPECT_EQ(0, s->GetSessionID());
    s->Stop();
    EXPECT_FALSE(s->GetQosState(&state)) << "no QoS client after Stop";
}

}  // namespace
