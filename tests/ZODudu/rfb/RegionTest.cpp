#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "ZODudu/rfb/ComparingUpdateTracker.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/Region.h"
#include "ZODudu/rfb/UpdateTracker.h"

using namespace rfb;

namespace {

typedef std::set<std::pair<int, int>> Pixels;

Pixels pixelsOf(const Region& r) {
    std::vector<Rect> rects;
    r.get_rects(&rects);
    Pixels p;
    for (const Rect& rc : rects)
        for (int y = rc.tl.y; y < rc.br.y; ++y)
            for (int x = rc.tl.x; x < rc.br.x; ++x) EXPECT_TRUE(p.insert({x, y}).second) << "rectangles overlap";
    return p;
}


std::vector<Rect> rectsOf(const Region& r, bool left2right = true, bool topdown = true, int maxArea = 0) {
    std::vector<Rect> rects;
    r.get_rects(&rects, left2right, topdown, maxArea);
    return rects;
}

std::string show(const std::vector<Rect>& rects) {
    std::string s;
    for (const Rect& r : rects)
        s += "(" + std::to_string(r.tl.x) + "," + std::to_string(r.tl.y) + ")-(" + std::to_string(r.br.x) + "," +
             std::to_string(r.br.y) + ") ";
    return s;
}

Region regionOf(std::initializer_list<Rect> rects) {
    Region r;
    for (const Rect& rc : rects) r.assign_union(Region(rc));
    return r;
}

}  // namespace

TEST(Region, GetRectsWalksBandsAndRectanglesInTheAskedDirection) {
    const Rect ul(0, 0, 10, 10), ur(20, 0, 30, 10), ll(0, 20, 10, 30), lr(20, 20, 30, 30);
    const Region region = regionOf({lr, ul, ll, ur});
    ASSERT_EQ(4, region.numRects());
    struct Case {
        bool left2right, topdown;
        std::vector<Rect> expected;
    } cases[] = {
        {true, true, {ul, ur, ll, lr}},
        {false, true, {ur, ul, lr, ll}},
        {true, false, {ll, lr, ul, ur}},
        {false, false, {lr, ll, ur, ul}},
    };
    for (const Case& c : cases) {
        std::vector<Rect> got;
        EXPECT_TRUE(region.get_rects(&got, c.left2right, c.topdown));
        EXPECT_EQ(show(c.expected), show(got)) << c.left2right << c.topdown;
    }
    std::vector<Rect> none{Rect(1, 1, 2, 2)};
    EXPECT_FALSE(Region().get_rects(&none));
    EXPECT_TRUE(none.empty());
}

TEST(Region, GetRectsCutsStripsOfTheMaximumArea) {
    struct Case {
        Rect rect;
        int maxArea;
        std::vector<int> stripHeights;
    } cases[] = {
        {Rect(0, 0, 100, 50), 1000, {10, 10, 10, 10, 10}},
        {Rect(5, 7, 105, 32), 1000, {10, 10, 5}},
        {Rect(0, 0, 100, 50), 99, {50}},  // narrower than one row: whole
        {Rect(0, 0, 100, 50), 0, {50}},
        {Rect(0, 0, 100, 50), 1000000, {50}},
        // A limit far above any rectangle (one strip) must not overflow the strip arithmetic.
        {Rect(0, 30000, 1, 30010), INT_MAX, {10}},
        {Rect(-5, 32000, 5, 32767), INT_MAX - 5, {767}},
    };
    for (const Case& c : cases) {
        const std::vector<Rect> got = rectsOf(Region(c.rect), true, true, c.maxArea);
        ASSERT_EQ(c.stripHeights.size(), got.size()) << show(got);
        int y = c.rect.tl.y;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].equals(Rect(c.rect.tl.x, y, c.rect.br.x, y + c.stripHeights[i]))) << show(got);
            y += c.stripHeights[i];
        }
    }
}

