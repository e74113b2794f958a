#include "Classes/MeetingInside/AV/AVViewController.h"

#include <algorithm>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/Console.h"
#include "platform/reactive/Scheduler.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImagePickerController.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kArrangeThrottleMs = 100;
constexpr double kFullScreenSeconds = 0.3;
constexpr double kExitFullScreenSeconds = 0.2;
constexpr double kButtonSize = 40;
constexpr double kButtonOutside = -28;

CGSize ScreenSize() { return UIScreen::mainScreen().bounds().size; }

std::shared_ptr<LocalLayoutModel> Layout() {
    auto room = MeetingRoomService::current();
    return room ? room->layoutModel() : nullptr;
}

std::shared_ptr<BaseUser> LocalUser() { return UsersService::shareInstance().localUser(); }

uint64_t LocalUserID() {
    auto local = LocalUser();
    auto info = local ? local->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

bool LocalVideoOpen() {
    auto local = LocalUser();
    return local && local->isVideoOpen();
}

bool LocalIsMainSpeaker() {
    auto local = LocalUser();
    return local && local->isMainSpeaker();
}

bool DisplayingLocalVideo() {
    auto av = AVService::sharedInstance();
    return av && av->displayingLocalVideo;
}

bool AppActive() { return AppDelegateFlags::shared()->isAppActived; }

uint64_t TileUser(const SingleVideoView& tile) { return tile.viewModel()->userID(); }
uint64_t TileMedia(const SingleVideoView& tile) { return tile.viewModel()->mediaID; }
bool IsEmpty(const SingleVideoView& tile) { return TileUser(tile) == 0; }

void Log(const std::string& line) { ConsoleWrite("AVViewController: " + line); }

// Takes a tile out of its host with the constraints made for it there (they stay installed on the
// old host otherwise, and tie the next host to the old one's size).
void Detach(UIView& tile) {
    tile.remakeConstraints([](ConstraintMaker&) {});
    tile.setTranslatesAutoresizingMaskIntoConstraints(true);
    tile.removeFromSuperview();
}

}  // namespace

AVViewController::~AVViewController() {
    m_bindings.dispose();
    ConsoleWrite("\n\n\n<AVViewController.cpp | line:" + std::to_string(__LINE__) +
                 " | method:~AVViewController> Print: AVViewController dealloc +++++++\n\n\n");
}

std::weak_ptr<AVViewController> AVViewController::weakSelf() {
    return std::static_pointer_cast<AVViewController>(shared_from_this());
}

int64_t AVViewController::mainViewLayout() const {
    auto layout = Layout();
    const int64_t value = layout ? layout->mainViewLayout.get() : 0;
    return value >= 0 && value <= 2 ? value : 0;
}

int64_t AVViewController::smallVideoShow() const {
    auto layout = Layout();
    return layout ? layout->smallVideoShow.get() : 0;
}

bool AVViewController::isLandscape() const {
    auto room = MeetingRoomService::current();
    return room && room->isLandscape();
}

double AVViewController::portraitStripThickness() { return (ScreenSize().width - 20) / 4 + 10; }
double AVViewController::landscapeStripThickness() { return (ScreenSize().height - 20) * 4 / 9 + 10; }
double AVViewController::portraitCollapsedLength() { return (ScreenSize().width - 20) / 3 + 10; }
double AVViewController::landscapeCollapsedLength() { return (ScreenSize().height - 20) / 3 + 10; }

std::string AVViewController::tileIdentifier(uint64_t userID, uint64_t mediaID) {
    return "video_" + std::to_string(userID) + "_" + std::to_string(mediaID);
}

// ---------------------------------------------------------------------------------------------
// The meeting screen's calls

void AVViewController::stopCapture() {
    m_capturing = false;
    if (m_myVideo) m_myVideo->viewModel()->stopCapture();
}

void AVViewController::disableVideo() {
    m_videoDisabled = true;
    if (m_myVideo) m_myVideo->setDisableImage(true);
}

void AVViewController::enableVideo() {
    m_videoDisabled = false;
    if (m_myVideo) m_myVideo->setDisableImage(false);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void AVViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setAccessibilityIdentifier("avControllerView");
    view()->setBackgroundColor(UIColor::clearColor());
    viewModel = ZMViewModel::create<AVViewModel>();
    videos.clear();
    isQuitMeetingRoom = false;
    if (auto av = AVService::sharedInstance())
        av->hasCamera = UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera);
    videoStateDict.clear();
    videoPollDict.clear();
    setupSubviews();
    initializeVideoViews();
    initializeLocalVideoArea();
    bindViewModel();
    m_loaded = true;
}

void AVViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    arrangeVideoView();
}

void AVViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (isQuitMeetingRoom || !m_loaded) return;
    const CGSize s = ScreenSize();
    const GeometryKey key{mainViewLayout(), smallVideoShow(), isLandscape(), s.width, s.height};
    if (key == m_geometry) return;
    updateSubviewConstraints();
    arrangeVideoView();
}

// ---------------------------------------------------------------------------------------------
// Views and arrangement

