#include "framecore/framework/log/LogWriters.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "framecore/framework/log/LogPlatform.h"

namespace ZbMeeting {

namespace {
std::atomic<LogWriterFactory*> s_factoryInstance{nullptr};

int64_t DateKey(const struct tm& t) {
    return static_cast<int64_t>(t.tm_year) * 10000 + t.tm_mon * 100 + t.tm_mday;
}
}  // namespace

void XorLogText(char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(data[i] ^ kLogXorKey);
}

CPFileLogWriter::CPFileLogWriter(const LoggerParam& param, uint32_t maxFileBytes)
    : m_param(param), m_maxFileBytes(maxFileBytes) {
    m_param.szLogPath[sizeof(m_param.szLogPath) - 1] = '\0';
    m_param.szName[sizeof(m_param.szName) - 1] = '\0';
}

void CPFileLogWriter::CheckFileTime() {
    CrossPlatformInterface& cp = CP();
    const int64_t now = static_cast<int64_t>(cp.TimeNow());
    if (now == m_lastSecond) return;
    time_t t = static_cast<time_t>(now);
    struct tm lt{};
    cp.LocalTime(&t, &lt);
    const int64_t key = DateKey(lt);
    if (key != m_dateKey) {
        CloseFile();
        OpenFile();
    }
    // A failed open leaves both unchanged so that the next line tries again.
    if (IsOpen()) {
        m_lastSecond = now;
        m_dateKey = key;
    }
}

void CPFileLogWriter::CheckFileSize() {
    if (m_bytesInFile >= m_maxFileBytes) {
        CloseFile();
        OpenFile();
    }
}

void CPFileLogWriter::AppendLog(const char* text, uint32_t length, LogLevel) {
    if (text == nullptr) return;
    CheckFileTime();
    if (!IsOpen()) return;
    CheckFileSize();
    if (!IsOpen()) return;
    if (m_param.bXorText) {
        char masked[kLogLineBytes];
        const uint32_t n = length < kLogLineBytes ? length : kLogLineBytes;
        std::memcpy(masked, text, n);
        XorLogText(masked, n);
        m_bytesInFile += WriteFile(masked, n);
    } else {
        m_bytesInFile += WriteFile(text, length);
    }
}

LinuxFileLogWriter::LinuxFileLogWriter(const LoggerParam& param, uint32_t maxFileBytes)
    : CPFileLogWriter(param, maxFileBytes) {}

LinuxFileLogWriter::~LinuxFileLogWriter() { CloseFile(); }

void LinuxFileLogWriter::OpenFile() {
    if (m_file != nullptr) return;
    CrossPlatformInterface& cp = CP();
    std::string path = m_param.szLogPath[0] ? m_param.szLogPath : cp.GetModulePath();
    if (path.size() > 255) path.resize(255);
    path += "log/";
    CreateLogFolder(path);

    time_t t = static_cast<time_t>(cp.TimeNow());
    struct tm lt{};
    cp.LocalTime(&t, &lt);
    char part[300];
    std::snprintf(part, sizeof(part), "%04d-%02d-%02d%s", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, "/");
    path += part;
    CreateLogFolder(path);

    char host[257] = {0};
    if (gethostname(host, 256) != 0) host[0] = '\0';
    host[256] = '\0';
    path += m_param.szName;
    path += "-";
    path += host;
    std::snprintf(part, sizeof(part), "-%02d-%02d-%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    path += part;
    path += ".log";

    CloseFile();
    // Created readable by the user alone, appended to when it exists.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    m_file = fdopen(fd, "a+");
    if (m_file == nullptr) {
        ::close(fd);
        return;
    }
    m_path = path;
    m_bytesInFile = 0;
}

void LinuxFileLogWriter::CloseFile() {
    if (m_file == nullptr) return;
    std::fflush(m_file);
    std::fclose(m_file);
    m_file = nullptr;
    m_path.clear();
    m_bytesInFile = 0;
}

uint32_t LinuxFileLogWriter::WriteFile(const char* data, uint32_t length) {
    if (m_file == nullptr) return 0;
    size_t n = std::fwrite(data, 1, length, m_file);
    std::fflush(m_file);   // lines survive a crash of the process
    return static_cast<uint32_t>(n);
}

LinuxConsoleLogWriter::LinuxConsoleLogWriter() : m_colour(::isatty(STDERR_FILENO) == 1) {}

void LinuxConsoleLogWriter::AppendLog(const char* text, uint32_t length, LogLevel level) {
    if (text == nullptr) return;
    if (level < ZBLOG_WARNING || !m_colour) {
        std::fwrite(text, 1, length, stderr);
        return;
    }
    const char* colour = level == ZBLOG_WARNING ? "3" : "1";
    std::fprintf(stderr, "\x1b[0;3%sm", colour);
    std::fwrite(text, 1, length, stderr);
    std::fwrite("\x1b[m", 1, 3, stderr);
}

LogWriterFactory::LogWriterFactory() {
    LogWriterFactory* none = nullptr;
    s_factoryInstance.compare_exchange_strong(none, this);
}

LogWriterFactory::~LogWriterFactory() {
    LogWriterFactory* self = this;
    s_factoryInstance.compare_exchange_strong(self, nullptr);
}

LogWriterFactory* LogWriterFactory::GetInstance() { return s_factoryInstance.load(); }

ILogWriter* LogWriterFactory::CreateLogWriter(int32_t modeBit, const LoggerParam& param) {
    LogWriterFactory* f = GetInstance();
    if (f == nullptr) return nullptr;
    switch (modeBit) {
        case ZBLOG_MODE_FILE: return f->CreateFileLogWriter(param);
        case ZBLOG_MODE_CONSOLE: return f->CreateConsoleLogWriter(param);
        case ZBLOG_MODE_DEBUG: return f->CreateDebugeLogWriter(param);
        default: return nullptr;
    }
}

}  // namespace ZbMeeting
