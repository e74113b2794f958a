#include "multiwhiteboard/XMLDocMsgParser.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

// A decimal as 32 bits, signed or not (the tree writes unsigned ids as signed decimals).
int32_t ParserInt32(const char* text) {
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

bool ParserAttr(const TiXmlElement* e, const char* name, int32_t* out) {
    const char* text = e->Attribute(name);
    if (text == nullptr) return false;
    *out = ParserInt32(text);
    return true;
}

bool Is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }
bool HasValue(const char* value) { return value != nullptr && value[0] != 0; }

// The first segment of the path must be `name` keyed by `attribute` with a value; returns the
// rest of the path (null without one).
bool TakeSegment(char** path, const char* name, const char* attribute, int32_t* value) {
    char *n = nullptr, *a = nullptr, *v = nullptr;
    char* rest = XMLDocMsgParser::ParsePath(*path, &n, &a, &v);
    if (!Is(n, name) || !Is(a, attribute) || !HasValue(v)) return false;
    *value = ParserInt32(v);
    *path = rest;
    return true;
}

// Element text as one complete element; null when it does not parse whole.
const TiXmlElement* ParseWhole(const char* text, TiXmlDocument* doc) {
    const TiXmlElement* e = WBParseElement(text, doc);
    return (e != nullptr && !doc->Error()) ? e : nullptr;
}

// Element text holding a run of elements back to back: the complete ones before the first that
// does not parse. `broken` tells whether one did not.
std::vector<const TiXmlElement*> ParseRun(const char* text, TiXmlDocument* doc, bool* broken) {
    std::vector<const TiXmlElement*> out;
    doc->Clear();
    WBASELIB::TiXmlParseText(*doc, text);
    for (const TiXmlElement* e = doc->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
        out.push_back(e);
    // Parsing stops inside the element it failed on, which is then the document's last node.
    *broken = doc->Error() || out.empty();
    if (doc->Error() && !out.empty() && doc->LastChild() == out.back()) out.pop_back();
    return out;
}

// A GUID text from a peer: UTF-8 that converts to wide text and is a GUID's text form.
bool ParserGuid(const char* text, _GUID* out) {
    std::vector<wchar_t> wide(std::strlen(text) + 1, L'\0');
    if (WBASELIB::ConvertUtf8ToUnicode(text, wide.data(), static_cast<int>(wide.size())) <= 0) return false;
    return WBASELIB::GUIDFromString(wide.data(), out) == 0;
}

}  // namespace

void XMLDocMsgParser::OnLoginRep(uint16_t result) {
    if (m_core != nullptr) m_core->OnLoginRep(result);
}

void XMLDocMsgParser::OnBye() {
    if (m_core != nullptr) m_core->OnBye();
}

void XMLDocMsgParser::OnClearDoc() {
    if (m_core != nullptr) m_core->OnClearDoc();
}

void XMLDocMsgParser::OnGetDocRep(char* text, uint32_t length) {
    if (m_core == nullptr) return;
    const bool settling = m_core->BeginGetDocRep();
    if (text != nullptr && length != 0) {
        TiXmlDocument doc;
        // A document cut short still loads the boards that came before the fault.
        if (const TiXmlElement* root = WBParseElement(text, &doc)) {
            for (const TiXmlElement* e = root->FirstChildElement("WBItem"); e != nullptr;
                 e = e->NextSiblingElement("WBItem")) {
                // Asked for to settle the order of changes: the boards held take the server's
                // document as it is. A board of the reply not held was closed here after the
                // request (a board opened before it came before the reply): it stays closed. So
                // does a board held whose close the user asked for, still queued: announcing it
                // again would hand the listener a board about to go without a word.
                int32_t id = 0;
                WBContainer* held = settling && ParserAttr(e, "ID", &id) ? m_core->GetWBContainer(static_cast<uint32_t>(id))
                                                                         : nullptr;
                if (held != nullptr) {
                    if (!m_core->IsCloseAsked(static_cast<uint32_t>(id))) held->OnNetReloadDoc(e->FirstChildElement("Doc"));
                }
                else if (!settling)
                    LoadBoard(e);
            }
            if (!settling) LoadSel(root->FirstChildElement("WBSel"));
        }
    }
    m_core->OnGetDocRep();
}

