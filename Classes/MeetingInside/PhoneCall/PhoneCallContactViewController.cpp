#include "Classes/MeetingInside/PhoneCall/PhoneCallContactViewController.h"

#include <algorithm>
#include <optional>

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallCommon.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;
using phonecall::Text;

namespace {

void PostChange() { NotificationCenter::defaultCenter().post(kPhoneCallContactDidChangeNotification); }

}  // namespace

// ---- a row ----

std::shared_ptr<PhoneCallContactViewModel> PhoneCallContactViewModel::viewModelWithType(
    int type, std::string title, std::string text, std::function<void(const std::string&)> textChange) {
    auto vm = std::make_shared<PhoneCallContactViewModel>();
    vm->type = type;
    vm->title = std::move(title);
    vm->setText(std::move(text));  // before textChange: building a row changes nothing
    vm->textChange = std::move(textChange);
    return vm;
}

void PhoneCallContactViewModel::setText(std::string text) {
    m_text = std::move(text);
    if (textChange) textChange(m_text);
}

PhoneCallContactCell::PhoneCallContactCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    m_titleLabel = make<UILabel>();
    m_titleLabel->setFont(UIFont::systemFontOfSize(16));
    contentView()->addSubview(m_titleLabel);
    m_textField = make<UITextField>();
    m_textField->setFont(UIFont::systemFontOfSize(16));
    m_textField->setTextAlignment(NSTextAlignment::Right);
    contentView()->addSubview(m_textField);
    m_contactBtn = make<UIButton>();
    m_contactBtn->setAccessibilityIdentifier("phoneCallPickContact");
    m_contactBtn->setImage(UIImage::imageNamed("phonebook"), UIControlState::Normal);
    contentView()->addSubview(m_contactBtn);
    m_contactBtn->addTarget(
        [this](UIControl&) {
            if (didTapContactBtn) didTapContactBtn();
        },
        UIControlEventTouchUpInside);
    m_textField->addTarget(
        [this](UIControl&) {
            if (m_viewModel) m_viewModel->setText(m_textField->text());
        },
        UIControlEventEditingChanged);
}

void PhoneCallContactCell::setEditable(bool on) {
    m_editable = on;
    m_textField->setEnabled(on);
}

void PhoneCallContactCell::setViewModel(const std::shared_ptr<PhoneCallContactViewModel>& vm) {
    m_viewModel = vm;
    if (!vm) return;
    m_titleLabel->setText(Text(vm->title));
    setAccessibilityIdentifier((m_editable ? "phoneCallRow." : "phoneCallDetailRow.") + vm->title);
    m_textField->setAccessibilityIdentifier((m_editable ? "phoneCallField." : "phoneCallDetailField.") + vm->title);
    if (m_editable) {
        m_textField->setPlaceholder(Text(vm->isNeed ? "phoneCallSelectionRequired" : "phoneCallSelectionNotRequired"));
        m_textField->setText(vm->text());
    } else {
        m_textField->setEnabled(false);
        m_textField->setPlaceholder(vm->text());
    }
    m_textField->setKeyboardType(vm->type == 1 ? UIKeyboardType::PhonePad : UIKeyboardType::Default);
    m_contactBtn->setHidden(vm->type != 2);
    m_trailing = vm->type == 2 ? 40 : 12;
    std::weak_ptr<UITextField> field = m_textField;
    vm->setBecomeFirstResponder = [field] {
        auto f = field.lock();
        if (!f) return;
        if (f->isEditing())
            f->endEditing(true);
        else
            f->becomeFirstResponder();
    };
    setNeedsLayout();
}

void PhoneCallContactCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGSize title = m_titleLabel->sizeThatFits(CGSize{b.size.width, b.size.height});
    m_titleLabel->setFrame(CGRectMake(15, 0, title.width, b.size.height));
    m_contactBtn->setFrame(CGRectMake(b.size.width - 40, 0, 40, b.size.height));
    const double left = 15 + title.width;
    m_textField->setFrame(CGRectMake(left, 0, std::max(0.0, b.size.width - m_trailing - left), b.size.height));
}

// ---- the edit screen ----

std::shared_ptr<PhoneCallEditContactViewController> PhoneCallEditContactViewController::self() {
    return std::static_pointer_cast<PhoneCallEditContactViewController>(UIViewController::shared_from_this());
}

DatabaseService& PhoneCallEditContactViewController::db() {
    return m_database ? *m_database : PhoneCallViewModel::defaultDatabase();
}

