#include "Classes/Utils/Report/UploadLogTool.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Utils/FTP/RMVFtpUpload.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/Utils/Report/ZbXmlCreate.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/MainLoop.h"
#include "platform/archive/ZipArchive.h"
#include "platform/crash/CrashDumpWriter.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FtpWriteStream.h"

namespace fs = std::filesystem;

namespace {

// Never destroyed: the report queue's thread may still use them while the process exits.
std::mutex& g_agentLock = *new std::mutex;
ReportCrashAgent& g_agent = *new ReportCrashAgent;
std::function<void(bool)>& g_finishedHook = *new std::function<void(bool)>;

ReportCrashAgent agent() {
    std::lock_guard<std::mutex> g(g_agentLock);
    if (!g_agent.lastCrashLog) g_agent = ReportCrashAgent::analyticsAgent();
    return g_agent;
}

// Regular files directly in folder, by name; links and anything else skipped.
std::vector<std::string> regularFilesIn(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (fs::is_regular_file(it->symlink_status(ec))) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "yyyy-MM-dd-HH-mm-ss-{dddddddd}.zip"
const std::regex& crashArchivePattern() {
    // Never destroyed: the report queue's thread may still match names while the process exits.
    static const std::regex* const re = new std::regex(R"(^(\d{4}-\d{2}-\d{2})-\d{2}-\d{2}-\d{2}-\{\d{8}\}\.zip$)");
    return *re;
}

// Renames, or on another file system copies and removes the source once the copy is whole.
bool moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    ec.clear();
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
    fs::remove(from, ec);
    return true;
}

struct PendingCrash {
    std::string day;
    std::string path;
};

// Sends the archives one after another on the main loop.
void sendCrashArchives(std::vector<PendingCrash> pending) {
    if (pending.empty()) return;
    const PendingCrash next = pending.front();
    pending.erase(pending.begin());
    const ZMDeployment deployment = ZMDeployment::main();
    std::string address = deployment.text("CrashReportFtpHost");
    if (!address.empty() && address.back() != '/') address += "/";
    address += "ios/crash/";
    RMVFtpUpload& ftp = RMVFtpUpload::sharedInstance();
    // The client runs one job at a time and its callbacks are shared: while another job (the
    // feedback screen's) runs, the archives wait for the next start.
    if (ftp.isSending()) return;
    ftp.setUserName(ZMCrashUpload::kCrashUserName);
    ftp.setUserPwd(deployment.text("CrashReportFtpPassword"));
    ftp.setFinishBlock([address, next, pending](bool) {
        // The folder may be there already: the file job follows whatever the result.
        RMVFtpUpload::sharedInstance().setFinishBlock([next, pending](bool stored) {
            debugPrint("finishCrash");
            const std::string name = fs::path(next.path).filename().string();
            if (stored) {
                std::error_code ec;
                fs::remove(next.path, ec);
                ReportCrashAgent a = agent();
                a.setLastCrashDownLink("ios/crash/" + next.day + "/" + name);
                a.postCrashInfoToAnalyze();
            }
            std::function<void(bool)> hook;
            {
                std::lock_guard<std::mutex> g(g_agentLock);
                hook = g_finishedHook;
            }
            if (hook) hook(stored);
            sendCrashArchives(pending);
        });
        RMVFtpUpload::sharedInstance().startSendFile(address + next.day + "/", next.path);
    });
    ftp.startCreateDir(address, next.day);
}

void runCrashUpload() {
    const fs::path documents = zmplatform::DocumentsDirectory();
    std::vector<PendingCrash> pending;
    // Archives an earlier start could not store.
    std::error_code ec;
    for (fs::directory_iterator it(documents, ec), end; !ec && it != end; it.increment(ec)) {
        std::smatch m;
        const std::string name = it->path().filename().string();
        if (fs::is_regular_file(it->symlink_status(ec)) && std::regex_match(name, m, crashArchivePattern())) {
            pending.push_back({m[1].str(), it->path().string()});
        }
    }
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.path < b.path; });

    const std::vector<std::string> files = ZMCrashUpload::crashDir();
    ReportCrashAgent a = agent();
    if (!files.empty()) {
        a.setCustomCrashInfo(ZMCrashUpload::kCrashName, "just do it", "just do it");
        const std::optional<std::string> last = a.lastCrashLog();
        auto& defaults = zmplatform::UserDefaults::standard();
        const zmplatform::Value saved = defaults.value(ZMCrashUpload::kSaveLastCrashKey);
        if (last && !(saved.type() == zmplatform::Value::Type::Text && saved.asText() == *last)) {
            a.setLastCrashDownLink(std::nullopt);
            const double now = zmplatform::WallClock::Now();
            const std::string day = ZbXmlCreate::formatTime(now, "%Y-%m-%d");
            ZbXmlCreate::createXml(std::nullopt, std::nullopt, false);
            ZbXmlCreate::createLogDoc();
            const std::string stamp = ZbXmlCreate::formatTime(now, "%Y-%m-%d-%H-%M-%S");
            defaults.set(ZMCrashUpload::kSaveLastUploadCrashTimeKey, zmplatform::Value(stamp));
            const std::string name = stamp + "-{" + GlobalMethods::randomNumberStringWithLength(8) + "}.zip";
            const fs::path archive = documents / name;
            const fs::path staging = ZbXmlCreate::stagingPath();
            std::vector<std::pair<fs::path, fs::path>> moved;
            for (const std::string& file : files) {
                const fs::path to = staging / fs::path(file).filename();
                if (moveFile(file, to)) moved.emplace_back(file, to);
            }
            const bool zipped = zmplatform::ZipArchive::zipFolder(staging.string(), archive.string());
            if (!zipped) {
                // The dumps go back where they were, for the next start.
                for (const auto& [from, to] : moved) moveFile(to, from);
            }
            fs::remove_all(staging, ec);
            defaults.set(ZMCrashUpload::kSaveLastCrashKey, zmplatform::Value(*last));
            if (zipped) pending.push_back({day, archive.string()});
        }
    }
    if (pending.empty()) return;
    zmplatform::MainLoop::PostToMain([pending] { sendCrashArchives(pending); });
}

