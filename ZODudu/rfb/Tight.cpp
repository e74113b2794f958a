#include "ZODudu/rfb/Tight.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/Rect.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/TightJpeg.h"

namespace rfb {

namespace {

// The encoder's settings.
const int maxPiecePixels = 65536;
const int maxPieceWidth = 2048;
const int monoMinPixels = 32;
const int paletteDivisor = 96;
const int zlibLevelTight = 9;
// The level of each stream in use (full colour, two colours, palette); see setZlibLevels.
std::atomic<int> zlibLevelOfStream[3] = {zlibLevelTight, zlibLevelTight, zlibLevelTight};
// JPEG quality of each level a client can ask for.
const int jpegQualityOfLevel[10] = {15, 29, 41, 42, 62, 77, 79, 86, 92, 100};
const int smoothThreshold3 = 5000;
const int smoothThresholdOther = 2000;
const int minSplitPixels = 4096;
const int splitTile = 16;
const int minSolidPixels = 2048;

// Control bytes the encoder sends.
const rdr::U8 controlFill = 0x80;
const rdr::U8 controlJpeg = 0x90;
const rdr::U8 controlFullColour = 0x00;
const rdr::U8 controlMono = 0x50;     // stream 1, filter id follows
const rdr::U8 controlIndexed = 0x60;  // stream 2, filter id follows
const rdr::U8 filterCopy = 0, filterPalette = 1, filterGradient = 2;

// Filtered data shorter than this goes out as it is.
const size_t minToCompress = 12;

const int maxGradientWidth = 2048;

rdr::U32 swap32(rdr::U32 v) { return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24; }
rdr::U32 swap16(rdr::U32 v) { return (v >> 8 & 0xFF) | (v << 8 & 0xFF00); }

// A pixel's value in its format from its bytes in memory order, and back (this host is
// little-endian, as the rest of the pixel code assumes).
rdr::U32 formatValue(const PixelFormat& pf, rdr::U32 mem) {
    if (!pf.bigEndian) return mem;
    return pf.bpp == 32 ? swap32(mem) : pf.bpp == 16 ? swap16(mem) : mem;
}
rdr::U32 memoryValue(const PixelFormat& pf, rdr::U32 value) { return formatValue(pf, value); }

rdr::U32 loadPixel(const rdr::U8* p, int bytes) {
    rdr::U32 v = 0;
    std::memcpy(&v, p, size_t(bytes));
    return v;
}

}  // namespace

bool tightThreeBytePixels(const PixelFormat& pf) {
    return pf.bpp == 32 && pf.depth == 24 && pf.redMax == 255 && pf.greenMax == 255 && pf.blueMax == 255;
}

int tightWriteCompactLength(rdr::U8* out, int len) {
    int n = 0;
    out[n++] = rdr::U8(len & 0x7F);
    if (len > 0x7F) {
        out[n - 1] |= 0x80;
        out[n++] = rdr::U8(len >> 7 & 0x7F);
        if (len > 0x3FFF) {
            out[n - 1] |= 0x80;
            out[n++] = rdr::U8(len >> 14 & 0xFF);
        }
    }
    return n;
}

int tightReadCompactLength(rdr::InStream* is) {
    int b = is->readU8();
    int len = b & 0x7F;
    if (b & 0x80) {
        b = is->readU8();
        len |= (b & 0x7F) << 7;
        if (b & 0x80) len |= is->readU8() << 14;
    }
    return len;
}

// ---------------------------------------------------------------------------------------------
// Encoder

Encoder* vncEncodeTight::create(SMsgWriter* writer) { return new vncEncodeTight(writer); }

vncEncodeTight::vncEncodeTight(SMsgWriter* writer) : writer(writer) { std::memset(zs, 0, sizeof zs); }

vncEncodeTight::~vncEncodeTight() {
    for (int i = 0; i < 4; i++)
        if (zsActive[i]) deflateEnd(&zs[i]);
}

int vncEncodeTight::paletteLimit(int nPixels) {
    int limit = nPixels / paletteDivisor;
    if (limit < 2 && nPixels >= monoMinPixels) limit = 2;
    return limit;
}

int vncEncodeTight::NumCodedRects(const Rect& r) {
    const int w = r.width(), h = r.height();
    if ((long long)w * h >= minSplitPixels) return 0;
    if (w <= maxPieceWidth && w * h <= maxPiecePixels) return 1;
    const int subW = w < maxPieceWidth ? w : maxPieceWidth;
    const int subH = maxPiecePixels / subW;
    return ((w - 1) / maxPieceWidth + 1) * ((h - 1) / subH + 1);
}

bool vncEncodeTight::setZlibLevels(int fullColour, int mono, int indexed) {
    for (int level : {fullColour, mono, indexed})
        if (level < 0 || level > 9) return false;
    zlibLevelOfStream[0] = fullColour;
    zlibLevelOfStream[1] = mono;
    zlibLevelOfStream[2] = indexed;
    return true;
}

bool vncEncodeTight::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    const ConnParams* cp = writer->connParams();
    pf = cp->pf();
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) return false;
    bytesPerPixel = pf.bpp / 8;
    threeBytes = tightThreeBytePixels(pf);
    // JPEG is lossy: only for a client that asked for it with a quality level, and only where
    // its pixels hold the 24 bits of colour the picture decodes to.
    jpegQuality = cp->qualityLevel >= 0 && cp->qualityLevel <= 9 && pf.trueColour && pf.depth >= 24 && pf.bpp == 32
                      ? jpegQualityOfLevel[cp->qualityLevel]
                      : -1;
    fbWidth = cp->width;
    const long long fbPixels = (long long)cp->width * cp->height;
    if (!r.enclosed_by(Rect(0, 0, cp->width, cp->height)) || fbPixels * bytesPerPixel > 0x7FFFFFFF) return false;
    if (r.is_empty()) return true;
    int nPixels = 0;
    fb = writer->getImageBuf(int(fbPixels), int(fbPixels), &nPixels);
    if (!fb || nPixels < fbPixels) return false;
    ig->getImage(fb + (size_t(r.tl.y) * fbWidth + r.tl.x) * bytesPerPixel, r, fbWidth);
    encodeRect(r.tl.x, r.tl.y, r.width(), r.height());
    return true;
}

