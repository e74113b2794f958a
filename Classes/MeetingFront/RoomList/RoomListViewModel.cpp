#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/Base/Alert/ZMAlertHelper.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/router/URLRouter.h"

using namespace zmplatform;
using rx::Disposable;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

std::function<void(const std::string&)>& ListEventSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::function<void(const std::shared_ptr<ZMContactCallViewModel>&)>& ContactCallDestroyer() {
    static std::function<void(const std::shared_ptr<ZMContactCallViewModel>&)> destroyer;
    return destroyer;
}

void PostListEvent(const std::string& name) {
    if (const auto& sink = ListEventSink()) sink(name);
    else analytics::QPLAgent::postEvent(name);
}

void PostNote(const char* name) { NotificationCenter::defaultCenter().post(name); }

std::string RoomListText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

Error NoInternetError() { return ZMError::zm_defaultErrorWithDescription(RoomListText("noInternetTip"), ZMError::kMessageBox); }

// The web requests take 32-bit room numbers: a room outside them is not asked about (cutting it
// would name another room).
bool WebRoomId(int64_t roomId, int32_t* out) {
    if (roomId < 0 || roomId > INT32_MAX) return false;
    *out = static_cast<int32_t>(roomId);
    return true;
}

MeetingFrontManager& WebBridge() { return MeetingFrontManager::instance(); }
MeetingFrontService& FrontService() { return MeetingFrontService::instance(); }

}  // namespace

void RoomListViewModel::setEventSink(std::function<void(const std::string&)> sink) { ListEventSink() = std::move(sink); }

void RoomListViewModel::setContactCallDestroyer(
    std::function<void(const std::shared_ptr<ZMContactCallViewModel>&)> destroyer) {
    ContactCallDestroyer() = std::move(destroyer);
}

RoomListViewModel::~RoomListViewModel() { m_watches.dispose(); }

void RoomListViewModel::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has("RoomListViewModel")) classes.add<RoomListViewModel>("RoomListViewModel");
}

std::weak_ptr<RoomListViewModel> RoomListViewModel::Weak() {
    return std::static_pointer_cast<RoomListViewModel>(shared_from_this());
}

void RoomListViewModel::initialize() {
    ZMMeetingListModel::initialize();
    SetDataSource(Items());
    m_canJoin.clear();
    m_myCreate.clear();
    joinRoomCount = kPageStep;
    createRoomCount = kPageStep;
    roomType = 0;
    reloadType = 0;
    isReloadAll = true;
    m_searchText.set(std::string());
    m_searchBarState.set(0);
    isEditMeetingRoom = false;
    m_shareUrl.set(std::string());
    userLevel = 0;
    isRelogin = false;
    pageCount = 1;
    isLoadSchedulMeetingAll = false;
    m_allSchedules.clear();
    m_scheduleDays.clear();
    m_cancelSchedule = std::make_unique<rx::Subject<Unit>>();
    m_instant.clear();
    instantConferencegCount = 0;
    isLoadInstantMeetingAll = false;
    AppDelegateFlags::shared()->isLogOut = false;
    bindViewModel();
}

