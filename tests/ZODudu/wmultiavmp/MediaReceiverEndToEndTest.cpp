// Media streams end to end: a media sender and a media receiver through the real session manager
// and the fake media server, over TCP, UDP and KCP in both message forms, with the relay's seeded
// loss, loss bursts and reordering repaired by FEC and NACK. The devices are the recording fakes;
// the frames are taken from the receivers' data sinks, which get what the devices get.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/base/WTime.h"
#include "peers/fakecomponents/FakeAVComponents.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/mediaserver/MediaServer.h"
#include "peers/sessionserver/HangGuard.h"
#include "support/FakeConfigCenter.h"
#include "support/TestSupport.h"

namespace {

using mediatest::Bytes;
using namespace wmultiavmp;

constexpr uint32_t kCheckCode = 77;
// Longer than the FEC decoder waits for the packets of a group.
constexpr uint32_t kPastGiveUpMs = 700;

// Whether the frames that arrived are the produced ones, with a short account when not.
::testing::AssertionResult SameFrames(const std::vector<Bytes>& produced, const std::vector<Bytes>& arrived) {
    if (produced == arrived) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < produced.size() && i < arrived.size() && produced[i] == arrived[i]) ++i;
    auto r = ::testing::AssertionFailure();
    r << arrived.size() << " of " << produced.size() << " frames arrived; the first difference is at frame " << i;
    if (i < produced.size() && i < arrived.size())
        r << " (" << produced[i].size() << " bytes produced, " << arrived[i].size() << " arrived, next produced "
          << (i + 1 < produced.size() && produced[i + 1] == arrived[i] ? "matches" : "differs") << ")";
    return r;
}

struct Transport {
    const char* proto;
    SESSIONTYPE type;
};

// AV and QoS messages a session sent, and those it received and has handled (counted once the
// handling, and whatever it sent in turn, is done).
struct Traffic {
    std::atomic<uint32_t> sent{0};
    std::atomic<uint32_t> handled{0};
};

class CountingSender : public CMediaSender {
public:
    using CMediaSender::CMediaSender;
    ~CountingSender() override { Stop(); }
    void OnQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override {
        ++traffic.sent;
        CMediaSender::OnQosData(data, length, cid, sid);
    }
    void OnDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char* cid,
                    const char* sid) override {
        if (data != nullptr) ++traffic.sent;
        CMediaSender::OnDataUnit(mediaType, data, length, cid, sid);
    }
    void OnNetQosData(const uint8_t* data, uint32_t length) override {
        CMediaSender::OnNetQosData(data, length);
        ++traffic.handled;
    }
    void OnNetAVData(const uint8_t* data, uint32_t length) override {
        CMediaSender::OnNetAVData(data, length);
        ++traffic.handled;
    }
    Traffic traffic;
};

class CountingReceiver : public CMediaReceiver {
public:
    using CMediaReceiver::CMediaReceiver;
    ~CountingReceiver() override { Stop(); }
    void OnQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override {
        // What the receiver sends: it drops QoS data while not logged in.
        if (data != nullptr && GetSessionID() != 0 && IsLoggedIn()) ++traffic.sent;
        CMediaReceiver::OnQosData(data, length, cid, sid);
    }
    Traffic traffic;

protected:
    void OnNetQosData(const uint8_t* data, uint32_t length) override {
        CMediaReceiver::OnNetQosData(data, length);
        ++traffic.handled;
    }
    void OnNetAVData(const uint8_t* data, uint32_t length) override {
        CMediaReceiver::OnNetAVData(data, length);
        ++traffic.handled;
    }
};

class MediaReceiverEndToEnd : public ::testing::Test {
protected:
    // A frozen clock moves only when the test steps it (Step), and the test steps it only
    // once nothing is in flight: every deadline of the stream (a FEC group given up, a request
    // for retransmission repeated or dropped, the round-trip limits of NACK) then counts the
    // stream's own time, whatever the machine's load delays a thread by.
    explicit MediaReceiverEndToEnd(bool frozenClock = false) : frozen(frozenClock) {}

