// The frame of one upload or download: the transfer's thread and queue, its control session,
// its channels and the sessions they run on (two open sessions are kept spare for later
// channels), the sub-file table, totals, URL and error code, and the caller's notify record.
// CFileSender and CFileReceiver fill in one direction each through the virtual operations.
//
// Threads: the transfer thread runs every session event, decoded message, channel end, task
// result and sub-file preference, one queue record at a time. Other threads only post records
// (session layer, channels, task threads, TransferSubFile) or call Start, Stop, Restart and the
// getters. Stop joins the thread before it touches channels and sessions.
//
// Locks: m_stateLock (recursive) guards the table, totals, URL, error code and the channels'
// offsets read by the getters. The thread holds it while it handles one record; the getters take
// it. It is never held while the caller's notify callback runs: events raised while handling a
// record are delivered, in order, once the lock is left. The callback may call the getters; it
// must not call Stop (it runs on the thread Stop joins). m_postedLock (a leaf) guards the set of
// sessions with a queued record, m_overflowLock (a leaf) the reports kept aside.
//
// Lifetime: the notify records the transfer hands out (its sessions', its channels') carry a
// token, not the object's address. The session layer may still deliver a notification after
// CloseSession has returned (it calls out once it has left its own locks), so the callback
// finds the transfer by its token in a registry of live transfers and marks it busy while it
// queues the record (the registry's lock is a leaf, not held while queuing). Every destructor
// first takes the transfer out of the registry (Retire), which waits until no notification is
// being queued for it: from then on a late notification is dropped.
//
// A session announces each of its events; the thread takes all queued events of a session per
// record, so one queued record per session is enough. Announcements are folded into it: a fast
// download announces thousands of events while the thread writes, and a full queue would refuse
// the single report of a channel's end (the transfer then waited forever). Records the full
// queue refuses anyway are kept aside (m_overflow) and taken first, and the packing threads
// keep back results the queue refuses until it takes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filetransfer/FileChannel.h"
#include "filetransfer/FileMPMsg.h"
#include "filetransfer/FileMsgProcessor.h"
#include "filetransfer/IFileMP2.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace filetransfer {

// Capacity of the transfer's queue and records per pool block.
constexpr uint32_t FILEMP_QUEUE_CAPACITY = 1000;
constexpr uint32_t FILEMP_POOL_BATCH = 100;
// Longest wait of the thread between two looks at the clock (progress, retries).
constexpr uint32_t FILEMP_WAIT_MS = 100;
constexpr uint32_t FILEMP_PROGRESS_MS = 1000;

class CFileTransfer : public CFileControlMsgReader, public CFileDataMsgReader, public WBASELIB::WThread {
public:
    CFileTransfer();
    // Subclasses retire and stop (with the control session closed) in their own destructors.
    ~CFileTransfer() override;

