// One frame of a busy screen built from views: 400 boxes placed by constraints (each row hangs
// below the one before it, each box beside its left neighbour) and 100 labels, in a window of
// 375 x 667 points drawn at 2 pixels a point (750 x 1334 pixels). Every frame moves the first
// row, so the constraints are solved again, every box moves, and the window is laid out and
// drawn. Measured against plain cairo and pango drawing the same boxes and texts at the same
// places (computed directly) in one function, in the same process; the texts do not change,
// so both sides shape them once and keep them (the plain side its pango layouts, the views
// their kept text layouts). Each repetition times 20
// frames; the min and median frame times of the repetitions are printed with their ratio (the
// goal: under 8 ms a frame, within 4 times plain drawing).
//   bench_uikit_frame [repetitions]   (default 5)

#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;

namespace {

constexpr int kFrames = 20;
constexpr int kCols = 20, kRows = 20, kLabels = 100;
constexpr double kBoxW = 16, kBoxH = 26, kGapX = 2, kGapY = 4;

UIColor BoxColor(int i) { return UIColor::colorWithHSB(i / 400.0, 0.5, 0.9, 1); }
std::string LabelText(int i) { return "Participant " + std::to_string(i + 1) + " joined"; }
CGRect LabelFrame(int i) { return CGRectMake((i % 4) * 92.0, 320 + (i / 4) * 13.0, 90, 13); }

struct Screen {
    UIWindowRef window;
    NSLayoutConstraintRef firstTop;
};

Screen Build() {
    Screen s;
    s.window = make<UIWindow>(CGRectMake(0, 0, 375, 667));
    s.window->setBackgroundColor(UIColor::whiteColor());
    UIView* root = s.window.get();
    UIViewRef rowStart;
    for (int r = 0; r < kRows; ++r) {
        UIViewRef left;
        for (int c = 0; c < kCols; ++c) {
            auto box = make<UIView>(CGRectZero);
            box->setBackgroundColor(BoxColor(r * kCols + c));
            box->layer()->setBorderColor(UIColor::colorWithRGB24(0x28282D));
            box->layer()->setBorderWidth(1);
            box->layer()->setCornerRadius(3);
            root->addSubview(box);
            auto made = box->makeConstraints([&](ConstraintMaker& m) {
                m.size().equalTo(CGSize{kBoxW, kBoxH});
                if (left) {
                    m.left().equalTo(mas_right(left)).offset(kGapX);
                    m.top().equalTo(mas_top(left));
                } else if (rowStart) {
                    m.left().equalTo(root);
                    m.top().equalTo(mas_bottom(rowStart)).offset(kGapY);
                } else {
                    m.left().equalTo(root);
                    m.top().equalTo(root).offset(0);
                }
            });
            if (!left && !rowStart) s.firstTop = made.back();
            if (!left) rowStart = box;
            left = box;
        }
    }
    for (int i = 0; i < kLabels; ++i) {
        auto label = make<UILabel>(CGRectZero);
        label->setText(LabelText(i));
        label->setFont(UIFont::systemFontOfSize(11));
        root->addSubview(label);
        const CGRect f = LabelFrame(i);
        label->makeConstraints([&](ConstraintMaker& m) {
            m.left().equalTo(f.origin.x);
            m.top().equalTo(f.origin.y);
            m.width().equalTo(f.size.width);
            m.height().equalTo(f.size.height);
        });
    }
    s.window->makeKeyAndVisible();
    return s;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The same screen with its places computed directly, drawn with cairo and pango. The labels'
// layouts are made on the first frame and kept in layouts.
void DrawPlain(double top, Bitmap& target, PangoFontDescription* font, std::vector<PangoLayout*>& layouts) {
    std::fill(target.pixels.begin(), target.pixels.end(), 0u);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, target.width, target.height,
        target.width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const UIColor border = UIColor::colorWithRGB24(0x28282D);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const double x = c * (kBoxW + kGapX), y = top + r * (kBoxH + kGapY);
            const UIColor fill = BoxColor(r * kCols + c);
            RoundedRect(cr, x, y, kBoxW, kBoxH, 3);
            cairo_set_source_rgba(cr, fill.red(), fill.green(), fill.blue(), fill.alpha());
            cairo_fill(cr);
            RoundedRect(cr, x + 0.5, y + 0.5, kBoxW - 1, kBoxH - 1, 2.5);
            cairo_set_line_width(cr, 1);
            cairo_set_source_rgba(cr, border.red(), border.green(), border.blue(), border.alpha());
            cairo_stroke(cr);
        }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int i = 0; i < kLabels; ++i) {
        const CGRect frame = LabelFrame(i);
        if (layouts.size() <= static_cast<size_t>(i)) {
            const std::string text = LabelText(i);
            PangoLayout* made = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(made, font);
            pango_layout_set_text(made, text.c_str(), -1);
            pango_layout_set_width(made, static_cast<int>(frame.size.width * PANGO_SCALE));
            pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_END);
            layouts.push_back(made);
        }
        PangoLayout* layout = layouts[static_cast<size_t>(i)];
        cairo_save(cr);
        cairo_rectangle(cr, frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
        cairo_clip(cr);
        cairo_move_to(cr, frame.origin.x, frame.origin.y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    PlatformInfo::shared().setBounds({0, 0, 375, 667});
    PlatformInfo::shared().setScreenScale(2);
    MainLoop loop;
    Screen screen = Build();
    uint64_t check = 0;
    screen.window->setPresenter([&](const Bitmap& b) { check += b.pixels[1000]; }, 2);
    Bitmap plain(750, 1334);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);

    std::vector<PangoLayout*> layouts;
    std::vector<double> views, direct;
    for (int r = 0; r < repetitions; ++r) {
        auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            screen.firstTop->setConstant(20 + (f % 2) * 10);
            screen.window->commit();
        }
        views.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames);
        start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            DrawPlain(20 + (f % 2) * 10, plain, font, layouts);
            check += plain.pixels[1000];
        }
        direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames);
    }
    for (PangoLayout* layout : layouts) g_object_unref(layout);
    pango_font_description_free(font);
    const double vmin = *std::min_element(views.begin(), views.end());
    const double dmin = *std::min_element(direct.begin(), direct.end());
    std::printf("frame of %d views at 750 x 1334, %d repetitions of %d frames, %llu pictures (check %llu)\n",
                kRows * kCols + kLabels, repetitions, kFrames,
                static_cast<unsigned long long>(screen.window->framesDrawn()), static_cast<unsigned long long>(check));
    std::printf("%-34s min %8.2f ms  median %8.2f ms\n", "views: solve + layout + draw", vmin, Median(views));
    std::printf("%-34s min %8.2f ms  median %8.2f ms\n", "plain cairo and pango", dmin, Median(direct));
    std::printf("ratio (views / plain)              min %8.2f     median %8.2f   (goal: under 8 ms, within 4)\n",
                vmin / dmin, Median(views) / Median(direct));
    return 0;
}
