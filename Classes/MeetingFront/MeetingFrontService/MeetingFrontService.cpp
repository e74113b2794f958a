#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ClientUpdateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/EntranceConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Report/UploadLogTool.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/storage/SecretStore.h"

using zmplatform::KeyedArchiver;
using zmplatform::KeyedUnarchiver;
using zmplatform::Value;

namespace {

// A value of the user defaults or of a URL's dictionary as text: texts as they are, numbers in
// decimal, anything else empty.
std::string FrontText(const Value& value) {
    switch (value.type()) {
        case Value::Type::Text:
            return value.asText();
        case Value::Type::Int:
            return std::to_string(value.asInt());
        case Value::Type::UInt:
            return std::to_string(value.asUInt());
        case Value::Type::Double: {
            const double d = value.asDouble();
            // Only a whole number within the 64-bit range may be converted; anything else
            // (1e300, NaN, infinities) stays a decimal text.
            if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18 &&
                d == static_cast<double>(static_cast<int64_t>(d)))
                return std::to_string(static_cast<int64_t>(d));
            return std::to_string(d);
        }
        default:
            return std::string();
    }
}

// A switch of an earlier version: a boolean, a number other than 0, or a text that starts
// (after blanks, a sign and zeros) with Y, y, T, t or a digit from 1 to 9.
bool FrontSwitch(const Value& value) {
    switch (value.type()) {
        case Value::Type::Bool:
            return value.asBool();
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Double:
            return value.asDouble() != 0.0;
        case Value::Type::Text: {
            const std::string& t = value.asText();
            size_t i = 0;
            while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
            while (i < t.size() && t[i] == '0') ++i;
            if (i == t.size()) return false;
            const char c = t[i];
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        default:
            return false;
    }
}

// text split at sep; an empty text gives one empty entry.
std::vector<std::string> FrontSplit(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A port number written in decimal digits only, from 1 to 65535.
std::optional<uint64_t> FrontPortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint64_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<uint64_t>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return port;
}

std::mutex& ProviderLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

MeetingFrontService::PrivateServerInfosProvider& Provider() {
    static auto* provider = new MeetingFrontService::PrivateServerInfosProvider;
    return *provider;
}

}  // namespace

// ---- errors ----

zmplatform::Error MeetingFrontService::frontError(int64_t code, const std::string& textKey, uint64_t messageType) {
    Value::Dict info;
    info.emplace(zmplatform::Error::kLocalizedDescriptionKey, Value(ZMCommonString::getCommonStringByKey(textKey)));
    info.emplace(ZMError::kMessageTypeKey, Value(messageType));
    return zmplatform::Error(kErrorDomain, code, std::move(info));
}

zmplatform::Error MeetingFrontService::frontErrorWithCode(int64_t code, int64_t errorCode, uint64_t messageType) {
    Value::Dict info;
    info.emplace(zmplatform::Error::kLocalizedDescriptionKey,
                 Value(ZMCommonString::getErrorMsgStringByErrorCode(false, errorCode)));
    info.emplace(ZMError::kMessageTypeKey, Value(messageType));
    return zmplatform::Error(kErrorDomain, code, std::move(info));
}

// ---- making ----

MeetingFrontService& MeetingFrontService::instance() {
    static std::shared_ptr<MeetingFrontService>* service = [] {
        auto* made = new std::shared_ptr<MeetingFrontService>(
            make(zmplatform::UserDefaults::standard(), zmplatform::DataDirectory()));
        // The web bridge's requests, filed from any thread, refuse a private server by this.
        std::weak_ptr<MeetingFrontService> weak = *made;
        MeetingFrontManager::setPublicLoginPredicate([weak] {
            std::shared_ptr<MeetingFrontService> live = weak.lock();
            return !live || live->bPublicLoginAnyThread();
        });
        // Its stages ask the process's facade for the user info, its time-out and a reload.
        InstallFrontServiceWebApiHooks(&MeetingFrontManager::instance);
        installLogUploadHooks();
        return made;
    }();
    return **service;
}

