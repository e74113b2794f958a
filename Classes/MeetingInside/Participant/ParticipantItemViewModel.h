// The view model of one row of the participant list: whether the row's camera, microphone and
// apply-for-presenter buttons are enabled and hidden, as signals, and the three commands the
// buttons run.
//
// Every decision asks the role-permission manager's helpers for the local user at the moment a
// signal sends or a command runs; the actions are the row user's (BaseUser) room commands.
//
// Enabled: the camera and microphone buttons of the local user's own row always; of another
// row when the local user may broadcast others' video (audio). The apply button when the local
// user is a chair or the presenter. Hidden: all three in a list opened from the chat
// (entranceStyle non-zero); otherwise the camera (microphone) button when the local user has no
// video (audio) right, and the apply button unless the row user asks to present and the local
// user may configure others' presenter role.
//
// Commands end at once, sending nothing and no error. The camera and microphone commands first
// ask the hardware manager for the device; a refused device clears its access flag (the meeting
// screen shows its alert) and posts no usage event. Otherwise they post "attendees_list_cam" /
// "attendees_list_mic" whether or not anything was done. The camera command acts only on a user
// with exactly one camera. A channel state 1 (waiting for approval) counts as closed for another
// user and as open (to be closed) for the local user.
//
// Main thread only (rows, taps and the user list all live there); the signals re-evaluate when
// user or entranceStyle is set, or the list's local user changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Subject.h"

class ParticipantItemViewModel : public zmplatform::Object {
public:
    using Unit = zmplatform::rx::Unit;
    using ButtonCommand = zmplatform::rx::Command<Unit, Unit>;

    // Made with zmplatform::make<ParticipantItemViewModel>() (the commands hold it weakly).
    ParticipantItemViewModel() = default;

    std::shared_ptr<BaseUser> user() const { return m_user.get(); }
    void setUser(std::shared_ptr<BaseUser> user) { m_user.set(std::move(user)); }
    int64_t entranceStyle() const { return m_entranceStyle.get(); }
    void setEntranceStyle(int64_t style) { m_entranceStyle.set(style); }

    // Each read makes a new signal: the value now, then every change.
    zmplatform::rx::Signal<bool> videoEnableSignal() const;
    zmplatform::rx::Signal<bool> audioEnableSignal() const;
    zmplatform::rx::Signal<bool> applyingEnableSignal() const;
    zmplatform::rx::Signal<bool> videoButtonHidden() const;
    zmplatform::rx::Signal<bool> audioButtonHidden() const;
    zmplatform::rx::Signal<bool> applyPresenterButtonHidden() const;

    // Made on first read, then the same command.
    const ButtonCommand& videoCommand();
    const ButtonCommand& audioCommand();
    const ButtonCommand& applyingPresenterCommand();

    // What the commands do, run directly (the commands call them).
    void runVideo();
    void runAudio();
    void runApplyingPresenter();

private:
    zmplatform::rx::Signal<bool> enableSignal(bool video) const;
    zmplatform::rx::Signal<bool> hiddenSignal(int which) const;
    ButtonCommand makeCommand(void (ParticipantItemViewModel::*run)());

    zmplatform::rx::Property<std::shared_ptr<BaseUser>> m_user{nullptr, zmplatform::rx::Publish::DistinctValues};
    zmplatform::rx::Property<int64_t> m_entranceStyle{0, zmplatform::rx::Publish::DistinctValues};
    std::optional<ButtonCommand> m_videoCommand, m_audioCommand, m_applyingCommand;
};
