#include "Classes/MeetingFront/Contacts/ViewModel/ContactsViewModel.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/OnlineUserRecords.h"
#include "platform/dispatch/NamedTimers.h"

using namespace zmplatform;
using rx::Disposable;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

std::string ContactsText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

Error NoInternet() { return ZMError::zm_defaultErrorWithDescription(ContactsText("noInternetTip"), ZMError::kMessageBox); }
Error TimedOut() { return ContactsViewModel::createErrorInfoWithMessage(ContactsText("TimeOutHint"), ZMError::kMessageBox); }

// The refusal of a reply: the record's message as it came, or none for a call without a record.
Error Refusal(const std::shared_ptr<tagRespondInfoObj>& rep) {
    return ContactsViewModel::createErrorInfoWithMessage(rep ? std::optional<std::string>(rep->strMessage) : std::nullopt,
                                                         ZMError::kMessageBox);
}

template <class Record>
bool Accepted(const std::shared_ptr<Record>& r) {
    return r && r->rep && r->rep->nCode == 1;
}

template <class Record>
std::shared_ptr<tagRespondInfoObj> RepOf(const std::shared_ptr<Record>& r) {
    return r ? r->rep : nullptr;
}

// Sends a request whose completion is back, then guards it with its own time-out callback
// (the web bridge keeps one per request). A request the bridge neither took nor answered ends
// as a call without a record. The answer, the time-out and that end come at most once in all.
template <class Record>
void Issue(const std::function<int64_t(WebRequestBack<Record>)>& send,
           std::function<void(std::shared_ptr<Record>)> answer, std::function<void()> timedOut) {
    auto done = std::make_shared<bool>(false);
    WebRequestBack<Record> back = [done, answer](uint32_t, std::shared_ptr<Record> r) {
        if (*done) return;
        *done = true;
        answer(std::move(r));
    };
    MeetingFrontManager& bridge = MeetingFrontManager::instance();
    const int64_t task = send(back);
    if (task > 0) {
        bridge.setTimeOutBlock([done, timedOut] {
            if (*done) return;
            *done = true;
            timedOut();
        });
    } else if (!*done) {
        back(0, nullptr);
    }
}

// One walk of a command: stopped once the command's execution ended (finished or cancelled).
template <class Out>
struct Walk {
    explicit Walk(Subscriber<Out> subscriber) : s(std::move(subscriber)) {}
    Subscriber<Out> s;
    bool stopped = false;
};

struct UserWalk : Walk<std::shared_ptr<ContactsViewModel::UserRecords>> {
    using Walk::Walk;
    std::shared_ptr<ContactsViewModel::UserRecords> users = std::make_shared<ContactsViewModel::UserRecords>();
    std::set<int64_t> seen;
};

void WalkPages(const std::shared_ptr<UserWalk>& walk, int32_t page, int errors) {
    Issue<tagPageUserListObj>(
        [page](WebRequestBack<tagPageUserListObj> back) {
            return MeetingFrontManager::instance().queryCompanyUser(page, ContactsViewModel::kPageSize, std::move(back));
        },
        [walk, page, errors](std::shared_ptr<tagPageUserListObj> r) {
            if (walk->stopped) return;
            // The signed-in user is one of the company's users: an accepted reply that brings
            // nobody while nobody was gathered lacks its result and is no empty company.
            const bool empty = Accepted(r) && r->userList.empty() && walk->users->empty();
            if (!Accepted(r) || empty) {
                if (errors < ContactsViewModel::kToleratedRefusals) WalkPages(walk, page, errors + 1);
                else walk->s.sendError(Refusal(empty ? nullptr : RepOf(r)));
                return;
            }
            size_t fresh = 0;
            for (const auto& user : r->userList)
                if (user && walk->seen.insert(user->ID).second) {
                    walk->users->push_back(user);
                    ++fresh;
                }
            const int64_t gathered = static_cast<int64_t>(walk->users->size());
            // A total that shrank below what was gathered ends the walk too.
            const bool last = gathered >= r->totalRowsAmount;
            if (!last && fresh == 0) {
                ZMLogWarn("page %d of the company users brought no new user: %lld of %lld gathered, the walk ends",
                          page, static_cast<long long>(gathered), static_cast<long long>(r->totalRowsAmount));
            }
            if (last || fresh == 0) {
                walk->s.sendNext(walk->users);
                walk->s.sendCompleted();
                return;
            }
            WalkPages(walk, page + 1, errors);
        },
        [walk] {
            if (!walk->stopped) walk->s.sendError(TimedOut());
        });
}

