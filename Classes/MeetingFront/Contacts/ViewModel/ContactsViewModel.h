// The company address book: loads, through the web bridge, the department tree, the user's
// contact groups with their members and every company user, makes sure the favourites group
// exists, and keeps the long-lived view models every contacts screen reads (the root
// department, the favourites group, the group list, one view model per user), with the users'
// presence kept up to date.
//
// A load (loadDataCommand):
//   1. While the favourites group's ID is unknown (0), asks for the favourites group and makes
//      "收藏群组" (type "Collection") when the server has none; code 20822 ends the load silently
//      and posts "kContactsDataReload", so screens show what they hold.
//   2. Then three loads at once: the company users in pages of 1000 (three refused requests
//      tolerated per walk; a page that brings no user not already gathered ends the walk with
//      what was gathered), the department tree, and the groups followed by each group's
//      members, one group after the other (three refusals per walk).
//   3. When all three finished, the users' view models and the department tree are built on a
//      background lane; the favourites group and group list are built, compared with the held
//      ones (a change of departments or groups sends on structChangeSubject) and merged into
//      them on the main queue, the user lists replaced, favourites changes made during the load
//      replayed, presence asked for all users in one query, the load completed and
//      "kContactsDataReload" posted.
//   The named timer "kLoadDataCommandTimeOutKey" fails a load not finished after 60 s
//   ("TimeOutHint"). Any error of the load's commands is sent on errors and cancels the load;
//   the held view models keep the last finished load's data.
//
// Each load has a generation: results of a cancelled load (a walk still under way, a build on
// the background lane) are dropped and never reach a later load. A load asked for while one runs
// joins it (loadData()); loadDataCommand itself, like every command, refuses a second execution.
//
// Presence: the user-online adaptor's answers set each user's status (1 in a meeting, 2 online,
// 0 offline; unknown ids ignored) on the main queue; a change of users' status asks for those
// users, and the presence connection coming online asks for all.
//
// Threads: the commands are executed, and the properties read, on the main thread; web answers
// and time-outs come there. Only the user view models and the department tree of a load are
// built off it, before anyone else sees them. No lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingFront/Contacts/Group/GroupListViewModel.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Scheduler.h"
#include "platform/reactive/Subject.h"

class PaasOnlineAdaptor;

class ContactsViewModel : public ZMViewModel {
public:
    static constexpr const char* kContactsDataReload = "kContactsDataReload";
    static constexpr const char* kLoadDataCommandTimeOutKey = "kLoadDataCommandTimeOutKey";
    static constexpr const char* kErrorDomain = "MeetingFrontErrorDomain";
    static constexpr int64_t kErrorCode = 675;
    static constexpr const char* kCollectionGroupName = "收藏群组";
    static constexpr int32_t kPageSize = 1000;
    static constexpr int kToleratedRefusals = 3;
    static constexpr uint32_t kLoadTimeOutMs = 60 * 1000;
    static constexpr int64_t kNoCollectionAccess = 20822;

    using Unit = zmplatform::rx::Unit;
    using UserRecords = std::vector<std::shared_ptr<tagOnlineUserInfoObj>>;
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;
    using CreateGroupCommand = zmplatform::rx::Command<std::shared_ptr<tagCreateGroupInfoObj>, Unit>;
    using UsersCommand = zmplatform::rx::Command<Unit, std::shared_ptr<UserRecords>>;
    using DeptCommand = zmplatform::rx::Command<Unit, std::shared_ptr<::tagDeptListObj>>;
    using GroupsCommand = zmplatform::rx::Command<int64_t, std::shared_ptr<::tagGroupListObj>>;

    ~ContactsViewModel() override;
    void initialize() override;

    // Commands the screens use.
    const std::shared_ptr<UnitCommand>& loadDataCommand() const { return m_loadDataCommand; }
    const std::shared_ptr<CreateGroupCommand>& createGroupCommand() const { return m_createGroupCommand; }
    const std::shared_ptr<UnitCommand>& refreshGroupListCommand() const { return m_refreshGroupListCommand; }
    // Starts a load, or joins the one running: the signal of that load.
    zmplatform::rx::Signal<Unit> loadData();

    bool isLoading() const { return m_loadDataCommand->isExecuting(); }
    zmplatform::rx::Subject<Unit> structChangeSubject() const { return m_structChangeSubject; }
    const std::shared_ptr<GroupViewModel>& collectionViewModel() const { return m_collectionViewModel; }
    const std::shared_ptr<GroupListViewModel>& groupListViewModel() const { return m_groupListViewModel; }
    const std::shared_ptr<DeptNodeViewModel>& rootDeptViewModel() const { return m_rootDeptViewModel; }
    const OnlineUserViewModel::List& allUserViewModelList() const { return m_allUserViewModelList; }
    const GroupViewModel::AllUserMap& allUserViewModelMap() const { return m_allUserViewModelMap; }