void AVViewController::setupSubviews() {
    const CGSize s = ScreenSize();
    UIView* root = view();
    const double thickness = portraitStripThickness();
    largeVideoView = std::make_shared<UIView>();
    largeVideoView->setAccessibilityIdentifier("largeVideoView");
    largeVideoView->setBackgroundColor(zmext::zm_rgbByHexString("344563"));
    videoScrollView = CustomScrollView::make(CGRect{{0, root->bounds().size.height - thickness}, {s.width, thickness}});
    videoScrollView->setAccessibilityIdentifier("videoScrollView");
    videoScrollView->setBackgroundColor(zmext::zm_rgbByHexString("3D5174"));
    splitVideoView = std::make_shared<UIView>();
    splitVideoView->setAccessibilityIdentifier("splitVideoView");
    root->addSubview(largeVideoView);
    root->addSubview(videoScrollView);
    root->addSubview(splitVideoView);

    hideButton = std::make_shared<UIButton>();
    hideButton->setAccessibilityIdentifier("hideButton");
    hideButton->setImage(UIImage::imageNamed("packupVideo_v"));
    hideButton->setTag(1);
    expandButton = std::make_shared<UIButton>();
    expandButton->setAccessibilityIdentifier("expandButton");
    expandButton->setImage(UIImage::imageNamed("singleVideo_v"));
    expandButton->setTag(1);
    videoScrollView->addSubview(hideButton);
    videoScrollView->addSubview(expandButton);

    UIViewRef rootRef = viewRef();
    videoScrollView->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().left().right().equalTo(rootRef);
        make.height().equalTo(thickness);
    });
    largeVideoView->makeConstraints([&](ConstraintMaker& make) {
        make.top().left().right().equalTo(rootRef);
        make.bottom().equalTo(mas_top(videoScrollView));
    });
    hideButton->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(0);
        make.top().equalTo(kButtonOutside);
        make.width().height().equalTo(kButtonSize);
    });
    expandButton->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(0);
        make.top().equalTo(kButtonOutside);
        make.width().height().equalTo(kButtonSize);
    });
    const double top = GlobalMethods::isiPhoneX() ? 34 : 0;
    splitVideoView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(rootRef);
        make.top().equalTo(rootRef).offset(top);
    });

    std::weak_ptr<AVViewController> weak = weakSelf();
    hideButton->addTarget(
        [weak](UIControl&) {
            auto self = weak.lock();
            if (!self || self->isQuitMeetingRoom) return;
            if (auto layout = Layout()) layout->videoAreaDisply.set(1);
            self->pauseReviceVideo();
        },
        UIControlEventTouchUpInside);
    expandButton->addTarget(
        [weak](UIControl&) {
            auto self = weak.lock();
            if (!self || self->isQuitMeetingRoom) return;
            const bool selected = !self->expandButton->isSelected();
            self->expandButton->setSelected(selected);
            self->videoScrollView->scrollCount = selected ? 1 : 3;
            if (auto layout = Layout()) layout->smallVideoShow.set(selected ? 1 : 0);
            self->expandOrContractVideoScrollView();
            if (selected) self->removeDefaultVideoViews();
            else self->addDefaultVideoViews();
            self->arrangeVideoView();
            self->updateExpandButtomImage();
        },
        UIControlEventTouchUpInside);
}

AVViewController::TileRef AVViewController::makeTile(bool video) {
    TileRef tile = SingleVideoView::make();
    auto& vm = *tile->viewModel();
    if (viewModel) {
        vm.singleTapGestureSignal = viewModel->singleTapGestureSignal;
        if (video) {
            vm.singleViewFullScreenSignal = viewModel->singleViewFullScreenSignal;
            vm.singleViewExitFullScreenSignal = viewModel->singleViewExitFullScreenSignal;
        }
    }
    return tile;
}

void AVViewController::initializeVideoViews() {
    if (!videos.empty()) return;
    const bool videoLayout = mainViewLayout() == 0;
    const int count = videoLayout ? 4 : 3;
    for (int i = 0; i < count; ++i) videos.push_back(makeTile(false));
    if (videoLayout) {
        largeVideoView->addSubview(videos[0]);
        UIViewRef large = largeVideoView;
        videos[0]->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(large); });
    }
    videoScrollView->videoSubviews.clear();
    for (size_t i = videoLayout ? 1 : 0; i < videos.size(); ++i)
        videoScrollView->videoSubviews.push_back(CustomScrollView::tileOf(videos[i]));
    videoScrollView->setSubViewsFrame();
}

void AVViewController::addDefaultVideoViews() {
    const size_t target = mainViewLayout() == 0 ? 4 : smallVideoShow() == 1 ? 1 : 3;
    while (videos.size() < target) videos.push_back(makeTile(false));
}

void AVViewController::removeDefaultVideoViews() {
    const int64_t layout = mainViewLayout();
    const size_t target = layout == 0 || layout == 1 ? 4 : smallVideoShow() == 1 ? 1 : 3;
    if (videos.size() <= target) return;
    for (size_t i = videos.size(); i-- > target;) {
        if (!IsEmpty(*videos[i])) continue;
        Detach(*videos[i]);
        videos.erase(videos.begin() + std::ptrdiff_t(i));
    }
}

