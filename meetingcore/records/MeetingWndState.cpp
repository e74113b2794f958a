#include "meetingcore/records/MeetingWndState.h"

MeetingWndState::MeetingWndState() {
    tabArea.AreaDataid = 1;
    tabArea.style = 1;
    splitArea.AreaDataid = 2;
    splitArea.style = 2;
    splitArea.userData = 4;
    fullDataBlock.dataType = 6;
}

void MeetingWndState::GetFullType() {
    const auto& ids = fullArea.idSet;
    if (ids.empty()) return;
    if (ids.size() == 2) {
        layoutMode = LAYOUT_BOTH;
        splitArea.userData = 3;
    } else if (ids.size() == 1 && ids.front() == tabArea.AreaDataid) {
        layoutMode = LAYOUT_TAB;
        splitArea.userData = 3;
    } else if (ids.size() == 1 && ids.front() == splitArea.AreaDataid) {
        layoutMode = LAYOUT_SPLIT;
    } else {
        layoutMode = LAYOUT_BOTH;
    }
}

void MeetingWndState::FormatFullType(int32_t mode, int32_t fullType) {
    const uint8_t tabId = tabArea.AreaDataid;
    const uint8_t splitId = splitArea.AreaDataid;
    auto& ids = fullArea.idSet;
    switch (fullType) {
    case 1:
        layoutMode = mode;
        fullArea.style = 0;
        if (mode == 1) {
            ids.push_back(tabId);
            ids.push_back(splitId);
        } else if (mode == 3) {
            ids.push_back(splitId);
        } else {
            ids.push_back(tabId);
        }
        break;
    case 2:
        layoutMode = LAYOUT_TAB;
        fullArea.style = 0;
        ids.push_back(tabId);
        break;
    case 3:
        layoutMode = LAYOUT_SPLIT;
        fullArea.style = 0;
        ids.push_back(splitId);
        break;
    case 4:
    case 5:
        layoutMode = LAYOUT_BOTH;
        fullArea.style = fullType == 4 ? 3 : 0;
        ids.push_back(tabId);
        ids.push_back(splitId);
        break;
    default:
        break;
    }
}

bool CompareBlockPos(const MeetingWndState::DataBlock& a, const MeetingWndState::DataBlock& b) { return a.pos < b.pos; }
