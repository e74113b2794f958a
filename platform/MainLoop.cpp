#include "platform/MainLoop.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "framecore/base/WTime.h"

namespace zmplatform {

struct LoopCore {
    struct Timer {
        std::shared_ptr<LoopTask> task;
        uint64_t due = 0;
        uint32_t interval = 0;  // 0: runs once
    };

    // One queued post: a task, or a capture-free call.
    struct Item {
        LoopTask task;
        LoopCall run = nullptr;
        LoopCall drop = nullptr;
        void* a = nullptr;
        void* b = nullptr;
    };

    // The posts, in a ring that grows by doubling and never shrinks, so that steady posting
    // allocates nothing. Its size is a power of two; a slot not in use holds an empty Item, so a
    // capture-free call is written into its slot and read back without touching the task.
    class PostRing {
    public:
        bool empty() const { return m_count == 0; }
        size_t size() const { return m_count; }
        void push(Item&& item) { Next() = std::move(item); }
        void pushCall(LoopCall run, LoopCall drop, void* a, void* b) {
            Item& slot = Next();
            slot.run = run;
            slot.drop = drop;
            slot.a = a;
            slot.b = b;
        }
        Item pop() {
            Item item = std::move(m_items[m_head]);
            m_items[m_head] = Item{};
            Advance();
            return item;
        }
        // Takes the head: a call into run/a/b (the task left empty), or a task into task.
        void popInto(LoopCall& run, void*& a, void*& b, LoopTask& task) {
            Item& slot = m_items[m_head];
            run = slot.run;
            if (run) {
                a = slot.a;
                b = slot.b;
                slot.run = nullptr;
                slot.drop = nullptr;
                slot.a = slot.b = nullptr;
            } else {
                task = std::move(slot.task);
                slot.task = nullptr;
            }
            Advance();
        }
        void swap(PostRing& other) {
            m_items.swap(other.m_items);
            std::swap(m_head, other.m_head);
            std::swap(m_count, other.m_count);
        }

    private:
        // The free slot after the last post, counted in.
        Item& Next() {
            if (m_count == m_items.size()) Grow();
            Item& slot = m_items[(m_head + m_count) & (m_items.size() - 1)];
            ++m_count;
            return slot;
        }
        void Advance() {
            m_head = (m_head + 1) & (m_items.size() - 1);
            --m_count;
        }
        void Grow() {
            std::vector<Item> bigger(m_items.empty() ? 64 : m_items.size() * 2);
            for (size_t i = 0; i < m_count; ++i) bigger[i] = std::move(m_items[(m_head + i) & (m_items.size() - 1)]);
            m_items.swap(bigger);
            m_head = 0;
        }
        std::vector<Item> m_items;
        size_t m_head = 0;
        size_t m_count = 0;
    };

    std::mutex mutex;
    std::condition_variable wake;
    PostRing posts;
    // The posts a turn took over and has not run yet (loop thread only): they run before any
    // queued after them, in the next turn when a turn stopped early.
    PostRing turnPosts;
    std::map<LoopTimerId, Timer> timers;
    std::set<std::pair<uint64_t, LoopTimerId>> schedule;  // (due, id): due order, then creation order
    std::map<LoopObserverId, std::shared_ptr<LoopTask>> observers;  // id order is the order added
    LoopTimerId nextId = 1;
    LoopObserverId nextObserverId = 1;
    bool alive = true;
    std::atomic<bool> quit{false};
    int depth = 0;  // run calls on the stack: 1 for a run, more for nested turns (loop thread only)
    std::thread::id owner = std::this_thread::get_id();
    std::shared_ptr<LoopWaiter> waiter;  // replaces `wake` while set (under mutex)
    bool sleeping = false;               // the loop waits on `wake` (under mutex)
    // Scratch lists of one turn, kept so that turns allocate nothing once they have grown
    // (loop thread only; a nested turn uses lists of its own).
    std::vector<LoopTimerId> dueScratch;
    std::vector<std::pair<LoopObserverId, std::shared_ptr<LoopTask>>> observerScratch;

    // Wakes the running loop's wait; mutex held. The loop's own condition variable is
    // signalled only while the loop sleeps on it.
    void Wake() {
        if (waiter)
            waiter->wake();
        else if (sleeping)
            wake.notify_one();
    }

