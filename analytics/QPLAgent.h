// The usage-analytics agent: one per process (getInstance), started once at launch with the
// app key, the report policy (0 sends each record at once, 1 stores it for the batch), the
// collector URL and the app version.
//
// Events, page times, client data and crash records are stamped here and sent by QPLDao
// (Transport.h) on a background thread each; what cannot be sent goes to the stored lists
// (ArchiveUtil.h) and travels in the batch sent after each client-data cycle. The agent follows
// the app's will-resign-active and did-become-active notifications (by name, on the default
// notification centre): resigning ends the open page's time, becoming active restarts it and
// starts one client-data cycle followed by the batch.
//
// Threads: every operation may be called on any thread and returns at once, except the
// instance steps the background threads run (named as the steps they are) and the blocking
// class operations of QPLDao. Background work (each send, page stamp, client-data cycle, crash
// post) is queued to at most kMaxWorkers threads of the agent, made when work comes and ended
// when none is left, so a burst of events never makes a thread each; the work is counted so
// that waitForBackgroundWork can tell when all has ended.
//
// Locks, in order: StoredLists::Mutex() (the stored lists, the crash entries and the page
// stamps: each read-change-write holds it), then m_mutex (the fields); m_workMutex (the work
// queue) and m_batchMutex (whether a batch is under way) are each taken alone. None is held while a request is sent, work runs or a notification is
// posted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/AnalyticsRecords.h"
#include "analytics/CommonUtil.h"
#include "analytics/Features.h"
#include "analytics/ServerDiscovery.h"
#include "analytics/SignedRequest.h"
#include "platform/foundation/NotificationCenter.h"

namespace analytics {

class QPLAgent {
public:
    static constexpr const char* kWillResignActive = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidBecomeActive = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kBundleIdentifier = analytics::kBundleIdentifier;
    static constexpr const char* kArchiveFolder = "Rivhel_Log";
    static constexpr int64_t kArchiveSizeLimit = 2097152;
    static constexpr uint32_t kCrashPostDelayMs = 3000;
    static constexpr int kMaxWorkers = 8;
    static constexpr const char* kWorkerThreadName = "qpl-worker";

    static QPLAgent& getInstance();

    static void startWithAppKey(const std::string& appKey, int32_t policy, const std::string& serverUrl,
                                const std::string& appVersion, bool handleException);
    static void startWithAppKey(const std::string& appKey, const std::string& serverUrl,
                                const std::string& appVersion, bool handleException);
    static void setIsLogEnabled(bool on);
    static void startTracPage(const std::string& pageName);
    static void endTracPage(const std::string& pageName);

    static void postEvent(const std::string& eventId);
    static void postEvent(const std::string& eventId, const std::string& label);
    static void postEvent(const std::string& eventId, int32_t acc);
    static void postEvent(const std::string& eventId, const std::string& label, int32_t acc);

    static void setLastRoomID(std::optional<std::string> roomId);
    static void setLastUserName(std::optional<std::string> userName);
    static void setLastCompanyID(std::optional<std::string> companyId);
    static std::string lastRoomID();
    static std::string lastUserName();
    static std::string lastCompanyID();
    static void bindUserIdentifier(const std::string& userId);
    // Sends each event again, on the caller's thread; "eventArray" then holds, in place of these
    // events, the ones the collector did not accept (flag above 0), in their order.
    static void postOldEventDataInBackGround(const std::vector<Event>& events);

    static void setCustomCrashInfo(const std::string& name, const std::string& reason, const std::string& stack);
    static std::optional<std::string> lastCrashLog();
    static void setLastCrashDownLink(std::optional<std::string> link);
    // Hands postCrashInfo to a background thread and returns at once (the link wait may last a
    // minute).
    static void postCrashInfoToAnalyze();
    static std::string getQPLUDID();

    // Feature queries and the device upload (Features.h): each blocks the caller for its
    // exchange; the completion runs on the caller's thread before the query returns.
    static bool obtainLocalFeatureWith(LocalFeatureJSONModel& model, const FeatureCompletion& completion);
    static bool obtainNetworkFeatureWith(LocalFeatureJSONModel& model, const FeatureCompletion& completion);
    static void setLocalFeatureVersion(int32_t version);
    static std::optional<Value::Dict> obtainLocalFeature();
    static std::optional<Value::Dict> obtainNetworkFeature();
    static bool saveFeatureToLocal();
    static void clearFeature();
    static void uploadDeviceInfosWithModel(LocalFeatureJSONModel& model);

