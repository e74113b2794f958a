// Encoding numbers of rectangles, and their names in log texts.
#pragma once

namespace rfb {

const int encodingRaw = 0;
const int encodingCopyRect = 1;
const int encodingRRE = 2;
const int encodingCoRRE = 4;
const int encodingHextile = 5;
const int encodingTight = 7;
const int encodingVideo = 8;  // H.264 rectangles
const int encodingZRLE = 16;
const int encodingMax = 255;

const int pseudoEncodingCursor = -239;
const int pseudoEncodingDesktopSize = -223;
const int pseudoEncodingLastRect = -224;
// JPEG quality levels 0 (lowest) to 9: -32 to -23. Other numbers near them are no level.
const int pseudoEncodingQualityLevel0 = -32;
const int pseudoEncodingQualityLevel9 = -23;

// "raw", "copyRect", "RRE", "CoRRE", "hextile", "Tight", "Video", "ZRLE"; every other number
// "[unknown encoding]".
const char* encodingName(unsigned int num);

}  // namespace rfb
