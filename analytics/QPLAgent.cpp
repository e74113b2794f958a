#include "analytics/QPLAgent.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <thread>
#include <typeinfo>

#include "analytics/ArchiveUtil.h"
#include "analytics/CommonUtil.h"
#include "analytics/Transport.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/video/PlatformInfo.h"

namespace analytics {

namespace {

std::terminate_handler g_previousTerminate = nullptr;

void SaveExceptionInfo(const std::string& name, const std::string& reason, const std::string& stack) {
    std::string description = "exception:" + name + "\nreason:" + reason + "\nstacksInfo:" + stack;
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    QPLAgent::getInstance().saveErrorLog(description);
    Defaults().set(kLastCrashExceptionKey,
                   Value(Value::Dict{{"name", name}, {"reason", reason}, {"callStackSymbols", stack}}));
    Defaults().synchronize();
}

// Records the exception that ends the process, then lets the previous handler end it.
[[noreturn]] void UncaughtExceptionHandler() {
    std::string name = "unknown exception", reason;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            name = typeid(e).name();
            reason = e.what();
        } catch (...) {
        }
    }
    SaveExceptionInfo(name, reason, "");
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

// Waits ms on the tick clock (a test clock shortens nothing; it is advanced).
void WaitTicks(uint32_t ms) {
    uint64_t start = WBASELIB::GetTickCount64();
    for (;;) {
        uint64_t waited = WBASELIB::GetTickCount64() - start;
        if (waited >= ms)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(WBASELIB::RealWaitSlice(static_cast<uint32_t>(ms - waited))));
    }
}

std::string DurationText(double startSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", (zmplatform::WallClock::Now() - startSeconds) * 1000.0);
    return text;
}

// The records of a stored list; one that JSON cannot carry (a text that is not UTF-8) would
// fail every batch that holds it, so it is dropped from the list with a log line.
Value::Array SendableRecords(const char* listKey, const std::string& appKey) {
    Value::Array records = StoredLists::read(listKey);
    Value::Array sendable, unsendable;
    for (const Value& r : records) {
        Value::Array one{r};
        Value::Array request = std::string(listKey) == kEventArrayKey      ? ArchiveUtil::EventRequests(one, appKey)
                               : std::string(listKey) == kActivityLogKey   ? ArchiveUtil::ActivityRequests(one, appKey)
                               : std::string(listKey) == kErrorLogKey      ? ArchiveUtil::ErrorRequests(one)
                                                                          : ArchiveUtil::ClientDataRequests(one, appKey);
        (Value(request).toJson() ? sendable : unsendable).push_back(r);
    }
    if (!unsendable.empty()) {
        StoredLists::removeRecords(listKey, unsendable);
        zmplatform::ConsoleWrite("analytics: dropped " + std::to_string(unsendable.size()) + " record(s) of " +
                                 listKey + " that JSON cannot carry");
    }
    return sendable;
}

}  // namespace

QPLAgent& QPLAgent::getInstance() {
    static QPLAgent* agent = new QPLAgent();
    return *agent;
}

void QPLAgent::spawn(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(m_workMutex);
    ++m_running;
    m_work.push_back(std::move(work));
    if (m_workers < kMaxWorkers) {
        ++m_workers;
        std::thread([this] { runWork(); }).detach();
    }
}

void QPLAgent::runWork() {
    pthread_setname_np(pthread_self(), kWorkerThreadName);
    std::unique_lock<std::mutex> lock(m_workMutex);
    while (!m_work.empty()) {
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        --m_running;
        m_workDone.notify_all();
    }
    --m_workers;
}

bool QPLAgent::waitForBackgroundWork(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_workMutex);
    return m_workDone.wait_for(lock, bound, [this] { return m_running == 0; });
}

void QPLAgent::resetForTesting() {
    waitForBackgroundWork(std::chrono::seconds(30));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resignToken.reset();
    m_activeToken.reset();
    m_appKey.clear();
    m_policy = 1;
    m_serverUrl.clear();
    m_appVersion.clear();
    m_isLogEnabled = false;
    m_pageName.reset();
    RememberedIds::reset();
}

std::string QPLAgent::appKey() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_appKey;
}
int32_t QPLAgent::policy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_policy;
}
std::string QPLAgent::serverUrl() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverUrl;
}
std::string QPLAgent::appVersion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_appVersion;
}
bool QPLAgent::isLogEnabled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_isLogEnabled;
}
std::optional<std::string> QPLAgent::pageName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pageName;
}
bool QPLAgent::exceptionHandlerInstalled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handlerInstalled;
}

