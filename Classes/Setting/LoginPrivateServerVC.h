// The private-server page: a switch between the default server and a private one
// ("serverSwitch"), the private server's address ("addressTextField", at most 128 characters of
// digits, Latin letters, "." and the listed punctuation) and port ("portTextField", at most five
// digits, "1089" at first), the history of the last three applied servers ("historyBtn" opens
// the drop-down) and Save ("saveButton", offered only while the form differs from the applied
// snapshot).
//
// Save with the switch on checks the input, points the front service at the typed server and
// asks it for its entrance configuration: a public answer, or a private server of version 4.30
// or later, is recorded at the front of PrivateServerLoginInfos; an older one, or one without a
// version, gets the unsupported-version alert and the front service goes back to the server in
// use before; a failure restores it too and leaves Save on. Save with the switch off returns to
// the default server.
//
// The rules are in privateserver:: below. What the page asks of the front service comes from
// SettingsServices::current(). Main thread only; the entrance-configuration handlers hold the
// page until the answer has been handled.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/ValueControls.h"

class ZMDropDownList;

namespace privateserver {
constexpr size_t kAddressMax = 128;
constexpr size_t kPortMax = 5;
constexpr const char* kDefaultPort = "1089";
constexpr const char* kMinimumVersion = "4.30";
// Every character of the replacement is allowed (an empty one always is).
bool addressAccepts(const std::string& replacement);
bool portAccepts(const std::string& replacement);
// The input check, in the order the page makes it.
bool isInputValid(const std::string& address, const std::string& port);
bool saveEnabled(bool switchOn, bool snapshotOn, const std::string& address, const std::string& port,
                 const std::string& oldAddress, const std::string& oldPort);
// A public answer always; else a version (spaces removed) of at least 4.30.
bool versionSupported(bool publicLogin, const std::string& version);
}  // namespace privateserver

class LoginPrivateServerVC : public ParentViewController, public zmplatform::UITextFieldDelegate {
public:
    LoginPrivateServerVC();

    zmplatform::UIButton* saveButton() const { return m_saveButton.get(); }
    zmplatform::UISwitch* serverSwitch() const { return m_serverSwitch.get(); }
    zmplatform::UITextField* addressTextField() const { return m_addressTextField.get(); }
    zmplatform::UITextField* portTextField() const { return m_portTextField.get(); }
    zmplatform::UIButton* historyBtn() const { return m_historyBtn.get(); }
    ZMDropDownList* dropDownList() const { return m_dropDownList.get(); }
    const std::vector<std::string>& privateServerInfos() const { return m_privateServerInfos; }
    bool oldServerSwitchState() const { return m_oldServerSwitchState; }
    const std::string& oldAddress() const { return m_oldAddress; }
    const std::string& oldPort() const { return m_oldPort; }
    bool isSaveEnabled() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void saveSetting();
    void switchAction();
    void onClickedHistoryBtn();
    void selectHistoryAtIndex(long index);
    void deleteHistoryAtIndex(long index);

    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;

    ~LoginPrivateServerVC() override;

private:
    void setupViews();
    void loadHistoryTitles();
    void bindTextLimits();
    void textChanged(zmplatform::UITextField& field);
    void takeSnapshot();
    void updateSaveButton();
    void setSaveEnabled(bool on);
    void updateFocus();
    void requestEntranceConfig();
    bool isServerVersionSupported();
    void showUnsupportedVersionAlert();
    void restoreServerSettings();
    void toggleHistoryButton();
    void showRows(bool on);

    std::shared_ptr<zmplatform::UIButton> m_saveButton;
    std::shared_ptr<zmplatform::UIView> m_switchView, m_lineView, m_serverView, m_addressView;
    std::shared_ptr<zmplatform::UILabel> m_serverLabel;
    std::shared_ptr<zmplatform::UISwitch> m_serverSwitch;
    std::shared_ptr<zmplatform::UITextField> m_addressTextField, m_portTextField;
    std::shared_ptr<zmplatform::UIButton> m_historyBtn;
    std::shared_ptr<ZMDropDownList> m_dropDownList;

    std::vector<std::string> m_privateServerInfos;
    std::vector<size_t> m_historyEntries;  // the stored entry of each history row
    bool m_oldServerSwitchState = false;
    std::string m_oldAddress, m_oldPort;
    std::optional<uint64_t> m_oldServerType;
    zmplatform::rx::Disposable m_request;
};
