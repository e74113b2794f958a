// The room's window layout: the window state notice (6613) and the layout one client tells
// another (user-to-user data, read by ConfMsgReadUserData.cpp). Both carry one "V3" element per
// screen, or, from older clients, a single-screen description in the element itself.
#include <tinyxml.h>

#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"

using namespace confmsg;

namespace {

enum : uint16_t {
    CMD_WND_STATE_NOTIFY = 6613,
};

// Data type of a video block; older-form layouts hold videos only.
constexpr int32_t kVideoDataType = 6;

// One "DataArea" element into the tab area (style 1) or the split area (style 2) of state.
void ReadAreaData(const TiXmlElement& area, MeetingWndState& state) {
    const int id = IntOr(&area, "ID", 0);
    const int style = IntOr(&area, "Style", 0);
    const int screenID = IntOr(&area, "ScreenID", 0);
    const int userData = IntOr(&area, "UserData", 0);
    if (id != 1 && id != 2)
        return;
    MeetingWndState::AreaData* target = nullptr;
    if (style == 1)
        target = &state.tabArea;
    else if (style == 2)
        target = &state.splitArea;
    else
        return;
    target->style = style;
    target->userData = userData < 0 ? 0 : userData;
    target->screenID = screenID < 0 ? state.screenID : Low8(screenID);
    for (const TiXmlElement* item = area.FirstChildElement("Item"); item != nullptr;
         item = item->NextSiblingElement("Item")) {
        const int data = IntOr(item, "Data", 0);
        if (data == 0)
            continue;
        MeetingWndState::DataBlock block;
        block.pos = Low8(IntOr(item, "Pos", 0));
        block.dataType = IntOr(item, "Type", 0);
        block.dataID = U32(data);
        block.userData = U32(IntOr(item, "UserData", 0));
        target->dataBlockList.push_back(block);
    }
}

// One "V3" element; validFullMode receives its "ValidFullMode" (0 when absent).
void ReadNewWndState(const TiXmlElement& v3, MeetingWndState& state, int& validFullMode) {
    state.screenID = Low8(IntOr(&v3, "ScreenID", 0));
    state.layoutMode = IntOr(&v3, "LayoutMode", -1);
    if (const TiXmlElement* full = v3.FirstChildElement("FullArea")) {
        for (const TiXmlElement* id = full->FirstChildElement("ID"); id != nullptr;
             id = id->NextSiblingElement("ID")) {
            int value = 0;
            if (GetAttrInt(id, "val", value) && value > 0)
                state.fullArea.idSet.push_back(Low8(value));
        }
        if (!state.fullArea.idSet.empty()) {
            // Writers put the style and its user data inside "FullArea"; older ones put them
            // beside it in the "V3" element. Each is taken from where it is found, 0 when absent.
            int value = 0;
            state.fullArea.style = GetInt(full, "Style", value) ? value : IntOr(&v3, "Style", 0);
            state.fullArea.userData = GetInt(full, "UserData", value) ? value : IntOr(&v3, "UserData", 0);
        }
    }
    state.fullDataBlock.dataType = IntOr(&v3, "FullDataType", kVideoDataType);
    state.fullDataBlock.dataID = U32(IntOr(&v3, "FullDataID", 0));
    state.fullDataBlock.userData = U32(IntOr(&v3, "FullUserData", 0));
    validFullMode = IntOr(&v3, "ValidFullMode", 0);
    for (const TiXmlElement* area = v3.FirstChildElement("DataArea"); area != nullptr;
         area = area->NextSiblingElement("DataArea"))
        ReadAreaData(*area, state);
}

// The older single-screen form; false (state unusable) without a layout mode.
bool ReadOldWndState(const TiXmlElement& element, MeetingWndState& state, int& validFullMode) {
    const TiXmlElement* source = element.FirstChildElement("V2");
    if (source == nullptr)
        source = &element;
    const int mode = IntOr(source, "Mode", -1);
    const int full = IntOr(source, "Full", 0);
    if (mode == -1)
        return false;
    const int dataActive = IntOr(&element, "DataActive", 0);
    const int videoRelayID = IntOr(&element, "VideoRelayID", 0);
    const int fullVideoID = IntOr(&element, "FullVideoID", 0);
    const int fullVideoMediaID = IntOr(&element, "FullVideoMediaID", 0);
    validFullMode = IntOr(&element, "ValidFullMode", 0);

    state.layoutMode = mode;
    state.FormatFullType(mode, full);
    state.screenID = 0;
    state.tabArea.AreaDataid = 1;
    state.tabArea.style = 1;
    state.tabArea.userData = dataActive;
    state.tabArea.dataBlockList.clear();
    state.splitArea.AreaDataid = 2;
    state.splitArea.screenID = 0;
    state.splitArea.style = 2;
    state.splitArea.userData = videoRelayID;
    state.fullDataBlock.dataType = kVideoDataType;
    state.fullDataBlock.dataID = U32(fullVideoID);
    state.fullDataBlock.userData = U32(fullVideoMediaID);
    for (const TiXmlElement* video = element.FirstChildElement("Video"); video != nullptr;
         video = video->NextSiblingElement("Video")) {
        const int userID = IntOr(video, "UserID", 0);
        if (userID == 0)
            continue;
        MeetingWndState::DataBlock block;
        block.pos = Low8(IntOr(video, "Pos", 0));
        block.dataType = kVideoDataType;
        block.dataID = U32(userID);
        block.userData = U32(IntOr(video, "MediaID", 0));
        state.splitArea.dataBlockList.push_back(block);
    }
    return true;
}

ConfMsgResult ReadWndStateNotify(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ProcessMsg CONF_CMDID_WNDSTATENOTIFY:%s.\n", cmd);
    std::vector<MeetingWndState> states;
    int validFullMode = 0;
    bool newForm = false;
    ConfMsgParser::ParseMeetingWndState(cmd, states, &validFullMode, &newForm);
    if (states.empty())
        return CONFMSG_DROPPED;
    callback.OnWndState(states, validFullMode != 0, newForm);
    return CONFMSG_OK;
}

}  // namespace

void ConfMsgParser::ParseMeetingWndState(const TiXmlElement& element, std::vector<MeetingWndState>& states,
                                         int* validFullMode, bool* newForm) {
    int ignoredMode = 0;
    bool ignoredForm = false;
    if (validFullMode == nullptr)
        validFullMode = &ignoredMode;
    if (newForm == nullptr)
        newForm = &ignoredForm;
    if (element.FirstChildElement("V3") != nullptr) {
        *newForm = true;
        for (const TiXmlElement* v3 = element.FirstChildElement("V3"); v3 != nullptr;
             v3 = v3->NextSiblingElement("V3")) {
            MeetingWndState state;
            int screenValidFullMode = 0;
            ReadNewWndState(*v3, state, screenValidFullMode);
            states.push_back(state);
            // The main screen (0) says whether the full-screen mode applies.
            if (state.screenID == 0)
                *validFullMode = screenValidFullMode;
        }
        return;
    }
    *newForm = false;
    MeetingWndState state;
    if (ReadOldWndState(element, state, *validFullMode))
        states.push_back(state);
}

void RegisterLayoutReaders(ConfMsgReaderTable& table) {
    table.Add(CMD_WND_STATE_NOTIFY, ReadWndStateNotify);
}
