#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FrameSamples.h"
#include "QosClientSupport.h"
#include "QosFilesTestSupport.h"
#include "ZODudu/avqostransfer/AVQosClientS.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "framecore/base/WTime.h"
#include "support/CaptureLogMgr.h"

using namespace avqos_transfer;
using qostest::Msg;
using qostest::Peer;
using qostest::Recorder;

namespace {

struct StateCallback : IAVQosStateCallback {
    void OnQosState(const AVQosState& s, const char*, const char*) override { states.push_back(s); }
    void OnVideoWndSize(uint16_t w, uint16_t h, const char*, const char*) override {
        width = w;
        height = h;
    }
    int GetVideoEncBitrate(uint32_t* bitRate, uint32_t* frameRate) override {
        *bitRate = encoderRate;
        *frameRate = 15;
        return 0;
    }
    void OnTransportFeedback(const uint8_t* d, uint32_t n, const char*, const char*) override { feedback.emplace_back(d, d + n); }
    void OnKeyframeRequest(const uint8_t* d, uint32_t n, const char*, const char*) override { keyframes.emplace_back(d, d + n); }
    void OnSvcDecodeAbility(bool s) override { svc.push_back(s); }

    uint32_t encoderRate = 2000000;
    std::vector<AVQosState> states;
    uint16_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> feedback, keyframes;
    std::vector<bool> svc;
};

// A client saves its FEC parameters when destroyed: into a documents folder of the test's own.
class ClientS : public qostest::DocumentsFolder {
protected:
    ClientS() {
        WBASELIB::TestClock::Install(true);
        log.level = ZbMeeting::ZBLOG_INFO;
        g_qosLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
    }
    ~ClientS() override {
        g_qosLog.Bind(nullptr, 0);
        WBASELIB::TestClock::Uninstall();
    }
    std::unique_ptr<CAVQosClientS> Make(uint8_t mediaType, bool setCallback = true) {
        auto c = std::make_unique<CAVQosClientS>(mediaType, "cid", "sid");
        c->SetNackParam(true);
        if (setCallback) c->SetCallback(&rec, &state);
        return c;
    }
    void Deliver(CAVQosClientS& c, const std::vector<uint8_t>& bytes) {
        c.WriteQosData(bytes.data(), uint32_t(bytes.size()), "cid", "sid");
    }
    std::vector<uint8_t> StateMsg(const AVQosState& s, uint16_t seq, uint8_t flags) {
        return peer.Message([&](CAVQosMsgParser& p) { p.WriteState(s, seq, "", "", flags); });
    }

    zmtest::CaptureLogMgr log;
    Recorder rec;
    StateCallback state;
    Peer peer{kQosVideo, 4, 1, 100};
    uint64_t m_resentBefore = 0;
};

TEST_F(ClientS, SendsThreeStartUpUnitsOnSetCallback) {
    auto c = Make(kQosVideo);
    const auto units = rec.Of(Msg::DataUnit);
    ASSERT_EQ(units.size(), 3u);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(units[i].sequence, i);
        EXPECT_EQ(units[i].k, 4);
        EXPECT_EQ(units[i].r, 1);
        ASSERT_EQ(units[i].frames.size(), 3u);
        const FECFRAME f = ReadFecFrame(units[i].frames.data());
        EXPECT_EQ(WFECFrame_GetSeqnum(f), 0);
        EXPECT_EQ(WFECFrame_GetSubSeqnum(f), i);
        EXPECT_FALSE(WFECFrame_IsLastSubSeqnum(f));
        EXPECT_EQ(units[i].frames[2], 0);
    }
}

