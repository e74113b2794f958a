// The process-wide log manager: a registry of named loggers, each with an id, a level and its
// own writer thread, and the retention sweeper that removes old dated log folders.
//
// Lifetime: modules keep the manager's address and their logger id in globals of their own and
// may write through them from any thread, also while the framework stops. The process's manager
// is therefore made once and never freed: stopping it (UninitZBLog) ends its threads and
// destroys its loggers, after which a line written through a kept address and id is dropped;
// InitZBLog starts the same manager again.
//
// Locks: the manager's lock, then a logger's lock (m_lock), then a logger's line queue lock
// (m_queueLock, held only to copy a line in, take lines out or keep records for reuse; nothing
// else is called under it). Writers are called on the logger's thread under the logger's
// lock: they must not register or unregister loggers. The level check (GetLogLevel) and the global identity a line
// starts with take no lock: levels sit in a table of atomics that only the manager's lock
// changes, the identity is a text published once written and never changed (a new identity
// is a new text). Finding the logger of a line (WriteLog) takes no lock either once the
// calling thread has found it before: each thread keeps the loggers it wrote to, valid while
// the manager's registry generation stays the same (an unregistration or a stop moves it on).
// A thread's kept logger stays allocated (stopped) until the thread writes again or ends; lines
// a thread writes once its kept loggers are destroyed (from its other thread-local objects'
// destructors, or at exit) look their logger up under the manager's lock each time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>

#include "framecore/base/WLock.h"
#include "framecore/base/WSemaphore.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/log/ZbLog.h"

namespace ZbMeeting {

// A mutex that spins a little before it sleeps (glibc's adaptive kind): for locks held only for
// a few dozen instructions, so that meeting on one seldom costs a sleep and a wake-up.
class SpinningMutex {
public:
    SpinningMutex();
    ~SpinningMutex();
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_mutex_t m_mutex;
};

class ILogger {
public:
    virtual void Initialize(ILogMgr* mgr, int64_t id, const LoggerParam& param) = 0;
    virtual void Uninit() = 0;
    virtual int AddLogWriter(ILogWriter* writer) = 0;
    virtual int RemoveLogWriter(ILogWriter* writer) = 0;
    virtual void AppendLog(const char* text, uint32_t length, LogLevel level) = 0;
    virtual void SetLoggerID(int64_t id) = 0;
    virtual void SetLoggerParam(const LoggerParam& param) = 0;
    virtual int64_t GetLoggerID() = 0;
    virtual std::string GetLoggerName() = 0;

protected:
    ~ILogger() = default;
};

// A named logger: lines are queued by callers and written by the logger's own thread. A line
// is copied into a record and queued under one lock; the caller wakes the thread only when it
// sleeps. Records are kept for reuse while the logger lives.
class Logger : public ILogger, public WBASELIB::WThread {
public:
    static constexpr uint32_t kQueueLines = 10000;   // lines waiting at most; more are lost

    // A queued line; its text (capacity bytes, NUL included) follows the record. Short lines
    // take small records, so a burst of lines spans little memory.
    struct LogMessageInfo {
        uint32_t length;
        uint32_t capacity;
        LogLevel level;
        WBASELIB::WSemaphore* done;       // set for levels 4 and 5: the caller waits on it
        LogMessageInfo* next;
        char* Text() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr uint32_t kSmallText = 512 - 32;   // text bytes of a small record

    Logger();
    ~Logger() override;

    void Initialize(ILogMgr* mgr, int64_t id, const LoggerParam& param) override;
    void Uninit() override;
    int AddLogWriter(ILogWriter* writer) override;
    int RemoveLogWriter(ILogWriter* writer) override;
    void AppendLog(const char* text, uint32_t length, LogLevel level) override;
    void SetLoggerID(int64_t id) override { m_id.store(id); }
    void SetLoggerParam(const LoggerParam& param) override;
    int64_t GetLoggerID() override { return m_id.load(); }
    std::string GetLoggerName() override;

protected:
    uint32_t ThreadProcEx() override;
    void SetStop() override;

private:
    static constexpr uint32_t kIdleLooks = 64;    // yields spent looking for more lines before sleeping
    static constexpr uint32_t kBatchLines = 64;   // lines the thread takes at once without waiting
    static constexpr uint32_t kGatherLooks = 8;   // yields fewer lines may wait for more to come

    // Writes the chain of lines (under the logger's lock, once) and releases their callers.
    void Flush(LogMessageInfo* chain);
    // Releases the callers of a chain (waiting on done) and appends its records to records.
    static void ReleaseCallers(LogMessageInfo* chain, std::vector<LogMessageInfo*>& records);
    // Under m_queueLock: the records become free (records is left empty).
    void GiveBackLocked(std::vector<LogMessageInfo*>& records);
    // Releases the callers of a chain and gives its records back.
    void Recycle(LogMessageInfo* chain);
    void DropQueued();
    void FreeAllRecords();
    static LogMessageInfo* NewRecord(uint32_t capacity);

    LoggerParam m_param{};
    std::atomic<int64_t> m_id{0};
    ILogMgr* m_mgr = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_threadActive{false};
    std::vector<ILogWriter*> m_attached;
    ILogWriter* m_own[3] = {nullptr, nullptr, nullptr};
    WBASELIB::WLock m_lock;