void RoomListViewModel::bindViewModel() {
    // 1. The join commands.
    ZMMeetingListModel::bindViewModel();
    if (m_loadRooms) return;
    std::weak_ptr<RoomListViewModel> weak = Weak();

    // 2. The search text filters the rooms of the current kind.
    m_watches.add(m_searchText.signal().subscribe([weak](const std::string& text) {
        auto self = weak.lock();
        if (!self) return;
        const Items list = self->ListOfKind();
        if (text.empty()) self->SetDataSource(list);
        else self->filterRoomList(list);
    }));
    // 3. Each appearance refreshes the user's function switches.
    m_watches.add(willAppearSignal().signal().subscribe([](const Unit&) {
        WebBridge().queryUserFunction([](uint32_t, std::shared_ptr<tagUserFunctionObj> functions) {
            FrontService().myUserFunctionObj = std::move(functions);
        });
    }));
    // 4.
    m_go2Join = std::make_shared<UnitCommand>([](const Unit&) {
        URLRouter::globalRoutes().routeURL("/push/KALDOJoinMeetingViewModel");
        return Signal<Unit>::empty();
    });
    // 5. The search bar's state goes to analytics.
    m_watches.add(m_searchBarState.signal().subscribe([](const int64_t& state) {
        if (state == 1) PostListEvent("meeting_search_ok");
        else if (state == 0) PostListEvent("meeting_search");
    }));
    // 6. The appearance load.
    m_watches.add(willAppearSignal().signal().subscribe([weak](const Unit&) {
        if (auto self = weak.lock()) self->AppearanceLoad();
    }));
    // 7.
    m_loadRooms = std::make_shared<UnitCommand>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->loadRoomList() : Signal<Unit>::empty();
    });
    // 8. A failed join leaves the run state as before it.
    m_watches.add(joinMeetingCommand()->errors().subscribe([](const Error&) {
        if (auto info = FrontService().currentInfo()) info->meetingStep = ZMLoginServerInfo::kStepLoggedIn;
        FrontService().loginInfoDidChange();
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(kWayNone);
        ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);
    }));
    // 9.
    m_share = std::make_shared<ValueCommand>([weak](const Value& index) {
        auto self = weak.lock();
        return self ? self->Share(index) : Signal<Unit>::empty();
    });
    m_editor = std::make_shared<TextCommand>([weak](const std::string& transfer) {
        auto self = weak.lock();
        return self ? self->Editor(transfer) : Signal<Unit>::empty();
    });
    m_delete = std::make_shared<ValueCommand>([weak](const Value& index) {
        auto self = weak.lock();
        return self ? self->Delete(index) : Signal<Unit>::empty();
    });
    // 10. The errors the screen shows, and the busy overlay of a share.
    auto forward = [weak](const Error& e) {
        if (auto self = weak.lock()) self->errors().sendNext(e);
    };
    m_watches.add(m_delete->errors().subscribe(forward));
    m_watches.add(joinMeetingCommand()->errors().subscribe(forward));
    m_watches.add(m_loadRooms->errors().subscribe(forward));
    m_watches.add(m_share->errors().subscribe(forward));
    m_watches.add(m_editor->errors().subscribe(forward));
    m_watches.add(m_share->executing().subscribe([weak](const bool& busy) {
        if (auto self = weak.lock()) self->executing().sendNext(busy);
    }));
    // 11.
    m_go2Setting = std::make_shared<UnitCommand>([](const Unit&) {
        URLRouter::globalRoutes().routeURL("/push/SettingsViewModel");
        return Signal<Unit>::empty();
    });
    m_loginOut = std::make_shared<ValueCommand>([weak](const Value& input) {
        auto self = weak.lock();
        return self ? self->LoginOut(input) : Signal<Unit>::empty();
    });
    rx::Subject<Unit> cancelSchedule = *m_cancelSchedule;
    m_loadSchedule = std::make_shared<UnitCommand>([weak, cancelSchedule](const Unit&) {
        auto self = weak.lock();
        return self ? self->LoadSchedulePage().takeUntil(cancelSchedule.signal()) : Signal<Unit>::empty();
    });
    // 12. Each appearance loads the instant meetings too.
    m_watches.add(willAppearSignal().signal().subscribe([weak](const Unit&) {
        if (auto self = weak.lock())
            if (self->m_loadInstant) self->m_loadInstant->execute(Unit());
    }));
    // 13.
    m_loadInstant = std::make_shared<UnitCommand>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->LoadInstant() : Signal<Unit>::empty();
    });
    // 14. A failed scheduled page is shown and ends any page still loading.
    m_watches.add(m_loadSchedule->errors().subscribe([weak, cancelSchedule](const Error& e) {
        if (auto self = weak.lock()) self->errors().sendNext(e);
        cancelSchedule.sendNext(Unit());
    }));
}

// ---- the rooms ----

const RoomListViewModel::Items& RoomListViewModel::dataSource() const { return m_items; }

void RoomListViewModel::setRoomsForTesting(Items items) {
    ListOfKind() = items;
    SetDataSource(std::move(items));
}

void RoomListViewModel::SetDataSource(Items items) {
    m_items = std::move(items);
    m_dataSource.set(m_items);
}

void RoomListViewModel::AppearanceLoad() {
    if (!isRelogin) {
        setIsLoading(true);
        m_loadRooms->execute(Unit());
    }
    if (FrontService().bPublicLogin()) {
        std::weak_ptr<RoomListViewModel> weak = Weak();
        WebBridge().queryUserRight([weak](uint32_t, std::shared_ptr<tagUserLevelObj> result) {
            auto self = weak.lock();
            if (!self || !result || !result->rep || result->rep->nCode != 1) return;
            self->userLevel = result->userLevel;
            UsersService::shareInstance().setLastUserLevel(result->userLevel);
        });
        DispatchQueue::global(QoS::Background).async([] {
            WebBridge().queryUserInfo([](uint32_t, std::shared_ptr<tagUserInfoObj> info) {
                if (info) UserDefaults::standard().set(kLastLoginUserIDKey, Value(std::to_string(info->userId)));
            });
        });
    }
    pageCount = 1;
    m_loadSchedule->execute(Unit());
    // Refused while the first load runs; the only load while relogin is pending.
    m_loadRooms->execute(Unit());
}

