// The host's ladder and rate control on their own: the table of both families, moves at the ends,
// the adjust flag, and the spacing of allowed sends.
#include <gtest/gtest.h>

#include "ZODudu/ROdaVU/RateControl.h"

namespace {

using vnchost::CRateControl;
using vnchost::VideoParamCaculator;

TEST(HostLadder, TableOfBothFamilies) {
    const int doc[12][2] = {{1, 46}, {3, 46}, {5, 46}, {5, 47}, {6, 57}, {6, 58},
                            {7, 59}, {7, 50}, {8, 54}, {8, 54}, {9, 56}, {10, 58}};
    const int video[12][2] = {{3, 32},  {5, 32},  {7, 32},  {9, 32},  {11, 33}, {13, 33},
                              {15, 34}, {17, 34}, {19, 35}, {21, 35}, {23, 36}, {25, 36}};
    for (int mode : {0, 1}) {
        VideoParamCaculator l;
        l.SetMode(VideoParamCaculator::Mode(mode));
        l.DownFeedback(20);
        for (int level = 0; level < 12; level++) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level);
            ASSERT_EQ(l.GetLevel(), level);
            const int* want = mode ? video[level] : doc[level];
            EXPECT_EQ(l.GetFrameRate(), want[0]);
            EXPECT_EQ(l.GetQuality(), want[1]);
            l.UpFeedback();
        }
        EXPECT_EQ(l.GetLevel(), 11) << "past the top";
    }
}

TEST(HostLadder, MovesAndTheAdjustFlag) {
    VideoParamCaculator l;
    EXPECT_EQ(l.GetMode(), VideoParamCaculator::document);
    EXPECT_EQ(l.GetLevel(), 2);
    EXPECT_TRUE(l.NeedAdjust()) << "a new ladder is applied once";
    EXPECT_FALSE(l.NeedAdjust());
    l.SetMode(VideoParamCaculator::document);
    EXPECT_FALSE(l.NeedAdjust()) << "the same mode";
    l.SetMode(VideoParamCaculator::video);
    EXPECT_TRUE(l.NeedAdjust());

    struct Move {
        const char* what;
        int from;
        int to;
        void (*move)(VideoParamCaculator&);
    };
    const Move moves[] = {
        {"halve 5", 5, 2, [](VideoParamCaculator& c) { c.DownFeedback(); }},
        {"halve 1", 1, 0, [](VideoParamCaculator& c) { c.DownFeedback(); }},
        {"halve 0", 0, 0, [](VideoParamCaculator& c) { c.DownFeedback(); }},
        {"down 1 from 0", 0, 0, [](VideoParamCaculator& c) { c.DownFeedback(1); }},
        {"down 3 from 2", 2, 0, [](VideoParamCaculator& c) { c.DownFeedback(3); }},
        {"up from 11", 11, 11, [](VideoParamCaculator& c) { c.UpFeedback(); }},
        {"up from 4", 4, 5, [](VideoParamCaculator& c) { c.UpFeedback(); }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        VideoParamCaculator c;
        c.DownFeedback(20);
        for (int i = 0; i < m.from; i++) c.UpFeedback();
        c.NeedAdjust();
        m.move(c);
        EXPECT_EQ(c.GetLevel(), m.to);
        EXPECT_EQ(c.NeedAdjust(), m.from != m.to) << "flag only for a change";
    }
    l.Reset();
    EXPECT_EQ(l.GetMode(), VideoParamCaculator::document);
    EXPECT_EQ(l.GetLevel(), 2);
    EXPECT_TRUE(l.NeedAdjust());
}

TEST(HostRateControl, FrameRateAndInterval) {
    CRateControl r;
    EXPECT_EQ(r.GetFrameRate(), 12);
    EXPECT_EQ(r.GetInterval(), 83u);
    const struct {
        int set;
        int rate;
        uint32_t interval;
    } cases[] = {{7, 7, 142}, {30, 25, 40}, {0, 25, 40}, {-3, 25, 40}, {1, 1, 1000}, {25, 25, 40}, {3, 3, 333}};
    for (const auto& c : cases) {
        r.SetFrameRate(c.set);
        EXPECT_EQ(r.GetFrameRate(), c.rate) << c.set;
        EXPECT_EQ(r.GetInterval(), c.interval) << c.set;
    }
    r.Reset();
    EXPECT_EQ(r.GetFrameRate(), 12);
    EXPECT_EQ(r.GetInterval(), 83u);
}

TEST(HostRateControl, SpacesSends) {
    struct Call {
        uint32_t now;
        bool ok;
        int32_t wait;
    };
    struct Case {
        const char* what;
        int rate;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"12 fps", 12, {{1000, true, 83}, {1050, false, 33}, {1090, true, 83}, {1172, false, 1}, {1173, true, 83}}},
        // 25 fps is 40 ms, and never closer than 30 ms anyway.
        {"25 fps", 25, {{0, true, 40}, {39, false, 1}, {40, true, 40}}},
        // The clock wraps between two sends.
        {"wrap", 12, {{0xFFFFFFF0u, true, 83}, {0x20u, false, 35}, {0x43u, true, 83}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRateControl r;
        r.SetFrameRate(c.rate);
        for (const Call& call : c.calls) {
            // A look first: the same answer, and the slot is still there for the send after it.
            int32_t looked = -1;
            EXPECT_EQ(r.Allows(call.now, &looked), call.ok) << call.now;
            EXPECT_EQ(looked, call.wait) << call.now;
            int32_t wait = -1;
            EXPECT_EQ(r.CanSend(call.now, &wait), call.ok) << call.now;
            EXPECT_EQ(wait, call.wait) << call.now;
        }
    }
}

}  // namespace
