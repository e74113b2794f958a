#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FrameSamples.h"
#include "QosClientSupport.h"
#include "ZODudu/avqostransfer/AVQosClientR.h"
#include "ZODudu/avqostransfer/FramePacker.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "framecore/base/WTime.h"
#include "support/CaptureLogMgr.h"

using namespace avqos_transfer;
using qostest::Msg;
using qostest::Peer;
using qostest::Recorder;
using WBASELIB::TestClock::Advance;

namespace {

class FrozenClock : public ::testing::Test {
protected:
    FrozenClock() { WBASELIB::TestClock::Install(true); }
    ~FrozenClock() override { WBASELIB::TestClock::Uninstall(); }
};

// ---- loss window ----

TEST_F(FrozenClock, LossStateCountsGapsLateUnitsWrapsAndRepeats) {
    struct Case {
        std::vector<uint16_t> sequences;
        uint32_t expected, lost, maxGap;
    };
    const Case cases[] = {
        {{10, 11, 13}, 4, 1, 1},
        {{10, 11, 13, 12}, 4, 0, 1},      // a late unit takes its loss back
        {{10, 13, 12, 11, 9}, 4, 0, 2},   // more late units than missing: lost stays at 0
        {{65535, 1}, 3, 1, 1},            // wrap: a gap of 2
        {{65535, 65534}, 1, 0, 0},        // late across nothing
        {{5, 5, 6}, 2, 0, 0},             // a repeat is not counted
        {{0, 300}, 301, 299, 255},        // a run above one byte saturates
        {{0, 40000}, 40001, 39999, 255},  // a larger number is a step forward, however far
        {{40000, 0}, 25537, 25535, 255},  // a smaller one further back than half: a wrap forward
    };
    for (const Case& c : cases) {
        CPacketLostState s;
        for (uint16_t q : c.sequences) s.OnReceivePacket(q, 100);
        SCOPED_TRACE(::testing::PrintToString(c.sequences));
        EXPECT_EQ(s.Expected(), c.expected);
        EXPECT_EQ(s.Lost(), c.lost);
        EXPECT_EQ(s.MaxGap(), c.maxGap);
    }
}

TEST_F(FrozenClock, LossStateReportsRateRunAndBitrateThenStartsAfresh) {
    zmtest::CaptureLogMgr log;
    log.level = ZbMeeting::ZBLOG_INFO;
    g_qosLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
    CPacketLostState s;
    s.SetStmID(9);
    for (uint16_t q : {0, 4, 5, 6, 6}) s.OnReceivePacket(q, 250);  // 7 expected, 3 lost, one repeat
    AVQosState st;
    st.dwLossRate = st.dwBitrate = 77;
    s.State(st);
    EXPECT_EQ(st.dwLossRate, 0u) << "no time has passed";
    EXPECT_EQ(st.dwBitrate, 0u);
    Advance(100);
    s.State(st);
    EXPECT_EQ(st.dwLossRate, 43u);
    EXPECT_EQ(st.dwMaxLostRun, 3u);
    EXPECT_EQ(st.dwBitrate, 4u * 250 * 8 / 100) << "the repeat's bytes are not counted";
    Advance(100);
    s.State(st);
    EXPECT_EQ(st.dwLossRate, 0u) << "nothing expected in the new window";
    EXPECT_EQ(st.dwMaxLostRun, 0u);
    EXPECT_EQ(st.dwBitrate, 0u);
    EXPECT_EQ(log.Count("ERR:CPacketLostState::OnReceivePacket stmid[9] repeat packet[6]"), 1);
    s.OnReceivePacket(1000, 1);
    EXPECT_EQ(log.Count("diff too large [pre:6 cur:1000]"), 1);
    g_qosLog.Bind(nullptr, 0);
}

// ---- RTT tracker ----

TEST(AVQosRtt, MeanOverTheLastFourAndAHalfSeconds) {
    CAVQosRtt rtt;
    EXPECT_EQ(rtt.GetAvgRttMs(), -1);
    rtt.OnNewRtt(50, 1000);
    rtt.OnNewRtt(60, 2000);
    rtt.OnNewRtt(400, 3000);
    EXPECT_EQ(rtt.GetAvgRttMs(), 170);
    EXPECT_EQ(rtt.GetLastRtt(), 400);
    rtt.OnNewRtt(100, 5500);  // 50 at 1000 is exactly 4500 old: kept
    EXPECT_EQ(rtt.GetAvgRttMs(), (50 + 60 + 400 + 100) / 4);
    rtt.OnNewRtt(110, 5501);  // now it is older
    EXPECT_EQ(rtt.GetAvgRttMs(), (60 + 400 + 100 + 110) / 4);
}

TEST(AVQosRtt, SmoothingStartsFromZero) {
    CAVQosRtt rtt;
    rtt.OnNewRtt(100, 0);
    EXPECT_EQ(rtt.GetNewAvgRttMs(), 30);
    EXPECT_EQ(rtt.GetNewAvgRttMs(), 51);  // 30 + 21
    for (int i = 0; i < 60; ++i) rtt.GetNewAvgRttMs();
    EXPECT_NEAR(double(rtt.GetNewAvgRttMs()), 100.0, 3.0);
}

TEST(AVQosRtt, RiseNeedsTheNewestAtLeastFortyAndATrendOrAVeryLongRtt) {
    struct Case {
        std::vector<int64_t> samples;
        bool rising;
    };
    const Case cases[] = {
        {{50}, false},        // one sample
        {{50, 60}, false},    // trend 1
        {{0, 100}, true},     // trend 10
        {{-2000, 39}, false}, // trend 203.9, newest below 40
        {{39, 501}, true},    // above 500
        {{600, 501}, true},   // falling trend, still above 500
    };
    for (const Case& c : cases) {
        CAVQosRtt rtt;
        bool rising = false;
        int64_t t = 0;
        for (int64_t s : c.samples) {
            rtt.OnNewRtt(s, t += 10);
            rising = rtt.IsRttIncrease();
        }
        EXPECT_EQ(rising, c.rising) << ::testing::PrintToString(c.samples);
    }
}

// ---- receiving client ----

// Video samples (a key frame, then others) cut into packets by a frame packer of L 1000.
class VideoSource : public IFramePacketCallback {
public:
    VideoSource() {
        m_packer.SetCallback(this);
        m_packer.SetFrameLen(1000);
    }
    std::vector<std::vector<uint8_t>> Next(size_t length = 300) {
        frametest::SampleSpec spec;
        spec.key = m_count == 0;
        spec.frameId = ++m_count;
        last = frametest::MakeSample(spec, length);
        m_packets.clear();
        m_packer.WriteSample(spec.key, last.data(), int(last.size()));
        return m_packets;
    }
    void OnFramePacket(const uint8_t* packet, int length) override { m_packets.emplace_back(packet, packet + length); }
    std::vector<uint8_t> last;

private:
    CFramePacker m_packer;
    std::vector<std::vector<uint8_t>> m_packets;
    uint32_t m_count = 0;
};

class ClientR : public FrozenClock {
protected:
    ClientR() {
        log.level = ZbMeeting::ZBLOG_INFO;
        g_qosLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
    }
    ~ClientR() override { g_qosLog.Bind(nullptr, 0); }