// --- start and lifecycle ---

void QPLAgent::startWithAppKey(const std::string& appKey, int32_t policy, const std::string& serverUrl,
                               const std::string& appVersion, bool handleException) {
    getInstance().initWithAppKey(appKey, policy, serverUrl, appVersion, handleException);
}

void QPLAgent::startWithAppKey(const std::string& appKey, const std::string& serverUrl,
                               const std::string& appVersion, bool handleException) {
    startWithAppKey(appKey, 1, serverUrl, appVersion, handleException);
}

void QPLAgent::setIsLogEnabled(bool on) {
    QPLAgent& agent = getInstance();
    std::lock_guard<std::mutex> lock(agent.m_mutex);
    agent.m_isLogEnabled = on;
}

void QPLAgent::initWithAppKey(const std::string& appKey, int32_t policy, const std::string& serverUrl,
                              const std::string& appVersion, bool handleException) {
    auto& center = zmplatform::NotificationCenter::defaultCenter();
    zmplatform::NotificationToken resign =
        center.addObserver(kWillResignActive, nullptr, {}, [this](const zmplatform::Notification&) { resignActive(); });
    zmplatform::NotificationToken active =
        center.addObserver(kDidBecomeActive, nullptr, {}, [this](const zmplatform::Notification&) { becomeActive(); });
    bool installHandler = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_appKey = appKey;
        m_policy = policy;
        m_serverUrl = serverUrl;
        m_appVersion = appVersion;
        // A second start replaces the observations rather than doubling them.
        m_resignToken = std::move(resign);
        m_activeToken = std::move(active);
        installHandler = handleException && !m_handlerInstalled;
        if (installHandler)
            m_handlerInstalled = true;
    }
    if (installHandler) {
        g_previousTerminate = std::set_terminate(&UncaughtExceptionHandler);
        spawn([this] {
            WaitTicks(kCrashPostDelayMs);
            postCrashInfo();
        });
    }
}

void QPLAgent::resignActive() {
    if (std::optional<std::string> page = pageName())
        endTracPage(*page);
}

void QPLAgent::becomeActive() {
    if (std::optional<std::string> page = pageName())
        startTracPage(*page);
    spawn([this] { archiveClientData(); });
}

// --- pages ---

// The stamp is written and taken on the caller's thread: done on the workers, a close could
// overtake its open (or the next open) and the page's time was lost.
void QPLAgent::startTracPage(const std::string& pageName) {
    getInstance().recordStartTime(pageName);
}

void QPLAgent::recordStartTime(const std::string& pageName) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pageName = pageName;
    }
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    Defaults().set(pageName, zmplatform::WallClock::Now());
    Defaults().synchronize();
}

void QPLAgent::endTracPage(const std::string& pageName) {
    QPLAgent& agent = getInstance();
    if (agent.policy() == 0)
        agent.commitUsingTime(pageName);
    else
        agent.saveActivityUsingTime(pageName);
}

void QPLAgent::commitUsingTime(const std::string& pageName) {
    std::string end = CommonUtil::getCurrentTime();
    Value stamp;
    {
        std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
        stamp = Defaults().value(pageName);
        // Taken now, so that a page ended twice at once is recorded once.
        if (stamp.isNumber()) {
            Defaults().remove(pageName);
            Defaults().synchronize();
        }
    }
    if (!stamp.isNumber())
        return;
    std::string start = CommonUtil::getDateStr(stamp.asDouble());
    std::string duration = DurationText(stamp.asDouble());
    spawn([this, start, end, duration, pageName] {
        QPLDao::postUsingTime(appKey(), start, end, duration, pageName, appVersion(), CommonUtil::getQPLUDID(),
                              serverUrl());
    });
}

void QPLAgent::saveActivityUsingTime(const std::string& pageName) {
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    Value stamp = Defaults().value(pageName);
    if (!stamp.isNumber()) {
        if (isLogEnabled())
            zmplatform::ConsoleWrite("Page Start time not found. in saveActivityUsingTime pagename = " + pageName);
        return;
    }
    ActivityLog log;
    log.startMils = CommonUtil::getDateStr(stamp.asDouble());
    Defaults().remove(pageName);
    Defaults().synchronize();
    log.endMils = CommonUtil::getCurrentTime();
    log.duration = DurationText(stamp.asDouble());
    log.activity = pageName;
    log.version = appVersion();
    StoredLists::append(kActivityLogKey, log.encode());
}

