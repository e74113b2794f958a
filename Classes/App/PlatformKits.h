// Stand-ins of the platform services the start-up calls: the crash-reporting service client
// (records its start) and the social share and login kit (platforms registered, an authorisation
// cancelled, a user's information fetched with an outcome that tests or the REPL script).
// The app's local-notification registration and the settings' private-server list are here too.
//
// Main thread only, no locking.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewModel.h"
#include "Classes/MeetingInside/ContactCall/ZMNotificationManager.h"
#include "Classes/Setting/PrivateServerLoginInfos.h"
#include "platform/foundation/UserDefaults.h"

class CrashReportingClient {
public:
    static CrashReportingClient& shared();
    void startWithAppId(const std::string& appId, bool developmentDevice);
    bool started() const { return m_started; }
    const std::string& appId() const { return m_appId; }
    bool developmentDevice() const { return m_development; }
    void reset() { *this = CrashReportingClient(); }

private:
    bool m_started = false;
    bool m_development = false;
    std::string m_appId;
};

enum class SocialPlatform { WeChat = 1, QQ = 2 };

struct SocialUser {
    std::string uid;
    std::string nickname;
    std::string iconUrl;
    std::string accessToken;  // the platform's credential
};

class SocialKit {
public:
    static SocialKit& shared();

    // Registers a platform with its application id and secret (or key); a later one replaces.
    void registerPlatform(SocialPlatform platform, const std::string& appId, const std::string& secret);
    bool isRegistered(SocialPlatform platform) const { return m_platforms.count(platform) != 0; }
    std::string appIdOf(SocialPlatform platform) const;
    // Forgets the authorisation of platform.
    void cancelAuthWithPlatform(SocialPlatform platform);
    const std::vector<SocialPlatform>& cancelled() const { return m_cancelled; }

    // The error text of a fetch the user cancelled.
    static constexpr const char* kCancelled = "cancelled";
    // What the next fetch answers: a user, or an error text (empty: the user; kCancelled: the
    // user cancelled the authorisation).
    struct Outcome {
        SocialUser user;
        std::string error;
    };
    void setNextOutcome(Outcome outcome) { m_outcome = std::move(outcome); }
    // Answers at once with the outcome set last; an unregistered platform answers the error
    // "platform not registered".
    void getUserInfoWithPlatform(SocialPlatform platform,
                                 std::function<void(const SocialUser* user, const std::string& error)> completion);

    void reset() { *this = SocialKit(); }

    // The sign-in's social authorisation over the shared kit (login type 4 QQ, 3 WeChat): the
    // platform's earlier authorisation cancelled, then its user fetched.
    static std::function<void(uint64_t loginType, std::function<void(const SocialAuthResult&)> completion)>
    signInAuthorizer();

private:
    std::map<SocialPlatform, std::pair<std::string, std::string>> m_platforms;
    std::vector<SocialPlatform> m_cancelled;
    Outcome m_outcome;
};

// Local notifications (registration at launch, the call notification): ZMNotificationManager.h.

