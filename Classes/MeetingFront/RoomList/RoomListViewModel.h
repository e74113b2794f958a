// The view model of the room list, the first tab after sign-in. It keeps three lists loaded
// from the meeting-management web service (MeetingFrontManager): the rooms of the current kind
// (roomType 0: the rooms the user can enter, else the rooms the user manages), the scheduled
// meetings page by page, and the instant meetings running now. It filters the rooms by
// searchText, fetches a room's invitation link, opens the room editor, deletes rooms, opens the
// join and settings screens, signs the user out, signs in again silently on a private server
// (relogin), and enters the room a URL sign-in named by itself. The join command is the base's.
//
// Room loads. A load asks for the last count of its kind plus 15 (reloadType 0, plain), the
// last count (1, pull-down refresh) or the last count plus 15 (2, next page); the first plain
// load asks for 30. The answer's rooms become items, most occupied first; after a next page
// isReloadAll says whether anything but exactly 15 more came. On a private server a next page
// answered with 50 rooms or more sends one empty value and changes nothing. No network and a
// time-out show the last loaded rooms again; an answer whose code is not 1 changes nothing.
// Once rooms were loaded, a URL sign-in that named a room (meeting step 2) joins it: the listed
// room, else the room by its number alone; only the first load after the sign-in does.
//
// Errors: the no-internet texts come from ZMError (domain "ZMDefaultErrorDomain", code 0); the
// scheduled page's server error and time-out from createErrorInfoWithMessage (domain
// "MeetingFrontErrorDomain", code 697). Both carry their message type (0 box, 1 tip, 2 text).
//
// Sign-out (loginOutCommand, input a value): a number, or a value whose integer value is 1,
// keeps a join in progress; no input (a null value) or any other value cancels it. A signed-out
// user is not signed in again: relogin does nothing while the app is signed out, so that a
// cancelled join (which asks the room list to relogin) cannot start a relogin after its own
// failure's sign-out. A sign-out, or a newer relogin, ends a relogin still waiting: its answer
// and its "relogin" timer do nothing afterwards.
//
// The hooks (setEventSink, setContactCallDestroyer) are read on the main thread; the call view
// model of the application delegate is handed to the destroyer at sign-out when one is
// installed (the call module installs it).
//
// Threads: everything runs on the main thread (the web bridge answers there, its time-outs and
// the "relogin" timer fire there), except the user-information request of the appearance load,
// sent from a background lane; its answer comes back on the main thread. No lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingFront/RoomList/RoomListInfoViewModel.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListModel.h"
#include "Classes/MeetingFront/RoomList/ZMSchedulMeetingModel.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class TagRoomInfoObj;
class tagInstantRoomInfoObj;
class ZMContactCallViewModel;

class RoomListViewModel : public ZMMeetingListModel {
public:
    using Items = std::vector<std::shared_ptr<RoomListInfoViewModel>>;
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;
    using ValueCommand = zmplatform::rx::Command<zmplatform::Value, Unit>;  // index or sign-out input
    using TextCommand = zmplatform::rx::Command<std::string, Unit>;

    static constexpr const char* kScheduleReloadNotification = "kScheduleMeetingRoomListReload";
    static constexpr const char* kInstantReloadNotification = "kInstantMeetingRoomListReload";
    static constexpr const char* kLoginStyleChangeNotification = "ServerLoginStyleChange";
    static constexpr const char* kPrivateJoinNotification = "callOnMeetingPrivateJoinMeeting";
    static constexpr const char* kLastLoginUserIDKey = "configLastloginUserID";
    static constexpr const char* kLastUserNameKey = "configLastUserName";
    static constexpr const char* kErrorDomain = "MeetingFrontErrorDomain";
    static constexpr int64_t kErrorCode = 697;
    static constexpr int32_t kPageStep = 15;
    static constexpr int32_t kSchedulePageSize = 50;
    static constexpr size_t kPrivateNextPageCap = 50;
    static constexpr uint32_t kReloginTimeoutMs = 15000;
    static constexpr const char* kReloginTimer = "relogin";
    static constexpr uint32_t kInstantMeetingType = 2;

    ~RoomListViewModel() override;

    // Registers "RoomListViewModel" for the router (idempotent).
    static void registerClasses();

    void initialize() override;
    void bindViewModel() override;

    // ---- the rooms ----
    const Items& dataSource() const;
    // The current list now, then every assignment (also of an unchanged list).
    zmplatform::rx::Signal<Items> dataSourceSignal() const { return m_dataSource.signal(); }
    const Items& canJoinRoomList() const { return m_canJoin; }
    const Items& myCreateRoomList() const { return m_myCreate; }
    int32_t joinRoomCount = kPageStep;
    int32_t createRoomCount = kPageStep;
    int64_t roomType = 0;
    int64_t reloadType = 0;  // 0 plain, 1 pull-down refresh, 2 next page
    bool isReloadAll = true;
    bool isEditMeetingRoom = false;
    int64_t userLevel = 0;
    bool isRelogin = false;

    std::string searchText() const { return m_searchText.get(); }
    void setSearchText(const std::string& text) { m_searchText.set(text); }
    int64_t searchBarState() const { return m_searchBarState.get(); }
    void setSearchBarState(int64_t state) { m_searchBarState.set(state); }
    std::string shareUrl() const { return m_shareUrl.get(); }
    zmplatform::rx::Signal<std::string> shareUrlSignal() const { return m_shareUrl.signal(); }

