#include "multiwhiteboard/WBDocData.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

// A numeric attribute as 32 bits: decimal, signed or not, wrapped to 32 bits as the writer's
// signed form of an unsigned field needs; a value that is no number reads as 0.
int32_t ToInt32(const char* text) {
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

bool GetInt(const TiXmlElement* e, const char* name, int32_t* out) {
    const char* text = e->Attribute(name);
    if (text == nullptr) return false;
    *out = ToInt32(text);
    return true;
}

template <class T>
bool GetNum(const TiXmlElement* e, const char* name, T* out) {
    int32_t v;
    if (!GetInt(e, name, &v)) return false;
    *out = static_cast<T>(v);
    return true;
}

void SetInt(TiXmlElement* e, const char* name, int64_t value) {
    e->SetAttribute(name, static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

std::string GuidText(const _GUID& guid) {
    char text[WBASELIB::GUID_STRING_LEN + 1] = {};
    WBASELIB::StringFromGUID2(guid, text, sizeof text);
    return text;
}

// False when the text is no UTF-8; a text that is not a GUID's leaves *out unchanged.
bool ReadGuid(const char* text, _GUID* out) {
    std::vector<wchar_t> wide(std::strlen(text) + 1, L'\0');
    if (WBASELIB::ConvertUtf8ToUnicode(text, wide.data(), static_cast<int>(wide.size())) == 0) return false;
    WBASELIB::GUIDFromString(wide.data(), out);
    return true;
}

void AddPoint(TiXmlElement* e, int id, const tagPOINT& pt) {
    TiXmlElement child("Pt");
    SetInt(&child, "Id", id);
    SetInt(&child, "X", pt.x);
    SetInt(&child, "Y", pt.y);
    e->InsertEndChild(child);
}

bool ReadPoint(const TiXmlElement* e, tagPOINT* pt) {
    int32_t id;
    return GetInt(e, "Id", &id) && GetInt(e, "X", &pt->x) && GetInt(e, "Y", &pt->y);
}

// Points from the first Pt child and every element after it, up to the first without Id, X, Y.
void ReadPoints(const TiXmlElement* e, std::vector<tagPOINT>* points) {
    points->clear();
    for (const TiXmlElement* c = e->FirstChildElement("Pt"); c != nullptr; c = c->NextSiblingElement()) {
        tagPOINT pt;
        if (!ReadPoint(c, &pt)) break;
        points->push_back(pt);
    }
}

// The two corners (the first Pt child and the element right after it) as the eight-point outline.
bool ReadCorners(const TiXmlElement* e, WBPointGraphics* obj) {
    const TiXmlElement* first = e->FirstChildElement("Pt");
    if (first == nullptr) return false;
    const TiXmlElement* second = first->NextSiblingElement();
    tagPOINT a, b;
    if (second == nullptr || !ReadPoint(first, &a) || !ReadPoint(second, &b)) return false;
    return WBDataHelper::MakeRectToPointObj(obj, tagRECT{a.x, a.y, b.x, b.y});
}

void WriteCorners(const WBPointGraphics* obj, TiXmlElement* e) {
    AddPoint(e, 1, obj->m_point[0]);
    AddPoint(e, 2, obj->m_point[4]);
}

void WriteHead(const WBGraphicsObj* obj, TiXmlElement* e) {
    SetInt(e, "ID", obj->m_id);
    SetInt(e, "Type", obj->m_obj_type);
}

bool ReadHead(const TiXmlElement* e, WBGraphicsObj* obj) {
    int32_t type;
    return GetNum(e, "ID", &obj->m_id) && GetInt(e, "Type", &type);
}

void WritePlaneAttributes(const WBPlaneGraphics* obj, TiXmlElement* e) {
    SetInt(e, "LS", obj->m_line_style);
    SetInt(e, "LW", obj->m_point_width);
    SetInt(e, "LC", obj->m_point_color);
    SetInt(e, "BC", obj->m_brush_color);
    SetInt(e, "BS", obj->m_brush_style);
    SetInt(e, "FM", obj->m_fill_mode);
}

bool ReadPlaneAttributes(const TiXmlElement* e, WBPlaneGraphics* obj) {
    return ReadHead(e, obj) && GetNum(e, "LS", &obj->m_line_style) && GetNum(e, "LW", &obj->m_point_width) &&
           GetNum(e, "LC", &obj->m_point_color) && GetNum(e, "BC", &obj->m_brush_color) &&
           GetNum(e, "BS", &obj->m_brush_style) && GetNum(e, "FM", &obj->m_fill_mode);
}

}  // namespace

// ---- objects ----

TiXmlElement* XMLProtocolBuilder::Save(const WBPointGraphics* obj, TiXmlElement* e) {
    WriteHead(obj, e);
    SetInt(e, "LW", obj->m_point_width);
    SetInt(e, "LC", obj->m_point_color);
    for (size_t i = 0; i < obj->m_point.size(); i++) AddPoint(e, static_cast<int>(i + 1), obj->m_point[i]);
    return e;
}

TiXmlElement* XMLProtocolBuilder::Save(const WBLineGraphics* obj, TiXmlElement* e) {
    if (obj->m_point.size() < 2) return nullptr;
    WriteHead(obj, e);
    SetInt(e, "LS", obj->m_line_style);
    SetInt(e, "LW", obj->m_point_width);
    SetInt(e, "LC", obj->m_point_color);
    for (size_t i = 0; i < obj->m_point.size(); i++) AddPoint(e, static_cast<int>(i + 1), obj->m_point[i]);
    return e;
}

TiXmlElement* XMLProtocolBuilder::Save(const WBPlaneGraphics* obj, TiXmlElement* e) {
    if (obj->m_point.size() != 8) return nullptr;
    WriteHead(obj, e);
    WritePlaneAttributes(obj, e);
    WriteCorners(obj, e);
    return e;
}

// The hand's first point as X, Y, followed by its whole point list (LW, LC and one Pt per
// point): a reader of either form finds what it needs, and a reader of the list gets every
// point, the width and the colour rather than the first point alone.
TiXmlElement* XMLProtocolBuilder::Save(const WBHandGraphics* obj, TiXmlElement* e) {
    if (obj->m_point.empty()) return nullptr;
    WriteHead(obj, e);
    SetInt(e, "X", obj->m_point[0].x);
    SetInt(e, "Y", obj->m_point[0].y);
    SetInt(e, "LW", obj->m_point_width);
    SetInt(e, "LC", obj->m_point_color);
    for (size_t i = 0; i < obj->m_point.size(); i++) AddPoint(e, static_cast<int>(i + 1), obj->m_point[i]);
    return e;
}

TiXmlElement* XMLProtocolBuilder::Save(const WBTextGraphics* obj, TiXmlElement* e) {
    if (obj->m_point.size() != 8) return nullptr;
    WriteHead(obj, e);
    SetInt(e, "TC", obj->m_text_color);
    TiXmlElement font("Font");
    const tagLOGFONTA& f = obj->m_font;
    font.SetAttribute("Name", std::string(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName)).c_str());
    SetInt(&font, "Width", f.lfWidth);
    SetInt(&font, "Height", f.lfHeight);
    SetInt(&font, "Weight", f.lfWeight);
    SetInt(&font, "Underline", f.lfUnderline);
    SetInt(&font, "StrikeOut", f.lfStrikeOut);
    SetInt(&font, "CharSet", f.lfCharSet);
    e->InsertEndChild(font);
    TiXmlElement text("Text");
    if (!obj->m_text.empty()) text.InsertEndChild(TiXmlText(obj->m_text.c_str()));
    e->InsertEndChild(text);
    WriteCorners(obj, e);
    return e;
}

TiXmlElement* XMLProtocolBuilder::Save(const WBPictureGraphics* obj, TiXmlElement* e) {
    if (obj->m_point.size() != 8) return nullptr;
    WriteHead(obj, e);
    TiXmlElement stream("Stream");
    stream.SetAttribute("Guid", GuidText(obj->m_file_guid).c_str());
    stream.SetAttribute("Name", obj->m_file_name.c_str());
    SetInt(&stream, "Pos", obj->m_file_stream_pos);
    SetInt(&stream, "Len", obj->m_file_stream_length);
    e->InsertEndChild(stream);
    WriteCorners(obj, e);
    return e;
}

TiXmlElement* XMLProtocolBuilder::Aotu(const WBGraphicsObj* obj, TiXmlElement* e) {
    if (obj == nullptr || e == nullptr) return nullptr;
    switch (obj->m_obj_type) {
    case WB_OBJ_BEELINE:
    case WB_OBJ_ARROW:
    case WB_OBJ_PENCIL:
    case WB_OBJ_MASKPENCIL:
    case WB_OBJ_LINE:
        if (auto* line = dynamic_cast<const WBLineGraphics*>(obj)) return Save(line, e);
        return nullptr;
    case WB_OBJ_RECT:
    case WB_OBJ_ROUNDRECT:
    case WB_OBJ_ELLIPSE:
    case WB_OBJ_PLANE:
        if (auto* plane = dynamic_cast<const WBPlaneGraphics*>(obj)) return Save(plane, e);
        return nullptr;
    case WB_OBJ_TEXT:
        if (auto* text = dynamic_cast<const WBTextGraphics*>(obj)) return Save(text, e);
        return nullptr;
    case WB_OBJ_HAND:
        if (auto* hand = dynamic_cast<const WBHandGraphics*>(obj)) return Save(hand, e);
        return nullptr;
    case WB_OBJ_PICTURE:
        if (auto* picture = dynamic_cast<const WBPictureGraphics*>(obj)) return Save(picture, e);
        return nullptr;
    case WB_OBJ_POINT:
        if (auto* point = dynamic_cast<const WBPointGraphics*>(obj)) return Save(point, e);
        return nullptr;
    default: return nullptr;
    }
}

bool XMLProtocolParser::Load(const TiXmlElement* e, WBPointGraphics* obj) {
    if (!ReadHead(e, obj) || !GetNum(e, "LW", &obj->m_point_width) || !GetNum(e, "LC", &obj->m_point_color))
        return false;
    ReadPoints(e, &obj->m_point);
    return true;
}

bool XMLProtocolParser::Load(const TiXmlElement* e, WBLineGraphics* obj) {
    if (!ReadHead(e, obj) || !GetNum(e, "LS", &obj->m_line_style) || !GetNum(e, "LW", &obj->m_point_width) ||
        !GetNum(e, "LC", &obj->m_point_color))
        return false;
    ReadPoints(e, &obj->m_point);
    return true;
}

bool XMLProtocolParser::Load(const TiXmlElement* e, WBPlaneGraphics* obj) {
    return ReadPlaneAttributes(e, obj) && ReadCorners(e, obj);
}

// The hand form as written (X, Y on the element) or a point list.
bool XMLProtocolParser::Load(const TiXmlElement* e, WBHandGraphics* obj) {
    tagPOINT pt;
    if (e->Attribute("X") != nullptr && e->Attribute("Y") != nullptr && e->Attribute("LW") == nullptr) {
        if (!ReadHead(e, obj)) return false;
        GetInt(e, "X", &pt.x);
        GetInt(e, "Y", &pt.y);
        obj->m_point = {pt};
        return true;
    }
    return Load(e, static_cast<WBPointGraphics*>(obj));
}

bool XMLProtocolParser::Load(const TiXmlElement* e, WBTextGraphics* obj) {
    if (!ReadHead(e, obj) || !GetNum(e, "TC", &obj->m_text_color)) return false;
    const TiXmlElement* text = e->FirstChildElement("Text");
    const char* content = text ? text->GetText() : nullptr;
    if (content == nullptr || *content == '\0') return false;
    obj->m_text = content;
    if (const TiXmlElement* font = e->FirstChildElement("Font")) {
        tagLOGFONTA& f = obj->m_font;
        if (const char* name = font->Attribute("Name")) {
            // The face name fits 31 bytes and its terminator, cut at a character boundary.
            const std::string face = WBASELIB::Utf8Prefix(name, sizeof f.lfFaceName - 1);
            std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
            std::memcpy(f.lfFaceName, face.data(), face.size());
        }
        GetNum(font, "Width", &f.lfWidth);
        GetNum(font, "Height", &f.lfHeight);
        GetNum(font, "Weight", &f.lfWeight);
        GetNum(font, "Underline", &f.lfUnderline);
        GetNum(font, "StrikeOut", &f.lfStrikeOut);
        GetNum(font, "CharSet", &f.lfCharSet);
        f.lfItalic = 0;
        f.lfEscapement = f.lfOrientation = 0;
        f.lfOutPrecision = f.lfClipPrecision = f.lfQuality = 0;
        f.lfPitchAndFamily = 0x30;
    }
    return ReadCorners(e, obj);
}

bool XMLProtocolParser::Load(const TiXmlElement* e, WBPictureGraphics* obj) {
    if (!ReadHead(e, obj)) return false;
    const TiXmlElement* stream = e->FirstChildElement("Stream");
    if (stream == nullptr) return false;
    const char* guid = stream->Attribute("Guid");
    if (guid == nullptr || !ReadGuid(guid, &obj->m_file_guid)) return false;
    const char* name = stream->Attribute("Name");
    if (name == nullptr) return false;
    WBDataHelper::AdjustFileName(name, obj);
    if (!GetNum(stream, "Pos", &obj->m_file_stream_pos) || !GetNum(stream, "Len", &obj->m_file_stream_length))
        return false;
    return ReadCorners(e, obj);
}

bool XMLProtocolParser::Auto(const TiXmlElement* e, WBGraphicsObj* obj) {
    if (e == nullptr || obj == nullptr) return false;
    bool ok = false;
    switch (obj->m_obj_type) {
    case WB_OBJ_BEELINE:
    case WB_OBJ_ARROW:
    case WB_OBJ_PENCIL:
    case WB_OBJ_MASKPENCIL:
    case WB_OBJ_LINE:
        if (auto* line = dynamic_cast<WBLineGraphics*>(obj)) ok = Load(e, line);
        break;
    case WB_OBJ_RECT:
    case WB_OBJ_ROUNDRECT:
    case WB_OBJ_ELLIPSE:
    case WB_OBJ_PLANE:
        if (auto* plane = dynamic_cast<WBPlaneGraphics*>(obj)) ok = Load(e, plane);
        break;
    case WB_OBJ_TEXT:
        if (auto* text = dynamic_cast<WBTextGraphics*>(obj)) ok = Load(e, text);
        break;
    case WB_OBJ_PICTURE:
        if (auto* picture = dynamic_cast<WBPictureGraphics*>(obj)) ok = Load(e, picture);
        break;
    case WB_OBJ_HAND:
        if (auto* hand = dynamic_cast<WBHandGraphics*>(obj)) ok = Load(e, hand);
        break;
    case WB_OBJ_POINT:
        if (auto* point = dynamic_cast<WBPointGraphics*>(obj)) ok = Load(e, point);
        break;
    default: break;
    }
    return ok && CheckPointCount(obj);
}

bool XMLProtocolParser::CheckPointCount(const WBGraphicsObj* obj) {
    auto* point = dynamic_cast<const WBPointGraphics*>(obj);
    if (point == nullptr || point->m_point.empty()) return false;
    const size_t n = point->m_point.size();
    switch (obj->m_obj_type) {
    case WB_OBJ_BEELINE:
    case WB_OBJ_ARROW:
    case WB_OBJ_PENCIL:
    case WB_OBJ_MASKPENCIL:
    case WB_OBJ_LINE:
    case WB_OBJ_PLANE: return n >= 2;
    case WB_OBJ_RECT:
    case WB_OBJ_ROUNDRECT:
    case WB_OBJ_ELLIPSE:
    case WB_OBJ_TEXT:
    case WB_OBJ_PICTURE: return n == 8;
    case WB_OBJ_HAND:
    case WB_OBJ_POINT: return true;
    default: return false;
    }
}

// ---- pages ----

WBPageData::~WBPageData() {
    for (WBGraphicsObj* obj : m_graphicsobj_list) delete obj;
    delete m_bg;
}

bool WBPageData::Save(TiXmlElement* e) const {
    if (e == nullptr) return false;
    SetInt(e, "Id", m_page_index);
    if (m_is_save_bgstream && m_bg != nullptr) {
        TiXmlElement bg("BG");
        bg.SetAttribute("Guid", GuidText(m_bg->m_file_guid).c_str());
        bg.SetAttribute("Name", m_bg->m_file_name.c_str());
        SetInt(&bg, "Pos", m_bg->m_file_stream_pos);
        SetInt(&bg, "Len", m_bg->m_file_stream_length);
        e->InsertEndChild(bg);
    }
    for (const WBGraphicsObj* obj : m_graphicsobj_list) {
        TiXmlElement child("Obj");
        if (XMLProtocolBuilder::Aotu(obj, &child) != nullptr) e->InsertEndChild(child);
    }
    return true;
}

bool WBPageData::LoadBG(const TiXmlElement* e) {
    const char* guid = e->Attribute("Guid");
    _GUID parsed = m_bg ? m_bg->m_file_guid : _GUID{};
    if (guid == nullptr || !ReadGuid(guid, &parsed)) return false;
    if (m_bg == nullptr) m_bg = new WBPictureGraphics;
    m_bg->m_file_guid = parsed;
    const char* name = e->Attribute("Name");
    if (name == nullptr) return false;
    WBDataHelper::AdjustFileName(name, m_bg);
    return GetNum(e, "Pos", &m_bg->m_file_stream_pos) && GetNum(e, "Len", &m_bg->m_file_stream_length);
}

bool WBPageData::Load(const TiXmlElement* e) {
    if (e == nullptr || !GetNum(e, "Id", &m_page_index)) return false;
    if (const TiXmlElement* bg = e->FirstChildElement("BG")) LoadBG(bg);
    for (const TiXmlElement* c = e->FirstChildElement("Obj"); c != nullptr; c = c->NextSiblingElement()) {
        int32_t type;
        if (!GetInt(c, "Type", &type)) return false;
        WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(type);
        if (obj == nullptr) continue;
        if (XMLProtocolParser::Auto(c, obj))
            m_graphicsobj_list.push_back(obj);
        else
            WBDataHelper::FreeWBGraphicsObj(obj);
    }
    return true;
}

void WBPageData::SetBg(const _GUID& guid, const char* name, uint32_t pos, uint32_t length, bool saveInPage,
                       const tagSIZE& size) {
    if (m_bg == nullptr) m_bg = new WBPictureGraphics;
    m_bg->m_file_guid = guid;
    m_bg->m_file_name = name ? name : "";
    m_bg->m_file_stream_pos = pos;
    m_bg->m_file_stream_length = length;
    m_is_save_bgstream = saveInPage;
    WBDataHelper::MakeRectToPointObj(m_bg, tagRECT{0, 0, size.cx, size.cy});
}

// ---- documents ----

WBDocData::~WBDocData() {
    for (WBPageData* page : m_page_vector) delete page;
}

bool WBDocData::Save(TiXmlElement* e) const {
    if (e == nullptr) return false;
    SetInt(e, "Count", std::max<uint32_t>(m_page_count, 1));
    SetInt(e, "Width", m_page_size.cx);
    SetInt(e, "Height", m_page_size.cy);
    SetInt(e, "Type", m_doc_type);
    if (!m_is_save_stream_in_page) {
        TiXmlElement bg("BG");
        bg.SetAttribute("Guid", GuidText(m_file_guid).c_str());
        bg.SetAttribute("Name", m_file_name.c_str());
        bg.SetAttribute("ExName", m_filext_name.c_str());
        e->InsertEndChild(bg);
    }
    for (const WBPageData* page : m_page_vector) {
        if (page == nullptr) continue;
        TiXmlElement child("Page");
        if (page->Save(&child)) e->InsertEndChild(child);
    }
    return true;
}

bool WBDocData::LoadBG(const TiXmlElement* e) {
    const char* guid = e->Attribute("Guid");
    if (guid == nullptr) return false;
    ReadGuid(guid, &m_file_guid);
    const char* name = e->Attribute("Name");
    if (name == nullptr) return false;
    m_file_name = WBDataHelper::BareFileName(name);
    const char* ext = e->Attribute("ExName");
    if (ext == nullptr) return false;
    m_filext_name = WBDataHelper::BareFileName(ext);
    m_is_save_stream_in_page = false;
    return true;
}

bool WBDocData::Load(const TiXmlElement* e) {
    if (e == nullptr) return false;
    int32_t count = 0;
    if (!GetInt(e, "Count", &count)) return false;
    if (count < 1 || static_cast<uint32_t>(count) > kMaxPageCount) {
        WB_LOG("WBDocData::Load refused, page count %d out of 1..%u.\n", static_cast<int>(count),
               static_cast<unsigned>(kMaxPageCount));
        return false;
    }
    tagSIZE size;
    if (!GetInt(e, "Width", &size.cx) || !GetInt(e, "Height", &size.cy)) return false;
    // A document loaded again replaces what the board held: its pages are not added twice.
    for (WBPageData* page : m_page_vector) delete page;
    m_page_vector.clear();
    m_page_count = static_cast<uint32_t>(count);
    m_page_size = size;
    m_doc_type = 1;
    GetInt(e, "Type", &m_doc_type);
    for (uint32_t i = 1; i <= m_page_count; i++) {
        auto* page = new WBPageData;
        page->m_page_index = i;
        page->m_page_size = size;
        m_page_vector.push_back(page);
    }
    for (const TiXmlElement* c = e->FirstChildElement("Page"); c != nullptr; c = c->NextSiblingElement()) {
        int32_t id;
        if (!GetInt(c, "Id", &id) || id < 1 || static_cast<uint32_t>(id) > m_page_count) break;
        WBPageData* page = m_page_vector[id - 1];
        if (page->Load(c) && page->m_bg != nullptr) m_file_guid = page->m_bg->m_file_guid;
    }
    if (const TiXmlElement* bg = e->FirstChildElement("BG")) LoadBG(bg);
    return true;
}

// ---- paths and text ----

char* XMLDocMsgParser::ParsePath(char* path, char** name, char** attribute, char** value) {
    if (name) *name = nullptr;
    if (attribute) *attribute = nullptr;
    if (value) *value = nullptr;
    if (path == nullptr || *path == '\0') return nullptr;
    char* rest = std::strchr(path, '/');
    if (rest != nullptr) *rest++ = '\0';
    if (name) *name = path;
    char* blank = std::strchr(path, ' ');
    if (blank == nullptr) return rest;
    *blank++ = '\0';
    while (*blank == ' ') blank++;
    if (attribute) *attribute = blank;
    char* eq = std::strchr(blank, '=');
    if (eq == nullptr) return rest;
    *eq++ = '\0';
    while (*eq == ' ') eq++;
    if (value) *value = eq;
    return rest;
}

std::string WBElementText(const TiXmlElement& element) {
    std::string out;
    out << element;
    return out;
}

TiXmlElement* WBParseElement(const char* text, TiXmlDocument* doc) {
    if (text == nullptr || doc == nullptr) return nullptr;
    doc->Clear();
    // Held to what TinyXML reads safely (valid UTF-8, bounded nesting, no cut-off markup at the
    // end); a text so refused leaves doc empty.
    WBASELIB::TiXmlParseText(*doc, text);
    return doc->FirstChildElement();
}

}  // namespace multiwhiteboard
