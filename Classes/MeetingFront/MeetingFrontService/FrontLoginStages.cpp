#include "Classes/MeetingFront/MeetingFrontService/FrontLoginStages.h"

#include <charconv>
#include <ctime>
#include <utility>

#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Category/ZMError.h"
#include "platform/foundation/Value.h"

using zmplatform::Error;
using zmplatform::Value;
using zmplatform::rx::CompositeDisposable;
using zmplatform::rx::Disposable;
using zmplatform::rx::Subscriber;

namespace {

constexpr const char* kLoginTimeOutHint = "TimeOutHint";
constexpr int64_t kJoinError = MeetingFrontService::kErrorJoinRoom;
constexpr int64_t kLoginError = MeetingFrontService::kErrorLogin;
constexpr int64_t kSmsError = MeetingFrontService::kErrorSMSCode;
constexpr int64_t kTimeOutError = MeetingFrontService::kErrorQueryTimeOut;

Error PlainError(int64_t code) { return Error(MeetingFrontService::kErrorDomain, code, Value::Dict()); }

Error TextError(int64_t code, const std::string& text, std::optional<uint64_t> messageType) {
    Value::Dict info;
    info.emplace(Error::kLocalizedDescriptionKey, Value(text));
    if (messageType) info.emplace(ZMError::kMessageTypeKey, Value(*messageType));
    return Error(MeetingFrontService::kErrorDomain, code, std::move(info));
}

Error KeyError(int64_t code, const std::string& key, uint64_t messageType) {
    return MeetingFrontService::frontError(code, key, messageType);
}

// The text of the key with its one placeholder ("%@" or "%s") replaced by value.
std::string Formatted(const std::string& key, const std::string& value) {
    std::string text = ZMCommonString::getCommonStringByKey(key);
    for (const char* mark : {"%@", "%s"}) {
        size_t at = text.find(mark);
        if (at != std::string::npos) return text.replace(at, 2, value);
    }
    return text;
}

}  // namespace

