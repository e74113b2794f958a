#include "Classes/MeetingInside/Main/MainViewModel.h"

#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/Main/MainLocalUser.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/Scheduler.h"

using mainscreen::LocalAudioState;
using mainscreen::LocalRecord;
using mainscreen::LocalUser;
using mainscreen::Text;
using zmplatform::rx::Command;
using zmplatform::rx::Signal;
using zmplatform::rx::Subscriber;

namespace {

std::function<void(const std::string&)>& EventSink() {
    static auto* sink = new std::function<void(const std::string&)>();  // lives as long as the process
    return *sink;
}

// Tells the presence client whether the local user is in a meeting (platform login only).
void SetPresenceInMeeting(bool inMeeting) {
    if (!MeetingFrontService::instance().isSupportZBPLogin()) return;
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    auto paas = online ? online->paasOnlineAdaptor() : nullptr;
    auto user = paas ? paas->userOnlineAdaptor() : nullptr;
    if (!user) return;
    if (inMeeting) user->setInMeeting();
    else user->setOutMeeting();
}

void PostEvent(const std::string& name) {
    if (const auto& sink = EventSink()) sink(name);
    else analytics::QPLAgent::postEvent(name);
}

std::string Flag(bool on) { return on ? "1" : "0"; }


}  // namespace

MainViewModel::~MainViewModel() {
    m_untilFreed.dispose();
    interruptHideToolsViewSubject.sendCompleted();
    updateAudioPopoverSheet.sendCompleted();
    updateVideoPopoverSheet.sendCompleted();
}

void MainViewModel::initialize() {
    ZMViewModel::initialize();
    addLocalUser();
    initLayoutDefaults();
    SetPresenceInMeeting(true);
    saveNickNameToLoginCache();
    buttonsCommand();
    bindHander();
    bindViewModel();
    mainModelAddObservers();
    ZMNetworking::shareInstance()->monitorReachabilityStatusChange();
}

void MainViewModel::addLocalUser() { UsersService::shareInstance().addUser(UsersService::shareInstance().localUserInfo()); }

void MainViewModel::initLayoutDefaults() {
    auto room = MeetingRoomService::current();
    if (!room || !room->layoutModel()) return;
    if (room->productType() == 2) {
        room->layoutModel()->videoAreaDisply.set(1);
        room->layoutModel()->mainViewLayout.set(2);
    } else if (room->productType() == 1) {
        room->layoutModel()->mainViewLayout.set(2);
    }
}

void MainViewModel::saveNickNameToLoginCache() {
    MeetingFrontService& front = MeetingFrontService::instance();
    LoginParamObj param;
    front.getCachedLoginParam(&param);
    auto info = UsersService::shareInstance().localUserInfo();
    param.strLastNickName = info ? info->strNickName : std::string();
    front.saveLoginParam2Cache(&param);
}

zmplatform::Error MainViewModel::error(const char* key, uint64_t type) const {
    return ZMError::zm_defaultErrorWithDescription(Text(key), type);
}

// ---- sheets ----

void MainViewModel::initAudioButtonDataDictionary() {
    const int64_t state = LocalAudioState();
    const MainRights rights = MainRights::current();
    auto av = AVService::sharedInstance();
    const bool micDisabled = av->disableMicrophone;
    speakCellType = {{"imgName", state == 1 ? "speak_applying" : "speak"},
                     {"title", Text(state == 2 ? "mute" : state == 1 ? "CancelRequest" : "speak")},
                     {"isSelected", Flag(state == 2)},
                     {"isCanStop", Flag(rights.stopBroadcastOwnAudio)},
                     {"selector", "selectSpeak"}};
    disableMicrophoneCellType = {{"imgName", "disableMicrophone"},
                                 {"title", Text(micDisabled ? "enable microphone" : "disable microphone")},
                                 {"isSelected", Flag(micDisabled)},
                                 {"isCanStop", "YES"},
                                 {"selector", "disableMicrophone"}};
}

