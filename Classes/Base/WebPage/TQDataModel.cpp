#include "Classes/Base/WebPage/TQDataModel.h"

#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/UserDefaults.h"

using zmplatform::Value;

TQDataModel::TQDataModel() {
    const Value table = zmplatform::UserDefaults::standard().value(MeetingFrontService::kMeetingFrontURLKey);
    interfaceDomain = table["INTERFACE_HOMEPAGE"].asText();
    const ZMDeployment deployment = ZMDeployment::main();
    const bool publicServer = MeetingFrontService::instance().bPublicLogin();
    const char* secretKey = publicServer ? frontstage::kPublicOauthSecretKey : frontstage::kPrivateOauthSecretKey;
    const std::string secret = deployment.text(secretKey);
    const std::string clientId = deployment.find(frontstage::kOauthKeyKey).value_or(frontstage::kDefaultOauthKey);
    oauthVerify = "Basic " + GlobalMethods::base64Encode(clientId + ":" + secret);
    language = GlobalMethods::h5CurrentLanguage();
}

Value TQDataModel::toValue() const {
    Value v = Value::Dict();
    v.set("interfaceDomain", Value(interfaceDomain));
    v.set("oauthVerify", Value(oauthVerify));
    v.set("language", Value(language));
    return v;
}
