// The app's entry to the meeting's role permissions: the current engine adaptor with a copy of
// the role table and the permission definitions, the nine permission helpers, the app-wide
// notifications of permission changes, and the operate-rights exchange (ask the room for a
// sharing or layout right, then call the asker back) with the layout and host flags.
//
// Refresh (resetAdaptor): a new adaptor every time; the tables and the helpers are replaced only
// when the engine is complete (otherwise a debug line, NO, and the previous ones stay). Every
// post refreshes first, so observers find helpers that already see the change. Notifications:
// "ZM<code>Notify" for one permission, "kNotificationPermissionChange" for any change, on
// zmplatform::NotificationCenter::defaultCenter(), no object.
//
// Rights requests wait in a list until an answer with the same operate and rights arrives; one
// answer calls every matching request back, newest first, with (result == 0, answer) and
// removes them; others stay. reset() (a new meeting screen) drops the pending requests without
// calling them. Requests go to the room through the rights writer; until one is installed they
// are only logged.
//
// Threads: the meeting's events, screens and observers all run on the main thread; the manager
// may still be used from any thread. One lock, m_lock, over every field; it is never held while
// the engine is asked, a callback or the rights writer runs, or a notification is posted, so
// callbacks may call the manager again (the layout chain does).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/PermissionHelpers.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Classes/records/InMeetingRecords.h"
#include "platform/foundation/NotificationCenter.h"

class RolePermissionManager {
public:
    // Posted, after a refresh, for any change of permissions.
    static constexpr const char* kNotificationPermissionChange = "kNotificationPermissionChange";
    using Callback = OperateRightsDataObj::Callback;
    // Sends a rights request to the room.
    using RightsWriter = std::function<void(const OperateRightsDataObj& request)>;

    // The process's manager, made on first use (safe against concurrent first calls), never
    // destroyed. Once made it answers the meeting room's share gate (OthersShareGate.h) from
    // its share helper.
    static RolePermissionManager& shared();
    RolePermissionManager(const RolePermissionManager&) = delete;
    RolePermissionManager& operator=(const RolePermissionManager&) = delete;

    // "ZM<code>Notify".
    static std::string NotifyNameForPermission(const std::string& code);

    // A new meeting screen: isCanAutoLayout NO, pending requests dropped (logged), refresh.
    bool reset();
    bool resetAdaptor();
    void postNotifyWithPermission(const std::string& code);
    void postPermissionChangeNotify();

    void requestOperateRights(int32_t operate, int32_t rights, int32_t userId, int32_t rightsIndex, Callback callback);
    // The request, then the layout right: when it succeeds, who holds the layout (4, 1); when
    // nobody does, an application for it (1, 1). The callback gets the answer to its own request
    // and whether the last step succeeded; it is called once, NO at the first refusal. A reset
    // (a new meeting screen) before a step is asked ends the chain there, logged, the callback
    // not called: the next meeting is not asked for the layout right.
    void sharedWithLayoutRights(int32_t operate, int32_t rights, int32_t userId, int32_t rightsIndex,
                                Callback callback);
    void OnOperateRightsWithResult(int32_t result, const std::shared_ptr<OperateRightsDataObj>& answer);
    // For a layout answer (rights 1): whether the local user holds the layout right.
    void isCanBoardcastVideo(const OperateRightsDataObj* answer);

    // Where requests go; an empty writer puts back the logging one.
    void setRightsWriter(RightsWriter writer);

    std::shared_ptr<RolePermissionEngineAdaptor> adaptor() const;
    RoleInfoObjList roleInfoList() const;
    RolePermissionInfoObjDict permissionInfoMap() const;
    std::shared_ptr<AudioPermissionHelper> audioHelper() const;
    std::shared_ptr<VideoPermissionHelper> videoHelper() const;
    std::shared_ptr<PresenterPermissionHelper> presenterHelper() const;
    std::shared_ptr<SharePermissionHelper> shareHelper() const;
    std::shared_ptr<LayoutPermissionHelper> layoutHelper() const;
    std::shared_ptr<ChatPermissionHelper> chatHelper() const;
    std::shared_ptr<ParticipantPermissionHelper> participantHelper() const;
    std::shared_ptr<LocalPermissionHelper> localHelper() const;
    std::shared_ptr<InvitationPermissionHelper> invitationHelper() const;
    // The pending requests, oldest first.
    std::vector<std::shared_ptr<OperateRightsDataObj>> operateRights() const;
    bool isCanAutoLayout() const;
    void setIsCanAutoLayout(bool value);
    bool isHost() const;
    void setIsHost(bool value);
    bool isGiveHost() const;
    void setIsGiveHost(bool value);

private:
    RolePermissionManager();
    ~RolePermissionManager() = default;

    // Appends the request and sends it, unless a reset has come since `generation` (none: in any
    // case); false when it did not.
    bool Enqueue(std::optional<uint64_t> generation, int32_t operate, int32_t rights, int32_t userId,
                 int32_t rightsIndex, Callback callback);

    struct Helpers {
        std::shared_ptr<AudioPermissionHelper> audio;
        std::shared_ptr<VideoPermissionHelper> video;
        std::shared_ptr<PresenterPermissionHelper> presenter;
        std::shared_ptr<SharePermissionHelper> share;
        std::shared_ptr<LayoutPermissionHelper> layout;
        std::shared_ptr<ChatPermissionHelper> chat;
        std::shared_ptr<ParticipantPermissionHelper> participant;
        std::shared_ptr<LocalPermissionHelper> local;
        std::shared_ptr<InvitationPermissionHelper> invitation;
    };

    mutable std::mutex m_lock;
    std::shared_ptr<RolePermissionEngineAdaptor> m_adaptor;           // guarded by m_lock
    RoleInfoObjList m_roleInfoList;                                   // guarded by m_lock
    RolePermissionInfoObjDict m_permissionInfoMap;                    // guarded by m_lock
    Helpers m_helpers;                                                // guarded by m_lock
    std::vector<std::shared_ptr<OperateRightsDataObj>> m_operateRights;  // guarded by m_lock
    RightsWriter m_writer;                                            // guarded by m_lock
    bool m_canAutoLayout = false;                                     // guarded by m_lock
    bool m_host = false;                                              // guarded by m_lock
    bool m_giveHost = false;                                          // guarded by m_lock
    uint64_t m_generation = 0;  // resets so far; guarded by m_lock
};

// Calls handler on the main queue for the notifications of each listed permission that has a
// name now (the shared manager's adaptor; numbers without one are skipped) and for every
// "kNotificationPermissionChange", for as long as owner lives. Nothing for a missing owner.
void zm_addObserverWithPermissions(const std::shared_ptr<zmplatform::Object>& owner,
                                   const std::vector<int64_t>& permissions,
                                   std::function<void(const zmplatform::Notification&)> handler);