// Every operation is checked pixel by pixel against sets, and the result must stay banded.
TEST(Region, OperationsMatchPixelSetsAndStayBanded) {
    std::mt19937 rng(83);
    auto randomRegion = [&] {
        Region r;
        const int n = int(rng() % 5);
        for (int i = 0; i < n; ++i) {
            const int x = int(rng() % 30) - 5, y = int(rng() % 30) - 5;
            r.assign_union(Region(Rect(x, y, x + int(rng() % 12), y + int(rng() % 12))));
        }
        return r;
    };
    for (int round = 0; round < 300; ++round) {
        const Region a = randomRegion(), b = randomRegion();
        const Pixels pa = pixelsOf(a), pb = pixelsOf(b);
        Pixels inter, uni = pa, diff;
        for (auto p : pa) (pb.count(p) ? inter : diff).insert(p);
        uni.insert(pb.begin(), pb.end());

        EXPECT_EQ(inter, pixelsOf(a.intersect(b)));
        EXPECT_EQ(uni, pixelsOf(a.union_(b)));
        EXPECT_EQ(diff, pixelsOf(a.subtract(b)));
        Region c = a;
        c.assign_subtract(b);
        EXPECT_TRUE(c.equals(a.subtract(b)));
        EXPECT_EQ(pa, pixelsOf(a)) << "operands unchanged";

        const std::vector<Rect> rects = rectsOf(a.union_(b));
        for (size_t i = 1; i < rects.size(); ++i) {
            const Rect &p = rects[i - 1], &q = rects[i];
            const bool sameBand = p.tl.y == q.tl.y;
            EXPECT_TRUE(sameBand ? (p.br.y == q.br.y && p.br.x < q.tl.x) : p.br.y <= q.tl.y) << show(rects);
        }
        EXPECT_EQ(int(rects.size()), a.union_(b).numRects());

        Rect bound;
        for (auto p : uni) {
            const Rect px(p.first, p.second, p.first + 1, p.second + 1);
            bound = bound.is_empty() ? px
                                     : Rect(std::min(bound.tl.x, px.tl.x), std::min(bound.tl.y, px.tl.y),
                                            std::max(bound.br.x, px.br.x), std::max(bound.br.y, px.br.y));
        }
        EXPECT_TRUE(bound.equals(a.union_(b).get_bounding_rect()));

        Region moved = a;
        moved.translate(Point(3, -4));
        Pixels shifted;
        for (auto p : pa) shifted.insert({p.first + 3, p.second - 4});
        EXPECT_EQ(shifted, pixelsOf(moved));
    }
}

TEST(Region, BuildsFromRectanglesAndCopies) {
    EXPECT_TRUE(Region(Rect(5, 5, 5, 9)).is_empty());
    EXPECT_TRUE(Region(Rect(5, 5, 2, 9)).is_empty());
    EXPECT_TRUE(Region().get_bounding_rect().is_empty());

    Region r;
    r.setOrderedRects({Rect(0, 0, 10, 5), Rect(3, 3, 3, 3), Rect(0, 5, 10, 10), Rect(20, 5, 30, 10)});
    EXPECT_EQ(pixelsOf(regionOf({Rect(0, 0, 10, 10), Rect(20, 5, 30, 10)})), pixelsOf(r));

    Region copy(r);
    r.reset(Rect(1, 1, 2, 2));
    EXPECT_EQ(1, r.numRects());
    EXPECT_EQ(3, copy.numRects());
    copy = copy;
    EXPECT_EQ(3, copy.numRects());
    r = copy;
    EXPECT_TRUE(r.equals(copy));
    r.clear();
    EXPECT_TRUE(r.is_empty());
    r.reset(Rect(4, 4, 1, 1));
    EXPECT_TRUE(r.is_empty());
}

