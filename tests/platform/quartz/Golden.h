// Golden pictures: a rendered picture compared with a PNG kept beside the tests, channel by
// channel with a tolerance. ZM_UPDATE_GOLDEN=1 writes the pictures instead (review them before
// committing). A mismatch leaves the picture and a difference map in the test's temporary
// folder and names them.
#pragma once

#include <string>

#include "platform/quartz/Image.h"

namespace zmtest {

struct GoldenResult {
    bool matches = false;
    int badPixels = 0;     // pixels with a channel off by more than the tolerance
    int worst = 0;         // the largest channel difference
    std::string message;
};

// Compares two pictures: they match when their sizes agree and at most maxBad pixels have a
// channel off by more than tolerance.
GoldenResult ComparePictures(const zmplatform::Bitmap& actual, const zmplatform::Bitmap& expected, int tolerance,
                             int maxBad);
// Compares with tests/platform/quartz/golden/<name>.png.
GoldenResult CompareWithGolden(const zmplatform::Bitmap& actual, const std::string& name, int tolerance, int maxBad);

}  // namespace zmtest
