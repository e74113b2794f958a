// The client update check: before log-in, ask an update server whether this client's version
// is still acceptable. One check per StartUpdate runs on a worker thread of its own over plain
// TCP (the socket layer of the data container) to the servers of the log-in address link, in
// the order the session manager sorts them; the first server that gives a usable reply ends
// the check. The result reaches the listener on the main thread (message 209 through the
// message hub).
//
// Frame, both directions: "UPDT", the frame length (32-bit little-endian, counting the 8 header
// bytes), then a "cmd" element as text. Request 10000 carries "ProductID" and "Version"; reply
// 10010 carries "NewVersion", "MinVersion" and any number of "DownloadURL".
//
// Results: 0 current, 1 no address link could be made, 2 no server gave a usable reply,
// 3 update available, 4 update required.
//
// Threads: StartUpdate, Stop, OnUpdateResult and the reads of the stored versions and addresses
// run on the main thread. The worker runs ThreadProcEx and what it calls; it reads only what
// StartUpdate copied for it. The socket layer's thread only posts to the worker queue
// (OnMsgCallback). The worker queue and its element pool lock internally; no other lock.
// StartUpdate and Stop end and join the running worker before touching anything it uses. The
// worker reads the reply into copies of its own and stores its result after them; the main
// thread moves them into strLastVersion, strMinVersion and lsDownloadUrl when it takes that
// result, so those change only on the main thread, together with the result reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WThread.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"

class CommonMsgHandler;
class ISessionManager2;
struct IWNetwork;

// Implemented by the user interface bridge; called on the main thread.
class IClientUpdateNotify {
public:
    virtual ~IClientUpdateNotify() = default;
    // 1: no address link could be made; 2: no server gave a usable reply.
    virtual void OnCheckUpdateFail(int reason) = 0;
    virtual void OnNotNeedUpdate() = 0;
    // force 1 when the client is older than the minimum version.
    virtual void OnNeedUpdate(int force, std::string newestVersion, const std::list<std::string>& downloadUrls) = 0;
};

class ClientUpdate : public WBASELIB::WThread, public IConfEventCallback {
public:
    static constexpr uint32_t kRequestCommand = 10000;
    static constexpr uint32_t kReplyCommand = 10010;
    static constexpr uint32_t kMaxReply = 2048;        // whole reply frame, header included
    static constexpr uint32_t kReplyTimeoutMs = 5000;  // for the whole reply after the request
    static constexpr uint32_t kConnectTimeoutMs = 15000;
    static constexpr uint32_t kQueueWaitMs = 1000;
    static constexpr uint32_t kSocketMsg = 200;        // socket notification for the worker
    static constexpr uint32_t kStopMsg = 199;          // wakes a worker waiting for a reply

    struct HandlerMsg {
        uint32_t nMsgID = 0;
        uint64_t wParam = 0;
        int64_t lParam = 0;
    };

    ClientUpdate();
    ~ClientUpdate() override;
    ClientUpdate(const ClientUpdate&) = delete;
    ClientUpdate& operator=(const ClientUpdate&) = delete;

    // Main thread. Ends a check still running (its result is dropped), then starts a new one
    // with copies of the parameters and of the container's client configuration.
    void StartUpdate(const LoginParam& login, const NetworkParam& network, IClientUpdateNotify* listener);
    // Main thread. Ends the check (a worker waiting for the reply wakes at once) and forgets
    // the listener: no result is reported afterwards.
    void Stop();
    // Main thread: the listener of the check under way; null once stopped.
    IClientUpdateNotify* GetListener() const { return m_pListener; }

    // Any thread: queues a message for the worker. 0 when no record or the queue is full.
    int PostMessage(uint32_t id, uint64_t wParam, int64_t lParam);
    static int OnMsgCallback(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t reserved, uint64_t context);

    // The request frame for a product id and a client version (texts of any length).
    static std::string MakeVersionReq(const std::string& productId, const std::string& version);
    // Adds received bytes of the reply; true when the exchange is over, with the result set.
    // Versions are compared with the client version copied at the start.
    bool OnRecvComplete(const unsigned char* data, uint32_t len, int& result);
    // True when version a is newer than version b. Up to four dot-separated numbers; a
    // missing or non-numeric part is 0; parts beyond 32 bits saturate.
    static bool ContrastVersion(const char* a, const char* b);

    // Main thread: hands the current check's result to the listener, once. A message left
    // queued by an ended check reports nothing.
    void OnUpdateResult(int result) override;

    // The last reply's values (main thread; they change when a result is reported).
    std::string strLastVersion;
    std::string strMinVersion;
    std::list<std::string> lsDownloadUrl;

protected:
    uint32_t ThreadProcEx() override;

private:
    int RunCheck();
    int GetVersion(uint32_t sock);
    void Notify(int result);
    // Ends and joins the worker, and empties the queue.
    void EndWorker();
    void DrainQueue();

    // Copies for the worker, made on the main thread before it starts.
    LoginParam m_login;
    NetworkParam m_network;
    std::string m_productId;
    std::string m_clientVersion;
    std::list<std::string> m_defaultServers;
    IWNetwork* m_pNetwork = nullptr;
    ISessionManager2* m_pSessions = nullptr;
    WBASE_NOTIFY m_updateNotify{};

    IClientUpdateNotify* m_pListener = nullptr;          // main thread
    std::unique_ptr<CommonMsgHandler> m_pMsgHandler;     // main thread
    std::atomic<bool> m_stopCheck{false};
    // The finished check's result until the main thread takes it; -1 when none. Stored by the
    // worker after the versions and addresses, cleared when a worker is ended.
    std::atomic<int> m_result{-1};
    std::string m_recv;                                  // worker: the reply being assembled
    // Worker: the reply's values, starting from the last reported ones (a reply leaving a
    // version out keeps it); published by the main thread with the result.
    std::string m_newest;
    std::string m_minimum;
    std::list<std::string> m_urls;
    std::string m_addrLink;                              // worker: the link in use
    WBASELIB::WElementAllocator<HandlerMsg> m_pool;
    WBASELIB::WMsgQueue<HandlerMsg> m_queue;
};