rdr::U32 vncEncodeTight::pixelAt(const rdr::U8* p) const { return loadPixel(p, bytesPerPixel); }

template <typename PIXEL>
bool vncEncodeTight::solidArea(int x, int y, int w, int h, rdr::U32 colour) const {
    const PIXEL c = PIXEL(colour);
    for (int dy = 0; dy < h; dy++) {
        const PIXEL* row = reinterpret_cast<const PIXEL*>(fb) + size_t(y + dy) * fbWidth + x;
        for (int dx = 0; dx < w; dx++)
            if (row[dx] != c) return false;
    }
    return true;
}

bool vncEncodeTight::areaIsSolid(int x, int y, int w, int h, rdr::U32 colour) const {
    switch (bytesPerPixel) {
        case 1: return solidArea<rdr::U8>(x, y, w, h, colour);
        case 2: return solidArea<rdr::U16>(x, y, w, h, colour);
        default: return solidArea<rdr::U32>(x, y, w, h, colour);
    }
}

bool vncEncodeTight::tileIsSolid(int x, int y, int w, int h, rdr::U32* colour) const {
    *colour = pixelAt(fb + (size_t(y) * fbWidth + x) * bytesPerPixel);
    return areaIsSolid(x, y, w, h, *colour);
}

void vncEncodeTight::findBestSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* wBest, int* hBest) const {
    int wPrev = w;
    *wBest = *hBest = 0;
    for (int dy = y; dy < y + h; dy += splitTile) {
        const int dh = y + h - dy < splitTile ? y + h - dy : splitTile;
        const int dw = wPrev < splitTile ? wPrev : splitTile;
        if (!areaIsSolid(x, dy, dw, dh, colour)) break;
        int dx = x + dw;
        while (dx < x + wPrev) {
            const int tw = x + wPrev - dx < splitTile ? x + wPrev - dx : splitTile;
            if (!areaIsSolid(dx, dy, tw, dh, colour)) break;
            dx += tw;
        }
        wPrev = dx - x;
        if ((long long)wPrev * (dy + dh - y) > (long long)*wBest * *hBest) {
            *wBest = wPrev;
            *hBest = dy + dh - y;
        }
    }
}

void vncEncodeTight::extendSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* xBest, int* yBest, int* wBest,
                                     int* hBest) const {
    int cy = *yBest - 1;
    while (cy >= y && areaIsSolid(*xBest, cy, *wBest, 1, colour)) cy--;
    *hBest += *yBest - (cy + 1);
    *yBest = cy + 1;
    cy = *yBest + *hBest;
    while (cy < y + h && areaIsSolid(*xBest, cy, *wBest, 1, colour)) cy++;
    *hBest = cy - *yBest;
    int cx = *xBest - 1;
    while (cx >= x && areaIsSolid(cx, *yBest, 1, *hBest, colour)) cx--;
    *wBest += *xBest - (cx + 1);
    *xBest = cx + 1;
    cx = *xBest + *wBest;
    while (cx < x + w && areaIsSolid(cx, *yBest, 1, *hBest, colour)) cx++;
    *wBest = cx - *xBest;
}