namespace frontlogin {

Error AccountRefusal(const std::map<std::string, std::string>& errInfo, int64_t errorCode, bool accountLogin,
                     bool publicServer) {
    for (const auto& [field, value] : errInfo) {
        (void)field;
        if (value == "invalid_user_status")
            return TextError(kLoginError, ZMCommonString::getCommonStringByKey("UserNoLogin"), std::nullopt);
    }
    if (!publicServer) return MeetingFrontService::frontErrorWithCode(kLoginError, errorCode, 0);
    return KeyError(kLoginError, accountLogin ? "LoginUsernameOrPasswordErrorMsg" : "VerificationCodeErrorMsg", 0);
}

std::string MutexTerminal(const std::map<std::string, int64_t>& terminalInfo) {
    auto it = terminalInfo.find("iOS");
    return it != terminalInfo.end() && it->second == 0 ? "0" : "2";
}

std::optional<int64_t> RoomNumber(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace frontlogin

FrontLoginStages::FrontLoginStages(std::shared_ptr<FrontLoginHost> host) : m_host(std::move(host)) {}

// ---- Login -----------------------------------------------------------------------------

bool FrontLoginStages::zm_checkHTTPSTime() {
    // Midnight of 1 August 2017, local time: the UTC instant less the zone's offset at it.
    // Worked out without mktime, which re-reads the time zone on every call and so writes the
    // C library's zone state while other threads (the log's sweeper) read it.
    std::tm limit{};
    limit.tm_year = 2017 - 1900;
    limit.tm_mon = 7;  // August
    limit.tm_mday = 1;
    const time_t utc = timegm(&limit);
    std::tm local{};
    const long offset = localtime_r(&utc, &local) != nullptr ? local.tm_gmtoff : 0;
    const double floor = static_cast<double>(utc - offset);
    return m_host->wallClockNow() >= floor;
}

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_loginWithUserName(const std::string& user,
                                                                                        const std::string& password,
                                                                                        bool accountLogin) {
    std::weak_ptr<FrontLoginStages> weak = weak_from_this();
    return Signal<Unit>::create([weak, user, password, accountLogin](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) return Disposable();
        FrontLoginHost& h = *self->m_host;
        if (!self->zm_checkHTTPSTime()) {
            s.sendError(KeyError(kLoginError, "HTTPSInvalidError", 0));
            return Disposable();
        }
        LoginParamObj login;
        h.getCachedLoginParam(&login);
        login.nUserLoginType = 1;
        login.bSaveUserPassword = true;
        login.bLoginWithUnRegister = false;
        login.strLastUserName = user;
        login.strUserPassword = password;
        login.strLastNickName = std::string();
        h.saveLoginParam2Cache(&login);
        h.setShowSettingUserInfoView(false);

        std::string grant = !accountLogin ? "sms_code" : h.openByLinkMD5() ? "password_encrypt" : "password";
        std::weak_ptr<FrontLoginHost> weakHost = self->m_host;
        h.accessUser(
            user, password, grant,
            [weakHost, s, accountLogin](bool accepted, std::map<std::string, std::string> errInfo, int64_t code) {
                // A login that already failed (timed out) or was given up records nothing.
                if (s.isDisposed()) return;
                auto host = weakHost.lock();
                if (!host) return;
                if (!accepted) {
                    host->clearMark();
                    s.sendError(frontlogin::AccountRefusal(errInfo, code, accountLogin, host->bPublicLogin()));
                    return;
                }
                host->queryUserInfo(
                    [weakHost, accountLogin](std::shared_ptr<tagUserInfoObj> info) {
                    auto host = weakHost.lock();
                    if (!host) return;
                    if (info && info->userId != -1) {
                        LoginParamObj cached;
                        host->getCachedLoginParam(&cached);
                        cached.strLastNickName = info->displayName;
                        cached.token = accountLogin ? std::string() : host->accountAuthentication();
                        host->saveLoginParam2Cache(&cached);
                        host->setLoginUserId(info->userId);
                    }
                    host->setShowSettingUserInfoView(true);
                    },
                    nullptr);
                if (!host->bLoginByURL()) host->saveLoginInfoCacheToConfigOnLoginAction();
                LoginParamObj cached;
                host->getCachedLoginParam(&cached);
                if (cached.bRunFromCmdLine && cached.dwLoginRoomID != 0) {
                    cached.bRunFromCmdLine = false;
                    host->saveLoginParam2Cache(&cached);
                }
                host->setLastUserNameDefault(cached.strLastUserName.value_or(std::string()));
                s.sendCompleted();
            },
            [s] { s.sendError(KeyError(kLoginError, "NetworkFailedMsg", 0)); });
        return Disposable();
    });
}

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_loginWithOpenID(const std::string& openId,
                                                                                      const std::string& token,
                                                                                      uint64_t loginType) {
    std::weak_ptr<FrontLoginHost> weakHost = m_host;
    return Signal<Unit>::create([weakHost, openId, token, loginType](const Subscriber<Unit>& s) -> Disposable {
        auto host = weakHost.lock();
        if (!host) return Disposable();
        BindInfoObj bind;
        bind.type = loginType;
        bind.bindingToken = token;
        bind.bindingOpenId = openId;
        host->setBindInfo(bind);
        auto timedOut = [s] { s.sendError(KeyError(kTimeOutError, kLoginTimeOutHint, 0)); };
        host->accessOpenId(openId, token, loginType != BindInfoObj::kTypeQQ, [weakHost, s, timedOut](bool accepted) {
            if (s.isDisposed()) return;
            auto host = weakHost.lock();
            if (!host) return;
            if (!accepted) {
                s.sendError(PlainError(kJoinError));
                return;
            }
            host->queryUserInfo([weakHost, s](std::shared_ptr<tagUserInfoObj> info) {
                if (s.isDisposed()) return;
                auto host = weakHost.lock();
                if (!host) return;
                if (!info) {
                    s.sendError(PlainError(kJoinError));
                    return;
                }
                LoginParamObj login;
                host->getCachedLoginParam(&login);
                login.nUserLoginType = 1;
                login.bSaveUserPassword = true;
                login.bLoginWithUnRegister = false;
                login.strLastUserName = info->userName;
                login.strUserPassword = info->userPwd;
                login.strLastNickName = info->displayName;
                host->saveLoginParam2Cache(&login);
                s.sendCompleted();
            }, timedOut);
        }, timedOut);
        return Disposable();
    });
}

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_obtainMobileCode(const std::string& mobile) {
    std::weak_ptr<FrontLoginHost> weakHost = m_host;
    return Signal<Unit>::create([weakHost, mobile](const Subscriber<Unit>& s) -> Disposable {
        auto host = weakHost.lock();
        if (!host) return Disposable();
        auto timedOut = [s] { s.sendError(KeyError(kTimeOutError, kLoginTimeOutHint, 0)); };
        host->checkMobileAvailable(mobile, [weakHost, s, mobile, timedOut](std::shared_ptr<tagMobileAvailableObj> answer) {
            // A request given up (or timed out) sends no code.
            if (s.isDisposed()) return;
            auto host = weakHost.lock();
            if (!host) return;
            int64_t code = answer && answer->rep ? answer->rep->nCode : 0;
            if (code == 20825) return s.sendError(KeyError(kSmsError, "MobileNotRegistered", 0));
            if (code == 20826) return s.sendError(KeyError(kSmsError, "MobileNotBind", 2));
            if (code != 1) return s.sendError(KeyError(kSmsError, "CodeSendFailed", 2));
            host->queryMobileCodeWithLogin(mobile, [s](std::shared_ptr<tagRespondInfoObj> sent) {
                if (sent && sent->nCode == 1)
                    s.sendCompleted();
                else
                    s.sendError(TextError(kSmsError, sent ? sent->strMessage : std::string(), 2));
            }, timedOut);
        }, timedOut);
        return Disposable();
    });
}

// ---- Platform ------------------------------------------------------------------------------

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_fetchRegisterPaasAuthInfo() {
    std::weak_ptr<FrontLoginHost> weakHost = m_host;
    return Signal<Unit>::create([weakHost](const Subscriber<Unit>& s) -> Disposable {
        auto host = weakHost.lock();
        if (!host) return Disposable();
        host->queryRegisterPaasAuthInfo(
            [weakHost, s](std::shared_ptr<tagPaasAuthInfoObj> info) {
                // A fetch that ended (timed out or given up) leaves the identity a newer one stored.
                if (s.isDisposed()) return;
                if (auto host = weakHost.lock()) host->setPaasAuthInfo(std::move(info));
                s.sendCompleted();
            },
            [s] { s.sendError(KeyError(kTimeOutError, kLoginTimeOutHint, 0)); });
        return Disposable();
    });
}

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_fetchAnonymousPaasAuthInfo() {
    std::weak_ptr<FrontLoginHost> weakHost = m_host;
    return Signal<Unit>::create([weakHost](const Subscriber<Unit>& s) -> Disposable {
        auto host = weakHost.lock();
        if (!host) return Disposable();
        host->queryAnonymousPaasAuthInfo(
            static_cast<int32_t>(host->userInfoObj()->userId),
            [weakHost, s](std::shared_ptr<tagPaasAuthInfoObj> info) {
                // A fetch that ended (timed out or given up) leaves the identity a newer one stored.
                if (s.isDisposed()) return;
                if (auto host = weakHost.lock()) host->setPaasAuthInfo(std::move(info));
                s.sendCompleted();
            },
            [s] { s.sendError(KeyError(kTimeOutError, kLoginTimeOutHint, 0)); });
        return Disposable();
    });
}

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_fetchMeetingRoomSampleInfoWithRoomID(
    const std::string& roomId) {
    std::weak_ptr<FrontLoginHost> weakHost = m_host;
    return Signal<Unit>::create([weakHost, roomId](const Subscriber<Unit>& s) -> Disposable {
        auto host = weakHost.lock();
        if (!host) return Disposable();
        std::optional<int64_t> number = frontlogin::RoomNumber(roomId);
        if (!number || *number < INT32_MIN || *number > INT32_MAX) {
            // Nothing to ask about: the join's own start-up reports the unknown room.
            s.sendCompleted();
            return Disposable();
        }
        host->queryMeetingRoomSampleInfo(
            static_cast<int32_t>(*number),
            [weakHost, s](std::shared_ptr<tagRoomSampleInfoObj> sample) {
                // Nor does a lookup that ended: another room may be current by now.
                if (s.isDisposed()) return;
                auto host = weakHost.lock();
                if (host && sample && sample->rep && sample->rep->nCode == 1) {
                    host->userInfoObj()->companyId = sample->companyId;
                    host->setCurrentRoomCompanyId(static_cast<uint64_t>(sample->companyId));
                    host->setMeetingType(sample->meetingType);
                }
                s.sendCompleted();
            },
            [s] { s.sendError(KeyError(kTimeOutError, kLoginTimeOutHint, 0)); });
        return Disposable();
    });
}

FrontLoginStages::Signal<FrontLoginStages::Unit> FrontLoginStages::zm_veriyfyUser() {
    std::weak_ptr<FrontLoginStages> weak = weak_from_this();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) return Disposable();
        std::weak_ptr<FrontLoginHost> weakHost = self->m_host;
        CompositeDisposable resources;
        resources.add(self->OnStateEvents.signal().subscribe([weakHost, s](const std::tuple<int64_t>& state) {
            if (std::get<0>(state) != kVerifiedState) return;
            if (auto host = weakHost.lock()) host->userInfoObj()->userId = host->localUserId();
            s.sendCompleted();
        }));
        self->zm_initLoginAction();
        self->m_host->veriyfyUser();
        auto cancel = self->m_host->startVerifyTimeOut([s] { s.sendError(KeyError(kTimeOutError, kLoginTimeOutHint, 0)); });
        if (cancel) resources.add(Disposable::create(std::move(cancel)));
        return resources.asDisposable();
    });
}

