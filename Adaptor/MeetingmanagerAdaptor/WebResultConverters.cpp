#include "Adaptor/MeetingmanagerAdaptor/WebResultConverters.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "Classes/records/RecordConverters.h"
#include "framecore/base/WTextConv.h"

namespace {

// A number the web client reads as unsigned, whatever width its field is declared with.
int64_t Unsigned(int32_t value) { return static_cast<int64_t>(static_cast<uint32_t>(value)); }
int64_t Unsigned(uint32_t value) { return static_cast<int64_t>(value); }
// A signed one.
int64_t Signed(int32_t value) { return static_cast<int64_t>(value); }
int64_t Signed(uint32_t value) { return static_cast<int64_t>(static_cast<int32_t>(value)); }

// Appends to list one new record per core element, in order, each filled by convert.
template <class Record, class Core, class Convert>
void AppendAll(const std::vector<Core>& in, std::vector<std::shared_ptr<Record>>& list, Convert convert) {
    list.reserve(list.size() + in.size());
    for (const Core& element : in) {
        auto record = std::make_shared<Record>();
        convert(element, record.get());
        list.push_back(std::move(record));
    }
}

void Header(const meetingmanager::RespondInfo& in, const std::shared_ptr<tagRespondInfoObj>& rep) {
    ConvertRespondInfoToObj(in, rep.get());
}

}  // namespace

bool ConvertWebWStringToNSString(const std::wstring& in, std::string* out) {
    if (out == nullptr)
        return false;
    // 255 bytes and the terminator: the conversion stops before a character that would not fit
    // or has no UTF-8 form, and leaves the whole characters before it.
    char buffer[256] = {};
    // Every character takes at least one byte, so no more than the first 256 can matter; the
    // base library counts the text's bytes in an int, which a longer text would overflow.
    wchar_t head[257];
    const size_t count = std::min<size_t>(in.size(), 256);
    std::wmemcpy(head, in.data(), count);
    head[count] = L'\0';
    WBASELIB::ConvertUnicodeToUtf8(head, buffer, sizeof(buffer));
    out->assign(buffer);
    return true;
}

bool ConvertRespondInfoToObj(const meetingmanager::RespondInfo& in, tagRespondInfoObj* out) {
    if (out == nullptr)
        return false;
    out->nCode = Signed(in.resCode);
    ConvertStdStringToNSString(in.resMessage, &out->strMessage);
    return true;
}

bool ConvertRespondErrorInfoToObj(const meetingmanager::RespondErrorInfo& in, tagRespondErrorInfoObj* out) {
    if (out == nullptr)
        return false;
    out->curlCode = Signed(in.curlCode);
    out->errInfo.clear();
    for (const auto& [name, value] : in.errInfo) {
        std::string key;
        std::string text;
        ConvertStdStringToNSString(name, &key);
        ConvertStdStringToNSString(value, &text);
        out->errInfo[std::move(key)] = std::move(text);
    }
    return true;
}

bool ConvertUserFunctionToObj(const meetingmanager::UserFunction& in, tagUserFunctionObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    ConvertStringListToArray(in.userFunction, &out->userFunction);
    return true;
}

bool ConvertUserLevelToObj(const meetingmanager::UserLevel& in, tagUserLevelObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    out->userLevel = in.userLevel;
    return true;
}

bool ConvertRemindMessageToObj(const meetingmanager::RemindMessage& in, tagRemindMessageObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    ConvertStdStringToNSString(in.resMessage, &out->resMessage);
    ConvertStdStringToNSString(in.remindInfo, &out->remindInfo);
    ConvertStdStringToNSString(in.telephone, &out->telephone);
    return true;
}

bool ConvertUserInfoToObj(const meetingmanager::UserInfo& in, tagUserInfoObj* out) {
    if (out == nullptr)
        return false;
    out->userId = Unsigned(in.userId);
    out->companyId = Unsigned(in.companyId);
    Header(in.rep, out->rep);
    ConvertStdStringToNSString(in.userName, &out->userName);
    ConvertStdStringToNSString(in.userPwd, &out->userPwd);
    ConvertStdStringToNSString(in.userLevel, &out->userLevel);
    ConvertStdStringToNSString(in.telephone, &out->telephone);
    ConvertStdStringToNSString(in.mobile, &out->mobile);
    ConvertStdStringToNSString(in.sex, &out->sex);
    ConvertStdStringToNSString(in.email, &out->email);
    ConvertStdStringToNSString(in.displayName, &out->displayName);
    ConvertStdStringToNSString(in.address, &out->address);
    ConvertStdStringToNSString(in.depName, &out->depName);
    return true;
}

