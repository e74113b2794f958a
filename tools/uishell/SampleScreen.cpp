#include "tools/uishell/SampleScreen.h"

#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;

namespace uishell {

namespace {

constexpr CGFloat kMargin = 16;

std::string CountText(size_t n) { return std::to_string(n) + (n == 1 ? " contact" : " contacts"); }

class ContactsSource : public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit ContactsSource(std::shared_ptr<Contacts> contacts) : m_contacts(std::move(contacts)) {}
    long numberOfRowsInSection(UITableView&, long) override { return static_cast<long>(m_contacts->names.size()); }
    UITableViewCellRef cellForRowAtIndexPath(UITableView& t, NSIndexPath path) override {
        UITableViewCellRef cell = t.dequeueReusableCellWithIdentifier("contact", path);
        cell->textLabel()->setText(m_contacts->names[static_cast<size_t>(path.row)]);
        cell->setAccessibilityIdentifier("contact" + std::to_string(path.row));
        return cell;
    }
    std::function<void(long)> selected;
    void didSelectRowAtIndexPath(UITableView&, NSIndexPath path) override {
        if (selected) selected(path.row);
    }

private:
    std::shared_ptr<Contacts> m_contacts;
};

class FormController : public UIViewController {
public:
    FormController(std::shared_ptr<Contacts> contacts, std::function<void()> saved)
        : m_contacts(std::move(contacts)), m_saved(std::move(saved)) {}

    void viewDidLoad() override {
        setTitle("New contact");
        view()->setBackgroundColor(UIColor::whiteColor());
        m_field = make<UITextField>();
        m_field->setAccessibilityIdentifier("nameField");
        m_field->setPlaceholder("Name");
        m_field->setBorderStyle(UITextBorderStyle::RoundedRect);
        view()->addSubview(m_field);
        m_status = make<UILabel>();
        m_status->setAccessibilityIdentifier("statusLabel");
        m_status->setText("Type a name");
        m_status->setTextColor(UIColor::grayColor());
        view()->addSubview(m_status);
        m_save = make<UIButton>();
        m_save->setAccessibilityIdentifier("saveButton");
        m_save->setTitle("Save");
        m_save->setTitleColor(UIColor::whiteColor());
        m_save->setBackgroundColor(UIColor(0.0, 0.48, 1.0, 1));
        m_save->setEnabled(false);
        view()->addSubview(m_save);
        std::weak_ptr<FormController> weak = std::static_pointer_cast<FormController>(ref());
        m_field->addTarget([weak](UIControl&) {
            if (auto self = weak.lock()) self->changed();
        }, UIControlEventEditingChanged);
        m_save->addTarget([weak](UIControl&) {
            if (auto self = weak.lock()) self->ask();
        }, UIControlEventTouchUpInside);
    }

    void viewDidLayoutSubviews() override {
        const CGRect b = view()->bounds();
        const CGFloat top = view()->safeAreaInsets().top + kMargin;
        m_field->setFrame({kMargin, top, b.size.width - 2 * kMargin, 40});
        m_status->setFrame({kMargin, top + 52, b.size.width - 2 * kMargin, 24});
        m_save->setFrame({kMargin, top + 92, b.size.width - 2 * kMargin, 44});
    }

private:
    void changed() {
        const bool any = !m_field->text().empty();
        m_save->setEnabled(any);
        m_status->setText(any ? "Ready to save" : "Type a name");
    }

    void ask() {
        const std::string name = m_field->text();
        auto alert = UIAlertController::alertControllerWithTitle("Save contact?", "Add " + name + " to the list?",
                                                                 UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::Cancel));
        std::weak_ptr<FormController> weak = std::static_pointer_cast<FormController>(ref());
        alert->addAction(UIAlertAction::actionWithTitle("Save", UIAlertActionStyle::Default, [weak, name](UIAlertAction&) {
            auto self = weak.lock();
            if (!self) return;
            self->m_contacts->names.push_back(name);
            self->m_field->resignFirstResponder();
            if (self->m_saved) self->m_saved();
            if (auto* nav = self->navigationController()) nav->popViewController(true);
        }));
        presentViewController(alert, true);
    }

    std::shared_ptr<Contacts> m_contacts;
    std::function<void()> m_saved;
    std::shared_ptr<UITextField> m_field;
    std::shared_ptr<UILabel> m_status;
    std::shared_ptr<UIButton> m_save;
};

class HomeController : public UIViewController {
public:
    explicit HomeController(std::shared_ptr<Contacts> contacts) : m_contacts(std::move(contacts)) {}

    void viewDidLoad() override {
        setTitle("Contacts");
        view()->setBackgroundColor(UIColor::whiteColor());
        m_source = std::make_shared<ContactsSource>(m_contacts);
        m_table = make<UITableView>();
        m_table->setAccessibilityIdentifier("contactsTable");
        m_table->registerClass<UITableViewCell>("contact");
        m_table->setRowHeight(44);
        m_table->setDataSource(m_source);
        m_table->setDelegate(m_source);
        view()->addSubview(m_table);
        m_count = make<UILabel>();
        m_count->setAccessibilityIdentifier("countLabel");
        view()->addSubview(m_count);
        m_add = make<UIButton>();
        m_add->setAccessibilityIdentifier("addButton");
        m_add->setTitle("Add");
        m_add->setTitleColor(UIColor(0.0, 0.48, 1.0, 1));
        view()->addSubview(m_add);
        std::weak_ptr<HomeController> weak = std::static_pointer_cast<HomeController>(ref());
        m_source->selected = [weak](long row) {
            if (auto self = weak.lock())
                self->m_count->setText("Picked " + self->m_contacts->names[static_cast<size_t>(row)]);
        };
        m_add->addTarget([weak](UIControl&) {
            auto self = weak.lock();
            if (!self || !self->navigationController()) return;
            std::weak_ptr<HomeController> back = self;
            auto form = make<FormController>(self->m_contacts, [back] {
                if (auto home = back.lock()) home->refresh();
            });
            self->navigationController()->pushViewController(form, true);
        }, UIControlEventTouchUpInside);
        refresh();
    }

    void viewDidLayoutSubviews() override {
        const CGRect b = view()->bounds();
        const CGFloat top = view()->safeAreaInsets().top;
        m_count->setFrame({kMargin, top + 8, b.size.width - 2 * kMargin - 80, 28});
        m_add->setFrame({b.size.width - kMargin - 72, top + 4, 72, 36});
        m_table->setFrame({0, top + 44, b.size.width, b.size.height - top - 44});
    }

    void refresh() {
        m_count->setText(CountText(m_contacts->names.size()));
        m_table->reloadData();
    }

private:
    std::shared_ptr<Contacts> m_contacts;
    std::shared_ptr<ContactsSource> m_source;
    std::shared_ptr<UITableView> m_table;
    std::shared_ptr<UILabel> m_count;
    std::shared_ptr<UIButton> m_add;
};

}  // namespace

std::shared_ptr<UINavigationController> MakeSampleScreen(std::shared_ptr<Contacts> contacts) {
    auto home = make<HomeController>(std::move(contacts));
    auto nav = make<UINavigationController>(home);
    nav->navigationBar()->setTranslucent(false);  // the screens start below the bar
    return nav;
}

}  // namespace uishell
