// The framework's timer service: ITimerAllocator (periodic timers reported through a
// WBASE_NOTIFY) and IZbTimerManager (timer objects and groups of timers).
#pragma once

#include <cstdint>
#include <memory>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/FrameUnknown.h"

// {270A386D-8E0B-4815-815A-ABDFCFE7368F}
inline constexpr _GUID IID_ITimerAllocator = {0x270A386D, 0x8E0B, 0x4815, {0x81, 0x5A, 0xAB, 0xDF, 0xCF, 0xE7, 0x36, 0x8F}};
// {E6450B00-EA77-4FDB-B1BD-B4951130214E}
inline constexpr _GUID IID_IZbTimerManager = {0xE6450B00, 0xEA77, 0x4FDB, {0xB1, 0xBD, 0xB4, 0x95, 0x11, 0x30, 0x21, 0x4E}};

// Target of a mode-4 timer notification; delivered when OnTimer returns 0.
struct IWTimer {
    virtual HRESULT OnTimer(uint32_t timerId) = 0;
};

// Timer notification modes.
constexpr uint32_t ZBTIMER_NOTIFY_OBJECT = 4;    // call pTimerObject->OnTimer(timer id)
constexpr uint32_t ZBTIMER_NOTIFY_CALLBACK = 5;  // pCallback(message id, timer id, extra, 0, user data)
constexpr uint32_t ZBTIMER_NOTIFY_MSGQUEUE = 6;  // System V message: timer id, then extra

// The notification record of a timer: a WBASE_NOTIFY followed by an extra parameter.
struct ZbTimerNotify {
    uint32_t nNotifyMode = 0;
    union {
        WBASE_NOTIFY_CALLBACK pCallback;
        WBASE_NOTIFY_MSGQUEUE msgQueue;
        IWTimer* pTimerObject;
    };
    uint32_t nMsgID = 0;
    uint64_t dwUserData = 0;
    uint64_t qwExtraParam = 0;

    ZbTimerNotify() : pCallback(nullptr) {}
    // The record's first four fields, and an extra parameter.
    static ZbTimerNotify From(const WBASE_NOTIFY& notify, uint64_t extra = 0);
    // A mode-4 record for an object target.
    static ZbTimerNotify ForObject(IWTimer* target);
    WBASE_NOTIFY ToNotify() const;
};

// Timer ids: 0xFF000000 + slot for a single timer, row * 0x1000000 + index for a member
// of a timer group.
constexpr uint32_t ZBTIMER_SINGLE_ID_BASE = 0xFF000000u;

struct IZbTimer {
    virtual ~IZbTimer() = default;
    // mode 0 = one-shot, 1 = periodic. Restarts a running timer. False for a mode above 1,
    // an interval above 2621430 ms, a periodic interval below 10 ms or a null notify.
    virtual bool Start(uint32_t mode, uint32_t intervalMs, const ZbTimerNotify* notify) = 0;
    virtual bool Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsTimer(uint32_t timerId) = 0;
};

struct IZbGroupTimer {
    virtual ~IZbGroupTimer() = default;
    virtual bool Start(uint32_t index, uint32_t mode, uint32_t intervalMs, const ZbTimerNotify* notify) = 0;
    virtual bool Stop(uint32_t index) = 0;
    virtual bool IsRunning(uint32_t index) = 0;
    virtual bool IsGroupTimer(uint32_t timerId) = 0;
    virtual uint32_t GetTimerIndex(uint32_t timerId) = 0;
};

// Timer objects released after the manager has gone do nothing (and start nothing).
struct IZbTimerManager : public IUnknown {
    // An empty pointer when all timer slots are taken.
    virtual std::shared_ptr<IZbTimer> CreateTimer() = 0;
    // An empty pointer for a row above 199 or already taken, a count of 0 or above 60000,
    // or fewer free slots than count.
    virtual std::shared_ptr<IZbGroupTimer> CreateGroupTimer(uint32_t row, uint32_t count) = 0;
    // Diagnostic dumps of the free slot count and of the scheduled slots, to the framework log.
    virtual void PrintFreeTimerCount() = 0;
    virtual void PrintTimerTable() = 0;
    virtual void ReleaseTimer(std::shared_ptr<IZbTimer>& timer) = 0;
};

struct ITimerAllocator : public IUnknown {
    // A periodic timer of at least 100 ms; its id, or 0 when ms is 0, notify is null or no
    // timer could be added.
    virtual uint32_t AddTimer(uint32_t intervalMs, const WBASE_NOTIFY* notify) = 0;
    // S_OK when the timer was removed; E_UNEXPECTED for 0, a free or unknown id.
    virtual HRESULT RemoveTimer(uint32_t timerId) = 0;
};
