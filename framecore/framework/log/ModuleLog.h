// A module's own simple log (IWLog), such as "filemanager", "FileMP" or "ZMWB": the module's
// components bind it from their factory (the first binding allocates it) and the module
// releases it when it unloads or its last component goes, so that a framework started again
// binds a log of its own. Lines written while no log is set are dropped.
//
// A log allocator that ends frees every log it handed out, also one a module still holds (its
// objects may outlive their module's unload check, which passes only while no framework object
// lives anywhere): the allocator then calls ForgetAll, after which no module log writes through
// or releases what it bound, and the next Bind allocates afresh. So a framework started again in
// the same process (as the app's tests do) never writes to a freed log.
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
    IWLog* Set(IWLog* log) {
        m_logEpoch.store(0);
        return m_log.exchange(log);
    }
    bool IsOpen() const { return m_log.load() != nullptr; }
    void PrintV(const char* format, va_list args);
    // Every log bound so far is gone (its allocator ended); called by the allocator.
    static void ForgetAll();

private:
    const wchar_t* m_name;
    int32_t m_level;
    int32_t m_mode;
    std::mutex m_bindLock;
    IWLog* m_bound = nullptr;  // allocated by Bind, under m_bindLock
    uint64_t m_boundEpoch = 0;  // the epoch m_bound was allocated in, under m_bindLock
    std::atomic<IWLog*> m_log{nullptr};
    std::atomic<uint64_t> m_logEpoch{0};  // the epoch of m_log when it is m_bound, 0 for a set one
};
