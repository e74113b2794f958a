// Own whiteboard changes kept until the server's order of them is known: a queue bounded both by
// the number of changes and by their bytes, dropping the oldest first. The newest is always kept,
// so what is held stays under the byte bound plus one change (which the message that carried it
// held as well). Not locked: it belongs to its owner's thread.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace multiwhiteboard {

template <typename T>
class BoundedChanges {
public:
    BoundedChanges(size_t mostCount, size_t mostBytes) : m_mostCount(mostCount), m_mostBytes(mostBytes) {}

    // Appends an item that stands for bytes bytes, then drops the oldest while more than the
    // bound's count are kept or their bytes pass the bound's bytes (never the newest). The
    // number of items dropped.
    size_t Push(T item, size_t bytes) {
        m_items.emplace_back(std::move(item), bytes);
        m_bytes += bytes;
        size_t dropped = 0;
        while (m_items.size() > 1 && (m_items.size() > m_mostCount || m_bytes > m_mostBytes)) {
            PopFront();
            ++dropped;
        }
        return dropped;
    }
    void PopFront() {
        m_bytes -= m_items.front().second;
        m_items.pop_front();
    }
    void Clear() {
        m_items.clear();
        m_bytes = 0;
    }
    bool Empty() const { return m_items.empty(); }
    size_t Size() const { return m_items.size(); }
    size_t Bytes() const { return m_bytes; }
    const T& Front() const { return m_items.front().first; }
    // The items, oldest first.
    std::vector<T> Items() const {
        std::vector<T> out;
        out.reserve(m_items.size());
        for (const auto& item : m_items) out.push_back(item.first);
        return out;
    }

private:
    size_t m_mostCount;
    size_t m_mostBytes;
    size_t m_bytes = 0;
    std::deque<std::pair<T, size_t>> m_items;
};

}  // namespace multiwhiteboard
