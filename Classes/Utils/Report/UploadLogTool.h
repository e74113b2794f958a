// The two report uploads.
//
// ZMCrashUpload (the last step of start-up): when the crash-dump writer left dumps, they are
// zipped with the report descriptor and recent logs into "<stamp>-{<8 digits>}.zip" of the
// documents folder and stored on the crash-report FTP server (deployment keys
// "CrashReportFtpHost", "CrashReportFtpPassword"; user "errorreport") under
// "ios/crash/<day>/"; the analytics agent is told that remote path once the file was stored. An
// archive that was not stored stays in the documents folder and is sent again at the next start.
//
// UploadLogTool (the settings screen): zips the descriptor, recent logs and the stored crash
// reports ("CrashReporter" of the documents folder) into "<stamp>-<13 digits>.zip" and stores
// it with libcurl on each upload target in turn ("<url>/client/report/<day>/<name>", the
// target's first account of "accounts") until one takes it, then reports it to the
// meeting-management server (a product-log report) and calls back with its result.
//
// Threads: both build their reports on ZbXmlCreate::reportQueue(), one report at a time; the FTP
// part of the crash upload runs on the main loop; the log upload's transfers run on the report
// queue. UploadLogTool's lock (m_lock) guards the targets, the callback and the hooks; it is
// held only to copy them and never while calling out. Callbacks: NO on the main loop when
// nothing was stored; the report's result where the web bridge delivers it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/ServerDiscovery.h"

class tagProductLogParamObj;

// What the uploads ask of the analytics agent (the agent by default; tests put their own).
struct ReportCrashAgent {
    std::function<void(const std::string& name, const std::string& reason, const std::string& stack)> setCustomCrashInfo;
    std::function<std::optional<std::string>()> lastCrashLog;
    std::function<void(std::optional<std::string>)> setLastCrashDownLink;
    std::function<void()> postCrashInfoToAnalyze;
    std::function<std::string()> lastUserName;
    std::function<std::string()> deviceId;
    static ReportCrashAgent analyticsAgent();
};

class ZMCrashUpload {
public:
    static constexpr const char* kCrashUserName = "errorreport";
    static constexpr const char* kCrashName = "CrashDumpWriter";
    static constexpr const char* kSaveLastCrashKey = "saveLastCrash";
    static constexpr const char* kSaveLastUploadCrashTimeKey = "saveLastUploadCrashTime";

    // Starts the crash upload on the report queue.
    static void crashUpload();
    // The regular files directly in the crash-dump folder (links skipped).
    static std::vector<std::string> crashDir();
    static void setAgent(ReportCrashAgent agent);
    // Called on the main loop when a crash upload's FTP part ended (tests).
    static void setFinishedHook(std::function<void(bool stored)> hook);
};

class UploadLogTool {
public:
    using Callback = std::function<void(bool success)>;
    // Sends a report and calls back with its result (the web bridge's product-log report by
    // default).
    using ProductLogReporter =
        std::function<void(std::shared_ptr<tagProductLogParamObj> log, std::function<void(bool)> done)>;

    static UploadLogTool& shared();

    void setAddresses(std::vector<analytics::ServerAddresses> addresses);
    std::vector<analytics::ServerAddresses> addresses() const;
    void uploadLogWithCallback(Callback callback);

    // On the report queue: the path of the new log archive, or none.
    std::optional<std::string> createReportZipWithDate(double now);
    // The regular files directly in "CrashReporter" of the documents folder.
    std::vector<std::string> crashDir() const;
    // Sends the product-log report; its answer goes to the callback last given to
    // uploadLogWithCallback.
    void notifyServerWithDate(double now, const std::string& logName, const std::string& downloadUrl);
    void removeLocalReportZipFile(const std::string& path);

    void setReporter(ProductLogReporter reporter);
    void setDisplayNameSource(std::function<std::string()> source);
    // One archive to one address with libcurl; true when the server took it whole. The address
    // comes from the server-address answer: only FTP (plain or over TLS) is spoken, so that no
    // other scheme (a local file, say) receives the archive. The user name and password go as
    // they are (a ":" in the name stays in the name).
    static bool uploadFile(const std::string& path, const std::string& address, const std::string& user,
                           const std::string& password);

private:
    UploadLogTool() = default;
    void run(const Callback& callback);
    void notify(double now, const std::string& logName, const std::string& downloadUrl, Callback callback);
    mutable std::mutex m_lock;
    std::vector<analytics::ServerAddresses> m_addresses;
    Callback m_callback;
    ProductLogReporter m_reporter;
    std::function<std::string()> m_displayName;
};