void MainViewModel::initVideoButtonDataDictionary() {
    const MainRights rights = MainRights::current();
    auto av = AVService::sharedInstance();
    auto user = LocalUser();
    const bool applying = user && user->isApplayVideo();
    frontCameraCellType = {{"imgName", "frontCamera"},
                           {"title", Text("front-facing camera")},
                           {"isSelected", Flag(av->localCameraType == 0)},
                           {"isCanStop", "YES"},
                           {"selector", "selectFrontCamera"}};
    RearCameraCellType = {{"imgName", "backCamera"},
                          {"title", Text("the rear camera")},
                          {"isSelected", Flag(av->localCameraType != 0)},
                          {"isCanStop", "YES"},
                          {"selector", "selectBackCamera"}};
    closeVideoCellType = {{"imgName", rights.stopBroadcastOwnVideo ? "closeVideo" : "closeVideo_disable"},
                          {"title", Text("close the video")},
                          {"isSelected", "NO"},
                          {"isCanStop", Flag(rights.stopBroadcastOwnVideo)},
                          {"selector", "closeCamera"}};
    localDisplayCellType = {{"imgName", "camera_local"},
                            {"title", Text("localDisplay")},
                            {"isSelected", "NO"},
                            {"isCanStop", "YES"},
                            {"selector", "localDisplay"}};
    broadcastVideoCellType = {{"imgName", applying ? "camera_applying" : "camera_broadcast"},
                              {"title", Text(applying ? "CancelRequest" : "broadcastVideo")},
                              {"isSelected", "NO"},
                              {"isCanStop", "YES"},
                              {"selector", "broadcastVideo"}};
    disableCameraCellType = {{"imgName", "disableCamera"},
                             {"title", Text(av->disableBroadcastVideo ? "enable camera" : "disable camera")},
                             {"isSelected", Flag(av->disableBroadcastVideo)},
                             {"isCanStop", "YES"},
                             {"selector", "disableCamera"}};
}

void MainViewModel::initShareButtonDataDictionary() {
    const bool wb = MainRights::current().whiteBoardShare;
    creatWBCellType = {{"imgName", wb ? "createWB" : "menu_share_new_disable"},
                       {"title", Text("share_newWhiteBoard")},
                       {"isSelected", "NO"},
                       {"selector", "createWB"}};
    documentsCellType = {{"imgName", wb ? "openFile" : "menu_share_doc_disable"},
                         {"title", Text("share_document")},
                         {"isSelected", "NO"},
                         {"selector", "openFile"}};
    pictureCellType = {{"imgName", wb ? "picture" : "menu_share_picture_disable"},
                       {"title", Text("share_pictures")},
                       {"isSelected", "NO"},
                       {"selector", "openPicture"}};
    takephotoCellType = {{"imgName", wb ? "photo" : "menu_share_photo_disable"},
                         {"title", Text("share_photos")},
                         {"isSelected", "NO"},
                         {"selector", "openPhoto"}};
    shareScreenCellType = {{"imgName", "share_screen"},
                           {"title", Text("meetingInsideShareScreen")},
                           {"isSelected", "NO"},
                           {"selector", "main_shareScreen"}};
}

MainViewModel::SheetDict MainViewModel::audioSheetDataSource(std::vector<ItemDict> items) {
    return SheetDict{Text("microphoneSetting"), std::move(items)};
}
MainViewModel::SheetDict MainViewModel::videoSheetDataSource(std::vector<ItemDict> items) {
    return SheetDict{Text("selectedCamera"), std::move(items)};
}
MainViewModel::SheetDict MainViewModel::shareSheetDataSource(std::vector<ItemDict> items) {
    return SheetDict{Text("selectedShare"), std::move(items)};
}

MainViewModel::SheetDict MainViewModel::currentAudioSheet() {
    initAudioButtonDataDictionary();
    // Without a local user there is no own microphone to offer.
    if (!LocalUser()) return audioSheetDataSource({});
    return audioSheetDataSource({speakCellType, disableMicrophoneCellType});
}

