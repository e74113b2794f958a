// The whiteboard page canvas beside the yardstick a user would pick: cairo stroking the same
// paths straight onto a 750 x 1334 picture (375 x 667 points, 2 pixels a point).
//   long stroke   a finger stroke of 10,000 points drawn move by move (the newest piece added
//                 on each move) with the page drawn every 100 moves, as a screen shows it, then
//                 lifted (the whole stroke drawn as one layer) and the page drawn; cairo
//                 strokes the new pieces onto its kept picture every 100 moves, then the whole
//                 smoothed path once on a clear picture.
//   crowded page  a full redraw of a page of 10,000 pencil strokes of 20 points: layers built
//                 on the rendering queue, attached on the main loop, the page drawn; cairo
//                 strokes the same smoothed paths, taken from the stroke layers beforehand.
//   add event     one object added to a page already holding 100, then 10,000 objects (its
//                 layer built and attached): the cost per add must not grow with the page
//                 (ratio printed; no cairo side).
// The two sides of each comparison run in turn in every repetition; the min and median of
// the repetitions are printed with their ratios.
//   bench_wbcanvas [repetitions]   (default 7)
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/DataArea/WBUIView/WBPageInnerUIView.h"
#include "Classes/MeetingInside/DataArea/WhiteBoard/WBGraphicsLayers.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "platform/MainLoop.h"
#include "platform/quartz/CairoSupport.h"
#include "platform/quartz/Renderer.h"

using namespace zmplatform;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kW = 375, kH = 667;
constexpr int kStrokePoints = 10000;
constexpr int kPageStrokes = 10000;
constexpr int kPointsPerStroke = 20;
constexpr int kAdds = 200;
constexpr int kFrameMoves = 100;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

CGPoint StrokePoint(int i) {
    return {20 + std::fmod(i * 0.37, 330.0), 20 + 300 + 280 * std::sin(i * 0.013)};
}

std::shared_ptr<WBPencilGraphics> PageStroke(uint32_t id) {
    auto s = std::make_shared<WBPencilGraphics>();
    s->m_id = id;
    s->m_obj_type = 3;
    s->m_point_width = 3;
    s->m_point_color = UIColor::blueColor();
    const double x0 = (id * 37) % 340, y0 = (id * 53) % 640;
    for (int p = 0; p < kPointsPerStroke; ++p)
        s->m_point.push_back(StringFromCGPoint({x0 + p * 1.5, y0 + 12 * std::sin(p * 0.7 + id)}));
    return s;
}

// A cairo picture the size of the canvas's.
struct Plain {
    Bitmap picture{750, 1334};
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Plain() {
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.pixels.data()),
                                                      CAIRO_FORMAT_ARGB32, picture.width, picture.height,
                                                      picture.width * 4);
        cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
    }
    ~Plain() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void clear() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    void pen(double width) {
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    }
    void path(const CGPath& p) {
        CairoAppendPath(cr, p);
        cairo_stroke(cr);
    }
    uint32_t done() {
        cairo_surface_flush(surface);
        return picture.pixels[1000 + 750 * 600];
    }
};

struct Row {
    const char* name;
    std::vector<double> canvas, cairo;
};

