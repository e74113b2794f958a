// Hextile (encoding 5): the rectangle in 16 x 16 tiles, left to right and top to bottom (smaller
// at the right and bottom edges). Each tile starts with a mask byte; background and foreground
// carry over from tile to tile when not given again.
#pragma once

#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class CMsgHandler;
class ImageGetter;
struct Rect;

// Tile mask bits.
const int hextileRaw = 1;
const int hextileBgSpecified = 2;
const int hextileFgSpecified = 4;
const int hextileAnySubrects = 8;
const int hextileSubrectsColoured = 16;

// Writes rectangle r (pixels from ig) as Hextile tiles to os.
void hextileEncode8(const Rect& r, rdr::OutStream* os, ImageGetter* ig);
void hextileEncode16(const Rect& r, rdr::OutStream* os, ImageGetter* ig);
void hextileEncode32(const Rect& r, rdr::OutStream* os, ImageGetter* ig);

// The tile's AnySubrects and SubrectsColoured bits, with its background (the more frequent of
// its first two values, the first on a tie) and foreground (the other one).
int hextileTestTileType8(const rdr::U8* data, int w, int h, rdr::U8* bg, rdr::U8* fg);
int hextileTestTileType16(const rdr::U16* data, int w, int h, rdr::U16* bg, rdr::U16* fg);
int hextileTestTileType32(const rdr::U32* data, int w, int h, rdr::U32* bg, rdr::U32* fg);

// Encodes the tile's subrectangles against bg into encoded (count byte first, a pixel before each
// subrectangle when coloured) and returns the length, or -1 when it would exceed the raw tile
// (w x h pixels). data is overwritten.
int hextileEncodeTile8(rdr::U8* data, int w, int h, bool coloured, rdr::U8 bg, rdr::U8* encoded);
int hextileEncodeTile16(rdr::U16* data, int w, int h, bool coloured, rdr::U16 bg, rdr::U8* encoded);
int hextileEncodeTile32(rdr::U32* data, int w, int h, bool coloured, rdr::U32 bg, rdr::U8* encoded);

// Reads rectangle r tile by tile into buf (room for 256 pixels) and hands each tile to the
// handler. A subrectangle reaching outside its tile throws rdr::BadDataException "Hextile
// subrectangle outside its tile" before it is drawn.
void hextileDecode8(const Rect& r, rdr::InStream* is, rdr::U8* buf, CMsgHandler* handler);
void hextileDecode16(const Rect& r, rdr::InStream* is, rdr::U16* buf, CMsgHandler* handler);
void hextileDecode32(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* handler);

}  // namespace rfb