PaasLoginParamObj FrontLoginStages::paasLoginParam(bool registered) {
    PaasLoginParamObj param;
    auto auth = m_host->paasAuthInfo();
    auto user = m_host->userInfoObj();
    if (auth) {
        param.appId = auth->appId;
        param.token = auth->token;
    }
    param.userId = static_cast<uint32_t>(user->userId);
    param.companyId = static_cast<uint32_t>(user->companyId);
    param.terminalType = 13;
    param.deviceId = m_host->deviceId();
    param.serverAddrLink = m_host->zbpAccessAddress();
    param.bRegisterUser = registered;
    param.mutexTerminal = frontlogin::MutexTerminal(auth ? auth->terminalInfo : std::map<std::string, int64_t>());
    return param;
}

FrontLoginStages::Signal<uint64_t> FrontLoginStages::zm_loginPaasWithRegister(bool registered, bool force) {
    std::weak_ptr<FrontLoginStages> weak = weak_from_this();
    return Signal<uint64_t>::create([weak, registered, force](const Subscriber<uint64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) return Disposable();
        std::weak_ptr<FrontLoginHost> weakHost = self->m_host;
        FrontLoginHost& h = *self->m_host;
        // Observed before the login starts, so that an answer at once is not missed.
        auto stop = h.observePresence(
            [weakHost, s] {
                auto host = weakHost.lock();
                if (host && host->isSupportZBPLogin() && !host->hasContactCallViewModel())
                    host->makeContactCallViewModel();
                s.sendCompleted();
            },
            [weakHost, s](uint64_t code) {
                auto host = weakHost.lock();
                if (!host) return;
                if (code != kAccountConflict) {
                    s.sendError(KeyError(kLoginError, "loginPaas_Error_" + std::to_string(code), 0));
                } else if (!host->isOtherAccountInMeeting()) {
                    s.sendNext(code);
                } else {
                    LoginParamObj login;
                    host->getCachedLoginParam(&login);
                    s.sendError(TextError(kLoginError,
                                          Formatted("accountIsCurrentlyInMeeting", login.strLastUserName.value_or("")),
                                          0));
                }
            });
        Disposable observation = stop ? Disposable::create(std::move(stop)) : Disposable();
        if (!h.paasLogin(self->paasLoginParam(registered), force)) {
            observation.dispose();
            s.sendError(KeyError(kLoginError, "LoginFailedMsg", 0));
            return Disposable();
        }
        return observation;
    });
}