    // ---- scheduled and instant meetings ----
    int64_t pageCount = 1;
    bool isLoadSchedulMeetingAll = false;
    const ZMScheduleDays::Entries& allScheduleMeetingList() const { return m_allSchedules; }
    const ZMScheduleDays::Days& scheduleMeetingModelList() const { return m_scheduleDays; }
    zmplatform::rx::Subject<Unit>& cancelLoadScheduleMeetingSubject() { return *m_cancelSchedule; }
    const std::vector<std::shared_ptr<tagInstantRoomInfoObj>>& instantConferencegModelList() const { return m_instant; }
    int64_t instantConferencegCount = 0;
    bool isLoadInstantMeetingAll = false;

    // ---- commands ----
    const std::shared_ptr<UnitCommand>& loadRoomListCommand() const { return m_loadRooms; }
    const std::shared_ptr<UnitCommand>& loadPageScheduleMeetingCommand() const { return m_loadSchedule; }
    const std::shared_ptr<UnitCommand>& loadAllInstantMeetingCommand() const { return m_loadInstant; }
    const std::shared_ptr<ValueCommand>& shareMeetingCommand() const { return m_share; }
    const std::shared_ptr<TextCommand>& editorMeetingCommand() const { return m_editor; }
    const std::shared_ptr<ValueCommand>& deleteMeetingCommand() const { return m_delete; }
    const std::shared_ptr<UnitCommand>& go2JoinMeetingCommand() const { return m_go2Join; }
    const std::shared_ptr<UnitCommand>& go2SettingCommand() const { return m_go2Setting; }
    const std::shared_ptr<ValueCommand>& loginOutCommand() const { return m_loginOut; }

    // ---- other operations ----
    zmplatform::rx::Signal<Unit> loadRoomList();
    // The items of a room answer, most occupied first (equal counts keep the answer's order),
    // each running editor; null records are left out.
    static Items makeItems(const std::vector<std::shared_ptr<TagRoomInfoObj>>& answer,
                           const std::shared_ptr<TextCommand>& editor);
    void filterRoomList(const Items& list);
    void loadPageScheduleMeetingWithPageCount(int64_t page, int64_t errorCount,
                                              const zmplatform::rx::Subscriber<Unit>& subscriber);
    void autoStartupMeetingRoom();
    void relogin();
    void reloginFailTips();
    // An error of kErrorDomain / kErrorCode with the message ("serverConnectionFailedPleaseTryAgainLater"
    // when absent or empty) and the message type.
    static zmplatform::Error createErrorInfoWithMessage(const std::optional<std::string>& message, uint64_t boxType);

    // Whether name contains text, ignoring case and diacritics (ICU case folding of the text
    // with its combining marks removed). An empty text is contained in every name.
    static bool nameContains(const std::string& name, const std::string& text);
    // The folded form nameContains compares.
    static std::string foldForSearch(const std::string& text);

    // ---- state put in place directly (screen tests; main thread) ----
    // The rooms of the current kind as if they had just loaded (dataSource too).
    void setRoomsForTesting(Items items);
    // The scheduled days and the instant meetings as if they had just loaded (no notification).
    void setScheduleDaysForTesting(ZMScheduleDays::Days days) { m_scheduleDays = std::move(days); }
    void setInstantMeetingsForTesting(std::vector<std::shared_ptr<tagInstantRoomInfoObj>> list) {
        m_instant = std::move(list);
        instantConferencegCount = static_cast<int64_t>(m_instant.size());
    }

    // ---- hooks (main thread) ----
    // Where usage events go (QPLAgent::postEvent when empty).
    static void setEventSink(std::function<void(const std::string&)> sink);
    // What sign-out does with the application delegate's call view model (nothing when empty).
    static void setContactCallDestroyer(std::function<void(const std::shared_ptr<ZMContactCallViewModel>&)> destroyer);

private:
    zmplatform::rx::Signal<Unit> LoadSchedulePage();
    zmplatform::rx::Signal<Unit> LoadInstant();
    zmplatform::rx::Signal<Unit> Share(const zmplatform::Value& index);
    zmplatform::rx::Signal<Unit> Editor(const std::string& transfer);
    zmplatform::rx::Signal<Unit> Delete(const zmplatform::Value& index);
    zmplatform::rx::Signal<Unit> LoginOut(const zmplatform::Value& input);
    void AppearanceLoad();
    void SetDataSource(Items items);
    Items& ListOfKind() { return roomType == 0 ? m_canJoin : m_myCreate; }
    // The item at a number index of dataSource; null for anything else.
    std::shared_ptr<RoomListInfoViewModel> ItemAt(const zmplatform::Value& index) const;
    std::weak_ptr<RoomListViewModel> Weak();

    zmplatform::rx::Property<Items> m_dataSource{Items()};
    Items m_canJoin, m_myCreate;
    zmplatform::rx::Property<std::string> m_searchText{std::string()};
    zmplatform::rx::Property<int64_t> m_searchBarState{0};
    zmplatform::rx::Property<std::string> m_shareUrl{std::string()};
    ZMScheduleDays::Entries m_allSchedules;
    ZMScheduleDays::Days m_scheduleDays;
    std::vector<std::shared_ptr<tagInstantRoomInfoObj>> m_instant;
    std::unique_ptr<zmplatform::rx::Subject<Unit>> m_cancelSchedule = std::make_unique<zmplatform::rx::Subject<Unit>>();

    std::shared_ptr<UnitCommand> m_loadRooms, m_loadSchedule, m_loadInstant, m_go2Join, m_go2Setting;
    std::shared_ptr<ValueCommand> m_share, m_delete, m_loginOut;
    std::shared_ptr<TextCommand> m_editor;
    zmplatform::rx::CompositeDisposable m_watches;
    Items m_items;  // what dataSource() returns
    std::shared_ptr<bool> m_reloginSettled;  // set once the latest relogin had its outcome or was ended
};
