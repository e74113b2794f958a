// The layers of the whiteboard's graphic objects: the shared helpers (dash patterns, smoothed
// strokes, bounding boxes), each drawing operation's layer, the picture read from the whiteboard
// folder, refused input, and one page with every drawable type against a golden picture.
#include "Classes/MeetingInside/DataArea/WhiteBoard/WBGraphicsLayers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/quartz/Renderer.h"
#include "platform/quartz/Text.h"
#include "platform/shell/Presenter.h"
#include "platform/uikit/UIApplication.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace zmplatform;
namespace L = WBGraphicsLayers;

const char* kGuid = "0a0b0c0d,0001,0002,03,04,05,06,07,08,09,0a";
const char* kGuidFolder = "{0a0b0c0d-0001-0002-0304-05060708090a}";

class GraphicsLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DATA_DIR");
        if (old)
            m_oldData = old;
        setenv("ZM_DATA_DIR", m_tmp.str().c_str(), 1);
        UIDeviceProfile::phone().apply();  // 375 x 667 at scale 2
        m_root = m_tmp.path() / "Documents" / "whiteboard";
        fs::create_directories(m_root);
    }
    void TearDown() override {
        if (m_oldData)
            setenv("ZM_DATA_DIR", m_oldData->c_str(), 1);
        else
            unsetenv("ZM_DATA_DIR");
    }
    // A w x h picture written as PNG (or JPEG) to {root}/{folder}/{name}.
    void writePicture(const std::string& folder, const std::string& name, int w, int h, bool jpeg = false) {
        Bitmap bm(w, h, 0xFF3366CCu);
        for (int x = 0; x < w; ++x)
            bm.at(x, h / 2) = 0xFFFFFF00u;
        fs::create_directories(m_root / folder);
        std::ofstream(m_root / folder / name, std::ios::binary) << (jpeg ? EncodeJpeg(bm, 90) : EncodePng(bm));
    }

    zmtest::TempDir m_tmp;
    std::optional<std::string> m_oldData;
    fs::path m_root;
};

template <class T>
std::shared_ptr<T> make(int type, std::vector<std::string> points, uint8_t width = 2,
                        UIColor color = UIColor::redColor()) {
    auto obj = std::make_shared<T>();
    obj->m_obj_type = type;
    obj->m_id = 7;
    obj->m_point = std::move(points);
    obj->m_point_width = width;
    obj->m_point_color = color;
    return obj;
}

std::vector<CGPathElement> elementsOf(const std::shared_ptr<CAShapeLayer>& layer) {
    return layer && layer->path() ? layer->path()->elements() : std::vector<CGPathElement>{};
}

TEST(WBGraphicsHelpers, DashPatternsFollowTheLineStyle) {
    struct Case {
        int64_t style;
        double width;
        std::optional<std::vector<float>> dash;
    } cases[] = {
        {0, 2, std::nullopt},
        {1, 2, std::vector<float>{6, 2}},
        {2, 3, std::vector<float>{3, 3}},
        {3, 2, std::vector<float>{6, 2, 2, 2}},
        {4, 1, std::vector<float>{3, 1, 1, 1, 1, 1}},
        {7, 2, std::vector<float>{}},
        {-1, 2, std::vector<float>{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::strokeStyle(c.style, c.width), c.dash) << "style " << c.style;
}

TEST(WBGraphicsHelpers, SmoothingKeepsShortStrokesAndCurvesInnerPieces) {
    // Three points: the plain polyline.
    const auto three = L::smoothedPath({"{0, 0}", "{5, 5}", "{10, 0}"}).cgPath().elements();
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].type, CGPathElementType::MoveTo);
    EXPECT_EQ(three[2].points[0], (CGPoint{10, 0}));

    // Four points evenly spaced on a line: the inner piece's 8 points lie at 1 + j/9.
    const auto four = L::smoothedPath({"{0, 0}", "{1, 0}", "{2, 0}", "{3, 0}"}).cgPath().elements();
    ASSERT_EQ(four.size(), 12u);  // the move and 11 lines
    EXPECT_EQ(four[0].type, CGPathElementType::MoveTo);
    EXPECT_EQ(four[1].points[0], (CGPoint{1, 0}));
    for (int j = 1; j <= 8; ++j) {
        EXPECT_EQ(four[1 + j].type, CGPathElementType::LineTo);
        EXPECT_NEAR(four[1 + j].points[0].x, 1 + j / 9.0, 1e-6) << j;
        EXPECT_NEAR(four[1 + j].points[0].y, 0, 1e-9) << j;
    }
    EXPECT_EQ(four[10].points[0], (CGPoint{2, 0}));
    EXPECT_EQ(four[11].points[0], (CGPoint{3, 0}));

    // A bend: the curve passes between the inner points and leaves the straight line between them.
    const auto bend = L::smoothedPath({"{0, 0}", "{10, 0}", "{20, 10}", "{20, 20}"}).cgPath().elements();
    ASSERT_EQ(bend.size(), 12u);
    const CGPoint mid = bend[5].points[0];
    EXPECT_GT(mid.x, 10);
    EXPECT_LT(mid.x, 20);
    EXPECT_GT(mid.x - 10, mid.y);  // bowed below the chord from (10, 0) to (20, 10)
}