void AVViewController::updateSubviewConstraints() {
    if (!videoScrollView) return;
    const CGSize s = ScreenSize();
    const double w = s.width, h = s.height;
    const int64_t layout = mainViewLayout();
    const bool collapsed = layout != 0 && smallVideoShow() == 1;
    const bool landscape = isLandscape();
    m_geometry = GeometryKey{layout, smallVideoShow(), landscape, w, h};
    UIViewRef root = viewRef();
    if (!landscape) {
        const double thickness = portraitStripThickness();
        const double rightInset = collapsed ? w - portraitCollapsedLength() : 0;
        videoScrollView->remakeConstraints([&](ConstraintMaker& make) {
            make.bottom().left().equalTo(root);
            make.height().equalTo(thickness);
            make.right().equalTo(root).offset(-rightInset);
        });
        hideButton->remakeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(0);
            make.top().equalTo(kButtonOutside);
            make.width().height().equalTo(kButtonSize);
        });
        expandButton->remakeConstraints([&](ConstraintMaker& make) {
            make.right().equalTo(0);
            make.top().equalTo(kButtonOutside);
            make.width().height().equalTo(kButtonSize);
        });
        if (layout == 0)
            largeVideoView->remakeConstraints([&](ConstraintMaker& make) {
                make.top().left().right().equalTo(root);
                make.bottom().equalTo(mas_top(videoScrollView));
            });
    } else {
        const double thickness = landscapeStripThickness();
        const double length = collapsed ? landscapeCollapsedLength() : h;
        videoScrollView->remakeConstraints([&](ConstraintMaker& make) {
            make.top().right().equalTo(root);
            make.width().equalTo(thickness);
            make.height().equalTo(length);
        });
        hideButton->remakeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(kButtonOutside);
            make.top().equalTo(0);
            make.width().height().equalTo(kButtonSize);
        });
        expandButton->remakeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(kButtonOutside);
            make.bottom().equalTo(0);
            make.width().height().equalTo(kButtonSize);
        });
        if (layout == 0)
            largeVideoView->remakeConstraints([&](ConstraintMaker& make) {
                make.top().left().bottom().equalTo(root);
                make.right().equalTo(mas_left(videoScrollView));
            });
    }
}

void AVViewController::expandOrContractVideoScrollView() {
    if (!videoScrollView) return;
    const CGSize s = ScreenSize();
    const bool collapsed = smallVideoShow() == 1;
    UIViewRef root = viewRef();
    if (isLandscape()) {
        const double length = collapsed ? landscapeCollapsedLength() : s.height;
        videoScrollView->updateConstraints([&](ConstraintMaker& make) { make.height().equalTo(length); });
    } else {
        const double length = collapsed ? portraitCollapsedLength() : s.width;
        videoScrollView->updateConstraints([&](ConstraintMaker& make) {
            make.width().equalTo(length);
            make.right().equalTo(root).offset(-(s.width - length));
        });
    }
    m_geometry.small = smallVideoShow();
}

void AVViewController::updateExpandButtomImage() {
    if (!expandButton) return;
    const std::string name = std::string(smallVideoShow() == 1 ? "allVideo" : "singleVideo") + "_" +
                             (isLandscape() ? "h" : "v");
    expandButton->setImage(UIImage::imageNamed(name));
}

void AVViewController::arrangeVideoView() {
    if (videos.empty() || !viewModel || viewModel->isSingleVideoFullScreen || isQuitMeetingRoom) return;
    auto layout = Layout();
    const int64_t mode = mainViewLayout();
    if (layout && layout->videoAreaDisply.get() == 1 && mode == 2) return;
    if (mode == 0) {
        const TileRef& first = videos[0];
        if (first->superview() != largeVideoView.get()) {
            Detach(*first);
            largeVideoView->addSubview(first);
            UIViewRef large = largeVideoView;
            first->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(large).inset(0); });
        }
        first->viewModel()->isLargeView.set(true);
        auto& vm = *first->viewModel();
        if (vm.userID() != 0 && !vm.isLocalUser() && AppActive()) {
            vm.setVideoDisplayModel();
            if (vm.videoDidReceive()) vm.pauseReceiveVideo(false);
            else vm.startReceiveVideo(first.get());
        }
    }
    for (const TileRef& tile : videos) tile->viewModel()->isLargeView.set(false);
    if (mode == 1) {
        videoScrollView->setHidden(true);
        largeVideoView->setHidden(true);
        splitVideoView->setHidden(false);
        arrangeSplitVieoView();
    } else {
        videoScrollView->setHidden(false);
        largeVideoView->setHidden(false);
        splitVideoView->setHidden(true);
        updateScrollViewData();
        videoScrollView->arrangeScrollView();
    }
}

void AVViewController::updateScrollViewData() {
    std::vector<TileRef> copy = videos;
    if (mainViewLayout() == 0 && !copy.empty()) {
        copy.front()->viewModel()->isLargeView.set(true);
        copy.erase(copy.begin());
    }
    videoScrollView->videoSubviews.clear();
    for (const TileRef& tile : copy) {
        if (tile->superview() != videoScrollView->scrollView().get()) Detach(*tile);
        videoScrollView->videoSubviews.push_back(CustomScrollView::tileOf(tile));
    }
}

