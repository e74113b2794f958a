#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"

#include <cmath>
#include <limits>

#include "Classes/records/RecordConverters.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/WBDocData.h"
#include "platform/quartz/Geometry.h"

namespace wbconvert {

namespace mwb = multiwhiteboard;

zmplatform::UIColor ColorFromColorRef(uint32_t color) {
    return {(color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0, 1.0};
}

uint32_t ColorRefFromColor(const zmplatform::UIColor& color) { return ConvertUIColorToColorRef(color); }

int32_t TruncateCoordinate(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

tagPOINT CorePointFromText(std::string_view text) {
    const zmplatform::CGPoint p = zmplatform::CGPointFromString(text);
    return tagPOINT{TruncateCoordinate(p.x), TruncateCoordinate(p.y)};
}

std::string TextFromCorePoint(const tagPOINT& point) {
    return zmplatform::StringFromCGPoint({static_cast<double>(point.x), static_cast<double>(point.y)});
}

void AppendPointTexts(const std::vector<tagPOINT>& points, std::vector<std::string>* texts) {
    if (texts == nullptr) return;
    texts->reserve(texts->size() + points.size());
    for (const tagPOINT& p : points) texts->push_back(TextFromCorePoint(p));
}

void AppendCorePoints(const std::vector<std::string>& texts, std::vector<tagPOINT>* points) {
    if (points == nullptr) return;
    points->reserve(points->size() + texts.size());
    for (const std::string& t : texts) points->push_back(CorePointFromText(t));
}

namespace {

// The record classes by type number; none for numbers outside 1-13.
std::shared_ptr<WBGraphicsObj> NewRecordOfType(int32_t type) {
    switch (type) {
    case mwb::WB_OBJ_BEELINE: return std::make_shared<WBBeeLineGraphics>();
    case mwb::WB_OBJ_ARROW: return std::make_shared<WBArrowGraphics>();
    case mwb::WB_OBJ_PENCIL: return std::make_shared<WBPencilGraphics>();
    case mwb::WB_OBJ_MASKPENCIL: return std::make_shared<WBMaskPencilGraphics>();
    case mwb::WB_OBJ_RECT: return std::make_shared<WBRectGraphics>();
    case mwb::WB_OBJ_ROUNDRECT: return std::make_shared<WBRoundRectGraphics>();
    case mwb::WB_OBJ_ELLIPSE: return std::make_shared<WBEllipseGraphics>();
    case mwb::WB_OBJ_TEXT: return std::make_shared<WBTextGraphics>();
    case mwb::WB_OBJ_HAND: return std::make_shared<WBHandGraphics>();
    case mwb::WB_OBJ_PICTURE: return std::make_shared<WBPictureGraphics>();
    case mwb::WB_OBJ_POINT: return std::make_shared<WBPointGraphics>();
    case mwb::WB_OBJ_LINE: return std::make_shared<WBLineGraphics>();
    case mwb::WB_OBJ_PLANE: return std::make_shared<WBPlaneGraphics>();
    default: return nullptr;
    }
}

// Point, line and plane fields, each level only where both sides have it.
void FillDrawingFields(const mwb::WBGraphicsObj* obj, WBGraphicsObj* record) {
    auto* pointRec = dynamic_cast<WBPointGraphics*>(record);
    const auto* point = dynamic_cast<const mwb::WBPointGraphics*>(obj);
    if (pointRec == nullptr || point == nullptr) return;
    AppendPointTexts(point->m_point, &pointRec->m_point);
    pointRec->m_point_width = point->m_point_width;
    pointRec->m_point_color = ColorFromColorRef(point->m_point_color);

    auto* lineRec = dynamic_cast<WBLineGraphics*>(record);
    const auto* line = dynamic_cast<const mwb::WBLineGraphics*>(obj);
    if (lineRec == nullptr || line == nullptr) return;
    lineRec->m_line_style = (line->m_line_style >= 1 && line->m_line_style <= 4) ? line->m_line_style : 0;

    auto* planeRec = dynamic_cast<WBPlaneGraphics*>(record);
    const auto* plane = dynamic_cast<const mwb::WBPlaneGraphics*>(obj);
    if (planeRec == nullptr || plane == nullptr) return;
    planeRec->m_fill_mode = (plane->m_fill_mode == 1 || plane->m_fill_mode == 2) ? plane->m_fill_mode : 0;
    planeRec->m_brush_color = ColorFromColorRef(plane->m_brush_color);
    planeRec->m_brush_style = (plane->m_brush_style >= 1 && plane->m_brush_style <= 6) ? plane->m_brush_style : 0;
}

std::string CommaText(const _GUID& guid) {
    std::string text;
    ConvertGuidToNSString(guid, &text);
    return text;
}

void FillPictureFile(const mwb::WBPictureGraphics& pic, WBPictureGraphics* record) {
    record->m_file_name = pic.m_file_name;
    record->m_file_stream_pos = pic.m_file_stream_pos;
    record->m_file_stream_length = pic.m_file_stream_length;
}

}  // namespace

std::shared_ptr<WBGraphicsObj> RecordFromGraphicsObj(const mwb::WBGraphicsObj* obj) {
    if (obj == nullptr) return nullptr;
    std::shared_ptr<WBGraphicsObj> record = NewRecordOfType(obj->m_obj_type);
    if (!record) return nullptr;
    record->m_id = obj->m_id;
    record->m_obj_type = obj->m_obj_type;
    FillDrawingFields(obj, record.get());
    if (auto* textRec = dynamic_cast<WBTextGraphics*>(record.get())) {
        if (const auto* text = dynamic_cast<const mwb::WBTextGraphics*>(obj)) {
            textRec->m_text = text->m_text;
            textRec->m_text_color = ColorFromColorRef(text->m_text_color);
            textRec->fontHeight = text->m_font.lfHeight;
            textRec->fontWeight = text->m_font.lfWeight;
            textRec->fontItalic = text->m_font.lfItalic != 0;
            textRec->fontUnderLine = text->m_font.lfUnderline != 0;
            textRec->fontStrikeOut = text->m_font.lfStrikeOut != 0;
        }
    } else if (auto* picRec = dynamic_cast<WBPictureGraphics*>(record.get())) {
        if (const auto* pic = dynamic_cast<const mwb::WBPictureGraphics*>(obj)) {
            picRec->m_file_guid = CommaText(pic->m_file_guid);
            FillPictureFile(*pic, picRec);
        }
    }
    return record;
}

void FillCoreObjectFromRecord(const WBGraphicsObj& record, mwb::WBLineGraphics* obj) {
    if (obj == nullptr) return;
    obj->m_obj_type = (record.m_obj_type >= 0 && record.m_obj_type <= mwb::WB_OBJ_PLANE)
                          ? static_cast<mwb::WBObjectType>(record.m_obj_type)
                          : mwb::WB_OBJ_NONE;
    const auto* point = dynamic_cast<const WBPointGraphics*>(&record);
    if (point != nullptr) {
        AppendCorePoints(point->m_point, &obj->m_point);
        obj->m_point_width = point->m_point_width;
    }
    if (point != nullptr && point->m_point_color)
        obj->m_point_color = ColorRefFromColor(*point->m_point_color);
    else
        mwb::WBDataHelper::GetDefaultLineColor(&obj->m_point_color);
    if (const auto* line = dynamic_cast<const WBLineGraphics*>(&record);
        line != nullptr && line->m_line_style >= 0 && line->m_line_style <= 4)
        obj->m_line_style = static_cast<mwb::WBLineStyle>(line->m_line_style);
}

mwb::WBLineGraphics* NewCoreObjectFromRecord(const WBGraphicsObj& record) {
    mwb::WBLineGraphics* core = nullptr;
    switch (record.m_obj_type) {
    case mwb::WB_OBJ_PICTURE: return nullptr;
    case mwb::WB_OBJ_RECT: core = new mwb::WBRectGraphics(); break;
    case mwb::WB_OBJ_ROUNDRECT: core = new mwb::WBRoundRectGraphics(); break;
    case mwb::WB_OBJ_ELLIPSE: core = new mwb::WBEllipseGraphics(); break;
    case mwb::WB_OBJ_PLANE: core = new mwb::WBPlaneGraphics(); break;
    default: core = new mwb::WBLineGraphics(); break;
    }
    FillCoreObjectFromRecord(record, core);
    return core;
}

std::shared_ptr<WBPictureGraphics> SubFilePictureRecord(const _GUID* file, const mwb::WBGraphicsObj* pic) {
    auto record = std::make_shared<WBPictureGraphics>();
    if (file != nullptr) record->m_file_guid = CommaText(*file);
    if (const auto* picture = dynamic_cast<const mwb::WBPictureGraphics*>(pic)) FillPictureFile(*picture, record.get());
    FillDrawingFields(pic, record.get());
    return record;
}

std::shared_ptr<WBData> WBDataFromBoard(const mwb::WBData& board) {
    auto status = std::make_shared<WBStatusData>();
    const mwb::WBStatusData& s = board.m_status;
    status->m_page = s.m_page;
    status->m_userId = s.m_userId;
    status->m_rightsIndex = s.m_rightsIndex;
    status->m_zoom = s.m_zoom;
    status->m_roatationangle = s.m_roatationangle;
    status->m_bkcolor_index = s.m_bkcolor_index;
    status->m_bkcolor = s.m_bkcolor;
    status->m_indicator_point = {static_cast<double>(s.m_indicator_point.x), static_cast<double>(s.m_indicator_point.y)};
    status->m_lefttop_position = {static_cast<double>(s.m_lefttop_position.x),
                                  static_cast<double>(s.m_lefttop_position.y)};
    status->m_name = s.m_name;

    auto doc = std::make_shared<WBDocData>();
    const mwb::WBDocData& d = board.m_document;
    doc->m_page_count = d.m_page_count;
    doc->m_page_size = {static_cast<double>(d.m_page_size.cx), static_cast<double>(d.m_page_size.cy)};
    doc->m_doc_type = d.m_doc_type;
    doc->m_is_save_stream_in_page = d.m_is_save_stream_in_page;
    doc->m_file_guid = CommaText(d.m_file_guid);
    // The core keeps no path of the document's file: m_file_path stays empty.
    doc->m_file_name = d.m_file_name;
    doc->m_filext_name = d.m_filext_name;
    doc->m_page_vector.reserve(d.m_page_vector.size());
    for (const mwb::WBPageData* p : d.m_page_vector) {
        if (p == nullptr) continue;
        auto page = std::make_shared<WBPageData>();
        page->m_page_index = p->m_page_index;
        page->m_page_size = zmplatform::CGSizeFromString(zmplatform::StringFromCGSize(
            {static_cast<double>(p->m_page_size.cx), static_cast<double>(p->m_page_size.cy)}));
        page->m_is_save_bgstream = p->m_is_save_bgstream;
        if (p->m_bg != nullptr) {
            // The background is a picture whatever type number it carries.
            page->m_bg = std::make_shared<WBPictureGraphics>();
            page->m_bg->m_id = p->m_bg->m_id;
            page->m_bg->m_obj_type = (p->m_bg->m_obj_type >= 1 && p->m_bg->m_obj_type <= mwb::WB_OBJ_PLANE)
                                         ? p->m_bg->m_obj_type
                                         : 0;
            FillDrawingFields(p->m_bg, page->m_bg.get());
            page->m_bg->m_file_guid = CommaText(p->m_bg->m_file_guid);
            FillPictureFile(*p->m_bg, page->m_bg.get());
        }
        page->m_graphicsobj_list.reserve(p->m_graphicsobj_list.size());
        for (const mwb::WBGraphicsObj* o : p->m_graphicsobj_list)
            if (auto record = RecordFromGraphicsObj(o)) page->m_graphicsobj_list.push_back(std::move(record));
        doc->m_page_vector.push_back(std::move(page));
    }

    auto data = std::make_shared<WBData>();
    data->m_status = std::move(status);
    data->m_document = std::move(doc);
    return data;
}

}  // namespace wbconvert
