// A serial queue of cancellable operations: each added block runs once, in the order added,
// unless it was cancelled before it began. A running operation is never interrupted; it can
// ask OperationQueue::currentOperation()->isCancelled() and stop early.
//
// Locks: one per queue, one per operation (taken inside the queue's); neither is held while
// a block runs or is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform {

class Operation {
public:
    // Cancels it: true when it had not begun (it will not run, its block is destroyed now);
    // a running operation only sees isCancelled(); a finished one does not change.
    bool cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    // It ran to its end, or was cancelled before it began.
    bool isFinished() const;

    struct Shared;  // what the operation shares with its queue
    Operation(DispatchBlock block, std::weak_ptr<Shared> queue);

private:
    friend class OperationQueue;
    void Run();
    enum class Phase { Pending, Executing, Finished };
    mutable std::mutex m_mutex;
    DispatchBlock m_block;
    Phase m_phase = Phase::Pending;
    bool m_cancelled = false;
    std::weak_ptr<Shared> m_queue;
};

class OperationQueue {
public:
    explicit OperationQueue(std::string label, QoS qos = QoS::Default);
    // Cancels what has not begun; a running operation finishes on its worker.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Queues block as an operation; null when block is empty.
    std::shared_ptr<Operation> addOperation(DispatchBlock block);
    // Cancels every operation: those not begun are dropped (their blocks destroyed now), the
    // running one is marked cancelled and finishes.
    void cancelAll();
    // Operations not yet finished (queued and running).
    size_t operationCount() const;
    // Waits until every operation added so far has finished: true then, false when timeoutMs
    // of the driven clock passed first or when called from one of this queue's operations
    // (which would wait for itself).
    bool waitUntilAllOperationsAreFinished(uint32_t timeoutMs = kWaitForever) const;
    DispatchQueue underlyingQueue() const { return m_queue.queue(); }

    // The operation this thread runs, or null.
    static Operation* currentOperation();

private:
    std::shared_ptr<Operation::Shared> m_shared;
    SerialQueue m_queue;
};

}  // namespace zmplatform