struct GroupWalk : Walk<std::shared_ptr<tagGroupListObj>> {
    using Walk::Walk;
    std::shared_ptr<tagGroupListObj> groups;
};

void WalkMembers(const std::shared_ptr<GroupWalk>& walk, size_t index, int errors) {
    const auto& list = walk->groups->groupList;
    if (index >= list.size()) {
        walk->s.sendNext(walk->groups);
        walk->s.sendCompleted();
        return;
    }
    const std::shared_ptr<tagGroupInfoObj> group = list[index];
    if (!group) {
        WalkMembers(walk, index + 1, errors);
        return;
    }
    Issue<tagOnlineUserListObj>(
        [group](WebRequestBack<tagOnlineUserListObj> back) {
            return MeetingFrontManager::instance().queryGroupUser(group->ID, std::move(back));
        },
        [walk, group, index, errors](std::shared_ptr<tagOnlineUserListObj> r) {
            if (walk->stopped) return;
            if (!Accepted(r)) {
                if (errors < ContactsViewModel::kToleratedRefusals) WalkMembers(walk, index, errors + 1);
                else walk->s.sendError(Refusal(RepOf(r)));
                return;
            }
            for (const auto& user : r->userList)
                if (user) group->userList.push_back(user);
            WalkMembers(walk, index + 1, errors);
        },
        [walk] {
            if (!walk->stopped) walk->s.sendError(TimedOut());
        });
}

std::mutex g_presenceLock;  // guards g_presence only
std::shared_ptr<PaasOnlineAdaptor> g_presence;

std::shared_ptr<PaasOnlineAdaptor> Presence() {
    {
        std::lock_guard<std::mutex> hold(g_presenceLock);
        if (g_presence) return g_presence;
    }
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    return online ? online->paasOnlineAdaptor() : nullptr;
}

std::shared_ptr<UserOnlineAdaptor> UserOnline() {
    auto paas = Presence();
    return paas ? paas->userOnlineAdaptor() : nullptr;
}

}  // namespace

// One load: its generation, its subscriber and what its three parts brought.
struct ContactsViewModel::Load {
    explicit Load(Subscriber<Unit> s) : subscriber(std::move(s)) {}
    uint64_t generation = 0;
    Subscriber<Unit> subscriber;
    std::atomic<bool> ended{false};  // set on the main thread, also read on the build lane
    int pending = 3;
    std::shared_ptr<UserRecords> users;
    std::shared_ptr<::tagDeptListObj> depts;
    std::shared_ptr<::tagGroupListObj> groups;
    rx::CompositeDisposable parts;
};

// What the background lane built of a load.
struct ContactsViewModel::Built {
    GroupViewModel::AllUserMap map;
    OnlineUserViewModel::List sorted;
    std::shared_ptr<DeptNodeViewModel> root;
    double milliseconds = 0;
};

ContactsViewModel::~ContactsViewModel() {
    m_bindings.dispose();
    m_addCollectionToken.reset();
    m_removeCollectionToken.reset();
    debugPrint("ContactsViewModel : dealloc");
}

Error ContactsViewModel::createErrorInfoWithMessage(const std::optional<std::string>& message, uint64_t boxType) {
    Value::Dict info;
    info[Error::kLocalizedDescriptionKey] = Value(message ? *message : ContactsText("NetworkFailedMsg"));
    info[ZMError::kMessageTypeKey] = Value(boxType);
    return Error(kErrorDomain, kErrorCode, std::move(info));
}