// ---- Join ----------------------------------------------------------------------------------

void FrontLoginStages::zm_initLoginAction() {
    m_host->initStartupRoomAction(std::weak_ptr<StartupRoomStateDelegate>(weak_from_this()));
}

void FrontLoginStages::zm_inputMeetingPwd(const std::string& password) {
    LoginParamObj login;
    m_host->getCachedLoginParam(&login);
    login.strRoomPassword = password;
    m_host->saveLoginParam2Cache(&login);
    m_host->startupMeetingRoomWhenInputRoomPassWord();
}

void FrontLoginStages::zm_startupSuccess() { m_host->startupSuccess(); }
void FrontLoginStages::zm_cancelStartup() { m_host->cancelStartup(); }

FrontLoginStages::Signal<int64_t> FrontLoginStages::zm_joinMeetingWithRoomID(const std::string& roomId,
                                                                           const std::string& /*roomPwd*/,
                                                                           const std::string& /*nickName*/,
                                                                           bool isBeforeLogin) {
    std::weak_ptr<FrontLoginStages> weak = weak_from_this();
    return Signal<int64_t>::create([weak, roomId, isBeforeLogin](const Subscriber<int64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) return Disposable();
        FrontLoginHost& h = *self->m_host;
        if (h.isCascadeServer()) {
            s.sendError(KeyError(kJoinError, "CascadeServerJoinMeetingFailed", 1));
            return Disposable();
        }
        self->zm_initLoginAction();
        std::weak_ptr<FrontLoginHost> weakHost = self->m_host;
        auto passwordRequest = [weakHost]() -> int64_t {
            auto host = weakHost.lock();
            auto remembered = host ? host->lastRoomPwd() : std::nullopt;
            return remembered && !remembered->empty() ? kPasswordAgain : kPasswordFirst;
        };
        auto asked = std::make_shared<bool>(false);
        CompositeDisposable resources;
        resources.add(self->OnStateEvents.signal().subscribe(
            [s](const std::tuple<int64_t>& state) { s.sendNext(std::get<0>(state)); }));
        auto sessionFailed = [s](const std::tuple<>&) { s.sendError(KeyError(kJoinError, "RoomLoginFailedMsg", 0)); };
        resources.add(self->OnSessionCreateFailedEvents.signal().subscribe(sessionFailed));
        resources.add(self->OnSessionClosedEvents.signal().subscribe(sessionFailed));
        resources.add(self->InputRoomPasswordEvents.signal().subscribe([s, asked, passwordRequest](const std::tuple<>&) {
            s.sendNext(*asked ? kPasswordAgain : passwordRequest());
            *asked = true;
        }));
        resources.add(self->OnActionResultEvents.signal().subscribe(
            [weak, weakHost, s, roomId, passwordRequest](const std::tuple<int64_t>& result) {
                auto self = weak.lock();
                auto host = weakHost.lock();
                if (!self || !host) return;
                int64_t code = std::get<0>(result);
                if (code == 0) {
                    if (!host->bLoginByURL()) host->saveLoginInfoCacheToConfigOnStartupAction();
                    self->SelectLanguageIfNeed(s);
                    return;
                }
                if (host->bLoginByURL()) {
                    LoginParamObj login;
                    host->getCachedLoginParam(&login);
                    if (login.nUserLoginType == 2) host->clearMark();
                }
                if (code == 8457 && !host->bPublicLogin()) {
                    s.sendNext(passwordRequest());
                    return;
                }
                if (code == 8473) {
                    std::optional<int64_t> number = frontlogin::RoomNumber(roomId);
                    if (number) {
                        int64_t id = *number;
                        if (!host->isLogOut()) {
                            id = 0;
                            for (const auto& [recordId, joinValue] : host->joinHistory())
                                if (frontlogin::RoomNumber(joinValue) == number) id = recordId;
                        }
                        host->deleteJoinMeetingDropdownId(id);
                    }
                    host->postMeetingNotFound();
                }
                s.sendError(MeetingFrontService::frontErrorWithCode(kJoinError, code, 0));
            }));
        if (isBeforeLogin && h.isSupportZBPLogin())
            h.startupMeetingRoomWhenUserSelectedRoom();
        else
            h.startupMeetingRoom();
        return resources.asDisposable();
    });
}

