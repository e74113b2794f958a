#include "platform/reactive/Scheduler.h"

#include <atomic>
#include <string>
#include <utility>

#include "platform/MainLoop.h"

namespace zmplatform::rx {

namespace {

// One scheduled block: runs once unless cancelled first.
class ScheduledBlock {
public:
    explicit ScheduledBlock(std::function<void()> block) : m_block(std::move(block)) {}

    void Run() {
        if (m_done.exchange(true, std::memory_order_acq_rel)) return;
        std::function<void()> block = std::move(m_block);  // its captures go once it ran
        block();
    }
    void Cancel() {
        if (m_done.exchange(true, std::memory_order_acq_rel)) return;
        std::function<void()> dropped = std::move(m_block);
    }
    bool Done() const { return m_done.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_done{false};
    std::function<void()> m_block;  // touched only by whoever set m_done first
};

// The handle of a scheduled block. The queue holds the block, the handle holds the block and
// its timer: nothing the queue holds refers back to the timer.
class ScheduledDisposable : public Disposable::Impl {
public:
    ScheduledDisposable(std::shared_ptr<ScheduledBlock> block, TimerToken token)
        : m_block(std::move(block)), m_token(std::move(token)) {}
    void dispose() override {
        m_block->Cancel();
        m_token.cancel();
    }
    bool isDisposed() const override { return m_block->Done(); }

private:
    std::shared_ptr<ScheduledBlock> m_block;
    TimerToken m_token;
};

std::atomic<uint32_t> g_lanes{0};

}  // namespace

Scheduler Scheduler::mainThread() {
    Scheduler s;
    s.m_queue = DispatchQueue::main();
    return s;
}

Scheduler Scheduler::immediate() { return Scheduler(); }

Scheduler Scheduler::background(QoS qos) {
    Scheduler s;
    s.m_owned = std::make_shared<SerialQueue>("zm.rx.background." + std::to_string(++g_lanes), qos);
    s.m_queue = s.m_owned->queue();
    return s;
}

Scheduler Scheduler::on(DispatchQueue queue) {
    Scheduler s;
    s.m_queue = std::move(queue);
    return s;
}

Scheduler Scheduler::currentOrBackground() {
    if (MainLoop::Main().IsLoopThread()) return mainThread();
    return background();
}

bool Scheduler::isCurrent() const { return isImmediate() || m_queue.isCurrent(); }

Disposable Scheduler::schedule(std::function<void()> block) const {
    if (!block) return Disposable::disposed();
    if (isImmediate()) {
        block();
        return Disposable::disposed();
    }
    auto scheduled = std::make_shared<ScheduledBlock>(std::move(block));
    if (!m_queue.async([scheduled, owned = m_owned] { scheduled->Run(); })) scheduled->Cancel();
    return Disposable(std::make_shared<ScheduledDisposable>(scheduled, TimerToken()));
}

Disposable Scheduler::after(uint32_t delayMs, std::function<void()> block) const {
    if (!block) return Disposable::disposed();
    auto scheduled = std::make_shared<ScheduledBlock>(std::move(block));
    DispatchQueue queue = isImmediate() ? DispatchQueue::global() : m_queue;
    TimerToken token = queue.after(delayMs, [scheduled, owned = m_owned] { scheduled->Run(); });
    if (!token) scheduled->Cancel();
    return Disposable(std::make_shared<ScheduledDisposable>(scheduled, std::move(token)));
}

}  // namespace zmplatform::rx
