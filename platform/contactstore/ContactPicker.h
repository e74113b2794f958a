// The system's contact picker: the device's contacts as a list of names (family name then given
// name, the first number beside them) that the app presents modally, as the root of a navigation
// controller (for its Cancel item) or alone. A tap on a row closes the
// picker and hands that contact, with every key, to the delegate; the Cancel item closes it and
// tells the delegate. Without access to the contacts the list is empty.
//
// Accessibility identifiers: the table "contactPickerTable", each row "contactPicker.<identifier>",
// the Cancel item "contactPickerCancel".
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/contactstore/ContactStore.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {

class CNContactPickerViewController;

class CNContactPickerDelegate {
public:
    virtual ~CNContactPickerDelegate() = default;
    // The picker has closed (as the system does before telling) when this runs.
    virtual void contactPickerDidSelectContact(CNContactPickerViewController& picker, const CNContact& contact) {}
    virtual void contactPickerDidCancel(CNContactPickerViewController& picker) {}
};

class CNContactPickerViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Over the data folder's store unless given one.
    explicit CNContactPickerViewController(std::shared_ptr<CNContactStore> store = nullptr);

    void setDelegate(const std::shared_ptr<CNContactPickerDelegate>& d) { m_delegate = d; }
    const std::vector<CNContact>& contacts() const { return m_contacts; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    long numberOfRowsInSection(UITableView& t, long section) override;
    UITableViewCellRef cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) override;
    void cancel();

private:
    std::shared_ptr<CNContactStore> m_store;
    std::weak_ptr<CNContactPickerDelegate> m_delegate;
    std::vector<CNContact> m_contacts;
    std::shared_ptr<UITableView> m_table;
    bool m_done = false;
};

}  // namespace zmplatform