// ---- loaders

void XMLDocMsgParser::LoadBoard(const TiXmlElement* e) {
    int32_t id = 0;
    if (e == nullptr || !ParserAttr(e, "ID", &id)) return;
    int32_t user = 0, rights = 0;
    ParserAttr(e, "UserID", &user);
    ParserAttr(e, "RightsIndex", &rights);
    const char* name = e->Attribute("Name");
    if (name == nullptr) return;
    const TiXmlElement* files = e->FirstChildElement("FileList");
    const TiXmlElement* tool = e->FirstChildElement("Tool");
    const TiXmlElement* rotate = e->FirstChildElement("Rotate");
    const TiXmlElement* color = e->FirstChildElement("BkColor");
    const TiXmlElement* doc = e->FirstChildElement("Doc");
    const TiXmlElement* scroll = e->FirstChildElement("Scroll");
    const TiXmlElement* action = e->FirstChildElement("Action");
    if (files == nullptr || tool == nullptr || doc == nullptr) return;
    int32_t type = 1;
    ParserAttr(doc, "Type", &type);
    const uint32_t board = static_cast<uint32_t>(id);
    WBContainer* container = m_core->AllocWBContainer(board);
    if (container == nullptr) return;
    container->SetWBUserID(static_cast<uint32_t>(user));
    container->SetWBRightsIndex(static_cast<uint32_t>(rights));
    container->SetOpentMode(WB_OPENMODE_NETSHARE);
    container->SetDocType(type);
    container->SetName(name);
    LoadDoc(board, doc);
    LoadFileList(board, files);
    LoadTool(board, tool);
    LoadBkColor(board, color);
    if (scroll != nullptr) LoadScroll(board, scroll);
    if (action != nullptr) LoadAction(board, action);
    LoadRotate(board, rotate);
}

void XMLDocMsgParser::LoadDoc(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    if (c == nullptr || e == nullptr) return;
    if (c->GetWBData()->m_document.Load(e)) c->OnNetOpen();
}

void XMLDocMsgParser::LoadFileList(uint32_t board, const TiXmlElement* e) {
    if (m_core->GetWBContainer(board) == nullptr || e == nullptr) return;
    for (const TiXmlElement* f = e->FirstChildElement("File"); f != nullptr; f = f->NextSiblingElement("File"))
        LoadFile(board, f);
}

void XMLDocMsgParser::LoadFile(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    if (c == nullptr || e == nullptr) return;
    const char* guidText = e->Attribute("Guid");
    const char* link = e->Attribute("Link");
    int32_t appId = 0, checkCode = 0;
    _GUID guid{};
    if (guidText == nullptr || !ParserGuid(guidText, &guid) || link == nullptr || !ParserAttr(e, "AppID", &appId) ||
        !ParserAttr(e, "CheckCode", &checkCode))
        return;
    c->OnNetRecvWBFile(guid, link, static_cast<uint16_t>(appId), static_cast<uint32_t>(checkCode));
}

void XMLDocMsgParser::LoadTool(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    int32_t sel = 0, zoom = 0;
    if (c == nullptr || e == nullptr || !ParserAttr(e, "Sel", &sel) || !ParserAttr(e, "Zoom", &zoom)) return;
    c->OnNetSetCurPage(sel);
    c->OnNetSetCurZoom(zoom);
}

void XMLDocMsgParser::LoadRotate(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    int32_t angle = 0;
    if (c == nullptr || e == nullptr || !ParserAttr(e, "Angle", &angle)) return;
    c->OnNetSetRotateAngle(angle);
}

void XMLDocMsgParser::LoadBkColor(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    int32_t index = 0;
    if (c == nullptr || e == nullptr || !ParserAttr(e, "color", &index)) return;
    c->OnNetSetBkColorIndex(index);
}

