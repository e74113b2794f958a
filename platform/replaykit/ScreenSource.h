#pragma once
// Where a broadcast's screen samples come from when there is no device screen to record.
//
// SyntheticScreenSource: the numbered test card (platform/video/TestPattern.h: a square that
// moves with the number, the number in digits and as a cell strip along the top), one picture
// per sample, numbered from 1, in BGRA, '420f' or 'f420' (full range, BT.601, the matrix
// attached), with the broadcast orientation attached (1 up, 3 down, 6 right, 8 left).
//
// Not thread-safe: one sample thread asks for the samples.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/PixelBuffer.h"

namespace zmplatform {

// The sample attachment carrying the broadcast orientation.
inline constexpr const char* kRPVideoSampleOrientationKey = "RPVideoSampleOrientationKey";

// The screen's refreshes lie on a grid of period from the first; the one after the refresh due
// at `due`, as the sample thread sees it at `now`, is the first grid point after `due` that is
// not yet past. Refreshes missed while the thread was held (a stalled or busy process) are
// skipped, as a screen skips them, rather than delivered in a burst afterwards.
std::chrono::steady_clock::time_point nextRefresh(std::chrono::steady_clock::time_point due,
                                                  std::chrono::steady_clock::duration period,
                                                  std::chrono::steady_clock::time_point now);

class SyntheticScreenSource {
public:
    // format: kPixelFormat32BGRA, kPixelFormat420BiPlanarFullRange or kPixelFormat420PlanarFullRange;
    // width and height even and at least 32 x 8.
    SyntheticScreenSource(uint32_t format, int width, int height);

    // "BGRA", "420f", "f420" to the format; nullopt for any other text.
    static std::optional<uint32_t> formatNamed(const std::string& name);
    // 1, 3, 6 and 8 are orientations; false (nothing changes) for any other.
    bool setOrientation(int64_t orientation);
    int64_t orientation() const { return m_orientation; }

    // The next picture as a sample; presentation time number x 1/60 s.
    std::shared_ptr<zmmedia::SampleBuffer> next();
    // The number the last sample carried (0 before the first).
    uint32_t number() const { return m_number; }

    // The BGRA picture of number n, as next() draws it.
    static void drawBGRA(int width, int height, uint32_t n, uint8_t* out);

private:
    uint32_t m_format;
    int m_width, m_height;
    int64_t m_orientation = 1;
    uint32_t m_number = 0;
};

}  // namespace zmplatform
