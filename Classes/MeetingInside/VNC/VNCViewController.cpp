#include "Classes/MeetingInside/VNC/VNCViewController.h"

#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/AppShell.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

uint64_t LocalUserID() {
    const auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    return users ? users->getLocalUserID() : 0;
}

bool IsRightAngle(int angle) { return angle == 0 || angle == 90 || angle == 180 || angle == 270; }

void OnLinkQueue(const std::function<void()>& work) { zmvnc::VncClientSocketManager::instance()->performOnQueue(work); }

}  // namespace

VNCViewController::VNCViewController() = default;

namespace {
// The screen whose adaptor the installed "current viewer adaptor" function answers (main thread).
const VNCViewController* g_installer = nullptr;
}  // namespace

VNCViewController::~VNCViewController() {
    m_restart.cancel();
    m_dispose.dispose();
    m_sessionDispose.dispose();
    // The adaptors stop neither the viewer nor its sound when they go: the screen does.
    if (m_vncViewMPAdaptor) {
        if (m_isStartVnc || m_screenSharing) m_vncViewMPAdaptor->stopView();
        if (m_vncViewMPAdaptor->int_AudioShareID() != 0)
            m_vncViewMPAdaptor->setUserAudioState(static_cast<int64_t>(m_audioUserID), 0);
    }
    if (m_vncView) {
        const auto hud = ZMAppHUD::hud();
        if (hud && hud->superview() == m_vncView.get()) ZMAppHUD::hideHUD(false);
    }
    // A host that runs stops where the frames go, so that none is under way when it goes.
    if (m_isLocalShareScreen && m_vncHostAdaptor) {
        VncHostAdaptor* host = m_vncHostAdaptor.get();
        OnLinkQueue([this, host] {
            host->stopVncHost();
            m_vncHostConfig.reset();
        });
        if (const auto room = MeetingRoomService::current())
            if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->UserVNCState(LocalUserID(), 0);
    }
    // Notices count for every live adaptor again rather than for none.
    if (g_installer == this) {
        g_installer = nullptr;
        VncViewMPAdaptor::setCurrentAdaptorFunction(nullptr);
    }
}

std::shared_ptr<VNCViewController> VNCViewController::self() {
    return std::static_pointer_cast<VNCViewController>(ref());
}

// ---- views ----

void VNCViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    m_vncViewMPAdaptor = std::make_unique<VncViewMPAdaptor>();
    // Viewer notices reach only the adaptor of the screen that runs now.
    std::weak_ptr<VNCViewController> weak = self();
    VncViewMPAdaptor::setCurrentAdaptorFunction([weak]() -> const VncViewMPAdaptor* {
        auto screen = weak.lock();
        return screen ? screen->vncViewMPAdaptor() : nullptr;
    });
    g_installer = this;
    setupView();
    bindViewModel();
}

void VNCViewController::setupView() {
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());

    m_contentView = std::make_shared<UIScrollView>(root->bounds());
    m_contentView->setAccessibilityIdentifier("contentView");
    m_contentView->setMinimumZoomScale(kMinZoom);
    m_contentView->setMaximumZoomScale(kMaxZoom);
    m_contentView->setDelegate(self());
    m_contentView->setShowsHorizontalScrollIndicator(false);
    m_contentView->setShowsVerticalScrollIndicator(false);
    m_contentView->setBouncesZoom(true);
    root->addSubview(m_contentView);

    m_vncView = std::make_shared<UIView>(root->bounds());
    m_vncView->setAccessibilityIdentifier("vncView");
    m_contentView->addSubview(m_vncView);
    resetVncViewContraints();

    m_noVideoView = std::make_shared<UIImageView>(UIImage::imageNamed("VNCDefault"));
    m_noVideoView->setAccessibilityIdentifier("noVideoView");
    m_noVideoView->setContentMode(UIViewContentMode::Center);
    m_noVideoView->setClipsToBounds(true);
    m_noVideoView->setBackgroundColor(UIColor::blackColor());
}

const std::shared_ptr<ShareScreeningView>& VNCViewController::shareScreeningView() {
    if (!m_shareScreeningView) {
        m_shareScreeningView = std::make_shared<ShareScreeningView>(view()->bounds());
        m_shareScreeningView->setAccessibilityIdentifier("shareScreeningView");
        m_shareScreeningView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        m_shareScreeningView->setHidden(true);
        view()->addSubview(m_shareScreeningView);
    }
    return m_shareScreeningView;
}

void VNCViewController::resetVncViewContraints() {
    // vncView's edges and size are contentView's.
    const CGRect b = m_contentView->bounds();
    m_vncView->setFrame(CGRect{{0, 0}, b.size});
}

