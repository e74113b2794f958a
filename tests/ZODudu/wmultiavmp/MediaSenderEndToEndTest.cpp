// Media senders through the real session manager to the fake media server, over TCP, UDP and
// KCP in both message forms, with bandwidth adaptation and estimation on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/mediaserver/MediaServer.h"
#include "peers/sessionserver/HangGuard.h"
#include "support/FakeConfigCenter.h"
#include "support/TestSupport.h"

namespace {

using mediatest::Bytes;
using namespace wmultiavmp;
using namespace avqos_transfer;

// Keeps the QoS payloads a parser writes.
class PayloadSink : public IAVQosMsgCallback {
public:
    void OnQosData(const uint8_t* d, uint32_t l, const char*, const char*) override { payloads.emplace_back(d, d + l); }
    void OnDataUnit(uint8_t, const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}
    std::vector<Bytes> payloads;
};

// The receiving side's samples.
class SampleSink : public IAVQosSampleCallback, public PayloadSink {
public:
    void OnAudioSample(const uint8_t* d, uint32_t l, const char*, const char*) override { samples.emplace_back(d, d + l); }
    void OnVideoSample(const uint8_t* d, uint32_t l, const char*, const char*) override { samples.emplace_back(d, d + l); }
    std::vector<Bytes> samples;
};

// What the sender hands its QoS client for an audio unit without the V1 flag: the old header
// (format code, duration, timestamp) and the payload.
Bytes OldAudioForm(const Bytes& unit) {
    uint64_t w = 0;
    for (int i = 0; i < 6; ++i) w |= uint64_t(unit[i]) << (8 * i);
    const uint32_t ts = uint32_t(w >> 16) & ((1u << 27) - 1);
    const uint32_t payload = uint32_t(unit.size() - 6);
    Bytes out = {CMediaSender::AudioFormatCode(unsigned(w & 0xF), payload * 8000 / 20), 20, uint8_t(ts),
                 uint8_t(ts >> 8), uint8_t(ts >> 16), uint8_t(ts >> 24)};
    out.insert(out.end(), unit.begin() + 6, unit.end());
    return out;
}

Bytes Payload(void (*write)(CAVQosMsgParser&)) {
    PayloadSink sink;
    CAVQosMsgParser parser;
    parser.SetCallback(&sink);
    write(parser);
    return sink.payloads.empty() ? Bytes{} : sink.payloads[0];
}

class MediaSenderEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Running, so that the login's 2 s can be skipped (Advance) without waiting for them.
        WBASELIB::TestClock::Install(false);
        wmultiavmp::CAVAutoAdjustParam::InitParam();
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        global.m_pSessionManager = &client.Manager();
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
        config.bools["avcore.trans.qos.bwadp"] = true;
        config.bools["avcore.trans.qos.bwest"] = true;
    }
    void TearDown() override {
        senders.clear();
        client.Stop();
        server.Stop();
        WBASELIB::TestClock::Uninstall();
    }

    CMediaSender& Sender(uint8_t mediaType, const char* proto, SESSIONTYPE type, bool tlv, const std::string& stream) {
        senders.push_back(std::make_unique<CMediaSender>(type));
        CMediaSender& s = *senders.back();
        s.SetGlobalInterface(&global);
        s.SetClientVersion(tlv);
        s.m_mediaType = mediaType;
        s.m_mediaId = mediaType == MEDIA_TYPE_AUDIO ? "0" : "1";
        s.SetStreamServerInfo(stream.c_str(), "token", "client", server.AddrLink(proto), true);
        s.m_channelCheckCode = 77;
        if (mediaType == MEDIA_TYPE_AUDIO) s.InitAudio(&audio);
        else s.InitVideo(&video);
        EXPECT_TRUE(s.Start(zmpeer::MediaServer::kAppId, server.AddrLink(proto).c_str(), 0));
        return s;
    }
    uint16_t Publisher(CMediaSender& s) {
        const std::string key = s.GetClientVersion() ? s.GetStreamId() : std::to_string(s.GetChannelId());
        uint16_t id = 0;
        // Capturing comes after the QoS client is made, at the end of the login's handling. The
        // login check sends the login again, as the media processor's does once a second, when
        // no answer came (under load, KCP logins were seen to go unanswered).
        EXPECT_TRUE(zmtest::WaitUntil(
            [&] {
                s.OnOneSecondLoginCheck();
                return s.IsCapturing() && (id = server.PublisherOf(key)) != 0;
            },
            std::chrono::seconds(20)));
        return id;
    }

    zmpeer::HangGuard guard{std::chrono::seconds(120), "media sender end to end"};
    zmpeer::SessionStack stack;
    zmpeer::MediaServer server{stack, 7};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    CGlobalInterface global;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    fakeav::FakeVideoEncSource video;
    fakeav::FakeAudioEncSource audio;
    std::vector<std::unique_ptr<CMediaSender>> senders;
};

