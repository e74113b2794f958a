#include "ZODudu/rfb/TransImageGetter.h"

#include <bit>
#include <cstring>

#include "ZODudu/rfb/ColourCube.h"
#include "ZODudu/rfb/ColourMap.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/SMsgWriter.h"

namespace rfb {

namespace {

constexpr bool nativeBigEndian = std::endian::native == std::endian::big;

// ---- translation routines ----

void noTrans(const void*, const PixelFormat&, const void* inPtr, int inStride, const PixelFormat& outPF,
             void* outPtr, int outStride, int width, int height) {
    const int bytesPerPixel = outPF.bpp / 8;
    const uint8_t* in = static_cast<const uint8_t*>(inPtr);
    uint8_t* out = static_cast<uint8_t*>(outPtr);
    for (int y = 0; y < height; ++y) {
        memcpy(out, in, size_t(width) * bytesPerPixel);
        in += size_t(inStride) * bytesPerPixel;
        out += size_t(outStride) * bytesPerPixel;
    }
}

template <typename IN, typename OUT>
void transSimple(const void* table, const PixelFormat&, const void* inPtr, int inStride, const PixelFormat&,
                 void* outPtr, int outStride, int width, int height) {
    const OUT* t = static_cast<const OUT*>(table);
    const IN* in = static_cast<const IN*>(inPtr);
    OUT* out = static_cast<OUT*>(outPtr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out[x] = t[in[x]];
        in += inStride;
        out += outStride;
    }
}

template <typename IN, typename OUT>
void transRGB(const void* table, const PixelFormat& inPF, const void* inPtr, int inStride, const PixelFormat&,
              void* outPtr, int outStride, int width, int height) {
    const OUT* red = static_cast<const OUT*>(table);
    const OUT* green = red + inPF.redMax + 1;
    const OUT* blue = green + inPF.greenMax + 1;
    const IN* in = static_cast<const IN*>(inPtr);
    OUT* out = static_cast<OUT*>(outPtr);
    // Locals: the output may alias the format's fields as far as the compiler knows.
    const int rs = inPF.redShift, gs = inPF.greenShift, bs = inPF.blueShift;
    const uint32_t rm = uint32_t(inPF.redMax), gm = uint32_t(inPF.greenMax), bm = uint32_t(inPF.blueMax);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            out[x] = OUT(red[(p >> rs) & rm] + green[(p >> gs) & gm] + blue[(p >> bs) & bm]);
        }
        in += inStride;
        out += outStride;
    }
}

template <typename IN>
void transRGBCube(const void* table, const PixelFormat& inPF, const void* inPtr, int inStride, const PixelFormat&,
                  void* outPtr, int outStride, int width, int height) {
    const uint8_t* red = static_cast<const uint8_t*>(table);
    const uint8_t* green = red + inPF.redMax + 1;
    const uint8_t* blue = green + inPF.greenMax + 1;
    const uint8_t* cube = blue + inPF.blueMax + 1;
    const IN* in = static_cast<const IN*>(inPtr);
    uint8_t* out = static_cast<uint8_t*>(outPtr);
    const int rs = inPF.redShift, gs = inPF.greenShift, bs = inPF.blueShift;
    const uint32_t rm = uint32_t(inPF.redMax), gm = uint32_t(inPF.greenMax), bm = uint32_t(inPF.blueMax);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            out[x] = cube[red[(p >> rs) & rm] + green[(p >> gs) & gm] + blue[(p >> bs) & bm]];
        }
        in += inStride;
        out += outStride;
    }
}

template <typename IN>
TransFn simpleFor(int outBpp) {
    switch (outBpp) {
    case 8: return transSimple<IN, uint8_t>;
    case 16: return transSimple<IN, uint16_t>;
    default: return transSimple<IN, uint32_t>;
    }
}

TransFn simpleFn(int inBpp, int outBpp) {
    return inBpp == 8 ? simpleFor<uint8_t>(outBpp) : simpleFor<uint16_t>(outBpp);
}

template <typename IN>
TransFn rgbFor(int outBpp) {
    switch (outBpp) {
    case 8: return transRGB<IN, uint8_t>;
    case 16: return transRGB<IN, uint16_t>;
    default: return transRGB<IN, uint32_t>;
    }
}

TransFn rgbFn(int inBpp, int outBpp) { return inBpp == 16 ? rgbFor<uint16_t>(outBpp) : rgbFor<uint32_t>(outBpp); }