bool ConvertMobileAvailableToObj(const meetingmanager::MobileAvailable& in, tagMobileAvailableObj* out) {
    if (out == nullptr)
        return false;
    out->hadBind = in.hadBind;
    Header(in.rep, out->rep);
    return true;
}

bool ConvertProductInfoToObj(const meetingmanager::ProductInfo& in, tagProductInfoObj* out) {
    if (out == nullptr)
        return false;
    out->roomId = Unsigned(in.roomId);
    Header(in.rep, out->rep);
    ConvertStdStringToNSString(in.productName, &out->productName);
    return true;
}

bool ConvertPaasAuthInfoToObj(const meetingmanager::PaasAuthInfo& in, tagPaasAuthInfoObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    ConvertStdStringToNSString(in.appId, &out->appId);
    ConvertStdStringToNSString(in.token, &out->token);
    for (const auto& [kind, group] : in.terminalInfo) {
        std::string key;
        ConvertStdStringToNSString(kind, &key);
        out->terminalInfo[std::move(key)] = Unsigned(group);
    }
    return true;
}

bool ConvertMeetingRoomInfoToObj(const meetingmanager::RoomBaseInfo& in, TagRoomInfoObj* out) {
    if (out == nullptr)
        return false;
    out->roomId = Unsigned(in.roomId);
    ConvertStdStringToNSString(in.nodeID, &out->nodeID);
    out->curUserCount = Unsigned(in.curUserCount);
    out->maxUserCount = Unsigned(in.maxUserCount);
    out->userId = Unsigned(in.userId);
    ConvertStdStringToNSString(in.roomName, &out->roomName);
    return true;
}

bool ConvertRoomListToObj(const meetingmanager::RoomList& in, tagRoomListObj* out) {
    if (out == nullptr)
        return false;
    out->totalCount = Unsigned(in.totalCount);
    Header(in.rep, out->rep);
    out->roomList.clear();
    AppendAll(in.roomList, out->roomList, ConvertMeetingRoomInfoToObj);
    return true;
}

bool ConvertRoomDetailInfoToObj(const meetingmanager::RoomDetailInfo& in, tagRoomDetailInfoObj* out) {
    if (out == nullptr)
        return false;
    out->verifyMode = Unsigned(in.verifyMode);
    out->ifChairPwd = Unsigned(in.ifChairPwd);
    out->ifRoomPwd = Unsigned(in.ifRoomPwd);
    Header(in.rep, out->rep);
    ConvertMeetingRoomInfoToObj(in.info, out->info.get());
    ConvertStdStringToNSString(in.regUserAttendURL, &out->regUserAttendURL);
    ConvertStdStringToNSString(in.nonRegUserAttendURL, &out->nonRegUserAttendURL);
    ConvertStdStringToNSString(in.userRight, &out->userRight);
    return true;
}

bool ConvertDemoRoomInfoToObj(const meetingmanager::DemoRoomInfo& in, tagDemoRoomInfoObj* out) {
    if (out == nullptr)
        return false;
    out->roomId = Unsigned(in.roomId);
    Header(in.rep, out->rep);
    ConvertStdStringToNSString(in.roomPwd, &out->roomPwd);
    return true;
}

bool ConvertRoomSampleInfoToObj(const meetingmanager::RoomSampleInfo& in, tagRoomSampleInfoObj* out) {
    if (out == nullptr)
        return false;
    out->roomId = Unsigned(in.roomId);
    out->companyId = Unsigned(in.companyId);
    out->meetingType = static_cast<uint64_t>(Signed(in.meetingType));
    Header(in.rep, out->rep);
    ConvertStdStringToNSString(in.roomName, &out->roomName);
    ConvertStdStringToNSString(in.roomDesc, &out->roomDesc);
    return true;
}

bool ConvertInstantUserInfoToObj(const meetingmanager::InstantUserInfo& in, tagInstantUserInfoObj* out) {
    if (out == nullptr)
        return false;
    ConvertWebWStringToNSString(in.userName, &out->userName);
    ConvertWebWStringToNSString(in.nickName, &out->nickName);
    return true;
}

bool ConvertInstantRoomInfoToObj(const meetingmanager::InstantRoomInfo& in, tagInstantRoomInfoObj* out) {
    if (out == nullptr)
        return false;
    ConvertStdStringToNSString(in.meetingName, &out->meetingName);
    ConvertStdStringToNSString(in.inviteCode, &out->inviteCode);
    out->creatorId = Unsigned(in.creatorId);
    out->verifyMode = Unsigned(in.verifyMode);
    out->maxUserCount = Unsigned(in.maxUserCount);
    out->meetingTemplate = Unsigned(in.meetingTemplate);
    out->meetingCreateTime = Unsigned(in.meetingCreateTime);
    AppendAll(in.userInfoList, out->userInfoList, ConvertInstantUserInfoToObj);
    return true;
}

