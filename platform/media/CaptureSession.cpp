#include "platform/media/CaptureSession.h"

#include <algorithm>
#include <cstring>

#include "platform/video/SyntheticCamera.h"

namespace zmmedia {

namespace {

std::mutex g_devicesMutex;
bool g_devicesSet = false;
std::vector<std::shared_ptr<CaptureDevice>> g_devices;
std::atomic<CaptureSession::FrameMode> g_frameMode{CaptureSession::FrameMode::Threaded};

}  // namespace

void PresetSize(CaptureSessionPreset preset, int& width, int& height) {
    switch (preset) {
    case CaptureSessionPreset::Preset1280x720: width = 1280, height = 720; return;
    case CaptureSessionPreset::Preset640x480: width = 640, height = 480; return;
    case CaptureSessionPreset::Preset352x288: width = 352, height = 288; return;
    }
    width = 352, height = 288;
}

CaptureDevice::CaptureDevice(std::string uniqueID, CaptureDevicePosition position,
                             std::vector<CaptureSessionPreset> presets)
    : m_id(std::move(uniqueID)), m_position(position), m_presets(std::move(presets)) {}

bool CaptureDevice::supportsPreset(CaptureSessionPreset preset) const {
    return std::find(m_presets.begin(), m_presets.end(), preset) != m_presets.end();
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::standardDevices() {
    const std::vector<CaptureSessionPreset> all = {CaptureSessionPreset::Preset1280x720,
                                                   CaptureSessionPreset::Preset640x480,
                                                   CaptureSessionPreset::Preset352x288};
    return {std::make_shared<CaptureDevice>("synthetic-front", CaptureDevicePosition::Front, all),
            std::make_shared<CaptureDevice>("synthetic-back", CaptureDevicePosition::Back, all)};
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    if (!g_devicesSet) {
        g_devices = standardDevices();
        g_devicesSet = true;
    }
    return g_devices;
}

void CaptureDevice::setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices) {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices = std::move(devices);
    g_devicesSet = true;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice() {
    auto all = devices();
    return all.empty() ? nullptr : all.front();
}

bool CaptureDevice::lockForConfiguration() {
    m_locked = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() { m_locked = false; }

bool CaptureDevice::setActiveVideoMinFrameDurationMs(uint32_t ms) {
    if (!m_locked.load() || ms == 0) return false;
    m_minFrameMs = ms;
    return true;
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::Create(std::shared_ptr<CaptureDevice> device) {
    if (!device || device->failsToOpen()) return nullptr;
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

std::shared_ptr<CaptureVideoDataOutput> CaptureVideoDataOutput::Create() {
    return std::shared_ptr<CaptureVideoDataOutput>(new CaptureVideoDataOutput());
}

bool CaptureVideoDataOutput::setPixelFormat(uint32_t format) {
    if (format != kPixelFormat32BGRA) return false;
    m_format = format;
    return true;
}

void CaptureVideoDataOutput::setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                                     zmplatform::DispatchQueue queue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
    m_queue = std::move(queue);
    m_inFlight = std::make_shared<std::atomic<int>>(0);
}

void CaptureVideoDataOutput::deliver(const std::shared_ptr<PixelBuffer>& picture, int64_t ptsUs) {
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate;
    zmplatform::DispatchQueue queue;
    std::shared_ptr<std::atomic<int>> inFlight;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        delegate = m_delegate;
        queue = m_queue;
        inFlight = m_inFlight;
    }
    if (delegate.expired() || !queue.alive()) return;
    if (m_discardLate.load() && inFlight->load() > 0) {
        m_droppedLate++;
        return;
    }
    auto sample = std::make_shared<SampleBuffer>(picture, ptsUs);
    inFlight->fetch_add(1);
    std::weak_ptr<CaptureVideoDataOutput> self = weak_from_this();
    // The counter is let go when the block ends, run or not.
    struct Release {
        explicit Release(std::shared_ptr<std::atomic<int>> c) : counter(std::move(c)) {}
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() { counter->fetch_sub(1); }
        std::shared_ptr<std::atomic<int>> counter;
    };
    auto release = std::make_shared<Release>(inFlight);
    if (queue.async([delegate, sample, self, release] {
            auto out = self.lock();
            auto d = delegate.lock();
            if (out && d) d->captureOutput(*out, sample, *out->m_connection);
        }))
        m_delivered++;
}

void CaptureSession::setFrameMode(FrameMode mode) { g_frameMode = mode; }

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession() { stopRunning(); }

void CaptureSession::beginConfiguration() {
    std::lock_guard<std::mutex> control(m_control);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configDepth++;
}

void CaptureSession::commitConfiguration() {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_configDepth > 0) m_configDepth--;
        m_commits++;
    }
    applyCamera();
}

bool CaptureSession::inConfiguration() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_configDepth > 0;
}

