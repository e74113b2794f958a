// Account, registration and user requests: builders, reply readers, handlers and the front
// manager's methods.
#include "clientcommon/MeetingManager/requests/AccountRequests.h"

#include <string>

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

using jsonread::Value;

// ---- Builders -------------------------------------------------------------------------------

RequestParam& RequestParam::BuildForQueryMobileCodeWithRegister(const std::string& mobile, int templateType) {
    if (templateType == 1)
        formText = FormText({{"mobile", mobile}, {"contentTemplate", "password"}});
    else if (templateType == 0)
        formText = FormText({{"mobile", mobile}});
    else
        formText.clear();
    return *this;
}

RequestParam& RequestParam::BuildForQueryMobileCodeWithLogin(const std::string& mobile) {
    formText = FormText({{"mobile", mobile}, {"sendType", "login"}});
    return *this;
}

RequestParam& RequestParam::BuildForCheckMobileCode(const std::string& suffix, const std::string& code) {
    urlSuffix = suffix;
    formText = FormText({{"code", code}});
    return *this;
}

RequestParam& RequestParam::BuildForRegUser(const std::string& userName, const std::string& password,
                                            const std::string& displayName, const std::string& mobile,
                                            const std::string& companyName) {
    formText = FormText({{"userName", userName},
                         {"password", password},
                         {"displayName", displayName},
                         {"mobile", mobile},
                         {"companyName", companyName},
                         {"agentCode", CMeetingMgrDataContainer::GetInstance()->GetChannelCoding()}});
    return *this;
}

RequestParam& RequestParam::BuildForRegUserV2(const std::string& mobile, const std::string& verifyCode,
                                              const std::string& displayName, const std::string& companyName) {
    formText = FormText({{"mobile", mobile},
                         {"verifyCode", verifyCode},
                         {"displayName", displayName},
                         {"companyName", companyName},
                         {"clientSource", "iOS 自注册"},
                         {"agentCode", CMeetingMgrDataContainer::GetInstance()->GetChannelCoding()}});
    return *this;
}

RequestParam& RequestParam::BuildForCheckMobileAVailable(const std::string& mobile, bool forRegister) {
    formText = FormText({{"type", forRegister ? "register" : "login"}, {"mobile", mobile}});
    return *this;
}

RequestParam& RequestParam::BuildForThirdLogin(uint32_t providerType, const std::string& userName,
                                               const std::string& password) {
    static const char* const kGrantTypes[] = {"third_party_qq", "third_party_wx"};
    if (providerType < sizeof(kGrantTypes) / sizeof(kGrantTypes[0]))
        return BuildForAccessUser(userName, password, kGrantTypes[providerType]);
    // An unknown provider: never send the credentials an earlier build left in the record.
    formText.clear();
    return *this;
}

RequestParam& RequestParam::BuildForBindUserInfo(uint32_t userId, const std::string& bindingValue, int bindingType,
                                                 const std::string& thirdPartyToken) {
    urlSuffix = std::to_string(userId);
    formText = FormText({{"bindingValue", bindingValue},
                         {"bindingType", std::to_string(bindingType)},
                         {"thirdPartyToken", thirdPartyToken}});
    return *this;
}

RequestParam& RequestParam::BuildForEditUserInfo(const std::string& suffix, int sex, const std::string& nickName,
                                                 const std::string& telephone, const std::string& mobile,
                                                 const std::string& email, const std::string& address) {
    urlSuffix = suffix;
    formText = FormText({{"sex", std::to_string(sex)},
                         {"tel", telephone},
                         {"mobile", mobile},
                         {"email", email},
                         {"nickName", nickName},
                         {"address", address}});
    return *this;
}

// ---- Reply readers ----------------------------------------------------------------------------

