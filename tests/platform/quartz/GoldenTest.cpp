#include <gtest/gtest.h>

#include <cmath>

#include "Golden.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/Renderer.h"
#include "platform/quartz/TextLayer.h"

using namespace zmplatform;

namespace {

constexpr int kTolerance = 8;  // per channel, out of 255

CALayerRef Root(double w, double h) {
    CALayerRef root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, w, h));
    root->setBackgroundColor(UIColor::whiteColor());
    return root;
}

CALayerRef Box(const CGRect& frame, const UIColor& colour) {
    CALayerRef l = CALayer::layer();
    l->setFrame(frame);
    l->setBackgroundColor(colour);
    return l;
}

UIImageRef Checker(int w, int h, int cell, uint32_t a, uint32_t b) {
    Bitmap bm(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) bm.at(x, y) = ((x / cell + y / cell) % 2) ? a : b;
    }
    return UIImage::imageWithBitmap(std::move(bm));
}

CALayerRef NestedTransforms() {
    CALayerRef root = Root(120, 120);
    CALayerRef outer = Box(CGRectMake(30, 30, 60, 60), UIColor::colorWithRGB24(0x2886FF));
    outer->setAffineTransform(CGAffineTransformMakeRotation(M_PI / 6));
    CALayerRef inner = Box(CGRectMake(10, 10, 20, 30), UIColor::colorWithRGB24(0xFF8800));
    inner->setAffineTransform(CGAffineTransformScale(CGAffineTransformMakeRotation(-M_PI / 4), 1.5, 0.5));
    inner->setAnchorPoint({0, 0});
    inner->setPosition({10, 10});
    CALayerRef leaf = Box(CGRectMake(0, 0, 8, 8), UIColor::blackColor());
    inner->addSublayer(leaf);
    outer->addSublayer(inner);
    root->addSublayer(outer);
    return root;
}

CALayerRef RoundedClipAndBorder(double radius, bool clip) {
    CALayerRef root = Root(120, 90);
    CALayerRef card = Box(CGRectMake(10, 10, 100, 70), UIColor::colorWithRGB24(0xF0F2F6));
    card->setCornerRadius(radius);
    card->setMasksToBounds(clip);
    card->setBorderWidth(3);
    card->setBorderColor(UIColor::colorWithRGB24(0x28282D));
    // A sublayer reaching past the corner: the clip must cut it round.
    card->addSublayer(Box(CGRectMake(-10, -10, 60, 50), UIColor::colorWithRGB24(0xE04040)));
    root->addSublayer(card);
    return root;
}

CALayerRef Shadow() {
    CALayerRef root = Root(120, 90);
    CALayerRef button = Box(CGRectMake(20, 15, 80, 40), UIColor::colorWithRGB24(0x2886FF));
    button->setCornerRadius(20);
    button->setShadowColor(UIColor::colorWithRGB24(0x2886FF));
    button->setShadowOffset({0, 7});
    button->setShadowOpacity(0.44);
    button->setShadowRadius(8);
    root->addSublayer(button);
    return root;
}

CALayerRef Gradients() {
    CALayerRef root = Root(160, 80);
    auto axial = CAGradientLayer::layer();
    axial->setFrame(CGRectMake(10, 10, 80, 60));
    axial->setColors({UIColor::colorWithRGB24(0xFF0000), UIColor::colorWithRGB24(0xFFFF00), UIColor::colorWithRGB24(0x0000FF)});
    axial->setLocations({0, 0.25, 1});
    axial->setStartPoint({0, 0});
    axial->setEndPoint({1, 0});
    axial->setCornerRadius(30);
    axial->setMasksToBounds(true);
    root->addSublayer(axial);
    auto radial = CAGradientLayer::layer();
    radial->setFrame(CGRectMake(100, 10, 50, 60));
    radial->setType(CAGradientType::Radial);
    radial->setColors({UIColor::whiteColor(), UIColor::colorWithRGB24(0x008000)});
    radial->setStartPoint({0.5, 0.5});
    radial->setEndPoint({1, 1});
    root->addSublayer(radial);
    return root;
}

