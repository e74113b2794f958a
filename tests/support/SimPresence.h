// The platform (presence) login a signed-in app makes, for tests against meeting-sim: the
// identity the sim's "INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO" hands out, at the presence server
// that the sim's address discovery names (the front service's ZBPAccessStr after its
// zm_fetchServerAddr stage).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/records/ClientConfigRecords.h"

namespace zmtest {

inline std::shared_ptr<PaasLoginParamObj> SimPresenceLogin(uint32_t userId, uint32_t companyId, const std::string& link) {
    auto param = std::make_shared<PaasLoginParamObj>();
    param->userId = userId;
    param->companyId = companyId;
    param->bRegisterUser = true;
    param->terminalType = 13;
    param->appId = "meeting-sim";
    param->token = "meeting-sim-token";
    param->mutexTerminal = "mobile";
    param->deviceId = "sim-test-device";
    param->serverAddrLink = link;
    return param;
}

}  // namespace zmtest
