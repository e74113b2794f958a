// A hashed timer wheel of fixed capacity: 262144 buckets of 10 ms (one turn is about 43.7
// minutes), 20000 timer slots and 200 group rows, all preallocated. Every operation holds
// the installed lock; expiry callbacks run with it held and may start, stop or free timers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framecore/base/WTime.h"

// The lock the wheel runs its operations under (recursive: callbacks re-enter).
struct RosLock {
    virtual ~RosLock() = default;
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
};

template <class T>
class RosTimer {
public:
    static constexpr uint32_t kBuckets = 262144;
    static constexpr uint32_t kBucketMask = kBuckets - 1;
    static constexpr int32_t kSlots = 20000;
    static constexpr uint32_t kRows = 200;
    static constexpr uint32_t kMaxGroupCount = 60000;
    static constexpr uint32_t kTickMs = 10;
    static constexpr uint32_t kMaxIntervalMs = 2621430;
    // A pass that would cover this many buckets or more is a clock step, not elapsed time.
    static constexpr uint32_t kJumpBuckets = 201;
    static constexpr uint8_t kNoGroup = 255;

    enum : uint8_t { kFree = 0, kIdle = 1, kScheduled = 2 };

    typedef void (*PFN_TimeOut)(uint8_t group, uint32_t index, const T& notify);

    RosTimer() : m_bucketHead(kBuckets, -1), m_bucketTail(kBuckets, -1), m_slots(kSlots), m_rows(kRows) {
        for (int32_t i = 0; i < kSlots; ++i) {
            m_slots[i].prev = i - 1;
            m_slots[i].next = i + 1 < kSlots ? i + 1 : -1;
        }
        m_freeHead = 0;
        m_freeCount = kSlots;
    }
    virtual ~RosTimer() = default;
    RosTimer(const RosTimer&) = delete;
    RosTimer& operator=(const RosTimer&) = delete;

    // The clock the wheel runs on, in ms.
    virtual uint32_t GetCurrentTimeMs() { return WBASELIB::timeGetTime(); }

    void SetLock(RosLock* lock) { m_pLock = lock; }
    void SetTimeOutCallback(PFN_TimeOut callback) {
        Guard g(this);
        m_pfnTimeOut = callback;
    }
    // Anchors the wheel at the current time.
    void SetCurrentPosition() {
        Guard g(this);
        m_position = (GetCurrentTimeMs() / kTickMs) & kBucketMask;
        m_offset = 0;
    }

    // A free slot, now allocated and idle; -1 when none is free.
    int32_t AllocSlot(uint8_t owner = 0) {
        Guard g(this);
        if (m_freeHead < 0) return -1;
        int32_t s = m_freeHead;
        Unlink(m_freeHead, s);
        PushFront(m_usedHead, s);
        Slot& slot = m_slots[s];
        slot.group = kNoGroup;
        slot.groupIndex = 0;
        slot.state = kIdle;
        slot.owner = owner;
        --m_freeCount;
        return s;
    }

    // Frees an allocated or scheduled single timer (a group member only goes with its
    // group). When owner is given, the slot must have been allocated by that owner.
    bool FreeSlot(int32_t s, int owner = -1) {
        Guard g(this);
        if (!ValidSlot(s)) return false;
        Slot& slot = m_slots[s];
        uint8_t st = slot.state & 0x0F;
        if (st == kFree || slot.group != kNoGroup) return false;
        if (owner >= 0 && slot.owner != owner) return false;
        if (st == kScheduled) Unschedule(s);
        ReleaseSlot(s);
        return true;
    }

    bool StartSlot(int32_t s, uint32_t mode, uint32_t ms, const T* notify) {
        Guard g(this);
        if (!ValidSlot(s) || m_slots[s].group != kNoGroup) return false;
        return StartLocked(s, mode, ms, notify);
    }
    bool StopSlot(int32_t s) {
        Guard g(this);
        if (!ValidSlot(s) || (m_slots[s].state & 0x0F) != kScheduled) return false;
        Unschedule(s);
        return true;
    }
    bool IsSlotRunning(int32_t s) {
        Guard g(this);
        return ValidSlot(s) && (m_slots[s].state & 0x0F) == kScheduled;
    }