TEST_F(ClientS, LargeVideoGroupsShrinkWhenTheEncoderRateIsLow) {
    struct Case {
        int k, r;
        uint32_t rate;
        int wantK, wantR;
    };
    const Case cases[] = {
        {10, 4, 150000, 8, 3}, {14, 4, 300000, 12, 3}, {14, 4, 450000, 14, 4},
        {14, 4, 150000, 8, 2}, {8, 4, 100000, 8, 4},   {12, 6, 300000, 12, 6},
    };
    for (const Case& t : cases) {
        auto c = Make(kQosVideo);
        state.encoderRate = t.rate;
        c->OnFECParam(t.k, t.r, 488);
        int k = 0, r = 0;
        c->GetFecParam(&k, &r);
        EXPECT_EQ(k, t.wantK) << t.k << " " << t.rate;
        EXPECT_EQ(r, t.wantR) << t.k << " " << t.rate;
    }
    auto audio = Make(kQosAudio);
    state.encoderRate = 1000;
    audio->OnFECParam(10, 4, 60);
    int k = 0;
    audio->GetFecParam(&k, nullptr);
    EXPECT_EQ(k, 10) << "audio groups keep their size";
}

TEST_F(ClientS, AnAudioFrameLengthAboveTheOutputBufferIsRefused) {
    auto c = Make(kQosAudio);
    c->OnFECParam(4, 1, 60);
    c->OnFECParam(8, 2, 1001);  // two packets of 1003 bytes would not fit the 2004-byte buffer
    int k = 0, r = 0;
    c->GetFecParam(&k, &r);
    EXPECT_EQ(k, 4);
    EXPECT_EQ(r, 1);
}

TEST_F(ClientS, AnAudioSampleIsOneFecPacket) {
    auto c = Make(kQosAudio);
    rec.Clear();
    std::vector<uint8_t> sample(61);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i * 3 + 1);
    ASSERT_EQ(c->WriteAudioSample(sample.data(), uint32_t(sample.size()), 20), kQosOk);
    const auto units = rec.Of(Msg::DataUnit);
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0].frameCount, 1u);
    ASSERT_EQ(units[0].frames.size(), sample.size() + kFecHeaderSize);
    EXPECT_EQ(std::vector<uint8_t>(units[0].frames.begin() + 2, units[0].frames.end()), sample);
    EXPECT_EQ(units[0].sequence, 3) << "after the three start-up units";
}

TEST_F(ClientS, RefusesSamplesItCannotSend) {
    auto audio = Make(kQosAudio);
    auto video = Make(kQosVideo);
    auto early = Make(kQosAudio, false);
    const uint8_t b[20] = {1};
    EXPECT_EQ(audio->WriteVideoSample(b, sizeof b, true), kQosInvalidArg);
    EXPECT_EQ(video->WriteAudioSample(b, sizeof b, 20), kQosInvalidArg);
    EXPECT_EQ(audio->WriteAudioSample(nullptr, 20, 20), kQosPointer);
    EXPECT_EQ(video->WriteVideoSample(b, 0, true), kQosPointer);
    EXPECT_EQ(early->WriteAudioSample(b, sizeof b, 20), kQosUnexpected);
    EXPECT_EQ(early->SetCallback(nullptr, &state), kQosPointer);
    EXPECT_EQ(audio->GetQosState(nullptr), kQosPointer);
    EXPECT_EQ(log.Count("WriteVideoSample stmid[0] media type is not video[1 cid sid]"), 1);
    EXPECT_EQ(log.Count("WriteAudioSample stmid[0] media type is not audio[2 cid sid]"), 1);
}

