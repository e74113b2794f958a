#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"

#include <utility>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Contacts/Controller/ContactsSearchViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupListViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupTableViewCell.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewController.h"
#include "Classes/MeetingFront/Contacts/View/ContactsTableLayout.h"
#include "Classes/MeetingFront/Contacts/View/DeptNodeTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/Utf16.h"
#include "platform/reactive/Scheduler.h"
#include "platform/refresh/Refresh.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

constexpr const char* kGroupCellIdentifier = "ContactsGroupTableViewCell";
constexpr CGFloat kSearchBarHeight = 50;

std::string BookText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

}  // namespace

ContactsViewController::~ContactsViewController() {
    debugPrint("ContactsViewController:delloc");
    // The tree is shared with the other screens: no user or department stays marked.
    if (auto vm = rootViewModel())
        if (const auto& root = vm->rootDeptViewModel()) root->changeSubDeptSelectStatus(false);
}

std::shared_ptr<ContactsViewController> ContactsViewController::presentSelectUserViewControllerFromViewController(
    const UIViewControllerRef& from, uint64_t mode, SelectResult result) {
    auto tab = ParentViewController::viewContollerInstanceForClass<ContactsViewController>();
    auto screen = make<ContactsViewController>();
    screen->setContactsMode(mode);
    screen->setTitle(BookText("selectContact"));
    screen->setSelectResultBlock(std::move(result));
    // The tab's address book: its users are loaded and the marks are on the objects it shows.
    if (tab && tab.get() != screen.get())
        if (auto vm = tab->rootViewModel()) {
            screen->setZMViewModel(vm);
            screen->m_borrowsTabViewModel = true;
        }
    auto nav = make<UIBGNavigationController>(screen);
    nav->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    if (from) from->presentViewController(nav, true);
    return screen;
}

std::shared_ptr<ContactsViewModel> ContactsViewController::contactsViewModel() {
    auto vm = rootViewModel();
    if (!vm) {
        vm = ZMViewModel::create<ContactsViewModel>();
        setZMViewModel(vm);
    }
    return vm;
}

const std::vector<ContactsViewController::Entry>& ContactsViewController::sections() {
    if (!m_sections) {
        m_sections = std::vector<Entry>{{BookText("myCollection"), "icon_collection"}};
        // A new group's members come from the favourites, the tree or the search, not from groups.
        if (m_contactsMode != 2) m_sections->push_back({BookText("myGroup"), "icon_group"});
    }
    return *m_sections;
}

const std::shared_ptr<tagCreateGroupInfoObj>& ContactsViewController::createGroupInfoObj() {
    if (!m_createGroupInfoObj) m_createGroupInfoObj = std::make_shared<tagCreateGroupInfoObj>();
    return m_createGroupInfoObj;
}

void ContactsViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    auto vm = contactsViewModel();
    setupUI();
    if (!vm->allUserViewModelList().empty())
        m_tableView->setHidden(false);
    else
        loadDataWithShowHUD(true);
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        m_tableView->setHidden(false);
        UINavigationController* nav = navigationController();
        UIViewRef host = nav ? nav->viewRef() : viewRef();
        std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());
        ContactSelectResultContainer::instance()->showContainerViewToView(host, m_contactsMode,
                                                                          [weak](OnlineUserViewModel::List& users) {
                                                                              // A copy: closing empties the tray's list.
                                                                              const OnlineUserViewModel::List chosen = users;
                                                                              if (auto vc = weak.lock()) vc->confirmSelection(chosen);
                                                                          });
    }
    if (m_contactsMode == 1) addObserver();
}