void FrontLoginStages::ListJoinFailed(const Subscriber<int64_t>& s, int64_t code) {
    m_host->cancelStartup();
    std::string text = ZMCommonString::getErrorMsgStringByErrorCode(false, code);
    s.sendError(TextError(kJoinError, ZMCommonString::getCommonStringByKey(text), 0));
}

FrontLoginStages::Signal<int64_t> FrontLoginStages::zm_joinMeetingWithRoomID(int64_t roomId, const std::string& nodeId,
                                                                           bool containLoginRoomID,
                                                                           const std::optional<std::string>& password) {
    std::weak_ptr<FrontLoginStages> weak = weak_from_this();
    return Signal<int64_t>::create(
        [weak, roomId, nodeId, containLoginRoomID, password](const Subscriber<int64_t>& s) -> Disposable {
            auto self = weak.lock();
            if (!self) return Disposable();
            FrontLoginHost& h = *self->m_host;
            self->zm_initLoginAction();
            if (!h.bLoginByURL() || containLoginRoomID)
                h.setCurrentRoomInfoById(roomId, nodeId);
            else
                h.setCurrentRoomOnlyId(roomId);
            if (!h.bLoginByURL()) {
                LoginParamObj login;
                h.getCachedLoginParam(&login);
                login.dwLoginRoomID = static_cast<uint64_t>(roomId);
                login.strRoomPassword = password.value_or(std::string());
                login.bLoginWithUnRegister = false;
                login.nUserLoginType = 1;
                h.saveLoginParam2Cache(&login);
            }
            std::weak_ptr<FrontLoginHost> weakHost = self->m_host;
            auto asked = std::make_shared<bool>(false);
            CompositeDisposable resources;
            resources.add(self->OnActionResultEvents.signal().subscribe([weak, weakHost, s](const std::tuple<int64_t>& r) {
                auto self = weak.lock();
                auto host = weakHost.lock();
                if (!self || !host) return;
                if (std::get<0>(r) != 0) return self->ListJoinFailed(s, std::get<0>(r));
                if (!host->bLoginByURL()) host->saveLoginInfoCacheToConfigOnLoginAction();
                self->SelectLanguageIfNeed(s);
            }));
            auto lost = [weak, weakHost, s](int64_t code) {
                auto self = weak.lock();
                auto host = weakHost.lock();
                if (!self || !host) return;
                host->clearMark();
                self->ListJoinFailed(s, code);
            };
            resources.add(self->OnSessionClosedEvents.signal().subscribe([lost](const std::tuple<>&) { lost(1); }));
            resources.add(self->OnSessionCreateFailedEvents.signal().subscribe([lost](const std::tuple<>&) { lost(2); }));
            resources.add(self->OnStateEvents.signal().subscribe(
                [s](const std::tuple<int64_t>& state) { s.sendNext(std::get<0>(state)); }));
            resources.add(self->InputRoomPasswordEvents.signal().subscribe([s, asked](const std::tuple<>&) {
                s.sendNext(*asked ? kPasswordAgain : kPasswordFirst);
                *asked = true;
            }));
            h.startupMeetingRoom();
            return resources.asDisposable();
        });
}