    void SetUp() override {
        ::setenv("ZM_DOCUMENTS_DIR", documents.str().c_str(), 1);
        WBASELIB::TestClock::Install(frozen);
        CAVAutoAdjustParam::InitParam();
        fakeav::Reset();
        AVQosInit(nullptr, nullptr, true);  // the receiving clients' 10 ms timer
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        global.m_pSessionManager = &client.Manager();
        ASSERT_TRUE(CSessionExecutorCenter::GetInstance().CheckInit(&client.Manager()));  // the receivers' threads
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
        global.m_pAudioDevice = static_cast<IAudioDevice*>(Make(CLSID_AudioDevice, IID_IAudioDevice));
        global.m_pVideoRenderManager =
            static_cast<IVideoRenderManager*>(Make(CLSID_VideoRenderManager, IID_IVideoRenderManager));
        global.m_pVncRenderManager =
            static_cast<IVideoRenderManager*>(Make(CLSID_VNCRenderManager, IID_IVNCRenderManager));
        config.bools["avcore.trans.qos.nack"] = true;
        config.bools["avcore.trans.videoheader.v1"] = true;  // the receiving client joins V1 video
    }
    void TearDown() override {
        receivers.clear();
        senders.clear();
        CSessionExecutorCenter::GetInstance().Destroy();
        client.Stop();
        server.Stop();
        AVQosRelease();
        for (IUnknown* o : made) o->Release();
        global.ClearAllSyncTime();
        fakeav::Reset();
        WBASELIB::TestClock::Uninstall();
        ::unsetenv("ZM_DOCUMENTS_DIR");
    }
    void* Make(const _GUID& clsid, const _GUID& iid) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, fakeav::CreateAV(clsid, iid, &out));
        made.push_back(static_cast<IUnknown*>(out));
        return out;
    }

    CMediaSender& Sender(uint8_t mediaType, const Transport& t, bool tlv, const std::string& stream) {
        senders.push_back(std::make_unique<CountingSender>(t.type));
        CMediaSender& s = *senders.back();
        s.SetGlobalInterface(&global);
        s.SetClientVersion(tlv);
        s.m_mediaType = mediaType;
        s.m_mediaId = mediaType == MEDIA_TYPE_AUDIO ? "0" : "1";
        s.SetStreamServerInfo(stream.c_str(), "token", "client", server.AddrLink(t.proto), true);
        s.m_channelCheckCode = kCheckCode;
        if (mediaType == MEDIA_TYPE_AUDIO) s.InitAudio(&audio);
        else s.InitVideo(&video);
        EXPECT_TRUE(s.Start(zmpeer::MediaServer::kAppId, server.AddrLink(t.proto).c_str(), 0));
        return s;
    }
    // A receiver of the sender's stream, with render id renderId and the data sink of that index.
    CMediaReceiver& Receiver(const CMediaSender& from, const Transport& t, uint32_t renderId, uint32_t udpPort = 0) {
        receivers.push_back(std::make_unique<CountingReceiver>(t.type));
        CMediaReceiver& r = *receivers.back();
        r.SetGlobalInterface(&global);
        r.SetClientVersion(from.GetClientVersion());
        r.m_mediaType = from.m_mediaType;
        r.m_mediaId = from.m_mediaId;
        r.m_srcUserId = "501";
        r.m_renderId = renderId;
        r.SetStreamServerInfo(from.GetStreamId().c_str(), "token", "client", server.AddrLink(t.proto), false);
        // The V0 login names the sender's channel; set before the start, whose session logs in.
        r.m_channelId = from.GetChannelId();
        r.m_channelCheckCode = kCheckCode;
        r.SetDataSink(&sinks[renderId], renderId);
        EXPECT_TRUE(r.Start(zmpeer::MediaServer::kAppId, server.AddrLink(t.proto).c_str(), udpPort));
        EXPECT_TRUE(r.StartRecv(from.GetChannelId(), kCheckCode));
        return r;
    }
    // Both logged in, as the media processor has them: its once-a-second check sends a login
    // again when no answer came (under load, KCP logins were seen to go unanswered).
    bool Ready(CMediaSender& s, CMediaReceiver& r) {
        avqos_transfer::AVQosState state;
        return zmtest::WaitUntil(
            [&] {
                // A frozen clock goes at about the real pace here: a login goes again when due.
                if (frozen) WBASELIB::TestClock::Advance(2);
                s.OnOneSecondLoginCheck();
                r.OnOneSecondLoginCheck();
                return s.IsCapturing() && r.IsLoggedIn() && r.GetQosState(&state);
            },
            std::chrono::seconds(20));
    }

    // The AV and QoS messages sent and not yet taken by the relay, and those sent on by it and
    // not yet handled (the stage's held ones apart).
    struct InFlight {
        int64_t toRelay, fromRelay;
        uint32_t staged;
        bool operator==(const InFlight&) const = default;
    };
    InFlight Count() {
        int64_t sent = 0, handled = 0;
        for (auto& s : senders) {
            auto& t = static_cast<CountingSender&>(*s).traffic;
            handled += t.handled.load();
            sent += t.sent.load();
        }
        for (auto& r : receivers) {
            auto& t = static_cast<CountingReceiver&>(*r).traffic;
            handled += t.handled.load();
            sent += t.sent.load();
        }
        const int64_t sentOn = server.SentOn();
        const uint32_t staged = server.Staged();
        const int64_t taken = server.Taken();
        return {sent - taken, sentOn - handled, staged};
    }
    // Counts from here: what is in flight now is taken as none (the sessions of a round before,
    // or a datagram the host dropped). Taken once the counts stood still for a while.
    void Rebase() {
        InFlight now = Count();
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const InFlight later = Count();
            if (later == now) break;
            now = later;
        }
        idle = {now.toRelay, now.fromRelay, 0};
    }
    // Waits (bounded) until no message is in flight, the same two readings in a row; on time-out
    // what is left counts as lost, and the stream goes on.
    void Settle() {
        if (zmtest::WaitUntil([&] {
                const InFlight a = Count();
                return a == idle && Count() == a;
            }, std::chrono::seconds(3)))
            return;
        ++settleTimeouts;
        Rebase();
    }
    // Moves the frozen clock by ms, in the QoS timer's periods: each once nothing is in flight,
    // and followed by the timer's run at the new time (the receivers' reports and repeated
    // requests).
    void Step(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += avqos_transfer::CAVQosManager::kCheckPeriodMs) {
            Settle();
            const uint64_t ticks = avqos_transfer::CAVQosManager::Ticks();
            WBASELIB::TestClock::Advance(avqos_transfer::CAVQosManager::kCheckPeriodMs);
            if (!zmtest::WaitUntil([&] { return avqos_transfer::CAVQosManager::Ticks() > ticks; },
                                   std::chrono::seconds(3)))
                ++tickTimeouts;
        }
        Settle();
    }
    // WaitUntil, with the frozen clock stepped between the readings.
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        if (!frozen) return zmtest::WaitUntil(done, bound);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return done();
            Step(20);
        }
        return true;
    }
    std::vector<Bytes> Frames(uint32_t renderId) {
        std::lock_guard<std::mutex> g(sinks[renderId].m);
        std::vector<Bytes> out;
        for (auto& u : sinks[renderId].units) out.push_back(u.bytes);
        return out;
    }
    // Produces video frames of 1,500 to 5,000 bytes (a key frame first) and two audio frames per
    // video frame, paced like a camera and a microphone, and returns what was produced. The audio
    // frames have one length, as a constant-rate codec's: the FEC packet length follows the audio
    // frame length, and a packet restored by FEC comes with the length of its group's longest.
    void Produce(int videoFrames, std::vector<Bytes>* videoOut, std::vector<Bytes>* audioOut, bool keyFirst = true) {
        if (keyFirst) video.ForceEncodeVideoKeyFrame();
        for (int i = 0; i < videoFrames; ++i) {
            videoOut->push_back(video.Produce(1500 + 700 * (i % 6)));
            for (int j = 0; j < 2; ++j) {
                audioOut->push_back(audio.Produce(80));
                if (frozen) Step(20);
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    const bool frozen;
    InFlight idle{0, 0, 0};
    int settleTimeouts = 0;
    int tickTimeouts = 0;
    zmpeer::HangGuard guard{std::chrono::seconds(240), "media receiver end to end"};
    zmtest::TempDir documents;
    zmpeer::SessionStack stack;
    zmpeer::MediaServer server{stack, 56};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    CGlobalInterface global;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    fakeav::FakeVideoEncSource video;
    fakeav::FakeAudioEncSource audio;
    mediatest::DataSinkFake sinks[16];
    std::vector<IUnknown*> made;
    std::vector<std::unique_ptr<CMediaSender>> senders;
    std::vector<std::unique_ptr<CMediaReceiver>> receivers;
};

TEST_F(MediaReceiverEndToEnd, FramesArriveByteIdenticalOverEveryTransportAndForm) {
    const Transport transports[] = {{"TCP", SESSIONTYPE_0}, {"UDP", SESSIONTYPE_1}, {"KCP", SESSIONTYPE_2}};
    int n = 0;
    uint32_t renderId = 0;
    for (const Transport& t : transports) {
        for (bool tlv : {true, false}) {
            SCOPED_TRACE(::testing::Message() << t.proto << (tlv ? " TLV" : " V0"));
            // The audio goes with the old header in the V0 rounds: the receiver rebuilds V1.
            config.bools["avcore.trans.audioheader.v1"] = tlv;
            receivers.clear();
            senders.clear();
            CMediaSender& vs = Sender(MEDIA_TYPE_VIDEO, t, tlv, std::to_string(2000 + n++));
            CMediaSender& as = Sender(MEDIA_TYPE_AUDIO, t, tlv, std::to_string(2000 + n++));
            const uint32_t vid = renderId++, aid = renderId++;
            CMediaReceiver& vr = Receiver(vs, t, vid);
            CMediaReceiver& ar = Receiver(as, t, aid);
            ASSERT_TRUE(Ready(vs, vr));
            ASSERT_TRUE(Ready(as, ar));
            std::vector<Bytes> videoFrames, audioFrames;
            video.ForceEncodeVideoKeyFrame();
            for (int i = 0; i < 12; ++i) {
                videoFrames.push_back(video.Produce(800 + 900 * (i % 4)));
                audioFrames.push_back(audio.Produce(60 + i));
            }
            EXPECT_TRUE(zmtest::WaitUntil(
                [&] { return Frames(vid).size() >= videoFrames.size() && Frames(aid).size() >= audioFrames.size(); },
                std::chrono::seconds(20)));
            EXPECT_TRUE(SameFrames(videoFrames, Frames(vid)));
            EXPECT_TRUE(SameFrames(audioFrames, Frames(aid)));
            // The devices got the same frames under the render ids.
            EXPECT_EQ(videoFrames.size(),
                      fakeav::Calls("VideoRenderManager", 0, "Write " + std::to_string(vid) + " ").size());
            EXPECT_EQ(audioFrames.size(),
                      fakeav::Calls("AudioDevice", 0, "WriteSource " + std::to_string(aid) + " ").size());
        }
    }
    // The TLV rounds reported the received video with channel type 1.
    std::lock_guard<std::mutex> g(zbpAv.m);
    int received = 0;
    for (auto& e : zbpAv.events)
        if (e.channelType == 1 && e.reportType == 0) ++received;
    EXPECT_EQ(3, received);
}

// The frames that arrived, in order, form the produced ones with gaps; every gap ends at a key
// frame. Returns the number of frames missing.
size_t CheckResumesAtKeyFrames(const std::vector<Bytes>& produced, const std::vector<Bytes>& arrived) {
    size_t at = 0, missing = 0;
    for (const Bytes& f : arrived) {
        const size_t from = at;
        while (at < produced.size() && produced[at] != f) ++at;
        EXPECT_LT(at, produced.size()) << "a frame that was not produced, or out of order";
        if (at == produced.size()) return produced.size();
        if (at != from) {
            EXPECT_TRUE(f[0] & 0x10) << "after a gap of " << at - from << " frames the video resumes at a key frame";
            missing += at - from;
        }
        ++at;
    }
    return missing + (produced.size() - at);
}

// The repairs run on the stream's clock: see the fixture's constructor.
class MediaReceiverOnSteppedClock : public MediaReceiverEndToEnd {
protected:
    MediaReceiverOnSteppedClock() : MediaReceiverEndToEnd(true) {}
};

TEST_F(MediaReceiverOnSteppedClock, LossIsRepairedByFecAndNackAndTheSenderHearsTheReports) {
    const Transport udp{"UDP", SESSIONTYPE_1};
    struct Round {
        const char* name;
        zmpeer::MediaServer::Stage stage;
        bool everyVideoFrame;
    } rounds[] = {
        {"5 % random loss", {0.05, 0, 5}, true},
        {"loss, bursts and reordering", {0.05, 0.05, 5, 0.01, 5}, false},
    };
    int n = 0;
    uint32_t renderId = 0;
    for (const Round& round : rounds) {
        for (bool tlv : {true, false}) {
            SCOPED_TRACE(::testing::Message() << round.name << (tlv ? " TLV" : " V0"));
            config.bools["avcore.trans.audioheader.v1"] = tlv;
            receivers.clear();
            senders.clear();
            server.SetStage({});
            CMediaSender& vs = Sender(MEDIA_TYPE_VIDEO, udp, tlv, std::to_string(3000 + n++));
            CMediaSender& as = Sender(MEDIA_TYPE_AUDIO, udp, tlv, std::to_string(3000 + n++));
            const uint32_t vid = renderId++, aid = renderId++;
            CMediaReceiver& vr = Receiver(vs, udp, vid);
            CMediaReceiver& ar = Receiver(as, udp, aid);
            ASSERT_TRUE(Ready(vs, vr));
            ASSERT_TRUE(Ready(as, ar));
            Rebase();
            const auto before = server.Recovered();
            // The stage drops from the sixth frame on: a receiver's FEC decoder starts at the
            // first packet it gets, and cannot ask for one before it.
            std::vector<Bytes> videoFrames, audioFrames;
            Produce(5, &videoFrames, &audioFrames);
            ASSERT_TRUE(Until([&] {
                return Frames(vid).size() >= videoFrames.size() && Frames(aid).size() >= audioFrames.size();
            }, std::chrono::seconds(20))) << "the frames before the loss";
            server.SetStage(round.stage);
            Produce(60, &videoFrames, &audioFrames);
            // Frames still missing at the end are asked for again, or given up: the tail of each
            // stream follows without loss, and fills the last FEC groups. A group still waiting
            // is given up only when later packets come, so the tail goes on (bounded) until both
            // streams are whole: under load the repairs may take longer than ten frames.
            server.SetStage({0, 0, 5});
            const auto whole = [&] {
                const auto v = Frames(vid);
                return Frames(aid).size() >= audioFrames.size() && !v.empty() && v.back() == videoFrames.back();
            };
            Produce(10, &videoFrames, &audioFrames);
            for (int i = 0; i < 100 && !Until(whole, std::chrono::milliseconds(50)); ++i)
                Produce(1, &videoFrames, &audioFrames, false);
            EXPECT_TRUE(Until(whole, std::chrono::seconds(30)));
            EXPECT_TRUE(SameFrames(audioFrames, Frames(aid))) << "every audio frame, byte-identical and in order";
            // The receivers' state reports reach the senders, with the round-trip time they
            // measured (at least 1 ms: a reply within the same clock reading counts as that).
            avqos_transfer::AVQosState state;
            EXPECT_TRUE(Until([&] { return vs.GetQosState(&state) && state.dwRtt != 0; }, std::chrono::seconds(20)))
                << "video RTT";
            EXPECT_TRUE(Until([&] { return as.GetQosState(&state) && state.dwRtt != 0; }, std::chrono::seconds(20)))
                << "audio RTT";
            const size_t missing = CheckResumesAtKeyFrames(videoFrames, Frames(vid));
            if (round.everyVideoFrame) EXPECT_EQ(0u, missing);
            const auto after = server.Recovered();
            std::printf("%s %s: %u packets lost, %u restored by FEC, %u by NACK, %zu video frames missing "
                        "(waits timed out so far: %d for the relay, %d for the timer)\n",
                        round.name, tlv ? "TLV" : "V0", after.lost - before.lost, after.byFec - before.byFec,
                        after.byNack - before.byNack, missing, settleTimeouts, tickTimeouts);
            EXPECT_GT(after.lost, before.lost);
        }
    }
    // Both repairs happened, counted apart (a single loss in a group is FEC's; a burst needs NACK).
    const auto total = server.Recovered();
    EXPECT_GT(total.byFec, 0u);
    EXPECT_GT(total.byNack, 0u);
    EXPECT_LE(total.byFec + total.byNack, total.lost);
}

TEST_F(MediaReceiverEndToEnd, VideoLostForGoodResumesAtTheKeyFrameTheReceiverAskedFor) {
    const Transport udp{"UDP", SESSIONTYPE_1};
    CMediaSender& vs = Sender(MEDIA_TYPE_VIDEO, udp, true, "4101");
    CMediaReceiver& vr = Receiver(vs, udp, 0);
    ASSERT_TRUE(Ready(vs, vr));
    std::vector<Bytes> frames;
    auto produce = [&](int count) {
        for (int i = 0; i < count; ++i) {
            frames.push_back(video.Produce(2500));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    };
    video.ForceEncodeVideoKeyFrame();
    produce(10);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return Frames(0).size() >= frames.size(); }, std::chrono::seconds(20)))
        << "the frames before the loss";
    // Everything is lost, retransmissions included, until the groups are given up.
    server.SetStage({1.0, 0, 0});
    produce(5);
    WBASELIB::TestClock::Advance(kPastGiveUpMs);
    server.SetStage({});
    const int requests = video.KeyFrameRequests();
    // The receiver asks for a key frame with its next state report; the stream goes on until
    // the encoder made one and a few frames followed it.
    int after = 0;
    for (int i = 0; i < 250 && after < 10; ++i) {
        produce(1);
        if (video.KeyFrameRequests() > requests) ++after;
    }
    EXPECT_GT(video.KeyFrameRequests(), requests) << "the receiver asked for a key frame";
    EXPECT_TRUE(zmtest::WaitUntil([&] { return !Frames(0).empty() && Frames(0).back() == frames.back(); },
                                  std::chrono::seconds(30)));
    const std::vector<Bytes> arrived = Frames(0);
    EXPECT_GT(CheckResumesAtKeyFrames(frames, arrived), 0u);
    EXPECT_TRUE(std::equal(frames.begin(), frames.begin() + 10, arrived.begin())) << "the frames before the loss";
}