// A gradient with round corners and no mask: its own colours stop at the corners, while a
// sublayer reaching past a corner and the shadow are not cut.
CALayerRef RoundedGradient() {
    CALayerRef root = Root(160, 90);
    auto pill = CAGradientLayer::layer();
    pill->setFrame(CGRectMake(15, 15, 130, 44));
    pill->setColors({UIColor::colorWithRGB24(0x3EA1FF), UIColor::colorWithRGB24(0x2460FF)});
    pill->setStartPoint({0, 0});
    pill->setEndPoint({1, 0});
    pill->setCornerRadius(22);
    pill->setShadowColor(UIColor::colorWithRGB24(0x2460FF));
    pill->setShadowOpacity(0.44);
    pill->setShadowOffset({0, 7});
    pill->setShadowRadius(8);
    pill->addSublayer(Box(CGRectMake(-8, -8, 14, 14), UIColor::colorWithRGB24(0xFF8800)));
    root->addSublayer(pill);
    return root;
}

CALayerRef DashedShape() {
    CALayerRef root = Root(140, 100);
    auto shape = CAShapeLayer::layer();
    shape->setFrame(CGRectMake(0, 0, 140, 100));
    UIBezierPath path;
    path.moveToPoint({10, 90});
    path.addLineToPoint({40, 20});
    path.addLineToPoint({70, 70});
    path.addQuadCurveToPoint({130, 30}, {100, 100});
    shape->setPath(path.cgPath());
    shape->setFillColor(UIColor::clearColor());
    shape->setStrokeColor(UIColor::colorWithRGB24(0x333399));
    shape->setLineWidth(4);
    shape->setLineJoin(CGLineJoin::Round);
    shape->setLineDashPattern({12, 4, 4, 4});
    root->addSublayer(shape);
    auto rect = CAShapeLayer::layer();
    rect->setFrame(CGRectMake(0, 0, 140, 100));
    rect->setPath(UIBezierPath::bezierPathWithRoundedRect(CGRectMake(85, 60, 45, 30), 10).cgPath());
    rect->setFillColor(UIColor::colorWithRGB24(0xFFCC00, 0.5));
    rect->setStrokeColor(UIColor::colorWithRGB24(0xCC0000));
    rect->setLineWidth(2);
    rect->setLineDashPattern({2, 2});
    root->addSublayer(rect);
    return root;
}

CALayerRef NineSlice() {
    // A 24 x 24 pixel button picture at scale 2: a 4-pixel dark frame with a light middle;
    // stretched to 100 x 40 points the frame keeps its width.
    Bitmap bm(24, 24, 0xFF303030u);
    for (int y = 4; y < 20; ++y) {
        for (int x = 4; x < 20; ++x) bm.at(x, y) = 0xFFD0E0F0u;
    }
    bm.at(0, 0) = bm.at(23, 0) = bm.at(0, 23) = bm.at(23, 23) = 0;
    const UIImageRef image =
        UIImage::imageWithBitmap(std::move(bm), 2)->resizableImageWithCapInsets(UIEdgeInsetsMake(3, 3, 3, 3));
    CALayerRef root = Root(120, 60);
    CALayerRef button = CALayer::layer();
    button->setFrame(CGRectMake(10, 10, 100, 40));
    button->setContents(image);
    root->addSublayer(button);
    return root;
}

CALayerRef GroupOpacity() {
    CALayerRef root = Root(120, 80);
    CALayerRef group = CALayer::layer();
    group->setFrame(CGRectMake(0, 0, 120, 80));
    group->setOpacity(0.5);
    group->addSublayer(Box(CGRectMake(10, 10, 60, 60), UIColor::colorWithRGB24(0x0000FF)));
    group->addSublayer(Box(CGRectMake(50, 10, 60, 60), UIColor::colorWithRGB24(0x0000FF)));
    root->addSublayer(group);
    return root;
}

