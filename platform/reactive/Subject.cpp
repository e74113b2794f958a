// The machinery of the subjects (see Subject.h): one for every value type. It sees a value as
// an address while the value is passed on, and keeps a copy (KeptValue, made through the
// type's ValueOps) only where one is kept for later: the replay buffer, an event queued behind
// a replay, sent from a handler or left to another thread. The subscribers are SubjectEntry
// objects; a value reaches those of a list through the type's deliver().
#include "platform/reactive/Subject.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace zmplatform::rx::detail {

namespace {

// A subject whose last handle was let go of while a thread was passing events on (a handler
// deleted what owns it): freed once that thread's outermost send is through, as the thread
// may still be passing on that subject's events. Nothing else can reach it by then: every
// handle, signal and observer of it is gone, and its Disposables hold it weakly.
struct Doomed {
    Doomed* next = nullptr;
    void (*destroy)(Doomed*) = nullptr;
};

// What the calling thread is doing with subjects. Its address tells the thread apart.
struct PassingThread {
    int depth = 0;             // how many subjects' events it is passing on now (see Depth)
    Doomed* doomed = nullptr;  // freed when depth is back to 0
};
PassingThread& ThisPassingThread() {
    thread_local PassingThread thread;
    return thread;
}
int& PassingDepth() { return ThisPassingThread().depth; }
[[gnu::noinline]] void FreeDoomed(PassingThread& self) {
    while (Doomed* d = self.doomed) {
        self.doomed = d->next;
        d->destroy(d);
    }
}

// The two sides of a barrier that costs nothing on the side that runs on every send (a turn
// ends with a plain store and then looks at who waits) and all the more on the side that
// runs rarely (a thread that is about to sleep or leave an event). The heavy side makes every
// running thread of the process execute a full barrier (membarrier), so either the ender
// sees the waiter's mark or the waiter sees the turn ended. Where the kernel does not offer
// that, both sides are full fences. Set up once, before the first subject exists.
std::atomic<bool> g_barriersAreFences{true};
void SetUpBarriers() {
    static const bool ready = [] {
        if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0)
            g_barriersAreFences.store(false);
        return true;
    }();
    (void)ready;
}
inline void LightBarrier() {
    if (g_barriersAreFences.load(std::memory_order_relaxed))
        std::atomic_thread_fence(std::memory_order_seq_cst);
    else
        std::atomic_signal_fence(std::memory_order_seq_cst);
}
void HeavyBarrier() {
    if (g_barriersAreFences.load(std::memory_order_relaxed) ||
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

class SubjectCoreImpl final : public SubjectEngine,
                              public std::enable_shared_from_this<SubjectCoreImpl>,
                              private Doomed {
public:
    // capacity: how many values a new subscriber is replayed (0: none). equal (when set)
    // drops a value equal to the latest one.
    SubjectCoreImpl(const ValueOps& ops, size_t capacity, ValueOps::Equal equal)
        : m_ops(ops),
          m_capacity(capacity),
          m_equal(equal),
          m_list(std::make_shared<const SubjectList>()),
          m_current(m_list.get()) {
        SetUpBarriers();
    }

    // Dropped when the subject ended or (with equal) when equal to the latest value. A
    // subscriber that subscribed with origin (not 0) does not get it.
    void Next(const void* value, uint64_t origin) {
        if (m_capacity == 0) {
            PassingThread& self = ThisPassingThread();
            if (m_passer.load(std::memory_order_relaxed) != &self) {
                const uint64_t ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
                if (m_serving.load(std::memory_order_acquire) == ticket)
                    PassInTurn(value, origin, ticket, self);
                else
                    Run(Current{value, nullptr, nullptr, origin, ticket}, nullptr, false);
                return;
            }
        }
        NextKeptOrNested(value, origin);
    }

private:
    // The rest of Next: a value of a replaying subject, or one sent from a handler of this
    // subject. Out of line, so that the common send stays small enough to be inlined whole.
    [[gnu::noinline]] void NextKeptOrNested(const void* value, uint64_t origin) {
        Current event{value, nullptr, nullptr, origin, kInTurn};
        if (m_capacity > 0) {
            // The value kept for replay and the place in the order are taken together, so a
            // new subscriber gets each value once: replayed, or passed on to its entry.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end) return;
            if (m_equal && !m_buffer.empty() && m_equal(m_buffer.back().get(), value)) return;
            if (m_buffer.size() == m_capacity && m_ops.assign) {
                // The oldest copy is dropped: it is reused for the new value.
                KeptValue reused = std::move(m_buffer.front());
                m_buffer.pop_front();
                reused.Assign(value);
                m_buffer.push_back(std::move(reused));
            } else {
                if (m_buffer.size() == m_capacity) m_buffer.pop_front();
                m_buffer.push_back(KeptValue(m_ops, value));
            }
            event.list = m_list.get();
            event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
        } else if (!Passing() || OthersWaiting()) {
            event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
        }
        Pass(event);
    }

public:
    void End(std::optional<Error> error) {
        Ending ending;
        Current event{nullptr, &ending, nullptr, 0, kInTurn};
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end) return;
            m_end = Ending{std::move(error)};
            ending = *m_end;
            if (m_capacity > 0) {
                event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
                event.list = m_list.get();
                done = Replace(std::make_shared<const SubjectList>());
            } else if (!Passing() || OthersWaiting()) {
                event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
            }
        }
        Pass(event);
    }

    Disposable Subscribe(std::shared_ptr<SubjectEntry> entry) {
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::lock_guard<std::mutex> entryLock(entry->mutex);
            for (const KeptValue& v : m_buffer) entry->pending.push_back(SubjectEvent{KeptValue(m_ops, v.get()), {}});
            if (m_end) {
                entry->pending.push_back(SubjectEvent{KeptValue(), *m_end});
            } else {
                auto list = std::make_shared<SubjectList>(*m_list);
                list->push_back(entry);
                done = Replace(std::move(list));
            }
        }
        entry->DrainReplay();
        std::weak_ptr<SubjectCoreImpl> weak = shared_from_this();
        const SubjectEntry* key = entry.get();
        return Disposable::create([weak, key] {
            if (auto core = weak.lock()) core->Remove(key);
        });
    }

    bool ReadLatest(void (*read)(const void* value, void* out), void* out) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_buffer.empty()) return false;
        read(m_buffer.back().get(), out);
        return true;
    }

    size_t SubscriberCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list->size();
    }

    // Frees core, or, while this thread passes events on (it may be passing on core's: a
    // handler let go of the last handle), once its outermost send is through.
    static void Free(SubjectCoreImpl* core) noexcept {
        PassingThread& self = ThisPassingThread();
        if (self.depth == 0) {
            delete core;
            return;
        }
        Doomed& doomed = *core;
        doomed.destroy = [](Doomed* d) { delete static_cast<SubjectCoreImpl*>(d); };
        doomed.next = self.doomed;
        self.doomed = &doomed;
    }

