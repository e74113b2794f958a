#include "Classes/App/PlatformKits.h"

#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "platform/Console.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

CrashReportingClient& CrashReportingClient::shared() {
    static CrashReportingClient* client = new CrashReportingClient();
    return *client;
}

void CrashReportingClient::startWithAppId(const std::string& appId, bool developmentDevice) {
    m_started = true;
    m_appId = appId;
    m_development = developmentDevice;
    ConsoleWrite("crash reporting started for " + appId + (developmentDevice ? " (development device)" : ""));
}

SocialKit& SocialKit::shared() {
    static SocialKit* kit = new SocialKit();
    return *kit;
}

void SocialKit::registerPlatform(SocialPlatform platform, const std::string& appId, const std::string& secret) {
    m_platforms[platform] = {appId, secret};
}

std::string SocialKit::appIdOf(SocialPlatform platform) const {
    auto it = m_platforms.find(platform);
    return it == m_platforms.end() ? std::string() : it->second.first;
}

void SocialKit::cancelAuthWithPlatform(SocialPlatform platform) { m_cancelled.push_back(platform); }

void SocialKit::getUserInfoWithPlatform(SocialPlatform platform,
                                        std::function<void(const SocialUser*, const std::string&)> completion) {
    if (!completion) return;
    if (!isRegistered(platform)) {
        completion(nullptr, "platform not registered");
        return;
    }
    const Outcome outcome = m_outcome;
    if (outcome.error.empty())
        completion(&outcome.user, std::string());
    else
        completion(nullptr, outcome.error);
}

std::function<void(uint64_t, std::function<void(const SocialAuthResult&)>)> SocialKit::signInAuthorizer() {
    return [](uint64_t loginType, std::function<void(const SocialAuthResult&)> completion) {
        const SocialPlatform platform = loginType == 4 ? SocialPlatform::QQ : SocialPlatform::WeChat;
        SocialKit& kit = shared();
        kit.cancelAuthWithPlatform(platform);
        kit.getUserInfoWithPlatform(platform, [completion](const SocialUser* user, const std::string& error) {
            SocialAuthResult result;
            if (user) {
                result.state = SocialAuthResult::State::Success;
                result.uid = user->uid;
                result.token = user->accessToken;
            } else {
                result.state = error == kCancelled ? SocialAuthResult::State::Cancelled : SocialAuthResult::State::Failed;
            }
            if (completion) completion(result);
        });
    };
}

