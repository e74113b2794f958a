#include "Classes/MeetingInside/AV/VideoListViewController.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Classes/MeetingInside/AV/VideoDeviceTableViewCell.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

using namespace zmplatform;

namespace {
constexpr CGFloat kTitleHeight = 44;
constexpr CGFloat kButtonHeight = 44;
}  // namespace

std::shared_ptr<VideoListViewController> VideoListViewController::alertControllerWithTitle(std::string title) {
    return make<VideoListViewController>(std::move(title));
}

VideoListViewController::VideoListViewController(std::string title) : m_title(std::move(title)) {}

CGFloat VideoListViewController::tableHeightFor(size_t count) {
    return std::min(static_cast<double>(count), kVisibleRows) * kRowHeight;
}

void VideoListViewController::setCurrentVideoMap(const VideoChannelObjMap& map) {
    m_map.clear();
    for (const auto& [id, channel] : map)
        if (channel) m_map[id] = std::make_shared<VideoChannelObj>(*channel);
}

void VideoListViewController::loadView() {
    auto v = make<UIView>(UIScreen::mainScreen().bounds());
    v->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    setView(v);
    m_box = make<UIView>(CGRectZero);
    m_box->setAccessibilityIdentifier("cameraListBox");
    m_box->setBackgroundColor(UIColor(0.97, 0.97, 0.97, 1));
    m_box->layer()->setCornerRadius(13);
    m_box->setClipsToBounds(true);
    v->addSubview(m_box);
    m_titleLabel = make<UILabel>(CGRectZero);
    m_titleLabel->setAccessibilityIdentifier("alertTitle");
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleLabel->setLineBreakMode(NSLineBreakMode::TruncatingMiddle);
    m_titleLabel->setText(m_title);
    m_box->addSubview(m_titleLabel);
    m_hairline = make<UIView>(CGRectZero);
    m_hairline->setBackgroundColor(UIColor::colorWithRGB24(0xE3E5E9));
    m_box->addSubview(m_hairline);
    m_confirm = make<UIButton>();
    m_confirm->setAccessibilityIdentifier("alertAction0");
    m_confirm->setTitleColor(UIColor::colorWithRGB24(0x007AFF));
    std::weak_ptr<VideoListViewController> weak = std::static_pointer_cast<VideoListViewController>(shared_from_this());
    m_confirm->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->confirm();
        },
        UIControlEventTouchUpInside);
    m_box->addSubview(m_confirm);
    if (m_table) m_box->addSubview(m_table);
}

void VideoListViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    initTableView();
}

void VideoListViewController::initTableView() {
    if (!m_table) {
        m_table = make<UITableView>(CGRectZero, UITableViewStyle::Plain);
        m_table->setAccessibilityIdentifier("currentVideoDeviceView");
        m_table->setRowHeight(kRowHeight);
        auto me = std::static_pointer_cast<VideoListViewController>(shared_from_this());
        m_table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
        m_table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
        VideoDeviceTableViewCell::registerNib();
        m_table->registerCell(VideoDeviceTableViewCell::kReuseIdentifier, [](const std::string&) -> UITableViewCellRef {
            return std::dynamic_pointer_cast<UITableViewCell>(UINib::loadFirstView(VideoDeviceTableViewCell::kNibName));
        });
        if (m_box) m_box->addSubview(m_table);
    }
    sizeTable();
}

void VideoListViewController::sizeTable() {
    if (!m_table) return;
    m_table->setFrame(CGRectMake(0, kTitleHeight + 2, kWidth, tableHeightFor(m_map.size())));
    if (isViewLoaded()) view()->setNeedsLayout();
}

void VideoListViewController::addConfirmAction(std::string title, std::function<void()> handler) {
    if (!isViewLoaded()) view();
    m_confirm->setTitle(std::move(title));
    m_confirmHandler = std::move(handler);
}

void VideoListViewController::confirm() {
    auto handler = m_confirmHandler;
    if (presentingViewController())
        dismissViewController(true, handler);
    else if (handler)
        handler();
}

bool VideoListViewController::updateVideoMap(const VideoChannelObjMap& map) {
    setCurrentVideoMap(map);
    if (m_table) m_table->reloadData();
    if (m_map.empty()) {
        if (presentingViewController()) dismissViewController(true);
        return false;
    }
    sizeTable();
    return true;
}

void VideoListViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGFloat width = std::min<CGFloat>(kWidth, b.size.width);
    m_titleLabel->setFrame(CGRectMake(16, 0, std::max<CGFloat>(0, width - 32), kTitleHeight));
    m_hairline->setFrame(CGRectMake(0, kTitleHeight + 1, width, 0.5));
    const CGFloat tableHeight = tableHeightFor(m_map.size());
    if (m_table) m_table->setFrame(CGRectMake(0, kTitleHeight + 2, width, tableHeight));
    const CGFloat buttonTop = kTitleHeight + 2 + tableHeight;
    m_confirm->setFrame(CGRectMake(0, buttonTop, width, kButtonHeight));
    const CGFloat height = buttonTop + kButtonHeight;
    m_box->setFrame(CGRectMake((b.size.width - width) / 2, (b.size.height - height) / 2, width, height));
}

long VideoListViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(m_map.size()); }

UITableViewCellRef VideoListViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<VideoDeviceTableViewCell>(
        t.dequeueReusableCellWithIdentifier(VideoDeviceTableViewCell::kReuseIdentifier, indexPath));
    if (!cell) return make<UITableViewCell>();
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < m_map.size()) {
        auto it = std::next(m_map.begin(), indexPath.row);
        if (it->second) cell->showChannel(*it->second, static_cast<int64_t>(m_userId));
    }
    cell->setSeparatorInset(UIEdgeInsets{0, 0, 0, 0});
    return cell;
}

void VideoListViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, false);
}