void AVViewController::arrangeSplitVieoView() {
    for (const UIViewRef& sub : std::vector<UIViewRef>(splitVideoView->subviews())) Detach(*sub);
    while (videos.size() < 4) videos.push_back(makeTile(false));
    const CGSize s = ScreenSize();
    const double w = s.width / 2, h = s.height / 2;
    UIViewRef split = splitVideoView;
    for (size_t i = 0; i < videos.size(); ++i) {
        const TileRef& tile = videos[i];
        if (tile->superview() != split.get()) Detach(*tile);
        split->addSubview(tile);
        UIViewRef previous = i > 0 ? UIViewRef(videos[i - 1]) : nullptr;
        tile->remakeConstraints([&](ConstraintMaker& make) {
            if (i == 0 || i == 2 || !previous) make.left().equalTo(mas_left(split));
            else make.left().equalTo(mas_right(previous));
            make.top().equalTo(mas_top(split)).offset(i == 2 || i == 3 ? h : 0);
            make.width().equalTo(w);
            make.height().equalTo(h);
        });
        tile->showView();
    }
}

bool AVViewController::isShowSingleVideo(const SingleVideoView* tile) const {
    if (!tile || !videoScrollView) return false;
    const auto& strip = videoScrollView->videoSubviews;
    for (size_t i = 0; i < strip.size(); ++i) {
        if (strip[i].view.get() != tile) continue;
        const int64_t index = int64_t(i);
        return videoScrollView->scrollIndex <= index && index < videoScrollView->scrollIndex + videoScrollView->scrollCount;
    }
    return false;
}

