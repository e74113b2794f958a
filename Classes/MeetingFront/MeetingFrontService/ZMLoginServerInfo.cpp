#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/records/ClientConfigRecords.h"

ZMLoginServerInfo::ZMLoginServerInfo() : address(defaultServerAddress()) {}

std::string ZMLoginServerInfo::defaultServerAddress() {
    std::shared_ptr<ConfConfigAdaptor> config = ConfDataContainerAdaptor::getInstance().config();
    if (!config) return std::string();
    ClientConfigObj client;
    if (!config->ReadClientConfig(&client) || client.lsDefServer.empty()) return std::string();
    return client.lsDefServer.front();
}

std::shared_ptr<ZMLoginServerInfo> ZMLoginServerInfo::copy() const {
    auto other = std::make_shared<ZMLoginServerInfo>();
    other->address = address;
    other->port = port;
    other->serverType = serverType;
    other->lastRoomID = lastRoomID;
    other->lastNickName = lastNickName;
    other->lastUserName = lastUserName;
    other->lastPwd = lastPwd;
    other->lastCompanyId = lastCompanyId;
    other->meetingStep = meetingStep;
    other->bDefServer = bDefServer;
    other->bLoginByURL = bLoginByURL;
    return other;
}

void ZMLoginServerInfo::encodeWithCoder(zmplatform::KeyedArchiver& coder) const {
    coder.encode("address", address);
    coder.encode("port", port);
    coder.encode("serverType", serverType);
    coder.encode("lastRoomID", lastRoomID);
    coder.encode("lastNickName", lastNickName);
    coder.encode("lastUserName", lastUserName);
    coder.encode("lastPwd", lastPwd);
    coder.encode("lastCompanyId", lastCompanyId);
    coder.encode("meetingStep", meetingStep);
    coder.encode("bDefServer", bDefServer);
    coder.encode("bLoginByURL", bLoginByURL);
}

std::shared_ptr<ZMLoginServerInfo> ZMLoginServerInfo::initWithCoder(zmplatform::KeyedUnarchiver& coder) {
    auto info = std::make_shared<ZMLoginServerInfo>();
    auto text = [&coder](const char* key, std::string& field) {
        if (std::optional<std::string> value = coder.decodeText(key)) field = std::move(*value);
    };
    // A key holding another kind is read only to mark the reading failed.
    auto number = [&coder](const char* key, uint64_t& field) {
        auto it = coder.record().find(key);
        if (it == coder.record().end()) return;
        const uint64_t value = coder.decodeUInt(key);
        if (it->second.isNumber()) field = value;
    };
    auto flag = [&coder](const char* key, bool& field) {
        auto it = coder.record().find(key);
        if (it == coder.record().end()) return;
        const bool value = coder.decodeBool(key);
        if (it->second.type() == zmplatform::Value::Type::Bool) field = value;
    };
    text("address", info->address);
    text("port", info->port);
    number("serverType", info->serverType);
    text("lastRoomID", info->lastRoomID);
    text("lastNickName", info->lastNickName);
    text("lastUserName", info->lastUserName);
    text("lastPwd", info->lastPwd);
    text("lastCompanyId", info->lastCompanyId);
    number("meetingStep", info->meetingStep);
    flag("bDefServer", info->bDefServer);
    flag("bLoginByURL", info->bLoginByURL);
    info->decodeFailed = coder.failed();
    return info;
}
