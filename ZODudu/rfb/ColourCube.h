// A colour map whose colours are the points of an nRed x nGreen x nBlue cube, spread evenly over
// 0..65535; the cube's table gives the pixel value of each point.
#pragma once

#include <cstdint>

#include "ZODudu/rfb/ColourMap.h"

namespace rfb {

class ColourCube : public ColourMap {
public:
    // table (nRed x nGreen x nBlue entries) is borrowed; without one the cube owns a table whose
    // pixel value is the entry's index. Every component needs at least one level; fewer is
    // refused with rdr::Exception "ColourCube: bad number of levels".
    ColourCube(int nRed, int nGreen, int nBlue, uint32_t* table = nullptr);
    ~ColourCube() override;
    ColourCube(const ColourCube&) = delete;
    ColourCube& operator=(const ColourCube&) = delete;

    int size() const { return nRed * nGreen * nBlue; }
    int index(int r, int g, int b) const { return (r * nGreen + g) * nBlue + b; }
    uint32_t lookup(int r, int g, int b) const { return table[index(r, g, b)]; }
    void set(int r, int g, int b, uint32_t pixel) { table[index(r, g, b)] = pixel; }
    void getColour(int i, int* r, int* g, int* b) override;

    const int nRed;
    const int nGreen;
    const int nBlue;
    uint32_t* const table;

private:
    const bool ownsTable;
};

}  // namespace rfb
