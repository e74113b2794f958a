#include "Classes/MeetingInside/More/ConferenceInfoTableViewController.h"

#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/More/MoreInvite.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/TextMeasurer.h"

using namespace zmplatform;

namespace {

std::string InfoText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

bool InfoLandscape() {
    auto room = MeetingRoomService::current();
    return room && room->isLandscape();
}

std::shared_ptr<RoomInfoObj> CurrentRoom() {
    auto room = std::make_shared<RoomInfoObj>();
    ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(room.get());
    return room;
}

uint8_t LocalUserRight() {
    RoomUserInfoObj user;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&user);
    return user.bUserRight;
}

// At most kMaxMeasuredNameBytes of the name, cut before a character.
std::string NamePrefix(const std::string& name) {
    if (name.size() <= ConferenceInfoTableViewController::kMaxMeasuredNameBytes) return name;
    size_t end = ConferenceInfoTableViewController::kMaxMeasuredNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

// ---- the row ----

MeetingInfoCell::MeetingInfoCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    m_title = make<UILabel>();
    m_title->setTextColor(UIColor::colorWithRGB24(0x28282D));
    m_title->setFont(UIFont::systemFontOfSize(16));
    addSubview(m_title);
}

UILabel* MeetingInfoCell::valueLabel() {
    if (!m_valueLabel) {
        m_valueLabel = zmext::createLabelWithFontSize(16, UIColor::colorWithRGB24(0xADB0B5));
        m_valueLabel->setNumberOfLines(0);
        m_valueLabel->setLineBreakMode(NSLineBreakMode::CharWrapping);
        m_valueLabel->setTextAlignment(NSTextAlignment::Right);
        addSubview(m_valueLabel);
        setNeedsLayout();
    }
    return m_valueLabel.get();
}

void MeetingInfoCell::setValue(std::optional<std::string> value) {
    m_value = std::move(value);
    valueLabel()->setText(m_value.value_or(std::string()));
    setNeedsLayout();
}

void MeetingInfoCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    m_inset = GlobalMethods::isiPhoneX() && InfoLandscape() ? 59 : 15;
    const CGRect b = bounds();
    const CGSize titleSize = m_title->intrinsicContentSize();
    m_title->setFrame(CGRectMake(m_inset, (b.size.height - titleSize.height) / 2, titleSize.width, titleSize.height));
    if (m_valueLabel) {
        const CGFloat x = m_inset + titleSize.width + 10;
        const CGFloat w = std::max<CGFloat>(0, b.size.width - m_inset - x);
        // Measured within the row: the row's height already fits the name.
        const CGFloat h = std::min<CGFloat>(b.size.height, m_valueLabel->sizeThatFits(CGSize{w, b.size.height}).height);
        m_valueLabel->setFrame(CGRectMake(x, (b.size.height - h) / 2, w, h));
    }
}

// ---- the page ----

std::shared_ptr<ConferenceInfoTableViewController> ConferenceInfoTableViewController::create() {
    return make<ConferenceInfoTableViewController>();
}

ConferenceInfoTableViewController::ConferenceInfoTableViewController() {
    setPopGestureEnabled(false);
    setShouldStatusbarHidden(false);
    m_currentUserNum = static_cast<int64_t>(UsersService::shareInstance().currentUserNumber());
}

void ConferenceInfoTableViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    setTitle(InfoText("meetinginfo"));
    setupViews();
    // The invite button: a chair on the public service of the standard edition.
    if (LocalUserRight() == 3 && GlobalMethods::isZBMeetingStand() && MeetingFrontService::instance().bPublicLogin()) {
        std::weak_ptr<ConferenceInfoTableViewController> weak =
            std::static_pointer_cast<ConferenceInfoTableViewController>(shared_from_this());
        m_invite = make<UIBarButtonItem>(UIImage::imageNamed("meeting_info_share"), UIBarButtonItemStyle::Plain, [weak] {
            if (auto s = weak.lock()) s->invite();
        });
        navigationItem().rightBarButtonItem = m_invite;
    }
    m_currentUserNum = static_cast<int64_t>(UsersService::shareInstance().currentUserNumber());
    NotificationCenter::defaultCenter().observe<ConferenceInfoTableViewController>(
        std::static_pointer_cast<ConferenceInfoTableViewController>(shared_from_this()), kOnlineCountNotification,
        DispatchQueue(), [](ConferenceInfoTableViewController& s, const Notification&) { s.refreshCurrentRoomOnlineCount(true); });
}

