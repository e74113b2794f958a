#include "multiwhiteboard/XMLDocMsgProcessor.h"

#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "framecore/base/WGuid.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

// Numbers travel as signed 32-bit decimals.
void ProcSetInt(TiXmlElement& e, const char* name, int64_t value) {
    e.SetAttribute(name, static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

int ProcId(uint32_t id) { return static_cast<int>(static_cast<int32_t>(id)); }

std::string BoardPath(uint32_t board, const char* child = nullptr) {
    char path[64];
    std::snprintf(path, sizeof path, "WBItem ID=%d", ProcId(board));
    std::string out = path;
    if (child != nullptr) out += std::string("/") + child;
    return out;
}

std::string PagePath(uint32_t board, int32_t page) {
    char path[96];
    std::snprintf(path, sizeof path, "WBItem ID=%d/Doc/Page Id=%d", ProcId(board), page);
    return path;
}

std::string ObjPath(uint32_t board, int32_t page, uint32_t obj) {
    char path[128];
    std::snprintf(path, sizeof path, "WBItem ID=%d/Doc/Page Id=%d/Obj ID=%d", ProcId(board), page, ProcId(obj));
    return path;
}

bool ProcGuidText(const _GUID& guid, std::string* out) {
    char text[WBASELIB::GUID_STRING_LEN + 1] = {};
    if (WBASELIB::StringFromGUID2(guid, text, sizeof text) != WBASELIB::GUID_STRING_LEN) return false;
    *out = text;
    return true;
}

// The object's element text, or empty when the object writer refuses it.
std::string ObjText(const WBGraphicsObj* obj) {
    TiXmlElement e("Obj");
    if (XMLProtocolBuilder::Aotu(obj, &e) == nullptr) return {};
    return WBElementText(e);
}

}  // namespace

bool XMLDocMsgProcessor::OnInitServerDoc(uint32_t sel) {
    TiXmlElement e("WBSel");
    ProcSetInt(e, "Sel", sel);
    return Out()->WriteInsertDocNode(2, 1, nullptr, nullptr, WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnClearWB(const uint32_t* ids, uint32_t count) {
    TiXmlElement e("WBSel");
    ProcSetInt(e, "Sel", 0);
    bool ok = Out()->WriteModifyDocNode("WBSel", WBElementText(e).c_str());
    for (uint32_t i = 0; ids != nullptr && i < count; i++) ok = Out()->WriteDelDocNode(BoardPath(ids[i]).c_str());
    return ok;
}

bool XMLDocMsgProcessor::OnActiveWB(uint32_t board) {
    TiXmlElement e("WBSel");
    ProcSetInt(e, "Sel", board);
    return Out()->WriteModifyDocNode("WBSel", WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnCloseWB(uint32_t board) { return Out()->WriteDelDocNode(BoardPath(board).c_str()); }

bool XMLDocMsgProcessor::OnDocOpened(uint32_t board, bool, WBData* data) {
    if (data == nullptr || data->m_status.m_name.empty()) return false;
    const WBStatusData& s = data->m_status;
    TiXmlElement item("WBItem");
    ProcSetInt(item, "ID", board);
    ProcSetInt(item, "UserID", s.m_userId);
    ProcSetInt(item, "RightsIndex", s.m_rightsIndex);
    item.SetAttribute("Name", s.m_name.c_str());
    item.InsertEndChild(TiXmlElement("FileList"));
    TiXmlElement tool("Tool");
    ProcSetInt(tool, "Sel", s.m_page);
    ProcSetInt(tool, "Zoom", s.m_zoom);
    item.InsertEndChild(tool);
    TiXmlElement rotate("Rotate");
    ProcSetInt(rotate, "Angle", s.m_roatationangle);
    item.InsertEndChild(rotate);
    TiXmlElement color("BkColor");
    ProcSetInt(color, "color", s.m_bkcolor_index);
    item.InsertEndChild(color);
    TiXmlElement indicator("Indicator");
    ProcSetInt(indicator, "X", s.m_indicator_point.x);
    ProcSetInt(indicator, "Y", s.m_indicator_point.y);
    item.InsertEndChild(indicator);
    TiXmlElement doc("Doc");
    if (data->m_document.Save(&doc)) item.InsertEndChild(doc);
    TiXmlElement scroll("Scroll");
    ProcSetInt(scroll, "ptX", s.m_lefttop_position.x);
    ProcSetInt(scroll, "ptY", s.m_lefttop_position.y);
    item.InsertEndChild(scroll);
    TiXmlElement action("Action");
    action.SetAttribute("Name", "");
    item.InsertEndChild(action);
    const std::string text = WBElementText(item);
    const bool sent = Out()->WriteInsertDocNode(2, 0, nullptr, nullptr, text.c_str());
    WB_LOG("XMLDocMsgProcessor::OnDocOpened:%s.\n", text.c_str());
    return sent;
}

bool XMLDocMsgProcessor::OnAddFileItem(uint32_t board, const _GUID& file, uint32_t checkCode, uint16_t appId,
                                       const char* link) {
    std::string guid;
    if (!ProcGuidText(file, &guid)) return false;
    TiXmlElement e("File");
    e.SetAttribute("Guid", guid.c_str());
    e.SetAttribute("Link", link != nullptr ? link : "");
    ProcSetInt(e, "AppID", appId);
    ProcSetInt(e, "CheckCode", checkCode);
    return Out()->WriteInsertDocNode(2, 0, BoardPath(board, "FileList").c_str(), nullptr, WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnRemoveFile(uint32_t board, const _GUID& file) {
    std::string guid;
    if (!ProcGuidText(file, &guid)) return false;
    return Out()->WriteDelDocNode((BoardPath(board, "FileList") + "/File Guid=" + guid).c_str());
}

bool XMLDocMsgProcessor::OnAddObject(uint32_t board, int32_t page, WBGraphicsObj* obj) {
    const std::string text = ObjText(obj);
    if (text.empty()) return false;
    const std::string path = PagePath(board, page);
    if (!Out()->WriteInsertDocNode(2, 0, path.c_str(), nullptr, text.c_str())) return false;
    Sent('i', path, text);
    return true;
}

bool XMLDocMsgProcessor::OnRemoveObject(uint32_t board, int32_t page, WBGraphicsObj* obj) {
    if (obj == nullptr) return false;
    const std::string path = ObjPath(board, page, obj->m_id);
    bool ok = Out()->WriteDelDocNode(path.c_str());
    if (ok) Sent('d', path, std::string());
    if (obj->m_obj_type == WB_OBJ_PICTURE)
        ok = OnRemoveFile(board, static_cast<const WBPictureGraphics*>(obj)->m_file_guid) && ok;
    return ok;
}

bool XMLDocMsgProcessor::OnModifyObject(uint32_t board, int32_t page, WBGraphicsObj* obj) {
    const std::string text = ObjText(obj);
    if (text.empty()) return false;
    const std::string path = ObjPath(board, page, obj->m_id);
    if (!Out()->WriteModifyDocNode(path.c_str(), text.c_str())) return false;
    Sent('m', path, text);
    return true;
}

bool XMLDocMsgProcessor::OnModifyTool(uint32_t board, int32_t zoom, int32_t page) {
    TiXmlElement e("Tool");
    ProcSetInt(e, "Sel", page);
    ProcSetInt(e, "Zoom", zoom);
    return Out()->WriteModifyDocNode(BoardPath(board, "Tool").c_str(), WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnModifyIndicator(uint32_t board, int32_t x, int32_t y) {
    TiXmlElement e("Indicator");
    ProcSetInt(e, "X", x);
    ProcSetInt(e, "Y", y);
    return Out()->WriteModifyDocNode(BoardPath(board, "Indicator").c_str(), WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnModifyScroll(uint32_t board, int32_t, const tagPOINT& pos) {
    TiXmlElement e("Scroll");
    ProcSetInt(e, "ptX", pos.x);
    ProcSetInt(e, "ptY", pos.y);
    return Out()->WriteModifyDocNode(BoardPath(board, "Scroll").c_str(), WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnAction(uint32_t board, const char* action) {
    TiXmlElement e("Action");
    e.SetAttribute("Name", action != nullptr ? action : "");
    return Out()->WriteModifyDocNode(BoardPath(board, "Action").c_str(), WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnRotateDoc(uint32_t board, int32_t angle) {
    TiXmlElement e("Rotate");
    ProcSetInt(e, "Angle", angle);
    return Out()->WriteModifyDocNode(BoardPath(board, "Rotate").c_str(), WBElementText(e).c_str());
}

bool XMLDocMsgProcessor::OnSetViewBkColor(uint32_t board, int32_t index) {
    TiXmlElement e("BkColor");
    ProcSetInt(e, "color", index);
    return Out()->WriteModifyDocNode(BoardPath(board, "BkColor").c_str(), WBElementText(e).c_str());
}

}  // namespace multiwhiteboard