    std::unique_ptr<CAVQosClientR> Make(uint8_t mediaType, bool svc = false) {
        auto c = std::make_unique<CAVQosClientR>(mediaType, "cid", "sid", &rec, svc);
        c->SetCallback(&rec, &samples);
        return c;
    }
    static void Feed(CAVQosClientR& c, const std::vector<std::vector<uint8_t>>& units) {
        for (const auto& u : units) c.WriteDataUnit(u.data(), uint32_t(u.size()));
    }
    // At least n audio units of distinct payloads from the peer.
    static std::vector<std::vector<uint8_t>> AudioUnits(Peer& peer, size_t n) {
        std::vector<std::vector<uint8_t>> out;
        uint8_t b = 0;
        while (out.size() < n) {
            std::vector<uint8_t> payload(40, b++);
            for (auto& u : peer.Units(payload.data(), int(payload.size()))) out.push_back(u);
        }
        return out;
    }

    struct Samples : IAVQosSampleCallback {
        void OnAudioSample(const uint8_t* d, uint32_t n, const char*, const char*) override { audio.emplace_back(d, d + n); }
        void OnVideoSample(const uint8_t* d, uint32_t n, const char*, const char*) override { video.emplace_back(d, d + n); }
        std::vector<std::vector<uint8_t>> audio, video;
    } samples;
    Recorder rec;
    zmtest::CaptureLogMgr log;
};

TEST_F(ClientR, StateReportsStartOneSecondAfterTheFirstUnitAndNeedSevenExpectedUnits) {
    auto c = Make(kQosAudio);
    Peer peer(kQosAudio, 4, 1, 100);
    const auto units = AudioUnits(peer, 14);
    Feed(*c, {units.begin(), units.begin() + 6});
    Advance(1000);
    c->OnTimer();
    EXPECT_EQ(rec.Count(Msg::State), 0u) << "six units expected";
    Feed(*c, {units.begin() + 6, units.begin() + 7});
    c->OnTimer();
    ASSERT_EQ(rec.Count(Msg::State), 1u);
    EXPECT_EQ(rec.Of(Msg::State)[0].sequence, 0);

    Feed(*c, {units.begin() + 7, units.end()});
    Advance(999);
    c->OnTimer();
    EXPECT_EQ(rec.Count(Msg::State), 1u) << "one second since the last report not over";
    Advance(1);
    c->OnTimer();
    ASSERT_EQ(rec.Count(Msg::State), 2u);
    EXPECT_EQ(rec.Of(Msg::State)[1].sequence, 1);
    EXPECT_EQ(samples.audio.size(), 12u) << "every source packet delivered";
}

TEST_F(ClientR, StateReportCarriesLossAndTheMeasuredRttAndTheSixthWritesStatistics) {
    auto c = Make(kQosAudio);
    Peer peer(kQosAudio, 4, 1, 100);
    const auto all = AudioUnits(peer, 60);
    for (int report = 0; report < 6; ++report) {
        std::vector<std::vector<uint8_t>> units(all.begin() + report * 10, all.begin() + report * 10 + 10);
        units.erase(units.begin() + 3);  // one of ten lost
        if (report == 2) {
            const uint32_t sent = WBASELIB::GetTickCount();
            const auto echo = peer.Message([&](CAVQosMsgParser& p) {
                const AVQosRttMsg m{3, sent};
                p.WriteRttMsg(&m, "", "");
            });
            Advance(80);
            c->WriteQosData(echo.data(), uint32_t(echo.size()));
        }
        Feed(*c, units);
        Advance(1000);
        c->OnTimer();
    }
    const auto states = rec.Of(Msg::State);
    ASSERT_EQ(states.size(), 6u);
    EXPECT_EQ(states[1].state.dwLossRate, 10u);
    EXPECT_EQ(states[1].flags & 1, 0) << "no RTT measured yet";
    EXPECT_EQ(states[2].flags & 1, 1);
    EXPECT_EQ(states[2].state.dwRtt, 80u);
    AVQosState got;
    EXPECT_EQ(c->GetQosState(&got), kQosOk);
    EXPECT_EQ(got.dwRtt, 80u);
    EXPECT_EQ(log.Count("{\"title\":\"cliaudrcv\",\"stmid\":0,\"channelId\":\"cid\",\"sessionId\":\"sid\",\"seqnum\":5,"
                        "\"staTime\":6000,\"mt\":\"audio\""),
              1);
    EXPECT_EQ(log.Count("\"plr\":10,"), 1);
    EXPECT_EQ(log.Count("\"rtt\":"), 1);
    uint32_t loss = 0, rtt = 0, dev = 0, fps = 0, kbps = 0;
    c->ReportQosInfo(&loss, &rtt, &dev, &fps, &kbps);
    EXPECT_EQ(loss, 10u);
    EXPECT_EQ(rtt, 80u);
    EXPECT_GT(fps, 0u);
}

TEST_F(ClientR, EchoesProbesAndKeyframeRequestsAndIgnoresOtherKinds) {
    auto c = Make(kQosVideo);
    Peer peer(kQosVideo, 4, 1, 100);
    struct Case {
        bool keyframe;
        uint8_t type;
        bool echoed;
        uint8_t echoType;
    };
    const Case cases[] = {{false, 2, true, 3}, {false, 3, false, 0}, {false, 7, false, 0},
                          {true, 0, true, 1},  {true, 1, false, 0},  {true, 9, false, 0}};
    for (const Case& k : cases) {
        rec.Clear();
        const auto bytes = peer.Message([&](CAVQosMsgParser& p) {
            if (k.keyframe) {
                const AVQosKeyframeMsg m{k.type, 12345};
                p.WriteKeyframeRequest(&m, "", "");
            } else {
                const AVQosRttMsg m{k.type, 12345};
                p.WriteRttMsg(&m, "", "");
            }
        });
        c->WriteQosData(bytes.data(), uint32_t(bytes.size()));
        const auto all = rec.All();
        SCOPED_TRACE(int(k.type));
        ASSERT_EQ(all.size(), k.echoed ? 1u : 0u);
        if (k.echoed) {
            EXPECT_EQ(all[0].kind, k.keyframe ? Msg::Keyframe : Msg::Rtt);
            EXPECT_EQ(all[0].recordType, k.echoType);
            EXPECT_EQ(all[0].recordTime, 12345u);
        }
    }
}

// The RTT is measured from echoes of this client's own probes: an echo whose clock lies ahead of
// this client's (a probe it never sent) measures nothing; an old one measures a long RTT.
TEST_F(ClientR, EchoesMeasureTheRttFromTheirOwnClockOnly) {
    struct Case {
        int64_t sentAgo;  // ms before now the echo's clock reads; negative: ahead of now
        int64_t rtt;      // the sample taken, -1 none
    };
    const Case cases[] = {{80, 80}, {0, 1}, {3000, 3000}, {-1, -1}, {-5000, -1}, {-2000000000, -1}};
    Peer peer(kQosAudio, 4, 1, 100);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sentAgo);
        auto c = Make(kQosAudio);
        const uint32_t now = WBASELIB::GetTickCount();
        const auto echo = peer.Message([&](CAVQosMsgParser& p) {
            const AVQosRttMsg m{3, uint32_t(int64_t(now) - k.sentAgo)};
            p.WriteRttMsg(&m, "", "");
        });
        c->WriteQosData(echo.data(), uint32_t(echo.size()));
        EXPECT_EQ(c->Rtt().GetAvgRttMs(), k.rtt);
        uint32_t loss = 0, rtt = 0, dev = 0, fps = 0, kbps = 0;
        c->ReportQosInfo(&loss, &rtt, &dev, &fps, &kbps);
        EXPECT_EQ(rtt, uint32_t(std::max<int64_t>(k.rtt, 0))) << "no RTT measured reads as 0";
        EXPECT_EQ(dev, k.rtt < 0 ? 0u : uint32_t(k.rtt - int64_t(0.3f * float(k.rtt)))) << "deviation from the mean";
    }
}