    LoopTimerId AddTimer(uint64_t due, uint32_t interval, LoopTask task) {
        if (!task) return 0;
        std::lock_guard<std::mutex> lock(mutex);
        if (!alive) return 0;
        LoopTimerId id = nextId++;
        timers[id] = Timer{std::make_shared<LoopTask>(std::move(task)), due, interval};
        schedule.emplace(due, id);
        Wake();
        return id;
    }

    // Runs the post at the head of the turn's posts. False when there was none.
    bool RunPost() {
        if (turnPosts.empty()) return false;
        LoopCall run = nullptr;
        void* a = nullptr;
        void* b = nullptr;
        LoopTask task;
        turnPosts.popInto(run, a, b, task);
        if (run)
            run(a, b);
        else
            task();
        return true;
    }

    // Runs timer id when it is still pending and due by now. False when it did not run.
    bool RunTimer(LoopTimerId id, uint64_t now) {
        std::unique_lock<std::mutex> lock(mutex);
        auto it = timers.find(id);
        if (it == timers.end() || it->second.due > now) return false;
        schedule.erase({it->second.due, id});
        std::shared_ptr<LoopTask> task = it->second.task;
        uint64_t due = it->second.due;
        uint32_t interval = it->second.interval;
        if (interval == 0) timers.erase(it);
        lock.unlock();
        (*task)();
        // Let go of it before the lock is taken again: a timer cancelled meanwhile is
        // destroyed here, and its captures' destructors may use the loop.
        task.reset();
        if (interval != 0) {
            lock.lock();
            it = timers.find(id);
            if (it != timers.end()) {  // not cancelled by its own task or anybody else
                uint64_t current = WBASELIB::GetTickCount64();
                uint64_t next = due + interval;
                if (next <= current) next = current + interval;
                it->second.due = next;
                schedule.emplace(next, id);
            }
        }
        return true;
    }

    // One turn (see the header): the posts queued at its start, the timers due at `now` that
    // were pending at its start, then the observers when a task ran. stop() is asked after
    // every task; when it holds, what is left of the turn waits for the next one. Returns the
    // number of tasks run.
    template <class Stop>
    uint32_t RunTurn(uint64_t now, const Stop& stop) {
        std::vector<LoopTimerId> nestedDue;
        std::vector<LoopTimerId>& due = depth > 1 ? nestedDue : dueScratch;
        size_t queued = 0;
        due.clear();
        {
            // The posts queued by now are taken over with one take of the lock, after those an
            // earlier turn that stopped early left.
            std::lock_guard<std::mutex> lock(mutex);
            if (turnPosts.empty())
                turnPosts.swap(posts);
            else
                while (!posts.empty()) turnPosts.push(posts.pop());
            queued = turnPosts.size();
            for (auto it = schedule.begin(); it != schedule.end() && it->first <= now; ++it)
                due.push_back(it->second);
        }
        uint32_t count = 0;
        bool stopped = false;
        for (; queued > 0 && !stopped; --queued) {
            // None left: a nested turn of one of them ran the rest (or the loop was destroyed
            // meanwhile and its posts dropped).
            if (!RunPost()) break;
            ++count;
            stopped = stop();
        }
        // A timer that a nested turn ran meanwhile is skipped (a once-timer is gone, a
        // repeating one is due again only later).
        for (size_t i = 0; i < due.size() && !stopped; ++i) {
            if (!RunTimer(due[i], now)) continue;
            ++count;
            stopped = stop();
        }
        if (count > 0) RunObservers();
        return count;
    }