// --- events ---

void QPLAgent::postEvent(const std::string& eventId) {
    zmplatform::ConsoleWrite("事件信息：" + eventId);
    postEvent(eventId, "", 1);
}

void QPLAgent::postEvent(const std::string& eventId, const std::string& label) { postEvent(eventId, label, 1); }

void QPLAgent::postEvent(const std::string& eventId, int32_t acc) { postEvent(eventId, "", acc); }

void QPLAgent::postEvent(const std::string& eventId, const std::string& label, int32_t acc) {
    Event event;
    event.event_id = eventId;
    event.activity = kBundleIdentifier;
    event.label = label;
    event.acc = acc;
    event.time = CommonUtil::getCurrentTime();
    event.deviceId = CommonUtil::getQPLUDID();
    getInstance().archiveEvent(std::move(event));
}

void QPLAgent::archiveEvent(Event event) {
    event.version = appVersion();
    if (policy() == 1)
        StoredLists::append(kEventArrayKey, event.encode());
    else
        processEvent(event);
}

void QPLAgent::processEvent(const Event& event) {
    spawn([this, event] { postEventInBackGround(event); });
}

void QPLAgent::postEventInBackGround(const Event& event) {
    CommonReturn ret = QPLDao::postEvent(appKey(), event, serverUrl());
    if (ret.flag < 0)
        StoredLists::append(kEventArrayKey, event.encode());
}

void QPLAgent::postOldEventDataInBackGround(const std::vector<Event>& events) {
    QPLAgent& agent = getInstance();
    // The events of this list are this call's: the stored list keeps every other record and,
    // after each reply, those of these not accepted yet.
    Value::Array pending;
    for (const Event& e : events) pending.push_back(Value(e.encode()));
    Value::Array remaining = pending;
    size_t at = 0;
    for (const Event& e : events) {
        CommonReturn ret = QPLDao::postEvent(agent.appKey(), e, agent.serverUrl());
        std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
        Value::Array stored = StoredLists::read(kEventArrayKey);
        Value::Array others;
        Value::Array mine = remaining;
        for (const Value& s : stored) {
            auto it = std::find(mine.begin(), mine.end(), s);
            if (it != mine.end())
                mine.erase(it);
            else
                others.push_back(s);
        }
        if (ret.flag > 0)
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(at));
        else
            ++at;
        // The not-yet-accepted ones keep their place in front of records appended since.
        Value::Array list = remaining;
        list.insert(list.end(), others.begin(), others.end());
        StoredLists::write(kEventArrayKey, list);
    }
}

void QPLAgent::setLastRoomID(std::optional<std::string> roomId) { RememberedIds::setRoomId(std::move(roomId)); }
void QPLAgent::setLastUserName(std::optional<std::string> name) { RememberedIds::setUserName(std::move(name)); }
void QPLAgent::setLastCompanyID(std::optional<std::string> id) { RememberedIds::setCompanyId(std::move(id)); }
std::string QPLAgent::lastRoomID() { return RememberedIds::roomId(); }
std::string QPLAgent::lastUserName() { return RememberedIds::userName(); }
std::string QPLAgent::lastCompanyID() { return RememberedIds::companyId(); }

void QPLAgent::bindUserIdentifier(const std::string& userId) {
    Defaults().set(kUserIdKey, userId);
    Defaults().synchronize();
}

std::string QPLAgent::getQPLUDID() { return CommonUtil::getQPLUDID(); }

bool QPLAgent::obtainLocalFeatureWith(LocalFeatureJSONModel& model, const FeatureCompletion& completion) {
    return ObtainLocalFeature(model, completion);
}
bool QPLAgent::obtainNetworkFeatureWith(LocalFeatureJSONModel& model, const FeatureCompletion& completion) {
    return ObtainNetworkFeature(model, completion);
}
void QPLAgent::setLocalFeatureVersion(int32_t version) { FeatureModel::instance().setLocalFeatureVersion(version); }
std::optional<Value::Dict> QPLAgent::obtainLocalFeature() { return FeatureModel::instance().obtainLocalFeature(); }
std::optional<Value::Dict> QPLAgent::obtainNetworkFeature() { return FeatureModel::instance().obtainNetworkFeature(); }
bool QPLAgent::saveFeatureToLocal() { return FeatureModel::instance().saveFeatureToLocal(); }
void QPLAgent::clearFeature() { FeatureModel::instance().clearFeature(); }
void QPLAgent::uploadDeviceInfosWithModel(LocalFeatureJSONModel& model) { UploadDeviceInfos(model); }

