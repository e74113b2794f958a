#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "QosFilesTestSupport.h"
#include "ZODudu/avqostransfer/FECAdjust.h"
#include "ZODudu/avqostransfer/ParamConfig.h"
#include "framecore/base/WTime.h"

using avqos_transfer::AVQosState;
using avqos_transfer::CFECAdjust;
using avqos_transfer::CParamConfig;
using avqos_transfer::QosClientSParam;

namespace {

using Param = std::tuple<int, int, int>;  // K, R, L as announced

struct Notify : avqos_transfer::IFECAdjustNotify {
    void OnFECParam(int k, int r, int frameLen) override { got.emplace_back(k, r, frameLen); }
    std::vector<Param> got;
};

TEST(FECAdjustRules, ComputeK) {
    struct Case {
        uint32_t d, f;
        double s;
        int current;
        bool nack;
        uint32_t rtt;
        int k;
    };
    const Case cases[] = {
        {80, 20, 0.5, 0, false, 0, 11},    // t 120, m 12
        {80, 40, 0.25, 0, false, 0, 8},    // m 6
        {20, 40, 0.2, 0, false, 0, 4},     // t 30, m 2
        {20, 40, 0.3, 0, false, 0, 8},     // m 2 but an r-scale above 0.25
        {80, 20, 0.5, 0, true, 40, 4},     // NACK with a short RTT keeps groups small
        {80, 20, 0.5, 0, true, 100, 8},
        {80, 20, 0.5, 0, true, 200, 11},
        {80, 20, 0.5, 11, false, 0, 11},   // hysteresis: 11 against m 12
        {100, 30, 0.5, 8, false, 0, 8},    // 8 against m 10 is kept
        {100, 30, 0.5, 4, false, 0, 11},   // 4 against m 10 is not
        {0, 40, 0.2, 0, false, 0, 4},      // t at least 20
        {100000, 40, 0.2, 0, false, 0, 11},// t at most 640: m 32
        {80, 0, 0.2, 0, false, 0, 11},     // a frame duration of 0 counts as 1 ms
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFECAdjust::ComputeK(c.d, c.f, c.s, c.current, c.nack, c.rtt), c.k)
            << c.d << " " << c.f << " " << c.s << " " << c.current << " " << c.nack << " " << c.rtt;
}

TEST(FECAdjustRules, ComputeRScaleAndRepairCount) {
    struct Case {
        uint8_t type;
        double s;
        int counter;
        uint32_t loss, after;
        double want;
        int counterAfter;
    };
    const Case cases[] = {
        {1, 0.5, 4, 10, 2, 0.625, 0},     // loss after FEC above a lower target: 1.25 x s
        {2, 0.3, 5, 0, 0, 0.15, 0},       // the sixth quiet video report halves toward the target
        {2, 0.3, 4, 0, 0, 0.3, 5},        // the fifth does not
        {1, 0.5, 11, 0, 0, 0.375, 0},     // the twelfth quiet audio report: s - (s - 0) / 4
        {1, 0.5, 10, 0, 0, 0.5, 11},
        {2, 0.1, 3, 20, 0, 0.2375, 4},    // target 0.375 above s: halfway
        {2, 0.1, 3, 20, 5, 0.375, 0},     // loss left: the target at once
        {1, 0.9, 0, 50, 10, 1.0, 0},      // audio at most 1
        {2, 0.4, 0, 100, 50, 0.5, 0},     // loss of 100 %: base 10; video at most 0.5
        {1, 0.25, 11, 0, 0, 0.25, 0},     // audio at least 0.25
    };
    for (const Case& c : cases) {
        int counter = c.counter;
        EXPECT_DOUBLE_EQ(CFECAdjust::ComputeRScale(c.type, c.s, counter, c.loss, c.after), c.want)
            << int(c.type) << " " << c.s << " " << c.loss << " " << c.after;
        EXPECT_EQ(counter, c.counterAfter);
    }

    const std::tuple<double, int, int> repairs[] = {
        {0.005, 8, 1}, {0.5, 11, 6}, {1.0, 16, 16}, {0.1, 16, 3}, {0.0, 4, 1}, {0.3, 4, 2}, {2.0, 11, 16},
    };
    for (const auto& [s, k, r] : repairs) EXPECT_EQ(CFECAdjust::RepairCount(s, k), r) << s << " " << k;
}

class FECAdjust : public qostest::DocumentsFolder {
protected:
    void SetUp() override {
        DocumentsFolder::SetUp();
        CParamConfig::WriteQosClientSParam(QosClientSParam{});
        WBASELIB::TestClock::Install(true);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        DocumentsFolder::TearDown();
    }
    static void Advance(uint64_t ms) { WBASELIB::TestClock::Advance(ms); }
    static AVQosState Report(uint32_t maxLostRun, uint32_t loss = 0, uint32_t fecLoss = 0) {
        AVQosState s;
        s.dwBitrate = 300;
        s.dwMaxLostRun = maxLostRun;
        s.dwLossRate = loss;
        s.dwFecLossRate = fecLoss;
        return s;
    }

