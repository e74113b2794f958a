#include "Classes/MeetingFront/Contacts/Controller/DeptNodeViewController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Classes/MeetingFront/Contacts/View/ContactsTableLayout.h"
#include "Classes/MeetingFront/Contacts/View/DeptNodeTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/reactive/Scheduler.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

std::shared_ptr<DeptNodeViewController> DeptNodeViewController::initWithViewModel(std::shared_ptr<DeptNodeViewModel> viewModel) {
    auto vc = ZMViewController::initWithViewModel<DeptNodeViewController>(viewModel);
    if (viewModel && viewModel->deptInfo()) vc->setTitle(viewModel->deptInfo()->name);
    return vc;
}

void DeptNodeViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setupUI();
}

void DeptNodeViewController::setupUI() {
    auto node = deptViewModel();
    std::weak_ptr<DeptNodeViewController> weak = std::static_pointer_cast<DeptNodeViewController>(shared_from_this());

    auto search = make<UIBarButtonItem>(UIImage::imageNamed("icon_search"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto vc = weak.lock()) vc->didClickSearchBtn();
    });
    search->accessibilityIdentifier = "deptSearchBtn";
    navigationItem().setRightBarButtonItem(search);
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        auto close = make<UIBarButtonItem>(UIImage::imageNamed("close"), UIBarButtonItemStyle::Plain, [weak] {
            if (auto vc = weak.lock()) vc->didClickCloseBtn();
        });
        close->accessibilityIdentifier = "deptCloseBtn";
        navigationItem().setLeftBarButtonItem(close);
    }

    const UIColor background = zm_rgbByHexString("#F0F2F6");
    m_tableView = make<UITableView>(view()->bounds(), UITableViewStyle::Plain);
    m_tableView->setAccessibilityIdentifier("deptTableView");
    m_tableView->setBackgroundColor(background);
    m_tableView->setRowHeight(48);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->registerClass<DeptNodeTableViewCell>(DeptNodeTableViewCell::kReuseIdentifier);
    m_tableView->registerClass<OnlineUserTableViewCell>(OnlineUserTableViewCell::kReuseIdentifier);
    auto self = std::static_pointer_cast<DeptNodeViewController>(shared_from_this());
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    view()->addSubview(m_tableView);

    m_userCountLab = make<UILabel>();
    m_userCountLab->setAccessibilityIdentifier("userCountLab");
    m_tableView->setTableFooterView(contactsui::MakeCountFooter(m_userCountLab, background));
    contactsui::SetCountText(*m_userCountLab, contactsui::CountText(ZMCommonString::getCommonStringByKey("personInTotal"),
                                                                    node ? node->deptAllUserList()->size() : 0));
    m_userCountLab->setHidden(!node || node->userList().empty());

    m_emptyDataSet = std::make_unique<EmptyDataSet>(m_tableView, std::static_pointer_cast<EmptyDataSetSource>(self),
                                                    std::static_pointer_cast<EmptyDataSetDelegate>(self));
    reloadTable();
}

void DeptNodeViewController::viewWillLayoutSubviews() {
    ZMViewController::viewWillLayoutSubviews();
    // Below the navigation bar; its bottom edge raised while the tray is up.
    if (m_tableView)
        contactsui::LayoutTable(*this, *m_tableView, contactsui::ContentTop(*this), m_bottomInset, m_emptyDataSet.get());
}

void DeptNodeViewController::setBottomInset(CGFloat inset) {
    m_bottomInset = inset;
    view()->setNeedsLayout();
    viewWillLayoutSubviews();
}

void DeptNodeViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    std::weak_ptr<DeptNodeViewController> weak = std::static_pointer_cast<DeptNodeViewController>(shared_from_this());
    m_reloadToken = NotificationCenter::defaultCenter().addObserver(kContactsDataReload, nullptr, DispatchQueue::main(),
                                                                    [weak](const Notification&) {
                                                                        if (auto vc = weak.lock()) vc->reloadTable();
                                                                    });
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        m_bindings.add(ContactSelectResultContainer::instance()->followBottomInset([weak](CGFloat inset) {
            if (auto vc = weak.lock()) vc->setBottomInset(inset);
        }));
    }
    // The subscriptions end with the screen.
    rx::CompositeDisposable bindings = m_bindings;
    addDeallocHook([bindings](Object&) { bindings.dispose(); });
}

void DeptNodeViewController::reloadTable() {
    if (!m_tableView) return;
    m_tableView->reloadData();
    if (m_emptyDataSet) m_emptyDataSet->reloadEmptyDataSet();
}

void DeptNodeViewController::didClickSearchBtn() {
    UINavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().empty()) return;
    if (auto host = std::dynamic_pointer_cast<ContactsSearchHost>(nav->viewControllers().front()))
        host->presentSearchViewController();
}

void DeptNodeViewController::didClickCloseBtn() {
    ContactSelectResultContainer::instance()->dismiss();
    UINavigationController* nav = navigationController();
    if (nav && nav->presentingViewController())
        nav->dismissViewController(true);
    else if (presentingViewController())
        dismissViewController(true);
}

long DeptNodeViewController::numberOfRowsInSection(UITableView&, long) {
    auto node = deptViewModel();
    return node ? static_cast<long>(node->userList().size() + node->children().size()) : 0;
}

UITableViewCellRef DeptNodeViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto node = deptViewModel();
    const long users = node ? static_cast<long>(node->userList().size()) : 0;
    if (node && indexPath.row < users) {
        auto cell = std::dynamic_pointer_cast<OnlineUserTableViewCell>(
            t.dequeueReusableCellWithIdentifier(OnlineUserTableViewCell::kReuseIdentifier, indexPath));
        cell->bindViewModel(node->userList()[static_cast<size_t>(indexPath.row)]);
        cell->setContactsMode(m_contactsMode);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<DeptNodeTableViewCell>(
        t.dequeueReusableCellWithIdentifier(DeptNodeTableViewCell::kReuseIdentifier, indexPath));
    const size_t child = static_cast<size_t>(indexPath.row - users);
    if (node && child < node->children().size()) cell->bindViewModel(node->children()[child]);
    cell->setContactsMode(m_contactsMode);
    return cell;
}

void DeptNodeViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    auto node = deptViewModel();
    const long users = node ? static_cast<long>(node->userList().size()) : 0;
    if (!node || indexPath.row < users) return;
    const size_t child = static_cast<size_t>(indexPath.row - users);
    if (child >= node->children().size()) return;
    auto next = DeptNodeViewController::initWithViewModel(node->children()[child]);
    next->setContactsMode(m_contactsMode);
    if (UINavigationController* nav = navigationController()) nav->pushViewController(next, true);
}

UIImageRef DeptNodeViewController::imageForEmptyDataSet(UIScrollView&) { return UIImage::imageNamed("contact_phonebook"); }

std::optional<NSAttributedString> DeptNodeViewController::descriptionForEmptyDataSet(UIScrollView&) {
    TextAttributes attributes;
    attributes.font = UIFont::boldSystemFontOfSize(14);
    attributes.foregroundColor = zm_rgbByHexString("#ADB0B5");
    return NSAttributedString(ZMCommonString::getCommonStringByKey("noContactsToView"), attributes);
}
