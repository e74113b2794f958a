// The platform login object of the presence client, as the app sees it: login with a force
// flag, relogin, logout, the other terminal's status after an account conflict, the app's view
// of the platform connection (offline, online, reconnecting) and the count of failed
// reconnections, which raises "kPaasOnlineReconnectFail" on the default notification center at
// every hundredth failure in a row.
//
// The adaptor is its own PaasOnlineDelegate: its sink (PaasOnlineNotify) passes each event of the
// platform login object to it; the adaptor does its own bookkeeping and then fires the event's
// stream (OnOnlineEvents ...), on the thread that raised the event, with no lock of the adaptor
// held: observers may call the adaptor, and hop to the main thread themselves where they need it.
//
// Threads: the events come on the presence client's connection threads (the platform's and the
// gateway's, which may overlap) and on TriggerNotify's thread; the rest of the interface is for
// the main thread (the property reads are safe from any thread). The connection status and the
// fail count are atomics, so a flood of events from several threads counts every failure once.
// The notice and the re-announcement of the own presence after a successful reconnection are
// posted to the main queue; successes that come while a re-announcement waits there share it.
//
// Locks, in the order they may be taken:
//   1. m_lazyLock: the lazily made user-online and tunnel adaptors. Held while the presence
//      client is asked for the inner object and the new adaptor registers its sink (so it comes
//      before the presence client's own locks); never held while a stream fires or a delegate
//      runs.
//   2. the strategy holders' lock (process-wide): held while the platform login object is given
//      the strategy or told to forget it (its own lock comes after), and while the count of
//      adaptors over it that hand it the strategy changes. The last of them to go takes it back.
//   3. the support-predicate lock (process-wide) and the retired-sinks lock: leaves, held only
//      to copy, store or take.
//
// Lifetime: the platform login object is borrowed and must outlive the adaptor, or be let go
// with releasePaasOnline first (OnlineMgrAdaptor::destroy does). A destroyed
// adaptor first takes its sink and its strategy back from the platform login object; since the
// presence client may be inside a call on either at that moment, neither is freed: the strategy
// is the one stateless instance of the process, and the sink is kept, inert, for the next
// adaptor over the same platform login object (RetiredSinks.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Adaptor/PaasOnlineAdaptor/PaasOnlineNotify.h"
#include "Adaptor/PaasOnlineAdaptor/ReconnectionStrategy.h"
#include "onlinemanager/IPaasOnline.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Lifetime.h"

class PaasLoginParamObj;
class UserOnlineAdaptor;
class MeetingTunnelAdaptor;

// The name of the app-wide notification posted at every hundredth failed reconnection in a row.
inline constexpr char kPaasOnlineReconnectFail[] = "kPaasOnlineReconnectFail";

class PaasOnlineAdaptor : public zmplatform::Object, public PaasOnlineDelegate {
public:
    // The app's view of the platform connection.
    enum PaasOnlineStatus : uint64_t { kPaasOffline = 0, kPaasOnline = 1, kPaasReconnecting = 2 };
    // Failed reconnections in a row that raise one notice.
    static constexpr int64_t kReconnectFailsPerNotice = 100;
    // The connection property that holds the conflicting terminal's status text, and the size of
    // the buffer it is read into (255 characters at most).
    static constexpr onlinemanager::ConnectProperty kConflictStatusProperty = onlinemanager::kPropertyConflictCustom;
    static constexpr int kConnectPropertyBufferSize = 256;

    // Registers a new sink and a new strategy with paasOnline (borrowed; may be null: every
    // call then answers NO, 0 or an adaptor over nothing, and nothing is registered).
    static std::shared_ptr<PaasOnlineAdaptor> initWithPaasOnline(onlinemanager::IPaasOnline* paasOnline);
    ~PaasOnlineAdaptor() override;

