// Recording stand-ins for the presence client's platform login object, user-online service and
// meeting tunnel. Listeners are kept in the component's own registry, so events reach them as
// they would from the component: in order of registration, on the thread that raises them, with
// no lock held during the call.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "onlinemanager/IPaasOnline.h"
#include "onlinemanager/IUserOnline.h"
#include "onlinemanager/NotifyRegistry.h"

namespace presencetest {

class RecordingTunnel : public onlinemanager::IMeetingTunnel {
public:
    void AddNotify(onlinemanager::IMeetingTunnelNotify*) override {}
    void RmvNotify(onlinemanager::IMeetingTunnelNotify*) override {}
    void ClearNotify() override {}
    bool JoinMeeting(onlinemanager::JoinData) override { return true; }
    bool LeaveMeeting() override {
        ++leaves;
        return true;
    }
    std::atomic<int> leaves{0};
};

class RecordingUserOnline : public onlinemanager::IUserOnline {
public:
    void AddNotify(onlinemanager::IUserOnlineNotify* n) override {
        ++adds;
        registry.AddNotify(n);
    }
    void RmvNotify(onlinemanager::IUserOnlineNotify* n) override {
        ++removes;
        registry.RmvNotify(n);
    }
    void ClearNotify() override { registry.ClearNotify(); }
    // Answers each id with the record in `known`, or one holding only the id, like the service.
    bool QueryUserStatus(const std::vector<uint32_t>& ids,
                         std::function<void(const onlinemanager::UserOnlineInfo&)> callback) override {
        if (!callback) return false;
        Log("query " + Ids(ids));
        for (uint32_t id : ids) {
            auto it = known.find(id);
            if (it != known.end()) {
                callback(it->second);
            } else {
                onlinemanager::UserOnlineInfo empty;
                empty.userId = id;
                callback(empty);
            }
        }
        return true;
    }
    bool RefreshCompanyUserStatus(uint32_t* requestId) override {
        Log("refresh company");
        if (requestId == nullptr || !answer) return false;
        *requestId = 41;
        return true;
    }
    bool RefreshUserStatus(const std::vector<uint32_t>& ids, uint32_t* requestId) override {
        Log("refresh " + Ids(ids));
        if (requestId == nullptr || ids.empty() || !answer) return false;
        *requestId = 42;
        return true;
    }
    bool SetSelfCustomInfo(const std::string& info) override {
        Log("custom \"" + info + "\"");
        return answer;
    }
    bool GetSelfCustomInfo(char* buffer, uint32_t size) override {
        Log("get custom " + std::to_string(size));
        return answer;
    }
    bool InviteUsers(const std::vector<uint32_t>& ids, const onlinemanager::InviteData& data,
                     uint32_t* inviteId) override {
        Log("invite " + Ids(ids) + " code " + std::to_string(data.inviteCode) + " callout " +
            std::to_string(data.calloutType) + " from " + std::to_string(data.inviter.userId) + "/" +
            data.inviter.userName);
        if (ids.empty() || !answer) return false;
        *inviteId = nextInviteId;
        return true;
    }
    bool AcceptInvite(uint32_t inviter, uint32_t inviteId, bool accept) override {
        Log(std::string(accept ? "accept " : "refuse ") + std::to_string(inviter) + " " + std::to_string(inviteId));
        return answer;
    }
    bool RejectAllInvite(onlinemanager::RejectInvitationReason, const std::vector<uint32_t>&) override {
        Log("reject all");
        return answer;
    }
    bool AbandonInvite(uint32_t inviteId, const std::vector<uint32_t>& ids) override {
        Log("abandon " + std::to_string(inviteId) + " " + Ids(ids));
        return answer;
    }

