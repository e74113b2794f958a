#include "platform/logging/LogSinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/Console.h"
#include "platform/storage/AtomicFile.h"

namespace zmplatform {

// ---- LogFileManager

namespace {

constexpr size_t kStampLength = 24;  // "yyyy-MM-dd--HH-mm-ss-SSS"

// The creation time in a stamp, or a negative value when the text is no stamp.
double ParseStamp(const std::string& stamp) {
    if (stamp.size() != kStampLength) return -1;
    int y, mo, d, h, mi, s, ms;
    char tail;
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2d--%2d-%2d-%2d-%3d%c", &y, &mo, &d, &h, &mi, &s, &ms, &tail) != 7)
        return -1;
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<double>(timegm(&t)) + ms / 1000.0;
}

}  // namespace

LogFileManager::LogFileManager(std::string folder, std::string prefix, uint32_t maximumNumberOfLogFiles)
    : m_folder(std::move(folder)), m_prefix(std::move(prefix)), m_maxFiles(std::max<uint32_t>(1, maximumNumberOfLogFiles)) {
    // The prefix is part of a file name: no folder separators in it.
    std::replace(m_prefix.begin(), m_prefix.end(), '/', '_');
    if (m_prefix.empty()) m_prefix = "log";
}

std::string LogFileManager::fileStamp(double t) {
    double whole = std::floor(t);
    int ms = static_cast<int>(std::lround((t - whole) * 1000.0));
    if (ms >= 1000) {
        whole += 1;
        ms -= 1000;
    }
    time_t seconds = static_cast<time_t>(whole);
    struct tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d--%02d-%02d-%02d-%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return text;
}

std::vector<LogFileManager::LogFile> LogFileManager::sortedLogFiles() const {
    std::vector<LogFile> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(m_folder, ec);
    if (ec) return files;
    const std::string head = m_prefix + " ";
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.size() < head.size() + kStampLength + 4 || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - 4, 4, ".log") != 0)
            continue;
        std::error_code typeEc;
        if (!entry.is_regular_file(typeEc)) continue;
        std::string rest = name.substr(head.size(), name.size() - head.size() - 4);
        LogFile f;
        f.created = ParseStamp(rest.substr(0, kStampLength));
        if (f.created < 0) continue;
        if (rest.size() > kStampLength) {
            // " <attempt>"
            std::string n = rest.substr(kStampLength);
            if (n.size() < 2 || n[0] != ' ' || n.find_first_not_of("0123456789", 1) != std::string::npos || n.size() > 10)
                continue;
            f.attempt = static_cast<uint32_t>(std::stoul(n.substr(1)));
        }
        f.path = entry.path().string();
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.created != b.created) return a.created < b.created;
        return a.attempt < b.attempt;
    });
    return files;
}

std::string LogFileManager::createNewLogFile(double now) {
    std::string stamp = fileStamp(now);
    std::string path;
    for (uint32_t attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = m_folder + "/" + m_prefix + " " + stamp +
                                (attempt ? " " + std::to_string(attempt) : std::string()) + ".log";
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ENOENT) {
            // The folder was removed (a user clearing the logs): made again.
            std::error_code ec;
            std::filesystem::create_directories(m_folder, ec);
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (fd >= 0) {
            ::close(fd);
            path = candidate;
            break;
        }
        if (errno != EEXIST) return std::string();
    }
    if (path.empty()) return path;
    std::vector<LogFile> files = sortedLogFiles();
    // Files stamped after now were written while the clock was ahead, so before now: they are
    // the oldest, whatever their names say (else each roll would remove the file just filled).
    std::stable_partition(files.begin(), files.end(), [&](const LogFile& f) { return f.created > now; });
    size_t excess = files.size() > m_maxFiles ? files.size() - m_maxFiles : 0;
    for (const LogFile& f : files) {
        if (excess == 0) break;
        if (f.path == path) continue;
        std::error_code ec;
        std::filesystem::remove(f.path, ec);
        --excess;
    }
    return path;
}

// ---- RollingFileSink

RollingFileSink::RollingFileSink(std::shared_ptr<LogFileManager> manager, uint64_t maximumFileSize,
                                 double rollingFrequency)
    : m_manager(std::move(manager)), m_maxSize(maximumFileSize), m_frequency(rollingFrequency) {}

RollingFileSink::~RollingFileSink() {
    writePending();
    closeCurrent();
}