TEST_F(MediaSenderEndToEnd, SamplesReachTheServerAsDataUnitsOverEveryTransportAndForm) {
    struct Transport {
        const char* proto;
        SESSIONTYPE type;
    } transports[] = {{"TCP", SESSIONTYPE_0}, {"UDP", SESSIONTYPE_1}, {"KCP", SESSIONTYPE_2}};
    int n = 0;
    for (auto& t : transports) {
        for (bool tlv : {true, false}) {
            SCOPED_TRACE(::testing::Message() << t.proto << (tlv ? " TLV" : " V0"));
            // Video goes with the devices' header (the receiving QoS client reads it); audio with
            // it in the TLV rounds and with the old header in the V0 rounds.
            config.bools["avcore.trans.videoheader.v1"] = true;
            config.bools["avcore.trans.audioheader.v1"] = tlv;
            senders.clear();
            video.ForceEncodeVideoKeyFrame();  // a new receiver starts at a key frame
            CMediaSender& v = Sender(MEDIA_TYPE_VIDEO, t.proto, t.type, tlv, std::to_string(1000 + n++));
            CMediaSender& a = Sender(MEDIA_TYPE_AUDIO, t.proto, t.type, tlv, std::to_string(1000 + n++));
            const uint16_t vid = Publisher(v);
            const uint16_t aid = Publisher(a);
            ASSERT_NE(0, vid);
            ASSERT_NE(0, aid);
            ASSERT_TRUE(v.IsCapturing());
            std::vector<Bytes> expected[2];
            for (int i = 0; i < 12; ++i) {
                const Bytes vu = video.Produce(800 + 700 * (i % 4));
                expected[0].push_back(vu);
                const Bytes au = audio.Produce(60 + i);
                expected[1].push_back(tlv ? au : OldAudioForm(au));
            }
            const uint16_t ids[2] = {vid, aid};
            for (int m = 0; m < 2; ++m) {
                SampleSink sink;
                IAVQosClientR* r =
                    AVQosCreateClientR(m == 0 ? kQosVideo : kQosAudio, "c", "s", &sink, nullptr, false);
                ASSERT_NE(nullptr, r);
                r->SetCallback(&sink, &sink);
                size_t fed = 0;
                ASSERT_TRUE(zmtest::WaitUntil(
                    [&] {
                        auto units = server.AvUnits(ids[m]);
                        for (; fed < units.size(); ++fed)
                            r->WriteDataUnit(units[fed].data(), uint32_t(units[fed].size()));
                        return sink.samples.size() >= expected[m].size();
                    },
                    std::chrono::seconds(20)))
                    << (m == 0 ? "video" : "audio") << " samples " << sink.samples.size() << " from " << fed
                    << " units";
                AVQosDestroyClientR(r);
                EXPECT_EQ(expected[m], sink.samples) << (m == 0 ? "video" : "audio");
            }
            v.Stop();
            a.Stop();
            EXPECT_FALSE(v.IsCapturing());
        }
    }
}

// Transport feedback as a receiver writes it: every data unit given arrived, 1 ms apart from
// *arrivalUs on.
Bytes Feedback(const std::vector<Bytes>& units, int64_t* arrivalUs) {
    bitrate_controller::ZBTransportFeedback fb;
    fb.SetBase(uint16_t(units.front()[2] | units.front()[3] << 8), *arrivalUs);
    for (const Bytes& u : units) {
        fb.AddReceivedPacket(uint16_t(u[2] | u[3] << 8), *arrivalUs);
        *arrivalUs += 1000;
    }
    uint8_t buffer[4000];
    size_t length = 0;
    if (!fb.Create(buffer, &length, sizeof(buffer))) return {};
    PayloadSink sink;
    CAVQosMsgParser parser;
    parser.SetCallback(&sink);
    parser.WriteTransportFeedback(buffer, uint32_t(length), "c", "s");
    return sink.payloads.empty() ? Bytes{} : sink.payloads[0];
}