int64_t AVViewController::indexOfVideo(uint64_t userID, uint64_t mediaID) const {
    if (userID == 0) return -1;
    for (size_t i = 0; i < videos.size(); ++i)
        if (TileUser(*videos[i]) == userID && TileMedia(*videos[i]) == mediaID) return int64_t(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Events

void AVViewController::bindViewModel() {
    std::weak_ptr<AVViewController> weak = weakSelf();
    auto live = [weak]() -> std::shared_ptr<AVViewController> {
        auto self = weak.lock();
        return self && !self->isQuitMeetingRoom ? self : nullptr;
    };
    auto av = AVService::sharedInstance();
    auto room = MeetingRoomService::shareInstance();
    auto layout = room->layoutModel();

    // Rows 1 and 2 (the buttons) are wired in setupSubviews.
    m_bindings.add(av->addLocalVideoSignal.signal().subscribe([live](const std::optional<int64_t>&) {
        auto self = live();
        if (!self) return;
        if (auto a = AVService::sharedInstance()) a->localCameraType = 0;
        if (self->m_myVideo) self->m_myVideo->viewModel()->switchCameraSignal.sendNext(0);
        self->addLocalVideo();
    }));
    m_bindings.add(av->closeLocalVideoSignal.signal().subscribe([live](const AVService::Unit&) {
        if (auto self = live()) self->closeLocalVideo();
    }));
    m_bindings.add(av->switchLocalVideoSignal.signal().subscribe([live](const int64_t& type) {
        auto self = live();
        if (!self) return;
        if (auto a = AVService::sharedInstance()) a->localCameraType = type;
        if (self->m_myVideo) self->m_myVideo->viewModel()->switchCameraSignal.sendNext(type);
    }));
    m_bindings.add(av->changeVideoStateSignal.signal().subscribe([live](const AVService::VideoState& s) {
        if (auto self = live()) self->onVideoState(std::get<0>(s), std::get<1>(s), std::get<2>(s));
    }));
    m_bindings.add(av->videoPollingSignal.signal().subscribe([live](const std::shared_ptr<VideoPollingStateObj>& p) {
        if (auto self = live()) self->onVideoPolling(p);
    }));
    m_bindings.add(av->changeVideoStateSignal.signal()
                       .throttle(kArrangeThrottleMs, rx::Scheduler::mainThread())
                       .subscribe([live](const AVService::VideoState&) {
                           if (auto self = live()) self->arrangeVideoView();
                       }));
    m_bindings.add(av->updateUserInfoSignal.signal().subscribe([live](const std::shared_ptr<RoomUserInfoObj>& info) {
        auto self = live();
        if (!self || !info) return;
        for (const TileRef& tile : self->videos) {
            auto user = tile->viewModel()->user.get();
            auto old = user ? user->userInfo() : nullptr;
            if (old && old->dwUserID == info->dwUserID) user->setUserInfo(info);
        }
    }));
    m_bindings.add(av->updateLocalVideoSingle.signal().subscribe([live](const AVService::Unit&) {
        auto self = live();
        if (self && self->m_myVideo && LocalVideoOpen()) self->m_myVideo->viewModel()->prepareAndStartVideoCaptureParam();
    }));
    m_bindings.add(av->userDataStateSingle.signal().subscribe([live](const AVService::Unit&) {
        if (auto self = live()) self->makeMainSpeakerVideoToFirst();
    }));
    m_bindings.add(av->startVideoCaptureSessionRunning.signal().subscribe([live](const AVService::Unit&) {
        auto self = live();
        if (!self || !self->m_myVideo) return;
        self->m_myVideo->viewModel()->startVideoCaptureSessionRunning();
        self->m_myVideo->viewModel()->prepareAndStartVideoCaptureParam();
    }));
    m_bindings.add(av->stopVideoCaptureSessionRunning.signal().subscribe([live](const AVService::Unit&) {
        auto self = live();
        if (self && self->m_myVideo) self->m_myVideo->viewModel()->stopVideoCaptureSessionRunning();
    }));
    m_bindings.add(av->updateVideoListSingle.signal().subscribe([live](const AVService::Unit&) {
        auto self = live();
        if (!self) return;
        self->updateVideoPosition(self->videoList(false), true);
        self->arrangeVideoView();
    }));
    m_bindings.add(layout->mainViewLayout.signal().distinctUntilChanged().subscribe([live](const int64_t& value) {
        if (auto self = live()) self->onMainViewLayout(value);
    }));
    m_bindings.add(layout->videoBlockList.signal().subscribe([live](const DataBlockList& list) {
        auto self = live();
        if (!self) return;
        if (list.empty() && !DisplayingLocalVideo()) return;
        self->updateVideoPosition(list, false);
        self->arrangeVideoView();
    }));
    m_bindings.add(room->isLandscapeSignal().subscribe([live](const bool& landscape) {
        auto self = live();
        if (!self) return;
        self->videoScrollView->isLandscape = landscape;
        self->hideButton->setImage(UIImage::imageNamed(landscape ? "hideVideo_h" : "hideVideo_v"));
        self->updateExpandButtomImage();
    }));
    m_bindings.add(layout->fullVideoBlockObj.signal().subscribe([live](const std::shared_ptr<DataBlockObj>& block) {
        if (auto self = live()) self->onFullVideoBlock(block);
    }));
    // The three subjects of the view model end with it.
    viewModel->singleViewFullScreenSignal->signal().subscribe([live](const AVViewModel::StreamInfo& s) {
        if (auto self = live()) self->onLocalFullScreenRequest(s.first, s.second);
    });
    viewModel->singleViewExitFullScreenSignal->signal().subscribe([live](const AVViewModel::StreamInfo&) {
        auto self = live();
        if (!self) return;
        if (auto l = Layout())
            l->fullVideoBlockObj.set(self->viewModel->creatDataBlock(0, 0, AVViewModel::kVideoBlockType, 0));
    });
    viewModel->switchSmallAndLargeVideoSignal()->signal().subscribe([live](const AVViewModel::StreamInfo& s) {
        if (auto self = live()) self->onSwitchSmallAndLarge(s.first, s.second);
    });
    m_bindings.add(UsersService::shareInstance()
                       .localUserSignal()
                       .map([](const std::shared_ptr<BaseUser>& user) {
                           if (!user) return rx::Signal<int64_t>::value(-1);
                           return user->userInfoSignal().map([](const std::shared_ptr<RoomUserInfoObj>& info) {
                               return info ? int64_t(info->bDataState) : int64_t(-1);
                           });
                       })
                       .switchToLatest()
                       .distinctUntilChanged()
                       .filter([](const int64_t& state) { return state == 2; })
                       .subscribe([live](const int64_t&) {
                           auto self = live();
                           if (!self) return;
                           if (auto l = Layout()) l->videoBlockList.set(self->videoList(true));
                           if (self->viewModel) self->viewModel->singleViewExitFullScreenSignal->sendNext({0, 0});
                       }));
    if (AppDelegateState* app = AppDelegateState::shared())
        m_bindings.add(app->signalActive().signal().subscribe([live](const bool& active) {
            if (auto self = live()) self->onActive(active);
        }));
    m_bindings.add(room->exitMeetingRoomSubject.signal().subscribe([weak](const rx::Unit&) {
        if (auto self = weak.lock()) self->isQuitMeetingRoom = true;
    }));
}

void AVViewController::onVideoState(uint64_t userID, uint64_t mediaID, uint64_t state) {
    if (userID == 0) {
        Log("a video state without a user was ignored");
        return;
    }
    const bool open = state == 2 || state == 8;
    if (open) videoStateDict[userID] = state;
    else videoStateDict.erase(userID);
    if (userID == LocalUserID()) {
        if (open) {
            if (auto av = AVService::sharedInstance()) av->localCameraType = 0;
            if (m_myVideo) m_myVideo->viewModel()->switchCameraSignal.sendNext(0);
            addLocalVideo();
        } else {
            closeLocalVideo();
        }
        return;
    }
    const UserMediaInfoObj info{userID, mediaID};
    auto& infos = viewModel->userMediaInfos();
    auto found = std::find_if(infos.begin(), infos.end(), [&](const auto& m) { return m && *m == info; });
    if (open) {
        if (!UsersService::shareInstance().queryUserByUserId(userID)) {
            Log("a video of the unknown user " + std::to_string(userID) + " was not shown");
            return;
        }
        if (found == infos.end()) {
            infos.push_back(std::make_shared<UserMediaInfoObj>(info));
            viewModel->deleteOverflowedVideo();
        }
        addRemoteVideoView(info);
    } else {
        videoCloseScrollIndexChange(info);
        addDefaultVideoViews();
        if (found != infos.end()) infos.erase(found);
    }
}

void AVViewController::onVideoPolling(const std::shared_ptr<VideoPollingStateObj>& poll) {
    if (!poll) return;
    std::shared_ptr<VideoPollingStateObj> previous;
    if (auto it = videoPollDict.find(poll->position); it != videoPollDict.end()) {
        previous = it->second;
        auto state = previous ? videoStateDict.find(previous->current_user) : videoStateDict.end();
        if (state != videoStateDict.end() && state->second == 2) {
            videoPollDict.erase(it);
            previous.reset();
        }
    }
    if (videoStateDict.count(poll->current_user)) return;
    auto av = AVService::sharedInstance();
    if (previous && av) av->changeVideoStateSignal.sendNext({previous->current_user, previous->mediaID, 0});
    videoPollDict[poll->position] = poll;
    if (av) av->changeVideoStateSignal.sendNext({poll->current_user, poll->mediaID, poll->operate == 1 ? 8u : 0u});
}

void AVViewController::onMainViewLayout(int64_t value) {
    if (value < 0 || value > 2) Log("layout " + std::to_string(value) + " is taken as the video layout");
    const int64_t mode = value >= 0 && value <= 2 ? value : 0;
    hideButton->setHidden(mode == 0);
    expandButton->setHidden(mode == 0);
    updateSubviewConstraints();
    videoScrollView->scrollCount = 3;
    if (mode != 0) {
        if (smallVideoShow() == 1) videoScrollView->scrollCount = 1;
        removeDefaultVideoViews();
    } else {
        addDefaultVideoViews();
    }
    arrangeVideoView();
}

void AVViewController::onFullVideoBlock(const std::shared_ptr<DataBlockObj>& block) {
    const uint64_t dataID = block ? block->dataID : 0;
    if (dataID == 0) {
        singleVideoExitFullScreen();
        return;
    }
    const auto& full = *viewModel->fullUserMedia;
    if (viewModel->isSingleVideoFullScreen) {
        if (full.userID == dataID && full.mediaID == block->userData) return;
        singleVideoExitFullScreen();
    }
    const int64_t index = indexOfVideo(dataID, block->userData);
    if (index < 0) return;
    auto layout = Layout();
    if (DisplayingLocalVideo() && dataID == LocalUserID() && !(layout && layout->isFullLocalVideo.get())) return;
    singleVideoFullScreen(videos[size_t(index)]);
}

void AVViewController::onLocalFullScreenRequest(uint64_t userID, uint64_t mediaID) {
    const int64_t index = indexOfVideo(userID, mediaID);
    if (index < 0) return;
    auto block = viewModel->creatDataBlock(userID, mediaID, AVViewModel::kVideoBlockType, index);
    if (auto layout = Layout()) {
        layout->isFullLocalVideo.set(true);
        layout->fullVideoBlockObj.set(block);
    }
}

void AVViewController::onSwitchSmallAndLarge(uint64_t userID, uint64_t mediaID) {
    if (viewModel->isSingleVideoFullScreen || mainViewLayout() != 0) return;
    const int64_t index = indexOfVideo(userID, mediaID);
    if (index < 0) return;
    std::swap(videos[0], videos[size_t(index)]);
    if (auto layout = Layout()) layout->videoBlockList.set(videoList(true));
}

void AVViewController::singleVideoFullScreen(const TileRef& tile) {
    if (!tile) return;
    UIView* host = view()->superview();
    UIView* screen = host ? host->superview() : nullptr;
    if (!screen) return;
    tile->originRect = tile->frame();
    tile->viewModel()->isFull = true;
    Detach(*tile);
    screen->addSubview(tile);
    std::weak_ptr<SingleVideoView> weakTile = tile;
    UIViewRef screenRef = screen->ref();
    std::weak_ptr<UIView> weakScreen = screenRef;
    UIView::animate(kFullScreenSeconds, [weakTile, weakScreen] {
        auto t = weakTile.lock();
        auto s = weakScreen.lock();
        if (!t || !s) return;
        t->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(s); });
        t->viewModel()->setVideoDisplayModel();
        s->layoutIfNeeded();
    });
    *viewModel->fullUserMedia = UserMediaInfoObj{TileUser(*tile), TileMedia(*tile)};
    viewModel->isSingleVideoFullScreen = true;
    auto& vm = *tile->viewModel();
    if (!vm.isLocalUser() && vm.userID() != 0 && AppActive()) {
        if (vm.videoDidReceive()) {
            bool resume = !isShowSingleVideo(tile.get());
            if (!resume) {
                auto layout = Layout();
                resume = layout && layout->videoAreaDisply.get() == 1 && layout->mainViewLayout.get() == 2;
            }
            if (resume) vm.pauseReceiveVideo(false);
        } else {
            vm.startReceiveVideo(tile.get());
        }
    }
}

