// A growable array: a count, a capacity and the items, kept in one block. A full vector grows
// to capacity * 2 + capacity * 3 / 8 + 32 items (so an empty one takes 32 at its first add);
// items move to the new block. Not locked.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace WBASELIB {

template <typename T>
class Vector {
public:
    Vector() = default;
    Vector(const Vector& other) {
        if (!Reserve(other.m_count)) throw std::bad_alloc();
        for (uint32_t i = 0; i < other.m_count; ++i) new (&m_items[i]) T(other.m_items[i]);
        m_count = other.m_count;
    }
    Vector(Vector&& other) noexcept : m_count(other.m_count), m_capacity(other.m_capacity), m_items(other.m_items) {
        other.m_count = other.m_capacity = 0;
        other.m_items = nullptr;
    }
    ~Vector() {
        Clear();
        std::free(m_items);
    }
    Vector& operator=(const Vector& other) {
        if (this != &other) {
            Vector copy(other);
            Swap(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        Vector moved(std::move(other));
        Swap(moved);
        return *this;
    }

    // The capacity a full vector of `capacity` items grows to; 0 when that would pass the
    // largest vector of T (the vector then cannot grow).
    static uint32_t NextCapacity(uint32_t capacity) {
        const uint64_t next = uint64_t(capacity) * 2 + capacity * uint64_t(3) / 8 + 32;
        return next > MaxItems() ? 0 : static_cast<uint32_t>(next);
    }

    // Appends a copy (item may be one of the vector's own); false, nothing changed, when the
    // vector cannot grow.
    bool Add(const T& item) {
        if (m_count == m_capacity) return Add(T(item));
        new (&m_items[m_count]) T(item);
        ++m_count;
        return true;
    }
    bool Add(T&& item) {
        if (!MakeRoom()) return false;
        new (&m_items[m_count]) T(std::move(item));
        ++m_count;
        return true;
    }
    // Removes the item at index, moving the later ones down; false for an index out of range.
    bool RemoveAt(uint32_t index) {
        if (index >= m_count) return false;
        for (uint32_t i = index; i + 1 < m_count; ++i) m_items[i] = std::move(m_items[i + 1]);
        m_items[--m_count].~T();
        return true;
    }
    // Destroys every item; the capacity stays.
    void Clear() {
        for (uint32_t i = 0; i < m_count; ++i) m_items[i].~T();
        m_count = 0;
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    // Unchecked, as for an array: index must be below GetCount().
    T& operator[](uint32_t index) { return m_items[index]; }
    const T& operator[](uint32_t index) const { return m_items[index]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

private:
    static constexpr uint64_t MaxItems() { return (uint64_t(UINT32_MAX) / sizeof(T)) & 0xFFFFFFFFu; }

    // Room for one more item, growing by the rule when full.
    bool MakeRoom() {
        if (m_count < m_capacity) return true;
        const uint32_t next = NextCapacity(m_capacity);
        return next != 0 && Reserve(next);
    }
    // A block of at least capacity items; false when memory runs out.
    bool Reserve(uint32_t capacity) {
        if (capacity <= m_capacity) return true;
        T* items = static_cast<T*>(std::malloc(size_t(capacity) * sizeof(T)));
        if (items == nullptr) return false;
        for (uint32_t i = 0; i < m_count; ++i) {
            new (&items[i]) T(std::move_if_noexcept(m_items[i]));
            m_items[i].~T();
        }
        std::free(m_items);
        m_items = items;
        m_capacity = capacity;
        return true;
    }
    void Swap(Vector& other) noexcept {
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_items, other.m_items);
    }

    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    T* m_items = nullptr;
};

}  // namespace WBASELIB
