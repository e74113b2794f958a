// A join environment for tests: flags to set, stages that answer at once unless told to fail
// or to wait, and a record of what the join asked for.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/Subject.h"

namespace zmtest {

using zmplatform::Error;
using zmplatform::UserDefaults;
using zmplatform::Value;
using zmplatform::rx::Signal;
using zmplatform::rx::Subscriber;
using zmplatform::rx::Unit;
namespace rx = zmplatform::rx;

// Stages answer at once (complete) unless failed or held; what was asked is recorded.
class ScriptedJoin final : public JoinMeetingEnvironment, public std::enable_shared_from_this<ScriptedJoin> {
public:
    bool online = true, logOut = true, reconnecting = false, zbp = false, byURL = false;
    uint64_t type = 0, step = 0;
    LoginParamObj cached;
    std::vector<int64_t> startupValues;
    std::optional<Value::Dict> update = Value::Dict{{"hasNewVersion", Value(false)}};
    std::map<std::string, Error> failing;
    std::set<std::string> held;

    std::vector<std::string> seen;  // stages, in the order they were subscribed
    std::vector<std::string> calls;
    std::vector<std::string> disposed;
    std::map<std::string, Subscriber<Unit>> waiting;
    std::optional<std::pair<uint64_t, std::string>> room;
    rx::Subject<Unit> languageDismissed;

    bool isEnableInterNet() override { return online; }
    bool isLogOut() override { return logOut; }
    bool isPaasOnlineReconnecting() override { return reconnecting; }
    bool isSupportZBPLogin() override { return zbp; }
    bool bLoginByURL() override { return byURL; }
    uint64_t serverType() override { return type; }
    uint64_t meetingStep() override { return step; }
    void getCachedLoginParam(LoginParamObj* p) override { p->copyFrom(&cached); }
    void saveLoginParam2Cache(LoginParamObj* p) override { cached.copyFrom(p); }
    void setCurrentRoomInfo(uint64_t id, const std::string& node) override { room = {id, node}; }
    void clearMark() override { calls.push_back("clearMark"); }
    void cancelStartup() override { calls.push_back("cancelStartup"); }
    void startupSuccess() override { calls.push_back("startupSuccess"); }
    void recordEntered(const std::string& r, const std::string& n) override { calls.push_back("recordEntered " + r + " " + n); }
    bool openRoute(const std::string& route) override {
        calls.push_back(route);
        return true;
    }
    void postEvent(const std::string& e) override { calls.push_back("event " + e); }
    void pushSettings() override { calls.push_back("settings"); }
    Signal<Unit> cancelMeetingSignal() override { return languageDismissed.signal(); }
    std::string keptRoomID, keptNickName, keptUserName;
    std::optional<std::string> keptRoomPwd;
    std::vector<std::string> passwords;  // given to the start-up
    UserDefaults store;
    std::string lastRoomID() override { return keptRoomID; }
    std::optional<std::string> lastRoomPwd() override { return keptRoomPwd; }
    void setLastRoomPwd(const std::string& p) override { keptRoomPwd = p; }
    std::string lastNickName() override { return keptNickName; }
    std::string lastUserName() override { return keptUserName; }
    void setLastNickName(const std::string& n) override { keptNickName = n; }
    void inputMeetingPwd(const std::string& p) override { passwords.push_back(p); }
    UserDefaults& userDefaults() override { return store; }

    // A stage may still be subscribed on a background lane when the test lets go of the
    // environment: it then answers nothing and records nothing.
    Signal<Unit> Stage(const std::string& name) {
        std::weak_ptr<ScriptedJoin> weak = weak_from_this();
        return Signal<Unit>::create([weak, name](const Subscriber<Unit>& s) {
            auto self = weak.lock();
            if (!self) return rx::Disposable();
            std::lock_guard<std::recursive_mutex> g(self->m_lock);
            self->seen.push_back(name);
            if (auto f = self->failing.find(name); f != self->failing.end()) s.sendError(f->second);
            else if (self->held.count(name)) self->waiting.emplace(name, s);
            else s.sendCompleted();
            return rx::Disposable::create([weak, name] {
                if (auto self = weak.lock()) {
                    std::lock_guard<std::recursive_mutex> g(self->m_lock);
                    self->disposed.push_back(name);
                }
            });
        });
    }
    Signal<Unit> requestEntranceConfig() override { return Stage("S1"); }
    Signal<Unit> fetchServerAddr() override { return Stage("S2"); }
    Signal<Unit> fetchMeetingRoomSampleInfo(const std::string&) override { return Stage("S3"); }
    Signal<Unit> fetchLocalFeature() override { return Stage("S4"); }
    Signal<Unit> fetchNetFeature() override { return Stage("S5"); }
    Signal<int64_t> joinMeeting(const std::string& r, const std::string& pwd, const std::string& n, bool before) override {
        joinArgs = r + "|" + pwd + "|" + n + "|" + (before ? "out" : "in");
        return Stage("S6").then([this] {
            if (!startupStaysOpen) return Signal<int64_t>::values(startupValues);
            // The start-up waits (for a password) after its values.
            return Signal<int64_t>::create([this](const Subscriber<int64_t>& s) {
                for (int64_t v : startupValues) s.sendNext(v);
                startup.emplace(s);
                return zmplatform::rx::Disposable();
            });
        });
    }
    Signal<Unit> verifyUser() override { return Stage("S7"); }
    Signal<Unit> fetchAnonymousPaasAuthInfo() override { return Stage("S8"); }
    Signal<uint64_t> loginPaas() override {
        return Stage("S9").then([] { return Signal<uint64_t>::empty(); });
    }
    Signal<Value::Dict> checkUpdate() override {
        return Stage("S10").then([this] {
            return update ? Signal<Value::Dict>::value(*update) : Signal<Value::Dict>::empty();
        });
    }
    Signal<int64_t> joinMeetingById(int64_t id, const std::string& node, const std::optional<std::string>&) override {
        joinArgs = std::to_string(id) + "|" + node;
        return Stage("call").then([this] { return Signal<int64_t>::values(startupValues); });
    }

    // The held stages and the stages let go, read under the lock (a stage may start on a
    // background lane).
    bool IsWaiting(const std::string& name) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return waiting.count(name) > 0;
    }
    Subscriber<Unit> Waiting(const std::string& name) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return waiting.at(name);
    }
    std::vector<std::string> Disposed() {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return disposed;
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return seen;
    }
    std::string joinArgs;
    bool startupStaysOpen = false;
    std::optional<Subscriber<int64_t>> startup;  // the open start-up's subscriber

private:
    std::recursive_mutex m_lock;
};


}  // namespace zmtest
