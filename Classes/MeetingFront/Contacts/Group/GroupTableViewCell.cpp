#include "Classes/MeetingFront/Contacts/Group/GroupTableViewCell.h"

#include <algorithm>
#include <utility>

#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/reactive/Scheduler.h"

using namespace zmplatform;

namespace {

UIColor GroupRowRGB(double r, double g, double b) { return UIColor(r, g, b, 1); }

// The members as the debug line lists them: "[id nickname, ...]".
std::string MemberList(const GroupViewModel& group) {
    std::string text = "[";
    for (const auto& user : group.userList()) {
        if (text.size() > 1) text += ", ";
        const auto& info = user ? user->userInfo() : nullptr;
        text += info ? std::to_string(info->ID) + " " + info->nickname : std::string("?");
    }
    return text + "]";
}

}  // namespace

GroupTableViewCell::GroupTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_indicatorArrow = make<UIImageView>(UIImage::imageNamed("IndicatorArrow"));
    m_indicatorArrow->setAccessibilityIdentifier("indicatorArrow");
    m_checkBtn = make<UIButton>();
    m_checkBtn->setAccessibilityIdentifier("checkBtn");
    m_checkBtn->setImage(UIImage::imageNamed("check_off"), UIControlState::Normal);
    m_checkBtn->setImage(UIImage::imageNamed("check_on"), UIControlState::Selected);
    // The button lives inside the row and goes with it.
    m_checkBtn->addTarget([this](UIControl&) { didClickCheckBtn(); }, UIControlEventTouchUpInside);
    m_icon = make<UIImageView>();
    m_icon->setAccessibilityIdentifier("icon");
    m_titleLab = make<UILabel>();
    m_titleLab->setAccessibilityIdentifier("titleLab");
    m_titleLab->setFont(UIFont::systemFontOfSize(16));
    m_titleLab->setTextColor(GroupRowRGB(0.16, 0.16, 0.18));
    m_peopleCountLab = make<UILabel>();
    m_peopleCountLab->setAccessibilityIdentifier("peopleCountLab");
    m_peopleCountLab->setFont(UIFont::systemFontOfSize(16));
    m_peopleCountLab->setTextColor(GroupRowRGB(0.68, 0.69, 0.71));
    m_peopleCountLab->setContentCompressionResistancePriority(1000, UILayoutConstraintAxis::Horizontal);
    m_peopleCountLab->setHidden(true);
    m_line = make<UIView>();
    m_line->setBackgroundColor(GroupRowRGB(0.93, 0.93, 0.93));
    for (const UIViewRef& v :
         std::initializer_list<UIViewRef>{m_indicatorArrow, m_checkBtn, m_icon, m_titleLab, m_peopleCountLab, m_line})
        contentView()->addSubview(v);
}

GroupTableViewCell::~GroupTableViewCell() { unbind(); }

void GroupTableViewCell::unbind() { m_bindings.dispose(); }

void GroupTableViewCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    unbind();
}

void GroupTableViewCell::setIcon(const std::string& name) {
    m_iconName = name;
    m_icon->setImage(UIImage::imageNamed(name));
}

void GroupTableViewCell::setEntry(const std::string& title, const std::string& imageName) {
    m_titleLab->setText(title);
    setIcon(imageName);
    setNeedsLayout();
}

void GroupTableViewCell::bindViewModel(const std::shared_ptr<GroupViewModel>& viewModel) {
    unbind();
    m_bindings = rx::CompositeDisposable();
    if (viewModel != m_viewModel) {
        // A choice on a sheet titled with the former group must not act on the new one.
        if (auto sheet = m_sheet.lock()) sheet->setDelegate(nullptr);
        m_sheet.reset();
    }
    m_viewModel = viewModel;
    const auto& info = viewModel ? viewModel->groupInfo() : nullptr;
    m_indicatorArrow->setHidden(info != nullptr);
    if (!viewModel || !info) {
        m_peopleCountLab->setHidden(true);
        setNeedsLayout();
        return;
    }
    setAccessibilityIdentifier("group_" + std::to_string(info->ID));
    m_titleLab->setText(info->name);
    if (info->type == 0)
        setIcon("icon_collection");
    else if (info->type == 1 || info->type == 2)
        setIcon("icon_group");
    m_peopleCountLab->setText("(" + std::to_string(viewModel->userList().size()) + ")");
    m_peopleCountLab->setHidden(info->type != 1);

    std::weak_ptr<GroupTableViewCell> weak = std::static_pointer_cast<GroupTableViewCell>(shared_from_this());
    m_bindings.add(viewModel->isSelectedSignal().distinctUntilChanged().deliverOn(rx::Scheduler::mainThread()).subscribe(
        [weak](const bool& on) {
            if (auto row = weak.lock()) row->m_checkBtn->setSelected(on);
        }));
    // The members at binding time: the group's box is ticked exactly when all of them are.
    std::weak_ptr<GroupViewModel> group = viewModel;
    for (const auto& user : viewModel->userList()) {
        if (!user) continue;
        m_bindings.add(user->isSelectedSignal().deliverOn(rx::Scheduler::mainThread()).subscribe([group](const bool&) {
            if (auto g = group.lock()) g->setIsSelected(g->isAllUserSelected());
        }));
    }
    setNeedsLayout();
}

