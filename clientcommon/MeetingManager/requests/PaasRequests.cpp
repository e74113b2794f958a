// Platform authorisation requests: the application id and platform token for a logged-in
// user (bearer token) or for an anonymous user id (client credentials only).
#include "clientcommon/MeetingManager/requests/PaasRequests.h"

#include <string>

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

using jsonread::Value;

RequestParam& RequestParam::BuildForQueryAnonymousPaasAuthInfo(uint32_t userId) {
    urlSuffix = "?userId=" + std::to_string(userId);
    return *this;
}

namespace ZBMMJsonToParam {

void Format(const std::string& reply, PaasAuthInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* result = jsonread::RootMember(reply, &doc, "result");
    if (!result) return;
    std::string appId, token;
    if (!jsonread::Text(*result, "appId", &appId) || !jsonread::Text(*result, "token", &token)) {
        info->rep.resCode = -1;
        return;
    }
    info->appId = appId;
    info->token = token;
    static const std::pair<const char*, int32_t> kPresets[] = {{"K4", 3}, {"iOS", 2}, {"Android", 2}, {"R7", 1},
                                                               {"R8", 1}, {"M5", 1},  {"P9", 1},      {"TV", 1},
                                                               {"PC", 1}, {"MAC", 1}};
    for (const auto& [code, group] : kPresets) info->terminalInfo[code] = group;
    const Value* groups = jsonread::Find(*result, "exclusionGroup");
    if (!groups || !groups->IsObject()) return;
    for (auto m = groups->MemberBegin(); m != groups->MemberEnd(); ++m) {
        if (!m->value.IsInt()) continue;  // a group number must be an integer
        info->terminalInfo[m->name.GetString()] = m->value.GetInt();
    }
}

}  // namespace ZBMMJsonToParam

bool CMeetingMgrRespondProcess::OnQueryPaasAuthInfo(const std::string& reply, PaasAuthInfo* record,
                                                    RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}

namespace {
const RequestSpec kQueryRegisterPaasAuthInfo = {&RequestApiUrl::QUERY_REGISTER_PAAS_AUTH_INFO,
                                                webrequest::REQUEST_GET,
                                                false,
                                                BodySource::None,
                                                SenderKind::NeedToken,
                                                true};
const RequestSpec kQueryAnonymousPaasAuthInfo = {&RequestApiUrl::QUERY_ANONYMOUS_PAAS_AUTH_INFO,
                                                 webrequest::REQUEST_GET,
                                                 true,
                                                 BodySource::None,
                                                 SenderKind::NotNeedToken,
                                                 false};
}  // namespace

uint32_t CMeetingFrontManager::QueryRegisterPaasAuthInfo(std::function<void(uint32_t, const PaasAuthInfo&)> callback) {
    return MakeRequest<PaasAuthInfo>(kQueryRegisterPaasAuthInfo, RequestParam(),
                                     &CMeetingMgrRespondProcess::OnQueryPaasAuthInfo, std::move(callback));
}

uint32_t CMeetingFrontManager::QueryAnonymousPaasAuthInfo(const RequestParam& param,
                                                          std::function<void(uint32_t, const PaasAuthInfo&)> callback) {
    return MakeRequest<PaasAuthInfo>(kQueryAnonymousPaasAuthInfo, param,
                                     &CMeetingMgrRespondProcess::OnQueryPaasAuthInfo, std::move(callback));
}

}  // namespace meetingmanager