    // Version query and access-server discovery (ServerDiscovery.h): each blocks the caller
    // for its exchange.
    static std::optional<Value::Dict> updateInformationWithServerUrl(
        const std::string& url, const std::optional<std::string>& appKey, const std::optional<std::string>& curVersion,
        uint64_t bpartnerId, const std::optional<std::string>& language, const std::optional<std::string>& productid,
        bool bSendPureJson);
    static std::optional<ServerAddressList> obtainServerAddressWithServerUrl(
        const std::string& url, const std::optional<std::string>& appKey, const std::optional<std::string>& version,
        const std::optional<std::string>& productId, const std::optional<std::string>& type);

    // The signed requests' post (SignedRequest.h): blocks the caller for the exchange.
    static std::optional<Value::Dict> postWithServerUrl(const std::string& url, const Value::Dict& contentDic,
                                                        const Headers& header, const std::string& contentPrefix,
                                                        double timeoutInterval);

    // Archive folder "Rivhel_Log" in the caches folder.
    static std::string getFilePath(const std::string& name);
    static int64_t fileSizeAtPath(const std::string& path);
    static int64_t sizeOfFile(const std::string& name);
    static void checkSizeAndSaveObject(const Value& object, const std::string& name);
    static bool fileTooLargeNeedRemoval(const std::string& name);
    static std::optional<Value> getArchivedLogFromFile(const std::string& name);
    static void removeArchivedFile(const std::string& name);

    // Instance operations.
    void initWithAppKey(const std::string& appKey, int32_t policy, const std::string& serverUrl,
                        const std::string& appVersion, bool handleException);
    void resignActive();
    void becomeActive();
    void archiveEvent(Event event);
    void processEvent(const Event& event);
    void postEventInBackGround(const Event& event);
    // On the caller's thread, so that a page's close never overtakes its open; the usage time
    // itself is posted on a worker.
    void recordStartTime(const std::string& pageName);
    void commitUsingTime(const std::string& pageName);
    void saveActivityUsingTime(const std::string& pageName);
    void archiveClientData();
    void processClientData(const ClientData& data);
    void postClientDataInBackground(const ClientData& data);
    void processAllLogs();
    void sendBatch();
    void saveErrorLog(const std::string& description);
    void postCrashInfo();
    CommonReturn postErrorLogA(const ErrorLog& errorLog);
    void archiveError(const ErrorLog& errorLog);

    std::string appKey() const;
    int32_t policy() const;
    std::string serverUrl() const;
    std::string appVersion() const;
    bool isLogEnabled() const;
    std::optional<std::string> pageName() const;
    bool exceptionHandlerInstalled() const;

    // Waits until no background work of the agent runs; false when the bound ran out.
    bool waitForBackgroundWork(std::chrono::milliseconds bound);
    // Back to the state of a fresh process (tests): waits for background work, ends the
    // observations, clears the fields and the remembered ids.
    void resetForTesting();

private:
    QPLAgent() = default;
    void spawn(std::function<void()> work);
    void runWork();

    mutable std::mutex m_mutex;
    std::string m_appKey;
    int32_t m_policy = 1;
    std::string m_serverUrl;
    std::string m_appVersion;
    bool m_isLogEnabled = false;
    std::optional<std::string> m_pageName;
    bool m_handlerInstalled = false;
    zmplatform::NotificationToken m_resignToken;
    zmplatform::NotificationToken m_activeToken;

    std::mutex m_workMutex;
    std::condition_variable m_workDone;
    std::deque<std::function<void()>> m_work;
    int m_workers = 0;
    int m_running = 0;  // queued or running
    // One batch at a time: a cycle that finds one under way leaves it to send once more when
    // answered, so that no stored record travels in two batches at once.
    std::mutex m_batchMutex;
    bool m_batchUnderWay = false;
    bool m_batchAgain = false;
};

}  // namespace analytics