void MeetingFrontService::installLogUploadHooks() {
    frontstage::SetLogUploadAddressSink([](const std::vector<analytics::ServerAddresses>& addresses) {
        UploadLogTool::shared().setAddresses(addresses);
    });
    // Read on the report queue: the core's login cache, not the service's main-thread state.
    UploadLogTool::shared().setDisplayNameSource([] {
        LoginParamObj cached;
        ConfDataContainerAdaptor::getInstance().getLoginParamFromCache(&cached);
        return cached.strLastNickName.value_or(std::string());
    });
}

std::shared_ptr<MeetingFrontService> MeetingFrontService::make(zmplatform::UserDefaults& defaults,
                                                               const std::string& dataFolder) {
    std::shared_ptr<MeetingFrontService> service(new MeetingFrontService(defaults, dataFolder));
    service->initLoginInfo();
    std::weak_ptr<MeetingFrontService> weak = service;
    PaasOnlineAdaptor::setSupportZBPLoginPredicate([weak] {
        std::shared_ptr<MeetingFrontService> live = weak.lock();
        return live && live->isSupportZBPLogin();
    });
    return service;
}

MeetingFrontService::MeetingFrontService(zmplatform::UserDefaults& defaults, const std::string& dataFolder)
    : m_defaults(defaults) {
    zmplatform::CreateDirectories(dataFolder);
    m_secrets = std::make_unique<zmplatform::SecretStore>(dataFolder + "/" + kSecretsFileName);
}

MeetingFrontService::~MeetingFrontService() = default;

void MeetingFrontService::setPrivateServerInfosProvider(PrivateServerInfosProvider provider) {
    std::lock_guard<std::mutex> guard(ProviderLock());
    Provider() = std::move(provider);
}

Value::Array MeetingFrontService::privateServerInfos() {
    PrivateServerInfosProvider provider;
    {
        std::lock_guard<std::mutex> guard(ProviderLock());
        provider = Provider();
    }
    return provider ? provider() : Value::Array();
}

void MeetingFrontService::OnMain(std::function<void(MeetingFrontService&)> block) {
    zmplatform::DispatchQueue main = zmplatform::DispatchQueue::main();
    if (main.isCurrent()) {
        block(*this);
        return;
    }
    std::weak_ptr<MeetingFrontService> weak = weak_from_this();
    if (!main.async([weak, block = std::move(block)] {
            if (std::shared_ptr<MeetingFrontService> live = weak.lock()) block(*live);
        }))
        debugPrint("MeetingFrontService: no main loop, a change from another thread is dropped");
}

// ---- the records ----

std::shared_ptr<ZMLoginServerInfo> MeetingFrontService::currentInfo() const {
    return loginInfoArray.empty() ? nullptr : loginInfoArray.back();
}

bool MeetingFrontService::bPublicLogin() const {
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    return !current || current->serverType != ZMLoginServerInfo::kTypePrivate;
}

bool MeetingFrontService::bPublicLoginAnyThread() const {
    if (zmplatform::DispatchQueue::main().isCurrent()) return bPublicLogin();
    return m_publicLogin.load(std::memory_order_acquire);
}

bool MeetingFrontService::bSetAddress() const {
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    return !current || !current->bDefServer;
}

std::string MeetingFrontService::SecretKey(const ZMLoginServerInfo& info, size_t sameBefore) {
    // The address's length keeps an address holding ':' apart from the port.
    std::string key = std::string("lastPwd:") + (info.bDefServer ? "default:" : "server:") +
                      std::to_string(info.address.size()) + ":" + info.address + ":" + info.port;
    if (sameBefore > 0) key.append("#").append(std::to_string(sameBefore));
    return key;
}

std::string MeetingFrontService::SecretKey(const ZMLoginServerInfo& info, std::map<std::string, size_t>& seen) {
    const std::string first = SecretKey(info);
    return SecretKey(info, seen[first]++);
}