Signal<Unit> RoomListViewModel::loadRoomList() {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    Signal<Unit> load = Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        const bool joinable = self->roomType == 0;
        const int64_t type = self->reloadType;
        const int32_t last = joinable ? self->joinRoomCount : self->createRoomCount;
        const int64_t asked = static_cast<int64_t>(last) + (type == 1 ? 0 : kPageStep);
        const int32_t size = static_cast<int32_t>(std::clamp<int64_t>(asked, 0, INT32_MAX));
        auto answered = std::make_shared<bool>(false);
        // The rooms of the kind asked for, shown again as they were.
        auto showLast = [weak, joinable] {
            if (auto self = weak.lock()) self->SetDataSource(joinable ? self->m_canJoin : self->m_myCreate);
        };
        auto back = [weak, s, joinable, type, answered, showLast](uint32_t code, std::shared_ptr<tagRoomListObj> result) {
            *answered = true;
            auto self = weak.lock();
            if (!self) {
                s.sendCompleted();
                return;
            }
            if (!FrontService().bPublicLogin() && type == 2 && result && result->roomList.size() >= kPrivateNextPageCap) {
                s.sendNext(Unit());
                s.sendCompleted();
                return;
            }
            if (code == 10000) {
                showLast();
                s.sendCompleted();
                return;
            }
            if (!result || !result->rep || result->rep->nCode != 1) {
                s.sendCompleted();
                return;
            }
            Items items = makeItems(result->roomList, self->m_editor);
            int32_t& count = joinable ? self->joinRoomCount : self->createRoomCount;
            const int32_t now = static_cast<int32_t>(std::min<size_t>(items.size(), INT32_MAX));
            if (type == 2) self->isReloadAll = static_cast<int64_t>(now) - count != kPageStep;
            (joinable ? self->m_canJoin : self->m_myCreate) = items;
            count = now;
            if (!self->searchText().empty()) self->filterRoomList(items);
            else self->SetDataSource(std::move(items));
            if (!self->m_items.empty()) self->autoStartupMeetingRoom();
            s.sendCompleted();
        };
        const int64_t task = joinable ? WebBridge().queryAllMeetingRoomWithCount(size, back)
                                      : WebBridge().queryAllManagerMeetingRoomWithCount(size, back);
        if (task <= 0) {
            // Not sent (nothing will answer or time out): the last rooms stay.
            if (!*answered) {
                showLast();
                s.sendCompleted();
            }
            return Disposable();
        }
        WebBridge().setTimeOutBlock([s, showLast] {
            showLast();
            s.sendCompleted();
        });
        return Disposable();
    });
    return load.takeUntil(m_loginOut->executionSignals());
}

RoomListViewModel::Items RoomListViewModel::makeItems(const std::vector<std::shared_ptr<TagRoomInfoObj>>& answer,
                                                      const std::shared_ptr<TextCommand>& editor) {
    std::vector<std::shared_ptr<TagRoomInfoObj>> rooms;
    rooms.reserve(answer.size());
    for (const auto& room : answer)
        if (room) rooms.push_back(room);
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const auto& a, const auto& b) { return a->curUserCount > b->curUserCount; });
    Items items;
    items.reserve(rooms.size());
    const RoomListInfoViewModel::Texts texts = RoomListInfoViewModel::Texts::current();
    for (auto& room : rooms) {
        auto item = make<RoomListInfoViewModel>(std::move(room), texts);
        item->setEditorMeetingCommand(editor);
        items.push_back(std::move(item));
    }
    return items;
}

void RoomListViewModel::filterRoomList(const Items& list) {
    const std::string text = searchText();
    if (text.empty()) return;
    const std::string folded = foldForSearch(text);
    Items kept;
    for (const auto& item : list)
        if (item && item->searchKey().find(folded) != std::string::npos) kept.push_back(item);
    SetDataSource(std::move(kept));
}

std::string RoomListViewModel::foldForSearch(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* const nfd = icu::Normalizer2::getNFDInstance(status);
    if (!nfd) status = U_INTERNAL_PROGRAM_ERROR;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    bare.toUTF8String(out);
    return out;
}

