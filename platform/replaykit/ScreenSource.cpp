#include "platform/replaykit/ScreenSource.h"

#include <libyuv.h>

#include <vector>

#include "platform/video/TestPattern.h"

namespace zmplatform {

std::chrono::steady_clock::time_point nextRefresh(std::chrono::steady_clock::time_point due,
                                                  std::chrono::steady_clock::duration period,
                                                  std::chrono::steady_clock::time_point now) {
    if (period <= std::chrono::steady_clock::duration::zero()) return now;
    auto next = due + period;
    if (next < now) {
        // Whole periods up to the first grid point at or after now.
        const auto behind = now - next;
        next += period * ((behind + period - std::chrono::steady_clock::duration(1)) / period);
    }
    return next;
}

SyntheticScreenSource::SyntheticScreenSource(uint32_t format, int width, int height)
    : m_format(format), m_width(width), m_height(height) {}

std::optional<uint32_t> SyntheticScreenSource::formatNamed(const std::string& name) {
    if (name == "BGRA") return zmmedia::kPixelFormat32BGRA;
    if (name == "420f") return zmmedia::kPixelFormat420BiPlanarFullRange;
    if (name == "f420") return zmmedia::kPixelFormat420PlanarFullRange;
    return std::nullopt;
}

bool SyntheticScreenSource::setOrientation(int64_t orientation) {
    if (orientation != 1 && orientation != 3 && orientation != 6 && orientation != 8) return false;
    m_orientation = orientation;
    return true;
}

void SyntheticScreenSource::drawBGRA(int width, int height, uint32_t n, uint8_t* out) {
    DrawTestPattern(PixelFormat::BGRA, uint32_t(width), uint32_t(height), n, out);
}

std::shared_ptr<zmmedia::SampleBuffer> SyntheticScreenSource::next() {
    const uint32_t n = ++m_number;
    const int w = m_width, h = m_height;
    std::vector<uint8_t> bgra(PictureBytes(PixelFormat::BGRA, uint32_t(w), uint32_t(h)));
    drawBGRA(w, h, n, bgra.data());
    auto image = zmmedia::PixelBuffer::Create(w, h, m_format);
    if (!image) return nullptr;
    image->lockBaseAddress();
    if (m_format == zmmedia::kPixelFormat32BGRA) {
        libyuv::ARGBCopy(bgra.data(), w * 4, image->baseAddress(), int(image->bytesPerRow()), w, h);
    } else if (m_format == zmmedia::kPixelFormat420PlanarFullRange) {
        libyuv::ARGBToJ420(bgra.data(), w * 4, image->planeBaseAddress(0), int(image->planeBytesPerRow(0)),
                           image->planeBaseAddress(1), int(image->planeBytesPerRow(1)), image->planeBaseAddress(2),
                           int(image->planeBytesPerRow(2)), w, h);
    } else {
        std::vector<uint8_t> u(size_t(w / 2) * size_t(h / 2)), v(u.size());
        libyuv::ARGBToJ420(bgra.data(), w * 4, image->planeBaseAddress(0), int(image->planeBytesPerRow(0)), u.data(),
                           w / 2, v.data(), w / 2, w, h);
        libyuv::MergeUVPlane(u.data(), w / 2, v.data(), w / 2, image->planeBaseAddress(1),
                             int(image->planeBytesPerRow(1)), w / 2, h / 2);
    }
    image->unlockBaseAddress();
    image->setAttachment(zmmedia::kYCbCrMatrixKey, zmmedia::kYCbCrMatrix601);
    auto sample = std::make_shared<zmmedia::SampleBuffer>(image, int64_t(n) * 1000000 / 60);
    sample->setAttachment(kRPVideoSampleOrientationKey, m_orientation);
    return sample;
}

}  // namespace zmplatform
