// The sign-in and join stages' host over the front service, the web-API facade, the data
// container (login cache, current room, user manager, presence client), the translation engine
// and the app's run state. Main thread, as every host.
//
// Three neighbours are reached through replaceable functions that their screens install (any
// thread; each is copied under a lock of its own and called without it):
//   - the receive-language chooser (defaults: none shown, the start-up cancelled as if dismissed);
//   - the join-history removal (default: nothing removed);
//   - the contact-call view model's making (default: none made).
#pragma once

#include <functional>
#include <memory>

#include "Classes/MeetingFront/MeetingFrontService/FrontLoginStages.h"

class MeetingFrontManager;
class MeetingFrontService;
class ZMContactCallViewModel;

class FrontServiceLoginHost : public FrontLoginHost {
public:
    struct Neighbours {
        // Shows the chooser over the key window; exactly one of the handlers runs later.
        std::function<void(std::function<void()> onSelect, std::function<void()> onDismiss)> showLanguageChooser;
        std::function<void(int64_t id)> deleteJoinMeetingDropdownId;
        std::function<std::shared_ptr<ZMContactCallViewModel>()> makeContactCallViewModel;
    };
    static void setNeighbours(Neighbours neighbours);
    // Sets the join-history removal alone, keeping the other neighbours.
    static void setJoinHistoryRemoval(std::function<void(int64_t id)> remove);
    // Sets the receive-language chooser alone, keeping the other neighbours.
    static void setLanguageChooser(std::function<void(std::function<void()> onSelect, std::function<void()> onDismiss)> show);
    // Sets the contact-call view model's maker alone, keeping the other neighbours.
    static void setContactCallViewModelMaker(std::function<std::shared_ptr<ZMContactCallViewModel>()> make);
    // The facade the web requests go to (default: MeetingFrontManager::instance()); it must
    // live as long as it is installed.
    static void setFacade(std::function<MeetingFrontManager&()> facade);

    // The service must outlive the host.
    explicit FrontServiceLoginHost(MeetingFrontService& service) : m_service(service) {}

    double wallClockNow() override;
    bool bLoginByURL() override;
    bool bPublicLogin() override;
    bool openByLinkMD5() override;
    bool isCascadeServer() override;
    bool isSupportZBPLogin() override;
    std::optional<std::string> lastRoomPwd() override;
    void getCachedLoginParam(LoginParamObj* param) override;
    void saveLoginParam2Cache(LoginParamObj* param) override;
    void saveLoginInfoCacheToConfigOnLoginAction() override;
    void saveLoginInfoCacheToConfigOnStartupAction() override;
    void clearMark() override;
    void setLastUserNameDefault(const std::string& name) override;
    void setShowSettingUserInfoView(bool show) override;
    void setLoginUserId(int64_t userId) override;
    void setBindInfo(const BindInfoObj& info) override;
    std::shared_ptr<tagUserInfoObj> userInfoObj() override;
    void setPaasAuthInfo(std::shared_ptr<tagPaasAuthInfoObj> info) override;
    std::shared_ptr<tagPaasAuthInfoObj> paasAuthInfo() override;
    std::string zbpAccessAddress() override;
    std::string deviceId() override;
    void setMeetingType(uint64_t type) override;
    void setCurrentRoomCompanyId(uint64_t companyId) override;

    void accessUser(const std::string& user, const std::string& password, const std::string& grantType,
                    std::function<void(bool, std::map<std::string, std::string>, int64_t)> back,
                    TimedOut timedOut) override;
    void accessOpenId(const std::string& openId, const std::string& token, bool thridPartyType,
                      std::function<void(bool)> back, TimedOut timedOut) override;
    void queryUserInfo(Answer<tagUserInfoObj> back, TimedOut timedOut) override;
    std::string accountAuthentication() override;
    void checkMobileAvailable(const std::string& mobile, Answer<tagMobileAvailableObj> back, TimedOut timedOut) override;
    void queryMobileCodeWithLogin(const std::string& mobile, Answer<tagRespondInfoObj> back, TimedOut timedOut) override;
    void queryRegisterPaasAuthInfo(Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) override;
    void queryAnonymousPaasAuthInfo(int32_t userId, Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) override;
    void queryMeetingRoomSampleInfo(int32_t roomId, Answer<tagRoomSampleInfoObj> back, TimedOut timedOut) override;
    std::function<void()> startVerifyTimeOut(TimedOut timedOut) override;

    void initStartupRoomAction(std::weak_ptr<StartupRoomStateDelegate> delegate) override;
    void startupMeetingRoom() override;
    void startupMeetingRoomWhenUserSelectedRoom() override;
    void startupMeetingRoomWhenInputRoomPassWord() override;
    void startupSuccess() override;
    void cancelStartup() override;
    void veriyfyUser() override;
    int64_t localUserId() override;
    void setCurrentRoomInfoById(int64_t roomId, const std::string& nodeId) override;
    void setCurrentRoomOnlyId(int64_t roomId) override;
    bool roomEnableMultiLanguage() override;
    std::optional<std::string> interpreterSourceLanguage() override;
    void writeReceiveLanguage(const std::string& language) override;
    std::vector<std::pair<int64_t, std::string>> joinHistory() override;
    bool isLogOut() override;
    void deleteJoinMeetingDropdownId(int64_t id) override;
    void postMeetingNotFound() override;
    void showLanguageChooser(std::function<void()> onSelect, std::function<void()> onDismiss) override;
    void sendCancelMeeting() override;

    bool paasLogin(const PaasLoginParamObj& param, bool force) override;
    std::function<void()> observePresence(std::function<void()> online,
                                          std::function<void(uint64_t)> offline) override;
    bool isOtherAccountInMeeting() override;
    bool hasContactCallViewModel() override;
    void makeContactCallViewModel() override;

private:
    MeetingFrontService& m_service;
};
