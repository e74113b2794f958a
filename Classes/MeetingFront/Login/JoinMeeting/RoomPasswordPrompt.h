// The room-password prompt of the screens that join a meeting (the join screen and the meeting
// lists): an alert titled "EnterTheMeetingPasswordToAttendTheMeeting" with one secure field (tag
// kFieldTag, accessibility identifier "roomPasswordPromptField", placeholder "InputConfPassword",
// the owner's delegate, editing changes to `changed`) and two actions: "Cancel" takes the
// keyboard from the field and calls `cancel`; "confirm" calls `password` with the field's text
// and then takes the keyboard from the field, or calls `empty` when the field is empty.
//
// An alert answers one press: show() of a prompt that was shown before shows a new one, with an
// empty field. The handlers are the owner's and hold it weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class RoomPasswordPrompt {
public:
    static constexpr int kFieldTag = 238;

    struct Handlers {
        std::weak_ptr<zmplatform::UITextFieldDelegate> delegate;
        std::function<void(zmplatform::UITextField&)> changed;
        std::function<void()> cancel;
        std::function<void(const std::string&)> password;
        std::function<void()> empty;
    };

    explicit RoomPasswordPrompt(Handlers handlers);

    // A new prompt, not shown yet, in place of the one before.
    void renew();
    // Presents the prompt from `from` (nothing without one), a new one when this one was shown.
    void show(zmplatform::UIViewController* from);

    const std::shared_ptr<zmplatform::UIAlertController>& alert() const { return m_alert; }

private:
    Handlers m_handlers;
    std::shared_ptr<zmplatform::UIAlertController> m_alert;
    bool m_shown = false;  // the current prompt was presented once
};