std::optional<std::vector<std::shared_ptr<ZMLoginServerInfo>>> MeetingFrontService::DecodeStoredRecords() {
    const Value stored = m_defaults.value(kLoginServerInfoKey);
    if (stored.isNull()) return std::nullopt;
    if (stored.type() != Value::Type::Bytes) {
        debugPrint(std::string("MeetingFrontService: \"") + kLoginServerInfoKey +
                   "\" holds no archive; the records are built anew");
        return std::nullopt;
    }
    zmplatform::Error error;
    std::optional<Value> root = KeyedUnarchiver::unarchive(stored.asBytes(), &error);
    if (!root || root->type() != Value::Type::Array) {
        debugPrint(std::string("MeetingFrontService: \"") + kLoginServerInfoKey + "\" cannot be read (" +
                   (root ? std::string("not a list of records") : error.localizedDescription()) +
                   "); the records are built anew");
        return std::nullopt;
    }
    std::vector<std::shared_ptr<ZMLoginServerInfo>> records;
    std::map<std::string, size_t> seen;
    for (const Value& element : root->asArray()) {
        if (element.type() != Value::Type::Dict) {
            debugPrint("MeetingFrontService: a stored login-server entry is not a record; skipped");
            continue;
        }
        KeyedUnarchiver coder(element.asDict());
        std::shared_ptr<ZMLoginServerInfo> info = ZMLoginServerInfo::initWithCoder(coder);
        if (info->decodeFailed)
            debugPrint("MeetingFrontService: a stored login server holds a value of the wrong kind (" +
                       coder.error().localizedDescription() + "); that field keeps its new-record value");
        const std::string key = SecretKey(*info, seen);
        std::string secret;
        if (m_secrets->Get(key, secret)) {
            info->lastPwd = secret;
            m_secretKeys.insert(key);
        }
        records.push_back(std::move(info));
    }
    return records;
}

void MeetingFrontService::initLoginInfo() {
    if (auto records = DecodeStoredRecords())
        loginInfoArray = std::move(*records);
    else
        recoverOldVersionLoginInfo();
    saveLoginServerInfo();
    loginInfoDidChange();
}

void MeetingFrontService::loginInfoDidChange() {
    if (std::shared_ptr<ZMLoginServerInfo> current = currentInfo()) {
        serverType = current->serverType;
        lastRoomID = current->lastRoomID;
        lastNickName = current->lastNickName;
        lastUserName = current->lastUserName;
        lastPwd = current->lastPwd;
        bLoginByURL = current->bLoginByURL;
        meetingStep = current->meetingStep;
        lastCompanyId = current->lastCompanyId;
    } else {
        serverType = ZMLoginServerInfo::kTypeDefaultPublic;
        lastRoomID.clear();
        lastNickName.clear();
        lastUserName.clear();
        lastPwd.clear();
        bLoginByURL = false;
        meetingStep = 0;
        lastCompanyId.clear();
    }
    m_publicLogin.store(bPublicLogin(), std::memory_order_release);
    saveLoginServerInfo();
}

void MeetingFrontService::saveLoginServerInfo() {
    updateQPLInfo();

    // Copies of the records a later launch may use; their passwords go to the secrets file.
    Value::Array archived;
    std::set<std::string> keys;
    std::map<std::string, size_t> seen;
    for (const std::shared_ptr<ZMLoginServerInfo>& record : loginInfoArray) {
        if (record->bLoginByURL) continue;
        std::shared_ptr<ZMLoginServerInfo> kept = record->copy();
        const std::string key = SecretKey(*kept, seen);
        if (!kept->lastPwd.empty()) {
            keys.insert(key);
            if (!m_secrets->Set(key, kept->lastPwd))
                debugPrint("MeetingFrontService: the secrets file " + m_secrets->Path() +
                           " cannot be written; the password is kept until the next change");
            kept->lastPwd.clear();
        }
        KeyedArchiver coder;
        kept->encodeWithCoder(coder);
        archived.emplace_back(coder.record());
    }
    for (const std::string& key : m_secretKeys)
        if (keys.count(key) == 0) m_secrets->Set(key, std::string());
    m_secretKeys = std::move(keys);

    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    const std::string address = current ? current->address : std::string();
    const int64_t type = current ? static_cast<int64_t>(current->serverType) : 0;
    if (m_defaults.text(kLastLoginSrvAddrKey) != address || m_defaults.integer(kLastLoginSrvTypeKey) != type)
        lastRoomPwd = std::string();

    m_defaults.set(kLoginServerInfoKey, Value(KeyedArchiver::archive(Value(std::move(archived)))));
    if (current) {
        m_defaults.set(kLastLoginSrvAddrKey, Value(address));
        m_defaults.set(kLastLoginSrvTypeKey, Value(type));
    } else {
        m_defaults.remove(kLastLoginSrvAddrKey);
        m_defaults.remove(kLastLoginSrvTypeKey);
    }

    LoginParamObj cached;
    getCachedLoginParam(&cached);
    saveLoginParam2Cache(&cached);
}

