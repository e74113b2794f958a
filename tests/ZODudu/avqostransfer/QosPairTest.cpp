// A sending and a receiving client created through the C interface, joined by an in-memory link
// with loss, reordering and delay, and driven by the QoS service's own 10 ms timer on the test
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FrameSamples.h"
#include "QosFilesTestSupport.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "framecore/base/WTime.h"
#include "support/CaptureLogMgr.h"
#include "ZODudu/avqostransfer/ModuleLog.h"

using namespace avqos_transfer;

namespace {

// One direction of the link: every message is delivered delayMs later (plus up to jitterMs, so
// that units overtake each other), or lost with probability loss. Dropping can be forced.
class Link : public IAVQosMsgCallback {
public:
    struct Packet {
        uint64_t due;
        uint64_t order;
        bool unit;
        std::vector<uint8_t> bytes;
    };
    Link(uint32_t seed, double loss, uint32_t delayMs, uint32_t jitterMs)
        : m_rng(seed), m_loss(loss), m_delay(delayMs), m_jitter(jitterMs) {}

    void OnQosData(const uint8_t* d, uint32_t n, const char*, const char*) override { Push(false, d, n); }
    void OnDataUnit(uint8_t, const uint8_t* d, uint32_t n, const char*, const char*) override { Push(true, d, n); }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}

    // The packets due by now, in due order.
    std::vector<Packet> Due() {
        std::lock_guard<std::mutex> g(m_mutex);
        const uint64_t now = WBASELIB::GetTickCount64();
        std::vector<Packet> out;
        while (!m_queue.empty() && m_queue.begin()->first.first <= now) {
            out.push_back(std::move(m_queue.begin()->second));
            m_queue.erase(m_queue.begin());
        }
        return out;
    }
    void SetDropUnits(bool drop) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_dropUnits = drop;
    }
    // Data units whose frame was sent before: resends.
    int Resends() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_resends;
    }
    int Lost() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lost;
    }
    // Jitter of 0 to jitterMs; data units sent twice with probability duplicate; bursts of lost
    // units, entered with probability enter per unit and left with probability leave.
    void Shape(uint32_t jitterMs, double duplicate, double enter = 0, double leave = 0) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_jitter = jitterMs;
        m_duplicate = duplicate;
        m_burstEnter = enter;
        m_burstExit = leave;
    }

private:
    void Push(bool unit, const uint8_t* d, uint32_t n) {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<uint8_t> bytes(d, d + n);
        if (unit && n > 4) {
            if (!m_seen.insert(std::string(bytes.begin() + 4, bytes.end())).second) ++m_resends;
        }
        const double x = std::uniform_real_distribution<double>(0, 1)(m_rng);
        if (m_burstEnter > 0 && unit) {
            const double y = std::uniform_real_distribution<double>(0, 1)(m_rng);
            if (m_burst ? y < m_burstExit : y < m_burstEnter) m_burst = !m_burst;
        }
        if ((unit && (m_dropUnits || m_burst)) || x < m_loss) {
            ++m_lost;
            return;
        }
        const bool twice = unit && m_duplicate > 0 && std::uniform_real_distribution<double>(0, 1)(m_rng) < m_duplicate;
        for (int copy = twice ? 2 : 1; copy > 0; --copy) {
            const uint64_t due = WBASELIB::GetTickCount64() + m_delay + m_rng() % (m_jitter + 1);
            m_queue.emplace(std::make_pair(due, m_order), Packet{due, m_order, unit, bytes});
            ++m_order;
        }
    }

    std::mutex m_mutex;
    std::mt19937 m_rng;
    double m_loss;
    uint32_t m_delay, m_jitter;
    bool m_dropUnits = false;
    double m_duplicate = 0, m_burstEnter = 0, m_burstExit = 0;
    bool m_burst = false;
    uint64_t m_order = 0;
    std::map<std::pair<uint64_t, uint64_t>, Packet> m_queue;
    std::set<std::string> m_seen;
    int m_resends = 0;
    int m_lost = 0;
};

struct Sink : IAVQosSampleCallback, IAVQosStateCallback {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> audio, video;
    std::vector<AVQosState> states;
    std::vector<std::vector<uint8_t>> feedback;
    int keyframeRequests = 0;

