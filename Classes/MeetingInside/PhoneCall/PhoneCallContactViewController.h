// The screens of one phone-book entry.
//
// PhoneCallContactViewController (detail): the entry read-only, with Call (the calling page for
// its number, or the tip "noInternetTip"), save into the device address book (after the
// permission and a confirmation; refused: the settings alert) and Edit.
//
// PhoneCallEditContactViewController: adds an entry (no model) or edits one. Save is enabled
// while both the name and the number hold text; saving refuses an empty field, a name the name
// rule refuses, a number the normalisation rejects and a number another entry has (in any form
// that normalises to it; the entry's own never), each with an alert, and keeps the input. The
// number is stored normalised. The name row's button fills the name and number from the device's
// contact picker; a picked contact that is refused leaves the rows as they were. Delete (edit
// mode) asks first, then closes and runs the delete callback (the detail screen pops itself).
// A change posts "PhoneCallContactDidChangeNotification".
//
// Accessibility identifiers: the rows "phoneCallRow.<title key>" with their fields
// "phoneCallField.<title key>" ("phoneCallDetailRow." and "phoneCallDetailField." on the detail
// screen), the picker button "phoneCallPickContact", Save "phoneCallSave",
// Cancel "phoneCallEditCancel", Delete "phoneCallDelete"; on the detail screen Edit
// "phoneCallEdit", Call "phoneCallCallNumber", save into the device "phoneCallSaveToDevice", the
// name "phoneCallContactName".
//
// Main thread only. Save and delete write on the database's queue (behind an import under way,
// so the main thread never waits for the import's transaction and the repeat check sees only
// committed rows); the answer comes back on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"
#include "platform/contactstore/ContactPicker.h"
#include "platform/contactstore/ContactStore.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"

class DatabaseService;

// One row: 0 plain text, 1 phone number, 2 name (with the contact-picker button).
class PhoneCallContactViewModel {
public:
    static std::shared_ptr<PhoneCallContactViewModel> viewModelWithType(int type, std::string title, std::string text,
                                                                        std::function<void(const std::string&)> textChange);
    int type = 0;
    std::string title;  // the title's key
    bool isNeed = false;
    std::function<void(const std::string&)> textChange;
    std::function<void()> setBecomeFirstResponder;
    const std::string& text() const { return m_text; }
    void setText(std::string text);

private:
    std::string m_text;
};

class PhoneCallContactCell : public zmplatform::UITableViewCell {
public:
    PhoneCallContactCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);
    void setViewModel(const std::shared_ptr<PhoneCallContactViewModel>& vm);
    void setEditable(bool on);
    std::function<void()> didTapContactBtn;
    zmplatform::UITextField* textField() const { return m_textField.get(); }
    zmplatform::UIButton* contactBtn() const { return m_contactBtn.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<PhoneCallContactViewModel> m_viewModel;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UIButton> m_contactBtn;
    std::shared_ptr<zmplatform::UITextField> m_textField;
    double m_trailing = 12;
    bool m_editable = true;
};

class PhoneCallEditContactViewController : public zmplatform::UIViewController,
                                           public zmplatform::UITableViewDataSource,
                                           public zmplatform::UITableViewDelegate,
                                           public zmplatform::CNContactPickerDelegate {
public:
    // Edit mode: the entry (shared with the detail screen, which then shows the saved values).
    void setModel(std::shared_ptr<PhoneCallModel> model);
    const PhoneCallModel& placeholderModel() const { return m_placeholder; }
    void setContactDeleteCallback(std::function<void()> callback) { m_deleteCallback = std::move(callback); }
    // The database written (the app's by default) and the device store the picker lists.
    void setDatabase(DatabaseService* database) { m_database = database; }
    void setContactStore(std::shared_ptr<zmplatform::CNContactStore> store) { m_contactStore = std::move(store); }
    bool canSave() const { return m_canSave; }
    const std::vector<std::shared_ptr<PhoneCallContactViewModel>>& cellViewModels() const { return m_rows; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void configViewModel();
    void cheakCanSave();
    void save();
    void cancel();
    void deleteContact();
    void selectContact();

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return 48;
    }
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView&, long) override { return 0.001; }
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView&, long) override;
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    void contactPickerDidSelectContact(zmplatform::CNContactPickerViewController& picker,
                                       const zmplatform::CNContact& contact) override;

private:
    enum class SaveOutcome { Written, Repeat, Failed };
    DatabaseService& db();
    void refuse(const std::string& key);
    // The answer of a save from the database's queue, on the main thread.
    void saved(const PhoneCallModel& entry, SaveOutcome outcome);
    std::shared_ptr<PhoneCallEditContactViewController> self();

    std::shared_ptr<PhoneCallModel> m_model;
    PhoneCallModel m_placeholder;
    bool m_hasPlaceholder = false;
    std::function<void()> m_deleteCallback;
    DatabaseService* m_database = nullptr;
    std::shared_ptr<zmplatform::CNContactStore> m_contactStore;
    std::vector<std::shared_ptr<PhoneCallContactViewModel>> m_rows;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    bool m_canSave = false;
    bool m_closing = false;
    bool m_saving = false;  // a save waits on the database's queue
};

class PhoneCallContactViewController : public ParentViewController,
                                       public zmplatform::UITableViewDataSource,
                                       public zmplatform::UITableViewDelegate {
public:
    void setModel(std::shared_ptr<PhoneCallModel> model) { m_model = std::move(model); }
    const std::shared_ptr<PhoneCallModel>& model() const { return m_model; }
    void setDatabase(DatabaseService* database) { m_database = database; }
    void setContactStore(std::shared_ptr<zmplatform::CNContactStore> store) { m_contactStore = std::move(store); }
    const std::vector<std::shared_ptr<PhoneCallContactViewModel>>& cellViewModels() const { return m_rows; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void configViewModel();
    void edit();
    void call();
    void saveContact();

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return 48;
    }
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView&, long) override { return 150; }
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView&, long) override { return 126; }
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;

private:
    void confirmSaveContact();
    std::shared_ptr<PhoneCallContactViewController> self();

    std::shared_ptr<PhoneCallModel> m_model;
    DatabaseService* m_database = nullptr;
    std::shared_ptr<zmplatform::CNContactStore> m_contactStore;
    std::vector<std::shared_ptr<PhoneCallContactViewModel>> m_rows;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
};