    void RunObservers() {
        std::vector<std::pair<LoopObserverId, std::shared_ptr<LoopTask>>> nested;
        auto& current = depth > 1 ? nested : observerScratch;
        current.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& entry : observers) current.push_back(entry);
        }
        for (auto& entry : current) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (observers.find(entry.first) == observers.end()) continue;  // removed meanwhile
            }
            (*entry.second)();
        }
        current.clear();  // releases the observers' copies on the loop thread
    }

    // Milliseconds until the next timer is due, or `cap` when none is sooner.
    uint32_t UntilNextTimer(uint64_t now, uint32_t cap) {
        if (!turnPosts.empty()) return 0;
        std::lock_guard<std::mutex> lock(mutex);
        if (!posts.empty() || quit) return 0;
        if (schedule.empty()) return cap;
        uint64_t due = schedule.begin()->first;
        if (due <= now) return 0;
        return due - now < cap ? static_cast<uint32_t>(due - now) : cap;
    }

    void WaitForWork(uint32_t ms) {
        if (ms == 0 || !turnPosts.empty()) return;
        std::shared_ptr<LoopWaiter> w;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!posts.empty() || quit) return;
            // A timer added after the wait was worked out, before this lock, found the loop
            // not yet asleep and woke nothing: the wait ends by its due time.
            if (!schedule.empty()) {
                const uint64_t due = schedule.begin()->first;
                const uint64_t now = WBASELIB::GetTickCount64();
                if (due <= now) return;
                if (due - now < ms) ms = static_cast<uint32_t>(due - now);
            }
            if (!waiter) {
                sleeping = true;
                wake.wait_for(lock, std::chrono::milliseconds(WBASELIB::RealWaitSlice(ms)));
                sleeping = false;
                return;
            }
            w = waiter;
        }
        // A wake that comes between the unlock and the wait is remembered by the waiter.
        w->wait(WBASELIB::RealWaitSlice(ms));
    }

    bool MayRun() const { return std::this_thread::get_id() == owner && depth == 0; }
    // A turn may also nest in a task, timer or observer of a running loop, a bounded number
    // of levels deep.
    bool MayRunTurn() const { return std::this_thread::get_id() == owner && depth <= kMaxNestedTurns; }
};

namespace {

std::mutex g_mainMutex;
std::shared_ptr<LoopCore> g_main;

// Marks the loop as running for the scope of one run call.
struct RunningMark {
    explicit RunningMark(LoopCore& c) : core(c) { ++core.depth; }
    ~RunningMark() { --core.depth; }
    LoopCore& core;
};

}  // namespace

bool LoopRef::Post(LoopTask task) const {
    if (!m_core || !task) return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->alive) return false;
    LoopCore::Item item;
    item.task = std::move(task);
    m_core->posts.push(std::move(item));
    m_core->Wake();
    return true;
}

bool LoopRef::PostCall(LoopCall run, LoopCall drop, void* a, void* b) const {
    if (!m_core || !run) return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->alive) return false;
    m_core->posts.pushCall(run, drop, a, b);
    m_core->Wake();
    return true;
}

LoopTimerId LoopRef::PostDelayed(uint32_t delayMs, LoopTask task) const {
    if (!m_core) return 0;
    return m_core->AddTimer(WBASELIB::GetTickCount64() + delayMs, 0, std::move(task));
}

LoopTimerId LoopRef::AddTimer(uint32_t intervalMs, LoopTask task) const {
    if (intervalMs == 0) intervalMs = 1;
    return AddTimerAfter(intervalMs, intervalMs, std::move(task));
}

LoopTimerId LoopRef::AddTimerAfter(uint32_t firstDelayMs, uint32_t intervalMs, LoopTask task) const {
    if (!m_core) return 0;
    if (intervalMs == 0) intervalMs = 1;
    return m_core->AddTimer(WBASELIB::GetTickCount64() + firstDelayMs, intervalMs, std::move(task));
}

bool LoopRef::CancelTimer(LoopTimerId id) const {
    if (!m_core) return false;
    std::shared_ptr<LoopTask> doomed;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(m_core->mutex);
    auto it = m_core->timers.find(id);
    if (it == m_core->timers.end()) return false;
    m_core->schedule.erase({it->second.due, id});
    doomed = std::move(it->second.task);
    m_core->timers.erase(it);
    return true;
}

LoopObserverId LoopRef::AddTurnObserver(LoopTask observer) const {
    if (!m_core || !observer) return 0;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->alive) return 0;
    LoopObserverId id = m_core->nextObserverId++;
    m_core->observers.emplace(id, std::make_shared<LoopTask>(std::move(observer)));
    return id;
}

bool LoopRef::RemoveTurnObserver(LoopObserverId id) const {
    if (!m_core) return false;
    std::shared_ptr<LoopTask> doomed;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(m_core->mutex);
    auto it = m_core->observers.find(id);
    if (it == m_core->observers.end()) return false;
    doomed = std::move(it->second);
    m_core->observers.erase(it);
    return true;
}

