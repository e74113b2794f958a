#include "Classes/MeetingFront/Contacts/Group/GroupListViewController.h"

#include <string>
#include <utility>

#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupTableViewCell.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewController.h"
#include "Classes/MeetingFront/Contacts/View/ContactsTableLayout.h"
#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/reactive/Scheduler.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

std::string GroupListText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// The text of a format with one object placeholder: the first "%@" becomes the name (the
// table's text is never used as a printf format).
std::string WithName(const std::string& format, const std::string& name) {
    const size_t at = format.find("%@");
    if (at == std::string::npos) return format + " " + name;
    return format.substr(0, at) + name + format.substr(at + 2);
}

}  // namespace

void GroupListViewController::setGroupListViewModel(std::shared_ptr<GroupListViewModel> viewModel) {
    m_groupListViewModel = viewModel;
    setZMViewModel(std::move(viewModel));
}

void GroupListViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setupUI();
}

void GroupListViewController::setupUI() {
    setTitle(GroupListText("myGroup"));
    auto self = std::static_pointer_cast<GroupListViewController>(shared_from_this());
    m_tableView = make<UITableView>(view()->bounds(), UITableViewStyle::Plain);
    m_tableView->setAccessibilityIdentifier("groupListTableView");
    m_tableView->setBackgroundColor(zm_rgbByHexString("#F0F2F6"));
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    m_tableView->setRowHeight(48);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_tableView->registerClass<GroupTableViewCell>(GroupTableViewCell::kReuseIdentifier);
    m_tableView->setTableFooterView(make<UIView>());
    view()->addSubview(m_tableView);

    if (m_contactsMode == 0) {
        m_emptyDataSet = std::make_unique<EmptyDataSet>(m_tableView, std::static_pointer_cast<EmptyDataSetSource>(self),
                                                        std::static_pointer_cast<EmptyDataSetDelegate>(self));
        std::weak_ptr<GroupListViewController> weak = self;
        m_createGroupBtnItem = make<UIBarButtonItem>(UIImage::imageNamed("create_icon"), UIBarButtonItemStyle::Plain, [weak] {
            if (auto vc = weak.lock()) vc->didClickCreateGroupBtn();
        });
        m_createGroupBtnItem->accessibilityIdentifier = "createGroupBtn";
        updateRightButtonItem();
    }
    reloadTable();
}

void GroupListViewController::viewWillLayoutSubviews() {
    ZMViewController::viewWillLayoutSubviews();
    if (m_tableView)
        contactsui::LayoutTable(*this, *m_tableView, contactsui::ContentTop(*this), m_bottomInset, m_emptyDataSet.get());
}

void GroupListViewController::setBottomInset(CGFloat inset) {
    m_bottomInset = inset;
    view()->setNeedsLayout();
    viewWillLayoutSubviews();
}

void GroupListViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    std::weak_ptr<GroupListViewController> weak = std::static_pointer_cast<GroupListViewController>(shared_from_this());
    if (m_groupListViewModel) {
        m_bindings.add(m_groupListViewModel->reloadSubject().signal().deliverOnMainThread().subscribe([weak](const rx::Unit&) {
            auto vc = weak.lock();
            if (!vc) return;
            vc->reloadTable();
            vc->updateRightButtonItem();
        }));
    }
    if (m_contactsMode != 0) {
        m_bindings.add(ContactSelectResultContainer::instance()->followBottomInset([weak](CGFloat inset) {
            if (auto vc = weak.lock()) vc->setBottomInset(inset);
        }));
    }
    rx::CompositeDisposable bindings = m_bindings;
    addDeallocHook([bindings](Object&) { bindings.dispose(); });
}

void GroupListViewController::reloadTable() {
    if (!m_tableView) return;
    m_tableView->reloadData();
    if (m_emptyDataSet) m_emptyDataSet->reloadEmptyDataSet();
}

void GroupListViewController::updateRightButtonItem() {
    const bool any = m_groupListViewModel && !m_groupListViewModel->groupVMList().empty();
    navigationItem().setRightBarButtonItem(any ? m_createGroupBtnItem : nullptr);
}

std::shared_ptr<GroupViewModel> GroupListViewController::groupAt(long row) const {
    if (!m_groupListViewModel || row < 0) return nullptr;
    const auto& list = m_groupListViewModel->groupVMList();
    return static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)] : nullptr;
}

void GroupListViewController::didClickCreateGroupBtn() {
    const size_t count = m_groupListViewModel ? m_groupListViewModel->groupVMList().size() : 0;
    if (count >= kMaxGroupCount) {
        ShowContactsTip(GroupListText("maximumNumberOfGroups"));
        return;
    }
    ContactsViewController::presentSelectUserViewControllerFromViewController(ref(), 2,
                                                                              [](const OnlineUserViewModel::List&) {});
}

