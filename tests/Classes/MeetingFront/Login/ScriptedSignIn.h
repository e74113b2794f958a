// A sign-in environment for tests: flags to set, stages that answer at once unless told to
// fail or to wait, a platform login that can answer 36 and wait for the forced one, a social
// platform that answers as set, and a record of what the sign-in asked for.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "platform/reactive/Subject.h"

namespace zmtest {

class ScriptedSignIn final : public SignInEnvironment {
public:
    using Error = zmplatform::Error;
    using Value = zmplatform::Value;
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Subscriber = zmplatform::rx::Subscriber<T>;

    bool online = true, httpsTime = true, zbp = false, byURL = false;
    uint64_t step = 0;
    std::shared_ptr<ZMLoginServerInfo> record = std::make_shared<ZMLoginServerInfo>();
    std::optional<Value::Dict> update = Value::Dict{{"hasNewVersion", Value(false)}};
    std::map<std::string, Error> failing;
    std::set<std::string> held;
    bool publicServer = true, standard = true;
    std::string keptUser, keptPwd;
    bool conflict = false;  // PL answers 36 and waits for the forced login
    SocialAuthResult social;

    std::vector<std::string> calls;
    std::vector<std::string> loginArgs;

    bool isEnableInterNet() override { return online; }
    bool checkHTTPSTime() override { return httpsTime; }
    bool isSupportZBPLogin() override { return zbp; }
    bool bLoginByURL() override { return byURL; }
    uint64_t meetingStep() override { return step; }
    std::shared_ptr<ZMLoginServerInfo> currentInfo() override { return record; }
    void loginInfoDidChange() override { Call("loginInfoDidChange"); }
    void clearMark() override { Call("clearMark"); }
    void postEvent(const std::string& e) override { Call("event " + e); }
    bool bPublicLogin() override { return publicServer; }
    bool isStandardEdition() override { return standard; }
    std::string lastUserName() override { return keptUser; }
    std::string lastPwd() override { return keptPwd; }
    void showMainTabBar() override { Call("tabBar"); }
    bool openRoute(const std::string& route) override {
        Call(route);
        return true;
    }
    void pushForgetPassword() override { Call("forget"); }
    void pushSettings() override { Call("settings"); }
    void authorizeSocial(uint64_t type, SocialCompletion completion) override {
        Call("social " + std::to_string(type));
        completion(social);
    }

    Signal<Unit> Stage(const std::string& name) {
        return Signal<Unit>::create([this, name](const Subscriber<Unit>& s) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            seen.push_back(name);
            if (auto f = failing.find(name); f != failing.end()) s.sendError(f->second);
            else if (held.count(name)) waiting.emplace(name, s);
            else s.sendCompleted();
            return zmplatform::rx::Disposable::create([this, name] {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                disposed.push_back(name);
            });
        });
    }
    Signal<Unit> requestEntranceConfig() override { return Stage("E"); }
    Signal<Unit> fetchServerAddr() override { return Stage("A"); }
    Signal<Value::Dict> checkUpdate() override {
        return Stage("U").then([this] {
            return update ? Signal<Value::Dict>::value(*update) : Signal<Value::Dict>::empty();
        });
    }
    Signal<Unit> fetchLocalFeature() override { return Stage("LF"); }
    Signal<Unit> fetchNetFeature() override { return Stage("NF"); }
    Signal<Unit> fetchRegisterPaasAuthInfo() override { return Stage("PA"); }
    Signal<uint64_t> loginPaas(bool registered, bool force) override {
        if (force) {
            // The forced login: the presence report completes it and the waiting one.
            return Stage("force").then([this] {
                std::optional<Subscriber<uint64_t>> waitingPL;
                {
                    std::lock_guard<std::recursive_mutex> g(m_lock);
                    waitingPL.swap(m_conflicted);
                }
                if (waitingPL) waitingPL->sendCompleted();
                return Signal<uint64_t>::empty();
            });
        }
        return Stage("PL").then([this] {
            if (!conflict) return Signal<uint64_t>::empty();
            return Signal<uint64_t>::create([this](const Subscriber<uint64_t>& s) {
                s.sendNext(36);
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_conflicted.emplace(s);
                return zmplatform::rx::Disposable();
            });
        });
    }
    Signal<Unit> loginWithUserName(const std::string& user, const std::string& pwd, bool account) override {
        loginArgs.push_back(user + "|" + pwd + "|" + (account ? "account" : "code"));
        return Stage("L");
    }
    Signal<Unit> loginWithOpenID(const std::string& openId, const std::string& token, uint64_t type) override {
        loginArgs.push_back(openId + "|" + token + "|" + std::to_string(type));
        return Stage("O");
    }
    Signal<Unit> obtainMobileCode(const std::string& mobile) override {
        loginArgs.push_back("code " + mobile);
        return Stage("SMS");
    }

    std::vector<std::string> Seen() {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return seen;
    }
    std::vector<std::string> Disposed() {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return disposed;
    }
    bool IsWaiting(const std::string& name) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return waiting.count(name) > 0;
    }
    Subscriber<Unit> Waiting(const std::string& name) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return waiting.at(name);
    }
    size_t Count(const std::string& call) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
    void Clear() {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        calls.clear();
        seen.clear();
        disposed.clear();
        waiting.clear();
        loginArgs.clear();
    }

private:
    void Call(const std::string& c) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        calls.push_back(c);
    }

    std::recursive_mutex m_lock;
    std::vector<std::string> seen, disposed;
    std::map<std::string, Subscriber<Unit>> waiting;
    std::optional<Subscriber<uint64_t>> m_conflicted;
};

}  // namespace zmtest
