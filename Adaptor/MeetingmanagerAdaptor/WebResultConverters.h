// Copies of the web client's results (clientcommon/MeetingManager) into the app's web records
// (Classes/records/WebRecords.h), and of the log-report record into the web client's
// parameter. The web-API facade's completion callbacks make a fresh record, fill it here and
// hand it on. Free functions without state; they run on the caller's thread.
//
// Shape: each takes the core structure and an existing record and writes in place; it makes
// only the element records of lists and trees. It answers false when the record (or, for the
// reverse converter, either side) is null, and then writes nothing; true otherwise.
//
// Value rules:
// - Numbers the web client reads as unsigned (ids, counts, sizes, flags and the creation time
//   of an instant meeting) are zero-extended into the record, whatever the width the core
//   declares them with: a user id of 4294967295 stays 4294967295. Signed ones (the result
//   code, the transport code, a room's meeting type) are sign-extended: a meeting type of -1
//   reads 18446744073709551615. The user level and flags are copied; 64-bit times whole.
// - UTF-8 texts go through ConvertStdStringToNSString (Classes/records/RecordConverters.h): an
//   empty or invalid core text leaves the record's text, so a room's nodeID keeps "1".
// - Wide texts go through ConvertWebWStringToNSString below.
// - Lists are appended to, except ConvertRoomListToObj, which empties roomList first. The
//   error map is emptied first; the terminal-group map is not.
#pragma once

#include <string>

#include "Classes/records/WebRecords.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "clientcommon/MeetingManager/requests/AccountRequests.h"
#include "clientcommon/MeetingManager/requests/ContactRequests.h"
#include "clientcommon/MeetingManager/requests/DepartmentRequests.h"
#include "clientcommon/MeetingManager/requests/InstantMeetingRequests.h"
#include "clientcommon/MeetingManager/requests/PaasRequests.h"
#include "clientcommon/MeetingManager/requests/RecordRequests.h"
#include "clientcommon/MeetingManager/requests/RoomRequests.h"

// A wide core text (UTF-32, up to its first zero) as UTF-8 replacing the record text, also
// when it is empty. At most 255 bytes of whole characters arrive: the text is cut after the
// last character that fits, and before a character without a UTF-8 form (a surrogate, a value
// above 0x10FFFF). False, with nothing written, for a null record text.
bool ConvertWebWStringToNSString(const std::wstring& in, std::string* out);

bool ConvertRespondInfoToObj(const meetingmanager::RespondInfo& in, tagRespondInfoObj* out);
// errInfo is emptied first, then holds one entry per core entry.
bool ConvertRespondErrorInfoToObj(const meetingmanager::RespondErrorInfo& in, tagRespondErrorInfoObj* out);
bool ConvertUserFunctionToObj(const meetingmanager::UserFunction& in, tagUserFunctionObj* out);
bool ConvertUserLevelToObj(const meetingmanager::UserLevel& in, tagUserLevelObj* out);
bool ConvertRemindMessageToObj(const meetingmanager::RemindMessage& in, tagRemindMessageObj* out);
bool ConvertUserInfoToObj(const meetingmanager::UserInfo& in, tagUserInfoObj* out);
bool ConvertMobileAvailableToObj(const meetingmanager::MobileAvailable& in, tagMobileAvailableObj* out);
bool ConvertProductInfoToObj(const meetingmanager::ProductInfo& in, tagProductInfoObj* out);
// The terminal groups are set over what terminalInfo holds; it is not emptied.
bool ConvertPaasAuthInfoToObj(const meetingmanager::PaasAuthInfo& in, tagPaasAuthInfoObj* out);

// One room; userRight and the invite code are not copied.
bool ConvertMeetingRoomInfoToObj(const meetingmanager::RoomBaseInfo& in, TagRoomInfoObj* out);
// roomList is emptied first.
bool ConvertRoomListToObj(const meetingmanager::RoomList& in, tagRoomListObj* out);
bool ConvertRoomDetailInfoToObj(const meetingmanager::RoomDetailInfo& in, tagRoomDetailInfoObj* out);
bool ConvertDemoRoomInfoToObj(const meetingmanager::DemoRoomInfo& in, tagDemoRoomInfoObj* out);
bool ConvertRoomSampleInfoToObj(const meetingmanager::RoomSampleInfo& in, tagRoomSampleInfoObj* out);
bool ConvertInstantUserInfoToObj(const meetingmanager::InstantUserInfo& in, tagInstantUserInfoObj* out);
// The room id and the creation time's text are not copied: roomId stays 0.
bool ConvertInstantRoomInfoToObj(const meetingmanager::InstantRoomInfo& in, tagInstantRoomInfoObj* out);
bool ConvertInstantRoomDetailInfoToObj(const meetingmanager::InstantRoomDetailInfo& in,
                                       tagInstantRoomDetailInfoObj* out);
bool ConvertInstantRoomListToObj(const meetingmanager::InstantRoomList& in, tagInstantRoomListObj* out);
bool ConvertScheduleInfoToObj(const meetingmanager::ScheduleInfo& in, tagScheduleInfoObj* out);
bool ConvertScheduleListToObj(const meetingmanager::ScheduleList& in, tagScheduleListObj* out);

bool ConvertOnlineUserInfoToObj(const meetingmanager::OnlineUserInfo& in, tagOnlineUserInfoObj* out);
bool ConvertOnlineUserListToObj(const meetingmanager::OnlineUserList& in, tagOnlineUserListObj* out);
bool ConvertPageUserListToObj(const meetingmanager::PageUserList& in, tagPageUserListObj* out);
// The group's userList is not touched.
bool ConvertGroupInfoToObj(const meetingmanager::GroupInfo& in, tagGroupInfoObj* out);
bool ConvertGroupListToObj(const meetingmanager::GroupList& in, tagGroupListObj* out);
bool ConvertDeptInfoToObj(const meetingmanager::DeptInfo& in, tagDeptInfoObj* out);
// The node's data in place, and below it one new node per sub-department, depth first and in
// order, appended to children. Trees of any depth: the walk keeps its own stack.
bool ConvertDeptNodeToObj(const meetingmanager::DeptNode& in, tagDeptNodeObj* out);
bool ConvertDeptListToObj(const meetingmanager::DeptList& in, tagDeptListObj* out);

bool ConvertRecordFileInfoToObj(const meetingmanager::RecordFileInfo& in, tagRecordFileInfoObj* out);
bool ConvertPageRecordFileListToObj(const meetingmanager::PageRecordFileList& in, tagPageRecordFileListObj* out);
bool ConvertJoinMeetingRecordToObj(const meetingmanager::JoinMeetingRecord& in, tagJoinMeetingRecordObj* out);
bool ConvertJoinMeetingInfoToObj(const meetingmanager::JoinMeetingInfo& in, tagJoinMeetingInfoObj* out);

// The log report's record into the web client's parameter: userId, roomId and logType keep
// their low 32 bits; a text that is none leaves the parameter's text as it was. rep is not read.
bool ConvertObjToProductLogParam(const tagProductLogParamObj* in, meetingmanager::ProductLogParam* out);
