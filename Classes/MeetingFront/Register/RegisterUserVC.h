// Sign-up by mobile phone: company, display name, phone number and the code the service texts
// (which becomes the account's password). The code request starts a 60-second countdown on the
// named timer "SendMessageGCDTimer" (a serial queue "com.app.queue" of background priority, one
// tick a second, the first one interval after the tap); a registration shows the busy overlay
// until its answer or the web bridge's time-out and, when it succeeds, presents RegisterTipVC
// with the phone number and the code.
//
// Views carry their outlet names as accessibility identifiers: "tfCompanyName", "tfNickName",
// "tfMobile", "tfPwd", "btnSendMessage", "btnRegister", "agreementLabel", "agreementBtn".
//
// Field rules (lengths in UTF-16 units): the phone number keeps its digits up to the first
// other character (at most 100 characters are taken off the end; "0" when that is not enough)
// and is cut to 32; the code is cut to 6; the names are kept as typed. btnSendMessage is usable
// from 7 digits while no countdown runs; btnRegister from 6 digits, a 6-character code and both
// names.
//
// What the screen calls outside itself goes through RegisterHooks (the defaults: the web bridge
// MeetingFrontManager, the network state, the analytics agent, the front service's current
// login record, the route table, the system browser), so that the screens can be tried alone.
//
// Threads: main thread, but the countdown's tick, which runs on the countdown queue, alone owns
// its counter and hands every change of the controls and of isOnReigster to the main queue.
// The timer is not stopped when the screen goes: it runs out, its main-queue steps doing
// nothing; a new screen's request takes the name over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "Classes/records/WebRecords.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"

class ZMLoginServerInfo;

struct RegisterHooks {
    template <class Record>
    using Back = std::function<void(uint32_t taskId, std::shared_ptr<Record> record)>;

    std::function<bool()> isEnableInterNet;
    // The web bridge's requests: the task id (0 when nothing was sent).
    std::function<int64_t(const std::string& mobile, int32_t type, Back<tagRespondInfoObj> back)> queryMobileCode;
    std::function<int64_t(const std::string& displayName, const std::string& company, const std::string& phone,
                          const std::string& code, Back<tagProductInfoObj> back)>
        regUserV2;
    // The bridge's one time-out slot (called instead of the answer).
    std::function<void(std::function<void()> block)> setTimeOutBlock;
    std::function<void(int32_t taskId, tagRespondErrorInfoObj* info)> getErrorInfo;
    std::function<void(const std::string& event)> postEvent;
    // The front service's current login record (null without one) and its save.
    std::function<std::shared_ptr<ZMLoginServerInfo>()> currentInfo;
    std::function<void()> loginInfoDidChange;
    // An in-app route; whether it was handled.
    std::function<bool(const std::string& route)> openRoute;
    // Opens an address outside the app.
    std::function<void(const std::string& url)> openURL;
    // The host of the service's web pages (the privacy page's).
    std::function<std::string()> webHost;

    static RegisterHooks& current();
    // Sets the hooks; an empty one keeps its default.
    static void install(RegisterHooks hooks);
    static RegisterHooks defaults();
};

class RegisterUserVC : public ParentViewController {
public:
    static constexpr const char* kTimerName = "SendMessageGCDTimer";
    static constexpr const char* kQueueLabel = "com.app.queue";
    static constexpr int kCountdownStart = 60;
    static constexpr uint32_t kTickMs = 1000;
    static constexpr size_t kPhoneMax = 32;
    static constexpr size_t kCodeMax = 6;
    static constexpr size_t kMaxRemoved = 100;
    static constexpr int32_t kPasswordTemplate = 1;
    static constexpr const char* kPrivacyPath = "/common/Privacy.html";
    static constexpr const char* kDefaultWebHost = "https://www.kaldoent.com";

    RegisterUserVC();
    ~RegisterUserVC() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void touchesBegan();

    void back2UserLogin();
    void sendMessage();
    void registerUser();
    void openAgreement();

    // The text rules on their own.
    static std::string cleanedPhone(const std::string& text);
    static std::string cutCode(const std::string& text);
    static bool sendEnabled(const std::string& phone);
    static bool registerEnabled(const std::string& company, const std::string& nick, const std::string& phone,
                                const std::string& code);
    // The queue and the named timers of the countdown (one for the process).
    static zmplatform::NamedTimers& countdownTimers();

    zmplatform::UITextField* tfCompanyName();
    zmplatform::UITextField* tfNickName();
    zmplatform::UITextField* tfMobile();
    zmplatform::UITextField* tfPwd();
    zmplatform::UIButton* btnSendMessage();
    zmplatform::UIButton* btnRegister();
    zmplatform::UILabel* agreementLabel() const { return m_agreementLabel.get(); }
    zmplatform::UIButton* agreementBtn() const { return m_agreementBtn.get(); }
    bool isOnReigster() const { return m_isOnRegister; }

private:
    void BuildViews();
    void LayoutViews();
    void PhoneChanged();
    void CodeChanged();
    void UpdateButtons();
    void OfferReget();
    void CodeAnswered(const std::shared_ptr<tagRespondInfoObj>& answer);
    void Registered(uint32_t taskId, const std::shared_ptr<tagProductInfoObj>& answer);
    void RegistrationTimedOut();
    std::weak_ptr<RegisterUserVC> Weak();

    std::shared_ptr<zmplatform::UITextField> m_company, m_nick, m_mobile, m_pwd;
    std::shared_ptr<zmplatform::UIButton> m_send, m_register, m_agreementBtn;
    std::shared_ptr<zmplatform::UILabel> m_agreementLabel;
    bool m_isOnRegister = false;
};