// The X region keeps 16-bit coordinates: anything beyond is refused, never wrapped.
TEST(Region, CoordinatesBeyondSixteenBitsAreRefused) {
    const Rect bad[] = {Rect(0, 0, 40000, 10), Rect(-32769, 0, 10, 10), Rect(0, 32767, 10, 32768),
                        Rect(0, 0, 10, 70000)};
    for (const Rect& rc : bad) {
        EXPECT_THROW(Region{rc}, rdr::Exception);
        Region kept(Rect(1, 1, 5, 5));
        EXPECT_THROW(kept.reset(rc), rdr::Exception);
        EXPECT_THROW(kept.setOrderedRects({Rect(0, 0, 2, 2), rc}), rdr::Exception);
        EXPECT_TRUE(kept.equals(Region(Rect(1, 1, 5, 5))));
    }
    Region edge(Rect(-32768, -32768, 32767, 32767));
    EXPECT_TRUE(edge.get_bounding_rect().equals(Rect(-32768, -32768, 32767, 32767)));

    Region r(Rect(32000, 0, 32700, 10));
    EXPECT_THROW(r.translate(Point(100, 0)), rdr::Exception);
    EXPECT_TRUE(r.get_bounding_rect().equals(Rect(32000, 0, 32700, 10)));
    r.translate(Point(67, 0));
    EXPECT_TRUE(r.get_bounding_rect().equals(Rect(32067, 0, 32767, 10)));
}

// ---- update trackers ----

namespace {

void expectRegion(const Region& expected, const Region& got, const char* what) {
    EXPECT_TRUE(expected.equals(got)) << what << ": expected " << show(rectsOf(expected)) << " got "
                                      << show(rectsOf(got));
}

UpdateInfo infoOf(SimpleUpdateTracker& t) {
    UpdateInfo info;
    t.getUpdateInfo(&info, Region(Rect(-1000, -1000, 1000, 1000)));
    return info;
}

}  // namespace

TEST(SimpleUpdateTracker, TwoScrollsMergeIntoOneCopy) {
    SimpleUpdateTracker t(true);
    for (int i = 0; i < 2; ++i) {
        t.add_copied(Region(Rect(0, 0, 100, 90)), Point(0, -10));
        t.add_changed(Region(Rect(0, 90, 100, 100)));
    }
    const UpdateInfo info = infoOf(t);
    expectRegion(Region(Rect(0, 0, 100, 80)), info.copied, "copied");
    expectRegion(Region(Rect(0, 80, 100, 100)), info.changed, "changed");
    EXPECT_TRUE(info.copy_delta.equals(Point(0, -20)));
}

TEST(SimpleUpdateTracker, IndependentCopiesKeepTheLargerOne) {
    SimpleUpdateTracker t(true);
    t.add_copied(Region(Rect(0, 0, 50, 50)), Point(10, 0));
    // Smaller and not overlapping the copied area: sent as changed pixels.
    t.add_copied(Region(Rect(100, 100, 110, 110)), Point(0, 20));
    UpdateInfo info = infoOf(t);
    expectRegion(Region(Rect(0, 0, 50, 50)), info.copied, "copied");
    expectRegion(Region(Rect(100, 100, 110, 110)), info.changed, "changed");
    EXPECT_TRUE(info.copy_delta.equals(Point(10, 0)));

    // Larger: replaces the current copy, which becomes changed, as does the changed part of its
    // source moved to the destination.
    t.add_changed(Region(Rect(200, 0, 210, 10)));
    t.add_copied(Region(Rect(300, 0, 400, 100)), Point(100, 0));
    info = infoOf(t);
    expectRegion(Region(Rect(300, 0, 400, 100)).subtract(Region(Rect(300, 0, 310, 10))), info.copied, "copied");
    expectRegion(regionOf({Rect(0, 0, 50, 50), Rect(100, 100, 110, 110), Rect(200, 0, 210, 10), Rect(300, 0, 310, 10)}),
                 info.changed, "changed");
    EXPECT_TRUE(info.copy_delta.equals(Point(100, 0)));
}

