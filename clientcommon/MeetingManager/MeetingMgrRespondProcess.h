// Reply handlers of the web client: each one is the parser of a request task. Every handler
// but the token ones runs the envelope check and, on success, the record's own reader; it then
// hands the record on (returns true) and the caller judges it by rep.resCode and GetErrorInfo.
#pragma once

#include <string>

#include "clientcommon/MeetingManager/JsonToParam.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
// Records of every request family, so that OnRecord sees their readers.
#include "clientcommon/MeetingManager/requests/AccountRequests.h"
#include "clientcommon/MeetingManager/requests/ContactRequests.h"
#include "clientcommon/MeetingManager/requests/DepartmentRequests.h"
#include "clientcommon/MeetingManager/requests/InstantMeetingRequests.h"
#include "clientcommon/MeetingManager/requests/LiveRequests.h"
#include "clientcommon/MeetingManager/requests/PaasRequests.h"
#include "clientcommon/MeetingManager/requests/RecordRequests.h"
#include "clientcommon/MeetingManager/requests/RoomRequests.h"

namespace meetingmanager {

class CMeetingMgrRespondProcess {
public:
    static CMeetingMgrRespondProcess* GetInstance();

    // User-list handlers of the contact and department requests: the envelope check, then the
    // user-list reader with the list's ContactUserType (requests/ContactRequests.cpp).
    bool OnQueryCollectionUser(const std::string& reply, OnlineUserList* list, RespondErrorInfo* error);
    bool OnQueryGroupUser(const std::string& reply, OnlineUserList* list, RespondErrorInfo* error);
    bool OnQueryExternalUser(const std::string& reply, OnlineUserList* list, RespondErrorInfo* error);
    bool OnQueryDeptUser(const std::string& reply, OnlineUserList* list, RespondErrorInfo* error);

    // Reads the envelope into rep; true for resCode 1. A failure reply that carries an
    // "ErrorInfo" member has its error texts added to the error record.
    bool OnRespondInfo(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);

    // The handler of requests whose result is the bare envelope.
    bool OnStandardRespondInfo(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);

    // The handler pattern of every record that begins with an envelope `rep`: the envelope check,
    // then on success ZBMMJsonToParam::Format(reply, record). Request families write their
    // handlers as one call of this. The qualified Format call only sees overloads declared
    // before this template, which is why every family's record header is included above.
    template <class T>
    bool OnRecord(const std::string& reply, T* record, RespondErrorInfo* error) {
        if (!record) return false;
        if (OnRespondInfo(reply, &record->rep, error)) ZBMMJsonToParam::Format(reply, record);
        return true;
    }

    // Token replies of a login or refresh made in token generation `generation` (see
    // CMeetingMgrTokenManager). A complete token of the current generation is stored and makes
    // the token valid, which asks for a pass over the queue. OnAccessUser reads the error texts
    // of a failed login; both return false for an incomplete token or an ended generation.
    // The forms without a generation take the current one.
    bool OnAccessUser(const std::string& reply, bool* ok, RespondErrorInfo* error, uint64_t generation);
    bool OnRefreshToken(const std::string& reply, RespondTokenInfo* token, RespondErrorInfo* error, uint64_t generation);
    bool OnAccessUser(const std::string& reply, bool* ok, RespondErrorInfo* error);
    bool OnRefreshToken(const std::string& reply, RespondTokenInfo* token, RespondErrorInfo* error);

    // Handlers of requests whose result is the bare envelope (OnStandardRespondInfo each).
    bool OnQueryMobileCode(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnCheckMobileCode(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnEditUserInfo(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnRemoveMeetingRoom(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnAddInstantMeetingUser(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnCreateUserGroup(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnRemoveUserGroup(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnModifyUserGroup(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnAddGroupUser(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnRemoveGroupUser(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnStartMeetingLive(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnStopMeetingLive(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    bool OnShareRecordFile(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);
    // Handlers of records with their own reader (OnRecord each).
    bool OnCreateMeetingRoom(const std::string& reply, RoomDetailInfo* record, RespondErrorInfo* error);
    bool OnEditMeetingRoom(const std::string& reply, RoomDetailInfo* record, RespondErrorInfo* error);
    bool OnQueryGroupInfo(const std::string& reply, GroupList* record, RespondErrorInfo* error);
    bool OnQueryDeptInfo(const std::string& reply, DeptList* record, RespondErrorInfo* error);
    bool OnQueryCompanyUser(const std::string& reply, PageUserList* record, RespondErrorInfo* error);
    bool OnQueryLiveRoomInfo(const std::string& reply, LiveRoomInfo* record, RespondErrorInfo* error);
    bool OnQueryLiveStatus(const std::string& reply, LiveStatus* record, RespondErrorInfo* error);
    bool OnQueryLiveConfig(const std::string& reply, LiveConfig* record, RespondErrorInfo* error);
    bool OnQueryLivePushUrl(const std::string& reply, LivePushUrl* record, RespondErrorInfo* error);
    bool OnQueryLiveProductInfo(const std::string& reply, LiveProductInfo* record, RespondErrorInfo* error);
    bool OnQueryRecordFile(const std::string& reply, PageRecordFileList* record, RespondErrorInfo* error);
    bool OnQueryRecordShareFile(const std::string& reply, PageRecordFileList* record, RespondErrorInfo* error);

    // Handlers of the request families, defined next to their records under requests/. Each is
    // the envelope check followed, on success, by the record's reader.
    bool OnQueryDemoRoomInfo(const std::string& reply, DemoRoomInfo* record, RespondErrorInfo* error);
    bool OnCreateUser(const std::string& reply, ProductInfo* record, RespondErrorInfo* error);
    // hadBind is true exactly when the envelope reports success.
    bool OnCheckMobileAvailable(const std::string& reply, MobileAvailable* record, RespondErrorInfo* error);
    bool OnQueryBindInfo(const std::string& reply, BindInfo* record, RespondErrorInfo* error);
    bool OnQueryUserLevel(const std::string& reply, UserLevel* record, RespondErrorInfo* error);
    bool OnQueryUserFunction(const std::string& reply, UserFunction* record, RespondErrorInfo* error);
    bool OnQuertRemindMessage(const std::string& reply, RemindMessage* record, RespondErrorInfo* error);
    bool OnQueryUserInfo(const std::string& reply, UserInfo* record, RespondErrorInfo* error);
    bool OnMeetingScheduleList(const std::string& reply, ScheduleList* record, RespondErrorInfo* error);
    bool OnMeetingRoomList(const std::string& reply, RoomList* record, RespondErrorInfo* error);
    bool OnQueryMeetingRoom(const std::string& reply, RoomDetailInfo* record, RespondErrorInfo* error);
    bool OnQueryMeetingRoomSample(const std::string& reply, RoomSampleInfo* record, RespondErrorInfo* error);
    bool OnQueryJoinMeeting(const std::string& reply, JoinMeetingInfo* record, RespondErrorInfo* error);
    bool OnQueryPaasAuthInfo(const std::string& reply, PaasAuthInfo* record, RespondErrorInfo* error);
    bool OnCreateInstantMeeting(const std::string& reply, InstantRoomDetailInfo* record, RespondErrorInfo* error);
    bool OnQueryAllInstantMeeting(const std::string& reply, InstantRoomList* record, RespondErrorInfo* error);

private:
    bool StoreToken(const RespondTokenInfo& token, uint64_t generation);
};

}  // namespace meetingmanager
