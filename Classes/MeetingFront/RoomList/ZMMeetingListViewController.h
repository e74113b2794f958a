// The base screen of the lists a signed-in user enters a meeting from (room list, home page,
// recorded files, the booking pages). It binds its view model's join (ZMMeetingListModel) to
// the user:
// - while the join runs, the entering overlay shows "v2_Logining" and then the text of each
//   start-up step ("startupMeetingRoomWnd_StartupState_<n>"); step 5 first disables the
//   overlay's cancel button (the room is being entered); when the join stops (and once when the
//   screen binds, with no join running) the overlays stop, a password prompt still up goes
//   away (its password has no start-up left to go to) and the app window becomes key;
// - -1 asks for the room password (a new prompt, field tag kPasswordFieldTag, at most
//   maxPasswordLength UTF-16 units, cut without undo); -2 says it was wrong and asks again; an
//   empty password is refused with "PasswordEmptyMsg" and the prompt comes back; return does
//   not close the prompt; once the join has ended, neither the prompt nor its messages
//   resume anything;
// - the overlay's cancel button, the prompt's cancel and the closing of the meeting-language
//   choice (the front service's onCancelMeetingSubject) cancel this screen's join while it
//   runs;
// - consumeTrafficHint warns before a join over mobile data: "RecieveVideo" joins as it is,
//   "RecieveAudioOnly" stores 0 under "configNetWorkSwith" (video over Wi-Fi only) first.
//
// The prompt's field carries the accessibility identifier "roomPasswordPromptField". Every
// callback holds the screen weakly and does nothing once it is gone.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/RoomPasswordPrompt.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class ZMMeetingListViewController : public ZMViewController, public zmplatform::UITextFieldDelegate {
public:
    static constexpr int kPasswordFieldTag = RoomPasswordPrompt::kFieldTag;

    ~ZMMeetingListViewController() override;

    void bindViewModel() override;

    void pushEnterRoomPasswordView();
    void incorrectPassword();
    bool textFieldShouldReturn(zmplatform::UITextField& field) override;
    void textDidChanged(zmplatform::UITextField& field);
    // The mobile-data warning before joining room (the caller tested isWWEnterWithWWAN).
    void consumeTrafficHint(const std::shared_ptr<TagRoomInfoObj>& room);
    // The same warning presented by another screen: join runs after either answer.
    static void showTrafficHint(zmplatform::UIViewController& presenter, std::function<void()> join);

    std::shared_ptr<ZMMeetingListModel> listViewModel() const { return viewModelAs<ZMMeetingListModel>(); }
    // The password prompt last built (null before the first).
    const std::shared_ptr<zmplatform::UIAlertController>& passwordAlert() const;

private:
    bool JoinRunning() const;
    void CancelJoin();
    RoomPasswordPrompt& Prompt();

    std::unique_ptr<RoomPasswordPrompt> m_prompt;  // made at the first password request
    zmplatform::rx::CompositeDisposable m_bindings;
};