// ---- libcurl transfer of the log upload ----

struct RemoteLength {
    long value = 0;
};

size_t readHeader(char* data, size_t size, size_t count, void* out) {
    const size_t n = size * count;
    static constexpr char kName[] = "Content-Length: ";
    const size_t nameLength = sizeof kName - 1;
    if (n > nameLength && std::strncmp(data, kName, nameLength) == 0) {
        const std::string digits(data + nameLength, n - nameLength);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(digits.c_str(), &end, 10);
        // Only a whole, sound number counts; anything else is ignored.
        if (errno == 0 && end != digits.c_str() && v >= 0 && std::strspn(end, "\r\n ") == std::strlen(end)) {
            static_cast<RemoteLength*>(out)->value = v;
        }
    }
    return n;
}

size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t readArchive(char* out, size_t size, size_t count, void* file) {
    FILE* f = static_cast<FILE*>(file);
    const size_t n = std::fread(out, size, count, f);
    if (std::ferror(f)) return CURL_READFUNC_ABORT;
    return n;
}

}  // namespace

ReportCrashAgent ReportCrashAgent::analyticsAgent() {
    ReportCrashAgent a;
    a.setCustomCrashInfo = [](const std::string& n, const std::string& r, const std::string& s) {
        analytics::QPLAgent::setCustomCrashInfo(n, r, s);
    };
    a.lastCrashLog = [] { return analytics::QPLAgent::lastCrashLog(); };
    a.setLastCrashDownLink = [](std::optional<std::string> link) {
        analytics::QPLAgent::setLastCrashDownLink(std::move(link));
    };
    a.postCrashInfoToAnalyze = [] { analytics::QPLAgent::postCrashInfoToAnalyze(); };
    a.lastUserName = [] { return analytics::QPLAgent::lastUserName(); };
    a.deviceId = [] { return analytics::QPLAgent::getQPLUDID(); };
    return a;
}

void ZMCrashUpload::crashUpload() { ZbXmlCreate::reportQueue().async(runCrashUpload); }

std::vector<std::string> ZMCrashUpload::crashDir() {
    return regularFilesIn(zmplatform::CrashDumpWriter::defaultDumpFolder());
}

void ZMCrashUpload::setAgent(ReportCrashAgent a) {
    std::lock_guard<std::mutex> g(g_agentLock);
    g_agent = std::move(a);
}

void ZMCrashUpload::setFinishedHook(std::function<void(bool)> hook) {
    std::lock_guard<std::mutex> g(g_agentLock);
    g_finishedHook = std::move(hook);
}

// ---- UploadLogTool ----

UploadLogTool& UploadLogTool::shared() {
    static UploadLogTool* tool = new UploadLogTool();  // lives for the process
    return *tool;
}

void UploadLogTool::setAddresses(std::vector<analytics::ServerAddresses> addresses) {
    std::lock_guard<std::mutex> g(m_lock);
    m_addresses = std::move(addresses);
}

std::vector<analytics::ServerAddresses> UploadLogTool::addresses() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_addresses;
}

void UploadLogTool::setReporter(ProductLogReporter reporter) {
    std::lock_guard<std::mutex> g(m_lock);
    m_reporter = std::move(reporter);
}

void UploadLogTool::setDisplayNameSource(std::function<std::string()> source) {
    std::lock_guard<std::mutex> g(m_lock);
    m_displayName = std::move(source);
}

void UploadLogTool::uploadLogWithCallback(Callback callback) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_callback = callback;
    }
    // Each upload answers its own caller, also when a second one is asked for before the first
    // has ended.
    ZbXmlCreate::reportQueue().async([this, callback = std::move(callback)] { run(callback); });
}

std::vector<std::string> UploadLogTool::crashDir() const {
    return regularFilesIn(fs::path(zmplatform::DocumentsDirectory()) / "CrashReporter");
}

