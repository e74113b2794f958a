// The room service of the meeting the user is in: the room's data as read at creation (room,
// client configuration, product type), the meeting-room state adaptor through which every
// in-meeting command goes (made with the event hub as its delegate, which is how the hub starts
// hearing the room), the local layout model and the room's window state kept in step both ways,
// the remote users sharing data, and the subjects and flags through which the meeting screens
// coordinate (leaving, asking to present, tool bar, network loss, screen sharing, recording
// state, orientation, silence).
//
// One at a time: shareInstance() makes it on first use, destroy() lets go of it so the next
// shareInstance() makes a fresh one (fresh data, adaptor and subjects); subscribers of the old
// one's subjects do not carry over. When the old one goes (at destroy, even if a caller still
// holds it: it then follows the room no more), its window-state subscription is disposed and applyMaster, showToolsBar, exitMeetingRoomSubject, networkIsNotAvailabeleSignal,
// shareScreenSignal and removeLocalShareScreenSignal complete, in that order.
//
// Layout: a window state from the hub's signalWndState is applied to the layout model
// (onRemoteLayout). Changes of the model's mainViewLayout, dataActiveBlockObj, videoBlockList,
// dataBlockList and fullVideoBlockObj (equal values dropped) broadcast the local layout to the
// room synchronously, before the setter returns, when the local user holds the layout right.
//
// Main thread only; the subjects may be sent on from any thread (subscribers run on the sending
// thread). One lock: the process-wide holder's (platform/dispatch ResettableOnce), held while a
// new service is made, so nothing its creation calls may ask for the service (the hub's
// delegate calls do not reach it then: the adaptor's room listener is only armed, and the
// creation's broadcasts go to the room).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingInsideRecords.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class MeetingRoomService : public std::enable_shared_from_this<MeetingRoomService> {
public:
    // The split style of the video layout.
    static constexpr int32_t kVideoSplitStyle = 1001;

    // The current service, made when there is none.
    static std::shared_ptr<MeetingRoomService> shareInstance();
    // The current service or null; makes nothing.
    static std::shared_ptr<MeetingRoomService> current();
    // Lets go of the current service and ends it at once (subscriptions, subjects, adaptor),
    // even while callers still hold it; the next shareInstance() makes a new one.
    static void destroy();

    ~MeetingRoomService();
    MeetingRoomService(const MeetingRoomService&) = delete;
    MeetingRoomService& operator=(const MeetingRoomService&) = delete;

    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Subject = zmplatform::rx::Subject<T>;

    // The room's state adaptor; commands go nowhere without one.
    std::shared_ptr<MeetingRoomStateAdaptor> adaptor_MeetingRoomState() const { return m_adaptor; }
    void setAdaptor_MeetingRoomState(std::shared_ptr<MeetingRoomStateAdaptor> adaptor) { m_adaptor = std::move(adaptor); }

    // The meeting screens are in landscape.
    bool isLandscape() const { return m_isLandscape.get(); }
    void setIsLandscape(bool on) { m_isLandscape.set(on); }
    // The room's sound is switched off; cleared when the room sets a play volume above 0.
    bool isSlience() const { return m_isSlience.get(); }
    void setIsSlience(bool on) { m_isSlience.set(on); }
    // The value now, then every assignment (equal ones too), on the assigning thread.
    zmplatform::rx::Signal<bool> isLandscapeSignal() const { return m_isLandscape.signal(); }
    zmplatform::rx::Signal<bool> isSlienceSignal() const { return m_isSlience.signal(); }
    // Set around layout changes: false at the start and true at the end of applying a received
    // window state, true during setLayoutModelSplit.
    bool needBroadcastLayout() const { return m_needBroadcastLayout; }
    void setNeedBroadcastLayout(bool on) { m_needBroadcastLayout = on; }

    std::shared_ptr<LocalLayoutModel> layoutModel() const { return m_layoutModel; }
    // 2 video disabled in the room settings; 1 video on and initial window mode 2; else 0.
    int64_t productType() const { return m_productType; }
    void setProductType(int64_t type) { m_productType = type; }
    std::shared_ptr<RoomInfoObj> currentRoomInfo() const { return m_currentRoomInfo; }
    std::shared_ptr<ClientConfigObj> clientCongfig() const { return m_clientConfig; }
    int64_t inviteCode() const { return m_inviteCode; }
    void setInviteCode(int64_t code) { m_inviteCode = code; }
    // Remote users now sharing data.
    const std::vector<uint32_t>& meetingRoomSharedUsers() const { return m_sharedUsers; }
    // The server recording state last announced.
    int64_t nServerRecordStatus = 0;
    int64_t nServerRecordType = 0;
    int64_t nRecordStartTime = 0;
    // The room's window state: replaced by each received one, filled and sent by a broadcast.
    std::shared_ptr<RoomWndStateObj> roomWndModel() const { return m_roomWndModel; }
    // Whether the last received window state used the new protocol.
    bool isNewProtocol() const { return m_isNewProtocol; }

    // About the local user's presenter request: 0 not allowed (a listener), 1 already asked,
    // 2 may ask (the meeting screen asks the user).
    const Subject<int64_t> applyMaster;
    // A tap on the meeting area asks for the tool bar.
    const Subject<Unit> showToolsBar;
    // Any sender asks the meeting screen to leave the room.
    const Subject<Unit> exitMeetingRoomSubject;
    // The network is lost.
    const Subject<Unit> networkIsNotAvailabeleSignal;
    // Asks the meeting screen to open the screen-broadcast picker.
    const Subject<Unit> shareScreenSignal;
    // The local user's own screen-share block was closed.
    const Subject<Unit> removeLocalShareScreenSignal;

    // Applies a window state received from the room.
    void onRemoteLayout(const std::shared_ptr<insideOnWndState>& wnd);
    // Sends the local layout to the room when the local user may set the layout.
    void localMainSpeakerBroadcastLayout();
    // Runs change, which changes the layout model's data block list in place: the list's own
    // change broadcasts nothing (assignments of the other observed properties still do). Main
    // thread; change may call back into the service.
    void changeDataBlockListInPlace(const std::function<void()>& change);
    // Leaves full-screen mode and broadcasts with the split style.
    void setLayoutModelSplit(int64_t split);
    // A sharer state: 2 adds a remote user, 0 removes it; the local user is never listed.
    void addOrRemoveSharedUser(uint32_t userId, uint8_t state);
    // Sends a rights request to the room (RolePermissionManager's rights writer).
    void WriteQueryOperateRights(const OperateRightsDataObj* data);

