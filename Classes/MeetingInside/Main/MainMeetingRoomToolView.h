// The overlay of the in-meeting main screen: a title bar at the top (room name, silence and exit
// buttons) and a tool bar at the bottom (audio, video, share, participants, chat, more), with a
// transparent area between them. Loaded from the nib "MainMeetingRoomToolView" (registered by
// registerNib); the main screen binds its taps. The view decides how every tool-bar button
// looks from the local user's audio and video states, the rights (MainRights), the shared
// content and the network policy, slides both bars out of sight and back, and says on
// statueBarHidden whether the status bar should hide.
//
// What it follows: the hub's audio, video and presenter states of the local user, the layout
// model's main view, the data area's blocks, the network's receive flag and the permission
// notifications. The audio-video service's flags (disableMicrophone, disableBroadcastVideo,
// displayingLocalVideo) and the room service's isLandscape are plain fields without change
// signals: whoever changes them calls avFlagsChanged() or orientationChanged(), which compare
// with the values seen last and apply what changed.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UIView.h"

// A tool-bar button: its image above its title, both centred horizontally.
class CustomToolBarButton : public zmplatform::UIButton {
public:
    explicit CustomToolBarButton(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UIButton(frame) {}

    zmplatform::CGRect imageViewFrame = zmplatform::CGRectZero;
    zmplatform::CGRect titleViewFrame = zmplatform::CGRectZero;

    // Sets the named images for the normal and highlighted states; an empty name leaves that
    // state as it is.
    void setImageNames(const std::string& normal, const std::string& focused = "");
    // The name of the image last set for a state ("" when none).
    std::string imageNameForState(zmplatform::UIControlState state) const;
    // The title colour as "RRGGBB" hex, as last set through setTitleHexColor.
    const std::string& titleHexColor() const { return m_titleHex; }
    void setTitleHexColor(const std::string& hex);

    void layoutSubviews() override;

private:
    std::map<zmplatform::UIControlState, std::string> m_imageNames;
    std::string m_titleHex;
};

class MainMeetingRoomToolView : public zmplatform::UIView {
public:
    static constexpr const char* kNibName = "MainMeetingRoomToolView";
    static constexpr double kAnimationSeconds = 0.3;

    // Registers the nib builder (once per process is enough; again is harmless).
    static void registerNib();
    // Loads the nib and wakes the view up; null when it cannot be made.
    static std::shared_ptr<MainMeetingRoomToolView> loadFromNib();

    explicit MainMeetingRoomToolView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    ~MainMeetingRoomToolView() override;

    // ---- outlets (held weakly: the view tree owns them) ----
    std::weak_ptr<zmplatform::UIView> headView;
    std::weak_ptr<zmplatform::UILabel> MeetingRoomNameLabel;
    std::weak_ptr<zmplatform::UIButton> slienceButton;
    std::weak_ptr<zmplatform::UIButton> exitButton;
    std::weak_ptr<zmplatform::UIButton> endShowView;
    std::weak_ptr<zmplatform::UIView> bottomContainerView;
    std::weak_ptr<zmplatform::UIStackView> bottomToolsView;
    std::weak_ptr<CustomToolBarButton> audioButton, videoButton, shareButton, participantButton, chatButton, moreButton;

    std::vector<std::shared_ptr<CustomToolBarButton>> toolsButtons;
    bool isShowingToolsBar = false;
    zmplatform::rx::Subject<bool> statueBarHidden;

    // Loading: flags, images, arrangement, subscriptions, permission observers.
    void awakeFromNib();

    void showTitleAndToolBarView();
    void hideTitleAndToolBarView();

    void setAudioButtonDisable();
    void setVideoButtonDisable();
    void updateAudioButtonIconWithState(int32_t state);
    void updateVideoButtonIconWithDisplayingLocalVideo(bool displaying, bool receiveData);
    void participantButtonSetting();
    void shareButtonSetting();
    void updateChatButton();

    // See the class comment.
    void avFlagsChanged();
    void orientationChanged();

    void layoutSubviews() override;

private:
    void initButtonImage();
    void initSubViews();
    void bindViewModel();
    void addObservers();
    void audioStateChanged(int64_t state);
    void videoInputsChanged();
    void showTip(const std::string& key);
    bool sharingState() const;

    std::optional<int64_t> m_audioState;
    bool m_micDisabled = false;
    std::optional<bool> m_broadcastDisabled;
    bool m_displayingLocal = false;
    bool m_landscape = false;
    // The nib's tool-bar buttons until they are arranged in the tool bar.
    std::vector<std::shared_ptr<CustomToolBarButton>> m_nibButtons;
    zmplatform::rx::CompositeDisposable m_untilFreed;
};
