// The app's facade over the meeting-management web client (clientcommon/MeetingManager): one
// object for the process that prepares the client's configuration at start-up, offers every web
// request the app makes as a method taking app values and a completion, files each completion
// under the request's task id until its answer comes, guards it with a time-out, and drives the
// private-server login through the conference core.
//
// Requests. Each method returns at once: the web client's task id (1 and up) when the request
// went out, 0 when it was refused or not taken, -1 when refused because the user is signed out.
// Refusals are tested before anything is built, in this order, by the marks of each method:
//   P  the current login server is not the public one: 0, the completion never runs;
//   L  the user is signed out: -1, the completion never runs;
//   N  no internet connection: the completion runs at once, on the caller's thread, with 10000
//      in the task-id place and no record; then 0.
// An answer calls the completion on the main thread with (task id, a new record filled from
// the web client's result); a record whose rep->nCode is not 1 is a failure, whose details
// getErrorInfo gives from inside the completion. A filed request ends in exactly one of: its
// completion, its time-out, or silence after loginout.
//
// Before an initManager whose Init of the web client succeeded, every request that passes its
// refusals answers 0 with a log line and files nothing.
//
// Time-outs. Every filed request is checked mgrTimeOut seconds (the value when it was filed)
// later on the main queue: when its entry is still filed, the web task is cancelled, the entry
// dropped and the time-out callback of that request called. setTimeOutBlock attaches the
// callback to the request the calling thread filed last (callers set it right after issuing);
// a request whose caller set none times out silently. timeOutBlock reads the one set last.
// Setting it again without a new request (clearing it, say) changes only the shared one.
//
// Threads. Request methods may be called from any thread. Answers, time-out checks and the
// private login's delegate calls run on the main thread. The P refusal asks the login-server
// predicate (setPublicLoginPredicate), which the front service installs and which answers on
// any thread without racing a change of the login server on the main thread.
//
// Locks. One recursive mutex, the facade lock (m_lock), shared with the MeetingFrontCallBack
// holder. It guards the task table, the time-out callbacks, mgrTimeOut, the pending private
// login and the readiness flag. Under it the facade calls only the web client's request,
// cancel and logout operations, which queue work and never call back. No completion and no
// time-out callback runs under it: they may issue requests, cancel, log out or read anything.
// The login-server predicate's lock is a leaf, held only to copy the predicate.
// The web client's own locks and the main loop's come after it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/LoginExStateAdaptor.h"
#include "Classes/records/EditRoomInfoParamObj.h"
#include "Classes/records/WebRecords.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingManager.h"

// Completion of a request answered with a record: (task id, record), or (10000, nullptr) for no
// network.
template <class Record>
using WebRequestBack = std::function<void(uint32_t taskId, std::shared_ptr<Record> record)>;
// Completion of the account logins: (task id, success flag, error code).
using AccessUserBack = std::function<void(uint32_t taskId, bool success, int64_t errorCode)>;
// The time-out callback.
using TimeOutBlock = std::function<void()>;
// Whether the current login server is the public one; called on any thread.
using PublicLoginPredicate = std::function<bool()>;

// The debug line of a receiver that took its entry out: "taskID == <id>,任务完成".
void MeetingFrontTaskDoneLog(const char* receiver, uint32_t taskId);

// The completion receivers: the task table and the receiver each web operation calls back.
// Made by the facade; shares its lock.
class MeetingFrontCallBack {
public:
    explicit MeetingFrontCallBack(std::recursive_mutex& lock) : m_lock(lock) {}

    struct Entry {
        std::any completion;      // the caller's completion, of the request's kind
        TimeOutBlock timeOutBlock;  // attached by setTimeOutBlock
    };

    // The common receiver: takes the entry out (logging "taskID == %u,任务完成" under the
    // receiver's name), then, when there was one, fills a new record with convert and calls the
    // completion outside the lock.
    template <class Record, class Result>
    void deliver(const char* receiver, uint32_t taskId, const Result& result,
                 bool (*convert)(const Result&, Record*));
    // The two variant receivers: the completion runs first, the entry is removed afterwards;
    // nothing at all happens when no entry is filed.
    void onRegUserV2(uint32_t taskId, const meetingmanager::ProductInfo& result);
    void onAccessUser(uint32_t taskId, bool success);

    // Task table access, under the facade lock.
    void file(uint32_t taskId, std::any completion);
    bool contains(uint32_t taskId) const;
    // The entry's time-out callback, removing the entry; false when none was filed.
    bool take(uint32_t taskId, TimeOutBlock* timeOutBlock);
    void drop(uint32_t taskId);
    bool attachTimeOutBlock(uint32_t taskId, TimeOutBlock block);
    void clear();
    size_t count() const;

private:
    std::recursive_mutex& m_lock;
    std::map<uint32_t, Entry> m_tasks;
};