void vncEncodeTight::encodeRect(int x, int y, int w, int h) {
    if ((long long)w * h < minSplitPixels) {
        sendSimple(x, y, w, h);
        return;
    }
    const int nMaxRows = maxPiecePixels / (w < maxPieceWidth ? w : maxPieceWidth);
    for (int dy = y; dy < y + h; dy += splitTile) {
        if (dy - y >= nMaxRows) {
            sendSimple(x, y, w, nMaxRows);
            y += nMaxRows;
            h -= nMaxRows;
        }
        const int dh = y + h - dy < splitTile ? y + h - dy : splitTile;
        for (int dx = x; dx < x + w; dx += splitTile) {
            const int dw = x + w - dx < splitTile ? x + w - dx : splitTile;
            rdr::U32 colour = 0;
            if (!tileIsSolid(dx, dy, dw, dh, &colour)) continue;
            int wBest = 0, hBest = 0;
            findBestSolidArea(dx, dy, x + w - dx, y + h - dy, colour, &wBest, &hBest);
            const long long area = (long long)wBest * hBest;
            if (area != (long long)w * h && area < minSolidPixels) continue;
            int xBest = dx, yBest = dy;
            extendSolidArea(x, y, w, h, colour, &xBest, &yBest, &wBest, &hBest);
            if (yBest != y) encodeRect(x, y, w, yBest - y);
            if (xBest != x) encodeRect(x, yBest, xBest - x, hBest);
            sendFill(xBest, yBest, wBest, hBest, colour);
            if (xBest + wBest != x + w) encodeRect(xBest + wBest, yBest, x + w - (xBest + wBest), hBest);
            if (yBest + hBest != y + h) encodeRect(x, yBest + hBest, w, y + h - (yBest + hBest));
            return;
        }
    }
    sendSimple(x, y, w, h);
}

void vncEncodeTight::sendSimple(int x, int y, int w, int h) {
    if (w <= maxPieceWidth && (long long)w * h <= maxPiecePixels) {
        sendPiece(x, y, w, h);
        return;
    }
    const int subW = w < maxPieceWidth ? w : maxPieceWidth;
    const int subH = maxPiecePixels / subW;
    for (int dy = y; dy < y + h; dy += subH)
        for (int dx = x; dx < x + w; dx += maxPieceWidth)
            sendPiece(dx, dy, x + w - dx < maxPieceWidth ? x + w - dx : maxPieceWidth, y + h - dy < subH ? y + h - dy : subH);
}

void vncEncodeTight::putTPixel(std::vector<rdr::U8>* to, rdr::U32 pixel) const {
    if (threeBytes) {
        const rdr::U32 v = formatValue(pf, pixel);
        to->push_back(rdr::U8(v >> pf.redShift));
        to->push_back(rdr::U8(v >> pf.greenShift));
        to->push_back(rdr::U8(v >> pf.blueShift));
        return;
    }
    const rdr::U8* b = reinterpret_cast<const rdr::U8*>(&pixel);
    to->insert(to->end(), b, b + bytesPerPixel);
}

void vncEncodeTight::sendFill(int x, int y, int w, int h, rdr::U32 colour) {
    writer->startRect(Rect(x, y, x + w, y + h), encodingTight);
    header.assign(1, controlFill);
    putTPixel(&header, colour);
    writer->getOutStream()->writeBytes(header.data(), int(header.size()));
    writer->endRect();
}

void vncEncodeTight::Palette::reset(int newLimit) {
    numColours = 0;
    limit = newLimit;
    for (auto& b : buckets) b.clear();
}

namespace {
int paletteHash(rdr::U32 c, int bpp) { return int(bpp == 16 ? (c + (c >> 8)) & 0xFF : ((c >> 8) + (c >> 16)) & 0xFF); }
}  // namespace

int vncEncodeTight::Palette::find(rdr::U32 colour, int bpp) const {
    for (const auto& held : buckets[paletteHash(colour, bpp)])
        if (held.first == colour) return held.second;
    return -1;
}

bool vncEncodeTight::Palette::insert(rdr::U32 colour, int count, int bpp) {
    auto place = [&](const PaletteEntry& e, int to) {
        entries[to] = e;
        for (auto& held : buckets[paletteHash(e.colour, bpp)])
            if (held.first == e.colour) held.second = to;
    };
    int pos = find(colour, bpp);
    if (pos >= 0) {
        const PaletteEntry e{colour, entries[pos].count + count};
        for (; pos > 0 && entries[pos - 1].count < e.count; pos--) place(entries[pos - 1], pos);
        place(e, pos);
        return true;
    }
    if (numColours >= 256 || numColours >= limit) return false;
    buckets[paletteHash(colour, bpp)].emplace_back(colour, numColours);
    int at = numColours++;
    for (; at > 0 && entries[at - 1].count < count; at--) place(entries[at - 1], at);
    place(PaletteEntry{colour, count}, at);
    return true;
}

