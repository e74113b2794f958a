// The colours of a colour-mapped pixel format.
#pragma once

namespace rfb {

class ColourMap {
public:
    virtual ~ColourMap() = default;
    // The colour of index i, each component 0 to 65535. An index the map does not hold leaves
    // the outputs unchanged.
    virtual void getColour(int i, int* r, int* g, int* b) = 0;
};

}  // namespace rfb