TEST_F(MediaSenderEndToEnd, ServerPayloadsSteerTheEncoderAndTheController) {
    CMediaSender& v = Sender(MEDIA_TYPE_VIDEO, "UDP", SESSIONTYPE_1, true, "2000");
    const uint16_t id = Publisher(v);
    ASSERT_NE(0, id);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return video.BitRate() != 0; }));
    const uint32_t start = video.BitRate();

    // A key-frame request makes the next frame a key frame.
    video.Produce(100);
    const Bytes keyRequest = Payload([](CAVQosMsgParser& p) {
        AVQosKeyframeMsg k{};
        k.type = 0;
        p.WriteKeyframeRequest(&k, "c", "s");
    });
    ASSERT_TRUE(server.InjectQos(id, keyRequest));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return video.KeyFrameRequests() == 1; }));
    EXPECT_TRUE(video.Produce(100)[0] & 0x10);

    // Feedback on the units sent so far acknowledges them to the controller.
    for (int i = 0; i < 5; ++i) video.Produce(1500);
    std::vector<Bytes> units;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        units = server.AvUnits(id);
        return v.OutstandingBytes() > 0 && units.size() >= 7;
    }));
    const uint64_t before = v.OutstandingBytes();
    int64_t arrivalUs = 0;
    ASSERT_TRUE(server.InjectQos(id, Feedback(units, &arrivalUs)));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return v.OutstandingBytes() < before; }))
        << v.OutstandingBytes() << " of " << before;

    // Reports of heavy loss, with the stream's feedback going on, lower the encoder's bit rate.
    const Bytes report = Payload([](CAVQosMsgParser& p) {
        AVQosState s{};
        s.dwBackOvr = 100;  // above the bad condition's threshold: the loss counts
        s.dwBackFecLossRate = 50;  // percent
        s.dwRtt = 50;
        s.dwRemb = kQosNoBandwidth;
        s.dwBackBandwidth = kQosNoBandwidth;
        p.WriteState(s, 1, "c", "s", 0);
    });
    ASSERT_FALSE(report.empty());
    size_t acknowledged = units.size();
    ASSERT_TRUE(zmtest::WaitUntil(
        [&] {
            for (int i = 0; i < 3; ++i) video.Produce(1000);
            server.InjectQos(id, report);
            units = server.AvUnits(id);
            if (units.size() > acknowledged) {
                server.InjectQos(id, Feedback(std::vector<Bytes>(units.begin() + acknowledged, units.end()),
                                              &arrivalUs));
                acknowledged = units.size();
            }
            return video.BitRate() < start;
        },
        std::chrono::seconds(20)))
        << video.BitRate() << " from " << start;

    // An estimate below 10 Mbit/s from another thread than the sender's (the controller runs on
    // whichever thread feeds it) while the sender's thread paces: the units go through the paced
    // queue and all reach the server.
    v.OnNetworkChanged(2000000, 2000000, 0, 0);
    EXPECT_TRUE(v.IsCongestionMode());
    EXPECT_EQ(2032u, v.GetEstimatedBitrate());
    const size_t sentBefore = server.AvUnits(id).size();
    size_t produced = 0;
    for (int i = 0; i < 10; ++i) produced += video.Produce(3000).size() > 0 ? 1 : 0;
    EXPECT_TRUE(zmtest::WaitUntil([&] { return server.AvUnits(id).size() >= sentBefore + 2 * produced; }))
        << server.AvUnits(id).size() - sentBefore << " units for " << produced << " frames of 3000 bytes";
    EXPECT_TRUE(zmtest::WaitUntil([&] { return v.QueuedUnits() == 0; }));
}

