#include "Classes/MeetingInside/Main/MainViewController.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/PermissionHelpers.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/Alert/ZMAlertHelper.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "Classes/MeetingFront/MeetingFrontService/FeatureManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/AV/AVViewController.h"
#include "Classes/MeetingInside/AV/VideoSmallView.h"
#include "Classes/MeetingInside/Chat/ChatViewController.h"
#include "Classes/MeetingInside/Chat/ChatViewModel.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/DataArea/DataAreaViewController.h"
#include "Classes/MeetingInside/Main/MainLocalUser.h"
#include "Classes/MeetingInside/Main/MainMeetingRoomToolView.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/RoomListRelogging.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/More/MoreTableViewController.h"
#include "Classes/MeetingInside/Participant/ParticipantViewController.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"
#include "Classes/MeetingInside/VNC/FindButton.h"
#include "Classes/MeetingInside/VNC/VNCViewController.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"
#include "Classes/Utils/CustomUI/ZMBadgeView.h"
#include "Classes/Utils/CustomUI/ZMDragButton.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/audio/AudioSession.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/quartz/Image.h"
#include "platform/replaykit/RPSystemBroadcastPickerView.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;
using zmplatform::rx::Unit;

namespace {

std::function<void(const std::string&)>& EventSink() {
    static auto* sink = new std::function<void(const std::string&)>();  // lives as long as the process
    return *sink;
}

MainViewController::ChildMakers& Makers() {
    static auto* makers = new MainViewController::ChildMakers();  // lives as long as the process
    return *makers;
}

bool IsPhone() { return PlatformInfo::shared().idiom() != DeviceIdiom::Pad; }

CGSize ScreenSize() { return UIScreen::mainScreen().bounds().size; }

std::shared_ptr<MeetingRoomService> Room() { return MeetingRoomService::shareInstance(); }

// The system version as a number ("12.1.4" reads 12.1) and its major part.
double SystemVersionNumber() { return std::strtod(UIDevice::currentDevice().systemVersion().c_str(), nullptr); }
int MajorSystemVersion() { return std::atoi(UIDevice::currentDevice().systemVersion().c_str()); }

// The nib of the screen's own view: the data area, the video area and the video drag button.
void RegisterNib() {
    UINib::registerBuilder(MainViewController::kNibName, [] {
        const CGSize s = ScreenSize();
        auto root = make<UIView>(CGRectMake(0, 0, s.width, s.height));
        root->setBackgroundColor(UIColor::colorWithRGB24(0x1E1E1E));
        auto data = make<UIView>();
        data->setAccessibilityIdentifier("dataAreaView");
        data->setBackgroundColor(UIColor::colorWithRGB24(0xF2F3F5));
        auto video = make<VideoSmallView>();
        video->setAccessibilityIdentifier("smallVideoAreaView");
        video->setBackgroundColor(UIColor::colorWithRGB24(0x000000));
        auto drag = make<ZMDragButton>(CGRectMake(0, 0, 44, 44));
        drag->setAccessibilityIdentifier("videoDragButton");
        drag->setImage(UIImage::imageNamed("video_drag"));
        drag->setBackgroundColor(UIColor::colorWithRGB24(0x2D8CF0));
        root->addSubview(data);
        root->addSubview(video);
        root->addSubview(drag);
        return std::vector<std::shared_ptr<Object>>{root};
    });
}

template <class T>
std::shared_ptr<T> FindById(const UIViewRef& root, const std::string& id) {
    if (!root) return nullptr;
    if (root->accessibilityIdentifier() == id)
        if (auto hit = std::dynamic_pointer_cast<T>(root)) return hit;
    for (const UIViewRef& sub : root->subviews())
        if (auto hit = FindById<T>(sub, id)) return hit;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration and construction

void MainViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<MainViewController>(kClassName);
    if (!classes.has("MainViewModel")) classes.add<MainViewModel>("MainViewModel");
    static const bool nib = (RegisterNib(), true);
    (void)nib;
    MainMeetingRoomToolView::registerNib();
}

void MainViewController::setEventSink(std::function<void(const std::string&)> sink) { EventSink() = std::move(sink); }

void MainViewController::setChildMakers(ChildMakers makers) { Makers() = std::move(makers); }

MainViewController::MainViewController() {
    RolePermissionManager::shared().reset();
    avController = Makers().av ? Makers().av() : make<AVViewController>();
    dataAreaController = Makers().dataArea ? Makers().dataArea() : make<DataAreaViewController>();
    toolsView = MainMeetingRoomToolView::loadFromNib();
    interprocessCommunication = std::make_shared<zmvnc::InterprocessCommunication>();
    addChildViewController(avController);
    addChildViewController(dataAreaController);
}

MainViewController::~MainViewController() {
    // The extension's notifications stop here; the registration is keyed by the screen's address,
    // which no shared pointer reaches any more, so a non-owning one stands for it.
    if (interprocessCommunication)
        interprocessCommunication->clientRemoveUploaderEventMonitor(
            std::shared_ptr<Object>(std::shared_ptr<Object>(), static_cast<Object*>(this)));
    // The session the listener was added to: a screen freed at the process's exit (the last shown
    // screen is held until then) must not reach for the shared session, which may be gone by then.
    if (m_routeListener >= 0 && m_routeSession) m_routeSession->removeRouteChangeListener(m_routeListener);
    m_untilFreed.dispose();
    m_observers.clear();
    m_didLayout.sendCompleted();
    m_signInTimer.cancel();
    // The completion of a leave runs once the screen is gone, on the main queue: not inside the
    // destructor, whose caller may be any owner letting go on any thread.
    if (quitMeetingRoomComplete) {
        auto complete = std::move(quitMeetingRoomComplete);
        quitMeetingRoomComplete = nullptr;
        DispatchQueue::main().async(std::move(complete));
    }
}

std::shared_ptr<MainViewController> MainViewController::self() {
    return std::static_pointer_cast<MainViewController>(shared_from_this());
}

std::weak_ptr<MainViewController> MainViewController::weakSelf() { return self(); }

void MainViewController::postEvent(const std::string& name) {
    if (EventSink()) EventSink()(name);
    else analytics::QPLAgent::postEvent(name);
}

void MainViewController::showWindowTip(const std::string& key) { ZMAppHUD::showHUDAddTo(nullptr, mainscreen::Text(key)); }

void MainViewController::showNavigationTip(const std::string& text) {
    UINavigationController* nav = navigationController();
    ZMAppHUD::showHUDAddTo(nav ? nav->view() : view(), text);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setShouldNavigationBarHidden(true);
    setPopGestureEnabled(false);
    AppDelegateState::flags().shouldRotate = true;
    auto room = Room();
    room->setInviteCode(0);
    if (UINavigationController* nav = navigationController()) {
        const auto& stack = nav->viewControllers();
        if (stack.size() > 1) pushController = stack[stack.size() - 2];
    }
    const double W = ScreenSize().width;
    verticalVideoAreaHeight = (W - 20) * 0.25 + 10;
    landscapeVideoAreaWidth = (W - 20) * 4 / 9 + 10;

    initLayoutSubViews();
    initToolsBarHandle();
    showToolsViewGestureRecognizer();
    initChatController();
    configWaterMark();

    MeetingHardwareManager::instance().checkMicphoneAndCamera();
    auto vm = mainViewModel();
    if (vm) vm->showToolsViewCommand->execute(1).subscribe([](const Unit&) {});
    if (toolsView) toolsView->statueBarHidden.sendNext(false);
    DispatchQueue::global().async([] { MainViewModel::updataDeviceInfo(); });
    FeatureManager::printFeature();

    std::weak_ptr<MainViewController> weak = weakSelf();
    interprocessCommunication->clientAddUploaderEventMonitor(self(), [weak](const Notification& note) {
        DispatchQueue::main().async([weak, note] {
            if (auto s = weak.lock()) s->serviceNotification(note);
        });
    });
    DispatchQueue::main().async([] {
        if (auto net = ZMNetworking::shareInstance()) net->judgeNetworkAvailable();
    });

    popoverBlock = [weak](std::weak_ptr<UIView> anchorRef) -> PopoverPresentationController::FrameBlock {
        return [weak, anchorRef]() -> CGRect {
            auto s = weak.lock();
            auto anchor = anchorRef.lock();
            const bool phone = IsPhone();
            const CGSize screen = ScreenSize();
            auto room = MeetingRoomService::current();
            const bool landscape = room && room->isLandscape();
            const double cx = anchor ? anchor->center().x : 0;
            if (!phone && s) s->popSheet()->setIpadPopoverDirectionType(anchor && anchor->frame().origin.x != 0 ? 1 : 0);
            const double w = phone ? (landscape ? screen.height : screen.width) - 20 : 358;
            const double h = phone ? 209 : 176;
            const double x = phone ? (screen.width - w) * 0.5 : (cx - w * 0.5 > 0 ? cx - w * 0.5 : cx - 64);
            double y = phone ? screen.height - h : screen.height - h - 54;
            if (GlobalMethods::isiPhoneX()) y -= 10;
            return CGRectMake(x, y, w, h);
        };
    };

    m_routeSession = AudioSession::shared();
    m_routeListener = m_routeSession->addRouteChangeListener([weak](uint32_t reason) {
        DispatchQueue::main().async([weak, reason] {
            if (auto s = weak.lock()) s->audioRouteChanged(reason);
        });
    });
    mainVCAddObservers();
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        kPaasOnlineReconnectFail, nullptr, DispatchQueue::main(), [weak](const Notification&) {
            if (auto s = weak.lock()) s->paasOnlineReconnectFail();
        }));
    dataAreaController->updateWBAccessMode();

    ZMAppGlobalVariables& globals = ZMAppGlobalVariables::shareInstance();
    const int32_t type = globals.meetingType();
    if (globals.isUseCodeJoinMeeting() && !(AppDelegateState::flags().isLogOut && (type == 1 || type == 2))) {
        if (auto info = room->currentRoomInfo()) {
            auto record = std::make_shared<tagJoinMeetingRecordObj>();
            record->joinValue = std::to_string(static_cast<long>(info->dwRoomID));
            record->roomName = info->strRoomName;
            ZMJoinDropdownService::addJoinMeetingDropdown(record);
        }
    }

    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolean(kConfigSettingMic)) selectSpeak();
    if (defaults.boolean(kConfigSettingCamera)) broadcastVideo();
}

