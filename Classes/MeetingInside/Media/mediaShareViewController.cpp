#include "Classes/MeetingInside/Media/mediaShareViewController.h"

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/quartz/Image.h"

using namespace zmplatform;

namespace {

constexpr const char* kDefaultImage = "mediaDefault";
constexpr const char* kPureAudioImage = "mediaPureAudio";

bool SameShare(const MediaShareInfo& a, uint64_t user, uint8_t audio, uint8_t video, uint8_t state) {
    return a.nShareUserID == user && a.bAudioShareID == audio && a.bVideoShareID == video &&
           a.bMediaShareState == state;
}

bool IsIdle(const MediaShareInfo& a) { return SameShare(a, 0, 0, 0, 0); }

bool AppActive() { return AppDelegateFlags::shared()->isAppActived; }

bool ReceiveAllowed() { return ZMNetworking::shareInstance()->networkSettingReceive.get(); }

}  // namespace

std::shared_ptr<mediaShareViewController> mediaShareViewController::create() {
    auto screen = make<mediaShareViewController>();
    screen->loadViewIfNeeded();
    return screen;
}

mediaShareViewController::mediaShareViewController() {
    m_mediaAdaptor = mediaShareAdaptor::make();
    m_contentScrollview = std::make_shared<UIScrollView>();
    m_contentScrollview->setAccessibilityIdentifier("mediaContentScrollview");
    m_mediaSharingView = std::make_shared<UIView>();
    m_mediaSharingView->setAccessibilityIdentifier("mediaSharingView");
    clearLastMediaInfo();
    m_noVideoView = std::make_shared<UIImageView>();
    m_noVideoView->setAccessibilityIdentifier("mediaNoVideoView");
    setPlaceholderImage(kDefaultImage);
    m_appActive.sendNext(AppActive());
}

mediaShareViewController::~mediaShareViewController() {
    isOnMedia = false;
    m_mediaAdaptor->stopMediaShare();
    clearLastMediaInfo();
    m_mediaAdaptor->stopVideoShare();
    m_mediaAdaptor->setGetDataBlock(nullptr);
    m_timeOutTimer.cancel();
    m_dispose.dispose();
    if (m_hud) m_hud->removeFromSuperview();
    ZMLogDebug("delloc mediaShareViewController");
}

std::shared_ptr<mediaShareViewController> mediaShareViewController::self() {
    return std::static_pointer_cast<mediaShareViewController>(ref());
}

void mediaShareViewController::clearLastMediaInfo() {
    m_lastMediaInfo = MediaShareInfo{};
    m_lastMediaInfo.hWndParent = m_mediaSharingView.get();
}

void mediaShareViewController::setPlaceholderImage(const std::string& name) {
    m_noVideoImageName = name;
    m_noVideoView->setImage(UIImage::imageNamed(name));
}

// ---- views ----

void mediaShareViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    isOnMedia = false;
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());

    // Pinned to the four edges (by its autoresizing mask: the scroll view's offset then moves
    // nothing that constraints hold).
    m_contentScrollview->setFrame(root->bounds());
    m_contentScrollview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_contentScrollview);
    m_contentScrollview->setShowsHorizontalScrollIndicator(false);
    m_contentScrollview->setShowsVerticalScrollIndicator(false);
    m_contentScrollview->setMinimumZoomScale(kMinZoom);
    m_contentScrollview->setMaximumZoomScale(kMaxZoom);
    m_contentScrollview->setBouncesZoom(true);
    m_contentScrollview->setDelegate(self());
    m_contentScrollview->setUserInteractionEnabled(false);
    // The render view fills the scroll view's content at zoom 1 (laid out by frame: the zoom
    // scales it through its transform).
    m_contentScrollview->addSubview(m_mediaSharingView);
    m_mediaSharingView->setFrame(CGRect{{0, 0}, root->bounds().size});

    std::weak_ptr<mediaShareViewController> weak = self();
    rx::Signal<bool> active = m_appActive.signal();
    if (AppDelegateState* app = AppDelegateState::shared()) active = app->signalActive().signal();
    m_dispose = DataAreaService::instance()->signalReceiveData(active).subscribe([weak](const int& allowed) {
        if (auto s = weak.lock()) s->onReceiveData(allowed != 0);
    });

    m_noVideoView->setBackgroundColor(root->backgroundColor());
    m_noVideoView->setContentMode(UIViewContentMode::Center);
    m_noVideoView->setClipsToBounds(true);
    m_mediaAdaptor->setGetDataBlock([weak] {
        auto s = weak.lock();
        if (!s) return;
        s->hideHud();
        s->m_contentScrollview->setUserInteractionEnabled(true);
        s->m_noVideoView->removeFromSuperview();
    });
}

void mediaShareViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGSize size = m_contentScrollview->bounds().size;
    if (m_contentScrollview->zoomScale() == 1.0) {
        m_mediaSharingView->setFrame(CGRect{{0, 0}, size});
        m_contentScrollview->setContentSize(size);
    }
    m_contentScrollview->setContentOffset(CGPoint{0, 0});
    m_contentScrollview->setContentInset(UIEdgeInsets{});
}

UIView* mediaShareViewController::viewForZoomingInScrollView(UIScrollView&) { return m_mediaSharingView.get(); }

void mediaShareViewController::scrollViewDidZoom(UIScrollView& s) {
    if (s.zoomScale() > 1) {
        const CGSize content = s.contentSize();
        m_mediaSharingView->setCenter(CGPoint{content.width / 2, content.height / 2});
    } else {
        // The middle of the screen, in the scroll view's content (which the screen's bounds
        // cover), wherever the data area placed the screen.
        const CGRect b = view()->bounds();
        m_mediaSharingView->setCenter(CGPoint{b.size.width / 2, b.size.height / 2});
    }
}