void MeetingFrontService::updateQPLInfo() {
    std::string roomID = "0";
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    if (current && current->meetingStep > ZMLoginServerInfo::kStepLoggedIn) {
        RoomInfoObj room;
        ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room);
        roomID = std::to_string(room.dwRoomID);
    }
    analytics::QPLAgent::setLastRoomID(roomID);
    analytics::QPLAgent::setLastUserName(lastUserName);
    analytics::QPLAgent::setLastCompanyID(lastCompanyId);
}

void MeetingFrontService::updateCurrentServerAddr(const std::string& address, const std::string& port) {
    // Neither the default server's record nor a URL login's is reused: the first is kept for the
    // default server, the second is never stored and goes with the URL login.
    auto reusable = [&address](const ZMLoginServerInfo& record) {
        return record.address == address && !record.bDefServer && !record.bLoginByURL;
    };
    for (size_t i = 0; i < loginInfoArray.size(); ++i) {
        std::shared_ptr<ZMLoginServerInfo>& record = loginInfoArray[i];
        if (reusable(*record)) {
            record->port = port;
            std::swap(record, loginInfoArray.back());
            break;
        }
    }
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    if (current && reusable(*current)) {
        clearMark();
        return;
    }
    auto record = std::make_shared<ZMLoginServerInfo>();
    record->address = address;
    record->port = port;
    record->serverType = ZMLoginServerInfo::kTypePrivate;
    loginInfoArray.push_back(std::move(record));
    clearMark();
}

void MeetingFrontService::insertURLLoginInfoWithDic(const Value::Dict& dic, uint64_t type) {
    auto text = [&dic](const char* key) -> std::optional<std::string> {
        auto it = dic.find(key);
        if (it == dic.end() || it->second.isNull()) return std::nullopt;
        return FrontText(it->second);
    };
    const std::optional<std::string> addresses = text("svrAddress");
    const std::optional<std::string> ports = text("svrPort");
    addressList = addresses ? FrontSplit(*addresses, ',') : std::vector<std::string>();
    portList = ports ? FrontSplit(*ports, ',') : std::vector<std::string>();
    addressIndex = 0;
    if (!addresses || !ports)
        debugPrint(std::string("MeetingFrontService: a URL login without ") +
                   (!addresses ? "\"svrAddress\"" : "\"svrPort\""));

    auto record = std::make_shared<ZMLoginServerInfo>();
    record->address = addressList.empty() ? std::string() : addressList.front();
    record->port = portList.empty() ? std::string() : portList.front();
    const std::string roomID = text("roomID").value_or(std::string());
    const std::string userType = text("userType").value_or(std::string());
    record->lastRoomID = userType == "2" ? roomID : std::string();
    record->lastNickName = text("nickName").value_or(std::string());
    record->lastUserName = text("userName").value_or(std::string());
    record->lastPwd = text("userPwd").value_or(std::string());
    record->bLoginByURL = true;
    record->serverType = type;
    record->meetingStep = roomID.empty() ? ZMLoginServerInfo::kStepLoggedIn : ZMLoginServerInfo::kStepInMeeting;
    record->bDefServer = type == ZMLoginServerInfo::kTypeDefaultPublic;
    loginInfoArray.push_back(std::move(record));
    loginInfoDidChange();
}

