#include "Classes/MeetingFront/Contacts/Controller/ContactsSearchViewController.h"

#include <unicode/uchar.h>

#include <utility>

#include "Classes/MeetingFront/Contacts/View/ContactsTableLayout.h"
#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/Utf16.h"
#include "platform/reactive/Scheduler.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

// The text with every code point simply case-folded (one code point stays one code point;
// bytes that are not UTF-8, lone surrogates among them, become U+FFFD).
std::string Folded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const Utf8Step step = DecodeUtf8(text, at);
        AppendUtf8(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(step.codePoint), U_FOLD_CASE_DEFAULT)));
        at += step.bytes;
    }
    return out;
}

}  // namespace

ContactsSearchViewController::ContactsSearchViewController() {
    // The screen binds its own observations; a plain view model lets the base run them.
    setZMViewModel(ZMViewModel::create<ZMViewModel>());
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
}

void ContactsSearchViewController::setAllUserViewModelList(OnlineUserViewModel::List users) {
    m_allUserViewModelList = std::move(users);
    m_resultList.clear();
    m_resultList.reserve(m_allUserViewModelList.size());
}

bool ContactsSearchViewController::nicknameMatches(const std::string& nickname, const std::string& text) {
    if (text.empty()) return false;
    return Folded(nickname).find(Folded(text)) != std::string::npos;
}

void ContactsSearchViewController::viewDidLoad() {
    ZMViewController::viewDidLoad();
    setupUI();
}

void ContactsSearchViewController::setupUI() {
    view()->setBackgroundColor(UIColor::whiteColor());
    auto self = std::static_pointer_cast<ContactsSearchViewController>(shared_from_this());

    m_header = make<UIView>();
    view()->addSubview(m_header);
    m_searchBar = make<UISearchBar>();
    m_searchBar->setAccessibilityIdentifier("contactsSearchBar");
    m_searchBar->setSearchBarStyle(UISearchBarStyle::Minimal);
    m_searchBar->setShowsCancelButton(true);
    if (UIButton* cancel = m_searchBar->cancelButton()) cancel->setAccessibilityIdentifier("searchCancelBtn");
    m_searchBar->setPlaceholder(ZMCommonString::getCommonStringByKey("search"));
    m_searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self));
    m_header->addSubview(m_searchBar);

    const UIColor background(0.93, 0.94, 0.96, 1);
    m_tableView = make<UITableView>(view()->bounds(), UITableViewStyle::Plain);
    m_tableView->setAccessibilityIdentifier("searchTableView");
    m_tableView->setRowHeight(48);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setBackgroundColor(background);
    m_tableView->setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::OnDrag);
    m_tableView->registerClass<OnlineUserTableViewCell>(OnlineUserTableViewCell::kReuseIdentifier);
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    view()->addSubview(m_tableView);

    m_userCountLab = make<UILabel>();
    m_userCountLab->setAccessibilityIdentifier("userCountLab");
    m_tableView->setTableFooterView(contactsui::MakeCountFooter(m_userCountLab, background));
    contactsui::SetCountText(*m_userCountLab, ZMCommonString::getCommonStringByKey("noSearchResults"));

    // Last, the tray, above everything (below the bottom edge unless a selection slid it in).
    if (UIView* tray = ContactSelectResultContainer::instance()->view())
        view()->addSubview(tray->ref());
}

void ContactsSearchViewController::viewWillLayoutSubviews() {
    ZMViewController::viewWillLayoutSubviews();
    if (!m_tableView) return;
    const CGRect b = view()->bounds();
    const CGFloat stripTop = GlobalMethods::isiPhoneX() ? 44 : 20;
    m_header->setFrame(CGRectMake(0, stripTop, b.size.width, 44));
    m_searchBar->setFrame(CGRectMake(0, (44 - 50) / 2.0, b.size.width, 50));
    const CGFloat top = stripTop + (44 - 50) / 2.0 + 50;
    contactsui::LayoutTable(*this, *m_tableView, top, m_bottomInset, nullptr);
}

void ContactsSearchViewController::viewWillAppear(bool animated) {
    ZMViewController::viewWillAppear(animated);
    if (m_searchBar) m_searchBar->becomeFirstResponder();
}

