// The graphics objects of a whiteboard page: strokes, lines, arrows, rectangles, ellipses, text
// boxes and pictures, with the helper that allocates, copies and frees them.
//
// Objects live on the heap and are freed through their virtual destructor. A page owns its
// objects; whoever holds an object that is not on a page frees it. Objects are not shared between
// threads except by handing them over; only the id counter is touched from any thread (atomic).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/base/WLogFont.h"
#include "framecore/base/WRect.h"
#include "framecore/base/WTypes.h"

struct tagPOINT {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const tagPOINT&) const = default;
};

namespace multiwhiteboard {

enum WBObjectType : int32_t {
    WB_OBJ_NONE = 0,
    WB_OBJ_BEELINE = 1,
    WB_OBJ_ARROW = 2,
    WB_OBJ_PENCIL = 3,
    WB_OBJ_MASKPENCIL = 4,
    WB_OBJ_RECT = 5,
    WB_OBJ_ROUNDRECT = 6,
    WB_OBJ_ELLIPSE = 7,
    WB_OBJ_TEXT = 8,
    WB_OBJ_HAND = 9,
    WB_OBJ_PICTURE = 10,
    WB_OBJ_POINT = 11,
    WB_OBJ_LINE = 12,
    WB_OBJ_PLANE = 13,
};

// Pen, fill and brush numbers pass through unchanged; the app layer maps them when drawing.
typedef int32_t WBLineStyle;
typedef int32_t WBFillMode;
typedef int32_t WBBrushStyle;

// Base of every object. A new object gets a fresh id: a process-wide counter (from 2048, one per
// object) plus the millisecond tick shifted left by 16, plus 655360000, in wrapping 32 bits.
class WBGraphicsObj {
public:
    WBGraphicsObj();
    virtual ~WBGraphicsObj() = default;
    WBGraphicsObj(const WBGraphicsObj&) = delete;
    WBGraphicsObj& operator=(const WBGraphicsObj&) = delete;

    uint32_t m_id;
    WBObjectType m_obj_type = WB_OBJ_NONE;
};

// Colours are 0x00BBGGRR.
class WBPointGraphics : public WBGraphicsObj {
public:
    WBPointGraphics();
    std::vector<tagPOINT> m_point;
    uint8_t m_point_width;
    uint32_t m_point_color;
};

class WBLineGraphics : public WBPointGraphics {
public:
    WBLineGraphics();
    WBLineStyle m_line_style;
};

class WBBeeLineGraphics : public WBLineGraphics {
public:
    WBBeeLineGraphics() { m_obj_type = WB_OBJ_BEELINE; }
};
class WBArrowGraphics : public WBLineGraphics {
public:
    WBArrowGraphics() { m_obj_type = WB_OBJ_ARROW; }
};
class WBPencilGraphics : public WBLineGraphics {
public:
    WBPencilGraphics() { m_obj_type = WB_OBJ_PENCIL; }
};
class WBMaskPencilGraphics : public WBLineGraphics {
public:
    WBMaskPencilGraphics() { m_obj_type = WB_OBJ_MASKPENCIL; }
};

// Rectangle-like objects hold their bounding rectangle as an eight-point outline, clockwise from
// the top-left corner: top-left, top middle, top-right, right middle, bottom-right, bottom
// middle, bottom-left, left middle.
class WBPlaneGraphics : public WBLineGraphics {
public:
    WBPlaneGraphics();
    WBFillMode m_fill_mode;
    uint32_t m_brush_color;
    WBBrushStyle m_brush_style;
};

class WBRectGraphics : public WBPlaneGraphics {
public:
    WBRectGraphics() { m_obj_type = WB_OBJ_RECT; }
};
class WBRoundRectGraphics : public WBPlaneGraphics {
public:
    WBRoundRectGraphics() { m_obj_type = WB_OBJ_ROUNDRECT; }
};
class WBEllipseGraphics : public WBPlaneGraphics {
public:
    WBEllipseGraphics() { m_obj_type = WB_OBJ_ELLIPSE; }
};

// Text is UTF-8, and so is the font's face name.
class WBTextGraphics : public WBPlaneGraphics {
public:
    WBTextGraphics();
    std::string m_text;
    uint32_t m_text_color;
    tagLOGFONTA m_font;
};

class WBPictureGraphics : public WBPlaneGraphics {
public:
    WBPictureGraphics();
    _GUID m_file_guid{};
    std::string m_file_name;
    uint32_t m_file_stream_pos = 0;
    uint32_t m_file_stream_length = 0;
};

class WBHandGraphics : public WBPointGraphics {
public:
    WBHandGraphics() { m_obj_type = WB_OBJ_HAND; }
};

class WBPageData;

class WBDataHelper {
public:
    // A new default object of the class for types 1 to 10 (a picture gets a fresh file GUID);
    // null for any other type.
    static WBGraphicsObj* AllocWBGraphicsObj(int32_t type);
    static void FreeWBGraphicsObj(WBGraphicsObj* obj) { delete obj; }
    static void ReleaseWBObjectData(WBGraphicsObj* obj) { delete obj; }
    // Frees every object of the page, then the page with its background picture.
    static void ReleaseWBPageData(WBPageData* page);

    static WBLineStyle GetDefaultLineStyle() { return 0; }
    static uint8_t GetDefaultLineWidth() { return 8; }
    static WBFillMode GetDefaultFillMode() { return 0; }
    static WBBrushStyle GetDefaultFillStyle() { return 0; }
    static void GetDefaultLineColor(uint32_t* color) { if (color) *color = 0xFF00; }
    static void GetDefaultFillColor(uint32_t* color) { if (color) *color = 0xFF00; }
    static void GetDefaultTextColor(uint32_t* color) { if (color) *color = 0; }
    // Writes the default font's fields (height -24, weight 400, pitch-and-family 0x30, the UTF-8
    // face name of the default Song typeface); other bytes of the face name stay as they were.
    static void GetDefaultFont(tagLOGFONTA* font);

    // Copies src into dst by dst's type (a copy carries src's id and type too). Returns dst seen
    // as its type's class, or null when either object is not of that class.
    static WBGraphicsObj* AutoDeepCopy(WBGraphicsObj* dst, const WBGraphicsObj* src);
    static void DeepCopy(WBGraphicsObj* dst, const WBGraphicsObj* src);
    static void DeepCopy(WBPointGraphics* dst, const WBPointGraphics* src);
    static void DeepCopy(WBPlaneGraphics* dst, const WBPlaneGraphics* src);
    static void DeepCopy(WBTextGraphics* dst, const WBTextGraphics* src);
    static void DeepCopy(WBPictureGraphics* dst, const WBPictureGraphics* src);

    // Replaces the object's points by the eight-point outline of rect, whatever the order of its
    // corners; false only for a null object.
    static bool MakeRectToPointObj(WBPointGraphics* obj, const tagRECT& rect);

    // Stores name as the picture's file name; a name of 256 bytes or more is replaced by the
    // picture's GUID text followed by the name's extension (from its last "."). Names come from
    // peers and documents and are later joined to the board's folder, so only the last
    // component of a name with folder parts ("/" or "\\") is kept; a name that is nothing but
    // folder parts, "." or ".." becomes the GUID text.
    static void AdjustFileName(const char* name, WBPictureGraphics* picture);
    // The text after the last "/" or "\\"; empty for "." and "..".
    static std::string BareFileName(const std::string& name);
};

}  // namespace multiwhiteboard