TEST_F(MediaReceiverEndToEnd, WithNackOffFecAloneRestoresEveryGroupThatLostAtMostItsRepairCount) {
    // KCP: the receiver turns NACK off on any session but UDP; the sender still protects with FEC.
    const Transport kcp{"KCP", SESSIONTYPE_2};
    config.bools["avcore.trans.audioheader.v1"] = true;
    CMediaSender& vs = Sender(MEDIA_TYPE_VIDEO, kcp, true, "4001");
    CMediaSender& as = Sender(MEDIA_TYPE_AUDIO, kcp, true, "4002");
    CMediaReceiver& vr = Receiver(vs, kcp, 0);
    CMediaReceiver& ar = Receiver(as, kcp, 1);
    ASSERT_TRUE(Ready(vs, vr));
    ASSERT_TRUE(Ready(as, ar));
    std::vector<Bytes> videoFrames, audioFrames;
    Produce(5, &videoFrames, &audioFrames);
    server.SetStage({0.3, 0, 0, 0, 0, true});
    Produce(40, &videoFrames, &audioFrames);
    // A group's repair packets go once the group is full: the last groups fill with the stage open.
    server.SetStage({});
    Produce(10, &videoFrames, &audioFrames);
    EXPECT_TRUE(zmtest::WaitUntil(
        [&] { return Frames(0).size() >= videoFrames.size() && Frames(1).size() >= audioFrames.size(); },
        std::chrono::seconds(30)));
    EXPECT_TRUE(SameFrames(videoFrames, Frames(0)));
    EXPECT_TRUE(SameFrames(audioFrames, Frames(1)));
    const auto r = server.Recovered();
    EXPECT_GT(r.lost, 0u);
    EXPECT_EQ(r.lost, r.byFec);
    EXPECT_EQ(0u, r.retransmitted);
    EXPECT_EQ(0u, r.byNack);
}

