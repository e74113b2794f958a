#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Adaptor/PaasOnlineAdaptor/MeetingTunnelAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasStatusUtilAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/RetiredSinks.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/RecordConverters.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

struct SupportPredicateSlot {
    std::mutex lock;
    PaasOnlineAdaptor::SupportPredicate predicate;
};

SupportPredicateSlot& SupportSlot() {
    static SupportPredicateSlot slot;
    return slot;
}

// The adaptors alive over each platform login object: the strategy is taken back only when the
// last of them goes, since they all hand over the same one. The lock is held while the platform
// login object is told, so that a strategy set by a new adaptor is never undone by an old one.
struct StrategyHolders {
    std::mutex lock;
    std::vector<std::pair<onlinemanager::IPaasOnline*, int>> counts;
};

StrategyHolders& Holders() {
    static StrategyHolders* holders = new StrategyHolders;
    return *holders;
}

void HoldStrategy(onlinemanager::IPaasOnline* paasOnline, onlinemanager::IReconnectionStrategy* strategy) {
    StrategyHolders& h = Holders();
    std::lock_guard<std::mutex> g(h.lock);
    auto it = std::find_if(h.counts.begin(), h.counts.end(), [&](const auto& c) { return c.first == paasOnline; });
    if (it == h.counts.end()) it = h.counts.insert(h.counts.end(), {paasOnline, 0});
    ++it->second;
    paasOnline->SetReconnectionStrategy(strategy);
}

void ReleaseStrategy(onlinemanager::IPaasOnline* paasOnline) {
    StrategyHolders& h = Holders();
    std::lock_guard<std::mutex> g(h.lock);
    auto it = std::find_if(h.counts.begin(), h.counts.end(), [&](const auto& c) { return c.first == paasOnline; });
    if (it != h.counts.end() && --it->second > 0) return;
    if (it != h.counts.end()) h.counts.erase(it);
    paasOnline->SetReconnectionStrategy(nullptr);
}

}  // namespace

std::shared_ptr<PaasOnlineAdaptor> PaasOnlineAdaptor::initWithPaasOnline(onlinemanager::IPaasOnline* paasOnline) {
    std::shared_ptr<PaasOnlineAdaptor> adaptor = zmplatform::make<PaasOnlineAdaptor>(paasOnline);
    adaptor->m_notify->setDelegate(std::weak_ptr<PaasOnlineDelegate>(adaptor));
    if (paasOnline != nullptr) {
        paasOnline->AddNotify(adaptor->m_notify.get());
        HoldStrategy(paasOnline, adaptor->m_strategy);
    }
    return adaptor;
}

PaasOnlineAdaptor::PaasOnlineAdaptor(onlinemanager::IPaasOnline* paasOnline)
    : m_paasOnline(paasOnline),
      m_sinkKey(paasOnline),
      m_notify(RetiredSinks<PaasOnlineNotify>::take(paasOnline)),
      m_strategy(&ReconnectionStrategy::shared()) {}

PaasOnlineAdaptor::~PaasOnlineAdaptor() {
    if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.exchange(nullptr)) {
        paasOnline->RmvNotify(m_notify.get());
        ReleaseStrategy(paasOnline);
    }
    m_notify->setDelegate({});
    RetiredSinks<PaasOnlineNotify>::retire(m_sinkKey.load(), std::move(m_notify));
}

void PaasOnlineAdaptor::releasePaasOnline() {
    if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.exchange(nullptr)) {
        paasOnline->RmvNotify(m_notify.get());
        ReleaseStrategy(paasOnline);
    }
    std::shared_ptr<UserOnlineAdaptor> userOnline;
    std::shared_ptr<MeetingTunnelAdaptor> tunnel;
    {
        std::lock_guard<std::mutex> g(m_lazyLock);
        userOnline = m_userOnlineAdaptor;
        tunnel = m_meetingTunnelAdaptor;
    }
    if (userOnline != nullptr) userOnline->releaseUserOnline();
    if (tunnel != nullptr) tunnel->setMeetingTunnel(nullptr);
}

