// The video area's state: the remote videos on show, the one filling the area, whether the
// local camera tile is open, and the subjects over which tiles report taps. It decides what a
// single tap on a tile means (tool bar or swapping with the large video), trims the list to the
// room's number of broadcast videos, and builds the video blocks of the room layout.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/records/WndStateRecords.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

// One remote video: whose, and which of the user's streams.
struct UserMediaInfoObj {
    uint64_t userID = 0;
    uint64_t mediaID = 0;
    // The same video: both numbers equal.
    bool operator==(const UserMediaInfoObj&) const = default;
    bool isEqual(const UserMediaInfoObj* other) const { return other && *this == *other; }
};

class AVViewModel : public ZMViewModel {
public:
    using TapInfo = std::tuple<bool, uint64_t, uint64_t>;
    using StreamInfo = std::pair<uint64_t, uint64_t>;
    static constexpr int32_t kVideoBlockType = 6;

    void initialize() override;
    ~AVViewModel() override;

    std::vector<std::shared_ptr<UserMediaInfoObj>>& userMediaInfos() { return m_userMediaInfos; }
    std::shared_ptr<UserMediaInfoObj> fullUserMedia = std::make_shared<UserMediaInfoObj>();
    bool isSingleVideoFullScreen = false;
    bool isOpenLocalVideo = false;

    std::shared_ptr<zmplatform::rx::Subject<TapInfo>> singleTapGestureSignal;
    std::shared_ptr<zmplatform::rx::Subject<StreamInfo>> singleViewFullScreenSignal;
    std::shared_ptr<zmplatform::rx::Subject<StreamInfo>> singleViewExitFullScreenSignal;
    const std::shared_ptr<zmplatform::rx::Subject<StreamInfo>>& switchSmallAndLargeVideoSignal() const {
        return m_switchSmallAndLarge;
    }

    // Removes at most one non-presenter entry while the list is longer than the room allows.
    void deleteOverflowedVideo();
    // A block of the data id, user data and type; the position of the layout's block with the
    // same data id and user data, else the given one cut to a byte.
    std::shared_ptr<DataBlockObj> creatDataBlock(uint64_t dataID, uint64_t userData, int32_t dataType, int64_t pos);

private:
    void bindViewModel();
    void onSingleTap(const TapInfo& tap);

    std::vector<std::shared_ptr<UserMediaInfoObj>> m_userMediaInfos;
    std::shared_ptr<zmplatform::rx::Subject<StreamInfo>> m_switchSmallAndLarge;
    zmplatform::rx::Disposable m_tapSubscription;
};