bool RoomListViewModel::nameContains(const std::string& name, const std::string& text) {
    return foldForSearch(name).find(foldForSearch(text)) != std::string::npos;
}

void RoomListViewModel::autoStartupMeetingRoom() {
    auto info = FrontService().currentInfo();
    if (!info || info->meetingStep < ZMLoginServerInfo::kStepInMeeting || !AppDelegateState::flags().cleanedDataBeforeURLLogin)
        return;
    // One join of the signed-in room: the first one started marks it (the base's join does),
    // and a join that failed must not come back with the next load.
    if (isRoomListContainLoginRoomID()) return;
    LoginParamObj param;
    FrontService().getCachedLoginParam(&param);
    for (const auto& item : m_items) {
        if (!item || item->roomInfo()->roomId < 0 ||
            static_cast<uint64_t>(item->roomInfo()->roomId) != param.dwLoginRoomID)
            continue;
        if (!AppDelegateFlags::shared()->isOnMeetingRoom) {
            joinMeetingCommand()->execute(item->roomInfo());
            setRoomListContainLoginRoomID(true);
        }
        return;
    }
    if (FrontService().bLoginByURL && !isRoomListContainLoginRoomID()) {
        auto room = std::make_shared<TagRoomInfoObj>();
        room->roomId = static_cast<int64_t>(param.dwLoginRoomID);
        room->nodeID.clear();
        joinMeetingCommand()->execute(room);
    }
}

// ---- scheduled and instant meetings ----

Signal<Unit> RoomListViewModel::LoadSchedulePage() {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternetError());
            return Disposable();
        }
        if (self->pageCount == 1) self->m_allSchedules.clear();
        self->loadPageScheduleMeetingWithPageCount(self->pageCount, 0, s);
        return Disposable();
    });
}

void RoomListViewModel::loadPageScheduleMeetingWithPageCount(int64_t page, int64_t, const Subscriber<Unit>& s) {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    const int32_t index = static_cast<int32_t>(std::clamp<int64_t>(page, 1, INT32_MAX));
    auto answered = std::make_shared<bool>(false);
    const int64_t task = WebBridge().queryScheduleList(
        "", 0, index, kSchedulePageSize, [weak, s, answered](uint32_t, std::shared_ptr<tagScheduleListObj> result) {
            *answered = true;
            if (!result || !result->rep || result->rep->nCode != 1) {
                std::optional<std::string> message;
                if (result && result->rep) message = result->rep->strMessage;
                s.sendError(createErrorInfoWithMessage(message, ZMError::kMessageBox));
                return;
            }
            auto self = weak.lock();
            if (!self) {
                s.sendCompleted();
                return;
            }
            if (result->scheduleList.empty()) self->isLoadSchedulMeetingAll = true;
            for (const auto& entry : result->scheduleList)
                if (entry) self->m_allSchedules.push_back(entry);
            self->m_scheduleDays = ZMScheduleDays::group(self->m_allSchedules).value_or(ZMScheduleDays::Days());
            PostNote(kScheduleReloadNotification);
            s.sendCompleted();
        });
    if (task <= 0) {
        // Not sent: nothing will answer or time out, so the load ends here.
        if (!*answered) s.sendError(createErrorInfoWithMessage(std::nullopt, ZMError::kMessageBox));
        return;
    }
    WebBridge().setTimeOutBlock(
        [s] { s.sendError(createErrorInfoWithMessage(RoomListText("TimeOutHint"), ZMError::kMessageBox)); });
}

Signal<Unit> RoomListViewModel::LoadInstant() {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    Signal<Unit> load = Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternetError());
            return Disposable();
        }
        auto answered = std::make_shared<bool>(false);
        const int64_t task = WebBridge().queryAllInstantMeeting(
            kInstantMeetingType, [weak, s, answered](uint32_t, std::shared_ptr<tagInstantRoomListObj> result) {
                *answered = true;
                auto self = weak.lock();
                if (self && result) {
                    self->m_instant.clear();
                    for (const auto& meeting : result->roomList)
                        if (meeting) self->m_instant.push_back(meeting);
                    self->instantConferencegCount = static_cast<int64_t>(self->m_instant.size());
                    if (self->m_instant.empty()) self->isLoadInstantMeetingAll = true;
                    PostNote(kInstantReloadNotification);
                }
                s.sendCompleted();
            });
        if (task <= 0 && !*answered) s.sendCompleted();
        return Disposable();
    });
    return load.takeUntil(m_loginOut->executionSignals());
}