MainViewModel::SheetDict MainViewModel::currentVideoSheet() {
    initVideoButtonDataDictionary();
    auto user = LocalUser();
    if (!user) return videoSheetDataSource({});
    if ((user && user->isVideoOpen()) || AVService::sharedInstance()->displayingLocalVideo)
        return videoSheetDataSource({frontCameraCellType, RearCameraCellType, closeVideoCellType, disableCameraCellType});
    return videoSheetDataSource({localDisplayCellType, broadcastVideoCellType, disableCameraCellType});
}

// ---- commands ----

void MainViewModel::buttonsCommand() {
    std::weak_ptr<MainViewModel> weak = std::static_pointer_cast<MainViewModel>(shared_from_this());

    audioButtonCommand = std::make_shared<Command<Unit, SheetDict>>([weak](const Unit&) {
        return Signal<SheetDict>::create([weak](const Subscriber<SheetDict>& s) {
            auto self = weak.lock();
            if (!self) {
                s.sendCompleted();
                return zmplatform::rx::Disposable();
            }
            if (!MainRights::current().audio) {
                s.sendError(self->error(kNotPermissionTip, ZMError::kOverlayText));
                return zmplatform::rx::Disposable();
            }
            MeetingHardwareManager& hardware = MeetingHardwareManager::instance();
            if (hardware.checkMicphone()) {
                self->interruptHideToolsViewSubject.sendNext(Unit{});
                SheetDict sheet = self->currentAudioSheet();
                self->popSheetType = kSheetAudio;
                s.sendNext(sheet);
            } else {
                hardware.setAccessToMicrophone(false);
            }
            s.sendCompleted();
            return zmplatform::rx::Disposable();
        });
    });

    speakButtonCommand = std::make_shared<Command<Unit, Unit>>([weak](const Unit&) {
        return Signal<Unit>::create([weak](const Subscriber<Unit>& s) {
            auto self = weak.lock();
            sendToolsButtonQPL("mic");
            auto user = LocalUser();
            if (!self || !user) {
                s.sendCompleted();
                return zmplatform::rx::Disposable();
            }
            const MainRights rights = MainRights::current();
            const int64_t state = LocalAudioState();
            switch (rights.broadcastOwnAudio) {
                case 2:
                    if (state == 0) user->applyUserAudio();
                    else if (state == 1) user->closeUserAudio();
                    else if (state == 2 && rights.stopBroadcastOwnAudio) user->closeUserAudio();
                    else if (state == 2) {
                        s.sendError(self->error(kNotPermissionTip, ZMError::kOverlayText));
                        return zmplatform::rx::Disposable();
                    }
                    break;
                case 1:
                    if (state == 0) user->openUserAudio();
                    else if (state == 1 || state == 2) user->closeUserAudio();
                    break;
                case 0:
                    s.sendError(self->error(kNotPermissionTip, ZMError::kOverlayText));
                    return zmplatform::rx::Disposable();
                default:
                    break;
            }
            s.sendCompleted();
            return zmplatform::rx::Disposable();
        });
    });

    videoButtonCommand = std::make_shared<Command<Unit, SheetDict>>([weak](const Unit&) {
        return Signal<SheetDict>::create([weak](const Subscriber<SheetDict>& s) {
            auto self = weak.lock();
            if (!self) {
                s.sendCompleted();
                return zmplatform::rx::Disposable();
            }
            if (!MainRights::current().video) {
                s.sendError(self->error(kNotPermissionTip, ZMError::kOverlayText));
                return zmplatform::rx::Disposable();
            }
            sendToolsButtonQPL("cam");
            MeetingHardwareManager& hardware = MeetingHardwareManager::instance();
            if (!hardware.checkCamera()) {
                hardware.setAccessToCamera(false);
            } else if (ZMNetworking::shareInstance()->judgeNetworkAvailable()) {
                self->interruptHideToolsViewSubject.sendNext(Unit{});
                SheetDict sheet = self->currentVideoSheet();
                self->popSheetType = kSheetVideo;
                PostEvent("cam_menu_load");
                s.sendNext(sheet);
            }
            s.sendCompleted();
            return zmplatform::rx::Disposable();
        });
    });

    broadcastVideoButtonCommand = std::make_shared<Command<Unit, Unit>>([weak](const Unit&) {
        return Signal<Unit>::create([weak](const Subscriber<Unit>& s) {
            auto self = weak.lock();
            if (!self) {
                s.sendCompleted();
                return zmplatform::rx::Disposable();
            }
            const int64_t right = MainRights::current().broadcastOwnVideo;
            if (right == 0) {
                s.sendError(self->error(kNotPermissionTip, ZMError::kOverlayText));
                return zmplatform::rx::Disposable();
            }
            PostEvent("cam_host_boarding");
            if (auto user = LocalUser()) {
                if (right == 2) {
                    if (user->isApplayVideo()) user->closeUserVideo();
                    else user->applyUserVideo();
                } else if (right == 1 && !user->isVideoOpen()) {
                    user->openUserVideo();
                }
            }
            s.sendCompleted();
            return zmplatform::rx::Disposable();
        });
    });

    closeVideoButtonCommand = std::make_shared<Command<Unit, Unit>>([weak](const Unit&) {
        return Signal<Unit>::create([weak](const Subscriber<Unit>& s) {
            auto self = weak.lock();
            if (!self) {
                s.sendCompleted();
                return zmplatform::rx::Disposable();
            }
            if (!MainRights::current().stopBroadcastOwnVideo) {
                s.sendError(self->error(kNotPermissionTip, ZMError::kOverlayText));
                return zmplatform::rx::Disposable();
            }
            PostEvent("cam_menu_close");
            if (auto user = LocalUser()) user->closeUserVideo();
            s.sendCompleted();
            return zmplatform::rx::Disposable();
        });
    });

    shareButtonCommand = std::make_shared<Command<Unit, SheetDict>>([weak](const Unit&) {
        return Signal<SheetDict>::create([weak](const Subscriber<SheetDict>& s) {
            auto self = weak.lock();
            sendToolsButtonQPL("share");
            auto room = MeetingRoomService::current();
            if (!self || !room) {
                s.sendCompleted();
                return zmplatform::rx::Disposable();
            }
            auto user = LocalUser();
            auto layout = room->layoutModel();
            const bool presenter = user && user->isMainSpeaker();
            if (presenter && layout) {
                auto dataArea = DataAreaService::instance();
                if (room->productType() == 0 && layout->mainViewLayout.get() == 2) {
                    layout->mainViewLayout.set(0);
                    dataArea->closeAllShareSignal.sendNext(Unit{});
                    s.sendCompleted();
                    return zmplatform::rx::Disposable();
                }
                if (room->productType() != 0 && !dataArea->dataBlockViewArray.get().empty()) {
                    layout->mainViewLayout.set(2);
                    dataArea->closeAllShareSignal.sendNext(Unit{});
                    s.sendCompleted();
                    return zmplatform::rx::Disposable();
                }
            }
            const MainRights rights = MainRights::current();
            if (!rights.share) {
                s.sendError(self->error(kNotPermissionTip, ZMError::kMessageBox));
                return zmplatform::rx::Disposable();
            }
            RoomInfoObj info;
            const bool haveInfo = ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&info);
            const bool oneSharer = !haveInfo || !info.bEnableMultiDataSharer;
            if (oneSharer && !room->meetingRoomSharedUsers().empty()) {
                s.sendError(self->error(kOnlyOneSharerTip, ZMError::kMessageBox));
                return zmplatform::rx::Disposable();
            }
            self->initShareButtonDataDictionary();
            self->popSheetType = kSheetShare;
            PostEvent("share_menu_load");
            std::vector<ItemDict> items;
            if (rights.whiteBoard)
                items = {self->creatWBCellType, self->documentsCellType, self->pictureCellType,
                         self->takephotoCellType, self->shareScreenCellType};
            s.sendNext(shareSheetDataSource(std::move(items)));
            self->interruptHideToolsViewSubject.sendNext(Unit{});
            s.sendCompleted();
            return zmplatform::rx::Disposable();
        });
    });

    showToolsViewCommand = std::make_shared<Command<int64_t, Unit>>([weak](const int64_t& type) {
        auto self = weak.lock();
        if (!self) return Signal<Unit>::empty();
        self->toolsShowType = type;
        return Signal<Unit>::value(Unit{})
            .delay(kHideToolsDelayMs, zmplatform::rx::Scheduler::mainThread())
            .takeUntil(self->interruptHideToolsViewSubject.signal());
    });

    auto errorsOut = errors();
    auto forward = [errorsOut](const zmplatform::Error& e) { errorsOut.sendNext(e); };
    m_untilFreed.add(videoButtonCommand->errors().subscribe(forward));
    m_untilFreed.add(audioButtonCommand->errors().subscribe(forward));
    m_untilFreed.add(speakButtonCommand->errors().subscribe(forward));
    m_untilFreed.add(broadcastVideoButtonCommand->errors().subscribe(forward));
    m_untilFreed.add(closeVideoButtonCommand->errors().subscribe(forward));
    m_untilFreed.add(shareButtonCommand->errors().subscribe(forward));
}

