#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/WebResultConverters.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/RecordConverters.h"
#include "clientcommon/MeetingManager/requests/RecordRequests.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/storage/AtomicFile.h"

using meetingmanager::RequestParam;
using zmplatform::Value;

namespace {

constexpr const char* kFrontUrlKey = "MeetingFrontURL";
constexpr const char* kConfigFileName = "meetingMgrCfg.xml";
constexpr size_t kMaxConfigVersionBytes = 255;
constexpr mode_t kConfigFileMode = 0600;  // the file holds the OAuth client secret

// The task id the calling thread filed last, per facade: setTimeOutBlock attaches to it.
struct LastFiled {
    const MeetingFrontManager* facade = nullptr;
    uint32_t taskId = 0;
};
thread_local LastFiled t_lastFiled;

void Log(const std::string& text, const char* method) {
    debugPrint(text, SourceLocation{__FILE__, __LINE__, method});
}

std::mutex g_predicateLock;  // guards g_publicLogin only; a leaf
PublicLoginPredicate g_publicLogin;

bool IsPublicLoginServer() {
    PublicLoginPredicate predicate;
    {
        std::lock_guard<std::mutex> hold(g_predicateLock);
        predicate = g_publicLogin;
    }
    return !predicate || predicate();
}

std::vector<uint32_t> Ids(const std::vector<int64_t>& list) {
    std::vector<int32_t> low;
    ConvertArrayToIntVector(&list, low);
    return std::vector<uint32_t>(low.begin(), low.end());
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// The version of an API-address file; nullopt when it does not parse or has no "root".
std::optional<std::string> ReadConfigVersion(const std::string& path) {
    if (path.empty()) return std::nullopt;
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) return std::nullopt;
    const TiXmlElement* root = doc.FirstChildElement("root");
    if (root == nullptr) return std::nullopt;
    const TiXmlElement* version = root->FirstChildElement("ConfigVersion");
    const char* text = version != nullptr ? version->GetText() : nullptr;
    std::string out = text != nullptr ? text : "";
    if (out.size() > kMaxConfigVersionBytes) out.resize(kMaxConfigVersionBytes);
    return out;
}

uint32_t LanguageCode(const std::string& language) {
    if (language.find("zh-Hant") != std::string::npos) return 1028;
    if (language.find("en") != std::string::npos) return 1033;
    if (language.find("zh-Hans") != std::string::npos) return 2052;
    return 0;
}

}  // namespace

void MeetingFrontTaskDoneLog(const char* receiver, uint32_t taskId) {
    Log("taskID == " + std::to_string(taskId) + ",任务完成", receiver);
}

// ---- MeetingFrontCallBack ----

void MeetingFrontCallBack::onRegUserV2(uint32_t taskId, const meetingmanager::ProductInfo& result) {
    WebRequestBack<tagProductInfoObj> back;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        auto it = m_tasks.find(taskId);
        if (it == m_tasks.end()) return;
        if (auto* b = std::any_cast<WebRequestBack<tagProductInfoObj>>(&it->second.completion)) back = *b;
    }
    if (back) {
        auto record = std::make_shared<tagProductInfoObj>();
        ConvertProductInfoToObj(result, record.get());
        back(taskId, record);
    }
    drop(taskId);
}

void MeetingFrontCallBack::onAccessUser(uint32_t taskId, bool success) {
    AccessUserBack back;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        auto it = m_tasks.find(taskId);
        if (it == m_tasks.end()) return;
        if (auto* b = std::any_cast<AccessUserBack>(&it->second.completion)) back = *b;
    }
    if (back) back(taskId, success, 0);
    drop(taskId);
}

void MeetingFrontCallBack::file(uint32_t taskId, std::any completion) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_tasks[taskId] = Entry{std::move(completion), TimeOutBlock()};
}

bool MeetingFrontCallBack::contains(uint32_t taskId) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_tasks.count(taskId) != 0;
}

bool MeetingFrontCallBack::take(uint32_t taskId, TimeOutBlock* timeOutBlock) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_tasks.find(taskId);
    if (it == m_tasks.end()) return false;
    *timeOutBlock = std::move(it->second.timeOutBlock);
    m_tasks.erase(it);
    return true;
}

void MeetingFrontCallBack::drop(uint32_t taskId) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_tasks.erase(taskId);
}

bool MeetingFrontCallBack::attachTimeOutBlock(uint32_t taskId, TimeOutBlock block) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_tasks.find(taskId);
    if (it == m_tasks.end()) return false;
    it->second.timeOutBlock = std::move(block);
    return true;
}

void MeetingFrontCallBack::clear() {
    std::map<uint32_t, Entry> dropped;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        dropped.swap(m_tasks);
    }
    // The completions are released here, outside the lock: their captures may do anything.
}

size_t MeetingFrontCallBack::count() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_tasks.size();
}

// ---- MeetingFrontManager: life ----

