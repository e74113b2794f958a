// RRE (encoding 2): a U32 subrectangle count, the background pixel, then for each subrectangle
// its pixel and x, y, width, height as U16, relative to the rectangle.
#pragma once

#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class CMsgHandler;
struct Rect;

// The background: among the first (up to) four distinct values met in row order, the one seen
// most often before a fifth value shows up; ties go to the value seen first.
rdr::U8 rreChooseBackground8(const rdr::U8* data, int w, int h);
rdr::U16 rreChooseBackground16(const rdr::U16* data, int w, int h);
rdr::U32 rreChooseBackground32(const rdr::U32* data, int w, int h);

// Writes the background and the subrectangles of data (w x h pixels; overwritten) to os and
// returns their count, or -1 as soon as what was written exceeds w x h bytes (send Raw instead).
int rreEncode8(rdr::U8* data, int w, int h, rdr::OutStream* os);
int rreEncode16(rdr::U16* data, int w, int h, rdr::OutStream* os);
int rreEncode32(rdr::U32* data, int w, int h, rdr::OutStream* os);
int rreEncode8(rdr::U8* data, int w, int h, rdr::OutStream* os, rdr::U8 bg);
int rreEncode16(rdr::U16* data, int w, int h, rdr::OutStream* os, rdr::U16 bg);
int rreEncode32(rdr::U32* data, int w, int h, rdr::OutStream* os, rdr::U32 bg);

// Reads one RRE rectangle r and draws it through the handler. A subrectangle reaching outside r
// throws rdr::BadDataException "RRE subrectangle outside its rectangle" before it is drawn.
void rreDecode8(const Rect& r, rdr::InStream* is, CMsgHandler* handler);
void rreDecode16(const Rect& r, rdr::InStream* is, CMsgHandler* handler);
void rreDecode32(const Rect& r, rdr::InStream* is, CMsgHandler* handler);

}  // namespace rfb