void FrontLoginStages::SelectLanguageIfNeed(const Subscriber<int64_t>& s) {
    FrontLoginHost& h = *m_host;
    if (!h.roomEnableMultiLanguage()) {
        h.startupSuccess();
        s.sendCompleted();
        return;
    }
    if (auto source = h.interpreterSourceLanguage()) {
        h.writeReceiveLanguage(*source);
        h.startupSuccess();
        s.sendCompleted();
        return;
    }
    std::weak_ptr<FrontLoginHost> weakHost = m_host;
    h.showLanguageChooser(
        [weakHost, s] {
            if (auto host = weakHost.lock()) host->startupSuccess();
            s.sendCompleted();
        },
        [weakHost] {
            auto host = weakHost.lock();
            if (!host) return;
            host->cancelStartup();
            host->sendCancelMeeting();
        });
}

// ---- Delegate ------------------------------------------------------------------------------

void FrontLoginStages::OnActionResult(int64_t result) { OnActionResultEvents.fire(result); }
void FrontLoginStages::OnState(int64_t state) { OnStateEvents.fire(state); }
void FrontLoginStages::OnSessionCreateFailed() { OnSessionCreateFailedEvents.fire(); }
void FrontLoginStages::OnSessionClosed() { OnSessionClosedEvents.fire(); }
void FrontLoginStages::OnUserCancel() {}
bool FrontLoginStages::InputRoomPassword() {
    InputRoomPasswordEvents.fire();
    return true;
}
bool FrontLoginStages::OnNeedUpdate(bool, const std::string&, const std::vector<std::string>&) { return true; }