    // Reserves count slots for group row; the row stays taken for the life of the wheel.
    bool ReserveGroup(uint32_t row, uint32_t count) {
        Guard g(this);
        if (row >= kRows || count == 0 || count > kMaxGroupCount) return false;
        if (m_freeCount < static_cast<int32_t>(count) || m_rows[row].members) return false;
        Row& r = m_rows[row];
        r.members.reset(new int32_t[count]);
        r.count = static_cast<uint16_t>(count);
        r.released = false;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t s = m_freeHead;
            Unlink(m_freeHead, s);
            PushFront(m_usedHead, s);
            Slot& slot = m_slots[s];
            slot.group = static_cast<uint8_t>(row);
            slot.groupIndex = static_cast<uint16_t>(i);
            slot.state = kIdle;
            slot.owner = 0;
            r.members[i] = s;
        }
        m_freeCount -= static_cast<int32_t>(count);
        return true;
    }
    bool StartGroupMember(uint32_t row, uint32_t index, uint32_t mode, uint32_t ms, const T* notify) {
        Guard g(this);
        int32_t s = MemberSlot(row, index);
        return s >= 0 && StartLocked(s, mode, ms, notify);
    }
    bool StopGroupMember(uint32_t row, uint32_t index) {
        Guard g(this);
        int32_t s = MemberSlot(row, index);
        if (s < 0 || (m_slots[s].state & 0x0F) != kScheduled) return false;
        Unschedule(s);
        return true;
    }
    bool IsGroupMemberRunning(uint32_t row, uint32_t index) {
        Guard g(this);
        int32_t s = MemberSlot(row, index);
        return s >= 0 && (m_slots[s].state & 0x0F) == kScheduled;
    }
    // Gives the members' slots back; the row itself stays taken.
    bool ReleaseGroup(uint32_t row) {
        Guard g(this);
        if (row >= kRows || !m_rows[row].members || m_rows[row].released) return false;
        Row& r = m_rows[row];
        for (uint32_t i = 0; i < r.count; ++i) {
            uint8_t st = m_slots[r.members[i]].state & 0x0F;
            if (st != kIdle && st != kScheduled) return false;
        }
        for (uint32_t i = 0; i < r.count; ++i) {
            int32_t s = r.members[i];
            if ((m_slots[s].state & 0x0F) == kScheduled) Unschedule(s);
            ReleaseSlot(s);
        }
        r.released = true;
        return true;
    }

    // One pass: fires everything due since the last pass. A clock step of more than about
    // 2 s (or backwards) re-anchors the wheel at its current position instead.
    void Advance() {
        Guard g(this);
        uint32_t ticks = GetCurrentTimeMs() / kTickMs;
        uint32_t target = ticks + m_offset;
        if (((target - m_position) & kBucketMask) >= kJumpBuckets) {
            m_offset = (m_position - ticks) & kBucketMask;
            Drain(m_position);
            return;
        }
        uint32_t end = target & kBucketMask;
        if (end == m_position) {
            Drain(end);
            return;
        }
        uint32_t old = m_position;
        m_position = end;
        for (uint32_t b = old;; b = (b + 1) & kBucketMask) {
            Drain(b);
            if (b == end) break;
        }
    }

    int32_t GetFreeSlotCount() {
        Guard g(this);
        return m_freeCount;
    }
    uint32_t GetCurrentPosition() {
        Guard g(this);
        return m_position;
    }

