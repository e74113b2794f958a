#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framecore/base/WGuid.h"
#include "framecore/base/WTime.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "tests/multiwhiteboard/WBTestObjects.h"

using namespace multiwhiteboard;

namespace {

using wbtest::ObjPtr;

TEST(WBGraphicsObj, AllocByTypeGivesTheClassOfTheTypeWithItsDefaults) {
    for (int type = -1; type <= 14; type++) {
        ObjPtr obj(WBDataHelper::AllocWBGraphicsObj(type));
        if (type < 1 || type > 10) {
            EXPECT_EQ(obj, nullptr) << type;
            continue;
        }
        ASSERT_NE(obj, nullptr) << type;
        EXPECT_EQ(obj->m_obj_type, type);
        auto* point = dynamic_cast<WBPointGraphics*>(obj.get());
        ASSERT_NE(point, nullptr);
        EXPECT_TRUE(point->m_point.empty());
        EXPECT_EQ(point->m_point_width, 8);
        EXPECT_EQ(point->m_point_color, 0xFF00u);
        if (auto* plane = dynamic_cast<WBPlaneGraphics*>(obj.get())) {
            EXPECT_TRUE(type >= 5 && type != 9) << type;
            EXPECT_EQ(plane->m_brush_color, 0xFF00u);
            EXPECT_EQ(plane->m_fill_mode, 0);
            EXPECT_EQ(plane->m_brush_style, 0);
        }
        EXPECT_EQ(dynamic_cast<WBLineGraphics*>(obj.get()) == nullptr, type == 9) << type;
    }
}

TEST(WBGraphicsObj, TextStartsWithTheDefaultFontAndPictureWithAFreshGuid) {
    ObjPtr text(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_TEXT));
    auto* t = static_cast<WBTextGraphics*>(text.get());
    EXPECT_EQ(t->m_text_color, 0u);
    EXPECT_EQ(t->m_font.lfHeight, -24);
    EXPECT_EQ(t->m_font.lfWeight, 400);
    EXPECT_EQ(t->m_font.lfPitchAndFamily, 0x30);
    EXPECT_STREQ(t->m_font.lfFaceName, "\xE5\xAE\x8B\xE4\xBD\x93");
    EXPECT_EQ(t->m_font.lfFaceName[31], 0);

    ObjPtr a(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PICTURE)), b(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PICTURE));
    const _GUID zero{};
    EXPECT_NE(static_cast<WBPictureGraphics*>(a.get())->m_file_guid, zero);
    EXPECT_NE(static_cast<WBPictureGraphics*>(a.get())->m_file_guid, static_cast<WBPictureGraphics*>(b.get())->m_file_guid);
    // Made directly, a picture has no file yet.
    WBPictureGraphics direct;
    EXPECT_EQ(direct.m_file_guid, zero);
}

TEST(WBGraphicsObj, IdsComeFromTheTickAndACounter) {
    WBASELIB::TestClock::Install(true);
    WBPencilGraphics a, b;
    WBASELIB::TestClock::Advance(1);
    WBRectGraphics c;
    const uint32_t tick = WBASELIB::GetTickCount();
    WBASELIB::TestClock::Uninstall();
    EXPECT_EQ(b.m_id - a.m_id, 1u);
    // One millisecond later: the tick's step of 1 << 16, plus the counter's 1.
    EXPECT_EQ(c.m_id - b.m_id, (1u << 16) + 1u);
    // The counter part of c's id is what is left after the tick and the base.
    const uint32_t counter = c.m_id - (tick << 16) - 655360000u;
    EXPECT_GE(counter, 2048u);
}

TEST(WBGraphicsObj, OutlineOrdersTheCornersAndTruncatesTheMiddles) {
    struct Case {
        tagRECT rect;
        tagPOINT expected[8];
    } cases[] = {
        {{10, 40, 0, 0}, {{0, 0}, {5, 0}, {10, 0}, {10, 20}, {10, 40}, {5, 40}, {0, 40}, {0, 20}}},
        {{0, 0, 10, 40}, {{0, 0}, {5, 0}, {10, 0}, {10, 20}, {10, 40}, {5, 40}, {0, 40}, {0, 20}}},
        {{-3, -3, 0, 0}, {{-3, -3}, {-2, -3}, {0, -3}, {0, -2}, {0, 0}, {-2, 0}, {-3, 0}, {-3, -2}}},
        // Corners far apart: the middle does not overflow.
        {{INT32_MIN, 0, INT32_MAX, 2}, {{INT32_MIN, 0}, {-1, 0}, {INT32_MAX, 0}, {INT32_MAX, 1}, {INT32_MAX, 2},
                                        {-1, 2}, {INT32_MIN, 2}, {INT32_MIN, 1}}},
    };
    for (const Case& c : cases) {
        WBRectGraphics rect;
        rect.m_point = {{1, 1}};
        ASSERT_TRUE(WBDataHelper::MakeRectToPointObj(&rect, c.rect));
        ASSERT_EQ(rect.m_point.size(), 8u);
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(rect.m_point[i], c.expected[i]) << "point " << i << " of " << c.rect.left << "," << c.rect.top;
        }
    }
    EXPECT_FALSE(WBDataHelper::MakeRectToPointObj(nullptr, tagRECT{}));
}