    // Control replies: nothing here.
    void OnBye(uint32_t, uint32_t, uint16_t) override {}
    void OnSendLoginRep(uint32_t, uint32_t, uint16_t, char*, uint16_t) override {}
    void OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, char*, uint16_t) override {}
    void OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override {}
    void OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem&, uint16_t, uint16_t) override {}

    // True with the URL copied (NUL included) when it is shorter than length.
    virtual bool GetFileUrl(char* out, uint32_t length);
    virtual uint32_t GetSubFileCount();
    // E_POINTER for a null record, E_INVALIDARG for an index not below the count.
    virtual HRESULT GetSubFileInfo(uint32_t index, WSUBFILEITEM* item);
    // Ignored while the thread does not run; else keeps range and limit and posts the index.
    virtual HRESULT TransferSubFile(uint32_t index, uint32_t range, bool limitRange);
    virtual uint32_t GetErrorCode();
    // total: the sum of the sub-files' sizes; done: finished sub-files plus the open channels'
    // offsets. Either may be null.
    virtual void GetProgress(uint32_t* total, uint32_t* done);
    // Stops the thread and every channel and closes the spare sessions; with closeControl the
    // control session gets a Bye and is closed, and the login is forgotten.
    virtual void Stop(bool closeControl);
    // E_POINTER for a null address or folder, or before Init.
    virtual HRESULT Start(const _GUID& file, uint32_t fileId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                          const char* addrLink, const char* localFolder, const WBASE_NOTIFY& notify);
    // Stop without closing the control session, clear the error, run the thread again.
    virtual HRESULT Restart();
    virtual bool Init(ISessionManager* sessionManager, IMemoryAllocator* allocator);
    // Creates the control session; false (error 12) when none could be made.
    virtual bool CreateSession();
    uint32_t ThreadProcEx() override;
    void SetStop() override;
    virtual void ProcessSessionEvent(SESSION_EVENT2* event);
    // Raises an event to the caller (delivered once the state lock is left).
    virtual void Notify(int event, uint16_t highWord);
    // Binds and opens a channel on a spare or a new session and enters it in the map; false
    // (channel closed, session parked or closed) on failure. The caller keeps a refused channel.
    virtual bool InitChannel(CFileChannel* channel, uint32_t channelId, uint32_t channelParam, uint32_t fileSize,
                             const char* path, bool read, bool flag);
    virtual void OnSessionCreated(uint16_t) {}
    virtual void OnSessionClosed(uint16_t) {}
    virtual void OnSessionCreateFailed(uint16_t) {}
    virtual void OnSessionReconnected(uint16_t) {}
    virtual void OnSessionReconnecting(uint16_t) {}
    virtual void OnSend(uint16_t) {}
    virtual void OnChannelFinished(uint32_t) {}
    virtual void OnChannelError(uint32_t) {}
    virtual void OnFileTaskComplete(uint32_t) {}
    virtual void OnFileTaskFailed(uint32_t) {}
    void OnSendOK(uint32_t channelId, uint16_t session) override;
    void OnRecvOK(uint32_t channelId, uint16_t session) override;
    void OnSeek(uint32_t channelId, uint32_t offset, uint16_t session) override;
    void OnFileData(uint32_t channelId, uint32_t offset, uint8_t* data, uint32_t length, uint16_t session) override;
    virtual void InternalTransferSubFile(uint32_t) {}

    // Closes and destroys a channel; its kept-alive session is parked in a free spare slot or
    // closed. Unknown ids are ignored.
    void CloseChannel(uint32_t channelId);
    bool GetSubFile(uint32_t index, SubFileItem*& item);
    // Error code of a server result (0 for 0).
    static uint32_t ErrorCodeFromResult(uint16_t result);
    // The callback of every notify record the transfer hands out: queues (message, first,
    // second) for the live transfer whose token is user; 0 (dropped) when it is gone.
    static int CallBackFunction(uint32_t message, uint64_t first, int64_t second, uint32_t reserved, uint64_t user);
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
    static std::string GuidText(const _GUID& guid);

    uint16_t GetControlSession() const { return m_wSessionID; }
    // Sessions parked for later channels (0 = empty slot).
    uint16_t GetSpareSession(int slot) const { return m_wSpare[slot & 1]; }

