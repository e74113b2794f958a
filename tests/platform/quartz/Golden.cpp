#include "Golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zmtest {

using zmplatform::Bitmap;

GoldenResult ComparePictures(const Bitmap& actual, const Bitmap& expected, int tolerance, int maxBad) {
    GoldenResult r;
    if (actual.width != expected.width || actual.height != expected.height) {
        r.message = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " instead of " +
                    std::to_string(expected.width) + "x" + std::to_string(expected.height);
        return r;
    }
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        int worst = 0;
        for (int s = 0; s < 32; s += 8) {
            worst = std::max(worst, std::abs(int((actual.pixels[i] >> s) & 0xFF) - int((expected.pixels[i] >> s) & 0xFF)));
        }
        r.worst = std::max(r.worst, worst);
        if (worst > tolerance) ++r.badPixels;
    }
    r.matches = r.badPixels <= maxBad;
    r.message = std::to_string(r.badPixels) + " pixels off by more than " + std::to_string(tolerance) +
                " (worst " + std::to_string(r.worst) + ")";
    return r;
}

GoldenResult CompareWithGolden(const Bitmap& actual, const std::string& name, int tolerance, int maxBad) {
    const std::string path = std::string(ZM_QUARTZ_GOLDEN) + "/" + name + ".png";
    const auto picture = zmplatform::UIImage::imageWithBitmap(actual);
    if (std::getenv("ZM_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << picture->pngRepresentation();
        GoldenResult r;
        r.matches = true;
        r.message = "written " + path;
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto expected = zmplatform::UIImage::imageWithData(bytes.str());
    GoldenResult r;
    if (!expected) {
        r.message = "no golden picture " + path + " (ZM_UPDATE_GOLDEN=1 writes it)";
    } else {
        r = ComparePictures(actual, expected->bitmap(), tolerance, maxBad);
    }
    if (!r.matches) {
        const auto dir = std::filesystem::temp_directory_path() / "zm_quartz_golden";
        std::filesystem::create_directories(dir);
        const auto out = dir / (name + ".actual.png");
        std::ofstream(out, std::ios::binary) << picture->pngRepresentation();
        if (expected && expected->pixelWidth() == actual.width && expected->pixelHeight() == actual.height) {
            Bitmap diff(actual.width, actual.height);
            for (size_t i = 0; i < diff.pixels.size(); ++i) {
                int worst = 0;
                for (int s = 0; s < 32; s += 8) {
                    worst = std::max(worst, std::abs(int((actual.pixels[i] >> s) & 0xFF) -
                                                     int((expected->bitmap().pixels[i] >> s) & 0xFF)));
                }
                const uint32_t v = worst > tolerance ? 255u : uint32_t(worst * 4 > 255 ? 255 : worst * 4) / 2;
                diff.pixels[i] = 0xFF000000u | (v << 16);
            }
            std::ofstream(dir / (name + ".diff.png"), std::ios::binary)
                << zmplatform::UIImage::imageWithBitmap(diff)->pngRepresentation();
        }
        r.message += "; picture left at " + out.string();
    }
    return r;
}

}  // namespace zmtest

namespace {

// Before anything starts fontconfig: the tests' own font configuration.
const bool kPinnedFonts = [] {
    setenv("FONTCONFIG_FILE", ZM_QUARTZ_FONTS_CONF, 1);
    return true;
}();

}  // namespace

// LeakSanitizer (asan builds): fontconfig, loaded once for the process through pango, keeps
// its font sets and patterns until exit without freeing them; nothing of ours is listed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
