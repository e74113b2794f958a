// The picture size probe: JPEGs written with libjpeg here, and files it must not take for one.
#include "filemanager/JpegSize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/filemanager/MakeJpeg.h"
#include "tests/support/TestSupport.h"

namespace {

using fmtest::MakeJpeg;

TEST(JpegSize, ReadsTheHeaderAndRefusesWhatIsNoWholeHeader) {
    zmtest::TempDir temp;
    const std::string jpeg = MakeJpeg(37, 23);
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t w, h;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"a.jpg", jpeg, 37, 23, true},
        {"wide.jpg", MakeJpeg(3000, 2), 3000, 2, true},
        {"cut.jpg", jpeg.substr(0, 100), 0, 0, false},  // ends before the frame header
        {"two.jpg", jpeg.substr(0, 2), 0, 0, false},
        {"text.jpg", "not a picture at all", 0, 0, false},
        {"empty.jpg", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = temp.WriteFile(c.name, c.bytes);
        uint32_t w = 99, h = 99;
        EXPECT_EQ(filemanager::ReadJpegSize(path.c_str(), w, h), c.ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    uint32_t w = 1, h = 1;
    EXPECT_FALSE(filemanager::ReadJpegSize((temp.path() / "missing.jpg").c_str(), w, h));
    EXPECT_EQ(w + h, 0u);
    EXPECT_FALSE(filemanager::ReadJpegSize(nullptr, w, h));
}

}  // namespace