void ConferenceInfoTableViewController::setupViews() {
    m_table = make<UITableView>(view()->bounds(), UITableViewStyle::Grouped);
    m_table->setAccessibilityIdentifier("conferenceInfoTable");
    auto me = std::static_pointer_cast<ConferenceInfoTableViewController>(shared_from_this());
    m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    m_table->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    m_table->setTableHeaderView(make<UIView>(CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, 20)));
    m_table->setTableFooterView(make<UIView>());
    m_table->setScrollEnabled(false);
    m_table->setRowHeight(48);
    m_table->setSeparatorColor(UIColor::colorWithRGB24(0xDDDEE1));
    m_table->registerCell(MeetingInfoCell::kReuseIdentifier, [](const std::string& id) -> UITableViewCellRef {
        return make<MeetingInfoCell>(UITableViewCellStyle::Default, id);
    });
    view()->addSubview(m_table);
}

void ConferenceInfoTableViewController::viewWillAppear(bool animated) {
    showOrHideStatusBar();
    ParentViewController::viewWillAppear(animated);
    if (m_table) m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    refreshCurrentRoomOnlineCount(false);
}

void ConferenceInfoTableViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
    showOrHideStatusBar();
}

void ConferenceInfoTableViewController::showOrHideStatusBar() {
    const bool hidden = InfoLandscape();
    if (shouldStatusbarHidden() == hidden) return;
    setShouldStatusbarHidden(hidden);
    setNeedsStatusBarAppearanceUpdate();
}

void ConferenceInfoTableViewController::refreshCurrentRoomOnlineCount(bool fromNotification) {
    if (fromNotification) m_currentUserNum = static_cast<int64_t>(UsersService::shareInstance().currentUserNumber());
    if (m_table) m_table->reloadData();
}

void ConferenceInfoTableViewController::invite() {
    more::shareRoomLink(shared_from_this() ? std::static_pointer_cast<UIViewController>(shared_from_this()) : nullptr,
                        nullptr, m_invite);
}

std::string ConferenceInfoTableViewController::rowTitle(long r) const {
    static const char* const keys[] = {"meetingroomtheme", "meetingroomid", "onlinenum", "myrole"};
    return r >= 0 && r < 4 ? InfoText(keys[r]) : std::string();
}

std::string ConferenceInfoTableViewController::rowValue(long r) const {
    switch (r) {
        case 0:
            return CurrentRoom()->strRoomName;
        case 1:
            return std::to_string(CurrentRoom()->dwRoomID);
        case 2:
            return std::to_string(m_currentUserNum);
        case 3: {
            const uint8_t right = LocalUserRight();
            return InfoText(right == 1 ? "UserRightObservers" : right == 3 ? "UserRightHost" : "UserRightParticipant");
        }
        default:
            return std::string();
    }
}

CGFloat ConferenceInfoTableViewController::roomNameRowHeight(const std::string& name, CGFloat tableWidth) {
    auto measurer = TextMeasurer::shared();
    TextStyle single;
    single.font = UIFont::systemFontOfSize(17);
    single.numberOfLines = 1;
    const CGFloat titleWidth = measurer->sizeOf(NSAttributedString(InfoText("meetingroomtheme")), CGSize{100, 1}, single).width;
    TextStyle wrapping;
    wrapping.font = UIFont::systemFontOfSize(17);
    wrapping.lineBreakMode = NSLineBreakMode::CharWrapping;
    wrapping.alignment = NSTextAlignment::Right;
    wrapping.numberOfLines = 0;
    const CGFloat width = std::max<CGFloat>(1, tableWidth - titleWidth - 60 - 15 - 10);
    // A name longer than any room's is measured by its start only, so that the row's height
    // stays bounded and quick to compute (the rest is cut off in the row).
    return measurer->sizeOf(NSAttributedString(NamePrefix(name)), CGSize{width, kUnlimited}, wrapping).height + 26;
}

UITableViewCellRef ConferenceInfoTableViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MeetingInfoCell>(t.dequeueReusableCellWithIdentifier(MeetingInfoCell::kReuseIdentifier));
    if (!cell) cell = make<MeetingInfoCell>(UITableViewCellStyle::Default, MeetingInfoCell::kReuseIdentifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->title()->setText(rowTitle(indexPath.row));
    // The row shows no more of a value than its height was measured for.
    cell->setValue(NamePrefix(rowValue(indexPath.row)));
    return cell;
}

std::optional<CGFloat> ConferenceInfoTableViewController::heightForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    if (indexPath.row != 0) return 44;
    return roomNameRowHeight(CurrentRoom()->strRoomName, t.bounds().size.width);
}

void ConferenceInfoTableViewController::willDisplayCell(UITableView&, UITableViewCell& cell, NSIndexPath) {
    cell.setSeparatorInset(UIEdgeInsets{0, 0, 0, 0});
}