void LoopRef::Quit() const {
    if (!m_core) return;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->quit = true;
    m_core->Wake();
}

bool LoopRef::Alive() const {
    if (!m_core) return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->alive;
}

bool LoopRef::IsLoopThread() const { return m_core && std::this_thread::get_id() == m_core->owner; }

MainLoop::MainLoop() : m_core(std::make_shared<LoopCore>()) {
    std::lock_guard<std::mutex> lock(g_mainMutex);
    if (!g_main) g_main = m_core;
}

MainLoop::~MainLoop() {
    {
        std::lock_guard<std::mutex> lock(g_mainMutex);
        if (g_main == m_core) g_main.reset();
    }
    LoopCore::PostRing posts;
    posts.swap(m_core->turnPosts);  // loop thread only, like the destructor
    std::map<LoopTimerId, LoopCore::Timer> timers;
    std::map<LoopObserverId, std::shared_ptr<LoopTask>> observers;
    std::shared_ptr<LoopWaiter> waiter;  // handles that outlive the loop keep no waiter alive
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->alive = false;
        waiter.swap(m_core->waiter);
        while (!m_core->posts.empty()) posts.push(m_core->posts.pop());
        timers.swap(m_core->timers);
        observers.swap(m_core->observers);
        m_core->schedule.clear();
    }
    // The dropped posts are released here, outside the loop's lock: a task's captures may
    // post again, which the dead loop refuses.
    while (!posts.empty()) {
        LoopCore::Item item = posts.pop();
        if (item.run && item.drop) item.drop(item.a, item.b);
    }
}

LoopRef MainLoop::Main() {
    std::lock_guard<std::mutex> lock(g_mainMutex);
    return LoopRef(g_main);
}

bool MainLoop::PostToMain(LoopTask task) { return Main().Post(std::move(task)); }

bool MainLoop::PostCallToMain(LoopCall run, LoopCall drop, void* a, void* b) {
    return Main().PostCall(run, drop, a, b);
}

bool MainLoop::IsMain() const {
    std::lock_guard<std::mutex> lock(g_mainMutex);
    return g_main == m_core;
}

bool MainLoop::SetWaiter(std::shared_ptr<LoopWaiter> waiter) {
    if (!m_core->MayRun()) return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->waiter = std::move(waiter);
    return true;
}

uint32_t MainLoop::RunUntilIdle() {
    if (!m_core->MayRun()) return 0;
    RunningMark mark(*m_core);
    uint64_t now = WBASELIB::GetTickCount64();
    uint32_t count = 0;
    for (;;) {
        uint32_t ran = m_core->RunTurn(now, [] { return false; });
        if (ran == 0) return count;
        count += ran;
    }
}

uint32_t MainLoop::RunOneTurn() {
    if (!m_core->MayRunTurn()) return 0;
    RunningMark mark(*m_core);
    return m_core->RunTurn(WBASELIB::GetTickCount64(), [] { return false; });
}

bool MainLoop::Run() {
    if (!m_core->MayRun()) return false;
    RunningMark mark(*m_core);
    LoopCore& core = *m_core;
    for (;;) {
        if (core.quit.exchange(false)) return true;
        uint64_t now = WBASELIB::GetTickCount64();
        if (core.RunTurn(now, [&core] { return core.quit.load(); }) == 0)
            core.WaitForWork(core.UntilNextTimer(now, 1000));
    }
}

bool MainLoop::RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    if (!m_core->MayRun()) return false;
    RunningMark mark(*m_core);
    uint64_t start = WBASELIB::GetTickCount64();
    // A yes is kept: the turn that stopped on it must not have the check asked again (a check
    // that consumes what it looks at may answer no to a second look).
    bool held = false;
    auto isDone = [&done, &held] { return held || (held = done && done()); };
    for (;;) {
        if (isDone()) return true;
        uint64_t now = WBASELIB::GetTickCount64();
        if (now - start >= timeoutMs) return false;
        if (m_core->RunTurn(now, isDone) > 0) continue;
        uint64_t left = timeoutMs - (now - start);
        m_core->WaitForWork(m_core->UntilNextTimer(now, left < 50 ? static_cast<uint32_t>(left) : 50));
    }
}

}  // namespace zmplatform