    Notify m_notify;
    CFECAdjust m_adjust;
};

TEST_F(FECAdjust, AudioAnnouncesItsSampleLengthWheneverItChanges) {
    m_adjust.Init(&m_notify, CFECAdjust::kAudio);
    m_adjust.OnSample(160, 20);
    m_adjust.OnSample(160, 20);
    m_adjust.OnSample(200, 20);
    // Defaults: loss duration 80, r-scale 0.75; packets of 20 ms: m 12, K 11, R 9.
    EXPECT_EQ(m_notify.got, (std::vector<Param>{{11, 9, 160}, {11, 9, 200}}));
}

TEST_F(FECAdjust, NothingIsAnnouncedBeforeTheFirstSample) {
    m_adjust.Init(&m_notify, CFECAdjust::kVideo);
    uint16_t seq = 0;
    for (int i = 0; i < 40; ++i) {
        AVQosState s = Report(10, 30, 20);
        m_adjust.OnState(s, seq++);
        Advance(1000);
    }
    EXPECT_TRUE(m_notify.got.empty());
    m_adjust.OnSample(900, 0);
    ASSERT_EQ(m_notify.got.size(), 1u);
    EXPECT_EQ(std::get<2>(m_notify.got[0]), 1000);  // video starts at 1000 bytes
}

TEST_F(FECAdjust, ManualSettings) {
    m_adjust.Init(&m_notify, CFECAdjust::kVideo);
    m_adjust.SetFEC(true, 0, 0);  // nothing set, automatic already on, no sample yet
    m_adjust.OnSample(900, 0);    // loss duration 80, 40 ms, r-scale 0.25: K 8, R 2
    m_adjust.SetFEC(true, 0, 0);
    EXPECT_EQ(m_notify.got, (std::vector<Param>{{8, 2, 1000}}));

    m_notify.got.clear();
    m_adjust.SetFEC(false, 2, 5);  // K limited to 4 to 16, R to K
    m_adjust.SetFEC(false, 2, 5);  // the same again: nothing
    m_adjust.SetFEC(true, 16, 3);  // automatic: the manual K with R from the r-scale (0.25 x 16 = 4)
    m_adjust.SetFEC(false, 8, 0);  // manual with r 0: K 8 (the adjuster's own) and no repair packets
    m_adjust.SetFEC(true, 0, 9);   // back to automatic
    EXPECT_EQ(m_notify.got, (std::vector<Param>{{4, 4, 1000}, {16, 4, 1000}, {8, 0, 1000}, {8, 2, 1000}}));
}

TEST_F(FECAdjust, KRisesAfter30SecondsAndFallsOnlyAfter120) {
    CParamConfig::WriteQosClientSParam(QosClientSParam{20, 0.75, 80, 0.25});
    m_adjust.Init(&m_notify, CFECAdjust::kAudio);
    m_adjust.OnSample(160, 20);  // D 20, t 30, m 4, r-scale 0.75: K 8, R 6
    ASSERT_EQ(m_notify.got, (std::vector<Param>{{8, 6, 160}}));
    m_notify.got.clear();

    struct Step {
        uint32_t at;      // seconds after the first sample
        uint32_t lostRun; // of the report
        std::vector<Param> announced;
    };
    const Step steps[] = {
        {29, 6, {}},               // runs of 6 x 20 ms would take K to 11, but not yet
        {30, 6, {{11, 9, 160}}},   // 30 s: up at once
        {61, 0, {}},               // no loss would take it back to 8: not within 120 s
        {149, 0, {}},
        {150, 0, {{8, 6, 160}}},   // 120 s after the rise
        {181, 6, {{11, 9, 160}}},  // up again 31 s later
    };
    uint32_t now = 0;
    uint16_t seq = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        Advance((s.at - now) * 1000ull);
        now = s.at;
        AVQosState state = Report(s.lostRun);
        m_notify.got.clear();
        m_adjust.OnState(state, seq++);
        EXPECT_EQ(m_notify.got, s.announced);
    }
}