TEST_F(ClientS, NackResendsTheNamedPacketsUnlessTheRttRises) {
    auto c = Make(kQosAudio);
    std::vector<uint8_t> sample(40, 0);
    c->WriteAudioSample(sample.data(), uint32_t(sample.size()), 20);
    c->SetFEC(false, 4, 1);
    rec.Clear();
    for (int i = 0; i < 40; ++i) {
        sample.assign(40, uint8_t(i + 1));
        c->WriteAudioSample(sample.data(), uint32_t(sample.size()), 20);
    }
    // The last packets sent as group 7, index 0 and 2.
    std::vector<uint8_t> sent0, sent2;
    for (const Msg& m : rec.Of(Msg::DataUnit)) {
        const FECFRAME f = ReadFecFrame(m.frames.data());
        if (WFECFrame_GetSeqnum(f) != 7) continue;
        if (WFECFrame_GetSubSeqnum(f) == 0) sent0 = m.frames;
        if (WFECFrame_GetSubSeqnum(f) == 2) sent2 = m.frames;
    }
    ASSERT_FALSE(sent0.empty());
    ASSERT_FALSE(sent2.empty());
    rec.Clear();
    const NACK_MESSAGE items[] = {{7, 0x0005}, {900, 0x0001}, {3, 0}};
    const auto nack = peer.Message([&](CAVQosMsgParser& p) { p.WriteNackRequest(items, 3, "", ""); });
    Deliver(*c, nack);
    auto resent = rec.Of(Msg::DataUnit);
    ASSERT_EQ(resent.size(), 2u) << "group 900 was never sent, a mask of 0 names nothing";
    EXPECT_EQ(resent[0].frames, sent0);
    EXPECT_EQ(resent[1].frames, sent2);
    EXPECT_EQ(resent[0].k, 4);
    EXPECT_EQ(resent[0].r, 1);
    EXPECT_EQ(uint16_t(resent[1].sequence - resent[0].sequence), 1);

    AVQosState s;
    s.dwRtt = 600;
    Deliver(*c, StateMsg(s, 0, 1));
    Deliver(*c, StateMsg(s, 1, 1));
    ASSERT_TRUE(c->IsRttRising());
    rec.Clear();
    Deliver(*c, nack);
    EXPECT_EQ(rec.Count(Msg::DataUnit), 0u);

    c->SetNackParam(false);
    s.dwRtt = 30;
    Deliver(*c, StateMsg(s, 2, 1));
    ASSERT_FALSE(c->IsRttRising());
    Deliver(*c, nack);
    EXPECT_EQ(rec.Count(Msg::DataUnit), 0u) << "NACK off";
}

// One NACK of 255 items, every mask full, over 2 s of video: each packet the history keeps is
// resent at most once, all of them within half the send rate of a second; items for packets
// never sent or no longer kept are ignored and counted; the cap is logged when it bites. The
// same NACK again within a round trip resends nothing; after it, what the budget allows.
TEST_F(ClientS, AFloodOfNackItemsIsResentOncePerRoundTripWithinTheCap) {
    auto c = Make(kQosVideo);
    std::vector<uint8_t> sample(4000);
    for (int i = 0; i < 40; ++i) {  // 80 kB/s
        for (size_t b = 0; b < sample.size(); ++b) sample[b] = uint8_t(i * 7 + b);
        c->WriteVideoSample(sample.data(), uint32_t(sample.size()), i == 0);
        WBASELIB::TestClock::Advance(50);
    }
    uint64_t lastSecond = 0;
    uint16_t newest = 0;
    const auto units = rec.Of(Msg::DataUnit);
    for (size_t i = units.size() / 2; i < units.size(); ++i) lastSecond += units[i].frames.size();
    for (const Msg& m : units) newest = WFECFrame_GetSeqnum(ReadFecFrame(m.frames.data()));
    rec.Clear();

    std::vector<NACK_MESSAGE> items;
    for (int i = 0; i < 255; ++i) items.push_back(NACK_MESSAGE{uint16_t((newest + 1024 + 3 - i) % 1024), 0xFFFF});
    const auto nack = peer.Message([&](CAVQosMsgParser& p) { p.WriteNackRequest(items.data(), 255, "", ""); });
    ASSERT_FALSE(nack.empty());
    Deliver(*c, nack);
    const auto resent = rec.Of(Msg::DataUnit);
    std::set<uint16_t> keys;
    uint64_t bytes = 0;
    for (const Msg& m : resent) {
        EXPECT_TRUE(keys.insert(FecHistoryKey(ReadFecFrame(m.frames.data()))).second) << "a packet resent twice";
        bytes += m.frames.size();
    }
    EXPECT_GT(resent.size(), 10u);
    EXPECT_LE(bytes, lastSecond * CAVQosClientS::kResendPercent / 100 * 11 / 10) << "sent in the last second " << lastSecond;
    const CAVQosClientS::NackCounts counts = c->GetNackCounts();
    EXPECT_EQ(resent.size(), counts.resent);
    EXPECT_GT(counts.capped, 0u);
    EXPECT_GT(counts.ignored, 255u * 16 - 200) << "most named packets were never sent or are gone";
    EXPECT_EQ(255u * 16, counts.resent + counts.capped + counts.ignored + counts.repeated);
    EXPECT_EQ(1, log.Count("resend cap"));

    rec.Clear();
    Deliver(*c, nack);
    EXPECT_EQ(0u, rec.Count(Msg::DataUnit)) << "within a round trip";
    WBASELIB::TestClock::Advance(CAVQosClientS::kUnknownRttMs);
    const NACK_MESSAGE one[] = {{WFECFrame_GetSeqnum(ReadFecFrame(resent[0].frames.data())), uint16_t(1u << WFECFrame_GetSubSeqnum(ReadFecFrame(resent[0].frames.data())))}};
    Deliver(*c, peer.Message([&](CAVQosMsgParser& p) { p.WriteNackRequest(one, 1, "", ""); }));
    EXPECT_EQ(1u, rec.Count(Msg::DataUnit)) << "a round trip later";
}