bool ConvertInstantRoomDetailInfoToObj(const meetingmanager::InstantRoomDetailInfo& in,
                                       tagInstantRoomDetailInfoObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    ConvertInstantRoomInfoToObj(in.info, out->info.get());
    return true;
}

bool ConvertInstantRoomListToObj(const meetingmanager::InstantRoomList& in, tagInstantRoomListObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    out->totalCount = Unsigned(in.totalCount);
    AppendAll(in.roomList, out->roomList, ConvertInstantRoomInfoToObj);
    return true;
}

bool ConvertScheduleInfoToObj(const meetingmanager::ScheduleInfo& in, tagScheduleInfoObj* out) {
    if (out == nullptr)
        return false;
    ConvertStdStringToNSString(in.roomName, &out->roomName);
    ConvertStdStringToNSString(in.inviteCode, &out->inviteCode);
    out->roomId = Unsigned(in.roomId);
    out->hopeStartTime = in.hopeStartTime;
    out->hopeEndTime = in.hopeEndTime;
    return true;
}

bool ConvertScheduleListToObj(const meetingmanager::ScheduleList& in, tagScheduleListObj* out) {
    if (out == nullptr)
        return false;
    out->recentDays = Unsigned(in.recentDays);
    out->pageSize = Unsigned(in.pageSize);
    out->totalCount = Unsigned(in.totalCount);
    Header(in.rep, out->rep);
    AppendAll(in.scheduleList, out->scheduleList, ConvertScheduleInfoToObj);
    return true;
}

bool ConvertOnlineUserInfoToObj(const meetingmanager::OnlineUserInfo& in, tagOnlineUserInfoObj* out) {
    if (out == nullptr)
        return false;
    ConvertWebWStringToNSString(in.name, &out->name);
    ConvertWebWStringToNSString(in.nickname, &out->nickname);
    ConvertWebWStringToNSString(in.depName, &out->depName);
    out->ID = Unsigned(in.ID);
    out->deptId = Unsigned(in.deptId);
    out->sortId = Unsigned(in.sortId);
    out->typeFlag = Unsigned(in.typeFlag);
    out->status = static_cast<uint64_t>(in.status);
    return true;
}

bool ConvertOnlineUserListToObj(const meetingmanager::OnlineUserList& in, tagOnlineUserListObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    AppendAll(in.userList, out->userList, ConvertOnlineUserInfoToObj);
    return true;
}

bool ConvertPageUserListToObj(const meetingmanager::PageUserList& in, tagPageUserListObj* out) {
    if (out == nullptr)
        return false;
    out->currentPage = Unsigned(in.currentPage);
    out->pageSize = Unsigned(in.pageSize);
    out->totalRowsAmount = Unsigned(in.totalRowsAmount);
    Header(in.rep, out->rep);
    AppendAll(in.userList, out->userList, ConvertOnlineUserInfoToObj);
    return true;
}

bool ConvertGroupInfoToObj(const meetingmanager::GroupInfo& in, tagGroupInfoObj* out) {
    if (out == nullptr)
        return false;
    out->ID = in.ID;
    ConvertWebWStringToNSString(in.name, &out->name);
    out->type = static_cast<uint64_t>(in.type);
    out->count = Unsigned(in.count);
    return true;
}

bool ConvertGroupListToObj(const meetingmanager::GroupList& in, tagGroupListObj* out) {
    if (out == nullptr)
        return false;
    out->totalCount = Unsigned(in.totalCount);
    Header(in.rep, out->rep);
    AppendAll(in.groupList, out->groupList, ConvertGroupInfoToObj);
    return true;
}

bool ConvertDeptInfoToObj(const meetingmanager::DeptInfo& in, tagDeptInfoObj* out) {
    if (out == nullptr)
        return false;
    out->ID = Unsigned(in.ID);
    out->parent_id = Unsigned(in.parent_id);
    ConvertWebWStringToNSString(in.name, &out->name);
    return true;
}

