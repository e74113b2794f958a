#include "Classes/MeetingFront/EditRoom/EditRoomInfoViewModel.h"

#include <algorithm>
#include <limits>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/EditRoomInfoParamObj.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "analytics/QPLAgent.h"
#include "platform/foundation/ClassRegistry.h"

using namespace zmplatform;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

std::string ModelText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

std::function<void(const std::string&)>& EventSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void PostEvent(const std::string& name) {
    if (const auto& sink = EventSink()) sink(name);
    else analytics::QPLAgent::postEvent(name);
}

// A whole number of the route data in the signed 64-bit range; nullopt for anything else.
std::optional<int64_t> RouteInteger(const Value* v) {
    if (!v) return std::nullopt;
    if (v->type() == Value::Type::Int) return v->asInt();
    if (v->type() == Value::Type::UInt) {
        // Only what fits the signed range (the JSON text is the exact number).
        try {
            const unsigned long long n = std::stoull(v->toJson().value_or(std::string("x")));
            if (n <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(n);
        } catch (...) {
        }
    }
    return std::nullopt;
}

struct Answered {
    bool done = false;
};

}  // namespace

void EditRoomInfoViewModel::setEventSink(std::function<void(const std::string&)> sink) { EventSink() = std::move(sink); }

void EditRoomInfoViewModel::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<EditRoomInfoViewModel>(kClassName);
}

EditRoomInfoViewModel::~EditRoomInfoViewModel() {
    m_watches.dispose();
    m_updateAllowToChair.sendCompleted();
    m_updateEnableRoomPassword.sendCompleted();
}

std::weak_ptr<EditRoomInfoViewModel> EditRoomInfoViewModel::Weak() {
    return std::static_pointer_cast<EditRoomInfoViewModel>(shared_from_this());
}

void EditRoomInfoViewModel::initialize() {
    ZMViewModel::initialize();
    name.set(std::string());
    maxUserCount.set(std::string());
    isAllowToChair.set(false);
    chairPassword.set(std::string());
    isEnableRoomPassword.set(false);
    roomPassword.set(std::string());
    verifyModelType.set(kAnonymousUser);

    m_validSave = rx::combineLatest(name.signal(), maxUserCount.signal(), isAllowToChair.signal(),
                                    isEnableRoomPassword.signal(), chairPassword.signal(), roomPassword.signal())
                      .map([](const std::tuple<std::string, std::string, bool, bool, std::string, std::string>& form) {
                          return isValidForm(std::get<0>(form), std::get<1>(form), std::get<2>(form),
                                             std::get<3>(form), std::get<4>(form), std::get<5>(form));
                      })
                      .distinctUntilChanged();

    std::weak_ptr<EditRoomInfoViewModel> weak = Weak();
    m_save = std::make_shared<UnitCommand>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->Save() : Signal<Unit>::empty();
    });
    m_query = std::make_shared<UnitCommand>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->Query() : Signal<Unit>::empty();
    });
    auto forward = [weak](const Error& e) {
        if (auto self = weak.lock()) self->errors().sendNext(e);
    };
    m_watches.add(m_save->errors().subscribe(forward));
    m_watches.add(m_query->errors().subscribe(forward));
}

EditRoomInfoViewModel::RouteData EditRoomInfoViewModel::ParseRoute(const std::string& data) {
    RouteData route;
    if (data.empty()) return route;
    const Value map = GlobalMethods::dictionaryWithTransferredData(data);
    if (map.type() != Value::Type::Dict) return route;
    const std::optional<int64_t> type = RouteInteger(map.find("editType"));
    if (!type) return route;
    if (*type == 1) {
        const std::optional<int64_t> id = RouteInteger(map.find("roomID"));
        if (!id) return route;  // an edit without a usable room stays a create
        route.roomID = *id;
    }
    route.entranceType = *type;
    return route;
}

const EditRoomInfoViewModel::RouteData& EditRoomInfoViewModel::Route() const {
    if (!m_parsedData || *m_parsedData != data()) {
        m_route = ParseRoute(data());
        m_parsedData = data();
    }
    return m_route;
}

bool EditRoomInfoViewModel::isValidForm(const std::string& name, const std::string& maxUserCount, bool allowToChair,
                                        bool enableRoomPassword, const std::string& chairPassword,
                                        const std::string& roomPassword) {
    if (name.empty() || zmext::zm_isEmptyString(name)) return false;
    if (countValue(maxUserCount) < 1) return false;
    if (allowToChair && chairPassword.empty()) return false;
    if (enableRoomPassword && roomPassword.empty()) return false;
    return true;
}

int32_t EditRoomInfoViewModel::countValue(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        any = true;
        if (value < int64_t{1} << 40) value = value * 10 + (text[at] - '0');
    }
    if (!any) return 0;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void EditRoomInfoViewModel::fillParam(EditRoomInfoParamObj& param) const {
    param.roomName = name.get();
    param.maxUserCount = countValue(maxUserCount.get());
    param.isAllowToChair = isAllowToChair.get() ? 1 : 0;
    param.chairPassword = chairPassword.get();
    param.isEnableRoomPassword = isEnableRoomPassword.get() ? 1 : 0;
    param.roomPassword = roomPassword.get();
    const int64_t verify = verifyModelType.get();
    param.verifyModel = verify > std::numeric_limits<int32_t>::max() || verify < std::numeric_limits<int32_t>::min()
                            ? static_cast<int32_t>(kAnonymousUser)
                            : static_cast<int32_t>(verify);
}