std::optional<std::string> UploadLogTool::createReportZipWithDate(double now) {
    ZbXmlCreate::createXml(std::nullopt, std::nullopt, false);
    ZbXmlCreate::createLogDoc();
    agent().setLastCrashDownLink(std::nullopt);
    const fs::path staging = ZbXmlCreate::stagingPath();
    std::error_code ec;
    for (const std::string& file : crashDir()) fs::copy_file(file, staging / fs::path(file).filename(), ec);
    const std::string name = ZbXmlCreate::formatTime(now, "%Y-%m-%d-%H-%M-%S") + "-" +
                             GlobalMethods::randomNumberStringWithLength(13) + ".zip";
    const std::string path = zmplatform::DocumentsDirectory() + "/" + name;
    if (!zmplatform::ZipArchive::zipFolder(staging.string(), path)) return std::nullopt;
    return path;
}

bool UploadLogTool::uploadFile(const std::string& path, const std::string& address, const std::string& user,
                               const std::string& password) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "%s\n", std::strerror(errno));
        return false;
    }
    zmplatform::FtpWriteStream::initialiseLibcurl();
    CURL* curl = curl_easy_init();
    CURLcode rc = CURLE_FAILED_INIT;
    if (curl) {
        RemoteLength remote;
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &remote);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readArchive);
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_APPEND, 0L);
        rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) std::fprintf(stderr, "%s\n", curl_easy_strerror(rc));
        curl_easy_cleanup(curl);
    }
    std::fclose(file);
    return rc == CURLE_OK;
}

void UploadLogTool::run(const Callback& callback) {
    const double now = zmplatform::WallClock::Now();
    const std::optional<std::string> archive = createReportZipWithDate(now);
    if (archive) {
        const std::string name = fs::path(*archive).filename().string();
        const std::string remote = "client/report/" + ZbXmlCreate::formatTime(now, "%Y-%m-%d") + "/" + name;
        for (const analytics::ServerAddresses& target : addresses()) {
            if (!target.attrs) continue;
            auto accounts = target.attrs->find("accounts");
            if (accounts == target.attrs->end() || accounts->second.type() != zmplatform::Value::Type::Array ||
                accounts->second.asArray().empty() ||
                accounts->second.asArray().front().type() != zmplatform::Value::Type::Dict) {
                continue;
            }
            const auto& account = accounts->second.asArray().front().asDict();
            auto user = account.find("user_name");
            auto pwd = account.find("user_password");
            if (target.url.empty() || user == account.end() || pwd == account.end() ||
                user->second.type() != zmplatform::Value::Type::Text ||
                pwd->second.type() != zmplatform::Value::Type::Text) {
                continue;
            }
            if (uploadFile(*archive, target.url + "/" + remote, user->second.asText(), pwd->second.asText())) {
                // The local copy goes first, so that whoever the report's answer reaches finds
                // the upload finished.
                removeLocalReportZipFile(*archive);
                notify(now, name, remote, callback);
                return;
            }
        }
    }
    const std::string path = archive.value_or(std::string());
    zmplatform::MainLoop::PostToMain([this, path, callback] {
        removeLocalReportZipFile(path);
        if (callback) callback(false);
    });
}

void UploadLogTool::notifyServerWithDate(double now, const std::string& logName, const std::string& downloadUrl) {
    Callback callback;
    {
        std::lock_guard<std::mutex> g(m_lock);
        callback = m_callback;
    }
    notify(now, logName, downloadUrl, callback);
}

void UploadLogTool::notify(double now, const std::string& logName, const std::string& downloadUrl, Callback callback) {
    auto log = std::make_shared<tagProductLogParamObj>();
    ReportCrashAgent a = agent();
    log->logName = logName;
    // Nobody signed in: user 0, which the web client reports without an access token (with the
    // "no user" mark it would wait for a token that never comes, and the caller with it).
    const uint64_t user = ZMAppGlobalVariables::shareInstance().loginUserId();
    log->userId = user == UINT64_MAX ? 0 : static_cast<int64_t>(user);
    log->productName = "iOS";
    log->createTime = ZbXmlCreate::formatTime(now, "%Y/%m/%d %H:%M:%S");
    log->downloadUrl = downloadUrl;
    log->logType = 1;
    RoomInfoObj room;
    if (ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room)) log->roomId = static_cast<int64_t>(room.dwRoomID);
    log->userName = a.lastUserName();
    std::function<std::string()> displayName;
    ProductLogReporter reporter;
    {
        std::lock_guard<std::mutex> g(m_lock);
        displayName = m_displayName;
        reporter = m_reporter;
    }
    log->displayName = displayName ? displayName() : std::string();
    log->productVersion = GlobalMethods::productVersion();
    log->devId = a.deviceId();
    auto done = [callback = std::move(callback)](bool ok) {
        if (callback) callback(ok);
    };
    if (!reporter) {
        reporter = [](std::shared_ptr<tagProductLogParamObj> l, std::function<void(bool)> d) {
            MeetingFrontManager::instance().reportProductLog(
                l.get(), [l, d](uint32_t, std::shared_ptr<tagRespondInfoObj> r) { d(r && r->nCode == 1); });
        };
    }
    reporter(log, done);
}

void UploadLogTool::removeLocalReportZipFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
    fs::remove_all(ZbXmlCreate::stagingPath(), ec);
}
