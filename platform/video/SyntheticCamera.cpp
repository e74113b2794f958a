#include "platform/video/SyntheticCamera.h"

#include <chrono>

#include "framecore/base/WTime.h"

namespace zmplatform {

namespace {

// A picture a frame record can carry: no side 0, at most 4 GiB (a frame's length is 32 bits).
bool FitsAFrame(PixelFormat format, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || uint64_t(width) * height > UINT32_MAX) return false;
    return PictureBytes(format, width, height) <= UINT32_MAX;
}

}  // namespace

SyntheticCamera::SyntheticCamera(PixelFormat format, uint32_t width, uint32_t height, uint32_t fps)
    : m_format(format), m_width(width), m_height(height), m_fps(fps) {}

SyntheticCamera::~SyntheticCamera() { stop(); }

void SyntheticCamera::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = std::move(sink);
}

bool SyntheticCamera::setSize(uint32_t width, uint32_t height) {
    if (!FitsAFrame(m_format, width, height)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_width = width;
    m_height = height;
    return true;
}

bool SyntheticCamera::setFrameRate(uint32_t fps) {
    if (fps == 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running && m_written > m_rateBase) {
        m_rateStart += (m_written - m_rateBase) * 1000 / m_fps;
        m_rateBase = m_written;
    }
    m_fps = fps;
    m_wake.notify_all();
    return true;
}

bool SyntheticCamera::start(Mode mode) {
    std::lock_guard<std::mutex> control(m_controlMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running || m_fps == 0 || !FitsAFrame(m_format, m_width, m_height)) return false;
    m_running = true;
    m_mode = mode;
    m_written = 0;
    m_rateBase = 0;
    m_rateStart = WBASELIB::GetTickCount64();
    if (mode == Mode::Threaded) m_thread = std::thread(&SyntheticCamera::threadMain, this);
    return true;
}

void SyntheticCamera::stop() {
    // A start from another thread waits until the camera's thread is joined.
    std::lock_guard<std::mutex> control(m_controlMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_wake.notify_all();
    }
    // Waits for a frame under way on another thread.
    { std::lock_guard<std::mutex> writing(m_writeMutex); }
    if (m_thread.joinable()) m_thread.join();
}

bool SyntheticCamera::running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

uint64_t SyntheticCamera::framesWritten() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

size_t SyntheticCamera::pump() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || m_mode != Mode::Manual) return 0;
    }
    const uint64_t now = WBASELIB::GetTickCount64();
    size_t count = 0;
    while (writeNextIfDue(now)) ++count;
    return count;
}

bool SyntheticCamera::writeNextIfDue(uint64_t now) {
    std::lock_guard<std::mutex> writing(m_writeMutex);
    CameraFrame frame{};
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) return false;
        const uint64_t due = m_rateStart + (m_written + 1 - m_rateBase) * 1000 / m_fps;
        if (due > now) return false;
        ++m_written;
        ++m_total;
        frame.width = m_width;
        frame.height = m_height;
        frame.format = m_format;
        frame.number = uint32_t(m_written);
        frame.timestampMs = due;
        sink = m_sink;
    }
    m_buffer.resize(PictureBytes(frame.format, frame.width, frame.height));
    DrawTestPattern(frame.format, frame.width, frame.height, frame.number, m_buffer.data());
    frame.data = m_buffer.data();
    frame.length = m_buffer.size();
    if (sink) sink(frame);
    return true;
}

void SyntheticCamera::threadMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running) {
        const uint64_t due = m_rateStart + (m_written + 1 - m_rateBase) * 1000 / m_fps;
        const uint64_t now = WBASELIB::GetTickCount64();
        if (due <= now) {
            lock.unlock();
            writeNextIfDue(now);
            lock.lock();
            continue;
        }
        const uint32_t wait = WBASELIB::RealWaitSlice(uint32_t(std::min<uint64_t>(due - now, 1000)));
        m_wake.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

}  // namespace zmplatform