CALayerRef ContentsGravity() {
    const UIImageRef image = Checker(40, 20, 5, 0xFF000000u, 0xFFFFCC00u);
    CALayerRef root = Root(180, 60);
    const CAContentsGravity gravities[] = {CAContentsGravity::ResizeAspect, CAContentsGravity::ResizeAspectFill,
                                           CAContentsGravity::Center, CAContentsGravity::BottomRight};
    for (int i = 0; i < 4; ++i) {
        CALayerRef l = Box(CGRectMake(5 + i * 44, 10, 40, 40), UIColor::colorWithRGB24(0xDDDDDD));
        l->setContents(image);
        l->setContentsGravity(gravities[i]);
        l->setContentsScale(2);
        l->setMasksToBounds(true);
        root->addSublayer(l);
    }
    return root;
}

std::shared_ptr<CATextLayer> Text(const CGRect& frame, const std::string& text, double size) {
    auto t = CATextLayer::layer();
    t->setFrame(frame);
    t->setString(text);
    t->setFontSize(size);
    t->setForegroundColor(UIColor::colorWithRGB24(0x28282D));
    t->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    return t;
}

CALayerRef WrappedText() {
    CALayerRef root = Root(160, 100);
    auto t = Text(CGRectMake(10, 10, 140, 80), "The meeting starts at nine; the whiteboard opens with it.", 14);
    t->setWrapped(true);
    t->setTruncationMode(CATextLayerTruncationMode::End);
    root->addSublayer(t);
    return root;
}

CALayerRef TruncatedText() {
    CALayerRef root = Root(160, 100);
    const CATextLayerTruncationMode modes[] = {CATextLayerTruncationMode::End, CATextLayerTruncationMode::Middle,
                                               CATextLayerTruncationMode::Start};
    for (int i = 0; i < 3; ++i) {
        auto t = Text(CGRectMake(10, 10 + i * 28, 120, 22), "Quarterly planning review, room 4", 14);
        t->setTruncationMode(modes[i]);
        root->addSublayer(t);
    }
    auto centred = Text(CGRectMake(10, 10 + 3 * 28 - 6, 140, 14), "99+", 11.5);
    centred->setFontName("DejaVuSans-Bold");
    centred->setAlignmentMode(CATextLayerAlignmentMode::Center);
    root->addSublayer(centred);
    return root;
}

CALayerRef AttributedText() {
    CALayerRef root = Root(200, 40);
    NSAttributedString s("Hi ", {UIFont::systemFontOfSize(15), UIColor::blackColor(), false, false, nullptr});
    auto face = std::make_shared<NSTextAttachment>();
    face->image = Checker(8, 8, 4, 0xFFFFCC00u, 0xFFCC3300u);
    face->bounds = CGRectMake(0, -4, 17, 17);
    s.append(NSAttributedString::withAttachment(face, {UIFont::systemFontOfSize(15), std::nullopt, false, false, nullptr}));
    s.append(NSAttributedString(" bold", {UIFont::boldSystemFontOfSize(15), UIColor::colorWithRGB24(0x2886FF), false, false, nullptr}));
    s.append(NSAttributedString(" red", {UIFont::systemFontOfSize(15), UIColor::redColor(), true, false, nullptr}));
    s.append(NSAttributedString(" gone", {UIFont::italicSystemFontOfSize(15), std::nullopt, false, true, nullptr}));
    auto t = CATextLayer::layer();
    t->setFrame(CGRectMake(5, 5, 190, 30));
    t->setAttributedString(s);
    t->setForegroundColor(UIColor::blackColor());
    root->addSublayer(t);
    return root;
}

