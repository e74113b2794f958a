#include "ZODudu/rfb/ConnParams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/StringUtil.h"

namespace rfb {

ConnParams::ConnParams() : name_(strDup("")) {}

ConnParams::~ConnParams() { strFree(name_); }

namespace {

// Three decimal digits, nothing else (no sign, no blank).
bool readThreeDigits(const char* s, int* v) {
    for (int i = 0; i < 3; i++)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    *v = (s[0] - '0') * 100 + (s[1] - '0') * 10 + (s[2] - '0');
    return true;
}

}  // namespace

bool ConnParams::readVersion(rdr::InStream* is, bool* done) {
    if (verStrPos >= 12) return false;
    while (verStrPos < 12 && is->check(1, 1, false) > 0) verStr[verStrPos++] = char(is->readU8());
    if (verStrPos < 12) {
        *done = false;
        return true;
    }
    *done = true;
    verStr[12] = '\0';
    int major, minor;
    if (verStr[0] != 'R' || verStr[1] != 'F' || verStr[2] != 'B' || verStr[3] != ' ' || verStr[7] != '.' ||
        verStr[11] != '\n' || !readThreeDigits(verStr + 4, &major) || !readThreeDigits(verStr + 8, &minor))
        return false;
    majorVersion = major;
    minorVersion = minor;
    return true;
}

void ConnParams::writeVersion(rdr::OutStream* os) {
    // Three digits each, whatever the numbers hold.
    char str[16];
    std::snprintf(str, sizeof str, "RFB %03d.%03d\n", std::clamp(majorVersion, 0, 999), std::clamp(minorVersion, 0, 999));
    os->writeBytes(str, 12);
    os->flush();
}

void ConnParams::setPF(const PixelFormat& pf) {
    pf_ = pf;
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) throw rdr::Exception("setPF: not 8, 16 or 32 bpp?");
}

void ConnParams::setName(const char* name) {
    char* copy = strDup(name ? name : "");
    strFree(name_);
    name_ = copy;
}

void ConnParams::setEncodings(int nEncodings, const rdr::U32* encodings) {
    if (nEncodings < 0 || !encodings) nEncodings = 0;
    encodings_.assign(encodings, encodings + nEncodings);
    useCopyRect = false;
    supportsLocalCursor = false;
    supportsDesktopResize = false;
    qualityLevel = -1;
    currentEncoding_ = encodingRaw;
    // From the back, so that the entry nearest the front wins.
    for (int i = nEncodings - 1; i >= 0; i--) {
        rdr::S32 e = rdr::S32(encodings[i]);
        if (e == pseudoEncodingCursor)
            supportsLocalCursor = true;
        else if (e == pseudoEncodingDesktopSize)
            supportsDesktopResize = true;
        else if (e == encodingCopyRect)
            useCopyRect = true;
        else if (e >= pseudoEncodingQualityLevel0 && e <= pseudoEncodingQualityLevel9)
            qualityLevel = e - pseudoEncodingQualityLevel0;
        else if (e >= 0 && Encoder::supported(unsigned(e)))
            currentEncoding_ = e;
    }
}

}  // namespace rfb