void PhoneCallEditContactViewController::setModel(std::shared_ptr<PhoneCallModel> model) {
    m_model = std::move(model);
    m_placeholder = m_model ? *m_model : PhoneCallModel();
    m_hasPlaceholder = true;
}

void PhoneCallEditContactViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    auto cancelItem = zmext::itemWithTitle(Text("Cancel"), phonecall::kBlue, [weak] {
        if (auto s = weak.lock()) s->cancel();
    });
    cancelItem->customView->setAccessibilityIdentifier("phoneCallEditCancel");
    navigationItem().setLeftBarButtonItem(cancelItem);
    m_tableView = make<UITableView>(CGRectZero, UITableViewStyle::Grouped);
    m_tableView->setSeparatorInset(UIEdgeInsets{});
    m_tableView->registerClass<PhoneCallContactCell>("PhoneCallContactCell");
    auto me = self();
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    view()->addSubview(m_tableView);
    configViewModel();
}

void PhoneCallEditContactViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (m_tableView) m_tableView->reloadData();
}

void PhoneCallEditContactViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!m_tableView) return;
    const CGRect b = view()->bounds();
    const UIEdgeInsets safe = view()->safeAreaInsets();
    m_tableView->setFrame(CGRectMake(safe.left, safe.top, b.size.width - safe.left - safe.right, b.size.height - safe.top));
}

void PhoneCallEditContactViewController::configViewModel() {
    if (!m_hasPlaceholder) {
        m_placeholder = PhoneCallModel();
        m_hasPlaceholder = true;
    }
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    auto field = [weak](std::string PhoneCallModel::*member, bool check) {
        return [weak, member, check](const std::string& text) {
            auto s = weak.lock();
            if (!s) return;
            s->m_placeholder.*member = text;
            if (check) s->cheakCanSave();
        };
    };
    auto row = [](int type, const char* key, const std::string& text, std::function<void(const std::string&)> change,
                  bool need) {
        auto vm = PhoneCallContactViewModel::viewModelWithType(type, key, text, std::move(change));
        vm->isNeed = need;
        return vm;
    };
    const PhoneCallModel& m = m_placeholder;
    m_rows = {row(2, "phoneCallName", m.name, field(&PhoneCallModel::name, true), true),
              row(1, "phoneCallPhoneNumber", m.phoneNumber, field(&PhoneCallModel::phoneNumber, true), true),
              row(0, "phoneCallEmail", m.email, field(&PhoneCallModel::email, false), false),
              row(0, "phoneCallPosition", m.position, field(&PhoneCallModel::position, false), false),
              row(0, "phoneCallCompany", m.company, field(&PhoneCallModel::company, false), false),
              row(0, "phoneCallAddress", m.address, field(&PhoneCallModel::address, false), false)};
    if (m_tableView) m_tableView->reloadData();
    cheakCanSave();
}

void PhoneCallEditContactViewController::cheakCanSave() {
    m_canSave = !m_placeholder.name.empty() && !m_placeholder.phoneNumber.empty();
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    auto item = zmext::itemWithTitle(Text("Save"), m_canSave ? phonecall::kBlue : phonecall::kLightGray,
                                     m_canSave ? std::function<void()>([weak] {
                                         if (auto s = weak.lock()) s->save();
                                     })
                                               : std::function<void()>());
    item->customView->setAccessibilityIdentifier("phoneCallSave");
    navigationItem().setRightBarButtonItem(item);
}

void PhoneCallEditContactViewController::refuse(const std::string& key) {
    ZMAppHUD::stopBusyHUD(false);
    auto alert = UIAlertController::alertControllerWithTitle("", Text(key), UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(Text("Ok"), UIAlertActionStyle::Cancel));
    presentViewController(alert, true);
}

