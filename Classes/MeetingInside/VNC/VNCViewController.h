#pragma once
// The screen-share screen, the content of the data area's screen-share block. Two roles that
// never run together:
// - viewer: shows the screen a remote participant (dwVncHostUserId) shares, through the viewer
//   adaptor, in a zooming scroll view (1.0 to 3.0), with the busy overlay ("screensharing")
//   until the viewer reports the share shown (event 1);
// - host: while the local user broadcasts the device screen, runs the screen-share host in
//   share mode 4, hands it the H.264 frames of the broadcast link (writeRawH264), passes the
//   host's frame-rate requests back to the extension, and covers itself with the sharing
//   overlay.
//
// Viewer restarts: receiving may be paused (the data area service's receive-data signal, NO
// while the network setting forbids it or the app is inactive): the viewer stops and restarts at
// the next YES. A reconnected session (the hub's signalSession 1) restarts it. A failure event
// (any but 1 and 5) restarts it after a delay that starts at kFirstRetryMs and doubles up to
// kLastRetryMs while failures repeat, back to the first after event 1; it keeps trying while the
// viewer is wanted and receiving is allowed. Events while the local host runs are ignored, and
// so are events outside 1-6.
//
// The viewer adaptor's notices reach the adaptor of the screen loaded last while it lives (the
// bridge's "current viewer adaptor" function, installed by viewDidLoad); once that screen is
// gone, every live adaptor's again.
//
// Threads. Everything but the frame hand-over and the frame-rate call runs on the main thread.
// The host's configuration and the angle of the last frame belong to the broadcast link's
// serial queue ("receive socket queue", VncClientSocketManager::performOnQueue): frames run
// there, and starting and stopping the host run their host work there too (synchronously from
// the main thread), so a frame never meets a configuration being made or dropped, nor a host
// being stopped. Nothing of the main thread is waited for from that queue.
// dynamicallyControlFrameRate runs on the host component's thread; it never waits for the link's
// queue (a host stop there waits for that thread): the latest request goes into a mailbox, whose
// lock is the screen's one lock, a leaf held only to read or write it, and a worker of the global
// queue sends it to the link.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Adaptor/vncadaptor/VncHostAdaptor.h"
#include "Adaptor/vncadaptor/VncViewMPAdaptor.h"
#include "Classes/MeetingInside/VNC/ShareScreeningView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIViewController.h"

class VNCViewController : public zmplatform::UIViewController,
                          public zmplatform::UIScrollViewDelegate,
                          public VNCViewDelegate,
                          public VncHostDelegate,
                          public VncHostFrameRateDelegate {
public:
    static constexpr uint32_t kFirstRetryMs = 1000;
    static constexpr uint32_t kLastRetryMs = 16000;
    static constexpr double kMinZoom = 1.0, kMaxZoom = 3.0;

    VNCViewController();
    // Stops what runs (the viewer and its sound, the host, the busy overlay) and, when this
    // screen installed the "current viewer adaptor" function, takes it back. Main thread.
    ~VNCViewController() override;

    // ---- state the data area reads and sets ----
    uint64_t dwVncHostUserId = 0;
    bool isStartVnc() const { return m_isStartVnc; }
    void setIsStartVnc(bool on) { m_isStartVnc = on; }
    bool screenSharing() const { return m_screenSharing; }
    bool isCanReconnect() const { return m_isCanReconnect; }
    bool isLocalShareScreen() const { return m_isLocalShareScreen; }
    // The angle of the last frame handed to the host and a copy of the host configuration in use
    // (none while no host runs); both read on the link's queue.
    int currentAngle();
    std::shared_ptr<VncHostConfigObj> vncHostConfig();
    // The delay before the next restart after a failure event.
    uint32_t retryDelayMs() const { return m_retryDelayMs; }

    // ---- views ----
    zmplatform::UIScrollView* contentView() const { return m_contentView.get(); }
    zmplatform::UIView* vncView() const { return m_vncView.get(); }
    zmplatform::UIImageView* noVideoView() const { return m_noVideoView.get(); }
    // Made on first use.
    const std::shared_ptr<ShareScreeningView>& shareScreeningView();
    VncViewMPAdaptor* vncViewMPAdaptor() const { return m_vncViewMPAdaptor.get(); }
    VncHostAdaptor* vncHostAdaptor();

    // ---- viewer ----
    void startVncView();
    void stopVncView();
    void reconnectVnc();
    void resetVncCfg(zmplatform::UIView* view);
    void onVNCCallBack(zmplatform::CGSize size, zmplatform::CGSize realSize, int32_t event) override;
    void onUserVNCAudioStateWithDwStateUserID(uint64_t userID, uint8_t bAudioShareID);

    // ---- host ----
    // 2 starts the host (once the sharer right is granted), anything else stops it.
    void userVNCState(uint8_t state);
    void startVncHost();
    void startVncHostImp();
    void stopVncHost();
    // A frame of the broadcast link (on the link's queue, or any thread: it runs there). Angles
    // other than 0, 90, 180 and 270 are dropped.
    void writeRawH264(const std::vector<uint8_t>& frame, int rotationAngle);
    void dynamicallyControlFrameRate(uint64_t frameRate, int64_t qp) override;

    // ---- layout ----
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupView();
    void resetVncViewContraints();
    void resetVncView();
    void resetContentView();
    void showDefaultView();
    zmplatform::UIView* viewForZoomingInScrollView(zmplatform::UIScrollView& s) override;
    void scrollViewDidZoom(zmplatform::UIScrollView& s) override;

    // The app's active state as the screen follows it (for the receive-data signal).
    void setAppActive(bool active) { m_appActive.sendNext(active); }

private:
    void bindViewModel();
    VNCViewConfigObj viewConfig() const;
    void startViewer();
    void hideBusyOverlay();
    void scheduleRestart();
    void cancelRestart();
    std::shared_ptr<VNCViewController> self();

    bool m_isStartVnc = false;
    bool m_screenSharing = false;
    bool m_isCanReconnect = false;
    bool m_isLocalShareScreen = false;
    // On the link's queue only:
    int m_currentAngle = 0;
    std::shared_ptr<VncHostConfigObj> m_vncHostConfig;

    std::unique_ptr<VncViewMPAdaptor> m_vncViewMPAdaptor;
    std::unique_ptr<VncHostAdaptor> m_vncHostAdaptor;
    std::shared_ptr<zmplatform::UIScrollView> m_contentView;
    std::shared_ptr<zmplatform::UIView> m_vncView;
    std::shared_ptr<zmplatform::UIImageView> m_noVideoView;
    std::shared_ptr<ShareScreeningView> m_shareScreeningView;
    zmplatform::rx::BehaviorSubject<bool> m_appActive{true};
    zmplatform::rx::Disposable m_dispose;
    zmplatform::rx::Disposable m_sessionDispose;
    std::vector<zmplatform::NotificationToken> m_activeTokens;
    zmplatform::TimerToken m_restart;
    uint32_t m_retryDelayMs = kFirstRetryMs;
    // The host's rate requests on their way to the link (any thread; the lock is a leaf).
    struct RateMailbox {
        std::mutex lock;
        std::optional<std::pair<uint64_t, int64_t>> latest;
        bool sending = false;
    };
    const std::shared_ptr<RateMailbox> m_rateMailbox = std::make_shared<RateMailbox>();
    bool m_hostStarting = false;  // a rights request of this screen is pending
    uint64_t m_hostRequest = 0;   // the number of the latest request; a stop moves it on
    uint64_t m_audioUserID = 0;   // the sharer whose sound the viewer adaptor receives
};