void PaasOnlineAdaptor::paasOnlineFreed() {
    RetiredSinks<PaasOnlineNotify>::forget(m_sinkKey.exchange(nullptr));
    std::shared_ptr<UserOnlineAdaptor> userOnline;
    {
        std::lock_guard<std::mutex> g(m_lazyLock);
        userOnline = m_userOnlineAdaptor;
    }
    if (userOnline != nullptr) userOnline->userOnlineFreed();
}

bool PaasOnlineAdaptor::login(const std::shared_ptr<PaasLoginParamObj>& param, bool force) {
    onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load();
    if (paasOnline == nullptr || param == nullptr) return false;
    onlinemanager::LoginParam loginParam;
    if (!ConvertObjToPaasLoginParam(param.get(), loginParam)) return false;
    return paasOnline->Login(loginParam, force);
}

void PaasOnlineAdaptor::relogin(bool force) {
    if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load()) paasOnline->Relogin(force);
}

void PaasOnlineAdaptor::logout() {
    if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load()) paasOnline->Logout();
}

void PaasOnlineAdaptor::triggerNotify() {
    if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load()) paasOnline->TriggerNotify();
}

bool PaasOnlineAdaptor::getConnectProperty(uint64_t /*key*/, std::string* status) {
    char buffer[kConnectPropertyBufferSize] = {};
    onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load();
    const bool read = paasOnline != nullptr &&
                      paasOnline->GetConnectProperty(kConflictStatusProperty, buffer, kConnectPropertyBufferSize);
    // Only a text that fits with its terminator is taken, whatever the presence client wrote.
    const size_t length = read ? strnlen(buffer, kConnectPropertyBufferSize) : 0;
    const bool fits = length < static_cast<size_t>(kConnectPropertyBufferSize);
    if (status != nullptr && fits) status->append(buffer, length);
    return read && fits;
}

bool PaasOnlineAdaptor::isOtherAccountInMeeting() {
    std::string status;
    if (!getConnectProperty(kConflictStatusProperty, &status)) return false;
    return PaasStatusUtilAdaptor::existWithCustomInfo(status, 1);
}

bool PaasOnlineAdaptor::isPaasOnlineReconnecting() {
    if (AppDelegateFlags::shared()->isLogOut) return false;
    if (currentPaasOnlineStatus() == kPaasOnline) return false;
    return isSupportZBPLogin();
}

std::shared_ptr<UserOnlineAdaptor> PaasOnlineAdaptor::userOnlineAdaptor() {
    std::lock_guard<std::mutex> g(m_lazyLock);
    if (m_userOnlineAdaptor == nullptr) {
        onlinemanager::IUserOnline* userOnline = nullptr;
        if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load()) paasOnline->GetUserOnline(&userOnline);
        m_userOnlineAdaptor = UserOnlineAdaptor::initWithUserOnline(userOnline);
    }
    return m_userOnlineAdaptor;
}

std::shared_ptr<MeetingTunnelAdaptor> PaasOnlineAdaptor::meetingTunnelAdaptor() {
    std::lock_guard<std::mutex> g(m_lazyLock);
    if (m_meetingTunnelAdaptor == nullptr) {
        onlinemanager::IMeetingTunnel* tunnel = nullptr;
        if (onlinemanager::IPaasOnline* paasOnline = m_paasOnline.load()) paasOnline->GetMeetingTunnel(&tunnel);
        m_meetingTunnelAdaptor = MeetingTunnelAdaptor::initWithMeetingTunnel(tunnel);
    }
    return m_meetingTunnelAdaptor;
}

void PaasOnlineAdaptor::setUserOnlineAdaptor(std::shared_ptr<UserOnlineAdaptor> adaptor) {
    std::shared_ptr<UserOnlineAdaptor> old;
    std::lock_guard<std::mutex> g(m_lazyLock);
    old = std::exchange(m_userOnlineAdaptor, std::move(adaptor));
}