// The drawings of a whiteboard page: an arrow with its head as a sublayer, a highlighter stroke
// at half alpha, an ellipse outline and a filled rounded rectangle.
CALayerRef WhiteboardShapes() {
    CALayerRef root = Root(160, 100);
    auto shaped = [&](const UIBezierPath& path, const UIColor& stroke, const UIColor& fill, double width) {
        auto l = CAShapeLayer::layer();
        l->setFrame(CGRectMake(0, 0, 160, 100));
        l->setPath(path.cgPath());
        l->setStrokeColor(stroke);
        l->setFillColor(fill);
        l->setLineWidth(width);
        return l;
    };
    UIBezierPath line;
    line.moveToPoint({10, 80});
    line.addLineToPoint({70, 20});
    auto arrow = shaped(line, UIColor::redColor(), UIColor::redColor(), 3);
    const double len = std::hypot(60.0, -60.0), dx = 60 / len, dy = -60 / len, l = 4;
    UIBezierPath head;
    head.moveToPoint({70, 20});
    head.addLineToPoint({70 + l * dy, 20 - l * dx});
    head.addLineToPoint({70 + 2 * l * dx, 20 + 2 * l * dy});
    head.addLineToPoint({70 - l * dy, 20 + l * dx});
    head.closePath();
    arrow->addSublayer(shaped(head, UIColor::redColor(), UIColor::redColor(), 3));
    root->addSublayer(arrow);
    UIBezierPath stroke;
    stroke.moveToPoint({20, 30});
    stroke.addCurveToPoint({150, 40}, {60, 0}, {100, 80});
    auto marker = shaped(stroke, UIColor::colorWithRGB24(0x00AA00, 0.5), UIColor::clearColor(), 10);
    marker->setLineJoin(CGLineJoin::Round);
    marker->setLineCap(CGLineCap::Round);
    root->addSublayer(marker);
    root->addSublayer(shaped(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(80, 50, 60, 40)),
                             UIColor::blueColor(), UIColor::clearColor(), 2));
    root->addSublayer(shaped(UIBezierPath::bezierPathWithRoundedRect(CGRectMake(10, 85, 50, 12), 6),
                             UIColor::clearColor(), UIColor::colorWithRGB24(0xFFCC00), 1));
    return root;
}

struct Scene {
    const char* name;
    CALayerRef (*build)();
};

const Scene kScenes[] = {
    {"nested_transforms", NestedTransforms},
    {"rounded_clip_border", [] { return RoundedClipAndBorder(16, true); }},
    {"shadow", Shadow},
    {"gradients", Gradients},
    {"rounded_gradient", RoundedGradient},
    {"dashed_shape", DashedShape},
    {"nine_slice", NineSlice},
    {"group_opacity", GroupOpacity},
    {"contents_gravity", ContentsGravity},
    {"whiteboard_shapes", WhiteboardShapes},
};

// Text: antialiased glyph edges may differ by a few pixels where freetype rounds differently.
const Scene kTextScenes[] = {
    {"wrapped_text", WrappedText},
    {"truncated_text", TruncatedText},
    {"attributed_text", AttributedText},
};

}  // namespace

TEST(GoldenPictures, LayerScenesMatchTheirPictures) {
    for (const Scene& scene : kScenes) {
        const CALayerRef root = scene.build();
        LayerRenderer renderer;  // 2 pixels per point
        const zmtest::GoldenResult r = zmtest::CompareWithGolden(renderer.render(*root), scene.name, kTolerance, 0);
        EXPECT_TRUE(r.matches) << scene.name << ": " << r.message;
    }
}

TEST(GoldenPictures, TextScenesMatchTheirPictures) {
    for (const Scene& scene : kTextScenes) {
        const CALayerRef root = scene.build();
        LayerRenderer renderer;
        const zmtest::GoldenResult r = zmtest::CompareWithGolden(renderer.render(*root), scene.name, 16, 12);
        EXPECT_TRUE(r.matches) << scene.name << ": " << r.message;
    }
}

