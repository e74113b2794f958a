#include "platform/contactstore/ContactPicker.h"

namespace zmplatform {

CNContactPickerViewController::CNContactPickerViewController(std::shared_ptr<CNContactStore> store)
    : m_store(store ? std::move(store) : std::make_shared<CNContactStore>()) {}

void CNContactPickerViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    m_contacts.clear();
    m_store->enumerateContacts({CNContactGivenNameKey, CNContactFamilyNameKey, CNContactPhoneNumbersKey},
                               [this](const CNContact& c, bool&) { m_contacts.push_back(c); });
    auto me = std::static_pointer_cast<CNContactPickerViewController>(UIViewController::shared_from_this());
    std::weak_ptr<CNContactPickerViewController> weak = me;
    auto cancelItem = std::make_shared<UIBarButtonItem>("Cancel", UIBarButtonItemStyle::Plain, [weak] {
        if (auto s = weak.lock()) s->cancel();
    });
    cancelItem->accessibilityIdentifier = "contactPickerCancel";
    navigationItem().setLeftBarButtonItem(cancelItem);
    m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
    m_table->setAccessibilityIdentifier("contactPickerTable");
    m_table->registerClass<UITableViewCell>("contactPickerCell");
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    view()->addSubview(m_table);
}

void CNContactPickerViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!m_table) return;
    const CGRect b = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    m_table->setFrame(CGRectMake(0, top, b.size.width, b.size.height - top));
}

long CNContactPickerViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(m_contacts.size());
}

UITableViewCellRef CNContactPickerViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = t.dequeueReusableCellWithIdentifier("contactPickerCell", indexPath);
    const size_t i = static_cast<size_t>(indexPath.row);
    if (i < m_contacts.size()) {
        const CNContact& c = m_contacts[i];
        std::string name = c.familyName.empty() ? c.givenName : c.familyName + " " + c.givenName;
        if (!c.phoneNumbers.empty()) name += "  " + c.phoneNumbers[0];
        cell->textLabel()->setText(name);
        cell->setAccessibilityIdentifier("contactPicker." + c.identifier);
    }
    return cell;
}

void CNContactPickerViewController::didSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    const size_t i = static_cast<size_t>(indexPath.row);
    if (m_done || i >= m_contacts.size()) return;
    m_done = true;
    CNContact picked = m_contacts[i];
    std::weak_ptr<CNContactPickerDelegate> delegate = m_delegate;
    auto self = std::static_pointer_cast<CNContactPickerViewController>(UIViewController::shared_from_this());
    UIViewController* shown = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    shown->dismissViewController(true, [delegate, self, picked] {
        if (auto d = delegate.lock()) d->contactPickerDidSelectContact(*self, picked);
    });
}

void CNContactPickerViewController::cancel() {
    if (m_done) return;
    m_done = true;
    std::weak_ptr<CNContactPickerDelegate> delegate = m_delegate;
    auto self = std::static_pointer_cast<CNContactPickerViewController>(UIViewController::shared_from_this());
    UIViewController* shown = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    shown->dismissViewController(true, [delegate, self] {
        if (auto d = delegate.lock()) d->contactPickerDidCancel(*self);
    });
}

}  // namespace zmplatform