std::optional<Value::Dict> QPLAgent::updateInformationWithServerUrl(
    const std::string& url, const std::optional<std::string>& appKey, const std::optional<std::string>& curVersion,
    uint64_t bpartnerId, const std::optional<std::string>& language, const std::optional<std::string>& productid,
    bool bSendPureJson) {
    return UpdateInformation(url, appKey, curVersion, bpartnerId, language, productid, bSendPureJson);
}

std::optional<ServerAddressList> QPLAgent::obtainServerAddressWithServerUrl(
    const std::string& url, const std::optional<std::string>& appKey, const std::optional<std::string>& version,
    const std::optional<std::string>& productId, const std::optional<std::string>& type) {
    return ObtainServerAddress(url, appKey, version, productId, type);
}

std::optional<Value::Dict> QPLAgent::postWithServerUrl(const std::string& url, const Value::Dict& contentDic,
                                                       const Headers& header, const std::string& contentPrefix,
                                                       double timeoutInterval) {
    return PostJson(url, contentDic, header, contentPrefix, timeoutInterval);
}

// --- client data and the batch ---

void QPLAgent::archiveClientData() {
    ClientData data = CommonUtil::getDeviceInfo(appVersion());
    if (policy() == 1)
        StoredLists::append(kClientDataArrayKey, data.encode());
    else
        processClientData(data);
    processAllLogs();
}

void QPLAgent::processClientData(const ClientData& data) { postClientDataInBackground(data); }

void QPLAgent::postClientDataInBackground(const ClientData& data) {
    CommonReturn ret = QPLDao::postClient(appKey(), data, serverUrl());
    if (ret.flag < 0)
        StoredLists::append(kClientDataArrayKey, data.encode());
}

void QPLAgent::processAllLogs() {
    {
        std::lock_guard<std::mutex> lock(m_batchMutex);
        if (m_batchUnderWay) {
            m_batchAgain = true;
            return;
        }
        m_batchUnderWay = true;
    }
    for (;;) {
        sendBatch();
        std::lock_guard<std::mutex> lock(m_batchMutex);
        if (!m_batchAgain) {
            m_batchUnderWay = false;
            return;
        }
        m_batchAgain = false;
    }
}

void QPLAgent::sendBatch() {
    std::string key = appKey();
    Value::Array events, activities, errors, clients;
    {
        std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
        events = SendableRecords(kEventArrayKey, key);
        activities = SendableRecords(kActivityLogKey, key);
        errors = SendableRecords(kErrorLogKey, key);
        clients = SendableRecords(kClientDataArrayKey, key);
    }
    if (events.empty() && activities.empty() && errors.empty() && clients.empty())
        return;
    Value::Dict batch{{"appkey", key}};
    if (!events.empty()) batch["eventInfo"] = ArchiveUtil::EventRequests(events, key);
    if (!activities.empty()) batch["activityInfo"] = ArchiveUtil::ActivityRequests(activities, key);
    if (!errors.empty()) batch["errorInfo"] = ArchiveUtil::ErrorRequests(errors);
    if (!clients.empty()) batch["clientData"] = ArchiveUtil::ClientDataRequests(clients, key);
    CommonReturn ret = QPLDao::postAllLogs(Value(std::move(batch)), serverUrl());
    if (ret.flag < 1)
        return;
    // Only what the batch carried goes: records stored while it was under way stay.
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    StoredLists::removeRecords(kEventArrayKey, events);
    StoredLists::removeRecords(kActivityLogKey, activities);
    StoredLists::removeRecords(kErrorLogKey, errors);
    StoredLists::removeRecords(kClientDataArrayKey, clients);
}

// --- crashes ---

void QPLAgent::setCustomCrashInfo(const std::string& name, const std::string& reason, const std::string& stack) {
    SaveExceptionInfo(name, reason, stack);
}