Signal<Unit> EditRoomInfoViewModel::Save() {
    std::weak_ptr<EditRoomInfoViewModel> weak = Weak();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> rx::Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return rx::Disposable();
        }
        const bool create = self->entranceType() == 0;
        auto param = std::make_shared<EditRoomInfoParamObj>();
        self->fillParam(*param);
        auto answered = std::make_shared<Answered>();
        auto back = [weak, s, create, answered, param](uint32_t, std::shared_ptr<tagRoomDetailInfoObj> result) {
            if (answered->done) return;
            answered->done = true;
            s.sendCompleted();
            auto me = weak.lock();
            if (!me) return;
            Value answer = Value::Dict();
            if (result && result->rep) {
                answer.set("code", Value(result->rep->nCode));
                answer.set("message", Value(result->rep->strMessage));
            } else {
                // No record: the connection went after the screen's check.
                answer.set("code", Value(int64_t{0}));
                answer.set("message", Value(ModelText("noInternetTip")));
            }
            me->response.set(answer);
            if (create && result) PostEvent(kCreateEvent);
        };
        MeetingFrontManager& bridge = MeetingFrontManager::instance();
        int64_t task = 0;
        if (create) {
            task = bridge.createMeetingRoom(param.get(), back);
        } else {
            const int64_t id = self->roomID();
            param->roomID = id > std::numeric_limits<int32_t>::max() || id < 0 ? 0 : static_cast<int32_t>(id);
            task = bridge.editMeetingRoom(param.get(), back);
        }
        if (task <= 0) {
            // Not sent (a private-server login sends no room request): nothing will answer.
            if (!answered->done) {
                answered->done = true;
                debugPrint("EditRoomInfoViewModel: the room request was not sent");
                s.sendCompleted();
            }
            return rx::Disposable();
        }
        bridge.setTimeOutBlock([s, create, answered] {
            if (answered->done) return;
            answered->done = true;
            s.sendError(ZMError::zm_defaultErrorWithDescription(ModelText(create ? "CreateRoomTimeOut" : "EditRoomTimeOut"),
                                                                ZMError::kMessageBox));
        });
        return rx::Disposable();
    });
}

Signal<Unit> EditRoomInfoViewModel::Query() {
    std::weak_ptr<EditRoomInfoViewModel> weak = Weak();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> rx::Disposable {
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(ZMError::zm_defaultErrorWithDescription(ModelText("noInternetTip"), ZMError::kMessageBox));
            return rx::Disposable();
        }
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return rx::Disposable();
        }
        auto answered = std::make_shared<Answered>();
        auto back = [weak, s, answered](uint32_t, std::shared_ptr<tagRoomDetailInfoObj> result) {
            if (answered->done) return;
            answered->done = true;
            auto me = weak.lock();
            if (!me) {
                s.sendCompleted();
                return;
            }
            if (!result || !result->rep) {
                s.sendError(ZMError::zm_defaultErrorWithDescription(ModelText("noInternetTip"), ZMError::kMessageBox));
                return;
            }
            if (result->rep->nCode != 1) {
                std::string message = result->rep->strMessage;
                if (message.empty()) message = ModelText("serverConnectionFailedPleaseTryAgainLater");
                s.sendError(ZMError::zm_defaultErrorWithDescription(message, ZMError::kMessageBox));
                return;
            }
            const auto& info = result->info;
            me->name.set(info ? info->roomName : std::string());
            me->maxUserCount.set(std::to_string(info ? info->maxUserCount : 0));
            me->verifyModelType.set(result->verifyMode);
            me->isAllowToChair.set(result->ifChairPwd != 0);
            me->isEnableRoomPassword.set(result->ifRoomPwd != 0);
            if (me->isAllowToChair.get()) me->chairPassword.set(MeetingFrontManager::kUnchangedPassword);
            if (me->isEnableRoomPassword.get()) me->roomPassword.set(MeetingFrontManager::kUnchangedPassword);
            me->m_updateAllowToChair.sendNext(me->isAllowToChair.get());
            me->m_updateEnableRoomPassword.sendNext(me->isEnableRoomPassword.get());
            s.sendCompleted();
        };
        const int64_t id = self->roomID();
        const int32_t roomId = id > std::numeric_limits<int32_t>::max() || id < 0 ? 0 : static_cast<int32_t>(id);
        MeetingFrontManager& bridge = MeetingFrontManager::instance();
        const int64_t task = bridge.queryMeetingRoomInfo(roomId, back);
        if (task <= 0) {
            if (!answered->done) {
                answered->done = true;
                debugPrint("EditRoomInfoViewModel: the room query was not sent");
                s.sendCompleted();
            }
            return rx::Disposable();
        }
        bridge.setTimeOutBlock([s, answered] {
            if (answered->done) return;
            answered->done = true;
            s.sendError(
                ZMError::zm_defaultErrorWithDescription(ModelText("QueryMeetingInfoTimeOut"), ZMError::kTip));
        });
        return rx::Disposable();
    });
}