// ---------------------------------------------------------------------------------------------
// Layout

double MainViewController::dragHandlerX() {
    auto room = MeetingRoomService::current();
    return room && room->isLandscape() && GlobalMethods::isiPhoneX() ? 30 : 6;
}

void MainViewController::initLayoutSubViews() {
    UIViewRef nib = UINib::loadFirstView(kNibName);
    auto data = FindById<UIView>(nib, "dataAreaView");
    auto video = FindById<VideoSmallView>(nib, "smallVideoAreaView");
    videoDragButton = FindById<ZMDragButton>(nib, "videoDragButton");
    if (!data || !video || !videoDragButton) return;  // registerClasses was not called
    dataAreaView = data;
    smallVideoAreaView = video;
    view()->setBackgroundColor(nib->backgroundColor());

    data->addSubview(dataAreaController->viewRef());
    dataAreaController->view()->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(data); });
    video->addSubview(avController->viewRef());
    avController->view()->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(video); });

    dragHandler = std::make_shared<DraggableButtonHandler>();
    dragHandler->setDraggableBtnSuperView(data);
    dragHandler->setDelegate(std::static_pointer_cast<DraggableButtonDelegate>(self()));
    dragHandler->setDraggableBtnPosition(CGPointMake(dragHandlerX(), data->frame().size.height));

    videoDragButton->setDragBtnSuperView(data);
    orientionChangeDragHandlerPosition();
    videoDragButton->setHidden(true);

    view()->addSubview(data);
    view()->addSubview(video);
    if (toolsView) {
        view()->addSubview(toolsView);
        toolsView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(viewRef()); });
    }
}

void MainViewController::orientionChangeDragHandlerPosition() {
    auto data = dataAreaView.lock();
    if (dragHandler) dragHandler->setDraggableBtnPosition(CGPointMake(dragHandlerX(), data ? data->frame().size.height : 0));
    if (!videoDragButton) return;
    const CGSize s = ScreenSize();
    videoDragButton->setButtonOriginX(static_cast<int32_t>(s.width - videoDragButton->frame().size.width));
    videoDragButton->setButtonPosition(CGPointMake(s.width, s.height));
}

void MainViewController::showVideoAreaViewLayout(bool landscape) {
    auto data = dataAreaView.lock();
    auto video = smallVideoAreaView.lock();
    if (!data || !video) return;
    UIViewRef root = viewRef();
    video->setHidden(false);
    if (landscape) {
        const double width = landscapeVideoAreaWidth;
        data->remakeConstraints([&](ConstraintMaker& make) {
            make.top().left().bottom().equalTo(root);
            make.right().equalTo(mas_left(video));
        });
        video->remakeConstraints([&](ConstraintMaker& make) {
            make.top().right().bottom().equalTo(root);
            make.width().equalTo(width);
        });
    } else {
        const double height = verticalVideoAreaHeight;
        data->remakeConstraints([&](ConstraintMaker& make) {
            make.top().left().right().equalTo(root);
            make.bottom().equalTo(mas_top(video));
        });
        video->remakeConstraints([&](ConstraintMaker& make) {
            make.left().right().bottom().equalTo(root);
            make.height().equalTo(height);
        });
    }
    if (videoDragButton) videoDragButton->setHidden(true);
}

void MainViewController::hideVideoAreaViewLayout() {
    auto data = dataAreaView.lock();
    auto video = smallVideoAreaView.lock();
    if (!data || !video) return;
    UIViewRef root = viewRef();
    data->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });
    video->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });
    video->setHidden(true);
    if (videoDragButton) videoDragButton->setHidden(Room()->productType() == 2);
}

void MainViewController::showVideoAloneLayout() {
    auto data = dataAreaView.lock();
    auto video = smallVideoAreaView.lock();
    if (!data || !video) return;
    UIViewRef root = viewRef();
    data->setHidden(true);
    video->setHidden(false);
    data->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });
    video->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });
}

void MainViewController::showToolsViewGestureRecognizer() {
    auto data = dataAreaView.lock();
    if (!data) return;
    auto tap = std::make_shared<UITapGestureRecognizer>([](UIGestureRecognizer&) {
        if (auto room = MeetingRoomService::current()) room->showToolsBar.sendNext(Unit{});
    });
    data->addGestureRecognizer(tap);
}

void MainViewController::viewDidLayoutSubviews() {
    ZMViewController::viewDidLayoutSubviews();
    m_didLayout.sendNext(Unit{});
}

void MainViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    ZMViewController::viewWillTransitionToSize(size, coordinator);
    // A rotation after the leave (it forces portrait) makes no new room service.
    if (auto room = MeetingRoomService::current()) room->setIsLandscape(size.width > size.height);
    std::weak_ptr<MainViewController> weak = weakSelf();
    coordinator.animateAlongsideTransition(
        [weak](UIViewControllerTransitionCoordinatorContext&) {
            if (auto av = AVService::sharedInstance()) av->updateLocalVideoSingle.sendNext(Unit{});
            if (auto s = weak.lock()) s->orientionChangeDragHandlerPosition();
        },
        nullptr);
}

// ---------------------------------------------------------------------------------------------
// Tool bar

void MainViewController::bindCommandButton(
    const std::shared_ptr<UIButton>& button,
    const std::shared_ptr<rx::Command<Unit, MainViewModel::SheetDict>>& command) {
    if (!button || !command) return;
    std::weak_ptr<rx::Command<Unit, MainViewModel::SheetDict>> weakCommand = command;
    button->addTarget(
        [weakCommand](UIControl&) {
            if (auto c = weakCommand.lock()) c->execute(Unit{}).subscribe([](const MainViewModel::SheetDict&) {});
        },
        UIControlEventTouchUpInside);
    std::weak_ptr<UIButton> weakButton = button;
    m_untilFreed.add(command->enabled().subscribe([weakButton](const bool& on) {
        if (auto b = weakButton.lock()) b->setEnabled(on);
    }));
}

