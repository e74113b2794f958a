#include "Classes/MeetingInside/Participant/ParticipantTableViewCell.h"

#include <string>
#include <utility>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;

namespace {

// The camera list open now, for every row.
std::shared_ptr<VideoListViewController>& OpenList() {
    static std::shared_ptr<VideoListViewController> list;
    return list;
}

bool VideoDisabled() { return MeetingRoomService::shareInstance()->productType() == 2; }

void SetImages(UIButton& button, const std::string& normal, const std::string& highlighted) {
    if (!normal.empty()) button.setImage(UIImage::imageNamed(normal), UIControlState::Normal);
    if (!highlighted.empty()) button.setImage(UIImage::imageNamed(highlighted), UIControlState::Highlighted);
}

}  // namespace

ParticipantTableViewCell::ParticipantTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_item = make<ParticipantItemViewModel>();
    m_role = make<UIImageView>();
    m_role->setAccessibilityIdentifier("roleImageView");
    m_name = make<UILabel>();
    m_name->setAccessibilityIdentifier("nameLabel");
    m_name->setFont(UIFont::systemFontOfSize(15));
    m_name->setLineBreakMode(NSLineBreakMode::TruncatingTail);
    m_video = make<UIButton>();
    m_video->setAccessibilityIdentifier("videoButton");
    m_audio = make<UIButton>();
    m_audio->setAccessibilityIdentifier("audioButton");
    m_apply = make<UIButton>();
    m_apply->setAccessibilityIdentifier("applyButton");
    for (const UIViewRef& v : std::initializer_list<UIViewRef>{m_role, m_name, m_apply, m_audio, m_video})
        contentView()->addSubview(v);
}

ParticipantTableViewCell::~ParticipantTableViewCell() {
    m_bindings.dispose();
    m_userBinding.dispose();
}

void ParticipantTableViewCell::registerNib() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    UINib::registerBuilder(kNibName, [] {
        auto cell = make<ParticipantTableViewCell>();
        cell->bind();
        return std::vector<std::shared_ptr<Object>>{cell};
    });
}

void ParticipantTableViewCell::bind() {
    m_bindings.dispose();
    m_bindings = rx::CompositeDisposable();
    std::weak_ptr<ParticipantTableViewCell> weak = std::static_pointer_cast<ParticipantTableViewCell>(shared_from_this());
    auto on = [weak](void (*apply)(ParticipantTableViewCell&, bool)) {
        return [weak, apply](const bool& v) {
            if (auto self = weak.lock()) apply(*self, v);
        };
    };
    m_bindings.add(m_item->videoEnableSignal().subscribe(on([](ParticipantTableViewCell& c, bool v) { c.m_video->setEnabled(v); })));
    m_bindings.add(m_item->audioEnableSignal().subscribe(on([](ParticipantTableViewCell& c, bool v) { c.m_audio->setEnabled(v); })));
    m_bindings.add(m_item->applyingEnableSignal().subscribe(on([](ParticipantTableViewCell& c, bool v) { c.m_apply->setEnabled(v); })));
    m_bindings.add(m_item->videoButtonHidden().subscribe(
        on([](ParticipantTableViewCell& c, bool v) { c.m_video->setHidden(v || VideoDisabled()); })));
    m_bindings.add(m_item->audioButtonHidden().subscribe(on([](ParticipantTableViewCell& c, bool v) { c.m_audio->setHidden(v); })));
    m_bindings.add(m_item->applyPresenterButtonHidden().subscribe(on([](ParticipantTableViewCell& c, bool v) { c.m_apply->setHidden(v); })));
    std::weak_ptr<ParticipantItemViewModel> item = m_item;
    auto press = [item](const ParticipantItemViewModel::ButtonCommand& (ParticipantItemViewModel::*command)()) {
        return [item, command](UIControl&) {
            if (auto vm = item.lock()) ((*vm).*command)().execute(rx::Unit()).subscribe([](const rx::Unit&) {});
        };
    };
    m_video->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->videoButtonTap();
        },
        UIControlEventTouchUpInside);
    m_bindings.add(meetingInsideManager::instance().signalUserLeave.signal().subscribe(
        [weak](const std::optional<uint64_t>& id) {
            auto self = weak.lock();
            auto list = OpenList();
            if (self && id && list && list->userId() == *id) closeCameraList(false);
        }));
    m_audio->addTarget(press(&ParticipantItemViewModel::audioCommand), UIControlEventTouchUpInside);
    m_apply->addTarget(press(&ParticipantItemViewModel::applyingPresenterCommand), UIControlEventTouchUpInside);
}