// A peer asking for everything it can name, 255 items every 50 ms, for 5 s of video and then
// 5 s of pause: over each stretch the resends stay within half of what the stream sent (and
// the budget of the second before); in the pause, with nothing sent, within the floor. Kept
// frames older than the history are not resent.
TEST_F(ClientS, TheResendCapHoldsOverTimeAndThroughAPause) {
    auto c = Make(kQosVideo);
    std::vector<uint8_t> sample(4000);
    uint16_t newest = 0;
    auto flood = [&] {
        for (const Msg& m : rec.Of(Msg::DataUnit))
            newest = std::max<uint16_t>(newest, WFECFrame_GetSeqnum(ReadFecFrame(m.frames.data())));
        std::vector<NACK_MESSAGE> items;
        for (int i = 0; i < 255; ++i) items.push_back(NACK_MESSAGE{uint16_t((newest + 1024 - i) % 1024), 0xFFFF});
        Deliver(*c, peer.Message([&](CAVQosMsgParser& p) { p.WriteNackRequest(items.data(), 255, "", ""); }));
    };
    // The bytes of units sent and resent since the last call.
    auto take = [&](uint64_t* sent, uint64_t* resent) {
        const CAVQosClientS::NackCounts counts = c->GetNackCounts();
        uint64_t all = 0;
        for (const Msg& m : rec.Of(Msg::DataUnit)) all += m.frames.size();
        *resent = counts.resentBytes - m_resentBefore;
        *sent = all - *resent;
        m_resentBefore = counts.resentBytes;
        rec.Clear();
    };
    for (int i = 0; i < 20; ++i) {  // 1 s of 80 kB/s before any NACK
        for (size_t b = 0; b < sample.size(); ++b) sample[b] = uint8_t(i * 7 + b);
        c->WriteVideoSample(sample.data(), uint32_t(sample.size()), i == 0);
        WBASELIB::TestClock::Advance(50);
    }
    uint64_t sent = 0, resent = 0;
    take(&sent, &resent);
    const uint64_t perSecond = sent;
    for (int i = 0; i < 100; ++i) {  // 5 s sending, flooded
        for (size_t b = 0; b < sample.size(); ++b) sample[b] = uint8_t(i * 11 + b);
        c->WriteVideoSample(sample.data(), uint32_t(sample.size()), false);
        flood();
        WBASELIB::TestClock::Advance(50);
    }
    take(&sent, &resent);
    EXPECT_GT(resent, 0u);
    EXPECT_LE(resent, (sent + perSecond) * CAVQosClientS::kResendPercent / 100 * 11 / 10) << "sent " << sent;
    for (int i = 0; i < 100; ++i) {  // 5 s of pause, flooded
        flood();
        WBASELIB::TestClock::Advance(50);
    }
    take(&sent, &resent);
    EXPECT_EQ(0u, sent);
    EXPECT_LE(resent, 5 * CAVQosClientS::kMinResendBytesPerSecond + perSecond * CAVQosClientS::kResendPercent / 100)
        << "in the pause";
}