MeetingFrontManager& MeetingFrontManager::instance() {
    // The holder itself is what is kept for the process (the time-out checks hold the facade
    // by it), so that it stays reachable to the end.
    static std::shared_ptr<MeetingFrontManager>* const holder = new std::shared_ptr<MeetingFrontManager>(create());
    return **holder;
}

void MeetingFrontManager::setPublicLoginPredicate(PublicLoginPredicate predicate) {
    std::lock_guard<std::mutex> hold(g_predicateLock);
    g_publicLogin.swap(predicate);
    // The one replaced goes with the argument, once the lock is let go.
}

std::shared_ptr<MeetingFrontManager> MeetingFrontManager::create() {
    std::shared_ptr<MeetingFrontManager> facade(new MeetingFrontManager());
    facade->initLoginAction();
    return facade;
}

MeetingFrontManager::MeetingFrontManager()
    : m_pMeetingMgr(std::make_unique<meetingmanager::CMeetingFrontManager>()),
      m_pCallBack(std::make_shared<MeetingFrontCallBack>(m_lock)) {}

MeetingFrontManager::~MeetingFrontManager() {
    // No answer may reach the holder once it is gone: the receivers hold it weakly, and the
    // web client is stopped before it is destroyed.
    if (m_pMeetingMgr) m_pMeetingMgr->Exit();
}

// ---- Start-up ----

std::string MeetingFrontManager::getConfigXMLVersion(const std::string& path) const {
    return ReadConfigVersion(path).value_or("");
}

bool MeetingFrontManager::addConfigXMLToSandBox(const std::string& path) const {
    const std::string source = zmplatform::Bundle::main().pathForResource("meetingMgrCfg", "xml");
    std::optional<std::string> data = source.empty() ? std::nullopt : ReadWholeFile(source);
    std::string why;
    if (!data) {
        why = source.empty() ? "the bundle has no meetingMgrCfg.xml" : "cannot read " + source;
    } else if (!zmplatform::CreateDirectories(std::filesystem::path(path).parent_path().string()) ||
               !zmplatform::WriteFileAtomically(path, *data, kConfigFileMode)) {
        why = "cannot write " + path + ": " + std::strerror(errno);
    }
    if (!why.empty()) {
        Log("Creat meetingMgrCfg.xml failed : " + why, "addConfigXMLToSandBox:");
        return false;
    }
    Log("Creat meetingMgrCfg.xml Success", "addConfigXMLToSandBox:");
    return true;
}

void MeetingFrontManager::initManager() {
    // The front-URL table: the bundle's replaces the stored one only when their versions differ,
    // so the addresses the server-address fetch stored survive a start with the same bundle.
    zmplatform::Bundle& bundle = zmplatform::Bundle::main();
    const std::string plist = bundle.pathForResource(kFrontUrlKey, "plist");
    std::optional<Value> bundleFile;
    if (!plist.empty()) {
        zmplatform::Error error;
        bundleFile = zmplatform::PropertyList::readFile(plist, &error);
        if (!bundleFile) Log("cannot read " + plist + ": " + error.localizedDescription(), "initManager");
    } else {
        Log("the bundle has no MeetingFrontURL.plist", "initManager");
    }
    const Value* bundleTable = bundleFile ? bundleFile->find(kFrontUrlKey) : nullptr;
    if (bundleTable != nullptr && bundleTable->type() == Value::Type::Dict) {
        zmplatform::UserDefaults& defaults = zmplatform::UserDefaults::standard();
        const Value stored = defaults.value(kFrontUrlKey);
        if (stored.type() != Value::Type::Dict || stored["Version"].asText() != (*bundleTable)["Version"].asText())
            defaults.set(kFrontUrlKey, *bundleTable);
    }

    // The API-address file: the working copy is replaced only by a readable bundle file of
    // another version, in one step, so that it is never lost half way.
    const std::string working = zmplatform::DocumentsDirectory() + "/" + kConfigFileName;
    std::error_code ec;
    if (!std::filesystem::exists(working, ec)) {
        addConfigXMLToSandBox(working);
    } else {
        const std::string source = bundle.pathForResource("meetingMgrCfg", "xml");
        const std::optional<std::string> bundleVersion = ReadConfigVersion(source);
        bool kept = true;
        if (!bundleVersion) {
            Log("the bundle's meetingMgrCfg.xml does not read; the working copy stays", "initManager");
        } else if (*bundleVersion != getConfigXMLVersion(working)) {
            kept = !addConfigXMLToSandBox(working);
        }
        // A copy kept from before (an earlier version wrote it readable by all) holds the
        // client secret too: only its owner may read it.
        if (kept) {
            std::filesystem::permissions(working, std::filesystem::perms::group_all | std::filesystem::perms::others_all,
                                         std::filesystem::perm_options::remove, ec);
            if (ec) Log("cannot narrow " + working + ": " + ec.message(), "initManager");
        }
    }

    const std::vector<std::string> languages = zmplatform::Locale::preferredLanguages();
    const uint32_t language = LanguageCode(languages.empty() ? std::string() : languages.front());

    webrequest::IWebRequest* component = CConfDataContainer::getInstance().GetWebRequest();
    const bool ok = component != nullptr && m_pMeetingMgr->Init(component, working, language);
    if (!ok)
        Log(component == nullptr ? "no web request component: web requests are refused"
                                 : "the web client did not start from " + working + ": web requests are refused",
            "initManager");
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_ready = ok;
}