// ---- share, editor, delete ----

std::shared_ptr<RoomListInfoViewModel> RoomListViewModel::ItemAt(const Value& index) const {
    if (!index.isNumber()) return nullptr;
    if (index.type() == Value::Type::Double) {
        const double d = index.asDouble();
        // Out of the 64-bit range first: converting such a double would be undefined.
        if (!(d >= 0) || d >= 9223372036854775808.0 || d != std::floor(d)) return nullptr;
    }
    const int64_t i = index.asInt();
    if (i < 0 || static_cast<uint64_t>(i) >= m_items.size()) return nullptr;
    return m_items[static_cast<size_t>(i)];
}

Signal<Unit> RoomListViewModel::Share(const Value& index) {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    return Signal<Unit>::create([weak, index](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternetError());
            return Disposable();
        }
        auto item = self->ItemAt(index);
        int32_t roomId = 0;
        if (!item || !WebRoomId(item->roomInfo()->roomId, &roomId)) {
            s.sendCompleted();
            return Disposable();
        }
        auto answered = std::make_shared<bool>(false);
        const int64_t task =
            WebBridge().queryMeetingRoomInfo(roomId, [weak, s, answered](uint32_t, std::shared_ptr<tagRoomDetailInfoObj> result) {
                *answered = true;
                auto self = weak.lock();
                if (self && result) {
                    const std::string link =
                        !result->nonRegUserAttendURL.empty() ? result->nonRegUserAttendURL : result->regUserAttendURL;
                    if (!link.empty()) self->m_shareUrl.set(link);
                }
                s.sendCompleted();
            });
        if (task <= 0) {
            if (!*answered) s.sendCompleted();
            return Disposable();
        }
        WebBridge().setTimeOutBlock([s] {
            s.sendError(ZMError::zm_defaultErrorWithDescription(RoomListText("QueryMeetingInfoTimeOut"), ZMError::kTip));
        });
        return Disposable();
    });
}

Signal<Unit> RoomListViewModel::Editor(const std::string& transfer) {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    return Signal<Unit>::create([weak, transfer](const Subscriber<Unit>& s) -> Disposable {
        const Value map = GlobalMethods::dictionaryWithTransferredData(transfer);
        const Value* type = map.type() == Value::Type::Dict ? map.find("editType") : nullptr;
        const bool existing = type && ((type->isNumber() && type->asInt() == 1) ||
                                       (type->type() == Value::Type::Text &&
                                        RoomListInfoViewModel::integerValue(type->asText()) == 1));
        if (existing) {
            if (!NetworkConfigUtils::isEnableInterNet()) {
                s.sendError(NoInternetError());
                return Disposable();
            }
            if (auto self = weak.lock()) self->isEditMeetingRoom = true;
        }
        URLRouter::globalRoutes().routeURL("/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel/" + transfer);
        s.sendCompleted();
        return Disposable();
    });
}

Signal<Unit> RoomListViewModel::Delete(const Value& index) {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    return Signal<Unit>::create([weak, index](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternetError());
            return Disposable();
        }
        auto item = self->ItemAt(index);
        int32_t roomId = 0;
        if (!item || !WebRoomId(item->roomInfo()->roomId, &roomId)) {
            s.sendCompleted();
            return Disposable();
        }
        auto answered = std::make_shared<bool>(false);
        const int64_t task =
            WebBridge().removeMeetingRoom(roomId, [weak, s, answered](uint32_t, std::shared_ptr<tagRespondInfoObj> result) {
                *answered = true;
                auto self = weak.lock();
                if (!self || !result) {
                    s.sendCompleted();
                    return;
                }
                self->setIsLoading(false);
                self->m_loadRooms->execute(Unit());
                const std::string text = result->nCode == 1 ? RoomListText("deleted") : RoomListText(result->strMessage);
                s.sendError(ZMError::zm_defaultErrorWithDescription(text, ZMError::kOverlayText));
            });
        if (task <= 0) {
            if (!*answered) s.sendCompleted();
            return Disposable();
        }
        WebBridge().setTimeOutBlock([s] { s.sendCompleted(); });
        return Disposable();
    });
}

// ---- sign-out and relogin ----