class MeetingFrontManager : public LoginExStateDelegate, public std::enable_shared_from_this<MeetingFrontManager> {
public:
    static constexpr uint32_t kNoNetwork = 10000;
    static constexpr double kDefaultTimeOut = 15.0;
    // What the edit screen shows in place of a password that was not changed.
    static constexpr const char* kUnchangedPassword = "7A41C09EΦE2D8ㄊ93B1λC57D";

    // The process's facade, made on first use (thread-safe) and kept for the process.
    static MeetingFrontManager& instance();
    // A facade of its own (tests); its login adaptor is armed.
    static std::shared_ptr<MeetingFrontManager> create();
    // What the P refusal asks, for every facade (the front service installs its own; none
    // installed: the public server). The predicate is called on any thread, under no lock of
    // the facade's, and must not call the facade; it is kept under a lock of its own, held only
    // to copy it.
    static void setPublicLoginPredicate(PublicLoginPredicate predicate);
    ~MeetingFrontManager() override;
    MeetingFrontManager(const MeetingFrontManager&) = delete;
    MeetingFrontManager& operator=(const MeetingFrontManager&) = delete;

    // Start-up: the front-URL table into the user defaults, the API-address file into the
    // documents folder (kept when its "ConfigVersion" is the bundle's), the language, then Init
    // of the web client with the data container's web request component. Called again after
    // the addresses were rewritten.
    void initManager();
    // The "ConfigVersion" text of an API-address file (at most 255 bytes); "" when the file
    // cannot be read, has no "root" or no version.
    std::string getConfigXMLVersion(const std::string& path) const;
    // Copies the bundle's API-address file to path, atomically and readable by the owner only
    // (it holds the client secret). False, logged, when it could not.
    bool addConfigXMLToSandBox(const std::string& path) const;
    // Whether the last initManager got the web client going.
    bool isReady() const;

    // Fills record with the error info the web client keeps for the task; leaves it when the
    // client has none (the task is gone once its completion returned).
    void getErrorInfo(int32_t taskId, tagRespondErrorInfoObj* record);
    void setNetState(bool online);
    // The answer of the task is never delivered; its entry stays until its time-out.
    void cancelTask(int64_t taskId);
    // Logs the web client out and drops every filed completion unrun.
    void loginout();
    // Stops the web client; its queued tasks are destroyed.
    void exit();
    void taskCheckForTimeOut(int64_t taskId);
    void setRequestTimeOut(double seconds);
    double mgrTimeOut() const;
    TimeOutBlock timeOutBlock() const;
    void setTimeOutBlock(TimeOutBlock block);

    meetingmanager::CMeetingFrontManager* pMeetingMgr() const { return m_pMeetingMgr.get(); }
    MeetingFrontCallBack* pCallBack() const { return m_pCallBack.get(); }
    std::shared_ptr<LoginExStateAdaptor> loginServerAction() const;
    void setLoginServerAction(std::shared_ptr<LoginExStateAdaptor> adaptor);