void ContactsViewModel::initialize() {
    ZMViewModel::initialize();
    m_allUserList.clear();
    m_collectionViewModel = ZMViewModel::create<GroupViewModel>();
    m_groupListViewModel = ZMViewModel::create<GroupListViewModel>();
    m_rootDeptViewModel = ZMViewModel::create<DeptNodeViewModel>();
    m_allUserViewModelList.clear();
    m_allUserViewModelMap.clear();
    m_collectionChangeRecored.clear();
    m_deptListObj = std::make_shared<::tagDeptListObj>();
    m_groupListObj = std::make_shared<::tagGroupListObj>();
    m_buildLane = rx::Scheduler::background();
    bindViewModel();
}

void ContactsViewModel::bindViewModel() {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    const Signal<Unit> cancel = m_cancelLoadDataSubject.signal();

    m_loadDataCommand = std::make_shared<UnitCommand>([weak, cancel](const Unit&) {
        auto self = weak.lock();
        return self ? self->LoadSignal().takeUntil(cancel) : Signal<Unit>::empty();
    });
    m_createCollectionGroupCommand = std::make_shared<UnitCommand>([weak, cancel](const Unit&) {
        auto self = weak.lock();
        return self ? self->CreateCollectionGroup().takeUntil(cancel) : Signal<Unit>::empty();
    });
    m_loadAllUserInfoCommand = std::make_shared<UsersCommand>([weak, cancel](const Unit&) {
        auto self = weak.lock();
        return self ? self->LoadAllUsers().takeUntil(cancel) : Signal<std::shared_ptr<UserRecords>>::empty();
    });
    m_loadDeptInfoCommand = std::make_shared<DeptCommand>([weak, cancel](const Unit&) {
        auto self = weak.lock();
        return self ? self->LoadDepts().takeUntil(cancel) : Signal<std::shared_ptr<::tagDeptListObj>>::empty();
    });
    m_loadGroupInfoListCommand = std::make_shared<GroupsCommand>([weak, cancel](const int64_t& filter) {
        auto self = weak.lock();
        return self ? self->LoadGroups(filter).takeUntil(cancel) : Signal<std::shared_ptr<::tagGroupListObj>>::empty();
    });
    m_createGroupCommand = std::make_shared<CreateGroupCommand>([weak](const std::shared_ptr<tagCreateGroupInfoObj>& group) {
        auto self = weak.lock();
        return self ? self->CreateGroup(group) : Signal<Unit>::empty();
    });
    m_refreshGroupListCommand = std::make_shared<UnitCommand>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->RefreshGroups() : Signal<Unit>::empty();
    });

    // Every error of the load's commands and of a group's creation is shown and cancels the load.
    const rx::Subject<Unit> cancelSubject = m_cancelLoadDataSubject;
    auto forward = [weak, cancelSubject](const Error& e) {
        if (auto self = weak.lock()) self->errors().sendNext(e);
        cancelSubject.sendNext(Unit());
    };
    m_bindings.add(m_loadDataCommand->errors().subscribe(forward));
    m_bindings.add(m_createGroupCommand->errors().subscribe(forward));
    m_bindings.add(m_loadAllUserInfoCommand->errors().subscribe(forward));
    m_bindings.add(m_loadDeptInfoCommand->errors().subscribe(forward));
    m_bindings.add(m_loadGroupInfoListCommand->errors().subscribe(forward));
    m_bindings.add(m_createCollectionGroupCommand->errors().subscribe(forward));

    bindPresence();
}

