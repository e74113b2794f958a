// The video area of the meeting: the meeting screen's child controller, its view filling the
// meeting screen's VideoSmallView. It keeps every tile (SingleVideoView) of the area in one
// ordered list, `videos`, and places them by the room's layout mode and the orientation in one of
// three hosts:
//   - video layout (mainViewLayout 0): the first tile fills `largeVideoView`, the others scroll in
//     the strip (`videoScrollView`) below it (portrait) or right of it (landscape);
//   - four-way split (1): `splitVideoView`, a two-by-two grid of W/2 x H/2 cells (W, H: the main
//     screen), filled up to four with empty tiles; a fifth tile goes right of the fourth;
//   - data layout (2): every tile in the strip.
// Empty tiles (no user) keep the places of the mode filled. arrangeVideoView is the one entry
// point that puts the list into the hosts; every change of the list or the mode ends with it.
//
// Membership and order: remote videos come and go with the room's video states (2 opened by the
// user, 8 opened by polling, anything else closed), the local preview with the local user's
// state; the main speaker keeps the first place and the local preview follows it; the room's
// video block list orders the tiles (updateVideoPosition) and is written from them (videoList).
// One video may fill the meeting screen (singleVideoFullScreen); the request of a double tap goes
// through the room layout's full-area block, so the room and this device agree on it.
//
// A tap on a tile goes to the view model: on the large tile or in the split grid it shows the
// meeting screen's tool bar, on a small tile in video layout it swaps that tile into the large
// place.
//
// Main thread only: every entry point is a view life-cycle call, a button action or a
// subscription delivered on the main thread; the handlers hold the controller weakly, do nothing
// once it is gone, and nothing once the user has left the room (isQuitMeetingRoom).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/AVViewModel.h"
#include "Classes/MeetingInside/AV/CustomScrollView.h"
#include "Classes/MeetingInside/AV/MyVideoView.h"
#include "Classes/MeetingInside/AV/SingleVideoView.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"

class AVViewController : public zmplatform::UIViewController {
public:
    static constexpr const char* kClassName = "AVViewController";
    using TileRef = std::shared_ptr<SingleVideoView>;

    AVViewController() = default;
    ~AVViewController() override;

    // ---- parts (made in viewDidLoad) ----
    std::shared_ptr<AVViewModel> viewModel;
    std::vector<TileRef> videos;
    std::shared_ptr<zmplatform::UIView> largeVideoView;
    std::shared_ptr<CustomScrollView> videoScrollView;
    std::shared_ptr<zmplatform::UIView> splitVideoView;
    std::shared_ptr<zmplatform::UIButton> hideButton;
    std::shared_ptr<zmplatform::UIButton> expandButton;
    bool isQuitMeetingRoom = false;
    // User id -> the last open state (2 or 8); only users whose video was last reported open.
    std::map<uint64_t, uint64_t> videoStateDict;
    // Polling position -> the record last applied there.
    std::map<uint64_t, std::shared_ptr<VideoPollingStateObj>> videoPollDict;

    // The local camera preview; made once (initializeLocalVideoArea), handed to the More page.
    std::shared_ptr<MyVideoView> myVideo() const { return m_myVideo; }
    void setMyVideo(std::shared_ptr<MyVideoView> view) { m_myVideo = std::move(view); }

    // ---- the meeting screen's calls ----
    // Stops the preview's capture (leaving the room).
    virtual void stopCapture();
    // The camera-off picture over the preview on (disable) or off (enable).
    virtual void disableVideo();
    virtual void enableVideo();
    bool isVideoDisabled() const { return m_videoDisabled; }
    bool isCapturing() const { return m_capturing; }

    // ---- life cycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // ---- views and arrangement ----
    void setupSubviews();
    void initializeVideoViews();
    void addDefaultVideoViews();
    void removeDefaultVideoViews();
    void updateSubviewConstraints();
    void expandOrContractVideoScrollView();
    void updateExpandButtomImage();
    virtual void arrangeVideoView();
    void arrangeSplitVieoView();
    void updateScrollViewData();
    // The tile is in the strip's visible window.
    bool isShowSingleVideo(const SingleVideoView* tile) const;

    // ---- events ----
    void bindViewModel();
    void singleVideoFullScreen(const TileRef& tile);
    void singleVideoExitFullScreen();
    void pauseReviceVideo();
    void onVideoState(uint64_t userID, uint64_t mediaID, uint64_t state);
    void onVideoPolling(const std::shared_ptr<VideoPollingStateObj>& poll);
    void onMainViewLayout(int64_t layout);
    void onFullVideoBlock(const std::shared_ptr<DataBlockObj>& block);
    void onLocalFullScreenRequest(uint64_t userID, uint64_t mediaID);
    void onSwitchSmallAndLarge(uint64_t userID, uint64_t mediaID);
    void onActive(bool active);

    // ---- membership and order ----
    void addRemoteVideoView(const UserMediaInfoObj& info);
    void addLocalVideo();
    void closeLocalVideo();
    void videoCloseScrollIndexChange(const UserMediaInfoObj& info);
    void localDisplay();
    void makeMainSpeakerVideoToFirst();
    DataBlockList videoList(bool skipHiddenLocal);
    void updateVideoPosition(const DataBlockList& blocks, bool isAddLocalMainSpeakVideo);
    void initializeLocalVideoArea();

    // The index of the first tile showing the video, -1 for none (a user id 0 names none).
    int64_t indexOfVideo(uint64_t userID, uint64_t mediaID) const;
    // The accessibility identifier of a video's tile: "video_<user id>_<media id>".
    static std::string tileIdentifier(uint64_t userID, uint64_t mediaID);

    // The strip's geometry from the main screen's size: thickness across the strip and the
    // collapsed (one-tile) length along it.
    static double portraitStripThickness();
    static double landscapeStripThickness();
    static double portraitCollapsedLength();
    static double landscapeCollapsedLength();

private:
    std::weak_ptr<AVViewController> weakSelf();
    TileRef makeTile(bool video);
    void takeFirstEmptyPlace(const TileRef& tile);
    void removeTile(const TileRef& tile);
    int64_t mainViewLayout() const;
    int64_t smallVideoShow() const;
    bool isLandscape() const;

    std::shared_ptr<MyVideoView> m_myVideo;
    bool m_videoDisabled = false;
    bool m_capturing = true;
    bool m_loaded = false;
    // What the strip's and the large view's constraints were last made for; a layout pass with
    // the same values leaves them (remaking them would ask for another pass).
    struct GeometryKey {
        int64_t layout = -1, small = -1;
        bool landscape = false;
        double w = 0, h = 0;
        bool operator==(const GeometryKey&) const = default;
    } m_geometry;
    zmplatform::rx::CompositeDisposable m_bindings;
};
