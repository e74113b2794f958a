// The media processor's lists of media senders and media receivers. Each manager owns its
// entries: an entry added is destroyed by RemoveAll..., or by whoever takes it out with
// FindAndErase... (the caller then owns it).
//
// Locks: each manager has one recursive lock guarding its list; every operation holds it for its
// whole run, except the remove-all operations, which hold it only while they detach the list and
// stop and destroy the entries with it released. A caller may hold the lock (Lock/Unlock or
// CManagerGuard) around a find and its work on the found entry; the find takes it again. The
// entries' own locks (their data sinks, QoS clients) are taken inside a manager's lock, never the
// other way round. Found pointers stay valid only while no other thread removes the entry.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/base/WLock.h"

namespace wmultiavmp {

// Folds one loss rate into the half record (max, min, sum) of the QoS summary; count counts
// the entries folded so far. Max and min compare as unsigned numbers; the sum wraps.
void FoldLossRate(uint32_t lossRate, uint32_t& count, int32_t& maxRate, int32_t& minRate, int32_t& sum);
// Turns the sum into the average once at least one entry was folded.
void FinishLossRates(uint32_t count, int32_t& sum);

class CMediaSenderManager {
public:
    CMediaSenderManager() = default;
    virtual ~CMediaSenderManager();
    CMediaSenderManager(const CMediaSenderManager&) = delete;
    CMediaSenderManager& operator=(const CMediaSenderManager&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.UnLock(); }

    void AddMediaSender(CMediaSender* sender);
    CMediaSender* FindMediaSender(uint8_t mediaType, const std::string& mediaId);
    CMediaSender* FindAndEraseMediaSender(uint8_t mediaType, const std::string& mediaId);
    void SetDataSink(uint8_t mediaType, const std::string& mediaId, IMediaDataSink* sink, uint64_t userData);
    void SetDataSinkALL(IMediaDataSink* sink, uint64_t userData);
    // Fills the upload half; untouched when no sender has a QoS client. The average field is
    // added to, so the caller zeroes the record first.
    void GetQosState(MULTIAV_QOSSTATE* state);
    // Stops every sender, releases its source object and destroys it; returns 1.
    int RemoveAllMediaSender();
    // Calls f(sender) for each sender in order, under the lock.
    template <class F>
    void ForEach(F f) {
        WBASELIB::WAutoLock guard(&m_lock);
        for (CMediaSender* s : m_list) f(s);
    }
    size_t Count();

    // Stops the sender, releases its source object and deletes it.
    static void DestroySender(CMediaSender* sender);

private:
    std::list<CMediaSender*> m_list;
    WBASELIB::WLock m_lock;
};

class CMediaReceiverManager {
public:
    CMediaReceiverManager() = default;
    virtual ~CMediaReceiverManager();
    CMediaReceiverManager(const CMediaReceiverManager&) = delete;
    CMediaReceiverManager& operator=(const CMediaReceiverManager&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.UnLock(); }

    void AddMediaReceiver(CMediaReceiver* receiver);
    CMediaReceiver* FindMediaReceiver(const std::string& userId, uint8_t mediaType, const std::string& mediaId);
    // The first receiver whose stream-server stream id equals streamId (empty: still without one).
    CMediaReceiver* FindMediaReceiverByStreamId(const std::string& streamId);
    CMediaReceiver* FindAndEraseMediaReceiver(const std::string& userId, uint8_t mediaType,
                                              const std::string& mediaId);
    // The first receiver with the key gets the sink; no match changes nothing.
    void SetDataSink(const std::string& userId, uint8_t mediaType, const std::string& mediaId, IMediaDataSink* sink,
                     uint64_t userData);
    void SetDataSinkALL(IMediaDataSink* sink, uint64_t userData);
    // Fills the download half; see CMediaSenderManager::GetQosState.
    void GetQosState(MULTIAV_QOSSTATE* state);
    int RemoveAllMediaReceiver();
    template <class F>
    void ForEach(F f) {
        WBASELIB::WAutoLock guard(&m_lock);
        for (CMediaReceiver* r : m_list) f(r);
    }
    size_t Count();

    static void DestroyReceiver(CMediaReceiver* receiver);

private:
    std::list<CMediaReceiver*> m_list;
    WBASELIB::WLock m_lock;
};

// Holds a manager's lock for a scope.
template <class Manager>
class CManagerGuard {
public:
    explicit CManagerGuard(Manager& m) : m_manager(m) { m_manager.Lock(); }
    ~CManagerGuard() { m_manager.Unlock(); }
    CManagerGuard(const CManagerGuard&) = delete;
    CManagerGuard& operator=(const CManagerGuard&) = delete;

private:
    Manager& m_manager;
};

}  // namespace wmultiavmp