template <typename PIXEL>
int vncEncodeTight::countColours(int n) {
    const PIXEL* d = reinterpret_cast<const PIXEL*>(piece.data());
    const PIXEL c0 = d[0];
    int i = 1;
    while (i < n && d[i] == c0) i++;
    if (i >= n) {
        background = c0;
        return 1;
    }
    const int limit = paletteLimit(n);
    if (limit < 2) return 0;
    int n0 = i, n1 = 0;
    const PIXEL c1 = d[i];
    PIXEL ci = 0;
    for (i++; i < n; i++) {
        ci = d[i];
        if (ci == c0)
            n0++;
        else if (ci == c1)
            n1++;
        else
            break;
    }
    if (i >= n) {
        background = n0 > n1 ? c0 : c1;
        foreground = n0 > n1 ? c1 : c0;
        return 2;
    }
    if (sizeof(PIXEL) == 1) return 0;
    const int bpp = int(sizeof(PIXEL)) * 8;
    palette.reset(limit);
    palette.insert(c0, n0, bpp);
    palette.insert(c1, n1, bpp);
    int ni = 1;
    for (i++; i < n; i++) {
        if (d[i] == ci) {
            ni++;
            continue;
        }
        if (!palette.insert(ci, ni, bpp)) return 0;
        ci = d[i];
        ni = 1;
    }
    if (!palette.insert(ci, ni, bpp)) return 0;
    return palette.numColours;
}

