// The participant's own camera: chooses the video parameter (size, frame rate, bitrate) on
// entering a room and when another participant changes it, remembers it for the room, applies
// rotation, beauty level and mirroring, attaches the local render, and hands every captured
// frame to the core's local video device (or a still camera-off picture while broadcasting the
// local video is off).
//
// Stored: "SavedVideoParamRoomID" (the room the saved parameter belongs to) and "VideoParam" (a
// keyed archive of a SavedVideoParam); read: "config_meetingMoreBeautySwitch" (0 to 5) and
// "config_meetingMoreVideoMirroring".
//
// Threads: captureOutput and writeVideoSample run on the capture's frame queue, everything else
// on the main thread. The frame queue never calls on the meeting's AVService: it reads the
// service's broadcast switch (an atomic it shares) and whether the service is still there (a weak
// reference it never locks), both taken on the main thread when the model is made; once the
// service is torn down no frame goes to the core. The still picture is shared: the frame queue
// takes its own reference under m_stillMutex (a leaf lock), so a picture replaced on the main
// thread lives until the frame that uses it is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/VideoDeviceAdaptor.h"
#include "Classes/MeetingInside/AV/VideoCapture.h"
#include "Classes/records/InMeetingRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/PixelBuffer.h"
#include "platform/quartz/Image.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class AVService;

// The saved parameter of a room.
struct SavedVideoParam {
    int32_t nWidth = 0, nHeight = 0, nFrameRate = 0, nBitrate = 0;
    zmplatform::Value::Bytes archive() const;
    // Nothing for bytes that are not such an archive, or sizes or a rate that are not above 0 or
    // past MyVideoViewModel's limits.
    static std::optional<SavedVideoParam> unarchive(const zmplatform::Value::Bytes& bytes);
};

class MyVideoViewModel : public VideoCaptureDelegate, public std::enable_shared_from_this<MyVideoViewModel> {
public:
    static constexpr const char* kSavedVideoParamRoomIDKey = "SavedVideoParamRoomID";
    static constexpr const char* kVideoParamKey = "VideoParam";
    static constexpr const char* kBeautySwitchKey = "config_meetingMoreBeautySwitch";
    static constexpr const char* kVideoMirroringKey = "config_meetingMoreVideoMirroring";
    static constexpr const char* kNotificationBeautySwitch = "kNotificationBeautySwitch";
    static constexpr const char* kNotificationChangeVideoParameters = "kNotificationChangeVideoParameters";

    static std::shared_ptr<MyVideoViewModel> make();
    ~MyVideoViewModel() override;

    // No camera gives a side longer than 1920 (1080 x 1920 is the largest size known) or more
    // than 120 frames a second; past them a still picture would take gigabytes and the bitrate
    // budget would leave 32 bits.
    static constexpr int32_t kMaxVideoSide = 1920;
    static constexpr int32_t kMaxFrameRate = 120;

    // The bitrate budget: 10000 x fps x 2^(log3(w h / 76800)).
    static double bitrateBudget(int32_t w, int32_t h, int32_t fps);
    // Whether a parameter's size and rate can be used: both sides and the rate above 0 and
    // within the limits above, the sides even. Refused ones are logged.
    static bool usable(const VideoParamObj& p);

    bool isFront = true;
    bool isFirstStart = true;
    void* preView = nullptr;
    uint64_t videoMaxWidth = 0, videoMaxHeight = 0;
    zmplatform::rx::Subject<int64_t> switchCameraSignal;
    const std::shared_ptr<VideoCaptureEx>& videoCapture() const { return m_capture; }
    VideoDeviceAdaptor* videoDeviceAdaptor() const { return m_device.get(); }

    void initMyVideoData();
    void enterMeetingRoomJudgeVideoParam(VideoParamObj& p);
    static void adjustVideoParam(VideoParamObj& p);
    void beforStartVideoCapture(VideoParamObj& p) const;
    static void inMeetingAdjustVideoParam(VideoParamObj& p);
    void saveTheAdjustVideoParam(const VideoParamObj& p);
    void OnSetVideoParamByRemote(const VideoParamObj& remote);
    void prepareAndStartVideoCaptureParam();
    void changeVideoParameters();
    // The still picture's name for a rotation: "disable_right" (270), "disable_left" (90),
    // "disable" (anything else).
    static const char* stillPictureName(int32_t rotation);
    const std::string& stillPicture() const { return m_stillName; }

    void captureOutput(VideoCapture* capture, zmmedia::PixelBuffer& pixelBuffer) override;
    void writeVideoSample(zmmedia::PixelBuffer& buffer);
    // The picture scaled to the parameter's size, 32-bit BGRA; a dark camera-off picture when
    // the image is missing; nothing for an unusable parameter.
    static std::shared_ptr<zmmedia::PixelBuffer> pixelBufferFromCGImage(const zmplatform::UIImageRef& image,
                                                                        const VideoParamObj& p);
    std::shared_ptr<zmmedia::PixelBuffer> imagePixelBuffer() const;

    void stopCapture();
    void startVideoDeviceCapture();
    void stopVideoDeviceCapture();
    void startVideoCaptureSessionRunning();
    void stopVideoCaptureSessionRunning();
    void renderNotifyCallback(const zmplatform::Value&) {}

    // The current room's id, 0 outside a room.
    static uint64_t currentRoomID();

private:
    MyVideoViewModel();
    void bind();
    void setStill(const char* name, const VideoParamObj& p);

    // Taken on the main thread before the capture starts, read-only afterwards.
    std::weak_ptr<AVService> m_av;
    std::shared_ptr<const std::atomic<bool>> m_broadcastOff;
    std::shared_ptr<VideoCaptureEx> m_capture;
    std::unique_ptr<VideoDeviceAdaptor> m_device;
    std::unique_ptr<Video_CapEnc_ParamObj> m_captureParam;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::NotificationToken m_beautyObserver, m_parametersObserver;
    std::string m_stillName = "disable";
    zmplatform::UIImageRef m_imageRef;
    mutable std::mutex m_stillMutex;  // guards m_imagePixelBuffer; a leaf
    std::shared_ptr<zmmedia::PixelBuffer> m_imagePixelBuffer;
};