// The 30 s step takes the longest run of the whole period, not only that of the report it runs
// in: a run of 6 packets early in the period raises K at the step whose own report is calm.
TEST_F(FECAdjust, KFollowsTheLongestRunOfThePeriod) {
    for (bool downstream : {false, true}) {
        SCOPED_TRACE(downstream ? "downstream" : "upstream");
        CParamConfig::WriteQosClientSParam(QosClientSParam{20, 0.75, 80, 0.25});
        Notify notify;
        CFECAdjust adjust;
        adjust.Init(&notify, CFECAdjust::kAudio);
        adjust.OnSample(160, 20);  // K 8
        Advance(10000);
        AVQosState burst = Report(0);
        (downstream ? burst.dwBackMaxLostRun : burst.dwMaxLostRun) = 6;
        adjust.OnState(burst, 1);
        Advance(20000);
        AVQosState calm = Report(0);
        notify.got.clear();
        adjust.OnState(calm, 2);
        EXPECT_EQ(notify.got, (std::vector<Param>{{11, 9, 160}}));
        Advance(120000);  // a calm period: back to 8 after 120 s
        adjust.OnState(calm, 3);
        EXPECT_EQ(adjust.GetK(), 8);
    }
}

TEST_F(FECAdjust, RepairCountFollowsTheReportsSkippingTheOneAfterAChange) {
    m_adjust.Init(&m_notify, CFECAdjust::kVideo);
    m_adjust.OnSample(900, 0);  // K 8, R 2 (r-scale 0.25)
    m_notify.got.clear();
    struct Step {
        uint16_t seq;
        uint32_t loss, after;
        int r;  // announced R, 0 = nothing announced
        uint32_t flags;
    };
    const Step steps[] = {
        {1, 10, 5, 0, 0xAB},   // right after the start sequence (0): skipped, flags untouched
        {2, 10, 5, 3, 0xAB},   // target 0.167 below 0.25: 0.3125, R 3; FEC can still do more
        {3, 10, 5, 0, 0xAB},   // right after the change: skipped
        {4, 10, 5, 4, 0xAB},   // 0.390625, R 4
        {6, 40, 5, 0, 0xAB},   // target 1.0: 0.5, the top; R 4 stays
        {7, 40, 5, 0, 0x01},   // at the top FEC cannot cover the loss
        {8, 0, 0, 0, 0x00},    // loss after FEC below 3 %
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seq);
        AVQosState state = Report(0, s.loss, s.after);
        state.dwFlags = 0x1200 | 0xAB;
        m_notify.got.clear();
        m_adjust.OnState(state, s.seq);
        if (s.r == 0)
            EXPECT_TRUE(m_notify.got.empty());
        else
            EXPECT_EQ(m_notify.got, (std::vector<Param>{{8, s.r, 1000}}));
        EXPECT_EQ(state.dwFlags, 0x1200u | s.flags);
    }
}

TEST_F(FECAdjust, RttMovesOnlyIntoAnotherBand) {
    m_adjust.Init(&m_notify, CFECAdjust::kVideo);
    const std::pair<uint32_t, uint32_t> steps[] = {
        {40, 0}, {60, 60}, {75, 60}, {100, 60}, {140, 140}, {250, 250}, {300, 250}, {45, 45}, {60, 45}, {66, 66},
    };
    uint16_t seq = 0;
    for (const auto& [report, kept] : steps) {
        AVQosState s = Report(0);
        s.dwRtt = report;
        m_adjust.OnState(s, seq++);
        EXPECT_EQ(m_adjust.GetRtt(), kept) << report;
    }
}