void XMLDocMsgParser::LoadIndicator(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    tagPOINT pt;
    if (c == nullptr || e == nullptr || !ParserAttr(e, "X", &pt.x) || !ParserAttr(e, "Y", &pt.y)) return;
    c->OnNetSetIndicator(pt);
}

void XMLDocMsgParser::LoadScroll(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    tagPOINT pt;
    if (c == nullptr || e == nullptr || !ParserAttr(e, "ptX", &pt.x) || !ParserAttr(e, "ptY", &pt.y)) return;
    c->OnNetSetScroll(pt);
}

void XMLDocMsgParser::LoadAction(uint32_t board, const TiXmlElement* e) {
    WBContainer* c = m_core->GetWBContainer(board);
    if (c == nullptr || e == nullptr) return;
    c->OnNetAction(e->Attribute("Name"));
}

void XMLDocMsgParser::LoadSel(const TiXmlElement* e) {
    int32_t sel = 0;
    if (e == nullptr || !ParserAttr(e, "Sel", &sel)) return;
    if (WBContainer* c = m_core->GetWBContainer(static_cast<uint32_t>(sel))) c->OnNetActive(true);
}

// ---- inserts

void XMLDocMsgParser::OnInsertDocNode(uint8_t, uint8_t, char* path, char*, char* text) {
    if (m_core == nullptr || text == nullptr) return;
    if (path == nullptr || path[0] == 0) {
        WB_LOG("XMLDocMsgParser::InsertWBFileNode, cur to  add new wb or active wb.\n");
        TiXmlDocument doc;
        const TiXmlElement* e = ParseWhole(text, &doc);
        if (e == nullptr) return;
        if (Is(e->Value(), "WBSel"))
            LoadSel(e);
        else if (Is(e->Value(), "WBItem"))
            LoadBoard(e);
        return;
    }
    int32_t id = 0;
    const std::string whole = path;
    char* rest = path;
    if (!TakeSegment(&rest, "WBItem", "ID", &id)) return;
    const uint32_t board = static_cast<uint32_t>(id);
    if (rest != nullptr && rest[0] != 0) {
        char *name = nullptr, *attribute = nullptr, *value = nullptr;
        char* after = ParsePath(rest, &name, &attribute, &value);
        if (Is(name, "Doc")) m_core->OnRemoteObjectChange('i', whole.c_str(), text);
        if (Is(name, "Doc"))
            InsertObjects(board, after, text);
        else if (Is(name, "FileList"))
            InsertFiles(board, text);
        return;
    }
    TiXmlDocument doc;
    const TiXmlElement* e = ParseWhole(text, &doc);
    if (e == nullptr) return;
    const char* name = e->Value();
    if (Is(name, "FileList"))
        LoadFileList(board, e);
    else if (Is(name, "Tool"))
        LoadTool(board, e);
    else if (Is(name, "Rotate"))
        LoadRotate(board, e);
    else if (Is(name, "BkColor"))
        LoadBkColor(board, e);
    else if (Is(name, "Doc"))
        LoadDoc(board, e);
}

void XMLDocMsgParser::InsertObjects(uint32_t board, char* path, const char* text) {
    WBContainer* c = m_core->GetWBContainer(board);
    int32_t page = 0;
    if (c == nullptr || path == nullptr || !TakeSegment(&path, "Page", "Id", &page)) return;
    TiXmlDocument doc;
    bool broken = false;
    for (const TiXmlElement* e : ParseRun(text, &doc, &broken)) {
        int32_t type = 0;
        if (!Is(e->Value(), "Obj") || !ParserAttr(e, "Type", &type)) continue;
        WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(type);
        if (obj == nullptr) continue;
        if (XMLProtocolParser::Auto(e, obj))
            c->OnNetAddObject(page, obj);
        else
            WBDataHelper::FreeWBGraphicsObj(obj);
    }
    if (broken) WB_LOG("XMLDocMsgParser::InsertWBDocNode after call element.Parse szData = null, break.\n");
}

void XMLDocMsgParser::InsertFiles(uint32_t board, const char* text) {
    TiXmlDocument doc;
    bool broken = false;
    for (const TiXmlElement* e : ParseRun(text, &doc, &broken))
        if (Is(e->Value(), "File")) LoadFile(board, e);
}

