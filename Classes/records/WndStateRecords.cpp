#include "Classes/records/WndStateRecords.h"

bool DataBlockObj::isEqualTo(const DataBlockObj* other) const {
    return other && pos == other->pos && dataType == other->dataType && dataID == other->dataID &&
           userData == other->userData;
}

void DataBlockObj::copy(const DataBlockObj* other) {
    if (!other)
        return;
    pos = other->pos;
    dataType = other->dataType;
    dataID = other->dataID;
    userData = other->userData;
}

bool AreaDataObj::isEqualTo(const AreaDataObj* other) const {
    // Blocks compare as objects: equal-valued blocks that are different objects differ.
    return other && AreaDataid == other->AreaDataid && screenID == other->screenID && style == other->style &&
           userData == other->userData && dataBlockList == other->dataBlockList;
}

void AreaDataObj::copy(const AreaDataObj* other) {
    if (!other)
        return;
    AreaDataid = other->AreaDataid;
    screenID = other->screenID;
    style = other->style;
    userData = other->userData;
    dataBlockList = other->dataBlockList;
}

std::shared_ptr<AreaDataObj> AreaDataObj::newCopy(const AreaDataObj* area) {
    if (!area)
        return nullptr;
    auto copy = std::make_shared<AreaDataObj>();
    copy->AreaDataid = area->AreaDataid;
    copy->screenID = area->screenID;
    copy->style = area->style;
    copy->userData = area->userData;
    if (!area->dataBlockList.empty())
        copy->dataBlockList = area->dataBlockList;
    return copy;
}

bool FullAreaObj::isEqualTo(const FullAreaObj* other) const {
    return other && style == other->style && userData == other->userData && idSet == other->idSet;
}

void FullAreaObj::copy(const FullAreaObj* other) {
    if (!other)
        return;
    style = other->style;
    userData = other->userData;
    idSet = other->idSet;
}

RoomWndStateObj::RoomWndStateObj()
    : fullArea(std::make_shared<FullAreaObj>()),
      tabArea(std::make_shared<AreaDataObj>()),
      splitArea(std::make_shared<AreaDataObj>()),
      fullDataBlock(std::make_shared<DataBlockObj>()) {
    tabArea->AreaDataid = 1;
    tabArea->style = 1;
    splitArea->AreaDataid = 2;
    splitArea->style = 2;
    fullDataBlock->dataType = 6;
}

namespace {

// Two parts are equal when both are missing or the first isEqualTo the second.
template <class Part>
bool PartsEqual(const std::shared_ptr<Part>& mine, const std::shared_ptr<Part>& theirs) {
    if (!mine || !theirs)
        return !mine && !theirs;
    return mine->isEqualTo(theirs.get());
}

// Copies theirs into mine, making mine only when it is missing; a missing theirs copies nothing.
template <class Part>
void CopyPart(std::shared_ptr<Part>& mine, const std::shared_ptr<Part>& theirs) {
    if (!theirs)
        return;
    if (!mine)
        mine = std::make_shared<Part>();
    mine->copy(theirs.get());
}

}  // namespace

bool RoomWndStateObj::isEqualTo(const RoomWndStateObj* other) const {
    return other && screenID == other->screenID && layoutMode == other->layoutMode &&
           PartsEqual(fullArea, other->fullArea) && PartsEqual(tabArea, other->tabArea) &&
           PartsEqual(splitArea, other->splitArea) && PartsEqual(fullDataBlock, other->fullDataBlock);
}

void RoomWndStateObj::copy(const RoomWndStateObj* other) {
    if (!other)
        return;
    screenID = other->screenID;
    layoutMode = other->layoutMode;
    CopyPart(fullArea, other->fullArea);
    CopyPart(tabArea, other->tabArea);
    CopyPart(splitArea, other->splitArea);
    CopyPart(fullDataBlock, other->fullDataBlock);
}

bool RoomWndStateObj::IsHaveFullArea() const { return fullArea && !fullArea->idSet.empty(); }

void RoomWndStateObj::GetFullType(int32_t*, int32_t*) const {}

void RoomWndStateObj::FormatFullType(int32_t, int32_t) {}
