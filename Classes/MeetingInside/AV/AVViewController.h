// The video area's screen of the meeting: made plainly, its view placed in the meeting screen's
// video area. It owns the local video view (myVideo, handed to the More page) and the camera
// capture. The video wall that fills it (its layouts, its reactions to the room, full screen)
// builds on this class; until then its view is an empty area in the video area's colour and the
// camera operations only record the state the meeting screen asked for.
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/MeetingInside/AV/MyVideoView.h"
#include "platform/uikit/UIViewController.h"

class AVViewController : public zmplatform::UIViewController {
public:
    static constexpr const char* kClassName = "AVViewController";

    AVViewController() = default;

    // The local video view; null until the video wall makes one.
    std::shared_ptr<MyVideoView> myVideo() const { return m_myVideo; }
    void setMyVideo(std::shared_ptr<MyVideoView> view) { m_myVideo = std::move(view); }

    // Stops the camera capture.
    virtual void stopCapture() { m_capturing = false; }
    // Stop or resume sending the local camera.
    virtual void disableVideo() { m_videoDisabled = true; }
    virtual void enableVideo() { m_videoDisabled = false; }

    bool isVideoDisabled() const { return m_videoDisabled; }
    bool isCapturing() const { return m_capturing; }

    void viewDidLoad() override;

private:
    std::shared_ptr<MyVideoView> m_myVideo;
    bool m_videoDisabled = false;
    bool m_capturing = true;
};