    // ---- The requests (refusal marks in brackets) ----
    // [P N]
    int64_t queryMobileCodeWithRegister(const std::string& mobile, int32_t type, WebRequestBack<tagRespondInfoObj> back);
    int64_t queryMobileCodeWithLogin(const std::string& mobile, WebRequestBack<tagRespondInfoObj> back);
    int64_t checkMobileCode(const std::string& mobile, const std::string& code, WebRequestBack<tagRespondInfoObj> back);
    int64_t regUser(const std::string& user, const std::string& password, const std::string& nickName,
                    const std::string& mobile, const std::string& company, WebRequestBack<tagProductInfoObj> back);
    int64_t regUserV2(const std::string& displayName, const std::string& company, const std::string& phoneNum,
                      const std::string& verifyCode, WebRequestBack<tagProductInfoObj> back);
    int64_t bindUser(int32_t userId, const std::string& bindInfo, int32_t type, const std::string& thirdToken,
                     WebRequestBack<tagRespondInfoObj> back);
    int64_t checkMobileAvailable(const std::string& mobile, WebRequestBack<tagMobileAvailableObj> back);
    // [none] On a private server: the conference core's front-server login (see OnActionResult).
    int64_t accessUser(const std::string& user, const std::string& password, const std::string& grantType,
                       AccessUserBack back);
    // [P] Provider 0 QQ, 1 WeChat: the open id as user, the provider's token as password.
    int64_t accessUser(const std::string& openId, const std::string& token, int32_t thridPartyType, AccessUserBack back);
    // [N]
    int64_t queryUserFunction(WebRequestBack<tagUserFunctionObj> back);
    // [P N]
    int64_t queryUserRight(WebRequestBack<tagUserLevelObj> back);
    int64_t queryRemindMessage(WebRequestBack<tagRemindMessageObj> back);
    // [N]
    int64_t queryUserInfo(WebRequestBack<tagUserInfoObj> back);
    // [P N]
    int64_t editUserInfo(const std::string& user, int32_t sex, const std::string& nickName, const std::string& tel,
                         const std::string& mobile, const std::string& email, const std::string& address,
                         WebRequestBack<tagRespondInfoObj> back);
    // [L N] and [P L N]: always from page 0, count rooms.
    int64_t queryAllMeetingRoomWithCount(int32_t count, WebRequestBack<tagRoomListObj> back);
    int64_t queryAllManagerMeetingRoomWithCount(int32_t count, WebRequestBack<tagRoomListObj> back);
    // [P N]
    int64_t createMeetingRoom(const EditRoomInfoParamObj* room, WebRequestBack<tagRoomDetailInfoObj> back);
    // [P N] A password equal to kUnchangedPassword is set to "" in the caller's record first.
    int64_t editMeetingRoom(EditRoomInfoParamObj* room, WebRequestBack<tagRoomDetailInfoObj> back);
    int64_t removeMeetingRoom(int32_t roomId, WebRequestBack<tagRespondInfoObj> back);
    int64_t queryMeetingRoomInfo(int32_t roomId, WebRequestBack<tagRoomDetailInfoObj> back);
    int64_t queryDemoRoomInfo(WebRequestBack<tagDemoRoomInfoObj> back);
    // [N]
    int64_t queryRegisterPaasAuthInfo(WebRequestBack<tagPaasAuthInfoObj> back);
    int64_t queryAnonymousPaasAuthInfoWithUserID(int32_t userId, WebRequestBack<tagPaasAuthInfoObj> back);
    int64_t queryMeetingRoomSampleInfo(int32_t roomId, WebRequestBack<tagRoomSampleInfoObj> back);
    int64_t createInstantMeeting(const tagCreateInstantRoomInfoObj* info, WebRequestBack<tagInstantRoomDetailInfoObj> back);
    int64_t queryAllInstantMeeting(uint32_t type, WebRequestBack<tagInstantRoomListObj> back);
    int64_t addInstantMeetingUser(int32_t roomId, const std::vector<int64_t>& userList,
                                  WebRequestBack<tagRespondInfoObj> back);
    int64_t queryCollectionUser(uint32_t type, WebRequestBack<tagOnlineUserListObj> back);
    int64_t queryGroupInfo(uint32_t type, WebRequestBack<tagGroupListObj> back);
    int64_t queryGroupUser(int32_t groupId, WebRequestBack<tagOnlineUserListObj> back);
    int64_t createUserGroup(const tagCreateGroupInfoObj* group, WebRequestBack<tagRespondInfoObj> back);
    int64_t removeUserGroup(int32_t groupId, WebRequestBack<tagRespondInfoObj> back);
    int64_t modifyUserGroup(const tagEditGroupInfoObj* group, WebRequestBack<tagRespondInfoObj> back);
    int64_t addGroupUser(int32_t groupId, const std::vector<int64_t>& userList, WebRequestBack<tagRespondInfoObj> back);
    int64_t removeGroupUser(int32_t groupId, const std::vector<int64_t>& userList,
                            WebRequestBack<tagRespondInfoObj> back);
    int64_t queryExternalUser(WebRequestBack<tagOnlineUserListObj> back);
    int64_t queryDeptInfo(WebRequestBack<tagDeptListObj> back);
    int64_t queryDeptUser(int32_t deptId, WebRequestBack<tagOnlineUserListObj> back);
    int64_t queryCompanyUser(int32_t page, int32_t pageSize, WebRequestBack<tagPageUserListObj> back);
    int64_t queryScheduleList(const std::string& roomName, int32_t nRecentDays, int32_t nPageIndex, int32_t nPageSize,
                              WebRequestBack<tagScheduleListObj> back);
    // Record state 7.
    int64_t QueryRecordFile(int32_t page, WebRequestBack<tagPageRecordFileListObj> back);
    int64_t QueryRecordShareFile(int32_t page, WebRequestBack<tagPageRecordFileListObj> back);
    int64_t ShareRecordFile(int32_t userId, const std::vector<int64_t>& rescIdList,
                            const std::vector<int64_t>& dstUserIdList, WebRequestBack<tagRespondInfoObj> back);
    int64_t reportProductLog(const tagProductLogParamObj* log, WebRequestBack<tagRespondInfoObj> back);
    int64_t reportJoinMeeting(const std::string& joinValue, WebRequestBack<tagRespondInfoObj> back);
    int64_t queryJoinMeeting(int32_t count, WebRequestBack<tagJoinMeetingInfoObj> back);
    int64_t deleteJoinMeeting(int32_t entryId, WebRequestBack<tagRespondInfoObj> back);
    int64_t deleteAllJoinMeeting(WebRequestBack<tagRespondInfoObj> back);

