// Readers that fill the web client's records from a reply text (JSON). Every reader parses the
// whole text; a text that is not JSON counts as having no object at its root. Request
// families add their own Format overloads next to their records.
#pragma once

#include <ctime>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {
namespace ZBMMJsonToParam {

// The envelope: resCode (an integer that fits 32 bits) and resMessage (a string) both present
// in an object root take their values; otherwise resCode becomes -1 and resMessage stays.
void Format(const std::string& reply, RespondInfo* info);

// Adds the reply's error texts to errInfo (existing names keep their values): the members of
// an "ErrorInfo" object, or else the OAuth error members and "responseInfo" numbers.
void Format(const std::string& reply, RespondErrorInfo* info);

// A token reply: all of access_token, token_type, expires_in and refresh_token must be present
// with the right types; otherwise only refreshToken is emptied.
void Format(const std::string& reply, RespondTokenInfo* info);

// True when the reply parses as JSON with an object at its root holding a member of this name.
bool HasMember(const std::string& reply, const char* name);

}  // namespace ZBMMJsonToParam

// "year-month-day hour:minute:second" in local time to seconds since 1970; 0 for null or for
// fewer than six fields.
time_t ConvertTime(const char* text);

// UTF-8 to wide text, the whole text; invalid UTF-8 gives the empty text. Nothing happens
// when a pointer is null.
void Utf8ToUnicode(const char* text, std::wstring* out);

}  // namespace meetingmanager
