#include "Classes/MeetingInside/AV/VideoCapture.h"

#include <cstring>
#include <mutex>

#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "framecore/base/WTime.h"

using namespace zmmedia;

namespace {

std::mutex g_orientationMutex;
std::function<int()> g_orientationSource;

}  // namespace

std::shared_ptr<CaptureDevice> VideoCamera::cameraAtPosition(CaptureDevicePosition position) {
    for (const auto& device : CaptureDevice::devices())
        if (device->position() == position) return device;
    return CaptureDevice::defaultDevice();
}

std::shared_ptr<CaptureDevice> VideoCamera::frontFacingCamera() { return cameraAtPosition(CaptureDevicePosition::Front); }

std::shared_ptr<CaptureDevice> VideoCamera::backCamera() { return cameraAtPosition(CaptureDevicePosition::Back); }

void VideoCapture::setStatusBarOrientationSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(g_orientationMutex);
    g_orientationSource = std::move(source);
}

VideoCapture::VideoCapture() = default;

VideoCapture::~VideoCapture() {
    std::shared_ptr<CaptureSession> session;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        session = std::move(m_session);
        m_device.reset();
    }
    if (session) session->stopRunning();
}

std::shared_ptr<CaptureDevice> VideoCapture::mCaptureDevice() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device;
}

std::shared_ptr<CaptureSession> VideoCapture::mCaptureSession() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

void VideoCapture::setDelegate(std::weak_ptr<VideoCaptureDelegate> delegate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
}

int VideoCapture::statusBarOrientation() {
    std::function<int()> source;
    {
        std::lock_guard<std::mutex> lock(g_orientationMutex);
        source = g_orientationSource;
    }
    return source ? source() : 1;
}

void VideoCapture::orientationChange() {
    const int bar = statusBarOrientation();
    m_orientation = (bar == 3 || bar == 4) ? bar : 1;
}

void VideoCapture::start(bool frontCamera) {
    m_useFront = frontCamera;
    orientationChange();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_session) m_session = std::make_shared<CaptureSession>();
}

bool VideoCapture::prepareWithWidth(int width, int height, int fps) {
    if (width <= 0 || height <= 0 || fps <= 0 || m_stopped.load()) return false;
    auto self = shared_from_this();
    m_sessionQueue.sync([this, width, height, fps] {
        m_frameQueue.sync([this, width, height, fps] {
            m_width = width;
            m_height = height;
            m_fps = fps;
        });
        startVideoCapture();
    });
    waitForSessionQueue();
    return true;
}

void VideoCapture::startVideoCapture() {
    if (!MeetingHardwareManager::instance().checkCamera()) return;
    std::weak_ptr<VideoCapture> weak = weak_from_this();
    m_sessionQueue.async([weak] {
        if (auto self = weak.lock()) self->setUpSession();
    });
}

std::shared_ptr<CaptureDevice> VideoCapture::pickCamera() const {
    return m_useFront.load() ? VideoCamera::frontFacingCamera() : VideoCamera::backCamera();
}

CaptureSessionPreset VideoCapture::matchPreset() const {
    auto device = mCaptureDevice();
    const bool has720 = device && device->supportsPreset(CaptureSessionPreset::Preset1280x720);
    const bool has480 = device && device->supportsPreset(CaptureSessionPreset::Preset640x480);
    int w = 0, h = 0;
    m_frameQueue.sync([&] { w = m_width, h = m_height; });
    if (w > 719 && h > 1279 && has720) return CaptureSessionPreset::Preset1280x720;
    if (w < 480 || h < 640) return CaptureSessionPreset::Preset352x288;
    return has480 ? CaptureSessionPreset::Preset640x480 : CaptureSessionPreset::Preset352x288;
}

CaptureSessionPreset VideoCapture::getVideoCaptureSupportsSize() const {
    auto device = mCaptureDevice();
    if (!device) device = pickCamera();
    if (device && device->supportsPreset(CaptureSessionPreset::Preset1280x720)) return CaptureSessionPreset::Preset1280x720;
    if (device && device->supportsPreset(CaptureSessionPreset::Preset640x480)) return CaptureSessionPreset::Preset640x480;
    return CaptureSessionPreset::Preset352x288;
}