TEST_F(FECAdjust, VideoFrameLengthFollowsTheSendRateInBitsPerSecond) {
    struct Case {
        const char* name;
        double encoderRate;  // 0: measured from the samples
        int frameRate;
        int frameLen;
    };
    const Case cases[] = {
        {"2 Mbit/s at 25", 2000000, 25, 1000},
        {"400 kbit/s at 25", 400000, 25, 1000},  // v 1000
        {"300 kbit/s at 25", 300000, 25, 488},   // v 750
        {"100 kbit/s at 25", 100000, 25, 232},
        // 1000 bytes every 40 ms: 200 kbit/s at the default 15 frames: v 833, 488 bytes.
        {"measured 200 kbit/s", 0, 0, 488},
        // A frame rate of 0 keeps the one before (15): v 416, not a division by 0.
        {"100 kbit/s at frame rate 0", 100000, 0, 232},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notify notify;
        CFECAdjust adjust;
        adjust.Init(&notify, CFECAdjust::kVideo);
        for (int i = 0; i <= 250; ++i) {  // 10 s of samples
            adjust.OnSample(1000, 0);
            Advance(40);
        }
        if (c.encoderRate > 0) adjust.SetEncoderRate(c.encoderRate, c.frameRate);
        Advance(20000);
        AVQosState s = Report(0);
        adjust.OnState(s, 0);
        EXPECT_EQ(adjust.GetFrameLen(), c.frameLen);

        // Packets keep a duration above 0 ms, so the loss runs still move K 30 s later:
        // 50 packets lost in a row take it to 11.
        Advance(30000);
        AVQosState lossy = Report(50);
        notify.got.clear();
        adjust.OnState(lossy, 1);
        EXPECT_EQ(adjust.GetK(), 11);
        ASSERT_FALSE(notify.got.empty());
        EXPECT_EQ(std::get<0>(notify.got.back()), 11);
    }
}

TEST_F(FECAdjust, ReleaseKeepsWhatTheStreamLearnedForTheNextOfItsType) {
    CParamConfig::WriteQosClientSParam(QosClientSParam{20, 0.75, 90, 0.2});
    m_adjust.Init(&m_notify, CFECAdjust::kAudio);
    m_adjust.OnSample(160, 20);
    Advance(30000);
    AVQosState s = Report(6, 10, 5);  // r-scale 0.75 -> 0.9375; loss duration 6 x 20 ms
    m_adjust.OnState(s, 2);
    m_adjust.Release();

    const std::string saved = zmtest::ReadFile(m_dir.path() / "QosCfg.xml");
    EXPECT_NE(saved.find("<ALostDuration>120</ALostDuration>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<ARScale>0.938</ARScale>"), std::string::npos) << saved;
    CParamConfig::LoadParam();  // memory from the file: rounded to three decimals
    QosClientSParam p;
    CParamConfig::ReadQosClientSParam(&p);
    EXPECT_EQ(p.ALostDuration, 120);
    EXPECT_DOUBLE_EQ(p.ARScale, 0.938);  // saved with three decimals
    EXPECT_EQ(p.VLostDuration, 90);  // the video values stay
    EXPECT_DOUBLE_EQ(p.VRScale, 0.2);

    // The next audio stream starts from them.
    Notify next;
    CFECAdjust again;
    again.Init(&next, CFECAdjust::kAudio);
    EXPECT_DOUBLE_EQ(again.GetRScale(), 0.938);
    EXPECT_EQ(again.GetLossDuration(), 120u);
}

// An audio and a video stream that end at the same time on threads of their own each keep what
// they learned: neither writes back the other's pair as it was before.
TEST_F(FECAdjust, StreamsReleasedTogetherKeepBothPairs) {
    const QosClientSParam learned{30, 0.5, 40, 0.125};
    for (int round = 0; round < 40; ++round) {  // one round seldom shows a lost pair; 40 do
        SCOPED_TRACE(round);
        CParamConfig::WriteQosClientSParam(learned);
        CFECAdjust audio, video;
        audio.Init(nullptr, CFECAdjust::kAudio);
        video.Init(nullptr, CFECAdjust::kVideo);
        CParamConfig::WriteQosClientSParam({200, 0.25, 300, 0.5});  // what another stream left

        std::atomic<int> ready{0};
        auto end = [&ready](CFECAdjust* adjust) {
            ++ready;
            while (ready.load() < 2) {
            }
            adjust->Release();
        };
        std::thread a(end, &audio), v(end, &video);
        a.join();
        v.join();
        QosClientSParam p;
        CParamConfig::ReadQosClientSParam(&p);
        ASSERT_EQ(p.ALostDuration, 30);
        ASSERT_EQ(p.ARScale, 0.5);
        ASSERT_EQ(p.VLostDuration, 40);
        ASSERT_EQ(p.VRScale, 0.125);
    }
}

}  // namespace
