#include "framecore/framework/log/LogMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "framecore/framework/log/LogMessage.h"
#include "framecore/framework/log/LogPlatform.h"
#include "framecore/framework/log/LogWriters.h"

namespace ZbMeeting {

// ---------------------------------------------------------------------------------------------
// SpinningMutex

SpinningMutex::SpinningMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

SpinningMutex::~SpinningMutex() { pthread_mutex_destroy(&m_mutex); }
void SpinningMutex::lock() { pthread_mutex_lock(&m_mutex); }
void SpinningMutex::unlock() { pthread_mutex_unlock(&m_mutex); }
bool SpinningMutex::try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

// ---------------------------------------------------------------------------------------------
// Logger

Logger::Logger() = default;

Logger::~Logger() {
    Uninit();
    FreeAllRecords();
}

void Logger::Initialize(ILogMgr* mgr, int64_t id, const LoggerParam& param) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto& w : m_own) w = nullptr;
        m_mgr = mgr;
    }
    SetLoggerID(id);
    SetLoggerParam(param);
    {
        std::lock_guard<SpinningMutex> g(m_queueLock);
        m_accepting = true;
    }
    m_running.store(true);
    StartThread(false, nullptr);
}

void Logger::SetLoggerParam(const LoggerParam& param) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_param = param;
    m_param.szLogPath[sizeof(m_param.szLogPath) - 1] = '\0';
    m_param.szName[sizeof(m_param.szName) - 1] = '\0';
    for (int i = 0; i < 3; ++i) {
        const int32_t bit = 1 << i;
        if ((m_param.nMode & bit) && m_own[i] == nullptr) {
            m_own[i] = LogWriterFactory::CreateLogWriter(bit, m_param);
        } else if (!(m_param.nMode & bit) && m_own[i] != nullptr) {
            delete m_own[i];
            m_own[i] = nullptr;
        }
    }
}

std::string Logger::GetLoggerName() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_param.szName;
}

int Logger::AddLogWriter(ILogWriter* writer) {
    if (writer == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (std::find(m_attached.begin(), m_attached.end(), writer) != m_attached.end()) return 0;
    m_attached.push_back(writer);
    return 1;
}

int Logger::RemoveLogWriter(ILogWriter* writer) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = std::find(m_attached.begin(), m_attached.end(), writer);
    if (it == m_attached.end()) return 0;
    m_attached.erase(it);
    return 1;
}

void Logger::ReleaseCallers(LogMessageInfo* chain, std::vector<LogMessageInfo*>& records) {
    for (LogMessageInfo* r = chain; r != nullptr; r = r->next) {
        records.push_back(r);
        if (WBASELIB::WSemaphore* done = r->done) {
            r->done = nullptr;
            done->ReleaseSemaphore(1);   // the caller deletes it once woken
        }
    }
}

void Logger::GiveBackLocked(std::vector<LogMessageInfo*>& records) {
    for (LogMessageInfo* r : records) m_free[r->capacity == kSmallText ? 0 : 1].push_back(r);
    records.clear();
}

Logger::LogMessageInfo* Logger::NewRecord(uint32_t capacity) {
    static_assert(sizeof(LogMessageInfo) <= 32 && alignof(LogMessageInfo) <= alignof(std::max_align_t),
                  "a small record is 512 bytes");
    void* block = ::operator new(sizeof(LogMessageInfo) + capacity, std::nothrow);
    if (block == nullptr) return nullptr;
    LogMessageInfo* rec = new (block) LogMessageInfo{};
    rec->capacity = capacity;
    return rec;
}

void Logger::Recycle(LogMessageInfo* chain) {
    if (chain == nullptr) return;
    std::vector<LogMessageInfo*> records;
    ReleaseCallers(chain, records);
    std::lock_guard<SpinningMutex> g(m_queueLock);
    GiveBackLocked(records);
}

void Logger::DropQueued() {
    LogMessageInfo* chain = nullptr;
    {
        std::lock_guard<SpinningMutex> g(m_queueLock);
        m_accepting = false;
        chain = m_first;
        m_first = m_last = nullptr;
        m_queued = 0;
        m_pending.store(0, std::memory_order_relaxed);
    }
    Recycle(chain);
}

void Logger::FreeAllRecords() {
    std::vector<LogMessageInfo*> records;
    {
        std::lock_guard<SpinningMutex> g(m_queueLock);
        for (auto& list : m_free) {
            records.insert(records.end(), list.begin(), list.end());
            list.clear();
            list.shrink_to_fit();
        }
    }
    for (LogMessageInfo* r : records) ::operator delete(r);
}