TEST(SimpleUpdateTracker, CopyingOffSubtractCopyToAndClear) {
    SimpleUpdateTracker t(true);
    t.add_copied(Region(Rect(0, 0, 20, 20)), Point(5, 5));
    t.add_changed(Region(Rect(50, 50, 60, 60)));

    SimpleUpdateTracker other(true);
    t.copyTo(&other);
    UpdateInfo info = infoOf(other);
    expectRegion(Region(Rect(0, 0, 20, 20)), info.copied, "copyTo copied");
    expectRegion(Region(Rect(50, 50, 60, 60)), info.changed, "copyTo changed");
    EXPECT_TRUE(info.copy_delta.equals(Point(5, 5)));

    t.subtract(Region(Rect(0, 0, 10, 60)));
    info = infoOf(t);
    expectRegion(Region(Rect(10, 0, 20, 20)), info.copied, "subtract copied");

    t.enable_copyrect(false);
    info = infoOf(t);
    EXPECT_TRUE(info.copied.is_empty());
    expectRegion(regionOf({Rect(10, 0, 20, 20), Rect(50, 50, 60, 60)}), info.changed, "copying off");
    t.add_copied(Region(Rect(0, 0, 5, 5)), Point(1, 1));
    EXPECT_TRUE(infoOf(t).copied.is_empty());

    EXPECT_FALSE(t.isEmpty());
    t.clearAll();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.get_delta().equals(Point(5, 5)));

    // The update is clipped, and pixels both copied and changed are sent as changed.
    SimpleUpdateTracker u(true);
    u.add_copied(Region(Rect(0, 0, 40, 40)), Point(0, 10));
    u.add_changed(Region(Rect(0, 0, 10, 10)));
    UpdateInfo clipped;
    u.getUpdateInfo(&clipped, Region(Rect(0, 0, 20, 20)));
    expectRegion(Region(Rect(0, 0, 20, 20)).subtract(Region(Rect(0, 0, 10, 10))), clipped.copied, "clip copied");
    expectRegion(Region(Rect(0, 0, 10, 10)), clipped.changed, "clip changed");
}

namespace {

const int W = 48, H = 40;

struct Screen {
    uint8_t px[H][W];
};

// Applies an update to the client's picture the way the message writer sends it: the copied
// rectangles in place, in the order get_rects gives for the delta, then the changed pixels.
void applyUpdate(const UpdateInfo& info, const Screen& screen, Screen* client) {
    ManagedPixelBuffer pic(PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6), W, H);
    pic.imageRect(pic.getRect(), client->px);
    std::vector<Rect> rects;
    info.copied.get_rects(&rects, info.copy_delta.x <= 0, info.copy_delta.y <= 0);
    for (const Rect& r : rects) {
        const Rect src = r.translate(info.copy_delta.negate());
        ASSERT_TRUE(r.enclosed_by(pic.getRect()) && src.enclosed_by(pic.getRect()));
        pic.copyRect(r, info.copy_delta);
    }
    info.changed.get_rects(&rects);
    for (const Rect& r : rects) pic.imageRect(r, &screen.px[r.tl.y][r.tl.x], W);
    pic.getImage(client->px, pic.getRect());
}

}  // namespace