// A video receiver asks for a key frame at a state report when frames went bad since the last
// statistics line, at most every 2000 ms; the statistics line every sixth report starts afresh.
TEST_F(ClientR, KeyFrameRequestsAreSpacedAndFollowBadFrames) {
    auto c = Make(kQosVideo);
    Peer peer(kQosVideo, 4, 1, 1000);
    // Reports 1 to 10, one second apart; bad frames arrive before reports 1 and 10 only.
    const std::vector<int> requestsAfter = {1, 1, 2, 2, 3, 3, 3, 3, 3, 4};
    for (size_t report = 0; report < requestsAfter.size(); ++report) {
        const bool bad = report == 0 || report == 9;
        for (int i = 0; i < 8; ++i) {
            // An unknown segment type is a bad frame to the unpacker; an end segment is nothing.
            std::vector<uint8_t> payload(20, 0);
            payload[0] = bad ? 9 : 4;
            Feed(*c, peer.Units(payload.data(), int(payload.size())));
        }
        Advance(1000);
        c->OnTimer();
        EXPECT_EQ(rec.Count(Msg::State), report + 1);
        EXPECT_EQ(rec.Count(Msg::Keyframe), size_t(requestsAfter[report])) << "after report " << report + 1;
    }
    const auto requests = rec.Of(Msg::Keyframe);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].recordType, 0);
    EXPECT_EQ(log.Count("WriteKeyframeRequest write frame request [cid,sid]"), 4);
}