namespace ZBMMJsonToParam {

void Format(const std::string& reply, DemoRoomInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* room = jsonread::RequiredRootMember(reply, &doc, "roomInfo", &info->rep);
    if (!room) return;
    int32_t id = 0;
    std::string pwd;
    if (jsonread::Int(*room, "roomId", &id) && jsonread::Text(*room, "password", &pwd)) {
        info->roomId = id;
        info->roomPwd = pwd;
    }
}

void Format(const std::string& reply, ProductInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    std::string name;
    int32_t id = 0;
    if (jsonread::Parse(reply, &doc) && jsonread::Text(doc, "productName", &name) &&
        jsonread::Int(doc, "roomId", &id)) {
        info->productName = name;
        info->roomId = id;
        return;
    }
    info->rep.resCode = -1;
}

void Format(const std::string& reply, UserLevel* info) {
    if (!info) return;
    rapidjson::Document doc;
    std::string level;
    if (jsonread::Parse(reply, &doc) && jsonread::Text(doc, "userLevel", &level))
        info->userLevel = (uint8_t)jsonread::DecimalOf(level);
    else
        info->userLevel = 255;
}

void Format(const std::string& reply, UserFunction* info) {
    if (!info) return;
    info->userFunction.clear();
    rapidjson::Document doc;
    if (!jsonread::Parse(reply, &doc)) return;
    const Value* result = jsonread::Find(doc, "result");
    if (!result || !result->IsArray()) return;
    for (const Value& v : result->GetArray())
        if (v.IsString()) info->userFunction.push_back(v.GetString());
}

void Format(const std::string& reply, RemindMessage* info) {
    if (!info) return;
    rapidjson::Document doc;
    if (!jsonread::Parse(reply, &doc) || !doc.IsObject()) {
        info->rep.resCode = -1;
        return;
    }
    jsonread::Text(doc, "remindInfo", &info->remindInfo);
    jsonread::Text(doc, "telephone", &info->telephone);
}

void Format(const std::string& reply, UserInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* user = jsonread::RootMember(reply, &doc, "userInfo");
    if (!user) return;
    UserInfo got;
    if (!jsonread::Text(*user, "userName", &got.userName) || !jsonread::Text(*user, "userLevel", &got.userLevel) ||
        !jsonread::Int(*user, "userId", &got.userId) || !jsonread::Text(*user, "sex", &got.sex) ||
        !jsonread::Text(*user, "displayName", &got.displayName) || !jsonread::Text(*user, "depName", &got.depName)) {
        info->rep.resCode = -1;
        return;
    }
    info->userName = got.userName;
    info->userLevel = got.userLevel;
    info->userId = got.userId;
    info->sex = got.sex;
    info->displayName = got.displayName;
    info->depName = got.depName;
    jsonread::Text(*user, "password", &info->userPwd);
    jsonread::Text(*user, "telephone", &info->telephone);
    jsonread::Text(*user, "mobile", &info->mobile);
    jsonread::Text(*user, "address", &info->address);
    jsonread::Text(*user, "email", &info->email);
    jsonread::Int(*user, "companyId", &info->companyId);
}

void Format(const std::string& reply, BindInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    if (!jsonread::Parse(reply, &doc)) return;
    const Value* items = jsonread::Find(doc, "items");
    if (!items || !items->IsArray()) return;
    for (const Value& v : items->GetArray()) {
        BindItem item;
        int32_t type = 0;
        if (!jsonread::Text(v, "bindingValue", &item.bindingValue) || !jsonread::Int(v, "id", &item.id) ||
            !jsonread::Int(v, "type", &type))
            continue;
        // The service names the binding type "type"; a "bindType" member, when given, wins.
        if (!jsonread::Int(v, "bindType", &item.bindType)) item.bindType = type;
        jsonread::Text(v, "thirdPartyToken", &item.thirdPartyToken);
        info->bindList.push_back(std::move(item));
    }
}

}  // namespace ZBMMJsonToParam

// ---- Handlers ---------------------------------------------------------------------------------