void Logger::AppendLog(const char* text, uint32_t length, LogLevel level) {
    if (!m_running.load(std::memory_order_acquire) || text == nullptr) return;
    if (length > kLogLineBytes - 1) length = kLogLineBytes - 1;   // never past the record
    WBASELIB::WSemaphore* done = level >= ZBLOG_ERROR ? new WBASELIB::WSemaphore(0, 1) : nullptr;
    bool wake = false;
    {
        std::unique_lock<SpinningMutex> g(m_queueLock);
        const uint32_t capacity = length < kSmallText ? kSmallText : kLogLineBytes;
        std::vector<LogMessageInfo*>& free = m_free[capacity == kSmallText ? 0 : 1];
        LogMessageInfo* rec = nullptr;
        if (!free.empty()) {
            rec = free.back();
            free.pop_back();
        } else {
            // The pool grows one record at a time, outside the lock.
            g.unlock();
            rec = NewRecord(capacity);
            g.lock();
        }
        if (rec == nullptr || !m_accepting || m_queued >= kQueueLines) {
            // Full, or the thread has taken its last lines: the line is lost.
            g.unlock();
            ::operator delete(rec);
            delete done;
            return;
        }
        char* line = rec->Text();
        std::memcpy(line, text, length);
        line[length] = '\0';
        rec->length = length;
        rec->level = level;
        rec->done = done;
        rec->next = nullptr;
        if (m_last != nullptr)
            m_last->next = rec;
        else
            m_first = rec;
        m_last = rec;
        m_pending.store(++m_queued, std::memory_order_relaxed);
        if (done) m_waited.store(true, std::memory_order_relaxed);
        wake = m_sleeping;
        m_sleeping = false;
    }
    if (wake) m_wake.notify_one();
    if (done) {
        done->WaitSemaphore(WBASELIB::WSEM_WAIT_INFINITE);
        delete done;
    }
}

void Logger::Flush(LogMessageInfo* chain) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (LogMessageInfo* rec = chain; rec != nullptr; rec = rec->next) {
        for (ILogWriter* w : m_own)
            if (w) w->AppendLog(rec->Text(), rec->length, rec->level);
        for (ILogWriter* w : m_attached) w->AppendLog(rec->Text(), rec->length, rec->level);
    }
}

uint32_t Logger::ThreadProcEx() {
    m_threadActive.store(true);
    uint32_t idleLooks = 0;
    uint32_t gatherLooks = 0;
    // The records of the lines written last, given back with the next take.
    std::vector<LogMessageInfo*> written;
    for (bool last = false; !last;) {
        // While lines keep coming the thread looks again after a yield instead of sleeping, so
        // a burst of lines does not pay for waking it once per line; a quiet logger sleeps.
        // A few lines are left a few yields to gather into a batch (not when a caller waits
        // for its line), so that callers and the thread do not meet on the lock for every line.
        const uint32_t pending = m_pending.load(std::memory_order_relaxed);
        const bool running = m_running.load();
        if (running && pending == 0 && idleLooks < kIdleLooks) {
            ++idleLooks;
            std::this_thread::yield();
            continue;
        }
        if (running && pending != 0 && pending < kBatchLines && gatherLooks < kGatherLooks &&
            !m_waited.load(std::memory_order_relaxed)) {
            ++gatherLooks;
            std::this_thread::yield();
            continue;
        }
        gatherLooks = 0;
        LogMessageInfo* chain = nullptr;
        {
            std::unique_lock<SpinningMutex> g(m_queueLock);
            GiveBackLocked(written);
            while (m_first == nullptr && m_running.load()) {
                m_sleeping = true;
                m_wake.wait(g);
            }
            m_sleeping = false;
            if (!m_running.load()) {
                // The last take: lines from now on are refused instead of left behind.
                m_accepting = false;
                last = true;
            }
            chain = m_first;
            m_first = m_last = nullptr;
            m_queued = 0;
            m_pending.store(0, std::memory_order_relaxed);
            m_waited.store(false, std::memory_order_relaxed);
        }
        idleLooks = 0;
        if (chain == nullptr) continue;
        Flush(chain);
        ReleaseCallers(chain, written);
    }
    {
        std::lock_guard<SpinningMutex> g(m_queueLock);
        GiveBackLocked(written);
    }
    m_threadActive.store(false);
    return 0;
}

void Logger::SetStop() {
    m_running.store(false);
    {
        // Taken so that a thread between its look at m_running and its wait gets the wake-up.
        std::lock_guard<SpinningMutex> g(m_queueLock);
    }
    m_wake.notify_all();
    WThread::SetStop();
}