    // The line queue (first to last) and the free records, under m_queueLock.
    SpinningMutex m_queueLock;
    std::condition_variable_any m_wake;
    LogMessageInfo* m_first = nullptr;
    LogMessageInfo* m_last = nullptr;
    // Free small ([0]) and full-line ([1]) records, taken from the back (the latest freed first).
    std::vector<LogMessageInfo*> m_free[2];
    uint32_t m_queued = 0;
    bool m_sleeping = false;                   // the thread waits on m_wake
    bool m_accepting = false;                  // from Initialize until the thread's last take
    std::atomic<uint32_t> m_pending{0};        // m_queued, for the thread's look without the lock
    std::atomic<bool> m_waited{false};         // a queued line's caller waits for it
};

// Logger ids and their levels, read without a lock: an open-addressing table of atomic slots,
// changed only under the manager's lock. A slot once used keeps its id until it is taken by
// another logger; an unregistered logger's slot answers ZBLOG_FATAL like an unknown id.
class LogLevelTable {
public:
    static constexpr uint32_t kSlots = 4096;   // a power of two, above twice the logger limit
    static constexpr int32_t kGone = ZBLOG_FATAL + 1;   // the level of a slot whose logger left

    // The level of id; ZBLOG_FATAL when unknown.
    LogLevel Get(int64_t id) const;
    // Under the manager's lock.
    void Set(int64_t id, LogLevel level);
    void Remove(int64_t id) { Set(id, static_cast<LogLevel>(kGone)); }
    void RemoveAll();

private:
    struct Slot {
        std::atomic<int64_t> id{0};
        std::atomic<int32_t> level{ZBLOG_FATAL};
    };
    static uint32_t Hash(int64_t id);
    Slot m_slots[kSlots];
};

class LogMgr : public ILogMgr, public WBASELIB::WThread {
public:
    static constexpr uint32_t kMaxLoggers = 1024;
    static constexpr uint32_t kSweepIntervalSeconds = 3600;

    // Starts the retention sweeper. The singleton uses the default limit.
    explicit LogMgr(uint32_t maxLoggers = kMaxLoggers);
    // Stops as Stop does.
    ~LogMgr() override;

    // The process's manager, started (again) when it was stopped.
    static LogMgr* GetInstance();
    // Stops the process's manager; its memory stays, so addresses modules kept stay valid.
    static void ReleaseInstance();

    // Ends the sweeper, stops and destroys every logger, and forgets the registry, the writers
    // by name, the log folders, the global identity and the save days (back to 30). Until Start
    // the manager refuses registrations and drops every line. Safe against concurrent writers.
    void Stop();
    // Starts a stopped manager again; nothing while it runs.
    void Start();

    int64_t RegisterLogger(const LoggerParam& param, LogLevel level) override;
    void UnregisterLogger(int64_t id) override;
    int AddLogWriter(int64_t id, ILogWriter* writer) override;
    int RemoveLogWriter(int64_t id, ILogWriter* writer) override;
    int AddLogWriter(const char* loggerName, ILogWriter* writer) override;
    int RemoveLogWriter(const char* loggerName, ILogWriter* writer) override;
    void WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) override;
    void SetLogLevel(int64_t id, LogLevel level) override;
    LogLevel GetLogLevel(int64_t id) override;
    void SetLogSaveDays(uint32_t days) override { m_saveDays.store(days); }
    ILogMessage* CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) override;
    void SetGlobalIdentity(const char* text) override;
    void SetAllLogLevel(LogLevel level) override;

    uint32_t GetLogSaveDays() const { return m_saveDays.load(); }
    // Sweeps done so far (the first one runs as the manager starts).
    uint32_t SweepCount() const { return m_sweeps.load(); }
    // Removes dated folders older than the save days under every log root, now.
    void SweepOnce();

protected:
    uint32_t ThreadProcEx() override;

private:
    std::shared_ptr<Logger> AllocLogger(const LoggerParam& param);
    void FreeLogger(const std::shared_ptr<Logger>& logger);
    std::shared_ptr<Logger> GetLoggerByName(const char* name);
    std::shared_ptr<Logger> GetLoggerByID(int64_t id);
    void Sweep(int64_t now);
    // The registry changed in a way that drops loggers (under m_lock).
    void NextGeneration();

    uint32_t m_maxLoggers;
    std::map<std::string, std::shared_ptr<Logger>> m_byName;
    std::map<int64_t, std::shared_ptr<Logger>> m_byId;
    std::map<int64_t, LogLevel> m_levels;
    LogLevelTable m_levelTable;
    std::atomic<uint32_t> m_saveDays{30};
    std::atomic<bool> m_stop{false};
    bool m_started = false;   // under m_lock
    char m_identity[512] = {0};
    // The identity lines start with: the latest of the texts kept below, read without a lock.
    std::atomic<const char*> m_identityText{""};
    std::vector<std::unique_ptr<char[]>> m_identityTexts;
    std::set<std::pair<std::string, ILogWriter*>> m_writersByName;
    std::set<std::string> m_roots;   // "<folder>log/" of every folder loggers wrote to
    std::atomic<uint32_t> m_sweeps{0};
    // Unique across the process's managers: a thread's kept logger is valid while it matches.
    std::atomic<uint64_t> m_generation;
    unsigned int m_randState;
    WBASELIB::WLock m_lock;
};

// Starts logging for the process (platform table, writer factory, manager).
ILogMgr* InitZBLog();
// Ends logging: destroys the manager, its loggers and the writer factory.
void UninitZBLog();

}  // namespace ZbMeeting