    void OnAudioSample(const uint8_t* d, uint32_t n, const char*, const char*) override {
        std::lock_guard<std::mutex> g(mutex);
        audio.emplace_back(d, d + n);
    }
    void OnVideoSample(const uint8_t* d, uint32_t n, const char*, const char*) override {
        std::lock_guard<std::mutex> g(mutex);
        video.emplace_back(d, d + n);
    }
    void OnQosState(const AVQosState& s, const char*, const char*) override {
        std::lock_guard<std::mutex> g(mutex);
        states.push_back(s);
    }
    void OnVideoWndSize(uint16_t, uint16_t, const char*, const char*) override {}
    int GetVideoEncBitrate(uint32_t* bitRate, uint32_t* frameRate) override {
        *bitRate = encoderRate.load();
        *frameRate = 15;
        return 0;
    }
    std::atomic<uint32_t> encoderRate{2000000};  // what the encoder reports, bit/s
    void OnTransportFeedback(const uint8_t* d, uint32_t n, const char*, const char*) override {
        std::lock_guard<std::mutex> g(mutex);
        feedback.emplace_back(d, d + n);
    }
    void OnKeyframeRequest(const uint8_t*, uint32_t, const char*, const char*) override {
        std::lock_guard<std::mutex> g(mutex);
        ++keyframeRequests;
    }
    void OnSvcDecodeAbility(bool) override {}
};

class QosPair : public qostest::DocumentsFolder {
protected:
    void SetUp() override {
        DocumentsFolder::SetUp();
        WBASELIB::TestClock::Install(true);
        AVQosInit(nullptr, nullptr, true);
    }
    void TearDown() override {
        AVQosRelease();
        WBASELIB::TestClock::Uninstall();
        DocumentsFolder::TearDown();
    }

    // One stream from sender to receiver.
    struct Stream {
        Stream(uint8_t type, uint32_t seed, double loss = 0.05, uint32_t tag = 0, double backLoss = -1)
            : forward(seed, loss, 40, 15), backward(seed + 1, backLoss < 0 ? loss : backLoss, 40, 15) {
            s = AVQosCreateClientS(type, "chan", "sess", nullptr);
            r = AVQosCreateClientR(type, "chan", "sess", &backward, nullptr, false);
            s->SetCallback(&forward, &sink);
            r->SetCallback(&backward, &sink);
            s->SetStmID(tag);
            r->SetStmID(tag);
        }
        ~Stream() {
            AVQosDestroyClientS(s);
            AVQosDestroyClientR(r);
        }
        void Pump() {
            for (auto& p : forward.Due()) {
                if (p.unit)
                    r->WriteDataUnit(p.bytes.data(), uint32_t(p.bytes.size()));
                else
                    r->WriteQosData(p.bytes.data(), uint32_t(p.bytes.size()));
            }
            for (auto& p : backward.Due()) s->WriteQosData(p.bytes.data(), uint32_t(p.bytes.size()), "chan", "sess");
        }
        Link forward, backward;
        Sink sink;
        IAVQosClientS* s;
        IAVQosClientR* r;
    };

    // Moves the clock by 10 ms (or ms) and waits (in real time, bounded) for the service's timer
    // to run.
    static void Step(uint32_t ms = 10) {
        const uint64_t ticks = CAVQosManager::Ticks();
        WBASELIB::TestClock::Advance(ms);
        for (int i = 0; i < 2000 && CAVQosManager::Ticks() == ticks; ++i) WBASELIB::Sleep(1);
    }
};