Signal<Unit> RoomListViewModel::LoginOut(const Value& input) {
    std::weak_ptr<RoomListViewModel> weak = Weak();
    return Signal<Unit>::create([weak, input](const Subscriber<Unit>& s) -> Disposable {
        AppDelegateFlags::shared()->isLogOut = true;
        // A relogin still waiting ends here: its answer or time-out must not act on whatever
        // session comes next (a URL sign-in signs out first).
        if (auto self = weak.lock())
            if (self->m_reloginSettled && !*self->m_reloginSettled) {
                *self->m_reloginSettled = true;
                NamedTimers::shared().cancel(kReloginTimer);
                ZMAppHUD::stopBusyHUD();
            }
        FrontService().clearMark();
        WebBridge().loginout();
        if (auto online = ConfDataContainerAdaptor::getInstance().onlineMgr())
            if (auto paas = online->paasOnlineAdaptor()) paas->logout();
        if (auto call = AppDelegateFlags::shared()->contactCallViewModel)
            if (const auto& destroyer = ContactCallDestroyer()) destroyer(call);
        UserDefaults::standard().set(kLastUserNameKey, Value(std::string()));
        UserDefaults::standard().set(kLastLoginUserIDKey, Value(std::string()));
        const bool keepJoin = input.isNumber() || (input.type() == Value::Type::Text &&
                                                   RoomListInfoViewModel::integerValue(input.asText()) == 1);
        if (!keepJoin)
            if (auto self = weak.lock()) self->cancelJoinMeetingCommand()->execute(Unit());
        if (AppDelegateState* app = AppDelegateState::shared())
            if (app->window() && app->loginRootViewController())
                app->window()->setRootViewController(app->loginRootViewController());
        s.sendCompleted();
        return Disposable();
    });
}

void RoomListViewModel::relogin() {
    LoginParamObj param;
    FrontService().getCachedLoginParam(&param);
    param.bLoginWithUnRegister = false;
    param.nUserLoginType = 1;
    FrontService().saveLoginParam2Cache(&param);
    if (FrontService().bPublicLogin()) return;
    // A signed-out user is not signed in again behind the sign-in screens (a relogin's own
    // failure signs out and cancels the join, whose cancel asks for a relogin again).
    if (!AppDelegateState::flags().cleanedDataBeforeURLLogin || AppDelegateFlags::shared()->isLogOut) return;
    LoginParamObj cached;
    FrontService().getCachedLoginParam(&cached);
    ZMAppHUD::showBusyHUD();
    std::weak_ptr<RoomListViewModel> weak = Weak();
    // One outcome for each relogin: the answer or the timer, whichever comes first, unless a
    // sign-out or a newer relogin ended it before.
    if (m_reloginSettled) *m_reloginSettled = true;
    auto settled = std::make_shared<bool>(false);
    m_reloginSettled = settled;
    WebBridge().accessUser(cached.strLastUserName.value_or(std::string()), cached.strUserPassword.value_or(std::string()),
                     "password", [weak, settled](uint32_t first, bool success, int64_t) {
                         if (*settled) return;
                         *settled = true;
                         NamedTimers::shared().cancel(kReloginTimer);
                         ZMAppHUD::stopBusyHUD();
                         auto self = weak.lock();
                         if (success) {
                             if (self) {
                                 self->isRelogin = false;
                                 self->m_loadRooms->execute(Unit());
                             }
                             if (first == 1) PostNote(kPrivateJoinNotification);
                             return;
                         }
                         PostNote(kLoginStyleChangeNotification);
                         if (self) {
                             self->m_loginOut->execute(Value());
                             self->reloginFailTips();
                         }
                     });
    NamedTimers::shared().start(kReloginTimer, kReloginTimeoutMs, false, [weak, settled] {
        if (*settled) return;
        *settled = true;
        PostNote(kLoginStyleChangeNotification);
        ZMAppHUD::stopBusyHUD();
        if (auto self = weak.lock()) {
            self->m_loginOut->execute(Value(1));
            self->reloginFailTips();
        }
    });
}

void RoomListViewModel::reloginFailTips() {
    ZMAlertHelper::alertWithTitle(RoomListText("AlertViewTitleInfo"), RoomListText("theNetworkIsAbnormalPleaseCheckAndTryAgain"),
                                  RoomListText("iknow"), std::nullopt, nullptr, {});
}

Error RoomListViewModel::createErrorInfoWithMessage(const std::optional<std::string>& message, uint64_t boxType) {
    Value::Dict info;
    info[Error::kLocalizedDescriptionKey] =
        Value(message && !message->empty() ? *message : RoomListText("serverConnectionFailedPleaseTryAgainLater"));
    info[ZMError::kMessageTypeKey] = Value(boxType);
    return Error(kErrorDomain, kErrorCode, std::move(info));
}