void ContactsSearchViewController::viewDidAppear(bool animated) {
    ZMViewController::viewDidAppear(animated);
    // A view still on its way into the window could not take the keyboard before.
    if (m_searchBar && !m_searchBar->searchTextField()->isFirstResponder()) m_searchBar->becomeFirstResponder();
}

void ContactsSearchViewController::setBottomInset(CGFloat inset) {
    m_bottomInset = inset;
    view()->setNeedsLayout();
    viewWillLayoutSubviews();
}

void ContactsSearchViewController::bindViewModel() {
    ZMViewController::bindViewModel();
    std::weak_ptr<ContactsSearchViewController> weak =
        std::static_pointer_cast<ContactsSearchViewController>(shared_from_this());
    m_reloadToken = NotificationCenter::defaultCenter().addObserver(
        kContactsDataReload, nullptr, DispatchQueue::main(), [weak](const Notification&) {
            auto vc = weak.lock();
            if (!vc) return;
            // The address book refilled its list: search a fresh copy, taken here on the main
            // thread, never the list a later load refills.
            if (vc->m_source) vc->m_allUserViewModelList = vc->m_source();
            vc->search(vc->m_searchBar ? vc->m_searchBar->text() : std::string());
        });
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        auto tray = ContactSelectResultContainer::instance();
        m_bindings.add(tray->followBottomInset([weak](CGFloat inset) {
            if (auto vc = weak.lock()) vc->setBottomInset(inset);
        }));
        m_bindings.add(tray->dismissSignal().deliverOnMainThread().subscribe([weak](const rx::Unit&) {
            auto vc = weak.lock();
            if (vc && vc->presentingViewController()) vc->dismissViewController(false);
        }));
    }
    rx::CompositeDisposable bindings = m_bindings;
    addDeallocHook([bindings](Object&) { bindings.dispose(); });
}

void ContactsSearchViewController::search(const std::string& text) {
    m_resultList.clear();
    if (!text.empty()) {
        const std::string wanted = Folded(text);
        for (const auto& user : m_allUserViewModelList) {
            const auto& info = user ? user->userInfo() : nullptr;
            if (info && Folded(info->nickname).find(wanted) != std::string::npos) m_resultList.push_back(user);
        }
    }
    if (m_userCountLab) {
        contactsui::SetCountText(
            *m_userCountLab, m_resultList.empty() ? ZMCommonString::getCommonStringByKey("noSearchResults")
                                                  : contactsui::CountText(ZMCommonString::getCommonStringByKey("personInTotal"),
                                                                          m_resultList.size()));
    }
    if (m_tableView) m_tableView->reloadData();
}

void ContactsSearchViewController::textDidChange(UISearchBar&, const std::string& text) { search(text); }

void ContactsSearchViewController::searchBarTextDidEndEditing(UISearchBar& bar) {
    // The cancel button stays usable after the keyboard went (a drag of the list, a tap on a row).
    if (UIButton* cancel = bar.cancelButton()) cancel->setEnabled(true);
}

void ContactsSearchViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    if (m_contactsMode == 1 || m_contactsMode == 2) ContactSelectResultContainer::instance()->restory();
    bar.resignFirstResponder();
    dismissViewController(true);
}

int ContactsSearchViewController::preferredInterfaceOrientationForPresentation() const {
    const auto orientation = UIDevice::currentDevice().orientation();
    if (m_contactsMode == 1 &&
        (orientation == UIDeviceOrientation::LandscapeLeft || orientation == UIDeviceOrientation::LandscapeRight))
        return static_cast<int>(orientation);
    return 1;
}

long ContactsSearchViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(m_resultList.size());
}

UITableViewCellRef ContactsSearchViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<OnlineUserTableViewCell>(
        t.dequeueReusableCellWithIdentifier(OnlineUserTableViewCell::kReuseIdentifier, indexPath));
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < m_resultList.size())
        cell->bindViewModel(m_resultList[static_cast<size_t>(indexPath.row)]);
    cell->setContactsMode(m_contactsMode);
    return cell;
}

void ContactsSearchViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    if (m_searchBar) m_searchBar->resignFirstResponder();
}
