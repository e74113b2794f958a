#include "clientcommon/MeetingManager/requests/LiveRequests.h"

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

namespace rf = jsonread;

namespace {

const RequestSpec kLiveGet = {&RequestApiUrl::LIVE_ROOM, webrequest::REQUEST_GET, true,
                              BodySource::None,          SenderKind::NeedToken,   true};
const RequestSpec kLivePost = {&RequestApiUrl::LIVE_ROOM, webrequest::REQUEST_POST, true,
                               BodySource::None,          SenderKind::NeedToken,    true};
const RequestSpec kLiveProduct = {&RequestApiUrl::QUERY_LIVE_PRODUCT, webrequest::REQUEST_GET, false,
                                  BodySource::None,                   SenderKind::NeedToken,   true};

uint32_t IsClientPush(const rf::Value& obj) {
    std::string type;
    return rf::Text(obj, "pushStreamType", &type) && type == "CLIENT" ? 1 : 0;
}

void ReadLayout(const rf::Value& obj, LiveLayoutConfig* layout) {
    rf::Int(obj, "layout", &layout->layout);
    rf::Int(obj, "direction", &layout->direction);
    rf::Int(obj, "position", &layout->position);
}

}  // namespace

namespace ZBMMJsonToParam {

LiveRoomInfo* Format(const std::string& reply, LiveRoomInfo* info) {
    if (!info) return info;
    rapidjson::Document doc;
    const rf::Value* data = rf::RequiredRootMember(reply, &doc, "data", &info->rep);
    if (!data || !data->IsObject()) return info;
    const rf::Value* room = rf::Find(*data, "liveRoom");
    if (!room || !room->IsObject()) return info;
    rf::Int(*room, "id", &info->id);
    rf::Text(*room, "liveName", &info->liveName);
    rf::Int(*room, "status", &info->status);
    rf::Int(*room, "verifyMode", &info->verifyMode);
    rf::Int(*room, "companyId", &info->companyId);
    rf::Text(*room, "liveUri", &info->liveUri);
    rf::Text(*room, "anchorName", &info->anchorName);
    rf::Text(*room, "liveInfo", &info->liveInfo);
    rf::Uint64(*room, "startTime", &info->startTime);
    rf::Uint64(*room, "endTime", &info->endTime);
    rf::Int(*room, "confRoomId", &info->confRoomId);
    rf::Text(*room, "confRoomName", &info->confRoomName);
    rf::Int(*room, "depId", &info->depId);
    rf::Text(*room, "depName", &info->depName);
    info->isClientPush = IsClientPush(*room);
    return info;
}

LiveStatus* Format(const std::string& reply, LiveStatus* status) {
    if (!status) return status;
    rapidjson::Document doc;
    const rf::Value* data = rf::RequiredRootMember(reply, &doc, "data", &status->rep);
    if (!data) return status;
    if (!data->IsObject()) {
        status->liveExists = 0;
        return status;
    }
    rf::Int(*data, "liveRoomId", &status->liveRoomId);
    rf::Int(*data, "confRoomId", &status->confRoomId);
    rf::Int(*data, "pushStatus", &status->pushStatus);
    rf::Text(*data, "liveNo", &status->liveNo);
    rf::Uint64(*data, "activeTime", &status->activeTime);
    status->liveExists = 1;
    status->isClientPush = IsClientPush(*data);
    return status;
}

LiveConfig* Format(const std::string& reply, LiveConfig* config) {
    if (!config) return config;
    rapidjson::Document doc;
    const rf::Value* data = rf::RequiredRootMember(reply, &doc, "data", &config->rep);
    if (!data || !data->IsObject()) return config;
    rf::Int(*data, "videoCount", &config->videoCount);
    rf::Int(*data, "videoQuality", &config->videoQuality);
    rf::Int(*data, "videoWidth", &config->videoWidth);
    rf::Int(*data, "videoHeight", &config->videoHeight);
    rf::Float(*data, "videoKbps", &config->videoKbps);
    const rf::Value* layout = rf::Find(*data, "layoutConfig");
    if (!layout || !layout->IsObject()) return config;
    const rf::Value* both = rf::Find(*layout, "videoAndShareLayoutConfig");
    if (both && both->IsObject()) ReadLayout(*both, &config->videoAndShareLayoutConfig);
    const rf::Value* video = rf::Find(*layout, "videoLayoutConfig");
    if (video && video->IsObject()) ReadLayout(*video, &config->videoLayoutConfig);
    return config;
}

LivePushUrl* Format(const std::string& reply, LivePushUrl* url) {
    if (!url) return url;
    rapidjson::Document doc;
    const rf::Value* root = rf::ParseRoot(reply, &doc);
    if (!root) {
        url->rep.resCode = -1;
        return url;
    }
    const rf::Value* data = rf::Find(*root, "data");
    if (data && data->IsString()) url->pushUrl = data->GetString();
    return url;
}

LiveProductInfo* Format(const std::string& reply, LiveProductInfo* info) {
    if (!info) return info;
    rapidjson::Document doc;
    const rf::Value* data = rf::RequiredRootMember(reply, &doc, "data", &info->rep);
    if (!data || !data->IsObject()) return info;
    rf::Int(*data, "masterStatus", &info->masterStatus);
    rf::Int(*data, "roomCount", &info->roomCount);
    rf::Int(*data, "clientRoomCount", &info->clientRoomCount);
    rf::Uint64(*data, "dataFlow", &info->dataFlow);
    rf::Uint64(*data, "duration", &info->duration);
    return info;
}

}  // namespace ZBMMJsonToParam