void ContactsViewController::setupUI() {
    view()->setAccessibilityIdentifier("contactsView");
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    auto self = std::static_pointer_cast<ContactsViewController>(shared_from_this());
    std::weak_ptr<ContactsViewController> weak = self;
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        auto close = make<UIBarButtonItem>(UIImage::imageNamed("close"), UIBarButtonItemStyle::Plain, [weak] {
            if (auto vc = weak.lock()) vc->didClickCloseBtn();
        });
        close->accessibilityIdentifier = "contactsCloseBtn";
        navigationItem().setLeftBarButtonItem(close);
    }

    const UIColor background = zm_rgbByHexString("#F0F2F6");
    view()->setBackgroundColor(background);
    m_searchBar = make<UISearchBar>();
    m_searchBar->setAccessibilityIdentifier("addressBookSearchBar");
    m_searchBar->setSearchBarStyle(UISearchBarStyle::Minimal);
    m_searchBar->setBackgroundColor(UIColor::whiteColor());
    m_searchBar->setPlaceholder(BookText("search"));
    m_searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self));
    view()->addSubview(m_searchBar);

    m_tableView = make<UITableView>(view()->bounds(), UITableViewStyle::Plain);
    m_tableView->setAccessibilityIdentifier("contactsTableView");
    m_tableView->setBackgroundColor(background);
    m_tableView->setRowHeight(48);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::OnDrag);
    m_tableView->setHidden(true);
    m_tableView->registerClass<DeptNodeTableViewCell>(DeptNodeTableViewCell::kReuseIdentifier);
    m_tableView->registerClass<OnlineUserTableViewCell>(OnlineUserTableViewCell::kReuseIdentifier);
    m_tableView->registerClass<GroupTableViewCell>(kGroupCellIdentifier);
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    view()->addSubview(m_tableView);

    if (m_contactsMode == 0) {
        auto header = RefreshHeader::headerWithRefreshingBlock([weak] {
            if (auto vc = weak.lock()) vc->loadDataWithShowHUD(true);
        });
        header->lastUpdatedTimeLabel()->setHidden(true);
        RefreshHeader::attach(m_tableView, header);
    }

    m_userCountLab = make<UILabel>();
    m_userCountLab->setAccessibilityIdentifier("userCountLab");
    m_tableView->setTableFooterView(contactsui::MakeCountFooter(m_userCountLab, background));
    refreshFooter();

    m_emptyDataSet = std::make_unique<EmptyDataSet>(m_tableView, std::static_pointer_cast<EmptyDataSetSource>(self),
                                                    std::static_pointer_cast<EmptyDataSetDelegate>(self));
    // Filled, still hidden: the first load's end (or a loaded view model) shows it.
    m_tableView->reloadData();
    m_emptyDataSet->reloadEmptyDataSet();
}

void ContactsViewController::refreshFooter() {
    if (!m_userCountLab) return;
    auto vm = rootViewModel();
    const auto& root = vm ? vm->rootDeptViewModel() : nullptr;
    const size_t count = root ? root->deptAllUserList()->size() : 0;
    contactsui::SetCountText(*m_userCountLab, contactsui::CountText(BookText("personInTotal"), count));
    m_userCountLab->setHidden(!vm || vm->allUserViewModelList().empty());
}

void ContactsViewController::viewWillLayoutSubviews() {
    ZMViewController::viewWillLayoutSubviews();
    if (!m_tableView) return;
    const CGFloat top = contactsui::ContentTop(*this);
    m_searchBar->setFrame(CGRectMake(0, top, view()->bounds().size.width, kSearchBarHeight));
    contactsui::LayoutTable(*this, *m_tableView, top + kSearchBarHeight, m_bottomInset, m_emptyDataSet.get());
}

void ContactsViewController::setBottomInset(CGFloat inset) {
    m_bottomInset = inset;
    view()->setNeedsLayout();
    viewWillLayoutSubviews();
}

void ContactsViewController::bindViewModel() {
    // A selection screen borrowing the tab's view model leaves its errors to the tab; one with
    // its own (the tab not loaded yet) shows them itself.
    if (!m_borrowsTabViewModel) ZMViewController::bindViewModel();
    auto vm = rootViewModel();
    if (!vm) return;
    std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());

    m_bindings.add(vm->structChangeSubject().signal().deliverOnMainThread().subscribe([weak](const rx::Unit&) {
        auto vc = weak.lock();
        if (!vc) return;
        UINavigationController* nav = vc->navigationController();
        if (!nav || nav->topViewController() == vc.get()) return;
        // Deeper screens may hold departments or groups that are gone.
        nav->popToRootViewController(true);
        ShowContactsTip(BookText("contactStructChange"));
    }));
    m_bindings.add(vm->loadDataCommand()->executing().skip(1).deliverOnMainThread().subscribe([weak](const bool& running) {
        auto vc = weak.lock();
        if (!vc) return;
        if (running && vc->m_isShowLoadDataHUD) {
            ZMAppHUD::showBusyHUD();
            return;
        }
        if (vc->m_tableView)
            if (auto header = RefreshHeader::of(*vc->m_tableView)) header->endRefreshing();
        ZMAppHUD::stopBusyHUD();
    }));
    m_bindings.add(vm->refreshGroupListCommand()->executing().skip(1).deliverOnMainThread().subscribe([](const bool& running) {
        if (running)
            ZMAppHUD::showBusyHUD();
        else
            ZMAppHUD::stopBusyHUD();
    }));
    m_reloadToken = NotificationCenter::defaultCenter().addObserver(kContactsDataReload, nullptr, DispatchQueue::main(),
                                                                    [weak](const Notification&) {
                                                                        if (auto vc = weak.lock()) vc->reloadData();
                                                                    });
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        m_bindings.add(vm->createGroupCommand()->executing().skip(1).deliverOnMainThread().subscribe([weak](const bool& running) {
            auto vc = weak.lock();
            if (!vc) return;
            // Without the tab (whose error display stops it) the overlay must not outlive a
            // failed creation.
            if (running)
                ZMAppHUD::showBusyHUD(vc->view());
            else
                ZMAppHUD::stopBusyHUD();
        }));
        m_bindings.add(ContactSelectResultContainer::instance()->followBottomInset([weak](CGFloat inset) {
            if (auto vc = weak.lock()) vc->setBottomInset(inset);
        }));
    }
    rx::CompositeDisposable bindings = m_bindings;
    addDeallocHook([bindings](Object&) { bindings.dispose(); });
}

