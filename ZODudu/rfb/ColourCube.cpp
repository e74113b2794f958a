#include "ZODudu/rfb/ColourCube.h"

#include <cstddef>

#include "ZODudu/rfb/Exception.h"

namespace rfb {

namespace {

int checkedLevels(int n) {
    if (n < 1 || n > 256) throw rdr::Exception("ColourCube: bad number of levels");
    return n;
}

// Level of n levels scaled to 0..65535 (one level is 0).
int scale(int level, int n) { return n == 1 ? 0 : (level * 65535 + (n - 1) / 2) / (n - 1); }

}  // namespace

ColourCube::ColourCube(int nr, int ng, int nb, uint32_t* table_)
    : nRed(checkedLevels(nr)), nGreen(checkedLevels(ng)), nBlue(checkedLevels(nb)),
      table(table_ ? table_ : new uint32_t[size_t(nr) * ng * nb]), ownsTable(table_ == nullptr) {
    if (ownsTable)
        for (int i = 0; i < size(); ++i) table[i] = uint32_t(i);
}

ColourCube::~ColourCube() {
    if (ownsTable) delete[] table;
}

void ColourCube::getColour(int i, int* r, int* g, int* b) {
    if (i < 0 || i >= size()) return;
    *b = scale(i % nBlue, nBlue);
    *g = scale((i / nBlue) % nGreen, nGreen);
    *r = scale(i / nBlue / nGreen, nRed);
}

}  // namespace rfb
