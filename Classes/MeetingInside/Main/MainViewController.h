// The meeting screen: the screen the user sees for the whole time spent in a meeting room,
// made by the route "/push/MainViewModel" with a new MainViewModel. A frame around three parts
// made by others: the video area (AVViewController in smallVideoAreaView), the data area
// (DataAreaViewController in dataAreaView) and the tool and title bar (MainMeetingRoomToolView,
// on top of both).
//
// Construction: the permission objects are rebuilt for the new room, the two child screens, the
// tool bar (nib "MainMeetingRoomToolView") and the broadcast-extension receiver are made, the
// children added (video first). viewDidLoad: navigation bar hidden, no swipe back, rotation on,
// invite code 0, pushController (the screen below at load time), the strip sizes from the main
// screen's width W ((W - 20) / 4 + 10 high in portrait, (W - 20) * 4 / 9 + 10 wide in
// landscape), the areas and drag buttons, the tool-bar wiring, the tap on the data area, the chat
// screen, the watermark, the device check, the bars shown, the device report, the features
// printed, the extension's notifications, the network judged later, the sheet frame, the audio
// route observer, the share-permission observer, "kPaasOnlineReconnectFail", the whiteboard
// access mode, the join history (a code join, unless a signed-out user in a meeting of type 1
// or 2), then "config_settingMic" (selectSpeak) before "config_settingCamera" (broadcastVideo).
// bindViewModel then wires the reactions in their fixed order and starts the room at row 20,
// after everything that listens to the room is in place.
//
// Layouts (remade each time): the data area with the video strip below it (portrait) or to its
// right (landscape); the data area alone (the video drag button shown unless product type 2);
// the video alone. The share-tool button sits at x 6 (30 on a notched phone in landscape), at the
// bottom of the data area; its move range follows every layout pass until the room is left.
//
// Tool bar: the audio, video and share buttons run their view-model commands and open the
// command's sheet anchored on the button (a sheet already presented is dismissed first, without
// animation); the sheet rows name the screen's operations (popSheetActions). The bars hide after
// the view model's delay, stay while a sheet is open, hide at once on a tap of the empty middle.
// The chat screen is made once; its unread count shows as a badge on the chat button (hidden
// below 1).
//
// Leaving: every exit ends in quitMeetingRoom (once per screen): the room's flags cleared, a local
// screen share stopped, the view model's data cleared, the capture stopped; then, with a live room
// list screen (RoomListRelogging) on a private server, the list is marked for a relogin. A
// signed-out user, or one without a room list, goes back to the join screen and the presence
// client logs out; otherwise the stack pops to the screen below this one and a user who joined
// without an account gets the cached network features back. The room list then logs in again
// (private server), the room is left, the watermark switched off and the in-meeting services are
// dropped (destroyMeetingInsideService), portrait forced and rotation off. The exit button's
// confirmation and the forced-leave alert's button also forget an anonymous URL login's marks.
// The room's closing or a removal heard once the screen has left shows no alert.
// quitMeetingRoomWithComplete dismisses the open session, roll-call and leave alerts first and
// keeps the completion it was given last; it runs once, on the main queue, after the screen was
// freed (the presence loss's alert waits for that).
//
// Network tips: each tip code the network monitor assigns (1 to 5) shows its alert or 3-second
// tip; the conference session's state, combined with the app's activity, shows one reconnecting
// alert on the top screen (nothing in the background; the last state is applied again on the
// return), takes it away when reconnected or closed, and 0.5 s after a close shows the
// network-lost alert, whose button leaves. No session alert and no Wi-Fi-to-mobile alert while a
// forced-leave alert is set.
//
// Roll call: a start in the foreground opens an alert whose button counts the seconds down (a
// timer of the global queue hands each tick to the main queue) and answers the room; in the
// background a local notification is sent and its time stored, and a return in time offers the
// alert with the seconds left. A stop closes the alert, or in the background removes the
// notifications.
//
// Screen sharing: localShareScreen checks the share right, the system version and the network
// policy, then opens the system broadcast picker (made once, preferring the app's extension from
// 12.2 on) by sending its button the event the picker reacts to. The extension's start notice
// opens the broadcast link (frames to the data area's screen-share host) and, in the room, shows
// the local share and broadcasts the layout; its finish ends the share, asking the room first
// when the user holds the share right (and did not hand the host over).

