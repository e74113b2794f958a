#include "platform/dispatch/OperationQueue.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/dispatch/DispatchCore.h"

namespace zmplatform {

struct Operation::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Operation>> queued;  // cancelled ones are skipped when reached
    std::shared_ptr<Operation> running;

    bool AllFinished() const {
        if (running) return false;
        return std::all_of(queued.begin(), queued.end(), [](const auto& op) { return op->isFinished(); });
    }
    void Changed() {
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    }
    // Runs the next operation that was not cancelled.
    void RunNext() {
        std::shared_ptr<Operation> op;
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (!queued.empty() && !op) {
                op = std::move(queued.front());
                queued.pop_front();
                if (op->isFinished()) op.reset();
            }
            if (!op) return;
            running = op;
        }
        op->Run();
        std::lock_guard<std::mutex> lock(mutex);
        running.reset();
        changed.notify_all();
    }
};

namespace {

thread_local Operation* t_operation = nullptr;

}  // namespace

Operation::Operation(DispatchBlock block, std::weak_ptr<Shared> queue)
    : m_block(std::move(block)), m_queue(std::move(queue)) {}

bool Operation::cancel() {
    DispatchBlock doomed;  // destroyed outside the lock
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_phase == Phase::Finished || m_cancelled) return false;
        m_cancelled = true;
        if (m_phase == Phase::Pending) {
            m_phase = Phase::Finished;
            doomed = std::move(m_block);
            dropped = true;
        }
    }
    if (dropped)
        if (auto queue = m_queue.lock()) queue->Changed();
    return dropped;
}

bool Operation::isCancelled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

bool Operation::isExecuting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_phase == Phase::Executing;
}

bool Operation::isFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_phase == Phase::Finished;
}

void Operation::Run() {
    DispatchBlock block;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_phase != Phase::Pending) return;
        m_phase = Phase::Executing;
        block = std::move(m_block);
    }
    Operation* outer = t_operation;
    t_operation = this;
    block();
    t_operation = outer;
    block = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_phase = Phase::Finished;
}

OperationQueue::OperationQueue(std::string label, QoS qos)
    : m_shared(std::make_shared<Operation::Shared>()), m_queue(std::move(label), qos) {}

OperationQueue::~OperationQueue() { cancelAll(); }

std::shared_ptr<Operation> OperationQueue::addOperation(DispatchBlock block) {
    if (!block) return nullptr;
    auto op = std::make_shared<Operation>(std::move(block), m_shared);
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->queued.push_back(op);
    }
    // One drain step per operation; a step whose operation was cancelled runs the next one.
    m_queue.async([shared = m_shared] { shared->RunNext(); });
    return op;
}

void OperationQueue::cancelAll() {
    std::deque<std::shared_ptr<Operation>> dropped;
    std::shared_ptr<Operation> running;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        dropped.swap(m_shared->queued);
        running = m_shared->running;
    }
    for (auto& op : dropped) op->cancel();
    if (running) running->cancel();
    m_shared->Changed();
}

size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    size_t count = m_shared->running ? 1 : 0;
    for (const auto& op : m_shared->queued)
        if (!op->isFinished()) ++count;
    return count;
}

bool OperationQueue::waitUntilAllOperationsAreFinished(uint32_t timeoutMs) const {
    if (m_queue.queue().isCurrent()) return false;
    Operation::Shared& s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    return dispatch_detail::WaitDriven(lock, s.changed, timeoutMs, [&s] { return s.AllFinished(); });
}

Operation* OperationQueue::currentOperation() { return t_operation; }

}  // namespace zmplatform