// Random scrolls and drawing between updates: whatever the trackers merge, the client that applies
// each update ends with the screen's picture. With the comparing tracker, its previous screen
// (moved by the copies) must also agree with the client.
TEST(UpdateTrackers, ClientsApplyingUpdatesEndWithTheScreen) {
    std::mt19937 rng(1983);
    for (int comparing = 0; comparing < 2; ++comparing) {
        Screen screen, client;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) screen.px[y][x] = uint8_t(rng());
        client = screen;
        ManagedPixelBuffer live(PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6), W, H);
        live.imageRect(live.getRect(), screen.px);
        ComparingUpdateTracker cmp(&live);
        cmp.compare();
        cmp.clearAll();
        SimpleUpdateTracker simple(true);
        SimpleUpdateTracker& t = comparing ? static_cast<SimpleUpdateTracker&>(cmp) : simple;

        for (int update = 0; update < 200; ++update) {
            const int ops = 1 + int(rng() % 4);
            for (int op = 0; op < ops; ++op) {
                const int w = 1 + int(rng() % 30), h = 1 + int(rng() % 30);
                const int x = int(rng() % (W - w + 1)), y = int(rng() % (H - h + 1));
                const Rect dest(x, y, x + w, y + h);
                if (rng() % 3) {
                    // Move the picture: dest takes the pixels from dest - delta.
                    const int sx = int(rng() % (W - w + 1)), sy = int(rng() % (H - h + 1));
                    const Point delta(x - sx, y - sy);
                    Screen before = screen;
                    for (int yy = dest.tl.y; yy < dest.br.y; ++yy)
                        for (int xx = dest.tl.x; xx < dest.br.x; ++xx)
                            screen.px[yy][xx] = before.px[yy - delta.y][xx - delta.x];
                    t.add_copied(Region(dest), delta);
                } else {
                    for (int yy = dest.tl.y; yy < dest.br.y; ++yy)
                        for (int xx = dest.tl.x; xx < dest.br.x; ++xx)
                            if (rng() % 2) screen.px[yy][xx] = uint8_t(rng());
                    t.add_changed(Region(dest));
                }
            }
            if (comparing) {
                live.imageRect(live.getRect(), screen.px);
                cmp.compare();
            }
            UpdateInfo info;
            t.getUpdateInfo(&info, Region(Rect(0, 0, W, H)));
            t.clearAll();
            applyUpdate(info, screen, &client);
            ASSERT_EQ(0, memcmp(screen.px, client.px, sizeof screen.px)) << "update " << update << " comparing " << comparing;
        }
    }
}