TEST_F(ClientS, EchoesRttProbesOnly) {
    auto c = Make(kQosVideo);
    for (uint8_t kind : {2, 3, 9}) {
        rec.Clear();
        const auto probe = peer.Message([&](CAVQosMsgParser& p) {
            const AVQosRttMsg m{kind, 12345};
            p.WriteRttMsg(&m, "", "");
        });
        Deliver(*c, probe);
        const auto out = rec.Of(Msg::Rtt);
        ASSERT_EQ(out.size(), kind == 2 ? 1u : 0u) << int(kind);
        if (kind == 2) {
            EXPECT_EQ(out[0].recordType, 3);
            EXPECT_EQ(out[0].recordTime, 12345u);
        }
    }
}

TEST_F(ClientS, EverySixthStateReportWritesStatisticsWithRttOnlyWhenReported) {
    auto c = Make(kQosAudio);
    std::vector<uint8_t> sample(100, 7);
    AVQosState s;
    s.dwLossRate = 5;
    s.dwBitrate = 64;
    s.dwRemb = kQosNoBandwidth;
    for (uint16_t i = 0; i < 12; ++i) {
        for (int j = 0; j < 50; ++j) c->WriteAudioSample(sample.data(), uint32_t(sample.size()), 20);
        WBASELIB::TestClock::Advance(1000);
        const bool rtt = i >= 6;
        s.dwRtt = rtt ? 100 : 0;
        Deliver(*c, StateMsg(s, i, rtt ? 1 : 0));
        if (i == 4) {
            EXPECT_EQ(log.Count("\"title\":\"cliaudsnd\""), 0);
        }
    }
    ASSERT_EQ(log.Count("{\"title\":\"cliaudsnd\",\"stmid\":0,\"channelId\":\"cid\",\"sessionId\":\"sid\","
                        "\"mediaDir\":\"S\",\"FPS\":50,\"staTime\":6000,\"mediaType\":\"audio\",\"mBitRate\":40,"
                        "\"rBitRate\":64,\"plr\":5,"),
              2);
    const auto lines = log.Lines();
    std::vector<std::string> stats;
    for (const auto& l : lines)
        if (l.find("cliaudsnd") != std::string::npos) stats.push_back(l);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].find("\"rtt\""), std::string::npos);
    EXPECT_NE(stats[1].find("\"rtt\":"), std::string::npos);
    EXPECT_NE(stats[0].find("\"nackBitRate\":0"), std::string::npos);
    EXPECT_EQ(stats[0].find("\"remb\""), std::string::npos);
    EXPECT_NE(stats[0].find("\"RScale\":\""), std::string::npos);
    EXPECT_EQ(c->AverageFrameRate(), 50u);
    // 40 kbit/s every report, smoothed by 7/8 from 0 over twelve reports.
    EXPECT_GT(c->GetSendBitrate(), 31000u);
    EXPECT_LT(c->GetSendBitrate(), 33000u);
    ASSERT_EQ(state.states.size(), 12u);
    EXPECT_EQ(state.states[11].dwRtt, 100u) << "the state as received";
    uint32_t loss = 0, rtt = 0, dev = 0;
    c->ReportQosInfo(&loss, &rtt, &dev);
    EXPECT_EQ(loss, 5u);
    EXPECT_GT(rtt, 0u);
}