void VNCViewController::resetContentView() {
    m_contentView->setContentOffset(CGPoint{0, 0});
    m_contentView->setContentInset(UIEdgeInsets{});
}

void VNCViewController::resetVncView() {
    if (m_vncView->superview() == m_contentView.get()) return;
    m_contentView->setZoomScale(1.0, true);
    m_vncView->removeFromSuperview();
    m_contentView->addSubview(m_vncView);
    resetVncViewContraints();
    m_contentView->setContentSize(view()->bounds().size);
}

void VNCViewController::showDefaultView() {
    UIView* root = view();
    if (m_noVideoView->superview() != root) {
        m_noVideoView->removeFromSuperview();
        root->addSubview(m_noVideoView);
    }
    m_noVideoView->setFrame(root->bounds());
    m_noVideoView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (m_shareScreeningView) root->bringSubviewToFront(m_shareScreeningView.get());
}

void VNCViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    m_contentView->setFrame(b);
    resetContentView();
    // The shared screen fills the screen, in the screen's own coordinates (wherever the data
    // area placed the screen), at scale 1.
    m_contentView->setZoomScale(1.0, false);
    m_vncView->setFrame(CGRect{{0, 0}, b.size});
    m_contentView->setContentSize(b.size);
    if (m_noVideoView->superview() == view()) m_noVideoView->setFrame(b);
    if (m_shareScreeningView) m_shareScreeningView->setFrame(b);
    if (m_screenSharing) resetVncCfg(m_vncView.get());
    m_contentView->setZoomScale(1.0, true);
}

UIView* VNCViewController::viewForZoomingInScrollView(UIScrollView&) { return m_vncView.get(); }