uint32_t CMeetingFrontManager::QueryLiveRoomInfo(const RequestParam& param,
                                                 std::function<void(uint32_t, const LiveRoomInfo&)> callback) {
    return MakeRequest<LiveRoomInfo>(kLiveGet, param, &CMeetingMgrRespondProcess::OnQueryLiveRoomInfo,
                                     std::move(callback));
}

uint32_t CMeetingFrontManager::StartMeetingLive(const RequestParam& param,
                                                std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kLivePost, param, &CMeetingMgrRespondProcess::OnStartMeetingLive,
                                    std::move(callback));
}

uint32_t CMeetingFrontManager::StopMeetingLive(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kLivePost, param, &CMeetingMgrRespondProcess::OnStopMeetingLive,
                                    std::move(callback));
}

uint32_t CMeetingFrontManager::QueryLiveStatus(const RequestParam& param,
                                               std::function<void(uint32_t, const LiveStatus&)> callback) {
    return MakeRequest<LiveStatus>(kLiveGet, param, &CMeetingMgrRespondProcess::OnQueryLiveStatus,
                                   std::move(callback));
}

uint32_t CMeetingFrontManager::QueryLiveConfig(const RequestParam& param,
                                               std::function<void(uint32_t, const LiveConfig&)> callback) {
    return MakeRequest<LiveConfig>(kLiveGet, param, &CMeetingMgrRespondProcess::OnQueryLiveConfig,
                                   std::move(callback));
}

uint32_t CMeetingFrontManager::QueryLivePushUrl(const RequestParam& param,
                                                std::function<void(uint32_t, const LivePushUrl&)> callback) {
    return MakeRequest<LivePushUrl>(kLiveGet, param,
                                    &CMeetingMgrRespondProcess::OnQueryLivePushUrl, std::move(callback));
}

uint32_t CMeetingFrontManager::QueryLiveProductInfo(std::function<void(uint32_t, const LiveProductInfo&)> callback) {
    return MakeRequest<LiveProductInfo>(kLiveProduct, RequestParam(),
                                        &CMeetingMgrRespondProcess::OnQueryLiveProductInfo, std::move(callback));
}

}  // namespace meetingmanager
