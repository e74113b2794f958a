// The full-screen "calling" page shown while a call request through the room's telephone
// gateway is out. Loading it sends one invitation listing all its numbers (with their names) and
// starts a one-second timer whose first tick is at once. The first call message of the room with
// a known status closes it and shows that status's tip (the other calls go on); statuses without
// a tip are ignored. The hang-up button, and the 60th tick (after the tip
// "phoneCallCallingUnavailable"), send one hang-up for all numbers and close it; without internet
// they only close it with "noInternetTip".
//
// One name shows at 21 points with the single-user image; several as "A, B, C" at 16 points with
// the group image. Telephone numbers are not shown.
//
// Accessibility identifiers: "phoneCallingIcon", "phoneCallingName", "phoneCallingStatus", the
// hang-up button "phoneCallingHangup", its label "phoneCallingCancel".
//
// Main thread only: the page, its timer on the main loop and the room's call messages, which the
// event hub delivers there. The subscriptions and the timer hold the page weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"
#include "Classes/records/CallUserRecords.h"
#include "platform/MainLoop.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"

class PhoneCallingViewController : public zmplatform::UIViewController {
public:
    using Callees = std::vector<std::shared_ptr<CallUserInfoObj>>;
    // Sends an invitation (true) or a hang-up (false) for the callees to the room.
    using CallWriter = std::function<int64_t(bool invite, const Callees&)>;

    static constexpr int64_t kTimeOutTicks = 60;

    PhoneCallingViewController() = default;
    ~PhoneCallingViewController() override;

    // The tip key of a call status; nullopt for a status the page ignores.
    static std::optional<std::string> tipKeyForStatus(int64_t callStatus);

    // Set before the page loads: the entries to call, one record each (name and number).
    void setModels(const std::vector<PhoneCallModel>& models);
    const std::vector<PhoneCallModel>& models() const { return m_models; }
    const Callees& callUserInfoArray() const { return m_callUserInfoArray; }
    int64_t timeCount() const { return m_timeCount; }
    bool isTimerRunning() const { return m_timer != 0; }

    // Where the invitation and the hang-up go; by default the room's message writer.
    void setCallWriter(CallWriter writer) { m_writer = std::move(writer); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void hangup();
    void countDown();
    // Stops the timer, closes the page and, once it is closed, shows message as a tip (if any).
    void dismissWithMessage(const std::string& message);

    zmplatform::UIImageView* iconView() const { return m_iconView.get(); }
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UILabel* timeLabel() const { return m_timeLabel.get(); }
    zmplatform::UIButton* hangupBtn() const { return m_hangupBtn.get(); }

private:
    // Closes with the status's tip when it has one; whether it did.
    bool handleStatus(const CallUserInfoObj& record);
    void stopTimer();
    int64_t write(bool invite);
    std::shared_ptr<PhoneCallingViewController> self();

    std::vector<PhoneCallModel> m_models;
    Callees m_callUserInfoArray;
    zmplatform::LoopTimerId m_timer = 0;
    zmplatform::LoopRef m_timerLoop;
    int64_t m_timeCount = 0;
    bool m_closing = false;
    CallWriter m_writer;
    zmplatform::rx::CompositeDisposable m_subscriptions;
    std::shared_ptr<zmplatform::UIImageView> m_iconView;
    std::shared_ptr<zmplatform::UILabel> m_nameLabel;
    std::shared_ptr<zmplatform::UILabel> m_timeLabel;
    std::shared_ptr<zmplatform::UIButton> m_hangupBtn;
    std::shared_ptr<zmplatform::UILabel> m_hangupLabel;
};
