// A pool of fixed-size elements that grows in batches and never shrinks while it lives.
// Elements are default-constructed once, when their batch is made, and keep their contents
// across Free/Alloc: callers reset what they need.
//
// Locks: one plain (not recursive) mutex, held while the free list changes, while a batch is
// made (the elements' constructors run under it) and while Clear deletes the batches (the
// elements' destructors run under it; a UDP socket's joins its own send thread, which uses
// other pools only). Constructors and destructors must not use the same pool, nor wait for a
// thread that does. Nothing else is called under the lock, so callers may hold locks of their
// own when they call in; no caller is called back with it held.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace WBASELIB {

template <typename T>
class WElementAllocator {
public:
    explicit WElementAllocator(uint32_t batchSize) : m_batch(batchSize == 0 ? 1 : batchSize) {}
    virtual ~WElementAllocator() { Clear(); }
    WElementAllocator(const WElementAllocator&) = delete;
    WElementAllocator& operator=(const WElementAllocator&) = delete;

    // A free element, growing by one batch when none is free; null only when growing fails.
    T* Alloc() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_head && !Grow()) return nullptr;
        Node* n = m_head;
        m_head = n->next;
        if (!m_head) m_tail = nullptr;
        n->next = nullptr;
        return &n->value;
    }

    // Returns an element taken from this pool; it is reused after every element that was
    // already free (first freed, first reused).
    void Free(T* element) {
        if (!element) return;
        Node* n = reinterpret_cast<Node*>(element);
        n->next = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        Append(n, n);
    }

    // Returns count elements (nulls skipped) with one take of the lock, in the order given,
    // as that many Free calls would.
    void Free(T* const* elements, uint32_t count) {
        Node* first = nullptr;
        Node* last = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            if (!elements[i]) continue;
            Node* n = reinterpret_cast<Node*>(elements[i]);
            n->next = nullptr;
            if (last)
                last->next = n;
            else
                first = n;
            last = n;
        }
        if (!first) return;
        std::lock_guard<std::mutex> guard(m_lock);
        Append(first, last);
    }

    // Deletes every batch: every element, handed out or free, becomes invalid; only once no
    // other thread uses the pool any more. It takes the lock so that what other threads did
    // with the pool before (a Free on a thread that has not been joined) is seen. The count of
    // elements made stays.
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        for (Node* block : m_blocks) delete[] block;
        m_blocks.clear();
        m_head = m_tail = nullptr;
    }

    // Elements made so far; may be read while another thread grows the pool.
    uint32_t GetTotal() const { return m_total.load(std::memory_order_relaxed); }

private:
    // The element first, so that an element's address is its node's address.
    struct Node {
        T value{};
        Node* next = nullptr;
    };

    // Links the chain first..last after the free elements (under the lock).
    void Append(Node* first, Node* last) {
        if (m_tail)
            m_tail->next = first;
        else
            m_head = first;
        m_tail = last;
    }

    bool Grow() {
        Node* block = new (std::nothrow) Node[m_batch];
        if (!block) return false;
        try {
            m_blocks.push_back(block);
        } catch (...) {
            delete[] block;
            return false;
        }
        // The last element of the array is handed out first, the first one last.
        for (uint32_t i = m_batch - 1; i > 0; --i) block[i].next = &block[i - 1];
        block[0].next = nullptr;
        m_head = &block[m_batch - 1];
        m_tail = &block[0];
        m_total.fetch_add(m_batch, std::memory_order_relaxed);
        return true;
    }

    std::vector<Node*> m_blocks;
    uint32_t m_batch;
    std::atomic<uint32_t> m_total{0};
    std::mutex m_lock;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};

}  // namespace WBASELIB