void PhoneCallEditContactViewController::save() {
    // A second tap while a save is under way or the screen closes would find its own entry a repeat.
    if (m_closing || m_saving) return;
    ZMAppHUD::showBusyHUD();
    if (m_placeholder.name.empty() || m_placeholder.phoneNumber.empty()) return refuse("phoneCallContactEmpty");
    if (!PhoneCallViewModel::checkContactName(m_placeholder.name)) return refuse("phoneCallNameError");
    std::optional<std::string> number = PhoneCallViewModel::handlePhoneNumber(m_placeholder.phoneNumber);
    if (!number) return refuse("phoneCallContactPhoneNumError");
    PhoneCallModel entry = m_placeholder;
    entry.phoneNumber = *number;
    const std::optional<std::string> oldNumber = m_model ? std::optional<std::string>(m_model->phoneNumber) : std::nullopt;
    const bool ownNumber = oldNumber && *oldNumber == entry.phoneNumber;
    m_saving = true;
    // The check and the write run on the database's queue, behind an import under way: the main
    // thread does not wait for the import's transaction, and the check sees only what the import
    // committed. The answer comes back on the main loop.
    DatabaseService* database = &db();
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    database->databaseQueue().addOperation([weak, database, entry, oldNumber, ownNumber] {
        SaveOutcome outcome = SaveOutcome::Failed;
        if (!ownNumber && PhoneCallViewModel::checkPhoneNumberExist(entry.phoneNumber, *database))
            outcome = SaveOutcome::Repeat;
        else if (oldNumber ? PhoneCallViewModel::updateWithPhoneNumber(*oldNumber, entry, *database)
                           : PhoneCallViewModel::savePhoneCallModel(entry, *database))
            outcome = SaveOutcome::Written;
        DispatchQueue::main().async([weak, entry, outcome] {
            auto s = weak.lock();
            if (s) {
                s->saved(entry, outcome);
            } else if (outcome == SaveOutcome::Written) {
                ZMAppHUD::stopBusyHUD(false);
                PostChange();
            }
        });
    });
}

void PhoneCallEditContactViewController::saved(const PhoneCallModel& entry, SaveOutcome outcome) {
    m_saving = false;
    if (outcome == SaveOutcome::Repeat) return refuse("phoneCallNumberRepeat");
    ZMAppHUD::stopBusyHUD(false);
    if (outcome == SaveOutcome::Written) {
        m_placeholder.phoneNumber = entry.phoneNumber;
        ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), Text("phoneCallContactSaved"));
        if (m_model) *m_model = entry;
        PostChange();
    }
    if (m_closing) return;  // cancelled meanwhile: already closing
    view()->endEditing(true);
    m_closing = true;
    dismissViewController(true);
}

void PhoneCallEditContactViewController::cancel() {
    view()->endEditing(true);
    m_closing = true;
    dismissViewController(true);
}

void PhoneCallEditContactViewController::deleteContact() {
    if (!m_model) return;
    auto alert =
        UIAlertController::alertControllerWithTitle("", Text("phoneCallDeleteContactMessage"), UIAlertControllerStyle::Alert);
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    alert->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel));
    alert->addAction(UIAlertAction::actionWithTitle(Text("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (!s) return;
        // Written on the database's queue, behind an import under way; the change is told once
        // it is written.
        DatabaseService* database = &s->db();
        const PhoneCallModel gone = *s->m_model;
        database->databaseQueue().addOperation([database, gone] {
            PhoneCallViewModel::deleteContactWithPhoneCallModel(gone, *database);
            DispatchQueue::main().async([] { PostChange(); });
        });
        ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), Text("deleted"));
        s->view()->endEditing(true);
        auto callback = s->m_deleteCallback;
        s->m_closing = true;
        // Closed from the main queue: the alert's own dismissal is still ending now.
        std::weak_ptr<PhoneCallEditContactViewController> again = s;
        DispatchQueue::main().async([again, callback] {
            auto screen = again.lock();
            if (!screen) return;
            screen->dismissViewController(true, [callback] {
                if (callback) callback();
            });
        });
    }));
    presentViewController(alert, true);
}

void PhoneCallEditContactViewController::selectContact() {
    auto picker = make<CNContactPickerViewController>(m_contactStore);
    picker->setDelegate(std::static_pointer_cast<CNContactPickerDelegate>(self()));
    presentViewController(make<UIBGNavigationController>(picker), true);
}

void PhoneCallEditContactViewController::contactPickerDidSelectContact(CNContactPickerViewController&,
                                                                       const CNContact& contact) {
    // Handled at the next turn, once the picker's dismissal has ended (the refusal's alert is
    // presented by this screen).
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    DispatchQueue::main().async([weak, contact] {
        auto s = weak.lock();
        if (!s) return;
        if (PhoneCallViewModel::handleModel(s->m_placeholder, contact)) {
            s->configViewModel();
            return;
        }
        s->refuse(PhoneCallViewModel::checkContactName(s->m_placeholder.name) ? "phoneCallContactPhoneNumError"
                                                                               : "phoneCallNameError");
    });
}

long PhoneCallEditContactViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(m_rows.size());
}

UITableViewCellRef PhoneCallEditContactViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<PhoneCallContactCell>(t.dequeueReusableCellWithIdentifier("PhoneCallContactCell", indexPath));
    const size_t i = static_cast<size_t>(indexPath.row);
    if (!cell || i >= m_rows.size()) return cell;
    cell->setEditable(true);
    cell->setViewModel(m_rows[i]);
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    cell->didTapContactBtn = [weak] {
        if (auto s = weak.lock()) s->selectContact();
    };
    return cell;
}