void Print(const Row& r) {
    std::printf("%-34s canvas min %9.2f median %9.2f | cairo min %9.2f median %9.2f | ratio min %6.2f median %6.2f\n",
                r.name, Min(r.canvas), Median(r.canvas), Min(r.cairo), Median(r.cairo), Min(r.canvas) / Min(r.cairo),
                Median(r.canvas) / Median(r.cairo));
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    MainLoop loop;
    auto service = DataAreaService::instance();
    service->markTool = 1;
    LayerRenderer renderer(2);
    Plain plain;
    uint64_t check = 0;

    // The crowded page's paths as the canvas draws them, for the yardstick.
    std::vector<std::shared_ptr<WBGraphicsObj>> crowded;
    std::vector<CGPath> crowdedPaths;
    for (int i = 1; i <= kPageStrokes; ++i) {
        auto s = PageStroke(static_cast<uint32_t>(i));
        crowdedPaths.push_back(WBGraphicsLayers::smoothedPath(s->m_point).cgPath());
        crowded.push_back(s);
    }
    std::vector<CGPoint> strokePoints;
    for (int i = 0; i < kStrokePoints; ++i) strokePoints.push_back(StrokePoint(i));
    std::vector<std::string> strokeTexts;
    for (const auto& p : strokePoints) strokeTexts.push_back(StringFromCGPoint(p));

    Row stroke{"long stroke (10,000 points), ms", {}, {}};
    Row page{"crowded page redraw (10,000), ms", {}, {}};
    Row add100{"add event, 100 on the page, us", {}, {}};
    Row add10k{"add event, 10,000 on the page, us", {}, {}};
    for (int r = 0; r < repetitions; ++r) {
        // Long stroke.
        {
            auto canvas = WBPageInnerUIView::create(CGRect{0, 0, kW, kH});
            canvas->setBackgroundColor(UIColor::whiteColor());
            canvas->setWbPageData(std::make_shared<WBPageData>());
            loop.RunUntilIdle();
            auto start = Clock::now();
            canvas->touchesBegan(strokePoints[0], false);
            for (int i = 1; i < kStrokePoints; ++i) {
                canvas->touchesMoved(strokePoints[i], false);
                if (i % kFrameMoves == 0) check += renderer.render(*canvas->layer()).pixels[1000];
            }
            canvas->touchesEnded(false);
            check += renderer.render(*canvas->layer()).pixels[1000];
            stroke.canvas.push_back(Ms(start));

            start = Clock::now();
            plain.clear();
            plain.pen(6);
            for (int i = 1; i < kStrokePoints; ++i) {
                cairo_move_to(plain.cr, strokePoints[i - 1].x, strokePoints[i - 1].y);
                cairo_line_to(plain.cr, strokePoints[i].x, strokePoints[i].y);
                if (i % kFrameMoves == 0) {
                    cairo_stroke(plain.cr);
                    check += plain.done();
                }
            }
            cairo_new_path(plain.cr);
            plain.clear();
            plain.path(WBGraphicsLayers::smoothedPath(strokeTexts).cgPath());
            check += plain.done();
            stroke.cairo.push_back(Ms(start));
        }
        // Crowded page.
        {
            auto canvas = WBPageInnerUIView::create(CGRect{0, 0, kW, kH});
            canvas->setBackgroundColor(UIColor::whiteColor());
            auto record = std::make_shared<WBPageData>();
            record->m_graphicsobj_list = crowded;
            auto start = Clock::now();
            canvas->setWbPageData(record);
            while (canvas->layerDict.size() < crowded.size()) {
                service->wbRenderingQueue().waitUntilAllOperationsAreFinished(60000);
                loop.RunUntilIdle();
            }
            check += renderer.render(*canvas->layer()).pixels[1000];
            page.canvas.push_back(Ms(start));

            start = Clock::now();
            plain.clear();
            plain.pen(3);
            for (const auto& p : crowdedPaths) plain.path(p);
            check += plain.done();
            page.cairo.push_back(Ms(start));

            // Add events on pages of 100 and of 10,000 objects.
            for (Row* row : {&add100, &add10k}) {
                const size_t on = row == &add100 ? 100 : crowded.size();
                auto small = std::make_shared<WBPageData>();
                small->m_graphicsobj_list.assign(crowded.begin(), crowded.begin() + static_cast<long>(on));
                canvas->setWbPageData(small);
                while (canvas->layerDict.size() < on) {
                    service->wbRenderingQueue().waitUntilAllOperationsAreFinished(60000);
                    loop.RunUntilIdle();
                }
                start = Clock::now();
                for (int a = 0; a < kAdds; ++a)
                    canvas->OnAddWBObject(canvas->wbid, canvas->pageIndex + 1,
                                          PageStroke(static_cast<uint32_t>(100000 + r * 1000 + a)));
                row->canvas.push_back(Ms(start) * 1000 / kAdds);
            }
        }
        loop.RunUntilIdle();
    }
    std::printf("whiteboard page canvas at 750 x 1334, %d repetitions, canvas and cairo in turn (check %llu)\n",
                repetitions, static_cast<unsigned long long>(check));
    for (const Row* r : {&stroke, &page}) Print(*r);
    for (const Row* r : {&add100, &add10k})
        std::printf("%-34s canvas min %9.2f median %9.2f\n", r->name, Min(r->canvas), Median(r->canvas));
    std::printf("add event on 10,000 over on 100: ratio min %.2f median %.2f (1 = the page's size costs nothing)\n",
                Min(add10k.canvas) / Min(add100.canvas), Median(add10k.canvas) / Median(add100.canvas));
    service.reset();
    DataAreaService::destroy();
    loop.RunUntilIdle();
    return 0;
}