// Every subscription holds the screen weakly and ends with it, except where bindViewModel's
// rows say otherwise (the data area's errors, the howling). Hub events after the screen went do
// nothing.
//
// Main thread only. The audio route observer, the broadcast extension's notices (on the notify
// listener's thread) and the roll-call timer (on a global queue) hand their work to the main
// queue; the link's frame callback runs on the link's queue and holds the screen weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingInside/DataArea/DraggableButtonHandler.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingInsideRecords.h"
#include "Classes/Utils/CustomUI/PopSheetViewController.h"
#include "Classes/Utils/CustomUI/PopoverAnimation.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SelectorTable.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class AVViewController;
class ChatViewController;
class DataAreaViewController;
class MainMeetingRoomToolView;
class VideoSmallView;
class ZMBadgeView;
class ZMDragButton;
namespace zmvnc {
class InterprocessCommunication;
}
namespace zmplatform {
class AudioSession;
class RPSystemBroadcastPickerView;
class UIAlertAction;
class UIAlertController;
}

class MainViewController : public ZMViewController, public PopSheetActing, public DraggableButtonDelegate {
public:
    static constexpr const char* kClassName = "MainViewController";
    static constexpr const char* kNibName = "MainViewController";
    static constexpr const char* kConfigSettingMic = "config_settingMic";
    static constexpr const char* kConfigSettingCamera = "config_settingCamera";
    static constexpr const char* kPaasOnlineReconnectFail = "kPaasOnlineReconnectFail";
    static constexpr double kBadgeSize = 25;

    // Registers the screen and its view model with the class registry (the route table's
    // "MainViewModel" row), and the screen's nib. Idempotent.
    static void registerClasses();
    // Where the screen's usage events go (tests); empty: the usage agent.
    static void setEventSink(std::function<void(const std::string&)> sink);
    // How the two child screens are made (tests put their own); empty: the plain classes.
    struct ChildMakers {
        std::function<std::shared_ptr<AVViewController>()> av;
        std::function<std::shared_ptr<DataAreaViewController>()> dataArea;
    };
    static void setChildMakers(ChildMakers makers);

    MainViewController();
    ~MainViewController() override;

    std::shared_ptr<MainViewModel> mainViewModel() const { return viewModelAs<MainViewModel>(); }

    // ---- parts ----
    std::weak_ptr<zmplatform::UIView> dataAreaView;
    std::weak_ptr<VideoSmallView> smallVideoAreaView;
    std::shared_ptr<ZMDragButton> videoDragButton;
    std::shared_ptr<AVViewController> avController;
    std::shared_ptr<DataAreaViewController> dataAreaController;
    std::shared_ptr<MainMeetingRoomToolView> toolsView;
    std::shared_ptr<ChatViewController> chatController;
    std::shared_ptr<PopoverSheetModel> popoverBtns;
    std::shared_ptr<DraggableButtonHandler> dragHandler;
    // Given the anchor, the sheet's frame callback.
    std::function<PopoverPresentationController::FrameBlock(std::weak_ptr<zmplatform::UIView>)> popoverBlock;
    double verticalVideoAreaHeight = 0;
    double landscapeVideoAreaWidth = 0;
    bool previousSilence = false;
    std::shared_ptr<zmplatform::UIViewController> pushController;
    std::shared_ptr<zmplatform::UIAlertController> leaveMeetingRoomAlert;
    std::function<void()> quitMeetingRoomComplete;
    std::shared_ptr<zmvnc::InterprocessCommunication> interprocessCommunication;

