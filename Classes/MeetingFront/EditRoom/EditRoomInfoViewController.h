// The room form (scene "EditRoomInfoVC" of the "RoomList" storyboard builder, opened by the
// route "/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel/<data>") and the login-type
// chooser (scene "RoomLoginTypeVC", pushed from the form's login-type row).
//
// The form: name, participant count, login type, and two switches with their password rows.
// Create mode writes each field into the view model as typed; edit mode binds them both ways
// (the load fills them), starts busy and loads the room. Inputs are limited (name 32
// characters, count 8 digits, passwords 16, counted in UTF-16 units after the change; deletions
// always pass; a refused change clears the field's undo history). A switch row shows or hides
// over 0.2 s (its label "28282D" or greyed "ADB0B5", the password row's top 48 or 0). While a
// password field edits, a keyboard whose top K is above B + 64 (B the bottom of the room
// password row) moves the form up to K - B - 64; hiding the keyboard puts it back at 40.
// Save: "noInternetTip" without internet; otherwise the save runs (Save disabled and busy
// while it does); code 1 shows "createSuccess" / "changeSuccess", whose acknowledgement posts
// "UpdateSegmentedAfterCreateRoom" after a create and leaves; another code shows the server's
// message and keeps the form. A load error stops the overlay and shows a box whose
// acknowledgement leaves.
//
// The chooser: "registerUser" (4) and "anonymousUser" (3), the ticked row by verifyModelType;
// choosing the other row writes its type at once.
//
// Views carry their outlet names as accessibility identifiers; the Save button is
// "saveBarButton". Every callback holds the screen weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/EditRoom/EditRoomInfoViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/ValueControls.h"

class EditRoomInfoViewController : public ZMViewController, public zmplatform::UITextFieldDelegate {
public:
    static constexpr const char* kClassName = "EditRoomInfoViewController";
    static constexpr const char* kStoryboardName = "RoomList";
    static constexpr const char* kIdentifier = "EditRoomInfoVC";
    static constexpr const char* kLoginTypeIdentifier = "RoomLoginTypeVC";
    static constexpr const char* kCreatedNotification = "UpdateSegmentedAfterCreateRoom";
    static constexpr double kNameTop = 40;
    static constexpr double kRowHeight = 48;
    static constexpr double kKeyboardGap = 64;
    static constexpr double kRowAnimation = 0.2;
    static constexpr double kKeyboardAnimation = 0.1;
    static constexpr size_t kNameLimit = 32;
    static constexpr size_t kCountLimit = 8;
    static constexpr size_t kPasswordLimit = 16;

    // Registers the class, the view model and both scenes.
    static void registerClasses();

    ~EditRoomInfoViewController() override;

    std::shared_ptr<EditRoomInfoViewModel> viewModel() const { return viewModelAs<EditRoomInfoViewModel>(); }
    zmplatform::UIBarButtonItemRef saveBarButton;
    // The Save button (the item's view).
    std::shared_ptr<zmplatform::UIButton> saveButton;

    // ---- the scene's elements ----
    std::shared_ptr<zmplatform::UILabel> baseInfoLabel, passwordInfoLabel, nameLabel, userNumberLabel, loginTypeLabel,
        specificTypeLabel, allowToChairLabel, chairPasswordLabel, enableRoomPasswordLabel, roomPasswordLabel;
    std::shared_ptr<zmplatform::UITextField> nameTextField, userNumberTextField, chairPasswordTextField,
        roomPasswordTextField;
    std::shared_ptr<zmplatform::UISwitch> allowToChairSwitch, enableRoomPasswordSwitch;
    std::shared_ptr<zmplatform::UIView> loginTypeView, chairPasswordView, roomPasswordView;
    zmplatform::NSLayoutConstraintRef nameViewTopConstraint, chairPasswordViewTopConstraint, roomPasswordTopConstraint;

    void viewDidLoad() override;
    void bindViewModel() override;
    void setupUI();
    void saveRoomInfo();
    void updateChairPasswordView(bool on);
    void updateRoomPasswordView(bool on);
    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;
    void keyboardWillShow(const zmplatform::Notification& note);
    void keyboardWillHide();

private:
    std::shared_ptr<EditRoomInfoViewController> self();
    void BuildScene();
    void SetSaveEnabled(bool on);
    void OnResponse(const zmplatform::Value& response);
    void Leave();

    zmplatform::rx::CompositeDisposable m_bindings;
    std::vector<zmplatform::NotificationToken> m_keyboard;
};

class RoomLoginTypeViewController : public ParentViewController,
                                    public zmplatform::UITableViewDataSource,
                                    public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kClassName = "RoomLoginTypeViewController";
    static constexpr const char* kCellIdentifier = "LoginTypeIdentifier";

    std::shared_ptr<EditRoomInfoViewModel> viewModel;
    std::shared_ptr<zmplatform::UITableView> tableView;
    std::optional<zmplatform::NSIndexPath> oldIndexPath;

    // The row of a login type and back.
    static long rowOfType(int64_t type) { return type == EditRoomInfoViewModel::kAnonymousUser ? 1 : 0; }
    static int64_t typeOfRow(long row) {
        return row == 0 ? EditRoomInfoViewModel::kRegisteredUser : EditRoomInfoViewModel::kAnonymousUser;
    }

    void viewDidLoad() override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    void willDisplayCell(zmplatform::UITableView& t, zmplatform::UITableViewCell& cell, zmplatform::NSIndexPath ip) override;
};