TEST_F(QosPair, AudioAndVideoArriveWholeAndInOrderOverALossyLink) {
    Stream audio(kQosAudio, 11), video(kQosVideo, 23);
    std::vector<std::vector<uint8_t>> sentAudio, sentVideo;
    std::mt19937 rng(5);
    uint32_t frameId = 0;
    const int steps = 1200;  // 12 s
    for (int step = 0; step < steps; ++step) {
        if (step < steps - 100) {  // the last second only drains the link
            if (step % 2 == 0) {
                std::vector<uint8_t> a(60);
                for (auto& b : a) b = uint8_t(rng());
                audio.s->WriteAudioSample(a.data(), uint32_t(a.size()), 20);
                sentAudio.push_back(a);
            }
            if (step % 7 == 0) {
                frametest::SampleSpec spec;
                spec.key = frameId % 60 == 0;
                spec.frameId = ++frameId;
                auto v = frametest::MakeSample(spec, 500 + rng() % 4000);
                video.s->WriteVideoSample(v.data(), uint32_t(v.size()), spec.key);
                sentVideo.push_back(v);
            }
        }
        audio.Pump();
        video.Pump();
        Step();
    }
    EXPECT_GT(audio.forward.Lost(), 20) << "the link lost units";
    EXPECT_EQ(audio.sink.audio, sentAudio);
    EXPECT_EQ(video.sink.video, sentVideo);
    EXPECT_GT(audio.forward.Resends() + video.forward.Resends(), 0) << "NACK resends";

    for (Stream* st : {&audio, &video}) {
        std::lock_guard<std::mutex> g(st->sink.mutex);
        bool loss = false, rtt = false;
        for (const AVQosState& s : st->sink.states) {
            loss |= s.dwLossRate > 0;
            if (s.dwRtt != 0) {
                rtt = true;
                EXPECT_GE(s.dwRtt, 80u);
                EXPECT_LE(s.dwRtt, 80u + 2 * 15 + 20);
            }
        }
        EXPECT_GE(st->sink.states.size(), 8u);
        EXPECT_TRUE(loss);
        EXPECT_TRUE(rtt);
        EXPECT_EQ(st->sink.keyframeRequests, 0);
    }
    std::lock_guard<std::mutex> g(video.sink.mutex);
    ASSERT_FALSE(video.sink.feedback.empty());
    for (const auto& f : video.sink.feedback)
        EXPECT_NE(bitrate_controller::ZBTransportFeedback::ParseFrom(f.data(), f.size()), nullptr);
}