TEST_F(ClientR, AVideoFrameLostWholeStopsTheFramesAfterItAndBringsAKeyFrameRequest) {
    auto c = Make(kQosVideo);
    Peer peer(kQosVideo, 4, 1, 1000);
    VideoSource source;
    // Frames of one packet each, four to a group. Frame 5 (the second of group 1) and the
    // group's repair packet, which comes ahead of frame 8's, are lost: the segments of the
    // frames around the gap are whole, so only the gap in the packets shows the loss.
    std::vector<std::vector<uint8_t>> produced;
    for (int frame = 0; frame < 12; ++frame) {
        if (frame == 9) Advance(700);  // group 1 is given up when frame 9 comes
        const auto packets = source.Next();
        ASSERT_EQ(1u, packets.size());
        produced.push_back(source.last);
        auto units = peer.Units(packets[0].data(), int(packets[0].size()));
        if (frame == 5) continue;
        if (frame == 8) {
            ASSERT_EQ(2u, units.size());
            units.erase(units.begin());
        }
        Feed(*c, units);
    }
    // The frames up to the gap went on; none after it, as none is a key frame.
    EXPECT_EQ(std::vector<std::vector<uint8_t>>(produced.begin(), produced.begin() + 5), samples.video);
    Advance(1000);
    c->OnTimer();
    EXPECT_EQ(1u, rec.Count(Msg::Keyframe));
}