void MainViewController::initToolsBarHandle() {
    auto vm = mainViewModel();
    if (!vm || !toolsView) return;
    std::weak_ptr<MainViewController> weak = weakSelf();
    MainMeetingRoomToolView& tools = *toolsView;

    bindCommandButton(tools.audioButton.lock(), vm->audioButtonCommand);
    bindCommandButton(tools.videoButton.lock(), vm->videoButtonCommand);
    bindCommandButton(tools.shareButton.lock(), vm->shareButtonCommand);

    if (auto b = tools.slienceButton.lock())
        b->addTarget(
            [](UIControl&) {
                auto room = Room();
                room->setIsSlience(!room->isSlience());
            },
            UIControlEventTouchUpInside);
    if (auto b = tools.participantButton.lock())
        b->addTarget(
            [weak](UIControl&) {
                auto s = weak.lock();
                if (!s) return;
                if (MainRights::current().participant) {
                    MainViewModel::sendToolsButtonQPL("attendees");
                    if (UINavigationController* nav = s->navigationController())
                        nav->pushViewController(ParticipantViewController::create(), true);
                } else {
                    s->messageBox(MainViewModel::kNotPermissionTip);
                }
            },
            UIControlEventTouchUpInside);
    if (auto b = tools.chatButton.lock())
        b->addTarget(
            [weak](UIControl&) {
                auto s = weak.lock();
                if (!s) return;
                MainViewModel::sendToolsButtonQPL("chat");
                if (MainRights::current().chat) {
                    if (UINavigationController* nav = s->navigationController())
                        if (s->chatController) nav->pushViewController(s->chatController, true);
                } else {
                    ZMAppHUD::showHUDAddTo(s->view(), mainscreen::Text(MainViewModel::kNotPermissionTip));
                }
            },
            UIControlEventTouchUpInside);
    if (auto b = tools.moreButton.lock())
        b->addTarget(
            [weak](UIControl&) {
                auto s = weak.lock();
                if (!s) return;
                MainViewModel::sendToolsButtonQPL("more");
                auto more = MoreTableViewController::create();
                more->setMyVideo(s->avController ? s->avController->myVideo() : nullptr);
                if (UINavigationController* nav = s->navigationController()) nav->pushViewController(more, true);
            },
            UIControlEventTouchUpInside);

    // The sheets: the latest execution's value opens the sheet on its button. These live as long
    // as the commands.
    auto sheetOn = [weak](std::weak_ptr<UIView> anchor) {
        return [weak, anchor](const MainViewModel::SheetDict& d) {
            auto s = weak.lock();
            if (s) s->showPopSheet(d, anchor.lock());
        };
    };
    vm->videoButtonCommand->executionSignals().switchToLatest().subscribe(sheetOn(tools.videoButton));
    vm->audioButtonCommand->executionSignals().switchToLatest().subscribe(sheetOn(tools.audioButton));
    vm->shareButtonCommand->executionSignals().switchToLatest().subscribe(sheetOn(tools.shareButton));

    if (auto b = tools.exitButton.lock())
        b->addTarget(
            [weak](UIControl&) {
                if (auto s = weak.lock()) s->presentExitAlert();
            },
            UIControlEventTouchUpInside);

    m_untilFreed.add(rx::combineLatest(tools.statueBarHidden.signal(), Room()->isLandscapeSignal())
                         .subscribe([weak](const std::tuple<bool, bool>& v) {
                             auto s = weak.lock();
                             if (!s) return;
                             s->setShouldStatusbarHidden(std::get<0>(v) || std::get<1>(v));
                             s->setNeedsStatusBarAppearanceUpdate();
                         }));

    if (auto b = tools.endShowView.lock())
        b->addTarget(
            [weak](UIControl&) {
                auto s = weak.lock();
                if (!s || !s->toolsView) return;
                if (s->toolsView->isShowingToolsBar) {
                    s->toolsView->hideTitleAndToolBarView();
                    if (auto vm = s->mainViewModel()) vm->interruptHideToolsViewSubject.sendNext(Unit{});
                }
            },
            UIControlEventTouchUpInside);

    std::weak_ptr<MainViewModel> weakVm = vm;
    m_untilFreed.add(Room()->showToolsBar.signal().subscribe([weakVm](const Unit&) {
        if (auto vm = weakVm.lock()) vm->showToolsViewCommand->execute(0).subscribe([](const Unit&) {});
    }));

    m_untilFreed.add(vm->showToolsViewCommand->executionSignals().deliverOnMainThread().subscribe(
        [weak, weakVm](const rx::Signal<Unit>& execution) {
            auto s = weak.lock();
            auto vm = weakVm.lock();
            if (!s || !vm || !s->toolsView) return;
            if (vm->toolsShowType == 0) s->toolsView->showTitleAndToolBarView();
            s->m_untilFreed.add(execution.subscribe([weak](const Unit&) {
                if (auto s = weak.lock())
                    if (s->toolsView) s->toolsView->hideTitleAndToolBarView();
            }));
        }));

    auto refresh = [weak](const MainViewModel::SheetDict& d) {
        auto s = weak.lock();
        if (!s || !s->isPopSheetShowing()) return;
        s->m_popSheet->reloadTableViewWithModel(std::make_shared<PopoverSheetModel>(sheetValue(d)));
    };
    m_untilFreed.add(vm->updateAudioPopoverSheet.signal().subscribe(refresh));
    m_untilFreed.add(vm->updateVideoPopoverSheet.signal().subscribe(refresh));
}

Value MainViewController::sheetValue(const MainViewModel::SheetDict& d) {
    Value::Array items;
    for (const MainViewModel::ItemDict& item : d.dataSource) {
        Value::Dict row;
        for (const auto& [key, text] : item) row.emplace(key, Value(text));
        items.emplace_back(std::move(row));
    }
    Value::Dict sheet;
    sheet.emplace("headerTitle", Value(d.headerTitle));
    sheet.emplace("dataSource", Value(std::move(items)));
    return Value(std::move(sheet));
}

const std::shared_ptr<PopSheetViewController>& MainViewController::popSheet() {
    if (!m_popSheet) {
        m_popSheet = make<PopSheetViewController>();
        m_popSheet->setTransitioningDelegate(popOverAnimation());
        m_popSheet->setModalPresentationStyle(UIModalPresentationStyle::Custom);
        m_popSheet->setActionVC(self());
    }
    return m_popSheet;
}

const std::shared_ptr<PopoverAnimation>& MainViewController::popOverAnimation() {
    if (!m_popOverAnimation) {
        m_popOverAnimation = std::make_shared<PopoverAnimation>();
        std::weak_ptr<MainViewController> weak = weakSelf();
        m_popOverAnimation->setCancel([weak] {
            auto s = weak.lock();
            auto vm = s ? s->mainViewModel() : nullptr;
            if (vm) vm->showToolsViewCommand->execute(1).subscribe([](const Unit&) {});
        });
    }
    return m_popOverAnimation;
}

bool MainViewController::isPopSheetShowing() const {
    return m_popSheet && m_popSheet->isViewLoaded() && m_popSheet->view()->window() != nullptr;
}

void MainViewController::showPopSheet(const MainViewModel::SheetDict& d, const std::shared_ptr<UIView>& anchor) {
    popoverBtns = std::make_shared<PopoverSheetModel>(sheetValue(d));
    popSheet()->setModel(popoverBtns);
    if (popoverBlock) popOverAnimation()->setPresentedAnimationBlock(popoverBlock(anchor));
    UINavigationController* nav = navigationController();
    UIViewController* presenter = nav ? static_cast<UIViewController*>(nav) : this;
    std::shared_ptr<PopSheetViewController> sheet = popSheet();
    if (presenter->presentedViewController()) {
        std::weak_ptr<UIViewController> weakPresenter =
            std::static_pointer_cast<UIViewController>(presenter->shared_from_this());
        presenter->dismissViewController(false, [weakPresenter, sheet] {
            if (auto p = weakPresenter.lock()) p->presentViewController(sheet, true, nullptr);
        });
    } else {
        presenter->presentViewController(sheet, true, nullptr);
    }
}

// ---- sheet rows ----

const SelectorTable<PopSheetActing>& MainViewController::actions() {
    static const SelectorTable<PopSheetActing>* table = [] {
        auto* t = new SelectorTable<PopSheetActing>();
        auto row = [t](const char* name, void (MainViewController::*method)()) {
            t->add(name, [method](PopSheetActing& target, const Value&) {
                if (auto* screen = dynamic_cast<MainViewController*>(&target)) (screen->*method)();
            });
        };
        row("selectSpeak", &MainViewController::selectSpeak);
        row("disableMicrophone", &MainViewController::disableMicrophone);
        row("disableCamera", &MainViewController::disableCamera);
        row("selectFrontCamera", &MainViewController::selectFrontCamera);
        row("selectBackCamera", &MainViewController::selectBackCamera);
        row("localDisplay", &MainViewController::localDisplay);
        row("broadcastVideo", &MainViewController::broadcastVideo);
        row("applyMaster", &MainViewController::applyMaster);
        row("closeCamera", &MainViewController::closeCamera);
        row("createWB", &MainViewController::createWB);
        row("openFile", &MainViewController::openFile);
        row("openPicture", &MainViewController::openPicture);
        row("openPhoto", &MainViewController::openPhoto);
        row("main_shareScreen", &MainViewController::main_shareScreen);
        return t;
    }();
    return *table;
}

void MainViewController::selectSpeak() {
    if (auto vm = mainViewModel()) vm->speakButtonCommand->execute(Unit{}).subscribe([](const Unit&) {});
}