int CaptureSession::commits() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commits;
}

bool CaptureSession::canSetSessionPreset(CaptureSessionPreset preset) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_input || m_input->device()->supportsPreset(preset);
}

bool CaptureSession::setSessionPreset(CaptureSessionPreset preset) {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_input && !m_input->device()->supportsPreset(preset)) return false;
        m_preset = preset;
    }
    applyCamera();
    return true;
}

CaptureSessionPreset CaptureSession::sessionPreset() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_preset;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return input && !m_input;
}

bool CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!input || m_input) return false;
        m_input = input;
        // A camera that cannot give the preset gives the largest it has below it.
        if (!input->device()->supportsPreset(m_preset)) {
            for (auto p : {CaptureSessionPreset::Preset640x480, CaptureSessionPreset::Preset352x288})
                if (input->device()->supportsPreset(p)) {
                    m_preset = p;
                    break;
                }
        }
    }
    applyCamera();
    return true;
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!input || m_input != input) return;
        m_input.reset();
    }
    applyCamera();
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return output && std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

bool CaptureSession::addOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!output || std::find(m_outputs.begin(), m_outputs.end(), output) != m_outputs.end()) return false;
        m_outputs.push_back(output);
    }
    applyCamera();
    return true;
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outputs.erase(std::remove(m_outputs.begin(), m_outputs.end(), output), m_outputs.end());
    }
    applyCamera();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_input) return {};
    return {m_input};
}

std::vector<std::shared_ptr<CaptureVideoDataOutput>> CaptureSession::outputs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

void CaptureSession::startRunning() {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
    }
    applyCamera();
}

void CaptureSession::stopRunning() {
    std::lock_guard<std::mutex> control(m_control);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }
    applyCamera();
}

bool CaptureSession::isRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

size_t CaptureSession::pumpFrames() {
    std::lock_guard<std::mutex> control(m_control);
    return m_camera && m_camera->running() ? m_camera->pump() : 0;
}

void CaptureSession::applyCamera() {
    bool want;
    int w = 0, h = 0;
    uint32_t fps = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_configDepth > 0) return;  // the camera goes on as it was until the commit
        want = m_running && m_input && !m_outputs.empty();
        if (want) {
            PresetSize(m_preset, h, w);  // portrait: the short side is the width
            const uint32_t frameMs = std::max<uint32_t>(1, m_input->device()->activeVideoMinFrameDurationMs());
            fps = std::max<uint32_t>(1, 1000 / frameMs);
        }
    }
    if (!want) {
        if (m_camera) m_camera->stop();
        return;
    }
    if (m_camera && m_camera->running() && m_cameraW == w && m_cameraH == h && m_cameraFps == fps) return;
    if (m_camera) m_camera->stop();
    m_camera = std::make_unique<zmplatform::SyntheticCamera>(zmplatform::PixelFormat::BGRA, uint32_t(w), uint32_t(h), fps);
    m_cameraW = w, m_cameraH = h, m_cameraFps = fps;
    m_camera->setSink([this](const zmplatform::CameraFrame& f) {
        onFrame(f.data, int(f.width), int(f.height), f.timestampMs);
        return 0;
    });
    m_camera->start(g_frameMode.load() == FrameMode::Manual ? zmplatform::SyntheticCamera::Mode::Manual
                                                             : zmplatform::SyntheticCamera::Mode::Threaded);
}

void CaptureSession::onFrame(const uint8_t* data, int width, int height, uint64_t timestampMs) {
    std::vector<std::shared_ptr<CaptureVideoDataOutput>> outputs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        outputs = m_outputs;
    }
    std::shared_ptr<PixelBuffer> plain, mirrored;
    auto make = [&](bool mirror) {
        auto buffer = PixelBuffer::Create(width, height, kPixelFormat32BGRA);
        if (!buffer || !buffer->lockBaseAddress()) return buffer;
        uint8_t* dst = buffer->baseAddress();
        const size_t stride = buffer->bytesPerRow();
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = data + size_t(y) * size_t(width) * 4;
            uint8_t* row = dst + size_t(y) * stride;
            if (!mirror) {
                std::memcpy(row, src, size_t(width) * 4);
            } else {
                for (int x = 0; x < width; ++x) std::memcpy(row + size_t(x) * 4, src + size_t(width - 1 - x) * 4, 4);
            }
        }
        buffer->unlockBaseAddress();
        return buffer;
    };
    for (const auto& out : outputs) {
        const bool mirror = out->connection()->isVideoMirrored();
        auto& picture = mirror ? mirrored : plain;
        if (!picture) picture = make(mirror);
        if (picture) out->deliver(picture, int64_t(timestampMs) * 1000);
    }
}

}  // namespace zmmedia
