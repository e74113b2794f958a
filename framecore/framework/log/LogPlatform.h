// The operating-system functions the logging code goes through. Tests replace entries of
// g_linux_interface (for example the clock) before starting logging to drive dates.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace ZbMeeting {

struct CrossPlatformInterface {
    double (*TimeNow)();                                         // wall clock, seconds
    struct tm* (*LocalTime)(const time_t*, struct tm*);
    const char* (*BaseName)(const char* path);
    uint64_t (*GetTID)();
    int (*VFormat)(char*, size_t, const char*, va_list);
    int (*VFormatW)(wchar_t*, size_t, const wchar_t*, va_list);
    const char* (*GetModulePath)();                              // program folder, ends with '/'; from any thread
    int (*IsTerminalColored)();                                  // unused
    void (*GetDirsUnderDir)(const char* folder, std::vector<std::string>& out);
    void (*RemoveDir)(const char* folder);
    void (*Sleep)(uint32_t ms);
};

double CP_TimeNow();
const char* LinuxBaseName(const char* path);
uint64_t LinuxGetTID();
// The folder of the running program with a final '/' ("~/" when it cannot be read); the text
// is made once and stays valid for the life of the process.
const char* LinuxGetModulePath();
void LinuxGetDirsUnderDir(const char* folder, std::vector<std::string>& out);
void LinuxRemoveDir(const char* folder);
void LinuxSleep(uint32_t ms);

extern CrossPlatformInterface g_linux_interface;
// Read by every thread that logs, also while logging stops.
extern std::atomic<CrossPlatformInterface*> g_cp_interface;

// Points g_cp_interface at g_linux_interface and creates the writer factory once.
void InitCrossPlatformInterface();
// Destroys the writer factory and clears both pointers. Runs once the log manager has stopped,
// so no logger is being made meanwhile.
void UninitCrossPlatformInterface();

// The active table, or the Linux table when logging has not been started.
inline CrossPlatformInterface& CP() {
    CrossPlatformInterface* cp = g_cp_interface.load(std::memory_order_acquire);
    return cp ? *cp : g_linux_interface;
}

// Wide text as UTF-8 in out (cap bytes, NUL included); text that does not fit is cut at a
// whole character. Returns the bytes before the NUL.
size_t WideToUtf8(const wchar_t* in, char* out, size_t cap);

// Creates a folder readable only by the user; an existing folder is fine.
void CreateLogFolder(const std::string& path);

}  // namespace ZbMeeting