TEST_F(ClientR, BadInputGetsAClearResult) {
    auto c = std::make_unique<CAVQosClientR>(kQosAudio, "cid", "sid", &rec, false);
    EXPECT_EQ(c->SetCallback(nullptr, &samples), kQosPointer);
    EXPECT_EQ(c->GetQosState(nullptr), kQosPointer);
    EXPECT_EQ(c->WriteDataUnit(nullptr, 4), kQosPointer);
    EXPECT_EQ(c->SetCallback(&rec, &samples), kQosOk);
    Peer peer(kQosAudio, 4, 1, 100);
    for (uint32_t len : {1u, 1003u}) {
        std::vector<uint8_t> frame(len, 0);
        const auto unit = peer.Message(
            [&](CAVQosMsgParser& p) { p.WriteDataUnit(kQosAudio, 4, 1, 5, frame.data(), 1, len, "", ""); });
        ASSERT_FALSE(unit.empty());
        c->WriteDataUnit(unit.data(), uint32_t(unit.size()));
        EXPECT_EQ(c->LossState().Expected(), 0u) << len;
    }
    EXPECT_EQ(log.Count("Recieved Invalid FrameLen = 1,"), 1);
    EXPECT_EQ(log.Count("Recieved Invalid FrameLen = 1003,"), 1);
    char cid[3] = {'x', 'x', 'x'};
    int media = 0;
    EXPECT_EQ(c->GetProperty(&media, cid, 2, nullptr, 0), kQosOk);
    EXPECT_EQ(media, kQosAudio);
    EXPECT_EQ(std::string(cid, 3), std::string("cix")) << "at most the given size";
}

TEST_F(ClientR, TimerReNacksOnlyBelowTheRttLimitWhileArrivalNacksAlwaysGoOut) {
    for (int64_t rttMs : {50, 300}) {
        SCOPED_TRACE(rttMs);
        rec.Clear();
        auto c = Make(kQosAudio);
        c->SetNackParam(true);
        Peer peer(kQosAudio, 4, 1, 100);
        // g0 i0..i3; g0 repair, g1 i0; g1 i1..i3; g1 repair, g2 i0; g2 i1..
        const auto units = AudioUnits(peer, 14);
        c->Rtt().OnNewRtt(rttMs, int64_t(WBASELIB::GetTickCount64()));
        for (int i = 0; i < 40; ++i) c->Rtt().GetNewAvgRttMs();
        for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 10, 11, 12}) Feed(*c, {units[size_t(i)]});  // g1 i1 and its repair lost
        const auto arrival = rec.Of(Msg::Nack);
        ASSERT_EQ(arrival.size(), 1u);
        ASSERT_EQ(arrival[0].nacks.size(), 1u);
        EXPECT_EQ(arrival[0].nacks[0].seqnum, 1);
        EXPECT_EQ(arrival[0].nacks[0].mask, 0x2);
        for (int i = 0; i < 20; ++i) {
            Advance(10);
            c->OnTimer();
        }
        if (rttMs == 50)
            EXPECT_GE(rec.Count(Msg::Nack), 2u);
        else
            EXPECT_EQ(rec.Count(Msg::Nack), 1u);
    }
}