void ParticipantTableViewCell::setUser(std::shared_ptr<BaseUser> user) {
    m_item->setUser(user);
    std::weak_ptr<ParticipantTableViewCell> weak = std::static_pointer_cast<ParticipantTableViewCell>(shared_from_this());
    // Without a user the row keeps what it shows until one is set.
    if (!user) {
        m_userBinding.set(rx::Disposable());
        return;
    }
    setAccessibilityIdentifier("user_" + std::to_string(user->userInfo() ? user->userInfo()->dwUserID : 0));
    m_userBinding.set(user->userInfoSignal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>&) {
        if (auto self = weak.lock()) {
            self->showName();
            self->showAudio();
            self->showVideo();
            self->followCameraList();
        }
    }));
}

void ParticipantTableViewCell::showName() {
    auto user = m_item->user();
    auto info = user ? user->userInfo() : nullptr;
    if (!info) return;
    const UIColor colour = UIColor::colorWithRGB24(info->bDataState == 2 ? 0xF0562C : 0x28282D);
    TextAttributes plain;
    plain.font = UIFont::systemFontOfSize(18);
    plain.foregroundColor = colour;
    NSAttributedString text(info->strNickName, plain);
    if (user->isLocalUser()) {
        TextAttributes suffix;
        suffix.font = UIFont::systemFontOfSize(11);
        suffix.foregroundColor = UIColor(154 / 255.0, 160 / 255.0, 166 / 255.0, 1);
        text.append(NSAttributedString(ZMCommonString::getCommonStringByKey("Me"), suffix));
    }
    m_name->setAttributedText(text);
    m_name->setLineBreakMode(NSLineBreakMode::TruncatingMiddle);
    if (info->bDataState == 2)
        m_roleImage = "confParter_presenter";
    else if (info->TerminalType == 4)
        m_roleImage = "confPater_call";
    else if (info->bUserRight == 3)
        m_roleImage = "confParter_chair";
    else
        m_roleImage.clear();
    m_role->setHidden(m_roleImage.empty());
    if (!m_roleImage.empty()) m_role->setImage(UIImage::imageNamed(m_roleImage));
}

void ParticipantTableViewCell::showAudio() {
    auto user = m_item->user();
    auto info = user ? user->userInfo() : nullptr;
    if (!info || !info->audioChannel) return;
    switch (info->audioChannel->bState) {
        case 0:
            m_audioImage = "confParterSpeaker_black";
            SetImages(*m_audio, m_audioImage, "confParterSpeaker_blackHL");
            break;
        case 1: {
            auto helper = RolePermissionManager::shared().audioHelper();
            const bool mayStop = helper && helper->stopBroadcastOwnAudio();
            m_audioImage = user->isLocalUser() && !mayStop ? "confParterSpeaker_waitDisable" : "confParterSpeaker_wait";
            SetImages(*m_audio, m_audioImage, "");
            break;
        }
        case 2:
            m_audioImage = "confParterSpeaker_blue";
            SetImages(*m_audio, m_audioImage, "");
            break;
        default:
            break;
    }
}

void ParticipantTableViewCell::setVideoImageState(int state) {
    switch (state) {
        case 0:
            m_videoImage = "confParterCamera_black";
            SetImages(*m_video, m_videoImage, "confParterCamera_blackHL");
            break;
        case 1:
            m_videoImage = "confParterCamera_wait";
            SetImages(*m_video, m_videoImage, "");
            break;
        case 2:
            m_videoImage = "confParterCamera_blue";
            SetImages(*m_video, m_videoImage, "confParterCamera_blueHL");
            break;
        default:
            break;
    }
}