// ---- subscriptions ----

void MainViewModel::bindHander() {
    std::weak_ptr<MainViewModel> weak = std::static_pointer_cast<MainViewModel>(shared_from_this());
    meetingInsideManager& hub = meetingInsideManager::instance();
    // The local user becoming presenter broadcasts the presenter's layout.
    auto lastDataState = std::make_shared<int64_t>(-1);
    if (auto info = LocalRecord()) *lastDataState = info->bDataState;
    m_untilFreed.add(hub.signalUserDataState.signal().subscribe(
        [lastDataState](const std::shared_ptr<insideOnUserDataState>& e) {
            auto info = LocalRecord();
            if (!e || !info || static_cast<uint64_t>(e->dwStateUserID) != info->dwUserID) return;
            if (*lastDataState == e->bDataState) return;
            *lastDataState = e->bDataState;
            if (e->bDataState != 2) return;
            if (auto room = MeetingRoomService::current()) room->localMainSpeakerBroadcastLayout();
        }));
    m_untilFreed.add(willAppearSignal().signal().subscribe([weak](const Unit&) {
        if (!weak.lock()) return;
        AppDelegateFlags::shared()->isOnMeetingRoom = true;
        meetingInsideManager::instance().saveRunInfo();
        meetingInsideManager::instance().writeLoginState();
    }));
    m_untilFreed.add(hub.signalServerRecordNotify.signal().subscribe([](const ServerRecordNotify& n) {
        auto room = MeetingRoomService::current();
        if (!room) return;
        room->nServerRecordStatus = static_cast<int64_t>(n.recordStatus);
        room->nServerRecordType = static_cast<int64_t>(n.recordType);
        room->nRecordStartTime = static_cast<int64_t>(n.recordStartTime);
    }));
}