void MeetingFrontService::resetServerAddrToDefault() {
    for (std::shared_ptr<ZMLoginServerInfo>& record : loginInfoArray) {
        if (record->serverType == ZMLoginServerInfo::kTypeDefaultPublic) {
            std::swap(record, loginInfoArray.back());
            break;
        }
    }
    clearMark();
}

void MeetingFrontService::resetServerAddressToOldAddress(const std::string& address, const std::string& port) {
    if (std::shared_ptr<ZMLoginServerInfo> current = currentInfo()) {
        current->address = address;
        current->port = port;
    }
    clearMark();
}

void MeetingFrontService::removeLoginServerAddress(const std::string& address, const std::string& port) {
    auto it = std::find_if(loginInfoArray.begin(), loginInfoArray.end(),
                           [&](const std::shared_ptr<ZMLoginServerInfo>& r) {
                               return r->address == address && r->port == port;
                           });
    if (it != loginInfoArray.end()) loginInfoArray.erase(it);
}

void MeetingFrontService::recoverOldVersionLoginInfo() {
    ClientConfigObj client;
    if (std::shared_ptr<ConfConfigAdaptor> config = ConfDataContainerAdaptor::getInstance().config())
        config->ReadClientConfig(&client);
    LoginParamObj configured;
    getConfigLoginParam(&configured);

    auto present = [this](const std::string& key, std::string& field) {
        const Value value = m_defaults.value(key);
        if (!value.isNull()) field = FrontText(value);
    };

    auto home = std::make_shared<ZMLoginServerInfo>();
    home->address = client.lsDefServer.empty() ? std::string() : client.lsDefServer.front();
    home->serverType = ZMLoginServerInfo::kTypeDefaultPublic;
    home->bDefServer = true;
    home->lastPwd = configured.strUserPassword.value_or(std::string());
    home->lastUserName = configured.strLastUserName.value_or(std::string());
    present(kOldRoomIDKey, home->lastRoomID);
    present(kOldNickNameKey, home->lastNickName);
    // A password this service stored before (the migration runs again once the stored records
    // cannot be read) comes back from the secrets file.
    auto storedSecret = [this](ZMLoginServerInfo& record) {
        if (!record.lastPwd.empty()) return;
        const std::string key = SecretKey(record);
        if (m_secrets->Get(key, record.lastPwd)) m_secretKeys.insert(key);
    };
    storedSecret(*home);
    loginInfoArray.push_back(std::move(home));

    for (const Value& entry : privateServerInfos()) {
        std::optional<KeyedUnarchiver> coder;
        if (entry.type() == Value::Type::Bytes)
            coder = KeyedUnarchiver::forData(entry.asBytes());
        else if (entry.type() == Value::Type::Dict)
            coder.emplace(entry.asDict());
        std::optional<std::string> address = coder ? coder->decodeText("address") : std::nullopt;
        if (!address) {
            debugPrint("MeetingFrontService: a private server of the settings cannot be read; skipped");
            continue;
        }
        auto record = std::make_shared<ZMLoginServerInfo>();
        record->address = *address;
        if (std::optional<std::string> port = coder->decodeText("port")) record->port = *port;
        record->serverType = ZMLoginServerInfo::kTypePrivate;
        const std::string suffix = record->address + record->port;
        present(kOldPrivateRoomIDKey + suffix, record->lastRoomID);
        present(kOldPrivateNickNameKey + suffix, record->lastNickName);
        present(kOldPrivateUserNameKey + suffix, record->lastUserName);
        const std::string passwordKey = kOldPrivatePasswordKey + suffix;
        present(passwordKey, record->lastPwd);
        if (m_defaults.contains(passwordKey)) {
            // The password moves to the secrets file; its clear-text key goes once it is there.
            const std::string key = SecretKey(*record);
            if (record->lastPwd.empty() || m_secrets->Set(key, record->lastPwd)) {
                m_defaults.remove(passwordKey);
                if (!record->lastPwd.empty()) m_secretKeys.insert(key);
            } else {
                debugPrint("MeetingFrontService: the secrets file " + m_secrets->Path() +
                           " cannot be written; the old password key stays");
            }
        }
        storedSecret(*record);
        loginInfoArray.push_back(std::move(record));
    }

    const Value state = m_defaults.contains(kOldBeforeUrlPrivateStateKey) ? m_defaults.value(kOldBeforeUrlPrivateStateKey)
                                                                          : m_defaults.value(kOldPrivateStateKey);
    const Value address = m_defaults.value(kOldPrivateAddrKey);
    const Value port = m_defaults.value(kOldPrivatePortKey);
    if (FrontSwitch(state) && !address.isNull() && !port.isNull())
        updateCurrentServerAddr(FrontText(address), FrontText(port));
    else
        resetServerAddrToDefault();
}

