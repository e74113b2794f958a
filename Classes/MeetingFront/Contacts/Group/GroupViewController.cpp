#include "Classes/MeetingFront/Contacts/Group/GroupViewController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Classes/MeetingFront/Contacts/View/ContactsTableLayout.h"
#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/reactive/Scheduler.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

std::shared_ptr<GroupViewController> GroupViewController::initWithViewModel(std::shared_ptr<GroupViewModel> viewModel) {
    auto vc = ZMViewController::initWithViewModel<GroupViewController>(viewModel);
    if (viewModel && viewModel->groupInfo())
        vc->setTitle(viewModel->groupInfo()->type == 0 ? ZMCommonString::getCommonStringByKey("myCollection")
                                                       : viewModel->groupInfo()->name);
    return vc;
}

bool GroupViewController::isCollection() const {
    auto group = groupViewModel();
    return group && group->groupInfo() && group->groupInfo()->type == 0;
}

void GroupViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setupUI();
}

void GroupViewController::setupUI() {
    auto self = std::static_pointer_cast<GroupViewController>(shared_from_this());
    const UIColor background = zm_rgbByHexString("#F0F2F6");
    m_tableView = make<UITableView>(view()->bounds(), UITableViewStyle::Plain);
    m_tableView->setAccessibilityIdentifier("groupTableView");
    m_tableView->setBackgroundColor(background);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setRowHeight(48);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_tableView->registerClass<OnlineUserTableViewCell>(OnlineUserTableViewCell::kReuseIdentifier);
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    view()->addSubview(m_tableView);

    m_userCountLab = make<UILabel>();
    m_userCountLab->setAccessibilityIdentifier("userCountLab");
    m_tableView->setTableFooterView(contactsui::MakeCountFooter(m_userCountLab, background));
    refreshCount();

    m_emptyDataSet = std::make_unique<EmptyDataSet>(m_tableView, std::static_pointer_cast<EmptyDataSetSource>(self),
                                                    std::static_pointer_cast<EmptyDataSetDelegate>(self));
    reloadTable();
}

void GroupViewController::refreshCount() {
    if (!m_userCountLab) return;
    auto group = groupViewModel();
    const size_t count = group ? group->userList().size() : 0;
    contactsui::SetCountText(*m_userCountLab,
                             contactsui::CountText(ZMCommonString::getCommonStringByKey("personInTotal"), count));
    m_userCountLab->setHidden(count == 0);
}

void GroupViewController::viewWillLayoutSubviews() {
    ZMViewController::viewWillLayoutSubviews();
    if (m_tableView)
        contactsui::LayoutTable(*this, *m_tableView, contactsui::ContentTop(*this), m_bottomInset, m_emptyDataSet.get());
}

void GroupViewController::setBottomInset(CGFloat inset) {
    m_bottomInset = inset;
    view()->setNeedsLayout();
    viewWillLayoutSubviews();
}

void GroupViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    std::weak_ptr<GroupViewController> weak = std::static_pointer_cast<GroupViewController>(shared_from_this());
    if (auto group = groupViewModel()) {
        m_bindings.add(group->reloadSubject().signal().deliverOnMainThread().subscribe([weak](const rx::Unit&) {
            auto vc = weak.lock();
            if (!vc) return;
            vc->reloadTable();
            vc->refreshCount();
        }));
    }
    m_reloadToken = NotificationCenter::defaultCenter().addObserver(kContactsDataReload, nullptr, DispatchQueue::main(),
                                                                    [weak](const Notification&) {
                                                                        if (auto vc = weak.lock()) vc->reloadTable();
                                                                    });
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        m_bindings.add(ContactSelectResultContainer::instance()->followBottomInset([weak](CGFloat inset) {
            if (auto vc = weak.lock()) vc->setBottomInset(inset);
        }));
    }
    rx::CompositeDisposable bindings = m_bindings;
    addDeallocHook([bindings](Object&) { bindings.dispose(); });
}

void GroupViewController::reloadTable() {
    if (!m_tableView) return;
    m_tableView->reloadData();
    if (m_emptyDataSet) m_emptyDataSet->reloadEmptyDataSet();
}

long GroupViewController::numberOfRowsInSection(UITableView&, long) {
    auto group = groupViewModel();
    return group ? static_cast<long>(group->userList().size()) : 0;
}

UITableViewCellRef GroupViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<OnlineUserTableViewCell>(
        t.dequeueReusableCellWithIdentifier(OnlineUserTableViewCell::kReuseIdentifier, indexPath));
    auto group = groupViewModel();
    if (group && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < group->userList().size())
        cell->bindViewModel(group->userList()[static_cast<size_t>(indexPath.row)]);
    cell->setContactsMode(m_contactsMode);
    return cell;
}

void GroupViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
}

UIImageRef GroupViewController::imageForEmptyDataSet(UIScrollView&) {
    return isCollection() ? UIImage::imageNamed("contact_phonebook") : UIImageRef();
}

std::optional<NSAttributedString> GroupViewController::descriptionForEmptyDataSet(UIScrollView&) {
    if (!isCollection()) return std::nullopt;
    TextAttributes attributes;
    attributes.font = UIFont::boldSystemFontOfSize(14);
    attributes.foregroundColor = zm_rgbByHexString("#ADB0B5");
    return NSAttributedString(ZMCommonString::getCommonStringByKey("noCollectedContacts"), attributes);
}
