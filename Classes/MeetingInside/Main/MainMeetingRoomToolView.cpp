#include "Classes/MeetingInside/Main/MainMeetingRoomToolView.h"

#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/Main/MainLocalUser.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;
using mainscreen::LocalAudioState;
using mainscreen::LocalRecord;
using mainscreen::Text;

namespace {

bool IsLocal(int64_t userId) {
    auto info = LocalRecord();
    return info && static_cast<uint64_t>(userId) == info->dwUserID;
}

int64_t LocalVideoState() {
    auto user = UsersService::shareInstance().localUser();
    return user ? user->videoState() : 0;
}

bool ReceiveAllowed() { return ZMNetworking::shareInstance()->networkSettingReceive.get(); }

constexpr const char* kGreen = "19c576";
constexpr const char* kWhite = "ffffff";
constexpr const char* kGrey = "5B6371";

}  // namespace

// ---- CustomToolBarButton ----

void CustomToolBarButton::setImageNames(const std::string& normal, const std::string& focused) {
    if (!normal.empty()) {
        m_imageNames[UIControlState::Normal] = normal;
        setImage(UIImage::imageNamed(normal), UIControlState::Normal);
    }
    if (!focused.empty()) {
        m_imageNames[UIControlState::Highlighted] = focused;
        setImage(UIImage::imageNamed(focused), UIControlState::Highlighted);
    }
}

std::string CustomToolBarButton::imageNameForState(UIControlState state) const {
    auto it = m_imageNames.find(state);
    return it == m_imageNames.end() ? std::string() : it->second;
}

void CustomToolBarButton::setTitleHexColor(const std::string& hex) {
    m_titleHex = hex;
    setTitleColor(zmext::zm_rgbByHexString(hex), UIControlState::Normal);
}

void CustomToolBarButton::layoutSubviews() {
    // The button's own placement (image and title side by side at their natural sizes) is
    // replaced, not followed by this one: placing the title twice per pass, at two widths,
    // would ask for layout again on every pass. Tool-bar buttons carry no background image.
    UIControl::layoutSubviews();
    const CGFloat mid = bounds().size.width / 2;
    if (UILabel* title = titleLabel()) {
        CGRect f = titleViewFrame;
        f.origin.x = mid - f.size.width / 2;
        title->setFrame(f);
        // A label told its alignment again lays its button out again: only when it differs.
        if (title->textAlignment() != NSTextAlignment::Center) title->setTextAlignment(NSTextAlignment::Center);
    }
    if (UIImageView* image = imageView()) {
        CGRect f = imageViewFrame;
        f.origin.x = mid - f.size.width / 2;
        image->setFrame(f);
    }
}

// ---- MainMeetingRoomToolView ----

void MainMeetingRoomToolView::registerNib() {
    UINib::registerBuilder(kNibName, [] {
        auto root = make<MainMeetingRoomToolView>(CGRectMake(0, 0, 375, 667));
        auto head = make<UIView>();
        auto name = make<UILabel>();
        auto silence = make<UIButton>();
        auto exit = make<UIButton>();
        auto endShow = make<UIButton>();
        auto container = make<UIView>();
        auto tools = make<UIStackView>();
        name->setAccessibilityIdentifier("MeetingRoomNameLabel");
        silence->setAccessibilityIdentifier("slienceButton");
        exit->setAccessibilityIdentifier("exitButton");
        endShow->setAccessibilityIdentifier("endShowView");
        head->setAccessibilityIdentifier("headView");
        container->setAccessibilityIdentifier("bottomContainerView");
        tools->setAccessibilityIdentifier("bottomToolsView");
        name->setTextAlignment(NSTextAlignment::Center);
        name->setFont(UIFont::systemFontOfSize(16));
        head->addSubview(name);
        head->addSubview(silence);
        head->addSubview(exit);
        container->addSubview(tools);
        root->addSubview(endShow);
        root->addSubview(head);
        root->addSubview(container);
        root->headView = head;
        root->MeetingRoomNameLabel = name;
        root->slienceButton = silence;
        root->exitButton = exit;
        root->endShowView = endShow;
        root->bottomContainerView = container;
        root->bottomToolsView = tools;
        const char* ids[] = {"audioButton", "videoButton", "shareButton", "participantButton", "chatButton", "moreButton"};
        std::weak_ptr<CustomToolBarButton>* outlets[] = {&root->audioButton, &root->videoButton,
                                                         &root->shareButton, &root->participantButton,
                                                         &root->chatButton, &root->moreButton};
        // The buttons live in the tool bar once arranged; until then the root keeps them.
        for (size_t i = 0; i < 6; ++i) {
            auto button = make<CustomToolBarButton>();
            button->setAccessibilityIdentifier(ids[i]);
            *outlets[i] = button;
            root->m_nibButtons.push_back(button);
        }
        return std::vector<std::shared_ptr<Object>>{root};
    });
}