void MainViewController::disableMicrophone() {
    postEvent("disable_microphone");
    auto av = AVService::sharedInstance();
    if (!av) return;
    av->disableMicrophone = !av->disableMicrophone;
    if (toolsView) toolsView->avFlagsChanged();
    if (auto device = av->audioDeviceAdaptor()) {
        device->setCapMute(av->disableMicrophone);
        device->setCapVolume(av->disableMicrophone ? 0 : 100);
    }
}

void MainViewController::disableCamera() {
    postEvent("disable_camera");
    auto av = AVService::sharedInstance();
    if (!av) return;
    const bool off = !av->disableBroadcastVideo.load();
    av->disableBroadcastVideo = off;
    if (toolsView) toolsView->avFlagsChanged();
    if (avController) {
        if (off) avController->disableVideo();
        else avController->enableVideo();
    }
}

void MainViewController::selectFrontCamera() {
    if (auto av = AVService::sharedInstance()) av->switchLocalVideoSignal.sendNext(0);
    postEvent("cam_menu_fore");
}

void MainViewController::selectBackCamera() {
    if (auto av = AVService::sharedInstance()) av->switchLocalVideoSignal.sendNext(1);
    postEvent("cam_menu_back");
}

void MainViewController::localDisplay() {
    auto local = mainscreen::LocalUser();
    postEvent(local && local->isChair() ? "cam_host_local" : "cam_attendee_local");
    if (local && local->isVideoOpen()) {
        messageBox("broadcastingVideo");
        return;
    }
    if (auto av = AVService::sharedInstance()) {
        av->displayingLocalVideo = true;
        if (toolsView) toolsView->avFlagsChanged();
        av->addLocalVideoSignal.sendNext(std::nullopt);
    }
}

void MainViewController::broadcastVideo() {
    if (auto vm = mainViewModel()) vm->broadcastVideoButtonCommand->execute(Unit{}).subscribe([](const Unit&) {});
}

void MainViewController::applyMaster() {
    auto local = mainscreen::LocalUser();
    if (local && local->isApplingSpeaker()) {
        UsersService::shareInstance().abandonMaster();
        return;
    }
    UsersService::shareInstance().applyMaster();
    postEvent("cam_attendee_requirment");
}

void MainViewController::closeCamera() {
    auto av = AVService::sharedInstance();
    if (av && av->displayingLocalVideo) {
        av->displayingLocalVideo = false;
        if (toolsView) toolsView->avFlagsChanged();
        av->closeLocalVideoSignal.sendNext(Unit{});
        auto local = mainscreen::LocalUser();
        postEvent(local && local->isChair() ? "cam_host_local_close" : "cam_attendee_local_close");
        return;
    }
    if (auto vm = mainViewModel()) vm->closeVideoButtonCommand->execute(Unit{}).subscribe([](const Unit&) {});
}

void MainViewController::createWB() {
    dataAreaController->createWB();
    postEvent("share_menu_whiteboard");
}

void MainViewController::openFile() {
    dataAreaController->shareDocument();
    postEvent("share_menu_doc");
}

void MainViewController::openPicture() {
    dataAreaController->sharePicture();
    postEvent("share_menu_pic");
}

void MainViewController::openPhoto() {
    dataAreaController->sharePhoto();
    postEvent("share_menu_takephoto");
}

void MainViewController::main_shareScreen() {
    localShareScreen();
    postEvent("share_menu_screen");
}

// ---- share tools ----

void MainViewController::clickedMarkButton(UIButton&) {
    dragHandler->hideToolButtonView();
    dataAreaController->markWB();
}

void MainViewController::clickedCreateWbButton(UIButton&) {
    postEvent("share_tool_whiteboard");
    dragHandler->hideToolButtonView();
    dataAreaController->createWB();
}

void MainViewController::clickedFileButton(UIButton&) {
    postEvent("share_tool_doc");
    dragHandler->hideToolButtonView();
    dataAreaController->shareDocument();
}

void MainViewController::clickedPictureButton(UIButton&) {
    postEvent("share_tool_pic");
    dragHandler->hideToolButtonView();
    dataAreaController->sharePicture();
}

void MainViewController::clickedPhotoButton(UIButton&) {
    postEvent("share_tool_takephoto");
    dragHandler->hideToolButtonView();
    dataAreaController->sharePhoto();
}

void MainViewController::clickedSwithButton(UIButton&) {
    dragHandler->hideToolButtonView();
    dataAreaController->switchDataBlock();
}

void MainViewController::clickedShareScreenButton(UIButton&) {
    postEvent("share_tool_screen");
    dragHandler->hideToolButtonView();
    localShareScreen();
}

// ---- chat ----

void MainViewController::initChatController() {
    if (!chatController) {
        ChatViewController::registerStoryboard();
        chatController = ChatViewController::instantiate();
    }
    bindChatViewModel();
}

void MainViewController::bindChatViewModel() {
    if (!chatController || !chatController->chatViewModel()) return;
    std::weak_ptr<MainViewController> weak = weakSelf();
    m_untilFreed.add(chatController->chatViewModel()->unreadMessageCountProperty().signal().subscribe(
        [weak](const int64_t& n) {
            if (auto s = weak.lock()) s->setUnreadMsgCount(n);
        }));
}

const std::shared_ptr<ZMBadgeView>& MainViewController::badgeView() {
    if (!m_badgeView) {
        m_badgeView = ZMBadgeView::badgeViewWithColor(UIColor::colorWithRGB24(0xFF0000), UIColor::colorWithRGB24(0xFFFFFF));
        m_badgeView->setAccessibilityIdentifier("chatBadgeView");
        auto chat = toolsView ? toolsView->chatButton.lock() : nullptr;
        if (chat) {
            chat->addSubview(m_badgeView);
            m_badgeView->makeConstraints([&](ConstraintMaker& make) {
                make.top().equalTo(mas_top(chat));
                make.leading().equalTo(mas_centerX(chat));
                make.width().equalTo(kBadgeSize);
                make.height().equalTo(kBadgeSize);
            });
        }
    }
    return m_badgeView;
}

void MainViewController::setUnreadMsgCount(int64_t count) {
    if (count < 1) {
        if (m_badgeView) m_badgeView->setHidden(true);
        return;
    }
    badgeView()->setHidden(false);
    badgeView()->setCount(static_cast<long>(count));
}

// ---------------------------------------------------------------------------------------------
// Reactions

void MainViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    auto room = Room();
    auto layout = room->layoutModel();
    meetingInsideManager& hub = meetingInsideManager::instance();
    std::weak_ptr<MainViewController> weak = weakSelf();
    std::weak_ptr<LocalLayoutModel> weakLayout = layout;

    // 1 main layout
    m_untilFreed.add(rx::combineLatest(layout->mainViewLayout.signal().distinctUntilChanged(),
                                       room->isLandscapeSignal().distinctUntilChanged())
                         .subscribe([weak](const std::tuple<int64_t, bool>& v) {
                             if (auto s = weak.lock()) s->applyMainLayout(std::get<0>(v), std::get<1>(v));
                         }));
    // 2 video strip, only while the data area is the main view
    m_untilFreed.add(rx::combineLatest(layout->videoAreaDisply.signal().distinctUntilChanged(),
                                       room->isLandscapeSignal().distinctUntilChanged())
                         .filter([weakLayout](const std::tuple<int64_t, bool>&) {
                             auto l = weakLayout.lock();
                             return l && l->mainViewLayout.get() == 2;
                         })
                         .subscribe([weak](const std::tuple<int64_t, bool>& v) {
                             if (auto s = weak.lock()) s->applyVideoStrip(std::get<0>(v), std::get<1>(v));
                         }));
    // 3 active block
    m_untilFreed.add(layout->dataActiveBlockObj.signal().subscribe([weak](const std::shared_ptr<DataBlockObj>& b) {
        if (auto s = weak.lock()) s->applyActiveBlock(b);
    }));
    // 4 silence, the current value skipped
    m_untilFreed.add(room->isSlienceSignal().skip(1).subscribe([weak](const bool& on) {
        auto s = weak.lock();
        if (!s) return;
        if (auto av = AVService::sharedInstance()) {
            if (on) av->startSilence();
            else av->stopSilence();
        }
        if (s->toolsView)
            if (auto b = s->toolsView->slienceButton.lock()) b->setImage(UIImage::imageNamed(on ? "voice_close" : "voice_open"));
    }));
    // 5 the presenter-right answer
    m_untilFreed.add(room->applyMaster.signal().subscribe([weak](const int64_t& v) {
        auto s = weak.lock();
        if (!s) return;
        if (v == 2) s->onAskforMainSpeakerMessageBox("askformainspeakerMessage");
        else if (v == 1) s->showNavigationTip(mainscreen::Text("waitformainspeakerright"));
        else if (v == 0) s->showNavigationTip(mainscreen::Text("noapplicationforpermission"));
    }));
    // 6 the video drag button brings the strip back
    if (videoDragButton)
        videoDragButton->addTarget(
            [weakLayout](UIControl&) {
                if (auto l = weakLayout.lock()) l->videoAreaDisply.set(0);
            },
            UIControlEventTouchUpInside);
    // 7, 8 device access refused
    MeetingHardwareManager& hardware = MeetingHardwareManager::instance();
    m_untilFreed.add(hardware.accessToMicrophoneSignal().deliverOnMainThread().filter([](const bool& on) { return !on; })
                         .subscribe([weak](const bool&) {
                             auto s = weak.lock();
                             if (!s) return;
                             auto alert = UIAlertController::alertControllerWithTitle(
                                 mainscreen::Text("cannot assess to mic"), "", UIAlertControllerStyle::Alert);
                             alert->addAction(UIAlertAction::actionWithTitle(
                                 mainscreen::Text("Cancel"), UIAlertActionStyle::Default, [](UIAlertAction&) {
                                     UserDefaults::standard().set(
                                         MeetingHardwareManager::kShouldTipAccessKey,
                                         Value(Bundle::main().infoDictionary()["CFBundleVersion"].asText()));
                                 }));
                             alert->addAction(UIAlertAction::actionWithTitle(
                                 mainscreen::Text("go to settings"), UIAlertActionStyle::Default,
                                 [](UIAlertAction&) { UIApplication::sharedApplication().openURL("app-settings:"); }));
                             s->presentViewController(alert, true, nullptr);
                         }));
    m_untilFreed.add(hardware.accessToCameraSignal().deliverOnMainThread().filter([](const bool& on) { return !on; })
                         .subscribe([weak](const bool&) {
                             auto s = weak.lock();
                             if (!s) return;
                             auto alert = UIAlertController::alertControllerWithTitle(
                                 mainscreen::Text("AppCannotAccessYourCamera"), "", UIAlertControllerStyle::Alert);
                             alert->addAction(UIAlertAction::actionWithTitle(
                                 mainscreen::Text("Cancel"), UIAlertActionStyle::Default, [](UIAlertAction&) {
                                     UserDefaults::standard().set(
                                         MeetingHardwareManager::kShouldTipAccessKey,
                                         Value(Bundle::main().infoDictionary()["CFBundleVersion"].asText()));
                                 }));
                             alert->addAction(UIAlertAction::actionWithTitle(
                                 mainscreen::Text("go to settings"), UIAlertActionStyle::Default,
                                 [](UIAlertAction&) { UIApplication::sharedApplication().openURL("app-settings:"); }));
                             s->presentAlertAfterDismissing(alert);
                         }));
    // 9 leaving
    m_untilFreed.add(room->exitMeetingRoomSubject.signal().subscribe([weak](const Unit&) {
        if (auto s = weak.lock()) s->quitMeetingRoom();
    }));
    // 10 move ranges, until the room is left
    m_untilFreed.add(m_didLayout.signal().takeUntil(room->exitMeetingRoomSubject.signal()).subscribe([weak](const Unit&) {
        auto s = weak.lock();
        auto data = s ? s->dataAreaView.lock() : nullptr;
        if (!data) return;
        const CGRect b = data->bounds();
        if (s->dragHandler)
            s->dragHandler->setDraggableBtnMoveRange(CGRectMake(dragHandlerX(), 0, b.size.width, b.size.height));
        if (s->videoDragButton) s->videoDragButton->setButtonMoveRange(b);
    }));
    // 11 the room closed
    m_untilFreed.add(hub.signalCloseRoom.signal().subscribe([weak](const int64_t&) {
        if (auto s = weak.lock()) s->needLeaveMeetingRoomTips("ConfRoomIsClosed");
    }));
    // 12 presenter states
    m_untilFreed.add(hub.signalUserDataState.signal().subscribe([weak](const std::shared_ptr<insideOnUserDataState>& p) {
        if (auto s = weak.lock()) s->applyPresenterState(p);
    }));
    // 13 removed from the room
    m_untilFreed.add(hub.signalUserKicked.signal().subscribe([weak](const uint64_t&) {
        if (auto s = weak.lock()) s->needLeaveMeetingRoomTips("UserHasKicked");
    }));
    // 14, 15 roll call
    m_untilFreed.add(hub.singleStartQuickRollCall.signal().subscribe(
        [weak](const std::shared_ptr<insideOnStartQuickRollCall>& call) {
            auto s = weak.lock();
            if (!s) return;
            s->startQuickRollCall = call;
            s->OnStartQuickRollCall();
        }));
    m_untilFreed.add(hub.singleStopQuickRollCall.signal().subscribe([weak](const std::shared_ptr<insideQuickRollCall>& call) {
        auto s = weak.lock();
        if (s && call) s->OnStopQuickRollCall(call->dwUserID, call->guid);
    }));
    // 16 back to the foreground during a roll call
    if (AppDelegateState* app = AppDelegateState::shared())
        m_untilFreed.add(app->signInActive().signal().subscribe([weak](const Unit&) {
            if (auto s = weak.lock()) s->jumpToForeground();
        }));
    // 17 network setting
    bindNetWorkSetting();
    // 18 the data area's errors, shown by the base screen; lasts as long as the subject
    if (auto vm = mainViewModel()) {
        rx::Subject<Error> out = vm->errors();
        dataAreaController->errors.signal().subscribe([out](const Error& e) { out.sendNext(e); });
    }
    // 19 network lost
    m_untilFreed.add(room->networkIsNotAvailabeleSignal.signal().subscribe([weak](const Unit&) {
        if (auto s = weak.lock()) s->networkIsNotAvailabeleTips();
    }));
    // 20 the room starts now that everything listening to it is in place
    if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->startMeetingRoom();
    // 21 the smart pen went away
    m_untilFreed.add(PeripheralService::sharedInstance()->bluetoothState.signal().subscribe([weak](const int64_t& state) {
        if (weak.lock() && state == 2) ZMAppHUD::showHUDAddTo(nullptr, mainscreen::Text("BluetoothDisconnected"));
    }));
    // 22 sound on (row 4 switches silence off)
    room->setIsSlience(false);
    // 23 invitation code
    m_untilFreed.add(hub.signalInvitationCodeReq.signal().subscribe([weak](const std::string& code) {
        if (!weak.lock()) return;
        if (auto room = MeetingRoomService::current()) room->setInviteCode(invitationCodeValue(code));
    }));
    // 24 the broadcast picker
    m_untilFreed.add(room->shareScreenSignal.signal().subscribe([weak](const Unit&) {
        if (auto s = weak.lock()) s->openBroadCastPickerView();
    }));
    // 25 a newcomer needs a key frame of the local share
    m_untilFreed.add(hub.signalUserEnter.signal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>&) {
        auto s = weak.lock();
        if (s && s->dataAreaController->isLocalShareScreen())
            if (auto link = zmvnc::VncClientSocketManager::instance()) link->forceInsertKeyframe();
    }));
    // 26 ask the room for the invitation code
    if (MeetingFrontService::instance().isSupportZBPLogin())
        if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->SendInvitationCodeCmd();
    // 27 howling: holds nothing of the screen and outlives it
    if (auto av = AVService::sharedInstance())
        av->howlAudioSignal.signal().subscribe([](const Unit&) {
            if (auto local = UsersService::shareInstance().localUser()) local->closeUserAudio();
            DispatchQueue::main().async([] { ZMAppHUD::showHUDAddTo(nullptr, mainscreen::Text("AudioLoopToCloseAudio")); });
        });
}