// ---- the login parameters ----

bool MeetingFrontService::getConfigLoginParam(LoginParamObj* param) {
    std::shared_ptr<ConfConfigAdaptor> config = ConfDataContainerAdaptor::getInstance().config();
    return config && config->ReadLoginParam(param);
}

bool MeetingFrontService::getCachedLoginParam(LoginParamObj* param) {
    if (!param) return false;
    ConfDataContainerAdaptor::getInstance().getLoginParamFromCache(param);
    return !param->strLastServerAddr.value_or(std::string()).empty();
}

void MeetingFrontService::saveLoginParam2Cache(LoginParamObj* param) {
    if (!param) return;
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    // No record at all: no server is chosen, the core takes its own.
    const bool defaultServer = !current || current->bDefServer;
    param->bSetServerAddr = !defaultServer;
    param->strLastServerAddr = defaultServer ? std::string() : current->address;
    param->strLoginAddrLink = std::string();

    NetworkParamObj network;
    if (std::shared_ptr<ConfConfigAdaptor> config = ConfDataContainerAdaptor::getInstance().config())
        config->ReadNetParam(&network);
    if (defaultServer) {
        network.bSetServerPort = false;
        network.dwServerPort = 0;
    } else {
        std::optional<uint64_t> port = FrontPortNumber(current->port);
        if (!port) {
            debugPrint("MeetingFrontService: the port \"" + current->port + "\" of " + current->address +
                       " is not a port number; " + ZMLoginServerInfo::kDefaultPort + " is used");
            port = FrontPortNumber(ZMLoginServerInfo::kDefaultPort);
        }
        network.dwServerPort = *port;
        network.bSetServerPort = true;
    }
    ConfDataContainerAdaptor& container = ConfDataContainerAdaptor::getInstance();
    container.setLoginNetworkParamToCache(&network);
    container.setLoginParamToCache(param);
}

void MeetingFrontService::saveLoginParam2Config(const LoginParamObj* param) {
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    if (current && current->bLoginByURL) return;
    if (std::shared_ptr<ConfConfigAdaptor> config = ConfDataContainerAdaptor::getInstance().config())
        config->WriteLoginParam(param);
}

void MeetingFrontService::saveLoginInfoCacheToConfigOnStartupAction() {
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    if (current && current->bLoginByURL) return;
    ConfDataContainerAdaptor::getInstance().saveLoginInfoCacheToConfigOnStartupAction();
}

void MeetingFrontService::saveLoginInfoCacheToConfigOnLoginAction() {
    std::shared_ptr<ZMLoginServerInfo> current = currentInfo();
    if (current && current->bLoginByURL) return;
    ConfDataContainerAdaptor::getInstance().saveLoginInfoCacheToConfigOnLoginAction();
}

bool MeetingFrontService::resetCachedLoginParamByConfig() {
    LoginParamObj configured;
    getConfigLoginParam(&configured);
    if (configured.strLastServerAddr.value_or(std::string()).empty() ||
        configured.strLastUserName.value_or(std::string()).empty() ||
        configured.strUserPassword.value_or(std::string()).empty())
        return false;
    saveLoginParam2Cache(&configured);
    return true;
}