TEST_F(MediaReceiverEndToEnd, DatagramsFromAnotherPortToTheSharedListenAreNotDelivered) {
    uint16_t port = 0;
    uint32_t listen = 0;
    for (int i = 0; i < 20 && listen == 0; ++i) {
        port = zmtest::FreeUdpPort();
        listen = client.Manager().AddUdpListen2(0x0100007F, port, false);
    }
    ASSERT_NE(0u, listen);
    const Transport udp{"UDP", SESSIONTYPE_1};
    CMediaSender& s = Sender(MEDIA_TYPE_SCREEN, udp, true, "5001");
    CMediaReceiver& r = Receiver(s, udp, 3, listen);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return r.IsLoggedIn(); }, std::chrono::seconds(20)));
    uint16_t subscriber = 0;
    for (auto& l : server.Logins())
        if (!l.send && l.stream == "5001") subscriber = l.session;
    ASSERT_NE(0, subscriber);
    auto vncWrites = [] { return fakeav::Calls("VNCRenderManager", 0, "Write 3 "); };

    // A plain session datagram (length, destination session, data type with version 3), carrying
    // screen-share data, from a socket other than the server's.
    const Bytes forged(77, 0xEE);
    const Bytes message = mediatest::Tlv(SS_MSG_VNC_DATA, {{SS_TAG_VNC_DATA, forged}});
    const uint16_t size = uint16_t(5 + message.size());
    const uint16_t id = r.GetSessionID();
    std::string datagram = {char(size >> 8), char(size), char(id >> 8), char(id), char(0x03)};
    datagram.append(message.begin(), message.end());
    zmtest::RawUdpPeer other;
    ASSERT_TRUE(other.SendTo(datagram, port));
    // The server's own data, sent after it, arrives; the forged one, queued before it, did not.
    ASSERT_TRUE(server.InjectVnc(subscriber, Bytes(55, 0x11)));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !vncWrites().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(std::vector<std::string>{"Write 3 55"}, vncWrites());
}

}  // namespace