int64_t MainViewController::invitationCodeValue(const std::string& code) {
    size_t i = 0;
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    bool negative = false;
    if (i < code.size() && (code[i] == '+' || code[i] == '-')) negative = code[i++] == '-';
    int64_t value = 0;
    const char* begin = code.data() + i;
    auto [end, ec] = std::from_chars(begin, code.data() + code.size(), value);
    if (end == begin) return 0;
    if (ec == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return negative ? -value : value;
}

void MainViewController::applyMainLayout(int64_t mainViewLayout, bool landscape) {
    auto data = dataAreaView.lock();
    if (!data) return;
    if (mainViewLayout == 2) {
        data->setHidden(false);
        auto room = Room();
        if (room->productType() == 2 || room->layoutModel()->videoAreaDisply.get() != 0) hideVideoAreaViewLayout();
        else showVideoAreaViewLayout(landscape);
        return;
    }
    showVideoAloneLayout();
}

void MainViewController::applyVideoStrip(int64_t videoAreaDisply, bool landscape) {
    if (videoAreaDisply != 0 || Room()->productType() == 2) hideVideoAreaViewLayout();
    else showVideoAreaViewLayout(landscape);
}

void MainViewController::applyActiveBlock(const std::shared_ptr<DataBlockObj>& block) {
    if (!block) return;
    if (auto video = smallVideoAreaView.lock()) {
        const bool white = block->dataType == 0 || block->dataType == 1 || block->dataType == 5;
        video->setBackgroundColor(white ? UIColor::colorWithRGB24(0xFFFFFF) : UIColor::colorWithRGB24(0x000000));
    }
    auto service = DataAreaService::instance();
    if (!service || !dragHandler) return;
    for (const auto& blockView : service->dataBlockViewArray.get()) {
        if (!blockView || blockView->dataID() != block->dataID) continue;
        auto local = meetingInsideManager::instance().getLocalUser();
        dragHandler->markBtnImageSetting(local && blockView->userID == local->dwUserID);
    }
}

void MainViewController::applyPresenterState(const std::shared_ptr<insideOnUserDataState>& p) {
    if (!p) return;
    UsersService& users = UsersService::shareInstance();
    if (auto user = users.queryUserByUserId(static_cast<uint64_t>(p->dwStateUserID)))
        if (auto tip = user->toastUserDataStateChange(p->bDataState); tip && !tip->empty()) showNavigationTip(*tip);
    RolePermissionManager& permissions = RolePermissionManager::shared();
    auto localRecord = meetingInsideManager::instance().getLocalUser();
    const bool isLocal = localRecord && static_cast<uint64_t>(p->dwStateUserID) == localRecord->dwUserID;
    if (p->bDataState == 0) {
        permissions.setIsHost(false);
        if (permissions.isGiveHost() && isLocal)
            NotificationCenter::defaultCenter().post(meetingInsideManager::kNotificationGiveUpHost);
    }
    if (p->bDataState == 2) {
        if (!ZMAppGlobalVariables::shareInstance().isStartMeetingNow()) Room()->layoutModel()->mainViewLayout.set(2);
        permissions.setIsHost(true);
    }
    if (isLocal && dataAreaController->isLocalShareScreen() && p->bDataState == 0) {
        const uint64_t host = dataAreaController->vncHostUserId();
        dataAreaController->stopLocalShareScreen();
        auto state = std::make_shared<insideOnVNCState>();
        state->dwStateUserID = static_cast<int64_t>(host);
        state->bVNCState = 0;
        meetingInsideManager::instance().signalUserVNCState.sendNext(state);
        if (auto adaptor = Room()->adaptor_MeetingRoomState()) adaptor->UserVNCState(host, 0);
    }
    permissions.postPermissionChangeNotify();
}

void MainViewController::onAskforMainSpeakerMessageBox(const std::string& key) {
    auto alert = UIAlertController::alertControllerWithTitle(mainscreen::Text("AlertViewTitleInfo"), mainscreen::Text(key),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Cancel"), UIAlertActionStyle::Default, nullptr));
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Presenter"), UIAlertActionStyle::Default,
                                                    [](UIAlertAction&) { UsersService::shareInstance().applyMaster(); }));
    presentViewController(alert, true, nullptr);
}

void MainViewController::presentAlertAfterDismissing(const std::shared_ptr<UIAlertController>& alert) {
    if (presentedViewController()) {
        std::weak_ptr<MainViewController> weak = weakSelf();
        dismissViewController(false, [weak, alert] {
            if (auto s = weak.lock()) s->presentViewController(alert, true, nullptr);
        });
        return;
    }
    presentViewController(alert, true, nullptr);
}

void MainViewController::audioRouteChanged(uint32_t reason) {
    auto room = MeetingRoomService::current();
    if (!room) return;
    if (reason == kAudioRouteChangeOldDeviceUnavailable) {
        previousSilence = room->isSlience();
        room->setIsSlience(true);
    } else if (reason == kAudioRouteChangeNewDeviceAvailable) {
        room->setIsSlience(previousSilence);
    }
}

void MainViewController::mainVCAddObservers() {
    std::vector<int64_t> names;
    if (auto share = RolePermissionManager::shared().shareHelper()) names = share->mainVCShareNotifyName();
    std::weak_ptr<MainViewController> weak = weakSelf();
    zm_addObserverWithPermissions(self(), names, [weak](const Notification&) {
        auto s = weak.lock();
        if (!s || MainRights::current().share) return;
        if (auto data = DataAreaService::instance()) data->closeAllSelfShareSignal.sendNext(Unit{});
        auto vm = s->mainViewModel();
        if (vm && vm->popSheetType == MainViewModel::kSheetShare && s->isPopSheetShowing()) {
            vm->popSheetType = MainViewModel::kSheetNone;
            s->m_popSheet->dismissViewController(true);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Leaving, network, roll call, screen sharing

void MainViewController::presentExitAlert() {
    auto alert = UIAlertController::alertControllerWithTitle(mainscreen::Text("ConfirmExitConf"), "",
                                                             UIAlertControllerStyle::Alert);
    std::weak_ptr<MainViewController> weak = weakSelf();
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("v2_Exit"), UIAlertActionStyle::Destructive,
                                                    [weak](UIAlertAction&) {
                                                        if (auto s = weak.lock()) s->exitActionClick();
                                                    }));
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Cancel"), UIAlertActionStyle::Cancel, nullptr));
    presentViewController(alert, true, nullptr);
    postEvent("quit_meeting");
}

namespace {

// An anonymous join through a login URL leaves no login marks behind.
void ClearAnonymousURLLoginMarks() {
    const AppRunFlags& flags = AppDelegateState::flags();
    AppDelegateState* app = AppDelegateState::shared();
    const bool unregistered = app && app->urlLoginValues().userType == 2;
    if ((flags.openWithUrl || flags.openByLink) && unregistered) MeetingFrontService::instance().clearMark();
}

}  // namespace

void MainViewController::exitActionClick() {
    if (auto room = MeetingRoomService::current()) room->exitMeetingRoomSubject.sendNext(Unit{});
    ClearAnonymousURLLoginMarks();
}

void MainViewController::needLeaveMeetingRoomTips(const std::string& key) {
    // The room's closing or a removal heard after the screen already left has nothing to leave.
    if (m_leaving) return;
    auto alert = UIAlertController::alertControllerWithTitle(mainscreen::Text("AlertViewTitleInfo"), mainscreen::Text(key),
                                                             UIAlertControllerStyle::Alert);
    leaveMeetingRoomAlert = alert;
    std::weak_ptr<MainViewController> weak = weakSelf();
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("iknow"), UIAlertActionStyle::Cancel,
                                                    [weak](UIAlertAction&) {
                                                        if (auto s = weak.lock()) s->quitMeetingRoom();
                                                        ClearAnonymousURLLoginMarks();
                                                    }));
    presentViewController(alert, true, nullptr);
}

void MainViewController::quitMeetingRoomWithComplete(std::function<void()> complete) {
    quitMeetingRoomComplete = std::move(complete);
    for (const auto& alert : {sessionAlertCtrl, signInAlert, leaveMeetingRoomAlert})
        if (alert) alert->dismissViewController(false);
    exitActionClick();
}

void MainViewController::quitMeetingRoom() {
    if (m_leaving) return;
    m_leaving = true;
    auto keep = self();
    AppRunFlags& flags = AppDelegateState::flags();
    flags.isOnMeetingRoom = false;
    ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);
    ZMAppGlobalVariables::shareInstance().setUseCodeJoinMeeting(false);
    if (dataAreaController->isLocalShareScreen())
        if (auto link = zmvnc::VncClientSocketManager::instance()) link->stopShareScreen();
    if (auto vm = mainViewModel()) vm->quitMeetingRoomClearData();
    avController->stopCapture();
    // The room list (when one lives) logs in again on a private server once the meeting is left.
    std::shared_ptr<RoomListRelogging> roomList = ParentViewController::viewContollerInstanceForClass<RoomListRelogging>();
    MeetingFrontService& front = MeetingFrontService::instance();
    if (roomList && !front.bPublicLogin()) roomList->setIsRelogin();
    if (flags.isLogOut || !roomList) {
        URLRouter::globalRoutes().routeURL("/popTo/KALDOJoinMeetingViewModel");
        auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
        if (auto paas = online ? online->paasOnlineAdaptor() : nullptr) paas->logout();
    } else {
        if (pushController)
            if (UINavigationController* nav = navigationController()) nav->popToViewController(pushController.get(), true);
        LoginParamObj cached;
        front.getCachedLoginParam(&cached);
        if (cached.nUserLoginType == 2) ConfigChannelAdapter::getInstance().restoreNetFeature();
    }
    if (roomList && !front.bPublicLogin()) roomList->relogin();
    if (auto room = MeetingRoomService::current())
        if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->exitMeetingRoom();
    // One meeting's watermark does not run on into the next.
    if (auto watermark = ZMWaterMarkManager::instance()) watermark->OnSetWaterMark(false, 0);
    destroyMeetingInsideService();
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
    flags.shouldRotate = false;
}