void AVViewController::singleVideoExitFullScreen() {
    if (!viewModel->isSingleVideoFullScreen) return;
    viewModel->isSingleVideoFullScreen = false;
    auto& full = *viewModel->fullUserMedia;
    const int64_t index = indexOfVideo(full.userID, full.mediaID);
    if (index < 0) return;
    const TileRef tile = videos[size_t(index)];
    full = UserMediaInfoObj{};
    const bool visible = isShowSingleVideo(tile.get());
    auto& vm = *tile->viewModel();
    if (!vm.isLocalUser() && !vm.isLargeView.get() && !visible) vm.stopReceiveVideo();
    vm.isFull = false;
    Detach(*tile);
    if (mainViewLayout() == 0 && index == 0) {
        largeVideoView->addSubview(tile);
        UIViewRef large = largeVideoView;
        tile->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(large); });
    } else {
        videoScrollView->scrollView()->addSubview(tile);
    }
    const CGRect origin = tile->originRect;
    std::weak_ptr<SingleVideoView> weakTile = tile;
    UIView::animate(kExitFullScreenSeconds, [weakTile, origin] {
        auto t = weakTile.lock();
        if (!t) return;
        t->setFrame(origin);
        t->viewModel()->setVideoDisplayModel();
    });
    arrangeVideoView();
}