private:
    // The ticket of an event that has no place of its own in the order: it is passed on in
    // the turn of the event whose handler sent it, or (before it is taken) one that has not
    // taken its place yet.
    static constexpr uint64_t kInTurn = std::numeric_limits<uint64_t>::max();

    // An event with its place in the order and, when it was taken with one, the subscribers
    // it goes to (none: the list current in its turn), as it waits in a queue (it owns a copy
    // of its value), and as it is being passed on (it points to the value).
    struct Waiting {
        KeptValue value;
        std::optional<Ending> end;
        const SubjectList* list = nullptr;
        uint64_t origin = 0;
        uint64_t ticket = 0;
    };
    struct Current {
        const void* value;  // set for a value
        const Ending* end;  // set for the terminal event
        const SubjectList* list;  // when set, alive until the event's turn is over (see Retire)
        uint64_t origin;
        uint64_t ticket;
    };
    Waiting Own(const Current& e) const {
        Waiting w{KeptValue(), std::nullopt, e.list, e.origin, e.ticket};
        if (e.value) w.value = KeptValue(m_ops, e.value);
        if (e.end) w.end.emplace(*e.end);
        return w;
    }
    static Waiting& Hold(std::unique_ptr<Waiting>& held) {
        if (!held) held = std::make_unique<Waiting>();
        return *held;
    }
    static Current View(const Waiting& w) {
        return Current{w.value ? w.value.get() : nullptr, w.end ? &*w.end : nullptr, w.list, w.origin, w.ticket};
    }

    // True on the thread passing an event of this subject on, inside its handlers.
    bool Passing() const { return m_passer.load(std::memory_order_relaxed) == &ThisPassingThread(); }
    // Called while passing an event on: another event took its place after the one being
    // passed on. A send from a handler then takes a place of its own behind it: that event's
    // send may have returned before the handler's began (it was left to this thread), and an
    // end passed on first would drop it.
    bool OthersWaiting() const {
        return m_nextTicket.load(std::memory_order_relaxed) != m_serving.load(std::memory_order_relaxed) + 1;
    }

    // Passes event on on this thread once every event before it was passed on. An event
    // sent from inside a handler of this subject is queued and passed on, in the same turn,
    // once the outer one has reached every subscriber (in its own turn when another event
    // took its place meanwhile, and always with a replay buffer, as the buffer holds it in
    // the order it was taken). One sent from inside a handler of another subject does not
    // wait for its turn (the thread it would wait for may be waiting for this one): unless its
    // turn has come, it is left to the thread that passes on the event before it.
    void Pass(const Current& event) {
        if (Passing()) {
            Waiting w = Own(event);
            if (!w.list && w.value) w.list = m_current.load(std::memory_order_seq_cst);
            m_nested->push_back(std::move(w));
            return;
        }
        Run(event, nullptr, false);
    }

    // The common send: a value of a plain subject whose turn came at once, sent by a thread
    // that is not passing on this subject's events (it may be inside another subject's
    // handler). What is out of the ordinary (events its handlers sent,
    // one left for the next turn) goes on in Serve.
    void PassInTurn(const void* value, uint64_t origin, uint64_t ticket, PassingThread& self) {
        Depth depth{self};
        std::vector<Waiting> nested;  // allocates only when used
        m_passer.store(&self, std::memory_order_relaxed);
        m_nested = &nested;
        if (!m_closed) DeliverValue(value, origin, m_current.load(std::memory_order_seq_cst));
        if (!nested.empty()) [[unlikely]] {
            const Current first{value, nullptr, nullptr, origin, ticket};
            Serve(self, nested, first, nullptr, true, true);
            return;
        }
        m_nested = nullptr;
        m_passer.store(nullptr, std::memory_order_relaxed);
        EndTurn(ticket);
        if (m_leftCount.load(std::memory_order_relaxed) != 0) [[unlikely]]
            ServeLeft(self, nested, ticket + 1);
    }

    // Counts the subjects this thread passes events on for; declared before what it passes
    // on, so ended last: the outermost one frees what was let go of meanwhile.
    struct Depth {
        explicit Depth(PassingThread& s) : self(s) { ++self.depth; }
        ~Depth() {
            if (--self.depth == 0 && self.doomed) FreeDoomed(self);
        }
        PassingThread& self;
    };

    // turn: known to be first's turn (held, when set, owns what first points to).
    void Run(const Current& first, std::unique_ptr<Waiting> held, bool turn) {
        PassingThread& self = ThisPassingThread();
        Depth depth{self};
        std::vector<Waiting> nested;  // allocates only when used
        Serve(self, nested, first, std::move(held), turn, false);
    }

    // Passes the event left for ticket on, if no other thread took it.
    [[gnu::noinline]] void ServeLeft(PassingThread& self, std::vector<Waiting>& nested, uint64_t ticket) {
        std::unique_ptr<Waiting> held;
        if (!TakeLeft(ticket, held)) return;
        const Current view = View(*held);
        Serve(self, nested, view, std::move(held), true, false);
    }

    // Passes first on, then the events its handlers sent and those left to this thread, each
    // in its turn. Events are passed by pointer: copying them whole costs more than the rest
    // of a send. delivered: first reached its subscribers already in this turn (its handlers'
    // sends are in nested).
    [[gnu::noinline]] void Serve(PassingThread& self, std::vector<Waiting>& nested, const Current& first,
                                 std::unique_ptr<Waiting> held, bool turn, bool delivered) {
        size_t next = 0;
        const Current* event = &first;
        Current view{};  // what event points to once it is not first
        for (;;) {
            if (!delivered) {
                if (!turn && m_serving.load(std::memory_order_acquire) != event->ticket &&
                    !TakeTurn(event, view, held)) {
                    if (next == nested.size()) return;
                    Hold(held) = std::move(nested[next++]);
                    view = View(*held);
                    event = &view;
                    continue;
                }
                m_passer.store(&self, std::memory_order_relaxed);
                m_nested = &nested;
                Deliver(*event);
            }
            delivered = false;
            const uint64_t ticket = event->ticket;
            while (next < nested.size() && nested[next].ticket == kInTurn) {
                Hold(held) = std::move(nested[next++]);
                view = View(*held);
                Deliver(view);
            }
            m_nested = nullptr;
            m_passer.store(nullptr, std::memory_order_relaxed);
            EndTurn(ticket);
            turn = m_leftCount.load(std::memory_order_relaxed) != 0 && TakeLeft(ticket + 1, held);
            if (!turn) {
                if (next == nested.size()) return;
                Hold(held) = std::move(nested[next++]);
            }
            view = View(*held);
            event = &view;
        }
    }

    // A value to the subscribers on list, in its turn, through the value type's deliver()
    // (out of line: the loop keeps what it reads in registers).
    void DeliverValue(const void* value, uint64_t origin, const SubjectList* list) {
        m_ops.deliver(*list, value, origin);
    }

    // Called in the event's turn.
    void Deliver(const Current& event) {
        if (event.value) {
            if (m_closed) return;
            DeliverValue(event.value, event.origin,
                         event.list ? event.list : m_current.load(std::memory_order_seq_cst));
            return;
        }
        m_closed = true;
        const SubjectList* list = event.list;
        if (!list) {
            // Without a replay buffer the end takes the subscribers it reaches in its turn,
            // so the values taken before it still reach them.
            std::lock_guard<std::mutex> lock(m_mutex);
            list = m_list.get();
            Replace(std::make_shared<const SubjectList>());  // kept: this turn is not over
        }
        for (const auto& entry : *list) entry->DeliverEnd(*event.end);
    }

    // Ends the turn of ticket: the next one's thread may go on.
    void EndTurn(uint64_t ticket) {
        // Paired with the heavy barrier of a thread that goes to sleep, leaves an event or
        // retires a list: either it sees the turn ended, or this thread sees its mark (here,
        // and in the senders' look at the event left for the next turn).
        m_serving.store(ticket + 1, std::memory_order_release);
        LightBarrier();
        if (m_sleepers.load(std::memory_order_relaxed) > 0) {
            { std::lock_guard<std::mutex> lock(m_sleepMutex); }
            m_wake.notify_all();
        }
        if (m_hasRetired.load(std::memory_order_relaxed)) ReleaseRetired();
    }

    // True once it is event's turn; false when the event was left to another thread.
    // When the event is taken back from where it was left, event is pointed to view.
    bool TakeTurn(const Current*& event, Current& view, std::unique_ptr<Waiting>& held) {
        const uint64_t ticket = event->ticket;
        if (PassingDepth() == 1) {  // passing on nothing else
            WaitForTurn(ticket);
            return true;
        }
        if (m_serving.load(std::memory_order_acquire) == ticket) return true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_left.emplace(ticket, Own(*event));
            m_leftCount.fetch_add(1, std::memory_order_relaxed);
        }
        // The turn may have ended meanwhile, its thread not seeing the event left: then it
        // is this thread's to pass on (see EndTurn).
        HeavyBarrier();
        if (m_serving.load(std::memory_order_acquire) == ticket && TakeLeft(ticket, held)) {
            view = View(*held);
            event = &view;
            return true;
        }
        return false;
    }

    // Takes the event left with ticket, if any (and if no other thread took it).
    bool TakeLeft(uint64_t ticket, std::unique_ptr<Waiting>& held) {
        if (m_leftCount.load(std::memory_order_relaxed) == 0) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_left.find(ticket);
        if (it == m_left.end()) return false;
        Hold(held) = std::move(it->second);
        m_left.erase(it);
        m_leftCount.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // Returns once the turn of ticket has come (or gone).
    void WaitForTurn(uint64_t ticket) {
        for (int spin = 0; spin < 64; ++spin)
            if (m_serving.load(std::memory_order_acquire) >= ticket) return;
        // Counted as asleep, under the sleep lock, before the turn is looked at again: a
        // thread that ends a turn after that sees the count (see EndTurn), takes the sleep
        // lock (so this thread is either before its look or asleep) and wakes it.
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_sleepers.fetch_add(1, std::memory_order_relaxed);
        HeavyBarrier();
        while (m_serving.load(std::memory_order_acquire) < ticket) m_wake.wait(lock);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    }

    void Remove(const SubjectEntry* key) {
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto list = std::make_shared<SubjectList>();
            list->reserve(m_list->size());
            for (const auto& e : *m_list)
                if (e.get() != key) list->push_back(e);
            if (list->size() == m_list->size()) return;
            done = Replace(std::move(list));
        }
    }

    // Keeps a replaced list while an event may still be on its way to it (the events point
    // to their list, they do not own it), and hands back, for the caller to release outside
    // the lock, the lists no event can reach any more. Called under m_mutex. An event is on
    // its way from taking its place until its turn is over, so a list may go once every
    // place taken was served. The flag is raised, and the new list published, before the
    // places are looked at; a thread that takes a place after that reads the new list.
    using Retired = std::vector<std::shared_ptr<const SubjectList>>;
    Retired Replace(std::shared_ptr<const SubjectList> list) {
        std::shared_ptr<const SubjectList> old = std::exchange(m_list, std::move(list));
        m_current.store(m_list.get(), std::memory_order_seq_cst);
        m_retired.push_back(std::move(old));
        m_hasRetired.store(true, std::memory_order_seq_cst);
        // With an event on its way, the thread that ends its turn must see the flag (or this
        // one the turn ended).
        if (m_serving.load(std::memory_order_seq_cst) != m_nextTicket.load(std::memory_order_seq_cst))
            HeavyBarrier();
        return TakeRetired();
    }
    Retired TakeRetired() {
        Retired done;
        if (m_serving.load(std::memory_order_seq_cst) != m_nextTicket.load(std::memory_order_seq_cst)) return done;
        m_hasRetired.store(false, std::memory_order_relaxed);
        done.swap(m_retired);
        return done;
    }
    void ReleaseRetired() {
        Retired done;  // released outside the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        done = TakeRetired();
    }

    const ValueOps& m_ops;
    const size_t m_capacity;
    const ValueOps::Equal m_equal;
    mutable std::mutex m_mutex;
    std::shared_ptr<const SubjectList> m_list;  // replaced, never changed in place
    std::atomic<const SubjectList*> m_current;  // m_list's list, for events that take it in their turn
    Retired m_retired;                          // replaced lists events may still point to
    std::atomic<bool> m_hasRetired{false};
    std::deque<KeptValue> m_buffer;
    std::optional<Ending> m_end;
    // The places in the order: the next one to take, and the one whose turn it is (its
    // event alone is being passed on).
    std::atomic<uint64_t> m_nextTicket{0};
    std::atomic<uint64_t> m_serving{0};
    bool m_closed = false;  // the end was passed on; touched in a turn only
    // Threads asleep waiting for their turn, and where they sleep.
    std::atomic<uint32_t> m_sleepers{0};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    // The thread passing an event on now, and where events sent from its handlers wait.
    std::atomic<const PassingThread*> m_passer{nullptr};
    std::vector<Waiting>* m_nested = nullptr;  // touched only by the passing thread
    // Events sent from inside handlers of other subjects, left to the thread whose turn
    // comes before theirs (under the mutex), and how many there are.
    std::map<uint64_t, Waiting> m_left;
    std::atomic<uint32_t> m_leftCount{0};
};

