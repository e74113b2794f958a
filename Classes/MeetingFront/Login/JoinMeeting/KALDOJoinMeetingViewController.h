// The join-by-room-number screen: room number, room password and nickname fields, the
// microphone and camera switches, the join button, the history drop-down and, while a join
// runs, the entering-meeting overlay with the room-password prompt and the update alerts.
//
// Views carry their outlet names as accessibility identifiers: "roomIdTextField",
// "roomPwdTextField", "nickNameTextField", "joinMeetingBtn", "microphoneSwitch",
// "cameraSwitch", "showMeetingMessageBtn", "tableView", "clearButton"; the password prompt's
// field has tag kPasswordFieldTag.
//
// Field rules (lengths in UTF-16 units, as typed; nothing is cut while text is being composed):
// the room number keeps its digits, at most 16; the password at most 16; the nickname at most
// 20 on a public server and 63 on a private one, cut at the start of the composed sequence
// that holds the limit; the prompt's password at most 16 (public) or 64 (private). Typed into
// the nickname: the nine-key keyboard's composing symbols are kept, emoji are refused, and on a
// private server a replacement that begins or ends with a quote or an apostrophe is refused.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/MeetingFront/Login/JoinMeeting/RoomPasswordPrompt.h"
#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/ValueControls.h"

// The screen's text rules, on their own.
namespace joinrules {
inline constexpr size_t kRoomIdMax = 16;
inline constexpr size_t kPasswordMax = 16;
inline constexpr size_t kNickPublicMax = 20;
inline constexpr size_t kNickPrivateMax = 63;
inline constexpr size_t kPromptPublicMax = 16;
inline constexpr size_t kPromptPrivateMax = 64;
inline constexpr const char* kNineKeySymbols = "➋➌➏➎➍➐➑➒";
// Only the digits 0-9.
std::string digitsOnly(const std::string& text);
// The room field's text for a room number from elsewhere (a history row): its digits, at most
// kRoomIdMax, as typing it would leave.
std::string roomFieldText(const std::string& text);
// At most max UTF-16 units (a surrogate pair is never split).
std::string cutUnits(const std::string& text, size_t max);
// Longer than max units: cut at the start of the composed sequence holding unit max.
std::string cutComposed(const std::string& text, size_t max);
// Whether a replacement typed into the nickname is taken.
bool nicknameAccepts(const std::string& replacement, bool privateServer);
// Whether the join button is enabled.
bool joinEnabled(const std::string& roomId, const std::string& nickName);
}  // namespace joinrules

class KALDOJoinMeetingViewController : public ZMViewController,
                                       public zmplatform::UITextFieldDelegate,
                                       public zmplatform::UITableViewDataSource,
                                       public zmplatform::UITableViewDelegate,
                                       public JoinDropTableViewCellDelegate {
public:
    static constexpr int kPasswordFieldTag = RoomPasswordPrompt::kFieldTag;
    static constexpr double kRowHeight = 50;
    static constexpr const char* kMicKey = "config_settingMic";
    static constexpr const char* kCameraKey = "config_settingCamera";

    KALDOJoinMeetingViewController();
    ~KALDOJoinMeetingViewController() override;
    // Registers the view model and the screen by name; once is enough.
    static void registerClasses();

    void viewDidLoad() override;
    void bindViewModel() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void cancelEnter();
    void onSwitchChanged(zmplatform::UISwitch& sender);
    void shouDropListView();
    void deleteRow(zmplatform::UIButton& button) override;
    void clearAllMeetingMessage();
    void clearJoinMeetingTF();
    void updateDropdownList();
    void popUpdateAlertWindow(const zmplatform::Value::Dict& info);
    void pushEnterRoomPasswordView();
    void incorrectPassword();
    void onInputRoomPwd(const std::string& password);
    void textChange();
    void textDidChanged(zmplatform::UITextField& field);
    void hideKeyBoard();

    // UITextFieldDelegate
    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;
    bool textFieldShouldReturn(zmplatform::UITextField& field) override;
    void textFieldDidBeginEditing(zmplatform::UITextField& field) override;
    void textFieldDidEndEditing(zmplatform::UITextField& field) override;
    // UITableView
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return kRowHeight;
    }
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView&, long) override { return kRowHeight; }
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    void didDeselectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    zmplatform::UITextField* roomIdTextField() const { return m_roomId.get(); }
    zmplatform::UITextField* roomPwdTextField() const { return m_roomPwd.get(); }
    zmplatform::UITextField* nickNameTextField() const { return m_nickName.get(); }
    zmplatform::UIButton* joinMeetingBtn() const { return m_joinBtn.get(); }
    zmplatform::UISwitch* microphoneSwitch() const { return m_mic.get(); }
    zmplatform::UISwitch* cameraSwitch() const { return m_camera.get(); }
    zmplatform::UIButton* showMeetingMessageBtn() const { return m_historyBtn.get(); }
    zmplatform::UITableView* tableView();
    zmplatform::UIButton* clearButton();
    const std::shared_ptr<zmplatform::UIAlertController>& passwordAlert() const;
    const std::vector<ZMJoinDropdownService::Entry>& arr() const { return m_arr; }
    bool isBtnClick() const { return m_btnClick; }
    std::shared_ptr<KALDOJoinMeetingViewModel> joinViewModel() const { return viewModelAs<KALDOJoinMeetingViewModel>(); }

    void layoutViews();

private:
    void BuildViews();
    void CloseDropdown();
    void UpdateJoinEnabled();
    RoomPasswordPrompt& Prompt();
    bool PublicServer() const;
    JoinMeetingEnvironment& Env() const;

    std::shared_ptr<zmplatform::UITextField> m_roomId, m_roomPwd, m_nickName;
    std::shared_ptr<zmplatform::UIButton> m_joinBtn, m_historyBtn, m_clear;
    std::shared_ptr<zmplatform::UISwitch> m_mic, m_camera;
    std::shared_ptr<zmplatform::UILabel> m_micLabel, m_cameraLabel;
    std::shared_ptr<zmplatform::UITableView> m_table;
    std::unique_ptr<RoomPasswordPrompt> m_prompt;  // made at the first password request
    std::vector<ZMJoinDropdownService::Entry> m_arr;
    bool m_btnClick = false;
    bool m_fillFromFirstRow = false;
    zmplatform::NotificationToken m_notFound;
    zmplatform::rx::CompositeDisposable m_bindings;
};
