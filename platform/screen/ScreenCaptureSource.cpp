#include "platform/screen/ScreenCaptureSource.h"

#include <cmath>

#include "platform/video/PlatformInfo.h"

namespace zmplatform {

namespace {

uint32_t ScreenSide(uint32_t given, double native) {
    if (given != 0) return given;
    const double side = std::round(native);
    return side >= 1 && side <= 16384 ? uint32_t(side) : 1;
}

}  // namespace

ScreenCaptureSource::ScreenCaptureSource(SyntheticCamera::Mode mode, uint32_t width, uint32_t height)
    : m_mode(mode),
      m_width(ScreenSide(width, PlatformInfo::shared().nativeBounds().width)),
      m_height(ScreenSide(height, PlatformInfo::shared().nativeBounds().height)),
      m_camera(PixelFormat::BGRA, m_width, m_height, kDefaultRate) {
    m_camera.setSink([this](const CameraFrame& frame) { return deliver(frame); });
}

ScreenCaptureSource::~ScreenCaptureSource() { m_camera.stop(); }

HRESULT ScreenCaptureSource::SetScreenSink(IScreenDataSink* sink) {
    if (sink == nullptr) {
        // Waits for a picture under way: after this the old sink hears nothing more.
        m_camera.stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sink = nullptr;
        return S_OK;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sink = sink;
    }
    if (!m_camera.running()) m_camera.start(m_mode);
    return S_OK;
}

HRESULT ScreenCaptureSource::SetCaptureRate(IScreenDataSink*, unsigned fps) {
    if (fps == 0) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rate = fps;
    }
    m_camera.setFrameRate(fps);
    return S_OK;
}

size_t ScreenCaptureSource::pump() { return m_camera.pump(); }

IScreenDataSink* ScreenCaptureSource::sink() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sink;
}

unsigned ScreenCaptureSource::captureRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate;
}

uint64_t ScreenCaptureSource::delivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

int ScreenCaptureSource::deliver(const CameraFrame& frame) {
    IScreenDataSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sink = m_sink;
        if (sink != nullptr) ++m_delivered;
    }
    if (sink == nullptr) return 0;
    return int(sink->OnScreenData(const_cast<unsigned char*>(frame.data), frame.width, frame.height,
                                  unsigned(frame.length), frame.number));
}

}  // namespace zmplatform
