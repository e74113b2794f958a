// A camera without hardware: it writes numbered test pictures (TestPattern.h) of a set size and
// format at a set frame rate to a sink, such as a capture source's WriteVideoFrame.
//
// Frame n (from 1) of a run is due n / fps seconds after start(), on WBASELIB::GetTickCount's
// clock, so the test clock drives it. In manual mode nothing is written until pump() writes, on
// the calling thread, every frame due by now; in threaded mode start() starts a thread of its
// own that writes each frame when it is due (the thread reads the same clock, so an advanced
// test clock moves it too). setSize() and setFrameRate() take effect from the next frame; a new
// rate counts from the last frame written.
//
// The sink is called on the pumping thread or the camera's thread, one frame at a time, with the
// camera's own buffer, valid during the call. After stop() returns the sink is not called again;
// a sink replaced by setSink() may still be finishing a frame, so stop() before the old sink's
// target goes. The sink may change the size or the rate, but must not call stop(), start() or
// pump(). Every member may be called from any thread.
//
// Locks, in this order: the control lock (start() and stop(), held while stop() joins the
// camera's thread), the writing lock (held while a frame is drawn and handed to the sink, so
// stop() waits for a frame under way), then the state lock (never held while the sink runs).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/TestPattern.h"

namespace zmplatform {

struct CameraFrame {
    uint32_t width;
    uint32_t height;
    PixelFormat format;
    uint32_t number;       // 1 for the first frame of a run
    uint64_t timestampMs;  // when it was due, on WBASELIB::GetTickCount64's clock
    const uint8_t* data;
    size_t length;
};

class SyntheticCamera {
public:
    // What the sink answers is not read.
    using Sink = std::function<int(const CameraFrame&)>;
    enum class Mode { Manual, Threaded };

    SyntheticCamera(PixelFormat format, uint32_t width, uint32_t height, uint32_t fps);
    ~SyntheticCamera();  // stops
    SyntheticCamera(const SyntheticCamera&) = delete;
    SyntheticCamera& operator=(const SyntheticCamera&) = delete;

    void setSink(Sink sink);
    // A zero side or rate, or a picture above 4 GiB (more than a frame's 32-bit length), is
    // refused (false, nothing changes); a camera made with one does not start.
    bool setSize(uint32_t width, uint32_t height);
    bool setFrameRate(uint32_t fps);

    // Starts a run (numbers from 1); false when one runs already.
    bool start(Mode mode = Mode::Manual);
    void stop();
    bool running() const;
    // Manual mode: writes every frame due by now; returns how many.
    size_t pump();
    uint64_t framesWritten() const;

private:
    // Writes the next frame if it is due at now; false when none is.
    bool writeNextIfDue(uint64_t now);
    void threadMain();

    std::mutex m_controlMutex;  // start() and stop(): a start waits for a stop's join
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::mutex m_writeMutex;  // held while a frame is drawn and written: stop() waits for it
    Sink m_sink;
    PixelFormat m_format;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_fps;
    bool m_running = false;
    Mode m_mode = Mode::Manual;
    uint64_t m_rateStart = 0;    // when frame m_rateBase was due (the start for frame 0)
    uint64_t m_rateBase = 0;     // frames of the run written before the current rate
    uint64_t m_written = 0;      // frames of the run
    uint64_t m_total = 0;        // frames of every run
    std::vector<uint8_t> m_buffer;
    std::thread m_thread;
};

}  // namespace zmplatform