void ContactsViewModel::bindPresence() {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    auto paas = Presence();
    if (!paas) return;
    m_bindings.add(paas->OnOnlineEvents.signal().subscribe([weak](const std::tuple<>&) {
        rx::Scheduler::mainThread().schedule([weak] {
            if (auto self = weak.lock()) self->queryAllUserOnlineStatus();
        });
    }));
    auto users = paas->userOnlineAdaptor();
    if (!users) return;
    m_bindings.add(users->OnUserStatusChangedEvents.signal().subscribe([weak](const std::tuple<UserIdList>& e) {
        UserIdList ids = std::get<0>(e);
        rx::Scheduler::mainThread().schedule([weak, ids] {
            if (auto self = weak.lock()) self->queryOnlineStatusWithUserList(ids);
        });
    }));
    m_bindings.add(users->OnQueryUserStatusEvents.signal().subscribe(
        [weak](const std::tuple<std::shared_ptr<UserOnlineInfoObj>>& e) {
            const auto& info = std::get<0>(e);
            if (!info) return;
            const int64_t id = info->userId;
            const uint64_t status = info->isInMeeting() ? 1 : (info->status != 0 ? 2 : 0);
            // The lists and the rows belong to the main thread.
            rx::Scheduler::mainThread().schedule([weak, id, status] {
                if (auto self = weak.lock()) self->applyStatus(id, status);
            });
        }));
}

void ContactsViewModel::setPresenceAdaptor(std::shared_ptr<PaasOnlineAdaptor> adaptor) {
    std::lock_guard<std::mutex> hold(g_presenceLock);
    g_presence = std::move(adaptor);
}

void ContactsViewModel::applyStatus(int64_t userId, uint64_t status) {
    auto it = m_allUserViewModelMap.find(userId);
    if (it != m_allUserViewModelMap.end() && it->second) it->second->setStatus(status);
}

void ContactsViewModel::queryOnlineStatusWithUserList(const std::vector<int64_t>& userIds) {
    if (userIds.empty()) return;
    if (auto users = UserOnline()) users->queryUserStatusWithUserList(userIds);
}

void ContactsViewModel::queryAllUserOnlineStatus() {
    std::vector<int64_t> ids;
    ids.reserve(m_allUserViewModelList.size());
    for (const auto& user : m_allUserViewModelList)
        if (user && user->userInfo()) ids.push_back(user->userInfo()->ID);
    queryOnlineStatusWithUserList(ids);
}

Signal<Unit> ContactsViewModel::loadData() {
    if (m_runningLoad && m_loadDataCommand->isExecuting()) return *m_runningLoad;
    Signal<Unit> load = m_loadDataCommand->execute(Unit());
    if (m_loadDataCommand->isExecuting()) m_runningLoad = load;
    return load;
}

Signal<Unit> ContactsViewModel::LoadSignal() {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        auto load = std::make_shared<Load>(s);
        load->generation = ++self->m_generation;
        // Changes recorded during an earlier load that did not finish are in the server's data now.
        self->m_collectionChangeRecored.clear();
        std::weak_ptr<Load> weakLoad = load;
        NamedTimers::shared().start(kLoadDataCommandTimeOutKey, kLoadTimeOutMs, false, [weakLoad] {
            auto l = weakLoad.lock();
            if (l && !l->ended) l->subscriber.sendError(TimedOut());
        });
        if (self->m_collectionViewModel->groupInfo() && self->m_collectionViewModel->groupInfo()->ID != 0) {
            self->loadDataWithSubscriber(load);
        } else {
            load->parts.add(self->m_createCollectionGroupCommand->execute(Unit()).subscribe(
                nullptr,
                [load](const Error& e) {
                    // Errors of the step itself have cancelled the load already; this one is
                    // the step's refusal to run at all.
                    if (!load->ended) load->subscriber.sendError(e);
                },
                [weak, load] {
                    auto me = weak.lock();
                    if (me && !load->ended) me->loadDataWithSubscriber(load);
                }));
        }
        return Disposable::create([load] {
            load->ended = true;
            load->parts.dispose();
            NamedTimers::shared().cancel(kLoadDataCommandTimeOutKey);
        });
    });
}