bool MeetingFrontManager::isReady() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_ready;
}

// ---- Passing on ----

void MeetingFrontManager::getErrorInfo(int32_t taskId, tagRespondErrorInfoObj* record) {
    if (record == nullptr) return;
    if (auto info = m_pMeetingMgr->GetErrorInfo(static_cast<uint32_t>(taskId))) ConvertRespondErrorInfoToObj(*info, record);
}

void MeetingFrontManager::setNetState(bool online) { m_pMeetingMgr->SetNetState(online); }

void MeetingFrontManager::cancelTask(int64_t taskId) { m_pMeetingMgr->CancelTask(static_cast<uint32_t>(taskId)); }

void MeetingFrontManager::loginout() {
    m_pMeetingMgr->Logout();
    m_pCallBack->clear();
}

void MeetingFrontManager::exit() { m_pMeetingMgr->Exit(); }

void MeetingFrontManager::setRequestTimeOut(double seconds) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_mgrTimeOut = seconds;
}

double MeetingFrontManager::mgrTimeOut() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_mgrTimeOut;
}

TimeOutBlock MeetingFrontManager::timeOutBlock() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_timeOutBlock;
}

void MeetingFrontManager::setTimeOutBlock(TimeOutBlock block) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_timeOutBlock = block;
    // Only the first callback set after a request is that request's own: one set again later
    // (cleared once its answer came, say) must not take over a request still pending.
    if (t_lastFiled.facade == this && t_lastFiled.taskId != 0)
        m_pCallBack->attachTimeOutBlock(t_lastFiled.taskId, std::move(block));
    t_lastFiled.taskId = 0;
}

void MeetingFrontManager::taskCheckForTimeOut(int64_t taskId) {
    double seconds;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        seconds = m_mgrTimeOut;
    }
    const double ms = seconds > 0 ? seconds * 1000.0 : 0.0;
    const uint32_t delay = ms >= 4294967295.0 ? UINT32_MAX - 1 : static_cast<uint32_t>(ms);
    std::shared_ptr<MeetingFrontManager> self = shared_from_this();
    zmplatform::DispatchQueue::main().after(delay, [self, taskId] {
        TimeOutBlock block;
        bool due;
        {
            std::lock_guard<std::recursive_mutex> hold(self->m_lock);
            due = self->m_pCallBack->take(static_cast<uint32_t>(taskId), &block);
            if (due) self->cancelTask(taskId);
        }
        if (due && block) block();
    });
}

std::shared_ptr<LoginExStateAdaptor> MeetingFrontManager::loginServerAction() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_loginServerAction;
}

void MeetingFrontManager::setLoginServerAction(std::shared_ptr<LoginExStateAdaptor> adaptor) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_loginServerAction = std::move(adaptor);
}

// ---- Filing ----

template <class Back>
bool MeetingFrontManager::refused(unsigned marks, const Back& back, int64_t* answer) {
    t_lastFiled = LastFiled{this, 0};
    if ((marks & kP) && !IsPublicLoginServer()) {
        *answer = 0;
        return true;
    }
    if ((marks & kL) && AppDelegateFlags::shared()->isLogOut) {
        *answer = -1;
        return true;
    }
    if ((marks & kN) && !NetworkConfigUtils::isEnableInterNet()) {
        if (back) {
            if constexpr (std::is_same_v<Back, AccessUserBack>)
                back(kNoNetwork, false, 0);
            else
                back(kNoNetwork, nullptr);
        }
        *answer = 0;
        return true;
    }
    return false;
}

int64_t MeetingFrontManager::filed(uint32_t taskId, std::any completion) {
    if (taskId == 0) return 0;
    m_pCallBack->file(taskId, std::move(completion));
    t_lastFiled = LastFiled{this, taskId};
    taskCheckForTimeOut(taskId);
    return taskId;
}

template <class Record, class Result, class Call>
int64_t MeetingFrontManager::send(const char* receiver, bool (*convert)(const Result&, Record*),
                                  WebRequestBack<Record> back, Call call) {
    std::weak_ptr<MeetingFrontCallBack> holder = m_pCallBack;
    std::function<void(uint32_t, const Result&)> web = [holder, receiver, convert](uint32_t id, const Result& r) {
        if (auto h = holder.lock()) h->deliver<Record, Result>(receiver, id, r, convert);
    };
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_ready) {
        Log(std::string("the web client is not started: ") + receiver + " refused", "send");
        return 0;
    }
    return filed(call(std::move(web)), std::any(std::move(back)));
}

