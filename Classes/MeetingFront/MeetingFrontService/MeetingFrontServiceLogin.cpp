// The front service's sign-in, platform-login and join stages: those of FrontLoginStages over
// the service itself.
#include <memory>

#include "Classes/MeetingFront/MeetingFrontService/FrontLoginStages.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceLoginHost.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"

using zmplatform::rx::Signal;
using zmplatform::rx::Unit;

FrontLoginStages& MeetingFrontService::loginStages() {
    if (!m_loginStages)
        m_loginStages = std::make_shared<FrontLoginStages>(std::make_shared<FrontServiceLoginHost>(*this));
    return *m_loginStages;
}

bool MeetingFrontService::zm_checkHTTPSTime() { return loginStages().zm_checkHTTPSTime(); }
Signal<Unit> MeetingFrontService::zm_loginWithUserName(const std::string& user, const std::string& password,
                                                       bool accountLogin) {
    return loginStages().zm_loginWithUserName(user, password, accountLogin);
}
Signal<Unit> MeetingFrontService::zm_loginWithOpenID(const std::string& openId, const std::string& token,
                                                     uint64_t loginType) {
    return loginStages().zm_loginWithOpenID(openId, token, loginType);
}
Signal<Unit> MeetingFrontService::zm_obtainMobileCode(const std::string& mobile) {
    return loginStages().zm_obtainMobileCode(mobile);
}
Signal<Unit> MeetingFrontService::zm_fetchRegisterPaasAuthInfo() { return loginStages().zm_fetchRegisterPaasAuthInfo(); }
Signal<Unit> MeetingFrontService::zm_fetchAnonymousPaasAuthInfo() {
    return loginStages().zm_fetchAnonymousPaasAuthInfo();
}
Signal<Unit> MeetingFrontService::zm_fetchMeetingRoomSampleInfoWithRoomID(const std::string& roomId) {
    return loginStages().zm_fetchMeetingRoomSampleInfoWithRoomID(roomId);
}
Signal<Unit> MeetingFrontService::zm_veriyfyUser() { return loginStages().zm_veriyfyUser(); }
Signal<uint64_t> MeetingFrontService::zm_loginPaasWithRegister(bool registered, bool force) {
    return loginStages().zm_loginPaasWithRegister(registered, force);
}
Signal<int64_t> MeetingFrontService::zm_joinMeetingWithRoomID(const std::string& roomId, const std::string& roomPwd,
                                                              const std::string& nickName, bool isBeforeLogin) {
    return loginStages().zm_joinMeetingWithRoomID(roomId, roomPwd, nickName, isBeforeLogin);
}
Signal<int64_t> MeetingFrontService::zm_joinMeetingWithRoomID(int64_t roomId, const std::string& nodeId,
                                                              bool containLoginRoomID,
                                                              const std::optional<std::string>& password) {
    return loginStages().zm_joinMeetingWithRoomID(roomId, nodeId, containLoginRoomID, password);
}
void MeetingFrontService::zm_initLoginAction() { loginStages().zm_initLoginAction(); }
void MeetingFrontService::zm_inputMeetingPwd(const std::string& password) { loginStages().zm_inputMeetingPwd(password); }
void MeetingFrontService::zm_startupSuccess() { loginStages().zm_startupSuccess(); }
void MeetingFrontService::zm_cancelStartup() { loginStages().zm_cancelStartup(); }