void ContactsViewModel::loadDataWithSubscriber(const std::shared_ptr<Load>& load) {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    auto failed = [load](const Error& e) {
        if (!load->ended) load->subscriber.sendError(e);
    };
    auto finished = [weak, load] {
        auto self = weak.lock();
        if (!self || load->ended || --load->pending > 0) return;
        if (!load->users || !load->depts || !load->groups) return;  // a part ended without its result
        // The users and the tree are built off the main thread; the rest goes on there.
        auto users = load->users;
        auto depts = load->depts;
        int32_t collectionId = 0;
        for (const auto& group : load->groups->groupList)
            if (group && group->type == 0) {
                collectionId = group->ID;
                break;
            }
        const auto me = MeetingFrontService::instance().userInfoObj();
        const int64_t signedIn = me ? me->userId : 0;
        self->m_buildLane.schedule([weak, load, users, depts, collectionId, signedIn] {
            if (load->ended) return;
            const auto start = std::chrono::steady_clock::now();
            auto built = std::make_shared<Built>();
            DeptNodeViewModel::DeptUserDict byDept;
            OnlineUserViewModel::List list;
            for (const auto& record : *users) {
                if (!record || record->ID == signedIn) continue;
                auto user = ZMViewModel::create<OnlineUserViewModel>(record);
                user->setCollectionGroupID(collectionId);
                byDept[record->deptId].push_back(user);
                built->map[record->ID] = user;
                list.push_back(user);
            }
            built->root = ZMViewModel::create<DeptNodeViewModel>(depts->root, byDept);
            built->sorted = OnlineUserViewModel::sortedByNickname(list);
            built->milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            rx::Scheduler::mainThread().schedule([weak, load, built] {
                if (auto self = weak.lock()) self->initViewModel(load, built);
            });
        });
    };
    load->parts.add(m_loadAllUserInfoCommand->execute(Unit()).subscribe(
        [load](const std::shared_ptr<UserRecords>& users) { load->users = users; }, failed, finished));
    load->parts.add(m_loadDeptInfoCommand->execute(Unit()).subscribe(
        [load](const std::shared_ptr<::tagDeptListObj>& depts) { load->depts = depts; }, failed, finished));
    load->parts.add(m_loadGroupInfoListCommand->execute(0).subscribe(
        [load](const std::shared_ptr<::tagGroupListObj>& groups) { load->groups = groups; }, failed, finished));
}

void ContactsViewModel::initViewModel(const std::shared_ptr<Load>& load, const std::shared_ptr<Built>& built) {
    // A load that ended meanwhile (cancelled, timed out) or a later one's remains change nothing.
    if (load->ended || load->generation != m_generation) return;
    NamedTimers::shared().cancel(kLoadDataCommandTimeOutKey);
    ZMLogInfo("获取通讯录数据完成");

    std::shared_ptr<tagGroupInfoObj> collection;
    for (const auto& group : load->groups->groupList)
        if (group && group->type == 0) {
            collection = group;
            break;
        }
    if (!collection) collection = std::make_shared<tagGroupInfoObj>();
    auto freshCollection = ZMViewModel::create<GroupViewModel>(collection, built->map);
    auto freshGroups = ZMViewModel::create<GroupListViewModel>(load->groups, built->map);

    if (!m_groupListViewModel->isEqual(*freshGroups) || !m_rootDeptViewModel->isEqual(*built->root))
        m_structChangeSubject.sendNext(Unit());
    m_collectionViewModel->updateWithData(freshCollection);
    m_groupListViewModel->updateWithData(freshGroups);
    m_rootDeptViewModel->updateWithData(built->root);

    m_allUserViewModelList.clear();
    m_allUserViewModelMap = built->map;
    m_allUserViewModelList = built->sorted;
    m_allUserList = *load->users;
    m_deptListObj = load->depts;
    m_groupListObj = load->groups;
    ZMLogInfo("通讯录排序时间 %f ms", built->milliseconds);
    listenCollectionNotify();

    queryAllUserOnlineStatus();
    updateCollectionChange();
    load->subscriber.sendCompleted();
    NotificationCenter::defaultCenter().post(kContactsDataReload);
}

