#include "Classes/MeetingFront/HomePage/ZMHomePageViewModel.h"

#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/router/URLRouter.h"

using namespace zmplatform;
using rx::Disposable;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

void PostReload() { NotificationCenter::defaultCenter().post(ZMHomePageViewModel::kReloadNotification); }

}  // namespace

ZMHomePageViewModel::~ZMHomePageViewModel() { m_watches.dispose(); }

void ZMHomePageViewModel::initialize() {
    ZMMeetingListModel::initialize();
    pageCount = 1;
    isLoadInWeekSchedulMeetingAll = false;
    m_all.clear();
    m_days.clear();
    m_cancelLoad = std::make_unique<rx::Subject<Unit>>();
    bindViewModel();
}

void ZMHomePageViewModel::bindViewModel() {
    ZMMeetingListModel::bindViewModel();
    if (m_load) return;
    std::weak_ptr<ZMHomePageViewModel> weak = std::static_pointer_cast<ZMHomePageViewModel>(shared_from_this());
    rx::Subject<Unit> cancelLoad = *m_cancelLoad;
    m_load = std::make_shared<UnitCommand>([weak, cancelLoad](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<Unit>::empty();
        return self->Load().takeUntil(cancelLoad.signal());
    });
    m_go2Join = std::make_shared<UnitCommand>([](const Unit&) {
        URLRouter::globalRoutes().routeURL("/push/KALDOJoinMeetingViewModel");
        return Signal<Unit>::empty();
    });

    m_watches.add(willAppearSignal().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return;
        MeetingFrontManager::instance().queryUserFunction([](uint32_t, std::shared_ptr<tagUserFunctionObj> functions) {
            MeetingFrontService::instance().myUserFunctionObj = std::move(functions);
        });
        self->pageCount = 1;
        self->m_load->execute(Unit());
    }));
    m_watches.add(joinMeetingCommand()->errors().subscribe([weak](const Error& e) {
        if (auto self = weak.lock()) self->errors().sendNext(e);
    }));
    m_watches.add(m_load->errors().subscribe([weak, cancelLoad](const Error& e) {
        if (auto self = weak.lock()) self->errors().sendNext(e);
        cancelLoad.sendNext(Unit());
    }));
}

Signal<Unit> ZMHomePageViewModel::Load() {
    std::weak_ptr<ZMHomePageViewModel> weak = std::static_pointer_cast<ZMHomePageViewModel>(shared_from_this());
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(ZMError::zm_defaultErrorWithDescription(ZMCommonString::getCommonStringByKey("noInternetTip"),
                                                                ZMError::kMessageBox));
            return Disposable();
        }
        if (self->pageCount == 1) self->m_all.clear();
        self->loadAllScheduleMeetingWithPageCount(self->pageCount, 0, s);
        MeetingFrontManager::instance().setTimeOutBlock([s] {
            s.sendError(createErrorInfoWithMessage(ZMCommonString::getCommonStringByKey("TimeOutHint"), ZMError::kMessageBox));
        });
        return Disposable();
    });
}

void ZMHomePageViewModel::loadAllScheduleMeetingWithPageCount(int64_t page, int64_t, const Subscriber<Unit>& s) {
    std::weak_ptr<ZMHomePageViewModel> weak = std::static_pointer_cast<ZMHomePageViewModel>(shared_from_this());
    const int32_t index = page < 1 ? 1 : (page > INT32_MAX ? INT32_MAX : static_cast<int32_t>(page));
    const int64_t task = MeetingFrontManager::instance().queryScheduleList(
        "", kRecentDays, index, kPageSize, [weak, s](uint32_t, std::shared_ptr<tagScheduleListObj> result) {
            auto self = weak.lock();
            if (!result || !result->rep || result->rep->nCode != 1) {
                std::optional<std::string> message;
                if (result && result->rep && !result->rep->strMessage.empty()) message = result->rep->strMessage;
                s.sendError(createErrorInfoWithMessage(message, ZMError::kMessageBox));
                if (self) PostReload();
                return;
            }
            if (!self) {
                s.sendCompleted();
                return;
            }
            if (result->scheduleList.empty()) self->isLoadInWeekSchedulMeetingAll = true;
            for (const auto& entry : result->scheduleList)
                if (entry) self->m_all.push_back(entry);
            self->m_days = dealWithReqeustData(self->m_all).value_or(ZMScheduleDays::Days());
            PostReload();
            s.sendCompleted();
        });
    // A request the bridge did not take gets neither an answer nor a time-out: the load ends
    // here instead of running for ever.
    if (task <= 0) s.sendError(createErrorInfoWithMessage(std::nullopt, ZMError::kMessageBox));
}

Error ZMHomePageViewModel::createErrorInfoWithMessage(const std::optional<std::string>& message, uint64_t boxType) {
    Value::Dict info;
    info[Error::kLocalizedDescriptionKey] =
        Value(message ? *message : ZMCommonString::getCommonStringByKey("NetworkFailedMsg"));
    info[ZMError::kMessageTypeKey] = Value(boxType);
    return Error(kErrorDomain, kErrorCode, std::move(info));
}