void MainViewModel::bindViewModel() {
    std::weak_ptr<MainViewModel> weak = std::static_pointer_cast<MainViewModel>(shared_from_this());
    meetingInsideManager& hub = meetingInsideManager::instance();
    m_untilFreed.add(hub.signalUserAudioState.signal().subscribe([weak](const std::shared_ptr<insideUserAudioState>& e) {
        auto self = weak.lock();
        auto info = LocalRecord();
        if (!self || !e || !info || static_cast<uint64_t>(e->dwStateUserID) != info->dwUserID) return;
        if (self->popSheetType != kSheetAudio) return;
        self->updateAudioPopoverSheet.sendNext(self->currentAudioSheet());
    }));
    m_untilFreed.add(hub.signalUserVideoState.signal().subscribe([weak](const std::shared_ptr<insideOnUserVideoState>& e) {
        auto self = weak.lock();
        auto info = LocalRecord();
        if (!self || !e || !info || static_cast<uint64_t>(e->dwStateUserID) != info->dwUserID) return;
        if (self->popSheetType != kSheetVideo) return;
        self->updateVideoPopoverSheet.sendNext(self->currentVideoSheet());
    }));
}

void MainViewModel::mainModelAddObservers() {
    m_giveUpHost = zmplatform::NotificationCenter::defaultCenter().addObserver(
        meetingInsideManager::kNotificationGiveUpHost, nullptr, zmplatform::DispatchQueue::main(),
        [](const zmplatform::Notification&) { DataAreaService::instance()->closeAllSelfShareSignal.sendNext(Unit{}); });
}