void QPLAgent::saveErrorLog(const std::string& description) {
    ErrorLog log;
    log.stackTrace = description;
    log.time = CommonUtil::getCurrentTime();
    log.activity = kBundleIdentifier;
    log.appkey = appKey();
    log.osVersion = zmplatform::PlatformInfo::shared().systemVersion();
    log.deviceId = CommonUtil::getQPLUDID();
    log.version = appVersion();
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    StoredLists::append(kErrorLogKey, log.encode());
    Defaults().set(kLastCrashKey, log.stackTrace + "\n" + log.appkey + "\n" + log.version + "\n" + log.time + "\n" +
                                      log.activity);
    Defaults().synchronize();
}

std::optional<std::string> QPLAgent::lastCrashLog() {
    Value text = Defaults().value(kLastCrashKey);
    if (text.type() != Value::Type::Text)
        return std::nullopt;
    return text.asText();
}

void QPLAgent::setLastCrashDownLink(std::optional<std::string> link) {
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    if (link)
        Defaults().set(kCrashLinkKey, *link);
    else
        Defaults().remove(kCrashLinkKey);
    Defaults().synchronize();
}

void QPLAgent::postCrashInfoToAnalyze() {
    QPLAgent& agent = getInstance();
    agent.spawn([&agent] { agent.postCrashInfo(); });
}

void QPLAgent::postCrashInfo() {
    Value::Array errors;
    {
        std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
        if (!Defaults().contains(kErrorLogKey) || !Defaults().contains(kLastCrashExceptionKey))
            return;
        errors = StoredLists::read(kErrorLogKey);
    }
    if (errors.empty())
        return;
    CommonReturn ret = postErrorLogA(ErrorLog::decode(errors.front()));
    if (ret.flag < 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(StoredLists::Mutex());
    Defaults().remove(kErrorLogKey);
    Defaults().remove(kLastCrashExceptionKey);
    Defaults().remove(kCrashLinkKey);
    Defaults().synchronize();
}

CommonReturn QPLAgent::postErrorLogA(const ErrorLog& errorLog) {
    return QPLDao::postErrorLogA(appKey(), appVersion(), errorLog, serverUrl());
}

void QPLAgent::archiveError(const ErrorLog& errorLog) {
    if (policy() != 1)
        return;
    Value::Array list;
    if (std::optional<Value> stored = getArchivedLogFromFile(kErrorLogKey); stored && stored->type() == Value::Type::Bytes) {
        if (auto inner = zmplatform::KeyedUnarchiver::unarchive(stored->asBytes()); inner && inner->type() == Value::Type::Array)
            list = inner->asArray();
    }
    list.push_back(Value(errorLog.encode()));
    checkSizeAndSaveObject(Value(zmplatform::KeyedArchiver::archive(Value(list))), kErrorLogKey);
}

// --- archive folder ---

std::string QPLAgent::getFilePath(const std::string& name) {
    std::string folder = zmplatform::CachesDirectory() + "/" + kArchiveFolder;
    zmplatform::CreateDirectories(folder);
    return folder + "/" + name;
}

int64_t QPLAgent::fileSizeAtPath(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t QPLAgent::sizeOfFile(const std::string& name) { return fileSizeAtPath(getFilePath(name)); }

void QPLAgent::checkSizeAndSaveObject(const Value& object, const std::string& name) {
    Value::Bytes bytes = zmplatform::KeyedArchiver::archive(object);
    {
        std::ofstream out(getFilePath(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fileTooLargeNeedRemoval(name);
}

bool QPLAgent::fileTooLargeNeedRemoval(const std::string& name) {
    std::string path = getFilePath(name);
    int64_t size = fileSizeAtPath(path);
    if (size <= kArchiveSizeLimit)
        return false;
    if (getInstance().isLogEnabled())
        zmplatform::ConsoleWrite("Archive at " + path + "  size exceeds limit: " + std::to_string(kArchiveSizeLimit) +
                                 ", actual size=" + std::to_string(size));
    removeArchivedFile(name);
    return true;
}

std::optional<Value> QPLAgent::getArchivedLogFromFile(const std::string& name) {
    if (fileTooLargeNeedRemoval(name))
        return std::nullopt;
    std::ifstream in(getFilePath(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    Value::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return zmplatform::KeyedUnarchiver::unarchive(bytes);
}

void QPLAgent::removeArchivedFile(const std::string& name) {
    std::string path = getFilePath(name);
    std::remove(path.c_str());
    if (getInstance().isLogEnabled())
        zmplatform::ConsoleWrite("Archive at " + path + " Just REMOVED!");
}

}  // namespace analytics