// The NACK depth follows the received bit rate of the last report (kbit/s): up to 200 kbit/s a
// packet missing when the next group begins is asked for at once; above, one group more must
// show it missing, as a packet reordered by one is no loss.
TEST_F(ClientR, NackDepthTwoAboveTwoHundredKbps) {
    struct Case {
        int unitBytes;  // 40 units in the reported second
        bool askedAtOnce;
    } cases[] = {{500, true}, {600, true}, {800, false}, {1000, false}};  // 160, 192, 256, 320 kbit/s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitBytes);
        rec.Clear();
        auto r = Make(kQosVideo);
        r->SetNackParam(true);
        Peer peer(kQosVideo, 4, 0, 1000);  // no repair packets: every unit is one source
        std::vector<uint8_t> payload(size_t(c.unitBytes - 2), 4);  // an end segment: no frame, no error
        for (int i = 0; i < 40; ++i) Feed(*r, peer.Units(payload.data(), int(payload.size())));
        Advance(1000);
        r->OnTimer();
        ASSERT_EQ(1u, rec.Count(Msg::State));
        rec.Clear();
        // The next group without its last source, then the first source of the group after.
        const uint16_t g = peer.Encoder().GroupSeq();
        for (int i = 0; i < 4; ++i) {
            const auto u = peer.Units(payload.data(), int(payload.size()));
            if (i < 3) Feed(*r, u);
        }
        Feed(*r, peer.Units(payload.data(), int(payload.size())));
        const auto nacks = rec.Of(Msg::Nack);
        if (c.askedAtOnce) {
            ASSERT_EQ(1u, nacks.size());
            EXPECT_EQ(g, nacks[0].nacks[0].seqnum);
            EXPECT_EQ(0x8, nacks[0].nacks[0].mask);
        } else {
            EXPECT_EQ(0u, nacks.size());
        }
    }
}

// A peer that changes k on every unit: no window restart, each group keeps the k of its first
// packet (the others are dropped), what is handed on stays in order, and the log gets at most a
// line of each kind per 600 ms.
TEST_F(ClientR, APeerAlternatingKOnEveryUnitCausesNoResetStorm) {
    auto c = Make(kQosAudio);
    Peer peer(kQosAudio, 4, 1, 100);
    for (int n = 0; n < 100; ++n) {  // 2 s
        std::vector<uint8_t> frame(42, uint8_t(n));
        WriteFecFrame(frame.data(), MakeFecFrame(uint16_t(n / 4), uint16_t(n % 4), false));
        const uint32_t k = n % 2 == 0 ? 4 : 8;
        Feed(*c, {peer.Message([&](CAVQosMsgParser& p) {
            p.WriteDataUnit(kQosAudio, k, 1, uint16_t(n), frame.data(), 1, uint32_t(frame.size()), "", "");
        })});
        Advance(20);
        c->OnTimer();
    }
    EXPECT_EQ(0, log.Count("window restarted"));
    EXPECT_LE(log.Count("dropped ("), 4);
    EXPECT_LE(log.Count("WFecDecoder stmid[0] from group"), 4);
    EXPECT_LE(log.Count("SetFECParam") + log.Count("WFecDecoder"), 8) << "not a line per unit";
    ASSERT_GT(samples.audio.size(), 20u);
    for (size_t i = 1; i < samples.audio.size(); ++i) EXPECT_LT(samples.audio[i - 1][0], samples.audio[i][0]);
}

// Samples reach the callback only from inside the caller's WriteDataUnit and WriteQosData,
// never from the QoS service's timer: the media receiver holds its own lock around those calls
// and takes it again in the callback, so a sample from the timer thread (which holds the
// service's client list and this client's lock) would take the locks the other way round. What
// waited behind a lost packet while no unit comes is handed on at the peer's next message.
TEST_F(ClientR, SamplesAreHandedOnFromTheCallersWritesOnlyNeverFromTheTimer) {
    auto c = Make(kQosAudio);
    Peer peer(kQosAudio, 4, 0, 100);  // no repair packets
    const auto units = AudioUnits(peer, 8);
    for (size_t i = 0; i < 8; ++i) {
        if (i != 5) Feed(*c, {units[i]});  // the second source of group 1 is lost
    }
    ASSERT_EQ(5u, samples.audio.size());
    for (int i = 0; i < 100; ++i) {  // 1 s without a unit: the gap is given up meanwhile
        Advance(10);
        c->OnTimer();
    }
    EXPECT_EQ(5u, samples.audio.size()) << "handed on from the timer";
    const uint32_t sent = WBASELIB::GetTickCount();
    const auto echo = peer.Message([&](CAVQosMsgParser& p) {
        const AVQosRttMsg m{3, sent};
        p.WriteRttMsg(&m, "", "");
    });
    c->WriteQosData(echo.data(), uint32_t(echo.size()));
    ASSERT_EQ(7u, samples.audio.size());
    EXPECT_EQ(samples.audio[5], std::vector<uint8_t>(40, 6));
    EXPECT_EQ(samples.audio[6], std::vector<uint8_t>(40, 7));
}