std::shared_ptr<MainMeetingRoomToolView> MainMeetingRoomToolView::loadFromNib() {
    static const bool registered = (registerNib(), true);
    (void)registered;
    auto view = std::dynamic_pointer_cast<MainMeetingRoomToolView>(UINib::loadFirstView(kNibName));
    if (view) view->awakeFromNib();
    return view;
}

MainMeetingRoomToolView::MainMeetingRoomToolView(const CGRect& frame) : UIView(frame) {}

MainMeetingRoomToolView::~MainMeetingRoomToolView() {
    m_untilFreed.dispose();
    statueBarHidden.sendCompleted();
}

void MainMeetingRoomToolView::awakeFromNib() {
    isShowingToolsBar = true;
    toolsButtons.clear();
    initButtonImage();
    initSubViews();
    bindViewModel();
    addObservers();
    m_nibButtons.clear();
}

void MainMeetingRoomToolView::initButtonImage() {
    const std::pair<std::weak_ptr<CustomToolBarButton>*, const char*> titles[] = {
        {&audioButton, "Audio"}, {&videoButton, "Video"}, {&shareButton, "Share"},
        {&participantButton, "Attender"}, {&chatButton, "Chat"}, {&moreButton, "More"}};
    for (const auto& [outlet, key] : titles)
        if (auto b = outlet->lock()) b->setTitle(Text(key));
    if (auto b = participantButton.lock()) b->setImageNames("participant_normal", "participant_focus");
    if (auto b = moreButton.lock()) {
        b->setImageNames("more_normal", "more_focus");
        b->setTitleHexColor(kWhite);
    }
    if (auto b = slienceButton.lock()) b->setImage(UIImage::imageNamed("voice_open"), UIControlState::Normal);
    if (auto b = exitButton.lock()) {
        b->setImage(UIImage::imageNamed("meeting_exit"), UIControlState::Normal);
        b->setImage(UIImage::imageNamed("meeting_exit_pressed"), UIControlState::Highlighted);
    }

    // Audio: the state now, then each change of the local user's state; the microphone switch's
    // first value is the one seen now (its changes come through avFlagsChanged).
    auto av = AVService::sharedInstance();
    m_micDisabled = av->disableMicrophone;
    m_displayingLocal = av->displayingLocalVideo;
    audioStateChanged(LocalAudioState());
    std::weak_ptr<MainMeetingRoomToolView> weak = std::static_pointer_cast<MainMeetingRoomToolView>(shared_from_this());
    meetingInsideManager& hub = meetingInsideManager::instance();
    m_untilFreed.add(hub.signalUserAudioState.signal().subscribe([weak](const std::shared_ptr<insideUserAudioState>& e) {
        auto self = weak.lock();
        if (!self || !e || !IsLocal(e->dwStateUserID)) return;
        self->audioStateChanged(e->bAudioState);
    }));

    // Video: the local display, the own video state and the receive flag, combined.
    m_untilFreed.add(hub.signalUserVideoState.signal().subscribe([weak](const std::shared_ptr<insideOnUserVideoState>& e) {
        auto self = weak.lock();
        if (!self || !e || !IsLocal(e->dwStateUserID)) return;
        self->videoInputsChanged();
    }));
    m_untilFreed.add(ZMNetworking::shareInstance()->networkSettingReceive.signal().subscribe([weak](const bool&) {
        if (auto self = weak.lock()) self->videoInputsChanged();
    }));
    // The broadcast switch: its first value included.
    avFlagsChanged();
}