void ParticipantTableViewCell::showVideo() {
    if (VideoDisabled()) return;
    auto user = m_item->user();
    if (!user || !user->userInfo()) return;
    if (user->isLocalUser()) {
        if (AVService::sharedInstance()->displayingLocalVideo) {
            m_videoImage = "toolbar_camera_view_applied";
            SetImages(*m_video, m_videoImage, "toolbar_camera_view_applied_pressed");
            return;
        }
        switch (user->videoState()) {
            case 1: {
                auto helper = RolePermissionManager::shared().videoHelper();
                m_videoImage = helper && helper->stopBroadcastOwnVideo() ? "confParterCamera_wait" : "confParterCamera_waitDisable";
                SetImages(*m_video, m_videoImage, "");
                return;
            }
            case 2:
                setVideoImageState(ZMNetworking::shareInstance()->networkSettingReceive.get() ? 2 : 0);
                return;
            default:
                setVideoImageState(0);
                return;
        }
    }
    auto map = user->videoChannelMap();
    if (map && map->size() == 1)
        setVideoImageState(user->videoState());
    else
        setVideoImageState(user->isVideoOpen() ? 2 : user->isVideoStateWaiting() ? 1 : 0);
}

CGFloat ParticipantTableViewCell::audioTrailing() const { return VideoDisabled() ? 5 : 53; }

std::shared_ptr<VideoListViewController> ParticipantTableViewCell::openCameraList() { return OpenList(); }

void ParticipantTableViewCell::closeCameraList(bool animated) {
    auto list = std::move(OpenList());
    OpenList() = nullptr;
    if (list && list->presentingViewController()) list->dismissViewController(animated);
}

void ParticipantTableViewCell::videoButtonTap() {
    m_item->videoCommand().execute(rx::Unit()).subscribe([](const rx::Unit&) {});
    auto user = m_item->user();
    auto map = user ? user->videoChannelMap() : nullptr;
    if (!map || map->size() <= 1) return;
    closeCameraList(false);
    auto list = VideoListViewController::alertControllerWithTitle(m_name->attributedText().string());
    list->setUserId(user->userInfo()->dwUserID);
    list->setCurrentVideoMap(*map);
    list->initTableView();
    std::weak_ptr<VideoListViewController> weakList = list;
    list->addConfirmAction(ZMCommonString::getCommonStringByKey("confirm"), [weakList] {
        if (OpenList() && OpenList() == weakList.lock()) OpenList() = nullptr;
    });
    OpenList() = list;
    if (auto top = ParentViewController::topVC())
        top->presentViewController(list, true, [weakList] {
            // Closed (its participant left, or his last camera went) while it was still
            // sliding in, when it could not be dismissed yet.
            auto shown = weakList.lock();
            if (shown && OpenList() != shown && shown->presentingViewController()) shown->dismissViewController(false);
        });
}

void ParticipantTableViewCell::followCameraList() {
    auto list = OpenList();
    auto user = m_item->user();
    auto info = user ? user->userInfo() : nullptr;
    if (!list || !info || list->userId() != info->dwUserID) return;
    auto map = user->videoChannelMap();
    if (!list->updateVideoMap(map ? *map : VideoChannelObjMap())) OpenList() = nullptr;
}

void ParticipantTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat side = 30;
    const CGFloat y = (b.size.height - side) / 2;
    m_role->setFrame(CGRectMake(15, y, side, side));
    // The camera button right of the microphone, the microphone at its trailing distance.
    const CGFloat audioRight = b.size.width - audioTrailing();
    m_video->setFrame(CGRectMake(b.size.width - 10 - side, y, side, side));
    m_audio->setFrame(CGRectMake(audioRight - side, y, side, side));
    m_apply->setFrame(CGRectMake(audioRight - side - 10 - side, y, side, side));
    const CGFloat right = m_apply->isHidden() ? audioRight - side - 10 : audioRight - 2 * side - 20;
    m_name->setFrame(CGRectMake(55, 0, std::max<CGFloat>(0, right - 55), b.size.height));
}
