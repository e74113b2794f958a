// The server's message writer, as far as the pixel code uses it: the colour-map message.
// The message layer adds the rest of the writer's operations to this class.
#pragma once

namespace rfb {

class ColourMap;

class SMsgWriter {
public:
    virtual ~SMsgWriter() = default;
    // SetColourMapEntries: colours first .. first + nColours - 1 of cm.
    virtual void writeSetColourMapEntries(int first, int nColours, ColourMap* cm) = 0;
};

}  // namespace rfb
