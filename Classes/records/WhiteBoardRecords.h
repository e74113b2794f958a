// The app's whiteboard records: graphics objects of a page (the record class follows the object's
// type number), pages, documents, a board's status and the whole board as the screens receive it.
// They carry the same names as the core's multiwhiteboard:: classes but hold app values: colours
// as zmplatform::UIColor (none: not given), points as "{x, y}" texts, file identifiers as comma
// texts. Record rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"

// Type numbers: 1 bee-line, 2 arrow, 3 pencil, 4 mask pencil, 5 rectangle, 6 rounded rectangle,
// 7 ellipse, 8 text, 9 hand, 10 picture, 11 point, 12 line, 13 plane; 0 none.
class WBGraphicsObj {
public:
    virtual ~WBGraphicsObj() = default;
    uint32_t m_id = 0;
    int64_t m_obj_type = 0;
};

class WBPointGraphics : public WBGraphicsObj {
public:
    std::vector<std::string> m_point;          // "{x, y}" each, in drawing order
    uint8_t m_point_width = 0;
    std::optional<zmplatform::UIColor> m_point_color;
};

class WBLineGraphics : public WBPointGraphics {
public:
    int64_t m_line_style = 0;                  // 0-4
};

class WBPlaneGraphics : public WBLineGraphics {
public:
    int64_t m_fill_mode = 0;                   // 0-2
    std::optional<zmplatform::UIColor> m_brush_color;
    int64_t m_brush_style = 0;                 // 0-6
};

class WBTextGraphics : public WBPlaneGraphics {
public:
    std::string m_text;
    std::optional<zmplatform::UIColor> m_text_color;
    int32_t fontHeight = 0;
    int32_t fontWeight = 0;
    bool fontItalic = false;
    bool fontUnderLine = false;
    bool fontStrikeOut = false;
};

class WBPictureGraphics : public WBPlaneGraphics {
public:
    std::string m_file_guid;                   // comma text
    std::string m_file_name;
    uint32_t m_file_stream_pos = 0;
    uint32_t m_file_stream_length = 0;
    int32_t m_page_index = 0;
};

class WBBeeLineGraphics : public WBLineGraphics {};
class WBArrowGraphics : public WBLineGraphics {};
class WBPencilGraphics : public WBLineGraphics {};
class WBMaskPencilGraphics : public WBLineGraphics {};
class WBRectGraphics : public WBPlaneGraphics {};
class WBRoundRectGraphics : public WBPlaneGraphics {};
class WBEllipseGraphics : public WBPlaneGraphics {};
class WBHandGraphics : public WBPointGraphics {};

// One page of a board's document; the objects in drawing order.
class WBPageData {
public:
    uint32_t m_page_index = 0;                 // 1-based
    zmplatform::CGSize m_page_size;
    bool m_is_save_bgstream = false;
    std::shared_ptr<WBPictureGraphics> m_bg;   // none: the page has no background picture
    std::vector<std::shared_ptr<WBGraphicsObj>> m_graphicsobj_list;
};

class WBDocData {
public:
    uint32_t m_page_count = 0;
    zmplatform::CGSize m_page_size;
    int32_t m_doc_type = 0;
    bool m_is_save_stream_in_page = false;
    std::string m_file_guid;                   // comma text
    std::string m_file_path;
    std::string m_file_name;
    std::string m_filext_name;
    std::vector<std::shared_ptr<WBPageData>> m_page_vector;
};

class WBStatusData {
public:
    int32_t m_page = 0;
    uint32_t m_userId = 0;
    uint32_t m_rightsIndex = 0;
    int32_t m_zoom = 0;
    int32_t m_roatationangle = 0;              // degrees
    int32_t m_bkcolor_index = 0;
    uint64_t m_bkcolor = 0;                    // 0x00BBGGRR
    std::optional<zmplatform::UIColor> m_bkcolor_obj;
    zmplatform::CGPoint m_indicator_point;
    zmplatform::CGPoint m_lefttop_position;
    std::string m_name;
};

class WBData {
public:
    std::shared_ptr<WBStatusData> m_status;
    std::shared_ptr<WBDocData> m_document;
};

// A board's background colour as the board view last changed it.
class WBInfoModel {
public:
    uint64_t dwWBID = 0;
    std::optional<zmplatform::UIColor> nColor;
    bool isChangeBkColor = false;
    uint32_t changeCount = 0;
};

// The process's list of WBInfoModel records: made on first use, never released. The list is
// the caller's to guard (the board views use it on the main thread only).
class WBInfos {
public:
    static WBInfos& instance() {
        static WBInfos* infos = new WBInfos();  // lives as long as the process
        return *infos;
    }
    std::vector<std::shared_ptr<WBInfoModel>> wbInfoArray;

private:
    WBInfos() = default;
};
