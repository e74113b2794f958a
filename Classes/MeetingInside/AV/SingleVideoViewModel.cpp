#include "Classes/MeetingInside/AV/SingleVideoViewModel.h"

#include "Adaptor/MeetingCoreAdaptor/MultiAVMPAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"

std::shared_ptr<SingleVideoViewModel> SingleVideoViewModel::make() {
    std::shared_ptr<SingleVideoViewModel> model(new SingleVideoViewModel());
    model->bindViewModel();
    return model;
}

SingleVideoViewModel::SingleVideoViewModel() : m_renderManager(std::make_unique<VideoRenderManagerAdaptor>()) {
    m_renderManager->setForRemoteRenderManager();
}

SingleVideoViewModel::~SingleVideoViewModel() {
    m_bindings.dispose();
    doubleTapGestureSignal.sendCompleted();
    startLoadingSignal.sendCompleted();
    stopLoadingSignal.sendCompleted();
}

void SingleVideoViewModel::bindViewModel() {
    std::weak_ptr<SingleVideoViewModel> weak = weak_from_this();
    m_bindings.add(doubleTapGestureSignal.signal().subscribe([weak](const bool&) {
        auto self = weak.lock();
        if (!self) return;
        const uint64_t id = self->userID();
        if (id == 0) return;
        const auto& target = self->isFull ? self->singleViewExitFullScreenSignal : self->singleViewFullScreenSignal;
        if (target) target->sendNext(StreamInfo{id, self->mediaID});
    }));
    // The current value comes first; only changes of it choose a new mode.
    m_bindings.add(isLargeView.signal().skip(1).subscribe([weak](const bool&) {
        if (auto self = weak.lock()) self->setVideoDisplayModel();
    }));
}

uint64_t SingleVideoViewModel::userID() const {
    auto u = user.get();
    auto info = u ? u->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

bool SingleVideoViewModel::isLocalUser() const {
    const uint64_t id = userID();
    if (id == 0) return false;
    auto local = UsersService::shareInstance().localUser();
    auto info = local ? local->userInfo() : nullptr;
    return info && info->dwUserID == id;
}

void SingleVideoViewModel::singleTapGesture() {
    if (!singleTapGestureSignal) return;
    singleTapGestureSignal->sendNext(TapInfo{isLargeView.get(), userID(), userID() ? mediaID : 0});
}

int32_t SingleVideoViewModel::displayMode() const {
    bool fill = isLargeView.get() || isFull;
    if (!fill) {
        if (auto room = MeetingRoomService::current())
            if (auto layout = room->layoutModel()) fill = layout->mainViewLayout.get() == 1;
    }
    return fill ? kDisplayModeFill : kDisplayModeFit;
}

void SingleVideoViewModel::setVideoDisplayModel() {
    // Without a receive there is no render to set.
    if (userID() == 0 || isLocalUser() || !m_videoDidReceive) return;
    m_renderManager->setDisplayMode(renderID, displayMode());
}

void SingleVideoViewModel::startReceiveVideo(void* view) {
    const uint64_t id = userID();
    if (id == 0) return;
    m_videoDidReceive = true;
    renderID = m_renderManager->addRender(view, weak_from_this(),
                                          VideoRenderManagerAdaptor::Action(&SingleVideoViewModel::renderNotifyCallback));
    // None while the room has no media processor (before its media start or after they end).
    if (auto avmp = MultiAVMPAdaptor::init()) avmp->startRecvMedia(uint32_t(id), kMediaTypeVideo, int32_t(mediaID), renderID);
    m_renderManager->setDisplayMode(renderID, displayMode());
    startLoadingSignal.sendNext(true);
}

void SingleVideoViewModel::pauseReceiveVideo(bool pause) {
    const uint64_t id = userID();
    if (id == 0 || !m_videoDidReceive) return;
    m_renderManager->pauseRender(renderID, pause);
    // None while the room has no media processor (before its media start or after they end).
    if (auto avmp = MultiAVMPAdaptor::init()) avmp->pauseRecvMedia(uint32_t(id), kMediaTypeVideo, int32_t(mediaID), pause);
}

void SingleVideoViewModel::stopReceiveVideo() {
    const uint64_t id = userID();
    m_videoDidReceive = false;
    if (id == 0) return;
    m_renderManager->removeRender(renderID);
    // None while the room has no media processor (before its media start or after they end).
    if (auto avmp = MultiAVMPAdaptor::init()) avmp->stopRecvMedia(uint32_t(id), kMediaTypeVideo, int32_t(mediaID));
}

void SingleVideoViewModel::renderNotifyCallback(const zmplatform::Value&) { stopLoadingSignal.sendNext(true); }
