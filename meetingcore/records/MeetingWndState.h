// Layout of one screen of the meeting window: which areas are shown full size and which
// data blocks sit where in the tab area and the split area. A value record, copied whole.
#pragma once

#include <cstdint>
#include <list>

struct MeetingWndState {
    // One data block (video, document, whiteboard, ...) at a position of an area.
    struct DataBlock {
        DataBlock() = default;
        uint8_t pos = 0;
        int32_t dataType = 0;
        uint32_t dataID = 0;
        uint32_t userData = 0;
    };

    // One area of the window.
    struct AreaData {
        uint8_t AreaDataid = 0;      // tab area 1, split area 2
        uint8_t screenID = 0;
        int32_t style = 0;
        int32_t userData = 0;
        std::list<DataBlock> dataBlockList;
    };

    // The full-size description: the ids of the areas shown full size.
    struct FullArea {
        int32_t style = 0;
        int32_t userData = 0;
        std::list<uint8_t> idSet;
    };

    enum : int32_t { LAYOUT_BOTH = 1, LAYOUT_TAB = 2, LAYOUT_SPLIT = 3 };

    MeetingWndState();

    // Derives layoutMode (and the split area's user data) from fullArea.idSet.
    void GetFullType();
    // Builds layoutMode, fullArea.style and fullArea.idSet from an older (mode, full type)
    // pair. Ids are appended to the set; an unknown full type changes nothing.
    void FormatFullType(int32_t mode, int32_t fullType);

    uint8_t screenID = 0;
    int32_t layoutMode = LAYOUT_BOTH;
    FullArea fullArea;
    AreaData tabArea;
    AreaData splitArea;
    DataBlock fullDataBlock;
};

// Orders data blocks by ascending position.
bool CompareBlockPos(const MeetingWndState::DataBlock& a, const MeetingWndState::DataBlock& b);