TEST(WBGraphicsHelpers, BoundingBoxMeasuresAgainstMaximaThatStartAtZero) {
    struct Case {
        std::vector<std::string> points;
        CGRect rect;
    } cases[] = {
        {{"{10, 20}", "{30, 5}"}, {{10, 5}, {20, 15}}},
        {{"{-10, -10}", "{-5, -5}"}, {{-10, -10}, {10, 10}}},
        {{"{4, 4}"}, {{4, 4}, {0, 0}}},
        {{"not a point", "{6, 8}"}, {{0, 0}, {6, 8}}},  // an unreadable text is (0, 0)
    };
    for (const auto& c : cases) {
        const CGRect r = L::rectWithPointsArr(c.points);
        EXPECT_EQ(r.origin, c.rect.origin) << c.points[0];
        EXPECT_EQ(r.size, c.rect.size) << c.points[0];
    }
    const CGRect none = L::rectWithPointsArr({});
    EXPECT_EQ(none.origin, (CGPoint{DBL_MAX, DBL_MAX}));
    EXPECT_LT(none.size.width, 0);
}

TEST(WBGraphicsHelpers, FillModeClearsFillOrStroke) {
    struct Case {
        int64_t mode;
        bool fill, stroke;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {9, true, true}};
    for (const auto& c : cases) {
        auto rect = make<WBRectGraphics>(5, {"{0, 0}", "{10, 10}"});
        rect->m_brush_color = UIColor::blueColor();
        rect->m_fill_mode = c.mode;
        auto layer = L::drawRect(*rect);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->fillColor() == UIColor::blueColor(), c.fill) << c.mode;
        EXPECT_EQ(layer->strokeColor() == UIColor::redColor(), c.stroke) << c.mode;
    }
}

TEST(WBGraphicsLayers, LineFamilyLayersCarryWidthColourDashAndJoin) {
    auto line = make<WBBeeLineGraphics>(1, {"{1, 2}", "{5, 5}", "{9, 8}"}, 3);
    line->m_line_style = 3;
    auto l = L::drawBeeLine(*line);
    ASSERT_TRUE(l);
    const auto e = elementsOf(l);
    ASSERT_EQ(e.size(), 2u);  // first to last point only
    EXPECT_EQ(e[1].points[0], (CGPoint{9, 8}));
    EXPECT_EQ(l->lineWidth(), 3);
    EXPECT_EQ(l->lineDashPattern(), (std::vector<CGFloat>{9, 3, 3, 3}));
    EXPECT_EQ(l->lineJoin(), CGLineJoin::Round);
    EXPECT_EQ(l->fillColor(), UIColor::clearColor());

    auto mask = make<WBMaskPencilGraphics>(4, {"{0, 0}", "{4, 4}"});
    auto m = L::drawMaskPencil(*mask);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->strokeColor(), UIColor(1, 0, 0, 0.5));
    EXPECT_EQ(L::drawPencil(*mask)->strokeColor(), UIColor::redColor());

    auto arrowLine = L::drawArrowLine(*make<WBArrowGraphics>(2, {"{0, 0}", "{10, 0}"}));
    EXPECT_EQ(arrowLine->fillColor(), UIColor::redColor());
    EXPECT_EQ(arrowLine->lineJoin(), CGLineJoin::Miter);
}

TEST(WBGraphicsLayers, ArrowHeadIsATriangleBeyondTheEnd) {
    auto arrow = make<WBArrowGraphics>(2, {"{0, 0}", "{5, 0}", "{10, 0}"}, 4);
    const auto head = elementsOf(L::drawArrow(*arrow));
    ASSERT_EQ(head.size(), 5u);
    EXPECT_EQ(head[0].points[0], (CGPoint{10, 0}));
    EXPECT_EQ(head[1].points[0], (CGPoint{10, -1}));
    EXPECT_EQ(head[2].points[0], (CGPoint{12, 0}));
    EXPECT_EQ(head[3].points[0], (CGPoint{10, 1}));
    EXPECT_EQ(head[4].type, CGPathElementType::CloseSubpath);

    // The canvas's arrow: the line with the head as its sublayer.
    auto whole = L::layerForObject(*arrow);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->sublayers().size(), 1u);

    // No length, no head.
    auto dot = L::drawArrow(*make<WBArrowGraphics>(2, {"{3, 3}", "{3, 3}"}));
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->path());
}

