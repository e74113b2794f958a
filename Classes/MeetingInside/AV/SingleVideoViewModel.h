// One remote video tile's model: binds a participant's stream (user and media id) to a render of
// the remote render manager, asks the media processor to receive, pause or stop it, picks the
// render's display mode (3 fills and crops, 2 fits the whole picture) and turns taps into
// signals for the video area.
//
// Main thread only: the render's first-picture message reaches renderNotifyCallback there.
// Every operation on a tile without a user (or with user id 0) does nothing and calls nothing;
// pausing and display modes need a started receive (there is no render before it).
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/VideoRenderManagerAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Subject.h"

class SingleVideoViewModel : public std::enable_shared_from_this<SingleVideoViewModel> {
public:
    // isLargeView, user id, media id (both 0 without a user).
    using TapInfo = std::tuple<bool, uint64_t, uint64_t>;
    // user id, media id.
    using StreamInfo = std::pair<uint64_t, uint64_t>;
    static constexpr uint8_t kMediaTypeVideo = 2;
    static constexpr int32_t kDisplayModeFit = 2;
    static constexpr int32_t kDisplayModeFill = 3;

    static std::shared_ptr<SingleVideoViewModel> make();
    ~SingleVideoViewModel();

    const zmplatform::rx::Property<std::shared_ptr<BaseUser>> user{nullptr};
    const zmplatform::rx::Property<bool> isLargeView{false, zmplatform::rx::Publish::DistinctValues};
    uint64_t mediaID = 0;
    uint64_t renderID = 0;
    bool isFull = false;
    bool videoDidReceive() const { return m_videoDidReceive; }

    zmplatform::rx::Subject<bool> doubleTapGestureSignal;  // the payload is not read
    zmplatform::rx::Subject<bool> startLoadingSignal;
    zmplatform::rx::Subject<bool> stopLoadingSignal;
    // Set by the video area.
    std::shared_ptr<zmplatform::rx::Subject<TapInfo>> singleTapGestureSignal;
    std::shared_ptr<zmplatform::rx::Subject<StreamInfo>> singleViewFullScreenSignal;
    std::shared_ptr<zmplatform::rx::Subject<StreamInfo>> singleViewExitFullScreenSignal;

    // The user id of the tile's user, 0 without one.
    uint64_t userID() const;
    bool isLocalUser() const;

    void singleTapGesture();
    // view: what the render draws into.
    void startReceiveVideo(void* view);
    void pauseReceiveVideo(bool pause);
    void stopReceiveVideo();
    void setVideoDisplayModel();
    void renderNotifyCallback(const zmplatform::Value& message);

    VideoRenderManagerAdaptor& videoRenderManager() { return *m_renderManager; }

private:
    SingleVideoViewModel();
    void bindViewModel();
    int32_t displayMode() const;

    std::unique_ptr<VideoRenderManagerAdaptor> m_renderManager;
    bool m_videoDidReceive = false;
    zmplatform::rx::CompositeDisposable m_bindings;
};