void MeetingFrontService::clearMark() {
    ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
    std::shared_ptr<AppDelegateFlags> flags = AppDelegateFlags::shared();
    ConfDataContainerAdaptor& container = ConfDataContainerAdaptor::getInstance();
    if (flags->openWithUrl || flags->openByLink || flags->openByApps || flags->openByLinkMD5) {
        loginInfoArray.erase(std::remove_if(loginInfoArray.begin(), loginInfoArray.end(),
                                            [](const std::shared_ptr<ZMLoginServerInfo>& r) { return r->bLoginByURL; }),
                             loginInfoArray.end());
        addressList.clear();
        portList.clear();
        addressIndex = 0;
        resetCachedLoginParamByConfig();
        NetworkParamObj network;
        if (std::shared_ptr<ConfConfigAdaptor> config = container.config()) config->ReadNetParam(&network);
        container.setLoginNetworkParamToCache(&network);
        flags->openWithUrl = false;
        flags->openByLink = false;
        flags->openByApps = false;
        flags->openByLinkMD5 = false;
    }
    if (flags->isLogOut) {
        if (std::shared_ptr<OnlineMgrAdaptor> online = container.onlineMgr())
            if (std::shared_ptr<PaasOnlineAdaptor> paas = online->paasOnlineAdaptor()) paas->logout();
    }
    if (std::shared_ptr<ZMLoginServerInfo> current = currentInfo()) current->meetingStep = ZMLoginServerInfo::kStepNone;
    loginInfoDidChange();
}

void MeetingFrontService::zm_clearMark() {
    if (!bLoginByURL) return;
    LoginParamObj cached;
    ConfDataContainerAdaptor::getInstance().getLoginParamFromCache(&cached);
    if (cached.nUserLoginType == 2) clearMark();
}

// ---- written from other threads ----

void MeetingFrontService::setCurrentCompanyId(const std::string& companyId) {
    OnMain([companyId](MeetingFrontService& service) {
        if (std::shared_ptr<ZMLoginServerInfo> current = service.currentInfo()) current->lastCompanyId = companyId;
    });
}

void MeetingFrontService::moveToNextURLLoginAddress(std::function<void(bool moved)> done) {
    OnMain([done = std::move(done)](MeetingFrontService& service) {
        bool moved = false;
        const int64_t next = service.addressIndex + 1;
        std::shared_ptr<ZMLoginServerInfo> current = service.currentInfo();
        if (service.bLoginByURL && current && next < static_cast<int64_t>(service.addressList.size())) {
            service.addressIndex = next;
            const size_t at = static_cast<size_t>(next);
            current->address = service.addressList[at];
            if (at < service.portList.size())
                current->port = service.portList[at];
            else if (!service.portList.empty())
                current->port = service.portList.back();
            service.loginInfoDidChange();
            moved = true;
        }
        if (done) done(moved);
    });
}

// ---- flags of the configuration channel ----

namespace {
bool FrontFlagOn(const char* key) {
    std::optional<std::string> value = ConfigChannelAdapter::getInstance().get(key);
    return value && !value->empty() && *value != "False";
}
}  // namespace

bool MeetingFrontService::isCascadeServer() const { return FrontFlagOn("cascade.enable"); }

bool MeetingFrontService::isSupportZBPLogin() const {
    return !ZBPAccessStr.empty() && FrontFlagOn("zbp.login.enable");
}

// ---- made on first read ----

std::shared_ptr<tagUserInfoObj> MeetingFrontService::userInfoObj() {
    if (!m_userInfoObj) m_userInfoObj = std::make_shared<tagUserInfoObj>();
    return m_userInfoObj;
}

zmplatform::rx::Subject<zmplatform::rx::Unit>& MeetingFrontService::onCancelMeetingSubject() {
    if (!m_onCancelMeetingSubject) m_onCancelMeetingSubject = std::make_unique<zmplatform::rx::Subject<zmplatform::rx::Unit>>();
    return *m_onCancelMeetingSubject;
}