TEST_F(GraphicsLayersTest, TextSizeAndFaceComeFromTheComponentFont) {
    struct Case {
        int32_t height, weight;
        bool italic;
        double size;
        UIFont font;
    } cases[] = {
        {-16, 400, false, 12, UIFont::systemFontOfSize(12)},
        {32, 700, false, 24, UIFont::boldSystemFontOfSize(24)},
        {16, 700, true, 12, UIFont::italicSystemFontOfSize(12)},  // italic wins over bold
        {16, 400, true, 12, UIFont::italicSystemFontOfSize(12)},
    };
    for (const auto& c : cases) {
        auto text = make<WBTextGraphics>(8, {"{10, 20}", "{110, 60}"});
        text->m_text = "hello";
        text->m_text_color = UIColor::greenColor();
        text->fontHeight = c.height;
        text->fontWeight = c.weight;
        text->fontItalic = c.italic;
        auto layer = L::drawText(*text);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->fontSize(), c.size) << c.height;
        EXPECT_EQ(layer->fontName(), c.font.fontName()) << c.weight << c.italic;
        EXPECT_EQ(layer->frame(), (CGRect{{10, 20}, {100, 40}}));
        EXPECT_EQ(layer->string(), "hello");
        EXPECT_EQ(layer->foregroundColor(), UIColor::greenColor());
        EXPECT_TRUE(layer->isWrapped());
        EXPECT_EQ(layer->contentsScale(), 2);
    }
}

TEST_F(GraphicsLayersTest, PictureIsShrunkToTwiceItsFrameOnScreen) {
    struct Case {
        const char* name;
        int w, h;
        bool jpeg;
        std::vector<std::string> points;
        int pw, ph;  // pixels the layer holds
    } cases[] = {
        {"wide.png", 2000, 1000, false, {"{0, 0}", "{100, 50}"}, 200, 100},
        {"tall.jpg", 300, 900, true, {"{0, 0}", "{100, 100}"}, 133, 400},
        {"small.png", 120, 80, false, {"{0, 0}", "{100, 50}"}, 120, 80},
        // The screen's larger side (667 x 2 pixels) caps a large frame.
        {"large.png", 3000, 1500, false, {"{0, 0}", "{2000, 1000}"}, 1334, 667},
    };
    for (const auto& c : cases) {
        writePicture(kGuidFolder, c.name, c.w, c.h, c.jpeg);
        auto pic = make<WBPictureGraphics>(10, c.points);
        pic->m_file_guid = kGuid;
        pic->m_file_name = c.name;
        auto layer = L::drawPicture(*pic);
        ASSERT_TRUE(layer);
        ASSERT_TRUE(layer->contents()) << c.name;
        EXPECT_EQ(layer->contents()->pixelWidth(), c.pw) << c.name;
        EXPECT_EQ(layer->contents()->pixelHeight(), c.ph) << c.name;
        EXPECT_EQ(layer->frame(), L::rectWithPointsArr(c.points));
        EXPECT_EQ(layer->contentsGravity(), CAContentsGravity::Resize);
    }
}

TEST_F(GraphicsLayersTest, PictureThatCannotBeReadGivesAnEmptyFramedLayer) {
    // A picture outside the whiteboard folder that a hostile name would reach.
    writePicture("..", "outside.png", 20, 20);
    writePicture(kGuidFolder, "broken.png", 1, 1);
    std::ofstream(m_root / kGuidFolder / "broken.png", std::ios::binary) << "not a picture";
    struct Case {
        std::string guid, name;
    } cases[] = {
        {kGuid, "missing.png"},
        {kGuid, "broken.png"},
        {kGuid, "../../outside.png"},
        {"..,..,..,..,..,..,..,..,..,..,..", "outside.png"},
        {"a/b,c,d,e,f,g,h,i,j,k,l", "x.png"},
        {kGuid, ""},
        {"1,2,3", "x.png"},  // fewer than 11 fields: no folder
    };
    for (const auto& c : cases) {
        auto pic = make<WBPictureGraphics>(10, {"{5, 5}", "{25, 15}"});
        pic->m_file_guid = c.guid;
        pic->m_file_name = c.name;
        auto layer = L::drawPicture(*pic);
        ASSERT_TRUE(layer) << c.name;
        EXPECT_FALSE(layer->contents()) << c.guid << " " << c.name;
        EXPECT_EQ(layer->frame(), (CGRect{{5, 5}, {20, 10}}));
    }
}