TransFn rgbCubeFn(int inBpp) { return inBpp == 16 ? transRGBCube<uint16_t> : transRGBCube<uint32_t>; }

// ---- tables ----

void checkNativeEndian(const PixelFormat& inPF) {
    if ((inPF.bpp == 16 || inPF.bpp == 32) && inPF.bigEndian != nativeBigEndian)
        throw rdr::Exception("Internal error: inPF is not native endian");
}

// Shifts and maxima arrive from peers; the tables shift and divide by them.
void checkFields(const PixelFormat& pf, int minMax, const char* error) {
    const int maxima[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    for (int c = 0; c < 3; ++c) {
        if (maxima[c] < minMax || maxima[c] > 65535 || shifts[c] < 0 || shifts[c] >= pf.bpp)
            throw rdr::Exception(error);
    }
}

void checkIn(const PixelFormat& inPF) {
    checkNativeEndian(inPF);
    if (inPF.trueColour) checkFields(inPF, 1, "TransImageGetter: inPF has bad colour fields");
}

void checkOut(const PixelFormat& outPF) {
    if (outPF.trueColour) checkFields(outPF, 0, "TransImageGetter: outPF has bad colour fields");
}

// Stores v as an output pixel in the output's byte order.
template <typename OUT>
void put(uint8_t* table, size_t i, uint32_t v, bool swap) {
    OUT o = OUT(v);
    if (swap && sizeof(OUT) == 2) o = OUT(__builtin_bswap16(uint16_t(o)));
    if (swap && sizeof(OUT) == 4) o = OUT(__builtin_bswap32(uint32_t(o)));
    memcpy(table + i * sizeof(OUT), &o, sizeof(OUT));
}

uint32_t scaleComponent(uint32_t v, int inMax, int outMax) {
    return uint32_t((uint64_t(v) * uint32_t(outMax) + uint32_t(inMax) / 2) / uint32_t(inMax));
}

uint32_t fromColour(int value, int outMax) { return uint32_t((uint64_t(value) * uint32_t(outMax) + 32767) / 65535); }

int cubeLevel(int value, int n) { return int((uint64_t(value) * uint32_t(n - 1) + 32767) / 65535); }

int tcCubeLevel(uint32_t v, int inMax, int n) { return int((uint64_t(v) * uint32_t(n - 1) + inMax / 2) / inMax); }

template <typename OUT>
void buildSimpleTCtoTC(std::vector<uint8_t>* table, const PixelFormat& in, const PixelFormat& out) {
    const size_t n = size_t(1) << in.bpp;
    const bool swap = out.bigEndian != nativeBigEndian;
    table->assign(n * sizeof(OUT), 0);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = uint32_t(i);
        const uint32_t v = (scaleComponent((p >> in.redShift) & in.redMax, in.redMax, out.redMax) << out.redShift) |
                           (scaleComponent((p >> in.greenShift) & in.greenMax, in.greenMax, out.greenMax)
                            << out.greenShift) |
                           (scaleComponent((p >> in.blueShift) & in.blueMax, in.blueMax, out.blueMax) << out.blueShift);
        put<OUT>(table->data(), i, v, swap);
    }
}

template <typename OUT>
void buildRGBTCtoTC(std::vector<uint8_t>* table, const PixelFormat& in, const PixelFormat& out) {
    const bool swap = out.bigEndian != nativeBigEndian;
    table->assign(size_t(in.redMax + in.greenMax + in.blueMax + 3) * sizeof(OUT), 0);
    size_t i = 0;
    const int inMax[3] = {in.redMax, in.greenMax, in.blueMax};
    const int outMax[3] = {out.redMax, out.greenMax, out.blueMax};
    const int outShift[3] = {out.redShift, out.greenShift, out.blueShift};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v <= inMax[c]; ++v)
            put<OUT>(table->data(), i++, scaleComponent(uint32_t(v), inMax[c], outMax[c]) << outShift[c], swap);
}

template <typename OUT>
void buildCMtoTC(std::vector<uint8_t>* table, const PixelFormat& in, ColourMap* cm, const PixelFormat& out) {
    const size_t n = size_t(1) << in.bpp;
    const bool swap = out.bigEndian != nativeBigEndian;
    table->assign(n * sizeof(OUT), 0);
    for (size_t i = 0; i < n; ++i) {
        int r = 0, g = 0, b = 0;
        if (cm) cm->getColour(int(i), &r, &g, &b);
        const uint32_t v = (fromColour(r, out.redMax) << out.redShift) | (fromColour(g, out.greenMax) << out.greenShift) |
                           (fromColour(b, out.blueMax) << out.blueShift);
        put<OUT>(table->data(), i, v, swap);
    }
}