void AVViewController::pauseReviceVideo() {
    const int64_t count = videoScrollView ? videoScrollView->scrollCount : 0;
    if (count <= 0) return;
    for (size_t i = 0; int64_t(i) < count && i < videos.size(); ++i) {
        auto& vm = *videos[i]->viewModel();
        if (vm.userID() == 0) break;
        if (!vm.isLocalUser()) vm.pauseReceiveVideo(true);
    }
}

void AVViewController::onActive(bool active) {
    if (active) {
        arrangeVideoView();
        if (viewModel->isSingleVideoFullScreen) {
            const int64_t index = indexOfVideo(viewModel->fullUserMedia->userID, viewModel->fullUserMedia->mediaID);
            if (index >= 0) videos[size_t(index)]->viewModel()->pauseReceiveVideo(false);
        }
    } else {
        for (const TileRef& tile : videos) {
            auto& vm = *tile->viewModel();
            if (vm.userID() != 0 && !vm.isLocalUser()) vm.pauseReceiveVideo(true);
        }
    }
    if (m_myVideo) {
        if (active) m_myVideo->viewModel()->startVideoDeviceCapture();
        else m_myVideo->viewModel()->stopVideoDeviceCapture();
    }
    if (auto av = AVService::sharedInstance()) av->startAudioDevice();
}

// ---------------------------------------------------------------------------------------------
// Membership and order

void AVViewController::takeFirstEmptyPlace(const TileRef& tile) {
    const size_t last = videos.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        if (!IsEmpty(*videos[i])) continue;
        TileRef empty = videos[i];
        videos[i] = tile;
        videos.erase(videos.begin() + std::ptrdiff_t(last));
        Detach(*empty);
        return;
    }
}

void AVViewController::removeTile(const TileRef& tile) {
    Detach(*tile);
    auto it = std::find(videos.begin(), videos.end(), tile);
    if (it != videos.end()) videos.erase(it);
}

void AVViewController::addRemoteVideoView(const UserMediaInfoObj& info) {
    if (info.userID == 0 || indexOfVideo(info.userID, info.mediaID) >= 0) return;
    auto user = UsersService::shareInstance().queryUserByUserId(info.userID);
    if (!user) {
        Log("no tile for the unknown user " + std::to_string(info.userID));
        return;
    }
    TileRef tile = makeTile(true);
    tile->viewModel()->mediaID = info.mediaID;
    tile->viewModel()->user.set(user);
    tile->setAccessibilityIdentifier(tileIdentifier(info.userID, info.mediaID));
    videos.push_back(tile);
    takeFirstEmptyPlace(tile);
}

void AVViewController::addLocalVideo() {
    auto av = AVService::sharedInstance();
    if (!av || !av->hasCamera || viewModel->isOpenLocalVideo) return;
    auto local = LocalUser();
    if (!local || LocalUserID() == 0) {
        Log("no local user for the local video");
        return;
    }
    initializeLocalVideoArea();
    viewModel->isOpenLocalVideo = true;
    TileRef tile = makeTile(true);
    tile->addSubview(m_myVideo);
    UIViewRef tileRef = tile;
    m_myVideo->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(tileRef); });
    tile->viewModel()->mediaID = 0;
    tile->viewModel()->user.set(local);
    tile->localVideoView = m_myVideo;
    tile->setAccessibilityIdentifier(tileIdentifier(LocalUserID(), 0));
    if (!UsersService::shareInstance().hasMainSpeaker() || LocalIsMainSpeaker()) {
        videos.insert(videos.begin(), tile);
        removeDefaultVideoViews();
    } else {
        videos.push_back(tile);
        if (videos.size() > 1) takeFirstEmptyPlace(tile);
    }
    localDisplay();
    if (auto layout = Layout()) layout->videoBlockList.set(videoList(true));
    m_myVideo->viewModel()->prepareAndStartVideoCaptureParam();
}

void AVViewController::initializeLocalVideoArea() {
    if (m_myVideo) return;
    m_myVideo = MyVideoView::make();
    if (m_videoDisabled) m_myVideo->setDisableImage(true);
    if (ZMNetworking::shareInstance()->networkSettingReceive.get()) m_myVideo->viewModel()->initMyVideoData();
}

void AVViewController::closeLocalVideo() {
    const uint64_t local = LocalUserID();
    TileRef tile;
    if (local != 0)
        for (const TileRef& t : videos)
            if (TileUser(*t) == local) {
                tile = t;
                break;
            }
    if (tile) {
        const auto& full = *viewModel->fullUserMedia;
        if (viewModel->isSingleVideoFullScreen && full.userID == local && full.mediaID == TileMedia(*tile))
            singleVideoExitFullScreen();
        videoCloseScrollIndexChange(UserMediaInfoObj{local, TileMedia(*tile)});
        removeTile(tile);
    }
    viewModel->isOpenLocalVideo = false;
    addDefaultVideoViews();
    arrangeVideoView();
}