TEST(WBGraphicsLayers, TypesWithoutADrawingAndBadInputGiveNoLayer) {
    EXPECT_FALSE(L::layerForObject(*make<WBHandGraphics>(9, {"{0, 0}", "{4, 4}"})));
    EXPECT_FALSE(L::layerForObject(*make<WBPointGraphics>(11, {"{0, 0}", "{4, 4}"})));
    EXPECT_FALSE(L::layerForObject(*make<WBLineGraphics>(12, {"{0, 0}", "{4, 4}"})));
    EXPECT_FALSE(L::layerForObject(*make<WBPlaneGraphics>(13, {"{0, 0}", "{4, 4}"})));
    EXPECT_FALSE(L::layerForObject(*make<WBRectGraphics>(0, {"{0, 0}", "{4, 4}"})));
    // A record whose class does not fit its type.
    EXPECT_FALSE(L::layerForObject(*make<WBHandGraphics>(8, {"{0, 0}", "{4, 4}"})));

    const std::vector<std::vector<std::string>> bad = {
        {},
        {"{inf, 0}", "{4, 4}"},
        {"{0, 0}", "{4, -1e300}"},
        {"{2000000, 0}", "{4, 4}"},
    };
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8}) {
        for (const auto& pts : bad) {
            std::shared_ptr<WBGraphicsObj> obj;
            if (type == 8)
                obj = make<WBTextGraphics>(type, pts);
            else if (type >= 5)
                obj = make<WBRectGraphics>(type, pts);
            else
                obj = make<WBLineGraphics>(type, pts);
            EXPECT_FALSE(L::layerForObject(*obj)) << type << " " << pts.size();
        }
    }
    auto pic = make<WBPictureGraphics>(10, {});
    EXPECT_FALSE(L::layerForObject(*pic));
}

TEST_F(GraphicsLayersTest, PageWithEveryDrawableTypeMatchesItsGolden) {
    writePicture(kGuidFolder, "pic.jpg", 64, 48, true);
    std::vector<std::shared_ptr<WBGraphicsObj>> page;
    page.push_back(make<WBBeeLineGraphics>(1, {"{10, 10}", "{90, 30}"}, 3, UIColor::blackColor()));
    auto arrow = make<WBArrowGraphics>(2, {"{10, 50}", "{90, 50}"}, 2, UIColor::blueColor());
    arrow->m_line_style = 1;
    page.push_back(arrow);
    page.push_back(make<WBPencilGraphics>(3, {"{110, 10}", "{130, 40}", "{150, 15}", "{170, 40}", "{190, 10}"}, 3,
                                          UIColor::redColor()));
    page.push_back(make<WBMaskPencilGraphics>(4, {"{110, 50}", "{150, 60}", "{190, 50}"}, 10, UIColor::greenColor()));
    auto rect = make<WBRectGraphics>(5, {"{10, 80}", "{60, 120}"}, 2, UIColor::blackColor());
    rect->m_fill_mode = 1;
    rect->m_brush_color = UIColor(1, 0.8, 0, 1);
    page.push_back(rect);
    auto round = make<WBRoundRectGraphics>(6, {"{70, 80}", "{130, 120}"}, 2, UIColor::blueColor());
    round->m_line_style = 2;
    page.push_back(round);
    auto ellipse = make<WBEllipseGraphics>(7, {"{140, 80}", "{190, 120}"}, 2, UIColor::redColor());
    ellipse->m_fill_mode = 2;
    ellipse->m_brush_color = UIColor(0.5, 0, 0.5, 1);
    page.push_back(ellipse);
    auto text = make<WBTextGraphics>(8, {"{10, 130}", "{120, 170}"});
    text->m_text = "Whiteboard";
    text->m_text_color = UIColor::blackColor();
    text->fontHeight = -21;
    text->fontWeight = 700;
    page.push_back(text);
    auto pic = make<WBPictureGraphics>(10, {"{130, 130}", "{190, 175}"});
    pic->m_file_guid = kGuid;
    pic->m_file_name = "pic.jpg";
    page.push_back(pic);

    auto root = CALayer::layer();
    root->setBounds({{0, 0}, {200, 180}});
    root->setBackgroundColor(UIColor::whiteColor());
    for (const auto& obj : page) {
        auto layer = L::layerForObject(*obj);
        ASSERT_TRUE(layer) << obj->m_obj_type;
        root->addSublayer(layer);
    }
    const UIImageRef picture = RenderLayerImage(*root, 2);
    ASSERT_TRUE(picture);
    const std::string folder = ZM_DATAAREA_GOLDEN_DIR;
    const char* update = std::getenv("ZM_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::string why;
        ASSERT_TRUE(WriteSnapshot(picture->bitmap(), folder, "whiteboard_page", &why)) << why;
        return;
    }
    std::string why;
    EXPECT_TRUE(MatchesGoldenPicture(picture->bitmap(), folder + "/whiteboard_page.png", 0.01, &why)) << why;
}

}  // namespace