    // Starts the login with the record's parameters; YES when the presence client started it (the
    // outcome comes as OnOnline or OnOffline). NO, nothing sent, for a missing record.
    bool login(const std::shared_ptr<PaasLoginParamObj>& param, bool force);
    void relogin(bool force);
    void logout();
    // The presence client announces its login state again (OnOnline or OnOffline 30), from a
    // thread of its own.
    void triggerNotify();
    // Appends the conflicting terminal's status text (connection property 1; the key is not
    // consulted) to *status, empty when there is none, and answers whether it was read. A value
    // of 256 bytes or more does not fit: NO and nothing appended.
    bool getConnectProperty(uint64_t key, std::string* status);
    // Whether the terminal that held this account at the last refused login (error 36) is in a
    // meeting.
    bool isOtherAccountInMeeting();
    // YES while the user is logged in (isLogOut NO), the connection is not online, and the server
    // supports the platform login. Main thread.
    bool isPaasOnlineReconnecting();

    // Takes the sink and the strategy back and lets go of the platform login object, and the
    // user-online and tunnel adaptors made from it of theirs, before the component frees them:
    // every call then answers as over nothing. Main thread.
    void releasePaasOnline();
    // After releasePaasOnline, once the component has freed the platform login object (and with it
    // its calls under way): the sinks made for it, this adaptor's and its user-online adaptor's
    // included, are freed instead of kept.
    void paasOnlineFreed();

    // Made on first read (any thread), then kept.
    std::shared_ptr<UserOnlineAdaptor> userOnlineAdaptor();
    std::shared_ptr<MeetingTunnelAdaptor> meetingTunnelAdaptor();
    void setUserOnlineAdaptor(std::shared_ptr<UserOnlineAdaptor> adaptor);
    void setMeetingTunnelAdaptor(std::shared_ptr<MeetingTunnelAdaptor> adaptor);

    uint64_t currentPaasOnlineStatus() const { return m_status.load(); }
    void setCurrentPaasOnlineStatus(uint64_t status) { m_status.store(status); }
    // Failures since the connection was last (re)established; one set to 100 or more raises the
    // notice at the next failure.
    int64_t reconnectFailCount() const { return m_failCount.load(); }
    void setReconnectFailCount(int64_t count) { m_failCount.store(count); }
    onlinemanager::IPaasOnline* paasOnline() const { return m_paasOnline.load(); }
    PaasOnlineNotify* p_Notify() const { return m_notify.get(); }

    // PaasOnlineDelegate: the bookkeeping, then the event's stream.
    void OnOnline() override;
    void OnOffline(uint64_t errCode) override;
    void OnReadyReconnect() override;
    void OnReconnectStart() override;
    void OnReconnectSucess() override;
    void OnReconnectFail(uint64_t errCode) override;

    zmplatform::rx::EventStream<> OnOnlineEvents;
    zmplatform::rx::EventStream<uint64_t> OnOfflineEvents;
    zmplatform::rx::EventStream<> OnReadyReconnectEvents;
    zmplatform::rx::EventStream<> OnReconnectStartEvents;
    zmplatform::rx::EventStream<> OnReconnectSucessEvents;
    zmplatform::rx::EventStream<uint64_t> OnReconnectFailEvents;

    // Whether the server supports the platform login: installed by the front service when it
    // learns it; NO until then (and after an empty predicate). Called without any lock held.
    using SupportPredicate = std::function<bool()>;
    static void setSupportZBPLoginPredicate(SupportPredicate predicate);
    static bool isSupportZBPLogin();

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    explicit PaasOnlineAdaptor(onlinemanager::IPaasOnline* paasOnline);

private:
    // Main thread: publishes "1" inside a meeting room, "" outside.
    void announceOwnPresence();

    std::atomic<onlinemanager::IPaasOnline*> m_paasOnline;  // null once released
    std::atomic<const void*> m_sinkKey;  // the object the sink was made for; null once it is freed
    std::shared_ptr<PaasOnlineNotify> m_notify;
    ReconnectionStrategy* const m_strategy;  // the process-wide one
    std::atomic<uint64_t> m_status{kPaasOffline};
    std::atomic<int64_t> m_failCount{0};
    std::atomic<bool> m_announcePending{false};  // a publication of the own presence is queued

    std::mutex m_lazyLock;
    std::shared_ptr<UserOnlineAdaptor> m_userOnlineAdaptor;
    std::shared_ptr<MeetingTunnelAdaptor> m_meetingTunnelAdaptor;
};
