// The view model of the in-meeting main screen: the commands behind the tool bar's audio, video
// and share buttons, the pop-up sheets they open (header, items, item states and the screen
// action each item names), the requests to speak and to broadcast the own camera, the automatic
// hiding of the title and tool bars, and the duties of entering and leaving the meeting. It keeps
// no meeting state: every decision reads the room service, the participant service, the rights
// (MainRights) and the audio-video service when it is made. A room service that is gone makes
// the commands do nothing (layout and shared users are skipped), never crash.
//
// Made with ZMViewModel::create<MainViewModel>(): initialize adds the local user, sets the
// layout defaults for the room's product type, tells the presence client the user is in a
// meeting (platform login only), stores the nickname in the login cache, makes the commands and
// subscriptions and starts the network monitor.
//
// The local user's audio and presenter states are followed through the hub's state events for
// the local user (the participant list's records are replaced by those events).
//
// Main thread only (updataDeviceInfo excepted). The hiding delay rides on the main queue's
// timer (the test clock in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "analytics/Features.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class BaseUser;
class RoomUserInfoObj;
namespace zmplatform {
class UserDefaults;
}

class MainViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    // One sheet item: "imgName", "title", "isSelected", "isCanStop" (absent: enabled), "selector".
    using ItemDict = std::map<std::string, std::string>;
    // A sheet: "headerTitle" and the items of "dataSource" in order.
    struct SheetDict {
        std::string headerTitle;
        std::vector<ItemDict> dataSource;
        bool operator==(const SheetDict&) const = default;
    };
    // What popSheetType says was opened last.
    enum SheetType : int64_t { kSheetNone = 0, kSheetAudio = 1, kSheetVideo = 2, kSheetShare = 3 };
    static constexpr uint32_t kHideToolsDelayMs = 5000;
    static constexpr const char* kNotPermissionTip = "MeetingInsideNotPermissionTip";
    static constexpr const char* kOnlyOneSharerTip = "OnlyOnePersonCanShareTips";

    MainViewModel() = default;
    ~MainViewModel() override;
    void initialize() override;

    // ---- commands (see the class comment) ----
    std::shared_ptr<zmplatform::rx::Command<Unit, SheetDict>> audioButtonCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> speakButtonCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, SheetDict>> videoButtonCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> broadcastVideoButtonCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> closeVideoButtonCommand;
    std::shared_ptr<zmplatform::rx::Command<Unit, SheetDict>> shareButtonCommand;
    // Input 0: the screen shows the bars now; 1: they are shown. One value 5 s after the
    // execution (hide the bars), or none when interruptHideToolsViewSubject sends first.
    std::shared_ptr<zmplatform::rx::Command<int64_t, Unit>> showToolsViewCommand;

    zmplatform::rx::Subject<Unit> interruptHideToolsViewSubject;
    zmplatform::rx::Subject<SheetDict> updateAudioPopoverSheet;
    zmplatform::rx::Subject<SheetDict> updateVideoPopoverSheet;

    int64_t toolsShowType = 0;
    int64_t popSheetType = kSheetNone;

    // ---- the thirteen items, rebuilt by the three builders ----
    ItemDict speakCellType, disableMicrophoneCellType;
    ItemDict frontCameraCellType, RearCameraCellType, closeVideoCellType, localDisplayCellType,
        broadcastVideoCellType, disableCameraCellType;
    ItemDict creatWBCellType, documentsCellType, pictureCellType, takephotoCellType, shareScreenCellType;

    void initAudioButtonDataDictionary();
    void initVideoButtonDataDictionary();
    void initShareButtonDataDictionary();
    static SheetDict audioSheetDataSource(std::vector<ItemDict> items);
    static SheetDict videoSheetDataSource(std::vector<ItemDict> items);
    static SheetDict shareSheetDataSource(std::vector<ItemDict> items);
    // The camera sheet for the current state: the four items while the own video is open or
    // shown locally, else the three.
    SheetDict currentVideoSheet();
    SheetDict currentAudioSheet();

    // ---- usage events ----
    // "_presenter", "_host", "_attendee", "_visitor", or "" (no user, or no known role).
    static std::string roleSuffix(const RoomUserInfoObj* user);
    // Posts name + the local user's role suffix; nothing without a suffix.
    static void sendToolsButtonQPL(const std::string& name);
    // Where usage events go (QPLAgent::postEvent when empty).
    static void setEventSink(std::function<void(const std::string&)> sink);

    // ---- entering and leaving ----
    // The device information report of this meeting, as updataDeviceInfo sends it (main thread).
    static analytics::LocalFeatureJSONModel deviceInfoModel();
    // From any thread: the report is filled on the main queue and sent from a background queue.
    static void updataDeviceInfo();
    void quitMeetingRoomClearData();
    // Where the run information goes (null: the standard store).
    void setUserDefaults(zmplatform::UserDefaults* defaults) { m_defaults = defaults; }

private:
    void addLocalUser();
    void initLayoutDefaults();
    void saveNickNameToLoginCache();
    void buttonsCommand();
    void bindHander();
    void bindViewModel();
    void mainModelAddObservers();

    zmplatform::UserDefaults& defaults() const;
    zmplatform::Error error(const char* key, uint64_t type) const;

    zmplatform::UserDefaults* m_defaults = nullptr;
    zmplatform::rx::CompositeDisposable m_untilFreed;
    zmplatform::NotificationToken m_giveUpHost;
};
