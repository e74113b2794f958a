// The media-share screen: the content of the data area's media-share block. The data area feeds
// it every media-share state of the room (OnUserMediaShareWithDwStateUserID); it starts and stops
// the reception through its media-share adaptor, shows the received video in a render view that
// zooms from 1.0 to 4.0 (kept centred), and shows a placeholder picture ("mediaDefault", or
// "mediaPureAudio" for a share of sound only) while no picture is there, a busy overlay
// ("mediasharing", at most kBusyTimeoutMs while receiving) and the "pauseScreenShare" tip when a
// running share pauses.
//
// Receiving follows the data area service's receive-data signal (the network setting and the
// app's active state): NO stops the video (the sound goes on) and shows the placeholder; YES
// starts it again from the last state.
//
// The busy overlay also goes whenever nothing is received (the share ended or was stopped, the
// start refused, receiving paused): its time-out hides it only while receiving.
//
// States: idle (no share: lastMediaInfo all 0, not receiving, placeholder), waiting for pictures
// (a share, receiving, placeholder and overlay), playing (the video) and held (a share, not
// receiving: placeholder). A share ending (audio, video and state all 0), stopMediaShare and the
// screen's end return to idle. A change with the same four values as the last is ignored; a
// change with user 0 that is not a stop is ignored too (no sharer to receive from).
//
// Views for tests: "mediaContentScrollview", "mediaSharingView", "mediaNoVideoView".
//
// Made with create() (the view is loaded then). Main thread only: the first-picture handler runs
// there, and the overlay hide, the placeholder change and the delayed zoom offset are posted to
// the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/MediaShareAdaptor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIViewController.h"

class mediaShareViewController : public zmplatform::UIViewController, public zmplatform::UIScrollViewDelegate {
public:
    static constexpr double kMinZoom = 1.0, kMaxZoom = 4.0;
    static constexpr uint32_t kBusyTimeoutMs = 12000;
    static constexpr uint32_t kOffsetRestoreDelayMs = 100;

    // A screen with its view loaded and its receive-data binding in place.
    static std::shared_ptr<mediaShareViewController> create();
    mediaShareViewController();
    // Stops the reception (sound and video) and ends the receive-data binding.
    ~mediaShareViewController() override;

    // ---- the room's media-share states ----
    void OnUserMediaShareWithDwStateUserID(int64_t userID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                           uint8_t bMediaShareState);
    void stopMediaShare();
    void stopVideoShare();

    // ---- zoom kept while the block is off screen ----
    void saveCurrentZoom();
    void resetZoom();

    bool isOnMedia = false;
    uint64_t mediaShareUserId = 0;  // the sharer, set by the data area; stored only

    // ---- state and views (read by the data area and the tests) ----
    const MediaShareInfo& lastMediaInfo() const { return m_lastMediaInfo; }
    bool isStart() const { return m_isStart; }
    double lastZoom() const { return m_lastZoom; }
    zmplatform::CGPoint lastOffset() const { return m_lastOffset; }
    bool needResetZoom() const { return m_needResetZoom; }
    zmplatform::UIScrollView* contentScrollview() const { return m_contentScrollview.get(); }
    zmplatform::UIView* mediaSharingView() const { return m_mediaSharingView.get(); }
    zmplatform::UIImageView* noVideoView() const { return m_noVideoView.get(); }
    // The name of the placeholder picture shown: "mediaDefault" or "mediaPureAudio".
    const std::string& noVideoImageName() const { return m_noVideoImageName; }
    // The busy overlay of the last refresh (nullptr before the first).
    zmplatform::ProgressHUD* hud() const { return m_hud.get(); }
    mediaShareAdaptor& mediaAdaptor() const { return *m_mediaAdaptor; }

    // ---- UIKit ----
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    zmplatform::UIView* viewForZoomingInScrollView(zmplatform::UIScrollView& s) override;
    void scrollViewDidZoom(zmplatform::UIScrollView& s) override;

private:
    std::shared_ptr<mediaShareViewController> self();
    void clearLastMediaInfo();
    void onReceiveData(bool allowed);
    void showPlaceholder();
    void refresh();
    void hideHud();
    void setPlaceholderImage(const std::string& name);

    MediaShareInfo m_lastMediaInfo;
    bool m_isStart = false;
    double m_lastZoom = 1.0;
    zmplatform::CGPoint m_lastOffset{0, 0};
    bool m_needResetZoom = false;
    std::shared_ptr<mediaShareAdaptor> m_mediaAdaptor;
    std::shared_ptr<zmplatform::UIScrollView> m_contentScrollview;
    std::shared_ptr<zmplatform::UIView> m_mediaSharingView;
    std::shared_ptr<zmplatform::UIImageView> m_noVideoView;
    std::string m_noVideoImageName;
    std::shared_ptr<zmplatform::ProgressHUD> m_hud;
    // The pending busy time-out: the latest refresh's marker; a newer refresh replaces it.
    std::shared_ptr<int> m_timeOutOperation;
    zmplatform::TimerToken m_timeOutTimer;
    // The app's active state when there is no application delegate to follow (AppDelegateState).
    zmplatform::rx::BehaviorSubject<bool> m_appActive{true};
    zmplatform::rx::Disposable m_dispose;
};
