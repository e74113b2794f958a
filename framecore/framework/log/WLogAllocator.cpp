#include "framecore/framework/log/WLogAllocator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <cwchar>
#include <vector>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WDirectory.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/LogPlatform.h"
#include "framecore/framework/log/ModuleLog.h"

namespace {

constexpr size_t kTextChars = 4094;

std::string Narrow(const std::wstring& w, size_t cap) {
    std::string out(cap + 1, '\0');
    out.resize(ZbMeeting::WideToUtf8(w.c_str(), out.data(), cap + 1));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// WLogger

WLogger::WLogger(WLogAllocator* allocator, const wchar_t* name, int32_t level, int32_t mode, bool flag,
                 const std::wstring& logPath, uint32_t fileLimit)
    : CFrameUnknown("WLogger", nullptr, nullptr),
      m_flag(flag),
      m_mode(mode),
      m_level(level),
      m_name(name ? name : L""),
      m_allocator(allocator),
      m_fileLimit(fileLimit),
      m_logPath(logPath) {
    m_prefix = Narrow(m_name, 256) + "  :  ";
    SetLevel(level);
    SetMode(mode);
}

WLogger::~WLogger() {
    WBASELIB::WAutoLock guard(&m_printLock);
    CloseFile();
}

uint32_t WLogger::NonDelegatingRelease() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_cRef > 0) --m_cRef;
    return m_cRef ? m_cRef : 1;
}

HRESULT WLogger::SetLevel(int32_t level) {
    m_level = level;
    return S_OK;
}

HRESULT WLogger::SetMode(int32_t mode) {
    WBASELIB::WAutoLock guard(&m_printLock);
    m_mode = mode;
    m_modeBit0 = (mode & WLOG_MODE_RESERVED) != 0;
    if (mode & WLOG_MODE_FILE) {
        m_fileOutput = true;
        OpenFile();
    } else {
        CloseFile();
        m_fileOutput = false;
    }
    m_stdOutput = (mode & WLOG_MODE_STDOUT) != 0;
    return S_OK;
}

std::string WLogger::CurrentPath() {
    WBASELIB::WAutoLock guard(&m_printLock);
    return m_path;
}

void WLogger::CloseFile() {
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_path.clear();
    m_bytesInFile = 0;
}

