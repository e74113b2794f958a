// The view model of the home page: the signed-in user's scheduled meetings of the next seven
// days, loaded page by page (50 a page, pages from 1) from the meeting-management web service
// and grouped by day, plus the join command of its base (ZMMeetingListModel) and a command
// that opens the join-by-room-number screen.
//
// A load (loadAllScheduleMeetingCommand) asks for page pageCount: page 1 starts
// allScheduleMeetingList over; a page that arrives is appended (an empty page sets
// isLoadInWeekSchedulMeetingAll, a short one does not), the day sections are built anew from
// the whole list, "kScheduleMeetingReload" is posted and the load completes. A failed page (an
// answer whose code is not 1, or the web bridge's time-out) fails the load with an error of
// "MeetingFrontErrorDomain" / 687 and posts "kScheduleMeetingReload" too; the lists keep what
// they had. No network fails at once with "noInternetTip" and sends nothing. A failed load's
// error goes to errors() and then ends any load still in flight (cancelLoadScheduleMeetingSubject);
// a web answer that comes after its load was ended still updates the lists and posts.
// Each appearance of the screen refreshes the user's function switches and loads from page 1.
//
// The day grouping and headings are ZMScheduleDays' (RoomList/ZMSchedulMeetingModel.h), which
// the room list shares; dealWithReqeustData and dealwithDateStr are its names here.
//
// Main thread only: the web bridge answers there. No lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingFront/RoomList/ZMMeetingListModel.h"
#include "Classes/MeetingFront/RoomList/ZMSchedulMeetingModel.h"
#include "platform/foundation/Error.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class ZMHomePageViewModel : public ZMMeetingListModel {
public:
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;

    static constexpr const char* kReloadNotification = "kScheduleMeetingReload";
    static constexpr const char* kErrorDomain = "MeetingFrontErrorDomain";
    static constexpr int64_t kErrorCode = 687;
    static constexpr int32_t kRecentDays = 7;
    static constexpr int32_t kPageSize = 50;

    ~ZMHomePageViewModel() override;

    void initialize() override;
    void bindViewModel() override;

    const std::shared_ptr<UnitCommand>& loadAllScheduleMeetingCommand() const { return m_load; }
    const std::shared_ptr<UnitCommand>& go2JoinMeetingCommand() const { return m_go2Join; }
    zmplatform::rx::Subject<Unit>& cancelLoadScheduleMeetingSubject() { return *m_cancelLoad; }

    const ZMScheduleDays::Entries& allScheduleMeetingList() const { return m_all; }
    const ZMScheduleDays::Days& scheduleMeetingModelList() const { return m_days; }
    int64_t pageCount = 1;
    bool isLoadInWeekSchedulMeetingAll = false;
    int64_t reloadType = 0;  // the screen's: 1 pull-down reload, 2 next page

    // Sends the request of one page for the running load s.
    void loadAllScheduleMeetingWithPageCount(int64_t page, int64_t errorCount, const zmplatform::rx::Subscriber<Unit>& s);

    // An error of kErrorDomain / kErrorCode with message (the "NetworkFailedMsg" text when absent)
    // and the message type.
    static zmplatform::Error createErrorInfoWithMessage(const std::optional<std::string>& message, uint64_t boxType);
    static std::optional<ZMScheduleDays::Days> dealWithReqeustData(const ZMScheduleDays::Entries& entries) {
        return ZMScheduleDays::group(entries);
    }
    static std::string dealwithDateStr(const std::string& dateKey) { return ZMScheduleDays::label(dateKey); }

private:
    zmplatform::rx::Signal<Unit> Load();

    std::shared_ptr<UnitCommand> m_load, m_go2Join;
    std::unique_ptr<zmplatform::rx::Subject<Unit>> m_cancelLoad;
    ZMScheduleDays::Entries m_all;
    ZMScheduleDays::Days m_days;
    zmplatform::rx::CompositeDisposable m_watches;
};