// ---- modifies

void XMLDocMsgParser::OnModifyDocNode(char* path, char* text) {
    if (m_core == nullptr || path == nullptr || text == nullptr) return;
    const std::string whole = path;
    char *name = nullptr, *attribute = nullptr, *value = nullptr;
    char* rest = ParsePath(path, &name, &attribute, &value);
    if (Is(name, "WBSel")) {
        TiXmlDocument doc;
        LoadSel(ParseWhole(text, &doc));
        return;
    }
    if (!Is(name, "WBItem") || !Is(attribute, "ID") || !HasValue(value) || rest == nullptr) return;
    const uint32_t board = static_cast<uint32_t>(ParserInt32(value));
    char* after = ParsePath(rest, &name, &attribute, &value);
    if (name == nullptr) return;
    if (Is(name, "Doc")) {
        m_core->OnRemoteObjectChange('m', whole.c_str(), text);
        ModifyObject(board, after, text);
        return;
    }
    TiXmlDocument doc;
    const TiXmlElement* e = ParseWhole(text, &doc);
    if (e == nullptr) return;
    if (Is(name, "Tool"))
        LoadTool(board, e);
    else if (Is(name, "Rotate"))
        LoadRotate(board, e);
    else if (Is(name, "BkColor"))
        LoadBkColor(board, e);
    else if (Is(name, "Indicator"))
        LoadIndicator(board, e);
    else if (Is(name, "Scroll"))
        LoadScroll(board, e);
    else if (Is(name, "Action"))
        LoadAction(board, e);
}

void XMLDocMsgParser::ModifyObject(uint32_t board, char* path, const char* text) {
    WBContainer* c = m_core->GetWBContainer(board);
    int32_t page = 0, objId = 0;
    if (c == nullptr || path == nullptr || !TakeSegment(&path, "Page", "Id", &page) || path == nullptr ||
        !TakeSegment(&path, "Obj", "ID", &objId))
        return;
    TiXmlDocument doc;
    const TiXmlElement* e = ParseWhole(text, &doc);
    int32_t type = 0;
    if (e == nullptr || !ParserAttr(e, "Type", &type)) return;
    WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(type);
    if (obj == nullptr) return;
    // The stored object is the one with the element's id.
    if (XMLProtocolParser::Auto(e, obj)) c->OnNetModifyObject(page, obj);
    WBDataHelper::FreeWBGraphicsObj(obj);
}

// ---- deletes

void XMLDocMsgParser::OnDelDocNode(char* path) {
    if (m_core == nullptr || path == nullptr) return;
    const std::string whole = path;
    int32_t id = 0;
    char* rest = path;
    if (!TakeSegment(&rest, "WBItem", "ID", &id)) return;
    WBContainer* c = m_core->GetWBContainer(static_cast<uint32_t>(id));
    if (rest == nullptr || rest[0] == 0) {
        if (c == nullptr) return;
        c->OnNetClose();
        m_core->FreeWBContainer(c);
        return;
    }
    char *name = nullptr, *attribute = nullptr, *value = nullptr;
    char* after = ParsePath(rest, &name, &attribute, &value);
    if (c == nullptr || after == nullptr) return;
    if (Is(name, "FileList")) {
        char* file = after;
        ParsePath(file, &name, &attribute, &value);
        _GUID guid{};
        if (!Is(name, "File") || !Is(attribute, "Guid") || !HasValue(value) || !ParserGuid(value, &guid)) return;
        c->OnNetRemoveWBFile(guid);
    } else if (Is(name, "Doc")) {
        m_core->OnRemoteObjectChange('d', whole.c_str(), "");
        int32_t page = 0, objId = 0;
        if (!TakeSegment(&after, "Page", "Id", &page) || after == nullptr || !TakeSegment(&after, "Obj", "ID", &objId))
            return;
        c->OnNetDelObject(page, static_cast<uint32_t>(objId));
    }
}

}  // namespace multiwhiteboard