TEST(GoldenPictures, ACornerOneHalfPointOffOrAMissingClipFails) {
    LayerRenderer renderer;
    const Bitmap good = renderer.render(*RoundedClipAndBorder(16, true));
    const Bitmap wider = renderer.render(*RoundedClipAndBorder(16.5, true));  // one pixel at 2x
    const Bitmap unclipped = renderer.render(*RoundedClipAndBorder(16, false));
    EXPECT_FALSE(zmtest::ComparePictures(wider, good, kTolerance, 0).matches);
    EXPECT_FALSE(zmtest::ComparePictures(unclipped, good, kTolerance, 0).matches);
    EXPECT_TRUE(zmtest::ComparePictures(renderer.render(*RoundedClipAndBorder(16, true)), good, 0, 0).matches);
}

TEST(GoldenPictures, RenderInContextDrawsAnyLayerOfATree) {
    // A card inside a scene, drawn on its own into an image context (a view's snapshot): the
    // same pixels as the card drawn as a root at the same scale.
    const CALayerRef scene = RoundedClipAndBorder(16, true);
    const CALayerRef card = scene->sublayers()[0];
    ImageContext image(card->bounds().size, 2);
    card->renderInContext(image.context());
    LayerRenderer renderer;
    const zmtest::GoldenResult r = zmtest::ComparePictures(image.makeImage()->bitmap(), renderer.render(*card), 0, 0);
    EXPECT_TRUE(r.matches) << r.message;
    // The card keeps its place in the scene: drawing it did not move it.
    EXPECT_EQ(card->superlayer(), scene.get());

    // A layer that no shared pointer holds draws too.
    CALayer plain;
    plain.setBounds(CGRectMake(0, 0, 2, 2));
    plain.setBackgroundColor(UIColor::redColor());
    ImageContext small({2, 2}, 1);
    plain.renderInContext(small.context());
    EXPECT_EQ(small.makeImage()->bitmap().at(1, 1), 0xFFFF0000u);
}

TEST(GoldenPictures, GroupOpacityBlendsTheGroupOnce) {
    // Two overlapping opaque blue squares in a half-transparent group: the overlap is no darker.
    LayerRenderer renderer(1);
    const Bitmap& bm = renderer.render(*GroupOpacity());
    EXPECT_EQ(bm.at(30, 40), bm.at(60, 40));
    EXPECT_EQ(bm.at(60, 40), 0xFF7F7FFFu);
}

TEST(GoldenPictures, OutlinedTextStrokesAroundTheGlyphs) {
    // A watermark's drawing: the outline stroked 2 wide with round joins, then the glyphs filled.
    const PangoTextMeasurer measurer;
    TextStyle style;
    style.font = UIFont::systemFontOfSize(20);
    const TextLayout layout = measurer.layout(NSAttributedString("Wm"), {kUnlimited, kUnlimited}, style);
    const auto covered = [](const Bitmap& bm) {
        int n = 0;
        for (uint32_t p : bm.pixels) n += (p >> 24) > 0x80;
        return n;
    };
    ImageContext filled({60, 30}, 1);
    DrawTextLayout(filled.context(), layout, {5, 2}, style);
    ImageContext outlined({60, 30}, 1);
    outlined.context().setLineWidth(2);
    outlined.context().setLineJoin(CGLineJoin::Round);
    style.color = UIColor::whiteColor();
    DrawTextLayout(outlined.context(), layout, {5, 2}, style, CGTextDrawingMode::Stroke);
    style.color = UIColor::colorWithRGB24(0xADB0B5);
    DrawTextLayout(outlined.context(), layout, {5, 2}, style);
    const Bitmap plain = filled.makeImage()->bitmap(), ring = outlined.makeImage()->bitmap();
    EXPECT_GT(covered(plain), 40);
    EXPECT_GT(covered(ring), covered(plain) + 30);  // the outline reaches past the glyphs
}

