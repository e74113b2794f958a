// The meeting screen's layout in two forms. LocalLayoutModel is what this client's screens read
// and change (which area is the main view, which data block is active, which blocks exist, what
// is shown full screen); the room service converts it to and from the room's window state and
// observes five of its properties. LayoutModel and LayoutViewModel wrap a window state so that
// each of its five parts can be watched on its own: a received state is taken over part by
// part, and only the parts that differ report.
//
// Main thread only (the properties may be read anywhere; their subscribers run on the thread
// that assigns).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/MeetingInsideRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "platform/reactive/Signal.h"
#include "platform/reactive/Subject.h"

using DataBlockList = std::vector<std::shared_ptr<DataBlockObj>>;

class LocalLayoutModel {
public:
    template <class T>
    using Property = zmplatform::rx::Property<T>;

    // 0 video (the room's layout mode 3), 2 the data area as the main view, 1 four-way split.
    const Property<int64_t> mainViewLayout{0};
    // Non-zero: the video strip is hidden.
    const Property<int64_t> videoAreaDisply{0};
    // 1: the video strip shows one tile at a time; 0: three.
    const Property<int64_t> smallVideoShow{0};
    // The video blocks, as the room's split area lists them.
    const Property<DataBlockList> videoBlockList{DataBlockList{}};
    // The data blocks in tab order.
    const Property<DataBlockList> dataBlockList{DataBlockList{}};
    const Property<std::shared_ptr<DataBlockObj>> fullVideoBlockObj{nullptr};
    // style 0 and no ids: no full-screen mode.
    const Property<std::shared_ptr<FullAreaObj>> fullAreaObj{std::make_shared<FullAreaObj>()};
    const Property<std::shared_ptr<DataBlockObj>> dataActiveBlockObj{nullptr};
    // 1 whiteboard, 2 screen share, 4 media share, 5 vote, 6 video.
    const Property<int32_t> activeDataType{0};
    const Property<bool> isFullLocalVideo{false};
    // The active whiteboard, kept by the data area; stands for the whiteboard type.
    const Property<std::shared_ptr<DataBlockObj>> wbActiveBlockObj{nullptr};
};

// A window state whose parts report their changes (see LayoutViewModel).
class LayoutModel : public insideOnWndState {
public:
    LayoutModel();
    // Takes over the parts of source that differ from the own state's: screen id and layout
    // mode by value, then the full-screen area, tab area, split area and full-screen block by
    // their own comparison (the source's part object itself, not a copy). Equal parts are left
    // alone and do not report. A null source changes nothing.
    void copyFromState(const std::shared_ptr<RoomWndStateObj>& source);

private:
    friend class LayoutViewModel;
    // Publish the parts of `state` that copyFromState changed.
    zmplatform::rx::Property<int32_t> m_layoutMode;
    zmplatform::rx::Property<std::shared_ptr<FullAreaObj>> m_fullArea;
    zmplatform::rx::Property<std::shared_ptr<AreaDataObj>> m_tabArea;
    zmplatform::rx::Property<std::shared_ptr<AreaDataObj>> m_splitArea;
    zmplatform::rx::Property<std::shared_ptr<DataBlockObj>> m_fullDataBlock;
};

class LayoutViewModel {
public:
    LayoutViewModel();

    std::shared_ptr<LayoutModel> model() const { return m_model; }
    void setModel(std::shared_ptr<LayoutModel> model) { m_model = std::move(model); }

    // Each reports the part's current value to a new subscriber, then every change of it, for
    // the model made at creation.
    zmplatform::rx::Signal<int32_t> layoutModeSignal() const { return signalLayoutMode; }
    zmplatform::rx::Signal<std::shared_ptr<FullAreaObj>> fullAreaSignal() const { return signalFullArea; }
    zmplatform::rx::Signal<std::shared_ptr<AreaDataObj>> tabAreaSignal() const { return signalTabArea; }
    zmplatform::rx::Signal<std::shared_ptr<AreaDataObj>> splitAreaSignal() const { return signalSplitArea; }
    zmplatform::rx::Signal<std::shared_ptr<DataBlockObj>> fullDataBlockSignal() const { return signalFullDataBlock; }

    zmplatform::rx::Signal<int32_t> signalLayoutMode;
    zmplatform::rx::Signal<std::shared_ptr<FullAreaObj>> signalFullArea;
    zmplatform::rx::Signal<std::shared_ptr<AreaDataObj>> signalTabArea;
    zmplatform::rx::Signal<std::shared_ptr<AreaDataObj>> signalSplitArea;
    zmplatform::rx::Signal<std::shared_ptr<DataBlockObj>> signalFullDataBlock;

private:
    std::shared_ptr<LayoutModel> m_model;
};