void ContactsViewController::reloadData() {
    if (!m_tableView) return;
    auto vm = rootViewModel();
    m_tableView->setHidden(false);
    m_tableView->reloadData();
    if (m_emptyDataSet) m_emptyDataSet->reloadEmptyDataSet();
    refreshFooter();
    const auto& root = vm ? vm->rootDeptViewModel() : nullptr;
    if (root && root->deptInfo() && !root->deptInfo()->name.empty()) {
        navigationItem().title = root->deptInfo()->name;
        if (UINavigationController* nav = navigationController()) nav->updateBars();
    }
}

void ContactsViewController::loadDataWithShowHUD(bool show) {
    m_isShowLoadDataHUD = show;
    // A load asked for while one runs joins it.
    contactsViewModel()->loadData().subscribe(nullptr, [](const Error&) {}, nullptr);
}

void ContactsViewController::presentSearchViewController() {
    auto vm = contactsViewModel();
    auto search = make<ContactsSearchViewController>();
    search->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    search->setAllUserViewModelList(vm->allUserViewModelList());
    std::weak_ptr<ContactsViewModel> book = vm;
    search->setAllUserViewModelSource([book] {
        auto b = book.lock();
        return b ? b->allUserViewModelList() : OnlineUserViewModel::List();
    });
    search->setContactsMode(m_contactsMode);
    // Over the navigation controller this screen is in (the tray's host in the selection modes).
    UIViewController* from = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    from->presentViewController(search, true);
}

void ContactsViewController::closeScreen(bool animated) {
    ContactSelectResultContainer::instance()->dismiss();
    dismissWhenSettled(animated);
}

void ContactsViewController::dismissWhenSettled(bool animated) {
    UINavigationController* nav = navigationController();
    UIViewController* shown = nav && nav->presentingViewController() ? static_cast<UIViewController*>(nav) : this;
    UIViewController* presenting = shown->presentingViewController();
    if (!presenting) return;
    // A dismissal asked while a presentation or dismissal runs (the name dialog or a message
    // closing, a fast answer to the creation) would be refused: ask again once it has ended.
    bool busy = shown->isBeingPresented() || shown->isBeingDismissed();
    for (UIViewController* above = shown->presentedViewController(); above && !busy; above = above->presentedViewController())
        busy = above->isBeingPresented() || above->isBeingDismissed();
    if (busy) {
        std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());
        DispatchQueue::main().after(100, [weak, animated] {
            if (auto vc = weak.lock()) vc->dismissWhenSettled(animated);
        });
        return;
    }
    presenting->dismissViewController(animated);
}

void ContactsViewController::didClickCloseBtn() { closeScreen(true); }

void ContactsViewController::confirmSelection(const OnlineUserViewModel::List& users) {
    if (m_contactsMode == 2) {
        auto& group = createGroupInfoObj();
        group->userList.clear();
        for (const auto& user : users)
            if (user && user->userInfo()) group->userList.push_back(user->userInfo()->ID);
        pushEnterGroupNameView();
    } else if (m_contactsMode == 1) {
        if (m_selectResultBlock) m_selectResultBlock(users);
        didClickCloseBtn();
    }
}

