// A module's own simple log (IWLog), such as "filemanager", "FileMP" or "ZMWB": the module's
// components bind it from their factory (the first binding allocates it) and the module
// releases it when it unloads or its last component goes, so that a framework started again
// binds a log of its own. Lines written while no log is set are dropped.
//
// Any thread may write: the log pointer is atomic and the log itself is thread-safe. Bind and
// Release take the object's lock, which calls nothing but the framework's log functions.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>

struct IComponentFactory;
struct IWLog;

class CModuleLog {
public:
    constexpr CModuleLog(const wchar_t* name, int32_t level, int32_t mode) : m_name(name), m_level(level), m_mode(mode) {}
    CModuleLog(const CModuleLog&) = delete;
    CModuleLog& operator=(const CModuleLog&) = delete;

    // Allocates the log from the factory unless one is bound; nothing for a null factory.
    void Bind(IComponentFactory* factory);
    // Releases the bound log; writing stops (unless a log set through Set is in place).
    void Release();
    // Sets the log lines go to (null: none) and returns the one set before; for tests that read
    // what a module writes. A log set this way is never released here.
    IWLog* Set(IWLog* log) { return m_log.exchange(log); }
    bool IsOpen() const { return m_log.load() != nullptr; }
    void PrintV(const char* format, va_list args);

private:
    const wchar_t* m_name;
    int32_t m_level;
    int32_t m_mode;
    std::mutex m_bindLock;
    IWLog* m_bound = nullptr;  // allocated by Bind, under m_bindLock
    std::atomic<IWLog*> m_log{nullptr};
};
