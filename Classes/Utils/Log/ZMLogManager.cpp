#include "Classes/Utils/Log/ZMLogManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Classes/Utils/Log/ZMLogFormatter.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/logging/LogSinks.h"

using zmplatform::Logger;

namespace {

std::mutex& LogSetLevelMutex() {
    static auto* m = new std::mutex();
    return *m;
}

bool IsLogFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool LogPathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool LogNameHasParentStep(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// The bundle identifier the log files are named by; the process's name without one.
std::string LogFilePrefix() {
    std::string id = zmplatform::Bundle::main().infoDictionary()["CFBundleIdentifier"].asText();
    if (id.empty()) id = program_invocation_short_name ? program_invocation_short_name : "";
    return id;
}

std::shared_ptr<zmplatform::LogSink> MakeLogFileSink() {
    std::string folder = ZMLogManager::createLogDir("/log", 1);
    if (folder.empty()) return nullptr;
    auto manager = std::make_shared<zmplatform::LogFileManager>(folder, LogFilePrefix(),
                                                                ZMLogManager::kMaximumNumberOfLogFiles);
    auto sink = std::make_shared<zmplatform::RollingFileSink>(std::move(manager));
    sink->setFormatter(std::make_shared<ZMLogFormatter>());
    return sink;
}

std::shared_ptr<zmplatform::LogSink> MakeSystemLogSink() {
    auto sink = zmplatform::SyslogSink::shared();
    sink->setFormatter(std::make_shared<ZMLogFormatter>());
    return sink;
}

}  // namespace

void ZMLogManager::setLevel(uint32_t level) {
    std::vector<Logger::SinkEntry> sinks;
    std::lock_guard<std::mutex> lock(LogSetLevelMutex());
    if (auto file = MakeLogFileSink()) sinks.push_back({std::move(file), level});
    sinks.push_back({MakeSystemLogSink(), level});
    // The sinks first, then the level: a line let through by the new level is never queued
    // ahead of the sinks that take it.
    Logger::shared().replaceAllSinks(std::move(sinks));
    s_level.store(level, std::memory_order_relaxed);
}

void ZMLogManager::addFileLoggerWithLevel(uint32_t level) {
    if (auto file = MakeLogFileSink()) Logger::shared().addSink(std::move(file), level);
}

void ZMLogManager::addASLLoggerWithLevel(uint32_t level) { Logger::shared().addSink(MakeSystemLogSink(), level); }

void ZMLogManager::addTTYLoggerWithLevel(uint32_t level) {
    auto sink = zmplatform::ConsoleLogSink::shared();
    sink->setFormatter(std::make_shared<ZMLogFormatter>());
    Logger::shared().addSink(std::move(sink), level);
}

std::string ZMLogManager::createLogDir(const char* name, uint32_t logType) {
    std::string folderName = name && *name ? name : "/log";
    // A log folder stays inside the documents folder.
    if (LogNameHasParentStep(folderName)) return std::string();
    const char* sub = logType == 1 ? nullptr : logType == 0 ? "/NSLog" : "";
    if (sub && !*sub) return std::string();
    std::string documents = zmplatform::DocumentsDirectory();
    if (documents.empty()) return std::string();
    std::string base = documents + folderName;
    if (!LogPathExists(base)) zmplatform::CreateDirectories(base);
    if (!IsLogFolder(base)) return std::string();
    std::string path = base + (sub ? std::string(sub) : std::string("/") + kFileLogFolder);
    if (!LogPathExists(path)) zmplatform::CreateDirectories(path);
    return IsLogFolder(path) ? path : base;
}

void ZMLogManager::log(uint32_t flag, const char* file, const char* function, uint32_t line, const char* format, ...) {
    if (!format) return;
    // One pass for the usual short line; a second one for a longer text, at its full length.
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof(small), format, args);
    std::string text;
    if (length > 0 && static_cast<size_t>(length) < sizeof(small)) {
        text.assign(small, static_cast<size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    va_end(args);
    Logger::shared().log(zmplatform::LogMessage::capture(flag, std::move(text), file, function, line));
}

void redirectToDocu() {
    double now = zmplatform::WallClock::Now();
    time_t seconds = static_cast<time_t>(now);
    struct tm local{};
    localtime_r(&seconds, &local);
    char day[32], stamp[48];
    std::strftime(day, sizeof(day), "%Y-%m-%d", &local);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H-%M-%S", &local);
    std::string path = zmplatform::DocumentsDirectory() + "/log/" + day + "/LocalLog-" + stamp + ".log";
    // Owner-only, as the log files: these lines carry names, rooms and server addresses.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::fflush(stderr);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}