TEST(GoldenPictures, EquivalentDescriptionsDrawTheSame) {
    LayerRenderer renderer;
    // A shadow path of the layer's own rounded shape casts the shadow the layer casts.
    const Bitmap implicit = renderer.render(*Shadow());
    const CALayerRef withPath = Shadow();
    const CALayerRef button = withPath->sublayers()[0];
    button->setShadowPath(UIBezierPath::bezierPathWithRoundedRect(button->bounds(), 20).cgPath());
    const zmtest::GoldenResult shadow = zmtest::ComparePictures(renderer.render(*withPath), implicit, kTolerance, 0);
    EXPECT_TRUE(shadow.matches) << shadow.message;

    // contentsCenter (a fraction of the picture) slices as cap insets do: 6 of 24 pixels at
    // contents scale 2 are the 3-point caps.
    const Bitmap capped = renderer.render(*NineSlice());
    const CALayerRef centred = NineSlice();
    const CALayerRef picture = centred->sublayers()[0];
    const UIImage& image = *picture->contents();
    picture->setContents(UIImage::imageWithBitmap(image.bitmap(), 2));
    picture->setContentsScale(2);
    picture->setContentsCenter(CGRectMake(0.25, 0.25, 0.5, 0.5));
    const zmtest::GoldenResult slices = zmtest::ComparePictures(renderer.render(*centred), capped, 0, 0);
    EXPECT_TRUE(slices.matches) << slices.message;
}

// A blur far wider than the picture (a caller's radius, not ours) ends at once and spreads the
// shadow thin over the whole picture rather than counting a window of a billion pixels.
TEST(GoldenPictures, AShadowBlurWiderThanThePictureEnds) {
    for (double blur : {1e9, 1e5}) {
        ImageContext canvas({40, 40}, 2);
        canvas.context().setShadow({0, 0}, blur, UIColor::blackColor());
        canvas.context().setFillColor(UIColor::redColor());
        canvas.context().fillRect(CGRectMake(10, 10, 16, 16));
        const Bitmap bm = canvas.makeImage()->bitmap();
        EXPECT_EQ(bm.at(36, 36), 0xFFFF0000u) << blur;
        EXPECT_LT(bm.at(2, 2) >> 24, 0x80u) << blur;  // thin, never the square's full black
        EXPECT_LT(bm.at(77, 77) >> 24, 0x80u) << blur;
    }
}

TEST(GoldenPictures, ImageContextsCastShadowsOfWhatTheyDraw) {
    // A red square drawn with a shadow 4 points right and down: sharp without blur, soft with.
    for (double blur : {0.0, 6.0}) {
        ImageContext canvas({40, 40}, 2);
        CGContext& ctx = canvas.context();
        ctx.setShadow({4, 4}, blur, UIColor::blackColor());
        ctx.setFillColor(UIColor::redColor());
        ctx.fillRect(CGRectMake(10, 10, 16, 16));
        const Bitmap bm = canvas.makeImage()->bitmap();
        EXPECT_EQ(bm.at(30, 30), 0xFFFF0000u) << blur;              // the square itself, on top
        const uint32_t shadow = bm.at(2 * 28, 2 * 28);               // beyond the square, inside its shadow
        EXPECT_EQ(shadow & 0x00FFFFFFu, 0u) << blur;                 // black
        if (blur == 0) {
            EXPECT_EQ(shadow >> 24, 0xFFu);
            EXPECT_EQ(bm.at(2 * 31, 2 * 31), 0u);                    // past the shadow's edge
        } else {
            EXPECT_GT(shadow >> 24, 0x20u);
            EXPECT_LT(shadow >> 24, 0xFFu);
            EXPECT_GT(bm.at(2 * 31, 2 * 31) >> 24, 0u);              // the blur reaches past it
        }
        EXPECT_EQ(bm.at(2 * 8, 2 * 8), 0u);                          // nothing up and left
    }
    // Without a shadow the context draws as before.
    ImageContext plain({40, 40}, 2);
    plain.context().setShadow({4, 4}, 0, UIColor::blackColor());
    plain.context().clearShadow();
    plain.context().fillRect(CGRectMake(10, 10, 16, 16));
    EXPECT_EQ(plain.makeImage()->bitmap().at(2 * 28, 2 * 28), 0u);
}