// Cube tables hold 8-bit output pixels (a colour-mapped output has 8 bits per pixel).
void buildCMtoCube(std::vector<uint8_t>* table, const PixelFormat& in, ColourMap* cm, const ColourCube& cube) {
    const size_t n = size_t(1) << in.bpp;
    table->assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        int r = 0, g = 0, b = 0;
        if (cm) cm->getColour(int(i), &r, &g, &b);
        (*table)[i] = uint8_t(cube.lookup(cubeLevel(r, cube.nRed), cubeLevel(g, cube.nGreen), cubeLevel(b, cube.nBlue)));
    }
}

void buildSimpleTCtoCube(std::vector<uint8_t>* table, const PixelFormat& in, const ColourCube& cube) {
    const size_t n = size_t(1) << in.bpp;
    table->assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = uint32_t(i);
        (*table)[i] = uint8_t(cube.lookup(tcCubeLevel((p >> in.redShift) & in.redMax, in.redMax, cube.nRed),
                                          tcCubeLevel((p >> in.greenShift) & in.greenMax, in.greenMax, cube.nGreen),
                                          tcCubeLevel((p >> in.blueShift) & in.blueMax, in.blueMax, cube.nBlue)));
    }
}

void buildRGBTCtoCube(std::vector<uint8_t>* table, const PixelFormat& in, const ColourCube& cube) {
    // The three parts add up to a cube index, which must fit the byte-wide parts.
    if (cube.size() > 256) throw rdr::Exception("TransImageGetter: colour cube larger than 256 entries");
    table->clear();
    table->reserve(size_t(in.redMax + in.greenMax + in.blueMax + 3 + cube.size()));
    for (int v = 0; v <= in.redMax; ++v)
        table->push_back(uint8_t(tcCubeLevel(uint32_t(v), in.redMax, cube.nRed) * cube.nGreen * cube.nBlue));
    for (int v = 0; v <= in.greenMax; ++v)
        table->push_back(uint8_t(tcCubeLevel(uint32_t(v), in.greenMax, cube.nGreen) * cube.nBlue));
    for (int v = 0; v <= in.blueMax; ++v) table->push_back(uint8_t(tcCubeLevel(uint32_t(v), in.blueMax, cube.nBlue)));
    for (int i = 0; i < cube.size(); ++i) table->push_back(uint8_t(cube.table[i]));
}

template <template <typename> class Build, typename... Args>
void byOutBpp(int outBpp, Args&&... args) {
    switch (outBpp) {
    case 8: Build<uint8_t>::run(args...); break;
    case 16: Build<uint16_t>::run(args...); break;
    default: Build<uint32_t>::run(args...); break;
    }
}

template <typename OUT>
struct SimpleTCtoTC {
    static void run(std::vector<uint8_t>* t, const PixelFormat& in, const PixelFormat& out) {
        buildSimpleTCtoTC<OUT>(t, in, out);
    }
};
template <typename OUT>
struct RGBTCtoTC {
    static void run(std::vector<uint8_t>* t, const PixelFormat& in, const PixelFormat& out) {
        buildRGBTCtoTC<OUT>(t, in, out);
    }
};
template <typename OUT>
struct CMtoTC {
    static void run(std::vector<uint8_t>* t, const PixelFormat& in, ColourMap* cm, const PixelFormat& out) {
        buildCMtoTC<OUT>(t, in, cm, out);
    }
};

bool validBpp(int bpp) { return bpp == 8 || bpp == 16 || bpp == 32; }

}  // namespace

TransImageGetter::TransImageGetter(bool economic_) : economic(economic_) {}

TransImageGetter::~TransImageGetter() = default;