// No audio frame lost for good, nor handed on out of order or padded:
// - with the frame length changing on every sample over a lossy link: the groups go on across
//   the changes on both ends, the older ones are completed and NACK can still name them;
// - with the stream's very first unit lost: the first group waits for its lowest index, which
//   the repair packet restores.
TEST_F(QosPair, AudioFramesAreNotLostAtALengthChangeOrAtTheStart) {
    struct Case {
        const char* name;
        bool changingLength;
        double loss;
        int firstDropped;  // units dropped before any arrives
    } cases[] = {{"changing length over a lossy link", true, 0.05, 0}, {"one length, first unit lost", false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream audio(kQosAudio, 41, c.loss);
        std::vector<std::vector<uint8_t>> sent;
        std::mt19937 rng(9);
        for (int step = 0; step < 600; ++step) {
            audio.forward.SetDropUnits(step < 2 * c.firstDropped);
            if (step < 500 && step % 2 == 0) {
                std::vector<uint8_t> a(c.changingLength ? 60 + rng() % 40 : 60);
                for (auto& b : a) b = uint8_t(rng());
                audio.s->WriteAudioSample(a.data(), uint32_t(a.size()), 20);
                sent.push_back(a);
            }
            audio.Pump();
            Step();
        }
        std::lock_guard<std::mutex> g(audio.sink.mutex);
        const auto& got = audio.sink.audio;
        // Frames that arrived longer than sent, zero-padded; frames that never arrived.
        size_t padded = 0, missing = 0, j = 0;
        for (const auto& a : sent) {
            if (j < got.size() && got[j] == a) {
                ++j;
            } else if (j < got.size() && got[j].size() > a.size() && std::equal(a.begin(), a.end(), got[j].begin())) {
                ++padded;
                ++j;
            } else {
                ++missing;
            }
        }
        EXPECT_EQ(0u, padded);
        EXPECT_EQ(0u, missing);
        EXPECT_EQ(got.size(), j) << "frames out of order or not sent";
    }
}

// Video for 66 s on the test clock (in steps of 20 ms, to be quick) over links with 15 ms jitter: the FEC adjustment steps k from
// 4 to 8 at 30 s (the encoder's 2 Mbit/s) and, the encoder down to 100 or 200 kbit/s, cuts the
// packets to 232 or 488 bytes at 60 s (and k back to 4). Every frame is counted: on lossless
// links none is missing, none out of order, and no key frame is asked for (the packets the FEC
// restores come back padded to 1000 bytes); over 5 % loss the frames handed on are still whole
// and in order, and only frames the FEC and NACK could not recover are missing, which the
// receiver then reports with a key-frame request.
TEST_F(QosPair, VideoFramesAreCountedThroughAStepOfKAndOfThePacketLength) {
    zmtest::CaptureLogMgr log;
    log.level = ZbMeeting::ZBLOG_INFO;
    g_qosLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
    struct Run {
        const char* name;
        double loss;
        uint32_t lowRate;
        int length;  // packet length from 60 s
    };
    const Run runs[] = {{"lossless, 488", 0, 200000, 488}, {"lossless, 232", 0, 100000, 232}, {"5 % loss, 488", 0.05, 200000, 488}};
    std::vector<std::unique_ptr<Stream>> streams;
    std::vector<std::vector<std::vector<uint8_t>>> sent(3);
    std::vector<std::set<int>> ks(3);
    for (uint32_t i = 0; i < 3; ++i) streams.push_back(std::make_unique<Stream>(kQosVideo, 71 + 2 * i, runs[i].loss, 1 + i));
    std::mt19937 rng(17);
    uint32_t frameId = 0;
    const int steps = 3300;
    for (int step = 0; step < steps; ++step) {
        if (step == 2250)
            for (uint32_t i = 0; i < 3; ++i) streams[i]->sink.encoderRate = runs[i].lowRate;
        if (step < steps - 25 && step % 3 == 0) {
            frametest::SampleSpec spec;
            spec.key = frameId % 30 == 0;
            spec.frameId = ++frameId;
            const auto v = frametest::MakeSample(spec, 300 + rng() % 3000);
            for (uint32_t i = 0; i < 3; ++i) {
                streams[i]->s->WriteVideoSample(v.data(), uint32_t(v.size()), spec.key);
                sent[i].push_back(v);
            }
        }
        for (uint32_t i = 0; i < 3; ++i) {
            streams[i]->Pump();
            if (step % 50 == 0) {
                int k = 0, r = 0;
                streams[i]->s->GetFecParam(&k, &r);
                ks[i].insert(k);
            }
        }
        Step(20);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(runs[i].name);
        Stream& st = *streams[i];
        EXPECT_TRUE(ks[i].count(4) && ks[i].count(8)) << "k stepped between 4 and 8";
        // The adjustment's announcements for this stream, k and packet length.
        std::vector<std::pair<int, int>> announced;
        const std::string prefix = "OnFECParam stmid[" + std::to_string(i + 1) + "] type[2]";
        for (const std::string& line : log.Lines()) {
            if (line.find(prefix) == std::string::npos) continue;
            int k = 0, r = 0, length = 0;
            const size_t at = line.find(" k[");
            ASSERT_EQ(3, sscanf(line.c_str() + at, " k[%d] r[%d] framelen[%d]", &k, &r, &length)) << line;
            announced.emplace_back(k, length);
        }
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(1000, announced.front().second);
        EXPECT_EQ(runs[i].length, announced.back().second) << "packets cut at 60 s";
        EXPECT_EQ(4, announced.back().first);
        std::lock_guard<std::mutex> g(st.sink.mutex);
        const auto& got = st.sink.video;
        // Handed on: a subsequence of what was sent, every frame whole. The last 16 frames (the
        // last second sent) are not counted: a packet lost at the very end has nothing after it
        // to show the loss, nor to have it asked for by NACK.
        size_t j = 0, missing = 0;
        const size_t counted = sent[i].size() - 16;
        for (const auto& v : sent[i]) {
            if (j < got.size() && got[j] == v)
                ++j;
            else if (size_t(&v - sent[i].data()) < counted)
                ++missing;
        }
        EXPECT_EQ(got.size(), j) << "a frame out of order, corrupted or never sent";
        if (runs[i].loss == 0) {
            EXPECT_EQ(0u, missing);
            EXPECT_EQ(0, st.sink.keyframeRequests);
            EXPECT_EQ(0, st.forward.Lost());
        } else {
            EXPECT_GT(st.forward.Lost(), 50);
            EXPECT_LT(missing, sent[i].size() / 50) << "FEC and NACK recover nearly all";
            if (missing > 0) EXPECT_GT(st.sink.keyframeRequests, 0) << "frames lost unreported";
        }
    }
    g_qosLog.Bind(nullptr, 0);
}

// Audio and video at about 5 Mbit/s (some hundred FEC groups a second, the group numbers
// coming round every few seconds), k and the audio length changing every half second, a pause
// of 1.5 s: nothing is handed on twice or out of order, all of it without loss, and what bursts
// of loss take is asked for again with a key frame. (A resend that came after its group was
// given up, more than the window behind, and a repair of group 0 or 1 coming late with the
// older parameters, used to be taken for a sender starting over and hand on everything after
// them again.)
TEST_F(QosPair, FramesAreHandedOnOnceAndInOrderAtAHighRateThroughChangesPausesAndBursts) {
    struct Case {
        const char* name;
        uint32_t jitter;
        double duplicate, burstEnter, burstLeave;
    } cases[] = {{"no jitter, lossless", 0, 0, 0, 0}, {"15 ms jitter, duplicates, bursts of loss", 15, 0.02, 0.01, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool lossless = c.burstEnter == 0;
        Stream video(kQosVideo, 101, 0, 0, 0.0), audio(kQosAudio, 201, 0, 0, 0.0);
        for (Stream* st : {&video, &audio}) st->forward.Shape(c.jitter, c.duplicate, c.burstEnter, c.burstLeave);
        std::vector<std::vector<uint8_t>> sentVideo, sentAudio;
        std::mt19937 rng(3);
        uint32_t frameId = 0;
        const int ks[] = {4, 5, 8, 12, 16, 6};
        const int steps = 1700;
        for (int step = 0; step < steps; ++step) {
            const bool paused = step >= 600 && step < 750;
            if (step < steps - 150 && !paused && step % 2 == 0) {
                if (step % 50 == 0) video.s->SetFEC(false, ks[(step / 50) % 6], 2);
                frametest::SampleSpec spec;
                spec.key = frameId % 50 == 0;
                spec.frameId = ++frameId;
                const auto v = frametest::MakeSample(spec, 4000 + rng() % 16000);
                video.s->WriteVideoSample(v.data(), uint32_t(v.size()), spec.key);
                sentVideo.push_back(v);
                std::vector<uint8_t> a(40 + (step / 10) % 5 * 20);
                for (auto& b : a) b = uint8_t(rng());
                audio.s->WriteAudioSample(a.data(), uint32_t(a.size()), 20);
                sentAudio.push_back(a);
            }
            video.Pump();
            audio.Pump();
            Step();
        }
        for (Stream* st : {&video, &audio}) {
            std::lock_guard<std::mutex> g(st->sink.mutex);
            const auto& sent = st == &video ? sentVideo : sentAudio;
            const auto& got = st == &video ? st->sink.video : st->sink.audio;
            size_t j = 0, missing = 0;
            for (const auto& frame : sent) {
                if (j < got.size() && got[j] == frame)
                    ++j;
                else
                    ++missing;
            }
            EXPECT_EQ(got.size(), j) << (st == &video ? "video" : "audio") << ": a frame twice, out of order or corrupted";
            if (lossless) {
                EXPECT_EQ(0u, missing);
                EXPECT_EQ(0, st->sink.keyframeRequests);
            } else if (st == &video) {
                EXPECT_GT(st->forward.Lost(), 100);
                EXPECT_LT(missing, sent.size() / 10);
                if (missing > 0) EXPECT_GT(st->sink.keyframeRequests, 0);
            }
        }
    }
}

TEST_F(QosPair, AFrameThatCannotBeRecoveredBringsAKeyFrameRequest) {
    // The way back loses nothing: a request lost on it is made again only 2 s later.
    Stream video(kQosVideo, 31, 0.05, 0, 0.0);
    uint32_t frameId = 0;
    for (int step = 0; step < 500; ++step) {
        video.forward.SetDropUnits(step >= 200 && step < 280);  // 0.8 s of nothing
        if (step % 7 == 0) {
            frametest::SampleSpec spec;
            spec.key = frameId == 0;
            spec.frameId = ++frameId;
            auto v = frametest::MakeSample(spec, 2000);
            video.s->WriteVideoSample(v.data(), uint32_t(v.size()), spec.key);
        }
        video.Pump();
        Step();
    }
    std::lock_guard<std::mutex> g(video.sink.mutex);
    EXPECT_GE(video.sink.keyframeRequests, 1);
}

}  // namespace