TEST_F(ClientS, PassesServerMessagesToTheStateCallback) {
    for (bool withCallback : {true, false}) {
        auto c = std::make_unique<CAVQosClientS>(kQosVideo, "cid", "sid");
        c->SetCallback(&rec, withCallback ? &state : nullptr);
        state = StateCallback{};
        const uint8_t svc = 1;
        const uint8_t feedback[20] = {1, 2, 3};
        const AVQosKeyframeMsg key{0, 777};
        Deliver(*c, peer.Message([&](CAVQosMsgParser& p) { p.WriteVideoWndWidth(640, 360, "", ""); }));
        Deliver(*c, peer.Message([&](CAVQosMsgParser& p) { p.WriteSupportSvcDecodeMsg(&svc, "", ""); }));
        Deliver(*c, peer.Message([&](CAVQosMsgParser& p) { p.WriteTransportFeedback(feedback, sizeof feedback, "", ""); }));
        Deliver(*c, peer.Message([&](CAVQosMsgParser& p) { p.WriteKeyframeRequest(&key, "", ""); }));
        if (!withCallback) {
            EXPECT_TRUE(state.svc.empty());
            continue;
        }
        EXPECT_EQ(state.width, 640);
        EXPECT_EQ(state.height, 360);
        EXPECT_EQ(state.svc, std::vector<bool>{true});
        ASSERT_EQ(state.feedback.size(), 1u);
        EXPECT_EQ(state.feedback[0], std::vector<uint8_t>(feedback, feedback + sizeof feedback));
        ASSERT_EQ(state.keyframes.size(), 1u);
        ASSERT_EQ(state.keyframes[0].size(), sizeof key) << "the record, nothing past it";
        EXPECT_EQ(state.keyframes[0][1], 777 & 0xFF);
    }
}

}  // namespace