bool CMeetingMgrRespondProcess::OnQueryDemoRoomInfo(const std::string& reply, DemoRoomInfo* record,
                                                    RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnCreateUser(const std::string& reply, ProductInfo* record, RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnCheckMobileAvailable(const std::string& reply, MobileAvailable* record,
                                                       RespondErrorInfo* error) {
    if (!record) return false;
    record->hadBind = false;
    record->hadBind = OnRespondInfo(reply, &record->rep, error);
    return true;
}
bool CMeetingMgrRespondProcess::OnQueryBindInfo(const std::string& reply, BindInfo* record, RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQueryUserLevel(const std::string& reply, UserLevel* record,
                                                 RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQueryUserFunction(const std::string& reply, UserFunction* record,
                                                    RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQuertRemindMessage(const std::string& reply, RemindMessage* record,
                                                     RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQueryUserInfo(const std::string& reply, UserInfo* record, RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}

// ---- Front manager ----------------------------------------------------------------------------

namespace {
using webrequest::REQUEST_DELETE;
using webrequest::REQUEST_GET;
using webrequest::REQUEST_POST;
using webrequest::REQUEST_PUT;
namespace K = RequestApiUrl;
constexpr BodySource kNone = BodySource::None, kForm = BodySource::Form;
constexpr SenderKind kClient = SenderKind::NotNeedToken, kBearer = SenderKind::NeedToken;

const RequestSpec kQueryDemoRoomInfo = {&K::QUERY_DEMO, REQUEST_GET, false, kNone, kClient, false};
const RequestSpec kQueryMobileCode = {&K::QUERY_MOBILE_CODE, REQUEST_POST, false, kForm, kClient, false};
const RequestSpec kCheckMobileCode = {&K::CHECK_MOBILE_CODE, REQUEST_POST, true, kForm, kClient, false};
const RequestSpec kRegUser = {&K::CREATE_USER, REQUEST_POST, false, kForm, kClient, false};
const RequestSpec kRegUserV2 = {&K::CREATE_USER_V2, REQUEST_POST, false, kForm, kClient, false};
const RequestSpec kCheckMobileAvailable = {&K::CHECK_MOBILE_AVAILABLE, REQUEST_GET, false, kForm, kClient, false};
const RequestSpec kBindUserInfo = {&K::CREATE_BIND_INFO, REQUEST_POST, true, kForm, kBearer, false};
const RequestSpec kUnBindUserInfo = {&K::REMOVE_BIND_INFO, REQUEST_DELETE, true, kForm, kBearer, false};
const RequestSpec kQueryBindInfo = {&K::QUERY_BIND_INFO, REQUEST_GET, true, kForm, kBearer, false};
const RequestSpec kQueryUserRight = {&K::QUERY_USER_LEVEL, REQUEST_POST, false, kNone, kBearer, true};
const RequestSpec kQueryUserFunction = {&K::QUERY_MEETING_FUNCTION, REQUEST_GET, false, kNone, kBearer, true};
const RequestSpec kQueryRemindMessage = {&K::QUERY_REMIND_MESSAGE, REQUEST_POST, false, kNone, kBearer, true};
const RequestSpec kQueryUserInfo = {&K::QUERY_USER_INFO, REQUEST_GET, false, kNone, kBearer, true};
const RequestSpec kEditUserInfo = {&K::EDIT_USER_INFO, REQUEST_PUT, true, kForm, kBearer, true};
}  // namespace

using RP = CMeetingMgrRespondProcess;

uint32_t CMeetingFrontManager::QueryDemoRoomInfo(std::function<void(uint32_t, const DemoRoomInfo&)> callback) {
    return MakeRequest<DemoRoomInfo>(kQueryDemoRoomInfo, RequestParam(), &RP::OnQueryDemoRoomInfo, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryMobileCode(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kQueryMobileCode, param, &RP::OnQueryMobileCode, std::move(callback));
}
uint32_t CMeetingFrontManager::CheckMobileCode(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kCheckMobileCode, param, &RP::OnCheckMobileCode, std::move(callback));
}
uint32_t CMeetingFrontManager::RegUser(const RequestParam& param,
                                       std::function<void(uint32_t, const ProductInfo&)> callback) {
    return MakeRequest<ProductInfo>(kRegUser, param, &RP::OnCreateUser, std::move(callback));
}
uint32_t CMeetingFrontManager::RegUserV2(const RequestParam& param,
                                         std::function<void(uint32_t, const ProductInfo&)> callback) {
    return MakeRequest<ProductInfo>(kRegUserV2, param, &RP::OnCreateUser, std::move(callback));
}
uint32_t CMeetingFrontManager::CheckMobileAvailable(const RequestParam& param,
                                                    std::function<void(uint32_t, const MobileAvailable&)> callback) {
    return MakeRequest<MobileAvailable>(kCheckMobileAvailable, param, &RP::OnCheckMobileAvailable,
                                        std::move(callback));
}
uint32_t CMeetingFrontManager::BindUserInfo(const RequestParam& param,
                                            std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kBindUserInfo, param, &RP::OnStandardRespondInfo, std::move(callback));
}
uint32_t CMeetingFrontManager::UnBindUserInfo(const RequestParam& param,
                                              std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kUnBindUserInfo, param, &RP::OnStandardRespondInfo, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryBindInfo(const RequestParam& param,
                                             std::function<void(uint32_t, const BindInfo&)> callback) {
    return MakeRequest<BindInfo>(kQueryBindInfo, param, &RP::OnQueryBindInfo, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryUserRight(std::function<void(uint32_t, const UserLevel&)> callback) {
    return MakeRequest<UserLevel>(kQueryUserRight, RequestParam(), &RP::OnQueryUserLevel, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryUserFunction(std::function<void(uint32_t, const UserFunction&)> callback) {
    return MakeRequest<UserFunction>(kQueryUserFunction, RequestParam(), &RP::OnQueryUserFunction,
                                     std::move(callback));
}
uint32_t CMeetingFrontManager::QueryRemindMessage(std::function<void(uint32_t, const RemindMessage&)> callback) {
    return MakeRequest<RemindMessage>(kQueryRemindMessage, RequestParam(), &RP::OnQuertRemindMessage,
                                      std::move(callback));
}
uint32_t CMeetingFrontManager::QueryUserInfo(std::function<void(uint32_t, const UserInfo&)> callback) {
    return MakeRequest<UserInfo>(kQueryUserInfo, RequestParam(), &RP::OnQueryUserInfo, std::move(callback));
}
uint32_t CMeetingFrontManager::EditUserInfo(const RequestParam& param,
                                            std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kEditUserInfo, param, &RP::OnEditUserInfo, std::move(callback));
}

}  // namespace meetingmanager