protected:
    struct Slot {
        int32_t prev = -1;
        int32_t next = -1;
        uint8_t state = kFree;  // low 4 bits: state; high 4 bits: 0 one-shot, 1 periodic
        uint8_t group = kNoGroup;
        uint16_t groupIndex = 0;
        int32_t intervalTicks = 0;
        uint32_t dueBucket = 0;
        T notify{};
        uint8_t owner = 0;
        int32_t bucketPrev = -1;
        int32_t bucketNext = -1;
        uint64_t scheduledAt = 0;  // scheduling sequence number
    };
    struct Row {
        uint16_t count = 0;
        bool released = false;
        std::unique_ptr<int32_t[]> members;
    };
    class Guard {
    public:
        explicit Guard(RosTimer* t) : m_lock(t->m_pLock) {
            if (m_lock) m_lock->Lock();
        }
        ~Guard() {
            if (m_lock) m_lock->UnLock();
        }

    private:
        RosLock* m_lock;
    };

    bool ValidSlot(int32_t s) const { return s >= 0 && s < kSlots; }

    int32_t MemberSlot(uint32_t row, uint32_t index) const {
        if (row >= kRows) return -1;
        const Row& r = m_rows[row];
        if (!r.members || r.released || index >= r.count) return -1;
        return r.members[index];
    }

    bool StartLocked(int32_t s, uint32_t mode, uint32_t ms, const T* notify) {
        if (!notify || mode > 1 || ms > kMaxIntervalMs || (mode == 1 && ms < kTickMs)) return false;
        Slot& slot = m_slots[s];
        uint8_t st = slot.state & 0x0F;
        if (st == kFree) return false;
        if (st == kScheduled) Unschedule(s);
        slot.state = static_cast<uint8_t>((mode << 4) | kIdle);
        slot.intervalTicks = static_cast<int32_t>(ms / kTickMs);
        slot.notify = *notify;
        slot.dueBucket = (static_cast<uint32_t>(slot.intervalTicks) + m_position) & kBucketMask;
        Schedule(s);
        return true;
    }

    void Schedule(int32_t s) {
        Slot& slot = m_slots[s];
        uint32_t b = slot.dueBucket;
        slot.bucketNext = -1;
        slot.bucketPrev = m_bucketTail[b];
        if (slot.bucketPrev >= 0)
            m_slots[slot.bucketPrev].bucketNext = s;
        else
            m_bucketHead[b] = s;
        m_bucketTail[b] = s;
        slot.scheduledAt = m_scheduleSeq++;
        slot.state = static_cast<uint8_t>((slot.state & 0xF0) | kScheduled);
    }

    void Unschedule(int32_t s) {
        Slot& slot = m_slots[s];
        uint32_t b = slot.dueBucket;
        if (slot.bucketPrev >= 0)
            m_slots[slot.bucketPrev].bucketNext = slot.bucketNext;
        else
            m_bucketHead[b] = slot.bucketNext;
        if (slot.bucketNext >= 0)
            m_slots[slot.bucketNext].bucketPrev = slot.bucketPrev;
        else
            m_bucketTail[b] = slot.bucketPrev;
        slot.bucketPrev = slot.bucketNext = -1;
        slot.state = static_cast<uint8_t>((slot.state & 0xF0) | kIdle);
    }

    // Fires the bucket's timers that were due before the drain began; timers scheduled into
    // it by the callbacks wait for the next pass.
    void Drain(uint32_t b) {
        uint64_t limit = m_scheduleSeq;
        for (;;) {
            int32_t s = m_bucketHead[b];
            if (s < 0 || m_slots[s].scheduledAt >= limit) break;
            Unschedule(s);
            Fire(s);
        }
    }

    void Fire(int32_t s) {
        Slot& slot = m_slots[s];
        uint8_t group = slot.group;
        uint32_t index = group == kNoGroup ? static_cast<uint32_t>(s) : slot.groupIndex;
        T copy = slot.notify;
        uint8_t mode = slot.state >> 4;
        if (mode > 1) return;
        if (mode == 1) {
            slot.dueBucket = (slot.dueBucket + static_cast<uint32_t>(slot.intervalTicks)) & kBucketMask;
            Schedule(s);
        }
        if (m_pfnTimeOut) m_pfnTimeOut(group, index, copy);
    }

    void ReleaseSlot(int32_t s) {
        Unlink(m_usedHead, s);
        PushFront(m_freeHead, s);
        Slot& slot = m_slots[s];
        slot.state = kFree;
        slot.group = kNoGroup;
        slot.groupIndex = 0;
        ++m_freeCount;
    }

    void Unlink(int32_t& head, int32_t s) {
        Slot& slot = m_slots[s];
        if (slot.prev >= 0)
            m_slots[slot.prev].next = slot.next;
        else
            head = slot.next;
        if (slot.next >= 0) m_slots[slot.next].prev = slot.prev;
        slot.prev = slot.next = -1;
    }
    void PushFront(int32_t& head, int32_t s) {
        Slot& slot = m_slots[s];
        slot.prev = -1;
        slot.next = head;
        if (head >= 0) m_slots[head].prev = s;
        head = s;
    }

    std::vector<int32_t> m_bucketHead;
    std::vector<int32_t> m_bucketTail;
    std::vector<Slot> m_slots;
    std::vector<Row> m_rows;
    int32_t m_freeHead = -1;
    int32_t m_usedHead = -1;
    uint32_t m_position = 0;
    int32_t m_freeCount = 0;
    uint32_t m_offset = 0;
    PFN_TimeOut m_pfnTimeOut = nullptr;
    RosLock* m_pLock = nullptr;
    uint64_t m_scheduleSeq = 0;
};