private:
    struct Token {};

public:
    explicit MeetingRoomService(Token);

private:
    static std::shared_ptr<MeetingRoomService> Make();
    void bindWndLayout();
    void bindViewModel();
    void initMeetingRoomData();
    // Disposes the subscriptions, completes the subjects in order, lets go of the adaptor; once.
    void Teardown();

    std::shared_ptr<MeetingRoomStateAdaptor> m_adaptor;
    std::shared_ptr<LocalLayoutModel> m_layoutModel;
    std::shared_ptr<RoomWndStateObj> m_roomWndModel;
    std::shared_ptr<RoomInfoObj> m_currentRoomInfo;
    std::shared_ptr<ClientConfigObj> m_clientConfig;
    std::vector<uint32_t> m_sharedUsers;  // meetingRoomSharedUsersMarr
    zmplatform::rx::Property<bool> m_isLandscape{false};
    zmplatform::rx::Property<bool> m_isSlience{false};
    bool m_needBroadcastLayout = false;
    // Set while changeDataBlockListInPlace runs.
    bool m_dataBlockListInPlace = false;
    bool m_isNewProtocol = false;
    bool m_tornDown = false;
    int64_t m_productType = 0;
    int64_t m_inviteCode = 0;
    zmplatform::rx::Disposable m_wndLayoutDisposable;
    zmplatform::rx::CompositeDisposable m_untilFreed;
};