void VideoCapture::getRoomMaxVideoWidth(uint64_t& width, uint64_t& height) const {
    int w = 0, h = 0;
    PresetSize(getVideoCaptureSupportsSize(), w, h);
    const int o = m_orientation.load();
    if (o == 1 || o == 2) std::swap(w, h);
    width = uint64_t(w);
    height = uint64_t(h);
}

std::shared_ptr<CaptureVideoDataOutput> VideoCapture::makeOutput() {
    auto output = CaptureVideoDataOutput::Create();
    output->setPixelFormat(kPixelFormat32BGRA);
    output->setAlwaysDiscardsLateVideoFrames(true);
    if (m_frameQueue.queue().alive()) output->setSampleBufferDelegate(weak_from_this(), m_frameQueue.queue());
    return output;
}

void VideoCapture::configureDeviceAndConnection(const std::shared_ptr<CaptureVideoDataOutput>& output) {
    auto device = mCaptureDevice();
    if (device && device->lockForConfiguration()) {
        device->setActiveVideoMinFrameDurationMs(33);
        device->unlockForConfiguration();
    }
    if (!output) return;
    auto connection = connectionWithMediaType(kMediaTypeVideo, output->connections());
    if (!connection) return;
    if (connection->isVideoOrientationSupported()) connection->setVideoOrientation(CaptureVideoOrientation::Portrait);
    if (connection->isVideoMirroringSupported() && m_useFront.load()) connection->setVideoMirrored(false);
}

void VideoCapture::setUpSession() {
    if (m_stopped.load()) return;
    auto device = pickCamera();
    if (!device) return;
    std::shared_ptr<CaptureSession> session;
    bool built;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = device;
        session = m_session;
        built = m_input || m_output;
    }
    if (!session) return;
    session->setSessionPreset(matchPreset());
    if (built) return;

    session->beginConfiguration();
    auto input = CaptureDeviceInput::Create(device);
    if (!input) {
        session->commitConfiguration();
        return;
    }
    if (session->canAddInput(input)) {
        session->addInput(input);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_input = input;
    }
    addOutputAndCommit(*session);
    if (!session->isRunning()) session->startRunning();
}

void VideoCapture::toggleCamera(bool front) {
    std::weak_ptr<VideoCapture> weak = weak_from_this();
    m_sessionQueue.async([weak, front] {
        if (auto self = weak.lock()) self->switchCamera(front);
    });
}

void VideoCapture::switchCamera(bool front) {
    if (m_stopped.load()) return;
    m_useFront = front;
    auto device = pickCamera();
    if (!device) return;
    std::shared_ptr<CaptureSession> session;
    std::shared_ptr<CaptureDeviceInput> oldInput;
    std::shared_ptr<CaptureVideoDataOutput> oldOutput;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = device;
        session = m_session;
        oldInput = m_input;
        oldOutput = m_output;
    }
    if (!session) return;
    session->setSessionPreset(matchPreset());
    session->beginConfiguration();
    if (oldInput) session->removeInput(oldInput);
    auto input = CaptureDeviceInput::Create(device);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_input = input;
        if (!input) m_device.reset();
    }
    if (!input) {
        session->commitConfiguration();
        return;
    }
    if (session->canAddInput(input)) session->addInput(input);
    if (oldOutput) session->removeOutput(oldOutput);
    addOutputAndCommit(*session);
}

void VideoCapture::addOutputAndCommit(CaptureSession& session) {
    auto output = makeOutput();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_output.reset();
    }
    if (session.canAddOutput(output)) {
        session.addOutput(output);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_output = output;
    }
    // The preset may only now be possible, with the camera in.
    session.setSessionPreset(matchPreset());
    configureDeviceAndConnection(output);
    m_frameQueue.sync([this] {
        m_dwLastTime = 0;
        m_unFrameCount = 0;
    });
    session.commitConfiguration();
}