void PaasOnlineAdaptor::setMeetingTunnelAdaptor(std::shared_ptr<MeetingTunnelAdaptor> adaptor) {
    std::shared_ptr<MeetingTunnelAdaptor> old;
    std::lock_guard<std::mutex> g(m_lazyLock);
    old = std::exchange(m_meetingTunnelAdaptor, std::move(adaptor));
}

void PaasOnlineAdaptor::OnOnline() {
    m_failCount.store(0);
    m_status.store(kPaasOnline);
    OnOnlineEvents.fire();
}

void PaasOnlineAdaptor::OnOffline(uint64_t errCode) {
    m_status.store(kPaasOffline);
    OnOfflineEvents.fire(errCode);
}

void PaasOnlineAdaptor::OnReadyReconnect() { OnReadyReconnectEvents.fire(); }

void PaasOnlineAdaptor::OnReconnectStart() {
    debugPrint("重连开始");
    m_status.store(kPaasReconnecting);
    OnReconnectStartEvents.fire();
}

void PaasOnlineAdaptor::OnReconnectSucess() {
    debugPrint("重连成功");
    m_failCount.store(0);
    m_status.store(kPaasOnline);
    // The own presence text was lost with the connection: publish it again from the main thread,
    // where the app delegate's flags live. The block holds the adaptor weakly: an adaptor let go
    // meanwhile (its presence client may be going too) publishes nothing.
    // Successes that come while one publication waits share it: it reads the flags when it runs.
    if (!m_announcePending.exchange(true)) {
        std::weak_ptr<PaasOnlineAdaptor> weak = std::static_pointer_cast<PaasOnlineAdaptor>(shared_from_this());
        const bool queued = zmplatform::DispatchQueue::main().async([weak] {
            std::shared_ptr<PaasOnlineAdaptor> self = weak.lock();
            if (self == nullptr) return;
            self->m_announcePending.store(false);
            self->announceOwnPresence();
        });
        if (!queued) m_announcePending.store(false);
    }
    OnReconnectSucessEvents.fire();
}

void PaasOnlineAdaptor::announceOwnPresence() {
    std::shared_ptr<UserOnlineAdaptor> userOnline = userOnlineAdaptor();
    if (AppDelegateFlags::shared()->isOnMeetingRoom)
        userOnline->setInMeeting();
    else
        userOnline->setOutMeeting();
}

void PaasOnlineAdaptor::OnReconnectFail(uint64_t errCode) {
    // One step of the count per failure, also when several threads report at once: the thread
    // whose failure completes a hundred starts the count again and raises the notice.
    int64_t count = m_failCount.load();
    int64_t next = 0;
    bool notice = false;
    do {
        next = count + 1;
        notice = next >= kReconnectFailsPerNotice;
    } while (!m_failCount.compare_exchange_weak(count, notice ? 0 : next));
    debugPrint("重连失败次数: " + std::to_string(next));
    m_status.store(kPaasOffline);
    if (notice) {
        zmplatform::DispatchQueue::main().async(
            [] { zmplatform::NotificationCenter::defaultCenter().post(kPaasOnlineReconnectFail); });
    }
    OnReconnectFailEvents.fire(errCode);
}

void PaasOnlineAdaptor::setSupportZBPLoginPredicate(SupportPredicate predicate) {
    SupportPredicate old;
    std::lock_guard<std::mutex> g(SupportSlot().lock);
    old = std::exchange(SupportSlot().predicate, std::move(predicate));
}

bool PaasOnlineAdaptor::isSupportZBPLogin() {
    SupportPredicate predicate;
    {
        std::lock_guard<std::mutex> g(SupportSlot().lock);
        predicate = SupportSlot().predicate;
    }
    return predicate ? predicate() : false;
}