    template <class F>
    void Raise(F&& event) {
        registry.Dispatch(std::forward<F>(event));
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
    static std::string Ids(const std::vector<uint32_t>& ids) {
        std::string s = "[";
        for (size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + std::to_string(ids[i]);
        return s + "]";
    }

    bool answer = true;
    uint32_t nextInviteId = 7;
    std::map<uint32_t, onlinemanager::UserOnlineInfo> known;
    std::atomic<int> adds{0}, removes{0};
    onlinemanager::NotifyRegistry<onlinemanager::IUserOnlineNotify> registry;

private:
    void Log(const std::string& line) {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(line);
    }
    std::mutex lock;
    std::vector<std::string> calls;
};

class RecordingPaasOnline : public onlinemanager::IPaasOnline {
public:
    // How GetConnectProperty answers: as the component does (the value when it fits), or a
    // broken one that fills the whole buffer without a terminator and answers true.
    enum class PropertyMode { Normal, Overfill };

    void AddNotify(onlinemanager::IPaasOnlineNotify* n) override {
        ++adds;
        registry.AddNotify(n);
    }
    void RmvNotify(onlinemanager::IPaasOnlineNotify* n) override {
        ++removes;
        registry.RmvNotify(n);
    }
    void ClearNotify() override { registry.ClearNotify(); }
    bool InitModel(IComponentFactory*) override { return true; }
    bool UninitModel() override { return true; }
    bool Login(const onlinemanager::LoginParam& param, bool force) override {
        std::lock_guard<std::mutex> g(lock);
        logins.emplace_back(param, force);
        return loginAnswer;
    }
    bool Relogin(bool force) override {
        reloginFlags.push_back(force);
        return true;
    }
    bool Logout() override {
        ++logouts;
        return true;
    }
    bool GetConnectProperty(onlinemanager::ConnectProperty key, char* buffer, int size) override {
        ++propertyReads;
        lastPropertyKey = key;
        lastPropertySize = size;
        if (buffer == nullptr || size <= 0) return false;
        if (mode == PropertyMode::Overfill) {
            std::memset(buffer, '1', static_cast<size_t>(size));
            return true;
        }
        auto it = properties.find(key);
        if (it == properties.end() || it->second.size() + 1 > static_cast<size_t>(size)) return false;
        std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        return true;
    }
    bool TriggerNotify() override {
        ++triggers;
        return true;
    }
    HRESULT GetUserOnline(onlinemanager::IUserOnline** out) override {
        ++userOnlineReads;
        if (out == nullptr) return E_FAIL;
        *out = userOnline;
        return userOnline != nullptr ? S_OK : E_FAIL;
    }
    HRESULT GetMeetingTunnel(onlinemanager::IMeetingTunnel** out) override {
        ++tunnelReads;
        if (out == nullptr) return E_FAIL;
        *out = tunnel;
        return tunnel != nullptr ? S_OK : E_FAIL;
    }
    HRESULT SetReconnectionStrategy(onlinemanager::IReconnectionStrategy* s) override {
        ++strategySets;
        strategy = s;
        return S_OK;
    }

    template <class F>
    void Raise(F&& event) {
        registry.Dispatch(std::forward<F>(event));
    }
    // Raises the event on a thread of its own, as the connection does, and waits for it.
    template <class F>
    std::thread::id RaiseOnThread(F event) {
        std::thread::id id;
        std::thread t([&] {
            id = std::this_thread::get_id();
            Raise(event);
        });
        t.join();
        return id;
    }

    onlinemanager::NotifyRegistry<onlinemanager::IPaasOnlineNotify> registry;
    std::atomic<int> adds{0}, removes{0}, strategySets{0}, logouts{0}, triggers{0}, propertyReads{0};
    std::atomic<int> userOnlineReads{0}, tunnelReads{0};
    std::atomic<onlinemanager::IReconnectionStrategy*> strategy{nullptr};
    std::mutex lock;
    std::vector<std::pair<onlinemanager::LoginParam, bool>> logins;
    bool loginAnswer = true;
    std::vector<bool> reloginFlags;
    std::map<int32_t, std::string> properties;
    PropertyMode mode = PropertyMode::Normal;
    int32_t lastPropertyKey = -1;
    int lastPropertySize = 0;
    onlinemanager::IUserOnline* userOnline = nullptr;
    onlinemanager::IMeetingTunnel* tunnel = nullptr;
};

}  // namespace presencetest
