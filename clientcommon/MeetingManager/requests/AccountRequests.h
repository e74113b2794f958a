// Result records of the account, registration and user requests, and their reply readers.
// Numbers start at 0; a reader sets only what its reply gives (see each Format).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

struct DemoRoomInfo {
    RespondInfo rep;
    int32_t roomId = 0;
    std::string roomPwd;
};

struct ProductInfo {
    RespondInfo rep;
    std::string productName;
    int32_t roomId = 0;
};

// hadBind is true exactly when the reply's envelope reports success.
struct MobileAvailable {
    RespondInfo rep;
    bool hadBind = false;
};

struct UserLevel {
    RespondInfo rep;
    uint8_t userLevel = 0;
};

struct UserFunction {
    RespondInfo rep;
    std::list<std::string> userFunction;
};

struct RemindMessage {
    RespondInfo rep;
    std::string resMessage;  // no reply fills it
    std::string remindInfo;
    std::string telephone;
};

struct UserInfo {
    RespondInfo rep;
    std::string userName;
    std::string userPwd;
    std::string userLevel;
    int32_t userId = 0;
    std::string telephone;
    std::string mobile;
    std::string sex;
    std::string email;
    std::string displayName;
    int32_t companyId = 0;
    std::string address;
    std::string depName;
};

struct BindItem {
    int32_t id = 0;
    int32_t bindType = 0;
    std::string bindingValue;
    std::string thirdPartyToken;
};

struct BindInfo {
    RespondInfo rep;
    std::vector<BindItem> bindList;
};

namespace ZBMMJsonToParam {
// "roomInfo" with an integer "roomId" and a text "password" sets both; a reply that is no
// object or lacks "roomInfo" sets rep.resCode -1.
void Format(const std::string& reply, DemoRoomInfo* info);
// Top-level text "productName" and integer "roomId", else rep.resCode -1.
void Format(const std::string& reply, ProductInfo* info);
// Text "userLevel" read as a decimal number kept to its low 8 bits; 255 in every other case.
void Format(const std::string& reply, UserLevel* info);
// The texts of the array "result", in order; other elements are skipped.
void Format(const std::string& reply, UserFunction* info);
// "remindInfo" and "telephone" when given as texts; a reply that is no object: -1.
void Format(const std::string& reply, RemindMessage* info);
// "userInfo" needs texts "userName", "userLevel", "sex", "displayName", "depName" and an
// integer "userId" (else -1 and nothing set); the optional members follow.
void Format(const std::string& reply, UserInfo* info);
// Elements of "items" with a text "bindingValue", integer "id" and integer "type".
void Format(const std::string& reply, BindInfo* info);
}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