bool ConvertDeptNodeToObj(const meetingmanager::DeptNode& in, tagDeptNodeObj* out) {
    if (out == nullptr)
        return false;
    // Each node is converted when taken from the stack; its sub-departments are appended to its
    // children in order there, so the order of taking does not change the tree's shape.
    std::vector<std::pair<const meetingmanager::DeptNode*, tagDeptNodeObj*>> pending{{&in, out}};
    while (!pending.empty()) {
        auto [node, record] = pending.back();
        pending.pop_back();
        ConvertDeptInfoToObj(node->data, record->data.get());
        record->children.reserve(record->children.size() + node->children.size());
        for (const meetingmanager::DeptNode& child : node->children) {
            auto childRecord = std::make_shared<tagDeptNodeObj>();
            pending.emplace_back(&child, childRecord.get());
            record->children.push_back(std::move(childRecord));
        }
    }
    return true;
}

bool ConvertDeptListToObj(const meetingmanager::DeptList& in, tagDeptListObj* out) {
    if (out == nullptr)
        return false;
    out->totalCount = Unsigned(in.totalCount);
    Header(in.rep, out->rep);
    out->totalUserCount = Unsigned(in.totalUserCount);
    ConvertDeptNodeToObj(in.root, out->root.get());
    return true;
}

bool ConvertRecordFileInfoToObj(const meetingmanager::RecordFileInfo& in, tagRecordFileInfoObj* out) {
    if (out == nullptr)
        return false;
    out->rescId = Unsigned(in.rescId);
    out->roomId = Unsigned(in.roomId);
    ConvertWebWStringToNSString(in.roomName, &out->roomName);
    ConvertWebWStringToNSString(in.rescTitle, &out->rescTitle);
    ConvertWebWStringToNSString(in.rescPath, &out->rescPath);
    ConvertWebWStringToNSString(in.nickname, &out->nickname);
    ConvertWebWStringToNSString(in.deptName, &out->deptName);
    ConvertWebWStringToNSString(in.startTime, &out->startTime);
    ConvertWebWStringToNSString(in.endTime, &out->endTime);
    ConvertWebWStringToNSString(in.recordDuration, &out->recordDuration);
    out->videoType = Unsigned(in.videoType);
    out->taskState = Unsigned(in.taskState);
    out->videoDuration = Unsigned(in.videoDuration);
    out->recordUserType = Unsigned(in.recordUserType);
    out->shareId = Unsigned(in.shareId);
    out->owner = Unsigned(in.owner);
    return true;
}

bool ConvertPageRecordFileListToObj(const meetingmanager::PageRecordFileList& in, tagPageRecordFileListObj* out) {
    if (out == nullptr)
        return false;
    out->currentPage = Unsigned(in.currentPage);
    out->pageSize = Unsigned(in.pageSize);
    out->totalRowsAmount = Unsigned(in.totalRowsAmount);
    Header(in.rep, out->rep);
    AppendAll(in.recordFileInfoList, out->recordFileInfoList, ConvertRecordFileInfoToObj);
    return true;
}

bool ConvertJoinMeetingRecordToObj(const meetingmanager::JoinMeetingRecord& in, tagJoinMeetingRecordObj* out) {
    if (out == nullptr)
        return false;
    out->recordId = Unsigned(in.recordId);
    ConvertStdStringToNSString(in.joinValue, &out->joinValue);
    ConvertStdStringToNSString(in.roomName, &out->roomName);
    ConvertStdStringToNSString(in.joinTime, &out->joinTime);
    return true;
}

bool ConvertJoinMeetingInfoToObj(const meetingmanager::JoinMeetingInfo& in, tagJoinMeetingInfoObj* out) {
    if (out == nullptr)
        return false;
    Header(in.rep, out->rep);
    AppendAll(in.joinMeetingRecordList, out->joinMeetingRecordList, ConvertJoinMeetingRecordToObj);
    return true;
}

bool ConvertObjToProductLogParam(const tagProductLogParamObj* in, meetingmanager::ProductLogParam* out) {
    if (in == nullptr || out == nullptr)
        return false;
    out->userId = static_cast<uint32_t>(in->userId);
    out->roomId = static_cast<uint32_t>(in->roomId);
    out->logType = static_cast<uint32_t>(in->logType);
    ConvertNSStringToStdString(&in->devId, out->devId);
    ConvertNSStringToStdString(&in->userName, out->userName);
    ConvertNSStringToStdString(&in->productName, out->productName);
    ConvertNSStringToStdString(&in->productVersion, out->productVersion);
    ConvertNSStringToStdString(&in->displayName, out->displayName);
    ConvertNSStringToStdString(&in->downloadUrl, out->downloadUrl);
    ConvertNSStringToStdString(&in->logName, out->logName);
    ConvertNSStringToStdString(&in->createTime, out->createTime);
    return true;
}