SubjectCoreImpl& Impl(SubjectEngine& engine) { return static_cast<SubjectCoreImpl&>(engine); }
const SubjectCoreImpl& Impl(const SubjectEngine& engine) { return static_cast<const SubjectCoreImpl&>(engine); }

}  // namespace

// ---- KeptValue ----

KeptValue::KeptValue(const ValueOps& ops, const void* value) : m_ops(&ops), m_value(ops.copy(value)) {}

KeptValue::~KeptValue() {
    if (m_value) m_ops->destroy(m_value);
}

KeptValue& KeptValue::operator=(KeptValue&& other) noexcept {
    if (this != &other) {
        if (m_value) m_ops->destroy(m_value);
        m_ops = other.m_ops;
        m_value = std::exchange(other.m_value, nullptr);
    }
    return *this;
}

// ---- SubjectEntry ----

SubjectEntry::~SubjectEntry() = default;

bool SubjectEntry::Queue(const void* value, const ValueOps& ops) {
    std::lock_guard<std::mutex> lock(mutex);
    if (live.load(std::memory_order_relaxed)) return false;
    pending.push_back(SubjectEvent{KeptValue(ops, value), {}});
    return true;
}

void SubjectEntry::DeliverEnd(const Ending& end) {
    if (!live.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!live.load(std::memory_order_relaxed)) {
            pending.push_back(SubjectEvent{KeptValue(), end});
            return;
        }
    }
    Send(end);
}