// Units that count as expected but deliver nothing: their FEC setting (r above k) is refused.
std::vector<std::vector<uint8_t>> RefusedUnits(Peer& peer, uint16_t first, int n) {
    std::vector<std::vector<uint8_t>> out;
    const uint8_t frame[10] = {};
    for (int i = 0; i < n; ++i)
        out.push_back(peer.Message([&](CAVQosMsgParser& p) {
            p.WriteDataUnit(kQosAudio, 1, 2, uint16_t(first + i), frame, 1, sizeof frame, "", "");
        }));
    return out;
}

TEST_F(ClientR, AudioAnnouncesItsSvcAbilityOnlyWhileNothingWasDelivered) {
    auto c = Make(kQosAudio);
    EXPECT_EQ(rec.Count(Msg::Svc), 1u) << "once on SetCallback";
    Peer peer(kQosAudio, 4, 1, 100);
    for (int report = 0; report < 2; ++report) {
        Feed(*c, RefusedUnits(peer, uint16_t(report * 8), 8));
        Advance(1000);
        c->OnTimer();
    }
    EXPECT_EQ(rec.Count(Msg::State), 2u);
    EXPECT_EQ(rec.Count(Msg::Svc), 3u);
    EXPECT_TRUE(samples.audio.empty());
    Peer peer2(kQosAudio, 4, 1, 100);
    peer2.SkipSequence(16);
    Feed(*c, AudioUnits(peer2, 8));
    ASSERT_FALSE(samples.audio.empty());
    Advance(1000);
    c->OnTimer();
    EXPECT_EQ(rec.Count(Msg::State), 3u);
    EXPECT_EQ(rec.Count(Msg::Svc), 3u);
}

TEST_F(ClientR, VideoAnnouncesItsSvcAbilityWithTheFirstFortyReportsAndAgainAfterAnEncoderChange) {
    auto c = Make(kQosVideo, true);
    rec.Clear();
    Peer peer(kQosVideo, 4, 1, 1000);
    VideoSource source;
    auto report = [&] {
        for (int i = 0; i < 8; ++i)
            for (const auto& packet : source.Next()) Feed(*c, peer.Units(packet.data(), int(packet.size())));
        Advance(1000);
        c->OnTimer();
    };
    for (int i = 0; i < 45; ++i) report();
    EXPECT_EQ(rec.Count(Msg::State), 45u);
    EXPECT_EQ(samples.video.size(), 45u * 8);
    const auto svc = rec.Of(Msg::Svc);
    EXPECT_EQ(svc.size(), 40u);
    EXPECT_EQ(svc[0].svc, 1);
    c->OnReverseEncChanged(true);
    report();
    EXPECT_EQ(rec.Count(Msg::Svc), 40u) << "still SVC: nothing to announce";
    c->OnReverseEncChanged(false);
    for (int i = 0; i < 31; ++i) report();
    EXPECT_EQ(rec.Count(Msg::Svc), 70u) << "thirty more";
}

TEST_F(ClientR, TransportFeedbackEveryHundredAndOneMilliseconds) {
    auto c = Make(kQosVideo);
    rec.Clear();
    Peer peer(kQosVideo, 4, 1, 1000);
    std::vector<uint8_t> frame(100, 1);
    c->OnTimer();  // the first build: nothing arrived yet
    for (int i = 0; i < 3; ++i) Feed(*c, peer.Units(frame.data(), int(frame.size())));
    Advance(100);
    c->OnTimer();
    EXPECT_EQ(rec.Count(Msg::Feedback), 0u);
    Advance(1);
    c->OnTimer();
    ASSERT_EQ(rec.Count(Msg::Feedback), 1u);
    EXPECT_NE(bitrate_controller::ZBTransportFeedback::ParseFrom(rec.Of(Msg::Feedback)[0].bytes.data(),
                                                                  rec.Of(Msg::Feedback)[0].bytes.size()),
              nullptr);
}

}  // namespace