int64_t MeetingFrontManager::fileAccess(AccessUserBack back, const RequestParam& param, bool forPrivateLogin) {
    std::function<void(uint32_t, bool)> web;
    if (!forPrivateLogin) {
        std::weak_ptr<MeetingFrontCallBack> holder = m_pCallBack;
        web = [holder](uint32_t id, bool ok) {
            if (auto h = holder.lock()) h->onAccessUser(id, ok);
        };
    }
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_ready) {
        Log("the web client is not started: onAccessUser refused", "accessUser");
        return 0;
    }
    const uint32_t id = m_pMeetingMgr->AccessUser(param, std::move(web));
    if (forPrivateLogin && id != 0) m_privateTaskId = id;
    return filed(id, std::any(std::move(back)));
}

// ---- The requests ----

#define ZM_SEND(Receiver, Converter, Record, Result, call)                                          \
    send<Record, meetingmanager::Result>(Receiver, &Converter, std::move(back),                    \
                                         [&](std::function<void(uint32_t, const meetingmanager::Result&)> web) { \
                                             return call;                                          \
                                         })

int64_t MeetingFrontManager::queryMobileCodeWithRegister(const std::string& mobile, int32_t type,
                                                         WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryMobileCodeWithRegister(mobile, type);
    return ZM_SEND("onQueryMobileCode", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->QueryMobileCode(param, web));
}

int64_t MeetingFrontManager::queryMobileCodeWithLogin(const std::string& mobile, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryMobileCodeWithLogin(mobile);
    return ZM_SEND("onQueryMobileCode", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->QueryMobileCode(param, web));
}

int64_t MeetingFrontManager::checkMobileCode(const std::string& mobile, const std::string& code,
                                             WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForCheckMobileCode(mobile, code);
    return ZM_SEND("onCheckMobileCode", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->CheckMobileCode(param, web));
}

int64_t MeetingFrontManager::regUser(const std::string& user, const std::string& password, const std::string& nickName,
                                     const std::string& mobile, const std::string& company,
                                     WebRequestBack<tagProductInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForRegUser(user, password, nickName, mobile, company);
    return ZM_SEND("onRegUser", ConvertProductInfoToObj, tagProductInfoObj, ProductInfo,
                   m_pMeetingMgr->RegUser(param, web));
}

int64_t MeetingFrontManager::regUserV2(const std::string& displayName, const std::string& company,
                                       const std::string& phoneNum, const std::string& verifyCode,
                                       WebRequestBack<tagProductInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForRegUserV2(phoneNum, verifyCode, displayName, company);
    std::weak_ptr<MeetingFrontCallBack> holder = m_pCallBack;
    std::function<void(uint32_t, const meetingmanager::ProductInfo&)> web =
        [holder](uint32_t id, const meetingmanager::ProductInfo& r) {
            if (auto h = holder.lock()) h->onRegUserV2(id, r);
        };
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_ready) {
        Log("the web client is not started: onRegUserV2 refused", "regUserV2");
        return 0;
    }
    return filed(m_pMeetingMgr->RegUserV2(param, std::move(web)), std::any(std::move(back)));
}

int64_t MeetingFrontManager::bindUser(int32_t userId, const std::string& bindInfo, int32_t type,
                                      const std::string& thirdToken, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForBindUserInfo(static_cast<uint32_t>(userId), bindInfo, type, thirdToken);
    return ZM_SEND("onBindUserInfo", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->BindUserInfo(param, web));
}

int64_t MeetingFrontManager::checkMobileAvailable(const std::string& mobile, WebRequestBack<tagMobileAvailableObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForCheckMobileAVailable(mobile, false);
    return ZM_SEND("onCheckMobileAvailable", ConvertMobileAvailableToObj, tagMobileAvailableObj, MobileAvailable,
                   m_pMeetingMgr->CheckMobileAvailable(param, web));
}

int64_t MeetingFrontManager::accessUser(const std::string& user, const std::string& password,
                                        const std::string& grantType, AccessUserBack back) {
    int64_t answer;
    if (refused(0, back, &answer)) return answer;
    if (!IsPublicLoginServer()) return privateLogin(user, password, grantType, std::move(back));
    RequestParam param;
    param.BuildForAccessUser(user, password, grantType);
    return fileAccess(std::move(back), param, false);
}

int64_t MeetingFrontManager::accessUser(const std::string& openId, const std::string& token, int32_t thridPartyType,
                                        AccessUserBack back) {
    int64_t answer;
    if (refused(kP, back, &answer)) return answer;
    RequestParam param;
    param.BuildForThirdLogin(static_cast<uint32_t>(thridPartyType), openId, token);
    return fileAccess(std::move(back), param, false);
}