bool ContactsViewController::checkGroupName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t at = 0; at < name.size();) {
        const Utf8Step step = DecodeUtf8(name, at);
        const char32_t c = step.codePoint;
        const bool ok = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' ||
                        (c >= 0x4E00 && c <= 0x9FA5);
        // Bytes that are not UTF-8 decode as U+FFFD, which no name may hold.
        if (!ok) return false;
        at += step.bytes;
    }
    return true;
}

void ContactsViewController::textDidChanged(UITextField& field) { createGroupInfoObj()->groupName = field.text(); }

void ContactsViewController::makeGroupNameAlert(const std::string& text) {
    std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());
    m_groupNameAlert = UIAlertController::alertControllerWithTitle(BookText("groupName"), "", UIAlertControllerStyle::Alert);
    m_groupNameAlert->addTextField([weak, text](UITextField& field) {
        field.setPlaceholder(BookText("pleaseEnterAGroupName"));
        field.setAccessibilityIdentifier("groupNameField");
        field.setText(text);
        field.addTarget(
            [weak](UIControl& control) {
                auto vc = weak.lock();
                auto* typed = dynamic_cast<UITextField*>(&control);
                if (vc && typed) vc->textDidChanged(*typed);
            },
            UIControlEventEditingChanged);
    });
    m_groupNameAlert->addAction(UIAlertAction::actionWithTitle(BookText("Cancel"), UIAlertActionStyle::Cancel));
    m_groupNameAlert->addAction(UIAlertAction::actionWithTitle(BookText("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        auto vc = weak.lock();
        if (!vc || !vc->m_groupNameAlert) return;
        const std::vector<UITextField*> fields = vc->m_groupNameAlert->textFields();
        UITextField* field = fields.empty() ? nullptr : fields.front();
        const std::string name = field ? field->text() : std::string();
        if (!checkGroupName(name)) {
            vc->showGroupNameError(name);
            return;
        }
        if (field) field->resignFirstResponder();
        vc->createGroupInfoObj()->groupName = name;
        vc->createGroup();
    }));
}

void ContactsViewController::pushEnterGroupNameView() {
    makeGroupNameAlert("");
    UIViewController* from = ZMAppHUD::alertWindowVC();
    if (from && from->presentedViewController()) from = from->presentedViewController();
    if (!from) from = this;
    from->presentViewController(m_groupNameAlert, true);
}

void ContactsViewController::showGroupNameError(const std::string& name) {
    std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());
    // The dialog comes back with the text as the user left it (a dialog once answered takes no
    // second answer: a new one in its place).
    messageBox("createGroupNameError", [weak, name](UIAlertAction&) {
        auto vc = weak.lock();
        if (!vc) return;
        vc->makeGroupNameAlert(name);
        vc->presentViewController(vc->m_groupNameAlert, true);
    });
}

void ContactsViewController::createGroup() {
    std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());
    // A refusal leaves the screen open (the tab shows the error).
    contactsViewModel()->createGroupCommand()->execute(createGroupInfoObj()).deliverOnMainThread().subscribe(
        nullptr, [](const Error&) {},
        [weak] {
            if (auto vc = weak.lock()) vc->didClickCloseBtn();
        });
}

void ContactsViewController::addObserver() {
    // Without the rights' helpers yet, any later change of rights is still heard.
    auto helper = RolePermissionManager::shared().invitationHelper();
    const std::vector<int64_t> permissions = helper ? helper->invitationNotifyName() : std::vector<int64_t>{};
    std::weak_ptr<ContactsViewController> weak = std::static_pointer_cast<ContactsViewController>(shared_from_this());
    zm_addObserverWithPermissions(shared_from_this(), permissions, [weak](const Notification&) {
        auto vc = weak.lock();
        // A screen already closed (still held somewhere) says nothing.
        UINavigationController* nav = vc ? vc->navigationController() : nullptr;
        if (!vc || !(vc->presentingViewController() || (nav && nav->presentingViewController()))) return;
        auto invitation = RolePermissionManager::shared().invitationHelper();
        if (invitation && invitation->isOnlineInvitation()) return;
        vc->messageBox("MeetingInsideNotPermissionTip", [weak](UIAlertAction&) {
            if (auto screen = weak.lock()) screen->closeScreen(false);
        });
    });
}

long ContactsViewController::numberOfSections(UITableView&) {
    auto vm = rootViewModel();
    return vm && !vm->allUserViewModelList().empty() ? 2 : 0;
}