void Logger::Uninit() {
    StopThread();   // the thread writes what is queued before it ends
    WBASELIB::WAutoLock guard(&m_lock);
    DropQueued();   // a thread that never ran leaves its lines: their callers are released
    FreeAllRecords();
    for (auto& w : m_own) {
        delete w;
        w = nullptr;
    }
    m_attached.clear();
    m_mgr = nullptr;
    std::memset(&m_param, 0, sizeof(m_param));
    m_id.store(0);
}

// ---------------------------------------------------------------------------------------------
// LogLevelTable

uint32_t LogLevelTable::Hash(int64_t id) {
    uint64_t x = static_cast<uint64_t>(id);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<uint32_t>(x) & (kSlots - 1);
}

LogLevel LogLevelTable::Get(int64_t id) const {
    if (id == 0) return ZBLOG_FATAL;
    for (uint32_t i = Hash(id), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), ++n) {
        const int64_t here = m_slots[i].id.load(std::memory_order_acquire);
        if (here == 0) break;
        if (here == id) {
            const int32_t level = m_slots[i].level.load(std::memory_order_relaxed);
            return level == kGone ? ZBLOG_FATAL : static_cast<LogLevel>(level);
        }
    }
    return ZBLOG_FATAL;
}

void LogLevelTable::Set(int64_t id, LogLevel level) {
    if (id == 0) return;
    Slot* reuse = nullptr;
    uint32_t i = Hash(id);
    for (uint32_t n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), ++n) {
        const int64_t here = m_slots[i].id.load(std::memory_order_relaxed);
        if (here == id) {
            m_slots[i].level.store(level, std::memory_order_relaxed);
            return;
        }
        if (here == 0) break;
        // A slot of a logger that left: a reader of that id reads it as unknown either way.
        if (!reuse && m_slots[i].level.load(std::memory_order_relaxed) == kGone) reuse = &m_slots[i];
    }
    if (level == kGone) return;   // removing an id that has no slot
    Slot* slot = reuse ? reuse : &m_slots[i];
    if (!reuse && slot->id.load(std::memory_order_relaxed) != 0) return;   // full: cannot happen below the limit
    // The level first: a reader that finds the id finds its level.
    slot->level.store(level, std::memory_order_relaxed);
    slot->id.store(id, std::memory_order_release);
}

void LogLevelTable::RemoveAll() {
    for (Slot& s : m_slots)
        if (s.id.load(std::memory_order_relaxed) != 0) s.level.store(kGone, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// LogMgr

namespace {
std::mutex g_instanceLock;
LogMgr* g_process = nullptr;               // made once, never freed (see the header)
std::atomic<LogMgr*> g_instance{nullptr};  // g_process while it runs

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DayNumber(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
}  // namespace

namespace {
// Loggers the calling thread wrote to lately, each with the manager generation it was found in.
struct KeptLogger {
    const LogMgr* mgr = nullptr;
    int64_t id = 0;
    uint64_t generation = 0;
    std::shared_ptr<Logger> logger;
};
// Set when the thread's kept loggers are destroyed at its end: a line written after that (by a
// destructor of another of its objects, or at exit) looks its logger up without keeping it.
thread_local bool t_keptGone = false;
struct KeptLoggers {
    static constexpr uint32_t kSlots = 8;
    KeptLogger slots[kSlots];
    uint32_t next = 0;   // the slot a new logger replaces
    ~KeptLoggers() { t_keptGone = true; }
};
thread_local KeptLoggers t_kept;

std::atomic<uint64_t> g_generations{0};
}  // namespace

LogMgr::LogMgr(uint32_t maxLoggers)
    : m_maxLoggers(maxLoggers),
      m_generation(g_generations.fetch_add(1, std::memory_order_relaxed) + 1),
      m_randState(static_cast<unsigned int>(std::time(nullptr))) {
    Start();
}

LogMgr::~LogMgr() { Stop(); }

void LogMgr::Start() {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_started) return;
        m_started = true;
    }
    m_sweeps.store(0);
    m_stop.store(false);
    StartThread(false, nullptr);
}

void LogMgr::Stop() {
    std::vector<std::shared_ptr<Logger>> loggers;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_started) return;
        m_started = false;
        for (auto& kv : m_byId) loggers.push_back(kv.second);
        m_byName.clear();
        m_byId.clear();
        m_levels.clear();
        m_levelTable.RemoveAll();
        m_writersByName.clear();
        m_roots.clear();
        m_identity[0] = '\0';
        m_identityText.store("", std::memory_order_release);
        NextGeneration();
    }
    m_stop.store(true);
    StopThread();
    // A writer that found a logger before it left the registry holds it: its line is dropped
    // once the logger has stopped.
    for (auto& l : loggers) FreeLogger(l);
    m_saveDays.store(30);
}

