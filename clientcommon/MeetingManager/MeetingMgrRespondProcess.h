// Reply handlers of the web client: each one is the parser of a request task. Every handler
// but the token ones runs the envelope check and, on success, the record's own reader; it then
// hands the record on (returns true) and the caller judges it by rep.resCode and GetErrorInfo.
#pragma once

#include <string>

#include "clientcommon/MeetingManager/JsonToParam.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

class CMeetingMgrRespondProcess {
public:
    static CMeetingMgrRespondProcess* GetInstance();

    // Reads the envelope into rep; true for resCode 1. A failure reply that carries an
    // "ErrorInfo" member has its error texts added to the error record.
    bool OnRespondInfo(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);

    // The handler of requests whose result is the bare envelope.
    bool OnStandardRespondInfo(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error);

    // The handler pattern of every record that begins with an envelope `rep`: the envelope check,
    // then on success ZBMMJsonToParam::Format(reply, record). Request families write their
    // handlers as one call of this.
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

private:
    bool StoreToken(const RespondTokenInfo& token);
};

}  // namespace meetingmanager