void TransImageGetter::init(PixelBuffer* pb_, const PixelFormat& outPF_, SMsgWriter* writer, ColourCube* cube_) {
    pb = pb_;
    outPF = outPF_;
    cube = cube_;
    transFn = nullptr;
    const PixelFormat inPF = pb->getPF();

    if (!validBpp(inPF.bpp)) throw rdr::Exception("TransImageGetter: bpp in not 8, 16 or 32");
    if (!validBpp(outPF.bpp)) throw rdr::Exception("TransImageGetter: bpp out not 8, 16 or 32");

    if (outPF.trueColour) {
        if (inPF.equal(outPF)) {
            transFn = noTrans;
            return;
        }
        if (!inPF.trueColour) {
            if (inPF.bpp != 8) throw rdr::Exception("TransImageGetter: inPF has colourMap but not 8bpp");
            initCMtoTC();
            transFn = simpleFn(8, outPF.bpp);
            return;
        }
        checkIn(inPF);
        checkOut(outPF);
        if (inPF.bpp > 16 || (inPF.bpp == 16 && economic)) {
            byOutBpp<RGBTCtoTC>(outPF.bpp, &table, inPF, outPF);
            transFn = rgbFn(inPF.bpp, outPF.bpp);
        } else {
            byOutBpp<SimpleTCtoTC>(outPF.bpp, &table, inPF, outPF);
            transFn = simpleFn(inPF.bpp, outPF.bpp);
        }
        return;
    }

    if (outPF.bpp != 8) throw rdr::Exception("TransImageGetter: outPF has colour map but not 8bpp");

    if (!inPF.trueColour) {
        if (inPF.bpp != 8) throw rdr::Exception("TransImageGetter: inPF has colourMap but not 8bpp");
        if (cube) {
            initCMtoCube();
            transFn = simpleFn(8, 8);
        } else {
            transFn = noTrans;
            setColourMapEntries(0, 256, writer);
        }
        return;
    }

    checkIn(inPF);
    ColourCube* ownCube = nullptr;
    if (!cube) cube = ownCube = new ColourCube(6, 6, 6);
    try {
        if (inPF.bpp > 16 || (inPF.bpp == 16 && economic)) {
            buildRGBTCtoCube(&table, inPF, *cube);
            transFn = rgbCubeFn(inPF.bpp);
        } else {
            buildSimpleTCtoCube(&table, inPF, *cube);
            transFn = simpleFn(inPF.bpp, 8);
        }
        if (ownCube && writer) writer->writeSetColourMapEntries(0, 216, cube);
    } catch (...) {
        transFn = nullptr;
        delete ownCube;
        cube = nullptr;
        throw;
    }
    if (ownCube) {
        delete ownCube;
        cube = nullptr;
    }
}

void TransImageGetter::initCMtoTC() {
    const PixelFormat& inPF = pb->getPF();
    checkIn(inPF);
    checkOut(outPF);
    byOutBpp<CMtoTC>(outPF.bpp, &table, inPF, pb->getColourMap(), outPF);
}

void TransImageGetter::initCMtoCube() {
    checkIn(pb->getPF());
    buildCMtoCube(&table, pb->getPF(), pb->getColourMap(), *cube);
}

void TransImageGetter::setColourMapEntries(int first, int n, SMsgWriter* writer) {
    if (!pb) return;
    const PixelFormat& inPF = pb->getPF();
    if (inPF.trueColour) return;
    if (n == 0) {
        // A colour-mapped screen has 8 bits per pixel; a larger depth counts as 8.
        const int depth = inPF.depth < 0 ? 0 : (inPF.depth > 8 ? 8 : inPF.depth);
        n = (1 << depth) - first;
    }
    if (outPF.trueColour) {
        initCMtoTC();
    } else if (cube) {
        initCMtoCube();
    } else if (writer && pb->getColourMap() && n > 0) {
        writer->writeSetColourMapEntries(first, n, pb->getColourMap());
    }
}

void TransImageGetter::getImage(void* outPtr, const Rect& r, int outStride) {
    if (!transFn) throw rdr::Exception("TransImageGetter: not initialised yet");
    if (r.is_empty()) return;
    const Rect src = r.translate(offset);
    if (!src.enclosed_by(pb->getRect())) throw rdr::Exception("TransImageGetter: rectangle outside the pixel buffer");
    int inStride = 0;
    const uint8_t* inPtr = pb->getPixels(src, &inStride);
    if (!inPtr) return;
    if (outStride == 0) outStride = r.width();
    transFn(table.data(), pb->getPF(), inPtr, inStride, outPF, outPtr, outStride, r.width(), r.height());
}

void TransImageGetter::translatePixels(const void* inPtr, void* outPtr, int nPixels) const {
    if (!transFn) throw rdr::Exception("TransImageGetter: not initialised yet");
    transFn(table.data(), pb->getPF(), inPtr, nPixels, outPF, outPtr, nPixels, nPixels, 1);
}

}  // namespace rfb