void SubjectEntry::Send(const Ending& end) {
    if (end.error)
        SendError(*end.error);
    else
        SendCompleted();
}

void SubjectEntry::DrainReplay() {
    for (;;) {
        SubjectEvent event;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (pending.empty()) {
                live.store(true, std::memory_order_release);
                return;
            }
            event = std::move(pending.front());
            pending.pop_front();
        }
        if (event.value)
            SendNext(event.value.get());
        else
            Send(*event.end);
    }
}

// ---- SubjectEngine ----

std::shared_ptr<SubjectEngine> SubjectEngine::Make(const ValueOps& ops, size_t capacity, ValueOps::Equal equal) {
    return std::shared_ptr<SubjectCoreImpl>(new SubjectCoreImpl(ops, capacity, equal), &SubjectCoreImpl::Free);
}

void SubjectEngine::Next(const void* value, uint64_t origin) { Impl(*this).Next(value, origin); }

void SubjectEngine::End(std::optional<Error> error) { Impl(*this).End(std::move(error)); }

Disposable SubjectEngine::Subscribe(std::shared_ptr<SubjectEntry> entry) {
    return Impl(*this).Subscribe(std::move(entry));
}

bool SubjectEngine::ReadLatest(void (*read)(const void* value, void* out), void* out) const {
    return Impl(*this).ReadLatest(read, out);
}

size_t SubjectEngine::SubscriberCount() const { return Impl(*this).SubscriberCount(); }

}  // namespace zmplatform::rx::detail
