// The local camera: VideoCapture picks the session preset that fits the size the meeting asks
// for, hands portrait 32-bit BGRA frames to its delegate at no more than the asked frame rate,
// crops larger frames to the asked size around their centre and switches between the front and
// the back camera. VideoCaptureEx is the class the local video makes; VideoCamera looks cameras
// up.
//
// Threads and order: session changes (set-up, camera switch, start, pause, stop) run on the
// serial queue "com.zbmeeting.videocaptureios"; frames arrive, are limited, cropped and handed
// to the delegate on the serial queue "com.videoToolBox.videocapture", where the asked size and
// rate are also written (prepare goes through it), so the frame path reads them without a lock.
// stop() waits for the session to stop on its queue, then closes the frame path on the frame
// queue: once it returns no frame reaches the delegate. On the frame queue itself (a delegate
// that lets its last reference go there stops its capture) it closes the path at once and the
// session stops after, on its queue, which may be waiting for the frame queue. The delegate runs
// on the frame queue and may call every member except prepare (which waits for queues it may be
// blocking).
//
// Made with VideoCapture::make (shared, since the output holds it weakly as its delegate).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/PixelBuffer.h"

class VideoCapture;

class VideoCaptureDelegate {
public:
    virtual ~VideoCaptureDelegate() = default;
    // The buffer is valid during the call only.
    virtual void captureOutput(VideoCapture* capture, zmmedia::PixelBuffer& pixelBuffer) = 0;
};

class VideoCamera {
public:
    // The first video device at the position, else the default video device (null without one).
    static std::shared_ptr<zmmedia::CaptureDevice> cameraAtPosition(zmmedia::CaptureDevicePosition position);
    static std::shared_ptr<zmmedia::CaptureDevice> frontFacingCamera();
    static std::shared_ptr<zmmedia::CaptureDevice> backCamera();
};

class VideoCapture : public zmmedia::CaptureVideoDataOutputSampleBufferDelegate,
                     public std::enable_shared_from_this<VideoCapture> {
public:
    static constexpr const char* kVideoCaptureQueueLabel = "com.zbmeeting.videocaptureios";
    static constexpr const char* kFrameQueueLabel = "com.videoToolBox.videocapture";

    template <class T = VideoCapture>
    static std::shared_ptr<T> make() {
        return std::shared_ptr<T>(new T());
    }
    ~VideoCapture() override;

    // Where the capture orientation comes from: the status bar's orientation code (1 portrait,
    // 2 upside down, 3 landscape right, 4 landscape left). Portrait unless set.
    static void setStatusBarOrientationSource(std::function<int()> source);
    static int statusBarOrientation();

    int mWidth() const { return m_width; }
    int mHeight() const { return m_height; }
    int mFps() const { return m_fps; }
    bool mUseFrontCamera() const { return m_useFront.load(); }
    int mOrientation() const { return m_orientation.load(); }
    std::shared_ptr<zmmedia::CaptureDevice> mCaptureDevice() const;
    std::shared_ptr<zmmedia::CaptureSession> mCaptureSession() const;
    zmplatform::DispatchQueue videoCaptureQueue() const { return m_sessionQueue.queue(); }

    virtual void setDelegate(std::weak_ptr<VideoCaptureDelegate> delegate);

    // Sets the camera, reads the orientation and makes the session; nothing runs yet.
    void start(bool frontCamera);
    // Stores the size and rate (on the frame queue) and builds or re-sizes the session; waits
    // until the set-up has run. A zero or negative value is refused (false, nothing changes).
    bool prepareWithWidth(int width, int height, int fps);
    // Configures and runs the session (on the session queue, not waited for); nothing when the
    // camera may not be used.
    void startVideoCapture();
    void toggleCamera(bool front);
    void startSessionRunning();
    void stopSessionRunning();
    void stop();
    void stopVideoCapture() { stop(); }
    void orientationChange();

    zmmedia::CaptureSessionPreset matchPreset() const;
    zmmedia::CaptureSessionPreset getVideoCaptureSupportsSize() const;
    void getRoomMaxVideoWidth(uint64_t& width, uint64_t& height) const;

    // Runs once per arriving frame (frame queue): whether the frame passes.
    bool rateControl();
    // A width x height 32-bit BGRA copy of the middle of the source; null when it cannot be made
    // (or the source is smaller).
    static std::shared_ptr<zmmedia::PixelBuffer> copyBuffer(zmmedia::PixelBuffer& source, int width, int height);
    static std::shared_ptr<zmmedia::CaptureConnection> connectionWithMediaType(
        const std::string& mediaType, const std::vector<std::shared_ptr<zmmedia::CaptureConnection>>& connections);

    // Waits until the work queued so far on the session queue, then on the frame queue, has run.
    void waitForSessionQueue() const;

    void captureOutput(zmmedia::CaptureVideoDataOutput& output, const std::shared_ptr<zmmedia::SampleBuffer>& sample,
                       zmmedia::CaptureConnection& connection) override;

protected:
    VideoCapture();

private:
    void setUpSession();     // session queue
    void switchCamera(bool front);  // session queue
    // Session queue, inside a configuration the caller began: a new frame output in place of
    // any other, the preset, the camera's frame duration and the connection's orientation and
    // mirroring, the rate count restarted; then the configuration is committed.
    void addOutputAndCommit(zmmedia::CaptureSession& session);
    std::shared_ptr<zmmedia::CaptureVideoDataOutput> makeOutput();
    void configureDeviceAndConnection(const std::shared_ptr<zmmedia::CaptureVideoDataOutput>& output);
    std::shared_ptr<zmmedia::CaptureDevice> pickCamera() const;

    // Frame queue state.
    int m_width = 352, m_height = 288, m_fps = 15;
    double m_dwLastTime = 0;
    uint32_t m_unFrameCount = 0;
    bool m_closed = false;

    std::atomic<bool> m_useFront{true};
    std::atomic<int> m_orientation{1};
    std::atomic<bool> m_stopped{false};

    // Session queue state (read elsewhere under m_mutex).
    mutable std::mutex m_mutex;  // guards the four pointers below; taken alone
    std::shared_ptr<zmmedia::CaptureDevice> m_device;
    std::shared_ptr<zmmedia::CaptureDeviceInput> m_input;
    std::shared_ptr<zmmedia::CaptureVideoDataOutput> m_output;
    std::shared_ptr<zmmedia::CaptureSession> m_session;
    std::weak_ptr<VideoCaptureDelegate> m_delegate;

    zmplatform::SerialQueue m_sessionQueue{kVideoCaptureQueueLabel};
    zmplatform::SerialQueue m_frameQueue{kFrameQueueLabel};
};

class VideoCaptureEx : public VideoCapture {
public:
    void setDelegate(std::weak_ptr<VideoCaptureDelegate> delegate) override { VideoCapture::setDelegate(delegate); }

protected:
    friend class VideoCapture;
    VideoCaptureEx() = default;
};
