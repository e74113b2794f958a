// The view model of the room form (create a permanent room or edit one), opened by the route
// "/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel/<data>": "(editType:0)" creates,
// "(editType:1,roomID:<id>)" edits. Absent, empty or unparsable data, unknown keys, or numbers
// that are no 64-bit integers leave it in create mode.
//
// Save rule (validSaveSignal, distinct values only, the current one first): a name that is not
// blank (blanks and line breaks only count as blank), a participant count whose leading digits
// make at least 1, and a password for each switch that is on; the placeholder kUnchangedPassword
// that a loaded room shows for an existing password counts as filled. The web bridge sends an
// untouched placeholder as an empty password with the flag still on.
//
// Save (saveCommand): the form as an EditRoomInfoParamObj (the count saturated to 32 bits) to
// createMeetingRoom or editMeetingRoom; the command completes on the answer, then response is
// {"code", "message"}; a create answer posts "meeting_create_ok" whatever its code, an edit
// never. An answer without a record (the connection dropped after the screen's check) gives
// code 0 and "noInternetTip". A time-out fails with "CreateRoomTimeOut" / "EditRoomTimeOut"
// (message box). A request the bridge does not send (a private-server login) completes at once
// with no response.
//
// Load (queryRoomInfoCommand): without internet fails with "noInternetTip" (message box); on an
// answer with code 1 fills the form (placeholders for existing passwords), sends the two switch
// states and completes; another code fails with the server's message (message box); a time-out
// fails with "QueryMeetingInfoTimeOut" (tip); a request not sent completes at once.
//
// Both commands' errors go to errors. Main thread only (the bridge answers and times out there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ZMViewModel.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class EditRoomInfoParamObj;

class EditRoomInfoViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;
    template <class T>
    using Property = zmplatform::rx::Property<T>;

    static constexpr const char* kClassName = "EditRoomInfoViewModel";
    static constexpr const char* kCreateEvent = "meeting_create_ok";
    static constexpr int64_t kAnonymousUser = 3;
    static constexpr int64_t kRegisteredUser = 4;

    ~EditRoomInfoViewModel() override;
    static void registerClasses();

    void initialize() override;

    // ---- the form ----
    Property<std::string> name{std::string()};
    Property<std::string> maxUserCount{std::string()};
    Property<bool> isAllowToChair{false};
    Property<std::string> chairPassword{std::string()};
    Property<bool> isEnableRoomPassword{false};
    Property<std::string> roomPassword{std::string()};
    Property<int64_t> verifyModelType{kAnonymousUser};
    // From the route data (ZMViewModel::data, set by the router after initialize): 0 create,
    // 1 edit; the room to edit (0 in create mode).
    int64_t entranceType() const { return Route().entranceType; }
    int64_t roomID() const { return Route().roomID; }
    // The last answer to a save: {"code": number, "message": text}.
    Property<std::optional<zmplatform::Value>> response{std::nullopt};

    zmplatform::rx::Signal<bool> validSaveSignal() const { return m_validSave; }
    zmplatform::rx::Subject<bool>& updateAllowToChairSignal() { return m_updateAllowToChair; }
    zmplatform::rx::Subject<bool>& updateEnableRoomPasswordSignal() { return m_updateEnableRoomPassword; }
    const std::shared_ptr<UnitCommand>& saveCommand() const { return m_save; }
    const std::shared_ptr<UnitCommand>& queryRoomInfoCommand() const { return m_query; }

    // The save rule for one state of the form.
    static bool isValidForm(const std::string& name, const std::string& maxUserCount, bool allowToChair,
                            bool enableRoomPassword, const std::string& chairPassword, const std::string& roomPassword);
    // The leading digits of text as a count, saturated to the 32-bit range (0 without digits).
    static int32_t countValue(const std::string& text);
    // The request the form makes now.
    void fillParam(EditRoomInfoParamObj& param) const;

    // Where usage events go (QPLAgent::postEvent when empty); main thread.
    static void setEventSink(std::function<void(const std::string&)> sink);

private:
    struct RouteData {
        int64_t entranceType = 0;
        int64_t roomID = 0;
    };
    static RouteData ParseRoute(const std::string& data);
    // The parse of the current route data (made again when the data changed).
    const RouteData& Route() const;

    zmplatform::rx::Signal<Unit> Save();
    zmplatform::rx::Signal<Unit> Query();
    std::weak_ptr<EditRoomInfoViewModel> Weak();

    zmplatform::rx::Signal<bool> m_validSave;
    zmplatform::rx::Subject<bool> m_updateAllowToChair, m_updateEnableRoomPassword;
    std::shared_ptr<UnitCommand> m_save, m_query;
    zmplatform::rx::CompositeDisposable m_watches;
    mutable std::optional<std::string> m_parsedData;
    mutable RouteData m_route;
};
