// A screen capture source without a screen: while a sink is attached it delivers numbered BGRA
// test pictures (platform/video/TestPattern.h) of the main screen's pixel size
// (PlatformInfo::nativeBounds(), or the size given) at the rate last asked for, 10 per second
// until a rate is asked. The pictures are written by the camera stand-in (SyntheticCamera), so
// picture n of an attachment is due n / rate seconds after it, on WBASELIB::GetTickCount's clock:
// in manual mode pump() delivers on the calling thread every picture due by now; in threaded
// mode a thread of the source's own delivers each when it is due.
//
// The sink is called with (data, width, height, bytes, number), number 1 for the first picture
// after each attachment. It must not call SetScreenSink or pump() from OnScreenData; it may
// change the rate. Every member may be called from any thread.
//
// Locks: m_mutex guards the attached sink and the counters; it is not held while the sink runs.
// SetScreenSink(null) waits for a picture under way (the camera's writing lock), so a caller
// must not hold a lock that the sink takes while it detaches.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/screen/IScreenCapture.h"
#include "platform/video/SyntheticCamera.h"

namespace zmplatform {

class ScreenCaptureSource : public IScreenCaptureSrc {
public:
    static constexpr unsigned kDefaultRate = 10;

    // A zero width or height takes the main screen's pixel size.
    explicit ScreenCaptureSource(SyntheticCamera::Mode mode = SyntheticCamera::Mode::Manual, uint32_t width = 0,
                                 uint32_t height = 0);
    ~ScreenCaptureSource() override;  // detaches
    ScreenCaptureSource(const ScreenCaptureSource&) = delete;
    ScreenCaptureSource& operator=(const ScreenCaptureSource&) = delete;

    HRESULT SetScreenSink(IScreenDataSink* sink) override;
    HRESULT SetCaptureRate(IScreenDataSink* sink, unsigned fps) override;

    // Manual mode: delivers every picture due by now; returns how many.
    size_t pump();

    IScreenDataSink* sink() const;
    unsigned captureRate() const;
    bool capturing() const { return m_camera.running(); }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    // Pictures handed to a sink since construction.
    uint64_t delivered() const;

private:
    int deliver(const CameraFrame& frame);

    const SyntheticCamera::Mode m_mode;
    uint32_t m_width;
    uint32_t m_height;
    mutable std::mutex m_mutex;
    IScreenDataSink* m_sink = nullptr;  // not owned
    unsigned m_rate = kDefaultRate;
    uint64_t m_delivered = 0;
    SyntheticCamera m_camera;  // last: stopped before the members above go
};

}  // namespace zmplatform