    // The records of the last finished load (the group records also after a group refresh).
    const std::shared_ptr<::tagDeptListObj>& tagDeptListObj() const { return m_deptListObj; }
    const std::shared_ptr<::tagGroupListObj>& tagGroupListObj() const { return m_groupListObj; }
    const UserRecords& allUserList() const { return m_allUserList; }

    // The load's parts, for the load and the group refresh.
    const std::shared_ptr<DeptCommand>& loadDeptInfoCommand() const { return m_loadDeptInfoCommand; }
    const std::shared_ptr<GroupsCommand>& loadGroupInfoListCommand() const { return m_loadGroupInfoListCommand; }
    const std::shared_ptr<UsersCommand>& loadAllUserInfoCommand() const { return m_loadAllUserInfoCommand; }
    const std::shared_ptr<UnitCommand>& createCollectionGroupCommand() const { return m_createCollectionGroupCommand; }
    zmplatform::rx::Subject<Unit> cancelLoadDataSubject() const { return m_cancelLoadDataSubject; }

    // Domain "MeetingFrontErrorDomain", 675: the text (the text of "NetworkFailedMsg" when there
    // is none) and the way to show it.
    static zmplatform::Error createErrorInfoWithMessage(const std::optional<std::string>& message, uint64_t boxType);

    // Where presence comes from: by default the data container's presence adaptor; tests put
    // their own (null restores the default). Read when a view model is made and at each query.
    static void setPresenceAdaptor(std::shared_ptr<PaasOnlineAdaptor> adaptor);

    // Asks presence for the users (one query; nothing for none) and for every listed user.
    void queryOnlineStatusWithUserList(const std::vector<int64_t>& userIds);
    void queryAllUserOnlineStatus();

private:
    struct Load;
    struct Built;

    void bindViewModel();
    void bindPresence();
    zmplatform::rx::Signal<Unit> LoadSignal();
    void loadDataWithSubscriber(const std::shared_ptr<Load>& load);
    void initViewModel(const std::shared_ptr<Load>& load, const std::shared_ptr<Built>& built);
    void refreshGroupList(const std::shared_ptr<::tagGroupListObj>& groups);
    void listenCollectionNotify();
    void addCollection(const std::shared_ptr<OnlineUserViewModel>& user);
    void removeCollection(const std::shared_ptr<OnlineUserViewModel>& user);
    void updateCollectionChange();
    void applyStatus(int64_t userId, uint64_t status);

    zmplatform::rx::Signal<Unit> CreateCollectionGroup();
    zmplatform::rx::Signal<Unit> CreateGroup(const std::shared_ptr<tagCreateGroupInfoObj>& group);
    zmplatform::rx::Signal<Unit> RefreshGroups();
    zmplatform::rx::Signal<std::shared_ptr<UserRecords>> LoadAllUsers();
    zmplatform::rx::Signal<std::shared_ptr<::tagDeptListObj>> LoadDepts();
    zmplatform::rx::Signal<std::shared_ptr<::tagGroupListObj>> LoadGroups(int64_t filter);

    std::shared_ptr<UnitCommand> m_loadDataCommand;
    std::shared_ptr<CreateGroupCommand> m_createGroupCommand;
    std::shared_ptr<UnitCommand> m_refreshGroupListCommand;
    std::shared_ptr<DeptCommand> m_loadDeptInfoCommand;
    std::shared_ptr<GroupsCommand> m_loadGroupInfoListCommand;
    std::shared_ptr<UsersCommand> m_loadAllUserInfoCommand;
    std::shared_ptr<UnitCommand> m_createCollectionGroupCommand;
    zmplatform::rx::Subject<Unit> m_structChangeSubject;
    zmplatform::rx::Subject<Unit> m_cancelLoadDataSubject;

    std::shared_ptr<GroupViewModel> m_collectionViewModel;
    std::shared_ptr<GroupListViewModel> m_groupListViewModel;
    std::shared_ptr<DeptNodeViewModel> m_rootDeptViewModel;
    OnlineUserViewModel::List m_allUserViewModelList;
    GroupViewModel::AllUserMap m_allUserViewModelMap;
    std::shared_ptr<::tagDeptListObj> m_deptListObj;
    std::shared_ptr<::tagGroupListObj> m_groupListObj;
    UserRecords m_allUserList;
    // Favourites changes heard during a load: user ID, true for an addition.
    std::vector<std::pair<int64_t, bool>> m_collectionChangeRecored;

    uint64_t m_generation = 0;
    std::optional<zmplatform::rx::Signal<Unit>> m_runningLoad;
    zmplatform::rx::Scheduler m_buildLane;
    zmplatform::NotificationToken m_addCollectionToken, m_removeCollectionToken;
    zmplatform::rx::CompositeDisposable m_bindings;
};