// Samples come from the encoder's thread while the server's reports, NACKs and probes arrive on
// the session's thread and the owner reads the figures from a third: every unit still gets its own
// sequence number and every sample is sent whole.
TEST_F(ClientS, SamplesReportsAndReadsFromThreeThreadsAtOnce) {
    for (uint8_t media : {kQosVideo, kQosAudio}) {
        auto c = Make(media);
        rec.Clear();
        constexpr int kSamples = 150;
        std::atomic<bool> started{false}, done{false};
        // The writer and the session's thread keep pace (at most about five samples per round,
        // and no round runs far ahead of the samples), so the group shape changes while samples
        // go out however the threads are scheduled.
        std::atomic<int> rounds{0}, written{0};
        std::thread writer([&] {
            while (!started) std::this_thread::yield();
            for (int i = 0; i < kSamples; ++i, ++written) {
                while (rounds.load() < i / 5) std::this_thread::yield();
                if (media == kQosVideo) {
                    frametest::SampleSpec spec;
                    spec.key = i == 0;
                    spec.frameId = uint32_t(i + 1);
                    const auto sample = frametest::MakeSample(spec, 1500 + size_t(i) * 37);
                    EXPECT_EQ(c->WriteVideoSample(sample.data(), uint32_t(sample.size()), spec.key), kQosOk);
                } else {
                    std::vector<uint8_t> sample(60 + i % 40, uint8_t(i));
                    EXPECT_EQ(c->WriteAudioSample(sample.data(), uint32_t(sample.size()), 20), kQosOk);
                }
            }
            done = true;
        });
        std::thread reader([&] {
            while (!done) {
                uint32_t loss = 0, rtt = 0, dev = 0;
                c->ReportQosInfo(&loss, &rtt, &dev);
                AVQosState s;
                c->GetQosState(&s);
                int k = 0, r = 0;
                c->GetFecParam(&k, &r);
                (void)c->GetSendBitrate();
            }
        });
        // The session's thread: this one.
        Peer server(media, 4, 1, 100);
        for (uint16_t seq = 0; !done || seq < 30; ++seq) {
            started = true;
            while (written.load() < std::min(kSamples, 5 * (int(seq) - 1))) std::this_thread::yield();
            AVQosState s;
            s.dwLossRate = (seq % 4) * 10;
            s.dwFecLossRate = seq % 3;
            s.dwRtt = 40 + (seq % 5) * 30;
            Deliver(*c, server.Message([&](CAVQosMsgParser& p) { p.WriteState(s, seq, "", "", 1); }));
            const NACK_MESSAGE items[] = {{uint16_t(seq % 8), 0x0003}};
            Deliver(*c, server.Message([&](CAVQosMsgParser& p) { p.WriteNackRequest(items, 1, "", ""); }));
            const AVQosRttMsg probe{2, seq};
            Deliver(*c, server.Message([&](CAVQosMsgParser& p) { p.WriteRttMsg(&probe, "", ""); }));
            c->SetFEC(seq % 2 == 0, 4 + seq % 6, 1 + seq % 3);
            ++rounds;
        }
        writer.join();
        reader.join();
        EXPECT_GT(log.Count("OnFECParam stmid[0]"), 2) << "the group shape changed while samples went out";

        const auto units = rec.Of(Msg::DataUnit);
        ASSERT_GE(units.size(), size_t(kSamples));
        std::vector<bool> seen(units.size(), false);
        for (const Msg& m : units) {
            const size_t at = size_t(m.sequence) - 3;  // after the three start-up units
            ASSERT_LT(at, units.size()) << int(media);
            EXPECT_FALSE(seen[at]) << "sequence " << m.sequence << " sent twice";
            seen[at] = true;
            ASSERT_EQ(m.frameCount, 1u);
            const FECFRAME f = ReadFecFrame(m.frames.data());
            EXPECT_LE(WFECFrame_GetSubSeqnum(f), 31) << int(media);
        }
        if (media == kQosAudio) {
            // Each audio sample is one data packet; its bytes follow the 2-byte FEC header.
            size_t whole = 0;
            for (const Msg& m : units) {
                const size_t n = m.frames.size() - kFecHeaderSize;
                if (n >= 60 && n < 100 && std::all_of(m.frames.begin() + 2, m.frames.end(), [&](uint8_t b) {
                        return b == m.frames[2];
                    }))
                    ++whole;
            }
            EXPECT_GE(whole, size_t(kSamples)) << "every audio sample sent whole, none overwritten by another";
        }
    }
}

// Two threads handing audio samples to one stream: each packet sent is the sample it was made of.
TEST_F(ClientS, AudioSamplesFromTwoThreadsAreEachSentWhole) {
    auto c = Make(kQosAudio);
    rec.Clear();
    constexpr int kRounds = 300;
    auto write = [&](int base) {
        for (int i = 0; i < kRounds; ++i) {
            const std::vector<uint8_t> sample(80, uint8_t(base + i % 100));
            c->WriteAudioSample(sample.data(), uint32_t(sample.size()), 20);
        }
    };
    std::thread a(write, 0), b(write, 100);
    a.join();
    b.join();
    std::vector<int> sent(200, 0);
    for (const Msg& m : rec.Of(Msg::DataUnit)) {
        const FECFRAME f = ReadFecFrame(m.frames.data());
        if (WFECFrame_GetSubSeqnum(f) >= m.k) continue;  // a repair packet
        ASSERT_EQ(m.frames.size(), 80u + kFecHeaderSize);
        const uint8_t v = m.frames[kFecHeaderSize];
        ASSERT_LT(v, 200);
        ASSERT_TRUE(std::all_of(m.frames.begin() + kFecHeaderSize, m.frames.end(), [v](uint8_t b) { return b == v; }))
            << "a packet mixes two samples";
        ++sent[v];
    }
    for (int v = 0; v < 200; ++v) EXPECT_EQ(sent[v], kRounds / 100) << "sample value " << v;
}
