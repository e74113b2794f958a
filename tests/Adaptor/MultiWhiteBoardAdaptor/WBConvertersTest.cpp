// The whiteboard converters on their own: colours both ways, point texts from outside, and
// strokes of many points through both directions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"
#include "RecordingWBDelegate.h"

namespace {

namespace mwb = multiwhiteboard;
using wbtest::ColorText;

TEST(WBConverters, ColoursSwapTheirByteOrderBetweenCoreAndApp) {
    struct Row {
        uint32_t core;
        std::string app;
    };
    for (const Row& r : {Row{0x000000FF, "(255,0,0,255)"}, Row{0x0000FF00, "(0,255,0,255)"},
                         Row{0x00FF0000, "(0,0,255,255)"}, Row{0xAA123456, "(86,52,18,255)"}}) {
        SCOPED_TRACE(r.app);
        EXPECT_EQ(r.app, ColorText(wbconvert::ColorFromColorRef(r.core)));
        EXPECT_EQ(r.core & 0x00FFFFFF, wbconvert::ColorRefFromColor(wbconvert::ColorFromColorRef(r.core)));
    }
    EXPECT_EQ(0x00FF0000u, wbconvert::ColorRefFromColor(zmplatform::UIColor::blueColor()));
}

TEST(WBConverters, PointTextsFromOutsideBecomeBoundedCorePoints) {
    struct Row {
        std::string text;
        tagPOINT point;
    };
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const std::vector<Row> rows = {
        {"{10.7, 20.2}", {10, 20}},
        {"{-10.7, -0.5}", {-10, 0}},
        {"", {0, 0}},
        {"garbage", {0, 0}},
        {"{nan, inf}", {0, hi}},
        {"{1e300, -1e300}", {hi, lo}},
        {"{2147483647.9, -2147483648.9}", {hi, lo}},
        {"{3", {3, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.point, wbconvert::CorePointFromText(r.text));
    }
}

TEST(WBConverters, ALongStrokeKeepsEveryPointInOrderBothWays) {
    mwb::WBPencilGraphics stroke;
    for (int32_t i = 0; i < 200000; ++i) stroke.m_point.push_back({i, -i});
    const auto record = wbconvert::RecordFromGraphicsObj(&stroke);
    const auto* pencil = dynamic_cast<const WBPencilGraphics*>(record.get());
    ASSERT_NE(nullptr, pencil);
    ASSERT_EQ(stroke.m_point.size(), pencil->m_point.size());
    EXPECT_EQ("{199999, -199999}", pencil->m_point.back());
    mwb::WBLineGraphics back;
    wbconvert::FillCoreObjectFromRecord(*record, &back);
    EXPECT_EQ(stroke.m_point, back.m_point);
    EXPECT_EQ(mwb::WB_OBJ_PENCIL, back.m_obj_type);
}

TEST(WBConverters, CoreObjectsGiveOnlyTheFieldsTheyHave) {
    // Objects whose class does not match their type number (as any object from a peer may).
    mwb::WBGraphicsObj bare;
    bare.m_obj_type = mwb::WB_OBJ_TEXT;
    mwb::WBPointGraphics point;
    point.m_obj_type = mwb::WB_OBJ_PICTURE;
    point.m_point = {{1, 1}};
    mwb::WBPlaneGraphics plane;
    plane.m_obj_type = mwb::WB_OBJ_HAND;
    plane.m_point = {{2, 2}};
    for (const mwb::WBGraphicsObj* obj : {static_cast<const mwb::WBGraphicsObj*>(&bare),
                                          static_cast<const mwb::WBGraphicsObj*>(&point),
                                          static_cast<const mwb::WBGraphicsObj*>(&plane)}) {
        const auto record = wbconvert::RecordFromGraphicsObj(obj);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(obj->m_obj_type, record->m_obj_type);
        EXPECT_EQ(obj->m_id, record->m_id);
    }
    EXPECT_NE(nullptr, dynamic_cast<const WBTextGraphics*>(wbconvert::RecordFromGraphicsObj(&bare).get()));
    const auto pic = wbconvert::RecordFromGraphicsObj(&point);
    ASSERT_NE(nullptr, dynamic_cast<const WBPictureGraphics*>(pic.get()));
    EXPECT_EQ(std::vector<std::string>{"{1, 1}"}, dynamic_cast<const WBPictureGraphics&>(*pic).m_point);
    EXPECT_TRUE(dynamic_cast<const WBPictureGraphics&>(*pic).m_file_guid.empty());
    for (int32_t type : {0, 14, -1, 1000}) {
        bare.m_obj_type = static_cast<mwb::WBObjectType>(type);
        EXPECT_EQ(nullptr, wbconvert::RecordFromGraphicsObj(&bare)) << type;
    }
    EXPECT_EQ(nullptr, wbconvert::RecordFromGraphicsObj(nullptr));
}

}  // namespace