// ---- usage events ----

std::string MainViewModel::roleSuffix(const RoomUserInfoObj* user) {
    if (!user) return "";
    if (user->bDataState == 2) return "_presenter";
    switch (user->bUserRight) {
        case 3: return "_host";
        case 2: return "_attendee";
        case 1: return "_visitor";
        default: return "";
    }
}

void MainViewModel::sendToolsButtonQPL(const std::string& name) {
    auto info = LocalRecord();
    const std::string suffix = roleSuffix(info.get());
    if (suffix.empty()) return;
    PostEvent(name + suffix);
}

void MainViewModel::setEventSink(std::function<void(const std::string&)> sink) { EventSink() = std::move(sink); }


// ---- entering and leaving ----

analytics::LocalFeatureJSONModel MainViewModel::deviceInfoModel() {
    analytics::LocalFeatureJSONModel model;
    model.appkey = GlobalMethods::getAppkey();
    const zmplatform::Value::Dict urls = zmplatform::UserDefaults::standard().dictionary("MeetingFrontURL");
    auto url = urls.find("ANALYSIS_POST_DEVICES");
    model.url = url != urls.end() ? url->second.asText() : std::string();
    model.version = std::string();
    model.meetingObj.meetingStatus = "in";
    if (auto room = MeetingRoomService::current())
        if (auto config = room->clientCongfig()) model.version = config->strClientVersion;
    ConfDataContainerAdaptor& container = ConfDataContainerAdaptor::getInstance();
    RoomInfoObj info;
    container.getCurrentRoomInfo(&info);
    model.meetingObj.bpartnerId = static_cast<int64_t>(info.dwCompanyID);
    model.meetingObj.roomId = static_cast<int64_t>(info.dwRoomID);
    model.meetingObj.roomName = info.strRoomName;
    RoomUserInfoObj local;
    if (auto users = container.userMgr()) users->getLocalUser(&local);
    model.meetingObj.userId = static_cast<int64_t>(local.dwUserID);
    model.meetingObj.userName = local.strUserName;
    return model;
}

void MainViewModel::updataDeviceInfo() {
    // The records the report reads are the main thread's, and the meeting's end clears them
    // there: the report is filled on the main thread and sent from a background queue, as the
    // send waits for its exchange.
    zmplatform::DispatchQueue::main().async([] {
        auto model = std::make_shared<analytics::LocalFeatureJSONModel>(deviceInfoModel());
        zmplatform::DispatchQueue::global(zmplatform::QoS::Background).async([model] {
            analytics::QPLAgent::uploadDeviceInfosWithModel(*model);
        });
    });
}

zmplatform::UserDefaults& MainViewModel::defaults() const {
    return m_defaults ? *m_defaults : zmplatform::UserDefaults::standard();
}

void MainViewModel::quitMeetingRoomClearData() {
    zmplatform::UserDefaults& d = defaults();
    d.set(meetingInsideManager::kConfigRoomSrvAddr, zmplatform::Value(std::string(";")));
    d.set(meetingInsideManager::kConfigUserRight, zmplatform::Value(std::string("0")));
    d.set(meetingInsideManager::kConfigRoomID, zmplatform::Value(std::string("0")));
    d.set(meetingInsideManager::kConfigRoomName, zmplatform::Value(std::string(";")));
    d.set(meetingInsideManager::kConfigDataState, zmplatform::Value(std::string()));
    d.set("configAudioState", zmplatform::Value(std::string()));
    meetingInsideManager::instance().deleteLoginState();
    SetPresenceInMeeting(false);
    // The record keeps the layout unsigned: -1 is its all-ones value.
    ZMAppGlobalVariables::shareInstance().setFirstMainViewLayout(static_cast<uint64_t>(-1));
}