void ContactsViewModel::listenCollectionNotify() {
    m_addCollectionToken.reset();
    m_removeCollectionToken.reset();
    const std::string id = std::to_string(m_collectionViewModel->groupInfo() ? m_collectionViewModel->groupInfo()->ID : 0);
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_addCollectionToken = center.addObserver(std::string(GroupViewModel::kAddGroupUser) + id, nullptr, DispatchQueue(),
                                              [weak](const Notification& note) {
                                                  auto self = weak.lock();
                                                  auto user = std::dynamic_pointer_cast<OnlineUserViewModel>(note.object);
                                                  if (self && user) self->addCollection(user);
                                              });
    m_removeCollectionToken = center.addObserver(std::string(GroupViewModel::kRemoveGroupUser) + id, nullptr,
                                                 DispatchQueue(), [weak](const Notification& note) {
                                                     auto self = weak.lock();
                                                     auto user = std::dynamic_pointer_cast<OnlineUserViewModel>(note.object);
                                                     if (self && user) self->removeCollection(user);
                                                 });
}

void ContactsViewModel::addCollection(const std::shared_ptr<OnlineUserViewModel>& user) {
    if (isLoading() && user->userInfo()) m_collectionChangeRecored.emplace_back(user->userInfo()->ID, true);
}

void ContactsViewModel::removeCollection(const std::shared_ptr<OnlineUserViewModel>& user) {
    if (isLoading() && user->userInfo()) m_collectionChangeRecored.emplace_back(user->userInfo()->ID, false);
}

void ContactsViewModel::updateCollectionChange() {
    for (const auto& [id, add] : m_collectionChangeRecored) {
        auto it = m_allUserViewModelMap.find(id);
        if (it == m_allUserViewModelMap.end() || !it->second) continue;  // not among the reloaded users
        it->second->setIsCollection(add);
        if (add) m_collectionViewModel->addUserVM(it->second);
        else m_collectionViewModel->removeUserVM(it->second);
    }
    m_collectionChangeRecored.clear();
}

void ContactsViewModel::refreshGroupList(const std::shared_ptr<::tagGroupListObj>& groups) {
    m_groupListObj = groups;
    m_groupListViewModel->resetGroupList(groups, m_allUserViewModelMap);
}

Signal<Unit> ContactsViewModel::CreateCollectionGroup() {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternet());
            return Disposable();
        }
        auto stopped = std::make_shared<bool>(false);
        Issue<::tagGroupListObj>(
            [](WebRequestBack<::tagGroupListObj> back) { return MeetingFrontManager::instance().queryGroupInfo(1, std::move(back)); },
            [weak, s, stopped](std::shared_ptr<::tagGroupListObj> r) {
                if (*stopped) return;
                if (Accepted(r)) {
                    if (!r->groupList.empty()) {
                        s.sendCompleted();
                        return;
                    }
                    auto self = weak.lock();
                    if (!self) {
                        s.sendCompleted();
                        return;
                    }
                    auto group = std::make_shared<tagCreateGroupInfoObj>();
                    group->groupName = kCollectionGroupName;
                    group->type = "Collection";
                    s.add(self->m_createGroupCommand->execute(group).subscribe(
                        nullptr, [s](const Error& e) { s.sendError(e); }, [s] { s.sendCompleted(); }));
                    return;
                }
                if (r && r->rep && r->rep->nCode == kNoCollectionAccess) {
                    s.sendError(ZMError::zm_defaultErrorWithoutDescription());
                    NotificationCenter::defaultCenter().post(kContactsDataReload);
                    return;
                }
                s.sendError(Refusal(RepOf(r)));
            },
            [s, stopped] {
                if (!*stopped) s.sendError(TimedOut());
            });
        return Disposable::create([stopped] { *stopped = true; });
    });
}