void VideoCapture::startSessionRunning() {
    auto session = mCaptureSession();
    m_sessionQueue.async([this, session, weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && session && !m_stopped.load() && !session->isRunning()) session->startRunning();
    });
}

void VideoCapture::stopSessionRunning() {
    auto session = mCaptureSession();
    m_sessionQueue.async([session] {
        if (session && session->isRunning()) session->stopRunning();
    });
}

void VideoCapture::stop() {
    if (m_stopped.exchange(true)) return;
    auto closeSession = [this] {
        std::shared_ptr<CaptureSession> session;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            session = std::move(m_session);
            m_input.reset();
            m_output.reset();
        }
        if (session && session->isRunning()) session->stopRunning();
    };
    if (m_frameQueue.queue().isCurrent()) {
        // On the frame queue (a delegate let its last reference go here): the session queue may
        // be waiting for this queue, so the path closes now and the session stops after.
        m_closed = true;
        auto self = weak_from_this().lock();
        if (!self || !m_sessionQueue.async([self, closeSession] { closeSession(); })) closeSession();
        return;
    }
    m_sessionQueue.sync(closeSession);
    // Frames already queued before the session stopped find the path closed.
    m_frameQueue.sync([this] { m_closed = true; });
}

void VideoCapture::waitForSessionQueue() const {
    m_sessionQueue.sync([] {});
    m_frameQueue.sync([] {});
}

bool VideoCapture::rateControl() {
    const double now = double(WBASELIB::GetTickCount64());
    if (m_dwLastTime == 0) {
        m_dwLastTime = now;
        return false;
    }
    const float span = float(now - m_dwLastTime);
    if (now == m_dwLastTime || span == 0.0f) return false;
    if (float(m_unFrameCount + 1) * 1000.0f / span > float(m_fps)) return false;
    m_unFrameCount += 1;
    if (now - m_dwLastTime >= 1000) {
        m_unFrameCount = 0;
        m_dwLastTime = now;
    }
    return true;
}

std::shared_ptr<PixelBuffer> VideoCapture::copyBuffer(PixelBuffer& source, int width, int height) {
    if (width <= 0 || height <= 0 || source.width() < width || source.height() < height ||
        source.pixelFormat() != kPixelFormat32BGRA)
        return nullptr;
    if (!source.lockBaseAddress()) return nullptr;
    auto copy = PixelBuffer::Create(width, height, kPixelFormat32BGRA);
    if (!copy || !copy->lockBaseAddress()) {
        source.unlockBaseAddress();
        return nullptr;
    }
    const size_t top = size_t(source.height() - height) / 2;
    const size_t left = size_t(source.width() - width) / 2;
    const uint8_t* src = source.baseAddress();
    uint8_t* dst = copy->baseAddress();
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + size_t(y) * copy->bytesPerRow(), src + (top + size_t(y)) * source.bytesPerRow() + left * 4,
                    rowBytes);
    copy->unlockBaseAddress();
    source.unlockBaseAddress();
    return copy;
}

std::shared_ptr<CaptureConnection> VideoCapture::connectionWithMediaType(
    const std::string& mediaType, const std::vector<std::shared_ptr<CaptureConnection>>& connections) {
    for (const auto& connection : connections) {
        if (!connection) continue;
        for (const auto& type : connection->inputPortMediaTypes())
            if (type == mediaType) return connection;
    }
    return nullptr;
}

void VideoCapture::captureOutput(CaptureVideoDataOutput&, const std::shared_ptr<SampleBuffer>& sample,
                                 CaptureConnection&) {
    if (m_closed || !sample) return;
    if (!rateControl()) return;
    const auto& picture = sample->imageBuffer();
    if (!picture || picture->width() < m_width || picture->height() < m_height) return;
    std::shared_ptr<VideoCaptureDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        delegate = m_delegate.lock();
    }
    if (picture->width() == m_width && picture->height() == m_height) {
        if (delegate) delegate->captureOutput(this, *picture);
        return;
    }
    auto copy = copyBuffer(*picture, m_width, m_height);
    if (copy && delegate) delegate->captureOutput(this, *copy);
}
