#include "multiwhiteboard/WBGraphicsObj.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"
#include "multiwhiteboard/WBDocData.h"

namespace multiwhiteboard {

namespace {
std::atomic<uint32_t> g_idCounter{2048};

// "宋体" in UTF-8.
constexpr char kDefaultFace[] = "\xE5\xAE\x8B\xE4\xBD\x93";
}  // namespace

WBGraphicsObj::WBGraphicsObj() {
    const uint32_t tick = WBASELIB::GetTickCount();
    m_id = g_idCounter.fetch_add(1, std::memory_order_relaxed) + (tick << 16) + 655360000u;
}

WBPointGraphics::WBPointGraphics() {
    m_point_width = WBDataHelper::GetDefaultLineWidth();
    WBDataHelper::GetDefaultLineColor(&m_point_color);
    m_obj_type = WB_OBJ_POINT;
}

WBLineGraphics::WBLineGraphics() {
    m_line_style = WBDataHelper::GetDefaultLineStyle();
    m_obj_type = WB_OBJ_LINE;
}

WBPlaneGraphics::WBPlaneGraphics() {
    m_fill_mode = WBDataHelper::GetDefaultFillMode();
    WBDataHelper::GetDefaultFillColor(&m_brush_color);
    m_brush_style = WBDataHelper::GetDefaultFillStyle();
    m_obj_type = WB_OBJ_PLANE;
}

WBTextGraphics::WBTextGraphics() {
    WBDataHelper::GetDefaultTextColor(&m_text_color);
    m_font = tagLOGFONTA{};
    WBDataHelper::GetDefaultFont(&m_font);
    m_obj_type = WB_OBJ_TEXT;
}

WBPictureGraphics::WBPictureGraphics() { m_obj_type = WB_OBJ_PICTURE; }

WBGraphicsObj* WBDataHelper::AllocWBGraphicsObj(int32_t type) {
    switch (type) {
    case WB_OBJ_BEELINE: return new WBBeeLineGraphics;
    case WB_OBJ_ARROW: return new WBArrowGraphics;
    case WB_OBJ_PENCIL: return new WBPencilGraphics;
    case WB_OBJ_MASKPENCIL: return new WBMaskPencilGraphics;
    case WB_OBJ_RECT: return new WBRectGraphics;
    case WB_OBJ_ROUNDRECT: return new WBRoundRectGraphics;
    case WB_OBJ_ELLIPSE: return new WBEllipseGraphics;
    case WB_OBJ_TEXT: return new WBTextGraphics;
    case WB_OBJ_HAND: return new WBHandGraphics;
    case WB_OBJ_PICTURE: {
        auto* picture = new WBPictureGraphics;
        WBASELIB::CoCreateGuid(&picture->m_file_guid);
        return picture;
    }
    default: return nullptr;
    }
}

void WBDataHelper::ReleaseWBPageData(WBPageData* page) { delete page; }

void WBDataHelper::GetDefaultFont(tagLOGFONTA* font) {
    if (font == nullptr) return;
    font->lfHeight = -24;
    font->lfWidth = 0;
    font->lfEscapement = 0;
    font->lfOrientation = 0;
    font->lfWeight = 400;
    font->lfItalic = font->lfUnderline = font->lfStrikeOut = font->lfCharSet = 0;
    font->lfOutPrecision = font->lfClipPrecision = font->lfQuality = 0;
    font->lfPitchAndFamily = 0x30;
    std::memcpy(font->lfFaceName, kDefaultFace, sizeof kDefaultFace);
}

void WBDataHelper::DeepCopy(WBGraphicsObj* dst, const WBGraphicsObj* src) {
    dst->m_id = src->m_id;
    dst->m_obj_type = src->m_obj_type;
}

void WBDataHelper::DeepCopy(WBPointGraphics* dst, const WBPointGraphics* src) {
    DeepCopy(static_cast<WBGraphicsObj*>(dst), static_cast<const WBGraphicsObj*>(src));
    if (dst != src) dst->m_point = src->m_point;
    dst->m_point_color = src->m_point_color;
    dst->m_point_width = src->m_point_width;
}

void WBDataHelper::DeepCopy(WBPlaneGraphics* dst, const WBPlaneGraphics* src) {
    DeepCopy(static_cast<WBPointGraphics*>(dst), static_cast<const WBPointGraphics*>(src));
    dst->m_line_style = src->m_line_style;
    dst->m_fill_mode = src->m_fill_mode;
    dst->m_brush_color = src->m_brush_color;
    dst->m_brush_style = src->m_brush_style;
}

void WBDataHelper::DeepCopy(WBTextGraphics* dst, const WBTextGraphics* src) {
    DeepCopy(static_cast<WBPlaneGraphics*>(dst), static_cast<const WBPlaneGraphics*>(src));
    dst->m_font = src->m_font;
    dst->m_text_color = src->m_text_color;
    dst->m_text = src->m_text;
}

void WBDataHelper::DeepCopy(WBPictureGraphics* dst, const WBPictureGraphics* src) {
    DeepCopy(static_cast<WBPlaneGraphics*>(dst), static_cast<const WBPlaneGraphics*>(src));
    dst->m_file_guid = src->m_file_guid;
    dst->m_file_name = src->m_file_name;
    dst->m_file_stream_pos = src->m_file_stream_pos;
    dst->m_file_stream_length = src->m_file_stream_length;
}

namespace {
template <class T>
WBGraphicsObj* CopyAs(WBGraphicsObj* dst, const WBGraphicsObj* src) {
    auto* d = dynamic_cast<T*>(dst);
    auto* s = dynamic_cast<const T*>(src);
    if (d == nullptr || s == nullptr) return nullptr;
    WBDataHelper::DeepCopy(d, s);
    return d;
}
}  // namespace

WBGraphicsObj* WBDataHelper::AutoDeepCopy(WBGraphicsObj* dst, const WBGraphicsObj* src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    switch (dst->m_obj_type) {
    case WB_OBJ_NONE: DeepCopy(dst, src); return dst;
    case WB_OBJ_BEELINE:
    case WB_OBJ_ARROW:
    case WB_OBJ_PENCIL:
    case WB_OBJ_MASKPENCIL:
    case WB_OBJ_LINE: {
        auto* d = dynamic_cast<WBLineGraphics*>(dst);
        auto* s = dynamic_cast<const WBLineGraphics*>(src);
        if (d == nullptr || s == nullptr) return nullptr;
        DeepCopy(static_cast<WBPointGraphics*>(d), static_cast<const WBPointGraphics*>(s));
        d->m_line_style = s->m_line_style;
        return d;
    }
    case WB_OBJ_RECT:
    case WB_OBJ_ROUNDRECT:
    case WB_OBJ_ELLIPSE:
    case WB_OBJ_PLANE: return CopyAs<WBPlaneGraphics>(dst, src);
    case WB_OBJ_TEXT: return CopyAs<WBTextGraphics>(dst, src);
    case WB_OBJ_HAND:
    case WB_OBJ_POINT: return CopyAs<WBPointGraphics>(dst, src);
    case WB_OBJ_PICTURE: return CopyAs<WBPictureGraphics>(dst, src);
    default: return nullptr;
    }
}

bool WBDataHelper::MakeRectToPointObj(WBPointGraphics* obj, const tagRECT& rect) {
    if (obj == nullptr) return false;
    const int32_t minX = std::min(rect.left, rect.right), maxX = std::max(rect.left, rect.right);
    const int32_t minY = std::min(rect.top, rect.bottom), maxY = std::max(rect.top, rect.bottom);
    // In 64 bits: the span of two far-apart 32-bit corners does not fit in 32.
    const int32_t midX = static_cast<int32_t>(minX + (static_cast<int64_t>(maxX) - minX) / 2);
    const int32_t midY = static_cast<int32_t>(minY + (static_cast<int64_t>(maxY) - minY) / 2);
    obj->m_point = {{minX, minY}, {midX, minY}, {maxX, minY}, {maxX, midY},
                    {maxX, maxY}, {midX, maxY}, {minX, maxY}, {minX, midY}};
    return true;
}

std::string WBDataHelper::BareFileName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
    if (bare == "." || bare == "..") bare.clear();
    return bare;
}

void WBDataHelper::AdjustFileName(const char* name, WBPictureGraphics* picture) {
    if (name == nullptr || picture == nullptr) return;
    const std::string bare = BareFileName(name);
    if (bare.size() < 256 && !(bare.empty() && *name != '\0')) {
        picture->m_file_name = bare;
        return;
    }
    char guid[WBASELIB::GUID_STRING_LEN + 1] = {};
    WBASELIB::StringFromGUID2(picture->m_file_guid, guid, sizeof guid);
    // The extension is kept only as far as the whole stays a usable file name (below 256 bytes).
    const size_t dot = bare.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : bare.substr(dot);
    picture->m_file_name = std::string(guid) + WBASELIB::Utf8Prefix(ext, 255 - std::strlen(guid));
}

}  // namespace multiwhiteboard