protected:
    // Takes the transfer out of the registry of live transfers (see Lifetime above); waits for
    // a notification being queued for it. Every destructor calls it first; a second call does
    // nothing.
    void Retire();
    // Sets the error code and raises FILEMP_EVENT_FAILED; only the first failure is reported.
    void Fail(uint32_t code);
    // Fails with the error code of a server result.
    void FailWithResult(uint16_t result) { Fail(ErrorCodeFromResult(result)); }
    bool HasFailed() const { return m_dwErrorCode != 0; }
    // Keeps an open session for a later channel, or closes it when both slots are taken.
    void ParkSession(uint16_t session);
    CFileChannel* FindChannel(uint32_t channelId);
    // Asks the thread to run OnRetry once delayMs have passed (one pending retry at a time).
    void ScheduleRetry(uint32_t delayMs);
    void CancelRetry() { m_bRetryPending = false; }
    virtual void OnRetry() {}
    bool IsStopping() const { return m_bStopFlag.load(std::memory_order_acquire); }
    void SetStopFlag() { m_bStopFlag.store(true, std::memory_order_release); }
    WBASE_NOTIFY MakeNotify(uint32_t message);
    // The next sub-file to ask for: the preferred one when open, else its nearest open
    // neighbour within the range (the one after before the one before); else, giving up the preference
    // (gaveUp), the first row that is open and ready. -1 when none.
    int32_t ChooseNext(const std::function<bool(const SubFileItem&)>& open,
                       const std::function<bool(const SubFileItem&)>& ready, bool& gaveUp);
    // The row whose channel is channelId, -1 when none.
    int32_t RowOfChannel(uint32_t channelId) const;
    // The control session closed or could not be made: it is forgotten (a later start logs in
    // on a new one) and the transfer fails with code, unless it had finished.
    void LoseControlSession(uint16_t session, uint32_t code, bool finished);
    // Makes a private folder "<root>/<kind>-<file GUID text>-XXXXXX/" (mkdtemp, mode 0700);
    // the root defaults to $TMPDIR or /tmp. Empty when it cannot be made.
    std::string MakeTempFolder(const std::string& root, const char* kind) const;
    // Runs when the transfer first fails (on the thread that failed it, state lock held),
    // before the failure is announced.
    virtual void OnFailed() {}
    // Closes a session once the event being handled has been given back.
    void CloseSessionAfterEvent(uint16_t session) { m_wCloseAfterEvent = session; }
    uint32_t OpenChannelCount() const { return static_cast<uint32_t>(m_mapChannel.size()); }

    CFileMsgProcessor m_processor;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    WBASE_NOTIFY m_notify{};
    std::map<uint32_t, CFileChannel*> m_mapChannel;
    bool m_bLogined = false;
    _GUID m_guidFile{};
    uint32_t m_dwUserID = 0;
    uint32_t m_dwFileID = 0;
    uint32_t m_dwCheckCode = 0;
    uint16_t m_wAppID = 4;
    uint16_t m_wSessionID = 0;
    uint32_t m_dwTotalSize = 0;
    uint32_t m_dwFinishedSize = 0;
    uint32_t m_dwErrorCode = 0;
    std::string m_strUrl;
    std::string m_strFilePath;  // local folder, ending in "/"
    std::string m_strAddrLink;
    uint32_t m_dwSubFileCount = 0;
    uint32_t m_dwTransferSubFileIndex = 0xFFFFFFFFu;
    uint32_t m_dwRange = 2;
    bool m_bLimitRange = false;
    std::vector<SubFileItem> m_vecSubFile;
    bool m_bKeepAlive = true;
    uint16_t m_wSpare[2] = {0, 0};
    FileMPMsgPool m_msgPool{FILEMP_POOL_BATCH};
    FileMPMsgQueue m_msgQueue{FILEMP_QUEUE_CAPACITY};
    WBASELIB::WLock m_stateLock;

private:
    void HandleRecord(const FILEMP_MSG& record);
    void DrainSessionEvents(uint16_t session);
    void ProcessAliveSession(SESSION_EVENT2* event);
    void CheckTimers();
    // Hands the events raised so far to the caller; called without the state lock.
    void DeliverEvents();
    void CloseAllChannels();
    bool Post(uint32_t message, uint64_t first, uint64_t second);
    // Queues a record for the session's events unless one is queued already.
    bool PostSessionEvents(uint16_t session);
    // The oldest record kept aside because the queue was full.
    bool TakeOverflow(FILEMP_MSG& out);

    std::atomic<bool> m_bStopFlag{false};
    std::atomic<bool> m_bRunning{false};
    uint32_t m_dwLastProgress = 0;
    bool m_bRetryPending = false;
    uint32_t m_dwRetryAt = 0;
    uint64_t m_liveToken = 0;  // user value of the notify records, fixed for the object's life
    uint16_t m_wCloseAfterEvent = 0;  // an unknown session, closed once its event is given back
    WBASELIB::WLock m_overflowLock;   // guards m_overflow (leaf)
    std::deque<FILEMP_MSG> m_overflow;  // reports the full queue refused, taken before it
    WBASELIB::WLock m_postedLock;     // guards m_posted (leaf)
    std::set<uint16_t> m_posted;      // sessions with a queued record
    WBASELIB::WLock m_eventLock;      // guards m_pendingEvents (leaf)
    std::vector<std::pair<int, uint16_t>> m_pendingEvents;
};

}  // namespace filetransfer