void GroupListViewController::pushGroupViewControllerWithViewModel(const std::shared_ptr<GroupViewModel>& group) {
    if (!group) return;
    auto screen = GroupViewController::initWithViewModel(group);
    screen->setContactsMode(m_contactsMode);
    if (UINavigationController* nav = navigationController()) nav->pushViewController(screen, true);
}

long GroupListViewController::numberOfRowsInSection(UITableView&, long) {
    return m_groupListViewModel ? static_cast<long>(m_groupListViewModel->groupVMList().size()) : 0;
}

UITableViewCellRef GroupListViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<GroupTableViewCell>(
        t.dequeueReusableCellWithIdentifier(GroupTableViewCell::kReuseIdentifier, indexPath));
    cell->bindViewModel(groupAt(indexPath.row));
    cell->setContactsMode(m_contactsMode);
    std::weak_ptr<GroupListViewController> weak = std::static_pointer_cast<GroupListViewController>(shared_from_this());
    cell->setPushDetailViewController([weak](const std::shared_ptr<GroupViewModel>& group) {
        if (auto vc = weak.lock()) vc->pushGroupViewControllerWithViewModel(group);
    });
    return cell;
}

bool GroupListViewController::canEditRowAtIndexPath(UITableView&, NSIndexPath) { return m_contactsMode == 0; }

void GroupListViewController::commitEditingStyle(UITableView&, UITableViewCellEditingStyle style, NSIndexPath indexPath) {
    if (style != UITableViewCellEditingStyle::Delete || m_contactsMode != 0) return;
    auto group = groupAt(indexPath.row);
    if (!group) return;
    const std::string name = group->groupInfo() ? group->groupInfo()->name : std::string();
    auto alert = UIAlertController::alertControllerWithTitle(GroupListText("deleteGroup"), WithName(GroupListText("areYouSureToDelete"), name),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(GroupListText("Cancel"), UIAlertActionStyle::Cancel));
    // The alert names the group, not its row: a list rebuilt meanwhile may have moved it.
    std::weak_ptr<GroupListViewController> weak = std::static_pointer_cast<GroupListViewController>(shared_from_this());
    alert->addAction(UIAlertAction::actionWithTitle(GroupListText("delete"), UIAlertActionStyle::Destructive, [weak, group](UIAlertAction&) {
        if (auto vc = weak.lock()) vc->deleteGroup(group);
    }));
    presentViewController(alert, true);
}

void GroupListViewController::deleteGroup(const std::shared_ptr<GroupViewModel>& group) {
    if (!m_groupListViewModel) return;
    std::weak_ptr<GroupListViewController> weak = std::static_pointer_cast<GroupListViewController>(shared_from_this());
    // A deletion still running refuses the next one (its signal fails at once): nothing shows.
    m_groupListViewModel->removeGroupCommand()->execute(group).deliverOnMainThread().subscribe(
        nullptr, [](const Error&) {},
        [weak] {
            auto vc = weak.lock();
            if (!vc) return;
            // Rebuilt from the list as it is now, never patched at the row the alert came from.
            vc->reloadTable();
            vc->updateRightButtonItem();
        });
}

void GroupListViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    if (m_contactsMode == 0) return;  // the row opens its options sheet itself
    pushGroupViewControllerWithViewModel(groupAt(indexPath.row));
}

UIImageRef GroupListViewController::imageForEmptyDataSet(UIScrollView&) { return UIImage::imageNamed("contact_group_empty"); }

std::optional<NSAttributedString> GroupListViewController::descriptionForEmptyDataSet(UIScrollView&) {
    TextAttributes attributes;
    attributes.font = UIFont::boldSystemFontOfSize(14);
    attributes.foregroundColor = zm_rgbByHexString("#ADB0B5");
    return NSAttributedString(GroupListText("noGroup"), attributes);
}

std::optional<NSAttributedString> GroupListViewController::buttonTitleForEmptyDataSet(UIScrollView&) {
    TextAttributes attributes;
    attributes.font = UIFont::systemFontOfSize(18);
    attributes.foregroundColor = UIColor::whiteColor();
    return NSAttributedString(GroupListText("createGroup"), attributes);
}

UIImageRef GroupListViewController::buttonBackgroundImageForEmptyDataSet(UIScrollView&) {
    return UIImage::imageNamed("login_btn");
}

void GroupListViewController::emptyDataSetDidTapButton(UIScrollView&) { didClickCreateGroupBtn(); }
