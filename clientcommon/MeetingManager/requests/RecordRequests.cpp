#include "clientcommon/MeetingManager/requests/RecordRequests.h"

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

namespace rf = jsonread;

namespace {

const RequestSpec kRecordList = {&RequestApiUrl::RECORD_TASK_LIST, webrequest::REQUEST_POST, false,
                                 BodySource::Json,                 SenderKind::NeedToken,    true};
const RequestSpec kRecordShareList = {&RequestApiUrl::RECORD_SHARE_TASK_LIST, webrequest::REQUEST_POST, false,
                                      BodySource::Json,                       SenderKind::NeedToken,    true};
const RequestSpec kRecordShare = {&RequestApiUrl::RECORD_SHARE, webrequest::REQUEST_POST, false,
                                  BodySource::Json,             SenderKind::NeedToken,    true};
const RequestSpec kProductLog = {&RequestApiUrl::REPORT_PRODUCT_LOG, webrequest::REQUEST_POST, false,
                                 BodySource::Form,                   SenderKind::NeedToken,    true};
const RequestSpec kProductLogOpen = {&RequestApiUrl::REPORT_PRODUCT_LOG_OPEN, webrequest::REQUEST_POST, false,
                                     BodySource::Form,                        SenderKind::NotNeedToken, false};

}  // namespace

RequestParam& RequestParam::BuildForQueryRecordFile(uint32_t page, int32_t recordState) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("page", rapidjson::Value(page), a);
    if (recordState != -1) doc.AddMember("recordState", rapidjson::Value(recordState), a);
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForShareRecordFile(uint32_t fromUserId, const std::vector<uint32_t>& rescIds,
                                                    const std::vector<uint32_t>& toUserIds) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("fromUserId", rapidjson::Value(fromUserId), a);
    if (!rescIds.empty()) doc.AddMember("rescIds", rf::UintArray(rescIds, a), a);
    if (!toUserIds.empty()) doc.AddMember("toUserIds", rf::UintArray(toUserIds, a), a);
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForReportProductLog(const ProductLogParam& log) {
    paramId = log.userId;
    // Every field is sent, also when empty or 0. Values are percent-encoded so that an "&" or
    // "=" in a name or address stays inside its own field.
    formText = FormText({{"userName", log.userName},
                         {"productName", log.productName},
                         {"productVersion", log.productVersion},
                         {"devId", log.devId},
                         {"userId", std::to_string(log.userId)},
                         {"displayName", log.displayName},
                         {"roomId", std::to_string(log.roomId)},
                         {"downloadUrl", log.downloadUrl},
                         {"logName", log.logName},
                         {"logType", std::to_string(log.logType)},
                         {"createTime", log.createTime}});
    return *this;
}

namespace ZBMMJsonToParam {

PageRecordFileList* Format(const std::string& reply, PageRecordFileList* page) {
    if (!page) return page;
    rapidjson::Document doc;
    const rf::Value* result = rf::RootMember(reply, &doc, "result");
    if (!result) return page;
    int32_t current = 0, size = 0, rows = 0;
    const rf::Value* list = rf::Find(*result, "rescList");
    if (!result->IsObject() || !rf::Int(*result, "page", &current) || !list || !rf::Int(*result, "pageSize", &size) ||
        !rf::Int(*result, "rowCount", &rows)) {
        page->rep.resCode = -1;
        return page;
    }
    page->currentPage = current;
    page->pageSize = size;
    page->totalRowsAmount = rows;
    if (!list->IsArray()) return page;
    for (const rf::Value& e : list->GetArray()) {
        RecordFileInfo file;
        if (!rf::Int(e, "rescId", &file.rescId)) continue;
        rf::Int(e, "roomId", &file.roomId);
        rf::WideText(e, "roomName", &file.roomName);
        rf::WideText(e, "rescTitle", &file.rescTitle);
        rf::WideText(e, "rescPath", &file.rescPath);
        rf::WideText(e, "nickname", &file.nickname);
        rf::WideText(e, "deptName", &file.deptName);
        rf::WideText(e, "startTime", &file.startTime);
        rf::WideText(e, "endTime", &file.endTime);
        rf::WideText(e, "recordDuration", &file.recordDuration);
        rf::Int(e, "videoType", &file.videoType);
        rf::Int(e, "taskState", &file.taskState);
        rf::Int(e, "vedioDuration", &file.videoDuration);
        rf::Int(e, "recordUserType", &file.recordUserType);
        rf::Int(e, "shareId", &file.shareId);
        rf::Int(e, "fromUserId", &file.owner);
        page->recordFileInfoList.push_back(std::move(file));
    }
    return page;
}

}  // namespace ZBMMJsonToParam

uint32_t CMeetingFrontManager::QueryRecordFile(const RequestParam& param,
                                               std::function<void(uint32_t, const PageRecordFileList&)> callback) {
    return MakeRequest<PageRecordFileList>(kRecordList, param,
                                           &CMeetingMgrRespondProcess::OnQueryRecordFile,
                                           std::move(callback));
}

uint32_t CMeetingFrontManager::QueryRecordShareFile(
    const RequestParam& param, std::function<void(uint32_t, const PageRecordFileList&)> callback) {
    return MakeRequest<PageRecordFileList>(kRecordShareList, param,
                                           &CMeetingMgrRespondProcess::OnQueryRecordShareFile,
                                           std::move(callback));
}

uint32_t CMeetingFrontManager::ShareRecordFile(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kRecordShare, param, &CMeetingMgrRespondProcess::OnShareRecordFile,
                                    std::move(callback));
}

uint32_t CMeetingFrontManager::ReportProductLog(const RequestParam& param,
                                                std::function<void(uint32_t, const RespondInfo&)> callback) {
    // A signed-in user (paramId not 0) reports with the token; without one the log goes at once
    // with the client's credentials to the open address.
    return MakeRequest<RespondInfo>(param.paramId ? kProductLog : kProductLogOpen, param,
                                    &CMeetingMgrRespondProcess::OnStandardRespondInfo, std::move(callback));
}

}  // namespace meetingmanager