std::optional<CGFloat> PhoneCallEditContactViewController::heightForFooterInSection(UITableView&, long) {
    return m_model ? 78 : 0.001;
}

UIViewRef PhoneCallEditContactViewController::viewForFooterInSection(UITableView& t, long) {
    if (!m_model) return nullptr;
    auto footer = make<UIView>(CGRectMake(0, 0, t.bounds().size.width, 78));
    footer->setBackgroundColor(ZMCustomSearchBar::kGroupedBackgroundColor);
    auto button = make<UIButton>(CGRectMake(0, 30, t.bounds().size.width, 48));
    button->setAccessibilityIdentifier("phoneCallDelete");
    button->setBackgroundColor(UIColor::whiteColor());
    button->setTitle(Text("phoneCallDelete"));
    button->setTitleColor(UIColor::colorWithRGB24(0xED7F7F));  // (237, 127, 127)
    std::weak_ptr<PhoneCallEditContactViewController> weak = self();
    button->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->deleteContact();
        },
        UIControlEventTouchUpInside);
    footer->addSubview(button);
    return footer;
}

void PhoneCallEditContactViewController::didSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    const size_t i = static_cast<size_t>(indexPath.row);
    if (i < m_rows.size() && m_rows[i]->setBecomeFirstResponder) m_rows[i]->setBecomeFirstResponder();
}

// ---- the detail screen ----

std::shared_ptr<PhoneCallContactViewController> PhoneCallContactViewController::self() {
    return std::static_pointer_cast<PhoneCallContactViewController>(UIViewController::shared_from_this());
}

void PhoneCallContactViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    std::weak_ptr<PhoneCallContactViewController> weak = self();
    auto edit = std::make_shared<UIBarButtonItem>(Text("phoneCallEdit"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto s = weak.lock()) s->edit();
    });
    edit->accessibilityIdentifier = "phoneCallEdit";
    navigationItem().setRightBarButtonItem(edit);
    m_tableView = make<UITableView>(CGRectZero, UITableViewStyle::Grouped);
    m_tableView->setSeparatorInset(UIEdgeInsets{});
    m_tableView->setBounces(false);
    m_tableView->registerClass<PhoneCallContactCell>("PhoneCallContactCell");
    auto me = self();
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    view()->addSubview(m_tableView);
}

void PhoneCallContactViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    configViewModel();
}

void PhoneCallContactViewController::viewWillLayoutSubviews() {
    ParentViewController::viewWillLayoutSubviews();
    if (!m_tableView) return;
    const CGRect b = view()->bounds();
    const UIEdgeInsets safe = view()->safeAreaInsets();
    m_tableView->setFrame(CGRectMake(safe.left, safe.top, b.size.width - safe.left - safe.right,
                                     b.size.height - safe.top - safe.bottom));
}

void PhoneCallContactViewController::configViewModel() {
    m_rows.clear();
    if (m_model) {
        const PhoneCallModel& m = *m_model;
        for (const auto& [key, value] : std::vector<std::pair<const char*, std::string>>{
                 {"phoneCallPhoneNumber", m.phoneNumber},
                 {"phoneCallEmail", m.email},
                 {"phoneCallPosition", m.position},
                 {"phoneCallCompany", m.company},
                 {"phoneCallAddress", m.address}})
            m_rows.push_back(PhoneCallContactViewModel::viewModelWithType(0, key, value, nullptr));
    }
    if (m_tableView) m_tableView->reloadData();
}

void PhoneCallContactViewController::edit() {
    auto editor = make<PhoneCallEditContactViewController>();
    editor->setModel(m_model);
    editor->setDatabase(m_database);
    editor->setContactStore(m_contactStore);
    std::weak_ptr<PhoneCallContactViewController> weak = self();
    editor->setContactDeleteCallback([weak] {
        auto s = weak.lock();
        if (s && s->navigationController()) s->navigationController()->popViewController(true);
    });
    presentViewController(make<UIBGNavigationController>(editor), true);
}

void PhoneCallContactViewController::call() {
    if (m_model) phonecall::OpenCallingPage(*this, {*m_model});
}