// A sender with a data sink captures before its login, and its owner may start it again while
// it sends: the encoder's thread keeps delivering through the session's creation, the login and
// a restart (the settings read at each), and the stream reaches the server again after it.
TEST_F(MediaSenderEndToEnd, TheEncoderDeliversThroughTheStartAndARestart) {
    config.bools["avcore.trans.videoheader.v1"] = true;
    senders.push_back(std::make_unique<CMediaSender>(SESSIONTYPE_1));
    CMediaSender& v = *senders.back();
    v.SetGlobalInterface(&global);
    v.SetClientVersion(true);
    v.m_mediaType = MEDIA_TYPE_VIDEO;
    v.m_mediaId = "1";
    v.SetStreamServerInfo("6000", "token", "client", server.AddrLink("UDP"), true);
    v.InitVideo(&video);
    mediatest::DataSinkFake sink;
    v.SetDataSink(&sink, 1);
    ASSERT_TRUE(v.IsCapturing());
    std::atomic<bool> done{false};
    std::thread encoder([&] {
        while (!done.load()) {
            video.Produce(300);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_TRUE(v.Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));
    const uint16_t first = Publisher(v);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return !server.AvUnits(first).empty(); }));
    EXPECT_TRUE(v.Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));
    EXPECT_TRUE(zmtest::WaitUntil(
        [&] {
            for (auto& login : server.Logins())
                if (login.session != first && !server.AvUnits(login.session).empty()) return true;
            return false;
        },
        std::chrono::seconds(20)));
    done = true;
    encoder.join();
    v.Stop();
    std::lock_guard<std::mutex> g(sink.m);
    EXPECT_FALSE(sink.units.empty());
}

TEST_F(MediaSenderEndToEnd, TheScreenShareSendsVncDataAndTellsItsSource) {
    CMediaSender& s = Sender(MEDIA_TYPE_SCREEN, "TCP", SESSIONTYPE_0, true, "3000");
    const uint16_t id = Publisher(s);
    ASSERT_NE(0, id);
    const Bytes picture(5000, 0x42);
    video.Deliver(picture, true);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return server.VncData(id).size() == 1; }));
    EXPECT_EQ(picture, server.VncData(id)[0]);
    ASSERT_TRUE(server.InjectVnc(id, {1, 2, 3}));
    auto has = [&](uint32_t code) {
        for (auto& n : video.Notices())
            if (n.code == code) return true;
        return false;
    };
    ASSERT_TRUE(zmtest::WaitUntil([&] { return has(4100); }));
    // More than the 16 KiB send buffer at once: the session reports when it can send again.
    for (int i = 0; i < 40 && !has(4103); ++i) video.Deliver(Bytes(60000, uint8_t(i)), false);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return has(4103); }, std::chrono::seconds(20)));
    s.Stop();
    std::vector<uint32_t> codes;
    for (auto& n : video.Notices()) codes.push_back(n.code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ((std::vector<uint32_t>{4097, 4099, 4100, 4103}), codes);
    for (auto& n : video.Notices())
        if (n.code == 4100) EXPECT_EQ((Bytes{1, 2, 3}), n.data);
}

TEST_F(MediaSenderEndToEnd, ScriptedLoginsAreRepeatedOrRefused) {
    // Silence, then no result tag: the third login is accepted.
    server.ScriptLogins({{zmpeer::MediaServer::Answer::Silence}, {zmpeer::MediaServer::Answer::NoResult}});
    CMediaSender& v = Sender(MEDIA_TYPE_SCREEN, "TCP", SESSIONTYPE_0, true, "4000");
    for (size_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(zmtest::WaitUntil([&] { return server.Logins().size() >= i; }));
        v.OnOneSecondLoginCheck();  // within 2 s of the last login: nothing goes
        EXPECT_FALSE(v.IsLoggedIn());
        WBASELIB::TestClock::Advance(2000);
        v.OnOneSecondLoginCheck();  // the processor's once-a-second check
    }
    ASSERT_TRUE(zmtest::WaitUntil([&] { return v.IsLoggedIn(); }));
    EXPECT_EQ(3u, server.Logins().size());

    // A refused video login closes its session; the platform hears the refusal.
    server.ScriptLogins({{zmpeer::MediaServer::Answer::Refuse, 9}});
    CMediaSender& r = Sender(MEDIA_TYPE_VIDEO, "UDP", SESSIONTYPE_1, true, "4001");
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> g(zbpAv.m);
        return zbpAv.sendResponses.size() == 3;
    }));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return r.GetSessionID() == 0; }));
    EXPECT_FALSE(r.IsLoggedIn());
    EXPECT_FALSE(r.IsCapturing());
    std::lock_guard<std::mutex> g(zbpAv.m);
    // The reply without a result, the accepted one, the refusal.
    EXPECT_EQ((std::vector<int>{1, 0, 9}), zbpAv.sendResponses);
}

}  // namespace

