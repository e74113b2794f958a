#include "Classes/MeetingInside/PhoneCall/PhoneCallMutiCallViewController.h"

#include <algorithm>

#include "Classes/MeetingInside/PhoneCall/PhoneCallCommon.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallSearch.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "platform/quartz/Image.h"

using namespace zmplatform;
using phonecall::Text;

// ---- the row ----

PhoneCallSelectionCell::PhoneCallSelectionCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    m_selectionBtn = make<UIButton>();
    m_selectionBtn->setImage(UIImage::imageNamed("check_off"), UIControlState::Normal);
    m_selectionBtn->setImage(UIImage::imageNamed("check_on"), UIControlState::Selected);
    m_selectionBtn->setUserInteractionEnabled(false);  // a tap anywhere ticks the row
    contentView()->addSubview(m_selectionBtn);
    m_nameLabel = make<UILabel>();
    m_nameLabel->setFont(UIFont::systemFontOfSize(16));
    contentView()->addSubview(m_nameLabel);
    m_phoneLabel = make<UILabel>();
    m_phoneLabel->setFont(UIFont::systemFontOfSize(15));
    m_phoneLabel->setTextColor(phonecall::kLightGray);
    m_phoneLabel->setTextAlignment(NSTextAlignment::Right);
    contentView()->addSubview(m_phoneLabel);
}

void PhoneCallSelectionCell::setSelectionModel(const std::shared_ptr<PhoneCallSelectionModel>& model) {
    m_model = model;
    m_selectionBtn->setSelected(model && model->selected);
    m_phoneLabel->setText(model ? model->phoneCallModel.phoneNumber : "");
    m_nameLabel->setText(model ? model->phoneCallModel.name : "");
    setNeedsLayout();
}

void PhoneCallSelectionCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_selectionBtn->setFrame(CGRectMake(0, 0, 45, b.size.height));
    const CGSize number = m_phoneLabel->sizeThatFits(CGSize{b.size.width, b.size.height});
    const double numberWidth = std::min(number.width, std::max(0.0, b.size.width - 45 - 15));
    m_phoneLabel->setFrame(CGRectMake(b.size.width - 15 - numberWidth, 0, numberWidth, b.size.height));
    m_nameLabel->setFrame(CGRectMake(45, 0, std::max(0.0, m_phoneLabel->frame().origin.x - 10 - 45), b.size.height));
}

// ---- the screen ----

std::shared_ptr<PhoneCallMutiCallViewController> PhoneCallMutiCallViewController::self() {
    return std::static_pointer_cast<PhoneCallMutiCallViewController>(UIViewController::shared_from_this());
}

void PhoneCallMutiCallViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(Text("phoneCallMultiCall"));
    view()->setBackgroundColor(ZMCustomSearchBar::kGroupedBackgroundColor);
    auto me = self();
    m_searchBar = phonecall::SearchBar(std::static_pointer_cast<UISearchBarDelegate>(me));
    view()->addSubview(m_searchBar);

    m_tableView = make<UITableView>(CGRectZero, UITableViewStyle::Grouped);
    m_tableView->setAccessibilityIdentifier("phoneCallMultiTable");
    m_tableView->setSeparatorInset(UIEdgeInsets{});
    m_tableView->registerClass<PhoneCallSelectionCell>("PhoneCallSelectionCell");
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    view()->addSubview(m_tableView);

    std::weak_ptr<PhoneCallMutiCallViewController> weak = me;
    if (m_viewModel) {
        m_subscriptions.add(m_viewModel->signalNeedReloadContact().deliverOnMainThread().subscribe(
            [weak](const PhoneCallViewModel::ReloadResult& result) {
                auto s = weak.lock();
                if (!s) return;
                if (!result) {
                    s->reload();
                    return;
                }
                // Only a refused address book is helped by the settings; the rows shown stay.
                if (result->code() == 0)
                    s->presentViewController(phonecall::SettingsAlert("phoneCallMessage", "OK"), true);
            }));
    }
    setSelectedUserCount(0);
    reload();
}

void PhoneCallMutiCallViewController::viewWillLayoutSubviews() {
    ParentViewController::viewWillLayoutSubviews();
    if (!m_tableView) return;
    const CGRect b = view()->bounds();
    const double top = phonecall::TopLayoutGuide(*this);
    m_searchBar->setFrame(CGRectMake(0, top - 1, b.size.width, 60));
    m_tableView->setFrame(CGRectMake(0, top + 58, b.size.width, std::max(0.0, b.size.height - top - 58)));
}

void PhoneCallMutiCallViewController::reload() {
    std::vector<std::shared_ptr<PhoneCallSelectionModel>> rows;
    if (m_viewModel)
        for (const PhoneCallModel& entry : m_viewModel->dataSource())
            rows.push_back(std::make_shared<PhoneCallSelectionModel>(PhoneCallSelectionModel{entry, false}));
    m_dataSource = std::move(rows);
    setSelectedUserCount(0);
    reloadCurrentSearch();
}

void PhoneCallMutiCallViewController::reloadCurrentSearch() {
    const std::string text = m_searchBar ? m_searchBar->text() : std::string();
    m_resultArray.clear();
    for (const auto& row : m_dataSource)
        if (text.empty() || phonecall::Matches(row->phoneCallModel, text)) m_resultArray.push_back(row);
    if (m_tableView) m_tableView->reloadData();
}

void PhoneCallMutiCallViewController::setSelectedUserCount(int64_t count) {
    m_selectedUserCount = count;
    m_callColor = count < 1 ? phonecall::kLightGray : phonecall::kBlue;
    std::weak_ptr<PhoneCallMutiCallViewController> weak = self();
    auto item = zmext::itemWithTitle(Text("phoneCallCall"), m_callColor, [weak] {
        if (auto s = weak.lock()) s->call();
    });
    item->customView->setAccessibilityIdentifier("phoneCallCallButton");
    navigationItem().setRightBarButtonItem(item);
}

void PhoneCallMutiCallViewController::call() {
    std::vector<PhoneCallModel> entries;
    for (const auto& row : m_dataSource)
        if (row->selected) entries.push_back(row->phoneCallModel);
    // The internet is checked first, so its tip shows also with nothing ticked.
    phonecall::OpenCallingPage(*this, entries);
}

long PhoneCallMutiCallViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(m_resultArray.size());
}

UITableViewCellRef PhoneCallMutiCallViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = t.dequeueReusableCellWithIdentifier("PhoneCallSelectionCell", indexPath);
    auto row = std::dynamic_pointer_cast<PhoneCallSelectionCell>(cell);
    const size_t i = static_cast<size_t>(indexPath.row);
    if (row && i < m_resultArray.size()) {
        row->setSelectionModel(m_resultArray[i]);
        row->setAccessibilityIdentifier(m_resultArray[i]->phoneCallModel.phoneNumber);
    }
    return cell;
}

void PhoneCallMutiCallViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    const size_t i = static_cast<size_t>(indexPath.row);
    if (i >= m_resultArray.size()) return;
    auto& row = m_resultArray[i];
    row->selected = !row->selected;
    setSelectedUserCount(m_selectedUserCount + (row->selected ? 1 : -1));
    t.reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::None);
}

void PhoneCallMutiCallViewController::textDidChange(UISearchBar&, const std::string&) { reloadCurrentSearch(); }

void PhoneCallMutiCallViewController::searchBarTextDidBeginEditing(UISearchBar& bar) { bar.setShowsCancelButton(true); }

void PhoneCallMutiCallViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    bar.setShowsCancelButton(false);
    bar.endEditing(true);
}