TEST(ComparingUpdateTracker, ChangedShrinksToTheDifferingBlocks) {
    const PixelFormat pf(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    ManagedPixelBuffer live(pf, 64, 56);
    live.fillRect(live.getRect(), 0x123456);
    ComparingUpdateTracker t(&live);
    expectRegion(Region(live.getRect()), t.get_changed(), "at construction");

    t.compare();
    expectRegion(Region(live.getRect()), t.get_changed(), "after the first compare");

    t.compare();
    EXPECT_TRUE(t.get_changed().is_empty());

    struct Case {
        Point pixel;
        Rect block;
    } cases[] = {
        {Point(17, 33), Rect(16, 32, 32, 48)},
        {Point(0, 0), Rect(0, 0, 16, 16)},
        {Point(63, 55), Rect(48, 48, 64, 56)},  // cut at the screen's edges
    };
    for (const Case& c : cases) {
        live.fillRect(Rect(c.pixel.x, c.pixel.y, c.pixel.x + 1, c.pixel.y + 1), 0xFFFFFF);
        t.add_changed(Region(live.getRect()));
        t.compare();
        expectRegion(Region(c.block), t.get_changed(), "one pixel");
        t.clearAll();
        t.add_changed(Region(live.getRect()));
        t.compare();
        EXPECT_TRUE(t.get_changed().is_empty()) << "the previous screen took the change";
    }

    // Blocks count from the compared rectangle's corner.
    live.fillRect(Rect(17, 33, 18, 34), 0);
    t.add_changed(Region(Rect(10, 30, 64, 56)));
    t.compare();
    expectRegion(Region(Rect(10, 30, 26, 46)), t.get_changed(), "from the corner");
    t.clearAll();

    // A rectangle partly outside the screen is not compared.
    live.fillRect(Rect(0, 0, 1, 1), 0);
    t.add_changed(Region(Rect(-5, -5, 10, 10)));
    t.compare();
    EXPECT_TRUE(t.get_changed().is_empty());
}

// A screen whose size or pixel format changes in place keeps being compared: the whole new screen
// counts as changed once, and later changes are found in all of it.
TEST(ComparingUpdateTracker, ScreenChangingSizeOrFormatInPlaceStartsOver) {
    const PixelFormat pf32(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    const PixelFormat pf16(16, 16, false, true, 31, 63, 31, 11, 5, 0);
    struct Case {
        PixelFormat from;
        int width, height;
        PixelFormat to;
        int newWidth, newHeight;
    } cases[] = {
        {pf32, 32, 32, pf32, 64, 48},  // grows
        {pf32, 64, 48, pf32, 40, 20},  // shrinks
        {pf16, 40, 40, pf32, 40, 40},  // wider pixels
        {pf32, 40, 40, pf16, 40, 40},  // narrower pixels
    };
    for (const Case& c : cases) {
        ManagedPixelBuffer live(c.from, c.width, c.height);
        live.fillRect(live.getRect(), 0x1234);
        ComparingUpdateTracker t(&live);
        t.compare();
        t.clearAll();

        live.setPF(c.to);
        live.setSize(c.newWidth, c.newHeight);
        live.fillRect(live.getRect(), 0x1234);
        t.add_changed(Region(live.getRect()));
        t.compare();
        expectRegion(Region(live.getRect()), t.get_changed(), "after the change");

        t.clearAll();
        t.add_changed(Region(live.getRect()));
        t.compare();
        EXPECT_TRUE(t.get_changed().is_empty()) << c.newWidth << " x " << c.newHeight;

        const int x = c.newWidth - 1, y = c.newHeight - 1;
        live.fillRect(Rect(x, y, x + 1, y + 1), 0);
        t.add_changed(Region(live.getRect()));
        t.compare();
        expectRegion(Region(Rect(x / 16 * 16, y / 16 * 16, c.newWidth, c.newHeight)), t.get_changed(), "far corner");
    }
}

TEST(ComparingUpdateTracker, BufferWithoutPixelsComparesNothing) {
    const PixelFormat pf(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    FullFramePixelBuffer none(pf, 32, 32, nullptr);
    ComparingUpdateTracker t(&none);
    t.compare();
    t.compare();
    EXPECT_TRUE(t.get_changed().is_empty());
}

// The previous screen moves its copied rectangles in an order that never reads a pixel an earlier
// rectangle of the same copy has written, so a pure move leaves nothing changed.
TEST(ComparingUpdateTracker, CopiedAreasMoveInsideThePreviousScreen) {
    const PixelFormat pf(8, 8, false, true, 7, 7, 3, 0, 3, 6);
    const Region dest = regionOf({Rect(10, 10, 20, 20), Rect(25, 10, 35, 20), Rect(10, 25, 20, 35), Rect(25, 25, 35, 35)});
    for (Point delta : {Point(10, 0), Point(-10, 0), Point(0, 10), Point(0, -10), Point(10, 10), Point(-10, -10)}) {
        ManagedPixelBuffer live(pf, 48, 48);
        uint8_t before[48][48], after[48][48];
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) before[y][x] = after[y][x] = uint8_t(x * 7 + y * 13);
        live.imageRect(live.getRect(), before);
        ComparingUpdateTracker t(&live);
        t.compare();
        t.clearAll();

        const Region& moved = dest;
        for (const Rect& r : rectsOf(moved))
            for (int y = r.tl.y; y < r.br.y; ++y)
                for (int x = r.tl.x; x < r.br.x; ++x) after[y][x] = before[y - delta.y][x - delta.x];
        live.imageRect(live.getRect(), after);
        t.add_copied(moved, delta);
        t.compare();
        EXPECT_TRUE(t.get_changed().is_empty()) << delta.x << "," << delta.y << ": " << show(rectsOf(t.get_changed()));
        expectRegion(moved, t.get_copied(), "copied");
    }
}