int64_t MeetingFrontManager::queryUserFunction(WebRequestBack<tagUserFunctionObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onQueryUserFunction", ConvertUserFunctionToObj, tagUserFunctionObj, UserFunction,
                   m_pMeetingMgr->QueryUserFunction(web));
}

int64_t MeetingFrontManager::queryUserRight(WebRequestBack<tagUserLevelObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    return ZM_SEND("onQueryUserRight", ConvertUserLevelToObj, tagUserLevelObj, UserLevel,
                   m_pMeetingMgr->QueryUserRight(web));
}

int64_t MeetingFrontManager::queryRemindMessage(WebRequestBack<tagRemindMessageObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    return ZM_SEND("onQueryRemindMessage", ConvertRemindMessageToObj, tagRemindMessageObj, RemindMessage,
                   m_pMeetingMgr->QueryRemindMessage(web));
}

int64_t MeetingFrontManager::queryUserInfo(WebRequestBack<tagUserInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onQueryUserInfo", ConvertUserInfoToObj, tagUserInfoObj, UserInfo, m_pMeetingMgr->QueryUserInfo(web));
}

int64_t MeetingFrontManager::editUserInfo(const std::string& user, int32_t sex, const std::string& nickName,
                                          const std::string& tel, const std::string& mobile, const std::string& email,
                                          const std::string& address, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForEditUserInfo(user, sex, nickName, tel, mobile, email, address);
    return ZM_SEND("onEditUserInfo", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->EditUserInfo(param, web));
}