void MainMeetingRoomToolView::initSubViews() {
    if (auto v = headView.lock()) v->setBackgroundColor(zmext::zm_rgbByHexString("ffffff"));
    if (auto v = bottomContainerView.lock()) v->setBackgroundColor(zmext::zm_rgbByHexString("263042"));
    if (auto v = MeetingRoomNameLabel.lock()) v->setTextColor(zmext::zm_rgbByHexString("28282d"));
    if (auto v = endShowView.lock()) v->setBackgroundColor(UIColor::clearColor());
    setBackgroundColor(UIColor::clearColor());

    auto room = MeetingRoomService::current();
    const bool noVideo = room && room->productType() == 2;
    std::vector<std::weak_ptr<CustomToolBarButton>> order = {audioButton, videoButton, shareButton,
                                                             participantButton, chatButton, moreButton};
    if (noVideo) order.erase(order.begin() + 1);
    for (const auto& w : order)
        if (auto b = w.lock()) toolsButtons.push_back(b);

    auto stack = bottomToolsView.lock();
    if (!stack) return;
    stack->setSpacing(0);
    stack->setDistribution(UIStackViewDistribution::FillEqually);
    stack->setAlignment(UIStackViewAlignment::Fill);
    for (const auto& b : toolsButtons) {
        stack->addArrangedSubview(b);
        b->setFrame(CGRectMake(0, 0, 55, 55));
        if (UILabel* title = b->titleLabel()) title->setFont(UIFont::systemFontOfSize(10));
        b->imageViewFrame = CGRectMake(14, 8, 27, 27);
        b->titleViewFrame = CGRectMake(0, 35, b->frame().size.width, 14);
    }
}

void MainMeetingRoomToolView::bindViewModel() {
    // The room name after the current room's information was read again.
    if (auto room = MeetingRoomService::current()) {
        std::string name;
        if (auto info = room->currentRoomInfo()) {
            ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(info.get());
            name = info->strRoomName;
        }
        if (auto label = MeetingRoomNameLabel.lock()) label->setText(name);
    }
    m_landscape = MeetingRoomService::current() && MeetingRoomService::current()->isLandscape();
    setNeedsLayout();

    std::weak_ptr<MainMeetingRoomToolView> weak = std::static_pointer_cast<MainMeetingRoomToolView>(shared_from_this());
    auto share = [weak] {
        if (auto self = weak.lock()) self->shareButtonSetting();
    };
    m_untilFreed.add(meetingInsideManager::instance().signalUserDataState.signal().subscribe(
        [share](const std::shared_ptr<insideOnUserDataState>& e) {
            if (e && IsLocal(e->dwStateUserID)) share();
        }));
    if (auto room = MeetingRoomService::current())
        if (auto layout = room->layoutModel())
            m_untilFreed.add(layout->mainViewLayout.signal().subscribe([share](const int64_t&) { share(); }));
    m_untilFreed.add(DataAreaService::instance()->dataBlockViewArray.signal().subscribe(
        [share](const DataAreaService::ViewList&) { share(); }));
}

void MainMeetingRoomToolView::addObservers() {
    participantButtonSetting();
    updateChatButton();
    auto self = std::static_pointer_cast<Object>(shared_from_this());
    std::weak_ptr<MainMeetingRoomToolView> weak = std::static_pointer_cast<MainMeetingRoomToolView>(shared_from_this());
    auto participants = RolePermissionManager::shared().participantHelper();
    zm_addObserverWithPermissions(self, participants ? participants->participantEnableNotifyName() : std::vector<int64_t>{},
                                  [weak](const Notification&) {
                                      if (auto v = weak.lock()) {
                                          v->participantButtonSetting();
                                          v->updateChatButton();
                                      }
                                  });
    auto share = RolePermissionManager::shared().shareHelper();
    zm_addObserverWithPermissions(self, share ? share->shareToolBarNotifyName() : std::vector<int64_t>{},
                                  [weak](const Notification&) {
                                      if (auto v = weak.lock()) v->shareButtonSetting();
                                  });
}

// ---- audio ----

void MainMeetingRoomToolView::audioStateChanged(int64_t state) {
    if (m_audioState && *m_audioState == state) return;
    m_audioState = state;
    auto b = audioButton.lock();
    if (!b) return;
    if (!MainRights::current().audio) {
        b->setImageNames("mic_normal_disable");
        b->setTitleHexColor(kGrey);
    } else if (AVService::sharedInstance()->disableMicrophone) {
        setAudioButtonDisable();
    } else {
        updateAudioButtonIconWithState(static_cast<int32_t>(state));
    }
}

void MainMeetingRoomToolView::setAudioButtonDisable() {
    auto b = audioButton.lock();
    if (!b) return;
    b->setImageNames("mic_disable_hardware");
    b->setTitle(Text("Disabled"));
    b->setTitleHexColor(kWhite);
}

