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

    // Token replies. A complete token is stored and makes the token valid (restarting the
    // request queue when a token request was out). OnAccessUser reads the error texts of a
    // failed login; both return false for an incomplete token.
    bool OnAccessUser(const std::string& reply, bool* ok, RespondErrorInfo* error);
    bool OnRefreshToken(const std::string& reply, RespondTokenInfo* token, RespondErrorInfo* error);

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
    bool StoreToken(const RespondTokenInfo& token);
};

}  // namespace meetingmanager