template <typename PIXEL>
void vncEncodeTight::monoData(int w, int h) {
    const PIXEL* d = reinterpret_cast<const PIXEL*>(piece.data());
    const PIXEL bg = PIXEL(background);
    const int rowBytes = (w + 7) / 8;
    scratch.assign(size_t(rowBytes) * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (d[size_t(y) * w + x] != bg) scratch[size_t(y) * rowBytes + x / 8] |= rdr::U8(0x80 >> (x % 8));
}

template <typename PIXEL>
void vncEncodeTight::indexedData(int n) {
    const PIXEL* d = reinterpret_cast<const PIXEL*>(piece.data());
    scratch.resize(size_t(n));
    const int bpp = int(sizeof(PIXEL)) * 8;
    PIXEL last = d[0];
    int index = palette.find(last, bpp);
    for (int i = 0; i < n; i++) {
        if (d[i] != last) {
            last = d[i];
            index = palette.find(last, bpp);
        }
        scratch[size_t(i)] = rdr::U8(index);
    }
}

namespace {

// The smoothness test's samples: along diagonals from the top-left corner, at each step a run of
// eight pixels going right; visit(index of the run's first pixel) for each run.
template <typename Visit>
void forEachSampleRun(int w, int h, Visit visit) {
    int x = 0, y = 0;
    while (y < h && x < w) {
        for (int d = 0; d < h - y && d < w - x - 7; d++) visit(size_t(y + d) * w + x + d);
        if (w > h) {
            x += h;
            y = 0;
        } else {
            x = 0;
            y += w;
        }
    }
}

// Smooth when differences 1 to 7 all occur, none more than twice as often as the one below it,
// and the mean square difference (over divisor samples) stays below threshold.
bool smoothHistogram(const long diffStat[256], long long divisor, int threshold) {
    for (int c = 1; c < 8; c++)
        if (diffStat[c] == 0 || diffStat[c] > diffStat[c - 1] * 2) return false;
    long long sum = 0;
    for (int c = 1; c < 256; c++) sum += (long long)diffStat[c] * c * c;
    return divisor > 0 && sum / divisor < threshold;
}

}  // namespace

template <typename PIXEL>
bool vncEncodeTight::smooth(int w, int h) const {
    const PIXEL* d = reinterpret_cast<const PIXEL*>(piece.data());
    long diffStat[256] = {};
    long pixelCount = 0;
    auto components = [&](PIXEL p, int c[3]) {
        const rdr::U32 v = formatValue(pf, p);
        c[0] = int(v >> pf.redShift) & pf.redMax;
        c[1] = int(v >> pf.greenShift) & pf.greenMax;
        c[2] = int(v >> pf.blueShift) & pf.blueMax;
    };
    forEachSampleRun(w, h, [&](size_t i) {
        int left[3], c[3];
        components(d[i], left);
        for (int dx = 1; dx <= 7; dx++) {
            components(d[i + size_t(dx)], c);
            int sum = std::abs(c[0] - left[0]) + std::abs(c[1] - left[1]) + std::abs(c[2] - left[2]);
            diffStat[sum > 255 ? 255 : sum]++;
            pixelCount++;
            std::memcpy(left, c, sizeof left);
        }
    });
    if (pixelCount == 0 || (diffStat[0] + diffStat[1]) * 100 / pixelCount >= 90) return false;
    return smoothHistogram(diffStat, pixelCount - diffStat[0], smoothThresholdOther);
}

bool vncEncodeTight::isSmooth(int w, int h) const {
    if (pf.bpp == 8 || w < 8 || h < 8 || (long long)w * h < minSplitPixels) return false;
    if (!threeBytes) return pf.bpp == 16 ? smooth<rdr::U16>(w, h) : smooth<rdr::U32>(w, h);

    // The three colour bytes of each 32-bit pixel, compared byte by byte.
    const rdr::U8* d = piece.data() + (pf.bigEndian ? 1 : 0);
    long diffStat[256] = {};
    long pixelCount = 0;
    forEachSampleRun(w, h, [&](size_t i) {
        const rdr::U8* p = d + i * 4;
        int left[3] = {p[0], p[1], p[2]};
        for (int dx = 1; dx <= 7; dx++) {
            const rdr::U8* q = p + dx * 4;
            for (int c = 0; c < 3; c++) {
                diffStat[std::abs(q[c] - left[c])]++;
                left[c] = q[c];
            }
            pixelCount++;
        }
    });
    if (pixelCount == 0 || diffStat[0] * 33 / pixelCount >= 95) return false;
    return smoothHistogram(diffStat, pixelCount * 3 - diffStat[0], smoothThreshold3);
}

void vncEncodeTight::compress(int id, const rdr::U8* data, size_t n) {
    if (n < minToCompress) {
        out.insert(out.end(), data, data + n);
        return;
    }
    z_stream& z = zs[id];
    const int level = id < 3 ? zlibLevelOfStream[id].load(std::memory_order_relaxed) : zlibLevelTight;
    if (!zsActive[id]) {
        std::memset(&z, 0, sizeof z);
        if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw rdr::Exception("Tight: compression failed");
        zsActive[id] = true;
        zsLevel[id] = level;
    } else if (zsLevel[id] != level) {
        deflateParams(&z, level, Z_DEFAULT_STRATEGY);
        zsLevel[id] = level;
    }
    const size_t room = n + n / 100 + 16;
    const size_t start = out.size();
    out.resize(start + room);
    z.next_in = const_cast<rdr::U8*>(data);
    z.avail_in = uInt(n);
    z.next_out = out.data() + start;
    z.avail_out = uInt(room);
    const int rc = deflate(&z, Z_FULL_FLUSH);
    if (rc != Z_OK || z.avail_in != 0 || z.avail_out == 0) throw rdr::Exception("Tight: compression failed");
    const size_t len = room - z.avail_out;
    out.resize(start + len);
    rdr::U8 compact[3];
    header.insert(header.end(), compact, compact + tightWriteCompactLength(compact, int(len)));
}

void vncEncodeTight::sendFullColour(int n) {
    header.assign(1, controlFullColour);
    if (!threeBytes) {
        compress(0, piece.data(), size_t(n) * bytesPerPixel);
        return;
    }
    scratch.resize(size_t(n) * 3);
    for (int i = 0; i < n; i++) {
        const rdr::U32 v = formatValue(pf, pixelAt(piece.data() + size_t(i) * 4));
        scratch[size_t(i) * 3] = rdr::U8(v >> pf.redShift);
        scratch[size_t(i) * 3 + 1] = rdr::U8(v >> pf.greenShift);
        scratch[size_t(i) * 3 + 2] = rdr::U8(v >> pf.blueShift);
    }
    compress(0, scratch.data(), scratch.size());
}

bool vncEncodeTight::sendJpeg(int w, int h) {
    if (jpegQuality < 0) return false;
    const int room = w * h * bytesPerPixel;
    out.resize(size_t(room));
    auto channel = [](rdr::U32 v, int shift, int max) -> rdr::U8 {
        return max ? rdr::U8(((v >> shift) & rdr::U32(max)) * 255 / rdr::U32(max)) : 0;
    };
    const int len = tightJpegCompress(
        w, h, jpegQuality,
        [&](int y, rdr::U8* rgb) {
            for (int x = 0; x < w; x++) {
                const rdr::U32 v = formatValue(pf, pixelAt(piece.data() + (size_t(y) * w + x) * bytesPerPixel));
                rgb[x * 3] = channel(v, pf.redShift, pf.redMax);
                rgb[x * 3 + 1] = channel(v, pf.greenShift, pf.greenMax);
                rgb[x * 3 + 2] = channel(v, pf.blueShift, pf.blueMax);
            }
        },
        out.data(), room);
    if (len < 0) {
        out.clear();
        return false;
    }
    out.resize(size_t(len));
    header.assign(1, controlJpeg);
    rdr::U8 compact[3];
    header.insert(header.end(), compact, compact + tightWriteCompactLength(compact, len));
    return true;
}

void vncEncodeTight::sendPiece(int x, int y, int w, int h) {
    writer->startRect(Rect(x, y, x + w, y + h), encodingTight);
    header.clear();
    out.clear();
    const int n = w * h;
    const size_t rowBytes = size_t(w) * bytesPerPixel;
    piece.resize(size_t(n) * bytesPerPixel + 4);
    for (int dy = 0; dy < h; dy++)
        std::memcpy(piece.data() + dy * rowBytes, fb + (size_t(y + dy) * fbWidth + x) * bytesPerPixel, rowBytes);

    int colours = 0;
    switch (bytesPerPixel) {
        case 1: colours = countColours<rdr::U8>(n); break;
        case 2: colours = countColours<rdr::U16>(n); break;
        default: colours = countColours<rdr::U32>(n); break;
    }

    if (colours == 1) {
        header.assign(1, controlFill);
        putTPixel(&header, background);
    } else if (colours == 2) {
        header = {controlMono, filterPalette, 1};
        putTPixel(&header, background);
        putTPixel(&header, foreground);
        switch (bytesPerPixel) {
            case 1: monoData<rdr::U8>(w, h); break;
            case 2: monoData<rdr::U16>(w, h); break;
            default: monoData<rdr::U32>(w, h); break;
        }
        compress(1, scratch.data(), scratch.size());
    } else if (colours > 2) {
        if (!(colours > paletteDivisor && isSmooth(w, h) && sendJpeg(w, h))) {
            header = {controlIndexed, filterPalette, rdr::U8(colours - 1)};
            for (int i = 0; i < colours; i++) putTPixel(&header, palette.entries[i].colour);
            if (bytesPerPixel == 2)
                indexedData<rdr::U16>(n);
            else
                indexedData<rdr::U32>(n);
            compress(2, scratch.data(), scratch.size());
        }
    } else if (!(isSmooth(w, h) && sendJpeg(w, h))) {
        sendFullColour(n);
    }

    rdr::OutStream* os = writer->getOutStream();
    os->writeBytes(header.data(), int(header.size()));
    if (!out.empty()) os->writeBytes(out.data(), int(out.size()));
    writer->endRect();
}

// ---------------------------------------------------------------------------------------------
// Decoder

Decoder* vncDecodeTight::create(CMsgReader* reader) { return new vncDecodeTight(reader); }

vncDecodeTight::vncDecodeTight(CMsgReader* reader) : reader(reader), data(4096 + 256) {
    std::memset(zs, 0, sizeof zs);
}

vncDecodeTight::~vncDecodeTight() {
    for (int i = 0; i < 4; i++)
        if (zsActive[i]) inflateEnd(&zs[i]);
}

rdr::U8* vncDecodeTight::dataBuffer(size_t size) {
    if (size > 0x7FFFFFFF) throw rdr::Exception("Requested buffer size is too big.");
    if (data.size() < size + 256) data.resize(size + 256);
    return data.data();
}

rdr::U8* vncDecodeTight::pixelBuffer(size_t size) {
    if (size > 0x7FFFFFFF) throw rdr::Exception("Requested zlib buffer size is too big.");
    if (pixels.size() < size + 256) pixels.resize(size + 256);
    return pixels.data();
}

rdr::U32 vncDecodeTight::rgbPixel(unsigned r, unsigned g, unsigned b) const {
    // The common 0x00RRGGBB little-endian layout carries 2 in its unused byte.
    if (bpp == 32 && !pf.bigEndian && pf.redShift == 16 && pf.greenShift == 8 && pf.blueShift == 0 &&
        pf.redMax == 255 && pf.greenMax == 255 && pf.blueMax == 255)
        return 0x02000000u | r << 16 | g << 8 | b;
    const rdr::U32 v = (r * unsigned(pf.redMax) / 255) << pf.redShift | (g * unsigned(pf.greenMax) / 255) << pf.greenShift |
                       (b * unsigned(pf.blueMax) / 255) << pf.blueShift;
    return memoryValue(pf, bpp == 8 ? v & 0xFF : bpp == 16 ? v & 0xFFFF : v);
}

rdr::U32 vncDecodeTight::readTPixel(rdr::InStream* is) const {
    if (threeBytes) {
        rdr::U8 rgb[3];
        readExactly(is, rgb, 3);
        return rgbPixel(rgb[0], rgb[1], rgb[2]);
    }
    rdr::U8 bytes[4] = {};
    readExactly(is, bytes, bpp / 8);
    return loadPixel(bytes, bpp / 8);
}

template <typename PIXEL>
void vncDecodeTight::filterRowsAs(const rdr::U8* src, int rows, PIXEL* dst) {
    const int w = rectWidth;
    switch (filter) {
        case Filter::Copy:
            if (threeBytes) {
                for (int i = 0; i < rows * w; i++, src += 3) dst[i] = PIXEL(rgbPixel(src[0], src[1], src[2]));
            } else {
                std::memcpy(dst, src, size_t(rows) * w * sizeof(PIXEL));
            }
            return;
        case Filter::Palette: {
            for (int y = 0; y < rows; y++) {
                for (int x = 0; x < w; x++) {
                    const int index = dataBpp == 1 ? (src[x / 8] >> (7 - x % 8)) & 1 : src[x];
                    if (index >= paletteSize) throw rdr::BadDataException("Tight: palette index past the palette");
                    *dst++ = PIXEL(paletteColours[index]);
                }
                src += dataBpp == 1 ? (w + 7) / 8 : w;
            }
            return;
        }
        case Filter::Gradient: {
            const int max[3] = {threeBytes ? 255 : pf.redMax, threeBytes ? 255 : pf.greenMax, threeBytes ? 255 : pf.blueMax};
            const int shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
            const int bytes = threeBytes ? 3 : int(sizeof(PIXEL));
            for (int y = 0; y < rows; y++) {
                rdr::U16 left[3] = {0, 0, 0}, aboveLeft[3] = {0, 0, 0};
                for (int x = 0; x < w; x++, src += bytes) {
                    int diff[3];
                    if (threeBytes) {
                        for (int c = 0; c < 3; c++) diff[c] = src[c];
                    } else {
                        const rdr::U32 v = formatValue(pf, loadPixel(src, bytes));
                        for (int c = 0; c < 3; c++) diff[c] = int(v >> shift[c]) & max[c];
                    }
                    rdr::U16 value[3];
                    for (int c = 0; c < 3; c++) {
                        const int above = prevRow[size_t(x) * 3 + size_t(c)];
                        int predicted = left[c] + above - aboveLeft[c];
                        if (predicted < 0) predicted = 0;
                        if (predicted > max[c]) predicted = max[c];
                        value[c] = rdr::U16((predicted + diff[c]) % (max[c] + 1));
                        aboveLeft[c] = rdr::U16(above);
                        left[c] = value[c];
                        prevRow[size_t(x) * 3 + size_t(c)] = value[c];
                    }
                    if (threeBytes) {
                        *dst++ = PIXEL(rgbPixel(value[0], value[1], value[2]));
                    } else {
                        const rdr::U32 v = rdr::U32(value[0]) << shift[0] | rdr::U32(value[1]) << shift[1] |
                                           rdr::U32(value[2]) << shift[2];
                        *dst++ = PIXEL(memoryValue(pf, v));
                    }
                }
            }
            return;
        }
    }
}

void vncDecodeTight::filterRows(const rdr::U8* src, int rows, rdr::U8* dst) {
    switch (bpp) {
        case 8: filterRowsAs<rdr::U8>(src, rows, dst); break;
        case 16: filterRowsAs<rdr::U16>(src, rows, reinterpret_cast<rdr::U16*>(dst)); break;
        default: filterRowsAs<rdr::U32>(src, rows, reinterpret_cast<rdr::U32*>(dst)); break;
    }
}

void vncDecodeTight::readJpeg(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    const int len = tightReadCompactLength(is);
    if (len < 1) throw rdr::BadDataException("Tight: bad compressed length");
    rdr::U8* jpeg = dataBuffer(size_t(len));
    readExactly(is, jpeg, len);
    const int w = r.width();
    rdr::U8* row = pixelBuffer(size_t(w) * 4);
    RectInfo info;
    info.encoding = encodingTight;
    info.length = rdr::U32(len);
    tightJpegDecompress(jpeg, len, w, r.height(), [&](int y, const rdr::U8* rgb) {
        for (int x = 0; x < w; x++) {
            const rdr::U32 p = rgbPixel(rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2]);
            switch (bpp) {
                case 8: row[x] = rdr::U8(p); break;
                case 16: reinterpret_cast<rdr::U16*>(row)[x] = rdr::U16(p); break;
                default: reinterpret_cast<rdr::U32*>(row)[x] = p; break;
            }
        }
        handler->imageRect(Rect(r.tl.x, r.tl.y + y, r.br.x, r.tl.y + y + 1), row, info);
    });
}