LogMgr* LogMgr::GetInstance() {
    LogMgr* mgr = g_instance.load(std::memory_order_acquire);
    if (mgr) return mgr;
    std::lock_guard<std::mutex> guard(g_instanceLock);
    mgr = g_instance.load(std::memory_order_relaxed);
    if (!mgr) {
        if (g_process == nullptr)
            g_process = new LogMgr();
        else
            g_process->Start();
        mgr = g_process;
        g_instance.store(mgr, std::memory_order_release);
    }
    return mgr;
}

void LogMgr::ReleaseInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (LogMgr* mgr = g_instance.exchange(nullptr)) mgr->Stop();
}

void LogMgr::NextGeneration() {
    m_generation.store(g_generations.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

std::shared_ptr<Logger> LogMgr::AllocLogger(const LoggerParam& param) {
    std::shared_ptr<Logger> logger(new (std::nothrow) Logger());
    if (!logger) return nullptr;
    const uint64_t base = reinterpret_cast<uintptr_t>(logger.get()) ^ 0x12345678u;
    int64_t id = 0;
    do {
        const uint64_t r = static_cast<uint64_t>(rand_r(&m_randState)) % 1000000007u + 1;
        id = static_cast<int64_t>(base * r);   // wraps
    } while (id == 0 || m_byId.count(id) != 0);
    logger->Initialize(this, id, param);
    return logger;
}

void LogMgr::FreeLogger(const std::shared_ptr<Logger>& logger) {
    if (logger) logger->Uninit();
}

std::shared_ptr<Logger> LogMgr::GetLoggerByName(const char* name) {
    if (name == nullptr) return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

std::shared_ptr<Logger> LogMgr::GetLoggerByID(int64_t id) {
    if (id == 0) return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

int64_t LogMgr::RegisterLogger(const LoggerParam& param, LogLevel level) {
    LoggerParam p = param;
    p.szName[sizeof(p.szName) - 1] = '\0';
    p.szLogPath[sizeof(p.szLogPath) - 1] = '\0';
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_started) return 0;
    auto existing = m_byName.find(p.szName);
    if (existing != m_byName.end()) return existing->second->GetLoggerID();
    if (m_byName.size() >= m_maxLoggers) return 0;
    std::shared_ptr<Logger> logger = AllocLogger(p);
    if (!logger) return 0;
    const int64_t id = logger->GetLoggerID();
    m_byName[p.szName] = logger;
    m_byId[id] = logger;
    m_levels[id] = level;
    m_levelTable.Set(id, level);
    for (auto it = m_writersByName.lower_bound({p.szName, nullptr});
         it != m_writersByName.end() && it->first == p.szName; ++it)
        logger->AddLogWriter(it->second);
    m_roots.insert(std::string(p.szLogPath[0] ? p.szLogPath : CP().GetModulePath()) + "log/");
    return id;
}

void LogMgr::UnregisterLogger(int64_t id) {
    std::shared_ptr<Logger> logger;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_byId.find(id);
        if (id == 0 || it == m_byId.end()) return;
        logger = it->second;
        m_byName.erase(logger->GetLoggerName());
        m_byId.erase(it);
        m_levels.erase(id);
        m_levelTable.Remove(id);
        NextGeneration();
    }
    FreeLogger(logger);
}

int LogMgr::AddLogWriter(int64_t id, ILogWriter* writer) {
    if (id == 0 || writer == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_byId.find(id);
    if (it == m_byId.end()) return 0;
    m_writersByName.insert({it->second->GetLoggerName(), writer});
    it->second->AddLogWriter(writer);
    return 1;
}

int LogMgr::RemoveLogWriter(int64_t id, ILogWriter* writer) {
    if (id == 0 || writer == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_byId.find(id);
    if (it == m_byId.end()) return 0;
    m_writersByName.erase({it->second->GetLoggerName(), writer});
    it->second->RemoveLogWriter(writer);
    return 1;
}

int LogMgr::AddLogWriter(const char* loggerName, ILogWriter* writer) {
    if (loggerName == nullptr || writer == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    m_writersByName.insert({loggerName, writer});
    auto it = m_byName.find(loggerName);
    if (it != m_byName.end()) it->second->AddLogWriter(writer);
    return 1;
}

int LogMgr::RemoveLogWriter(const char* loggerName, ILogWriter* writer) {
    if (loggerName == nullptr || writer == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    m_writersByName.erase({loggerName, writer});
    auto it = m_byName.find(loggerName);
    if (it != m_byName.end()) it->second->RemoveLogWriter(writer);
    return 1;
}

void LogMgr::WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) {
    if (text == nullptr || id == 0) return;
    if (t_keptGone) {
        if (std::shared_ptr<Logger> logger = GetLoggerByID(id)) logger->AppendLog(text, length, level);
        return;
    }
    // Read before the look-up: a logger found after a later unregistration is not kept past it.
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    KeptLoggers& kept = t_kept;
    for (KeptLogger& k : kept.slots) {
        if (k.mgr == this && k.id == id && k.generation == generation && k.logger) {
            k.logger->AppendLog(text, length, level);
            return;
        }
    }
    std::shared_ptr<Logger> logger = GetLoggerByID(id);
    if (!logger) return;
    KeptLogger& slot = kept.slots[kept.next];
    kept.next = (kept.next + 1) % KeptLoggers::kSlots;
    slot.mgr = this;
    slot.id = id;
    slot.generation = generation;
    slot.logger = logger;   // the one dropped here may have been the last holder of a stopped logger
    // Outside the manager lock: a level 4-5 line waits for its writer thread.
    logger->AppendLog(text, length, level);
}

void LogMgr::SetLogLevel(int64_t id, LogLevel level) {
    if (id == 0) return;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_levels.find(id);
    if (it == m_levels.end()) return;
    it->second = level;
    m_levelTable.Set(id, level);
}

LogLevel LogMgr::GetLogLevel(int64_t id) { return m_levelTable.Get(id); }

void LogMgr::SetAllLogLevel(LogLevel level) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& kv : m_levels) {
        kv.second = level;
        m_levelTable.Set(kv.first, level);
    }
}

void LogMgr::SetGlobalIdentity(const char* text) {
    if (text == nullptr) return;
    WBASELIB::WAutoLock guard(&m_lock);
    std::snprintf(m_identity, sizeof(m_identity), "%s", text);
    // Published as a new text: a line being built on another thread keeps reading the old one.
    const size_t n = std::strlen(m_identity) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n]);
    if (!copy) return;
    std::memcpy(copy.get(), m_identity, n);
    m_identityText.store(copy.get(), std::memory_order_release);
    m_identityTexts.push_back(std::move(copy));
}

ILogMessage* LogMgr::CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) {
    return new (std::nothrow) LogMessage(this, m_identityText.load(std::memory_order_acquire), id, level, file, line);
}

