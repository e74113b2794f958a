#include "framecore/framework/log/LogPlatform.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/log/LogWriters.h"

namespace ZbMeeting {

double CP_TimeNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 0.000001;
}

const char* LinuxBaseName(const char* path) {
    if (path == nullptr) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

uint64_t LinuxGetTID() { return static_cast<uint64_t>(pthread_self()); }

const char* LinuxGetModulePath() {
    // The program does not move while it runs: read once, by whichever thread asks first.
    static const std::string s_path = [] {
        char link[1024];
        ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
        if (n <= 0) return std::string("~/");
        link[n] = '\0';
        char* slash = std::strrchr(link, '/');
        if (slash) slash[1] = '\0';
        return std::string(link);
    }();
    return s_path.c_str();
}

void LinuxGetDirsUnderDir(const char* folder, std::vector<std::string>& out) {
    out.clear();
    if (folder == nullptr) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // symlink_status: a link to a folder is not a folder of ours.
        if (it->symlink_status(ec).type() == std::filesystem::file_type::directory)
            out.push_back(it->path().filename().string());
    }
}

void LinuxRemoveDir(const char* folder) {
    if (folder == nullptr || *folder == '\0') return;
    // Links inside the tree are removed, never followed.
    WBASELIB::WRemoveDirectoryEx(folder);
}

void LinuxSleep(uint32_t ms) { WBASELIB::Sleep(ms); }

static int ProbeColor() { return 0; }

static int FormatNarrow(char* out, size_t n, const char* fmt, va_list args) { return std::vsnprintf(out, n, fmt, args); }
static int FormatWide(wchar_t* out, size_t n, const wchar_t* fmt, va_list args) { return std::vswprintf(out, n, fmt, args); }

CrossPlatformInterface g_linux_interface = {
    &CP_TimeNow,   &localtime_r,  &LinuxBaseName,        &LinuxGetTID,
    &FormatNarrow, &FormatWide,   &LinuxGetModulePath,   &ProbeColor,
    &LinuxGetDirsUnderDir, &LinuxRemoveDir, &LinuxSleep,
};

std::atomic<CrossPlatformInterface*> g_cp_interface{nullptr};
LogWriterFactory* g_log_writer_factory = nullptr;

void InitCrossPlatformInterface() {
    g_cp_interface.store(&g_linux_interface, std::memory_order_release);
    if (g_log_writer_factory == nullptr) g_log_writer_factory = new LinuxLogWriterFactory();
}

void UninitCrossPlatformInterface() {
    delete g_log_writer_factory;
    g_log_writer_factory = nullptr;
    g_cp_interface.store(nullptr, std::memory_order_release);
}

size_t WideToUtf8(const wchar_t* in, char* out, size_t cap) {
    if (out == nullptr || cap == 0) return 0;
    out[0] = '\0';
    if (in == nullptr || *in == L'\0') return 0;
    // On overflow the conversion stops at a whole character and the prefix stays terminated.
    WBASELIB::ConvertUnicodeToUtf8(in, out, static_cast<int>(cap));
    out[cap - 1] = '\0';
    return std::strlen(out);
}

void CreateLogFolder(const std::string& path) {
    // Log files may hold user and meeting details: the folders are the user's alone.
    if (mkdir(path.c_str(), 0700) != 0) {
        // An existing folder is fine.
    }
}

}  // namespace ZbMeeting