void PhoneCallContactViewController::saveContact() {
    std::weak_ptr<PhoneCallContactViewController> weak = self();
    auto onMain = [weak](bool granted) {
        DispatchQueue::main().async([weak, granted] {
            auto s = weak.lock();
            if (!s) return;
            if (granted)
                s->confirmSaveContact();
            else
                s->presentViewController(phonecall::SettingsAlert("phoneCallErrorMessage", "go to settings"), true);
        });
    };
    switch (CNContactStore::authorizationStatusForContacts()) {
    case CNAuthorizationStatus::Denied:
    case CNAuthorizationStatus::Restricted: onMain(false); break;
    case CNAuthorizationStatus::Authorized: onMain(true); break;
    case CNAuthorizationStatus::NotDetermined:
        (m_contactStore ? m_contactStore : std::make_shared<CNContactStore>())->requestAccessForContacts(onMain);
        break;
    }
}

void PhoneCallContactViewController::confirmSaveContact() {
    auto alert = UIAlertController::alertControllerWithTitle("", Text("phoneCallSaveContact"), UIAlertControllerStyle::Alert);
    std::weak_ptr<PhoneCallContactViewController> weak = self();
    alert->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel));
    alert->addAction(UIAlertAction::actionWithTitle(Text("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (!s || !s->m_model) return;
        const PhoneCallModel& m = *s->m_model;
        CNContact contact;
        contact.givenName = m.name;
        contact.phoneNumbers = {m.phoneNumber};
        contact.organizationName = m.company;
        contact.emailAddresses = {m.email};
        contact.jobTitle = m.position;
        // A new store, as a save request of the system is executed on one; a failure says nothing.
        auto store = s->m_contactStore ? std::make_shared<CNContactStore>(s->m_contactStore->path())
                                       : std::make_shared<CNContactStore>();
        if (store->saveContact(contact)) ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), Text("phoneCallContactSaved"));
    }));
    presentViewController(alert, true);
}

long PhoneCallContactViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(m_rows.size());
}

UITableViewCellRef PhoneCallContactViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<PhoneCallContactCell>(t.dequeueReusableCellWithIdentifier("PhoneCallContactCell", indexPath));
    const size_t i = static_cast<size_t>(indexPath.row);
    if (!cell || i >= m_rows.size()) return cell;
    cell->setEditable(false);
    cell->setViewModel(m_rows[i]);
    return cell;
}

UIViewRef PhoneCallContactViewController::viewForHeaderInSection(UITableView& t, long) {
    const double width = t.bounds().size.width;
    auto header = make<UIView>(CGRectMake(0, 0, width, 150));
    header->setBackgroundColor(UIColor::whiteColor());
    auto icon = make<UIImageView>(UIImage::imageNamed("contact_user"));
    icon->setFrame(CGRectMake((width - 68) / 2, 26, 68, 68));
    header->addSubview(icon);
    auto name = make<UILabel>();
    name->setAccessibilityIdentifier("phoneCallContactName");
    name->setFont(UIFont::systemFontOfSize(15));
    name->setTextColor(UIColor::colorWithRGB24(0xADB0B5));  // (173, 176, 181)
    name->setTextAlignment(NSTextAlignment::Center);
    name->setText(m_model ? m_model->name : "");
    name->setFrame(CGRectMake(10, 26 + 68 + 14, std::max(0.0, width - 20), 20));
    header->addSubview(name);
    return header;
}

UIViewRef PhoneCallContactViewController::viewForFooterInSection(UITableView& t, long) {
    const double width = t.bounds().size.width;
    auto footer = make<UIView>(CGRectMake(0, 0, width, 126));
    footer->setBackgroundColor(ZMCustomSearchBar::kGroupedBackgroundColor);
    std::weak_ptr<PhoneCallContactViewController> weak = self();
    auto button = [&](const char* id, const std::string& title, double top, double height, void (PhoneCallContactViewController::*action)()) {
        auto b = make<UIButton>(CGRectMake(0, top, width, height));
        b->setAccessibilityIdentifier(id);
        b->setBackgroundColor(UIColor::whiteColor());
        b->setTitle(title);
        b->setTitleColor(phonecall::kBlue);
        b->addTarget(
            [weak, action](UIControl&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            UIControlEventTouchUpInside);
        footer->addSubview(b);
        return b;
    };
    auto callButton = button("phoneCallCallNumber", "  " + Text("phoneCallCalling"), 15, 48, &PhoneCallContactViewController::call);
    callButton->setImage(UIImage::imageNamed("user_meeting_call"), UIControlState::Normal);
    button("phoneCallSaveToDevice", Text("phoneCallSaveContact"), 78, 48, &PhoneCallContactViewController::saveContact);
    return footer;
}