void LogMgr::Sweep(int64_t now) {
    CrossPlatformInterface& cp = CP();
    std::set<std::string> roots;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        roots = m_roots;
    }
    // The program folder's log folder, and the folder of every logger that was registered.
    std::string moduleRoot = std::string(cp.GetModulePath()) + "log/";
    if (moduleRoot.size() > 255) moduleRoot.resize(255);
    roots.insert(moduleRoot);

    const uint32_t saveDays = m_saveDays.load();
    // Ages in whole local days, worked out without mktime: it re-reads the time zone each call,
    // writing the C library's zone state that other threads' local-time calls read.
    const time_t nowSeconds = static_cast<time_t>(now);
    struct tm local{};
    if (cp.LocalTime(&nowSeconds, &local) == nullptr) return;
    const int64_t today = DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::vector<std::string> names;
    for (const std::string& root : roots) {
        cp.GetDirsUnderDir(root.c_str(), names);
        for (const std::string& name : names) {
            int y = 0, m = 0, d = 0;
            if (std::sscanf(name.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) continue;   // not a date: kept
            if (m < 1 || m > 12 || d < 1 || d > 31) continue;
            const int64_t age = today - DayNumber(y, m, d);
            if (age >= 1 && age >= static_cast<int64_t>(saveDays)) cp.RemoveDir((root + name).c_str());
        }
    }
    m_sweeps.fetch_add(1);
}

void LogMgr::SweepOnce() { Sweep(static_cast<int64_t>(CP().TimeNow())); }

uint32_t LogMgr::ThreadProcEx() {
    bool swept = false;
    int64_t last = 0;
    while (!m_stop.load()) {
        const int64_t now = static_cast<int64_t>(CP().TimeNow());
        if (swept && now - last < static_cast<int64_t>(kSweepIntervalSeconds)) {
            WaitForThreadExit(100);
            continue;
        }
        Sweep(now);
        last = now;
        swept = true;
    }
    return 0;
}

ILogMgr* InitZBLog() {
    InitCrossPlatformInterface();
    return LogMgr::GetInstance();
}

void UninitZBLog() {
    LogMgr::ReleaseInstance();
    UninitCrossPlatformInterface();
}

}  // namespace ZbMeeting
