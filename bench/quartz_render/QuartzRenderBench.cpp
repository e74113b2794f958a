// One frame of a busy screen: 500 layers (400 filled rectangles with borders and rounded
// corners, 100 text layers) and one 1280 x 720 picture whose contents change every frame,
// drawn at 375 x 667 points, 2 pixels a point (750 x 1334 pixels). Measured against plain cairo
// and pango drawing the same scene in one function, in the same process. Each repetition
// times 20 frames; the min and median frame times of the repetitions are printed with their
// ratio (the layer tree's cost over plain drawing; the goal is at most 3).
//   bench_quartz_render [repetitions]   (default 5)

#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/quartz/Layer.h"
#include "platform/quartz/Renderer.h"
#include "platform/quartz/TextLayer.h"

using namespace zmplatform;

namespace {

constexpr int kFrames = 20;
constexpr double kW = 375, kH = 667;
constexpr int kBoxes = 400, kTexts = 100;

struct Box {
    CGRect frame;
    UIColor fill, border;
};

struct Scene {
    std::vector<Box> boxes;
    std::vector<std::pair<CGRect, std::string>> texts;
    CGRect video;
    std::vector<UIImageRef> frames;  // the picture's contents, one per frame in turn
};

Scene MakeScene() {
    Scene s;
    for (int i = 0; i < kBoxes; ++i) {
        const double x = (i % 20) * 18.0, y = (i / 20) * 30.0 + 60;
        s.boxes.push_back({CGRectMake(x, y, 16, 26), UIColor::colorWithHSB(i / 400.0, 0.5, 0.9, 1),
                           UIColor::colorWithRGB24(0x28282D)});
    }
    for (int i = 0; i < kTexts; ++i) {
        s.texts.push_back({CGRectMake((i % 4) * 92.0, 260 + (i / 4) * 16.0, 90, 15),
                           "Participant " + std::to_string(i + 1) + " joined"});
    }
    s.video = CGRectMake(0, 0, 375, 211);
    for (int f = 0; f < 2; ++f) {
        Bitmap bm(1280, 720);
        for (int y = 0; y < 720; ++y) {
            for (int x = 0; x < 1280; ++x) bm.at(x, y) = 0xFF000000u | uint32_t(((x + f * 40) & 0xFF) << 16) | uint32_t((y & 0xFF) << 8);
        }
        s.frames.push_back(UIImage::imageWithBitmap(std::move(bm)));
    }
    return s;
}

struct Tree {
    CALayerRef root;
    CALayerRef video;
};

Tree MakeTree(const Scene& s) {
    Tree t;
    t.root = CALayer::layer();
    t.root->setBounds(CGRectMake(0, 0, kW, kH));
    t.root->setBackgroundColor(UIColor::whiteColor());
    t.video = CALayer::layer();
    t.video->setFrame(s.video);
    t.video->setContentsGravity(CAContentsGravity::ResizeAspect);
    t.root->addSublayer(t.video);
    for (const Box& b : s.boxes) {
        CALayerRef l = CALayer::layer();
        l->setFrame(b.frame);
        l->setBackgroundColor(b.fill);
        l->setBorderColor(b.border);
        l->setBorderWidth(1);
        l->setCornerRadius(3);
        t.root->addSublayer(l);
    }
    for (const auto& [frame, text] : s.texts) {
        auto l = CATextLayer::layer();
        l->setFrame(frame);
        l->setString(text);
        l->setFontSize(11);
        l->setForegroundColor(UIColor::blackColor());
        l->setTruncationMode(CATextLayerTruncationMode::End);
        t.root->addSublayer(l);
    }
    return t;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The same scene with cairo and pango directly.
void DrawPlain(const Scene& s, const UIImage& picture, Bitmap& target, PangoFontDescription* font) {
    std::fill(target.pixels.begin(), target.pixels.end(), 0u);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, target.width, target.height,
        target.width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The picture, fitted into its box.
    cairo_surface_t* pic = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.bitmap().pixels.data())), CAIRO_FORMAT_ARGB32,
        picture.pixelWidth(), picture.pixelHeight(), picture.pixelWidth() * 4);
    const double k = std::min(s.video.size.width / picture.pixelWidth(), s.video.size.height / picture.pixelHeight());
    cairo_save(cr);
    cairo_translate(cr, s.video.origin.x + (s.video.size.width - picture.pixelWidth() * k) / 2,
                    s.video.origin.y + (s.video.size.height - picture.pixelHeight() * k) / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, pic, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pic);
    for (const Box& b : s.boxes) {
        const CGRect& f = b.frame;
        RoundedRect(cr, f.origin.x, f.origin.y, f.size.width, f.size.height, 3);
        cairo_set_source_rgba(cr, b.fill.red(), b.fill.green(), b.fill.blue(), b.fill.alpha());
        cairo_fill(cr);
        RoundedRect(cr, f.origin.x + 0.5, f.origin.y + 0.5, f.size.width - 1, f.size.height - 1, 2.5);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgba(cr, b.border.red(), b.border.green(), b.border.blue(), b.border.alpha());
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const auto& [frame, text] : s.texts) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.c_str(), -1);
        pango_layout_set_width(layout, static_cast<int>(frame.size.width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        cairo_save(cr);
        cairo_rectangle(cr, frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
        cairo_clip(cr);
        cairo_move_to(cr, frame.origin.x, frame.origin.y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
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
    const Scene scene = MakeScene();
    Tree tree = MakeTree(scene);
    LayerRenderer renderer(2);
    Bitmap plain(750, 1334);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);

    std::vector<double> layers, direct;
    uint64_t check = 0;
    for (int r = 0; r < repetitions; ++r) {
        auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            tree.video->setContents(scene.frames[f % 2]);
            check += renderer.render(*tree.root).pixels[1000];
        }
        layers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames);
        start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            DrawPlain(scene, *scene.frames[f % 2], plain, font);
            check += plain.pixels[1000];
        }
        direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames);
    }
    pango_font_description_free(font);
    const double lmin = *std::min_element(layers.begin(), layers.end());
    const double dmin = *std::min_element(direct.begin(), direct.end());
    std::printf("frame of %d layers at 750 x 1334, %d repetitions of %d frames (check %llu)\n", kBoxes + kTexts + 1,
                repetitions, kFrames, static_cast<unsigned long long>(check));
    std::printf("%-28s min %8.2f ms  median %8.2f ms\n", "layer tree + renderer", lmin, Median(layers));
    std::printf("%-28s min %8.2f ms  median %8.2f ms\n", "plain cairo + pango", dmin, Median(direct));
    std::printf("ratio (layers / plain)       min %8.2f     median %8.2f     goal <= 3\n", lmin / dmin,
                Median(layers) / Median(direct));
    return 0;
}