int64_t MeetingFrontManager::queryAllMeetingRoomWithCount(int32_t count, WebRequestBack<tagRoomListObj> back) {
    int64_t answer;
    if (refused(kL | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForSearchMeetingRoom("", 0, count);
    return ZM_SEND("onQueryMeetingRoom", ConvertRoomListToObj, tagRoomListObj, RoomList,
                   m_pMeetingMgr->QueryAllMeetingRoom(param, web));
}

int64_t MeetingFrontManager::queryAllManagerMeetingRoomWithCount(int32_t count, WebRequestBack<tagRoomListObj> back) {
    int64_t answer;
    if (refused(kP | kL | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForSearchMeetingRoom("", 0, count);
    return ZM_SEND("onQueryMeetingRoom", ConvertRoomListToObj, tagRoomListObj, RoomList,
                   m_pMeetingMgr->QueryAllManagerMeetingRoom(param, web));
}

int64_t MeetingFrontManager::createMeetingRoom(const EditRoomInfoParamObj* room, WebRequestBack<tagRoomDetailInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    if (room == nullptr) {
        Log("no room record: createMeetingRoom refused", "createMeetingRoom:back:");
        return 0;
    }
    RequestParam param;
    param.BuildForQueryCreateMeetingRoom(room->roomName, room->verifyModel, room->maxUserCount,
                                         room->isEnableRoomPassword, room->roomPassword, room->isAllowToChair,
                                         room->chairPassword);
    return ZM_SEND("onCreateMeetingRoom", ConvertRoomDetailInfoToObj, tagRoomDetailInfoObj, RoomDetailInfo,
                   m_pMeetingMgr->CreateMeetingRoom(param, web));
}

int64_t MeetingFrontManager::editMeetingRoom(EditRoomInfoParamObj* room, WebRequestBack<tagRoomDetailInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    if (room == nullptr) {
        Log("no room record: editMeetingRoom refused", "editMeetingRoom:back:");
        return 0;
    }
    if (room->chairPassword == kUnchangedPassword) room->chairPassword.clear();
    if (room->roomPassword == kUnchangedPassword) room->roomPassword.clear();
    RequestParam param;
    param.BuildForQueryEditMeetingRoom(static_cast<uint32_t>(room->roomID), room->roomName, room->verifyModel,
                                       room->maxUserCount, room->isEnableRoomPassword, room->roomPassword,
                                       room->isAllowToChair, room->chairPassword);
    return ZM_SEND("onEditMeetingRoom", ConvertRoomDetailInfoToObj, tagRoomDetailInfoObj, RoomDetailInfo,
                   m_pMeetingMgr->EditMeetingRoom(param, web));
}

int64_t MeetingFrontManager::removeMeetingRoom(int32_t roomId, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryRemoveMeetingRoom(static_cast<uint32_t>(roomId));
    return ZM_SEND("onRemoveMeetingRoom", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->RemoveMeetingRoom(param, web));
}

int64_t MeetingFrontManager::queryMeetingRoomInfo(int32_t roomId, WebRequestBack<tagRoomDetailInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryQueryMeetingRoomInfo(static_cast<uint32_t>(roomId));
    return ZM_SEND("onQueryMeetingRoomInfo", ConvertRoomDetailInfoToObj, tagRoomDetailInfoObj, RoomDetailInfo,
                   m_pMeetingMgr->QueryMeetingRoomInfo(param, web));
}

int64_t MeetingFrontManager::queryDemoRoomInfo(WebRequestBack<tagDemoRoomInfoObj> back) {
    int64_t answer;
    if (refused(kP | kN, back, &answer)) return answer;
    return ZM_SEND("onQueryDemoRoomInfo", ConvertDemoRoomInfoToObj, tagDemoRoomInfoObj, DemoRoomInfo,
                   m_pMeetingMgr->QueryDemoRoomInfo(web));
}

int64_t MeetingFrontManager::queryRegisterPaasAuthInfo(WebRequestBack<tagPaasAuthInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onQueryRegisterPaasAuthInfo", ConvertPaasAuthInfoToObj, tagPaasAuthInfoObj, PaasAuthInfo,
                   m_pMeetingMgr->QueryRegisterPaasAuthInfo(web));
}

int64_t MeetingFrontManager::queryAnonymousPaasAuthInfoWithUserID(int32_t userId, WebRequestBack<tagPaasAuthInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryAnonymousPaasAuthInfo(static_cast<uint32_t>(userId));
    return ZM_SEND("onQueryAnonymousPaasAuthInfo", ConvertPaasAuthInfoToObj, tagPaasAuthInfoObj, PaasAuthInfo,
                   m_pMeetingMgr->QueryAnonymousPaasAuthInfo(param, web));
}

int64_t MeetingFrontManager::queryMeetingRoomSampleInfo(int32_t roomId, WebRequestBack<tagRoomSampleInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryQueryMeetingRoomInfo(static_cast<uint32_t>(roomId));
    return ZM_SEND("onQueryMeetingRoomSampleInfo", ConvertRoomSampleInfoToObj, tagRoomSampleInfoObj, RoomSampleInfo,
                   m_pMeetingMgr->QueryMeetingRoomSampleInfo(param, web));
}

int64_t MeetingFrontManager::createInstantMeeting(const tagCreateInstantRoomInfoObj* info,
                                                  WebRequestBack<tagInstantRoomDetailInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    if (info == nullptr) {
        Log("no meeting record: createInstantMeeting refused", "createInstantMeeting:back:");
        return 0;
    }
    RequestParam param;
    param.BuildForCreateInstantMeetingRoom(info->roomName, info->verifyMode, Ids(info->userList),
                                           static_cast<int32_t>(info->meetingType), info->meetingTemplate,
                                           info->password, info->chairPassword);
    return ZM_SEND("onCreateInstantMeeting", ConvertInstantRoomDetailInfoToObj, tagInstantRoomDetailInfoObj,
                   InstantRoomDetailInfo, m_pMeetingMgr->CreateInstantMeeting(param, web));
}

int64_t MeetingFrontManager::queryAllInstantMeeting(uint32_t type, WebRequestBack<tagInstantRoomListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryAllInstantMeeting(static_cast<meetingmanager::InstantMeetingType>(type));
    return ZM_SEND("onQueryAllInstantMeeting", ConvertInstantRoomListToObj, tagInstantRoomListObj, InstantRoomList,
                   m_pMeetingMgr->QueryAllInstantMeeting(param, web));
}

int64_t MeetingFrontManager::addInstantMeetingUser(int32_t roomId, const std::vector<int64_t>& userList,
                                                   WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForAddInstantMeetingUser(Ids(userList));
    return ZM_SEND("onAddInstantMeetingUser", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->AddInstantMeetingUser(static_cast<uint32_t>(roomId), param, web));
}

int64_t MeetingFrontManager::queryCollectionUser(uint32_t type, WebRequestBack<tagOnlineUserListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryGroupInfo(static_cast<meetingmanager::QueryContactGroupType>(type));
    return ZM_SEND("onQueryCollectionUser", ConvertOnlineUserListToObj, tagOnlineUserListObj, OnlineUserList,
                   m_pMeetingMgr->QueryCollectionUser(param, web));
}

int64_t MeetingFrontManager::queryGroupInfo(uint32_t type, WebRequestBack<tagGroupListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryGroupInfo(static_cast<meetingmanager::QueryContactGroupType>(type));
    return ZM_SEND("onQueryGroupInfo", ConvertGroupListToObj, tagGroupListObj, GroupList,
                   m_pMeetingMgr->QueryGroupInfo(param, web));
}

int64_t MeetingFrontManager::queryGroupUser(int32_t groupId, WebRequestBack<tagOnlineUserListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryGroupUser(static_cast<uint32_t>(groupId));
    return ZM_SEND("onQueryGroupUser", ConvertOnlineUserListToObj, tagOnlineUserListObj, OnlineUserList,
                   m_pMeetingMgr->QueryGroupUser(param, web));
}

int64_t MeetingFrontManager::createUserGroup(const tagCreateGroupInfoObj* group, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    if (group == nullptr) {
        Log("no group record: createUserGroup refused", "createUserGroup:back:");
        return 0;
    }
    RequestParam param;
    param.BuildForCreateUserGroup(group->groupName, Ids(group->userList), group->type);
    return ZM_SEND("onCreateUserGroup", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->CreateUserGroup(param, web));
}

int64_t MeetingFrontManager::removeUserGroup(int32_t groupId, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onRemoveUserGroup", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->RemoveUserGroup(static_cast<uint32_t>(groupId), web));
}

int64_t MeetingFrontManager::modifyUserGroup(const tagEditGroupInfoObj* group, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    if (group == nullptr) {
        Log("no group record: modifyUserGroup refused", "modifyUserGroup:back:");
        return 0;
    }
    RequestParam param;
    param.BuildForModifyUserGroup(static_cast<uint32_t>(group->groupID), group->groupName, Ids(group->userList));
    return ZM_SEND("onModifyUserGroup", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->ModifyUserGroup(param, web));
}

int64_t MeetingFrontManager::addGroupUser(int32_t groupId, const std::vector<int64_t>& userList,
                                          WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForAddGroupUser(static_cast<uint32_t>(groupId), Ids(userList));
    return ZM_SEND("onAddGroupUser", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->AddGroupUser(param, web));
}

int64_t MeetingFrontManager::removeGroupUser(int32_t groupId, const std::vector<int64_t>& userList,
                                             WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForRemoveGroupUser(static_cast<uint32_t>(groupId), Ids(userList));
    return ZM_SEND("onRemoveGroupUser", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->RemoveGroupUser(param, web));
}

int64_t MeetingFrontManager::queryExternalUser(WebRequestBack<tagOnlineUserListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onQueryExternalUser", ConvertOnlineUserListToObj, tagOnlineUserListObj, OnlineUserList,
                   m_pMeetingMgr->QueryExternalUser(web));
}

int64_t MeetingFrontManager::queryDeptInfo(WebRequestBack<tagDeptListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onQueryDeptInfo", ConvertDeptListToObj, tagDeptListObj, DeptList, m_pMeetingMgr->QueryDeptInfo(web));
}

int64_t MeetingFrontManager::queryDeptUser(int32_t deptId, WebRequestBack<tagOnlineUserListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    return ZM_SEND("onQueryDeptUser", ConvertOnlineUserListToObj, tagOnlineUserListObj, OnlineUserList,
                   m_pMeetingMgr->QueryDeptUser(static_cast<uint32_t>(deptId), web));
}

int64_t MeetingFrontManager::queryCompanyUser(int32_t page, int32_t pageSize, WebRequestBack<tagPageUserListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryCompanyUser(static_cast<uint32_t>(page), static_cast<uint32_t>(pageSize));
    return ZM_SEND("onQueryCompanyUser", ConvertPageUserListToObj, tagPageUserListObj, PageUserList,
                   m_pMeetingMgr->QueryCompanyUser(param, web));
}

int64_t MeetingFrontManager::queryScheduleList(const std::string& roomName, int32_t nRecentDays, int32_t nPageIndex,
                                               int32_t nPageSize, WebRequestBack<tagScheduleListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForSearchSchedule(roomName, nRecentDays, nPageIndex, nPageSize);
    return ZM_SEND("onQueryScheduleList", ConvertScheduleListToObj, tagScheduleListObj, ScheduleList,
                   m_pMeetingMgr->QueryScheduleList(param, web));
}

int64_t MeetingFrontManager::QueryRecordFile(int32_t page, WebRequestBack<tagPageRecordFileListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryRecordFile(static_cast<uint32_t>(page), 7);
    return ZM_SEND("onQueryRecordFile", ConvertPageRecordFileListToObj, tagPageRecordFileListObj, PageRecordFileList,
                   m_pMeetingMgr->QueryRecordFile(param, web));
}

int64_t MeetingFrontManager::QueryRecordShareFile(int32_t page, WebRequestBack<tagPageRecordFileListObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryRecordFile(static_cast<uint32_t>(page), 7);
    return ZM_SEND("onQueryRecordShareFile", ConvertPageRecordFileListToObj, tagPageRecordFileListObj,
                   PageRecordFileList, m_pMeetingMgr->QueryRecordShareFile(param, web));
}

int64_t MeetingFrontManager::ShareRecordFile(int32_t userId, const std::vector<int64_t>& rescIdList,
                                             const std::vector<int64_t>& dstUserIdList,
                                             WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForShareRecordFile(static_cast<uint32_t>(userId), Ids(rescIdList), Ids(dstUserIdList));
    return ZM_SEND("onShareRecordFile", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->ShareRecordFile(param, web));
}

int64_t MeetingFrontManager::reportProductLog(const tagProductLogParamObj* log, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    meetingmanager::ProductLogParam logParam;
    if (!ConvertObjToProductLogParam(log, &logParam)) {
        Log("no log record: reportProductLog refused", "reportProductLog:back:");
        return 0;
    }
    RequestParam param;
    param.BuildForReportProductLog(logParam);
    return ZM_SEND("onReportProductLog", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->ReportProductLog(param, web));
}

int64_t MeetingFrontManager::reportJoinMeeting(const std::string& joinValue, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForReportJoinMeeting(joinValue);
    return ZM_SEND("onReportJoinMeeting", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->ReportJoinMeeting(param, web));
}

int64_t MeetingFrontManager::queryJoinMeeting(int32_t count, WebRequestBack<tagJoinMeetingInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForQueryJoinMeeting(count);
    return ZM_SEND("onQueryJoinMeeting", ConvertJoinMeetingInfoToObj, tagJoinMeetingInfoObj, JoinMeetingInfo,
                   m_pMeetingMgr->QueryJoinMeeting(param, web));
}

int64_t MeetingFrontManager::deleteJoinMeeting(int32_t entryId, WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForRemoveJoinMeeting(entryId);
    return ZM_SEND("onDeleteJoinMeeting", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->DeleteJoinMeeting(param, web));
}

int64_t MeetingFrontManager::deleteAllJoinMeeting(WebRequestBack<tagRespondInfoObj> back) {
    int64_t answer;
    if (refused(kN, back, &answer)) return answer;
    RequestParam param;
    param.BuildForClearJoinMeeting();
    return ZM_SEND("onDeleteAllJoinMeeting", ConvertRespondInfoToObj, tagRespondInfoObj, RespondInfo,
                   m_pMeetingMgr->DeleteJoinMeeting(param, web));
}

#undef ZM_SEND

// ---- The private-server login ----

void MeetingFrontManager::initLoginAction() {
    std::shared_ptr<LoginExStateAdaptor> adaptor = loginServerAction();
    if (adaptor) {
        adaptor->cancelLogin();
        adaptor->setUICallback(weak_from_this());
        return;
    }
    adaptor = std::make_shared<LoginExStateAdaptor>();
    adaptor->initWithUICallback(weak_from_this());
    setLoginServerAction(adaptor);
}

int64_t MeetingFrontManager::privateLogin(const std::string& user, const std::string& password,
                                          const std::string& grantType, AccessUserBack back) {
    if (std::shared_ptr<LoginExStateAdaptor> adaptor = loginServerAction()) adaptor->cancelLogin();
    initLoginAction();
    if (std::shared_ptr<LoginExStateAdaptor> adaptor = loginServerAction()) adaptor->loginServer();
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // An earlier login still pending is given up: its completion never runs, and its web
        // task no longer waits for a time-out.
        m_privateAccessUserBlock = back;
        if (m_privateTaskId != 0) m_pCallBack->drop(m_privateTaskId);
        m_privateTaskId = 0;
    }
    RequestParam param;
    param.BuildForAccessUser(user, password, grantType);
    return fileAccess(std::move(back), param, true);
}

void MeetingFrontManager::OnActionResult(int64_t result) {
    AccessUserBack back;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        back = std::move(m_privateAccessUserBlock);
        m_privateAccessUserBlock = nullptr;
        // The login has answered: its web task must not time out as a failure afterwards.
        if (m_privateTaskId != 0) m_pCallBack->drop(m_privateTaskId);
        m_privateTaskId = 0;
    }
    if (!back) return;
    if (result == 0) {
        back(1, true, 0);
        return;
    }
    back(1, false, result);
    if (result == 6145 || result == 6146) {
        if (std::shared_ptr<LoginExStateAdaptor> adaptor = loginServerAction()) adaptor->cancelLogin();
    }
}

bool MeetingFrontManager::OnNotNeedUpdate() {
    if (std::shared_ptr<LoginExStateAdaptor> adaptor = loginServerAction()) adaptor->loginServer();
    return true;
}

bool MeetingFrontManager::OnNeedUpdate(bool, const std::string&, const std::vector<std::string>&) { return true; }

// ---- MeetingManagerAdaptor ----

MeetingManagerAdaptor& MeetingManagerAdaptor::instance() {
    static MeetingManagerAdaptor* const adaptor = new MeetingManagerAdaptor();  // kept for the process
    return *adaptor;
}

MeetingManagerAdaptor::MeetingManagerAdaptor() : m_pMeetingMgr(std::make_unique<meetingmanager::MeetingManager>()) {}

std::string MeetingManagerAdaptor::getAccountAuthentication() const {
    std::string text;
    if (m_pMeetingMgr) ConvertStdStringToNSString(m_pMeetingMgr->GetAccountAuthentication(), &text);
    return text;
}

std::string MeetingManagerAdaptor::getChannelCode() const {
    std::string text;
    if (m_pMeetingMgr) ConvertStdStringToNSString(m_pMeetingMgr->GetChannelCode(), &text);
    return text;
}