void RollingFileSink::closeCurrent() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool RollingFileSink::openCurrent(double now) {
    std::string path;
    if (m_path.empty()) {
        // The first line of this sink carries on the newest file when it is small and young enough.
        std::vector<LogFileManager::LogFile> files = m_manager->sortedLogFiles();
        if (!files.empty()) {
            const LogFileManager::LogFile& newest = files.back();
            std::error_code ec;
            uint64_t size = std::filesystem::file_size(newest.path, ec);
            double age = now - newest.created;
            if (!ec && size < m_maxSize && age >= 0 && age < m_frequency) {
                path = newest.path;
                m_size = size;
                m_created = newest.created;
            }
        }
    }
    if (path.empty()) {
        path = m_manager->createNewLogFile(now);
        m_size = 0;
        m_created = now;
        if (path.empty()) return false;
    }
    // No O_CREAT: a file removed meanwhile is made again by the manager, with its name and mode.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) return false;
    m_path = path;
    return true;
}

void RollingFileSink::write(const LogMessage& message, const std::string& line) {
    // Ages are measured on the lines' own times: where the writer happens to be makes no file.
    const double now = message.timestamp;
    if (m_fd >= 0 && (m_size >= m_maxSize || now - m_created >= m_frequency)) {
        writePending();
        closeCurrent();
    }
    if (m_fd < 0 && !openCurrent(now)) {
        if (!m_reportedFailure) {
            m_reportedFailure = true;
            ConsoleWrite("Log files cannot be written in " + m_manager->folder() + ": " + std::strerror(errno));
        }
        return;
    }
    m_reportedFailure = false;
    const size_t before = m_pending.size();
    m_pending += line;
    if (line.empty() || line.back() != '\n') m_pending += '\n';
    m_size += m_pending.size() - before;
    m_lastTime = now;
    if (m_pending.size() >= kPendingBytes) writePending();
}

void RollingFileSink::writePending() {
    if (m_pending.empty() || m_fd < 0) return;
    // A file removed under the sink (logs cleared by hand) would swallow every line until the
    // next roll: the lines go to a new one.
    struct stat st{};
    if (::fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
        closeCurrent();
        m_path.clear();
        if (!openCurrent(m_lastTime)) {
            m_pending.clear();
            return;
        }
        m_size += m_pending.size();
    } else {
        // Another process of the app may write the same file: the file's size is what counts.
        m_size = static_cast<uint64_t>(st.st_size) + m_pending.size();
    }
    WriteWholeDescriptor(m_fd, m_pending);
    m_pending.clear();
}

void RollingFileSink::flushLocked() { writePending(); }

// ---- ConsoleLogSink

std::shared_ptr<ConsoleLogSink> ConsoleLogSink::shared() {
    static auto* sink = new std::shared_ptr<ConsoleLogSink>(std::make_shared<ConsoleLogSink>());
    return *sink;
}

void ConsoleLogSink::write(const LogMessage&, const std::string& line) { ConsoleWrite(line); }

// ---- SyslogSink

namespace {

std::mutex& SyslogWriterMutex() {
    static auto* m = new std::mutex();
    return *m;
}

SyslogSink::Writer& SyslogWriterSlot() {
    static auto* w = new SyslogSink::Writer();
    return *w;
}

}  // namespace

std::shared_ptr<SyslogSink> SyslogSink::shared() {
    static auto* sink = new std::shared_ptr<SyslogSink>(std::make_shared<SyslogSink>());
    return *sink;
}

void SyslogSink::setWriter(Writer writer) {
    std::lock_guard<std::mutex> lock(SyslogWriterMutex());
    SyslogWriterSlot() = std::move(writer);
}

void SyslogSink::write(const LogMessage& message, const std::string& line) {
    int priority = LOG_DEBUG;
    switch (message.flag) {
    case kLogFlagError: priority = LOG_ERR; break;
    case kLogFlagWarning: priority = LOG_WARNING; break;
    case kLogFlagInfo: priority = LOG_INFO; break;
    default: break;
    }
    std::string text(CutUTF8(line, kMaximumLineBytes));
    Writer writer;
    {
        std::lock_guard<std::mutex> lock(SyslogWriterMutex());
        writer = SyslogWriterSlot();
    }
    if (writer)
        writer(priority, text);
    else
        ::syslog(LOG_USER | priority, "%s", text.c_str());
}

}  // namespace zmplatform
