// Camera capture without camera hardware: capture devices (a front and a back camera made of
// SyntheticCamera test cards), their inputs, a capture session, a video data output and its
// connection, shaped like the platform's.
//
// Devices: the process has a list of cameras (devices(); setDevices() replaces it, as a device
// profile does; a fresh process has a front and a back camera with every preset). A device offers
// some of the presets 1280x720, 640x480 and 352x288, has a minimum frame duration (1/30 s unless
// set; changed only while locked for configuration) and may be marked to fail when opened.
//
// Frames: a running session with an input and an output writes the input camera's test card at
// the session preset's size turned to portrait (720 x 1280, 480 x 640, 288 x 352), at
// 1000 / minimum frame duration frames a second, as 32-bit BGRA pixel buffers. Each output hands
// them to its sample-buffer delegate on the delegate's queue; an output that discards late frames
// drops a frame while the previous one has not finished on that queue. A connection set to mirror
// turns the picture left to right. The frame's number (TestPattern.h) survives unmirrored frames.
//
// The cameras run threaded by default; setFrameMode(Manual) makes sessions started afterwards
// write only when pumpFrames() is called (tests, with the test clock).
//
// Threads: every member may be called from any thread. Locks, in this order: a session's control
// lock (start, stop, configuration, pumping; held while the camera stops and waits for a frame
// under way), then its state lock (inputs, outputs, preset); an output's lock is taken alone.
// The camera's frame path takes the state lock and the outputs' locks, never the control lock.
// No lock is held while a delegate runs (on its own queue); a delegate may call everything here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/media/PixelBuffer.h"

namespace zmplatform {
class SyntheticCamera;
}

namespace zmmedia {

enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };
enum class CaptureSessionPreset { Preset352x288, Preset640x480, Preset1280x720 };
// Capture orientations: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
enum class CaptureVideoOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

constexpr const char* kMediaTypeVideo = "vide";

// The preset's size as the sensor gives it (landscape: 1280 x 720 ...).
void PresetSize(CaptureSessionPreset preset, int& width, int& height);

class CaptureDevice {
public:
    CaptureDevice(std::string uniqueID, CaptureDevicePosition position, std::vector<CaptureSessionPreset> presets);

    const std::string& uniqueID() const { return m_id; }
    CaptureDevicePosition position() const { return m_position; }
    bool supportsPreset(CaptureSessionPreset preset) const;

    // The process's cameras; the default video device is the first one (null without cameras).
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    static void setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices);
    static std::shared_ptr<CaptureDevice> defaultDevice();
    // A front and a back camera with every preset (the list a fresh process has).
    static std::vector<std::shared_ptr<CaptureDevice>> standardDevices();

    bool lockForConfiguration();
    void unlockForConfiguration();
    // Frame duration in milliseconds; refused (false) unless locked or when zero.
    bool setActiveVideoMinFrameDurationMs(uint32_t ms);
    uint32_t activeVideoMinFrameDurationMs() const { return m_minFrameMs.load(); }

    // A test's broken camera: making an input for it fails.
    void setFailsToOpen(bool fails) { m_failsToOpen = fails; }
    bool failsToOpen() const { return m_failsToOpen.load(); }

private:
    std::string m_id;
    CaptureDevicePosition m_position;
    std::vector<CaptureSessionPreset> m_presets;
    std::atomic<bool> m_locked{false};
    std::atomic<uint32_t> m_minFrameMs{33};
    std::atomic<bool> m_failsToOpen{false};
};

class CaptureDeviceInput {
public:
    // Null when the device cannot be opened.
    static std::shared_ptr<CaptureDeviceInput> Create(std::shared_ptr<CaptureDevice> device);
    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }

private:
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> d) : m_device(std::move(d)) {}
    std::shared_ptr<CaptureDevice> m_device;
};