void WLogger::OpenFile() {
    if (m_file) return;
    std::string folder = m_allocator ? m_allocator->LogFolder() : std::string(WBASELIB::GetModulePath()) + "log/";
    ZbMeeting::CreateLogFolder(folder);
    const time_t now = static_cast<time_t>(ZbMeeting::CP().TimeNow());
    struct tm lt{};
    ZbMeeting::CP().LocalTime(&now, &lt);
    char part[64];
    std::snprintf(part, sizeof(part), "%04d-%02d-%02d%s", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, "/");
    std::string path = folder + part;
    ZbMeeting::CreateLogFolder(path);
    path += Narrow(m_name, 256);
    std::snprintf(part, sizeof(part), "-%02d-%02d-%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    path += part;
    path += ".log";

    m_fileOutput = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    m_file = fd >= 0 ? fdopen(fd, "a+") : nullptr;
    if (m_file == nullptr) {
        if (fd >= 0) ::close(fd);
        FWLOG(ZbMeeting::ZBLOG_TRACE, "Failed to fopen %s.\n", path.c_str());
        m_fileOutput = false;
        return;
    }
    m_path = path;
}

void WLogger::Output(const char* piece, size_t length) {
    // The console copy goes to standard error: a program's standard output stays its own.
    if (m_stdOutput) std::fwrite(piece, 1, length, stderr);
    if (!m_fileOutput || m_file == nullptr) return;
    if (m_bytesInFile >= m_fileLimit) {
        CloseFile();
        OpenFile();
        if (!m_fileOutput || m_file == nullptr) return;
    }
    const size_t n = std::fwrite(piece, 1, length, m_file);
    std::fflush(m_file);
    m_bytesInFile += static_cast<uint32_t>(n);
}

void WLogger::PrintText(const char* text) {
    // Under m_printLock.
    const int64_t now = static_cast<int64_t>(ZbMeeting::CP().TimeNow());
    if (now != m_lastTitleSecond) {
        time_t tNow = static_cast<time_t>(now);
        if (m_lastTitleSecond != 0 && m_fileOutput) {
            time_t tLast = static_cast<time_t>(m_lastTitleSecond);
            struct tm a{}, b{};
            ZbMeeting::CP().LocalTime(&tNow, &a);
            ZbMeeting::CP().LocalTime(&tLast, &b);
            if (a.tm_mday != b.tm_mday) {
                CloseFile();
                OpenFile();
            }
        }
        m_lastTitleSecond = now;
        struct tm lt{};
        ZbMeeting::CP().LocalTime(&tNow, &lt);
        char title[64] = {0};
        if (asctime_r(&lt, title) == nullptr) title[0] = '\0';
        title[24] = '\0';
        std::strcat(title, "\r\n");
        Output(title, std::strlen(title));
    }
    Output(m_prefix.data(), m_prefix.size());
    Output(text, std::strlen(text));
}

// A final "\n" of the n characters in out becomes "\r\n" (out holds n + 2 bytes or more).
static void EndWithCrLf(char* out, size_t n) {
    if (n >= 1 && out[n - 1] == '\n') {
        out[n - 1] = '\r';
        out[n] = '\n';
        out[n + 1] = '\0';
    }
}

// Narrow text formatted into `out` (kTextChars + 2 bytes), a final "\n" turned into "\r\n".
static void FormatA(char* out, const char* format, va_list args) {
    std::vsnprintf(out, kTextChars, format, args);
    EndWithCrLf(out, std::strlen(out));
}

static void FormatW(char* out, const wchar_t* format, va_list args) {
    std::vector<wchar_t> wide(kTextChars + 1, L'\0');
    std::vswprintf(wide.data(), kTextChars, format, args);
    wide[kTextChars] = L'\0';
    EndWithCrLf(out, ZbMeeting::WideToUtf8(wide.data(), out, kTextChars));
}

HRESULT WLogger::PrintA2(int32_t level, const char* format, va_list args) {
    if (m_level < level) return E_FAIL;
    return RealPrintA2(format, args);
}

HRESULT WLogger::PrintW2(int32_t level, const wchar_t* format, va_list args) {
    if (m_level < level) return E_FAIL;
    return RealPrintW2(format, args);
}

HRESULT WLogger::RealPrintA2(const char* format, va_list args) {
    if (format == nullptr) return E_POINTER;
    char text[kTextChars + 2];
    FormatA(text, format, args);
    WBASELIB::WAutoLock guard(&m_printLock);
    PrintText(text);
    return S_OK;
}

HRESULT WLogger::RealPrintW2(const wchar_t* format, va_list args) {
    if (format == nullptr) return E_POINTER;
    char text[kTextChars + 2];
    FormatW(text, format, args);
    WBASELIB::WAutoLock guard(&m_printLock);
    PrintText(text);
    return S_OK;
}

HRESULT WLogger::PrintA(int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = PrintA2(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintW(int32_t level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = PrintW2(level, format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::RealPrintA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = RealPrintA2(format, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::RealPrintW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = RealPrintW2(format, args);
    va_end(args);
    return hr;
}

// ---------------------------------------------------------------------------------------------
// WLogAllocator

WLogAllocator::WLogAllocator(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("LogAllocator", outer, factory) {}

WLogAllocator::~WLogAllocator() {
    ReleaseAllocator();
    std::map<std::wstring, WLogger*> logs;
    {
        WBASELIB::WAutoLock guard(&m_allocLock);
        logs.swap(m_logs);
    }
    // The modules' own logs forget theirs before they are freed.
    CModuleLog::ForgetAll();
    // Outside the allocator's lock: a log takes its own lock, then the allocator's (LogFolder).
    for (auto& kv : logs) delete kv.second;
}

HRESULT WLogAllocator::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IWLogAllocator) return GetComponentInterface(static_cast<IWLogAllocator*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void WLogAllocator::InitAllocator(bool serverRun) {
    m_serverRun = serverRun;
    m_saveDays.store(serverRun ? 30 : 7);
    m_stop.store(false);
    StartThread(false, nullptr);
}

void WLogAllocator::SetLogPath(const wchar_t* path) {
    if (path == nullptr) return;
    WBASELIB::WAutoLock guard(&m_allocLock);
    m_logPath = path;
}

void WLogAllocator::ReleaseAllocator() {
    if (IsStarted()) {
        m_stop.store(true);
        StopThread();
    }
}

std::string WLogAllocator::LogFolder() {
    std::wstring path;
    {
        WBASELIB::WAutoLock guard(&m_allocLock);
        path = m_logPath;
    }
    // Without a log path: the application's documents folder (ends with '/').
    std::string folder = path.empty() ? std::string(WBASELIB::GetModulePath()) : Narrow(path, 256) + "/";
    return folder + "log/";
}

HRESULT WLogAllocator::Alloc(const wchar_t* name, int32_t level, int32_t mode, IWLog** out) {
    return Alloc2(name, level, mode, !m_serverRun, out);
}

HRESULT WLogAllocator::Alloc2(const wchar_t* name, int32_t level, int32_t mode, bool flag, IWLog** out) {
    if (name == nullptr || out == nullptr) return E_POINTER;
    std::wstring path;
    {
        WBASELIB::WAutoLock guard(&m_allocLock);
        path = m_logPath;
        auto it = m_logs.find(name);
        if (it != m_logs.end()) return GetComponentInterface(static_cast<IWLog*>(it->second), reinterpret_cast<void**>(out));
    }
    WLogger* log = new WLogger(this, name, level, mode, flag, path);
    WBASELIB::WAutoLock guard(&m_allocLock);
    auto [it, inserted] = m_logs.emplace(name, log);
    if (!inserted) delete log;   // another thread made it meanwhile
    return GetComponentInterface(static_cast<IWLog*>(it->second), reinterpret_cast<void**>(out));
}

HRESULT WLogAllocator::SetLogSaveDays(int32_t days) {
    if (days >= 1 && days <= 90) m_saveDays.store(days);
    return S_OK;
}

void WLogAllocator::CheckLogSaveDays() {
    const int32_t saveDays = m_saveDays.load();
    FWLOG(ZbMeeting::ZBLOG_TRACE, "CheckLogSaveDays,LogSaveDays = %d.\n", saveDays);
    const std::string folder = LogFolder();
    std::vector<std::string> names;
    ZbMeeting::CP().GetDirsUnderDir(folder.c_str(), names);
    const int64_t now = static_cast<int64_t>(ZbMeeting::CP().TimeNow());
    for (const std::string& name : names) {
        int y = 0, m = 0, d = 0;
        if (std::sscanf(name.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) continue;
        const std::string path = folder + name;
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const int64_t age = (now - static_cast<int64_t>(st.st_mtime)) / 86400;
        FWLOG(ZbMeeting::ZBLOG_TRACE, "Directory %s diffdays = %d.\n", path.c_str(), static_cast<int>(age));
        if (age >= saveDays) {
            ZbMeeting::CP().RemoveDir(path.c_str());
            FWLOG(ZbMeeting::ZBLOG_TRACE, "Remove log directory: %s.\n", path.c_str());
        }
    }
}

uint32_t WLogAllocator::ThreadProcEx() {
    while (!m_stop.load()) {
        CheckLogSaveDays();
        WBASE_MSG msg{};
        if (WaitForThreadMsg(3600000, &msg) == 0) break;
    }
    return 0;
}
