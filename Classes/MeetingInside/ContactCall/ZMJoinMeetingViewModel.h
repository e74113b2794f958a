// The screen-less presenter of a join that a contact call starts: it owns a join view model of
// the join screen (KALDOJoinMeetingViewModel), whose call-join command does the work, and shows
// what a join screen would: the entering overlay with the start-up states (at state 5 the
// overlay's cancel is disabled), the room-password prompt (tag 238; Return keeps it; 16
// characters on a public login, 64 on a private server, cut while typing and not undoable),
// the wrong- and empty-password message boxes, the busy overlay and the errors: message type 0
// a message box ("AlertViewTitleInfo", "iknow"), 2 a 3-second overlay text, any other a tip of
// 1.4 s. A message box closes itself when the app is opened by a URL. Cancelling the entering
// overlay or the prompt cancels the start-up (cancelJoinMeeting).
//
// Made with ZMViewModel::create (initialize binds). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/ZMViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class KALDOJoinMeetingViewModel;
class RoomPasswordPrompt;

class ZMJoinMeetingViewModel : public ZMViewModel, public zmplatform::UITextFieldDelegate {
public:
    static constexpr int kPasswordFieldTag = 238;
    static constexpr size_t kPublicPasswordMax = 16;
    static constexpr size_t kPrivatePasswordMax = 64;

    // Made and ended where the prompt's type is whole.
    ZMJoinMeetingViewModel();
    ~ZMJoinMeetingViewModel() override;
    void initialize() override;

    const std::shared_ptr<KALDOJoinMeetingViewModel>& viewModel() const { return m_viewModel; }
    // The room-password prompt of the current join (null before one was asked for).
    std::shared_ptr<zmplatform::UIAlertController> passwordAlert() const;

    void pushEnterRoomPasswordView();
    void incorrectPassword();
    void onInputRoomPwd(const std::string& text);
    void cancelEnter();
    void stopAnyLoading();
    zmplatform::UIViewController* alertWindowVC();
    void messageBox(const std::string& text);
    void messageBox(const std::string& text, std::function<void(zmplatform::UIAlertAction&)> handler);
    void showTip(const std::string& text);
    void showTip(const std::string& text, double delaySeconds);

    // UITextFieldDelegate
    bool textFieldShouldReturn(zmplatform::UITextField& field) override;
    void textDidChanged(zmplatform::UITextField& field);

private:
    void bindViewModel();
    RoomPasswordPrompt& Prompt();

    std::shared_ptr<KALDOJoinMeetingViewModel> m_viewModel;
    std::unique_ptr<RoomPasswordPrompt> m_prompt;
    zmplatform::rx::CompositeDisposable m_bindings;
};