    // ---- The private-server login ----
    // Makes the login adaptor, or cancels the existing one's login and re-arms it.
    void initLoginAction();
    // The core's login answer: 0 calls the pending completion with (1, YES, 0), another code
    // with (1, NO, code), and after 6145 or 6146 cancels the core's login. Without a pending
    // login nothing happens.
    void OnActionResult(int64_t result) override;
    // Starts the front-server login again; YES.
    bool OnNotNeedUpdate() override;
    // YES; nothing else.
    bool OnNeedUpdate(bool force, const std::string& version, const std::vector<std::string>& urls) override;
    void OnSessionClosed() override {}
    void OnSessionCreateFailed() override {}
    void OnLoadRoomList(const std::vector<std::shared_ptr<RoomInfoObj>>& /*rooms*/) override {}
    void OnLoadRoomFailed(int64_t /*result*/) override {}

protected:
    MeetingFrontManager();

private:
    enum Refusals : unsigned { kP = 1, kL = 2, kN = 4 };
    // The refusal of a request by its marks: 0 to go on, else what the method returns (the
    // N refusal has called the completion).
    template <class Back>
    bool refused(unsigned marks, const Back& back, int64_t* answer);
    // Files the request made by call (which takes the web completion) and arms its check.
    template <class Record, class Result, class Call>
    int64_t send(const char* receiver, bool (*convert)(const Result&, Record*), WebRequestBack<Record> back, Call call);
    int64_t fileAccess(AccessUserBack back, const meetingmanager::RequestParam& param, bool forPrivateLogin);
    int64_t filed(uint32_t taskId, std::any completion);
    int64_t privateLogin(const std::string& user, const std::string& password, const std::string& grantType,
                         AccessUserBack back);

    mutable std::recursive_mutex m_lock;  // the facade lock
    double m_mgrTimeOut = kDefaultTimeOut;
    TimeOutBlock m_timeOutBlock;
    bool m_ready = false;
    AccessUserBack m_privateAccessUserBlock;
    uint32_t m_privateTaskId = 0;  // the web task filed for the pending private login
    std::unique_ptr<meetingmanager::CMeetingFrontManager> m_pMeetingMgr;
    std::shared_ptr<MeetingFrontCallBack> m_pCallBack;
    std::shared_ptr<LoginExStateAdaptor> m_loginServerAction;
};

// The web client's account data: the access token and the channel code.
class MeetingManagerAdaptor {
public:
    static MeetingManagerAdaptor& instance();
    // The access token the web client holds now; "" before a login.
    std::string getAccountAuthentication() const;
    // "ChannelCoding" of the API-address file.
    std::string getChannelCode() const;
    meetingmanager::MeetingManager* pMeetingMgr() const { return m_pMeetingMgr.get(); }
    void setPMeetingMgr(std::unique_ptr<meetingmanager::MeetingManager> manager) { m_pMeetingMgr = std::move(manager); }

private:
    MeetingManagerAdaptor();
    std::unique_ptr<meetingmanager::MeetingManager> m_pMeetingMgr;
};

// ---- template definitions ----

template <class Record, class Result>
void MeetingFrontCallBack::deliver(const char* receiver, uint32_t taskId, const Result& result,
                                   bool (*convert)(const Result&, Record*)) {
    std::any completion;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        auto it = m_tasks.find(taskId);
        if (it != m_tasks.end()) {
            completion = std::move(it->second.completion);
            m_tasks.erase(it);
        }
    }
    MeetingFrontTaskDoneLog(receiver, taskId);
    auto* back = std::any_cast<WebRequestBack<Record>>(&completion);
    if (back == nullptr || !*back) return;
    auto record = std::make_shared<Record>();
    convert(result, record.get());
    (*back)(taskId, record);
}