TEST(WBGraphicsObj, DeepCopyCarriesEverythingOfTheDestinationsClass) {
    WBPencilGraphics src, dst;
    src.m_point = {{1, 2}, {3, 4}};
    src.m_point_width = 3;
    src.m_point_color = 0x123456;
    src.m_line_style = 2;
    ASSERT_EQ(WBDataHelper::AutoDeepCopy(&dst, &src), &dst);
    EXPECT_EQ(dst.m_id, src.m_id);
    EXPECT_EQ(dst.m_point, src.m_point);
    EXPECT_EQ(dst.m_point_width, 3);
    EXPECT_EQ(dst.m_point_color, 0x123456u);
    EXPECT_EQ(dst.m_line_style, 2);

    WBTextGraphics text, textCopy;
    text.m_text = "hello";
    text.m_text_color = 7;
    text.m_font.lfWeight = 700;
    text.m_brush_style = 4;
    ASSERT_EQ(WBDataHelper::AutoDeepCopy(&textCopy, &text), &textCopy);
    EXPECT_EQ(textCopy.m_text, "hello");
    EXPECT_EQ(textCopy.m_text_color, 7u);
    EXPECT_EQ(textCopy.m_font.lfWeight, 700);
    EXPECT_EQ(textCopy.m_brush_style, 4);

    WBPictureGraphics pic, picCopy;
    pic.m_file_name = "a.png";
    pic.m_file_stream_pos = 5;
    pic.m_file_stream_length = 9;
    pic.m_file_guid.Data1 = 77;
    ASSERT_EQ(WBDataHelper::AutoDeepCopy(&picCopy, &pic), &picCopy);
    EXPECT_EQ(picCopy.m_file_name, "a.png");
    EXPECT_EQ(picCopy.m_file_stream_pos, 5u);
    EXPECT_EQ(picCopy.m_file_stream_length, 9u);
    EXPECT_EQ(picCopy.m_file_guid.Data1, 77u);

    // A source of a class the destination's type does not share: nothing copied.
    WBHandGraphics hand;
    WBRectGraphics rect;
    const uint32_t rectId = rect.m_id;
    EXPECT_EQ(WBDataHelper::AutoDeepCopy(&rect, &hand), nullptr);
    EXPECT_EQ(rect.m_id, rectId);
    EXPECT_EQ(WBDataHelper::AutoDeepCopy(nullptr, &hand), nullptr);
    // Copying an object onto itself keeps its points.
    ASSERT_EQ(WBDataHelper::AutoDeepCopy(&src, &src), &src);
    EXPECT_EQ(src.m_point.size(), 2u);
}

TEST(WBGraphicsObj, LongOrPathLikePictureNamesAreStoredAsBareFileNames) {
    WBPictureGraphics pic;
    WBASELIB::CoCreateGuid(&pic.m_file_guid);
    char guid[40] = {};
    WBASELIB::StringFromGUID2(pic.m_file_guid, guid, sizeof guid);
    const std::string g(guid);
    const std::string longName = std::string(296, 'x') + ".png";
    const std::string longNoDot(300, 'y');
    // The replacement must itself be a usable file name: a long extension is cut, at a
    // character boundary, so that the whole stays below 256 bytes.
    const std::string longExt = "a." + std::string(300, 'e');
    const std::string longWideExt = "a." + std::string(1, 'e') + [] {
        std::string s;
        for (int i = 0; i < 150; i++) s += "\xC3\xA9";
        return s;
    }();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"photo.png", "photo.png"},
        {std::string(255, 'z'), std::string(255, 'z')},
        {longName, g + ".png"},
        {longNoDot, g},
        {longExt, g + "." + std::string(255 - g.size() - 1, 'e')},
        {longWideExt, g + longWideExt.substr(1, 255 - g.size() - (255 - g.size()) % 2)},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/abs/x.jpg", "x.jpg"},
        {"..", g},
        {"a/", g},
        {"", ""},
    };
    for (const Case& c : cases) {
        pic.m_file_name = "before";
        WBDataHelper::AdjustFileName(c.in.c_str(), &pic);
        EXPECT_EQ(pic.m_file_name, c.out) << c.in;
    }
}

TEST(WBGraphicsObj, ReleasingAPageFreesItsObjectsAndBackground) {
    // Under the address sanitizer a leak or double free here fails the run.
    auto* page = new WBPageData;
    page->m_bg = new WBPictureGraphics;
    page->m_graphicsobj_list.push_back(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_TEXT));
    page->m_graphicsobj_list.push_back(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PENCIL));
    WBDataHelper::ReleaseWBPageData(page);
    WBDataHelper::ReleaseWBPageData(nullptr);
    WBDataHelper::FreeWBGraphicsObj(nullptr);
}

}  // namespace