namespace {

// A subscriber on a session endpoint of its own: it logs in to receive a stream in the TLV form
// and keeps what the server relays to it.
class Subscriber {
public:
    explicit Subscriber(zmpeer::SessionStack& stack)
        : m_endpoint(stack, [this](const zmpeer::SessionEvent& e) {
              if (e.code != SESSION_EVENT_DATA) return;
              std::lock_guard<std::mutex> g(m);
              received.emplace_back(e.data.begin(), e.data.end());
          }) {}
    ~Subscriber() { m_endpoint.Stop(); }
    bool Start(const std::string& link, const std::string& stream) {
        if (!m_endpoint.Start()) return false;
        id = m_endpoint.Connect(link, SESSIONTYPE_0, zmpeer::MediaServer::kAppId);
        avqos_transfer::CTlvPacket login;
        SSProtocol::SerializeLoginSSRecvReq(stream.c_str(), "subscribe", "client", login);
        const std::string bytes(reinterpret_cast<const char*>(login.GetSerializedBuffer()),
                                login.GetSerializedLength());
        return id != 0 && zmtest::WaitUntil([&] { return m_endpoint.Send(id, bytes) == S_OK; });
    }
    void Send(const Bytes& bytes) { m_endpoint.Send(id, std::string(bytes.begin(), bytes.end())); }
    std::vector<Bytes> Received() {
        std::lock_guard<std::mutex> g(m);
        return received;
    }

    uint16_t id = 0;
    std::mutex m;
    std::vector<Bytes> received;

private:
    zmpeer::SessionEndpoint m_endpoint;
};

TEST_F(MediaSenderEndToEnd, TheServerRelaysBetweenPublisherAndSubscribersThroughItsStage) {
    server.SetStage({0.2, 0.3, 50});  // a held message waits 105 ms: the burst passes it
    Subscriber sub(stack);
    ASSERT_TRUE(sub.Start(server.AddrLink("TCP"), "5000"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !sub.Received().empty(); })) << "its login reply";
    CMediaSender& v = Sender(MEDIA_TYPE_VIDEO, "TCP", SESSIONTYPE_0, true, "5000");
    const uint16_t id = Publisher(v);
    ASSERT_NE(0, id);
    for (int i = 0; i < 40; ++i) video.Produce(600);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return server.AvUnits(id).size() >= 40; }));
    // Everything the publisher sent (its QoS data too) was relayed or dropped; the subscriber's
    // first message is its login reply.
    std::vector<Bytes> sent;
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        sent = server.AvUnits(id);
        const size_t publisherMessages = sent.size() + server.QosPayloads(id).size();
        return server.Relayed() + server.Dropped() == publisherMessages && sub.Received().size() == server.Relayed() + 1;
    })) << server.Relayed() << " + " << server.Dropped() << " of " << sent.size() << " units, subscriber has "
        << sub.Received().size();
    EXPECT_GT(server.Dropped(), 0u);
    EXPECT_GT(server.Relayed(), 0u);
    // Every relayed message is one the publisher sent; the held ones let later ones pass.
    std::vector<Bytes> relayed;
    avqos_transfer::CTlvPacket p;
    for (const Bytes& m : sub.Received()) {
        const uint8_t* d = nullptr;
        uint32_t l = 0;
        if (p.Parse(m.data(), uint32_t(m.size())) && SSProtocol::GetAVData(p, d, l)) relayed.emplace_back(d, d + l);
    }
    ASSERT_FALSE(relayed.empty());
    std::vector<size_t> positions;
    for (const Bytes& r : relayed) {
        auto it = std::find(sent.begin(), sent.end(), r);
        ASSERT_NE(sent.end(), it);
        positions.push_back(size_t(it - sent.begin()));
    }
    EXPECT_FALSE(std::is_sorted(positions.begin(), positions.end())) << "reordered";

    // The subscriber's QoS data goes to the publisher.
    const Bytes keyRequest = Payload([](CAVQosMsgParser& parser) {
        AVQosKeyframeMsg k{};
        parser.WriteKeyframeRequest(&k, "c", "s");
    });
    server.SetStage({});
    avqos_transfer::CTlvPacket qos;
    qos.PutZbUint8(SS_TAG_MSG_TYPE, SS_MSG_QOS_DATA);
    qos.PutBytes(SS_TAG_QOS_DATA, keyRequest.data(), uint32_t(keyRequest.size()), false);
    qos.Serialize();
    sub.Send(Bytes(qos.GetSerializedBuffer(), qos.GetSerializedBuffer() + qos.GetSerializedLength()));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return video.KeyFrameRequests() >= 1; }));
}

}  // namespace