void MainMeetingRoomToolView::updateAudioButtonIconWithState(int32_t state) {
    auto b = audioButton.lock();
    if (!b) return;
    if (state == 2) {
        b->setImageNames("mic_selected", "mic_selected_focus");
        b->setTitleHexColor(kGreen);
        showTip("Speaking");
    } else if (state == 1) {
        b->setImageNames("mic_waiting");
        showTip("ApplyToSpeak");
    } else {
        b->setImageNames("mic_normal", "mic_normal_focus");
        b->setTitleHexColor(kWhite);
        const uint64_t last = UsersService::shareInstance().lastAudioState();
        if (last == 1) {
            showTip("GiveUpApply");
        } else if (last == 2) {
            ZMAppGlobalVariables& globals = ZMAppGlobalVariables::shareInstance();
            if (globals.isHowlCloseAudio()) globals.setHowlCloseAudio(false);
            else showTip("GiveUpSpeak");
        }
    }
}

// ---- video ----

void MainMeetingRoomToolView::videoInputsChanged() {
    auto b = videoButton.lock();
    if (!b) return;
    if (!MainRights::current().video) {
        b->setImageNames("camera_normal_disable");
        b->setTitleHexColor(kGrey);
    } else if (AVService::sharedInstance()->disableBroadcastVideo) {
        setVideoButtonDisable();
    } else {
        updateVideoButtonIconWithDisplayingLocalVideo(AVService::sharedInstance()->displayingLocalVideo, ReceiveAllowed());
    }
}

void MainMeetingRoomToolView::setVideoButtonDisable() {
    auto b = videoButton.lock();
    if (!b) return;
    b->setImageNames("camera_disable_icon");
    b->setTitle(Text("Disabled"));
    b->setTitleHexColor(kWhite);
}

void MainMeetingRoomToolView::updateVideoButtonIconWithDisplayingLocalVideo(bool displaying, bool receiveData) {
    auto b = videoButton.lock();
    if (!b) return;
    const int64_t state = LocalVideoState();
    if (displaying) {
        b->setImageNames("toolbar_camera_view_applied", "toolbar_camera_view_applied_pressed");
    } else if (state == 2 && receiveData) {
        b->setImageNames("toolbar_camera_selected", "toolbar_camera_selected_focus");
        b->setTitleHexColor(kGreen);
    } else if (state == 1) {
        b->setImageNames("toolbar_camera_waiting");
        b->setTitleHexColor(kWhite);
        showTip("ApplyToBroadcastVideo");
    } else {
        b->setImageNames("camera_normal", "camera_normal_focus");
        b->setTitleHexColor(kWhite);
        if (UsersService::shareInstance().lastVideoState() == 1) showTip("GiveUpApply");
    }
}

void MainMeetingRoomToolView::avFlagsChanged() {
    auto av = AVService::sharedInstance();
    if (av->disableMicrophone != m_micDisabled) {
        m_micDisabled = av->disableMicrophone;
        if (m_micDisabled) {
            setAudioButtonDisable();
        } else if (auto b = audioButton.lock()) {
            b->setTitle(Text("Audio"));
            updateAudioButtonIconWithState(static_cast<int32_t>(LocalAudioState()));
        }
    }
    if (!m_broadcastDisabled || *m_broadcastDisabled != av->disableBroadcastVideo) {
        m_broadcastDisabled = av->disableBroadcastVideo;
        if (*m_broadcastDisabled) {
            setVideoButtonDisable();
        } else if (auto b = videoButton.lock()) {
            b->setTitle(Text("Video"));
            updateVideoButtonIconWithDisplayingLocalVideo(av->displayingLocalVideo, ReceiveAllowed());
        }
    }
    if (av->displayingLocalVideo != m_displayingLocal) {
        m_displayingLocal = av->displayingLocalVideo;
        videoInputsChanged();
    }
}

// ---- share, participants, chat ----

bool MainMeetingRoomToolView::sharingState() const {
    auto room = MeetingRoomService::current();
    auto info = LocalRecord();
    if (!room || !info || info->bDataState != 2 || !room->layoutModel()) return false;
    if (room->layoutModel()->mainViewLayout.get() != 2) return false;
    return room->productType() == 0 || !DataAreaService::instance()->dataBlockViewArray.get().empty();
}