long ContactsViewController::numberOfRowsInSection(UITableView&, long section) {
    if (section == 0) return static_cast<long>(sections().size());
    auto vm = rootViewModel();
    const auto& root = vm ? vm->rootDeptViewModel() : nullptr;
    return root ? static_cast<long>(root->userList().size() + root->children().size()) : 0;
}

UITableViewCellRef ContactsViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<GroupTableViewCell>(t.dequeueReusableCellWithIdentifier(kGroupCellIdentifier, indexPath));
        const auto& entries = sections();
        if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < entries.size()) {
            const Entry& e = entries[static_cast<size_t>(indexPath.row)];
            cell->setEntry(e.title, e.image);
            cell->setAccessibilityIdentifier(indexPath.row == 0 ? "myCollectionRow" : "myGroupRow");
        }
        return cell;
    }
    auto vm = rootViewModel();
    const auto& root = vm ? vm->rootDeptViewModel() : nullptr;
    const long users = root ? static_cast<long>(root->userList().size()) : 0;
    if (root && indexPath.row < users) {
        auto cell = std::dynamic_pointer_cast<OnlineUserTableViewCell>(
            t.dequeueReusableCellWithIdentifier(OnlineUserTableViewCell::kReuseIdentifier, indexPath));
        cell->bindViewModel(root->userList()[static_cast<size_t>(indexPath.row)]);
        cell->setContactsMode(m_contactsMode);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<DeptNodeTableViewCell>(
        t.dequeueReusableCellWithIdentifier(DeptNodeTableViewCell::kReuseIdentifier, indexPath));
    const size_t child = static_cast<size_t>(indexPath.row - users);
    if (root && child < root->children().size()) cell->bindViewModel(root->children()[child]);
    cell->setContactsMode(m_contactsMode);
    return cell;
}

std::optional<CGFloat> ContactsViewController::heightForHeaderInSection(UITableView&, long section) {
    return section == 0 ? 0 : 40;
}

UIViewRef ContactsViewController::viewForHeaderInSection(UITableView& t, long section) {
    if (section == 0) return nullptr;
    auto header = make<UIView>(CGRectMake(0, 0, t.bounds().size.width, 40));
    header->setBackgroundColor(zm_rgbByHexString("#F0F2F6"));
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier("corporateContactLab");
    label->setText(BookText("corporateContact"));
    label->setTextColor(zm_rgbByHexString("#ADB0B5"));
    label->setFont(UIFont::systemFontOfSize(14));
    const CGSize size = label->intrinsicContentSize();
    label->setFrame(CGRectMake(15, (40 - size.height) / 2, size.width, size.height));
    header->addSubview(label);
    return header;
}

void ContactsViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    auto vm = rootViewModel();
    UINavigationController* nav = navigationController();
    if (!vm || !nav) return;
    if (indexPath.section == 0) {
        if (indexPath.row == 0) {
            auto group = GroupViewController::initWithViewModel(vm->collectionViewModel());
            group->setContactsMode(m_contactsMode);
            nav->pushViewController(group, true);
        } else if (indexPath.row == 1 && sections().size() > 1) {
            auto list = make<GroupListViewController>();
            list->setGroupListViewModel(vm->groupListViewModel());
            list->setContactsMode(m_contactsMode);
            nav->pushViewController(list, true);
        }
        return;
    }
    // A user row handles its own selection; a row a reload removed does nothing.
    const auto& root = vm->rootDeptViewModel();
    const long users = root ? static_cast<long>(root->userList().size()) : 0;
    if (!root || indexPath.row < users) return;
    const size_t child = static_cast<size_t>(indexPath.row - users);
    if (child >= root->children().size()) return;
    auto dept = DeptNodeViewController::initWithViewModel(root->children()[child]);
    dept->setContactsMode(m_contactsMode);
    nav->pushViewController(dept, true);
}

bool ContactsViewController::searchBarShouldBeginEditing(UISearchBar&) {
    presentSearchViewController();
    return false;
}

UIImageRef ContactsViewController::imageForEmptyDataSet(UIScrollView&) { return UIImage::imageNamed("contact_phonebook"); }

std::optional<NSAttributedString> ContactsViewController::descriptionForEmptyDataSet(UIScrollView&) {
    TextAttributes attributes;
    attributes.font = UIFont::boldSystemFontOfSize(14);
    attributes.foregroundColor = zm_rgbByHexString("#ADB0B5");
    return NSAttributedString(BookText("noContactsToView"), attributes);
}
