#include "Classes/MeetingFront/Contacts/View/DeptNodeTableViewCell.h"

#include <algorithm>
#include <utility>

#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/reactive/Scheduler.h"

using namespace zmplatform;

namespace {

UIColor DeptRowRGB(double r, double g, double b) { return UIColor(r, g, b, 1); }

std::string SelectNotification(int64_t dept) {
    return std::string(OnlineUserTableViewCell::kSelectNotificationPrefix) + std::to_string(dept);
}

}  // namespace

DeptNodeTableViewCell::DeptNodeTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_checkBtn = make<UIButton>();
    m_checkBtn->setAccessibilityIdentifier("checkBtn");
    m_checkBtn->setImage(UIImage::imageNamed("check_off"), UIControlState::Normal);
    m_checkBtn->setImage(UIImage::imageNamed("check_on"), UIControlState::Selected);
    // The button lives inside the row and goes with it.
    m_checkBtn->addTarget([this](UIControl&) { didClickCheckBtn(); }, UIControlEventTouchUpInside);
    m_icon = make<UIImageView>(UIImage::imageNamed("icon_team"));
    m_titleLab = make<UILabel>();
    m_titleLab->setAccessibilityIdentifier("titleLab");
    m_titleLab->setFont(UIFont::systemFontOfSize(16));
    m_titleLab->setTextColor(DeptRowRGB(0.16, 0.16, 0.18));
    m_peopleCountLab = make<UILabel>();
    m_peopleCountLab->setAccessibilityIdentifier("peopleCountLab");
    m_peopleCountLab->setFont(UIFont::systemFontOfSize(16));
    m_peopleCountLab->setTextColor(DeptRowRGB(0.68, 0.69, 0.71));
    m_peopleCountLab->setContentCompressionResistancePriority(1000, UILayoutConstraintAxis::Horizontal);
    m_indicatorArrow = make<UIImageView>(UIImage::imageNamed("IndicatorArrow"));
    m_line = make<UIView>();
    m_line->setBackgroundColor(DeptRowRGB(0.93, 0.93, 0.93));
    for (const UIViewRef& v :
         std::initializer_list<UIViewRef>{m_checkBtn, m_icon, m_titleLab, m_peopleCountLab, m_indicatorArrow, m_line})
        contentView()->addSubview(v);
}

DeptNodeTableViewCell::~DeptNodeTableViewCell() { unbind(); }

void DeptNodeTableViewCell::unbind() {
    m_bindings.dispose();
    m_below.reset();
}

void DeptNodeTableViewCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    unbind();
}

void DeptNodeTableViewCell::bindViewModel(const std::shared_ptr<DeptNodeViewModel>& viewModel) {
    unbind();
    m_bindings = rx::CompositeDisposable();
    m_viewModel = viewModel;
    if (!viewModel) return;
    const auto& info = viewModel->deptInfo();
    const int64_t id = info ? info->ID : 0;
    const int64_t parent = info ? info->parent_id : 0;
    setAccessibilityIdentifier("dept_" + std::to_string(id));
    m_titleLab->setText(info ? info->name : std::string());
    m_peopleCountLab->setText("(" + std::to_string(viewModel->deptAllUserList()->size()) + ")");

    std::weak_ptr<DeptNodeTableViewCell> weak = std::static_pointer_cast<DeptNodeTableViewCell>(shared_from_this());
    m_bindings.add(viewModel->isSelectedSignal().distinctUntilChanged().deliverOn(rx::Scheduler::mainThread()).subscribe(
        [weak, id, parent](const bool& on) {
            auto row = weak.lock();
            if (!row) return;
            row->m_checkBtn->setSelected(on);
            if (parent != id) NotificationCenter::defaultCenter().post(SelectNotification(parent));
        }));
    std::weak_ptr<DeptNodeViewModel> node = viewModel;
    m_below = NotificationCenter::defaultCenter().addObserver(SelectNotification(id), nullptr, DispatchQueue(),
                                                              [node](const Notification&) {
                                                                  if (auto d = node.lock()) d->setIsSelected(d->isAllUserSelected());
                                                              });
    setNeedsLayout();
}

void DeptNodeTableViewCell::setContactsMode(uint64_t mode) {
    if (mode == m_contactsMode) return;
    m_contactsMode = mode;
    setNeedsLayout();
    layoutIfNeeded();
}

void DeptNodeTableViewCell::layoutSubviews() {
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
    const CGSize count = m_peopleCountLab->intrinsicContentSize();
    const CGSize title = m_titleLab->intrinsicContentSize();
    const CGFloat titleX = iconX + 25 + 8;
    const CGFloat room = std::max<CGFloat>(0, arrowX - 8 - count.width - 12 - titleX);
    const CGFloat titleWidth = std::min(title.width, room);
    m_titleLab->setFrame(CGRectMake(titleX, midY - title.height / 2, titleWidth, title.height));
    m_peopleCountLab->setFrame(CGRectMake(titleX + titleWidth + 12, midY - count.height / 2, count.width, count.height));
    m_line->setFrame(CGRectMake(0, b.size.height - 1, b.size.width, 1));
}

void DeptNodeTableViewCell::didClickCheckBtn() {
    if (!m_viewModel) return;
    auto tray = ContactSelectResultContainer::instance();
    auto users = m_viewModel->deptAllUserList();
    if (m_checkBtn->isSelected()) {
        tray->removeUserList(users.get());
        m_viewModel->changeSubDeptSelectStatus(false);
        return;
    }
    if (tray->addUserList(users.get())) {
        m_viewModel->changeSubDeptSelectStatus(true);
    } else {
        m_checkBtn->setSelected(false);
        m_viewModel->setIsSelected(false);
        ShowContactsTip(ZMCommonString::getCommonStringByKey("exceededTheMaximumNumberOfPeople"));
    }
}
