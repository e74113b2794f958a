// Conversions between the whiteboard core's objects (multiwhiteboard::) and the app's whiteboard
// records (WhiteBoardRecords.h): colours, point lists, graphics objects by type, a board's status
// and document with its pages.
//
// Core colours are 0x00BBGGRR; record colours are UIColors (red from bits 0-7). Record points
// are "{x, y}" texts; each coordinate reaches the core truncated towards zero, clamped to the
// 32-bit range (an unreadable text or NaN is 0).
//
// The record class of a core object follows its type number, but a core object's class need not
// match it (a line object may carry any type number, as drawings added from this device do): a
// converter fills only the fields the object really has. Stateless; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/records/WhiteBoardRecords.h"
#include "framecore/base/WTypes.h"
#include "multiwhiteboard/WBGraphicsObj.h"

namespace multiwhiteboard {
struct WBData;
}

namespace wbconvert {

zmplatform::UIColor ColorFromColorRef(uint32_t color);
uint32_t ColorRefFromColor(const zmplatform::UIColor& color);

// Truncated towards zero and clamped to the 32-bit range; NaN gives 0.
int32_t TruncateCoordinate(double value);
// A point text ("{x, y}", read forgivingly) as core coordinates.
tagPOINT CorePointFromText(std::string_view text);
std::string TextFromCorePoint(const tagPOINT& point);

// Appends one text per point, in order.
void AppendPointTexts(const std::vector<tagPOINT>& points, std::vector<std::string>* texts);
// Appends one core point per text, in order.
void AppendCorePoints(const std::vector<std::string>& texts, std::vector<tagPOINT>* points);

// A new record of the class of the object's type number (1-13), filled from the object; none
// for a null object or another type number.
std::shared_ptr<WBGraphicsObj> RecordFromGraphicsObj(const multiwhiteboard::WBGraphicsObj* obj);

// Fills a core line object from a record (the conversion of a drawing added on this device):
// the type number (0-13, else 0), the points appended, the point width, the point colour (none:
// the board's default line colour) and the line style (0-4; else the object's own). The
// object's id is never taken from the record.
void FillCoreObjectFromRecord(const WBGraphicsObj& record, multiwhiteboard::WBLineGraphics* obj);

// A new core object for a drawing added or changed on this device, filled as above (the caller
// owns it). Shapes (rectangles, rounded rectangles, ellipses, planes) are line objects of their
// own class: the whiteboard shares an object only when its class is the one of its type (a plain
// line typed as a rectangle stays on the local board). None for a record typed as a picture: the whiteboard reads an object of that type
// as a picture (its file name and identifier), which this conversion does not carry.
multiwhiteboard::WBLineGraphics* NewCoreObjectFromRecord(const WBGraphicsObj& record);

// The picture of a sub-file that has arrived: the file named by `file` (not the picture's own
// identifier), the picture's file name, stream range, fill, brush, line and point fields; id and
// type stay 0. A null picture gives a record with only the file.
std::shared_ptr<WBPictureGraphics> SubFilePictureRecord(const _GUID* file, const multiwhiteboard::WBGraphicsObj* pic);

// A board's status, document and pages; objects without a record class are skipped.
std::shared_ptr<WBData> WBDataFromBoard(const multiwhiteboard::WBData& board);

}  // namespace wbconvert
