#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/records/WndStateRecords.h"

namespace {

std::shared_ptr<DataBlockObj> Block(uint8_t pos, int32_t type, uint64_t id, uint32_t user) {
    auto block = std::make_shared<DataBlockObj>();
    block->pos = pos;
    block->dataType = type;
    block->dataID = id;
    block->userData = user;
    return block;
}

// A layout unlike a new one in every scalar, with two blocks in the tab area.
void Arrange(RoomWndStateObj& s) {
    s.screenID = 1;
    s.layoutMode = 3;
    s.fullArea->style = 2;
    s.fullArea->userData = 5;
    s.fullArea->idSet = {2, 1};
    s.tabArea->screenID = 1;
    s.tabArea->userData = 8;
    s.tabArea->dataBlockList = {Block(0, 1, 100, 0), Block(1, 2, 200, 3)};
    s.splitArea->style = 4;
    s.fullDataBlock->dataID = 300;
}

}  // namespace

TEST(WndState, BlocksInAnAreaCompareByIdentityAndCopySharesThem) {
    AreaDataObj a, b;
    a.AreaDataid = b.AreaDataid = 1;
    a.style = b.style = 3;
    a.dataBlockList = {Block(0, 1, 100, 0)};
    b.dataBlockList = {Block(0, 1, 100, 0)};
    ASSERT_TRUE(a.dataBlockList[0]->isEqualTo(b.dataBlockList[0].get()));
    EXPECT_FALSE(a.isEqualTo(&b));  // equal values, other objects

    b.copy(&a);
    EXPECT_TRUE(b.isEqualTo(&a));
    EXPECT_EQ(a.dataBlockList[0], b.dataBlockList[0]);
    // b holds a list of its own: adding to a's leaves b's.
    a.dataBlockList.push_back(Block(1, 1, 101, 0));
    EXPECT_EQ(1u, b.dataBlockList.size());
    EXPECT_FALSE(b.isEqualTo(&a));

    // Each scalar counts.
    struct Case {
        const char* name;
        void (*change)(AreaDataObj&);
    };
    const Case cases[] = {
        {"AreaDataid", [](AreaDataObj& x) { x.AreaDataid = 2; }},
        {"screenID", [](AreaDataObj& x) { x.screenID = 1; }},
        {"style", [](AreaDataObj& x) { x.style = 4; }},
        {"userData", [](AreaDataObj& x) { x.userData = 4; }},
        {"block order", [](AreaDataObj& x) { std::swap(x.dataBlockList[0], x.dataBlockList[1]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaDataObj x, y;
        x.dataBlockList = {Block(0, 1, 1, 0), Block(1, 1, 2, 0)};
        y.copy(&x);
        ASSERT_TRUE(y.isEqualTo(&x));
        c.change(y);
        EXPECT_FALSE(y.isEqualTo(&x));
        EXPECT_FALSE(x.isEqualTo(&y));
    }
}

TEST(WndState, ScalarPartsCompareByValue) {
    DataBlockObj d1, d2;
    d2.copy(&d1);
    EXPECT_TRUE(d1.isEqualTo(&d2));
    for (auto change : {+[](DataBlockObj& d) { d.pos = 1; }, +[](DataBlockObj& d) { d.dataType = 1; },
                        +[](DataBlockObj& d) { d.dataID = 1ull << 40; }, +[](DataBlockObj& d) { d.userData = 1; }}) {
        DataBlockObj changed;
        change(changed);
        EXPECT_FALSE(changed.isEqualTo(&d1));
        d2.copy(&changed);
        EXPECT_TRUE(d2.isEqualTo(&changed));
    }

    FullAreaObj f1, f2;
    f1.idSet = {1, 2};
    f2.idSet = {2, 1};
    EXPECT_FALSE(f1.isEqualTo(&f2));  // order counts
    f2.idSet = {1, 2};
    EXPECT_TRUE(f1.isEqualTo(&f2));  // numbers compare by value
    f2.userData = 1;
    EXPECT_FALSE(f1.isEqualTo(&f2));
    f1.copy(&f2);
    EXPECT_TRUE(f1.isEqualTo(&f2));
    f2.idSet.push_back(3);
    EXPECT_EQ(2u, f1.idSet.size());
}

TEST(WndState, NewCopyOfAnAreaHasItsOwnListAndSharesTheBlocks) {
    AreaDataObj empty;
    empty.AreaDataid = 2;
    empty.screenID = 1;
    empty.style = 5;
    empty.userData = 6;
    std::shared_ptr<AreaDataObj> copy = AreaDataObj::newCopy(&empty);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqualTo(&empty));
    copy->dataBlockList.push_back(Block(0, 1, 1, 0));
    EXPECT_TRUE(empty.dataBlockList.empty());

    AreaDataObj full;
    full.dataBlockList = {Block(0, 1, 1, 0), Block(1, 2, 2, 0)};
    copy = AreaDataObj::newCopy(&full);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqualTo(&full));
    EXPECT_EQ(full.dataBlockList, copy->dataBlockList);  // the same block objects
    copy->dataBlockList.pop_back();
    EXPECT_EQ(2u, full.dataBlockList.size());
}

TEST(WndState, CopyOfAStateKeepsTheReceiversPartObjects) {
    RoomWndStateObj received, kept;
    Arrange(received);
    EXPECT_TRUE(RoomWndStateObj().isEqualTo(&kept));  // two new states are equal
    EXPECT_FALSE(kept.isEqualTo(&received));

    const std::vector<const void*> parts = {kept.fullArea.get(), kept.tabArea.get(), kept.splitArea.get(),
                                            kept.fullDataBlock.get()};
    kept.copy(&received);
    EXPECT_TRUE(kept.isEqualTo(&received));
    EXPECT_TRUE(received.isEqualTo(&kept));
    EXPECT_EQ(parts, (std::vector<const void*>{kept.fullArea.get(), kept.tabArea.get(), kept.splitArea.get(),
                                                kept.fullDataBlock.get()}));
    EXPECT_EQ(received.tabArea->dataBlockList, kept.tabArea->dataBlockList);

    // A difference in any one place is seen.
    struct Case {
        const char* name;
        void (*change)(RoomWndStateObj&);
    };
    const Case cases[] = {
        {"screenID", [](RoomWndStateObj& s) { s.screenID = 0; }},
        {"layoutMode", [](RoomWndStateObj& s) { s.layoutMode = 1; }},
        {"fullArea", [](RoomWndStateObj& s) { s.fullArea->idSet.pop_back(); }},
        {"tabArea", [](RoomWndStateObj& s) { s.tabArea->dataBlockList[1] = Block(1, 2, 200, 3); }},
        {"splitArea", [](RoomWndStateObj& s) { s.splitArea->AreaDataid = 1; }},
        {"fullDataBlock", [](RoomWndStateObj& s) { s.fullDataBlock->pos = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomWndStateObj changed;
        changed.copy(&received);
        c.change(changed);
        EXPECT_FALSE(changed.isEqualTo(&received));
        EXPECT_FALSE(received.isEqualTo(&changed));
    }
}

TEST(WndState, FullAreaAndTheOlderLayoutCalls) {
    RoomWndStateObj state;
    EXPECT_FALSE(state.IsHaveFullArea());
    state.fullArea->idSet.push_back(1);
    EXPECT_TRUE(state.IsHaveFullArea());

    int32_t mode = 17, fullType = -4;
    state.GetFullType(&mode, &fullType);
    EXPECT_EQ(17, mode);
    EXPECT_EQ(-4, fullType);
    state.GetFullType(nullptr, nullptr);
    RoomWndStateObj before;
    before.copy(&state);
    state.FormatFullType(3, 2);
    EXPECT_TRUE(state.isEqualTo(&before));
}

TEST(WndState, NullArgumentsAndMissingPartsNeverCrash) {
    RoomWndStateObj state;
    Arrange(state);
    RoomWndStateObj before;
    before.copy(&state);

    EXPECT_FALSE(state.isEqualTo(nullptr));
    EXPECT_FALSE(state.fullArea->isEqualTo(nullptr));
    EXPECT_FALSE(state.tabArea->isEqualTo(nullptr));
    EXPECT_FALSE(state.fullDataBlock->isEqualTo(nullptr));
    state.copy(nullptr);
    state.fullArea->copy(nullptr);
    state.tabArea->copy(nullptr);
    state.fullDataBlock->copy(nullptr);
    EXPECT_TRUE(state.isEqualTo(&before));
    EXPECT_EQ(nullptr, AreaDataObj::newCopy(nullptr));

    // Parts a caller removed: equal only to removed parts; a copy fills what the receiver lacks
    // and keeps what the source lacks.
    RoomWndStateObj bare;
    bare.fullArea = nullptr;
    bare.tabArea = nullptr;
    EXPECT_FALSE(bare.isEqualTo(&state));
    EXPECT_FALSE(state.isEqualTo(&bare));
    EXPECT_FALSE(bare.IsHaveFullArea());
    bare.copy(&state);
    ASSERT_TRUE(bare.fullArea && bare.tabArea);
    EXPECT_TRUE(bare.isEqualTo(&state));

    RoomWndStateObj source;
    source.splitArea = nullptr;
    const auto split = state.splitArea;
    state.copy(&source);
    EXPECT_EQ(split, state.splitArea);
    EXPECT_EQ(4, state.splitArea->style);
    EXPECT_FALSE(state.isEqualTo(&source));
    RoomWndStateObj alsoBare;
    alsoBare.splitArea = nullptr;
    EXPECT_TRUE(source.isEqualTo(&alsoBare));

    // A block list may hold an empty place; it compares and copies as one.
    AreaDataObj holes;
    holes.dataBlockList = {nullptr};
    auto copy = AreaDataObj::newCopy(&holes);
    EXPECT_TRUE(copy->isEqualTo(&holes));
}