void VNCViewController::scrollViewDidZoom(UIScrollView& s) {
    if (s.zoomScale() > 1) {
        const CGSize content = s.contentSize();
        m_vncView->setCenter(CGPoint{content.width / 2, content.height / 2});
    } else {
        const CGRect b = view()->bounds();
        m_vncView->setCenter(CGPoint{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    }
}

// ---- binding ----

void VNCViewController::bindViewModel() {
    std::weak_ptr<VNCViewController> weak = self();
    // The app's active state: the delegate's flag now, then its notifications.
    m_appActive.sendNext(AppDelegateFlags::shared()->isAppActived);
    auto& center = NotificationCenter::defaultCenter();
    m_activeTokens.push_back(center.addObserver(UIApplicationDidBecomeActiveNotification, nullptr, DispatchQueue::main(),
                                                [weak](const Notification&) {
                                                    if (auto s = weak.lock()) s->setAppActive(true);
                                                }));
    m_activeTokens.push_back(center.addObserver(UIApplicationWillResignActiveNotification, nullptr, DispatchQueue::main(),
                                                [weak](const Notification&) {
                                                    if (auto s = weak.lock()) s->setAppActive(false);
                                                }));

    m_dispose = DataAreaService::instance()->signalReceiveData(m_appActive.signal()).subscribe([weak](const int& on) {
        auto s = weak.lock();
        if (!s) return;
        if (on) {
            s->m_isCanReconnect = true;
            if (s->m_isStartVnc) s->startVncView();
        } else {
            s->m_isCanReconnect = false;
            if (s->m_isStartVnc) {
                s->stopVncView();
                s->m_isStartVnc = true;
            }
        }
    });
    m_sessionDispose = meetingInsideManager::instance().signalSession.signal().subscribe([weak](const int32_t& value) {
        auto s = weak.lock();
        if (!s || value != 1) return;
        s->stopVncView();
        s->startVncView();
    });
}

// ---- viewer ----

VNCViewConfigObj VNCViewController::viewConfig() const {
    VNCViewConfigObj config;
    config.bEnableMouseAutoScroll = false;
    config.nZoomPercent = 100;
    config.hWndParent = m_vncView.get();
    return config;
}

void VNCViewController::startViewer() {
    const VNCViewConfigObj config = viewConfig();
    m_vncViewMPAdaptor->startView(dwVncHostUserId, &config, std::weak_ptr<VNCViewDelegate>(self()));
}

void VNCViewController::startVncView() {
    loadViewIfNeeded();
    if (m_screenSharing || dwVncHostUserId == 0) return;
    m_contentView->setHidden(false);
    m_isStartVnc = true;
    if (AppDelegateFlags::shared()->isAppActived) startViewer();
    m_noVideoView->removeFromSuperview();
    resetVncView();
    ZMAppHUD::showBusyHUD(m_vncView.get(), ZMCommonString::getCommonStringByKey("screensharing"));
}

void VNCViewController::hideBusyOverlay() {
    // The overlay slot is shared by the app: only this screen's overlay is taken away.
    const auto hud = ZMAppHUD::hud();
    if (hud && hud->superview() == m_vncView.get()) ZMAppHUD::hideHUD(false);
}

void VNCViewController::stopVncView() {
    loadViewIfNeeded();
    cancelRestart();
    showDefaultView();
    m_vncViewMPAdaptor->stopView();
    hideBusyOverlay();
    m_screenSharing = false;
    m_isStartVnc = false;
}

void VNCViewController::cancelRestart() {
    m_restart.cancel();
    m_restart = TimerToken();
}

void VNCViewController::scheduleRestart() {
    if (m_restart.pending()) return;  // one restart waits at a time
    const uint32_t delay = m_retryDelayMs;
    m_retryDelayMs = std::min(m_retryDelayMs * 2, kLastRetryMs);
    std::weak_ptr<VNCViewController> weak = self();
    m_restart = DispatchQueue::main().after(delay, [weak] {
        if (auto s = weak.lock()) s->reconnectVnc();
    });
}

void VNCViewController::reconnectVnc() {
    ZMLogInfo("reconnectVnc");
    if (!m_isCanReconnect || !m_isStartVnc || m_isLocalShareScreen) return;
    m_vncViewMPAdaptor->stopView();
    startViewer();
}

void VNCViewController::onVNCCallBack(CGSize size, CGSize realSize, int32_t event) {
    if (m_isLocalShareScreen) return;
    if (event < 1 || event > 6) {
        ZMLogInfo("onVNCCallBack: unknown event %d ignored", event);
        return;
    }
    std::weak_ptr<VNCViewController> weak = self();
    auto handle = [weak, size, realSize, event] {
        auto s = weak.lock();
        if (!s || s->m_isLocalShareScreen) return;
        switch (event) {
        case 1:
            if (!s->m_isStartVnc) return;  // a viewer no longer wanted
            s->m_screenSharing = true;
            s->m_retryDelayMs = kFirstRetryMs;
            s->cancelRestart();  // the viewer shows: a restart still waiting would tear it down
            s->hideBusyOverlay();
            break;
        case 5:
            break;  // a size report
        default:
            // Wanted and allowed: another attempt after a delay that grows while failures repeat.
            if (s->m_isCanReconnect && s->m_isStartVnc) s->scheduleRestart();
            break;
        }
        (void)size;
        (void)realSize;
    };
    if (DispatchQueue::main().isCurrent())
        handle();
    else
        DispatchQueue::main().async(handle);
}

void VNCViewController::resetVncCfg(UIView* target) {
    VNCViewConfigObj config;
    if (m_vncViewMPAdaptor->getConfig(&config) == 0) return;
    config.rcView = CGRectZero;
    config.hWndParent = target;
    m_vncViewMPAdaptor->setConfig(&config);
}

void VNCViewController::onUserVNCAudioStateWithDwStateUserID(uint64_t userID, uint8_t bAudioShareID) {
    loadViewIfNeeded();
    if (bAudioShareID != 0) m_audioUserID = userID;
    m_vncViewMPAdaptor->setUserAudioState(static_cast<int64_t>(userID), bAudioShareID);
}

// ---- host ----

VncHostAdaptor* VNCViewController::vncHostAdaptor() {
    if (!m_vncHostAdaptor) {
        m_vncHostAdaptor = std::make_unique<VncHostAdaptor>();
        m_vncHostAdaptor->setDelegate(std::weak_ptr<VncHostDelegate>(self()));
    }
    return m_vncHostAdaptor.get();
}

void VNCViewController::userVNCState(uint8_t state) {
    loadViewIfNeeded();
    if (state == 2) {
        shareScreeningView()->setHidden(false);
        view()->bringSubviewToFront(m_shareScreeningView.get());
        m_noVideoView->setHidden(true);
        m_contentView->setHidden(true);
        startVncHost();
    } else {
        if (m_shareScreeningView) m_shareScreeningView->setHidden(true);
        m_noVideoView->setHidden(false);
        m_contentView->setHidden(false);
        stopVncHost();
    }
}

void VNCViewController::startVncHost() {
    if (m_isLocalShareScreen || m_hostStarting) return;  // one host, one request
    m_hostStarting = true;
    const uint64_t request = ++m_hostRequest;
    std::weak_ptr<VNCViewController> weak = self();
    RolePermissionManager::shared().sharedWithLayoutRights(
        1, 4, static_cast<int32_t>(LocalUserID()), 0,
        [weak, request](bool success, const std::shared_ptr<OperateRightsDataObj>&) {
            auto s = weak.lock();
            // A grant that comes after the sharing was stopped again starts nothing.
            if (!s || request != s->m_hostRequest) return;
            s->m_hostStarting = false;
            if (success) s->startVncHostImp();
        });
}

void VNCViewController::startVncHostImp() {
    if (m_isLocalShareScreen) return;
    m_isLocalShareScreen = true;
    const auto room = MeetingRoomService::current();
    const bool landscape = room && room->isLandscape();
    auto config = std::make_shared<VncHostConfigObj>();
    config->nShareMode = 4;
    config->rcShare = zmvnc::AppExtentionTool::vncViewFrame(landscape ? 90 : 0);
    config->dwSharedProcessID = 0;
    config->hSharedWnd = nullptr;
    config->bAcceptKeyboardEvent = config->bAcceptPointerEvent = config->bAcceptClipboard = true;
    config->bSendClipboard = config->bDisableLocalInputs = config->bRemoveWallpaper = false;
    config->bRemovePattern = config->bDisableEffects = false;
    config->bUseCaptureBlt = config->bUseCopyRect = config->bPollConsoleWindows = true;
    config->bSupportsLocalCursor = config->bSupportsDesktopResize = true;
    config->bUseMirrorDriver = false;
    config->nQualityBias = 0;
    ZMLogInfo("startVncHost rcShare width = %f, height = %f", config->rcShare.size.width, config->rcShare.size.height);
    VncHostAdaptor* host = vncHostAdaptor();
    OnLinkQueue([this, host, config] {
        m_vncHostConfig = config;
        host->startVncHost(config.get());
        host->setConfig(config.get());
    });
    dwVncHostUserId = LocalUserID();
    if (room)
        if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->UserVNCState(dwVncHostUserId, 2);
}

void VNCViewController::stopVncHost() {
    ++m_hostRequest;
    m_hostStarting = false;
    // Only a host this screen started has work on the link's queue.
    if (m_isLocalShareScreen && m_vncHostAdaptor) {
        VncHostAdaptor* host = m_vncHostAdaptor.get();
        OnLinkQueue([this, host] {
            host->stopVncHost();
            m_vncHostConfig.reset();
        });
    }
    m_isLocalShareScreen = false;
    if (const auto room = MeetingRoomService::current())
        if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->UserVNCState(LocalUserID(), 0);
}

int VNCViewController::currentAngle() {
    int angle = 0;
    OnLinkQueue([&] { angle = m_currentAngle; });
    return angle;
}

std::shared_ptr<VncHostConfigObj> VNCViewController::vncHostConfig() {
    std::shared_ptr<VncHostConfigObj> copy;
    OnLinkQueue([&] {
        if (m_vncHostConfig) copy = std::make_shared<VncHostConfigObj>(*m_vncHostConfig);
    });
    return copy;
}

void VNCViewController::writeRawH264(const std::vector<uint8_t>& frame, int rotationAngle) {
    if (!IsRightAngle(rotationAngle)) {
        ZMLogInfo("writeRawH264: a frame at angle %d dropped", rotationAngle);
        return;
    }
    if (frame.empty()) return;
    OnLinkQueue([&] {
        // Without a running host there is no configuration to turn, and the adaptor drops the frame.
        if (!m_vncHostConfig || !m_vncHostAdaptor) return;
        if (rotationAngle != m_currentAngle) {
            m_currentAngle = rotationAngle;
            m_vncHostConfig->rcShare = zmvnc::AppExtentionTool::vncViewFrame(rotationAngle);
            ZMLogInfo("writeRawH264 rcShare width = %f, height = %f", m_vncHostConfig->rcShare.size.width,
                      m_vncHostConfig->rcShare.size.height);
            m_vncHostAdaptor->setConfig(m_vncHostConfig.get());
        }
        m_vncHostAdaptor->writeRawH264(frame.data(), static_cast<uint32_t>(frame.size()));
    });
}

void VNCViewController::dynamicallyControlFrameRate(uint64_t frameRate, int64_t qp) {
    ZMLogInfo("dynamicallyControlFrameRate = %llu, qp = %lli", static_cast<unsigned long long>(frameRate),
              static_cast<long long>(qp));
    // The host's thread must not wait for the link's queue: a host stop runs there and waits for
    // this thread. The latest request is kept and sent from a worker; one sending at a time.
    const std::shared_ptr<RateMailbox> box = m_rateMailbox;
    {
        std::lock_guard<std::mutex> hold(box->lock);
        box->latest = std::make_pair(frameRate, qp);
        if (box->sending) return;  // the worker under way sends it
        box->sending = true;
    }
    DispatchQueue::global().async([box] {
        for (;;) {
            std::pair<uint64_t, int64_t> request;
            {
                std::lock_guard<std::mutex> hold(box->lock);
                if (!box->latest) {
                    box->sending = false;
                    return;
                }
                request = *box->latest;
                box->latest.reset();
            }
            zmvnc::VncClientSocketManager::instance()->updateFrameRate(request.first, request.second);
        }
    });
}