void MainMeetingRoomToolView::shareButtonSetting() {
    auto b = shareButton.lock();
    if (!b) return;
    if (sharingState()) {
        b->setImageNames("share_close", "share_close_focus");
        b->setTitleHexColor(kGreen);
    } else if (MainRights::current().share) {
        b->setImageNames("share_normal", "share_normal_focus");
        b->setTitleHexColor(kWhite);
    } else {
        b->setImageNames("share_pressed_disable", "share_pressed_disable");
        b->setTitleHexColor(kGrey);
    }
}

void MainMeetingRoomToolView::participantButtonSetting() {
    auto b = participantButton.lock();
    if (!b) return;
    if (MainRights::current().participant) {
        b->setImageNames("participant_normal", "participant_focus");
        b->setTitleHexColor(kWhite);
    } else {
        b->setImageNames("participant_disable", "participant_disable");
        b->setTitleHexColor(kGrey);
    }
}

void MainMeetingRoomToolView::updateChatButton() {
    auto b = chatButton.lock();
    if (!b) return;
    if (MainRights::current().chat) {
        b->setImageNames("chat_normal", "chat_focus");
        b->setTitleHexColor("FFFFFF");
    } else {
        b->setImageNames("chat_normal_disable");
        b->setTitleHexColor(kGrey);
    }
}

void MainMeetingRoomToolView::showTip(const std::string& key) { ZMAppHUD::showHUDAddTo(nullptr, Text(key)); }

// ---- geometry ----

void MainMeetingRoomToolView::orientationChanged() {
    auto room = MeetingRoomService::current();
    const bool landscape = room && room->isLandscape();
    if (landscape == m_landscape) return;
    m_landscape = landscape;
    setNeedsLayout();
    layoutIfNeeded();
}

void MainMeetingRoomToolView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const bool notch = GlobalMethods::isiPhoneX();
    const CGFloat headH = m_landscape ? 40 : notch ? 88 : 64;
    const CGFloat bottomH = notch ? 74 : 54;
    const CGFloat headY = isShowingToolsBar ? 0 : -headH;
    const CGFloat bottomY = isShowingToolsBar ? b.size.height - bottomH : b.size.height;
    auto head = headView.lock();
    auto container = bottomContainerView.lock();
    if (head) {
        head->setFrame(CGRectMake(0, headY, b.size.width, headH));
        // The title row is the lowest 40 points of the bar (the status bar is above it).
        const CGFloat rowY = headH - 40;
        if (auto exit = exitButton.lock()) exit->setFrame(CGRectMake(b.size.width - 48, rowY, 40, 40));
        if (auto silence = slienceButton.lock()) silence->setFrame(CGRectMake(8, rowY, 40, 40));
        if (auto name = MeetingRoomNameLabel.lock())
            name->setFrame(CGRectMake(56, rowY, std::max<CGFloat>(0, b.size.width - 112), 40));
    }
    if (container) {
        container->setFrame(CGRectMake(0, bottomY, b.size.width, bottomH));
        if (auto tools = bottomToolsView.lock()) tools->setFrame(CGRectMake(0, 0, b.size.width, bottomH));
    }
    if (auto endShow = endShowView.lock()) {
        const CGFloat top = headY + headH;
        endShow->setFrame(CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, bottomY - top)));
    }
}

void MainMeetingRoomToolView::showTitleAndToolBarView() {
    setHidden(false);
    isShowingToolsBar = true;
    std::weak_ptr<MainMeetingRoomToolView> weak = std::static_pointer_cast<MainMeetingRoomToolView>(shared_from_this());
    UIView::animate(kAnimationSeconds, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->statueBarHidden.sendNext(false);
        self->setNeedsLayout();
        self->layoutIfNeeded();
    });
}

void MainMeetingRoomToolView::hideTitleAndToolBarView() {
    isShowingToolsBar = false;
    std::weak_ptr<MainMeetingRoomToolView> weak = std::static_pointer_cast<MainMeetingRoomToolView>(shared_from_this());
    UIView::animate(
        kAnimationSeconds,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->statueBarHidden.sendNext(true);
            self->setNeedsLayout();
            self->layoutIfNeeded();
        },
        [weak](bool) {
            // A show that came during the slide keeps the view.
            if (auto self = weak.lock(); self && !self->isShowingToolsBar) self->setHidden(true);
        });
}
