// The web client's front manager: one method per call of the meeting-management web API.
// Each call becomes a request task, is sent on the request thread and answered through the
// caller's callback on the main thread with the task id and the result record.
//
// Adding a request: describe it with a RequestSpec (API key, method, suffix, body member,
// sender, token wait), give its record a ZBMMJsonToParam::Format overload and a handler in
// CMeetingMgrRespondProcess (usually OnRecord<T>), and write the method as one MakeRequest call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/RequestTask.h"
#include "clientcommon/MeetingManager/requests/AccountRequests.h"
#include "clientcommon/MeetingManager/requests/InstantMeetingRequests.h"
#include "clientcommon/MeetingManager/requests/PaasRequests.h"
#include "clientcommon/MeetingManager/requests/RoomRequests.h"
#include "clientcommon/WebRequest/WebRequest.h"

namespace meetingmanager {

class CMeetingMgrRequestProcess;

// Which sender carries a request.
enum class SenderKind {
    NotNeedToken,  // the client's Basic credentials
    NeedToken,     // the user's bearer token
    QueryToken,    // Basic credentials; the token state becomes "querying" once sent
};

// Which member of RequestParam is the body; a form body goes out as a form (in the query
// string for GET), a JSON body as JSON.
enum class BodySource { None, Form, Json };

struct RequestSpec {
    const std::string* apiKey;  // a RequestApiUrl constant
    webrequest::RequestType method;
    bool withSuffix;
    BodySource body;
    SenderKind sender;
    bool waitToken;
};

class IMeetingFrontManager {
public:
    virtual ~IMeetingFrontManager() = default;
    // Contact groups and lists; department tree and company users; live streaming; recordings
    // and product logs. Each returns the task id, or 0 when no task was made.
    virtual uint32_t QueryCollectionUser(const RequestParam& param, std::function<void(uint32_t, const OnlineUserList&)> callback) = 0;
    virtual uint32_t QueryGroupInfo(const RequestParam& param, std::function<void(uint32_t, const GroupList&)> callback) = 0;
    virtual uint32_t QueryGroupUser(const RequestParam& param, std::function<void(uint32_t, const OnlineUserList&)> callback) = 0;
    virtual uint32_t CreateUserGroup(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t RemoveUserGroup(uint32_t groupId, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t ModifyUserGroup(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t AddGroupUser(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t RemoveGroupUser(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryExternalUser(std::function<void(uint32_t, const OnlineUserList&)> callback) = 0;
    virtual uint32_t QueryDeptInfo(std::function<void(uint32_t, const DeptList&)> callback) = 0;
    virtual uint32_t QueryDeptUser(uint32_t deptId, std::function<void(uint32_t, const OnlineUserList&)> callback) = 0;
    virtual uint32_t QueryCompanyUser(const RequestParam& param, std::function<void(uint32_t, const PageUserList&)> callback) = 0;
    virtual uint32_t QueryLiveRoomInfo(const RequestParam& param, std::function<void(uint32_t, const LiveRoomInfo&)> callback) = 0;
    virtual uint32_t StartMeetingLive(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t StopMeetingLive(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryLiveStatus(const RequestParam& param, std::function<void(uint32_t, const LiveStatus&)> callback) = 0;
    virtual uint32_t QueryLiveConfig(const RequestParam& param, std::function<void(uint32_t, const LiveConfig&)> callback) = 0;
    virtual uint32_t QueryLivePushUrl(const RequestParam& param, std::function<void(uint32_t, const LivePushUrl&)> callback) = 0;
    virtual uint32_t QueryLiveProductInfo(std::function<void(uint32_t, const LiveProductInfo&)> callback) = 0;
    virtual uint32_t QueryRecordFile(const RequestParam& param, std::function<void(uint32_t, const PageRecordFileList&)> callback) = 0;
    virtual uint32_t QueryRecordShareFile(const RequestParam& param, std::function<void(uint32_t, const PageRecordFileList&)> callback) = 0;
    virtual uint32_t ShareRecordFile(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    // A log with paramId 0 (no user) goes with the client's Basic credentials at once.
    virtual uint32_t ReportProductLog(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    // A copy of the error record of a task; none when the task is unknown (its callback has
    // returned).
    virtual std::optional<RespondErrorInfo> GetErrorInfo(uint32_t taskId) = 0;
    // The task's callback will not be called.
    virtual void CancelTask(uint32_t taskId) = 0;
    // Logs the user in: the OAuth token request; the callback receives true once a token is held.
    virtual uint32_t AccessUser(const RequestParam& param, std::function<void(uint32_t, bool)> callback) = 0;
    // Account, registration and user requests; rooms, schedules and join records; platform
    // authorisation; instant meetings. Each returns the task id, or 0 when no task was made.
    virtual uint32_t QueryDemoRoomInfo(std::function<void(uint32_t, const DemoRoomInfo&)> callback) = 0;
    virtual uint32_t QueryMobileCode(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t CheckMobileCode(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t RegUser(const RequestParam& param, std::function<void(uint32_t, const ProductInfo&)> callback) = 0;
    virtual uint32_t RegUserV2(const RequestParam& param, std::function<void(uint32_t, const ProductInfo&)> callback) = 0;
    virtual uint32_t CheckMobileAvailable(const RequestParam& param, std::function<void(uint32_t, const MobileAvailable&)> callback) = 0;
    virtual uint32_t BindUserInfo(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t UnBindUserInfo(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryBindInfo(const RequestParam& param, std::function<void(uint32_t, const BindInfo&)> callback) = 0;
    virtual uint32_t QueryUserRight(std::function<void(uint32_t, const UserLevel&)> callback) = 0;
    virtual uint32_t QueryUserFunction(std::function<void(uint32_t, const UserFunction&)> callback) = 0;
    virtual uint32_t QueryRemindMessage(std::function<void(uint32_t, const RemindMessage&)> callback) = 0;
    virtual uint32_t QueryUserInfo(std::function<void(uint32_t, const UserInfo&)> callback) = 0;
    virtual uint32_t EditUserInfo(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryScheduleList(const RequestParam& param, std::function<void(uint32_t, const ScheduleList&)> callback) = 0;
    virtual uint32_t QueryAllMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomList&)> callback) = 0;
    virtual uint32_t QueryAllManagerMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomList&)> callback) = 0;
    virtual uint32_t CreateMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomDetailInfo&)> callback) = 0;
    virtual uint32_t EditMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomDetailInfo&)> callback) = 0;
    virtual uint32_t RemoveMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryMeetingRoomInfo(const RequestParam& param, std::function<void(uint32_t, const RoomDetailInfo&)> callback) = 0;
    virtual uint32_t QueryMeetingRoomSampleInfo(const RequestParam& param, std::function<void(uint32_t, const RoomSampleInfo&)> callback) = 0;
    virtual uint32_t ReportJoinMeeting(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryJoinMeeting(const RequestParam& param, std::function<void(uint32_t, const JoinMeetingInfo&)> callback) = 0;
    virtual uint32_t DeleteJoinMeeting(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
    virtual uint32_t QueryRegisterPaasAuthInfo(std::function<void(uint32_t, const PaasAuthInfo&)> callback) = 0;
    virtual uint32_t QueryAnonymousPaasAuthInfo(const RequestParam& param, std::function<void(uint32_t, const PaasAuthInfo&)> callback) = 0;
    virtual uint32_t CreateInstantMeeting(const RequestParam& param, std::function<void(uint32_t, const InstantRoomDetailInfo&)> callback) = 0;
    virtual uint32_t QueryAllInstantMeeting(const RequestParam& param, std::function<void(uint32_t, const InstantRoomList&)> callback) = 0;
    virtual uint32_t AddInstantMeetingUser(uint32_t roomId, const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) = 0;
};

class CMeetingFrontManager : public IMeetingFrontManager {
public:
    CMeetingFrontManager() = default;
    ~CMeetingFrontManager() override = default;

    // Hands the component to the request thread (starting it), reads the API address file and
    // picks the Accept-Language. False when the file cannot be used or the component is null.
    bool Init(webrequest::IWebRequest* component, const std::string& configPath, uint32_t language);
    // Stops the request thread and destroys the tasks still waiting. Requests already out are
    // still answered. Later requests are refused (0) until the next Init.
    void Exit();
    // Forgets the token and cancels every task that needs one, and every login or token
    // refresh still out: their replies can no longer store a token.
    int Logout();
    // A lost network pauses sending; a regained one resumes it.
    void SetNetState(bool networkUp);

    std::optional<RespondErrorInfo> GetErrorInfo(uint32_t taskId) override;
    void CancelTask(uint32_t taskId) override;
    uint32_t AccessUser(const RequestParam& param, std::function<void(uint32_t, bool)> callback) override;
    // Defined with their request families under requests/.
    uint32_t QueryDemoRoomInfo(std::function<void(uint32_t, const DemoRoomInfo&)> callback) override;
    uint32_t QueryMobileCode(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t CheckMobileCode(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t RegUser(const RequestParam& param, std::function<void(uint32_t, const ProductInfo&)> callback) override;
    uint32_t RegUserV2(const RequestParam& param, std::function<void(uint32_t, const ProductInfo&)> callback) override;
    uint32_t CheckMobileAvailable(const RequestParam& param, std::function<void(uint32_t, const MobileAvailable&)> callback) override;
    uint32_t BindUserInfo(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t UnBindUserInfo(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryBindInfo(const RequestParam& param, std::function<void(uint32_t, const BindInfo&)> callback) override;
    uint32_t QueryUserRight(std::function<void(uint32_t, const UserLevel&)> callback) override;
    uint32_t QueryUserFunction(std::function<void(uint32_t, const UserFunction&)> callback) override;
    uint32_t QueryRemindMessage(std::function<void(uint32_t, const RemindMessage&)> callback) override;
    uint32_t QueryUserInfo(std::function<void(uint32_t, const UserInfo&)> callback) override;
    uint32_t EditUserInfo(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryScheduleList(const RequestParam& param, std::function<void(uint32_t, const ScheduleList&)> callback) override;
    uint32_t QueryAllMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomList&)> callback) override;
    uint32_t QueryAllManagerMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomList&)> callback) override;
    uint32_t CreateMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomDetailInfo&)> callback) override;
    uint32_t EditMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RoomDetailInfo&)> callback) override;
    uint32_t RemoveMeetingRoom(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryMeetingRoomInfo(const RequestParam& param, std::function<void(uint32_t, const RoomDetailInfo&)> callback) override;
    uint32_t QueryMeetingRoomSampleInfo(const RequestParam& param, std::function<void(uint32_t, const RoomSampleInfo&)> callback) override;
    uint32_t ReportJoinMeeting(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryJoinMeeting(const RequestParam& param, std::function<void(uint32_t, const JoinMeetingInfo&)> callback) override;
    uint32_t DeleteJoinMeeting(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryRegisterPaasAuthInfo(std::function<void(uint32_t, const PaasAuthInfo&)> callback) override;
    uint32_t QueryAnonymousPaasAuthInfo(const RequestParam& param, std::function<void(uint32_t, const PaasAuthInfo&)> callback) override;
    uint32_t CreateInstantMeeting(const RequestParam& param, std::function<void(uint32_t, const InstantRoomDetailInfo&)> callback) override;
    uint32_t QueryAllInstantMeeting(const RequestParam& param, std::function<void(uint32_t, const InstantRoomList&)> callback) override;
    uint32_t AddInstantMeetingUser(uint32_t roomId, const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;

    template <class T>
    using Handler = bool (CMeetingMgrRespondProcess::*)(const std::string&, T*, RespondErrorInfo*);

    // Makes the task of one request and queues it; the task id, or 0 when nothing was queued
    // (before Init, after Exit).
    template <class T>
    uint32_t MakeRequest(const RequestSpec& spec, const RequestParam& param, Handler<T> handler,
                         std::function<void(uint32_t, const T&)> callback) {
        if (!m_respondProcess) return 0;
        CMeetingMgrRespondProcess* rp = m_respondProcess;
        return MakeRequestWith<T>(spec, param,
                                  [rp, handler](const std::string& reply, T* record, RespondErrorInfo* error) {
                                      return (rp->*handler)(reply, record, error);
                                  },
                                  std::move(callback));
    }

    // The same with a ready parser; tokenGeneration marks a login (see IRequestTask).
    template <class T>
    uint32_t MakeRequestWith(const RequestSpec& spec, const RequestParam& param,
                             typename CRequestTaskImp<T>::Parser parser,
                             std::function<void(uint32_t, const T&)> callback, uint64_t tokenGeneration = 0) {
        if (!m_requestProcess || !m_respondProcess) return 0;
        typename CRequestTaskImp<T>::Callback wrapped;
        if (callback) wrapped = [callback](uint32_t id, T result) { callback(id, result); };
        uint32_t bodyKind = spec.body == BodySource::Json ? webrequest::BODY_JSON : webrequest::BODY_FORM;
        const std::string& body = spec.body == BodySource::Form   ? param.formText
                                  : spec.body == BodySource::Json ? param.jsonText
                                                                  : kEmpty;
        IRequestTask* task = AllocRequestTask<T>(SenderFor(spec.sender, tokenGeneration), spec.method, *spec.apiKey,
                                                 spec.withSuffix ? param.urlSuffix : kEmpty, body, bodyKind,
                                                 std::move(parser), std::move(wrapped), spec.waitToken);
        if (task) task->tokenGeneration = tokenGeneration;
        return Queue(task);
    }

public:
    // Contact groups and lists; department tree and company users; live streaming; recordings
    // and product logs (requests/ContactRequests.cpp, DepartmentRequests.cpp,
    // LiveRequests.cpp, RecordRequests.cpp).
    uint32_t QueryCollectionUser(const RequestParam& param, std::function<void(uint32_t, const OnlineUserList&)> callback) override;
    uint32_t QueryGroupInfo(const RequestParam& param, std::function<void(uint32_t, const GroupList&)> callback) override;
    uint32_t QueryGroupUser(const RequestParam& param, std::function<void(uint32_t, const OnlineUserList&)> callback) override;
    uint32_t CreateUserGroup(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t RemoveUserGroup(uint32_t groupId, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t ModifyUserGroup(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t AddGroupUser(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t RemoveGroupUser(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryExternalUser(std::function<void(uint32_t, const OnlineUserList&)> callback) override;
    uint32_t QueryDeptInfo(std::function<void(uint32_t, const DeptList&)> callback) override;
    uint32_t QueryDeptUser(uint32_t deptId, std::function<void(uint32_t, const OnlineUserList&)> callback) override;
    uint32_t QueryCompanyUser(const RequestParam& param, std::function<void(uint32_t, const PageUserList&)> callback) override;
    uint32_t QueryLiveRoomInfo(const RequestParam& param, std::function<void(uint32_t, const LiveRoomInfo&)> callback) override;
    uint32_t StartMeetingLive(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t StopMeetingLive(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    uint32_t QueryLiveStatus(const RequestParam& param, std::function<void(uint32_t, const LiveStatus&)> callback) override;
    uint32_t QueryLiveConfig(const RequestParam& param, std::function<void(uint32_t, const LiveConfig&)> callback) override;
    uint32_t QueryLivePushUrl(const RequestParam& param, std::function<void(uint32_t, const LivePushUrl&)> callback) override;
    uint32_t QueryLiveProductInfo(std::function<void(uint32_t, const LiveProductInfo&)> callback) override;
    uint32_t QueryRecordFile(const RequestParam& param, std::function<void(uint32_t, const PageRecordFileList&)> callback) override;
    uint32_t QueryRecordShareFile(const RequestParam& param, std::function<void(uint32_t, const PageRecordFileList&)> callback) override;
    uint32_t ShareRecordFile(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;
    // A log with paramId 0 (no user) goes with the client's Basic credentials at once.
    uint32_t ReportProductLog(const RequestParam& param, std::function<void(uint32_t, const RespondInfo&)> callback) override;

private:
    // The sender of a kind; a QueryToken sender of a login (generation not 0) marks the token
    // state for that generation only.
    RequestSender SenderFor(SenderKind kind, uint64_t generation = 0);
    uint32_t Queue(IRequestTask* task);

    static const std::string kEmpty;
    CMeetingMgrRequestProcess* m_requestProcess = nullptr;
    CMeetingMgrRespondProcess* m_respondProcess = nullptr;
};

}  // namespace meetingmanager