Signal<Unit> ContactsViewModel::CreateGroup(const std::shared_ptr<tagCreateGroupInfoObj>& group) {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    return Signal<Unit>::create([weak, group](const Subscriber<Unit>& s) -> Disposable {
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternet());
            return Disposable();
        }
        Issue<tagRespondInfoObj>(
            [group](WebRequestBack<tagRespondInfoObj> back) {
                return MeetingFrontManager::instance().createUserGroup(group.get(), std::move(back));
            },
            [weak, group, s](std::shared_ptr<tagRespondInfoObj> r) {
                if (!r || r->nCode != 1) {
                    s.sendError(Refusal(r));
                    return;
                }
                if (group && group->type != "Collection")
                    if (auto self = weak.lock()) self->m_refreshGroupListCommand->execute(Unit());
                s.sendCompleted();
            },
            [s] { s.sendError(TimedOut()); });
        return Disposable();
    });
}

Signal<Unit> ContactsViewModel::RefreshGroups() {
    std::weak_ptr<ContactsViewModel> weak = std::static_pointer_cast<ContactsViewModel>(shared_from_this());
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternet());
            return Disposable();
        }
        auto result = std::make_shared<std::shared_ptr<::tagGroupListObj>>();
        return self->m_loadGroupInfoListCommand->execute(0).subscribe(
            [result](const std::shared_ptr<::tagGroupListObj>& groups) { *result = groups; },
            [s](const Error& e) { s.sendError(e); },
            [weak, s, result] {
                auto me = weak.lock();
                if (me && *result) me->refreshGroupList(*result);
                s.sendCompleted();
            });
    });
}

Signal<std::shared_ptr<ContactsViewModel::UserRecords>> ContactsViewModel::LoadAllUsers() {
    return Signal<std::shared_ptr<UserRecords>>::create([](const Subscriber<std::shared_ptr<UserRecords>>& s) -> Disposable {
        if (!NetworkConfigUtils::isEnableInterNet()) {
            s.sendError(NoInternet());
            return Disposable();
        }
        auto walk = std::make_shared<UserWalk>(s);
        WalkPages(walk, 1, 0);
        return Disposable::create([walk] { walk->stopped = true; });
    });
}

Signal<std::shared_ptr<tagDeptListObj>> ContactsViewModel::LoadDepts() {
    return Signal<std::shared_ptr<::tagDeptListObj>>::create([](const Subscriber<std::shared_ptr<::tagDeptListObj>>& s) -> Disposable {
        auto stopped = std::make_shared<bool>(false);
        Issue<::tagDeptListObj>(
            [](WebRequestBack<::tagDeptListObj> back) { return MeetingFrontManager::instance().queryDeptInfo(std::move(back)); },
            [s, stopped](std::shared_ptr<::tagDeptListObj> r) {
                if (*stopped) return;
                if (!Accepted(r)) {
                    s.sendError(Refusal(RepOf(r)));
                    return;
                }
                if (!r->root) r->root = std::make_shared<tagDeptNodeObj>();
                s.sendNext(r);
                s.sendCompleted();
            },
            [s, stopped] {
                if (!*stopped) s.sendError(TimedOut());
            });
        return Disposable::create([stopped] { *stopped = true; });
    });
}

Signal<std::shared_ptr<tagGroupListObj>> ContactsViewModel::LoadGroups(int64_t filter) {
    return Signal<std::shared_ptr<::tagGroupListObj>>::create([filter](const Subscriber<std::shared_ptr<::tagGroupListObj>>& s) -> Disposable {
        auto walk = std::make_shared<GroupWalk>(s);
        Issue<::tagGroupListObj>(
            [filter](WebRequestBack<::tagGroupListObj> back) {
                return MeetingFrontManager::instance().queryGroupInfo(static_cast<uint32_t>(filter), std::move(back));
            },
            [walk](std::shared_ptr<::tagGroupListObj> r) {
                if (walk->stopped) return;
                if (!Accepted(r)) {
                    walk->s.sendError(Refusal(RepOf(r)));
                    return;
                }
                walk->groups = r;
                WalkMembers(walk, 0, 0);
            },
            [walk] {
                if (!walk->stopped) walk->s.sendError(TimedOut());
            });
        return Disposable::create([walk] { walk->stopped = true; });
    });
}