    // Made on first use.
    const std::shared_ptr<PopSheetViewController>& popSheet();
    const std::shared_ptr<PopoverAnimation>& popOverAnimation();
    const std::shared_ptr<ZMBadgeView>& badgeView();
    bool isPopSheetLoaded() const { return m_popSheet != nullptr; }
    bool isBadgeViewLoaded() const { return m_badgeView != nullptr; }

    // ---- life cycle ----
    void viewDidLoad() override;
    void bindViewModel() override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return 30; }
    void viewWillTransitionToSize(zmplatform::CGSize size,
                                  zmplatform::UIViewControllerTransitionCoordinator& coordinator) override;

    // ---- layout ----
    void initLayoutSubViews();
    void showVideoAreaViewLayout(bool landscape);
    void hideVideoAreaViewLayout();
    // The video area alone.
    void showVideoAloneLayout();
    void orientionChangeDragHandlerPosition();
    void showToolsViewGestureRecognizer();
    // The share-tool button's x: 30 on a notched phone in landscape, else 6.
    static double dragHandlerX();

    // ---- tool bar, sheets, chat ----
    void initToolsBarHandle();
    void initChatController();
    void bindChatViewModel();
    void setUnreadMsgCount(int64_t count);
    // Opens the sheet of d anchored on a.
    void showPopSheet(const MainViewModel::SheetDict& d, const std::shared_ptr<zmplatform::UIView>& anchor);
    // The sheet is on screen.
    bool isPopSheetShowing() const;
    static zmplatform::Value sheetValue(const MainViewModel::SheetDict& d);

    // Sheet rows, by name (popSheetActions).
    void selectSpeak();
    void disableMicrophone();
    void disableCamera();
    void selectFrontCamera();
    void selectBackCamera();
    void localDisplay();
    void broadcastVideo();
    void applyMaster();
    void closeCamera();
    void createWB();
    void openFile();
    void openPicture();
    void openPhoto();
    void main_shareScreen();
    static const zmplatform::SelectorTable<PopSheetActing>& actions();
    const zmplatform::SelectorTable<PopSheetActing>& popSheetActions() const override { return actions(); }

    // Share tools (DraggableButtonDelegate).
    void clickedMarkButton(zmplatform::UIButton& button) override;
    void clickedCreateWbButton(zmplatform::UIButton& button) override;
    void clickedFileButton(zmplatform::UIButton& button) override;
    void clickedPictureButton(zmplatform::UIButton& button) override;
    void clickedPhotoButton(zmplatform::UIButton& button) override;
    void clickedSwithButton(zmplatform::UIButton& button) override;
    void clickedShareScreenButton(zmplatform::UIButton& button) override;

    // ---- reactions ----
    void onAskforMainSpeakerMessageBox(const std::string& key);
    void mainVCAddObservers();
    void applyMainLayout(int64_t mainViewLayout, bool landscape);
    void applyVideoStrip(int64_t videoAreaDisply, bool landscape);
    void applyActiveBlock(const std::shared_ptr<DataBlockObj>& block);
    void applyPresenterState(const std::shared_ptr<insideOnUserDataState>& p);
    void audioRouteChanged(uint32_t reason);
    // The code's integer value; 0 for a text that does not start with a number.
    static int64_t invitationCodeValue(const std::string& code);

    // ---- leaving ----
    void presentExitAlert();
    void exitActionClick();
    void needLeaveMeetingRoomTips(const std::string& key);
    // Runs once per screen; a second call does nothing.
    void quitMeetingRoom();
    void quitMeetingRoomWithComplete(std::function<void()> complete);
    void destroyMeetingInsideService();
    void paasOnlineReconnectFail();
    bool hasLeft() const { return m_leaving; }

    // ---- network tips ----
    void bindNetWorkSetting();
    // The operation of a tip code (1 to 5); other codes do nothing.
    void applyNetWorkSettingTip(int64_t code);
    // A session state (0 reconnecting, 1 reconnected, -1 closed) with the app's activity.
    void applySessionState(int32_t state, bool active);
    void networkIsNotAvailabeleTips();
    void neverNetworkConfigTips();
    void wwWiFiSwitchToWWANTips();
    void owEnterWithWWANTips();
    void owWiFiSwitchToWWANTips();
    void owWWANSwithToWiFiTips();
    static constexpr const char* kNetWorkSwith = "configNetWorkSwith";
    static constexpr double kNetworkTipSeconds = 3.0;
    static constexpr uint32_t kNetworkLostDelayMs = 500;
    std::shared_ptr<zmplatform::UIAlertController> sessionAlertCtrl;

    // ---- roll call ----
    // The reminder's request identifier and the stored send time's user-defaults key.
    static constexpr const char* kSignInNotificationId = "ceshi";
    static constexpr const char* kCurrentTimeKey = "CurrentTime";
    void OnStartQuickRollCall();
    void OnStopQuickRollCall(uint64_t userId, const std::string& guid);
    void popupSignInAlert();
    void startSignInTimer();
    void stopSignInTimer();
    void stopSignIn();
    void sendSignInNotification();
    void jumpToForeground();
    // "SignInAlertBtnTitle（n）".
    static std::string signInButtonTitle(int64_t count);
    std::shared_ptr<insideOnStartQuickRollCall> startQuickRollCall;
    int64_t signInCountDown = -1;
    std::shared_ptr<zmplatform::UIAlertController> signInAlert;
    std::shared_ptr<zmplatform::UIAlertAction> signInAction;
    // Ticks of the count-down handed to the main queue so far (tests wait for them).
    uint64_t signInTicks() const { return m_signInTicks; }
    bool isSignInTimerRunning() const { return static_cast<bool>(m_signInTimer); }

    // ---- screen sharing ----
    void localShareScreen();
    void openBroadCastPickerView();
    // The extension's notices; main thread (the monitor hands them over).
    void serviceNotification(const zmplatform::Notification& note);
    void handleLocalVnc();
    void startShareScreen();
    void stopShareScreen();
    // The local end of a share: the data area, the link and the layout.
    void endLocalShareScreen();
    // The broadcast extension's bundle identifier: the app's followed by ".QVTHostVnc".
    static std::string broadcastExtensionIdentifier();
    std::shared_ptr<zmplatform::RPSystemBroadcastPickerView> broadcastPickerView;
    std::shared_ptr<zmplatform::UIButton> shareScreenButton;

private:
    std::shared_ptr<MainViewController> self();
    std::weak_ptr<MainViewController> weakSelf();
    void postEvent(const std::string& name);
    void showWindowTip(const std::string& key);
    void showNavigationTip(const std::string& text);
    void presentAlertAfterDismissing(const std::shared_ptr<zmplatform::UIAlertController>& alert);
    void bindCommandButton(const std::shared_ptr<zmplatform::UIButton>& button,
                           const std::shared_ptr<zmplatform::rx::Command<zmplatform::rx::Unit, MainViewModel::SheetDict>>& command);

    std::shared_ptr<PopSheetViewController> m_popSheet;
    std::shared_ptr<PopoverAnimation> m_popOverAnimation;
    std::shared_ptr<ZMBadgeView> m_badgeView;
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_didLayout;
    zmplatform::rx::CompositeDisposable m_untilFreed;
    std::vector<zmplatform::NotificationToken> m_observers;
    int m_routeListener = -1;
    std::shared_ptr<zmplatform::AudioSession> m_routeSession;  // the session m_routeListener is added to
    bool m_leaving = false;
    zmplatform::DispatchTimer m_signInTimer;
    uint64_t m_signInTicks = 0;
    uint64_t m_signInGeneration = 0;
};