void GroupTableViewCell::setContactsMode(uint64_t mode) {
    if (mode == m_contactsMode) return;
    m_contactsMode = mode;
    setNeedsLayout();
    layoutIfNeeded();
}

void GroupTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const bool checking = m_contactsMode != 0;
    const CGFloat checkX = checking ? 12 : 0;
    const CGFloat checkWidth = checking ? 30 : 0;
    const CGFloat midY = b.size.height / 2;
    m_checkBtn->setFrame(CGRectMake(checkX, midY - 15, checkWidth, 30));
    m_checkBtn->setHidden(!checking);
    const CGFloat iconX = checkX + checkWidth + (checking ? 12 : 15);
    m_icon->setFrame(CGRectMake(iconX, midY - 12.5, 25, 25));
    const CGFloat arrowX = b.size.width - 15 - 6;
    m_indicatorArrow->setFrame(CGRectMake(arrowX, midY - 5, 6, 10));
    // The count keeps its width; the name gives way first.
    const CGSize count = m_peopleCountLab->isHidden() ? CGSize{0, 0} : m_peopleCountLab->intrinsicContentSize();
    const CGSize title = m_titleLab->intrinsicContentSize();
    const CGFloat titleX = iconX + 25 + 8;
    const CGFloat right = b.size.width - 8;
    const CGFloat room = std::max<CGFloat>(0, right - count.width - (count.width > 0 ? 12 : 0) - titleX);
    const CGFloat titleWidth = std::min(title.width, room);
    m_titleLab->setFrame(CGRectMake(titleX, midY - title.height / 2, titleWidth, title.height));
    m_peopleCountLab->setFrame(CGRectMake(titleX + titleWidth + 12, midY - count.height / 2, count.width, count.height));
    m_line->setFrame(CGRectMake(0, b.size.height - 1, b.size.width, 1));
}

std::vector<ContactSheetModel> GroupTableViewCell::getOptions() const {
    return {ContactSheetModel(ZMCommonString::getCommonStringByKey("call"), "callbtn_call", 2),
            ContactSheetModel(ZMCommonString::getCommonStringByKey("view"), "callbtn_view", 3)};
}

void GroupTableViewCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    if (!selected || !m_viewModel || !m_viewModel->groupInfo() || m_contactsMode != 0) return;
    auto self = std::static_pointer_cast<GroupTableViewCell>(shared_from_this());
    m_sheet = ContactSheetView::showWithTitle(m_viewModel->groupInfo()->name, nullptr, getOptions(),
                                              std::static_pointer_cast<ContactSheetViewDelegate>(self));
}

void GroupTableViewCell::didSelectItemWithType(int64_t flag) {
    if (!m_viewModel) return;
    if (flag == 3) {
        if (m_pushDetail) m_pushDetail(m_viewModel);
    } else if (flag == 2) {
        debugPrint("群组呼叫," + MemberList(*m_viewModel));
        // While the platform login made no call view model there is nobody to call through.
        if (auto calls = AppDelegateFlags::shared()->contactCallViewModel)
            if (m_viewModel->groupInfo()) calls->createInstantMeetingWithGroupInfoObj(m_viewModel->groupInfo());
    }
}

void GroupTableViewCell::didClickCheckBtn() {
    if (!m_viewModel || m_contactsMode == 0) return;
    auto tray = ContactSelectResultContainer::instance();
    m_checkBtn->setSelected(!m_checkBtn->isSelected());
    if (m_checkBtn->isSelected()) {
        if (!tray->addUserList(m_viewModel->userList())) {
            m_checkBtn->setSelected(false);
            m_viewModel->setIsSelected(false);
            ShowContactsTip(ZMCommonString::getCommonStringByKey("exceededTheMaximumNumberOfPeople"));
            return;
        }
        m_viewModel->setUserSelectStatus(true);
        m_viewModel->setIsSelected(true);
        return;
    }
    tray->removeUserList(m_viewModel->userList());
    m_viewModel->setUserSelectStatus(false);
    m_viewModel->setIsSelected(false);
}