class CaptureConnection {
public:
    // The media types of the connection's input ports.
    std::vector<std::string> inputPortMediaTypes() const { return {kMediaTypeVideo}; }
    bool isVideoOrientationSupported() const { return true; }
    CaptureVideoOrientation videoOrientation() const { return m_orientation.load(); }
    void setVideoOrientation(CaptureVideoOrientation o) { m_orientation = o; }
    bool isVideoMirroringSupported() const { return true; }
    bool isVideoMirrored() const { return m_mirrored.load(); }
    void setVideoMirrored(bool on) { m_mirrored = on; }

private:
    std::atomic<CaptureVideoOrientation> m_orientation{CaptureVideoOrientation::Portrait};
    std::atomic<bool> m_mirrored{false};
};

class CaptureVideoDataOutput;

class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutput(CaptureVideoDataOutput& output, const std::shared_ptr<SampleBuffer>& sample,
                               CaptureConnection& connection) = 0;
};

class CaptureVideoDataOutput : public std::enable_shared_from_this<CaptureVideoDataOutput> {
public:
    static std::shared_ptr<CaptureVideoDataOutput> Create();

    // Only 32-bit BGRA is written; another format is refused (false).
    bool setPixelFormat(uint32_t format);
    uint32_t pixelFormat() const { return m_format.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool on) { m_discardLate = on; }
    bool alwaysDiscardsLateVideoFrames() const { return m_discardLate.load(); }
    // The delegate is held weakly; an empty queue or delegate stops delivery.
    void setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 zmplatform::DispatchQueue queue);
    // The output's video connection (every output has one).
    const std::shared_ptr<CaptureConnection>& connection() const { return m_connection; }
    std::vector<std::shared_ptr<CaptureConnection>> connections() const { return {m_connection}; }

    // Frames handed to a delegate queue, and frames dropped as late.
    uint64_t framesDelivered() const { return m_delivered.load(); }
    uint64_t framesDroppedLate() const { return m_droppedLate.load(); }

private:
    friend class CaptureSession;
    CaptureVideoDataOutput() : m_connection(std::make_shared<CaptureConnection>()) {}
    void deliver(const std::shared_ptr<PixelBuffer>& picture, int64_t ptsUs);

    std::mutex m_mutex;
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> m_delegate;
    zmplatform::DispatchQueue m_queue;
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
    std::atomic<uint32_t> m_format{kPixelFormat32BGRA};
    std::atomic<bool> m_discardLate{true};
    std::shared_ptr<CaptureConnection> m_connection;
    std::atomic<uint64_t> m_delivered{0};
    std::atomic<uint64_t> m_droppedLate{0};
};

class CaptureSession {
public:
    enum class FrameMode { Threaded, Manual };
    static void setFrameMode(FrameMode mode);

    CaptureSession();
    ~CaptureSession();  // stops
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Configuration: changes between begin and commit take effect together at the commit; the
    // nesting is counted. Outside a configuration each change takes effect at once.
    void beginConfiguration();
    void commitConfiguration();
    bool inConfiguration() const;
    int commits() const;

    bool canSetSessionPreset(CaptureSessionPreset preset) const;
    // Refused (false) when an input's camera does not offer it.
    bool setSessionPreset(CaptureSessionPreset preset);
    CaptureSessionPreset sessionPreset() const;

    // One input and any outputs; a second input, or the same object twice, is refused.
    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    bool addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    bool canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const;
    bool addOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    std::vector<std::shared_ptr<CaptureVideoDataOutput>> outputs() const;

    void startRunning();
    // Once it returns no new frame is handed to an output (a frame already on a delegate's
    // queue may still run there).
    void stopRunning();
    bool isRunning() const;

    // Manual mode: writes the frames due by now; returns how many.
    size_t pumpFrames();

private:
    void applyCamera();  // under the control lock: the camera follows the state
    void onFrame(const uint8_t* data, int width, int height, uint64_t timestampMs);

    mutable std::mutex m_control;
    mutable std::mutex m_mutex;
    int m_configDepth = 0;
    int m_commits = 0;
    CaptureSessionPreset m_preset = CaptureSessionPreset::Preset640x480;
    std::shared_ptr<CaptureDeviceInput> m_input;
    std::vector<std::shared_ptr<CaptureVideoDataOutput>> m_outputs;
    bool m_running = false;
    std::unique_ptr<zmplatform::SyntheticCamera> m_camera;
    int m_cameraW = 0, m_cameraH = 0;
    uint32_t m_cameraFps = 0;
};

}  // namespace zmmedia