// ---- receiving ----

void mediaShareViewController::showPlaceholder() {
    m_contentScrollview->setUserInteractionEnabled(false);
    m_mediaSharingView->addSubview(m_noVideoView);
    m_noVideoView->setFrame(m_mediaSharingView->bounds());
    m_noVideoView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void mediaShareViewController::onReceiveData(bool allowed) {
    if (allowed) {
        if (isOnMedia) return;
        isOnMedia = m_mediaAdaptor->startVideoShare() == 0;
        refresh();
    } else {
        showPlaceholder();
        isOnMedia = false;
        m_mediaAdaptor->stopVideoShare();
        hideHud();
    }
}

void mediaShareViewController::hideHud() {
    std::weak_ptr<ProgressHUD> hud = m_hud;
    DispatchQueue::main().async([hud] {
        if (auto h = hud.lock()) h->hideAnimated(true);
    });
}

void mediaShareViewController::refresh() {
    if (!m_mediaAdaptor->isGetMediaData()) showPlaceholder();
    if (!isOnMedia || m_lastMediaInfo.bVideoShareID == 0) return;

    UIView* root = view();
    if (m_hud) m_hud->removeFromSuperview();
    m_hud = std::make_shared<ProgressHUD>(root->bounds());
    m_hud->label()->setText(ZMCommonString::getCommonStringByKey("mediasharing"));
    m_hud->setRemoveFromSuperViewOnHide(true);
    root->addSubview(m_hud);
    root->bringSubviewToFront(m_hud.get());
    m_hud->showAnimated(true);

    // The time-out of this overlay: a newer refresh replaces the marker, and so the time-out.
    m_timeOutTimer.cancel();
    m_timeOutOperation = std::make_shared<int>(0);
    std::weak_ptr<int> operation = m_timeOutOperation;
    std::weak_ptr<mediaShareViewController> weak = self();
    m_timeOutTimer = DispatchQueue::main().after(kBusyTimeoutMs, [operation, weak] {
        auto s = weak.lock();
        if (!s || !operation.lock() || s->m_timeOutOperation != operation.lock()) return;
        if (s->isOnMedia) s->hideHud();
    });
}

void mediaShareViewController::OnUserMediaShareWithDwStateUserID(int64_t userID, uint8_t bAudioShareID,
                                                                 uint8_t bVideoShareID, uint8_t bMediaShareState) {
    loadViewIfNeeded();
    const uint64_t user = userID < 0 ? 0 : uint64_t(userID);
    if (SameShare(m_lastMediaInfo, user, bAudioShareID, bVideoShareID, bMediaShareState)) return;
    const bool ended = bAudioShareID == 0 && bVideoShareID == 0 && bMediaShareState == 0;
    if (user == 0 && !ended) {
        ZMLogInfo("a media-share state without a sharer was ignored");
        return;
    }
    m_isStart = IsIdle(m_lastMediaInfo);

    if (user != 0) {
        const std::string image = (bAudioShareID != 0 && bVideoShareID == 0) ? kPureAudioImage : kDefaultImage;
        std::weak_ptr<mediaShareViewController> weak = self();
        DispatchQueue::main().async([weak, image] {
            if (auto s = weak.lock()) s->setPlaceholderImage(image);
        });
    }

    m_lastMediaInfo.nShareUserID = user;
    m_lastMediaInfo.bAudioShareID = bAudioShareID;
    m_lastMediaInfo.bVideoShareID = bVideoShareID;
    m_lastMediaInfo.bMediaShareState = bMediaShareState;
    m_lastMediaInfo.hWndParent = m_mediaSharingView.get();

    const int64_t result = m_mediaAdaptor->OnMediaShareInfo(m_lastMediaInfo, m_isStart);
    isOnMedia = result == 0 && AppActive() && ReceiveAllowed();

    if (ended) clearLastMediaInfo();

    const bool hasAudio = m_mediaAdaptor->int_AudioSourceID() != 0;
    const bool hasRender = m_mediaAdaptor->nVideoRenderID() != 0;
    if (m_isStart || !(hasAudio && hasRender)) refresh();

    if (bMediaShareState == 1 && !m_isStart && (hasAudio || hasRender))
        ZMAppHUD::showHUDAddTo(view(), ZMCommonString::getCommonStringByKey("pauseScreenShare"));

    if (!isOnMedia) {
        showPlaceholder();
        m_mediaAdaptor->stopVideoShare();
        // Nothing is received: an overlay of an earlier state would otherwise stay for good
        // (its time-out hides it only while receiving).
        hideHud();
    }
}

void mediaShareViewController::stopMediaShare() {
    isOnMedia = false;
    m_mediaAdaptor->stopMediaShare();
    clearLastMediaInfo();
    hideHud();
}

void mediaShareViewController::stopVideoShare() {
    isOnMedia = false;
    m_mediaAdaptor->stopVideoShare();
}

// ---- zoom ----

void mediaShareViewController::saveCurrentZoom() {
    if (m_needResetZoom) return;
    m_lastZoom = m_contentScrollview->zoomScale();
    m_lastOffset = m_contentScrollview->contentOffset();
    m_needResetZoom = true;
    m_contentScrollview->setZoomScale(1.0);
}

void mediaShareViewController::resetZoom() {
    if (!m_needResetZoom) return;
    m_contentScrollview->setZoomScale(m_lastZoom, false);
    std::weak_ptr<mediaShareViewController> weak = self();
    DispatchQueue::main().after(kOffsetRestoreDelayMs, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->m_contentScrollview->setContentOffset(s->m_lastOffset, false);
        s->m_needResetZoom = false;
    });
}