void MainViewController::destroyMeetingInsideService() {
    if (signInAlert) signInAlert = nullptr;
    DataAreaService::destroy();
    AVService::destory();
    UsersService::destroy();
    MeetingRoomService::destroy();
    ZMNetworking::destroy();
    PeripheralService::sharedInstance()->destory();
}

void MainViewController::paasOnlineReconnectFail() {
    // Shown once the screen is gone, that is after the room was left.
    quitMeetingRoomWithComplete([] {
        auto info = MeetingFrontService::instance().userInfoObj();
        std::string message = mainscreen::Text("paasDisconnectedTips");
        const std::string name = info ? info->userName : std::string();
        for (const char* mark : {"%@", "%s"}) {
            const size_t at = message.find(mark);
            if (at == std::string::npos) continue;
            message.replace(at, 2, name);
            break;
        }
        ZMAlertHelper::alertWithTitle(mainscreen::Text("AlertViewTitleInfo"), message, mainscreen::Text("iknow"),
                                      std::nullopt, nullptr, {});
    });
}

// ---------------------------------------------------------------------------------------------
// Network tips

void MainViewController::bindNetWorkSetting() {
    std::weak_ptr<MainViewController> weak = weakSelf();
    // Every assignment, also of an unchanged value, starting with the current one.
    if (auto net = ZMNetworking::shareInstance())
        m_untilFreed.add(net->netWorkSettingTips.signal().subscribe([weak](const int64_t& code) {
            if (auto s = weak.lock()) s->applyNetWorkSettingTip(code);
        }));
    AppDelegateState* app = AppDelegateState::shared();
    if (!app) return;
    m_untilFreed.add(rx::combineLatest(meetingInsideManager::instance().signalSession.signal(), app->signalActive().signal())
                         .subscribe([weak](const std::tuple<int32_t, bool>& v) {
                             if (auto s = weak.lock()) s->applySessionState(std::get<0>(v), std::get<1>(v));
                         }));
}

void MainViewController::applyNetWorkSettingTip(int64_t code) {
    switch (code) {
        case 1: neverNetworkConfigTips(); break;
        case 2: wwWiFiSwitchToWWANTips(); break;
        case 3: owEnterWithWWANTips(); break;
        case 4: owWiFiSwitchToWWANTips(); break;
        case 5: owWWANSwithToWiFiTips(); break;
        default: break;
    }
}

void MainViewController::applySessionState(int32_t state, bool active) {
    if (leaveMeetingRoomAlert || !active || m_leaving) return;
    if (state == 0) {
        if (sessionAlertCtrl) return;
        auto alert = UIAlertController::alertControllerWithTitle(mainscreen::Text("AlertViewTitleInfo"),
                                                                 mainscreen::Text("NetworkReconnecting"),
                                                                 UIAlertControllerStyle::Alert);
        std::weak_ptr<MainViewController> weak = weakSelf();
        alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Ok"), UIAlertActionStyle::Default,
                                                        [weak](UIAlertAction&) {
                                                            if (auto s = weak.lock()) s->sessionAlertCtrl = nullptr;
                                                        }));
        sessionAlertCtrl = alert;
        // A session back (or closed) while the alert's presentation still runs cannot take it
        // away then: the presentation's end does.
        auto presented = [weak, weakAlert = std::weak_ptr<UIAlertController>(alert)] {
            auto shown = weakAlert.lock();
            auto s = weak.lock();
            if (shown && (!s || s->sessionAlertCtrl != shown)) shown->dismissViewController(false);
        };
        UIViewController* top = GlobalMethods::currentViewController();
        if (!top) top = this;
        if (top->presentedViewController()) {
            top->dismissViewController(false, [weak, presented] {
                auto s = weak.lock();
                if (!s || !s->sessionAlertCtrl) return;
                UIViewController* now = GlobalMethods::currentViewController();
                (now ? now : s.get())->presentViewController(s->sessionAlertCtrl, true, presented);
            });
        } else {
            top->presentViewController(alert, true, presented);
        }
        return;
    }
    if (state != 1 && state != -1) return;
    if (sessionAlertCtrl) {
        const std::shared_ptr<UIAlertController> alert = std::move(sessionAlertCtrl);
        sessionAlertCtrl = nullptr;
        if (!alert->isBeingPresented()) alert->dismissViewController(false);
    }
    if (state == -1) {
        std::weak_ptr<MainViewController> weak = weakSelf();
        DispatchQueue::main().after(kNetworkLostDelayMs, [weak] {
            if (auto s = weak.lock()) s->networkIsNotAvailabeleTips();
        });
    }
}

void MainViewController::networkIsNotAvailabeleTips() {
    if (m_leaving) return;
    auto alert = UIAlertController::alertControllerWithTitle(mainscreen::Text("AlertViewTitleInfo"),
                                                             mainscreen::Text("NetworkFailedMsg"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("iknow"), UIAlertActionStyle::Default,
                                                    [](UIAlertAction&) {
                                                        if (auto room = MeetingRoomService::current())
                                                            room->exitMeetingRoomSubject.sendNext(Unit{});
                                                    }));
    presentViewController(alert, true, nullptr);
}