void AVViewController::videoCloseScrollIndexChange(const UserMediaInfoObj& info) {
    const int64_t index = indexOfVideo(info.userID, info.mediaID);
    if (index < 0) return;
    const TileRef tile = videos[size_t(index)];
    const auto& full = *viewModel->fullUserMedia;
    if (viewModel->isSingleVideoFullScreen && full.userID == info.userID && full.mediaID == info.mediaID)
        singleVideoExitFullScreen();
    tile->viewModel()->stopReceiveVideo();
    tile->viewModel()->user.set(nullptr);
    tile->setAccessibilityIdentifier("SingleVideoView");
    const bool videoLayout = mainViewLayout() == 0;
    const int64_t n = int64_t(videos.size()) - 1 - (videoLayout ? 1 : 0);
    const int64_t p = smallVideoShow() == 1 ? 1 : 3;
    const int64_t s = videoScrollView->scrollIndex;
    if (n < s + p || index < s + (videoLayout ? 0 : 1)) videoScrollView->scrollIndex = s - 1;
    removeTile(tile);
}

void AVViewController::localDisplay() {
    if (!DisplayingLocalVideo()) return;
    auto& users = UsersService::shareInstance();
    if (!users.hasMainSpeaker() || LocalIsMainSpeaker()) return;
    size_t b = videos.size();
    for (size_t i = 0; i < videos.size(); ++i)
        if (videos[i]->localVideoView.lock()) {
            b = i;
            break;
        }
    if (b == videos.size()) return;
    if (b != 1 && users.checkUserVideoState()) {
        TileRef tile = videos[b];
        videos.erase(videos.begin() + std::ptrdiff_t(b));
        if (videos.size() < 2) videos.push_back(tile);
        else videos.insert(videos.begin() + 1, tile);
    }
}

void AVViewController::makeMainSpeakerVideoToFirst() {
    auto& users = UsersService::shareInstance();
    for (size_t i = 0; i < videos.size(); ++i) {
        const uint64_t id = TileUser(*videos[i]);
        if (id == 0) continue;
        auto user = users.queryUserByUserId(id);
        if (user && user->isMainSpeaker()) {
            std::swap(videos[0], videos[i]);
            break;
        }
    }
    if (auto layout = Layout()) layout->videoBlockList.set(videoList(true));
}

DataBlockList AVViewController::videoList(bool skipHiddenLocal) {
    DataBlockList out;
    const uint64_t local = LocalUserID();
    const bool localOpen = LocalVideoOpen();
    const bool displaying = DisplayingLocalVideo();
    uint64_t k = 0;
    for (const TileRef& tile : videos) {
        const uint64_t id = TileUser(*tile);
        if (id == 0) {
            ++k;
            continue;
        }
        const bool hiddenLocal = id == local && !localOpen && displaying;
        if (hiddenLocal && skipHiddenLocal) continue;
        auto block = std::make_shared<DataBlockObj>();
        block->dataID = id;
        block->dataType = AVViewModel::kVideoBlockType;
        block->userData = hiddenLocal ? 0 : uint32_t(TileMedia(*tile));
        block->pos = uint8_t(k & 0xff);
        out.push_back(block);
        ++k;
    }
    return out;
}

void AVViewController::updateVideoPosition(const DataBlockList& blocks, bool isAddLocalMainSpeakVideo) {
    const uint64_t local = LocalUserID();
    const bool localOpen = LocalVideoOpen();
    DataBlockList result;
    for (const TileRef& tile : videos) {
        const uint64_t id = TileUser(*tile);
        if (id == 0) continue;
        const uint64_t media = TileMedia(*tile);
        auto it = std::find_if(blocks.begin(), blocks.end(), [&](const std::shared_ptr<DataBlockObj>& b) {
            return b && b->dataID == id && uint64_t(b->userData) == media;
        });
        if (it == blocks.end()) continue;
        const DataBlockObj& named = **it;
        if (named.dataID == local && !isAddLocalMainSpeakVideo && !localOpen) continue;
        auto block = viewModel->creatDataBlock(named.dataID, named.userData, named.dataType, named.pos);
        if (block->dataID == local && isAddLocalMainSpeakVideo && LocalIsMainSpeaker()) {
            block->pos = 0;
            result.insert(result.begin(), block);
        } else {
            result.push_back(block);
        }
    }
    // Stable: a local presenter's block put in front stays ahead of another block at position 0.
    std::stable_sort(result.begin(), result.end(),
                     [](const std::shared_ptr<DataBlockObj>& a, const std::shared_ptr<DataBlockObj>& b) {
                         return a->pos < b->pos;
                     });
    // The displayed preview keeps its place; a list that names it already (the local video is
    // open to the room) does not get it a second time, which would move it one place down.
    const bool named = std::any_of(result.begin(), result.end(),
                                   [&](const std::shared_ptr<DataBlockObj>& b) { return b->dataID == local; });
    if (DisplayingLocalVideo() && local != 0 && !named) {
        const int64_t i = [&] {
            for (size_t j = 0; j < videos.size(); ++j)
                if (TileUser(*videos[j]) == local) return int64_t(j);
            return int64_t(-1);
        }();
        if (i >= 0) {
            auto block = viewModel->creatDataBlock(local, TileMedia(*videos[size_t(i)]), AVViewModel::kVideoBlockType, i);
            if (result.empty() || size_t(i) >= result.size()) result.push_back(block);
            else result.insert(result.begin() + i, block);
        }
    }
    for (size_t j = 0; j < result.size(); ++j) result[j]->pos = uint8_t(j & 0xff);
    for (const auto& block : result) {
        const int64_t i = indexOfVideo(block->dataID, block->userData);
        if (i < 0) continue;
        if (int64_t(block->pos) != i && size_t(block->pos) < videos.size()) std::swap(videos[size_t(i)], videos[block->pos]);
    }
}
