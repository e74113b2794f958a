// The meeting screen's layout as the chair sets it and every participant follows: the screen
// and layout mode, what fills the full-screen area, the tabbed and the split area, and the data
// block shown full size. Mirrors the core's MeetingWndState. Record rules:
// ClientConfigRecords.h.
//
// The records compare by value (isEqualTo) and copy in place (copy), so that a screen keeping
// one layout object can tell a change and adopt a received layout while references to its parts
// stay valid. A null argument is never equal and copies nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One block of shared data in an area.
class DataBlockObj {
public:
    // pos, dataType, dataID and userData all equal.
    bool isEqualTo(const DataBlockObj* other) const;
    // Takes the other block's four fields.
    void copy(const DataBlockObj* other);

    uint8_t pos = 0;  // position of the block in its area
    int32_t dataType = 0;
    uint64_t dataID = 0;
    uint32_t userData = 0;
};

// A tabbed or split area: its blocks in order. The blocks are shared objects: areas compare
// them by identity, and copies hold the same block objects.
class AreaDataObj {
public:
    AreaDataObj() = default;
    AreaDataObj(const AreaDataObj&) = delete;
    AreaDataObj& operator=(const AreaDataObj&) = delete;

    // The four scalars equal and, position by position, the same block objects.
    bool isEqualTo(const AreaDataObj* other) const;
    // Takes the other area's scalars and a new list of its block objects.
    void copy(const AreaDataObj* other);
    // A new area with the scalars of area and, when it has blocks, a new list of the same block
    // objects (otherwise the new area's own empty list). nullptr for no area.
    static std::shared_ptr<AreaDataObj> newCopy(const AreaDataObj* area);

    uint8_t AreaDataid = 0;  // 1 tab area, 2 split area
    uint8_t screenID = 0;
    int32_t style = 0;
    int32_t userData = 0;
    std::vector<std::shared_ptr<DataBlockObj>> dataBlockList;
};

// The full-screen area: the ids of the items shown in it, in order.
class FullAreaObj {
public:
    // style, userData and the ids (in order) equal.
    bool isEqualTo(const FullAreaObj* other) const;
    // Takes the other area's style, user data and ids.
    void copy(const FullAreaObj* other);

    int32_t style = 0;
    int32_t userData = 0;
    std::vector<uint8_t> idSet;
};

// The layout of one screen. Its parts are made with it; one a caller has set to null counts as
// equal only to another null part, and copy leaves a part the source lacks as it is.
class RoomWndStateObj {
public:
    RoomWndStateObj();
    RoomWndStateObj(const RoomWndStateObj&) = delete;
    RoomWndStateObj& operator=(const RoomWndStateObj&) = delete;

    // screenID and layoutMode equal and each part isEqualTo the other's (stops at the first
    // difference).
    bool isEqualTo(const RoomWndStateObj* other) const;
    // Takes screenID and layoutMode, then copies each of the other's parts into its own part
    // objects (made anew only where this state has none).
    void copy(const RoomWndStateObj* other);
    // The full-screen area holds at least one id.
    bool IsHaveFullArea() const;
    // Kept for callers of the older layout form; they do nothing.
    void GetFullType(int32_t* mode, int32_t* fullType) const;
    void FormatFullType(int32_t mode, int32_t fullType);

    uint8_t screenID = 0;
    int32_t layoutMode = 1;
    std::shared_ptr<FullAreaObj> fullArea;          // style 0
    std::shared_ptr<AreaDataObj> tabArea;           // AreaDataid 1, style 1
    std::shared_ptr<AreaDataObj> splitArea;         // AreaDataid 2, style 2
    std::shared_ptr<DataBlockObj> fullDataBlock;    // dataType 6
};