void MainViewController::neverNetworkConfigTips() {
    auto alert = UIAlertController::alertControllerWithTitle("", mainscreen::Text("NetworkConfig_NeverHint"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Ok"), UIAlertActionStyle::Cancel, nullptr));
    presentViewController(alert, true, nullptr);
}

void MainViewController::wwWiFiSwitchToWWANTips() { showTip("WiFi&WWANSwitchToWWAN", kNetworkTipSeconds); }

void MainViewController::owEnterWithWWANTips() {
    auto alert = UIAlertController::alertControllerWithTitle("", mainscreen::Text("WiFiEnterWithWWAN"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Ok"), UIAlertActionStyle::Cancel, nullptr));
    presentViewController(alert, true, nullptr);
}

void MainViewController::owWiFiSwitchToWWANTips() {
    if (leaveMeetingRoomAlert) return;
    auto alert = UIAlertController::alertControllerWithTitle("", mainscreen::Text("WiFiSwitchToWWAN"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Ok"), UIAlertActionStyle::Default, [](UIAlertAction&) {
        UserDefaults::standard().set(kNetWorkSwith, Value(int64_t{1}));
    }));
    alert->addAction(UIAlertAction::actionWithTitle(mainscreen::Text("Cancel"), UIAlertActionStyle::Cancel, [](UIAlertAction&) {
        if (auto net = ZMNetworking::shareInstance()) net->networkSettingReceive.set(false);
    }));
    presentViewController(alert, true, nullptr);
}

void MainViewController::owWWANSwithToWiFiTips() { showTip("WWANSwithToWiFi", kNetworkTipSeconds); }

// ---------------------------------------------------------------------------------------------
// Roll call

std::string MainViewController::signInButtonTitle(int64_t count) {
    return mainscreen::Text("SignInAlertBtnTitle") + "\xEF\xBC\x88" + std::to_string(count) + "\xEF\xBC\x89";
}

void MainViewController::OnStartQuickRollCall() {
    if (!startQuickRollCall || m_leaving) return;
    if (AppDelegateState::flags().isAppActived) {
        signInCountDown = startQuickRollCall->dwDuration - 1;
        popupSignInAlert();
        return;
    }
    const bool allowed = MajorSystemVersion() >= 10 ? UNUserNotificationCenter::currentNotificationCenter().authorizationGranted()
                                                    : LegacyLocalNotifications::shared().registeredTypes() != 0;
    if (!allowed) return;
    AppDelegateState::flags().isSignInNotification = true;
    sendSignInNotification();
    UserDefaults::standard().set(kCurrentTimeKey, Value(GlobalMethods::currentTimeInterval()));
}

void MainViewController::OnStopQuickRollCall(uint64_t, const std::string&) { stopSignIn(); }

void MainViewController::popupSignInAlert() {
    postEvent("Sign_in_PV");
    if (signInAlert) return;
    auto alert = UIAlertController::alertControllerWithTitle("", mainscreen::Text("SignInAlertHint"),
                                                             UIAlertControllerStyle::Alert);
    std::weak_ptr<MainViewController> weak = weakSelf();
    auto action = UIAlertAction::actionWithTitle(signInButtonTitle(signInCountDown), UIAlertActionStyle::Default,
                                                 [weak](UIAlertAction&) {
                                                     auto s = weak.lock();
                                                     if (!s) return;
                                                     s->postEvent("Sign_in_Button_click");
                                                     auto room = MeetingRoomService::current();
                                                     auto adaptor = room ? room->adaptor_MeetingRoomState() : nullptr;
                                                     auto local = UsersService::shareInstance().localUserInfo();
                                                     auto call = s->startQuickRollCall ? s->startQuickRollCall->quickRollCall : nullptr;
                                                     if (adaptor && local && call)
                                                         adaptor->AckQuickRollCall(local->dwUserID,
                                                                                   static_cast<uint64_t>(call->dwUserID), call->guid);
                                                     s->stopSignInTimer();
                                                     ZMAppHUD::showHUDAddTo(s->view(), mainscreen::Text("SignedSuccessfully"));
                                                 });
    alert->addAction(action);
    signInAlert = alert;
    signInAction = action;
    UIViewController* top = GlobalMethods::currentViewController();
    if (!top) top = this;
    top->presentViewController(alert, true, [weak] {
        if (auto s = weak.lock()) s->startSignInTimer();
    });
}

void MainViewController::startSignInTimer() {
    std::weak_ptr<MainViewController> weak = weakSelf();
    // A tick already on its way when its timer was replaced or stopped counts nothing.
    const uint64_t generation = ++m_signInGeneration;
    m_signInTimer = DispatchTimer::start(DispatchQueue::global(QoS::Default), 0, 1000, [weak, generation] {
        DispatchQueue::main().async([weak, generation] {
            auto s = weak.lock();
            if (!s || !s->m_signInTimer || s->m_signInGeneration != generation) return;
            ++s->m_signInTicks;
            --s->signInCountDown;
            if (s->signInCountDown < 1) {
                s->stopSignIn();
                return;
            }
            if (s->signInAction) s->signInAction->setTitle(signInButtonTitle(s->signInCountDown));
        });
    });
}

void MainViewController::stopSignInTimer() {
    if (m_signInTimer) {
        m_signInTimer.cancel();
        m_signInTimer = DispatchTimer();
        ++m_signInGeneration;
    }
    signInAlert = nullptr;
}

void MainViewController::stopSignIn() {
    AppRunFlags& flags = AppDelegateState::flags();
    if (flags.isAppActived || signInAlert) {
        signInCountDown = -1;
        flags.isSignInNotification = false;
        if (signInAlert) signInAlert->dismissViewController(false);
        stopSignInTimer();
        return;
    }
    if (AppDelegateState* app = AppDelegateState::shared()) app->removeSignInNotifications();
}

void MainViewController::sendSignInNotification() {
    const std::string title = mainscreen::Text("SignInNotificationContentTitle");
    const std::string body = mainscreen::Text("SignInNotificationContentBody");
    if (MajorSystemVersion() >= 10) {
        UNNotificationRequest request;
        request.identifier = kSignInNotificationId;
        request.title = title;
        request.body = body;
        request.triggerSeconds = 0.001;
        const bool added = UNUserNotificationCenter::currentNotificationCenter().addNotificationRequest(request);
        debugPrint(added ? "roll-call reminder added" : "roll-call reminder refused");
        return;
    }
    UNNotificationRequest legacy;
    legacy.identifier = kSignInNotificationId;
    legacy.body = title + "\xEF\xBC\x8C" + body;
    LegacyLocalNotifications::shared().scheduleLocalNotification(legacy);
}

void MainViewController::jumpToForeground() {
    if (!startQuickRollCall || m_leaving) return;
    const double elapsed = GlobalMethods::currentTimeInterval() - UserDefaults::standard().value(kCurrentTimeKey).asDouble();
    const double duration = static_cast<double>(startQuickRollCall->dwDuration);
    if (!(elapsed < duration)) return;
    signInCountDown = startQuickRollCall->dwDuration - static_cast<int64_t>(std::ceil(elapsed));
    popupSignInAlert();
}

// ---------------------------------------------------------------------------------------------
// Screen sharing

std::string MainViewController::broadcastExtensionIdentifier() {
    return Bundle::main().infoDictionary()["CFBundleIdentifier"].asText() + ".QVTHostVnc";
}

void MainViewController::localShareScreen() {
    if (!MainRights::current().screenShare) {
        showWindowTip("MeetingInsideNotPermissionTip");
        return;
    }
    if (SystemVersionNumber() < 12) {
        showWindowTip("under12UnsupportShareScreen");
        return;
    }
    auto net = ZMNetworking::shareInstance();
    const int64_t policy = net ? net->localSetting.get() : 1;
    if (policy == 2) {
        showWindowTip("shareScreenNetworkNeverHint");
        return;
    }
    if (policy == 0 && net && net->currentNetwork.get() == 1) {
        showWindowTip("shareScreenNetworkOnlyWiFi");
        return;
    }
    openBroadCastPickerView();
}

void MainViewController::openBroadCastPickerView() {
    const double version = SystemVersionNumber();
    if (version < 12) return;
    if (!broadcastPickerView) {
        broadcastPickerView = make<RPSystemBroadcastPickerView>(CGRectZero);
        if (version >= 12.2) broadcastPickerView->setPreferredExtension(broadcastExtensionIdentifier());
        broadcastPickerView->setBackgroundColor(UIColor::clearColor());
        broadcastPickerView->setShowsMicrophoneButton(false);
        view()->addSubview(broadcastPickerView);
        shareScreenButton = zmvnc::zm_findButton(broadcastPickerView);
    }
    if (!shareScreenButton) return;
    shareScreenButton->sendActionsForControlEvents(version >= 13.0 ? unsigned(UIControlEventTouchUpInside)
                                                                    : unsigned(UIControlEventTouchDown));
}

void MainViewController::serviceNotification(const Notification& note) {
    const std::string identifier = note.userInfo["identifier"].asText();
    const bool inRoom = AppDelegateState::flags().isOnMeetingRoom;
    if (identifier == zmvnc::kBroadcastStartedNotification) {
        handleLocalVnc();
        if (inRoom) startShareScreen();
    } else if (identifier == zmvnc::kBroadcastFinishedNotification) {
        if (inRoom) stopShareScreen();
    }
}

void MainViewController::handleLocalVnc() {
    auto link = zmvnc::VncClientSocketManager::instance();
    if (!link) return;
    link->initSocket();
    // The frames arrive on the link's queue: the screen-share host is looked up here, on the main
    // queue, and held weakly there.
    std::weak_ptr<VNCViewController> host = dataAreaController->vncVC();
    link->setCallBack([host](uint32_t angle, const std::vector<uint8_t>& h264) {
        if (auto vnc = host.lock()) vnc->writeRawH264(h264, static_cast<int>(angle));
    });
}

void MainViewController::startShareScreen() {
    auto room = MeetingRoomService::current();
    if (!room) return;
    dataAreaController->userVNCState(2);
    auto layout = room->layoutModel();
    layout->mainViewLayout.set(2);
    room->setNeedBroadcastLayout(true);
    if (auto full = layout->fullAreaObj.get()) {
        full->style = 0;
        full->idSet.clear();
        full->idSet.push_back(1);
    }
    room->localMainSpeakerBroadcastLayout();
    room->setNeedBroadcastLayout(false);
}

void MainViewController::endLocalShareScreen() {
    dataAreaController->userVNCState(0);
    if (auto link = zmvnc::VncClientSocketManager::instance()) link->destory();
    auto room = MeetingRoomService::current();
    if (!room) return;
    if (auto full = room->layoutModel()->fullAreaObj.get()) full->idSet.clear();
    room->localMainSpeakerBroadcastLayout();
}

void MainViewController::stopShareScreen() {
    RolePermissionManager& permissions = RolePermissionManager::shared();
    if (!MainRights::current().share) {
        endLocalShareScreen();
        return;
    }
    if (permissions.isGiveHost()) return;
    auto local = UsersService::shareInstance().localUser();
    auto info = local ? local->userInfo() : nullptr;
    const int32_t userId = info ? static_cast<int32_t>(info->dwUserID) : 0;
    std::weak_ptr<MainViewController> weak = weakSelf();
    permissions.requestOperateRights(0, 4, userId, 0, [weak](bool success, const std::shared_ptr<OperateRightsDataObj>&) {
        if (!success) return;
        if (auto s = weak.lock()) s->endLocalShareScreen();
    });
}
