#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <vector>

#include "meetingcore/records/MeetingWndState.h"

namespace {
std::list<uint8_t> Ids(std::initializer_list<uint8_t> ids) { return std::list<uint8_t>(ids); }
}  // namespace

TEST(MeetingWndState, NewRecordHoldsTheDefaultLayout) {
    MeetingWndState s;
    EXPECT_EQ(s.screenID, 0);
    EXPECT_EQ(s.layoutMode, 1);
    EXPECT_EQ(s.fullArea.style, 0);
    EXPECT_EQ(s.fullArea.userData, 0);
    EXPECT_TRUE(s.fullArea.idSet.empty());
    EXPECT_EQ(s.tabArea.AreaDataid, 1);
    EXPECT_EQ(s.tabArea.screenID, 0);
    EXPECT_EQ(s.tabArea.style, 1);
    EXPECT_EQ(s.tabArea.userData, 0);
    EXPECT_EQ(s.splitArea.AreaDataid, 2);
    EXPECT_EQ(s.splitArea.style, 2);
    EXPECT_EQ(s.splitArea.userData, 4);
    EXPECT_TRUE(s.tabArea.dataBlockList.empty());
    EXPECT_TRUE(s.splitArea.dataBlockList.empty());
    EXPECT_EQ(s.fullDataBlock.dataType, 6);
    EXPECT_EQ(s.fullDataBlock.pos, 0);
    EXPECT_EQ(s.fullDataBlock.dataID, 0u);
    MeetingWndState::DataBlock b;
    EXPECT_EQ(b.pos, 0);
    EXPECT_EQ(b.dataType, 0);
    EXPECT_EQ(b.userData, 0u);
}

TEST(MeetingWndState, FormatFullTypeTable) {
    const struct {
        int32_t mode, full;
        int32_t layout, style;
        std::list<uint8_t> ids;
    } cases[] = {
        {1, 1, 1, 0, Ids({1, 2})}, {3, 1, 3, 0, Ids({2})},    {2, 1, 2, 0, Ids({1})},    {7, 1, 7, 0, Ids({1})},
        {1, 2, 2, 0, Ids({1})},    {1, 3, 3, 0, Ids({2})},    {2, 4, 1, 3, Ids({1, 2})}, {3, 5, 1, 0, Ids({1, 2})},
        {3, 0, 1, 0, Ids({})},     {3, 6, 1, 0, Ids({})},     {3, -1, 1, 0, Ids({})},
    };
    for (const auto& c : cases) {
        MeetingWndState s;
        s.FormatFullType(c.mode, c.full);
        EXPECT_EQ(s.layoutMode, c.layout) << c.mode << "," << c.full;
        EXPECT_EQ(s.fullArea.style, c.style) << c.mode << "," << c.full;
        EXPECT_EQ(s.fullArea.idSet, c.ids) << c.mode << "," << c.full;
        EXPECT_EQ(s.splitArea.userData, 4);
    }
}

TEST(MeetingWndState, FormatFullTypeUsesCurrentAreaIdsAndAppends) {
    MeetingWndState s;
    s.tabArea.AreaDataid = 5;
    s.splitArea.AreaDataid = 6;
    s.fullArea.style = 9;
    s.fullArea.idSet = Ids({1});
    s.FormatFullType(1, 4);
    EXPECT_EQ(s.fullArea.idSet, Ids({1, 5, 6}));
    EXPECT_EQ(s.fullArea.style, 3);

    // An unknown full type leaves everything as it was.
    s.layoutMode = 2;
    s.FormatFullType(3, 0);
    EXPECT_EQ(s.layoutMode, 2);
    EXPECT_EQ(s.fullArea.style, 3);
    EXPECT_EQ(s.fullArea.idSet.size(), 3u);
}

TEST(MeetingWndState, GetFullTypeTable) {
    const struct {
        std::list<uint8_t> ids;
        int32_t layout;
        int32_t splitUserData;
    } cases[] = {
        {Ids({}), 9, 4},     // unchanged
        {Ids({1, 2}), 1, 3}, {Ids({2, 2}), 1, 3}, {Ids({1}), 2, 3},
        {Ids({2}), 3, 4},    {Ids({7}), 1, 4},    {Ids({1, 2, 1}), 1, 4},
    };
    for (const auto& c : cases) {
        MeetingWndState s;
        s.layoutMode = 9;
        s.fullArea.idSet = c.ids;
        s.GetFullType();
        EXPECT_EQ(s.layoutMode, c.layout) << c.ids.size();
        EXPECT_EQ(s.splitArea.userData, c.splitUserData) << c.ids.size();
    }
}

TEST(MeetingWndState, RoundTripsBetweenTheTwoDescriptions) {
    const struct {
        int32_t mode, full, layout;
    } cases[] = {{3, 1, 3}, {1, 1, 1}, {2, 1, 2}, {1, 2, 2}, {1, 3, 3}, {1, 4, 1}, {1, 5, 1}};
    for (const auto& c : cases) {
        MeetingWndState s;
        s.FormatFullType(c.mode, c.full);
        s.layoutMode = 0;
        s.GetFullType();
        EXPECT_EQ(s.layoutMode, c.layout) << c.mode << "," << c.full;
    }
}

TEST(MeetingWndState, BlocksSortStablyByPosition) {
    std::vector<MeetingWndState::DataBlock> blocks(5);
    const uint8_t pos[] = {3, 1, 200, 1, 0};
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].pos = pos[i];
        blocks[i].dataID = static_cast<uint32_t>(i);
    }
    std::stable_sort(blocks.begin(), blocks.end(), CompareBlockPos);
    std::vector<uint32_t> order;
    for (const auto& b : blocks) order.push_back(b.dataID);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 1, 3, 0, 2}));
    EXPECT_FALSE(CompareBlockPos(blocks[1], blocks[2]));
}