void vncDecodeTight::readRect(const Rect& r, CMsgHandler* handler) {
    bpp = reader->bpp();
    if (bpp != 8 && bpp != 16 && bpp != 32) return;
    pf = handler->cp.pf();
    threeBytes = tightThreeBytePixels(pf);
    rdr::InStream* is = reader->getInStream();

    const int control = is->readU8();
    for (int i = 0; i < 4; i++)
        if ((control >> i & 1) && zsActive[i]) {
            zsActive[i] = false;
            if (inflateEnd(&zs[i]) != Z_OK) throw rdr::BadDataException("Tight: zlib stream reset failed");
        }

    const int kind = control >> 4;
    if (kind == 8) {
        handler->fillRect(r, readTPixel(is));
        return;
    }
    if (kind == 9) {
        readJpeg(r, handler);
        return;
    }
    if (kind > 9) throw rdr::BadDataException("Tight: bad compression type");

    const int w = r.width(), h = r.height();
    rectWidth = w;
    filter = Filter::Copy;
    dataBpp = threeBytes ? 24 : bpp;
    if (control & 0x40) {
        const int id = is->readU8();
        if (id == filterPalette) {
            paletteSize = is->readU8() + 1;
            if (paletteSize == 1) throw rdr::BadDataException("Tight: palette of one colour");
            for (int i = 0; i < paletteSize; i++) paletteColours[i] = readTPixel(is);
            filter = Filter::Palette;
            dataBpp = paletteSize == 2 ? 1 : 8;
        } else if (id == filterGradient) {
            if (w > maxGradientWidth) throw rdr::BadDataException("Tight: gradient wider than 2048 pixels");
            filter = Filter::Gradient;
            prevRow.assign(size_t(maxGradientWidth) * 3, 0);
        } else if (id != filterCopy) {
            throw rdr::BadDataException("Tight: bad filter id");
        }
    }

    const size_t rowSize = (size_t(w) * dataBpp + 7) / 8;
    const size_t dataSize = rowSize * size_t(h);
    RectInfo info;
    info.encoding = encodingTight;
    if (dataSize < minToCompress) {
        rdr::U8* in = dataBuffer(dataSize);
        readExactly(is, in, int(dataSize));
        rdr::U8* outPixels = pixelBuffer(size_t(w) * h * 4);
        filterRows(in, h, outPixels);
        info.length = rdr::U32(w * h * 4);
        handler->imageRect(r, outPixels, info);
        return;
    }

    const int len = tightReadCompactLength(is);
    if (len < 1) throw rdr::BadDataException("Tight: bad compressed length");
    const int id = control >> 4 & 3;
    z_stream& z = zs[id];
    if (!zsActive[id]) {
        std::memset(&z, 0, sizeof z);
        if (inflateInit(&z) != Z_OK) throw rdr::Exception("Tight: inflateInit failed");
        zsActive[id] = true;
    }

    size_t blockSize = size_t(dataBpp * 409600 / (dataBpp + 32)) & ~size_t(3);
    if (blockSize < rowSize) blockSize = rowSize;
    rdr::U8* block = dataBuffer(blockSize);
    const size_t rowsPerBlock = blockSize / rowSize;
    rdr::U8* outPixels = pixelBuffer(rowsPerBlock * size_t(w) * 4);

    rdr::U8 zbuf[512];
    int remaining = len;
    size_t carried = 0;
    int rowsDone = 0;
    while (remaining > 0) {
        const int portion = remaining < int(sizeof zbuf) ? remaining : int(sizeof zbuf);
        readExactly(is, zbuf, portion);
        remaining -= portion;
        z.next_in = zbuf;
        z.avail_in = uInt(portion);
        do {
            z.next_out = block + carried;
            z.avail_out = uInt(blockSize - carried);
            const int rc = inflate(&z, Z_SYNC_FLUSH);
            if (rc == Z_BUF_ERROR) break;  // more input needed
            if (rc != Z_OK && rc != Z_STREAM_END) throw rdr::BadDataException("Tight: inflate failed");
            const size_t filled = blockSize - z.avail_out;
            int rows = int(filled / rowSize);
            if (rows > h - rowsDone) rows = h - rowsDone;
            if (rows > 0) {
                filterRows(block, rows, outPixels);
                info.length = rdr::U32(remaining) + z.avail_in;
                handler->imageRect(Rect(r.tl.x, r.tl.y + rowsDone, r.br.x, r.tl.y + rowsDone + rows), outPixels, info);
                rowsDone += rows;
            }
            const size_t used = size_t(rows) * rowSize;
            // Bytes past the rectangle's last row are bad data: refused at the first of them,
            // so the work stays bounded by the rectangle (the sync flush ending its data
            // inflates to nothing).
            if (rowsDone == h && filled > used) throw rdr::BadDataException("Tight: data past the rectangle");
            carried = filled - used;
            if (carried) std::memmove(block, block + used, carried);
            if (rc == Z_STREAM_END) break;
        } while (z.avail_out == 0);
    }
}

}  // namespace rfb
