#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"

#include <mutex>
#include <utility>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Scheduler.h"

using namespace zmplatform;

namespace {

struct TipHook {
    std::mutex mutex;
    std::function<void(const std::string&)> presenter;
};

TipHook& Tips() {
    static TipHook* hook = new TipHook;  // used to the process's end
    return *hook;
}

UIColor UserRowRGB(double r, double g, double b) { return UIColor(r, g, b, 1); }

}  // namespace

void ShowContactsTip(const std::string& text) {
    std::function<void(const std::string&)> presenter;
    {
        std::lock_guard<std::mutex> lock(Tips().mutex);
        presenter = Tips().presenter;
    }
    if (presenter)
        presenter(text);
    else
        ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), text);
}

void OnlineUserTableViewCell::setTipPresenter(std::function<void(const std::string&)> presenter) {
    std::lock_guard<std::mutex> lock(Tips().mutex);
    Tips().presenter = std::move(presenter);
}

OnlineUserTableViewCell::OnlineUserTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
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
    m_titleLab->setFont(UIFont::systemFontOfSize(15));
    m_titleLab->setTextColor(UserRowRGB(0.18, 0.18, 0.20));
    m_collectImgView = make<UIImageView>(UIImage::imageNamed("list_collection"));
    m_collectImgView->setAccessibilityIdentifier("collectImgView");
    m_collectImgView->setHidden(true);
    m_line = make<UIView>();
    m_line->setBackgroundColor(UserRowRGB(0.93, 0.93, 0.93));
    for (const UIViewRef& v : std::initializer_list<UIViewRef>{m_checkBtn, m_icon, m_titleLab, m_collectImgView, m_line})
        contentView()->addSubview(v);
}

OnlineUserTableViewCell::~OnlineUserTableViewCell() { unbind(); }

void OnlineUserTableViewCell::unbind() { m_bindings.dispose(); }

void OnlineUserTableViewCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    unbind();
}

void OnlineUserTableViewCell::bindViewModel(const std::shared_ptr<OnlineUserViewModel>& viewModel) {
    unbind();
    m_bindings = rx::CompositeDisposable();
    if (viewModel != m_viewModel) {
        // A choice on a sheet titled with the former user must not act on the new one.
        if (auto sheet = m_sheet.lock()) sheet->setDelegate(nullptr);
        m_sheet.reset();
    }
    m_viewModel = viewModel;
    if (!viewModel) return;
    const auto& info = viewModel->userInfo();
    setAccessibilityIdentifier("onlineUser_" + std::to_string(info ? info->ID : 0));
    m_titleLab->setText(info ? info->nickname : std::string());
    m_collectImgView->setHidden(!viewModel->isCollection());

    std::weak_ptr<OnlineUserTableViewCell> weak = std::static_pointer_cast<OnlineUserTableViewCell>(shared_from_this());
    m_bindings.add(viewModel->isCollectionSignal().deliverOn(rx::Scheduler::mainThread()).subscribe([weak](const bool& on) {
        if (auto row = weak.lock()) row->m_collectImgView->setHidden(!on);
    }));
    const int64_t dept = info ? info->deptId : 0;
    m_bindings.add(viewModel->isSelectedSignal().deliverOn(rx::Scheduler::mainThread()).subscribe([weak, dept](const bool& on) {
        auto row = weak.lock();
        if (!row) return;
        row->m_checkBtn->setSelected(on);
        NotificationCenter::defaultCenter().post(kSelectNotificationPrefix + std::to_string(dept));
    }));
    m_bindings.add(viewModel->statusSignal().deliverOnMainThread().subscribe([weak](const uint64_t&) {
        if (auto row = weak.lock()) row->updateOnlineStatusIcon();
    }));
    setNeedsLayout();
}

void OnlineUserTableViewCell::setContactsMode(uint64_t mode) {
    if (mode == m_contactsMode) return;
    m_contactsMode = mode;
    setNeedsLayout();
    layoutIfNeeded();
}

void OnlineUserTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const bool checking = m_contactsMode != 0;
    const CGFloat checkX = checking ? 12 : 0;
    const CGFloat checkWidth = checking ? 30 : 0;
    const CGFloat midY = b.size.height / 2;
    m_checkBtn->setFrame(CGRectMake(checkX, midY - 15, checkWidth, 30));
    m_checkBtn->setHidden(!checking);
    const CGFloat dotX = checkX + checkWidth + (checking ? 12 : 21);
    m_icon->setFrame(CGRectMake(dotX, midY - 3, 6, 6));
    const CGFloat collectX = b.size.width - 15 - 15;
    m_collectImgView->setFrame(CGRectMake(collectX, midY - 7.5, 15, 15));
    const CGFloat titleX = dotX + 6 + 15;
    const CGFloat titleHeight = m_titleLab->intrinsicContentSize().height;
    m_titleLab->setFrame(CGRectMake(titleX, midY - titleHeight / 2, std::max<CGFloat>(0, collectX - 8 - titleX), titleHeight));
    m_line->setFrame(CGRectMake(0, b.size.height - 1, b.size.width + 40, 1));
}

void OnlineUserTableViewCell::updateOnlineStatusIcon() {
    if (!m_viewModel) return;
    switch (m_viewModel->status()) {
        case 0: m_statusImage = "state_offline"; break;
        case 1: m_statusImage = "state_meeting"; break;
        case 2: m_statusImage = "state_online"; break;
        default: return;
    }
    m_icon->setImage(UIImage::imageNamed(m_statusImage));
}

std::vector<ContactSheetModel> OnlineUserTableViewCell::getOptions() const {
    std::vector<ContactSheetModel> options;
    if (!m_viewModel) return options;
    if (m_viewModel->status() != 0) options.emplace_back(ZMCommonString::getCommonStringByKey("call"), "callbtn_call", 2);
    if (m_viewModel->isCollection())
        options.emplace_back(ZMCommonString::getCommonStringByKey("cancelCollection"), "callbtn_collection", 1);
    else
        options.emplace_back(ZMCommonString::getCommonStringByKey("collect"), "callbtn_collection_cancel", 0);
    return options;
}

void OnlineUserTableViewCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    if (!selected || !m_viewModel) return;
    if (m_contactsMode == 1 || m_contactsMode == 2) {
        didClickCheckBtn();
    } else if (m_contactsMode == 0) {
        const auto& info = m_viewModel->userInfo();
        auto self = std::static_pointer_cast<OnlineUserTableViewCell>(shared_from_this());
        m_sheet = ContactSheetView::showWithTitle(info ? info->nickname : std::string(), m_icon->image(), getOptions(),
                                                  std::static_pointer_cast<ContactSheetViewDelegate>(self));
    }
}

void OnlineUserTableViewCell::didSelectItemWithType(int64_t flag) {
    if (!m_viewModel) return;
    switch (flag) {
        case 2: {
            const auto& info = m_viewModel->userInfo();
            debugPrint("用户呼叫: " + std::to_string(info ? info->ID : 0));
            // While the platform login made no call view model there is nobody to call through.
            if (auto calls = AppDelegateFlags::shared()->contactCallViewModel)
                if (info) calls->createInstantMeetingWithTagOnlineUserInfoObj(info);
            break;
        }
        case 1: m_viewModel->cancelCollection([](bool) {}); break;
        case 0: m_viewModel->addCollection([](bool) {}); break;
        default: break;
    }
}

void OnlineUserTableViewCell::didClickCheckBtn() {
    if (m_contactsMode == 0 || !m_viewModel) return;
    auto tray = ContactSelectResultContainer::instance();
    if (m_checkBtn->isSelected()) {
        tray->removeUser(m_viewModel);
        m_viewModel->setIsSelected(false);
        return;
    }
    if (tray->addUser(m_viewModel)) {
        m_viewModel->setIsSelected(true);
    } else {
        m_viewModel->setIsSelected(false);
        ShowContactsTip(ZMCommonString::getCommonStringByKey("exceededTheMaximumNumberOfPeople"));
    }
}
